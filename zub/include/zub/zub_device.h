/*
 * zub_device.h - the device record and the records that travel with it.
 *
 * T_ZUB_DEVICE is 1256 bytes. Its first ZUB_DEVICE_HEAD_SIZE (380) bytes are
 * the fixed head that the base daemon and its clients exchange raw, in host
 * order, in the device-list stream; everything the head holds is therefore a
 * plain value, never a pointer. Members outside the head are local to the
 * process (names, the RAD state and label area, and every pointer).
 *
 * The option and open-information records are also the base daemon's
 * messages create_dev_list, t_zub_open_open_options and dev_info; their
 * offsets are checked against the message schema as well as here.
 *
 * Ownership: the device layer allocates a device record and its
 * sub-records and releases them all with ZUB_free_device. The inquiry buffer
 * behind inquiry_data holds ZUB_INQUIRY_BUFFER_SIZE bytes, zero-filled;
 * only the first ZEL_INQ_PAGE0_WIRE_LEN bytes travel or are copied.
 */
#ifndef ZUB_DEVICE_H
#define ZUB_DEVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the device head that travel raw (the earlier level has a shorter head). */
#if ZUB_EARLIER_LEVEL
#define ZUB_DEVICE_HEAD_SIZE 281
#else
#define ZUB_DEVICE_HEAD_SIZE 380
#endif
#define ZUB_DEVICE_SIZE      1256
#define ZUB_DEV_NAME_LEN     81   /* device path and partner names: 80 characters and NUL */

/* Standard INQUIRY data: 216 bytes travel and are copied, the tool reads up to 260. */
#define ZEL_INQ_PAGE0_WIRE_LEN  216
#define ZUB_INQUIRY_BUFFER_SIZE 260

typedef struct ZEL_INQ_PAGE0 {
    unsigned char data[ZUB_INQUIRY_BUFFER_SIZE];
} ZEL_INQ_PAGE0;

/* Byte offsets of the maker's own bytes in the standard INQUIRY data. */
#define ZEL_INQ_PRODUCT_ID_OFF   16   /* 16 bytes */
#define ZEL_INQ_PROTECTION_OFF   44   /* 0x04 remote replication, 0x02 primary */
#define ZEL_INQ_DEVFLAGS_OFF     108  /* 0x08 BCV, 0x02 CKD, 0x10 fibre, 0x20 ultra */
#define ZEL_INQ_DEVFLAGS2_OFF    109  /* 0x40 virtual device */
#define ZEL_INQ_DEVFLAGS3_OFF    136  /* 0x10 thin, 0x20 iSCSI */

/* ---- vendor records (sizes as they travel in the device-list stream) ------------------------ */

/* One peer of a midrange LUN: an address of up to 16 bytes and its length. */
typedef struct T_JOVA_PEER {
    unsigned char ip_addr[16];
    unsigned char ip_addr_len;
} T_JOVA_PEER;                                  /* 17 bytes */

/* Midrange-array LUN (also the appliance record). The first 72 bytes travel. */
typedef struct T_Jovantis_DEVICE {
    unsigned char lun_wwn[16];
    char          serial[32];
    unsigned char serial_len;
    unsigned char sp_known;                     /* SP-known flag */
    unsigned char sp;                           /* 0 A, 1 B */
    unsigned char ip_addr_len;                  /* 4 = IPv4 */
    uint16_t      vlu_number;
    uint16_t      lun_number;
    uint32_t      lun_state;                    /* 100 no such LUN, 101 unassigned, 102 assigned */
    unsigned char ip_addr[4];
    uint32_t      port_number;
    uint32_t      peer_count;                   /* byte 68 */
    T_JOVA_PEER **peers;                        /* peer_count pointers */
} T_Jovantis_DEVICE;                            /* 80 bytes */
#define T_JOVANTIS_WIRE_LEN 72

typedef struct T_STORWRKS_DEVICE {
    unsigned char wwn_len;
    unsigned char wwn[128];
    unsigned char sw_id[8];                     /* StorageWorks identifier */
    unsigned char ctrl_id_len;
    char          ctrl_id[145];                 /* controller identifier text */
} T_STORWRKS_DEVICE;                            /* 283 bytes */

typedef struct T_HDS_DEVICE {
    unsigned char wwn_len;
    unsigned char wwn[16];
    unsigned char serial_len;
    char          serial[16];
    char          array_type[10];
    char          array_model[10];
    char          dev_num[9];
} T_HDS_DEVICE;                                 /* 63 bytes */

typedef struct T_S80_DEVICE {
    unsigned char serial_len;
    unsigned char serial[6];
    unsigned char wwn[8];
    char          vendor_id[9];
    unsigned char port_addr[4];
    unsigned char ctrl_addr[4];
    unsigned char rsv_32[5];
} T_S80_DEVICE;                                 /* 37 bytes */

typedef struct T_IBM_SHARK_DEVICE {
    unsigned char wwn_len;
    unsigned char wwn[16];
    unsigned char serial_len;
    char          serial[25];
} T_IBM_SHARK_DEVICE;                           /* 43 bytes */

/* File-server LUN. The first 88 bytes travel, then the addresses and the name text. */
typedef struct T_IDOVANTI_DEVICE {
    uint32_t      section_revision;
    uint32_t      slot_id;
    uint32_t      root_fs_id;
    unsigned char wwn[16];
    char          serial[48];
    unsigned char lun_name_len;                 /* byte 76 */
    unsigned char serial_len;
    unsigned char rsv_78[2];
    uint32_t      ip_count;                     /* byte 80 */
    unsigned char rsv_84[4];
    unsigned char (*ip_addrs)[16];              /* ip_count addresses of 16 bytes */
    char         *lun_name;                     /* "LUN" and the LUN number */
} T_IDOVANTI_DEVICE;                            /* 104 bytes */
#define T_IDOVANTI_WIRE_LEN 88

typedef struct T_NETAPP_DEVICE {
    unsigned char wwn_len;
    unsigned char wwn[16];
    unsigned char serial_len;
    char          serial[22];
} T_NETAPP_DEVICE;                              /* 40 bytes */

typedef struct T_COMPAQ_HSV_DEVICE {
    unsigned char wwn_len;
    unsigned char wwn[16];
} T_COMPAQ_HSV_DEVICE;

/* Storage of other vendors. */
typedef struct T_ZUB_TP_STORAGE_DEVICE {
    uint32_t      wwn_len;
    unsigned char wwn[64];
} T_ZUB_TP_STORAGE_DEVICE;                      /* 68 bytes */

typedef struct T_ZUB_AIX_VDISK_DEVICE {
    uint32_t      backing_kind;
    unsigned char rsv_4[60];
} T_ZUB_AIX_VDISK_DEVICE;

typedef struct T_ZUB_VIRTUAL_DEVICE_MAP {
    unsigned char entry[71];
} T_ZUB_VIRTUAL_DEVICE_MAP;                     /* 71 bytes per entry */

typedef struct T_ZUB_DEVICE_PATH_INFO {
    unsigned char entry[6];
} T_ZUB_DEVICE_PATH_INFO;                       /* 6 bytes per entry */

/* State of file-like access to an array-resident device. */
typedef struct T_ZUB_RAD_STATE {
    uint16_t rad_flag;                          /* non-zero: the state travels */
    uint16_t rsv_2;
    uint32_t rad_size;
    uint32_t rad_position;
    uint32_t rad_usable_blocks;
    uint32_t rad_access_mode;
    uint32_t rsv_20;
} T_ZUB_RAD_STATE;                              /* 24 bytes */

#define ZUB_LABEL_AREA_LEN 320

/* ---- the device record --------------------------------------------------------------------- */

/* Relation role bits (os_relation, mp_relation, vm_relation). */
#define ZUB_REL_PARENT  1
#define ZUB_REL_CHILD   2
#define ZUB_REL_SIBLING 4
#define ZUB_REL_ORPHAN  8
/* btl_valid */
#define ZUB_BTL_BUS     0x01
#define ZUB_BTL_TARGET  0x02
#define ZUB_BTL_LUN     0x04
#define ZUB_BTL_W       0x08
/* cmd_success_bits */
#define ZUB_CMD_OK_ANY      0x01
#define ZUB_CMD_OK_BUFFER   0x02   /* WRITE BUFFER or READ BUFFER */
#define ZUB_CMD_OK_READCAP  0x04
/* connection_type */
#define ZUB_CONN_HOST       0
#define ZUB_CONN_SOCKET     3
#define ZUB_CONN_SP_SOCKET  4
#define ZUB_CONN_USER       5

typedef struct T_ZUB_DEVICE {
    /* -- head: travels raw -- */
    int32_t       fid;                          /* 0: raw descriptor, -1 after a failed open */
    unsigned char isOpen;                       /* 4 */
    unsigned char cmd_success_bits;             /* 5: ZUB_CMD_OK_* */
    unsigned char resource_lock_held;           /* 6 */
    unsigned char io_flag;                      /* 7 */
    unsigned char exclude_flag;                 /* 8 */
    unsigned char rsv_9[3];
    int32_t       open_errno;                   /* 12: errno of a failed open */
    int32_t       socket_sd;                    /* 16: descriptor of a socket device, 0 none */
    int32_t       connection_type;              /* 20: ZUB_CONN_* */
    unsigned char open_failed;                  /* 24: open failed while the list was gathered */
    unsigned char skip_device;                  /* 25 */
    unsigned char rsv_26[2];
    int32_t       capacity_state;               /* 28: 1 read, 2 failed, 0 not read */
    int32_t       cylinders;                    /* 32 */
    int32_t       heads;                        /* 36 */
    int32_t       sectors_per_track;            /* 40 */
    int32_t       capacity_kb;                  /* 44 */
    uint64_t      num_blocks;                   /* 48 */
    int32_t       block_size;                   /* 56 */
    int32_t       inquiry_status;               /* 60: 1 valid */
    unsigned char daemon_list_mark;             /* 64 */
    unsigned char rsv_65;
    uint16_t      os_relation;                  /* 66: towards OS multipathing */
    uint16_t      mp_relation;                  /* 68: towards the multipath driver */
    uint16_t      vm_relation;                  /* 70: towards the volume manager */
    unsigned char btl_valid;                    /* 72: ZUB_BTL_* */
    unsigned char rsv_73;
    int16_t       bus;                          /* 74 */
    int16_t       target;                       /* 76 */
    int16_t       lun;                          /* 78 */
    unsigned char device_wwn[16];               /* 80 */
    uint64_t      volume_size;                  /* 96 */
    int32_t       time_offset;                  /* 104: array clock minus host clock, s; 0 unknown */
    int32_t       sp_protocol_version;          /* 108 */
    unsigned char is_QRV_device;                /* 112 */
    unsigned char rsv_113[7];
    int32_t       ucode_level;                  /* 120 */
    int32_t       zelm_dev_num;                 /* 124 */
    uint16_t      director;                     /* 128 */
    uint16_t      port;                         /* 130 */
    unsigned char rsv_132[4];
    uint32_t      ucode_date;                   /* 136: 0xYYYYMMDD */
    char          zelm_serial_[13];             /* 140: zelm_serial#, 12 characters and NUL */
    unsigned char rsv_153[11];
    uint16_t      zelm_model;                   /* 164 */
    unsigned char rsv_166[2];
    int32_t       sp_client_id;                 /* 168 */
    unsigned char rsv_172[8];
    unsigned char create_client_mode;           /* 180 */
    unsigned char rsv_181[11];
    unsigned char not_gatekeeper;               /* 192: can not be used as a gatekeeper */
    unsigned char rsv_193[2];
    unsigned char label_found;                  /* 195: file-server label found */
    unsigned char jova_flag;                    /* 196: midrange array */
    unsigned char storwrks_flag;                /* 197 */
    unsigned char hds_flag;                     /* 198: HDS/HP */
    unsigned char s80_flag;                     /* 199 */
    unsigned char compaq_flag;                  /* 200: Compaq HSV */
    unsigned char aix_vdisk_flag;               /* 201 */
    unsigned char rsv_202[2];
    int32_t       aix_backing_kind;             /* 204 */
    char          short_serial[11];             /* 208: inquiry bytes 36-43, up to 10 characters */
    unsigned char label_mpfs_flag;              /* 219 */
    uint16_t      label_target;                 /* 220 */
    uint16_t      label_lun;                    /* 222 */
    uint32_t      label_serial;                 /* 224 */
    uint32_t      label_model;                  /* 228 */
    uint32_t      label_maker_type;             /* 232 */
    int32_t       socket_port;                  /* 236: server port of a socket device named without one */
    uint32_t      major_number;                 /* 240: of the device node (get_major_minor) */
    uint32_t      minor_number;                 /* 244 */
    unsigned char rsv_248[8];
    unsigned char sp_flag;                      /* 256: service-processor flag, newer microcode */
    unsigned char rsv_257[3];
    uint32_t      zubdev_word1;                 /* 260: sent byte-reversed in zubdev_info */
    uint32_t      zubdev_word2;                 /* 264: likewise */
    int32_t       daemon_kind;                  /* 268: 0, 101, 102, 103 */
    unsigned char loomvex_flag;                 /* 272: appliance */
    unsigned char rsv_273[2];
    unsigned char shark_flag;                   /* 275: IBM Shark */
    unsigned char dovanti_flag;                 /* 276: file-server LUN */
    unsigned char rsv_277[11];
    uint32_t      vmap_count;                   /* 288: T_ZUB_VIRTUAL_DEVICE_MAP entries */
    uint32_t      gkmgt_flags;                  /* 292 */
    uint32_t      gkmgt_id;                     /* 296 */
    unsigned char rsv_300[4];
    unsigned char netapp_flag;                  /* 304 */
    unsigned char rsv_305[67];
    uint32_t      path_info_count;              /* 372: T_ZUB_DEVICE_PATH_INFO entries */
    unsigned char rsv_376[4];
    /* -- local to the process -- */
    int32_t       client_sd;                    /* 380: the daemon's descriptor of the device */
    char          dev_name[ZUB_DEV_NAME_LEN];   /* device path */
    char          os_partner[ZUB_DEV_NAME_LEN]; /* partner of the OS multipathing relation */
    char          mp_partner[ZUB_DEV_NAME_LEN]; /* partner of the multipath-driver relation */
    char          vm_partner[ZUB_DEV_NAME_LEN]; /* partner of the volume-manager relation */
    T_ZUB_RAD_STATE rad_state;                  /* 708 */
    unsigned char label_area[ZUB_LABEL_AREA_LEN]; /* 732 */
    char          volume_name[44];              /* 1052 */
    char                    *identifier;        /* 1096 */
    ZEL_INQ_PAGE0           *inquiry_data;
    T_Jovantis_DEVICE       *jova;
    T_Jovantis_DEVICE       *loomvex;           /* appliance record */
    T_STORWRKS_DEVICE       *storwrks;
    T_HDS_DEVICE            *hds;
    T_S80_DEVICE            *s80;
    T_IBM_SHARK_DEVICE      *shark;
    T_IDOVANTI_DEVICE       *dovanti;
    T_NETAPP_DEVICE         *netapp;
    T_COMPAQ_HSV_DEVICE     *compaq;
    T_ZUB_TP_STORAGE_DEVICE *tp_storage;
    T_ZUB_AIX_VDISK_DEVICE  *aix_vdisk;
    T_ZUB_VIRTUAL_DEVICE_MAP *vmap;             /* vmap_count entries */
    T_ZUB_DEVICE_PATH_INFO  *path_info;         /* path_info_count entries */
    uint64_t                 broker_context;
    void                    *dmn_conn;          /* T_DMNZUB_CONN_INFO of a daemon-served device */
    void                    *emulation_link;
    void                    *deferred_opts;     /* T_DMN_DEFERRED_OPTS of a pooled gatekeeper */
    void                    *cmd_pair_lock;
} T_ZUB_DEVICE;

/* Caller-owned list header: the builders fill it, the destroy calls free records and array. */
typedef struct T_ZUB_ARRAY_LIST {
    void   **records;                           /* array of record pointers */
    int32_t  count;
    int32_t  rsv_12;
    void    *rsv_16[2];
} T_ZUB_ARRAY_LIST;

/* ---- open information (message dev_info, 264 bytes) ---------------------------------------- */
typedef struct T_ZUB_OPEN_INFO {
    uint64_t max_lba;
    unsigned char rsv_8[4];
    int32_t block_size;
    int32_t debug_level;
    int32_t exec_status;
    int32_t perform_inquiry;
    int32_t perform_read_capacity;
    void *p_private;                            /* never travels; cleared when the record is copied */
    int32_t open_return_code;
    int32_t ZUB_errno;
    int32_t ZUB_log_init_msg_f;
    char ZUB_log_caller_str[72];
    int32_t user_supplied_nexus_f;
    int32_t controller;
    int32_t target;
    int32_t lun;
    char skip_inquiry;
    char skip_readcap;
    char use_throttle_if_available;
    char perform_lock_operation;
    char create_client;
    unsigned char rsv_145[1];
    uint16_t ucode_level;
    int32_t ZUB_return_code;
    int32_t function_type;
    int32_t action_type;
    unsigned char quintad_flags;
    char use_backend_inquiry_data;
    char get_spoofed_inquiry_data;
    unsigned char rsv_163[101];
} T_ZUB_OPEN_INFO;

/* ---- device-list options (message create_dev_list, 936 bytes) ------------------------------ */
typedef struct T_ZUB_VM_CREDENTIALS {
    char valid;
    char username[128];
    char passwd[128];
    char namesp[128];
    char ipaddr[64];
    char port[16];
    unsigned char rsv_465[391];
} T_ZUB_VM_CREDENTIALS;

/* Identifier kinds of dev_ident_type / get_dev_ident. */
#define ZUB_IDENT_DEVICE_NAME 1
#define ZUB_IDENT_NICE_NAME   2
#define ZUB_IDENT_HP_ID       3
#define ZUB_IDENT_VMS_ID      4

typedef struct t_zub_devicelist_options {
    unsigned char dont_open;
    unsigned char skip_read;
    unsigned char skip_inq;
    unsigned char query_only;
    unsigned char query_glim_mark;
    unsigned char query_scan_dir;
    unsigned char query_os_db;
    unsigned char query_registry;
    unsigned char rsv_8[4];
    unsigned char pass_thru_inq_only;
    unsigned char pass_thru_readcap_only;
    uint16_t sort;
    unsigned char printf_dots_f;                /* progress dots */
    unsigned char rsv_17[1];
    uint16_t dev_ident_type;                    /* never travels: ZUB_IDENT_* handed to every open */
    int32_t max_devices;
    unsigned char use_pseudo_names_f;
    unsigned char use_dev_pool;                 /* never travels: open the devices in the DEV_POOL thread pool */
    unsigned char rsv_26[14];
    unsigned char extra_effort_f;
    unsigned char qrv_devices_only;
    unsigned char dovanti;                      /* read the file-server label */
    unsigned char sid;
    unsigned char user_supplied_device_list;
    unsigned char dont_use_device_locks;
    unsigned char find_major_minor;
    unsigned char gather_geometry;
    unsigned char rsv_48[8];
    unsigned char cache_override;
    unsigned char get_win_volumes;
    unsigned char rsv_58[6];
    unsigned char skip_physicaldrive0;
    unsigned char rsv_65[3];
    unsigned char vm_guest_os;
    unsigned char rsv_69[3];
    T_ZUB_VM_CREDENTIALS vm_credentials;
    unsigned char use_backend_inquiry_data;
    unsigned char vm_server;
    unsigned char fail_on_vm_error;
    unsigned char hyperv_guest_os;
    unsigned char get_spoofed_inquiry_data;
} t_zub_devicelist_options;

/* ---- open options (message t_zub_open_open_options, 136 bytes) ------------------------------ */
typedef struct t_zub_open_options {
    uint32_t verbose;
    unsigned char skip_inquiry;
    unsigned char skip_readcap;
    unsigned char get_extdata;
    unsigned char get_geometry;
    unsigned char dont_check_gk;
    unsigned char create_client;
    unsigned char rsv_10[2];
    uint32_t rad_buffer_size;
    uint32_t rad_access_mode;
    unsigned char read_dovanti;
    unsigned char rsv_21[1];
    uint16_t get_dev_ident;
    unsigned char use_backend_inquiry_data;
    unsigned char get_spoofed_inquiry_data;
    unsigned char rsv_26[110];
} t_zub_open_options;

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
#include <type_traits>

static_assert(sizeof(void *) == 8, "records are laid out for 64-bit pointers");
static_assert(sizeof(T_ZUB_DEVICE) == ZUB_DEVICE_SIZE, "T_ZUB_DEVICE size");
static_assert(std::is_standard_layout<T_ZUB_DEVICE>::value, "T_ZUB_DEVICE layout");
static_assert(offsetof(T_ZUB_DEVICE, client_sd) == 380, "no member of the process before the head ends");
static_assert(offsetof(T_ZUB_DEVICE, identifier) >= 380, "no pointer in the head");
#define ZUB_DEV_AT(m, off) static_assert(offsetof(T_ZUB_DEVICE, m) == (off), "T_ZUB_DEVICE " #m)
ZUB_DEV_AT(fid, 0);            ZUB_DEV_AT(isOpen, 4);          ZUB_DEV_AT(open_errno, 12);
ZUB_DEV_AT(connection_type, 20); ZUB_DEV_AT(open_failed, 24);  ZUB_DEV_AT(skip_device, 25);
ZUB_DEV_AT(capacity_state, 28); ZUB_DEV_AT(capacity_kb, 44);   ZUB_DEV_AT(num_blocks, 48);
ZUB_DEV_AT(block_size, 56);    ZUB_DEV_AT(inquiry_status, 60); ZUB_DEV_AT(daemon_list_mark, 64);
ZUB_DEV_AT(os_relation, 66);   ZUB_DEV_AT(mp_relation, 68);    ZUB_DEV_AT(vm_relation, 70);
ZUB_DEV_AT(btl_valid, 72);     ZUB_DEV_AT(bus, 74);            ZUB_DEV_AT(target, 76);
ZUB_DEV_AT(lun, 78);           ZUB_DEV_AT(is_QRV_device, 112); ZUB_DEV_AT(ucode_level, 120);
ZUB_DEV_AT(zelm_dev_num, 124); ZUB_DEV_AT(director, 128);      ZUB_DEV_AT(port, 130);
ZUB_DEV_AT(ucode_date, 136);   ZUB_DEV_AT(zelm_serial_, 140);  ZUB_DEV_AT(zelm_model, 164);
ZUB_DEV_AT(sp_client_id, 168); ZUB_DEV_AT(create_client_mode, 180); ZUB_DEV_AT(not_gatekeeper, 192);
ZUB_DEV_AT(label_found, 195);  ZUB_DEV_AT(jova_flag, 196);     ZUB_DEV_AT(storwrks_flag, 197);
ZUB_DEV_AT(hds_flag, 198);     ZUB_DEV_AT(s80_flag, 199);      ZUB_DEV_AT(compaq_flag, 200);
ZUB_DEV_AT(aix_vdisk_flag, 201); ZUB_DEV_AT(aix_backing_kind, 204); ZUB_DEV_AT(sp_flag, 256);
ZUB_DEV_AT(socket_port, 236);  ZUB_DEV_AT(major_number, 240); ZUB_DEV_AT(minor_number, 244);
ZUB_DEV_AT(zubdev_word1, 260); ZUB_DEV_AT(zubdev_word2, 264);  ZUB_DEV_AT(daemon_kind, 268);
ZUB_DEV_AT(loomvex_flag, 272); ZUB_DEV_AT(shark_flag, 275);    ZUB_DEV_AT(dovanti_flag, 276);
ZUB_DEV_AT(vmap_count, 288);   ZUB_DEV_AT(gkmgt_flags, 292);   ZUB_DEV_AT(gkmgt_id, 296);
ZUB_DEV_AT(netapp_flag, 304);  ZUB_DEV_AT(path_info_count, 372);
#undef ZUB_DEV_AT
static_assert(sizeof(((T_ZUB_DEVICE *)0)->zelm_serial_) == 13, "zelm_serial# size");
static_assert(sizeof(((T_ZUB_DEVICE *)0)->rad_state) == 24, "RAD state size");

static_assert(sizeof(ZEL_INQ_PAGE0) >= 260 && sizeof(ZEL_INQ_PAGE0) >= ZEL_INQ_PAGE0_WIRE_LEN,
              "the tool reads up to 260 bytes of inquiry data");
static_assert(sizeof(T_JOVA_PEER) == 17, "midrange peer entry");
static_assert(sizeof(T_Jovantis_DEVICE) == 80, "T_Jovantis_DEVICE");
static_assert(offsetof(T_Jovantis_DEVICE, peer_count) == 68, "midrange entry count");
static_assert(offsetof(T_Jovantis_DEVICE, peers) == T_JOVANTIS_WIRE_LEN, "midrange scalar part");
static_assert(sizeof(T_STORWRKS_DEVICE) == 283, "T_STORWRKS_DEVICE");
static_assert(sizeof(T_HDS_DEVICE) == 63, "T_HDS_DEVICE");
static_assert(sizeof(T_S80_DEVICE) == 37, "T_S80_DEVICE");
static_assert(sizeof(T_IBM_SHARK_DEVICE) == 43, "T_IBM_SHARK_DEVICE");
static_assert(sizeof(T_IDOVANTI_DEVICE) == 104, "T_IDOVANTI_DEVICE");
static_assert(offsetof(T_IDOVANTI_DEVICE, lun_name_len) == 76, "file-server text length");
static_assert(offsetof(T_IDOVANTI_DEVICE, ip_count) == 80, "file-server entry count");
static_assert(offsetof(T_IDOVANTI_DEVICE, ip_addrs) == T_IDOVANTI_WIRE_LEN, "file-server scalar part");
static_assert(sizeof(T_NETAPP_DEVICE) == 40, "T_NETAPP_DEVICE");
static_assert(sizeof(T_ZUB_TP_STORAGE_DEVICE) == 68, "T_ZUB_TP_STORAGE_DEVICE");
static_assert(sizeof(T_ZUB_VIRTUAL_DEVICE_MAP) == 71, "T_ZUB_VIRTUAL_DEVICE_MAP");
static_assert(sizeof(T_ZUB_DEVICE_PATH_INFO) == 6, "T_ZUB_DEVICE_PATH_INFO");
static_assert(sizeof(T_ZUB_RAD_STATE) == 24, "T_ZUB_RAD_STATE");

static_assert(sizeof(T_ZUB_OPEN_INFO) == 264, "T_ZUB_OPEN_INFO");
static_assert(sizeof(T_ZUB_VM_CREDENTIALS) == 856, "vm_credentials");
static_assert(sizeof(t_zub_devicelist_options) == 936, "t_zub_devicelist_options");
static_assert(offsetof(t_zub_devicelist_options, dev_ident_type) == 18, "dev_ident_type");
static_assert(offsetof(t_zub_devicelist_options, use_dev_pool) == 25, "use_dev_pool");
static_assert(sizeof(t_zub_open_options) == 136, "t_zub_open_options");
#endif /* __cplusplus */

#endif /* ZUB_DEVICE_H */
