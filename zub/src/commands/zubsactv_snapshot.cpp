/*
 * zubsactv_snapshot.cpp - the snapshot builders (0x9244/0x81-0x8A) on the
 * command frame: one converted copy, sent in fixed chunks of 64896 bytes
 * at most, whatever the large-transfer flag says.
 */
#include "zub/zub_sactv.h"

#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr uint32_t kChunkBytes = 64896;

const Field k81_f[] = {{0, 4}, {36, 4}};
const Field kThree32_f[] = {{0, 4}, {4, 4}, {8, 4}};
const Field kTwo32_f[] = {{0, 4}, {4, 4}};
const Layout k81{k81_f, 2}, kThree32{kThree32_f, 3}, kTwo32{kTwo32_f, 2}, kOne32{kTwo32_f, 1};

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
#include "zubsactv_snapshot.def"

} // extern "C"
