/*
 * zub_discover.h - configuration discovery of a high-end array: the
 * caller's request (zub_discover_options) and the tree ZUB_Discover builds
 * (T_ZUB_DISCOVER_DATA): the array part, the director, physical-disk,
 * device-slice and device tables, and the status of the last failure.
 *
 * A locally built tree is a set of separate blocks of the runtime's
 * tracked allocator (class 55, zero-filled); a daemon-built tree
 * (quintad_sourced 1) belongs to the base-daemon client. Either goes back
 * through ZUB_DiscoverFree only. The base daemon marshals these records by
 * member name, so their layouts are fixed: every size and offset the
 * daemon schema relies on is asserted below.
 */
#ifndef ZUB_DISCOVER_H
#define ZUB_DISCOVER_H

#include <stddef.h>
#include <stdint.h>

#include "zub/dmnzub_schema.h"

#ifdef __cplusplus
extern "C" {
#endif

struct T_ZUB_DEVICE;

/* zelm_connection_data (route and access to the array: target serial,
 * gatekeeper device, remote group, hop list of 1..7 group numbers, access
 * id and tag, host-lock choice, broker context, quick-configuration
 * status) and zub_discover_options (the connection, data_wanted,
 * zelm_options, the daemon-only option words, clean_up_on_failure) are
 * the daemon's message records: dmnzub_schema.h holds them. */

/* data_wanted */
#define ZUB_DISC_WANT_DIRS 0x1u
#define ZUB_DISC_WANT_DISKS 0x2u
#define ZUB_DISC_WANT_HYPERS 0x4u
#define ZUB_DISC_WANT_DEVICES 0x8u

/* zelm_options */
#define ZUB_DISC_ANY_LEVEL 0x01u
#define ZUB_DISC_QUICK_CONFIG 0x02u
#define ZUB_DISC_IMPL 0x04u
#define ZUB_DISC_MODEL 0x08u
#define ZUB_DISC_RAW_FIXES 0x10u
#define ZUB_DISC_FIXES 0x20u
#define ZUB_DISC_DETAILED 0x40u
#define ZUB_DISC_CLOCK 0x80u

typedef struct zub_discover_model_data {
    char zelm_serial_number[13];
    int16_t zelm_major_model;
    int16_t ucode_minor_level;
    uint32_t impl_crc;
    uint32_t ucode_date;
    int16_t tarvik_version;
} zub_discover_model_data;

typedef struct zub_discover_impl_data {
    uint32_t impl_crc;
    uint32_t impl_date;
    uint32_t ucode_date;
} zub_discover_impl_data;

typedef struct zub_discover_fix {
    uint32_t fix;
    char revision;
    unsigned char pad[3];
} zub_discover_fix;

/* A fix record as the array sends it. */
typedef struct zub_discover_raw_fix {
    unsigned char fix_ID[3]; /* big-endian */
    char revision;
    unsigned char reserved[4];
} zub_discover_raw_fix;

typedef struct zub_discover_syren_data {
    uint32_t num_of_fixes;
    uint32_t num_of_raw_fixes;
    zub_discover_fix *fixes;
    zub_discover_raw_fix *raw_fixes;
} zub_discover_syren_data;

typedef struct zub_discover_quick_config_data {
    uint32_t quick_cfg_serial_id;
    uint32_t config_crc;
    uint32_t config_date;
    uint32_t dynvql_value;
    uint32_t dynamic_mapping;
    uint32_t dynamic_meta_cnfg;
    uint32_t deved_new_session;
    uint32_t deved_new_state;
    uint32_t thin_devices;
    uint32_t data_pools;
    uint32_t dynamic_dev_attr;
    uint32_t tier_data;
    uint32_t assoc_data;
    uint32_t policy_data;
    uint32_t kirn_optmz_parms;
    uint32_t sg_data;
    uint32_t dskgrp_data;
    uint32_t optimizer_kirn_chg;
    uint32_t optmzr_time_windows;
    uint32_t device_priority;
    uint32_t ig_data;
    uint32_t pg_data;
    uint32_t mv_data;
    uint32_t effective_wwn;
    uint32_t zelm_locator;
    uint32_t dyn_spindle;
    uint32_t dyn_cfg_vol_add_del;
    uint32_t init_igrp_db;
    uint32_t bay_led_state;
    uint32_t spare_avail;
    uint32_t fe_quota;
    uint32_t fts_vendor_info;
    uint32_t flags;  /* which words the array reported */
    uint32_t flags2;
} zub_discover_quick_config_data;

typedef struct zub_discover_date {
    unsigned char reserved, month, day, year;
} zub_discover_date;

typedef struct zub_discover_time {
    unsigned char reserved, hour, minute, second;
} zub_discover_time;

typedef struct zub_discover_detailed_data {
    uint32_t zelm_birth_time;
    uint32_t zelm_time_offset;
    uint32_t impl_date;
    uint32_t number_of_directors;
    uint32_t number_of_disks;
    uint32_t number_of_hypers;
    uint32_t number_of_devices;
    int16_t maximum_number_of_directors;
    uint8_t is_cache_part_enabled;
    uint8_t is_cache_part_stealth_enabled;
    uint8_t is_acofw_enabled;
    uint8_t is_tolmara_enabled;
    uint8_t ip_sec_mode;
    uint8_t dyn_mirror_mode;
    uint8_t zel_disk_lib;
    uint8_t system_type;
    zub_discover_date last_powerup_date;
    zub_discover_time last_powerup_time;
    unsigned char operating_time[8];
    uint32_t last_fast_iml_date;
    uint32_t last_fast_iml_time;
    zub_discover_date last_full_iml_date;
    int16_t secs_to_backup;
    uint8_t raid_system;
    uint8_t vql_system;
    uint8_t vql_t3_system;
    uint8_t vql_multicast_mode;
    uint8_t open_vql_mode;
    uint8_t dynamic_vql_mode;
    uint8_t vql_adaptive_copy;
    uint8_t raid5_mode;
    uint8_t raid_config;
    uint8_t pav_mode;
    uint8_t dynamic_pav;
    uint8_t alias_limit;
    uint8_t acofw_enabled;
    uint8_t vql_concurrent_dvql;
    uint8_t enable_2105_emul;
    uint8_t impl_controller_id;
    uint8_t enable_3990_3;
    uint32_t ra_prim_dirs;
    uint32_t hi_ra_prim_dirs;
    int16_t epack_number;
    uint8_t feature_level;
    uint8_t feature_sub_level;
    uint32_t real_mem_size;
    uint32_t bytes_of_memory;
    uint32_t meta_mbmr_size;
    int16_t meta_stripe_size;
    uint8_t auto_meta;
    uint32_t min_auto_meta_size;
    int16_t vql_max_skew;
    uint32_t ssids[256];
    uint8_t ms_flags;
    uint32_t system_base_timer;
    uint8_t global_spare_flag;
    uint8_t disaster_control_mode;
    uint8_t lost_write_mode;
    uint8_t pc_life_sign_test;
    uint8_t da_prefetch_mode;
    uint8_t mirror_hot_spare_mode;
    uint8_t vault_enable;
    uint8_t sdbf_enable;
    uint8_t vault_device_flags;
    uint8_t dpr_mode;
    uint8_t concurrent_copy_mode;
    uint8_t controller_type;
    uint8_t dual_copy_mode;
    uint8_t cache_fast_write_mode;
    uint8_t ipsec_mode;
    uint8_t vql_link_domino_mode;
    uint8_t vql_auto_link_recovery;
    uint8_t links_offline_on_powerup;
    uint8_t lru_mode;
    uint8_t lru_count;
    uint8_t lru_rules;
    uint8_t cache_partitioning;
    uint32_t total_slots;
    uint16_t slots_per_lru[16];
    uint8_t access_control;
    uint8_t cache_partitioning_stealth_mode;
    int16_t impl_fba_flags;
    uint8_t num_bays_side_a;
    uint8_t num_bays_side_b;
    uint8_t zelm_model_name[8];
    uint16_t maid_idle_time_criteria;
    uint8_t maid_flags;
    uint8_t deferred_service_flags;
    uint8_t syscall_qos_flags;
    uint8_t dare_enable;
    uint8_t system_bay_LED_state;
    uint8_t zelm_HW_type;
    uint32_t tarvik_date_time;
    uint32_t feature_entitlements;
    int16_t max_hypers_per_spindle;
    int16_t max_number_of_da_devices;
    int16_t max_number_of_directors;
    int16_t max_meta_group_size;
    uint32_t max_fba_meta_groups;
    int16_t max_real_disk_groups;
    int16_t max_virtual_disk_groups;
    uint32_t max_number_of_virtual_spindles;
    int16_t max_number_of_real_spindles;
    uint8_t SBC_model_type;
    uint8_t enhanced_tw;
    uint32_t protection_slots_in_use;
    uint32_t protection_slots_available_to_use;
    uint8_t hp_work_distribution;
    uint8_t snow_work_distribution;
    uint8_t lp_work_distribution;
    uint8_t vql_polling_policy;
} zub_discover_detailed_data;

typedef struct zub_discover_zelm_data {
    zub_discover_model_data *model_data;
    zub_discover_quick_config_data *quick_config_data;
    zub_discover_impl_data *impl_data;
    zub_discover_syren_data *syren_data;
    zub_discover_detailed_data *detailed_data;
    uint32_t zelm_current_time; /* array clock, seconds */
    int16_t ucode_major_level;
} zub_discover_zelm_data;

typedef struct zub_discover_dir_data {
    uint8_t director_number;
    uint8_t director_type;
    uint8_t director_state;
    uint32_t director_state_bits;
    uint32_t loop_ids[2]; /* FC-AL loop ids of ports 0 and 1 */
} zub_discover_dir_data;

typedef struct zub_discover_disk_data {
    uint16_t da_num;
    uint16_t da_lun;
    uint8_t da_port;
    uint64_t config_capacity;
    uint64_t actual_capacity;
    uint64_t used_blocks;
    uint16_t block_size;
    uint16_t disk_rpm;
    uint16_t flags;
    uint16_t no_of_logic;
    uint8_t disk_be_speed;
    uint8_t physical_group;
    unsigned char scsi_code[4];
    unsigned char vendor_id[8];
    unsigned char product_id[16];
    unsigned char serial_no[16];
    unsigned char part_no[14];
    unsigned char disk_type[7];
    char primary_defects[4];
    char grown_defects[4];
} zub_discover_disk_data;

typedef struct zub_discover_hyper_data {
    uint16_t device_number;
    uint8_t da_num;
    uint8_t da_port;
    int16_t da_lun;
} zub_discover_hyper_data;

typedef struct zub_discover_device_data {
    uint32_t device_number;
    uint8_t mirror_mask;
    uint8_t vql_mirror_mask;
} zub_discover_device_data;

typedef struct zub_discover_status {
    int32_t discover_rc;
    char discover_failed_str[200];
    int16_t failed_syscall_id;
    uint8_t failed_syscall_subcommand;
    uint8_t failed_syscall_subformat;
    uint8_t failed_syscall_transport_rc;
    uint8_t failed_syscall_application_rc;
    int32_t failed_syscall_zub_rc;
} zub_discover_status;

typedef struct T_ZUB_DISCOVER_DATA {
    char quintad_sourced; /* 1: built by the base daemon */
    zub_discover_zelm_data *zelm_data;
    uint32_t number_of_dirs;
    zub_discover_dir_data *dir_data;
    uint32_t number_of_disks;
    zub_discover_disk_data *disk_data;
    uint32_t number_of_hypers;
    zub_discover_hyper_data *hyper_data;
    uint32_t number_of_devices;
    zub_discover_device_data *device_data;
    zub_discover_status *discover_status;
} T_ZUB_DISCOVER_DATA;

/* Builds a tree for the array behind options->zelm.device into *out. 0;
 * -100 null argument or counts past the detailed data; -1 a reply or the
 * root could not be allocated; -101 a record of the tree; -105 a table
 * without detailed data; -109 director records past the directors; -2
 * unsupported level; -6; -202 not the array named; -114; a query's
 * result. *out may hold a partial tree after a failure: free it always. */
int ZUB_Discover(T_ZUB_DISCOVER_DATA **out, zub_discover_options *options);
/* Releases a tree (a daemon-built one through the daemon client); *tree
 * becomes NULL. 0, or -114 from the test hook. */
int ZUB_DiscoverFree(T_ZUB_DISCOVER_DATA **tree);
/* Dumps a tree to standard output. 0; 1 for a NULL tree. */
int ZUB_DiscoverPrint(T_ZUB_DISCOVER_DATA *tree);
/* FC-AL loop id of an arbitrated-loop physical address; 0 for one that is
 * not valid. */
int ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(int alpa);

/* ---- extended discovery --------------------------------------------------------------------
 *
 * T_ZUB_XDISCOVER_DATA is built piece by piece: ZUB_GetZelmData gathers
 * the array part, the four getters add the director, disk, device-slice
 * and device parts (gathering the array part first when missing). Every
 * block is a separate zero-filled allocation of class 55; the tree goes
 * back through ZUB_XDiscoverFree. No daemon road: every command goes
 * through the gatekeeper. Entries copied from records are byte images at
 * the positions given by their getter; multi-byte parts are host order.
 */

/* zelm_options of the extended request, beside 0x01..0x80 above:
 * remote-replication tables of 0x0181 sub-orders 1..4. */
#define ZUB_XDISC_VQL_1 0x100u
#define ZUB_XDISC_VQL_2 0x200u
#define ZUB_XDISC_VQL_3 0x400u
#define ZUB_XDISC_VQL_4 0x800u
/* dir_options */
#define ZUB_XDISC_DIR_MASKING 0x1u
/* device_options */
#define ZUB_XDISC_DEV_INFO 0x01u
#define ZUB_XDISC_DEV_INVALID_TRACKS 0x02u
#define ZUB_XDISC_DEV_RAID5 0x04u
#define ZUB_XDISC_DEV_META 0x08u
#define ZUB_XDISC_DEV_WRITE_PROTECT 0x10u
#define ZUB_XDISC_DEV_HOST_CONFIG 0x20u
#define ZUB_XDISC_DEV_VQL_STATES 0x40u

typedef struct T_ZUB_XDISCOVER_OPTIONS {
    zelm_connection_data zelm;
    uint32_t zelm_options;
    uint32_t dir_options;
    uint32_t reserved_options[2]; /* not read */
    uint32_t device_options;
    uint8_t clean_up_on_failure; /* bit 0: a failing getter releases every part */
} T_ZUB_XDISCOVER_OPTIONS;

typedef struct zub_xdiscover_quick_config_data {
    uint32_t quick_cfg_serial_id;
    uint32_t config_crc;
    uint32_t config_date;
    uint32_t dynvql_value;
    uint32_t dynamic_mapping;
    uint32_t dynamic_meta_cnfg;
    uint32_t deved_new_session;
    uint32_t deved_new_state;
    uint32_t thin_devices;
    uint32_t data_pools;
    uint32_t dynamic_dev_attr;
    uint32_t tier_data;
    uint32_t assoc_data;
    uint32_t policy_data;
    uint32_t kirn_optmz_parms;
    uint32_t sg_data;
    uint32_t dskgrp_data;
    uint32_t optimizer_kirn_chg;
    uint32_t optmzr_time_windows;
    uint32_t device_priority;
    uint32_t ig_data;
    uint32_t pg_data;
    uint32_t mv_data;
    uint32_t effective_wwn;
    uint32_t zelm_locator;
    uint32_t dyn_spindle;
    uint32_t dyn_cfg_vol_add_del;
    uint32_t flags;
} zub_xdiscover_quick_config_data;

typedef struct zub_xdiscover_detailed_data {
    uint32_t zelm_birth_time;
    uint32_t zelm_time_offset;
    uint32_t impl_date;
    uint32_t number_of_directors;
    uint32_t number_of_disks;
    uint32_t number_of_hypers;
    uint32_t number_of_devices;
    int16_t maximum_number_of_directors;
    uint8_t is_cache_part_enabled;
    uint8_t is_cache_part_stealth_enabled;
    uint8_t is_acofw_enabled;
    uint8_t is_tolmara_enabled;
    uint8_t ip_sec_mode;
    uint8_t dyn_mirror_mode;
    uint8_t zel_disk_lib;
    uint8_t system_type;
    zub_discover_date last_powerup_date;
    zub_discover_time last_powerup_time;
    unsigned char operating_time[8];
    uint32_t last_fast_iml_date;
    uint32_t last_fast_iml_time;
    zub_discover_date last_full_iml_date;
    int16_t secs_to_backup;
    uint8_t raid_system;
    uint8_t vql_system;
    uint8_t vql_t3_system;
    uint8_t vql_multicast_mode;
    uint8_t open_vql_mode;
    uint8_t dynamic_vql_mode;
    uint8_t vql_adaptive_copy;
    uint8_t raid5_mode;
    uint8_t raid_config;
    uint8_t pav_mode;
    uint8_t dynamic_pav;
    uint8_t alias_limit;
    uint8_t config_byte_118;
    uint8_t acofw_enabled;
    uint8_t vql_concurrent_dvql;
    uint8_t enable_2105_emul;
    uint8_t impl_controller_id;
    uint8_t enable_3990_3;
    uint32_t ra_prim_dirs;
    uint32_t hi_ra_prim_dirs;
    int16_t epack_number;
    uint8_t feature_level;
    uint8_t feature_sub_level;
    uint32_t config_word_272;
    uint32_t real_mem_size;
    uint32_t bytes_of_memory;
    uint32_t meta_mbmr_size;
    int16_t meta_stripe_size;
    uint8_t auto_meta;
    uint32_t min_auto_meta_size;
    int16_t vql_max_skew;
    uint32_t ssids[256];
    uint8_t ms_flags;
    uint32_t system_base_timer;
    uint8_t global_spare_flag;
    uint8_t disaster_control_mode;
    uint8_t lost_write_mode;
    uint8_t pc_life_sign_test;
    uint8_t da_prefetch_mode;
    uint8_t mirror_hot_spare_mode;
    uint8_t vault_enable;
    uint8_t sdbf_enable;
    uint8_t vault_device_flags;
    uint8_t dpr_mode;
    uint8_t concurrent_copy_mode;
    uint8_t controller_type;
    uint8_t dual_copy_mode;
    uint8_t cache_fast_write_mode;
    uint8_t ipsec_mode;
    uint8_t vql_link_domino_mode;
    uint8_t vql_auto_link_recovery;
    uint8_t links_offline_on_powerup;
    uint8_t lru_mode;
    uint8_t lru_count;
    uint8_t lru_rules;
    uint8_t cache_partitioning;
    uint32_t total_slots;
    uint16_t slots_per_lru[16];
    uint8_t access_control;
    uint8_t cache_partitioning_stealth_mode;
    int16_t impl_fba_flags;
    uint8_t num_bays_side_a;
    uint8_t num_bays_side_b;
    uint8_t zelm_model_name[8];
    uint8_t maid_flags;
    uint8_t maid_idle_time_criteria;
    uint8_t deferred_service_flags;
    uint8_t syscall_qos_flags;
    uint8_t dare_enable;
    uint8_t system_bay_LED_state;
    uint32_t tarvik_date_time;
    uint32_t feature_entitlements;
    int16_t max_hypers_per_spindle;
    int16_t max_number_of_da_devices;
    int16_t max_number_of_directors;
    int16_t max_meta_group_size;
    uint32_t max_fba_meta_groups;
    int16_t max_real_disk_groups;
    int16_t max_virtual_disk_groups;
    uint32_t max_number_of_virtual_spindles;
    int16_t max_number_of_real_spindles;
    uint8_t zelm_HW_type;
} zub_xdiscover_detailed_data;

/* Remote-replication table entries (0x0181 sub-orders 1..4). */
typedef struct zub_xdiscover_vql_1 { unsigned char b[24]; } zub_xdiscover_vql_1;
typedef struct zub_xdiscover_vql_2 { unsigned char b[5]; } zub_xdiscover_vql_2;
typedef struct zub_xdiscover_vql_3 { unsigned char b[80]; } zub_xdiscover_vql_3;
typedef struct zub_xdiscover_vql_4 { unsigned char b[32]; } zub_xdiscover_vql_4;

typedef struct zub_xdiscover_vql_data {
    uint32_t number_of_vql_1;
    zub_xdiscover_vql_1 *vql_1;
    uint32_t number_of_vql_2;
    zub_xdiscover_vql_2 *vql_2;
    uint32_t number_of_vql_3;
    zub_xdiscover_vql_3 *vql_3;
    uint32_t number_of_vql_4;
    zub_xdiscover_vql_4 *vql_4;
} zub_xdiscover_vql_data;

typedef struct zub_xdiscover_zelm_data {
    zub_discover_model_data *model_data;
    zub_xdiscover_quick_config_data *quick_config_data;
    zub_discover_impl_data *impl_data;
    zub_discover_syren_data *syren_data;
    zub_xdiscover_detailed_data *detailed_data;
    zub_xdiscover_vql_data *vql_data;
    uint32_t zelm_current_time;
    int16_t ucode_major_level;
} zub_xdiscover_zelm_data;

/* One host of a port's device-masking records: an 8-byte WWN in bytes 0-7
 * (director types 6, 13, 15) or 64 bytes in bytes 8-71 (type 14). */
typedef struct zub_xdiscover_host { unsigned char b[72]; } zub_xdiscover_host;

typedef struct zub_xdiscover_port_hosts {
    zub_xdiscover_host hosts[128];
    uint32_t count;
} zub_xdiscover_port_hosts;

typedef struct zub_xdiscover_dir_data {
    uint8_t director_number;
    uint8_t director_type;
    uint8_t director_state;
    uint32_t director_state_bits;
    uint32_t loop_ids[2];
    uint8_t number_of_ports; /* 2 for types 6, 13, 15; 1 for 14; else 0 */
    uint8_t port_config[2];
    uint8_t port_wwn[2][8];
    zub_xdiscover_port_hosts masked_hosts[2];
} zub_xdiscover_dir_data;

typedef struct zub_xdiscover_hyper_data {
    uint32_t w[3];
    uint8_t b[8]; /* entry bytes 12..19 */
} zub_xdiscover_hyper_data;

typedef struct zub_xdevice_info { unsigned char b[24]; } zub_xdevice_info;
typedef struct zub_xdevice_invalid_tracks { unsigned char b[8]; } zub_xdevice_invalid_tracks;
typedef struct zub_xdevice_raid5_info { unsigned char b[12]; } zub_xdevice_raid5_info;
typedef struct zub_xdevice_meta_info { unsigned char b[12]; } zub_xdevice_meta_info;
typedef struct zub_xdevice_write_protect_info { unsigned char b[36]; } zub_xdevice_write_protect_info;
typedef struct zub_xdevice_host_config { unsigned char b[12]; } zub_xdevice_host_config;
typedef struct zub_xdevice_vql_state { unsigned char b[64]; } zub_xdevice_vql_state;

typedef struct zub_xdevice_data {
    zub_xdevice_info *device_info;
    uint32_t number_of_device_info;
    zub_xdevice_invalid_tracks *invalid_tracks;
    uint32_t number_of_invalid_tracks;
    zub_xdevice_raid5_info *raid5_info;
    uint32_t number_of_raid5_info;
    zub_xdevice_meta_info *meta_info;
    uint32_t number_of_meta_info;
    zub_xdevice_write_protect_info *write_protect_info;
    uint32_t number_of_write_protect_info;
    zub_xdevice_host_config *host_config;
    uint32_t number_of_host_config;
    zub_xdevice_vql_state *vql_states;
    uint32_t number_of_vql_states;
} zub_xdevice_data;

typedef struct T_ZUB_XDISCOVER_DATA {
    zub_xdiscover_zelm_data *zelm_data;
    uint32_t number_of_dirs;
    zub_xdiscover_dir_data *dir_data;
    uint32_t number_of_disks;
    zub_discover_disk_data *disk_data;
    uint32_t number_of_hypers;
    zub_xdiscover_hyper_data *hyper_data;
    zub_xdevice_data *device_data;
    zub_discover_status *discover_status;
    unsigned char rsv_72[8]; /* the root is an 80-byte block */
} T_ZUB_XDISCOVER_DATA;

/* Starts a new tree in *out (one there is not looked at) and gathers its
 * array part. 0; -100; -1; -101; -2; -5 byte 682 set at 0x5874 and up;
 * -202; -114; a query's result. After a failure the tree holds only its
 * root and status. */
int ZUB_GetZelmData(T_ZUB_XDISCOVER_DATA **out, T_ZUB_XDISCOVER_OPTIONS *options);
/* Getters: each starts a tree on a NULL *tree, gathers the array part
 * (with detailed data) when missing and builds its part anew. */
int ZUB_GetDirData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options);
int ZUB_GetDiskData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options);
int ZUB_GetHyperData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options);
int ZUB_GetDeviceData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options);
/* Releases a tree; *tree becomes NULL. 0, or -114. */
int ZUB_XDiscoverFree(T_ZUB_XDISCOVER_DATA **tree);
/* Dumps a tree to standard output. 0; 1 for a NULL tree. */
int ZUB_XDiscoverPrint(T_ZUB_XDISCOVER_DATA *tree);
int ZUB_xdiscover_Convert_Alpa_to_Fibre_Loop_ID(int alpa);

/* ZUB_Discover offers the query to the base daemon first (DMNZUB_Discover
 * of dmnzub_client.h, whose zub_discover_data has this record's layout);
 * -576 from it means no daemon serves the device. */

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifdef __cplusplus
#define ZUB_DISC_ASSERT(c, m) static_assert(c, m)
#else
#define ZUB_DISC_ASSERT(c, m) _Static_assert(c, m)
#endif
#define ZUB_DISC_SIZE(t, n) ZUB_DISC_ASSERT(sizeof(t) == (n), #t " size")
#define ZUB_DISC_AT(t, m, n) ZUB_DISC_ASSERT(offsetof(t, m) == (n), #t "." #m " offset")
ZUB_DISC_SIZE(zelm_connection_data, 80);
ZUB_DISC_AT(zelm_connection_data, target_zelm_serial_number, 1);
ZUB_DISC_AT(zelm_connection_data, remote, 32);
ZUB_DISC_AT(zelm_connection_data, vql_group_number, 33);
ZUB_DISC_AT(zelm_connection_data, hop_list, 34);
ZUB_DISC_AT(zelm_connection_data, hop_count, 42);
ZUB_DISC_AT(zelm_connection_data, access_id, 43);
ZUB_DISC_AT(zelm_connection_data, access_tag, 56);
ZUB_DISC_AT(zelm_connection_data, use_syscall_device_locking, 60);
ZUB_DISC_AT(zelm_connection_data, sysc_qc_status_bits, 72);
ZUB_DISC_AT(zelm_connection_data, sysc_qc_status_value, 76);
ZUB_DISC_SIZE(zub_discover_options, 112);
ZUB_DISC_AT(zub_discover_options, data_wanted, 80);
ZUB_DISC_AT(zub_discover_options, zelm_options, 84);
ZUB_DISC_AT(zub_discover_options, device_options, 100);
ZUB_DISC_AT(zub_discover_options, clean_up_on_failure, 104);
ZUB_DISC_SIZE(T_ZUB_DISCOVER_DATA, 88);
ZUB_DISC_AT(T_ZUB_DISCOVER_DATA, discover_status, 80);
ZUB_DISC_SIZE(zub_discover_zelm_data, 48);
ZUB_DISC_AT(zub_discover_zelm_data, zelm_current_time, 40);
ZUB_DISC_AT(zub_discover_zelm_data, ucode_major_level, 44);
ZUB_DISC_SIZE(zub_discover_model_data, 32);
ZUB_DISC_AT(zub_discover_model_data, zelm_major_model, 14);
ZUB_DISC_AT(zub_discover_model_data, impl_crc, 20);
ZUB_DISC_AT(zub_discover_model_data, tarvik_version, 28);
ZUB_DISC_SIZE(zub_discover_impl_data, 12);
ZUB_DISC_SIZE(zub_discover_fix, 8);
ZUB_DISC_SIZE(zub_discover_raw_fix, 8);
ZUB_DISC_SIZE(zub_discover_syren_data, 24);
ZUB_DISC_SIZE(zub_discover_quick_config_data, 136);
ZUB_DISC_AT(zub_discover_quick_config_data, flags, 128);
ZUB_DISC_SIZE(zub_discover_detailed_data, 1284);
ZUB_DISC_AT(zub_discover_detailed_data, last_powerup_date, 38);
ZUB_DISC_AT(zub_discover_detailed_data, operating_time, 46);
ZUB_DISC_AT(zub_discover_detailed_data, last_full_iml_date, 64);
ZUB_DISC_AT(zub_discover_detailed_data, ra_prim_dirs, 88);
ZUB_DISC_AT(zub_discover_detailed_data, vql_max_skew, 120);
ZUB_DISC_AT(zub_discover_detailed_data, ssids, 124);
ZUB_DISC_AT(zub_discover_detailed_data, ms_flags, 1148);
ZUB_DISC_AT(zub_discover_detailed_data, system_base_timer, 1152);
ZUB_DISC_AT(zub_discover_detailed_data, total_slots, 1180);
ZUB_DISC_AT(zub_discover_detailed_data, slots_per_lru, 1184);
ZUB_DISC_AT(zub_discover_detailed_data, access_control, 1216);
ZUB_DISC_AT(zub_discover_detailed_data, zelm_model_name, 1222);
ZUB_DISC_AT(zub_discover_detailed_data, maid_idle_time_criteria, 1230);
ZUB_DISC_AT(zub_discover_detailed_data, tarvik_date_time, 1240);
ZUB_DISC_AT(zub_discover_detailed_data, max_hypers_per_spindle, 1248);
ZUB_DISC_AT(zub_discover_detailed_data, max_number_of_real_spindles, 1268);
ZUB_DISC_AT(zub_discover_detailed_data, protection_slots_in_use, 1272);
ZUB_DISC_AT(zub_discover_detailed_data, vql_polling_policy, 1283);
ZUB_DISC_SIZE(zub_discover_dir_data, 16);
ZUB_DISC_AT(zub_discover_dir_data, director_state_bits, 4);
ZUB_DISC_AT(zub_discover_dir_data, loop_ids, 8);
ZUB_DISC_SIZE(zub_discover_disk_data, 120);
ZUB_DISC_AT(zub_discover_disk_data, config_capacity, 8);
ZUB_DISC_AT(zub_discover_disk_data, block_size, 32);
ZUB_DISC_AT(zub_discover_disk_data, scsi_code, 42);
ZUB_DISC_AT(zub_discover_disk_data, serial_no, 70);
ZUB_DISC_AT(zub_discover_disk_data, grown_defects, 111);
ZUB_DISC_SIZE(zub_discover_hyper_data, 6);
ZUB_DISC_SIZE(zub_discover_device_data, 8);
ZUB_DISC_SIZE(zub_discover_status, 216);
ZUB_DISC_AT(zub_discover_status, failed_syscall_id, 204);
ZUB_DISC_AT(zub_discover_status, failed_syscall_zub_rc, 212);
ZUB_DISC_SIZE(T_ZUB_XDISCOVER_OPTIONS, 104);
ZUB_DISC_AT(T_ZUB_XDISCOVER_OPTIONS, zelm_options, 80);
ZUB_DISC_AT(T_ZUB_XDISCOVER_OPTIONS, device_options, 96);
ZUB_DISC_AT(T_ZUB_XDISCOVER_OPTIONS, clean_up_on_failure, 100);
ZUB_DISC_SIZE(T_ZUB_XDISCOVER_DATA, 80);
ZUB_DISC_AT(T_ZUB_XDISCOVER_DATA, device_data, 56);
ZUB_DISC_AT(T_ZUB_XDISCOVER_DATA, discover_status, 64);
ZUB_DISC_SIZE(zub_xdiscover_zelm_data, 56);
ZUB_DISC_AT(zub_xdiscover_zelm_data, zelm_current_time, 48);
ZUB_DISC_AT(zub_xdiscover_zelm_data, ucode_major_level, 52);
ZUB_DISC_SIZE(zub_xdiscover_quick_config_data, 112);
ZUB_DISC_AT(zub_xdiscover_quick_config_data, flags, 108);
ZUB_DISC_SIZE(zub_xdiscover_detailed_data, 1272);
ZUB_DISC_SIZE(zub_xdiscover_vql_data, 64);
ZUB_DISC_SIZE(zub_xdiscover_vql_1, 24);
ZUB_DISC_SIZE(zub_xdiscover_vql_2, 5);
ZUB_DISC_SIZE(zub_xdiscover_vql_3, 80);
ZUB_DISC_SIZE(zub_xdiscover_vql_4, 32);
ZUB_DISC_SIZE(zub_xdiscover_host, 72);
ZUB_DISC_SIZE(zub_xdiscover_dir_data, 18476);
ZUB_DISC_AT(zub_xdiscover_dir_data, number_of_ports, 16);
ZUB_DISC_AT(zub_xdiscover_dir_data, masked_hosts, 36);
ZUB_DISC_SIZE(zub_xdiscover_hyper_data, 20);
ZUB_DISC_SIZE(zub_xdevice_data, 112);
ZUB_DISC_SIZE(zub_xdevice_info, 24);
ZUB_DISC_SIZE(zub_xdevice_invalid_tracks, 8);
ZUB_DISC_SIZE(zub_xdevice_raid5_info, 12);
ZUB_DISC_SIZE(zub_xdevice_meta_info, 12);
ZUB_DISC_SIZE(zub_xdevice_write_protect_info, 36);
ZUB_DISC_SIZE(zub_xdevice_host_config, 12);
ZUB_DISC_SIZE(zub_xdevice_vql_state, 64);
#undef ZUB_DISC_AT
#undef ZUB_DISC_SIZE
#undef ZUB_DISC_ASSERT
#endif

#endif
