// Sealed texts of the earlier level: V4 on request against the python3 seal
// reference (never padded), V1 by default against a nettle Twofish builder,
// the text length from the argument, a passphrase always needed, one "\r"
// before the line end, and no tolerated digest mismatch.
#include <gtest/gtest.h>
#include <nettle/sha2.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_str.h"
#include "ref_tea.h"

namespace {

// Flag bit passed to qemCryptSealData to ask for a V4 seal; with flags 0 the tests below expect
// V1.
constexpr uint32_t kV4 = 0x2;

// Pairs qemStrInit with qemStrFree, so a failed ASSERT that leaves a test early still frees the
// string. Use it in place: a copied Str would run qemStrFree a second time on the same contents.
struct Str {
  QEM_STRING s;
  Str() { qemStrInit(&s); }
  ~Str() { qemStrFree(&s); }
  std::string text() const { return qemStrText(&s); }
};

// An empty argument would leave nothing between two spaces of a job line, so "." holds its place;
// the length 0 seal needs this.
std::string hexArg(const std::string &s) { return s.empty() ? "." : hexOf(s.data(), s.size()); }
// The reference answers in hex because a sealed text spans several lines while an answer has to
// fit on one.
std::string unhex(const std::string &h) {
  auto v = fromHex(h);
  return std::string(v.begin(), v.end());
}

// Jobs through the seal reference of the crypto tests.
std::vector<std::string> sealRef(const std::vector<std::string> &jobs) {
  std::string all;
  for (auto &j : jobs) all += j + "\n";
  char path[] = "/tmp/earlier_seal_jobs_XXXXXX";
  const int fd = mkstemp(path);
  std::vector<std::string> out;
  // No answers at all is how a failure shows; callers compare the answer count with the job count
  // before they index the result.
  if (fd < 0) return out;
  FILE *f = fdopen(fd, "w");
  std::fwrite(all.data(), 1, all.size(), f);
  // Closing flushes the jobs to disk, which has to happen before the shell redirects the file into
  // python3.
  std::fclose(f);
  const std::string text =
      inqsupport::oracle_output(std::string("python3 ") + EARLIER_QEM_TEST_DIR + "/../qem_crypt/ref_seal.py < " + path);
  unlink(path);
  size_t pos = 0, nl;
  while ((nl = text.find('\n', pos)) != std::string::npos) {
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// 14 is the length of "QEM-Sealed V4 ", and the V1 prefix is as long: "QEM-Sealed V4 777" before
// the line end gives "777".
std::string numberOf(const std::string &sealed) { return sealed.substr(14, sealed.find('\n') - 14); }

int unseal(const char *pass, const std::string &sealed, std::string *text) {
  // Hex takes two digits a byte, so the plain text fits easily. The 0x7f fill makes bytes the call
  // left unwritten show up in a comparison.
  std::vector<char> out(sealed.size() + 64, '\x7f');
  uint32_t len = uint32_t(out.size());
  const int rc = qemCryptUnsealData(pass, sealed.c_str(), out.data(), &len);
  // The length that comes back counts the final NUL: "abc" gives 4, and 3 characters are kept. On
  // failure the caller's text stays as it was.
  if (rc == 0 && text) text->assign(out.data(), len ? len - 1 : 0);
  return rc;
}

void sha256(const std::string &in, uint8_t *out) {
  sha256_ctx c;
  sha256_init(&c);
  sha256_update(&c, in.size(), reinterpret_cast<const uint8_t *>(in.data()));
  sha256_digest(&c, 32, out);
}

// V1: Twofish-256 counter mode over the seal layout, built with nettle.
std::string sealV1(const std::string &pass, const std::string &num, const std::string &text) {
  const std::string header = "QEM-Sealed V1 " + num;
  uint8_t key[32], d[32];
  sha256(pass + "-Seal-" + num, key);
  // The digest covers the header without its line end, then the text and its NUL. The same order
  // has to be kept here, or the result differs from the runtime's seal.
  sha256(header + text + std::string(1, '\0'), d);
  // Plain layout: 32 digest bytes, the text, one NUL. A text of 31 gives 64 bytes, two full lines;
  // a text of 32 gives 65, so a third line holds one byte.
  std::vector<uint8_t> blk(d, d + 32);
  blk.insert(blk.end(), text.begin(), text.end());
  blk.push_back(0);
  twofish_ctx ctx;
  twofish_set_key(&ctx, 32, key);
  uint8_t c[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, ks[16];
  for (size_t off = 0; off < blk.size(); off += 16) {
    twofish_encrypt(&ctx, 16, ks, c);
    for (size_t i = 0; i < 16 && off + i < blk.size(); ++i) blk[off + i] ^= ks[i];
    // Bytes 4 to 7 count the blocks, byte 7 fastest. A byte that arrives at 1 passes the carry on,
    // so the first carry comes after 256 blocks; the longest text here, 133 bytes with digest and
    // NUL, needs nine.
    for (int pos = 7;; --pos) {
      c[pos] = uint8_t(c[pos] + 1);
      if (c[pos] != 1 || pos == 4) break;
    }
  }
  std::string out = header;
  for (size_t off = 0; off < blk.size(); off += 32)
    out += "\n" + hexOf(blk.data() + off, std::min<size_t>(32, blk.size() - off));
  return out;
}

std::string textOf(size_t len) {
  std::string t;
  // Letters only, so no NUL cuts the text short. The length shifts the start: textOf(1) is "B",
  // textOf(2) is "CJ".
  for (size_t i = 0; i < len; ++i) t += char('A' + (i * 7 + len) % 26);
  return t;
}

// Every residue modulo 64 of the length: none gets a "0" pad here.
TEST(EarlierSeal, V4OnRequestMatchesTheReferenceUnpadded) {
  const std::string pass = "Pass phrase 1";
  std::vector<std::string> seals, jobs;
  for (size_t len = 0; len < 140; ++len) {
    const std::string t = textOf(len);
    Str out;
    ASSERT_EQ(qemCryptSealData(pass.c_str(), t.c_str(), uint32_t(len), kV4, &out.s), 0);
    seals.push_back(out.text());
    ASSERT_EQ(seals.back().compare(0, 14, "QEM-Sealed V4 "), 0);
    // The runtime picks the number itself, so it is read back from the seal and handed to the
    // reference; otherwise the two could not be compared.
    jobs.push_back("seal4 " + hexArg(pass) + " " + numberOf(seals.back()) + " " + hexArg(t) + " nopad");
  }
  const auto ref = sealRef(jobs);
  ASSERT_EQ(ref.size(), jobs.size()) << "the python3 reference did not answer";
  for (size_t i = 0; i < ref.size(); ++i) {
    EXPECT_EQ(seals[i], unhex(ref[i])) << "length " << i;
    std::string back;
    ASSERT_EQ(unseal(pass.c_str(), seals[i], &back), 0);
    EXPECT_EQ(back, textOf(i));
  }
}

TEST(EarlierSeal, V1ByDefaultMatchesTwofishBuilder) {
  for (size_t len : {0u, 1u, 31u, 32u, 100u}) {
    const std::string t = textOf(len);
    Str out;
    ASSERT_EQ(qemCryptSealData("pw", t.c_str(), uint32_t(len), 0, &out.s), 0);
    const std::string s = out.text();
    ASSERT_EQ(s.compare(0, 14, "QEM-Sealed V1 "), 0) << s;
    const long n = std::stol(numberOf(s));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 2147483646);
    EXPECT_EQ(s, sealV1("pw", numberOf(s), t)) << len;
    std::string back;
    ASSERT_EQ(unseal("pw", s, &back), 0);
    EXPECT_EQ(back, t);
  }
}

TEST(EarlierSeal, TextLengthIsTheArgument) {
  Str out;
  ASSERT_EQ(qemCryptSealData("pw", "abcdef", 3, kV4, &out.s), 0);
  std::string back;
  ASSERT_EQ(unseal("pw", out.text(), &back), 0);
  EXPECT_EQ(back, "abc");
  // Never beyond the text's end.
  Str longer;
  // The length is an upper bound: 40 is asked for, but the text stops at its NUL after two
  // characters.
  ASSERT_EQ(qemCryptSealData("pw", "ab", 40, 0, &longer.s), 0);
  ASSERT_EQ(unseal("pw", longer.text(), &back), 0);
  EXPECT_EQ(back, "ab");
  Str v2;
  ASSERT_EQ(qemCryptSealData("pw", "abcdef", 2, QEM_CRYPT_SEAL_V2, &v2.s), 0);
  // The V2 job takes no number, so the whole sealed text can be compared directly.
  const auto ref = sealRef({"seal2 " + hexArg("pw") + " " + hexArg("ab")});
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_EQ(v2.text(), unhex(ref[0]));
}

TEST(EarlierSeal, PassphraseIsNeeded) {
  Str out;
  EXPECT_EQ(qemCryptSealData(nullptr, "abc", 3, 0, &out.s), QEM_CRYPT_RC_BAD_ARG);
  // A valid seal is made first, so that the null passphrase is what the unseal call below has to
  // refuse.
  ASSERT_EQ(qemCryptSealData("pw", "abc", 3, 0, &out.s), 0);
  char buf[64];
  uint32_t len = sizeof buf;
  EXPECT_EQ(qemCryptUnsealData(nullptr, out.text().c_str(), buf, &len), QEM_CRYPT_RC_BAD_ARG);
}

// One "\r" before the header's line end is dropped, a second stays in the
// header; a digest mismatch is refused in every length class.
TEST(EarlierSeal, ReaderRules) {
  const std::string pass = "pw";
  std::vector<std::string> jobs;
  jobs.push_back("seal4 " + hexArg(pass) + " 777 " + hexArg("crlf text") + " crlf");
  // Header "QEM-Sealed V4 777" (17) + text + NUL = 55 modulo 64: 37 bytes.
  jobs.push_back("seal4 " + hexArg(pass) + " 777 " + hexArg(textOf(37)) + " nopad baddigest");
  // One character more gives 17 + 38 + 1 = 56, the class next to the one above.
  jobs.push_back("seal4 " + hexArg(pass) + " 777 " + hexArg(textOf(38)) + " nopad baddigest");
  const auto ref = sealRef(jobs);
  ASSERT_EQ(ref.size(), jobs.size()) << "the python3 reference did not answer";
  std::string back;
  ASSERT_EQ(unseal(pass.c_str(), unhex(ref[0]), &back), 0);
  EXPECT_EQ(back, "crlf text");
  std::string twoCr = unhex(ref[0]);
  // The header line now ends in "\r\r\n". Dropping one "\r" leaves the other as part of the
  // header, and the seal is refused.
  twoCr.insert(twoCr.find("\r\n"), "\r");
  EXPECT_EQ(unseal(pass.c_str(), twoCr, &back), QEM_CRYPT_RC_SEAL_CORRUPT);
  EXPECT_EQ(unseal(pass.c_str(), unhex(ref[1]), &back), QEM_CRYPT_RC_SEAL_CORRUPT);
  EXPECT_EQ(unseal(pass.c_str(), unhex(ref[2]), &back), QEM_CRYPT_RC_SEAL_CORRUPT);
}

}  // namespace
