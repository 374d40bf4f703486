/*
 * zub_dev_internal.h - what the device layer's files share: the CDB trace
 * dump and the hooks towards transports that other components provide (the
 * base-daemon client, the service-processor interface, the socket and user
 * transports). The default hook bodies in zubtransport_hooks.cpp answer
 * "not served"; the components replace only those bodies.
 */
#ifndef ZUB_DEV_INTERNAL_H
#define ZUB_DEV_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zub/zub_device.h"
#include "zub/zub_scsi.h"

extern "C" {

/* ---- base daemon (answers ZUB_DMN_NOT_RUNNING -576 while not served) ---- */

/* 1 when this process routes device opens through the base daemon. */
int zub_hook_dmn_uses_daemon(uint64_t ctx);
/* Open through the daemon: the daemon's record in *out (freed by the caller
 * with ZUB_free_device after copying), or -576 when the daemon does not
 * serve it (the caller opens directly) or another code. */
int zub_hook_dmn_open_raw_device(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_OPEN_INFO *info, T_ZUB_DEVICE **out);
/* Deep copy of a daemon record into the caller's record (DMNZUB_zubdevcpy). */
int zub_hook_dmn_copy_device(T_ZUB_DEVICE *to, const T_ZUB_DEVICE *from);
/* Inquiry data and capacity of a daemon-served device as the open options ask (DMNZUB_InquireDevice). */
int zub_hook_dmn_inquire_device(T_ZUB_DEVICE *dev, const t_zub_open_options *opts);
/* Close a daemon-served device (DMNZUB_CloseRawDevice2, mode 0..3). */
int zub_hook_dmn_close_raw_device(T_ZUB_DEVICE *dev, int mode);
/* Release a daemon connection record (DMNZUB_FreeConnInfo); null is ignored. */
void zub_hook_dmn_free_conn(void *conn);
/* One command of a daemon-served device (DMNZUB_os_specific_io / _no_buff). */
int zub_hook_dmn_os_specific_io(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err);
/* A command of an emulated device: 1 when forwarded (its result in *result), 0 when the caller runs it. */
int zub_hook_dmn_sim_execute_ioctl(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err,
                                   int *result);

/* ---- service processor (tarvik/zubtv_device.cpp) ---- */

/* Create the device's client session (zelmCreateClient, serial and revision). */
int zub_hook_sp_create_client(T_ZUB_DEVICE *dev);
/* Remove it again (resource lock release, zelmRemoveClient). */
int zub_hook_sp_remove_client(T_ZUB_DEVICE *dev);

/* ---- socket and user transports ---- */

/* Ready a socket device (connection type 3) or a service-processor socket device (4) at open. */
int zub_hook_socket_device_open(T_ZUB_DEVICE *dev);
/* A SCSI command on a user-transport device (connection type 5). */
int zub_hook_user_txcdb(T_ZUB_DEVICE *dev, const unsigned char *cdb, int direction, void *buffer, T_CDB_ERROR *err);

/* ---- device record extras ---- */

/* Release what other components hang on a record (command-pair lock, deferred options,
 * emulation link); run by ZUB_free_device before the record's own sub-records. */
void zub_hook_release_device_extras(T_ZUB_DEVICE *dev);

} // extern "C"

namespace zub {

/* 1 for daemon service kinds 101..103. */
inline bool is_dmn_device(const T_ZUB_DEVICE *dev) { return dev->daemon_kind >= 101 && dev->daemon_kind <= 103; }

/* The path traces name: the given one, else the record's. */
const char *dev_path(const T_ZUB_DEVICE *dev, const char *path) noexcept;

/* Trace of one command on the session stream, only while the mask holds the CDB category 0x20:
 * before it is sent the CDB line and a dump of the data going out; after it the outcome line,
 * the sense bytes and a dump of the data that came in. */
void trace_cdb(const char *path, const T_CDB_ERROR *err, const void *out_data) noexcept;
void trace_cdb_done(const char *path, int rc, const T_CDB_ERROR *err, const void *in_data) noexcept;
/* True when the session mask holds the CDB category. */
bool cdb_tracing() noexcept;

/* 1 when the record's inquiry data are valid and show the maker's vendor text "QRV", or
 * the record is marked as the maker's device. */
bool is_maker_device(const T_ZUB_DEVICE *dev) noexcept;

} // namespace zub

#endif
