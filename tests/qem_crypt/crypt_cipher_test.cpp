// Twofish and AES against nettle and OpenSSL, the block modes with their
// padding and chaining values, and counter mode against ECB encryptions of
// counter blocks that the test steps by itself.
#include <gtest/gtest.h>
#include <nettle/cbc.h>
#include <nettle/twofish.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "test_util.h"

namespace {

// Compares two block ciphers with independent libraries, using repeatable pseudo-random keys and
// texts produced from a seed. The oracle encrypts whole blocks in ECB or CBC, and the tests expect
// the same bytes from the library under test. Counter mode has no direct oracle: a reference steps
// the counter blocks, encrypts them with the ECB oracle and uses the result as key stream. Each
// test initialises a control block with key, IV value and cipher id, and that block then serves
// both directions. Further tests pin padding, sizes and refusals.
std::vector<uint8_t> bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The multiply and add spread small neighbouring seeds apart. Seed 0 starts at 2891336453 rather
  // than 0, a state that the xor shifts below could not leave.
  uint32_t x = seed * 747796405u + 2891336453u;
  for (auto &b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x);
  }
  return v;
}

int keyBytesOf(uint32_t id) {
  // The low six bits select the cipher and key size, so an id with a mode flag above them still
  // maps correctly. Ids 3 and 8 take the default of 32.
  switch (id & 0x3F) {
    case 1: case 6: return 16;
    case 2: case 7: return 24;
    default: return 32;
  }
}

// The key length in bytes picks the variant; any value other than 16 or 24 means the 256-bit one.
const EVP_CIPHER *aesEcb(int kb) {
  return kb == 16 ? EVP_aes_128_ecb() : kb == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}
const EVP_CIPHER *aesCbc(int kb) {
  return kb == 16 ? EVP_aes_128_cbc() : kb == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// Oracle ECB/CBC encryption of whole blocks.
std::vector<uint8_t> oracleEncrypt(uint32_t id, const uint8_t *key, const std::vector<uint8_t> &in,
                                   const uint8_t *iv /* null: ECB */) {
  const int kb = keyBytesOf(id);
  std::vector<uint8_t> out(in.size());
  // Ids up to 3 are Twofish and go to nettle. The others go to OpenSSL as AES.
  if ((id & 0x3F) <= 3) {
    twofish_ctx ctx;
    twofish_set_key(&ctx, size_t(kb), key);
    if (iv) {
      uint8_t v[16];
      // cbc_encrypt overwrites its IV with the last cipher block, so it works on a copy and the
      // caller's value stays usable.
      std::memcpy(v, iv, 16);
      // The cast is needed because the generic CBC routine expects a cipher function with an
      // untyped context pointer.
      cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(twofish_encrypt), 16, v, in.size(), out.data(),
                  in.data());
    } else {
      twofish_encrypt(&ctx, in.size(), out.data(), in.data());
    }
    return out;
  }
  EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(c, iv ? aesCbc(kb) : aesEcb(kb), nullptr, key, iv);
  // With padding on, OpenSSL would add a further 16 bytes to whole-block input, which would not
  // fit in out. With it off, the input must be a multiple of 16 bytes.
  EVP_CIPHER_CTX_set_padding(c, 0);
  int n = 0, m = 0;
  EVP_EncryptUpdate(c, out.data(), &n, in.data(), int(in.size()));
  EVP_EncryptFinal_ex(c, out.data() + n, &m);
  EVP_CIPHER_CTX_free(c);
  return out;
}

// 1 to 3 are Twofish and 6 to 8 AES, each with 16, 24 and 32 key bytes.
const uint32_t kIds[] = {1, 2, 3, 6, 7, 8};

TEST(CryptCipher, PublishedVectors) {
  // All values are hex, two digits per byte, so the key text has 32, 48 or 64 digits to suit the
  // id.
  struct {
    uint32_t id;
    std::string key, plain, cipher;
  } cases[] = {
      {6, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {7, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {8, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      {1, std::string(32, '0'), std::string(32, '0'), "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {2, std::string(48, '0'), std::string(32, '0'), "efa71f788965bd4453f860178fc19101"},
      {3, std::string(64, '0'), std::string(32, '0'), "57ff739d4dc92c1bd7fc01700cc8216f"},
      {2, "0123456789abcdeffedcba98765432100011223344556677", std::string(32, '0'),
       "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {3, "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", std::string(32, '0'),
       "37527be0052334b89f0cfccae87cfa20"},
      // Twofish paper, 128-bit key, third step of the zero-key chain.
      {1, "9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419", "019f9809de1711858faac3a3ba20fbc3"},
  };
  for (auto &c : cases) {
    QEM_CRYPT_CB cb;
    auto key = fromHex(c.key), plain = fromHex(c.plain);
    // The IV value is 0 and no CBC flag is set, so each case is one plain ECB block.
    ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, c.id), 0);
    uint8_t out[16], back[16];
    int32_t outLen = 0;
    ASSERT_EQ(qemCryptEncrypt(&cb, plain.data(), 16, out, 16, &outLen), 0);
    // Exactly one block in gives one block out: whole-block input gets no extra padding block.
    EXPECT_EQ(outLen, 16);
    EXPECT_EQ(hexOf(out, 16), c.cipher) << c.id;
    ASSERT_EQ(qemCryptDecrypt(&cb, out, 16, back, 16), 0);
    EXPECT_EQ(hexOf(back, 16), c.plain);
  }
}

TEST(CryptCipher, EcbAndCbcAgreeWithOracles) {
  for (uint32_t id : kIds)
    for (uint32_t trial = 0; trial < 4; ++trial) {
      // The key is 32 bytes long for every id; the shorter key sizes use just the first 16 or 24.
      auto key = bytes(32, id * 10 + trial);
      const uint64_t v = 0x0123456789ABCDEFull * (trial + 1);
      // The trials use 48, 96, 144 and 192 bytes, that is 3 to 12 whole blocks, so padding plays
      // no part here.
      auto plain = bytes(16 * (trial + 1) * 3, id + trial);
      // The chaining value each cipher derives from the 64-bit IV value.
      uint8_t iv[16];
      if (id <= 3) {
        // Twofish takes the high and low halves of the value twice, each word stored low byte
        // first. For trial 0 the bytes are 67 45 23 01 EF CD AB 89, then the same eight again.
        const uint32_t w[4] = {uint32_t(v >> 32), uint32_t(v), uint32_t(v >> 32), uint32_t(v)};
        for (int i = 0; i < 16; ++i) iv[i] = uint8_t(w[i / 4] >> (8 * (i % 4)));
      } else {
        // AES stores the value high byte first and fills the second half with the first half XORed
        // with 12 34 repeated. For trial 0 that is 01 23 45 67 89 AB CD EF, then 13 17 57 53 9B 9F
        // DF DB.
        for (int i = 0; i < 8; ++i) iv[i] = uint8_t(v >> (56 - 8 * i));
        const uint8_t x[8] = {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34};
        for (int i = 0; i < 8; ++i) iv[8 + i] = iv[i] ^ x[i];
      }
      for (bool cbc : {false, true}) {
        QEM_CRYPT_CB cb;
        // The IV value is passed in ECB mode too. The oracle gets none there, so a match also
        // shows that the value has no effect without the CBC flag.
        ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), v, id | (cbc ? QEM_CRYPT_FLAG_CBC : 0)), 0);
        auto want = oracleEncrypt(id, key.data(), plain, cbc ? iv : nullptr);
        std::vector<uint8_t> out(plain.size());
        int32_t n = 0;
        ASSERT_EQ(qemCryptEncrypt(&cb, plain.data(), int32_t(plain.size()), out.data(), int32_t(out.size()), &n), 0);
        EXPECT_EQ(hexOf(out.data(), out.size()), hexOf(want.data(), want.size())) << id << " cbc " << cbc;
        // A second call restarts the chain from the initial value.
        ASSERT_EQ(qemCryptEncrypt(&cb, plain.data(), int32_t(plain.size()), out.data(), int32_t(out.size()), &n), 0);
        EXPECT_EQ(out, want);
        // Encryption in place gives the same blocks.
        auto inPlace = plain;
        ASSERT_EQ(qemCryptEncrypt(&cb, inPlace.data(), int32_t(inPlace.size()), inPlace.data(),
                                  int32_t(inPlace.size()), &n),
                  0);
        EXPECT_EQ(inPlace, want);
        // Decryption out of place and in place, for both ciphers.
        std::vector<uint8_t> back(out.size());
        ASSERT_EQ(qemCryptDecrypt(&cb, out.data(), int32_t(out.size()), back.data(), int32_t(back.size())), 0);
        EXPECT_EQ(back, plain);
        // In-place CBC decryption is the delicate case: each cipher block is needed to undo the
        // chaining of the next one, so it must be kept before plain text overwrites it.
        ASSERT_EQ(qemCryptDecrypt(&cb, out.data(), int32_t(out.size()), out.data(), int32_t(out.size())), 0);
        EXPECT_EQ(out, plain) << id << " cbc " << cbc;
      }
    }
}

TEST(CryptCipher, BlockModeLengthsAndPadding) {
  auto key = bytes(32, 5);
  for (uint32_t id : kIds) {
    QEM_CRYPT_CB cb;
    ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, id), 0);
    auto plain = bytes(17, id);
    uint8_t out[32], back[32];
    int32_t n = 0;
    // 17 bytes round up to two blocks. A buffer of 31 is refused, yet n still receives the 32
    // bytes needed, so a caller can learn the size and try again.
    EXPECT_EQ(qemCryptEncrypt(&cb, plain.data(), 17, out, 31, &n), QEM_CRYPT_RC_OUT_TOO_SMALL);
    EXPECT_EQ(n, 32);
    ASSERT_EQ(qemCryptEncrypt(&cb, plain.data(), 17, out, 32, &n), 0);
    EXPECT_EQ(n, 32);
    ASSERT_EQ(qemCryptDecrypt(&cb, out, 32, back, 32), 0);
    EXPECT_EQ(0, std::memcmp(back, plain.data(), 17));
    // The 15 filler bytes are 0x55 and decryption hands them back. They do not encode the text
    // length, so a caller has to keep that separately.
    for (int i = 17; i < 32; ++i) EXPECT_EQ(back[i], 0x55) << i;
    // Cipher text must consist of whole blocks, and the output must have room for all of them,
    // filler included.
    EXPECT_EQ(qemCryptDecrypt(&cb, out, 17, back, 32), QEM_CRYPT_RC_BAD_DECRYPT_SIZE);
    EXPECT_EQ(qemCryptDecrypt(&cb, out, 32, back, 16), QEM_CRYPT_RC_OUT_TOO_SMALL);
    // An empty input is an error, not a successful result of zero blocks.
    EXPECT_EQ(qemCryptEncrypt(&cb, plain.data(), 0, out, 32, &n), QEM_CRYPT_RC_BAD_ARG);
    int32_t bs = 0, ks = 0;
    ASSERT_EQ(qemCryptGetBlkSize(&cb, &bs), 0);
    ASSERT_EQ(qemCryptGetKeySize(&cb, &ks), 0);
    EXPECT_EQ(bs, 16);
    EXPECT_EQ(ks, keyBytesOf(id));
    EXPECT_EQ(qemCryptDestroyEncCB(&cb), 0);
  }
}

TEST(CryptCipher, RefusedIdsLeaveTheBlockUnusable) {
  auto key = bytes(32, 1);
  // The ids cover zero, the gap between the two ciphers, the first number after AES and the
  // largest that fits in six bits.
  for (uint32_t id : {0u, 4u, 5u, 9u, 63u}) {
    QEM_CRYPT_CB cb;
    // Clearing the block first rules out leftover stack bytes that might look like an initialised
    // one, so the codes below reflect what the failed init left.
    std::memset(&cb, 0, sizeof cb);
    EXPECT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, id), QEM_CRYPT_RC_BAD_ARG) << id;
    uint8_t b = 0;
    EXPECT_EQ(qemCryptCtrXcrypt(&cb, &b, &b, 1, 0, 0, 0), QEM_CRYPT_RC_BAD_CB);
    EXPECT_EQ(qemCryptDestroyEncCB(&cb), QEM_CRYPT_RC_BAD_CB);
  }
  // A null pointer is a bad argument, whereas a block that was not set up is a bad control block.
  EXPECT_EQ(qemCryptDestroyEncCB(nullptr), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptInitEncCB(nullptr, key.data(), 0, 6), QEM_CRYPT_RC_BAD_ARG);
}

// ---- counter mode ------------------------------------------------------

// The counter sequence written from the stepping rule: bytes 4-7 only; byte
// 7 gains one, and a byte that has just become 0x01 carries into the byte
// before it, down to byte 4.
void refStep(uint8_t *c) {
  for (int pos = 7;; --pos) {
    c[pos] = uint8_t(c[pos] + 1);
    // The carry is triggered by 0x01, not by the wrap to zero. From 000000FF the next step gives
    // 00000000 with no carry. The step after that turns byte 7 into 01, which carries into byte 6,
    // then 5, then 4, giving 01010101.
    if (c[pos] != 0x01 || pos == 4) break;
  }
}

std::vector<uint8_t> refKeyStream(uint32_t id, const uint8_t *key, uint32_t word, uint64_t value, size_t nBlocks,
                                  std::vector<std::string> *counters = nullptr) {
  std::vector<uint8_t> ctrs;
  // The counter block is the 32-bit word, a 4-byte step counter starting at 1, and the 64-bit
  // value, each with the high byte first.
  uint8_t c[16] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) c[8 + i] = uint8_t(value >> (56 - 8 * i));
  for (size_t b = 0; b < nBlocks; ++b) {
    ctrs.insert(ctrs.end(), c, c + 16);
    // Recorded before the step, so entry i is the counter that encrypts block i.
    if (counters) counters->push_back(hexOf(c + 4, 4));
    refStep(c);
  }
  return oracleEncrypt(id, key, ctrs, nullptr);
}

TEST(CryptCtr, KeyStreamIsEcbOfSteppedCounters) {
  for (uint32_t id : kIds) {
    auto key = bytes(32, 77 + id);
    // 600 blocks take the counter past both carries, at blocks 256 and 512.
    const size_t nBlocks = 600;
    std::vector<std::string> counters;
    auto ks = refKeyStream(id, key.data(), 0xA1B2C3D4, 0x1122334455667788ull, nBlocks, &counters);
    // These lines check the reference itself. At block 512 byte 7 becomes 01 again, which raises
    // byte 6 from 01 to 02, and the carry stops there.
    ASSERT_EQ(counters[255], "00000000");
    ASSERT_EQ(counters[256], "01010101");
    ASSERT_EQ(counters[511], "01010100");
    ASSERT_EQ(counters[512], "01010201");
    // Five bytes short of whole blocks, so the last block uses only 11 bytes of its key stream and
    // the output is not padded.
    auto plain = bytes(nBlocks * 16 - 5, id);
    QEM_CRYPT_CB cb;
    ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, id), 0);
    std::vector<uint8_t> out(plain.size());
    ASSERT_EQ(qemCryptCtrXcrypt(&cb, plain.data(), out.data(), int32_t(plain.size()), 0xA1B2C3D4,
                                0x1122334455667788ull, 0),
              0);
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(out[i], uint8_t(plain[i] ^ ks[i])) << "id " << id << " byte " << i;
    // The same call decrypts, in place.
    ASSERT_EQ(qemCryptCtrXcrypt(&cb, out.data(), out.data(), int32_t(out.size()), 0xA1B2C3D4,
                                0x1122334455667788ull, 0),
              0);
    EXPECT_EQ(out, plain);
  }
}

TEST(CryptCtr, PiecesContinueOneStream) {
  for (uint32_t id : kIds) {
    auto key = bytes(32, id);
    auto plain = bytes(300, id + 1);
    // One block processes the stream whole, the other in pieces of 1, 15 and 284 bytes. The first
    // cut leaves 15 unused key stream bytes, the second piece uses them up exactly, and the third
    // starts on a block boundary and ends inside a block.
    QEM_CRYPT_CB a, b;
    ASSERT_EQ(qemCryptInitEncCB(&a, key.data(), 0, id), 0);
    ASSERT_EQ(qemCryptInitEncCB(&b, key.data(), 0, id), 0);
    std::vector<uint8_t> whole(300), parts(300);
    ASSERT_EQ(qemCryptCtrXcrypt(&a, plain.data(), whole.data(), 300, 1, 0x100000000ull, 0), 0);
    ASSERT_EQ(qemCryptCtrXcrypt(&b, plain.data(), parts.data(), 1, 1, 0x100000000ull, 0), 0);
    // The counter arguments of continuing calls are ignored.
    ASSERT_EQ(qemCryptCtrXcrypt(&b, plain.data() + 1, parts.data() + 1, 15, 99, 99, QEM_CRYPT_CTR_CONTINUE), 0);
    ASSERT_EQ(qemCryptCtrXcrypt(&b, plain.data() + 16, parts.data() + 16, 284, 7, 7, QEM_CRYPT_CTR_CONTINUE), 0);
    EXPECT_EQ(whole, parts) << id;
    // A new stream starts over.
    std::vector<uint8_t> again(300);
    // The previous stream stopped inside a block. Without the continue flag, its leftover key
    // stream must be dropped and the counter set from the arguments again.
    ASSERT_EQ(qemCryptCtrXcrypt(&b, plain.data(), again.data(), 300, 1, 0x100000000ull, 0), 0);
    EXPECT_EQ(again, whole);
  }
}

TEST(CryptCtr, Arguments) {
  QEM_CRYPT_CB cb;
  auto key = bytes(16, 3);
  ASSERT_EQ(qemCryptInitEncCB(&cb, key.data(), 0, 6), 0);
  uint8_t b[4] = {0};
  // A length of zero is refused, as in the block modes.
  EXPECT_EQ(qemCryptCtrXcrypt(&cb, b, b, 0, 0, 0, 0), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptCtrXcrypt(&cb, nullptr, b, 1, 0, 0, 0), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptCtrXcrypt(&cb, b, nullptr, 1, 0, 0, 0), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptCtrXcrypt(nullptr, b, b, 1, 0, 0, 0), QEM_CRYPT_RC_BAD_ARG);
  // One changed bit in the eye field is enough for the block to be rejected before use.
  cb.nEye ^= 1;
  EXPECT_EQ(qemCryptCtrXcrypt(&cb, b, b, 1, 0, 0, 0), QEM_CRYPT_RC_BAD_CB);
}

}  // namespace
