// Questions to a host's agent: the host LUN map with its argument rules by
// model, the rescan, and the registration records; the host address they
// leave in the block for the commands that follow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"

namespace {

using V = std::vector<std::string>;

#ifdef FAKECLI_PATH

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 32, 0)>;

// Two records. The first has a WWN that converts, different current and default owners, and two
// drive lines, one with a trailing word. The second has a WWN that breaks off at "zz" and a named
// drive line followed by an empty one.
const char kLunMap[] = "LOGICAL UNIT NUMBER 5\n"
                       "LOGICAL UNIT WWN: 60:00:00:00:11:22:33:44:55:66:77:88:99:AA:BB:CC\n"
                       "Current owner: SP A\n"
                       "Default Owner: SP B\n"
                       "Trespassed: NO\n"
                       "Logical Drives: c2t0d5\n"
                       "Logical Drives: c3t0d5 extra\n"
                       "Physical Device: /dev/rdsk/c2t0d5s2\n"
                       "LOGICAL UNIT NUMBER 7\n"
                       "LOGICAL UNIT WWN: 60:zz\n"
                       "Trespassed: YES\n"
                       "Logical Drives: c2t0d7\n"
                       "Logical Drives:\n";

// Three Devicename lines but two records expected: the middle one has no name, so its serial
// "IGNORED" must not end up in the record before or after it. The first serial carries its SP as a
// suffix, the last has none.
const char kRegister[] = "Devicename: c2t0d5s2\n"
                         "Serial Number: SER0012345678SPB\n"
                         "Server Name: host1\n"
                         "Server IP Address: 10.0.0.5\n"
                         "Has Register Attempted: YES\n"
                         "Register Error: NO\n"
                         "Device Driver Name: sd\n"
                         "Vendor Description: Example\n"
                         "Devicename:\n"
                         "Serial Number: IGNORED\n"
                         "Devicename: c3t0d5s2\n"
                         "Serial Number: SER0099\n";

class HostMapOps : public inqsupport::CilOpsTest<Block> {
protected:
    // A test that sets no answer of its own runs against a CLI that prints nothing.
    void SetUp() override
    {
        CilOpsTest::SetUp();
        answer("");
    }
    // Returns the word after the first "-h" of the last run, or an empty string when "-h" is
    // absent or is the final word, so a missing address shows up as a failed comparison and not as
    // a read past the end.
    std::string last_address()
    {
        V argv = last_argv();
        auto h = std::find(argv.begin(), argv.end(), "-h");
        return h != argv.end() && h + 1 != argv.end() ? *(h + 1) : "";
    }
};

TEST_F(HostMapOps, LunMapRecordsAndLaterCommands)
{
    answer(kLunMap);
    // The second argument holds shell syntax. It has to reach the CLI as one unexpanded word,
    // which the comparison of the command below checks.
    char a1[] = "-all", a2[] = "x$(touch P)";
    char *args[] = {a1, a2};
    void *out = nullptr;
    int32_t n = 0;
    // Both requests start at 1 so that the 0 expected in entry 1 can only come from the call,
    // which also has to put the no-poll option on the command line.
    b.c.poll_request[0] = b.c.poll_request[1] = 1;
    ASSERT_EQ(0, ZUB_CilLunMapInfo_na(&b.c, "host1", 2, args, &out, &n));
    EXPECT_EQ((V{"lunmapinfo", "-all", "x$(touch P)"}), last_command());
    EXPECT_EQ("host1", last_address());
    EXPECT_EQ(0, b.c.poll_request[1]);
    bool no_poll = false;
    (void)inqsupport::after_address(last_argv(), &no_poll);
    EXPECT_TRUE(no_poll);
    ASSERT_EQ(2, n);
    auto *r = static_cast<T_ZUB_CIL_LUN_MAP *>(out);
    const uint8_t uid[16] = {0x60, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(5u, r[0].lun_number);
    EXPECT_EQ(0, std::memcmp(uid, r[0].uid, 16));
    // SP A reads as 2 and SP B as 3; since the two owners differ, swapped fields would be noticed.
    EXPECT_EQ(2u, r[0].current_owner);
    EXPECT_EQ(3u, r[0].default_owner);
    EXPECT_EQ(0, r[0].trespassed);
    ASSERT_EQ(2u, r[0].drive_count);
    EXPECT_STREQ("c2t0d5", r[0].drives[0]);
    // Only the first word of a drive line is kept: "c3t0d5 extra" gives "c3t0d5".
    EXPECT_STREQ("c3t0d5", r[0].drives[1]);
    EXPECT_STREQ("/dev/rdsk/c2t0d5s2", r[0].device);
    // A WWN that does not convert is left out; an empty drive line empties the list.
    EXPECT_EQ(7u, r[1].lun_number);
    EXPECT_EQ(0, std::memcmp(std::vector<uint8_t>(16, 0).data(), r[1].uid, 16));
    EXPECT_EQ(1, r[1].trespassed);
    EXPECT_EQ(0u, r[1].drive_count);
    ZUB_CilLunMapFreeInfo(nullptr, r, n);

    // The host's address stays for the block's next command.
    answer("");
    // Nothing in this call names host1, so the address can only come from the block. The result is
    // ignored because the CLI prints nothing here; only the command line matters.
    void *luns = nullptr;
    int32_t lun_count = 0;
    (void)ZUB_CilLunBasic_na(&b.c, nullptr, 0, 0, 0, &luns, &lun_count, 0);
    ASSERT_FALSE(fake.log().empty());
    EXPECT_EQ("host1", last_address());
    EXPECT_NE(last_command().end(), std::find(last_command().begin(), last_command().end(), "getlun"));
    ZUB_CilFreeMemory(luns);
}

// Model 4 runs without arguments, model 5 refuses them and model 20 refuses their absence. An
// empty expected command means that the call was turned down before any CLI run.
TEST_F(HostMapOps, LunMapArgumentRules)
{
    char a1[] = "-all";
    char *args[] = {a1};
    struct Case {
        const char *what;
        int32_t model;
        const char *host;
        int count;
        char **arguments;
        int rc;
        V want;
    } cases[] = {
        {"model 4 without arguments", 4, "h", 0, nullptr, 0, {"lunmapinfo"}},
        {"model 5 with arguments", 5, "h", 1, args, -16016, {}},
        {"model 20 without arguments", 20, "h", 0, nullptr, -16016, {}},
        {"arguments missing", 20, "h", 1, nullptr, -16015, {}},
        {"arguments with count 0", 4, "h", 0, args, -16070, {}},
        {"no host", 4, nullptr, 0, nullptr, -16015, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        b.c.model = k.model;
        // Junk in both outputs shows that the call resets them to null and 0 even when it refuses
        // its arguments.
        void *out = reinterpret_cast<void *>(1);
        int32_t n = 3;
        EXPECT_EQ(k.rc, ZUB_CilLunMapInfo_na(&b.c, k.host, k.count, k.arguments, &out, &n));
        EXPECT_EQ(k.want, last_command());
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0, n);
    }

    // Model 4 accepts a call without arguments, so from here on the printed text alone decides the
    // result.
    b.c.model = 4;
    // Finding no storage systems counts as success with an empty list, while the other two texts
    // turn into error codes.
    struct Out {
        const char *text;
        int rc;
    } outs[] = {
        {"No storage systems were found.\n", 0},
        {"No configuration information could be loaded\n", -16453},
        {"Too many parameters\n", -16070},
    };
    for (const Out &o : outs) {
        SCOPED_TRACE(o.text);
        answer(o.text);
        void *out = reinterpret_cast<void *>(1);
        int32_t n = 3;
        EXPECT_EQ(o.rc, ZUB_CilLunMapInfo_na(&b.c, "h", 0, nullptr, &out, &n));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0, n);
    }
}

// The rescan leaves entry 1 of the poll requests at 1, whereas the LUN map query above clears it.
TEST_F(HostMapOps, Rescan)
{
    b.c.poll_request[1] = 0;
    ASSERT_EQ(0, ZUB_CilLunMapInfoRescan_na(&b.c, "host2"));
    EXPECT_EQ((V{"lunmapinfo", "-update", "-o"}), last_command());
    EXPECT_EQ("host2", last_address());
    EXPECT_EQ(1, b.c.poll_request[1]);
    answer("No such host\n");
    EXPECT_EQ(-16038, ZUB_CilLunMapInfoRescan_na(&b.c, "host2"));
    answer("No storage systems were found.\n");
    EXPECT_EQ(0, ZUB_CilLunMapInfoRescan_na(&b.c, "host2"));
    // With the log emptied first, an empty log afterwards proves that the null host was refused
    // without a run.
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilLunMapInfoRescan_na(&b.c, nullptr));
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(HostMapOps, Registration)
{
    answer(kRegister);
    void *out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilArrayRegisterGet_na(&b.c, "host1", &out, &n));
    EXPECT_EQ((V{"register", "-list"}), last_command());
    EXPECT_EQ("host1", last_address());
    ASSERT_EQ(2, n);
    auto *r = static_cast<T_ZUB_CIL_ARRAY_REGISTER *>(out);
    EXPECT_STREQ("c2t0d5s2", r[0].device_name);
    // The "SPB" ending is split off the serial: "SER0012345678SPB" gives sp 3 and serial
    // "SER0012345678".
    EXPECT_EQ(3u, r[0].sp);
    EXPECT_STREQ("SER0012345678", r[0].serial_number);
    EXPECT_STREQ("host1", r[0].server_name);
    EXPECT_STREQ("10.0.0.5", r[0].server_ip);
    EXPECT_EQ(1, r[0].register_attempted);
    EXPECT_EQ(0, r[0].register_error);
    // The record without a name takes nothing; a serial without "SP" has sp 0.
    EXPECT_STREQ("c3t0d5s2", r[1].device_name);
    EXPECT_STREQ("SER0099", r[1].serial_number);
    EXPECT_EQ(0u, r[1].sp);
    ZUB_CilArrayRegisterFree(nullptr, r, n);

    // An empty host is no error here: the call succeeds, clears both outputs and starts no CLI
    // run.
    fake.clear_log();
    out = reinterpret_cast<void *>(1);
    n = 4;
    EXPECT_EQ(0, ZUB_CilArrayRegisterGet_na(&b.c, "", &out, &n));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, n);
    EXPECT_TRUE(fake.log().empty());

    answer("Too many parameters\n");
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(-16070, ZUB_CilArrayRegisterGet_na(&b.c, "host1", &out, &n));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, n);
}

#endif // FAKECLI_PATH

} // namespace
