// Sealed texts against the python3 reference (V2, V3, V4) and a nettle
// Twofish counter-mode builder (V1): byte-identical seals, unsealing of
// reference seals, line-end variants, the one tolerated digest mismatch and
// the failure codes.
#include <gtest/gtest.h>
#include <nettle/twofish.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_str.h"
#include "test_env.h"
#include "test_util.h"

namespace {

// Owns a QEM_STRING for one scope; the destructor also runs when a failed ASSERT returns early
// from the test.
struct Str {
  QEM_STRING s;
  Str() { qemStrInit(&s); }
  ~Str() { qemStrFree(&s); }
  std::string text() const { return qemStrText(&s); }
};

// Unseals into a buffer of exactly the capacity given; answers rc and text.
int unsealTo(const char *pass, const std::string &sealed, std::string *text, uint32_t *len, uint32_t cap = 1 << 20) {
  // The 0x7f fill keeps an unwritten terminator from passing as zero. The extra byte is not part
  // of the capacity reported to the call.
  std::vector<char> out(cap + 1, '\x7f');
  *len = cap;
  const int rc = qemCryptUnsealData(pass, sealed.c_str(), out.data(), len);
  // On success *len counts the terminator, so the text is one byte shorter. On failure *text keeps
  // its earlier value, so callers must look at rc first.
  if (rc == 0 && text) text->assign(out.data(), *len ? *len - 1 : 0);
  // ADD_FAILURE is used because a fatal ASSERT cannot be placed in a function that returns a
  // value.
  if (rc == 0 && *len && out[*len - 1] != 0) ADD_FAILURE() << "no terminator";
  return rc;
}

std::string numberOf(const std::string &sealed) {
  // The prefix "QEM-Sealed V4 " is 14 characters, so "QEM-Sealed V4 12345\n..." gives "12345". A
  // pad "0" is still part of the result.
  const size_t nl = sealed.find('\n');
  return sealed.substr(14, nl - 14);
}

TEST(CryptSeal, V4MatchesTheReferenceByteForByte) {
  const std::string pass = "Pass phrase 1";
  std::vector<std::string> texts, seals, jobs;
  // Every residue modulo 64 of the length, so the "0" pad case comes up.
  for (size_t len = 0; len < 140; ++len) {
    std::string t;
    for (size_t i = 0; i < len; ++i) t += char('A' + (i * 7 + len) % 26);
    texts.push_back(t);
  }
  int padded = 0;
  // A failed ASSERT leaves only this lambda, not the test. The job for that text is then missing,
  // which the comparison of ref.size() with texts.size() catches.
  auto sealOne = [&](const std::string &t) {
    Str out;
    ASSERT_EQ(qemCryptSealData(pass.c_str(), t.c_str(), uint32_t(t.size()), 0, &out.s), 0);
    const std::string s = out.text();
    ASSERT_EQ(s.compare(0, 14, "QEM-Sealed V4 "), 0);
    std::string num = numberOf(s);
    // A header + text + NUL of 55 modulo 64 never appears: it gets the pad.
    EXPECT_NE((14 + num.size() + t.size() + 1) % 64, 55u) << s;
    // With number 12345 and a 35-byte text, 14 + 5 + 35 + 1 = 55, so the header carries 123450.
    // The 0 is removed here because the reference gets the unpadded number and has to add the pad
    // itself. It must go before the range check, as a padded ten-digit number has eleven digits.
    if (num.back() == '0' && (14 + num.size() - 1 + t.size() + 1) % 64 == 55) {
      num.pop_back();
      ++padded;
    }
    const long n = std::stol(num);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 2147483646);
    seals.push_back(s);
    jobs.push_back("seal4 " + hexArg(pass) + " " + num + " " + hexArg(t));
  };
  for (auto &t : texts) sealOne(t);
  // Whether a length gets the pad depends on the digit count of the random seal number, so seal
  // the lengths next to the pad case again until it has come up.
  for (int round = 0; padded == 0 && round < 400; ++round) {
    // The pad needs 14 + digits + length + 1 = 55, so length = 40 - digits. Lengths 30 to 39 thus
    // cover numbers of ten digits down to one.
    texts.push_back(std::string(30 + round % 10, 'p'));
    sealOne(texts.back());
  }
  EXPECT_GE(padded, 1);
  auto ref = pyRef(jobs);
  // texts, seals and jobs are parallel, and the loop below relies on equal indexes.
  ASSERT_EQ(ref.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(seals[i], unhex(ref[i])) << i;
    std::string back;
    uint32_t len = 0;
    ASSERT_EQ(unsealTo(pass.c_str(), seals[i], &back, &len), 0);
    EXPECT_EQ(back, texts[i]);
    EXPECT_EQ(len, texts[i].size() + 1);
  }
}

TEST(CryptSeal, ReadsReferenceSealsOfV3AndV4InEveryLineForm) {
  const std::string pass = "another-pass";
  const std::string text(150, 'x');
  // The 150-byte text spreads over several lines, so the line-end variants also apply between
  // cipher lines. 2147483646 is the largest seal number the V4 test accepts.
  std::vector<std::string> jobs = {
      "seal4 " + hexArg(pass) + " 42 " + hexArg(text),
      "seal4 " + hexArg(pass) + " 2147483646 " + hexArg(text) + " crlf",
      "seal4 " + hexArg(pass) + " 7 " + hexArg(text) + " upper crlf",
      "seal4 " + hexArg(pass) + " 99 " + hexArg(text) + " v3",
      "seal4 " + hexArg(pass) + " 123456 " + hexArg("short") + " v3 crlf",
  };
  auto ref = pyRef(jobs);
  ASSERT_EQ(ref.size(), jobs.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    std::string back;
    uint32_t len = 0;
    ASSERT_EQ(unsealTo(pass.c_str(), unhex(ref[i]), &back, &len), 0) << i;
    // Only job 4 seals a different text.
    EXPECT_EQ(back, i == 4 ? "short" : text);
  }
}

// V1: Twofish-256 counter mode over the same layout, built with nettle.
std::string sealV1(const std::string &pass, const std::string &num, const std::string &text) {
  // The number enters both the key text and the digested header. The digest covers header, text
  // and NUL, while the encrypted block holds digest, text and NUL; the header itself stays
  // readable.
  const std::string header = "QEM-Sealed V1 " + num;
  const std::string keyText = pass + "-Seal-" + num;
  uint8_t key[32];
  SHA256(reinterpret_cast<const uint8_t *>(keyText.data()), keyText.size(), key);
  std::string plain = header + text + std::string(1, '\0');
  uint8_t d[32];
  SHA256(reinterpret_cast<const uint8_t *>(plain.data()), plain.size(), d);
  std::vector<uint8_t> blk(d, d + 32);
  blk.insert(blk.end(), text.begin(), text.end());
  blk.push_back(0);
  twofish_ctx ctx;
  twofish_set_key(&ctx, 32, key);
  // Bytes 4-7 start at 00 00 00 01 here, so the first step simply gives 02. A carry happens only
  // when a byte returns to 0x01 after passing 0x00.
  uint8_t c[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, ks[16];
  for (size_t off = 0; off < blk.size(); off += 16) {
    twofish_encrypt(&ctx, 16, ks, c);
    // The last block may be partial; only the bytes present are combined with the key stream, so
    // the length does not change.
    for (size_t i = 0; i < 16 && off + i < blk.size(); ++i) blk[off + i] ^= ks[i];
    for (int pos = 7;; --pos) {
      c[pos] = uint8_t(c[pos] + 1);
      if (c[pos] != 1 || pos == 4) break;
    }
  }
  std::string out = header;
  // The newline goes before each 32-byte line, which separates the header and leaves no line end
  // after the last line.
  for (size_t off = 0; off < blk.size(); off += 32) out += "\n" + hexOf(blk.data() + off, std::min<size_t>(32, blk.size() - off));
  return out;
}

TEST(CryptSeal, ReadsV1) {
  // Digest, text and NUL are 32 + 61 + 1 = 94 bytes: five full cipher blocks and 14 bytes of a
  // sixth, which exercises the partial block.
  const std::string text = "Twofish sealed text, long enough for three key-stream blocks.";
  std::string back;
  uint32_t len = 0;
  ASSERT_EQ(unsealTo("pw", sealV1("pw", "31337", text), &back, &len), 0);
  EXPECT_EQ(back, text);
  EXPECT_EQ(unsealTo("wrong", sealV1("pw", "31337", text), &back, &len), QEM_CRYPT_RC_SEAL_CORRUPT);
}

TEST(CryptSeal, V2MatchesTheReferenceAndDetectsChanges) {
  Str out;
  ASSERT_EQ(qemCryptSealData("pw", "abc", 3, QEM_CRYPT_SEAL_V2, &out.s), 0);
  auto ref = pyRef({"seal2 " + hexArg("pw") + " " + hexArg("abc"), "seal2 " + hexArg("pw") + " ."});
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_EQ(out.text(), unhex(ref[0]));
  std::string back;
  uint32_t len = 0;
  ASSERT_EQ(unsealTo("pw", out.text(), &back, &len), 0);
  EXPECT_EQ(back, "abc");
  EXPECT_EQ(len, 4u);
  ASSERT_EQ(unsealTo("pw", unhex(ref[1]), &back, &len), 0);
  // The second job seals an empty text, so only the terminator is counted.
  EXPECT_EQ(len, 1u);
  std::string digit = out.text();
  // Swapping between '0' and '1' guarantees that the character really changes.
  digit[20] = digit[20] == '0' ? '1' : '0';
  EXPECT_EQ(unsealTo("pw", digit, &back, &len), QEM_CRYPT_RC_SEAL_FORMAT);
  std::string changed = out.text();
  // A V2 seal ends with the text itself in the clear, so this turns "abc" into "abd". For V2, a
  // changed text and a wrong passphrase both answer SEAL_FORMAT, where V1 answers SEAL_CORRUPT for
  // a wrong passphrase.
  changed.back() = 'd';
  EXPECT_EQ(unsealTo("pw", changed, &back, &len), QEM_CRYPT_RC_SEAL_FORMAT);
  EXPECT_EQ(unsealTo("wrong", out.text(), &back, &len), QEM_CRYPT_RC_SEAL_FORMAT);
  // In place: the output is the sealed text's own buffer.
  const std::string sealed = out.text();
  std::vector<char> buf(sealed.begin(), sealed.end());
  buf.push_back(0);
  // The capacity is that of the sealed text with its terminator, which is more than the four bytes
  // "abc" needs.
  uint32_t cap = uint32_t(buf.size());
  ASSERT_EQ(qemCryptUnsealData("pw", buf.data(), buf.data(), &cap), 0);
  EXPECT_STREQ(buf.data(), "abc");
}

TEST(CryptSeal, DigestMismatchToleratedOnlyInTheMod55LengthClass) {
  // A header "QEM-Sealed V4 12345" (19) plus text and NUL of 55 modulo 64,
  // written without the pad and with a digest that does not match.
  const std::string in55(55 - 19 - 1, 'q'), other(40, 'q');
  auto ref = pyRef({"seal4 " + hexArg("pw") + " 12345 " + hexArg(in55) + " nopad baddigest",
                    "seal4 " + hexArg("pw") + " 12345 " + hexArg(other) + " nopad baddigest"});
  ASSERT_EQ(ref.size(), 2u);
  std::string back;
  uint32_t len = 0;
  // Confirms that the reference left out the pad; a header with 123450 would fall into length 56
  // and test something else.
  ASSERT_EQ(unhex(ref[0]).substr(0, 20), "QEM-Sealed V4 12345\n");
  EXPECT_EQ(unsealTo("pw", unhex(ref[0]), &back, &len), 0);
  EXPECT_EQ(back, in55);
  EXPECT_EQ(unsealTo("pw", unhex(ref[1]), &back, &len), QEM_CRYPT_RC_SEAL_CORRUPT);
}

TEST(CryptSeal, FailureCodes) {
  Str out;
  ASSERT_EQ(qemCryptSealData("pw", "some text", 9, 0, &out.s), 0);
  const std::string good = out.text();
  const size_t nl = good.find('\n');
  std::string back;
  uint32_t len = 0;
  // The cases built from good keep its genuine header, so they fail on the body: an odd digit
  // count, non-hex digits, 32 bytes that decrypt to no valid digest, and 31 bytes, too few for a
  // digest.
  struct {
    std::string sealed;
    int rc;
  } cases[] = {
      {"QEM-Sealed V5 1\n00", QEM_CRYPT_RC_SEAL_FORMAT},
      {"QEM-Sealed V4 1", QEM_CRYPT_RC_SEAL_FORMAT},
      {"plain text", QEM_CRYPT_RC_SEAL_FORMAT},
      {"", QEM_CRYPT_RC_SEAL_FORMAT},
      {good + "0", QEM_CRYPT_RC_SEAL_CORRUPT},
      {good.substr(0, good.size() - 2) + "zz", 700009001},
      {good.substr(0, nl + 1) + std::string(64, 'a'), QEM_CRYPT_RC_SEAL_CORRUPT},
      {good.substr(0, nl + 1) + std::string(62, 'a'), QEM_CRYPT_RC_SEAL_CORRUPT},
  };
  for (auto &c : cases) EXPECT_EQ(unsealTo("pw", c.sealed, &back, &len), c.rc) << c.sealed;
  // One byte too small: the needed length comes back.
  EXPECT_EQ(unsealTo("pw", good, &back, &len, 9), QEM_CRYPT_RC_OUT_TOO_SMALL);
  // "some text" is 9 bytes plus the terminator; the next call shows that a capacity of exactly 10
  // is enough.
  EXPECT_EQ(len, 10u);
  EXPECT_EQ(unsealTo("pw", good, &back, &len, 10), 0);
  EXPECT_EQ(qemCryptSealData("pw", nullptr, 0, 0, &out.s), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptSealData("pw", "x", 1, 0, nullptr), QEM_CRYPT_RC_BAD_ARG);
  // The length is 2^28 + 1 while the text is a single byte, so the call has to refuse before it
  // reads the text.
  EXPECT_EQ(qemCryptSealData("pw", "x", 268435457u, 0, &out.s), QEM_CRYPT_RC_BAD_ARG);
  char buf[8];
  uint32_t cap = 8;
  EXPECT_EQ(qemCryptUnsealData("pw", nullptr, buf, &cap), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptUnsealData("pw", good.c_str(), buf, nullptr), QEM_CRYPT_RC_BAD_ARG);
}

TEST(CryptSeal, NullPassphraseMeansTheHostPassphrase) {
  // Declared first, so it is destroyed last and stays in place for every call below that uses the
  // host passphrase.
  CryptTestStore store;
  Str out;
  ASSERT_EQ(qemCryptSealData(nullptr, "host sealed", 11, 0, &out.s), 0);
  char host[65];
  ASSERT_EQ(iqemGetHostKey(host, sizeof host), 0);
  EXPECT_EQ(strlen(host), 64u);
  std::string back;
  uint32_t len = 0;
  // Unsealing with the host key spelled out shows which passphrase null stood for; a null-to-null
  // round trip alone would not reveal it.
  ASSERT_EQ(unsealTo(host, out.text(), &back, &len), 0);
  EXPECT_EQ(back, "host sealed");
  ASSERT_EQ(unsealTo(nullptr, out.text(), &back, &len), 0);
  auto ref = pyRef({"unseal " + hexArg(host) + " " + hexArg(out.text())});
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_EQ(ref[0], "OK " + hexArg(std::string("host sealed") + '\0'));
}

}  // namespace
