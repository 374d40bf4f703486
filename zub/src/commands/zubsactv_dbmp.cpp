/*
 * zubsactv_dbmp.cpp - the differential-bitmap session commands (0x9243,
 * rows of zubsactv_dbmp.def): 16-bit values carried in parameter words,
 * word blocks converted in place or through a copy padded to 8 bytes, the
 * register list and the star records sent in chunks, and the bitmap
 * replies turned to host order.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::FieldSetOf;

namespace {

constexpr uint16_t kCode = 0x9243;
constexpr int kMemClass = 55;
constexpr uint8_t kOpenedWithValues = 0x0A;
constexpr uint32_t kStarPerCall = 816;
constexpr uint32_t kRegisterPerCall = 8169, kRegisterPerCallLarge = 16224;
constexpr uint32_t kBitmapRecord = 4080;

enum class Kind : uint8_t { Plain, Block16, Block32, Register, Star };

/* Which parameter words carry a 16-bit value. */
enum : uint8_t { kP1 = 1, kP2 = 2, kP6 = 4 };

/* What a row does around its call. */
enum : uint32_t {
    kOpenResult = 0x1,    /* first record: 16-bit at 0, 32-bit at 4, on 0 or status 0x0A */
    kSubHdr = 0x2,        /* two sub-header words reworked after the call */
    kValues = 0x4,        /* number_of_records 16-bit values in the data area, on 0 */
    kNoBlockBit = 0x8,    /* bit 0 of sys_parm5: no block sent */
    kOwnCode = 0x10,      /* code and sub-order only into the request actually sent */
    kParm4Zero = 0x20,    /* sys_parm4 set to 0 */
    kTraced = 0x40,       /* the failure trace is written */
    kFailWords = 0x80,    /* 32-bit values at 0 and 4 of the data area on a negative result */
    kRestoreBlock = 0x100, /* a block converted in place goes back to host order after the call */
    kBitmapFirst = 0x200, /* first bitmap record, its values as many as its count says, on 0 */
    kQuery = 0x400,       /* the caller's broker context is kept */
    kBitmapAll = 0x800,   /* every bitmap record, on 0 or -8 */
};

struct Row {
    Kind kind;
    uint8_t words;
    uint32_t flags;
};

const Field kOpen_f[] = {{0, 2}, {4, 4}};
const Field kFailWords_f[] = {{0, 4}, {4, 4}};
const Field kBitmapFirst_f[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, count_run16(24, 20)};
const Layout kOpen{kOpen_f, 2}, kFailWordsL{kFailWords_f, 2}, kBitmapFirstL{kBitmapFirst_f, 7};

constexpr auto kBitmapAll_s = zub::sactv::run(
    zub::sactv::run(zub::sactv::run(zub::sactv::at(FieldSetOf<2034>{}, 0, 2), 4, 5, 4), 24, 2028, 2), 0, 0, 2);
static_assert(kBitmapAll_s.n == 2034, "a bitmap record's fields");
Layout bitmap_all(const zub_syscall_parms *) { return Layout{kBitmapAll_s.f, kBitmapAll_s.n}; }

/* Star records: sub-formats 0 and 1 lead with a 16-bit value, 2 with a
 * 32-bit one; others travel unconverted. */
constexpr auto kStar40_s = zub::sactv::run(FieldSetOf<17>{}, 0, 17, 2);
constexpr auto kStar48_s = zub::sactv::run(zub::sactv::at(FieldSetOf<17>{}, 0, 4), 4, 16, 2);

constexpr uint32_t desc_flags(uint32_t row)
{
    return kNeedDevice | ((row & kQuery) ? (kCallerContext | kConvertOnMore) : 0u) |
           ((row & kOwnCode) ? kCodeInBody : 0u);
}

#define ZUB_DB(name, label, sub_order, sub_format, kind, words, flags)                                           \
    const Desc k_##name{label,                                                                                \
                        kCode,                                                                                \
                        sub_order,                                                                            \
                        sub_format,                                                                           \
                        Engine::Tm9200,                                                                       \
                        desc_flags(flags),                                                                    \
                        ((flags) & kBitmapAll) ? bitmap_all : nullptr,                                        \
                        0,                                                                                    \
                        kNoFields,                                                                            \
                        0,                                                                                    \
                        ZUB_SYSCALL_NO_MEMORY,                                                                \
                        0,                                                                                    \
                        0,                                                                                    \
                        0,                                                                                    \
                        nullptr,                                                                              \
                        ParamMode::Copy,                                                                      \
                        ((flags) & kTraced) ? FailStyle::Frame : FailStyle::None,                              \
                        static_cast<uint16_t>((sub_order) == 0x8B || (sub_order) == 0x8C ? 250 : 100)};        \
    const Row r_##name{Kind::kind, words, flags};
#include "zubsactv_dbmp.def"

void *alloc(size_t n) { return qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

/* The caller's values of the 16-bit parameter words, put back after the
 * call whatever was sent. */
struct Words {
    uint8_t mask;
    uint32_t v1, v2, v6;
    Words(uint8_t m, const zub_syscall_parms *p) : mask(m), v1(p->sys_parm1), v2(p->sys_parm2), v6(p->sys_parm6) {}
    void restore(zub_syscall_parms *p) const
    {
        if (mask & kP1)
            p->sys_parm1 = v1;
        if (mask & kP2)
            p->sys_parm2 = v2;
        if (mask & kP6)
            p->sys_parm6 = v6;
    }
};

/* The engine reverses every parameter word once more on the wire: swapping
 * the first half before that reversal puts the low 16 bits big-endian in
 * the word's first two bytes. */
uint32_t word16(uint32_t v)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    std::swap(b[0], b[1]);
    std::reverse(b, b + 4);
    std::memcpy(&v, b, 4);
    return v;
}

void prepare_words(uint8_t mask, zub_syscall_parms *p)
{
    if (mask & kP1)
        p->sys_parm1 = word16(p->sys_parm1);
    if (mask & kP2)
        p->sys_parm2 = word16(p->sys_parm2);
    if (mask & kP6)
        p->sys_parm6 = word16(p->sys_parm6);
}

void rework_sub_headers(zub_syscall_results *r)
{
    unsigned char b[4];
    std::memcpy(b, &r->sub_header1, 4);
    std::reverse(b, b + 4);
    std::swap(b[0], b[1]);
    std::memcpy(&r->sub_header1, b, 4);
    std::memcpy(b, &r->sub_header_reserved2, 4);
    std::reverse(b, b + 4);
    std::swap(b[0], b[1]);
    std::swap(b[2], b[3]);
    std::memcpy(&r->sub_header_reserved2, b, 4);
}

void swap_words(unsigned char *block, uint32_t length, uint32_t width)
{
    if (block == nullptr)
        return;
    for (uint32_t at = 0; at + width <= length; at += width)
        std::reverse(block + at, block + at + width);
}

int plain_body(const Desc &d, Args &a, const Row &row)
{
    const Words saved(row.words, a.p);
    prepare_words(row.words, a.p);
    const int rc = send(d, a);
    saved.restore(a.p);
    zub_syscall_results *r = a.r;
    if (row.flags & kSubHdr)
        rework_sub_headers(r);
    if ((row.flags & kOpenResult) && (rc == 0 || r->order17_return_code == kOpenedWithValues))
        convert_record(r->data, kOpen);
    if ((row.flags & kValues) && rc == 0) {
        const uint64_t n = std::min<uint64_t>(r->number_of_records, sizeof r->data / 2);
        swap_words(r->data, static_cast<uint32_t>(n * 2), 2);
    }
    if ((row.flags & kBitmapFirst) && rc == 0)
        convert_record(r->data, kBitmapFirstL, kTextReceived, std::min<uint64_t>(kBitmapRecord, sizeof r->data));
    if ((row.flags & kBitmapAll) && converts_on(d, rc))
        convert_returned(d, a.p, r);
    return rc;
}

/* A copy of the request pointing at a zero-filled block of the caller's
 * bytes rounded up to 8, both released on every way out. */
struct Padded {
    zub_syscall_parms *p = nullptr;
    unsigned char *block = nullptr;
    bool make(const zub_syscall_parms *caller)
    {
        p = static_cast<zub_syscall_parms *>(alloc(sizeof *p));
        block = p != nullptr ? static_cast<unsigned char *>(alloc(round8(caller->extra_parms_length))) : nullptr;
        if (block == nullptr)
            return false;
        *p = *caller;
        std::memcpy(block, caller->extra_parms_p, caller->extra_parms_length);
        p->extra_parms_p = block;
        p->extra_parms_length = round8(caller->extra_parms_length);
        return true;
    }
    ~Padded()
    {
        release(block);
        release(p);
    }
};

int block_body(const Desc &d, Args &a, const Row &row)
{
    zub_syscall_parms *caller = a.p;
    const Words saved(row.words, caller);
    const uint32_t width = row.kind == Kind::Block16 ? 2 : 4;
    const bool no_block = (row.flags & kNoBlockBit) && (caller->sys_parm5 & 0x1u);
    if (no_block)
        caller->extra_parms_length = 0;
    if (caller->extra_parms_length != 0 && caller->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    Padded pad;
    const bool padded = caller->extra_parms_length % 8 != 0;
    if (padded) {
        if (!pad.make(caller))
            return d.alloc_rc;
        if (row.flags & kNoBlockBit) {
            pad.p->sys_parm5 |= 0x2u;
            pad.p->sys_parm4 = 0;
        }
    }
    Args w = a;
    w.p = padded ? pad.p : caller;
    if (row.flags & kOwnCode)
        write_code(d, w);
    prepare_words(row.words, w.p);
    if (row.flags & kParm4Zero)
        w.p->sys_parm4 = 0;
    swap_words(w.p->extra_parms_p, w.p->extra_parms_length, width);
    const int rc = send(d, w);
    if ((row.flags & kFailWords) && rc < 0)
        convert_record(a.r->data, kFailWordsL);
    if ((row.flags & kRestoreBlock) && !padded)
        swap_words(caller->extra_parms_p, caller->extra_parms_length, width);
    saved.restore(caller);
    return rc;
}

/* The register list and the star records: converted once, then sent in
 * chunks from the working request. */
int chunked_body(const Desc &d, Args &a, const Row &row)
{
    zub_syscall_parms *caller = a.p;
    const bool star = row.kind == Kind::Star;
    const uint8_t sf = caller->sys_f6_sub_format;
    const uint32_t size = star ? (sf <= 1 ? 40u : 48u) : 4u;
    const int bounds = check_entries(caller, size, 0);
    if (bounds != 0)
        return bounds;
    if (caller->entry_count != 0 && caller->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    const Words saved(row.words, caller);
    unsigned char *const start = caller->extra_parms_p;
    const uint32_t total = caller->entry_count;
    Padded pad;
    /* The register list goes in lengths rounded up to 8: a list that does
     * not end on 8 bytes is sent from a padded copy, never read past. */
    const bool padded = !star && caller->extra_parms_length % 8 != 0;
    if (padded && !pad.make(caller))
        return d.alloc_rc;
    zub_syscall_parms *work = padded ? pad.p : caller;
    prepare_words(row.words, work);
    work->sys_parm4 = 0;
    if (star) {
        const Layout l = sf <= 1 ? Layout{kStar40_s.f, kStar40_s.n}
                                 : (sf == 2 ? Layout{kStar48_s.f, kStar48_s.n} : kNoFields);
        for (uint32_t i = 0; i < total; ++i)
            convert_record(start + size_t{i} * size, l, kTextSent);
    } else {
        swap_words(work->extra_parms_p, work->extra_parms_length, 4);
    }
    const uint32_t per = star ? kStarPerCall
                              : ((caller->syscall_flags & ZUB_SYSC_LARGE_XFER) ? kRegisterPerCallLarge
                                                                               : kRegisterPerCall);
    unsigned char *const base = work->extra_parms_p;
    Args w = a;
    w.p = work;
    uint32_t remaining = total, sent = 0;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, per);
        work->entry_count = n;
        work->extra_parms_length = star ? n * size : round8(n * size);
        work->extra_parms_p = base != nullptr ? base + size_t{sent} * size : nullptr;
        rc = send(d, w);
        if (rc < 0)
            break;
        remaining -= n;
        sent += n;
    } while (rc == 0 && remaining > 0);
    if (!star)
        convert_record(a.r->data, kOpen);
    caller->extra_parms_length = work->extra_parms_length;
    caller->extra_parms_p = start;
    caller->entry_count = total;
    saved.restore(caller);
    return rc;
}

int body(const Desc &d, Args &a)
{
    const Row &row = *static_cast<const Row *>(a.family);
    switch (row.kind) {
    case Kind::Plain:
        return plain_body(d, a, row);
    case Kind::Block16:
    case Kind::Block32:
        return block_body(d, a, row);
    case Kind::Register:
    case Kind::Star:
        return chunked_body(d, a, row);
    }
    return ZUB_BAD_PARMS;
}

} // namespace

extern "C" {

#define ZUB_DB(name, label, sub_order, sub_format, kind, words, flags)                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        Args a{device, p, r, broker_context};                                                              \
        a.family = const_cast<Row *>(&r_##name);                                                           \
        return custom(k_##name, a, body);                                                                  \
    }
#include "zubsactv_dbmp.def"

} // extern "C"
