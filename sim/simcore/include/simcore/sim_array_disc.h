/*
 * sim_array_disc.h - the high-end array as configuration discovery sees
 * it: a profile of its system record, subsystem ids, directors in both
 * record forms, physical disks, device slices and device tables, served as
 * the array serves them (numbers big-endian, record header present).
 *
 * Record layouts (offsets in bytes) beside those of sim_array_system.h:
 *   0x0101 system record: directors byte 18, devices u16 at 22 and u32 at
 *          28, memory u32 at 24, tarvik version u32 at 180, level u16 at
 *          208, model byte 240, birth u32 at 652, clock u32 at 656,
 *          implementation date and CRC u32 at 660 and 664, slices u32 at
 *          676, disks u16 at 680.
 *   0x9201/0x10 subsystem ids, 4 bytes: u16 id at 0.
 *   0x9202/0x02 directors, 64 bytes: u16 number at 0, type byte 3, AL_PA
 *          of port 1 byte 40 and of port 0 byte 41.
 *   0x9203/0x02 disks, 144 bytes: u16 director at 0, port byte 2, u16 lun
 *          at 4, u64 configured, actual and used blocks at 8, 16, 24, u16
 *          block size at 38, texts vendor 48, product 56, serial 72.
 *   0x0158/0x01 disks of the older arrays, 96 bytes: director byte 0, port
 *          byte 1, u16 block size at 2, u32 configured blocks at 16.
 *   0x9204/0x01 device slices, 24 bytes: u32 device, u32 slice, u32 size
 *          at 0, 4, 8.
 *   0x9205/0x04 meta records, 32 bytes: u32 device at 0, u32 head at 4.
 *   0x0191/0x01 quick configuration as sim_array_system.h, its entries
 *          numbered from 0x2000 (the start discovery asks for).
 */
#ifndef SIMCORE_SIM_ARRAY_DISC_H
#define SIMCORE_SIM_ARRAY_DISC_H

#include <stdint.h>

#include <string>
#include <vector>

#include "simcore/sim_array_system.h"

namespace simcore {

class SimArray;

struct DiscoveryProfile {
    struct Director {
        uint16_t number = 0;
        uint8_t type = 0;
        uint8_t alpa[2] = {0, 0}; /* ports 0 and 1 */
    };
    struct Disk {
        uint16_t director = 0;
        uint8_t port = 0;
        uint16_t lun = 0;
        uint64_t blocks = 0;
        uint16_t block_size = 512;
        std::string vendor, product, serial;
    };
    ArraySystem system;             /* serial, directors of 0x010F, fixes, quick configuration */
    uint16_t level = 0x5876;
    uint8_t model = 0x0C;
    uint32_t memory = 0x10000;
    uint32_t birth = 0;
    uint32_t clock = 0;             /* the array clock of the system record (0x5874 and up) */
    std::vector<uint16_t> ssids;
    std::vector<Director> directors; /* 0x9202 */
    std::vector<Disk> disks;
    uint32_t devices = 0;
    uint32_t slices_per_device = 2;
};

/* A profile of a band: 0x5671, 0x5773, 0x5876, or an older array at or
 * below 0x4FFF (installed fixes). Any other level is taken as the nearest
 * of those above it. devices and disks size the tables; disks of more than
 * 200 exercise the older arrays' reallocation. */
DiscoveryProfile discovery_preset(uint16_t level, uint32_t devices = 64, uint32_t disks = 8);

/* Serves the profile: the system state of sim_array_system.h and the
 * tables above. */
void load_discovery(SimArray &a, const DiscoveryProfile &p);

} // namespace simcore

#endif
