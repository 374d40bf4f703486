/*
 * zubjova_pool_internal.h - the storage-pool listing's command builder and
 * parser, and the core-software level the pool and tiering commands test,
 * shared with the device load and the tests.
 */
#ifndef ZUBJOVA_POOL_INTERNAL_H
#define ZUBJOVA_POOL_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

/* The core-software revision text "a.b.c.d" as a<<16 | (b/10)<<8 | d when
 * four numbers are read and a exceeds 4, else 0. */
uint32_t cil_core_sw_level(const T_ZUB_CCB *ccb);

/* The "storagepool -list" line: mask 0 or 0x7fffffff the default switches;
 * features bit 0 KIRN cache, bit 1 auto-tiering; snap_mask bits 0..3. */
void build_storage_pool_list(const T_ZUB_CCB *ccb, uint32_t mask, uint32_t features, uint32_t snap_mask,
                             std::string *out);

/* The pool listing's parser without its trace frame (names may be NULL). */
int parse_pool_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, const char *const *names, int name_count,
                       T_ZUB_CIL_POOL **records, int32_t *count, int output_mode);

} // namespace cil
} // namespace zub

#endif
