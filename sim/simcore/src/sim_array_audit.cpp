/*
 * sim_array_audit.cpp - the audit log of host trace entries.
 */
#include "simcore/sim_array_audit.h"

#include <algorithm>

#include "plat/plat_clock.h"
#include "simcore/sim_array_system.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr size_t kEntry = 512;
constexpr size_t kDataArea = 65024;
constexpr uint8_t kNoSuchEntry = 0x03;

} // namespace

std::vector<std::vector<uint8_t>> AuditLog::entries() const
{
    std::lock_guard<std::mutex> g(mu_);
    return entries_;
}

F6Reply AuditLog::write(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Reply rp;
    rp.flags = 0x1;
    const int64_t now = plat_clock_realtime_ns() / 1000000000LL + skew_;
    const uint32_t timer = static_cast<uint32_t>((now - epoch_) * 2);
    for (size_t i = 0; i < rq.entry_count && (i + 1) * kEntry <= rq.body.size(); ++i) {
        std::vector<uint8_t> e(rq.body.begin() + static_cast<std::ptrdiff_t>(i * kEntry),
                               rq.body.begin() + static_cast<std::ptrdiff_t>((i + 1) * kEntry));
        put_be32(&e[4], timer);
        entries_.push_back(std::move(e));
    }
    return rp;
}

F6Reply AuditLog::status(const F6Request &)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Reply rp;
    rp.flags = 0x1;
    std::vector<uint8_t> s(24, 0);
    const uint32_t n = static_cast<uint32_t>(entries_.size());
    put_be32(&s[0], n);
    put_be32(&s[4], 0);
    put_be32(&s[16], n != 0 ? n - 1 : 0);
    rp.payload = s;
    rp.nrec = 1;
    rp.bpr = 24;
    rp.max = 1;
    return rp;
}

F6Reply AuditLog::read(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Reply rp;
    rp.flags = 0x1;
    const uint32_t total = static_cast<uint32_t>(entries_.size());
    if (rq.start_entry >= total) {
        rp.status = kNoSuchEntry;
        return rp;
    }
    uint32_t want = total - rq.start_entry;
    if (rq.entry_count != 0)
        want = std::min(want, rq.entry_count);
    want = std::min<uint32_t>(want, static_cast<uint32_t>(kDataArea / kEntry));
    for (uint32_t i = 0; i < want; ++i) {
        const auto &e = entries_[rq.start_entry + i];
        rp.payload.insert(rp.payload.end(), e.begin(), e.end());
    }
    rp.nrec = want;
    rp.bpr = kEntry;
    rp.first = rq.start_entry;
    rp.max = total;
    return rp;
}

std::shared_ptr<AuditLog> load_audit_log(SimArray &a, uint16_t model, int64_t clock_skew)
{
    auto log = std::make_shared<AuditLog>(model_epoch(model), clock_skew);
    a.on(0x922A, 0x81, [log](const F6Request &rq) { return log->write(rq); });
    a.on(0x922A, 0x01, [log](const F6Request &rq) { return log->status(rq); });
    a.on(0x922A, 0x02, [log](const F6Request &rq) { return log->read(rq); });
    return log;
}

} // namespace simcore
