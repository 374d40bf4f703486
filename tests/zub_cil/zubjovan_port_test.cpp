// Front-end ports: the SP port list and the initiator listing, their
// command forms by CLI and array revision, the label rules of both parsers
// and the initiator filters.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"

namespace {

using V = std::vector<std::string>;

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 32, 0)>;

const char kHbaListing[] =
    "Information about each HBA:\n"
    "\n"
    "HBA UID:                 20:00:00:00:AA:BB:CC:01:10:00:00:00:AA:BB:CC:01\n"
    "Server Name:             host1\n"
    "Server IP Address:       10.0.0.5\n"
    "HBA Model Description:   FC HBA\n"
    "HBA Vendor Description:  Example\n"
    "HBA Device Driver Name:  fcdrv\n"
    "\n"
    "Information about each port of this HBA:\n"
    "\n"
    "    SP Name:               SP A\n"
    "    SP Port ID:            0\n"
    "    HBA Devicename:        /dev/rdsk/c2t0d0s2\n"
    "    Trusted:               NO\n"
    "    Logged In:             YES\n"
    "    Source ID:             66048\n"
    "    Defined:               YES\n"
    "    Initiator Type:        3\n"
    "    StorageGroup Name:     sg1\n"
    "    ArrayCommPath:         1\n"
    "    Failover mode:         1\n"
    "    Unit serial number:    Array\n"
    "\n"
    "Information about each HBA:\n"
    "\n"
    "HBA UID:                 iqn.1991-05.com.example:host2\n"
    "Server Name:             host2\n"
    "Server IP Address:       10.0.0.6\n"
    "\n"
    "Information about each port of this HBA:\n"
    "\n"
    "    SP Name:               SP B\n"
    "    SP Port ID:            1\n"
    "    StorageGroup Name:     None\n";

const uint8_t kHost1Uid[16] = {0x20, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0x01, 0x10, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0x01};

int parse_hbas(std::string text, const char *hba, const char *server, T_ZUB_CIL_SPPORT_CONNECT **recs, int32_t *n)
{
    Block b;
    return SpPortConnectOutputParser(&b.c, &text[0], nullptr, hba, server, recs, n, 1);
}

TEST(SpPortConnectParser, TwoInitiators)
{
    T_ZUB_CIL_SPPORT_CONNECT *r = nullptr;
    int32_t n = -1;
    ASSERT_EQ(0, parse_hbas(kHbaListing, nullptr, nullptr, &r, &n));
    ASSERT_EQ(2, n);
    EXPECT_EQ(0u, r[0].uid_kind);
    EXPECT_EQ(0, std::memcmp(kHost1Uid, r[0].uid, 16));
    EXPECT_STREQ("host1", r[0].server_name);
    EXPECT_STREQ("10.0.0.5", r[0].server_ip);
    EXPECT_STREQ("FC HBA", r[0].model_description);
    EXPECT_STREQ("Example", r[0].vendor_description);
    EXPECT_STREQ("fcdrv", r[0].driver_name);
    ASSERT_EQ(1u, r[0].port_count);
    const T_ZUB_CIL_SPPORT_CONNECT_PORT &p = r[0].ports[0];
    EXPECT_EQ(2u, p.sp);
    EXPECT_EQ(0u, p.sp_port_id);
    EXPECT_STREQ("/dev/rdsk/c2t0d0s2", p.hba_device_name);
    EXPECT_EQ(0u, p.trusted);
    EXPECT_EQ(1u, p.logged_in);
    EXPECT_EQ(66048u, p.source_id);
    EXPECT_EQ(1u, p.defined);
    EXPECT_EQ(3u, p.initiator_type);
    EXPECT_STREQ("sg1", p.storage_group);
    EXPECT_EQ(1u, p.comm_path);
    EXPECT_EQ(1u, p.failover_mode);
    EXPECT_EQ(1u, p.unit_serial);

    EXPECT_EQ(1u, r[1].uid_kind);
    EXPECT_STREQ("iqn.1991-05.com.example:host2", r[1].uid_text);
    ASSERT_EQ(1u, r[1].port_count);
    EXPECT_EQ(3u, r[1].ports[0].sp);
    EXPECT_EQ(1u, r[1].ports[0].sp_port_id);
    EXPECT_STREQ("", r[1].ports[0].storage_group);
    ZUB_CilFreeSpPortConnect(nullptr, r, n);
}

TEST(SpPortConnectParser, FiltersAndRemovals)
{
    struct Case {
        const char *what;
        std::string text;
        const char *hba, *server;
        V servers; // the records' server names, in order
    } cases[] = {
        {"server filter", kHbaListing, nullptr, "host2", {"host2"}},
        {"initiator filter", kHbaListing, "20:00:00:00:AA:BB:CC:01:10:00:00:00:AA:BB:CC:01", nullptr, {"host1"}},
        {"both filters must hold", kHbaListing, "iqn.1991-05.com.example:host2", "host1", {}},
        {"not known after one port removes the initiator",
         std::string(kHbaListing) + "HBA UID specified is not known\n", nullptr, nullptr, {"host1"}},
        {"not known before any record", "HBA UID specified is not known\n", nullptr, nullptr, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_SPPORT_CONNECT *r = nullptr;
        int32_t n = -1;
        ASSERT_EQ(0, parse_hbas(k.text, k.hba, k.server, &r, &n));
        V got;
        for (int32_t i = 0; i < n; ++i)
            got.push_back(r[i].server_name != nullptr ? r[i].server_name : "");
        EXPECT_EQ(k.servers, got);
        // A skipped initiator's port lines go nowhere.
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(1u, r[i].port_count);
        ZUB_CilFreeSpPortConnect(nullptr, r, n);
    }

    // A port entry removed leaves the initiator when it has more.
    std::string two_ports = "Information about each HBA:\nHBA UID: iqn.x\nServer Name: h\n"
                            "SP Name: SP A\nSP Port ID: 0\nSP Name: SP B\nSP Port ID: 2\n"
                            "StorageGroup Name: None2\nHBA UID specified is not known\n";
    T_ZUB_CIL_SPPORT_CONNECT *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse_hbas(two_ports, nullptr, nullptr, &r, &n));
    ASSERT_EQ(1, n);
    ASSERT_EQ(1u, r[0].port_count);
    EXPECT_EQ(2u, r[0].ports[0].sp);
    ZUB_CilFreeSpPortConnect(nullptr, r, n);

    // "None2" is a name; an identifier of fewer than three characters is a text.
    two_ports = "Information about each HBA:\nHBA UID: ab\nServer Name:\nSP Name: SP B\n"
                "StorageGroup Name: None2\n";
    ASSERT_EQ(0, parse_hbas(two_ports, nullptr, nullptr, &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(1u, r[0].uid_kind);
    EXPECT_STREQ("ab", r[0].uid_text);
    EXPECT_EQ(nullptr, r[0].server_name);
    EXPECT_STREQ("None2", r[0].ports[0].storage_group);
    ZUB_CilFreeSpPortConnect(nullptr, r, n);

    struct Fail {
        const char *what;
        const char *text;
        int rc;
    } fails[] = {
        {"no Gatemond", "This array does not support Gatemond\n", -16040},
        {"masking off", "Data Access control disabled\n", -16051},
        {"bad identifier", "Information about each HBA:\nHBA UID: 20:zz\nServer Name: h\n", -16000},
    };
    for (const Fail &f : fails) {
        SCOPED_TRACE(f.what);
        r = reinterpret_cast<T_ZUB_CIL_SPPORT_CONNECT *>(1);
        n = 5;
        EXPECT_EQ(f.rc, parse_hbas(f.text, nullptr, nullptr, &r, &n));
        EXPECT_EQ(nullptr, r);
        EXPECT_EQ(0, n);
    }
}

#ifdef FAKECLI_PATH

const char kSpListing[] = "Information about each SPPORT:\n"
                          "\n"
                          "SP Name:             SP A\n"
                          "SP Port ID:          0\n"
                          "SP UID:              50:00:00:00:AA:BB:CC:00:50:00:00:00:AA:BB:CC:00\n"
                          "Link Status:         Up\n"
                          "Port Status:         Online\n"
                          "Switch Present:      YES\n"
                          "Switch UID:          10:00:00:00:DD:EE:FF:01:20:00:00:00:DD:EE:FF:01\n"
                          "SP Source ID:        66048\n"
                          "MAC Address:         02:00:00:1A:2B:3C\n"
                          "I/O Module Slot:     Onboard\n"
                          "Physical Port ID:    0\n"
                          "\n"
                          "SP Name:             SP B\n"
                          "SP Port ID:          4\n"
                          "SP UID:              iqn.1992-04.com.example:array.b4\n"
                          "Link Status:         Down\n"
                          "Port Status:         Online\n"
                          "Switch Present:      NO\n"
                          "MAC Address:         02:00:00:1A:2B:3D\n"
                          "SP Source ID:        0\n"
                          "Something new:       1\n"
                          "I/O Module Slot:     2\n"
                          "Physical Port ID:    1\n";

class PortOps : public inqsupport::CilOpsTest<Block> {
protected:
    void SetUp() override
    {
        CilOpsTest::SetUp();
        answer("");
    }
    void set_cli(const char *v) { std::snprintf(b.version, sizeof b.version, "%s", v); }
};

TEST_F(PortOps, SpPortCommandForms)
{
    struct Case {
        const char *cli;
        uint32_t rev;
        V want;
    } cases[] = {
        {"6.19", CIL_REV(6, 19, 0), {"port", "-list", "-sp", "-mac"}},
        {"6.19", CIL_REV(6, 18, 255), {"port", "-list", "-sp"}},
        {"6.18", CIL_REV(6, 30, 0), {"port", "-list", "-sp"}},
        {"6.28", CIL_REV(6, 28, 0), {"port", "-list", "-sp", "-mac", "-physical"}},
        {"6.27", CIL_REV(6, 28, 0), {"port", "-list", "-sp", "-mac"}},
        {"6.28", CIL_REV(6, 27, 255), {"port", "-list", "-sp", "-mac"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.cli) + " " + std::to_string(k.rev));
        set_cli(k.cli);
        b.c.array_revision = k.rev;
        polled[0] = 0;
        void *recs = nullptr;
        int32_t n = -1;
        ASSERT_EQ(0, ZUB_CilSpPort_na(&b.c, &recs, &n));
        EXPECT_EQ(k.want, last_command());
        EXPECT_EQ(nullptr, recs);
        EXPECT_EQ(0, n);
        EXPECT_EQ(1u, polled[0] & 1u);
    }
}

TEST_F(PortOps, SpPortListing)
{
    answer(kSpListing);
    void *out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilSpPort_na(&b.c, &out, &n));
    ASSERT_EQ(2, n);
    auto *r = static_cast<T_ZUB_CIL_SPPORT *>(out);
    const uint8_t uid[16] = {0x50, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0, 0x50, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0};
    const uint8_t sw[16] = {0x10, 0, 0, 0, 0xDD, 0xEE, 0xFF, 0x01, 0x20, 0, 0, 0, 0xDD, 0xEE, 0xFF, 0x01};
    EXPECT_EQ(2u, r[0].sp);
    EXPECT_EQ(0u, r[0].port_id);
    EXPECT_EQ(4u, r[0].uid_kind); // a WWN port with a MAC address
    EXPECT_EQ(0, std::memcmp(uid, r[0].uid, 16));
    EXPECT_EQ(2u, r[0].link_status);
    EXPECT_EQ(2u, r[0].port_status);
    EXPECT_EQ(1u, r[0].switch_present);
    EXPECT_EQ(0, std::memcmp(sw, r[0].switch_uid, 16));
    EXPECT_EQ(66048u, r[0].sp_source_id);
    EXPECT_STREQ("02:00:00:1A:2B:3C", r[0].mac_address);
    EXPECT_EQ(-1, r[0].module_slot);
    EXPECT_STREQ("Onboard", r[0].module_slot_text);
    EXPECT_EQ(0u, r[0].physical_port_id);

    EXPECT_EQ(3u, r[1].sp);
    EXPECT_EQ(4u, r[1].port_id);
    EXPECT_EQ(1u, r[1].uid_kind); // a MAC address leaves a text identifier alone
    EXPECT_STREQ("iqn.1992-04.com.example:array.b4", r[1].uid_text);
    EXPECT_EQ(3u, r[1].link_status);
    EXPECT_EQ(0u, r[1].switch_present);
    EXPECT_STREQ("02:00:00:1A:2B:3D", r[1].mac_address);
    EXPECT_EQ(2, r[1].module_slot);
    EXPECT_EQ(nullptr, r[1].module_slot_text);
    EXPECT_EQ(1u, r[1].physical_port_id);
    ZUB_CilFreeSpPort(nullptr, r, n);

    // Short or odd values are bounded; codes of the texts the parser knows.
    struct Case {
        const char *what;
        const char *text;
        int rc;
        int32_t count;
    } cases[] = {
        {"short MAC and UID", "SP Name: SP A\nSP UID: 5\nMAC Address: 0\nMAC Address: 01:23:45:67:89:AB:CD:EF:01\n", 0, 1},
        {"fields before any record", "SP Port ID: 3\nLink Status: Up\n", 0, 0},
        {"no Gatemond", "SP Name: SP A\ndoes not support Gatemond\n", -16040, 0},
        {"masking off", "Data Access control disabled\n", -16051, 0},
        {"bad UID", "SP Name: SP A\nSP UID: 50:zz:00\n", -16000, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.text);
        out = reinterpret_cast<void *>(1);
        n = -1;
        EXPECT_EQ(k.rc, ZUB_CilSpPort_na(&b.c, &out, &n));
        EXPECT_EQ(k.count, n);
        if (k.rc != 0) {
            EXPECT_EQ(nullptr, out);
        }
        if (k.count == 1) {
            auto *one = static_cast<T_ZUB_CIL_SPPORT *>(out);
            EXPECT_EQ(1u, one->uid_kind);
            EXPECT_STREQ("01:23:45:67:89:AB", one->mac_address);
        }
        ZUB_CilFreeSpPort(nullptr, static_cast<T_ZUB_CIL_SPPORT *>(out), n);
    }
}

TEST_F(PortOps, ConnectCommandFormsAndFilters)
{
    answer(kHbaListing);
    struct Case {
        const char *what;
        const char *cli;
        uint32_t rev;
        const char *hba, *server;
        int32_t mode;
        V want;
        int32_t count;
    } cases[] = {
        {"-all from 5.2.0", "5.02", CIL_REV(5, 2, 0), nullptr, nullptr, 1, {"port", "-list", "-hba", "-all"}, 2},
        {"CLI 5.01", "5.01", CIL_REV(7, 32, 0), nullptr, nullptr, 1, {"port", "-list", "-hba"}, 2},
        {"array 5.1.255", "7.33", CIL_REV(5, 1, 255), nullptr, nullptr, 1, {"port", "-list", "-hba"}, 2},
        {"mode 0 filters without asking", "7.33", CIL_REV(7, 32, 0), nullptr, "host2", 0,
         {"port", "-list", "-hba", "-all"}, 1},
        {"mode 1 asks the CLI", "7.33", CIL_REV(7, 32, 0), "x$(touch P)", "host2", 1,
         {"port", "-list", "-hba", "-all", "-servername", "host2", "-hbauid", "x$(touch P)"}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        set_cli(k.cli);
        b.c.array_revision = k.rev;
        void *out = nullptr;
        int32_t n = -1;
        ASSERT_EQ(0, ZUB_CilSpPortConnect_na(&b.c, k.hba, k.server, k.mode, &out, &n));
        EXPECT_EQ(k.want, last_command());
        EXPECT_EQ(k.count, n);
        ZUB_CilFreeSpPortConnect(nullptr, static_cast<T_ZUB_CIL_SPPORT_CONNECT *>(out), n);
    }
    EXPECT_NE(0, ::access("P", F_OK));

    fake.clear_log();
    std::string long_name(600, 's');
    void *out = nullptr;
    int32_t n = 0;
    EXPECT_EQ(-17150, ZUB_CilSpPortConnect_na(&b.c, nullptr, long_name.c_str(), 1, &out, &n));
    EXPECT_TRUE(fake.log().empty());

    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", kHbaListing}, {"signal", "SEGV"}}}));
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(-16052, ZUB_CilSpPortConnect_na(&b.c, nullptr, nullptr, 0, &out, &n));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, n);
}

#endif // FAKECLI_PATH

} // namespace
