// Port speeds, loop addresses and an SP's network settings: the command
// builders by CLI and array revision, the speed set's command, the three
// parsers' label rules, and the per-SP network gate that runs nothing.

#include <gtest/gtest.h>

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

TEST(SpPortBuilders, SpeedQueryForms)
{
    struct Case {
        const char *cli;
        uint32_t rev;
        const char *want;
    } cases[] = {
        {"6.19", CIL_REV(7, 32, 0), "spportspeed -get"},
        {"6.20", CIL_REV(6, 19, 255), "spportspeed -get"},
        {"6.20", CIL_REV(6, 20, 0), "spportspeed -get -isauto -avail"},
        {"6.23", CIL_REV(6, 23, 0), "spportspeed -get -isauto -avail -requested"},
        {"6.22", CIL_REV(6, 23, 0), "spportspeed -get -isauto -avail"},
        {"6.23", CIL_REV(6, 22, 255), "spportspeed -get -isauto -avail"},
        {"6.28", CIL_REV(6, 28, 0), "spportspeed -get -isauto -avail -requested -physical"},
        {"6.27", CIL_REV(6, 28, 0), "spportspeed -get -isauto -avail -requested"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.cli) + " " + std::to_string(k.rev));
        Block b;
        std::snprintf(b.version, sizeof b.version, "%s", k.cli);
        b.c.array_revision = k.rev;
        char cmd[512];
        std::memset(cmd, 'x', sizeof cmd);
        EXPECT_EQ(0, SpPortSpeedGetConstructCmd(&b.c, cmd));
        EXPECT_STREQ(k.want, cmd);
    }
    Block b;
    char cmd[512];
    EXPECT_EQ(0, SpPortAlpaGetConstructCmd(&b.c, cmd));
    EXPECT_STREQ("alpa -get", cmd);
}

TEST(SpPortBuilders, NetworkForms)
{
    struct Case {
        int32_t selector;
        uint32_t rev;
        int rc;
        const char *want;
    } cases[] = {
        {2, CIL_REV(6, 29, 0), 0, "networkadmin -get -sp a"},
        {3, CIL_REV(7, 32, 0), 0, "networkadmin -get -sp b"},
        {2, CIL_REV(6, 28, 255), -16016, nullptr},
        {3, CIL_REV(6, 28, 255), -16016, nullptr},
        {1, CIL_REV(6, 28, 255), 0, "networkadmin -get -name -address -gateway -subnetmask"},
        {0, CIL_REV(7, 32, 0), 0, "networkadmin -get -name -address -gateway -subnetmask"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.selector);
        Block b;
        b.c.array_revision = k.rev;
        char cmd[512] = {0};
        EXPECT_EQ(k.rc, SpNetworkInfoGetConstructCmd(&b.c, k.selector, cmd));
        if (k.want != nullptr) {
            EXPECT_STREQ(k.want, cmd);
        }
    }
}

int parse_speeds(std::string text, T_ZUB_CIL_SPPORT_SPEED **r, int32_t *n)
{
    Block b;
    return SpPortSpeedGetOutputParser(&b.c, &text[0], nullptr, r, n, 1);
}

TEST(SpPortSpeedParser, Record)
{
    T_ZUB_CIL_SPPORT_SPEED *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse_speeds("Storage Processor :  SP A\n"
                              "Port ID :  0\n"
                              "Speed Value :  8Gbps\n"
                              "Auto Negotiable :  Yes\n"
                              "Available Speeds:\n"
                              "2Gbps\n"
                              "4Gbps\n"
                              "8Gbps\n"
                              "Auto\n"
                              "Requested Value:  Auto\n"
                              "I/O Module Slot:  Onboard\n"
                              "Physical Port ID:  0\n"
                              "Storage Processor :  SP B\n"
                              "Port ID :  3\n"
                              "Speed Value :  100Mbps\n"
                              "Auto Negotiable :  No\n"
                              "Available Speeds:\n"
                              "1Gbps\n"
                              "I/O Module Slot:  2\n"
                              "10Mbps\n"
                              "\n"
                              "4Gbps\n"
                              "Physical Port ID:  5\n",
                              &r, &n));
    ASSERT_EQ(2, n);
    EXPECT_EQ(2u, r[0].sp);
    EXPECT_EQ(0u, r[0].port_id);
    EXPECT_EQ(8u, r[0].speed);
    EXPECT_EQ(1u, r[0].auto_negotiable);
    ASSERT_EQ(4u, r[0].available_count);
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 8, 7}),
              std::vector<uint32_t>(r[0].available_speeds, r[0].available_speeds + 4));
    EXPECT_EQ(7u, r[0].requested_speed);
    EXPECT_EQ(-1, r[0].module_slot);
    EXPECT_STREQ("Onboard", r[0].module_slot_text);
    EXPECT_EQ(0u, r[0].physical_port_id);

    // The module lines keep the list open; an empty line ends it, and the
    // line after it is not a speed of the list.
    EXPECT_EQ(3u, r[1].sp);
    EXPECT_EQ(3u, r[1].port_id);
    EXPECT_EQ(6u, r[1].speed);
    EXPECT_EQ(2u, r[1].auto_negotiable);
    ASSERT_EQ(2u, r[1].available_count);
    EXPECT_EQ(1u, r[1].available_speeds[0]);
    EXPECT_EQ(5u, r[1].available_speeds[1]);
    EXPECT_EQ(2, r[1].module_slot);
    EXPECT_EQ(nullptr, r[1].module_slot_text);
    EXPECT_EQ(5u, r[1].physical_port_id);
    ZUB_CilSpPortFreeSpeed(r, n);
}

TEST(SpPortSpeedParser, SpeedTexts)
{
    struct Case {
        const char *line;
        bool requested;
        uint32_t key;
    } cases[] = {
        {"Speed Value :  8Gbps", false, 8},    {"Speed Value :  10Gbps", false, 9},
        {"Speed Value :  100Mbps", false, 6},  {"Speed Value :  10Mbps", false, 5},
        {"Speed Value :  N/A", false, 3},      {"Speed Value :  16Gbps", false, 3},
        {"Speed Value :  1Gbps", false, 1},    {"Speed Value :  2Gbps", false, 2},
        {"Speed Value :  4Gbps", false, 4},    {"Speed Value :  Auto", false, 3},
        {"Requested Value:  10Mbps", true, 5}, {"Requested Value:  Auto", true, 7},
        {"Requested Value:  N/A", true, 3},    {"Requested Value:  fast", true, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        T_ZUB_CIL_SPPORT_SPEED *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse_speeds(std::string("Storage Processor :  SP A\n") + k.line + "\n", &r, &n));
        ASSERT_EQ(1, n);
        EXPECT_EQ(k.key, k.requested ? r[0].requested_speed : r[0].speed);
        ZUB_CilSpPortFreeSpeed(r, n);
    }

    struct Fail {
        const char *text;
        int rc;
    } fails[] = {
        {"Invalid port id\n", -16070},
        {"Cannot access device\n", -16071},
        {"Valid values are 0 to 3\n", -16070},
        {"Storage Processor :  SP A\nError getting port speed information\n", -16074},
    };
    for (const Fail &f : fails) {
        SCOPED_TRACE(f.text);
        T_ZUB_CIL_SPPORT_SPEED *r = reinterpret_cast<T_ZUB_CIL_SPPORT_SPEED *>(1);
        int32_t n = 9;
        EXPECT_EQ(f.rc, parse_speeds(f.text, &r, &n));
        EXPECT_EQ(nullptr, r);
        EXPECT_EQ(0, n);
    }
    T_ZUB_CIL_SPPORT_SPEED *r = nullptr;
    int32_t n = 9;
    EXPECT_EQ(0, parse_speeds("nothing here\n", &r, &n));
    EXPECT_EQ(0, n);
}

TEST(SpPortAlpaParser, Records)
{
    Block b;
    std::string text = "Storage Processor:  SP A\nPort ID:  0\nALPA Value:  0\n"
                       "Storage Processor:  SP B\nPort ID:  2\nALPA Value:  1\n";
    T_ZUB_CIL_SPPORT_ALPA *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, SpPortAlpaGetOutputParser(&b.c, &text[0], nullptr, &r, &n, 1));
    ASSERT_EQ(2, n);
    EXPECT_EQ(2u, r[0].sp);
    EXPECT_EQ(0u, r[0].port_id);
    EXPECT_EQ(0u, r[0].alpa);
    EXPECT_EQ(3u, r[1].sp);
    EXPECT_EQ(2u, r[1].port_id);
    EXPECT_EQ(1u, r[1].alpa);
    ZUB_CilSpPortFreeAlpa(r, n);

    struct Fail {
        const char *text;
        int rc;
    } fails[] = {
        {"User connect attempt timed out\n", -16121},
        {"Valid values are 0 to 255\n", -16070},
        {"This command must be issued to the SP that the port corresponds to\n", -16070},
        {"Cannot access device\n", -16071},
    };
    for (const Fail &f : fails) {
        SCOPED_TRACE(f.text);
        std::string t = f.text;
        r = reinterpret_cast<T_ZUB_CIL_SPPORT_ALPA *>(1);
        EXPECT_EQ(f.rc, SpPortAlpaGetOutputParser(&b.c, &t[0], nullptr, &r, &n, 1));
        EXPECT_EQ(nullptr, r);
        EXPECT_EQ(0, n);
    }
}

TEST(SpNetworkParser, Record)
{
    Block b;
    std::string text = "Storage Processor:                    SP A\n"
                       "Storage Processor Network Name:       spa\n"
                       "Storage Processor IP Address:         10.1.1.10\n"
                       "Storage Processor Subnet Mask:        255.255.255.0\n"
                       "Storage Processor Gateway Address:    10.1.1.1\n";
    T_ZUB_CIL_SP_NETWORK *r = nullptr;
    ASSERT_EQ(0, SpNetworkInfoGetOutputParser(&b.c, &text[0], nullptr, &r, 1));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, r->sp);
    EXPECT_STREQ("10.1.1.1", r->gateway);
    EXPECT_STREQ("10.1.1.10", r->ip_address);
    EXPECT_STREQ("spa", r->name);
    EXPECT_STREQ("255.255.255.0", r->subnet_mask);
    ZUB_CilSpFreeNetworkInfo(r);

    // A later SP line starts afresh; long values are cut to their fields.
    text = "Storage Processor: SP A\nStorage Processor Network Name: old\n"
           "Storage Processor: SP B\nStorage Processor IP Address: 1234567890123456789\n"
           "Storage Processor Network Name: " + std::string(60, 'n') + "\n";
    r = nullptr;
    ASSERT_EQ(0, SpNetworkInfoGetOutputParser(&b.c, &text[0], nullptr, &r, 1));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(3, r->sp);
    EXPECT_STREQ("123456789012345", r->ip_address);
    EXPECT_EQ(std::string(47, 'n'), r->name);
    ZUB_CilSpFreeNetworkInfo(r);

    text = "Network admin not configured\n";
    r = reinterpret_cast<T_ZUB_CIL_SP_NETWORK *>(1);
    EXPECT_EQ(-16070, SpNetworkInfoGetOutputParser(&b.c, &text[0], nullptr, &r, 1));
    EXPECT_EQ(nullptr, r);
}

#ifdef FAKECLI_PATH

class SpeedOps : public inqsupport::CilOpsTest<Block> {
protected:
    void SetUp() override
    {
        CilOpsTest::SetUp();
        answer("");
    }
};

TEST_F(SpeedOps, SpeedSetCommands)
{
    struct Case {
        uint32_t sp, speed, port;
        V want;
    } cases[] = {
        {2, 9, 0, {"spportspeed", "-set", "-o", "-sp", "A", "-portid", "0", "10"}},
        {2, 7, 0, {"spportspeed", "-set", "-o", "-sp", "A", "-portid", "0", "auto"}},
        {3, 3, 4, {"spportspeed", "-set", "-o", "-sp", "B", "-portid", "4", "0"}},
        {3, 6, 1, {"spportspeed", "-set", "-o", "-sp", "B", "-portid", "1", "100"}},
        {2, 5, 1, {"spportspeed", "-set", "-o", "-sp", "A", "-portid", "1", "10"}},
        {2, 42, 1, {"spportspeed", "-set", "-o", "-sp", "A", "-portid", "1", "0"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.speed);
        T_ZUB_CIL_SPPORT_SPEED_SET req{k.sp, k.speed, k.port};
        b.c.poll_request[1] = 7;
        EXPECT_EQ(0, ZUB_CilSpPortSpeedSet_na(&b.c, &req));
        EXPECT_EQ(k.want, last_command());
        EXPECT_EQ(1, b.c.poll_request[1]);
    }

    struct Fail {
        const char *out;
        int rc;
    } fails[] = {
        {"Invalid speed requested\n", -16070},
        {"Error getting port speed information\n", -16074},
        {"The specified server not found\n", -16073},
        {"Cannot access device\n", -16071},
    };
    for (const Fail &f : fails) {
        SCOPED_TRACE(f.out);
        answer(f.out);
        T_ZUB_CIL_SPPORT_SPEED_SET req{2, 9, 0};
        EXPECT_EQ(f.rc, ZUB_CilSpPortSpeedSet_na(&b.c, &req));
    }

    fake.clear_log();
    T_ZUB_CIL_SPPORT_SPEED_SET bad{7, 9, 0};
    EXPECT_EQ(-16070, ZUB_CilSpPortSpeedSet_na(&b.c, &bad));
    EXPECT_EQ(-16015, ZUB_CilSpPortSpeedSet_na(&b.c, nullptr));
    std::snprintf(b.version, sizeof b.version, "%s", "6.0");
    T_ZUB_CIL_SPPORT_SPEED_SET req{2, 9, 0};
    EXPECT_EQ(-16117, ZUB_CilSpPortSpeedSet_na(&b.c, &req));
    void *out = reinterpret_cast<void *>(1);
    int32_t n = 5;
    EXPECT_EQ(-16117, ZUB_CilSpPortSpeedGet_na(&b.c, &out, &n));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, n);
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(SpeedOps, QueriesThroughTheCli)
{
    answer("Storage Processor :  SP A\nPort ID :  0\nSpeed Value :  8Gbps\n");
    void *out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilSpPortSpeedGet_na(&b.c, &out, &n));
    EXPECT_EQ((V{"spportspeed", "-get", "-isauto", "-avail", "-requested", "-physical"}), last_command());
    ASSERT_EQ(1, n);
    EXPECT_EQ(8u, static_cast<T_ZUB_CIL_SPPORT_SPEED *>(out)->speed);
    ZUB_CilSpPortFreeSpeed(static_cast<T_ZUB_CIL_SPPORT_SPEED *>(out), n);

    answer("Storage Processor:  SP B\nPort ID:  1\nALPA Value:  9\n");
    ASSERT_EQ(0, ZUB_CilSpPortAlpaGet_na(&b.c, &out, &n));
    EXPECT_EQ((V{"alpa", "-get"}), last_command());
    ASSERT_EQ(1, n);
    EXPECT_EQ(9u, static_cast<T_ZUB_CIL_SPPORT_ALPA *>(out)->alpa);
    ZUB_CilSpPortFreeAlpa(static_cast<T_ZUB_CIL_SPPORT_ALPA *>(out), n);

    answer("Storage Processor: SP B\nStorage Processor IP Address: 10.1.1.11\n");
    ASSERT_EQ(0, ZUB_CilSpNetworkInfoGet_na(&b.c, 3, &out));
    EXPECT_EQ((V{"networkadmin", "-get", "-sp", "b"}), last_command());
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("10.1.1.11", static_cast<T_ZUB_CIL_SP_NETWORK *>(out)->ip_address);
    ZUB_CilSpFreeNetworkInfo(static_cast<T_ZUB_CIL_SP_NETWORK *>(out));

    // A CLI killed after a clean answer: nothing is handed out.
    fake.set_rules(nlohmann::json::array(
        {{{"program", "tambcli"}, {"stdout", "Storage Processor :  SP A\n"}, {"signal", "SEGV"}}}));
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(-16052, ZUB_CilSpPortSpeedGet_na(&b.c, &out, &n));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, n);

    // The per-SP network question below 6.29.0 runs nothing.
    fake.clear_log();
    b.c.array_revision = CIL_REV(6, 28, 255);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(-16016, ZUB_CilSpNetworkInfoGet_na(&b.c, 2, &out));
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(-16015, ZUB_CilSpPortSpeedGet_na(nullptr, &out, &n));
    EXPECT_EQ(-16015, ZUB_CilSpPortAlpaGet_na(&b.c, nullptr, &n));
    EXPECT_TRUE(fake.log().empty());
}

#endif // FAKECLI_PATH

} // namespace
