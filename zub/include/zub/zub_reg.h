/*
 * zub_reg.h - host and application registration with the high-end array:
 * the facts a registration record gives of the registering host, and the
 * rules the registration operations share.
 *
 * Host facts come from the host's uname fields and, where those are not
 * enough, from the first line of a fixed system command run through the
 * shell with PATH and LC_ALL set ("isainfo -kv", "getconf LONG_BIT",
 * "uname -p", "grep NCR /etc/system_info 2>&1"). Nothing here is traced.
 */
#ifndef ZUB_REG_H
#define ZUB_REG_H

#include <stddef.h>
#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Operating-system type code of a host reached through the array's
 * service processor, used in place of ZUB_GetOSType. */
#define ZUB_OSTYPE_SERVICE_PROCESSOR 123

/* Architecture code 100..115 of this host; 0 when unknown (or uname fails). */
int ZUB_GetArchType(void);
/* Operating-system type code of this host; 0 when unknown. "Linux" gives
 * 117, or 126 when bit 0 of the session's platform_options is set. */
int ZUB_GetOSType(void);
/* Host-type number 1..9 of an operating-system type code; 0 for none. */
int ZUB_OsType2ChksumHostType(int os_type);
/* 1 when the target array (the remote one when the request goes there)
 * is at microcode level 0x5873 or below: it keeps registrations in the
 * mailbox database; else 0. */
int zub_LegacyArray(const T_ZUB_DEVICE *device, const zub_syscall_parms *p);
/* The build-target byte of registration records: 4. */
int zub_buildTarget(void);
/* Library code of the registration command's status byte: the low byte
 * 1..14 gives -1..-14; 0 and values above 14 give default_code. */
int zub_translate_922b_errs(int default_code, int status);

/* ---- the mailbox registration database of legacy arrays ----
 *
 * Arrays at level 0x5873 and below keep registrations in mailbox 72: an
 * application area of 320 records of 200 bytes at address 0, a client
 * area of 256 records of 256 bytes at 0x10000. Every transfer is checked
 * by the array's checksum (zub_mbx.h). The database has no lock across
 * hosts: two hosts registering at once may overwrite each other's writes.
 */
#define ZUB_REG_MBOX            72
#define ZUB_APPREG_RECORDS      320
#define ZUB_APPREG_REC_LEN      200
#define ZUB_APPREG_AREA         (ZUB_APPREG_RECORDS * ZUB_APPREG_REC_LEN)

/* Registration status codes. */
#define ZUB_APPREG_REGISTERED   401
#define ZUB_APPREG_READY        402
#define ZUB_APPREG_LISTED       403
#define ZUB_APPREG_FOUND        404
#define ZUB_APPREG_NOT_FOUND    405
#define ZUB_APPREG_FREE_FOUND   406
#define ZUB_APPREG_OLDEST_FOUND 407
#define ZUB_APPREG_NOT_FORMATTED (-412)
#define ZUB_APPREG_INVALID_INFO (-413)
#define ZUB_APPREG_REMOTE_REFUSED (-200)

/* Record states. */
#define ZUB_APPREG_IN_USE '0'
#define ZUB_APPREG_FREE   '1'
#define ZUB_APPREG_HEADER '2'

/* One record of the application area: numbers big-endian on the array,
 * host order in memory (ZUB_Endianize_appreg_raw_PTM). */
typedef struct {
    uint16_t rec_len;             /* 200 */
    uint16_t rec_num;             /* 0..319 */
    uint8_t words_valid;          /* 0: feature_words, app_short, app_word3, app_word4 read as 0 */
    char rec_state;               /* ZUB_APPREG_IN_USE, _FREE, _HEADER */
    unsigned char rsv_6[2];
    uint32_t feature_words[6];
    uint32_t host_id;
    char vendor_id[16];           /* fixed: no terminator when full */
    char app_id[16];              /* fixed */
    uint16_t rev_major, rev_minor, rev_edit, rev_patch;
    unsigned char rsv_76[2];
    uint16_t os_type;
    char os_release[10];
    char machine[8];
    char host_name[12];
    char client_name[12];
    uint8_t build_target;
    unsigned char rsv_123;
    uint32_t host_ip;             /* network order, never swapped */
    uint32_t client_ip;
    uint32_t app_word1;
    uint32_t app_word2;
    uint32_t app_flags;
    uint32_t first_reg_time;
    uint32_t last_reg_time;
    unsigned char app_block[16];  /* the first 16 bytes of the info's app_block */
    uint32_t reg_count;
    unsigned char app_data1[8];
    unsigned char app_data2[8];
    uint16_t slot;                /* 0 on the array; the record's number in memory */
    uint16_t app_short;
    uint32_t app_word3;
    uint32_t app_word4;
} T_ZUB_APPREG_RAW;

/* The caller's description of one application (host order). */
typedef struct {
    char vendor_id[17];
    char app_id[17];
    uint16_t rev_major, rev_minor, rev_edit, rev_patch;
    uint32_t vm_flags;
    uint32_t app_word1;
    uint32_t app_word2;
    uint32_t app_flags;
    unsigned char app_block[32];
    unsigned char app_data1[8];
    unsigned char app_data2[8];
    uint32_t feature_words[6];
    uint32_t app_word3;
    uint32_t app_short;           /* low 16 bits used */
    uint32_t app_word4;
    uint8_t build_target;         /* set by the library before every use */
    unsigned char host_addr[16];  /* binary IPv6 form */
    unsigned char client_addr[16];
    char host_name[64];
    char client_name[64];
    uint32_t app_tail;
} T_ZUB_APP_REG_INFO;

/* The call record of a registration, deletion or list. */
typedef struct {
    void *info;                   /* T_ZUB_APP_REG_INFO, or the client info */
    int32_t retention_days;       /* -1: keep all */
    unsigned char carried[24];
    zub_syscall_parms *syscall_parms; /* access id and tag, remote fields, lock flag, array id */
} T_ZUB_APP_PARAMS;

typedef struct {
    int32_t retention_days;       /* only the first item's is used */
    uint32_t reg_time;            /* array time of the registration */
    T_ZUB_APP_REG_INFO info;
} T_ZUB_APP_MULTI_ITEM;

/* The application area in memory, in host order. */
typedef struct {
    uint32_t count;
    T_ZUB_APPREG_RAW rec[ZUB_APPREG_RECORDS];
    zub_syscall_parms *syscall_parms; /* the request block its reads use */
} T_ZUB_APPREG_TABLE;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_APPREG_RAW) == 200, "T_ZUB_APPREG_RAW");
static_assert(offsetof(T_ZUB_APPREG_RAW, host_id) == 32 && offsetof(T_ZUB_APPREG_RAW, vendor_id) == 36 &&
                  offsetof(T_ZUB_APPREG_RAW, rev_major) == 68 && offsetof(T_ZUB_APPREG_RAW, os_type) == 78 &&
                  offsetof(T_ZUB_APPREG_RAW, os_release) == 80 && offsetof(T_ZUB_APPREG_RAW, machine) == 90 &&
                  offsetof(T_ZUB_APPREG_RAW, host_name) == 98 && offsetof(T_ZUB_APPREG_RAW, client_name) == 110 &&
                  offsetof(T_ZUB_APPREG_RAW, build_target) == 122 && offsetof(T_ZUB_APPREG_RAW, host_ip) == 124 &&
                  offsetof(T_ZUB_APPREG_RAW, app_word1) == 132 && offsetof(T_ZUB_APPREG_RAW, first_reg_time) == 144 &&
                  offsetof(T_ZUB_APPREG_RAW, app_block) == 152 && offsetof(T_ZUB_APPREG_RAW, reg_count) == 168 &&
                  offsetof(T_ZUB_APPREG_RAW, app_data1) == 172 && offsetof(T_ZUB_APPREG_RAW, slot) == 188 &&
                  offsetof(T_ZUB_APPREG_RAW, app_short) == 190 && offsetof(T_ZUB_APPREG_RAW, app_word4) == 196,
              "T_ZUB_APPREG_RAW layout");
#endif

/*
 * The application area. Results: the status codes above, or a negative
 * code of the transfers (-300..-305, -101) as they come; -105 a null
 * device or call record. The area is read and repaired in memory on every
 * use: a record whose rec_len, rec_num (320 or more) or slot (320 or more)
 * is out of place is replaced by a free one there. Registering on an area
 * whose header is not formatted formats it in memory and writes the whole
 * area back; so does a registration after the cleaning dropped records.
 *
 * ZUB_AppRegistrationInit_PTM: writes a formatted area; 402.
 * zub_check_app_reg_init_PTM: 402 when record 0 is the header, else -412.
 * zub_app_reg_list_all_PTM: the area read and repaired into the table;
 *   *reformatted (when given) 1 when the header was not there; 403.
 * zub_app_reg_clean_PTM: records in use last registered more than
 *   retention_days (15..365) before the array time are dropped and the
 *   rest renumbered in order; *dropped 1 then; 405.
 * zub_app_reg_find_rec_PTM: the info's record (host and client name on 11
 *   characters, vendor and application id on 16, all case-blind, the four
 *   revision numbers and the build target equal): 404 with the record,
 *   counted as registered again, else 405.
 * zub_app_reg_find_address_PTM: 406 with the first free record's number
 *   in slot, else 405. zub_app_reg_find_old_rec_PTM: 407 with the number
 *   of the record of the oldest last_reg_time, 405 when that time is 0.
 * ZUB_AppRegister_PTM: 401; -413 no host name, application or vendor id;
 *   -200 a remote request through an array of code family 0x66 or below.
 * ZUB_AppRegMultiple_PTM: the items in order, times from the items; 401.
 * ZUB_AppDelete_PTM: frees the application's record; 404, 405 not found.
 */
int ZUB_AppRegistrationInit_PTM(T_ZUB_DEVICE *device, zub_syscall_parms *p);
int zub_check_app_reg_init_PTM(const T_ZUB_APPREG_RAW *table);
void zub_initialize_appreg_recs_PTM(T_ZUB_APPREG_RAW *table);
void ZUB_Endianize_appreg_raw_PTM(T_ZUB_APPREG_RAW *rec);
int zub_app_reg_list_all_PTM(T_ZUB_DEVICE *device, T_ZUB_APPREG_TABLE *table, int *reformatted);
int zub_app_reg_clean_PTM(T_ZUB_DEVICE *device, const T_ZUB_APP_PARAMS *params, T_ZUB_APPREG_TABLE *table,
                          int *dropped);
int zub_app_reg_find_rec_PTM(T_ZUB_DEVICE *device, const T_ZUB_APP_PARAMS *params, T_ZUB_APPREG_TABLE *table,
                             T_ZUB_APPREG_RAW *out);
int zub_app_reg_find_address_PTM(const T_ZUB_APPREG_TABLE *table, T_ZUB_APPREG_RAW *out);
int zub_app_reg_find_old_rec_PTM(const T_ZUB_APPREG_TABLE *table, T_ZUB_APPREG_RAW *out);
void zub_update_appreg_raw_PTM(T_ZUB_DEVICE *device, void *context, const T_ZUB_APP_REG_INFO *info,
                               T_ZUB_APPREG_RAW *rec);
int ZUB_AppRegister_PTM(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params);
int ZUB_AppRegMultiple_PTM(T_ZUB_DEVICE *device, zub_syscall_parms *p, int count, T_ZUB_APP_MULTI_ITEM *items);
int ZUB_AppDelete_PTM(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params);

/* ---- the client area (mailbox 72 from 0x10000, 256 records of 256 bytes) ---- */
#define ZUB_CLIENTREG_RECORDS   256
#define ZUB_CLIENTREG_REC_LEN   256
#define ZUB_CLIENTREG_ADDRESS   0x10000u
#define ZUB_CLIENTREG_AREA      (ZUB_CLIENTREG_RECORDS * ZUB_CLIENTREG_REC_LEN)

/* One client record: the application record's layout with rec_len 256,
 * then the client and third nodes. Every number is converted whatever the
 * record's state, third_ip too (host_ip and client_ip stay as stored). */
typedef struct {
    T_ZUB_APPREG_RAW head;
    uint16_t client_os_type;
    char client_os_release[10];
    char client_machine[8];
    char third_name[12];
    uint32_t third_ip;
    uint16_t third_os_type;
    char third_os_release[10];
    char third_machine[8];
} T_ZUB_CLIENTREG_RAW;

/* The caller's description of a client (host order). */
typedef struct {
    char vendor_id[17];
    char app_id[17];
    uint16_t rev_major, rev_minor, rev_edit, rev_patch;
    uint32_t vm_flags;
    uint32_t app_word1;
    uint32_t app_word2;
    uint32_t app_flags;
    unsigned char app_data1[8];
    unsigned char app_data2[8];
    uint16_t client_os_type;
    char client_os_release[10];
    char client_machine[8];
    uint16_t third_os_type;
    char third_os_release[10];
    char third_machine[8];
    uint32_t feature_words[6];
    uint32_t app_word3;
    uint32_t app_short;
    uint32_t app_word4;
    unsigned char host_addr[16];
    unsigned char client_addr[16];
    unsigned char third_addr[16];
    char host_name[64];
    char client_name[64];
    char third_name[64];
} T_ZUB_CLIENT_REG_INFO;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_CLIENTREG_RAW) == 256, "T_ZUB_CLIENTREG_RAW");
static_assert(offsetof(T_ZUB_CLIENTREG_RAW, client_os_type) == 200 &&
                  offsetof(T_ZUB_CLIENTREG_RAW, third_name) == 220 && offsetof(T_ZUB_CLIENTREG_RAW, third_ip) == 232 &&
                  offsetof(T_ZUB_CLIENTREG_RAW, third_os_type) == 236 &&
                  offsetof(T_ZUB_CLIENTREG_RAW, third_machine) == 248,
              "T_ZUB_CLIENTREG_RAW layout");
#endif

/*
 * ZUB_ClientRegistrationInit_PTM: writes a formatted client area; 402.
 * zub_check_client_init: reads the header record: 402 when it is the
 *   header, -412 when not; a read failure is returned as it came.
 * ZUB_ClientRegister_PTM (client info behind params->info): 401; -200 a
 *   remote request through an array of code family 0x66 or below; 405 no
 *   room. Only a header read that succeeded and shows no header formats
 *   the area.
 */
int ZUB_ClientRegistrationInit_PTM(T_ZUB_DEVICE *device, zub_syscall_parms *p);
int zub_check_client_init(T_ZUB_DEVICE *device, zub_syscall_parms *p);
int ZUB_ClientRegister_PTM(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params);

/* ---- the lists of registered applications and clients ---- */
#define ZUB_APPREG_LIST_ENTRIES 680
#define ZUB_APPREG_LIST_HOSTS   320
#define ZUB_APPREG_HOST_REC_LEN 180
#define ZUB_APPREG_NO_INDEX     255

/* One listed application or client. */
typedef struct {
    uint16_t rec_len;
    uint16_t rec_num;
    uint8_t words_valid;
    char rec_state;
    uint16_t rec_word6;           /* the record's bytes 6-7 */
    char vendor_id[17];
    char app_id[17];
    uint16_t rev_major, rev_minor, rev_edit, rev_patch;
    uint32_t app_word1;
    uint32_t app_word2;
    uint32_t app_flags;
    uint32_t first_reg_time;      /* array time from the mailbox, host time from the command */
    uint32_t last_reg_time;
    uint32_t reg_count;
    unsigned char app_data1[8];
    unsigned char app_data2[8];
    uint16_t slot;
    uint32_t host_index;          /* ZUB_APPREG_NO_INDEX: none */
    uint32_t client_index;
    uint32_t third_index;         /* clients; applications: build_target in its first byte */
    unsigned char rsv_108[4];
    uint32_t app_tail;
    uint16_t app_short;
    unsigned char rsv_118[2];
    uint32_t app_word3;
    uint32_t app_word4;
    uint32_t feature_words[6];
} T_ZUB_APPREG_ENTRY;

/* One node the entries refer to; a non-zero rec_len marks it used. */
typedef struct {
    uint16_t rec_len;
    uint16_t entry_num;
    unsigned char rsv_4;
    char rec_state;
    unsigned char rsv_6[2];
    uint32_t host_id;
    unsigned char rsv_12[2];
    uint16_t os_type;
    char os_release[16];
    char machine[8];
    uint32_t virt_type;
    char virt_text[16];
    uint32_t app_ref_count;
    uint32_t client_ref_count;
    unsigned char addr[16];       /* binary IPv6 form; the mailbox lists fill the last 4 bytes */
    char name[64];
    unsigned char app_block[32];
} T_ZUB_APPREG_HOST;

/* Caller-owned; the host table must come zero-filled. */
typedef struct {
    T_ZUB_APPREG_ENTRY entry[ZUB_APPREG_LIST_ENTRIES];
    T_ZUB_APPREG_HOST host[ZUB_APPREG_LIST_HOSTS];
    uint32_t entry_count;
    uint32_t host_count;
    unsigned char reserved[32];
    zub_syscall_parms *syscall_parms;
} T_ZUB_APPREG_LIST;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_APPREG_ENTRY) == 152 && offsetof(T_ZUB_APPREG_ENTRY, app_word1) == 52 &&
                  offsetof(T_ZUB_APPREG_ENTRY, slot) == 92 && offsetof(T_ZUB_APPREG_ENTRY, host_index) == 96 &&
                  offsetof(T_ZUB_APPREG_ENTRY, app_tail) == 112 && offsetof(T_ZUB_APPREG_ENTRY, app_word3) == 120 &&
                  offsetof(T_ZUB_APPREG_ENTRY, feature_words) == 128,
              "T_ZUB_APPREG_ENTRY layout");
static_assert(sizeof(T_ZUB_APPREG_HOST) == 180 && offsetof(T_ZUB_APPREG_HOST, host_id) == 8 &&
                  offsetof(T_ZUB_APPREG_HOST, os_release) == 16 && offsetof(T_ZUB_APPREG_HOST, virt_type) == 40 &&
                  offsetof(T_ZUB_APPREG_HOST, app_ref_count) == 60 && offsetof(T_ZUB_APPREG_HOST, addr) == 68 &&
                  offsetof(T_ZUB_APPREG_HOST, name) == 84 && offsetof(T_ZUB_APPREG_HOST, app_block) == 148,
              "T_ZUB_APPREG_HOST layout");
#endif

/*
 * ZUB_AppRegList_PTM: the application area's records in use that have a
 *   host name, vendor and application id, with their host and client
 *   nodes; times stay array times. 403; -105 no device or request block.
 *   An unformatted area is formatted in memory only and lists nothing.
 * ZUB_ClientRegList_PTM: the client area's records in use with their
 *   host, client and third nodes; an index is 255 for a node without a
 *   name. 403; -105 no request block. An area whose header reads but is
 *   not formatted is formatted on the array and lists nothing; a failing
 *   read is returned and formats nothing.
 */
int ZUB_AppRegList_PTM(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list);
int ZUB_ClientRegList_PTM(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list);

/* ---- registration on arrays that keep it themselves (command 0x922B) ---- */
#define ZUB_APPREG_REFUSED      408   /* the array's status 0xAB */
#define ZUB_APPREG_INIT_FAILED  (-410)
#define ZUB_APPREG_REC_SIZE     672
#define ZUB_APPREG_FEAT_REC_SIZE 768
#define ZUB_APPREG_FEAT_PAIRS   10    /* the room of a record with features */
#define ZUB_APPREG_FEAT_RESULTS 10    /* the room of a result list */
#define ZUB_APPREG_KIND_APP     0
#define ZUB_APPREG_KIND_CLIENT  1

/* One node of a registration record. */
typedef struct {
    uint8_t present;
    uint8_t node_num;             /* in the array's answers */
    uint16_t os_type;
    uint32_t host_id;             /* host node */
    char machine[8];
    char os_release[16];
    uint32_t virt_type;           /* host node */
    uint32_t app_node;            /* in the answers: non-zero for nodes of applications */
    uint32_t node_value;          /* in the answers */
    unsigned char rsv_44[4];
    char virt_text[16];           /* host node */
    unsigned char addr[16];       /* binary IPv6 form */
    unsigned char app_block[32];  /* host node of an application */
    char name[64];
} T_ZUB_APPREG_NODE;

/* The record of one application or client, in host order until the
 * command builder turns it for the array. */
typedef struct {
    uint8_t kind;                 /* ZUB_APPREG_KIND_* */
    uint8_t build_target;         /* 4 for applications, 0 for clients */
    unsigned char rsv_2[2];
    uint32_t app_word1;
    uint32_t app_word2;
    uint32_t app_flags;
    uint16_t rev_major, rev_minor, rev_edit, rev_patch;
    uint32_t first_reg_time;      /* array time in the answers */
    uint32_t last_reg_time;
    char vendor_id[16];           /* fixed */
    char app_id[16];              /* fixed */
    unsigned char rsv_64[16];
    unsigned char app_data1[8];
    unsigned char app_data2[8];
    uint32_t reg_count;
    unsigned char rsv_100[2];
    uint16_t app_short;
    uint32_t app_word3;
    uint32_t app_word4;
    uint32_t feature_words[6];
    uint32_t app_tail;
    uint8_t host_index;           /* node numbers in the answers; 255 none */
    uint8_t client_index;
    uint8_t third_index;
    unsigned char rsv_143;
    T_ZUB_APPREG_NODE host;
    T_ZUB_APPREG_NODE client;
    T_ZUB_APPREG_NODE third;      /* clients */
} T_ZUB_APPREG_REC;

typedef struct {
    T_ZUB_APPREG_REC rec;
    uint32_t feature_count;
    unsigned char rsv_676[12];
    uint32_t pairs[ZUB_APPREG_FEAT_PAIRS][2];
} T_ZUB_APPREG_FEAT_REC;

/* The caller's features and the array's answers to them. */
typedef struct {
    uint32_t count;               /* at most ZUB_APPREG_FEAT_PAIRS */
    unsigned char rsv_4[12];
    uint32_t pairs[ZUB_APPREG_FEAT_PAIRS + 1][2]; /* room to say one too many */
} T_ZUB_FEATURE_LIST;

typedef struct {
    uint32_t count;
    uint32_t result[ZUB_APPREG_FEAT_RESULTS][4];
} T_ZUB_FEATURE_RESULTS;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_APPREG_NODE) == 176 && offsetof(T_ZUB_APPREG_NODE, virt_type) == 32 &&
                  offsetof(T_ZUB_APPREG_NODE, virt_text) == 48 && offsetof(T_ZUB_APPREG_NODE, addr) == 64 &&
                  offsetof(T_ZUB_APPREG_NODE, app_block) == 80 && offsetof(T_ZUB_APPREG_NODE, name) == 112,
              "T_ZUB_APPREG_NODE layout");
static_assert(sizeof(T_ZUB_APPREG_REC) == 672 && offsetof(T_ZUB_APPREG_REC, vendor_id) == 32 &&
                  offsetof(T_ZUB_APPREG_REC, app_data1) == 80 && offsetof(T_ZUB_APPREG_REC, reg_count) == 96 &&
                  offsetof(T_ZUB_APPREG_REC, app_short) == 102 && offsetof(T_ZUB_APPREG_REC, feature_words) == 112 &&
                  offsetof(T_ZUB_APPREG_REC, app_tail) == 136 && offsetof(T_ZUB_APPREG_REC, host) == 144 &&
                  offsetof(T_ZUB_APPREG_REC, client) == 320 && offsetof(T_ZUB_APPREG_REC, third) == 496,
              "T_ZUB_APPREG_REC layout");
static_assert(sizeof(T_ZUB_APPREG_FEAT_REC) == 768 && offsetof(T_ZUB_APPREG_FEAT_REC, feature_count) == 672 &&
                  offsetof(T_ZUB_APPREG_FEAT_REC, pairs) == 688,
              "T_ZUB_APPREG_FEAT_REC layout");
static_assert(offsetof(T_ZUB_FEATURE_LIST, pairs) == 16, "T_ZUB_FEATURE_LIST layout");
#endif

/*
 * The registration operations. Each picks its path per call: arrays at
 * level 0x5873 and below (zub_LegacyArray) get the mailbox database
 * above, newer ones the registration command. -105: a null device,
 * argument record or request block, before anything is sent.
 *
 * Results of the command path: 402 (initialised), 401 (registered), 403
 * (listed), 405 nothing to list; 408 the array refused (status 0xAB);
 * -410 the initialisation failed; the status byte 1..14 as -1..-14; -413
 * any other refusal. -101 no memory (also an item count of 0 or below).
 *
 * ZUB_App_Feat_Register: at most ZUB_APPREG_FEAT_PAIRS pairs (-112 for
 *   more). When the array answers status 0x40 or 0x01 its results go to
 *   the result list and that status (64 or 1) is returned; more results
 *   than the list holds fill it and give -109. On legacy arrays the
 *   features are not stored.
 * ZUB_AppRegMultiple: items equal in host and client name, vendor and
 *   application id (case-blind) and revision make one record counted
 *   once per item.
 * ZUB_AppDelete: the newer arrays keep no deletion: 0, nothing sent.
 */
int ZUB_AppRegistrationInit(T_ZUB_DEVICE *device, zub_syscall_parms *p);
int ZUB_ClientRegistrationInit(T_ZUB_DEVICE *device, zub_syscall_parms *p);
int ZUB_AppRegister(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params);
int ZUB_ClientRegister(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params);
int ZUB_App_Feat_Register(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params, const T_ZUB_FEATURE_LIST *features,
                          int sub_format, T_ZUB_FEATURE_RESULTS *results);
int ZUB_AppRegMultiple(T_ZUB_DEVICE *device, zub_syscall_parms *p, int count, T_ZUB_APP_MULTI_ITEM *items);
int ZUB_AppRegList(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list);
int ZUB_ClientRegList(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list);
int ZUB_AppDelete(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params);
/* The record of one application from its info (kind 0). */
void ZUB_update_appreg_rec(T_ZUB_DEVICE *device, uint64_t broker_context, T_ZUB_APPREG_REC *rec,
                           const T_ZUB_APP_REG_INFO *info);

/* One registered feature as the array reports it; the numbers are carried
 * as they come, times (time_*) converted to host time. Which members a
 * record fills depends on its format: 80 only in format 0; 124..160 in
 * formats 1 to 7 (152 and 156 from format 5); 164 and 196 in format 7. */
#define ZUB_FEATREG_ITEMS 100
typedef struct {
    uint32_t word0, word4, word8;
    uint32_t time12;
    char name[64];
    char text80[16];
    uint32_t word96, word100, word104;
    uint32_t time108;
    uint32_t word112;
    uint32_t time116;
    uint32_t word120;
    uint32_t word124;
    uint32_t time128;             /* 0 stays 0 */
    uint16_t short132, short134;
    char text136[16];
    uint32_t time152;             /* 0 stays 0 */
    uint32_t word156;
    uint32_t word160;
    unsigned char block164[32];
    uint32_t word196;
} T_ZUB_FEATREG_ITEM;

typedef struct {
    T_ZUB_FEATREG_ITEM item[ZUB_FEATREG_ITEMS];
    uint32_t count;
    zub_syscall_parms *syscall_parms;
} T_ZUB_FEATREG_LIST;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_FEATREG_ITEM) == 200 && offsetof(T_ZUB_FEATREG_ITEM, word96) == 96 &&
                  offsetof(T_ZUB_FEATREG_ITEM, short132) == 132 && offsetof(T_ZUB_FEATREG_ITEM, time152) == 152 &&
                  offsetof(T_ZUB_FEATREG_ITEM, block164) == 164 && offsetof(T_ZUB_FEATREG_ITEM, word196) == 196,
              "T_ZUB_FEATREG_ITEM layout");
#endif

/* ZUB_FeatureRegList: the array's feature records (format 0 below level
 * 0x5875, else 7); 0 on success and on legacy arrays (nothing listed);
 * -105 also without a broker context; the status byte as above. */
int ZUB_FeatureRegList(T_ZUB_DEVICE *device, T_ZUB_FEATREG_LIST *list);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_REG_H */
