/*
 * zubaccss_write.cpp - the access-control database writers: the on/off
 * switch, flags, editing sessions, and the list writes of device pools,
 * access groups, access lists, port groups, UPC and PAC lists.
 */
#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_accss.h"
#include "zub/zub_endian.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr int kBadOp = -1101;
constexpr int kNameTooLong = -1110;
constexpr size_t kWideHead = 42;
constexpr size_t kNarrowHead = 18;

void *zalloc(size_t n) { return qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

bool too_long_for(int wide, const char *name) { return !wide && strnlen(name, 32) > 8; }

void ferlin_type(unsigned char *type)
{
    if (std::strncmp(reinterpret_cast<const char *>(type), "DEVED", 5) == 0) {
        std::memset(type, 0, 8);
        std::memcpy(type, "FERLIN", 6);
    }
}

int bad_op(int op)
{
    tracef(kError, __FILE__, __LINE__, "op_code = 0x%x invalid\n", static_cast<unsigned>(op));
    return kBadOp;
}

struct Range {
    unsigned char from, length;
};

// One kind of list write: the caller's entry, what the narrow layout keeps
// of it, and the access-type field rewritten before sending.
struct ListKind {
    size_t wide_entry, narrow_entry;
    Range narrow[2];
    int ranges;
    bool pool;   // two u16 in host order, sent big-endian
    int type_at; // -1 none
    bool attr2;
    const char *block_name;
};

const ListKind kPool{4, 4, {{0, 4}}, 1, true, -1, false, "T_SYSC_ADBW_GENERIC_HDR"};
const ListKind kGroup{20, 20, {{0, 20}}, 1, false, -1, false, "T_SYSC_ADBW_GENERIC_HDR"};
const ListKind kList{40, 16, {{0, 16}}, 1, false, 0, true, "T_SYSC_ADBW_ACLCRT_HDR"};
const ListKind kPort{2, 2, {{0, 2}}, 1, false, -1, false, "T_SYSC_ADBW_GENERIC_HDR"};
const ListKind kUpc{64, 16, {{0, 8}, {32, 8}}, 2, false, -1, false, "T_SYSC_ADBW_UPCLUPD_RUN_0"};
const ListKind kPac{40, 16, {{0, 8}, {32, 8}}, 2, false, 32, false, "T_SYSC_ADBW_GENERIC_HDR"};

// Sends p with block as its extra parameter, which is cleared afterwards.
int send_block(T_ZUB_DEVICE *dev, zub_syscall_parms *p, unsigned char sub, unsigned char *block, size_t length)
{
    p->sys_f6_sub_command = sub;
    p->extra_parms_length = static_cast<uint32_t>(length);
    p->extra_parms_p = block;
    const int rc = ZUB_PerformAccessWrite(dev, p);
    if (rc < 0)
        tracef(kError, __FILE__, __LINE__, "ZUB_PerformAccessWrite of sub-order 0x%02X failed with return code: %d\n", sub,
               rc);
    p->extra_parms_length = 0;
    p->extra_parms_p = nullptr;
    return rc;
}

int write_list(const ListKind &k, T_ZUB_DEVICE *dev, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, unsigned char sub)
{
    if (rec == nullptr || p == nullptr || (rec->entry_count != 0 && rec->entries == nullptr))
        return ZUB_NULL_PARMS;
    int wide = 0, use9223 = 0;
    get_access_syscall_info(dev, p, &wide, &use9223);
    p->sys_f6_sub_format = static_cast<unsigned char>(wide);
    if (use9223 && wide) {
        p->sys_f6_sub_command = sub;
        p->extra_parms_p = reinterpret_cast<unsigned char *>(rec);
        return ZUB_PerformAccessWrite9223(dev, p);
    }
    if (too_long_for(wide, rec->name))
        return kNameTooLong;
    auto *entries = static_cast<unsigned char *>(rec->entries);
    const size_t n = rec->entry_count;
    if (k.type_at >= 0)
        for (size_t i = 0; i < n; ++i)
            ferlin_type(entries + i * k.wide_entry + k.type_at);
    const size_t head = wide ? kWideHead : kNarrowHead;
    const size_t entry = wide ? k.wide_entry : k.narrow_entry;
    const size_t length = (head + n * entry + 7) / 8 * 8;
    auto *block = static_cast<unsigned char *>(zalloc(length));
    if (block == nullptr) {
        tracef(kError, __FILE__, __LINE__, "calloc of %s buffer failed with errno = %d", k.block_name, errno);
        return ZUB_CALLOC_FAILURE;
    }
    const size_t name_w = wide ? 32 : 8;
    std::memcpy(block, rec->name, name_w);
    block[name_w] = rec->attr;
    block[name_w + 1] = k.attr2 ? rec->attr2 : 0;
    put_be16(block + head - 2, rec->entry_count);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char *from = entries + i * k.wide_entry;
        unsigned char *to = block + head + i * entry;
        if (k.pool) {
            uint16_t v[2];
            std::memcpy(v, from, 4);
            put_be16(to, v[0]);
            put_be16(to + 2, v[1]);
        } else if (wide) {
            std::memcpy(to, from, k.wide_entry);
        } else {
            size_t at = 0;
            for (int r = 0; r < k.ranges; ++r) {
                std::memcpy(to + at, from + k.narrow[r].from, k.narrow[r].length);
                at += k.narrow[r].length;
            }
        }
    }
    const int rc = send_block(dev, p, sub, block, length);
    release(block);
    return rc;
}

int delete_named(T_ZUB_DEVICE *dev, char *name, zub_syscall_parms *p, unsigned char sub)
{
    if (name == nullptr || p == nullptr)
        return ZUB_NULL_PARMS;
    int wide = 0, use9223 = 0;
    get_access_syscall_info(dev, p, &wide, &use9223);
    p->sys_f6_sub_format = static_cast<unsigned char>(wide);
    if (use9223 && wide) {
        p->sys_f6_sub_command = sub;
        p->extra_parms_p = reinterpret_cast<unsigned char *>(name);
        return ZUB_PerformAccessWrite9223(dev, p);
    }
    if (too_long_for(wide, name))
        return kNameTooLong;
    unsigned char block[32] = {0};
    std::memcpy(block, name, wide ? 32 : 8);
    return send_block(dev, p, sub, block, wide ? 32 : 8);
}

template <class Fn>
int writer(const char *name, T_ZUB_DEVICE *dev, Fn &&fn)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    return zub::framed(name, __FILE__, __LINE__, fn);
}

int switch_database(T_ZUB_DEVICE *dev, unsigned char *data, zub_syscall_parms *p, unsigned char sub)
{
    if (data == nullptr || p == nullptr)
        return ZUB_NULL_PARMS;
    // The switch has no 0x9223 form: the older write on every array.
    p->sys_f6_sub_command = sub;
    p->extra_parms_length = 16;
    p->extra_parms_p = data;
    return ZUB_PerformAccessWrite(dev, p);
}

} // namespace

extern "C" {

int ZUB_EnableDatabase(T_ZUB_DEVICE *device, unsigned char *data16, zub_syscall_parms *p)
{
    return writer("ZUB_EnableDatabase", device, [&] { return switch_database(device, data16, p, 0x06); });
}

int ZUB_DisableDatabase(T_ZUB_DEVICE *device, unsigned char *data16, zub_syscall_parms *p)
{
    return writer("ZUB_DisableDatabase", device, [&] { return switch_database(device, data16, p, 0x07); });
}

int ZUB_SetAccessFlags(T_ZUB_DEVICE *device, unsigned char *data16, zub_syscall_parms *p)
{
    return writer("ZUB_SetAccessFlags", device, [&]() -> int {
        if (data16 == nullptr || p == nullptr)
            return ZUB_NULL_PARMS;
        int use9223 = 0;
        get_access_syscall_info(device, p, nullptr, &use9223);
        p->sys_f6_sub_command = 0x09;
        p->extra_parms_p = data16;
        if (use9223)
            return ZUB_PerformAccessWrite9223(device, p);
        p->extra_parms_length = 16;
        return ZUB_PerformAccessWrite(device, p);
    });
}

int ZUB_BeginAccessSession(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *data80)
{
    return writer("ZUB_BeginAccessSession", device, [&]() -> int {
        if (data80 == nullptr || p == nullptr)
            return ZUB_NULL_PARMS;
        int use9223 = 0;
        get_access_syscall_info(device, p, nullptr, &use9223);
        p->sys_f6_sub_command = 0x01;
        if (use9223) {
            p->extra_parms_p = data80;
            return ZUB_PerformAccessWrite9223(device, p);
        }
        unsigned char copy[80];
        std::memcpy(copy, data80, sizeof copy);
        return send_block(device, p, 0x01, copy, sizeof copy);
    });
}

int ZUB_ManageAccessSession(T_ZUB_DEVICE *device, zub_syscall_parms *p, int op)
{
    return writer("ZUB_ManageAccessSession", device, [&]() -> int {
        if (op != 0x02 && op != 0x03 && op != 0x05 && op != 0x08 && op != 0x0A)
            return bad_op(op);
        if (p == nullptr)
            return ZUB_NULL_PARMS;
        int use9223 = 0;
        get_access_syscall_info(device, p, nullptr, &use9223);
        p->sys_f6_sub_command = static_cast<unsigned char>(op);
        if (use9223)
            return ZUB_PerformAccessWrite9223(device, p);
        p->sys_f6_sub_format = 0;
        const int rc = ZUB_PerformAccessWrite(device, p);
        p->extra_parms_p = nullptr;
        return rc;
    });
}

int ZUB_CreateDevicePool(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op)
{
    return writer("ZUB_CreateDevicePool", device, [&]() -> int {
        if (op != 0x81 && op != 0x82)
            return bad_op(op);
        return write_list(kPool, device, rec, p, static_cast<unsigned char>(op));
    });
}

int ZUB_CreateAccessGroup(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op)
{
    return writer("ZUB_CreateAccessGroup", device, [&]() -> int {
        if (op != 0x91 && op != 0x92)
            return bad_op(op);
        return write_list(kGroup, device, rec, p, static_cast<unsigned char>(op));
    });
}

int ZUB_CreateAccessList(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op)
{
    return writer("ZUB_CreateAccessList", device, [&]() -> int {
        if (op != 0xB1 && op != 0xB2)
            return bad_op(op);
        return write_list(kList, device, rec, p, static_cast<unsigned char>(op));
    });
}

int ZUB_CreatePortGroup(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op)
{
    return writer("ZUB_CreatePortGroup", device, [&]() -> int {
        if (op != 0xC1 && op != 0xC2)
            return bad_op(op);
        return write_list(kPort, device, rec, p, static_cast<unsigned char>(op));
    });
}

int ZUB_UpdateUPCList(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p)
{
    return writer("ZUB_UpdateUPCList", device, [&] { return write_list(kUpc, device, rec, p, 0xD1); });
}

int ZUB_UpdatePACList(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p)
{
    return writer("ZUB_UpdatePACList", device, [&] { return write_list(kPac, device, rec, p, 0xE1); });
}

int ZUB_DeleteDevicePool(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p)
{
    return writer("ZUB_DeleteDevicePool", device, [&] { return delete_named(device, name, p, 0x83); });
}

int ZUB_DeleteAccessGroup(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p)
{
    return writer("ZUB_DeleteAccessGroup", device, [&] { return delete_named(device, name, p, 0x93); });
}

int ZUB_DeleteAccessList(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p)
{
    return writer("ZUB_DeleteAccessList", device, [&] { return delete_named(device, name, p, 0xB3); });
}

int ZUB_DeletePortGroup(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p)
{
    return writer("ZUB_DeletePortGroup", device, [&] { return delete_named(device, name, p, 0xC3); });
}

int ZUB_MoveAccessGroup(T_ZUB_DEVICE *device, unsigned char *record88, zub_syscall_parms *p)
{
    return writer("ZUB_MoveAccessGroup", device, [&]() -> int {
        if (record88 == nullptr || p == nullptr)
            return ZUB_NULL_PARMS;
        int wide = 0, use9223 = 0;
        get_access_syscall_info(device, p, &wide, &use9223);
        p->sys_f6_sub_format = static_cast<unsigned char>(wide);
        if (use9223 && wide) {
            p->sys_f6_sub_command = 0x94;
            p->extra_parms_p = record88;
            return ZUB_PerformAccessWrite9223(device, p);
        }
        const char *first = reinterpret_cast<const char *>(record88);
        if (too_long_for(wide, first) || too_long_for(wide, first + 32))
            return kNameTooLong;
        unsigned char block[88] = {0};
        if (wide) {
            std::memcpy(block, record88, 88);
            return send_block(device, p, 0x94, block, 88);
        }
        std::memcpy(block, record88, 8);
        std::memcpy(block + 8, record88 + 32, 8);
        std::memcpy(block + 16, record88 + 64, 8);
        return send_block(device, p, 0x94, block, 40);
    });
}

} // extern "C"
