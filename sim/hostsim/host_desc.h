/*
 * host_desc.h - the host description that hostsim serves: host facts,
 * files, the command table and the devices with their node paths.
 *
 * The description is a JSON file. Every error names the file, the line and
 * the field (HostError). Members whose name starts with "_" are comments;
 * any other unknown member is an error.
 *
 *   host      object: the host facts, written as .plat/host.json (sysname,
 *             nodename, release, version, machine, hostid, hw_serial, user,
 *             libraries ...; texts)
 *   mpxio     true (default) / false: mpxio-disable in fp.conf and scsi_vhci.conf
 *   messages  array of lines for /var/adm/messages
 *   files     object: host path (under /etc, /kernel/drv, /var/adm, /usr/lib,
 *             /usr/quintapi, /var/zelapi, /opt) -> contents; replaces a default
 *   commands  array of command-table entries ({command, stdout, stderr,
 *             status, signal} or {command, run}); they come before the
 *             built-in entries for the two mpxio-disable greps
 *   arrays    array of high-end arrays: name, serial (12 characters),
 *             ucode_level (hex, "5874"), ucode_date (hex, "20110318"),
 *             model (hex, "700"), mtpf_level, mtpf_type, remote (the name
 *             of the array it replicates to), tables (below)
 *   arrays[].tables   object; an array with it answers format-6 requests on
 *             its gatekeepers (simcore::SimArray) from these tables:
 *     devices        array of device numbers (hex)
 *     remote_arrays  array of {serial (12 characters), ucode_level (hex)};
 *                    default: the array named by remote, when there is one
 *     groups         array of {remote}: index into remote_arrays
 *     pairs          array of {device (hex), mirrors: [{side "R1"|"R2",
 *                    remote_device (hex), group, mirror 1..4}]}
 *     statistics     {directors: [{number (hex), type, kind "front_end" |
 *                    "back_end" | "remote", record_type}], disks: [{number,
 *                    director (hex)}], device_count, first_device (hex),
 *                    mirrors (1..4), groups: [{number}], links: [{number,
 *                    director (hex)}], sub_header (hex)}: the performance
 *                    statistics records (simcore/sim_array_stats.h)
 *   arrays[].injections  array of scripted answers of that SimArray (needs
 *             "tables"), applied in order: {kind, count (-1 for ever,
 *             default 1), value, detail, syscall_id (hex; default any),
 *             sense "KK/AA/QQ"}; kind: status, busy, poll, overrun,
 *             timeout, ndu, blocked, detail, sub_format, bad_crc, bad_echo,
 *             wrong_sub_command, wrong_format, bad_param_header,
 *             length_overflow, write_fail, read_fail
 *   arrays[].sp  object: the array's service processor as tarviksim serves it
 *             (knobs: sim/tarvik/include/tarvik/tv_core.h); kept as written
 *   hba       object: the adapters of the fake vendor HBA library, in its
 *             description format (sim/fakehba/README.md: vendor, version,
 *             faults, adapters[] with ports[] and their mappings[]), checked
 *             and written as .plat/hba.json; plus library {name (default
 *             "com.fakehba"), path (default "/usr/lib/libfakehba.so")}: the
 *             line of /etc/hba.conf. hostsim --lib puts the library there.
 *   iscsi     object: initiator (node name, required), alias, vendor
 *             (default "SUNW"), version (default "0"), targets (array of
 *             "address:port"); written as /etc/iscsi.conf and answered by
 *             the command-table entries "iscsiadm list initiator-node" and
 *             "iscsiadm list discovery-address" (after the description's
 *             own commands, so those win)
 *   arrays[].sdbf  object {get_words}: the array serves differential-bitmap
 *             sessions (simcore/sim_array_sdbf.h); get_words caps a bitmap read
 *   arrays[].extent_sessions  true: the array serves extent sessions and
 *             their queries (simcore/sim_array_xprot.h)
 *   devices   array of devices: name, type, paths, and per type:
 *     all       blocks, geometry {cylinders, heads, sectors, rpm},
 *               data "memory" | {image: absolute path}: READ/WRITE(10/16)
 *               reach 512-byte blocks (simcore/sim_blocks.h) in memory or in
 *               the file (created, sized to blocks),
 *               faults [{kind: check|busy|reservation_conflict|timeout|short|
 *               no_answer, opcode (hex), count, sense "KK/AA/QQ", short_by}]
 *     zelm      array, devnum (hex), director, port, dir_port_format, vraid,
 *               rdf "R1"|"R2", raid, mirrored, flags_byte 44|49|120, raid_level 0|5|6,
 *               write_protected, ckd, bcv, fibre, ultra, shared, meta, vcm,
 *               virtual, thin, iscsi, ckd_label, gatekeeper
 *     disk      vendor, product, revision, serial, naa (hex), eui64 (hex),
 *               t10_id, peripheral_type, version, version_descriptors, block_size
 *     raw       inquiry (hex), pages (array of whole pages in hex), block_size
 *     jovantis, quillar   array_serial, array_id (hex), lun_number, lun_wwn
 *               (hex), lun_state, default_owner "A"|"B", sp "A"|"B", port,
 *               sp_ip, raid_group, raid_type, revision, lun_operations
 *     hds, netapp, shark, storageworks, hsv, s80   serial, array_id, lun,
 *               product, revision, port_address, controller_address
 *   paths     array of host paths under /dev, each a text (the /devices node
 *             follows from default_node) or {path, node}
 * Numbers are JSON numbers or texts of digits ("0x" for hexadecimal; the
 * fields marked hex read plain digit texts as hexadecimal).
 */
#ifndef HOSTSIM_HOST_DESC_H
#define HOSTSIM_HOST_DESC_H

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simcore/sim_array.h"
#include "simcore/sim_array_disc.h"
#include "simcore/sim_array_system.h"
#include "simcore/sim_array_sfs.h"
#include "simcore/sim_array_stats.h"
#include "simcore/sim_blocks.h"
#include "simcore/sim_device.h"

namespace hostsim {

class HostError : public std::runtime_error {
public:
    HostError(std::string file, int line, std::string field, const std::string &msg);
    std::string file;
    int line;
    std::string field;
};

/* One host path of a device and the socket node it links to. */
struct NodePath {
    std::string path; /* "/dev/rdsk/c2t0d0s2" */
    std::string node; /* "/devices/pci@0,0/.../sd@0,0:c,raw" */
};

struct HostDevice {
    std::string name;
    std::string type;
    std::string array; /* the high-end array it belongs to, or "" */
    std::vector<NodePath> paths;
    std::shared_ptr<simcore::SimDevice> model;
    /* "data" given: the blocks behind the unit; model is its unit */
    std::shared_ptr<simcore::BlockDevice> blocks;
};

struct HostArray {
    std::string name;
    std::string serial;
    std::string remote; /* name of the array it replicates to, or "" */
    /* what the array's gatekeepers hand WRITE BUFFER / READ BUFFER to; shared by all of them */
    std::shared_ptr<simcore::ArrayModel> model;
    bool has_tables = false;     /* "tables" given: model is a SimArray serving them */
    simcore::ArrayTables tables;
    bool has_system = false;     /* "system" given: the model serves it too */
    simcore::ArraySystem system;
    bool has_statistics = false; /* "tables.statistics" given: the model serves those records too */
    simcore::StatsTables statistics;
    bool has_discovery = false;  /* "discovery" given: the model serves the discovery profile of its level */
    simcore::DiscoveryProfile discovery;
    bool has_sfs = false;        /* "sfs" given: the model serves its file system too */
    bool has_sdbf = false;       /* "sdbf" given: the model serves differential-bitmap sessions */
    int sdbf_get_words = -1;     /* words a bitmap read answers; -1 the bitmap's */
    bool has_extent_sessions = false; /* "extent_sessions": true: the model serves extent sessions */
    simcore::ArraySfs sfs;
    std::vector<simcore::Injection> injections;
    /* "sp": the knobs of its simulated service processor (sim/tarvik), kept as given */
    nlohmann::json sp;
};

struct HostDesc {
    nlohmann::json facts = nlohmann::json::object();    /* .plat/host.json */
    nlohmann::json commands = nlohmann::json::array();  /* .plat/commands.json "commands" */
    std::map<std::string, std::string> files;           /* host path -> contents */
    std::string hba_json;                               /* .plat/hba.json, or "" for none */
    std::vector<HostArray> arrays;
    std::vector<HostDevice> devices;
};

/* Reads and checks a description; throws HostError. */
HostDesc load_host_file(const std::string &file);
/* The same from text; name is used in errors. */
HostDesc load_host_text(const std::string &text, const std::string &name);

/*
 * Puts model behind every device of the named high-end array (replacing the
 * default model, which refuses buffer commands). Returns false when there is
 * no such array.
 */
bool set_array_model(HostDesc &h, const std::string &array, std::shared_ptr<simcore::ArrayModel> model);

/* The /devices node a host path links to by default, or "" when there is no rule for it. */
std::string default_node(const std::string &path);

} // namespace hostsim
#endif
