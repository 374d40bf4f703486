// opbipc_int.h - wire layout of the IPC header and the module state shared by
// the message and connection halves of the IPC layer (and by tests).
#ifndef OPBIPC_INT_H
#define OPBIPC_INT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qem/qem_ipc.h"

namespace qemipc {

// ---- wire ------------------------------------------------------------------
constexpr uint32_t kMagic = 0x69706361u; // "ipca" when the word is big-endian
constexpr size_t kHeaderSize = 112;
constexpr size_t kSigSize = 52;    // 20 zero bytes, then the 32-byte HMAC-SHA-256
constexpr size_t kSigDigestAt = 20;
// Byte offsets of the header words.
constexpr size_t kOffMagic = 0, kOffFlags = 4, kOffApplId = 24, kOffFuncId = 28, kOffSeq = 32, kOffReply = 36,
                 kOffUser1 = 40, kOffUser2 = 44, kOffUser3 = 48, kOffPid = 52, kOffUser4 = 56, kOffSegLens = 84;
static_assert(kOffSegLens + 4 * QEM_IPC_MAX_SEGS + 8 == kHeaderSize, "header ends with 8 zero bytes");
constexpr uint32_t kWireFlagsCleared = 0x00fff000u; // bits 12..23: never taken from a caller

// A header word in network order (TCP by named port on a host that needs
// conversion) or in the host's own order.
inline void put_word(uint8_t *hdr, size_t off, uint32_t v, bool net)
{
    if (net) {
        hdr[off] = static_cast<uint8_t>(v >> 24);
        hdr[off + 1] = static_cast<uint8_t>(v >> 16);
        hdr[off + 2] = static_cast<uint8_t>(v >> 8);
        hdr[off + 3] = static_cast<uint8_t>(v);
    } else {
        std::memcpy(hdr + off, &v, 4);
    }
}
inline uint32_t get_word(const uint8_t *hdr, size_t off, bool net)
{
    if (net)
        return static_cast<uint32_t>(hdr[off]) << 24 | static_cast<uint32_t>(hdr[off + 1]) << 16 |
               static_cast<uint32_t>(hdr[off + 2]) << 8 | hdr[off + 3];
    uint32_t v;
    std::memcpy(&v, hdr + off, 4);
    return v;
}

// ---- module state ------------------------------------------------------------
// Runs the module start once; answers its result (nInitRc).
int start();
// The host's byte order differs from network order.
bool need_ntohl();
bool are_daemon();
// The IPC directory, created (0755) when missing: 0, or 700001015.
int ipc_dir(std::string *out);
// The connection keeps its header words in network order on the wire.
inline bool net_order(const QEM_IPC_CONN *c)
{
    return (c->flags & QEM_IPC_CONN_TCP) && !(c->flags & QEM_IPC_CONN_ANON) && need_ntohl();
}
bool valid(const QEM_IPC_CONN *c);
void count_open(int delta);

// Seconds that a message may stall once its first byte has arrived.
constexpr int kDefaultStallLimitSecs = 60;
int stall_limit_secs();

// Reads exactly len bytes. first_timeout (seconds, < 0: no limit) bounds the
// wait for the first byte when in_message is false; every other wait is
// bounded by the stall limit.
int recv_exact(QEM_IPC_CONN *c, void *buf, size_t len, int first_timeout, bool in_message, size_t *got);

} // namespace qemipc

extern "C" {
// Test seam: the inactivity limit after a message's first byte (seconds;
// 0 or less restores the default). Answers the previous limit.
int iqemIpcSetStallLimit(int nSeconds);
// The signature block over a finished wire header and segments.
void _ipcGenerateSignature(const uint8_t *pKey32, const uint8_t *pHeader, const QEM_IPC_SEG *pSegs, int nSegs,
                           int bRecvLens, uint8_t *pBlock52);
int _ipcRecvRaw(QEM_IPC_CONN *hConn, int nTimeoutSecs, void *pBuffer, int nLength, int *pnReceived);
int _ipcSetAddressUDS(const char *pszName, QEM_SOCK_ADDR_LIST *pList, int bRemoveStale);
}

#endif
