/*
 * zub_sfs.h - the high-end array's own file system: open, read, write,
 * stat, directory listing and the rest, carried in array commands.
 *
 * Two paths:
 *   - classic: command 0x8143, the operation number as sub-order
 *     (ZUB_SFS_*, run by ZUB_PerformSFSioctl);
 *   - generic: the command chosen by `user` (1: 0x8143 with sub-format 1,
 *     2: 0x8157, 3 and 5: 0x815A), generic operation numbers
 *     (ZUB_SFS_Generic_*, run by ZUB_PerformSFS_Generic_ioctl).
 *
 * Results: 0 success; negative failure (-105 null request, -12 missing
 * argument, -101 allocation, -112 bad caller length, -114 test hook, -2100
 * operation or code level not available, -2101 invalid user, -34 the
 * array answered with data word 0 = 0xFFFFFFFF, -2001..-2103 file-system
 * statuses). An array status byte that has no file-system code returns as
 * that POSITIVE value (for example 8): callers that test only rc < 0 take
 * it for success. ZUB_SFS_Generic_read_file answers 34 (positive) when the
 * file does not fit the caller's capacity.
 *
 * Paths travel in 1024-byte fields; a path of 1024 characters or more
 * would be cut into another name and is refused with -112.
 *
 * Operation records are laid out as the parameter blocks, in host order:
 * classic paths at 0 (second path at 1024), generic paths at 16 (rename's
 * new name at 1040). Replies are converted in place: word 0 of the reply
 * header is the operation's count; stat replies are T_ZUB_SFS_STAT;
 * directory reads leave the entries in use compacted at data offset 8 (32
 * in format 3) with number_of_records = the entries kept.
 */
#ifndef ZUB_SFS_H
#define ZUB_SFS_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#define ZUB_SFS_CHUNK 28672              /* bytes per read or write command */
#define ZUB_SFS_PATH_LEN 1024            /* one path field */
#define ZUB_SFS_NOT_AVAILABLE (-2100)    /* operation or code level not available */
#define ZUB_SFS_BAD_USER (-2101)         /* user other than 1, 2, 3 or 5 */
#define ZUB_SFS_TOO_BIG 34               /* read-file: the file exceeds the capacity */

/* Stat reply as the caller receives it (host order). */
typedef struct T_ZUB_SFS_STAT {
    uint32_t hdr0;
    uint32_t hdr1;
    uint64_t v8;
    uint16_t h16[4];
    uint32_t w24[8];
    uint64_t v56;
    uint64_t v64;
    uint32_t w72[4];
    uint64_t v88;
    uint64_t v96;
    uint64_t v104;
} T_ZUB_SFS_STAT;

/* Head of one directory entry: in_use left big-endian (non-zero: in use),
 * reclen converted; the rest of the entry follows as sent. */
typedef struct T_ZUB_SFS_DIRENT {
    uint64_t in_use;
    uint16_t reclen;
} T_ZUB_SFS_DIRENT;
#define ZUB_SFS_DIRENT_HEAD 10

/* Read and write transfer: length is the bytes wanted or to write. */
typedef struct T_ZUB_SFS_XFER {
    uint32_t fd;
    int32_t length;
    unsigned char *buffer;
} T_ZUB_SFS_XFER;

#ifdef __cplusplus
extern "C" {
#endif

int sfs_ord17_rc(unsigned char status);

int ASCsfsioctl(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCgenericsfs(T_ZUB_DEVICE *device, int user, zub_syscall_parms *p, zub_syscall_results *r);
int ASCgenericsfs_922C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t context);

int ZUB_PerformSFSioctl(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ZUB_PerformSFS_Generic_ioctl(T_ZUB_DEVICE *device, int user, zub_syscall_parms *p, zub_syscall_results *r);
int ZUB_Parse_Getdents_data(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* Classic operations: (device, record, request, reply). */
#define ZUB_SFS_CLASSIC_FN(op) \
    int ZUB_SFS_##op(T_ZUB_DEVICE *device, void *record, zub_syscall_parms *p, zub_syscall_results *r);
ZUB_SFS_CLASSIC_FN(mount)
ZUB_SFS_CLASSIC_FN(open)
ZUB_SFS_CLASSIC_FN(close)
ZUB_SFS_CLASSIC_FN(mkdir)
ZUB_SFS_CLASSIC_FN(readlink)
ZUB_SFS_CLASSIC_FN(lseek)
ZUB_SFS_CLASSIC_FN(truncate)
ZUB_SFS_CLASSIC_FN(link)
ZUB_SFS_CLASSIC_FN(utimes)
ZUB_SFS_CLASSIC_FN(lchown)
ZUB_SFS_CLASSIC_FN(chmod)
ZUB_SFS_CLASSIC_FN(fstat)
ZUB_SFS_CLASSIC_FN(symlink)
ZUB_SFS_CLASSIC_FN(rename)
ZUB_SFS_CLASSIC_FN(newfs)
ZUB_SFS_CLASSIC_FN(addvol)
ZUB_SFS_CLASSIC_FN(fsck)
ZUB_SFS_CLASSIC_FN(create)
ZUB_SFS_CLASSIC_FN(setlength)
#undef ZUB_SFS_CLASSIC_FN

/* Generic operations: (device, record, user, request, reply, data); data
 * is read only by ZUB_SFS_Generic_read. ZUB_SFS_Generic_unlink sends the
 * number the caller left in sys_f6_sub_command (6 or 14, else -2100). */
#define ZUB_SFS_GENERIC_FN(op)                                                                            \
    int ZUB_SFS_Generic_##op(T_ZUB_DEVICE *device, void *record, int user, zub_syscall_parms *p,          \
                             zub_syscall_results *r, void *data);
ZUB_SFS_GENERIC_FN(write)
ZUB_SFS_GENERIC_FN(open)
ZUB_SFS_GENERIC_FN(close)
ZUB_SFS_GENERIC_FN(create)
ZUB_SFS_GENERIC_FN(unlink)
ZUB_SFS_GENERIC_FN(lseek)
ZUB_SFS_GENERIC_FN(truncate)
ZUB_SFS_GENERIC_FN(mkdir)
ZUB_SFS_GENERIC_FN(stat)
ZUB_SFS_GENERIC_FN(utimes)
ZUB_SFS_GENERIC_FN(fstat)
ZUB_SFS_GENERIC_FN(getdents)
ZUB_SFS_GENERIC_FN(rename)
ZUB_SFS_GENERIC_FN(statfs)
ZUB_SFS_GENERIC_FN(write_file)
ZUB_SFS_GENERIC_FN(read)
#undef ZUB_SFS_GENERIC_FN

int ZUB_SFS_unmount(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ZUB_SFS_read(T_ZUB_DEVICE *device, T_ZUB_SFS_XFER *x, zub_syscall_parms *p, zub_syscall_results *r, void *unused);
int ZUB_SFS_write(T_ZUB_DEVICE *device, T_ZUB_SFS_XFER *x, zub_syscall_parms *p, zub_syscall_results *r, void *unused);
int ZUB_SFS_getdents(T_ZUB_DEVICE *device, void *record, zub_syscall_parms *p, zub_syscall_results *r, void *unused);
int ZUB_SFS_getdirentries(T_ZUB_DEVICE *device, void *record, zub_syscall_parms *p, zub_syscall_results *r,
                          void *unused);
/* op: 11, 12 or 24 (stat); 10 or 26 (unlink); else -2100 without a command. */
int ZUB_SFS_stat(T_ZUB_DEVICE *device, void *path, zub_syscall_parms *p, zub_syscall_results *r, int op, void *unused);
int ZUB_SFS_unlink(T_ZUB_DEVICE *device, void *path, zub_syscall_parms *p, zub_syscall_results *r, int op,
                   void *unused);

/* Generic read: record fd at 0, bytes wanted at 4; data: the destination. */
/* length: the destination's capacity on entry, the file's length on return. */
int ZUB_SFS_Generic_read_file(T_ZUB_DEVICE *device, void *record, int user, zub_syscall_parms *p,
                              zub_syscall_results *r, int32_t *length, void *destination);

#ifdef __cplusplus
}
#endif

#endif
