/*
 * sim_array_xprot.h - the simulated high-end array's extent-protection
 * sessions, per device, answering their commands through SimArray
 * handlers, and the array-internal copy and mmf list commands.
 *
 * Sessions (all numbers big-endian in the bodies):
 *   0x812B create: BE16 device at 0, flags at 2; a new session id in the
 *     device's first free slot of 16; data: BE16 id at 0, flags at 2.
 *     No free slot: status 0x12, data 05 12 04.
 *   0x8129 (sub-order 0) establish, 0x812A withdraw: BE32 device at 0, BE16
 *     start and end extent at 4 and 6, BE16 session id at 8, slot at 11;
 *     the slot must hold that id (else status 0x05). Withdraw removes the
 *     extent of the same start and end (none: status 0x06).
 *   0x8128 pointer: BE32 track pointer at 0, for the device in start_entry.
 *   0x8127 remove: BE16 session id at 0 ends it (unknown: status 0x05).
 *   0x0148 extents of the device in start_entry: 8-byte records, BE32 track
 *     pointer at 0, BE16 start and end at 4 and 6, one per extent.
 *   0x0149 vector of the device in start_entry: sixteen BE16 ids.
 *   0x015E session in start_entry: sub-order 0 BE16 n (1) at 0, BE32 track
 *     pointer at 4, BE16 device at 8; sub-order 1 BE32 extent count at 0.
 *   0x0171 device block BE16 device at 0: data byte 0 is 1 while the device
 *     has an extent established.
 *   0x014C 8-byte records from start_entry, at most entry_count: one per
 *     device with sessions (BE16 device at 0, BE32 session count at 4),
 *     then the scripted `indirect` records.
 * Copy and mmf: 0x8120 logs the 16-byte copy block and answers
 * `copy_status`; 0x813D logs each call's entry count and answers
 * `mmf_status` on the call numbered `mmf_status_on` (1-based), 0 else;
 * 0x9243 and 0x8125/0x8126/0x812D are answered 0 and logged.
 */
#ifndef SIMCORE_SIM_ARRAY_XPROT_H
#define SIMCORE_SIM_ARRAY_XPROT_H

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

class ArrayXprot {
public:
    static constexpr size_t kSlots = 16;
    struct Extent {
        uint16_t start = 0, end = 0;
        bool operator==(const Extent &o) const { return start == o.start && end == o.end; }
    };
    struct Session {
        uint16_t id = 0;
        uint32_t device = 0;
        uint8_t flags = 0;
        std::vector<Extent> extents;
    };
    struct Device {
        std::array<uint16_t, kSlots> slots{};
        uint32_t track_pointer = 0;
    };

    F6Reply create(const F6Request &rq);
    F6Reply extent(const F6Request &rq, bool establish);
    F6Reply pointer(const F6Request &rq);
    F6Reply remove(const F6Request &rq);
    F6Reply extents(const F6Request &rq);
    F6Reply vector(const F6Request &rq);
    F6Reply session_devices(const F6Request &rq);
    F6Reply protection(const F6Request &rq);
    F6Reply indirect_records(const F6Request &rq);
    F6Reply copy(const F6Request &rq);
    F6Reply mmf_list(const F6Request &rq);

    /* Snapshots for tests. */
    std::map<uint16_t, Session> sessions() const;
    Device device(uint32_t number) const;
    std::vector<std::vector<uint8_t>> copy_blocks() const;
    std::vector<uint32_t> mmf_counts() const;

    /* Scripted. */
    std::vector<std::array<uint8_t, 8>> indirect;
    uint8_t copy_status = 0;
    uint8_t mmf_status = 0;
    int mmf_status_on = 0;

private:
    mutable std::mutex mu_;
    uint16_t next_id_ = 0x0101;
    std::map<uint16_t, Session> sessions_;
    std::map<uint32_t, Device> devices_;
    std::vector<std::vector<uint8_t>> copies_;
    std::vector<uint32_t> mmf_counts_;
};

/* Serves the commands above on the array; answers the state. */
std::shared_ptr<ArrayXprot> load_xprot_model(SimArray &a);

} // namespace simcore

#endif
