/*
 * zubaccss_read.cpp - the access-control database readers: one kind of
 * record each, handed to the caller in the wide layout whatever the array
 * speaks, narrow entries rebuilt wide.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_accss.h"
#include "zub/zub_endian.h"
#include "zubaccss_internal.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr size_t kDataArea = ZUB_SYSCALL_DATA_LEN; /* the reply's data area at either level */
constexpr size_t kWideHead = 40;
constexpr size_t kNarrowHead = 16;
constexpr int kNameTooLong = -1110;
constexpr unsigned char kNoRecords = 0x83;

enum class KeyKind { Name, Byte };

// A narrow field copied into the first bytes of its wide field; converted
// fields are 16-bit and turned to host order.
struct Field {
    unsigned char narrow_at, width, wide_at;
    bool convert;
};

struct Kind {
    const char *function;
    unsigned char sub;
    KeyKind key;
    size_t narrow_item, wide_item;
    Field fields[4];
    int field_count;
    int type_at; // the access-type field of a wide item, -1 none
    bool spaced; // narrow items taken word2 bytes apart
};

const Kind kPools{"ZUB_GetDevicePoolRecs", 0x11, KeyKind::Name, 4, 4,
                  {{0, 2, 0, true}, {2, 2, 2, true}}, 2, -1, false};
const Kind kGroups{"ZUB_GetAccessGroupRecs", 0x21, KeyKind::Name, 20, 20,
                   {{0, 12, 0, false}, {12, 8, 12, false}}, 2, -1, true};
const Kind kLists{"ZUB_GetAccessListRecs", 0x41, KeyKind::Byte, 25, 73,
                  {{0, 8, 0, false}, {8, 8, 32, false}, {16, 8, 40, false}, {24, 1, 72, false}}, 4, 32, false};
const Kind kPorts{"ZUB_GetPortGroupRecs", 0x51, KeyKind::Name, 2, 2, {{0, 2, 0, false}}, 1, -1, false};
const Kind kUpc{"ZUB_GetUPCRecs", 0x61, KeyKind::Byte, 16, 64, {{0, 8, 0, false}, {8, 8, 32, false}}, 2, -1, false};
const Kind kPac{"ZUB_GetPACRecs", 0x71, KeyKind::Byte, 16, 40, {{0, 8, 0, false}, {8, 8, 32, false}}, 2, 32, false};

void host16(unsigned char *at, uint16_t v) { std::memcpy(at, &v, 2); }
void host32(unsigned char *at, uint32_t v) { std::memcpy(at, &v, 4); }

void devoted_type(unsigned char *type)
{
    if (std::strncmp(reinterpret_cast<const char *>(type), "FERLIN", 8) == 0) {
        std::memset(type, 0, 8);
        std::memcpy(type, "DEVED", 5);
    }
}

bool all_zero(const void *p, size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

void clear_extra(zub_syscall_parms *p)
{
    p->extra_parms_length = 0;
    p->extra_parms_p = nullptr;
}

int invalid_data()
{
    tracef(kError, __FILE__, __LINE__, "Invalid syscall data found.\n");
    return ZUB_INTERNAL_ERROR;
}

const Kind kPerm3{"ZUB_GetAccessIDPermissions", 0x03, KeyKind::Byte, 25, 73,
                  {{0, 8, 0, false}, {8, 8, 32, false}, {16, 8, 40, false}, {24, 1, 72, false}}, 4, 32, false};
const Kind kPerm4{"ZUB_GetAccessIDPermissions", 0x04, KeyKind::Byte, 4, 4,
                  {{0, 2, 0, true}, {2, 2, 2, true}}, 2, -1, false};
const Kind kPerm5{"ZUB_GetAccessIDPermissions", 0x05, KeyKind::Byte, 20, 20,
                  {{0, 12, 0, false}, {12, 8, 12, false}}, 2, -1, false};

// Wide entries converted in place: head words, marked items, access types.
// An entry reaching past the data ends the walk, or (strict) fails it.
int convert_wide(const Kind &k, unsigned char *data, size_t total, bool strict = false)
{
    size_t at = 0;
    while (total - at >= kWideHead) {
        unsigned char *e = data + at;
        const uint16_t n = get_be16(e + 32);
        const size_t size = kWideHead + n * k.wide_item;
        if (size > total - at) {
            if (strict)
                return invalid_data();
            break;
        }
        host16(e + 32, n);
        host16(e + 34, get_be16(e + 34));
        host16(e + 36, get_be16(e + 36));
        for (uint16_t i = 0; i < n; ++i) {
            unsigned char *item = e + kWideHead + i * k.wide_item;
            for (int f = 0; f < k.field_count; ++f)
                if (k.fields[f].convert)
                    host16(item + k.fields[f].wide_at, get_be16(item + k.fields[f].wide_at));
            if (k.type_at >= 0)
                devoted_type(item + k.type_at);
        }
        at += size;
    }
    return 0;
}

// Narrow entries of src (total bytes) rebuilt wide into out (kDataArea);
// *written receives the length of the wide entries.
int widen(const Kind &k, const unsigned char *src, size_t total, unsigned char *out, size_t *written)
{
    size_t in = 0, put = 0;
    *written = 0;
    while (total - in >= kNarrowHead) {
        const unsigned char *e = src + in;
        const uint16_t n = get_be16(e + 8);
        const uint16_t word1 = get_be16(e + 10);
        const uint16_t word2 = get_be16(e + 12);
        const size_t narrow = kNarrowHead + n * k.narrow_item;
        if (narrow > total - in)
            return invalid_data();
        const size_t step = k.spaced ? word2 : k.narrow_item;
        if (n > 0 && kNarrowHead + (n - 1) * step + k.narrow_item > narrow)
            return invalid_data(); // items spaced past their own entry
        const size_t wide = kWideHead + n * k.wide_item;
        if (wide > kDataArea - put)
            break;
        unsigned char *o = out + put;
        std::memset(o, 0, wide);
        std::memcpy(o, e, 8);
        host16(o + 32, n);
        host16(o + 34, word1);
        host16(o + 36, word2);
        std::memcpy(o + 38, e + 14, 2);
        for (uint16_t i = 0; i < n; ++i) {
            const unsigned char *item = e + kNarrowHead + i * step;
            unsigned char *witem = o + kWideHead + i * k.wide_item;
            for (int f = 0; f < k.field_count; ++f) {
                const Field &fd = k.fields[f];
                if (fd.convert)
                    host16(witem + fd.wide_at, get_be16(item + fd.narrow_at));
                else
                    std::memcpy(witem + fd.wide_at, item + fd.narrow_at, fd.width);
            }
            if (k.type_at >= 0)
                devoted_type(witem + k.type_at);
        }
        in += narrow;
        put += wide;
        *written = put;
    }
    return 0;
}

// The narrow entries of the reply's data rebuilt wide in place.
int widen_reply(const Kind &k, zub_syscall_results *r, size_t held, size_t walk)
{
    auto *copy = static_cast<unsigned char *>(qemMallocF(kDataArea, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (copy == nullptr) {
        tracef(kError, __FILE__, __LINE__, "calloc of data32 failed with errno = %d", errno);
        return ZUB_CALLOC_FAILURE;
    }
    std::memcpy(copy, r->data, held);
    size_t written = 0;
    const int wrc = widen(k, copy, walk, r->data, &written);
    qemFreeF(copy, __FILE__, __LINE__);
    if (wrc < 0)
        return wrc;
    r->bytes_per_record = static_cast<uint32_t>(written);
    return 0;
}

int read_kind(const Kind &k, T_ZUB_DEVICE *dev, zub_syscall_parms *p, void *key, zub_syscall_results *r)
{
    if (p == nullptr || r == nullptr || key == nullptr)
        return ZUB_NULL_PARMS;
    int wide = 0, use9223 = 0;
    get_access_syscall_info(dev, p, &wide, &use9223);
    p->sys_f6_sub_format = static_cast<unsigned char>(wide);
    p->sys_f6_sub_command = k.sub;
    if (use9223 && wide)
        return ZUB_PerformAccessRead9223(dev, p, r, key);

    unsigned char name[32];
    if (k.key == KeyKind::Byte) {
        p->sys_parm_byte7 = *static_cast<unsigned char *>(key);
    } else {
        const auto *nk = static_cast<const T_ZUB_ADB_NAME_KEY *>(key);
        p->sys_parm_byte7 = nk->selector;
        if (!all_zero(nk->name, sizeof nk->name)) {
            const size_t room = wide ? 32 : 8;
            if (!wide && strnlen(nk->name, sizeof nk->name) > 8)
                return kNameTooLong;
            std::memcpy(name, nk->name, room);
            p->extra_parms_p = name;
            p->extra_parms_length = static_cast<uint32_t>(room);
        }
    }
    int rc = ZUB_PerformAccessRead(dev, p, r);
    if (k.key == KeyKind::Name && p->extra_parms_p == name)
        clear_extra(p); // never leave our buffer in the caller's request
    if (rc < 0) {
        tracef(kError, __FILE__, __LINE__, "%s: ZUB_PerformAccessRead failed with return code: %d\n", k.function, rc);
        return rc;
    }
    const uint32_t total = r->bytes_per_record;
    if (total == 0 || r->order17_return_code == kNoRecords) {
        if (!wide)
            r->bytes_per_record = 0;
        return rc;
    }
    // Never read past the data area, however large the reply says it is.
    const size_t held = std::min<uint64_t>(kDataArea, static_cast<uint64_t>(r->number_of_records) * total);
    const size_t walk = std::min<size_t>(total, held);
    if (wide) {
        int crc = convert_wide(k, r->data, std::min<size_t>(total, kDataArea));
        return crc < 0 ? crc : rc;
    }
    const int wrc = widen_reply(k, r, held, walk);
    return wrc < 0 ? wrc : rc;
}

template <class Fn>
int reader(const char *name, T_ZUB_DEVICE *dev, Fn &&fn)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    return zub::framed(name, __FILE__, __LINE__, fn);
}

} // namespace

namespace zub::adb {

int convert_permissions(int action, int wide, zub_syscall_results *r)
{
    const Kind &k = action == 3 ? kPerm3 : action == 4 ? kPerm4 : kPerm5;
    const uint32_t total = r->bytes_per_record;
    if (wide)
        return convert_wide(k, r->data, std::min<size_t>(total, kDataArea), true);
    const size_t held = std::min<uint64_t>(kDataArea, static_cast<uint64_t>(std::max<uint32_t>(r->number_of_records, 1)) * total);
    return widen_reply(k, r, held, std::min<size_t>(total, held));
}

} // namespace zub::adb

extern "C" {

int ZUB_GetDevicePoolRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_NAME_KEY *key, zub_syscall_results *r)
{
    return reader(kPools.function, device, [&] { return read_kind(kPools, device, p, key, r); });
}

int ZUB_GetAccessGroupRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_NAME_KEY *key, zub_syscall_results *r)
{
    return reader(kGroups.function, device, [&] { return read_kind(kGroups, device, p, key, r); });
}

int ZUB_GetPortGroupRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_NAME_KEY *key, zub_syscall_results *r)
{
    return reader(kPorts.function, device, [&] { return read_kind(kPorts, device, p, key, r); });
}

int ZUB_GetAccessListRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r)
{
    return reader(kLists.function, device, [&] { return read_kind(kLists, device, p, key, r); });
}

int ZUB_GetUPCRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r)
{
    return reader(kUpc.function, device, [&] { return read_kind(kUpc, device, p, key, r); });
}

int ZUB_GetPACRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r)
{
    return reader(kPac.function, device, [&] { return read_kind(kPac, device, p, key, r); });
}

int ZUB_GetAccessTypeRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_TYPE_KEY *key, zub_syscall_results *r)
{
    return reader("ZUB_GetAccessTypeRecs", device, [&]() -> int {
        if (p == nullptr || r == nullptr || key == nullptr)
            return ZUB_NULL_PARMS;
        int use9223 = 0;
        get_access_syscall_info(device, p, nullptr, &use9223);
        p->sys_f6_sub_command = 0x31;
        if (use9223)
            return ZUB_PerformAccessRead9223(device, p, r, key);
        unsigned char type[8] = {0};
        p->sys_parm_byte7 = key->selector;
        if (!all_zero(key->type, sizeof key->type)) {
            if (std::strncmp(key->type, "DEVED", 5) == 0)
                std::memcpy(type, "FERLIN", 6);
            else
                std::memcpy(type, key->type, 8);
            p->extra_parms_p = type;
            p->extra_parms_length = 8;
        }
        const int rc = ZUB_PerformAccessRead(device, p, r);
        if (p->extra_parms_p == type)
            clear_extra(p);
        if (rc < 0) {
            tracef(kError, __FILE__, __LINE__, "ZUB_GetAccessTypeRecs: ZUB_PerformAccessRead failed with return code: %d\n", rc);
            return rc;
        }
        if (r->order17_return_code == kNoRecords)
            return rc;
        const size_t total = std::min<size_t>(r->bytes_per_record, kDataArea);
        size_t at = 0;
        while (total - at >= kNarrowHead) {
            unsigned char *e = r->data + at;
            const uint16_t n = get_be16(e + 8);
            const size_t size = kNarrowHead + n * 4u;
            if (size > total - at)
                return invalid_data();
            host16(e + 8, n);
            host16(e + 10, get_be16(e + 10));
            host16(e + 12, get_be16(e + 12));
            for (uint16_t i = 0; i < n; ++i)
                host16(e + kNarrowHead + 4u * i, get_be16(e + kNarrowHead + 4u * i));
            devoted_type(e);
            at += size;
        }
        return rc;
    });
}

int ZUB_GetAccessStats(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r)
{
    return reader("ZUB_GetAccessStats", device, [&]() -> int {
        if (p == nullptr || r == nullptr || key == nullptr)
            return ZUB_NULL_PARMS;
        int use9223 = 0;
        get_access_syscall_info(device, p, nullptr, &use9223);
        p->sys_f6_sub_command = 0x81;
        if (use9223)
            return ZUB_PerformAccessRead9223(device, p, r, key);
        p->sys_parm_byte7 = *key;
        const int rc = ZUB_PerformAccessRead(device, p, r);
        for (size_t at : {8u, 12u, 16u, 20u, 24u, 32u})
            host32(r->data + at, get_be32(r->data + at));
        return rc;
    });
}

} // extern "C"
