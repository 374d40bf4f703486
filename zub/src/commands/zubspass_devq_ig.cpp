/*
 * zubspass_devq_ig.cpp - the initiator-group queries (0x9261): names, name
 * lists and group records passed as the parameter block, big-endian copies
 * of requests whose block holds u64 entries, the array status that still
 * delivers records, and record layouts chosen by sub-format or record tag.
 */
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

/* A run of count fields of one width from offset. */
struct Seg {
    uint16_t offset;
    uint8_t width;
    uint16_t count;
};
struct Segs {
    const Seg *s;
    uint8_t n;
};
template <size_t N>
constexpr Segs segs(const Seg (&s)[N])
{
    return Segs{s, static_cast<uint8_t>(N)};
}
constexpr Segs kNone{nullptr, 0};

uint64_t extent(const Segs &l)
{
    uint64_t e = 0;
    for (uint8_t i = 0; i < l.n; ++i)
        e = std::max<uint64_t>(e, l.s[i].offset + static_cast<uint64_t>(l.s[i].width) * l.s[i].count);
    return e;
}

void swap_at(unsigned char *b, uint8_t width)
{
    std::reverse(b, b + width);
}

void convert_segs(unsigned char *rec, const Segs &l)
{
    for (uint8_t i = 0; i < l.n; ++i)
        for (uint16_t k = 0; k < l.s[i].count; ++k)
            swap_at(rec + l.s[i].offset + static_cast<size_t>(k) * l.s[i].width, l.s[i].width);
}

/* ---- record layouts ---- */

constexpr Seg k01[] = {{4, 2, 1}};
constexpr Seg kTagIG[] = {{72, 8, 1}, {80, 2, 1}};
constexpr Seg kTagFIB[] = {{4, 2, 1}, {320, 2, 1}, {322, 2, 1}};
constexpr Seg kTagISC[] = {{4, 2, 1}, {328, 2, 1}, {330, 2, 1}, {392, 2, 1}};
constexpr Seg kTagCG[] = {{4, 2, 1}};
constexpr Seg k03f0[] = {{72, 8, 1}, {80, 4, 1}, {96, 4, 4096}};
constexpr Seg k03f1[] = {{72, 8, 1}, {80, 4, 1}, {84, 2, 1}, {96, 4, 4096}};
constexpr Seg k03f2[] = {{72, 8, 1}, {80, 4, 1}, {84, 2, 1}, {96, 4, 8192}};
constexpr Seg k03f4[] = {{72, 8, 1}, {80, 4, 1}, {84, 2, 1}, {88, 4, 1}, {96, 4, 8192}};
constexpr Seg k04f0[] = {{8, 8, 1}};
constexpr Seg k04f2[] = {{8, 8, 1}, {112, 4, 1}, {116, 4, 1}};
constexpr Seg k05[] = {{72, 2, 1}, {112, 2, 32}, {176, 4, 4096}};
constexpr Seg k06[] = {{256, 2, 1}, {258, 2, 1}, {304, 8, 1}};
constexpr Seg k07[] = {{280, 2, 4}, {824, 2, 4}, {1368, 2, 4}};
constexpr Seg k09f0[] = {{20, 2, 1}, {22, 2, 1}, {24, 4, 4}, {40, 4, 4}, {56, 4, 1}};
constexpr Seg k09f1[] = {{20, 2, 1}, {22, 2, 1}, {24, 4, 4}, {40, 4, 4}, {56, 4, 1}, {64, 8, 1}, {72, 8, 1}};
constexpr Seg k0A[] = {{0, 4, 5}};
constexpr Seg k0F[] = {{0, 8, 1}, {8, 4, 1}, {16, 8, 1}, {24, 8, 1}};
constexpr Seg k10[] = {{4, 2, 1}, {264, 4, 4096}};

/* The tag: the first four bytes copied without a forced terminator, then
 * compared by two or three characters, the first match winning. */
Segs by_tag(const unsigned char *rec, uint64_t avail)
{
    char tag[4] = {0, 0, 0, 0};
    std::memcpy(tag, rec, std::min<uint64_t>(avail, sizeof tag));
    if (std::strncmp(tag, "IG", 2) == 0)
        return segs(kTagIG);
    if (std::strncmp(tag, "FIB", 3) == 0)
        return segs(kTagFIB);
    if (std::strncmp(tag, "ISC", 3) == 0)
        return segs(kTagISC);
    if (std::strncmp(tag, "CG", 2) == 0)
        return segs(kTagCG);
    return kNone;
}

Segs records_of(int sub_order, unsigned sf)
{
    switch (sub_order) {
    case 0x01:
        return sf >= 1 && sf <= 4 ? segs(k01) : kNone;
    case 0x03:
        if (sf == 0)
            return segs(k03f0);
        if (sf == 1)
            return segs(k03f1);
        if (sf <= 3)
            return segs(k03f2);
        return sf == 4 ? segs(k03f4) : kNone;
    case 0x04:
        if (sf <= 1)
            return segs(k04f0);
        return sf == 2 ? segs(k04f2) : kNone;
    case 0x05:
        return segs(k05);
    case 0x06:
        return segs(k06);
    case 0x07:
        return segs(k07);
    case 0x08:
        return segs(k04f0);
    case 0x09:
        if (sf == 0)
            return segs(k09f0);
        return sf <= 2 ? segs(k09f1) : kNone;
    case 0x0A:
        return segs(k0A);
    case 0x0F:
        return segs(k0F);
    case 0x10:
        return segs(k10);
    default:
        return kNone; /* 0x0B to 0x0E deliver records as the array sent them */
    }
}

struct Walk {
    int sub_order;
    unsigned sf;
};

void convert_one(unsigned char *rec, uint64_t avail, void *ctx)
{
    const Walk *w = static_cast<const Walk *>(ctx);
    const Segs l = w->sub_order == 0x02 ? by_tag(rec, avail) : records_of(w->sub_order, w->sf);
    if (l.n != 0 && extent(l) <= avail)
        convert_segs(rec, l);
}

/* ---- parameter modes ---- */

enum class Mode : uint8_t { None, Name, List, ListHooked, Record, CopyLength, CopyOne };

struct Query {
    int sub;
    Mode mode;
    uint16_t mode_formats; /* bit per sub-format for which the mode applies */
};

constexpr uint16_t sf(int a) { return static_cast<uint16_t>(1u << a); }

constexpr Query kQueries[] = {
    {0x01, Mode::CopyLength, sf(3)},
    {0x02, Mode::Name, sf(0)},
    {0x03, Mode::ListHooked, sf(0) | sf(1) | sf(2)},
    {0x04, Mode::Name, sf(0)},
    {0x05, Mode::List, sf(0) | sf(1) | sf(2)},
    {0x06, Mode::CopyOne, sf(1)},
    {0x07, Mode::None, 0},
    {0x08, Mode::Name, sf(0) | sf(1)},
    {0x09, Mode::CopyOne, sf(1)},
    {0x0A, Mode::CopyOne, sf(2)},
    {0x0B, Mode::Record, sf(0)},
    {0x0C, Mode::Name, sf(0)},
    {0x0D, Mode::CopyOne, sf(1)},
    {0x0E, Mode::CopyOne, sf(1)},
    {0x0F, Mode::CopyOne, sf(2)},
    {0x10, Mode::CopyOne, sf(1)},
};

constexpr uint32_t kName = 64, kNameEntry = 72, kGroupSent = 272, kGroupRecord = 280;

const Query &query_of(int sub) { return kQueries[sub - 1]; }
bool applies(const Query &q, unsigned format) { return format < 16 && (q.mode_formats & sf(static_cast<int>(format))); }

/* The u64 at 64 of each name entry goes big-endian in place (and stays so). */
int name_entries(zub_syscall_parms *p, uint32_t n)
{
    if (static_cast<uint64_t>(n) * kNameEntry > p->extra_parms_length)
        return ZUB_BAD_PARMS;
    for (uint32_t i = 0; i < n; ++i)
        swap_at(p->extra_parms_p + static_cast<size_t>(i) * kNameEntry + kName, 8);
    return 0;
}

void *alloc_zero(size_t n)
{
    return qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
}

struct Owned {
    void *ptr = nullptr;
    ~Owned()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
};

int ig_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    const Query &q = query_of(d.sub_order);
    const unsigned format = p->sys_f6_sub_format;
    const bool on = applies(q, format);
    /* The fifth argument rides in the second pointer, which 0x92xx
     * families never send. */
    auto *param = static_cast<unsigned char *>(a.second);
    zub_syscall_parms *sent = p;
    Owned copy, block;

    switch (q.mode) {
    case Mode::None:
        break;
    case Mode::Name:
        if (on && param != nullptr) {
            p->extra_parms_length = kName;
            p->extra_parms_p = param; /* the caller's request keeps pointing at the name */
        } else if (p->extra_parms_p != nullptr) {
            const int rc = name_entries(p, 1);
            if (rc != 0)
                return rc;
        }
        break;
    case Mode::List:
    case Mode::ListHooked:
        if (on && param != nullptr) {
            p->extra_parms_length = p->entry_count * kName;
            p->extra_parms_p = param;
        } else if (p->extra_parms_p != nullptr && p->entry_count != 0) {
            const int rc = name_entries(p, p->entry_count);
            if (rc != 0)
                return rc;
        }
        break;
    case Mode::Record:
        if (on) {
            p->extra_parms_length = kGroupSent;
            p->extra_parms_p = param;
            swap_at(param + 8, 4);
        } else if (p->extra_parms_p != nullptr) {
            if (p->extra_parms_length < kGroupRecord)
                return ZUB_BAD_PARMS;
            swap_at(p->extra_parms_p + 8, 4);
            swap_at(p->extra_parms_p + kGroupSent, 8);
        }
        break;
    case Mode::CopyLength:
    case Mode::CopyOne: {
        const bool length_block = q.mode == Mode::CopyLength;
        if (length_block && !(on && p->extra_parms_length != 0))
            break; /* the caller's request goes as it is */
        const bool convert = on && p->extra_parms_p != nullptr;
        /* One u64 is all the block of these queries holds. */
        if (convert && !length_block && p->extra_parms_length > 8)
            return ZUB_BAD_PARMS;
        copy.ptr = alloc_zero(sizeof *p);
        if (copy.ptr == nullptr)
            return ZUB_CALLOC_FAILURE;
        sent = static_cast<zub_syscall_parms *>(copy.ptr);
        std::memcpy(sent, p, sizeof *p);
        if (convert) {
            const uint32_t size = length_block ? p->extra_parms_length : 8;
            block.ptr = alloc_zero(size);
            if (block.ptr == nullptr)
                return ZUB_CALLOC_FAILURE;
            auto *b = static_cast<unsigned char *>(block.ptr);
            for (uint32_t i = 0; i < p->extra_parms_length / 8; ++i) {
                uint64_t v;
                std::memcpy(&v, p->extra_parms_p + static_cast<size_t>(i) * 8, 8);
                v = zub_endianize_int64(v);
                std::memcpy(b + static_cast<size_t>(i) * 8, &v, 8);
            }
            sent->extra_parms_p = b;
        }
        break;
    }
    }

    Args s = a;
    s.p = sent;
    int rc = send(d, s);

    /* The array's "no further entries" status still delivers the records it
     * carries; a failure of the transport never does. */
    const uint8_t status = a.r->order17_return_code;
    const bool accepted = status == 0x0A || (d.sub_order == 0x0C && status == 0x2E);
    const bool from_array = rc == 0 || rc == ZUB_MORE_DATA || rc == ZUB_SYSCALL_ARRAY_STATUS;
    if (from_array && accepted && a.r->number_of_records != 0) {
        a.r->order17_return_code = 0;
        rc = 0;
    }
    if (rc == 0 || rc == ZUB_MORE_DATA) {
        Walk w{d.sub_order, format};
        walk_records(d, p, a.r, 1, convert_one, &w);
    }
    return rc;
}

#define ZUB_IG_DESC(sub)                                                                                  \
    constexpr Desc k_ig_##sub{"PSCinitiatorgroup_9261_" #sub, 0x9261, 0x##sub, -1, Engine::Tm9200,         \
                              kNeedDevice | kConvertOnMore, nullptr, 0, kNoFields, 0, -101};
ZUB_IG_DESC(01)
ZUB_IG_DESC(02)
ZUB_IG_DESC(03)
ZUB_IG_DESC(04)
ZUB_IG_DESC(05)
ZUB_IG_DESC(06)
ZUB_IG_DESC(07)
ZUB_IG_DESC(08)
ZUB_IG_DESC(09)
ZUB_IG_DESC(0A)
ZUB_IG_DESC(0B)
ZUB_IG_DESC(0C)
ZUB_IG_DESC(0D)
ZUB_IG_DESC(0E)
ZUB_IG_DESC(0F)
ZUB_IG_DESC(10)
#undef ZUB_IG_DESC

int run_ig(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, unsigned char *param, zub_syscall_results *r,
           uint64_t ctx)
{
    Args a{dev, p, r, ctx};
    if (p != nullptr) {
        const Query &q = query_of(d.sub_order);
        const bool on = applies(q, p->sys_f6_sub_format);
        if ((d.sub_order == 0x0B || d.sub_order == 0x0C) && on && param == nullptr)
            a.family_ok = false;
        if (d.sub_order == 0x01 && on && p->extra_parms_length != 0 && p->extra_parms_p == nullptr)
            a.family_ok = false;
    }
    a.second = param;
    return custom(d, a, ig_body);
}

} // namespace

extern "C" {

#define ZUB_IG4(sub)                                                                                      \
    int PSCinitiatorgroup_9261_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,  \
                                     uint64_t broker_context)                                             \
    {                                                                                                     \
        return run_ig(k_ig_##sub, device, p, nullptr, r, broker_context);                                 \
    }
#define ZUB_IG5(sub)                                                                                      \
    int PSCinitiatorgroup_9261_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *param,    \
                                     zub_syscall_results *r, uint64_t broker_context)                     \
    {                                                                                                     \
        return run_ig(k_ig_##sub, device, p, param, r, broker_context);                                   \
    }
ZUB_IG4(01)
ZUB_IG5(02)
ZUB_IG5(03)
ZUB_IG5(04)
ZUB_IG5(05)
ZUB_IG4(06)
ZUB_IG4(07)
ZUB_IG5(08)
ZUB_IG4(09)
ZUB_IG4(0A)
ZUB_IG5(0B)
ZUB_IG5(0C)
ZUB_IG4(0D)
ZUB_IG4(0E)
ZUB_IG4(0F)
ZUB_IG4(10)
#undef ZUB_IG4
#undef ZUB_IG5

} // extern "C"
