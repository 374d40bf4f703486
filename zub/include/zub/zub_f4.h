/*
 * zub_f4.h - the format-4 ("order 17") gatekeeper transport of the earlier
 * library level, and the busy retries of the array-copy commands on it.
 *
 * Only the earlier-level library defines these functions.
 */
#ifndef ZUB_F4_H
#define ZUB_F4_H

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request and reply framing. */
#define ZUB_F4_RQ_HEAD_LEN      24
#define ZUB_F4_AUX_AREA_LEN     1024
#define ZUB_F4_REPLY_SLACK      4132      /* the reply buffer holds L + 4132 bytes */
#define ZUB_F4_REPLY_DATA_OFF   16
#define ZUB_F4_EXT_MAX          0x8FFF    /* largest external read of command 0x014B */
#define ZUB_F4_BUFFER_ID_WRITE  0x5D
#define ZUB_F4_BUFFER_ID_READ   0x1C
/* The newest code family (low byte of the microcode level) that answers format 4 only. */
#define ZUB_F4_LAST_FAMILY      0x66

/* Results of zelmOsSysCall besides 0, -9, -16, -7, -8 and -19 of zelm_rc.h. */
#define ZUB_F4_NO_CHAIN_CODE    (-1)
#define ZUB_F4_WRITE_FAILED     (-2)
#define ZUB_F4_READ_FAILED      (-3)
#define ZUB_F4_HEADER_MISMATCH  (-4)
#define ZUB_F4_EXTRA_NOT_ALIGNED (-10)
#define ZUB_F4_LOCAL_EXTRA_BAD  (-17)
#define ZUB_F4_TOO_LONG_FOR_OS  (-23)
#define ZUB_F4_RESERVED_TIMEOUT (-27)
#define ZUB_F4_NODE_GONE        (-30)

/*
 * One array command through the gatekeeper by the format-4 transport:
 * WRITE BUFFER of the request, READ BUFFER of the reply under the device's
 * host-wide lock, busy and reservation-conflict retries, 8-bit reply sum.
 * path names the gatekeeper in traces. 0 or a negative result (above).
 */
int zelmOsSysCall(T_ZUB_DEVICE *device, const char *path, zub_syscall_parms *syscall_parms_p,
                  zub_syscall_results *syscall_results_p, int verbose);

/*
 * The array-copy command (0x819C) through zelmSysCall and the copy query
 * (0x019C) through zelmComplexSysCall, sent again while the array says its
 * copy engine is busy. The result of the last attempt.
 */
int issueFerlinSyscall(T_ZUB_DEVICE *device, char *path, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, int verbose);
int issueFerlinPSC(T_ZUB_DEVICE *device, char *path, zub_syscall_parms *syscall_parms_p,
                   zub_syscall_results *syscall_results_p, int verbose);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_F4_H */
