/*
 * zubsactv_reg.cpp - registration commands 0x922B, audit log 0x922A and
 * host trace 0x9224 writers and queries, and the classic host-trace read
 * 0x0188 with its gathering (descriptors in zubsactv_reg.def).
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using namespace zub::sactv;

namespace {

using FieldSet = FieldSetOf<64>;

constexpr FieldSet kFeatHead = run(FieldSet{}, 0, 4, 4);
/* 0x922B/0x01 by sub-format. */
constexpr FieldSet kFeat01Sf0 = run(run(kFeatHead, 96, 9, 4), 132, 5, 2);
constexpr FieldSet kFeat01Sf1 = run(kFeat01Sf0, 144, 2, 4);
constexpr FieldSet kFeat01Sf2 = run(run(run(kFeatHead, 96, 7, 4), 124, 2, 2), 128, 11, 4);
constexpr FieldSet kFeat01Sf4 = run(kFeatHead, 96, 22, 4);
constexpr FieldSet kFeat01Sf6 = run(kFeatHead, 96, 30, 4);
constexpr FieldSet kFeat01Sf7 = run(run(kFeatHead, 96, 23, 4), 192, 8, 4);
constexpr FieldSet kFeat02Sf0 = run(FieldSet{}, 0, 3, 4);
constexpr FieldSet kFeat02Sf1 = run(FieldSet{}, 0, 6, 4);
constexpr FieldSet kFeat03 = at(FieldSet{}, 0, 4);
/* Registration head as the list query returns it (u32 at 24 and 28 too). */
constexpr FieldSet kAppHead20 =
    run(run(at(run(run(run(FieldSet{}, 4, 3, 4), 16, 4, 2), 24, 2, 4), 96, 4), 100, 2, 2), 104, 9, 4);
constexpr FieldSet kAppEntry21 = run(at(at(FieldSet{}, 2, 2), 4, 4), 32, 3, 4);

/* Parameter records of the chunked builders. */
constexpr FieldSet kRegHead = run(run(at(run(run(FieldSet{}, 4, 3, 4), 16, 4, 2), 96, 4), 100, 2, 2), 104, 9, 4);
constexpr FieldSet reg_entry(FieldSet s, uint16_t base) { return at(at(at(s, base + 2, 2), base + 4, 4), base + 32, 4); }
constexpr FieldSet kRegRecord = reg_entry(reg_entry(reg_entry(kRegHead, 144), 320), 496);
constexpr FieldSet kRegExtended = run(at(kRegRecord, 672, 4), 688, 20, 4);
constexpr FieldSet kFeatEntry = run(at(FieldSet{}, 0, 4), 4, 5, 2);
constexpr uint32_t kRegRecordSize = 672, kRegExtendedSize = 768, kFeatEntrySize = 16;

/* Copied blocks of 0x81, 0x84, 0x85, 0x86 by sub-format. */
constexpr FieldSet kFeat81Sf0 = run(run(FieldSet{}, 0, 3, 4), 96, 6, 4);
constexpr FieldSet kFeat81Sf1 = run(run(FieldSet{}, 0, 4, 4), 96, 8, 4);
constexpr FieldSet kFeat82 = at(run(FieldSet{}, 0, 2, 4), 12, 4);
constexpr FieldSet kFeat84Sf0 = run(run(FieldSet{}, 0, 3, 4), 32, 2, 4);
constexpr FieldSet kFeat84Sf1 = run(FieldSet{}, 0, 3, 4);
constexpr FieldSet kFeat85Sf0 = run(run(FieldSet{}, 0, 3, 4), 28, 2, 4);
constexpr FieldSet kFeat85Sf1 = run(run(FieldSet{}, 0, 4, 4), 32, 4, 4);
constexpr FieldSet kFeat85Sf4 = run(run(FieldSet{}, 0, 4, 4), 32, 12, 4);
constexpr FieldSet kFeat85Sf5 = run(run(run(FieldSet{}, 0, 4, 4), 32, 5, 4), 56, 8, 4);
constexpr FieldSet kFeat86 = at(FieldSet{}, 0, 4);
constexpr uint32_t kFeat81Block = 128, kFeat82Block = 16;

/* Audit records, the audit query block and the host-trace replies. */
constexpr FieldSet kAuditRecord = run(run(at(run(FieldSet{}, 0, 2, 4), 12, 4), 176, 2, 4), 184, 2, 2);
constexpr FieldSet kAuditQuery = run(FieldSet{}, 0, 6, 4);
constexpr FieldSet kAudit01 = run(FieldSet{}, 0, 7, 4);
constexpr FieldSet kHostTrace01 = run(FieldSet{}, 0, 8, 4);
constexpr FieldSet kRdTraceFirst = run(FieldSet{}, 0, 5, 4);
#if ZUB_EARLIER_LEVEL
/* The earlier classic record carries one u32 at 184. */
constexpr FieldSet kRdTrace = at(run(at(FieldSet{}, 4, 4), 176, 2, 4), 184, 4);
#else
constexpr FieldSet kRdTrace = run(run(at(FieldSet{}, 4, 4), 176, 2, 4), 184, 2, 2);
#endif
constexpr uint32_t kAuditSize = 512, kAuditQuerySize = 24;

Layout featreg_01_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return of(kFeat01Sf0);
    case 1:
        return of(kFeat01Sf1);
    case 2:
        return of(kFeat01Sf2);
    case 4:
    case 5:
        return of(kFeat01Sf4);
    case 6:
        return of(kFeat01Sf6);
    case 7:
        return of(kFeat01Sf7);
    default:
        return kNoFields;
    }
}
Layout featreg_02_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return of(kFeat02Sf0);
    case 1:
        return of(kFeat02Sf1);
    default:
        return kNoFields;
    }
}
Layout featreg_03_layout(const zub_syscall_parms *) { return of(kFeat03); }
Layout appreg_20_layout(const zub_syscall_parms *) { return of(kAppHead20); }
Layout appreg_21_layout(const zub_syscall_parms *) { return of(kAppEntry21); }
Layout auditlog_01_layout(const zub_syscall_parms *) { return of(kAudit01); }
Layout hosttrace_01_layout(const zub_syscall_parms *) { return of(kHostTrace01); }
Layout audit_layout(const zub_syscall_parms *) { return of(kAuditRecord); }

#define ZUB_REG_92XX(name, kind, code, sub_order, flags, records)                                        \
    const Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, flags, records, 0, kNoFields, 0, -101};
#define ZUB_REG_DESC(name, code, sub_order, sub_format, engine, flags, records)                          \
    const Desc k_##name{#name, code, sub_order, sub_format, Engine::engine, flags, records, 0, kNoFields, 0, -101};
#include "zubsactv_reg.def"

/* How the classic host-trace read walks its records for conversion. */
const Desc k_rdtrace_first{"PSCrdhosttrac", 0x0188, -1, -1, Engine::Complex, kFirstOnly, nullptr, 0, kNoFields, 0, -101};
const Desc k_rdtrace_walk{"PSCrdhosttrac", 0x0188, -1, -1, Engine::Complex, 0, nullptr, 0, kNoFields, 0, -101,
                          kAuditSize};

constexpr uint8_t kBusy = 0x18;           /* status of a host trace that is busy: send again */
constexpr unsigned kBusyRetries = 10;     /* ... this many times, one second apart */
constexpr unsigned long kBusySleepUsec = 1000000;
constexpr int kTraceEnded = 131;          /* the array ended the gathering */
constexpr uint64_t kRetryLine = ZUB_DBG_SYS | ZUB_DBG1;
/* An array that keeps answering "more" without data would be asked for
 * ever: the gathering gives up after this many such answers in a row. */
constexpr unsigned kMaxEmptyMore = 100;
#if ZUB_EARLIER_LEVEL
constexpr uint32_t kGatherRoom = 32804;
#else
constexpr uint32_t kGatherRoom = 0xFE00;
#endif

/* A zero-filled block of the runtime's allocator, freed on every way out. */
struct TempBlock {
    void *ptr;
    explicit TempBlock(size_t n) : ptr(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    TempBlock(const TempBlock &) = delete;
    TempBlock &operator=(const TempBlock &) = delete;
    ~TempBlock()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
};

/* Reverse the layout's fields that lie wholly inside len bytes. */
void convert_within(unsigned char *block, uint64_t len, const Layout &l) noexcept
{
    for (uint16_t i = 0; i < l.count; ++i)
        if (static_cast<uint64_t>(l.fields[i].offset) + l.fields[i].width <= len)
            std::reverse(block + l.fields[i].offset, block + l.fields[i].offset + l.fields[i].width);
}

struct Chunking {
    uint32_t size;
    Layout record;
    bool by_length; /* convert extra_parms_length / size records, else entry_count */
};

/* The caller's records converted in place and sent in chunks by the
 * large-transfer flag; the caller's pointer and count restored. */
int send_chunks(const Desc &d, Args &a, const Chunking &c) noexcept
{
    zub_syscall_parms *p = a.p;
    if (static_cast<uint64_t>(p->entry_count) * c.size > p->extra_parms_length)
        return ZUB_BAD_PARMS;
    if (p->extra_parms_p == nullptr && p->extra_parms_length != 0)
        return ZUB_MISSING_PARM;
    const uint64_t convert = c.by_length ? p->extra_parms_length / c.size : p->entry_count;
    for (uint64_t i = 0; i < convert; ++i)
        convert_record(p->extra_parms_p + i * c.size, c.record);

    unsigned char *const saved_p = p->extra_parms_p;
    const uint32_t saved_count = p->entry_count;
    const uint32_t per_call = records_per_call(p, c.size, 0);
    uint32_t remaining = saved_count, offset = 0;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, per_call);
        p->entry_count = n;
        p->extra_parms_length = round8(n * c.size);
        p->extra_parms_p = saved_p != nullptr ? saved_p + static_cast<uint64_t>(offset) * c.size : nullptr;
        rc = call_engine(d, a.dev, p, a.r, a.ctx, 0);
        if (rc < 0) {
            failure_trace(d, rc, a.r);
            break;
        }
        remaining -= n;
        offset += n;
    } while (rc == 0 && remaining > 0);
    p->extra_parms_p = saved_p;
    p->entry_count = saved_count;
    return rc;
}

int feat90_body(const Desc &d, Args &a) { return send_chunks(d, a, {kFeatEntrySize, of(kFeatEntry), true}); }
int appA1_body(const Desc &d, Args &a) { return send_chunks(d, a, {kRegRecordSize, of(kRegRecord), true}); }
int appA3_body(const Desc &d, Args &a) { return send_chunks(d, a, {kRegExtendedSize, of(kRegExtended), true}); }
int audit81_body(const Desc &d, Args &a) { return send_chunks(d, a, {kAuditSize, of(kAuditRecord), false}); }

/* One record of the caller's block converted in place, then sent. */
int in_place(const Desc &d, Args &a, uint32_t size, const Layout &l) noexcept
{
    if (a.p->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    if (a.p->extra_parms_length < size)
        return ZUB_BAD_PARMS;
    convert_record(a.p->extra_parms_p, l);
    return send(d, a);
}
int feat82_body(const Desc &d, Args &a) { return in_place(d, a, kFeat82Block, of(kFeat82)); }
int audit82_body(const Desc &d, Args &a) { return in_place(d, a, kAuditSize, of(kAuditRecord)); }

int feat81_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    const unsigned sf = p->sys_f6_sub_format;
    unsigned char *copy = nullptr;
    if (sf == 0 || sf == 1) {
        if (p->extra_parms_p == nullptr)
            return ZUB_MISSING_PARM;
        if (p->extra_parms_length < kFeat81Block)
            return ZUB_BAD_PARMS;
        copy = static_cast<unsigned char *>(
            qemMallocF(kFeat81Block, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (copy == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::memcpy(copy, p->extra_parms_p, kFeat81Block);
        convert_record(copy, of(sf == 0 ? kFeat81Sf0 : kFeat81Sf1));
        p->extra_parms_length = kFeat81Block;
        p->extra_parms_p = copy;
    }
    write_code(d, a);
    const int rc = send(d, a);
    if (copy != nullptr) {
        qemFreeF(copy, __FILE__, __LINE__);
        /* The copy is gone: leave no pointer to it in the caller's request. */
        p->extra_parms_p = nullptr;
    }
    return rc;
}

Layout feat84_params(unsigned sf)
{
    if (sf == 0)
        return of(kFeat84Sf0);
    return sf == 1 || sf == 2 ? of(kFeat84Sf1) : kNoFields;
}
Layout feat85_params(unsigned sf)
{
    switch (sf) {
    case 0:
        return of(kFeat85Sf0);
    case 1:
    case 2:
        return of(kFeat85Sf1);
    case 4:
        return of(kFeat85Sf4);
    case 5:
        return of(kFeat85Sf5);
    default:
        return kNoFields;
    }
}
Layout feat86_params(unsigned) { return of(kFeat86); }

/* The copying builders: a copy of the request and of its block (rounded up
 * to 8, zero-filled), converted by the copy's sub-format and sent. */
int send_copy(const Desc &d, Args &a, Layout (*params)(unsigned), bool code_in_copy, bool reply_words) noexcept
{
    zub_syscall_parms *p = a.p;
    if (p->extra_parms_p == nullptr && p->extra_parms_length != 0)
        return ZUB_MISSING_PARM;
    TempBlock copy_block(sizeof(zub_syscall_parms));
    if (copy_block.ptr == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    auto *copy = static_cast<zub_syscall_parms *>(copy_block.ptr);
    std::memcpy(copy, p, sizeof *copy);
    const uint32_t len = round8(p->extra_parms_length);
    TempBlock params_block(len);
    if (params_block.ptr == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    auto *block = static_cast<unsigned char *>(params_block.ptr);
    std::memcpy(block, p->extra_parms_p, p->extra_parms_length);
    copy->extra_parms_length = len;
    copy->extra_parms_p = block;
    Args c = a;
    c.p = copy;
    if (code_in_copy)
        write_code(d, c);
    convert_within(block, len, params(copy->sys_f6_sub_format));
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, 0);
    if (rc < 0) {
        if (reply_words) {
            swap32(a.r->data);
            swap32(a.r->data + 4);
        }
        failure_trace(d, rc, a.r);
    }
    return rc;
}
int feat84_body(const Desc &d, Args &a) { return send_copy(d, a, feat84_params, false, true); }
int feat85_body(const Desc &d, Args &a) { return send_copy(d, a, feat85_params, true, false); }
int feat86_body(const Desc &d, Args &a) { return send_copy(d, a, feat86_params, true, false); }

/* The 0x02 queries: the caller's query block, when given, converted in place first. */
int audit02_body(const Desc &d, Args &a)
{
    if (a.p->extra_parms_p != nullptr) {
        if (a.p->extra_parms_length < kAuditQuerySize)
            return ZUB_BAD_PARMS;
        convert_record(a.p->extra_parms_p, of(kAuditQuery));
    }
    return send_and_convert(d, a);
}

bool busy(const zub_syscall_results *r) { return r->order17_return_code == kBusy || r->syscall_return_code == kBusy; }

void retry_line(unsigned n)
{
    char text[100];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "syscall 188 retry #: 0x%x", n);
    line(kRetryLine, text);
}

int rdhosttrac_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    int rc;
    if (p->sys_f6_sub_command == 2 && p->sys_f6_sub_format == 1) {
        rc = PSCrdhosttrac_2_1(a.dev, p, a.r);
    } else {
        rc = send(d, a);
        for (unsigned n = 0; rc != 0 && n < kBusyRetries && busy(a.r); ++n) {
            retry_line(n);
            SleepUsec(kBusySleepUsec);
            rc = send(d, a);
        }
    }
    if (rc != 0)
        return rc;
    if (p->sys_f6_sub_command == 1)
        convert_with(k_rdtrace_first, of(kRdTraceFirst), p, a.r);
    else
        convert_with(k_rdtrace_walk, of(kRdTrace), p, a.r);
    return 0;
}

struct WorkCopies {
    TempBlock p{sizeof(zub_syscall_parms)};
    TempBlock r{sizeof(zub_syscall_results)};
};

int rdhosttrac_2_1_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    WorkCopies w;
    if (w.p.ptr == nullptr || w.r.ptr == nullptr) {
        line(ZUB_TRACE_ERROR_SYS, "calloc failed");
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *wp = static_cast<zub_syscall_parms *>(w.p.ptr);
    auto *wr = static_cast<zub_syscall_results *>(w.r.ptr);
    p->syscall_id = d.code;
    const uint32_t first = p->start_entry, asked = p->entry_count;
    std::memcpy(wp, p, sizeof *wp);
    std::memcpy(wr, r, sizeof *wr);
    wp->use_ext_data_buff_f = 0;

    const bool ext = p->use_ext_data_buff_f == 1;
    unsigned char *dest = ext ? r->ext_data_buffer : r->data;
    uint64_t room = ext ? (r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : 0) : kGatherRoom;
    uint64_t gathered = 0;
    uint32_t records = 0;
    GatheredRecords placed;
    unsigned retries = 0, empty = 0;
    bool end = false;
    const int verbose = p->verbose;
    int rc = 0;
    do {
        rc = call_engine(d, a.dev, nullptr, wp, wr, 0, verbose);
        while (rc != 0 && retries < kBusyRetries && busy(wr)) {
            retry_line(retries++);
            SleepUsec(kBusySleepUsec);
            rc = call_engine(d, a.dev, nullptr, wp, wr, 0, verbose);
        }
        if (rc != 0 && rc != ZUB_MORE_DATA && rc != kTraceEnded) {
            std::memcpy(p, wp, sizeof *p);
            std::memcpy(r, wr, sizeof *r);
            return rc;
        }
        if (rc == 0 || rc == kTraceEnded)
            end = true;
        if (rc == kTraceEnded)
            break;
        const uint64_t stride = wr->bytes_per_record, count = wr->number_of_records;
        if (!placed.joins(count, stride)) {
            stride_change_trace("PSCrdhosttrac_2_1", stride, placed.stride);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        const uint64_t n = std::min<uint64_t>({wr->data_length, room, sizeof wr->data});
        if (n > 0)
            std::memcpy(dest + gathered, wr->data, n);
        gathered += n;
        room -= n;
        /* The array's count moves the start entry; the caller is told of the
         * records placed whole. */
        placed.add(stride != 0 ? std::min<uint64_t>(count, n / stride) : count, stride);
        records += wr->number_of_records;
        wp->start_entry = first + records;
        wp->entry_count = asked - records;
        empty = (rc == ZUB_MORE_DATA && n == 0) ? empty + 1 : 0;
        if (empty >= kMaxEmptyMore) {
            char text[100];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                          "PSCrdhosttrac_2_1 gave up after %d transfers without data", static_cast<int>(empty));
            line(ZUB_TRACE_ERROR_SYS, text);
            rc = ZUB_TIME_LIMIT;
            break;
        }
    } while (!end && room > 0);

    if (ext)
        r->ext_data_length = static_cast<uint32_t>(gathered);
    else
        r->data_length = static_cast<uint16_t>(gathered);
    r->bytes_per_record = placed.reported_stride(wr->bytes_per_record);
    r->format = wr->format;
    r->iterations = wr->iterations;
    r->number_of_records = static_cast<uint32_t>(placed.records);
    r->max_record_number = 0;
    return rc;
}

} // namespace

extern "C" {

#define ZUB_REG_92XX(name, kind, code, sub_order, flags, records)                                          \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return kind(k_##name, Args{device, p, r, broker_context});                                         \
    }
#include "zubsactv_reg.def"

#define ZUB_REG_BODY(name, body)                                                                           \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return custom(k_##name, Args{device, p, r, broker_context}, body);                                 \
    }
ZUB_REG_BODY(ASCfeatreg_922B_81, feat81_body)
ZUB_REG_BODY(ASCfeatreg_922B_82, feat82_body)
ZUB_REG_BODY(ASCfeatreg_922B_84, feat84_body)
ZUB_REG_BODY(ASCfeatreg_922B_85, feat85_body)
ZUB_REG_BODY(ASCfeatreg_922B_86, feat86_body)
ZUB_REG_BODY(ASCfeatreg_922B_90, feat90_body)
ZUB_REG_BODY(ASCappreg_922B_A1, appA1_body)
ZUB_REG_BODY(ASCappreg_922B_A3, appA3_body)
ZUB_REG_BODY(ASCauditlog_922a_81, audit81_body)
ZUB_REG_BODY(ASCauditlog_922a_82, audit82_body)
ZUB_REG_BODY(ASChosttrace_9224_81, audit81_body)
ZUB_REG_BODY(ASChosttrace_9224_82, audit82_body)
ZUB_REG_BODY(PSCauditlog_922a_02, audit02_body)
ZUB_REG_BODY(PSChosttrace_9224_02, audit02_body)
#undef ZUB_REG_BODY

int PSCrdhosttrac(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCrdhosttrac, Args{device, p, r}, rdhosttrac_body);
}

int PSCrdhosttrac_2_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCrdhosttrac_2_1, Args{device, p, r}, rdhosttrac_2_1_body);
}

} // extern "C"
