/*
 * zub_sactv.h - state-changing array commands of the high-end array:
 * array-side locks (external locks 0x8123, device-run locks 0x813E and
 * their query 0x0167, the 0x9220 lock family), mailbox writes, heartbeats
 * and service-area commands, and the cache and host-trace controls.
 *
 * Every function traces "Enter: <name>" / "Leave: <name>, Return Value: %d",
 * meets the test hook (-114, nothing touched) and answers -12 for a
 * missing required argument. Engine results pass through unchanged; an
 * array refusal shows as the reply's order17_return_code (copied into the
 * caller's status record where the function has one).
 *
 * Ownership and in-place conversions (the caller's blocks are changed):
 *   - ASCqrvelock, ASCqrvelock_1: the 8-byte lock block's u16 at 2 and u32
 *     at 4 are left big-endian; sending the same block again without
 *     rebuilding it swaps them back.
 *   - ASCqrvelock_1 TAKES the caller's reply and frees it through the
 *     runtime's allocator before it returns, whatever the result: the
 *     reply must come from qemMallocF and must not be used afterwards.
 *   - ASCacquirelock_9220_81/_82: the entry_count 16-byte entries of the
 *     extra parameter block are left with u32 at 0, 4 and 8 big-endian; a
 *     block shorter than entry_count x 16 bytes is -112 before sending.
 *   - ASCacquirelock_9220_90: the ranges (two u32 each) of the request's
 *     extra parameter block are left big-endian; the request is not changed.
 *   - ASCsawrprop with sub-format 1: the caller's 24-byte entries are left
 *     with u16 at 0, 2, 4, 6 and 8 big-endian.
 *   - ASChostrace: the trace block is left converted (sub-order 0: u16 at 0,
 *     u32 at 4; other sub-orders: u32 at 0xB0, 0xB4, u16 at 0xB8, 0xBA); a
 *     block shorter than those fields is -112 before sending.
 *   - ASCmdvlckar, ASCsawrprop, ASChcscwrte and PSCmdvlckqr_all set the
 *     request's extra_parms_p back to null.
 */
#ifndef ZUB_SACTV_H
#define ZUB_SACTV_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A device lock request: the 8-byte lock header, then the device runs
 * (pairs of u16: first device, number of devices). */
typedef struct {
    uint8_t lock_function; /* 1 acquire, 2 or 5 release */
    uint8_t lock_byte1;    /* sent unchanged */
    uint16_t lock_half2;
    uint32_t lock_word4;   /* the holder's value */
    uint16_t *pairs;       /* pair_count pairs of two u16 */
    uint32_t pair_count;
} T_ZUB_MDEL_REQUEST;

/* The device lock query: the lock header, whether the header and the runs
 * travel as parameter block, and the runs (none: all devices). */
typedef struct {
    uint8_t lock_function;
    uint8_t lock_byte1;
    uint16_t lock_half2;
    uint32_t lock_word4;
    uint8_t send_header;   /* non-zero: header and runs are sent */
    uint16_t run_count;
    uint16_t *runs;        /* run_count pairs of two u16 */
} T_ZUB_MDEL_QUERY;

/* One device lock as the 0x0167 query returns it (host order after it). */
typedef struct {
    uint16_t lock_number;
    uint16_t device_number;
    uint8_t reserved4;
    uint8_t director;      /* 0-15: "%dA" of value + 1; higher: "%dB" of value - 15 */
    uint8_t lock_kind;     /* 1: an array lock; else a device lock */
    uint8_t reserved7;
    uint32_t lock_holder;
    uint32_t locked_time;  /* half-seconds */
} T_ZUB_MDEL_STATUS;

/* One piece of a mailbox transfer. */
typedef struct {
    uint8_t mbox_id;
    uint32_t address;      /* byte address in the mailbox memory */
    uint16_t byte_count;
    unsigned char *data;
} T_ZUB_MBOX_REQ;

/* Service-area run write. */
typedef struct {
    uint8_t first;
    uint8_t second;        /* start_entry = first | (second - 1) << 8 */
    uint16_t length;
    unsigned char *data;   /* sent unchanged */
} T_ZUB_SA_RUNS;

/* Service-area property write: count entries of 24 bytes. */
typedef struct {
    uint16_t count;
    unsigned char *entries;
} T_ZUB_SA_PROP;

/* ASChcscwrte's descriptor. */
typedef struct {
    uint32_t count;        /* entry_count, split at device family 0x66 and below */
    uint16_t length;
    uint8_t sub_order;     /* 1: the block must be 16 bytes */
    unsigned char *block;
} T_ZUB_HCSC_DESC;

/* ASChostrace's descriptor. */
typedef struct {
    unsigned char *block;
    uint32_t length;
} T_ZUB_HOSTRACE_DESC;

/* Sizes of the caller's fixed records. */
#define ZUB_LOCK_BLOCK_LEN 8
#define ZUB_LOCK_STATUS_LEN 20      /* ASCqrvelock */
#define ZUB_LOCK_STATUS1_LEN 32     /* ASCqrvelock_1 */
#define ZUB_SA_STATUS_LEN 16        /* write status record: byte 0 = order17_return_code */
#define ZUB_BEAT_BLOCK_LEN 16
#define ZUB_BEAT_RECORD_LEN 296
#define ZUB_CACHE_BLOCK_LEN 16
#define ZUB_MDEL_STATUS_LEN 16

/* ---- locks ---- */

/* External lock 0x8123: block byte 0 is the function (1 acquire, 2 release,
 * 3 status, 0 holder), u16 at 2 the lock, u32 at 4 the value. status (20
 * bytes) is zeroed and filled from the reply whatever the result: u16 at 0,
 * bytes 2 and 3 (director), u32 at 4 holder, u32 at 8 half-seconds held,
 * u16 at 12 marker (0x4C4B while held), u16 at 14, byte 16 the status byte.
 * -22 with an external reply buffer (status untouched); -9 allocation. */
int ASCqrvelock(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, unsigned char *lock_blk,
                unsigned char *status, int verbose);
#if !ZUB_EARLIER_LEVEL
/* The same with sub-format 1 and a 32-byte status; frees r (see above). */
int ASCqrvelock_1(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, unsigned char *lock_blk,
                  unsigned char *status, zub_syscall_results *r, int verbose);
#endif

/* Device-run lock 0x813E: the outcome is the reply's order17_return_code.
 * -9 when the runs cannot be copied (also for no runs), -101 wire block. */
int ASCmdvlckar(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_REQUEST *blk, zub_syscall_results *r);
/* One device lock query with the caller's code; records in r->data. */
int PSCmdvlckqr(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_QUERY *blk, zub_syscall_results *r);
/* Every device lock (0x0167), in chunks of at most 512 devices, gathered
 * into r->data or the external buffer; -8 when that filled up, -111 when
 * the array keeps answering -8 without records. */
int PSCmdvlckqr_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_QUERY *blk, zub_syscall_results *r);

#if !ZUB_EARLIER_LEVEL
int ASCacquirelock_9220_80(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context);
int ASCacquirelock_9220_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context);
int ASCacquirelock_9220_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context);
/* Range lock: blk's lock header and the request's ranges (extra parameter
 * block of u32 pairs), at most 512 ranges a command. -9 request copy,
 * -101 block. */
int ASCacquirelock_9220_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_REQUEST *blk,
                           zub_syscall_results *r, uint64_t broker_context);
int PSCquerylock_9220_21(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                         uint64_t broker_context);
int PSCquerylock_9220_22(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                         uint64_t broker_context);
int PSCquerylock_9220_33(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                         uint64_t broker_context);
#endif

/* ---- mailbox, heartbeat, service area ---- */

/* Mailbox write 0x8114 in pieces (0x7C00 bytes on a service-processor
 * device, else 0x8000); status byte 0 = the last order17_return_code.
 * -105 without a device (before anything else); -22 external buffer. */
int ASCmboxwrte(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, T_ZUB_MBOX_REQ *mbox,
                unsigned char *status, int verbose);
int ASCpingbeat(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, unsigned char *beat,
                zub_syscall_results *r, int verbose);
int ASCpingbeat1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, unsigned char *beat);
int ASCsawrrunsV2(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, T_ZUB_SA_RUNS *runs,
                  unsigned char *status, int verbose);
int ASCsawrprop(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, T_ZUB_SA_PROP *prop,
                unsigned char *status, int verbose);
/* Device command 0x810A: type 1, 2 or another non-zero type; -12 for a
 * negative device number or type 0. */
int ASCzelmrels(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, int device_number, int type,
                int verbose);
/* 0x8105: the caller's reply is zeroed before sending. */
int ASCsaerrinj(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, zub_syscall_results *r,
                int verbose);
#if !ZUB_EARLIER_LEVEL
int ASCmboxwrpa(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCenvdata_920D_A3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                       uint64_t broker_context);
int ASCsdmovescript_9207_C4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                            uint64_t broker_context);
int ASCzelmemory_9207_92(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                         uint64_t broker_context);
#endif

/* ---- cache and host-trace controls ---- */

/* Cache controls with the caller's 16-byte block, sent as built; status
 * receives the reply's order17_return_code whatever the result. -22 with
 * an external reply buffer; -9 when the own reply cannot be allocated. */
int ASCqrvperma(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk,
                unsigned char *status, int verbose);
#if !ZUB_EARLIER_LEVEL
int ASCqrvperma_1(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk,
                  unsigned char *status, int verbose);
#endif
int ASCqrvprfch(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk,
                unsigned char *status, int verbose);
/* Write-cache control: clears use_ext_data_buff_f and use_local_memory_f. */
int ASCosfwcntl(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk, int verbose);
int ASChcscwrte(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_HCSC_DESC *desc, zub_syscall_results *r);
/* Vendor test 0x815D: records converted by sub-order 1, 2 or 3 whatever
 * the result, whole records inside the reply's area only. */
int ASCadiostest(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* Host trace 0x8103: sent again up to ten times, one second apart, while
 * a failed send shows status 0x11. */
int ASChostrace(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_HOSTRACE_DESC *desc, zub_syscall_results *r);

#if !ZUB_EARLIER_LEVEL
/* ---- tiering (0x9263; not at the earlier library level) ----
 *
 * Builders and queries of the format-6 form; the broker context is the
 * device's. The caller's tiering block (extra_parms_p, extra_parms_length
 * bytes) is never changed and is read only up to its length.
 *
 * Copy-and-convert builders (0x81-0x84, 0x90-0x93, 0xA0-0xA2, 0xB0-0xB3):
 * a fresh zero-filled block of the length rounded up to 8 receives the
 * listed fields in wire order; code and sub-order go into a request copy
 * only, so the caller's request keeps its own. Length 0 or a failed
 * allocation: -101. entry_count x entry size beyond the block, or a 0x90 /
 * 0x92 entry with more than 8 sub-entries: -112. After a negative result
 * with syscall_return_code 0x10 the 8-byte error record (ext_data_buffer
 * when set, else data) is converted to host order.
 * 0xC0: sub-formats 1-3 send a fresh 48-byte record (a block shorter than
 * 48 bytes: -112); others send the caller's block unchanged. 0xD0 sends the
 * caller's block as it is (already in wire order). 0xC6 sends the
 * caller's request itself.
 * Chunked builders (0xC2, 0xC3, 0xC4, 0xC5, 0xC8): code and sub-order go
 * into the caller's request; entry_count entries are sent in commands of
 * at most 64896 bytes (0xC2, 0xC4, 0xC5: 32677 without the large-transfer
 * flag). Length 0 or a failed allocation: -9; a null block: -12;
 * entry_count x entry size beyond the block: -112. A failing chunk ends the
 * run; the chunks before it have been sent.
 */
int ASCzelkirn_9263_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_92(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_93(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_A0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_A1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_A2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_B0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_B1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_B2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_B3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C5(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C6(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_C8(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCzelkirn_9263_D0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

/* Queries: a request copy carries the code (0x41 sends the caller's
 * request); 0x01, 0x10 and 0x30 send a one-entry 8-byte selector built from
 * the first entry of the caller's block when extra_parms_p is set. The
 * records are converted in place after a result of 0 or more (0x20, 0x48,
 * 0x50: also -8); a 0x10 record converts at most its 8 sub-entry slots. */
int PSCzelkirn_9263_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_30(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_40(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_41(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_43(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_48(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelkirn_9263_50(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif

/* ---- quality of service (0x9230, 0x813F, 0x0168) ----
 *
 * In place, big-endian afterwards whatever the result (sending the same
 * block again swaps it back): the blocks of ASCqossetctrls_9230_81 (128
 * bytes), _81_01 (160), ASCqosdevprior_9230_82 (512),
 * ASCqosadddevstats_9230_83 and ASCqosrmdevstats_9230_84 (256), and the
 * query blocks at extra_parms_p of PSCqosdevbuff_9230_04 (4096) and
 * PSCqospriorstats_9230_06 (128). A caller whose extra_parms_length names a
 * shorter block gets -112 (the builders then set it to the block's size;
 * 0 leaves the size unsaid).
 */
int ASCqosdevprior_9230_A0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCqossetctrls_9230_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r);
int ASCqossetctrls_9230_81_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r);
int ASCqosdevprior_9230_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *table, zub_syscall_results *r);
int ASCqosadddevstats_9230_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *list, zub_syscall_results *r);
int ASCqosrmdevstats_9230_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *list, zub_syscall_results *r);
int ASCqosclrdevstats_9230_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCsetdevdmspval_9230_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCactdevdmsptbl_9230_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCqosrdctrls_9230_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqosdevprior_9230_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqosstatbuff_9230_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqosdevbuff_9230_04(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqosdevstats_9230_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqospriorstats_9230_06(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdmsptblinfo_9230_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqosdevprior_9230_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* Classic control: entry_count (0: one) entries of 24 (48 for _0_2) bytes,
 * copied and converted; entry_count above 100: -22. */
int ASCqoscntrl(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *entries, zub_syscall_results *r);
int ASCqoscntrl_0_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *entries, zub_syscall_results *r);
/* One 16-byte control block; on success the 24-byte output record (required)
 * receives the reply's first 24 bytes in host order. An entry_count of 0
 * becomes 1 in the caller's request. */
int ASCqoscntrl_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r,
                  unsigned char *out);
/* 0x0168: an entry_count of 0 becomes 0xFFFF in the caller's request;
 * sub-order 1 needs the 16-byte query block (-12 without it). */
int PSCqosvalues(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, unsigned char *query_blk);

/* ---- performance quotas (0x9272) and cache partitions (0x9238) ----
 *
 * Quota builders copy the caller's block (length rounded up to 8; 0 or a
 * failed allocation: -9) and convert entry_count entries of 64, 56 or 8
 * bytes (0x81-0x83) or the 16-byte header and its count of 16-byte entries
 * (0x84, 0x85); more entries than the block holds: -112. The quota queries
 * keep the caller's broker context. Cache partition blocks go in place:
 * big-endian afterwards (0x82: 80 bytes, 0x83: 256, 0x84: 64).
 */
int ASCperfquota_9272_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCperfquota_9272_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCperfquota_9272_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCperfquota_9272_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCperfquota_9272_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCperfquota_9272_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCperfquota_9272_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCperfquota_9272_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCcpsetctrls_9238_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCcpaddrmgroup_9238_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r);
int ASCcpmovedevices_9238_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *list, zub_syscall_results *r);
int ASCcpmodifygroup_9238_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r);
int ASCcpmodifyruntime_9238_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- registration (0x922B) ---- */

/* Sub-formats 0 and 1 send a converted 128-byte copy of the caller's block
 * (-12 without one, -112 when shorter); afterwards extra_parms_length reads
 * 128 and extra_parms_p is null (the copy is released). -101: no copy. */
int ASCfeatreg_922B_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* Converts u32 at 0, 4 and 12 of the caller's block in place (at least 16
 * bytes: -112; none: -12); the block stays big-endian. */
int ASCfeatreg_922B_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCfeatreg_922B_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* Copying builders (-9 when a copy cannot be made, also for a zero length).
 * 0x85 and 0x86 write code and sub-order only into the copy. */
int ASCfeatreg_922B_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCfeatreg_922B_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCfeatreg_922B_86(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* Chunked builders: the caller's records are converted in place and stay
 * big-endian; extra_parms_p and entry_count are restored, extra_parms_length
 * keeps the last chunk's. entry_count records past extra_parms_length: -112. */
int ASCfeatreg_922B_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCfeatreg_922B_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCappreg_922B_A1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCappreg_922B_A2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCappreg_922B_A3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCfeatreg_922B_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCfeatreg_922B_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCfeatreg_922B_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCappreg_922B_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCappreg_922B_21(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

/* ---- audit log (0x922A), host trace (0x9224, 0x0188) ---- */

/* Writers: entry_count 512-byte audit records (_81, in chunks) or one
 * record (_82), converted in place and left big-endian; a block shorter
 * than that is -112. */
int ASCauditlog_922a_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCauditlog_922a_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASChosttrace_9224_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASChosttrace_9224_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCauditlog_922a_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* The 0x02 queries convert a given 24-byte query block in place (shorter: -112). */
int PSCauditlog_922a_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSChosttrace_9224_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSChosttrace_9224_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* Classic host-trace read 0x0188: sent again up to ten times, one second
 * apart, while either status byte shows 0x18; sub-order 2 with sub-format 1
 * is gathered by PSCrdhosttrac_2_1. Records converted only on 0. */
int PSCrdhosttrac(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* Gathers over many transfers into the caller's area: 0 complete, -8 area
 * full, 131 ended by the array, -111 when the array keeps answering -8
 * without data; another failure overwrites the caller's request and reply
 * with the failed transfer's. */
int PSCrdhosttrac_2_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- classic statistics (0x0112, 0x0114, 0x0115, 0x012E, 0x014D-0x0150) ---- */

/* Single transfers: records converted on 0 and -8 (16-bit count and stride). */
int PSCsysstats_2(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
/* Layout by syscall_specific 0, 1 or 4; another value converts nothing. */
int PSCdirdstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCdvsstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCfbastats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
/* Layout by sub-command and microcode (0x5568 on: 64-bit counters); the
 * records are read from the data area (the caller leaves the external
 * buffer flag clear). */
int PSCdadvstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCdadvstats_new(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
/* Sends use_ext_data_buff_f as 0; the sub-command is kept across the call. */
int PSCphystats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCphystats_new(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
/* A null device is -12 before anything is traced. */
int PSCidlestats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCdmspstats(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* Gatherers: the base daemon first, else transfer after transfer into the
 * caller's data area (65024 bytes) or external buffer; -8 when it is full.
 * A member's failure (-8 included) ends PSCdmspstats_all, PSCphystats_all
 * and PSCdadvstats_all at once: the bytes gathered stay in the destination
 * but the caller's data_length and number_of_records are not updated. A
 * transfer that brings no records ends the gathering. */
int PSCsysstats(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
/* -22 for a non-zero sub-command; the request is handed over as 0x010F. */
int PSCdmspstats_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* -22 when the director is to be found while use_inlines_method_f is set. */
int PSCphystats_all(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCdadvstats_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose);

/* ---- access-control database (0x9223), classic access write, device-buffer init ----
 *
 * Shape (device, request, reply, broker context) unless noted; every one
 * sends through syscall_9200_tm.
 *   - _82, _83, _85, _88, _8A, ASCinitdevbuf_9227_A1: code and sub-order
 *     are written into the caller's request and stay; the caller's block
 *     goes unchanged.
 *   - _81 (80 bytes), _89 (bytes 0-2 of 8), _93/_A3/_B3/_C3 (32), _A4
 *     (bytes 0-71 of 112): sent from a private request copy and a fixed
 *     block; the caller's request is left exactly as it was. A null block
 *     is -12.
 *   - list builders _91/_92, _A1/_A2, _B1/_B2, _C1/_C2, _D1, _E1: the
 *     request's block is the caller's named list (name 0:32, flag 32,
 *     second flag 33, u16 item count at 40, item pointer at 48, host
 *     order); sent as a 40-byte header and up to 256 entries per call (300
 *     for _B1/_B2), each call's length the header and its entries rounded
 *     up to 8. The caller's request is left as it was. A null device, a
 *     null list or a null item pointer with items is -12; -9 when the
 *     block cannot be allocated. Calls already made keep their effect when
 *     a later one fails. Texts longer than their field are cut without
 *     notice. _B1/_B2 send an application name beginning "DEVED" as
 *     "FERLIN"; _E1 sends its type names unchanged.
 * Failure trace of the 0x9223 builders: the first line only. */
int ASCaccessdb_9223_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_88(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_89(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_8A(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_92(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_93(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_A1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_A2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_A3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_A4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_B1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_B2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_B3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_C1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_C2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_C3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_D1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCaccessdb_9223_E1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCinitdevbuf_9227_A1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* 0x8144 through zelmComplexSysCall: the caller's sub-order and block. */
int ASCaccesswr(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- thin provisioning (0x923A), pools (0x9247), vault control (0x9236) ----
 *
 * Shape (device, request, reply, broker context); code and sub-order are
 * written into the caller's request and stay (not by the vault builders,
 * whose caller sets them).
 *   - _81.._87, _91: the caller's records are converted IN PLACE and left
 *     big-endian; sent in slices of 1024 from the caller's request, whose
 *     extra_parms_p and entry_count are put back and whose
 *     extra_parms_length keeps the last slice's length. entry_count x
 *     record size above extra_parms_length is -112, nothing converted or
 *     sent. _81/_82 with sub-format 0 are -22.
 *   - _89, _8D, _8E, _8F and the pool builders send a converted copy (the
 *     caller's block stays in host order); a length of 0 is -9.
 *   - _8C: the caller's block holds the 256-byte header and the records
 *     its count at 32 names. _90: the caller's block holds the header and
 *     entry_count 24-byte records, read whatever extra_parms_length says;
 *     during the call the caller's extra_parms_length holds the packed
 *     length.
 *   - Slices already sent stay applied when a later one fails. */
int ASCthinprov_923A_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_86(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_87(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_88(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_89(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_8A(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_8C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_8D(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_8E(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_8F(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCthinprov_923A_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCrenamedvpool_9247_8A(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsetalarmthresh_9247_8B(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCpoolrebalanceparms_9247_8C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCpoolrebalancestate_9247_8D(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCpoolcompressstate_9247_8E(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCvaultcontrol_9236_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCvaultcontrol_9236_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCvaultcontrol_9236_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);


/* ---- snapshot builders (0x9244/0x81-0x8A) ----
 * A converted copy (the caller's block stays in host order) sent in
 * chunks of floor(64896 / record size) records whatever the large-transfer
 * flag says; entry_count x record size above extra_parms_length is -112
 * before anything is sent; -101 when the copy cannot be allocated. The
 * text fields (_81: 32 bytes at 4; _87, _88: 32 at 8) pass the text hook
 * as records sent. */
#if !ZUB_EARLIER_LEVEL
int ASCsnapshot_9244_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_86(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_87(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_88(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_89(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapshot_9244_8A(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif

/* ---- snapshot-extent builders (0x9245/0x81, 0x82) ----
 * A converted copy of every whole 16-byte record of the rounded length
 * (eight 16-bit fields) in one call; -9 when it cannot be allocated. After
 * a failed call _81 turns the error record at data to host order by the
 * sub-format (0 and 1; others left as received). */
#if !ZUB_EARLIER_LEVEL
int ASCsnapextent_9245_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsnapextent_9245_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif

/* ---- dynamic remote-replication pair builders (0x9252/0x81-0x88) ----
 * Establish, terminate and swap take a pair list: its records are turned
 * big-endian where they lie and sent behind a 32-byte header (bytes 0-23
 * of the caller's, the count big-endian at 24, the option byte at 26) in a
 * block of 32 + count x record size. Terminate puts the caller's records
 * back in host order afterwards and sends the option byte only when the
 * low byte of the device's microcode level is above 0x70; establish and
 * swap leave the records big-endian. The result record is zeroed, then
 * filled from the reply's data after the call whatever its result. -12
 * for a null request, reply, pair list or result record (terminate: or
 * device), -101 when the block cannot be allocated (the records stay
 * big-endian).
 * Move (_81, _82) converts the caller's block in place (u16 count at 24,
 * 16-byte records from 32) and back after the call; a count whose records
 * pass extra_parms_length is -112 before anything is touched, a null block
 * with a length -12. A failed move turns the error details at the start of
 * data (u16 at 0 and 2, u32 at 4 and 8) to host order. */
struct zub_dvql_pair_list {
    unsigned char header[24]; /* sent unchanged */
    uint16_t count;           /* pair records at records */
    unsigned char option;
    void *records;
};
struct zub_dvql_result {
    uint16_t value[4];   /* the reply's data 0-7, in host order */
    unsigned char flag;  /* data 8 */
};
#if !ZUB_EARLIER_LEVEL
int ASCdvqldevmove_9252_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCdvqldevmove_9252_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#define ZUB_DVQL_DECL(name)                                                                                    \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, struct zub_dvql_pair_list *list, zub_syscall_results *r, \
             struct zub_dvql_result *result, uint64_t broker_context);
ZUB_DVQL_DECL(ASCestdvql_9252_83)
ZUB_DVQL_DECL(ASCestdvql_9252_84)
ZUB_DVQL_DECL(ASCtermdvql_9252_85)
ZUB_DVQL_DECL(ASCtermdvql_9252_86)
ZUB_DVQL_DECL(ASCswapdvql_9252_87)
ZUB_DVQL_DECL(ASCswapdvql_9252_88)
#undef ZUB_DVQL_DECL
#endif
/* The classic pair builders: the same pair list under 0x8148 (establish,
 * zelmComplexSysCall, 40-byte records), 0x8150 (terminate,
 * zelmComplexSysCall, 16) and 0x8152 (swap, zelmSysCall, 16), the
 * sub-order left as the caller set it, the request's verbose value handed
 * to the engine; their records' fields are all 16-bit. Terminate needs a
 * device (-12); the others leave a missing one to the engine. At the
 * earlier level terminate always sends the option byte and leaves the
 * records big-endian like the other two. */
int ASCestdvql(T_ZUB_DEVICE *device, zub_syscall_parms *p, struct zub_dvql_pair_list *list, zub_syscall_results *r,
               struct zub_dvql_result *result);
int ASCtermdvql(T_ZUB_DEVICE *device, zub_syscall_parms *p, struct zub_dvql_pair_list *list, zub_syscall_results *r,
                struct zub_dvql_result *result);
int ASCswapdvql(T_ZUB_DEVICE *device, zub_syscall_parms *p, struct zub_dvql_pair_list *list, zub_syscall_results *r,
                struct zub_dvql_result *result);

/* ---- copy-feature builders (0x9262) ----
 * _81, _82, _99: the caller's request and block as they are. The others:
 * a converted copy (the caller's block stays in host order) in chunks by
 * the large-transfer flag; entry_count x record size above
 * extra_parms_length is -112 before anything is sent, a length of 0 is
 * -9. _94 and _95 send sub-format 0. After a failed chunk the error
 * record (u16 at 0 and 2, u32 at 4) is in host order: at data for _90,
 * where the records lie for _96, _97 and _98. A null device is -12.
 * _91 and _92 take the record by the caller's sub-format (_91: 0 16
 * bytes, 1 24 bytes, any other an empty block with each chunk's count,
 * chunked as 16-byte records; _92: 0 8 bytes, any other 16), the error
 * record at data. */
#if !ZUB_EARLIER_LEVEL
int ASCferlinbandth_9262_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCclearorssess_9262_99(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_92(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_94(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_95(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_96(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCferlinbandth_9262_97(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCclearfezdflags_9262_98(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif

/* ---- classic access-control writes (0x8144) ----
 * The caller's parameter block (extra_parms_p, in the array's byte order)
 * is a header of 18 bytes (sub-format 0) or 42 bytes (any other) whose
 * last two bytes hold the big-endian entry count, then the entries. It is
 * sent in commands of at most 256 entries (_92: 128) behind the header,
 * each command's count written into the header; the total count is back
 * in the caller's header afterwards. A command that does not answer 0
 * ends the sending (entries sent before stay written); the reply holds
 * the last command's answer. Entry sizes by sub-format 0 / other: _82 4/4,
 * _92 20/20, _B2 16/40, _C2 2/2, _D1 16/64, _E1 16/40. -12 null request,
 * reply or block; -1101 the request's sys_f6_sub_command is not the
 * builder's operation; -9 no working memory. A null device is left to the
 * engine. */
int ASCaccesswr_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCaccesswr_92(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCaccesswr_B2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCaccesswr_C2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCaccesswr_D1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCaccesswr_E1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- classic device configuration changes ----
 * A null device is left to the engine (-105) unless said otherwise.
 *
 * ASCvirtualdev (0x814F): operation and format from the record; operations
 * 3 and 15 in formats 1 and 3 send the record's entry list (the request's
 * entry_count entries; 40 bytes for operation 3, 4 or 8 for operation 15
 * by format, host order) converted, in slices of at most 816, an odd last
 * slice padded with one zero entry; sending goes on while a slice answers
 * 0 or status 0x0F. *result always receives the first u16 of the reply's
 * record area. -101 no slice buffer; -12 a null list with entries.
 *
 * ASCdvsready (0x813A): its own request from the record. ASCdvsready_int:
 * the caller's request (it may not ask for an external buffer: -22); the
 * status record is written whatever the result; -101 no working memory.
 *
 * ASCrlblnt (0x8158, operation = sys_f6_sub_command): operations 0, 4, 6,
 * 7 and 8 and above send the label data (label_length bytes, at most 512,
 * else -112); operations 0 and 7 need the status record and fill it, and
 * answer -510 (microcode family 0x66 and below) or -512 (later families,
 * "NOT DONE.E1C" / "NOT DONE 28") when the reply text says "NOT DONE".
 * extra_parms_p is null afterwards.
 *
 * ASCzelpurge (0x814C, operation = sys_f6_sub_command; device, request,
 * reply, range and token record required): 0 starts a purge of the range
 * and fills the token record; it needs the eight-character confirmation
 * word of the daemon option "purge_confirmation_word" of "global" (-112
 * when it is not set to eight characters, nothing sent); 1 and 2 send the
 * token record. -22 any other operation; -9 no working memory. The array's
 * -16 with detail code 0x26, 0x27 or 0x0A counts as success.
 *
 * ASCchksumcrt / ASCchksumcrt_0_1 (0x8165): the extents converted behind
 * an 8-byte header; at most 4095 extents of 16 bytes / 1638 of 40 bytes
 * (else -112). ASCchksumcrt takes bytes 12 and 13 of every extent from the
 * environment's CHECKSUM_SENSE_KEY and CHECKSUM_SENSE_ASC (hexadecimal,
 * low byte), 0 when unset. -9 / -101 no working memory.
 *
 * ASCvcmwrrec / ASCvcmwrrec_1 (0x811E): the caller's VCM data block as it
 * is (the caller sets extra_parms_length); the reply is discarded. */
typedef struct T_ASC_VIRTUALDEV_OP {
    uint32_t start_value;
    uint32_t value_a;
    uint16_t value_b;
    unsigned char operation;
    unsigned char format;
    uint32_t value_c;
    uint32_t flags;
    unsigned char *entries;
    uint32_t value_d;
    uint16_t value_e;
} T_ASC_VIRTUALDEV_OP;

typedef struct T_ASC_DVSREADY {
    uint16_t start_entry;
    uint16_t entry_count;
    unsigned char specific;
    unsigned char remote_f;
    unsigned char remote_group;
    int lock_f; /* its low byte is used */
} T_ASC_DVSREADY;

typedef struct T_ASC_DVSREADY_STATUS {
    uint16_t value1;
    unsigned char rsv_2[2]; /* not written */
    uint16_t value2;
    uint16_t value3;
    unsigned char status;   /* the reply's order17_return_code */
} T_ASC_DVSREADY_STATUS;

typedef struct T_ASC_RLBL_REQ {
    uint32_t start_entry;
    uint32_t entry_count;
    uint32_t parm1;
    unsigned char label[512];
    uint32_t label_length;
    uint32_t parm2;
} T_ASC_RLBL_REQ;

typedef struct T_ASC_RLBL_ACK {
    uint16_t status;
    unsigned char flag;
} T_ASC_RLBL_ACK;

typedef struct T_ASC_PURGE_RANGE {
    uint32_t start_entry;
    uint32_t block_b;
    uint32_t block_a;
    uint16_t value;
    unsigned char high;
    unsigned char middle;
} T_ASC_PURGE_RANGE;

typedef struct T_ASC_PURGE_TOKEN {
    uint32_t token1;
    uint32_t token2;
    unsigned char more[8];
} T_ASC_PURGE_TOKEN;

/* A checksum extent of ASCchksumcrt, host order (sense bytes not read). */
typedef struct T_ASC_CHKSUM_EXTENT {
    uint32_t first;
    uint32_t second;
    unsigned char bytes[4];
    unsigned char sense_key;
    unsigned char sense_asc;
    unsigned char byte14;
    unsigned char rsv_15;
} T_ASC_CHKSUM_EXTENT;

/* A checksum extent of ASCchksumcrt_0_1, host order. */
typedef struct T_ASC_CHKSUM_EXTENT_1 {
    uint64_t first;
    uint64_t second;
    uint32_t third;
    unsigned char bytes[3];
    unsigned char rsv_23;
    uint64_t fourth;
    uint16_t values[3];
    unsigned char rsv_38[2];
} T_ASC_CHKSUM_EXTENT_1;

typedef struct T_ASC_CHKSUM_DESC {
    uint16_t device_value;
    uint16_t extent_count;
    uint16_t further_value;
    const void *extents; /* extent_count T_ASC_CHKSUM_EXTENT(_1) */
} T_ASC_CHKSUM_DESC;

int ASCvirtualdev(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_VIRTUALDEV_OP *op, zub_syscall_results *r,
                  uint16_t *result);
int ASCdvsready(T_ZUB_DEVICE *device, const T_ASC_DVSREADY *rec, T_ASC_DVSREADY_STATUS *status, int verbose);
int ASCdvsready_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ASC_DVSREADY_STATUS *status, int verbose);
int ASCrlblnt(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_RLBL_REQ *label, zub_syscall_results *r,
              T_ASC_RLBL_ACK *ack);
int ASCzelpurge(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const T_ASC_PURGE_RANGE *range,
                T_ASC_PURGE_TOKEN *token);
int ASCchksumcrt(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_CHKSUM_DESC *desc, zub_syscall_results *r);
int ASCchksumcrt_0_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_CHKSUM_DESC *desc,
                     zub_syscall_results *r);
int ASCvcmwrrec(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *block, int verbose);
int ASCvcmwrrec_1(T_ZUB_DEVICE *device, void *ignored, zub_syscall_parms *p, unsigned char *block);

/* ---- service-processor job commands --------------------------------------------------------
 * One exchange with the service processor as a job through a gatekeeper:
 * the request message is submitted, the job polled until it completes and
 * the answer copied into the reply. A job that fails returns 0 and leaves
 * the array's status byte in the reply (create and remove: byte 12 of the
 * 120-byte reply; do-service: byte 8 of the 112-byte reply; status records:
 * job_status); the callers read it. */
struct T_TV_SYSCALL_ROUTE;

/* Status record of a first-revision status job: the 120-byte reply-header
 * image and the caller's result buffer. */
typedef struct T_TV_JOB_STATUS {
    unsigned char header[120];
    void *result_buff_p;
    uint32_t result_buff_len;
    uint32_t received;          /* result bytes placed */
    unsigned char job_status;   /* the array's status byte of a failed job */
} T_TV_JOB_STATUS;

/* Reply record of a third-revision job: the 160-byte header image and the
 * result buffer. */
typedef struct T_TV_JOB_REV3_REPLY {
    unsigned char header[160];
    void *result_buff_p;
    uint32_t result_buff_len;
    uint32_t received;
    unsigned char job_status;
} T_TV_JOB_REV3_REPLY;

int ASCswmkcli(T_ZUB_DEVICE *device, const void *request, void *reply, struct T_TV_SYSCALL_ROUTE *route);
int ASCswrmcli(T_ZUB_DEVICE *device, const void *request, void *reply, struct T_TV_SYSCALL_ROUTE *route);
/* request: the 136-byte do-service header with its parameter block. */
int ASCswdoserv(T_ZUB_DEVICE *device, const void *request, void *reply, struct T_TV_SYSCALL_ROUTE *route);
/* request: the 116-byte status request (its first 16 bytes are sent). */
int ASCswstatus(T_ZUB_DEVICE *device, const void *request, T_TV_JOB_STATUS *status,
                struct T_TV_SYSCALL_ROUTE *route);
int ASCswdoserv_920C_B0(T_ZUB_DEVICE *device, const void *request, T_TV_JOB_REV3_REPLY *reply,
                        struct T_TV_SYSCALL_ROUTE *route);
int ASCswstatus_920C_B0(T_ZUB_DEVICE *device, const void *request, T_TV_JOB_REV3_REPLY *reply,
                        struct T_TV_SYSCALL_ROUTE *route);
/* Abort of a job (0x0170/0xABAB) when the routing block permits it (else 0,
 * nothing sent). */
int cacheSlotCleanup(T_ZUB_DEVICE *device, struct T_TV_SYSCALL_ROUTE *route, uint32_t token);
/* Call-home event 0x0012 when code is listed in ZELAPI_ERR_ON_FAILURE_CODES
 * (up to five hexadecimal codes, blanks or commas between); else 0. */
int log170TraceError(T_ZUB_DEVICE *device, struct T_TV_SYSCALL_ROUTE *route, int code);
/* Call-home event 0x8111 of a 12-byte event block (first 16-bit word: the
 * event code). */
int ASCsyscetph(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *event, zub_syscall_results *r);
/* Call-home event 0x8111 of a 192-byte event record (sub-format 1). */
int ASCsyscetph_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *record, zub_syscall_results *r);
/* ---- inline array commands and background-task tags ---- */

/* A list of tag entries: T_ZUB_D0_TAG_ENTRY for ZUB_GetD0TagStatus,
 * T_ZUB_D0_CHECK_ENTRY for ZUB_CheckD0TagStatus. */
typedef struct T_ZUB_D0_TAG_LIST {
    void *entries;
    int32_t count;
} T_ZUB_D0_TAG_LIST;

/* Statuses of a tag entry. */
#define ZUB_D0_RUNNING     0   /* running, or the tag was renewed */
#define ZUB_D0_ENDED       1
#define ZUB_D0_QUERY_FAIL  2
#define ZUB_D0_NOT_A_TAG   3

typedef struct T_ZUB_D0_TAG_ENTRY {
    char tag[97];                       /* "TAG:8145"... or "TAG:0161"...; renewed in place */
    zub_syscall_parms *parms;           /* the entry's own request */
    unsigned char use_own_parms;        /* non-zero: parms is the request used */
    int32_t status;                     /* ZUB_D0_* */
    unsigned char record[24];           /* first 24 bytes of the tag-status record */
} T_ZUB_D0_TAG_ENTRY;

typedef struct T_ZUB_D0_CHECK_ENTRY {
    char tag[100];
    int32_t status;                     /* ZUB_D0_*; 1 when running is 0 */
    unsigned char status_byte;
    uint32_t running;
    uint32_t value0;                    /* batch record u32 at 0 */
    uint32_t value4;                    /* batch record u32 at 4 */
    uint32_t value16;                   /* batch record u32 at 16 */
} T_ZUB_D0_CHECK_ENTRY;

/* Longest tag text. */
#define ZUB_D0_TAG_TEXT_MAX 96

/*
 * One inline command (text) or inline list (command 0x9254: block is the
 * caller's list block in host order, 16-byte head with the u32 list id at
 * 4 and the u16 count at 8, then count 24-byte entries of five u32) as an
 * array command. The request is copied; its start_entry gets the director
 * selection used. The list block is restored before return. Results: the
 * engine's or D0InlinesPoll's; -12 null argument; -17 a text that does not
 * parse; -27 a start entry that conflicts with the command's selection;
 * -112 a list longer than the request's extra_parms_length says; -9; -114.
 */
int ASCInlines_syscall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, void *command, uint64_t ctx);

/*
 * A command that may start a background task (0xD0 with sub-command 2, or
 * the inline list 0x9254), then the task's status every 5 s until it ends
 * or timeout (0: 300, at most 3600) has passed. Texts are appended at
 * offset 96 of the reply's data area, data_length never above 65024.
 * 0; -7 still running ("TAG:..." appended); -24 the task ended
 * unsuccessfully; -134 the code family does not poll; -9; the query's result.
 */
int D0InlinesPoll(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                  int timeout, uint64_t ctx);

/* "R<hex director>," prefix: director from it, the rest (at most 200
 * characters) into output (201 bytes). Without it the whole text. 0; -105; -114. */
int parse_inline_for_syscall(uint64_t ctx, uint16_t *director, char *output, const char *command);

/* The status of each tag text of list (T_ZUB_D0_TAG_ENTRY). 0, -24 a task
 * ended unsuccessfully, a query failure, -12, -9, -134. */
int ZUB_GetD0TagStatus(T_ZUB_D0_TAG_LIST *list, T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p);
/* The same for check entries; "0161" tags in batches of 64 with
 * sub-command 5 on later levels. 0, a query failure, -12, -9, -112, -134. */
int ZUB_CheckD0TagStatus(T_ZUB_D0_TAG_LIST *list, T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         uint64_t ctx);
/* One batch of count pairs (8 bytes each) naming entries by index. */
int check_d0_tag_status(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, T_ZUB_D0_CHECK_ENTRY *entries,
                        const int *index, unsigned char *pairs, int count);

/* ---- remote-link group commands (0x8132, 0x8133), through zelmSysCall ----
 *
 * 0x8132 enables groups for consistency. The oldest forms take an
 * operation 0 to 4 (-22 above 4, or a limit value of 256 or more);
 * operations 1 and 2 send the operand in syscall_specific (-22 when it is
 * 0), 3 and 4 send their 4-byte entries behind an 8-byte header holding
 * the count as 16 bits (-112 for none), rounded up to 8. ASCraenbcgr makes
 * its own request and reply (-101 when it cannot) and takes the flag bytes
 * of its record; ASCraenbcgr_2 writes code, sys_parm_byte7 and
 * syscall_specific into the caller's request, where they stay. The 64- and
 * 250-group forms (sub-formats 1, 2, 3) take operations 5 and 6 (-22
 * otherwise) and at least one record (-112), write sys_parm4 = operation
 * into the caller's request (it stays set: an oldest-form call on the same
 * request then sends sys_parm1..4 as its parameter words) and send the
 * header, the 32-byte group mask (250-group forms) and the records. The
 * caller's entries and records are never changed; extra_parms_p and
 * extra_parms_length are as before afterwards. The output record is
 * filled after the call whatever its result: the status byte
 * (order17_return_code) and the first 2 or 8 bytes of the reply's data in
 * host order, or its first 32 bytes as received.
 *
 * 0x8133 suspends and resumes groups. -22 for a request with
 * use_ext_data_buff_f set; -9 when the working block cannot be allocated.
 * ASCrasusres sends one converted copy of the caller's 8200-byte block:
 * type 3 8-byte entries, type 1 4-byte entries (+4 bytes for an odd
 * count), type 0 at most two values packed into one word (first value in
 * the low byte of the big-endian word, the mask at 4 getting bit v for
 * each value v up to 15; more values: -112). The other forms send at most
 * 512 records per call, each call with the header rebuilt for its count,
 * and stop at the first failing call (its result returned). A count whose
 * records would pass the caller's block (8192 bytes of records for
 * ASCrasusres64, 8192 of entries for ASCrasusres) is -112 before anything
 * is sent. ASCrasusres250_4 refuses a count of 0 with -22; the other forms
 * send a header-only block for it. start_entry and entry_count are 0. */
typedef struct zub_raenbcgr_parms {
    uint32_t limit_value;
    uint32_t operation;
    uint32_t operand;
    uint32_t entry_count;
    void *entries; /* entry_count x {u16, u16}, host order */
    unsigned char remote_syscall_f;
    unsigned char socket_syscall_f;
    unsigned char vql_group_number;
    unsigned char unused;
    unsigned char disable_host_dev_lock_f;
} zub_raenbcgr_parms;

typedef struct zub_raenbcgr_group_parms {
    uint32_t unused;
    uint32_t operation;
    uint32_t record_count;
    void *records;                 /* 16-byte (64-group) or 40-byte records, host order */
    unsigned char group_mask[32];  /* 250-group forms */
} zub_raenbcgr_group_parms;

typedef struct zub_raenbcgr_output {
    unsigned char status;
    uint16_t value;
} zub_raenbcgr_output;

typedef struct zub_raenbcgr64_output {
    unsigned char status;
    uint64_t value;
} zub_raenbcgr64_output;

typedef struct zub_raenbcgr250_output {
    unsigned char status;
    unsigned char bytes[32];
} zub_raenbcgr250_output;

int ASCraenbcgr(T_ZUB_DEVICE *device, const zub_raenbcgr_parms *parms, zub_raenbcgr_output *out, int verbose);
int ASCraenbcgr_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_parms *parms,
                  zub_syscall_results *r, zub_raenbcgr_output *out);
int ASCraenbcgr64(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                  zub_syscall_results *r, zub_raenbcgr64_output *out);
int ASCrasusres(T_ZUB_DEVICE *device, const char *device_name, zub_syscall_parms *p, const void *block,
                zub_syscall_results *r, int verbose);
int ASCrasusres64(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r);
#if !ZUB_EARLIER_LEVEL
int ASCraenbcgr250(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                   zub_syscall_results *r, zub_raenbcgr250_output *out);
int ASCraenbcgr250_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                     zub_syscall_results *r, zub_raenbcgr250_output *out);
int ASCrasusres250(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r);
int ASCrasusres250_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r);
int ASCrasusres250_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r);
#endif

/* ---- remote-replication group, consistency, state-table and scan builders ----
 *
 * ASCvqldyngrp family (0x8155, zelmSysCall, the request's verbose): sends
 * a copy of the caller's 112-byte group record as laid out (array order);
 * sent again at once while the reply's status byte is 0x1D, at most 11
 * calls in all; the output gets the first 2 bytes of the reply's records
 * whatever the result (zeros when there is no record area). -101 when the
 * copy cannot be allocated. extra_parms_p and extra_parms_length as before.
 * ASCvqlconsgrpquery_9251_81/_82: entry_count 48-byte records of the
 * caller's block converted in place and sent 1352 (large transfer) or 680
 * per call; the block is restored from a copy afterwards (-101 when the
 * copy cannot be made); extra_parms_length keeps the last call's length.
 * ASCvqlstatetbl_9250_84: a converted copy rounded up to 8 (-9 when it
 * cannot be made, also for a length of 0; -112 when entry_count 8-byte
 * records do not lie inside the block). ASCrdcscans_9254_82: a converted
 * copy of every whole 32-byte record, 2028 or 1021 per call, the first
 * u32 of each returned record converted after each successful call; the
 * first failing call (-8 too) ends the list. ASCvqlstatetbl_9250_82 and
 * ASCdvqldiscover_9254_90 send the caller's block unchanged. */
int ASCvqldyngrp(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record, zub_syscall_results *r,
                 void *output);
#if !ZUB_EARLIER_LEVEL
int ASCvqldyngrp_02_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record,
                       zub_syscall_results *r, void *output);
int ASCvqldyngrp_02_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record,
                       zub_syscall_results *r, void *output);
int ASCvqldyngrp_03_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record,
                       zub_syscall_results *r, void *output);
int ASCvqldyngrp_03_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record,
                       zub_syscall_results *r, void *output);
int ASCvqlconsgrpquery_9251_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                               uint64_t broker_context);
int ASCvqlconsgrpquery_9251_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                               uint64_t broker_context);
int ASCvqlstatetbl_9250_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context);
int ASCvqlstatetbl_9250_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context);
int ASCrdcscans_9254_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCdvqldiscover_9254_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                            uint64_t broker_context);
#endif
/* ---- extent-protection sessions (0x8127-0x812C) ----
 *
 * Classic commands on the caller's request through zelmSysCall. The
 * single-block builders send a converted private copy of the caller's
 * block (never changed): session id (8 bytes: 16-bit value at 0), track
 * pointer (8: 32-bit at 0), extent (16: 32-bit at 0, 16-bit start and end
 * extent numbers at 4 and 6, 16-bit at 8, flags at 10, session slot 0..15
 * at 11), extent form 1 (16: 32-bit at 0 and 4, 16-bit at 8), create (16:
 * 16-bit at 0 and 4, flags at 2), device (16: 16-bit at 0, flags at 3).
 * Afterwards extra_parms_p still names the released private block; the
 * list forms leave it null. Results: the engine's; -12 a null request,
 * block, list, reply or result; -105 a null device (from the engine);
 * -101 a block or buffer not allocated; -9 the list forms' entry buffer.
 */

/* A caller's extent list: entry_count entries of 40 bytes. */
typedef struct t_zub_extent_list {
    uint16_t entry_count;
    const unsigned char *entries;
} t_zub_extent_list;

/* What ASCfsmcreat hands back, whatever the engine answered: the session
 * id and flag byte of the reply's data area (zero when none came). */
typedef struct t_zub_fsm_create_result {
    uint16_t session_id;
    unsigned char flags;
    unsigned char reserved[5];
} t_zub_fsm_create_result;

int ASCfsmrmsid(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCfsmplexp(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCfsmesext(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCfsmesext_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCfsmwtext(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCfsmreldv(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCfsmcreat(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r,
                t_zub_fsm_create_result *result);
/*
 * 0x8129 sub-order 2: the list's entries converted into 40-byte entries
 * (_2: seventeen 16-bit values at 0..33; _2_3: a 32-bit value at 0 and
 * sixteen 16-bit values at 4..35; the rest zero) and sent 816 a call.
 * _2_3 stops at the first failure; _2 goes on past a failure whose reply
 * carries the status byte 0x0F (a byte this call received). An empty list
 * is -101 with nothing sent. The last call's result.
 */
int ASCfsmesext_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_extent_list *list, zub_syscall_results *r);
int ASCfsmesext_2_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_extent_list *list,
                    zub_syscall_results *r);

/* ---- differential-bitmap sessions (0x9243) ----
 *
 * 16-bit values in sys_parm1, sys_parm2 and sys_parm6 travel as their low
 * 16 bits big-endian in the word's first two bytes; the caller's words are
 * put back after the call. Blocks whose length is not a multiple of 8 go
 * through a zero-padded copy (the caller's block and request then stay as
 * they were); others are converted in place and left big-endian (0x8B and
 * 0x8C put theirs back in host order). The register list (0x86) goes
 * 8169 entries a call, 16224 with the large-transfer flag; the star
 * records (0x87, 0x88: 40 bytes with sub-format 0 or 1, else 48) 816 a
 * call. A list whose entry_count passes its extra_parms_length is -112 with
 * nothing sent. Results: the engine's; -12 a null request, reply or device;
 * -9 the padded copy not allocated; -114.
 */
int ASCsddfopen_9243_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfrbmapclr_9243_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfresetbitmap_9243_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfsetbitmap_9243_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfcancel_9243_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfRegister_9243_86(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfActivateStar_9243_87(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfDeactStar_9243_88(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfActivateStar_9243_89(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfDeactStar_9243_8A(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfresetsetbitmap_9243_8B(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfcancel_9243_8C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCsddfrbmapclr_9243_8D(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsddfrbmap_9243_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsddfrbmap_9243_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsddfrbmap_9243_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

/* ---- eca commands (0x814E), log device pools (0x8161), snow (0x815E) ----
 *
 * ASCeca, ASCeca_02 (device, request, reply, descriptor): the caller's
 * sub-order, 0 to 4 (5 or more is -22 with nothing written or sent). The
 * descriptor is a t_zub_eca_head in host order with entry_count entries
 * right behind it (t_zub_eca_entry for ASCeca, t_zub_eca_entry_02 for
 * ASCeca_02); it is sent as a converted copy of 24 + entries bytes, padded
 * to a multiple of 8, with bytes 2 to 5 given the defaults 60, 11, 68, 30
 * where the caller left them 0 (sub-orders 0 and 2 only). More than 16377
 * (ASCeca) or 8188 (ASCeca_02) entries do not fit the 16-bit length: -112
 * with nothing sent. The array's status bytes 0x10, 0x15, 0x16, 0x20, 0x24,
 * 0x25, 0x26, 0x40, 0x44 and 0x56 accept the command: the status is set to
 * 0 and the result is 0 (only for a status this call received from the
 * array, never over a failure of the transport). -101 the copy not
 * allocated. Afterwards the request holds 0x814E, the padded length and
 * the address of the copy, which is already freed: a caller that sends
 * the request again sets extra_parms_p and extra_parms_length first.
 */
typedef struct t_zub_eca_head {
    uint16_t entry_count;   /* entries behind the head */
    unsigned char value2;   /* 0: 60 with sub-orders 0 and 2 */
    unsigned char value3;   /* 0: 11 with sub-orders 0 and 2 */
    unsigned char value4;   /* 0: 68 with sub-orders 0 and 2 */
    unsigned char value5;   /* 0: 30 with sub-orders 0 and 2 */
    unsigned char bytes6[2]; /* sent as given */
    uint16_t value8;
    uint16_t value10;
    unsigned char bytes12[12]; /* sent as given */
} t_zub_eca_head;

typedef struct t_zub_eca_entry {
    uint16_t value0;
    uint16_t value2;
} t_zub_eca_entry;

typedef struct t_zub_eca_entry_02 {
    uint32_t value0;
    uint32_t value4;
} t_zub_eca_entry_02;

#ifdef __cplusplus
static_assert(sizeof(t_zub_eca_head) == 24 && offsetof(t_zub_eca_head, value8) == 8 &&
                  offsetof(t_zub_eca_head, value10) == 10 && offsetof(t_zub_eca_head, bytes12) == 12,
              "eca head");
static_assert(sizeof(t_zub_eca_entry) == 4 && sizeof(t_zub_eca_entry_02) == 8, "eca entries");
#endif

int ASCeca(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const t_zub_eca_head *descriptor);
#if !ZUB_EARLIER_LEVEL
int ASCeca_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const t_zub_eca_head *descriptor);
#endif

/*
 * ASClogdvpool_1 .. _6, _8 (device, request, records, reply): entry_count
 * records of the caller (16 bytes for _1: 12 characters at 0 and a u16 at
 * 14; 8 bytes for the others: _2, _6, _8 a u16 at 0; _3, _4, _5 a u32 at 0
 * and a u16 at 4) are sent as one converted copy, whatever their number;
 * the caller's records are not changed. entry_count 0 or a missing record
 * array is -12 with nothing written; -101 the copy not allocated (the
 * request then points at the caller's records); -112 a list past 32 bits
 * of length. Afterwards the request holds 0x8161, the sub-order, the list
 * length and the address of the copy, which is already freed: a caller
 * that sends the request again sets extra_parms_p and extra_parms_length
 * first. ASClogdvpool_9 (device, request, reply) sends the request as the
 * caller filled it. The device is left to zelmSysCall (-105).
 */
int ASClogdvpool_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
int ASClogdvpool_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
int ASClogdvpool_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
int ASClogdvpool_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
int ASClogdvpool_5(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
int ASClogdvpool_6(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
#if !ZUB_EARLIER_LEVEL
int ASClogdvpool_8(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r);
int ASClogdvpool_9(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
#endif

/*
 * snow commands (0x815E) through zelmSysCall; the device is left to the
 * engine (-105). ASCsnowactive (the caller's sub-order) and
 * ASCsnowactive_14 send the request as the caller filled it.
 * ASCsnowactive_0B .. _13 send the caller's block unconverted (24 bytes for
 * 0B; 16 for 0F; 32 for 12 and 13; 8 for the others) and leave the request
 * pointing at it with that length.
 * ASCsnowactive_1E sends the request's own block (extra_parms_p,
 * extra_parms_length), through a zero-padded copy when its length is not a
 * multiple of 8; the caller's length and pointer are as before afterwards.
 * A block of 65536 bytes or more is -112 with nothing sent; -101 the copy
 * not allocated. The returned records' u32 at 0, 4 and 8 are converted on
 * a result of 0 or more, and whatever the result when the reply's
 * syscall_return_code is 0x61 (then without a failure trace).
 * ASCsnowactive_20 (device, request, reply, broker context (not used), two
 * values) sends a request of its own: 0x815E/0x20, the caller's
 * sub-format, access_id and access_tag, the values in sys_parm1 and
 * sys_parm2, and the caller's hop-list length with the first 8 bytes of
 * its hop list carried in the request's vql_buff. The caller's hop-list
 * storage must hold at least 8 bytes, and a length of more than 8 reads
 * past vql_buff. A length without a hop list is -22; -9 the request not
 * allocated. The whole reply is cleared first; the caller's request is not
 * changed.
 */
int ASCsnowactive(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCsnowactive_0B(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_0C(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_0D(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_0E(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_0F(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_11(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_12(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_13(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r);
int ASCsnowactive_14(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
#if !ZUB_EARLIER_LEVEL
int ASCsnowactive_1E(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCsnowactive_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context,
                     uint32_t value1, uint32_t value2);
#endif

/* ---- virtual-device and device-pair lists (0x9242) ----
 *
 * The caller puts entry_count 8-byte records (two 32-bit values) in host
 * order at extra_parms_p and the sub-order in sys_f6_sub_command
 * (ASCmultidevvirt_9242: 0xA1 to 0xA7, ASCtfdevpairops_9242: 0x81 to 0x88;
 * any other is -22 with nothing written or sent). The records are converted
 * where they lie and stay big-endian; they go 8112 a call with the
 * large-transfer flag, else 4084, in slices of the caller's request. A
 * slice refused with status byte 0x0F (received by that slice) does not stop
 * the list; any other failure does. extra_parms_p and entry_count are put
 * back, extra_parms_length keeps the last slice's. The last call's result;
 * -12 a null device, request, reply or (with records) block; -114.
 */
#if !ZUB_EARLIER_LEVEL
int ASCmultidevvirt_9242(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCtfdevpairops_9242(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

#endif

/* ---- copy sessions (0x819C) ----
 *
 * Each builder sends a copy of the caller's request (the caller's is never
 * written) with code 0x819C and its sub-order through zelmSysCall:
 * ASCferlin_1 the session descriptor converted (25048 bytes), ASCferlin_4,
 * _5 and _6 8 bytes with the 32-bit value at 0 converted (ASCferlin_5 sends
 * sub-order 0x03), ASCferlin_D 32 bytes unchanged, ASCferlin_E three 64-bit
 * values converted; the others send the caller's own extra block as it is.
 * Results: the engine's (-105 a null device); -12 a null request, reply or
 * block; -101 an allocation failed; -114.
 */
typedef struct {
    uint16_t value;
    unsigned char bytes[262];
} t_zub_ferlin_entry;
typedef struct {
    uint64_t first;
    uint64_t second;
    unsigned char bytes[24];
} t_zub_ferlin_subentry;
typedef struct {
    unsigned char head[8];
    t_zub_ferlin_subentry sub[16];
} t_zub_ferlin_group;
typedef struct {
    uint16_t value_0;
    unsigned char bytes_2[6];
    uint16_t value_8;
    unsigned char bytes_10[4];
    uint16_t value_14;
    uint32_t value_16;
    uint32_t value_20;
    uint32_t value_24;
    uint32_t value_28;
    unsigned char bytes_32[32];
    uint64_t value_64;
    uint64_t value_72;
    uint64_t value_80;
    t_zub_ferlin_entry entries[16];
    t_zub_ferlin_group groups[32];
} t_zub_ferlin_session; /* 25048 bytes, host order */

int ASCferlin_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_ferlin_session *session,
                zub_syscall_results *r);
int ASCferlin_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block8, zub_syscall_results *r);
int ASCferlin_5(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block8, zub_syscall_results *r);
int ASCferlin_6(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block8, zub_syscall_results *r);
int ASCferlin_7(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_8(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_9(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_A(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_B(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCferlin_D(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block32, zub_syscall_results *r);
int ASCferlin_E(T_ZUB_DEVICE *device, zub_syscall_parms *p, const uint64_t *values3, zub_syscall_results *r);
/* ---- array-internal copy and mmf pairs (0x8120, 0x813D, 0x8125/6, 0x812D) ----
 *
 * Classic commands through zelmSysCall with a verbose argument (non-zero:
 * the session trace bit 0x40); the pass-through pointer goes to the engine
 * unused.
 * ASCqrvcopyc: a private copy of the request (use_local_memory_f 1) sends a
 * converted copy of the 16-byte copy block (16-bit fields at 0, 2, 6, 10
 * and 14; the single bytes as given) through a reply of its own; the
 * array's status byte goes to *status whatever the result. The caller's
 * request is not written. -22 when use_ext_data_buff_f is non-zero.
 * ASCmmfmulsp: the list's 8-byte entries sent as two big-endian 16-bit
 * fields, two bytes and two zero bytes, 4084 a call; a call failing with
 * the status byte 0x10 does not stop the list. On a failure the 16-bit
 * value at the start of data is converted. Afterwards the request holds
 * start_entry 0, the last call's entry_count and length, and a null
 * extra_parms_p. -22 when use_ext_data_buff_f is non-zero; -9 an empty
 * list or the entry buffer not allocated. The last call's result.
 * ASCestmmfpr, ASCtermmfpr, ASCresmmfpr: one 8-byte block, 16-bit fields at
 * 2 and 4 converted; the request is left with start_entry and entry_count
 * 0, length 8 and a null extra_parms_p. -22 when use_ext_data_buff_f is 1;
 * -9 the block not allocated.
 * Results otherwise the engine's; -12 a null request, block, list (or
 * entries of a non-empty list), status or reply; -105 a null device (from
 * the engine).
 */

/* The entries of ASCmmfmulsp: entry_count entries of 8 bytes in host
 * order (16-bit fields at 0 and 2, bytes at 4 and 5; 6 and 7 unread). */
typedef struct t_zub_mmf_list {
    uint16_t entry_count;
    const unsigned char *entries;
} t_zub_mmf_list;
#ifdef __cplusplus
static_assert(offsetof(t_zub_mmf_list, entries) == 8, "t_zub_mmf_list.entries");
#endif

int ASCqrvcopyc(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *copy_block,
                unsigned char *status, int verbose);
int ASCmmfmulsp(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_mmf_list *list, zub_syscall_results *r,
                int verbose);
int ASCestmmfpr(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
                zub_syscall_results *r, int verbose);
int ASCtermmfpr(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
                zub_syscall_results *r, int verbose);
int ASCresmmfpr(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
                zub_syscall_results *r, int verbose);

/* ---- Initiator groups (0x9261) ----
 * The caller fills the parameter block in host order. All but the three
 * copy builders (0x8A, 0x8D, 0x8E) and the session mask turn the block's
 * fields to big-endian where it lies, chosen by sys_f6_sub_format, and
 * leave them so: rebuild the block before sending it again. A block too
 * short for its sub-format's fields is -112, nothing converted or sent.
 * ASCinitiatorgroup_9261_82 also walks the typed entries ("FIB", "ISC0"
 * to "ISC3", "CG") behind its header; an unknown tag ends the walk.
 * The copy builders leave the caller's block in host order (-9: a copy
 * failed to allocate). ASCsessmask_9261_8F sends the first 64-bit value
 * of an 8-byte block (a shorter one is -112) from a private request,
 * leaves the caller's request unchanged and answers one 64-bit value at
 * the start of the reply's data, in host order on success (-101: no
 * memory). Every other builder leaves 0x9261 and its sub-order in the
 * caller's request. */
#define ZUB_IG_PROTO(name) \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
ZUB_IG_PROTO(ASCinitiatorgroup_9261_81)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_82)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_83)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_84)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_85)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_86)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_87)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_88)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_89)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_8A)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_8B)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_8C)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_8D)
ZUB_IG_PROTO(ASCinitiatorgroup_9261_8E)
ZUB_IG_PROTO(ASCsessmask_9261_8F)
#undef ZUB_IG_PROTO

/* ---- Configuration management (0x923B) ----
 * _81, _90 to _93 and _95 send entry_count records of the caller's block
 * (host order; 8 bytes for _81, 16 for the others) as converted copies,
 * sliced by the large-transfer flag; the block stays in host order. More
 * records than extra_parms_length holds is -112, a length of 0 is -9.
 * On a negative result _81 turns the error record at the start of the
 * reply's data to host order. _94 and _96 send the caller's request and
 * turn their first reply record to host order on 0 only. Each leaves
 * 0x923B and its sub-order in the caller's request. */
#define ZUB_CFGM_PROTO(name) \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_81)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_90)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_91)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_92)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_93)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_94)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_95)
ZUB_CFGM_PROTO(ASCconfigmgmt_923B_96)
#undef ZUB_CFGM_PROTO

/* ---- Geometry and seamless migration (0x9264) ----
 * _81 to _85 turn the reply records to host order after the call whatever
 * its result (_81 to _84 by the sub-format the request holds afterwards);
 * only records inside the reply's area are touched. _90 turns its one
 * parameter record big-endian where it lies (sub-format 0: 8 bytes, 1: 16;
 * a shorter block is -112). _A0, _A2, _B0, _B2, _D0 and _D3 turn the
 * caller's records big-endian where they lie and leave them so; entry_count
 * records must lie inside extra_parms_length (else -112). _D5 sends a
 * converted copy (-9: no memory or a length of 0). Only the sliced
 * builders write a failure trace. */
#define ZUB_GEOM_PROTO(name) \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
ZUB_GEOM_PROTO(ASCdevgeometry_9264_81)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_82)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_83)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_84)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_85)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_90)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_91)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_92)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_A0)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_A1)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_A2)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_A3)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_B0)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_B1)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_B2)
ZUB_GEOM_PROTO(ASCdevgeometry_9264_B3)
ZUB_GEOM_PROTO(ASCseamlessmigr_9264_D0)
ZUB_GEOM_PROTO(ASCseamlessmigr_9264_D1)
ZUB_GEOM_PROTO(ASCseamlessmigr_9264_D2)
ZUB_GEOM_PROTO(ASCseamlessmigr_9264_D3)
ZUB_GEOM_PROTO(ASCseamlessmigr_9264_D5)
#undef ZUB_GEOM_PROTO

/* ---- Device-masking database writes (0x8195, 0x811E, 0x811F) ----
 * The image writes copy the caller's image of their fixed size (the caller
 * must hand that many bytes), turn its fields big-endian in the copy and
 * send it; ASCvcmwrite_16 (sub-order 16: 8 bytes, 17: 256) and
 * ASCvcmremove (3: 8, 4: 256) copy a block sized by the caller's sub-order
 * (any other is -12). After these the request's extra_parms_p still points
 * at the copy, which is freed before the return: set the parameter members
 * again before reusing the request. -101: the copy failed to allocate.
 * Every 0x8195 send but ASCvcmlock's is repeated, one second apart and at
 * most five times, while it fails with a status byte reading 0x0B.
 * ASCvcmwrite_18 resumes through sys_parm1..3 (all must be 0 on entry,
 * else -112; they hold the last resume values afterwards) until the reply
 * says complete; -111 after 4096 replies that never did. ASCvcmwrrec_0/_2
 * send the caller's 152/392-byte record where it lies. ASCvcmrfrsh aims at
 * one director when it is not 0. */
int ASCvcmwrite_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_15(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_19(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_fmt_3334(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_fmt_35(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_fmt_36(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_fmt_vda(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_9(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_9_5771(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_8(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_8_5771(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_mask_fmt_3334(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_mask_fmt_35(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_mask_fmt_36(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_dev_fmt_vda(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r);
int ASCvcmwrite_16(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCvcmremove(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r);
int ASCvcminit(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCvcmwrite_21(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCvcmlock(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCvcmwrite_18(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCvcmwrrec_0(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *record, zub_syscall_results *r);
int ASCvcmwrrec_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *record, zub_syscall_results *r);
int ASCvcmrfrsh(T_ZUB_DEVICE *device, void *unused, zub_syscall_parms *p, zub_syscall_results *r, uint16_t director,
                int verbose);

/* ---- Device state and external tracks (0x9204-0x9206, 0x814D, 0x9234) ----
 * The 0x9204 builders turn their first reply record to host order on 0;
 * ASCspinupdev_9205_81 (always the caller's broker context) and
 * ASCdvsready_9206_82 turn theirs after a failure only, inside the reply's
 * area. ASCsawrprot_9206_81 turns the caller's 16-byte records big-endian
 * where they lie and leaves them so (start_entry carries the count).
 * ASCradiantbit sends the pairs big-endian from a block of its own (an odd
 * count gains one zero pair) that stays attached to the request through
 * extra_parms_p: the caller frees it with the runtime's tracked free (-101:
 * no memory, or no pairs). ASCwrexttrack_9234_81 always sends 32768 bytes
 * of the caller's buffer, which must hold that many. */
typedef struct zub_sawrprot_parms {
    uint16_t record_count;
    unsigned char *records; /* record_count records of 16 bytes, host order */
} zub_sawrprot_parms;
typedef struct zub_radiantbit_parms {
    const uint16_t *pairs; /* pair_count pairs of two 16-bit values, host order */
    uint16_t pair_count;
    uint32_t sub_order;    /* its low byte is the sub-order */
} zub_radiantbit_parms;
#define ZUB_DEVST_PROTO(name) \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
ZUB_DEVST_PROTO(ASCspintarget_9204_90)
ZUB_DEVST_PROTO(ASCspintarget_9204_91)
ZUB_DEVST_PROTO(ASCspintarget_9204_92)
ZUB_DEVST_PROTO(ASCinittarget_9204_93)
ZUB_DEVST_PROTO(ASCtargetnr_9204_94)
ZUB_DEVST_PROTO(ASCtargetvtoc_9204_95)
ZUB_DEVST_PROTO(ASCspinupdev_9205_81)
ZUB_DEVST_PROTO(ASCdvsready_9206_82)
ZUB_DEVST_PROTO(ASCclrdevresv_9206_91)
ZUB_DEVST_PROTO(PSCrdexttrack_9234_01)
#undef ZUB_DEVST_PROTO
int ASCsawrprot_9206_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_sawrprot_parms *parms, zub_syscall_results *r,
                        uint64_t broker_context);
int ASCradiantbit(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, zub_radiantbit_parms *parms);
int ASCwrexttrack_9234_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *data, zub_syscall_results *r);


/* ---- Network ports (0x9235) and the gige configuration record (0x8159) ----
 * ASCipsecurity_9235_81/_82 send a private copy of the caller's 768-byte
 * policy record (host order; left unchanged), turned to array order; the
 * copy is freed before the return, but the request's extra_parms_p still
 * points at it: set the parameter members again before reusing the
 * request (-101: no memory). _83 sends its value as sys_parm2 and no block;
 * _83 to _87 send sub-format 0. ASCpingrequest_9235_23 sends at most 64
 * entries (more is -22 with the request untouched) and turns the six
 * 32-bit values of every returned record to host order on 0.
 * ASCclearsegmentcounters_9235_A0 points the request at the entries only
 * when there are any. ASCsetnetifspeedlimit_9235_A2 and
 * ASCresetnetcompratio_9235_A3 turn their first reply record to host order
 * on 0. Every 0x9235 builder leaves its code, sub-order and parameter
 * members in the caller's request.
 * ASCgigecfg_1 and _2 leave the caller's request unchanged and send from a
 * private request and reply (and a private external buffer when the
 * request asks for one); on 0 or -8 the private reply, the record's values
 * at 264 (32-bit) and 268 (16-bit) in host order for _1, is copied over
 * the caller's (its ext_data_buffer pointer kept, the external data copied
 * into it); after a failure only order17_return_code is copied. _2 sends
 * a copy of the caller's 272-byte record with those values big-endian.
 * -101: no memory. */
#define ZUB_NETPORT_PING_MAX 64
#define ZUB_NETPORT_ENTRY_SIZE 64
#define ZUB_GIGECFG_RECORD_SIZE 272
#define ZUB_NETCOMPRATIO_BLOCK_SIZE 16
typedef struct t_zub_ping_list {
    unsigned char *entries; /* entry_count entries of 64 bytes, sent as laid out */
    uint32_t entry_count;   /* at most ZUB_NETPORT_PING_MAX */
    uint32_t sys_parm2;     /* sent as sys_parm2 */
    uint32_t sys_parm1;     /* sent as sys_parm1 */
} t_zub_ping_list;
typedef struct t_zub_segment_list {
    uint32_t entry_count;
    unsigned char *entries; /* entry_count entries of 64 bytes, sent as laid out */
} t_zub_segment_list;
#define ZUB_NETPORT_PROTO(name) \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
ZUB_NETPORT_PROTO(ASCipsecurity_9235_84)
ZUB_NETPORT_PROTO(ASCipsecurity_9235_85)
ZUB_NETPORT_PROTO(ASCipsecurity_9235_86)
ZUB_NETPORT_PROTO(ASCipsecurity_9235_87)
ZUB_NETPORT_PROTO(ASCcleartrrates_9235_A1)
ZUB_NETPORT_PROTO(ASCsetnetifspeedlimit_9235_A2)
#undef ZUB_NETPORT_PROTO
int ASCipsecurity_9235_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *policy,
                          zub_syscall_results *r, uint64_t broker_context);
int ASCipsecurity_9235_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *policy,
                          zub_syscall_results *r, uint64_t broker_context);
int ASCipsecurity_9235_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint32_t value, zub_syscall_results *r,
                          uint64_t broker_context);
int ASCpingrequest_9235_23(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           t_zub_ping_list *list, uint64_t broker_context);
int ASCclearsegmentcounters_9235_A0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                    t_zub_segment_list *list, uint64_t broker_context);
int ASCresetnetcompratio_9235_A3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                 unsigned char *block, uint64_t broker_context);
int ASCgigecfg_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int ASCgigecfg_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *record, zub_syscall_results *r);
#ifdef __cplusplus
}
#endif

#endif
