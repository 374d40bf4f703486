/*
 * qem_sock.h - the runtime's socket layer: socket control blocks, stream and
 * datagram transfer, waiting on several sockets, socket options, the secure
 * mode hooks of the TLS layer, address lists and name conversions.
 *
 * Error convention: every call returns 0 on success or a runtime result code
 * of the socket module (700004000 + n, texts from qemSockErrorToStr; n of 900
 * and up are the runtime's general texts). A missing required pointer gives
 * QEM_SOCK_E_INVALID_ARG. Failures are recorded as the calling thread's last
 * runtime error together with the errno of the failing system call.
 *
 * Ownership: qemSockSocket, qemSockCreateFromFD and qemSockAccept allocate a
 * control block; qemSockCloseSocket closes its descriptor and frees it.
 * A block is used by one thread at a time.
 *
 * Traces: at debug2 level the module shows the first bytes of every buffer it
 * sends or receives, at most QEM_SOCK_DEBUG_DATA_SIZE bytes (default 128; the
 * setting is not read in a privileged process). Payloads may hold secrets, so
 * debug2 tracing of this module belongs on trusted systems only.
 *
 * Names that come from reverse look-ups (qemSockGetName, qemSockGetPeerName)
 * are for display and traces only: anybody who controls the address space of
 * the peer controls them, so no access decision may rest on them.
 */
#ifndef QEM_SOCK_H
#define QEM_SOCK_H

#include <stdint.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <netdb.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes (module 4) ------------------------------------------ */
#define QEM_SOCK_RC(n)                 (700004000 + (n))
#define QEM_SOCK_E_BLOCKMODE           700004003
#define QEM_SOCK_E_SHUTDOWN            700004004
#define QEM_SOCK_E_SOCKET              700004005 /* socket() failure (text of n=5 kept as is) */
#define QEM_SOCK_E_CLOSE               700004006
#define QEM_SOCK_E_CONNECT             700004007
#define QEM_SOCK_E_BIND                700004008
#define QEM_SOCK_E_LISTEN              700004009
#define QEM_SOCK_E_ACCEPT              700004010
#define QEM_SOCK_E_SEND                700004011
#define QEM_SOCK_E_RECV                700004012
#define QEM_SOCK_E_SIGPIPE             700004013
#define QEM_SOCK_E_LOOKUP              700004014
#define QEM_SOCK_E_HOST_NOT_FOUND      700004015
#define QEM_SOCK_E_CONN_DOWN           700004016
#define QEM_SOCK_E_WOULD_BLOCK         700004017
#define QEM_SOCK_E_BAD_PORT            700004018
#define QEM_SOCK_E_REFUSED             700004019
#define QEM_SOCK_E_SELECT              700004020
#define QEM_SOCK_E_BAD_HANDLE          700004021
#define QEM_SOCK_E_SETSOCKOPT          700004022
#define QEM_SOCK_E_ADDR_IN_USE         700004023
#define QEM_SOCK_E_UNREACHABLE         700004024
#define QEM_SOCK_E_SSL_INIT            700004025
#define QEM_SOCK_E_SSL_ATTR            700004026
#define QEM_SOCK_E_NO_SSL              700004027
#define QEM_SOCK_E_DEFAULT_DOMAIN      700004028
#define QEM_SOCK_E_SSL_UNAVAILABLE     700004029
#define QEM_SOCK_E_UNIX_DOMAIN         700004030
#define QEM_SOCK_E_SSL_CN              700004031
#define QEM_SOCK_E_STACK_DOWN          700004032
#define QEM_SOCK_E_NO_MEMORY           700004900
#define QEM_SOCK_E_INVALID_ARG         700004901
#define QEM_SOCK_E_NOT_SUPPORTED       700004902
#define QEM_SOCK_E_BUFFER_TOO_SMALL    700004904
#define QEM_SOCK_E_NOT_STARTED         700004907
#define QEM_SOCK_E_OS_CALL             700004908

/* ---- the control block --------------------------------------------------- */
#define QEM_SOCK_EYECATCHER   0x5145534FU /* "QESO", Q in the most significant byte */

#define QEM_SOCK_STATE_CONNECTED   0x01u
#define QEM_SOCK_STATE_BOUND       0x02u
#define QEM_SOCK_STATE_LISTENING   0x04u
#define QEM_SOCK_STATE_ACCEPTED    0x08u
#define QEM_SOCK_STATE_SSL_SESSION 0x10u /* kept by the TLS layer */
#define QEM_SOCK_STATE_SSL_DONE    0x20u /* kept by the TLS layer */
#define QEM_SOCK_STATE_FROM_FD     0x40u
#define QEM_SOCK_STATE_FROM_FD_NOSSL 0x80u /* adopted descriptor: no secure mode */
#define QEM_SOCK_STATE_SSL_PEER_NAME 0x100u /* kept by the TLS layer: the caller named the peer */

typedef struct QEM_SOCKET_CB {
    uint32_t unEyeCatcher;
    uint32_t nState;
    int32_t  sock;
    uint32_t nDomain;
    uint32_t nType;
    uint32_t nProtocol;
    void    *pvSSL; /* TLS session, null while the socket is not secure */
} QEM_SOCKET_CB;

typedef QEM_SOCKET_CB *QEM_SOCKET_T;

/* ---- address lists --------------------------------------------------------- */
#define QEM_SOCK_MAX_ADDRS       10
#define QEM_SOCK_ADDR_SLOT_SIZE  40

/* Filled in the caller's storage. Each slot holds one socket address whose
 * 16-bit family comes first (AF_INET 16 bytes, AF_INET6 28 bytes); a single
 * UNIX-domain entry built by the IPC layer may run on over the next slots. */
typedef struct QEM_SOCK_ADDR_LIST {
    int32_t numAddrs;
    int32_t addrLen[QEM_SOCK_MAX_ADDRS];
    unsigned char addrs[QEM_SOCK_MAX_ADDRS][QEM_SOCK_ADDR_SLOT_SIZE];
} QEM_SOCK_ADDR_LIST;

/* Look-up flags of qemSockGetAddrs. */
#define QEM_SOCK_ADDR_V6       0x1 /* IPv6 (wins over V4 when both are given) */
#define QEM_SOCK_ADDR_V4       0x2
#define QEM_SOCK_ADDR_PASSIVE  0x4 /* for binding: a null host is the any-address */
#define QEM_SOCK_ADDR_QUIET    0x8 /* a failed look-up writes no error trace */

/* Name flags of qemSockGetName and friends. */
#define QEM_SOCK_NAME_NUMERIC  0x1 /* no name look-up */
#define QEM_SOCK_NAME_OWNHOST  0x2 /* a loopback address gives this host's own name */

/* ---- module ----------------------------------------------------------------- */
int         iqemSockInit(int nFlag); /* 0: start once, answers the start result */
void        qemSockTrcInit(unsigned int nMask);
const char *qemSockErrorToStr(int n); /* text of 700004000 + n, n 0..32; null otherwise */
int         qemSockIgnorePipeSignals(void);
int         qemSockGetDefaultDomain(char *pszDomain, int nSize); /* not supported here */
int         qemSockIsSSLSupported(void);

/* ---- sockets ---------------------------------------------------------------- */
int qemSockSocket(QEM_SOCKET_T *phSock, int nFamily, int nType, int nProtocol);
int qemSockCreateFromFD(QEM_SOCKET_T *phSock, int fd, int nFlags);
int qemSockBind(QEM_SOCKET_T hSock, const struct sockaddr *pAddr, socklen_t nAddrLen);
int qemSockListen(QEM_SOCKET_T hSock, int nBacklog);
int qemSockAccept(QEM_SOCKET_T hListen, struct sockaddr *pPeerAddr, socklen_t *pnAddrLen,
                  QEM_SOCKET_T *phNew);
int qemSockConnect(QEM_SOCKET_T hSock, const struct sockaddr *pAddr, socklen_t nAddrLen);
int qemSockSend(QEM_SOCKET_T hSock, const void *pData, int nBytes, int nFlags, int *pnSent);
int qemSockRecv(QEM_SOCKET_T hSock, void *pBuffer, int nBytes, int nFlags, int *pnReceived);
int qemSockSendTo(QEM_SOCKET_T hSock, const void *pData, int nBytes, int nFlags,
                  const struct sockaddr *pDest);
/* pSource (optional) receives at most QEM_SOCK_ADDR_SLOT_SIZE bytes. */
int qemSockRecvFrom(QEM_SOCKET_T hSock, void *pBuffer, int nBytes, int nFlags,
                    struct sockaddr *pSource, int *pnReceived);
/* Waits until one socket is readable or has an exception; *pnIndex is the
 * highest ready slot, -1 after the time-out. Any descriptor number works. */
int qemSockSelect(QEM_SOCKET_T *pahSocks, int nCount, int nTimeoutSecs, int nFlags, int *pnIndex);
int qemSockSetBlockMode(QEM_SOCKET_T hSock, int nNonBlocking);
int qemSockSetReuseAddr(QEM_SOCKET_T hSock, int bOn);
int qemSockSetNodelay(QEM_SOCKET_T hSock, int bOn);
int qemSockGetPort(QEM_SOCKET_T hSock, int nWhich, int *pnPort); /* 0 own, else peer */
int qemSockExtractSocketFD(QEM_SOCKET_T hSock, int *pFd);
int qemSockShutdown(QEM_SOCKET_T hSock, int nHow);
int qemSockCloseSocket(QEM_SOCKET_T hSock);

/* ---- secure mode: checked here, carried out by the TLS layer ----------------- */
int qemSockSecureInit(void);
int qemSockSecureTerm(void);
int qemSockSetSecureMode(QEM_SOCKET_T hSock, int nMode); /* 0 either, 1 client, 2 server */
int qemSockSecureConnect(QEM_SOCKET_T hSock);
int qemSockSecureAccept(QEM_SOCKET_T hSock);
int qemSockSecureSetFileUsage(QEM_SOCKET_T hSockOrNull, int nWhich, const char *pszPath);
int qemSockSecureSetVerifyOptions(QEM_SOCKET_T hSockOrNull, int nOptions);
int qemSockSecureSetVerifyDepth(QEM_SOCKET_T hSockOrNull, int nDepth);
/* The host name or numeric address the peer's certificate must carry when
 * the session verifies its peer (set before qemSockSecureConnect, after
 * qemSockSetSecureMode). Without it a verifying client checks the address it
 * connected to. */
int qemSockSecureSetPeerName(QEM_SOCKET_T hSock, const char *pszName);
int qemSockSecureGetCertData(QEM_SOCKET_T hSock, int nField, char *pszBuffer, int nSize);
const char *qemSockSSLErrorToStr(unsigned long ulCode, char *pszBuffer, int nSize);

/* ---- addresses and names ---------------------------------------------------------- */
int qemSockGetAddrs(const char *pszHost, const char *pszPort, int nFlags, QEM_SOCK_ADDR_LIST *pList);
int qemSockGetName(const struct sockaddr *pAddr, int nFlags, char *pszName, int nSize, int *pnPort);
int qemSockGetLocalName(QEM_SOCKET_T hSock, int nFlags, char *pszName, int nSize);
int qemSockGetPeerName(QEM_SOCKET_T hSock, char *pszName, int nSize, int nFlags);
int qemSockNameToIpaddr(const char *pszHost, char *pszAddr, int nSize);
int qemGetHostByName(const char *pszHost, struct hostent *pHostent, char *pBuffer, int nBufSize);
int qemGetHostByAddr(const void *pAddr, int nLen, int nType, struct hostent *pHostent,
                     char *pBuffer, int nBufSize);
/* Text to binary: pBinary must hold 16 bytes for IPv6 and 4 for IPv4; an IPv4
 * address into a buffer of exactly 16 bytes goes to its last 4 bytes. */
int qemSockIPAddrStringToBinary(int *pnFamily, void *pBinary, int nSize, const char *pszText);
/* Binary to text: family 0 detects the form of a 16-byte address. */
int qemSockIPAddrBinaryToString(int nFamily, char *pszText, int nSize, const void *pBinary);
/* Ends the text at its first '%' (an IPv6 zone); answers the text. */
char *stripInterfaceID(char *pszText);

#ifdef __cplusplus
}
#endif

#endif /* QEM_SOCK_H */
