/*
 * zub_vql.h - the remote-replication (VQL) report queries of the high-end
 * array and the gatherer that turns a device list into a per-array
 * summary of remote replication.
 *
 * Queries: every one takes the caller's request and reply, writes the
 * command code and sub-order into the request (they stay set), sends one
 * array command and, on 0 or -8 (more records exist than fit), converts the
 * multi-byte fields its table lists in every returned record from the
 * array's big-endian order to host order, in place. Every other byte stays
 * as the array sent it. Results: 0, -8, -12 (device, request, reply or a
 * required argument missing), -114 (test hook), or the engine's code
 * unchanged (no records converted then).
 *
 * Records are found at the reply's ext_data_buffer when the request's
 * use_ext_data_buff_f is 1, else in the reply's data area (PSCsysvqltb
 * always reads the data area). Only whole records inside that buffer are
 * converted.
 */
#ifndef ZUB_VQL_H
#define ZUB_VQL_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- queries ------------------------------------------------------------------------------- */

/*
 * Remote-replication tables, classic command 0x0181; the low byte of
 * *sub_order goes into sys_f6_sub_command and sys_parm_byte6. Sent
 * through zelmComplexSysCall with the request's verbose. Converted:
 *   sub-order 1 (remote arrays, 32-byte records): 32 bits at 12, 16 at 16 and 18;
 *   sub-order 3: 16 bits at 16 (sub-format 0) or at 40 (any other);
 *   sub-order 5: 16 bits at 16;
 *   sub-order 6: 32 bits at 12, 16 at 22, 32 at 24;
 *   sub-order 2 (groups), 4 and others: nothing.
 */
int PSCsysvqltb(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, uint16_t *sub_order,
                zub_syscall_results *syscall_results_p);

/*
 * The same command with the sub-order taken from the request's
 * sys_f6_sub_command (also written to sys_parm_byte6). Sub-orders 4 (link
 * information) and 5 (link statistics) are paged, traced as
 * PSCsysvqltb_2_link_info / PSCsysvqltb_2_link_stats: each transfer goes
 * to a temporary reply; with the request's use_ext_data_buff_f the records
 * kept are placed one after the other in the caller's external buffer,
 * never beyond ext_data_buffer_size (ext_data_length, number_of_records
 * and bytes_per_record describe them); without it the first transfer,
 * converted, becomes the caller's reply (its external buffer pointer and
 * size kept). Link information with sub-format 0 or 1: 32-byte records,
 * the 64-bit fields at 0 and 8 converted, byte 17 the group; higher
 * sub-formats: 8-byte records, byte 1 the group, nothing converted. Link
 * statistics: 64 bits at 0 and 8, 16 at 16. A further transfer starts at
 * the last group seen (4) or at the reply's first_record_number (5); a
 * transfer that keeps nothing ends the paging with -8. Other sub-orders:
 * one call, converted in the data area as PSCsysvqltb does. -101 when the
 * temporary reply cannot be had.
 */
int PSCsysvqltb_2(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, zub_syscall_results *syscall_results_p);

/*
 * Device remote-replication state, classic command 0x0116, sub-order as the
 * caller set it; through zelmComplexSysCall with the verbose argument.
 * device_name is handed to the engine, which does not read it. Sub-order 1
 * (80-byte records) converts the 16-bit fields at 0, 16, 24, 32 and 40;
 * other sub-orders convert nothing.
 */
int PSCrdvqlstt(T_ZUB_DEVICE *device, const char *device_name, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int verbose);

/*
 * Device-pair state table, command 0x9250, through syscall_9200_tm; the
 * broker context is the device's when a device is given.
 *   0x01: by the request's sys_f6_sub_format: 0 or 1 the 32-bit fields at
 *         0, 4, 8, 24, 28, 36, 40; 2 to 5 those at 0, 4, 8, 16, 20, 28, 36,
 *         40, 48; 6 and up nothing;
 *   0x02: sixteen 32-bit fields at 16 to 76;
 *   0x03, 0x04: 16 bits at 0, 32 bits at 16, 20, 24, 28.
 * At the earlier library level only 0x01 exists; it converts on 0 only
 * (not on -8) and always by the sub-format 0 layout. There PSCsysvqltb's
 * sub-order 3 always converts 16 bits at 16, and PSCsysvqltb_2 sends every
 * sub-order in one call (4: 64 bits at 0 and 8; 5: those and 16 at 16).
 */
int PSCvqlstatetbl_9250_01(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);
#if !ZUB_EARLIER_LEVEL
int PSCvqlstatetbl_9250_02(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCvqlstatetbl_9250_03(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);
int PSCvqlstatetbl_9250_04(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                           zub_syscall_results *syscall_results_p, uint64_t broker_context);
#endif

/* ---- the gatherer's summary ----------------------------------------------------------------- */

#define ZUB_VQL_MAX_ZELMS     200   /* arrays summarised per call */
#define ZUB_VQL_MAX_GROUPS    256   /* groups kept per remote array */
#define ZUB_VQL_SIDE_NONE     0
#define ZUB_VQL_SIDE_SOURCE   1     /* R1 */
#define ZUB_VQL_SIDE_TARGET   2     /* R2 */

typedef struct T_ZUB_VQL_MIRROR {
    int32_t r_dev;                  /* remote device number */
    unsigned char side;             /* ZUB_VQL_SIDE_*; 0: slot empty */
    unsigned char group;            /* remote-replication group */
} T_ZUB_VQL_MIRROR;

typedef struct T_ZUB_VQL_DEVICE {
    int32_t dev;                    /* local device number (zelm_dev_num) */
    T_ZUB_VQL_MIRROR mirrors[4];    /* mirror slots 1 to 4 */
} T_ZUB_VQL_DEVICE;

typedef struct T_ZUB_VQL_REMOTE_ZELM {
    char remote_zelid[13];          /* remote array serial number */
    int32_t remote_index;           /* its position in the remote-array table */
    uint16_t microcode_version;     /* the remote array's microcode level */
    int32_t vql_group_count;        /* entries used in vql_groups */
    unsigned char vql_groups[ZUB_VQL_MAX_GROUPS]; /* groups leading to this array, table order */
} T_ZUB_VQL_REMOTE_ZELM;

typedef struct T_ZUB_VQL_ZELM_INFO {
    char zelid[13];                 /* array serial number */
    uint16_t microcode_version;     /* low 16 bits of the gatekeeper's ucode_level; 0 when none */
    uint32_t microcode_date;        /* gatekeeper's ucode_date, 0xYYYYMMDD; 0 when none */
    char gatekeeper[80];            /* path of the gatekeeper used; empty when none */
    int32_t mapped_device_count;    /* devices of this array in the list */
    int32_t mapped_vql_device_count;/* those with the remote-replication flag */
    int32_t remote_zelm_count;
    T_ZUB_VQL_REMOTE_ZELM *remote_zelms;  /* owned; null when none */
    int32_t vql_device_count;
    T_ZUB_VQL_DEVICE *vql_devices;        /* owned; null when mapped_vql_device_count is 0 */
    unsigned char access_id[12];    /* the host's scrambled access identity */
} T_ZUB_VQL_ZELM_INFO;

typedef struct T_ZUB_VQL_INFO {
    int32_t zelm_count;             /* entries in use */
    T_ZUB_VQL_ZELM_INFO *zelms;
} T_ZUB_VQL_INFO;

/*
 * Summarises the maker's high-end arrays of the list: per array the devices
 * the host sees, the remote arrays and their groups, and the mirrors of each
 * remote-replication device. The list's pointer array is sorted in place
 * (ZUB_GetVQLInfoCompareZelms). *info receives the summary as soon as it
 * is allocated; the caller frees it with ZUB_FreeVQLInfo, also after a
 * failure. Returns 0 (also when single arrays could not be read: an array
 * whose gatekeeper candidates are busy, cannot be opened or fail keeps its
 * counts and an empty gatekeeper, and the other arrays are still read),
 * -101, -1 (internal inconsistency of the list), -105 (null argument),
 * -114.
 */
int ZUB_GetVQLInfo(T_ZUB_ARRAY_LIST *list, T_ZUB_VQL_INFO **info);

/* Sets *info to null first, then frees the summary and all its parts.
 * 0; -1 for a null address; -2 when *info was null; -114. */
int ZUB_FreeVQLInfo(T_ZUB_VQL_INFO **info);

/* Order of device-record pointers (elements are T_ZUB_DEVICE *): serial
 * numbers by strcmp; then a BCV device before a non-BCV one; then the
 * larger capacity first. Null records sort last. */
int ZUB_GetVQLInfoCompareZelms(const void *a, const void *b);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_VQL_H */
