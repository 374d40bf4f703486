/*
 * zub_tarvik_wire.h - wire vocabulary of the service processor Tarvik:
 * the configuration-change submit buffer, its record type codes and record
 * sets, and the numbered data formats of service results.
 *
 * Everything exchanged with the service processor is big-endian.
 */
#ifndef ZUB_TARVIK_WIRE_H
#define ZUB_TARVIK_WIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- submit buffer header (36 bytes) ------------------------------------ */
#define TV_CCB_MAGIC          0xACEDu /* u16 at 0 */
#define TV_CCB_OFF_MAGIC      0       /* bytes 2-3 belong to the caller */
#define TV_CCB_OFF_EYE        4       /* "ZUBR", no terminator */
#define TV_CCB_EYE            "ZUBR"
#define TV_CCB_OFF_VERSION    8       /* u32, the value 1; bytes 12-31 belong to the caller */
#define TV_CCB_VERSION        1u
#define TV_CCB_OFF_COUNT      32      /* u32 record count n */
#define TV_CCB_OFF_CODES      36      /* n x u16 type codes, then the bodies, unpadded */
#define TV_CCB_HEADER_LEN     36

/* ---- record sets: the same type codes, two meanings for 1 to 3 ----------- */
#define TV_RECSET_CONFIG      0 /* configuration-change records */
#define TV_RECSET_DISK_SVC    1 /* 1 health check, 2 disk locate, 3 disk replacement */

/* ---- record type codes of the configuration-change set ------------------- */
#define TV_REC_REMOVE_FRONT_END      1
#define TV_REC_ADD_FRONT_END         2
#define TV_REC_BCV_REMOVE            3
#define TV_REC_BCV_ADD               4
#define TV_REC_REMOVE_VQL_VOLUME     5
#define TV_REC_ADD_VQL_VOLUME        6
#define TV_REC_VQL_SWAP              7
#define TV_REC_ADD_VOLUMES           8
#define TV_REC_SWAP_TWO_DRIVES       9
#define TV_REC_MODIFY_PORT_FLAG      10
#define TV_REC_SWAP_VQL_GROUP        11
#define TV_REC_REMOVE_META_MEMBER    12
#define TV_REC_ADD_META_MEMBER       13
#define TV_REC_CREATE_META_GROUP     14
#define TV_REC_DELETE_META_GROUP     15
#define TV_REC_CONVERT_META_GROUP    16
#define TV_REC_MOVE_HYPER_DEVICE     19
#define TV_REC_CHANGE_VOL_HOST_TYPE  20
#define TV_REC_ADD_HOT_SPARE         21
#define TV_REC_REMOVE_HOT_SPARE      22
#define TV_REC_CHANGE_VOL_PROTECT    24
#define TV_REC_CHANGE_IMPL_VALUE     25
#define TV_REC_META_PROTECTION       26
#define TV_REC_CHANGE_VOL_ATTR       27
#define TV_REC_DELETE_VOLUMES        28
#define TV_REC_BUILD_META_DEVICE     29
#define TV_REC_VQL_VOLUME_REV2       30
#define TV_REC_ENABLE_SNOW_GRP       32
#define TV_REC_DISABLE_SNOW_GRP      33
#define TV_REC_ADD_VOLUMES2          34
#define TV_REC_ADD_CKD_ALIAS         35
#define TV_REC_REMOVE_CKD_ALIAS      36
#define TV_REC_MAP_CKD_DEVICE        37
#define TV_REC_UNMAP_CKD_DEVICE      38
#define TV_REC_COPY_CKD_MAPPING      39
#define TV_REC_BUILD_META_DEVICE2    40
#define TV_REC_CKD_ALIAS_COUNT       41
#define TV_REC_CKD_ALIAS_RANGE       42
#define TV_REC_RELOCATE_DEVICE       43
#define TV_REC_MIGRATE_DEVICES       44
#define TV_REC_MODIFY_PORT_FLAG2     46
#define TV_REC_ADD_VOLUMES3          47
#define TV_REC_ADD_VOLUMES4          48
#define TV_REC_ADD_VOLS_MAP_FBA      49
#define TV_REC_ADD_VOLS_MAP_CKD_SPLIT 50
#define TV_REC_ADD_VOLS_MAP_CKD_PORT 51
#define TV_REC_MIGRATE_VOLS_TO_VOLS  52
#define TV_REC_MIGRATE_VOLS_PAIRS    53
#define TV_REC_MIGRATE_VOLS_TO_PHYGRP 54
#define TV_REC_MIGRATE_VOLS_TO_DISKS 55
#define TV_REC_SWAP_TWO_DEVICES      56
#define TV_REC_MOVE_DEVICE           57
#define TV_REC_CONFIG_SESSION_INFO   58
#define TV_REC_SWAP_DEV_PAIRS        62
#define TV_REC_DISK_GRP_SET          63
#define TV_REC_AFF_MIGRATE_VOLS_TO_DISKS 82
#define TV_REC_DISK_GRP_CREATE       83
#define TV_REC_DISK_GRP_DELETE       84
#define TV_REC_REMOVE_EXTERNAL_DISK  86
#define TV_REC_DISK_MOVE             87
#define TV_REC_ADD_EXTERNAL_DISK     91
#define TV_REC_MIGR_REV2_VOLS_TO_PHYGRP 92
#define TV_REC_MIGR_REV2_VOLS_TO_DISKS 93
#define TV_REC_MIGR_REV2_VOLS_TO_VOLS 94
#define TV_REC_MIGR_REV2_VOLS_PAIRS  95
#define TV_REC_ADD_VOLUMES5          96
#define TV_REC_DIRECTOR_CONVERT      97

/* ---- record type codes of the disk-service set --------------------------- */
#define TV_REC_HEALTH_CHECK          1 /* no body */
#define TV_REC_DISK_LOCATE           2 /* 128 bytes */
#define TV_REC_DISK_REPLACE          3 /* 136 bytes */

/* Port parameter names whose value travels in network order (records 10
 * and 46; 46 converts "PRM_IP_MASK"). Compared terminator included. */
#define TV_PRM_IP_ADD   "PRM_IP_ADD"
#define TV_PRM_IP_MASK  "PRM_IP_MASK"
#define TV_IP_ROUTER    "IP_ROUTER"
#define TV_ISNS_IP_ADD  "ISNS_IP_ADD"

/* ---- data formats of service results (T_TV_DATA_FORMAT) ------------------ */
#define TV_DATA_FORMAT_TEXT          1
#define TV_DATA_FORMAT_CONFIG_CHANGE 14 /* the layout of a submit buffer */
#define TV_DATA_FORMAT_ENVIRONMENT   28 /* modules of 32 bytes */
#define TV_DATA_FORMAT_CONFIG_CHANGE_SKIP0 44 /* as 14, records of size 0 skipped */

#ifdef __cplusplus
}
#endif
#endif
