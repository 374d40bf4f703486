// The transaction log: replay after a process ends without committing, the
// 720-minute commit on the virtual clock, boot times, stale and corrupt logs.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "emu_root.h"
#include "ldb_fixture.h"
#include "plat/plat_clock.h"
#include "plat/plat_host.h"

namespace ldbtest {
namespace {

using Map = std::map<std::string, std::string>;

constexpr uint32_t kUpd = QEM_LDB_UPDATE | QEM_LDB_XLOG;

class LdbLogTest : public LdbTest {
public:
    // In a child: open with a log, run the changes, end without commit or close.
    void crashAfter(const std::string &tbl, const std::function<void(QEM_LDB *)> &changes, uint32_t extra = 0)
    {
        int st = inqsupport::in_child([&] {
            QEM_LDB *h = nullptr;
            if (qemLdbOpen(db_.c_str(), tbl.c_str(), kUpd | QEM_LDB_CREATE | extra, nullptr, 0, nullptr, 0, &h) != 0)
                return 1;
            QEM_LDB_ATTRS a;
            qemLdbGetTableAttrs(h, &a);
            if (!(a.nFlags & QEM_LDB_ATTR_XLOG))
                return 2;
            changes(h);
            return ::testing::Test::HasFailure() ? 3 : 0;
        });
        ASSERT_EQ(st, 0);
    }
    Map reopen(const std::string &tbl, uint32_t flags = kUpd)
    {
        QEM_LDB *h = open(tbl, flags);
        if (h == nullptr)
            return {{"<open failed>", ""}};
        Map m = contents(h);
        EXPECT_EQ(qemLdbClose(&h, 0), 0);
        return m;
    }
    // The log file's words (host order).
    uint32_t logWord(const std::string &tbl, size_t off)
    {
        std::string l = inqsupport::read_file(path(tbl) + "#xlog");
        uint32_t v = 0;
        if (l.size() >= off + 4)
            memcpy(&v, l.data() + off, 4);
        return v;
    }
    void patchLog(const std::string &tbl, size_t off, const void *bytes, size_t n)
    {
        FILE *f = std::fopen((path(tbl) + "#xlog").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(off), SEEK_SET);
        std::fwrite(bytes, 1, n, f);
        std::fclose(f);
    }
};

void threeChanges(QEM_LDB *h)
{
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k1", "v1"), 0);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k2", "v2"), 0);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k3", "v3"), 0);
}

TEST_F(LdbLogTest, ChangesOfAProcessThatEndsWithoutCommitAreReplayed)
{
    QEM_LDB *h = open("rep", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "old", "x");
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "gone", "x");
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    crashAfter("rep", [](QEM_LDB *g) {
        threeChanges(g);
        const unsigned char bin[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(qemLdbInsert(g, 0, QEM_LDB_BINARY, sizeof bin, "bin", bin), 0);
        EXPECT_EQ(qemLdbDeleteRecs(g, "gone", 0), 0);
        QEM_LDB_REC r;
        EXPECT_EQ(qemLdbLookupRec(g, "k2", nullptr, &r), 0);
        r.pValue = "changed";
        EXPECT_EQ(qemLdbUpdateRec(g, &r, QEM_LDB_OP_REPLACE), 0);
        EXPECT_EQ(qemLdbLookupRec(g, "k3", nullptr, &r), 0);
        r.pszKey = "k4";
        EXPECT_EQ(qemLdbUpdateRec(g, &r, QEM_LDB_OP_REPLACE), 0);
        EXPECT_EQ(qemLdbCommit(g), 0); // within 720 minutes: only the log
    });
    EXPECT_EQ(fileSize(path("rep")), 377 + 26 + 27); // the file was not written
    Map fileOnly = {{"gone", "x"}, {"old", "x"}};
    EXPECT_EQ(reopen("rep", 0), fileOnly); // readers see the file only
    Map want = {{"bin", std::string("\1\2\3\4\5\6\7\10\11", 9)}, {"k1", "v1"}, {"k2", "changed"}, {"k4", "v3"}, {"old", "x"}};
    EXPECT_EQ(reopen("rep"), want); // replayed, then written by the close
    EXPECT_EQ(reopen("rep", 0), want);
}

TEST_F(LdbLogTest, CommitWritesAtMostEvery720MinutesWithALog)
{
    plat_vclock_install(static_cast<int64_t>(time(nullptr)) * 1000000000LL);
    QEM_LDB *h = open("slow", kUpd | QEM_LDB_CREATE);
    QEM_LDB *n = open("fast", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "ab", "xyz");
    qemLdbInsert(n, 0, QEM_LDB_TEXT, 0, "ab", "xyz");
    ASSERT_EQ(qemLdbCommit(h), 0);
    ASSERT_EQ(qemLdbCommit(n), 0);
    EXPECT_EQ(fileSize(path("slow")), 377);
    EXPECT_EQ(fileSize(path("fast")), 404);
    plat_vclock_advance(719LL * 60 * 1000000000LL);
    ASSERT_EQ(qemLdbCommit(h), 0);
    EXPECT_EQ(fileSize(path("slow")), 377);
    plat_vclock_advance(2LL * 60 * 1000000000LL);
    ASSERT_EQ(qemLdbCommit(h), 0);
    EXPECT_EQ(fileSize(path("slow")), 404);
    EXPECT_EQ(logWord("slow", 12), 0u); // the log was emptied
    qemLdbClose(&h, 0);
    qemLdbClose(&n, 0);
    plat_vclock_remove();
}

TEST_F(LdbLogTest, AFullLogWritesTheTable)
{
    crashAfter("full", [](QEM_LDB *g) {
        std::string v(1000, 'v');
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(qemLdbInsert(g, 0, QEM_LDB_TEXT, 0, ("k" + std::to_string(i)).c_str(), v.c_str()), 0);
    });
    // 1024 bytes a record in the log: 63 fit, the 64th wrote the table.
    EXPECT_GT(fileSize(path("full")), 377 + 60 * 1000);
    Map m = reopen("full");
    EXPECT_EQ(m.size(), 100u);
}

TEST_F(LdbLogTest, BootTimesAndChangeNumbersDecideTheReplay)
{
    inqsupport::TempDir root("qem_ldb_host_");
    ::mkdir((root.path() + "/.plat").c_str(), 0755);
    auto setBoot = [&](const std::string &t) {
        writeBytes(root.path() + "/.plat/host.json.new", "{\"boottime\": \"" + t + "\"}");
        ::rename((root.path() + "/.plat/host.json.new").c_str(), (root.path() + "/.plat/host.json").c_str());
    };
    setBoot("1798675200");
    inqsupport::HostRoot host(root.path());
    ASSERT_EQ(plat_boot_time(), 1798675200LL);

    crashAfter("boot", threeChanges);
    EXPECT_EQ(logWord("boot", 8), 1798675200u);
    EXPECT_EQ(logWord("boot", 0), 0x584C4F49u);
    // The host rebooted: the log's number still matches the table, so it replays.
    setBoot("1798700000");
    Map want = {{"k1", "v1"}, {"k2", "v2"}, {"k3", "v3"}};
    EXPECT_EQ(reopen("boot"), want);

    // A log whose number is not the table's is stale.
    crashAfter("stale", threeChanges);
    QEM_LDB *h = open("stale", QEM_LDB_UPDATE); // written without its log: a new number
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "other", "o");
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    Map other = {{"other", "o"}};
    EXPECT_EQ(reopen("stale"), other);

    // 0x8000 starts with an empty log.
    crashAfter("empty", threeChanges);
    EXPECT_EQ(reopen("empty", kUpd | QEM_LDB_XLOG_EMPTY), Map{});

    // Without a known boot time no log is kept.
    setBoot("999");
    h = open("noboot", kUpd | QEM_LDB_CREATE);
    QEM_LDB_ATTRS a;
    ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
    EXPECT_EQ(a.nFlags & QEM_LDB_ATTR_XLOG, 0u);
    qemLdbClose(&h, 0);
    EXPECT_FALSE(exists(path("noboot") + "#xlog"));
}

TEST_F(LdbLogTest, CorruptLogsAreResetOrStopAtTheFirstBadRecord)
{
    // Three records "k1".."k3" with "v1".."v3": 24 bytes each from offset 24
    // (16-byte head, key and NUL, value at 19, 3 bytes, padded to 8).
    struct Case {
        const char *name;
        size_t off;
        std::vector<uint8_t> bytes;
        Map want;
        bool reset;
    };
    const Map none, first = {{"k1", "v1"}}, all = {{"k1", "v1"}, {"k2", "v2"}, {"k3", "v3"}};
    auto le = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        memcpy(b.data(), &v, 4);
        return b;
    };
    const std::vector<Case> cases = {
        {"intact", 0, {}, all, false},
        {"magic", 0, le(0x12345678), none, true},
        {"version", 16, le(0x20000), none, true},
        {"used", 12, le(65513), none, true},
        {"type", 48 + 8, {7}, first, false},
        {"alignment", 48 + 8, {1, 19}, first, false}, // binary with a value offset not a multiple of 4
        {"offset", 48 + 12, le(1000), first, false},
        {"key", 48 + 16, {'k', '2', 'x', 'x'}, first, false},
        {"shortused", 12, le(40), first, false}, // the second record lies beyond the used length
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string t = "bad" + std::to_string(i++);
        crashAfter(t, threeChanges);
        ASSERT_EQ(logWord(t, 12), 72u);
        if (!c.bytes.empty())
            patchLog(t, c.off, c.bytes.data(), c.bytes.size());
        QEM_LDB *h = open(t, kUpd);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(contents(h), c.want);
        if (c.reset) {
            EXPECT_EQ(logWord(t, 0), 0x584C4F49u);
            EXPECT_EQ(logWord(t, 16), 0x10000u);
            EXPECT_EQ(logWord(t, 12), 0u);
        }
        qemLdbClose(&h, 0);
    }
}

TEST_F(LdbLogTest, DiscardedChangesStayDiscarded)
{
    QEM_LDB *h = open("disc", kUpd | QEM_LDB_CREATE);
    threeChanges(h);
    ASSERT_EQ(qemLdbClose(&h, QEM_LDB_CLOSE_DISCARD), 0);
    EXPECT_EQ(reopen("disc"), Map{});
}

TEST_F(LdbLogTest, AFailedFinalWriteCanKeepTheHandle)
{
    QEM_LDB *h = open("keep", kUpd | QEM_LDB_CREATE);
    threeChanges(h);
    // The temporary file cannot be created while a directory has its name.
    ASSERT_EQ(::mkdir((path("keep") + "#").c_str(), 0755), 0);
    int rc = qemLdbClose(&h, QEM_LDB_CLOSE_KEEP_OPEN);
    EXPECT_NE(rc, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(::rmdir((path("keep") + "#").c_str()), 0);
    ASSERT_EQ(qemLdbClose(&h, QEM_LDB_CLOSE_KEEP_OPEN), 0);
    Map all = {{"k1", "v1"}, {"k2", "v2"}, {"k3", "v3"}};
    EXPECT_EQ(reopen("keep", 0), all);

    // Without bit 1 the handle goes, and the log still holds the changes.
    h = open("keep2", kUpd | QEM_LDB_CREATE);
    threeChanges(h);
    ASSERT_EQ(::mkdir((path("keep2") + "#").c_str(), 0755), 0);
    EXPECT_NE(qemLdbClose(&h, 0), 0);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(::rmdir((path("keep2") + "#").c_str()), 0);
    EXPECT_EQ(reopen("keep2"), all);
}

} // namespace
} // namespace ldbtest
