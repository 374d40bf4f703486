/*
 * zub_acopy.h - device-to-device block copy inside the high-end array
 * (array command 0x8120), with a host fallback through plain READ(10) /
 * WRITE(10), and a dd-like entry that opens both devices by name.
 *
 * A range is cut into pieces that stay within one cylinder of the source
 * device's track geometry (15 heads; 64 blocks a track, or 128 in
 * large-track mode) and at most 960 blocks (model below 0x700) or 1920
 * (model 0x700 on). Large-track mode applies from model 0x700 on unless
 * bit 0x02 of inquiry byte 108 is set. A piece refused because too many
 * writes are pending (status 0x10..0x12) is repeated up to `retries`
 * times, one second apart.
 *
 * Functions with the eX prefix take the device context word last; the
 * plain ones pass 0. All run the library's public-function frame.
 */
#ifndef ZUB_ACOPY_H
#define ZUB_ACOPY_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_scsi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copy result codes (-50..-52 are shared with the cache-hinted I/O family). */
#define ZUBC_RC_UCODE_DONT_SUPPORT   (-41)
#define ZUBC_RC_INQ_IOCTL_FAILED     (-42)
#define ZUBC_RC_NOT_QRV_DEVICE       (-43)
#define ZUBC_RC_NOT_ZELM4_OR_LATER   (-44)
#define ZUBC_RC_NULL_PARMS           (-45)
#define ZUBC_RC_INVALID_ZELM_DEV     (-46)
#define ZUBC_RC_INVALID_EXTENT       (-47)
#define ZUBC_RC_BAD_DEST_DEVICE      (-48)
#define ZUBC_RC_POLL_LATER           (-49)
#define ZUBC_RC_HA_MAX_WRITE_PENDING (-50)
#define ZUBC_RC_UNKOWN_ORDER17_RC    (-51)
#define ZUBC_RC_OVERLAPPING_EXTENTS  (-52)
#define ZUBC_RC_FALLBACK_CALLOC_ERR  (-53)
#define ZUBC_RC_FALLBACK_IO_ERR      (-54)
#define ZUBC_RC_DA_MAX_WRITE_PENDING (-55)
#define ZUBC_RC_INVALID_LBC          (-56)
#define ZUBC_RC_DA_INVALID_EXTENT    (-57)
#define ZUBC_RC_ACTIVE_CCOPY         (-58)
#define ZUBC_RC_VQL_DEVICE           (-59)
#define ZUBC_SDDERR_BAD_PARMS        (-61)
#define ZUBC_SDDERR_OPEN_FAILED      (-62)
#define ZUBC_SDDERR_INQ_FAILED       (-63)
#define ZUBC_SDDERR_BAD_BSXCOUNT     (-64)

/* Where the maker's inquiry data carry the copy identity of a device:
 * byte 137 bit 0x01 the copy-capability flag, bytes 138-140 the device's
 * own array number as three hex digits in EBCDIC. */
#define ZUBC_INQ_COPY_FLAG_BYTE 137
#define ZUBC_INQ_COPY_FLAG      0x01
#define ZUBC_INQ_DEVNUM_AT      138

/* The copy request (caller's storage). */
typedef struct T_ZUB_COPY_PARMS {
    char src_dev_name[80];
    T_ZUB_DEVICE *src_dev;
    uint16_t dst_zelm_dev;         /* the array's device number of the target */
    uint32_t src_lba;
    uint32_t lbc;                  /* blocks */
    uint32_t dst_lba;
    uint32_t retries;              /* write-pending retries; 0 means 3 (written back) */
    uint32_t allow_host_fallback;  /* non-zero: copy through the host when the array keeps refusing */
    T_ZUB_DEVICE *dst_dev;         /* open target, needed by the host fallback */
    char dst_dev_name[80];
    void *access_parms;            /* optional zub_syscall_parms: access_id and access_tag are sent */
} T_ZUB_COPY_PARMS;

/* The outcome (zero-filled by the call). */
typedef struct T_ZUB_COPY_RESULT {
    int32_t rc;                    /* the failing command's result */
    unsigned char status;          /* the failing copy command's status byte */
    uint32_t partial;              /* always 0 */
    uint32_t word;                 /* 0 */
    unsigned char cdb_error[T_CDB_ERROR_SIZE]; /* left zero */
} T_ZUB_COPY_RESULT;

/* The dd-like request. */
typedef struct T_ZUB_DD_PARMS {
    char src_dev_name[80];
    char dst_dev_name[80];
    int32_t block_size;            /* bytes */
    uint32_t dst_lba;
    int32_t block_count;
    uint32_t src_lba;
} T_ZUB_DD_PARMS;

/*
 * Runs the standard INQUIRY of dev (refreshing dev->inquiry_data) and
 * answers whether the array copies from it: -2 the inquiry failed (-105 no
 * device), -3 not the maker's array device, -4 no copy-capability flag;
 * else 1 when the device's own number equals dst_dev (the target is the
 * source itself), 0 otherwise. parms is not read.
 */
int inq_zubcopy_allowed(const T_ZUB_COPY_PARMS *parms, T_ZUB_DEVICE *dev, uint16_t dst_dev);

/*
 * The whole copy. 0 (or 1 for an empty range onto the source device
 * itself), or a code above. -45 null arguments, or a fallback needed
 * without dst_dev; -52 overlapping ranges on one device; the array's
 * status bytes map to -47 (0x01), -57 (0x02), -58 (0x07), -48 (0x08),
 * -59 (0x09), -49 (0x10), -50 (0x11), -55 (0x12), -51 (others).
 * The caller's range is kept; a `retries` of 0 becomes 3 there.
 */
int eXzubcopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result, uint64_t ctx);
int zubcopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result);

/* One piece as one array command: lbc 1 up to the piece limit (else -56).
 * On a negative result rc and status are stored in result. */
int eXzubicopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result, uint64_t ctx);
int zubicopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result);

/*
 * The range copied through the host. A READ(10)/WRITE(10) pair carries at
 * most 65535 blocks, so a longer range goes in several pairs. -45 without
 * source or target; -53 no buffer; -54 a read or write failed; else 0.
 */
int eXzubcopyHostFallback(T_ZUB_COPY_PARMS *parms, uint64_t ctx);
int zubcopyHostFallback(T_ZUB_COPY_PARMS *parms);

/*
 * Open both paths, copy block_size x block_count bytes (both positive,
 * whose 32-bit product neither overflows nor is zero, a multiple of 512;
 * else -64) with the host fallback allowed, close both. -45 null request, -62 an open
 * failed, -63 the target's inquiry data are not valid; else the copy's result.
 */
int eXzubdd(T_ZUB_DD_PARMS *parms, uint64_t ctx);
int zubdd(T_ZUB_DD_PARMS *parms);

/* The code's name and a newline into text (at least 49 bytes). 0. */
int zub_perr_zub_copy(int code, char *text);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(offsetof(T_ZUB_COPY_PARMS, src_dev) == 80, "T_ZUB_COPY_PARMS.src_dev");
static_assert(offsetof(T_ZUB_DD_PARMS, block_size) == 160, "T_ZUB_DD_PARMS.block_size");
#endif

#endif /* ZUB_ACOPY_H */
