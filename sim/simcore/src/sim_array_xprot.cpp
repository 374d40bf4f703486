// sim_array_xprot.cpp - extent-protection sessions of the simulated
// high-end array, and its internal copy and mmf list commands (see
// sim_array_xprot.h).
#include "simcore/sim_array_xprot.h"

#include <algorithm>

#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint8_t kNoFreeSlot = 0x12, kNoSession = 0x05, kNoExtent = 0x06, kRefused = 0x81;
constexpr size_t kIndirectRecord = 8;

F6Reply status_only(uint8_t status)
{
    F6Reply rp;
    rp.status = status;
    return rp;
}

F6Reply records(std::vector<uint8_t> payload, uint32_t nrec, uint32_t bpr, uint32_t max)
{
    F6Reply rp;
    rp.flags = 0x1;
    rp.nrec = nrec;
    rp.bpr = bpr;
    rp.max = max;
    rp.payload = std::move(payload);
    return rp;
}

} // namespace

F6Reply ArrayXprot::create(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    if (rq.body.size() < 16)
        return status_only(kRefused);
    const uint16_t number = get_be16(&rq.body[0]);
    Device &d = devices_[number];
    auto slot = std::find(d.slots.begin(), d.slots.end(), 0);
    F6Reply rp;
    if (slot == d.slots.end()) {
        rp.status = kNoFreeSlot;
        rp.payload = {0x05, 0x12, 0x04};
        return rp;
    }
    Session s;
    s.id = next_id_++;
    s.device = number;
    s.flags = rq.body[2];
    *slot = s.id;
    sessions_[s.id] = s;
    rp.payload = {static_cast<uint8_t>(s.id >> 8), static_cast<uint8_t>(s.id), s.flags, 0};
    return rp;
}

F6Reply ArrayXprot::extent(const F6Request &rq, bool establish)
{
    std::lock_guard<std::mutex> g(mu_);
    if (rq.body.size() < 16)
        return status_only(kRefused);
    const uint32_t number = get_be32(&rq.body[0]);
    const Extent e{get_be16(&rq.body[4]), get_be16(&rq.body[6])};
    const uint16_t id = get_be16(&rq.body[8]);
    const uint8_t slot = rq.body[11];
    auto dev = devices_.find(number);
    auto s = sessions_.find(id);
    if (slot >= kSlots || dev == devices_.end() || dev->second.slots[slot] != id || s == sessions_.end())
        return status_only(kNoSession);
    auto &list = s->second.extents;
    if (establish) {
        list.push_back(e);
        return status_only(0);
    }
    auto it = std::find(list.begin(), list.end(), e);
    if (it == list.end())
        return status_only(kNoExtent);
    list.erase(it);
    return status_only(0);
}

F6Reply ArrayXprot::pointer(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    if (rq.body.size() < 8)
        return status_only(kRefused);
    devices_[rq.start_entry].track_pointer = get_be32(&rq.body[0]);
    return status_only(0);
}

F6Reply ArrayXprot::remove(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    if (rq.body.size() < 8)
        return status_only(kRefused);
    auto s = sessions_.find(get_be16(&rq.body[0]));
    if (s == sessions_.end())
        return status_only(kNoSession);
    auto &slots = devices_[s->second.device].slots;
    std::replace(slots.begin(), slots.end(), s->first, uint16_t{0});
    sessions_.erase(s);
    return status_only(0);
}

F6Reply ArrayXprot::extents(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    const Device d = devices_.count(rq.start_entry) ? devices_[rq.start_entry] : Device{};
    std::vector<uint8_t> out;
    uint32_t n = 0;
    for (const auto &kv : sessions_) {
        if (kv.second.device != rq.start_entry)
            continue;
        for (const Extent &e : kv.second.extents) {
            uint8_t rec[8];
            put_be32(rec, d.track_pointer);
            put_be16(rec + 4, e.start);
            put_be16(rec + 6, e.end);
            out.insert(out.end(), rec, rec + 8);
            ++n;
        }
    }
    return records(std::move(out), n, 8, n);
}

F6Reply ArrayXprot::vector(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    const Device d = devices_.count(rq.start_entry) ? devices_[rq.start_entry] : Device{};
    std::vector<uint8_t> out(2 * kSlots);
    for (size_t i = 0; i < kSlots; ++i)
        put_be16(&out[2 * i], d.slots[i]);
    return records(std::move(out), 1, 32, 1);
}

F6Reply ArrayXprot::session_devices(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    auto s = sessions_.find(static_cast<uint16_t>(rq.start_entry));
    if (s == sessions_.end())
        return status_only(kNoSession);
    std::vector<uint8_t> out;
    if (rq.sub_command == 1) {
        out.resize(4);
        put_be32(out.data(), static_cast<uint32_t>(s->second.extents.size()));
    } else {
        out.resize(10);
        put_be16(&out[0], 1);
        put_be32(&out[4], devices_[s->second.device].track_pointer);
        put_be16(&out[8], static_cast<uint16_t>(s->second.device));
    }
    const uint32_t size = static_cast<uint32_t>(out.size());
    return records(std::move(out), 1, size, 1);
}

F6Reply ArrayXprot::protection(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    if (rq.body.size() < 8)
        return status_only(kRefused);
    const uint16_t number = get_be16(&rq.body[0]);
    bool held = false;
    for (const auto &kv : sessions_)
        held = held || (kv.second.device == number && !kv.second.extents.empty());
    return records({static_cast<uint8_t>(held ? 1 : 0), 0, 0, 0, 0, 0, 0, 0}, 1, 8, 1);
}

F6Reply ArrayXprot::indirect_records(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::array<uint8_t, 8>> all;
    std::map<uint32_t, uint32_t> per_device;
    for (const auto &kv : sessions_)
        ++per_device[kv.second.device];
    for (const auto &kv : per_device) {
        std::array<uint8_t, 8> rec{};
        put_be16(rec.data(), static_cast<uint16_t>(kv.first));
        put_be32(rec.data() + 4, kv.second);
        all.push_back(rec);
    }
    all.insert(all.end(), indirect.begin(), indirect.end());
    const uint32_t total = static_cast<uint32_t>(all.size());
    const uint32_t from = std::min(rq.start_entry, total);
    const uint32_t n = std::min(total - from, rq.entry_count);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; ++i)
        out.insert(out.end(), all[from + i].begin(), all[from + i].end());
    return records(std::move(out), n, kIndirectRecord, total);
}

F6Reply ArrayXprot::copy(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    copies_.push_back(rq.body);
    return status_only(copy_status);
}

F6Reply ArrayXprot::mmf_list(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    mmf_counts_.push_back(rq.entry_count);
    const bool scripted = mmf_status_on > 0 && mmf_counts_.size() == static_cast<size_t>(mmf_status_on);
    return status_only(scripted ? mmf_status : 0);
}

std::map<uint16_t, ArrayXprot::Session> ArrayXprot::sessions() const
{
    std::lock_guard<std::mutex> g(mu_);
    return sessions_;
}

ArrayXprot::Device ArrayXprot::device(uint32_t number) const
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = devices_.find(number);
    return it != devices_.end() ? it->second : Device{};
}

std::vector<std::vector<uint8_t>> ArrayXprot::copy_blocks() const
{
    std::lock_guard<std::mutex> g(mu_);
    return copies_;
}

std::vector<uint32_t> ArrayXprot::mmf_counts() const
{
    std::lock_guard<std::mutex> g(mu_);
    return mmf_counts_;
}

std::shared_ptr<ArrayXprot> load_xprot_model(SimArray &a)
{
    auto s = std::make_shared<ArrayXprot>();
    a.on(0x812B, -1, [s](const F6Request &rq) { return s->create(rq); });
    a.on(0x8129, 0, [s](const F6Request &rq) { return s->extent(rq, true); });
    a.on(0x812A, -1, [s](const F6Request &rq) { return s->extent(rq, false); });
    a.on(0x8128, -1, [s](const F6Request &rq) { return s->pointer(rq); });
    a.on(0x8127, -1, [s](const F6Request &rq) { return s->remove(rq); });
    a.on(0x0148, -1, [s](const F6Request &rq) { return s->extents(rq); });
    a.on(0x0149, -1, [s](const F6Request &rq) { return s->vector(rq); });
    a.on(0x015E, -1, [s](const F6Request &rq) { return s->session_devices(rq); });
    a.on(0x0171, -1, [s](const F6Request &rq) { return s->protection(rq); });
    a.on(0x014C, -1, [s](const F6Request &rq) { return s->indirect_records(rq); });
    a.on(0x8120, -1, [s](const F6Request &rq) { return s->copy(rq); });
    a.on(0x813D, -1, [s](const F6Request &rq) { return s->mmf_list(rq); });
    for (uint16_t code : {0x9243, 0x8125, 0x8126, 0x812D})
        a.on(code, -1, [](const F6Request &) { return F6Reply{}; });
    return s;
}

} // namespace simcore
