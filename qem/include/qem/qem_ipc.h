/*
 * qem_ipc.h - the runtime's interprocess messages and their connections:
 * a 112-byte header, an optional 52-byte signature block (HMAC-SHA-256) and
 * up to five data segments over a connected stream socket (UNIX-domain in
 * the IPC directory /var/zelapi/ipc, or TCP).
 *
 * Results are runtime codes: 0, or 700001000 + n of the IPC module (texts
 * in qemIpcErrorToStr), or codes of the socket and file layers passed
 * through. Every call on a handle checks its eye catcher (700001004) and
 * its required pointers (700001901).
 */
#ifndef QEM_IPC_H
#define QEM_IPC_H

#include <stdint.h>

#include "qem/qem_base.h"
#include "qem/qem_sock.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_IPC_RC(n)               (700001000 + (n))
#define QEM_IPC_E_BAD_PORT          700001002
#define QEM_IPC_E_BAD_HANDLE        700001004
#define QEM_IPC_E_TIMEOUT           700001005 /* receive or accept timed out; a stalled message */
#define QEM_IPC_E_UDS               700001006
#define QEM_IPC_E_DROPPED           700001009
#define QEM_IPC_E_GETSOCKNAME       700001010
#define QEM_IPC_E_PORT_FILE         700001011
#define QEM_IPC_E_CORRUPT           700001013
#define QEM_IPC_E_SEG_OVERFLOW      700001014
#define QEM_IPC_E_MKDIR             700001015
#define QEM_IPC_E_TOO_MANY_SEGS     700001016
#define QEM_IPC_E_WRITEV            700001017
#define QEM_IPC_E_SHORT_WRITE       700001018
#define QEM_IPC_E_FREE_CORRUPT      700001019
#define QEM_IPC_E_UNAUTHORIZED      700001020
#define QEM_IPC_E_DIGEST            700001021
#define QEM_IPC_R_APPL_UNKNOWN      700001800 /* reply codes chosen by the replying side */
#define QEM_IPC_R_FUNC_UNKNOWN      700001801
#define QEM_IPC_R_FAILED            700001802
#define QEM_IPC_R_NOT_PERMITTED     700001803
#define QEM_IPC_R_NOT_SUPPORTED     700001804
#define QEM_IPC_R_UNINTERPRETABLE   700001805
#define QEM_IPC_R_CORRUPT           700001806
#define QEM_IPC_R_SHUTTING_DOWN     700001807
#define QEM_IPC_R_LAST_REPLY        700001808
#define QEM_IPC_E_NO_MEMORY         700001900
#define QEM_IPC_E_INVALID_ARG       700001901
#define QEM_IPC_E_BUFFER_TOO_SMALL  700001904
#define QEM_IPC_E_NOT_STARTED       700001907

#define QEM_IPC_MAX_SEGS 5

/* Message flags (the header's flags word). */
#define QEM_IPC_MSG_PRIVILEGED   0x00000002u /* set by the sending layer only */
#define QEM_IPC_MSG_SIGNED       0x00001000u /* the signature block follows the header */
#define QEM_IPC_MSG_OUT_OF_SEQ   0x00004000u /* received only: a signed message out of sequence */
#define QEM_IPC_MSG_CALLER_MASK  0xff000ffdu /* what a caller's flags keep on send */

typedef struct QEM_IPC_SEG {
    void *pData;      /* the segment's bytes; on receive null asks for an allocated buffer */
    int32_t nLen;     /* send: bytes to send; receive: capacity of a caller buffer */
    int32_t nRecvLen; /* receive: bytes that arrived */
} QEM_IPC_SEG;

/* One message in the caller's storage; zero-fill it before use. */
typedef struct QEM_IPC_MSG {
    uint32_t flags;
    int32_t applId;
    int32_t funcId;
    int32_t seqNum;
    int32_t numSegs;   /* send: segments to send; receive: slots offered in, segments received out */
    int32_t replyCode;
    int32_t user1;
    int32_t user2;
    int32_t user3;
    int32_t senderPid; /* receive only */
    int32_t user4;
    uint32_t allocMask; /* bit i: segment i was allocated by the receive */
    QEM_IPC_SEG segs[QEM_IPC_MAX_SEGS];
} QEM_IPC_MSG;

/* Signing state of a connection; wiped before it is freed. */
typedef struct QEM_IPC_SIGN {
    uint32_t flags; /* bit 1: signing on */
    int32_t nNextRecvSeq;
    int32_t nNextSendSeq;
    int32_t bRecvStarted;
    uint8_t key[32]; /* SHA-256 of the password */
} QEM_IPC_SIGN;

#define QEM_IPC_CONN_EYECATCHER 0x51454943u /* "QEIC", Q in the most significant byte */

/* Connection flags. */
#define QEM_IPC_CONN_SOCKET    0x001u /* the socket exists (client: connected) */
#define QEM_IPC_CONN_PORTFILE  0x002u /* the port-number file is open (server) */
#define QEM_IPC_CONN_PORTLOCK  0x004u
#define QEM_IPC_CONN_TCP       0x020u
#define QEM_IPC_CONN_UDS       0x040u
#define QEM_IPC_CONN_ANON      0x080u /* port taken from or published in a port-number file */
#define QEM_IPC_CONN_EXPLICIT_USER 0x800u /* an authentication for a named user is being sent */
#define QEM_IPC_CONN_PEER_CHECKED 0x1000u /* the UNIX-domain server was found to be root or this user */

/* One connection end, allocated by the module; release with qemIpcConnRelease. */
typedef struct QEM_IPC_CONN {
    uint32_t eyeCatcher;
    uint32_t flags;
    QEM_SOCKET_CB *pSock;
    int32_t fd;
    int32_t portFd;
    QEM_IPC_SIGN *pSign;
} QEM_IPC_CONN;

/* Flags of qemIpcClientConnInit. */
#define QEM_IPC_CLIENT_IP       0x1 /* the name is a TCP service or port */
#define QEM_IPC_CLIENT_PORTFILE 0x2 /* take the port from the port-number file of that name */
#define QEM_IPC_CLIENT_RETRY    0x4 /* up to 8 attempts, 500 ms apart */
#define QEM_IPC_CLIENT_IPV6     0x8
/* Flags of qemIpcServerConnInit. */
#define QEM_IPC_SERVER_IP       0x01
#define QEM_IPC_SERVER_ANON     0x02 /* 127.0.0.1 port 0, published in the port-number file */
#define QEM_IPC_SERVER_IPV6     0x08
#define QEM_IPC_SERVER_ANY      0x10
#define QEM_IPC_SERVER_QUIET    0x20
/* Flag of qemIpcConnConfig. */
#define QEM_IPC_CONFIG_SIGN     0x200
/* Authentication flags. */
#define QEM_IPC_AUTH_TRACE_REFUSAL 0x1
#define QEM_IPC_AUTH_BIT1          0x2

/* ---- connections ---------------------------------------------------------- */

/* Connects to name (host null or "localhost": this host); *phConn is null on failure. */
int qemIpcClientConnInit(const char *pszHost, const char *pszName, int nFlags, void *pReserved,
                         QEM_IPC_CONN **phConn);
/* A listening connection under name (UNIX-domain, TCP, or the anonymous port). */
int qemIpcServerConnInit(const char *pszName, int nFlags, int nBacklog, QEM_IPC_CONN **phConn);
/* Accepts one client; a negative time-out blocks. */
int qemIpcServerConnAccept2(QEM_IPC_CONN *hListen, int nTimeoutSecs, QEM_IPC_CONN **phConn);
int qemIpcServerConnAccept(QEM_IPC_CONN *hListen, QEM_IPC_CONN **phConn);
/* With QEM_IPC_CONFIG_SIGN and a password: every message is signed and checked from now on. */
int qemIpcConnConfig(int nFlags, const char *pszPassword, void *pReserved, QEM_IPC_CONN *hConn);
/* Closes and frees; *phConn becomes null. */
int qemIpcConnRelease(QEM_IPC_CONN **phConn);
/* The peer's host name; "!Local!" for UNIX-domain and anonymous-port connections. */
int qemIpcGetPeerName(QEM_IPC_CONN *hConn, char *pszBuffer, int nSize);

/* ---- messages --------------------------------------------------------------- */

/* One message in one gather write; the message is not changed. */
int qemIpcSendMsg(QEM_IPC_CONN *hConn, void *pReserved, const QEM_IPC_MSG *pMsg);
/*
 * One message into *pMsg; a negative time-out waits without limit for the
 * first byte. After it each further read waits at most the inactivity
 * limit (700001005; the connection is then out of step and should be
 * released). A segment longer than the allocator's 256 MB limit gives
 * 700001900 before it is read. Buffers that the call allocated are the
 * caller's only on success. On a signing connection a message out of
 * sequence is still delivered (flag 0x4000), and unsigned messages pass
 * until the first signed one: a caller that needs protection against
 * replay or downgrade checks both. Flag 0x2 and senderPid are the sender's
 * claims; a server learns its peer from the socket (SO_PEERCRED).
 */
int qemIpcRecvMsg(QEM_IPC_CONN *hConn, int nTimeoutSecs, QEM_IPC_MSG *pMsg);
/* Frees the allocated segments (allocMask), setting their pointers to null:
 * 0, 700001901 for a null message or a mask bit above bit 7, or
 * QEM_IPC_E_FREE_CORRUPT (traced "IPC segment being freed is corrupt [%p]")
 * when a segment of the mask is not a live block of qemMallocF: then no
 * segment is freed and the message is left as it was. */
int qemIpcFreeMsgMemory(QEM_IPC_MSG *pMsg);
int qemIpcSendRaw(QEM_IPC_CONN *hConn, const void *pData, int nLength);
/* Exactly nLength bytes; *pnReceived tells how many arrived, also on failure. */
int qemIpcRecvRaw(QEM_IPC_CONN *hConn, void *pBuffer, int nLength, int nTimeoutSecs, int *pnReceived);
/*
 * The authentication exchange (application 10000, function 7): user null
 * means the calling user. Replies 0 and 700001800..700001807 except
 * 700001803 succeed; any other gives 700001020.
 */
int qemIpcSendAuthMsg2(QEM_IPC_CONN *hConn, const char *pszDaemon, const char *pszUser, int nAuthFlags);
int qemIpcSendAuthMsg(QEM_IPC_CONN *hConn, const char *pszDaemon, int nAuthFlags);
int qemIpcExtractSock(QEM_IPC_CONN *hConn, QEM_SOCKET_CB **ppSock);

/* Marks this process as an advertised daemon (header flag 0x2 from now on). */
void iqemIpcSetDaemonState(int nState);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QEM_IPC_H */
