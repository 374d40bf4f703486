// Crash safety: a forked updater inserts, replaces and deletes, acknowledging
// each change once it is durable; it is killed with SIGKILL inside the table
// write or at random moments, and the reopened table must hold every
// acknowledged change.
#include <stdlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_harness.h"
#include "ldb_fixture.h"
#include "opbldb_int.h"

namespace ldbtest {
namespace {

using Map = std::map<std::string, std::string>;

constexpr int kOps = 60;
constexpr int kCommitEvery = 3;

struct Op {
    bool del;
    std::string key, value;
};

// Changes 0..kOps-1: inserts and replacements of 23 keys, every fifth a deletion.
Op opAt(int i)
{
    Op o;
    o.key = "k" + std::to_string((i * 7) % 23);
    o.del = i % 5 == 3;
    o.value = std::string(1500 + i % 13, static_cast<char>('a' + i % 26)) + std::to_string(i);
    return o;
}

Map modelAfter(int n)
{
    Map m;
    for (int i = 0; i < n && i < kOps; ++i) {
        Op o = opAt(i);
        if (o.del)
            m.erase(o.key);
        else
            m[o.key] = o.value;
    }
    return m;
}

inqsupport::CrashWorker::Child *g_child = nullptr;
int g_hookPoint = 0;
bool g_armed = false;

void crashHook(int point)
{
    if (g_armed && point == g_hookPoint && g_child != nullptr)
        g_child->at_hook(point);
}

class LdbCrashTest : public LdbTest {
public:
    // The updater: with a log each change is acknowledged as it returns (it
    // is then in the mapped log); without one each commit acknowledges the
    // changes before it.
    void updater(inqsupport::CrashWorker::Child &c, bool log, const std::string &tbl, int hookPoint,
                 uint32_t extra = 0)
    {
        g_child = &c;
        g_hookPoint = hookPoint;
        g_armed = false;
        iqemLdbSetTestHook(hookPoint != 0 ? crashHook : nullptr);
        QEM_LDB *h = nullptr;
        uint32_t flags = QEM_LDB_UPDATE | QEM_LDB_CREATE | (log ? QEM_LDB_XLOG : 0) | extra;
        if (qemLdbOpen(db_.c_str(), tbl.c_str(), flags, nullptr, 0, nullptr, 0, &h) != 0)
            ::_exit(20);
        g_armed = true;
        for (int i = 0; i < kOps; ++i) {
            Op o = opAt(i);
            int rc = o.del ? qemLdbDeleteRecs(h, o.key.c_str(), QEM_LDB_SEL_EXACT)
                           : qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, o.key.c_str(), o.value.c_str());
            if (rc != 0)
                ::_exit(21);
            if (log) {
                c.ack(i + 1);
            } else if ((i + 1) % kCommitEvery == 0) {
                if (qemLdbCommit(h) != 0)
                    ::_exit(22);
                c.ack(i + 1);
            }
        }
        if (qemLdbClose(&h, 0) != 0)
            ::_exit(23);
        c.ack(kOps);
    }

    // The reopened table equals the state after the acknowledged changes, or
    // after the change (log) or commit (none) that was under way.
    void checkSurvivors(bool log, const std::string &tbl, int64_t acked)
    {
        int a = acked < 0 ? 0 : static_cast<int>(acked);
        int next = log ? a + 1 : (a / kCommitEvery + 1) * kCommitEvery;
        QEM_LDB *h = open(tbl, QEM_LDB_UPDATE | QEM_LDB_XLOG);
        ASSERT_NE(h, nullptr);
        Map got = contents(h);
        EXPECT_EQ(qemLdbClose(&h, 0), 0);
        bool ok = got == modelAfter(a) || got == modelAfter(next);
        EXPECT_TRUE(ok) << "acknowledged " << a << " changes; the table holds " << got.size() << " records";
        // What survived is on disk now for any reader.
        h = open(tbl, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(contents(h), got);
        qemLdbClose(&h, 0);
    }
};

TEST_F(LdbCrashTest, KilledInsideTheTableWrite)
{
    struct Case {
        bool log;
        int point;
        uint32_t flags;
    };
    // In place (0x200) the table file itself is overwritten: killed with the
    // new header before the old records, or before the file is cut to length.
    const std::vector<Case> cases = {
        {true, QEM_LDB_HOOK_TEMP_WRITTEN, 0},
        {true, QEM_LDB_HOOK_BEFORE_RENAME, 0},
        {true, QEM_LDB_HOOK_AFTER_RENAME, 0},
        {true, QEM_LDB_HOOK_BEFORE_CLEAR, 0},
        {false, QEM_LDB_HOOK_TEMP_WRITTEN, 0},
        {false, QEM_LDB_HOOK_BEFORE_RENAME, 0},
        {false, QEM_LDB_HOOK_AFTER_RENAME, 0},
        {true, QEM_LDB_HOOK_TABLE_REWRITING, QEM_LDB_IN_PLACE},
        {true, QEM_LDB_HOOK_BEFORE_CLEAR, QEM_LDB_IN_PLACE},
        {false, QEM_LDB_HOOK_TEMP_WRITTEN, QEM_LDB_IN_PLACE},
        {false, QEM_LDB_HOOK_TABLE_REWRITING, QEM_LDB_IN_PLACE},
        {false, QEM_LDB_HOOK_TABLE_REWRITTEN, QEM_LDB_IN_PLACE},
    };
    for (const auto &c : cases) {
        std::string tbl = std::string(c.log ? "log" : "nolog") + (c.flags ? "p" : "") + std::to_string(c.point);
        SCOPED_TRACE(tbl);
        inqsupport::CrashWorker w(
            [&](inqsupport::CrashWorker::Child &ch) { updater(ch, c.log, tbl, c.point, c.flags); });
        ASSERT_TRUE(w.started());
        ASSERT_TRUE(w.kill_at_hook(c.point)) << "the write never reached the hook";
        EXPECT_LT(w.last_ack(), kOps);
        checkSurvivors(c.log, tbl, w.last_ack());
    }
}

TEST_F(LdbCrashTest, KilledAtRandomMoments)
{
    std::mt19937 rng(20261227);
    int i = 0;
    for (uint32_t flags : {0u, uint32_t(QEM_LDB_IN_PLACE)})
    for (bool log : {true, false}) {
        for (int round = 0; round < 8; ++round) {
            std::string tbl = std::string(log ? "rlog" : "rnolog") + std::to_string(i++);
            SCOPED_TRACE(tbl);
            int64_t k = 1 + static_cast<int64_t>(rng() % (log ? 55 : 18));
            unsigned us = rng() % 3000;
            inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &ch) { updater(ch, log, tbl, 0, flags); });
            ASSERT_TRUE(w.started());
            w.kill_after(k, us);
            checkSurvivors(log, tbl, w.last_ack());
        }
    }
}

TEST_F(LdbCrashTest, AnUnkilledUpdaterLeavesEveryChange)
{
    for (bool log : {true, false}) {
        std::string tbl = log ? "whole" : "wholenolog";
        inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &ch) { updater(ch, log, tbl, 0); });
        ASSERT_TRUE(w.started());
        EXPECT_EQ(w.wait_end(), 0);
        EXPECT_TRUE(w.finished());
        EXPECT_EQ(w.last_ack(), kOps);
        QEM_LDB *h = open(tbl, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(contents(h), modelAfter(kOps));
        qemLdbClose(&h, 0);
    }
}

// Workers that read a counter, raise it and write it back with a 20 KB
// record, committing in place each time, killed at random moments: the
// table always opens and holds the last acknowledged count or the next.
TEST_F(LdbCrashTest, InPlaceCounterSurvivesRandomKills)
{
    std::mt19937 rng(87);
    const std::string pad(20000, 'p');
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        int64_t before = -1;
        {
            QEM_LDB *h = open("counter", QEM_LDB_CREATE);
            ASSERT_NE(h, nullptr);
            QEM_LDB_REC r;
            if (qemLdbLookupRec(h, "n", nullptr, &r) == 0)
                before = strtoll(static_cast<const char *>(r.pValue), nullptr, 10);
            qemLdbClose(&h, 0);
        }
        inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &c) {
            for (;;) {
                QEM_LDB *h = nullptr;
                if (qemLdbOpen(db_.c_str(), "counter", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_IN_PLACE, nullptr, 0,
                               nullptr, 0, &h) != 0)
                    ::_exit(20);
                QEM_LDB_REC r;
                long long n = qemLdbLookupRec(h, "n", nullptr, &r) == 0
                                  ? strtoll(static_cast<const char *>(r.pValue), nullptr, 10)
                                  : 0;
                std::string v = std::to_string(n + 1);
                if (qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "n", v.c_str()) != 0 ||
                    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "pad", (pad + v).c_str()) != 0 || qemLdbCommit(h) != 0 ||
                    qemLdbClose(&h, 0) != 0)
                    ::_exit(21);
                c.ack(n + 1);
            }
        });
        ASSERT_TRUE(w.started());
        w.kill_after(1 + static_cast<int64_t>(rng() % 3), rng() % 4000);
        int rc = -1;
        QEM_LDB *h = open("counter", 0, &rc);
        ASSERT_NE(h, nullptr) << "code " << rc;
        QEM_LDB_REC r;
        ASSERT_EQ(qemLdbLookupRec(h, "n", nullptr, &r), 0);
        int64_t n = strtoll(static_cast<const char *>(r.pValue), nullptr, 10);
        EXPECT_GE(n, w.last_ack());
        EXPECT_LE(n, w.last_ack() + 1);
        EXPECT_GT(n, before);
        qemLdbClose(&h, 0);
    }
}

} // namespace
} // namespace ldbtest
