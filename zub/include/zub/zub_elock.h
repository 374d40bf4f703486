/*
 * zub_elock.h - the high-end array's external locks (0x8123) as host
 * applications use them, global-memory access through the mailboxes
 * (zelinfo), and the small director-port and device-state queries: the
 * loop id of a director port, the eight-port information, the SCSI
 * reservation of a device and the host's device-node rescan.
 *
 * Every public function traces "Enter: "/"Leave: " and answers -114 while
 * the test hook disables it. A non-zero trace flag argument raises the
 * array-command trace bit (0x40) of the session's mask, where it stays.
 */
#ifndef ZUB_ELOCK_H
#define ZUB_ELOCK_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- external locks ---- */

#define ZIX_LOCK_HOLDER   0
#define ZIX_LOCK_ACQUIRE  1
#define ZIX_LOCK_RELEASE  2
#define ZIX_LOCK_STATUS   3
#define ZIX_LAST_LOCK     254

/* One lock as the array reported it; all-one bits before each command. */
typedef struct T_ZUB_LOCK_STATUS {
    unsigned char return_code;   /* the array's code; 0xFF: the command did not complete */
    unsigned char locked;        /* 1 while the reply carries "LK" */
    uint16_t lock_number;
    uint32_t lock_holder;
    uint32_t lock_time;          /* half-seconds held */
    uint16_t status_word;
    unsigned char status_byte;
    unsigned char lock_director;
} T_ZUB_LOCK_STATUS;

/* Status record; 0, or the lock command's negative result (an array
 * refusal, -16, still fills the record and answers 0). */
int zelmPerformLockFunctionX(T_ZUB_DEVICE *device, const char *name, int function, int lock_number,
                             uint32_t appl_id, T_ZUB_LOCK_STATUS *status, int trace, zub_syscall_parms *p);
int zelmPerformLockFunction(T_ZUB_DEVICE *device, const char *name, int function, int lock_number,
                            uint32_t appl_id, T_ZUB_LOCK_STATUS *status, int trace);
/* 0; array code 1 -6, 2 -9, 3 -10, 4 -11, other -20; or the command's failure. */
int zelmAquireLockX(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace,
                    zub_syscall_parms *p);
int zelmAquireLock(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace);
/* 0; array code 1 -8, 2 -9, 3 -10, 5 -7, other -20; or the command's failure. */
int zelmReleaseLockX(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace,
                     zub_syscall_parms *p);
int zelmReleaseLock(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace);
/* 0; -12 for any non-zero array code; or the command's failure. */
int zelmGetLockStatusX(T_ZUB_DEVICE *device, const char *name, int lock_number, T_ZUB_LOCK_STATUS *status,
                       int trace, zub_syscall_parms *p);
int zelmGetLockStatus(T_ZUB_DEVICE *device, const char *name, int lock_number, T_ZUB_LOCK_STATUS *status,
                      int trace);
/* The holder word into *holder whatever the array answered; array code 2
 * -9, other non-zero -20. */
int zelmGetLockHolderX(T_ZUB_DEVICE *device, const char *name, uint32_t *holder, int trace, zub_syscall_parms *p);
int zelmGetLockHolder(T_ZUB_DEVICE *device, const char *name, uint32_t *holder, int trace);
/* words[0] the holder's low 16 bits, words[1] the application id of value. */
int zelmGetLockHolderIDX(T_ZUB_DEVICE *device, const char *name, uint32_t value, uint16_t *words,
                         zub_syscall_parms *p);
int zelmGetLockHolderID(T_ZUB_DEVICE *device, const char *name, uint32_t value, uint16_t *words);
/* The next held lock after status->lock_number (from 0 when that is 256 or
 * more) into status: 0; -1 none up to 254; -2 a status query failed. */
int ZUB_ZIX_get_next_lockX(T_ZUB_DEVICE *device, const char *name, T_ZUB_LOCK_STATUS *status,
                           zub_syscall_parms *p);
int ZUB_ZIX_get_next_lock(T_ZUB_DEVICE *device, const char *name, T_ZUB_LOCK_STATUS *status);
/* The held locks of every array on the host on standard output: 0; -1
 * the search or a query failed; 1 a gatekeeper did not open. */
int eXZUB_ZIX_show_locksX(zub_syscall_parms *p, uint64_t ctx);
int eXZUB_ZIX_show_locks(uint64_t ctx);
int ZUB_ZIX_show_locksX(zub_syscall_parms *p);
int ZUB_ZIX_show_locks(void);
/* The record through the trace printer; 0. */
int eXzelmDumpLockStatus(const T_ZUB_LOCK_STATUS *status, uint64_t ctx);
int zelmDumpLockStatus(const T_ZUB_LOCK_STATUS *status);
/* The request fields of the plain forms. */
void zelmLockSetExtendedParms(unsigned char remote_syscall_f, unsigned char vql_group_number,
                              unsigned char socket_syscall_f, unsigned char disable_host_dev_lock_f);
int eXzelmLockInit(void);
int zelmLockInit(void);
/* The value's low 8 bits. */
int eXzelmGetApplID(uint32_t value);
int zelmGetApplID(uint32_t value);
/* The host IPC clean-up's result. */
int eXzelmLockCleanup(void);
int zelmLockCleanup(void);

/* ---- global memory through the mailboxes ---- */

#define ZELINFO_LOCAL_MEM   3
#define ZELINFO_GLOBAL_MEM  4
/* Bytes a read may span once aligned. */
#define ZELINFO_READ_BUFFER 0xFE00

typedef struct T_ZUB_ZELINFO_REQ {
    unsigned char *data;
    uint32_t address;
    uint32_t length;
    unsigned char mem_kind;      /* ZELINFO_*_MEM */
    unsigned char op;            /* 'R' or 'W' */
} T_ZUB_ZELINFO_REQ;

/*
 * Reads or writes req->length bytes at req->address. On success the
 * mailbox command's result. -105 null device; -43 allocation; -42 local
 * memory; -41 global address at or below 0xFFFFF; -53 address 0xFFFFFFFF;
 * -51 / -52 a write whose address / length needed aligning; -54 no
 * mailbox holds the address; -55 no start for that mailbox; -44 the read
 * failed, or its aligned span exceeds ZELINFO_READ_BUFFER; -48 the write
 * failed; -49 an operation other than 'R' and 'W'; a write answers the
 * lookups' own codes (-1, -50, -9).
 */
int zelinfo(T_ZUB_DEVICE *device, const char *name, T_ZUB_ZELINFO_REQ *req, int trace);
/* The last mailbox in list order starting at or below address: its id;
 * -1 none; -50 the list query failed; -9 allocation. */
int ZUBGlobalAddressToMboxID(T_ZUB_DEVICE *device, const char *name, uint32_t address);
/* The start address of the first mailbox with that id (as an int, the
 * bits of the address); -50 absent or the query failed; -9 allocation. */
int ZUBMboxIDToMboxAddress(T_ZUB_DEVICE *device, const char *name, int mbox_id);
/* Aligns req in place (global memory to 8 bytes, local to 2): the bytes to
 * skip at the start of the aligned transfer (0-7), or -53, -51, -52. */
int eXValidateAndFixZelmAddresses(T_ZUB_ZELINFO_REQ *req, int trace, uint64_t ctx);
int ValidateAndFixZelmAddresses(T_ZUB_ZELINFO_REQ *req, int trace);

/* ---- director ports and device state ---- */

/* The loop id of port (1: the second, else the first) of p->director
 * (0-based): 0 or more, -1 on any failure. */
int ZUB_Get_Fibre_Loop_ID(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                          int port);
/* The eight-port director information (0x0183) into r; -110 on models
 * below 0x500, with no command sent. */
int ZUB_Get_8port_Fibre_Info(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* 0 with *reservation 0 none, 1 exclusive, 2 persistent (*group_id then
 * set); -105 null argument; -101 allocation; the query's failure. Device
 * numbers from 0x8000 on never match the array's record (they are
 * compared as signed 16-bit values) and report no reservation. */
int ZUB_CheckReservationStatus(T_ZUB_DEVICE *device, int device_number, int *reservation, uint32_t *group_id);
/* Rebuilds the host's device nodes; 0 whatever the tools did, -108 when
 * the shell pipe does not open. */
int ZUB_Scan_for_Devices(void);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(T_ZUB_LOCK_STATUS) == 16, "T_ZUB_LOCK_STATUS");
#endif

#endif /* ZUB_ELOCK_H */
