// The TEA-family ciphers of the earlier level (ids 4 and 5): the cycle
// skeletons with the published XTEA and XXTEA mixes against published
// vectors and Botan, the runtime's own mixes against the python3 reference,
// the dispatch, counter mode and the key derivations of this level.
#include <gtest/gtest.h>
#include <botan/block_cipher.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "opbtea.h"
#include "qem/qem_crypt.h"
#include "ref_tea.h"

namespace {

// The published XTEA mix: (((v << 4) ^ (v >> 5)) + v) ^ (sum + key).
struct XteaMix {
  // Takes the key word already chosen by the skeleton. The mix need not be invertible, since
  // decryption recomputes the same value and takes it away again. The arithmetic relies on
  // unsigned wraparound.
  static uint32_t term(uint32_t v, uint32_t sum, uint32_t key) { return (((v << 4) ^ (v >> 5)) + v) ^ (sum + key); }
};

// The published XXTEA mix over the word before (z) and after (y).
struct XxteaMix {
  static uint32_t term(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t *k) {
    // The key index stays within the four words as long as e is 0 to 3: p = 5 and e = 2 give 1 ^ 2
    // = 3.
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
  }
};

// Counts the mix steps of the word skeleton.
struct CountingMix {
  // Shared by all uses of the template, so a test has to set it to 0 before each run it measures.
  static int calls;
  static uint32_t term(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t *) {
    ++calls;
    // The value is of no interest to the count, so a constant will do.
    return 1;
  }
};
int CountingMix::calls = 0;

// Built byte by byte, so the result does not depend on the host's byte order: 41 42 43 44 gives
// 0x41424344. The casts come before the shifts to keep a high first byte out of a signed int's
// sign bit.
uint32_t be32(const unsigned char *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Steps of 7 modulo 256: seq(3, 11) is 11, 18, 25. As 7 is odd, no value repeats within 256 bytes.
std::vector<unsigned char> seq(size_t n, unsigned start = 0) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (unsigned char)(start + 7 * i);
  return v;
}

const std::string kKeyUp = "000102030405060708090a0b0c0d0e0f";
// Each byte has its high bit set, so a sign extension while the key words are loaded would show,
// which kKeyUp cannot reveal.
const std::string kKeyDown = "fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0";

// A control block set up for one key, initial value and id, with results as hex. The helpers use
// EXPECT because ASSERT returns without a value, which a constructor or a function returning a
// string does not allow.
struct Cb {
  QEM_CRYPT_CB cb;
  Cb(const std::string &keyHex, uint64_t iv, uint32_t id) {
    std::memset(&cb, 0, sizeof cb);
    std::vector<unsigned char> key = fromHex(keyHex);
    // The key is handed over as a 32 byte buffer, so the 16 byte test keys are filled up with
    // zeros rather than read past their end.
    key.resize(32, 0);
    EXPECT_EQ(qemCryptInitEncCB(&cb, key.data(), iv, id), 0);
  }
  std::string enc(const std::vector<unsigned char> &in) {
    // Eight spare bytes leave room for padding up to the next block. The length the call reports
    // decides how much is returned, not the buffer size.
    std::vector<unsigned char> out(in.size() + 8, 0xEE);
    int32_t n = -1;
    EXPECT_EQ(qemCryptEncrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &n), 0);
    return hexOf(out.data(), size_t(n));
  }
  std::string dec(const std::vector<unsigned char> &in) {
    // Decryption gives no length, so the result is as long as the input and still has the padding
    // at its end.
    std::vector<unsigned char> out(in.size(), 0xEE);
    EXPECT_EQ(qemCryptDecrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size())), 0);
    return hexOf(out.data(), out.size());
  }
};

// Published XTEA vectors (key, plaintext, ciphertext; big-endian words).
TEST(TeaSkeleton, XteaMixGivesThePublishedVectors) {
  struct V {
    const char *key, *pt, *ct;
  } const vs[] = {
      {"000102030405060708090a0b0c0d0e0f", "4142434445464748", "497df3d072612cb5"},
      {"000102030405060708090a0b0c0d0e0f", "4141414141414141", "e78f2d13744341d8"},
      {"000102030405060708090a0b0c0d0e0f", "5a5b6e278948d77f", "4141414141414141"},
      {"00000000000000000000000000000000", "4142434445464748", "a0390589f8b8efa5"},
      {"00000000000000000000000000000000", "4141414141414141", "ed23375a821a8c2d"},
      {"00000000000000000000000000000000", "70e1225d6e4e7655", "4141414141414141"},
  };
  for (const V &v : vs) {
    const auto key = fromHex(v.key), pt = fromHex(v.pt), ct = fromHex(v.ct);
    uint32_t k[4];
    for (int i = 0; i < 4; ++i) k[i] = be32(key.data() + 4 * i);
    uint32_t y = be32(pt.data()), z = be32(pt.data() + 4);
    // The two words are changed in place, so the decryption below starts from the ciphertext just
    // checked and has to lead back to the plaintext.
    qemtea::encryptBlock<XteaMix>(y, z, k);
    EXPECT_EQ(y, be32(ct.data())) << v.key << " " << v.pt;
    EXPECT_EQ(z, be32(ct.data() + 4)) << v.key << " " << v.pt;
    qemtea::decryptBlock<XteaMix>(y, z, k);
    EXPECT_EQ(y, be32(pt.data()));
    EXPECT_EQ(z, be32(pt.data() + 4));
  }
}

TEST(TeaSkeleton, XteaMixAgreesWithBotan) {
  auto xtea = Botan::BlockCipher::create_or_throw("XTEA");
  // A fixed seed gives the same keys and blocks in each run, so a failure can be repeated.
  std::mt19937 rng(4711);
  for (int round = 0; round < 200; ++round) {
    unsigned char key[16], pt[8], ct[8];
    for (auto &b : key) b = (unsigned char)rng();
    for (auto &b : pt) b = (unsigned char)rng();
    xtea->set_key(key, sizeof key);
    xtea->encrypt(pt, ct);
    uint32_t k[4];
    for (int i = 0; i < 4; ++i) k[i] = be32(key + 4 * i);
    uint32_t y = be32(pt), z = be32(pt + 4);
    qemtea::encryptBlock<XteaMix>(y, z, k);
    ASSERT_EQ(y, be32(ct)) << hexOf(key, 16) << " " << hexOf(pt, 8);
    ASSERT_EQ(z, be32(ct + 4));
  }
}

TEST(TeaSkeleton, XxteaMixGivesThePublishedVector) {
  const uint32_t k[4] = {0, 0, 0, 0};
  uint32_t v[2] = {0, 0};
  qemtea::encryptWords<XxteaMix>(v, 2, k);
  EXPECT_EQ(v[0], 0x053704abu);
  EXPECT_EQ(v[1], 0x575d8c80u);
  qemtea::decryptWords<XxteaMix>(v, 2, k);
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 0u);
}

// Longer blocks reach the wrap of the word after the last one.
TEST(TeaSkeleton, XxteaMixRoundTripsOverLongerBlocks) {
  const uint32_t k[4] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
  // 3 and 5 are odd counts, so no pairing of words can hide a slip in the neighbour index; 53 is
  // long enough for the round count to drop to its minimum of 6.
  for (size_t n : {3u, 5u, 53u}) {
    std::vector<uint32_t> v(n), orig;
    for (size_t i = 0; i < n; ++i) v[i] = uint32_t(0x9e3779b9u * (i + 1));
    orig = v;
    qemtea::encryptWords<XxteaMix>(v.data(), n, k);
    EXPECT_NE(v, orig);
    qemtea::decryptWords<XxteaMix>(v.data(), n, k);
    EXPECT_EQ(v, orig) << n;
  }
}

TEST(TeaSkeleton, WordRoundsFollowTheWordCount) {
  const uint32_t k[4] = {1, 2, 3, 4};
  struct R {
    size_t bytes;
    int rounds;
  } const rs[] = {{8, 32}, {16, 19}, {212, 6}};
  for (const R &r : rs) {
    std::vector<uint32_t> v(r.bytes / 4, 0);
    CountingMix::calls = 0;
    qemtea::encryptWords<CountingMix>(v.data(), v.size(), k);
    // A round mixes each word once, so 16 bytes take 19 * 4 = 76 steps, and decryption has to take
    // as many.
    EXPECT_EQ(CountingMix::calls, r.rounds * int(v.size())) << r.bytes;
    CountingMix::calls = 0;
    qemtea::decryptWords<CountingMix>(v.data(), v.size(), k);
    EXPECT_EQ(CountingMix::calls, r.rounds * int(v.size())) << r.bytes;
  }
}

// The runtime's own mixes through the dispatch against the reference.
TEST(TeaCipher, OwnMixesMatchThePythonReference) {
  struct C {
    uint32_t id;
    std::string key;
    uint64_t iv;
    size_t len;
  };
  std::vector<C> cases;
  for (uint32_t id : {4u, 4u | 0x80u, 5u})
    for (const std::string &key : {kKeyUp, kKeyDown})
      for (size_t len : {5u, 8u, 16u, 24u, 212u}) cases.push_back({id, key, 0x0123456789abcdefull, len});
  std::vector<std::string> jobs;
  char ivHex[17];
  for (const C &c : cases) {
    std::snprintf(ivHex, sizeof ivHex, "%016llx", (unsigned long long)c.iv);
    char flags[9];
    // The id sits in the low six bits and the flags above them: 0x84 becomes id 4 and flags "80".
    // Eight hex digits and a NUL fill the buffer at most.
    std::snprintf(flags, sizeof flags, "%x", c.id & ~0x3Fu);
    // The vector that seq returns lives until the end of the whole statement, so its data pointer
    // is still good while hexOf reads it.
    jobs.push_back("enc " + std::to_string(c.id & 0x3F) + " " + flags + " " + c.key + " " + ivHex + " " +
                   hexOf(seq(c.len).data(), c.len));
  }
  const auto want = teaRef(jobs);
  // Stops here when answers are missing, as the loop below indexes them by case.
  ASSERT_EQ(want.size(), jobs.size()) << "the python3 reference did not answer";
  for (size_t i = 0; i < cases.size(); ++i) {
    const C &c = cases[i];
    Cb cb(c.key, c.iv, c.id);
    const std::string got = cb.enc(seq(c.len));
    EXPECT_EQ(got, want[i]) << "id " << c.id << " len " << c.len << " key " << c.key;
    std::string plain = hexOf(seq(c.len).data(), c.len);
    while (plain.size() < got.size()) plain += "55";
    // Decryption returns the 0x55 padding too, so the expected text is filled up to the
    // ciphertext's length: 5 bytes gain three, 212 gain four to reach 216.
    EXPECT_EQ(cb.dec(fromHex(got)), plain) << "id " << c.id << " len " << c.len;
  }
}

TEST(TeaCipher, FiveBytesPadToEightAndComeBackPadded) {
  for (uint32_t id : {4u, 5u}) {
    Cb cb(kKeyUp, 7, id);
    const std::vector<unsigned char> in = {'h', 'e', 'l', 'l', 'o'};
    const std::string ct = cb.enc(in);
    EXPECT_EQ(ct.size(), 16u) << id;
    // The padding does not say how long it is, so a caller has to remember the original length of
    // 5 to cut it off.
    EXPECT_EQ(cb.dec(fromHex(ct)), "68656c6c6f555555") << id;
  }
}

TEST(TeaCipher, ChainingMakesEqualBlocksDiffer) {
  std::vector<unsigned char> two(16, 0x42);
  Cb ecb(kKeyUp, 99, 4), cbc(kKeyUp, 99, 4 | QEM_CRYPT_FLAG_CBC);
  const std::string e = ecb.enc(two), c = cbc.enc(two);
  // Sixteen hex digits are one 8 byte block. Without the chaining flag each block is encrypted
  // alone, so equal blocks stay equal.
  EXPECT_EQ(e.substr(0, 16), e.substr(16, 16));
  EXPECT_NE(c.substr(0, 16), c.substr(16, 16));
  // The chain restarts at every call.
  EXPECT_EQ(cbc.enc(two), c);
  EXPECT_EQ(ecb.enc(two), e);
}

TEST(TeaCipher, Id5InPlaceEqualsSeparateBuffers) {
  Cb cb(kKeyDown, 0, 5);
  std::vector<unsigned char> in = seq(21, 3);
  const std::string sep = cb.enc(in);
  // In place the buffer needs room for the padded length, 24 for 21 bytes, not just for the input.
  std::vector<unsigned char> buf(24, 0);
  std::memcpy(buf.data(), in.data(), in.size());
  int32_t n = 0;
  ASSERT_EQ(qemCryptEncrypt(&cb.cb, buf.data(), 21, buf.data(), 24, &n), 0);
  EXPECT_EQ(hexOf(buf.data(), size_t(n)), sep);
  ASSERT_EQ(qemCryptDecrypt(&cb.cb, buf.data(), 24, buf.data(), 24), 0);
  // The last three bytes are padding after decryption, so the comparison stops at 21.
  EXPECT_EQ(hexOf(buf.data(), 21), hexOf(in.data(), 21));
}

TEST(TeaCipher, SizeFailures) {
  unsigned char in[24] = {0}, out[24];
  for (uint32_t id : {4u, 5u}) {
    Cb cb(kKeyUp, 0, id);
    // 12 is not a whole number of 8 byte blocks. The next call has a valid 16 byte input and fails
    // on the output room instead.
    EXPECT_EQ(qemCryptDecrypt(&cb.cb, in, 12, out, 24), QEM_CRYPT_RC_BAD_DECRYPT_SIZE) << id;
    EXPECT_EQ(qemCryptDecrypt(&cb.cb, in, 16, out, 15), QEM_CRYPT_RC_OUT_TOO_SMALL) << id;
    int32_t n = -1;
    EXPECT_EQ(qemCryptEncrypt(&cb.cb, in, 9, out, 15, &n), QEM_CRYPT_RC_OUT_TOO_SMALL) << id;
    // 9 bytes pad to 16. As the length is set even when the call fails, a caller can size its
    // buffer from it and try again.
    EXPECT_EQ(n, 16) << "the needed length is reported first";
    int32_t bs = 0, ks = 0;
    EXPECT_EQ(qemCryptGetBlkSize(&cb.cb, &bs), 0);
    EXPECT_EQ(qemCryptGetKeySize(&cb.cb, &ks), 0);
    // These calls report bytes, 8 and 16, while the control block itself keeps the sizes in bits,
    // 64 and 128.
    EXPECT_EQ(bs, 8);
    EXPECT_EQ(ks, 16);
  }
}

// No word to work on: encryption gives nothing, decryption refuses.
TEST(TeaCipher, Id5EmptyInput) {
  Cb cb(kKeyUp, 0, 5);
  unsigned char buf[8] = {0};
  // Starting from -1 proves that the call itself stored the 0.
  int32_t n = -1;
  EXPECT_EQ(qemTeaBEncrypt(&cb.cb, buf, 0, buf, 8, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(qemTeaBDecrypt(&cb.cb, buf, 0, buf, 8), QEM_CRYPT_RC_BAD_DECRYPT_SIZE);
}

TEST(TeaCipher, InitialValueAndKeyWordsAreBigEndian) {
  Cb cb("00112233445566778899aabbccddeeff", 0x0102030405060708ull, 4);
  EXPECT_EQ(cb.cb.nEye, QEM_CRYPT_EYE);
  // The upper half of the 64 bit value goes into word 0 and the lower half into word 1.
  EXPECT_EQ(cb.cb.u.tea.anIv[0], 0x01020304u);
  EXPECT_EQ(cb.cb.u.tea.anIv[1], 0x05060708u);
  EXPECT_EQ(cb.cb.u.tea.anK[0], 0x00112233u);
  // Taken from key bytes 12 to 15, the last four of the 16 the cipher uses.
  EXPECT_EQ(cb.cb.u.tea.anK[3], 0xccddeeffu);
  EXPECT_EQ(cb.cb.nBlkSize, 64);
  EXPECT_EQ(cb.cb.nKeySize, 128);
}

TEST(TeaCounter, MatchesThePythonReferenceWholeAndInPieces) {
  std::vector<unsigned char> data = seq(300, 11);
  std::vector<std::string> jobs;
  for (const std::string &key : {kKeyUp, kKeyDown})
    jobs.push_back("ctr 5 " + key + " 5eed0001 00000000deadbeef " + hexOf(data.data(), data.size()));
  // 2100 bytes reach the counter's carry into byte 6 (block index 256).
  std::vector<unsigned char> zeros(8 * 260, 0);
  // Zeros turn the output into the bare key stream. The 260 blocks have indexes 0 to 259, so four
  // of them lie past the carry.
  jobs.push_back("ctr 5 " + kKeyUp + " 00000000 0000000000000000 " + hexOf(zeros.data(), zeros.size()));
  const auto want = teaRef(jobs);
  ASSERT_EQ(want.size(), jobs.size()) << "the python3 reference did not answer";
  const std::string keys[] = {kKeyUp, kKeyDown};
  for (int i = 0; i < 2; ++i)
    for (uint32_t id : {4u, 5u}) {
      // Both ids are held against the same "ctr 5" answer: in counter mode they give the same key
      // stream.
      Cb cb(keys[i], 0, id);
      std::vector<unsigned char> out(300);
      ASSERT_EQ(qemCryptCtrXcrypt(&cb.cb, data.data(), out.data(), 300, 0x5eed0001, 0xdeadbeefull, 0), 0);
      EXPECT_EQ(hexOf(out.data(), 300), want[size_t(i)]) << id;
      std::vector<unsigned char> pieces(300);
      // The pieces are 1 + 15 + 284 = 300. The first stops inside a block, so the next has to use
      // up the seven key stream bytes left over.
      ASSERT_EQ(qemCryptCtrXcrypt(&cb.cb, data.data(), pieces.data(), 1, 0x5eed0001, 0xdeadbeefull, 0), 0);
      // With the continue flag the position comes from the control block and the zeros passed here
      // do not restart it. The pieces therefore have to run in order on one block.
      ASSERT_EQ(qemCryptCtrXcrypt(&cb.cb, data.data() + 1, pieces.data() + 1, 15, 0, 0, QEM_CRYPT_CTR_CONTINUE), 0);
      ASSERT_EQ(qemCryptCtrXcrypt(&cb.cb, data.data() + 16, pieces.data() + 16, 284, 0, 0, QEM_CRYPT_CTR_CONTINUE),
                0);
      EXPECT_EQ(pieces, out) << id;
      // The same call decrypts.
      std::vector<unsigned char> back(300);
      // Without the continue flag the stream starts again from the values given, so the block just
      // used for the pieces can be reused.
      ASSERT_EQ(qemCryptCtrXcrypt(&cb.cb, out.data(), back.data(), 300, 0x5eed0001, 0xdeadbeefull, 0), 0);
      EXPECT_EQ(back, data);
    }
  Cb cb(kKeyUp, 0, 5);
  std::vector<unsigned char> out(zeros.size());
  ASSERT_EQ(qemCryptCtrXcrypt(&cb.cb, zeros.data(), out.data(), int32_t(out.size()), 0, 0, 0), 0);
  EXPECT_EQ(hexOf(out.data(), out.size()), want[2]);
}

TEST(TeaKeys, TeaIdsDeriveAsTheSha1Ids) {
  uint8_t k1[32], k4[32], k5[32], k6[32];
  ASSERT_EQ(qemCryptGenKeyFromPassword(1, "secret", k1), 0);
  ASSERT_EQ(qemCryptGenKeyFromPassword(4, "secret", k4), 0);
  // The 0x80 flag on top of id 5 must not change the derived key.
  ASSERT_EQ(qemCryptGenKeyFromPassword(5 | 0x80, "secret", k5), 0);
  ASSERT_EQ(qemCryptGenKeyFromPassword(6, "secret", k6), 0);
  EXPECT_EQ(hexOf(k4, 32), hexOf(k1, 32));
  EXPECT_EQ(hexOf(k5, 32), hexOf(k6, 32));
  // SHA-1 of "secret" followed by twelve 0x5A.
  EXPECT_EQ(hexOf(k4, 32), "e5e9fa1ba31ecd1ae84f75caaa474f3a663f05f45a5a5a5a5a5a5a5a5a5a5a5a");
}

TEST(TeaKeys, NullPasswordHasNoHostPassphraseHere) {
  uint8_t k[32];
  // With no password in either place the call refuses. Given "abc" as the second argument, the
  // next call succeeds and the key is its plain SHA-256.
  EXPECT_EQ(qemCryptGenKeyFromPassword2(nullptr, nullptr, nullptr, 0, k), QEM_CRYPT_RC_BAD_ARG);
  ASSERT_EQ(qemCryptGenKeyFromPassword2(nullptr, "abc", nullptr, 0, k), 0);
  // SHA-256 of "abc" (FIPS 180-2).
  EXPECT_EQ(hexOf(k, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TeaDispatch, UninitialisedBlockIsRefused) {
  QEM_CRYPT_CB cb;
  std::memset(&cb, 0, sizeof cb);
  // The id alone would be acceptable, so the refusal has to come from the rest of the block, which
  // is still zero; a set-up block carries QEM_CRYPT_EYE in nEye.
  cb.nId = 4;
  unsigned char b[8] = {0};
  int32_t n;
  EXPECT_EQ(qemCryptEncrypt(&cb, b, 8, b, 8, &n), QEM_CRYPT_RC_BAD_CB);
  EXPECT_EQ(qemCryptCtrXcrypt(&cb, b, b, 8, 0, 0, 0), QEM_CRYPT_RC_BAD_CB);
  uint8_t key[32] = {0};
  // Here the key is fine and the id 9 is refused; the line after has a good id but no block to
  // fill.
  EXPECT_EQ(qemCryptInitEncCB(&cb, key, 0, 9), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptInitEncCB(nullptr, key, 0, 4), QEM_CRYPT_RC_BAD_ARG);
}

}  // namespace
