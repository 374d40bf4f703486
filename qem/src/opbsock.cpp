// opbsock.cpp - the runtime's socket layer: control blocks, the module start
// (SIGPIPE, statistics, trace sizes), create/bind/listen/accept/connect,
// stream and datagram transfer, waiting on several sockets, options,
// shutdown and close, and the checks in front of the TLS layer.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "opbsock_int.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_thrd.h"

extern "C" {
int (*p_connect)(int, const struct sockaddr *, socklen_t) = ::connect;
int nGetAddrInfoAvailable = 0;
int nBuffDumpSize = 128;
}

namespace {

constexpr int kDefaultDumpSize = 128;

int nInitRc = QEM_SOCK_E_NOT_STARTED;
int32_t nSockets = 0;        // statistic 13
int32_t nSocketsV6 = 0;      // statistic 12
int32_t nSecureSockets = 0;  // statistic 14

void countAdd(int32_t *pCounter, int nDelta) { qemAtomicAddInt(pCounter, nDelta); }

void countSocket(uint32_t nDomain, int nDelta) {
  countAdd(nDomain == AF_INET6 ? &nSocketsV6 : &nSockets, nDelta);
}

// QEM_SOCK_DEBUG_DATA_SIZE: a decimal count of bytes; anything else, and 0,
// keep the default. Not read in a privileged process, whose environment is
// chosen by a less privileged user.
int readDumpSize() {
  char buf[32];
  const char *psz = iqemInitGetenv("QEM_SOCK_DEBUG_DATA_SIZE", buf, sizeof buf, QEM_GETENV_NOT_PRIVILEGED);
  if (psz == nullptr || *psz == '\0') return kDefaultDumpSize;
  long long v = 0;
  for (const char *p = psz; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultDumpSize;
    v = v * 10 + (*p - '0');
    if (v > INT_MAX) return kDefaultDumpSize;
  }
  return v == 0 ? kDefaultDumpSize : static_cast<int>(v);
}

int sockInitOnce() {
  int rc = qemSockIgnorePipeSignals();
  nGetAddrInfoAvailable = p_getaddrinfo != nullptr ? 1 : 0;
  if (nGetAddrInfoAvailable)
    QEM_SOCK_TRACE(QEM_TRC_DEBUG, "%s is available, loaded at %p", "getaddrinfo",
                   reinterpret_cast<void *>(p_getaddrinfo));
  else
    QEM_SOCK_TRACE(QEM_TRC_DEBUG, "%s is not available on this host", "getaddrinfo");
  qemSetStatisticPointer(QEM_STAT_SOCK_V4, &nSockets);
  qemSetStatisticPointer(QEM_STAT_SOCK_V6, &nSocketsV6);
  qemSetStatisticPointer(QEM_STAT_SOCK_SECURE, &nSecureSockets);
  nBuffDumpSize = readDumpSize();
  nInitRc = rc;
  return rc;
}

void freeBlock(QEM_SOCKET_CB *pSock) {
  pSock->unEyeCatcher = 0;
  qemFree_int(pSock, __FILE__, __LINE__);
}

int64_t monotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// After an interrupted connect() the connection goes on in the background:
// wait for it and take its result from SO_ERROR.
int finishInterruptedConnect(int fd) {
  for (;;) {
    struct pollfd pfd = {fd, POLLOUT, 0};
    int n = poll(&pfd, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    int nErr = 0;
    socklen_t nLen = sizeof nErr;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &nErr, &nLen) != 0) return errno;
    return nErr;
  }
}

const char *const kSockTexts[] = {
    "No error",
    "Winsock2 WSAStartup() failed",
    "Winsock2 library has wrong version",
    "Unable to put socket into blocking/non-blocking mode",
    "socket() failed",
    "closesocket() failed",
    "close() failed",
    "connect() failed",
    "bind() failed",
    "listen() failed",
    "accept() failed",
    "send/sendto() failed",
    "recv/recvfrom() failed",
    "Unable to inhibit sigpipe signal",
    "gethostbyname()/byaddr() failed",
    "Host not found from gethostbyname|addr or getaddrinfo|getnameinfo",
    "Connection went down",
    "recv() would block - on a nonblocking socket",
    "Invalid port value supplied",
    "Connection was refused by remote host (connect())",
    "Error performing select() call",
    "Invalid Socket Handle passed",
    "setsockopt() failed",
    "bind() returned port address in use",
    "connect() returned host/net unreachable",
    "SSL library initialization failed",
    "SSL object or attribute could not be set",
    "No SSL object exists for this socket",
    "Unable to extract default domain name",
    "SSL sessions are unavailable on this socket",
    "Operation is not supported on a Unix Domain Socket",
    "SSL certificate common name is not correct",
    "TCP/IP stack was shut down",
};
static_assert(sizeof kSockTexts / sizeof kSockTexts[0] == 33, "socket texts 0..32");

}  // namespace

static_assert(sizeof(QEM_SOCKET_CB) == 32, "QEM_SOCKET_CB layout");
static_assert(offsetof(QEM_SOCKET_CB, sock) == 8 && offsetof(QEM_SOCKET_CB, pvSSL) == 24, "QEM_SOCKET_CB offsets");
static_assert(offsetof(QEM_SOCK_ADDR_LIST, addrLen) == 4 && offsetof(QEM_SOCK_ADDR_LIST, addrs) == 44 &&
                  sizeof(QEM_SOCK_ADDR_LIST) == 444,
              "QEM_SOCK_ADDR_LIST layout");
static_assert(QEM_SOCK_EYECATCHER == QEM_EYE('Q', 'E', 'S', 'O'), "eye catcher QESO");

namespace qemsock {

int startCheck() {
  qemLibInit();
  return iqemSockInit(QEM_HOOK_START);
}

int checkHandle(const QEM_SOCKET_CB *pSock) {
  if (pSock == nullptr) return QEM_SOCK_E_INVALID_ARG;
  if (pSock->unEyeCatcher != QEM_SOCK_EYECATCHER) return QEM_SOCK_E_BAD_HANDLE;
  return 0;
}

int record(int nRc, int nErr, const char *pszFunction, int nLine, const char *pszText, const QEM_SOCKET_CB *pSock,
           bool bWarn, const char *pszFile) {
  char detail[32];
  const char *pszDetail = nullptr;
  if (pSock != nullptr) {
    std::snprintf(detail, sizeof detail, "[fd=%u]", static_cast<unsigned>(pSock->sock));
    pszDetail = detail;
  }
  qemRecordErrorInfo(pszFile, pszFunction, nLine, qemGetTraceMask(QEM_MOD_SOCK), nRc, nErr, pszText, pszDetail,
                     QEM_REI_RECORD | (bWarn ? QEM_REI_TRACE_WARN : QEM_REI_TRACE_ERR));
  return nRc;
}

void trace(unsigned int nLevel, const char *pszFile, const char *pszFunction, int nLine, const char *pszFormat, ...) {
  if ((qemGetTraceMask(QEM_MOD_SOCK) & nLevel) == 0) return;
  va_list ap;
  va_start(ap, pszFormat);
  qemDsTraceV(nLevel, pszFile, nLine, pszFunction, pszFormat, ap);
  va_end(ap);
}

void dumpData(const char *pszFile, const char *pszFunction, int nLine, const char *pszWhat, const QEM_SOCKET_CB *pSock, const void *pData,
              int nBytes) {
  if ((qemGetTraceMask(QEM_MOD_SOCK) & QEM_TRC_DEBUG2) == 0 || pData == nullptr || nBytes <= 0) return;
  const int nShow = nBytes < nBuffDumpSize ? nBytes : nBuffDumpSize;
  trace(QEM_TRC_DEBUG2, pszFile, pszFunction, nLine, "%s %d bytes [fd=%u], showing %d", pszWhat, nBytes,
        static_cast<unsigned>(pSock->sock), nShow);
  const unsigned char *p = static_cast<const unsigned char *>(pData);
  for (int off = 0; off < nShow; off += 16) {
    char line[16 * 3 + 16];
    int nPos = std::snprintf(line, sizeof line, "%04x:", off);
    for (int i = off; i < off + 16 && i < nShow; ++i)
      nPos += std::snprintf(line + nPos, sizeof line - static_cast<size_t>(nPos), " %02x", p[i]);
    trace(QEM_TRC_DEBUG2, pszFile, pszFunction, nLine, "  %s", line);
  }
}

}  // namespace qemsock

using qemsock::checkHandle;

extern "C" {

// ---- helpers named by the layer ------------------------------------------------

QEM_SOCKET_CB *allocateSocketCb(void) {
  auto *pSock = static_cast<QEM_SOCKET_CB *>(qemCalloc_int(1, sizeof(QEM_SOCKET_CB), QEM_MEMCLASS_SOCK, __FILE__, __LINE__));
  if (pSock != nullptr) {
    pSock->unEyeCatcher = QEM_SOCK_EYECATCHER;
    pSock->sock = -1;
  }
  return pSock;
}

void ShowSocketCb(const char *pszName, const QEM_SOCKET_CB *pSock) {
  if (pSock == nullptr || pSock->unEyeCatcher != QEM_SOCK_EYECATCHER) {
    QEM_SOCK_TRACE(QEM_TRC_ERROR, "[%s] pSockCb at %p does not point to a valid QEM_SOCKET_CB",
                   pszName != nullptr ? pszName : "", static_cast<const void *>(pSock));
    return;
  }
  QEM_SOCK_TRACE(QEM_TRC_DEBUG2, "[%s] pSockCb=%p nState=0x%x sock=%d nDomain=%u nType=%u nProtocol=%u pvSSL=%p",
                 pszName != nullptr ? pszName : "", static_cast<const void *>(pSock), pSock->nState, pSock->sock,
                 pSock->nDomain, pSock->nType, pSock->nProtocol, pSock->pvSSL);
}

void ShowSockAddr(const char *pszName, const struct sockaddr *pAddr, socklen_t nLen) {
  if ((qemGetTraceMask(QEM_MOD_SOCK) & QEM_TRC_DEBUG2) == 0 || pAddr == nullptr) return;
  char text[64] = "";
  int nPort = 0;
  if (pAddr->sa_family == AF_INET && nLen >= sizeof(struct sockaddr_in)) {
    struct sockaddr_in sin;
    std::memcpy(&sin, pAddr, sizeof sin);
    inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
    nPort = ntohs(sin.sin_port);
  } else if (pAddr->sa_family == AF_INET6 && nLen >= sizeof(struct sockaddr_in6)) {
    struct sockaddr_in6 sin6;
    std::memcpy(&sin6, pAddr, sizeof sin6);
    inet_ntop(AF_INET6, &sin6.sin6_addr, text, sizeof text);
    nPort = ntohs(sin6.sin6_port);
  } else if (pAddr->sa_family == AF_UNIX) {
    std::snprintf(text, sizeof text, "(unix)");
  }
  QEM_SOCK_TRACE(QEM_TRC_DEBUG2, "[%s] family=%u port=%d addr=%s", pszName != nullptr ? pszName : "",
                 static_cast<unsigned>(pAddr->sa_family), nPort, text);
}

int extractSocketPort(QEM_SOCKET_T hSock) {
  int nPort = 0;
  if (qemSockGetPort(hSock, 0, &nPort) != 0) return 0;
  return nPort;
}

int getPlatformErrCode(void) { return errno; }

int handleError(int nRc, const char *pszText, const QEM_SOCKET_CB *pSock, int nLine, const char *pszFunction) {
  return qemsock::record(nRc, errno, pszFunction, nLine, pszText, pSock, false, "opbsock");
}

int handleErrorVArgs(int nRc, const char *pszFunction, int nLine, int bLowSeverity, const char *pszFormat, ...) {
  int nErr = errno;
  char text[256];
  va_list ap;
  va_start(ap, pszFormat);
  std::vsnprintf(text, sizeof text, pszFormat, ap);
  va_end(ap);
  return qemsock::record(nRc, nErr, pszFunction, nLine, text, nullptr, bLowSeverity != 0, "opbsock");
}

// ---- module ------------------------------------------------------------------------

int iqemSockInit(int nFlag) {
  if (nFlag != QEM_HOOK_START) return 0;
  static const int rc = sockInitOnce();  // once per process, thread-safe
  (void)rc;
  return nInitRc;
}

void qemSockTrcInit(unsigned int nMask) {
  qemSSLTrcInit(nMask);
}

const char *qemSockErrorToStr(int n) {
  if (n < 0 || n > 32) return nullptr;
  return kSockTexts[n];
}

int qemSockIgnorePipeSignals(void) {
  static const int rc = [] {
    struct sigaction old;
    std::memset(&old, 0, sizeof old);
    if (sigaction(SIGPIPE, nullptr, &old) != 0)
      return qemsock::record(QEM_SOCK_E_SIGPIPE, errno, __func__, __LINE__, "sigaction() failed", nullptr);
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) {
      struct sigaction act;
      std::memset(&act, 0, sizeof act);
      act.sa_handler = SIG_IGN;
      sigemptyset(&act.sa_mask);
      if (sigaction(SIGPIPE, &act, nullptr) != 0)
        return qemsock::record(QEM_SOCK_E_SIGPIPE, errno, __func__, __LINE__, "sigaction() failed", nullptr);
    }
    return 0;
  }();
  return rc;
}

int qemSockGetDefaultDomain(char *pszDomain, int nSize) {
  (void)pszDomain;
  (void)nSize;
  return QEM_SOCK_E_NOT_SUPPORTED;
}

int qemSockIsSSLSupported(void) {
#if ZUB_EARLIER_LEVEL
  // The earlier level is built without the TLS layer.
  QEM_SOCK_TRACE(QEM_TRC_DEBUG, "SSL is not built for this platform");
  return 0;
#else
  QEM_SOCK_TRACE(QEM_TRC_DEBUG, "SSL is OK on this platform");
  return 1;
#endif
}

// ---- create, bind, listen, accept, connect ---------------------------------------------

int qemSockSocket(QEM_SOCKET_T *phSock, int nFamily, int nType, int nProtocol) {
  int rc = qemsock::startCheck();
  if (rc != 0) return rc;
  if (phSock == nullptr) return QEM_SOCK_E_INVALID_ARG;
  *phSock = nullptr;
  QEM_SOCKET_CB *pSock = allocateSocketCb();
  if (pSock == nullptr) return QEM_SOCK_E_NO_MEMORY;
  pSock->nDomain = static_cast<uint32_t>(nFamily);
  pSock->nType = static_cast<uint32_t>(nType);
  pSock->nProtocol = static_cast<uint32_t>(nProtocol);
  pSock->sock = socket(nFamily, nType, nProtocol);
  if (pSock->sock < 0) {
    int nErr = errno;
    char text[80];
    std::snprintf(text, sizeof text, "socket() Failed - Dom:%u Type:%u Prot:%u", static_cast<unsigned>(nFamily),
                  static_cast<unsigned>(nType), static_cast<unsigned>(nProtocol));
    qemsock::record(QEM_SOCK_E_SOCKET, nErr, __func__, __LINE__, text, nullptr,
                    nFamily == AF_INET6 && nErr == EAFNOSUPPORT);
    freeBlock(pSock);
    return QEM_SOCK_E_SOCKET;
  }
  countSocket(pSock->nDomain, 1);
  *phSock = pSock;
  ShowSocketCb(__func__, pSock);
  return 0;
}

int qemSockCreateFromFD(QEM_SOCKET_T *phSock, int fd, int nFlags) {
  int rc = qemsock::startCheck();
  if (rc != 0) return rc;
  if (phSock == nullptr || nFlags != 0 || fd == -1) return QEM_SOCK_E_INVALID_ARG;
  *phSock = nullptr;
  QEM_SOCKET_CB *pSock = allocateSocketCb();
  if (pSock == nullptr) return QEM_SOCK_E_NO_MEMORY;
  pSock->sock = fd;
  pSock->nState |= QEM_SOCK_STATE_FROM_FD | QEM_SOCK_STATE_FROM_FD_NOSSL;
  countAdd(&nSockets, 1);
  *phSock = pSock;
  return 0;
}

int qemSockBind(QEM_SOCKET_T hSock, const struct sockaddr *pAddr, socklen_t nAddrLen) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pAddr == nullptr) return QEM_SOCK_E_INVALID_ARG;
  ShowSockAddr(__func__, pAddr, nAddrLen);
  if (bind(hSock->sock, pAddr, nAddrLen) != 0) {
    if (errno == EADDRINUSE) return QEM_SOCK_E_ADDR_IN_USE;
    return qemsock::record(QEM_SOCK_E_BIND, errno, __func__, __LINE__, "bind() failed", hSock);
  }
  hSock->nState |= QEM_SOCK_STATE_BOUND;
  return 0;
}

int qemSockListen(QEM_SOCKET_T hSock, int nBacklog) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (listen(hSock->sock, nBacklog) != 0)
    return qemsock::record(QEM_SOCK_E_LISTEN, errno, __func__, __LINE__, "listen() failed", hSock);
  hSock->nState |= QEM_SOCK_STATE_LISTENING;
  return 0;
}

int qemSockAccept(QEM_SOCKET_T hListen, struct sockaddr *pPeerAddr, socklen_t *pnAddrLen, QEM_SOCKET_T *phNew) {
  int rc = checkHandle(hListen);
  if (rc != 0) return rc;
  if (phNew == nullptr || (pPeerAddr != nullptr && pnAddrLen == nullptr)) return QEM_SOCK_E_INVALID_ARG;
  *phNew = nullptr;
  QEM_SOCKET_CB *pSock = allocateSocketCb();
  if (pSock == nullptr) return QEM_SOCK_E_NO_MEMORY;
  int fd;
  do {
    fd = accept(hListen->sock, pPeerAddr, pPeerAddr != nullptr ? pnAddrLen : nullptr);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    qemsock::record(QEM_SOCK_E_ACCEPT, errno, __func__, __LINE__, "accept() failed", hListen);
    freeBlock(pSock);
    return QEM_SOCK_E_ACCEPT;
  }
  pSock->sock = fd;
  pSock->nState = QEM_SOCK_STATE_ACCEPTED;
  pSock->nDomain = hListen->nDomain;
  pSock->nType = hListen->nType;
  pSock->nProtocol = hListen->nProtocol;
  countSocket(pSock->nDomain, 1);
  *phNew = pSock;
  return 0;
}

int qemSockConnect(QEM_SOCKET_T hSock, const struct sockaddr *pAddr, socklen_t nAddrLen) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pAddr == nullptr) return QEM_SOCK_E_INVALID_ARG;
  ShowSockAddr(__func__, pAddr, nAddrLen);
  int nErr = 0;
  bool bInterrupted = false;
  for (;;) {
    if (p_connect(hSock->sock, pAddr, nAddrLen) == 0) break;
    nErr = errno;
    if (nErr == EINTR) {
      bInterrupted = true;
      continue;
    }
    if (bInterrupted && nErr == EISCONN) nErr = 0;
    else if (bInterrupted && nErr == EALREADY) nErr = finishInterruptedConnect(hSock->sock);
    break;
  }
  if (nErr != 0) {
    int nRc = QEM_SOCK_E_CONNECT;
    if (nErr == ECONNREFUSED) nRc = QEM_SOCK_E_REFUSED;
    else if (nErr == EHOSTUNREACH || nErr == ENETUNREACH) nRc = QEM_SOCK_E_UNREACHABLE;
    return qemsock::record(nRc, nErr, __func__, __LINE__, "connect() failed", hSock);
  }
  hSock->nState = QEM_SOCK_STATE_CONNECTED;
  return 0;
}

// ---- transfer -------------------------------------------------------------------------------------

int qemSockSend(QEM_SOCKET_T hSock, const void *pData, int nBytes, int nFlags, int *pnSent) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pnSent != nullptr) *pnSent = 0;
  if ((pData == nullptr && nBytes != 0) || nBytes < 0) return QEM_SOCK_E_INVALID_ARG;
  if (hSock->pvSSL != nullptr) {
    int nCount = 0;
    rc = qemSSLWrite(hSock, pData, nBytes, nFlags, &nCount);
    if (pnSent != nullptr) *pnSent = nCount;
    return rc;
  }
  const char *p = static_cast<const char *>(pData);
  int nSent = 0;
  rc = 0;
  while (nSent < nBytes) {
    ssize_t n = send(hSock->sock, p + nSent, static_cast<size_t>(nBytes - nSent), nFlags);
    if (n > 0) {
      nSent += static_cast<int>(n);
      continue;
    }
    int nErr = n == 0 ? EPIPE : errno;
    if (nErr == EINTR) continue;
    if (nErr == EAGAIN || nErr == EWOULDBLOCK) rc = QEM_SOCK_E_WOULD_BLOCK;
    else if (nErr == ECONNRESET || nErr == ENOTCONN) rc = QEM_SOCK_E_CONN_DOWN;
    else rc = qemsock::record(QEM_SOCK_E_SEND, nErr, __func__, __LINE__, "send() failed", hSock);
    break;
  }
  qemsock::dumpData(__FILE__, __func__, __LINE__, "Sent", hSock, pData, nSent);
  if (pnSent != nullptr) *pnSent = nSent;
  return rc;
}

int qemSockRecv(QEM_SOCKET_T hSock, void *pBuffer, int nBytes, int nFlags, int *pnReceived) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pnReceived != nullptr) *pnReceived = 0;
  // Asking for no bytes would read as a closed peer: refuse it.
  if (pBuffer == nullptr || nBytes <= 0) return QEM_SOCK_E_INVALID_ARG;
  if (hSock->pvSSL != nullptr) {
    int nCount = 0;
    rc = qemSSLRead(hSock, pBuffer, nBytes, nFlags, &nCount);
    if (pnReceived != nullptr) *pnReceived = nCount;
    return rc;
  }
  ssize_t n;
  do {
    n = recv(hSock->sock, pBuffer, static_cast<size_t>(nBytes), nFlags);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    qemsock::dumpData(__FILE__, __func__, __LINE__, "Received", hSock, pBuffer, static_cast<int>(n));
    if (pnReceived != nullptr) *pnReceived = static_cast<int>(n);
    return 0;
  }
  if (n == 0) return QEM_SOCK_E_CONN_DOWN;
  int nErr = errno;
  if (nErr == ECONNRESET || nErr == ENOTCONN) return QEM_SOCK_E_CONN_DOWN;
  if (nErr == EAGAIN || nErr == EWOULDBLOCK) return QEM_SOCK_E_WOULD_BLOCK;
  return qemsock::record(QEM_SOCK_E_RECV, nErr, __func__, __LINE__, "recv() failed", hSock);
}

int qemSockSendTo(QEM_SOCKET_T hSock, const void *pData, int nBytes, int nFlags, const struct sockaddr *pDest) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (hSock->nType != SOCK_DGRAM || pDest == nullptr || (pData == nullptr && nBytes != 0) || nBytes < 0)
    return QEM_SOCK_E_INVALID_ARG;
  socklen_t nLen;
  if (pDest->sa_family == AF_INET) nLen = sizeof(struct sockaddr_in);
  else if (pDest->sa_family == AF_INET6) nLen = sizeof(struct sockaddr_in6);
  else return QEM_SOCK_E_INVALID_ARG;
  ssize_t n;
  do {
    n = sendto(hSock->sock, pData, static_cast<size_t>(nBytes), nFlags, pDest, nLen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return QEM_SOCK_E_WOULD_BLOCK;
    return qemsock::record(QEM_SOCK_E_SEND, errno, __func__, __LINE__, "sendto() failed", hSock);
  }
  qemsock::dumpData(__FILE__, __func__, __LINE__, "Sent", hSock, pData, static_cast<int>(n));
  return 0;
}

int qemSockRecvFrom(QEM_SOCKET_T hSock, void *pBuffer, int nBytes, int nFlags, struct sockaddr *pSource,
                    int *pnReceived) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pnReceived != nullptr) *pnReceived = 0;
  if (hSock->nType != SOCK_DGRAM || pBuffer == nullptr || nBytes <= 0) return QEM_SOCK_E_INVALID_ARG;
  struct sockaddr_storage ss;
  socklen_t nLen;
  ssize_t n;
  do {
    nLen = sizeof ss;
    n = recvfrom(hSock->sock, pBuffer, static_cast<size_t>(nBytes), nFlags, reinterpret_cast<struct sockaddr *>(&ss),
                 &nLen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int nErr = errno;
    if (nErr == EAGAIN || nErr == EWOULDBLOCK) return QEM_SOCK_E_WOULD_BLOCK;
    if (nErr == ECONNRESET) return QEM_SOCK_E_CONN_DOWN;
    return qemsock::record(QEM_SOCK_E_RECV, nErr, __func__, __LINE__, "recvfrom() failed", hSock);
  }
  if (pSource != nullptr) {
    size_t nCopy = nLen < QEM_SOCK_ADDR_SLOT_SIZE ? nLen : QEM_SOCK_ADDR_SLOT_SIZE;
    std::memcpy(pSource, &ss, nCopy);
  }
  if (n == 0) return QEM_SOCK_E_CONN_DOWN;
  qemsock::dumpData(__FILE__, __func__, __LINE__, "Received", hSock, pBuffer, static_cast<int>(n));
  if (pnReceived != nullptr) *pnReceived = static_cast<int>(n);
  return 0;
}

// Built on poll(): select()'s descriptor sets hold descriptors below 1024
// only on this platform.
int qemSockSelect(QEM_SOCKET_T *pahSocks, int nCount, int nTimeoutSecs, int nFlags, int *pnIndex) {
  (void)nFlags;
  if (pahSocks == nullptr || pnIndex == nullptr || nCount <= 0) return QEM_SOCK_E_INVALID_ARG;
  *pnIndex = -1;
  std::vector<struct pollfd> fds;
  try {
    fds.resize(static_cast<size_t>(nCount));
  } catch (...) {
    return QEM_SOCK_E_NO_MEMORY;
  }
  for (int i = 0; i < nCount; ++i) {
    const QEM_SOCKET_CB *pSock = pahSocks[i];
    if (pSock == nullptr) {
      QEM_SOCK_TRACE(QEM_TRC_ERROR, "qemSockSelect found an invalid QEM_SOCKET_T in slot %d -- socket= %d", i, -1);
      return QEM_SOCK_E_INVALID_ARG;
    }
    if (pSock->unEyeCatcher != QEM_SOCK_EYECATCHER) {
      QEM_SOCK_TRACE(QEM_TRC_ERROR, "qemSockSelect found an invalid eyecatcher at QEM_SOCKET_T in slot %d -- socket= %d",
                     i, pSock->sock);
      return QEM_SOCK_E_BAD_HANDLE;
    }
    fds[static_cast<size_t>(i)].fd = pSock->sock;
    fds[static_cast<size_t>(i)].events = POLLIN | POLLPRI;
  }
  const int64_t nDeadline = monotonicMs() + static_cast<int64_t>(nTimeoutSecs < 0 ? 0 : nTimeoutSecs) * 1000;
  for (;;) {
    int64_t nLeft = nDeadline - monotonicMs();
    if (nLeft < 0) nLeft = 0;
    for (auto &f : fds) f.revents = 0;
    int n = poll(fds.data(), static_cast<nfds_t>(fds.size()), nLeft > INT_MAX ? INT_MAX : static_cast<int>(nLeft));
    if (n > 0) break;
    if (n < 0 && errno != EINTR)
      return qemsock::record(QEM_SOCK_E_SELECT, errno, __func__, __LINE__, "select() failed", nullptr);
    if (monotonicMs() >= nDeadline) return 0;  // *pnIndex stays -1
  }
  int nReady = -1;
  for (int i = 0; i < nCount; ++i) {
    short r = fds[static_cast<size_t>(i)].revents;
    if (r & POLLNVAL)  // a closed descriptor: select() would fail with EBADF
      return qemsock::record(QEM_SOCK_E_SELECT, EBADF, __func__, __LINE__, "select() failed", pahSocks[i]);
    if (r & (POLLIN | POLLPRI | POLLERR | POLLHUP)) nReady = i;
  }
  if (nReady < 0)
    return qemsock::record(QEM_SOCK_E_SELECT, 0, __func__, __LINE__,
                           "select() succeeded, but found no bits in result FD sets", nullptr);
  *pnIndex = nReady;
  return 0;
}

// ---- options, ports, descriptor ---------------------------------------------------------------------

int qemSockSetBlockMode(QEM_SOCKET_T hSock, int nNonBlocking) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  int on = nNonBlocking != 0 ? 1 : 0;
  if (ioctl(hSock->sock, FIONBIO, &on) != 0) {
    int nErr = errno;
    char text[80];
    std::snprintf(text, sizeof text, "fcntl()/ioctl()/ioctlsocket() failed - nWhich=%u", static_cast<unsigned>(on));
    return qemsock::record(QEM_SOCK_E_BLOCKMODE, nErr, __func__, __LINE__, text, hSock);
  }
  return 0;
}

static int setIntOption(QEM_SOCKET_T hSock, int nLevel, int nName, int nValue, const char *pszFunction, int nLine) {
  if (setsockopt(hSock->sock, nLevel, nName, &nValue, sizeof nValue) != 0) {
    if (errno == EBADF) return QEM_SOCK_E_INVALID_ARG;
    return qemsock::record(QEM_SOCK_E_SETSOCKOPT, errno, pszFunction, nLine, "setsockopt failed", hSock);
  }
  return 0;
}

int qemSockSetReuseAddr(QEM_SOCKET_T hSock, int bOn) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  return setIntOption(hSock, SOL_SOCKET, SO_REUSEADDR, bOn != 0 ? 1 : 0, __func__, __LINE__);
}

int qemSockSetNodelay(QEM_SOCKET_T hSock, int bOn) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (hSock->nType != SOCK_STREAM) return QEM_SOCK_E_INVALID_ARG;
  return setIntOption(hSock, IPPROTO_TCP, TCP_NODELAY, bOn != 0 ? 1 : 0, __func__, __LINE__);
}

int qemSockGetPort(QEM_SOCKET_T hSock, int nWhich, int *pnPort) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pnPort == nullptr) return QEM_SOCK_E_INVALID_ARG;
  *pnPort = 0;
  struct sockaddr_storage ss;
  std::memset(&ss, 0, sizeof ss);
  socklen_t nLen = sizeof ss;
  int n = nWhich == 0 ? getsockname(hSock->sock, reinterpret_cast<struct sockaddr *>(&ss), &nLen)
                      : getpeername(hSock->sock, reinterpret_cast<struct sockaddr *>(&ss), &nLen);
  if (n != 0) {
    int nErr = errno;
    qemRecordErrorInfo(__FILE__, __func__, __LINE__, qemGetTraceMask(QEM_MOD_SOCK), QEM_SOCK_E_INVALID_ARG, nErr,
                       "qemSockGetPort() failed using system function", nWhich == 0 ? "getsockname" : "getpeername",
                       QEM_REI_RECORD | QEM_REI_TRACE_ERR);
    return QEM_SOCK_E_INVALID_ARG;
  }
  if (ss.ss_family == AF_INET) *pnPort = ntohs(reinterpret_cast<struct sockaddr_in *>(&ss)->sin_port);
  else if (ss.ss_family == AF_INET6) *pnPort = ntohs(reinterpret_cast<struct sockaddr_in6 *>(&ss)->sin6_port);
  return 0;
}

int qemSockExtractSocketFD(QEM_SOCKET_T hSock, int *pFd) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pFd == nullptr) return QEM_SOCK_E_INVALID_ARG;
  *pFd = hSock->sock;
  return 0;
}

// ---- shutdown and close ------------------------------------------------------------------------------

// Ends the socket's TLS session; the secure count goes down with the session,
// whichever call ends it.
static int endSession(QEM_SOCKET_T hSock) {
  if (hSock->pvSSL == nullptr) return 0;
  int rc = qemSSLShutdown(hSock);
  if (hSock->pvSSL == nullptr) countAdd(&nSecureSockets, -1);
  return rc;
}

int qemSockShutdown(QEM_SOCKET_T hSock, int nHow) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  int nSslRc = endSession(hSock);
  if (shutdown(hSock->sock, nHow) != 0)
    return qemsock::record(QEM_SOCK_E_SHUTDOWN, errno, __func__, __LINE__, "shutdown() failed", hSock);
  return nSslRc;
}

int qemSockCloseSocket(QEM_SOCKET_T hSock) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (hSock->nState & QEM_SOCK_STATE_FROM_FD) countAdd(&nSockets, -1);
  else countSocket(hSock->nDomain, -1);
  rc = endSession(hSock);
  if (close(hSock->sock) != 0) {
    int nErr = errno;
    rc = qemsock::record(QEM_SOCK_E_CLOSE, nErr, __func__, __LINE__, "close()/closesocket() failed", hSock);
  }
  freeBlock(hSock);
  return rc;
}

// ---- secure mode --------------------------------------------------------------------------------------

int qemSockSecureInit(void) {
  int rc = qemsock::startCheck();
  if (rc != 0) return rc;
  return qemSSLInit();
}

int qemSockSecureTerm(void) { return qemSSLTerm(); }

int qemSockSetSecureMode(QEM_SOCKET_T hSock, int nMode) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (nMode < 0 || nMode > 2) return QEM_SOCK_E_INVALID_ARG;
  if (hSock->nState & QEM_SOCK_STATE_FROM_FD_NOSSL) return QEM_SOCK_E_SSL_UNAVAILABLE;
  void *pvBefore = hSock->pvSSL;
  rc = qemSSLSessionNew(hSock, nMode);
  if (rc == 0 && pvBefore == nullptr && hSock->pvSSL != nullptr) countAdd(&nSecureSockets, 1);
  return rc;
}

int qemSockSecureConnect(QEM_SOCKET_T hSock) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  return qemSSLConnect(hSock);
}

int qemSockSecureAccept(QEM_SOCKET_T hSock) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  return qemSSLAccept(hSock);
}

int qemSockSecureSetFileUsage(QEM_SOCKET_T hSockOrNull, int nWhich, const char *pszPath) {
  if (hSockOrNull != nullptr) {
    int rc = checkHandle(hSockOrNull);
    if (rc != 0) return rc;
  }
  if (nWhich < 1 || pszPath == nullptr) return QEM_SOCK_E_INVALID_ARG;
  return qemSSLSetFileUsage(hSockOrNull, nWhich, pszPath);
}

int qemSockSecureSetVerifyOptions(QEM_SOCKET_T hSockOrNull, int nOptions) {
  if (hSockOrNull != nullptr) {
    int rc = checkHandle(hSockOrNull);
    if (rc != 0) return rc;
  }
  return qemSSLSetVerifyOptions(hSockOrNull, nOptions);
}

int qemSockSecureSetVerifyDepth(QEM_SOCKET_T hSockOrNull, int nDepth) {
  if (hSockOrNull != nullptr) {
    int rc = checkHandle(hSockOrNull);
    if (rc != 0) return rc;
  }
  if (nDepth < 1) return QEM_SOCK_E_INVALID_ARG;
  return qemSSLSetVerifyDepth(hSockOrNull, nDepth);
}

int qemSockSecureSetPeerName(QEM_SOCKET_T hSock, const char *pszName) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (pszName == nullptr || pszName[0] == '\0') return QEM_SOCK_E_INVALID_ARG;
  return qemSSLSetPeerName(hSock, pszName);
}

int qemSockSecureGetCertData(QEM_SOCKET_T hSock, int nField, char *pszBuffer, int nSize) {
  int rc = checkHandle(hSock);
  if (rc != 0) return rc;
  if (nField < 0 || nField > 5 || pszBuffer == nullptr || nSize <= 0) return QEM_SOCK_E_INVALID_ARG;
  pszBuffer[0] = '\0';
  return qemSSLGetCertData(hSock, nField, pszBuffer, nSize);
}

const char *qemSockSSLErrorToStr(unsigned long ulCode, char *pszBuffer, int nSize) {
  if (pszBuffer == nullptr || nSize <= 0) return nullptr;
  return qemSSLGetErrMsg(ulCode, pszBuffer, nSize);
}

}  // extern "C"
