/*
 * zubsactv_geom.cpp - geometry and seamless-migration builders (0x9264) on
 * the command frame: plain sends, reply records turned to host order even
 * after a failed call (only records inside the reply's area), one
 * parameter record by sub-format, and record lists sliced in place or
 * from a converted copy.
 */
#include "zub/zub_sactv.h"

#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

const Field kTwo32_f[] = {{0, 4}, {4, 4}};
const Field kOne32_f[] = {{0, 4}};
const Field kOne32One16_f[] = {{0, 4}, {4, 2}};
const Layout kTwo32{kTwo32_f, 2}, kOne32{kOne32_f, 1}, kOne32One16{kOne32One16_f, 2};

const Field kReply1_f[] = {{4, 4}, {2, 2}};
const Field kReply2_f[] = {{6, 2}, {4, 2}};

/* The sub-format as the engine left it: the array's own when it answered
 * in another. */
Layout reply_by_format(const zub_syscall_parms *p)
{
    if (p->sys_f6_sub_format == 1)
        return Layout{kReply1_f, 2};
    if (p->sys_f6_sub_format == 2)
        return Layout{kReply2_f, 2};
    return kNoFields;
}
Layout reply_85(const zub_syscall_parms *) { return Layout{kReply2_f, 2}; }

const Field kRecord0_f[] = {{0, 4}, {4, 2}, {6, 2}};
const Field kRecord1_f[] = {{0, 8}, {8, 4}, {12, 2}, {14, 2}};

int reply_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    convert_with(d, d.records(a.p), a.p, a.r);
    return rc;
}

int record_body(const Desc &d, Args &a)
{
    const int sf = a.p->sys_f6_sub_format;
    if (sf == 0 || sf == 1) {
        const Layout l = sf == 0 ? Layout{kRecord0_f, 3} : Layout{kRecord1_f, 4};
        const uint32_t need = sf == 0 ? 8 : 16;
        if (a.p->extra_parms_p == nullptr || a.p->extra_parms_length < need)
            return ZUB_BAD_PARMS;
        convert_record(a.p->extra_parms_p, l, kTextSent, need);
    }
    return send(d, a);
}

constexpr uint32_t kFlags = kNeedDevice;

#define ZUB_GEOM_PLAIN(name, sub_order)                                                                       \
    const Desc k_##name{#name, 0x9264, sub_order, -1, Engine::Tm9200, kFlags, nullptr, 0, kNoFields, 0, -9, \
                        0,     0,      0,         nullptr, ParamMode::Copy, FailStyle::None};
#define ZUB_GEOM_REPLY(name, sub_order, reply)                                                              \
    const Desc k_##name{#name, 0x9264, sub_order, -1, Engine::Tm9200, kFlags, reply, 0, kNoFields, 0, -9, \
                        0,     0,      0,         nullptr, ParamMode::Copy, FailStyle::None};
#define ZUB_GEOM_RECORD(name, sub_order) ZUB_GEOM_PLAIN(name, sub_order)
#define ZUB_GEOM_SLICED(name, sub_order, size, params, mode, flags)                                          \
    const Desc k_##name{#name, 0x9264, sub_order, -1,  Engine::Tm9200, kFlags | kChunked | (flags), nullptr, \
                        size,  params, 0,         -9,  0,              0,                          0,       \
                        nullptr, mode,  FailStyle::Frame, 0, nullptr, RecordCount::WholeInLength};
#define ZUB_GEOM_IN_PLACE(name, sub_order, size, params) \
    ZUB_GEOM_SLICED(name, sub_order, size, params, ParamMode::InPlace, 0)
#define ZUB_GEOM_COPY(name, sub_order, size, params) \
    ZUB_GEOM_SLICED(name, sub_order, size, params, ParamMode::Copy, kZeroBlockFails | kCheckEntries)
#include "zubsactv_geom.def"
#undef ZUB_GEOM_SLICED

} // namespace

extern "C" {

#define ZUB_GEOM_SHAPE(name, how)                                                                          \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return how;                                                                                        \
    }
#define ZUB_GEOM_ARGS Args{device, p, r, broker_context}
#define ZUB_GEOM_PLAIN(name, sub_order) ZUB_GEOM_SHAPE(name, build(k_##name, ZUB_GEOM_ARGS))
#define ZUB_GEOM_REPLY(name, sub_order, reply) ZUB_GEOM_SHAPE(name, custom(k_##name, ZUB_GEOM_ARGS, reply_body))
#define ZUB_GEOM_RECORD(name, sub_order) ZUB_GEOM_SHAPE(name, custom(k_##name, ZUB_GEOM_ARGS, record_body))
#define ZUB_GEOM_IN_PLACE(name, sub_order, size, params) ZUB_GEOM_SHAPE(name, build(k_##name, ZUB_GEOM_ARGS))
#define ZUB_GEOM_COPY(name, sub_order, size, params) ZUB_GEOM_SHAPE(name, build(k_##name, ZUB_GEOM_ARGS))
#include "zubsactv_geom.def"
#undef ZUB_GEOM_SHAPE
#undef ZUB_GEOM_ARGS

} // extern "C"
