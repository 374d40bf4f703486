/*
 * sim_array_reg.cpp - the simulated array's host trace (sim_array_reg.h).
 */
#include "simcore/sim_array_reg.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

namespace {
constexpr size_t kRecord = 512;
constexpr uint32_t kPerRead = 20;
} // namespace

struct HostTrace {
    std::mutex mu;
    std::vector<std::vector<uint8_t>> records;

    F6Reply write(const F6Request &rq, bool one)
    {
        std::lock_guard<std::mutex> g(mu);
        const size_t n = one ? std::min<size_t>(1, rq.body.size() / kRecord)
                             : std::min<size_t>(rq.entry_count, rq.body.size() / kRecord);
        for (size_t i = 0; i < n; ++i)
            records.emplace_back(rq.body.begin() + i * kRecord, rq.body.begin() + (i + 1) * kRecord);
        F6Reply rp;
        rp.flags = 0x1;
        return rp;
    }

    F6Reply read(const F6Request &rq)
    {
        std::lock_guard<std::mutex> g(mu);
        const uint32_t total = static_cast<uint32_t>(records.size());
        const uint32_t start = std::min(rq.start_entry, total);
        uint32_t want = total - start;
        if (rq.entry_count != 0 && rq.entry_count < 0xFFFF)
            want = std::min(want, rq.entry_count);
        const uint32_t n = std::min(want, kPerRead);
        F6Reply rp;
        rp.flags = 0x1;
        rp.nrec = n;
        rp.bpr = kRecord;
        rp.first = start;
        rp.max = total;
        for (uint32_t i = 0; i < n; ++i)
            rp.payload.insert(rp.payload.end(), records[start + i].begin(), records[start + i].end());
        rp.status = n < want ? 0x84 : 0x00;
        return rp;
    }
};

std::shared_ptr<HostTrace> load_host_trace(SimArray &a)
{
    auto s = std::make_shared<HostTrace>();
    a.on(0x9224, 0x81, [s](const F6Request &rq) { return s->write(rq, false); });
    a.on(0x9224, 0x82, [s](const F6Request &rq) { return s->write(rq, true); });
    a.on(0x9224, 0x02, [s](const F6Request &rq) { return s->read(rq); });
    a.on(0x0188, 2, [s](const F6Request &rq) { return s->read(rq); });
    return s;
}

} // namespace simcore
