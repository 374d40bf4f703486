/*
 * zub_gklock.h - host-wide gatekeeper semaphores, the host-wide chain code
 * and the library's host IPC start and stop.
 *
 * Device lock: one System V semaphore per gatekeeper (value 0 free, 1 held),
 * keyed from the device's lock name, taken by wait-for-zero plus add-1 with
 * SEM_UNDO (the kernel gives a dead holder's count back). The objects are
 * created with mode 0666: the maker's daemons and other applications of the
 * library, under other users, share them.
 *
 * Chain code: a 14-bit counter (1 .. 0x3FFF) in a 2-byte shared memory
 * segment with key 0xCACE, guarded by a semaphore with the same key; a
 * process that cannot use them counts privately from then on.
 */
#ifndef ZUB_GKLOCK_H
#define ZUB_GKLOCK_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_rc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the device-lock calls. Other bits are tags of the callers. */
#define ZUB_GKLOCK_NOWAIT       0x100 /* do not wait (taking only) */
#define ZUB_GKLOCK_RETURN_CODES 0x200 /* answer a failure's code; otherwise a failure answers 1 */

/* Failures with ZUB_GKLOCK_RETURN_CODES (-15 is answered with or without it). */
#define ZUB_GKLOCK_NO_KEY       (-8)  /* taking: no IPC key for the lock name */
#define ZUB_GKLOCK_NO_SET       (-9)  /* taking: the semaphore set cannot be created or opened */
#define ZUB_GKLOCK_SEMOP        (-10) /* taking: the semaphore operation failed */
#define ZUB_GKLOCK_BUSY         (-15) /* taking with ZUB_GKLOCK_NOWAIT: the semaphore is held */
#define ZUB_GKUNLOCK_NO_KEY     (-11) /* releasing: no IPC key */
#define ZUB_GKUNLOCK_NO_SET     (-12) /* releasing: the semaphore set does not exist */
#define ZUB_GKUNLOCK_SEMOP      (-13) /* releasing: the semaphore operation failed */
/* Answered instead of an error code when ZUB_GKLOCK_RETURN_CODES is not given. */
#define ZUB_GKLOCK_NOT_TAKEN    1

#define ZUB_CHAIN_CODE_KEY      0xCACE /* chain-code segment and semaphore */
#define ZUB_IPCS_SEM_KEY        0xCACF /* semaphore the summary and the removal look at */
#define ZUB_CHAIN_CODE_MAX      0x3FFF
#define ZUB_GK_LOCK_NAME_MAX    80
#define ZUB_GK_PROJ_ID_DEFAULT  0x45
#define ZUB_GK_PREFIX_DEFAULT   "QRV_GK:"

/*
 * The lock name of a device into output: by the option gk_lock_name_type,
 * "device" (default): prefix, serial, "_", the device number as 8 lowercase
 * hexadecimal digits; "path": the path as it stands. Answers output, or
 * null (output emptied when given) when output is null, the chosen source is
 * missing, or the name is longer than 80 characters or does not fit.
 */
char *ZUB_GetDeviceLockName(const char *serial, int dev_num, const char *path, char *output, int output_size);

/* The device's zelm_dev_num (-105 for null). */
int ZUB_GetLockDevNum(const T_ZUB_DEVICE *device);

/* Takes / releases the device's semaphore: 0 taken / released, else the
 * codes above (see the flags). With VUREZ_MPATH_SEM set in the environment
 * the legacy key from serial and device number is used. -105 for null.
 * Release only a lock this process took (a take that answered 0): releasing
 * a count another process holds would let two processes interleave their
 * WRITE BUFFER / READ BUFFER pairs on one gatekeeper. */
int zelmAquireDeviceLockX(T_ZUB_DEVICE *device, int flags);
int zelmReleaseDeviceLockX(T_ZUB_DEVICE *device, int flags);
/* The same by lock name. */
int eXzelmAquireDeviceLock(const char *lock_name, int flags, uint64_t ctx);
int eXzelmReleaseDeviceLock(const char *lock_name, int flags, uint64_t ctx);
int zelmAquireDeviceLock(const char *lock_name, int flags);
int zelmReleaseDeviceLock(const char *lock_name, int flags);

/* The next chain code into *chain_code: 0 from the host-wide counter, 1
 * from the process's private one. Never fails otherwise; -105 for null. */
int eXzelmGetChainCode(uint16_t *chain_code, int reserved1, int reserved2, uint64_t ctx);
int zelmGetChainCode(uint16_t *chain_code, int reserved1, int reserved2);

/* Host IPC start / stop of library initialisation and exit: -102 when the
 * library session does not exist, else 0. Nothing is created or removed. */
int eXzelmIPCInit(uint64_t ctx);
int zelmIPCInit(void);
int eXzelmIPCCleanup(uint64_t ctx);
int zelmIPCCleanup(void);
/* 0. */
int eXzelmIpcLockInit(void);
/* -135: no kernel interface on this platform. */
int kzub_ioctl(void);

/* The IPC summary (trace lines of category 0x40; the chain-code label to
 * standard output): 0, or -101 when the device buffer cannot be had. */
int eXzelmipcs(uint64_t ctx);
int zelmipcs(void);

/* Removes the chain-code segment (0xCACE), the semaphore 0xCACF and the
 * semaphores keyed by each raw device's path; texts are traced when
 * print_switch is set (eXzelmipcrm / zelmipcrm always print). Answers the
 * semaphore removal's result when at least one device semaphore was
 * removed, else 1; -101 when the device buffer cannot be had. */
int eXZUB_ipcrm(int print_switch, int reserved, uint64_t ctx);
int ZUB_ipcrm(int print_switch, int reserved);
int eXzelmipcrm(uint64_t ctx);
int zelmipcrm(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_GKLOCK_H */
