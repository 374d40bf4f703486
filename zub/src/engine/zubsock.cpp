// zubsock.cpp - the socket transport of array commands: the helpers both
// sides share (send, peek-and-receive in 10-second rounds, error mapping)
// and the client (connection, one exchange, an array command over it).

#include "zub/zub_sock.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/plat_clock.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_sock.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub_internal.h"
#include "zubsock_internal.h"
#include "zubsock_wire.h"

namespace {

constexpr int kRoundSecs = 10;

void sock_log(const char *tag, const char *format, ...) __attribute__((format(printf, 2, 3)));
void sock_log(const char *tag, const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    SockLog(tag, text);
}

struct Errmap {
    int error;
    int code;
};
constexpr Errmap kErrors[] = {
    {EMFILE, ZUB_SOCK_EMFILE},
    {ENOTSOCK, ZUB_SOCK_ENOTSOCK},
    {EPROTOTYPE, ZUB_SOCK_EPROTOTYPE},
    {EPROTONOSUPPORT, ZUB_SOCK_EPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, ZUB_SOCK_ESOCKTNOSUPPORT},
    {EAFNOSUPPORT, ZUB_SOCK_EAFNOSUPPORT},
    {ENETDOWN, ZUB_SOCK_ENETDOWN},
    {ENETUNREACH, ZUB_SOCK_ENETUNREACH},
    {ECONNABORTED, ZUB_SOCK_ECONNABORTED},
    {ECONNRESET, ZUB_SOCK_CLOSED},
    {ENOBUFS, ZUB_SOCK_ENOBUFS},
    {ECONNREFUSED, ZUB_SOCK_REFUSED},
    {EINPROGRESS, ZUB_SOCK_EINPROGRESS},
};

// One round's wait for sd to become readable: >0 readable, 0 none, <0 errno.
// On the virtual clock the round passes at once: the socket is looked at
// without blocking and the round's seconds are slept virtually.
int wait_readable(int sd)
{
    struct pollfd pf = {sd, POLLIN, 0};
    const bool virtual_clock = plat_vclock_active() != 0;
    for (;;) {
        int r = ::poll(&pf, 1, virtual_clock ? 0 : kRoundSecs * 1000);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -errno;
        if (r == 0 && virtual_clock)
            plat_sleep(kRoundSecs);
        return r;
    }
}

int timeout_from_environment()
{
    char buf[32];
    const char *v = iqemInitGetenv("ZUB_SOCK_TIMEOUT_SECS", buf, sizeof buf, 0);
    if (v == nullptr || *v == '\0')
        return ZUB_SOCK_DEFAULT_TIMEOUT;
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (end == v || n < 0 || n > 0x7FFFFFFF)
        return ZUB_SOCK_DEFAULT_TIMEOUT;
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "ZUB_SOCK_TIMEOUT_SECS set, timeout value is now %d",
                static_cast<int>(n));
    return static_cast<int>(n);
}

void forget_socket(T_ZUB_DEVICE *device)
{
    if (device->socket_sd > 0)
        ZUB_socket_close(device->socket_sd);
    device->socket_sd = 0;
}

// Reads and drops count bytes, so that a kept connection stays in step.
int drain(int sd, uint32_t count, int timeout, uint64_t ctx)
{
    unsigned char scratch[4096];
    while (count > 0) {
        int n = count > sizeof scratch ? static_cast<int>(sizeof scratch) : static_cast<int>(count);
        int rc = eXZUB_socket_receive_mesg(sd, scratch, n, timeout, ctx);
        if (rc != 0)
            return rc;
        count -= static_cast<uint32_t>(n);
    }
    return 0;
}

struct Buffer {
    void *p = nullptr;
    explicit Buffer(size_t n) : p(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    ~Buffer() { qemFreeF(p, __FILE__, __LINE__); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
};

} // namespace

namespace zub {

int sock_exchange(T_ZUB_DEVICE *device, const void *data, int data_length, void *reply, int reply_size,
                  int function_id, int *received) noexcept
{
    if (received != nullptr)
        *received = 0;
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    if (device->dmn_conn != nullptr)
        return DMNZUB_send_socket_IO(device->broker_context, device, data, data_length, reply, reply_size,
                                     function_id);
    const uint64_t ctx = device->broker_context;

    char path[101];
    std::snprintf(path, sizeof path, "%s", device->dev_name);
    char *sep = std::strstr(path, "==");
    if (sep == nullptr)
        return ZUB_SOCK_NO_SEPARATOR;
    *sep = '\0';
    char remote_name[zubsock::kDeviceNameMax + 1];
    std::snprintf(remote_name, sizeof remote_name, "%s", sep + 2);
    int port = device->socket_port;
    if (char *colon = std::strchr(path, ':')) {
        *colon = '\0';
        port = static_cast<int>(std::strtol(colon + 1, nullptr, 10));
    }

    if (device->socket_sd > 0) {
        tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Using a socket that was already created");
    } else {
        tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Creating a new socket");
        int sd = 0;
        int rc = ZUB_socket_client_init(path, port, &sd);
        if (rc != 0)
            return rc;
        device->socket_sd = sd;
    }
    const int sd = device->socket_sd;

    zubsock::Header h{};
    std::memcpy(h.eye, zubsock::kEyeCatcher, sizeof h.eye);
    put_be32(h.version, zubsock::kVersion);
    put_be32(h.data_length, data_length > 0 ? static_cast<uint32_t>(data_length) : 0);
    h.function_id = static_cast<uint8_t>(function_id);
    std::memcpy(h.device_name, remote_name, std::strlen(remote_name));
    int rc = eXZUB_socket_send_mesg(sd, &h, sizeof h, ctx);
    sock_log("ZUB_send_socket_IO", "send sd=%4d sts=%d sent header", sd, rc);
    if (rc == 0 && data_length > 0 && data != nullptr) {
        rc = eXZUB_socket_send_mesg(sd, data, data_length, ctx);
        sock_log("ZUB_send_socket_IO", "send sd=%4d sts=%d sent data bytes2send=%d", sd, rc, data_length);
    }
    if (rc != 0) {
        forget_socket(device);
        return rc;
    }

    const int timeout = timeout_from_environment();
    zubsock::Header r{};
    rc = eXZUB_socket_receive_mesg(sd, &r, sizeof r, timeout, ctx);
    sock_log("ZUB_send_socket_IO", "recv sd=%4d sts=%d receiving header", sd, rc);
    if (rc != 0) {
        forget_socket(device);
        return rc;
    }
    if (std::memcmp(r.eye, zubsock::kEyeCatcher, sizeof r.eye) != 0) {
        tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "reply header without the eye catcher, closing sd=%d", sd);
        forget_socket(device);
        return ZUB_SOCK_BAD_REPLY;
    }
    const uint32_t length = get_be32(r.data_length);
    const int result = static_cast<int32_t>(get_be32(r.result));
    if (result != 0 && length == 0)
        return result;
    if (static_cast<int32_t>(length) <= 0) {
        forget_socket(device);
        return ZUB_SOCK_BAD_REPLY;
    }
    const uint32_t room = reply != nullptr && reply_size > 0 ? static_cast<uint32_t>(reply_size) : 0;
    const uint32_t take = length < room ? length : room;
    rc = eXZUB_socket_receive_mesg(sd, reply, static_cast<int>(take), timeout, ctx);
    sock_log("ZUB_send_socket_IO", "recv sd=%4d sts=%d receiving data", sd, rc);
    if (rc == 0)
        rc = drain(sd, length - take, timeout, ctx);
    if (rc != 0) {
        forget_socket(device);
        return rc;
    }
    if (received != nullptr)
        *received = static_cast<int>(take);
    if (function_id == zubsock::kFnSyscall || function_id == zubsock::kFnSpClose)
        forget_socket(device);
    return 0;
}

} // namespace zub

extern "C" {

int eval_sock_error(int error_number, uint64_t ctx)
{
    (void)ctx;
    int code = ZUB_SOCK_ERROR;
    for (const Errmap &e : kErrors)
        if (e.error == error_number) {
            code = e.code;
            break;
        }
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Socket error. Errno/Winsock error = %d", error_number);
    return code;
}

int zub_socket_close(int sd)
{
    if (sd >= 0)
        ::close(sd);
    return 0;
}

int ZUB_socket_close(int sd) { return zub_socket_close(sd); }

int setSockNoDelay(int sd)
{
    int on = 1;
    if (::setsockopt(sd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return eval_sock_error(errno, 0);
    return 0;
}

int eXZUB_socket_send_mesg(int sd, const void *data, int length, uint64_t ctx)
{
    const auto *p = static_cast<const unsigned char *>(data);
    int left = length;
    while (left > 0) {
        ssize_t n = ::send(sd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return eval_sock_error(errno, ctx);
        p += n;
        left -= static_cast<int>(n);
    }
    sock_log("eXZUB_socket_send_mesg", "send sd=%4d sendlngth=%d", sd, length);
    return 0;
}

int ZUB_socket_send_mesg(int sd, const void *data, int length) { return eXZUB_socket_send_mesg(sd, data, length, 0); }

int next_data_length_to_read(int sd, void *buffer, int size, uint64_t ctx, int timeout_secs)
{
    const int rounds = timeout_secs >= kRoundSecs ? timeout_secs / kRoundSecs : 1;
    for (int i = 0; i < rounds; ++i) {
        int r = wait_readable(sd);
        if (r < 0)
            return eval_sock_error(-r, ctx);
        if (r == 0) {
            const int waited = (i + 1) * kRoundSecs;
            const int left = timeout_secs > waited ? timeout_secs - waited : 0;
            zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                        "No data arrived on socket in past %d seconds, __FILE__, __LINE__,  will keep trying for %d "
                        "more seconds.",
                        waited, left);
            continue;
        }
        const int flags = ::fcntl(sd, F_GETFL);
        if (flags < 0 || ::fcntl(sd, F_SETFL, flags | O_NONBLOCK) < 0)
            return ZUB_SOCK_FLAGS_FAILED;
        ssize_t n = ::recv(sd, buffer, size > 0 ? static_cast<size_t>(size) : 0, MSG_PEEK);
        const int err = errno;
        if (::fcntl(sd, F_SETFL, flags) < 0)
            return ZUB_SOCK_FLAGS_FAILED;
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return ZUB_SOCK_CLOSED;
        if (err == EINTR || err == EAGAIN) {
            --i; // readable but nothing to take yet: the round is not used up
            continue;
        }
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "get last error returns %d", err);
        return eval_sock_error(err, ctx);
    }
    return ZUB_SOCK_TIMEOUT;
}

int eXZUB_socket_receive_mesg(int sd, void *buffer, int length, int timeout_secs, uint64_t ctx)
{
    auto *p = static_cast<unsigned char *>(buffer);
    int left = length;
    while (left > 0) {
        int n = next_data_length_to_read(sd, p, left, ctx, timeout_secs);
        if (n < 0)
            return n;
        ssize_t got = ::recv(sd, p, static_cast<size_t>(n), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return ZUB_SOCK_CLOSED;
        if (got < 0)
            return eval_sock_error(errno, ctx);
        sock_log("eXZUB_socket_receive_mesg", "recv sd=%4d retbyts=%d", sd, static_cast<int>(got));
        p += got;
        left -= static_cast<int>(got);
    }
    return 0;
}

int ZUB_socket_receive_mesg(int sd, void *buffer, int length, int timeout_secs)
{
    return eXZUB_socket_receive_mesg(sd, buffer, length, timeout_secs, 0);
}

int ZUB_socket_client_init(const char *host, int port, int *sd)
{
    ZUB_FRAME("ZUB_socket_client_init");
    if (host == nullptr || sd == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    char port_text[16];
    std::snprintf(port_text, sizeof port_text, "%d", port);
    QEM_SOCK_ADDR_LIST list;
    if (qemSockGetAddrs(host, port_text, 0, &list) != 0 || list.numAddrs <= 0)
        ZUB_LEAVE(ZUB_SOCK_LOOKUP_FAILED);
    int rc = ZUB_SOCK_CONNECT_FAILED;
    for (int i = 0; i < list.numAddrs && i < QEM_SOCK_MAX_ADDRS; ++i) {
        const auto *addr = reinterpret_cast<const struct sockaddr *>(list.addrs[i]);
        int s = ::socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            rc = ZUB_SOCK_CREATE_FAILED;
            continue;
        }
        sock_log("ZUB_socket_client_init", "Client Open New Socket sd=%4d", s);
        (void)setSockNoDelay(s);
        if (::connect(s, addr, static_cast<socklen_t>(list.addrLen[i])) != 0) {
            const int err = errno;
            zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "connect failed error %d ; WSAGetLastError %d ; errno %d",
                        -1, err, err);
            sock_log("ZUB_socket_client_init", "connect failed error %d ; WSAGetLastError %d ; errno %d", -1, err, err);
            ::close(s);
            rc = err == ECONNREFUSED ? ZUB_SOCK_REFUSED : ZUB_SOCK_CONNECT_FAILED;
            continue;
        }
        *sd = s;
        ZUB_LEAVE(0);
    }
    ZUB_LEAVE(rc);
}

int ZUB_send_socket_IO(T_ZUB_DEVICE *device, const void *data, int data_length, void *reply, int reply_size,
                       int function_id)
{
    ZUB_FRAME("ZUB_send_socket_IO");
    ZUB_LEAVE(zub::sock_exchange(device, data, data_length, reply, reply_size, function_id, nullptr));
}

int zelmSysCallViaIpSockets(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    ZUB_FRAME("zelmSysCallViaIpSockets");
    (void)trace;
    if (device == nullptr || p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Buffer parms_buf(sizeof(zubsock::SyscParms));
    Buffer results_buf(sizeof(zubsock::SyscResults));
    if (parms_buf.p == nullptr || results_buf.p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    auto *img = static_cast<zubsock::SyscParms *>(parms_buf.p);
    put_be16(img->syscall_id, p->syscall_id);
    put_be32(img->start_entry, p->start_entry);
    put_be32(img->entry_count, p->entry_count);
    put_be16(img->syscall_specific, p->syscall_specific);
    img->remote_syscall_f = p->remote_syscall_f;
    img->vql_group_number = p->vql_group_number;
    img->socket_syscall_f = p->socket_syscall_f;
    img->use_local_memory_f = p->use_local_memory_f;
    img->syscall_specific_parm1 = p->syscall_specific_parm1;
    img->disable_host_dev_lock_f = p->disable_host_dev_lock_f;
    img->use_ext_data_buff_f = static_cast<uint8_t>(p->use_ext_data_buff_f);
    img->disable_checksum_validation_f = static_cast<uint8_t>(p->disable_checksum_validation_f);
    img->use_inlines_method_f = static_cast<uint8_t>(p->use_inlines_method_f);
    put_be16(img->director, p->director);
    img->sys_parm_byte6 = p->sys_parm_byte6;
    img->sys_parm_byte7 = p->sys_parm_byte7;
    img->sys_f6_sub_command = p->sys_f6_sub_command;
    img->sys_f6_sub_format = p->sys_f6_sub_format;
    const uint32_t parms[6] = {p->sys_parm1, p->sys_parm2, p->sys_parm3, p->sys_parm4, p->sys_parm5, p->sys_parm6};
    for (int i = 0; i < 6; ++i)
        put_be32(img->sys_parm[i], parms[i]);
    put_be32(img->timeout, p->timeout);
    std::memcpy(img->access_id, p->access_id, sizeof img->access_id);
    put_be32(img->access_tag, p->access_tag);
    if (p->extra_parms_length > zubsock::kExtraParmsMax) {
        // The image has no room for them: the command goes without.
        p->extra_parms_length = 0;
    } else if (p->extra_parms_length > 0 && p->extra_parms_p != nullptr) {
        put_be16(img->extra_parms_length, static_cast<uint16_t>(p->extra_parms_length));
        std::memcpy(img->extra_parms, p->extra_parms_p, p->extra_parms_length);
    }

    int received = 0;
    int rc = zub::sock_exchange(device, img, static_cast<int>(sizeof *img), results_buf.p,
                                static_cast<int>(sizeof(zubsock::SyscResults)), zubsock::kFnSyscall, &received);
    if (rc != 0 || received < static_cast<int>(zubsock::kResultsHeadLen))
        ZUB_LEAVE(ZUB_SYSCALL_SOCKET_FAILED);

    const auto *res = static_cast<const zubsock::SyscResults *>(results_buf.p);
    // The image's own length is believed only as far as its bytes arrived.
    size_t n = get_be16(res->data_length);
    const size_t arrived = static_cast<size_t>(received) - zubsock::kResultsHeadLen;
    if (n > zubsock::kImageDataLen)
        n = zubsock::kImageDataLen;
    if (n > arrived)
        n = arrived;
    bool more = false;
    if (p->use_ext_data_buff_f == 1) {
        size_t m = r->ext_data_buffer != nullptr && n > r->ext_data_buffer_size ? r->ext_data_buffer_size : n;
        if (r->ext_data_buffer == nullptr)
            m = 0;
        if (m > 0)
            std::memcpy(r->ext_data_buffer, res->data, m);
        r->ext_data_length = static_cast<uint32_t>(m);
        r->data_length = 0;
    } else {
        // A reply block whose data area is smaller than the image's (the
        // earlier level's) takes what fits: more data than fit is -8.
        if (n > sizeof r->data) {
            n = sizeof r->data;
            more = true;
        }
        std::memcpy(r->data, res->data, n);
        r->data_length = static_cast<uint16_t>(n);
        r->ext_data_length = 0;
    }
    r->format = get_be16(res->format);
    r->number_of_records = get_be16(res->number_of_records);
    r->bytes_per_record = get_be16(res->bytes_per_record);
    r->first_record_number = get_be16(res->first_record_number);
    r->max_record_number = get_be16(res->max_record_number);
    r->order17_return_code = res->order17_return_code;
    // The array may answer in another sub-format than asked; the caller
    // chooses the records' layout by it.
    if (res->sys_f6_sub_format != 0)
        p->sys_f6_sub_format = res->sys_f6_sub_format;
    const int32_t result = static_cast<int32_t>(get_be32(res->result));
    ZUB_LEAVE(more && result == 0 ? ZUB_SYSCALL_MORE_DATA : result);
}

} // extern "C"
