// IPC messages as a peer sends them: the receive of the runtime's IPC layer over a socket pair,
// host or network order, with or without a signing record, into allocated or caller buffers.
// The first byte chooses: bit 0 network order (TCP by named port), bit 1 a signing connection,
// bit 2 caller buffers of 64 bytes, bits 3-5 the slots offered. Whatever arrives, the receive
// must not write past a caller's buffer, must own nothing after a failure, and must report
// segment lengths that fit what it received.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fuzz_common.h"
#include "opbipc_int.h"
#include "qem/qem_ipc.h"
#include "qem/qem_sock.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    iqemIpcSetStallLimit(1);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    std::vector<uint8_t> wire = in.rest();
    if (wire.size() > 60000)
        return 0;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return 0;
    // The whole message is in the socket and the writer gone: reads end, never stall.
    if (!wire.empty() && ::write(sv[1], wire.data(), wire.size()) != static_cast<ssize_t>(wire.size())) {
        ::close(sv[0]);
        ::close(sv[1]);
        return 0;
    }
    ::close(sv[1]);
    QEM_SOCKET_T sock = nullptr;
    FUZZ_CHECK(qemSockCreateFromFD(&sock, sv[0], 0) == 0);
    QEM_IPC_CONN conn;
    std::memset(&conn, 0, sizeof conn);
    conn.eyeCatcher = QEM_IPC_CONN_EYECATCHER;
    conn.flags = QEM_IPC_CONN_SOCKET | ((mode & 1) ? QEM_IPC_CONN_TCP : QEM_IPC_CONN_UDS);
    conn.pSock = sock;
    conn.fd = sv[0];
    conn.portFd = -1;
    QEM_IPC_SIGN sign;
    std::memset(&sign, 0, sizeof sign);
    if (mode & 2) {
        sign.flags = 0x2;
        std::memset(sign.key, 0x5a, sizeof sign.key);
        conn.pSign = &sign;
    }
    static uint8_t bufs[QEM_IPC_MAX_SEGS][64 + 16];
    QEM_IPC_MSG m;
    std::memset(&m, 0, sizeof m);
    m.numSegs = (mode >> 3) & 7;
    if (mode & 4)
        for (int i = 0; i < QEM_IPC_MAX_SEGS; ++i) {
            std::memset(bufs[i], 0xee, sizeof bufs[i]);
            m.segs[i] = {bufs[i], 64, 0};
        }
    for (int round = 0; round < 3; ++round) {
        const int offered = m.numSegs;
        int rc = qemIpcRecvMsg(&conn, 0, &m);
        if (mode & 4)
            for (int i = 0; i < QEM_IPC_MAX_SEGS; ++i)
                for (size_t b = 64; b < sizeof bufs[i]; ++b)
                    FUZZ_CHECK(bufs[i][b] == 0xee);
        if (rc != 0) {
            FUZZ_CHECK(m.allocMask == 0);
            break;
        }
        FUZZ_CHECK(m.numSegs <= offered && m.numSegs <= QEM_IPC_MAX_SEGS);
        for (int i = 0; i < m.numSegs; ++i) {
            FUZZ_CHECK(m.segs[i].nRecvLen > 0);
            if (mode & 4)
                FUZZ_CHECK(m.segs[i].nRecvLen <= 64);
        }
        FUZZ_CHECK(qemIpcFreeMsgMemory(&m) == 0);
        m.numSegs = offered;
    }
    qemIpcFreeMsgMemory(&m);
    qemSockCloseSocket(sock);
    return 0;
}
