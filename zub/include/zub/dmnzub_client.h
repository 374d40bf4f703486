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

#include <stdarg.h>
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
#if ZUB_EARLIER_LEVEL
/* The earlier level's stream carries the first 281 bytes of the record's head. */
#define DMNZUB_CLIENT_VERSION 0x0603030Eu
#define DMNZUB_DEVICE_HEAD_SIZE 281
#else
#define DMNZUB_CLIENT_VERSION 0x07050677u
#define DMNZUB_DEVICE_HEAD_SIZE 380
#endif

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
/* Copies count texts into the stack as a new array (a null text stays null); sets *out_count to count and
 * *out to the array even when a copy fails, so that the stack's release frees what was made. 0, or -101
 * when the stack has no room; a count of 0 or less sets nothing. */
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

/*
 * Locks, client states and the daemon's log. The two lock calls answer -576
 * without an error trace when no daemon is in use, so that the caller can
 * take its locks by its own means. The words are the daemon's: they pass
 * unchanged.
 */
/* 0 granted (*out_name = name), the daemon's lock result (*out_name = null),
 * or a code (*out_name untouched). */
int DMNZUB_AcquireDeviceLock(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *name, int word,
                             const char **out_name);
int DMNZUB_ReleaseDeviceLock(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *name);
/* conn may be null (a temporary record is used); *delivered (may be null) is
 * 1 when the request reached the daemon. */
int DMNZUB_TransferLocks(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int word1, int word2, int *delivered);
int DMNZUB_ClientCleanup(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int word);
int DMNZUB_StartState(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int state, int len, const void *data);
int DMNZUB_EndState(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int state);
int DMNZUB_LogMessage(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *text, const log_message_request *opts);
/* The daemon's records of the locks the caller names, at most
 * info->lock_list_count of them, copied into info->lock_list. */
int DMNZUB_ExtendedLockInfoGet(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *text, lock_info_request *info);

/*
 * Multipath consistency-group requests, looked up by name in the program at
 * run time: (connection, context, the caller's argument list). The argument
 * lists are those of the multipath driver's own calls; in/out counts are
 * pointers to the caller's int and come back as the daemon's totals, which
 * may exceed what was copied.
 */
#define DMNZUB_EXPORT __attribute__((visibility("default")))
/* The version text buffer of DMNZUB_eXgmGetVersion: at most this many bytes, NUL included. */
#define DMNZUB_GM_VERSION_SIZE 256
/* sr_type: the classic form (with a handle) and the device-list form. */
#define DMNZUB_GM_SR_CLASSIC 256
#define DMNZUB_GM_SR_DEVLIST 258
DMNZUB_EXPORT int DMNZUB_eXgmListVolumes(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmGetVersion(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmSuspendIO(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_exgmResumeIO(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmGetListCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmOpenCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmCreateCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmCloseCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmDeleteCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmAddToCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmRemoveFromCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmQueryCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);
DMNZUB_EXPORT int DMNZUB_eXgmSetTimeoutCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap);

/*
 * Service-processor, discovery and array file-system services. The device
 * is a daemon-served record (its dmn_conn is the connection). Results of
 * DMNZUB_Tarvik_Data and DMNZUB_Discover are parse results with
 * quintad_sourced = 1, released with DMNZUB_free.
 */
struct zub_syscall_parms;
/* hdr: the four words of the service request header (word 1 the query type);
 * data may be null. -9 for data of a type without a known length, -570 for
 * an answer larger than answer_size. */
int DMNZUB_zubtv_ConfigQuery(uint64_t ctx, struct T_ZUB_DEVICE *dev, const uint32_t *hdr, const void *data,
                             int answer_size, void *answer, struct zub_syscall_parms *parms, tarvik_client *client,
                             int *status);
/* The query data length of a query type with data: 0 none, -9 unknown type. */
int dmnzub_query_data_length(uint32_t type, const void *data);
/* The daemon's side of the client-info block of a configuration query
 * (block_len bytes received): new records (memory class 56) for the header
 * (16 bytes), the client record and the data. -580 for a block shorter than
 * it says, -101 when an allocation fails. */
int DMNZUB_unmarshall_tvConfigQuery(uint64_t reserved, uint32_t **hdr, tarvik_client **client, void **data,
                                    int *data_len, const void *block, int block_len);
int DMNZUB_Tarvik_Data(uint64_t ctx, zelm_connection_data *cd, zub_discover_data *discover, zub_tarvik_data **out,
                       zub_tarvik_options *opts);
int DMNZUB_Discover(uint64_t ctx, struct T_ZUB_DEVICE *dev, zub_discover_data **out, zub_discover_options *opts);
int DMNZUB_ZelFileTransfer(uint64_t unused, sfs_xfr_parms *parms, T_DMNZUB_CONN_INFO *conn, uint64_t ctx);
/* Service 1 reads (*data becomes a buffer of *len bytes, memory class 56,
 * the caller's to free; null when nothing came), service 2 writes *len
 * bytes of *data. utimes and info may be null. */
int DMNZUB_SFSService(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *zelid, int service_id, const char *path,
                      int *len, void **data, dmn_utimes *utimes, uint32_t flags, dmn_daemon_info *info);
/* The registration record is 328 bytes. */
#define DMNZUB_APP_REG_SIZE 328
int DMNZUB_AppRegistration(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *name, const void *record,
                           uint32_t word);

/*
 * Remote-array topology. Paths are array ids joined by commas, from the
 * local array; hop lists are "0x%x" VQL group numbers joined by commas.
 * Selection bits: 0x1 offline arrays may do, 0x2 avoided arrays may do.
 */
struct QEM_CNTR;
#define DMNZUB_SEL_OFFLINE 0x1
#define DMNZUB_SEL_AVOIDED 0x2
/* Flags of an array record of the topology. */
#define DMNZUB_ZELM_ONLINE  0x1
#define DMNZUB_ZELM_AVOIDED 0x4
#define DMNZUB_ZELM_REMOVED 0x10
int DMNZUB_GetTopologyState(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, uint32_t *flags);
/* One record of a topology-service reply, as the daemon sent it. */
typedef struct DMNZUB_TOPO_RECORD {
    void *part[3];      /* null for an empty part */
    uint64_t value1;
    uint64_t value2;
    uint32_t value3;
    uint32_t part_len[3];
} DMNZUB_TOPO_RECORD;
/* *records is one block (free it with qemFreeF) of *count records; neither
 * is written when the daemon sends none. -580 for a reply whose entries do
 * not lie inside it. */
int DMNZUB_TopologyService(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *text, int word, int *count,
                           DMNZUB_TOPO_RECORD **records);
/* The remote-array table of one local array, in stack. */
int populate_remote_zelms(struct QEM_MEM_STACK *stack, dmn_local_zelms *local, const topology_reply *topo, int sel,
                          uint64_t ctx);
/* Appends to out one hop list per combination of groups along path. */
int convert_path_to_hoplist(const char *path, const topology_reply *topo, struct QEM_CNTR *out, uint64_t ctx);
/* Appends the one-hop extensions of path to list. */
int generate_remote_paths(const char *path, const topology_reply *topo, int sel, int ignored, struct QEM_CNTR *list,
                          uint64_t ctx);
int init_list(struct QEM_CNTR **slot, const char *name, uint64_t ctx);
int move_list(struct QEM_CNTR *from, struct QEM_CNTR *to, uint64_t ctx);
void destroy_list(struct QEM_CNTR **slot, void (*each)(void *entry));
int get_num_hops(const char *path);
/* The text after the last comma into out[16], cut to 15 characters. */
void extract_last_hop(const char *path, char *out);

/*
 * Gatekeeper selection. The header of DMNZUB_GatekeeperGet is a shared record
 * released with DMNZUB_free; devices are daemon gatekeeper records released
 * with delete_zub_device.
 */
typedef struct DMNZUB_GK_SELECTION {
    uint32_t format; /* DMNZUB_GK_SELECTION_FORMAT */
    uint32_t flags;  /* DMNZUB_SEL_OFFLINE | DMNZUB_SEL_AVOIDED */
} DMNZUB_GK_SELECTION;
#define DMNZUB_GK_SELECTION_FORMAT 0x101
/* Gate operations. */
#define DMNZUB_GATE_SELECT   256
#define DMNZUB_GATE_UNSELECT 257
int DMNZUB_GatekeeperGet(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const gatekeeper_get_request *req,
                         ZUB_ZELMORANT_GK_HDR **out, const DMNZUB_GK_SELECTION *sel);
/* The header from a parsed topology (selection flags as is_local_zelm's mode). */
int synthesize_gk_hdr(uint64_t ctx, const topology_reply *topo, int sel, ZUB_ZELMORANT_GK_HDR **out);
int DMNZUB_FindAndOpenGate(int gk_type, uint32_t flags, const char *array_id, const struct T_ZUB_OPEN_INFO *info,
                           const gatekeeper_get_request *opts, struct T_ZUB_DEVICE **out, uint64_t ctx,
                           T_DMNZUB_CONN_INFO *conn, const char *dev_name);
typedef struct DMNZUB_HOP_INFO {
    int32_t num_hops;
    unsigned char ra_group_nums[8];
} DMNZUB_HOP_INFO;
int DMNZUB_GKandVQLInfoGet(int gk_type, uint32_t flags, const char *array_id, const struct T_ZUB_OPEN_INFO *info,
                           const gatekeeper_get_request *opts, struct T_ZUB_DEVICE **out, uint64_t ctx,
                           T_DMNZUB_CONN_INFO *conn, const char *extra, DMNZUB_HOP_INFO *hops);
int DMNZUB_GateSelect(int op, const char *dev_name, uint64_t ctx, T_DMNZUB_CONN_INFO *conn);

/* Check of a forwarded array command and its device: 0, -22 or -15000. */
struct zub_syscall_parms;
struct zub_syscall_results;
int DMNZUB_validateSyscallRequest(uint64_t unused, const struct T_ZUB_DEVICE *dev, struct zub_syscall_parms *parms,
                                  const struct zub_syscall_results *results);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DMNZUB_CLIENT_H */
