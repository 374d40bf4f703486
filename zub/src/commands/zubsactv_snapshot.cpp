/*
 * zubsactv_snapshot.cpp - the snapshot builders (0x9244/0x81-0x8A) on the
 * command frame: one converted copy, sent in fixed chunks of 64896 bytes
 * at most, whatever the large-transfer flag says; the snapshot-extent
 * builders (0x9245/0x81, 0x82): one converted copy in one call.
 */
#include "zub/zub_sactv.h"

#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr uint32_t kChunkBytes = 64896;

const Field k81_f[] = {{0, 4}, {36, 4}, text_field(4, 32)};
const Field kThree32_f[] = {{0, 4}, {4, 4}, {8, 4}};
const Field kTwo32_f[] = {{0, 4}, {4, 4}, text_field(8, 32)};
const Layout k81{k81_f, 3}, kThree32{kThree32_f, 3}, kTwo32{kTwo32_f, 2}, kOne32{kTwo32_f, 1},
    kTwo32Text{kTwo32_f, 3};

const Field kExtent_f[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 2}};
const Field kExtentError0_f[] = {{0, 4},  {4, 2},  {6, 2},  {8, 4},  {12, 2}, {14, 2},
                                 {16, 2}, {20, 4}, {24, 4}, {28, 4}, {32, 2}, {34, 2}};
const Field kExtentError1_f[] = {{0, 4},  {4, 2},  {6, 2},  {8, 4},  {12, 4}, {16, 4},
                                 {20, 2}, {22, 2}, {24, 4}, {28, 4}, {32, 4}, {36, 2}};
const Layout kExtent{kExtent_f, 8};

[[maybe_unused]] Layout extent_error_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return Layout{kExtentError0_f, 12};
    case 1:
        return Layout{kExtentError1_f, 12};
    default:
        return kNoFields;
    }
}

#define ZUB_SNAP_EXTENT(name, sub_order, failure_by)                                                           \
    const Desc k_##name{#name,   0x9245,  sub_order, -1, Engine::Tm9200, 0, nullptr, 16, kExtent, 0, -9, 0, 0, 0, \
                        nullptr, ParamMode::Copy, FailStyle::FirstLine, 100, nullptr, RecordCount::WholeInLength,   \
                        kNoFields, failure_by};
#define ZUB_SNAP_BUILD(name, sub_order, size, params)                                                            \
    const Desc k_##name{#name,   0x9244, sub_order, -1, Engine::Tm9200, kChunked | kOneLineFailure | kCheckEntries, \
                        nullptr, size,   params,    kChunkBytes / (size), -101, 0, 0, 0, nullptr, ParamMode::Copy, \
                        FailStyle::Frame, 100, nullptr, RecordCount::WholeInLength};
#include "zubsactv_snapshot.def"

} // namespace

extern "C" {

#define ZUB_SNAP_BUILD(name, sub_order, size, params)                                                      \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return build(k_##name, Args{device, p, r, broker_context});                                        \
    }
#define ZUB_SNAP_EXTENT(name, sub_order, failure_by) ZUB_SNAP_BUILD(name, sub_order, 0, 0)
#include "zubsactv_snapshot.def"

} // extern "C"
