// Numbered backup versions of table files at the earlier level: the next
// version's name and the surplus deleted for directory states, versions by
// age, names with wildcard characters refused, the writer's file steps, and
// a writer killed between keeping the old file and putting the new one in
// place leaving a table.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crash_harness.h"
#include "opbldb_int.h"
#include "opbldb_versions.h"
#include "qem/qem_ldb.h"
#include "qem/qem_main.h"

namespace {

using qemldb::VersionedTable;

class LdbVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    qemLibInit();
    char tmpl[] = "/tmp/earlier_ldbver_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void put(const std::string &name, const std::string &text = "x") {
    std::ofstream(dir_ + "/" + name) << text;
  }
  std::string read(const std::string &name) {
    std::ifstream f(dir_ + "/" + name);
    if (!f) return "<missing>";
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::set<std::string> files() {
    std::set<std::string> out;
    DIR *d = opendir(dir_.c_str());
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.insert(e->d_name);
    closedir(d);
    return out;
  }
  VersionedTable table(const std::string &tbl, int keep) {
    VersionedTable t;
    t.dir = dir_;
    t.tbl = tbl;
    t.keep = keep;
    return t;
  }
  std::string dir_;
};

TEST_F(LdbVersions, NextVersionAndSurplus) {
  struct Case {
    std::vector<std::string> present;
    int keep;
    std::string next;
    std::vector<std::string> deleted;
  } const cases[] = {
      {{}, 3, "tbl#0", {}},
      {{"tbl#7", "tbl#8", "tbl#9", "tbl#0", "tbl#1"}, 5, "tbl#2", {"tbl#7"}},
      {{"tbl#7", "tbl#8", "tbl#9", "tbl#0", "tbl#1"}, 6, "tbl#2", {}},
      {{"tbl#9"}, 3, "tbl#0", {}},
      // The surplus walk stops short of the newest version: it stays.
      {{"tbl#0"}, 1, "tbl#1", {}},
      {{"tbl#8", "tbl#9"}, 1, "tbl#0", {"tbl#8"}},
      {{"tbl#0", "tbl#1", "tbl#2"}, 2, "tbl#3", {"tbl#0", "tbl#1"}},
      {{"tbl#0", "tbl#1", "tbl#2", "tbl#3", "tbl#4", "tbl#5", "tbl#6", "tbl#7", "tbl#8", "tbl#9"},
       10, "tbl#0", {"tbl#0"}},
      // Not versions of this table: a letter, two digits, another table.
      {{"tbl#x", "tbl#12", "tblo#3", "tbl#4"}, 2, "tbl#5", {}},
      {{"tbl#x", "tbl#12", "tblo#3", "tbl#3", "tbl#4"}, 2, "tbl#5", {"tbl#3"}},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    for (const auto &n : c.present) put(n);
    put("tbl");
    VersionedTable t = table("tbl", c.keep);
    std::string name;
    ASSERT_EQ(qemldb::_processBackupVersions(t, qemldb::kVersionNext, 0, &name), 0);
    EXPECT_EQ(name, c.next) << c.present.size() << " present, keep " << c.keep;
    std::set<std::string> want(c.present.begin(), c.present.end());
    want.insert("tbl");
    for (const auto &d : c.deleted) want.erase(d);
    EXPECT_EQ(files(), want) << "keep " << c.keep;
  }
}

TEST_F(LdbVersions, VersionByAge) {
  for (auto n : {"tbl#7", "tbl#8", "tbl#9", "tbl#0", "tbl#1"}) put(n);
  VersionedTable t = table("tbl", 5);
  const char *byAge[] = {"tbl#1", "tbl#0", "tbl#9", "tbl#8", "tbl#7"};
  for (int age = 1; age <= 5; ++age) {
    std::string name;
    ASSERT_EQ(qemldb::_processBackupVersions(t, qemldb::kVersionByAge, age, &name), 0) << age;
    EXPECT_EQ(name, byAge[age - 1]);
  }
  std::string name;
  EXPECT_EQ(qemldb::_processBackupVersions(t, qemldb::kVersionByAge, 6, &name), QEM_LDB_RC_NO_VERSION);
  // A gap in the digits: the age lands on an absent one.
  VersionedTable g = table("gap", 5);
  put("gap#0");
  put("gap#2");
  ASSERT_EQ(qemldb::_processBackupVersions(g, qemldb::kVersionByAge, 1, &name), 0);
  EXPECT_EQ(name, "gap#2");
  EXPECT_EQ(qemldb::_processBackupVersions(g, qemldb::kVersionByAge, 2, &name), QEM_LDB_RC_NO_VERSION);
  // Any other mode lists only.
  EXPECT_EQ(qemldb::_processBackupVersions(g, 3, 0, &name), 0);
}

// A wildcard in the name would make the listing match another table's
// versions, and the surplus deletion would remove them.
TEST_F(LdbVersions, WildcardNamesAreRefused) {
  for (auto n : {"ab#0", "ab#1", "ab#2"}) put(n);
  for (const char *tbl : {"a*", "a?", "[a]b", "a%wb", "a+"}) {
    VersionedTable t = table(tbl, 1);
    std::string name;
    EXPECT_EQ(qemldb::_processBackupVersions(t, qemldb::kVersionNext, 0, &name), QEM_LDB_RC_BAD_TBL_NAME) << tbl;
  }
  EXPECT_EQ(files(), (std::set<std::string>{"ab#0", "ab#1", "ab#2"}));
}

int writeText(const std::string &path, const std::string &text) {
  std::ofstream f(path);
  f << text;
  return f.good() ? 0 : QEM_LDB_RC_WRITE;
}

TEST_F(LdbVersions, WriterKeepsTheReplacedFile) {
  VersionedTable t = table("tbl", 2);
  std::vector<std::string> paths;
  auto writer = [&](const std::string &text) {
    return [&, text](const std::string &path) {
      paths.push_back(path);
      return writeText(path, text);
    };
  };
  // The first write of a table that does not exist yet.
  ASSERT_EQ(qemldb::writeTableFile(t, 0, false, writer("one")), 0);
  EXPECT_EQ(files(), (std::set<std::string>{"tbl"}));
  EXPECT_EQ(paths.back(), dir_ + "/tbl_x");
  // The handle's first write keeps the replaced file as version 0.
  ASSERT_EQ(qemldb::writeTableFile(t, 0, false, writer("two")), 0);
  EXPECT_EQ(read("tbl"), "two");
  EXPECT_EQ(read("tbl#0"), "one");
  // Later writes keep versions only with flag 0x1000.
  ASSERT_EQ(qemldb::writeTableFile(t, 0, true, writer("three")), 0);
  EXPECT_EQ(files(), (std::set<std::string>{"tbl", "tbl#0"}));
  ASSERT_EQ(qemldb::writeTableFile(t, qemldb::kTblEveryWriteVersioned, true, writer("four")), 0);
  ASSERT_EQ(qemldb::writeTableFile(t, qemldb::kTblEveryWriteVersioned, true, writer("five")), 0);
  EXPECT_EQ(files(), (std::set<std::string>{"tbl", "tbl#1", "tbl#2"}));
  EXPECT_EQ(read("tbl"), "five");
  EXPECT_EQ(read("tbl#2"), "four");
  EXPECT_EQ(read("tbl#1"), "three");
  // The reader by age.
  std::string path;
  ASSERT_EQ(qemldb::tableFileForAge(t, 2, &path), 0);
  EXPECT_EQ(path, dir_ + "/tbl#1");
  EXPECT_EQ(t.lastRead, "tbl#1");
  EXPECT_EQ(qemldb::tableFileForAge(t, 3, &path), QEM_LDB_RC_NO_VERSION);
  ASSERT_EQ(qemldb::tableFileForAge(t, 0, &path), 0);
  EXPECT_EQ(path, dir_ + "/tbl");
  // Without versions flag 0x200 writes the table file itself.
  VersionedTable plain = table("plain", 0);
  paths.clear();
  ASSERT_EQ(qemldb::writeTableFile(plain, qemldb::kTblInPlace, false, writer("p")), 0);
  EXPECT_EQ(paths, (std::vector<std::string>{dir_ + "/plain"}));
  ASSERT_EQ(qemldb::writeTableFile(plain, 0, false, writer("q")), 0);
  EXPECT_EQ(read("plain"), "q");
  EXPECT_EQ(files().count("plain_x"), 0u);
}

inqsupport::CrashWorker::Child *g_child = nullptr;
void crashHook(int point) {
  if (g_child != nullptr && point == qemldb::kHookVersionKept) g_child->at_hook(point);
}

// Killed between keeping the old file and renaming the new one over the
// table; and, without versions, before the rename.
TEST_F(LdbVersions, KilledBetweenTheStepsLeavesATable) {
  for (int keep : {3, 0}) {
    SCOPED_TRACE(keep);
    const std::string tbl = "t" + std::to_string(keep);
    put(tbl, "old");
    inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &c) {
      g_child = &c;
      iqemLdbSetTestHook(crashHook);
      VersionedTable t = table(tbl, keep);
      qemldb::writeTableFile(t, 0, false, [&](const std::string &path) {
        const int rc = writeText(path, "new");
        if (keep == 0) c.at_hook(qemldb::kHookVersionKept);
        return rc;
      });
    });
    ASSERT_TRUE(w.started());
    ASSERT_TRUE(w.kill_at_hook(qemldb::kHookVersionKept)) << "the write never reached the hook";
    EXPECT_EQ(read(tbl), "old");
    EXPECT_EQ(read(tbl + "_x"), "new");
    if (keep) {
      EXPECT_EQ(read(tbl + "#0"), "old");
    }
    // The next write completes from there.
    VersionedTable t = table(tbl, keep);
    ASSERT_EQ(qemldb::writeTableFile(t, 0, true, [&](const std::string &p) { return writeText(p, "newer"); }), 0);
    EXPECT_EQ(read(tbl), "newer");
  }
}

}  // namespace
