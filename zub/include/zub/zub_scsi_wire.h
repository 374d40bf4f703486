/*
 * zub_scsi_wire.h - SCSI vocabulary of the pass-through: opcodes, CDB
 * lengths and fields, status bytes, sense layout, VPD page layouts and the
 * maker's EVPD header block. Constants only; every multi-byte field is
 * big-endian on the wire and is read through zub_endian.h.
 */
#ifndef ZUB_SCSI_WIRE_H
#define ZUB_SCSI_WIRE_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- opcodes ------------------------------------------------------------------------------- */
#define ZUB_SCSI_TEST_UNIT_READY   0x00
#define ZUB_SCSI_REQUEST_SENSE     0x03
#define ZUB_SCSI_INQUIRY           0x12
#define ZUB_SCSI_MODE_SENSE6       0x1A
#define ZUB_SCSI_READ_CAPACITY10   0x25
#define ZUB_SCSI_READ10            0x28
#define ZUB_SCSI_WRITE10           0x2A
#define ZUB_SCSI_SYNC_CACHE10      0x35
#define ZUB_SCSI_WRITE_BUFFER      0x3B
#define ZUB_SCSI_READ_BUFFER       0x3C
#define ZUB_SCSI_MODE_SENSE10      0x5A
#define ZUB_SCSI_READ16            0x88
#define ZUB_SCSI_WRITE16           0x8A
#define ZUB_SCSI_SERVICE_ACTION_IN16 0x9E
#define ZUB_SCSI_SA_READ_CAPACITY16  0x10  /* service action in byte 1, low 5 bits */

/* CDB length by group code (opcode bits 7-5): 0 -> 6, 1 and 2 -> 10, 4 -> 16, 5 -> 12;
 * groups 3, 6 and 7 (variable length, vendor specific) are sent as 10 bytes. */
#define ZUB_CDB6_LEN  6
#define ZUB_CDB10_LEN 10
#define ZUB_CDB12_LEN 12
#define ZUB_CDB16_LEN 16
#define ZUB_CDB_MAX_LEN 16

/* ---- status bytes --------------------------------------------------------------------------- */
#define ZUB_SCSI_STATUS_GOOD                 0x00
#define ZUB_SCSI_STATUS_CHECK_CONDITION      0x02
#define ZUB_SCSI_STATUS_CONDITION_MET        0x04
#define ZUB_SCSI_STATUS_BUSY                 0x08
#define ZUB_SCSI_STATUS_RESERVATION_CONFLICT 0x18
#define ZUB_SCSI_STATUS_TASK_SET_FULL        0x28
#define ZUB_SCSI_STATUS_ACA_ACTIVE           0x30
#define ZUB_SCSI_STATUS_TASK_ABORTED         0x40

/* ---- sense data ------------------------------------------------------------------------------ */
#define ZUB_SENSE_MAX_LEN        252
#define ZUB_SENSE_FIXED_CURRENT  0x70   /* response codes 0x70/0x71: fixed format */
#define ZUB_SENSE_FIXED_DEFERRED 0x71
#define ZUB_SENSE_DESC_CURRENT   0x72   /* 0x72/0x73: descriptor format */
#define ZUB_SENSE_DESC_DEFERRED  0x73
/* fixed format: key in byte 2 low nibble, ASC byte 12, ASCQ byte 13 (14 bytes needed) */
#define ZUB_SENSE_FIXED_KEY_OFF  2
#define ZUB_SENSE_FIXED_ASC_OFF  12
#define ZUB_SENSE_FIXED_ASCQ_OFF 13
/* descriptor format: key in byte 1 low nibble, ASC byte 2, ASCQ byte 3 */
#define ZUB_SENSE_DESC_KEY_OFF   1
#define ZUB_SENSE_DESC_ASC_OFF   2
#define ZUB_SENSE_DESC_ASCQ_OFF  3

/* sense keys */
#define ZUB_SK_NO_SENSE        0x0
#define ZUB_SK_RECOVERED_ERROR 0x1
#define ZUB_SK_NOT_READY       0x2
#define ZUB_SK_MEDIUM_ERROR    0x3
#define ZUB_SK_HARDWARE_ERROR  0x4
#define ZUB_SK_ILLEGAL_REQUEST 0x5
#define ZUB_SK_UNIT_ATTENTION  0x6
#define ZUB_SK_DATA_PROTECT    0x7
#define ZUB_SK_ABORTED_COMMAND 0xB

/* additional sense codes the pass-through looks at */
#define ZUB_ASC_NOT_READY          0x04  /* with NOT READY: logical unit not ready (becoming ready) */
#define ZUB_ASC_POWER_ON_RESET     0x29  /* with UNIT ATTENTION: power on, reset or bus device reset */

/* ---- INQUIRY ------------------------------------------------------------------------------- */
/* CDB: byte 1 bit 0 EVPD, byte 2 page code, bytes 3-4 allocation length (big-endian) */
#define ZUB_INQ_EVPD_BIT        0x01
#define ZUB_INQ_MAX_ALLOC_EVPD  255      /* the library's cap for one VPD page fetch */
/* standard data */
#define ZUB_INQ_STD_MIN_LEN     36       /* through the revision field */
#define ZUB_INQ_ADDLEN_OFF      4        /* additional length: bytes after byte 4 */
#define ZUB_INQ_VENDOR_OFF      8        /* 8 bytes */
#define ZUB_INQ_VENDOR_LEN      8
#define ZUB_INQ_PRODUCT_OFF     16       /* 16 bytes */
#define ZUB_INQ_PRODUCT_LEN     16
#define ZUB_INQ_REVISION_OFF    32       /* 4 bytes */
#define ZUB_INQ_REVISION_LEN    4
#define ZUB_INQ_SERIAL_OFF      36       /* vendor specific: serial text, 8 bytes */
#define ZUB_INQ_SERIAL_LEN      8
#define ZUB_INQ_VERSION_DESC_OFF 58      /* 8 version descriptors of 2 bytes */
#define ZUB_INQ_VERSION_DESC_COUNT 8
/* VPD page header: byte 0 peripheral, byte 1 page code, bytes 2-3 page length */
#define ZUB_VPD_HEADER_LEN      4
#define ZUB_VPD_SUPPORTED_PAGES 0x00
#define ZUB_VPD_UNIT_SERIAL     0x80
#define ZUB_VPD_DEVICE_ID       0x83
#define ZUB_VPD_VENDOR_FIRST    0xC0     /* first vendor page */

/* The maker's EVPD header block, the first 16 bytes of every page from 0xC0 on
 * (fetched with an allocation length of 144). */
#define ZEL_EVPD_FETCH_LEN      144
#define ZEL_EVPD_UCODE_DATE_OFF 4        /* 4 bytes, 0xYYYYMMDD */
#define ZEL_EVPD_REVISION_OFF   8        /* 4 bytes, the microcode level */
#define ZEL_EVPD_MTPF_LEVEL_OFF 12       /* 1 byte */
#define ZEL_EVPD_MTPF_TYPE_OFF  13       /* 1 byte */
#define ZEL_EVPD_HEADER_LEN     14

/* Bytes of the maker's standard INQUIRY data read by the device layer. */
#define ZEL_INQ_CKD_FLAG        0x02     /* in byte ZEL_INQ_DEVFLAGS_OFF (108) */

/* ---- READ CAPACITY ------------------------------------------------------------------------- */
#define ZUB_RCAP10_DATA_LEN     8        /* last LBA (4), block length (4) */
#define ZUB_RCAP16_DATA_LEN     32       /* last LBA (8), block length (4), ... */
#define ZUB_RCAP10_LBA_MAX      0xFFFFFFFFu /* "use READ CAPACITY 16" */

/* ---- WRITE BUFFER / READ BUFFER ------------------------------------------------------------ */
/* CDB (10 bytes): byte 1 mode, byte 2 buffer id, bytes 3-5 offset, bytes 6-8 length */
#define ZUB_BUF_MODE_OFF        1
#define ZUB_BUF_ID_OFF          2
#define ZUB_BUF_OFFSET_OFF      3
#define ZUB_BUF_LENGTH_OFF      6
#define ZUB_BUF_MAX_LEN         0xFFFFFFu

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_SCSI_WIRE_H */
