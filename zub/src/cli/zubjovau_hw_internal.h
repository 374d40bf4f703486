/*
 * zubjovau_hw_internal.h - the hardware family of the midrange-array layer:
 * the disk inventory and the back-end loops and buses, their command
 * builders and output parsers (reachable by tests without a CLI).
 */
#ifndef ZUBJOVAU_HW_INTERNAL_H
#define ZUBJOVAU_HW_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

extern "C" {

/* The "getdisk" line into the cleared buffer; *long_form (when given) 1 for
 * the long form with the drive type, 0 for the short one. Answers 0. */
int DiskBasicConstructCmd(T_ZUB_CCB *ccb, uint8_t *long_form, char *buffer, int size);
/* "getdisk" output from text (mode 1) or stream into a new disk array
 * (release with ZUB_CilFreeDisk), handed out only when nothing failed. */
int DiskBasicOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_DISK **disks, int32_t *count,
                          int mode);
/* "backendbus -get -physical" output from text (mode 1) or stream: fills
 * the slots and ports of the loop record's connections. */
int getBEInfoOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LOOP_INFO **loop, int mode);

} // extern "C"

namespace zub {
namespace cil {
/* The "getloop" answer from text (mode 1) or stream: 0 or the code; *loop
 * is none when the output holds no loop record and after a failure. */
int fibre_loop_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_LOOP_INFO **loop);
} // namespace cil
} // namespace zub

#endif
