/*
 * sim_array_system.h - the high-end array's system state: its system
 * record, per-director code records, directors and their ports, Fibre
 * Channel names, installed fixes, quick configuration and its clock, served
 * as the array serves them (numbers big-endian, record header present).
 *
 * Record layouts (offsets in bytes):
 *   0x0101 system record, 1024 bytes: array serial text at 4-15, then the
 *          description's fields (big-endian, by offset and width).
 *   0x0102 code records, 200 bytes per director: u16 director at 2, u32
 *          code level at 4.
 *   0x010F director configuration, 16 bytes: u16 director at 4, u16 port
 *          count at 12, type byte 14, status byte 15.
 *   0x0159 port configuration, 16 bytes per port: director byte 0, port
 *          byte 1, flags byte 8 (0x30), status byte 13.
 *   0x013F Fibre Channel names, 136 bytes per port: u16 director at 0, port
 *          byte 2, 8-byte port name at 4, u32 port id at 12.
 *   0x0151 installed fixes (format 6): 8-byte entries; sub-header word 1
 *          carries 0x0001 0x0008 (header words), word 2 the entry count.
 *   0x0191 quick configuration: 16-byte entries {type, 7 bytes, u32 value,
 *          u32 age}; the sub-header words carry the serial text.
 *   0x0131 director mode, 32 bytes per director: director byte 0, BCD
 *          yr mon day hr min sec at 9-14 (UTC), u32 base timer at 16 in
 *          half-seconds since the model's epoch, both read from the
 *          platform clock plus the array's own skew.
 */
#ifndef SIMCORE_SIM_ARRAY_SYSTEM_H
#define SIMCORE_SIM_ARRAY_SYSTEM_H

#include <stdint.h>

#include <string>
#include <vector>

namespace simcore {

class SimArray;

struct ArraySystem {
    struct Field {
        uint16_t offset = 0;
        uint8_t width = 4; /* 1, 2, 4 or 8 */
        uint64_t value = 0;
    };
    struct Director {
        uint16_t number = 0;
        uint32_t code_level = 0;
        uint8_t type = 0;
        uint8_t status = 0;
        std::vector<uint64_t> port_names; /* one per port */
    };
    struct QuickEntry {
        uint8_t type = 0;
        uint32_t value = 0;
        uint32_t age = 0;
    };
    std::string serial;           /* 12 characters */
    uint16_t model = 0x800;       /* the epoch of the base timer */
    std::vector<Field> record;    /* system record fields */
    std::vector<Director> directors;
    std::vector<std::vector<uint8_t>> fixes; /* at most 8 bytes each */
    std::vector<QuickEntry> quick;
    int64_t clock_skew = 0;       /* array clock minus the platform clock, seconds */
};

/* Seconds since 1970 at which the base timer of a model counts from. */
int64_t model_epoch(uint16_t model);

/* Serves the system state from a (its tables and the clock's handler). */
void load_system(SimArray &a, const ArraySystem &s);

} // namespace simcore

#endif
