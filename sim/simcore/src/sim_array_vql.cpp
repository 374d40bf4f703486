// sim_array_vql.cpp - replication tables of the simulated high-end arrays
// from a host's replication set-up (see sim_array_vql.h).
#include "simcore/sim_array_vql.h"

#include <algorithm>
#include <map>

namespace simcore {

namespace {

constexpr uint16_t kPairQueryLevel = 0x5874;
constexpr uint8_t kUnknownCommand = 0x81;

int remote_index(ArrayTables &t, const VqlSetup &s, size_t other)
{
    for (size_t i = 0; i < t.remotes.size(); ++i)
        if (t.remotes[i].serial == s.arrays[other].serial)
            return static_cast<int>(i);
    t.remotes.push_back({s.arrays[other].serial, s.arrays[other].ucode_level});
    return static_cast<int>(t.remotes.size() - 1);
}

// Group number -> remote index, for the groups array `which` uses.
std::map<uint8_t, uint8_t> groups_of(ArrayTables &t, const VqlSetup &s, size_t which)
{
    std::map<uint8_t, uint8_t> g;
    for (const auto &p : s.pairs) {
        if (p.r1 != which && p.r2 != which)
            continue;
        const int idx = remote_index(t, s, p.r1 == which ? p.r2 : p.r1);
        g.emplace(p.group, static_cast<uint8_t>(idx));
    }
    return g;
}

} // namespace

ArrayTables vql_tables(const VqlSetup &s, size_t which)
{
    ArrayTables t;
    const auto groups = groups_of(t, s, which);
    const size_t n = groups.empty() ? 0 : static_cast<size_t>(groups.rbegin()->first) + 1;
    t.groups.resize(n);
    for (const auto &g : groups)
        t.groups[g.first].remote = g.second;
    std::map<uint32_t, size_t> at;
    for (const auto &p : s.pairs) {
        for (int side = 1; side <= 2; ++side) {
            const size_t arr = side == 1 ? p.r1 : p.r2;
            if (arr != which)
                continue;
            const uint32_t dev = side == 1 ? p.r1_device : p.r2_device;
            auto it = at.find(dev);
            if (it == at.end()) {
                it = at.emplace(dev, t.pairs.size()).first;
                t.pairs.push_back({dev, {}});
                t.devices.push_back(dev);
            }
            ArrayTables::Mirror m;
            m.side = static_cast<uint8_t>(side);
            m.remote_device = side == 1 ? p.r2_device : p.r1_device;
            m.group = p.group;
            m.mirror = p.mirror;
            t.pairs[it->second].mirrors.push_back(m);
        }
    }
    std::sort(t.pairs.begin(), t.pairs.end(),
              [](const ArrayTables::Pair &a, const ArrayTables::Pair &b) { return a.device < b.device; });
    return t;
}

void load_vql(SimArray &a, const VqlSetup &s, size_t which)
{
    ArrayTables t = vql_tables(s, which);
    a.load_tables(t);

    // The group table with the groups not in use marked so.
    ArrayTables scratch;
    const auto used = groups_of(scratch, s, which);
    RecordTable groups;
    groups.bytes_per_record = 8;
    for (size_t i = 0; i < t.groups.size(); ++i) {
        RecordTable::Record r;
        r.key = static_cast<uint32_t>(i);
        r.data.assign(8, 0);
        r.data[0] = t.groups[i].remote;
        if (used.count(static_cast<uint8_t>(i)))
            r.data[7] = 0x56;
        groups.records.push_back(r);
    }
    a.add_table(0x0181, 2, groups);

    // Each level knows one of the two pair-state commands.
    const bool newer = s.arrays[which].ucode_level >= kPairQueryLevel;
    a.on(newer ? 0x0116 : 0x9250, 1, [](const F6Request &) {
        F6Reply rp;
        rp.status = kUnknownCommand;
        return rp;
    });
}

} // namespace simcore
