/*
 * zubjova_lun_internal.h - the command builders of the LUN variants, shared
 * with the tests.
 */
#ifndef ZUBJOVA_LUN_INTERNAL_H
#define ZUBJOVA_LUN_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

/* "chglun -l N" and the switches of the settings that change: 0, or -16070
 * for a key without a text in its value table. */
int build_lun_change(uint32_t lun_number, const T_ZUB_CIL_LUN_CHANGE *change, Line *cmd);
/* "lun -expand -l ...": 0, -16137 for a qualifier without a text (the line
 * ends there), -16027 without a request. */
int build_lun_expand(const T_ZUB_CIL_LUN_EXPAND *expand, Line *cmd);
/* "chglun -l N -sq Q -shrinkto C ": as the expand builder. */
int build_lun_shrink(const T_ZUB_CIL_LUN_SHRINK *shrink, Line *cmd);

struct MsgRow;
/* The message tables of the LUN change family (0 change, 1 expand,
 * 2 shrink, 3 trespass, 4 cache clear; NULL past them). */
const MsgRow *lun_change_rows(int table, size_t *count);

} // namespace cil
} // namespace zub

#endif
