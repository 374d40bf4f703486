// The snapshot feature's change operations and the host snapshot utility:
// commands as the CLI (or the utility) gets them, each message to its code,
// the start's retry, the gates, the unknown-line rules and the close.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjovan_snap_internal.h"

namespace {

using nlohmann::json;

// The line as the reader hands it over (blanks packed), then the table's row.
int code_of_line(int table, const std::string &printed, bool *used)
{
    // A zeroed control block is enough for the reader and the table lookup here; no CLI run is
    // needed to check a single row.
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    std::string text = printed;
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return 1;
    // The reader gets the addresses of the buffer, its size and its end, so it is able to put a
    // larger buffer in place. The buffer therefore has to come from the heap, and the pointer
    // freed at the end is the one that line holds after the call. calloc also makes it an empty
    // string from the start.
    int size = 2048, end = 0;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    int rc = cilGetPackedLineFromStrOrFileDyn2(&c, nullptr, f, &line, &size, &end, 0);
    std::fclose(f);
    zub::cil::LineState st;
    // 1 is none of the codes expected from the tables, so it marks an untouched result. A row that
    // merely claims its line leaves 1 here, which differs from a row that stores 0 or a failure
    // code.
    st.result = 1;
    *used = rc == 0 && zub::cil::snap_line(zub::cil::snap_context(table), line, &st);
    std::free(line);
    return st.result;
}

TEST(SnapTables, UtilityMessagesInTheirCodeOrder)
{
    // Reads the clone table through its accessor and finds the row "has been activated" by its
    // text. The rows behind it are checked as one run, so a new row in that part has to keep the
    // order of the codes.
    size_t n = 0;
    const zub::cil::SnapMsg *rows = zub::cil::snap_rows(zub::cil::snap_clone, &n);
    ASSERT_NE(nullptr, rows);
    size_t first = 0;
    while (first < n && std::strcmp(rows[first].text, "has been activated") != 0)
        ++first;
    // Steps over the marker row. If the marker were missing, first would now be n + 1 and n -
    // first would wrap round to a huge size_t, so the check for 73 would stop the test before a
    // row is read.
    ++first;
    ASSERT_EQ(73u, n - first);
    // Consecutive codes from -16341 down, two messages sharing -16399 and
    // two sharing -16409.
    int want = -16341;
    // 73 rows with two codes used twice make 71 different codes, from -16341 down to -16411. After
    // the last row the expected value has therefore moved on to -16412.
    for (size_t i = first; i < n; ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(want, rows[i].code);
        // At the first -16399 the next row has the same code, so want stays. At the second the
        // next row differs and want goes on to -16400. The test i + 1 < n keeps the look ahead
        // inside the table.
        const bool shared = (want == -16399 || want == -16409) && i + 1 < n && rows[i + 1].code == want;
        if (!shared)
            --want;
    }
    // Catches a shared code that is used once. The loop would accept that, but 73 rows with a
    // single doubled code run one code further and leave -16413 here.
    EXPECT_EQ(-16412, want);
}

TEST(SnapTables, TextsWithRunsOfBlanksStillMatch)
{
    // The reader packs runs of blanks before the table sees the line, so a table text with two
    // blanks in a row has to match a line that has one left. The row with the incompatible
    // revision has blanks in front and three in the middle; it is claimed and leaves the result at
    // 1.
    struct Case {
        int table;
        const char *printed;
        int code; // 1: the row leaves the result alone
    } cases[] = {
        {zub::cil::snap_clone, "The name of the object is too long.  The max is 256.\n", -16351},
        {zub::cil::snap_clone, "The drive letter format is invalid.  Expecting \"[A-Za-z]:\" syntax.\n", -16366},
        {zub::cil::snap_clone,
         "The session name is too long.  The name should be less than 256 characters.\n", -16388},
        {zub::cil::snap_clone,
         "Invalid session name format.  The session name cannot begin or end with a white space character.\n",
         -16399},
        {zub::cil::snap_clone,
         "Invalid session name format.  The session name cannot contain a control character in the name.\n",
         -16399},
        {zub::cil::snap_clone, "  Incompatible revision detected.   Executing older revision.\n", 1},
        {zub::cil::snap_clone, "A memory allocation failed.\n", -16350},
        {zub::cil::snap_clone, "The Sun Solaris format command failed on a successfully activated device.\n",
         -16408},
        {zub::cil::snap_start, "Error:  Not enough  reserved LUNs\n", -16326},
        {zub::cil::snap_rollback, "Mirror or Clone is preventing the rollback\n", -16338},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.printed);
        bool used = false;
        EXPECT_EQ(k.code, code_of_line(k.table, k.printed, &used));
        EXPECT_TRUE(used);
    }
    // Starts as true, so the false checked below must have been stored by the call. A line that no
    // row claims is reported this way, and it is for the caller to decide whether an unknown line
    // is a failure.
    bool used = true;
    code_of_line(zub::cil::snap_clone, "nothing of the utility\n", &used);
    EXPECT_FALSE(used);
}

#ifdef FAKECLI_PATH

// The values from 0x00 to 0x0D need their leading zero in the text form, and 0xEE and 0xFF have
// the high bit set, so a signed conversion would show. kUidText is the same id as the commands
// must carry it, in capitals with colons.
const uint8_t kUid[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0xEE, 0xFF};
const char kUidText[] = "00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:EE:FF";

class SnapOps : public ciltest::FakeCliOps {
protected:
    // One byte per part: 0x07, 0x21 and 0x00 read as 7.33.0. The snapshot calls run at this
    // revision, while the mirror calls need an older one, which their fixture sets for itself.
    SnapOps() : FakeCliOps(0x072100) {}
    void SetUp() override
    {
        // The calls take empty output as success, so a test that looks at the command line alone
        // needs no rule of its own. Tests about messages replace this answer.
        FakeCliOps::SetUp();
        answer({{"stdout", ""}});
    }
    struct Run {
        std::string program; // base name
        std::vector<std::string> words; // after the runner's own switches
        std::vector<std::string> argv;
    };
    // Turns the fake's log into one Run per started process, in the order of the log. A test can
    // so check how many processes ran, which program it was and what arguments it got, with argv
    // kept whole for switches that words leaves out.
    std::vector<Run> runs()
    {
        std::vector<Run> out;
        for (const auto &r : fake.log()) {
            Run run;
            run.argv = r["argv"].get<std::vector<std::string>>();
            const std::string &p = run.argv[0];
            // Without a slash rfind gives npos, and npos + 1 is 0, so a bare program name is kept
            // whole.
            run.program = p.substr(p.rfind('/') + 1);
            // the utility has no runner switches of its own
            run.words = run.program == "pelvik" ? std::vector<std::string>(run.argv.begin() + 1, run.argv.end())
                                                : inqsupport::after_address(run.argv);
            out.push_back(run);
        }
        return out;
    }
    // Splits an expected command at its blanks. This works as long as no single argument holds a
    // blank; the tests with odd caller texts write out their word lists for that reason.
    static std::vector<std::string> words(const std::string &text) { return inqsupport::blank_words(text); }
    void answer(const json &rule) { fake.set_rules(json::array({rule})); }
};

enum Op { start, stop, rollback, rate, create, change, activate, deactivate, remove, chunk, rmlun, addlun,
          pdeactivate, clone };

// Runs one operation with fixed arguments, so that the tables below can name it as data. The
// arguments come back in the expected commands: a change here has to be made in those tables too.
int call(T_ZUB_CCB *c, Op op)
{
    static const char *const luns[] = {"5", "6"};
    static const int32_t numbers[] = {5, 6};
    switch (op) {
    case start:
        // Flag 0x02 says that the list holds LUN numbers as text. With 0x04 it holds snapshot
        // names, and with neither it holds 16-byte ids. The pointers carry no type, so a flag that
        // does not fit the list would make the call read the wrong kind of data.
        return ZUB_CilSnapStartSession_na(c, "s1", reinterpret_cast<const void *const *>(luns), 2, 0x02);
    case stop:
        return ZUB_CilSnapStopSession_na(c, "s1");
    case rollback:
        return ZUB_CilSnapRollbackStart_na(c, "s1", 1);
    case rate:
        return ZUB_CilSnapRollbackChgRate_na(c, "s1", 2);
    case create:
        return ZUB_CilSnapCreate_na(c, 7, "snap1");
    case change:
        return ZUB_CilSnapChange_na(c, kUid, "snap2");
    case activate:
        return ZUB_CilSnapActivate_na(c, "s1", kUid);
    case deactivate:
        return ZUB_CilSnapDeactivate_na(c, kUid);
    case remove:
        return ZUB_CilSnapRemove_na(c, kUid);
    case chunk:
        // A size of 0 is not refused: the command is expected to carry "-cachechunksize 0", so a
        // range check is left to the CLI.
        return ZUB_CilSnapSetSize_na(c, 0);
    case rmlun:
        return ZUB_CilSnapRemoveLun_na(c, numbers, 2);
    case addlun:
        return ZUB_CilSnapAddLun_na(c, numbers, 2);
    case pdeactivate:
        return ZUB_CilPelvikDeactivate_na(c, "s1", "dev1");
    // clone has no case of its own. A new Op that is not given one would also land here and start
    // the utility instead of failing.
    default:
        return ZUB_CilCloneActivate_na(c);
    }
}

TEST_F(SnapOps, CommandsAsTheCliGetsThem)
{
    const std::string uid = kUidText;
    struct Case {
        Op op;
        std::string program, command;
    } cases[] = {
        {start, "tambcli", "pictavo -startsession s1 -lun 5 6"},
        {stop, "tambcli", "pictavo -stopsession s1 -o"},
        {rollback, "tambcli", "pictavo -startrollback s1 -rate low -o"},
        {rate, "tambcli", "pictavo -chgrollback s1 -rate medium"},
        {create, "tambcli", "pictavo -createsnapshot 7 -snapshotname snap1"},
        {change, "tambcli", "pictavo -chgsnapshot -snapshotid " + uid + " -snapshotnewname snap2 -o"},
        {activate, "tambcli", "pictavo -activatesnapshot s1 -snapshotid " + uid},
        {deactivate, "tambcli", "pictavo -deactivatesnapshot -snapshotid " + uid + " -o"},
        {remove, "tambcli", "pictavo -rmsnapshot -snapshotid " + uid + " -o"},
        {chunk, "tambcli", "pictavo -set -cachechunksize 0"},
        {rmlun, "tambcli", "pictavo -rmlunfromcache -o 5 6"},
        {addlun, "tambcli", "pictavo -addluntocache 5 6"},
        {pdeactivate, "pelvik", "deactivate -s s1 -o dev1"},
        {clone, "pelvik", "clone_activate"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        // Emptied for each row, so the count of 1 below means that this row started exactly one
        // process, without a retry or a query in front.
        fake.clear_log();
        // The flags start at 0, so the missing "-np" shows that the call itself asked for a poll.
        // Left at 1 from the row before, they would let a call pass that sets nothing.
        c.poll_request[0] = c.poll_request[1] = 0;
        EXPECT_EQ(0, call(&c, k.op));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(k.program, r[0].program);
        EXPECT_EQ(words(k.command), r[0].words);
        // Changes poll: both flags were 1, so no "-np".
        EXPECT_EQ(r[0].argv.end(), std::find(r[0].argv.begin(), r[0].argv.end(), "-np"));
    }

    // The composed text keeps the blanks of the formats.
    struct Text {
        Op op;
        std::string text;
    } texts[] = {
        {chunk, "pictavo -set -cachechunksize  0"},
        {start, "pictavo -startsession  's1' -lun  '5' '6'"},
        {stop, "pictavo -stopsession  's1' -o "},
        {activate, "pictavo -activatesnapshot  's1' -snapshotid " + uid},
        {remove, "pictavo -rmsnapshot -snapshotid  " + uid + " -o"},
    };
    // Comparing words hides quotes and doubled blanks, so the composed command is looked for in
    // the debug trace instead. In "-startsession  's1' -lun" the two blanks and the single quotes
    // are part of the expected text.
    for (const Text &k : texts) {
        SCOPED_TRACE(k.text);
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(0, call(&c, k.op));
        const std::string all = cap.text();
        EXPECT_NE(std::string::npos, all.find(k.text)) << all;
    }
}

TEST_F(SnapOps, StartSwitchesFromTheFlags)
{
    static const char *const names[] = {"n1"};
    const void *ids[] = {kUid};
    // The flags add up: 0x01 is simulation, 0x04 names, 0x10 persistence and 0x40 consistent, so
    // 0x55 gives the names and all three switches, in the order shown. Simulation is written
    // "-simulation" at 6.4.0 for both the CLI and the array; with either of them older, as 6.3.0
    // or 0x0603FF, it becomes "-mode 1".
    struct Case {
        uint32_t flags;
        const char *cli;
        uint32_t array;
        std::string tail;
    } cases[] = {
        {0x04, "7.29.0", 0x072100, "-snapshotname n1"},
        {0x00, "7.29.0", 0x072100, std::string("-snapshotid ") + kUidText},
        {0x14, "7.29.0", 0x072100, "-snapshotname n1 -persistence"},
        {0x05, "6.4.0", 0x060400, "-snapshotname n1 -simulation"},
        {0x05, "6.3.0", 0x060400, "-snapshotname n1 -mode 1"},
        {0x05, "6.4.0", 0x0603FF, "-snapshotname n1 -mode 1"},
        {0x44, "6.18.0", 0x061001, "-snapshotname n1 -consistent"},
        {0x55, "7.29.0", 0x072100, "-snapshotname n1 -persistence -simulation -consistent"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.tail);
        fake.clear_log();
        std::strcpy(version, k.cli);
        c.array_revision = k.array;
        // The list has to follow the flag: with 0x04 the pointers are read as C strings, without
        // it as 16-byte ids. The row with flags 0x00 is the one that takes ids.
        const void *const *list = (k.flags & 0x04) != 0 ? reinterpret_cast<const void *const *>(names) : ids;
        EXPECT_EQ(0, ZUB_CilSnapStartSession_na(&c, "s", list, 1, k.flags));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(words("pictavo -startsession s " + k.tail), r[0].words);
    }
}

TEST_F(SnapOps, EachMessageToItsCode)
{
    // Codes belong to an operation and not to a text alone: "Cannot access device" is -16025 for a
    // start but -16071 for a rollback or a rate change. So a message must be added to the table of
    // the right operation. A row with 0 is a message that may appear without making the call fail.
    struct Case {
        Op op;
        const char *text;
        int rc;
    } cases[] = {
        {start, "Invalid copy name", -16024},
        {start, "read from a Orbisk Lu has failed", -16045},
        {start, "No non-faulted reserved luns were found that could be allocated.", -16326},
        {start, "You must activate a snapshot on this session before you can access it", 0},
        {start, "Cannot access device", -16025},
        {start, "Unable to start session", -16027},
        {start, "Check whether the session was created on partial", 0},
        {start, "Failed starting session for LU", -16027},
        {start, "Not enough cache LUNs", -16326},
        {start, "Not enough reserved LUNs", -16326},
        {start, "You must add LUNs with adequate capacity to the Reserved LUN Pool before you can use this feature", -16326},
        {start, "There is no more room in the Reserved Lun Pool", -16326},
        {start, "to start a Orbisk session with a name that already exists", -16114},
        {start, "to start a Pictavo session with a name that already exists", -16114},
        {start, "Maximum legal sessions already active for LU", -16327},
        {start, "Maximum number of sessions already started for device", -16327},
        {start, "Orbisk factory returned an error", -16058},
        {start, "Simulated/Non-simulated sessions", -16066},
        {start, "Simulation is not supported in this revision", -16400},
        {start, "Can't specify both -persistence and -simulation", -16400},
        {start, "Invalid command line parameters:-simulation", -16400},
        {start, "Invalid command line parameters: -simulation", -16400},
        {start, "Only persistent sessions are allowed on this storage system", -16400},
        {stop, "Can't stop a session when it is rolling back", -16447},
        {stop, "Caller not privileged", -16017},
        {stop, "Cannot access device", -16025},
        {stop, "Invalid session", -16013},
        {rollback, "This version of Core Software does not support Pictavo", -16016},
        {rollback, "This version of Core Software does not support RollBack", -16016},
        {rollback, "Too few parameters", -16070},
        {rollback, "Too many parameters", -16070},
        {rollback, "LU not in Snap Cache", -16021},
        {rollback, "Session name is missing.", -16379},
        {rollback, "Session does not exist.", -16448},
        {rollback, "The specified session is not persistent", -16449},
        {rollback, "The specified session is rolling back", -16447},
        {rollback, "At least one source LUN is involved in other RollBack operation", -16450},
        {rollback, "The switch -rate must be specified", -16445},
        {rollback, "Invalid Rollback rate.", -16446},
        {rollback, "The following Mirrors or Clones are preventing", -16338},
        {rollback, "Mirror or Clone is preventing", -16338},
        {rollback, "Cannot access device", -16071},
        {rollback, "SP not found", -16077},
        {rollback, "must administratively fracture", -16148},
        {rate, "This version of Core Software does not support Pictavo", -16016},
        {rate, "This version of Core Software does not support RollBack", -16016},
        {rate, "Too few parameters", -16070},
        {rate, "Too many parameters", -16070},
        {rate, "LU not in Snap Cache", -16021},
        {rate, "Session name is missing.", -16379},
        {rate, "Session does not exist.", -16448},
        {rate, "The specified session is not rolling back", -16451},
        {rate, "The switch -rate must be specified", -16445},
        {rate, "Invalid Rollback rate.", -16446},
        {rate, "Cannot access device", -16071},
        {rate, "SP not found", -16077},
        {create, "not supported", -16016},
        {create, "Maximum legal SLUs already created for LU", -16041},
        {create, "Cannot access device", -16025},
        {create, "Failed to associate Snap LUN with Target LUN", -16047},
        {create, "Cannot create user snapshot because the limit for user snapshots per device has been exceeded.", -17043},
        {change, "Invalid copy name", -16024},
        {change, "Cannot access device", -16025},
        {change, "Snapshot does not exist", -16031},
        {activate, "Session not found in session list", -16013},
        {activate, "Session does not exist", -16013},
        {activate, "Session name does not exist", -16013},
        {activate, "Cannot access device", -16025},
        {activate, "Unable to activate Snapshot", -16033},
        {activate, "Snapshot is already active", -16033},
        {activate, "Snapshot does not exist", -16031},
        {activate, "Too many sessions for this snapshot", -16035},
        {activate, "Snapshot and session are not associated", -16036},
        {activate, "Can't activate a snapshot on a session when the session is rolling back", -16447},
        {activate, "Syntax:", -16016},
        {deactivate, "Can't deactivate a snapshot when it is activated on a session and the session is rolling back", -16447},
        {deactivate, "Unable to deactivate Snapshot", -16034},
        {deactivate, "Snapshot is already inactive", -16034},
        {deactivate, "Cannot access device", -16025},
        {deactivate, "Snapshot does not exist", -16031},
        {deactivate, "Syntax:", -16016},
        {deactivate, "Deactivated session", 0},
        {remove, "Cannot access device", -16025},
        {remove, "Sessions active on LU", -16022},
        {remove, "in a storage group", -16894},
        {remove, "Snapshot does not exist", -16031},
        {chunk, "version of Core Software does not support Pictavo", -16016},
        {chunk, "Sessions active on LU", -16022},
        {chunk, "attempted to start a session with no cache devices", -16022},
        {chunk, "Chunk size value is invalid or missing", -16023},
        {chunk, "chunk size can not be changed in this revision", -16400},
        {rmlun, "Operation successfully completed", 0},
        {rmlun, "LU not in Snap Cache", -16021},
        {rmlun, "LU cannot be removed because it is currently allocated", -16122},
        {rmlun, "cannot be removed because it is currently allocated", -16122},
        {addlun, "An attempt was made to consume/delete an already consumed object", -16019},
        {addlun, "LU already in Snap Cache", -16020},
        {addlun, "LUN does not exist", -16012},
        {addlun, "LU in use by array feature", -16122},
        {addlun, "Thin LUN may not be added to the Reserved LUN Pool", -17175},
        {pdeactivate, "Unable to deactivate Snapshot", -16034},
        {pdeactivate, "Snapshot is already inactive", -16034},
        {pdeactivate, "Cannot access device", -16025},
        {pdeactivate, "No devices can be deactivated", -16050},
        {pdeactivate, "Snapshot does not exist", -16031},
        {pdeactivate, "Syntax:", -16016},
        {pdeactivate, "Deactivated session", 0},
        {clone, "pelvik: not found", -16340},
        {clone, "Cannot access device", -16025},
        {clone, "Unable to activate Clone", -16033},
        {clone, "Syntax:", -16016},
        {clone, "not able to assign a drive letter", -16049},
        {clone, "Valid operations include: start, stop, flush, deactivate, activate, and help.", -16336},
        {clone, "You must supply a valid operation.", -16336},
        {clone, "Driver (sd) failed to attach", 0},
        {clone, "modwalk: cannot open", 0},
        {clone, "kvm_open: Permission denied", 0},
        {clone, "Scanning for new devices", 0},
        {clone, "Completed scanning for new devices", 0},
        {clone, "Incompatible revision detected.  Executing older revision.", 0},
        {clone, "has been activated", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // The blanks in front must not keep a message from being recognized. The rule names no
        // program, so the same line answers both tambcli and the utility.
        answer({{"stdout", std::string("  ") + k.text + "\n"}});
        EXPECT_EQ(k.rc, call(&c, k.op));
    }
}

TEST_F(SnapOps, StartTriesOnceMoreWithoutWishedPersistence)
{
    static const char *const luns[] = {"5"};
    const auto *list = reinterpret_cast<const void *const *>(luns);
    // 0x20 wishes for persistence and 0x10 demands it; 0x02 marks the LUN list, so the flags are
    // 0x22 or 0x12. With a wish, a failed first run is repeated without the switch. If the second
    // answer is that persistence is required, the first code, -16326, is returned, as it tells the
    // real obstacle. Any other second failure, such as -16024, replaces it.
    struct Case {
        const char *what;
        uint32_t flags;
        const char *second; // the answer of the run without "-persistence"
        int rc;
        size_t runs;
    } cases[] = {
        {"second succeeds", 0x22, "", 0, 2},
        {"option not offered: the first code", 0x22, "Only persistent sessions are allowed on this storage system",
         -16326, 2},
        {"another failure: the second code", 0x22, "Invalid copy name", -16024, 2},
        {"persistence demanded: no second run", 0x12, "", -16326, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        // The first rule answers a run whose arguments hold "-persistence", the second the run
        // without it. The two runs of one call can so fail for different reasons, which is needed
        // to see whose code is returned.
        fake.set_rules(json::array({{{"has", {"-persistence"}}, {"stdout", "Not enough cache LUNs\n"}},
                                    {{"stdout", std::string(k.second) + "\n"}}}));
        EXPECT_EQ(k.rc, ZUB_CilSnapStartSession_na(&c, "s", list, 1, k.flags));
        auto r = runs();
        ASSERT_EQ(k.runs, r.size());
        EXPECT_EQ(words("pictavo -startsession s -lun 5 -persistence"), r[0].words);
        if (k.runs == 2) {
            // The second command is the first without its last switch, so the session name and the
            // LUN list have to be kept until the retry is done.
            EXPECT_EQ(words("pictavo -startsession s -lun 5"), r[1].words);
        }
    }
}

TEST_F(SnapOps, StartWithAListPastTheFirstBufferStep)
{
    // An id takes 47 characters and a blank, so 300 of them make about 300 * 48 = 14400 characters
    // of command text. A command cut off at a smaller size would show in the number of words or in
    // the last id.
    std::vector<std::vector<uint8_t>> ids(300, std::vector<uint8_t>(16));
    std::vector<const void *> list;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Gives neighbouring ids different bytes, wrapped at 256 by the cast. For i = 299, byte 0
        // is 2093 % 256 = 45, written 2D in the command.
        for (size_t b = 0; b < 16; ++b)
            ids[i][b] = static_cast<uint8_t>(i * 7 + b);
        // ids is not resized after this, so the pointers into its inner vectors stay valid until
        // the call is over.
        list.push_back(ids[i].data());
    }
    // 0x40 asks for a consistent start. As neither 0x02 nor 0x04 is set, the list is read as ids.
    EXPECT_EQ(0, ZUB_CilSnapStartSession_na(&c, "s", list.data(), 300, 0x40));
    auto r = runs();
    ASSERT_EQ(1u, r.size());
    // Four words come before the ids (pictavo, -startsession, s, -snapshotid), then 300 ids and
    // one switch, 305 in all. The ids have the indexes 4 to 303, so word 303 is ids[299].
    ASSERT_EQ(4u + 300u + 1u, r[0].words.size());
    EXPECT_EQ("-snapshotid", r[0].words[3]);
    char want[64];
    std::snprintf(want, sizeof want, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X",
                  ids[299][0], ids[299][1], ids[299][2], ids[299][3], ids[299][4], ids[299][5], ids[299][6],
                  ids[299][7], ids[299][8], ids[299][9], ids[299][10], ids[299][11], ids[299][12], ids[299][13],
                  ids[299][14], ids[299][15]);
    EXPECT_EQ(want, r[0].words[303]);
    EXPECT_EQ("-consistent", r[0].words.back());
}

TEST_F(SnapOps, GatesAndChecksRunNothing)
{
    static const char *const luns[] = {"5"};
    const auto *list = reinterpret_cast<const void *const *>(luns);
    // The codes show the order of the checks. The gate for a consistent start gives -17045 even
    // when name and list are missing, and the rate change gives -16016 before it looks at its null
    // name. Flags that exclude each other, 0x02 with 0x04 or 0x10 with 0x20, end in -16070.
    struct Case {
        const char *what;
        const char *cli; // nullptr: unknown
        uint32_t array;
        // A plain function pointer, so the lambdas cannot capture. What a row needs from the test
        // body comes in through the two parameters, and the list is passed to rows that do not use
        // it.
        int (*fn)(T_ZUB_CCB *, const void *const *);
        int rc;
    } cases[] = {
        {"consistent at 6.16.0", "7.29.0", 0x061000,
         [](T_ZUB_CCB *b, const void *const *l) { return ZUB_CilSnapStartSession_na(b, "s", l, 1, 0x42); }, -17045},
        {"consistent at CLI 6.17", "6.17.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *l) { return ZUB_CilSnapStartSession_na(b, "s", l, 1, 0x42); }, -17045},
        {"the gate before the checks", "6.17.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapStartSession_na(b, nullptr, nullptr, 0, 0x40); },
         -17045},
        {"no name", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *l) { return ZUB_CilSnapStartSession_na(b, nullptr, l, 1, 0x02); }, -16015},
        {"no list", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapStartSession_na(b, "s", nullptr, 1, 0x02); },
         -16015},
        {"empty list", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *l) { return ZUB_CilSnapStartSession_na(b, "s", l, 0, 0x02); }, -16023},
        {"LUNs and names", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *l) { return ZUB_CilSnapStartSession_na(b, "s", l, 1, 0x06); }, -16070},
        {"both persistences", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *l) { return ZUB_CilSnapStartSession_na(b, "s", l, 1, 0x32); }, -16070},
        {"rollback at CLI 6.04", "6.4.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapRollbackStart_na(b, "s", 1); }, -16016},
        {"rollback at 0x604FF", "7.29.0", 0x0604FF,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapRollbackStart_na(b, "s", 1); }, -16016},
        {"rate change at CLI 6.04", "6.4.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapRollbackChgRate_na(b, "s", 1); }, -16016},
        {"rate change gate before the name", nullptr, 0x0604FF,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapRollbackChgRate_na(b, nullptr, 1); }, -16016},
        {"rollback without a name", nullptr, 0x060500,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapRollbackStart_na(b, nullptr, 1); }, -16015},
        {"stop without a name", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapStopSession_na(b, nullptr); }, -16015},
        {"activate without an id", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapActivate_na(b, "s", nullptr); }, -16015},
        {"activate without a session", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapActivate_na(b, nullptr, kUid); }, -16015},
        {"change without a name", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapChange_na(b, kUid, nullptr); }, -16015},
        {"cache LUNs: none", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilSnapAddLun_na(b, nullptr, 1); }, -16015},
        {"cache LUNs: count 0", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) {
             // The array is a real one, so the count of 0 alone causes -16018. The row above has a
             // null array with count 1 and gets -16015.
             const int32_t n[] = {1};
             return ZUB_CilSnapRemoveLun_na(b, n, 0);
         },
         -16018},
        {"utility without a session", "7.29.0", 0x072100,
         [](T_ZUB_CCB *b, const void *const *) { return ZUB_CilPelvikDeactivate_na(b, nullptr, "d"); }, -16015},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Has to be set in each row, since a row with an unknown CLI leaves a null pointer behind.
        // With a null version the CLI half of a gate lets the call pass, so in those rows the
        // array revision or the missing name decides.
        c.cli_version = k.cli != nullptr ? version : nullptr;
        if (k.cli != nullptr)
            std::strcpy(version, k.cli);
        c.array_revision = k.array;
        EXPECT_EQ(k.rc, k.fn(&c, list));
    }
    // The log is not cleared between the rows, so this one check covers the whole table: no
    // refusal started a process.
    EXPECT_TRUE(fake.log().empty());
    // Passing gates: an unknown CLI, and the first revisions that offer it.
    c.cli_version = nullptr;
    c.array_revision = 0x061001;
    EXPECT_EQ(0, ZUB_CilSnapStartSession_na(&c, "s", list, 1, 0x42));
    c.array_revision = 0x060500;
    // Rate 3 is sent as "high" here and rate 0 as "high" in the rate change below. Together with 1
    // for low and 2 for medium this shows that 0 is accepted and does not lead to a refusal.
    EXPECT_EQ(0, ZUB_CilSnapRollbackStart_na(&c, "s", 3));
    c.cli_version = version;
    std::strcpy(version, "6.5.0");
    EXPECT_EQ(0, ZUB_CilSnapRollbackChgRate_na(&c, "s", 0));
    auto r = runs();
    ASSERT_EQ(3u, r.size());
    // An unknown CLI counts as the newest: the runner adds its prompt switch.
    EXPECT_EQ(words("pictavo -startsession s -lun 5 -consistent -nocvprompt"), r[0].words);
    EXPECT_EQ(words("pictavo -startrollback s -rate high -o -nocvprompt"), r[1].words);
    // The CLI is known again as 6.5.0, so the prompt switch of the two runs before must be gone.
    // The same version shows that the gate which refuses 6.4.0 opens at 6.5.0.
    EXPECT_EQ(words("pictavo -chgrollback s -rate high"), r[2].words);
}

TEST_F(SnapOps, UnknownLinesAndTheClose)
{
    // An unknown line gives -16027 in a start unless it has a colon, and a stop makes no such
    // exception. A message with its own code, such as -16024, wins over -16027 whether it comes
    // before or after. In a LUN removal the success line clears a failure that came earlier, so
    // the order of the printed lines counts there.
    struct Case {
        const char *what;
        Op op;
        // A whole rule and not just the output, because some rows also need a certain end of the
        // process. With no result from the lines, a SEGV gives -16052. After a result, adding a
        // LUN keeps -16020, but a stop lets the abort win with -17118. Exit code 3 alone is no
        // failure when adding a LUN.
        json rule;
        int rc;
    } cases[] = {
        {"start: unknown line", start, {{"stdout", "something new\n"}}, -16027},
        {"start: unknown line with a colon", start, {{"stdout", "Note: something new\n"}}, 0},
        {"start: unknown after a result", start, {{"stdout", "Invalid copy name\nsomething new\n"}}, -16024},
        {"start: flag then a known line", start, {{"stdout", "Unable to start session\nInvalid copy name\n"}},
         -16024},
        {"start: failed for a LU after a result", start,
         {{"stdout", "Invalid copy name\nFailed starting session for LU 5\n"}}, -16024},
        {"stop: no colon exemption", stop, {{"stdout", "Note: something new\n"}}, -16027},
        {"rollback: unknown line", rollback, {{"stdout", "something new\n"}}, -16027},
        {"create: unknown line", create, {{"stdout", "something new\n"}}, -16027},
        {"deactivate: sessions deactivated", deactivate,
         {{"stdout", "Deactivated session s1\nDeactivated session s2\n"}}, 0},
        {"remove LUN: unknown line", rmlun, {{"stdout", "something new\n"}}, -16027},
        {"remove LUN: success forgets a failure", rmlun,
         {{"stdout", "LU not in Snap Cache\nOperation successfully completed\n"}}, 0},
        {"add LUN: unknown line only", addlun, {{"stdout", "something new\n"}}, 0},
        {"add LUN: killed after a result", addlun, {{"stdout", "LU already in Snap Cache\n"}, {"signal", "SEGV"}},
         -16020},
        // No line set a result: the signal is not success.
        {"add LUN: killed after nothing", addlun, {{"stdout", ""}, {"signal", "SEGV"}}, -16052},
        {"add LUN: exit code alone", addlun, {{"stdout", ""}, {"exit", 3}}, 0},
        {"create: killed after nothing", create, {{"stdout", ""}, {"signal", "SEGV"}}, -16052},
        {"stop: aborted after a result", stop, {{"stdout", "Invalid session\n"}, {"signal", "ABRT"}}, -17118},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.rule);
        EXPECT_EQ(k.rc, call(&c, k.op));
    }
}

TEST_F(SnapOps, CallerTextsArriveAsOneWord)
{
    // A path that nothing in the test creates. Some names hold a command that would create it if a
    // shell ever ran the text instead of passing it on, and the access check at the end expects
    // the file to be missing.
    const std::string planted = fake.path("P");
    const std::string names[] = {"a\"b", "a\\\"b", "x$(touch " + planted + ")", "a b;c", "`touch " + planted + "`",
                                 "it's"};
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        fake.clear_log();
        // The same text serves as session name, snapshot name and device, so the quoting of each
        // argument is checked with it. "a b;c" would fall into several words if one of them were
        // left bare.
        const char *list[] = {n.c_str()};
        const auto *l = reinterpret_cast<const void *const *>(list);
        EXPECT_EQ(0, ZUB_CilSnapStartSession_na(&c, n.c_str(), l, 1, 0x04));
        EXPECT_EQ(0, ZUB_CilSnapStopSession_na(&c, n.c_str()));
        EXPECT_EQ(0, ZUB_CilSnapRollbackChgRate_na(&c, n.c_str(), 1));
        EXPECT_EQ(0, ZUB_CilSnapCreate_na(&c, 3, n.c_str()));
        EXPECT_EQ(0, ZUB_CilSnapActivate_na(&c, n.c_str(), kUid));
        EXPECT_EQ(0, ZUB_CilPelvikDeactivate_na(&c, n.c_str(), n.c_str()));
        auto r = runs();
        ASSERT_EQ(6u, r.size());
        EXPECT_EQ((std::vector<std::string>{"pictavo", "-startsession", n, "-snapshotname", n}), r[0].words);
        EXPECT_EQ((std::vector<std::string>{"pictavo", "-stopsession", n, "-o"}), r[1].words);
        EXPECT_EQ((std::vector<std::string>{"pictavo", "-chgrollback", n, "-rate", "low"}), r[2].words);
        EXPECT_EQ((std::vector<std::string>{"pictavo", "-createsnapshot", "3", "-snapshotname", n}), r[3].words);
        // Word 2 is the session name, after pictavo and -activatesnapshot. The rest of this
        // command does not depend on the caller's text.
        EXPECT_EQ(n, r[4].words[2]);
        EXPECT_EQ((std::vector<std::string>{"deactivate", "-s", n, "-o", n}), r[5].words);
    }
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));
}

TEST_F(SnapOps, TextsTooLongForTheirQuotingBuffer)
{
    const std::string fits(509, 'n');           // 509 + 2 quotes + NUL = 512
    const std::string too_long(510, 'n');
    const std::string quotes(254, '"');          // 254 * 2 + 3 = 511 fits; one more does not
    // A double quote takes two characters once it is escaped. 255 of them need 255 * 2 + 3 = 513
    // bytes and pass the limit of 512, although the text itself is only half as long as the one
    // that fits above.
    const std::string quotes_too_long(255, '"');
    {
        inqsupport::Capture cap(ZUB_DBG1);
        // The refusal has to be traced with the name of the argument, its full text and the code
        // of the escape, so that a reader of the trace can tell which of several texts was too
        // long.
        EXPECT_EQ(-17150, ZUB_CilSnapStopSession_na(&c, too_long.c_str()));
        EXPECT_NE(std::string::npos,
                  cap.text().find("Failed to quote argument session_name " + too_long +
                                  " - qemStrEscape_c failed with 700003904"));
    }
    // The limit holds for each quoted text by itself: a list entry, a snapshot name, a session
    // name or a device. One that is too long stops the call, even when the session name before it
    // was fine.
    const char *list[] = {too_long.c_str()};
    EXPECT_EQ(-17150, ZUB_CilSnapStartSession_na(&c, "s", reinterpret_cast<const void *const *>(list), 1, 0x02));
    EXPECT_EQ(-17150, ZUB_CilSnapCreate_na(&c, 1, quotes_too_long.c_str()));
    EXPECT_EQ(-17150, ZUB_CilSnapActivate_na(&c, too_long.c_str(), kUid));
    EXPECT_EQ(-17150, ZUB_CilPelvikDeactivate_na(&c, "s", too_long.c_str()));
    // None of the five refused calls may have started a process. The three calls that follow do
    // run, which makes the 3 at the end the full count for this test.
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(0, ZUB_CilSnapStopSession_na(&c, fits.c_str()));
    EXPECT_EQ(0, ZUB_CilSnapCreate_na(&c, 1, quotes.c_str()));
    // The rate change does not go through the escape: any length runs.
    EXPECT_EQ(0, ZUB_CilSnapRollbackChgRate_na(&c, too_long.c_str(), 1));
    EXPECT_EQ(3u, fake.log().size());
}

// Adds nothing to SnapOps. The separate name gives the tests of the utility their own group in
// reports and filters.
class PelvikOps : public SnapOps {};

TEST_F(PelvikOps, DeactivationWithAndWithoutDevice)
{
    // An empty device and a null one both mean that no device is given. Then "-o" must be missing
    // as well, since it would otherwise stand there without its value.
    EXPECT_EQ(0, ZUB_CilPelvikDeactivate_na(&c, "S", ""));
    EXPECT_EQ(0, ZUB_CilPelvikDeactivate_na(&c, "S", nullptr));
    EXPECT_EQ(0, ZUB_CilPelvikDeactivate_na(&c, "S", "D"));
    auto r = runs();
    ASSERT_EQ(3u, r.size());
    // The utility is started from the path in the control block, so argv[0] has to be that path in
    // full. Comparing the whole argv also shows that no switch was added in front.
    const std::string util = c.snap_util_path;
    EXPECT_EQ((std::vector<std::string>{util, "deactivate", "-s", "S"}), r[0].argv);
    EXPECT_EQ((std::vector<std::string>{util, "deactivate", "-s", "S"}), r[1].argv);
    EXPECT_EQ((std::vector<std::string>{util, "deactivate", "-s", "S", "-o", "D"}), r[2].argv);
}

TEST_F(PelvikOps, CloneActivationAnswers)
{
    // "has been activated" is recognized inside a longer line and clears the -16027 left by an
    // unknown line. In the other direction a code from a known message stays: -16033 is not
    // replaced when an unknown line follows.
    struct Case {
        const char *what;
        const char *out;
        int rc;
    } cases[] = {
        {"scanning and activated",
         "Scanning for new devices\nDriver (sd) failed to attach\nCompleted scanning for new devices\n"
         "Clone LUN 5 has been activated\n",
         0},
        {"activated clears an unknown line", "something new\nClone has been activated\n", 0},
        {"unknown line only", "something new\n", -16027},
        {"older utility", "Valid operations include: start, stop, flush, deactivate, activate, and help.\n", -16336},
        {"scsi drive not flushed", "There is no drive letter associated with the scsi drive specified to be flushed.\n",
         -16409},
        {"physical drive not flushed",
         "There is no drive letter associated with the physical drive specified to be flushed.\n", -16409},
        {"unknown after a result", "Unable to activate Clone\nsomething new\n", -16033},
        {"utility message", "No devices were found during lun activation that required a drive letter to be assigned\n",
         -16411},
        {"first utility message", "Unable to determine the revision.\n", -16341},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer({{"program", "pelvik"}, {"stdout", k.out}});
        EXPECT_EQ(k.rc, ZUB_CilCloneActivate_na(&c));
    }
    answer({{"program", "pelvik"}, {"stdout", "You must supply a valid operation.\n"}});
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(-16336, ZUB_CilCloneActivate_na(&c));
    const std::string t = cap.text();
    // An utility that is too old gets a trace of its own with the path, so the user can see which
    // program to replace. The general failure trace must then be missing, or the same failure
    // would be reported twice.
    EXPECT_NE(std::string::npos,
              t.find(std::string("ZUB_CilCloneActivate_na failed as pelvik in ") + c.snap_util_path +
                     " is of an older version."))
        << t;
    EXPECT_EQ(std::string::npos, t.find("ZUB_CilCloneActivate_na failed with status")) << t;
}

TEST_F(PelvikOps, FailureTracesWithoutParentheses)
{
    // One answer for both programs, as the rule names none. The four calls share the code -16031,
    // so their traces can differ in the function name and its spelling alone.
    answer({{"stdout", "Snapshot does not exist\n"}});
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(-16031, ZUB_CilPelvikDeactivate_na(&c, "S", nullptr));
    EXPECT_EQ(-16031, ZUB_CilSnapDeactivate_na(&c, kUid));
    EXPECT_EQ(-16031, ZUB_CilSnapActivate_na(&c, "S", kUid));
    EXPECT_EQ(-16031, ZUB_CilSnapRemove_na(&c, kUid));
    const std::string t = cap.text();
    EXPECT_NE(std::string::npos, t.find("ZUB_CilPelvikDeactivate_na failed with status -16031")) << t;
    EXPECT_NE(std::string::npos, t.find("ZUB_CilSnapDeactivate_na failed with status -16031")) << t;
    EXPECT_NE(std::string::npos, t.find("ZUB_CilSnapActivate_na failed with status -16031")) << t;
    // The trace of the removal has "()" after the function name and the three above do not.
    // Whoever searches traces for these texts depends on the exact form.
    EXPECT_NE(std::string::npos, t.find("ZUB_CilSnapRemove_na() failed with status -16031")) << t;
}

TEST_F(PelvikOps, TheUtilityAndNeverTheArrayCli)
{
    // No utility path: nothing runs.
    char *saved = c.snap_util_path;
    // The saved pointer goes back in the middle of the test, because the second half needs the
    // utility again.
    c.snap_util_path = nullptr;
    {
        inqsupport::Capture cap(ZUB_DBG1);
        // A missing path gives -16340, the same code as a printed "pelvik: not found", so a caller
        // need not tell the two apart.
        EXPECT_EQ(-16340, ZUB_CilCloneActivate_na(&c));
        EXPECT_EQ(-16340, ZUB_CilPelvikDeactivate_na(&c, "S", "D"));
        EXPECT_NE(std::string::npos, cap.text().find("pelvik not found in path"));
    }
    EXPECT_TRUE(fake.log().empty());
    c.snap_util_path = saved;

    // Under the secure interface the utility still runs, without the
    // array's address, time-out, scope or credentials.
    c.interface_mask = 4;
    // These values would show up as switches if the utility's command were put together like one
    // for the array. The complete argv lists below leave no room for them. The field is a char
    // pointer, hence the cast; the literal must not be written to.
    c.user_name = const_cast<char *>("admin");
    c.sp_a_port = 2163;
    ::setenv("TAMB_TIMEOUT", "60", 1);
    EXPECT_EQ(0, ZUB_CilCloneActivate_na(&c));
    EXPECT_EQ(0, ZUB_CilPelvikDeactivate_na(&c, "S", nullptr));
    ::unsetenv("TAMB_TIMEOUT");
    auto r = runs();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ((std::vector<std::string>{c.snap_util_path, "clone_activate"}), r[0].argv);
    EXPECT_EQ((std::vector<std::string>{c.snap_util_path, "deactivate", "-s", "S"}), r[1].argv);
}

class MirrorOps : public SnapOps {
protected:
    void SetUp() override
    {
        // The base has to be set up first, so that the revision stored next is the one the tests
        // run with.
        SnapOps::SetUp();
        // The mirror calls are refused from 6.7.0 (0x060700) on. 0x0606FF is the last value below
        // that and so checks the upper edge of the range in each test that runs a command.
        c.array_revision = 0x0606FF;
    }
};

// The leading m keeps these names apart from Op, which already has create, change, activate and
// deactivate. Both enums are unscoped in one namespace, so equal names would not compile.
enum MirrorOp { mcreatelog, mfreelog, menable, mdisable, mcreate, mchange, mdestroy, mactivate, mdeactivate };

// The counterpart of call() for the mirror operations. The command table below repeats the fixed
// arguments used here, so the two must be changed together.
int mirror_call(T_ZUB_CCB *c, MirrorOp op)
{
    switch (op) {
    case mcreatelog:
        return ZUB_CilMirrorCreateLog_na(c, 10, 11, 1);
    case mfreelog:
        return ZUB_CilMirrorFreeLog_na(c, 1);
    case menable:
        return ZUB_CilMirrorEnablePath_na(c, "remote1");
    case mdisable:
        return ZUB_CilMirrorDisablePath_na(c, "remote1");
    case mcreate:
        // After the description come the delay 30, the required images 1, the write intent log 1
        // and the kind 2. A log of 1 is sent as the bare switch "-usewriteintentlog", without a
        // number.
        return ZUB_CilMirrorCreate_na(c, "m1", 4, "d1", 30, 1, 1, 2, 0);
    case mchange:
        // -1 is sent as a word: the delay becomes "disable" and the images become "all". The empty
        // description counts as not given. A log of 0 is sent as "-usewriteintentlog 0", unlike in
        // a create, where 0 leaves the switch out.
        return ZUB_CilMirrorChange_na(c, kUid, "m2", "", -1, -1, 0, 2, 0);
    case mdestroy:
        // The 1 adds "-orphan" to the command. The options table below passes 2 in this place and
        // expects the command without it.
        return ZUB_CilMirrorDestroy_na(c, kUid, 1, 2);
    case mactivate:
        return ZUB_CilMirrorActivate_na(c, kUid);
    default:
        return ZUB_CilMirrorDeactivate_na(c, kUid);
    }
}

TEST_F(MirrorOps, CommandsAsTheCliGetsThem)
{
    const std::string uid = kUidText;
    struct Case {
        MirrorOp op;
        std::string command;
    } cases[] = {
        {mcreatelog, "duplivex -allocatelog -spA 10 -spB 11 -unbind"},
        {mfreelog, "duplivex -deallocatelog -unbind -o"},
        {menable, "duplivex -enablepath remote1"},
        {mdisable, "duplivex -disablepath remote1 -o"},
        {mcreate, "duplivex -create -name m1 -lun 4 -description d1 -syncdelay 30 -requiredimages 1 "
                  "-usewriteintentlog -o"},
        {mchange, "duplivex -change -mirroruid " + uid + " -newname m2 -syncdelay disable -requiredimages all "
                  "-usewriteintentlog 0 -o"},
        {mdestroy, "duplivex -destroy -mirroruid " + uid + " -orphan -o"},
        {mactivate, "duplivex -activate -mirroruid " + uid},
        {mdeactivate, "duplivex -deactivate -mirroruid " + uid + " -o"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        fake.clear_log();
        EXPECT_EQ(0, mirror_call(&c, k.op));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(words(k.command), r[0].words);
        EXPECT_EQ(r[0].argv.end(), std::find(r[0].argv.begin(), r[0].argv.end(), "-np"));
    }
    // Options left out, and the other kind.
    struct Opt {
        const char *what;
        int (*fn)(T_ZUB_CCB *);
        std::string command;
    } opts[] = {
        {"create, nothing given",
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 4, nullptr, -2, -2, 0, 2, 0); },
         "duplivex -create -name m -lun 4 -o"},
        {"create kind 3 ignores delay and log",
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 4, "", 20, 0, 7, 3, 0); },
         "duplivex -create -name m -lun 4 -requiredimages 0 -o"},
        {"change kind 3", [](T_ZUB_CCB *b) { return ZUB_CilMirrorChange_na(b, kUid, nullptr, "d", 5, 1, 1, 3, 0); },
         std::string("duplivex -change -mirroruid ") + kUidText + " -description d -requiredimages 1 -o"},
        {"destroy not forced", [](T_ZUB_CCB *b) { return ZUB_CilMirrorDestroy_na(b, kUid, 2, 2); },
         std::string("duplivex -destroy -mirroruid ") + kUidText + " -o"},
        {"create log kept bound", [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreateLog_na(b, 1, 2, 0); },
         "duplivex -allocatelog -spA 1 -spB 2"},
    };
    // -2 leaves out the delay and the images, and an empty or null description is left out too.
    // Kind 3 drops delay and log without checking the log: 7 passes here, but the same 7 is
    // refused with -16028 for kind 2.
    for (const Opt &k : opts) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        EXPECT_EQ(0, k.fn(&c));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(words(k.command), r[0].words);
    }
    // The blanks of the formats in the composed text.
    struct Text {
        int (*fn)(T_ZUB_CCB *);
        std::string text;
    } texts[] = {
        {[](T_ZUB_CCB *b) { return ZUB_CilMirrorFreeLog_na(b, 0); }, "duplivex -deallocatelog   -o"},
        {[](T_ZUB_CCB *b) { return ZUB_CilMirrorFreeLog_na(b, 1); }, "duplivex -deallocatelog -unbind  -o"},
        {[](T_ZUB_CCB *b) { return ZUB_CilMirrorCreateLog_na(b, 1, 2, 0); }, "duplivex -allocatelog -spA 1 -spB 2 "},
        {[](T_ZUB_CCB *b) { return ZUB_CilMirrorActivate_na(b, kUid); },
         std::string("duplivex -activate -mirroruid  ") + kUidText},
    };
    // Blanks between the parts stay in the text when an option is empty: freeing a log without
    // unbind leaves three blanks before "-o", and with unbind there are two after it.
    for (const Text &k : texts) {
        SCOPED_TRACE(k.text);
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(0, k.fn(&c));
        const std::string all = cap.text();
        // A text that does not end in a blank gets one for the search. Without it a match could be
        // the front part of a longer command, and an option added at the end would go unnoticed.
        EXPECT_NE(std::string::npos, all.find(k.text + (k.text.back() == ' ' ? "" : " "))) << all;
    }
}

TEST_F(MirrorOps, EachMessageToItsCode)
{
    // The same text can mean different things: "Failed changing WIL LU host visibility" is -16019
    // when a log is created and -16068 when it is freed. An unknown line leaves 0 here, unlike in
    // a session start, so a row with 0 shows that the text is not taken for a failure, but not
    // that it is known.
    struct Case {
        MirrorOp op;
        const char *text;
        int rc;
    } cases[] = {
        {mcreatelog, "Cannot access device", -16025},
        {mcreatelog, "An attempt was made to consume/delete an already consumed object", -16019},
        {mcreatelog, "Invalid LUN number", -16012},
        {mcreatelog, "Invalid lun owner", -16061},
        {mcreatelog, "usage: duplivex -allocatelog", -16019},
        {mcreatelog, "write intent log is already in use", -16019},
        {mcreatelog, "Failed changing WIL LU host visibility", -16019},
        {mfreelog, "Unable to locate desired object", -16044},
        {mfreelog, "Cannot access device", -16025},
        {mfreelog, "Unable to deallocate WIL since in use", -16057},
        {mfreelog, "Cannot deallocate write intent log", -16046},
        {mfreelog, "IOCTL failed", -16067},
        {mfreelog, "Failed changing WIL LU host visibility", -16068},
        {menable, "array specified was not found", -16038},
        {menable, "Cannot access device", -16025},
        {menable, "No such host", -16038},
        {menable, "Path ENABLED", 0},
        {menable, "10.0.0.1 to remote1", 0},
        {menable, "remote1  to 10.0.0.1", 0},
        {mdisable, "no valid ports to enable/disable", -16039},
        {mdisable, "Cannot access device", -16025},
        {mdestroy, "This mirror is active or has a secondary image", -16053},
        {mdestroy, "Cannot access device", -16025},
        {mdeactivate, "Mirror is not active", -16063},
        {mdeactivate, "Cannot access device", -16025},
        {mactivate, "Cannot access device", -16025},
        {mactivate, "Either mirror is active", -16053},
        {mactivate, "SP A: The local array is not the primary storage system for the mirror", -16328},
        {mactivate, "SP B: The local array is not the primary storage system for the mirror", -16328},
        {mcreate, "Cannot access device", -16025},
        {mcreate, "Mirror name already in use", -16114},
        {mcreate, "Specified LU not available", -16059},
        {mcreate, "Cannot create mirror because of the LUN", -16060},
        {mcreate, "write intent log not allocated", -16325},
        {mcreate, "Valid values are 10 to 3600", -16004},
        {mchange, "Cannot access device", -16025},
        // An unknown line is only traced.
        {mchange, "something new", 0},
        {menable, "10.0.0.2 to remote1", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        answer({{"stdout", std::string(k.text) + "\n"}});
        EXPECT_EQ(k.rc, mirror_call(&c, k.op));
    }
}

TEST_F(MirrorOps, SignalAfterAResult)
{
    // Activate keeps the result of its lines; the others let the signal win.
    answer({{"stdout", "Either mirror is active\n"}, {"signal", "SEGV"}});
    // The message alone gives -16053, and that stays although the process was killed. In the calls
    // below -16053, -16063 and -16025 all give way to -16052.
    EXPECT_EQ(-16053, ZUB_CilMirrorActivate_na(&c, kUid));
    answer({{"stdout", "This mirror is active or has a secondary image\n"}, {"signal", "SEGV"}});
    EXPECT_EQ(-16052, ZUB_CilMirrorDestroy_na(&c, kUid, 0, 2));
    answer({{"stdout", "Mirror is not active\n"}, {"signal", "SEGV"}});
    EXPECT_EQ(-16052, ZUB_CilMirrorDeactivate_na(&c, kUid));
    answer({{"stdout", "Cannot access device\n"}, {"signal", "SEGV"}});
    EXPECT_EQ(-16052, ZUB_CilMirrorCreate_na(&c, "m", 1, nullptr, -2, -2, 0, 2, 0));
    // No line set a result: activate too reports the signal, without the
    // failure trace.
    answer({{"stdout", ""}, {"signal", "SEGV"}});
    // Captures the last call alone. The traces of the calls before, which did fail with a status,
    // are not part of the text that is searched.
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(-16052, ZUB_CilMirrorActivate_na(&c, kUid));
    EXPECT_EQ(std::string::npos, cap.text().find("ZUB_CilMirrorActivate_na() failed with status"));
}

TEST_F(MirrorOps, RevisionAndArgumentRefusals)
{
    // The revision comes before the arguments: unbind 2 gives -16016 at 6.7.0 but -16028 at
    // 0x0606FF. The name comes next: a create without one gives -16015 although its log and kind,
    // both 9, are not valid values either.
    struct Case {
        const char *what;
        uint32_t array;
        // The rows also mark the ranges. For delay and images -2 is the lowest value and -3 gives
        // -16004. Two images are refused for kind 3 but pass for kind 2. A bad log value is -16028
        // in a create of kind 2 and -16004 in a change.
        int (*fn)(T_ZUB_CCB *);
        int rc;
    } cases[] = {
        {"from 6.7.0 before any check", 0x060700,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorEnablePath_na(b, nullptr); }, -16016},
        {"create log at 6.7.0", 0x060700, [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreateLog_na(b, 1, 2, 2); },
         -16016},
        {"free log above", 0x072100, [](T_ZUB_CCB *b) { return ZUB_CilMirrorFreeLog_na(b, 0); }, -16016},
        {"create above", 0x060800,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 1, nullptr, -2, -2, 0, 2, 0); }, -16016},
        {"change above", 0x060700,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorChange_na(b, kUid, nullptr, nullptr, -2, -2, -1, 2, 0); }, -16016},
        {"destroy above", 0x060700, [](T_ZUB_CCB *b) { return ZUB_CilMirrorDestroy_na(b, kUid, 0, 2); }, -16016},
        {"activate above", 0x060700, [](T_ZUB_CCB *b) { return ZUB_CilMirrorActivate_na(b, kUid); }, -16016},
        {"deactivate above", 0x060700, [](T_ZUB_CCB *b) { return ZUB_CilMirrorDeactivate_na(b, kUid); }, -16016},
        {"disable above", 0x060700, [](T_ZUB_CCB *b) { return ZUB_CilMirrorDisablePath_na(b, "r"); }, -16016},
        {"unbind 2", 0x0606FF, [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreateLog_na(b, 1, 2, 2); }, -16028},
        {"free unbind 2", 0x0606FF, [](T_ZUB_CCB *b) { return ZUB_CilMirrorFreeLog_na(b, 2); }, -16028},
        {"no remote", 0x0606FF, [](T_ZUB_CCB *b) { return ZUB_CilMirrorDisablePath_na(b, nullptr); }, -16015},
        {"no id", 0x0606FF, [](T_ZUB_CCB *b) { return ZUB_CilMirrorActivate_na(b, nullptr); }, -16015},
        {"create no name", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, nullptr, 1, nullptr, -2, -2, 9, 9, 0); }, -16015},
        {"create kind 2 log 7", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 1, nullptr, -2, -2, 7, 2, 0); }, -16028},
        {"create kind 3 images 2", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 1, nullptr, -2, 2, 0, 3, 0); }, -16004},
        {"create kind 4", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 1, nullptr, -2, -2, 0, 4, 0); }, -16004},
        {"create delay -3", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 1, nullptr, -3, -2, 0, 2, 0); }, -16004},
        {"create images -3", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorCreate_na(b, "m", 1, nullptr, -2, -3, 0, 2, 0); }, -16004},
        {"change log 2", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorChange_na(b, kUid, nullptr, nullptr, -2, -2, 2, 2, 0); }, -16004},
        {"change no id", 0x0606FF,
         [](T_ZUB_CCB *b) { return ZUB_CilMirrorChange_na(b, nullptr, nullptr, nullptr, -2, -2, 0, 2, 0); }, -16015},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        c.array_revision = k.array;
        EXPECT_EQ(k.rc, k.fn(&c));
    }
    // No row clears the log, so this covers all the refusals above. The one call that passes then
    // leaves a count of exactly 1.
    EXPECT_TRUE(fake.log().empty());
    // Images 2 pass for kind 2.
    c.array_revision = 0x0606FF;
    EXPECT_EQ(0, ZUB_CilMirrorCreate_na(&c, "m", 1, nullptr, -2, 2, 0, 2, 0));
    EXPECT_EQ(1u, fake.log().size());
}

TEST_F(MirrorOps, CallerTextsArriveAsOneWord)
{
    // As in the snapshot test, a path that would exist afterwards if a shell had run one of the
    // names. The lone backslash in the second name must come through neither doubled nor dropped.
    const std::string planted = fake.path("P");
    const std::string names[] = {"a\"b", "a\\b", "x$(touch " + planted + ")", "r; touch " + planted,
                                 "`touch " + planted + "`"};
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        fake.clear_log();
        EXPECT_EQ(0, ZUB_CilMirrorEnablePath_na(&c, n.c_str()));
        EXPECT_EQ(0, ZUB_CilMirrorDisablePath_na(&c, n.c_str()));
        // Name and description carry the same text in one command, so both places have to be
        // quoted on their own.
        EXPECT_EQ(0, ZUB_CilMirrorCreate_na(&c, n.c_str(), 1, n.c_str(), -2, -2, 0, 2, 0));
        EXPECT_EQ(0, ZUB_CilMirrorChange_na(&c, kUid, n.c_str(), nullptr, -2, -2, -1, 2, 0));
        auto r = runs();
        ASSERT_EQ(4u, r.size());
        EXPECT_EQ((std::vector<std::string>{"duplivex", "-enablepath", n}), r[0].words);
        EXPECT_EQ((std::vector<std::string>{"duplivex", "-disablepath", n, "-o"}), r[1].words);
        EXPECT_EQ((std::vector<std::string>{"duplivex", "-create", "-name", n, "-lun", "1", "-description", n, "-o"}),
                  r[2].words);
        // Word 5 is the new name, after duplivex, -change, -mirroruid, the id and -newname.
        EXPECT_EQ(n, r[3].words[5]);
    }
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));
    // 510 characters, two quotes and the NUL make 513, one more than the 512 bytes that a quoted
    // text may take. The create fails on its name, the change on its description.
    const std::string too_long(510, 'm');
    // The last round of the loop left four runs in the log. They have to go, or the check for an
    // empty log could not show that the two refused calls ran nothing.
    fake.clear_log();
    EXPECT_EQ(-17150, ZUB_CilMirrorCreate_na(&c, too_long.c_str(), 1, nullptr, -2, -2, 0, 2, 0));
    EXPECT_EQ(-17150, ZUB_CilMirrorChange_na(&c, kUid, nullptr, too_long.c_str(), -2, -2, -1, 2, 0));
    EXPECT_TRUE(fake.log().empty());
}

#endif // FAKECLI_PATH

} // namespace
