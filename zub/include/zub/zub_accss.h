/*
 * zub_accss.h - the high-end array's access-control database: the command
 * layer that chooses the command family and record layout per device and
 * translates the array's status byte into library codes.
 *
 * Results: 0 on success; negative library codes on failure. A non-zero
 * status byte replaces the command's own result: the status tables give
 * -1010 .. -1092, -1102, -35 or -32, and a status byte that no row names
 * comes back unchanged as a positive code (0x83 gives 131, 0x82 without
 * the detail 0x31 gives 130). Callers treat positive results as the
 * array's answer, not as failure.
 */
#ifndef ZUB_ACCSS_H
#define ZUB_ACCSS_H

#include <stddef.h>
#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sub-format values of the two record layouts. */
#define ZUB_ADB_NARROW 0 /* 8-character names: level byte 0x71 or lower */
#define ZUB_ADB_WIDE 1   /* 32-character names: level byte above 0x71 */

/* The family choice of one operation. The level byte is the low byte of
 * the request's remote_ucode_version for a remote request (hop list or
 * remote flag), else of the device's microcode level. *wide_f is 1 above
 * 0x71; *f9223_f is 1 when ZUB_ENABLE_9223 is set, the level byte is above
 * 0x75 and fix 63703 is installed with a state above 1 (an array command
 * of its own, run on every call while the other conditions hold). Either
 * out pointer may be null. 0; -105 null device or request. Untraced. */
int get_access_syscall_info(T_ZUB_DEVICE *device, const zub_syscall_parms *p, int *wide_f, int *f9223_f);

/* The status tables: the code of a status byte and its detail byte for a
 * command of the older family (0x0175, 0x0182, 0x8144) and of the 0x9223
 * family. 0 for status 0. */
int32_t adbe_ord17_rc(unsigned char status, unsigned char detail);
int32_t adbe9223_ord17_rc(unsigned char status, unsigned char detail);

/* PSCaccessrd with the caller's request into the caller's reply, then the
 * older status table on the reply's status byte. -105 null device. */
int ZUB_PerformAccessRead(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r);
/* ASCaccesswr (ASCaccesswr_92 for sub-order 0x92) with the caller's
 * request into a scratch reply, then the older status table. -105; -101. */
int ZUB_PerformAccessWrite(T_ZUB_DEVICE *device, zub_syscall_parms *p);
/* The 0x9223 read of the caller's sub-order (0x01-0x05, 0x11, 0x21, 0x31,
 * 0x41, 0x51, 0x61, 0x71, 0x81), key passed to the builder unchanged; the
 * builder converts the array's answer into r. The 0x9223 status table on
 * the scratch reply. -105; -101; -99 a sub-order without a builder. */
int ZUB_PerformAccessRead9223(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, void *key);
/* The 0x9223 write of the caller's sub-order (0x01-0x03, 0x05, 0x08-0x0A,
 * 0x81-0x83, 0x91-0x94, 0xB1-0xB3, 0xC1-0xC3, 0xD1, 0xE1; enable 0x06 and
 * disable 0x07 have none), the parameter record at p->extra_parms_p.
 * -105; -101; -99 a sub-order without a builder (nothing sent). */
int ZUB_PerformAccessWrite9223(T_ZUB_DEVICE *device, zub_syscall_parms *p);

/* ---- reading records ----
 * Eight readers, each of one kind of record: (device, request, key,
 * reply). The records arrive in the reply's data area in the wide layout
 * with the head words in host order, bytes_per_record their total length;
 * on narrow-layout arrays every entry is rebuilt wide (the narrow texts in
 * the first bytes of zero-filled wide fields). The copy feature's access
 * type, "FERLIN" on the array, is handed over as "DEVED". The request's
 * sub-order and (but for access types and statistics) sub-format are set
 * by the reader and stay; an extra parameter the reader set is cleared
 * before return. 0 or a positive status value; -105 null device; -101;
 * -1110 a name of more than 8 characters for a narrow-layout array
 * (nothing sent); -109 "Invalid syscall data found." an entry that reaches
 * past the reply. Status 0x83 leaves the records unconverted (narrow:
 * bytes_per_record 0) and answers 131. */
typedef struct T_ZUB_ADB_ENTRY_HEAD {
    char name[32];
    uint16_t item_count;
    uint16_t word1;
    uint16_t word2;
    unsigned char reserved[2];
} T_ZUB_ADB_ENTRY_HEAD; /* items follow at 40 */

typedef struct T_ZUB_ADB_STATS {
    unsigned char head[8];
    uint32_t counter1, counter2, counter3, counter4, counter5; /* at 8 .. 24 */
    unsigned char reserved[4];
    uint32_t counter6; /* at 32 */
} T_ZUB_ADB_STATS;

/* Device pools, access groups, port groups: an all-zero name asks for
 * every entry. The selector goes to sys_parm_byte7. */
typedef struct T_ZUB_ADB_NAME_KEY {
    char name[32];
    unsigned char selector;
} T_ZUB_ADB_NAME_KEY;

/* Access types: a type beginning "DEVED" is asked for as "FERLIN". */
typedef struct T_ZUB_ADB_TYPE_KEY {
    char type[8];
    unsigned char selector;
} T_ZUB_ADB_TYPE_KEY;

#ifdef __cplusplus
static_assert(sizeof(T_ZUB_ADB_ENTRY_HEAD) == 40 && offsetof(T_ZUB_ADB_ENTRY_HEAD, item_count) == 32,
              "T_ZUB_ADB_ENTRY_HEAD");
static_assert(sizeof(T_ZUB_ADB_STATS) == 36 && offsetof(T_ZUB_ADB_STATS, counter6) == 32, "T_ZUB_ADB_STATS");
static_assert(sizeof(T_ZUB_ADB_NAME_KEY) == 33 && sizeof(T_ZUB_ADB_TYPE_KEY) == 9, "access-control keys");
#endif

int ZUB_GetDevicePoolRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_NAME_KEY *key, zub_syscall_results *r);
int ZUB_GetAccessGroupRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_NAME_KEY *key, zub_syscall_results *r);
int ZUB_GetPortGroupRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_NAME_KEY *key, zub_syscall_results *r);
/* 16-byte-head entries of 4-byte items in both families; the request's
 * sub-format is left as the caller set it. */
int ZUB_GetAccessTypeRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_TYPE_KEY *key, zub_syscall_results *r);
/* The key byte goes to sys_parm_byte7. */
int ZUB_GetAccessListRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r);
int ZUB_GetUPCRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r);
int ZUB_GetPACRecs(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r);
/* T_ZUB_ADB_STATS at the start of the data area, counters in host order
 * whatever the read answered; sub-format as the caller set it. */
int ZUB_GetAccessStats(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *key, zub_syscall_results *r);

/* ---- authorization check and permissions ---- */

/* The check record. Laid out as the 0x9223 check builders read their
 * input (T_SYSC_ADBR_CHECK_PARMS), so it goes to them unchanged. The call
 * changes it: device_count ends at the size of the last round sent, and a
 * first access type beginning "DEVED" is rewritten to "FERLIN". */
typedef struct T_ZUB_ADB_AUTH_CHECK {
    unsigned char access_id[12];   /* sent unchanged */
    uint16_t device_count;         /* device items */
    uint16_t type_count;           /* access types (kind 1) or references (kind 2) */
    const uint32_t *devices;       /* device_count pairs of u32, host order */
    const unsigned char *device_refs; /* kind 2: 8 bytes each, u16 at 4 host order, bytes 6-7 */
    char *access_types;            /* kind 1: type_count names of 8 bytes */
    int32_t kind;                  /* 1 access types, 2 device references */
} T_ZUB_ADB_AUTH_CHECK;

typedef struct T_ZUB_ADB_AUTH_RESULT {
    unsigned char verdict;
    unsigned char reserved[3];
    uint32_t auth_value; /* host order */
} T_ZUB_ADB_AUTH_RESULT;

/* Wire header of one check round, big-endian. */
typedef struct T_SYSC_ADBO_ID_HDR {
    unsigned char access_id[12];
    unsigned char device_count[2];
    unsigned char type_count[2];
} T_SYSC_ADBO_ID_HDR;

/* A permission request: action 3 (access list form), 4 (device pool form)
 * or 5 (access group form) of the access id; the id itself travels in the
 * request's extra parameter as the caller sets it. */
typedef struct T_ZUB_ADB_PERM_REQ {
    int32_t action;
    unsigned char access_id[8];
    unsigned char tag[4];
} T_ZUB_ADB_PERM_REQ;

#ifdef __cplusplus
static_assert(sizeof(T_SYSC_ADBO_ID_HDR) == 16, "T_SYSC_ADBO_ID_HDR");
static_assert(sizeof(T_ZUB_ADB_AUTH_RESULT) == 8, "T_ZUB_ADB_AUTH_RESULT");
static_assert(offsetof(T_ZUB_ADB_AUTH_CHECK, device_count) == 12 && offsetof(T_ZUB_ADB_AUTH_CHECK, type_count) == 14 &&
                  offsetof(T_ZUB_ADB_AUTH_CHECK, devices) == 16 && offsetof(T_ZUB_ADB_AUTH_CHECK, device_refs) == 24 &&
                  offsetof(T_ZUB_ADB_AUTH_CHECK, access_types) == 32,
              "T_ZUB_ADB_AUTH_CHECK");
#endif

/* Whether the access id holds the types or references on the devices:
 * PSCaccessok in rounds of at most 256 device items (one round for none),
 * stopping at the first result other than 0. The answer is written when
 * the result is not negative. 0 or a positive status value; -105; -101. */
int ZUB_CheckAccessAuthorization(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_AUTH_CHECK *check,
                                 T_ZUB_ADB_AUTH_RESULT *answer);
/* One permission list into r as wide entries in host order. Action 3 is
 * kept 60 s in the syscall-result cache under the array serial, the
 * sub-command, the sub-format, the access id and tag of the permission
 * request and the extra parameter sent, so one id never reads another's
 * list; only successful reads are kept. 0; -105; -101; -1101 a bad
 * action; -109 an entry announcing more items than the reply holds. */
int ZUB_GetAccessIDPermissions(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_PERM_REQ *req,
                               zub_syscall_results *r);

/* A device of the maker's high-end array described by array commands in
 * place of INQUIRY and READ CAPACITY. First the base access: the check of
 * the single access type "BASE" for the host's scrambled access id, no
 * devices, kind 1 (a 24-byte block). On 0 the reads carry the answer's
 * auth_value as their access tag; on -1017 (the array keeps no database)
 * they go without it (tag 0); any other result is returned as it stands,
 * positive status values included, and nothing is read. Then the device's
 * own record (start entry zelm_dev_num, count 1, the scrambled id in every
 * request) through PSCidevinfo_9205_01, PSCdvscnfig, PSCdvsstate,
 * PSCdvhocfig and PSCdvwhoami, each of which must answer a record of this
 * device number. Only when all five did, the record takes director and port
 * and the capacity (num_blocks, block_size 512, capacity_kb,
 * capacity_state 1) from the device-information record.
 * 0; -105 null device; -101; -109 a read that answered no record of the
 * device; the check's or a read's own result. ZUB_open_device calls it for
 * a device of the high-end array (is_QRV_device) when the open option
 * use_backend_inquiry_data is set; there a failure keeps the values
 * INQUIRY and READ CAPACITY gave. */
int ZUB_Inquiry_and_ReadCap_from_syscall(T_ZUB_DEVICE *dev);

/* ---- writing records and sessions ----
 * Older family: the function builds the 0x8144 block (a 42-byte wide or
 * 18-byte narrow header, then the entries, rounded up to 8) and clears the
 * request's extra parameter afterwards. 0x9223 family: the caller's record
 * goes to the builder unchanged and the extra parameter is left pointing
 * at it. 0 or a positive status value; -105; -101; -1101 an op code that
 * the function does not take (nothing sent); -1110 a name of more than 8
 * characters for a narrow-layout array (nothing sent). PAC-list update and
 * access-list creation rewrite an access type beginning "DEVED" to
 * "FERLIN" in the caller's entries (older family only). */
typedef struct T_ZUB_ADB_UPDATE {
    char name[32];
    unsigned char attr;
    unsigned char attr2;       /* access-list creation only */
    unsigned char reserved[6];
    uint16_t entry_count;
    unsigned char reserved2[6];
    void *entries;             /* the caller's entries, wide form */
} T_ZUB_ADB_UPDATE;

#ifdef __cplusplus
static_assert(offsetof(T_ZUB_ADB_UPDATE, attr) == 32 && offsetof(T_ZUB_ADB_UPDATE, entry_count) == 40 &&
                  offsetof(T_ZUB_ADB_UPDATE, entries) == 48,
              "T_ZUB_ADB_UPDATE");
#endif

/* Enable (0x06) and disable (0x07) always take the older write. */
int ZUB_EnableDatabase(T_ZUB_DEVICE *device, unsigned char *data16, zub_syscall_parms *p);
int ZUB_DisableDatabase(T_ZUB_DEVICE *device, unsigned char *data16, zub_syscall_parms *p);
int ZUB_SetAccessFlags(T_ZUB_DEVICE *device, unsigned char *data16, zub_syscall_parms *p);
int ZUB_BeginAccessSession(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *data80);
/* op 0x02, 0x03, 0x05, 0x08 or 0x0A with the request's own extra parameter. */
int ZUB_ManageAccessSession(T_ZUB_DEVICE *device, zub_syscall_parms *p, int op);
/* Entries: pools 4 bytes (two u16, host order), groups 20 (access id 12,
 * name 8), access lists 40 (type 8, text 32), port groups 2, UPC 64 (two
 * texts of 32), PAC 40 (text 32, type 8). */
int ZUB_CreateDevicePool(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op);
int ZUB_CreateAccessGroup(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op);
int ZUB_CreateAccessList(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op);
int ZUB_CreatePortGroup(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p, int op);
int ZUB_UpdateUPCList(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p);
int ZUB_UpdatePACList(T_ZUB_DEVICE *device, T_ZUB_ADB_UPDATE *rec, zub_syscall_parms *p);
/* Deletions: name is a 32-byte field. */
int ZUB_DeleteDevicePool(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p);
int ZUB_DeleteAccessGroup(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p);
int ZUB_DeleteAccessList(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p);
int ZUB_DeletePortGroup(T_ZUB_DEVICE *device, char *name, zub_syscall_parms *p);
/* record: name 32, second name 32, 24 bytes; narrow sends 40 bytes. */
int ZUB_MoveAccessGroup(T_ZUB_DEVICE *device, unsigned char *record88, zub_syscall_parms *p);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
