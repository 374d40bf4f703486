// sim_array_sdbf.cpp - differential-bitmap sessions of the simulated
// high-end array (see sim_array_sdbf.h).
#include "simcore/sim_array_sdbf.h"

#include <algorithm>

#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint8_t kNoSession = 0x05;
constexpr size_t kHeader = 40;

F6Reply status_only(uint8_t s)
{
    F6Reply rp;
    rp.status = s;
    return rp;
}

F6Reply record(std::vector<uint8_t> payload)
{
    F6Reply rp;
    rp.flags = 0x1;
    rp.nrec = 1;
    rp.bpr = static_cast<uint32_t>(payload.size());
    rp.max = 1;
    rp.payload = std::move(payload);
    return rp;
}

} // namespace

F6Reply ArraySdbf::open(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    const uint16_t id = next_++;
    sessions_[id].assign(kWords, 0);
    std::vector<uint8_t> r(6, 0);
    put_be16(&r[0], id);
    r[3] = 0x01;
    put_be16(&r[4], static_cast<uint16_t>(rq.start_entry));
    return record(r);
}

F6Reply ArraySdbf::change(const F6Request &rq, bool set)
{
    std::lock_guard<std::mutex> g(mu_);
    bodies_.push_back(rq.body);
    auto it = sessions_.find(static_cast<uint16_t>(rq.start_entry));
    if (it == sessions_.end() || rq.body.size() < kHeader)
        return status_only(kNoSession);
    std::vector<uint16_t> &bm = it->second;
    if (rq.body[12] & 0x01) {
        std::fill(bm.begin(), bm.end(), set ? 0xFFFF : 0);
        return status_only(0);
    }
    const uint16_t first = get_be16(&rq.body[4]);
    const size_t n = (rq.body.size() - kHeader) / 2;
    for (size_t i = 0; i < n && first + i < bm.size(); ++i) {
        const uint16_t w = get_be16(&rq.body[kHeader + 2 * i]);
        bm[first + i] = set ? static_cast<uint16_t>(bm[first + i] | w) : static_cast<uint16_t>(bm[first + i] & ~w);
    }
    return status_only(0);
}

F6Reply ArraySdbf::get(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = sessions_.find(static_cast<uint16_t>(rq.start_entry));
    if (it == sessions_.end())
        return status_only(kNoSession);
    const std::vector<uint16_t> &bm = it->second;
    const size_t n = get_words < 0 ? bm.size() : static_cast<size_t>(get_words);
    std::vector<uint8_t> r(kHeader + 2 * n, 0);
    put_be16(&r[0], it->first);
    put_be16(&r[4], static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i)
        put_be16(&r[kHeader + 2 * i], i < bm.size() ? bm[i] : 0);
    return record(r);
}

F6Reply ArraySdbf::cancel(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    bodies_.push_back(rq.body);
    if (sessions_.erase(static_cast<uint16_t>(rq.start_entry)) == 0)
        return status_only(kNoSession);
    return status_only(0);
}

std::map<uint16_t, std::vector<uint16_t>> ArraySdbf::sessions() const
{
    std::lock_guard<std::mutex> g(mu_);
    return sessions_;
}

std::vector<std::vector<uint8_t>> ArraySdbf::bodies() const
{
    std::lock_guard<std::mutex> g(mu_);
    return bodies_;
}

std::shared_ptr<ArraySdbf> load_sdbf_model(SimArray &a)
{
    auto s = std::make_shared<ArraySdbf>();
    a.on(0x010D, -1, [s](const F6Request &rq) { return s->open(rq); });
    a.on(0x8102, -1, [s](const F6Request &rq) { return s->change(rq, true); });
    a.on(0x8101, -1, [s](const F6Request &rq) { return s->change(rq, false); });
    a.on(0x010E, -1, [s](const F6Request &rq) { return s->get(rq); });
    a.on(0x8104, -1, [s](const F6Request &rq) { return s->cancel(rq); });
    return s;
}

} // namespace simcore
