/*
 * opbsock_int.h - internals of the socket module shared by its source files
 * (opbsock.cpp, opbsock_addr.cpp) and by the TLS layer, plus the seams the
 * tests use to stand in for the resolver and for connect().
 */
#ifndef OPBSOCK_INT_H
#define OPBSOCK_INT_H

#include <netdb.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstdint>

#include "qem/qem_base.h"
#include "qem/qem_sock.h"

extern "C" {

/* Platform functions bound at start; each may be null on a platform that
 * lacks it, and the look-ups then take their fall-back paths. Tests replace
 * them to model resolver answers. */
extern int (*p_getaddrinfo)(const char *, const char *, const struct addrinfo *,
                            struct addrinfo **);
extern void (*p_freeaddrinfo)(struct addrinfo *);
extern int (*p_getnameinfo)(const struct sockaddr *, socklen_t, char *, socklen_t, char *,
                            socklen_t, int);
extern const char *(*p_inet_ntop)(int, const void *, char *, socklen_t);
/* connect() as the layer calls it; a test seam for errors no loopback peer
 * can produce (unreachable networks). */
extern int (*p_connect)(int, const struct sockaddr *, socklen_t);

/* Set at the module start when getaddrinfo is bound. */
extern int nGetAddrInfoAvailable;

/* Bytes of sent and received data shown in traces. */
extern int nBuffDumpSize;

/*
 * The TLS layer (opbssl.cpp), which sets and clears nState bits 0x10 and
 * 0x20 and owns pvSSL.
 */
#ifndef QEM_SOCK_TLS_REF
#define QEM_SOCK_TLS_REF
#endif
int qemSSLInit(void) QEM_SOCK_TLS_REF;
int qemSSLTerm(void) QEM_SOCK_TLS_REF;
int qemSSLSessionNew(QEM_SOCKET_CB *pSock, int nMode) QEM_SOCK_TLS_REF;
int qemSSLConnect(QEM_SOCKET_CB *pSock) QEM_SOCK_TLS_REF;
int qemSSLAccept(QEM_SOCKET_CB *pSock) QEM_SOCK_TLS_REF;
int qemSSLRead(QEM_SOCKET_CB *pSock, void *pBuffer, int nSize, int nFlags, int *pnCount)
    QEM_SOCK_TLS_REF;
int qemSSLWrite(QEM_SOCKET_CB *pSock, const void *pBuffer, int nSize, int nFlags, int *pnCount)
    QEM_SOCK_TLS_REF;
int qemSSLShutdown(QEM_SOCKET_CB *pSock) QEM_SOCK_TLS_REF;
int qemSSLSetFileUsage(QEM_SOCKET_CB *pSockOrNull, int nWhich, const char *pszPath)
    QEM_SOCK_TLS_REF;
int qemSSLSetVerifyOptions(QEM_SOCKET_CB *pSockOrNull, int nMode) QEM_SOCK_TLS_REF;
int qemSSLSetVerifyDepth(QEM_SOCKET_CB *pSockOrNull, int nDepth) QEM_SOCK_TLS_REF;
int qemSSLSetPeerName(QEM_SOCKET_CB *pSock, const char *pszName) QEM_SOCK_TLS_REF;
int qemSSLGetCertData(QEM_SOCKET_CB *pSock, int nKind, char *pszBuffer, int nSize)
    QEM_SOCK_TLS_REF;
char *qemSSLGetErrMsg(unsigned long ulCode, char *pszBuffer, int nSize) QEM_SOCK_TLS_REF;
void qemSSLTrcInit(unsigned int nMask) QEM_SOCK_TLS_REF;

/* Helpers of the layer. */
QEM_SOCKET_CB *allocateSocketCb(void);
void ShowSocketCb(const char *pszName, const QEM_SOCKET_CB *pSock);
void ShowSockAddr(const char *pszName, const struct sockaddr *pAddr, socklen_t nLen);
int extractSocketPort(QEM_SOCKET_T hSock);
int getPlatformErrCode(void);
int handleError(int nRc, const char *pszText, const QEM_SOCKET_CB *pSock, int nLine,
                const char *pszFunction);
int handleErrorVArgs(int nRc, const char *pszFunction, int nLine, int bLowSeverity,
                     const char *pszFormat, ...) __attribute__((format(printf, 5, 6)));
}

namespace qemsock {

/* The module's trace mask (QEM_TRC_* bits). */
extern unsigned int g_trcMask;

/* Starts the runtime and this module when needed; 0 or the start error. */
int startCheck();

/* 0 for a valid handle, QEM_SOCK_E_INVALID_ARG for null, QEM_SOCK_E_BAD_HANDLE
 * for a block whose eye catcher is wrong. */
int checkHandle(const QEM_SOCKET_CB *pSock);

/* Records nRc with the errno value nErr (0: the current errno) as the thread's
 * last error and traces it at error level (warning when bWarn). */
int record(int nRc, int nErr, const char *pszFunction, int nLine, const char *pszText,
           const QEM_SOCKET_CB *pSock, bool bWarn = false, const char *pszFile = __builtin_FILE());

/* A trace line at the given QEM_TRC_* level when the module mask selects it. */
void trace(unsigned int nLevel, const char *pszFile, const char *pszFunction, int nLine, const char *pszFormat, ...)
    __attribute__((format(printf, 5, 6)));

/* Traces up to nBuffDumpSize bytes of transferred data at debug2 level.
 * Payloads may carry secrets: debug2 tracing of this module shows them, so
 * the count shown never exceeds the setting. */
void dumpData(const char *pszFile, const char *pszFunction, int nLine, const char *pszWhat, const QEM_SOCKET_CB *pSock,
              const void *pData, int nBytes);

}  // namespace qemsock

#define QEM_SOCK_TRACE(level, ...) ::qemsock::trace((level), __FILE__, __func__, __LINE__, __VA_ARGS__)

#endif /* OPBSOCK_INT_H */
