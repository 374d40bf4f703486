// opbcrypt_cipher_parts.h - what the cipher fronts of both library levels
// share: Twofish and AES through one control block, the padded block modes
// and counter mode over a 16-byte block. A level adds the ids of its own.
#ifndef OPBCRYPT_CIPHER_PARTS_H
#define OPBCRYPT_CIPHER_PARTS_H

#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

namespace qemcipher {

inline constexpr int32_t kMaxBlockInput = (1 << 28) - 16;

inline bool isTwofish(uint32_t id) { return id >= QEM_CRYPT_ID_2FISH_128 && id <= QEM_CRYPT_ID_2FISH_256; }
inline bool isAes(uint32_t id) { return id >= QEM_CRYPT_ID_AES_128 && id <= QEM_CRYPT_ID_AES_256; }

// 0 when the block is usable (a cipher id the level takes), else the module code.
inline int checkCB(const QEM_CRYPT_CB *pCB, bool (*levelTakes)(uint32_t id)) {
  if (!pCB) return QEM_CRYPT_RC_BAD_ARG;
  if (pCB->nEye != QEM_CRYPT_EYE || !levelTakes(pCB->nId & QEM_CRYPT_ID_MASK)) return QEM_CRYPT_RC_BAD_CB;
  return 0;
}

// A size of the control block (bits, the member named) in bytes.
inline int sizeBytes(const QEM_CRYPT_CB *pCB, int32_t QEM_CRYPT_CB::*bits, int32_t *pnBytes,
                     bool (*levelTakes)(uint32_t id)) {
  if (!pnBytes) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB, levelTakes)) return rc;
  *pnBytes = pCB->*bits / 8;
  return 0;
}

// 0 when the arguments of an encryption, decryption or counter-mode call
// are usable, else the module code.
inline int encryptArgs(const QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, const void *pOut,
                       const int32_t *pnOutLen, bool (*levelTakes)(uint32_t id)) {
  if (!pCB || !pIn || !pOut || !pnOutLen || nInLen <= 0) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB, levelTakes)) return rc;
  return nInLen > kMaxBlockInput ? QEM_CRYPT_RC_BAD_ARG : 0;
}

inline int decryptArgs(const QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, const void *pOut,
                       bool (*levelTakes)(uint32_t id)) {
  if (!pCB || !pIn || !pOut || nInLen <= 0) return QEM_CRYPT_RC_BAD_ARG;
  return checkCB(pCB, levelTakes);
}

inline int ctrArgs(const QEM_CRYPT_CB *pCB, const void *pIn, const void *pOut, int32_t nLen,
                   bool (*levelTakes)(uint32_t id)) {
  if (!pCB || !pIn || !pOut || nLen < 1) return QEM_CRYPT_RC_BAD_ARG;
  return checkCB(pCB, levelTakes);
}

// Whole blocks through the cipher of the control block, in == out allowed.
inline void ecbEncrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishEcbEncrypt(pCB, in, out, n);
  else
    iqemAesEcbEncrypt(pCB, in, out, n);
}

inline void ecbDecrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishEcbDecrypt(pCB, in, out, n);
  else
    iqemAesEcbDecrypt(pCB, in, out, n);
}

inline void cbcEncrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishCbcEncrypt(pCB, chain, in, out, n);
  else
    iqemAesCbcEncrypt(pCB, chain, in, out, n);
}

inline void cbcDecrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishCbcDecrypt(pCB, chain, in, out, n);
  else
    iqemAesCbcDecrypt(pCB, chain, in, out, n);
}

inline void ctrBlocks(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishCtrBlocks(pCB, in, out, n);
  else
    iqemAesCtrBlocks(pCB, in, out, n);
}

// The IV of a Twofish or AES control block as 16 bytes.
inline void blockIvBytes(const QEM_CRYPT_CB *pCB, uint8_t *pOut16) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK)) {
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b) pOut16[4 * w + b] = uint8_t(pCB->u.tf.anIv[w] >> (8 * b));
  } else {
    std::memcpy(pOut16, pCB->u.aes.abIv, 16);
  }
}

// Encryption of a checked 16-byte-block control block; the last part block
// is padded with 0x55.
inline int blockEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                        int32_t *pnOutLen) {
  const int32_t nNeed = (nInLen + 15) & ~15;
  *pnOutLen = nNeed;
  if (nOutCap < nNeed) return QEM_CRYPT_RC_OUT_TOO_SMALL;
  const bool cbc = (pCB->nId & QEM_CRYPT_FLAG_CBC) != 0;
  const uint8_t *in = static_cast<const uint8_t *>(pIn);
  uint8_t *out = static_cast<uint8_t *>(pOut);
  uint8_t chain[16], blk[16];
  iqemCryptIvBytes(pCB, chain);
  const size_t nFull = size_t(nInLen) / 16;
  if (cbc)
    cbcEncrypt(pCB, chain, in, out, nFull);
  else
    ecbEncrypt(pCB, in, out, nFull);
  if (const int32_t n = nInLen % 16) {
    const int32_t off = nInLen - n;
    std::memcpy(blk, in + off, size_t(n));
    std::memset(blk + n, 0x55, size_t(16 - n));
    if (cbc)
      cbcEncrypt(pCB, chain, blk, out + off, 1);
    else
      ecbEncrypt(pCB, blk, out + off, 1);
  }
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    for (int w = 0; w < 4; ++w)
      pCB->u.tf.anCbc[w] = uint32_t(chain[4 * w]) | (uint32_t(chain[4 * w + 1]) << 8) |
                           (uint32_t(chain[4 * w + 2]) << 16) | (uint32_t(chain[4 * w + 3]) << 24);
  iqemCryptWipe(blk, sizeof blk);
  return 0;
}

// Decryption of a checked 16-byte-block control block.
inline int blockDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap) {
  if (nOutCap < nInLen) return QEM_CRYPT_RC_OUT_TOO_SMALL;
  if (nInLen % 16) return QEM_CRYPT_RC_BAD_DECRYPT_SIZE;
  const bool cbc = (pCB->nId & QEM_CRYPT_FLAG_CBC) != 0;
  const uint8_t *in = static_cast<const uint8_t *>(pIn);
  uint8_t *out = static_cast<uint8_t *>(pOut);
  // The block forms read each ciphertext block before its output is
  // written, so the input and the output may be the same buffer.
  uint8_t chain[16];
  iqemCryptIvBytes(pCB, chain);
  if (cbc)
    cbcDecrypt(pCB, chain, in, out, size_t(nInLen) / 16);
  else
    ecbDecrypt(pCB, in, out, size_t(nInLen) / 16);
  iqemCryptWipe(chain, sizeof chain);
  return 0;
}

// A fresh counter block, unless the call continues the last one's stream.
inline void ctrStart(QEM_CRYPT_CB *pCB, uint32_t nCtrWord, uint64_t nCtrValue, uint32_t nFlags) {
  if (nFlags & QEM_CRYPT_CTR_CONTINUE) return;
  pCB->nCtrLeft = 0;
  if (pCB->nBlkSize <= 64) nCtrWord ^= uint32_t(nCtrValue);
  uint8_t *c = pCB->abCtr;
  for (int i = 0; i < 4; ++i) c[i] = uint8_t(nCtrWord >> (24 - 8 * i));
  c[4] = c[5] = c[6] = 0;
  c[7] = 1;
  for (int i = 0; i < 8; ++i) c[8 + i] = uint8_t(nCtrValue >> (56 - 8 * i));
}

// Counter mode over a 16-byte block: the rest of the last key-stream block
// first, then whole blocks, then a fresh key-stream block for the tail.
inline void ctrBlockXcrypt(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, int32_t nLen) {
  int32_t left = pCB->nCtrLeft;
  if (left < 0 || left > 16) left = 0;
  int32_t i = 0;
  for (; i < nLen && left; ++i, --left) out[i] = in[i] ^ pCB->abKeyStream[16 - left];
  if (const int32_t nFull = (nLen - i) / 16) {
    ctrBlocks(pCB, in + i, out + i, size_t(nFull));
    i += 16 * nFull;
  }
  if (i < nLen) {
    uint8_t zero[16] = {0};
    ctrBlocks(pCB, zero, pCB->abKeyStream, 1);
    for (left = 16; i < nLen; ++i, --left) out[i] = in[i] ^ pCB->abKeyStream[16 - left];
  }
  pCB->nCtrLeft = left;
}

}  // namespace qemcipher

// The control-block queries of a level whose cipher ids levelTakes accepts.
#define QEM_CIPHER_CB_QUERIES(levelTakes)                                                                \
  extern "C" int qemCryptDestroyEncCB(QEM_CRYPT_CB *pCB) { return qemcipher::checkCB(pCB, levelTakes); } \
  extern "C" int qemCryptGetBlkSize(QEM_CRYPT_CB *pCB, int32_t *pnBytes) {                               \
    return qemcipher::sizeBytes(pCB, &QEM_CRYPT_CB::nBlkSize, pnBytes, levelTakes);                      \
  }                                                                                                      \
  extern "C" int qemCryptGetKeySize(QEM_CRYPT_CB *pCB, int32_t *pnBytes) {                               \
    return qemcipher::sizeBytes(pCB, &QEM_CRYPT_CB::nKeySize, pnBytes, levelTakes);                      \
  }

#endif
