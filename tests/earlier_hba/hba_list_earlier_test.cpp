// The HBA list of the earlier level runs over the multi-library layer: the
// library's list call over two vendor libraries, and the earlier tool's
// "-hba" report on the demo host through hostsim.

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hba_layer_fixture.h"
#include "hostsim_run.h"
#include "run_on_root.h"
#include "own_namespace.h"
#include "zub/zub_lists.h"

using namespace hbalayer;

namespace {

const char kWithMapping[] = R"({ "adapters": [
  { "name": "m-0", "manufacturer": "Maker m", "model": "FH-2400", "node_wwn": "200000e08b000001",
    "serial_number": "FH1000123", "firmware_version": "4.03.02", "driver_version": "2.1.5", "vendor_id": 4215,
    "ports": [
      { "node_wwn": "200000e08b000001", "port_wwn": "210000e08b000001", "fcid": "0x010200", "type": "NPORT",
        "state": "ONLINE", "speed": "4GBIT", "max_frame_size": 2048,
        "mappings": [ { "os_device_name": "/dev/rdsk/c2t0d0s2", "bus": 0, "target": 0, "lun": 0,
                        "fcid": "0x010300", "port_wwn": "5006048452a1b2c3" } ] },
      { "port_wwn": "210100e08b000001", "type": "LPORT", "state": "LINKDOWN", "speed": "NOT_NEGOTIATED" } ] } ] })";

TEST(EarlierHbaList, AdaptersOfEveryLibraryWithoutMappings)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  const std::string m = h.copy("m", kWithMapping);
                  // Library handles above 0xFFFF: attributes still reach their adapters.
                  const std::string b = h.copy("b", adapters("b", 2, "\"handle_base\": 131072"));
                  h.conf("com.m\t" + m + "\ncom.b\t" + b + "\n");
                  inqsupport::init_library();
                  T_ZUB_ARRAY_LIST list{};
                  T_ZUB_HBA_LIST_OPTIONS o{};
                  o.fibre = 1;
                  o.target_mapping = ZUB_HBA_TARGET_MAPPING;
                  ASSERT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
                  ASSERT_EQ(list.count, 3);
                  auto *m0 = static_cast<T_ZUB_HBA *>(list.records[0]);
                  EXPECT_STREQ(m0->hba_name, "m-0");
                  EXPECT_STREQ(m0->host_wwn, "200000E08B000001");
                  EXPECT_STREQ(m0->vendor_name, "Maker m");
                  EXPECT_STREQ(m0->serial_number, "FH1000123");
                  EXPECT_EQ(m0->vendor_code, 4215u);
                  EXPECT_EQ(m0->hba_type, static_cast<uint32_t>(ZUB_HBA_TYPE_FIBRE));
                  ASSERT_EQ(m0->port_count, 2);
                  EXPECT_STREQ(m0->ports[0]->port_wwn, "210000E08B000001");
                  EXPECT_EQ(m0->ports[0]->port_fcid, 0x010200u);
                  EXPECT_EQ(m0->ports[0]->mapping_count, 0); // this level lists no mappings
                  EXPECT_EQ(m0->ports[0]->mappings, nullptr);
                  EXPECT_EQ(m0->ports[1]->port_state, static_cast<uint32_t>(ZUB_HBA_PORTSTATE_LINKDOWN));
                  auto *b1 = static_cast<T_ZUB_HBA *>(list.records[2]);
                  EXPECT_STREQ(b1->hba_name, "b-1");
                  EXPECT_STREQ(b1->vendor_name, "Maker b");
                  EXPECT_STREQ(b1->model, "M1");
                  ASSERT_EQ(b1->port_count, 1);
                  EXPECT_EQ(b1->ports[0]->port_fcid, 0x010201u);
                  EXPECT_EQ(ZUB_DestroyHBAList(&list), 0);

                  // Without /etc/hba.conf at the first scan: an empty list, no failure.
              }),
              0);
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  inqsupport::init_library();
                  T_ZUB_ARRAY_LIST list{};
                  T_ZUB_HBA_LIST_OPTIONS o{};
                  o.fibre = 1;
                  EXPECT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
                  EXPECT_EQ(list.count, 0);
              }),
              0);
}

__attribute__((format(printf, 1, 2))) std::string fmt(const char *f, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

class EarlierToolHba : public ::testing::Test {
protected:
    void SetUp() override { INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC); }
};

// "-hba" of the earlier tool: the adapters and ports of the demo host's fake
// library, in the report's display formats.
TEST_F(EarlierToolHba, HbaReportOnTheDemoHost)
{
    support::HostsimRun host("inqearlierhba");
    ASSERT_TRUE(host.start(HOSTSIM_PATH, {"--lib", FAKEHBA_PATH, DEMO_HOST}));
    int status = -1;
    const std::string out = inqsupport::run_on_root(INQUIRY_PATH, "inquiry", host.root(), host.dir() + "/out", {"-hba"},
                                                    status, {}, {"FAKEHBA_DESC"});
    ASSERT_EQ(status, 0);

    std::string a0 = std::string(51, '-') + "\n";
    for (const auto &t : std::vector<std::pair<const char *, const char *>>{{"HBA name: ", "com.fakehba-0"},
                                                                            {"host WWN: ", "200000E08B000001"},
                                                                            {"vendor name: ", "Fake HBA Vendor"},
                                                                            {"model: ", "FH-2400"},
                                                                            {"firmware version: ", "4.03.02"},
                                                                            {"driver version: ", "2.1.5"},
                                                                            {"serial number: ", "FH1000123"}})
        a0 += fmt("%-20s%-40s\n", t.first, t.second);
    a0 += fmt("%-20s0x%-40x\n", "vendor code: ", 4215u);
    a0 += fmt("%-20s%-20s\n", "HBA type: ", "Fibre Channel");
    a0 += fmt("%-20s%d\n", "port count: ", 2);
    a0 += fmt("    %-30s%d\n", "\nport number:  ", 1);
    a0 += fmt("    %-30s%-40s\n", "node WWN: ", "200000E08B000001");
    a0 += fmt("    %-30s%-40s\n", "port WWN: ", "210000E08B000001");
    EXPECT_NE(out.find(a0), std::string::npos) << out;
    for (const std::string &line :
         {fmt("    %-30s%-40s\n", "port WWN: ", "210100E08B000001"),
          fmt("    %-30s%-40s\n", "port speed: ", "NOT NEGOTIATED"), fmt("    %-30s%s\n", "port state: ", "LINKDOWN"),
          std::string(51, '-') + "\n" + fmt("%-20s%-40s\n", "HBA name: ", "com.fakehba-1"),
          fmt("    %-30s%-40s\n", "port speed: ", "8GBIT"), fmt("    %-30s0x%x\n", "port FCID: ", 0x010500u)})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

} // namespace
