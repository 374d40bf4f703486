/*
 * zub_lists.h - every list builder of the library in one include: the
 * device list (zub_devlist.h), the HBA list with the HBA API self-test
 * (zub_hba.h) and the iSCSI list (zub_iscsi.h).
 *
 * Every builder fills a caller-owned T_ZUB_ARRAY_LIST header (zub_device.h):
 * `records` points to an array of `count` record pointers. The matching
 * destroy call frees every record and the array; the header itself stays
 * with the caller (zero-filled afterwards).
 */
#ifndef ZUB_LISTS_H
#define ZUB_LISTS_H

#include "zub/zub_devlist.h"
#include "zub/zub_hba.h"
#include "zub/zub_iscsi.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Nothing of its own: the records and calls live in the headers above. */
#ifdef __cplusplus
}
#endif
#endif
