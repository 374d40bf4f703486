// The crypto module's cipher front of the earlier level: one control block
// for Twofish, the TEA family (ids 4 and 5, opbtea.cpp) and AES, block modes
// (ECB with 0x55 padding, CBC) and counter mode. Counter mode over the 64-bit
// TEA block encrypts the first 8 bytes of the counter block with id 5.
#include <cstring>

#include "opbcrypt_cipher_parts.h"

using namespace qemcipher;

namespace {

bool isTea(uint32_t id) { return id == QEM_CRYPT_ID_TEA || id == QEM_CRYPT_ID_TEA_B; }
bool levelTakes(uint32_t id) { return isTwofish(id) || isTea(id) || isAes(id); }

// One key-stream block of the TEA family: id 5 over the 8 counter bytes.
void teaKeyStream(QEM_CRYPT_CB *pCB) {
  int32_t n = 0;
  qemTeaBEncrypt(pCB, pCB->abCtr, 8, pCB->abKeyStream, 8, &n);
  iqemCryptCtrStep(pCB->abCtr);
}

}  // namespace

extern "C" void iqemCryptIvBytes(const QEM_CRYPT_CB *pCB, uint8_t *pOut16) {
  if (isTea(pCB->nId & QEM_CRYPT_ID_MASK)) {
    std::memset(pOut16, 0, 16);
    for (int w = 0; w < 2; ++w)
      for (int b = 0; b < 4; ++b) pOut16[4 * w + b] = uint8_t(pCB->u.tea.anIv[w] >> (24 - 8 * b));
  } else {
    blockIvBytes(pCB, pOut16);
  }
}

extern "C" int qemCryptInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId) {
  if (!pCB || !pKey) return QEM_CRYPT_RC_BAD_ARG;
  const uint32_t id = nId & QEM_CRYPT_ID_MASK;
  if (isTwofish(id)) return qem2FishInitEncCB(pCB, pKey, nIv, nId);
  if (isTea(id)) {
    qemTeaInitEncCB(pCB, pKey, nIv, nId);
    pCB->nEye = QEM_CRYPT_EYE;
    return 0;
  }
  if (isAes(id)) return qemAesInitEncCB(pCB, pKey, nIv, nId);
  return QEM_CRYPT_RC_BAD_ARG;
}

QEM_CIPHER_CB_QUERIES(levelTakes)

extern "C" int qemCryptEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                               int32_t *pnOutLen) {
  if (int rc = encryptArgs(pCB, pIn, nInLen, pOut, pnOutLen, levelTakes)) return rc;
  switch (pCB->nId & QEM_CRYPT_ID_MASK) {
    case QEM_CRYPT_ID_TEA: return qemTeaEncrypt(pCB, pIn, nInLen, pOut, nOutCap, pnOutLen);
    case QEM_CRYPT_ID_TEA_B: return qemTeaBEncrypt(pCB, pIn, nInLen, pOut, nOutCap, pnOutLen);
    default: return blockEncrypt(pCB, pIn, nInLen, pOut, nOutCap, pnOutLen);
  }
}

extern "C" int qemCryptDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap) {
  if (int rc = decryptArgs(pCB, pIn, nInLen, pOut, levelTakes)) return rc;
  switch (pCB->nId & QEM_CRYPT_ID_MASK) {
    case QEM_CRYPT_ID_TEA: return qemTeaDecrypt(pCB, pIn, nInLen, pOut, nOutCap);
    case QEM_CRYPT_ID_TEA_B: return qemTeaBDecrypt(pCB, pIn, nInLen, pOut, nOutCap);
    default: return blockDecrypt(pCB, pIn, nInLen, pOut, nOutCap);
  }
}

extern "C" int qemCryptCtrXcrypt(QEM_CRYPT_CB *pCB, const void *pIn, void *pOut, int32_t nLen, uint32_t nCtrWord,
                                 uint64_t nCtrValue, uint32_t nFlags) {
  if (int rc = ctrArgs(pCB, pIn, pOut, nLen, levelTakes)) return rc;
  ctrStart(pCB, nCtrWord, nCtrValue, nFlags);
  const uint8_t *in = static_cast<const uint8_t *>(pIn);
  uint8_t *out = static_cast<uint8_t *>(pOut);
  if (!isTea(pCB->nId & QEM_CRYPT_ID_MASK)) {
    ctrBlockXcrypt(pCB, in, out, nLen);
    return 0;
  }
  int32_t left = pCB->nCtrLeft;
  if (left < 0 || left > 8) left = 0;
  for (int32_t i = 0; i < nLen; ++i, --left) {
    if (!left) {
      teaKeyStream(pCB);
      left = 8;
    }
    out[i] = in[i] ^ pCB->abKeyStream[8 - left];
  }
  pCB->nCtrLeft = left;
  return 0;
}
