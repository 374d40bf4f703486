/*
 * zub_iscsi.h - the iSCSI list: the host's iSCSI initiator with each
 * target address it is configured for, from /etc/iscsi.conf and the
 * host's iSCSI administration tool.
 *
 * Ownership: ZUB_CreateISCSIList fills a caller-owned T_ZUB_ARRAY_LIST
 * header whose `records` are T_ZUB_ISCSI pointers; ZUB_DestroyISCSIList
 * frees every record and the pointer array, the header stays (zero-filled).
 */
#ifndef ZUB_ISCSI_H
#define ZUB_ISCSI_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_hba.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One initiator / target-address pair. Texts not known read "Unknown". */
typedef struct T_ZUB_ISCSI {
    char initiator_name[256];   /* iSCSI name of the initiator node */
    char iscsi_version[21];     /* protocol version text */
    char vendor_name[257];
    char target_address[65];    /* "address:port" of a target or discovery portal */
} T_ZUB_ISCSI;

/* Node of the chain the list build collects records in. */
typedef struct T_ZUB_ISCSI_L_LIST {
    T_ZUB_ISCSI *iscsi;
    struct T_ZUB_ISCSI_L_LIST *next;
} T_ZUB_ISCSI_L_LIST;

/*
 * Build the iSCSI list into list (emptied first): one record per target
 * address, or one record without address when the initiator has none; an
 * empty list when the host has no iSCSI initiator. options is not read
 * and may be null. 0; -105 without a header; -101 out of memory; -114 when
 * disabled.
 */
int ZUB_CreateISCSIList(T_ZUB_ARRAY_LIST *list, T_ZUB_HBA_LIST_OPTIONS *options);

/* Free every iSCSI record and the array. 0; -105 without a header; -114 when disabled. */
int ZUB_DestroyISCSIList(T_ZUB_ARRAY_LIST *list);

#ifdef __cplusplus
}
#endif
#endif
