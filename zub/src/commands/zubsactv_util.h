/*
 * zubsactv_util.h - what the state-changing command families share: their
 * descriptors (zubsactv.def, defined in zubsactv.cpp) and the helpers of
 * the hand-written bodies.
 */
#ifndef ZUBSACTV_UTIL_H
#define ZUBSACTV_UTIL_H

#include <cstddef>
#include <cstdint>

#include "qem/qem_mem.h"
#include "zubcmdframe_internal.h"

namespace zub {
namespace sactv {

#define ZUB_SACTV_92XX(name, kind, code, sub_order, flags, records) extern const cmd::Desc k_##name;
#define ZUB_SACTV_DESC(name, label, code, sub_order, sub_format, engine, flags, records) \
    extern const cmd::Desc k_##name;
#include "zubsactv.def"

/* The two failure lines of a family whose first line is not the frame's
 * own: fmt takes the engine result; then "order17 rc = %x". */
void failure_lines(const char *fmt, int rc, const zub_syscall_results *r) noexcept;
/* One error-level line with an errno, while tracing is on. */
void errno_line(const char *fmt, int err) noexcept;
/* One line of the given kind, while tracing is on. */
void line(uint64_t kind, const char *text) noexcept;

/* Host-order stores into a caller's byte record. */
void store16(unsigned char *p, uint16_t v) noexcept;
void store32(unsigned char *p, uint32_t v) noexcept;
/* Reverse the bytes of a 2- or 4-byte field in place. */
void swap16(unsigned char *p) noexcept;
void swap32(unsigned char *p) noexcept;

/* A block of the runtime's allocator, zero-filled, freed on every way out;
 * charged to the caller's file and line. */
struct Mem {
    explicit Mem(size_t n, const char *file = __builtin_FILE(), int line = __builtin_LINE())
        : ptr(static_cast<unsigned char *>(
              n != 0 ? qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, file, line) : nullptr)),
          file_(file), line_(line)
    {
    }
    ~Mem()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, file_, line_);
    }
    Mem(const Mem &) = delete;
    Mem &operator=(const Mem &) = delete;
    unsigned char *ptr;

private:
    const char *file_;
    int line_;
};

/* A layout assembled at compile time from runs of equal fields; overflowing
 * N fails the build. */
template <size_t N>
struct FieldSetOf {
    cmd::Field f[N] = {};
    uint16_t n = 0;
};
template <size_t N>
constexpr FieldSetOf<N> run(FieldSetOf<N> s, uint16_t from, uint16_t count, uint8_t width)
{
    for (uint16_t i = 0; i < count; ++i)
        s.f[s.n++] = cmd::Field{static_cast<uint16_t>(from + i * width), width};
    return s;
}
template <size_t N>
constexpr FieldSetOf<N> at(FieldSetOf<N> s, uint16_t off, uint8_t width)
{
    return run(s, off, 1, width);
}
template <size_t N>
cmd::Layout of(const FieldSetOf<N> &s)
{
    return cmd::Layout{s.f, s.n};
}

} // namespace sactv
} // namespace zub

#endif
