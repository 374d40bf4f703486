/*
 * zubcmdframe.cpp - the shared body of every array-command builder and
 * query (see zubcmdframe_internal.h).
 */
#include "zubcmdframe_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_engine.h"
#include "zub/zub_f4.h"
#include "zub/zub_f6.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"

namespace zub {
namespace cmd {

namespace {

constexpr uint32_t kPerCallLarge = 64896;   /* parameter bytes per call with the large-transfer flag */
constexpr uint32_t kPerCallSmall = 32672;   /* and without it */
constexpr uint32_t kVerboseTraceBit = ZUB_DBG_SYS;

int engine_tm9200(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return syscall_9200_tm(d, p, r, ctx);
}

EngineTable g_engines{&engine_tm9200, &zelmSysCall, &zelmComplexSysCall, &sentChunkedPSC_toDaemon,
                      &sutil_handle_ebcdic};
const EngineTable kDefaultEngines{&engine_tm9200, &zelmSysCall, &zelmComplexSysCall, &sentChunkedPSC_toDaemon,
                                  &sutil_handle_ebcdic};
constexpr unsigned long kRetrySleepUsec = 1000000; /* between sends of a status-byte retry */

const char *engine_name(Engine e) noexcept
{
    switch (e) {
    case Engine::Tm9200:
        return "syscall_9200_tm";
    case Engine::SysCall:
        return "zelmSysCall";
    case Engine::Complex:
        return "zelmComplexSysCall";
#if ZUB_EARLIER_LEVEL
    // The busy retries wrap the same sends: the traces keep the senders' names.
    case Engine::FerlinSysCall:
        return "zelmSysCall";
    case Engine::FerlinComplex:
        return "zelmComplexSysCall";
#endif
    }
    return "syscall_9200_tm";
}

/* Frees a block of the runtime's allocator on every way out. */
struct Block {
    void *ptr = nullptr;
    ~Block()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
};

/* Steps before the body: broker context, verbose bit, trigger/Enter/test
 * hook (in the Frame), null checks, code and sub-order. Answers 1 when the
 * body runs, else the result to leave with is in *rc. */
bool enter(const Desc &d, Args &a, Frame &f, int *rc) noexcept
{
    if (f.disabled()) {
        *rc = ZUB_FUNCTION_DISABLED;
        return false;
    }
    const bool reply_ok = a.r != nullptr || (d.flags & (kOwnReply | kOwnRequest));
    const bool request_ok = a.p != nullptr || (d.flags & kOwnRequest);
    if (!request_ok || !reply_ok || !a.family_ok || ((d.flags & kNeedDevice) && a.dev == nullptr)) {
        *rc = ZUB_MISSING_PARM;
        return false;
    }
    if (!(d.flags & kCodeInBody) && a.p != nullptr)
        write_code(d, a);
    return true;
}

/* Steps 1 and 2: run before the trigger and the Enter line. */
void prologue(const Desc &d, Args &a) noexcept
{
    if (d.engine == Engine::Tm9200 && a.dev != nullptr && !(d.flags & kCallerContext))
        a.ctx = a.dev->broker_context;
    const bool verbose = (d.flags & kVerboseArg) ? a.verbose != 0 : (a.p != nullptr && a.p->verbose != 0);
    if (verbose) {
        T_ZUB_SESSION *s = get_zub_session(0);
        if (s != nullptr)
            zub_trace_mask_raise(s, kVerboseTraceBit);
    }
}

int verbose_value(const Desc &d, const Args &a) noexcept
{
    return (d.flags & kVerboseArg) ? a.verbose : static_cast<int>(a.p->verbose);
}

void *second_pointer(const Desc &d, const Args &a) noexcept
{
    if (d.flags & kSecondFromArgs)
        return a.second;
    return a.dev != nullptr ? a.dev->dev_name : nullptr;
}

} // namespace

void write_code(const Desc &d, Args &a) noexcept
{
    a.p->syscall_id = d.code;
    int sub = a.sub_order >= 0 ? a.sub_order : d.sub_order;
    if (sub >= 0) {
        a.p->sys_f6_sub_command = static_cast<unsigned char>(sub);
        if (d.flags & kSubOrderByte6)
            a.p->sys_parm_byte6 = static_cast<unsigned char>(sub);
    }
    if (d.sub_format >= 0)
        a.p->sys_f6_sub_format = static_cast<unsigned char>(d.sub_format);
    if ((d.flags & kDirectorStatus) && (a.p->specified_director == 1 || a.p->specified_director == 9)) {
        a.p->sysc_qc_status_bits = 0;
        a.p->sysc_qc_status_value = 0;
    }
}

bool claims_past_area(const Desc &d, const zub_syscall_parms *p, const zub_syscall_results *r,
                      uint32_t extent) noexcept
{
    uint64_t room = 0;
    if (record_area(d, p, const_cast<zub_syscall_results *>(r), &room) == nullptr)
        room = 0;
    const bool narrow = (d.flags & kCount16) != 0;
    const int64_t count = narrow ? static_cast<int64_t>(r->number_of_records & 0xFFFFu)
                                 : static_cast<int64_t>(static_cast<int32_t>(r->number_of_records));
    if (count <= 0)
        return false;
    if (d.flags & kFirstOnly)
        return room < extent;
    const uint64_t stride =
        d.fixed_stride != 0 ? d.fixed_stride : (narrow ? (r->bytes_per_record & 0xFFFFu) : r->bytes_per_record);
    return static_cast<uint64_t>(count) * stride > room;
}

int send(const Desc &d, Args &a) noexcept
{
    const int rc = call_engine(d, a.dev, second_pointer(d, a), a.p, a.r, a.ctx, verbose_value(d, a));
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}

int send_attached(const Desc &d, Args &a, unsigned char *block, uint32_t length) noexcept
{
    unsigned char *const saved_p = a.p->extra_parms_p;
    const uint32_t saved_length = a.p->extra_parms_length;
    a.p->extra_parms_p = block;
    a.p->extra_parms_length = length;
    const int rc = send(d, a);
    a.p->extra_parms_p = saved_p;
    a.p->extra_parms_length = saved_length;
    return rc;
}

int send_and_convert(const Desc &d, Args &a) noexcept
{
    const int rc = send(d, a);
    if (!converts_on(d, rc) || d.records == nullptr)
        return rc;
    return convert_bounded(d, d.records(a.p), a.p, a.r, rc);
}

int convert_bounded(const Desc &d, const Layout &l, const zub_syscall_parms *p, zub_syscall_results *r,
                    int rc) noexcept
{
    if (l.count == 0)
        return rc;
    convert_with(d, l, p, r);
    if ((d.flags & kBoundedWalk) && claims_past_area(d, p, r, l.extent()))
        return ZUB_INTERNAL_ERROR;
    return rc;
}

uint32_t Layout::extent() const noexcept
{
    uint32_t e = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const Field &f = fields[i];
        /* A run may be empty: only its count must lie inside the record. */
        const uint32_t end = f.kind == FieldKind::CountRun16 ? static_cast<uint32_t>(f.count_at) + 4
                                                              : static_cast<uint32_t>(f.offset) + f.width;
        e = std::max<uint32_t>(e, end);
    }
    return e;
}

uint32_t records_per_call(const zub_syscall_parms *p, uint32_t record_size, uint32_t fixed) noexcept
{
    if (fixed != 0)
        return fixed;
    if (record_size == 0)
        return 0;
    const bool large = p != nullptr && (p->syscall_flags & ZUB_SYSC_LARGE_XFER) != 0;
    return (large ? kPerCallLarge : kPerCallSmall) / record_size;
}

void convert_record(unsigned char *record, const Layout &l, int direction, uint64_t avail) noexcept
{
    for (uint16_t i = 0; i < l.count; ++i) {
        const Field &fd = l.fields[i];
        unsigned char *f = record + fd.offset;
        switch (fd.kind) {
        case FieldKind::Number:
            std::reverse(f, f + fd.width);
            break;
        case FieldKind::Text:
            g_engines.text(f, fd.width, direction);
            break;
        case FieldKind::Slot16in32: {
            const uint32_t v = static_cast<uint32_t>(f[0]) << 8 | f[1];
            std::memcpy(f, &v, 4);
            break;
        }
        case FieldKind::CountRun16: {
            uint32_t n;
            std::memcpy(&n, record + fd.count_at, 4);
            /* The count comes from the array: the run stops at the record's end. */
            const uint64_t room = avail > fd.offset ? (avail - fd.offset) / 2 : 0;
            const uint64_t run = std::min<uint64_t>(n, room);
            for (uint64_t k = 0; k < run; ++k)
                std::swap(f[2 * k], f[2 * k + 1]);
            break;
        }
        }
    }
}

unsigned char *record_area(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r, uint64_t *room) noexcept
{
    const bool ext = (d.flags & kExtWhenSet) ? p->use_ext_data_buff_f != 0 : p->use_ext_data_buff_f == 1;
    if (ext && !(d.flags & kDataAreaOnly)) {
        *room = r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : 0;
        if (d.flags & kBoundedWalk)
            *room = std::min<uint64_t>(*room, r->ext_data_length);
        return r->ext_data_buffer;
    }
    *room = sizeof r->data;
    return r->data;
}

uint32_t walk_records(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r, uint32_t extent,
                      RecordFn fn, void *ctx) noexcept
{
    uint64_t room = 0;
    unsigned char *base = record_area(d, p, r, &room);
    if (base == nullptr)
        return 0;
    const bool narrow = (d.flags & kCount16) != 0;
    /* The count is compared as a signed number: none or fewer visits nothing. */
    const int64_t count = narrow ? static_cast<int64_t>(r->number_of_records & 0xFFFFu)
                                 : static_cast<int64_t>(static_cast<int32_t>(r->number_of_records));
    if (count <= 0 || room < extent)
        return 0;
    if (d.flags & kFirstOnly) {
        fn(base, room, ctx);
        return 1;
    }
    const uint32_t stride =
        d.fixed_stride != 0 ? d.fixed_stride : (narrow ? (r->bytes_per_record & 0xFFFFu) : r->bytes_per_record);
    if (stride == 0 || stride < extent)
        return 0;
    /* The reply's counts come from the array: visit only whole records
     * that lie inside the buffer that holds them. */
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), room / stride);
    for (uint64_t i = 0; i < n; ++i)
        fn(base + i * stride, room - i * stride, ctx);
    return static_cast<uint32_t>(n);
}

uint32_t convert_with(const Desc &d, const Layout &l, const zub_syscall_parms *p, zub_syscall_results *r) noexcept
{
    if (l.count == 0)
        return 0;
    struct Walk {
        Layout l;
        uint64_t stride;
    } w{l, (d.flags & kFirstOnly) ? UINT64_MAX
                                  : (d.fixed_stride != 0 ? d.fixed_stride
                                                         : ((d.flags & kCount16) ? (r->bytes_per_record & 0xFFFFu)
                                                                                 : r->bytes_per_record))};
    return walk_records(
        d, p, r, l.extent(),
        [](unsigned char *rec, uint64_t avail, void *c) {
            const Walk &k = *static_cast<const Walk *>(c);
            convert_record(rec, k.l, kTextReceived, std::min(avail, k.stride));
        },
        &w);
}

uint32_t convert_returned(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r) noexcept
{
    if (d.records == nullptr)
        return 0;
    return convert_with(d, d.records(p), p, r);
}

void convert_sub_headers(zub_syscall_results *r) noexcept
{
    r->sub_header1 = zub_endianize_int32(r->sub_header1);
    r->sub_header2 = zub_endianize_int32(r->sub_header2);
    r->sub_header_reserved1 = zub_endianize_int32(r->sub_header_reserved1);
    r->sub_header_reserved2 = zub_endianize_int32(r->sub_header_reserved2);
}

bool converts_on(const Desc &d, int rc) noexcept
{
    return rc == 0 || (rc == ZUB_MORE_DATA && (d.flags & kConvertOnMore)) ||
           (rc == ZUB_SYSCALL_REPLY_MISMATCH && (d.flags & kOnMismatch));
}

int check_entries(const zub_syscall_parms *p, uint32_t entry_size, uint32_t max_entries) noexcept
{
    if (max_entries != 0 && p->entry_count > max_entries)
        return ZUB_BAD_PARMS;
    if (static_cast<uint64_t>(p->entry_count) * entry_size > p->extra_parms_length)
        return ZUB_BAD_PARMS;
    return 0;
}

int append_records(unsigned char *dest, uint64_t room, uint64_t *used, const zub_syscall_results *src,
                   uint32_t *copied) noexcept
{
    *copied = 0;
    const uint64_t n = src->number_of_records, stride = src->bytes_per_record;
    if (n == 0)
        return 0;
    if (stride == 0 || n * stride > sizeof src->data)
        return ZUB_INTERNAL_ERROR;
    const uint64_t free_bytes = room > *used ? room - *used : 0;
    const uint64_t fit = std::min<uint64_t>(n, free_bytes / stride);
    if (fit > 0)
        std::memcpy(dest + *used, src->data, fit * stride);
    *used += fit * stride;
    *copied = static_cast<uint32_t>(fit);
    return fit < n ? ZUB_MORE_DATA : 0;
}

void stride_change_trace(const char *name, uint64_t stride, uint64_t gathered) noexcept
{
    if (getVerbosity() == 0)
        return;
    char text[160];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "%s: records of %d bytes follow records of %d bytes", name,
                  static_cast<int>(stride), static_cast<int>(gathered));
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

int call_engine(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                int verbose) noexcept
{
    return call_engine(d, dev, dev != nullptr ? dev->dev_name : nullptr, p, r, ctx, verbose);
}

int call_engine(const Desc &d, T_ZUB_DEVICE *dev, void *second, zub_syscall_parms *p, zub_syscall_results *r,
                uint64_t ctx, int verbose) noexcept
{
    for (unsigned attempt = 0;; ++attempt) {
        int rc = ZUB_INTERNAL_ERROR;
        switch (d.engine) {
        case Engine::Tm9200:
            rc = g_engines.tm9200(dev, p, r, ctx);
            break;
        case Engine::SysCall:
            rc = g_engines.syscall(dev, second, p, r, verbose);
            break;
        case Engine::Complex:
            rc = g_engines.complex(dev, second, p, r, verbose);
            break;
#if ZUB_EARLIER_LEVEL
        case Engine::FerlinSysCall:
            rc = issueFerlinSyscall(dev, static_cast<char *>(second), p, r, verbose);
            break;
        case Engine::FerlinComplex:
            rc = issueFerlinPSC(dev, static_cast<char *>(second), p, r, verbose);
            break;
#endif
        }
        if (d.flags & kSubHeaders)
            convert_sub_headers(r);
        if (d.retry_status == 0 || r->order17_return_code != d.retry_status || attempt >= d.retry_max)
            return rc;
        SleepUsec(kRetrySleepUsec);
    }
}

int chunked_to_daemon(uint64_t ctx, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int trace,
                      int *result) noexcept
{
    return g_engines.to_daemon(ctx, dev, p, r, trace, result);
}

void failure_trace(const Desc &d, int rc, const zub_syscall_results *r) noexcept
{
    if (getVerbosity() == 0 || d.fail_style == FailStyle::None ||
        ((d.flags & kQuietFailure) && d.fail_text == nullptr))
        return;
    char text[250];
    const size_t size = d.trace_buf != 0 ? std::min<size_t>(d.trace_buf, sizeof text)
                                         : ((d.flags & kTrace250) ? 250 : 100);
    if (d.fail_style == FailStyle::OwnLine && d.fail_text != nullptr) {
        qemSprintf_cf(text, size, __FILE__, __LINE__, d.fail_text, rc, r != nullptr ? r->order17_return_code : 0u,
                      r != nullptr ? r->syscall_return_code : 0u);
        sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        return;
    }
    if (d.fail_text != nullptr) {
        /* A family's own text keeps 100 bytes unless its row names a buffer. */
        const size_t own = d.trace_buf != 0 ? size : 100;
        qemSprintf_cf(text, own, __FILE__, __LINE__, "%s rc = %d", d.fail_text, rc);
        sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        qemSprintf_cf(text, own, __FILE__, __LINE__, "order17 rc = %x", r != nullptr ? r->order17_return_code : 0u);
        sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        return;
    }
    const char *who = d.label != nullptr ? d.label : d.name;
    const unsigned status = r != nullptr ? r->order17_return_code : 0;
    if (d.flags & kOneLineFailure) {
        qemSprintf_cf(text, size, __FILE__, __LINE__, "%s call to %s failed with rc = %d  order17 rc = %x", who,
                      engine_name(d.engine), rc, status);
        sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        return;
    }
    qemSprintf_cf(text, size, __FILE__, __LINE__, "%s call to %s failed with rc = %d", who, engine_name(d.engine),
                  rc);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
    if (d.fail_style == FailStyle::FirstLine)
        return;
    qemSprintf_cf(text, size, __FILE__, __LINE__, "order17 rc = %x", status);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

int query(const Desc &d, const Args &in) noexcept
{
    if ((d.flags & kNullRequest105) && in.p == nullptr)
        return ZUB_NULL_PARMS;
    Args a = in;
    prologue(d, a);
    Frame f(d.name, __FILE__, __LINE__);
    int rc = 0;
    if (!enter(d, a, f, &rc))
        return f.leave(rc);
    rc = call_engine(d, a.dev, second_pointer(d, a), a.p, a.r, a.ctx, verbose_value(d, a));
    if (rc < 0)
        failure_trace(d, rc, a.r);
    if (converts_on(d, rc) && d.records != nullptr)
        rc = convert_bounded(d, d.records(a.p), a.p, a.r, rc);
    return f.leave(rc);
}

namespace {

/* The error record a family's reply carries at the start of its data area
 * on a negative result. */
void convert_error_record(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r) noexcept
{
    const Layout l = d.failure_by != nullptr ? d.failure_by(p) : d.on_failure;
    if (l.count == 0 || r == nullptr)
        return;
    if (!(d.flags & kErrorInArea)) {
        convert_record(r->data, l, kTextReceived, sizeof r->data);
        return;
    }
    uint64_t room = 0;
    unsigned char *area = record_area(d, p, r, &room);
    if (area != nullptr && room >= l.extent())
        convert_record(area, l, kTextReceived, room);
}

/* Whether a failed chunk leaves the rest of the list to be sent. */
bool goes_on(const Desc &d, int rc, const zub_syscall_results *r) noexcept
{
    return rc < 0 && d.continue_status != 0 && r->order17_return_code == d.continue_status;
}

/* The parameter stage and the chunked calls of a builder (steps 7-13). */
int send_parameter_records(const Desc &d, Args &a) noexcept
{
    zub_syscall_parms *caller = a.p;
    /* A block of 0 bytes cannot be allocated: such families answer their allocation code. */
    if (caller->extra_parms_length == 0 && (d.flags & kZeroBlockFails))
        return d.alloc_rc;
    const bool by_length = d.param_count == RecordCount::WholeInLength;
    const bool counted = !by_length || (d.flags & kChunked);
    if (caller->extra_parms_p == nullptr || (caller->entry_count == 0 && counted) ||
        caller->extra_parms_length == 0)
        return ZUB_BAD_PARMS;
    if ((d.flags & kCheckEntries) && check_entries(caller, d.param_size, 0) != 0)
        return ZUB_BAD_PARMS;

    Block copy_block, params_block;
    auto *copy = static_cast<zub_syscall_parms *>(
        qemMallocF(sizeof(zub_syscall_parms), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (copy == nullptr)
        return d.alloc_rc;
    copy_block.ptr = copy;
    std::memcpy(copy, caller, sizeof *copy);

    const uint32_t size = d.param_size;
    const uint64_t records_bytes = static_cast<uint64_t>(caller->entry_count) * size;
    const uint32_t rounded = round8(caller->extra_parms_length);
    /* Room for the records the count names, and 8 spare bytes: a chunk's
     * length is rounded up to 8 past its last record. */
    const uint64_t room = std::max<uint64_t>(rounded, round8(static_cast<uint32_t>(
                                                          std::min<uint64_t>(records_bytes, 0xFFFFFFF0u)))) + 8;
    auto *block = static_cast<unsigned char *>(
        qemMallocF(room, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (block == nullptr)
        return d.alloc_rc;
    params_block.ptr = block;
    std::memcpy(block, caller->extra_parms_p, caller->extra_parms_length);
    copy->extra_parms_length = rounded;
    copy->extra_parms_p = block;

    const uint64_t whole = std::min<uint64_t>(caller->entry_count, (room - 8) / size);
    const uint64_t converted = by_length ? rounded / size : whole;
    for (uint64_t i = 0; i < converted; ++i)
        convert_record(block + i * size, d.params, kTextSent, size);

    const int verbose = verbose_value(d, a);
    if (!(d.flags & kChunked)) {
        int rc = call_engine(d, a.dev, copy, a.r, a.ctx, verbose);
        if (rc < 0) {
            convert_error_record(d, copy, a.r);
            failure_trace(d, rc, a.r);
        } else if (rc == 0)
            convert_returned(d, copy, a.r);
        return rc;
    }

    const uint32_t per_call = records_per_call(caller, size, d.fixed_per_call);
    if (per_call == 0)
        return ZUB_BAD_PARMS;
    uint32_t remaining = static_cast<uint32_t>(whole), sent = 0;
    int rc = 0;
    while (remaining > 0) {
        const uint32_t count = std::min(remaining, per_call);
        copy->entry_count = count;
        copy->extra_parms_length = round8(count * size);
        copy->extra_parms_p = block + static_cast<uint64_t>(sent) * size;
        rc = call_engine(d, a.dev, copy, a.r, a.ctx, verbose);
        if (rc < 0) {
            convert_error_record(d, copy, a.r);
            failure_trace(d, rc, a.r);
        } else {
            convert_returned(d, copy, a.r);
        }
        sent += count;
        remaining -= count;
        if (rc != 0 && !goes_on(d, rc, a.r))
            break;
    }
    return rc;
}

/* In-place slicing: the records are converted where they lie and sent in
 * slices of the caller's own request. A count the block does not hold is
 * refused before anything is converted or sent. */
int send_in_place(const Desc &d, Args &a) noexcept
{
    zub_syscall_parms *p = a.p;
    const uint32_t size = d.param_size;
    if (static_cast<uint64_t>(p->entry_count) * size > p->extra_parms_length)
        return ZUB_BAD_PARMS;
    if (p->extra_parms_p == nullptr && p->extra_parms_length != 0)
        return ZUB_MISSING_PARM;
    unsigned char *const start = p->extra_parms_p;
    const uint32_t count = p->entry_count;
    const uint32_t block_len = p->extra_parms_length;
    const uint32_t whole = p->extra_parms_length / size;
    for (uint32_t i = 0; i < whole; ++i)
        convert_record(start + static_cast<uint64_t>(i) * size, d.params, kTextSent, size);

    const uint32_t per_call = records_per_call(p, size, d.fixed_per_call);
    if (per_call == 0)
        return ZUB_BAD_PARMS;
    const int verbose = verbose_value(d, a);
    uint32_t remaining = count, sent = 0;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, per_call);
        p->entry_count = n;
        /* Rounded up to 8 only as far as the caller's block reaches: the
         * slices are the caller's own bytes. */
        p->extra_parms_length = std::min<uint32_t>(round8(n * size), block_len - sent * size);
        p->extra_parms_p = start != nullptr ? start + static_cast<uint64_t>(sent) * size : nullptr;
        rc = call_engine(d, a.dev, p, a.r, a.ctx, verbose);
        if (rc < 0) {
            convert_error_record(d, p, a.r);
            failure_trace(d, rc, a.r);
        }
        remaining -= n;
        sent += n;
    } while ((rc == 0 || goes_on(d, rc, a.r)) && remaining > 0);
    p->extra_parms_p = start;
    p->entry_count = count;
    return rc;
}

/* In place from a saved copy: the caller's entry_count records are kept
 * on the heap, converted where they lie, sent in slices of exactly their
 * bytes, and the saved bytes copied back over the block afterwards. */
int send_in_place_restored(const Desc &d, Args &a) noexcept
{
    zub_syscall_parms *p = a.p;
    const uint32_t size = d.param_size;
    const uint32_t count = p->entry_count;
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    if ((d.flags & kCheckEntries) && bytes > p->extra_parms_length)
        return ZUB_BAD_PARMS;
    if (bytes > 0xFFFFFFFFu)
        return ZUB_BAD_PARMS;
    if (count != 0 && p->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    unsigned char *const start = p->extra_parms_p;
    p->extra_parms_length = static_cast<uint32_t>(bytes);
    Block saved;
    if (count != 0) {
        saved.ptr = qemMallocF(bytes, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
        if (saved.ptr == nullptr)
            return d.alloc_rc;
        std::memcpy(saved.ptr, start, bytes);
        for (uint32_t i = 0; i < count; ++i)
            convert_record(start + static_cast<uint64_t>(i) * size, d.params, kTextSent, size);
    }
    const uint32_t per_call = records_per_call(p, size, d.fixed_per_call);
    if (per_call == 0)
        return ZUB_BAD_PARMS;
    const int verbose = verbose_value(d, a);
    uint32_t remaining = count, sent = 0;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, per_call);
        p->entry_count = n;
        p->extra_parms_length = n * size;
        p->extra_parms_p = start != nullptr ? start + static_cast<uint64_t>(sent) * size : nullptr;
        rc = call_engine(d, a.dev, p, a.r, a.ctx, verbose);
        if (rc < 0) {
            convert_error_record(d, p, a.r);
            failure_trace(d, rc, a.r);
        }
        remaining -= n;
        sent += n;
    } while ((rc == 0 || goes_on(d, rc, a.r)) && remaining > 0);
    p->extra_parms_p = start;
    p->entry_count = count;
    if (saved.ptr != nullptr)
        std::memcpy(start, saved.ptr, bytes);
    return rc;
}

} // namespace

int build(const Desc &d, const Args &in) noexcept
{
    Args a = in;
    prologue(d, a);
    Frame f(d.name, __FILE__, __LINE__);
    int rc = 0;
    if (!enter(d, a, f, &rc))
        return f.leave(rc);
    if ((d.flags & kSubFormatNonZero) && a.p->sys_f6_sub_format == 0)
        return f.leave(kOutOfRange);
    if (d.param_size != 0 && d.param_mode == ParamMode::InPlace)
        return f.leave(send_in_place(d, a));
    if (d.param_size != 0 && d.param_mode == ParamMode::InPlaceRestored)
        return f.leave(send_in_place_restored(d, a));
    if (d.param_size != 0)
        return f.leave(send_parameter_records(d, a));
    Block reply_block;
    if (a.r == nullptr) {
        /* A classic builder whose caller keeps no reply. */
        a.r = static_cast<zub_syscall_results *>(
            qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (a.r == nullptr) {
            const int err = errno;
            if (getVerbosity() != 0) {
                char text[100];
                qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                              "calloc of tmp syscall buffer failed with errno = %d", err);
                sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
            }
            return f.leave(d.alloc_rc);
        }
        reply_block.ptr = a.r;
    }
    rc = call_engine(d, a.dev, second_pointer(d, a), a.p, a.r, a.ctx, verbose_value(d, a));
    if (rc < 0)
        failure_trace(d, rc, a.r);
    else if (rc == 0)
        convert_returned(d, a.p, a.r);
    return f.leave(rc);
}

int custom(const Desc &d, const Args &in, Body body) noexcept
{
    if ((d.flags & kNullRequest105) && in.p == nullptr)
        return ZUB_NULL_PARMS;
    Args a = in;
    prologue(d, a);
    Frame f(d.name, __FILE__, __LINE__);
    int rc = 0;
    if (!enter(d, a, f, &rc))
        return f.leave(rc);
    return f.leave(body(d, a));
}

EngineTable set_engine_table(const EngineTable *t) noexcept
{
    EngineTable old = g_engines;
    g_engines = t != nullptr ? *t : kDefaultEngines;
    if (g_engines.tm9200 == nullptr)
        g_engines.tm9200 = kDefaultEngines.tm9200;
    if (g_engines.syscall == nullptr)
        g_engines.syscall = kDefaultEngines.syscall;
    if (g_engines.complex == nullptr)
        g_engines.complex = kDefaultEngines.complex;
    if (g_engines.to_daemon == nullptr)
        g_engines.to_daemon = kDefaultEngines.to_daemon;
    if (g_engines.text == nullptr)
        g_engines.text = kDefaultEngines.text;
    return old;
}

} // namespace cmd
} // namespace zub
