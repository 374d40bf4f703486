/*
 * zubspass_snapshot.cpp - the snapshot queries on the command frame:
 * 0x9244/0x01 and 0x9247 convert their records by the sub-format the
 * request holds after the call; 0x9244/0x03 sends a list in chunks and
 * gathers the answers in the caller's buffer; 0x9245/0x01 converts its
 * sub-header words whatever the result.
 */
#include "zub/zub_spass.h"

#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

#define F(o, w) Field{o, w}
const Field k47_01_0[] = {F(0, 2), F(18, 2), text_field(2, 12)};
const Field k47_01_1[] = {F(0, 2), F(18, 2), F(20, 2), text_field(2, 12)};
const Field k47_01_2[] = {F(0, 2), F(18, 2), F(20, 2), F(32, 4), F(36, 4), text_field(2, 12)};
const Field k47_01_4[] = {F(0, 2), F(18, 2), F(20, 2), F(32, 4), F(36, 4), F(40, 4), text_field(2, 12)};
const Field k47_02[] = {F(0, 4)};
const Field k44_01[] = {F(0, 4),  F(4, 4),  F(8, 4),  F(16, 8), F(26, 2), F(28, 4), F(32, 4),
                        F(40, 4), F(44, 4), F(48, 4), F(52, 4), F(56, 4), F(60, 4), F(64, 4),
                        text_field(68, 32)};
const Field k44_03[] = {F(0, 4), F(4, 4), text_field(8, 32)};
const Field k45_01_0[] = {F(0, 2), F(2, 2), F(4, 4), F(8, 2), F(10, 2), F(12, 2),
                          F(16, 4), F(20, 4), F(24, 4), F(28, 2), F(30, 2)};
const Field k45_01_1[] = {F(0, 2), F(2, 2), F(4, 4), F(8, 4), F(12, 4), F(16, 2),
                          F(18, 2), F(20, 4), F(24, 4), F(28, 4), F(32, 2)};
const Field kHalves[] = {F(0, 2), F(2, 2)};
const Field kWord[] = {F(0, 4)};
const Field k47_03_0[] = {F(0, 4), F(8, 4), F(12, 4), F(16, 2)};
const Field k47_03_2[] = {F(0, 4), F(6, 2), F(8, 4), F(12, 4)};
const Field k47_03_3[] = {F(0, 4), F(6, 2), F(8, 4), F(12, 4), F(20, 4)};
const Field k47_03_5[] = {F(0, 4), F(6, 2), F(8, 4), F(12, 4), F(20, 4), F(24, 4)};
#undef F

template <size_t N> constexpr Layout L(const Field (&f)[N]) { return Layout{f, static_cast<uint16_t>(N)}; }

[[maybe_unused]] Layout snap_9247_01_layout(const zub_syscall_parms *p)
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
[[maybe_unused]] Layout snap_9247_02_layout(const zub_syscall_parms *) { return L(k47_02); }
[[maybe_unused]] Layout snap_9244_01_layout(const zub_syscall_parms *) { return L(k44_01); }
[[maybe_unused]] Layout extent_query_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return L(k45_01_0);
    case 1:
    case 2:
        return L(k45_01_1);
    default:
        return kNoFields;
    }
}

constexpr int kListMemClass = 55;
constexpr uint32_t kListRecord = 40;
constexpr uint32_t kListPerCall = 1622;

template <typename T> T *alloc_zeroed(size_t n)
{
    return static_cast<T *>(qemMallocF(n, kListMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
}

/* The list query: the caller's extra_parms_p points at the address of its
 * 40-byte list records; the answers of every chunk are gathered behind
 * each other in the caller's external buffer. */
[[maybe_unused]] int list_query_body(const Desc &d, Args &a)
{
    zub_syscall_parms *caller = a.p;
    zub_syscall_results *r = a.r;
    const bool listed = caller->extra_parms_length != 0;
    if (listed && caller->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    /* The records the count names must lie inside the caller's length. */
    if (listed && check_entries(caller, kListRecord, 0) != 0)
        return ZUB_BAD_PARMS;
    auto *copy = alloc_zeroed<zub_syscall_parms>(sizeof(zub_syscall_parms));
    if (copy == nullptr)
        return d.alloc_rc;
    std::memcpy(copy, caller, sizeof *copy);
    unsigned char *block = nullptr;
    if (listed) {
        const unsigned char *records;
        std::memcpy(&records, caller->extra_parms_p, sizeof records);
        block = alloc_zeroed<unsigned char>(round8(caller->extra_parms_length));
        if (block == nullptr) {
            qemFreeF(copy, __FILE__, __LINE__);
            return d.alloc_rc;
        }
        std::memcpy(block, records, caller->extra_parms_length);
        for (uint32_t i = 0; i < caller->entry_count; ++i)
            convert_record(block + i * kListRecord, L(k44_03), kTextSent);
    }
    const uint32_t room = r->ext_data_buffer_size;
    auto *temp = alloc_zeroed<unsigned char>(room != 0 ? room : 8);
    if (temp == nullptr) {
        if (block != nullptr)
            qemFreeF(block, __FILE__, __LINE__);
        qemFreeF(copy, __FILE__, __LINE__);
        return d.alloc_rc;
    }
    unsigned char *const callers_buffer = r->ext_data_buffer;
    r->ext_data_buffer = temp;
    uint64_t free_space = room;
    unsigned char *dest = callers_buffer;
    uint32_t total = 0, sent = 0, remaining = listed ? caller->entry_count : 0;
    GatheredRecords gathered;
    int rc = 0;
    do {
        const uint32_t n = remaining < kListPerCall ? remaining : kListPerCall;
        copy->entry_count = n;
        copy->extra_parms_length = round8(n * kListRecord);
        copy->extra_parms_p = block != nullptr ? block + uint64_t{sent} * kListRecord : nullptr;
        rc = call_engine(d, a.dev, copy, r, a.ctx, 0);
        if (rc < 0) {
            failure_trace(d, rc, r);
            break;
        }
        const uint64_t got = uint64_t{r->number_of_records} * r->bytes_per_record;
        /* The caller walks number_of_records x bytes_per_record: records of
         * another length cannot join those gathered. */
        if (!gathered.joins(r->number_of_records, r->bytes_per_record)) {
            stride_change_trace(d.name, r->bytes_per_record, gathered.stride);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        gathered.add(r->number_of_records, r->bytes_per_record);
        if (got > free_space || (got != 0 && dest == nullptr)) {
            zub::sactv::line(ZUB_TRACE_ERROR_SYS, "PSCsnapquery_9244_03 call to syscall_9200_tm failed ");
            rc = -8;
            break;
        }
        if (got != 0)
            std::memcpy(dest, temp, got);
        /* Only records whose 40 bytes arrived are converted. */
        for (uint64_t at = 0; at + kListRecord <= got && at / kListRecord < r->number_of_records; at += kListRecord)
            convert_record(dest + at, L(k44_03), kTextReceived);
        free_space -= got;
        total += r->number_of_records;
        remaining -= n;
        sent += n;
        dest += got;
    } while (rc == 0 && remaining > 0);
    qemFreeF(temp, __FILE__, __LINE__);
    if (listed) {
        r->number_of_records = total;
        r->bytes_per_record = gathered.reported_stride(r->bytes_per_record);
    }
    r->ext_data_buffer = callers_buffer;
    if (block != nullptr)
        qemFreeF(block, __FILE__, __LINE__);
    qemFreeF(copy, __FILE__, __LINE__);
    return rc;
}

/* The extent query: sub-header words in host order whatever the result;
 * the first word as two halves only for a sub-format 0 answer. */
[[maybe_unused]] int extent_query_body(const Desc &d, Args &a)
{
    zub_syscall_results *r = a.r;
    const int rc = call_engine(d, a.dev, a.p, r, a.ctx, 0);
    const bool answered = converts_on(d, rc);
    convert_record(reinterpret_cast<unsigned char *>(&r->sub_header1),
                   answered && a.p->sys_f6_sub_format == 0 ? L(kHalves) : L(kWord));
    convert_record(reinterpret_cast<unsigned char *>(&r->sub_header2), L(kWord));
    convert_record(reinterpret_cast<unsigned char *>(&r->sub_header_reserved1), L(kWord));
    convert_record(reinterpret_cast<unsigned char *>(&r->sub_header_reserved2), L(kWord));
    if (answered)
        convert_returned(d, a.p, r);
    return rc;
}
[[maybe_unused]] Layout snap_9247_03_layout(const zub_syscall_parms *p)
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

#define ZUB_SNAP_QUERY(name, code, sub_order, records, flags)                                                 \
    const Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, kNeedDevice | (flags), records, 0, kNoFields, \
                        0,     -9,   0,         0,  0,              nullptr, ParamMode::Copy, FailStyle::Frame, 200};
#define ZUB_SNAP_OWN(name, code, sub_order, flags, records, body)                                                   \
    const Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, flags, records, 0, kNoFields, 0, -9, \
                        0,     0,    0,         nullptr, ParamMode::Copy,                                       \
                        (flags) & kOneLineFailure ? FailStyle::Frame : FailStyle::None, 100};
#include "zubsactv_snapshot.def"

} // namespace

extern "C" {

#define ZUB_SNAP_OWN(name, code, sub_order, flags, records, body)                                                   \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return custom(k_##name, Args{device, p, r, broker_context}, body);                                 \
    }
#define ZUB_SNAP_QUERY(name, code, sub_order, records, flags)                                              \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return query(k_##name, Args{device, p, r, broker_context});                                        \
    }
#include "zubsactv_snapshot.def"

} // extern "C"
