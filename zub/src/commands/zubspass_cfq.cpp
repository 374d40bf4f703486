/*
 * zubspass_cfq.cpp - copy-feature settings and tables (0x9262 sub-orders
 * 0x01 to 0x0C) on the shared frame. The broker context goes to the
 * engine as the caller passes it, and no query writes a failure trace.
 */
#include "zub/zub_spass.h"

#include "qem/qem_base.h"
#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::at;
using zub::sactv::FieldSetOf;
using zub::sactv::of;
using zub::sactv::run;

#if !ZUB_EARLIER_LEVEL
namespace {

constexpr uint16_t kCopyFeature = 0x9262;

template <size_t N>
constexpr FieldSetOf<N> slots(FieldSetOf<N> s, uint16_t from, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        s.f[s.n++] = slot16in32(static_cast<uint16_t>(from + 4 * i));
    return s;
}

/* The single record of sub-order 0x01, in data. */
constexpr auto bandwidth_01(unsigned sf)
{
    FieldSetOf<1546> s = at(at(FieldSetOf<1546>{}, 12, 4), 18, 2);
    if (sf <= 1)
        return run(run(s, 24, 1024, 2), 2072, 4, 2);
    s = run(slots(s, 24, 1024), 4120, 4, 2);
    if (sf == 3)
        s = run(s, 4392, 512, 2);
    return s;
}
constexpr auto kBw01Narrow = bandwidth_01(0), kBw01Slots = bandwidth_01(2), kBw01Tables = bandwidth_01(3);

constexpr auto bandwidth_02_sf0()
{
    FieldSetOf<36> s = at(FieldSetOf<36>{}, 0, 4);
    s = run(s, 4, 2, 2);
    s = run(s, 40, 2, 4);
    s = run(s, 48, 3, 2);
    s = run(s, 56, 5, 8);
    s = run(s, 168, 3, 8);
    for (uint16_t k = 0; k < 16; ++k)
        s = at(s, static_cast<uint16_t>(1216 + 40 * k), 2);
    return s;
}
constexpr auto kBw02Sf0 = bandwidth_02_sf0();
constexpr auto head_4422() /* 0 u32, 4 u32, 10 u16, 12 u16 */
{
    return run(run(FieldSetOf<10>{}, 0, 2, 4), 10, 2, 2);
}
constexpr auto kHead4422 = head_4422();
constexpr auto kBw03Sf0 = at(run(run(head_4422(), 48, 3, 8), 72, 2, 4), 80, 2);
constexpr auto kBw03Sf1 = at(at(run(head_4422(), 48, 4, 8), 80, 4), 84, 2);
constexpr auto kValueAndTag = at(at(FieldSetOf<2>{}, 0, 4), 8, 2); /* 0 u32, 8 u16 */
constexpr auto kValue = at(FieldSetOf<1>{}, 0, 4);
constexpr auto kBw08Narrow = run(at(at(FieldSetOf<4>{}, 0, 2), 4, 2), 24, 2, 8);
constexpr auto kBw08Wide = run(at(at(at(at(FieldSetOf<6>{}, 0, 2), 4, 4), 8, 8), 20, 4), 24, 2, 8);
constexpr auto kBw0A = at(run(FieldSetOf<4>{}, 0, 3, 4), 28, 4);

Layout bw01(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
    case 1:
        return of(kBw01Narrow);
    case 2:
        return of(kBw01Slots);
    case 3:
        return of(kBw01Tables);
    default:
        return kNoFields;
    }
}
Layout bw02(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return of(kBw02Sf0);
    case 1:
        return of(kHead4422);
    default:
        return kNoFields;
    }
}
Layout bw03(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return of(kBw03Sf0);
    case 1:
        return of(kBw03Sf1);
    default:
        return kNoFields;
    }
}
Layout bw_value_and_tag(const zub_syscall_parms *) { return of(kValueAndTag); }
Layout bw_value(const zub_syscall_parms *) { return of(kValue); }
Layout bw08(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
    case 2:
        return of(kBw08Narrow);
    case 1:
    case 3:
        return of(kBw08Wide);
    default:
        return kNoFields;
    }
}
Layout bw0A(const zub_syscall_parms *) { return of(kBw0A); }
Layout bw0C(const zub_syscall_parms *) { return of(kBw08Wide); }

constexpr uint32_t kOnOk = kNeedDevice | kCallerContext | kConvertOnOk;
constexpr uint32_t kOnMore = kNeedDevice | kCallerContext | kConvertOnMore;

constexpr Desc bw(const char *name, int16_t sub, uint32_t flags, LayoutFn records)
{
    return Desc{name, kCopyFeature, sub, -1, Engine::Tm9200, flags, records, 0, kNoFields, 0, -101, 0, 0, 0,
                nullptr, ParamMode::Copy, FailStyle::None};
}
const Desc k_PSCferlinbandth_9262_01 = bw("PSCferlinbandth_9262_01", 0x01, kOnMore, bw01);
const Desc k_PSCferlinbandth_9262_02 = bw("PSCferlinbandth_9262_02", 0x02, kOnMore, bw02);
const Desc k_PSCferlinbandth_9262_03 = bw("PSCferlinbandth_9262_03", 0x03, kOnMore, bw03);
const Desc k_PSCferlinbandth_9262_04 = bw("PSCferlinbandth_9262_04", 0x04, kOnMore, bw_value_and_tag);
const Desc k_PSCferlinbandth_9262_05 = bw("PSCferlinbandth_9262_05", 0x05, kOnMore, bw_value_and_tag);
const Desc k_PSCferlinbandth_9262_06 = bw("PSCferlinbandth_9262_06", 0x06, kOnOk, bw_value);
const Desc k_PSCferlinbandth_9262_07 = bw("PSCferlinbandth_9262_07", 0x07, kOnOk, bw_value);
const Desc k_PSCferlinbandth_9262_08 = bw("PSCferlinbandth_9262_08", 0x08, kOnOk, bw08);
const Desc k_PSCferlinbandth_9262_09 = bw("PSCferlinbandth_9262_09", 0x09, kOnOk, nullptr);
const Desc k_PSCferlinbandth_9262_0a = bw("PSCferlinbandth_9262_0a", 0x0A, kOnOk, bw0A);
const Desc k_PSCferlinbandth_9262_0b = bw("PSCferlinbandth_9262_0b", 0x0B, kOnOk, nullptr);
const Desc k_PSCferlinbandth_9262_0c = bw("PSCferlinbandth_9262_0c", 0x0C, kOnMore, bw0C);

/* Sub-order 0x01: the one record at the start of data, whatever the count
 * and the buffer say. */
int bandwidth_01_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (converts_on(d, rc)) {
        const Layout l = bw01(a.p);
        if (l.count != 0)
            convert_record(a.r->data, l, kTextReceived, sizeof a.r->data);
    }
    return rc;
}

} // namespace

extern "C" {

int PSCferlinbandth_9262_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_PSCferlinbandth_9262_01, Args{device, p, r, broker_context}, bandwidth_01_body);
}

#define ZUB_CFQ(name)                                                                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                     \
        return query(k_##name, Args{device, p, r, broker_context});                                       \
    }
ZUB_CFQ(PSCferlinbandth_9262_02)
ZUB_CFQ(PSCferlinbandth_9262_03)
ZUB_CFQ(PSCferlinbandth_9262_04)
ZUB_CFQ(PSCferlinbandth_9262_05)
ZUB_CFQ(PSCferlinbandth_9262_06)
ZUB_CFQ(PSCferlinbandth_9262_07)
ZUB_CFQ(PSCferlinbandth_9262_08)
ZUB_CFQ(PSCferlinbandth_9262_09)
ZUB_CFQ(PSCferlinbandth_9262_0a)
ZUB_CFQ(PSCferlinbandth_9262_0b)
ZUB_CFQ(PSCferlinbandth_9262_0c)
#undef ZUB_CFQ

} // extern "C"
#endif
