/*
 * zubspass_accessdb.cpp - readers of the array's access-control database:
 * the 0x9223 queries (rows of zubspass_accessdb.def), which send a private
 * request copy and translate the array's record into the older host
 * layout, and the classic check and read queries 0x0182 and 0x0175.
 */
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_memcache.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr uint16_t kAccessDb = 0x9223;
constexpr int kMemClass = 55;
constexpr int kValueTooWide = -36;  /* an entry's second value does not fit the host's 16 bits */
constexpr uint32_t kPerCall = 256;  /* check entries per call */
constexpr size_t kCheckHead = 16;   /* key 0:8, tag 8:4, entry count 12:2, item count 14:2 */
constexpr size_t kListHead = 40;    /* name 0:32, count 32:2, 34:2, 36:2, byte 38 */
constexpr size_t kTypesHead = 16;   /* access type 0:8, count 8:2, 10:2, 12:2, byte 14 */
constexpr size_t kStatsHost = 112, kStatsArray = 112;
constexpr int kFromArray = 2;       /* direction of the text hook */

enum class Record : uint8_t { Check, List73_104, Pairs, List20_48, List73_41, List2, List64, List40, Types, Stats };
enum class Send : uint8_t { Check1, Check2, Caller, Name32, Name32OrNone, Type8OrNone, Zero32, Zero32Keep };

struct Row {
    uint8_t sub_order;
    Record record;
    Send block;
};

/* What the body gets: the row and the caller's buffers record. */
struct Call {
    const Row *row;
    T_SYSC_ADBR_BUFFERS *b;
};

void put16(unsigned char *p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }

/* The copy feature's access type is "DEVED" to callers and "FERLIN" to
 * the array; the host side is matched on its first five characters. */
void name_to_array(unsigned char *dst8, const unsigned char *src8)
{
    if (std::memcmp(src8, "DEVED", 5) == 0) {
        std::memset(dst8, 0, 8);
        std::memcpy(dst8, "FERLIN", 6);
        return;
    }
    std::memcpy(dst8, src8, 8);
}
void name_from_array(unsigned char *dst8, const unsigned char *src8)
{
    if (std::memcmp(src8, "FERLIN", 6) == 0) {
        (void)qemStrncpy_cf(reinterpret_cast<char *>(dst8), 8, "DEVED", 8, __FILE__, __LINE__, 0);
        return;
    }
    std::memcpy(dst8, src8, 8);
}
void text(unsigned char *dst, const unsigned char *src, size_t n)
{
    std::memcpy(dst, src, n);
    (void)sutil_handle_ebcdic(dst, static_cast<int>(n), kFromArray);
}

/* The record area of a reply block as the caller's request chooses it. */
struct Area {
    unsigned char *p;
    uint64_t room;
};
Area area_of(const zub_syscall_parms *caller, zub_syscall_results *r)
{
    if (caller->use_ext_data_buff_f == 1)
        return Area{r->ext_data_buffer, r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : 0};
    return Area{r->data, sizeof r->data};
}

/* One list entry: host entry from array entry; non-zero stops the list. */
int entry(Record rec, unsigned char *h, unsigned char *a)
{
    switch (rec) {
    case Record::List73_104:
        text(h, a, 32);
        name_from_array(h + 32, a + 32);
        text(h + 40, a + 64, 32);
        h[72] = a[96];
        return 0;
    case Record::Pairs: {
        /* Both values are turned to host order where they lie. */
        const uint32_t first = get_be32(a), second = get_be32(a + 4);
        put32(a, first);
        put32(a + 4, second);
        if (second > 0xFFFFu)
            return kValueTooWide;
        put16(h, static_cast<uint16_t>(first));
        put16(h + 2, static_cast<uint16_t>(second));
        return 0;
    }
    case Record::List20_48:
        std::memcpy(h, a, 12);
        text(h + 12, a + 16, 8);
        return 0;
    case Record::List73_41:
        std::memset(h, 0, 32);
        name_from_array(h + 32, a);
        text(h + 40, a + 8, 32);
        h[72] = a[40];
        return 0;
    case Record::List2:
        std::memcpy(h, a, 2);
        return 0;
    case Record::List64:
        text(h, a, 64);
        return 0;
    case Record::List40:
        text(h, a, 32);
        name_from_array(h + 32, a + 32);
        return 0;
    default:
        return 0;
    }
}

struct Strides {
    size_t host, array;
};
Strides strides(Record rec)
{
    switch (rec) {
    case Record::List73_104:
        return {73, 104};
    case Record::Pairs:
        return {4, 8};
    case Record::List20_48:
        return {20, 48};
    case Record::List73_41:
        return {73, 41};
    case Record::List2:
        return {2, 2};
    case Record::List64:
        return {64, 64};
    case Record::List40:
        return {40, 40};
    default:
        return {0, 0};
    }
}

/* Entries that lie wholly inside both areas (and the array's count). */
uint64_t entries_inside(uint64_t count, size_t head, Strides s, const Area &h, const Area &a)
{
    const uint64_t by_host = (h.room - head) / s.host, by_array = (a.room - head) / s.array;
    return std::min({count, by_host, by_array});
}

int translate(Record rec, const Area &h, const Area &a)
{
    switch (rec) {
    case Record::Check:
        if (h.room < 8 || a.room < 8)
            return 0;
        h.p[0] = a.p[0];
        put32(h.p + 4, get_be32(a.p + 4));
        return 0;
    case Record::Types: {
        if (h.room < kTypesHead || a.room < kTypesHead)
            return 0;
        name_from_array(h.p, a.p);
        const uint16_t count = get_be16(a.p + 8);
        for (size_t off = 8; off < 14; off += 2)
            put16(h.p + off, get_be16(a.p + off));
        h.p[14] = a.p[14];
        /* The entries' u16 stays in the array's byte order. */
        const uint64_t n = entries_inside(count, kTypesHead, Strides{4, 4}, h, a);
        std::memcpy(h.p + kTypesHead, a.p + kTypesHead, n * 4);
        return 0;
    }
    case Record::Stats:
        if (h.room < kStatsHost || a.room < kStatsArray)
            return 0;
        std::memcpy(h.p, a.p, 3);
        h.p[3] = a.p[4];
        h.p[4] = a.p[3];
        put32(h.p + 8, 0);
        put32(h.p + 12, 0);
        put32(h.p + 16, get_be32(a.p + 8));
        put32(h.p + 20, get_be32(a.p + 12));
        put32(h.p + 24, get_be32(a.p + 16));
        h.p[29] = a.p[5];
        h.p[30] = a.p[6];
        put32(h.p + 32, get_be32(a.p + 20));
        std::memcpy(h.p + 48, a.p + 48, 64);
        return 0;
    default:
        break;
    }
    if (h.room < kListHead || a.room < kListHead)
        return 0;
    text(h.p, a.p, 32);
    const uint16_t count = get_be16(a.p + 32);
    for (size_t off = 32; off < 38; off += 2)
        put16(h.p + off, get_be16(a.p + off));
    h.p[38] = a.p[38];
    const Strides s = strides(rec);
    const uint64_t n = entries_inside(count, kListHead, s, h, a);
    for (uint64_t i = 0; i < n; ++i) {
        const int rc = entry(rec, h.p + kListHead + i * s.host, a.p + kListHead + i * s.array);
        if (rc != 0)
            return rc;
    }
    return 0;
}

/* The check blocks of _01 and _02, 256 entries a call. */
int check_calls(const Desc &d, Args &a, const Call &c, zub_syscall_parms *copy)
{
    const auto *in = static_cast<const T_SYSC_ADBR_CHECK_PARMS *>(c.b->parms_p);
    const bool kind1 = c.row->block == Send::Check1;
    if ((in->entry_count != 0 && in->entries == nullptr) || (kind1 && in->access_type == nullptr) ||
        (!kind1 && in->item_count != 0 && in->items == nullptr))
        return ZUB_MISSING_PARM;
    const size_t tail = kind1 ? 8 : size_t{8} * in->item_count;
    const size_t size = kCheckHead + kPerCall * 8 + tail;
    auto *buf = static_cast<unsigned char *>(qemMallocF(size, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (buf == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    copy->extra_parms_p = buf;
    std::memcpy(buf, in->key, 8);
    std::memcpy(buf + 8, in->tag, 4);
    put_be16(buf + 14, in->item_count);
    /* _02's whole item list follows every call's entries: each call is a
     * complete check of its entries against the same items. */
    const uint32_t *next = in->entries;
    uint32_t remaining = in->entry_count;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, kPerCall);
        remaining -= n;
        put_be16(buf + 12, kind1 ? static_cast<uint16_t>(n) : in->entry_count);
        unsigned char *at = buf + kCheckHead;
        for (uint32_t i = 0; i < n; ++i, next += 2, at += 8) {
            put_be32(at, next[0]);
            put_be32(at + 4, next[1]);
        }
        if (kind1) {
            name_to_array(at, reinterpret_cast<const unsigned char *>(in->access_type));
            copy->extra_parms_length = static_cast<uint32_t>(kCheckHead + 8 + 8 * size_t{n});
        } else {
            for (uint32_t j = 0; j < in->item_count; ++j, at += 8) {
                const unsigned char *item = in->items + 8 * size_t{j};
                uint16_t v;
                std::memcpy(&v, item + 4, 2);
                std::memset(at, 0, 4);
                put_be16(at + 4, v);
                at[6] = item[6];
                at[7] = 0;
            }
            copy->extra_parms_length = static_cast<uint32_t>(kCheckHead + 8 * (size_t{n} + in->item_count));
        }
        rc = call_engine(d, a.dev, copy, c.b->array_results_p, a.ctx, 0);
        if (rc < 0) {
            failure_trace(d, rc, c.b->array_results_p);
            break;
        }
    } while (remaining > 0 && rc == 0);
    qemFreeF(buf, __FILE__, __LINE__);
    return rc;
}

int adb_body(const Desc &d, Args &a)
{
    const Call &c = *static_cast<const Call *>(a.family);
    const auto *in = static_cast<const unsigned char *>(c.b->parms_p);
    zub_syscall_parms copy = *a.p;
    copy.syscall_id = kAccessDb;
    copy.sys_f6_sub_command = c.row->sub_order;
    copy.sys_f6_sub_format = 0;
    unsigned char block[32] = {};

    int rc = 0;
    switch (c.row->block) {
    case Send::Check1:
    case Send::Check2:
        rc = check_calls(d, a, c, &copy);
        break;
    case Send::Caller:
        break;
    case Send::Name32:
    case Send::Name32OrNone:
        copy.sys_parm4 = in[32];
        if (c.row->block == Send::Name32OrNone && in[0] == 0) {
            copy.extra_parms_length = 0;
            copy.extra_parms_p = nullptr;
            break;
        }
        std::memcpy(block, in, 32);
        (void)sutil_handle_ebcdic(block, 32, 1);
        copy.extra_parms_length = 32;
        copy.extra_parms_p = block;
        break;
    case Send::Type8OrNone:
        copy.sys_parm4 = in[8];
        if (in[0] == 0) {
            copy.extra_parms_length = 0;
            copy.extra_parms_p = nullptr;
            break;
        }
        name_to_array(block, in);
        copy.extra_parms_length = 8;
        copy.extra_parms_p = block;
        break;
    case Send::Zero32:
    case Send::Zero32Keep:
        if (c.row->block == Send::Zero32)
            copy.sys_parm4 = in[0];
        copy.extra_parms_length = 32;
        copy.extra_parms_p = block;
        break;
    }
    const bool check = c.row->block == Send::Check1 || c.row->block == Send::Check2;
    if (!check) {
        rc = call_engine(d, a.dev, &copy, c.b->array_results_p, a.ctx, 0);
        if (rc < 0)
            failure_trace(d, rc, c.b->array_results_p);
    }
    if (rc == 0 || rc == ZUB_MORE_DATA) {
        const int trc = translate(c.row->record, area_of(a.p, c.b->host_results_p),
                                  area_of(a.p, c.b->array_results_p));
        if (trc != 0)
            rc = trc;
    }
    /* The permission reader answers from this cache with success: only a
     * read the array answered with 0 may be stored. */
    if (c.row->sub_order == 0x03 && rc == 0)
        (void)ZUB_MemCacheSyscallResultsSet(a.p, c.b->host_results_p);
    return rc;
}

#define ZUB_ADB_QUERY(name, sub_order, record, block)                                                           \
    const Desc k_##name{#name, kAccessDb, sub_order, 0, Engine::Tm9200, kCodeInBody | kNeedDevice, nullptr, 0, \
                        kNoFields, 0, ZUB_SYSCALL_NO_MEMORY, 0, 0, 0, nullptr, ParamMode::Copy,                 \
                        Send::block == Send::Check1 || Send::block == Send::Check2 ? FailStyle::FirstLine      \
                                                                                   : FailStyle::None,          \
                        100};                                                                                   \
    const Row r_##name{sub_order, Record::record, Send::block};
#include "zubspass_accessdb.def"

/* The classic road: the caller's request and block, the reply as sent. */
constexpr uint32_t kThreeArgForm = kSecondFromArgs | kNeedDevice;
const Desc k_PSCaccessok{"PSCaccessok", 0x0182, -1, -1, Engine::Complex, kThreeArgForm, nullptr, 0, kNoFields, 0,
                         ZUB_CALLOC_FAILURE};
const Desc k_PSCaccessrd{"PSCaccessrd", 0x0175, -1, -1, Engine::Complex, kThreeArgForm, nullptr, 0, kNoFields, 0,
                         ZUB_CALLOC_FAILURE};

int run(const Desc &d, const Row &row, T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b,
        uint64_t ctx)
{
    Call c{&row, b};
    Args a{device, p, b != nullptr ? b->host_results_p : nullptr, ctx};
    const bool reads_parms = row.block != Send::Caller && row.block != Send::Zero32Keep;
    a.family_ok = b != nullptr && b->host_results_p != nullptr && b->array_results_p != nullptr &&
                  (!reads_parms || b->parms_p != nullptr);
    a.family = &c;
    return custom(d, a, adb_body);
}

} // namespace

extern "C" {

#define ZUB_ADB_QUERY(name, sub_order, record, block)                                                            \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context)        \
    {                                                                                                            \
        return run(k_##name, r_##name, device, p, b, broker_context);                                            \
    }
#include "zubspass_accessdb.def"

int PSCaccessok(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCaccessok, Args{device, p, r});
}

int PSCaccessrd(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCaccessrd, Args{device, p, r});
}

} // extern "C"
