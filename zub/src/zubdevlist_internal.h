// zubdevlist_internal.h - the internals of the device-list build: where the
// device paths come from, the multipath driver's binding, relations and
// sorting.
#ifndef ZUBDEVLIST_INTERNAL_H
#define ZUBDEVLIST_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "zub/zub_device.h"

namespace zub {
namespace devlist {

// A pseudo device of the multipath driver and its native paths.
struct PseudoDevice {
    std::string pseudo;
    std::vector<std::string> natives;
};

// Where a device path was found.
enum class Source { RawDisk, VolumeManager, Cluster, Pseudo, OsDatabase };

struct PathEntry {
    std::string path;
    Source source;
};

// Device paths of the host's directories, each directory's entries in name order.
void scan_directories(std::vector<PathEntry> &out);
// Device paths named by the output of "format" (the OS's disk list).
void scan_os_database(std::vector<PathEntry> &out);
// The multipath driver's pseudo devices; false when its library is absent or fails.
bool glim_pseudo_devices(std::vector<PseudoDevice> &out);

// Relation words and partners, bus/target/LUN and identifier texts over the built records.
int relate(std::vector<T_ZUB_DEVICE *> &devs, const std::vector<PseudoDevice> &pseudo, bool mpxio);
// Bus/target/LUN from a path of the form c<bus>t<target>d<lun>.
void set_btl(T_ZUB_DEVICE *dev);
// The identifier text of a kind (1..4), "" when the kind names nothing on this host.
std::string identifier_text(const T_ZUB_DEVICE *dev, int kind, const std::vector<PseudoDevice> &pseudo);
// Sort order `sort` of the device-list options; 0xFFFF leaves the order alone.
int sort_devices(std::vector<T_ZUB_DEVICE *> &devs, uint16_t sort);

// Milliseconds a pooled device may take (ZUB_DEV_POOL_JOB_MS; tests shorten it).
extern int g_pool_job_ms;

constexpr uint16_t kSortNone = 0xFFFF;
constexpr uint16_t kSortZelm = 6;

} // namespace devlist
} // namespace zub

#endif
