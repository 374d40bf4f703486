// The crypto module's secret helpers, counter stepping, and its start-up
// hook, trace mask, error texts and mutex. The cipher front (one control
// block for Twofish and AES, block and counter modes) is opbcrypt_cipher.cpp.
#include <cstdarg>
#include <cstring>
#include <string.h>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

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
void forkChild() { iqemMutexReleaseInChild(&g_cryptMutex); }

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
