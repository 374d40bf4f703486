/*
 * zub_ownwalk.h - the ownership walker of the CLI result records.
 *
 * What a record owns is data: one ownership table per record kind, each row
 * naming a member and its shape (buffer, sub-record, array with its count
 * member, linked list, record held inline). One walker frees what a table
 * names, entries in index order, nested parts before the block holding
 * them. Everything is returned to the system allocator the parsers used.
 */
#ifndef ZUB_OWNWALK_H
#define ZUB_OWNWALK_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zub {
namespace own {

enum class Kind : uint8_t {
    buffer,   /* the member is freed */
    sub,      /* the member points to a record of shape, freed after what it owns */
    array,    /* the member points to count entries of shape; count member at aux */
    list,     /* the member heads a list of nodes of shape; next link at aux inside the node */
    inline_,  /* a record of shape held inside this one */
};

enum : uint8_t {
    if_count     = 0x1, /* array: only when its count member is not 0 */
    if_count_set = 0x2, /* array: only when its count is neither 0 nor -1 (not set) */
    if_kind_1    = 0x4, /* buffer: only when the 32-bit member at aux is 1 */
    count_64     = 0x8, /* the count member is 64 bits wide */
};

struct Shape;

struct Own {
    size_t off;
    Kind kind;
    uint8_t flags;
    size_t aux;
    const Shape *shape;
};

struct Shape {
    const Own *own;
    size_t n;
    size_t size;
};

constexpr Own buf(size_t off) { return {off, Kind::buffer, 0, 0, nullptr}; }
constexpr Own buf_if_kind_1(size_t off, size_t kind_off) { return {off, Kind::buffer, if_kind_1, kind_off, nullptr}; }
constexpr Own sub(size_t off, const Shape &s) { return {off, Kind::sub, 0, 0, &s}; }
constexpr Own arr(size_t off, size_t count_off, const Shape &s, uint8_t flags = 0)
{
    return {off, Kind::array, flags, count_off, &s};
}
constexpr Own list(size_t off, size_t next_off, const Shape &s) { return {off, Kind::list, 0, next_off, &s}; }
constexpr Own held(size_t off, const Shape &s) { return {off, Kind::inline_, 0, 0, &s}; }

template <size_t N>
constexpr Shape shape(const Own (&own)[N], size_t size)
{
    return {own, N, size};
}
/* Entries that own nothing: the array is one block. */
constexpr Shape plain = {nullptr, 0, 1};

inline void *get_ptr(const char *rec, size_t off)
{
    void *p;
    std::memcpy(&p, rec + off, sizeof p);
    return p;
}

inline void clear_ptr(char *rec, size_t off)
{
    void *p = nullptr;
    std::memcpy(rec + off, &p, sizeof p);
}

inline int64_t get_count(const char *rec, size_t off, uint8_t flags)
{
    if (flags & count_64) {
        uint64_t v;
        std::memcpy(&v, rec + off, sizeof v);
        return v > INT64_MAX ? -1 : static_cast<int64_t>(v);
    }
    int32_t v; /* unsigned counts of all ones read as -1: not set */
    std::memcpy(&v, rec + off, sizeof v);
    return v;
}

inline void release_members(const Shape &s, char *rec);

inline void release_array(const Shape &s, void *array, int64_t count)
{
    if (array == nullptr)
        return;
    char *base = static_cast<char *>(array);
    if (s.n != 0)
        for (int64_t i = 0; i < count; ++i)
            release_members(s, base + static_cast<size_t>(i) * s.size);
    std::free(array);
}

inline void release_record(const Shape &s, void *rec)
{
    if (rec == nullptr)
        return;
    release_members(s, static_cast<char *>(rec));
    std::free(rec);
}

/* Members are cleared as they are freed, so a record half released by a
 * failing parser never hands out a dangling pointer. */
inline void release_members(const Shape &s, char *rec)
{
    for (size_t i = 0; i < s.n; ++i) {
        const Own &o = s.own[i];
        switch (o.kind) {
        case Kind::buffer: {
            if (o.flags & if_kind_1) {
                int32_t kind;
                std::memcpy(&kind, rec + o.aux, sizeof kind);
                if (kind != 1)
                    break;
            }
            std::free(get_ptr(rec, o.off));
            clear_ptr(rec, o.off);
            break;
        }
        case Kind::sub:
            release_record(*o.shape, get_ptr(rec, o.off));
            clear_ptr(rec, o.off);
            break;
        case Kind::array: {
            int64_t count = get_count(rec, o.aux, o.flags);
            if ((o.flags & if_count) && count == 0)
                break;
            if ((o.flags & if_count_set) && (count == 0 || count == -1))
                break;
            release_array(*o.shape, get_ptr(rec, o.off), count);
            clear_ptr(rec, o.off);
            break;
        }
        case Kind::list: {
            char *node = static_cast<char *>(get_ptr(rec, o.off));
            while (node != nullptr) {
                char *next = static_cast<char *>(get_ptr(node, o.aux));
                release_members(*o.shape, node);
                std::free(node);
                node = next;
            }
            clear_ptr(rec, o.off);
            break;
        }
        case Kind::inline_:
            release_members(*o.shape, rec + o.off);
            break;
        }
    }
}

} // namespace own
} // namespace zub

#endif
