/*
 * sim_array_stats.h - the simulated high-end array's performance
 * statistics: its directors, disks, devices with their mirrors and its
 * replication-target groups and links, answered as the classic statistics
 * records 0x0187 (record types 1-11) and the 0x920B statistics queries.
 *
 * Records are `stride` bytes apart, the stride the sub-format asks for
 * (stats_stride). Identity fields carry the description's numbers:
 *   - 0x920B directors (0x40, 0x41, 0x42, 0x22): u16 number at 0, type at 2;
 *     classic directors (types 2-7, 11): number byte at 0, type byte at 1;
 *   - disks: u16 number at 0; director u16 at 2 (0x04) or byte at 2 (type 9);
 *   - devices: u32 number at 0 (0x03; type 8 above sub-format 4), u16 (type 8);
 *   - mirrors, four to a record: 0x50 u32 device at +0, mirror byte at +4,
 *     56 bytes apart; type 10 u16 device at +0, mirror byte at +2, 32 apart;
 *   - replication target: 0x10 u32 device at 0, group byte at 4; 0x11 group
 *     byte at 0; 0x12 link byte at 0, u16 director at 2; 0x13 u16 director at 0.
 * Every other byte of record i of a list is stats_byte(code, sub, i, offset):
 * read at a field's offset and width it is the counter's big-endian value.
 * A list larger than one transfer goes out in slices from start_entry,
 * status 0x84 while records remain.
 */
#ifndef SIMCORE_SIM_ARRAY_STATS_H
#define SIMCORE_SIM_ARRAY_STATS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace simcore {

class SimArray;

struct StatsTables {
    enum class Kind : uint8_t { FrontEnd, BackEnd, Remote };
    struct Director {
        uint16_t number = 0;
        uint8_t type = 0;         /* the array's director type */
        Kind kind = Kind::FrontEnd;
        uint8_t record_type = 2;  /* front end: the classic record type (2, 3, 4, 5, 11) that reports it */
    };
    struct Disk {
        uint16_t number = 0;
        uint16_t director = 0;
    };
    struct Device {
        uint32_t number = 0;
        uint8_t mirrors = 2;      /* mirror entries in use, 1..4 */
    };
    struct Group {
        uint8_t number = 0;
    };
    struct Link {
        uint8_t number = 0;
        uint16_t director = 0;
    };
    std::vector<Director> directors;
    std::vector<Disk> disks;
    std::vector<Device> devices;
    std::vector<Group> groups;
    std::vector<Link> links;
    uint32_t sub_header = 0x5A5A0001; /* sub_header1 of the array record */
};

/* The counter rule. */
inline uint8_t stats_byte(uint16_t code, uint8_t sub, size_t record, size_t offset)
{
    return static_cast<uint8_t>(code * 3 + sub * 13 + record * 29 + offset * 7 + 1);
}
/* Record stride of a list by code, sub-order and sub-format (0: none). */
size_t stats_stride(uint16_t code, uint8_t sub, uint8_t sub_format);

struct StatsModel;
/* Answers the statistics commands from these tables. */
std::shared_ptr<StatsModel> load_statistics(SimArray &a, const StatsTables &t);

} // namespace simcore

#endif
