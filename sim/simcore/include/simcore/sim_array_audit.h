/*
 * sim_array_audit.h - the simulated high-end array's audit log of host
 * trace entries (0x922A): 512-byte entries written with sub-order 0x81
 * (entry_count entries of the body, big-endian as the host sends them),
 * each stamped at 4 with the array timer (BE32 half-seconds since the
 * model's epoch, on the platform clock plus the array's clock skew, as the
 * array clock 0x0131 counts); sub-order 0x01 answers the status record
 * (24 bytes: BE32 count at 0, 0-based oldest index at 4 and newest at 16);
 * sub-order 0x02 answers the entries from start_entry, at most
 * entry_count (0: all) and as many as fit a transfer.
 */
#ifndef SIMCORE_SIM_ARRAY_AUDIT_H
#define SIMCORE_SIM_ARRAY_AUDIT_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

class AuditLog {
public:
    AuditLog(int64_t epoch, int64_t skew) : epoch_(epoch), skew_(skew) {}
    std::vector<std::vector<uint8_t>> entries() const;

    F6Reply write(const F6Request &rq);
    F6Reply status(const F6Request &rq);
    F6Reply read(const F6Request &rq);

private:
    mutable std::mutex mu_;
    int64_t epoch_, skew_;
    std::vector<std::vector<uint8_t>> entries_;
};

/* Serves the audit log on the array; the clock is the model's and skew's
 * (the same as load_system's). */
std::shared_ptr<AuditLog> load_audit_log(SimArray &a, uint16_t model, int64_t clock_skew = 0);

} // namespace simcore

#endif
