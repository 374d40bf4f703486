/*
 * zubjova_lun_internal.h - the command builders and parsers of the LUN and
 * RAID-group variants, shared with the tests.
 */
#ifndef ZUBJOVA_LUN_INTERNAL_H
#define ZUBJOVA_LUN_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

/* The "getlun" line of a listing (always composed). */
int build_lun_basic(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selectors, int selector_count, uint32_t switches_1,
                    uint32_t switches_2, uint32_t options, std::string *out);
/* The LUN listing's parser without its trace frame. */
int parse_lun_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *selectors,
                      int selector_count, T_ZUB_CIL_LUN **records, int32_t *count, int output_mode);
/* Make the LUN parser the parallel parser's type-0 job (done at start-up). */
void install_lun_job();
/* A "Bus %u Enclosure %u  Disk ..." position in line: by number, or named
 * by a token of at most 4 characters (owned copy). False for neither. */
bool parse_disk_line(const char *line, T_ZUB_CIL_DISK_POS *out);

/* The "getrg" line: mask 0 or 0x7FFFFFFF the default switches. */
int build_rg_basic(T_ZUB_CCB *ccb, const int32_t *numbers, int requested, uint32_t mask, std::string *out);

struct MsgRow;
/* The message tables of the LUN change family (0 change, 1 expand,
 * 2 shrink, 3 trespass, 4 cache clear; NULL past them). */
const MsgRow *lun_change_rows(int table, size_t *count);

} // namespace cil
} // namespace zub

#endif
