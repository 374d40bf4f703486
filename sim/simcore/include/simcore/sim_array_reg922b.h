/*
 * sim_array_reg922b.h - the simulated high-end array's registration table,
 * kept by the array itself and driven by command 0x922B:
 *   0xA2 initialises (clears) the table;
 *   0xA1 registers entry_count records of 672 bytes, 0xA3 one record of
 *     768 bytes (the 672-byte record, a feature count and pairs); each is
 *     kept as it came, big-endian;
 *   0x20 answers the kept records of one kind (sys_parm1 1: applications,
 *     2: clients) in their 144-byte form: the record's first 144 bytes with
 *     the first and last registration time (the table's clock) at 24 and
 *     28, the count at 96 and the node numbers at 140..142 (255: none);
 *   0x21 answers the nodes in their 176-byte form: node number at 1, the
 *     section's OS type, host id, machine and release, a word at 32 that is
 *     1 for nodes of applications and one at 36 for nodes of clients, the
 *     virtualisation type and text at 40 and 48, address, the 32 bytes at
 *     80 and the name at 112. Nodes are numbered in order of first sight;
 *     a section with the name of a node seen before is that node.
 *   0x01 answers the feature records: each given as 224 bytes (big-endian),
 *     cut to the sub-format's size (0: 144, 1-5: 184, 6: 216, 7: 224).
 * Statuses: refuse_status refuses the next registrations (0xA1, 0xA3)
 * and keeps nothing; feature_status answers 0xA3 with the feature results
 * (16 bytes each, four words) while keeping the record; hide_nodes
 * answers 0x21 with no node.
 */
#ifndef SIMCORE_SIM_ARRAY_REG922B_H
#define SIMCORE_SIM_ARRAY_REG922B_H

#include <stdint.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace simcore {

class SimArray;
struct F6Request;
struct F6Reply;

struct ArrayRegistrations {
    std::mutex mu;
    std::vector<std::vector<uint8_t>> records; /* as received */
    std::vector<uint32_t> times;               /* the clock at each record's registration */
    uint32_t clock = 0x60000000;               /* array time */
    uint8_t refuse_status = 0;
    uint8_t feature_status = 0;
    std::vector<std::array<uint32_t, 4>> feature_results;
    unsigned inits = 0;
    bool hide_nodes = false;                   /* 0x21 answers no node */
    std::vector<std::vector<uint8_t>> features; /* 224 bytes each */

    F6Reply registration(const F6Request &rq, uint32_t size);
    F6Reply init(const F6Request &rq);
    F6Reply heads(const F6Request &rq);
    F6Reply nodes(const F6Request &rq);
    F6Reply feature_records(const F6Request &rq);
};

std::shared_ptr<ArrayRegistrations> load_registration_table(SimArray &a);

} // namespace simcore

#endif
