// zubtv_jobs.cpp - service-processor requests run as jobs on the array
// through a gatekeeper: submit (0x8140, or 0x920C/0xB0), then poll the job
// by its token (0x0170/0xCACE, or 0x920C/0x50) until it leaves the running
// state or the poll limit passes; a failed job may raise a call-home event
// (0x8111) and is aborted (0x0170/0xABAB) when the routing block permits it.
// Also the base daemon's session form, as the library answers while no
// daemon takes a session (-576).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "plat/plat_clock.h"
#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_sactv.h"
#include "zub/zub_tvsess.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"

namespace {

using zub::cmd::Desc;
using zub::cmd::Engine;

// Engine entries only; the jobs write every request themselves.
const Desc kSysCallEngine{"ASCsw", 0, -1, -1, Engine::SysCall, 0, nullptr, 0, zub::cmd::kNoFields, 0,
                          ZUB_CALLOC_FAILURE};
const Desc kComplexEngine{"ASCsw", 0, -1, -1, Engine::Complex, 0, nullptr, 0, zub::cmd::kNoFields, 0,
                          ZUB_CALLOC_FAILURE};
const Desc kTm9200Engine{"ASCsw", 0, -1, -1, Engine::Tm9200, 0, nullptr, 0, zub::cmd::kNoFields, 0,
                         ZUB_CALLOC_FAILURE};

constexpr uint16_t kSubmitCode = 0x8140, kPollCode = 0x0170, kRev3Code = 0x920C, kEventCode = 0x8111;
constexpr unsigned char kRev3Submit = 0xB0, kRev3Poll = 0x50;
constexpr uint16_t kPollTag = 0xCACE, kAbortTag = 0xABAB;
constexpr unsigned char kRunning = 2, kResultTooLong = 255;
constexpr uint32_t kDefaultPolls = 300, kShortPolls = 10, kMaxPolls = 1200;
constexpr unsigned long kLongWaitUsec = 1000000;
constexpr uint32_t kRev3HeaderLen = 48, kRev3ResultHeaderLen = 160, kRev3LengthAt = 148;
constexpr uint32_t kDoServHeaderLen = 28, kDoServDataAt = 132;
constexpr size_t kEventRecordLen = 192;

// A block of the runtime's allocator, zeroed, freed on every way out.
struct Mem {
    void *ptr;
    explicit Mem(size_t n) : ptr(qemMallocF(n ? n : 1, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    ~Mem()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
    Mem(const Mem &) = delete;
    Mem &operator=(const Mem &) = delete;
    unsigned char *bytes() const { return static_cast<unsigned char *>(ptr); }
};

uint32_t word(const void *base, size_t off) { return get_be32(static_cast<const unsigned char *>(base) + off); }
void copy_word(void *to, size_t to_off, const void *from, size_t from_off)
{
    std::memcpy(static_cast<unsigned char *>(to) + to_off, static_cast<const unsigned char *>(from) + from_off, 4);
}
void put_host32(void *to, size_t off, uint32_t v) { std::memcpy(static_cast<unsigned char *>(to) + off, &v, 4); }

void routing(zub_syscall_parms *p, const T_TV_SYSCALL_ROUTE *r, bool with_zelid)
{
    p->disable_host_dev_lock_f = r->disable_host_dev_lock_f;
    p->socket_syscall_f = r->socket_syscall_f;
    p->remote_syscall_f = r->remote_syscall_f;
    p->vql_hop_list_length = r->vql_hop_list_length;
    p->vql_hop_list_p = r->vql_hop_list_p;
    std::memcpy(p->access_id, r->access_id, sizeof p->access_id);
    p->access_tag = r->access_tag;
    if (with_zelid) {
        std::memcpy(p->zelid, r->zelid, 12);
        p->zelid[12] = '\0';
    }
}

unsigned char job_status(const zub_syscall_results *r)
{
    return r->format == 6 ? r->syscall_return_code : r->order17_return_code;
}

uint32_t poll_limit(const T_TV_SYSCALL_ROUTE *r)
{
    if (r->short_poll_f == 1)
        return kShortPolls;
    if (r->max_polls != 0)
        return r->max_polls < kMaxPolls ? r->max_polls : kMaxPolls;
    return kDefaultPolls;
}

// How one job function runs its job.
struct Kind {
    bool rev3;
    unsigned long first_wait; // before the first poll (0: none)
    bool first_wait_if_iterations;
    unsigned long short_wait;
    const char *final_trace; // on failure, with order17_return_code
    bool done_by_order17;    // success read from order17_return_code whatever the format
};

constexpr unsigned long kClientShortWait = 50000;
#if ZUB_EARLIER_LEVEL
const Kind kMkcli{false, 350000, false, 250000, nullptr, false};
const Kind kRmcli{false, 350000, false, 250000, "170 order17 rc = %x", true};
#else
const Kind kMkcli{false, 0, false, kClientShortWait, nullptr, false};
const Kind kRmcli{false, 0, false, kClientShortWait, "170 order17 rc = %x", true};
#endif
const Kind kDoserv{false, 350000, true, 250000, nullptr, false};
const Kind kStatus{false, 350000, false, 250000, "170 order17 rc = %x", false};
const Kind kDoserv3{true, 350000, true, 250000, nullptr, false};
const Kind kStatus3{true, 350000, false, 250000, "920C_50 order17 rc = %x", false};

// The outcome of one job; the reply holds the last answer.
struct Outcome {
    int rc = 0;
    bool ok = false;         // finished with status 0
    unsigned char status = 0; // the job status to store when !ok
};

int send(const Kind &k, T_ZUB_DEVICE *dev, const T_TV_SYSCALL_ROUTE *route, zub_syscall_parms *p,
         zub_syscall_results *r)
{
    if (k.rev3)
        return zub::cmd::call_engine(kTm9200Engine, dev, p, r, dev->broker_context, 0);
    return zub::cmd::call_engine(p->syscall_id == kSubmitCode ? kSysCallEngine : kComplexEngine, dev, p, r, 0,
                                 static_cast<int>(route->verbose));
}

// Submit, poll, and on failure the event check and the abort. -101 when a
// block cannot be had.
Outcome run_job(const Kind &k, T_ZUB_DEVICE *dev, T_TV_SYSCALL_ROUTE *route, const unsigned char *block,
                uint32_t length, zub_syscall_results *r)
{
    Outcome o;
    Mem preq(sizeof(zub_syscall_parms));
    if (preq.ptr == nullptr) {
        o.rc = ZUB_CALLOC_FAILURE;
        return o;
    }
    auto *p = static_cast<zub_syscall_parms *>(preq.ptr);
    p->syscall_id = k.rev3 ? kRev3Code : kSubmitCode;
    if (k.rev3)
        p->sys_f6_sub_command = kRev3Submit;
    p->extra_parms_length = length;
    p->extra_parms_p = const_cast<unsigned char *>(block);
    routing(p, route, true);
    int rc = send(k, dev, route, p, r);
    if (rc < 0 || r->order17_return_code != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    k.rev3 ? "920C_B0 order17 rc = %x" : "8140 order17 rc = %x", r->order17_return_code);
        o.rc = rc;
        o.status = r->order17_return_code;
        return o;
    }
    const uint32_t token = get_be32(r->data);
    if (k.first_wait != 0 && (!k.first_wait_if_iterations || r->iterations != 0))
        SleepUsec(k.first_wait);

    std::memset(p, 0, sizeof *p);
    p->syscall_id = k.rev3 ? kRev3Code : kPollCode;
    if (k.rev3)
        p->sys_f6_sub_command = kRev3Poll;
    p->syscall_specific = kPollTag;
    // The upper half travels sign-extended in a poll.
    p->start_entry = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(token >> 16)));
    p->entry_count = token & 0xFFFFu;
    routing(p, route, true);
    const zub_syscall_parms poll = *p;
    rc = send(k, dev, route, p, r);

    const uint32_t limit = poll_limit(route);
    for (uint32_t n = 0; job_status(r) == kRunning;) {
        ++n;
        if (n > 3 && n - 3 > limit) {
            rc = ZUB_TIME_LIMIT;
            break;
        }
        SleepUsec(n <= 4 ? k.short_wait : kLongWaitUsec);
        std::memset(r, 0, sizeof *r);
        *p = poll;
        rc = send(k, dev, route, p, r);
    }

    const bool done = k.done_by_order17 ? r->order17_return_code == 0 : job_status(r) == 0;
    if (rc == 0 && done) {
        o.ok = true;
        return o;
    }
    if (r->format == 6)
        log170TraceError(dev, route, r->syscall_return_code);
    const int crc = cacheSlotCleanup(dev, route, token);
    if (crc < 0)
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Result of cacheSlotCleanup = %x", crc);
    if (k.final_trace != nullptr)
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, k.final_trace, r->order17_return_code);
    o.rc = rc;
    o.status = k.done_by_order17 ? r->order17_return_code : rc == ZUB_TIME_LIMIT ? kRunning : job_status(r);
    return o;
}

// Copies `length` result bytes at `from` of the reply's data into the
// caller's buffer: job status 255 when they pass the buffer, -109 when they
// pass what arrived.
int copy_result(const zub_syscall_results *r, uint32_t from, uint32_t length, void *buffer, uint32_t room,
                uint32_t *received, unsigned char *status)
{
    *received = 0;
    if (length == 0)
        return 0;
    if (length > room || buffer == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "Tarvik results len > passed buffer. Avoiding potential overflow - forcing retry.");
        *status = kResultTooLong;
        return 0;
    }
    const uint64_t arrived = zub::reply_data_held(r);
    if (static_cast<uint64_t>(from) + length > arrived) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "Result of %u bytes at %u passes the %u bytes of the reply", length, from,
                    static_cast<unsigned>(arrived));
        return ZUB_INTERNAL_ERROR;
    }
    std::memcpy(buffer, r->data + from, length);
    *received = length;
    return 0;
}

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The client-creation block of a request: 176, 128 or 80 bytes by its
// request word.
[[maybe_unused]] uint32_t build_client_block(const unsigned char *q, unsigned char *b)
{
    const uint32_t level = word(q, 0);
    if (level == 11) {
        put_be32(b, 0xFF000008u);
        put_be32(b + 4, 11);
        copy_word(b, 8, q, 0);
        std::memcpy(b + 16, q + 4, 64);
        std::memcpy(b + 80, q + 68, 32);
        std::memcpy(b + 112, q + 100, 16);
        const int64_t ns = plat_clock_realtime_ns();
        const time_t secs = static_cast<time_t>(ns / 1000000000);
        struct tm t {};
        localtime_r(&secs, &t);
        // Formatted in full, then cut to the 32 bytes of the field, terminated.
        char stamp[96] = {};
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d.%03d", t.tm_mon + 1, t.tm_mday,
                      t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>((ns / 1000000) % 1000));
        std::memcpy(b + 128, stamp, 31);
        b[159] = 0;
        copy_word(b, 160, q, 116);
        copy_word(b, 164, q, 120);
        copy_word(b, 168, q, 128);
        return 176;
    }
    copy_word(b, 0, q, 0);
    std::memcpy(b + 4, q + 4, 64);
    if (level == 6) {
        std::memcpy(b + 68, q + 68, 32);
        std::memcpy(b + 100, q + 100, 16);
        copy_word(b, 116, q, 116);
        copy_word(b, 120, q, 120);
        copy_word(b, 124, q, 128);
        return 128;
    }
    copy_word(b, 68, q, 116);
    copy_word(b, 72, q, 120);
    copy_word(b, 76, q, 128);
    return 80;
}

// The third-revision pair: header image, result copy and status.
int finish_rev3(const Outcome &o, const zub_syscall_results *r, T_TV_JOB_REV3_REPLY *reply, uint32_t room)
{
    reply->received = 0;
    if (!o.ok) {
        reply->job_status = o.status;
        return o.rc;
    }
    std::memcpy(reply->header, r->data, kRev3ResultHeaderLen);
    reply->job_status = 0;
    return copy_result(r, kRev3ResultHeaderLen, word(r->data, kRev3LengthAt), reply->result_buff_p,
                       smaller(room, reply->result_buff_len), &reply->received, &reply->job_status);
}

} // namespace

extern "C" {

int ASCswmkcli(T_ZUB_DEVICE *device, const void *request, void *reply, T_TV_SYSCALL_ROUTE *route)
{
    ZUB_FRAME("ASCswmkcli");
    if (device == nullptr || request == nullptr || reply == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub::cmd::TempReply tr;
    Mem block(176);
    if (tr.r == nullptr || block.ptr == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    const auto *q = static_cast<const unsigned char *>(request);
#if ZUB_EARLIER_LEVEL
    copy_word(block.bytes(), 0, q, 0);
    std::memcpy(block.bytes() + 4, q + 4, 64);
    copy_word(block.bytes(), 68, q, 116);
    copy_word(block.bytes(), 72, q, 120);
    copy_word(block.bytes(), 76, q, 128);
    const uint32_t length = 80;
#else
    const uint32_t length = build_client_block(q, block.bytes());
#endif
    const Outcome o = run_job(kMkcli, device, route, block.bytes(), length, tr.r);
    if (!o.ok) {
        put_host32(reply, 12, o.status);
        ZUB_LEAVE(o.rc);
    }
    const size_t at = word(q, 0) == 11 && length == 176 ? 4 : 0;
    copy_word(reply, 0, tr.r->data, at);
    copy_word(reply, 8, tr.r->data, at + 4);
    copy_word(reply, 4, tr.r->data, at + 8);
    copy_word(reply, 16, tr.r->data, at + 12);
    put_host32(reply, 12, 0);
    ZUB_LEAVE(0);
}

int ASCswrmcli(T_ZUB_DEVICE *device, const void *request, void *reply, T_TV_SYSCALL_ROUTE *route)
{
    ZUB_FRAME("ASCswrmcli");
    if (device == nullptr || request == nullptr || reply == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub::cmd::TempReply tr;
    Mem block(8);
    if (tr.r == nullptr || block.ptr == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    copy_word(block.bytes(), 0, request, 0);
    copy_word(block.bytes(), 4, request, 124);
    const Outcome o = run_job(kRmcli, device, route, block.bytes(), 8, tr.r);
    if (!o.ok) {
        put_host32(reply, 12, o.status);
        ZUB_LEAVE(o.rc);
    }
    copy_word(reply, 0, tr.r->data, 0);
    ZUB_LEAVE(0);
}

int ASCswdoserv(T_ZUB_DEVICE *device, const void *request, void *reply, T_TV_SYSCALL_ROUTE *route)
{
    ZUB_FRAME("ASCswdoserv");
    if (device == nullptr || request == nullptr || reply == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    const auto *q = static_cast<const unsigned char *>(request);
    const uint32_t n = word(q, 12);
    const uint32_t length = zub::cmd::round8(kDoServHeaderLen + n);
    zub::cmd::TempReply tr;
    Mem block(length);
    if (tr.r == nullptr || block.ptr == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    unsigned char *b = block.bytes();
    copy_word(b, 0, q, 0);
    copy_word(b, 4, q, 4);
    copy_word(b, 8, q, 8);
    copy_word(b, 12, q, 16);
    copy_word(b, 16, q, 20);
    copy_word(b, 20, q, 28);
    copy_word(b, 24, q, 12);
    if (n > 0)
        std::memcpy(b + kDoServHeaderLen, q + kDoServDataAt, n);
    const Outcome o = run_job(kDoserv, device, route, b, length, tr.r);
    if (!o.ok) {
        put_host32(reply, 8, o.status);
        ZUB_LEAVE(o.rc);
    }
    copy_word(reply, 4, tr.r->data, 0);
    copy_word(reply, 0, tr.r->data, 4);
    put_host32(reply, 8, 0);
    ZUB_LEAVE(0);
}

int ASCswstatus(T_ZUB_DEVICE *device, const void *request, T_TV_JOB_STATUS *status, T_TV_SYSCALL_ROUTE *route)
{
    ZUB_FRAME("ASCswstatus");
    if (device == nullptr || request == nullptr || status == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub::cmd::TempReply tr;
    Mem block(16);
    if (tr.r == nullptr || block.ptr == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    std::memcpy(block.bytes(), request, 16);
    const Outcome o = run_job(kStatus, device, route, block.bytes(), 16, tr.r);
    status->received = 0;
    if (!o.ok) {
        status->job_status = o.status;
        put_host32(status->header, 12, o.status);
        ZUB_LEAVE(o.rc);
    }
    const unsigned char *d = tr.r->data;
    copy_word(status->header, 0, d, 0);
    copy_word(status->header, 4, d, 4);
    copy_word(status->header, 8, d, 8);
    copy_word(status->header, 16, d, 12);
    status->job_status = 0;
    const uint32_t room = smaller(word(request, 12), status->result_buff_len);
    const int rc = copy_result(tr.r, 16, word(d, 8), status->result_buff_p, room, &status->received,
                               &status->job_status);
    put_host32(status->header, 12, status->job_status);
    ZUB_LEAVE(rc);
}

int ASCswdoserv_920C_B0(T_ZUB_DEVICE *device, const void *request, T_TV_JOB_REV3_REPLY *reply,
                        T_TV_SYSCALL_ROUTE *route)
{
    ZUB_FRAME("ASCswdoserv_920C_B0");
    if (device == nullptr || request == nullptr || reply == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    const auto *q = static_cast<const unsigned char *>(request);
    const uint32_t n = word(q, 24);
    const uint32_t length = zub::cmd::round8(kRev3HeaderLen + n);
    zub::cmd::TempReply tr;
    Mem block(length);
    if (tr.r == nullptr || block.ptr == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    // The service data follows the header in the request.
    std::memcpy(block.bytes(), q, kRev3HeaderLen + n);
    const Outcome o = run_job(kDoserv3, device, route, block.bytes(), length, tr.r);
    ZUB_LEAVE(finish_rev3(o, tr.r, reply, word(q, 32)));
}

int ASCswstatus_920C_B0(T_ZUB_DEVICE *device, const void *request, T_TV_JOB_REV3_REPLY *reply,
                        T_TV_SYSCALL_ROUTE *route)
{
    ZUB_FRAME("ASCswstatus_920C_B0");
    if (device == nullptr || request == nullptr || reply == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    zub::cmd::TempReply tr;
    Mem block(kRev3HeaderLen);
    if (tr.r == nullptr || block.ptr == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    std::memcpy(block.bytes(), request, kRev3HeaderLen);
    const Outcome o = run_job(kStatus3, device, route, block.bytes(), kRev3HeaderLen, tr.r);
    ZUB_LEAVE(finish_rev3(o, tr.r, reply, word(request, 24)));
}

int cacheSlotCleanup(T_ZUB_DEVICE *device, T_TV_SYSCALL_ROUTE *route, uint32_t token)
{
    ZUB_FRAME("cacheSlotCleanup");
    if (device == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    if (route->okay_for_170_abort != 1) {
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Not allowed to do the 170 abort");
        ZUB_LEAVE(0);
    }
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Allowed to do the 170 abort");
    zub::cmd::TempReply tr;
    if (tr.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    zub_syscall_parms p{};
    p.syscall_id = kPollCode;
    p.syscall_specific = kAbortTag;
    p.start_entry = token >> 16;
    p.entry_count = token & 0xFFFFu;
    routing(&p, route, false);
    const int rc = zub::cmd::call_engine(kComplexEngine, device, &p, tr.r, 0, static_cast<int>(route->verbose));
    if (rc < 0)
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Cleanup of cache failed, rc = 0x%x, order17 = 0x%x",
                    static_cast<unsigned>(rc), tr.r->order17_return_code);
    ZUB_LEAVE(rc);
}

int log170TraceError(T_ZUB_DEVICE *device, T_TV_SYSCALL_ROUTE *route, int code)
{
    ZUB_FRAME("log170TraceError");
    if (device == nullptr || route == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    const char *list = std::getenv("ZELAPI_ERR_ON_FAILURE_CODES");
    if (list == nullptr || code == 0)
        return 0;
    // Tokenised from a private copy, so that every call sees the whole list.
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", list);
    bool listed = false;
    char *save = nullptr;
    int count = 0;
    for (char *tok = strtok_r(copy, " \t,", &save); tok != nullptr && count < 5;
         tok = strtok_r(nullptr, " \t,", &save), ++count) {
        if (static_cast<long>(std::strtoul(tok, nullptr, 16)) == static_cast<long>(code))
            listed = true;
    }
    if (!listed)
        return 0;
    Mem preq(sizeof(zub_syscall_parms)), event(12);
    zub::cmd::TempReply tr;
    if (preq.ptr == nullptr || event.ptr == nullptr || tr.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    auto *p = static_cast<zub_syscall_parms *>(preq.ptr);
    p->syscall_id = kEventCode;
    p->sys_f6_sub_command = 0;
    routing(p, route, true);
    const uint16_t ev = 0x0012;
    std::memcpy(event.bytes(), &ev, 2);
    const int rc = ASCsyscetph(device, p, event.bytes(), tr.r);
    if (rc < 0)
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "ASCsyscetph call failed with rc = %d", rc);
    ZUB_LEAVE(rc);
}

int ASCsyscetph(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *event, zub_syscall_results *r)
{
    ZUB_FRAME("ASCsyscetph");
    if (p != nullptr && p->verbose != 0) {
        T_ZUB_SESSION *s = get_zub_session(0);
        if (s != nullptr)
            zub_trace_mask_raise(s, ZUB_DBG_SYS);
    }
    if (p == nullptr || event == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    p->syscall_id = kEventCode;
    if (p->sys_f6_sub_command == 0) {
        uint32_t first;
        std::memcpy(&first, event, 4);
        p->syscall_specific = static_cast<uint16_t>((first & 0xFFFFu) | 0xF000u);
    }
    const int rc = zub::cmd::call_engine(kSysCallEngine, device, p, r, 0, static_cast<int>(p->verbose));
    if (rc < 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "ASCsyscetph call to zelmSysCall failed with rc = %d",
                    rc);
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "order17 rc = %x", r->order17_return_code);
    }
    ZUB_LEAVE(rc);
}

int ASCsyscetph_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *record, zub_syscall_results *r)
{
    ZUB_FRAME("ASCsyscetph_1");
    if (p != nullptr && p->verbose != 0) {
        T_ZUB_SESSION *s = get_zub_session(0);
        if (s != nullptr)
            zub_trace_mask_raise(s, ZUB_DBG_SYS);
    }
    if (p == nullptr || record == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    Mem block(kEventRecordLen);
    if (block.ptr == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "calloc of phonehome syscall buffer failed with errno = %d", errno);
        ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
    }
    std::memcpy(block.bytes(), record, kEventRecordLen);
    uint32_t v;
    std::memcpy(&v, block.bytes() + 52, 4);
    put_be32(block.bytes() + 52, v);
    unsigned char *const saved_p = p->extra_parms_p;
    const uint32_t saved_len = p->extra_parms_length;
    p->syscall_id = kEventCode;
    p->sys_f6_sub_format = 1;
    p->extra_parms_length = kEventRecordLen;
    p->extra_parms_p = block.bytes();
    const int rc = zub::cmd::call_engine(kSysCallEngine, device, p, r, 0, static_cast<int>(p->verbose));
    // The block dies here: the caller's request does not keep pointing at it.
    p->extra_parms_p = saved_p;
    p->extra_parms_length = saved_len;
    if (rc < 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "ASCsyscetph_1 call to zelmSysCall failed with rc = %d", rc);
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "order17 rc = %x", r->order17_return_code);
    }
    ZUB_LEAVE(rc);
}

// Weak: the base-daemon client's own definition wins once it is linked in.
__attribute__((weak)) int DMNZUB_handleTarvikClient(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, tarvik_client *,
                                                    int)
{
    ZUB_FRAME("DMNZUB_handleTarvikClient");
    ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
}

} // extern "C"
