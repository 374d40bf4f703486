/*
 * dmnzub_schema.h - records of the base daemon's messages that no other
 * component owns.
 *
 * Each record is laid out at the offsets of its message table; bytes that no
 * member occupies are spelled out as rsv_<offset> and are zero in every
 * record the marshalling makes. Counted arrays are pointers to arrays whose
 * element count sits in the named member or in a <member>_count field. The
 * message and member tables that describe these records, and check them at
 * compile time, are in dmnzub_schema.def.
 *
 * Records that other components own (the device open information and
 * options, the array command blocks) come from their own headers.
 */
#ifndef DMNZUB_SCHEMA_H
#define DMNZUB_SCHEMA_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* gatekeeper_get_request, 96 bytes */
typedef struct gatekeeper_get_request {
    int32_t timeout;
    int32_t port_num;
    int32_t avoid_port_flag;
    int32_t dir_num;
    int32_t avoid_director_flag;
    uint32_t zel_avoid_list_count;  /* element count of zel_avoid_list */
    char **zel_avoid_list;
    uint32_t zel_select_list_count;  /* element count of zel_select_list */
    unsigned char rsv_36[4];
    char **zel_select_list;
    uint32_t gk_avoid_list_count;  /* element count of gk_avoid_list */
    unsigned char rsv_52[4];
    char **gk_avoid_list;
    uint32_t gk_select_list_count;  /* element count of gk_select_list */
    unsigned char rsv_68[4];
    char **gk_select_list;
    uint32_t dir_select_list_count;  /* element count of dir_select_list */
    unsigned char rsv_84[4];
    int32_t *dir_select_list;
} gatekeeper_get_request;

/* remote_zelms in gatekeeper_get_response / local_zelms, 40 bytes */
typedef struct dmn_gkresp_remote_zelms {
    char remote_zelid[13];
    unsigned char rsv_13[1];
    uint16_t zelm_model;
    uint32_t ucode_level;
    uint32_t ucode_date;
    uint32_t checksum;
    unsigned char rsv_28[4];
    int32_t num_hops;
    char ra_group_nums[2];
} dmn_gkresp_remote_zelms;

/* ra_dir_maps in gatekeeper_get_response / local_zelms, 8 bytes */
typedef struct dmn_ra_dir_maps {
    unsigned char ra_group;
    unsigned char rsv_1[3];
    uint32_t director_number;
} dmn_ra_dir_maps;

/* local_zelms in gatekeeper_get_response, 88 bytes */
typedef struct dmn_local_zelms {
    char zelid[13];
    unsigned char rsv_13[1];
    uint16_t zelm_model;
    uint32_t ucode_level;
    uint32_t ucode_date;
    uint32_t checksum;
    unsigned char rsv_28[4];
    uint32_t gatekeeper_list_count;  /* element count of gatekeeper_list */
    unsigned char rsv_36[4];
    char **gatekeeper_list;
    char **gatekeeper_lockname_list;
    uint32_t remote_zelms_count;  /* element count of remote_zelms */
    unsigned char rsv_60[4];
    struct dmn_gkresp_remote_zelms *remote_zelms;
    uint32_t ra_dir_maps_count;  /* element count of ra_dir_maps */
    unsigned char rsv_76[4];
    struct dmn_ra_dir_maps *ra_dir_maps;
} dmn_local_zelms;

/* gatekeeper_get_response, 16 bytes */
typedef struct gatekeeper_get_response {
    uint32_t local_zelms_count;  /* element count of local_zelms */
    unsigned char rsv_4[4];
    struct dmn_local_zelms *local_zelms;
} gatekeeper_get_response;

/* gatekeeper_find_and_open_request, 40 bytes */
typedef struct gatekeeper_find_and_open_request {
    int32_t gk_type;
    uint32_t flags;
    char *array_id;
    char *dev_name;
    struct gatekeeper_get_request *opts;
    struct T_ZUB_OPEN_INFO *dev_info;
} gatekeeper_find_and_open_request;

/* array_info in gatekeeper_find_and_open_response, 40 bytes */
typedef struct dmn_array_info {
    uint32_t ucode_level;
    uint32_t ucode_date;
    uint16_t zelm_model;
    unsigned char rsv_10[6];
    char *gk_zelid;
    uint32_t num_hops;
    unsigned char rsv_28[4];
    unsigned char *ra_group_nums;
} dmn_array_info;

/* gatekeeper_find_and_open_response, 72 bytes */
typedef struct gatekeeper_find_and_open_response {
    char *dev_name;
    uint32_t client_sd;
    unsigned char rsv_12[4];
    struct dmn_array_info array_info;
    uint32_t gkmgt_id;
    uint32_t zelm_dev_num;
    uint16_t zelm_director;
    uint16_t zelm_port;
} gatekeeper_find_and_open_response;

/* deferred_opts in gatekeeper_use_open_gk_request, 16 bytes */
typedef struct dmn_deferred_opts {
    struct gatekeeper_get_request *opts;
    struct T_ZUB_OPEN_INFO *dev_info;
} dmn_deferred_opts;

/* gatekeeper_use_open_gk_request, 48 bytes */
typedef struct gatekeeper_use_open_gk_request {
    int32_t gk_type;
    unsigned char rsv_4[4];
    char *array_id;
    char *dev_name;
    uint32_t client_sd;
    unsigned char rsv_28[4];
    struct dmn_deferred_opts *deferred_opts;
    uint32_t gkmgt_flags;
    uint32_t gkmgt_id;
} gatekeeper_use_open_gk_request;

/* get_topology_state_response, 4 bytes */
typedef struct get_topology_state_response {
    uint32_t flags;
} get_topology_state_response;

/* get_array_info_request, 16 bytes */
typedef struct get_array_info_request {
    char *array_id;
    uint32_t flags;
} get_array_info_request;

/* header in based_hdr_request, 84 bytes */
typedef struct dmn_header {
    uint32_t pid;
    int32_t thrd_id;
    int32_t unique_id;
    uint32_t time;
    char username[65];
} dmn_header;

/* host in based_hdr_request / info, 240 bytes */
typedef struct dmn_host {
    char sysname[32];
    char nodename[64];
    char release[32];
    char version[32];
    char machine[32];
    uint32_t nOsType;
    uint32_t nArchType;
    uint32_t nMajorVerNum;
    uint32_t nMinorVerNum;
    uint32_t nAddlVerNum;
    uint32_t nSubOSType;
    uint32_t nNumProcessors;
    uint32_t nPhysMemMB;
    uint32_t nBootTime;
    unsigned char rsv_228[12];
} dmn_host;

/* info in based_hdr_request, 264 bytes */
typedef struct dmn_info {
    struct dmn_host host;
    uint32_t ip_number;
    char ip_string[16];
    char host_info_valid;
} dmn_info;

/* based_hdr_request, 348 bytes */
typedef struct based_hdr_request {
    struct dmn_header header;
    struct dmn_info info;
} based_hdr_request;

/* zubdev_info, 112 bytes */
typedef struct zubdev_info {
    uint64_t client_sd;
    char device_name[81];
    unsigned char rsv_89[23];
} zubdev_info;

/* open_raw_dev_request, 24 bytes */
typedef struct open_raw_dev_request {
    char *dev_name;
    int32_t mode_flags;
    unsigned char rsv_12[4];
    struct T_ZUB_OPEN_INFO *open_info;
} open_raw_dev_request;

/* emulator_info_request, 1376 bytes */
typedef struct emulator_info_request {
    char emulatingZubVersion[132];
    char executingZubVersion[132];
    char groupName[132];
    char seedFile[256];
    char userNameDisplayable[80];
    char userNameEffective[80];
    char userNameReal[80];
    uint32_t flags;
    struct dmn_host emulatedHost;
    struct dmn_host executingHost;
} emulator_info_request;

/* gkmgt_recovery_data, 48 bytes */
typedef struct gkmgt_recovery_data {
    uint32_t gkmgt_id;
    uint32_t flags;
    int32_t priority;
    unsigned char rsv_12[4];
    char *dev_name;
    char *array_id;
    int32_t num_hops;
    char ra_group_nums[8];
} gkmgt_recovery_data;

/* app_reg in lock_record, 248 bytes */
typedef struct dmn_app_reg {
    char vendor_id[17];
    char app_id[17];
    unsigned char rsv_34[2];
    uint32_t app_rev_major;
    uint32_t app_rev_minor;
    uint32_t app_rev_edit;
    uint32_t app_rev_patch;
    char host_nodename[64];
    unsigned char rsv_116[16];
    char client_nodename[64];
    unsigned char rsv_196[16];
    uint32_t sapi_version;
    uint32_t sapi_patch;
    char user_data[17];
    unsigned char rsv_237[11];
} dmn_app_reg;

/* lock_record, 472 bytes */
typedef struct lock_record {
    int32_t format;
    int32_t lock_type;
    uint16_t lock_number;
    unsigned char rsv_10[2];
    uint32_t lock_holder;
    uint32_t isPersistent;
    unsigned char rsv_20[4];
    struct dmn_app_reg app_reg;
    char username[65];
    unsigned char rsv_337[3];
    uint32_t process_id;
    uint32_t thread_id;
    uint32_t process_unique_id;
    uint32_t process_id_start_time;  /* travels with the width of its type (UINT64), see the schema */
    uint32_t max_lock_duration;
    uint32_t heartbeat_frequency;
    uint32_t heartbeat_miss_factor;
    uint32_t heartbeat_id;
    unsigned char rsv_372[4];
    uint64_t time_of_lock;
    int32_t recorded_on_sfs;
    char quintad_name[64];
    uint32_t quintad_pid;
    uint32_t device_range_start;
    uint32_t device_range_end;
    char use_9220_syscall;
} lock_record;

/* lock_table, 32 bytes */
typedef struct lock_table {
    uint64_t last_updated;
    uint32_t lock_holder_min;
    uint32_t lock_holder_max;
    uint32_t locks_count;  /* element count of locks */
    unsigned char rsv_20[4];
    struct lock_record *locks;
} lock_table;

/* lock_info_request, 16 bytes */
typedef struct lock_info_request {
    uint32_t lock_list_count;  /* element count of lock_list */
    unsigned char rsv_4[4];
    struct lock_record *lock_list;
} lock_info_request;

/* close_gk_request, 16 bytes */
typedef struct close_gk_request {
    struct gatekeeper_use_open_gk_request *open_gk;
    uint32_t flags;
} close_gk_request;

/* tarvik_client, 152 bytes */
typedef struct tarvik_client {
    char client_name[64];
    uint32_t client_id;
    uint32_t tv_status;
    uint32_t srvr_ver;
    unsigned char client_flags;  /* travels with the width of its type (USHORT), see the schema */
    unsigned char close_sd;
    unsigned char rsv_78[2];
    uint32_t tarvik_flags;
    char user_name[32];
    char activity_id[16];
    unsigned char remove_flags;  /* not carried by the daemon schema */
    unsigned char rsv_133[3];
    char bUnusedMarker;
    unsigned char rsv_137[3];
    uint32_t client_sd;
    uint32_t api_client_flags;
    uint32_t call_counter;
} tarvik_client;

/* start_state_request, 20 bytes */
typedef struct start_state_request {
    int32_t state_flags;
    char zelid[13];
} start_state_request;

/* log_message_request, 20 bytes */
typedef struct log_message_request {
    uint32_t now;
    int32_t dated_name;
    int32_t max_num_rb_logs;
    int32_t log_file_retention;
    int32_t check_for_expired_logfiles;
} log_message_request;

/* quintad_handshake_request, 16 bytes */
typedef struct quintad_handshake_request {
    struct based_hdr_request *p_based_handshake;
    struct dmn_app_reg *p_app_reg_data;
} quintad_handshake_request;

/* gm_list_volumes_request, 16 bytes */
typedef struct gm_list_volumes_request {
    int32_t count;
    unsigned char rsv_4[12];
} gm_list_volumes_request;

/* gm_list_volumes_reply, 16 bytes */
typedef struct gm_list_volumes_reply {
    int32_t count;
    unsigned char rsv_4[4];
    char (*pNames)[33];
} gm_list_volumes_reply;

/* gm_list_cg_request, 16 bytes */
typedef struct gm_list_cg_request {
    int32_t cg_size;
    unsigned char rsv_4[12];
} gm_list_cg_request;

/* gm_list_cg_reply, 16 bytes */
typedef struct gm_list_cg_reply {
    int32_t cg_size;
    unsigned char rsv_4[4];
    char (*cg_names)[65];
} gm_list_cg_reply;

/* gm_suspend_rqst, 24 bytes */
typedef struct gm_suspend_rqst {
    int32_t sr_type;
    uint32_t drain_timeout;
    uint32_t resume_timeout;
    uint32_t num_devices;
    char **device_list;
} gm_suspend_rqst;

/* gm_suspend_resp, 8 bytes */
typedef struct gm_suspend_resp {
    uint64_t handle;
} gm_suspend_resp;

/* gm_resume_rqst, 32 bytes */
typedef struct gm_resume_rqst {
    int32_t sr_type;
    unsigned char rsv_4[4];
    uint64_t handle;
    int32_t num_files;
    unsigned char rsv_20[4];
    char **fs_list;
} gm_resume_rqst;

/* cg_handle in gm_open_cg_reply, 84 bytes */
typedef struct dmn_cg_handle {
    int32_t cgh_magic;
    int32_t cgh_index;
    int32_t cgh_fd;
    int32_t cgh_semid;
    char cgh_name[65];
} dmn_cg_handle;

/* gm_open_cg_reply, 84 bytes */
typedef struct gm_open_cg_reply {
    struct dmn_cg_handle cg_handle;
} gm_open_cg_reply;

/* gm_create_cg_reply, 84 bytes */
typedef struct gm_create_cg_reply {
    struct dmn_cg_handle cg_handle;
} gm_create_cg_reply;

/* gm_close_cg_request, 84 bytes */
typedef struct gm_close_cg_request {
    struct dmn_cg_handle cg_handle;
} gm_close_cg_request;

/* gm_delete_cg_request, 88 bytes */
typedef struct gm_delete_cg_request {
    struct dmn_cg_handle cg_handle;
    int32_t cg_flags;
} gm_delete_cg_request;

/* gm_add_to_cg_request, 120 bytes */
typedef struct gm_add_to_cg_request {
    struct dmn_cg_handle cg_handle;
    unsigned char rsv_84[4];
    char *cg_volume;
    char *cg_zelm_id;
    int32_t cg_zelm_dev;
    int32_t cg_ra_group;
    int32_t cg_gate_dev;
    int32_t cg_flags;
} gm_add_to_cg_request;

/* gm_remove_from_cg_request, 112 bytes */
typedef struct gm_remove_from_cg_request {
    int32_t func_type;
    struct dmn_cg_handle cg_handle;
    char *cg_volume;
    char *cg_zelm_id;
    int32_t cg_zelm_dev;
} gm_remove_from_cg_request;

/* gm_query_cg_request, 56 bytes */
typedef struct gm_query_cg_request {
    int32_t func_type;
    unsigned char rsv_4[4];
    char *cg_name;
    int32_t cg_size;
    unsigned char rsv_20[12];
    int32_t cg_meta_size;
    unsigned char rsv_36[20];
} gm_query_cg_request;

/* cg_meta_volumes in gm_query_cg_reply, 16 bytes */
typedef struct dmn_cg_meta_volumes {
    char mv_zelmId[12];
    int32_t mv_zelmDev;
} dmn_cg_meta_volumes;

/* cg_status in gm_query_cg_reply, 4 bytes */
typedef struct dmn_cg_status {
    int32_t cgs_state;
} dmn_cg_status;

/* gm_query_cg_reply, 56 bytes */
typedef struct gm_query_cg_reply {
    int32_t func_type;
    unsigned char rsv_4[4];
    char *cg_name;
    int32_t cg_size;
    unsigned char rsv_20[4];
    char (*cg_volumes)[33];
    int32_t cg_meta_size;
    unsigned char rsv_36[4];
    struct dmn_cg_meta_volumes *cg_meta_volumes;
    struct dmn_cg_status cg_status;
} gm_query_cg_reply;

/* gm_set_timeout_request, 16 bytes */
typedef struct gm_set_timeout_request {
    char *cg_name;
    int32_t cg_timeout;
    int32_t cg_action;
} gm_set_timeout_request;

/* utimes in sfs_service_request, 8 bytes */
typedef struct dmn_utimes {
    uint32_t mod_time_secs;
    uint32_t mod_time_nsecs;
} dmn_utimes;

/* daemon_info in sfs_service_request, 24 bytes */
typedef struct dmn_daemon_info {
    int32_t polling_interval;
    int32_t caching_interval;
    int32_t from_cache;
    int32_t last_sfs_status;
    uint64_t last_update_time;
} dmn_daemon_info;

/* sfs_service_request, 64 bytes */
typedef struct sfs_service_request {
    char *zelid;
    int32_t service_id;
    unsigned char rsv_12[4];
    char *path;
    struct dmn_utimes utimes;
    uint32_t flags;
    unsigned char rsv_36[4];
    struct dmn_daemon_info daemon_info;
} sfs_service_request;

/* pdevs in topology_reply / zelms / pdev_info, 72 bytes */
typedef struct dmn_pdevs {
    unsigned char rsv_0[8];
    int32_t flags;
    int32_t state;
    uint64_t state_timestamp;
    uint64_t ready_timestamp;
    int32_t priority;
    int32_t zelm_dev_num;
    int32_t port_num;
    int32_t dir_num;
    uint32_t bus_num;  /* travels with the width of its type (USHORT), see the schema */
    unsigned char rsv_52[4];
    char *dev_name;
    char *lock_name;
} dmn_pdevs;

/* pdev_info in topology_reply / zelms, 72 bytes */
typedef struct dmn_pdev_info {
    int32_t flags;
    int32_t max_open_gks;
    uint32_t pdevs_count;  /* element count of pdevs */
    unsigned char rsv_12[4];
    struct dmn_pdevs *pdevs;
    uint32_t gatekeepers_count;  /* element count of gatekeepers */
    unsigned char rsv_28[4];
    int32_t *gatekeepers;
    unsigned char rsv_40[32];
} dmn_pdev_info;

/* links in topology_reply / zelms / remote_zelms / paths, 8 bytes */
typedef struct dmn_links {
    int32_t dir_num;
    int32_t rdir_num;
} dmn_links;

/* paths in topology_reply / zelms / remote_zelms, 32 bytes */
typedef struct dmn_paths {
    unsigned char ra_group;
    unsigned char remote_ra_group;
    unsigned char rsv_2[2];
    int32_t ra_group_flags;
    uint32_t num_unique_dirs;
    uint32_t num_unique_rdirs;
    int32_t link_dist_factor;
    uint32_t links_count;  /* element count of links */
    struct dmn_links *links;
} dmn_paths;

/* remote_zelms in topology_reply / zelms, 32 bytes */
typedef struct dmn_topo_remote_zelms {
    char zelm_id[16];
    uint32_t paths_count;  /* element count of paths */
    unsigned char rsv_20[4];
    struct dmn_paths *paths;
} dmn_topo_remote_zelms;

/* directors in topology_reply / zelms, 8 bytes */
typedef struct dmn_directors {
    int32_t dir_num;
    int32_t dir_type;
} dmn_directors;

/* zelms in topology_reply, 96 bytes */
typedef struct dmn_zelms {
    char zelm_id[16];
    int32_t flags;
    uint16_t zelm_model;
    unsigned char rsv_22[2];
    uint32_t ucode_date;
    uint32_t ucode_level;
    uint32_t checksum;
    unsigned char feature_level;
    unsigned char rsv_37[3];
    uint64_t zelavoid_timestamp;
    struct dmn_pdev_info *pdev_info;
    uint32_t remote_zelms_count;  /* element count of remote_zelms */
    unsigned char rsv_60[4];
    struct dmn_topo_remote_zelms *remote_zelms;
    uint32_t directors_count;  /* element count of directors */
    unsigned char rsv_76[4];
    struct dmn_directors *directors;
    unsigned char rsv_88[8];
} dmn_zelms;

/* topology_reply, 96 bytes */
typedef struct topology_reply {
    unsigned char rsv_0[8];
    uint64_t timestamp;
    unsigned char rsv_16[8];
    uint64_t topology_id;
    uint32_t zelms_count;  /* element count of zelms */
    unsigned char rsv_36[4];
    struct dmn_zelms *zelms;
    unsigned char rsv_48[48];
} topology_reply;

/* sfs_xfr_parms, 352 bytes */
typedef struct sfs_xfr_parms {
    char *zelid;
    char *src_filepath;
    char *nfs_filename;
    uint32_t flags;
    unsigned char rsv_28[4];
    uint64_t file_sz;
    uint64_t task_identifier;
    uint32_t file_crc;
    unsigned char rsv_52[4];
    struct dmn_app_reg app_reg;
    char auditlog_activity_id[16];
    char auditlog_username[32];
} sfs_xfr_parms;

/* sfs_xfr_request, 128 bytes */
typedef struct sfs_xfr_request {
    uint32_t eye_catcher;
    unsigned char rsv_4[4];
    char *sfs_filepath;
    uint32_t job_id;
    unsigned char rsv_20[4];
    uint64_t post_time;
    uint64_t timeout;
    int32_t percent_complete;
    int32_t job_status;
    int32_t error_code;
    unsigned char rsv_52[4];
    struct sfs_xfr_parms *xfr_parms;
    char *quintad_name;
    uint32_t total_segments;
    uint32_t segment_id;
    uint32_t segment_size;
    unsigned char rsv_84[4];
    uint64_t bytes_sent;
    uint32_t upload_time;
    uint32_t download_time;
    uint32_t download_lag;
    uint32_t sp_version;
    uint32_t sp_patch;
    uint32_t srv_version;
    uint32_t srv_patch;
} sfs_xfr_request;

/* sfs_xfr_jobs, 16 bytes */
typedef struct sfs_xfr_jobs {
    uint32_t jobs_count;  /* element count of jobs */
    unsigned char rsv_4[4];
    struct sfs_xfr_request *jobs;
} sfs_xfr_jobs;

/* model_data in zub_discover_data / zelm_data, 32 bytes */
typedef struct dmn_model_data {
    char zelm_serial_number[13];
    unsigned char rsv_13[1];
    int16_t zelm_major_model;
    int16_t ucode_minor_level;
    unsigned char rsv_18[2];
    uint32_t impl_crc;
    uint32_t ucode_date;
    int16_t tarvik_version;
} dmn_model_data;

/* quick_config_data in zub_discover_data / zelm_data, 136 bytes */
typedef struct dmn_quick_config_data {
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
    uint32_t flags;
    uint32_t flags2;
} dmn_quick_config_data;

/* impl_data in zub_discover_data / zelm_data, 12 bytes */
typedef struct dmn_impl_data {
    uint32_t impl_crc;
    uint32_t impl_date;
    uint32_t ucode_date;
} dmn_impl_data;

/* fixes in zub_discover_data / zelm_data / syren_data, 8 bytes */
typedef struct dmn_fixes {
    uint32_t fix;
    char revision;
    unsigned char pad[3];
} dmn_fixes;

/* raw_fixes in zub_discover_data / zelm_data / syren_data, 8 bytes */
typedef struct dmn_raw_fixes {
    unsigned char fix_ID[3];
    char revision;
    unsigned char reserved[4];
} dmn_raw_fixes;

/* syren_data in zub_discover_data / zelm_data, 24 bytes */
typedef struct dmn_syren_data {
    uint32_t num_of_fixes;
    uint32_t num_of_raw_fixes;
    struct dmn_fixes *fixes;
    struct dmn_raw_fixes *raw_fixes;
} dmn_syren_data;

/* last_powerup_date in zub_discover_data / zelm_data / detailed_data, 4 bytes */
typedef struct dmn_last_powerup_date {
    unsigned char reserved;
    unsigned char month;
    unsigned char day;
    unsigned char year;
} dmn_last_powerup_date;

/* last_powerup_time in zub_discover_data / zelm_data / detailed_data, 4 bytes */
typedef struct dmn_last_powerup_time {
    unsigned char reserved;
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
} dmn_last_powerup_time;

/* detailed_data in zub_discover_data / zelm_data, 1284 bytes */
typedef struct dmn_detailed_data {
    uint32_t zelm_birth_time;
    uint32_t zelm_time_offset;
    uint32_t impl_date;
    uint32_t number_of_directors;
    uint32_t number_of_disks;
    uint32_t number_of_hypers;
    uint32_t number_of_devices;
    int16_t maximum_number_of_directors;
    unsigned char is_cache_part_enabled;
    unsigned char is_cache_part_stealth_enabled;
    unsigned char is_acofw_enabled;
    unsigned char is_tolmara_enabled;
    unsigned char ip_sec_mode;
    unsigned char dyn_mirror_mode;
    unsigned char zel_disk_lib;
    unsigned char system_type;
    struct dmn_last_powerup_date last_powerup_date;
    struct dmn_last_powerup_time last_powerup_time;
    unsigned char operating_time[8];
    unsigned char rsv_54[2];
    uint32_t last_fast_iml_date;
    uint32_t last_fast_iml_time;
    struct dmn_last_powerup_date last_full_iml_date;
    int16_t secs_to_backup;
    unsigned char raid_system;
    unsigned char vql_system;
    unsigned char vql_t3_system;
    unsigned char vql_multicast_mode;
    unsigned char open_vql_mode;
    unsigned char dynamic_vql_mode;
    unsigned char vql_adaptive_copy;
    unsigned char raid5_mode;
    unsigned char raid_config;
    unsigned char pav_mode;
    unsigned char dynamic_pav;
    unsigned char alias_limit;
    unsigned char acofw_enabled;
    unsigned char vql_concurrent_dvql;
    unsigned char enable_2105_emul;
    unsigned char impl_controller_id;
    unsigned char enable_3990_3;
    unsigned char rsv_87[1];
    uint32_t ra_prim_dirs;
    uint32_t hi_ra_prim_dirs;
    int16_t epack_number;
    unsigned char feature_level;
    unsigned char feature_sub_level;
    uint32_t real_mem_size;
    uint32_t bytes_of_memory;
    uint32_t meta_mbmr_size;
    int16_t meta_stripe_size;
    unsigned char auto_meta;
    unsigned char rsv_115[1];
    uint32_t min_auto_meta_size;
    int16_t vql_max_skew;
    unsigned char rsv_122[2];
    uint32_t ssids[256];
    unsigned char ms_flags;
    unsigned char rsv_1149[3];
    uint32_t system_base_timer;
    unsigned char global_spare_flag;
    unsigned char disaster_control_mode;
    unsigned char lost_write_mode;
    unsigned char pc_life_sign_test;
    unsigned char da_prefetch_mode;
    unsigned char mirror_hot_spare_mode;
    unsigned char vault_enable;
    unsigned char sdbf_enable;
    unsigned char vault_device_flags;
    unsigned char dpr_mode;
    unsigned char concurrent_copy_mode;
    unsigned char controller_type;
    unsigned char dual_copy_mode;
    unsigned char cache_fast_write_mode;
    unsigned char ipsec_mode;
    unsigned char vql_link_domino_mode;
    unsigned char vql_auto_link_recovery;
    unsigned char links_offline_on_powerup;
    unsigned char lru_mode;
    unsigned char lru_count;
    unsigned char lru_rules;
    unsigned char cache_partitioning;
    unsigned char rsv_1178[2];
    uint32_t total_slots;
    uint16_t slots_per_lru[16];
    unsigned char access_control;
    unsigned char cache_partitioning_stealth_mode;
    int16_t impl_fba_flags;
    unsigned char num_bays_side_a;
    unsigned char num_bays_side_b;
    unsigned char zelm_model_name[8];
    uint16_t maid_idle_time_criteria;
    unsigned char maid_flags;
    unsigned char deferred_service_flags;
    unsigned char syscall_qos_flags;
    unsigned char dare_enable;
    unsigned char system_bay_LED_state;
    unsigned char zelm_HW_type;
    unsigned char rsv_1238[2];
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
    unsigned char SBC_model_type;
    unsigned char enhanced_tw;
    uint32_t protection_slots_in_use;
    uint32_t protection_slots_available_to_use;
    unsigned char hp_work_distribution;
    unsigned char snow_work_distribution;
    unsigned char lp_work_distribution;
    unsigned char vql_polling_policy;
} dmn_detailed_data;

/* zelm_data in zub_discover_data, 48 bytes */
typedef struct dmn_zelm_data {
    struct dmn_model_data *model_data;
    struct dmn_quick_config_data *quick_config_data;
    struct dmn_impl_data *impl_data;
    struct dmn_syren_data *syren_data;
    struct dmn_detailed_data *detailed_data;
    uint32_t zelm_current_time;
    int16_t ucode_major_level;
} dmn_zelm_data;

/* dir_data in zub_discover_data, 16 bytes */
typedef struct dmn_dir_data {
    unsigned char director_number;
    unsigned char director_type;
    unsigned char director_state;
    unsigned char rsv_3[1];
    uint32_t director_state_bits;
    uint32_t loop_ids[2];
} dmn_dir_data;

/* disk_data in zub_discover_data, 120 bytes */
typedef struct dmn_discover_disk_data {
    uint16_t da_num;
    uint16_t da_lun;
    unsigned char da_port;
    unsigned char rsv_5[3];
    uint64_t config_capacity;
    uint64_t actual_capacity;
    uint64_t used_blocks;
    uint16_t block_size;
    uint16_t disk_rpm;
    uint16_t flags;
    uint16_t no_of_logic;
    unsigned char disk_be_speed;
    unsigned char physical_group;
    unsigned char scsi_code[4];
    unsigned char vendor_id[8];
    unsigned char product_id[16];
    unsigned char serial_no[16];
    unsigned char part_no[14];
    unsigned char disk_type[7];
    char primary_defects[4];
    char grown_defects[4];
} dmn_discover_disk_data;

/* hyper_data in zub_discover_data, 6 bytes */
typedef struct dmn_hyper_data {
    uint16_t device_number;
    unsigned char da_num;
    unsigned char da_port;
    int16_t da_lun;
} dmn_hyper_data;

/* device_data in zub_discover_data, 8 bytes */
typedef struct dmn_device_data {
    uint32_t device_number;
    unsigned char mirror_mask;
    unsigned char vql_mirror_mask;
} dmn_device_data;

/* discover_status in zub_discover_data, 216 bytes */
typedef struct dmn_discover_status {
    int32_t discover_rc;
    char discover_failed_str[200];
    int16_t failed_syscall_id;
    unsigned char failed_syscall_subcommand;
    unsigned char failed_syscall_subformat;
    unsigned char failed_syscall_transport_rc;
    unsigned char failed_syscall_application_rc;
    unsigned char rsv_210[2];
    int32_t failed_syscall_zub_rc;
} dmn_discover_status;

/* zub_discover_data, 88 bytes */
typedef struct zub_discover_data {
    char quintad_sourced;
    unsigned char rsv_1[7];
    struct dmn_zelm_data *zelm_data;
    uint32_t number_of_dirs;
    unsigned char rsv_20[4];
    struct dmn_dir_data *dir_data;
    uint32_t number_of_disks;
    unsigned char rsv_36[4];
    struct dmn_discover_disk_data *disk_data;
    uint32_t number_of_hypers;
    unsigned char rsv_52[4];
    struct dmn_hyper_data *hyper_data;
    uint32_t number_of_devices;
    unsigned char rsv_68[4];
    struct dmn_device_data *device_data;
    struct dmn_discover_status *discover_status;
} zub_discover_data;

/* disk_data in zub_tarvik_data, 20 bytes */
typedef struct dmn_tarvik_disk_data {
    unsigned char dir;
    unsigned char port;
    uint16_t scsi_tar;
    uint32_t used_blocks_lo;
    uint32_t capacity;
    unsigned char is_port_0;
    unsigned char is_520_llf;
    unsigned char is_hot_spare;
    unsigned char is_xor;
    uint16_t disk_group;
    uint16_t number_of_hypers;
} dmn_tarvik_disk_data;

/* module_data in zub_tarvik_data, 36 bytes */
typedef struct dmn_module_data {
    char name[32];
    uint32_t status_bits;
} dmn_module_data;

/* zub_tarvik_data, 64 bytes */
typedef struct zub_tarvik_data {
    char quintad_sourced;
    unsigned char rsv_1[3];
    uint32_t impl_date;
    uint32_t impl_crc;
    uint32_t ucode_level;
    uint32_t ucode_date;
    uint32_t ucode_crc;
    uint32_t max_hyper_splits;
    char vcmdb_access;
    char raid_s_support;
    char raid_s_members;
    unsigned char rsv_31[1];
    uint32_t num_of_disks;
    unsigned char rsv_36[4];
    struct dmn_tarvik_disk_data *disk_data;
    uint32_t module_data_age;
    uint32_t num_of_env_modules;
    struct dmn_module_data *module_data;
} zub_tarvik_data;

/* zelm_connection_data, 80 bytes */
typedef struct zelm_connection_data {
    char use_serial_number_to_find_route;
    char target_zelm_serial_number[16];
    unsigned char rsv_17[7];
    struct T_ZUB_DEVICE *device;  /* gatekeeper device record; never travels */
    char remote;
    unsigned char vql_group_number;
    unsigned char hop_list[8];
    unsigned char hop_count;
    unsigned char access_id[12];
    unsigned char rsv_55[1];
    uint32_t access_tag;
    unsigned char use_syscall_device_locking;
    unsigned char rsv_61[3];
    uint64_t broker_context;  /* never travels */
    uint32_t sysc_qc_status_bits;
    uint32_t sysc_qc_status_value;
} zelm_connection_data;

/* zub_discover_options, 112 bytes */
typedef struct zub_discover_options {
    struct zelm_connection_data zelm;
    uint32_t data_wanted;
    uint32_t zelm_options;
    uint32_t dir_options;
    uint32_t disk_options;
    uint32_t disk_hyper_options;
    uint32_t device_options;
    uint8_t clean_up_on_failure;  /* bit 0: release the gathered parts on failure; never travels */
    unsigned char rsv_105[7];
} zub_discover_options;

/* zub_tarvik_options, 4 bytes */
typedef struct zub_tarvik_options {
    char skip_cnfg_data;
    char skip_disk_data;
    char skip_env_data;
    char not_discover;
} zub_tarvik_options;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DMNZUB_SCHEMA_H */
