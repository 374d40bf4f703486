// zubtv_data_internal.h - what the data gatherer's tests reach: the
// base-daemon road and the status-bit mapping of environment modules.
#ifndef ZUBTV_DATA_INTERNAL_H
#define ZUBTV_DATA_INTERNAL_H

#include "zub/zub_tvsess.h"

namespace zub {
namespace tv {

using DaemonTarvikData = int (*)(uint64_t ctx, zelm_connection_data *route, zub_discover_data *discover,
                                 zub_tarvik_data **out, zub_tarvik_options *options);
// Replaces the daemon forwarder (nullptr restores DMNZUB_Tarvik_Data); answers the previous one.
DaemonTarvikData set_daemon_tarvik_data(DaemonTarvikData fn);

// status_bits of a module for its converted status word; v3: microcode above 0x5873.
uint32_t env_status_bits(uint32_t word, bool v3);

} // namespace tv
} // namespace zub

#endif
