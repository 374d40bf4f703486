// The snapshot-capable LUN, snapshot and rollback listings: name lists,
// records and counters in memory and from a stream, the reserved second
// run, the snapshot listing's write lock, and the rollback gate.

#include "snaplist_test_support.h"

namespace {

using snaptest::Block;
using nlohmann::json;

std::vector<std::string> lun_names(const std::string &text, int *rc, int mode_wanted = -1)
{
    std::vector<std::string> out;
    Block b("7.29.0", 0x072100);
    snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
        if (mode_wanted >= 0 && mode != mode_wanted)
            return;
        T_ZUB_CIL_SNAPABLE_LUN *list = nullptr;
        int32_t count = 0;
        *rc = SnapListLunsOutputParser(&b.c, t, stream, &list, &count, mode);
        std::vector<std::string> got;
        for (int32_t i = 0; i < count; ++i)
            got.push_back(list[i].name);
        std::free(list);
        if (mode == 1)
            out = got;
        else
            EXPECT_EQ(out, got) << "the stream reads as the text does";
    });
    return out;
}

TEST(SnapLunParser, NameListsAndSingleNames)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"Name: lun_a, lun_b, lun_c,\nend\n", {"lun_a", "lun_b", "lun_c"}},
        {"LUN Name 7\nend\n", {"7"}},
        {"Name: one,two, three\nend\n", {"one", "three"}},
        {"Name: one,two\nend\n", {"one"}},
        {"Name: " + std::string(80, 'x') + "\nend\n", {std::string(67, 'x')}},
        // The last line without its line end is not read.
        {"Name: a\nName: b", {"a"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        int rc = 1;
        EXPECT_EQ(k.names, lun_names(k.text, &rc));
        EXPECT_EQ(0, rc);
    }
    int rc = 0;
    lun_names("This version of Core Software does not support Pictavo\n", &rc);
    EXPECT_EQ(-16016, rc);
}

struct Snaps {
    T_ZUB_CIL_SNAPSHOT *list = nullptr;
    int32_t count = 0;
    ~Snaps() { std::free(list); }
};

TEST(SnapListParser, RecordsByKind)
{
    Block b("7.29.0", 0x072100);
    const std::string text = "Pictavo logical unit name: snap1\n"
                             "Pictavo logical unit ID: 60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:0A\n"
                             "Target Logical Unit: 12\n"
                             "State: Active\n"
                             "Session Name: sess1\n"
                             "Is Reserved: Yes\n"
                             "Pictavo logical unit name: snap2\n"
                             "Name: sess2\n"
                             "State: Inactive\n";
    struct Case {
        int kind;
        uint32_t reserved2;
    } cases[] = {{0, 0}, {1, 1}, {3, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
            Snaps s;
            ASSERT_EQ(0, SnapListOutputParser(&b.c, t, stream, &s.list, &s.count, k.kind, mode));
            ASSERT_EQ(2, s.count);
            EXPECT_STREQ("snap1", s.list[0].snapshot_name);
            EXPECT_EQ(0x0Au, s.list[0].uid[15]);
            EXPECT_EQ(0x60u, s.list[0].uid[0]);
            EXPECT_EQ(12u, s.list[0].target_lun);
            EXPECT_EQ(2u, s.list[0].state);
            EXPECT_STREQ("sess1", s.list[0].session_name);
            EXPECT_EQ(1u, s.list[0].reserved);
            EXPECT_STREQ("snap2", s.list[1].snapshot_name);
            EXPECT_STREQ("sess2", s.list[1].session_name);
            EXPECT_EQ(3u, s.list[1].state);
            EXPECT_EQ(k.reserved2, s.list[1].reserved);
        });
    }
    // The reserved listing's records carry no state of their own.
    std::string reserved = "Pictavo logical unit name: r1\n";
    Snaps s;
    ASSERT_EQ(0, SnapListOutputParser(&b.c, &reserved[0], nullptr, &s.list, &s.count, 1, 1));
    ASSERT_EQ(1, s.count);
    EXPECT_EQ(0x7FFFFFFFu, s.list[0].state);
}

TEST(SnapListParser, UnknownLinesFailTheListing)
{
    Block b("7.29.0", 0x072100);
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"Pictavo logical unit name: s\nsomething else\n", -16027},
        {"Target Logical Unit: 5\nPictavo logical unit name: s\n", -16027}, // no record yet
        {"This version of Core Software does not support Pictavo\n", -16016},
        {"Pictavo logical unit name: s\nPictavo logical unit ID: zz\n", -16000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Snaps s;
            EXPECT_EQ(k.rc, SnapListOutputParser(&b.c, t, stream, &s.list, &s.count, 0, mode));
            EXPECT_EQ(nullptr, s.list);
            EXPECT_EQ(0, s.count);
        });
    }
}

struct Rollbacks {
    T_ZUB_CIL_SNAP_ROLLBACK *list = nullptr;
    int32_t count = 0;
    ~Rollbacks() { ZUB_CilSnapRollbackListFree(nullptr, list, count); }
};

TEST(SnapRollbackParser, CountersAndMessages)
{
    Block b("7.29.0", 0x072100);
    const std::string text = "Name of the session: s1\n"
                             "Session Rollback Rate: Medium\n"
                             "Percent Rolled Back: 42\n"
                             "Number of Blocks Read: 1\n"
                             "Number of Blocks Written: 2\n"
                             "Number of Chunks Complete: 3\n"
                             "Chunks Flushed: 4\n"
                             "Number of Chunks Incomplete: 5\n"
                             "Chunks Invalidated: 6\n"
                             "Host Read Requests: 7\n"
                             "Host Write Requests: 8\n"
                             "Spanning Host Read Requests: 9\n"
                             "Spanning Host Write Requests: N/A\n"
                             "Name of the session: s2\n"
                             "Session RollBack Rate: High\n";
    snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
        Rollbacks r;
        ASSERT_EQ(0, SnapRollbackListOutputParser(&b.c, t, stream, &r.list, &r.count, mode));
        ASSERT_EQ(2, r.count);
        const T_ZUB_CIL_SNAP_ROLLBACK &a = r.list[0];
        EXPECT_STREQ("s1", a.session_name);
        EXPECT_EQ(2u, a.rate);
        EXPECT_EQ(42u, a.percent_rolled_back);
        EXPECT_EQ(1u, a.blocks_read);
        EXPECT_EQ(2u, a.blocks_written);
        EXPECT_EQ(3u, a.chunks_complete);
        EXPECT_EQ(4u, a.chunks_flushed);
        EXPECT_EQ(5u, a.chunks_incomplete);
        EXPECT_EQ(6u, a.chunks_invalidated);
        EXPECT_EQ(7u, a.host_read_requests);
        EXPECT_EQ(8u, a.host_write_requests);
        EXPECT_EQ(9u, a.spanning_read_requests);
        EXPECT_EQ(~0ull, a.spanning_write_requests);
        EXPECT_EQ(3u, r.list[1].rate);
    });
    // A spanning line leaves the plain counter alone.
    std::string spanning = "Name of the session: s\nSpanning Host Read Requests: 11\n";
    Rollbacks one;
    ASSERT_EQ(0, SnapRollbackListOutputParser(&b.c, &spanning[0], nullptr, &one.list, &one.count, 1));
    EXPECT_EQ(11u, one.list[0].spanning_read_requests);
    EXPECT_EQ(0u, one.list[0].host_read_requests);

    struct Case {
        const char *text;
        int rc;
        int32_t count;
    } cases[] = {
        {"No snap session is in the process of rolling back.\n", 0, 0},
        {"No snap session on this SP is in the process of rolling back.\n", 0, 0},
        {"Name of the session: s\nwhat is this\n", -16027, 0},
        {"Host Read Requests: 5\n", -16027, 0}, // before any session
        {"This version of Core Software does not support RollBack\n", -16016, 0},
        {"Cannot access device\n", -16071, 0},
        {"SP not found\n", -16077, 0},
        {"Session does not exist.\n", -16448, 0},
        {"Name of the session: s\nChunks Flushed: 12a\n", -112, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Rollbacks r;
            EXPECT_EQ(k.rc, SnapRollbackListOutputParser(&b.c, t, stream, &r.list, &r.count, mode));
            EXPECT_EQ(k.count, r.count);
        });
    }
}

#ifdef FAKECLI_PATH

class SnapListOps : public snaptest::CliFixture {
protected:
    int snaps(Snaps *s, int with_reserved)
    {
        void *r = nullptr;
        const int rc = ZUB_CilSnapList_na(&c, &r, &s->count, with_reserved);
        s->list = static_cast<T_ZUB_CIL_SNAPSHOT *>(r);
        return rc;
    }
};

TEST_F(SnapListOps, ReservedSnapshotsInASecondRun)
{
    rules(json::array({{{"has", {"-reserved"}}, {"stdout", "Pictavo logical unit name: r1\n"}},
                       {{"has", {"-listsnapshots"}}, {"stdout", "Pictavo logical unit name: n1\nState: Active\n"}}}));
    std::snprintf(version, sizeof version, "6.06.0");
    c.array_revision = 0x060600;
    Snaps s;
    ASSERT_EQ(0, snaps(&s, 1));
    ASSERT_EQ(2, s.count);
    EXPECT_STREQ("n1", s.list[0].snapshot_name);
    EXPECT_EQ(0u, s.list[0].reserved);
    EXPECT_STREQ("r1", s.list[1].snapshot_name);
    EXPECT_EQ(1u, s.list[1].reserved);
    EXPECT_EQ(0x7FFFFFFFu, s.list[1].state);
    auto r = runs();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(words("pictavo -listsnapshots"), r[0].words);
    EXPECT_EQ(words("pictavo -listsnapshots -reserved"), r[1].words);
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 2));

    // Show-all: one run, whatever the caller asks for.
    fake.clear_log();
    c.show_all = 1;
    Snaps all;
    ASSERT_EQ(0, snaps(&all, 1));
    r = runs();
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(words("pictavo -listsnapshots -showall"), r[0].words);
    // Fresh data and still the write lock; the CLI is told not to poll.
    EXPECT_EQ(2, snaptest::spy_calls(snaptest::wr, 2));
    EXPECT_TRUE(r[0].no_poll);
    EXPECT_EQ(0, snaptest::spy_other(2));
}

TEST_F(SnapListOps, NoReservedRunUnlessAskedAndOffered)
{
    struct Case {
        const char *cli;
        uint32_t revision;
        int with_reserved;
    } cases[] = {{"6.06.0", 0x060600, 0}, {"6.05.0", 0x060600, 1}, {"6.06.0", 0x0605FF, 1}};
    rules(json::array({{{"has", {"-listsnapshots"}}, {"stdout", "Pictavo logical unit name: n1\n"}}}));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cli);
        fake.clear_log();
        std::snprintf(version, sizeof version, "%s", k.cli);
        c.array_revision = k.revision;
        Snaps s;
        EXPECT_EQ(0, snaps(&s, k.with_reserved));
        EXPECT_EQ(1u, runs().size());
    }
}

TEST_F(SnapListOps, LunAndRollbackListings)
{
    rules(json::array({{{"has", {"-listsnapableluns"}}, {"stdout", "Name: a, b\n"}},
                       {{"has", {"-listrollback"}}, {"stdout", "Name of the session: s1\nChunks Flushed: 3\n"}}}));
    void *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilSnapListLuns_na(&c, &r, &n));
    ASSERT_EQ(2, n);
    EXPECT_STREQ("b", static_cast<T_ZUB_CIL_SNAPABLE_LUN *>(r)[1].name);
    std::free(r);
    // A hostile session name is one word of the command and nothing more.
    const std::string hostile = "s\"; touch /tmp/snaplist_pwned; echo \"";
    ASSERT_EQ(0, ZUB_CilSnapRollbackList_na(&c, hostile.c_str(), &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(3u, static_cast<T_ZUB_CIL_SNAP_ROLLBACK *>(r)[0].chunks_flushed);
    ZUB_CilSnapRollbackListFree(nullptr, static_cast<T_ZUB_CIL_SNAP_ROLLBACK *>(r), n);
    EXPECT_NE(0, ::access("/tmp/snaplist_pwned", F_OK));
    auto runs_seen = runs();
    ASSERT_EQ(2u, runs_seen.size());
    EXPECT_EQ(words("pictavo -listsnapableluns"), runs_seen[0].words);
    EXPECT_EQ((std::vector<std::string>{"pictavo", "-listrollback", "-name", hostile}), runs_seen[1].words);
    // Both polled once under group 2's write lock: the second found the bit set.
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 2));

    // The gate: nothing runs on old CLIs or arrays.
    fake.clear_log();
    std::snprintf(version, sizeof version, "6.04.0");
    EXPECT_EQ(-16016, ZUB_CilSnapRollbackList_na(&c, nullptr, &r, &n));
    std::snprintf(version, sizeof version, "7.29.0");
    c.array_revision = 0x0604FF;
    EXPECT_EQ(-16016, ZUB_CilSnapRollbackList_na(&c, nullptr, &r, &n));
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(nullptr, r);
}

#endif

} // namespace
