// AES and SHA-256 run on the CPU's instructions where it has them and on the
// portable code otherwise: every case here runs through each of them (the
// portable code, with and without its optional instructions, forced through
// the module's seam) against published vectors and
// against OpenSSL / nettle over many lengths, offsets and pieces. Twofish
// has no CPU form but two of its own (g direct for a few blocks, spread
// tables for many), which the block counts here reach both of.
#include <gtest/gtest.h>
#include <nettle/twofish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"
#include "test_util.h"

namespace {

std::vector<uint8_t> bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto &b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 3);
  }
  return v;
}

// Restores the module's choice at the end of a scope.
struct PortableScope {
  int old;
  explicit PortableScope(int portable) : old(iqemCryptForcePortable(portable)) {}
  ~PortableScope() { iqemCryptForcePortable(old); }
};

bool aesOnCpu() { return iqemCryptAesOnCpu() != 0; }
bool shaOnCpu() { return iqemCryptShaOnCpu() != 0; }

// Runs body on every code the module can choose on this CPU: the portable
// code with its optional instructions (AVX2 or SSSE3 shuffles for AES, AVX2
// and BMI2 for SHA-256), short of AVX2 (portable 3) and without them
// (portable 2), and the CPU's AES / SHA instructions (the name of the path
// goes into failure messages). A code the CPU cannot run is named in a skip
// at the end, after the others have run.
void bothPaths(bool (*onCpu)(), const std::function<void(const char *)> &body) {
  const bool aes = onCpu == aesOnCpu;
  std::string missing;
  {
    PortableScope p(1);
    ASSERT_FALSE(onCpu());
    if (aes) {
      const int vp = iqemCryptAesPortableVperm();
      if (vp == 2) {
        body("portable (AVX2)");
        PortableScope narrow(3);
        ASSERT_EQ(iqemCryptAesPortableVperm(), 1);
        body("portable (SSSE3)");
      } else if (vp == 1) {
        missing += " AVX2";
        body("portable (SSSE3)");
      } else {
        missing += " SSSE3";
      }
    } else if (iqemCryptShaPortableAvx2()) {
      body("portable (AVX2)");
      PortableScope narrow(3);
      ASSERT_EQ(iqemCryptShaPortableAvx2(), 0);
      ASSERT_NE(iqemCryptShaPortableBmi2(), 0);
      body("portable (BMI2)");
    } else if (iqemCryptShaPortableBmi2()) {
      missing += " AVX2";
      body("portable (BMI2)");
    } else {
      missing += " BMI2";
    }
    PortableScope base(2);
    ASSERT_EQ(iqemCryptAesPortableVperm(), 0);
    ASSERT_EQ(iqemCryptShaPortableBmi2(), 0);
    body(aes ? "portable (tables)" : "portable (baseline)");
  }
  PortableScope p(0);
  if (onCpu())
    body("cpu");
  else
    missing += aes ? " AES-NI" : " SHA-NI";
  if (!missing.empty()) GTEST_SKIP() << "this CPU lacks" << missing << ": that code was not run";
}

const EVP_CIPHER *aesCipher(int keyBytes, bool cbc) {
  if (cbc) return keyBytes == 16 ? EVP_aes_128_cbc() : keyBytes == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
  return keyBytes == 16 ? EVP_aes_128_ecb() : keyBytes == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

std::vector<uint8_t> opensslAes(int keyBytes, bool cbc, bool enc, const uint8_t *key, const uint8_t *iv,
                                const uint8_t *in, size_t n) {
  std::vector<uint8_t> out(n + 16);
  EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(c, aesCipher(keyBytes, cbc), nullptr, key, iv, enc ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(c, 0);
  int a = 0, b = 0;
  EVP_CipherUpdate(c, out.data(), &a, in, int(n));
  EVP_CipherFinal_ex(c, out.data() + a, &b);
  EVP_CIPHER_CTX_free(c);
  out.resize(size_t(a + b));
  return out;
}

uint32_t aesId(int keyBytes) {
  return keyBytes == 16 ? QEM_CRYPT_ID_AES_128 : keyBytes == 24 ? QEM_CRYPT_ID_AES_192 : QEM_CRYPT_ID_AES_256;
}

TEST(CryptPaths, SeamSwitchesTheAesAndShaCode) {
  const int before = iqemCryptForcePortable(1);
  EXPECT_EQ(iqemCryptAesOnCpu(), 0);
  EXPECT_EQ(iqemCryptShaOnCpu(), 0);
  EXPECT_EQ(iqemCryptForcePortable(2), 1);
  EXPECT_EQ(iqemCryptAesOnCpu(), 0);
  EXPECT_EQ(iqemCryptShaOnCpu(), 0);
  EXPECT_EQ(iqemCryptShaPortableBmi2(), 0);
  EXPECT_EQ(iqemCryptShaPortableAvx2(), 0);
  EXPECT_EQ(iqemCryptAesPortableVperm(), 0);
  EXPECT_EQ(iqemCryptForcePortable(3), 2);
  EXPECT_EQ(iqemCryptAesOnCpu(), 0);
  EXPECT_LE(iqemCryptAesPortableVperm(), 1);
  EXPECT_EQ(iqemCryptShaPortableAvx2(), 0);
  EXPECT_EQ(iqemCryptForcePortable(0), 3);
  if (iqemCryptAesOnCpu()) {
    EXPECT_EQ(iqemCryptAesPortableVperm(), 0);
  }
  iqemCryptForcePortable(before);
}

// FIPS 197, appendix C: one block under each key size, both ways.
TEST(CryptPaths, AesCipherExamples) {
  const std::string plain = "00112233445566778899aabbccddeeff";
  struct {
    std::string key, cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  bothPaths(aesOnCpu, [&](const char *path) {
    for (auto &c : cases) {
      const auto key = fromHex(c.key), p = fromHex(plain), want = fromHex(c.cipher);
      QEM_CRYPT_CB cb;
      ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, aesId(int(key.size()))), 0);
      uint8_t out[16], back[16];
      iqemAesEncryptBlock(&cb, p.data(), out);
      EXPECT_EQ(hexOf(out, 16), c.cipher) << path << " key " << key.size();
      iqemAesDecryptBlock(&cb, want.data(), back);
      EXPECT_EQ(hexOf(back, 16), plain) << path << " key " << key.size();
    }
  });
}

// SP 800-38A, F.1 and F.2: the four-block example message.
TEST(CryptPaths, AesModesOfOperationVectors) {
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  struct {
    const char *name;
    bool cbc;
    std::string key, cipher;
  } cases[] = {
      {"ECB-AES128", false, "2b7e151628aed2a6abf7158809cf4f3c",
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {"ECB-AES192", false, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
       "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
      {"ECB-AES256", false, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
       "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
      {"CBC-AES128", true, "2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"CBC-AES256", true, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  bothPaths(aesOnCpu, [&](const char *path) {
    for (auto &c : cases) {
      const auto key = fromHex(c.key), p = fromHex(plain), want = fromHex(c.cipher);
      QEM_CRYPT_CB cb;
      ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, aesId(int(key.size()))), 0);
      // Whole run, then block by block (the single-block form of each path).
      std::vector<uint8_t> out(64), back(64), step(64);
      auto chain = fromHex(iv);
      if (c.cbc)
        iqemAesCbcEncrypt(&cb, chain.data(), p.data(), out.data(), 4);
      else
        iqemAesEcbEncrypt(&cb, p.data(), out.data(), 4);
      EXPECT_EQ(hexOf(out.data(), 64), c.cipher) << c.name << " " << path;
      if (c.cbc) {
        EXPECT_EQ(hexOf(chain.data(), 16), c.cipher.substr(96)) << c.name << " " << path;
      }
      chain = fromHex(iv);
      for (int b = 0; b < 4; ++b) {
        if (c.cbc)
          iqemAesCbcEncrypt(&cb, chain.data(), p.data() + 16 * b, step.data() + 16 * b, 1);
        else
          iqemAesEncryptBlock(&cb, p.data() + 16 * b, step.data() + 16 * b);
      }
      EXPECT_EQ(step, want) << c.name << " " << path;
      chain = fromHex(iv);
      if (c.cbc)
        iqemAesCbcDecrypt(&cb, chain.data(), want.data(), back.data(), 4);
      else
        iqemAesEcbDecrypt(&cb, want.data(), back.data(), 4);
      EXPECT_EQ(hexOf(back.data(), 64), plain) << c.name << " " << path;
      iqemAesDecryptBlock(&cb, want.data() + 48, back.data());
      if (!c.cbc) {
        EXPECT_EQ(hexOf(back.data(), 16), plain.substr(96)) << c.name << " " << path;
      }
    }
  });
}

// ECB and CBC through the public calls over lengths around the eight-block
// batches of the CPU path, at odd offsets, out of place and in place.
TEST(CryptPaths, AesBlockModesAgreeWithOpenSsl) {
  bothPaths(aesOnCpu, [](const char *path) {
    for (int keyBytes : {16, 24, 32})
      for (bool cbc : {false, true})
        for (size_t blocks : {1, 2, 7, 8, 9, 15, 16, 17, 31, 64, 100}) {
          const size_t off = blocks % 7 + 1;  // never 16-byte aligned
          const auto key = bytes(32, uint32_t(keyBytes + blocks));
          const uint64_t v = 0x0F1E2D3C4B5A6978ull + blocks;
          QEM_CRYPT_CB cb;
          ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), v, aesId(keyBytes) | (cbc ? QEM_CRYPT_FLAG_CBC : 0)), 0);
          uint8_t iv[16];
          iqemCryptIvBytes(&cb, iv);
          auto buf = bytes(16 * blocks + off, uint32_t(blocks * 3 + cbc));
          const uint8_t *plain = buf.data() + off;
          const auto want = opensslAes(keyBytes, cbc, true, key.data(), iv, plain, 16 * blocks);
          std::vector<uint8_t> outBuf(16 * blocks + off);
          uint8_t *out = outBuf.data() + off;
          int32_t n = 0;
          ASSERT_EQ(qemCryptEncrypt(&cb, plain, int32_t(16 * blocks), out, int32_t(16 * blocks), &n), 0);
          ASSERT_EQ(std::vector<uint8_t>(out, out + 16 * blocks), want)
              << path << " key " << keyBytes << " cbc " << cbc << " blocks " << blocks;
          // The oracle's decryption of our ciphertext, and ours in place.
          EXPECT_EQ(opensslAes(keyBytes, cbc, false, key.data(), iv, out, 16 * blocks),
                    std::vector<uint8_t>(plain, plain + 16 * blocks));
          ASSERT_EQ(qemCryptDecrypt(&cb, out, int32_t(16 * blocks), out, int32_t(16 * blocks)), 0);
          EXPECT_EQ(0, std::memcmp(out, plain, 16 * blocks))
              << path << " key " << keyBytes << " cbc " << cbc << " blocks " << blocks;
        }
  });
}

// The counter block as the stepping rule writes it; the key stream is the
// oracle's ECB encryption of the sequence.
std::vector<uint8_t> refCounterKeyStream(int keyBytes, const uint8_t *key, const uint8_t *ctr0, size_t nBlocks) {
  std::vector<uint8_t> ctrs;
  uint8_t c[16];
  std::memcpy(c, ctr0, 16);
  for (size_t b = 0; b < nBlocks; ++b) {
    ctrs.insert(ctrs.end(), c, c + 16);
    for (int pos = 7;; --pos) {
      c[pos] = uint8_t(c[pos] + 1);
      if (c[pos] != 0x01 || pos == 4) break;
    }
  }
  return opensslAes(keyBytes, false, true, key, nullptr, ctrs.data(), ctrs.size());
}

// Counter words whose steps carry through bytes 6, 5 and 4 and wrap byte 4
// inside one batch of eight blocks, and the state a run leaves behind.
TEST(CryptPaths, AesCounterCarriesInsideBatches) {
  const char *starts[] = {"00000001", "000000fc", "0000fffd", "00fffffa", "fffffffe", "01010100", "ff00ff00"};
  bothPaths(aesOnCpu, [&](const char *path) {
    for (int keyBytes : {16, 32})
      for (const char *start : starts) {
        const auto key = bytes(32, uint32_t(keyBytes));
        QEM_CRYPT_CB cb;
        ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, aesId(keyBytes)), 0);
        uint8_t ctr0[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};
        const auto w = fromHex(start);
        std::memcpy(ctr0 + 4, w.data(), 4);
        const size_t n = 21;
        const auto ks = refCounterKeyStream(keyBytes, key.data(), ctr0, n + 1);
        std::memcpy(cb.abCtr, ctr0, 16);
        auto plain = bytes(16 * n, 9);
        std::vector<uint8_t> out(16 * n);
        iqemAesCtrBlocks(&cb, plain.data(), out.data(), n);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(out[i], uint8_t(plain[i] ^ ks[i])) << path << " start " << start << " byte " << i;
        // The last key stream block stays, the counter block is the next one.
        EXPECT_EQ(hexOf(cb.abKeyStream, 16), hexOf(ks.data() + 16 * (n - 1), 16)) << path << " " << start;
        uint8_t zero[16] = {0}, next[16];
        iqemAesCtrBlocks(&cb, zero, next, 1);
        EXPECT_EQ(hexOf(next, 16), hexOf(ks.data() + 16 * n, 16)) << path << " " << start;
      }
  });
}

// The public counter mode in random pieces over odd offsets is one stream,
// the same on both paths and equal to the stepped-counter key stream.
TEST(CryptPaths, AesCounterModeInPieces) {
  bothPaths(aesOnCpu, [](const char *path) {
    for (int keyBytes : {16, 24, 32}) {
      const auto key = bytes(32, uint32_t(100 + keyBytes));
      const uint32_t word = 0xC0FFEE01;
      const uint64_t value = 0x8877665544332211ull;
      uint8_t ctr0[16] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 0, 0, 0, 1};
      for (int i = 0; i < 8; ++i) ctr0[8 + i] = uint8_t(value >> (56 - 8 * i));
      const size_t total = 16 * 300 + 11;
      const auto ks = refCounterKeyStream(keyBytes, key.data(), ctr0, 302);
      auto buf = bytes(total + 3, uint32_t(keyBytes));
      const uint8_t *plain = buf.data() + 3;
      std::vector<uint8_t> outBuf(total + 5);
      uint8_t *out = outBuf.data() + 5;
      QEM_CRYPT_CB cb;
      ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, aesId(keyBytes)), 0);
      const size_t pieces[] = {1, 15, 16, 17, 3, 128, 129, 200, 5, 1000, 31, 2048};
      size_t at = 0;
      for (size_t k = 0; at < total; ++k) {
        size_t len = pieces[k % (sizeof pieces / sizeof pieces[0])];
        if (len > total - at) len = total - at;
        ASSERT_EQ(qemCryptCtrXcrypt(&cb, plain + at, out + at, int32_t(len), word, value,
                                    at ? QEM_CRYPT_CTR_CONTINUE : 0),
                  0);
        at += len;
      }
      for (size_t i = 0; i < total; ++i)
        ASSERT_EQ(out[i], uint8_t(plain[i] ^ ks[i])) << path << " key " << keyBytes << " byte " << i;
    }
  });
}

// Twofish paper vectors (the zero keys and the 128-bit chain) as runs of 20
// equal blocks, which take the table form of g, and as single blocks.
TEST(CryptPaths, TwofishVectorsThroughBothFormsOfG) {
  struct {
    uint32_t id;
    std::string key, plain, cipher;
  } cases[] = {
      {QEM_CRYPT_ID_2FISH_128, std::string(32, '0'), std::string(32, '0'), "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {QEM_CRYPT_ID_2FISH_192, std::string(48, '0'), std::string(32, '0'), "efa71f788965bd4453f860178fc19101"},
      {QEM_CRYPT_ID_2FISH_256, std::string(64, '0'), std::string(32, '0'), "57ff739d4dc92c1bd7fc01700cc8216f"},
      {QEM_CRYPT_ID_2FISH_192, "0123456789abcdeffedcba98765432100011223344556677", std::string(32, '0'),
       "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {QEM_CRYPT_ID_2FISH_256, "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
       std::string(32, '0'), "37527be0052334b89f0cfccae87cfa20"},
      {QEM_CRYPT_ID_2FISH_128, "9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419",
       "019f9809de1711858faac3a3ba20fbc3"},
  };
  for (auto &c : cases) {
    const auto key = fromHex(c.key), p = fromHex(c.plain);
    QEM_CRYPT_CB cb;
    ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, c.id), 0);
    std::vector<uint8_t> run, out(16 * 20), back(16 * 20);
    for (int i = 0; i < 20; ++i) run.insert(run.end(), p.begin(), p.end());
    for (size_t n : {size_t(1), size_t(20)}) {
      iqem2FishEcbEncrypt(&cb, run.data(), out.data(), n);
      for (size_t b = 0; b < n; ++b) EXPECT_EQ(hexOf(out.data() + 16 * b, 16), c.cipher) << c.key << " n " << n;
      iqem2FishEcbDecrypt(&cb, out.data(), back.data(), n);
      for (size_t b = 0; b < n; ++b) EXPECT_EQ(hexOf(back.data() + 16 * b, 16), c.plain) << c.key << " n " << n;
    }
  }
}

// Twofish ECB/CBC against nettle and its counter mode against nettle's ECB
// of the stepped counters, for block counts on both sides of the tables.
TEST(CryptPaths, TwofishAgreesWithNettle) {
  for (int keyBytes : {16, 24, 32})
    for (size_t blocks : {1, 3, 15, 16, 17, 40}) {
      const uint32_t id = keyBytes == 16 ? QEM_CRYPT_ID_2FISH_128
                          : keyBytes == 24 ? QEM_CRYPT_ID_2FISH_192
                                           : QEM_CRYPT_ID_2FISH_256;
      const auto key = bytes(32, uint32_t(keyBytes * 7 + blocks));
      twofish_ctx ref;
      twofish_set_key(&ref, size_t(keyBytes), key.data());
      auto buf = bytes(16 * blocks + 1, uint32_t(blocks));
      const uint8_t *plain = buf.data() + 1;
      // ECB and CBC with an arbitrary chaining value, through the block forms.
      std::vector<uint8_t> want(16 * blocks), got(16 * blocks), back(16 * blocks);
      twofish_encrypt(&ref, 16 * blocks, want.data(), plain);
      QEM_CRYPT_CB cb;
      ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, id), 0);
      iqem2FishEcbEncrypt(&cb, plain, got.data(), blocks);
      EXPECT_EQ(got, want) << keyBytes << " ecb " << blocks;
      iqem2FishEcbDecrypt(&cb, got.data(), got.data(), blocks);
      EXPECT_EQ(0, std::memcmp(got.data(), plain, got.size())) << keyBytes << " ecb back " << blocks;

      auto iv = bytes(16, 42);
      uint8_t chain[16], x[16];
      std::memcpy(chain, iv.data(), 16);
      for (size_t b = 0; b < blocks; ++b) {
        for (int i = 0; i < 16; ++i) x[i] = plain[16 * b + i] ^ chain[i];
        twofish_encrypt(&ref, 16, want.data() + 16 * b, x);
        std::memcpy(chain, want.data() + 16 * b, 16);
      }
      std::memcpy(chain, iv.data(), 16);
      iqem2FishCbcEncrypt(&cb, chain, plain, got.data(), blocks);
      EXPECT_EQ(got, want) << keyBytes << " cbc " << blocks;
      EXPECT_EQ(0, std::memcmp(chain, want.data() + 16 * (blocks - 1), 16));
      std::memcpy(chain, iv.data(), 16);
      iqem2FishCbcDecrypt(&cb, chain, got.data(), got.data(), blocks);
      EXPECT_EQ(0, std::memcmp(got.data(), plain, got.size())) << keyBytes << " cbc back " << blocks;

      // Counter mode: the counter bytes 4-7 start where byte 7 carries.
      uint8_t ctr0[16] = {1, 2, 3, 4, 0x00, 0x00, 0xff, 0xfb, 9, 10, 11, 12, 13, 14, 15, 16};
      std::vector<uint8_t> ctrs;
      uint8_t c[16];
      std::memcpy(c, ctr0, 16);
      for (size_t b = 0; b < blocks; ++b) {
        ctrs.insert(ctrs.end(), c, c + 16);
        for (int pos = 7;; --pos) {
          c[pos] = uint8_t(c[pos] + 1);
          if (c[pos] != 0x01 || pos == 4) break;
        }
      }
      std::vector<uint8_t> ks(ctrs.size());
      twofish_encrypt(&ref, ctrs.size(), ks.data(), ctrs.data());
      std::memcpy(cb.abCtr, ctr0, 16);
      iqem2FishCtrBlocks(&cb, plain, got.data(), blocks);
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], uint8_t(plain[i] ^ ks[i])) << keyBytes << " ctr " << blocks << " byte " << i;
      EXPECT_EQ(hexOf(cb.abCtr, 16), hexOf(c, 16));
      EXPECT_EQ(hexOf(cb.abKeyStream, 16), hexOf(ks.data() + 16 * (blocks - 1), 16));
    }
}

// FIPS 180 examples (and the empty message).
TEST(CryptPaths, Sha256PublishedValues) {
  struct {
    std::string msg, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  bothPaths(shaOnCpu, [&](const char *path) {
    for (auto &c : cases) {
      uint8_t d[32];
      ASSERT_EQ(qemHash2Form(c.msg.data(), uint32_t(c.msg.size()), d), 0);
      EXPECT_EQ(hexOf(d, 32), c.digest) << path << " length " << c.msg.size();
    }
  });
}

// Every length up to a few blocks and some long ones, at each offset mod 8,
// in one call and in uneven pieces, against OpenSSL.
TEST(CryptPaths, Sha256AgreesWithOpenSslOverLengthsAndOffsets) {
  bothPaths(shaOnCpu, [](const char *path) {
    auto buf = bytes(70000, 5);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {1000, 4095, 4096, 4097, 65536, 69991}) lengths.push_back(n);
    for (size_t n : lengths) {
      const uint8_t *p = buf.data() + n % 8;
      uint8_t want[32], got[32];
      SHA256(p, n, want);
      ASSERT_EQ(qemHash2Form(p, uint32_t(n), got), 0);
      ASSERT_EQ(hexOf(got, 32), hexOf(want, 32)) << path << " length " << n;
      QEM_HASH_CTX c;
      ASSERT_EQ(qemHash2Start(&c), 0);
      size_t at = 0, piece = 1;
      while (at < n) {
        const size_t len = piece < n - at ? piece : n - at;
        ASSERT_EQ(qemHash2ProcessSome(&c, p + at, uint32_t(len)), 0);
        at += len;
        piece = piece * 3 + 7;
      }
      ASSERT_EQ(qemHash2Finish(&c, got), 0);
      ASSERT_EQ(hexOf(got, 32), hexOf(want, 32)) << path << " pieces, length " << n;
    }
  });
}

}  // namespace
