// zubtv_svc_internal.h - the first-revision status fetch as the array
// command carrier needs it: it tells a failed conversion of the result
// from a failed exchange.
#ifndef ZUBTV_SVC_INTERNAL_H
#define ZUBTV_SVC_INTERNAL_H

#include "zub/zub_tvsess.h"

namespace zub {
namespace tv {

int status_rev1(T_ZUB_DEVICE *device, T_TV_SERVSTATUS *status, zub_syscall_parms *parms, tarvik_client *client,
                bool *conversion_failed);

} // namespace tv
} // namespace zub

#endif
