/*
 * zub_syscall.h - request and reply blocks of one array command.
 *
 * Both blocks are plain caller-owned records; every pointer member points to
 * caller-owned memory that the engine never frees. Members stand in the order
 * the base-daemon marshalling names them; the offsets are those of the
 * daemon's message schema (zub_syscall_parms 248 bytes, zub_syscall_results
 * 65112 bytes), so the gaps are spelled out as reserved bytes.
 *
 * The engine reads every 16-bit member as unsigned (command codes such as
 * 0x9261 lie above the signed range); the daemon marshalling carries them
 * in signed form, which keeps their bits.
 */
#ifndef ZUB_SYSCALL_H
#define ZUB_SYSCALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of syscall_flags. */
#define ZUB_SYSC_RANGE_HEADER   0x20        /* first 256 extra-parameter bytes are a range header */
#define ZUB_SYSC_BUDGET_SPENT   0x40
#define ZUB_SYSC_LARGE_XFER     0x80        /* reply may fill 65520 bytes instead of 33024 */
#define ZUB_SYSC_NEVER_LARGE    0x10000000
/* Bit of quintad_flags: the base daemon has checked this request. */
#define ZUB_SYSC_DMN_CHECKED    0x100
/* Bits of zub_syscall_results.flags. */
#define ZUB_SYSR_RECORD_HEADER  0x1
#define ZUB_SYSR_SUB_HEADER     0x2
#define ZUB_SYSR_VARIABLE_LEN   0x8

/* One device range of a multi-range query. */
typedef struct zub_dev_multi_ranges {
    uint32_t start;                             /* first device number */
    uint32_t count;                             /* number of devices */
} zub_dev_multi_ranges;

#if !ZUB_EARLIER_LEVEL

#define ZUB_SYSCALL_DATA_LEN 65024

typedef struct zub_syscall_parms {
    uint16_t syscall_id;
    unsigned char rsv_2[2];
    uint32_t start_entry;
    uint32_t entry_count;
    uint16_t syscall_specific;
    unsigned char rsv_14[2];
    uint32_t extra_parms_length;
    unsigned char rsv_20[4];
    unsigned char *extra_parms_p;               /* request body, big-endian */
    unsigned char remote_syscall_f;
    unsigned char vql_group_number;
    unsigned char socket_syscall_f;
    unsigned char use_local_memory_f;
    unsigned char syscall_specific_parm1;
    unsigned char disable_host_dev_lock_f;
    int8_t use_ext_data_buff_f;
    int8_t disable_checksum_validation_f;
    int8_t use_inlines_method_f;
    unsigned char rsv_41[1];
    uint16_t director;
    int8_t other_dir_via_aux_f;
    int8_t debug_aux_parms_length;
    unsigned char rsv_46[2];
    unsigned char *debug_aux_parms_p;
    unsigned char sys_parm_byte6;
    unsigned char sys_parm_byte7;
    uint16_t reservation_timeout;
    uint16_t system_busy_sleep_seconds;
    unsigned char system_busy_max_retries;
    unsigned char rsv_63[1];
    uint32_t sys_parm1;
    uint32_t sys_parm2;
    uint32_t sys_parm3;
    uint32_t sys_parm4;
    uint32_t sys_parm5;
    uint32_t sys_parm6;
    unsigned char sys_f6_sub_command;
    unsigned char sys_f6_sub_format;
    unsigned char rsv_90[2];
    uint32_t timeout;
    uint16_t vql_hop_list_length;
    unsigned char rsv_98[6];
    unsigned char *vql_hop_list_p;
    unsigned char vql_buff[8];
    uint16_t vql_multiexecute_mask_going;
    uint16_t vql_multiexecute_mask_coming;
    uint32_t verbose;
    unsigned char specified_director;
    unsigned char rsv_129[1];
    uint16_t director_types;
    uint32_t director_num;
    unsigned char access_id[12];
    uint32_t access_tag;
    int8_t format4;
    unsigned char rsv_153[3];
    uint32_t sysc_qc_status_bits;
    uint32_t sysc_qc_status_value;
    uint32_t poll_f;
    uint32_t do_not_poll_f;
    unsigned char ckd_striped_meta_f;
    unsigned char okay_for_170_abort;
    unsigned char discover_short_timeout;
    unsigned char snow_next_ra_group_f;
    unsigned char snow_next_ra_group;
    unsigned char rsv_177[1];
    uint16_t remote_ucode_version;
    unsigned char cache_override;
    int8_t ignore_requested_sleep_f;
    char zelid[13];
    unsigned char rsv_195[1];
    uint32_t syscall_flags;
    uint16_t quintad_flags;
    uint16_t setup_time_limit;
    unsigned char snow_multiexecute_passthru_f;
    int8_t use_multi_ranges_f;
    unsigned char rsv_206[2];
    uint32_t range_count;
    unsigned char rsv_212[4];
    zub_dev_multi_ranges *range_parms_p;
    unsigned char rsv_224[24];
} zub_syscall_parms;

typedef struct zub_syscall_results {
    uint16_t format;                            /* 6 for format-6 replies */
    uint16_t data_length;                       /* bytes placed in data */
    uint32_t flags;                             /* ZUB_SYSR_* */
    uint32_t number_of_records;
    uint32_t bytes_per_record;
    uint32_t first_record_number;
    uint32_t max_record_number;
    unsigned char data[ZUB_SYSCALL_DATA_LEN];   /* records of one transfer, big-endian */
    unsigned char rsv_65048[8];
    unsigned char order17_return_code;          /* the array's status byte */
    unsigned char syscall_return_code;          /* the array's detail code */
    uint16_t iterations;
    uint32_t ext_data_length;
    uint32_t ext_data_buffer_size;              /* set by the caller */
    unsigned char rsv_65068[4];
    unsigned char *ext_data_buffer;             /* the caller's external buffer */
    uint32_t sub_header1;
    uint32_t sub_header2;
    uint32_t sub_header_reserved1;
    uint32_t sub_header_reserved2;
    uint64_t syscall_elapsed_time;
    unsigned char zub_rc_info_mask;
    unsigned char rsv_65105[7];
} zub_syscall_results;

#else /* the earlier library level: shorter records, natural layout */

#define ZUB_SYSCALL_DATA_LEN 32804              /* SYSCALL_MAX_XFER_LEN */
#define SYSCALL_MAX_XFER_LEN ZUB_SYSCALL_DATA_LEN

typedef struct zub_syscall_parms {
    uint16_t syscall_id;
    uint32_t start_entry;
    uint32_t entry_count;
    uint16_t syscall_specific;
    uint16_t extra_parms_length;                /* 16 bits at this level */
    unsigned char *extra_parms_p;
    unsigned char remote_syscall_f;
    unsigned char vql_group_number;
    unsigned char socket_syscall_f;
    unsigned char use_local_memory_f;
    unsigned char syscall_specific_parm1;
    unsigned char disable_host_dev_lock_f;
    int8_t use_ext_data_buff_f;
    int8_t disable_checksum_validation_f;
    int8_t use_inlines_method_f;
    uint16_t director;
    int8_t other_dir_via_aux_f;
    int8_t debug_aux_parms_length;
    unsigned char *debug_aux_parms_p;
    unsigned char sys_parm_byte6;
    unsigned char sys_parm_byte7;
    uint16_t reservation_timeout;
    uint16_t system_busy_sleep_seconds;
    unsigned char system_busy_max_retries;
    uint32_t sys_parm1;
    uint32_t sys_parm2;
    uint32_t sys_parm3;
    uint32_t sys_parm4;
    uint32_t sys_parm5;
    uint32_t sys_parm6;
    unsigned char sys_f6_sub_command;
    unsigned char sys_f6_sub_format;
    uint32_t timeout;
    uint16_t vql_hop_list_length;
    unsigned char *vql_hop_list_p;
    uint16_t vql_multiexecute_mask_going;
    uint16_t vql_multiexecute_mask_coming;
    uint32_t verbose;
    unsigned char specified_director;
    uint16_t director_types;
    uint32_t director_num;
    unsigned char access_id[12];
    uint32_t access_tag;
    int8_t format4;
    uint32_t sysc_qc_status_bits;
    uint32_t sysc_qc_status_value;
    uint32_t poll_f;
    uint32_t do_not_poll_f;
    unsigned char ckd_striped_meta_f;
    unsigned char okay_for_170_abort;
    unsigned char discover_short_timeout;
    unsigned char snow_next_ra_group_f;
    unsigned char snow_next_ra_group;
    uint16_t remote_ucode_version;
    unsigned char cache_override;
    int8_t ignore_requested_sleep_f;
    char zelid[13];
    uint32_t syscall_flags;
    uint16_t quintad_flags;
    uint16_t setup_time_limit;
    unsigned char snow_multiexecute_passthru_f;
    int8_t use_multi_ranges_f;
    uint32_t range_count;
    zub_dev_multi_ranges *range_parms_p;
    unsigned char rsv_tail[8];
} zub_syscall_parms;

typedef struct zub_syscall_results {
    uint16_t format;
    uint16_t data_length;
    uint32_t flags;
    uint32_t number_of_records;
    uint32_t bytes_per_record;
    uint32_t first_record_number;
    uint32_t max_record_number;
    unsigned char data[ZUB_SYSCALL_DATA_LEN];
    unsigned char order17_return_code;
    unsigned char syscall_return_code;
    uint16_t iterations;
    uint32_t ext_data_length;
    uint32_t ext_data_buffer_size;
    unsigned char *ext_data_buffer;
    uint32_t sub_header1;
    uint32_t sub_header2;
    uint32_t sub_header_reserved1;
    uint32_t sub_header_reserved2;
} zub_syscall_results;

#endif /* ZUB_EARLIER_LEVEL */

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>

static_assert(sizeof(zub_dev_multi_ranges) == 8, "zub_dev_multi_ranges");
#if !ZUB_EARLIER_LEVEL
static_assert(sizeof(zub_syscall_parms) == 248, "zub_syscall_parms");
static_assert(sizeof(zub_syscall_results) == 65112, "zub_syscall_results");
/* Every offset and size of the daemon message schema (and the pointers
 * it does not marshal). */
#define ZUB_SYSCALL_AT(rec, m, off, size)                                              \
    static_assert(offsetof(rec, m) == (off) && sizeof(((rec *)0)->m) == (size), #rec "." #m)
ZUB_SYSCALL_AT(zub_syscall_parms, syscall_id, 0, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, start_entry, 4, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, entry_count, 8, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, syscall_specific, 12, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, extra_parms_length, 16, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, remote_syscall_f, 32, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, vql_group_number, 33, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, socket_syscall_f, 34, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, use_local_memory_f, 35, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, syscall_specific_parm1, 36, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, disable_host_dev_lock_f, 37, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, use_ext_data_buff_f, 38, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, disable_checksum_validation_f, 39, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, use_inlines_method_f, 40, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, director, 42, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, other_dir_via_aux_f, 44, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, debug_aux_parms_length, 45, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, debug_aux_parms_p, 48, 8);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm_byte6, 56, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm_byte7, 57, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, reservation_timeout, 58, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, system_busy_sleep_seconds, 60, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, system_busy_max_retries, 62, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm1, 64, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm2, 68, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm3, 72, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm4, 76, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm5, 80, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_parm6, 84, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_f6_sub_command, 88, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, sys_f6_sub_format, 89, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, timeout, 92, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, vql_hop_list_length, 96, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, vql_hop_list_p, 104, 8);
ZUB_SYSCALL_AT(zub_syscall_parms, vql_buff, 112, 8);
ZUB_SYSCALL_AT(zub_syscall_parms, vql_multiexecute_mask_going, 120, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, vql_multiexecute_mask_coming, 122, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, verbose, 124, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, specified_director, 128, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, director_types, 130, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, director_num, 132, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, access_id, 136, 12);
ZUB_SYSCALL_AT(zub_syscall_parms, access_tag, 148, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, format4, 152, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, sysc_qc_status_bits, 156, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, sysc_qc_status_value, 160, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, poll_f, 164, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, do_not_poll_f, 168, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, ckd_striped_meta_f, 172, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, okay_for_170_abort, 173, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, discover_short_timeout, 174, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, snow_next_ra_group_f, 175, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, snow_next_ra_group, 176, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, remote_ucode_version, 178, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, cache_override, 180, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, ignore_requested_sleep_f, 181, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, zelid, 182, 13);
ZUB_SYSCALL_AT(zub_syscall_parms, syscall_flags, 196, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, quintad_flags, 200, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, setup_time_limit, 202, 2);
ZUB_SYSCALL_AT(zub_syscall_parms, snow_multiexecute_passthru_f, 204, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, use_multi_ranges_f, 205, 1);
ZUB_SYSCALL_AT(zub_syscall_parms, range_count, 208, 4);
ZUB_SYSCALL_AT(zub_syscall_parms, range_parms_p, 216, 8);
ZUB_SYSCALL_AT(zub_syscall_parms, extra_parms_p, 24, 8);
ZUB_SYSCALL_AT(zub_syscall_results, format, 0, 2);
ZUB_SYSCALL_AT(zub_syscall_results, data_length, 2, 2);
ZUB_SYSCALL_AT(zub_syscall_results, flags, 4, 4);
ZUB_SYSCALL_AT(zub_syscall_results, number_of_records, 8, 4);
ZUB_SYSCALL_AT(zub_syscall_results, bytes_per_record, 12, 4);
ZUB_SYSCALL_AT(zub_syscall_results, first_record_number, 16, 4);
ZUB_SYSCALL_AT(zub_syscall_results, max_record_number, 20, 4);
ZUB_SYSCALL_AT(zub_syscall_results, order17_return_code, 65056, 1);
ZUB_SYSCALL_AT(zub_syscall_results, syscall_return_code, 65057, 1);
ZUB_SYSCALL_AT(zub_syscall_results, iterations, 65058, 2);
ZUB_SYSCALL_AT(zub_syscall_results, ext_data_length, 65060, 4);
ZUB_SYSCALL_AT(zub_syscall_results, ext_data_buffer_size, 65064, 4);
ZUB_SYSCALL_AT(zub_syscall_results, sub_header1, 65080, 4);
ZUB_SYSCALL_AT(zub_syscall_results, sub_header2, 65084, 4);
ZUB_SYSCALL_AT(zub_syscall_results, sub_header_reserved1, 65088, 4);
ZUB_SYSCALL_AT(zub_syscall_results, sub_header_reserved2, 65092, 4);
ZUB_SYSCALL_AT(zub_syscall_results, syscall_elapsed_time, 65096, 8);
ZUB_SYSCALL_AT(zub_syscall_results, zub_rc_info_mask, 65104, 1);
ZUB_SYSCALL_AT(zub_syscall_results, data, 24, ZUB_SYSCALL_DATA_LEN);
ZUB_SYSCALL_AT(zub_syscall_results, ext_data_buffer, 65072, 8);
ZUB_SYSCALL_AT(zub_dev_multi_ranges, start, 0, 4);
ZUB_SYSCALL_AT(zub_dev_multi_ranges, count, 4, 4);
#undef ZUB_SYSCALL_AT
#else
static_assert(sizeof(zub_syscall_results) == 32864, "older zub_syscall_results");
#endif
#endif /* __cplusplus */

#endif /* ZUB_SYSCALL_H */
