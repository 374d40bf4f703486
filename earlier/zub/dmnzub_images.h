/*
 * dmnzub_images.h - the flat binary images in which this level's daemon
 * client hands array-command records and service-processor configuration
 * queries to the base daemon on the same host (host byte order).
 */
#ifndef DMNZUB_IMAGES_H
#define DMNZUB_IMAGES_H

#include <stddef.h>
#include <stdint.h>

#include "zub/dmnzub_schema.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DMNZUB_PARMS_IMAGE_HEAD 200   /* request image before its extra parameters and hop list */
#define DMNZUB_RESULTS_IMAGE_LEN 60   /* reply image */
#define DMNZUB_TVQUERY_IMAGE_HEAD 112 /* configuration-query image before its data */
#define DMNZUB_TVCLIENT_IMAGE_LEN 84  /* leading bytes of the client record in that image */
#define DMNZUB_TVCLIENT_REPLY_LEN 92  /* bytes of the client record a create or remove answers */
#define DMNZUB_INCONSISTENT_PARMS (-22)

/* 0, or -22 when a length has no buffer behind it: extra_parms_length
 * without extra_parms_p, vql_hop_list_length without vql_hop_list_p, or
 * (results may be null) ext_data_buffer_size or use_ext_data_buff_f
 * without ext_data_buffer. */
int test_param_consistency(const zub_syscall_parms *parms, const zub_syscall_results *results);

/* The request image, 200 + extra_parms_length + vql_hop_list_length
 * bytes (DMNZUB_memory_calloc; free with DMNZUB_memory_free). *image is
 * null when the allocation fails; *length is set either way. The request
 * must be consistent (test_param_consistency). */
void DMNZUB_flatten_syscall_parms(const zub_syscall_parms *parms, unsigned char **image, int *length);
/* The daemon's side: one block holding a request record and then its
 * extra parameters and hop list, the record's pointers into it. The image
 * must hold the 200 + E + H bytes its own lengths name. *parms null when
 * the allocation fails. */
void DMNZUB_unmarshall_syscall_parms(const unsigned char *image, zub_syscall_parms **parms, int *length);
/* The 60-byte reply image into image (cleared first). */
void DMNZUB_flatten_syscall_results(const zub_syscall_results *results, unsigned char *image);
/* The 60 bytes back into *results (allocated zero-filled when null; left
 * null when that fails). The data area and ext_data_buffer are kept. */
void DMNZUB_unmarshall_syscall_results(const unsigned char *image, zub_syscall_results **results);
/* The configuration-query image, 128 + data_len bytes: 0, or -101 when it
 * cannot be allocated (*image null). */
int DMNZUB_marshall_tvConfigQuery(const uint32_t *hdr, const tarvik_client *client, const void *data,
                                  uint32_t data_len, unsigned char **image, int *length);

/* Allocation of the daemon client (memory class 56). */
void *DMNZUB_memory_calloc(size_t count, size_t size);
void DMNZUB_memory_free(void *p);
void *DMNZUB_memory_realloc(void *p, size_t count, size_t size);

/* The query data length of a configuration query by its service number
 * (data may be null: 0): -9 for a service without a known length, -112
 * when the entries that service 5 counts would not fit one message. */
int64_t dmnzub_tvquery_data_length(uint32_t service, const void *data);

/* The daemon's trace hand-over after a transaction with a reply: nothing
 * at this level. */
struct QEM_IPC_MSG;
struct T_DMNZUB_CONN_INFO;
void processTraceFromDaemon(const struct QEM_IPC_MSG *reply, struct T_DMNZUB_CONN_INFO *conn);
/* 1 when any of the length bytes is non-zero. */
int ___is_field_present(const void *bytes, size_t length);

#ifdef __cplusplus
}
#endif

#endif
