// zubtv_query_internal.h - one service and its status fetch, as the
// queries, locks, inline commands and the data gatherer run them.
#ifndef ZUBTV_QUERY_INTERNAL_H
#define ZUBTV_QUERY_INTERNAL_H

#include "zub/zub_tvsess.h"

namespace zub {
namespace tv {

struct ServiceCall {
    uint32_t service_id;
    uint32_t parms_length;
    const void *parms;
    uint32_t timeout;
    uint32_t flags;
    void *result;
    uint32_t result_size;
    bool trace_own; /* the submit and status traces of the own-session calls */
};

struct ServiceOutcome {
    int submit_rc = 0;
    uint32_t submit_status = 0;
    int status_rc = 0;
    uint32_t tv_status = 0;
    uint32_t specific = 0;
    uint32_t length = 0;
    T_TV_DATA_FORMAT format = 0;
};

constexpr int kFailedSubmit = 1;   /* the submit failed or Tarvik refused it */
constexpr int kFailedStatus = 2;   /* the status fetch failed */
constexpr int kFailedOverlong = 3; /* a done result longer than the buffer (not copied) */

/* Submit and status fetch: 0 or one of the kFailed steps; out filled. */
int run_service(T_ZUB_DEVICE *device, zub_syscall_parms *parms, tarvik_client *client, const ServiceCall &call,
                ServiceOutcome *out);

/* A session of its own around one service: 0, -1 create, -2 service,
 * -3 status, -5 remove, -4 Tarvik's status non-zero. */
int own_session(T_ZUB_DEVICE *device, const char *client_name, const char *user, const char *activity,
                bool no_host_lock, const ServiceCall &call, ServiceOutcome *out);

} // namespace tv
} // namespace zub

#endif
