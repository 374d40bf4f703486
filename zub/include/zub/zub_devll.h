/*
 * zub_devll.h - locks on sets of devices of the high-end array (the
 * device-run command 0x813E and the range command 0x9220), one lock's
 * printout and the lock summary of every array the host reaches.
 *
 * Records T_ZUB_MDEL_REQUEST and T_ZUB_MDEL_STATUS are in zub_sactv.h.
 * Every function runs the library frame ("Enter: ", test hook -114,
 * "Leave: "); a request block whose verbose is set turns the session's
 * array-command trace category (0x40) on. Printed texts are dbg_printf
 * lines (category 0x40): they show only while that category is traced.
 *
 * Lock results (the reply's status byte mapped, see ZUB_MDEL_RC_*):
 *   0 or the builder's result on status 0; -8 a release refused with status
 *   1 (lock_function 2); -6 status 1 otherwise; -9 status 2, or a release
 *   whose lock_function is neither 2 nor 5 (nothing sent); -10, -11, -7,
 *   -21, -23, -32 statuses 3, 4, 5, 6, 15, 0x97; -20 any other status;
 *   -101 no reply block; -112 a syscall id other than 0x813E and 0x9220;
 *   -105 a null device, request or request block.
 */
#ifndef ZUB_DEVLL_H
#define ZUB_DEVLL_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_sactv.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_MDEL_RC_HELD          (-6)   /* status 1 on an acquire */
#define ZUB_MDEL_RC_STATUS5       (-7)
#define ZUB_MDEL_RC_NOT_HELD      (-8)   /* status 1 on a release with function 2 */
#define ZUB_MDEL_RC_BAD_FUNCTION  (-9)   /* status 2, or a release function other than 2 and 5 */
#define ZUB_MDEL_RC_STATUS3       (-10)
#define ZUB_MDEL_RC_STATUS4       (-11)
#define ZUB_MDEL_RC_UNKNOWN       (-20)
#define ZUB_MDEL_RC_STATUS6       (-21)
#define ZUB_MDEL_RC_STATUS15      (-23)
#define ZUB_MDEL_RC_STATUS97      (-32)

#define ZUB_MDEL_FN_ACQUIRE  1
#define ZUB_MDEL_FN_RELEASE  2
#define ZUB_MDEL_FN_RELEASE5 5

/* By the request block's syscall_id: 0x813E the device-run forms, 0x9220
 * the range lock (which the request's header directs), else -112. */
int ZUB_MultiDeviceAcquireLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p);
int ZUB_MultiDeviceReleaseLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p);
/* Device-run acquire (function 1) and release (the request's own 2 or 5). */
int multideviceAquireLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p);
int multideviceReleaseLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p);
/* One 0x813E call with function written into req->lock_function; clears
 * the request's use_local_memory_f. */
int multidevPerformLockFunction(T_ZUB_DEVICE *device, int function, T_ZUB_MDEL_REQUEST *req,
                                zub_syscall_parms *p);
#if !ZUB_EARLIER_LEVEL
/* One 0x9220 range-lock call (ranges in the request block's extra parameters). */
int ZUB_MultiDeviceLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p);
#endif

/* Print one lock as dbg_printf lines. 0; -105 for a null record. */
int eXmultidevDumpLockStatus(const T_ZUB_MDEL_STATUS *status, uint64_t ctx);
int multidevDumpLockStatus(const T_ZUB_MDEL_STATUS *status);

/* The lock summary of every array found: each array's id line and, above
 * level 0x5265, its device locks. Each gatekeeper is closed before the
 * next is opened. 0 when no array was found, else the last open or query
 * result (0 or positive); -1 search, open or query failed; -101 no memory;
 * -105 null request block. */
int eXZUB_MDEL_show_locks(zub_syscall_parms *p, uint64_t ctx);
int ZUB_MDEL_show_locks(zub_syscall_parms *p);

#ifdef __cplusplus
}
#endif
#endif
