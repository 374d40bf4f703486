// The update lock across processes and threads, and the limit of the file
// layer's synchronized open.
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "ldb_fixture.h"

namespace ldbtest {
namespace {

class LdbLockTest : public LdbTest {};

TEST_F(LdbLockTest, SecondUpdaterInAnotherProcessWaitsOrIsRefused)
{
    QEM_LDB *h = open("locked", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(h, nullptr);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "first", "1");
    ASSERT_EQ(qemLdbCommit(h), 0);

    EXPECT_EQ(inqsupport::in_child([&] {
                  QEM_LDB *g = nullptr;
                  int rc = qemLdbOpen(db_.c_str(), "locked", QEM_LDB_UPDATE_NOWAIT, nullptr, 0, nullptr, 0, &g);
                  if (rc != QEM_LDB_RC_LOCKED || g != nullptr)
                      return 1;
                  if (qemLdbDeleteTbl(db_.c_str(), "locked") != QEM_LDB_RC_LOCKED)
                      return 2;
                  // A reader is never held up and sees the last written file.
                  if (qemLdbOpen(db_.c_str(), "locked", 0, nullptr, 0, nullptr, 0, &g) != 0)
                      return 3;
                  QEM_LDB_REC r;
                  int found = qemLdbLookupRec(g, "first", nullptr, &r);
                  qemLdbClose(&g, 0);
                  return found == 0 ? 0 : 4;
              }),
              0);

    // A waiting updater gets the table only after this handle wrote and let go.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string marker = path("released");
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QEM_LDB *g = nullptr;
        char c = 's';
        (void)!::write(fds[1], &c, 1);
        int rc = qemLdbOpen(db_.c_str(), "locked", QEM_LDB_UPDATE, nullptr, 0, nullptr, 0, &g);
        int code = rc != 0 ? 1 : !exists(marker) ? 2 : 0;
        QEM_LDB_REC r;
        if (code == 0 && qemLdbLookupRec(g, "second", nullptr, &r) != 0)
            code = 3;
        ::_exit(code);
    }
    ::close(fds[1]);
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[0]);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "second", "2");
    writeBytes(marker, "x");
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(LdbLockTest, ThreadsShareTheLockOfTheProcess)
{
    QEM_LDB *h = open("thr", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(h, nullptr);
    // The same thread again: refused at once, even when it would wait.
    int rc = 0;
    EXPECT_EQ(open("thr", QEM_LDB_UPDATE, &rc), nullptr);
    EXPECT_EQ(rc, QEM_LDB_RC_LOCKED);
    // Another thread without waiting.
    std::thread t([&] {
        QEM_LDB *g = nullptr;
        rc = qemLdbOpen(db_.c_str(), "thr", QEM_LDB_UPDATE_NOWAIT, nullptr, 0, nullptr, 0, &g);
    });
    t.join();
    EXPECT_EQ(rc, QEM_LDB_RC_LOCKED);
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    h = open("thr", QEM_LDB_UPDATE_NOWAIT);
    ASSERT_NE(h, nullptr);
    qemLdbClose(&h, 0);
}

TEST_F(LdbLockTest, HandleNeedingTheThirtyThirdSynchronizedFileGetsTheFileLayersLimit)
{
    // Each update handle holds its update lock file; reading a table takes a
    // short-term lock file besides. With 31 handles open, the 32nd needs a
    // 33rd slot to read its table.
    std::vector<QEM_LDB *> hs;
    int rc = 0;
    for (int i = 0; i < 40; ++i) {
        QEM_LDB *h = open("t" + std::to_string(i), QEM_LDB_UPDATE | QEM_LDB_CREATE, &rc);
        if (rc != 0)
            break;
        hs.push_back(h);
    }
    EXPECT_EQ(rc, QEM_FILE_RC_SYNC_FULL);
    EXPECT_EQ(hs.size(), 31u);
    // The failed open left nothing held: a reader still gets its short-term lock.
    QEM_LDB *r = open("t0", 0, &rc);
    EXPECT_EQ(rc, 0);
    qemLdbClose(&r, 0);
    ASSERT_FALSE(hs.empty());
    qemLdbClose(&hs.back(), 0);
    hs.pop_back();
    QEM_LDB *h = open("t" + std::to_string(hs.size() + 1), QEM_LDB_UPDATE | QEM_LDB_CREATE, &rc);
    EXPECT_EQ(rc, 0);
    qemLdbClose(&h, 0);
    for (auto *x : hs)
        qemLdbClose(&x, 0);
}

} // namespace
} // namespace ldbtest
