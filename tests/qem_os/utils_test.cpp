// Utility module: hashes and base64 against values computed with python3,
// EBCDIC tables against iconv (types 0-2) and perl's posix-bc (type 3),
// hex texts, the generator and the registry.

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"
#include "test_util.h"

namespace {

std::string allBytes() {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[i] = static_cast<char>(i);
  return s;
}

// Values from python3: h = (h*33) ^ b; PJW as in the header; count ^ pjw.
struct HashCase {
  std::string data;
  uint32_t hash2From0, hash2From5381, pjw, checksum;
};

TEST(OsUtilsHash, VectorsFromPython) {
  const HashCase cases[] = {
      {"", 0x0, 0x1505, 0x0, 0x0},
      {"a", 0x61, 0x2b5c4, 0x61, 0x60},
      {"abc", 0x1a920, 0xb873285, 0x6783, 0x6780},
      {"QRV_GK:", 0xaadc847c, 0xb563619, 0x67c3bba, 0x67c3bbd},
      {"The quick brown fox jumps over the lazy dog", 0xad6fabaf, 0xb679b80a, 0x4280c57, 0x4280c7c},
      {allBytes(), 0x48b1f800, 0xe63a4d05, 0xc431b1f, 0xc431a1f},
  };
  for (const auto &c : cases) {
    uint32_t h = 0;
    ASSERT_EQ(qemUtilHash2(c.data.data(), c.data.size(), &h), 0);
    EXPECT_EQ(h, c.hash2From0) << c.data.size();
    h = 5381;
    qemUtilHash2(c.data.data(), c.data.size(), &h);
    EXPECT_EQ(h, c.hash2From5381);
    uint32_t count = 0, pjw = 0;
    ASSERT_EQ(qemUtilHash(c.data.data(), c.data.size(), &count, &pjw), 0);
    EXPECT_EQ(pjw, c.pjw);
    EXPECT_EQ(count ^ pjw, c.checksum);
  }
}

TEST(OsUtilsHash, ContinuesAcrossPiecesAndCountsBytes) {
  std::string s = allBytes();
  uint32_t count = 0, h = 0;
  qemUtilHash(s.data(), 100, &count, &h);
  qemUtilHash(s.data() + 100, 156, &count, &h);
  EXPECT_EQ(h, 0xc431b1fu);
  EXPECT_EQ(count, 256u);
  EXPECT_EQ(qemUtilHash(nullptr, 1, &count, &h), QEM_UTILS_RC_INVALID_ARG);
  EXPECT_EQ(qemUtilHash2(s.data(), 1, nullptr), QEM_UTILS_RC_INVALID_ARG);
}

TEST(OsUtilsBase64, EncodeVectorsFromPython) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},          {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\x80\x7f", 4), "AP+Afw=="},
  };
  for (const auto &c : cases) {
    char out[64];
    ASSERT_EQ(qemUtilBytesToB64(out, sizeof out, c.first.data(), c.first.size()), 0);
    EXPECT_EQ(std::string(out), c.second);
    uint8_t back[64];
    uint32_t n = 99;
    ASSERT_EQ(qemUtilB64ToBytes(back, sizeof back, c.second.c_str(), 0, &n), 0) << c.second;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back), n), c.first);
  }
}

TEST(OsUtilsBase64, LongBufferAndConcatenatedPieces) {
  std::string bytes = allBytes().substr(0, 250);
  const std::string expect =
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"
      "Tk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqb"
      "nJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp"
      "6uvs7e7v8PHy8/T19vf4+Q==";
  std::vector<char> out(expect.size() + 1);
  ASSERT_EQ(qemUtilBytesToB64(out.data(), out.size(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(std::string(out.data()), expect);
  // One byte short of room for the terminator.
  EXPECT_EQ(qemUtilBytesToB64(out.data(), expect.size(), bytes.data(), bytes.size()), QEM_UTILS_RC_BUF_TOO_SMALL);
  EXPECT_EQ(out[0], '\0');

  // Two pieces encoded on their own and concatenated ("Zg==" + "Zm9v").
  uint8_t back[600];
  uint32_t n = 0;
  ASSERT_EQ(qemUtilB64ToBytes(back, sizeof back, (expect + expect).c_str(), 0, &n), 0);
  ASSERT_EQ(n, 500u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back), 250), bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back) + 250, 250), bytes);
  ASSERT_EQ(qemUtilB64ToBytes(back, sizeof back, "Zg==Zm9v", 0, &n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back), n), "ffoo");
}

TEST(OsUtilsBase64, RejectsInvalidTextAndOverflow) {
  uint8_t out[8];
  uint32_t n = 0;
  for (const char *bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg=", "Zm9vY"})
    EXPECT_EQ(qemUtilB64ToBytes(out, sizeof out, bad, 0, &n), QEM_UTILS_RC_BAD_B64) << bad;
  EXPECT_EQ(qemUtilB64ToBytes(out, sizeof out, "Zm9v\nYmFy", 0, &n), QEM_UTILS_RC_BAD_B64);
  ASSERT_EQ(qemUtilB64ToBytes(out, sizeof out, "Zm9v\r\nYmFy", QEM_B64_SKIP_SPACE, &n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), "foobar");
  EXPECT_EQ(qemUtilB64ToBytes(out, 5, "Zm9vYmFy", 0, &n), QEM_UTILS_RC_BUF_TOO_SMALL);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(qemUtilB64ToBytes(nullptr, 5, "Zm9v", 0, &n), QEM_UTILS_RC_INVALID_ARG);
}

TEST(OsUtilsHex, BytesToHexWithAndWithoutDashes) {
  const uint8_t bytes[] = {0xAB, 0xcd, 0x01, 0x2f, 0x90};
  struct {
    uint32_t count;
    int dash;
    const char *expect;
  } cases[] = {
      {0, 0, ""}, {1, 0, "AB"}, {5, 0, "ABCD012F90"}, {1, 1, "AB"}, {2, 1, "ABCD"},
      {3, 1, "ABCD-01"}, {4, 1, "ABCD-012F"}, {5, 1, "ABCD-012F-90"},
  };
  for (const auto &c : cases) {
    char out[32];
    ASSERT_EQ(qemUtilBytesToHex(out, sizeof out, bytes, c.count, c.dash), 0);
    EXPECT_STREQ(out, c.expect);
    // Exactly the room the text needs, and one byte less.
    size_t need = strlen(c.expect) + 1;
    EXPECT_EQ(qemUtilBytesToHex(out, need, bytes, c.count, c.dash), 0);
    if (need > 1) {
      EXPECT_EQ(qemUtilBytesToHex(out, need - 1, bytes, c.count, c.dash), QEM_UTILS_RC_BUF_TOO_SMALL);
      EXPECT_STREQ(out, "");
    }
  }
  char out[8] = "x";
  EXPECT_EQ(qemUtilBytesToHex(out, 0, bytes, 1, 0), QEM_UTILS_RC_INVALID_ARG);
  EXPECT_EQ(qemUtilBytesToHex(out, sizeof out, nullptr, 1, 0), QEM_UTILS_RC_INVALID_ARG);
  EXPECT_STREQ(out, "");
}

TEST(OsUtilsHex, HexToBytesRules) {
  struct {
    const char *text;
    int flags;
    uint32_t cap;
    int rc;
    std::string bytes;
  } cases[] = {
      {"ab01FF", 0, 8, 0, std::string("\xab\x01\xff", 3)},
      {"", 0, 8, 0, ""},
      {"ab-01", 0, 8, QEM_UTILS_RC_BAD_HEX_CHAR, ""},
      {"ab-01", QEM_HEX_SKIP_DASH, 8, 0, std::string("\xab\x01", 2)},
      {"ab\r\n01", QEM_HEX_SKIP_EOL, 8, 0, std::string("\xab\x01", 2)},
      {"ab\n01", QEM_HEX_SKIP_DASH, 8, QEM_UTILS_RC_BAD_HEX_CHAR, ""},
      {"abg1", 0, 8, QEM_UTILS_RC_BAD_HEX_CHAR, ""},
      {"abc", 0, 8, QEM_UTILS_RC_INVALID_ARG, ""},
      {"a-b", QEM_HEX_SKIP_DASH, 8, 0, std::string("\xab", 1)},
      {"010203", 0, 2, QEM_UTILS_RC_BUF_TOO_SMALL, ""},
  };
  for (const auto &c : cases) {
    uint8_t out[8];
    uint32_t n = 99;
    EXPECT_EQ(qemUtilHexToBytes(out, c.cap, c.text, c.flags, &n), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), c.bytes) << c.text;
    }
  }
  uint32_t n;
  EXPECT_EQ(qemUtilHexToBytes(nullptr, 4, "00", 0, &n), QEM_UTILS_RC_INVALID_ARG);
  char text[64];
  qemErrorToString(QEM_UTILS_RC_BAD_HEX_CHAR, text, sizeof text);
  EXPECT_NE(std::string(text).find("[QEM/Utils]"), std::string::npos) << text;
}

// Converts all 256 bytes with the oracle and with the runtime.
void checkEbcdicTable(int type, const std::string &oracleCommand) {
  qemos::TempDir dir;
  std::string in = allBytes();
  qemos::writeFile(dir / "in", in);
  std::string expect = qemos::runOracle(oracleCommand + " " + (dir / "in"));
  ASSERT_EQ(expect.size(), 256u) << oracleCommand;
  std::string out(256, '\0');
  ASSERT_EQ(qemUtilEbcdicToAscii(&out[0], in.data(), 256, type, 0), 0);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(static_cast<uint8_t>(out[i]), static_cast<uint8_t>(expect[i])) << "type " << type << " byte " << i;
  // In place gives the same.
  ASSERT_EQ(qemUtilEbcdicToAscii(&in[0], in.data(), 256, type, 0), 0);
  EXPECT_EQ(in, out);
}

TEST(OsUtilsEbcdic, TablesMatchIconvAndPerl) {
  checkEbcdicTable(QEM_EBCDIC_ZOS, "iconv -f IBM1047 -t ISO-8859-1");
  checkEbcdicTable(QEM_EBCDIC_ZOS_ALT, "iconv -f IBM1047 -t ISO-8859-1");
  checkEbcdicTable(QEM_EBCDIC_AS400, "iconv -f IBM037 -t ISO-8859-1");
  checkEbcdicTable(QEM_EBCDIC_BS2000,
                   "perl -MEncode -e 'binmode STDOUT; local $/; open my $f, \"<\", $ARGV[0]; binmode $f; "
                   "print encode(\"iso-8859-1\", decode(\"posix-bc\", <$f>))'");
}

TEST(OsUtilsEbcdic, RejectsUnknownTypeAndNull) {
  char buf[4] = "abc";
  EXPECT_EQ(qemUtilEbcdicToAscii(buf, buf, 3, 4, 0), QEM_UTILS_RC_INVALID_ARG);
  EXPECT_EQ(qemUtilEbcdicToAscii(buf, buf, 3, -1, 0), QEM_UTILS_RC_INVALID_ARG);
  EXPECT_EQ(qemUtilEbcdicToAscii(nullptr, buf, 3, 0, 0), QEM_UTILS_RC_INVALID_ARG);
  // "<qrv" in IBM-1047, as the RPC layer recognises an EBCDIC message.
  const uint8_t qrv[] = {0x4C, 0x98, 0x99, 0xA5};
  char out[5] = {0};
  ASSERT_EQ(qemUtilEbcdicToAscii(out, qrv, 4, QEM_EBCDIC_ZOS, 0), 0);
  EXPECT_STREQ(out, "<qrv");
}

// First outputs of the shuffled generator, from a python3 transcription of
// the documented algorithm (tests/tools/rand_vectors.py prints these rows).
TEST(OsUtilsRand, SequencesForFixedSeeds) {
  struct {
    uint64_t seed;
    int32_t expect[6];
  } cases[] = {
      {1, {1580723810, 1624379149, 197493099, 893351816, 1636807826, 1474833169}},
      {0x100000005ull, {371215210, 1086525734, 509646335, 851438674, 931714904, 1392645221}},  // low 32 bits: 5
      {2147483647, {573802814, 1683198519, 728311420, 419002361, 2112876142, 2009527797}},      // 0 mod m: 12345
  };
  for (const auto &c : cases) {
    QEM_RAND_STATE st;
    qemRandInit(&st, c.seed);
    for (int32_t v : c.expect) EXPECT_EQ(qemRand(&st), v) << c.seed;
  }
}

TEST(OsUtilsRand, ProcessStateAndRandomSeedStayInRange) {
  QEM_RAND_STATE st;
  qemRandInit(&st, 0);  // seeded from random bytes
  for (int i = 0; i < 1000; ++i) {
    int32_t v = qemRand(&st);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 2147483646);
  }
  int32_t a = qemRand(nullptr);
  EXPECT_GE(a, 1);
  uint8_t b1[32] = {0}, b2[32] = {0};
  ASSERT_EQ(qemUtilRandBytes(b1, sizeof b1, 0), 0);
  ASSERT_EQ(qemUtilRandBytes(b2, sizeof b2, 0), 0);
  EXPECT_NE(memcmp(b1, b2, sizeof b1), 0);
}

TEST(OsUtilsRegistry, SetGetRemoveAndNames) {
  QEM_STRING s;
  qemStrInit(&s);
  EXPECT_EQ(qemMemRegistryGet("QEMOS_TEST_NAME", 0, &s), QEM_UTILS_RC_NO_VALUE);
  ASSERT_EQ(qemMemRegistrySet("QEMOS_TEST_NAME", 0, "v1"), 0);
  ASSERT_EQ(qemMemRegistryGet("QEMOS_TEST_NAME", 0, &s), 0);
  EXPECT_STREQ(qemStrText(&s), "v1");
  EXPECT_EQ(qemMemRegistryGet("qemos_test_name", 0, nullptr), QEM_UTILS_RC_NO_VALUE);  // case-sensitive
  ASSERT_EQ(qemMemRegistrySet("QEMOS_TEST_NAME", 0, ""), 0);
  ASSERT_EQ(qemMemRegistryGet("QEMOS_TEST_NAME", 0, &s), 0);
  EXPECT_STREQ(qemStrText(&s), "");
  ASSERT_EQ(qemMemRegistrySet("QEMOS_TEST_NAME", 0, nullptr), 0);
  EXPECT_EQ(qemMemRegistryGet("QEMOS_TEST_NAME", 0, &s), QEM_UTILS_RC_NO_VALUE);
  EXPECT_EQ(qemMemRegistrySet("QEMOS_TEST_NAME", 0, nullptr), 0);
  EXPECT_EQ(qemMemRegistryGet(nullptr, 0, &s), QEM_UTILS_RC_INVALID_ARG);
  for (const char *bad : {"", "1abc", "_abc", "a-b", "a b", "iDMNOPT.x"})
    EXPECT_EQ(qemMemRegistrySet(bad, 0, "x"), QEM_UTILS_RC_INVALID_ARG) << bad;
  EXPECT_EQ(qemMemRegistrySet("iDMNOPTquintad_client_use", 0, "never"), 0);
  EXPECT_EQ(qemMemRegistrySet("iDMNOPTquintad_client_use", 0, nullptr), 0);
  qemStrFree(&s);
}

}  // namespace
