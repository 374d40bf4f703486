// opbauth_user.cpp - user authentication against the system: not offered at
// this level; its entry points answer "not supported". The earlier level has
// a body of its own (earlier/qem: PAM and Kerberos).
#include <cstring>

#include "qem/qem_auth.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_utils.h"
#include "opbauth_user.h"
#include "qem_int.h"

extern "C" {

int iqemAuthUserName(char *pszBuffer, int nSize) {
  (void)pszBuffer;
  (void)nSize;
  return QEM_AUTH_E_NOT_SUPPORTED;
}

int qemUserAuthenticate(void *pvReserved, const char *pszUser, const char *pszPassword) {
  (void)pvReserved;
  if (pszUser == nullptr || pszPassword == nullptr) return QEM_AUTH_E_INVALID_ARG;
  return QEM_AUTH_E_NOT_SUPPORTED;
}

int qemGetServiceName(const char *pszService, char **ppszOut) {
  return (iqemAuthDisable(2) || (pszService != nullptr && ppszOut != nullptr)) ? QEM_AUTH_E_NOT_SUPPORTED
                                                                         : QEM_AUTH_E_INVALID_ARG;
}

int qemGetServerCreds(const char *pszPrincipal, void **ppvCreds) {
  return (iqemAuthDisable(2) || (pszPrincipal != nullptr && ppvCreds != nullptr)) ? QEM_AUTH_E_NOT_SUPPORTED
                                                                            : QEM_AUTH_E_INVALID_ARG;
}

int qemFreeServerCreds(void *pvCreds) {
  return (iqemAuthDisable(2) || pvCreds != nullptr) ? QEM_AUTH_E_NOT_SUPPORTED : QEM_RC_MAIN_INVALID_ARG;
}

int qemUserAuthClient(const char *pszPrincipal, void *pvReserved, const void *pvToken, char **ppszHexOut) {
  (void)pvReserved;
  (void)pvToken;
  return qemGetServiceName(pszPrincipal, ppszHexOut);
}

int qemUserAuthServer(void *pvCreds, void *pvReserved, const char *pszHexToken, void *pvReserved2,
                      char **ppszUserOut) {
  (void)pvReserved;
  (void)pvReserved2;
  if (iqemAuthDisable(2)) return QEM_AUTH_E_NOT_SUPPORTED;
  if (pvCreds == nullptr || pszHexToken == nullptr || ppszUserOut == nullptr) return QEM_AUTH_E_INVALID_ARG;
  size_t nLen = std::strlen(pszHexToken) / 2;
  void *pWork = nLen > 0 ? qemMalloc_int(nLen, QEM_MEMCLASS_RUNTIME, __FILE__, __LINE__) : nullptr;
  if (pWork == nullptr) return QEM_RC_MAIN_NOMEM;
  uint32_t nCount = 0;
  int rc = qemUtilHexToBytes(pWork, static_cast<uint32_t>(nLen), pszHexToken, 0, &nCount);
  qemMemClear(pWork, nLen);
  qemFree_int(pWork, __FILE__, __LINE__);
  return rc != 0 ? rc : QEM_AUTH_E_NOT_SUPPORTED;
}

const char *qemPortGSSAPIErrorToStr(unsigned int nStatus, char *pszBuffer, int nSize, int nKind) {
  (void)nStatus;
  (void)nKind;
  static const char kText[] = "GSSAPI error code not supported";
  if (pszBuffer == nullptr || nSize <= 0) return kText;
  qem::copyOut(pszBuffer, nSize, kText, QEM_AUTH_E_BUFFER_TOO_SMALL);
  return pszBuffer;
}

}  // extern "C"
