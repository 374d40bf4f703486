/*
 * zub_f6_wire.h - wire vocabulary of the format-6 gatekeeper exchange: the
 * transport header, the request and reply headers, the buffer commands
 * that carry them and the CRC-32 that protects them.
 *
 * Every multi-byte field is big-endian on the wire (zub_endian.h). Offsets
 * named ZUB_F6_RQ_* are relative to the request header, which starts at
 * offset 8 of the request buffer; offsets named ZUB_F6_RP_* are relative to
 * the reply header, which starts at offset 8 of the reply buffer behind the
 * transport header (offset 0 for a service-processor reply). The array's
 * status byte values are in zelm_rc.h.
 *
 * Request buffer:   [0,8) transport header, [8,112) request header,
 *                   [112, 112+n) body (extra parameters or poll data).
 * Reply buffer:     [0,8) transport header, [8, 16+L) reply header and
 *                   payload, where L is the reply's length field.
 */
#ifndef ZUB_F6_WIRE_H
#define ZUB_F6_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include "zub/zelm_rc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- transport header (8 bytes, both directions) ----------------------------------------- */
#define ZUB_F6_XPORT_LEN          8
#define ZUB_F6_XPORT_MAGIC_OFF    0     /* "QRV" */
#define ZUB_F6_XPORT_VERSION_OFF  3     /* 0x04 */
#define ZUB_F6_XPORT_CHAIN_OFF    4     /* BE16 chain code */
#define ZUB_F6_XPORT_LENGTH_OFF   6     /* BE16 bytes after the transport header */
#define ZUB_F6_XPORT_VERSION      0x04

/* ---- request header (104 bytes at request offset 8) -------------------------------------- */
#define ZUB_F6_RQ_HDR_LEN         104
#define ZUB_F6_RQ_BODY_OFF        112   /* body, from the start of the request buffer */
#define ZUB_F6_RQ_MAGIC_OFF       0     /* 0x17 0xCE 0x03 0x06 */
#define ZUB_F6_RQ_SYSCALL_OFF     4     /* BE16 syscall_id */
#define ZUB_F6_RQ_LENGTH_OFF      6     /* BE16 L = 96 + body length */
#define ZUB_F6_RQ_CRC_OFF         8     /* BE32 CRC over the L - 4 bytes from offset 12 */
#define ZUB_F6_RQ_CRC_SPAN_OFF    12
#define ZUB_F6_RQ_SUBCMD_OFF      16
#define ZUB_F6_RQ_SUBFMT_OFF      17
#define ZUB_F6_RQ_DIRADDR_OFF     18    /* 0x01, 0x02, 0x04, 0x09 or 0 */
#define ZUB_F6_RQ_DIRNUM_OFF      19
#define ZUB_F6_RQ_FLAGS_OFF       20    /* BE32, ZUB_F6_RQF_* */
#define ZUB_F6_RQ_QC_BITS_OFF     24
#define ZUB_F6_RQ_QC_VALUE_OFF    28
#define ZUB_F6_RQ_ACCESS_ID_OFF   40    /* 12 bytes */
#define ZUB_F6_RQ_ACCESS_TAG_OFF  52
#define ZUB_F6_RQ_HOPCOUNT_OFF    57
#define ZUB_F6_RQ_GOING_OFF       60    /* BE16 */
#define ZUB_F6_RQ_COMING_OFF      62    /* BE16 */
#define ZUB_F6_RQ_HOPLIST_OFF     64    /* 8 bytes */
#define ZUB_F6_RQ_START_OFF       72    /* BE32 start_entry */
#define ZUB_F6_RQ_COUNT_OFF       76    /* BE32 entry_count */
#define ZUB_F6_RQ_PARM1_OFF       80    /* six BE32 parameters */
#define ZUB_F6_MAX_HOPS           8
#define ZUB_F6_RQ_FIXED_LEN       96    /* L of a request without body */

#define ZUB_F6_MAGIC0             0x17
#define ZUB_F6_MAGIC1             0xCE
#define ZUB_F6_MAGIC2             0x03
#define ZUB_F6_FORMAT             0x06

/* Bits of the request flags word. */
#define ZUB_F6_RQF_POLL_DATA      0x08  /* the body is poll data */
#define ZUB_F6_RQF_RANGE_HEADER   0x20
#define ZUB_F6_RQF_BUDGET_SPENT   0x40  /* last poll of the call */
#define ZUB_F6_RQF_LARGE_XFER     0x80
#define ZUB_F6_RQF_ALWAYS         0x210

/* ---- reply header (at reply offset 8) ---------------------------------------------------- */
#define ZUB_F6_RP_STATUS_OFF      1
#define ZUB_F6_RP_DETAIL_OFF      2
#define ZUB_F6_RP_FORMAT_OFF      3
#define ZUB_F6_RP_WORD4_OFF       4     /* BE16, unused */
#define ZUB_F6_RP_LENGTH_OFF      6     /* BE16 L = bytes from offset 8 to the end of the payload */
#define ZUB_F6_RP_ECHO_OFF        8     /* BE32 echo of the request CRC */
#define ZUB_F6_RP_CRC_OFF         12    /* BE32 CRC over the L - 8 bytes from offset 16 */
#define ZUB_F6_RP_CRC_SPAN_OFF    16
#define ZUB_F6_RP_SUBCMD_OFF      16
#define ZUB_F6_RP_SUBFMT_OFF      17
#define ZUB_F6_RP_WORD18_OFF      18    /* BE16, unused */
#define ZUB_F6_RP_FLAGS_OFF       20    /* BE32, ZUB_SYSR_* of zub_syscall.h */
#define ZUB_F6_RP_BODY_OFF        24    /* sub-header words, record header, payload */
#define ZUB_F6_RP_MIN_LEN         24    /* header bytes before the body */
#define ZUB_F6_RP_LENGTH_BASE     8     /* L counts from this offset */

/* The four record-header words (number, bytes per record, first, max) and
 * the four sub-header words are BE32 each. */
#define ZUB_F6_RECORD_HDR_LEN     16
#define ZUB_F6_SUB_HDR_LEN        16

/* Reply buffer and transfers. */
#define ZUB_F6_REPLY_BUF_LEN      65520  /* 0xFFF0 */
#define ZUB_F6_READ_SMALL         33024  /* 0x8100, READ BUFFER allocation without the large transfer */
#define ZUB_F6_READ_LARGE         65520
#define ZUB_F6_REPLY_CLEAR_LEN    44     /* bytes cleared before every READ BUFFER */

/* The reply-buffer start a rejected request header comes back with. */
#define ZUB_F6_BAD_PARAM_HDR_LEN  8      /* 0x01 then seven 0x00 */

/* ---- buffer commands --------------------------------------------------------------------- */
#define ZUB_F6_CDB_LEN            10
#define ZUB_F6_WRITE_BUFFER       0x3B   /* 3B 01 5D 04 cc cc LL LL LL 00 */
#define ZUB_F6_READ_BUFFER        0x3C   /* 3C 01 1C 04 cc cc 00 AA AA 00 */
#define ZUB_F6_CDB_MODE           0x01
#define ZUB_F6_WRITE_BUFFER_ID    0x5D
#define ZUB_F6_READ_BUFFER_ID     0x1C
#define ZUB_F6_CDB_BYTE3          0x04

/* ---- older record header (first 16 bytes of an older-microcode payload) ------------------- */
#define ZUB_F6_OLD_HDR_LEN        16     /* BE16 count, bytes per record, first, max; 8 more bytes */

/* ---- range header of a multi-range query ------------------------------------------------- */
#define ZUB_F6_RANGE_SLOTS        32
#define ZUB_F6_RANGE_HDR_LEN      256    /* 32 x (BE32 start, BE32 count) */

/* ---- the layouts as byte records (every multi-byte field big-endian) ---------------------- */

typedef struct zub_f6_transport_header {
    uint8_t magic[3];          /* "QRV" */
    uint8_t version;           /* 0x04 */
    uint8_t chain_code[2];
    uint8_t length[2];         /* bytes after this header */
} zub_f6_transport_header;

typedef struct zub_f6_request_header {
    uint8_t magic[4];          /* 17 CE 03 06 */
    uint8_t syscall_id[2];
    uint8_t length[2];         /* L */
    uint8_t crc[4];
    uint8_t rsv_12[4];
    uint8_t sub_command;
    uint8_t sub_format;
    uint8_t dir_addressing;
    uint8_t dir_num;
    uint8_t flags[4];          /* ZUB_F6_RQF_* */
    uint8_t qc_status_bits[4];
    uint8_t qc_status_value[4];
    uint8_t rsv_32[8];
    uint8_t access_id[12];
    uint8_t access_tag[4];
    uint8_t rsv_56;
    uint8_t hop_count;
    uint8_t rsv_58[2];
    uint8_t going_mask[2];
    uint8_t coming_mask[2];
    uint8_t hop_list[ZUB_F6_MAX_HOPS];
    uint8_t start_entry[4];
    uint8_t entry_count[4];
    uint8_t parm[6][4];
} zub_f6_request_header;

typedef struct zub_f6_reply_header {
    uint8_t rsv_0;
    uint8_t status;            /* order17_return_code */
    uint8_t detail;            /* syscall_return_code */
    uint8_t format;            /* 6 */
    uint8_t word4[2];
    uint8_t length[2];         /* L */
    uint8_t request_crc[4];    /* echo */
    uint8_t crc[4];
    uint8_t sub_command;
    uint8_t sub_format;
    uint8_t word18[2];
    uint8_t flags[4];          /* ZUB_SYSR_* */
} zub_f6_reply_header;

typedef struct zub_f6_record_header {
    uint8_t number_of_records[4];
    uint8_t bytes_per_record[4];
    uint8_t first_record_number[4];
    uint8_t max_record_number[4];
} zub_f6_record_header;

typedef struct zub_f6_old_record_header {
    uint8_t number_of_records[2];
    uint8_t bytes_per_record[2];
    uint8_t first_record_number[2];
    uint8_t max_record_number[2];
    uint8_t rsv_8[8];
} zub_f6_old_record_header;

typedef struct zub_f6_range_slot {
    uint8_t start[4];
    uint8_t count[4];
} zub_f6_range_slot;

/* ---- CRC-32 ------------------------------------------------------------------------------ */
/*
 * The reflected CRC-32 of polynomial 0xEDB88320 (the 256-entry table of
 * zlib and Ethernet), started from the caller's seed, with neither the
 * initial nor the final inversion: for every byte
 *     crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
 * Seed 0 over "123456789" gives 0x2DFD2D88. In zlib terms:
 *     ZUB_calcCRC(s, p, n) == crc32(s ^ 0xFFFFFFFF, p, n) ^ 0xFFFFFFFF.
 * The exchange uses seed 0.
 */
uint32_t ZUB_calcCRC(uint32_t seed, const unsigned char *bytes, uint32_t count);
/* The same function for other callers. */
uint32_t ZUB_calculateCRC(uint32_t seed, const unsigned char *bytes, uint32_t count);
/* The CRC of every byte of a file, opened with mode ("rb" when null), into
 * *result (cleared first): 0, or -1 when the file cannot be opened or read
 * (or result is null). */
int ZUB_calc_fileCRC(uint32_t seed, const char *path, const char *mode, uint32_t *result);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(sizeof(zub_f6_transport_header) == ZUB_F6_XPORT_LEN, "transport header");
static_assert(offsetof(zub_f6_transport_header, chain_code) == ZUB_F6_XPORT_CHAIN_OFF, "chain code");
static_assert(offsetof(zub_f6_transport_header, length) == ZUB_F6_XPORT_LENGTH_OFF, "transport length");
static_assert(sizeof(zub_f6_request_header) == ZUB_F6_RQ_HDR_LEN, "request header");
static_assert(ZUB_F6_XPORT_LEN + ZUB_F6_RQ_HDR_LEN == ZUB_F6_RQ_BODY_OFF, "body offset");
static_assert(offsetof(zub_f6_request_header, syscall_id) == ZUB_F6_RQ_SYSCALL_OFF, "syscall id");
static_assert(offsetof(zub_f6_request_header, length) == ZUB_F6_RQ_LENGTH_OFF, "request L");
static_assert(offsetof(zub_f6_request_header, crc) == ZUB_F6_RQ_CRC_OFF, "request CRC");
static_assert(offsetof(zub_f6_request_header, sub_command) == ZUB_F6_RQ_SUBCMD_OFF, "sub-command");
static_assert(offsetof(zub_f6_request_header, dir_addressing) == ZUB_F6_RQ_DIRADDR_OFF, "director");
static_assert(offsetof(zub_f6_request_header, flags) == ZUB_F6_RQ_FLAGS_OFF, "request flags");
static_assert(offsetof(zub_f6_request_header, qc_status_bits) == ZUB_F6_RQ_QC_BITS_OFF, "qc bits");
static_assert(offsetof(zub_f6_request_header, access_id) == ZUB_F6_RQ_ACCESS_ID_OFF, "access id");
static_assert(offsetof(zub_f6_request_header, access_tag) == ZUB_F6_RQ_ACCESS_TAG_OFF, "access tag");
static_assert(offsetof(zub_f6_request_header, hop_count) == ZUB_F6_RQ_HOPCOUNT_OFF, "hop count");
static_assert(offsetof(zub_f6_request_header, going_mask) == ZUB_F6_RQ_GOING_OFF, "going mask");
static_assert(offsetof(zub_f6_request_header, coming_mask) == ZUB_F6_RQ_COMING_OFF, "coming mask");
static_assert(offsetof(zub_f6_request_header, hop_list) == ZUB_F6_RQ_HOPLIST_OFF, "hop list");
static_assert(offsetof(zub_f6_request_header, start_entry) == ZUB_F6_RQ_START_OFF, "start entry");
static_assert(offsetof(zub_f6_request_header, entry_count) == ZUB_F6_RQ_COUNT_OFF, "entry count");
static_assert(offsetof(zub_f6_request_header, parm) == ZUB_F6_RQ_PARM1_OFF, "parameters");
static_assert(sizeof(zub_f6_reply_header) == ZUB_F6_RP_MIN_LEN, "reply header");
static_assert(offsetof(zub_f6_reply_header, status) == ZUB_F6_RP_STATUS_OFF, "status");
static_assert(offsetof(zub_f6_reply_header, format) == ZUB_F6_RP_FORMAT_OFF, "format");
static_assert(offsetof(zub_f6_reply_header, length) == ZUB_F6_RP_LENGTH_OFF, "reply L");
static_assert(offsetof(zub_f6_reply_header, request_crc) == ZUB_F6_RP_ECHO_OFF, "echo");
static_assert(offsetof(zub_f6_reply_header, crc) == ZUB_F6_RP_CRC_OFF, "reply CRC");
static_assert(offsetof(zub_f6_reply_header, sub_command) == ZUB_F6_RP_SUBCMD_OFF, "sub-command echo");
static_assert(offsetof(zub_f6_reply_header, flags) == ZUB_F6_RP_FLAGS_OFF, "reply flags");
static_assert(sizeof(zub_f6_record_header) == ZUB_F6_RECORD_HDR_LEN, "record header");
static_assert(sizeof(zub_f6_old_record_header) == ZUB_F6_OLD_HDR_LEN, "older record header");
static_assert(sizeof(zub_f6_range_slot) * ZUB_F6_RANGE_SLOTS == ZUB_F6_RANGE_HDR_LEN, "range header");
#endif

#endif /* ZUB_F6_WIRE_H */
