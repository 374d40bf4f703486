/*
 * zub_f6.h - the format-6 gatekeeper transport (its building blocks, the
 * reply processing and the application's error callback) and the
 * multi-record queries on top of the engine.
 *
 * The transport's entry, zelmOsSysCall_format6, is declared in
 * zub_engine.h; the engine reaches it through zelmSysCall. Result codes are
 * those of zelm_rc.h plus the pass-through's own (zub_scsi.h).
 */
#ifndef ZUB_F6_H
#define ZUB_F6_H

#include <stdint.h>

#include "zub/zelm_rc.h"
#include "zub/zub_device.h"
#include "zub/zub_f6_wire.h"
#include "zub/zub_scsi.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- error callback ---------------------------------------------------------------------- */

/*
 * What the transport tells the application's error callback after each
 * failed WRITE BUFFER attempt, after a failed READ BUFFER and after every
 * nonzero result of the reply processing (repeats included). Cleared before
 * it is filled; valid only during the call of the callback.
 */
typedef struct T_ZUB_SYSCALL_ERROR_INFO {
    int write_cdb_length;               /* 16 */
    unsigned char write_cdb[16];
    int request_length;
    unsigned char *request_buffer;
    double write_time;                  /* always 0 */
    int write_retries;
    int read_cdb_length;                /* 16 */
    unsigned char read_cdb[16];
    int reply_buffer_size;              /* 65520 */
    unsigned char *reply_buffer;
    double read_time;                   /* always 0 */
    int read_retries;
    zub_syscall_parms *syscall_parms_p;
    zub_syscall_results *syscall_results_p;
    T_ZUB_DEVICE *device;
    int result_code;
    uint64_t reserved;                  /* 0 */
} T_ZUB_SYSCALL_ERROR_INFO;

typedef void (*ZUB_ERROR_CALLBACK_FN)(T_ZUB_SYSCALL_ERROR_INFO *info);

/* Registers the process-wide error callback; null switches it off. */
void ZUB_error_callback_init(ZUB_ERROR_CALLBACK_FN fn);

/* ---- transport building blocks ----------------------------------------------------------- */

/* Call-retry modes of call_TxCDB_withRetry. */
#define ZUB_F6_RETRY_BOTH       0x1   /* retries allowed in both directions */
#define ZUB_F6_RETRY_WRITE      0x2   /* retries allowed towards the device only */

/* The 8-byte transport header: "QRV", 0x04, chain code, length - 8. 0, -105
 * for a null buffer, -112 when length - 8 lies outside 0..65535. */
int format6_PrepareQrvHeader(T_ZUB_DEVICE *device, unsigned char *buffer, int length, uint16_t chain_code);

/*
 * The 104-byte request header and its body: length is L (96 + body bytes);
 * the body (poll data when poll_data_length is nonzero, else the extra
 * parameters) goes to body. The CRC is computed over the header from offset
 * 12 and the body, so body must directly follow header. 0; -105 for a null
 * block or header; -112 when L lies outside 0..65535; -22 for a
 * specified_director other than 0, 1, 2, 4, 9.
 *
 * The whole request (112 + body bytes) must fit the transport header's
 * 16-bit count, so a body is at most 65431 bytes: the transport refuses a
 * longer one with -112 before anything is sent. A WRITE BUFFER or READ
 * BUFFER that the device refuses with ILLEGAL REQUEST ends the call at once
 * (no further attempt, no sleep); other failures of the WRITE BUFFER keep
 * the five attempts.
 */
int format6_PrepareSyscallHeader(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *header,
                                 int length, unsigned char *body, int poll_data_length,
                                 const unsigned char *poll_data);

/* The device's host semaphore around one exchange (nothing with
 * disable_host_dev_lock_f): 0 taken, 1 not taken (the exchange goes on
 * without it), -1 failed. Unlock: 0. */
int format6_DeviceLock(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p);
int format6_DeviceUnLock(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p);

/* One buffer command through TxCDB, retried up to 10 times in all while
 * the pass-through suggests it, the mode allows it and ZUB_SYSCALL_RETRY
 * is set. *retries_done (optional) = retries made. */
int call_TxCDB_withRetry(const unsigned char *cdb, int direction, unsigned char *buffer, T_ZUB_DEVICE *device,
                         int retry_mode, int *retries_done);

/* ---- reply processing -------------------------------------------------------------------- */

/*
 * Checks and unpacks one reply; its header at offset 8, at 0 for a
 * service-processor device. Precondition: reply_buffer holds
 * ZUB_F6_REPLY_BUF_LEN (65520) readable bytes, all of which count as
 * received; a caller that knows how many bytes arrived must not use this
 * entry (the transport checks against what arrived). Results: 0
 * done, 1 repeat the exchange, or -7, -8, -12, -16, -19, -32, -33, -35,
 * -105, -111. *poll_data_length is 0, or the length of the poll data now in
 * the reply block's data when the array asked for a poll.
 */
int format6_PostProcess(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *reply_buffer,
                        zub_syscall_results *syscall_results_p, uint32_t request_crc, int *poll_data_length);

/* Converts the reply header's words at 4, 6, 8, 12, 18, 20 (and the four at
 * 24 when flag bit 0x1 is set) to host order, in place. */
void format6_EndianizeResults(unsigned char *reply_header);
void ZUB_format6_EndianizeResults(unsigned char *reply_header);

/* ---- multi-record queries ---------------------------------------------------------------- */

/* One query; older microcode (code family 0x66 or below, or format4) is
 * retrieved in repeated calls. A daemon-served device hands it over whole. */
int zelmComplexSysCall(T_ZUB_DEVICE *device, void *reserved, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, int trace);
int ZUB_zelmComplexSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, int trace);

/* The 0x92xx query families: as many transfers as needed, in batches of 32
 * device ranges when the request lists ranges (use_multi_ranges_f). */
int syscall_9200_tm(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                    zub_syscall_results *syscall_results_p, uint64_t ctx);
int execute_9200_tm(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                    zub_syscall_results *syscall_results_p, uint64_t ctx);

/* Places one transfer's records (tmp) into the caller's data area or
 * external buffer at *placed: 0, -8 when the space ran out (cut), -9. */
int syscall_memcpy(zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                   zub_syscall_results *tmp_results_p, uint32_t *bytes_this_transfer, uint32_t *space_left,
                   uint32_t *placed);

/* 1 when the base daemon handled the whole query (*result set), 0 when the
 * caller must run it itself. */
int sentChunkedPSC_toDaemon(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, int trace, int *result);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_F6_H */
