// opbipc.cpp - IPC messages: the 112-byte header, signing with HMAC-SHA-256
// and its sequence check, raw transfers, the authentication exchange, and the
// module's state, codes and texts. Connections are in opbipc_conn.cpp.
//
// Identity claims in a received header (flag 0x2, the sender's pid) are the
// sender's word only: a server that needs to know its peer asks the socket
// (SO_PEERCRED), never the header.

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "opbipc_int.h"
#include "qem/qem_auth.h"
#include "qem/qem_crypt.h"
#include "qem/qem_file.h"
#include "qem/qem_ipc.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_sock.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"
#include "qem_int.h"

namespace {

constexpr int kSegMemClass = 155;
constexpr int kAuthTimeoutSecs = 60;

struct ModuleState {
    int nInitOnce = 0;
    int nInitRc = QEM_IPC_E_NOT_STARTED;
    bool bNeedNtohl = false;
    std::atomic<bool> bAreDaemon{false};
    int32_t nNumConnectionsOpen = 0;
    std::atomic<int> nStallLimitSecs{qemipc::kDefaultStallLimitSecs};
    unsigned int nTraceMask = 0;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

void module_start()
{
    ModuleState &s = state();
    // Decided once by converting a test word.
    s.bNeedNtohl = htonl(0x12345678u) != 0x12345678u;
    int rc = iqemSockInit(0);
    if (rc == 0) {
        std::string dir;
        rc = qemipc::ipc_dir(&dir);
    }
    if (rc == 0)
        qemSetStatisticPointer(QEM_STAT_IPC_CHANNELS, &s.nNumConnectionsOpen);
    s.nInitRc = rc;
}

int fail(int code, const char *what)
{
    return iqemFail(QEM_MOD_IPC, __FILE__, __LINE__, "ipc", code, what);
}

// Constant-time comparison: the time taken does not tell where a forged
// signature first differs.
bool same_bytes(const uint8_t *a, const uint8_t *b, size_t n)
{
    uint8_t d = 0;
    for (size_t i = 0; i < n; ++i)
        d |= static_cast<uint8_t>(a[i] ^ b[i]);
    return d == 0;
}

void trace_recv_failure(const QEM_IPC_CONN *c, int rc)
{
    if (rc == QEM_IPC_E_TIMEOUT)
        QEM_TRACE_W(QEM_MOD_IPC, "Timeout during receive, [fd=%u], handle=%p, nRc=%u", static_cast<unsigned>(c->fd),
                    static_cast<const void *>(c), static_cast<unsigned>(rc));
    else if (rc == QEM_IPC_E_DROPPED)
        QEM_TRACE_W(QEM_MOD_IPC, "Dropped connection during receive, [fd=%u], handle=%p, nRc=%u",
                    static_cast<unsigned>(c->fd), static_cast<const void *>(c), static_cast<unsigned>(rc));
    else if (rc == QEM_IPC_E_DIGEST)
        QEM_TRACE_E(QEM_MOD_IPC, "Incorrect security digest on received message, [fd=%u], handle=%p, nRc=%u",
                    static_cast<unsigned>(c->fd), static_cast<const void *>(c), static_cast<unsigned>(rc));
    else
        QEM_TRACE_E(QEM_MOD_IPC, "Error during receive, [fd=%u], handle=%p, nRc=%u", static_cast<unsigned>(c->fd),
                    static_cast<const void *>(c), static_cast<unsigned>(rc));
}

constexpr size_t kTraceSegBytes = 128; // of each segment in the debug2 dump

bool dumping() { return QEM_TRACE_ON(QEM_MOD_IPC, QEM_TRC_DEBUG2); }

// The header as it is on the wire, at debug2.
void trace_header(const QEM_IPC_CONN *c, const char *dir, const uint8_t *hdr)
{
    char hex[2 * qemipc::kHeaderSize + 1];
    if (qemUtilBytesToHex(hex, sizeof hex, hdr, qemipc::kHeaderSize, 0) == 0)
        QEM_TRACE_D2(QEM_MOD_IPC, "IPC header %s [fd=%d]: %s", dir, c->fd, hex);
}

// The first 128 bytes of segment i, at debug2.
void trace_segment(const QEM_IPC_CONN *c, const char *dir, int i, const void *data, uint32_t len)
{
    const uint32_t shown = len < kTraceSegBytes ? len : static_cast<uint32_t>(kTraceSegBytes);
    char hex[2 * kTraceSegBytes + 1];
    if (qemUtilBytesToHex(hex, sizeof hex, data, shown, 0) == 0)
        QEM_TRACE_D2(QEM_MOD_IPC, "IPC segment %d %s [fd=%d] (%u bytes, %u shown): %s", i, dir, c->fd, len, shown,
                     hex);
}

constexpr const char *kTexts[] = {
    "No error",
    "Unknown host supplied",
    "Invalid port supplied",
    "Unknown service supplied",
    "Invalid IPC handle supplied",
    "Read or accept call timed out",
    "Error encountered setting up UDS fifo",
    "Error returned from select",
    "Read buffer is too small",
    "Connection was dropped",
    "Error from getsockname()",
    "Unable to determine IP (anonymous) port used by server",
    "Unable to write IP port (anonymous) to file for client",
    "Corrupt MESSAGE received from IPC layer",
    "MESSAGE receive overflow: a segment was larger than the available space",
    "Unable to create IPC data directory: /var/zelapi/ipc",
    "MESSAGE receive overflow: too many segments received",
    "Error encountered during writev() or WSASend() (MESSAGE send)",
    "writev() or WSASend() sent fewer bytes than were requested (UNEXPECTED!)",
    "Segment being freed by qemIpcFreeMsgMemory() is corrupt (or already freed)",
    "Unauthorized to make use of daemon",
    "Security digest on received message (qemIpcRecvMsg) is incorrect",
};
constexpr const char *kReplyTexts[] = {
    "Application Id not recognized",
    "Function Id not recognized",
    "Operation requested failed - or couldn't be performed",
    "Operation not permitted - perhaps caller not authorized",
    "Operation not supported",
    "Unable to interpret rqst - no reply sent",
    "Received message was corrupt (header)",
    "The daemon is in the process of shutting down",
    "Last reply",
};

} // namespace

namespace qemipc {

int start()
{
    ModuleState &s = state();
    qemThrdCallOnce(&s.nInitOnce, module_start);
    return s.nInitRc;
}

bool need_ntohl()
{
    start();
    return state().bNeedNtohl;
}

bool are_daemon() { return state().bAreDaemon.load(); }

int ipc_dir(std::string *out)
{
    QEM_STRING s;
    qemStrInit(&s);
    int rc = qemFileGetInstallDir(&s, QEM_INSTALL_IPC);
    if (rc == 0)
        *out = qemStrText(&s);
    qemStrFree(&s);
    if (rc != 0)
        return fail(QEM_IPC_E_MKDIR, "Unable to create IPC data directory");
    QEM_FILE_INFO info;
    if (qemFileGetInfoP(out->c_str(), QEM_FILE_INFO_NOFOLLOW, &info) == 0)
        return info.nKind == QEM_FILE_KIND_DIR ? 0 : fail(QEM_IPC_E_MKDIR, out->c_str());
    // Not writable by others: an endpoint found here is the server's own.
    if (qemFileMkdirAll(out->c_str(), 0755) != 0 || ::chmod(out->c_str(), 0755) != 0)
        return fail(QEM_IPC_E_MKDIR, out->c_str());
    return 0;
}

bool valid(const QEM_IPC_CONN *c) { return c != nullptr && c->eyeCatcher == QEM_IPC_CONN_EYECATCHER; }

void count_open(int delta) { state().nNumConnectionsOpen += delta; }

int stall_limit_secs() { return state().nStallLimitSecs.load(); }

int recv_exact(QEM_IPC_CONN *c, void *buf, size_t len, int first_timeout, bool in_message, size_t *got)
{
    *got = 0;
    auto *p = static_cast<uint8_t *>(buf);
    while (*got < len) {
        bool first = !in_message && *got == 0;
        int wait = first ? first_timeout : stall_limit_secs();
        // The rest of a message has mostly arrived with its head: it is
        // taken at once when it is there, and waited for only when not.
        if (!first && c->pSock->pvSSL == nullptr) {
            size_t want = len - *got;
            int n = 0;
            int rc = qemSockRecv(c->pSock, p + *got, want > 0x40000000u ? 0x40000000 : static_cast<int>(want),
                                 MSG_DONTWAIT, &n);
            if (rc == 0) {
                *got += static_cast<size_t>(n);
                continue;
            }
            if (rc == QEM_SOCK_E_CONN_DOWN)
                return fail(QEM_IPC_E_DROPPED, "Connection went down");
            if (rc != QEM_SOCK_E_WOULD_BLOCK)
                return rc;
        }
        if (wait >= 0) {
            QEM_SOCKET_T socks[1] = {c->pSock};
            int idx = -1;
            int rc = qemSockSelect(socks, 1, wait, 0, &idx);
            if (rc != 0)
                return rc;
            if (idx < 0)
                return QEM_IPC_E_TIMEOUT;
        }
        size_t want = len - *got;
        int n = 0;
        int rc = qemSockRecv(c->pSock, p + *got, want > 0x40000000u ? 0x40000000 : static_cast<int>(want), 0, &n);
        if (rc == QEM_SOCK_E_CONN_DOWN)
            return fail(QEM_IPC_E_DROPPED, "Connection went down");
        if (rc != 0)
            return rc;
        *got += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace qemipc

using namespace qemipc;

extern "C" {

int iqemIpcSetStallLimit(int nSeconds)
{
    return state().nStallLimitSecs.exchange(nSeconds > 0 ? nSeconds : kDefaultStallLimitSecs);
}

void iqemIpcSetDaemonState(int nState)
{
    (void)nState;
    state().bAreDaemon = true;
}

void qemIpcTrcInit(unsigned int mask) { state().nTraceMask = mask; }

const char *qemIpcErrorToStr(int n)
{
    if (n >= 0 && n < static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return kTexts[n];
    if (n >= 800 && n <= 808)
        return kReplyTexts[n - 800];
    return nullptr;
}

void _ipcGenerateSignature(const uint8_t *pKey32, const uint8_t *pHeader, const QEM_IPC_SEG *pSegs, int nSegs,
                           int bRecvLens, uint8_t *pBlock52)
{
    uint8_t pad[64];
    uint8_t inner[32];
    QEM_HASH_CTX ctx;
    std::memset(pad, 0x36, sizeof pad);
    for (int i = 0; i < 32; ++i)
        pad[i] ^= pKey32[i];
    qemHash2Start(&ctx);
    qemHash2ProcessSome(&ctx, pad, sizeof pad);
    qemHash2ProcessSome(&ctx, pHeader, kHeaderSize);
    for (int i = 0; i < nSegs; ++i) {
        int32_t len = bRecvLens ? pSegs[i].nRecvLen : pSegs[i].nLen;
        if (len > 0)
            qemHash2ProcessSome(&ctx, pSegs[i].pData, static_cast<uint32_t>(len));
    }
    qemHash2Finish(&ctx, inner);
    std::memset(pad, 0x5c, sizeof pad);
    for (int i = 0; i < 32; ++i)
        pad[i] ^= pKey32[i];
    std::memset(pBlock52, 0, kSigSize);
    qemHash2Start(&ctx);
    qemHash2ProcessSome(&ctx, pad, sizeof pad);
    qemHash2ProcessSome(&ctx, inner, sizeof inner);
    qemHash2Finish(&ctx, pBlock52 + kSigDigestAt);
    qemMemClear(pad, sizeof pad);
    qemMemClear(inner, sizeof inner);
    qemMemClear(&ctx, sizeof ctx);
}

int qemIpcSendMsg(QEM_IPC_CONN *hConn, void *pReserved, const QEM_IPC_MSG *pMsg)
{
    (void)pReserved;
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (pMsg == nullptr || pMsg->numSegs < 0 || pMsg->numSegs > QEM_IPC_MAX_SEGS)
        return fail(QEM_IPC_E_INVALID_ARG, "qemIpcSendMsg: invalid message");
    for (int i = 0; i < pMsg->numSegs; ++i)
        if (pMsg->segs[i].nLen <= 0 || pMsg->segs[i].pData == nullptr)
            return fail(QEM_IPC_E_INVALID_ARG, "qemIpcSendMsg: empty segment");
    QEM_IPC_SIGN *sign = hConn->pSign;
    const bool signing = sign != nullptr && (sign->flags & 0x2);

    uint32_t flags = pMsg->flags & QEM_IPC_MSG_CALLER_MASK;
    if (!(hConn->flags & QEM_IPC_CONN_EXPLICIT_USER) && (are_daemon() || qemIsCallerPrivileged(0) == 0))
        flags |= QEM_IPC_MSG_PRIVILEGED;
    if (signing)
        flags |= QEM_IPC_MSG_SIGNED;
    int32_t seq = pMsg->seqNum;
    if (signing)
        seq = sign->nNextSendSeq++;

    const bool net = net_order(hConn);
    uint8_t hdr[kHeaderSize] = {};
    put_word(hdr, kOffMagic, kMagic, net);
    put_word(hdr, kOffFlags, flags, net);
    put_word(hdr, kOffApplId, static_cast<uint32_t>(pMsg->applId), net);
    put_word(hdr, kOffFuncId, static_cast<uint32_t>(pMsg->funcId), net);
    put_word(hdr, kOffSeq, static_cast<uint32_t>(seq), net);
    put_word(hdr, kOffReply, static_cast<uint32_t>(pMsg->replyCode), net);
    put_word(hdr, kOffUser1, static_cast<uint32_t>(pMsg->user1), net);
    put_word(hdr, kOffUser2, static_cast<uint32_t>(pMsg->user2), net);
    put_word(hdr, kOffUser3, static_cast<uint32_t>(pMsg->user3), net);
    put_word(hdr, kOffPid, static_cast<uint32_t>(qemGetPid()), net);
    put_word(hdr, kOffUser4, static_cast<uint32_t>(pMsg->user4), net);
    for (int i = 0; i < pMsg->numSegs; ++i)
        put_word(hdr, kOffSegLens + 4 * static_cast<size_t>(i), static_cast<uint32_t>(pMsg->segs[i].nLen), net);

    uint8_t sig[kSigSize];
    struct iovec iov[2 + QEM_IPC_MAX_SEGS];
    int n = 0;
    size_t total = kHeaderSize;
    iov[n].iov_base = hdr;
    iov[n++].iov_len = kHeaderSize;
    if (signing) {
        _ipcGenerateSignature(sign->key, hdr, pMsg->segs, pMsg->numSegs, 0, sig);
        iov[n].iov_base = sig;
        iov[n++].iov_len = kSigSize;
        total += kSigSize;
    }
    for (int i = 0; i < pMsg->numSegs; ++i) {
        iov[n].iov_base = pMsg->segs[i].pData;
        iov[n++].iov_len = static_cast<size_t>(pMsg->segs[i].nLen);
        total += static_cast<size_t>(pMsg->segs[i].nLen);
    }
    QEM_TRACE_D2(QEM_MOD_IPC, "Sending header [fd=%d] appl=%d func=%d segs=%d", hConn->fd, pMsg->applId,
                 pMsg->funcId, pMsg->numSegs);
    if (dumping()) {
        trace_header(hConn, "sent", hdr);
        for (int i = 0; i < pMsg->numSegs; ++i)
            trace_segment(hConn, "sent", i, pMsg->segs[i].pData, static_cast<uint32_t>(pMsg->segs[i].nLen));
    }

    // One gather write; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    struct msghdr mh;
    std::memset(&mh, 0, sizeof mh);
    mh.msg_iov = iov;
    mh.msg_iovlen = static_cast<size_t>(n);
    ssize_t sent;
    do {
        sent = ::sendmsg(hConn->fd, &mh, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    int rc = 0;
    if (sent < 0) {
        int e = errno;
        if (e == EPIPE || e == ECONNRESET || e == ENOTCONN) {
            rc = QEM_IPC_E_DROPPED;
        } else {
            char detail[32];
            std::snprintf(detail, sizeof detail, "[fd=%u] ", static_cast<unsigned>(hConn->fd));
            QEM_RECORD_ERROR(QEM_MOD_IPC, QEM_IPC_E_WRITEV, e, "writev() failed on message send", detail,
                             QEM_REI_RECORD);
            rc = QEM_IPC_E_WRITEV;
        }
    } else if (static_cast<size_t>(sent) != total) {
        rc = QEM_IPC_E_SHORT_WRITE;
    }
    if (rc != 0)
        QEM_TRACE_E(QEM_MOD_IPC, "Error during send, handle=%p, nRc=%u", static_cast<void *>(hConn),
                    static_cast<unsigned>(rc));
    return rc;
}

int qemIpcFreeMsgMemory(QEM_IPC_MSG *pMsg)
{
    if (pMsg == nullptr || (pMsg->allocMask & ~0xffu) != 0)
        return QEM_IPC_E_INVALID_ARG;
    // A segment the allocator does not know (freed twice, or never ours) is refused before any
    // segment is freed: the allocator's own free would end the process.
    for (int i = 0; i < QEM_IPC_MAX_SEGS; ++i) {
        void *p = pMsg->segs[i].pData;
        if ((pMsg->allocMask & (1u << i)) && p != nullptr && !iqemMemIsTracked(p)) {
            QEM_TRACE_E(QEM_MOD_IPC, "IPC segment being freed is corrupt [%p]", p);
            return QEM_IPC_E_FREE_CORRUPT;
        }
    }
    for (int i = 0; i < QEM_IPC_MAX_SEGS; ++i) {
        if ((pMsg->allocMask & (1u << i)) && pMsg->segs[i].pData != nullptr) {
            QEM_FREE(pMsg->segs[i].pData);
            pMsg->segs[i].pData = nullptr;
        }
    }
    pMsg->allocMask = 0;
    return 0;
}

int qemIpcRecvMsg(QEM_IPC_CONN *hConn, int nTimeoutSecs, QEM_IPC_MSG *pMsg)
{
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (pMsg == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    pMsg->allocMask = 0;
    uint8_t hdr[kHeaderSize];
    uint8_t sig[kSigSize];
    size_t got = 0;
    int rc = recv_exact(hConn, hdr, kHeaderSize, nTimeoutSecs, false, &got);
    const bool net = net_order(hConn);
    uint32_t lens[QEM_IPC_MAX_SEGS] = {};
    bool signed_msg = false;
    int32_t wire_seq = 0;
    if (rc == 0) {
        pMsg->flags = get_word(hdr, kOffFlags, net);
        pMsg->applId = static_cast<int32_t>(get_word(hdr, kOffApplId, net));
        pMsg->funcId = static_cast<int32_t>(get_word(hdr, kOffFuncId, net));
        wire_seq = static_cast<int32_t>(get_word(hdr, kOffSeq, net));
        pMsg->seqNum = wire_seq;
        pMsg->replyCode = static_cast<int32_t>(get_word(hdr, kOffReply, net));
        pMsg->user1 = static_cast<int32_t>(get_word(hdr, kOffUser1, net));
        pMsg->user2 = static_cast<int32_t>(get_word(hdr, kOffUser2, net));
        pMsg->user3 = static_cast<int32_t>(get_word(hdr, kOffUser3, net));
        pMsg->senderPid = static_cast<int32_t>(get_word(hdr, kOffPid, net));
        pMsg->user4 = static_cast<int32_t>(get_word(hdr, kOffUser4, net));
        for (int i = 0; i < QEM_IPC_MAX_SEGS; ++i) {
            lens[i] = get_word(hdr, kOffSegLens + 4 * static_cast<size_t>(i), net);
            pMsg->segs[i].nRecvLen = static_cast<int32_t>(lens[i]);
        }
        if (dumping())
            trace_header(hConn, "received", hdr);
        if (get_word(hdr, kOffMagic, net) != kMagic)
            rc = QEM_IPC_E_CORRUPT;
    }
    if (rc == 0) {
        // Lengths are the peer's word: one beyond what the allocator grants
        // is refused before anything is read into it.
        for (int i = 0; i < QEM_IPC_MAX_SEGS && lens[i] != 0; ++i)
            if (lens[i] > QEM_MEM_MAX_SIZE)
                rc = fail(QEM_IPC_E_NO_MEMORY, "IPC segment length beyond the allocation limit");
    }
    if (rc == 0 && (pMsg->flags & QEM_IPC_MSG_SIGNED)) {
        signed_msg = true;
        rc = recv_exact(hConn, sig, kSigSize, -1, true, &got);
    }
    const int offered = pMsg->numSegs;
    if (rc == 0) {
        pMsg->numSegs = 0;
        for (int i = 0; i < QEM_IPC_MAX_SEGS && lens[i] != 0; ++i) {
            if (i >= offered) {
                rc = QEM_IPC_E_TOO_MANY_SEGS;
                break;
            }
            QEM_IPC_SEG &seg = pMsg->segs[i];
            if (seg.pData == nullptr) {
                seg.pData = QEM_MALLOC(lens[i], kSegMemClass, 0);
                if (seg.pData == nullptr) {
                    rc = QEM_IPC_E_NO_MEMORY;
                    break;
                }
                pMsg->allocMask |= 1u << i;
            } else if (seg.nLen < 0 || static_cast<uint32_t>(seg.nLen) < lens[i]) {
                QEM_TRACE_E(QEM_MOD_IPC, "MSG overflow for segment %d: pData=%p, neededSpace=%u, availSpace=%d", i,
                            seg.pData, lens[i], seg.nLen);
                rc = QEM_IPC_E_SEG_OVERFLOW;
                break;
            }
            rc = recv_exact(hConn, seg.pData, lens[i], -1, true, &got);
            if (rc != 0)
                break;
            if (dumping())
                trace_segment(hConn, "received", i, seg.pData, lens[i]);
            pMsg->numSegs++;
        }
    }
    QEM_IPC_SIGN *sign = hConn->pSign;
    if (rc == 0 && sign != nullptr) {
        if (signed_msg) {
            uint8_t want[kSigSize];
            _ipcGenerateSignature(sign->key, hdr, pMsg->segs, pMsg->numSegs, 1, want);
            if (!same_bytes(want, sig, kSigSize)) {
                rc = QEM_IPC_E_DIGEST;
            } else {
                if (!sign->bRecvStarted)
                    sign->bRecvStarted = 1;
                else if (wire_seq != sign->nNextRecvSeq)
                    pMsg->flags |= QEM_IPC_MSG_OUT_OF_SEQ;
                sign->nNextRecvSeq = static_cast<int32_t>(static_cast<uint32_t>(wire_seq) + 1u);
            }
        } else if (sign->bRecvStarted) {
            rc = QEM_IPC_E_DIGEST;
        }
    }
    if (rc != 0) {
        qemIpcFreeMsgMemory(pMsg);
        trace_recv_failure(hConn, rc);
    }
    return rc;
}

int qemIpcSendRaw(QEM_IPC_CONN *hConn, const void *pData, int nLength)
{
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (pData == nullptr || nLength < 0)
        return QEM_IPC_E_INVALID_ARG;
    int sent = 0;
    return qemSockSend(hConn->pSock, pData, nLength, 0, &sent);
}

int _ipcRecvRaw(QEM_IPC_CONN *hConn, int nTimeoutSecs, void *pBuffer, int nLength, int *pnReceived)
{
    if (pnReceived != nullptr)
        *pnReceived = 0;
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (pBuffer == nullptr || nLength < 0 || pnReceived == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    size_t got = 0;
    int rc = recv_exact(hConn, pBuffer, static_cast<size_t>(nLength), nTimeoutSecs, false, &got);
    *pnReceived = static_cast<int>(got);
    return rc;
}

int qemIpcRecvRaw(QEM_IPC_CONN *hConn, void *pBuffer, int nLength, int nTimeoutSecs, int *pnReceived)
{
    return _ipcRecvRaw(hConn, nTimeoutSecs, pBuffer, nLength, pnReceived);
}

int qemIpcExtractSock(QEM_IPC_CONN *hConn, QEM_SOCKET_CB **ppSock)
{
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (ppSock == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    *ppSock = hConn->pSock;
    return 0;
}

int qemIpcSendAuthMsg2(QEM_IPC_CONN *hConn, const char *pszDaemon, const char *pszUser, int nAuthFlags)
{
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    char user[64];
    QEM_IPC_MSG req;
    std::memset(&req, 0, sizeof req);
    const char *daemon = pszDaemon != nullptr ? pszDaemon : "";
    auto failed = [&](int rc, const char *text) {
        char shown_daemon[QEM_TRACE_TEXT_SIZE(64)], shown_user[QEM_TRACE_TEXT_SIZE(sizeof user)];
        QEM_TRACE_E(QEM_MOD_IPC, "%s [%s: %s]", text, qemTraceText(daemon, shown_daemon, sizeof shown_daemon),
                    qemTraceText(user, shown_user, sizeof shown_user));
        return rc;
    };
    if (pszUser != nullptr) {
        std::snprintf(user, sizeof user, "%s", pszUser);
        hConn->flags |= QEM_IPC_CONN_EXPLICIT_USER;
        req.user1 = 1;
    } else {
        user[0] = '\0';
        int rc = qemGetUserName(user, sizeof user, QEM_USER_AUTH);
        if (rc != 0)
            return failed(rc, "Unable to obtain user name (qemGetUserName(_DOMAIN))");
    }
    if (nAuthFlags & QEM_IPC_AUTH_BIT1)
        req.user1 |= 2;
    req.applId = 10000;
    req.funcId = 7;
    req.numSegs = 1;
    req.segs[0].pData = user;
    req.segs[0].nLen = static_cast<int32_t>(std::strlen(user) + 1);
    int rc = qemIpcSendMsg(hConn, nullptr, &req);
    hConn->flags &= ~QEM_IPC_CONN_EXPLICIT_USER;
    if (rc != 0)
        return failed(rc, "Unable to send Authenticate rqst to daemon (qemIpcSendMsg)");
    QEM_IPC_MSG reply;
    std::memset(&reply, 0, sizeof reply);
    rc = qemIpcRecvMsg(hConn, kAuthTimeoutSecs, &reply);
    if (rc != 0)
        return failed(rc, "Unable to receive Authenticate reply from daemon (qemIpcRecvMsg)");
    qemIpcFreeMsgMemory(&reply);
    const int code = reply.replyCode;
    if (code == 0 || (code >= QEM_IPC_R_APPL_UNKNOWN && code <= QEM_IPC_R_SHUTTING_DOWN &&
                      code != QEM_IPC_R_NOT_PERMITTED))
        return 0;
    if (code == QEM_IPC_R_NOT_PERMITTED) {
        if (nAuthFlags & QEM_IPC_AUTH_TRACE_REFUSAL)
            failed(0, "Unauthorized to make use of daemon");
        return QEM_IPC_E_UNAUTHORIZED;
    }
    return failed(QEM_IPC_E_UNAUTHORIZED, "Daemon rejected authenticate rqst with invalid nReplyCode");
}

int qemIpcSendAuthMsg(QEM_IPC_CONN *hConn, const char *pszDaemon, int nAuthFlags)
{
    return qemIpcSendAuthMsg2(hConn, pszDaemon, nullptr, nAuthFlags);
}

} // extern "C"
