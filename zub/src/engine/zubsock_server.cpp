// zubsock_server.cpp - the server of the socket transport: listener, main
// loop, the per-connection request handler and the server's side of one
// array command.
//
// Any local user can reach the server, so no peer may hold it: the main loop
// reads the requests of all its connections side by side, each header and
// each request's data within a deadline of its own (the daemon option
// socket_server_timeout, seconds), and runs one complete request at a time.
// Request data are bounded by the largest request of the transport and kept
// only as they arrive.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "plat/plat_clock.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_dmnopt.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_scsi.h"
#include "zub/zub_sock.h"
#include "zub_internal.h"
#include "zubsock_internal.h"
#include "zubsock_wire.h"

namespace {

constexpr int kBacklog = 1024;
constexpr size_t kMaxConnections = 64;   // read side by side; more wait in the backlog
constexpr size_t kDataChunk = 4096;
constexpr int64_t kNsPerSec = 1000000000LL;
constexpr int kNoopResult = -999999;
constexpr int kShutdownResult = -999991;

std::atomic<int> g_should_exit{0};

static_assert(zub::kSockRequestDataMax == sizeof(zubsock::SyscParms), "the parameter image bounds request data");

void sock_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void sock_log(const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    SockLog("eXhandleSocketRequest", text);
}

void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    zub::vtracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, format, ap);
    va_end(ap);
}

struct Block {
    void *p = nullptr;
    Block() = default;
    explicit Block(size_t n) : p(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    ~Block() { reset(); }
    void reset()
    {
        qemFreeF(p, __FILE__, __LINE__);
        p = nullptr;
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

// The peer's address in binary, IPv4-mapped IPv6 taken as IPv4.
bool peer_binary(const struct sockaddr *sa, socklen_t len, int *family, unsigned char out[16])
{
    if (sa == nullptr)
        return false;
    if (sa->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        std::memcpy(out, &in->sin_addr, 4);
        *family = AF_INET;
        return true;
    }
    if (sa->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            std::memcpy(out, in6->sin6_addr.s6_addr + 12, 4);
            *family = AF_INET;
        } else {
            std::memcpy(out, in6->sin6_addr.s6_addr, 16);
            *family = AF_INET6;
        }
        return true;
    }
    return false;
}

std::string allow_option()
{
    QEM_STRING s;
    qemStrInit(&s);
    (void)qemDaemonGetOption("global", "socket_server_allow", QEM_DMNOPT_NO_LOG, nullptr, &s, "");
    std::string v = qemStrText(&s) != nullptr ? qemStrText(&s) : "";
    qemStrFree(&s);
    return v;
}

void peer_text(const struct sockaddr *sa, char *out, size_t size, int *port)
{
    out[0] = '\0';
    *port = 0;
    if (sa->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        ::inet_ntop(AF_INET, &in->sin_addr, out, static_cast<socklen_t>(size));
        *port = ntohs(in->sin_port);
    } else if (sa->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, out, static_cast<socklen_t>(size));
        *port = ntohs(in6->sin6_port);
    }
}

// Ends the connection of a handler: close, and answer rc.
int end_connection(int sd, int rc)
{
    ZUB_socket_close(sd);
    return rc;
}

int64_t now_ns() { return plat_clock_monotonic_ns(); }

void debug_sleep()
{
    if (iqemInitGetenv("SDEBUG_GKP_SLEEP", nullptr, 0, 0) != nullptr) {
        trace("sleeping 10");
        plat_sleep(10);
        trace("awakening");
        plat_sleep(1);
    }
}

// Waits until sd is ready for events or the deadline passes: 1 ready, 0 the
// deadline passed, -1 a failure. On the virtual clock the socket is looked
// at without blocking and the waits are slept virtually.
int wait_for(int sd, short events, int64_t deadline)
{
    for (;;) {
        const int64_t left_ms = (deadline - now_ns()) / 1000000;
        if (left_ms <= 0)
            return 0;
        const int slice = left_ms > 1000 ? 1000 : static_cast<int>(left_ms);
        const bool virtual_clock = plat_vclock_active() != 0;
        struct pollfd pf = {sd, events, 0};
        const int r = ::poll(&pf, 1, virtual_clock ? 0 : slice);
        if (r > 0)
            return 1;
        if (r < 0 && errno != EINTR)
            return -1;
        if (r == 0 && virtual_clock)
            plat_sleep_ms(static_cast<unsigned>(slice));
    }
}

// Sends all n bytes before the deadline: 0, or a socket code.
int send_all(int sd, const void *data, size_t n, int64_t deadline)
{
    sock_log("send sd=%4d sendlngth=%d", sd, static_cast<int>(n));
    const auto *p = static_cast<const unsigned char *>(data);
    while (n > 0) {
        const ssize_t k = ::send(sd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int w = wait_for(sd, POLLOUT, deadline);
            if (w == 0)
                return ZUB_SOCK_TIMEOUT;
            if (w < 0)
                return eval_sock_error(errno, 0);
            continue;
        }
        return eval_sock_error(errno, 0);
    }
    return 0;
}

// The seconds a header, or a request's data, may take to arrive: the daemon
// option socket_server_timeout (1 up to 604800), else 30.
int read_seconds()
{
    QEM_STRING s;
    qemStrInit(&s);
    (void)qemDaemonGetOption("global", "socket_server_timeout", QEM_DMNOPT_NO_LOG, nullptr, &s, "");
    const std::string v = qemStrText(&s) != nullptr ? qemStrText(&s) : "";
    qemStrFree(&s);
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        return zub::kSockReadSecondsDefault;
    const long n = std::strtol(v.c_str(), nullptr, 10);
    return n >= 1 && n <= ZUB_SOCK_DEFAULT_TIMEOUT ? static_cast<int>(n) : zub::kSockReadSecondsDefault;
}

// One request of a connection as it arrives: the header, then its data.
struct Request {
    unsigned char head[sizeof(zubsock::Header)];
    size_t head_got = 0;
    uint32_t length = 0;
    int function_id = 0;
    bool keep_data = false;         // the function reads the data; others are dropped
    std::vector<unsigned char> data; // grows with what has arrived
    uint32_t data_got = 0;
    int64_t deadline = 0;           // of the header, then of the data
    int fail_rc = 0;

    void start(int seconds)
    {
        head_got = 0;
        length = 0;
        function_id = 0;
        keep_data = false;
        data.clear();
        data.shrink_to_fit();
        data_got = 0;
        deadline = now_ns() + seconds * kNsPerSec;
        fail_rc = 0;
    }
    bool in_data() const { return head_got == sizeof head; }
    const zubsock::Header &header() const { return *reinterpret_cast<const zubsock::Header *>(head); }
};

enum class Step { More, Ready, Failed };

// The header is complete: checks it. false (with q.fail_rc) refuses it.
bool accept_header(int sd, Request &q, int seconds, uint64_t ctx)
{
    const zubsock::Header &h = q.header();
    sock_log("recv sd=%4d sts=%d receiving header", sd, 0);
    // A peer that does not speak this protocol gets no action at all.
    if (std::memcmp(h.eye, zubsock::kEyeCatcher, sizeof h.eye) != 0 || get_be32(h.version) != zubsock::kVersion) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "request header without eye catcher or version 0x%08x, closing sd=%d", zubsock::kVersion, sd);
        q.fail_rc = -1;
        return false;
    }
    if (getVerbosity() != 0) {
        trace("in_zub_ip_socket_hdr");
        eXPrintBuffer(static_cast<int>(sizeof h), &h, nullptr, nullptr, nullptr, ctx);
    }
    q.length = get_be32(h.data_length);
    q.function_id = h.function_id;
    // No function takes more than the parameter image of an array command;
    // a longer announcement is refused before anything is kept.
    if (q.length > zub::kSockRequestDataMax) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "request data length %u above the %u bytes any function takes, closing sd=%d", q.length,
                    static_cast<unsigned>(zub::kSockRequestDataMax), sd);
        q.fail_rc = -2;
        return false;
    }
    q.keep_data = q.function_id == zubsock::kFnSyscall || q.function_id == zubsock::kFnSpKeep ||
                  q.function_id == zubsock::kFnSpClose;
    q.deadline = now_ns() + seconds * kNsPerSec;
    return true;
}

// Reads what sd holds, without waiting, into the request.
Step pump(int sd, Request &q, int seconds, uint64_t ctx)
{
    for (;;) {
        const bool data = q.in_data();
        if (data && q.data_got == q.length)
            return Step::Ready;
        unsigned char chunk[kDataChunk];
        unsigned char *to = data ? chunk : q.head + q.head_got;
        const size_t want = data ? std::min<size_t>(kDataChunk, q.length - q.data_got) : sizeof q.head - q.head_got;
        const ssize_t n = ::recv(sd, to, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Step::More;
        if (n <= 0) {
            const int sts = n == 0 ? ZUB_SOCK_CLOSED : eval_sock_error(errno, ctx);
            if (data) {
                sock_log("recv sd=%4d sts=%d receiving data function_id=%d", sd, sts, q.function_id);
                sock_log("recv sd=%4d sts=%d CONVERTING sts to -2", sd, sts);
                q.fail_rc = -2;
            } else {
                sock_log("recv sd=%4d sts=%d receiving header", sd, sts);
                sock_log("recv sd=%4d sts=%d CONVERTING sts to -1 !!!!", sd, sts);
                q.fail_rc = -1;
            }
            return Step::Failed;
        }
        if (!data) {
            q.head_got += static_cast<size_t>(n);
            if (q.in_data() && !accept_header(sd, q, seconds, ctx))
                return Step::Failed;
            continue;
        }
        if (q.keep_data) {
            try {
                q.data.insert(q.data.end(), chunk, chunk + n);
            } catch (const std::bad_alloc &) {
                q.fail_rc = ZUB_CALLOC_FAILURE;
                return Step::Failed;
            }
        }
        q.data_got += static_cast<uint32_t>(n);
        if (q.data_got == q.length)
            sock_log("recv sd=%4d sts=%d receiving data function_id=%d", sd, 0, q.function_id);
    }
}

// The request's deadline passed before it was complete.
int expire(int sd, const Request &q)
{
    zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "no complete request %s within the time-out, closing sd=%d",
                q.in_data() ? "data" : "header", sd);
    if (q.in_data()) {
        sock_log("recv sd=%4d sts=%d CONVERTING sts to -2", sd, ZUB_SOCK_TIMEOUT);
        return -2;
    }
    sock_log("recv sd=%4d sts=%d CONVERTING sts to -1 !!!!", sd, ZUB_SOCK_TIMEOUT);
    return -1;
}

// Runs a complete request and sends its reply. *keep: the connection waits
// for its next request; otherwise the caller closes it and the result is
// the handler's.
int execute(int sd, Request &q, int seconds, uint64_t ctx, bool *keep)
{
    *keep = false;
    const zubsock::Header &h = q.header();
    char device[zubsock::kServerDeviceNameMax + 1];
    size_t n = 0;
    while (n < zubsock::kServerDeviceNameMax && h.device_name[n] != 0) {
        device[n] = static_cast<char>(h.device_name[n]);
        ++n;
    }
    device[n] = '\0';
    char shown[QEM_TRACE_TEXT_SIZE(zubsock::kServerDeviceNameMax)];
    trace("received syscall request to device <%s>", qemTraceText(device, shown, sizeof shown));

    static const unsigned char kNoData = 0;
    const unsigned char *in = q.data.empty() ? &kNoData : q.data.data();
    const uint32_t length = q.data_got;
    const int function_id = q.function_id;
    int rc = -1;
    Block result;
    unsigned char *sp_result = nullptr;
    uint32_t result_length = 0;
    switch (function_id) {
    case zubsock::kFnSyscall:
        trace("Zubsocket syscall message received");
        result.p =
            qemMallocF(zubsock::kServerResultBufLen, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
        if (result.p == nullptr)
            return ZUB_CALLOC_FAILURE;
        rc = eXzelmSyscallViaIpSockets_ServerSide(device, in, length, static_cast<unsigned char *>(result.p),
                                                  zubsock::kServerResultBufLen, &result_length, ctx);
        break;
    case zubsock::kFnSpKeep:
    case zubsock::kFnSpClose:
        trace(function_id == zubsock::kFnSpKeep ? "Tarvik message received" : "Tarvik close message received");
        rc = eXhandleTarvikSocketRequest(in, &sp_result, &result_length, ctx);
        result.p = sp_result;
        if (rc != 0)
            result_length = 0;
        break;
    case zubsock::kFnNoop:
        trace("NO-OP received");
        return kNoopResult;
    case zubsock::kFnShutdown:
        trace("SHUTDOWN received");
        sock_log("SHUTDOWN received");
        g_should_exit.store(1);
        return kShutdownResult;
    default:
        rc = -1;
        break;
    }
    q.data.clear();
    q.data.shrink_to_fit();

    // Once the command ran, its image goes back whatever its result, so
    // that partial records and the array's status byte reach the client.
    const uint32_t send_length = result.p != nullptr ? result_length : 0;
    zubsock::Header r{};
    std::memcpy(r.eye, zubsock::kEyeCatcher, sizeof r.eye);
    put_be32(r.result, static_cast<uint32_t>(rc));
    put_be32(r.data_length, send_length);
    // A peer that does not read its reply is given the same time as a
    // request, so that it cannot hold the server either.
    const int64_t deadline = now_ns() + seconds * kNsPerSec;
    int sts = send_all(sd, &r, sizeof r, deadline);
    sock_log("recv sd=%4d sts=%d send header", sd, sts);
    if (sts != 0) {
        sock_log("recv sd=%4d sts=%d CONVERTING sts to -4", sd, sts);
        return -4;
    }
    if (send_length > 0) {
        sts = send_all(sd, result.p, send_length, deadline);
        sock_log("recv sd=%4d sts=%d send results data", sd, sts);
        if (sts != 0) {
            sock_log("recv sd=%4d sts=%d CONVERTING sts to -5", sd, sts);
            return -5;
        }
    }
    if (function_id == zubsock::kFnSpClose)
        return 0;
    *keep = true;
    return 0;
}

// A connection of the main loop.
struct Connection {
    int sd;
    Request q;
};

} // namespace

namespace zub {

bool sock_peer_allowed(const struct sockaddr *peer, socklen_t length, const char *list) noexcept
{
    int family = 0;
    unsigned char addr[16];
    if (!peer_binary(peer, length, &family, addr))
        return false;
    std::string text = list != nullptr ? list : allow_option();
    if (text.find_first_not_of(" \t") == std::string::npos)
        text = kSockAllowDefault;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            comma = text.size();
        std::string entry = text.substr(pos, comma - pos);
        pos = comma + 1;
        const size_t b = entry.find_first_not_of(" \t");
        const size_t e = entry.find_last_not_of(" \t");
        if (b == std::string::npos)
            continue;
        entry = entry.substr(b, e - b + 1);
        unsigned char want[16];
        if (::inet_pton(AF_INET, entry.c_str(), want) == 1) {
            if (family == AF_INET && std::memcmp(want, addr, 4) == 0)
                return true;
        } else if (::inet_pton(AF_INET6, entry.c_str(), want) == 1) {
            const auto *w = reinterpret_cast<const in6_addr *>(want);
            if (IN6_IS_ADDR_V4MAPPED(w)) {
                if (family == AF_INET && std::memcmp(want + 12, addr, 4) == 0)
                    return true;
            } else if (family == AF_INET6 && std::memcmp(want, addr, 16) == 0) {
                return true;
            }
        }
    }
    return false;
}

int sock_serve(int listen_sd, uint64_t ctx) noexcept
{
    const int seconds = read_seconds();
    std::vector<std::unique_ptr<Connection>> conns;
    auto close_all = [&]() {
        for (auto &c : conns)
            ZUB_socket_close(c->sd);
        conns.clear();
    };
    // The listener is looked at only when poll says so; a peer that went
    // away in between must not make accept wait.
    const int lflags = ::fcntl(listen_sd, F_GETFL);
    if (lflags >= 0)
        (void)::fcntl(listen_sd, F_SETFL, lflags | O_NONBLOCK);
    std::vector<struct pollfd> pfds;
    while (!g_should_exit.load()) {
        const bool room = conns.size() < kMaxConnections;
        int64_t nearest = now_ns() + kNsPerSec;
        try {
            pfds.assign(1, pollfd{listen_sd, static_cast<short>(room ? POLLIN : 0), 0});
            for (auto &c : conns) {
                pfds.push_back(pollfd{c->sd, POLLIN, 0});
                nearest = std::min(nearest, c->q.deadline);
            }
        } catch (const std::bad_alloc &) {
            close_all();
            ZUB_socket_close(listen_sd);
            return -4;
        }
        const int64_t wait_ms = std::max<int64_t>(0, (nearest - now_ns() + 999999) / 1000000);
        const bool virtual_clock = plat_vclock_active() != 0;
        int r = ::poll(pfds.data(), pfds.size(), virtual_clock ? 0 : static_cast<int>(std::min<int64_t>(wait_ms, 1000)));
        if (r < 0 && errno != EINTR) {
            close_all();
            ZUB_socket_close(listen_sd);
            return -3;
        }
        if (r == 0 && virtual_clock)
            plat_sleep_ms(static_cast<unsigned>(std::min<int64_t>(std::max<int64_t>(wait_ms, 1), 1000)));

        // The connections: what arrived, complete requests, passed deadlines.
        for (size_t i = 0; i < conns.size() && !g_should_exit.load();) {
            Connection &c = *conns[i];
            const bool ready = r > 0 && i + 1 < pfds.size() && pfds[i + 1].fd == c.sd && pfds[i + 1].revents != 0;
            int end_rc = 1; // 1: the connection stays
            if (ready || now_ns() >= c.q.deadline) {
                const Step st = pump(c.sd, c.q, seconds, ctx);
                if (st == Step::Failed) {
                    end_rc = c.q.fail_rc;
                } else if (st == Step::Ready) {
                    bool keep = false;
                    end_rc = execute(c.sd, c.q, seconds, ctx, &keep);
                    if (keep) {
                        end_rc = 1;
                        c.q.start(seconds);
                    }
                } else if (now_ns() >= c.q.deadline) {
                    end_rc = expire(c.sd, c.q);
                }
            }
            if (end_rc != 1) {
                ZUB_socket_close(c.sd);
                conns.erase(conns.begin() + static_cast<std::ptrdiff_t>(i));
                // The descriptors of pfds no longer line up: the rest waits
                // for the next round.
                r = 0;
                continue;
            }
            ++i;
        }
        if (g_should_exit.load() || !room || pfds[0].revents == 0)
            continue;

        sockaddr_storage peer{};
        socklen_t peer_len = sizeof peer;
        int c = ::accept4(listen_sd, reinterpret_cast<sockaddr *>(&peer), &peer_len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0 && (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (c < 0) {
            close_all();
            ZUB_socket_close(listen_sd);
            return -3;
        }
        char who[INET6_ADDRSTRLEN];
        int port = 0;
        peer_text(reinterpret_cast<sockaddr *>(&peer), who, sizeof who, &port);
        if (getVerbosity() != 0)
            trace("Connection from %s, port %d", who, port);
        // Whoever reaches the port may run any array command on any device
        // of this host, or stop the server: serve only the listed peers.
        if (!sock_peer_allowed(reinterpret_cast<sockaddr *>(&peer), peer_len, nullptr)) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "connection from %s, port %d refused: not in socket_server_allow", who, port);
            ZUB_socket_close(c);
            continue;
        }
        std::unique_ptr<Connection> conn(new (std::nothrow) Connection{c, Request{}});
        if (conn == nullptr) {
            ZUB_socket_close(c);
            close_all();
            ZUB_socket_close(listen_sd);
            return -4;
        }
        if (zub_thread_spawn() != 0) {
            // Served here, beside the other connections.
            debug_sleep();
            conn->q.start(seconds);
            try {
                conns.push_back(std::move(conn));
            } catch (const std::bad_alloc &) {
                ZUB_socket_close(c);
                close_all();
                ZUB_socket_close(listen_sd);
                return -4;
            }
        }
    }
    close_all();
    trace("Server exiting due to shutdown request");
    SockLog("eXZUB_socket_server_main_loop", "Server exiting due to shutdown request");
    ZUB_socket_close(listen_sd);
    return 0;
}

} // namespace zub

extern "C" {

int zub_thread_spawn(void)
{
    trace("Threads not supported");
    return -1;
}

int ZUB_sock_server_should_exit(void) { return g_should_exit.load(); }

int eXZUB_socket_server_init(int port, int *sd, uint64_t ctx)
{
    ZUB_FRAME("eXZUB_socket_server_init");
    (void)ctx;
    if (sd == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    trace("opening socket for listening on IPv4");
    int family = AF_INET;
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        trace("open of socket failed with errno=%d in IPv4 mode. Trying IPv6 mode", errno);
        family = AF_INET6;
        s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            trace("open of socket failed with errno=%d", errno);
            ZUB_LEAVE(-3);
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "Server Open New Socket sd=%4d", s);
    SockLog("eXZUB_socket_server_init", text);
    int on = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        trace("setting socket reuse option failed with errno=%d", errno);
    (void)setSockNoDelay(s);
    trace("binding to listening port");
    int rc;
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        rc = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        rc = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0) {
        trace("binding of socket failed with errno=%d", errno);
        ZUB_socket_close(s);
        ZUB_LEAVE(-3);
    }
    if (::listen(s, kBacklog) != 0) {
        ZUB_socket_close(s);
        ZUB_LEAVE(-4);
    }
    g_should_exit.store(0);
    *sd = s;
    ZUB_LEAVE(0);
}

int ZUB_socket_server_init(int port, int *sd) { return eXZUB_socket_server_init(port, sd, 0); }

int eXZUB_socket_server_main_loop(int port, int unused, uint64_t ctx)
{
    ZUB_FRAME("eXZUB_socket_server_main_loop");
    (void)unused;
    trace("Server started, using port %d (0x%x)", port, static_cast<unsigned>(port));
    int ls = -1;
    if (eXZUB_socket_server_init(port, &ls, ctx) != 0)
        ZUB_LEAVE(-1);
    ZUB_LEAVE(zub::sock_serve(ls, ctx));
}

int ZUB_socket_server_main_loop(int port) { return eXZUB_socket_server_main_loop(port, 0, 0); }

int handleSocketRequest(void *record)
{
    ZUB_FRAME("handleSocketRequest");
    if (record == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    auto *rec = static_cast<T_ZUB_SOCK_REQUEST *>(record);
    const int sd = rec->sd;
    const uint64_t ctx = rec->ctx;
    qemFreeF(rec, __FILE__, __LINE__);
    ZUB_LEAVE(eXhandleSocketRequest(sd, ctx));
}

int eXhandleSocketRequest(int sd, uint64_t ctx)
{
    ZUB_FRAME("eXhandleSocketRequest");
    debug_sleep();
    const int seconds = read_seconds();
    Request q;
    for (;;) {
        q.start(seconds);
        for (;;) {
            const Step st = pump(sd, q, seconds, ctx);
            if (st == Step::Ready)
                break;
            if (st == Step::Failed)
                ZUB_LEAVE(end_connection(sd, q.fail_rc));
            if (wait_for(sd, POLLIN, q.deadline) <= 0)
                ZUB_LEAVE(end_connection(sd, expire(sd, q)));
        }
        bool keep = false;
        const int rc = execute(sd, q, seconds, ctx, &keep);
        if (!keep)
            ZUB_LEAVE(end_connection(sd, rc));
    }
}

int eXzelmSyscallViaIpSockets_ServerSide(const char *device_name, const unsigned char *image, uint32_t image_length,
                                         unsigned char *result, uint32_t result_size, uint32_t *result_length,
                                         uint64_t ctx)
{
    ZUB_FRAME("eXzelmSyscallViaIpSockets_ServerSide");
    if (result_length != nullptr)
        *result_length = 0;
    if (device_name == nullptr || image == nullptr || result == nullptr || result_length == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (image_length < zubsock::kParmsHeadLen || result_size < sizeof(zubsock::SyscResults))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    const auto *img = reinterpret_cast<const zubsock::SyscParms *>(image);
    const uint32_t extra = get_be16(img->extra_parms_length);
    if (extra > 0 && extra <= zubsock::kExtraParmsMax && zubsock::kParmsHeadLen + extra > image_length) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "extra parameters of %u bytes beyond the %u bytes received", extra, image_length);
        ZUB_LEAVE(ZUB_BAD_PARMS);
    }

    T_ZUB_DEVICE *dev = eXopenRawDevice(device_name, 0, nullptr, ctx);
    if (dev == nullptr) {
        trace("failed opening the raw device\n");
        ZUB_LEAVE(-3);
    }
    Block parms_block(sizeof(zub_syscall_parms));
    Block results_block(sizeof(zub_syscall_results));
    Block extra_block;
    if (parms_block.p == nullptr || results_block.p == nullptr) {
        closeRawDevice(dev, device_name, 0);
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    auto *p = static_cast<zub_syscall_parms *>(parms_block.p);
    auto *r = static_cast<zub_syscall_results *>(results_block.p);
    p->syscall_id = get_be16(img->syscall_id);
    p->start_entry = get_be32(img->start_entry);
    p->entry_count = get_be32(img->entry_count);
    p->syscall_specific = get_be16(img->syscall_specific);
    p->remote_syscall_f = img->remote_syscall_f;
    p->vql_group_number = img->vql_group_number;
    p->socket_syscall_f = img->socket_syscall_f;
    p->use_local_memory_f = img->use_local_memory_f;
    p->syscall_specific_parm1 = img->syscall_specific_parm1;
    p->disable_host_dev_lock_f = img->disable_host_dev_lock_f;
    p->use_ext_data_buff_f = static_cast<int8_t>(img->use_ext_data_buff_f);
    p->disable_checksum_validation_f = static_cast<int8_t>(img->disable_checksum_validation_f);
    p->use_inlines_method_f = static_cast<int8_t>(img->use_inlines_method_f);
    p->director = get_be16(img->director);
    p->sys_parm_byte6 = img->sys_parm_byte6;
    p->sys_parm_byte7 = img->sys_parm_byte7;
    p->sys_f6_sub_command = img->sys_f6_sub_command;
    p->sys_f6_sub_format = img->sys_f6_sub_format;
    uint32_t *const parms[6] = {&p->sys_parm1, &p->sys_parm2, &p->sys_parm3, &p->sys_parm4, &p->sys_parm5, &p->sys_parm6};
    for (int i = 0; i < 6; ++i)
        *parms[i] = get_be32(img->sys_parm[i]);
    p->timeout = get_be32(img->timeout);
    std::memcpy(p->access_id, img->access_id, sizeof p->access_id);
    p->access_tag = get_be32(img->access_tag);
    if (extra > 0 && extra <= zubsock::kExtraParmsMax) {
        extra_block.p = qemMallocF(extra, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
        if (extra_block.p == nullptr) {
            closeRawDevice(dev, device_name, 0);
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        }
        std::memcpy(extra_block.p, img->extra_parms, extra);
        p->extra_parms_p = static_cast<unsigned char *>(extra_block.p);
        p->extra_parms_length = extra;
    }
    // No reply may outgrow the result image's data area.
    p->syscall_flags |= ZUB_SYSC_NEVER_LARGE;
    auto *out = reinterpret_cast<zubsock::SyscResults *>(result);
    const bool ext = p->use_ext_data_buff_f != 0;
    if (ext) {
        r->ext_data_buffer = out->data;
        r->ext_data_buffer_size = static_cast<uint32_t>(zubsock::kImageDataLen);
    }

    int rc = zelmSysCall(dev, nullptr, p, r, 0);

    size_t n = ext ? r->ext_data_length : r->data_length;
    if (n > zubsock::kImageDataLen) {
        n = zubsock::kImageDataLen;
        if (rc == 0)
            rc = ZUB_SYSCALL_MORE_DATA;
    }
    std::memset(out, 0, zubsock::kResultsHeadLen);
    put_be32(out->result, static_cast<uint32_t>(rc));
    put_be16(out->format, r->format);
    put_be16(out->number_of_records, static_cast<uint16_t>(r->number_of_records));
    put_be16(out->bytes_per_record, static_cast<uint16_t>(r->bytes_per_record));
    put_be16(out->first_record_number, static_cast<uint16_t>(r->first_record_number));
    put_be16(out->max_record_number, static_cast<uint16_t>(r->max_record_number));
    out->order17_return_code = r->order17_return_code;
    out->sys_f6_sub_format = p->sys_f6_sub_format;
    put_be16(out->data_length, static_cast<uint16_t>(n));
    if (!ext) {
        // The whole data area travels; a reply block with a smaller one
        // (the earlier level's) leaves the rest of the image zero.
        const size_t area = std::min(sizeof r->data, zubsock::kImageDataLen);
        std::memcpy(out->data, r->data, area);
        std::memset(out->data + area, 0, zubsock::kImageDataLen - area);
    }
    *result_length = static_cast<uint32_t>(sizeof(zubsock::SyscResults));
    closeRawDevice(dev, device_name, 0);
    ZUB_LEAVE(rc);
}

int zelmSyscallViaIpSockets_ServerSide(const char *device_name, const unsigned char *image, uint32_t image_length,
                                       unsigned char *result, uint32_t result_size, uint32_t *result_length)
{
    return eXzelmSyscallViaIpSockets_ServerSide(device_name, image, image_length, result, result_size,
                                                result_length, 0);
}

} // extern "C"
