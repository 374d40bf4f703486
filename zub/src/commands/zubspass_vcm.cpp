/*
 * zubspass_vcm.cpp - classic reads of the VCM database (0x0195, 0x0155),
 * of checksum extents (0x0165, retried while the array is busy with them)
 * and of gatekeeper device data (0x017B), on the command frame.
 */
#include "zub/zub_spass.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr int kMemClass = 55;
constexpr int kUnknownVcmFormat = -119;
constexpr int kArrayStatus = -16;
constexpr unsigned char kBusyStatus = 0x56;
constexpr unsigned kBusyRetries = 10;
constexpr unsigned long kBusySleepUsec = 1000000;
constexpr uint64_t kTraceRetry = 0x41;
constexpr uint32_t kChunkEntries = 96;
constexpr unsigned kEmptyChunksMax = 10;
constexpr unsigned char kStatusNoRecords = 7, kStatusEmptyChunks = 0x0C;

#define ZUB_VCM_QUERY(name, code, sub_format, engine, flags) \
    const Desc k_##name{#name, code, -1, sub_format, Engine::engine, flags, nullptr, 0, kNoFields, 0, ZUB_CALLOC_FAILURE};
#include "zubspass_vcm.def"
/* The first-record walk of PSCvcmread's layouts that apply only there. */
const Desc k_vcmread_first{"PSCvcmread", 0x0195, -1, -1, Engine::Complex, kConvertOnMore | kFirstOnly, nullptr, 0,
                           kNoFields, 0, ZUB_CALLOC_FAILURE};

/* A block of the runtime's allocator, released on every way out. */
struct Owned {
    explicit Owned(size_t n)
        : ptr(static_cast<unsigned char *>(n != 0 ? qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__)
                                                  : nullptr))
    {
    }
    ~Owned()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    unsigned char *ptr;
};

template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint16_t>(N)};
}

constexpr Field kPair1792[] = {{1792, 2}, {1794, 2}};
constexpr Field kPair2816[] = {{2816, 2}, {2818, 2}};
constexpr Field kPair1280[] = {{1280, 2}, {1282, 2}};
constexpr Field kPair768[] = {{768, 2}, {770, 2}};
constexpr Field kWords48[] = {{48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}, {72, 4}, {76, 4}};
constexpr Field kWord0[] = {{0, 4}};
constexpr Field kSub12[] = {{256, 2}, {258, 2}, {304, 8}};
constexpr Field kSub13[] = {{280, 2},  {282, 2},  {284, 2},  {286, 2},  {824, 2},  {826, 2},
                            {828, 2},  {830, 2},  {1368, 2}, {1370, 2}, {1372, 2}, {1374, 2}};
constexpr Field kWords256[] = {{256, 4}, {260, 4}, {264, 4}, {268, 4}};
constexpr Field kTwoWords[] = {{0, 4}, {4, 4}};
constexpr Field kExtent01[] = {{0, 8}, {8, 8}, {16, 4}, {24, 8}, {32, 2}, {34, 2}, {36, 2}};

/* Parameter bytes PSCvcmread sends for the request's sub-order. */
size_t vcmread_block(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 0x01: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x19: case 0x1A:
        return 8;
    case 0x02: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x1B: case 0x1C:
        return 256;
    case 0x1E:
        return p->sys_parm2 == 1 ? 8 : p->sys_parm2 == 2 ? 256 : 0;
    default:
        return 0;
    }
}

/* The pair at 1280 of the first record, present when bit 0x02 of its byte
 * 125 says so. */
void convert_flagged_pair(const zub_syscall_parms *p, zub_syscall_results *r)
{
    if (static_cast<int32_t>(r->number_of_records) <= 0)
        return;
    uint64_t room = 0;
    unsigned char *rec = record_area(k_vcmread_first, p, r, &room);
    if (rec != nullptr && room >= layout(kPair1280).extent() && (rec[125] & 0x02) != 0)
        convert_record(rec, layout(kPair1280));
}

int vcmread_convert(const zub_syscall_parms *p, zub_syscall_results *r, unsigned format)
{
    const Desc &every = k_PSCvcmread, &first = k_vcmread_first;
    switch (p->sys_f6_sub_command) {
    case 0x01: case 0x02: case 0x03:
        convert_with(every, layout(kPair1792), p, r);
        return 0;
    case 0x05: case 0x0F:
        convert_with(every, layout(kWords48), p, r);
        return 0;
    case 0x06:
        convert_with(every, layout(kWord0), p, r);
        return 0;
    case 0x07: case 0x0B:
        if (format == 0x33 || format == 0x34)
            convert_with(first, layout(kPair1792), p, r);
        else if (format == 0x35)
            convert_with(first, layout(kPair2816), p, r);
        else if (format == 0x36)
            convert_flagged_pair(p, r);
        else
            return kUnknownVcmFormat;
        return 0;
    case 0x09: case 0x0D:
        convert_with(first, format == 0x36 ? layout(kPair1280) : layout(kPair768), p, r);
        return 0;
    case 0x12:
        convert_with(first, layout(kSub12), p, r);
        return 0;
    case 0x13:
        convert_with(first, layout(kSub13), p, r);
        return 0;
    case 0x19: case 0x1B:
        convert_flagged_pair(p, r);
        return 0;
    case 0x1E:
        convert_with(first, layout(kWords256), p, r);
        return 0;
    default:
        return 0;
    }
}

struct VcmArgs {
    const void *src;
    unsigned format;
};

/* Attaches the 8- or 256-byte block copied from src; the caller's
 * extra-parameter members stay as they were for no block. */
int attach_block(zub_syscall_parms *p, Owned &block, size_t len, const void *src)
{
    if (len == 0)
        return 0;
    if (src == nullptr)
        return ZUB_MISSING_PARM;
    if (block.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(block.ptr, src, len);
    p->extra_parms_length = static_cast<uint32_t>(len);
    p->extra_parms_p = block.ptr;
    return 0;
}

int vcmread_body(const Desc &d, Args &a)
{
    const auto &va = *static_cast<const VcmArgs *>(a.family);
    const size_t len = vcmread_block(a.p);
    Owned block(len);
    int rc = attach_block(a.p, block, len, va.src);
    if (rc != 0)
        return rc;
    rc = send(d, a);
    if (converts_on(d, rc)) {
        const int crc = vcmread_convert(a.p, a.r, va.format);
        if (crc != 0)
            rc = crc;
    }
    /* The block is gone: no pointer to it is left behind. */
    if (len != 0)
        a.p->extra_parms_p = nullptr;
    return rc;
}

int vcmrdrec_3_4_body(const Desc &d, Args &a)
{
    const unsigned sub = a.p->sys_f6_sub_command;
    if (sub != 3 && sub != 4)
        return ZUB_BAD_PARMS;
    const size_t len = sub == 3 ? 8 : 256;
    Owned block(len);
    int rc = attach_block(a.p, block, len, a.family);
    if (rc != 0)
        return rc;
    write_code(d, a);
    rc = send(d, a);
    if (converts_on(d, rc))
        convert_with(d, layout(kTwoWords), a.p, a.r);
    a.p->extra_parms_p = nullptr;
    return rc;
}

/* ---- gathering over single transfers ---- */

int vcmread_16_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    Owned req(sizeof(zub_syscall_parms)), rep(sizeof(zub_syscall_results));
    if (req.ptr == nullptr || rep.ptr == nullptr) {
        if (getVerbosity() != 0)
            sdebugCall(ZUB_TRACE_ERROR_SYS, "calloc failed", __FILE__, __LINE__);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *cp = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    auto *cr = reinterpret_cast<zub_syscall_results *>(rep.ptr);
    std::memcpy(cp, p, sizeof *cp);
    std::memcpy(cr, r, sizeof *cr);
    cp->use_ext_data_buff_f = 0;

    const bool ext = p->use_ext_data_buff_f == 1;
    unsigned char *dest = ext ? r->ext_data_buffer : r->data;
    uint64_t capacity = ext ? (dest != nullptr ? r->ext_data_buffer_size : 0) : sizeof r->data;
    uint64_t wanted = p->entry_count, bytes = 0;
    GatheredRecords gathered;
    int rc = 0;
    bool last = false;
    unsigned empty = 0;
    while (!last && wanted > 0 && capacity > 0 && empty < kEmptyChunksMax) {
        cp->entry_count = static_cast<uint32_t>(std::min<uint64_t>(wanted, kChunkEntries));
        rc = call_engine(d, a.dev, a.dev->dev_name, cp, cr, 0, static_cast<int>(cp->verbose));
        if (rc != 0) {
            std::memcpy(r, cr, sizeof *r);
            return rc;
        }
        const uint64_t stride = cr->bytes_per_record, count = cr->number_of_records;
        /* The caller walks number_of_records x bytes_per_record: records of
         * another length than those gathered cannot be added to them. What
         * was gathered stays, described by its own stride. */
        if (!gathered.joins(count, stride)) {
            stride_change_trace("PSCvcmread_16", stride, gathered.stride);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        /* Never more than the transfer holds nor than the caller has room for. */
        const uint64_t copied = std::min({stride * count, capacity, static_cast<uint64_t>(sizeof cr->data)});
        if (copied != 0)
            std::memcpy(dest + bytes, cr->data, copied);
        /* Only whole records count: the caller reads count x stride bytes. */
        gathered.add(stride != 0 ? std::min(count, copied / stride) : 0, stride);
        const uint64_t records = gathered.records;
        if (getVerbosity() != 0) {
            char text[200];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                          " totalrecordsTransferred=%d num_records_requested=%d start_entry=%d entry_count=%d",
                          static_cast<int>(records), static_cast<int>(wanted), static_cast<int>(cp->start_entry),
                          static_cast<int>(cp->entry_count));
            sdebugCall(ZUB_TRACE_DEBUG_SYS, text, __FILE__, __LINE__);
        }
        unsigned char head[4];
        std::memcpy(head, &cr->sub_header1, 4);
        cp->start_entry = static_cast<uint32_t>(head[3]) << 8 | head[2];
        if (head[1] == 1) {
            last = true;
            if (records == 0) {
                r->order17_return_code = kStatusNoRecords;
                r->syscall_return_code = kStatusNoRecords;
                rc = kArrayStatus;
            }
        }
        convert_sub_headers(cr);
        empty = stride != 0 && count != 0 ? 0 : empty + 1;
        bytes += copied;
        capacity -= copied;
        wanted -= std::min(wanted, count);
    }
    if (!last && empty >= kEmptyChunksMax) {
        r->order17_return_code = kStatusEmptyChunks;
        r->syscall_return_code = kStatusEmptyChunks;
        rc = kArrayStatus;
    }
    if (!ext)
        r->data_length = static_cast<uint16_t>(bytes);
    /* The stride is that of the records gathered (a last chunk without
     * records may name none). */
    const uint32_t stride = gathered.reported_stride(cr->bytes_per_record);
    r->bytes_per_record = stride;
    r->max_record_number = cr->max_record_number;
    r->number_of_records = static_cast<uint32_t>(gathered.records);
    r->ext_data_length = static_cast<uint32_t>(uint64_t{stride} * gathered.records);
    r->format = cr->format;
#if !ZUB_EARLIER_LEVEL
    r->syscall_elapsed_time = cr->syscall_elapsed_time;
#endif
    if (rc == ZUB_INTERNAL_ERROR)
        return rc;
    if (!last && capacity == 0)
        return ZUB_MORE_DATA;
    return rc;
}

int vcmread_17_body(const Desc &, Args &a) { return PSCvcmread_16(a.dev, a.p, a.r); }

/* ---- checksum extents, retried while the array is busy ---- */

int chksumext_body(const Desc &d, Args &a)
{
    const bool wide = d.sub_format == 1;
    if (wide)
        a.p->system_busy_max_retries = 0x2C;
    int rc = send(d, a);
    for (unsigned i = 0; rc != 0 && i < kBusyRetries &&
                         (a.r->order17_return_code == kBusyStatus || a.r->syscall_return_code == kBusyStatus);
         ++i) {
        if (getVerbosity() != 0) {
            char text[100];
            if (wide)
                qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                              "syscall 165, sub_command 0, sub_format 1, retry #: 0x%x", i);
            else
                qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "syscall 165 retry #: 0x%x", i);
            sdebugCall(kTraceRetry, text, __FILE__, __LINE__);
        }
        SleepUsec(kBusySleepUsec);
        rc = send(d, a);
    }
    if (rc != 0 && rc != ZUB_MORE_DATA)
        return rc;
    convert_with(d, wide ? layout(kExtent01) : layout(kTwoWords), a.p, a.r);
    return rc;
}

/* ---- gatekeeper device data ---- */

constexpr size_t kGkdBlock = 16;

int gkdread_body(const Desc &d, Args &a)
{
    const auto *parms = static_cast<const T_SYSC_GKD_PARMS *>(a.family);
    a.p->entry_count = 0;
    a.p->start_entry = 0;
    Owned first(kGkdBlock);
    if (first.ptr == nullptr) {
        const int err = errno;
        if (getVerbosity() != 0) {
            char text[100];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "calloc of tmp syscall buffer failed with errno = %d",
                          err);
            sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        }
        return ZUB_SYSCALL_NO_MEMORY;
    }
    put_be32(first.ptr, parms->value1);
    put_be32(first.ptr + 4, parms->value2);
    put_be16(first.ptr + 8, parms->value3);
    Owned sent(kGkdBlock);
    if (sent.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(sent.ptr, first.ptr, kGkdBlock);
    a.p->extra_parms_length = kGkdBlock;
    a.p->extra_parms_p = sent.ptr;
    const int rc = send(d, a);
    a.p->extra_parms_p = nullptr;
    return rc;
}

} // namespace

extern "C" {

int PSCvcmread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *src, zub_syscall_results *r, void *,
               unsigned char vcm_format)
{
    VcmArgs va{src, vcm_format};
    Args a{device, p, r};
    a.family = &va;
    return custom(k_PSCvcmread, a, vcmread_body);
}

int PSCvcmread_16(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCvcmread_16, Args{device, p, r}, vcmread_16_body);
}

int PSCvcmread_17(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCvcmread_17, Args{device, p, r}, vcmread_17_body);
}

int PSCvcmrdrec(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return query(k_PSCvcmrdrec, Args{device, p, r, 0, verbose, true, -1, second});
}

int PSCvcmrdrec_3_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *src, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = const_cast<void *>(src);
    return custom(k_PSCvcmrdrec_3_4, a, vcmrdrec_3_4_body);
}

int PSCchksumext(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCchksumext, Args{device, p, r}, chksumext_body);
}

int PSCchksumext_0_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCchksumext_0_1, Args{device, p, r}, chksumext_body);
}

int PSCgkdread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_SYSC_GKD_PARMS *parms, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family_ok = parms != nullptr;
    a.family = const_cast<T_SYSC_GKD_PARMS *>(parms);
    return custom(k_PSCgkdread, a, gkdread_body);
}

} // extern "C"
