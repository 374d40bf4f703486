/*
 * zubtrace.cpp - host trace entries in the high-end array's own log: the
 * classic writer of the library's text record, the writer that picks the
 * audit log or the classic command, call-home events, and the reader that
 * turns the array's timers into host times and date texts.
 */
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_host.h"
#include "zub/zub_htrace.h"
#include "zub/zub_inqdate.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_session.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"

static_assert(sizeof(T_ZUB_HOST_TRACE_ENTRY) == 31792, "host trace entry");
static_assert(offsetof(T_ZUB_HOST_TRACE_ENTRY, event_code) == 40, "host trace entry");
static_assert(offsetof(T_ZUB_HOST_TRACE_ENTRY, text) == 44, "host trace entry");
static_assert(offsetof(T_ZUB_HOST_TRACE_ENTRY, remote_syscall) == 31744, "host trace entry");
static_assert(offsetof(T_ZUB_HOST_TRACE_ENTRY, no_host_lock) == 31756, "host trace entry");
static_assert(offsetof(T_ZUB_HOST_TRACE_ENTRY, hop_count) == 31760, "host trace entry");
static_assert(offsetof(T_ZUB_HOST_TRACE_ENTRY, hop_list) == 31768, "host trace entry");
static_assert(sizeof(T_ZUB_HOST_TRACE_OPTS) == 76, "host trace options");
static_assert(offsetof(T_ZUB_HOST_TRACE_OPTS, first_index) == 60, "host trace options");
static_assert(offsetof(T_ZUB_HOST_TRACE_OPTS, entry_count) == 64, "host trace options");
static_assert(offsetof(T_ZUB_HOST_TRACE_OPTS, op_code) == 68, "host trace options");
static_assert(offsetof(T_ZUB_HOST_TRACE_OPTS, flags) == 72, "host trace options");
static_assert(offsetof(T_ZUB_APP_EVENT, app_id_b) == 12, "call-home event");
static_assert(offsetof(T_ZUB_APP_EVENT, ver_major) == 28, "call-home event");
static_assert(offsetof(T_ZUB_APP_EVENT, message) == 40, "call-home event");
static_assert(offsetof(T_ZUB_APP_EVENT, event_count) == 4152, "call-home event");
static_assert(offsetof(T_ZUB_APP_EVENT, event_name) == 4160, "call-home event");
static_assert(offsetof(T_ZUB_APP_EVENT, event_text) == 4176, "call-home event");
static_assert(sizeof(T_ZUB_HOST_TRACE_STATUS) == 20, "host trace status");

namespace {

constexpr uint64_t kDebug = ZUB_TRACE_DEBUG1;
constexpr uint64_t kDebug8 = 0x1000008;
constexpr uint64_t kErr = ZUB_TRACE_ERROR_SYS;
constexpr size_t kRelVer = 101;
constexpr size_t kHead = 80;
constexpr size_t kEntry = ZUB_HTRACE_ENTRY_LEN;
constexpr size_t kCallHomeBlock = 192;
constexpr uint16_t kClassicCode = 0x8103;
constexpr uint8_t kStatus83 = 0x83;

int level_byte(const T_ZUB_DEVICE *d) { return d->ucode_level & 0xFF; }

bool tracing() { return getVerbosity() != 0; }

void raise_dbg1(bool on)
{
    T_ZUB_SESSION *s = get_zub_session(0);
    if (on && s != nullptr)
        s->verbosity |= ZUB_DBG1;
}

struct QemFree {
    void operator()(void *b) const { qemFreeF(b, __FILE__, __LINE__); }
};
template <class T>
using Owned = std::unique_ptr<T, QemFree>;

template <class T>
Owned<T> alloc_zeroed(size_t size = sizeof(T))
{
    return Owned<T>(static_cast<T *>(qemMallocF(size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)));
}

const zub::cmd::Desc &classic_desc()
{
    static const zub::cmd::Desc d = [] {
        zub::cmd::Desc x{};
        x.name = "ZUB_HostTraceEntry";
        x.code = kClassicCode;
        x.sub_order = -1;
        x.sub_format = -1;
        x.engine = zub::cmd::Engine::SysCall;
        return x;
    }();
    return d;
}

/* The host facts the records carry. */
struct HostFacts {
    char sysname[16] = {0};
    char nodename[16] = {0};
    char release[16] = {0};
    char version[16] = {0};
    char relver[kRelVer] = {0};
    uint32_t hostid = 0;
};

void host_facts(HostFacts &h, int mode, int verbose, uint64_t ctx)
{
    char machine[16] = {0};
    (void)ZUB_uname(h.sysname, h.nodename, h.release, h.version, machine, mode);
    std::snprintf(h.relver, sizeof h.relver, "%s%s", h.release, h.version);
    h.hostid = eXZUB_hostid(verbose, ctx);
}

/* At most width characters of text into dst, the rest blanks. */
void put_padded(unsigned char *dst, size_t width, const char *text)
{
    const size_t n = strnlen(text, width);
    std::memcpy(dst, text, n);
    std::memset(dst + n, ' ', width - n);
}

void nul_to_blank(unsigned char *p, size_t from, size_t to_incl)
{
    for (size_t i = from; i <= to_incl; ++i)
        if (p[i] == 0)
            p[i] = ' ';
}

void entry_route(zub_syscall_parms *p, const T_ZUB_HOST_TRACE_ENTRY *e)
{
    if (e->remote_syscall != 0) {
        p->remote_syscall_f = 1;
        p->vql_group_number = static_cast<unsigned char>(e->vql_group);
    }
    if (e->socket_syscall != 0) {
        p->socket_syscall_f = 1;
        p->vql_group_number = static_cast<unsigned char>(e->vql_group);
    }
    if (e->no_host_lock != 0)
        p->disable_host_dev_lock_f = 1;
    p->vql_hop_list_length = e->hop_count;
    p->vql_hop_list_p = e->hop_list;
}

/* The classic record; answers its length E. */
size_t build_classic(unsigned char *rec, const T_ZUB_HOST_TRACE_ENTRY *e, const HostFacts &h)
{
    put_be16(rec, e->event_code);
    put_be32(rec + 2, h.hostid);
    std::memcpy(rec + 6, e->id_d, 8);
    std::memcpy(rec + 14, e->id_b, 8);
    std::memcpy(rec + 22, e->id_a, 8);
    std::memcpy(rec + 30, e->version, 8);
    put_padded(rec + 38, 8, h.sysname);
    put_padded(rec + 46, 8, h.relver);
    Get8CharTime(reinterpret_cast<char *>(rec + 54));
    rec[62] = ' ';
    Get8CharDate(reinterpret_cast<char *>(rec + 63));
    std::memcpy(rec + 71, e->id_c, 8);
    rec[79] = ':';
    nul_to_blank(rec, 6, 79);
    const size_t n = strnlen(e->text, ZUB_HTRACE_TEXT_MAX);
    std::memcpy(rec + kHead, e->text, n);
    const size_t l = kHead + n, end = l - l % 8 + 8;
    std::memset(rec + l, ' ', end - l);
    return end;
}

int host_trace_entry(T_ZUB_DEVICE *device, T_ZUB_HOST_TRACE_ENTRY *entry, T_ZUB_HOST_TRACE_OPTS *opts,
                     zub_syscall_parms *p)
{
    const uint64_t ctx = device->broker_context;
    const int verbose = opts != nullptr ? static_cast<int>(opts->verbose) : 0;
    Owned<zub_syscall_results> r = alloc_zeroed<zub_syscall_results>();
    Owned<char> scratch = alloc_zeroed<char>(kRelVer);
    Owned<char> message = alloc_zeroed<char>(256);
    if (!r || !scratch || !message) {
        zub::tracef(kDebug, __FILE__, __LINE__, "calloc failed");
        return ZUB_HTRACE_RC_NO_MEMORY;
    }
    if (device->is_QRV_device == 0) {
        zub::tracef(kDebug, __FILE__, __LINE__, "ZUB_HostTraceEntry to %s failed because it is a non-QRV device",
                    device->dev_name);
        return ZUB_HTRACE_RC_NOT_QRV;
    }
    static const unsigned char kMinDate[4] = {0x00, 0x01, 0x17, 0x97};
    if (inq_check_code_date(device->dev_name, device, kMinDate) < 0) {
        zub::tracef(kDebug, __FILE__, __LINE__,
                    "ZUB_HostTraceEntry to %s failed because the Ucode DOES NOT support host tracing", device->dev_name);
        return ZUB_HTRACE_RC_OLD_UCODE;
    }
    zub::tracef(kDebug, __FILE__, __LINE__, "The Ucode DOES support host tracing.");
    HostFacts h;
    host_facts(h, 0, verbose, ctx);
    Owned<unsigned char> rec = alloc_zeroed<unsigned char>(sizeof(T_ZUB_HOST_TRACE_ENTRY));
    if (!rec) {
        zub::tracef(kDebug, __FILE__, __LINE__, "calloc failed");
        return ZUB_HTRACE_RC_NO_MEMORY;
    }
    const size_t len = build_classic(rec.get(), entry, h);
    sutil_handle_ebcdic(rec.get(), static_cast<int>(len), 1);
    p->syscall_id = kClassicCode;
    p->extra_parms_length = static_cast<uint32_t>(len);
    p->extra_parms_p = rec.get();
    p->disable_host_dev_lock_f = opts != nullptr ? opts->no_lock : 0;
    entry_route(p, entry);
    const int rc = zub::cmd::call_engine(classic_desc(), device, device->dev_name, p, r.get(), ctx, verbose);
    /* The record dies here: the caller's request does not keep pointing at it. */
    p->extra_parms_p = nullptr;
    if (rc < 0)
        zub::tracef(kDebug, __FILE__, __LINE__, "zelmSysCall failed with rc = %d", rc);
    return rc;
}

/* ---- call-home ---- */

int start_entry_of(uint16_t code, uint32_t keep)
{
    static constexpr struct {
        uint16_t code;
        uint32_t start;
    } kRows[] = {{18, 5}, {19, 2}, {20, 3}, {21, 6}, {22, 7}, {23, 8}, {24, 9}};
    for (const auto &row : kRows)
        if (row.code == code)
            return static_cast<int>(row.start);
    return static_cast<int>(keep);
}

int phone_home(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_APP_EVENT *ev)
{
    Owned<T_ZUB_HOST_TRACE_ENTRY> entry = alloc_zeroed<T_ZUB_HOST_TRACE_ENTRY>();
    if (!entry) {
        zub::tracef(kErr, __FILE__, __LINE__, "calloc of trace_entry buffer failed");
        return ZUB_CALLOC_FAILURE;
    }
    Owned<zub_syscall_results> r = alloc_zeroed<zub_syscall_results>();
    if (!r) {
        zub::tracef(kErr, __FILE__, __LINE__, "calloc of syscall_results buffer failed");
        return ZUB_CALLOC_FAILURE;
    }
    const bool remote = p->remote_syscall_f != 0 && p->vql_group_number != 0;
    const bool local = p->remote_syscall_f == 0 && p->vql_group_number == 0;
    if ((remote && p->remote_ucode_version <= 0x5567) || (local && level_byte(device) <= 0x67)) {
        T_ZUB_HOST_TRACE_ENTRY &e = *entry;
        std::memcpy(e.id_a, ev->app_id_a, sizeof e.id_a);
        std::snprintf(e.version, sizeof e.version, "%i.%i.%i", static_cast<int>(ev->ver_major),
                      static_cast<int>(ev->ver_minor), static_cast<int>(ev->ver_patch));
        std::memcpy(e.id_b, ev->app_id_b, sizeof e.id_b);
        e.event_code = static_cast<uint16_t>(ev->event_code);
        std::memcpy(e.text, ev->message, strnlen(ev->message, sizeof ev->message));
        e.remote_syscall = p->remote_syscall_f;
        e.socket_syscall = p->socket_syscall_f;
        e.vql_group = p->vql_group_number;
        e.no_host_lock = p->disable_host_dev_lock_f;
        T_ZUB_HOST_TRACE_OPTS opts{};
        opts.verbose = p->verbose;
        const int rc = ZUB_HostTraceEntry(device, &e, &opts, p);
        if (rc < 0) {
            if (tracing())
                zub::tracef(kErr, __FILE__, __LINE__, "zelmAddHostTraceEntry call failed with rc = %d", rc);
            return rc;
        }
    }
    p->extra_parms_length = 0;
    p->extra_parms_p = nullptr;
    const uint16_t word = static_cast<uint16_t>(ev->event_code);
    p->entry_count = ev->event_count;
    unsigned char block[kCallHomeBlock] = {0};
    if ((ev->event_text[0] != 0 || ev->event_name[0] != 0 || ev->event_count != 0) && device->ucode_level > 0x5670) {
        p->sys_f6_sub_command = 1;
        p->start_entry = static_cast<uint32_t>(start_entry_of(word, p->start_entry));
        p->sys_parm1 = ev->event_parm;
        std::memcpy(block, ev->event_name, sizeof ev->event_name);
        const time_t now = GetTimeSec();
        struct tm tm {};
        ZUB_localtime(&now, &tm);
        /* Each text is bounded into its 8 bytes: 7 characters and a NUL. */
        char text[48];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        std::memcpy(block + 32, text, strnlen(text, 7));
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
        std::memcpy(block + 40, text, strnlen(text, 7));
        std::memcpy(block + 112, ev->event_text, sizeof ev->event_text);
        p->extra_parms_p = block;
        p->extra_parms_length = kCallHomeBlock;
    }
    unsigned char event_block[12] = {0};
    const uint32_t w = word;
    std::memcpy(event_block, &w, sizeof w);
    const int rc = ASCsyscetph(device, p, event_block, r.get());
    if (p->extra_parms_p == block) {
        p->extra_parms_p = nullptr;
        p->extra_parms_length = 0;
    }
    if (rc < 0 && tracing())
        zub::tracef(kErr, __FILE__, __LINE__, "ASCsyscetph call failed with rc = %d", rc);
    return rc;
}

/* ---- the writer of either road ---- */

void route_from_request(T_ZUB_ROUTE_INFO &route, const zub_syscall_parms *p, bool with_zelid)
{
    std::memset(&route, 0, sizeof route);
    route.b[ZUB_ROUTE_NO_LOCK] = p->disable_host_dev_lock_f;
    route.b[ZUB_ROUTE_GROUP] = p->vql_group_number;
    ZUB_route_set_hops(&route, p->vql_hop_list_length, p->vql_hop_list_p);
    std::memcpy(route.b + ZUB_ROUTE_ACCESS_ID, p->access_id, sizeof p->access_id);
    ZUB_route_set_access_tag(&route, p->access_tag);
    if (with_zelid)
        std::memcpy(route.b + ZUB_ROUTE_ZELID, p->zelid, sizeof p->zelid);
}

void build_audit_entry(T_ZUB_DEVICE *device, unsigned char *out, const T_ZUB_HOST_TRACE_ENTRY *e,
                       const zub_syscall_parms *p, const HostFacts &h)
{
    char date[9] = "00000000", clock[9] = "00000000";
    T_ZUB_ROUTE_INFO route;
    route_from_request(route, p, false);
    time_t t = 0;
    const int rc = ZUB_getZelmTime(device, &route, &t, nullptr);
    if (rc != 0) {
        zub::tracef(kDebug8, __FILE__, __LINE__, "Failed to get time stamp with zub error code %d ", rc);
    } else {
        struct tm tm {};
        ZUB_localtime(&t, &tm);
        std::strftime(date, sizeof date, "%m/%d/%y", &tm);
        std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    }
    std::memcpy(out, e, kEntry);
    nul_to_blank(out, 32, 67);
    out[68] = 1;
    std::memset(out + 70, 0, 10);
    std::memcpy(out + 70, h.relver, strnlen(h.relver, 10));
    nul_to_blank(out, 80, 135);
    std::memcpy(out + 136, date, 8);
    std::memcpy(out + 144, clock, 8);
    std::memset(out + 152, 0, 12);
    std::memcpy(out + 152, h.nodename, strnlen(h.nodename, 12));
    const uint32_t pid = static_cast<uint32_t>(ZUB_getpid());
    const uint32_t tid = static_cast<uint32_t>(ZUB_getthreadid());
    std::memcpy(out + 176, &pid, 4);
    std::memcpy(out + 180, &tid, 4);
    sutil_handle_ebcdic(out + 32, 37, 1);
    sutil_handle_ebcdic(out + 70, 106, 1);
    sutil_handle_ebcdic(out + 192, 48, 1);
    sutil_handle_ebcdic(out + 256, 256, 1);
}

void build_classic2(unsigned char *rec, const T_ZUB_HOST_TRACE_ENTRY *e, const HostFacts &h)
{
    std::memcpy(rec, &e->event_code, 2);
    std::memcpy(rec + 4, &h.hostid, 4);
    std::memcpy(rec + 8, e->id_d, 8);
    std::memcpy(rec + 16, e->id_b, 8);
    std::memcpy(rec + 24, e->id_a, 8);
    std::memcpy(rec + 32, e->version, 8);
    std::memcpy(rec + 40, h.sysname, strnlen(h.sysname, 8));
    std::memcpy(rec + 48, h.relver, strnlen(h.relver, 8));
    Get8CharTime(reinterpret_cast<char *>(rec + 56));
    rec[64] = ' ';
    Get8CharDate(reinterpret_cast<char *>(rec + 65));
    std::memcpy(rec + 73, e->id_c, 8);
    rec[81] = ':';
    nul_to_blank(rec, 8, 81);
    std::memcpy(rec + 82, e->text, strnlen(e->text, ZUB_HTRACE_CLASSIC2_LEN - 82 - 2));
    sutil_handle_ebcdic(rec + 8, 186, 1);
}

int host_trace_entry2(T_ZUB_DEVICE *device, T_ZUB_HOST_TRACE_ENTRY *entry, T_ZUB_HOST_TRACE_OPTS *opts,
                      zub_syscall_parms *p)
{
    const uint64_t ctx = device->broker_context;
    const int level = p->vql_hop_list_length != 0 ? p->remote_ucode_version : device->ucode_level;
    bool audit = level > 0x5771;
    if (opts != nullptr && (opts->flags & ZUB_HTRACE_F_CLASSIC) != 0)
        audit = false;
    Owned<zub_syscall_results> r = alloc_zeroed<zub_syscall_results>();
    if (!r) {
        if (tracing())
            zub::tracef(kErr, __FILE__, __LINE__, "calloc of tmp syscall buffer failed with errno = %d", errno);
        return ZUB_HTRACE_RC_NO_MEMORY;
    }
    zub::tracef(kDebug, __FILE__, __LINE__, "The Ucode DOES support host tracing.");
    uint32_t verbose = opts != nullptr ? opts->verbose : 0;
    if (opts != nullptr && opts->node_tail == 1)
        verbose = ZUB_UNAME_NODE_LAST12;
    HostFacts h;
    host_facts(h, static_cast<int>(verbose), static_cast<int>(verbose), ctx);
    const uint8_t op = opts != nullptr ? opts->op_code : 0;
    p->sys_f6_sub_command = op;
    bool entry512;
    if (audit) {
        p->sys_f6_sub_command = 1;
        entry512 = true;
    } else if (op == 0) {
        entry512 = false;
    } else if (op == 1) {
        entry512 = true;
    } else {
        return ZUB_BAD_PARMS;
    }
    const size_t len = entry512 ? kEntry : ZUB_HTRACE_CLASSIC2_LEN;
    Owned<unsigned char> rec = alloc_zeroed<unsigned char>(len);
    if (!rec)
        return ZUB_HTRACE_RC_NO_MEMORY;
    if (entry512)
        build_audit_entry(device, rec.get(), entry, p, h);
    else
        build_classic2(rec.get(), entry, h);
    if (opts != nullptr && op == 0) {
        p->disable_host_dev_lock_f = opts->no_lock;
        if (!entry512)
            entry_route(p, entry);
    }
    p->verbose = verbose;
    int rc;
    if (audit) {
        /* One entry is built, so one is sent, whatever count the caller set. */
        p->entry_count = 1;
        zub::tracef(kDebug, __FILE__, __LINE__, "Writing %d records to the Zel", static_cast<int>(p->entry_count));
        p->extra_parms_p = rec.get();
        p->extra_parms_length = static_cast<uint32_t>(kEntry);
        rc = ASCauditlog_922a_81(device, p, r.get(), ctx);
        p->extra_parms_p = nullptr;
        p->extra_parms_length = 0;
    } else {
        T_ZUB_HOSTRACE_DESC desc{rec.get(), static_cast<uint32_t>(len)};
        rc = ASChostrace(device, p, &desc, r.get());
    }
    return rc;
}

/* ---- the reader ---- */

uint32_t model_epoch(const T_ZUB_DEVICE *device, const zub_syscall_parms *p)
{
    static constexpr struct {
        uint16_t low, high;
        uint32_t epoch;
    } kByRemoteLevel[] = {{0x0000, 0x53FF, 725864400u},  {0x5400, 0x54FF, 820472400u},
                          {0x5500, 0x55FF, 915166800u},  {0x5600, 0x56FF, 1009861200u},
                          {0x5700, 0x57FF, 1072915200u}, {0x5800, 0x58FF, 1167609600u}};
    static constexpr struct {
        uint16_t model;
        uint32_t epoch;
    } kByModel[] = {{0x300, 725864400u},  {0x400, 820472400u},  {0x480, 820472400u}, {0x500, 915166800u},
                    {0x600, 1009861200u}, {0x700, 1072915200u}, {0x800, 1167609600u}};
    if (p->remote_syscall_f != 0 || p->vql_hop_list_length != 0) {
        for (const auto &row : kByRemoteLevel)
            if (p->remote_ucode_version >= row.low && p->remote_ucode_version <= row.high)
                return row.epoch;
    } else {
        for (const auto &row : kByModel)
            if (device->zelm_model == row.model)
                return row.epoch;
    }
    zub::tracef(kDebug8, __FILE__, __LINE__, "Unknown Zelm Model 0x%04x, assuming Zelm 7\n", device->zelm_model);
    return 1167609600u;
}

struct Field {
    uint16_t at, width;
};
constexpr Field kAuditFields[] = {{32, 8},   {40, 8},   {48, 12},  {60, 4},   {64, 4},  {70, 10},
                                  {80, 8},   {88, 16},  {104, 16}, {120, 4},  {124, 4}, {128, 4},
                                  {132, 4},  {152, 12}, {164, 12}, {192, 32}, {224, 16}, {256, 256}};
constexpr Field kClassicFields[] = {{32, 8},   {40, 8},  {48, 12},  {60, 4},   {88, 16},  {104, 16}, {120, 4},
                                    {124, 4},  {128, 4}, {132, 4},  {70, 10},  {152, 12}, {164, 12}, {256, 256}};

uint32_t host_time(uint32_t timer, uint32_t epoch, int32_t offset)
{
    return static_cast<uint32_t>(static_cast<int64_t>(epoch) + timer / 2 - offset);
}

void convert_entry(unsigned char *e, bool audit, uint32_t epoch, int32_t offset)
{
    const Field *fields = audit ? kAuditFields : kClassicFields;
    const size_t n = audit ? sizeof kAuditFields / sizeof *kAuditFields : sizeof kClassicFields / sizeof *kClassicFields;
    for (size_t i = 0; i < n; ++i)
        truncate_space(reinterpret_cast<char *>(e + fields[i].at), fields[i].width);
    uint32_t timer;
    std::memcpy(&timer, e + 4, 4);
    const uint32_t t = host_time(timer, epoch, offset);
    std::memcpy(e + 4, &t, 4);
    const time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    ZUB_localtime(&tt, &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    std::memcpy(e + 136, text, 8);
    std::snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::memcpy(e + 144, text, 8);
}

int read_log(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, bool audit, uint8_t op)
{
    if (!audit)
        return PSCrdhosttrac(device, p, r);
    return op == 2 ? PSCauditlog_922a_02(device, p, r, device->broker_context)
                   : PSCauditlog_922a_01(device, p, r, device->broker_context);
}

int rd_host_trace(T_ZUB_DEVICE *device, unsigned char *out, T_ZUB_HOST_TRACE_OPTS *opts, zub_syscall_parms *p,
                  uint32_t *count)
{
    const uint8_t op = opts->op_code;
    if (device->is_QRV_device == 0) {
        zub::tracef(kDebug, __FILE__, __LINE__, "ZUB_RdHostTraceEntry to %s failed because it is a non-QRV device",
                    device->dev_name);
        return ZUB_HTRACE_RC_NOT_QRV;
    }
    if (level_byte(device) <= 0x67) {
        zub::tracef(kDebug, __FILE__, __LINE__,
                    "ZUB_RdHostTraceEntry to %s failed because the Ucode DOES NOT support reading of host trace entries",
                    device->dev_name);
        return ZUB_HTRACE_RC_OLD_UCODE;
    }
    if (op != 1 && op != 2) {
        zub::tracef(kDebug, __FILE__, __LINE__,
                    "ZUB_RdHostTraceEntry to %s failed because an invalid op_code was "
                    "specified: %d", device->dev_name,
                    op);
        return ZUB_BAD_PARMS;
    }
    const uint32_t epoch = model_epoch(device, p);
    Owned<zub_syscall_results> r = alloc_zeroed<zub_syscall_results>();
    if (!r) {
        if (tracing())
            zub::tracef(kErr, __FILE__, __LINE__, "calloc of syscall results buffer failed with errno = %d", errno);
        return ZUB_HTRACE_RC_NO_MEMORY;
    }
    const bool audit = (opts->flags & ZUB_HTRACE_F_AUDIT) != 0;
    p->sys_f6_sub_command = op;
    p->start_entry = opts->first_index != 0 ? opts->first_index - 1 : 0;
    p->entry_count = opts->entry_count;
    p->verbose = opts->verbose;
    int rc = read_log(device, p, r.get(), audit, op);
    if (rc != 0) {
        zub::tracef(kErr, __FILE__, __LINE__,
                    !audit ? "PSCrdhosttrac() returned %d\n"
                           : (op == 1 ? "PSCauditlog_922a_01() returned %d\n" : "PSCauditlog_922a_02() returned %d\n"),
                    rc);
        return r->order17_return_code == kStatus83 ? ZUB_HTRACE_RC_STATUS_83 : ZUB_HTRACE_RC_READ;
    }
    if (tracing())
        zub::tracef(kDebug, __FILE__, __LINE__, "ZUB_RdHostTraceEntry() - Sysc ret: %d Ord17 ret: %d\n",
                    r->syscall_return_code, r->order17_return_code);
    /* A fresh offset of the array clock; other users of the device re-derive it too. */
    device->time_offset = 0;
    T_ZUB_ROUTE_INFO route;
    route_from_request(route, p, true);
    time_t now = 0;
    rc = ZUB_getZelmTime(device, &route, &now, nullptr);
    if (rc != 0) {
        zub::tracef(kErr, __FILE__, __LINE__, "ZUB_getZelmTime() returned %d\n", rc);
        return ZUB_HTRACE_RC_READ;
    }
    const int32_t offset = device->time_offset;
    const size_t have = zub::reply_data_held(r.get());
    const uint64_t capacity = static_cast<uint64_t>(opts->entry_count != 0 ? opts->entry_count : 1) * kEntry;
    const uint32_t nrec = r->number_of_records, bpr = r->bytes_per_record;
    if (op == 2) {
        const uint64_t span = audit ? static_cast<uint64_t>(nrec) * kEntry : static_cast<uint64_t>(nrec) * bpr;
        if (span > have)
            return ZUB_INTERNAL_ERROR;
        for (uint64_t at = 0; at + kEntry <= span; at += kEntry)
            convert_entry(r->data + at, audit, epoch, offset);
        const uint32_t n = opts->entry_count < nrec ? opts->entry_count : nrec;
        uint64_t bytes = static_cast<uint64_t>(n) * bpr;
        if (bytes > span)
            bytes = span;
        if (bytes > capacity)
            bytes = capacity;
        std::memcpy(out, r->data, bytes);
        if (count != nullptr)
            *count = n;
        return 0;
    }
    /* Status: the first record of the data area. */
    const size_t idx2 = audit ? 16 : 12;
    if (nrec == 0 || have < 24)
        return ZUB_INTERNAL_ERROR;
    unsigned char *s = r->data;
    uint32_t v;
    std::memcpy(&v, s + 4, 4);
    ++v;
    std::memcpy(s + 4, &v, 4);
    std::memcpy(&v, s + idx2, 4);
    ++v;
    std::memcpy(s + idx2, &v, 4);
    uint32_t entries;
    std::memcpy(&entries, s, 4);
    if (entries == 0) {
        uint64_t bytes = static_cast<uint64_t>(nrec) * bpr;
        if (bytes > have)
            return ZUB_INTERNAL_ERROR;
        if (bytes > capacity)
            bytes = capacity;
        std::memcpy(out, s, bytes);
        if (count != nullptr)
            *count = nrec;
        return 0;
    }
    Owned<zub_syscall_results> r2 = alloc_zeroed<zub_syscall_results>();
    if (!r2) {
        zub::tracef(kErr, __FILE__, __LINE__, "calloc of syscall results2 buffer failed with errno = %d", errno);
        return ZUB_HTRACE_RC_NO_MEMORY;
    }
    p->sys_f6_sub_command = 2;
    p->entry_count = 1;
    uint32_t newest, oldest;
    std::memcpy(&newest, s + idx2, 4);
    std::memcpy(&oldest, s + 4, 4);
    uint32_t times[2] = {0, 0};
    const uint32_t which[2] = {newest, oldest};
    for (int i = 0; i < 2; ++i) {
        p->start_entry = which[i] - 1;
        rc = read_log(device, p, r2.get(), audit, 2);
        if (rc != 0) {
            zub::tracef(kErr, __FILE__, __LINE__, "reading host trace entry %u returned %d\n", which[i], rc);
            return ZUB_HTRACE_RC_READ;
        }
        if (r2->number_of_records == 0 || zub::reply_data_held(r2.get()) < 8)
            return ZUB_INTERNAL_ERROR;
        uint32_t timer;
        std::memcpy(&timer, r2->data + 4, 4);
        times[i] = host_time(timer, epoch, offset);
    }
    std::memcpy(s + (audit ? 20 : 16), &times[0], 4);
    std::memcpy(s + 8, &times[1], 4);
    if (audit) {
        T_ZUB_HOST_TRACE_STATUS st;
        std::memcpy(&st.entries, s, 4);
        std::memcpy(&st.oldest_index, s + 4, 4);
        std::memcpy(&st.oldest_time, s + 8, 4);
        std::memcpy(&st.newest_index, s + 16, 4);
        std::memcpy(&st.newest_time, s + 20, 4);
        std::memcpy(out, &st, sizeof st);
    } else {
        uint64_t bytes = nrec != 0 ? bpr : 0;
        if (bytes > have)
            bytes = have;
        if (bytes > capacity)
            bytes = capacity;
        std::memcpy(out, s, bytes);
    }
    if (count != nullptr)
        *count = nrec != 0 ? 1 : 0;
    return 0;
}

} // namespace

extern "C" {

int truncate_space(char *text, int width)
{
    if (text == nullptr || width <= 0 || text[width - 1] != ' ')
        return 0;
    int i = width - 1;
    while (i > 0 && text[i - 1] == ' ')
        --i;
    text[i] = '\0';
    return 0;
}

int ZUB_HostTraceEntry(T_ZUB_DEVICE *device, T_ZUB_HOST_TRACE_ENTRY *entry, T_ZUB_HOST_TRACE_OPTS *opts,
                       zub_syscall_parms *p)
{
    raise_dbg1(opts != nullptr && opts->verbose != 0);
    return zub::framed("ZUB_HostTraceEntry", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || entry == nullptr || p == nullptr)
            return ZUB_NULL_PARMS;
        return host_trace_entry(device, entry, opts, p);
    });
}

int zelmAddHostTraceEntry(T_ZUB_DEVICE *device, void *, T_ZUB_HOST_TRACE_ENTRY *entry, int verbose)
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    T_ZUB_HOST_TRACE_OPTS opts;
    std::memset(&opts, 0, sizeof opts);
    opts.verbose = static_cast<uint32_t>(verbose);
    return ZUB_HostTraceEntry(device, entry, &opts, &p);
}

int zelmAppPhoneHome(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_APP_EVENT *event)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    raise_dbg1(p != nullptr && p->verbose != 0);
    return zub::framed("zelmAppPhoneHome", __FILE__, __LINE__, [&]() -> int {
        if (p == nullptr || event == nullptr)
            return ZUB_NULL_PARMS;
        return phone_home(device, p, event);
    });
}

int ZUB_HostTraceEntry2(T_ZUB_DEVICE *device, T_ZUB_HOST_TRACE_ENTRY *entry, T_ZUB_HOST_TRACE_OPTS *opts,
                        zub_syscall_parms *p)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    raise_dbg1(opts != nullptr && opts->verbose != 0);
    return zub::framed("ZUB_HostTraceEntry2", __FILE__, __LINE__, [&]() -> int {
        if (entry == nullptr || p == nullptr)
            return ZUB_NULL_PARMS;
        return host_trace_entry2(device, entry, opts, p);
    });
}

int ZUB_RdHostTraceEntry(T_ZUB_DEVICE *device, void *out, T_ZUB_HOST_TRACE_OPTS *opts, zub_syscall_parms *p,
                         uint32_t *count)
{
    return zub::framed("ZUB_RdHostTraceEntry", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || out == nullptr || p == nullptr || opts == nullptr)
            return ZUB_NULL_PARMS;
        raise_dbg1(opts->verbose != 0);
        return rd_host_trace(device, static_cast<unsigned char *>(out), opts, p, count);
    });
}

} // extern "C"
