/*
 * dmnzub_client.h - the base-daemon client: the execution environment, the
 * connection record, the open (daemon start, handshake) and the records the
 * client sends raw.
 *
 * A connection record belongs to the process that opened it; after a fork
 * every exchange on it answers -574. Results are library codes (zub_rc.h,
 * dmnzub_errors.h).
 */
#ifndef DMNZUB_CLIENT_H
#define DMNZUB_CLIENT_H

#include <stdint.h>

#include "qem/qem_port.h"
#include "zub/dmnzub_errors.h"
#include "zub/dmnzub_schema.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of the execution environment. */
#define DMNZUB_KIND_CLIENT   1
#define DMNZUB_KIND_DAEMON   2
#define DMNZUB_KIND_EMULATOR 4
/* Flags of the execution environment. */
#define DMNZUB_ENV_DAEMON_REACHABLE 0x2
#define DMNZUB_ENV_EMULATION_ACTIVE 0x4

typedef struct T_DMNZUB_EXEC_ENV {
    int32_t emulation;
    int32_t kind;
    int32_t flags;
    int32_t use_daemon;
} T_DMNZUB_EXEC_ENV;

/* Connection types. */
#define DMNZUB_CONN_BASE_DAEMON 0x100
#define DMNZUB_CONN_EMULATOR    0x101

/* Thread preference bits. */
#define DMNZUB_PREF_OPTIONAL  0x1 /* this thread's opens run in mode "optional" */
#define DMNZUB_PREF_HANDSHAKE 0x2 /* the handshake flag of this thread's opens */

/* Handshake: the client's version word and the size of the device head. */
#define DMNZUB_CLIENT_VERSION 0x07050677u
#define DMNZUB_DEVICE_HEAD_SIZE 380

/* Marshalling levels. */
#define DMNZUB_LEVEL_BINARY 1000
#define DMNZUB_LEVEL_XML    1002

/* Application ids of requests. */
#define DMNZUB_APPL_BASE     42
#define DMNZUB_APPL_EMULATED 43

typedef struct T_DMNZUB_CONN_INFO T_DMNZUB_CONN_INFO;

int DMNZUB_getExecutionEnvironment(T_DMNZUB_EXEC_ENV *env);
T_DMNZUB_CONN_INFO *DMNZUB_AllocateConnInfo(uint64_t ctx);
int DMNZUB_FreeConnInfo(uint64_t ctx, T_DMNZUB_CONN_INFO *conn);
int DMNZUB_OpenConnection(uint64_t ctx, T_DMNZUB_CONN_INFO *conn);
int DMNZUB_OpenConnection2(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int handshake_flag);
int DMNZUB_CloseConnection(uint64_t ctx, T_DMNZUB_CONN_INFO *conn);
int DMNZUB_IsConnected(uint64_t ctx, T_DMNZUB_CONN_INFO *conn);
int DMNZUB_IsConnected2(uint64_t ctx, T_DMNZUB_CONN_INFO *conn);
int DMNZUB_IsDmnEmulating(uint64_t ctx, T_DMNZUB_CONN_INFO *conn);
/* The host description received in a handshake, or null. */
const QEM_UNAME *DMNZUB_GetEmulatedHost(void);
/* The 12-byte emulated host id (all zero until a handshake filled it). */
const unsigned char *DMNZUB_GetEmulatedUnqHostID(void);
/* The emulated host description when there is one, else qemUname. */
int DMNZUB_QemUname(QEM_UNAME *out);
int DMNZUB_SetPreference(int bits);
int DMNZUB_ClrPreference(int bits);
int DMNZUB_GetPreference(int bits);

/* The binary device-information record of a device (112 bytes). */
struct T_ZUB_DEVICE;
int set_zub_dev_info(const struct T_ZUB_DEVICE *device, zubdev_info *out);
/* The open-gatekeeper request naming a daemon-opened device (pointers into the device). */
int init_open_gk_rqst(const struct T_ZUB_DEVICE *device, gatekeeper_use_open_gk_request *out);

/* Device operations through the daemon. */
struct T_ZUB_OPEN_INFO;
struct t_zub_open_options;
struct T_ZUB_IO_DATA_IN;
struct T_CDB_ERROR;
/* The daemon's record of the device (daemon kind 103), or null; *locked is 1
 * when the daemon holds a lock on it. */
struct T_ZUB_DEVICE *DMNZUB_OpenRawDevice(uint64_t ctx, const char *name, int mode_flags, struct T_ZUB_OPEN_INFO *info,
                                          T_DMNZUB_CONN_INFO *conn, int *locked);
struct T_ZUB_ARRAY_LIST;
struct t_zub_devicelist_options;
/* The daemon builds the list; the caller's list is destroyed and refilled. */
int DMNZUB_CreateDeviceList(uint64_t ctx, struct T_ZUB_ARRAY_LIST *list, struct t_zub_devicelist_options *opts,
                            T_DMNZUB_CONN_INFO *conn, int *out_word);
/* A code, or the reply's count word; the caller's record takes the daemon's. */
int DMNZUB_InquireDevice(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, struct T_ZUB_DEVICE *dev,
                         const struct t_zub_open_options *opts);
/* Mode 0..3; without mode bit 2 a kind-103 record is freed after the close. */
int DMNZUB_CloseRawDevice2(uint64_t ctx, struct T_ZUB_DEVICE *dev, const char *name, T_DMNZUB_CONN_INFO *conn,
                           int mode);
int DMNZUB_CloseRawDevice(uint64_t ctx, struct T_ZUB_DEVICE *dev, const char *name, T_DMNZUB_CONN_INFO *conn);
int DMNZUB_os_specific_io(uint64_t ctx, struct T_ZUB_DEVICE *dev, struct T_ZUB_IO_DATA_IN *io, void *buffer,
                          struct T_CDB_ERROR *err);
int DMNZUB_os_specific_io_no_buff(uint64_t ctx, struct T_ZUB_DEVICE *dev, struct T_ZUB_IO_DATA_IN *io,
                                  struct T_CDB_ERROR *err);
/* 1 when the command of an emulated device was forwarded (its result in *result). */
int DMNZUB_simExecuteIoctl(struct T_ZUB_DEVICE *dev, struct T_ZUB_IO_DATA_IN *io, void *buffer,
                           struct T_CDB_ERROR *err, int *result);

/*
 * The device-list stream. The writer's buffer (memory class 56) is the
 * caller's to free. The reader takes the received length and allocates one
 * record per device entry into devices; on failure (-580, -101) the records
 * made so far stay there for the caller to release.
 */
int DMNZUB_marshall_zub_devices(int count, int vendor, struct T_ZUB_DEVICE **devices, void **out, int *out_len);
int DMNZUB_unmarshall_zub_devices(int trace, int expected, struct T_ZUB_DEVICE **devices, const void *data,
                                  int len);
/* Deep copy with the vendor sub-records; 0 without action when either is null. */
int DMNZUB_zubdevcpy(struct T_ZUB_DEVICE *to, const struct T_ZUB_DEVICE *from);
/* Frees the sub-records of a deep copy and clears their pointers. */
void free_zubdevcpy(struct T_ZUB_DEVICE *dev);

/*
 * Gatekeeper records: device records that stand for a gatekeeper the daemon
 * chose (kind 101, pooled) or opened (kind 102). Each is one shared block
 * whose pieces live in its memory stack; release it with delete_zub_device
 * only, never with ZUB_free_device.
 */
struct QEM_MEM_STACK;
struct dmn_array_info;
/* The in-memory gatekeeper header, built piece by piece with the tracked allocator. */
typedef struct gatekeeper_get_response ZUB_ZELMORANT_GK_HDR;
struct T_ZUB_DEVICE *new_zub_device(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int kind, uint32_t gkmgt_flags,
                                    const char *array_serial, const struct T_ZUB_OPEN_INFO *info,
                                    const gatekeeper_get_request *opts, const char *dev_path, uint32_t client_sd,
                                    uint32_t gkmgt_id, int32_t dev_num, uint16_t director, uint16_t port,
                                    const struct dmn_array_info *array_info);
void delete_zub_device(struct T_ZUB_DEVICE *dev);
/* Copies count texts into the stack; 0 or -101 (outputs as described in the source). */
int cp_str_array(struct QEM_MEM_STACK *stack, int count, char **texts, uint32_t *out_count, char ***out);
/* -112 for a header that is a shared record (release that with DMNZUB_free). */
int DMNZUB_FreeGKHeader(uint64_t ctx, ZUB_ZELMORANT_GK_HDR **hdr);
void free_list(int count, char **list);

/* Readers of the daemon's topology reply. Reasons are static texts. */
int get_num_gatekeepers(const dmn_zelms *zelm);
dmn_pdevs *get_gatekeeper(const dmn_zelms *zelm, int priority, const char **reason);
int is_zelm_online(const dmn_zelms *zelm);
/* mode bit 1: an offline array may do; bit 2: an array in the avoid file may do. */
int is_local_zelm(const dmn_zelms *zelm, int mode, const char **reason);
/* Bit 1: in the avoid file; bit 2: not online. */
int get_zelmorant_hints(const dmn_zelms *zelm);
dmn_zelms *find_zelm(const char *serial, const topology_reply *topo, uint64_t ctx);
/* Byte order of remote group numbers (a qsort comparator). */
int ragcmp(const void *a, const void *b);

/* Check of a forwarded array command and its device: 0, -22 or -15000. */
struct zub_syscall_parms;
struct zub_syscall_results;
int DMNZUB_validateSyscallRequest(uint64_t unused, const struct T_ZUB_DEVICE *dev, struct zub_syscall_parms *parms,
                                  const struct zub_syscall_results *results);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DMNZUB_CLIENT_H */
