// zubhba_test.cpp - the HBA list through the fake vendor library of the
// emulated root: adapters, ports, codes, mappings, the stock
// configuration, the operating-system scan, and vendor libraries that
// report more than they deliver or fail midway.

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hba_test_util.h"
#include "zub_hba_internal.h"

using namespace hbatest;

namespace {

std::string wwn_hex(const uint8_t *b)
{
    char t[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(t + 2 * i, 3, "%02X", b[i]);
    return t;
}

TEST(HbaList, AdaptersPortsAndMappingsFromTheFakeLibrary)
{
    Root root;
    root.fake(kTwoAdapters);
    T_ZUB_ARRAY_LIST list;
    std::memset(&list, 0xA5, sizeof list); // the build empties it first
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
    ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
    expect_consistent(list);
    ASSERT_EQ(list.count, 2);
    T_ZUB_HBA *a = hbas(list)[0];
    EXPECT_STREQ(a->hba_name, "com.fakehba-0");
    EXPECT_STREQ(a->host_wwn, "200000E08B000001");
    EXPECT_STREQ(a->vendor_name, "Fake HBA Vendor");
    EXPECT_STREQ(a->model, "FH-2400");
    EXPECT_STREQ(a->firmware_version, "4.03.02");
    EXPECT_STREQ(a->driver_version, "2.1.5");
    EXPECT_STREQ(a->serial_number, "FH1000123");
    EXPECT_EQ(a->vendor_code, 4215u);
    EXPECT_EQ(a->hba_type, 1u); // Fibre Channel
    ASSERT_EQ(a->port_count, 2);

    const T_ZUB_HBA_PORT *p0 = a->ports[0];
    EXPECT_STREQ(p0->node_wwn, "200000E08B000001");
    EXPECT_STREQ(p0->port_wwn, "210000E08B000001");
    EXPECT_STREQ(p0->port_os_name, "/devices/pci@0,0/pci1077,138@1/fp@0,0:devctl");
    EXPECT_EQ(p0->port_type, 3u);        // "NPORT"
    EXPECT_EQ(p0->port_state, 1u);       // "ONLINE"
    EXPECT_EQ(p0->port_speed, 8u);       // "4GBIT"
    EXPECT_EQ(p0->supported_speed, 0x1u | 0x2u | 0x8u);
    EXPECT_EQ(p0->port_fcid, 0x010200u);
    EXPECT_EQ(p0->supported_cos, 8u);
    const uint8_t fc4[8] = {0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(p0->supported_fc4_types, fc4, 8), 0);
    EXPECT_EQ(p0->supported_fc4_types[8], 0);
    EXPECT_EQ(p0->active_fc4_types[2], 1);
    EXPECT_EQ(p0->max_frame_size, 2048u);
    ASSERT_EQ(p0->mapping_count, 3);
    const T_ZUB_TARGET_MAPPING &m1 = p0->mappings[1];
    EXPECT_STREQ(m1.os_device_name, "/dev/rdsk/c2t0d1s2");
    EXPECT_EQ(m1.bus, 0);
    EXPECT_EQ(m1.target, 0);
    EXPECT_EQ(m1.lun, 1);
    EXPECT_EQ(m1.target_fcid, 0x010300u);
    EXPECT_EQ(wwn_hex(m1.target_port_wwn), "5006048452A1B2C3");
    EXPECT_EQ(wwn_hex(m1.target_node_wwn), "5006048000000001");
    uint8_t lun[8];
    std::memcpy(lun, &m1.fcp_lun, 8);
    EXPECT_EQ(lun[1], 1);
    // The identifier of the LUN's designation descriptor (length 0x10 at byte 3).
    ASSERT_EQ(m1.device_wwn_len, 16);
    const uint8_t id[16] = {0x60, 0x06, 0x04, 0x80, 0, 0, 0, 0, 0, 0x01, 0x5a, 0x7c, 0x31, 0, 0, 0x02};
    EXPECT_EQ(std::memcmp(m1.device_wwn, id, 16), 0);
    EXPECT_EQ(p0->mappings[2].device_wwn_len, 0); // no LUID given

    const T_ZUB_HBA_PORT *p1 = a->ports[1];
    EXPECT_EQ(p1->port_type, 9u);          // "LPORT"
    EXPECT_EQ(p1->port_state, 5u);         // "LINKDOWN"
    EXPECT_EQ(p1->port_speed, 0x8000u);    // "NOT NEGOTIATED"
    EXPECT_EQ(p1->supported_speed, 0x2u | 0x8u | 0x10u);
    EXPECT_EQ(p1->mapping_count, 0);
    EXPECT_STREQ(p1->port_os_name, "Unknown");

    T_ZUB_HBA *b = hbas(list)[1];
    EXPECT_STREQ(b->serial_number, "Unknown");
    ASSERT_EQ(b->port_count, 1);
    EXPECT_EQ(b->ports[0]->port_type, 10u);   // "PTP"
    EXPECT_EQ(b->ports[0]->port_state, 8u);   // "DEGRADED"
    EXPECT_EQ(b->ports[0]->port_speed, 32u);  // "16GBIT"
    EXPECT_EQ(b->ports[0]->supported_speed, 0x8u | 0x10u | 0x20u);

    EXPECT_EQ(ZUB_DestroyHBAList(&list), 0);
    EXPECT_EQ(list.records, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(HbaList, MappingsOnlyWhenAsked)
{
    Root root;
    root.fake(kTwoAdapters);
    T_ZUB_ARRAY_LIST list{};
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(false);
    ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(hbas(list)[0]->ports[0]->mapping_count, 0);
    EXPECT_EQ(hbas(list)[0]->ports[0]->mappings, nullptr);
    ZUB_DestroyHBAList(&list);
}

// Every port code of Debian's hbaapi.h against the codes the listing prints.
TEST(HbaList, CodeTranslationTable)
{
    using namespace zub::hba;
    struct {
        uint32_t api, zub;
    } types[] = {{HBA_PORTTYPE_UNKNOWN, 0}, {HBA_PORTTYPE_OTHER, 1}, {HBA_PORTTYPE_NOTPRESENT, 2},
                 {HBA_PORTTYPE_NPORT, 3},   {HBA_PORTTYPE_NLPORT, 4}, {HBA_PORTTYPE_FLPORT, 5},
                 {HBA_PORTTYPE_FPORT, 6},   {9, 7} /* EPORT */,   {10, 8} /* GPORT */,
                 {HBA_PORTTYPE_LPORT, 9},   {HBA_PORTTYPE_PTP, 10},  {0, 0}, {4, 0}, {22, 0}},
      states[] = {{HBA_PORTSTATE_UNKNOWN, 0}, {HBA_PORTSTATE_ONLINE, 1},
                  {HBA_PORTSTATE_OFFLINE, 2}, {HBA_PORTSTATE_BYPASSED, 3},
                  {HBA_PORTSTATE_DIAGNOSTICS, 4}, {HBA_PORTSTATE_LINKDOWN, 5},
                  {HBA_PORTSTATE_ERROR, 6}, {HBA_PORTSTATE_LOOPBACK, 7}, {9, 8} /* DEGRADED */,
                  {0, 0}, {10, 0}},
      speeds[] = {{HBA_PORTSPEED_UNKNOWN, 0}, {HBA_PORTSPEED_1GBIT, 1}, {HBA_PORTSPEED_2GBIT, 2},
                  {HBA_PORTSPEED_10GBIT, 4}, {8, 8} /* 4GBIT */, {16, 16}, {32, 32},
                  {HBA_PORTSPEED_NOT_NEGOTIATED, 0x8000}};
    for (auto &t : types)
        EXPECT_EQ(port_type_from_api(t.api), t.zub) << t.api;
    for (auto &t : states)
        EXPECT_EQ(port_state_from_api(t.api), t.zub) << t.api;
    for (auto &t : speeds)
        EXPECT_EQ(port_speed_from_api(t.api, true), t.zub) << t.api;
    // Supported speeds are bits: 5 there is 1 and 10 Gbit, not "not negotiated".
    EXPECT_EQ(port_speed_from_api(5, false), 5u);
}

// The stock configuration names no library: an empty list, not a failure.
TEST(HbaList, StockConfigurationGivesAnEmptyList)
{
    for (const char *mode : {"0", "1"}) {
        Root root;
        root.put("/etc/hba.conf", read_file("/etc/hba.conf")); // Debian's own file
        ::setenv("ZUB_SNIA_USE_HBA_API_LIBRARY", mode, 1);    // vendor libraries / common library
        T_ZUB_ARRAY_LIST list{};
        T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
        EXPECT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0) << mode;
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.records, nullptr);
        EXPECT_EQ(ZUB_DestroyHBAList(&list), 0);
    }
    Root root; // no /etc/hba.conf at all
    T_ZUB_ARRAY_LIST list{};
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(false);
    EXPECT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
    EXPECT_EQ(list.count, 0);
}

TEST(HbaList, NullArguments)
{
    Root root; // no library, no controller
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(false);
    T_ZUB_ARRAY_LIST list{};
    EXPECT_EQ(ZUB_CreateHBAList(nullptr, &o, nullptr), -105);
    EXPECT_EQ(ZUB_CreateHBAList(&list, nullptr, nullptr), 0); // defaults: nothing listed here
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(ZUB_DestroyHBAList(nullptr), -105);
    EXPECT_EQ(ZUB_DestroyHBAList(&list), 0);
}

// The SCSI controllers of /dev/cfg join the FC adapters unless "fibre" or
// "HBA API only" leave them out; "scsi" alone leaves out the HBA API.
TEST(HbaList, OperatingSystemScanOfScsiControllers)
{
    Root root;
    root.fake(kTwoAdapters);
    std::string cfg = root.dir() / "dev/cfg";
    write_file(root.dir() / "devices/pci@0,0/pci1000,30@10:scsi", "");
    write_file(cfg + "/README", ""); // the directory; a plain file there is no controller
    ASSERT_EQ(::symlink("../../devices/pci@0,0/pci1000,30@10:scsi", (cfg + "/c0").c_str()), 0);
    ASSERT_EQ(::symlink("../../devices/pci@0,0/pci1077,138@1/fp@0,0:fc", (cfg + "/c2").c_str()), 0);
    struct Case {
        int scsi, fibre, api_only;
        int fc, scsi_count;
    } cases[] = {{0, 0, 0, 2, 1}, {1, 0, 0, 0, 1}, {0, 1, 0, 2, 0}, {1, 1, 0, 2, 1}, {0, 0, 1, 2, 0}};
    for (const Case &c : cases) {
        T_ZUB_HBA_LIST_OPTIONS o{};
        o.scsi = c.scsi;
        o.fibre = c.fibre;
        o.hba_api_only = c.api_only;
        T_ZUB_ARRAY_LIST list{};
        ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
        int fc = 0, scsi = 0;
        for (T_ZUB_HBA *h : hbas(list)) {
            if (h->hba_type == 2) {
                ++scsi;
                EXPECT_STREQ(h->hba_name, "c0");
                EXPECT_STREQ(h->model, "pci1000,30@10");
                EXPECT_STREQ(h->host_wwn, "Unknown");
                EXPECT_EQ(h->port_count, 0);
            } else {
                ++fc;
            }
        }
        EXPECT_EQ(fc, c.fc) << c.scsi << c.fibre << c.api_only;
        EXPECT_EQ(scsi, c.scsi_count) << c.scsi << c.fibre << c.api_only;
        ZUB_DestroyHBAList(&list);
    }
}

std::string with_faults(const std::string &faults)
{
    std::string d = kTwoAdapters;
    size_t at = d.find("\"adapters\"");
    return d.substr(0, at) + "\"faults\": " + faults + ",\n  " + d.substr(at);
}

// A vendor library that reports more than it delivers, or fails midway:
// the list holds what was really read, with every count true.
TEST(HbaList, FaultyVendorLibraryLeavesAConsistentList)
{
    struct Case {
        const char *faults;
        const char *max_mappings;
        int adapters;
        int ports0;    // ports of the first adapter
        int mappings0; // mappings of its first port
    } cases[] = {
        {R"({ "extra_adapters": 3 })", nullptr, 2, 2, 3},
        {R"({ "extra_ports": 5 })", nullptr, 2, 2, 3},
        // Mapping count 1003 answered with status OK: only the buffer's entries count.
        {R"({ "mapping_count_lie": 1000 })", nullptr, 2, 2, 3},
        // The library needs three entries, the setting allows two.
        {R"({})", "2", 2, 2, 2},
        {R"({ "mapping_count_lie": 1000 })", "1", 2, 2, 1},
        // Midway failures (calls count from the first adapter name on: name,
        // open, attributes, then per port its attributes and its mappings).
        {R"({ "fail_after_calls": 0 })", nullptr, 0, 0, 0}, // every name fails
        {R"({ "fail_after_calls": 3 })", nullptr, 1, 0, 0}, // no port of the first adapter
        {R"({ "fail_after_calls": 4 })", nullptr, 1, 1, 0}, // mappings and second port fail
        {R"({ "fail_after_calls": 5 })", nullptr, 1, 1, 3}, // second port fails
        {R"({ "fail_after_calls": 7 })", nullptr, 1, 2, 3}, // the second adapter fails
        {R"({ "fail_load": true })", nullptr, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Root root;
        root.fake(with_faults(c.faults));
        if (c.max_mappings != nullptr)
            ::setenv("ZUB_MAX_TARGET_MAPPING_ENTRIES", c.max_mappings, 1);
        T_ZUB_ARRAY_LIST list{};
        T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
        ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0) << c.faults;
        expect_consistent(list);
        ASSERT_EQ(list.count, c.adapters) << c.faults;
        if (c.adapters > 0) {
            T_ZUB_HBA *a = hbas(list)[0];
            ASSERT_EQ(a->port_count, c.ports0) << c.faults;
            if (c.ports0 > 0) {
                EXPECT_EQ(a->ports[0]->mapping_count, c.mappings0) << c.faults;
            }
        }
        EXPECT_EQ(ZUB_DestroyHBAList(&list), 0);
    }
}

// Without the per-port call the adapter's mappings (version 1: no LUN
// identifier) go to its first port.
TEST(HbaList, AdapterWideMappingsWithoutThePerPortCall)
{
    Root root;
    root.fake(with_faults(R"({ "no_v2_mappings": true })"));
    T_ZUB_ARRAY_LIST list{};
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
    ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
    expect_consistent(list);
    ASSERT_EQ(list.count, 2);
    const T_ZUB_HBA_PORT *p0 = hbas(list)[0]->ports[0];
    ASSERT_EQ(p0->mapping_count, 3);
    EXPECT_STREQ(p0->mappings[1].os_device_name, "/dev/rdsk/c2t0d1s2");
    EXPECT_EQ(p0->mappings[1].lun, 1);
    EXPECT_EQ(p0->mappings[1].device_wwn_len, 0);
    EXPECT_EQ(hbas(list)[0]->ports[1]->mapping_count, 0);
    ZUB_DestroyHBAList(&list);
}

// More mappings than the first buffer holds: the buffer grows to the count
// the library asks for.
TEST(HbaList, ManyMappingsGrowTheBuffer)
{
    std::string maps;
    for (int i = 0; i < 300; ++i) {
        char m[200];
        std::snprintf(m, sizeof m,
                      "%s{ \"os_device_name\": \"/dev/rdsk/c3t0d%ds2\", \"lun\": %d, "
                      "\"port_wwn\": \"5006048452a1b2c3\" }",
                      i ? "," : "", i, i);
        maps += m;
    }
    std::string desc = R"({ "adapters": [ { "name": "big", "node_wwn": "2000000000000001",
      "ports": [ { "port_wwn": "2100000000000001", "mappings": [ )" + maps + " ] } ] } ] }";
    Root root;
    root.fake(desc);
    T_ZUB_ARRAY_LIST list{};
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
    ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
    expect_consistent(list);
    ASSERT_EQ(list.count, 1);
    ASSERT_EQ(hbas(list)[0]->ports[0]->mapping_count, 300);
    EXPECT_STREQ(hbas(list)[0]->ports[0]->mappings[299].os_device_name, "/dev/rdsk/c3t0d299s2");
    EXPECT_EQ(hbas(list)[0]->ports[0]->mappings[299].lun, 299);
    ZUB_DestroyHBAList(&list);
}

TEST(HbaConf, LineParsing)
{
    struct {
        const char *line;
        bool ok;
        const char *name, *path;
    } cases[] = {
        {"com.fake\t/usr/lib/libfake.so\n", true, "com.fake", "/usr/lib/libfake.so"},
        {"com.fake   /usr/lib/libfake.so   # comment\n", true, "com.fake", "/usr/lib/libfake.so"},
        {"  com.fake \t /opt/x y.so\n", true, "com.fake ", "/opt/x y.so"},
        {"# com.fake /usr/lib/libfake.so\n", false, "", ""},
        {"\n", false, "", ""},
        {"onlyname\n", false, "", ""},
        {"debuglevel 3\n", false, "", ""},
    };
    for (auto &c : cases) {
        zub::hba::ConfEntry e;
        ASSERT_EQ(zub::hba::parse_hba_conf_line(c.line, e), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(e.name, c.name) << c.line;
            EXPECT_EQ(e.path, c.path) << c.line;
        }
    }
}

} // namespace
