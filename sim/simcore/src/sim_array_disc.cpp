/*
 * sim_array_disc.cpp - the discovery profile of the high-end array: its
 * presets by band and the tables it serves.
 */
#include "simcore/sim_array_disc.h"

#include <string.h>

#include <algorithm>

#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

RecordTable table(uint32_t stride)
{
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

void text(uint8_t *at, const std::string &s, size_t width)
{
    memcpy(at, s.data(), std::min(s.size(), width));
}

void field(ArraySystem &s, uint16_t offset, uint8_t width, uint64_t value)
{
    ArraySystem::Field f;
    f.offset = offset;
    f.width = width;
    f.value = value;
    s.record.push_back(f);
}

} // namespace

DiscoveryProfile discovery_preset(uint16_t level, uint32_t devices, uint32_t disks)
{
    DiscoveryProfile p;
    p.level = level <= 0x4FFF ? level : level <= 0x5671 ? 0x5671 : level <= 0x5773 ? 0x5773 : 0x5876;
    p.devices = devices;
    p.system.serial = "000190300456";
    p.birth = p.level >= 0x5874 ? 0x4A000000u : 0;
    p.clock = p.level >= 0x5874 ? 0x4B000000u : 0;
    // Front-end directors of both port counts and a back-end one, numbered across the bays.
    const struct {
        uint16_t number;
        uint8_t type;
    } dirs[] = {{1, 6}, {2, 13}, {17, 14}, {18, 15}, {33, 7}, {64, 6}};
    const uint8_t alpas[] = {0xEF, 0xE8, 0x01, 0x00, 0x73, 0x26};
    for (size_t i = 0; i < sizeof dirs / sizeof dirs[0]; ++i) {
        DiscoveryProfile::Director d;
        d.number = dirs[i].number;
        d.type = dirs[i].type;
        d.alpa[0] = alpas[i];
        d.alpa[1] = alpas[(i + 1) % 6];
        p.directors.push_back(d);
        ArraySystem::Director sd;
        sd.number = dirs[i].number;
        sd.type = dirs[i].type;
        sd.port_names = {0x5006048000000000ull | dirs[i].number, 0x5006048000010000ull | dirs[i].number};
        p.system.directors.push_back(sd);
    }
    for (uint16_t i = 0; i < 16; ++i)
        p.ssids.push_back(static_cast<uint16_t>(0x0100 + i));
    for (uint32_t i = 0; i < disks; ++i) {
        DiscoveryProfile::Disk d;
        d.director = static_cast<uint16_t>(1 + i % 16);
        d.port = static_cast<uint8_t>(i % 2);
        d.lun = static_cast<uint16_t>(i / 32);
        d.blocks = 143374000ull + i;
        d.block_size = i % 3 == 0 ? 520 : 512;
        d.vendor = "SIMDISK";
        d.product = "SIM146";
        d.serial = "SN" + std::to_string(10000 + i);
        p.disks.push_back(d);
    }
    if (p.level <= 0x4FFF) {
        for (uint32_t f : {1234u, 5678u, 9012u}) {
            const uint8_t fix[8] = {static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f),
                                    'A', 0, 0, 0, 0};
            p.system.fixes.push_back(std::vector<uint8_t>(fix, fix + 8));
        }
    } else {
        ArraySystem::QuickEntry crc;
        crc.type = 0x00;
        crc.value = 0x00C0FFEE;
        p.system.quick.push_back(crc);
        ArraySystem::QuickEntry thin;
        thin.type = 0x34;
        thin.value = 12;
        p.system.quick.push_back(thin);
    }
    return p;
}

void load_discovery(SimArray &a, const DiscoveryProfile &p)
{
    ArraySystem s = p.system;
    field(s, 18, 1, p.directors.size());
    field(s, 22, 2, p.devices & 0xFFFF);
    field(s, 24, 4, p.memory);
    field(s, 28, 4, p.devices);
    field(s, 180, 2, 0x0102);
    field(s, 208, 2, p.level);
    field(s, 240, 1, p.model);
    if (p.level >= 0x5874) {
        field(s, 652, 4, p.birth);
        field(s, 656, 4, p.clock);
        field(s, 676, 4, static_cast<uint64_t>(p.devices) * p.slices_per_device);
        field(s, 680, 2, p.disks.size());
    }
    load_system(a, s);

    // Discovery asks for the quick configuration from entry 0x2000 on, where
    // the array numbers its entries from: all of them answer.
    RecordTable quick = table(16);
    for (const auto &q : s.quick) {
        std::vector<uint8_t> e(16, 0);
        e[0] = q.type;
        put_be32(&e[8], q.value);
        put_be32(&e[12], q.age);
        add(quick, e, 0x2000);
    }
    quick.keyed_start = true;
    quick.sub_headers = true;
    for (size_t w = 0; w < 3; ++w) {
        uint8_t b[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 4 && 4 * w + i < s.serial.size(); ++i)
            b[i] = static_cast<uint8_t>(s.serial[4 * w + i]);
        quick.sub_header[w] = get_be32(b);
    }
    a.add_table(0x0191, 0x01, quick);

    RecordTable ids = table(4);
    for (uint16_t id : p.ssids) {
        std::vector<uint8_t> r(4, 0);
        put_be16(&r[0], id);
        add(ids, r);
    }
    a.add_table(0x9201, 0x10, ids);

    RecordTable dirs = table(64);
    for (const auto &d : p.directors) {
        std::vector<uint8_t> r(64, 0);
        put_be16(&r[0], d.number);
        r[3] = d.type;
        r[40] = d.alpa[1];
        r[41] = d.alpa[0];
        add(dirs, r, d.number);
    }
    a.add_table(0x9202, 0x02, dirs);

    RecordTable disks = table(144), older = table(96);
    for (const auto &d : p.disks) {
        std::vector<uint8_t> r(144, 0);
        put_be16(&r[0], d.director);
        r[2] = d.port;
        put_be16(&r[4], d.lun);
        put_be64(&r[8], d.blocks);
        put_be64(&r[16], d.blocks);
        put_be64(&r[24], d.blocks / 2);
        put_be16(&r[38], d.block_size);
        text(&r[48], d.vendor, 8);
        text(&r[56], d.product, 16);
        text(&r[72], d.serial, 16);
        add(disks, r);
        std::vector<uint8_t> o(96, 0);
        o[0] = static_cast<uint8_t>(d.director);
        o[1] = d.port;
        put_be16(&o[2], d.block_size);
        put_be32(&o[16], static_cast<uint32_t>(d.blocks));
        text(&o[40], d.vendor, 8);
        text(&o[48], d.product, 16);
        text(&o[64], d.serial, 16);
        add(older, o);
    }
    a.add_table(0x9203, 0x02, disks);
    a.add_table(0x0158, 0x01, older);

    RecordTable slices = table(24), meta = table(32);
    for (uint32_t dev = 0; dev < p.devices; ++dev) {
        for (uint32_t k = 0; k < p.slices_per_device; ++k) {
            std::vector<uint8_t> r(24, 0);
            put_be32(&r[0], dev);
            put_be32(&r[4], k);
            put_be32(&r[8], 0x10000u + dev);
            add(slices, r, dev);
        }
        if (dev % 8 == 0) {
            std::vector<uint8_t> m(32, 0);
            put_be32(&m[0], dev);
            put_be32(&m[4], dev - dev % 8);
            add(meta, m, dev);
        }
    }
    a.add_table(0x9204, 0x01, slices);
    a.add_table(0x9205, 0x04, meta);
}

} // namespace simcore
