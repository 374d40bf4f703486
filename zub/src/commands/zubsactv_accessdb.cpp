/*
 * zubsactv_accessdb.cpp - writers of the array's access-control database
 * (0x9223: session steps, flags, device pools, access groups and lists,
 * port groups, host-to-port and access-type lists), the classic write
 * 0x8144 and the device-buffer init 0x9227/0xA1, on the command frame.
 */
#include "zub/zub_sactv.h"

#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr uint16_t kAccessDb = 0x9223;
constexpr int kListMemClass = 55;
constexpr size_t kHeader = 40;     /* name 0:32, flags 32 and 33, zero 34:4, count 38:2 BE */
constexpr size_t kCountAt = 38;
constexpr size_t kItemCountAt = 40; /* the caller's named list: u16 item count, host order */
constexpr size_t kItemsAt = 48;     /* ... and the pointer to its items */

enum class Shape { Pool, Group, Access, Port, HostPort, AccessType };

struct ShapeInfo {
    uint16_t item_size, entry_size, per_call;
};

constexpr ShapeInfo shape_info(Shape s)
{
    switch (s) {
    case Shape::Pool:
        return {4, 8, 256};
    case Shape::Group:
        return {20, 44, 256};
    case Shape::Access:
        return {40, 40, 300};
    case Shape::Port:
        return {2, 2, 256};
    case Shape::HostPort:
        return {64, 64, 256};
    case Shape::AccessType:
        return {40, 40, 256};
    }
    return {0, 0, 0};
}

/* The block the list builders allocate: the header and one call's entries. */
constexpr size_t block_size(Shape s) { return kHeader + size_t{shape_info(s).per_call} * shape_info(s).entry_size; }
static_assert(block_size(Shape::Pool) == 2088 && block_size(Shape::Group) == 11304 &&
                  block_size(Shape::Access) == 12040 && block_size(Shape::Port) == 552 &&
                  block_size(Shape::HostPort) == 16424 && block_size(Shape::AccessType) == 10280,
              "list block sizes");

struct FixedRow {
    uint16_t size, copied;
};
struct ListRow {
    Shape shape;
    uint8_t sub_order;
};

/* The bounded copy of a text field; a cut is not reported (the array gets
 * the prefix). */
void text(unsigned char *dst, size_t width, const unsigned char *src, size_t limit)
{
    (void)qemStrncpy_cf(reinterpret_cast<char *>(dst), width, reinterpret_cast<const char *>(src), limit, __FILE__,
                        __LINE__, 0);
}

void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

/* Callers name the array-to-array copy feature "DEVED"; the array knows it
 * as "FERLIN". */
void rewrite_copy_feature(unsigned char *name8)
{
    if (std::memcmp(name8, "DEVED", 5) == 0) {
        std::memset(name8, 0, 8);
        std::memcpy(name8, "FERLIN", 6);
    }
}

void make_entry(Shape s, unsigned char *e, const unsigned char *item)
{
    switch (s) {
    case Shape::Pool: {
        uint16_t a, b;
        std::memcpy(&a, item, 2);
        std::memcpy(&b, item + 2, 2);
        put_be32(e, a);
        put_be32(e + 4, b);
        break;
    }
    case Shape::Group:
        text(e, 12, item, 12);
        text(e + 12, 32, item + 12, 8);
        break;
    case Shape::Access:
        text(e, 8, item, 8);
        rewrite_copy_feature(e);
        text(e + 8, 32, item + 8, 32);
        break;
    case Shape::Port:
        std::memcpy(e, item, 2);
        break;
    case Shape::HostPort:
        text(e, 32, item, 32);
        text(e + 32, 32, item + 32, 32);
        break;
    case Shape::AccessType: {
        text(e, 32, item, 32);
        std::memset(e + 32, 0, 8);
        for (size_t i = 0; i < 8 && item[32 + i] != 0; ++i)
            e[32 + i] = item[32 + i];
        break;
    }
    }
}

int fixed_body(const Desc &d, Args &a)
{
    const auto *row = static_cast<const FixedRow *>(a.family);
    /* The caller's block is read whole: a null one would be read through. */
    if (a.p->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    unsigned char block[112] = {};
    std::memcpy(block, a.p->extra_parms_p, row->copied);
    zub_syscall_parms copy = *a.p;
    copy.syscall_id = kAccessDb;
    copy.sys_f6_sub_command = static_cast<unsigned char>(d.sub_order);
    copy.extra_parms_p = block;
    copy.extra_parms_length = row->size;
    const int rc = call_engine(d, a.dev, &copy, a.r, a.ctx, 0);
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}

int list_body(const Desc &d, Args &a)
{
    const auto *row = static_cast<const ListRow *>(a.family);
    const ShapeInfo info = shape_info(row->shape);
    const unsigned char *named = a.p->extra_parms_p;
    if (named == nullptr)
        return ZUB_MISSING_PARM;
    uint16_t items_left;
    const unsigned char *item;
    std::memcpy(&items_left, named + kItemCountAt, 2);
    std::memcpy(&item, named + kItemsAt, sizeof item);
    if (items_left > 0 && item == nullptr)
        return ZUB_MISSING_PARM;

    const size_t size = block_size(row->shape);
    auto *block = static_cast<unsigned char *>(qemMallocF(size, kListMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (block == nullptr)
        return d.alloc_rc;
    zub_syscall_parms copy = *a.p;
    copy.syscall_id = kAccessDb;
    copy.sys_f6_sub_command = row->sub_order;
    copy.extra_parms_p = block;
    text(block, 32, named, 32);
    block[32] = named[32];
    if (row->shape == Shape::Access)
        block[33] = named[33];

    int rc = 0;
    do {
        const uint16_t n = items_left > info.per_call ? info.per_call : items_left;
        items_left = static_cast<uint16_t>(items_left - n);
        block[kCountAt] = static_cast<unsigned char>(n >> 8);
        block[kCountAt + 1] = static_cast<unsigned char>(n);
        for (uint16_t i = 0; i < n; ++i, item += info.item_size)
            make_entry(row->shape, block + kHeader + size_t{i} * info.entry_size, item);
        /* The header and this call's entries only: nothing past the block,
         * and no entries of an earlier, fuller call. */
        copy.extra_parms_length = round8(static_cast<uint32_t>(kHeader + size_t{n} * info.entry_size));
        rc = call_engine(d, a.dev, &copy, a.r, a.ctx, 0);
        if (rc < 0) {
            failure_trace(d, rc, a.r);
            break;
        }
    } while (items_left > 0 && rc == 0);
    qemFreeF(block, __FILE__, __LINE__);
    return rc;
}

#define ZUB_ACCESSDB_PLAIN(name, code, sub_order, engine)                                                     \
    const Desc k_##name{#name, code, sub_order, -1, Engine::engine, 0, nullptr, 0, kNoFields, 0, -9, 0, 0, 0, \
                        nullptr, ParamMode::Copy, FailStyle::Frame, 0};
#define ZUB_ACCESSDB_FIXED(name, sub_order, block_size, copied)                                               \
    const Desc k_##name{#name, kAccessDb, sub_order, -1, Engine::Tm9200, kCodeInBody, nullptr, 0, kNoFields, 0, \
                        -9, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::FirstLine, 250};                     \
    const FixedRow r_##name{block_size, copied};                                                              \
    static_assert(copied <= block_size && block_size <= 112, "fixed block");
#define ZUB_ACCESSDB_LIST(name, sub_order, shape)                                                             \
    const Desc k_##name{#name, kAccessDb, sub_order, -1, Engine::Tm9200, kCodeInBody | kNeedDevice, nullptr, 0, \
                        kNoFields, 0, -9, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::FirstLine, 100};       \
    const ListRow r_##name{Shape::shape, sub_order};
#include "zubsactv_accessdb.def"

/* The classic road: the caller's sub-order and block, both trace lines. */
const Desc k_ASCaccesswr{"ASCaccesswr", 0x8144, -1, -1, Engine::Complex, 0, nullptr, 0, kNoFields, 0, -9};

} // namespace

extern "C" {

#define ZUB_ACCESSDB_PLAIN(name, code, sub_order, engine)                                                      \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)     \
    {                                                                                                          \
        return build(k_##name, Args{device, p, r, broker_context});                                            \
    }
#define ZUB_ACCESSDB_FIXED(name, sub_order, block_size, copied)                                                \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)     \
    {                                                                                                          \
        Args a{device, p, r, broker_context};                                                                  \
        a.family = const_cast<FixedRow *>(&r_##name);                                                          \
        return custom(k_##name, a, fixed_body);                                                                \
    }
#define ZUB_ACCESSDB_LIST(name, sub_order, shape)                                                              \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)     \
    {                                                                                                          \
        Args a{device, p, r, broker_context};                                                                  \
        a.family = const_cast<ListRow *>(&r_##name);                                                           \
        return custom(k_##name, a, list_body);                                                                 \
    }
#include "zubsactv_accessdb.def"

int ASCaccesswr(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return build(k_ASCaccesswr, Args{device, p, r});
}

} // extern "C"
