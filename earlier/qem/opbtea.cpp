// The earlier level's TEA-family ciphers behind the runtime's control block:
// id 4 a 64-bit block cipher (optional chaining, the chain restarted at
// every call), id 5 the whole buffer, padded with 0x55 to a multiple of 8,
// as one block of big-endian words. The dispatch (opbcrypt_cipher.cpp of
// this level) checks the arguments first.
#include <cstring>
#include <vector>

#include "opbtea.h"
#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"

namespace {

constexpr uint8_t kPad = 0x55;

inline uint32_t loadBe(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void storeBe(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline int32_t roundUp8(int32_t n) { return int32_t((uint32_t(n) + 7u) & ~7u); }

bool chained(const QEM_CRYPT_CB *pCB) { return (pCB->nId & QEM_CRYPT_FLAG_CBC) != 0; }

// The buffer's words through one of id 5's directions, in place.
template <bool kEncrypt>
void wordsInPlace(const QEM_CRYPT_CB *pCB, uint8_t *buf, int32_t len) {
  const size_t n = size_t(len) / 4;
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = loadBe(buf + 4 * i);
  if (kEncrypt)
    qemtea::encryptWords<qemtea::WordsMix>(v.data(), n, pCB->u.tea.anK);
  else
    qemtea::decryptWords<qemtea::WordsMix>(v.data(), n, pCB->u.tea.anK);
  for (size_t i = 0; i < n; ++i) storeBe(buf + 4 * i, v[i]);
  iqemCryptWipe(v.data(), n * sizeof(uint32_t));
}

}  // namespace

extern "C" int qemTeaInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey16, uint64_t nIv, uint32_t nId) {
  iqemCryptWipe(pCB, sizeof *pCB);
  pCB->nId = nId;
  pCB->nBlkSize = 64;
  pCB->nKeySize = 128;
  pCB->u.tea.anIv[0] = pCB->u.tea.anChain[0] = uint32_t(nIv >> 32);
  pCB->u.tea.anIv[1] = pCB->u.tea.anChain[1] = uint32_t(nIv);
  for (int i = 0; i < 4; ++i) pCB->u.tea.anK[i] = loadBe(pKey16 + 4 * i);
  return 0;
}

extern "C" int qemTeaEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                             int32_t *pnOutLen) {
  const int32_t need = roundUp8(nInLen);
  *pnOutLen = need;
  if (nOutCap < need) return QEM_CRYPT_RC_OUT_TOO_SMALL;
  const uint8_t *in = static_cast<const uint8_t *>(pIn);
  uint8_t *out = static_cast<uint8_t *>(pOut);
  uint32_t *chain = pCB->u.tea.anChain;
  chain[0] = pCB->u.tea.anIv[0];
  chain[1] = pCB->u.tea.anIv[1];
  const bool cbc = chained(pCB);
  uint8_t blk[8];
  for (int32_t off = 0; off < nInLen; off += 8) {
    const int32_t n = nInLen - off < 8 ? nInLen - off : 8;
    std::memcpy(blk, in + off, size_t(n));
    std::memset(blk + n, kPad, size_t(8 - n));
    uint32_t y = loadBe(blk), z = loadBe(blk + 4);
    if (cbc) {
      y ^= chain[0];
      z ^= chain[1];
    }
    qemtea::encryptBlock<qemtea::BlockMix>(y, z, pCB->u.tea.anK);
    chain[0] = y;
    chain[1] = z;
    storeBe(out + off, y);
    storeBe(out + off + 4, z);
  }
  iqemCryptWipe(blk, sizeof blk);
  return 0;
}

extern "C" int qemTeaDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap) {
  if (nOutCap < nInLen) return QEM_CRYPT_RC_OUT_TOO_SMALL;
  if (nInLen % 8) return QEM_CRYPT_RC_BAD_DECRYPT_SIZE;
  const uint8_t *in = static_cast<const uint8_t *>(pIn);
  uint8_t *out = static_cast<uint8_t *>(pOut);
  uint32_t *chain = pCB->u.tea.anChain;
  chain[0] = pCB->u.tea.anIv[0];
  chain[1] = pCB->u.tea.anIv[1];
  const bool cbc = chained(pCB);
  for (int32_t off = 0; off < nInLen; off += 8) {
    const uint32_t cy = loadBe(in + off), cz = loadBe(in + off + 4);
    uint32_t y = cy, z = cz;
    qemtea::decryptBlock<qemtea::BlockMix>(y, z, pCB->u.tea.anK);
    if (cbc) {
      y ^= chain[0];
      z ^= chain[1];
      chain[0] = cy;
      chain[1] = cz;
    }
    storeBe(out + off, y);
    storeBe(out + off + 4, z);
  }
  return 0;
}

// An empty input has no word to work on: it encrypts to nothing.
extern "C" int qemTeaBEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                              int32_t *pnOutLen) {
  const int32_t need = nInLen > 0 ? roundUp8(nInLen) : 0;
  *pnOutLen = need;
  if (nOutCap < need) return QEM_CRYPT_RC_OUT_TOO_SMALL;
  if (need == 0) return 0;
  uint8_t *out = static_cast<uint8_t *>(pOut);
  if (pIn != pOut) std::memmove(out, pIn, size_t(nInLen));
  std::memset(out + nInLen, kPad, size_t(need - nInLen));
  wordsInPlace<true>(pCB, out, need);
  return 0;
}

// An empty input is no ciphertext of this cipher (that has at least 8 bytes).
extern "C" int qemTeaBDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap) {
  if (nOutCap < nInLen) return QEM_CRYPT_RC_OUT_TOO_SMALL;
  if (nInLen <= 0 || nInLen % 8) return QEM_CRYPT_RC_BAD_DECRYPT_SIZE;
  uint8_t *out = static_cast<uint8_t *>(pOut);
  if (pIn != pOut) std::memmove(out, pIn, size_t(nInLen));
  wordsInPlace<false>(pCB, out, nInLen);
  return 0;
}
