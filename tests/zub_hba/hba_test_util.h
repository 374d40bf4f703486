// hba_test_util.h - fixtures of the HBA and iSCSI list tests: an emulated
// host root whose /etc/hba.conf names the fake vendor HBA library and whose
// .plat/hba.json describes its adapters.
#ifndef HBA_TEST_UTIL_H
#define HBA_TEST_UTIL_H

#include <cstdlib>
#include <string>
#include <vector>

#include "zub_test_util.h"
#include "zub/zub_lists.h"

namespace hbatest {

using zubtest::read_file;
using zubtest::TempDir;
using zubtest::write_file;

// Two adapters: one with two ports (fabric port with three mappings, loop
// port without), one with a point-to-point port; every code of the HBA API
// as the published values.
inline const char *kTwoAdapters = R"({
  "vendor": "Fake HBA Vendor", "version": "2.5",
  "adapters": [
    { "name": "com.fakehba-0", "manufacturer": "Fake HBA Vendor", "serial_number": "FH1000123",
      "model": "FH-2400", "node_wwn": "20:00:00:e0:8b:00:00:01", "firmware_version": "4.03.02",
      "driver_version": "2.1.5", "vendor_id": 4215,
      "ports": [
        { "node_wwn": "200000e08b000001", "port_wwn": "210000e08b000001", "fcid": "0x010200",
          "type": "NPORT", "state": "ONLINE", "speed": "4GBIT",
          "supported_speed": ["1GBIT", "2GBIT", "4GBIT"], "cos": 8,
          "supported_fc4": "0000010000000001", "active_fc4": "00000100",
          "os_device_name": "/devices/pci@0,0/pci1077,138@1/fp@0,0:devctl", "max_frame_size": 2048,
          "mappings": [
            { "os_device_name": "/dev/rdsk/c2t0d0s2", "bus": 0, "target": 0, "lun": 0,
              "fcid": "0x010300", "node_wwn": "5006048000000001", "port_wwn": "5006048452a1b2c3",
              "fcp_lun": "0000000000000000", "luid": "01030010600604800000000000015a7c31000001" },
            { "os_device_name": "/dev/rdsk/c2t0d1s2", "bus": 0, "target": 0, "lun": 1,
              "fcid": "0x010300", "node_wwn": "5006048000000001", "port_wwn": "5006048452a1b2c3",
              "fcp_lun": "0001000000000000", "luid": "01030010600604800000000000015a7c31000002" },
            { "os_device_name": "/dev/rdsk/c2t1d0s2", "bus": 0, "target": 1, "lun": 0,
              "fcid": "0x010400", "node_wwn": "5006016000000002", "port_wwn": "5006016841e0aa01",
              "fcp_lun": "0000000000000000" } ] },
        { "node_wwn": "200000e08b000001", "port_wwn": "210100e08b000001", "fcid": 0,
          "type": "LPORT", "state": "LINKDOWN", "speed": "NOT_NEGOTIATED",
          "supported_speed": ["2GBIT", "4GBIT", "8GBIT"], "max_frame_size": 2112 } ] },
    { "name": "com.fakehba-1", "manufacturer": "Fake HBA Vendor", "model": "FH-1600",
      "node_wwn": "200000e08b0000aa", "firmware_version": "1.0", "driver_version": "2.1.5",
      "vendor_id": 4215,
      "ports": [
        { "node_wwn": "200000e08b0000aa", "port_wwn": "210000e08b0000aa", "fcid": "0xef",
          "type": "PTP", "state": "DEGRADED", "speed": "16GBIT",
          "supported_speed": ["4GBIT", "8GBIT", "16GBIT"], "max_frame_size": 2048 } ] } ]
})";

// An emulated host root for the HBA list.
class Root {
public:
    // The steps run in a set order: the host files are written into dir_, the environment is
    // pointed at it, and plat_reinit comes last so that it runs against a finished root. The other
    // variables are cleared so that values left by an earlier test cannot steer this one.
    Root()
    {
        write_file(dir_ / ".plat/host.json", R"({ "sysname": "SunOS", "release": "5.10" })");
        write_file(dir_ / ".plat/commands.json", R"({ "commands": [] })");
        ::setenv(PLAT_HOST_ROOT_ENV, dir_.path().c_str(), 1);
        ::unsetenv("FAKEHBA_DESC");
        ::unsetenv("ZUB_SNIA_USE_HBA_API_LIBRARY");
        ::unsetenv("ZUB_MAX_TARGET_MAPPING_ENTRIES");
        plat_reinit();
    }
    // The variables go before plat_reinit, so the platform layer is not set up again on this root.
    // dir_ is a member and is destroyed after this body, so the directory still exists while
    // plat_reinit runs. Values the variables had before the fixture are not restored.
    ~Root()
    {
        ::unsetenv(PLAT_HOST_ROOT_ENV);
        ::unsetenv("ZUB_SNIA_USE_HBA_API_LIBRARY");
        ::unsetenv("ZUB_MAX_TARGET_MAPPING_ENTRIES");
        plat_reinit();
    }
    // /etc/hba.conf naming the fake library, and its description.
    void fake(const std::string &desc)
    {
        // One comment line, then the entry: name, tab, library path, and a trailing comment after
        // another tab, which the parser has to cut off the path.
        put("/etc/hba.conf", std::string("# HBA API library configuration\n"
                                         "com.fakehba\t") + FAKEHBA_PATH + "\t# the fake\n");
        put("/.plat/hba.json", desc);
    }
    // host_path is appended as it stands, so it must begin with a slash: "/etc/hba.conf" lands in
    // etc/hba.conf below the temporary root.
    void put(const std::string &host_path, const std::string &content)
    {
        write_file(dir_.path() + host_path, content);
    }
    const TempDir &dir() const { return dir_; }

private:
    TempDir dir_;
};

// The list as HBA records.
inline std::vector<T_ZUB_HBA *> hbas(const T_ZUB_ARRAY_LIST &l)
{
    // The pointers are borrowed from the list and go stale once ZUB_DestroyHBAList has run on it.
    // With a count of 0 the loop does not touch records, which may then be null.
    std::vector<T_ZUB_HBA *> v;
    for (int32_t i = 0; i < l.count; ++i)
        v.push_back(static_cast<T_ZUB_HBA *>(l.records[i]));
    return v;
}

// Every count matches what stands behind its pointer (ASan catches the rest).
inline void expect_consistent(const T_ZUB_ARRAY_LIST &l)
{
    // A failed ASSERT leaves just this helper, not the calling test, so callers still check the
    // counts themselves before they index into the list.
    ASSERT_TRUE((l.count == 0) == (l.records == nullptr));
    for (T_ZUB_HBA *h : hbas(l)) {
        ASSERT_NE(h, nullptr);
        // A negative count with a non-null pointer would pass the next check and skip the port
        // loop unnoticed, so the sign is tested first.
        ASSERT_GE(h->port_count, 0);
        ASSERT_TRUE((h->port_count == 0) == (h->ports == nullptr));
        for (int32_t j = 0; j < h->port_count; ++j) {
            T_ZUB_HBA_PORT *p = h->ports[j];
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE((p->mapping_count == 0) == (p->mappings == nullptr));
            // The scan is bounded at 256 bytes: a result of 256 means that no terminator was
            // found. Reading each entry also lets ASan notice a count larger than the array behind
            // it.
            for (int32_t k = 0; k < p->mapping_count; ++k)
                EXPECT_LT(strnlen(p->mappings[k].os_device_name, 256), 256u);
        }
    }
}

// Setting fibre leaves the SCSI controllers of the operating-system scan out, so tests can count
// adapters exactly. The memset turns all other options off and leaves the external file name
// empty.
inline T_ZUB_HBA_LIST_OPTIONS fibre_options(bool mappings)
{
    T_ZUB_HBA_LIST_OPTIONS o;
    std::memset(&o, 0, sizeof o);
    o.fibre = 1;
    o.target_mapping = mappings ? ZUB_HBA_TARGET_MAPPING : 0;
    return o;
}

} // namespace hbatest

#endif
