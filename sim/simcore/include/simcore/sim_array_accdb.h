/*
 * sim_array_accdb.h - the simulated high-end array's access-control
 * database, kept by the array and served by its older command family:
 *
 *   0x0175 reads, by sub-command: 0x11 device pools, 0x21 access groups,
 *     0x31 access types, 0x41 access lists, 0x51 port groups, 0x61 UPC
 *     lists, 0x71 PAC lists, 0x81 statistics. A name (or, 0x31, a type) in
 *     the extra parameter asks for that entry alone, none for all. The
 *     entries go back to back in one record (bytes_per_record their total),
 *     numbers big-endian, in the wide layout (32-byte names, entry head 40)
 *     or, at a level byte of 0x71 or lower, the narrow one (8-byte names,
 *     head 16; access-group items 20 bytes apart with word2 20). Status
 *     0x83 when nothing matches.
 *   0x8144 writes, by sub-command: 0x01 session begin (80 bytes), 0x02,
 *     0x03, 0x05, 0x08, 0x0A session operations, 0x06 enable, 0x07 disable,
 *     0x09 flags (16 bytes each), 0x81/0x82 pool, 0x91/0x92 access group,
 *     0xB1/0xB2 access list, 0xC1/0xC2 port group (create or replace),
 *     0x83/0x93/0xB3/0xC3 their deletion, 0xD1 UPC and 0xE1 PAC lists
 *     (replaced): a 42-byte (wide) or 18-byte (narrow) header {name, attr,
 *     attr2, BE16 entry count at 40 / 16} and the entries, decoded in the
 *     array's layout and applied. A block shorter than its header and
 *     entries answers status 0x82 with detail 0x31 and changes nothing.
 *   0x0182 checks, sub-command 1 (access types) or 2 (device references):
 *     a 16-byte header {access id, BE16 device count, BE16 type count},
 *     the device items and the types; the grant of the first type (or
 *     reference) of the id that names no device or one of the items
 *     answers its verdict and auth_value (data byte 0, BE32 at 4); none:
 *     verdict 0. `no_database` answers status 0x17 to every check.
 *   0x0182 sub-commands 3, 4, 5: the permission list of the access id in
 *     the extra parameter (its first 12 bytes), rendered as access lists,
 *     device pools or access groups; action 5 narrow keeps its items
 *     consecutive.
 *   fix 63703 in the 0x0151 table with `fix_state`, when the database is
 *     loaded with a state above 0 (the table then answers that fix alone;
 *     fix_state 0 later answers it without the fix).
 * Access types are stored as the array names them ("FERLIN" for the copy
 * feature). Injected statuses (SimArray::inject) answer in place of all this.
 */
#ifndef SIMCORE_SIM_ARRAY_ACCDB_H
#define SIMCORE_SIM_ARRAY_ACCDB_H

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simcore {

class SimArray;
struct F6Request;
struct F6Reply;

using AccessId = std::array<uint8_t, 12>;

struct AccessDb {
    struct Pool {
        std::string name;
        std::vector<std::array<uint16_t, 2>> items;
    };
    struct Group {
        std::string name;
        std::vector<std::array<uint8_t, 20>> items; /* access id 12, name 8 */
    };
    struct AccessType {
        std::string type;
        uint16_t word1 = 0, word2 = 0;
        std::vector<std::array<uint8_t, 4>> items;
    };
    struct ListItem {
        std::string text, type, text2;
        uint8_t flag = 0;
    };
    struct AccessList {
        std::string name;
        uint8_t attr = 0, attr2 = 0;
        std::vector<ListItem> items;
    };
    struct PortGroup {
        std::string name;
        std::vector<std::array<uint8_t, 2>> ports;
    };
    struct Pair {
        std::string first, second; /* UPC: two texts; PAC: text and type */
    };
    struct PairList {
        std::string name;
        std::vector<Pair> items;
    };
    struct Grant {
        AccessId id{};
        std::string type;     /* kind 1; empty for a device reference */
        uint16_t device = 0;  /* kind 2: the reference's number */
        uint32_t item = 0;    /* 0: any device; else a device item's first word */
        uint8_t verdict = 1;
        uint32_t auth_value = 0;
    };
    struct Permissions {
        std::vector<ListItem> lists;                 /* action 3 */
        std::vector<std::array<uint16_t, 2>> pools;  /* action 4 */
        std::vector<std::array<uint8_t, 20>> groups; /* action 5 */
    };

    std::mutex mu;
    bool wide = true;
    std::vector<Pool> pools;
    std::vector<Group> groups;
    std::vector<AccessType> types;
    std::vector<AccessList> lists;
    std::vector<PortGroup> port_groups;
    std::vector<PairList> upc, pac;
    std::array<uint32_t, 6> stats{};
    std::array<uint8_t, 16> flags{};
    bool enabled = false;
    bool session_open = false;
    std::array<uint8_t, 80> session{};
    std::vector<uint8_t> session_ops;  /* operations of the session, in order */
    std::vector<Grant> grants;
    std::map<AccessId, Permissions> permissions;
    bool no_database = false;
    int fix_state = 0;

    F6Reply read(const F6Request &rq);
    F6Reply write(const F6Request &rq);
    F6Reply check(const F6Request &rq);
};

/* The database of an array whose microcode level is ucode_level (the low
 * byte decides the layout), its handlers installed on a; fix_state above 0
 * installs the fix table as well. */
std::shared_ptr<AccessDb> load_access_db(SimArray &a, uint16_t ucode_level, int fix_state = 0);

} // namespace simcore

#endif
