/*
 * zub_stats.h - statistics of the high-end array: the 0x920B statistics
 * queries and builders, the classic statistics record query 0x0187, and the
 * statistics collector with its report.
 *
 * Queries and builders trace "Enter: <name>" / "Leave: <name>, Return
 * Value: %d", meet the test hook (-114, nothing touched) and answer -12 for
 * a missing required argument (queries: device, request, reply; builders:
 * request and reply, ASCthinpool_920B_E3 also the device). Engine results
 * pass through; the records of a query are converted to host order in
 * place on 0 and -8 (only whole records inside the area that holds them).
 *
 * Caller-given parameter blocks must cover their layout, else -112 before
 * anything is sent:
 *   - PSCratestats_920B_61: 44 bytes; _62, _63: 48 bytes (optional blocks,
 *     a length of 0 sends none);
 *   - PSCdiscperfbench_920B_70: 8 + 4 x N (N the word count at 4; optional);
 *   - ASCdiscperfbench_920B_F0: 0x1C + 4 x N (N the entry count at 4;
 *     required, a length of 0 is -9);
 *   - ASCthinpool_920B_E3: entry_count x 64 (required, a length of 0 is
 *     -101); sent in chunks of at most 1014 entries.
 * The caller's blocks are never converted: the functions send copies.
 *
 * Collector: ZUB_StatisticsCollector allocates the record and stores it
 * through `out` at once, whatever the result; the caller releases it with
 * ZUB_StatisticsFree, which frees every part and nulls the pointer.
 */
#ifndef ZUB_STATS_H
#define ZUB_STATS_H

#include <stdint.h>

#include "zub/dmnzub_schema.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- 0x920B ---- */
typedef int (*T_ZUB_920B_FN)(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);

int PSCstatistics_920B_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCstatistics_920B_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdevbackendstats_920B_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                               uint64_t broker_context);
int PSCphysbackendstats_920B_04(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                uint64_t broker_context);
int PSCvirtspindlestats_920B_06(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                uint64_t broker_context);
int PSCvestreldevstats_920B_07(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                               uint64_t broker_context);
int PSCvqldevstats_920B_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCvqlgrpstats_920B_11(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCvqllnkstats_920B_12(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCvqldirstats_920B_13(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCkirndevstats_920B_14(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelmsyscstats_920B_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);
int PSCdirsyscstats_920B_21(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdirutilizationstats_920B_22(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                   uint64_t broker_context);
/* Sends sub-format 1 (left in the caller's request) and converts only
 * while the request still reads 1 after the call. */
int PSCzelmstats_920B_30(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdirstats_920B_40(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdirstats_920B_41(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdirstats_920B_42(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCdevmirrstats_920B_50(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                            uint64_t broker_context);
int PSCratestats_920B_60(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* On -8 the run of records at the end that share the last record's group
 * key (first u32) is dropped from number_of_records and that key is stored
 * in first_record_number: the next call starts from that group. */
int PSCratestats_920B_61(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCratestats_920B_62(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCratestats_920B_63(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCratestats_920B_64(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCthindevstats_920B_65(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                            uint64_t broker_context);
int PSCthinpoolstats_920B_66(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);
int PSCthinpoolstats_920B_67(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);
int PSCivtocdevstats_920B_68(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);
/* The reply's four sub-header words are converted after the call whatever
 * its result. */
int PSCdiscperfbench_920B_70(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);
/* Rate-statistics actions (device may be null: the engine answers -12). On
 * a negative result the first u32 of the record area is converted. */
int ASCratestats_920B_A0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCratestats_920B_A1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCratestats_920B_A2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCratestats_920B_A3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCratestats_920B_A4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCratestats_920B_A5(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCratestats_920B_A6(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int ASCdiscperfbench_920B_F0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                             uint64_t broker_context);
/* The caller's extra_parms_p and entry_count are put back afterwards; the
 * chunks sent before a failing one stay done on the array. */
int ASCthinpool_920B_E3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

/* ---- classic statistics records 0x0187 (sub-order = record type 1-11) ---- */

/* One transfer into the reply's data area (use_ext_data_buff_f cleared;
 * a sub-format of 0 is sent as 1). */
int PSCzelmstats(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* The whole list: the base daemon first, then chunks gathered into the
 * reply's data area (0xFE00 bytes) or its external buffer; -8 when the
 * destination filled up before the array's last record. */
int PSCzelmstats_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
/* The two gathering loops (director and link types; device, disk and
 * mirror types). A null request is -105, a null reply -12. */
int PSCzelmstats_dir_link(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);
int PSCzelmstats_dev(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context);

/* ---- the statistics collector ---- */

typedef zub_discover_data T_ZUB_DISCOVER_DATA;

/* Bits of data_wanted. */
#define ZUB_STATS_WANT_ZELM 0x01
#define ZUB_STATS_WANT_DIRS 0x02
#define ZUB_STATS_WANT_DISKS 0x04
#define ZUB_STATS_WANT_DEVICES 0x08
#define ZUB_STATS_WANT_VQLR2 0x10
/* Bits of dir_options. */
#define ZUB_STATS_DIR_FE_2 0x01
#define ZUB_STATS_DIR_FE_3 0x02
#define ZUB_STATS_DIR_FE_4 0x04
#define ZUB_STATS_DIR_FE_5 0x08
#define ZUB_STATS_DIR_BE 0x10
#define ZUB_STATS_DIR_FE_11 0x20
#define ZUB_STATS_DIR_VQL 0x40
#define ZUB_STATS_DIR_UTIL 0x80
#define ZUB_STATS_DIR_FE_ANY 0x2F
/* Bits of detail_options. */
#define ZUB_STATS_VQLR2_DEVICES 0x01
#define ZUB_STATS_VQLR2_GROUPS 0x02
#define ZUB_STATS_VQLR2_LINKS 0x04
#define ZUB_STATS_VQLR2_DIRS 0x08
#define ZUB_STATS_MIRRORS 0x10

typedef struct {
    zelm_connection_data route;
    unsigned char data_wanted;
    unsigned char rsv_81[3];
    unsigned char dir_options;
    unsigned char detail_options;
} T_ZUB_STATISTICS_OPTIONS;

typedef struct {
    uint32_t reply_sub_header; /* the reply's sub_header1 */
    uint32_t system_max_wp;
    uint32_t wp_count;
    uint32_t pc_slots_allow;
    uint32_t pc_used_slots;
    uint32_t pc_free_slots;
    uint32_t num_vwp_slots;
    uint32_t da_max_wp;
    uint32_t dyn_max_wp_count;
} T_ZUB_STATISTICS_ZELM_DATA;

typedef struct {
    uint16_t dir_num;
    uint32_t dir_type;
    uint64_t dev_wp, num_writes, total_io, io_port0, io_port1, thru_port0, thru_port1, num_hits, num_requests,
        read_misses, sys_wp;
    uint64_t task_totals[24];
    uint64_t fe_ext64[4];
    uint32_t current_task_count[10];
    uint32_t avg_task_queue_time[10];
    uint32_t fe_ext32[2];
} T_ZUB_STATISTICS_FE_DIR;

typedef struct {
    uint16_t dir_num;
    uint32_t dir_type;
    uint64_t total_io, num_requests, num_reads, num_writes, prefetched_tracks, prefetched_tracks_nused,
        prefetched_tracks_used, short_miss, long_miss;
    uint32_t restarts, prefetch_mismatches, total_ssd_requests, lru_avg_fall_thru_time, lru_last_avg_fall_thru_count,
        lru_last_fall_thru_time, queue_depth_sample_count, queue_depth_sum;
    uint64_t port_io_count, port_kb_count, clr_prot_ind_bit, copy_on_first_access, bg_copy;
    uint32_t kbytes;
    uint32_t be_ext32[3];
    uint64_t be_ext64[8];
} T_ZUB_STATISTICS_BE_DIR;

typedef struct {
    uint16_t dir_num;
    uint32_t dir_type;
    uint64_t total_io, link_util_cntr, t1_link_util_cntr, t2_link_util_cntr, kbytes_received, kbytes_sent,
        num_requests, num_writes;
    uint32_t vql_dir_ext32;
} T_ZUB_STATISTICS_VQL_DIR;

typedef struct {
    uint16_t dir_num;
    uint32_t dir_type;
    uint64_t interval_time, idle_time_accum_dir, idle_time_accum_all_ports, idle_time_accum_port_0,
        idle_time_accum_port_1;
    uint64_t queue_depth_count_range_0, queue_depth_accum_range_0, queue_depth_count_range_5,
        queue_depth_accum_range_5, queue_depth_count_range_10, queue_depth_accum_range_10,
        queue_depth_count_range_20, queue_depth_accum_range_20, queue_depth_count_range_40,
        queue_depth_accum_range_40, queue_depth_count_range_80, queue_depth_accum_range_80,
        queue_depth_count_range_160, queue_depth_accum_range_160, queue_depth_count_range_320,
        queue_depth_accum_range_320, queue_depth_count_range_640, queue_depth_accum_range_640,
        queue_depth_count_range_over_640, queue_depth_accum_range_over_640;
    uint64_t util_series_1[8], util_series_2[8], util_series_3[8], util_series_4[8];
    uint64_t util_series_1_sum, util_series_2_sum, util_series_3_sum, util_series_4_sum;
    uint32_t util_ext32;
    uint64_t util_ext64[4];
} T_ZUB_STATISTICS_DIR_UTIL;

typedef struct {
    T_ZUB_STATISTICS_FE_DIR *fe_dir_data;
    uint32_t num_of_fe_dirs;
    T_ZUB_STATISTICS_BE_DIR *be_dir_data;
    uint32_t num_of_be_dirs;
    T_ZUB_STATISTICS_VQL_DIR *vql_dir_data;
    uint32_t num_of_vql_dirs;
    /* One entry per utilisation record, and never fewer than num_of_dirs
     * (the rest zero), so a walk by num_of_dirs stays inside. */
    T_ZUB_STATISTICS_DIR_UTIL *util_dir_data;
    uint32_t num_of_dirs; /* front-end + back-end + remote-replication entries */
} T_ZUB_STATISTICS_DIR_DATA;

typedef struct {
    uint16_t phys_num;
    uint16_t dir_num;
    unsigned char interface_id;
    unsigned char device_id;
    uint64_t total_commands, total_scsi_commands, read_commands, write_commands, blocks_read, blocks_written,
        num_seeks, seek_distance, verifies, skip_masks, xpwrites, xdwrites, accum_read_time, accum_write_time,
        accum_idle_time;
    uint32_t accum_queue_depth;
} T_ZUB_STATISTICS_DISK;

typedef struct {
    uint32_t dev_num, num_rw, num_rw_hits, max_read_time, max_write_time, wp_count, def_max_wp_count, delay_dfw,
        defer_writes;
    uint64_t num_reads, num_writes, seq_reads, seq_writes, kbytes_read, kbytes_written, read_hits, write_hits,
        seq_read_hits, read_time, write_time, task_1_time, task_2_8_time, task_6_time, blocks_read, blocks_written,
        read_count, write_count, task_1_count, task_2_8_count, task_6_count, destage_tracks, accum_req_time,
        accum_phys_time, accum_task_time, peak_req_time, peak_phys_time, peak_task_time, num_prefetch_tracks,
        partial_sector_writes, optimize_writes, read_eot, seq_write_hits;
} T_ZUB_STATISTICS_DEVICE;

typedef struct {
    uint32_t dev_num;
    unsigned char mirror_num;
    uint64_t read_requests, write_requests, blocks_read, blocks_written, prefetched_tracks, prefetched_tracks_used;
} T_ZUB_STATISTICS_MIRROR;

typedef struct {
    T_ZUB_STATISTICS_DEVICE *devices;
    /* Groups of four, one per mirror record; never fewer groups than
     * num_of_devices (the rest zero). */
    T_ZUB_STATISTICS_MIRROR *mirrors;
    uint32_t num_of_devices;
} T_ZUB_STATISTICS_DEVICE_DATA;

/* The I/O counters common to the replication-target entries. */
#define ZUB_STATS_VQLR2_IO                                                                                        \
    uint64_t bytes_read, bytes_written;                                                                          \
    uint32_t reads, writes, read_hits, rewrites, syscalls_count, avg_io_service_time_long,                        \
        avg_io_service_time_short, max_io_service_time, min_io_service_time;                                      \
    uint64_t accum_io_service_time;                                                                               \
    uint32_t num_of_tasks

typedef struct {
    uint32_t dev_num;
    unsigned char vql_group;
    unsigned char zvql_mode;
    ZUB_STATS_VQLR2_IO;
} T_ZUB_STATISTICS_VQLR2_DEVICE;

typedef struct {
    unsigned char vql_group;
    unsigned char cycle_number;
    uint32_t length_of_queue;
    ZUB_STATS_VQLR2_IO;
    uint32_t snow_write_folding[20], snow_transmission_time[20], snow_restore_time[20], snow_cycle_size[20],
        snow_cycle_time[20];
} T_ZUB_STATISTICS_VQLR2_GROUP;

typedef struct {
    unsigned char link_num;
    uint16_t dir_num;
    ZUB_STATS_VQLR2_IO;
    uint32_t last_echo_delay, min_echo_delay, max_echo_delay, avg_echo_delay;
} T_ZUB_STATISTICS_VQLR2_LINK;

typedef struct {
    uint16_t dir_num;
    uint32_t length_of_queue;
    ZUB_STATS_VQLR2_IO;
    uint32_t vqlr2_dir_ext32;
} T_ZUB_STATISTICS_VQLR2_DIR;

typedef struct {
    T_ZUB_STATISTICS_VQLR2_DEVICE *devices;
    uint32_t num_of_devices;
    T_ZUB_STATISTICS_VQLR2_GROUP *groups;
    uint32_t num_of_groups;
    T_ZUB_STATISTICS_VQLR2_LINK *links;
    uint32_t num_of_links;
    T_ZUB_STATISTICS_VQLR2_DIR *dirs;
    uint32_t num_of_dirs;
} T_ZUB_STATISTICS_VQLR2_DATA;

#define ZUB_STATS_STATUS_BLOCK_SIZE 216

typedef struct {
    T_ZUB_STATISTICS_ZELM_DATA *zelm_data;
    T_ZUB_STATISTICS_DIR_DATA *dir_data;
    T_ZUB_STATISTICS_DISK *disk_data;
    uint32_t num_of_disks;
    T_ZUB_STATISTICS_DEVICE_DATA *device_data;
    T_ZUB_STATISTICS_VQLR2_DATA *vqlr2_data;
    unsigned char *status_block; /* 216 bytes, zero */
} T_ZUB_STATISTICS_DATA;

/* Results: 0; -105 null options (no trace); -114 test hook; -100 null out
 * or discovery, or a discovery result without what a step needs; -101 the
 * record, its status block or director entries cannot be allocated; -1 a
 * part, buffer or entry array cannot be allocated; -2 replication-target
 * statistics below level 0x5772; any other result of a query. The parts
 * filled before a failing step stay in the record. */
int ZUB_StatisticsCollector(T_ZUB_STATISTICS_DATA **out, T_ZUB_DISCOVER_DATA *discovery,
                            T_ZUB_STATISTICS_OPTIONS *options);
/* Releases the record and all its parts; *data becomes null. A null
 * address or record gives 0. */
int ZUB_StatisticsFree(T_ZUB_STATISTICS_DATA **data);
/* Prints the record to standard output: 1 for a null record, else 0. A
 * null options record prints banner, estimate and "done". */
int ZUB_StatisticsPrint(T_ZUB_STATISTICS_DATA *data, T_ZUB_STATISTICS_OPTIONS *options);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
