/*
 * zub_spass.h - array queries of the high-end array's device records:
 * device information, RAID, track and meta records (0x9205), device path,
 * status and identity records (0x9206), and the classic device
 * configuration and state queries (0x01xx).
 *
 * Every query writes its command code (and, for 0x92xx codes, its
 * sub-order) into the caller's request, where they stay, sends one array
 * command and converts the multi-byte fields of the returned records from
 * the array's big-endian order to host order in place. Bytes that a
 * layout does not list stay as the array sent them.
 *
 * Records are read from the reply's ext_data_buffer when the request's
 * use_ext_data_buff_f is 1, else from its data area (exceptions below).
 * Only whole records that lie inside that buffer are converted, whatever
 * number_of_records says.
 *
 * Results: 0; -8 more records exist than fit (the delivered records are
 * converted unless said otherwise); -12 device, request or reply missing;
 * -114 disabled by the test hook; any other engine result unchanged (no
 * records converted). Own results are given per query.
 *
 * The caller owns every block it passes; none is kept after the call.
 * One thread at a time (the session trace word and the test hook are
 * shared).
 */
#ifndef ZUB_SPASS_H
#define ZUB_SPASS_H

#include <stdint.h>
#include <time.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- 0x9205: device RAID, track and meta records (syscall_9200_tm) ---- */

/*
 * (device, request, reply, broker context). The device's broker context
 * replaces the caller's, except for _01 and _02, which send the caller's.
 * The layout is chosen by the request's sys_f6_sub_format after the call;
 * an unlisted sub-format converts nothing.
 *
 * PSCidevinfo_9205_01 counts and steps with the low 16 bits of
 * number_of_records and bytes_per_record: 65537 records convert one, and
 * the rest stay big-endian. Sub-formats 17 to 255 answer -22 after the
 * command was answered, records unconverted.
 * PSCmetamap_9205_05 converts the first record only.
 * PSCrvainfo_9205_11 traces, and is named to the test hook and the trace
 * trigger, as "PSCraid5info_9205_11".
 */
int PSCidevinfo_9205_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvsinvld_9205_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCraid5info_9205_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCmetainfo_9205_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCmetamap_9205_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCmirinvldtrk_9205_06(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCraid5valid_9205_07(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCraidmeminvlds_9205_0B(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                             zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCraiddevdainfo_9205_0C(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                             zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCrvainfo_9205_11(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCmaidldevstats_9205_13(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                             zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCmaidldevstats_9205_14(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                             zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinvalid_dev_9205_30(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);

/* ---- 0x9206: device path, status and identity records (syscall_9200_tm) ---- */

/* (device, request, reply, broker context); the device's broker context
 * is sent. PSCdvspaths_9206_23 converts nothing. */
int PSCsawriteprotinfo_9206_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                               zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdevident_9206_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvhocfig_9206_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvhocfig_9206_11(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdevres_9206_20(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                      zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdevres_9206_21(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                      zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvspaths_9206_23(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvspaths_9206_24(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvspaths_9206_25(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvspaths_9206_26(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvspaths_9206_27(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCdvspaths_9206_29(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSClightcard_9206_40(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);

/*
 * Status of listed devices: (device, request, reply). The request's
 * extra_parms_p holds entry_count entries (_04: u16 device numbers in a
 * block of exactly 128 bytes; _05: 8-byte entries {u16, u16, 4 bytes}).
 * The entries are sent big-endian and turned back afterwards, so the
 * caller's block reads the same after the call, whatever the result.
 * Sub-format 0 is sent (and _04 start_entry 0); the caller's entry_count,
 * block pointer and length stay. On 0, entry_count 40-byte status records
 * from the start of the data area are converted: u32 at 0, 4, 12, 16, 20,
 * u16 at 8 (not on -8).
 * Results besides the common ones: -12 also for a null device (before any
 * trace) or a null block; -22 for an external buffer
 * (use_ext_data_buff_f 1) or, _04, a length other than 128; -112 when
 * entry_count names more entries than the block holds or than 1625 status
 * records (65024 / 40). Nothing is sent on -12, -22 or -112.
 */
int PSCd0Status_9206_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p);
int PSCd0Status_9206_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p);

/* ---- classic device configuration and state queries (zelmComplexSysCall) ---- */

/*
 * Verbose form: (device, second pointer handed to the engine, request,
 * reply, verbose). Three-argument form: (device, request, reply), verbose
 * from the request and a null second pointer. The sub-order is the
 * caller's unless said. Counts and strides are the low 16 bits of
 * number_of_records and bytes_per_record unless "32-bit" is said.
 *
 * PSCdvscnfig (0x0105): the device's microcode family (low byte of
 *   ucode_level) above 0x66 adds six u16 fields to the five base fields.
 * PSCdvsstate (0x0106): by sub-order; sub-order 2 rewrites its four slots
 *   at 8..20 (a big-endian u16 in the first two bytes) as host u32.
 * PSCr5dvsinvld_2 (0x0107): sets sub-order 1 and use_ext_data_buff_f 0.
 * PSCsysinvld (0x0108): no device required (the engine answers -105);
 *   first record only, converted on 0 only.
 * PSCdvhocfig_ea (0x0110): an entry_count of 0 is sent as 0xFFFF;
 *   nothing converted.
 * PSCdadcnfig (0x0111): 32-bit; by sub-order and sub-format.
 * PSCgetphdvi (0x0117, or 0x0158 when the caller put that code in
 *   syscall_id): also converts on -19.
 * PSCgetphdvi_2 (0x0117): with syscall_specific 0, start_entry 0 and
 *   entry_count 0xFFFF it gathers all 136-byte records by key byte
 *   (syscall_specific = last key + 1) into the record area, in whole
 *   records: -8 when the area is full, -111 after 255 follow-up calls,
 *   -109 when a follow-up's count passes the bytes that arrived, -101 when
 *   its working reply cannot be allocated. A follow-up whose status byte
 *   is 0x82 ends the gathering with nothing of it copied. The request
 *   keeps the last syscall_specific sent.
 * PSCdvhocfig (0x0119): 32-bit count; sub-order 0 walks 16-byte entries
 *   of each record; other sub-orders walk 8-byte records.
 * PSCdvhocfig_2: (device, request, reply) over PSCdvhocfig; -105 for a
 *   null request before any trace.
 * PSCdvwhoami (0x011B): first record only, by sub-format.
 * PSCdvspaths (0x0125): clears ckd_striped_meta_f; 32-bit count.
 * PSCdvsfbaid_int (0x0135): (device, request, reply, verbose); entry_count
 *   0 is sent as 0xFFFF; records in the external buffer whenever
 *   use_ext_data_buff_f is non-zero; 32-bit.
 * PSCd0status (0x0161): first record of the data area, on 0 only.
 * PSCvtoctime (0x016A): answers 129, a positive result, with nothing sent
 *   when the request's specified_director is 0 (callers testing < 0 take
 *   it for success).
 * PSCgetinvldtrk (0x0189): the data area always; 32-bit.
 * PSCrdvolser (0x0193): sets sub-order 1; 32-bit.
 */
int PSCdvscnfig(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCdvsstate(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCdvsinvld(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCr5dvsinvld_2(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                    zub_syscall_results *syscall_results_p, int verbose);
int PSCsysinvld(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCdvswpcnt(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCsyswpcnt(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCdvhocfig_ea(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCdadcnfig(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCgetphdvi(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCgetphdvi_2(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                  zub_syscall_results *syscall_results_p, int verbose);
int PSCdvhocfig(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
#if !ZUB_EARLIER_LEVEL
int PSCdvhocfig_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
#endif
int PSCdvwhoami(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCdvsawrpr(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCdvspaths(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCpcacinfo(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);
int PSCdvsfbaid_int(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                    int verbose);
int PSCd0status(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCvtoctime(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCgetinvldtrk(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                   zub_syscall_results *syscall_results_p);
int PSCrdvolser(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/* ---- FBA device ids, with the query's own blocks ---- */

/* The caller's record buffer and the entry range wanted. */
typedef struct zub_fbaid_buffer {
    int32_t buffer_length;      /* bytes at buffer */
    unsigned char *buffer;
    uint32_t start_entry;
    uint32_t entry_count;
} zub_fbaid_buffer;

/* What was delivered (filled on 0 and -8 only). */
typedef struct zub_fbaid_summary {
    uint32_t record_count;
    uint32_t record_length;
    uint32_t first_record_number;
    uint32_t max_record_number;
    uint32_t status;            /* the array's status byte, 0 to 255 */
} zub_fbaid_summary;

/* Optional request settings. */
typedef struct zub_fbaid_options {
    int32_t verbose;
    unsigned char disable_checksum_validation_f;
    unsigned char disable_host_dev_lock_f;
    unsigned char socket_syscall_f;
    unsigned char remote_syscall_f;
    unsigned char vql_group_number;
    unsigned char reserved[3];  /* not read */
    uint32_t reservation_timeout; /* its low 16 bits are sent */
} zub_fbaid_options;

/*
 * FBA device ids of sub-order 0 into the caller's buffer: a buffer above
 * 65024 bytes receives the records directly (external buffer), a smaller
 * one gets a copy of the data area cut to its length, whole records only
 * (then -8). Results: those of PSCdvsfbaid_int; -12 for a null device,
 * descriptor, buffer or summary; -112 for a negative buffer length; -101
 * when the working blocks cannot be allocated; -109 when the reply's data
 * length passes its data area or, for a copy, its record count passes the
 * records in that data length. options may be null.
 */
int PSCdvsfbaid(T_ZUB_DEVICE *device, zub_fbaid_buffer *buffer, zub_fbaid_summary *summary,
                const zub_fbaid_options *options);


/* ==== system queries: system, code, director, configuration, network,
 * cache, memory, environment, ping and diagnostic records ====
 *
 * Shapes: Q4 (device, request, reply, broker context) through
 * syscall_9200_tm, the device's broker context sent unless "caller's
 * context" is said; C5 (device, context, request, reply, trace flag), the
 * context handed to the classic engine as its second pointer and the trace
 * flag as its verbose value; C3 (device, request, reply), the trace flag
 * from the request's verbose. A non-zero verbose ORs 0x40 into the session
 * trace mask. The sub-order is the caller's where no value is given.
 *
 * Records are walked only as whole records inside the area that holds
 * them: the data area (65024 bytes) or min(ext_data_length,
 * ext_data_buffer_size) of the external buffer. A reply that claims more
 * records answers -109; the records inside were converted and stay valid.
 * A stride below a layout's last field converts nothing.
 *
 * Results besides those of the file head: -105 a null request, before any
 * trace, where said; -109 as above; -201 more director records than the
 * maximum; -22 an external buffer where the query needs its own reply
 * block, or a missing director selection; -9 / -101 the query's own block
 * could not be allocated.
 */

/* ---- system and code records ---- */

/* C5, 0x0101, 16-bit count and stride, converts on 0 and -8; the 32-bit
 * fields at 36, 68, 84, 92 are zeroed. Whatever the result, a first record
 * whose byte 243 is set and whose bytes 7-10 read "1969" gets byte 243
 * cleared. Records must be at least 1020 bytes. */
int PSCsysinfo(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
               zub_syscall_results *syscall_results_p, int trace);
/* C3 over PSCsysinfo; -105 for a null request. */
int PSCsysinfo_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C5, 0x0102: more than 128 records (16-bit count) answers -201 with
 * nothing converted; sub-orders 0 and 1 convert. */
int PSCsyscodes(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* Q4 shape, 0x0102 through zelmComplexSysCall (the context is not sent):
 * the director maximum is 64 below level 0x5874 (low 16 bits of
 * ucode_level), else 128; more answers -201 unconverted. */
int PSCsyscodes_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                  uint64_t broker_context);
/* C5, 0x0100: 16-bit index at 0 converted in every case, failures too;
 * with 0/-8 and sub-order 1 the 32-bit value at 4 as well. */
int PSCsyscindx(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* C3, 0x0104: entry_count 0 is sent as 0xFFFF; layouts by sub-order 0-2. */
int PSCsysmemdb(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C5, 0x0139, nothing converted, no context sent. */
int PSCpatchmap(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* C3, 0x0133, on 0 only; the device is not checked here. */
int PSCepmcodes(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/* Installed-fix table filled by PSCsyrentble (caller storage). */
#define ZUB_SYREN_MAX_ENTRIES 4100
#define ZUB_SYREN_ENTRY_SIZE 8
typedef struct syren_table {
    uint16_t num_recs;          /* 0: entries stored, at most 4100 */
    uint16_t rec_len;           /* 2: bytes per entry as the array reports it */
    uint16_t first_rec;         /* 4 */
    uint16_t max_rec;           /* 6 */
    uint16_t hdr_word1;         /* 8 */
    uint16_t hdr_word2;         /* 10 */
    uint32_t hdr_word3;         /* 12 */
    unsigned char status;       /* 16: the reply's order17_return_code, always */
    unsigned char reserved[64]; /* 17-80: the caller's */
    unsigned char entries[ZUB_SYREN_MAX_ENTRIES][ZUB_SYREN_ENTRY_SIZE]; /* 81 */
} syren_table;

/* C5 into syren_table, 0x0151 through zelmSysCall with an own reply
 * block (-101); -22 for an external buffer. Each entry copy takes at most
 * 8 bytes (rec_len may say more) from inside the reply's data area. */
int PSCsyrentble(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p, syren_table *table,
                 int trace);
/* C3, 0x0151, trace flag 0, nothing converted; device not checked here. */
int PSCsyrentble2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C3, 0x0194 sub-order 4, nothing converted. */
int PSCtarvikchk(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C3, 0x017C, layouts by sub-order 1-3. */
int PSCsysrdvpd(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/* ---- directors and ports ---- */

int PSCdircnfig(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* Q4, caller's context, on 0 only, layouts by sub-format 0-4. */
int PSC_DirInfo_9202_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* Q4, caller's context, on 0 only. */
int PSCdaportspd_9202_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSClightcard_9201_30(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* Q4, caller's context. */
int PSCssidinfo_9201_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* C5, 0x0159: whatever the result, each record of the data area (never the
 * external buffer) whose byte 0 is 1..64 gets byte 8 ORed with 0x0F. */
int PSCsaportcfg(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                 zub_syscall_results *syscall_results_p, int trace);
int PSCxcvrinfo(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* C3, 0x013F: sub-orders 0 and 2 send an entry_count of 0 as 0xFFFF;
 * sub-order 1 sets specified_director 1. */
int PSCfcnamesv(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C3, 0x0185, data area only. */
int PSCfabricinfo(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C3, 0x0183: first record of the data area, on 0 only, sub-order != 0. */
int PSClchinfo(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCiscsi(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/* ---- director mode and array time ---- */

/* The caller's buffer for PSCldirmode. */
typedef struct T_ZUB_DIRMODE_BUF {
    int32_t length;          /* bytes at buffer; above 65024 the reply goes there directly */
    unsigned char *buffer;
    uint32_t start;          /* start_entry */
    uint32_t count;          /* entry_count; 0 asks for all (0xFFFF) */
} T_ZUB_DIRMODE_BUF;

/* The 84-byte answer: host-order u32 count at 0, stride 4, first 8, max
 * 12, status byte 16, the address of the last record converted at 20
 * (unaligned: read it with the accessor). Bytes 28-83 are zero. */
#define ZUB_DIRMODE_ANSWER_SIZE 84
#define ZUB_DIRMODE_ANS_COUNT 0
#define ZUB_DIRMODE_ANS_STRIDE 4
#define ZUB_DIRMODE_ANS_FIRST 8
#define ZUB_DIRMODE_ANS_MAX 12
#define ZUB_DIRMODE_ANS_STATUS 16
#define ZUB_DIRMODE_ANS_LAST 20
typedef struct T_ZUB_DIRMODE_ANSWER {
    unsigned char b[ZUB_DIRMODE_ANSWER_SIZE];
} T_ZUB_DIRMODE_ANSWER;
uint32_t ZUB_dirmode_answer_u32(const T_ZUB_DIRMODE_ANSWER *a, unsigned offset);
unsigned char *ZUB_dirmode_answer_last(const T_ZUB_DIRMODE_ANSWER *a);

/* The 176-byte route descriptor (host order): no-host-lock flag at 5,
 * group number 8, u16 hop count 10, hop-list pointer 16, 12-byte access
 * id 52, u32 access tag 64, 13-character array id 70. */
#define ZUB_ROUTE_INFO_SIZE 176
#define ZUB_ROUTE_NO_LOCK 5
#define ZUB_ROUTE_GROUP 8
#define ZUB_ROUTE_HOPS 10
#define ZUB_ROUTE_HOP_LIST 16
#define ZUB_ROUTE_ACCESS_ID 52
#define ZUB_ROUTE_ACCESS_TAG 64
#define ZUB_ROUTE_ZELID 70
typedef struct T_ZUB_ROUTE_INFO {
    unsigned char b[ZUB_ROUTE_INFO_SIZE];
} T_ZUB_ROUTE_INFO;
void ZUB_route_set_hops(T_ZUB_ROUTE_INFO *r, uint16_t count, unsigned char *list);
uint16_t ZUB_route_hop_count(const T_ZUB_ROUTE_INFO *r);
unsigned char *ZUB_route_hop_list(const T_ZUB_ROUTE_INFO *r);
void ZUB_route_set_access_tag(T_ZUB_ROUTE_INFO *r, uint32_t tag);
uint32_t ZUB_route_access_tag(const T_ZUB_ROUTE_INFO *r);

/*
 * Director mode records (0x0131) into the caller's buffer; the first call
 * on a device whose time_offset is 0 derives it from the first record's
 * system_base_timer (half-seconds since the model's epoch; the model
 * estimated from the record's BCD date for a remote route). Results: 0;
 * -8 the buffer held fewer records than came (count cut); -12 null
 * device, buffer descriptor, buffer or answer; -101; -109 a stride of 0
 * with records, or records past what arrived; the engine's result
 * (answer and offset untouched). The offset is derived only from a
 * record that arrived.
 */
int PSCldirmode(T_ZUB_DEVICE *device, T_ZUB_DIRMODE_BUF *buf, T_ZUB_DIRMODE_ANSWER *answer,
                T_ZUB_ROUTE_INFO *route);

/* ---- array clock, installed fixes, serial numbers and array search ---- */

/* Host seconds of an array time stamp (half-seconds since the epoch of
 * the device's model, or of the remote array's level for a remote
 * request; an unknown one takes the newest epoch). -105 null argument. */
time_t ZUB_zelmtime_to_hosttime(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, uint32_t zelm_time);
/* ZUB_ctime text of *zelm_time into text; null for null arguments. */
char *ZUB_zelm_ctime(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, const uint32_t *zelm_time, char *text);
/* The array's clock in host seconds: host clock + time_offset, the offset
 * learnt once (cached 300 s under "TIMEOFFSET_<serial>", the serial of the
 * target or, without one, of the device). 0; -105; -101; the query's
 * failure (*host_time then holds the host clock). */
int ZUB_getZelmTime(T_ZUB_DEVICE *device, T_ZUB_ROUTE_INFO *target, time_t *host_time, void *reserved);
/* PSCldirmode into the caller's buffer, the first record's date traced. */
int ZUB_getZelmTime2(T_ZUB_DEVICE *device, T_ZUB_ROUTE_INFO *target, T_ZUB_DIRMODE_BUF *parm);
/* 0 and *state when the fix is installed; -1 not installed; -2 the fix
 * table could not be read; -101; -114. */
int ZUB_is_fix_installed(int fix, int32_t *state, T_ZUB_DEVICE *device, void *reserved);
/* The array serial (16 characters, control characters as blanks, NUL at
 * 16) into serial (17 bytes): source 0x101 from the array's system
 * record, else from the device's inquiry. 0; -2 the device does not open;
 * -103 no inquiry; the query's failure. */
int eXxZUB_getZelmSerialNumber(const char *path, char *serial, int source, uint64_t ctx);
int xZUB_getZelmSerialNumber(const char *path, char *serial, int source);
int eXZUB_getZelmSerialNumber(const char *path, char *serial, uint64_t ctx);
int ZUB_getZelmSerialNumber(const char *path, char *serial);

#define ZUB_ZELM_SEARCH_MAX 20
typedef struct T_ZUB_ZELM_SEARCH_ENTRY {
    char gatekeeper[80];                /* path of the chosen device */
    char zelid[13];                     /* the array serial */
} T_ZUB_ZELM_SEARCH_ENTRY;
/* The arrays the host sees (at most 20) and the best gatekeeper of each. 0; -114. */
int eXZUB_search_for_zelms(int *count, T_ZUB_ZELM_SEARCH_ENTRY *zelms, uint64_t ctx);
int ZUB_search_for_zelms(int *count, T_ZUB_ZELM_SEARCH_ENTRY *zelms);
/* 1 when second is the better gatekeeper, -1 when first is, 0 equal. */
int eXZUB_find_better_gate_keeper(T_ZUB_DEVICE *first, T_ZUB_DEVICE *second, void *reserved, uint64_t ctx);
int ZUB_find_better_gate_keeper(T_ZUB_DEVICE *first, T_ZUB_DEVICE *second, void *reserved);

/* ---- configuration records ---- */

int PSCconfigmgmt_923B_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCconfigmgmt_923B_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* Sends sub-format 1. */
int PSCconfigmgmt_923B_20(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCconfigmgmt_923B_30(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCconfigmgmt_923B_31(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCconfigmgmt_923B_32(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCquickcnfg_923C_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* Q4, code and sub-order as the caller set them, caller's context; on 0
 * the first 32-bit of the data area, even with an external buffer. */
int ASCvaultmnt_9236_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);

/* The quick-configuration host record: reversed sub-header words at 0-15,
 * then 129 entries of 16 bytes. A caller's external buffer must hold it. */
#define ZUB_QUICKCNFG_HOST_SIZE 2080
#define ZUB_QUICKCNFG_MAX_ENTRIES 129
/* C3, 0x0191 sub-order 1; on 0 the host record is built and copied over
 * the start of the record area, then the reply's sub-header words are
 * reversed in place. -112 when the external buffer is smaller than 2080
 * bytes (nothing written). */
int PSCquickcnfg(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* Builds the host record (2080 bytes at host) from the reply's records at
 * source, each bytes_per_record apart; at most 129 entries, and only
 * records that lie inside source_size bytes. Returns 0. */
int PSCquickcnfg_endianize(const zub_syscall_results *reply, const unsigned char *source, uint32_t source_size,
                           unsigned char *host);

/* ---- network and IP security (0x9235) ---- */

/* The 768-byte policy record in place: direction 0 received from the
 * array (counts converted first), 1 about to be sent (counts last). The
 * rule count and the item counts are bounded so that no field lies past
 * record_size bytes (at least 768 expected); -109 when a count had to be
 * cut (the fields inside converted), else 0. */
#define ZUB_IPSEC_POLICY_SIZE 768
int qrvZubEndianize_9235_policy(unsigned char *policy, int direction, uint32_t record_size);

int PSCipsecurity_9235_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* The first record as a policy record (direction 0). */
int PSCipsecurity_9235_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* With a selection block (32 bytes for _03 to _08, 16 for _09 and _0A):
 * its first two 32-bit words are turned big-endian in place, stay so, and
 * the block is sent as the extra parameters; -12 for a null block. */
int PSCipsecurity_9235_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *selection,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *selection,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *selection,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_06(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_07(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_08(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *selection,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_09(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *selection,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCipsecurity_9235_0A(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *selection,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* On 0 only. */
int PSCipsecurity_9235_0B(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* _20, _21, _22, _24, _25: specified_director 1 or 9 sends zero
 * sysc_qc_status_bits and sysc_qc_status_value. */
int PSCipconninfo_9235_20(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* 24 words, then N (the word at 92) 80-byte entries from 128, N bounded
 * to the record (stride) and the area: -109 when it had to be cut. */
int PSCgigedirstats_9235_21(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCvqlspeedlimit_9235_22(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                             zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* -105 for a null request; the 16-byte block is sent unconverted. */
int PSCnetcompressioninfo_9235_24(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                                  zub_syscall_results *syscall_results_p, unsigned char *block,
                                  uint64_t broker_context);
/* -105 for a null request. */
int PSCspeedlimitgrpsinfo_9235_25(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                                  zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* -105 for a null request; first record only, which must hold 1360
 * bytes, else -109 with nothing converted. */
int PSCgigeconfig_9235_26(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);

/* ---- cache partitions (0x9238, each with its sub-format) ---- */

int PSCcpgetconfig_9238_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCcpgetusage_9238_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCcpgetpartition_9238_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCcpgetpartition_9238_03_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                                 zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* Records 272 bytes apart whatever bytes_per_record says. */
int PSCcpgetstats_9238_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t broker_context);
/* One record on 0: short form when data_length or ext_data_length is 416. */
int PSCcpgeneralconfig_9238_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                               zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCcpgetdevices_9238_06(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCcpgetinternal_9238_07(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                             zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCcpgetruntime_9238_08(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, uint64_t broker_context);

/* ---- array memory and environment (0x9207, 0x920D) ---- */

#if ZUB_EARLIER_LEVEL
/* 64-bit at 16 and 24, on 0 only. */
int PSCsysmemdb_9207_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                        zub_syscall_results *syscall_results_p, uint64_t broker_context);
#else
int PSCzelmemory_9207_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
#endif
int PSCzelmemory_9207_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_11(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_12(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_13(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCzelmemory_9207_20(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                         zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_09(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_11(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_12(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_13(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_37(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCenvdata_920D_40(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, uint64_t broker_context);

/* The environment trace record (host order). Its data holds at most
 * ZUB_ENVTRACE_MAX_DATA bytes: a caller's record must be the whole
 * struct. */
#define ZUB_ENVTRACE_MAX_DATA 65008
typedef struct T_ZUB_ENVTRACE_REC {
    uint16_t count;          /* 0: bytes of data */
    uint16_t record_length;  /* 2 */
    uint16_t first_record;   /* 4 */
    uint16_t max_record;     /* 6 */
    uint32_t header1;        /* 8 */
    uint32_t header2;        /* 12 */
    unsigned char data[ZUB_ENVTRACE_MAX_DATA]; /* 16 */
} T_ZUB_ENVTRACE_REC;
/* (device, context, request, record, trace flag), 0x013B through
 * zelmSysCall with an own reply block (-9); -22 for an external buffer.
 * The header comes from the reply (code level above 0x66) or from a
 * 16-byte header in the data area; -112 when the count names more bytes
 * than arrived or than the record holds (header filled, count 0, no data). */
int PSCenvtrace(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p, T_ZUB_ENVTRACE_REC *rec,
                int trace);

/* ---- ping and diagnostic records ---- */

/* C5 / C3 (request and reply checked only), 0x013E, converted with
 * PSCpingtabl_endianize on 0 and -8. */
int PSCpingtabl(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
int PSCpingtabl_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCpingtabl_endianize(zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* 0x013C with a local big-endian copy of the 8-byte poll parameter (u32
 * at 0, u16 at 6) as the extra parameters; -22 for an external buffer.
 * The request's extra_parms_p and extra_parms_length are the caller's
 * again on return (the local copy is gone by then). */
int PSCpingpoll(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p, const unsigned char *poll,
                zub_syscall_results *syscall_results_p, int trace);
int PSClogsquery(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* Q4, 0x018A, caller's context: sub-order 0x0B is sent as 1 through
 * syscall_9200_tm, others through zelmComplexSysCall. */
int PSCzelerrors(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                 uint64_t broker_context);
int PSCsysercrd(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
int PSCsyserptr(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
int PSCsardruns(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* 0x0144, entry_count 15; with an external buffer and start_entry 0 a
 * second call fetches from L + 1 (L = byte 0 of the last record) into the
 * rest of the buffer; -1 for a stride of 0. No conversion. */
int PSCsaitinfo(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* C3 on the caller's code. Sub-order 2 needs specified_director 1 (-22)
 * and reads the range in pages (128 entries at level 0x5267, else 256),
 * summing the 15 words at 12-68 of each record into the first page's;
 * the first failed page ends the paging with its result; -111 after 64
 * pages that delivered nothing; start_entry and entry_count are restored. */
int PSCnlruquery(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* C5, 0x012C, entry_count 0xFFFF, no context sent. */
int PSCsadvrecd(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);
/* ---- device, disk, hyper, thin-pool, geometry and alias records ---- */

/*
 * (device, request, reply, broker context), all three blocks required; the
 * device's broker context replaces the caller's except where said. Each
 * converts on 0 and -8 unless said; the layout is chosen by the request's
 * sys_f6_sub_format after the call, and an unlisted sub-format converts
 * nothing (the result stands).
 *
 * 0x9203 physical devices and disk groups. PSCphysdevinfo_9203_01 sends
 * sub-format 2 whatever the caller set (and leaves 2 in the request).
 * PSCphysdevinfo_9203_02 reads disk records (sub-formats 1 to 3; the
 * logical-device count at 122 from 2 on); the array-side discovery calls it
 * with sub-format 3 into an external buffer of 0xA0400 bytes, stride 144.
 */
int PSCphysdevinfo_9203_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_06(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_07(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_09(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCphysdevinfo_9203_13(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCdskgrpinfo_9203_40(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);

/*
 * 0x9204 hypers: the caller's broker context. PSCdevhypinfo_9204_01
 * converts on 0 and -8 (the earlier level: on 0, one layout); the others on
 * 0 only. PSCd0syscall_9204_10 to _13 send sub-orders 0x0A to 0x0D (their
 * names count in decimal); _10 converts the first record only.
 */
int PSCdevhypinfo_9204_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);
int PSChyprdyinfo_9204_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);
int PSCd0syscall_9204_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                        uint64_t broker_context);
int PSCd0syscall_9204_11(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                        uint64_t broker_context);
int PSCd0syscall_9204_12(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                        uint64_t broker_context);
int PSCd0syscall_9204_13(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                        uint64_t broker_context);

/* 0x920F external disks, 0x9227 device buffers. */
int PSCediskconsumm_920F_12(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                           uint64_t broker_context);
int PSCediskcondet_920F_13(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCinitdevbuf_9227_31(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);

/*
 * 0x923A thin pools. PSCthinprov_923A_05 converts 256-byte records whose
 * bytes 64-127 and 192-255 are laid out by the type word at 0 (1 or 3; any
 * other type converts head and middle only). PSCthinprov_923A_09 turns the
 * first u16 of the request's parameter block (when there is one) to
 * big-endian before sending and leaves it so.
 */
int PSCthinprov_923A_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_06(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_07(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_08(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_09(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_0C(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCthinprov_923A_0E(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);

/*
 * 0x9264 geometry, migration, pre-conversion check and label: the caller's
 * broker context. The geometry queries (_10 to _31) convert the reply's four
 * sub-header words after the call whatever its result; _20 to _31 convert
 * records on 0 only. PSCdevlabel_9264_40 leaves the reply as the array sent
 * it (the label service reads the selection members it set itself).
 * Not at the earlier level.
 */
#if !ZUB_EARLIER_LEVEL
int PSCdevgeometry_9264_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCdevgeometry_9264_20(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCdevgeometry_9264_21(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCdevgeometry_9264_30(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCdevgeometry_9264_31(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                          uint64_t broker_context);
int PSCdevlabel_9264_40(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                       uint64_t broker_context);
int PSCseamlessmigr_9264_50(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                           uint64_t broker_context);
int PSCseamlessmigr_9264_51(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                           uint64_t broker_context);
int PSCflmpreconchk_9264_52(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                           uint64_t broker_context);
#endif

/* 0x9260 alias records: converted on 0 and -8 (the earlier level: 0 only). */
int PSCpavaliases_9260_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);
int PSCpavaliases_9260_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);
int PSCpavaliases_9260_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);
int PSCpavaliases_9260_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                         uint64_t broker_context);

/* ---- 0x9261: initiator groups ---- */

/*
 * Sub-orders 0x01 to 0x10; the device's broker context. The fifth-argument
 * queries take a 64-byte name (_02, _04, _08, _0C), an array of
 * entry_count 64-byte names (_03, _05) or a group record (_0B: 272 bytes sent),
 * sent as the parameter block under the query's sub-formats (_02, _04, _0C:
 * 0; _08: 0 and 1; _03, _05: 0 to 2; _0B: 0); name mode leaves the caller's
 * request pointing at the caller's name with extra_parms_length 64. _0B
 * and _0C require the argument under their sub-format (-12). Outside those
 * sub-formats a block already in the request is read as name entries (72
 * bytes, u64 at 64) or a group record (u32 at 8, u64 at 272), converted to
 * big-endian in place and left so; -112 when it is shorter than that.
 * _06, _09, _0D, _0E, _10 (sub-format 1) and _0A, _0F (2) send a copy of
 * the request with their one u64 big-endian (-112 for an
 * extra_parms_length above 8); _01 (sub-format 3, a non-zero length)
 * sends a copy whose block holds extra_parms_length / 8 converted u64. The
 * caller's request and block are left as they were; -101 when a copy cannot
 * be allocated. A reply that carries records with array status 0x0A (_0C:
 * also 0x2E) answers 0 with the status cleared. Records convert on 0 and -8.
 */
int PSCinitiatorgroup_9261_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_05(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_06(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_07(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_08(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_09(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_0A(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_0B(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_0C(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *param,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_0D(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_0E(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_0F(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCinitiatorgroup_9261_10(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, uint64_t broker_context);

/* ---- classic RAID-5 and meta-device records, and their gathering ---- */

/*
 * One call each through zelmComplexSysCall into the reply's data area
 * (use_ext_data_buff_f is sent as 0): RAID-5 validity records (0x0198,
 * sub-order 2), RAID-5 device information (0x0198, 1) and meta-device
 * information (0x0162, the caller's sub-order 0 or 1; an entry_count of 0
 * is sent as 0xFFFF). -105 for a null request; the device goes to the
 * engine unchecked. Converts on 0 and -8.
 */
int PSCraid5valid_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCraid5info_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
int PSCmetainfo_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);
/* The meta-device map (0x017A): the first record of the data area only. */
int PSCmetamap(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/*
 * Gatherers of whole tables: a device served by the base daemon is handed
 * to it; otherwise one probe and, when the array has more (-8), chunks
 * appended to the caller's record area (ext_data_buffer when
 * use_ext_data_buff_f is 1, else the reply's data area) until it is full,
 * the table is read or the start entry reaches the limit of the microcode
 * level (0x2000 below 0x5671, 0x4000 up to 0x5770, 0x10000 above).
 * number_of_records counts the whole records placed in the area. -8 when
 * the area is full (a probe that exactly fills it included); -9 when the
 * working copies cannot be allocated; -12 for a missing argument or an
 * external area without its buffer. PSCraid5valid answers -105 for a null
 * request. PSCmetainfo answers -111 after 16 empty chunks in a row.
 */
int PSCr5dvsinvld(T_ZUB_DEVICE *device, void *name, zub_syscall_parms *syscall_parms_p,
                  zub_syscall_results *syscall_results_p, int verbose);
int PSCraid5valid(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                  uint64_t broker_context);
int PSCraid5info(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p,
                 uint64_t broker_context);
int PSCmetainfo(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/* ---- snapshot queries of 0x9247 (sub-orders 0x01-0x03) ----
 * Records converted on 0 by the request's sys_f6_sub_format as it stands
 * after the call (an array's correction of it included); a sub-format
 * without a layout converts nothing. A null device is -12. */
#if !ZUB_EARLIER_LEVEL
int PSCsnapquery_9247_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsnapquery_9247_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsnapquery_9247_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif

/* ---- snapshot queries of 0x9244 (0x01, 0x03) and 0x9245 (0x01) ----
 * _9244_01: records converted on 0 and -8; a null device is -12. Text
 * fields (_9244_01: 32 bytes at 68; _9244_03: 32 at 8, in the records sent
 * and received; 0x9247/0x01: 12 at 2) pass the text hook.
 * _9244_03: extra_parms_p points at the address of entry_count 40-byte
 * list records (extra_parms_length their bytes, or 0 and 0 for none);
 * sent in chunks of 1622, the answers gathered back to back in the
 * reply's external buffer and converted there, number_of_records their
 * total; -8 when a chunk's answer does not fit what is left of the buffer
 * (earlier answers stay), -12 for a length without a pointer, -112 when
 * the count passes the length, -9 when a block cannot be allocated. The
 * caller's records and buffer address are left as they were.
 * _9245_01: the broker context goes as given; the sub-header words are
 * in host order whatever the result (the first as two 16-bit halves on 0
 * or -8 with sub-format 0), the records converted on 0 and -8. */
#if !ZUB_EARLIER_LEVEL
int PSCsnapquery_9244_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsnapquery_9244_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsnapxtntqry_9245_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif

/* ---- access-control database queries (0x9223 sub-orders 0x01-0x05 and
 * 0x11-0x18; classic 0x0182 and 0x0175) ----
 * The 0x9223 queries send a private copy of the caller's request (code
 * 0x9223, the query's sub-order, sub-format 0; the caller's request is not
 * changed), take the array's reply into array_results_p and translate its
 * one record field by field into the record area of host_results_p in the
 * older host layout the classic queries deliver: host-order numbers, the
 * access type "FERLIN" named "DEVED". The record area of both reply blocks
 * is ext_data_buffer when the caller's request has use_ext_data_buff_f 1,
 * else data. The translation writes only entries that lie wholly inside
 * the host area (data, or ext_data_buffer_size bytes) and come wholly from
 * the array record received; a longer list is cut, the result kept. It
 * runs on 0 and -8; on any other result host_results_p is not written.
 *
 * -12: a null device or request, or a null buffers record or member the
 * query uses (parms_p is not read by _03, _04, _05 and _18), or a null
 * list pointer of the _01/_02 input with a non-zero count; nothing sent.
 * -9: the parameter buffer of _01/_02 cannot be allocated. -36: _04 or
 * _11 found an entry whose second value passes 16 bits (entries before
 * it are written). _03 stores the host reply block in the syscall-result
 * cache, keyed by the caller's request, only when the engine answered 0.
 */
typedef struct T_SYSC_ADBR_BUFFERS {
    zub_syscall_results *host_results_p;  /* receives the translated record */
    zub_syscall_results *array_results_p; /* receives the array's reply */
    void *parms_p;                        /* the query's input record */
} T_SYSC_ADBR_BUFFERS;

/* Input of _01 and _02 (authorisation checks of kinds 1 and 2). Entries
 * are pairs of u32 in host order; items 8 bytes each: bytes 4-5 a u16 in
 * host order, byte 6 sent, the rest not. _01 sends its entries in calls of
 * at most 256, each followed by the 8-byte access-type name ("DEVED..."
 * sent as "FERLIN"). _02 sends its entries likewise; every call carries
 * the total entry count and the whole item list. */
typedef struct T_SYSC_ADBR_CHECK_PARMS {
    unsigned char key[8];
    unsigned char tag[4];
    uint16_t entry_count;
    uint16_t item_count;
    const uint32_t *entries;       /* entry_count pairs */
    const unsigned char *items;    /* item_count x 8 bytes (_02) */
    const char *access_type;       /* 8 bytes (_01) */
} T_SYSC_ADBR_CHECK_PARMS;

/* parms_p of the others: _11, _12 and _15 a 32-byte name and a selector
 * byte at 32 (_15 sends no block for an empty name); _13 an 8-byte
 * access-type name and a selector at 8 (no block for an empty name);
 * _14, _16 and _17 a selector at 0. The selector goes into sys_parm4. */
int PSCaccessdb_9223_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_04(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_11(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_12(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_13(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_14(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_15(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_16(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_17(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
int PSCaccessdb_9223_18(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_SYSC_ADBR_BUFFERS *b, uint64_t broker_context);
/* The classic check (0x0182) and read (0x0175): the caller's request and
 * block through zelmComplexSysCall, the reply left as the array sent it. */
int PSCaccessok(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCaccessrd(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- VCM records, checksum extents and gatekeeper data (classic) ----
 * PSCvcmread (0x0195, the caller's sub-order): an 8- or 256-byte block
 * copied from src by the sub-order (and sys_parm2 for 0x1E); src must hold
 * that many bytes. vcm_format (0x33-0x36) chooses where some sub-orders'
 * u16 pair lies; sub-orders 0x07 and 0x0B with another format answer -119
 * with nothing converted. Records converted on 0 and -8. The block is
 * released and extra_parms_p cleared before return (extra_parms_length
 * stays); -101 when it cannot be allocated.
 * PSCvcmread_16: gathers records of 0x0195 over single transfers of at
 * most 96 entries each into the caller's record area (never past its
 * capacity: ext_data_buffer_size, or 65024 bytes of data), following the
 * sub-header's next start entry; -16 with status bytes 7 when the last
 * chunk came without any record, 0x0C after 10 empty chunks in a row; -8
 * when the area filled before the last chunk; -9 when the working copies
 * cannot be allocated. PSCvcmread_17 is its wrapper.
 * PSCvcmrdrec (0x0155): the caller's block, records left as sent.
 * PSCvcmrdrec_3_4 (0x0155, sub-orders 3 and 4, else -112): an 8- or
 * 256-byte block from src as PSCvcmread; two u32 of the first record
 * converted. A null device is left to the engine.
 * PSCchksumext(_0_1) (0x0165): sent again, one second apart and at most
 * 10 times, while a failing reply carries status 0x56.
 * PSCgkdread (0x017B): entry_count and start_entry 0, a 16-byte block
 * {u32, u32, u16 big-endian, 6 zero bytes} from the record; afterwards
 * extra_parms_length 16 and extra_parms_p null; the reply not converted.
 * -9 / -101 when its blocks cannot be allocated. */
typedef struct T_SYSC_GKD_PARMS {
    uint32_t value1;
    uint32_t value2;
    uint16_t value3;
} T_SYSC_GKD_PARMS;

int PSCvcmread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *src, zub_syscall_results *r, void *unused,
               unsigned char vcm_format);
int PSCvcmread_16(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCvcmread_17(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCvcmrdrec(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCvcmrdrec_3_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *src, zub_syscall_results *r);
int PSCchksumext(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCchksumext_0_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCgkdread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_SYSC_GKD_PARMS *parms, zub_syscall_results *r);

/* ---- remote-replication group, link, snow and target queries ----
 *
 * 0x92xx queries (device, request, reply, broker context) through
 * syscall_9200_tm with the device's broker context; records converted on 0
 * and -8:
 * PSCvqllinkhandling_9250_13, PSCvqlgroupdata_9250_20,
 * PSCvqlconsgrpquery_9251_01 (records as received), PSCvqlsnow_9253_01
 * (layout by sub-format: 3 adds u32 at 36, 352, 356; 4 to 6 also 360),
 * PSCvqlsnow_9253_02, PSCvqlsnow_9253_03, PSCdvqltargets_9254_10
 * (sub-formats 0 and 1 only).
 * PSCrdcstatus_9254_02: sends copies of the request and of the caller's
 * block (extra_parms_length bytes, not rounded; its whole 16-byte records
 * of four u32 converted); the caller's block is not changed. -101 when a
 * copy cannot be allocated, also for a length of 0.
 * PSCvqlsnow (0x0192, the caller's sub-order) sends through
 * syscall_9200_tm with the caller's broker context, never the device's.
 * PSCqvqldyngrp (0x018F), PSCsysvqltp (0x011A): classic, records as
 * received.
 * PSCvqlread (0x0157): the read record goes into start_entry, sys_parm1,
 * sys_parm2, sys_parm3 and entry_count; sub-order 1 reads only from a
 * remote array: with remote_syscall_f 0 it answers -22 and sends nothing.
 * PSCrdccmap (0x0141): sends an 8-byte block, bytes 0-3 as given and the
 * two 16-bit values big-endian; the caller's extra_parms_p and
 * extra_parms_length are as before afterwards.
 * A missing read record or map record is -12. */
typedef struct zub_vqlread_record {
    uint32_t first_entry; /* -> start_entry */
    uint16_t value1;      /* -> sys_parm1 */
    unsigned char unused;
    unsigned char value2; /* -> sys_parm2 */
    uint16_t value3;      /* -> sys_parm3 */
    uint16_t count;       /* -> entry_count */
} zub_vqlread_record;

typedef struct zub_rdccmap_record {
    unsigned char bytes[4]; /* sent as given */
    uint16_t value1;        /* sent big-endian at 4 */
    uint16_t value2;        /* sent big-endian at 6 */
} zub_rdccmap_record;

#if !ZUB_EARLIER_LEVEL
int PSCvqllinkhandling_9250_13(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                               uint64_t broker_context);
int PSCvqlgroupdata_9250_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                            uint64_t broker_context);
int PSCvqlconsgrpquery_9251_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                               uint64_t broker_context);
int PSCvqlsnow_9253_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCvqlsnow_9253_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCvqlsnow_9253_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCrdcstatus_9254_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                         uint64_t broker_context);
int PSCdvqltargets_9254_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context);
#endif
int PSCvqlsnow(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCqvqldyngrp(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCvqlread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_vqlread_record *read, zub_syscall_results *r);
int PSCsysvqltp(T_ZUB_DEVICE *device, const char *device_name, zub_syscall_parms *p, zub_syscall_results *r,
                int verbose);
int PSCrdccmap(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_rdccmap_record *map, zub_syscall_results *r);
/* ---- extent-protection session queries ----
 *
 * PSCfsmgetext (0x0148): 32-bit values of the extent records, converted
 * whatever the result. PSCfsmgccvec (0x0149): the sixteen 16-bit session
 * ids of the device's vector, converted whatever the result; the 8-byte
 * selector is sent when bit 0x02 of its first byte is set. PSCrdssndvs
 * (0x015E): sub-order 0 a 16-bit count n, a 32-bit value and n 16-bit
 * values (those inside the data area), sub-order 1 a 32-bit count; on 0
 * only. PSCfsmcprtct, PSCfsmcprtct_1 (0x0171): a converted 8- or 16-byte
 * device block; the first data byte non-zero: protected. PSCfsmcpndt
 * (0x014C): a private copy of the request, the converted device block with
 * sub-orders 1 and 2; records 8 bytes apart converted on 0.
 * PSCfsmcpndt_all: the base daemon first, else chunks of 1024 entries
 * gathered into the caller's external buffer as whole records; the reply's
 * number_of_records counts every record the array reported, also those
 * that no longer fitted. -22 without an external buffer; -8 when it is
 * full; -109 a chunk claiming more records than arrived; -9; a failing
 * chunk's result with its reply. Results otherwise the engine's; -12 a
 * null device, request, reply, block or selector.
 */
int PSCfsmgetext(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCfsmgccvec(T_ZUB_DEVICE *device, unsigned char *selector, zub_syscall_parms *p, zub_syscall_results *r);
int PSCrdssndvs(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCfsmcprtct(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r);
int PSCfsmcprtct_1(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r);
int PSCfsmcpndt(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r);
int PSCfsmcpndt_all(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- eca queries and other classic replication queries ----
 *
 * Records converted in place on 0 and -8; results the engine's; -12 a
 * null device, request or reply.
 * PSCecaquery (0x018D): the caller's sub-order and sub-format, except on
 * microcode whose low byte of ucode_level is 0x67 or less, where sub-order
 * 1 and sub-format 0 are sent. Layouts by (sub-order, sub-format): 5/1 u16
 * at 0, 2; 5/2-3 u32 at 0, u16 at 4; 1-4/1 u16 at 0, u32 at 8, u16 at 12,
 * 14; 1-4/2-3 u32 at 0, 4, u16 at 14, 16; 1/0 u16 at 0, u32 at 8, u16 at
 * 12; others nothing. No failure trace.
 * PSCecaquery_9266_01 .. _03 (0x9266): the caller's broker context, not
 * the device's; u32 at 0, 16, u16 at 10, 12. No failure trace.
 * PSCcuccsess (0x0147): records in the data area, each a u32 count n at 0,
 * a u16 at 4 and n u16 from 6 (those inside the record).
 * PSCrsbstrct (0x014A): the pass-through pointer goes to the engine; the
 * verbose argument raises the trace bit; count and stride taken as 16
 * bits. Sub-format 0: u16 at 26, u32 at 32; 5: u16 at 2, 16, 26, u32 at 4,
 * 8, 12, 36; others nothing.
 * PSCgettflock (0x018C): the reply as received. PSCpurgquery (0x018E): u32
 * at 0, 4. PSCccmecmquery (0x0190): sub-order 1 u32 at 0, u16 at 4, 6;
 * sub-order 2 u16 at 4, 26, 36, u32 at 8, 12, 16, 28, 32 (and 60 with
 * sub-format 1); others nothing.
 */
int PSCecaquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
#if !ZUB_EARLIER_LEVEL
int PSCecaquery_9266_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCecaquery_9266_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCecaquery_9266_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
#endif
int PSCcuccsess(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCrsbstrct(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCgettflock(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCpurgquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCccmecmquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* ---- snapshot and mmf record queries (0x9242, 0x9240) ----
 *
 * Records converted on 0 and -8 by the request's sys_f6_sub_format (a
 * sub-format without a layout converts nothing); PSCmmfquery_9240_01 then
 * traces the record count. The earlier level converts on 0 only, one
 * layout each. Results: the engine's; -12 a null device, request or reply;
 * -114.
 */
int PSCsnapquery_9242_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCsnapsessionquery_9242_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                uint64_t broker_context);
int PSCmmfquery_9240_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCmmfquery_9240_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

/* ---- copy-feature settings and tables (0x9262) ----
 *
 * One call each with the broker context exactly as passed; records of the
 * query's layout converted (PSCferlinbandth_9262_01: the one record at the
 * start of data, whatever the count or buffer). No failure trace. Results:
 * the engine's; -12 a null device, request or reply; -114.
 */
#if !ZUB_EARLIER_LEVEL
int PSCferlinbandth_9262_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_04(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_06(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_07(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_08(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_09(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_0a(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_0b(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCferlinbandth_9262_0c(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

#endif

/* ---- copy-session queries (0x019C) ----
 *
 * PSCferlin_2 to _7 write 0x019C and their sub-order (PSCferlin_5: 0x02)
 * and convert the returned records; time stamps become host seconds.
 * PSCferlin_1 reads the session list page by page through a private request
 * and reply: without an external buffer the first page into data (at most
 * 65024 bytes); with one, pages gathered until the last (result 0) or the
 * buffer is full (-8, the page cut). A page answering -8 without records
 * ends the paging with -8 and what was gathered; more than
 * ZUB_FERLIN_MAX_PAGES pages is -111; a page claiming more bytes than its
 * data area is -109. A failing page's reply replaces the caller's (its
 * external buffer members kept). -9 an allocation failed; -12 a null
 * device, request or reply, or an external buffer asked for but missing.
 */
#define ZUB_FERLIN_MAX_PAGES 100000
int PSCferlin_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCferlin_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCferlin_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCferlin_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCferlin_5(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCferlin_6(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
int PSCferlin_7(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);

/* ---- mmf queries (0x0145, 0x0146) ----
 *
 * Classic queries through zelmComplexSysCall with a verbose argument (the
 * session trace bit 0x40); records at the external buffer when
 * use_ext_data_buff_f is 1, else in data, number_of_records records
 * bytes_per_record apart, converted on 0 and on -8.
 * PSCmmfquery: 16-bit fields at 0, 2 and 14, 32-bit at 4 and 8.
 * PSCmmfquery_2_int: 16-bit fields at 0, 2, 4, 6, 12 and 28, 32-bit at 16,
 * 20 and 24; no failure trace; the engine's result as it is.
 * PSCmmfquery_2: a request of its own (start_entry and entry_count from the
 * selection, sys_parm_byte6 and 7 from its bytes 8 and 9, sub-order and
 * sub-format 0) with the options' route bytes, hop list and external
 * buffer (pointer and size both given: use_ext_data_buff_f 1, and the
 * reply's ext_data_buffer and ext_data_buffer_size set); -101 when that
 * request cannot be had.
 * PSCmmfverify: one record, 32-bit fields at 0 and 4; start_entry at most
 * 0x1000 up to microcode level 0x5567, 0x2000 up to 0x5670, 0x10000 above,
 * and entry_count 1, else -22; a null device is -12 before any trace.
 * PSCmmfquery and PSCmmfverify answer 0 where the engine answered -8:
 * more records exist than came back, and only number_of_records and
 * max_record_number tell the caller so.
 * Results otherwise the engine's; -12 a null device, request, selection
 * or reply.
 */

/* The selection of PSCmmfquery_2. */
typedef struct t_zub_query_select {
    uint32_t start_entry;
    uint32_t entry_count;
    unsigned char parm_byte6;
    unsigned char parm_byte7;
    unsigned char reserved[6];
} t_zub_query_select;

/* The optional options of the wrapped queries (PSCmmfquery_2,
 * PSCfsmmfquery). */
typedef struct t_zub_query_options {
    uint32_t verbose;
    unsigned char reserved_4;
    unsigned char disable_host_dev_lock_f;
    unsigned char socket_syscall_f;
    unsigned char remote_syscall_f;
    unsigned char vql_group_number;
    unsigned char reserved_9;
    uint16_t vql_hop_list_length;
    unsigned char reserved_12[4];
    unsigned char *vql_hop_list_p;
    unsigned char reserved_24[16];
    unsigned char *ext_data_buffer;
    uint32_t ext_data_buffer_size;
    unsigned char reserved_52[4];
} t_zub_query_options;
#ifdef __cplusplus
static_assert(offsetof(t_zub_query_select, entry_count) == 4 && offsetof(t_zub_query_select, parm_byte6) == 8 &&
                  offsetof(t_zub_query_select, parm_byte7) == 9,
              "t_zub_query_select");
static_assert(offsetof(t_zub_query_options, disable_host_dev_lock_f) == 5 &&
                  offsetof(t_zub_query_options, socket_syscall_f) == 6 &&
                  offsetof(t_zub_query_options, remote_syscall_f) == 7 &&
                  offsetof(t_zub_query_options, vql_group_number) == 8 &&
                  offsetof(t_zub_query_options, vql_hop_list_length) == 10 &&
                  offsetof(t_zub_query_options, vql_hop_list_p) == 16 &&
                  offsetof(t_zub_query_options, ext_data_buffer) == 40 &&
                  offsetof(t_zub_query_options, ext_data_buffer_size) == 48,
              "t_zub_query_options");
#endif

int PSCmmfquery(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCmmfquery_2_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCmmfquery_2(T_ZUB_DEVICE *device, const t_zub_query_select *selection, zub_syscall_results *r,
                  const t_zub_query_options *options);
int PSCmmfverify(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose);

/* ---- fsmmf records (0x017F) ----
 *
 * PSCfsmmfquery_int: one query through zelmComplexSysCall with a verbose
 * argument; the records converted by (sub-order, sub-format) on 0 and -8.
 * PSCfsmmfquery: a private request of the caller's named members (never
 * its timeout, verbose, parameter block or syscall_flags) with the
 * options' verbose value, route bytes and external buffer, and a copy of
 * the reply. Sub-order 10 and sub-order 1 with sub-format 0x10 gather:
 * while the array answers -8 and the caller's request uses the external
 * buffer, the next query starts at the resume key (sub-order 10: the key
 * of the last record, whose run of records is left for that query;
 * sub-order 1: first_record_number), and whole records are appended to
 * the external buffer, at most ZUB_FSMMF_MAX_ROUNDS queries. Other layouts,
 * and a first answer other than -8, make one query; with the external
 * buffer flag its records are also copied there, as far as they fit.
 * Results: 0; -8 the external buffer full, a chunk whose records all
 * share one key (what was gathered stays), or a single query's records
 * larger than the external buffer; -109 a reply claiming more records
 * than arrived; -111 the round cap reached; a failing query's result (in
 * the loop the caller's request is then overwritten with the private
 * one); -101 the private request, -9 the reply copy not allocated; -12 a
 * null device, request or reply. number_of_records counts every record
 * kept, also those of the last chunk that no longer fitted whole.
 */
#define ZUB_FSMMF_MAX_ROUNDS 65536
int PSCfsmmfquery_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose);
int PSCfsmmfquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                  const t_zub_query_options *options);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- mailbox records ---- */

#include <stddef.h>

#include "zub/zub_sactv.h" /* T_ZUB_MBOX_REQ, one piece of a transfer */

#ifdef __cplusplus
extern "C" {
#endif

/* The checksum query's record (20 bytes): the range in, the two result
 * words out (left as they were when the query fails). */
typedef struct {
    uint8_t mbox_id;
    uint32_t address;      /* at most 0xFFFFFF: the request carries 24 bits */
    uint32_t byte_count;   /* at most 0xFFFFFF */
    uint32_t checksum;
    uint32_t checksum2;
} T_ZUB_MBOX_CHKS_REQ;

/* Read descriptor of PSChcscread. */
typedef struct {
    uint32_t address;
    uint32_t length;       /* the low 16 bits are sent */
} T_ZUB_HCSC_READ;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_MBOX_REQ) == 24, "T_ZUB_MBOX_REQ");
static_assert(sizeof(T_ZUB_MBOX_CHKS_REQ) == 20, "T_ZUB_MBOX_CHKS_REQ");
static_assert(offsetof(T_ZUB_MBOX_CHKS_REQ, checksum) == 12, "T_ZUB_MBOX_CHKS_REQ.checksum");
static_assert(sizeof(T_ZUB_HCSC_READ) == 8, "T_ZUB_HCSC_READ");
#endif

/*
 * The mailboxes of the high-end array's global memory (classic shape:
 * device, context, request, reply or record, trace flag).
 *
 * PSCsysmailbx (0x0103): the mailbox list; 32-bit fields at 4 and 8 of each
 * record. PSCmbxheadr (0x0127): mailbox headers; the 24 32-bit fields at 8
 * to 100 of each record. PSCallheadr (0x013D): byte 1 of each record a
 * header count H, then for each header j < H six 32-bit fields at 12 + 28j;
 * only headers wholly inside the record are converted. All three convert
 * on 0 and -8, count and stride taken as 16-bit values; a reply claiming
 * records past the data area answers -109 (those inside converted).
 *
 * PSCmboxread (0x0121): reads byte_count bytes from address of mailbox
 * mbox_id into data, one command per piece: at most 0x7000 bytes through a
 * service processor, and never more than the 65024 bytes of a reply's data
 * area; of each piece at most the bytes the reply delivered are copied.
 * -12 a null device, request, piece or data; -9 the reply block could not
 * be allocated; -22 an external buffer requested; a failing piece's result
 * (earlier pieces stay in data); else the last piece's result.
 *
 * PSCmboxchks (0x0123): the array's checksum of the range into checksum
 * and checksum2 (on 0 and -8). Address and count travel as 24 bits: a range
 * with either above 0xFFFFFF answers -112 without a command. -12, -9 as
 * above; else the engine's result.
 *
 * PSChcscread (0x012D, shape device, request, descriptor, reply): one read
 * of length bytes at address; at code level 0x66 or below an address above
 * 0xFFFF is split into start_entry (high) and entry_count (low 16 bits),
 * else entry_count is the whole address. No conversion. -12 a null block.
 *
 * PSCsasaexst (0x011F): one 112-byte record; nine 32-bit fields at 0 to 32
 * converted on 0 and -8, the reply described as one record of 112 bytes,
 * first_record_number = start_entry, max_record_number 32. -12; -22 an
 * external buffer requested.
 */
int PSCsysmailbx(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace);
int PSCmbxheadr(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace);
int PSCallheadr(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace);
int PSCmboxread(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, T_ZUB_MBOX_REQ *mbox, int trace);
int PSCmboxchks(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, T_ZUB_MBOX_CHKS_REQ *chks, int trace);
int PSChcscread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ZUB_HCSC_READ *desc, zub_syscall_results *r);
int PSCsasaexst(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_SPASS_H */
