// zubdiscover_internal.h - the seams of configuration discovery that the
// library's tests drive: the base-daemon road can be replaced.
#ifndef ZUBDISCOVER_INTERNAL_H
#define ZUBDISCOVER_INTERNAL_H

#include "zub/zub_discover.h"

namespace zub {
namespace disc {

using DaemonDiscover = int (*)(uint64_t ctx, T_ZUB_DEVICE *device, T_ZUB_DISCOVER_DATA **out,
                               zub_discover_options *options);
// Replaces the daemon forwarder (nullptr restores DMNZUB_Discover); answers the previous one.
DaemonDiscover set_daemon_discover(DaemonDiscover fn);

} // namespace disc
} // namespace zub

#endif
