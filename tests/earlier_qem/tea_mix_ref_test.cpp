// The runtime's own TEA mixes (ids 4 and 5) against tea_mix_ref.py, a second
// python3 reference written from the cipher description by someone other than
// the C++ author: block modes of every length 0..257 under several keys, the
// decryption of arbitrary blocks, counter mode and the key from a password.
// python3 is a required peer of this test: without it the test fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char *const kPython = "/usr/bin/python3";

std::string hex(const unsigned char *p, size_t n) {
  if (n == 0) return "-";
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
std::string hex(const Bytes &b) { return hex(b.data(), b.size()); }

Bytes unhex(const std::string &h) {
  Bytes b;
  if (h == "-") return b;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back((unsigned char)std::strtoul(h.substr(i, 2).c_str(), nullptr, 16));
  return b;
}

std::string num(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%llx", (unsigned long long)v);
  return buf;
}

// Answers of the reference, one per request line; none when python3 is
// missing (the callers then fail on the count, naming the peer).
std::vector<std::string> reference(const std::vector<std::string> &requests) {
  if (::access(kPython, X_OK) != 0) {
    ADD_FAILURE() << kPython << " is needed by this test";
    return {};
  }
  char path[] = "/tmp/tea_mix_ref.XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return {};
  ::close(fd);
  {
    std::ofstream f(path);
    for (const std::string &r : requests) f << r << '\n';
  }
  const std::string out = inqsupport::oracle_output(std::string(kPython) + " " + EARLIER_QEM_TEST_DIR +
                                                    "/tea_mix_ref.py < " + path);
  ::unlink(path);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

Bytes keyBytes(const std::string &h) {
  Bytes k = unhex(h);
  k.resize(32, 0);
  return k;
}

const std::vector<std::string> kKeys = {
    "000102030405060708090a0b0c0d0e0f", "fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0",
    "00000000000000000000000000000000", "8badf00d0123456789abcdef31415926"};
const uint64_t kIv = 0xfedcba9876543210ull;

Bytes pattern(size_t n, unsigned salt) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)(salt * 31 + i * 13 + (i >> 3));
  return b;
}

QEM_CRYPT_CB block(const std::string &key, uint64_t iv, uint32_t id) {
  QEM_CRYPT_CB cb;
  std::memset(&cb, 0, sizeof cb);
  const Bytes k = keyBytes(key);
  EXPECT_EQ(qemCryptInitEncCB(&cb, k.data(), iv, id), 0) << id;
  return cb;
}

// Encryption by the id's routine: the output in hex, or "E" and the code.
std::string encrypt(QEM_CRYPT_CB &cb, uint32_t id, const Bytes &in) {
  Bytes out(in.size() + 8, 0xEE);
  int32_t n = -1;
  const int rc = (id & 0x3F) == 4
                     ? qemTeaEncrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &n)
                     : qemTeaBEncrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &n);
  if (rc != 0) return "E" + std::to_string(rc);
  return hex(out.data(), size_t(n));
}

std::string decrypt(QEM_CRYPT_CB &cb, uint32_t id, const Bytes &in) {
  Bytes out(in.size() + 1, 0xEE);
  const int rc = (id & 0x3F) == 4
                     ? qemTeaDecrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()))
                     : qemTeaBDecrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()));
  if (rc != 0) return "E" + std::to_string(rc);
  return hex(out.data(), in.size());
}

// Every length 0..257 under each key and id, through the routines and (for a
// non-empty input) the dispatchers; the ciphertexts then decrypt to the
// padded plaintext, and decrypting arbitrary blocks agrees too.
TEST(TeaMixReference, BlockModesOverAllLengths) {
  struct Case {
    uint32_t id;
    std::string key;
    Bytes plain;
  };
  std::vector<Case> cases;
  std::vector<std::string> req;
  unsigned salt = 0;
  for (uint32_t id : {4u, 4u | 0x80u, 5u})
    for (const std::string &key : kKeys)
      for (size_t len = 0; len <= 257; ++len) {
        cases.push_back({id, key, pattern(len, ++salt)});
        req.push_back("enc " + num(id) + " " + key + " " + num(kIv) + " " + hex(cases.back().plain));
      }
  const size_t nEnc = req.size();
  for (const Case &c : cases) req.push_back("dec " + num(c.id) + " " + c.key + " " + num(kIv) + " " +
                                            hex(pattern((c.plain.size() + 7) / 8 * 8, c.id + 7)));
  const std::vector<std::string> want = reference(req);
  ASSERT_EQ(want.size(), req.size()) << "no answer from " << kPython;

  int shown = 0;
  for (size_t i = 0; i < cases.size() && shown < 10; ++i) {
    const Case &c = cases[i];
    QEM_CRYPT_CB cb = block(c.key, kIv, c.id);
    const std::string got = encrypt(cb, c.id, c.plain);
    bool ok = got == want[i];
    EXPECT_EQ(got, want[i]) << "encrypt id " << c.id << " len " << c.plain.size() << " key " << c.key;
    if (!c.plain.empty()) {
      Bytes out(c.plain.size() + 8);
      int32_t n = -1;
      EXPECT_EQ(qemCryptEncrypt(&cb, c.plain.data(), int32_t(c.plain.size()), out.data(), int32_t(out.size()), &n),
                0);
      EXPECT_EQ(hex(out.data(), size_t(n < 0 ? 0 : n)), want[i]) << "dispatch id " << c.id;
      ok = ok && hex(out.data(), size_t(n < 0 ? 0 : n)) == want[i];
      std::string padded = hex(c.plain);
      while (padded.size() < want[i].size()) padded += "55";
      EXPECT_EQ(decrypt(cb, c.id, unhex(want[i])), padded) << "round trip id " << c.id << " len " << c.plain.size();
    }
    const Bytes ct = pattern((c.plain.size() + 7) / 8 * 8, c.id + 7);
    EXPECT_EQ(decrypt(cb, c.id, ct), want[nEnc + i]) << "decrypt id " << c.id << " len " << ct.size();
    ok = ok && decrypt(cb, c.id, ct) == want[nEnc + i];
    if (!ok) ++shown;
  }
}

// A new stream per call for lengths 1..257 and one long enough to carry the
// counter into byte 6; word and value both take part for 8-byte blocks.
TEST(TeaMixReference, CounterMode) {
  struct Case {
    uint32_t id;
    std::string key;
    uint32_t word;
    uint64_t value;
    Bytes data;
  };
  std::vector<Case> cases;
  for (uint32_t id : {4u, 5u})
    for (const std::string &key : kKeys) {
      for (size_t len = 1; len <= 257; len += 8)
        cases.push_back({id, key, 0x5eed0001u, 0x00000001deadbeefull, pattern(len, id)});
      cases.push_back({id, key, 0, 0, Bytes(8 * 260, 0)});
    }
  std::vector<std::string> req;
  for (const Case &c : cases)
    req.push_back("ctr " + num(c.id) + " " + c.key + " " + num(c.word) + " " + num(c.value) + " " + hex(c.data));
  const std::vector<std::string> want = reference(req);
  ASSERT_EQ(want.size(), req.size()) << "no answer from " << kPython;
  int bad = 0;
  for (size_t i = 0; i < cases.size() && bad < 10; ++i) {
    const Case &c = cases[i];
    QEM_CRYPT_CB cb = block(c.key, 0, c.id);
    Bytes out(c.data.size());
    ASSERT_EQ(qemCryptCtrXcrypt(&cb, c.data.data(), out.data(), int32_t(out.size()), c.word, c.value, 0), 0);
    EXPECT_EQ(hex(out), want[i]) << "id " << c.id << " len " << c.data.size() << " key " << c.key;
    if (hex(out) != want[i]) ++bad;
  }
}

TEST(TeaMixReference, KeysFromPasswords) {
  const std::vector<std::string> passwords = {"", "a", "secret", std::string(100, 'x')};
  std::vector<std::string> req;
  for (uint32_t id : {4u, 5u, 0x44u, 0xC5u})
    for (const std::string &p : passwords)
      req.push_back("key " + num(id) + " " + hex((const unsigned char *)p.data(), p.size()));
  const std::vector<std::string> want = reference(req);
  ASSERT_EQ(want.size(), req.size()) << "no answer from " << kPython;
  size_t i = 0;
  for (uint32_t id : {4u, 5u, 0x44u, 0xC5u})
    for (const std::string &p : passwords) {
      unsigned char out[32];
      ASSERT_EQ(qemCryptGenKeyFromPassword(id, p.c_str(), out), 0) << id;
      EXPECT_EQ(hex(out, 32), want[i++]) << "id " << id << " password of " << p.size();
    }
}

} // namespace
