/*
 * zub_tarvik.h - the service-processor interface (Tarvik): result codes,
 * the configuration-change submit buffer and its change records, the
 * change list, and the conversion of service results by data format.
 *
 * Every function here starts and ends through the library's frame (Enter
 * and Leave lines, test hook: -114 and nothing else done). Buffers and
 * records belong to the caller; what the library allocates for the caller
 * (the change list) has its release here.
 *
 * Byte order: builders take the caller's record in host order and append
 * it big-endian; records the service processor returns are big-endian and
 * are turned to host order in place by the converters below.
 */
#ifndef ZUB_TARVIK_H
#define ZUB_TARVIK_H

#include <stdint.h>

#include "zub/zub_tarvik_wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================
 * Result codes of the service-processor interface. The numbers are the
 * system's; the names are ours.
 * ======================================================================== */
#define ZUB_TV_CREATE_REFUSED    (-117) /* Tarvik refused a create-client request on the direct socket */
#define ZUB_TV_PARMS_TOO_LONG    (-385) /* service parameter block above 0xFE00 bytes */
#define ZUB_TV_SPECIFIC_0351     (-386) /* service failed, specific status 0x40000351 */
#define ZUB_TV_SERVICE_FAILED    (-387) /* service failed, any other specific status */
#define ZUB_TV_PROTOCOL_TOO_OLD  (-389) /* Tarvik's protocol version below what the request needs */
#define ZUB_TV_SPECIFIC_0356     (-390) /* service failed, specific status 0x40000356 */
#define ZUB_TV_NO_CLIENT_ID      (-391) /* the session holds no client id */
#define ZUB_TV_SPECIFIC_0353     (-393) /* service failed, specific status 0x40000353 */

/* The data format Tarvik reports with a service result (TV_DATA_FORMAT_*). */
typedef uint32_t T_TV_DATA_FORMAT;

/* ========================================================================
 * Service requests and their status
 * ======================================================================== */

/* Status parameters of a first-revision status fetch; caller-owned. */
typedef struct T_TV_SERVSTATUS {
    uint32_t service_handle;          /* handle from the do-service request */
    uint32_t *specific_status_p;      /* receives the service-specific status */
    uint32_t result_buff_len;         /* size of the caller's result buffer */
    void *result_buff_p;              /* caller's result buffer */
    uint32_t *result_len_p;           /* receives the result length */
    uint32_t *tv_status;              /* receives Tarvik's status of the service (0: done) */
    T_TV_DATA_FORMAT *out_buff_fmt_p; /* receives the data format of the result */
    uint32_t service_id;              /* chooses the route only (24 forces the direct socket) */
} T_TV_SERVSTATUS;

/* ========================================================================
 * Conversion of service results by data format
 *
 * The result data is turned from big-endian to host order in place, by
 * its format; unlisted formats are left as they came. A result shorter
 * than its format needs gives that format's code (-1 .. -31); the
 * configuration-change formats 14 and 44 walk the records with the size
 * table and the record converter below and return the converter's code or
 * -101. Fields converted before a failure stay converted. No walk passes
 * the result's length.
 * ======================================================================== */

/* Converts *status->result_len_p bytes at status->result_buff_p in format
 * *status->out_buff_fmt_p. Writes stay inside result_buff_len: a format-9
 * result of 4 bytes gets 0 as its second word only when the buffer holds
 * 8. A null status, buffer, length or format pointer converts nothing. */
int zubtv_endian_size_status_buffer(T_TV_SERVSTATUS *status, void *context, uint32_t srvr_ver);
/* The same over (buffer, length, format); the buffer's capacity is its
 * length. */
int zubtv_endian_size_status_buffer_rev3(void *buffer, uint32_t length, T_TV_DATA_FORMAT format, void *context,
                                         uint32_t srvr_ver);

/* ========================================================================
 * Configuration-change submit buffer
 *
 * Layout (zub_tarvik_wire.h): 36-byte header with magic 0xACED, "ZUBR",
 * the word 1 and the record count at 32; then the u16 type codes; then the
 * bodies, each as long as its size. Bytes 2-3 and 12-31 stay the caller's.
 * A buffer holds records of one record set (TV_RECSET_*): pass the same set
 * to every append. The context arguments are passed along, never read.
 * ======================================================================== */

#if !ZUB_EARLIER_LEVEL
/* Writes magic, "ZUBR", 1 and a count of 0; returns 36. The caller
 * provides at least 36 bytes: the length is not checked. */
int zubtv_MakeEmptyBuff(void *buff);
#endif

/* Appends one record (big-endian body) with its type code. Returns the
 * used length after the append, or -1: buffer shorter than 36 bytes,
 * record does not fit, or the existing codes and bodies do not lie inside
 * buff_len (nothing is walked past it). An unmarked buffer gets its header
 * initialised first, also when the record then does not fit. */
int zubtv_make_config_change_buffer(void *buff, unsigned int buff_len, uint16_t type, const void *record,
                                    void *context, int record_set);

/* Size in bytes of a record of this type and set, 0 for an unknown type
 * (-114 under the test hook). Variable records: the size from the
 * record's count fields (read big-endian when record_is_be), or the fixed
 * part when record is null; 64-bit, as counts of 32 bits times a stride
 * pass 32 bits. The caller provides the record's fixed part. Traces as
 * "tv_GetRecordSize". */
int64_t eXzubtv_GetRecordSize(uint16_t type, void *context, const void *record, int record_is_be, int record_set);
/* The configuration-change size without a record. */
int64_t zubtv_GetRecordSize(uint16_t type);

#if !ZUB_EARLIER_LEVEL
/* ========================================================================
 * Change list: one node per record of a buffer, and an empty last node
 * ======================================================================== */
typedef struct T_ZUBTV_CHANGE_LIST {
    struct T_ZUBTV_CHANGE_LIST *next; /* null in the last node */
    void *record;                     /* own copy of the body; null for size 0 */
    uint16_t type;                    /* 0 in the last node */
} T_ZUBTV_CHANGE_LIST;

/* Makes the change list of a buffer whose count, codes and count fields
 * are in host order. selector 1: disk-service set, else configuration.
 * Returns 0 (length 0: count 0, list untouched), -6 (length 1 to 35, or
 * codes or a body not inside buff_len: nothing stored) or -101 (nothing of
 * the list survives, *list null). Free the list with
 * zubtv_DeleteAllChangesList. */
int zubtv_BuildChangeList(void *context, const void *buff, unsigned int buff_len, int *count,
                          T_ZUBTV_CHANGE_LIST **list, int selector);
/* Frees every node from list on and their copies; null accepted; 0. */
int zubtv_DeleteAllChangesList(T_ZUBTV_CHANGE_LIST *list);
#endif

/* ========================================================================
 * Received change records
 * ======================================================================== */

/* Turns a big-endian record to host order in place, by type code alone
 * (configuration-change codes; no record set). Returns 0, or -1 for a
 * code without a conversion (56, 57, unknown) with the record untouched.
 * No length is taken: the caller sizes the record from its counts
 * (eXzubtv_GetRecordSize, big-endian) and calls only when it lies inside
 * its data. Traces as "zubtv_EndianizeRecord". */
int eXzubtv_EndianizeRecord(uint16_t type, void *record, void *context);
int zubtv_EndianizeRecord(uint16_t type, void *record);
/* The same for a record received into length bytes: nothing outside them is
 * read or written (what the type and its counts place past the end stays
 * unconverted), so a record whose counts claim more than arrived is safe. */
int eXzubtv_EndianizeRecordN(uint16_t type, void *record, uint32_t length, void *context);

/* ========================================================================
 * Payloads of other services (caller's record in host order, unchanged)
 * ======================================================================== */

/* 72 bytes; -1 when dest_len is below 72 (dest unchanged). */
int zubtv_BuffChangeClientName(const void *record, unsigned int dest_len, void *dest);
/* 120 bytes; -1 when dest_len is below 120 (dest unchanged). */
int zubtv_BuffChangeClientToken(const void *record, unsigned int dest_len, void *dest);
/* Writes 288 bytes and returns 0. The caller provides 288 bytes: the
 * destination's size is not checked. */
int zubtv_BuffFileService(const void *record, void *unused, void *dest);

/* ========================================================================
 * Change-record builders
 *
 * Each converts the caller's host-order record (and entry arrays) into
 * its change record, reserved bytes zero, and appends it. Returns the used
 * length of the buffer, -1 (append failed), -101 (variable record not
 * allocated; nothing appended) or -114. The reserved argument is not read.
 * The caller's record is read over the record's whole size; entry arrays
 * over count x stride with the counts of the caller's header.
 * ======================================================================== */
#define ZUBTV_FIXED_BUILDER(name) \
    int name(const void *record, unsigned int buff_len, void *buff, void *reserved, void *context)
#define ZUBTV_LIST_BUILDER(name)                                                                       \
    int name(const void *header, const void *entries, unsigned int buff_len, void *buff, void *reserved, \
             void *context)
#define ZUBTV_TWO_LIST_BUILDER(name)                                                                  \
    int name(const void *header, const void *list1, const void *list2, unsigned int buff_len, void *buff, \
             void *reserved, void *context)

/* Volumes and mapping. */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolumes);        /* 8, 56 bytes */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolumes2);       /* 34, 64 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDeleteVolumes);     /* 28, 12 */
ZUBTV_FIXED_BUILDER(zubtv_BuffChangeVolAttr);     /* 27, 44 */
ZUBTV_FIXED_BUILDER(zubtv_BuffChangeVolHostType); /* 20, 72 */
ZUBTV_FIXED_BUILDER(zubtv_BuffChangeVolProtect);  /* 24, 24 */
#if !ZUB_EARLIER_LEVEL
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolumes3);        /* 47, 120 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolumes4);        /* 48, 128 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolumes5);        /* 96, 88 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolsMapFba);      /* 49, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolsMapCkdSplit); /* 50, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVolsMapCkdPort);  /* 51, 24 */
#endif

/* Meta devices. */
ZUBTV_FIXED_BUILDER(zubtv_BuffCreateMetaGroup);   /* 14, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDeleteMetaGroup);   /* 15, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffConvertMetaGroup);  /* 16, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddMetaMember);     /* 13, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveMetaMember);  /* 12, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffMetaProtection);    /* 26, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffBuildMetaDevice);   /* 29, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffBuildMetaDevice2);  /* 40, 352 */

/* Migration, move and swap. */
ZUBTV_FIXED_BUILDER(zubtv_BuffMoveHyperDevice);   /* 19, 44 */
ZUBTV_FIXED_BUILDER(zubtv_BuffSwapTwoDrives);     /* 9, 36 */
#if !ZUB_EARLIER_LEVEL
ZUBTV_FIXED_BUILDER(zubtv_BuffRelocateDevice);    /* 43, 44 */
ZUBTV_FIXED_BUILDER(zubtv_BuffSwapTwoDevices);    /* 56, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDirectorConvert);   /* 97, 16 */
ZUBTV_TWO_LIST_BUILDER(zubtv_BuffMigrateVolsToVols);     /* 52, 8 + 8(a + b) */
ZUBTV_TWO_LIST_BUILDER(zubtv_BuffMigrRev2VolsToVols);    /* 94 */
ZUBTV_LIST_BUILDER(zubtv_BuffMigrateVolsPairs);          /* 53, 8 + 8a */
ZUBTV_LIST_BUILDER(zubtv_BuffMigrRev2VolsPairs);         /* 95 */
ZUBTV_LIST_BUILDER(zubtv_BuffMigrateVolsToPhyGrp);       /* 54, 24 + 8a */
ZUBTV_LIST_BUILDER(zubtv_BuffMigrRev2VolsToPhyGrp);      /* 92 */
ZUBTV_TWO_LIST_BUILDER(zubtv_BuffMigrateVolsToDisks);    /* 55, 16 + 8a + 24b */
ZUBTV_TWO_LIST_BUILDER(zubtv_BuffMigrRev2VolsToDisks);   /* 93 */
ZUBTV_TWO_LIST_BUILDER(zubtv_BuffMigrateDevices);        /* 44, 16 + 8a + 24b */
ZUBTV_TWO_LIST_BUILDER(zubtv_BuffAffMigrateVolsToDisks); /* 82, 8 + 16a + 8b */
ZUBTV_LIST_BUILDER(zubtv_BuffMoveDevice);                /* 57, 24 + 16a */
ZUBTV_LIST_BUILDER(zubtv_BuffSwapDevPairs);              /* 62, 16 + 8a (a: u32) */
#endif

/* Disks and spares. */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddHotSpare);       /* 21, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveHotSpare);    /* 22, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffChangeImplValue);   /* 25, 204 */
#if !ZUB_EARLIER_LEVEL
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveExternalDisk); /* 86, 72 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDiskMove);           /* 87, 96 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDiskGrpCreate);      /* 83, 40 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDiskGrpDelete);      /* 84, 40 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDiskGrpSet);         /* 63, 40 */
ZUBTV_LIST_BUILDER(zubtv_BuffAddExternalDisk);     /* 91, 64 + 72a (a: u32 at 32) */
/* Disk-service set. The health check's first argument is not read. */
ZUBTV_FIXED_BUILDER(zubtv_BuffHealthChk);          /* 1, no body */
ZUBTV_FIXED_BUILDER(zubtv_BuffDiskLocate);         /* 2, 128 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDiskReplace);        /* 3, 136 */
#endif

/* Remote replication, snow groups and CKD. */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddVqlVolume);       /* 6, 14 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveVqlVolume);    /* 5, 14 */
ZUBTV_FIXED_BUILDER(zubtv_BuffVqlSwap);            /* 7, 14 */
ZUBTV_FIXED_BUILDER(zubtv_BuffSwapVqlGroup);       /* 11, 10 */
ZUBTV_FIXED_BUILDER(zubtv_BuffVqlVolumeRev2);      /* 30, 48 */
ZUBTV_FIXED_BUILDER(zubtv_BuffEnableSnowGrp);      /* 32, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffDisableSnowGrp);     /* 33, 16 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddCkdAlias);        /* 35, 20 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveCkdAlias);     /* 36, 20 */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddCkdAliasCount);   /* 41, 12 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveCkdAliasCount); /* 41, 12 */
ZUBTV_FIXED_BUILDER(zubtv_BuffMapCKDDevice);       /* 37, 24 */
ZUBTV_FIXED_BUILDER(zubtv_BuffUnmapCKDDevice);     /* 38, 24 */
ZUBTV_FIXED_BUILDER(zubtv_BuffCopyCKDMapping);     /* 39, 20 */
#if !ZUB_EARLIER_LEVEL
ZUBTV_FIXED_BUILDER(zubtv_BuffCkdAliasRange);      /* 42, 12 */
#else
ZUBTV_FIXED_BUILDER(zubtv_BuffAddCkdAliasRange);    /* 42, 12 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveCkdAliasRange); /* 42, 12 */
#endif

/* Front ends, port parameters, BCV devices and the session. */
ZUBTV_FIXED_BUILDER(zubtv_BuffAddFrontEnd);        /* 2, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffRemoveFrontEnd);     /* 1, 8 */
ZUBTV_FIXED_BUILDER(zubtv_BuffBcvAdd);             /* 4, 4 */
ZUBTV_FIXED_BUILDER(zubtv_BuffBcvRemove);          /* 3, 4 */
ZUBTV_FIXED_BUILDER(zubtv_BuffModifyPortFlag);     /* 10, 72 */
#if !ZUB_EARLIER_LEVEL
ZUBTV_FIXED_BUILDER(zubtv_BuffModifyPortFlag2);    /* 46, 196 */
ZUBTV_FIXED_BUILDER(zubtv_BuffConfigSessionInfo);  /* 58, 96 */
#endif

#ifdef __cplusplus
}
#endif
#endif
