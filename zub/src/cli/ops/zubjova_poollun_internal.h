/*
 * zubjova_poollun_internal.h - the pool-LUN and thin-LUN listings' command
 * builders, shared with the device load and the tests.
 */
#ifndef ZUBJOVA_POOLLUN_INTERNAL_H
#define ZUBJOVA_POOLLUN_INTERNAL_H

#include <cstdint>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

/* The "lun -list" line; option bits 0 or 0x7fffffff the full set; sel used
 * only when sel_switch is 1. features bit 1 tiering policy, bit 2 snapshots. */
void build_poollun_list(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *sel, int32_t sel_switch, uint32_t option_bits,
                        uint32_t features, uint32_t snap_bits, Line *out);
/* The "thinlun -list" line. */
void build_thinlun_list(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *sel, int32_t sel_switch, uint32_t option_bits,
                        Line *out);
/* Make the pool-LUN parser the parallel parser's type-2 job (done at start-up). */
void install_poollun_job();

} // namespace cil
} // namespace zub

#endif
