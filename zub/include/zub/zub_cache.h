/*
 * zub_cache.h - cache-hinted I/O on a device of the high-end array: block
 * reads and writes whose CDB carries the cache hints (byte 1 0x10, control
 * byte 0x80 sequential or 0x40 fast write), and cache controls for a block
 * range: pin into or release from the permanent cache (0x8122), prefetch
 * (0x8121), commit or discard the fast-write cache (0x811A).
 *
 * Reads and writes use READ/WRITE(16) when the low byte of the device's
 * microcode level is above 0x68, else the 10-byte forms; each command runs
 * under a read hold of the device's command-pair lock (a lock failure is
 * traced and the command sent anyway). Ranges of the cache controls go as
 * cylinder and head (BE16 each) of the first block and of the block after
 * the range, in the track geometry of the block copy (zub_acopy.h).
 */
#ifndef ZUB_CACHE_H
#define ZUB_CACHE_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_scsi.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of this family (shared with the block copy's -50..-52). */
#define ZUBC_RC_IO_FAILED          (-52)  /* the SCSI command failed */
#define ZUBC_RC_NO_INQUIRY         (-50)  /* prefetch: no valid inquiry data */
#define ZUBC_RC_NOT_QRV            (-51)  /* prefetch: another vendor's device */
#define ZUBC_RC_PERMA_REFUSED      (-24)  /* permanent cache refused with status 7 */

/* The caller's failure record: written only when a call fails, zero-filled first. */
typedef struct T_ZUB_CACHE_IO_ERROR {
    int32_t result;
    unsigned char status;          /* status byte of the failing cache command */
    T_CDB_ERROR cdb_error;         /* the failing read or write */
    int32_t pinning_info_present;  /* 1: pinning_info filled */
    uint32_t pinning_info[3];      /* the first three words of the permanent-cache information */
} T_ZUB_CACHE_IO_ERROR;

/*
 * Reads and writes of count blocks at lba: the command's result (0 or
 * more); -112 when the 10-byte form cannot carry lba or count; -52 the
 * command failed (err receives -52 and the pass-through
 * record). -105 a null device or buffer.
 */
int zubcRead(T_ZUB_DEVICE *dev, void *unused, uint64_t lba, uint32_t count, void *buf, T_ZUB_CACHE_IO_ERROR *err);
int zubcReadSeqNoCut(T_ZUB_DEVICE *dev, void *unused, uint64_t lba, uint32_t count, void *buf,
                     T_ZUB_CACHE_IO_ERROR *err);
int zubcReadSeqWithCut(T_ZUB_DEVICE *dev, void *unused, uint64_t lba, uint32_t count, void *buf,
                       T_ZUB_CACHE_IO_ERROR *err);
int zubcWrite(T_ZUB_DEVICE *dev, void *unused, uint64_t lba, uint32_t count, void *buf, T_ZUB_CACHE_IO_ERROR *err);
int zubcWriteFast(T_ZUB_DEVICE *dev, void *unused, uint64_t lba, uint32_t count, void *buf,
                  T_ZUB_CACHE_IO_ERROR *err);
/* Always the 10-byte form; a count above 0xFFFF is refused (-112) rather
 * than cut to its low 16 bits, which would move nothing and succeed. */
int zubcReadMinCache(T_ZUB_DEVICE *dev, void *unused, uint32_t lba, uint32_t count, void *buf,
                     T_ZUB_CACHE_IO_ERROR *err);
int zubcWriteMinCache(T_ZUB_DEVICE *dev, void *unused, uint32_t lba, uint32_t count, void *buf,
                      T_ZUB_CACHE_IO_ERROR *err);

/*
 * Permanent cache, operation 0 lock, 1 unlock. On a failure err (optional)
 * gets the result and status byte. A refusal with a status byte (-16,
 * status non-zero; status 7 answers -24) then asks for the pinning
 * information: NOTE the caller's request is cleared to zero for that
 * query, except its access_id and access_tag, and stays so.
 */
int zubcPermaCacheOp(T_ZUB_DEVICE *dev, void *path, int op, uint64_t lba, uint64_t count, T_ZUB_CACHE_IO_ERROR *err,
                     zub_syscall_parms *p);
int zubcPermaCacheLock(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, T_ZUB_CACHE_IO_ERROR *err,
                       zub_syscall_parms *p);
int zubcPermaCacheUnlock(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, T_ZUB_CACHE_IO_ERROR *err,
                         zub_syscall_parms *p);

/* Prefetch without data transfer: -50 no valid inquiry data, -51 the vendor
 * is not "QRV"; else the builder's result. The _meta form names the device
 * and sends a zeroed request of its own with disable_host_dev_lock_f set. */
int zubcPrefetchOnly(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, void *unused,
                     zub_syscall_parms *p);
int zubcPrefetchOnly_meta(T_ZUB_DEVICE *dev, void *path, uint16_t devnum, uint64_t lba, uint64_t count);

/* Fast-write cache: operation 16 commit (byte 0 0x10), any other discard (0x11). */
int zubcWriteFastOp(T_ZUB_DEVICE *dev, void *path, int op, uint64_t lba, uint64_t count, zub_syscall_parms *p,
                    T_ZUB_CACHE_IO_ERROR *err);
int zubcWriteFastCommit(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, zub_syscall_parms *p,
                        T_ZUB_CACHE_IO_ERROR *err);
int zubcWriteFastDiscard(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, zub_syscall_parms *p,
                         T_ZUB_CACHE_IO_ERROR *err);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_CACHE_H */
