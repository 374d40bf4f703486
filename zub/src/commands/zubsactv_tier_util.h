/*
 * zubsactv_tier_util.h - the descriptors of zubsactv_tier.def (defined in
 * zubsactv_tier.cpp) and the field rules the tiering bodies share.
 */
#ifndef ZUBSACTV_TIER_UTIL_H
#define ZUBSACTV_TIER_UTIL_H

#include <cstdint>

#include "zubcmdframe_internal.h"

namespace zub {
namespace tier {

#define ZUB_TIER_DESC(name, code, sub_order, sub_format, engine, flags) extern const cmd::Desc k_##name;
#include "zubsactv_tier.def"

/* Reverse the bytes of `count` fields of `width` bytes, `step` bytes apart, from p. */
void swap_run(unsigned char *p, unsigned width, unsigned count, unsigned step = 0) noexcept;

/* The record area of a reply (external buffer when use_ext_data_buff_f is
 * exactly 1, else the data area) and the bytes it holds. */
unsigned char *reply_area(const zub_syscall_parms *p, zub_syscall_results *r, uint64_t *room) noexcept;

/* The 8-byte error record of a refused tiering command (at the start of
 * ext_data_buffer when that pointer is set, else of data) to host order. */
int endianize_9263_error(zub_syscall_results *r) noexcept;
/* The wire form of one association record into a zero-filled entry. */
int htozelm_9263_association_record(const unsigned char *src, unsigned char *dst) noexcept;

} // namespace tier
} // namespace zub

#endif
