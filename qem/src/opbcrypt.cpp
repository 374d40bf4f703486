// The crypto module's cipher front: one control block for Twofish and AES,
// block modes (ECB with 0x55 padding, CBC) and the counter mode that the
// random source, sealed texts and the credential store run on. Also the
// module's secret helpers.
#include <cstdarg>
#include <cstring>
#include <string.h>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

namespace {

constexpr int32_t kMaxBlockInput = (1 << 28) - 16;

bool isTwofish(uint32_t id) { return id >= QEM_CRYPT_ID_2FISH_128 && id <= QEM_CRYPT_ID_2FISH_256; }
bool isAes(uint32_t id) { return id >= QEM_CRYPT_ID_AES_128 && id <= QEM_CRYPT_ID_AES_256; }

// 0 when the block is usable, else the module code.
int checkCB(const QEM_CRYPT_CB *pCB) {
  if (!pCB) return QEM_CRYPT_RC_BAD_ARG;
  const uint32_t id = pCB->nId & QEM_CRYPT_ID_MASK;
  if (pCB->nEye != QEM_CRYPT_EYE || !(isTwofish(id) || isAes(id))) return QEM_CRYPT_RC_BAD_CB;
  return 0;
}

// Whole blocks through the cipher of the control block, in == out allowed.
void ecbEncrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishEcbEncrypt(pCB, in, out, n);
  else
    iqemAesEcbEncrypt(pCB, in, out, n);
}

void ecbDecrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishEcbDecrypt(pCB, in, out, n);
  else
    iqemAesEcbDecrypt(pCB, in, out, n);
}

void cbcEncrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishCbcEncrypt(pCB, chain, in, out, n);
  else
    iqemAesCbcEncrypt(pCB, chain, in, out, n);
}

void cbcDecrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishCbcDecrypt(pCB, chain, in, out, n);
  else
    iqemAesCbcDecrypt(pCB, chain, in, out, n);
}

void ctrBlocks(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t n) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK))
    iqem2FishCtrBlocks(pCB, in, out, n);
  else
    iqemAesCtrBlocks(pCB, in, out, n);
}

}  // namespace

extern "C" void iqemCryptWipe(void *p, size_t n) {
  if (p && n) explicit_bzero(p, n);
}

extern "C" int iqemCryptMemEqual(const void *a, const void *b, size_t n) {
  const volatile uint8_t *x = static_cast<const volatile uint8_t *>(a);
  const volatile uint8_t *y = static_cast<const volatile uint8_t *>(b);
  uint8_t d = 0;
  for (size_t i = 0; i < n; ++i) d |= uint8_t(x[i] ^ y[i]);
  return d == 0;
}

extern "C" void iqemCryptCtrStep(uint8_t *pCtr16) {
  int i = 7;
  ++pCtr16[i];
  while (pCtr16[i] == 0x01 && i > 4) ++pCtr16[--i];
}

extern "C" void iqemCryptIvBytes(const QEM_CRYPT_CB *pCB, uint8_t *pOut16) {
  if (isTwofish(pCB->nId & QEM_CRYPT_ID_MASK)) {
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b) pOut16[4 * w + b] = uint8_t(pCB->u.tf.anIv[w] >> (8 * b));
  } else {
    std::memcpy(pOut16, pCB->u.aes.abIv, 16);
  }
}

extern "C" int qemCryptInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId) {
  if (!pCB || !pKey) return QEM_CRYPT_RC_BAD_ARG;
  const uint32_t id = nId & QEM_CRYPT_ID_MASK;
  if (isTwofish(id)) return qem2FishInitEncCB(pCB, pKey, nIv, nId);
  if (isAes(id)) return qemAesInitEncCB(pCB, pKey, nIv, nId);
  return QEM_CRYPT_RC_BAD_ARG;
}

extern "C" int qemCryptDestroyEncCB(QEM_CRYPT_CB *pCB) { return checkCB(pCB); }

extern "C" int qemCryptGetBlkSize(QEM_CRYPT_CB *pCB, int32_t *pnBytes) {
  if (!pnBytes) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB)) return rc;
  *pnBytes = pCB->nBlkSize / 8;
  return 0;
}

extern "C" int qemCryptGetKeySize(QEM_CRYPT_CB *pCB, int32_t *pnBytes) {
  if (!pnBytes) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB)) return rc;
  *pnBytes = pCB->nKeySize / 8;
  return 0;
}

extern "C" int qemCryptEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                               int32_t *pnOutLen) {
  if (!pCB || !pIn || !pOut || !pnOutLen || nInLen <= 0) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB)) return rc;
  if (nInLen > kMaxBlockInput) return QEM_CRYPT_RC_BAD_ARG;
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

extern "C" int qemCryptDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap) {
  if (!pCB || !pIn || !pOut || nInLen <= 0) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB)) return rc;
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

extern "C" int qemCryptCtrXcrypt(QEM_CRYPT_CB *pCB, const void *pIn, void *pOut, int32_t nLen, uint32_t nCtrWord,
                                 uint64_t nCtrValue, uint32_t nFlags) {
  if (!pCB || !pIn || !pOut || nLen < 1) return QEM_CRYPT_RC_BAD_ARG;
  if (int rc = checkCB(pCB)) return rc;
  if (!(nFlags & QEM_CRYPT_CTR_CONTINUE)) {
    pCB->nCtrLeft = 0;
    if (pCB->nBlkSize <= 64) nCtrWord ^= uint32_t(nCtrValue);
    uint8_t *c = pCB->abCtr;
    for (int i = 0; i < 4; ++i) c[i] = uint8_t(nCtrWord >> (24 - 8 * i));
    c[4] = c[5] = c[6] = 0;
    c[7] = 1;
    for (int i = 0; i < 8; ++i) c[8 + i] = uint8_t(nCtrValue >> (56 - 8 * i));
  }
  const uint8_t *in = static_cast<const uint8_t *>(pIn);
  uint8_t *out = static_cast<uint8_t *>(pOut);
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
  return 0;
}

// ---- module: start-up hook, trace mask, error texts, mutex --------------

#include <pthread.h>

#include "qem/qem_main.h"
#include "qem/qem_thrd.h"
#include "qem_int.h"

namespace {

constexpr const char *kCryptTexts[] = {
    "No error",
    "The encrypted buffer passed to qemCryptDecrypt() has an invalid size",
    "Encryption control block is corrupt or invalid",
    "The output (for encryption/decryption) buffer is too small",
    "The buffer passed to qemCryptUnsealData() has an invalid format",
    "The buffer passed to qemCryptUnsealData() is corrupt",
    "Error encountered within KRYPTAL library",
    "The item is not present in the security lockbox",
    "The security lockbox cannot be read - it appears to be corrupt",
    "The item in the security lockbox is corrupt - it cannot be decrypted",
    "The item is already present in the security lockbox",
    "Error encountered from OS cryptographic function",
    "Lockbox cannot be read on a different host from where it was written",
};

QEM_MUTEX g_cryptMutex;
pthread_once_t g_cryptOnce = PTHREAD_ONCE_INIT;
int g_cryptInitRc = 0;
unsigned int g_cryptTrcMask = 0;

// A child of fork gets the mutex back unlocked whatever another thread of
// the parent was doing at that moment.
void forkPrepare() { qemMutexLock(&g_cryptMutex); }
void forkParent() { qemMutexUnlock(&g_cryptMutex); }
void forkChild() {
  // The child has one thread; a fresh mutex replaces the one held for fork.
  std::memset(&g_cryptMutex, 0, sizeof g_cryptMutex);
  qemMutexInitF(&g_cryptMutex, __FILE__, __LINE__);
}

void initMutex() {
  g_cryptInitRc = qemMutexInitF(&g_cryptMutex, __FILE__, __LINE__);
  if (g_cryptInitRc == 0) pthread_atfork(forkPrepare, forkParent, forkChild);
}

}  // namespace

extern "C" const char *qemCryptErrorToStr(int n) {
  if (n < 0 || n >= int(sizeof kCryptTexts / sizeof kCryptTexts[0])) return nullptr;
  return kCryptTexts[n];
}

extern "C" void qemCryptTrcInit(unsigned int nMask) { g_cryptTrcMask = nMask; }

extern "C" int iqemCryptInit(int nPhase) {
  if (nPhase == QEM_HOOK_START) pthread_once(&g_cryptOnce, initMutex);
  return nPhase == QEM_HOOK_START ? g_cryptInitRc : 0;
}

extern "C" void iqemCryptEnsureLib(void) { qemLibInit(); }

extern "C" void iqemCryptLock(void) {
  qemLibInit();
  pthread_once(&g_cryptOnce, initMutex);
  qemMutexLock(&g_cryptMutex);
}

extern "C" void iqemCryptUnlock(void) { qemMutexUnlock(&g_cryptMutex); }

extern "C" void iqemCryptTrace(uint32_t nLevel, const char *pszFmt, ...) {
  if (!(qemGetTraceMask(QEM_MOD_CRYPT) & nLevel)) return;
  va_list ap;
  va_start(ap, pszFmt);
  qemDsTraceV(nLevel, "opbcrypt", 0, "QEM/Crypt", pszFmt, ap);
  va_end(ap);
}

extern "C" int iqemCryptFail(int nRc, const char *pszFunc) {
  // The detail names the call that failed; the code's own text comes from
  // qemCryptErrorToStr through qemErrorToString.
  return iqemFail(QEM_MOD_CRYPT, "opbcrypt", 0, pszFunc, nRc, pszFunc);
}
