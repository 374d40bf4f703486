/*
 * zub_mbx.h - the mailbox memory of the high-end array: checked transfers
 * of a byte range between a host buffer and one mailbox, the array's
 * checksum of a range, and the microcode's mailbox watch routine.
 *
 * Every transfer is proven by comparing the byte sum of the host buffer
 * (ZUB_calcChecksum) with the checksum the array computes over the same
 * range. The checksum proves the transfer only: nothing here locks the
 * mailbox against other hosts.
 */
#ifndef ZUB_MBX_H
#define ZUB_MBX_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_spass.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the transfers (besides 0, -101 and -114). */
#define ZUB_MBOX_RC_WRITE_FAILED     (-300) /* the write builder failed on a piece */
#define ZUB_MBOX_RC_WRITE_OVERRUN    (-301) /* a write piece longer than the remainder (guard) */
#define ZUB_MBOX_RC_WRITE_CHECKSUM   (-302) /* written, but the checksums differ */
#define ZUB_MBOX_RC_READ_FAILED      (-303) /* the read query failed on a piece */
#define ZUB_MBOX_RC_READ_OVERRUN     (-304) /* a read piece longer than the remainder (guard) */
#define ZUB_MBOX_RC_READ_CHECKSUM    (-305) /* read, but the checksums differ */

/* Most bytes of one piece of a transfer. */
#define ZUB_MBOX_PIECE 0x8000u

/* One transfer, in the caller's storage. */
typedef struct {
    int32_t mbox_id;          /* only the low byte is sent */
    uint32_t address;         /* byte address of the range in the mailbox */
    uint32_t byte_count;
    unsigned char *data;      /* holds (write) or receives (read) byte_count bytes */
    uint32_t host_checksum;   /* set: byte sum of the buffer over the range */
    uint32_t array_checksum;  /* set: the array's checksum of the range */
} T_ZUB_MBOX_IO;

/* Answer record of the write builder: byte 0 the status byte of its last
 * array command. */
typedef struct {
    unsigned char status;
    unsigned char reserved[15];
} T_ZUB_MBOX_ACK;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_MBOX_IO) == 32, "T_ZUB_MBOX_IO");
static_assert(sizeof(T_ZUB_MBOX_ACK) == 16, "T_ZUB_MBOX_ACK");
#endif

/*
 * The transfers hand the caller's request block unchanged to every array
 * command they make (its flags, time budget and director apply to each
 * piece). Pieces are at most 0x8000 bytes; a failed piece ends the
 * transfer at once (earlier pieces stay written or stored), without retry.
 *
 * ZUB_mbox_read: 0; -303; -304; -305; -101; -114.
 * ZUB_mbox_write: each piece goes as its length rounded up to 8, the
 * padding zeros; nothing is read past byte_count of the caller's buffer,
 * and the checksum covers byte_count bytes. 0; -300; -301; -302; -101;
 * -114.
 * ZUB_mbox_checksum: the array's checksum into array_checksum, 0 when the
 * query failed; the query's result (-112 a range above 0xFFFFFF); -101.
 */
int ZUB_mbox_read(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p);
int ZUB_mbox_write(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p);
int ZUB_mbox_checksum(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p);

/* The microcode's mailbox watch routine off ("$FB,'DSBL'") or on
 * ("$FB,'ENBL'") by inline command: 0, or the inline command's negative
 * result; -101 no reply buffer; -114. */
int ZUB_ucodeMboxWatch_disable(T_ZUB_DEVICE *device);
int ZUB_ucodeMboxWatch_enable(T_ZUB_DEVICE *device);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_MBX_H */
