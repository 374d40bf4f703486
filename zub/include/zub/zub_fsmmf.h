/*
 * zub_fsmmf.h - the extents track of a device of the high-end array: a
 * 32768-byte block at byte 0 of the device that lists the device's extents
 * and which extent session owns each, read and written by the host through
 * the raw device.
 *
 * NOTE: writing the track overwrites the first 32 KB of the device.
 *
 * Track on the device: bytes 0-535 zero, 536-1055 the header, 1056-31775
 * the extent table (1920 entries of 16 bytes), the rest zero. In memory the
 * track is a 31240-byte image: header then table (image offset = device
 * offset - 536). Numbers are in host order, not converted.
 *
 * Header (image offsets): 0 0x40; 8 u16 extent count; 10 u16 device
 * number; 12 "XTNT"; 16 eight characters hh:mm:ss of formatting; 26 u16
 * count - 1; 32 u32 1; 36 u32 1; 136 the protected table, one 8-byte entry
 * per session slot (u16 first extent, u16 last extent, 4 bytes 0xFF; a free
 * entry is all 0xFF).
 * Extent entry: bytes 0-5 and 8-11 the caller's; 6 the owning session's
 * slot; 7 16 once removed from its session; 12-13 a value for the array; 14
 * the low byte of the owning session's identifier (0 none); 15 the XOR of
 * bytes 0-14.
 *
 * The calls leave the caller's request with a null extra_parms_p.
 *
 * The raw I/O is a positioned read or write at offset 0 of the device's
 * descriptor (no seek, so a shared descriptor is not raced).
 */
#ifndef ZUB_FSMMF_H
#define ZUB_FSMMF_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_XTRK_TRACK_SIZE   32768
#define ZUB_XTRK_IMAGE_SIZE   31240
#define ZUB_XTRK_HEADER_AT    536      /* device offset of the header */
#define ZUB_XTRK_HEADER_SIZE  520
#define ZUB_XTRK_ENTRY_SIZE   16
#define ZUB_XTRK_MAX_EXTENTS  1920
#define ZUB_XTRK_TABLE_SIZE   (ZUB_XTRK_MAX_EXTENTS * ZUB_XTRK_ENTRY_SIZE)
#define ZUB_XTRK_PROTECTED_AT 136      /* image offset of the protected table */
#define ZUB_XTRK_SLOTS        16

/* Results besides the library's. */
#define ZUB_XTRK_NOT_IN_VECTOR (-103)
#define ZUB_XTRK_BAD_ID        (-104)
#define ZUB_XTRK_NO_IDS        (-105)
#define ZUB_XTRK_BAD_TAG       (-108)
#define ZUB_XTRK_NO_XFER       (-107)
#define ZUB_XTRK_NO_TRACK      (-102)
#define ZUB_XTRK_CREATE_REFUSED 97

typedef struct T_ZUB_XTRK_IMAGE {
    unsigned char bytes[ZUB_XTRK_IMAGE_SIZE];
} T_ZUB_XTRK_IMAGE;

/* The caller's extent list: count entries of 16 bytes. */
typedef struct T_ZUB_XTRK_EXTENTS {
    uint32_t count;
    unsigned char *entries;
} T_ZUB_XTRK_EXTENTS;

/* Session identifier list: count, then the identifiers in vector order. */
typedef struct T_ZUB_XTRK_IDS {
    uint16_t count;
    uint16_t ids[ZUB_XTRK_SLOTS];
} T_ZUB_XTRK_IDS;

/* XOR of the first 15 bytes of an extent entry. */
unsigned char calcBuffCrc(const unsigned char *entry);

/* The header of image for devnum and the list's count (the current time;
 * the protected table is left as it is). 0; -112 more than 1920 extents;
 * -105 null arguments. */
int formatHeader(unsigned char *image, uint16_t devnum, const T_ZUB_XTRK_EXTENTS *list);

/* Read the track into image: 0; -1 the read failed or came short (errno
 * into dev->open_errno); -108 the tag is not "XTNT". */
int ZUB_fsmmfReadTrack(T_ZUB_DEVICE *dev, uint16_t devnum, unsigned char *image);
/* Write image as the track: 0; -1 a failed write. A short write is retried
 * once for the rest; 0 when both parts together wrote the whole track. */
int ZUB_fsmmfWriteTrack(T_ZUB_DEVICE *dev, uint16_t devnum, const unsigned char *image);
/* The whole table into list->entries (30720 bytes) and the header's count. */
int ZUB_fsmmfReadExtents(T_ZUB_DEVICE *dev, uint16_t devnum, T_ZUB_XTRK_EXTENTS *list);

/* The session identifiers of devnum's vector (0x0149): 0, -105 none used. */
int ZUB_fsmmfGetIdList(T_ZUB_DEVICE *dev, uint16_t devnum, int flags, zub_syscall_parms *p, T_ZUB_XTRK_IDS *out);
/* The slot of id in devnum's vector: 0; -104 a bad identifier (0, or bits
 * 8-11 not 5); -103 not in the vector. */
int determineOffset(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t id, int flags, zub_syscall_parms *p, int *slot);

/*
 * Give devnum a track: set the array's track pointer when it has none
 * (0x8128), else stop with -101 unless flags has 1; format the list into
 * the track with its protected table from the identifier vector and write
 * it. -112 more than 1920 extents; -1 the vector query or the write failed.
 */
int ZUB_fsmmfSetTrackPointer(T_ZUB_DEVICE *dev, uint16_t devnum, void *ignored, const T_ZUB_XTRK_EXTENTS *list,
                             int flags, zub_syscall_parms *p);

/*
 * A new session on devnum (0x812B): flags must have 8 (device transfer,
 * passed on) or 4 (extent transfer), else -107 without a command; 97 the
 * array refused with status 97; else the command's result, *id the new
 * identifier on success.
 */
int ZUB_fsmmfGetSessionId(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t *id, int flags, zub_syscall_parms *p);
/* Establish the extents of id's protected-table entry (0x8129). The slot
 * search's failure as is; -102 the track cannot be read; -1 a free entry or
 * a failed command. */
int ZUB_fsmmfEstablishExtents(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t id, int flags, zub_syscall_parms *p);
/*
 * Remove id's extents: they are marked removed (byte 7 = 16) and the track
 * is rewritten first, then the array is told (0x812A). -104 a bad
 * identifier or an entry not owned by id; -102 a free or broken entry; -1
 * the slot search, the track read or write, or the command failed. NOTE a
 * failed 0x812A leaves the track rewritten with the extents marked removed
 * while the array still holds them established.
 */
int ZUB_fsmmfRemoveExtents(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t id, int flags, zub_syscall_parms *p);

/* What the array tells of a session (0x015E, the sub-order 0 layout): the
 * count of device numbers it reported, its 32-bit value, and as many of the
 * device numbers as the caller's buffer (capacity entries) and the reply
 * hold. */
typedef struct T_ZUB_XTRK_SESSION {
    uint16_t count;
    uint64_t value;
    uint16_t capacity; /* in: entries of devices */
    uint16_t stored;   /* out: entries written */
    uint16_t *devices;
} T_ZUB_XTRK_SESSION;

#define ZUB_XTRK_PROTECTED 2
#define ZUB_XTRK_INDIRECT  1

/* The session id (0x015E with id as start_entry, the caller's sub-order):
 * 0, -104 a bad identifier, or the command's failure. The two ignored
 * arguments are kept for the callers. */
int ZUB_fsmmfQueryBySession(T_ZUB_DEVICE *dev, uint16_t ignored, uint16_t id, int ignored_flags,
                            zub_syscall_parms *p, T_ZUB_XTRK_SESSION *out);
/*
 * Is the device of value (a device number in its low 16 bits) protected
 * (0x0171, devnum as start_entry): 2 yes, 0 no, or the command's failure.
 * The 8-byte block is value's low 16 bits (big-endian), its bits 16-23 and
 * 24-31, then second (big-endian). With flags 2 on a code-level byte of
 * 0x6F or below, sys_parm_byte6 is 1; above it the query is the same as
 * without the flag.
 */
int ZUB_fsmmfIsProtected(T_ZUB_DEVICE *dev, uint16_t devnum, uint32_t value, uint16_t second, int flags,
                         zub_syscall_parms *p);
/*
 * Is the device of value indirect (0x014C): 1 yes, 0 no, or the command's
 * failure. With flags 2: sub-order 1, devnum as start_entry and the block
 * of ZUB_fsmmfIsProtected; else value's low 16 bits as start_entry, its top
 * byte as entry_count, second as syscall_specific, no block.
 */
int ZUB_fsmmfIsIndirect(T_ZUB_DEVICE *dev, uint16_t devnum, uint32_t value, uint16_t second, int flags,
                        zub_syscall_parms *p);

/* The positioned I/O the track goes through (tests replace it; null
 * restores pread/pwrite). */
typedef ssize_t (*ZUB_XTRK_READ_FN)(int fd, void *buf, size_t n, off_t offset);
typedef ssize_t (*ZUB_XTRK_WRITE_FN)(int fd, const void *buf, size_t n, off_t offset);
void ZUB_fsmmfSetTrackIo(ZUB_XTRK_READ_FN rd, ZUB_XTRK_WRITE_FN wr);

#ifdef __cplusplus
} /* extern "C" */
static_assert(ZUB_XTRK_HEADER_SIZE + ZUB_XTRK_TABLE_SIZE == ZUB_XTRK_IMAGE_SIZE, "image = header + table");
static_assert(ZUB_XTRK_HEADER_AT + ZUB_XTRK_IMAGE_SIZE <= ZUB_XTRK_TRACK_SIZE, "the image fits the track");
static_assert(sizeof(T_ZUB_XTRK_IMAGE) == 31240 && ZUB_XTRK_ENTRY_SIZE == 16, "image and entry");
static_assert(ZUB_XTRK_PROTECTED_AT + ZUB_XTRK_SLOTS * 8 <= ZUB_XTRK_HEADER_SIZE, "protected table");
#endif

#endif /* ZUB_FSMMF_H */
