// zubtv_svc.cpp - numbered service requests within a session and the
// fetch of their status and result data, in both protocol revisions, by
// the direct socket or the job commands; and the names of service ids and
// query types.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_f6_wire.h"
#include "zub_internal.h"
#include "zubtv_seam.h"
#include "zubtv_sess_internal.h"
#include "zubtv_svc_internal.h"

namespace {

using namespace zub::tv;

constexpr int kFnKeep = 1;
constexpr uint32_t kRev3DoServ = 0xFF000001u;
constexpr uint32_t kRev3Status = 0xFF000003u;
constexpr uint32_t kPieceSetMax = 0x7FFF;
// Result buffers past this are not allocated (the exchange sizes are int).
constexpr uint32_t kResultMax = 256u << 20;

const char *const kServiceNames[] = {
    "TVS_UNKNOWN",
    "TVS_ASYNC_CHECK_STATUS",
    "TVS_CONFIG_START_SESSION",
    "TVS_CONFIG_SUBMIT_CHANGE",
    "TVS_CONFIG_VALIDATE",
    "TVS_CONFIG_CHECK_ENV",
    "TVS_CONFIG_CANCEL_SESSION",
    "TVS_CONFIG_COMMIT_CHANGE",
    "TVS_DATA_GET_TARVIK_REV",
    "TVS_DATA_GET_TARVIK_STATS",
    "TVS_ZELM_SYSCALL_PASSIVE",
    "TVS_ZELM_SYSCALL_ACTIVE",
    "TVS_NOTIFY",
    "TVS_CONFIG_QUERY",
    "TVS_CONFIG_ADMIN",
    "TVS_DATA_GET_SITE_INFO",
    "TVS_DATA_WHO_IS_LOCKING",
    "TVS_DEBUG_NEXT_SCRIPT_STEP",
    "TVS_CONFIG_ABORT_FAILED_SUBMIT",
    "TVS_SCHED_FOR_FORCE_REMOVE",
    "TVS_RUN_ZELPL_SCRIPT",
    "TVS_ZELM_INLINE_COMMAND",
    "TVS_CHANGE_CLIENT_NAME",
    "TVS_DATA_GET_ALL_CHANGES",
    "TVS_ZELM_BINARY_SYSCALL",
    "TVS_DATA_GET_CHANGES_HIST",
    "TVS_DATA_ENV",
    "TVS_PURGE_CLIENTS",
    "TVS_ABORT_ZELPL_SCRIPT",
    "TVS_SAVE_TO_FILE",
    "TVS_CHECK_RESOURCES_LOCKS",
    "TVS_APPLICATION_MSG",
};

const char *const kQueryTypes[] = {
    "????", "ImplCRC", "PortFlagsConf", "FreeDiskSpace", "ImplFieldVal", "ImplFieldValues",
    "DisksInfo", "DisksInfoDetail", "DiskModels", "AddDisks", "VolsInfo",
};

// The hop list of a first-revision request record decides the route; a
// request without a record, and service 24, go over the socket.
bool rev1_direct(const T_ZUB_DEVICE *device, const zub_syscall_parms *parms, uint32_t service_id)
{
    if (device->connection_type != ZUB_CONN_SP_SOCKET)
        return false;
    return parms == nullptr || service_id == TVS_ZELM_BINARY_SYSCALL || parms->vql_hop_list_p == nullptr;
}

void socklog(const char *tag, const char *format, ...) __attribute__((format(printf, 2, 3)));
void socklog(const char *tag, const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    SockLog(tag, text);
}

// The 160-byte reply header of the third revision into the status record
// (the first three words are the caller's to place). false when the
// optional index cannot name an entry.
bool take_rev3_header(const unsigned char *h, T_TV_SERVSTATUS_REV3 *status, uint32_t *data_length)
{
    for (int i = 0; i < ZUB_TV_OPTIONAL_ENTRIES; ++i) {
        status->optional_status[i].length = get_be32(h + 16 + 8 * i);
        status->optional_status[i].format = get_be32(h + 20 + 8 * i);
    }
    const uint32_t index = get_be32(h + 144);
    *data_length = get_be32(h + 148);
    status->optional_index = index;
    return index < ZUB_TV_OPTIONAL_ENTRIES;
}

// One third-revision exchange, straight over the socket or as a job: the
// reply header lands at h and its data right behind it, at most cap bytes
// of which are counted in *received.
int rev3_exchange(T_ZUB_DEVICE *device, SocketLend &lend, T_TV_SYSCALL_ROUTE *route,
                  int (*Seam::*job_call)(T_ZUB_DEVICE *, const void *, T_TV_JOB_REV3_REPLY *, T_TV_SYSCALL_ROUTE *),
                  const unsigned char *q, int q_len, unsigned char *h, uint32_t cap, uint32_t *received)
{
    int rc;
    if (direct_socket(device, route->vql_hop_list_p)) {
        int got = 0;
        rc = lend.exchange(q, q_len, h, static_cast<int>(ZUB_TV_REV3_REPLY_HDR_LEN + cap), kFnKeep, &got);
        if (rc == 0 && got < static_cast<int>(ZUB_TV_REV3_REPLY_HDR_LEN))
            rc = ZUB_TV_BAD_REPLY;
        *received = got > static_cast<int>(ZUB_TV_REV3_REPLY_HDR_LEN)
                        ? static_cast<uint32_t>(got) - ZUB_TV_REV3_REPLY_HDR_LEN
                        : 0;
    } else {
        T_TV_JOB_REV3_REPLY job{};
        job.result_buff_p = h + ZUB_TV_REV3_REPLY_HDR_LEN;
        job.result_buff_len = cap;
        rc = (tv_seam().*job_call)(device, q, &job, route);
        if (rc == 0 && job.job_status != 0)
            rc = ZUB_SYSCALL_ARRAY_STATUS;
        if (rc == 0)
            std::memcpy(h, job.header, ZUB_TV_REV3_REPLY_HDR_LEN);
        *received = job.received < cap ? job.received : cap;
    }
    return rc;
}

} // namespace

namespace zub {
namespace tv {

int status_rev1(T_ZUB_DEVICE *device, T_TV_SERVSTATUS *status, zub_syscall_parms *parms, tarvik_client *client,
                bool *conversion_failed)
{
    if (conversion_failed)
        *conversion_failed = false;
    const uint32_t cap = status->result_buff_len;
    if (cap > kResultMax)
        return ZUB_CALLOC_FAILURE;
    Buf req(ZUB_TV_STATUS_REQ_LEN), header(ZUB_TV_STATUS_HDR_LEN + static_cast<size_t>(cap));
    if (!req.p || !header.p)
        return ZUB_CALLOC_FAILURE;
    socklog("zubtv_GetTarvikServiceStatus", "Starting zubtv_GetTarvikServiceStatus sd = %4d (%04X)",
            device->socket_sd, client->client_id);
    put_be32(req.p, 4);
    put_be32(req.p + 4, client->client_id);
    put_be32(req.p + 8, status->service_handle);
    put_be32(req.p + 12, cap);

    SocketLend lend(device, client);
    unsigned char *h = header.p;
    unsigned char *result = header.p + ZUB_TV_STATUS_HDR_LEN;
    uint32_t received = 0;
    int rc;
    if (rev1_direct(device, parms, status->service_id)) {
        int got = 0;
        rc = lend.exchange(req.p, ZUB_TV_STATUS_REQ_LEN, h, static_cast<int>(ZUB_TV_STATUS_HDR_LEN + cap), kFnKeep,
                           &got);
        socklog("zubtv_GetTarvikServiceStatus", "      zubdevice=%d  result=%d     requested status",
                device->socket_sd, rc);
        if (rc == 0 && got < static_cast<int>(ZUB_TV_STATUS_HDR_LEN))
            rc = ZUB_TV_BAD_REPLY;
        received = got > static_cast<int>(ZUB_TV_STATUS_HDR_LEN) ? static_cast<uint32_t>(got) - ZUB_TV_STATUS_HDR_LEN
                                                                 : 0;
    } else {
        T_TV_SYSCALL_ROUTE route;
        route_from_parms(parms, client->client_flags, &route);
        T_TV_JOB_STATUS job{};
        job.result_buff_p = result;
        job.result_buff_len = cap;
        rc = tv_seam().status(device, req.p, &job, &route);
        if (rc == 0 && job.job_status != 0)
            rc = ZUB_SYSCALL_ARRAY_STATUS;
        if (rc == 0)
            std::memcpy(h, job.header, ZUB_TV_STATUS_HDR_LEN);
        received = job.received < cap ? job.received : cap;
    }
    if (rc != 0)
        return rc;

    const uint32_t tv_status = get_be32(h);
    const uint32_t specific = get_be32(h + 4);
    const uint32_t length = get_be32(h + 8);
    const T_TV_DATA_FORMAT format = get_be32(h + 16);
    if (length <= cap && length > received) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "Service result of %u bytes announced, %u received", length, received);
        return ZUB_TV_BAD_REPLY;
    }
    if (status->specific_status_p)
        *status->specific_status_p = specific;
    if (status->result_len_p)
        *status->result_len_p = length;
    if (status->tv_status)
        *status->tv_status = tv_status;
    if (status->out_buff_fmt_p)
        *status->out_buff_fmt_p = format;
    socklog("zubtv_GetTarvikServiceStatus", "Finishing zubtv_GetTarvikServiceStatus    status = %d   tv_status = %d",
            rc, static_cast<int>(tv_status));
    if (length == 0 || length > cap || status->result_buff_p == nullptr)
        return 0;
    std::memcpy(status->result_buff_p, result, length);
    if (status->result_len_p == nullptr || status->out_buff_fmt_p == nullptr)
        return 0;
    int crc = zubtv_endian_size_status_buffer(status, nullptr, client->srvr_ver);
    if (crc < 0) {
        lend.keep();
        if (conversion_failed)
            *conversion_failed = true;
        return crc;
    }
    return 0;
}

} // namespace tv
} // namespace zub

extern "C" {

const char *TVServiceIDToString(uint32_t id)
{
    return id < sizeof kServiceNames / sizeof kServiceNames[0] ? kServiceNames[id] : kServiceNames[0];
}

const char *TVDoServiceQueryTypeToString(uint32_t type)
{
    return type < sizeof kQueryTypes / sizeof kQueryTypes[0] ? kQueryTypes[type] : kQueryTypes[0];
}

int isOptionalStatusAvailable(const T_TV_SERVSTATUS_REV3 *status, T_TV_DATA_FORMAT format, uint32_t *index)
{
    if (status == nullptr)
        return 0;
    for (uint32_t i = 0; i < ZUB_TV_OPTIONAL_ENTRIES; ++i) {
        if (status->optional_status[i].format == 0)
            return 0;
        if (status->optional_status[i].format == format) {
            if (index)
                *index = i;
            return 1;
        }
    }
    return 0;
}

int zubtv_DoTarvikService(T_ZUB_DEVICE *device, T_TV_DOSERV_PARMS *ds, zub_syscall_parms *parms,
                          tarvik_client *client)
{
    ZUB_FRAME("zubtv_DoTarvikService");
    if (device == nullptr || ds == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (client->client_id == 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "zubtv_DoTarvikService passed client ID of 0x00");
        ZUB_LEAVE(ZUB_TV_NO_CLIENT_ID);
    }
    if (ds->parms_length > ZUB_TV_MAX_PARMS)
        ZUB_LEAVE(ZUB_TV_PARMS_TOO_LONG);
    if (ds->parms_length > 0 && ds->parms_p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Buf req(ZUB_TV_DOSERV_HDR_LEN + static_cast<size_t>(ds->parms_length));
    Buf reply(ZUB_TV_DOSERV_REPLY_LEN);
    if (!req.p || !reply.p)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    socklog("zubtv_DoTarvikService", "Entering zubtv_DoTarvikService service_id = %d %s (%04X)",
            static_cast<int>(ds->service_id), TVServiceIDToString(ds->service_id), client->client_id);
    put_be32(req.p, 3);
    put_be32(req.p + 4, client->client_id);
    put_be32(req.p + 8, ds->service_id);
    put_be32(req.p + 12, ds->parms_length);
    put_be32(req.p + 16, ds->service_timeout);
    put_be32(req.p + 20, ds->service_flags);
    if (ds->parms_length > 0)
        std::memcpy(req.p + 132, ds->parms_p, ds->parms_length);
    const int length = static_cast<int>(req.size);

    SocketLend lend(device, client);
    int rc;
    if (rev1_direct(device, parms, ds->service_id)) {
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Sending request, parms size = %d",
                    static_cast<int>(ds->parms_length));
        int got = 0;
        rc = lend.exchange(req.p, length, reply.p, ZUB_TV_DOSERV_REPLY_LEN, kFnKeep, &got);
        socklog("zubtv_DoTarvikService", "send zubdevice=%d result=%d send request", device->socket_sd, rc);
        if (rc == 0 && got < 8)
            rc = ZUB_TV_BAD_REPLY;
    } else {
        T_TV_SYSCALL_ROUTE route;
        route_from_parms(parms, client->client_flags, &route);
        rc = tv_seam().doserv(device, req.p, reply.p, &route);
        if (rc == 0 && reply.p[8] != 0)
            rc = ZUB_SYSCALL_ARRAY_STATUS;
    }
    if (rc == 0) {
        if (ds->handle_p)
            *ds->handle_p = get_be32(reply.p);
        if (ds->tv_status)
            *ds->tv_status = get_be32(reply.p + 4);
    }
    socklog("zubtv_DoTarvikService", "Finishing zubtv_DoTarvikService status = %d", rc);
    ZUB_LEAVE(rc);
}

int zubtv_GetTarvikServiceStatus(T_ZUB_DEVICE *device, T_TV_SERVSTATUS *status, zub_syscall_parms *parms,
                                 tarvik_client *client)
{
    ZUB_FRAME("zubtv_GetTarvikServiceStatus");
    if (device == nullptr || status == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(zub::tv::status_rev1(device, status, parms, client, nullptr));
}

int zubtv_DoTarvikServiceRev3(T_ZUB_DEVICE *device, T_TV_DOSERV_REV3_PARMS *ds, T_TV_SERVSTATUS_REV3 *status,
                              tarvik_client *client, T_TV_SYSCALL_ROUTE route)
{
    ZUB_FRAME("zubtv_DoTarvikServiceRev3");
    if (device == nullptr || ds == nullptr || status == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (client->client_id == 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "zubtv_DoTarvikServiceRev3 passed client ID of 0x00");
        ZUB_LEAVE(ZUB_TV_NO_CLIENT_ID);
    }
    if (ds->parms_length > ZUB_TV_MAX_PARMS)
        ZUB_LEAVE(ZUB_TV_PARMS_TOO_LONG);
    if (ds->parms_length > 0 && ds->parms_p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const uint32_t cap = ds->result_buff_len;
    if (cap > kResultMax)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    Buf req(ZUB_TV_REV3_HDR_LEN + static_cast<size_t>(ds->parms_length) + 4);
    Buf reply(ZUB_TV_REV3_REPLY_HDR_LEN + static_cast<size_t>(cap));
    if (!req.p || !reply.p)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    socklog("zubtv_DoTarvikServiceRev3", "Entering zubtv_DoTarvikServiceRev3 service_id = %d %s (%04X)",
            static_cast<int>(ds->service_id), TVServiceIDToString(ds->service_id), client->client_id);
    unsigned char *q = req.p;
    if (ds->parms_length > 0)
        std::memcpy(q + ZUB_TV_REV3_HDR_LEN, ds->parms_p, ds->parms_length);
    put_be32(q, kRev3DoServ);
    put_be32(q + 4, 7);
    put_be32(q + 8, client->client_id);
    put_be32(q + 12, ds->service_id);
    put_be32(q + 16, ds->service_word1);
    put_be32(q + 20, ds->service_word2);
    put_be32(q + 24, ds->parms_length);
    put_be32(q + 28, ds->parms_length ? ZUB_calculateCRC(0, q + ZUB_TV_REV3_HDR_LEN, ds->parms_length) : 0);
    put_be32(q + 32, cap);
    const uint32_t call = client->call_counter + 1;
    client->call_counter += 1;
    put_be32(q + 36, call);
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                "Making do service rev3 call with call id = 0x%08X (client_id = 0x%08X)", call, client->client_id);
    if (client->client_flags & ZUB_TV_CLIENT_SHORT_POLL)
        route.short_poll_f = 1;

    SocketLend lend(device, client);
    unsigned char *h = reply.p;
    unsigned char *data = reply.p + ZUB_TV_REV3_REPLY_HDR_LEN;
    uint32_t received = 0;
    int rc = rev3_exchange(device, lend, &route, &Seam::doserv3, q, static_cast<int>(req.size), h, cap, &received);
    if (rc == 0) {
        uint32_t length = 0;
        T_TV_SERVSTATUS_REV3 got{};
        const bool index_ok = take_rev3_header(h, &got, &length);
        if (!index_ok || (length <= cap && length > received)) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "Rev3 reply contradicts itself: index %u, %u bytes announced, %u received", got.optional_index,
                        length, received);
            rc = ZUB_TV_BAD_REPLY;
        } else {
            void *buffer = status->result_buff_p;
            std::memcpy(status->optional_status, got.optional_status, sizeof got.optional_status);
            status->optional_index = got.optional_index;
            status->word1 = get_be32(h + 4);
            status->word2 = get_be32(h + 8);
            status->word3 = get_be32(h + 12);
            status->data_length = length;
            if (length > 0 && length <= cap && buffer != nullptr) {
                std::memcpy(buffer, data, length);
                int crc = zubtv_endian_size_status_buffer_rev3(
                    buffer, length, status->optional_status[status->optional_index].format, nullptr,
                    client->srvr_ver);
                if (crc < 0) {
                    lend.keep();
                    rc = crc;
                }
            }
        }
    }
    socklog("zubtv_DoTarvikServiceRev3", "Finishing zubtv_DoTarvikServiceRev3 status = %d", rc);
    ZUB_LEAVE(rc);
}

int zubtv_GetTarvikServiceSttsRev3(T_ZUB_DEVICE *device, T_TV_SERVSTATUS_REV3_PARMS *sp,
                                   T_TV_SERVSTATUS_REV3 *status, tarvik_client *client, T_TV_SYSCALL_ROUTE route)
{
    ZUB_FRAME("zubtv_GetTarvikServiceSttsRev3");
    if (device == nullptr || sp == nullptr || status == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const uint32_t max = sp->result_max_len;
    if (max > 0 && status->result_buff_p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // A piece is the first request's 32608 bytes, or the rest once that is
    // at most 0x7FFF.
    Buf req(ZUB_TV_REV3_HDR_LEN), reply(ZUB_TV_REV3_REPLY_HDR_LEN + (max < kPieceSetMax ? max : kPieceSetMax));
    if (!req.p || !reply.p)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    socklog("zubtv_GetTarvikServiceSttsRev3", "Starting zubtv_GetTarvikServiceSttsRev3 sd = %4d (%04X)",
            device->socket_sd, client->client_id);
    if (client->client_flags & ZUB_TV_CLIENT_SHORT_POLL)
        route.short_poll_f = 1;
    // Every piece carries the call number of the first.
    const uint32_t call = client->call_counter + 1;
    // A peer that answers short pieces cannot keep the fetch going forever.
    const uint32_t max_pieces = max / ZUB_TV_REV3_PIECE + 2;

    uint32_t remaining = max, offset = sp->result_offset, total = 0, piece = max < ZUB_TV_REV3_PIECE ? max : ZUB_TV_REV3_PIECE;
    unsigned char *q = req.p;
    unsigned char *h = reply.p;
    unsigned char *data = reply.p + ZUB_TV_REV3_REPLY_HDR_LEN;
    auto *out = static_cast<unsigned char *>(status->result_buff_p);
    SocketLend lend(device, client);
    T_TV_SERVSTATUS_REV3 last{};
    int rc = 0;
    for (uint32_t pieces = 0;; ++pieces) {
        if (pieces == max_pieces) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Rev3 status fetch passed %u pieces", max_pieces);
            ZUB_LEAVE(ZUB_TIME_LIMIT);
        }
        if (remaining <= kPieceSetMax)
            piece = remaining;
        std::memset(q, 0, ZUB_TV_REV3_HDR_LEN);
        put_be32(q, kRev3Status);
        put_be32(q + 4, 8);
        put_be32(q + 8, client->client_id);
        put_be32(q + 12, sp->service_handle);
        put_be32(q + 16, sp->status_word);
        put_be32(q + 20, offset);
        put_be32(q + 24, piece);
        put_be32(q + 28, sp->status_flags);
        put_be32(q + 32, call);
        client->call_counter += 1;
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                    "Making get service rev3 with call id = 0x%08X (client_id = 0x%08X)", call, client->client_id);
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                    "Making get service rev3, result_buff_index = 0x%x, result_buff_offset = 0x%x, "
                    "result_buff_max_len = 0x%x",
                    sp->status_flags, offset, piece);
        std::memset(h, 0, ZUB_TV_REV3_REPLY_HDR_LEN + piece);
        uint32_t received = 0;
        rc = rev3_exchange(device, lend, &route, &Seam::status3, q, ZUB_TV_REV3_HDR_LEN, h, piece, &received);
        if (rc == 0) {
            status->word1 = get_be32(h + 8);
            status->word2 = get_be32(h + 12);
        }
        socklog("zubtv_GetTarvikServiceSttsRev3",
                "Finishing zubtv_GetTarvikServiceSttsRev3    status = %d   tv_status = %d", rc,
                static_cast<int>(status->word1));
        if (rc != 0)
            ZUB_LEAVE(rc);
        // A piece may carry more than was asked for: only the asked length
        // was read (the transport drops the rest), and that much is taken.
        // A piece that announces data it does not carry is refused.
        uint32_t length = 0;
        const bool index_ok = take_rev3_header(h, &last, &length);
        const uint32_t n = length < piece ? length : piece;
        if (!index_ok || n > received) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "Rev3 piece contradicts itself: index %u, %u bytes announced, %u received", last.optional_index,
                        length, received);
            ZUB_LEAVE(ZUB_TV_BAD_REPLY);
        }
        last.word3 = get_be32(h + 4);
        if (length == 0)
            break;
        std::memcpy(out + total, data, n);
        total += n;
        offset = total;
        remaining -= n;
        if (remaining == 0)
            break;
    }
    status->data_length = get_be32(h + 148);
    std::memcpy(status->optional_status, last.optional_status, sizeof last.optional_status);
    status->optional_index = last.optional_index;
    status->word3 = last.word3;
    if (total != 0) {
        status->data_length = total;
        int crc = zubtv_endian_size_status_buffer_rev3(out, total, status->optional_status[status->optional_index].format,
                                                       nullptr, client->srvr_ver);
        if (crc < 0) {
            lend.keep();
            ZUB_LEAVE(crc);
        }
    }
    ZUB_LEAVE(0);
}

} // extern "C"
