/*
 * zub_tvsess.h - service-processor (Tarvik) client sessions, numbered
 * service requests and their status, and array commands carried through
 * the service processor.
 *
 * A session is a caller-owned tarvik_client (dmnzub_schema.h). Requests
 * travel by one of three routes: the base daemon for a daemon-served
 * device, the direct TCP socket of a service-processor device (connection
 * type 4, "host:port==name") without a hop list, and otherwise the
 * service-processor job commands through a gatekeeper (zub_sactv.h).
 *
 * The direct route has no authentication: whatever answers on the port is
 * taken for Tarvik, and sessions, purges and user names travel in clear.
 * Use it on a trusted network only.
 *
 * Every public function writes Enter/Leave traces and answers -114 when the
 * test hook disables it. Words on the wire are big-endian; records here
 * are in host order.
 */
#ifndef ZUB_TVSESS_H
#define ZUB_TVSESS_H

#include <stdint.h>

#include "zub/dmnzub_schema.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tarvik.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A service-processor reply that contradicts itself (a length above the
 * bytes received, an optional index of 16 or more, a format-6 reply longer
 * than the status result) or a result the array-command carrier cannot
 * use: nothing of it is copied. */
#define ZUB_TV_BAD_REPLY (-388)

/* tarvik_client.remove_flags bit 0: the next remove only closes the socket. */
#define ZUB_TV_REMOVE_SOCKET_ONLY 0x01
/* tarvik_client.client_flags bit 0: short polling of the job commands. */
#define ZUB_TV_CLIENT_SHORT_POLL 0x01

/* Service ids used by the library. */
#define TVS_CONFIG_QUERY          13
#define TVS_ZELM_SYSCALL_PASSIVE  10
#define TVS_ZELM_SYSCALL_ACTIVE   11
#define TVS_ZELM_BINARY_SYSCALL   24
#define TVS_PURGE_CLIENTS         27

/* Message sizes. */
#define ZUB_TV_CLIENT_REQ_LEN     228
#define ZUB_TV_CLIENT_REPLY_LEN   120
#define ZUB_TV_DOSERV_HDR_LEN     136 /* 132-byte header and the 4 trailing zero bytes */
#define ZUB_TV_DOSERV_REPLY_LEN   112
#define ZUB_TV_STATUS_REQ_LEN     116
#define ZUB_TV_STATUS_HDR_LEN     120
#define ZUB_TV_REV3_HDR_LEN       48
#define ZUB_TV_REV3_REPLY_HDR_LEN 160
#define ZUB_TV_USERINFO_LEN       1184
#define ZUB_TV_MAX_PARMS          0xFE00
#define ZUB_TV_REV3_PIECE         0x7F60 /* first piece of a third-revision fetch */
#define ZUB_TV_OPTIONAL_ENTRIES   16

/* Route record of the job commands (also the job routing block of the
 * service-processor jobs). Zero-filled; subsystem members left 0 stay 0. */
typedef struct T_TV_SYSCALL_ROUTE {
    uint64_t broker_context;
    unsigned char disable_host_dev_lock_f;
    unsigned char socket_syscall_f;
    unsigned char remote_syscall_f;
    unsigned char rsv_11;
    uint16_t vql_hop_list_length;
    unsigned char rsv_14[2];
    unsigned char *vql_hop_list_p;
    unsigned char access_id[12];
    uint32_t access_tag;
    unsigned char okay_for_170_abort;
    unsigned char short_poll_f;
    char zelid[13];
    uint32_t max_polls;
    uint32_t verbose; /* trace word of the job carrier */
} T_TV_SYSCALL_ROUTE;

/* Do-service parameters of the first revision (caller-owned). */
typedef struct T_TV_DOSERV_PARMS {
    uint32_t service_id;
    uint32_t parms_length;   /* at most 0xFE00 */
    void *parms_p;           /* big-endian already; may be null when parms_length is 0 */
    uint32_t service_timeout;
    uint32_t service_flags;
    uint32_t *handle_p;      /* receives the service handle */
    uint32_t *tv_status;     /* receives Tarvik's status of the submit */
} T_TV_DOSERV_PARMS;

/* Do-service parameters of the third revision. */
typedef struct T_TV_DOSERV_REV3_PARMS {
    uint32_t service_id;
    uint32_t service_word1;
    uint32_t service_word2;
    uint32_t parms_length;
    uint32_t result_buff_len; /* size of the immediate result buffer */
    void *parms_p;
} T_TV_DOSERV_REV3_PARMS;

typedef struct T_TV_SERVSTATUS_REV3_PARMS {
    uint32_t service_handle;
    uint32_t status_word;
    uint32_t result_offset;
    uint32_t result_max_len;
    uint32_t status_flags;
} T_TV_SERVSTATUS_REV3_PARMS;

typedef struct T_TV_OPTIONAL_STATUS {
    uint32_t length;
    T_TV_DATA_FORMAT format; /* 0 ends the list */
} T_TV_OPTIONAL_STATUS;

/* Filled by both third-revision calls. */
typedef struct T_TV_SERVSTATUS_REV3 {
    uint32_t word1; /* do-service: handle;     status fetch: tv_status */
    uint32_t word2; /* do-service: tv_status;  status fetch: specific status */
    uint32_t word3; /* do-service: specific;   status fetch: handle */
    T_TV_OPTIONAL_STATUS optional_status[ZUB_TV_OPTIONAL_ENTRIES];
    uint32_t optional_index;
    uint32_t data_length;
    void *result_buff_p;
} T_TV_SERVSTATUS_REV3;

/* ---- sessions ---------------------------------------------------------------------------- */

/* Opens a session. parms: route fields only (null: no route). 0 or a
 * negative code; -12 no device; -101; -117 Tarvik refused on the direct
 * socket (the session's socket closed); -16 the create job failed. */
int zelmCreateClient(T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client);
/* Ends a session (or with remove_flags bit 0 only closes its socket). */
int zelmRemoveClient(T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client);
/* Drops Tarvik's client sessions: 0, -1 create, -2 request, -3 status,
 * -4 Tarvik refused, -5 remove failed, -12 no device or request record. */
int zubtv_PurgeClients(T_ZUB_DEVICE *device, const zub_syscall_parms *parms, const char *user_name,
                       const char *activity_id);
/* The 1184-byte user information of a service-processor device into a
 * buffer the caller frees with qemFreeF; -135 for other devices. */
int zubtv_GetServiceProcessorUserInfo(T_ZUB_DEVICE *device, uint32_t word1, uint32_t word2, void **buffer);

/* ---- services ---------------------------------------------------------------------------- */

/* -391 without a client id, -385 above 0xFE00 bytes, -101, -388 a short
 * reply, -16 the job failed, or the route's code. Tarvik's status goes to
 * *tv_status for the caller to judge. */
int zubtv_DoTarvikService(T_ZUB_DEVICE *device, T_TV_DOSERV_PARMS *doserv, zub_syscall_parms *parms,
                          tarvik_client *client);
/* A result longer than result_buff_len is not copied and answers 0: the
 * caller sees the length. A length above the bytes received: -388. */
int zubtv_GetTarvikServiceStatus(T_ZUB_DEVICE *device, T_TV_SERVSTATUS *status, zub_syscall_parms *parms,
                                 tarvik_client *client);
int zubtv_DoTarvikServiceRev3(T_ZUB_DEVICE *device, T_TV_DOSERV_REV3_PARMS *doserv, T_TV_SERVSTATUS_REV3 *status,
                              tarvik_client *client, T_TV_SYSCALL_ROUTE route);
/* Fetches in pieces of at most 32608 bytes; -111 past the piece limit. */
int zubtv_GetTarvikServiceSttsRev3(T_ZUB_DEVICE *device, T_TV_SERVSTATUS_REV3_PARMS *parms,
                                   T_TV_SERVSTATUS_REV3 *status, tarvik_client *client, T_TV_SYSCALL_ROUTE route);

const char *TVServiceIDToString(uint32_t service_id);
const char *TVDoServiceQueryTypeToString(uint32_t query_type);
/* 1 and *index when an entry of that format comes before a format of 0. */
int isOptionalStatusAvailable(const T_TV_SERVSTATUS_REV3 *status, T_TV_DATA_FORMAT format, uint32_t *index);

/* ---- array commands through the service processor ---------------------------------------- */

/* The director word of service 24 for a request record, or -22. */
int zubtv_getTVDirType(const zub_syscall_parms *parms);
/* zubtv_BinaryOsSysCall is declared in zub_engine.h. */
/* The legacy carrier: 0, -1, -2, -8, -16, -101, -114. client may be null. */
int zubtv_zelmOsSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results,
                        tarvik_client *client);

/* ---- queries, locks and inline commands --------------------------------------------------- */

#define ZUB_TV_SITE_RECORD_LEN 784 /* site record of service 15; serial text at 32 */
#define ZUB_TV_REV_RECORD_LEN  272 /* revision record of service 8; texts at 32, 80, 160 */

/* The device's session (its client id) runs service 15 or 8: 0, -1 submit,
 * -2 status fetch, -3 Tarvik's status non-zero, -101, -105, -114. A serial
 * shorter than 12 characters is padded with leading zeros. */
int zubtv_GetZelmSN(T_ZUB_DEVICE *device, void *site_record, zub_syscall_parms *parms);
int zubtv_GetRevInfo(T_ZUB_DEVICE *device, void *rev_record, zub_syscall_parms *parms);
/* Own-session calls: 0, -1 create, -2 service, -3 status, -5 remove,
 * -4 Tarvik's status non-zero. */
int zubtv_GetSiteInfo(T_ZUB_DEVICE *device, const char *user_name, const char *activity_id, void *site_record);
int zubtv_GetChangeHistory(T_ZUB_DEVICE *device, const char *user_name, const char *activity_id, void *result,
                           uint32_t result_size, uint32_t *result_length);
/* Service 23 into a change list (free it with zubtv_DeleteAllChangesList):
 * 0, -1/-2 first submit/status, -3/-4 second submit/status, -5 refused,
 * -6 a result of 1..35 bytes or records outside it, -101, -388 a needed
 * size outside 36..0x10000000. */
#if !ZUB_EARLIER_LEVEL
int zubtv_GetAllChanges(T_ZUB_DEVICE *device, int *count, T_ZUBTV_CHANGE_LIST **list, zub_syscall_parms *parms,
                        tarvik_client *client);
#endif
/* Service 13: query holds four words in host order (the second the query
 * type); data by type (may be null). 0, -11 submit, -12 status, -13
 * refused, -101, -105, -576 for a daemon-served device. */
int zubtv_ConfigQuery(T_ZUB_DEVICE *device, const uint32_t *query, const void *data, uint32_t result_size,
                      void *result, zub_syscall_parms *parms, tarvik_client *client);
/* Lock kind 0 or 1 takes, 2 releases. *lock_status: 0 granted, 1 held
 * elsewhere (after 41 tries 5 s apart), 2 an unexpected answer. -389 for a
 * Tarvik older than protocol 0x137 (nothing sent), -111 when the status
 * fetch keeps failing after good submits. */
int zubtv_ResourceLock(T_ZUB_DEVICE *device, uint32_t kind, uint32_t word, zub_syscall_parms *parms,
                       uint32_t *lock_status, int wait);
int zubtv_ResourceLockInternal(T_ZUB_DEVICE *device, uint32_t kind, uint32_t word, zub_syscall_parms *parms,
                               uint32_t *lock_status, int wait);
/* eXhandleTarvikSocketRequest with broker context 0: always -1. */
int handleTarvikSocketRequest(const unsigned char *request, unsigned char **result, uint32_t *result_length);
/* This system is never Tarvik's management server: 0. */
int TarvikIsRMS(void);

/* ---- base-daemon forms ------------------------------------------------------------------- */

/* Hands a create (op 0) or remove (op 1) to the base daemon; -576 while no
 * daemon serves it. */
int DMNZUB_handleTarvikClient(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client,
                              int op);

#ifdef __cplusplus
}
#endif

/* ---- service-processor data gathering ----------------------------------------------------- */

#include "zub/zub_discover.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The disk and module records of zub_tarvik_data are the daemon schema's. */
typedef dmn_tarvik_disk_data tarvik_disk_data;
typedef dmn_module_data tarvik_env_data;

/* Request record of a route: 248 bytes zeroed, access id and tag, the host
 * lock off unless use_syscall_device_locking, the quick-configuration
 * status, and a remote route (hop_list copied to vql_buff) for a hop count
 * of 1 to 7. */
void zubtv_get_Tarvik_Data_setup_basic_syscall_parms(const zelm_connection_data *route, zub_syscall_parms *parms);

/* Gathers microcode data, configuration values, the disk table and the
 * environment modules of the array behind route->device into a new
 * record (*out; free it with ZUB_Tarvik_Data_Free). options may be null
 * (nothing skipped). 0 (failed configuration, disk or environment steps
 * leave their members 0), -1 no session, -2 Tarvik's protocol 0x211 or
 * older, -12 no route, -100 no out or discovery result, -101, -114, or a
 * daemon-served device's daemon result. */
int ZUB_Tarvik_Data(zelm_connection_data *route, T_ZUB_DISCOVER_DATA *discover, zub_tarvik_data **out,
                    zub_tarvik_options *options);
/* Service 26 on the session into data->module_data: 0, -8, -101. */
int ZUB_Tarvik_Data_Env_Info(zelm_connection_data *route, tarvik_client *client, zub_tarvik_data *data);
/* Writes the record to standard output; null prints nothing. 0. */
int ZUB_Tarvik_Data_Print(const zub_tarvik_data *data);
/* Releases a record (a daemon-made one through DMNZUB_free); *data becomes null. 0. */
int ZUB_Tarvik_Data_Free(zub_tarvik_data **data);

#ifdef __cplusplus
}
#endif
#endif
