/*
 * zubspass_snapshot.cpp - the snapshot queries of 0x9247 on the command
 * frame: records converted on 0 by the sub-format the request holds after
 * the call.
 */
#include "zub/zub_spass.h"

#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

#define F(o, w) Field{o, w}
const Field k47_01_0[] = {F(0, 2), F(18, 2)};
const Field k47_01_1[] = {F(0, 2), F(18, 2), F(20, 2)};
const Field k47_01_2[] = {F(0, 2), F(18, 2), F(20, 2), F(32, 4), F(36, 4)};
const Field k47_01_4[] = {F(0, 2), F(18, 2), F(20, 2), F(32, 4), F(36, 4), F(40, 4)};
const Field k47_02[] = {F(0, 4)};
const Field k47_03_0[] = {F(0, 4), F(8, 4), F(12, 4), F(16, 2)};
const Field k47_03_2[] = {F(0, 4), F(6, 2), F(8, 4), F(12, 4)};
const Field k47_03_3[] = {F(0, 4), F(6, 2), F(8, 4), F(12, 4), F(20, 4)};
const Field k47_03_5[] = {F(0, 4), F(6, 2), F(8, 4), F(12, 4), F(20, 4), F(24, 4)};
#undef F

template <size_t N> constexpr Layout L(const Field (&f)[N]) { return Layout{f, static_cast<uint16_t>(N)}; }

Layout snap_9247_01_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return L(k47_01_0);
    case 1:
        return L(k47_01_1);
    case 2:
    case 3:
    case 5:
        return L(k47_01_2);
    case 4:
        return L(k47_01_4);
    default:
        return kNoFields;
    }
}
Layout snap_9247_02_layout(const zub_syscall_parms *) { return L(k47_02); }
Layout snap_9247_03_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
    case 1:
        return L(k47_03_0);
    case 2:
        return L(k47_03_2);
    case 3:
    case 4:
        return L(k47_03_3);
    case 5:
        return L(k47_03_5);
    default:
        return kNoFields;
    }
}

#define ZUB_SNAP_QUERY(name, code, sub_order, records)                                                         \
    const Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, kNeedDevice, records, 0, kNoFields, 0, -9, 0, \
                        0,     0,    nullptr,   ParamMode::Copy, FailStyle::Frame, 200};
#include "zubsactv_snapshot.def"

} // namespace

extern "C" {

#define ZUB_SNAP_QUERY(name, code, sub_order, records)                                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return query(k_##name, Args{device, p, r, broker_context});                                        \
    }
#include "zubsactv_snapshot.def"

} // extern "C"
