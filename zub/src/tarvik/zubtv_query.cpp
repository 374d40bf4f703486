// zubtv_query.cpp - short conversations with Tarvik: the array's serial
// number, Tarvik's revision, site information, change history, the list of
// all configuration changes, configuration queries and resource locks.

#include <climits>
#include <cstdio>
#include <cstring>

#include "plat/plat_clock.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubtv_query_internal.h"
#include "zubtv_seam.h"
#include "zubtv_sess_internal.h"

namespace zub {
namespace tv {

namespace {

constexpr uint32_t kTimeout = 100;
constexpr uint32_t kStatusBuf = 1024;
constexpr uint32_t kSvcRev = 8;
constexpr uint32_t kSvcSite = 15;
constexpr uint32_t kSvcChangesHist = 25;
constexpr uint32_t kSvcAllChanges = 23;
constexpr uint32_t kSvcLocks = 30;
constexpr uint32_t kAllChangesFirst = 1024;
constexpr uint32_t kMoreSpecific = 0x40000341;
constexpr uint32_t kTvStatusMore = 4;
constexpr uint32_t kAllChangesMin = 36;
constexpr uint32_t kAllChangesMax = 0x10000000;
constexpr int32_t kLockMinProtocol = 0x137;
constexpr int kLockTries = 40;
constexpr int kLockFetchFailCap = 40; // status fetches failing after a good submit
constexpr unsigned kLockPause = 5;

tarvik_client device_client(const T_ZUB_DEVICE *device)
{
    tarvik_client c{};
    c.client_id = static_cast<uint32_t>(device->sp_client_id);
    c.srvr_ver = static_cast<uint32_t>(device->sp_protocol_version);
    return c;
}

} // namespace

int run_service(T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client, const ServiceCall &call,
                ServiceOutcome *out)
{
    *out = ServiceOutcome{};
    uint32_t handle = 0, submit_status = 0;
    T_TV_DOSERV_PARMS ds{call.service_id, call.parms_length, const_cast<void *>(call.parms), call.timeout,
                         call.flags, &handle, &submit_status};
    int rc = zubtv_DoTarvikService(device, &ds, parms, client);
    out->submit_rc = rc;
    out->submit_status = submit_status;
    if (rc != 0)
        return kFailedSubmit;
    if (call.trace_own)
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "*doserv_parms.tv_status = %d ",
                    static_cast<int>(submit_status));
    if (submit_status != 0)
        return kFailedSubmit;
    T_TV_SERVSTATUS ss{handle,          &out->specific, call.result_size, call.result, &out->length,
                       &out->tv_status, &out->format,   call.service_id};
    rc = zubtv_GetTarvikServiceStatus(device, &ss, parms, client);
    out->status_rc = rc;
    if (rc < 0)
        return kFailedStatus;
    if (call.trace_own)
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                    "*servstatus.tv_status = %d *servstatus.specific_status_p %d", static_cast<int>(out->tv_status),
                    static_cast<int>(out->specific));
    // A result longer than the buffer was not copied: what the buffer holds is stale.
    if (out->tv_status == 0 && out->length > call.result_size)
        return kFailedOverlong;
    return 0;
}

int own_session(T_ZUB_DEVICE *device, const char *client_name, const char *user, const char *activity,
                bool no_host_lock, const ServiceCall &call, ServiceOutcome *out)
{
    tarvik_client c{};
    std::snprintf(c.client_name, sizeof c.client_name, "%s", client_name);
    if (user != nullptr)
        std::snprintf(c.user_name, sizeof c.user_name, "%s", user);
    if (activity != nullptr)
        std::snprintf(c.activity_id, sizeof c.activity_id, "%s", activity);
    zub_syscall_parms parms{};
    parms.disable_host_dev_lock_f = no_host_lock ? 1 : 0;
    if (zelmCreateClient(device, &parms, &c) != 0)
        return -1;
    c.close_sd = 1;
    const int step = run_service(device, &parms, &c, call, out);
    const int rm = zelmRemoveClient(device, &parms, &c);
    if (step == kFailedSubmit)
        return -2;
    if (step == kFailedStatus || step == kFailedOverlong)
        return -3;
    if (rm != 0)
        return -5;
    if (out->tv_status != 0)
        return -4;
    return 0;
}

} // namespace tv
} // namespace zub

using namespace zub::tv;

namespace {

// Service into a 1024-byte buffer on the device's session, copy out bytes.
int device_record(T_ZUB_DEVICE *device, uint32_t service, void *record, uint32_t size, zub_syscall_parms *parms)
{
    zub::tv::Buf buf(kStatusBuf);
    if (buf.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    tarvik_client c = zub::tv::device_client(device);
    ServiceCall call{service, 0, nullptr, kTimeout, 0, buf.p, kStatusBuf, false};
    ServiceOutcome out;
    const int step = zub::tv::run_service(device, parms, &c, call, &out);
    if (step == zub::tv::kFailedSubmit)
        return -1;
    if (step != 0)
        return -2;
    if (out.tv_status != 0)
        return -3;
    std::memcpy(record, buf.p, size);
    return 0;
}

// The serial text at 32 is at most 12 characters of the record's 16.
void correct_serial(unsigned char *site)
{
    char *serial = reinterpret_cast<char *>(site + 32);
    const size_t len = strnlen(serial, 16);
    if (len >= 12)
        return;
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                "Zelm Serial number is less than 12 digits in length, %d, correcting", static_cast<int>(len));
    char fixed[13];
    std::memset(fixed, '0', 12);
    std::memcpy(fixed + 12 - len, serial, len);
    fixed[12] = '\0';
    std::memcpy(serial, fixed, 13);
}

} // namespace

extern "C" {

int zubtv_GetZelmSN(T_ZUB_DEVICE *device, void *site_record, zub_syscall_parms *parms)
{
    ZUB_FRAME("zubtv_GetZelmSN");
    if (device == nullptr || site_record == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc = device_record(device, kSvcSite, site_record, ZUB_TV_SITE_RECORD_LEN, parms);
    if (rc != 0)
        ZUB_LEAVE(rc);
    unsigned char *site = static_cast<unsigned char *>(site_record);
    correct_serial(site);
    char line[96];
    std::snprintf(line, sizeof line, "                                            SID: %.16s",
                  reinterpret_cast<const char *>(site + 32));
    SockLog("zubtv_GetZelmSN", line);
    ZUB_LEAVE(0);
}

int zubtv_GetRevInfo(T_ZUB_DEVICE *device, void *rev_record, zub_syscall_parms *parms)
{
    ZUB_FRAME("zubtv_GetRevInfo");
    if (device == nullptr || rev_record == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(device_record(device, kSvcRev, rev_record, ZUB_TV_REV_RECORD_LEN, parms));
}

int zubtv_GetSiteInfo(T_ZUB_DEVICE *device, const char *user_name, const char *activity_id, void *site_record)
{
    ZUB_FRAME("zubtv_GetSiteInfo");
    if (device == nullptr || site_record == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ServiceCall call{kSvcSite, 0, nullptr, kTimeout, 0, site_record, ZUB_TV_SITE_RECORD_LEN, true};
    ServiceOutcome out;
    ZUB_LEAVE(zub::tv::own_session(device, "Get-Site-Info", user_name, activity_id, true, call, &out));
}

int zubtv_GetChangeHistory(T_ZUB_DEVICE *device, const char *user_name, const char *activity_id, void *result,
                           uint32_t result_size, uint32_t *result_length)
{
    ZUB_FRAME("zubtv_GetChangeHistory");
    if (device == nullptr || result == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char block[16] = {};
    put_be32(block, result_size);
    ServiceCall call{kSvcChangesHist, sizeof block, block, kTimeout, 0, result, result_size, true};
    ServiceOutcome out;
    int rc = zub::tv::own_session(device, "Get-Change-History", user_name, activity_id, true, call, &out);
    if (result_length != nullptr && rc != -1 && rc != -2)
        *result_length = out.length;
    ZUB_LEAVE(rc);
}

#if !ZUB_EARLIER_LEVEL
int zubtv_GetAllChanges(T_ZUB_DEVICE *device, int *count, T_ZUBTV_CHANGE_LIST **list, zub_syscall_parms *parms,
                        tarvik_client *client)
{
    ZUB_FRAME("zubtv_GetAllChanges");
    if (device == nullptr || count == nullptr || list == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *list = nullptr;
    zub::tv::Buf first(kStatusBuf);
    if (first.p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    ServiceCall call{kSvcAllChanges, 0, nullptr, kTimeout, kAllChangesFirst, first.p, kStatusBuf, false};
    ServiceOutcome out;
    int step = zub::tv::run_service(device, parms, client, call, &out);
    if (step == zub::tv::kFailedSubmit)
        ZUB_LEAVE(-1);
    if (step == zub::tv::kFailedStatus || step == zub::tv::kFailedOverlong)
        ZUB_LEAVE(-2);
    const unsigned char *result = first.p;
    uint32_t length = out.length;
    zub::tv::Buf *second = nullptr;
    if (out.tv_status == kTvStatusMore && out.specific == kMoreSpecific) {
        // The first word is the size the whole result needs; without it
        // there is nothing to ask for.
        if (out.length < 4)
            ZUB_LEAVE(ZUB_TV_BAD_REPLY);
        const uint32_t needed = get_be32(first.p);
        // A size the allocator cannot give is an allocation failure. A small
        // one is asked for all the same: what comes back is judged below.
        if (needed > kAllChangesMax) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "All-changes result of %u bytes refused", needed);
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        }
        second = new zub::tv::Buf(needed);
        if (second->p == nullptr) {
            delete second;
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        }
        ServiceCall again{kSvcAllChanges, 0, nullptr, kTimeout, needed, second->p, needed, false};
        step = zub::tv::run_service(device, parms, client, again, &out);
        if (step != 0 || out.tv_status != 0) {
            delete second;
            ZUB_LEAVE(step == zub::tv::kFailedSubmit ? -3 : step != 0 ? -4 : -5);
        }
        result = second->p;
        length = out.length;
    } else if (out.tv_status != 0) {
        ZUB_LEAVE(-5);
    }
    int rc = 0;
    if (length == 0) {
        *count = 0;
    } else if (length < kAllChangesMin) {
        rc = -6;
    } else {
        int n = 0;
        rc = zubtv_BuildChangeList(nullptr, result, length, &n, list, 0);
        if (rc == 0)
            *count = n;
        else
            *list = nullptr;
    }
    delete second;
    ZUB_LEAVE(rc);
}
#endif

int zubtv_ConfigQuery(T_ZUB_DEVICE *device, const uint32_t *query, const void *data, uint32_t result_size,
                      void *result, zub_syscall_parms *parms, tarvik_client *client)
{
    ZUB_FRAME("zubtv_ConfigQuery");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub::tv::tv_seam().is_dmn(device)) {
        // The base daemon holds the session: it runs the whole query and its
        // answer is ours. Its status word is not wanted here.
        const int size = result_size > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(result_size);
        ZUB_LEAVE(DMNZUB_zubtv_ConfigQuery(device->broker_context, device, query, data, size, result, parms, client,
                                           nullptr));
    }
    if (query == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const uint32_t type = query[1];
    const unsigned char *in = static_cast<const unsigned char *>(data);
    size_t total = 16;
    if (in != nullptr) {
        switch (type) {
        case 2: total = 20; break;
        case 4: total = 84; break;
        case 5: {
            uint16_t n;
            std::memcpy(&n, in, 2);
            total = 24 + 68u * n;
            break;
        }
        case 7:
        case 10: total = 32; break;
        default: break;
        }
    }
    zub::tv::Buf block(total);
    if (block.p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    for (int i = 0; i < 4; ++i)
        put_be32(block.p + 4 * i, query[i]);
    if (in != nullptr) {
        uint16_t h16[2];
        uint32_t h32[2];
        switch (type) {
        case 2:
            std::memcpy(h16, in, 4);
            put_be16(block.p + 16, h16[0]);
            put_be16(block.p + 18, h16[1]);
            break;
        case 4:
            std::memcpy(block.p + 16, in, 64);
            std::memcpy(h32, in + 64, 4);
            put_be32(block.p + 80, h32[0]);
            break;
        case 5: {
            uint16_t n;
            std::memcpy(&n, in, 2);
            put_be16(block.p + 16, n);
            for (uint32_t e = 0; e < n; ++e) {
                const unsigned char *src = in + 8 + 68 * e;
                unsigned char *dst = block.p + 24 + 68 * e;
                std::memcpy(dst, src, 64);
                std::memcpy(h32, src + 64, 4);
                put_be32(dst + 64, h32[0]);
            }
            break;
        }
        case 7:
        case 10:
            std::memcpy(h32, in, 8);
            put_be32(block.p + 16, h32[0]);
            put_be32(block.p + 20, h32[1]);
            break;
        default: break;
        }
    }
    if ((client->client_flags & ZUB_TV_CLIENT_SHORT_POLL) != 0 && parms != nullptr)
        parms->discover_short_timeout = 1;
    ServiceCall call{TVS_CONFIG_QUERY, static_cast<uint32_t>(total), block.p, kTimeout, 0, result, result_size,
                     false};
    ServiceOutcome out;
    const int step = zub::tv::run_service(device, parms, client, call, &out);
    if (step == zub::tv::kFailedSubmit)
        ZUB_LEAVE(-11);
    if (step != 0)
        ZUB_LEAVE(-12);
    if (out.tv_status != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "*servstatus.tv_status = %d *servstatus.specific_status_p %d", static_cast<int>(out.tv_status),
                    static_cast<int>(out.specific));
        ZUB_LEAVE(-13);
    }
    ZUB_LEAVE(0);
}

int zubtv_ResourceLockInternal(T_ZUB_DEVICE *device, uint32_t kind, uint32_t word, zub_syscall_parms *parms,
                               uint32_t *lock_status, int wait)
{
    ZUB_FRAME("zubtv_ResourceLockInternal");
    if (device == nullptr || lock_status == nullptr || kind >= 3)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (device->sp_protocol_version < kLockMinProtocol) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "Server protocol version 0x%x does not meet minimum requirement of 0x137",
                    static_cast<unsigned>(device->sp_protocol_version));
        ZUB_LEAVE(ZUB_TV_PROTOCOL_TOO_OLD);
    }
    unsigned char block[20] = {};
    put_be16(block, 1);
    put_be16(block + 8, static_cast<uint16_t>(kind));
    put_be32(block + 12, word);
    zub::tv::Buf buf(kStatusBuf);
    if (buf.p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    tarvik_client c = zub::tv::device_client(device);
    ServiceCall call{kSvcLocks, sizeof block, block, wait ? 50u : 2u, 0, buf.p, kStatusBuf, false};
    int tries = 0, fetch_failures = 0;
    for (;;) {
        ServiceOutcome out;
        const int step = zub::tv::run_service(device, parms, &c, call, &out);
        if (step == zub::tv::kFailedSubmit)
            ZUB_LEAVE(out.submit_rc != 0 ? out.submit_rc : -1);
        if (step != 0) {
            // The lock was asked for but its answer was lost: ask again, a bounded number of times.
            if (++fetch_failures > kLockFetchFailCap) {
                zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Lock status failed %d times, giving up",
                            fetch_failures);
                ZUB_LEAVE(ZUB_TIME_LIMIT);
            }
            continue;
        }
        if (out.tv_status == 0) {
            *lock_status = 0;
            ZUB_LEAVE(0);
        }
        if (out.tv_status == 7 || out.tv_status == 9) {
            *lock_status = 1;
            if (++tries > kLockTries)
                ZUB_LEAVE(0);
            plat_sleep(kLockPause);
            continue;
        }
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Unexpected lock request return of 0x%x.",
                    static_cast<unsigned>(out.tv_status));
        *lock_status = 2;
        ZUB_LEAVE(0);
    }
}

int zubtv_ResourceLock(T_ZUB_DEVICE *device, uint32_t kind, uint32_t word, zub_syscall_parms *parms,
                       uint32_t *lock_status, int wait)
{
    ZUB_FRAME("zubtv_ResourceLock");
    if (device == nullptr || lock_status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(zubtv_ResourceLockInternal(device, kind, word, parms, lock_status, wait));
}

int handleTarvikSocketRequest(const unsigned char *request, unsigned char **result, uint32_t *result_length)
{
    ZUB_FRAME("handleTarvikSocketRequest");
    ZUB_LEAVE(eXhandleTarvikSocketRequest(request, result, result_length, 0));
}

int TarvikIsRMS(void) { return 0; }

} // extern "C"
