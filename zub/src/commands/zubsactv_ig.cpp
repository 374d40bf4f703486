/*
 * zubsactv_ig.cpp - initiator-group builders (0x9261) on the command frame.
 * Most turn the fields of the caller's block to big-endian where it lies,
 * choosing them by the caller's sub-format; three send a converted copy;
 * the session mask sends one 64-bit value from a private request.
 * Every conversion stays inside extra_parms_length: a block too short for
 * the fields of its sub-format is -112 before anything is touched.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>

#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

/* count consecutive fields of width bytes from off; text fields go through
 * the text hook instead of being reversed. */
struct Span {
    uint16_t off;
    uint16_t count;
    uint8_t width;
    bool text;
};
constexpr Span num(uint16_t off, uint8_t width) { return Span{off, 1, width, false}; }
constexpr Span many(uint16_t count, uint16_t off, uint8_t width) { return Span{off, count, width, false}; }
constexpr Span text(uint16_t off, uint8_t length) { return Span{off, 1, length, true}; }

/* The fields of sub-formats lo..hi; walk_from: where the typed entries
 * begin (0: no entry list). */
struct Row {
    int lo, hi;
    const Span *spans;
    size_t n;
    uint16_t walk_from;
};
struct RowSet {
    const Row *rows;
    size_t n;
};
template <size_t N> constexpr RowSet rows_of(const Row (&r)[N]) { return RowSet{r, N}; }
#define SPANS(a) a, sizeof(a) / sizeof((a)[0])

constexpr int kAny = 0x7fffffff;

const Span s81a[] = {text(0, 64)};
const Span s81b[] = {text(0, 64), num(64, 8)};
const Row r81[] = {{0, 3, SPANS(s81a), 0}, {4, 5, SPANS(s81b), 0}};

const Span s82a[] = {num(72, 8), num(80, 2)};
const Span s82b[] = {num(72, 8), num(80, 2), num(88, 8)};
const Row r82[] = {{0, 1, SPANS(s82a), 88}, {2, 2, SPANS(s82b), 96}};

const Span s83a[] = {num(72, 8), num(80, 4), many(4096, 96, 4)};
const Span s83b[] = {num(72, 8), num(80, 4), num(84, 2), many(4096, 96, 4)};
const Span s83c[] = {num(72, 8), num(80, 4), num(84, 2), num(88, 8), many(8192, 96, 4)};
const Row r83[] = {{0, 0, SPANS(s83a), 0}, {1, 2, SPANS(s83b), 0}, {3, 5, SPANS(s83c), 0}};

const Span s84a[] = {num(8, 8)};
const Span s84b[] = {num(8, 8), num(112, 8)};
const Row r84[] = {{0, 1, SPANS(s84a), 0}, {2, 2, SPANS(s84b), 0}};

const Span s85a[] = {num(72, 2), many(32, 112, 2), many(4096, 176, 4)};
const Span s85b[] = {num(72, 2), num(144, 8), many(4096, 176, 4)};
const Row r85[] = {{0, 1, SPANS(s85a), 0}, {2, 2, SPANS(s85b), 0}};

const Span s86[] = {num(256, 2), num(258, 2), num(304, 8)};
const Row r86[] = {{0, kAny, SPANS(s86), 0}};

const Span s87[] = {many(4, 280, 2)};
const Row r87[] = {{0, kAny, SPANS(s87), 0}};

const Span s88a[] = {num(8, 8)};
const Span s88b[] = {num(8, 8), num(272, 8)};
const Row r88[] = {{0, 1, SPANS(s88a), 0}, {2, 3, SPANS(s88b), 0}};

const Span s89a[] = {text(0, 8), text(8, 12), num(20, 2), num(22, 2), many(4, 24, 4), many(4, 40, 4), num(56, 4)};
const Span s89b[] = {text(0, 8),     text(8, 12),     num(20, 2), num(22, 2), many(4, 24, 4),
                     many(4, 40, 4), num(56, 4),      num(64, 8), num(72, 8)};
const Row r89[] = {{0, 0, SPANS(s89a), 0}, {1, 2, SPANS(s89b), 0}};

const Span s8Ca[] = {num(20, 2), num(22, 2), many(4, 24, 4), many(4, 40, 4), num(56, 4)};
const Span s8Cb[] = {num(20, 2), num(22, 2), many(4, 24, 4), many(4, 40, 4), num(56, 4), num(64, 8), num(72, 8)};
const Row r8C[] = {{0, 0, SPANS(s8Ca), 0}, {1, 3, SPANS(s8Cb), 0}};

const Span s8A[] = {num(0, 8)};
const Row r8A[] = {{2, 2, SPANS(s8A), 0}};

const Span s8D[] = {num(128, 8)};
const Row r8D[] = {{2, 3, SPANS(s8D), 0}};

const RowSet k81_rows = rows_of(r81), k82_rows = rows_of(r82), k83_rows = rows_of(r83), k84_rows = rows_of(r84),
             k85_rows = rows_of(r85), k86_rows = rows_of(r86), k87_rows = rows_of(r87), k88_rows = rows_of(r88),
             k89_rows = rows_of(r89), k8C_rows = rows_of(r8C), k8A_rows = rows_of(r8A), k8D_rows = rows_of(r8D);
const RowSet kNoRows{nullptr, 0};

/* The entry types of the 0x82 list: tag, fields, size. */
const Span sFib[] = {num(4, 2), num(320, 2), num(322, 2), num(368, 8)};
const Span sIsc[] = {num(4, 2), num(328, 2), num(330, 2), num(376, 8), num(392, 2)};
const Span sCg[] = {num(4, 2)};
constexpr uint32_t kFibSize = 384, kCgSize = 72;
constexpr uint32_t kIscSize[4] = {460, 524, 588, 652};

const Row *pick(const RowSet &set, const zub_syscall_parms *p)
{
    const int sf = p->sys_f6_sub_format;
    for (size_t i = 0; i < set.n; ++i)
        if (sf >= set.rows[i].lo && sf <= set.rows[i].hi)
            return &set.rows[i];
    return nullptr;
}

uint32_t extent(const Span *s, size_t n)
{
    uint32_t e = 0;
    for (size_t i = 0; i < n; ++i)
        e = std::max<uint32_t>(e, s[i].off + static_cast<uint32_t>(s[i].count) * s[i].width);
    return e;
}

void apply(unsigned char *blk, const Span *s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (s[i].text) {
            const Field f = text_field(s[i].off, s[i].width);
            convert_record(blk, Layout{&f, 1}, kTextSent);
            continue;
        }
        for (uint32_t k = 0; k < s[i].count; ++k) {
            unsigned char *v = blk + s[i].off + k * s[i].width;
            std::reverse(v, v + s[i].width);
        }
    }
}

/* Whether the row's fields lie inside the caller's block. */
bool fits(const zub_syscall_parms *p, const Row &row)
{
    const uint32_t e = extent(row.spans, row.n);
    return e == 0 || (p->extra_parms_p != nullptr && e <= p->extra_parms_length);
}

/* The typed entries of the 0x82 list, count as the header gave it in host
 * order. With convert false only checks that every entry walked has its
 * fields inside the block; the tags are never converted, so both passes
 * walk the same entries. An unknown tag (or an "ISC" entry of no known
 * size) ends the walk. */
bool walk_entries(unsigned char *blk, uint32_t len, uint32_t pos, uint16_t count, bool convert)
{
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char *e = blk + pos;
        const uint32_t left = pos < len ? len - pos : 0;
        const Span *s = nullptr;
        size_t n = 0;
        uint32_t size = 0;
        if (left >= 3 && std::memcmp(e, "FIB", 3) == 0) {
            s = sFib, n = 4, size = kFibSize;
        } else if (left >= 3 && std::memcmp(e, "ISC", 3) == 0) {
            if (left < 4 || e[3] < '0' || e[3] > '3')
                return true;
            s = sIsc, n = 5, size = kIscSize[e[3] - '0'];
        } else if (left >= 2 && std::memcmp(e, "CG", 2) == 0) {
            s = sCg, n = 1, size = kCgSize;
        } else {
            return true;
        }
        if (extent(s, n) > left)
            return false;
        if (convert)
            apply(blk + pos, s, n);
        pos += size;
    }
    return true;
}

int inplace_body(const Desc &d, Args &a)
{
    const Row *row = pick(*static_cast<const RowSet *>(a.family), a.p);
    if (row != nullptr) {
        if (!fits(a.p, *row))
            return ZUB_BAD_PARMS;
        unsigned char *blk = a.p->extra_parms_p;
        uint16_t count = 0;
        if (row->walk_from != 0) {
            std::memcpy(&count, blk + 80, 2);
            if (!walk_entries(blk, a.p->extra_parms_length, row->walk_from, count, false))
                return ZUB_BAD_PARMS;
        }
        apply(blk, row->spans, row->n);
        if (row->walk_from != 0)
            walk_entries(blk, a.p->extra_parms_length, row->walk_from, count, true);
    }
    return send(d, a);
}

struct CopyFamily {
    const RowSet *rows;
    bool always;
};

int copy_body(const Desc &d, Args &a)
{
    const CopyFamily &fam = *static_cast<const CopyFamily *>(a.family);
    const Row *row = pick(*fam.rows, a.p);
    if (row == nullptr && !fam.always)
        return send(d, a);
    const uint32_t len = a.p->extra_parms_length;
    if ((row != nullptr && !fits(a.p, *row)) || (len != 0 && a.p->extra_parms_p == nullptr))
        return ZUB_BAD_PARMS;
    Mem req(sizeof(zub_syscall_parms));
    if (req.ptr == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    Mem blk(round8(len));
    if (len != 0 && blk.ptr == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    if (len != 0)
        std::memcpy(blk.ptr, a.p->extra_parms_p, len);
    if (row != nullptr)
        apply(blk.ptr, row->spans, row->n);
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    *copy = *a.p;
    copy->extra_parms_p = blk.ptr;
    copy->extra_parms_length = round8(len);
    Args b = a;
    b.p = copy;
    return send(d, b);
}

void reverse8(unsigned char *v) { std::reverse(v, v + 8); }

int mask_body(const Desc &d, Args &a)
{
    Mem req(sizeof(zub_syscall_parms));
    if (req.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    *copy = *a.p;
    const bool has_block = a.p->extra_parms_length != 0 && a.p->extra_parms_p != nullptr;
    if (has_block && a.p->extra_parms_length < 8)
        return ZUB_BAD_PARMS;
    Mem blk(has_block ? 8 : 0);
    if (has_block) {
        if (blk.ptr == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::memcpy(blk.ptr, a.p->extra_parms_p, 8);
        reverse8(blk.ptr);
        copy->extra_parms_p = blk.ptr;
        /* The block holds one value; the caller's length could read past it. */
        copy->extra_parms_length = 8;
    }
    Args b = a;
    b.p = copy;
    write_code(d, b);
    const int rc = call_engine(d, b.dev, b.p, b.r, b.ctx, static_cast<int>(a.p->verbose));
    if (rc == 0)
        reverse8(a.r->data);
    else
        failure_trace(d, rc, a.r);
    return rc;
}

#define ZUB_IG_DESC(name, sub_order, flags)                                                                  \
    const Desc k_##name{#name, 0x9261, sub_order, -1, Engine::Tm9200, kTrace250 | (flags), nullptr, 0, kNoFields, \
                        0,     -9};
#define ZUB_IG_INPLACE(name, sub_order, rows) ZUB_IG_DESC(name, sub_order, 0)
#define ZUB_IG_WALK(name, sub_order, rows) ZUB_IG_DESC(name, sub_order, 0)
#define ZUB_IG_COPY(name, sub_order, rows, always)                                                           \
    ZUB_IG_DESC(name, sub_order, 0)                                                                          \
    const CopyFamily k_##name##_family{&rows, always};
#define ZUB_IG_MASK(name, sub_order) ZUB_IG_DESC(name, sub_order, kCodeInBody)
#include "zubsactv_ig.def"

int run(const Desc &d, Args a, const void *family, Body body)
{
    a.family = const_cast<void *>(family);
    return custom(d, a, body);
}

} // namespace

extern "C" {

#define ZUB_IG_SHAPE(name, family, body)                                                                   \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return run(k_##name, Args{device, p, r, broker_context}, family, body);                            \
    }
#define ZUB_IG_INPLACE(name, sub_order, rows) ZUB_IG_SHAPE(name, &rows, inplace_body)
#define ZUB_IG_WALK(name, sub_order, rows) ZUB_IG_SHAPE(name, &rows, inplace_body)
#define ZUB_IG_COPY(name, sub_order, rows, always) ZUB_IG_SHAPE(name, &k_##name##_family, copy_body)
#define ZUB_IG_MASK(name, sub_order) ZUB_IG_SHAPE(name, nullptr, mask_body)
#include "zubsactv_ig.def"
#undef ZUB_IG_SHAPE

} // extern "C"
