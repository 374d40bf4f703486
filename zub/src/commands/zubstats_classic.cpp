/*
 * zubstats_classic.cpp - the classic statistics records 0x0187: one
 * transfer converted by record type, and the two loops that gather a whole
 * list over many transfers (director and link types; device, disk and
 * mirror types).
 */
#include "zub/zub_stats.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using namespace zub::sactv;

namespace {

using FieldSet = FieldSetOf<64>;
constexpr FieldSet S{};

#if ZUB_EARLIER_LEVEL
/* The earlier records carry fewer counters and no 64-bit halves to exchange. */
constexpr FieldSet kType1 = run(S, 0x00, 5, 4);
constexpr FieldSet kType2 = run(S, 0x04, 7, 4);
constexpr FieldSet kType3 = run(S, 0x04, 11, 4);
constexpr FieldSet kType4 = kType3;
constexpr FieldSet kType5 = run(S, 0x04, 7, 4);
constexpr FieldSet kType5Sf2 = kType5;
constexpr FieldSet kType6 = run(S, 0x04, 15, 4);
constexpr FieldSet kType7 = run(run(run(S, 0x04, 4, 4), 0x18, 2, 8), 0x28, 2, 4);
constexpr FieldSet type8(FieldSet s)
{
    return run(run(run(run(run(run(run(s, 0x04, 5, 4), 0x28, 6, 4), 0x78, 11, 4), 0xC0, 4, 4), 0x18, 2, 8), 0x40, 7, 8),
               0xA8, 3, 8);
}
constexpr FieldSet kType8Narrow = type8(at(S, 0x00, 2));
constexpr FieldSet kType8Wide = kType8Narrow;
constexpr FieldSet kType9 = run(run(at(S, 0x00, 2), 0x08, 12, 4), 0x40, 2, 8);
constexpr bool kExchangeHalves = false;
#else
constexpr FieldSet kType1 = run(S, 0x00, 6, 4);
constexpr FieldSet kType2 = run(run(S, 0x04, 9, 4), 0x28, 2, 8);
constexpr FieldSet kType3 = run(S, 0x04, 11, 4);
constexpr FieldSet kType4 = at(run(run(S, 0x04, 11, 4), 0x30, 4, 8), 0x50, 4);
constexpr FieldSet kType5 = run(S, 0x04, 7, 4);
constexpr FieldSet kType5Sf2 = run(kType5, 0x20, 3, 4);
constexpr FieldSet kType6 = run(run(run(S, 0x04, 17, 4), 0x48, 2, 8), 0x58, 4, 4);
constexpr FieldSet kType7 = run(run(run(S, 0x04, 4, 4), 0x18, 2, 8), 0x28, 2, 4);
constexpr FieldSet type8(FieldSet s)
{
    return run(run(run(run(run(at(at(at(run(run(s, 0x04, 5, 4), 0x28, 4, 4), 0xDC, 4), 0x38, 4), 0x3C, 4), 0x78, 11, 4),
                           0x18, 2, 8), 0x40, 7, 8), 0xA8, 3, 8), 0xC0, 7, 4);
}
constexpr FieldSet kType8Narrow = type8(at(S, 0x00, 2));
constexpr FieldSet kType8Wide = type8(at(S, 0x00, 4));
constexpr FieldSet kType9 = run(run(run(at(S, 0x00, 2), 0x08, 12, 4), 0x40, 2, 8), 0x50, 2, 4);
constexpr bool kExchangeHalves = true;
#endif
constexpr FieldSet mirror(FieldSet s, uint16_t base) { return run(at(s, base, 2), base + 4, 6, 4); }
constexpr FieldSet kType10 = mirror(mirror(mirror(mirror(S, 0x00), 0x20), 0x40), 0x60);
constexpr uint16_t kSwappedHalves = 0x40; /* type 8: seven u64 sent low half first */
constexpr unsigned kSwappedCount = 7;

Layout zelmstats_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1: return of(kType1);
    case 2: return of(kType2);
    case 3: case 11: return of(kType3);
    case 4: return of(kType4);
    case 5: return of(p->sys_f6_sub_format == 2 ? kType5Sf2 : kType5);
    case 6: return of(kType6);
    case 7: return of(kType7);
    case 8: return of(p->sys_f6_sub_format <= 4 ? kType8Narrow : kType8Wide);
    case 9: return of(kType9);
    case 10: return of(kType10);
    default: return kNoFields;
    }
}

constexpr uint32_t kQ = kNeedDevice | kConvertOnMore | kDataAreaOnly | kCodeInBody | kSecondFromArgs;
const Desc k_PSCzelmstats{"PSCzelmstats", 0x0187, -1, -1, Engine::Complex, kQ, zelmstats_layout, 0, kNoFields, 0, -9};
const Desc k_PSCzelmstats_all{"PSCzelmstats_all", 0x0187, -1, -1, Engine::Complex, kNeedDevice | kCodeInBody, nullptr,
                              0, kNoFields, 0, -9};
constexpr uint32_t kLoop = kCodeInBody | kNullRequest105 | kQuietFailure;
const Desc k_PSCzelmstats_dir_link{"PSCzelmstats_dir_link", 0x0187, -1, -1, Engine::Complex, kLoop, nullptr, 0,
                                   kNoFields, 0, -9};
const Desc k_PSCzelmstats_dev{"PSCzelmstats_dev", 0x0187, -1, -1, Engine::Complex, kLoop, nullptr, 0, kNoFields, 0,
                              -9};

struct Layout8 {
    Layout l;
};

int zelmstats_body(const Desc &d, Args &a)
{
    a.p->use_ext_data_buff_f = 0;
    a.p->syscall_id = 0x0187;
    if (a.p->sys_f6_sub_format == 0)
        a.p->sys_f6_sub_format = 1;
    a.second = nullptr;
    const int rc = send(d, a);
#if ZUB_EARLIER_LEVEL
    if (converts_on(d, rc))
        a.r->sub_header1 = zub_endianize_int32(a.r->sub_header1);
#endif
    if (!converts_on(d, rc) || a.r->data_length == 0 || a.r->number_of_records == 0)
        return rc;
    const Layout l = zelmstats_layout(a.p);
    if (l.count == 0)
        return rc;
    if (a.p->sys_f6_sub_command != 8 || !kExchangeHalves) {
        convert_with(d, l, a.p, a.r);
        return rc;
    }
    Layout8 ctx{l};
    walk_records(
        d, a.p, a.r, l.extent(),
        [](unsigned char *rec, uint64_t, void *c) {
            convert_record(rec, static_cast<Layout8 *>(c)->l);
            for (unsigned i = 0; i < kSwappedCount; ++i) {
                unsigned char *f = rec + kSwappedHalves + 8 * i;
                unsigned char half[4];
                std::memcpy(half, f, 4);
                std::memmove(f, f + 4, 4);
                std::memcpy(f + 4, half, 4);
            }
        },
        &ctx);
    return rc;
}

#if ZUB_EARLIER_LEVEL
constexpr uint64_t kAreaRoom = 32804;
#else
constexpr uint64_t kAreaRoom = 0xFE00;
#endif
constexpr uint32_t kDirLinkChunk = 128, kDevChunk = 128, kMirrorChunk = 256;
constexpr unsigned char kCacheOverride = 4;

void chunk_line(const char *fmt, uint32_t a, uint32_t b, uint32_t c, uint32_t e = 0)
{
    if (getVerbosity() == 0)
        return;
    char text[200];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, fmt, static_cast<int>(a), static_cast<int>(b),
                  static_cast<int>(c), static_cast<int>(e));
    sdebugCall(ZUB_TRACE_DEBUG_SYS, text, __FILE__, __LINE__);
}

/* The request and reply copies of one gathering, and where its chunks go. */
struct Gathering {
    Mem pb{sizeof(zub_syscall_parms)};
    Mem rb{sizeof(zub_syscall_results)};
    zub_syscall_parms *p = reinterpret_cast<zub_syscall_parms *>(pb.ptr);
    zub_syscall_results *r = reinterpret_cast<zub_syscall_results *>(rb.ptr);
    unsigned char *dest = nullptr;
    uint64_t room = 0, used = 0;
    bool ext = false;

    int open(const Args &a)
    {
        if (p == nullptr || r == nullptr) {
            line(ZUB_TRACE_ERROR_SYS, "calloc failed");
            return -9;
        }
        std::memcpy(p, a.p, sizeof *p);
        std::memcpy(r, a.r, sizeof *r);
        ext = a.p->use_ext_data_buff_f == 1;
        if (ext) {
            line(ZUB_TRACE_DEBUG_SYS, "PSCzelmstats is using ext_data");
            dest = a.r->ext_data_buffer;
            room = dest != nullptr ? a.r->ext_data_buffer_size : 0;
        } else {
            line(ZUB_TRACE_DEBUG_SYS, "PSCzelmstats is not using ext_data");
            dest = a.r->data;
            room = kAreaRoom;
        }
        return 0;
    }
    /* One chunk through the single query; its records go behind the ones
     * gathered so far. */
    int chunk(const Args &a, uint32_t start, uint32_t count)
    {
        p->start_entry = start;
        p->entry_count = count;
        p->cache_override |= kCacheOverride;
        return PSCzelmstats(a.dev, p, r);
    }
    void finish(zub_syscall_results *out, uint32_t records) const
    {
        if (ext)
            out->ext_data_length = static_cast<uint32_t>(used);
        else
            out->data_length = static_cast<uint16_t>(used);
        out->bytes_per_record = r->bytes_per_record;
        out->format = r->format;
        out->sub_header1 = r->sub_header1;
        out->iterations = r->iterations;
#if !ZUB_EARLIER_LEVEL
        out->syscall_elapsed_time = r->syscall_elapsed_time;
#endif
        out->number_of_records = records;
    }
    bool full() const { return used >= room; }
};

int dir_link_body(const Desc &, Args &a)
{
    Gathering g;
    int rc = g.open(a);
    if (rc != 0)
        return rc;
    uint32_t transferred = 0, maximum = kDirLinkChunk;
    bool done = false, overflow = false;
    while (!done && !g.full() && maximum > transferred) {
        const uint32_t start = transferred, count = std::min(maximum - transferred, kDirLinkChunk);
        chunk_line(" totalrecordsTransferred=%d max_record=%d start_entry=%d entry_count=%d", transferred, maximum,
                   start, count);
        rc = g.chunk(a, start, count);
        if (rc != 0 && rc != ZUB_MORE_DATA)
            return rc;
        if (g.r->data_length == 0 || g.r->number_of_records == 0)
            break;
        uint32_t copied = 0;
        const int placed = append_records(g.dest, g.room, &g.used, g.r, &copied);
        if (placed == ZUB_INTERNAL_ERROR)
            return placed;
        overflow = placed == ZUB_MORE_DATA;
        done = rc == 0;
        transferred = start + g.r->number_of_records;
        maximum = g.r->max_record_number;
        if (overflow)
            break;
    }
    g.finish(a.r, transferred);
    return g.full() || overflow ? ZUB_MORE_DATA : rc;
}

int dev_body(const Desc &, Args &a)
{
    Gathering g;
    int rc = g.open(a);
    if (rc != 0)
        return rc;
    const uint32_t size = a.p->sys_f6_sub_command == 10 ? kMirrorChunk : kDevChunk;
    const bool by_bytes = !ZUB_EARLIER_LEVEL && a.p->sys_f6_sub_command == 8 && a.p->sys_f6_sub_format == 6;
    uint32_t start = a.p->start_entry, wanted = a.p->entry_count, transferred = 0, by_byte_count = 0;
    uint32_t count = std::min(wanted, size);
    bool overflow = false;
    while (!g.full() && count > 0) {
#if ZUB_EARLIER_LEVEL
        chunk_line(" totalrecordsTransferred=%d    NEXT entry_count=%d    NEXT start_entry=%d", transferred, count,
                   start);
#else
        chunk_line(" totalrecordsTransferred=%d NEXT entry_count=%d NEXT start_entry=%d", transferred, count, start);
#endif
        rc = g.chunk(a, start, count);
        if (rc != 0 && rc != ZUB_MORE_DATA)
            return rc;
        const uint32_t delivered = g.r->number_of_records;
        uint32_t copied = 0;
        const int placed = delivered != 0 ? append_records(g.dest, g.room, &g.used, g.r, &copied) : 0;
        if (placed == ZUB_INTERNAL_ERROR)
            return placed;
        /* A reply without a stride counts no records by bytes. */
        if (by_bytes && g.r->bytes_per_record != 0)
            by_byte_count += g.r->data_length / g.r->bytes_per_record;
        transferred += delivered;
        start += delivered;
        if (placed == ZUB_MORE_DATA) {
            overflow = true;
            break;
        }
        if (delivered == 0)
            break;
        const uint32_t max = g.r->max_record_number;
        uint32_t next = static_cast<uint64_t>(start) + size <= max ? size : (max > start ? max - start : 0);
        next = std::min(next, wanted > transferred ? wanted - transferred : 0);
        count = std::min(next, size);
    }
    g.finish(a.r, by_bytes ? by_byte_count : transferred);
    return overflow || (g.full() && rc != 0) ? ZUB_MORE_DATA : rc;
}

int all_body(const Desc &, Args &a)
{
    a.p->syscall_id = 0x0187;
    int result = 0;
    if (chunked_to_daemon(a.ctx, a.dev, a.p, a.r, static_cast<int>(a.p->verbose), &result) != 0)
        return result;
    const unsigned sub = a.p->sys_f6_sub_command;
    if ((sub >= 1 && sub <= 7) || sub == 11)
        return PSCzelmstats_dir_link(a.dev, a.p, a.r, a.ctx);
    return PSCzelmstats_dev(a.dev, a.p, a.r, a.ctx);
}

Args three(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    Args a{d, p, r, ctx};
    return a;
}

} // namespace

extern "C" {

int PSCzelmstats(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCzelmstats, three(device, p, r, 0), zelmstats_body);
}
int PSCzelmstats_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    if (device != nullptr)
        broker_context = device->broker_context;
    return custom(k_PSCzelmstats_all, three(device, p, r, broker_context), all_body);
}
int PSCzelmstats_dir_link(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_PSCzelmstats_dir_link, three(device, p, r, broker_context), dir_link_body);
}
int PSCzelmstats_dev(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_PSCzelmstats_dev, three(device, p, r, broker_context), dev_body);
}

} // extern "C"
