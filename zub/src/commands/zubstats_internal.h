/*
 * zubstats_internal.h - what the statistics collector's files share: the
 * microcode levels it decides by, request preparation, the list-query
 * buffers and the bounded fixed-stride record walk.
 */
#ifndef ZUBSTATS_INTERNAL_H
#define ZUBSTATS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zub/zub_stats.h"

namespace zub {
namespace stats {

/* The microcode levels the collector decides by, all in one place. The
 * major level is compared as an unsigned 16-bit number. */
namespace level {
constexpr uint16_t kVqlr2From = 0x5772;     /* replication-target statistics exist */
constexpr uint16_t kUtilAbove = 0x5771;     /* director utilisation exists above this */
constexpr uint16_t kFeNewFormat = 0x5773;   /* classic front-end type 2 sub-format 2, device sub-format 4 */
constexpr uint16_t kClassicUpTo = 0x5873;   /* classic 0x0187 up to here, 0x920B from 0x5874 */
constexpr uint16_t k920BFirst = 0x5874;
constexpr uint16_t k920BSecond = 0x5875;
constexpr uint16_t k920BThird = 0x5876;
constexpr uint16_t kMinor157 = 0x157;       /* minor-level steps inside those levels */
constexpr uint16_t kMinor175 = 0x175;
constexpr uint16_t kMinor238 = 0x238;
constexpr uint16_t kMinor265 = 0x265;
} // namespace level

struct Levels {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint8_t feature = 0;
    bool classic() const { return major <= level::kClassicUpTo; }
};
Levels levels_of(const T_ZUB_DISCOVER_DATA *d);

constexpr size_t kListBuffer = 0xA0400;
constexpr uint32_t kAllEntries = 0xFFFF;

/* Maps the array's director type to the one kept in the entries. */
int convert_dir_type(unsigned char array_type);
/* Prepares a request from the options' route (always 0). */
int setup_basic_syscall_parms(const T_ZUB_STATISTICS_OPTIONS *o, zub_syscall_parms *p);

/* A zero-filled block of the runtime's allocator (class 55), freed on every
 * way out unless released. */
struct Block {
    void *ptr = nullptr;
    explicit Block(size_t n = 0);
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    void reset(size_t n);
    void *release()
    {
        void *p = ptr;
        ptr = nullptr;
        return p;
    }
};
void *alloc_zero(size_t n);
void release(void *p);

/* One list query: its request, a reply block and an external buffer. */
struct ListQuery {
    zub_syscall_parms p{};
    Block reply;
    Block buffer;
    size_t size = 0;
    zub_syscall_results *r() const { return static_cast<zub_syscall_results *>(reply.ptr); }
    /* Allocates both (false when either fails) and prepares the request for
     * a list into the external buffer. */
    bool open(const T_ZUB_STATISTICS_OPTIONS *o, uint16_t code, uint8_t sub, int sub_format, size_t buffer_size,
              uint32_t entry_count = kAllEntries);
    /* Replaces the buffer by a zeroed one of `n` bytes (false on failure). */
    bool regrow(size_t n);
    const unsigned char *records() const { return static_cast<const unsigned char *>(buffer.ptr); }
};

/* Records that a walk at `stride` may read `extent` bytes of (extent at
 * least the stride): the reply's count, bounded by the bytes delivered
 * and by the buffer. */
size_t walk_count(const zub_syscall_results *r, size_t buffer, size_t stride, size_t extent);

/* Host-order reads of a converted record. */
struct Rec {
    const unsigned char *b;
    uint8_t u8(size_t off) const { return b[off]; }
    uint16_t u16(size_t off) const
    {
        uint16_t v;
        std::memcpy(&v, b + off, 2);
        return v;
    }
    uint32_t u32(size_t off) const
    {
        uint32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
    }
    uint64_t u64(size_t off) const
    {
        uint64_t v;
        std::memcpy(&v, b + off, 8);
        return v;
    }
};

using T920B = T_ZUB_920B_FN;
int call_list(T920B fn, const T_ZUB_STATISTICS_OPTIONS *o, ListQuery &q);
int call_classic_all(const T_ZUB_STATISTICS_OPTIONS *o, ListQuery &q);

int get_dir_data(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o);
int get_vqlr2_data(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o);
int get_device_data(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o);

} // namespace stats
} // namespace zub

#endif
