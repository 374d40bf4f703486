/*
 * sim_array_reg922b.cpp - the simulated array's registration table
 * (sim_array_reg922b.h).
 */
#include "simcore/sim_array_reg922b.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "simcore/sim_array.h"

namespace simcore {

namespace {

constexpr uint16_t kCommand = 0x922B;
constexpr size_t kRecord = 672, kFeatRecord = 768, kHead = 144, kNode = 176;
constexpr size_t kSections[3] = {144, 320, 496};
constexpr uint8_t kNone = 255;

void put32(uint8_t *p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

std::string name_of(const std::vector<uint8_t> &r, size_t section)
{
    const char *n = reinterpret_cast<const char *>(&r[section + 112]);
    return std::string(n, strnlen(n, 64));
}

struct Node {
    std::string name;
    std::vector<uint8_t> section;
    bool app = false, client = false;
};

/* The nodes of the kept records, numbered in order of first sight, and
 * each record's node numbers. */
std::vector<Node> node_table(const std::vector<std::vector<uint8_t>> &recs,
                             std::vector<std::array<uint8_t, 3>> *numbers)
{
    std::vector<Node> nodes;
    for (const auto &r : recs) {
        std::array<uint8_t, 3> num{kNone, kNone, kNone};
        for (int s = 0; s < 3; ++s) {
            const size_t at = kSections[s];
            if (r[at] == 0 || name_of(r, at).empty())
                continue;
            const std::string name = name_of(r, at);
            auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node &n) { return n.name == name; });
            if (it == nodes.end()) {
                nodes.push_back({name, std::vector<uint8_t>(r.begin() + at, r.begin() + at + kNode)});
                it = nodes.end() - 1;
            }
            (r[0] == 0 ? it->app : it->client) = true;
            num[s] = static_cast<uint8_t>(it - nodes.begin());
        }
        if (numbers != nullptr)
            numbers->push_back(num);
    }
    return nodes;
}

F6Reply records_reply(const std::vector<std::vector<uint8_t>> &out, uint32_t size, const F6Request &rq)
{
    F6Reply rp;
    rp.flags = 0x1;
    const size_t start = std::min<size_t>(rq.start_entry, out.size());
    const size_t room = (rq.flags & 0x80 ? 65520 : 33024) - 64;
    const size_t n = std::min(out.size() - start, room / size);
    for (size_t i = start; i < start + n; ++i)
        rp.payload.insert(rp.payload.end(), out[i].begin(), out[i].end());
    rp.nrec = static_cast<uint32_t>(n);
    rp.bpr = size;
    rp.first = static_cast<uint32_t>(start);
    rp.max = static_cast<uint32_t>(out.size());
    rp.status = start + n < out.size() ? 0x84 : 0x00;
    return rp;
}

} // namespace

F6Reply ArrayRegistrations::registration(const F6Request &rq, uint32_t size)
{
    std::lock_guard<std::mutex> g(mu);
    F6Reply rp;
    if (refuse_status != 0) {
        rp.status = refuse_status;
        return rp;
    }
    const size_t n = std::min<size_t>(rq.entry_count, rq.body.size() / size);
    for (size_t i = 0; i < n; ++i) {
        records.emplace_back(rq.body.begin() + i * size, rq.body.begin() + i * size + kRecord);
        times.push_back(clock);
    }
    if (size == kFeatRecord && feature_status != 0) {
        rp.status = feature_status;
        rp.flags = 0x1;
        for (const auto &f : feature_results) {
            uint8_t b[16];
            for (int k = 0; k < 4; ++k)
                put32(b + 4 * k, f[k]);
            rp.payload.insert(rp.payload.end(), b, b + 16);
        }
        rp.nrec = static_cast<uint32_t>(feature_results.size());
        rp.bpr = 16;
        rp.max = rp.nrec;
    }
    return rp;
}

F6Reply ArrayRegistrations::init(const F6Request &)
{
    std::lock_guard<std::mutex> g(mu);
    records.clear();
    times.clear();
    ++inits;
    return F6Reply{};
}

F6Reply ArrayRegistrations::heads(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::array<uint8_t, 3>> numbers;
    (void)node_table(records, &numbers);
    const uint8_t kind = rq.parm[0] == 2 ? 1 : 0;
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i][0] != kind)
            continue;
        std::vector<uint8_t> h(records[i].begin(), records[i].begin() + kHead);
        put32(&h[24], times[i]);
        put32(&h[28], times[i]);
        std::memcpy(&h[140], numbers[i].data(), 3);
        out.push_back(std::move(h));
    }
    return records_reply(out, kHead, rq);
}

F6Reply ArrayRegistrations::nodes(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu);
    const std::vector<Node> nodes = node_table(records, nullptr);
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < nodes.size() && !hide_nodes; ++i) {
        std::vector<uint8_t> n = nodes[i].section;
        n[0] = 1;
        n[1] = static_cast<uint8_t>(i);
        const uint8_t virt[4] = {n[32], n[33], n[34], n[35]};
        std::memcpy(&n[40], virt, 4);
        put32(&n[32], nodes[i].app ? 1 : 0);
        put32(&n[36], nodes[i].client ? 1 : 0);
        out.push_back(std::move(n));
    }
    return records_reply(out, kNode, rq);
}

F6Reply ArrayRegistrations::feature_records(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu);
    const unsigned f = rq.sub_format;
    const uint32_t size = f == 0 ? 144 : f <= 5 ? 184 : f == 6 ? 216 : 224;
    std::vector<std::vector<uint8_t>> out;
    for (const auto &r : features) {
        std::vector<uint8_t> c(r.begin(), r.begin() + std::min<size_t>(size, r.size()));
        c.resize(size);
        out.push_back(std::move(c));
    }
    return records_reply(out, size, rq);
}

std::shared_ptr<ArrayRegistrations> load_registration_table(SimArray &a)
{
    auto m = std::make_shared<ArrayRegistrations>();
    a.on(kCommand, 0xA1, [m](const F6Request &rq) { return m->registration(rq, kRecord); });
    a.on(kCommand, 0xA3, [m](const F6Request &rq) { return m->registration(rq, kFeatRecord); });
    a.on(kCommand, 0xA2, [m](const F6Request &rq) { return m->init(rq); });
    a.on(kCommand, 0x20, [m](const F6Request &rq) { return m->heads(rq); });
    a.on(kCommand, 0x21, [m](const F6Request &rq) { return m->nodes(rq); });
    a.on(kCommand, 0x01, [m](const F6Request &rq) { return m->feature_records(rq); });
    return m;
}

} // namespace simcore
