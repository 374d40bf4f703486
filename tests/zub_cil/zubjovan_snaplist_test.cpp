// The snapshot session listing and statistics: the parser's labels and
// continuation lines in memory and from a stream, the command texts by
// revision, the two runs with their locks, and the statistics of both SPs.

#include <ctime>

#include "zub/zub_trace.h"

#include "snaplist_test_support.h"

namespace {

using snaptest::Block;
using nlohmann::json;

// The three ids differ in the last byte alone, so an id stored against the wrong LUN shows in the
// last pair.
const char kUid1[] = "60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:01";
const char kUid2[] = "60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:02";
const char kUid3[] = "60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:03";

// Prints exactly 16 bytes from b as upper-case pairs. The text takes 47 characters and the
// terminator, which fits the 64-byte buffer. Returning a std::string lets the tests compare it by
// content with the kUid texts.
std::string uid_of(const uint8_t *b)
{
    char t[64];
    std::snprintf(t, sizeof t, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return t;
}

// Owns one parsed list. The destructor runs on every way out, including the early return of a
// failed ASSERT, and also with a null list and a zero count after a failure. A copy would release
// the same list twice, so the tests hand it on by pointer.
struct Sessions {
    T_ZUB_CIL_SNAP_SESSION *list = nullptr;
    int32_t count = 0;
    int rc = 0;
    ~Sessions() { ZUB_CilFreeSnapSessions(nullptr, list, count); }
};

// Session s1 gives each counter its own number, 11 to 18, so two swapped fields can't pass. Its
// UIDs come two on the label's line, parted by a comma, and a third on the next line; its names
// follow one to a line. In s2 the LUN label holds nothing but blanks, so both numbers must come
// from the continuation lines. The last sessions also show that one session's values don't leak
// into the next.
const std::string kFull = std::string("Name of the session: s1\n"
                                      "Reads from pictavo cache pool: 11\n"
                                      "Reads from pictavo logical unit: 12\n"
                                      "Reads from TLU: 13\n"
                                      "Writes in the session: 14\n"
                                      "Writes that needed a COW: 15\n"
                                      "Writes to target logical unit: 16\n"
                                      "Writes larger than chunk size: 17\n"
                                      "Capacity in GB: 18\n"
                                      "Usage for This SP A\n"
                                      "Target Logical Units: 3\n"
                                      "List of Target LUN Number: 5 6 7\n"
                                      "snap Logical Units UID: ") +
                          kUid1 + ", " + kUid2 + "\n" + kUid3 +
                          "\n"
                          "snap Logical Units Name: snapA\n"
                          "snapB\n"
                          "snapC\n"
                          "Session in simulation: yes\n"
                          "Session in persistence: NO\n"
                          "Session Usage: 0.4\n"
                          "Session creation time: 01/31/08 14:05:09\n"
                          "Session Consistent Start: maybe\n"
                          "Name of the session: s2\n"
                          "List of Target LUN Number:   \n"
                          "8\n"
                          "9\n"
                          "Session Usage: 12.9\n"
                          "Session Consistent Start: YES\n"
                          "Name of the session: s3\n"
                          "Session Usage: 0\n"
                          "Session Consistent Start: no\n";

TEST(SnapSessionParser, EveryLabelAndContinuation)
{
    Block b("7.29.0", 0x061800);
    // The same moment as "01/31/08 14:05:09" in the text: 108 counts years from 1900 and month 0
    // is January. With tm_isdst at -1, mktime settles summer time itself, so the expected value is
    // local time in whatever zone the test runs.
    std::tm tm{};
    tm.tm_year = 108;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const int64_t created = static_cast<int64_t>(std::mktime(&tm));
    // The body runs once for each form of input, so it needs a new Sessions each time. An ASSERT
    // in it leaves this one call of the lambda, not the whole test.
    snaptest::both_ways(kFull, [&](char *text, FILE *stream, int mode) {
        Sessions s;
        s.rc = SnapListSessionsOutputParser(&b.c, text, stream, &s.list, &s.count, 0, mode);
        ASSERT_EQ(0, s.rc);
        ASSERT_EQ(3, s.count);
        const T_ZUB_CIL_SNAP_SESSION &a = s.list[0];
        EXPECT_STREQ("s1", a.name);
        EXPECT_EQ(11u, a.cache_pool_reads);
        EXPECT_EQ(12u, a.snapshot_reads);
        EXPECT_EQ(13u, a.target_reads);
        EXPECT_EQ(14u, a.session_writes);
        EXPECT_EQ(15u, a.cow_writes);
        EXPECT_EQ(16u, a.target_writes);
        EXPECT_EQ(17u, a.large_writes);
        EXPECT_EQ(18u, a.capacity_gb);
        // Checked with ASSERT because the loop below indexes three LUNs.
        ASSERT_EQ(3u, a.lun_count);
        const char *uids[] = {kUid1, kUid2, kUid3};
        const char *names[] = {"snapA", "snapB", "snapC"};
        // UIDs and names carry no LUN number of their own; they belong to the LUNs by position.
        // The second UID and "snapB" must therefore land on LUN 6.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(static_cast<uint32_t>(5 + i), a.luns[i].target_lun);
            EXPECT_EQ(uids[i], uid_of(a.luns[i].snap_uid));
            EXPECT_STREQ(names[i], a.luns[i].snap_name);
        }
        // The answers are read whatever their case: "yes" gives 1 here, and the capital "NO" below
        // gives 0.
        EXPECT_EQ(1, a.simulation);
        EXPECT_EQ(0, a.persistent);
        // A usage above zero but below one percent is raised to 1, so 0.4 doesn't look like an
        // unused session. Larger values lose their fraction, 12.9 giving 12 in s2, and a plain 0
        // stays 0 in s3.
        EXPECT_EQ(1u, a.usage_percent);
        EXPECT_EQ(created, a.creation_time);
        // Three of the four consistency values appear in this text: "YES" gives 1, "no" gives 0,
        // and a word that is neither, here "maybe", gives 3. The value 2 is left for sessions
        // whose array or CLI doesn't report the state.
        EXPECT_EQ(3u, a.consistency);
        // The flag follows the append argument, which is 0 here.
        EXPECT_EQ(0u, a.reserved);

        const T_ZUB_CIL_SNAP_SESSION &m = s.list[1];
        EXPECT_STREQ("s2", m.name);
        // The blanks after the label must not count as a LUN; a count of 3 here would mean that an
        // empty entry was made.
        ASSERT_EQ(2u, m.lun_count);
        EXPECT_EQ(8u, m.luns[0].target_lun);
        EXPECT_EQ(9u, m.luns[1].target_lun);
        EXPECT_EQ(12u, m.usage_percent);
        EXPECT_EQ(1u, m.consistency);
        EXPECT_EQ(0u, s.list[2].usage_percent);
        EXPECT_EQ(0u, s.list[2].consistency);
        EXPECT_EQ(0u, s.list[2].lun_count);
    });
}

TEST(SnapSessionParser, ConsistencyNotReportedByOlderArraysOrClis)
{
    // Both sides must be new enough. Array revision 0x061000 gives 2 even with CLI 7.29.0, and CLI
    // 6.17.0 gives 2 even with array 0x061800. The limits lie just above: 0x061001 with 6.18.0
    // already gives 0, the value of a state that could be reported but has no line in the output.
    struct Case {
        const char *cli;
        uint32_t revision;
        uint32_t consistency;
    } cases[] = {
        {"7.29.0", 0x061000, 2}, {"6.17.0", 0x061800, 2}, {"6.18.0", 0x061001, 0}, {"7.29.0", 0x061800, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.cli) + " " + std::to_string(k.revision));
        Block b(k.cli, k.revision);
        // Made anew for each case, because the parser takes a writable buffer and whatever it does
        // to it must not reach the next case.
        std::string text = "Name of the session: s1\n";
        Sessions s;
        // Mode 1 goes with text in memory and a null stream.
        s.rc = SnapListSessionsOutputParser(&b.c, &text[0], nullptr, &s.list, &s.count, 0, 1);
        ASSERT_EQ(0, s.rc);
        ASSERT_EQ(1, s.count);
        EXPECT_EQ(k.consistency, s.list[0].consistency);
    }
}

TEST(SnapSessionParser, IdsAndNamesBeyondTheLunsAreDropped)
{
    // One LUN meets three UIDs and three names, spread over label and continuation lines. Only the
    // first of each has a LUN to go to; the others must neither write past the LUN array nor wait
    // for the LUN of session s2.
    Block b("7.29.0", 0x061800);
    const std::string text = std::string("Name of the session: s1\nList of Target LUN Number: 4\n"
                                         "snap Logical Units UID: ") +
                             kUid1 + ", " + kUid2 + "\n" + kUid3 +
                             "\nsnap Logical Units Name: one\ntwo\nthree\n"
                             "Name of the session: s2\nList of Target LUN Number: 9\n";
    snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
        Sessions s;
        s.rc = SnapListSessionsOutputParser(&b.c, t, stream, &s.list, &s.count, 0, mode);
        ASSERT_EQ(0, s.rc);
        ASSERT_EQ(2, s.count);
        ASSERT_EQ(1u, s.list[0].lun_count);
        EXPECT_EQ(kUid1, uid_of(s.list[0].luns[0].snap_uid));
        EXPECT_STREQ("one", s.list[0].luns[0].snap_name);
        ASSERT_EQ(1u, s.list[1].lun_count);
        EXPECT_EQ(9u, s.list[1].luns[0].target_lun);
        // LUN 9 has no name line of its own. An empty name shows that "two" and "three" were
        // dropped and not carried over.
        EXPECT_STREQ("", s.list[1].luns[0].snap_name);
    });
}

// A space other than a blank between the LUN numbers (a vertical tab or a
// form feed stays in a packed line) parts them too, and the list ends.
TEST(SnapSessionParser, LunNumbersPartAtAnySpace)
{
    Block b("7.29.0", 0x061800);
    // The vertical tab parts 5 from 6, and a form feed with a blank parts 6 from 7. The blank and
    // vertical tab after 7 must not make a fourth LUN.
    const std::string text = "Name of the session: s1\nList of Target LUN Number: 5\v6\f 7 \v\n";
    snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
        Sessions s;
        s.rc = SnapListSessionsOutputParser(&b.c, t, stream, &s.list, &s.count, 0, mode);
        ASSERT_EQ(0, s.rc);
        ASSERT_EQ(1, s.count);
        ASSERT_EQ(3u, s.list[0].lun_count);
        EXPECT_EQ(5u, s.list[0].luns[0].target_lun);
        EXPECT_EQ(6u, s.list[0].luns[1].target_lun);
        EXPECT_EQ(7u, s.list[0].luns[2].target_lun);
    });
}

TEST(SnapSessionParser, MessagesAndTheAppendRules)
{
    Block b("7.29.0", 0x072100);
    // With append 1 the parser starts from the given session: "No online sessions" leaves it alone
    // (count 1) and r1 goes after it (count 2). A failure empties the whole list, the given
    // session included, so the crash line gives 0 and not 1 or 2. In the last case the number is
    // too large for 64 bits, and the good capacity line after it doesn't clear the error.
    struct Case {
        const char *text;
        int append;
        int rc;
        int32_t count; // after a given list of one session
    } cases[] = {
        {"No online sessions exist.\n", 0, 0, 0},
        {"No online sessions exist.\n", 1, 0, 1},
        {"Name of the session: r1\n", 1, 0, 2},
        {"Name of the session: r1\nSegmentation Fault\n", 1, -16052, 0},
        {"This version of Core Software does not support Pictavo\n", 0, -16016, 0},
        {"Name of the session: r1\nReads from TLU: 99999999999999999999999\nCapacity in GB: 5\n", 0, -16000, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Sessions s;
            // Taken from the C heap, since the parser may enlarge or release the list it is given.
            // The zeroed memory gives the session no LUNs and a reserved flag of 0.
            s.list = static_cast<T_ZUB_CIL_SNAP_SESSION *>(std::calloc(1, sizeof *s.list));
            std::snprintf(s.list[0].name, sizeof s.list[0].name, "first");
            s.count = 1;
            // Without append the parser must start from a null list, so the prepared session is
            // released first. Clearing both members keeps the destructor from releasing it a
            // second time.
            if (k.append == 0) {
                ZUB_CilFreeSnapSessions(nullptr, s.list, s.count);
                s.list = nullptr;
                s.count = 0;
            }
            s.rc = SnapListSessionsOutputParser(&b.c, t, stream, &s.list, &s.count, k.append, mode);
            EXPECT_EQ(k.rc, s.rc);
            ASSERT_EQ(k.count, s.count);
            // The given session keeps its place and its flag of 0. Only the session read in this
            // call takes the flag from append, which is how reserved sessions are told apart
            // later.
            if (k.count > 1) {
                EXPECT_STREQ("first", s.list[0].name);
                EXPECT_EQ(0u, s.list[0].reserved);
                EXPECT_STREQ("r1", s.list[1].name);
                EXPECT_EQ(1u, s.list[1].reserved);
            }
            // A count of 0 goes with a null pointer, after an error as well as after an empty
            // listing.
            if (k.count == 0) {
                EXPECT_EQ(nullptr, s.list);
            }
        });
    }
}

TEST(SnapSessionParser, GrowthFailuresReleaseWhatWasRead)
{
    Block b("7.29.0", 0x072100);
    // The 1st growth is session s1, the 2nd and 3rd its LUNs, the 4th s2.
    for (int after = 0; after < 5; ++after) {
        SCOPED_TRACE(after);
        std::string text = "Name of the session: s1\nList of Target LUN Number: 1 2\nName of the session: s2\n"
                           "List of Target LUN Number: 3\n";
        Sessions s;
        // The argument is the number of growths that still succeed. With 0 the first session
        // already fails; with 4 both sessions and the LUNs of s1 exist, and the fifth growth, for
        // LUN 3 of s2, fails. Each stop must release everything made before it.
        zub::cil::set_listing_growth_failure(after);
        s.rc = SnapListSessionsOutputParser(&b.c, &text[0], nullptr, &s.list, &s.count, 0, 1);
        // Switched off straight after the call, as the setting outlives it and would otherwise
        // fail later listings.
        zub::cil::set_listing_growth_failure(-1);
        EXPECT_EQ(-101, s.rc);
        EXPECT_EQ(nullptr, s.list);
        EXPECT_EQ(0, s.count);
    }
}

TEST(SnapSessionCommand, TextsByRevisionAndVersion)
{
    // The doubled blanks are part of the expected text, because the commands are compared here
    // character by character and not word by word.
    const std::string base = " pictavo -listsessions -readfromcache -readssnapshot -readslun -totalwrites -cowwrites "
                             "-lunwrites -writeslargerthansize -cacheusage  -luns -tlunumber -snapshotsuid "
                             "-snapshotsname -creationtime -sessionstate -persistence  ";
    // An array at 0x0605FF or a CLI at 6.05.0 is enough to get the short text, whichever is older.
    // From 0x060600 with 6.06.0 the full text is built. "-consistent" needs both sides too: 6.17.0
    // lacks it on array 0x061200, while 7.29.0 has it on 0x061305. On array 0x061400 "-simulation"
    // is no longer sent. The reserved listing has its own fixed set of switches.
    struct Case {
        const char *cli;
        uint32_t revision;
        int reserved;
        std::string text;
    } cases[] = {
        {"7.29.0", 0x0605FF, 0, "pictavo -listsessions "},
        {"6.05.0", 0x072100, 0, "pictavo -listsessions "},
        {"7.29.0", 0x072100, 1, " pictavo -listsessions -reserved  -luns -tlunumber -snapshotsname  "},
        {"7.29.0", 0x061000, 0, base + " -simulation "},
        {"7.29.0", 0x061305, 0, base + " -simulation -consistent "},
        {"6.17.0", 0x061200, 0, base + " -simulation "},
        {"6.18.0", 0x061400, 0, base + "-consistent "},
        {"6.06.0", 0x060600, 0, base + " -simulation "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        Block b(k.cli, k.revision);
        char buffer[2048];
        ASSERT_EQ(0, SnapListSessionsConstructCmd(&b.c, nullptr, buffer, sizeof buffer, k.reserved));
        EXPECT_EQ(k.text, buffer);
    }
    // Arrays whose times are printed in universal time get the offset.
    Block b("7.29.0", 0x061303);
    b.c.interface_mask = 2;
    // Makes sure that this revision and mask do ask for the offset; the comparison below rests on
    // it.
    ASSERT_NE(0, addGMTOffset(&b.c));
    char buffer[2048];
    ASSERT_EQ(0, SnapListSessionsConstructCmd(&b.c, nullptr, buffer, sizeof buffer, 1));
    // The offset is taken from getGMTOffset, so the test holds in any time zone. The reserved text
    // ends in two blanks and the switch brings its own, which makes three.
    EXPECT_EQ(" pictavo -listsessions -reserved  -luns -tlunumber -snapshotsname   -GMTOFF " +
                  std::to_string(getGMTOffset()),
              buffer);
}

#ifdef FAKECLI_PATH

class SnapSessionOps : public snaptest::CliFixture {
protected:
    // Runs the public call and hands its list to s, which then releases it. The call returns the
    // list through a void pointer, so it passes through r. The pointer is taken over after a
    // failure too, which lets the tests check that it is null.
    int list(Sessions *s)
    {
        void *r = nullptr;
        s->rc = ZUB_CilSnapListSessions_na(&c, &r, &s->count);
        s->list = static_cast<T_ZUB_CIL_SNAP_SESSION *>(r);
        return s->rc;
    }
};

TEST_F(SnapSessionOps, FirstAndReservedRunsWithTheirLocks)
{
    // The reserved command holds -listsessions as well, so its narrower rule stands before the
    // general one.
    rules(json::array({{{"has", {"-reserved"}}, {"stdout", "Name of the session: r1\nList of Target LUN Number: 4\n"}},
                       {{"has", {"-listsessions"}}, {"stdout", "Name of the session: s1\n"}}}));
    Sessions s;
    ASSERT_EQ(0, list(&s));
    // The reserved sessions are appended to those of the first run, so s1 comes before r1, and
    // only r1 carries the flag.
    ASSERT_EQ(2, s.count);
    EXPECT_STREQ("s1", s.list[0].name);
    EXPECT_EQ(0u, s.list[0].reserved);
    EXPECT_STREQ("r1", s.list[1].name);
    EXPECT_EQ(1u, s.list[1].reserved);
    ASSERT_EQ(1u, s.list[1].lun_count);
    auto r = runs();
    ASSERT_EQ(2u, r.size());
    // The third word is the first one after the shared start of both commands, which makes it
    // enough to tell the full listing from the reserved one.
    EXPECT_EQ("-readfromcache", r[0].words.at(2));
    EXPECT_EQ(words("pictavo -listsessions -reserved -luns -tlunumber -snapshotsname"), r[1].words);
    EXPECT_FALSE(r[0].no_poll);
    EXPECT_TRUE(r[1].no_poll); // the first run set the group's bit
    // The first run polled under the write lock; the reserved one takes none.
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::rd, 2));
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 2));
    // One read lock and one write lock need two releases; a different count would mean a lock left
    // held or released twice.
    EXPECT_EQ(2, snaptest::spy_calls(snaptest::un, 2));
    EXPECT_EQ(0, snaptest::spy_other(2));
    EXPECT_NE(0u, polled[0] & ZUB_CilPolledBit(2));

    // Fresh data: no poll and no write lock.
    fake.clear_log();
    Sessions again;
    ASSERT_EQ(0, list(&again));
    // The spy's counts go on from the first listing: one more read lock makes 2, while the write
    // lock stays at 1.
    EXPECT_EQ(2, snaptest::spy_calls(snaptest::rd, 2));
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 2));
    r = runs();
    ASSERT_EQ(2u, r.size());
    EXPECT_TRUE(r[0].no_poll);
}

TEST_F(SnapSessionOps, SecondRunByTheRevisionRules)
{
    // One side below the limit is enough to leave out the reserved run; 6.06.0 with 0x060600 is
    // the lowest pair here that gets both. The single rule answers either run, so the test looks
    // at the number of runs and not at the sessions.
    struct Case {
        const char *cli;
        uint32_t revision;
        size_t runs;
    } cases[] = {{"6.05.0", 0x072100, 1}, {"7.29.0", 0x0605FF, 1}, {"6.06.0", 0x060600, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cli);
        fake.clear_log();
        std::snprintf(version, sizeof version, "%s", k.cli);
        c.array_revision = k.revision;
        rules(json::array({{{"has", {"-listsessions"}}, {"stdout", "Name of the session: s1\n"}}}));
        Sessions s;
        EXPECT_EQ(0, list(&s));
        auto r = runs();
        ASSERT_EQ(k.runs, r.size());
        if (k.runs == 1) {
            EXPECT_EQ(words("pictavo -listsessions"), r[0].words);
        }
    }
}

TEST_F(SnapSessionOps, FailedFirstParseAndEmptyReservedRun)
{
    // The first listing fails, the reserved one answers: its sessions only.
    rules(json::array({{{"has", {"-reserved"}}, {"stdout", "Name of the session: r1\n"}},
                       {{"has", {"-listsessions"}}, {"stdout", "Name of the session: s1\nSegmentation Fault\n"}}}));
    {
        // Session s1 was read before the crash line, but a failed listing gives up all its
        // sessions. The call still succeeds, because the second run answered.
        Sessions s;
        EXPECT_EQ(0, list(&s));
        ASSERT_EQ(1, s.count);
        EXPECT_STREQ("r1", s.list[0].name);
    }
    // No reserved sessions: the first listing's stay.
    rules(json::array({{{"has", {"-reserved"}}, {"stdout", "No online sessions exist.\nmore\n"}},
                       {{"has", {"-listsessions"}}, {"stdout", "Name of the session: s1\nName of the session: s2\n"}}}));
    {
        // An empty reserved listing is no error and must not clear the list it was asked to
        // extend.
        Sessions s;
        EXPECT_EQ(0, list(&s));
        ASSERT_EQ(2, s.count);
        EXPECT_STREQ("s2", s.list[1].name);
    }
    // The CLI dies of a signal in the reserved run: nothing is handed out.
    rules(json::array({{{"has", {"-reserved"}}, {"stdout", "Name of the session: r1\n"}, {"signal", "SEGV"}},
                       {{"has", {"-listsessions"}}, {"stdout", "Name of the session: s1\n"}}}));
    {
        Sessions s;
        // The output of both runs parses well, so the failure can come only from the way the
        // process ended. Both s1 and r1 have to be released.
        EXPECT_NE(0, list(&s));
        EXPECT_EQ(nullptr, s.list);
        EXPECT_EQ(0, s.count);
    }
}

// One std::free releases the whole list; unlike Sessions, it needs no library call. A null list is
// fine, as free ignores it.
struct Stats {
    T_ZUB_CIL_SNAP_SESSION_STAT *list = nullptr;
    int32_t count = 0;
    ~Stats() { std::free(list); }
};

TEST_F(SnapSessionOps, StatisticsOfBothSpsMerged)
{
    const char *addresses[] = {"10.0.0.1", "10.0.0.2"};
    c.sp_addresses[0] = addresses[0];
    c.sp_addresses[1] = addresses[1];
    // With this index and both addresses set, the statistics are read once through each SP, which
    // gives the two runs checked below.
    c.sp_index = 2;
    c.array_revision = 0x061300;
    // SP A reports 1 to 6 and SP B ten times as much, so each sum, 11 to 66, names its field and
    // shows that both SPs were added. The sessions onlyA and onlyB have no partner to be merged
    // with.
    const char *a_text = "Name of the session: s1\nReads from pictavo cache pool: 1\nReads from pictavo logical unit: 2\n"
                         "Reads from TLU: 3\nWrites that needed a COW: 4\nWrites to target logical unit: 5\n"
                         "Writes larger than chunk size: 6\nName of the session: onlyA\nReads from TLU: N/A\n";
    const char *b_text = "Name of the session: s1\nReads from pictavo cache pool: 10\nReads from pictavo logical unit: 20\n"
                         "Reads from TLU: 30\nWrites that needed a COW: 40\nWrites to target logical unit: 50\n"
                         "Writes larger than chunk size: 60\nName of the session: onlyB\n";
    // The rules go by address, so each SP gets its own text whichever run comes first.
    rules(json::array({{{"has", {"10.0.0.1", "-listsessions"}}, {"stdout", a_text}},
                       {{"has", {"10.0.0.2", "-listsessions"}}, {"stdout", b_text}}}));
    // Must exist before the call, since the command text is looked for in the trace written during
    // it.
    inqsupport::Capture cap(ZUB_DBG1);
    Stats s;
    void *r = nullptr;
    ASSERT_EQ(0, OverLoadedSnapSessionStat(&c, &r, &s.count, 1));
    s.list = static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(r);
    // Sessions are matched by name: s1 is one record, onlyA follows it, and onlyB is added at the
    // end when the second SP is read.
    ASSERT_EQ(3, s.count);
    EXPECT_STREQ("s1", s.list[0].name);
    EXPECT_EQ(11u, s.list[0].cache_pool_reads);
    EXPECT_EQ(22u, s.list[0].snapshot_reads);
    EXPECT_EQ(33u, s.list[0].target_reads);
    EXPECT_EQ(44u, s.list[0].cow_writes);
    EXPECT_EQ(55u, s.list[0].target_writes);
    EXPECT_EQ(66u, s.list[0].large_writes);
    EXPECT_EQ(0u, s.list[0].further);
    EXPECT_STREQ("onlyA", s.list[1].name);
    // "N/A" is stored as all ones. No value of SP B is added to it, because that SP doesn't list
    // onlyA.
    EXPECT_EQ(~0ull, s.list[1].target_reads);
    EXPECT_STREQ("onlyB", s.list[2].name);
    auto runs_seen = runs();
    ASSERT_EQ(2u, runs_seen.size());
    EXPECT_EQ(words("pictavo -listsessions -readfromcache -readssnapshot -readslun -lunwrites -cowwrites "
                    "-writeslargerthansize"),
              runs_seen[0].words);
    // Two blanks after the feature word; no lock taken.
    EXPECT_NE(std::string::npos, cap.text().find("pictavo  -listsessions -readfromcache")) << cap.text();
    EXPECT_EQ(0, snaptest::spy_other(-1));
    EXPECT_EQ(0x80000u, c.line_trace_category);
}

TEST_F(SnapSessionOps, StatisticsFailuresHandOutNothing)
{
    // The last case is a success, yet it must return the same null list and zero count as the
    // failures. "12x" is refused for the letter after its digits and not read as 12.
    struct Case {
        json rule;
        int rc;
    } cases[] = {
        {{{"stdout", "Name of the session: s1\nSegmentation Fault\n"}}, -16052},
        {{{"stdout", "This version of Core Software does not support Pictavo\n"}}, -16016},
        {{{"stdout", "Name of the session: s1\nReads from TLU: 12x\n"}}, -112},
        {{{"stdout", "No online sessions exist.\n"}}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rule.dump());
        // The rule names no words to look for, so it answers whatever command is run.
        rules(json::array({k.rule}));
        Stats s;
        void *r = &s; // overwritten at entry
        // Neither starting value may survive: a call that left r or the count alone would fail the
        // checks below.
        s.count = 7;
        EXPECT_EQ(k.rc, ZUB_CilSnapSessionStat_na(&c, &r, &s.count));
        s.list = static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(r);
        EXPECT_EQ(nullptr, s.list);
        EXPECT_EQ(0, s.count);
    }
}

#endif

} // namespace
