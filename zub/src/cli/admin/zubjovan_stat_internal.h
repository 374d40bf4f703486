/*
 * zubjovan_stat_internal.h - the statistics parsers without their trace
 * frame, with a view of how the record array grew (for the tests and the
 * benchmark).
 */
#ifndef ZUBJOVAN_STAT_INTERNAL_H
#define ZUBJOVAN_STAT_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace zub {
namespace cil {

/* How a record array grew: the number of (re)allocations and the final
 * number of records allocated. */
struct StatGrowth {
    int allocations = 0;
    int capacity = 0;
};

/* LUN (pool false) or pool-LUN (pool true) statistics output, memory text
 * (mode 1) or stream, into a new record array; *count is the caller's hint
 * on entry. growth may be NULL. */
int parse_lun_stat(T_ZUB_CCB *ccb, char *text, FILE *stream, bool pool, T_ZUB_CIL_LUN_STAT **records,
                   int32_t *count, int mode, StatGrowth *growth);

} // namespace cil
} // namespace zub

#endif
