/*
 * sim_array_vql_f4.h - the remote-replication reports' commands on an older
 * array that answers the format-4 exchange only: the external-lock holder
 * query 0x8123 (holder 0), the device-run lock 0x813E (granted), and from
 * the array's tables 0x0181 sub-orders 1 (32-byte remote-array records) and
 * 2 (8-byte group records) and 0x0116 sub-command 1 (80-byte device
 * records). The multi-record answers open with the older 8-byte header:
 * BE16 record count, bytes per record, first record, last record.
 */
#ifndef SIMCORE_SIM_ARRAY_VQL_F4_H
#define SIMCORE_SIM_ARRAY_VQL_F4_H

#include "simcore/sim_array.h"
#include "simcore/sim_array_fmt4.h"

namespace simcore {

void load_vql_format4(Fmt4Array &a, const ArrayTables &t);

} // namespace simcore
#endif
