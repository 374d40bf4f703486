// The table database of the earlier level through its public calls:
// numbered versions kept by the writer and read back by age, one lock file
// per database and no transaction log, a sync that works, another table's
// temporary name refused, and a writer killed inside its file steps leaving
// the table.
#include <gtest/gtest.h>

#include <unistd.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <map>
#include <string>

#include "child.h"
#include "crash_harness.h"
#include "ldb_fixture.h"
#include "opbldb_int.h"
#include "opbldb_versions.h"
#include "qem/qem_ldb.h"

namespace {

using Map = std::map<std::string, std::string>;
using ldbtest::contents;
using ldbtest::exists;

constexpr uint32_t kUpd = QEM_LDB_UPDATE | QEM_LDB_CREATE;

class LdbEarlier : public ldbtest::LdbTest {
 protected:
  // Opens for update, sets a=value, and closes (which writes the table).
  void writeA(const std::string &tbl, const std::string &value, uint32_t flags = 0, int keep = -1) {
    QEM_LDB *h = open(tbl, kUpd | flags);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", value.c_str()), 0);
    if (keep >= 0) {
      ASSERT_EQ(iqemLdbSetKeep(h, keep), 0);
    }
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
  }
  // The records of the version of an age, or the open's code as "rc N".
  Map atAge(const std::string &tbl, int age, std::string *lastRead = nullptr) {
    QEM_LDB *h = nullptr;
    const int rc = iqemLdbOpenVersion(db_.c_str(), tbl.c_str(), 0, age, 0, 0, &h);
    if (rc != 0) return {{"rc", std::to_string(rc)}};
    Map m = contents(h);
    if (lastRead != nullptr) *lastRead = iqemLdbLastRead(h);
    qemLdbClose(&h, 0);
    return m;
  }
};

// A handle's first write keeps the replaced file as "#0"; with flag 0x1000
// every write keeps one; ages count back from the newest; the keep count,
// stored with the table, bounds them.
TEST_F(LdbEarlier, WritesKeepVersionsAndTheReaderReadsThemByAge) {
  writeA("t", "1", 0, 3);  // created: nothing replaced yet
  EXPECT_FALSE(exists(path("t#0")));
  EXPECT_EQ(atAge("t", 1), (Map{{"rc", "700011013"}}));

  writeA("t", "2");  // a new handle's first write
  ASSERT_TRUE(exists(path("t#0")));
  std::string name;
  EXPECT_EQ(atAge("t", 1, &name), (Map{{"a", "1"}}));
  EXPECT_EQ(name, "t#0");
  EXPECT_EQ(atAge("t", 0, &name), (Map{{"a", "2"}}));
  EXPECT_EQ(name, "t");
  EXPECT_EQ(atAge("t", 2), (Map{{"rc", "700011013"}}));

  // Every write of one handle, with 0x1000.
  QEM_LDB *h = open("t", QEM_LDB_UPDATE | qemldb::kTblEveryWriteVersioned);
  ASSERT_NE(h, nullptr);
  for (const char *v : {"3", "4"}) {
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", v), 0);
    ASSERT_EQ(qemLdbCommit(h), 0);
  }
  ASSERT_EQ(qemLdbClose(&h, 0), 0);
  EXPECT_EQ(atAge("t", 1), (Map{{"a", "3"}}));
  EXPECT_EQ(atAge("t", 2), (Map{{"a", "2"}}));
  EXPECT_EQ(atAge("t", 3), (Map{{"a", "1"}}));
  EXPECT_EQ(atAge("t", 4), (Map{{"rc", "700011013"}}));

  // A fourth version exceeds the keep count of 3: the oldest goes.
  writeA("t", "5");
  EXPECT_FALSE(exists(path("t#0")));
  EXPECT_TRUE(exists(path("t#3")));
  EXPECT_EQ(atAge("t", 1), (Map{{"a", "4"}}));
  EXPECT_EQ(atAge("t", 3), (Map{{"a", "2"}}));
  EXPECT_EQ(atAge("t", 0), (Map{{"a", "5"}}));
}

// Without a keep count no versions are made; in place (0x200) no temporary
// file is used either, and the other way leaves none behind.
TEST_F(LdbEarlier, WithoutKeepCountNoVersions) {
  for (uint32_t flags : {0u, uint32_t(QEM_LDB_IN_PLACE)}) {
    SCOPED_TRACE(flags);
    const std::string tbl = flags ? "inplace" : "renamed";
    writeA(tbl, "1", flags);
    writeA(tbl, "2", flags | qemldb::kTblEveryWriteVersioned);
    EXPECT_EQ(atAge(tbl, 0), (Map{{"a", "2"}}));
    EXPECT_EQ(atAge(tbl, 1), (Map{{"rc", "700011013"}}));
    EXPECT_FALSE(exists(path(tbl + "#0")));
    EXPECT_FALSE(exists(path(tbl + "_x")));
  }
}

// One lock file for the database, none per table, and no transaction log
// even when asked for: two update handles of one table can be open.
TEST_F(LdbEarlier, OneDatabaseLockAndNoLog) {
  QEM_LDB *h = open("t", kUpd | QEM_LDB_XLOG | QEM_LDB_UPDATE_NOWAIT);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k", "v"), 0);
  QEM_LDB_ATTRS a;
  ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
  EXPECT_EQ(a.nFlags & QEM_LDB_ATTR_XLOG, 0u);
  QEM_LDB *second = open("t", QEM_LDB_UPDATE_NOWAIT);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(qemLdbClose(&second, 0), 0);
  ASSERT_EQ(qemLdbClose(&h, 0), 0);
  EXPECT_TRUE(exists(ldbtest::ldbDir() + "/" + db_ + "/#lock"));
  for (const char *companion : {"t#xlog", "t#lock", "t#xlock", "t#"})
    EXPECT_FALSE(exists(path(companion))) << companion;
  QEM_LDB *r = open("t", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(contents(r), (Map{{"k", "v"}}));
  qemLdbClose(&r, 0);
}

// The earlier level's sync asks the system to flush its buffers: in a
// child whose sync(2) calls are trapped (and so not run), it answers 0 and
// the call was made.
volatile sig_atomic_t g_syncCalls = 0;
void onSigsys(int) { g_syncCalls = g_syncCalls + 1; }

TEST_F(LdbEarlier, SyncWorks) {
  EXPECT_EQ(inqsupport::isolated([] {
              struct sigaction sa {};
              sa.sa_handler = onSigsys;
              ASSERT_EQ(sigaction(SIGSYS, &sa, nullptr), 0);
#if defined(__x86_64__)
              constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
              constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the sync trap needs this architecture's audit value"
#endif
              struct sock_filter code[] = {
                  BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
                  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 3),
                  BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
                  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sync, 0, 1),
                  BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
                  BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
              };
              struct sock_fprog prog = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
              ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
              ASSERT_EQ(prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog), 0);
              EXPECT_EQ(qemLdbSync(), 0);
              EXPECT_EQ(g_syncCalls, 1);
            }),
            0);
}

// "<t>_x" is where t's next write goes: no table may have that name.
TEST_F(LdbEarlier, AnotherTablesTemporaryNameIsRefused) {
  int rc = 0;
  EXPECT_EQ(open("t_x", kUpd, &rc), nullptr);
  EXPECT_EQ(rc, QEM_LDB_RC_BAD_TBL_NAME);
  EXPECT_FALSE(exists(path("t_x")));
  QEM_LDB *h = open("t_xy", kUpd);  // only the suffix itself
  ASSERT_NE(h, nullptr);
  qemLdbClose(&h, 0);
}

inqsupport::CrashWorker::Child *g_child = nullptr;
int g_point = 0;
void crashHook(int point) {
  if (g_child != nullptr && point == g_point) g_child->at_hook(point);
}

// Killed after the new file is complete (with and without a version being
// kept) and between keeping the version and renaming the new file over the
// table: the table is there with what it held, and the next write succeeds.
TEST_F(LdbEarlier, KilledInsideTheWriteLeavesTheTable) {
  struct Case {
    const char *tbl;
    int keep;
    int point;
  };
  const Case cases[] = {{"plain", 0, QEM_LDB_HOOK_TEMP_WRITTEN},
                        {"kept", 2, QEM_LDB_HOOK_TEMP_WRITTEN},
                        {"between", 2, qemldb::kHookVersionKept}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tbl);
    writeA(c.tbl, "old", 0, c.keep);
    inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &child) {
      g_child = &child;
      g_point = c.point;
      QEM_LDB *h = nullptr;
      if (qemLdbOpen(db_.c_str(), c.tbl, QEM_LDB_UPDATE, nullptr, 0, nullptr, 0, &h) != 0) ::_exit(20);
      qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", "new");
      iqemLdbSetTestHook(crashHook);
      qemLdbClose(&h, 0);
      ::_exit(21);
    });
    ASSERT_TRUE(w.started());
    ASSERT_TRUE(w.kill_at_hook(c.point)) << "the write never reached the hook";
    EXPECT_EQ(atAge(c.tbl, 0), (Map{{"a", "old"}}));
    writeA(c.tbl, "newer");
    EXPECT_EQ(atAge(c.tbl, 0), (Map{{"a", "newer"}}));
    if (c.keep > 0) {
      EXPECT_EQ(atAge(c.tbl, 1), (Map{{"a", "old"}}));
    }
  }
}

// In place (0x200) the table file itself is overwritten after a complete
// temporary: killed with the new header over the old records, or before the
// file is cut to its new length, the table reads as written (from the
// temporary) and the next write succeeds.
TEST_F(LdbEarlier, KilledWhileWritingInPlaceLeavesTheTable) {
  const std::string oldValue(5000, 'o');
  for (int point : {QEM_LDB_HOOK_TABLE_REWRITING, QEM_LDB_HOOK_TABLE_REWRITTEN}) {
    const std::string tbl = "inplace" + std::to_string(point);
    SCOPED_TRACE(tbl);
    writeA(tbl, oldValue, QEM_LDB_IN_PLACE);
    inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &child) {
      g_child = &child;
      g_point = point;
      QEM_LDB *h = nullptr;
      if (qemLdbOpen(db_.c_str(), tbl.c_str(), QEM_LDB_UPDATE | QEM_LDB_IN_PLACE, nullptr, 0, nullptr, 0, &h) != 0)
        ::_exit(20);
      qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", "new");
      iqemLdbSetTestHook(crashHook);
      qemLdbClose(&h, 0);
      ::_exit(21);
    });
    ASSERT_TRUE(w.started());
    ASSERT_TRUE(w.kill_at_hook(point)) << "the write never reached the hook";
    EXPECT_EQ(atAge(tbl, 0), (Map{{"a", "new"}}));
    writeA(tbl, "newer", QEM_LDB_IN_PLACE);
    EXPECT_EQ(atAge(tbl, 0), (Map{{"a", "newer"}}));
    EXPECT_FALSE(exists(path(tbl + "_x")));
  }
}

// Links planted as the temporary or as the database's lock file are not
// written through: the temporary is made afresh, the lock refuses the write.
TEST_F(LdbEarlier, PlantedLinksAreNotFollowed) {
  const std::string victim = ldbtest::ldbDir() + "/" + db_ + "/victim";
  ldbtest::writeBytes(victim, "precious");
  for (uint32_t flags : {0u, uint32_t(QEM_LDB_IN_PLACE)}) {
    const std::string tbl = flags ? "p" : "r";
    writeA(tbl, "1", flags);
    ASSERT_EQ(::symlink(victim.c_str(), path(tbl + "_x").c_str()), 0);
    writeA(tbl, "2", flags);
    EXPECT_EQ(atAge(tbl, 0), (Map{{"a", "2"}}));
  }
  const std::string lock = ldbtest::ldbDir() + "/" + db_ + "/#lock";
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);
  EXPECT_EQ(atAge("r", 0), (Map{{"rc", std::to_string(QEM_FILE_RC_LINK)}}));
  EXPECT_EQ(ldbtest::fileSize(victim), 8);
}

}  // namespace
