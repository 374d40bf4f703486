/*
 * zubsactv_cfgm.cpp - configuration-management builders (0x923B) on the
 * command frame: record lists sent as converted copies in slices, and two
 * plain sends whose first reply record is turned to host order.
 */
#include "zub/zub_sactv.h"

#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

const Field k81_f[] = {{0, 4}, {4, 2}};
const Field k81Error_f[] = {{0, 4}, {4, 2}, {8, 4}};
const Field kThree32_f[] = {{0, 4}, {4, 4}, {8, 4}};
const Field kTwo32One16_f[] = {{0, 4}, {4, 4}, {8, 2}};
const Field kOne32_f[] = {{0, 4}};
const Field k94_f[] = {{0, 4}, {4, 4}, {8, 2}, {12, 4}};
const Field k96_f[] = {{0, 4}, {104, 2}};
const Layout k81{k81_f, 2}, k81Error{k81Error_f, 3}, kThree32{kThree32_f, 3}, kTwo32One16{kTwo32One16_f, 3},
    kOne32{kOne32_f, 1};

Layout reply94(const zub_syscall_parms *) { return Layout{k94_f, 4}; }
Layout reply96(const zub_syscall_parms *) { return Layout{k96_f, 2}; }

#define ZUB_CFGM_SLICED(name, sub_order, size, params, on_failure)                                            \
    const Desc k_##name{#name,                                                                                \
                        0x923B,                                                                               \
                        sub_order,                                                                            \
                        -1,                                                                                   \
                        Engine::Tm9200,                                                                       \
                        kNeedDevice | kChunked | kZeroBlockFails | kCheckEntries,                             \
                        nullptr,                                                                              \
                        size,                                                                                 \
                        params,                                                                               \
                        0,                                                                                    \
                        -9,                                                                                   \
                        0,                                                                                    \
                        0,                                                                                    \
                        0,                                                                                    \
                        nullptr,                                                                              \
                        ParamMode::Copy,                                                                      \
                        FailStyle::Frame,                                                                     \
                        0,                                                                                    \
                        nullptr,                                                                              \
                        RecordCount::WholeInLength,                                                           \
                        on_failure};
#define ZUB_CFGM_PLAIN(name, sub_order, reply)                                                                \
    const Desc k_##name{#name, 0x923B, sub_order, -1, Engine::Tm9200, kNeedDevice | kFirstOnly, reply, 0,        \
                        kNoFields, 0, -9, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::None};
#include "zubsactv_cfgm.def"

} // namespace

extern "C" {

#define ZUB_CFGM_SHAPE(name)                                                                               \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return build(k_##name, Args{device, p, r, broker_context});                                        \
    }
#define ZUB_CFGM_SLICED(name, sub_order, size, params, on_failure) ZUB_CFGM_SHAPE(name)
#define ZUB_CFGM_PLAIN(name, sub_order, reply) ZUB_CFGM_SHAPE(name)
#include "zubsactv_cfgm.def"
#undef ZUB_CFGM_SHAPE

} // extern "C"
