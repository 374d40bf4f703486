/*
 * zubsactv_copyfeat.cpp - copy-feature builders (0x9262) on the command
 * frame: plain sends, and converted copies chunked by the large-transfer
 * flag with the error record of a failed chunk turned to host order; two
 * of them take their record layout from the caller's sub-format.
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
const Field k91_f[] = {{0, 4}, {4, 4}, {8, 8}};
const Layout k91{k91_f, 3};

/* A record layout by the caller's sub-format; -1 matches any other. */
struct FormatRow {
    int sub_format;
    uint16_t size;
    Layout params;
};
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
#define ZUB_CF_BY_FORMAT(name, sub_order, formats) ZUB_CF_CHUNKED(name, sub_order, -1, 16, kNoFields, 0, kErrorRecord)
#include "zubsactv_copyfeat.def"

const FormatRow k91_formats[] = {{0, 16, k91}, {1, 24, kTwo32}, {-1, 0, kNoFields}};
const FormatRow k92_formats[] = {{0, 8, kTwo32}, {-1, 16, kThree32}};
/* Empty blocks are chunked by the 16-byte figures. */
constexpr uint16_t kEmptyRecordSize = 16;

template <size_t N> const FormatRow &pick(const FormatRow (&rows)[N], const zub_syscall_parms *p)
{
    const int sf = p != nullptr ? p->sys_f6_sub_format : 0;
    for (const FormatRow &row : rows)
        if (row.sub_format == sf)
            return row;
    return rows[N - 1];
}

/* Every chunk's share of entry_count with no block; at least one call. */
int empty_blocks_body(const Desc &d, Args &a)
{
    zub_syscall_parms copy = *a.p;
    const uint32_t per_call = records_per_call(a.p, kEmptyRecordSize, 0);
    uint32_t remaining = a.p->entry_count;
    int rc = 0;
    do {
        const uint32_t n = remaining < per_call ? remaining : per_call;
        copy.entry_count = n;
        copy.extra_parms_length = 0;
        copy.extra_parms_p = nullptr;
        rc = call_engine(d, a.dev, &copy, a.r, a.ctx, 0);
        if (rc < 0) {
            convert_record(a.r->data, d.on_failure);
            failure_trace(d, rc, a.r);
            break;
        }
        remaining -= n;
    } while (rc == 0 && remaining > 0);
    return rc;
}

[[maybe_unused]] int by_format(const Desc &base, const FormatRow &row, const Args &a)
{
    if (row.size == 0)
        return custom(base, a, empty_blocks_body);
    Desc d = base;
    d.param_size = row.size;
    d.params = row.params;
    return build(d, a);
}

} // namespace

extern "C" {

#define ZUB_CF_SHAPE(name)                                                                                 \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return build(k_##name, Args{device, p, r, broker_context});                                        \
    }
#define ZUB_CF_PLAIN(name, sub_order) ZUB_CF_SHAPE(name)
#define ZUB_CF_CHUNKED(name, sub_order, sub_format, size, params, flags, on_failure) ZUB_CF_SHAPE(name)
#define ZUB_CF_BY_FORMAT(name, sub_order, formats)                                                         \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return by_format(k_##name, pick(formats, p), Args{device, p, r, broker_context});                  \
    }
#include "zubsactv_copyfeat.def"
#undef ZUB_CF_SHAPE

} // extern "C"
