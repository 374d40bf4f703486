/*
 * zub_devlist.h - the device list: one T_ZUB_DEVICE per device path of the
 * host, opened, inquired, decoded by family and related to each other.
 *
 * Sources of paths (device-list options): with none of query_scan_dir,
 * query_glim_mark, query_os_db set, the directories /dev/rdsk/,
 * /dev/vx/rdmp/ and /dev/global/rdsk/ and the multipath driver's pseudo
 * devices; otherwise exactly the sources set: query_scan_dir the
 * directories, query_glim_mark the multipath driver (through its library,
 * loaded by name), query_os_db the disks that "format" lists. A path is
 * listed once, in the first source that names it. max_devices > 0 limits
 * the number of records.
 *
 * Per device, unless query_only or dont_open: ZUB_open_device (skip_inq,
 * skip_read, dovanti and the identifier kind handed on), the family
 * decoding of zub_vendor.h, the gatekeeper test on the maker's high-end
 * devices while multipath I/O is on (READ BUFFER in descriptor mode: bit
 * 0x02 of the command-success bits when it succeeds), the geometry with
 * gather_geometry (MODE SENSE pages 0x04 and 0x03), then ZUB_close_device.
 * A device that cannot be opened keeps its record with open_failed set.
 * Then the relations, bus/target/LUN, the identifier texts and the sort
 * order `sort` (zubdevrel.cpp describes them).
 *
 * With the device-list option use_dev_pool the devices are opened in the
 * runtime thread pool "DEV_POOL" (10 threads); a device that takes more
 * than 60 s keeps only its path and open_failed.
 *
 * Progress: one "." per device on standard error while printf_dots_f is
 * set, and a newline at the end.
 *
 * The list and its records are runtime memory (memory class 55); the
 * destroy calls free every record (ZUB_free_device) and the array and zero
 * the caller's header.
 */
#ifndef ZUB_DEVLIST_H
#define ZUB_DEVLIST_H

#include <stdint.h>

#include "zub/zub_device.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_DEV_POOL_NAME     "DEV_POOL"
#define ZUB_DEV_POOL_THREADS  10
#define ZUB_DEV_POOL_JOB_MS   60000

/*
 * Build the host's device list into list (zero-filled first).
 * qrv_devices_only does not narrow this list. 0; -105 without header or
 * options; -101 no memory; -114 disabled.
 */
int ZUB_CreateDeviceList(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *options);

/* The same for a broker context; with qrv_devices_only only the maker's
 * high-end devices stay in the list. */
int eXZUB_CreateDeviceList(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *options, uint64_t broker_context);

/* Free every record (ZUB_free_device) and the array; the header is zeroed.
 * broker_context may be null. 0; -1 when the list has no array; -105
 * without a header; -114 when disabled. */
int ZUB_DestroyDeviceList(T_ZUB_ARRAY_LIST *list, void *broker_context);

/* The same; options may be null. */
int eXZUB_DestroyDeviceList(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *options, uint64_t broker_context);

/* The older device-list API: records of ZUB_DRIVE_INQ_RECORD_LEN bytes, the device path (at most 80
 * characters and NUL) at the start of each, the rest zero. */
#define ZUB_DRIVE_INQ_RECORD_LEN  1400
#define ZUB_DRIVE_INQ_MAX_RECORDS 65536  /* the buffer holds this many records */

/*
 * Build a device list with options (null: the defaults) and write one
 * record per device into buffer, at most ZUB_DRIVE_INQ_MAX_RECORDS; *count
 * receives the number written. 0; -105 null buffer or count; the list
 * builder's error (then *count is 0); -114 disabled.
 */
int eXGetDriveInquiryData(void *buffer, int *count, t_zub_devicelist_options *options, uint64_t broker_context);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_DEVLIST_H */
