/*
 * sim_array_system.cpp - the high-end array's system records and clock
 * (see sim_array_system.h).
 */
#include "simcore/sim_array_system.h"

#include <string.h>
#include <time.h>

#include <algorithm>

#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

void put_be(uint8_t *p, uint64_t v, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

uint8_t bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

RecordTable table(uint32_t stride) {
    RecordTable t;
    t.bytes_per_record = stride;
    return t;
}

void add(RecordTable &t, std::vector<uint8_t> rec, uint32_t key = 0)
{
    RecordTable::Record r;
    r.key = key;
    r.data = std::move(rec);
    t.records.push_back(std::move(r));
}

uint32_t text_word(const std::string &s, size_t at)
{
    uint8_t b[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && at + i < s.size(); ++i)
        b[i] = static_cast<uint8_t>(s[at + i]);
    return get_be32(b);
}

} // namespace

int64_t model_epoch(uint16_t model)
{
    switch (model) {
    case 0x300:
        return 725864400;
    case 0x400:
    case 0x480:
        return 820472400;
    case 0x500:
        return 915166800;
    case 0x600:
        return 1009861200;
    case 0x700:
        return 1072915200;
    default:
        return 1167609600;
    }
}

void load_system(SimArray &a, const ArraySystem &s)
{
    RecordTable sys = table(1024);
    std::vector<uint8_t> rec(1024, 0);
    memcpy(rec.data() + 4, s.serial.data(), std::min<size_t>(s.serial.size(), 12));
    for (const auto &f : s.record)
        if (f.offset + f.width <= rec.size())
            put_be(rec.data() + f.offset, f.value, f.width);
    add(sys, rec);
    a.add_table(0x0101, -1, sys);

    RecordTable codes = table(200), dirs = table(16), ports = table(16), names = table(136);
    for (const auto &d : s.directors) {
        std::vector<uint8_t> c(200, 0);
        put_be16(&c[2], d.number);
        put_be32(&c[4], d.code_level);
        add(codes, c, d.number);
        std::vector<uint8_t> r(16, 0);
        put_be16(&r[4], d.number);
        put_be16(&r[12], static_cast<uint16_t>(d.port_names.size()));
        r[14] = d.type;
        r[15] = d.status;
        add(dirs, r, d.number);
        for (size_t p = 0; p < d.port_names.size(); ++p) {
            std::vector<uint8_t> pc(16, 0);
            pc[0] = static_cast<uint8_t>(d.number);
            pc[1] = static_cast<uint8_t>(p);
            pc[8] = 0x30;
            pc[13] = d.status;
            add(ports, pc, d.number);
            std::vector<uint8_t> n(136, 0);
            put_be16(&n[0], d.number);
            n[2] = static_cast<uint8_t>(p);
            put_be(&n[4], d.port_names[p], 8);
            put_be32(&n[12], static_cast<uint32_t>(d.number) << 8 | static_cast<uint32_t>(p));
            add(names, n, d.number);
        }
    }
    a.add_table(0x0102, -1, codes);
    a.add_table(0x010F, -1, dirs);
    a.add_table(0x0159, -1, ports);
    a.add_table(0x013F, -1, names);

    RecordTable fixes = table(8);
    for (const auto &f : s.fixes)
        add(fixes, std::vector<uint8_t>(f.begin(), f.begin() + std::min<size_t>(f.size(), 8)));
    fixes.sub_headers = true;
    fixes.sub_header = {0x00010008u, static_cast<uint32_t>(s.fixes.size()), 0, 0};
    a.add_table(0x0151, -1, fixes);

    RecordTable quick = table(16);
    for (const auto &q : s.quick) {
        std::vector<uint8_t> e(16, 0);
        e[0] = q.type;
        put_be32(&e[8], q.value);
        put_be32(&e[12], q.age);
        add(quick, e);
    }
    quick.sub_headers = true;
    quick.sub_header = {text_word(s.serial, 0), text_word(s.serial, 4), text_word(s.serial, 8), 0};
    a.add_table(0x0191, 0x01, quick);

    const std::vector<ArraySystem::Director> directors = s.directors;
    const int64_t skew = s.clock_skew;
    const int64_t epoch = model_epoch(s.model);
    a.on(0x0131, -1, [directors, skew, epoch](const F6Request &rq) {
        const time_t now = static_cast<time_t>(plat_clock_realtime_ns() / 1000000000LL + skew);
        struct tm t;
        gmtime_r(&now, &t);
        const uint32_t timer = static_cast<uint32_t>((now - epoch) * 2);
        F6Reply rp;
        rp.flags = 0x1;
        rp.bpr = 32;
        const uint32_t total = static_cast<uint32_t>(directors.size());
        const uint32_t start = std::min(rq.start_entry, total);
        uint32_t want = total - start;
        if (rq.entry_count != 0 && rq.entry_count < 0xFFFF)
            want = std::min(want, rq.entry_count);
        for (uint32_t i = 0; i < want; ++i) {
            std::vector<uint8_t> r(32, 0);
            r[0] = static_cast<uint8_t>(directors[start + i].number);
            const uint8_t date[6] = {bcd(t.tm_year % 100), bcd(t.tm_mon + 1), bcd(t.tm_mday),
                                     bcd(t.tm_hour), bcd(t.tm_min), bcd(t.tm_sec)};
            memcpy(&r[9], date, 6);
            put_be32(&r[16], timer);
            rp.payload.insert(rp.payload.end(), r.begin(), r.end());
        }
        rp.nrec = want;
        rp.first = start;
        rp.max = total;
        return rp;
    });
}

} // namespace simcore
