/*
 * sim_array_locks.h - the simulated high-end array's lock, mailbox and
 * service-area state, answering its commands through SimArray handlers.
 * One state per array, shared by every host process that reaches it.
 *
 * External locks 0-254 (0x8123; body byte 0 the function: 1 acquire,
 * 2 release, 3 status, 0 holder; BE16 lock at 2, BE32 value at 4). The
 * reply carries one 16-byte record: BE16 status word 0, the answer's status
 * at 2, director at 3, BE32 holder at 4, BE32 half-seconds since taken at 8
 * (on the platform clock), BE16 0x4C4B at 12 while held. Refusals travel
 * as the status byte:
 *   acquire: 1 held by another holder, 3 no such lock;
 *   release: 1 not held, 3 no such lock, 5 held by another holder;
 *   status: 3 no such lock.
 * Device-run locks (0x813E: header, then BE16 pairs first/count): acquire
 * takes every device of the runs or, when one is held by another holder,
 * none (status 1); release (2 or 5) frees the holder's devices (5 when one
 * is another's, 1 when none was held). 0x0167 lists one 16-byte record per
 * held device of the runs sent (entry_count 0xFFFF: every device, and the
 * held external locks as array locks, kind 1), `slice` records a transfer
 * from start_entry, status 0x84 while more remain.
 * Range locks (0x9220/0x90): every command's ranges are recorded in order.
 * Mailbox memory per id: 0x8114 writes the body at the address start_entry
 * << 16 | entry_count (id in the first parameter word), 0x0121 reads the
 * second parameter word's count of bytes from there.
 * Heartbeats 0x8118, mailbox commands 0x8115, service-area 0x810E and
 * 0x810C, device command 0x810A and 0x8105 are answered 0 and logged.
 */
#ifndef SIMCORE_SIM_ARRAY_LOCKS_H
#define SIMCORE_SIM_ARRAY_LOCKS_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

class ArrayLocks {
public:
    static constexpr uint16_t kExternalLocks = 255;
    static constexpr uint16_t kHeldMarker = 0x4C4B;
    static constexpr uint32_t kMailboxSize = 0x400000; /* bytes of each mailbox */

    /* Mailbox bytes as written (zero where nothing was). */
    std::vector<uint8_t> mailbox(uint8_t id, uint32_t address, uint32_t length) const;
    /* The ranges of each 0x9220/0x90 command, in arrival order. */
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> range_commands() const;
    /* One line per logged command: "<code> start=<n> count=<n> specific=<n> length=<n>" (hex code). */
    std::vector<std::string> log() const;

    F6Reply external(const F6Request &rq);
    F6Reply device_runs(const F6Request &rq);
    F6Reply list(const F6Request &rq);
    F6Reply range(const F6Request &rq);
    F6Reply mbox_write(const F6Request &rq);
    F6Reply mbox_read(const F6Request &rq);
    F6Reply logged(const F6Request &rq);

    size_t slice = 16;

private:
    struct Held {
        uint32_t holder = 0;
        uint16_t lock = 0;
        uint8_t director = 0;
        int64_t since_ns = 0;
    };
    mutable std::mutex mu_;
    std::map<uint16_t, Held> external_;  /* lock number -> holder */
    std::map<uint16_t, Held> devices_;   /* device number -> holder */
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> ranges_;
    std::map<uint8_t, std::vector<uint8_t>> mailboxes_;
    std::vector<std::string> log_;
};

/* Serves the commands above on the array; answers the state. */
std::shared_ptr<ArrayLocks> load_lock_model(SimArray &a, size_t slice = 16);

} // namespace simcore

#endif
