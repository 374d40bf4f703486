/*
 * zub_cil_records.h - the result and parameter records of the midrange-array
 * CLI layer: what its queries hand out, what its change and create
 * operations take, and the disk entries they share.
 *
 * Ownership: a member marked "owned" points to memory of the system
 * allocator that belongs to its record alone and is released with it by
 * the record's release function (zub_cil.h, "result-record release");
 * "owned array" means the array and, where said, what its entries own;
 * every other pointer member is borrowed or set by the caller and never
 * released by this layer. Counts beside an array give its entries.
 *
 * Not-given values of parameter records: ZUB_CIL_NOT_GIVEN (INT_MAX) or
 * all ones, member by member as the default builders set them.
 */
#ifndef ZUB_CIL_RECORDS_H
#define ZUB_CIL_RECORDS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_CIL_NOT_GIVEN   0x7fffffff            /* INT_MAX: a 32-bit setting left alone */
#define ZUB_CIL_NOT_GIVEN32 0xffffffffu           /* all ones: a 32-bit number left alone */
#define ZUB_CIL_NOT_GIVEN64 0xffffffffffffffffull /* all ones: a 64-bit number left alone */

/* ---- shared entries ---------------------------------------------------------------------------- */

/* One disk position ("Bus %u Enclosure %u  Disk %u"); name is set when the
 * CLI named the disk by a text (bank and slot), disk is then 0. */
typedef struct T_ZUB_CIL_DISK_POS {
    uint32_t bus;
    uint32_t enclosure;
    uint32_t disk;
    char *name; /* owned */
} T_ZUB_CIL_DISK_POS;

/* The same position as the disk listing keeps it (replacement disk). */
typedef struct T_ZUB_CIL_DISK_ID {
    uint32_t bus;
    uint32_t enclosure;
    uint32_t disk;
    char *name; /* owned */
} T_ZUB_CIL_DISK_ID;

/* How a caller names one object of a listing request. */
typedef struct T_ZUB_CIL_OBJ_ID {
    uint32_t id_kind; /* 0 by number, 1 by unique id, 2 by name */
    uint8_t id_wwn[16];
    uint32_t id_number;
    char id_name[68];
} T_ZUB_CIL_OBJ_ID;

/* A list of texts reported by the array. */
typedef struct T_ZUB_CIL_TEXT_LIST {
    uint32_t count;
    char **texts; /* owned array of count owned texts */
} T_ZUB_CIL_TEXT_LIST;

/* ---- LUNs ------------------------------------------------------------------------------------- */

/* One LUN of the LUN listing (600 bytes). */
typedef struct T_ZUB_CIL_LUN {
    uint32_t lun_number;
    uint8_t uid[16];
    uint32_t raid_type;
    int32_t rg_id;
    uint32_t element_size;
    uint32_t state;
    uint32_t current_owner;
    uint32_t default_owner;
    uint32_t auto_trespass;
    uint32_t auto_assign;
    uint32_t write_cache;
    uint32_t read_cache;
    uint32_t variable_prefetch;
    uint32_t idle_delay_time;
    uint32_t idle_threshold;
    uint32_t prefetch_idle_count;
    uint32_t max_prefetch_blocks;
    uint32_t prefetch_disable_size;
    uint32_t write_aside_size;
    uint32_t is_private;
    uint32_t usage;
    char name[68];
    char mirror_name[324];
    uint32_t constant_prefetch;
    uint32_t disk_count; /* entries in disks */
    uint32_t prefetch_data_retained;
    uint32_t percent_bound;
    uint32_t percent_reads_forced_flushed;
    uint32_t percent_writes_forced_flushed;
    uint32_t percent_rebuilt;
    uint32_t prefetch_size;
    uint32_t rebuild_priority;
    uint32_t segment_size;
    uint32_t stripe_crossing;
    uint32_t capacity_stripes;
    uint32_t verify_priority;
    uint64_t address_offset;
    uint64_t capacity_blocks;
    uint64_t offset;
    uint64_t total_queue_length;
    T_ZUB_CIL_DISK_POS *disks; /* owned array, each name owned */
    uint32_t drive_type;
    uint32_t offline_cache_dirty;
    uint32_t kirn_cache_state;
    uint32_t is_snap_mount_point;
} T_ZUB_CIL_LUN;

/* A node of the singly linked LUN list. */
typedef struct T_ZUB_CIL_LUN_NODE {
    struct T_ZUB_CIL_LUN_NODE *next; /* owned */
    T_ZUB_CIL_LUN *lun;              /* owned record with its disks */
} T_ZUB_CIL_LUN_NODE;

/* The LUNs created by one creation. */
typedef struct T_ZUB_CIL_LUN_NUMBERS {
    uint32_t count;
    int32_t *numbers; /* owned */
} T_ZUB_CIL_LUN_NUMBERS;

/* One LUN as the host sees it. */
typedef struct T_ZUB_CIL_LUN_MAP {
    char device[48];
    uint8_t uid[16];
    uint32_t lun_number;
    uint32_t drive_count; /* entries in drives */
    uint32_t current_owner;
    uint32_t default_owner;
    char **drives; /* owned array of owned texts */
    uint8_t trespassed;
} T_ZUB_CIL_LUN_MAP;

/* One registration record of the host (owns nothing). */
typedef struct T_ZUB_CIL_ARRAY_REGISTER {
    char device_name[48];
    uint32_t sp;
    char serial_number[16];
    char server_ip[16];
    char server_name[48];
    uint8_t register_attempted;
    uint8_t register_error;
} T_ZUB_CIL_ARRAY_REGISTER;

/* ---- LUN creation and change requests --------------------------------------------------------- */

/* Settings sub-record of a creation. */
typedef struct T_ZUB_CIL_LUN_CREATE_SNAP {
    char *primary_lun; /* decimal LUN number */
    uint32_t inband_attach;
} T_ZUB_CIL_LUN_CREATE_SNAP;

typedef struct T_ZUB_CIL_LUN_CREATE_SIZE {
    uint32_t placement;
    uint32_t size_qualifier;
    uint64_t capacity;
    uint64_t offset;
    uint32_t kirn_cache;
    uint32_t tiering_policy;
    uint32_t initial_tier;
    int32_t lun_count;
    uint32_t count_mode;
    T_ZUB_CIL_LUN_CREATE_SNAP *snapshot; /* caller's */
    uint32_t auto_delete;
    uint32_t ignore_thresholds;
    uint32_t allocation_policy;
} T_ZUB_CIL_LUN_CREATE_SIZE;

/* The holder of a creation's further settings. */
typedef struct T_ZUB_CIL_LUN_CREATE_OPTIONS {
    T_ZUB_CIL_LUN_CREATE_SIZE *size; /* owned when made by the default builder */
    uint64_t reserved;
    uint32_t verify_priority;
    uint32_t default_sp;
    uint32_t auto_assign;
    uint32_t no_initial_verify;
} T_ZUB_CIL_LUN_CREATE_OPTIONS;

/* The cache and rebuild settings of a LUN bound on a RAID group, by RAID type. */
typedef union T_ZUB_CIL_LUN_RAID_PARAMS {
    struct {
        uint32_t cache_a;          /* read cache; rebuild priority for RAID type 3 */
        uint32_t cache_b;          /* write cache; read cache for RAID type 3 */
        uint32_t rebuild_priority;
        uint32_t spare;
        uint64_t element_size;     /* RAID types 2 and 6 */
    } std;
    struct {                       /* RAID type 5 */
        uint32_t cache_a;
        uint32_t cache_b;
        uint64_t element_size;
        uint64_t spare;
    } r0;
} T_ZUB_CIL_LUN_RAID_PARAMS;

typedef struct T_ZUB_CIL_LUN_CREATE {
    T_ZUB_CIL_LUN_RAID_PARAMS raid_params;
    T_ZUB_CIL_LUN_CREATE_OPTIONS *options; /* owned when made by the default builder */
    uint32_t raid_type;
    uint32_t lun_number;
    uint32_t rg_id;
    char hot_spare_disk[12];
    char pool_name[68];
    uint32_t lun_kind;
    char name[72];
    uint32_t file_system_lun;
} T_ZUB_CIL_LUN_CREATE;

/* The LUN settings of a change. */
typedef struct T_ZUB_CIL_LUN_ATTRIBUTES {
    char name[68];
    uint32_t cache_flags;
    uint32_t switch_pf;
    uint32_t rebuild_priority;
    uint32_t switch_rt;
    uint32_t switch_dp;
    uint32_t switch_t;
    uint32_t switch_i;
    uint32_t switch_mp;
    uint32_t switch_pc;
    uint32_t switch_pd;
    uint32_t switch_pm;
    uint32_t switch_sm;
    uint32_t switch_w;
    uint32_t kirn_cache;
    uint32_t tiering_policy;
    uint32_t initial_tier;
    uint32_t snap_auto_delete;
    uint32_t snap_inband_attach;
    uint32_t allocation_policy;
} T_ZUB_CIL_LUN_ATTRIBUTES;

typedef struct T_ZUB_CIL_LUN_CHANGE {
    uint64_t reserved;
    T_ZUB_CIL_LUN_ATTRIBUTES *attributes; /* owned when made by the default builder */
    uint32_t verify_priority;
    uint32_t default_owner;
    uint32_t auto_assign;
    uint32_t spare; /* not read by the change */
} T_ZUB_CIL_LUN_CHANGE;

typedef struct T_ZUB_CIL_LUN_EXPAND_SIZE {
    uint32_t size_qualifier;
    uint64_t capacity;
    uint32_t file_system_lun;
    uint32_t sync;
    uint32_t ignore_thresholds;
} T_ZUB_CIL_LUN_EXPAND_SIZE;

typedef struct T_ZUB_CIL_LUN_EXPAND {
    char lun_text[72];
    T_ZUB_CIL_LUN_EXPAND_SIZE *size;
} T_ZUB_CIL_LUN_EXPAND;

typedef struct T_ZUB_CIL_LUN_SHRINK_SIZE {
    uint32_t size_qualifier;
    uint64_t capacity;
} T_ZUB_CIL_LUN_SHRINK_SIZE;

typedef struct T_ZUB_CIL_LUN_SHRINK {
    char lun_text[72];
    T_ZUB_CIL_LUN_SHRINK_SIZE *size;
} T_ZUB_CIL_LUN_SHRINK;

/* ---- RAID groups ------------------------------------------------------------------------------ */

typedef struct T_ZUB_CIL_RG_POWER {
    uint32_t eligible;
    uint32_t setting;
    uint32_t in_standby;
} T_ZUB_CIL_RG_POWER;

typedef struct T_ZUB_CIL_RG {
    int32_t rg_id;
    uint32_t raid_type;
    uint32_t *legal_raid_types; /* owned, legal_raid_type_count entries */
    uint32_t *lun_numbers;      /* owned, lun_count entries */
    uint32_t max_disks;
    uint32_t max_luns;
    uint32_t disk_count;
    uint32_t expansion_disk_count;
    uint32_t legal_raid_type_count;
    uint32_t lun_count;
    uint32_t percent_defragmented;
    uint32_t percent_expanded;
    uint64_t free_capacity_blocks;
    uint64_t free_contiguous_blocks;
    uint64_t logical_capacity_blocks;
    uint64_t raw_capacity_blocks;
    uint32_t drive_type;
    uint32_t priority;
    uint32_t state;
    T_ZUB_CIL_DISK_POS *disk_list;           /* owned array, each name owned */
    T_ZUB_CIL_DISK_POS *expansion_disk_list; /* owned array, each name owned */
    uint8_t lun_expansion_enabled;
    T_ZUB_CIL_RG_POWER *power_saving; /* owned */
} T_ZUB_CIL_RG;

/* One hot-spare policy (owns nothing). */
typedef struct T_ZUB_CIL_HOTSPARE_POLICY {
    uint32_t policy_id;
    uint32_t disk_type;
    uint64_t raw_capacity_mb;
    uint32_t number_of_disks;
    uint32_t unused_disks;
    uint32_t recommended_ratio;
    uint32_t keep_unused_ratio;
    uint32_t keep_unused_count;
    uint32_t recommended;
} T_ZUB_CIL_HOTSPARE_POLICY;

/* ---- metaLUNs ---------------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_METALUN_SETTINGS {
    uint32_t expansion_rate;
    uint32_t default_owner;
    uint32_t auto_assign;
    uint32_t preset_word;
    char metalun_name[68];
    uint32_t element_size_multiplier;
    uint64_t bind_offset;
} T_ZUB_CIL_METALUN_SETTINGS;

typedef struct T_ZUB_CIL_METALUN_PRESETS {
    uint32_t word[3];
    uint64_t wide;
} T_ZUB_CIL_METALUN_PRESETS;

typedef struct T_ZUB_CIL_METALUN_MEMBER {
    uint8_t member_wwn[16];
    uint32_t member_number;
    uint32_t member_raid_type;
    char member_name[68];
} T_ZUB_CIL_METALUN_MEMBER;

typedef struct T_ZUB_CIL_METALUN_COMPONENT {
    T_ZUB_CIL_METALUN_MEMBER *members; /* owned, member_count entries */
    uint32_t member_count;
} T_ZUB_CIL_METALUN_COMPONENT;

typedef struct T_ZUB_CIL_METALUN_DETAIL {
    T_ZUB_CIL_METALUN_COMPONENT *components; /* owned, component_count entries, each members owned */
    uint32_t drive_type;
    uint32_t state;
    uint32_t current_owner;
    uint32_t can_expand;
    uint32_t component_count;
    uint32_t percent_expanded;
    uint32_t read_histogram[10];
    uint32_t read_histogram_overflows;
    uint32_t write_histogram[10];
    uint32_t write_histogram_overflows;
    uint64_t actual_user_capacity_blocks;
    uint64_t blocks_read;
    uint64_t blocks_written;
    uint64_t read_requests;
    uint64_t write_requests;
    uint64_t total_user_capacity_blocks;
    uint8_t auto_trespass;
    uint8_t is_redundant;
    uint64_t busy_ticks[2];
    uint64_t idle_ticks[2];
    uint64_t host_blocks_read[2];
    uint64_t host_blocks_written[2];
    uint64_t host_read_requests[2];
    uint64_t host_write_requests[2];
    uint64_t explicit_trespasses[2];
    uint64_t implicit_trespasses[2];
    uint64_t nonzero_arrivals[3];
    uint64_t outstanding_requests[3];
} T_ZUB_CIL_METALUN_DETAIL;

/* One metaLUN of the listing (48 bytes). */
typedef struct T_ZUB_CIL_METALUN {
    T_ZUB_CIL_METALUN_SETTINGS *settings; /* owned */
    T_ZUB_CIL_METALUN_PRESETS *presets;   /* owned */
    T_ZUB_CIL_METALUN_DETAIL *detail;     /* owned, with its components */
    uint8_t metalun_wwn[16];
    int32_t metalun_number;
} T_ZUB_CIL_METALUN;

typedef struct T_ZUB_CIL_METALUN_INFO {
    uint32_t *expandable_luns; /* owned */
    uint32_t *member_luns;     /* owned */
    uint32_t max_components;
    uint32_t max_luns_per_component;
    uint32_t max_metaluns;
    uint32_t expandable_lun_count;
    uint32_t metalun_count;
    uint32_t member_lun_count;
    uint8_t can_expand;
} T_ZUB_CIL_METALUN_INFO;

/* The expansion part of a metaLUN request. */
typedef struct T_ZUB_CIL_METALUN_EXPANSION {
    uint32_t expansion_rate;  /* INT_MAX */
    uint32_t size_qualifier;  /* INT_MAX */
    uint32_t lun_count;       /* INT_MAX */
    uint32_t spare;
    uint64_t capacity;        /* all ones */
} T_ZUB_CIL_METALUN_EXPANSION;

/* The settings part of a metaLUN modification or creation. */
typedef struct T_ZUB_CIL_METALUN_CHG_SETTINGS {
    uint32_t expansion_rate;  /* INT_MAX */
    uint32_t default_owner;   /* INT_MAX */
    uint32_t auto_assign;     /* INT_MAX */
    uint32_t element_size_multiplier; /* INT_MAX */
    char name[68];
    uint32_t word_a;          /* 0; creation -1 */
    int32_t word_b;           /* -1 */
    uint32_t word_c;          /* 0 */
} T_ZUB_CIL_METALUN_CHG_SETTINGS;

/* A metaLUN expansion, modification or creation request. */
typedef struct T_ZUB_CIL_METALUN_REQUEST {
    T_ZUB_CIL_METALUN_EXPANSION *expansion;    /* owned (expansion, creation) */
    T_ZUB_CIL_METALUN_CHG_SETTINGS *settings;  /* owned (modification, creation) */
    char **lun_texts;                          /* owned */
    char *name;                                /* owned */
    uint32_t lun_count;
    int32_t metalun_number;                    /* creation: -1 */
} T_ZUB_CIL_METALUN_REQUEST;

/* ---- storage pools ----------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_POOL_THIN {
    uint32_t percent_full_threshold;
    uint64_t total_subscribed_capacity;
    uint32_t percent_subscribed;
    uint64_t oversubscribed_by;
} T_ZUB_CIL_POOL_THIN;

typedef struct T_ZUB_CIL_POOL_OP {
    uint32_t operation;
    uint32_t operation_state;
    uint32_t percent_completed;
    char *operation_status; /* owned */
} T_ZUB_CIL_POOL_OP;

typedef struct T_ZUB_CIL_POOL_TIER {
    char *tier_name; /* owned */
    uint32_t raid_type;
    uint32_t drive_type_mask;
    uint32_t disk_count;
    T_ZUB_CIL_DISK_POS *disks; /* owned array, each name owned */
    uint64_t user_capacity;
    uint64_t consumed_capacity;
    uint64_t available_capacity;
    uint32_t percent_subscribed;
    uint64_t data_to_higher_tier;
    uint64_t data_to_lower_tier;
    uint64_t data_within_tier;
} T_ZUB_CIL_POOL_TIER;

typedef struct T_ZUB_CIL_POOL {
    char pool_name[68];
    uint32_t pool_id;
    char description[260];
    uint32_t raid_type;
    uint32_t disk_type;
    int32_t thin_pool;
    uint32_t state;
    uint64_t raw_capacity;
    uint64_t user_capacity;
    uint64_t consumed_capacity;
    uint64_t available_capacity;
    uint32_t disk_count;
    T_ZUB_CIL_DISK_POS *disks; /* owned array, each name owned */
    uint32_t lun_count;
    int32_t *lun_numbers;              /* owned */
    T_ZUB_CIL_POOL_THIN *thin;         /* owned */
    T_ZUB_CIL_POOL_OP *current_op;     /* owned, with its status text */
    uint32_t percent_full_threshold;
    uint64_t total_subscribed_capacity;
    uint32_t percent_subscribed;
    uint64_t oversubscribed_by;
    uint32_t kirn_cache;
    uint32_t auto_tiering;
    uint32_t tier_count;
    T_ZUB_CIL_POOL_TIER *tiers; /* owned array, each tier's name and disks owned */
    char *status;               /* owned */
    uint32_t rebalance_percent_complete;
    uint64_t lun_allocation;
    uint64_t snapshot_allocation;
    uint64_t metadata_allocation;
    uint64_t lun_subscribed_capacity;
    uint64_t snapshot_subscribed_capacity;
    uint64_t metadata_subscribed_capacity;
    uint64_t compression_savings;
    uint32_t pool_full_auto_delete;
    uint32_t pool_full_high_watermark;
    uint32_t pool_full_low_watermark;
    uint32_t pool_full_auto_delete_state;
    uint32_t snap_space_auto_delete;
    uint32_t snap_space_high_watermark;
    uint32_t snap_space_low_watermark;
    uint32_t snap_space_auto_delete_state;
    uint32_t percent_full;
} T_ZUB_CIL_POOL;

typedef struct T_ZUB_CIL_POOL_AUTODELETE {
    int32_t pool_full;
    int32_t pool_full_high;
    int32_t pool_full_low;
    int32_t snap_space;
    int32_t snap_space_high;
    int32_t snap_space_low;
} T_ZUB_CIL_POOL_AUTODELETE;

typedef struct T_ZUB_CIL_POOL_PROP {
    char new_name[68];
    char description[260];
    uint32_t percent_full_threshold;
    uint32_t operation;
    uint32_t disk_count;
    char **disks;
    uint32_t raid_type;
    uint32_t kirn_cache;
    uint32_t auto_tiering;
    T_ZUB_CIL_POOL_AUTODELETE auto_delete;
} T_ZUB_CIL_POOL_PROP;

typedef struct T_ZUB_CIL_POOL_INFO {
    uint8_t supported;
    uint32_t max_pools;
    uint32_t max_disks_per_pool;
    uint32_t max_disks_all_pools;
    uint32_t max_pool_luns;
    uint32_t pool_count;
    uint32_t pool_lun_count;
    uint64_t min_pool_lun_size;
    uint64_t max_pool_lun_size;
    uint32_t thin_pool_luns;
    uint32_t thick_pool_luns;
    uint32_t disks_in_pools;
    uint32_t available_disk_count;
    T_ZUB_CIL_DISK_POS *available_disks; /* owned array, each name owned */
} T_ZUB_CIL_POOL_INFO;

typedef struct T_ZUB_CIL_THIN_INFO {
    uint8_t supported;
    uint32_t max_thin_pools;
    uint32_t max_thin_luns;
    uint32_t thin_pool_count;
    uint32_t thin_lun_count;
    uint64_t min_thin_lun_size;
    uint64_t max_thin_lun_size;
    uint32_t available_disk_count;
    T_ZUB_CIL_DISK_POS *available_disks; /* owned array, each name owned */
} T_ZUB_CIL_THIN_INFO;

/* ---- auto-tiering ------------------------------------------------------------------------------ */

typedef struct T_ZUB_CIL_AT_SCHEDULE {
    char *name; /* owned */
    uint32_t state;
    uint32_t default_flag;
    uint32_t day_mask;
    uint32_t start_hour;
    uint32_t start_minute;
    uint32_t stop_hour;
    uint32_t stop_minute;
    uint64_t duration;
    uint32_t pool_count;
    char **pool_names; /* owned array of owned texts */
} T_ZUB_CIL_AT_SCHEDULE;

typedef struct T_ZUB_CIL_AT_POOL {
    char *name; /* owned */
    uint32_t pool_id;
    uint64_t relocation_start;
    uint64_t relocation_stop;
    uint32_t relocation_status;
    uint32_t relocation_type;
    uint32_t relocation_rate;
    uint64_t data_to_move_up;
    uint64_t data_to_move_down;
    uint64_t data_moved;
    uint64_t spare;
    uint64_t schedule_remaining;
    uint64_t data_to_move_within;
} T_ZUB_CIL_AT_POOL;

typedef struct T_ZUB_CIL_AUTOTIER {
    uint32_t state;
    uint32_t relocation_rate;
    uint32_t schedule_count;
    T_ZUB_CIL_AT_SCHEDULE *schedules; /* owned array, with what each entry owns */
    uint32_t pool_count;
    T_ZUB_CIL_AT_POOL *pools;         /* owned array, each name owned */
} T_ZUB_CIL_AUTOTIER;

typedef struct T_ZUB_CIL_AT_SCHEDULE_SET {
    uint64_t reserved;
    uint32_t state;
    uint32_t day_mask;
    int32_t start_hour;
    int32_t start_minute;
    int32_t duration_hours;
    int32_t duration_minutes;
} T_ZUB_CIL_AT_SCHEDULE_SET;

typedef struct T_ZUB_CIL_AT_RELOC_PARMS {
    uint32_t num_pools;
    char **pool_names;
    int32_t duration_hours;
    int32_t duration_minutes;
    uint32_t rate;
} T_ZUB_CIL_AT_RELOC_PARMS;

typedef struct T_ZUB_CIL_AT_RELOC_START {
    uint8_t all_pools; /* bit 0 */
    T_ZUB_CIL_AT_RELOC_PARMS *start_parms;
} T_ZUB_CIL_AT_RELOC_START;

typedef struct T_ZUB_CIL_AT_RELOC_STOP {
    uint8_t all_pools; /* bit 0 */
    uint64_t reserved;
    T_ZUB_CIL_AT_RELOC_PARMS *stop_parms;
} T_ZUB_CIL_AT_RELOC_STOP;

/* ---- pool LUNs, thin LUNs, compression ---------------------------------------------------------- */

typedef struct T_ZUB_CIL_POOLLUN_TIER {
    struct T_ZUB_CIL_POOLLUN_TIER *next; /* owned */
    char *tier_name;                     /* owned */
    uint32_t percent;
} T_ZUB_CIL_POOLLUN_TIER;

typedef struct T_ZUB_CIL_POOLLUN_SNAP {
    char *consistency_group; /* owned */
    uint32_t mount_point_count;
    char **mount_points;     /* owned array of owned texts */
    char *primary_lun;       /* owned */
    char *attached_snapshot; /* owned */
    uint32_t allow_auto_delete;
    uint32_t allow_inband_attach;
} T_ZUB_CIL_POOLLUN_SNAP;

/* One pool LUN (216 bytes). */
typedef struct T_ZUB_CIL_POOLLUN {
    uint32_t lun_number;
    char *name;      /* owned */
    char *pool_name; /* owned */
    uint32_t raid_type;
    uint8_t uid[16];
    uint32_t allocation_owner;
    uint32_t default_owner;
    uint64_t user_capacity;
    uint64_t consumed_capacity;
    uint32_t current_state;
    uint32_t auto_assign;
    uint8_t faulted;
    uint8_t transitioning;
    T_ZUB_CIL_POOL_OP *current_op; /* owned, with its status text */
    uint8_t pool_lun;
    uint8_t thin_lun;
    uint8_t is_private;
    uint32_t tiering_policy;
    uint32_t initial_tier;
    uint32_t tier_count;
    T_ZUB_CIL_POOLLUN_TIER *tiers; /* owned list */
    uint64_t offset;
    uint8_t file_system_lun;
    char *status; /* owned */
    uint64_t lun_allocation;
    uint64_t snapshot_allocation;
    uint64_t metadata_allocation;
    uint64_t uncommitted_allocation;
    uint64_t snapshot_subscribed_capacity;
    uint64_t metadata_subscribed_capacity;
    uint64_t compression_savings;
    T_ZUB_CIL_POOLLUN_SNAP *snapshot; /* owned, with its texts */
    uint32_t allocation_policy;
} T_ZUB_CIL_POOLLUN;

typedef struct T_ZUB_CIL_THINLUN {
    uint32_t lun_number;
    char name[68];
    uint32_t raid_type;
    uint8_t uid[16];
    uint32_t allocation_owner;
    uint32_t default_owner;
    uint64_t user_capacity;
    uint64_t consumed_capacity;
    uint32_t current_state;
    uint32_t auto_assign;
    uint8_t faulted;
    uint8_t transitioning;
    uint32_t recovery_state;
    char *recovery_data_state;     /* owned */
    T_ZUB_CIL_POOL_OP *current_op; /* owned */
    uint64_t offset;
} T_ZUB_CIL_THINLUN;

typedef struct T_ZUB_CIL_LUNCMP {
    uint32_t lun_number;
    char *name;    /* owned */
    char *pool_id; /* owned */
    uint64_t percent_complete;
    uint32_t state;
    uint32_t rate;
    uint64_t total_capacity;
    uint64_t consumed_capacity;
    char *spare_text; /* owned */
} T_ZUB_CIL_LUNCMP;

typedef struct T_ZUB_CIL_LUNCMP_FEATURE {
    uint32_t state;
} T_ZUB_CIL_LUNCMP_FEATURE;

typedef struct T_ZUB_CIL_LUNCMP_OPTS {
    char *pool_name;
    int32_t rate;
    uint32_t scope;
} T_ZUB_CIL_LUNCMP_OPTS;

typedef struct T_ZUB_CIL_LUNCMP_REQ {
    char *lun_text;
    T_ZUB_CIL_LUNCMP_OPTS *options;
} T_ZUB_CIL_LUNCMP_REQ;

/* ---- storage groups ---------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_SG_HBA {
    uint32_t kind; /* 0 UID, 1 text in name, 4 UID (second form) */
    uint8_t uid[16];
    char *name; /* owned for kind 1 only */
    uint32_t sp;
    int32_t sp_port;
} T_ZUB_CIL_SG_HBA;

typedef struct T_ZUB_CIL_SG_HLU {
    int32_t hlu;
    int32_t alu;
} T_ZUB_CIL_SG_HLU;

typedef struct T_ZUB_CIL_SG_SLU {
    int32_t hlu;
    uint8_t uid[16];
    char name[68];
} T_ZUB_CIL_SG_SLU;

typedef struct T_ZUB_CIL_SG {
    char name[65];
    uint8_t uid[16];
    uint32_t hba_count;
    uint32_t hlu_count;
    uint32_t slu_count;
    T_ZUB_CIL_SG_HBA *hbas; /* owned array, kind-1 names owned */
    T_ZUB_CIL_SG_HLU *hlus; /* owned */
    T_ZUB_CIL_SG_SLU *slus; /* owned */
    uint32_t shareable;
} T_ZUB_CIL_SG;

typedef struct T_ZUB_CIL_SG_RESULT {
    T_ZUB_CIL_TEXT_LIST *lus_added;       /* each owned, with its texts */
    T_ZUB_CIL_TEXT_LIST *lus_not_added;
    T_ZUB_CIL_TEXT_LIST *lus_removed;
    T_ZUB_CIL_TEXT_LIST *lus_not_removed;
    T_ZUB_CIL_TEXT_LIST *hosts_added;
    T_ZUB_CIL_TEXT_LIST *hosts_not_added;
    T_ZUB_CIL_TEXT_LIST *hosts_removed;
    T_ZUB_CIL_TEXT_LIST *hosts_not_removed;
} T_ZUB_CIL_SG_RESULT;

/* ---- flash cache ------------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_EFD_OP {
    uint32_t name;
    uint32_t status;
    uint32_t percent;
} T_ZUB_CIL_EFD_OP;

typedef struct T_ZUB_CIL_EFD_CACHE {
    uint64_t reserved;
    T_ZUB_CIL_DISK_POS *disks; /* owned array, each name owned */
    uint64_t disk_count;
    uint64_t size_gb;
    uint32_t mode;
    uint32_t raid_type;
    uint32_t state;
    T_ZUB_CIL_EFD_OP *operation; /* owned */
} T_ZUB_CIL_EFD_CACHE;

/* Flash-cache statistics (one block). */
typedef struct T_ZUB_CIL_EFD_CACHE_STAT {
    uint64_t spa_dirty_percent;
    uint64_t spa_mb_flushed;
    uint64_t spb_dirty_percent;
    uint64_t spb_mb_flushed;
} T_ZUB_CIL_EFD_CACHE_STAT;

/* ---- SP ports ---------------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_SPPORT {
    uint32_t sp;
    uint32_t port_id;
    uint32_t uid_kind; /* 0 uid, 1 uid_text, 4 uid with a MAC address */
    uint8_t uid[16];
    char *uid_text; /* owned for uid_kind 1 */
    uint32_t link_status;
    uint32_t port_status;
    uint32_t switch_present;
    uint8_t switch_uid[16];
    uint32_t sp_source_id;
    char mac_address[18];
    int32_t module_slot;
    uint32_t physical_port_id;
    char *module_slot_text; /* owned */
} T_ZUB_CIL_SPPORT;

typedef struct T_ZUB_CIL_SPPORT_CONNECT_PORT {
    uint32_t comm_path;
    uint32_t failover_mode;
    uint32_t sp;
    uint32_t defined;
    uint32_t initiator_type;
    uint32_t logged_in;
    uint32_t sp_port_id;
    uint32_t source_id;
    uint32_t trusted;
    char hba_device_name[48];
    char storage_group[65];
    uint32_t unit_serial;
} T_ZUB_CIL_SPPORT_CONNECT_PORT;

typedef struct T_ZUB_CIL_SPPORT_CONNECT {
    uint32_t port_count;
    char driver_name[48];
    char model_description[80];
    uint32_t uid_kind; /* 3 undetermined, 0 uid, 1 uid_text */
    uint8_t uid[16];
    char *uid_text; /* owned for uid_kind 1 */
    char vendor_description[65];
    char server_ip[16];
    char *server_name;                    /* owned */
    T_ZUB_CIL_SPPORT_CONNECT_PORT *ports; /* owned */
} T_ZUB_CIL_SPPORT_CONNECT;

typedef struct T_ZUB_CIL_SPPORT_SPEED_SET {
    uint32_t sp;
    uint32_t speed;
    uint32_t port_id;
} T_ZUB_CIL_SPPORT_SPEED_SET;

typedef struct T_ZUB_CIL_SPPORT_SPEED {
    uint32_t sp;
    uint32_t speed;
    uint32_t port_id;
    uint32_t auto_negotiable;
    uint32_t available_count;
    uint32_t *available_speeds; /* owned */
    int32_t module_slot;
    uint32_t physical_port_id;
    char *module_slot_text; /* owned */
    uint32_t requested_speed;
} T_ZUB_CIL_SPPORT_SPEED;

typedef struct T_ZUB_CIL_SPPORT_ALPA {
    uint32_t sp;
    uint32_t alpa;
    uint32_t port_id;
} T_ZUB_CIL_SPPORT_ALPA;

/* One SP's network settings (one block). */
typedef struct T_ZUB_CIL_SP_NETWORK {
    int32_t sp;
    char gateway[16];
    char ip_address[16];
    char name[48];
    char subnet_mask[16];
} T_ZUB_CIL_SP_NETWORK;
typedef T_ZUB_CIL_SP_NETWORK T_ZUB_CIL_SP_NETWORK_INFO;

/* ---- iSCSI ports and users, LUN migrations ------------------------------------------------------ */

typedef struct T_ZUB_CIL_IPORT_CONFIG {
    uint32_t sp;
    uint32_t port_id;
    char *ip_address; /* owned */
    char *iqn;        /* owned */
} T_ZUB_CIL_IPORT_CONFIG;

typedef struct T_ZUB_CIL_IUSER {
    char *user_name; /* owned */
    char *secret;    /* owned */
    char *initiator; /* owned */
} T_ZUB_CIL_IUSER;

/* The filter of the LUN-migration session listing (passed by value). */
typedef struct T_ZUB_CIL_LUN_MIGRATION_FILTER {
    uint32_t source_lun; /* all ones: every session */
    uint32_t flags;
} T_ZUB_CIL_LUN_MIGRATION_FILTER;

/* One LUN-migration session (the listing is one block). */
typedef struct T_ZUB_CIL_LUN_MIGRATION {
    uint32_t source_lun;
    uint32_t destination_lun;
    int32_t state;
    uint32_t rate;
    uint32_t percent_complete;
    uint64_t time_remaining;
} T_ZUB_CIL_LUN_MIGRATION;

/* ---- snapshots (pictavo) ------------------------------------------------------------------------ */

/* One session's statistics of the both-SP statistics query (320 bytes);
 * the array is one block released with free. */
typedef struct T_ZUB_CIL_SNAP_SESSION_STAT {
    char name[257];
    uint64_t cache_pool_reads;
    uint64_t snapshot_reads;
    uint64_t target_reads;
    uint64_t target_writes;
    uint64_t cow_writes;
    uint64_t large_writes;
    uint64_t further;
} T_ZUB_CIL_SNAP_SESSION_STAT;

typedef struct T_ZUB_CIL_SNAP_SESSION_LUN {
    uint8_t snap_uid[16];
    char snap_name[68];
    uint32_t target_lun; /* 0xFFFFFFFF until set */
} T_ZUB_CIL_SNAP_SESSION_LUN;

typedef struct T_ZUB_CIL_SNAP_SESSION {
    T_ZUB_CIL_SNAP_SESSION_LUN *luns; /* owned, lun_count entries */
    int64_t creation_time;
    uint32_t capacity_gb;
    uint32_t cow_writes;
    uint32_t lun_count;
    uint32_t cache_pool_reads;
    uint32_t target_reads;
    uint32_t session_writes;
    uint32_t usage_percent;
    uint32_t snapshot_reads;
    uint32_t target_writes;
    uint32_t large_writes;
    char name[257];
    uint8_t persistent;
    uint8_t simulation;
    uint32_t reserved;
    uint32_t consistency;
} T_ZUB_CIL_SNAP_SESSION;

/* A snapshot-capable LUN name (the listing is one block). */
typedef struct T_ZUB_CIL_SNAPABLE_LUN {
    char name[68];
} T_ZUB_CIL_SNAPABLE_LUN;

/* One snapshot (the listing is one block). */
typedef struct T_ZUB_CIL_SNAPSHOT {
    char snapshot_name[68];
    char session_name[257];
    uint8_t uid[16];
    uint32_t target_lun;
    uint32_t state;
    uint32_t reserved;
} T_ZUB_CIL_SNAPSHOT;

/* One rolling-back session (the listing is one block). */
typedef struct T_ZUB_CIL_SNAP_ROLLBACK {
    uint32_t rate;
    uint32_t percent_rolled_back;
    uint64_t blocks_read;
    uint64_t blocks_written;
    uint64_t chunks_complete;
    uint64_t chunks_flushed;
    uint64_t chunks_incomplete;
    uint64_t chunks_invalidated;
    uint64_t host_read_requests;
    uint64_t host_write_requests;
    uint64_t spanning_read_requests;
    uint64_t spanning_write_requests;
    char session_name[257];
} T_ZUB_CIL_SNAP_ROLLBACK;

typedef struct T_ZUB_CIL_SNAP_CACHE_TARGET {
    uint32_t *cache_luns; /* owned, cache_lun_count entries */
    uint32_t cache_lun_count;
    uint32_t percent_used;
    uint32_t target_lun;
} T_ZUB_CIL_SNAP_CACHE_TARGET;

/* The snapshot cache of one SP, or the reserved LUN pool. */
typedef struct T_ZUB_CIL_SNAP_CACHE {
    int32_t sp;
    uint32_t session_count;
    uint32_t target_count;
    uint32_t lun_count;
    uint32_t percent_used;
    uint32_t *lun_numbers; /* owned */
    uint64_t size;
    uint64_t chunk_size;
    uint64_t used;
    char (*session_names)[257];           /* owned */
    T_ZUB_CIL_SNAP_CACHE_TARGET *targets; /* owned, each cache_luns owned */
} T_ZUB_CIL_SNAP_CACHE;

/* A host device name of the host snapshot utility (the result is one block). */
typedef struct T_ZUB_CIL_PELVIK_DEVICE_NAME {
    char name[48];
} T_ZUB_CIL_PELVIK_DEVICE_NAME;

/* ---- pool snapshots ---------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_KTZ_SNAP_GROUP {
    char *name;        /* owned */
    char *description; /* owned */
    uint32_t auto_delete;
    uint32_t member_count;
    char **members; /* owned array of owned texts */
    uint32_t state;
    char *status; /* owned */
} T_ZUB_CIL_KTZ_SNAP_GROUP;

typedef struct T_ZUB_CIL_KTZ_SNAP {
    char *name; /* owned */
    uint32_t source_kind;
    char *description; /* owned */
    uint64_t creation_time;
    uint64_t last_modify_time;
    char *last_modified_by; /* owned */
    uint32_t source_lun_count;
    char **source_luns; /* owned array of owned texts */
    char *source_group; /* owned */
    uint32_t primary_lun_count;
    char **primary_luns; /* owned array of owned texts */
    uint32_t state;
    char *status; /* owned */
    uint32_t read_write;
    uint32_t modified;
    uint32_t attached_lun_count;
    char **attached_luns; /* owned array of owned texts */
    uint32_t auto_delete;
    uint64_t expiration_time;
} T_ZUB_CIL_KTZ_SNAP;

typedef struct T_ZUB_CIL_KTZ_SNAP_FEATURE {
    uint32_t supported;
    uint32_t max_snapshots;
    uint32_t max_snapshots_per_primary;
    uint32_t max_groups;
    uint32_t max_members_per_group;
    uint32_t max_mount_points;
    uint32_t total_snapshots;
    uint32_t total_groups;
    uint32_t total_mount_points;
} T_ZUB_CIL_KTZ_SNAP_FEATURE;

/* ---- remote mirrors ---------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_MIRROR_LOG {
    int32_t sp;
    uint32_t lun_number;
} T_ZUB_CIL_MIRROR_LOG;

typedef struct T_ZUB_CIL_MIRROR_IMAGE_DETAIL {
    int32_t recovery_policy;
    int32_t image_state;
    int32_t sync_rate;
    uint32_t spare[3];
    void *extra; /* owned */
} T_ZUB_CIL_MIRROR_IMAGE_DETAIL;

typedef struct T_ZUB_CIL_MIRROR_IMAGE {
    T_ZUB_CIL_MIRROR_IMAGE_DETAIL *detail; /* owned, with its extra buffer */
    uint8_t image_uid[16];
    uint8_t lun_uid[16];
    int32_t condition;
    int32_t preferred_sp;
    int32_t primary;
} T_ZUB_CIL_MIRROR_IMAGE;

typedef struct T_ZUB_CIL_MIRROR {
    T_ZUB_CIL_MIRROR_IMAGE *images; /* owned, image_count entries */
    uint8_t mirror_uid[16];
    int32_t state;
    uint32_t lun_number;
    int32_t faulted;
    int32_t intent_log_used;
    int32_t images_required;
    uint32_t image_count;
    int32_t quiesce_threshold;
    int32_t transitioning;
    uint64_t image_size;
    char description[257];
    char name[324];
    uint8_t lun_number_present;
    int32_t mirror_kind;
    int32_t read_only_secondary;
} T_ZUB_CIL_MIRROR;

typedef struct T_ZUB_CIL_MIRROR_REMOTE_ARRAY {
    uint8_t uid[16];
    int32_t status;
    uint32_t spare[3];
} T_ZUB_CIL_MIRROR_REMOTE_ARRAY;

typedef struct T_ZUB_CIL_MIRROR_INFO {
    int32_t can_mirror;
    uint32_t max_mirrors;
    uint32_t mirrorable_lun_count;
    uint32_t remote_array_count;
    uint32_t enabled_uid_count;
    uint32_t primary_lun_count;
    uint32_t secondary_lun_count;
    int32_t intent_log_used;
    int32_t *mirrorable_luns;                    /* owned */
    int32_t *primary_luns;                       /* owned */
    int32_t *secondary_luns;                     /* owned */
    T_ZUB_CIL_MIRROR_REMOTE_ARRAY *remote_arrays; /* owned */
    uint8_t (*enabled_uids)[16];                 /* owned */
    void *extra_a;                               /* owned */
    void *extra_b;                               /* owned */
    uint32_t extra_b_count;                      /* set to 0 when extra_b is released */
} T_ZUB_CIL_MIRROR_INFO;

typedef struct T_ZUB_CIL_MIRROR_IMAGE_REF {
    const uint8_t *mirror_uid;
    const uint8_t *image_uid;
    int32_t mirror_kind;
} T_ZUB_CIL_MIRROR_IMAGE_REF;

/* One member of a mirror group. */
typedef struct T_ZUB_CIL_MIRROR_GROUP_MEMBER {
    uint8_t mirror_uid[16];
    char *name; /* owned */
} T_ZUB_CIL_MIRROR_GROUP_MEMBER;

typedef struct T_ZUB_CIL_MIRROR_GROUP {
    uint8_t uid[16];
    int32_t state;
    int32_t condition;
    uint32_t member_count;
    T_ZUB_CIL_MIRROR_GROUP_MEMBER *members;        /* owned, member_count entries */
    uint32_t remote_member_count;
    T_ZUB_CIL_MIRROR_GROUP_MEMBER *remote_members; /* owned, remote_member_count entries */
    char *name;                                    /* owned */
    char *description;                             /* owned */
} T_ZUB_CIL_MIRROR_GROUP;

/* ---- clones ------------------------------------------------------------------------------------ */

typedef struct T_ZUB_CIL_CLONE_POLICY {
    int32_t recovery_policy;
    int32_t sync_rate;
    uint32_t sync_rate_number; /* the group listing's: the printed number, all ones for a named rate */
    uint32_t spare;            /* left zero */
    int32_t protected_restore; /* 1 yes, 0 no */
} T_ZUB_CIL_CLONE_POLICY;

typedef struct T_ZUB_CIL_CLONE_STATE {
    int32_t condition;
    int32_t state;
    uint32_t percent_synced;
    uint8_t available_for_io;
    uint8_t dirty;
    uint8_t fractured;
    uint8_t media_failure;
} T_ZUB_CIL_CLONE_STATE;

typedef struct T_ZUB_CIL_CLONE {
    char clone_id[20];
    T_ZUB_CIL_CLONE_POLICY *policy; /* owned */
    T_ZUB_CIL_CLONE_STATE *state;   /* owned */
    int32_t *clone_luns;            /* owned (group and clone listings) */
    uint32_t clone_lun_count;
} T_ZUB_CIL_CLONE;

typedef struct T_ZUB_CIL_CLONE_SOURCE {
    uint64_t lun_size;
    uint8_t media_failure;
    uint8_t in_sync;
    uint8_t controlling_sp;
} T_ZUB_CIL_CLONE_SOURCE;

typedef struct T_ZUB_CIL_CLONE_GROUP {
    char description[260];
    char name[68];
    uint8_t uid[16];
    T_ZUB_CIL_CLONE_SOURCE *source; /* owned */
    T_ZUB_CIL_CLONE *clones;        /* owned, clone_count entries with what they own */
    uint32_t quiesce_threshold;
    uint32_t clone_count;
    uint32_t source_lun_count;
    int32_t *source_luns; /* owned */
} T_ZUB_CIL_CLONE_GROUP;

typedef struct T_ZUB_CIL_CLONE_GROUP_SELECTOR {
    int32_t by_uid;
    uint8_t uid[16];
    char name[68];
} T_ZUB_CIL_CLONE_GROUP_SELECTOR;

typedef struct T_ZUB_CIL_CLONE_FEATURE {
    int32_t *available_luns; /* owned */
    uint32_t cpl_spa;
    uint32_t cpl_spb;
    uint32_t driver_version;
    uint32_t max_clones_per_group;
    uint32_t max_groups_using_cpl;
    uint32_t max_luns_per_source;
    uint32_t max_clone_memory;
    uint32_t min_cpl_size;
    uint32_t available_lun_count;
    uint8_t can_create;
    uint8_t cpl_present;
    uint8_t allow_protected_restore;
    uint32_t max_clones;
} T_ZUB_CIL_CLONE_FEATURE;

typedef struct T_ZUB_CIL_CLONE_ID {
    uint8_t group_uid[16];
    char *clone_id;
} T_ZUB_CIL_CLONE_ID;

typedef struct T_ZUB_CIL_CLONE_GROUP_CLONES {
    char name[68];
    uint8_t uid[16];
    T_ZUB_CIL_CLONE *clones; /* owned, clone_count entries with what they own */
    uint32_t clone_count;
} T_ZUB_CIL_CLONE_GROUP_CLONES;

/* The settable features of a clone. */
typedef struct T_ZUB_CIL_CLONE_SETTABLE {
    uint32_t recovery_policy;  /* INT_MAX */
    uint32_t sync_rate;        /* INT_MAX */
    int32_t sync_rate_number;  /* -1 */
    uint32_t use_protected_restore; /* INT_MAX */
    uint32_t quiesce;          /* INT_MAX */
} T_ZUB_CIL_CLONE_SETTABLE;

/* A clone to add or change. */
typedef struct T_ZUB_CIL_CLONE_REQUEST {
    char *lun_text;                     /* owned */
    char *clone_id;                     /* owned */
    T_ZUB_CIL_CLONE_SETTABLE *features; /* owned */
} T_ZUB_CIL_CLONE_REQUEST;

/* ---- copy sessions (Ferlin) -------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_FERLIN_SETTINGS {
    uint32_t max_sessions;
    uint32_t checkpoint_minutes;
    uint32_t buffers_per_session;
    uint32_t buffer_size;
} T_ZUB_CIL_FERLIN_SETTINGS;

typedef struct T_ZUB_CIL_FERLIN_INCRINFO {
    int32_t copy_whole_lun;
    uint64_t source_size;
    int32_t marked;
    int64_t *mark_time; /* owned */
    uint64_t blocks_modified;
    uint32_t link_bandwidth_kbps;
    uint32_t effective_bandwidth_kbps;
    int32_t latency_ms;
    int32_t measured_latency_ms;
} T_ZUB_CIL_FERLIN_INCRINFO;

typedef struct T_ZUB_CIL_FERLIN_COPYINFO {
    uint32_t descriptor_id;
    char descriptor_name[65];
    uint8_t source_wwn[16];
    uint64_t blocks_to_copy;
    uint32_t destination_count;
    uint8_t (*destination_wwns)[16]; /* owned */
    int32_t session_status;
    uint32_t initial_throttle;
    uint32_t current_throttle;
    uint64_t transfer_count;
    uint32_t percent_complete;
    int64_t *completion_time; /* owned */
    int32_t failure_status;
    int64_t *start_time; /* owned */
    uint32_t duration_seconds;
    int32_t descriptor_type;
    T_ZUB_CIL_FERLIN_INCRINFO *incremental; /* owned, with its mark time */
    int32_t is_reserved;
    int32_t owner_sp;
} T_ZUB_CIL_FERLIN_COPYINFO;

typedef struct T_ZUB_CIL_FERLIN_DEST {
    uint8_t wwn[16];
    int32_t failure_status;
    uint64_t failure_transfer_count;
    uint32_t failure_percent;
    int64_t *failure_time; /* owned */
    int32_t sync_state;
} T_ZUB_CIL_FERLIN_DEST;

typedef struct T_ZUB_CIL_FERLIN_DESTINFO {
    uint32_t descriptor_id;
    char descriptor_name[65];
    uint32_t destination_count;
    T_ZUB_CIL_FERLIN_DEST *destinations; /* owned, each failure time owned */
} T_ZUB_CIL_FERLIN_DESTINFO;

/* The names the copy-session parsers use for the same records. */
typedef T_ZUB_CIL_FERLIN_COPYINFO T_ZUB_CIL_FERLIN_SESSION;
typedef T_ZUB_CIL_FERLIN_INCRINFO T_ZUB_CIL_FERLIN_INCREMENTAL;
typedef T_ZUB_CIL_FERLIN_DESTINFO T_ZUB_CIL_FERLIN_DEST_INFO;

typedef struct T_ZUB_CIL_FERLIN_HOSTLUN {
    uint8_t wwn[16];
    char physical_drive[48];
    char drive_letter[48];
} T_ZUB_CIL_FERLIN_HOSTLUN;

/* ---- agents, users, domain -------------------------------------------------------------------- */

/* One agent (160 bytes). */
typedef struct T_ZUB_CIL_AGENT {
    char serial[16];
    char agent_revision[15];
    char node[49];
    char prom_revision[11];
    char revision[25];
    int32_t sp;
    uint32_t signature;
    int32_t model;
    uint32_t sp_memory;
    int32_t model_type;
    int32_t cabinet;
    char *model_text; /* owned */
    uint32_t scsi_id;
} T_ZUB_CIL_AGENT;

/* The agent's remote configuration. */
typedef struct T_ZUB_CIL_AGENT_CONFIG {
    char *contact_person; /* owned */
    char *description;    /* owned */
    char **users;         /* owned array of owned texts */
    int32_t user_count;   /* -1: not a privileged user */
    uint32_t polling_interval;
    int32_t users_listed;
} T_ZUB_CIL_AGENT_CONFIG;

/* The change request of the agent configuration. */
typedef struct T_ZUB_CIL_AGENT_CONFIG_CHANGE {
    char *contact_person;   /* owned when made by the default builder */
    char *description;      /* owned */
    char *filename;         /* owned */
    char **users_to_add;    /* owned array of owned texts */
    char **users_to_remove; /* owned array of owned texts */
    uint32_t add_count;     /* all ones: not set */
    uint32_t remove_count;  /* all ones: not set */
    uint32_t interval;      /* 0 and all ones: unchanged */
    uint8_t reload;
} T_ZUB_CIL_AGENT_CONFIG_CHANGE;

typedef struct T_ZUB_CIL_USER_INFO {
    char *user_name; /* owned in a user list */
    uint32_t role;
    uint32_t scope;
    char *password;  /* owned in a user list */
} T_ZUB_CIL_USER_INFO;

typedef struct T_ZUB_CIL_USER_LIST {
    int32_t leading;
    int32_t user_count;
    T_ZUB_CIL_USER_INFO *users; /* owned, with their texts */
} T_ZUB_CIL_USER_LIST;

typedef struct T_ZUB_CIL_DOMAIN_NODE {
    char *name;     /* owned */
    char *address1; /* owned */
    char *address2; /* owned */
} T_ZUB_CIL_DOMAIN_NODE;

typedef struct T_ZUB_CIL_DOMAIN_LITE {
    int32_t node_count;
    T_ZUB_CIL_DOMAIN_NODE *nodes; /* owned, with their texts */
} T_ZUB_CIL_DOMAIN_LITE;

/* A node of the address lists of subnet scans and domain systems. */
typedef struct T_ZUB_CIL_ADDRESS_NODE {
    struct T_ZUB_CIL_ADDRESS_NODE *next; /* owned */
    char *address;                       /* owned */
    char *name;                          /* owned */
} T_ZUB_CIL_ADDRESS_NODE;

typedef struct T_ZUB_CIL_SUBNET_ENTRY {
    char *subnet;                    /* owned */
    char *mask;                      /* owned */
    char *status;                    /* owned */
    T_ZUB_CIL_ADDRESS_NODE *systems; /* owned list */
} T_ZUB_CIL_SUBNET_ENTRY;

typedef struct T_ZUB_CIL_SUBNET_SCAN_STATUS {
    int32_t entry_count;
    T_ZUB_CIL_SUBNET_ENTRY *entries; /* owned, with what they own */
} T_ZUB_CIL_SUBNET_SCAN_STATUS;

typedef struct T_ZUB_CIL_DOMAIN_SYSTEM {
    char *name;                      /* owned */
    char *address1;                  /* owned */
    char *address2;                  /* owned */
    char *role;                      /* owned */
    T_ZUB_CIL_ADDRESS_NODE *members; /* owned list */
} T_ZUB_CIL_DOMAIN_SYSTEM;

typedef struct T_ZUB_CIL_DOMAIN_CONFIG {
    char *domain_name; /* owned */
    char *master;      /* owned */
    int32_t system_count;
    T_ZUB_CIL_DOMAIN_SYSTEM *systems; /* owned, with what they own */
} T_ZUB_CIL_DOMAIN_CONFIG;

/* ---- SPs, software, time ----------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_SP_BASIC {
    int32_t type;
    uint32_t signature;
    char revision[16];
    char serial[16];
    uint32_t memory;
    int32_t sp;
} T_ZUB_CIL_SP_BASIC;

typedef struct T_ZUB_CIL_SP_TIME {
    int32_t sp;
    int64_t time;
} T_ZUB_CIL_SP_TIME;

typedef struct T_ZUB_CIL_SOFTWARE {
    int32_t active_state;
    int32_t commit_required;
    int32_t install_completed;
    int32_t revert_possible;
    int32_t system_software;
    char name[80];
    char revision[20];
} T_ZUB_CIL_SOFTWARE;

typedef struct T_ZUB_CIL_SOFTWARE_STATUS {
    int32_t operation;
    int32_t status;
    uint8_t completed;
} T_ZUB_CIL_SOFTWARE_STATUS;

/* ---- cache ------------------------------------------------------------------------------------- */

/* The SP cache record; the cache change takes the same record, every
 * member left alone at its not-given value. */
typedef struct T_ZUB_CIL_CACHE_INFO {
    uint32_t page_size;            /* " -p"; change: -1 */
    int32_t write_cache_mirrored;
    int32_t sp_read_cache_state;
    int32_t sp_write_cache_state;
    uint32_t low_watermark;        /* " -l" */
    uint32_t high_watermark;       /* " -h" */
    uint32_t unassigned_pages;
    uint32_t system_buffer_a;
    uint32_t system_buffer_b;
    uint32_t spa_read_cache_size;  /* " -rsza" */
    uint32_t spb_read_cache_size;  /* " -rszb" */
    uint32_t spa_write_cache_size; /* " -wsza" */
    uint32_t spb_write_cache_size; /* " -wszb" */
    uint32_t spa_free_memory;
    uint32_t spb_free_memory;
    uint32_t spa_raid3_memory;
    uint32_t spb_raid3_memory;
    int32_t ha_cache_vault;        /* " -hacv"; change: INT_MAX */
    int32_t spa_read_cache_state;  /* " -rca" */
    int32_t spb_read_cache_state;  /* " -rcb" */
    int32_t spa_write_cache_state; /* " -wc" */
    int32_t spb_write_cache_state;
} T_ZUB_CIL_CACHE_INFO;

typedef struct T_ZUB_CIL_CACHE_CARD {
    int32_t hardware_state;
    uint32_t total_memory;
} T_ZUB_CIL_CACHE_CARD;

/* ---- hardware inventory ------------------------------------------------------------------------ */

typedef struct T_ZUB_CIL_ENV_READING {
    int32_t status;
    int32_t present;
    int32_t average;
} T_ZUB_CIL_ENV_READING;

typedef struct T_ZUB_CIL_ENV {
    T_ZUB_CIL_ENV_READING *power;       /* owned */
    T_ZUB_CIL_ENV_READING *temperature; /* owned */
} T_ZUB_CIL_ENV;

/* The sixteen manufacturing texts of a unit, each owned. */
typedef struct T_ZUB_CIL_RESUME {
    char *part_number;
    char *artwork_revision;
    char *assembly_revision;
    char *serial_number;
    char *vendor_part_number;
    char *vendor_artwork_number;
    char *vendor_assembly_number;
    char *vendor_serial_number;
    char *vendor_name;
    char *location_of_manufacture;
    char *year_of_manufacture;
    char *month_of_manufacture;
    char *day_of_manufacture;
    char *assembly_name;
    char *programmable_name;
    char *programmable_revision;
} T_ZUB_CIL_RESUME;

#define ZUB_CIL_RESUME_TEXTS 16

typedef struct T_ZUB_CIL_SP_STATE {
    char letter;
    int32_t state;
} T_ZUB_CIL_SP_STATE;

typedef struct T_ZUB_CIL_FAN {
    char letter;
    int32_t state;
    char name[8];
} T_ZUB_CIL_FAN;

typedef struct T_ZUB_CIL_POWER_SUPPLY {
    char name[8];
    int32_t state;
} T_ZUB_CIL_POWER_SUPPLY;

typedef struct T_ZUB_CIL_BATTERY {
    char letter;
    int32_t state;
    T_ZUB_CIL_ENV *env; /* owned, with its readings */
} T_ZUB_CIL_BATTERY;

typedef struct T_ZUB_CIL_SPS {
    char letter;
    int32_t state;
    int32_t cabling_state;
    T_ZUB_CIL_ENV *env; /* owned, with its readings */
    uint32_t battery_count;
    T_ZUB_CIL_BATTERY *batteries; /* owned, each env owned */
} T_ZUB_CIL_SPS;

typedef struct T_ZUB_CIL_LCC {
    char letter;
    char serial_number[19];
    int32_t state;
    char *revision; /* owned */
    int32_t current_speed;
    int32_t max_speed;
    int32_t kind; /* 1 LCC, 2 ICM */
} T_ZUB_CIL_LCC;

typedef struct T_ZUB_CIL_BBU {
    char name[8];
    int32_t state;
    T_ZUB_CIL_ENV *env; /* owned, with its readings */
} T_ZUB_CIL_BBU;

typedef struct T_ZUB_CIL_RESUME_UNIT {
    int32_t kind;
    char name[12];
    T_ZUB_CIL_RESUME resume;
} T_ZUB_CIL_RESUME_UNIT;

typedef struct T_ZUB_CIL_MGMT_MODULE {
    char name[8];
    int32_t state;
    T_ZUB_CIL_RESUME resume;
} T_ZUB_CIL_MGMT_MODULE;

typedef struct T_ZUB_CIL_CPU_MODULE {
    int32_t sp;
    int32_t state;
    T_ZUB_CIL_RESUME resume;
} T_ZUB_CIL_CPU_MODULE;

typedef struct T_ZUB_CIL_IO_MODULE {
    uint32_t number;
    int32_t sp;
    int32_t state;
    T_ZUB_CIL_RESUME resume;
    char *name; /* owned */
} T_ZUB_CIL_IO_MODULE;

typedef struct T_ZUB_CIL_IO_CARRIER {
    uint32_t number;
    int32_t sp;
    int32_t state;
    int32_t power_status;
    T_ZUB_CIL_RESUME resume;
} T_ZUB_CIL_IO_CARRIER;

typedef struct T_ZUB_CIL_ENCLOSURE {
    int32_t fault;
    int32_t type;
    int32_t bus;
    int32_t enclosure;
    uint32_t fan_count;
    uint32_t lcc_count;
    uint32_t power_supply_count;
    uint32_t sps_count;
    uint32_t sp_count;
    T_ZUB_CIL_FAN *fans;                   /* owned */
    T_ZUB_CIL_LCC *lccs;                   /* owned, each revision owned */
    T_ZUB_CIL_POWER_SUPPLY *power_supplies; /* owned */
    T_ZUB_CIL_SPS *spss;                   /* owned, with what each owns */
    T_ZUB_CIL_SP_STATE *sp_states;         /* owned */
    int32_t current_speed;
    int32_t max_speed;
    int32_t resume_unit_count;
    T_ZUB_CIL_RESUME_UNIT *resume_units; /* owned, with their texts */
    uint32_t mgmt_module_count;
    T_ZUB_CIL_MGMT_MODULE *mgmt_modules; /* owned, with their texts */
    uint32_t cpu_module_count;
    T_ZUB_CIL_CPU_MODULE *cpu_modules;   /* owned, with their texts */
    uint32_t io_module_count;
    T_ZUB_CIL_IO_MODULE *io_modules;     /* owned, with their texts and names */
    uint32_t io_carrier_count;
    T_ZUB_CIL_IO_CARRIER *io_carriers;   /* owned, with their texts */
    T_ZUB_CIL_ENV *env;                  /* owned, with its readings */
    uint32_t bbu_count;
    T_ZUB_CIL_BBU *bbus;                 /* owned, each env owned */
} T_ZUB_CIL_ENCLOSURE;

typedef struct T_ZUB_CIL_PCARD_RESUME {
    T_ZUB_CIL_RESUME resume;
} T_ZUB_CIL_PCARD_RESUME;

typedef struct T_ZUB_CIL_SP_RESUME {
    char sp_name[8];
    T_ZUB_CIL_RESUME resume;
} T_ZUB_CIL_SP_RESUME;

/* ---- disks ------------------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_DISK_POWER {
    int32_t qualified;
    int32_t eligible;
    int32_t state;
} T_ZUB_CIL_DISK_POWER;

typedef struct T_ZUB_CIL_DISK {
    T_ZUB_CIL_DISK_ID *replacement; /* owned, with its name */
    int32_t drive_type;
    int32_t bus;
    int32_t enclosure;
    int32_t disk;
    int32_t state;
    uint64_t remapped_sectors;
    int32_t rg_id;
    uint64_t capacity;
    uint64_t sectors;
    char vendor[10];
    char product[20];
    char revision[12];
    char serial_number[24];
    char *part_number; /* owned */
    uint32_t lun_count;
    uint32_t *luns;        /* owned */
    char *tla_part_number; /* owned */
    int32_t copy_target;
    int32_t current_speed;
    int32_t max_speed;
    T_ZUB_CIL_DISK_POWER *power_saving; /* owned */
    char *disk_name;                    /* owned */
    int32_t percent_copied;
    uint64_t actual_capacity;
    uint64_t user_space_lba;
} T_ZUB_CIL_DISK;

typedef struct T_ZUB_CIL_LOOP_INFO T_ZUB_CIL_LOOP_INFO;

typedef struct T_ZUB_CIL_BE_CONNECTION {
    uint32_t bus;
    uint32_t enclosure;
    int32_t module_slot;
    int32_t physical_port;
    char *slot_name; /* owned */
    int32_t port_combination;
    int32_t second_physical_port;
} T_ZUB_CIL_BE_CONNECTION;

struct T_ZUB_CIL_LOOP_INFO {
    T_ZUB_CIL_BE_CONNECTION *connections; /* owned, each slot name owned */
    uint32_t connection_count;
    int32_t illegal_cross_loop;
    int32_t private_loop_enabled;
    int32_t data_loop_failed_over;
    int32_t command_loop_failed_over;
    int32_t sp_can_fail_over;
};

/* ---- statistics -------------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_SP_STAT {
    uint64_t counter[22];
} T_ZUB_CIL_SP_STAT;

typedef struct T_ZUB_CIL_LUN_STAT_SP {
    uint64_t counter[26];
    int32_t logging_start_time;
    int32_t logging_current_time;
} T_ZUB_CIL_LUN_STAT_SP;

typedef struct T_ZUB_CIL_LUN_KIRN_CACHE {
    uint64_t read_hits;
    uint64_t read_misses;
    uint64_t write_hits;
    uint64_t write_misses;
} T_ZUB_CIL_LUN_KIRN_CACHE;

/* One LUN's statistics: 48 words of 64 bits. */
typedef struct T_ZUB_CIL_LUN_STAT {
    int32_t lun_number;
    uint32_t lun_number_pad;
    uint64_t read_requests;
    uint64_t write_requests;
    uint64_t blocks_read;
    uint64_t blocks_written;
    uint64_t read_cache_hits;
    uint64_t read_cache_misses;
    uint64_t prefetched_blocks;
    uint64_t unused_prefetched_blocks;
    uint64_t write_cache_hits;
    uint64_t forced_flushes;
    uint64_t read_hit_ratio;
    uint64_t write_hit_ratio;
    uint64_t stripe_crossings;
    uint64_t read_histogram[10];
    uint64_t write_histogram[10];
    uint64_t fast_write_count;
    uint64_t busy_ticks;
    uint64_t idle_ticks;
    uint64_t word37;
    uint64_t total_queue_length;
    uint64_t word39;
    uint64_t word40;
    T_ZUB_CIL_LUN_STAT_SP *per_sp; /* owned */
    uint64_t word42;
    uint64_t word43;
    T_ZUB_CIL_LUN_KIRN_CACHE *kirn_cache; /* owned */
    uint64_t average_read_time;
    uint64_t average_write_time;
    uint64_t write_cache_rehits;
} T_ZUB_CIL_LUN_STAT;

/* One disk's statistics (the array is one block). */
typedef struct T_ZUB_CIL_DISK_STAT {
    int32_t disk_id;
    uint64_t read_requests;
    uint64_t write_requests;
    uint64_t reads;
    uint64_t writes;
    uint64_t read_retries;
    uint64_t write_retries;
    uint64_t kbytes_read;
    uint64_t kbytes_written;
    uint64_t service_time;
    uint64_t stripe_crossings;
    uint64_t busy_ticks;
    uint64_t idle_ticks;
    uint64_t nonzero_queue_arrivals;
    uint64_t high_sum_of_seeks;
    uint64_t queue_length;
    int32_t power_log_time;
    uint64_t spinning_ticks;
    uint64_t standby_ticks;
    uint64_t spin_ups;
} T_ZUB_CIL_DISK_STAT;

typedef struct T_ZUB_CIL_POWER_SAVING_INFO {
    uint32_t system_idle_time;
    int32_t global_setting;
} T_ZUB_CIL_POWER_SAVING_INFO;

typedef struct T_ZUB_CIL_POWER_SAVING_STATS {
    int32_t logging_state;
    int64_t enabled_since;
} T_ZUB_CIL_POWER_SAVING_STATS;

/* ---- background verify ------------------------------------------------------------------------- */

/* The background-verify change request. */
typedef struct T_ZUB_CIL_SNIFFER_CHANGE {
    int32_t priority;    /* INT_MAX: not given */
    uint32_t lun;        /* all ones: not given (the change then fails) */
    uint32_t rate;       /* all ones: not given */
    int8_t enable;
    uint8_t clear_reports;
    uint8_t start_verify;
} T_ZUB_CIL_SNIFFER_CHANGE;

typedef struct T_ZUB_CIL_VERIFY_RESULTS {
    uint32_t checksum[2];    /* corrected, uncorrectable */
    uint32_t write_stamp[2];
    uint32_t time_stamp[2];
    uint32_t shed_stamp[2];
    uint32_t coherency[2];
    int32_t verify_state;    /* running section only */
    uint32_t percent_complete;
} T_ZUB_CIL_VERIFY_RESULTS;

typedef struct T_ZUB_CIL_SNIFFER_REPORT {
    uint32_t unit;
    uint32_t rate;
    int32_t priority;
    T_ZUB_CIL_VERIFY_RESULTS *full_totals;     /* owned */
    T_ZUB_CIL_VERIFY_RESULTS *recovery_totals; /* owned */
    T_ZUB_CIL_VERIFY_RESULTS *running;         /* owned */
    T_ZUB_CIL_VERIFY_RESULTS *last_completed;  /* owned */
    uint8_t sniffing_enabled;
} T_ZUB_CIL_SNIFFER_REPORT;

/* ---- event log --------------------------------------------------------------------------------- */

typedef struct T_ZUB_CIL_LOG_ITEM {
    struct T_ZUB_CIL_LOG_ITEM *previous;
    struct T_ZUB_CIL_LOG_ITEM *next;
    int64_t time;
    uint32_t event_code;
    char *device;      /* owned */
    char *description; /* owned */
    uint32_t data1;
    uint32_t data2;
} T_ZUB_CIL_LOG_ITEM;

typedef struct T_ZUB_CIL_LOG {
    int32_t item_count;
    T_ZUB_CIL_LOG_ITEM *first; /* owned, through next */
    T_ZUB_CIL_LOG_ITEM *last;
} T_ZUB_CIL_LOG;


/* ---- control-block texts ------------------------------------------------------------------------ */

/* The record that owned_texts of the control block points to: it owns its
 * first and third members. */
typedef struct T_ZUB_CIL_OWNED_TEXTS {
    char *first;  /* owned */
    char *second; /* borrowed */
    char *third;  /* owned */
} T_ZUB_CIL_OWNED_TEXTS;

/* ---- result-record release ---------------------------------------------------------------------
 * Every release function frees with the system's free what its record
 * owns, then the record or array itself, and answers 0; a NULL record or
 * array frees nothing and answers 0 (ZUB_CilLunChangeFreeDefaultOptions:
 * -16015). Arrays are walked over the first count entries; the count must
 * be the one the producing query gave. Members are set to NULL as they are
 * freed. The control block argument is not used (it may be NULL), except
 * by ZUB_CilFreeCCBNotCILCache. Functions marked "framed" run the library
 * frame: with the test hook armed for their trace name they free nothing
 * and answer -114.
 */
struct T_ZUB_CCB;
struct T_ZUB_ATTR_RECORD;

int ZUB_CilFreeMemory(void *block);
int ZUB_CilFreePoolLunStat(T_ZUB_CIL_LUN_STAT *array, int count);
int ZUB_CilFreeLunStat(T_ZUB_CIL_LUN_STAT *array, int count);
/* Free both non-NULL blocks and set them to NULL. */
void FreeAllSessions(T_ZUB_CIL_SNAP_SESSION_STAT *blocks[2]);
int ZUB_CilEfdCacheInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_EFD_CACHE *record);
int ZUB_CilPowerSavingStatsFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_POWER_SAVING_STATS *record);
int ZUB_CilPowerSavingInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_POWER_SAVING_INFO *record);
int ZUB_CilAutoTierInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_AUTOTIER *record);
/* The disks (and their names) only when the array and its count are both set. */
int ZUB_CilPoolInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_POOL_INFO *record);
int ZUB_CilThinInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_THIN_INFO *record);
int ZUB_CilLunCmpListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LUNCMP *array, int count);
int ZUB_CilPoollunListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_POOLLUN *array, int count);
int ZUB_CilThinlunListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_THINLUN *array, int count);
/* Disk, LUN-number and tier arrays only when their counts are not 0. */
int ZUB_CilFreeStoragePoolList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_POOL *array, int count);
int ZUB_CilMetalunListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_METALUN *array, int count);
int ZUB_CilMetalunInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_METALUN_INFO *record);
void ZUB_CilLunCreateFreeLun_ids(T_ZUB_CIL_LUN_NUMBERS *record);
int ZUB_CilLunCreateFreeDefaultLun(T_ZUB_CIL_LUN_CREATE *record);
int ZUB_CilLunChangeFreeDefaultOptions(T_ZUB_CIL_LUN_CHANGE *record);
int ZUB_CilSnapRollbackListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SNAP_ROLLBACK *array, int count);
/* An initiator's name only for kind 1; the initiators only when hba_count is not 0. */
int ZUB_CilFreeSgs(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SG *array, int count);
int ZUB_CilFreeSnapSessions(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SNAP_SESSION *array, int count);
/* The owned_texts record with its two buffers and the password copy; the
 * cached results stay. ccb must not be NULL. */
int ZUB_CilFreeCCBNotCILCache(struct T_ZUB_CCB *ccb);
/* Nothing at all (not even the array) for a count of 0 or less. */
int ZUB_CilPcardFreeAssetInfo(T_ZUB_CIL_PCARD_RESUME *array, int count);
int ZUB_CilSoftwareFreeStatus(T_ZUB_CIL_SOFTWARE_STATUS *record);
int ZUB_CilSpPortFreeSpeed(T_ZUB_CIL_SPPORT_SPEED *array, int count);
int ZUB_CilSpPortFreeAlpa(T_ZUB_CIL_SPPORT_ALPA *array, int count);
int ZUB_CilSpFreeTime(T_ZUB_CIL_SP_TIME *array, int count);
int ZUB_CilSpFreeNetworkInfo(T_ZUB_CIL_SP_NETWORK *record);
/* The texts of the first record, then the list. */
int ZUB_CilSpFreeAssetInfo(T_ZUB_CIL_SP_RESUME *list);
int ZUB_CilSnifferFreeDefaultChange(T_ZUB_CIL_SNIFFER_CHANGE *record);
int ZUB_CilCacheFreeDefaultChange(T_ZUB_CIL_CACHE_INFO *record);
int ZUB_CilCloneFreeSettableFeatures(T_ZUB_CIL_CLONE_SETTABLE *record);
int ZUB_CilKTZSnapGroupListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_KTZ_SNAP_GROUP *array, int count);
int ZUB_CilKTZSnapListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_KTZ_SNAP *array, int count);
int ZUB_CilKTZSnapFtInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_KTZ_SNAP_FEATURE *record);
int ZUB_CilLunCmpFtInfoFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LUNCMP_FEATURE *record);
/* Unlink item from log and free it (a NULL item changes nothing). */
int ZUB_CilLogItemFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LOG *log, T_ZUB_CIL_LOG_ITEM *item);
int ZUB_CilFreeCloneGroupList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_CLONE_GROUP *array, int count);
int ZUB_CilCloneGroupFreeGroup(T_ZUB_CIL_CLONE_GROUP *record);
int ZUB_CilFreeCloneFeatureList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_CLONE_FEATURE *record);
int ZUB_CilFreeCloneList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_CLONE_GROUP_CLONES *array, int count);
int ZUB_CilCloneFreeClone(T_ZUB_CIL_CLONE_REQUEST *record);
int ZUB_CilArrayRegisterFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_ARRAY_REGISTER *array, int count);
/* A user array only when its count is neither 0 nor all ones (not set). */
int ZUB_CilAgentConfigFreeDefaultConfig(T_ZUB_CIL_AGENT_CONFIG_CHANGE *record);

/* Framed. */
int ZUB_CilFreeObjAttrGet(struct T_ZUB_CCB *ccb, struct T_ZUB_ATTR_RECORD *first);
int ZUB_CilFreeSpPortConnect(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SPPORT_CONNECT *array, int count);
int ZUB_CilFreeSpPort(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SPPORT *array, int count);
int ZUB_CilFreeSoftwareList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SOFTWARE *array, int count);
int ZUB_CilFreeSnapCache(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SNAP_CACHE *array, int count);
int ZUB_CilLunMapFreeInfo(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LUN_MAP *array, int count);
/* Each list only when its count member is not 0. */
int ZUB_CilFreeRg(struct T_ZUB_CCB *ccb, T_ZUB_CIL_RG *array, int count);
int ZUB_CilFreeFibreLoopInfo(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LOOP_INFO *record);
/* extra is freed even when array is NULL. */
int ZUB_CilFreeMirrorGroupList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_MIRROR_GROUP *array, int count, void *extra);
int ZUB_CilFreeMirrorListLog(struct T_ZUB_CCB *ccb, T_ZUB_CIL_MIRROR_LOG *array, int count);
int ZUB_CilFreeMirrorList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_MIRROR *array, int count);
/* The lists of the first record (count not read), then the array. */
int ZUB_CilFreeMirrorInfo(struct T_ZUB_CCB *ccb, T_ZUB_CIL_MIRROR_INFO *array, int count);
int ZUB_CilMetalunFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_METALUN_REQUEST *record);
int ZUB_CilFreeAgent(struct T_ZUB_CCB *ccb, T_ZUB_CIL_AGENT *array, int count);
/* Traced as ZUB_CilFreeElementList; *head is set to NULL. */
int ZUB_CilFreeLunList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LUN_NODE **head);
/* A record's disks only when the array and disk_count are both set. */
int ZUB_CilFreeLun(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LUN *array, int count);
int ZUB_CilFreeDisk(struct T_ZUB_CCB *ccb, T_ZUB_CIL_DISK *array, int count);

/* ---- the LUN and RAID-group listings ---------------------------------------------------------- */

/* "getlun" for all LUNs or the selected ones, as an allocated text the
 * caller frees: 0, -101 without memory. */
int LunBasicConstructCmd(struct T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selectors, int selector_count,
                         uint32_t switches_1, uint32_t switches_2, char **command, uint32_t options);
/* Parse "getlun" output from text (output_mode 1) or stream into a new
 * record array (release with ZUB_CilFreeLun). Re-entrant. */
int LunBasicOutputParser_Job(struct T_ZUB_CCB *ccb, char *text, FILE *stream,
                             const T_ZUB_CIL_OBJ_ID *selectors, int selector_count, int selection_mode,
                             T_ZUB_CIL_LUN **records, int32_t *count, int output_mode);
/* The listing of all LUNs, unread: *mode 0 with *stream, 1 with *text. */
int exe_Lunbasic(struct T_ZUB_CCB *ccb, uint32_t options, FILE **stream, char **text, int *mode);
/* "getrg" output from text (kind 1) or stream into a new record array
 * (release with ZUB_CilFreeRg). */
int RgBasicOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_RG **records,
                        int32_t *count, int kind);
/* The listing of all RAID groups, unread: *kind 0 with *stream, 1 with *text. */
int exe_RgBasic(struct T_ZUB_CCB *ccb, FILE **stream, char **text, int *kind);
/* "storagepool -list" output from text (output_mode 1) or stream into a new
 * record array (release with ZUB_CilFreeStoragePoolList). With names, one
 * record per name in request order, zero-filled when no pool has it. */
/* "metalun -list" output from text (output_mode 1) or stream into a new
 * record array (release with ZUB_CilMetalunListFree); with identifiers, one
 * record per request in order, metalun_number -1 when none matched.
 * Re-entrant: the parallel parser's metaLUN job. */
int MetaLunBasicOutputParser_Job(struct T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *identifiers,
                                 int requested, T_ZUB_CIL_METALUN **records, int32_t *count, int output_mode);
/* The listing of all metaLUNs, unread: *kind 0 with *stream, 1 with *text. */
int exe_MetalunList(struct T_ZUB_CCB *ccb, FILE **stream, char **text, int *kind);
int StoragePoolListOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, const char *const *names,
                                int name_count, T_ZUB_CIL_POOL **records, int32_t *count, int output_mode);
/* The enclosure tree of the asset query; environment: the array's own readings. */
int ZUB_CilFreeArrayAssets(struct T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *array, int count, T_ZUB_CIL_ENV *environment);
/* Traced as ZUB_CilFreePelvikPdevs. */
int ZUB_CilFreePelvikPdevnames(struct T_ZUB_CCB *ccb, T_ZUB_CIL_PELVIK_DEVICE_NAME *names);
int ZUB_CilFreeiUserList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_IUSER *array, int count);
int ZUB_CilFreeiPortGetConfig(struct T_ZUB_CCB *ccb, T_ZUB_CIL_IPORT_CONFIG *array, int count);
int ZUB_CilSnifferFreeReport(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SNIFFER_REPORT *record);
/* Every item through ZUB_CilLogItemFree, last item first, then the log. */
int ZUB_CilLogFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_LOG *log);
int ZUB_CilAgentFreeConfigList(struct T_ZUB_CCB *ccb, T_ZUB_CIL_AGENT_CONFIG *record);
int ZUB_CilMgmtSrvrUserListFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_USER_LIST *record);
int ZUB_CilSubNetScanStatusFree(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SUBNET_SCAN_STATUS *record);
int ZUB_CilFreeDomainLite(struct T_ZUB_CCB *ccb, T_ZUB_CIL_DOMAIN_LITE *record);
int ZUB_CilFreeDomainConfig(struct T_ZUB_CCB *ccb, T_ZUB_CIL_DOMAIN_CONFIG *record);

/* ---- parameter-record defaults -----------------------------------------------------------------
 * Each builder allocates a zero-filled record with every member at its
 * not-given value, stores it through record and answers 0; -16015 for a
 * NULL address; -101 when an allocation fails (what was allocated is
 * released and NULL stored). Each record is released by its partner above.
 */
int ZUB_CilCacheBuildDefaultChange(T_ZUB_CIL_CACHE_INFO **record);
int ZUB_CilSnifferBuildDefaultChange(T_ZUB_CIL_SNIFFER_CHANGE **record);
int ZUB_CilLunChangeBuildDefaultOptions(T_ZUB_CIL_LUN_CHANGE **record);
int ZUB_CilAgentConfigBuildDefaultConfig(T_ZUB_CIL_AGENT_CONFIG_CHANGE **record);
/* raid_type: a key of cilStrRaidType2; it picks the defaults of the first members. */
int ZUB_CilLunCreateBuildDefaultLun(uint32_t raid_type, T_ZUB_CIL_LUN_CREATE **record);
int ZUB_CilCloneGroupBuildDefaultGroup(T_ZUB_CIL_CLONE_GROUP **record);
int ZUB_CilCloneBuildDefaultSettableFeatures(T_ZUB_CIL_CLONE_SETTABLE **record);
int ZUB_CilCloneBuildDefaultClone(T_ZUB_CIL_CLONE_REQUEST **record);
/* Framed; 0 in every case but the test hook (-114): a NULL address leaves
 * everything alone, a failed allocation stores NULL. Released with
 * ZUB_CilMetalunFree. */
int ZUB_CilMetalunBuildDefaultExpand(struct T_ZUB_CCB *ccb, T_ZUB_CIL_METALUN_REQUEST **record);
int ZUB_CilMetalunBuildDefaultModify(struct T_ZUB_CCB *ccb, T_ZUB_CIL_METALUN_REQUEST **record);
int ZUB_CilMetalunBuildDefaultCreate(struct T_ZUB_CCB *ccb, T_ZUB_CIL_METALUN_REQUEST **record);

/* ---- disk identifiers --------------------------------------------------------------------------
 * bit 24 set: the low byte is a bank/slot code, (bank - 'A') * 12 + slot;
 * bits 23..16 bus, 15..8 enclosure, 7..0 disk number or bank/slot code.
 * A bank/slot name is one bank letter 'A'..'V' and a slot 0..11 ("B11").
 */
#define ZUB_CIL_DISK_BANK_SLOT 0x01000000u
#define ZUB_CIL_DISK_BAD_ID    0xffffffffu /* a bank/slot name that is none */

/* The identifier; a non-empty name selects the bank/slot form (disk is then
 * ignored). A name that is not a bank/slot name gives ZUB_CIL_DISK_BAD_ID. */
uint32_t ZUB_CilDiskEncodeId(uint32_t bus, uint32_t enclosure, uint32_t disk, const char *name);
/* Fill bus and enclosure. Disk-number form: fill disk, set *name NULL and
 * answer the disk number. Bank/slot form: leave disk alone, store a new
 * name (free with ZUB_CilFreeMemory) and answer non-zero, or 0 when it
 * cannot be allocated. */
int ZUB_CilDiskDecodeId(uint32_t id, uint32_t *bus, uint32_t *enclosure, uint32_t *disk, char **name);
/* The name of a bank/slot code in a new buffer: 1, or 0 when it cannot be allocated. */
int encodeDiskBankSlot(uint32_t code, char **text);
/* The bank/slot code of a name, or -1 when it is not a bank/slot name. */
int decodeDiskBankSlot(const char *name);

/* "lun -list" output from text (output_mode 1) or stream into a new record
 * array (release with ZUB_CilPoollunListFree). Re-entrant: the parallel
 * parser's pool-LUN job. */
int PoollunListOutputParser_Job(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_POOLLUN **records,
                                int32_t *count, int output_mode);
/* The listing of all pool LUNs, unread: *kind 0 with *stream, 1 with *text. */
int exe_PoollunList(struct T_ZUB_CCB *ccb, uint32_t features, FILE **stream, char **text, int *kind);
/* "thinlun -list" output into a new record array (release with
 * ZUB_CilThinlunListFree); -16015 without a control block. */
int ThinlunOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_THINLUN **records, int32_t *count,
                        int output_mode);
/* The listing of all thin LUNs, unread. */
int exe_ThinlunList(struct T_ZUB_CCB *ccb, FILE **stream, char **text, int *kind);

/* Start the six listings of the device picture under the device-load
 * mutex, then parse each into its result-cache slot. 0 whatever the slots
 * hold (-114 from the test hook). */
int ZUB_CilDevAllInfo_na(struct T_ZUB_CCB *ccb, uint32_t lun_options, int thin_flag, uint32_t pool_lun_options,
                         uint32_t pool_options);
/* ---- LUN and pool-LUN statistics --------------------------------------------------------------- */

/* The "getlun" statistics line (KIRN-cache flag 1 adds " -kirncache") and
 * the pool-LUN line into command: 0, -16015 without a block or buffer,
 * -16037 (command emptied) when the text does not fit size bytes. */
int LunStatConstructCmd(struct T_ZUB_CCB *ccb, char *command, int size, int kirn_cache_f);
int PoolLunStatConstructCmd(struct T_ZUB_CCB *ccb, char *command, int size);
/* The output from text (mode 1) or stream into a new record array (release
 * with ZUB_CilFreeLunStat); *count: the hint on entry (0 or less: none),
 * the number of records on return. On failure none and 0. */
int LunStatOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LUN_STAT **records,
                        int32_t *count, int mode);
int PoolLunStatOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LUN_STAT **records,
                            int32_t *count, int mode);

/* The flash-cache statistics output from text (mode 1) or stream into a new
 * record (release with ZUB_CilFreeMemory): 0, or the code with no record. */
int EfdCacheStatOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                             T_ZUB_CIL_EFD_CACHE_STAT **record);

/* ---- power saving ------------------------------------------------------------------------------ */

/* Mode 1 on, 2 off, 3 the information query into command (512 bytes): 0,
 * or -16027 for another mode with command untouched. */
int ConstructPowerSavingCmd(char *command, int mode);
/* The outputs from text (mode 1) or stream. The reading parsers hand over a
 * new record (release with ZUB_CilPowerSavingInfoFree and
 * ZUB_CilPowerSavingStatsFree) on success, none when its first line never
 * came. */
int ParsePowerSavingOutput_get(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                               T_ZUB_CIL_POWER_SAVING_INFO **record);
int ParsePowerSavingStatsOutput_get(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                                    T_ZUB_CIL_POWER_SAVING_STATS **record);
int ParsePowerSavingOutput_set(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode);
/* ---- locate lights ---------------------------------------------------------------------------- */
typedef struct T_ZUB_CIL_FLASH_ENCLOSURE {
    uint32_t enclosure;
    uint32_t bus;
} T_ZUB_CIL_FLASH_ENCLOSURE;

typedef struct T_ZUB_CIL_FLASH_PORT {
    uint32_t front_end_port;
    uint32_t back_end_port;
    uint32_t port_id;
    uint32_t slot_id;
    int32_t on_board; /* 1: the port sits in the on-board slot */
} T_ZUB_CIL_FLASH_PORT;

typedef struct T_ZUB_CIL_FLASH_MODULE {
    uint32_t module;
    int32_t module_kind; /* 2 on-board, 3 base module, other: numbered */
} T_ZUB_CIL_FLASH_MODULE;

typedef struct T_ZUB_CIL_FLASH_TARGET {
    int32_t port_kind; /* 2 front end, 3 back end, 4 slot and port, 5 mirroring ports */
    T_ZUB_CIL_FLASH_ENCLOSURE *enclosure;
    T_ZUB_CIL_FLASH_PORT *port;
    T_ZUB_CIL_FLASH_MODULE *module;
} T_ZUB_CIL_FLASH_TARGET;
/* ---- storage groups -------------------------------------------------------------------------- */

/* "storagegroup -list" output from text (kind 1) or stream into a new record
 * array (release with ZUB_CilFreeSgs); the outputs are set only on success. */
int SgBasicOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SG **records, int32_t *count,
                        int kind);

/* ---- storage-group changes --------------------------------------------------------------------- */

/* LUN numbers given by the caller: lu_count decimal texts in each array. */
typedef struct T_ZUB_CIL_SG_LUS {
    uint32_t lu_count;
    char **alus;
    char **hlus;
} T_ZUB_CIL_SG_LUS;

/* Add-all reads to_add (ALU and HLU texts); remove-all reads to_remove (HLU texts). */
typedef struct T_ZUB_CIL_SG_LU_REQUEST {
    T_ZUB_CIL_SG_LUS to_add;
    T_ZUB_CIL_SG_LUS to_remove;
} T_ZUB_CIL_SG_LU_REQUEST;

/* The per-LUN report of the list changes: *result gets a new record (absent
 * when nothing was reported) only on success; release with ZUB_CilFreeSgResult. */
int SgAddRemoveAluOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SG_RESULT **result,
                               int kind);
/* Every list, every text and the record (NULL changes nothing). */
int ZUB_CilFreeSgResult(struct T_ZUB_CCB *ccb, T_ZUB_CIL_SG_RESULT *record);
/* ---- pool snapshots and snapshot consistency groups: change requests ---------------------------- */

/* How long the array keeps a pool snapshot. */
typedef struct {
    uint32_t unit; /* 1 hours, 2 days, 3 months, 4 years */
    int32_t value;
} T_ZUB_CIL_KTZ_SNAP_RETENTION;

/* The choices of the allow_* members. */
#define ZUB_CIL_KTZ_YES 1
#define ZUB_CIL_KTZ_NO 2

typedef struct {
    const char *resource;   /* LUN or consistency group; always sent */
    int32_t resource_type;  /* 0 not given, 1 LUN, 2 consistency group */
    const char *name;       /* or NULL */
    const char *description; /* or NULL */
    const T_ZUB_CIL_KTZ_SNAP_RETENTION *retention; /* or NULL */
    int32_t allow_auto_delete; /* ZUB_CIL_KTZ_YES, ZUB_CIL_KTZ_NO, else not given */
    int32_t allow_read_write;
} T_ZUB_CIL_KTZ_SNAP_CREATE;

typedef struct {
    const char *name;
    const char *description;
    const T_ZUB_CIL_KTZ_SNAP_RETENTION *retention;
    int32_t allow_auto_delete;
    int32_t allow_read_write;
} T_ZUB_CIL_KTZ_SNAP_ATTR;

typedef struct {
    const char *backup_name; /* "-bakName", or NULL */
    const char *resource;    /* restore target, or NULL */
} T_ZUB_CIL_KTZ_SNAP_RESTORE;

typedef struct {
    const char *name;
    uint32_t member_count;      /* 0: no member list */
    const char *const *members; /* sent joined by "," as one word */
    const char *description;
    int32_t allow_auto_delete;
} T_ZUB_CIL_KTZ_SNAP_CG_CREATE;

typedef struct {
    const char *name; /* the new name, or NULL */
    const char *description;
    int32_t allow_auto_delete;
} T_ZUB_CIL_KTZ_SNAP_CG_ATTR;

typedef struct {
    uint32_t action; /* 1 add, 2 remove, 3 replace */
    uint32_t member_count;
    const char *const *members;
} T_ZUB_CIL_KTZ_SNAP_CG_MEMBERS;

#ifdef __cplusplus
}

/* Sizes the listings and the statistics merge rely on. */
static_assert(sizeof(T_ZUB_CIL_LUN) == 600, "LUN record");
static_assert(sizeof(T_ZUB_CIL_METALUN) == 48, "metaLUN record");
static_assert(sizeof(T_ZUB_CIL_POOLLUN) == 216, "pool-LUN record");
static_assert(sizeof(T_ZUB_CIL_SNAP_SESSION_STAT) == 320, "session statistics record");
static_assert(offsetof(T_ZUB_CIL_SNAP_SESSION_STAT, cache_pool_reads) == 264, "session statistics counters");
static_assert(sizeof(T_ZUB_CIL_LUN_STAT) == 48 * 8, "LUN statistics record");
static_assert(offsetof(T_ZUB_CIL_LUN_STAT, per_sp) == 41 * 8, "LUN statistics per-SP word");
static_assert(offsetof(T_ZUB_CIL_LUN_STAT, kirn_cache) == 44 * 8, "LUN statistics flash-cache word");
static_assert(sizeof(T_ZUB_CIL_CACHE_INFO) == 22 * 4, "cache record");
static_assert(sizeof(T_ZUB_CIL_OBJ_ID) == 92, "selector");
static_assert(sizeof(T_ZUB_CIL_AGENT) == 160, "agent record");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_RETENTION) == 8, "retention");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_CREATE) == 48, "pool-snapshot create request");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_ATTR) == 32, "pool-snapshot modify request");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_RESTORE) == 16, "pool-snapshot restore options");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_CG_CREATE) == 40, "group create request");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_CG_ATTR) == 24, "group modify request");
static_assert(sizeof(T_ZUB_CIL_KTZ_SNAP_CG_MEMBERS) == 16, "group members request");
static_assert(sizeof(T_ZUB_CIL_SG) == 128, "storage-group record");
static_assert(sizeof(T_ZUB_CIL_SG_LU_REQUEST) == 2 * (8 + 2 * sizeof(void *)), "LUN-list request");
static_assert(sizeof(T_ZUB_CIL_SG_RESULT) == 8 * sizeof(void *), "storage-group result");
static_assert(sizeof(T_ZUB_CIL_FLASH_PORT) == 20, "locate port record");
static_assert(sizeof(T_ZUB_CIL_FLASH_TARGET) == 32, "locate target record");
static_assert(sizeof(T_ZUB_CIL_SP_STAT) == 22 * 8, "SP statistics record");
static_assert(sizeof(T_ZUB_CIL_LUN_STAT_SP) == 26 * 8 + 2 * 4, "LUN statistics per-SP record");
static_assert(sizeof(T_ZUB_CIL_EFD_CACHE_STAT) == 4 * 8, "flash-cache statistics record");
static_assert(sizeof(T_ZUB_CIL_LUN_KIRN_CACHE) == 4 * 8, "LUN flash-cache record");
#endif


/* ---- copy-session arguments (Ferlin actions) ------------------------------------------------ */

/* One copy session: a non-empty name wins over the id. */
typedef struct T_ZUB_CIL_FERLIN_DESCR {
    uint32_t descriptor_id;
    char descriptor_name[65];
} T_ZUB_CIL_FERLIN_DESCR;

/* A LUN by location; it counts when both texts are non-empty. */
typedef struct T_ZUB_CIL_FERLIN_LUNLOC {
    char lun_number[40];
    char storage_system[68];
    const char *device; /* not owned; read by the verification only */
} T_ZUB_CIL_FERLIN_LUNLOC;

/* A LUN by WWN (wins) or by location. */
typedef struct T_ZUB_CIL_FERLIN_LUNREF {
    const T_ZUB_CIL_FERLIN_LUNLOC *location;
    const uint8_t *wwn; /* 16 bytes */
} T_ZUB_CIL_FERLIN_LUNREF;

#define ZUB_CIL_FERLIN_START       0x02u
#define ZUB_CIL_FERLIN_VERIFY      0x04u
#define ZUB_CIL_FERLIN_THROTTLE    0x08u
#define ZUB_CIL_FERLIN_RENAME      0x10u
#define ZUB_CIL_FERLIN_INCREMENTAL 0x20u
#define ZUB_CIL_FERLIN_CHANGESONLY 0x40u
#define ZUB_CIL_FERLIN_RANGE       0x80u

typedef struct T_ZUB_CIL_FERLIN_CREATEOPTS {
    uint32_t flags;
    uint32_t throttle;
    uint32_t link_bandwidth_kbps; /* all ones: not given */
    int32_t latency_ms;           /* -1: not given */
    uint64_t range_offset;
    uint64_t range_length;
} T_ZUB_CIL_FERLIN_CREATEOPTS;

typedef struct T_ZUB_CIL_FERLIN_INCRPARMS {
    int32_t changes_only;
    uint32_t link_bandwidth_kbps; /* all ones: not given */
    int32_t latency_ms;           /* -1: automatic */
} T_ZUB_CIL_FERLIN_INCRPARMS;

typedef struct T_ZUB_CIL_FERLIN_MODIFYOPTS {
    uint32_t flags; /* ZUB_CIL_FERLIN_THROTTLE, ZUB_CIL_FERLIN_RENAME */
    char new_name[65];
    uint32_t throttle;
    const T_ZUB_CIL_FERLIN_INCRPARMS *incremental;
    uint64_t range_offset;
    uint64_t range_length;
} T_ZUB_CIL_FERLIN_MODIFYOPTS;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_CIL_FERLIN_COPYINFO) == 192, "copy-session record");
static_assert(sizeof(T_ZUB_CIL_FERLIN_DESTINFO) == 88, "copy-destination record");
static_assert(sizeof(T_ZUB_CIL_FERLIN_HOSTLUN) == 112, "host copy-utility LUN record");
#endif

/* ---- RAID-group changes ------------------------------------------------------------------------ */

/* The expansion settings of a RAID-group change (operation 1). */
typedef struct T_ZUB_CIL_RG_EXPAND {
    uint32_t priority;  /* key of cilStrRaidPriority */
    uint32_t lex;       /* key of cilStrLowerCaseYesNo */
    uint32_t num_disks;
    char **disks;       /* caller's disk texts */
} T_ZUB_CIL_RG_EXPAND;

/* One RAID-group change; 0x7FFFFFFF: a key not given. */
typedef struct T_ZUB_CIL_RG_CHANGE {
    uint32_t operation; /* 0 defragment, 1 expand, 2 priority, 3 remove flag, 4 trespass,
                           5 copy to hot spare, 7 power saving, 8 copy to disk */
    uint32_t defrag_priority;
    uint32_t defrag_flag;
    T_ZUB_CIL_RG_EXPAND expand;
    uint32_t priority;
    uint32_t rm;
    uint32_t trespass_sp; /* 2 SP A, 3 SP B */
    char disk_id_tobe_hotspared[12];
    uint32_t power_savings; /* 1 on, 2 off */
    char disk_src[12];
    char disk_dest[12];
} T_ZUB_CIL_RG_CHANGE;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_CIL_RG_EXPAND) == 24, "RAID-group expansion");
static_assert(sizeof(T_ZUB_CIL_RG_CHANGE) == 96, "RAID-group change");
static_assert(offsetof(T_ZUB_CIL_RG_CHANGE, disk_dest) == 80, "RAID-group change disks");
#endif

/* ---- host connections and initiator paths ------------------------------------------------------ */

/* Optional settings of a path registration; a flags bit says the field is given. */
typedef struct T_ZUB_CIL_PATH_OPTIONS {
    uint32_t flags;              /* 0x1 failover mode, 0x2 initiator type, 0x4 unit serial number,
                                    0x8 array communication path */
    uint32_t failover_mode;      /* sent as is */
    uint32_t initiator_type;     /* sent as is */
    uint32_t unit_serial_number; /* key of cilStrPort80BehaviorMode */
    uint32_t array_comm_path;    /* key of cilStrCommPathType */
} T_ZUB_CIL_PATH_OPTIONS;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_CIL_PATH_OPTIONS) == 20, "path options");
#endif

/* The per-host report of connect and disconnect: *result gets a new record
 * (absent when nothing was reported) only on success; release with
 * ZUB_CilFreeSgResult. */
#ifdef __cplusplus
extern "C" {
#endif
int SgAddRemoveHostsOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SG_RESULT **result,
                                 int kind);

/* "port -list -hba" output into a new record array, keeping only the
 * initiators that match the filters given (NULL: any). The outputs are set
 * on success, and also after a failed growth of an array: the records read
 * so far are handed out with the growth code, and the caller releases them
 * with ZUB_CilFreeSpPortConnect as usual. */
int SpPortConnectOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, const char *hba_filter,
                              const char *server_filter, T_ZUB_CIL_SPPORT_CONNECT **records, int32_t *count, int kind);

/* ---- port speeds, loop addresses and network settings ------------------------------------------ */

/* The query commands into a 512-byte buffer: 0; the network command
 * -16016 when a per-SP question (selector 2 SP A, 3 SP B) is asked of an
 * array below 6.29.0. */
int SpPortSpeedGetConstructCmd(struct T_ZUB_CCB *ccb, char *command);
int SpPortAlpaGetConstructCmd(struct T_ZUB_CCB *ccb, char *command);
int SpNetworkInfoGetConstructCmd(struct T_ZUB_CCB *ccb, int32_t selector, char *command);
/* The answers into new records (release with ZUB_CilSpPortFreeSpeed,
 * ZUB_CilSpPortFreeAlpa, ZUB_CilSpFreeNetworkInfo), set only on success;
 * after a failed growth of an available-speed list the speed records read
 * so far are handed out with the growth code. */
int SpPortSpeedGetOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SPPORT_SPEED **records,
                               int32_t *count, int kind);
int SpPortAlpaGetOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SPPORT_ALPA **records,
                              int32_t *count, int kind);
int SpNetworkInfoGetOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SP_NETWORK **record,
                                 int kind);
#ifdef __cplusplus
}
#endif

/* ---- disk and SP port statistics ------------------------------------------------------------- */

/* One SP port's counters (the array is one block). */
typedef struct T_ZUB_CIL_PORT_STAT {
    int32_t sp; /* key of cilStrSp0 */
    uint64_t port_id;
    uint64_t reads;
    uint64_t writes;
    uint64_t blocks_read;
    uint64_t blocks_written;
    uint64_t queue_full;
} T_ZUB_CIL_PORT_STAT;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_CIL_PORT_STAT) == 7 * 8, "port statistics");
static_assert(sizeof(T_ZUB_CIL_DISK_STAT) == 20 * 8, "disk statistics");
#endif

/* The "port -list" output from text (mode 1) or stream into a new record
 * array (release with ZUB_CilFreeMemory): 0 or the status with array and
 * count, else the code with *records and *count untouched. */
#ifdef __cplusplus
extern "C" {
#endif
int PortStatsOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_PORT_STAT **records,
                          int32_t *count);

/* "getlog" with the entry count (-n the last n, +n the first n, 0 all) into
 * command: 0, -16015 without a block or buffer, -16037 (command emptied)
 * when the text does not fit size bytes. */
int LogGetConstructCmd(struct T_ZUB_CCB *ccb, int32_t count, char *command, int size);
/* The "getlog" output from text (mode 1) or stream: the log (release with
 * ZUB_CilLogFree) in *log from the first entry line on, none before. */
int LogGetOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LOG **log, int mode);
#ifdef __cplusplus
}
#endif

/* ---- auto-tiering helpers and the relocation controls' parser ---------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif
/* Appends " Sun" ... " Sat" for each set bit of the day mask (bit 0 Sunday)
 * to text (64 bytes, zero-filled by the caller). Answers 0. */
int cilStringScheduleDays(uint32_t day_mask, char *text);
/* The day mask of the day names ("Sun" ... "Sat", case-sensitive) found
 * anywhere in text. */
uint32_t jova_parse_schedule_days(const char *text);
/* The answer of a relocation start, stop, pause or resume from text (mode 1)
 * or stream: 0 or its code. */
int AutoTierRelocCtrlOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode);
#ifdef __cplusplus
}
static_assert(sizeof(T_ZUB_CIL_AT_SCHEDULE) == 64, "auto-tiering schedule");
static_assert(sizeof(T_ZUB_CIL_AT_POOL) == 96, "auto-tiering pool relocation");
static_assert(sizeof(T_ZUB_CIL_AUTOTIER) == 40, "auto-tiering information");
static_assert(sizeof(T_ZUB_CIL_AT_SCHEDULE_SET) == 32, "auto-tiering schedule settings");
static_assert(sizeof(T_ZUB_CIL_AT_RELOC_PARMS) == 32, "relocation pools");
static_assert(sizeof(T_ZUB_CIL_AT_RELOC_START) == 16, "relocation start");
static_assert(sizeof(T_ZUB_CIL_AT_RELOC_STOP) == 24, "relocation stop");
#endif

/* ---- flash-cache create and the information parsers ------------------------------------------- */

/* The flash-cache create request. */
typedef struct T_ZUB_CIL_EFD_REQUEST {
    uint64_t disk_count;
    char **disks;       /* caller's disk texts, sent as they are */
    uint32_t mode;      /* 2 read-only, 3 read/write */
    uint32_t raid_type; /* 4 "r_1", 7 "disk" */
} T_ZUB_CIL_EFD_REQUEST;

#ifdef __cplusplus
extern "C" {
#endif
/* The flash-cache information from text (mode 1) or stream into a new
 * record (ZUB_CilEfdCacheInfoFree): 0, or the code with no record. */
int EfdCacheOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_EFD_CACHE **record);
/* The create (action 1) or destroy (action 2) line into command (512
 * bytes): 0, or -16027 with the line as far as it was composed (never past
 * the buffer). */
int EfdCacheControlConstructCmd(const T_ZUB_CIL_EFD_REQUEST *request, char *command, int action);
/* The answer of a create or destroy from text (mode 1) or stream: 0 or its code. */
int EfdCacheControlOutputParser(struct T_ZUB_CCB *ccb, char *text, FILE *stream, int mode);
#ifdef __cplusplus
}
static_assert(sizeof(T_ZUB_CIL_EFD_REQUEST) == 24, "flash-cache create request");
static_assert(sizeof(T_ZUB_CIL_EFD_CACHE) == 56, "flash-cache information");
static_assert(sizeof(T_ZUB_CIL_LUNCMP) == 64, "compression listing record");
static_assert(sizeof(T_ZUB_CIL_LUNCMP_REQ) == 16, "compression request");
static_assert(sizeof(T_ZUB_CIL_LUNCMP_OPTS) == 16, "compression options");
#endif

/* ---- remote-mirror image changes --------------------------------------------------------------- */

/* The update options of an image (asynchronous mirrors); the CLI variant
 * only asks whether they are given. */
typedef struct T_ZUB_CIL_MIRROR_UPDATE_OPTIONS {
    uint32_t value;
    uint32_t update_kind;
} T_ZUB_CIL_MIRROR_UPDATE_OPTIONS;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_CIL_MIRROR_UPDATE_OPTIONS) == 8, "image update options");
static_assert(sizeof(T_ZUB_CIL_MIRROR_IMAGE_REF) == 24, "image reference");
#endif

#endif /* ZUB_CIL_RECORDS_H */
