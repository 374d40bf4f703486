/*
 * zubsactv_copyfeat.cpp - copy-feature builders (0x9262) on the command
 * frame: plain sends, and converted copies chunked by the large-transfer
 * flag with the error record of a failed chunk turned to host order.
 */
#include "zub/zub_sactv.h"

#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

const Field kTwo32_f[] = {{0, 4}, {4, 4}};
const Field kThree32_f[] = {{0, 4}, {4, 4}, {8, 4}};
const Field k94_f[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}};
const Field k95_f[] = {{0, 4}, {4, 4}, {8, 2}};
const Field kError_f[] = {{0, 2}, {2, 2}, {4, 4}};
const Layout kTwo32{kTwo32_f, 2}, kThree32{kThree32_f, 3}, k94{k94_f, 4}, k95{k95_f, 3}, kErrorRecord{kError_f, 3};

#define ZUB_CF_PLAIN(name, sub_order)                                                                        \
    const Desc k_##name{#name, 0x9262, sub_order, -1, Engine::Tm9200, kNeedDevice, nullptr, 0, kNoFields, 0, -9, \
                        0,     0,      0,         nullptr, ParamMode::Copy, FailStyle::None};
#define ZUB_CF_CHUNKED(name, sub_order, sub_format, size, params, flags, on_failure)                          \
    const Desc k_##name{#name,                                                                                \
                        0x9262,                                                                               \
                        sub_order,                                                                            \
                        sub_format,                                                                           \
                        Engine::Tm9200,                                                                       \
                        kNeedDevice | kChunked | kZeroBlockFails | kCheckEntries | (flags),                   \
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
#include "zubsactv_copyfeat.def"

} // namespace

extern "C" {

#define ZUB_CF_SHAPE(name)                                                                                 \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return build(k_##name, Args{device, p, r, broker_context});                                        \
    }
#define ZUB_CF_PLAIN(name, sub_order) ZUB_CF_SHAPE(name)
#define ZUB_CF_CHUNKED(name, sub_order, sub_format, size, params, flags, on_failure) ZUB_CF_SHAPE(name)
#include "zubsactv_copyfeat.def"
#undef ZUB_CF_SHAPE

} // extern "C"
