/*
 * zubsactv_util.h - what the state-changing command families share: their
 * descriptors (zubsactv.def, defined in zubsactv.cpp) and the helpers of
 * the hand-written bodies.
 */
#ifndef ZUBSACTV_UTIL_H
#define ZUBSACTV_UTIL_H

#include <cstdint>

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

} // namespace sactv
} // namespace zub

#endif
