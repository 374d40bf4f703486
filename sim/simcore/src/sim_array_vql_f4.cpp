// sim_array_vql_f4.cpp - remote-replication commands of a format-4-only
// array (see sim_array_vql_f4.h).
#include "simcore/sim_array_vql_f4.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

F4Reply records(const std::vector<std::vector<uint8_t>> &recs, uint16_t size, uint16_t start)
{
    F4Reply rp;
    const size_t from = std::min<size_t>(start, recs.size());
    // One transfer holds what fits its data area after the header.
    const size_t fit = (32804 - 8) / size;
    const size_t n = std::min(recs.size() - from, fit);
    rp.data.assign(8, 0);
    put_be16(&rp.data[0], static_cast<uint16_t>(n));
    put_be16(&rp.data[2], size);
    put_be16(&rp.data[4], static_cast<uint16_t>(from));
    put_be16(&rp.data[6], static_cast<uint16_t>(recs.size()));
    for (size_t i = from; i < from + n; ++i)
        rp.data.insert(rp.data.end(), recs[i].begin(), recs[i].end());
    return rp;
}

} // namespace

void load_vql_format4(Fmt4Array &a, const ArrayTables &t)
{
    auto remotes = std::make_shared<std::vector<std::vector<uint8_t>>>();
    for (const auto &r : t.remotes) {
        std::vector<uint8_t> rec(32, 0);
        std::memcpy(rec.data(), r.serial.data(), std::min<size_t>(12, r.serial.size()));
        put_be16(&rec[16], r.ucode_level);
        rec[31] = 'V';
        remotes->push_back(rec);
    }
    auto groups = std::make_shared<std::vector<std::vector<uint8_t>>>();
    for (const auto &g : t.groups) {
        std::vector<uint8_t> rec(8, 0);
        rec[0] = g.remote;
        rec[7] = 'V';
        groups->push_back(rec);
    }
    auto devices = std::make_shared<std::vector<std::vector<uint8_t>>>();
    auto pairs = t.pairs;
    std::sort(pairs.begin(), pairs.end(),
              [](const ArrayTables::Pair &x, const ArrayTables::Pair &y) { return x.device < y.device; });
    for (const auto &p : pairs) {
        std::vector<uint8_t> rec(80, 0);
        put_be16(&rec[0], static_cast<uint16_t>(p.device));
        for (const auto &m : p.mirrors) {
            const size_t idx = m.mirror >= 1 && m.mirror <= 4 ? m.mirror - 1u : 0u;
            rec[2] |= m.side == 2 ? 0x40 : 0x80;
            rec[4 + idx] = m.side == 2 ? 0x02 : 0x01;
            uint8_t *e = &rec[16 + 8 * idx];
            put_be16(e, static_cast<uint16_t>(m.remote_device));
            e[2] = m.group;
            e[7] = 'V';
        }
        devices->push_back(rec);
    }

    a.on(0x8123, [](const F4Request &) {
        F4Reply rp;
        rp.data.assign(16, 0); // no holder
        return rp;
    });
    a.on(0x813E, [](const F4Request &) { return F4Reply{}; });
    a.on(0x0181, [remotes, groups](const F4Request &rq) {
        if (rq.byte6 == 1)
            return records(*remotes, 32, rq.start);
        if (rq.byte6 == 2)
            return records(*groups, 8, rq.start);
        F4Reply rp;
        rp.status = 0x81;
        return rp;
    });
    a.on(0x0116, [devices](const F4Request &rq) { return records(*devices, 80, rq.start); });
}

} // namespace simcore
