// The crypto module's cipher front: one control block for Twofish and AES,
// block modes (ECB with 0x55 padding, CBC) and the counter mode that the
// random source, sealed texts and the credential store run on. The earlier
// level has a body of its own (earlier/qem) that also takes the TEA ids.
#include "opbcrypt_cipher_parts.h"

using namespace qemcipher;

namespace {

bool levelTakes(uint32_t id) { return isTwofish(id) || isAes(id); }

}  // namespace

extern "C" void iqemCryptIvBytes(const QEM_CRYPT_CB *pCB, uint8_t *pOut16) { blockIvBytes(pCB, pOut16); }

extern "C" int qemCryptInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId) {
  if (!pCB || !pKey) return QEM_CRYPT_RC_BAD_ARG;
  const uint32_t id = nId & QEM_CRYPT_ID_MASK;
  if (isTwofish(id)) return qem2FishInitEncCB(pCB, pKey, nIv, nId);
  if (isAes(id)) return qemAesInitEncCB(pCB, pKey, nIv, nId);
  return QEM_CRYPT_RC_BAD_ARG;
}

QEM_CIPHER_CB_QUERIES(levelTakes)

extern "C" int qemCryptEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                               int32_t *pnOutLen) {
  if (int rc = encryptArgs(pCB, pIn, nInLen, pOut, pnOutLen, levelTakes)) return rc;
  return blockEncrypt(pCB, pIn, nInLen, pOut, nOutCap, pnOutLen);
}

extern "C" int qemCryptDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap) {
  if (int rc = decryptArgs(pCB, pIn, nInLen, pOut, levelTakes)) return rc;
  return blockDecrypt(pCB, pIn, nInLen, pOut, nOutCap);
}

extern "C" int qemCryptCtrXcrypt(QEM_CRYPT_CB *pCB, const void *pIn, void *pOut, int32_t nLen, uint32_t nCtrWord,
                                 uint64_t nCtrValue, uint32_t nFlags) {
  if (int rc = ctrArgs(pCB, pIn, pOut, nLen, levelTakes)) return rc;
  ctrStart(pCB, nCtrWord, nCtrValue, nFlags);
  ctrBlockXcrypt(pCB, static_cast<const uint8_t *>(pIn), static_cast<uint8_t *>(pOut), nLen);
  return 0;
}
