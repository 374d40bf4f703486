/*
 * zubspass_rrq.cpp - remote-replication group, link, snow and target
 * queries (0x9250 sub-orders 0x13 and 0x20, 0x9251, 0x9253, 0x9254) and the
 * classic ones (0x0192, 0x018F, 0x0157, 0x011A, 0x0141) on the shared frame.
 */
#include "zub/zub_spass.h"

#include <cstring>

#include "qem/qem_base.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::at;
using zub::sactv::FieldSetOf;
using zub::sactv::of;
using zub::sactv::run;

namespace {

template <size_t N>
constexpr FieldSetOf<N> text(FieldSetOf<N> s, uint16_t off, uint8_t length)
{
    s.f[s.n++] = text_field(off, length);
    return s;
}

#if !ZUB_EARLIER_LEVEL
constexpr FieldSetOf<8> linkhandling()
{
    FieldSetOf<8> s = run(FieldSetOf<8>{}, 0, 3, 4);
    s = run(s, 80, 2, 2);
    s = text(s, 20, 47);
    return text(s, 67, 13);
}
constexpr FieldSetOf<20> groupdata()
{
    FieldSetOf<20> s = at(FieldSetOf<20>{}, 4, 2);
    s = run(s, 32, 16, 4);
    s = text(s, 6, 10);
    return text(s, 16, 12);
}
/* 0x9253 sub-order 1: the base set; sub-format 3 adds 36, 352, 356, and
 * 4 to 6 also 360. */
constexpr FieldSetOf<88> snow_01(int extra)
{
    FieldSetOf<88> s = run(FieldSetOf<88>{}, 0, 2, 2);
    s = run(s, 8, 6, 4);
    s = run(s, 32, 2, 2);
    s = run(s, 40, 2, 4);
    s = at(s, 86, 2);
    s = run(s, 88, 5, 4);
    s = run(s, 108, 2, 2);
    s = run(s, 112, 15, 4);
    s = run(s, 176, 8, 2);
    s = run(s, 192, 40, 4);
    if (extra >= 3) {
        s = at(s, 36, 4);
        s = run(s, 352, 2, 4);
    }
    if (extra >= 4)
        s = at(s, 360, 4);
    return s;
}
constexpr auto kLinkHandling = linkhandling();
constexpr auto kGroupData = groupdata();
constexpr auto kSnowBase = snow_01(0), kSnowSf3 = snow_01(3), kSnowSf4 = snow_01(4);
constexpr auto kSnow02 = run(at(at(run(FieldSetOf<5>{}, 0, 2, 2), 4, 4), 8, 2), 10, 1, 2);
constexpr auto kSnow03 = at(run(at(FieldSetOf<5>{}, 0, 2), 4, 3, 4), 16, 8);
constexpr auto kRdcStatus = run(FieldSetOf<27>{}, 0, 27, 4);
constexpr auto kStatusParams = run(FieldSetOf<4>{}, 0, 4, 4);
constexpr uint32_t kStatusParamSize = 16;

Layout linkhandling_layout(const zub_syscall_parms *) { return of(kLinkHandling); }
Layout groupdata_layout(const zub_syscall_parms *) { return of(kGroupData); }
Layout snow_01_layout(const zub_syscall_parms *p)
{
    const unsigned sf = p->sys_f6_sub_format;
    if (sf == 3)
        return of(kSnowSf3);
    if (sf >= 4 && sf <= 6)
        return of(kSnowSf4);
    return of(kSnowBase);
}
Layout snow_02_layout(const zub_syscall_parms *) { return of(kSnow02); }
Layout snow_03_layout(const zub_syscall_parms *) { return of(kSnow03); }
Layout rdcstatus_layout(const zub_syscall_parms *) { return of(kRdcStatus); }

/* Sub-formats 0 and 1: 16-bit at 0, 4, 8, 10; 32-bit at 12; 32 characters at 24. */
constexpr FieldSetOf<7> targets()
{
    FieldSetOf<7> s = at(FieldSetOf<7>{}, 0, 2);
    s = at(s, 4, 2);
    s = run(s, 8, 2, 2);
    s = at(s, 12, 4);
    return text(s, 24, 32);
}
constexpr auto kTargetRecord = targets();
Layout targets_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_format <= 1 ? of(kTargetRecord) : kNoFields;
}
#endif

/* 0x0192 by sub-order, and for sub-order 1 by sub-format. */
constexpr FieldSetOf<30> snow_classic_1(bool sf1)
{
    FieldSetOf<30> s = run(FieldSetOf<30>{}, 0, 3, 4);
    s = run(s, 12, 5, 2);
    s = run(s, 32, 2, 4);
    s = run(s, 56, 12, 4);
    s = at(s, 108, 4);
    s = at(s, 114, 2);
    s = run(s, 116, 3, 4);
    if (sf1) {
        s = at(s, 26, 2);
        s = at(s, 28, 4);
    }
    return s;
}
constexpr auto kClassic1Sf0 = snow_classic_1(false), kClassic1Sf1 = snow_classic_1(true);
constexpr auto kClassic2 = run(run(FieldSetOf<5>{}, 0, 2, 2), 4, 3, 4);
constexpr auto kClassic3 = at(FieldSetOf<1>{}, 0, 2);
constexpr auto kClassic4 = run(FieldSetOf<2>{}, 0, 2, 2);
constexpr auto kClassic78 = at(FieldSetOf<1>{}, 0, 4);
constexpr auto kClassic9 = run(run(run(FieldSetOf<22>{}, 0, 2, 2), 8, 8, 4), 40, 12, 2);

Layout snow_classic_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
#if ZUB_EARLIER_LEVEL
        return of(kClassic1Sf0); /* this level knows the first layout only */
#else
        if (p->sys_f6_sub_format == 0)
            return of(kClassic1Sf0);
        return p->sys_f6_sub_format == 1 ? of(kClassic1Sf1) : kNoFields;
#endif
    case 2:
        return of(kClassic2);
    case 3:
        return of(kClassic3);
    case 4:
        return of(kClassic4);
    case 7:
        return of(kClassic78);
#if !ZUB_EARLIER_LEVEL
    case 8:
        return of(kClassic78);
    case 9:
        return of(kClassic9);
#endif
    default:
        return kNoFields;
    }
}

#define ZUB_RRQ_92XX(name, code, sub_order, records)                                                       \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, kNeedDevice | kConvertOnMore, records, \
                            0,     kNoFields, 0, -101};
#define ZUB_RRQ_OWN(name, code, sub_order, engine, flags, records) \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::engine, flags, records, 0, kNoFields, 0, -101};
#include "zubspass_rrq.def"

#if !ZUB_EARLIER_LEVEL
/* The request and the block go as copies: the caller's block keeps host
 * order, and its length is sent as it is (whole 16-byte records
 * converted, a tail left zero). */
int rdcstatus_body(const Desc &d, Args &a)
{
    const uint32_t length = a.p->extra_parms_length;
    if (length != 0 && a.p->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    zub::sactv::Mem copy(sizeof(zub_syscall_parms));
    if (copy.ptr == nullptr)
        return d.alloc_rc;
    zub::sactv::Mem block(length);
    if (block.ptr == nullptr)
        return d.alloc_rc; /* a length of 0 too: there is no block to send */
    const uint32_t whole = length / kStatusParamSize * kStatusParamSize;
    std::memcpy(block.ptr, a.p->extra_parms_p, whole);
    for (uint32_t at_ = 0; at_ < whole; at_ += kStatusParamSize)
        convert_record(block.ptr + at_, of(kStatusParams), kTextSent);
    auto *q = reinterpret_cast<zub_syscall_parms *>(copy.ptr);
    std::memcpy(q, a.p, sizeof *q);
    q->extra_parms_p = block.ptr;
    Args b = a;
    b.p = q;
    const int rc = send(d, b);
    if (converts_on(d, rc))
        return convert_bounded(d, d.records(q), q, a.r, rc);
    return rc;
}
#endif

struct ReadArgs {
    const zub_vqlread_record *read;
};

int vqlread_body(const Desc &d, Args &a)
{
    /* Sub-order 1 reads from the remote array only. */
    if (a.p->sys_f6_sub_command == 1 && a.p->remote_syscall_f == 0)
        return kOutOfRange;
    write_code(d, a);
    const auto *rd = static_cast<const ReadArgs *>(a.family)->read;
    a.p->start_entry = rd->first_entry;
    a.p->sys_parm1 = rd->value1;
    a.p->sys_parm2 = rd->value2;
    a.p->sys_parm3 = rd->value3;
    a.p->entry_count = rd->count;
    return send(d, a);
}

int rdccmap_body(const Desc &d, Args &a)
{
    const auto *map = static_cast<const zub_rdccmap_record *>(a.family);
    unsigned char block[8];
    std::memcpy(block, map->bytes, 4);
    put_be16(block + 4, map->value1);
    put_be16(block + 6, map->value2);
    return send_attached(d, a, block, sizeof block);
}

} // namespace

extern "C" {

#define ZUB_RRQ_92XX(name, code, sub_order, records)                                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                     \
        return query(k_##name, Args{device, p, r, broker_context});                                       \
    }
#include "zubspass_rrq.def"

#if !ZUB_EARLIER_LEVEL
int PSCrdcstatus_9254_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_PSCrdcstatus_9254_02, Args{device, p, r, broker_context}, rdcstatus_body);
}
#endif

int PSCvqlsnow(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return query(k_PSCvqlsnow, Args{device, p, r, broker_context});
}

int PSCqvqldyngrp(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCqvqldyngrp, Args{device, p, r});
}

int PSCvqlread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_vqlread_record *read, zub_syscall_results *r)
{
    ReadArgs ra{read};
    Args a{device, p, r};
    a.family_ok = read != nullptr;
    a.family = &ra;
    return custom(k_PSCvqlread, a, vqlread_body);
}

int PSCsysvqltp(T_ZUB_DEVICE *device, const char *, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return query(k_PSCsysvqltp, Args{device, p, r, 0, verbose});
}

int PSCrdccmap(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_rdccmap_record *map, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family_ok = map != nullptr;
    a.family = const_cast<zub_rdccmap_record *>(map);
    return custom(k_PSCrdccmap, a, rdccmap_body);
}

} // extern "C"
