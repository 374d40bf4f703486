/*
 * zubjovau_tier_internal.h - the auto-tiering command builders and the
 * information parser, shared by the CLI variants and the tests.
 */
#ifndef ZUBJOVAU_TIER_INTERNAL_H
#define ZUBJOVAU_TIER_INTERNAL_H

#include <cstdint>

#include "zub/zub_cil_records.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

/* "m/d/yy h:m" as local time in 20yy, with the daylight-saving flag of the
 * current time: the low 32 bits into *field; fewer than five numbers leave
 * it as it was. */
void at_relocation_time(const char *value, uint64_t *field);

/* The information line ("autotiering -info ..."). */
void build_autotier_info(T_ZUB_CCB *ccb, Line *cmd);
/* The schedule change line ("autoTiering -schedule -modify ... -o"). */
void build_schedule_modify(T_ZUB_CCB *ccb, const T_ZUB_CIL_AT_SCHEDULE_SET *s, Line *cmd);

/* Reads and releases the answer of the information query: the result, the
 * record (or none) in *record. */
int autotier_info_read(T_ZUB_CCB *ccb, RunOut *run, T_ZUB_CIL_AUTOTIER **record);

} // namespace cil
} // namespace zub

#endif
