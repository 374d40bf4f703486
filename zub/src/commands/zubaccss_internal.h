/*
 * zubaccss_internal.h - what the access-control sources share.
 */
#ifndef ZUBACCSS_INTERNAL_H
#define ZUBACCSS_INTERNAL_H

#include "zub/zub_syscall.h"

namespace zub::adb {

/* The permission list of action 3, 4 or 5 in r turned into wide entries in
 * host order (narrow entries rebuilt, bytes_per_record their new length).
 * 0; -101; -109 an entry announcing more items than the reply holds. */
int convert_permissions(int action, int wide, zub_syscall_results *r);

} // namespace zub::adb

#endif
