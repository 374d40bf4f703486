/*
 * zubsactv_stat920b.cpp - the statistics command 0x920B: record layouts of
 * its queries by sub-format, and the commands with a behaviour of their own
 * (rate-statistics request copies and key trimming, the disk performance
 * bench, the rate actions, thin-pool entries in chunks). Descriptors in
 * zubsactv_stat920b.def.
 */
#include "zub/zub_stats.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using namespace zub::sactv;

namespace {

using FieldSet = FieldSetOf<420>;
constexpr FieldSet S{};

/* ---- record layouts ---- */
constexpr FieldSet k01 = run(run(S, 0x00, 4, 4), 0x10, 2, 8);
constexpr FieldSet k02 = run(S, 0x00, 6, 4);
constexpr FieldSet k03a = run(run(S, 0x00, 9, 4), 0x28, 33, 8);
constexpr FieldSet k03b = run(run(S, 0x00, 10, 4), 0x28, 40, 8);
constexpr FieldSet k03c = run(run(S, 0x00, 10, 4), 0x28, 56, 8);
constexpr FieldSet k04a = at(run(run(S, 0x00, 2, 2), 0x08, 15, 8), 0x80, 4);
constexpr FieldSet k04b = run(run(run(S, 0x00, 2, 2), 0x08, 15, 8), 0x80, 2, 4);
constexpr FieldSet k04c = run(k04b, 0x90, 2, 8);
constexpr FieldSet k06a = run(at(S, 0x00, 4), 0x08, 9, 8);
constexpr FieldSet k06b = run(at(S, 0x00, 4), 0x08, 11, 8);
constexpr FieldSet k07 = run(run(S, 0x00, 2, 4), 0x08, 8, 8);
constexpr FieldSet k10a = run(at(run(at(at(S, 0x00, 4), 0x08, 8), 0x10, 2, 4), 0x18, 8), 0x20, 8, 4);
constexpr FieldSet k10b = run(run(at(S, 0x00, 4), 0x08, 3, 8), 0x20, 4, 4);
constexpr FieldSet k10c = run(run(at(S, 0x00, 4), 0x08, 3, 8), 0x20, 8, 4);
constexpr FieldSet k10d = at(k10c, 0x40, 8);
constexpr FieldSet k11a = run(at(run(at(run(S, 0x04, 101, 4), 0x198, 8), 0x1A0, 2, 4), 0x1A8, 8), 0x1B0, 8, 4);
constexpr FieldSet k11head = run(run(run(at(S, 0x02, 2), 0x04, 101, 4), 0x198, 2, 8), 0x1A8, 2, 4);
constexpr FieldSet k11b = run(at(k11head, 0x1B0, 8), 0x1B8, 4, 4);
constexpr FieldSet k11c = run(at(k11head, 0x1B0, 8), 0x1B8, 8, 4);
constexpr FieldSet k11d = run(k11c, 0x1D8, 2, 8);
constexpr FieldSet k12a = run(at(run(at(run(at(S, 0x02, 2), 0x04, 5, 4), 0x18, 8), 0x20, 2, 4), 0x28, 8), 0x30, 8, 4);
constexpr FieldSet k12head = run(run(run(at(S, 0x02, 2), 0x04, 5, 4), 0x18, 2, 8), 0x28, 2, 4);
constexpr FieldSet k12b = run(at(k12head, 0x30, 8), 0x38, 3, 4);
constexpr FieldSet k12c = run(at(k12head, 0x30, 8), 0x38, 8, 4);
constexpr FieldSet k13a = run(at(run(at(at(at(S, 0x00, 2), 0x04, 4), 0x08, 8), 0x10, 2, 4), 0x18, 8), 0x20, 8, 4);
constexpr FieldSet k13head = at(run(run(at(at(S, 0x00, 2), 0x04, 4), 0x08, 2, 8), 0x18, 2, 4), 0x20, 8);
constexpr FieldSet k13b = run(k13head, 0x28, 4, 4);
constexpr FieldSet k13c = run(k13head, 0x28, 9, 4);
constexpr FieldSet k13d = run(k13c, 0x50, 6, 8);
constexpr FieldSet k13e = run(k13c, 0x50, 8, 8);
constexpr FieldSet k14a = run(at(S, 0x00, 4), 0x08, 32, 2);
constexpr FieldSet k14b = run(at(S, 0x00, 4), 0x08, 32, 4);
constexpr FieldSet k20b = run(at(run(run(S, 0x00, 2, 2), 0x04, 3, 4), 0x10, 2), 0x18, 2, 4);
constexpr FieldSet k20a = at(k20b, 0x20, 8);
constexpr FieldSet k21 = run(at(S, 0x00, 2), 0x04, 4, 4);
constexpr FieldSet k22a = run(run(at(S, 0x00, 2), 0x08, 5, 8), 0x50, 20, 8);
constexpr FieldSet k22b = run(run(run(run(at(S, 0x00, 2), 0x08, 29, 8), 0x100, 279, 8), 0x9CC, 10, 4), 0x9F8, 4, 8);
constexpr FieldSet k22c = run(at(at(S, 0x00, 2), 0x04, 4), 0x08, 67, 8);
constexpr FieldSet k22d = run(at(at(S, 0x00, 2), 0x04, 4), 0x08, 71, 8);
constexpr FieldSet k30 = run(S, 0x00, 8, 4);
constexpr FieldSet k40head = run(run(at(S, 0x00, 2), 0x08, 9, 8), 0x50, 8, 4);
constexpr FieldSet k40a = at(run(k40head, 0x70, 5, 8), 0x98, 4);
constexpr FieldSet k40b = run(run(k40head, 0x70, 3, 8), 0x88, 15, 4);
constexpr FieldSet k40c = run(run(k40head, 0x70, 9, 8), 0xB8, 15, 4);
constexpr FieldSet k40d = run(k40c, 0xF8, 2, 8);
constexpr FieldSet k40e = run(k40c, 0xF8, 6, 8);
constexpr FieldSet k41a = run(run(at(at(S, 0x00, 2), 0x04, 4), 0x08, 10, 8), 0x58, 44, 4);
constexpr FieldSet k41b = run(run(at(S, 0x00, 2), 0x08, 35, 8), 0x120, 20, 4);
constexpr FieldSet k41c = run(run(k41b, 0x170, 4, 8), 0x190, 2, 4);
constexpr FieldSet k42 = run(at(at(S, 0x00, 2), 0x04, 4), 0x08, 8, 8);
constexpr FieldSet mirror(FieldSet s, uint16_t base) { return run(at(s, base, 4), base + 8, 6, 8); }
constexpr FieldSet k50 = mirror(mirror(mirror(mirror(S, 0x00), 0x38), 0x70), 0xA8);
constexpr FieldSet k60 = run(run(run(S, 0x00, 2, 4), 0x08, 2, 2), 0x0C, 3, 4);
constexpr FieldSet k61a = run(S, 0x00, 10, 4);
constexpr FieldSet k61b = at(k61a, 0x36, 2);
constexpr FieldSet k61c = at(run(k61a, 0x36, 3, 2), 0x3C, 4);
constexpr FieldSet k62 = run(at(S, 0x00, 4), 0x08, 12, 4);
constexpr FieldSet k63 = run(run(at(S, 0x00, 4), 0x04, 2, 2), 0x08, 12, 4);
constexpr FieldSet k64 = run(at(S, 0x00, 4), 0x08, 18, 4);
constexpr FieldSet k65 = run(at(at(S, 0x00, 4), 0x04, 2), 0x08, 6, 4);
constexpr FieldSet k66 = run(run(at(S, 0x00, 2), 0x04, 3, 4), 0x10, 3, 8);
constexpr FieldSet k67 = run(at(at(S, 0x00, 4), 0x0C, 4), 0x10, 16, 8);
constexpr FieldSet k68 = at(run(S, 0x00, 2, 4), 0x08, 8);
constexpr FieldSet k70 = run(at(run(at(run(at(S, 0x00, 4), 0x08, 3, 8), 0x20, 4), 0x28, 3, 8), 0x40, 4), 0x48, 4, 8);

/* ---- parameter blocks ---- */
constexpr FieldSet kRate11 = run(S, 0x00, 11, 4);
constexpr FieldSet kRate12 = run(S, 0x00, 12, 4);
constexpr FieldSet kThinEntry = run(at(at(S, 0x00, 4), 0x04, 2), 0x0C, 13, 4);
constexpr uint32_t kRate11Len = 44, kRate12Len = 48;
constexpr uint32_t kThinEntrySize = 64;
constexpr uint32_t kThinPerCall = 1014; /* 0xFD80 bytes of entries per command */
constexpr uint32_t kBenchHead70 = 0x08, kBenchHeadF0 = 0x1C;

uint8_t sf(const zub_syscall_parms *p) { return p->sys_f6_sub_format; }

Layout statistics_01(const zub_syscall_parms *) { return of(k01); }
Layout statistics_02(const zub_syscall_parms *) { return of(k02); }
Layout devbackend_03(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: case 1: case 2: return of(k03a);
    case 3: return of(k03b);
    case 4: case 5: case 6: return of(k03c);
    default: return kNoFields;
    }
}
Layout physbackend_04(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k04a);
    case 1: return of(k04b);
    case 2: return of(k04c);
    default: return kNoFields;
    }
}
Layout virtspindle_06(const zub_syscall_parms *p)
{
    return sf(p) == 0 ? of(k06a) : sf(p) == 1 ? of(k06b) : kNoFields;
}
Layout vestreldev_07(const zub_syscall_parms *) { return of(k07); }
Layout vqldev_10(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k10a);
    case 1: return of(k10b);
    case 2: return of(k10c);
    case 3: return of(k10d);
    default: return kNoFields;
    }
}
Layout vqlgrp_11(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 1: return of(k11a);
    case 2: return of(k11b);
    case 3: return of(k11c);
    case 4: return of(k11d);
    default: return kNoFields;
    }
}
Layout vqllnk_12(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 1: return of(k12a);
    case 2: return of(k12b);
    case 3: return of(k12c);
    default: return kNoFields;
    }
}
Layout vqldir_13(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k13a);
    case 1: return of(k13b);
    case 2: case 3: return of(k13c);
    case 4: return of(k13d);
    case 5: return of(k13e);
    default: return kNoFields;
    }
}
Layout kirndev_14(const zub_syscall_parms *p)
{
    return sf(p) == 0 ? of(k14a) : sf(p) == 1 ? of(k14b) : kNoFields;
}
Layout zelmsysc_20(const zub_syscall_parms *p) { return sf(p) == 1 ? of(k20a) : of(k20b); }
Layout dirsysc_21(const zub_syscall_parms *) { return of(k21); }
Layout dirutil_22(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k22a);
    case 1: return of(k22b);
    case 2: case 3: return of(k22c);
    case 4: return of(k22d);
    default: return kNoFields;
    }
}
Layout zelmstats_30(const zub_syscall_parms *p) { return sf(p) == 1 ? of(k30) : kNoFields; }
Layout dirstats_40(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k40a);
    case 1: case 3: return of(k40b);
    case 4: return of(k40c);
    case 5: return of(k40d);
    case 6: return of(k40e);
    default: return kNoFields;
    }
}
Layout dirstats_41(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k41a);
    case 1: case 2: return of(k41b);
    case 3: case 4: return of(k41c);
    default: return kNoFields;
    }
}
Layout dirstats_42(const zub_syscall_parms *) { return of(k42); }
Layout devmirr_50(const zub_syscall_parms *) { return of(k50); }
Layout ratestats_60(const zub_syscall_parms *) { return of(k60); }
Layout ratestats_61(const zub_syscall_parms *p)
{
    switch (sf(p)) {
    case 0: return of(k61a);
    case 1: return of(k61b);
    case 2: case 3: case 4: return of(k61c);
    default: return kNoFields;
    }
}
Layout ratestats_62(const zub_syscall_parms *) { return of(k62); }
Layout ratestats_63(const zub_syscall_parms *) { return of(k63); }
Layout ratestats_64(const zub_syscall_parms *) { return of(k64); }
Layout thindev_65(const zub_syscall_parms *) { return of(k65); }
Layout thinpool_66(const zub_syscall_parms *) { return of(k66); }
Layout thinpool_67(const zub_syscall_parms *) { return of(k67); }
Layout ivtocdev_68(const zub_syscall_parms *) { return of(k68); }
Layout discperf_70(const zub_syscall_parms *) { return of(k70); }

constexpr uint32_t kPlain = kNeedDevice | kConvertOnMore;

#define ZUB_920B_QUERY(name, sub_order, records) \
    const Desc k_##name{#name, 0x920B, sub_order, -1, Engine::Tm9200, kPlain, records, 0, kNoFields, 0, -101};
#define ZUB_920B_DESC(name, sub_order, sub_format, flags, records) \
    const Desc k_##name{#name, 0x920B, sub_order, sub_format, Engine::Tm9200, flags, records, 0, kNoFields, 0, -9};
#include "zubsactv_stat920b.def"

/* ---- the commands written by hand ---- */

int zelmstats_30_body(const Desc &d, Args &a)
{
    /* The descriptor's sub-format 1 is already in the caller's request; an
     * engine that changed it leaves the records as they came. */
    return send_and_convert(d, a);
}

/* A request copy with an optional parameter block of `words` u32 (checked
 * against `min_len`); the block rounded up to 8 and converted in the copy. */
struct RequestCopy {
    Mem req{sizeof(zub_syscall_parms)};
    unsigned char *block = nullptr;
    RequestCopy() = default;
    RequestCopy(const RequestCopy &) = delete;
    RequestCopy &operator=(const RequestCopy &) = delete;
    ~RequestCopy()
    {
        if (block != nullptr)
            qemFreeF(block, __FILE__, __LINE__);
    }
    zub_syscall_parms *p() { return reinterpret_cast<zub_syscall_parms *>(req.ptr); }
    /* The copied block, rounded up to 8 with zeros past the caller's bytes. */
    bool take_block(const zub_syscall_parms *caller)
    {
        const uint32_t len = caller->extra_parms_length;
        block = static_cast<unsigned char *>(
            qemMallocF(round8(len), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        std::memcpy(block, caller->extra_parms_p, len);
        p()->extra_parms_length = round8(len);
        p()->extra_parms_p = block;
        return true;
    }
};

int make_copy(const zub_syscall_parms *caller, RequestCopy &c, uint32_t min_len, const Layout &fields,
              int alloc_rc) noexcept
{
    if (c.req.ptr == nullptr)
        return alloc_rc;
    std::memcpy(c.req.ptr, caller, sizeof(zub_syscall_parms));
    const uint32_t len = caller->extra_parms_length;
    if (len == 0)
        return 0;
    if (len < min_len || caller->extra_parms_p == nullptr)
        return ZUB_BAD_PARMS;
    if (!c.take_block(caller))
        return alloc_rc;
    convert_record(c.block, fields);
    return 0;
}

/* The run of records at the end that share the last record's key (read
 * as sent, before conversion): the next request starts from that group. */
struct LastGroup {
    uint32_t records = 0; /* records visited */
    uint32_t run = 0;
    uint32_t key = 0;
};
LastGroup last_group(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r, const Layout &l)
{
    LastGroup g;
    g.records = walk_records(
        d, p, r, l.extent(),
        [](unsigned char *rec, uint64_t, void *ctx) {
            auto *k = static_cast<LastGroup *>(ctx);
            const uint32_t key = get_be32(rec);
            if (k->run == 0 || key != k->key)
                k->run = 0;
            k->key = key;
            ++k->run;
        },
        &g);
    return g;
}

int ratestats_body(const Desc &d, Args &a, uint32_t min_len, const Layout &block_fields, bool trims)
{
    RequestCopy c;
    int rc = make_copy(a.p, c, min_len, block_fields, -9);
    if (rc != 0)
        return rc;
    Args sent = a;
    sent.p = c.p();
    rc = send(d, sent);
    if (!converts_on(d, rc))
        return rc;
    /* The sub-format the engine left in the copy names the layout. */
    const Layout l = d.records(sent.p);
    const bool trim = trims && rc == ZUB_MORE_DATA && l.count != 0;
    const LastGroup g = trim ? last_group(d, sent.p, a.r, l) : LastGroup{};
    convert_with(d, l, sent.p, a.r);
    /* The last group's records stay in the area, no longer counted. */
    if (trim && g.records != 0) {
        a.r->number_of_records = g.records - g.run;
        a.r->first_record_number = g.key;
    }
    return rc;
}
int ratestats_61_body(const Desc &d, Args &a) { return ratestats_body(d, a, kRate11Len, of(kRate11), true); }
int ratestats_62_body(const Desc &d, Args &a) { return ratestats_body(d, a, kRate12Len, of(kRate12), false); }

/* Converts N u32 from `head` in a copied block. */
void convert_words(unsigned char *block, uint32_t head, uint32_t n) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        swap32(block + head + 4 * static_cast<uint64_t>(i));
}

int bench_copy(const zub_syscall_parms *caller, RequestCopy &c, uint32_t head, const FieldSet &head_fields,
               int alloc_rc) noexcept
{
    if (c.req.ptr == nullptr)
        return alloc_rc;
    std::memcpy(c.req.ptr, caller, sizeof(zub_syscall_parms));
    const uint32_t len = caller->extra_parms_length;
    if (len < head || caller->extra_parms_p == nullptr)
        return ZUB_BAD_PARMS;
    uint32_t n;
    std::memcpy(&n, caller->extra_parms_p + 4, 4);
    if (static_cast<uint64_t>(n) * 4 > len - head)
        return ZUB_BAD_PARMS;
    if (!c.take_block(caller))
        return alloc_rc;
    convert_record(c.block, of(head_fields));
    convert_words(c.block, head, n);
    return 0;
}

constexpr FieldSet kBench70Head = run(S, 0x00, 2, 4);
constexpr FieldSet kBenchF0Head = run(run(S, 0x00, 2, 4), 0x08, 5, 2);

int discperf_70_body(const Desc &d, Args &a)
{
    if (a.p->extra_parms_length == 0)
        return send_and_convert(d, a);
    RequestCopy c;
    int rc = bench_copy(a.p, c, kBenchHead70, kBench70Head, -9);
    if (rc != 0)
        return rc;
    Args sent = a;
    sent.p = c.p();
    rc = send(d, sent);
    if (converts_on(d, rc))
        convert_with(d, d.records(sent.p), sent.p, a.r);
    return rc;
}

int ratestats_action_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (rc < 0 && a.r != nullptr) {
        uint64_t room = 0;
        unsigned char *area = record_area(d, a.p, a.r, &room);
        if (area != nullptr && room >= 4)
            swap32(area);
    }
    return rc;
}

int discperf_f0_body(const Desc &d, Args &a)
{
    /* A missing block fails as its copy would. */
    if (a.p->extra_parms_length == 0 || a.p->extra_parms_p == nullptr)
        return -9;
    RequestCopy c;
    const int rc = bench_copy(a.p, c, kBenchHeadF0, kBenchF0Head, -9);
    if (rc != 0)
        return rc;
    Args sent = a;
    sent.p = c.p();
    return send(d, sent);
}

int thinpool_e3_body(const Desc &d, Args &a)
{
    zub_syscall_parms *caller = a.p;
    const uint32_t len = caller->extra_parms_length;
    if (len == 0 || caller->extra_parms_p == nullptr)
        return -101;
    if (static_cast<uint64_t>(caller->entry_count) * kThinEntrySize > len)
        return ZUB_BAD_PARMS;
    Mem req(sizeof(zub_syscall_parms));
    Mem block(round8(len));
    if (req.ptr == nullptr || block.ptr == nullptr)
        return -101;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    std::memcpy(copy, caller, sizeof *copy);
    std::memcpy(block.ptr, caller->extra_parms_p, len);
    for (uint32_t i = 0; i < round8(len) / kThinEntrySize; ++i)
        convert_record(block.ptr + static_cast<uint64_t>(i) * kThinEntrySize, of(kThinEntry));

    uint32_t remaining = caller->entry_count, sent = 0;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, kThinPerCall);
        copy->entry_count = n;
        copy->extra_parms_length = n * kThinEntrySize;
        copy->extra_parms_p = block.ptr + static_cast<uint64_t>(sent) * kThinEntrySize;
        rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
        if (rc < 0) {
            failure_trace(d, rc, a.r);
            break;
        }
        remaining -= n;
        sent += n;
    } while (rc == 0 && remaining > 0);
    return rc;
}

} // namespace

extern "C" {

#define ZUB_920B_QUERY(name, sub_order, records)                                                           \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return query(k_##name, Args{device, p, r, broker_context});                                        \
    }
#include "zubsactv_stat920b.def"

#define ZUB_920B_BODY(name, body)                                                                          \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return custom(k_##name, Args{device, p, r, broker_context}, body);                                 \
    }
ZUB_920B_BODY(PSCzelmstats_920B_30, zelmstats_30_body)
ZUB_920B_BODY(PSCratestats_920B_61, ratestats_61_body)
ZUB_920B_BODY(PSCratestats_920B_62, ratestats_62_body)
ZUB_920B_BODY(PSCratestats_920B_63, ratestats_62_body)
ZUB_920B_BODY(PSCdiscperfbench_920B_70, discperf_70_body)
ZUB_920B_BODY(ASCratestats_920B_A0, ratestats_action_body)
ZUB_920B_BODY(ASCratestats_920B_A1, ratestats_action_body)
ZUB_920B_BODY(ASCratestats_920B_A2, ratestats_action_body)
ZUB_920B_BODY(ASCratestats_920B_A3, ratestats_action_body)
ZUB_920B_BODY(ASCratestats_920B_A4, ratestats_action_body)
ZUB_920B_BODY(ASCratestats_920B_A5, ratestats_action_body)
ZUB_920B_BODY(ASCratestats_920B_A6, ratestats_action_body)
ZUB_920B_BODY(ASCdiscperfbench_920B_F0, discperf_f0_body)
ZUB_920B_BODY(ASCthinpool_920B_E3, thinpool_e3_body)
#undef ZUB_920B_BODY

} // extern "C"
