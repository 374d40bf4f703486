/*
 * sim_array_stats.cpp - the simulated array's statistics records
 * (sim_array_stats.h).
 */
#include "simcore/sim_array_stats.h"

#include <algorithm>

#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint16_t k920B = 0x920B, k0187 = 0x0187;
constexpr size_t kDataArea = 65024;

void be16(std::vector<uint8_t> &r, size_t at, uint16_t v) { put_be16(&r[at], v); }
void be32(std::vector<uint8_t> &r, size_t at, uint32_t v) { put_be32(&r[at], v); }

} // namespace

size_t stats_stride(uint16_t code, uint8_t sub, uint8_t sf)
{
    if (code == k0187) {
        switch (sub) {
        case 1: return 24;
        case 9: case 10: return 128;
        default: return 256;
        }
    }
    switch (sub) {
    case 0x30: return 32;
    case 0x04: return 144;
    case 0x03: return 304;
    case 0x50: return 224;
    case 0x40: return sf == 4 ? 244 : sf == 5 ? 264 : sf == 6 ? 296 : 240;
    case 0x41: return sf >= 3 ? 432 : 368;
    case 0x42: return 256;
    case 0x22: return sf == 4 ? 576 : sf >= 2 ? 544 : 256;
    case 0x10: return sf == 0 ? 64 : 48;
    case 0x11: return 464;
    case 0x12: return 80;
    case 0x13: return sf == 3 ? 80 : 64;
    default: return 0;
    }
}

struct StatsModel {
    StatsTables t;

    std::vector<const StatsTables::Director *> directors(StatsTables::Kind k, int record_type) const
    {
        std::vector<const StatsTables::Director *> v;
        for (const auto &d : t.directors)
            if (d.kind == k && (record_type < 0 || d.record_type == record_type))
                v.push_back(&d);
        return v;
    }
    std::vector<const StatsTables::Director *> all_directors() const
    {
        std::vector<const StatsTables::Director *> v;
        for (const auto &d : t.directors)
            v.push_back(&d);
        return v;
    }

    /* Record i of the list the request names, or an empty list. */
    size_t count(uint16_t code, uint8_t sub) const
    {
        using K = StatsTables::Kind;
        if (code == k0187) {
            switch (sub) {
            case 1: return 1;
            case 2: case 3: case 4: case 5: case 11: return directors(K::FrontEnd, sub).size();
            case 6: return directors(K::BackEnd, -1).size();
            case 7: return directors(K::Remote, -1).size();
            case 8: case 10: return t.devices.size();
            case 9: return t.disks.size();
            default: return 0;
            }
        }
        switch (sub) {
        case 0x30: return 1;
        case 0x40: return directors(K::BackEnd, -1).size();
        case 0x41: return directors(K::FrontEnd, -1).size();
        case 0x42: return directors(K::Remote, -1).size();
        case 0x22: return t.directors.size();
        case 0x04: return t.disks.size();
        case 0x03: case 0x50: case 0x10: return t.devices.size();
        case 0x11: return t.groups.size();
        case 0x12: return t.links.size();
        case 0x13: return directors(K::Remote, -1).size();
        default: return 0;
        }
    }

    std::vector<uint8_t> record(uint16_t code, uint8_t sub, uint8_t sf, size_t i, size_t stride) const
    {
        using K = StatsTables::Kind;
        std::vector<uint8_t> r(stride);
        for (size_t o = 0; o < stride; ++o)
            r[o] = stats_byte(code, sub, i, o);
        auto dir920b = [&](const StatsTables::Director *d) {
            be16(r, 0, d->number);
            r[2] = d->type;
        };
        auto dir0187 = [&](const StatsTables::Director *d) {
            r[0] = static_cast<uint8_t>(d->number);
            r[1] = d->type;
        };
        if (code == k0187) {
            switch (sub) {
            case 2: case 3: case 4: case 5: case 11: dir0187(directors(K::FrontEnd, sub)[i]); break;
            case 6: dir0187(directors(K::BackEnd, -1)[i]); break;
            case 7: dir0187(directors(K::Remote, -1)[i]); break;
            case 8:
                if (sf <= 4)
                    be16(r, 0, static_cast<uint16_t>(t.devices[i].number));
                else
                    be32(r, 0, t.devices[i].number);
                break;
            case 9:
                be16(r, 0, t.disks[i].number);
                r[2] = static_cast<uint8_t>(t.disks[i].director);
                break;
            case 10:
                for (size_t k = 0; k < 4; ++k) {
                    be16(r, 32 * k, static_cast<uint16_t>(t.devices[i].number));
                    r[32 * k + 2] = k < t.devices[i].mirrors ? static_cast<uint8_t>(k + 1) : 0;
                }
                break;
            default: break;
            }
            return r;
        }
        switch (sub) {
        case 0x40: dir920b(directors(K::BackEnd, -1)[i]); break;
        case 0x41: dir920b(directors(K::FrontEnd, -1)[i]); break;
        case 0x42: dir920b(directors(K::Remote, -1)[i]); break;
        case 0x22: dir920b(&t.directors[i]); break;
        case 0x04:
            be16(r, 0, t.disks[i].number);
            be16(r, 2, t.disks[i].director);
            break;
        case 0x03: be32(r, 0, t.devices[i].number); break;
        case 0x50:
            for (size_t k = 0; k < 4; ++k) {
                be32(r, 56 * k, t.devices[i].number);
                r[56 * k + 4] = k < t.devices[i].mirrors ? static_cast<uint8_t>(k + 1) : 0;
            }
            break;
        case 0x10:
            be32(r, 0, t.devices[i].number);
            r[4] = t.groups.empty() ? 0 : t.groups[i % t.groups.size()].number;
            break;
        case 0x11: r[0] = t.groups[i].number; break;
        case 0x12:
            r[0] = t.links[i].number;
            be16(r, 2, t.links[i].director);
            break;
        case 0x13: be16(r, 0, directors(K::Remote, -1)[i]->number); break;
        default: break;
        }
        return r;
    }

    F6Reply answer(const F6Request &rq) const
    {
        const uint8_t sub = rq.sub_command;
        const size_t stride = stats_stride(rq.syscall_id, sub, rq.sub_format);
        const size_t total = stride != 0 ? count(rq.syscall_id, sub) : 0;
        const size_t start = std::min<size_t>(rq.start_entry, total);
        size_t want = total - start;
        if (rq.entry_count != 0 && rq.entry_count < 0xFFFF)
            want = std::min<size_t>(want, rq.entry_count);
        const size_t alloc = (rq.flags & 0x80) ? 65520 : 33024;
        const bool array_record = sub == (rq.syscall_id == k0187 ? 1 : 0x30);
        const size_t cap = std::min(alloc - 32 - 16 - (array_record ? 16 : 0), kDataArea);
        const size_t n = stride != 0 ? std::min(want, cap / stride) : 0;
        F6Reply rp;
        rp.flags = 0x1;
        if (array_record) {
            rp.flags |= 0x2;
            rp.sub_header = {t.sub_header, 0, 0, 0};
        }
        for (size_t i = 0; i < n; ++i) {
            const auto rec = record(rq.syscall_id, sub, rq.sub_format, start + i, stride);
            rp.payload.insert(rp.payload.end(), rec.begin(), rec.end());
        }
        rp.nrec = static_cast<uint32_t>(n);
        rp.bpr = static_cast<uint32_t>(stride);
        rp.first = static_cast<uint32_t>(rq.syscall_id == k920B ? start + n : start);
        rp.max = static_cast<uint32_t>(total);
        rp.status = n < want ? 0x84 : 0x00;
        return rp;
    }
};

std::shared_ptr<StatsModel> load_statistics(SimArray &a, const StatsTables &t)
{
    auto m = std::make_shared<StatsModel>();
    m->t = t;
    for (int sub = 1; sub <= 11; ++sub)
        a.on(k0187, sub, [m](const F6Request &rq) { return m->answer(rq); });
    for (int sub : {0x03, 0x04, 0x10, 0x11, 0x12, 0x13, 0x22, 0x30, 0x40, 0x41, 0x42, 0x50})
        a.on(k920B, sub, [m](const F6Request &rq) { return m->answer(rq); });
    return m;
}

} // namespace simcore
