// SHA-1, SHA-256, HMAC-SHA-256 and the password keys against OpenSSL's
// libcrypto and the published FIPS 180 / RFC 4231 values.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "test_util.h"

namespace {

// Fills n bytes from a linear congruential generator, so the same n and seed give the same bytes
// on every run and a failing length can be reproduced. Seed 0 starts x at 1, and the first byte is
// then 65.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : v) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of a generator modulo 2^32 repeat after short
    // periods.
    b = uint8_t(x >> 24);
  }
  return v;
}

// Lengths around the padding boundaries of a 64-byte block.
const size_t kLens[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 65536 + 7};

TEST(CryptHash, PublishedValues) {
  uint8_t d1[20], d2[32];
  // ASSERT ends the test when the call fails, so a digest buffer that may not have been filled is
  // not compared.
  ASSERT_EQ(qemHashForm("abc", 3, d1), 0);
  EXPECT_EQ(hexOf(d1, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  ASSERT_EQ(qemHashForm("", 0, d1), 0);
  EXPECT_EQ(hexOf(d1, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  ASSERT_EQ(qemHash2Form("abc", 3, d2), 0);
  EXPECT_EQ(hexOf(d2, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_EQ(qemHash2Form("", 0, d2), 0);
  EXPECT_EQ(hexOf(d2, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // These 56 bytes leave no room for the 0x80 byte and the 8-byte bit length (56 + 9 = 65), so
  // padding spills into a second block.
  const char *two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  ASSERT_EQ(qemHash2Form(two, uint32_t(strlen(two)), d2), 0);
  EXPECT_EQ(hexOf(d2, 32), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  ASSERT_EQ(qemHashForm(two, uint32_t(strlen(two)), d1), 0);
  EXPECT_EQ(hexOf(d1, 20), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(CryptHash, AgreesWithOpenSslInOneCallAndInPieces) {
  // Padding adds at least 9 bytes: 55 fills one block exactly and 56 needs a second, as 119 and
  // 120 do for two and three. The last length, 65543, does not fit in 16 bits.
  for (size_t len : kLens) {
    auto data = pattern(len, uint32_t(len));
    uint8_t ref1[20], ref2[32], d1[20], d2[32];
    SHA1(data.data(), len, ref1);
    SHA256(data.data(), len, ref2);
    ASSERT_EQ(qemHashForm(data.data(), uint32_t(len), d1), 0);
    ASSERT_EQ(qemHash2Form(data.data(), uint32_t(len), d2), 0);
    EXPECT_EQ(hexOf(d1, 20), hexOf(ref1, 20)) << len;
    EXPECT_EQ(hexOf(d2, 32), hexOf(ref2, 32)) << len;
    // Uneven pieces cross the block buffer in every position.
    QEM_HASH_CTX c1, c2;
    ASSERT_EQ(qemHashStart(&c1), 0);
    ASSERT_EQ(qemHash2Start(&c2), 0);
    size_t off = 0, step = 1;
    // Length 0 skips the loop, which checks that finishing straight after the start gives the
    // digest of the empty message.
    while (off < len) {
      const size_t n = std::min(step, len - off);
      ASSERT_EQ(qemHashProcessSome(&c1, data.data() + off, uint32_t(n)), 0);
      ASSERT_EQ(qemHash2ProcessSome(&c2, data.data() + off, uint32_t(n)), 0);
      off += n;
      // Steps run 1, 4, 13, 40, 50, 9, 28 and so on. The remainder plus one stays within 1 to 71,
      // so a step is never zero and the loop ends.
      step = step * 3 % 71 + 1;
    }
    ASSERT_EQ(qemHashFinish(&c1, d1), 0);
    ASSERT_EQ(qemHash2Finish(&c2, d2), 0);
    EXPECT_EQ(hexOf(d1, 20), hexOf(ref1, 20)) << len;
    EXPECT_EQ(hexOf(d2, 32), hexOf(ref2, 32)) << len;
  }
}

TEST(CryptHash, ArgumentAndContextChecks) {
  QEM_HASH_CTX c;
  uint8_t d[32];
  // An all-zero context stands for one that was never started; both hash families must refuse it.
  std::memset(&c, 0, sizeof c);
  EXPECT_EQ(qemHashProcessSome(&c, "x", 1), QEM_CRYPT_RC_BAD_CB);
  EXPECT_EQ(qemHash2Finish(&c, d), QEM_CRYPT_RC_BAD_CB);
  EXPECT_EQ(qemHashStart(nullptr), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemHash2Form("x", 1, nullptr), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemHashBlkSize(), 64);
  EXPECT_EQ(qemHash2BlkSize(), 64);
}

TEST(CryptHmac, AgreesWithOpenSslAndRfc4231) {
  // RFC 4231 cases 1 and 2: HMAC pads short keys with zeros, so the same
  // keys padded to 32 bytes give the published values.
  uint8_t key[32] = {0}, mac[32];
  std::memset(key, 0x0b, 20);
  ASSERT_EQ(qemCryptGenSecDigest(nullptr, key, "Hi There", 8, mac), 0);
  EXPECT_EQ(hexOf(mac, 32), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  // Clears the 0x0b bytes of the first case; otherwise those at offsets 4 to 19 would remain
  // behind "Jefe" and change the key.
  std::memset(key, 0, 32);
  std::memcpy(key, "Jefe", 4);
  const char *q = "what do ya want for nothing?";
  ASSERT_EQ(qemCryptGenSecDigest(nullptr, key, q, uint32_t(strlen(q)), mac), 0);
  EXPECT_EQ(hexOf(mac, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  for (size_t len : kLens) {
    auto k = pattern(32, 99 + uint32_t(len));
    auto data = pattern(len, uint32_t(len) + 7);
    uint8_t ref[32];
    unsigned refLen = 0;
    HMAC(EVP_sha256(), k.data(), 32, data.data(), len, ref, &refLen);
    ASSERT_EQ(qemCryptGenSecDigest(nullptr, k.data(), data.data(), uint32_t(len), mac), 0);
    EXPECT_EQ(hexOf(mac, 32), hexOf(ref, 32)) << len;
  }
}

TEST(CryptKdf, PasswordKeys) {
  const char *pw = "secret Passw0rd";
  uint8_t sha[20], salted[20], k1[32], k[32];
  SHA1(reinterpret_cast<const uint8_t *>(pw), strlen(pw), sha);
  std::string s = std::string("QmWxR") + pw;
  SHA1(reinterpret_cast<const uint8_t *>(s.data()), s.size(), salted);
  std::vector<uint8_t> want1(sha, sha + 20), want2(sha, sha + 20);
  // Both expected keys open with the 20-byte SHA-1 of the password and need 12 more bytes to reach
  // 32: constant filler in want1, the start of the prefixed password's digest in want2.
  want1.insert(want1.end(), 12, 0x5A);
  want2.insert(want2.end(), salted, salted + 12);
  ASSERT_EQ(qemCryptGenKeyFromPassword(1, pw, k1), 0);
  EXPECT_EQ(hexOf(k1, 32), hexOf(want1.data(), 32));
  struct {
    uint32_t id;
    int rc;
    const std::vector<uint8_t> *want;
  } cases[] = {{6, 0, &want1},    {0x41, 0, &want1}, {0x86, 0, &want1}, {2, 0, &want2},
               {3, 0, &want2},    {7, 0, &want2},    {8, 0, &want2},    {0x48, 0, &want2},
               {0, QEM_CRYPT_RC_BAD_ARG, nullptr}, {4, QEM_CRYPT_RC_BAD_ARG, nullptr},
               {5, QEM_CRYPT_RC_BAD_ARG, nullptr}, {9, QEM_CRYPT_RC_BAD_ARG, nullptr}};
  for (auto &c : cases) {
    ASSERT_EQ(qemCryptGenKeyFromPassword(c.id, pw, k), c.rc) << c.id;
    // Rejected ids carry a null want, so only their return code is checked and k is not compared.
    if (c.want) {
      EXPECT_EQ(hexOf(k, 32), hexOf(c.want->data(), 32)) << c.id;
    }
  }
  uint8_t k2[32], ref[32];
  // With nullptr and 0 as third and fourth arguments, the key is the plain SHA-256 of the password
  // without its terminating zero.
  SHA256(reinterpret_cast<const uint8_t *>(pw), strlen(pw), ref);
  ASSERT_EQ(qemCryptGenKeyFromPassword2(nullptr, pw, nullptr, 0, k2), 0);
  EXPECT_EQ(hexOf(k2, 32), hexOf(ref, 32));
  EXPECT_EQ(qemCryptGenKeyFromPassword(1, nullptr, k), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptGenKeyFromPassword2(nullptr, pw, nullptr, 0, nullptr), QEM_CRYPT_RC_BAD_ARG);
}

}  // namespace

#include "qem/qem_main.h"

namespace {

TEST(CryptModule, ErrorTextsAndTheThreadRecord) {
  struct {
    int n;
    const char *text;
  } rows[] = {{0, "No error"},
              {1, "The encrypted buffer passed to qemCryptDecrypt() has an invalid size"},
              {4, "The buffer passed to qemCryptUnsealData() has an invalid format"},
              {7, "The item is not present in the security lockbox"},
              {12, "Lockbox cannot be read on a different host from where it was written"}};
  for (auto &r : rows) EXPECT_STREQ(qemCryptErrorToStr(r.n), r.text);
  // 12 is the highest number with a text in the rows above, so 13 and -1 probe just outside both
  // ends.
  EXPECT_EQ(qemCryptErrorToStr(13), nullptr);
  EXPECT_EQ(qemCryptErrorToStr(-1), nullptr);
  // A failing call leaves its code as the thread's last error.
  uint8_t d[20];
  QEM_HASH_CTX bad{};
  ASSERT_EQ(qemHashFinish(&bad, d), QEM_CRYPT_RC_BAD_CB);
  // Read on the same thread directly after the failing call, since the record belongs to the
  // thread.
  EXPECT_EQ(iqemThrdGetErrInfo(nullptr, nullptr, nullptr, 0), QEM_CRYPT_RC_BAD_CB);
  char buf[200];
  ASSERT_EQ(qemErrorToString(QEM_CRYPT_RC_BAD_CB, buf, sizeof buf), 0);
  // rfind with position 0 can match only at the start, so this is a prefix test and more text may
  // follow the message.
  EXPECT_EQ(std::string(buf).rfind("[QEM/Crypt] Encryption control block is corrupt or invalid", 0), 0u) << buf;
}

}  // namespace
