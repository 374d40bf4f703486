/*
 * zubsactv_stats.cpp - classic statistics queries (0x0112, 0x0114, 0x0115,
 * 0x012E, 0x014D-0x0150) and the four gatherers that read a whole table of
 * them over many transfers.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using namespace zub::sactv;

namespace {

using FieldSet = FieldSetOf<160>;

constexpr FieldSet kSys = at(FieldSet{}, 0x04, 4);
constexpr FieldSet kDir0 = run(run(run(run(run(run(run(at(at(at(run(run(at(FieldSet{}, 0x02, 2), 0x04, 8, 4), 0x28, 5, 4),
                                                                 0x3C, 2), 0x46, 2), 0x48, 4), 0x4C, 9, 2), 0x62, 7, 2),
                                       0x74, 33, 4), 0xF8, 24, 2), 0x138, 2, 4), 0x140, 4, 2), 0x148, 4, 4);
constexpr FieldSet kDir0Tail = run(kDir0, 0x168, 39, 4);
constexpr FieldSet kDir1 = run(at(FieldSet{}, 0x02, 2), 0x04, 5, 4);
constexpr FieldSet kDir4 = run(run(run(at(at(FieldSet{}, 0x02, 2), 0x04, 4), 0x198, 2, 4), 0x1B0, 2, 4), 0x1C8, 3, 4);
constexpr FieldSet kDvs = run(at(at(run(at(FieldSet{}, 0x00, 2), 0x04, 21, 4), 0x5C, 4), 0x62, 2), 0x78, 4, 4);
constexpr FieldSet kFba = run(at(FieldSet{}, 0x00, 2), 0x04, 7, 4);
constexpr FieldSet kDadv0 = run(at(FieldSet{}, 0x00, 2), 0x04, 9, 4);
constexpr FieldSet kDadv1Old = run(at(at(FieldSet{}, 0x00, 2), 0x04, 4), 0x0C, 7, 4);
constexpr FieldSet kDadv1New = run(run(at(at(FieldSet{}, 0x00, 2), 0x04, 4), 0x08, 3, 8), 0x20, 4, 4);
constexpr FieldSet kPhy0 = run(at(at(FieldSet{}, 0x00, 2), 0x08, 4), 0x10, 12, 4);
constexpr FieldSet kPhy1Old = run(at(at(FieldSet{}, 0x00, 2), 0x08, 4), 0x10, 6, 4);
constexpr FieldSet kPhy1New = run(run(at(at(FieldSet{}, 0x00, 2), 0x08, 4), 0x10, 2, 8), 0x20, 4, 4);
constexpr FieldSet kIdle = at(at(FieldSet{}, 0x04, 4), 0x0C, 2);
constexpr FieldSet kDmsp = run(run(FieldSet{}, 0x00, 4, 2), 0x0E, 2, 2);

constexpr uint16_t kWideRecords = 0x5568;   /* microcode from which sub-command 1 carries 64-bit counters */
constexpr uint8_t kIdleInlinesUpTo = 0x66;  /* microcode byte up to which 0x014F goes by inlines */
constexpr uint8_t kInlinesUpTo = 0x68;      /* ... and 0x0150, the director type 4 and the chunked path */
constexpr uint8_t kFormatKeptUpTo = 0x66;   /* up to which a gathered reply's format is taken as it came */

uint8_t family(const T_ZUB_DEVICE *d) { return static_cast<uint8_t>(d->ucode_level & 0xFF); }
uint16_t microcode(const T_ZUB_DEVICE *d) { return static_cast<uint16_t>(d->ucode_level & 0xFFFF); }

Layout by_sub(const T_ZUB_DEVICE *d, unsigned sub, const FieldSet &s0, const FieldSet &old1, const FieldSet &new1)
{
    if (sub == 0)
        return of(s0);
    if (sub == 1)
        return of(microcode(d) >= kWideRecords ? new1 : old1);
    return kNoFields;
}

constexpr uint32_t kQ = kNeedDevice | kCount16 | kConvertOnMore | kQuietFailure;
const Desc k_PSCsysstats_2{"PSCsysstats_2", 0x0112, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs | kDataAreaOnly,
                           nullptr, 0, kNoFields, 0, -101};
const Desc k_PSCdirdstats{"PSCdirdstats", 0x0114, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs, nullptr, 0,
                          kNoFields, 0, -101};
const Desc k_PSCdvsstats{"PSCdvsstats", 0x0115, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs, nullptr, 0,
                         kNoFields, 0, -101};
const Desc k_PSCfbastats{"PSCfbastats", 0x012E, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs, nullptr, 0,
                         kNoFields, 0, -101};
const Desc k_PSCdadvstats{"PSCdadvstats", 0x014D, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs | kDataAreaOnly,
                          nullptr, 0, kNoFields, 0, -101};
const Desc k_PSCdadvstats_new{"PSCdadvstats_new", 0x014D, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs,
                              nullptr, 0, kNoFields, 0, -101};
const Desc k_PSCphystats{"PSCphystats", 0x014E, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs | kDataAreaOnly,
                         nullptr, 0, kNoFields, 0, -101};
const Desc k_PSCphystats_new{"PSCphystats_new", 0x014E, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs,
                             nullptr, 0, kNoFields, 0, -101};
const Desc k_PSCidlestats{"PSCidlestats", 0x014F, -1, -1, Engine::Complex, kQ | kVerboseArg | kSecondFromArgs, nullptr, 0,
                          kNoFields, 0, -101};
const Desc k_PSCdmspstats{"PSCdmspstats", 0x0150, -1, -1, Engine::Complex, kQ | kSecondFromArgs | kDataAreaOnly, nullptr, 0,
                          kNoFields, 0, -101};
constexpr uint32_t kG = kNeedDevice | kCodeInBody | kQuietFailure;
const Desc k_PSCsysstats{"PSCsysstats", 0x0112, -1, -1, Engine::Complex, kG | kVerboseArg | kSecondFromArgs, nullptr, 0,
                         kNoFields, 0, -101};
const Desc k_PSCdmspstats_all{"PSCdmspstats_all", 0x010F, -1, -1, Engine::Complex, kG, nullptr, 0, kNoFields, 0, -101};
const Desc k_PSCphystats_all{"PSCphystats_all", 0x014E, -1, -1, Engine::Complex, kG | kVerboseArg | kSecondFromArgs, nullptr,
                             0, kNoFields, 0, -101};
const Desc k_PSCdadvstats_all{"PSCdadvstats_all", 0, -1, -1, Engine::Complex, kG | kVerboseArg, nullptr, 0, kNoFields, 0,
                              -101};

/* The records of a single query, converted after the call by the layout
 * chosen from the request as the call left it. */
int convert_after(const Desc &d, Args &a, int rc, Layout l)
{
    if (converts_on(d, rc))
        convert_with(d, l, a.p, a.r);
    return rc;
}

int sysstats_2_body(const Desc &d, Args &a)
{
    a.p->use_ext_data_buff_f = 0;
    return convert_after(d, a, send(d, a), of(kSys));
}
int dirdstats_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    switch (a.p->syscall_specific) {
    case 0:
        return convert_after(d, a, rc, of(kDir0Tail));
    case 1:
        return convert_after(d, a, rc, of(kDir1));
    case 4:
        return convert_after(d, a, rc, of(kDir4));
    default:
        return rc;
    }
}
int dvsstats_body(const Desc &d, Args &a) { return convert_after(d, a, send(d, a), of(kDvs)); }
int fbastats_body(const Desc &d, Args &a) { return convert_after(d, a, send(d, a), of(kFba)); }
int dadvstats_body(const Desc &d, Args &a)
{
    a.second = nullptr;
    const int rc = send(d, a);
    return convert_after(d, a, rc, by_sub(a.dev, a.p->sys_f6_sub_command, kDadv0, kDadv1Old, kDadv1New));
}
int dadvstats_new_body(const Desc &d, Args &a)
{
    if (a.p->sys_f6_sub_command == 1)
        a.p->sys_parm_byte7 = 0;
    return dadvstats_body(d, a);
}
int phystats_body(const Desc &d, Args &a)
{
    a.second = nullptr;
    a.p->use_ext_data_buff_f = 0;
    const unsigned char sub = a.p->sys_f6_sub_command;
    const int rc = send(d, a);
    a.p->sys_f6_sub_command = sub;
    return convert_after(d, a, rc, by_sub(a.dev, sub, kPhy0, kPhy1Old, kPhy1New));
}
int phystats_new_body(const Desc &d, Args &a)
{
    a.second = nullptr;
    const int rc = send(d, a);
    return convert_after(d, a, rc, by_sub(a.dev, a.p->sys_f6_sub_command, kPhy0, kPhy1Old, kPhy1New));
}
int idlestats_body(const Desc &d, Args &a)
{
    a.second = nullptr;
    a.verbose = 0;
    a.p->use_inlines_method_f = family(a.dev) <= kIdleInlinesUpTo ? 1 : 0;
    return convert_after(d, a, send(d, a), of(kIdle));
}
int dmspstats_body(const Desc &d, Args &a)
{
    a.p->use_ext_data_buff_f = 0;
    a.p->use_inlines_method_f = family(a.dev) <= kInlinesUpTo ? 1 : 0;
    return convert_after(d, a, send(d, a), of(kDmsp));
}

/* ---- the common gathering ---- */

#if ZUB_EARLIER_LEVEL
constexpr int64_t kAreaRoom = 32804;
#else
constexpr int64_t kAreaRoom = 0xFE00;
#endif
constexpr uint32_t kDirRecord = 16;
constexpr uint64_t kInfo = ZUB_TRACE_DEBUG_SYS;

struct TempBlock {
    void *ptr;
    explicit TempBlock(size_t n) : ptr(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    TempBlock(const TempBlock &) = delete;
    TempBlock &operator=(const TempBlock &) = delete;
    ~TempBlock()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
};

/* One request copy and one reply copy for a whole gathering. */
struct Copies {
    TempBlock pb{sizeof(zub_syscall_parms)};
    TempBlock rb{sizeof(zub_syscall_results)};
    zub_syscall_parms *p = static_cast<zub_syscall_parms *>(pb.ptr);
    zub_syscall_results *r = static_cast<zub_syscall_results *>(rb.ptr);
    bool ok() const
    {
        if (p != nullptr && r != nullptr)
            return true;
        line(ZUB_TRACE_ERROR_SYS, "calloc failed");
        return false;
    }
};

void info(const char *fmt, int a, int b = 0, int c = 0, int e = 0)
{
    char text[200];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, fmt, a, b, c, e);
    line(kInfo, text);
}

void error_line(const char *fmt, int a)
{
    char text[200];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, fmt, a);
    line(ZUB_TRACE_ERROR_SYS, text);
}

/* The caller's destination and what has been gathered into it. */
struct Dest {
    unsigned char *base;
    int64_t room;
    bool ext;
    uint64_t used = 0;
    uint32_t records = 0;
    int32_t max = 0;
    GatheredRecords placed;
    const char *name;
    bool stride_changed = false;

    Dest(const zub_syscall_parms *p, zub_syscall_results *r, const char *name)
        : base(p->use_ext_data_buff_f == 1 ? r->ext_data_buffer : r->data),
          room(p->use_ext_data_buff_f == 1 ? (r->ext_data_buffer != nullptr ? static_cast<int64_t>(r->ext_data_buffer_size) : 0)
                                           : kAreaRoom),
          ext(p->use_ext_data_buff_f == 1), name(name)
    {
        char text[100];
        qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, ext ? "%s is using ext_data" : "%s is not using ext_data",
                      name);
        line(kInfo, text);
    }

    /* Copies what a transfer brought in its data area; the records counted
     * are those copied whole. Answers the records counted; a transfer of
     * another record length than those gathered is not taken (0). */
    uint32_t append(const zub_syscall_results *t)
    {
        const uint32_t length = t->bytes_per_record & 0xFFFFu;
        if (!placed.joins(t->number_of_records & 0xFFFFu, length)) {
            stride_change_trace(name, length, placed.stride);
            stride_changed = true;
            return 0;
        }
        const uint64_t have = zub::reply_data_held(t);
        const uint64_t n = room > 0 ? std::min<uint64_t>(have, static_cast<uint64_t>(room)) : 0;
        if (n > 0)
            std::memcpy(base + used, t->data, n);
        used += n;
        room -= static_cast<int64_t>(n);
        const uint32_t stride = t->bytes_per_record & 0xFFFFu;
        const uint32_t count =
            stride != 0 ? std::min<uint32_t>(t->number_of_records & 0xFFFFu, static_cast<uint32_t>(n / stride)) : 0;
        records += count;
        placed.add(count, stride);
        return count;
    }

    int finish(zub_syscall_results *r, const zub_syscall_results *t, int rc) const
    {
        if (ext)
            r->ext_data_length = static_cast<uint32_t>(used);
        else
            r->data_length = static_cast<uint16_t>(used);
        r->bytes_per_record = placed.reported_stride(t->bytes_per_record);
        r->iterations = t->iterations;
#if !ZUB_EARLIER_LEVEL
        r->syscall_elapsed_time = t->syscall_elapsed_time;
#endif
        r->number_of_records = records;
        if (stride_changed)
            return ZUB_INTERNAL_ERROR;
        return room <= 0 ? ZUB_MORE_DATA : rc;
    }
};

void transfer_line(const Dest &g, const zub_syscall_parms *p)
{
    info(" totalrecordsTransferred=%d max_record=%d start_entry=%d entry_count=%d", static_cast<int>(g.records), g.max,
         static_cast<int>(p->start_entry), static_cast<int>(p->entry_count));
}

/* The base daemon may run the whole query: true when it did, with its result. */
bool daemon_did(const Args &a, int verbose, int *rc)
{
    int result = 0;
    if (chunked_to_daemon(a.dev->broker_context, a.dev, a.p, a.r, verbose, &result) != 0) {
        *rc = result;
        return true;
    }
    return false;
}

/* The director to read from, from the director configuration table: the
 * first of the wanted type that qualifies; 0 when none does. */
int choose_director(Args &a, void *second, int verbose, const char *fail, const char *running, bool always_trace,
                    int *director)
{
    Copies c;
    if (!c.ok())
        return ZUB_SYSCALL_NO_MEMORY;
    std::memcpy(c.p, a.p, sizeof *c.p);
    std::memcpy(c.r, a.r, sizeof *c.r);
    c.p->start_entry = 0;
    c.p->entry_count = 0xFFFF;
    c.p->use_ext_data_buff_f = 0;
    if (!always_trace)
        c.p->sys_f6_sub_command = 0;
    const int rc = PSCdircnfig(a.dev, second, c.p, c.r, verbose);
    if (rc != 0) {
        line(ZUB_TRACE_ERROR_SYS, fail);
        return rc;
    }
    const unsigned want = family(a.dev) <= kInlinesUpTo ? 4 : 10;
    const uint32_t n = std::min<uint32_t>(c.r->number_of_records & 0xFFFFu, sizeof c.r->data / kDirRecord);
    *director = 0;
    bool found = false;
    for (uint32_t i = 0; i < n && !found; ++i) {
        const unsigned char *rec = c.r->data + i * kDirRecord;
        if (rec[14] == want && !(rec[1] & 1)) {
            *director = rec[15];
            found = true;
        }
    }
    if (always_trace || found)
        info(running, *director, static_cast<int>(want));
    return 0;
}

/* Director addressing of a request copy by the inline rule. */
void address(zub_syscall_parms *w, const zub_syscall_parms *p, bool inlines, int chosen, const char *specified_text)
{
    const bool specified = p->specified_director != 0;
    if (inlines) {
        w->use_inlines_method_f = 1;
        w->director = static_cast<uint16_t>(specified ? p->director_num : static_cast<uint32_t>(chosen));
    } else if (specified) {
        w->director_num &= 0xFFFFu;
    } else {
        w->director_num = static_cast<uint32_t>(chosen);
        w->specified_director = 1;
    }
    if (specified)
        info(specified_text, static_cast<int>(p->director_num));
}

int sysstats_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    p->syscall_id = d.code;
    int rc = 0;
    if (daemon_did(a, a.verbose, &rc))
        return rc;
    Copies c;
    if (!c.ok())
        return ZUB_SYSCALL_NO_MEMORY;
    std::memcpy(c.p, p, sizeof *c.p);
    std::memcpy(c.r, r, sizeof *c.r);
    if (c.p->entry_count == 0)
        c.p->entry_count = 64;
    c.p->cache_override |= 0x04;
    Dest g(p, r, "PSCsysstats");

    /* Keeps the caller's external buffer while handing back a failed reply. */
    auto hand_back = [&](bool keep_ext) {
        unsigned char *buf = r->ext_data_buffer;
        const uint32_t size = r->ext_data_buffer_size;
        std::memcpy(r, c.r, sizeof *r);
        if (keep_ext) {
            r->ext_data_buffer = buf;
            r->ext_data_buffer_size = size;
        }
    };
    rc = PSCsysstats_2(a.dev, a.second, c.p, c.r, a.verbose);
    if (rc != 0 && rc != ZUB_MORE_DATA) {
        line(ZUB_TRACE_ERROR_SYS, "PSCsysstats failed getting max records");
        hand_back(true);
        return rc;
    }
    g.append(c.r);
    g.max = static_cast<int32_t>(c.r->max_record_number);
    bool complete = rc == 0;
    if (!complete) {
        c.p->start_entry = g.records + 1;
        c.p->entry_count -= std::min(c.p->entry_count, g.records);
    }
    transfer_line(g, c.p);
    while (!complete && g.room > 0 && static_cast<int64_t>(g.records) < g.max) {
        rc = PSCsysstats_2(a.dev, a.second, c.p, c.r, a.verbose);
        if (rc != 0 && rc != ZUB_MORE_DATA) {
            std::memcpy(p, c.p, sizeof *p);
            hand_back(true);
            return rc;
        }
        const uint32_t delivered = c.r->number_of_records & 0xFFFFu;
        if (c.r->data_length != 0 && delivered != 0) {
            g.append(c.r);
            if (g.stride_changed)
                break;
            if (static_cast<int64_t>(c.p->start_entry) + delivered > g.max) {
                complete = true;
            } else {
                c.p->start_entry += delivered;
                c.p->entry_count -= std::min(c.p->entry_count, delivered);
            }
        } else if (++c.p->start_entry > 64) {
            char text[200];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                          " max_record=%d start_entry=%d entry_count=%d, but transfer not done", g.max,
                          static_cast<int>(c.p->start_entry), static_cast<int>(c.p->entry_count));
            line(kInfo, text);
            std::memcpy(p, c.p, sizeof *p);
            hand_back(false);
            return rc;
        }
    }
    rc = g.finish(r, c.r, rc);
    r->max_record_number = static_cast<uint32_t>(g.max);
    r->format = c.r->format;
    return rc;
}

int dmspstats_all_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    /* The hand-over names the director-configuration code, as the base daemon expects it. */
    p->syscall_id = d.code;
    const int verbose = p->verbose;
    int rc = 0;
    if (daemon_did(a, verbose, &rc))
        return rc;
    if (p->sys_f6_sub_command != 0) {
        error_line("PSCdmspstats_all failed: sub command %d is not valid", p->sys_f6_sub_command);
        return kOutOfRange;
    }
    int chosen = 0;
    if (p->specified_director == 0) {
        rc = choose_director(a, nullptr, verbose, "PSCdircnfig for PSCdmspstats_all failed",
                             "running PSCdmspstats_all() for director=%d director_type=%d", true, &chosen);
        if (rc != 0)
            return rc;
    }
    Copies c;
    if (!c.ok())
        return ZUB_SYSCALL_NO_MEMORY;
    std::memcpy(c.p, p, sizeof *c.p);
    std::memcpy(c.r, r, sizeof *c.r);
    c.p->start_entry = 0;
    c.p->entry_count = 32;
    address(c.p, p, family(a.dev) <= kInlinesUpTo, chosen, "running PSCdmspstats_all() for director=%d");
    Dest g(p, r, "PSCdmspstats_all");
    g.max = 32;
    while (g.room > 0 && static_cast<int64_t>(g.records) < g.max) {
        c.p->start_entry = g.records;
        c.p->entry_count = std::min<uint32_t>(static_cast<uint32_t>(g.max) - g.records, 32);
        transfer_line(g, c.p);
        rc = PSCdmspstats(a.dev, c.p, c.r);
        if (rc != 0) {
            std::memcpy(p, c.p, sizeof *p);
            return rc;
        }
        /* A transfer that brings nothing would be asked again for ever. */
        if (g.append(c.r) == 0)
            break;
        g.max = static_cast<int32_t>(c.r->max_record_number);
    }
    rc = g.finish(r, c.r, rc);
    if (c.r->format != r->format)
        r->format = family(a.dev) <= kFormatKeptUpTo ? c.r->format : 6;
    return rc;
}

int phystats_all_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    p->syscall_id = d.code;
    int rc = 0;
    if (daemon_did(a, a.verbose, &rc))
        return rc;
    int chosen = 0;
    if (p->specified_director == 0) {
        if (p->use_inlines_method_f != 0) {
            line(ZUB_TRACE_ERROR_SYS, "Director must be supplied when calling via inlines");
            return kOutOfRange;
        }
        rc = choose_director(a, a.second, a.verbose, "PSCdircnfig for PSCphystats_all failed",
                             "running PSCphystats_all() for director=%d director_type=%d", false, &chosen);
        if (rc != 0)
            return rc;
    }
    const unsigned char sub = p->sys_f6_sub_command;
    Copies c;
    if (!c.ok())
        return ZUB_SYSCALL_NO_MEMORY;
    std::memcpy(c.p, p, sizeof *c.p);
    std::memcpy(c.r, r, sizeof *c.r);
    c.p->start_entry = 0;
    c.p->entry_count = 16;
    const bool inlines = p->use_inlines_method_f != 0;
    address(c.p, p, inlines, chosen,
            inlines ? "running PSCphystats_all 2 () for director=%d" : "running PSCphystats_all 1 () for director=%d");

    const unsigned level = p->vql_hop_list_p != nullptr ? p->remote_ucode_version : family(a.dev);
    if (level > kInlinesUpTo) {
        const uint32_t num = p->director_num, start = p->start_entry, count = p->entry_count;
        const unsigned char was_specified = p->specified_director;
        if (was_specified == 0) {
            p->director_num = static_cast<uint32_t>(chosen);
            p->specified_director = 1;
        }
        p->start_entry = 0;
        p->entry_count = 0xFFFF;
        rc = PSCphystats_new(a.dev, nullptr, p, r, a.verbose);
        p->director_num = num;
        p->specified_director = was_specified;
        p->start_entry = start;
        p->entry_count = count;
        return rc;
    }

    Dest g(p, r, "PSCphystats");
    g.max = 10;
    while (g.room > 0 && static_cast<int64_t>(g.records) < g.max) {
        c.p->sys_f6_sub_command = sub;
        c.p->start_entry = g.records;
        c.p->entry_count = std::min<uint32_t>(static_cast<uint32_t>(g.max) - g.records, 16);
        transfer_line(g, c.p);
        rc = PSCphystats(a.dev, a.second, c.p, c.r, a.verbose);
        r->number_of_records = c.r->number_of_records;
        r->bytes_per_record = c.r->bytes_per_record;
        r->first_record_number = c.r->first_record_number;
        r->max_record_number = c.r->max_record_number;
        r->order17_return_code = c.r->order17_return_code;
        if (rc != 0) {
            std::memcpy(p, c.p, sizeof *p);
            return rc;
        }
        if (g.append(c.r) == 0)
            break;
        g.max = static_cast<int32_t>(c.r->max_record_number);
    }
    return g.finish(r, c.r, rc);
}

int dadvstats_all_body(const Desc &, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    int rc = 0;
    if (daemon_did(a, a.verbose, &rc))
        return rc;
    Copies c;
    if (!c.ok())
        return ZUB_SYSCALL_NO_MEMORY;
    const bool wide = family(a.dev) > kInlinesUpTo;
    zub_syscall_parms *w = c.p;
    w->entry_count = wide ? 204 : 32;
    w->syscall_specific = p->syscall_specific;
    w->remote_syscall_f = p->remote_syscall_f;
    w->vql_group_number = p->vql_group_number;
    w->socket_syscall_f = p->socket_syscall_f;
    w->syscall_specific_parm1 = p->syscall_specific_parm1;
    w->disable_host_dev_lock_f = p->disable_host_dev_lock_f;
    w->vql_hop_list_length = p->vql_hop_list_length;
    w->vql_hop_list_p = p->vql_hop_list_p;
    w->cache_override = p->cache_override;
    w->access_tag = p->access_tag;
    std::memcpy(w->access_id, p->access_id, sizeof w->access_id);
    std::memcpy(w->zelid, p->zelid, strnlen(p->zelid, 12));
    w->zelid[12] = '\0';
    w->sys_parm_byte7 = p->sys_parm_byte7;
    if (p->sys_f6_sub_command != 0) {
        w->sys_f6_sub_command = p->sys_f6_sub_command;
        w->sys_parm_byte7 = 0;
    }
    if (p->syscall_specific_parm1 == 1)
        w->sys_parm_byte7 = 0xFF;
    const bool fours = p->syscall_specific_parm1 != 0;
    Dest g(p, r, "PSCdadvstats");
    g.max = static_cast<int32_t>(w->entry_count);
    while (g.room > 0 && static_cast<int64_t>(g.records) < (fours ? g.max / 4 : g.max)) {
        w->start_entry = g.records;
        uint32_t count = static_cast<uint32_t>(g.max) - g.records;
        if (wide && count > 204)
            count = 204;
        else if (count > 32)
            count = 32;
        w->entry_count = count;
        transfer_line(g, w);
        rc = PSCdadvstats(a.dev, nullptr, w, c.r, a.verbose);
        if (rc != 0)
            return rc;
        const uint32_t before = g.records;
        const uint32_t got = g.append(c.r);
        if (fours)
            g.records = before + got / 4;
        if (got == 0)
            break;
        g.max = static_cast<int32_t>(c.r->max_record_number);
    }
    rc = g.finish(r, c.r, rc);
    r->number_of_records = p->syscall_specific_parm1 == 1 ? g.records * 4 : g.records;
    return rc;
}

Args classic(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    Args a{device, p, r, 0, verbose};
    a.second = second;
    return a;
}

} // namespace

extern "C" {

int PSCsysstats_2(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCsysstats_2, classic(device, second, p, r, verbose), sysstats_2_body);
}
int PSCdirdstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCdirdstats, classic(device, second, p, r, verbose), dirdstats_body);
}
int PSCdvsstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCdvsstats, classic(device, second, p, r, verbose), dvsstats_body);
}
int PSCfbastats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCfbastats, classic(device, second, p, r, verbose), fbastats_body);
}
int PSCdadvstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCdadvstats, classic(device, second, p, r, verbose), dadvstats_body);
}
int PSCdadvstats_new(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCdadvstats_new, classic(device, nullptr, p, r, verbose), dadvstats_new_body);
}
int PSCphystats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCphystats, classic(device, second, p, r, verbose), phystats_body);
}
int PSCphystats_new(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCphystats_new, classic(device, second, p, r, verbose), phystats_new_body);
}
int PSCidlestats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    return custom(k_PSCidlestats, classic(device, second, p, r, verbose), idlestats_body);
}
int PSCdmspstats(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    return custom(k_PSCdmspstats, classic(device, nullptr, p, r, 0), dmspstats_body);
}
int PSCsysstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCsysstats, classic(device, second, p, r, verbose), sysstats_body);
}
int PSCdmspstats_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCdmspstats_all, classic(device, nullptr, p, r, 0), dmspstats_all_body);
}
int PSCphystats_all(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    return custom(k_PSCphystats_all, classic(device, second, p, r, verbose), phystats_all_body);
}
int PSCdadvstats_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    return custom(k_PSCdadvstats_all, classic(device, nullptr, p, r, verbose), dadvstats_all_body);
}

} // extern "C"
