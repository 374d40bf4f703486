// The earlier level is built without the TLS layer: every secure-mode
// operation of the socket layer answers that TLS is not supported on this
// platform, and no TLS library is ever loaded.
#include <cstdio>

#include "opbsock_int.h"
#include "qem/qem_sock.h"

extern "C" {

int qemSSLInit(void) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLTerm(void) { return 0; }
int qemSSLSessionNew(QEM_SOCKET_CB *, int) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLConnect(QEM_SOCKET_CB *) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLAccept(QEM_SOCKET_CB *) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLRead(QEM_SOCKET_CB *, void *, int, int, int *pnCount) {
  if (pnCount) *pnCount = 0;
  return QEM_SOCK_E_NOT_SUPPORTED;
}
int qemSSLWrite(QEM_SOCKET_CB *, const void *, int, int, int *pnCount) {
  if (pnCount) *pnCount = 0;
  return QEM_SOCK_E_NOT_SUPPORTED;
}
// A socket of this level never has a session to shut down.
int qemSSLShutdown(QEM_SOCKET_CB *) { return 0; }
int qemSSLSetFileUsage(QEM_SOCKET_CB *, int, const char *) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLSetVerifyOptions(QEM_SOCKET_CB *, int) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLSetVerifyDepth(QEM_SOCKET_CB *, int) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLSetPeerName(QEM_SOCKET_CB *, const char *) { return QEM_SOCK_E_NOT_SUPPORTED; }
int qemSSLGetCertData(QEM_SOCKET_CB *, int, char *pszBuffer, int nSize) {
  if (pszBuffer && nSize > 0) pszBuffer[0] = '\0';
  return QEM_SOCK_E_NOT_SUPPORTED;
}
char *qemSSLGetErrMsg(unsigned long ulCode, char *pszBuffer, int nSize) {
  std::snprintf(pszBuffer, size_t(nSize), "TLS is not built for this platform (error %lu)", ulCode);
  return pszBuffer;
}
void qemSSLTrcInit(unsigned int) {}

}  // extern "C"
