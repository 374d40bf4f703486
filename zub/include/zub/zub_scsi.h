/*
 * zub_scsi.h - the SCSI pass-through of the device layer and the basic
 * commands built on it; device open, close and free; the inquiry and VPD
 * helpers.
 *
 * TxCDB sends one CDB to a device record's open node (or hands it to the
 * base daemon for a daemon-served device) and describes the outcome in a
 * T_CDB_ERROR. With the CDB trace category (0x20) in the session mask every
 * command is traced with its CDB, its outcome and a hex dump of its data on
 * the session output stream.
 *
 * Device records handed to ZUB_free_device (and made by eXopenRawDevice)
 * and all their sub-records are runtime memory (qemMallocF, memory class
 * 55 QEM_MEMCLASS_LIBRARY).
 */
#ifndef ZUB_SCSI_H
#define ZUB_SCSI_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_rc.h"
#include "zub/zub_scsi_wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pass-through results besides 0 and the general codes of zub_rc.h. */
#ifndef UNIX_TX_CDB_ERROR
#define UNIX_TX_CDB_ERROR (-5)            /* the command failed: see T_CDB_ERROR */
#endif
#define UNIX_TX_CDB_NO_DEVICE (-501)      /* the node is not open or has gone: a retry cannot help */

/* Bits of T_CDB_ERROR.status. */
#define T_CDB_OVERRUN             0x001   /* more data than the CDB asked for (reported by forwarding transports) */
#define T_CDB_UNDERRUN            0x002   /* fewer bytes than the CDB asked for were transferred */
#define T_CDB_BUSY                0x004   /* BUSY or TASK SET FULL */
#define T_CDB_CHECK_CONDITION     0x008   /* CHECK CONDITION; sense members filled */
#define T_CDB_RETRY_SUGGESTED     0x010   /* the same command may well succeed when sent again */
#define T_CDB_TIMEOUT             0x020   /* no answer within the time-out */
#define T_CDB_INCOMPLETE          0x040   /* the transport failed or the status was not understood */
#define T_CDB_POWER_FAIL          0x080   /* UNIT ATTENTION: power on or reset occurred */
#define T_CDB_RESERVATION_CONFLICT 0x100  /* RESERVATION CONFLICT */

/* The outcome of one pass-through command (412 bytes; the base daemon copies it back unchanged). */
typedef struct T_CDB_ERROR {
    uint32_t status;                    /* 0: T_CDB_* bits */
    int32_t  cdb_errno;                 /* 4: errno of a transport failure, else 0 */
    int32_t  scsi_status;               /* 8: SCSI status byte, -1 when none arrived */
    int32_t  cdb_len;                   /* 12 */
    unsigned char cdb[ZUB_CDB_MAX_LEN]; /* 16 */
    int32_t  sense_valid;               /* 32: 1 when sense data arrived */
    int32_t  sense_key;                 /* 36 */
    int32_t  asc;                       /* 40: additional sense code */
    int32_t  ascq;                      /* 44: its qualifier */
    uint32_t bytes_to_transfer;         /* 48: from the CDB */
    uint32_t bytes_transferred;         /* 52 */
    int32_t  timeout;                   /* 56: seconds the command was given */
    int32_t  sense_len;                 /* 60: bytes in sense */
    unsigned char sense[ZUB_SENSE_MAX_LEN]; /* 64 */
    int32_t  direction;                 /* 316: 1 to the device, 0 from it */
    int32_t  result;                    /* 320: what TxCDB answered */
    unsigned char rsv_324[88];
} T_CDB_ERROR;
#define T_CDB_ERROR_SIZE 412

/* Pass-through settings (32 bytes, zero = defaults). */
typedef struct T_ZUB_CDB_SETTINGS {
    int32_t  timeout;                   /* seconds; outside 1..299 the default of 120 applies */
    uint32_t flags;                     /* none defined; 0 */
    unsigned char rsv_8[24];
} T_ZUB_CDB_SETTINGS;
#define ZUB_CDB_DEFAULT_TIMEOUT 120
#define ZUB_CDB_MAX_TIMEOUT     299

/* The I/O block of one command forwarded to the base daemon (44 bytes). */
typedef struct T_ZUB_IO_DATA_IN {
    unsigned char cdb[ZUB_CDB_MAX_LEN]; /* 0 */
    int32_t  cdb_len;                   /* 16 */
    uint32_t xfer_len;                  /* 20: length of the data segment */
    int32_t  timeout;                   /* 24: seconds */
    int32_t  block_size_flags;          /* 28 */
    int32_t  resets;                    /* 32 */
    int32_t  direction;                 /* 36: 1 to the device, 0 from it */
    unsigned char rsv_40[4];
} T_ZUB_IO_DATA_IN;

/* TxCDB directions */
#define ZUB_DIR_FROM_DEVICE 0
#define ZUB_DIR_TO_DEVICE   1

/*
 * Send one CDB. The CDB length follows from the opcode, the transfer length
 * from the CDB (READ/WRITE block counts times the device's block size, 512
 * when unknown). err (optional) is cleared and filled; settings (optional)
 * give the time-out; path (optional) names the device in traces; a non-zero
 * verbose adds the CDB trace category 0x20 to the session mask.
 * 0 on success; -102 no session, -105 no CDB or device (or no buffer for a
 * transfer), -104 socket or service-processor device, -5 the command failed
 * (status, sense and counts in err), -501 the node is not open or has gone,
 * or the answer of the base daemon for a daemon-served device.
 * On success the device's command-success bits get 0x01, plus 0x02 for
 * WRITE BUFFER / READ BUFFER and 0x04 for READ CAPACITY.
 */
int TxCDB(const unsigned char *cdb, int direction, T_CDB_ERROR *err, T_ZUB_CDB_SETTINGS *settings,
          void *buffer, T_ZUB_DEVICE *dev, const char *path, int verbose);

/* The bytes a CDB transfers, by the rules TxCDB uses (block_size 0 counts as 512). */
uint32_t ZUB_cdb_xfer_len(const unsigned char *cdb, int32_t block_size);
/* The CDB length of an opcode. */
int ZUB_cdb_len(unsigned char opcode);

/* ---- basic commands (err optional; 0 or TxCDB's result) --------------------------------- */

/* INQUIRY, standard (evpd 0) or a VPD page; *received (optional) = bytes that arrived. */
int ZUB_scsi_inquiry(T_ZUB_DEVICE *dev, int evpd, int page, unsigned char *buf, uint32_t alloc_len,
                     uint32_t *received, T_CDB_ERROR *err);
/* READ CAPACITY 10, then 16 when 10 reports its maximum; *blocks = last LBA + 1.
 * -5 (err filled) also when the answer is unusable: too short, block length 0. */
int ZUB_scsi_read_capacity(T_ZUB_DEVICE *dev, uint64_t *blocks, uint32_t *block_size, T_CDB_ERROR *err);
int ZUB_scsi_test_unit_ready(T_ZUB_DEVICE *dev, T_CDB_ERROR *err);
/* WRITE BUFFER / READ BUFFER (10-byte CDB, 24-bit offset and length). */
int ZUB_scsi_write_buffer(T_ZUB_DEVICE *dev, int mode, int buffer_id, uint32_t offset, const void *data,
                          uint32_t len, T_CDB_ERROR *err);
int ZUB_scsi_read_buffer(T_ZUB_DEVICE *dev, int mode, int buffer_id, uint32_t offset, void *data, uint32_t len,
                         T_CDB_ERROR *err);

/* ---- open, close, free ---------------------------------------------------------------------- */

/*
 * Open the device named by dev->dev_name and, unless the options skip them,
 * read its standard INQUIRY data (into dev->inquiry_data, 260 zero-filled
 * bytes; inquiry_status 1 when at least 36 bytes arrived) and its capacity
 * (capacity_state 1 read, 2 failed). 0; -105 null record; -114 disabled; the
 * error of the raw open (-1 with open_errno, fid -1). A failing inquiry or
 * capacity read does not fail the open.
 */
int ZUB_open_device(T_ZUB_DEVICE *dev, t_zub_open_options *opts);
/* The raw open: through the base daemon when it serves this process, else the node itself.
 * info (optional) receives ZUB_return_code and ZUB_errno. */
int ZUB_eXopenRawDevice(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_OPEN_INFO *info);
/* Close the descriptor; socket, service-processor and user-transport devices stay open. */
int ZUB_close_device(T_ZUB_DEVICE *dev, t_zub_open_options *opts);
/* Free the sub-records and the record; -1 for null. */
int ZUB_free_device(T_ZUB_DEVICE *dev);
/* A new record for path with the raw device opened, or null. */
T_ZUB_DEVICE *eXopenRawDevice(const char *path, int flags, T_ZUB_OPEN_INFO *info, uint64_t ctx);
/* Close and free a record of eXopenRawDevice; path is unused (traces name the record's path). */
int closeRawDevice(T_ZUB_DEVICE *dev, const char *path, int flags);
/* Close a daemon-served device (mode 2 when the caller keeps the record, else 0) and
 * free its connection record; 0 without daemon or connection. */
int dmn_close_device(T_ZUB_DEVICE *dev, int keep, int *result);

/* ---- inquiry and VPD helpers --------------------------------------------------------------- */

/* Zero-fill buf for len bytes, then INQUIRY EVPD for page with allocation min(len, 255).
 * 0; -105 null; -112 len <= 0; -5 also when the answer is not that page (buf zeroed again). */
int ZUB_get_inq_evpd_page(T_ZUB_DEVICE *dev, int page, unsigned char *buf, int len);
/* The page named by page_buf[1] of one of the maker's devices: print (non-zero) adds the CDB
 * trace category to the session mask for the rest of the run, so the fetched page is dumped;
 * a CKD device fetches nothing (0); fetch (non-zero) reads the page with length 144; while
 * the mask is non-zero a page from 0xC0 on gets its EVPD header block printed between dash
 * lines. 0, the fetch's error, or -105 for a null record or buffer. */
int GetZelmorantEVPDPage(T_ZUB_DEVICE *dev, int ignored, unsigned char *page_buf, void *request, int fetch,
                         int print);
/* Print 216 bytes of standard INQUIRY data decoded on the session output stream. */
void FormatStandardPage00(const unsigned char *page, T_ZUB_DEVICE *dev, int reserved1, int reserved2);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(sizeof(T_CDB_ERROR) == T_CDB_ERROR_SIZE, "T_CDB_ERROR travels as 412 bytes");
static_assert(offsetof(T_CDB_ERROR, status) == 0, "status word first");
static_assert(offsetof(T_CDB_ERROR, cdb) == 16 && offsetof(T_CDB_ERROR, sense) == 64, "T_CDB_ERROR layout");
static_assert(offsetof(T_CDB_ERROR, direction) == 316, "T_CDB_ERROR tail");
static_assert(sizeof(T_ZUB_CDB_SETTINGS) == 32, "settings record");
static_assert(sizeof(T_ZUB_IO_DATA_IN) == 44, "T_ZUB_IO_DATA_IN travels as 44 bytes");
#endif

#endif /* ZUB_SCSI_H */
