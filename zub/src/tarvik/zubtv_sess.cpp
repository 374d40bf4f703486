// zubtv_sess.cpp - service-processor client sessions: create and remove by
// the daemon, the direct socket or the job commands, the purge of Tarvik's
// sessions and the user information; and the route seam they all use.

#include <cstring>

#include "engine/zubsock_internal.h"
#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_sock.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubtv_seam.h"
#include "zubtv_sess_internal.h"

namespace zub {
namespace tv {

namespace {

int real_socket_io(T_ZUB_DEVICE *device, const void *data, int length, void *reply, int reply_size, int fn,
                   int *received)
{
    return sock_exchange(device, data, length, reply, reply_size, fn, received);
}

int real_dmn_client(uint64_t ctx, T_ZUB_DEVICE *d, zub_syscall_parms *p, tarvik_client *c, int op)
{
    return DMNZUB_handleTarvikClient(ctx, d, p, c, op);
}

Seam make_seam()
{
    Seam s;
    s.socket_io = real_socket_io;
    s.mkcli = ASCswmkcli;
    s.rmcli = ASCswrmcli;
    s.doserv = ASCswdoserv;
    s.status = ASCswstatus;
    s.doserv3 = ASCswdoserv_920C_B0;
    s.status3 = ASCswstatus_920C_B0;
    s.is_dmn = DMNZUB_IsDmnDevice;
    s.dmn_client = real_dmn_client;
    return s;
}

Seam g_seam = make_seam();

constexpr int kFnKeep = 1;
constexpr int kFnClose = 2;
constexpr uint32_t kLevel6Above = 0x5771;
constexpr uint32_t kLevel11Above = 0x5874;

void copy_text(char *dst, size_t dst_len, const char *src, size_t max_chars)
{
    std::memset(dst, 0, dst_len);
    if (src == nullptr)
        return;
    size_t n = strnlen(src, max_chars < dst_len ? max_chars : dst_len - 1);
    std::memcpy(dst, src, n);
}

uint32_t interface_level(const T_ZUB_DEVICE *device, const zub_syscall_parms *parms, const tarvik_client *client)
{
    if (strnlen(client->user_name, sizeof client->user_name) == 0)
        return 1;
    const unsigned char remote = parms ? parms->remote_syscall_f : 0;
    uint32_t level;
    if (remote == 1)
        level = parms->remote_ucode_version;
    else if (remote == 0)
        level = static_cast<uint32_t>(device->ucode_level);
    else
        return 1;
    if (level > kLevel11Above)
        return 11;
    if (level > kLevel6Above)
        return 6;
    return 1;
}

} // namespace

Seam &tv_seam() noexcept { return g_seam; }
void tv_seam_reset() noexcept { g_seam = make_seam(); }

void route_from_parms(const zub_syscall_parms *p, unsigned char client_flags, T_TV_SYSCALL_ROUTE *r) noexcept
{
    std::memset(r, 0, sizeof *r);
    if (p != nullptr) {
        r->disable_host_dev_lock_f = p->disable_host_dev_lock_f;
        r->socket_syscall_f = p->socket_syscall_f;
        r->remote_syscall_f = p->remote_syscall_f;
        r->vql_hop_list_length = p->vql_hop_list_length;
        r->vql_hop_list_p = p->vql_hop_list_p;
        std::memcpy(r->access_id, p->access_id, sizeof r->access_id);
        r->access_tag = p->access_tag;
        r->okay_for_170_abort = p->okay_for_170_abort;
        r->short_poll_f = p->discover_short_timeout;
        std::memcpy(r->zelid, p->zelid, 12);
    }
    if (client_flags & ZUB_TV_CLIENT_SHORT_POLL)
        r->short_poll_f = 1;
}

bool direct_socket(const T_ZUB_DEVICE *device, const unsigned char *hop_list)
{
    return device->connection_type == ZUB_CONN_SP_SOCKET && hop_list == nullptr;
}

SocketLend::SocketLend(T_ZUB_DEVICE *device, tarvik_client *client) : device_(device), client_(client)
{
    if (client_ != nullptr && client_->client_sd != 0 && device_->socket_sd == 0) {
        device_->socket_sd = static_cast<int32_t>(client_->client_sd);
        lent_ = true;
    }
}

SocketLend::~SocketLend()
{
    if (lent_)
        device_->socket_sd = 0;
}

int SocketLend::exchange(const void *data, int length, void *reply, int reply_size, int fn, int *received)
{
    const int32_t used = device_->socket_sd;
    int rc = tv_seam().socket_io(device_, data, length, reply, reply_size, fn, received);
    // The transport closed the connection (an error, or function id 2):
    // the session must never lend that descriptor number again.
    if (used != 0 && device_->socket_sd != used && client_ != nullptr &&
        client_->client_sd == static_cast<uint32_t>(used)) {
        client_->client_sd = 0;
        lent_ = false;
    }
    return rc;
}

void SocketLend::keep() { lent_ = false; }

Buf::Buf(size_t n) : p(static_cast<unsigned char *>(qemMallocF(n ? n : 1, kSessMemClass, QEM_MEM_ZERO, __FILE__,
                                                                 __LINE__))), size(n) {}
Buf::~Buf() { qemFreeF(p, __FILE__, __LINE__); }

} // namespace tv
} // namespace zub

using namespace zub::tv;

extern "C" {

int zelmCreateClient(T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client)
{
    ZUB_FRAME("zelmCreateClient");
    if (device == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub_syscall_parms none{};
    zub_syscall_parms *p = parms ? parms : &none;
    if (tv_seam().is_dmn(device))
        ZUB_LEAVE(tv_seam().dmn_client(device->broker_context, device, p, client, 0));

    Buf req(ZUB_TV_CLIENT_REQ_LEN), reply(ZUB_TV_CLIENT_REPLY_LEN), route_buf(sizeof(T_TV_SYSCALL_ROUTE));
    if (!req.p || !reply.p || !route_buf.p)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    unsigned char *q = req.p;
    std::memcpy(q + 4, client->client_name, sizeof client->client_name);
    std::memcpy(q + 68, client->user_name, sizeof client->user_name);
    std::memcpy(q + 100, client->activity_id, sizeof client->activity_id);
    put_be32(q, interface_level(device, p, client));
    put_be32(q + 116, client->tarvik_flags);
    put_be32(q + 120, client->api_client_flags);
    put_be32(q + 128, client->srvr_ver);

    int rc;
    if (direct_socket(device, p->vql_hop_list_p)) {
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Attempting ZUB_send_socket_IO");
        int received = 0;
        rc = tv_seam().socket_io(device, q, ZUB_TV_CLIENT_REQ_LEN, reply.p, ZUB_TV_CLIENT_REPLY_LEN, kFnKeep,
                                 &received);
        if (rc == 0 && received < 20)
            rc = ZUB_TV_BAD_REPLY;
        if (rc == 0) {
            client->tv_status = get_be32(reply.p);
            client->client_id = get_be32(reply.p + 8);
            client->srvr_ver = get_be32(reply.p + 16);
            client->client_sd = static_cast<uint32_t>(device->socket_sd);
        }
        char line[128];
        std::snprintf(line, sizeof line, " zubdevice=%d result=%d Create Client (%04X) request", device->socket_sd,
                      rc, client->client_id);
        SockLog("zelmCreateClient", line);
        if (rc == 0 && client->tv_status != 0) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Bad status (0x%x) return from make client request",
                        client->tv_status);
            rc = ZUB_TV_CREATE_REFUSED;
            if (client->client_sd != 0) {
                ZUB_socket_close(static_cast<int>(client->client_sd));
                if (device->socket_sd == static_cast<int32_t>(client->client_sd))
                    device->socket_sd = 0;
                client->client_sd = 0;
            }
        }
    } else {
        q[132] = client->client_flags;
        auto *route = reinterpret_cast<T_TV_SYSCALL_ROUTE *>(route_buf.p);
        route_from_parms(p, client->client_flags, route);
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Attempting ASCswmkcli");
        rc = tv_seam().mkcli(device, q, reply.p, route);
        if (rc == 0 && reply.p[12] != 0) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Create-client job failed, status 0x%02X",
                        reply.p[12]);
            rc = ZUB_SYSCALL_ARRAY_STATUS;
        } else if (rc == 0) {
            client->tv_status = get_be32(reply.p);
            client->client_id = get_be32(reply.p + 8);
            client->srvr_ver = get_be32(reply.p + 16);
        }
    }
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                "Make client attempt result = %d, Client ID = 0x%x, PID = %d, Thread ID = %d", rc, client->client_id,
                ZUB_getpid(), static_cast<int>(ZUB_getthreadid()));
    ZUB_LEAVE(rc);
}

int zelmRemoveClient(T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client)
{
    ZUB_FRAME("zelmRemoveClient");
    if (device == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub_syscall_parms none{};
    zub_syscall_parms *p = parms ? parms : &none;

    // Lend the session's socket to the device for the call.
    const int32_t sd = static_cast<int32_t>(client->client_sd);
    bool lent = false, swapped = false;
    int32_t saved = 0;
    if (sd != 0 && device->socket_sd == 0) {
        device->socket_sd = sd;
        lent = true;
    } else if (sd != 0 && device->socket_sd != sd && client->close_sd) {
        saved = device->socket_sd;
        device->socket_sd = sd;
        swapped = true;
    }
    auto undo = [&]() {
        if (swapped)
            device->socket_sd = saved;
        else if (lent)
            device->socket_sd = 0;
    };

    int rc;
    if (tv_seam().is_dmn(device)) {
        rc = tv_seam().dmn_client(device->broker_context, device, p, client, 1);
        undo();
        ZUB_LEAVE(rc);
    }
    if (client->remove_flags & ZUB_TV_REMOVE_SOCKET_ONLY) {
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Remove socket only request. Removing Socket=%d", sd);
        rc = sd != 0 ? ZUB_socket_close(sd) : 0;
        client->client_sd = 0;
        device->socket_sd = swapped ? saved : (device->socket_sd == sd ? 0 : device->socket_sd);
        ZUB_LEAVE(rc);
    }

    Buf req(ZUB_TV_CLIENT_REQ_LEN), reply(ZUB_TV_CLIENT_REPLY_LEN), route_buf(sizeof(T_TV_SYSCALL_ROUTE));
    if (!req.p || !reply.p || !route_buf.p) {
        undo();
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    put_be32(req.p, 2);
    put_be32(req.p + 124, client->client_id);
    if (direct_socket(device, p->vql_hop_list_p)) {
        const int32_t used = device->socket_sd;
        int received = 0;
        rc = tv_seam().socket_io(device, req.p, ZUB_TV_CLIENT_REQ_LEN, reply.p, ZUB_TV_CLIENT_REPLY_LEN,
                                 client->close_sd == 1 ? kFnClose : kFnKeep, &received);
        if (used != 0 && device->socket_sd != used) {
            // closed by the exchange: neither the session nor the lending keeps it
            if (client->client_sd == static_cast<uint32_t>(used))
                client->client_sd = 0;
            lent = false;
            if (swapped && saved == used)
                swapped = false;
        }
        if (rc == 0 && received < 4)
            rc = ZUB_TV_BAD_REPLY;
    } else {
        auto *route = reinterpret_cast<T_TV_SYSCALL_ROUTE *>(route_buf.p);
        route_from_parms(p, client->client_flags, route);
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Attempting ASCswrmcli");
        rc = tv_seam().rmcli(device, req.p, reply.p, route);
        if (rc == 0 && reply.p[12] != 0)
            rc = ZUB_SYSCALL_ARRAY_STATUS;
    }
    if (rc == 0)
        client->tv_status = get_be32(reply.p);
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                "Remove client attempt result = %d, Client ID = 0x%x, PID = %d, Thread ID = %d", rc,
                client->client_id, ZUB_getpid(), static_cast<int>(ZUB_getthreadid()));
    undo();
    ZUB_LEAVE(rc);
}

int zubtv_PurgeClients(T_ZUB_DEVICE *device, const zub_syscall_parms *parms, const char *user_name,
                       const char *activity_id)
{
    ZUB_FRAME("zubtv_PurgeClients");
    if (device == nullptr || parms == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub_syscall_parms p = *parms;
    p.disable_host_dev_lock_f = 1;
    tarvik_client c{};
    copy_text(c.client_name, sizeof c.client_name, "Client_purge", sizeof c.client_name - 1);
    copy_text(c.user_name, sizeof c.user_name, user_name, 31);
    copy_text(c.activity_id, sizeof c.activity_id, activity_id, 15);
    c.srvr_ver = 42;
    c.client_flags = ZUB_TV_CLIENT_SHORT_POLL;
    if (zelmCreateClient(device, &p, &c) != 0)
        ZUB_LEAVE(-1);
    c.close_sd = 1;

    unsigned char block[8];
    put_be32(block, 2);
    put_be32(block + 4, 0);
    uint32_t handle = 0, submit_status = 0;
    T_TV_DOSERV_PARMS ds{};
    ds.service_id = TVS_PURGE_CLIENTS;
    ds.parms_length = sizeof block;
    ds.parms_p = block;
    ds.service_timeout = 100;
    ds.handle_p = &handle;
    ds.tv_status = &submit_status;
    if (zubtv_DoTarvikService(device, &ds, &p, &c) != 0) {
        zelmRemoveClient(device, &p, &c);
        ZUB_LEAVE(-2);
    }
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "*doserv_parms.tv_status = %d ",
                static_cast<int>(submit_status));
    unsigned char result[250];
    uint32_t specific = 0, result_len = 0, status = 0;
    T_TV_DATA_FORMAT fmt = 0;
    T_TV_SERVSTATUS ss{};
    ss.service_handle = handle;
    ss.specific_status_p = &specific;
    ss.result_buff_len = sizeof result;
    ss.result_buff_p = result;
    ss.result_len_p = &result_len;
    ss.tv_status = &status;
    ss.out_buff_fmt_p = &fmt;
    ss.service_id = TVS_PURGE_CLIENTS;
    if (zubtv_GetTarvikServiceStatus(device, &ss, &p, &c) < 0) {
        zelmRemoveClient(device, &p, &c);
        ZUB_LEAVE(-3);
    }
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "*servstatus.tv_status = %d *servstatus.specific_status_p %d",
                static_cast<int>(status), static_cast<int>(specific));
    if (zelmRemoveClient(device, &p, &c) != 0)
        ZUB_LEAVE(-5);
    ZUB_LEAVE(status != 0 || submit_status != 0 ? -4 : 0);
}

int zubtv_GetServiceProcessorUserInfo(T_ZUB_DEVICE *device, uint32_t word1, uint32_t word2, void **buffer)
{
    ZUB_FRAME("zubtv_GetServiceProcessorUserInfo");
    if (device == nullptr || buffer == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *buffer = nullptr;
    if (device->connection_type != ZUB_CONN_SP_SOCKET)
        ZUB_LEAVE(ZUB_NOT_SUPPORTED);
    unsigned char req[16];
    put_be32(req, 0xFF000005u);
    put_be32(req + 4, 9);
    put_be32(req + 8, word1);
    put_be32(req + 12, word2);
    void *out = qemMallocF(ZUB_TV_USERINFO_LEN, kSessMemClass, QEM_MEM_ZERO, __FILE__, __LINE__);
    if (out == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    int received = 0;
    int rc = tv_seam().socket_io(device, req, sizeof req, out, ZUB_TV_USERINFO_LEN, kFnClose, &received);
    if (rc != 0) {
        qemFreeF(out, __FILE__, __LINE__);
        ZUB_LEAVE(rc);
    }
    *buffer = out;
    ZUB_LEAVE(0);
}

} // extern "C"
