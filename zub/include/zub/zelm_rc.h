/*
 * zelm_rc.h - result codes of the array command engine and its transports,
 * and the names of the array's status byte.
 *
 * Convention: every engine entry (zelmSysCall and the transports under it)
 * answers 0 for success or one of the negative codes below. The transports
 * add their own (SCSI pass-through, socket, base-daemon, service-processor
 * codes) where their headers say so. The array's own status byte and detail
 * code stay in the reply block (order17_return_code, syscall_return_code).
 *
 * Names the library core already has (zub_rc.h) are repeated here with the
 * same value under their guards.
 */
#ifndef ZELM_RC_H
#define ZELM_RC_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- engine and transport results -------------------------------------------------------- */
#define ZUB_SYSCALL_FAILURE          (-1)   /* gatekeeper lock or transport header failed; no user function */
#define ZUB_SYSCALL_HEADER_FAILED    (-2)   /* building the format-6 request header failed */
#define ZUB_SYSCALL_CRC_ERROR        (-7)   /* reply checksum or request-checksum echo wrong */
#define ZUB_SYSCALL_MORE_DATA        (-8)   /* more data than the data area / external buffer holds;
                                               overrun or time-out status without continuation */
#define ZUB_SYSCALL_NO_MEMORY        (-9)   /* allocating a working buffer of the engine failed */
#define ZUB_SYSCALL_MISSING_BLOCK    (-12)  /* a required block missing (multi-record entries) */
#define ZUB_SYSCALL_ARRAY_STATUS     (-16)  /* the array answered with a nonzero status byte */
#define ZUB_SYSCALL_REPLY_MISMATCH   (-19)  /* reply format or sub-command does not match the request */
#define ZUB_SYSCALL_BAD_DIRECTOR     (-22)  /* specified_director not 0, 1, 2, 4 or 9 */
#define ZUB_SYSCALL_BLOCKED          (-32)  /* the array blocked the command (status 0x97) */
#define SYSCALL_BAD_BUFF_PARAM_HEADER (-33) /* READ BUFFER returned the bad-parameter-header pattern */
#define ZUB_SYSCALL_REFUSED          (-35)  /* status 0x87 with detail 0x01 */
#ifndef ZUB_CALLOC_FAILURE
#define ZUB_CALLOC_FAILURE           (-101) /* allocation failed (multi-record entries) */
#endif
#ifndef ZUB_NULL_PARMS
#define ZUB_NULL_PARMS               (-105) /* null device or block */
#endif
#define ZUB_SYSCALL_SOCKET_FAILED    (-106) /* the socket transport failed */
#ifndef ZUB_TIME_LIMIT
#define ZUB_TIME_LIMIT               (-111) /* poll count or time limit reached */
#endif
#ifndef ZUB_FUNCTION_DISABLED
#define ZUB_FUNCTION_DISABLED        (-114) /* disabled by the test hook */
#endif
#ifndef ZUB_NOT_SUPPORTED
#define ZUB_NOT_SUPPORTED            (-135) /* service-processor module (or interface) not supported */
#endif
#ifndef ZUB_DMN_NOT_RUNNING
#define ZUB_DMN_NOT_RUNNING          (-576) /* the base daemon did not take the request */
#endif

/* ---- results of the user-function registration ------------------------------------------- */
#define ZUB_USERFN_NULL              (-1)   /* regUserDefdSyscallFn: null function */
#define ZUB_USERFN_ALREADY_SET       (-2)   /* regUserDefdSyscallFn: a function was registered before */

/* ---- the array's status byte (order17_return_code) --------------------------------------- */
#define SYSCR_SUCCESS                    0x00
#define SYSCR_9263_KIRN_LOCK_FAILED      0x06 /* command 0x9263: repeat after 0.5 s */
#define SR9261_SFS_ACCESS_TIMEOUT        0x14 /* command 0x9261, listed sub-commands: repeat after 0.5 s */
#define SR9261_RENAME_SFS_TIMEOUT        0x60 /* command 0x9261 sub-command 0x8D: repeat after 0.5 s */
#define SYSCR_DATA_OVERRUN               0x84 /* -8, or continue into the external buffer */
#define SYSCR_REFUSED                    0x87 /* with detail 0x01: -35 */
#define SYSCR_REFUSED_DETAIL             0x01
#define SYSCR_9263_C3_HDR_LOCK_FAILED    0x93 /* with detail 0x06, command 0x9263 sub-command 0xC3 */
#define SYSCR_9263_C3_HDR_LOCK_DETAIL    0x06
#define SYSCR_SYSTEM_BUSY                0x95 /* repeat after system_busy_sleep_seconds */
#define SYSCR_BLOCKED                    0x97 /* -32 */
#define SYSCR_POLL_SLEEP                 0xA0 /* first 4 data bytes: sleep in tenths of a second */
#define SYSCR_TIMEOUT                    0xA7 /* as SYSCR_DATA_OVERRUN */
#define SYSCR_WRONG_ARRAY                0xAE /* -16; -19 when the header does not match either */
#define SYSCR_NDU_IN_PROGRESS            0xB0 /* array software update: repeat after 15 s */
/* A status 0 with a detail code in 1..0x7F stores the detail as the status byte. */
#define SYSCR_DETAIL_AS_STATUS_MAX       0x7F

/* ---- limits of one call ------------------------------------------------------------------ */
#define ZUB_SYSCALL_DEFAULT_TIMEOUT      100  /* seconds, when timeout is 0 */
#define ZUB_SYSCALL_DEFAULT_BUSY_SLEEP   1    /* seconds, when system_busy_sleep_seconds is 0 */
#define ZUB_SYSCALL_DEFAULT_BUSY_LIMIT   180  /* seconds, when system_busy_max_retries is 0 */
#define SYSC_MAX_RETRY_SECONDS           90   /* overrun / time-out continuation limit */
#define SYSCR_NDU_MAX_RETRIES            40   /* exchanges before an update answer ends the call */
#define ZUB_SYSCALL_MAX_POLLS            250  /* repeats of one call */
#define ZUB_SYSCALL_LARGE_XFER_LEVEL     0x5772 /* microcode level of the large-transfer rule */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZELM_RC_H */
