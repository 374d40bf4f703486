// sim_array_locks.cpp - lock, mailbox and service-area state of the
// simulated high-end array (see sim_array_locks.h).
#include "simcore/sim_array_locks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plat/plat_clock.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

// Keeps the external locks, device locks and mailbox bytes of the simulated array and answers the
// requests that use them. external and device_runs change the lock tables that list reports, and
// mbox_write changes the bytes that mailbox and mbox_read return. range and logged just record
// what arrived, to be looked at later. load_lock_model ties one shared object to the syscall
// codes, and mu_ guards its tables across calls.
constexpr uint8_t kOverrun = 0x84;       /* more records remain */
// Two names share the value 1: it means held by another when taking a lock and not held when
// releasing one.
constexpr uint8_t kHeldByOther = 1, kNotHeld = 1, kNoSuchLock = 3, kOthersLock = 5;
constexpr uint32_t kAllDevices = 0xFFFF;
constexpr size_t kRecord = 16;
constexpr size_t kDataArea = 65024;

// Rounds down: 1.7 seconds gives 3. A start that is not in the past gives 0.
uint32_t half_seconds(int64_t since_ns)
{
    const int64_t d = plat_clock_monotonic_ns() - since_ns;
    return d > 0 ? static_cast<uint32_t>(d / 500000000) : 0;
}

// rec must point to at least kRecord bytes.
F6Reply one_record(uint8_t status, const uint8_t *rec)
{
    F6Reply rp;
    rp.status = status;
    rp.flags = 0x1;
    rp.nrec = 1;
    rp.bpr = kRecord;
    rp.max = 1;
    rp.payload.assign(rec, rec + kRecord);
    return rp;
}

// The devices of the runs that follow the 8-byte header.
std::vector<uint32_t> run_devices(const F6Request &rq)
{
    std::vector<uint32_t> out;
    // Stops at the stated number of runs or at the end of the body, whichever comes first, and
    // ignores a partial run. A run with first 0x0010 and count 3 gives 0x10, 0x11 and 0x12.
    for (size_t at = 8, i = 0; at + 4 <= rq.body.size() && i < rq.entry_count; at += 4, ++i) {
        const uint32_t first = get_be16(&rq.body[at]), count = get_be16(&rq.body[at + 2]);
        for (uint32_t d = 0; d < count; ++d)
            out.push_back(first + d);
    }
    return out;
}

} // namespace

// The result has the requested length in any case: bytes not written yet, or in an unknown
// mailbox, read as zero.
std::vector<uint8_t> ArrayLocks::mailbox(uint8_t id, uint32_t address, uint32_t length) const
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<uint8_t> out(length, 0);
    auto it = mailboxes_.find(id);
    // The sum is taken in 64 bits so that a high address cannot wrap round to the start of the
    // mailbox.
    if (it != mailboxes_.end())
        for (uint32_t i = 0; i < length && static_cast<uint64_t>(address) + i < it->second.size(); ++i)
            out[i] = it->second[address + i];
    return out;
}

std::vector<std::vector<std::pair<uint32_t, uint32_t>>> ArrayLocks::range_commands() const
{
    std::lock_guard<std::mutex> g(mu_);
    return ranges_;
}

std::vector<std::string> ArrayLocks::log() const
{
    std::lock_guard<std::mutex> g(mu_);
    return log_;
}

F6Reply ArrayLocks::external(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    uint8_t rec[kRecord] = {};
    if (rq.body.size() < 8)
        return one_record(kNoSuchLock, rec);
    const uint8_t fn = rq.body[0];
    const uint16_t lock = get_be16(&rq.body[2]);
    const uint32_t value = get_be32(&rq.body[4]);
    uint8_t status = 0;
    if (lock >= kExternalLocks) {
        status = kNoSuchLock;
    } else if (fn == 1) {
        auto it = external_.find(lock);
        // Taking a lock again with the same holder value succeeds and keeps the first start time.
        if (it == external_.end())
            external_[lock] = Held{value, lock, rq.dir_num, plat_clock_monotonic_ns()};
        else if (it->second.holder != value)
            status = kHeldByOther;
    } else if (fn == 2) {
        auto it = external_.find(lock);
        if (it == external_.end())
            status = kNotHeld;
        else if (it->second.holder != value)
            status = kOthersLock;
        else
            external_.erase(it);
    }
    rec[2] = status;
    // Looked up again after the change, so the record shows the state that results: a refused
    // caller sees who holds the lock, and a released lock shows zeros. A function other than 1 or
    // 2 changes nothing and so acts as a query.
    auto it = external_.find(lock);
    if (it != external_.end()) {
        rec[3] = it->second.director;
        put_be32(rec + 4, it->second.holder);
        put_be32(rec + 8, half_seconds(it->second.since_ns));
        put_be16(rec + 12, kHeldMarker);
    }
    return one_record(status, rec);
}

F6Reply ArrayLocks::device_runs(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Reply rp;
    rp.flags = 0x1;
    if (rq.body.size() < 8) {
        rp.status = kNoSuchLock;
        return rp;
    }
    const uint8_t fn = rq.body[0];
    const uint16_t lock = get_be16(&rq.body[2]);
    const uint32_t holder = get_be32(&rq.body[4]);
    const std::vector<uint32_t> devs = run_devices(rq);
    if (fn == 1) {
        // The whole set is checked before anything is taken, so one device held by another leaves
        // the table as it was.
        for (uint32_t d : devs) {
            auto it = devices_.find(static_cast<uint16_t>(d));
            if (it != devices_.end() && it->second.holder != holder) {
                rp.status = kHeldByOther;
                return rp;
            }
        }
        const int64_t now = plat_clock_monotonic_ns();
        // emplace does not overwrite, so a device this holder already has keeps its old lock
        // number and start time.
        for (uint32_t d : devs)
            devices_.emplace(static_cast<uint16_t>(d), Held{holder, lock, rq.dir_num, now});
    } else if (fn == 2 || fn == 5) {
        bool any = false;
        // A release needs at least one held device and none held by another. Free devices in the
        // runs are passed over, and erasing waits until the check is complete.
        for (uint32_t d : devs) {
            auto it = devices_.find(static_cast<uint16_t>(d));
            if (it == devices_.end())
                continue;
            if (it->second.holder != holder) {
                rp.status = kOthersLock;
                return rp;
            }
            any = true;
        }
        if (!any) {
            rp.status = kNotHeld;
            return rp;
        }
        for (uint32_t d : devs)
            devices_.erase(static_cast<uint16_t>(d));
    }
    return rp;
}

F6Reply ArrayLocks::list(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::array<uint8_t, kRecord>> all;
    auto add = [&all](const Held &h, uint16_t device, uint8_t kind) {
        std::array<uint8_t, kRecord> r{};
        put_be16(&r[0], h.lock);
        put_be16(&r[2], device);
        r[5] = h.director;
        r[6] = kind;
        put_be32(&r[8], h.holder);
        put_be32(&r[12], half_seconds(h.since_ns));
        all.push_back(r);
    };
    // A count of 0xFFFF asks for the whole table: external locks first, with kind 1 and device 0,
    // then device locks with kind 0. Otherwise the runs select devices, and external locks are
    // left out.
    if (rq.entry_count == kAllDevices) {
        for (const auto &e : external_)
            add(e.second, 0, 1);
        for (const auto &d : devices_)
            add(d.second, d.first, 0);
    } else {
        for (uint32_t d : run_devices(rq)) {
            auto it = devices_.find(static_cast<uint16_t>(d));
            if (it != devices_.end())
                add(it->second, it->first, 0);
        }
    }
    F6Reply rp;
    rp.flags = 0x1;
    // The list is rebuilt for each call, so entries can shift between pages if locks change
    // meanwhile.
    const uint32_t total = static_cast<uint32_t>(all.size());
    // A start past the end is clamped and gives an empty page with status 0.
    const uint32_t start = std::min(rq.start_entry, total);
    // The data area caps a page at 65024 / 16 = 4064 records, however large slice is.
    const uint32_t most = static_cast<uint32_t>(std::min(slice, kDataArea / kRecord));
    const uint32_t n = std::min(total - start, most);
    for (uint32_t i = 0; i < n; ++i)
        rp.payload.insert(rp.payload.end(), all[start + i].begin(), all[start + i].end());
    rp.nrec = n;
    rp.bpr = kRecord;
    rp.first = start;
    rp.max = total;
    // With 10 records and a slice of 4, start 0 returns 4 and 0x84, while start 8 returns the last
    // 2 and 0.
    rp.status = start + n < total ? kOverrun : 0;
    return rp;
}

F6Reply ArrayLocks::range(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::pair<uint32_t, uint32_t>> r;
    // Each entry is a pair of 32-bit words after the 8-byte header. A command with no full pair is
    // still recorded, as an empty list.
    for (size_t at = 8, i = 0; at + 8 <= rq.body.size() && i < rq.entry_count; at += 8, ++i)
        r.push_back({get_be32(&rq.body[at]), get_be32(&rq.body[at + 4])});
    ranges_.push_back(std::move(r));
    F6Reply rp;
    rp.flags = 0x1;
    return rp;
}

F6Reply ArrayLocks::mbox_write(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Reply rp;
    rp.flags = 0x1;
    // The low halves of two fields form the address: start 1 and count 0x20 give 0x10020. 64 bits
    // keep the limit test below from wrapping.
    const uint64_t address = (static_cast<uint64_t>(rq.start_entry & 0xFFFF) << 16) | (rq.entry_count & 0xFFFF);
    // Tested before the map access, which would otherwise create a mailbox for a refused write.
    if (address + rq.body.size() > kMailboxSize) {
        rp.status = kNoSuchLock;
        return rp;
    }
    std::vector<uint8_t> &m = mailboxes_[static_cast<uint8_t>(rq.parm[0])];
    // Storage grows to the highest byte written and does not shrink; a gap is filled with zeros.
    if (m.size() < address + rq.body.size())
        m.resize(address + rq.body.size(), 0);
    std::copy(rq.body.begin(), rq.body.end(), m.begin() + static_cast<std::ptrdiff_t>(address));
    return rp;
}

// Must not lock mu_ here, because mailbox takes it and the mutex is not recursive.
F6Reply ArrayLocks::mbox_read(const F6Request &rq)
{
    const uint32_t address = ((rq.start_entry & 0xFFFF) << 16) | (rq.entry_count & 0xFFFF);
    const uint32_t length = std::min<uint32_t>(rq.parm[1] & 0xFFFF, kDataArea);
    F6Reply rp;
    rp.flags = 0x1;
    rp.payload = mailbox(static_cast<uint8_t>(rq.parm[0]), address, length);
    rp.nrec = 1;
    rp.bpr = length;
    rp.max = 1;
    return rp;
}

// Changes no lock or mailbox; the host gets a plain success and the request's numbers go into the
// log as one line.
F6Reply ArrayLocks::logged(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    char line[120];
    std::snprintf(line, sizeof line, "%04X start=%u count=%u specific=%u length=%zu", rq.syscall_id, rq.start_entry,
                  rq.entry_count, rq.parm[1], rq.body.size());
    log_.push_back(line);
    F6Reply rp;
    rp.flags = 0x1;
    return rp;
}

std::shared_ptr<ArrayLocks> load_lock_model(SimArray &a, size_t slice)
{
    auto s = std::make_shared<ArrayLocks>();
    // A slice of 0 would make list return empty pages that still report more records, so a host
    // paging on would make no progress.
    s->slice = slice == 0 ? 1 : slice;
    // Each handler holds a shared_ptr to the model, so it outlives the pointer returned to the
    // caller.
    a.on(0x8123, -1, [s](const F6Request &rq) { return s->external(rq); });
    a.on(0x813E, -1, [s](const F6Request &rq) { return s->device_runs(rq); });
    a.on(0x0167, -1, [s](const F6Request &rq) { return s->list(rq); });
    a.on(0x9220, 0x90, [s](const F6Request &rq) { return s->range(rq); });
    a.on(0x8114, -1, [s](const F6Request &rq) { return s->mbox_write(rq); });
    a.on(0x0121, -1, [s](const F6Request &rq) { return s->mbox_read(rq); });
    for (uint16_t code : {0x8115, 0x8118, 0x810E, 0x810C, 0x810A, 0x8105})
        a.on(code, -1, [s](const F6Request &rq) { return s->logged(rq); });
    return s;
}

} // namespace simcore
