/*
 * zubsactv_tier.cpp - the tiering builders and queries of code 0x9263 on
 * the frame's pieces, the descriptors of zubsactv_tier.def and what the
 * tiering, QoS and quota bodies share.
 *
 * The caller's tiering block is never changed and is read only up to its
 * own length; entries that the length does not hold whole stay zero.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubsactv_tier_util.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace zub {
namespace tier {

#define ZUB_TIER_DESC(name, code, sub_order, sub_format, engine, flags) \
    const Desc k_##name{#name, code, sub_order, sub_format, Engine::engine, flags, nullptr, 0, kNoFields, 0, -101};
#include "zubsactv_tier.def"

void swap_run(unsigned char *p, unsigned width, unsigned count, unsigned step) noexcept
{
    if (step == 0)
        step = width;
    for (unsigned i = 0; i < count; ++i)
        std::reverse(p + i * step, p + i * step + width);
}

unsigned char *reply_area(const zub_syscall_parms *p, zub_syscall_results *r, uint64_t *room) noexcept
{
    if (p->use_ext_data_buff_f == 1) {
        *room = r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : 0;
        return r->ext_data_buffer;
    }
    *room = sizeof r->data;
    return r->data;
}

int endianize_9263_error(zub_syscall_results *r) noexcept
{
    unsigned char *e = r->ext_data_buffer != nullptr ? r->ext_data_buffer : r->data;
    const uint64_t room = r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : sizeof r->data;
    if (room >= 8)
        swap_run(e, 4, 2);
    return 0;
}

int htozelm_9263_association_record(const unsigned char *src, unsigned char *dst) noexcept
{
    std::memcpy(dst, src, 6);
    swap_run(dst, 2, 2);
    dst[6] = 0;
    dst[7] = src[7];
    return 0;
}

} // namespace tier
} // namespace zub

using namespace zub::tier;

#if !ZUB_EARLIER_LEVEL

namespace {

constexpr uint8_t kErrorRecord = 0x10;  /* syscall_return_code: the reply carries an error record */
constexpr uint32_t kMaxSubEntries = 8;  /* sub-entry slots of a 0x92 entry */
constexpr int kChunkAllocRc = ZUB_SYSCALL_NO_MEMORY;
constexpr int kCopyAllocRc = -101;
constexpr uint32_t kC0Record = 48;

using zub::sactv::Mem;

uint16_t host16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

/* Field rules of the copy-and-convert builders: dst is zero-filled. */
void cv(unsigned char *dst, const unsigned char *src, unsigned off, unsigned width)
{
    std::memcpy(dst + off, src + off, width);
    std::reverse(dst + off, dst + off + width);
}
void cp(unsigned char *dst, const unsigned char *src, unsigned off, unsigned len) { std::memcpy(dst + off, src + off, len); }
void text(unsigned char *dst, const unsigned char *src, unsigned off)
{
    cp(dst, src, off, 32);
    sutil_handle_ebcdic(dst + off, 32, 1);
}

void u16_entry(const unsigned char *s, unsigned char *d) { cv(d, s, 0, 2); }
void assoc_entry(const unsigned char *s, unsigned char *d) { htozelm_9263_association_record(s, d); }
void text_entry(const unsigned char *s, unsigned char *d)
{
    cv(d, s, 0, 2);
    cp(d, s, 8, 32);
}
void text_entry_hook(const unsigned char *s, unsigned char *d)
{
    cv(d, s, 0, 2);
    text(d, s, 8);
}
void entry_81(const unsigned char *s, unsigned char *d)
{
    text(d, s, 0);
    cv(d, s, 32, 2);
    cp(d, s, 34, 2);
    cv(d, s, 36, 2);
    cp(d, s, 38, 1);
    cp(d, s, 40, 64);
}
void entry_83(const unsigned char *s, unsigned char *d)
{
    cv(d, s, 0, 2);
    cv(d, s, 2, 2);
    cp(d, s, 4, 1);
    cp(d, s, 8, 64);
}
void entry_92(const unsigned char *s, unsigned char *d)
{
    const uint32_t n = std::min<uint32_t>(host16(s + 2), kMaxSubEntries);
    cv(d, s, 0, 2);
    cv(d, s, 2, 2);
    cp(d, s, 4, 1);
    for (uint32_t j = 0; j < n; ++j) {
        cv(d, s, 8 + 8 * j, 2);
        cp(d, s, 10 + 8 * j, 2);
        cv(d, s, 12 + 8 * j, 4);
    }
}
void entry_90(const unsigned char *s, unsigned char *d)
{
    text(d, s, 0);
    entry_92(s + 32, d + 32);
}
void entry_b2(const unsigned char *s, unsigned char *d)
{
    cv(d, s, 0, 2);
    cp(d, s, 5, 3);
    cv(d, s, 8, 4);
    cv(d, s, 12, 4);
    for (unsigned o = 16; o <= 24; o += 2)
        cv(d, s, o, 2);
    cv(d, s, 32, 4);
    cv(d, s, 36, 4);
}
void entry_b0(const unsigned char *s, unsigned char *d)
{
    cp(d, s, 0, 32);
    entry_b2(s + 32, d + 32);
}
void record_c0(const unsigned char *s, unsigned char *d)
{
    cp(d, s, 0, 2);
    cv(d, s, 2, 2);
    cp(d, s, 4, 1);
    for (unsigned o = 8; o <= 20; o += 4)
        cv(d, s, o, 4);
    cp(d, s, 24, 4);
    for (unsigned o = 28; o <= 44; o += 4)
        cv(d, s, o, 4);
}

enum class ReplyFix { None, First16, Per8 };

struct CopyLayout {
    uint32_t size;
    void (*fill)(const unsigned char *src, unsigned char *dst);
    int count_at;      /* >= 0: offset of a sub-entry count n that must not pass 8 */
    ReplyFix reply;
};

/* The request copy of the copy-and-convert builders and the queries:
 * the caller's request with the code and sub-order of the descriptor. */
zub_syscall_parms *copy_request(const Desc &d, const zub_syscall_parms *caller, Mem &m)
{
    if (m.ptr == nullptr)
        return nullptr;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(m.ptr);
    std::memcpy(copy, caller, sizeof *copy);
    copy->syscall_id = d.code;
    copy->sys_f6_sub_command = static_cast<unsigned char>(d.sub_order);
    return copy;
}

/* After a failed builder: the traces, then the error record. */
void builder_failed(const Desc &d, int rc, zub_syscall_results *r)
{
    failure_trace(d, rc, r);
    if (r->syscall_return_code == kErrorRecord)
        endianize_9263_error(r);
}

void fix_reply(ReplyFix fix, const zub_syscall_parms *caller, zub_syscall_results *r)
{
    uint64_t room = 0;
    unsigned char *area = reply_area(caller, r, &room);
    if (area == nullptr || fix == ReplyFix::None)
        return;
    if (fix == ReplyFix::First16) {
        if (room >= 2)
            zub::sactv::swap16(area);
        return;
    }
    const uint64_t n = std::min<uint64_t>(r->number_of_records, room / 8);
    for (uint64_t i = 0; i < n; ++i)
        zub::sactv::swap16(area + 8 * i);
}

thread_local const CopyLayout *t_layout = nullptr;

int copy_convert_body(const Desc &d, Args &a)
{
    const CopyLayout &l = *t_layout;
    const zub_syscall_parms *caller = a.p;
    const uint32_t len = caller->extra_parms_length;
    if (len == 0)
        return kCopyAllocRc; /* a block of no bytes cannot be allocated */
    if (static_cast<uint64_t>(caller->entry_count) * l.size > len)
        return ZUB_BAD_PARMS;
    const uint32_t rounded = round8(len);
    Mem req(sizeof(zub_syscall_parms)), src(rounded);
    zub_syscall_parms *copy = copy_request(d, caller, req);
    if (copy == nullptr || src.ptr == nullptr)
        return kCopyAllocRc;
    std::memcpy(src.ptr, caller->extra_parms_p, len);
    const uint32_t entries = rounded / l.size;
    if (l.count_at >= 0) {
        for (uint32_t i = 0; i < entries; ++i)
            if (host16(src.ptr + i * l.size + l.count_at) > kMaxSubEntries)
                return ZUB_BAD_PARMS;
    }
    Mem out(rounded);
    if (out.ptr == nullptr)
        return kCopyAllocRc;
    for (uint32_t i = 0; i < entries; ++i)
        l.fill(src.ptr + i * l.size, out.ptr + i * l.size);
    copy->extra_parms_length = rounded;
    copy->extra_parms_p = out.ptr;
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    if (rc < 0)
        builder_failed(d, rc, a.r);
    else
        fix_reply(l.reply, caller, a.r);
    return rc;
}

int copy_convert(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                 const CopyLayout &l)
{
    Args a{dev, p, r, ctx};
    a.family_ok = p == nullptr || p->extra_parms_p != nullptr;
    const CopyLayout *old = t_layout;
    t_layout = &l;
    const int rc = custom(d, a, copy_convert_body);
    t_layout = old;
    return rc;
}

int c0_body(const Desc &d, Args &a)
{
    const zub_syscall_parms *caller = a.p;
    const uint8_t sf = caller->sys_f6_sub_format;
    const bool build = sf >= 1 && sf <= 3;
    if (build && caller->extra_parms_length == 0)
        return kCopyAllocRc;
    /* The record the array reads is 48 bytes: a shorter block cannot hold it. */
    if (build && (caller->extra_parms_length < kC0Record ||
                  static_cast<uint64_t>(caller->entry_count) * kC0Record > caller->extra_parms_length))
        return ZUB_BAD_PARMS;
    Mem req(sizeof(zub_syscall_parms)), rec(build ? kC0Record : 0);
    zub_syscall_parms *copy = copy_request(d, caller, req);
    if (copy == nullptr || (build && rec.ptr == nullptr))
        return kCopyAllocRc;
    if (build) {
        record_c0(caller->extra_parms_p, rec.ptr);
        copy->extra_parms_p = rec.ptr;
        copy->extra_parms_length = kC0Record;
    }
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    if (rc < 0)
        builder_failed(d, rc, a.r);
    return rc;
}

int d0_body(const Desc &d, Args &a)
{
    Mem req(sizeof(zub_syscall_parms));
    zub_syscall_parms *copy = copy_request(d, a.p, req);
    if (copy == nullptr)
        return kCopyAllocRc;
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    if (rc < 0)
        builder_failed(d, rc, a.r);
    return rc;
}

int c6_body(const Desc &d, Args &a) { return send(d, a); }

/* ---- chunked builders ---- */

void c8_convert(unsigned char *e) { swap_run(e, 2, 3); }
void c4_convert(unsigned char *e)
{
    zub::sactv::swap32(e);
    swap_run(e + 8, 4, 12);
}
void c5_convert(unsigned char *e)
{
    zub::sactv::swap32(e);
    swap_run(e + 8, 4, 16);
}
void c2_short_convert(unsigned char *e)
{
    swap_run(e, 4, 10);
    swap_run(e + 52, 2, 2);
    zub::sactv::swap32(e + 56);
}
void c2_long_convert(unsigned char *e)
{
    for (unsigned k = 0; k < 16; ++k) {
        unsigned char *s = e + 56 * k;
        zub::sactv::swap32(s);
        swap_run(s + 4, 2, 2);
        swap_run(s + 8, 4, 12);
    }
}
/* One block of a 0xC3 record: subs sub-entries of sub_size bytes. */
void c3_block(unsigned char *b, unsigned subs, unsigned sub_size)
{
    zub::sactv::swap32(b);
    for (unsigned k = 0; k < subs; ++k) {
        unsigned char *s = b + 132 + k * sub_size;
        swap_run(s, 4, 6);
        swap_run(s + 32, 4, 6);
        swap_run(s + 64, 4, 2);
        zub::sactv::swap16(s + 72);
        swap_run(s + 76, 4, (sub_size - 76) / 4);
    }
}
void c3_small_convert(unsigned char *e)
{
    zub::sactv::swap32(e);
    c3_block(e + 8, 3, 88);
    c3_block(e + 420, 3, 88);
}
void c3_large_convert(unsigned char *e)
{
    zub::sactv::swap32(e);
    c3_block(e + 8, 4, 96);
    c3_block(e + 540, 4, 96);
}

struct ChunkPlan {
    uint32_t send_size;      /* entry size the chunks count in */
    uint32_t per_call;       /* entries a command */
    uint32_t convert_size;   /* entry size of the in-place conversion */
    void (*convert)(unsigned char *entry);
    const char *failure_fmt; /* null: no failure trace */
    void (*on_failure)(const zub_syscall_parms *caller, zub_syscall_results *r);
};

void c2_failed(const zub_syscall_parms *caller, zub_syscall_results *r)
{
    if (caller->sys_f6_sub_format == 0 || caller->sys_f6_sub_format == 2)
        swap_run(r->data, 4, 2);
}
void c3_failed(const zub_syscall_parms *, zub_syscall_results *r) { zub::sactv::swap32(r->data); }

thread_local const ChunkPlan *t_plan = nullptr;

int chunked_body(const Desc &d, Args &a)
{
    const ChunkPlan &c = *t_plan;
    zub_syscall_parms *caller = a.p;
    const uint32_t len = caller->extra_parms_length;
    if (len == 0)
        return kChunkAllocRc;
    if (caller->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    if (static_cast<uint64_t>(caller->entry_count) * c.send_size > len)
        return ZUB_BAD_PARMS;
    const uint32_t rounded = round8(len);
    Mem req(sizeof(zub_syscall_parms)), block(rounded);
    if (req.ptr == nullptr || block.ptr == nullptr)
        return kChunkAllocRc;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    std::memcpy(copy, caller, sizeof *copy);
    std::memcpy(block.ptr, caller->extra_parms_p, len);
    for (uint32_t i = 0; i < rounded / c.convert_size; ++i)
        c.convert(block.ptr + static_cast<uint64_t>(i) * c.convert_size);

    uint32_t remaining = caller->entry_count, position = 0;
    int rc = 0;
    do {
        const uint32_t count = std::min(remaining, c.per_call);
        copy->entry_count = count;
        copy->extra_parms_length = round8(count * c.send_size);
        copy->extra_parms_p = block.ptr + static_cast<uint64_t>(position) * c.send_size;
        rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
        remaining -= count;
        position += count;
    } while (rc == 0 && remaining > 0);
    if (rc < 0 && c.on_failure != nullptr)
        c.on_failure(caller, a.r);
    if (rc < 0 && c.failure_fmt != nullptr)
        zub::sactv::failure_lines(c.failure_fmt, rc, a.r);
    return rc;
}

int chunked(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
            const ChunkPlan &plan)
{
    const ChunkPlan *old = t_plan;
    t_plan = &plan;
    const int rc = custom(d, Args{dev, p, r, ctx}, chunked_body);
    t_plan = old;
    return rc;
}

/* ---- queries ---- */

constexpr uint32_t kSelector = 8;

struct QueryPlan {
    bool selector;        /* 0x01, 0x10, 0x30: an optional one-entry selector */
    bool convert_on_more; /* -8 is no failure: the delivered records are converted */
    void (*convert)(const zub_syscall_parms *caller, zub_syscall_results *r);
};

/* Converts each whole record of `size` bytes at `stride` in the caller's area. */
void walk(const zub_syscall_parms *caller, zub_syscall_results *r, uint64_t stride, uint64_t size,
          void (*fn)(unsigned char *rec))
{
    uint64_t room = 0;
    unsigned char *area = reply_area(caller, r, &room);
    if (area == nullptr || stride == 0 || stride < size || room < size)
        return;
    const uint64_t n = std::min<uint64_t>(r->number_of_records, (room - size) / stride + 1);
    for (uint64_t i = 0; i < n; ++i)
        fn(area + i * stride);
}

void rec_01(unsigned char *e)
{
    zub::sactv::swap16(e + 32);
    zub::sactv::swap16(e + 36);
}
void rec_10(unsigned char *e)
{
    sutil_handle_ebcdic(e, 32, 2);
    zub::sactv::swap16(e + 32);
    zub::sactv::swap16(e + 34);
    /* The record holds eight sub-entry slots: a larger count converts those. */
    const uint32_t n = std::min<uint32_t>(host16(e + 34), kMaxSubEntries);
    for (uint32_t j = 0; j < n; ++j) {
        zub::sactv::swap16(e + 40 + 8 * j);
        zub::sactv::swap32(e + 44 + 8 * j);
    }
}
void rec_20(unsigned char *e) { swap_run(e, 2, 2); }
void rec_30(unsigned char *e)
{
    zub::sactv::swap16(e + 32);
    swap_run(e + 40, 4, 2);
    swap_run(e + 48, 2, 5);
    swap_run(e + 64, 4, 2);
}
void rec_40(unsigned char *e)
{
    zub::sactv::swap16(e + 2);
    swap_run(e + 8, 4, 4);
    swap_run(e + 28, 4, 5);
}
void rec_48(unsigned char *e) { swap_run(e, 2, 3); }
void rec_50(unsigned char *e) { zub::sactv::swap32(e); }

void conv_01(const zub_syscall_parms *p, zub_syscall_results *r) { walk(p, r, 104, 104, rec_01); }
void conv_10(const zub_syscall_parms *p, zub_syscall_results *r) { walk(p, r, 104, 104, rec_10); }
void conv_20(const zub_syscall_parms *p, zub_syscall_results *r) { walk(p, r, 8, 8, rec_20); }
void conv_30(const zub_syscall_parms *p, zub_syscall_results *r) { walk(p, r, 72, 72, rec_30); }
void conv_40(const zub_syscall_parms *p, zub_syscall_results *r)
{
    if (p->sys_f6_sub_format < 1 || p->sys_f6_sub_format > 3)
        return;
    uint64_t room = 0;
    unsigned char *area = reply_area(p, r, &room);
    if (area != nullptr && room >= kC0Record)
        rec_40(area);
}
void conv_43(const zub_syscall_parms *p, zub_syscall_results *r)
{
    if (p->sys_f6_sub_format > 2)
        walk(p, r, r->bytes_per_record, 1072, c3_large_convert);
    else
        walk(p, r, r->bytes_per_record, 832, c3_small_convert);
}
void conv_48(const zub_syscall_parms *p, zub_syscall_results *r) { walk(p, r, 16, 16, rec_48); }
void conv_50(const zub_syscall_parms *p, zub_syscall_results *r) { walk(p, r, 8, 8, rec_50); }

thread_local const QueryPlan *t_query = nullptr;

int query_body(const Desc &d, Args &a)
{
    const QueryPlan &q = *t_query;
    const zub_syscall_parms *caller = a.p;
    Mem req(sizeof(zub_syscall_parms));
    zub_syscall_parms *copy = copy_request(d, caller, req);
    if (copy == nullptr)
        return kCopyAllocRc;
    const bool with_selector = q.selector && caller->extra_parms_p != nullptr;
    Mem sel(with_selector ? kSelector : 0);
    if (with_selector) {
        if (sel.ptr == nullptr)
            return kCopyAllocRc;
        /* One entry: the selector block has room for no more. */
        if (caller->extra_parms_length >= kSelector)
            put_be16(sel.ptr, host16(caller->extra_parms_p));
        copy->extra_parms_p = sel.ptr;
        copy->extra_parms_length = std::min(caller->extra_parms_length, kSelector);
    }
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    const bool failed = rc < 0 && !(q.convert_on_more && rc == ZUB_MORE_DATA);
    if (failed)
        failure_trace(d, rc, a.r);
    else
        q.convert(caller, a.r);
    return rc;
}

int tier_query(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
               const QueryPlan &plan)
{
    const QueryPlan *old = t_query;
    t_query = &plan;
    const int rc = custom(d, Args{dev, p, r, ctx}, query_body);
    t_query = old;
    return rc;
}

int plain_query_body(const Desc &d, Args &a) { return send(d, a); }

constexpr CopyLayout kU16{8, u16_entry, -1, ReplyFix::None};
constexpr CopyLayout kAssoc{8, assoc_entry, -1, ReplyFix::None};
constexpr CopyLayout kText{40, text_entry, -1, ReplyFix::None};
constexpr CopyLayout kTextHook{40, text_entry_hook, -1, ReplyFix::None};
constexpr CopyLayout k81{104, entry_81, -1, ReplyFix::First16};
constexpr CopyLayout k83{72, entry_83, -1, ReplyFix::None};
constexpr CopyLayout k90{104, entry_90, 34, ReplyFix::Per8};
constexpr CopyLayout k92{72, entry_92, 2, ReplyFix::None};
constexpr CopyLayout kB0{72, entry_b0, -1, ReplyFix::Per8};
constexpr CopyLayout kB2{40, entry_b2, -1, ReplyFix::None};

const char kC2Failed[] = "ASCzelkirn_9263_C2 call to zelmSysCall failed with rc = %d";
const char kC3Failed[] = "ASCzelkirn_9263_C3 call to zelmSysCall failed with rc = %d";

/* Per-call maxima: 64897 or 32677 bytes by the large-transfer flag. */
uint32_t by_flag(const zub_syscall_parms *p, uint32_t size)
{
    const bool large = p != nullptr && (p->syscall_flags & ZUB_SYSC_LARGE_XFER) != 0;
    return (large ? 64897u : 32677u) / size;
}

} // namespace

extern "C" {

#define ZUB_TIER_COPY(sub, layout)                                                                           \
    int ASCzelkirn_9263_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx) \
    {                                                                                                        \
        return copy_convert(k_ASCzelkirn_9263_##sub, device, p, r, ctx, layout);                             \
    }
ZUB_TIER_COPY(81, k81)
ZUB_TIER_COPY(82, kU16)
ZUB_TIER_COPY(83, k83)
ZUB_TIER_COPY(84, kTextHook)
ZUB_TIER_COPY(90, k90)
ZUB_TIER_COPY(91, kU16)
ZUB_TIER_COPY(92, k92)
ZUB_TIER_COPY(93, kText)
ZUB_TIER_COPY(A0, kAssoc)
ZUB_TIER_COPY(A1, kU16)
ZUB_TIER_COPY(A2, kAssoc)
ZUB_TIER_COPY(B0, kB0)
ZUB_TIER_COPY(B1, kU16)
ZUB_TIER_COPY(B2, kB2)
ZUB_TIER_COPY(B3, kText)
#undef ZUB_TIER_COPY

int ASCzelkirn_9263_C0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    Args a{device, p, r, ctx};
    a.family_ok = p == nullptr || p->extra_parms_p != nullptr;
    return custom(k_ASCzelkirn_9263_C0, a, c0_body);
}

int ASCzelkirn_9263_D0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    Args a{device, p, r, ctx};
    a.family_ok = p == nullptr || p->extra_parms_p != nullptr;
    return custom(k_ASCzelkirn_9263_D0, a, d0_body);
}

int ASCzelkirn_9263_C6(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_ASCzelkirn_9263_C6, Args{device, p, r, ctx}, c6_body);
}

int ASCzelkirn_9263_C2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    const uint8_t sf = p != nullptr ? p->sys_f6_sub_format : 0;
    /* Sub-format 3 is chunked as long entries but converted as short ones. */
    const uint32_t send_size = (sf == 0 || sf == 2) ? 64 : 896;
    const bool short_layout = sf == 0 || sf == 2 || sf == 3;
    const ChunkPlan plan{send_size, by_flag(p, send_size), short_layout ? 64u : 896u,
                         short_layout ? c2_short_convert : c2_long_convert, kC2Failed, c2_failed};
    return chunked(k_ASCzelkirn_9263_C2, device, p, r, ctx, plan);
}

int ASCzelkirn_9263_C3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    const bool large = p != nullptr && p->sys_f6_sub_format >= 3;
    const ChunkPlan plan{large ? 1072u : 832u, large ? 60u : 78u, large ? 1072u : 832u,
                         large ? c3_large_convert : c3_small_convert, kC3Failed, c3_failed};
    return chunked(k_ASCzelkirn_9263_C3, device, p, r, ctx, plan);
}

int ASCzelkirn_9263_C4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    const ChunkPlan plan{56, by_flag(p, 56), 56, c4_convert, nullptr, nullptr};
    return chunked(k_ASCzelkirn_9263_C4, device, p, r, ctx, plan);
}

int ASCzelkirn_9263_C5(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    const ChunkPlan plan{72, by_flag(p, 72), 72, c5_convert, nullptr, nullptr};
    return chunked(k_ASCzelkirn_9263_C5, device, p, r, ctx, plan);
}

int ASCzelkirn_9263_C8(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    const ChunkPlan plan{16, 4056, 16, c8_convert, nullptr, nullptr};
    return chunked(k_ASCzelkirn_9263_C8, device, p, r, ctx, plan);
}

#define ZUB_TIER_QUERY(sub, selector, on_more)                                                               \
    int PSCzelkirn_9263_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx) \
    {                                                                                                        \
        static const QueryPlan plan{selector, on_more, conv_##sub};                                          \
        return tier_query(k_PSCzelkirn_9263_##sub, device, p, r, ctx, plan);                                 \
    }
ZUB_TIER_QUERY(01, true, false)
ZUB_TIER_QUERY(10, true, false)
ZUB_TIER_QUERY(20, false, true)
ZUB_TIER_QUERY(30, true, false)
ZUB_TIER_QUERY(40, false, false)
ZUB_TIER_QUERY(43, false, false)
ZUB_TIER_QUERY(48, false, true)
ZUB_TIER_QUERY(50, false, true)
#undef ZUB_TIER_QUERY

int PSCzelkirn_9263_41(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCzelkirn_9263_41, Args{device, p, r, ctx}, plain_query_body);
}

} // extern "C"

#endif
