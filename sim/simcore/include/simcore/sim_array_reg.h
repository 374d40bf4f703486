/*
 * sim_array_reg.h - the simulated high-end array's host trace: 512-byte
 * records written with 0x9224/0x81 (in chunks) and 0x9224/0x82 (one),
 * kept in order and read back with 0x9224/0x02 and the classic 0x0188
 * (sub-order 2), twenty records a transfer, "more" (0x84) while records
 * remain.
 */
#ifndef SIMCORE_SIM_ARRAY_REG_H
#define SIMCORE_SIM_ARRAY_REG_H

#include <memory>

namespace simcore {

class SimArray;
struct HostTrace;

std::shared_ptr<HostTrace> load_host_trace(SimArray &a);

} // namespace simcore

#endif
