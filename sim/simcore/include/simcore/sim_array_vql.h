/*
 * sim_array_vql.h - the remote-replication tables of the simulated
 * high-end arrays, made from a host's replication set-up: which arrays
 * there are (serial, microcode level) and which device pairs replicate
 * between them over which group.
 *
 * Each array answers, from its own point of view:
 *   0x0181 sub 1  its remote arrays (every other array it shares a pair
 *                 with, in the order the pairs first name them);
 *   0x0181 sub 2  its groups: one 8-byte record per group number up to the
 *                 highest it uses, 'V' only for the groups in use;
 *   0x0116 sub 1  (microcode up to 0x5873) / 0x9250 sub 1 (from 0x5874 on)
 *                 the pair state of each of its paired devices; the other
 *                 command of the two is unknown to that level (status 0x81).
 */
#ifndef SIMCORE_SIM_ARRAY_VQL_H
#define SIMCORE_SIM_ARRAY_VQL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

struct VqlSetup {
    struct Array {
        std::string serial;           /* 12 characters */
        uint16_t ucode_level = 0x5874;
    };
    struct Pair {
        size_t r1 = 0;                /* index of the source array */
        uint32_t r1_device = 0;
        size_t r2 = 0;                /* index of the target array */
        uint32_t r2_device = 0;
        uint8_t group = 0;
        uint8_t mirror = 1;           /* mirror position 1..4 on both sides */
    };
    std::vector<Array> arrays;
    std::vector<Pair> pairs;
};

/* The configuration tables array `which` answers from. */
ArrayTables vql_tables(const VqlSetup &s, size_t which);

/* Loads array `which`'s replication tables into its model, with the
 * pair-state command of its microcode level. */
void load_vql(SimArray &a, const VqlSetup &s, size_t which);

} // namespace simcore
#endif
