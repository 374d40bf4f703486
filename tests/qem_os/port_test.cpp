// OS services: dynamic loading of the in-tree test library, the child pipe,
// process records, host facts (real and emulated), time and byte order.

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plat/plat.h"
#include "qem/qem.h"
#include "test_util.h"

namespace {

std::string text(QEM_STRING *s) { return std::string(qemStrText(s), qemStrlen(s)); }

using AddFn = int (*)(int, int);

TEST(OsDlsup, RequiredAndOptionalEntries) {
  void *add = nullptr, *twice = nullptr, *value = nullptr;
  void *missing = reinterpret_cast<void *>(0x1234);  // an optional slot keeps its value
  const QEM_DLSUP_ENTRY table[] = {
      {"qemos_test_add", 0, &add},
      {"qemos_test_twice", 0, &twice},
      {"qemos_test_value", 0, &value},
      {"qemos_test_not_there", QEM_DLSUP_OPTIONAL, &missing},
      {nullptr, 0, nullptr},
  };
  QEM_STRING path;
  qemStrInit(&path);
  void *h = nullptr;
  ASSERT_EQ(qemDlsupLoadLookup(QEM_OS_DLTEST_LIB, 0, table, &path, &h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(text(&path), QEM_OS_DLTEST_LIB);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFn>(add)(40, 2), 42);
  EXPECT_EQ(*static_cast<int *>(value), 42);
  EXPECT_EQ(missing, reinterpret_cast<void *>(0x1234));
  ASSERT_EQ(qemDlsupClose(&h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(qemDlsupClose(&h), 0);

  // Lazy and local binding load the same library.
  add = nullptr;
  ASSERT_EQ(qemDlsupLoadLookup(QEM_OS_DLTEST_LIB, QEM_DLSUP_LAZY | QEM_DLSUP_LOCAL, table, nullptr, &h), 0);
  EXPECT_NE(add, nullptr);
  qemDlsupClose(&h);
  qemStrFree(&path);
}

TEST(OsDlsup, MissingSymbolAppendsItsNameAndLeavesSlots) {
  void *add = nullptr, *gone = nullptr;
  const QEM_DLSUP_ENTRY table[] = {
      {"qemos_test_add", 0, &add},
      {"qemos_test_gone", 0, &gone},
      {nullptr, 0, nullptr},
  };
  QEM_STRING path;
  qemStrInit(&path);
  void *h = reinterpret_cast<void *>(1);
  EXPECT_EQ(qemDlsupLoadLookup(QEM_OS_DLTEST_LIB, 0, table, &path, &h), QEM_PORT_RC_NO_SYMBOL);
  EXPECT_EQ(text(&path), std::string(QEM_OS_DLTEST_LIB) + " : qemos_test_gone");
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(add, nullptr);  // nothing points into the unloaded library
  qemStrFree(&path);
}

TEST(OsDlsup, MissingLibraryBadFileAndArguments) {
  void *slot = nullptr;
  const QEM_DLSUP_ENTRY table[] = {{"x", 0, &slot}, {nullptr, 0, nullptr}};
  void *h = nullptr;
  EXPECT_EQ(qemDlsupLoadLookup("libqemos_no_such_library.so", QEM_DLSUP_SEARCH, table, nullptr, &h),
            QEM_PORT_RC_NO_LIBRARY);
  EXPECT_EQ(qemDlsupLoadLookup("/nonexistent/dir/libx.so", 0, table, nullptr, &h), QEM_PORT_RC_NO_LIBRARY);
  qemos::TempDir d;
  qemos::writeFile(d / "libfake.so", "this is not an ELF file at all, just text\n");
  EXPECT_EQ(qemDlsupLoadLookup((d / "libfake.so").c_str(), 0, table, nullptr, &h), QEM_PORT_RC_BAD_LIBRARY);
  EXPECT_EQ(qemDlsupLoadLookup(QEM_OS_DLTEST_LIB, 0, nullptr, nullptr, &h), QEM_PORT_RC_INVALID_ARG);
  char msg[200];
  qemErrorToString(QEM_PORT_RC_NO_LIBRARY, msg, sizeof msg);
  EXPECT_NE(std::string(msg).find("Unable to locate requested library"), std::string::npos) << msg;
}

std::string drain(FILE *f) {
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

TEST(OsPipe, ShellLinesExitStatusAndSignals) {
  struct {
    const char *cmd;
    int flags;
    std::string out;
    int rc;
  } cases[] = {
      {"echo hi; exit 3", 0, "hi\n", 3},
      {"echo out; echo err 1>&2", QEM_PIPE_STDERR, "out\nerr\n", 0},
      {"echo out; echo err 1>&2 2>/dev/null", 0, "out\n", 0},
      {"kill -9 $$", 0, "", QEM_PORT_RC_CHILD_SIGNALED},
      {"printf %s\t'a b'", QEM_PIPE_DIRECT, "'ab'", 0},  // words, no shell quoting
      {"exit 255", 0, "", 255},
  };
  for (const auto &c : cases) {
    int pid = -1;
    char *err = nullptr;
    FILE *f = qemPipeOpen(c.cmd, "r", c.flags, &pid, &err);
    ASSERT_NE(f, nullptr) << c.cmd;
    EXPECT_EQ(err, nullptr);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(drain(f), c.out) << c.cmd;
    EXPECT_EQ(qemPipeClose(f, pid), c.rc) << c.cmd;
  }
  // Unread output is drained by the close.
  int pid = -1;
  FILE *f = qemPipeOpen("seq 1 100000", "r", 0, &pid, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qemPipeClose(f, pid), 0);
}

TEST(OsPipe, FailuresHandBackATextToFree) {
  int pid = -1;
  char *err = nullptr;
  std::string tooMany;
  for (int i = 0; i < 65; ++i) tooMany += "w ";
  EXPECT_EQ(qemPipeOpen(tooMany.c_str(), "r", QEM_PIPE_DIRECT, &pid, &err), nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_GT(strlen(err), 0u);
  EXPECT_EQ(qemFreeF(err, __FILE__, __LINE__), 0);
  err = nullptr;
  EXPECT_EQ(qemPipeOpen("echo x", "w", 0, &pid, &err), nullptr);
  ASSERT_NE(err, nullptr);
  qemFreeF(err, __FILE__, __LINE__);
  EXPECT_EQ(qemPipeOpen(nullptr, "r", 0, &pid, nullptr), nullptr);
  EXPECT_EQ(qemPipeClose(nullptr, 1), QEM_PORT_RC_INVALID_ARG);
}

TEST(OsPort, ProcessRecordsTellALivingChildFromAReapedOne) {
  QEM_PROC_INFO self;
  ASSERT_EQ(qemGetProcInfo(getpid(), &self), 0);
  EXPECT_EQ(self.nPid, getpid());
  EXPECT_EQ(qemGetPid(), getpid());
  EXPECT_EQ(qemGetProcPid(), getpid());
  time_t now = time(nullptr);
  EXPECT_LE(self.nStartTime, static_cast<uint64_t>(now) + 1);
  EXPECT_GT(self.nStartTime, static_cast<uint64_t>(now) - 24 * 3600 * 365);
  EXPECT_EQ(self.nParentPid, getppid());

  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  QEM_PROC_INFO info;
  ASSERT_EQ(qemGetProcInfo(child, &info), 0);
  EXPECT_EQ(info.nPid, child);
  EXPECT_EQ(info.nParentPid, getpid());
  EXPECT_GE(info.nStartTime, self.nStartTime);
  QEM_PROC_INFO again;
  ASSERT_EQ(qemGetProcInfo(child, &again), 0);
  EXPECT_EQ(again.nStartTime, info.nStartTime);  // stable, so callers can compare
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(qemGetProcInfo(child, &info), QEM_PORT_RC_NO_PROCESS);
  EXPECT_EQ(qemGetProcInfo(getpid(), nullptr), QEM_PORT_RC_INVALID_ARG);
}

// The process id and the thread id are remembered once taken: the child of
// a fork, and a thread it starts, answer their own.
TEST(OsPort, IdsAreTheChildsOwnAfterAFork) {
  ASSERT_EQ(qemGetPid(), getpid());
  const int parentThread = qemThrdGetNumID();
  ASSERT_EQ(parentThread, static_cast<int>(getpid()));
  pid_t child = fork();
  if (child == 0) {
    int ok = qemGetPid() == getpid() && qemGetProcPid() == getpid() && qemThrdGetNumID() == getpid() &&
             qemThrdGetNumID() != parentThread;
    int threadId = 0;
    std::thread t([&threadId] { threadId = qemThrdGetNumID(); });
    t.join();
    ok = ok && threadId > 0 && threadId != getpid() && qemGetPid() == getpid();
    _exit(ok ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(qemGetPid(), getpid());
  EXPECT_EQ(qemThrdGetNumID(), parentThread);
}

TEST(OsPort, UnameFromTheSystem) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  QEM_UNAME q;
  memset(&q, 0xAA, sizeof q);
  ASSERT_EQ(qemUname(&q), 0);
  EXPECT_EQ(std::string(q.sysname), std::string(u.sysname).substr(0, 31));
  EXPECT_EQ(std::string(q.nodename), std::string(u.nodename).substr(0, 63));
  EXPECT_EQ(std::string(q.release), std::string(u.release).substr(0, 31));
  EXPECT_EQ(std::string(q.version), std::string(u.version).substr(0, 31));
  EXPECT_EQ(std::string(q.machine), std::string(u.machine).substr(0, 31));
  EXPECT_EQ(q.version[31], '\0');
  EXPECT_EQ(q.nOsType, static_cast<uint32_t>(QEM_OS_TYPE_LINUX));
  EXPECT_EQ(q.nMajorVerNum, static_cast<uint32_t>(atoi(u.release)));
  EXPECT_EQ(q.nNumProcessors, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GT(q.nPhysMemMB, 0u);
  EXPECT_GT(q.nBootTime, 1000000000u);
  EXPECT_LE(q.nBootTime, static_cast<uint32_t>(time(nullptr)));
  for (uint8_t b : q.abPad) EXPECT_EQ(b, 0);
  EXPECT_EQ(qemUname(nullptr), QEM_PORT_RC_INVALID_ARG);
  EXPECT_EQ(qemGetBuildArchType(), QEM_ARCH_THIS_BUILD);
  QEM_VMWARE_INFO vm;
  memset(&vm, 1, sizeof vm);
  ASSERT_EQ(qemGetVmwareInfo(&vm), 0);
  EXPECT_EQ(vm.bIsVirtual, 0u);
}

TEST(OsPort, UnameOfAnEmulatedSolarisHost) {
  qemos::TempDir root;
  mkdir((root / ".plat").c_str(), 0755);
  qemos::writeFile(root / ".plat/host.json",
                   "{ \"sysname\": \"SunOS\", \"nodename\": \"a-node-name-that-is-longer-than-sixty-three-characters-"
                   "for-the-cut-test\", \"release\": \"5.10\", \"version\": \"Generic_147148-26\", "
                   "\"machine\": \"i86pc\", \"hostid\": \"83f2a1c0\" }");
  setenv(PLAT_HOST_ROOT_ENV, root.path().c_str(), 1);
  plat_reinit();
  QEM_UNAME q;
  int rc = qemUname(&q);
  unsetenv(PLAT_HOST_ROOT_ENV);
  plat_reinit();
  ASSERT_EQ(rc, 0);
  EXPECT_STREQ(q.sysname, "SunOS");
  EXPECT_EQ(std::string(q.nodename), std::string("a-node-name-that-is-longer-than-sixty-three-characters-for-the-cut-test").substr(0, 63));
  EXPECT_STREQ(q.release, "5.10");
  EXPECT_STREQ(q.machine, "i86pc");
  EXPECT_EQ(q.nOsType, static_cast<uint32_t>(QEM_OS_TYPE_SOLARIS));
  EXPECT_EQ(q.nArchType, static_cast<uint32_t>(QEM_ARCH_THIS_BUILD));
  EXPECT_EQ(q.nMajorVerNum, 5u);
  EXPECT_EQ(q.nMinorVerNum, 10u);
  EXPECT_EQ(q.nAddlVerNum, 0u);
}

TEST(OsPort, TimeLocaltimeAndByteOrder) {
  int ms = -1;
  time_t t = qemGetTime(&ms);
  EXPECT_LE(std::llabs(static_cast<long long>(t - time(nullptr))), 1);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
  QEM_CLOCK_TIME c;
  uint64_t ns = qemClockGetTime2(&c, 0);
  EXPECT_EQ(static_cast<uint64_t>(c.nSeconds) * 1000000000ull + static_cast<uint64_t>(c.nNanoSeconds), ns);
  EXPECT_LE(std::llabs(static_cast<long long>(c.nSeconds - time(nullptr))), 1);
  uint64_t m1 = qemClockGetTime2(nullptr, QEM_CLOCK_HIRES);
  uint64_t m2 = qemClockGetTime2(nullptr, QEM_CLOCK_HIRES);
  EXPECT_LE(m1, m2);

  time_t fixed = 1700000000;
  struct tm mine, sys;
  ASSERT_EQ(qemLocaltime(&fixed, &mine), 0);
  localtime_r(&fixed, &sys);
  EXPECT_EQ(mktime(&mine), mktime(&sys));
  ASSERT_EQ(qemLocaltime(nullptr, &mine), 0);
  EXPECT_EQ(qemLocaltime(&fixed, nullptr), QEM_PORT_RC_INVALID_ARG);
  time_t huge = static_cast<time_t>(0x7FFFFFFFFFFFFFFFLL);
  memset(&mine, 1, sizeof mine);
  EXPECT_EQ(qemLocaltime(&huge, &mine), QEM_PORT_RC_OS_CALL);
  EXPECT_EQ(mine.tm_year, 0);

  EXPECT_EQ(qemReverse2Bytes(0x1234), 0x3412);
  EXPECT_EQ(qemReverse4Bytes(0x12345678u), 0x78563412u);
  EXPECT_EQ(qemReverse8Bytes(0x0102030405060708ull), 0x0807060504030201ull);

  // Sleeps run on the platform clock, so the virtual clock makes them instant.
  plat_vclock_install(0);
  time_t before = qemGetTime(nullptr);
  qemSleep(600);
  qemSleepMS(500);
  time_t after = qemGetTime(nullptr);
  plat_vclock_remove();
  EXPECT_GE(after - before, 600);
}

}  // namespace
