// Hosts and initiators of storage groups: the per-host report parser, the
// connect with its answer file, the disconnect's group rule, the path
// registration and the initiator removal through the fake CLI's run log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"

namespace {

using V = std::vector<std::string>;

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 32, 0)>;

using ciltest::texts;

// Runs the parser on a private, writable copy of the text, with a fresh control block for each
// call, so that nothing carries over between reports. Text and block are gone once this returns
// while the tests go on reading the lists, so the record has to hold its own strings. The caller
// frees it with ZUB_CilFreeSgResult.
int parse(std::string text, T_ZUB_CIL_SG_RESULT **out)
{
    Block b;
    return SgAddRemoveHostsOutputParser(&b.c, &text[0], nullptr, out, 1);
}

// Names keep the blank that follows the colon or comma: "Hosts Added: host1, host2" gives " host1"
// and " host2". The second label on a line ends the first list, and the full stop belongs to no
// name. A list whose label never appears stays null.
TEST(HostReportParser, ReportLines)
{
    T_ZUB_CIL_SG_RESULT *r = nullptr;
    // ASSERT rather than EXPECT on the code and the pointer, because the following lines
    // dereference r.
    ASSERT_EQ(0, parse("Hosts Added: host1, host2 Hosts Not Added: host3.\n", &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((V{" host1", " host2"}), texts(r->hosts_added));
    EXPECT_EQ((V{" host3"}), texts(r->hosts_not_added));
    EXPECT_EQ(nullptr, r->hosts_removed);
    EXPECT_EQ(nullptr, r->lus_added);
    ZUB_CilFreeSgResult(nullptr, r);

    // A later report replaces the list of its label; the removal form.
    r = nullptr;
    // The first line stores " a", then the second line's list takes its place, so only " b" and "
    // c" are left and " d" goes to the other list.
    ASSERT_EQ(0, parse("Hosts Removed: a.\nHosts Removed: b, c Hosts Not Removed: d.\n", &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((V{" b", " c"}), texts(r->hosts_removed));
    EXPECT_EQ((V{" d"}), texts(r->hosts_not_removed));
    ZUB_CilFreeSgResult(nullptr, r);

    // A line that ends at the second label drops nothing more.
    r = nullptr;
    ASSERT_EQ(0, parse("Hosts Added: x Hosts Not Added:\n", &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((V{" x"}), texts(r->hosts_added));
    EXPECT_EQ(nullptr, r->hosts_not_added);
    ZUB_CilFreeSgResult(nullptr, r);

    // One report text with its expected code. The record flag counts only when rc is 0: it tells a
    // report that makes a record from output that makes none.
    struct Case {
        const char *what;
        const char *text;
        int rc;
        bool record;
    } cases[] = {
        {"label without hosts makes only the record", "Hosts Added:.\n", 0, true},
        {"no report line", "done\n", 0, false},
        {"not connected", "The specified host is not currently connected to the storage group\n", -17146, false},
        {"not privileged", "Error: Caller not privileged\n", -16017, false},
        {"too many initiators", "Error: more than the max number of initiators to a port\n", -17056, false},
        {"agent", "Error: Error returned from Agent\n", -16074, false},
        {"other error", "Error: connecthost failed\n", -16008, false},
        {"reading goes on after an error", "Error: connecthost failed\nHosts Added: h.\n", -16008, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The value 1 is a marker that is compared but not dereferenced. It shows whether the
        // parser wrote to out: a failure must leave the marker, while success must replace it,
        // with null when there was no report line.
        T_ZUB_CIL_SG_RESULT *out = reinterpret_cast<T_ZUB_CIL_SG_RESULT *>(1);
        EXPECT_EQ(k.rc, parse(k.text, &out));
        if (k.rc != 0) {
            EXPECT_EQ(reinterpret_cast<T_ZUB_CIL_SG_RESULT *>(1), out);
            // Skipping the rest is required here, since out still holds the marker and must not
            // reach the free function.
            continue;
        }
        EXPECT_EQ(k.record, out != nullptr);
        // The "no report line" row arrives here with null, so the free function is also exercised
        // without a record.
        ZUB_CilFreeSgResult(nullptr, out);
    }
}

#ifdef FAKECLI_PATH

// Must agree with kUidText, which spells the same 16 bytes as the commands carry them: two
// upper-case hex digits each, joined by colons. Change both together.
const uint8_t kUid[16] = {0x60, 0x06, 0x01, 0x60, 0x1A, 0x2B, 0x3C, 0x4D, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
const char kUidText[] = "60:06:01:60:1A:2B:3C:4D:00:11:22:33:44:55:66:77";

// Fixture for the commands run through the fake CLI. Tests alter the control block b.c and the CLI
// version in b directly, then compare the words and the input that the fake logged.
class HostOps : public inqsupport::CilOpsTest<Block> {
protected:
    // The base is set up first; the empty answer after it is the default, so a test that sets no
    // answer of its own gets a CLI that prints nothing.
    void SetUp() override
    {
        CilOpsTest::SetUp();
        answer("");
    }
    // Gives the input lines of the newest run. An empty result means either that nothing ran or
    // that the run logged no input, so check last_command() as well when the difference matters.
    // Testing for the entry first matters because converting an absent one to V would fail.
    V last_stdin()
    {
        auto log = fake.log();
        if (log.empty() || !log.back().contains("stdin"))
            return {};
        return log.back()["stdin"].get<V>();
    }
    // The size limit makes snprintf cut a longer text and still terminate it.
    void set_cli(const char *v) { std::snprintf(b.version, sizeof b.version, "%s", v); }
};

// An old CLI or an old array is enough by itself to need the "y" on standard input. The rows sit
// at the edges: CLI 6.04 against 6.05, and array 6.4.255 against 6.5.0. In each of the first two
// rows the other side is new, so each condition is proved alone.
TEST_F(HostOps, ConnectFeedsOneAnswerOnOlderCliOrArray)
{
    struct Case {
        const char *what;
        const char *cli;
        uint32_t rev;
        bool answer_fed;
    } cases[] = {
        {"CLI 6.04", "6.04", CIL_REV(7, 32, 0), true},
        {"array 6.4.x", "7.33", CIL_REV(6, 4, 255), true},
        {"CLI 6.05 on 6.5.0", "6.05", CIL_REV(6, 5, 0), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        set_cli(k.cli);
        b.c.array_revision = k.rev;
        // The fake is told to take one answer just in the rows where one must be fed.
        answer("", k.answer_fed ? 1 : 0);
        fake.clear_log();
        // Starts as a marker so that the null expected below proves the call wrote to it.
        T_ZUB_CIL_SG_RESULT *r = reinterpret_cast<T_ZUB_CIL_SG_RESULT *>(1);
        // The quote and the $( ) would mean something to a shell. Both texts must reach the CLI
        // unchanged, as one word each.
        ASSERT_EQ(0, ZUB_CilConnectHost_na(&b.c, "a'b", nullptr, "x$(touch P)", &r));
        EXPECT_EQ(nullptr, r);
        EXPECT_EQ((V{"storagegroup", "-connecthost", "-gname", "a'b", "-host", "x$(touch P)", "-o"}), last_command());
        EXPECT_EQ(k.answer_fed ? V{"y"} : V{}, last_stdin());
        // The switch and the count must be back at zero after the call, or a later command on the
        // same block would start with an answer pending.
        EXPECT_EQ(0, b.c.answer_file_f);
        EXPECT_EQ(0, b.c.answer_count);
        char path[64];
        // The answer file is named after the process id, so this rebuilds the name the call used;
        // access() fails once the file has been removed.
        std::snprintf(path, sizeof path, "/tmp/yes_%d.inp", static_cast<int>(::getpid()));
        EXPECT_NE(0, ::access(path, F_OK));
        EXPECT_EQ(1, b.c.poll_request[1]);
    }
    // Had a shell expanded the host text, touch would have left a file P in the working directory.
    EXPECT_NE(0, ::access("P", F_OK));
}

// Covers a failure before the run and one after it. Both must leave the answer switch and count at
// zero.
TEST_F(HostOps, ConnectAfterRunnerFailureClearsTheSwitch)
{
    // The answer file's name is taken by something that is not a file of
    // ours: the runner refuses before it runs, and that stays.
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/yes_%d.inp", static_cast<int>(::getpid()));
    // A directory occupies the name, so no answer file can be written there. It must still exist
    // after the call, which shows that the cleanup does not remove what the call did not create.
    ASSERT_EQ(0, ::mkdir(path, 0700));
    // An old CLI version is needed here, otherwise no answer file would be wanted and the occupied
    // name would not matter.
    set_cli("6.04");
    T_ZUB_CIL_SG_RESULT *r = nullptr;
    EXPECT_EQ(ZUB_CIL_RC_ANSWER_FILE, ZUB_CilConnectHost_na(&b.c, nullptr, kUid, "h1", &r));
    EXPECT_EQ(0, b.c.answer_file_f);
    EXPECT_EQ(0, b.c.answer_count);
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(0, ::access(path, F_OK));
    ::rmdir(path);

    // A CLI that fails after its answer was fed: the file is gone as well.
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"answers", 1}, {"stdout", "Error: connecthost failed\n"}}}));
    // With the directory removed the name is free again, so this time the answer is fed and the
    // error comes from the CLI's text. A uid in place of a group name turns -gname into -uid.
    EXPECT_EQ(-16008, ZUB_CilConnectHost_na(&b.c, nullptr, kUid, "h1", &r));
    EXPECT_EQ((V{"storagegroup", "-connecthost", "-uid", kUidText, "-host", "h1", "-o"}), last_command());
    EXPECT_EQ(V{"y"}, last_stdin());
    EXPECT_EQ(0, b.c.answer_file_f);
    EXPECT_NE(0, ::access(path, F_OK));

    fake.clear_log();
    // Neither a name nor a uid identifies the group, so the call is refused before any run.
    EXPECT_EQ(-16015, ZUB_CilConnectHost_na(&b.c, nullptr, nullptr, "h1", &r));
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(HostOps, ConnectAndDisconnectForms)
{
    answer("Hosts Added: host1, host2 Hosts Not Added: host3.\n");
    // With extended_syntax set, the command uses -hosts instead of -host and ends with
    // -verboseStatus.
    b.c.extended_syntax = 1;
    T_ZUB_CIL_SG_RESULT *r = nullptr;
    ASSERT_EQ(0, ZUB_CilConnectHost_na(&b.c, "g", nullptr, "host1,host2,host3", &r));
    EXPECT_EQ((V{"storagegroup", "-connecthost", "-gname", "g", "-hosts", "host1,host2,host3", "-o", "-verboseStatus"}),
              last_command());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((V{" host1", " host2"}), texts(r->hosts_added));
    EXPECT_EQ((V{" host3"}), texts(r->hosts_not_added));
    ZUB_CilFreeSgResult(nullptr, r);

    // The group rule turns at array revision 6.20.0. From there on a given group is left out of
    // the command; at 6.19.255 and below it follows the host as -gname. A null host leaves the
    // word -host with no value after it.
    struct Case {
        const char *what;
        uint32_t rev;
        int multi;
        const char *host;
        const char *group;
        V want;
    } cases[] = {
        {"single at 6.20.0 ignores the group", CIL_REV(6, 20, 0), 0, "h1", "g",
         {"storagegroup", "-disconnecthost", "-host", "h1", "-o"}},
        {"group required at 6.18.0", CIL_REV(6, 18, 0), 0, "h1", "a'b",
         {"storagegroup", "-disconnecthost", "-host", "h1", "-gname", "a'b", "-o"}},
        {"group required at 6.19.255", CIL_REV(6, 19, 255), 1, "h1,h2", "g",
         {"storagegroup", "-disconnecthost", "-hosts", "h1,h2", "-gname", "g", "-o", "-verboseStatus"}},
        {"no host", CIL_REV(7, 32, 0), 0, nullptr, nullptr, {"storagegroup", "-disconnecthost", "-host", "-o"}},
    };
    answer("Hosts Removed: h1.\n");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The block is shared by the rows, and extended_syntax is still 1 from the connect above,
        // so both fields are set each time.
        b.c.array_revision = k.rev;
        b.c.extended_syntax = k.multi;
        r = nullptr;
        ASSERT_EQ(0, ZUB_CilDisconnectHost_na(&b.c, k.host, k.group, &r));
        EXPECT_EQ(k.want, last_command());
        ASSERT_NE(nullptr, r);
        EXPECT_EQ((V{" h1"}), texts(r->hosts_removed));
        ZUB_CilFreeSgResult(nullptr, r);
    }
}

// The outcome is taken from the printed text, not from the exit code: exit 3 with no output is
// success. Death by a signal with no output is a failure of its own, -16052.
TEST_F(HostOps, DisconnectOutcomes)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
    } cases[] = {
        {"not connected",
         {{"program", "tambcli"}, {"stdout", "The specified host is not currently connected to the storage group\n"}},
         -17146},
        {"exit code alone is success", {{"program", "tambcli"}, {"exit", 3}}, 0},
        {"killed with nothing printed", {{"program", "tambcli"}, {"signal", "SEGV"}}, -16052},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.set_rules(nlohmann::json::array({k.rule}));
        // Reset to null for each row because the free below runs after failures too.
        T_ZUB_CIL_SG_RESULT *r = nullptr;
        EXPECT_EQ(k.rc, ZUB_CilDisconnectHost_na(&b.c, "h1", nullptr, &r));
        ZUB_CilFreeSgResult(nullptr, r);
    }

    // Refusals run nothing.
    fake.clear_log();
    T_ZUB_CIL_SG_RESULT *r = nullptr;
    // At 6.18.0 the group is mandatory, so a null one gives -16016.
    b.c.array_revision = CIL_REV(6, 18, 0);
    EXPECT_EQ(-16016, ZUB_CilDisconnectHost_na(&b.c, "h1", nullptr, &r));
    // Back to a revision that needs no group, so that the 600-character host is the only reason
    // left for a refusal.
    b.c.array_revision = CIL_REV(7, 32, 0);
    std::string long_host(600, 'h');
    EXPECT_EQ(-17150, ZUB_CilDisconnectHost_na(&b.c, long_host.c_str(), nullptr, &r));
    EXPECT_TRUE(fake.log().empty());
}

// Kind 0 writes the uid bytes as the -hbauid value, kind 1 writes the name. SP keys 2 and 3 become
// "a" and "b".
TEST_F(HostOps, SetPathCommands)
{
    T_ZUB_CIL_SG_HBA uid_hba{};
    uid_hba.kind = 0;
    std::memcpy(uid_hba.uid, kUid, 16);
    char iqn[] = "iqn.1991-05.com.example:host2";
    T_ZUB_CIL_SG_HBA name_hba{};
    name_hba.kind = 1;
    name_hba.name = iqn;
    // The first field is a bit mask that selects which of the others are written: 0x1 failover
    // mode, 0x2 type, 0x4 serial number, 0x8 communication path. 0x5 is 0x1 + 0x4, so mode 1 and
    // serial key 1 ("LUN") appear, while type 3 and path key 1 are ignored.
    T_ZUB_CIL_PATH_OPTIONS five{0x5, 1, 3, 1, 1};
    T_ZUB_CIL_PATH_OPTIONS all{0xF, 4, 3, 0, 2};
    // Mask 0 with the other fields filled: none of them may appear in the command.
    T_ZUB_CIL_PATH_OPTIONS none{0, 4, 3, 0, 1};

    struct Case {
        const char *what;
        const T_ZUB_CIL_SG_HBA *hba;
        const char *host, *ip;
        int32_t sp, port;
        const char *group;
        const T_ZUB_CIL_PATH_OPTIONS *options;
        V want;
    } cases[] = {
        {"SP B port 1", &uid_hba, nullptr, nullptr, 3, 1, nullptr, nullptr,
         {"storagegroup", "-setpath", "-hbauid", kUidText, "-sp", "b", "-spport", "1", "-o"}},
        {"flags 0x5", &uid_hba, nullptr, nullptr, 2, 0, nullptr, &five,
         {"storagegroup", "-setpath", "-hbauid", kUidText, "-sp", "a", "-spport", "0", "-failovermode", "1",
          "-unitserialnumber", "LUN", "-o"}},
        {"every option", &name_hba, "h", "10.0.0.5", 2, 2, "g", &all,
         {"storagegroup", "-setpath", "-hbauid", iqn, "-sp", "a", "-spport", "2", "-gname", "g", "-host", "h", "-ip",
          "10.0.0.5", "-failovermode", "4", "-type", "3", "-unitserialnumber", "Array", "-arraycommpath", "Other",
          "-o"}},
        {"flags 0 and an empty address", &uid_hba, nullptr, "", 3, 0, nullptr, &none,
         {"storagegroup", "-setpath", "-hbauid", kUidText, "-sp", "b", "-spport", "0", "-o"}},
        {"caller texts are one word each", &uid_hba, "x$(touch P)", "1.2.3.4;id", 3, 0, "a'b", nullptr,
         {"storagegroup", "-setpath", "-hbauid", kUidText, "-sp", "b", "-spport", "0", "-gname", "a'b", "-host",
          "x$(touch P)", "-ip", "1.2.3.4;id", "-o"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Both slots get a value the code would not leave there by chance, so that the 1 expected
        // below must come from this call.
        b.c.poll_request[0] = b.c.poll_request[1] = 7;
        EXPECT_EQ(0, ZUB_CilSetPath_na(&b.c, k.hba, k.host, k.ip, k.sp, k.port, k.group, k.options));
        EXPECT_EQ(k.want, last_command());
        EXPECT_EQ(1, b.c.poll_request[1]);
    }
    EXPECT_NE(0, ::access("P", F_OK));
}

// Each refusal has to come before any side effect: no run is logged and the poll_request slots
// stay as they were.
TEST_F(HostOps, SetPathAndRemovalRefusalsRunNothing)
{
    T_ZUB_CIL_SG_HBA ok{};
    T_ZUB_CIL_SG_HBA no_name{};
    no_name.kind = 1;
    T_ZUB_CIL_SG_HBA bad_kind{};
    bad_kind.kind = 2;
    // Just one mask bit is set in each of these two records, so the key under that bit, 9 or 7, is
    // the sole cause of -16070.
    T_ZUB_CIL_PATH_OPTIONS bad_serial{0x4, 0, 0, 9, 0};
    T_ZUB_CIL_PATH_OPTIONS bad_path{0x8, 0, 0, 0, 7};
    std::string long_ip(600, '1');
    struct Case {
        const char *what;
        const char *cli;
        uint32_t rev;
        // std::function is used because the lambdas capture the records above by reference; those
        // outlive the table.
        std::function<int(T_ZUB_CCB *)> call;
        int rc;
    } cases[] = {
        {"SP key 1", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &ok, nullptr, nullptr, 1, 0, nullptr, nullptr); }, -16026},
        {"kind 1 without a name", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &no_name, nullptr, nullptr, 2, 0, nullptr, nullptr); },
         -16015},
        {"no initiator", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, nullptr, nullptr, nullptr, 2, 0, nullptr, nullptr); },
         -16015},
        {"CLI 5.02", "5.02", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &ok, nullptr, nullptr, 2, 0, nullptr, nullptr); }, -16016},
        {"array 5.2.255", "7.33", CIL_REV(5, 2, 255),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &ok, nullptr, nullptr, 2, 0, nullptr, nullptr); }, -16016},
        {"address too long", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &ok, nullptr, long_ip.c_str(), 2, 0, nullptr, nullptr); },
         -17150},
        {"serial key without text", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &ok, nullptr, nullptr, 2, 0, nullptr, &bad_serial); },
         -16070},
        {"path key without text", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilSetPath_na(c, &ok, nullptr, nullptr, 2, 0, nullptr, &bad_path); }, -16070},
        {"removal kind 1 without a name", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilPortRemoveHBA_na(c, &no_name); }, -16004},
        {"removal kind 2", "7.33", CIL_REV(7, 32, 0),
         [&](T_ZUB_CCB *c) { return ZUB_CilPortRemoveHBA_na(c, &bad_kind); }, -16004},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        set_cli(k.cli);
        b.c.array_revision = k.rev;
        b.c.poll_request[0] = b.c.poll_request[1] = 7;
        // The same nameless initiator gives -16015 from the path call but -16004 from the removal.
        EXPECT_EQ(k.rc, k.call(&b.c));
        EXPECT_TRUE(fake.log().empty());
        EXPECT_EQ(7, b.c.poll_request[0]);
        EXPECT_EQ(7, b.c.poll_request[1]);
    }
}

// A known message decides the code even when an unknown line precedes it. Unknown text alone gives
// -16027, and no output at all is success.
TEST_F(HostOps, SetPathAndRemovalOutputs)
{
    T_ZUB_CIL_SG_HBA hba{};
    // Kind 4 is written from the uid bytes as well, as the removal command checked below shows.
    hba.kind = 4;
    std::memcpy(hba.uid, kUid, 16);
    struct Case {
        const char *what;
        std::string out;
        bool removal;
        int rc;
    } cases[] = {
        {"ip format", "The format of the IP parameter is incorrect\n", false, -16043},
        {"no ip prop", "No IP Prop object defined for port.\n", false, -16957},
        {"initiator type", "An invalid initiator type was "
                            "specified\n",
         false, -16004},
        {"max initiators", "more than the max number of initiators to a port\n", false, -17056},
        {"one unknown line", "something odd\n", false, -16027},
        {"known text after an unknown line", "something odd\nNo IP Prop object defined for port.\n", false, -16957},
        {"no output", "", false, 0},
        {"no Gatemond", "This array does not support Gatemond\n", true, -16040},
        {"masking off", "Data Access control disabled\n", true, -16051},
        {"unknown initiator", "The HBA UID specified is not known\n", true, -16042},
        {"removal unknown line", "something odd\n", true, -16027},
        {"removal no output", "", true, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.out);
        const int rc = k.removal ? ZUB_CilPortRemoveHBA_na(&b.c, &hba)
                                 : ZUB_CilSetPath_na(&b.c, &hba, nullptr, nullptr, 2, 0, nullptr, nullptr);
        EXPECT_EQ(k.rc, rc);
        // Path commands are compared word by word in SetPathCommands, so only the removal's words
        // are checked here.
        if (k.removal) {
            EXPECT_EQ((V{"port", "-removeHBA", "-hbauid", kUidText, "-o"}), last_command());
        }
    }
}

#endif // FAKECLI_PATH

} // namespace
