/*
 * zub_accss.h - the high-end array's access-control database: the command
 * layer that chooses the command family and record layout per device and
 * translates the array's status byte into library codes.
 *
 * Results: 0 on success; negative library codes on failure. A non-zero
 * status byte replaces the command's own result: the status tables give
 * -1010 .. -1092, -1102, -35 or -32, and a status byte that no row names
 * comes back unchanged as a positive code (0x83 gives 131, 0x82 without
 * the detail 0x31 gives 130). Callers treat positive results as the
 * array's answer, not as failure.
 */
#ifndef ZUB_ACCSS_H
#define ZUB_ACCSS_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sub-format values of the two record layouts. */
#define ZUB_ADB_NARROW 0 /* 8-character names: level byte 0x71 or lower */
#define ZUB_ADB_WIDE 1   /* 32-character names: level byte above 0x71 */

/* The family choice of one operation. The level byte is the low byte of
 * the request's remote_ucode_version for a remote request (hop list or
 * remote flag), else of the device's microcode level. *wide_f is 1 above
 * 0x71; *f9223_f is 1 when ZUB_ENABLE_9223 is set, the level byte is above
 * 0x75 and fix 63703 is installed with a state above 1 (an array command
 * of its own, run on every call while the other conditions hold). Either
 * out pointer may be null. 0; -105 null device or request. Untraced. */
int get_access_syscall_info(T_ZUB_DEVICE *device, const zub_syscall_parms *p, int *wide_f, int *f9223_f);

/* The status tables: the code of a status byte and its detail byte for a
 * command of the older family (0x0175, 0x0182, 0x8144) and of the 0x9223
 * family. 0 for status 0. */
int32_t adbe_ord17_rc(unsigned char status, unsigned char detail);
int32_t adbe9223_ord17_rc(unsigned char status, unsigned char detail);

/* PSCaccessrd with the caller's request into the caller's reply, then the
 * older status table on the reply's status byte. -105 null device. */
int ZUB_PerformAccessRead(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* ASCaccesswr (ASCaccesswr_92 for sub-order 0x92) with the caller's
 * request into a scratch reply, then the older status table. -105; -101. */
int ZUB_PerformAccessWrite(T_ZUB_DEVICE *device, zub_syscall_parms *p);
/* The 0x9223 read of the caller's sub-order (0x01-0x05, 0x11, 0x21, 0x31,
 * 0x41, 0x51, 0x61, 0x71, 0x81), key passed to the builder unchanged; the
 * builder converts the array's answer into r. The 0x9223 status table on
 * the scratch reply. -105; -101; -99 a sub-order without a builder. */
int ZUB_PerformAccessRead9223(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, void *key);
/* The 0x9223 write of the caller's sub-order (0x01-0x03, 0x05, 0x08-0x0A,
 * 0x81-0x83, 0x91-0x94, 0xB1-0xB3, 0xC1-0xC3, 0xD1, 0xE1; enable 0x06 and
 * disable 0x07 have none), the parameter record at p->extra_parms_p.
 * -105; -101; -99 a sub-order without a builder (nothing sent). */
int ZUB_PerformAccessWrite9223(T_ZUB_DEVICE *device, zub_syscall_parms *p);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
