// Files: open flags and refusals, the whole-file limits, locks across
// processes (fork), the synchronized open, paths, directories, install
// directories and IPC keys.

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/plat.h"
#include "qem/qem.h"
#include "test_util.h"

namespace {

using qemos::readFile;
using qemos::TempDir;
using qemos::writeFile;

// Built from pointer and length, not from the pointer alone, so that bytes after an embedded NUL
// survive. The whole-file test depends on this: its data begins with a NUL byte, and a plain
// C-string conversion would compare as empty.
std::string text(QEM_STRING *s) { return std::string(qemStrText(s), qemStrlen(s)); }

TEST(OsFile, OpenFlagsPermissionsAndCodes) {
  TempDir d;
  // The umask belongs to the whole process, so the old value is kept and put back after the loop.
  // The expected modes hold only for 022: 0666 with the 022 bits cleared is 0644, while 0600 has
  // none of those bits and stays as it is.
  const mode_t old = umask(022);
  struct {
    int perm;
    mode_t mode;
  } perms[] = {{0, 0644}, {1, 0644}, {2, 0644}, {4, 0600}};  // 0666 under the umask
  for (const auto &p : perms) {
    // Each permission value gets a file of its own, because a mode takes effect when a file is
    // created and not when an existing one is reopened.
    std::string path = d / ("p" + std::to_string(p.perm));
    int fd = -1;
    ASSERT_EQ(qemFileOpen(path.c_str(), QEM_FILE_WRITE | p.perm, &fd), 0);
    struct stat st;
    fstat(fd, &st);
    EXPECT_EQ(st.st_mode & 0777, p.mode) << p.perm;
    // Close takes the descriptor's address and sets it to -1. The second close then sees -1 and
    // still returns 0, so cleanup code may close twice.
    EXPECT_EQ(qemFileClose(&fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(qemFileClose(&fd), 0);
  }
  umask(old);

  std::string path = d / "f";
  int fd = -1;
  // Without a write flag the open does not create the file, and the descriptor stays at -1.
  EXPECT_EQ(qemFileOpen(path.c_str(), 0, &fd), QEM_FILE_RC_NOT_FOUND);
  EXPECT_EQ(fd, -1);
  ASSERT_EQ(qemFileOpen(path.c_str(), QEM_FILE_WRITE | QEM_FILE_EXCL, &fd), 0);
  ASSERT_EQ(qemFileWrite(fd, "hello world", 11, nullptr), 0);
  qemFileClose(&fd);
  EXPECT_EQ(qemFileOpen(path.c_str(), QEM_FILE_WRITE | QEM_FILE_EXCL, &fd), QEM_FILE_RC_EXISTS);

  // Read-write keeps the contents; seek (whence first), set EOF, read back.
  ASSERT_EQ(qemFileOpen(path.c_str(), QEM_FILE_RDWR, &fd), 0);
  // Set EOF cuts at the current position, so the seek decides the new length: 11 bytes of "hello
  // world" become the 5 bytes of "hello".
  ASSERT_EQ(qemFileSeek(fd, QEM_FILE_SEEK_SET, 5), 0);
  ASSERT_EQ(qemFileSetEOF(fd), 0);
  ASSERT_EQ(qemFileSeek(fd, QEM_FILE_SEEK_SET, 0), 0);
  char buf[16];
  size_t n = 0;
  // The size passed includes room for the terminator: with 4, three bytes are read and a NUL is
  // added, and the count reports 3. The file position moves by three too, which is why the next
  // read starts at "lo".
  ASSERT_EQ(qemFileReadNul(fd, buf, 4, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(buf, "hel");
  // Fewer bytes than asked for is still success. The buffer holds 16, two are left in the file,
  // and the count is the only sign of how much was read; nothing terminates the buffer here.
  ASSERT_EQ(qemFileRead(fd, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "lo");
  ASSERT_EQ(qemFileRead(fd, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0u);  // end of file
  EXPECT_EQ(qemFileFlush(fd), 0);
  QEM_FILE_INFO info;
  ASSERT_EQ(qemFileGetInfoH(fd, &info), 0);
  EXPECT_EQ(info.nKind, QEM_FILE_KIND_REGULAR);
  EXPECT_EQ(info.nSize, 5u);
  qemFileClose(&fd);

  // Write truncates, append appends.
  ASSERT_EQ(qemFileOpen(path.c_str(), QEM_FILE_WRITE, &fd), 0);
  // These two bytes replace the five that were there. The append below then adds to them, so
  // "abcd" shows both modes at once: a missed truncation would leave "abllo" as the base.
  qemFileWrite(fd, "ab", 2, nullptr);
  qemFileClose(&fd);
  ASSERT_EQ(qemFileOpen(path.c_str(), QEM_FILE_APPEND, &fd), 0);
  qemFileWrite(fd, "cd", 2, nullptr);
  qemFileClose(&fd);
  EXPECT_EQ(readFile(path), "abcd");

  // Root is not held back by permission bits, so mode 0 would refuse nothing there and the
  // expectation makes sense for other users only.
  if (geteuid() != 0) {
    chmod(path.c_str(), 0);
    EXPECT_EQ(qemFileOpen(path.c_str(), 0, &fd), QEM_FILE_RC_PERMISSION);
  }
  EXPECT_EQ(qemFileOpen(nullptr, 0, &fd), QEM_FILE_RC_INVALID_ARG);

  // A full disk is told apart from other short writes.
  int full = open("/dev/full", O_WRONLY);
  // Writes to this Linux device fail with "no space left". Where it cannot be opened the check is
  // left out.
  if (full >= 0) {
    // Starts at a value the call would not report for four bytes, so that the 0 below proves the
    // count was stored on failure as well.
    size_t written = 99;
    EXPECT_EQ(qemFileWrite(full, "data", 4, &written), QEM_FILE_RC_DISK_FULL);
    EXPECT_EQ(written, 0u);
    close(full);
  }
  EXPECT_EQ(qemFileWrite(-1, "x", 1, nullptr), QEM_FILE_RC_INVALID_ARG);
}

TEST(OsFile, NoLinksRefusesLinksDirectoriesWithoutHarm) {
  TempDir d;
  std::string target = d / "target";
  writeFile(target, "precious");
  std::string sym = d / "sym";
  ASSERT_EQ(symlink(target.c_str(), sym.c_str()), 0);
  std::string hard = d / "hard";
  // A hard link is a second name for the same file, so from here on the target has a link count of
  // 2 and is refused under either name.
  ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
  std::string sub = d / "sub";
  mkdir(sub.c_str(), 0700);

  int fd = -1;
  struct {
    std::string path;
    int flags;
    int rc;
  } cases[] = {
      {sym, QEM_FILE_NOLINKS, QEM_FILE_RC_LINK},
      {sym, QEM_FILE_NOLINKS | QEM_FILE_WRITE, QEM_FILE_RC_LINK},
      {hard, QEM_FILE_NOLINKS | QEM_FILE_WRITE, QEM_FILE_RC_LINK},
      {target, QEM_FILE_NOLINKS | QEM_FILE_WRITE, QEM_FILE_RC_LINK},  // two names: a hard-linked file
      {sub, QEM_FILE_NOLINKS, QEM_FILE_RC_IS_DIR},
  };
  for (const auto &c : cases) {
    // A write open truncates when it succeeds, so the refusal has to be decided before the
    // contents are touched. The cases share one file, and a single early truncation would show in
    // the check after the loop.
    EXPECT_EQ(qemFileOpen(c.path.c_str(), c.flags, &fd), c.rc) << c.path;
    EXPECT_EQ(fd, -1);
  }
  EXPECT_EQ(readFile(target), "precious");  // a refused write open truncates nothing

  // Without the flag the link is followed.
  ASSERT_EQ(qemFileOpen(sym.c_str(), 0, &fd), 0);
  qemFileClose(&fd);
  // Drops the link count from 2 to 1. The same open that was refused in the table now succeeds,
  // and the empty file afterwards shows that it truncated.
  unlink(hard.c_str());
  ASSERT_EQ(qemFileOpen(target.c_str(), QEM_FILE_NOLINKS | QEM_FILE_WRITE, &fd), 0);
  qemFileClose(&fd);
  EXPECT_EQ(readFile(target), "");
  // The whole-file writer refuses the link too when asked.
  EXPECT_EQ(qemFileWriteData(sym.c_str(), QEM_FILE_PERM_0644 | QEM_FILE_NOLINKS, "x"), QEM_FILE_RC_LINK);
}

TEST(OsFile, SecureDirectoryLevelsForPrivilegedProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "the checks apply to privileged processes";
  TempDir d;  // 0700 under a root-owned sticky /tmp
  std::string open = d / "open";
  mkdir(open.c_str(), 0777);
  // mkdir's mode is reduced by the umask, for example 0777 to 0755 under 022, which would not be
  // writable by others. The explicit chmod sets the bits whatever the umask is.
  chmod(open.c_str(), 0777);  // writable by anyone, not sticky
  std::string sticky = d / "sticky";
  mkdir(sticky.c_str(), 0777);
  chmod(sticky.c_str(), 01777);
  int fd = -1;
  EXPECT_EQ(qemFileOpen((open + "/db").c_str(), QEM_FILE_WRITE | QEM_FILE_SECURE_DB, &fd), QEM_FILE_RC_NOT_SECURE);
  EXPECT_EQ(qemFileOpen((open + "/db").c_str(), QEM_FILE_WRITE | QEM_FILE_SECURE_USER, &fd), QEM_FILE_RC_NOT_SECURE);
  struct stat st;
  EXPECT_NE(stat((open + "/db").c_str(), &st), 0);  // nothing created
  // Also writable by anyone, but with the sticky bit users cannot remove or rename each other's
  // files in it, and this level accepts that.
  ASSERT_EQ(qemFileOpen((sticky + "/db").c_str(), QEM_FILE_WRITE | QEM_FILE_SECURE_DB, &fd), 0);
  qemFileClose(&fd);
  ASSERT_EQ(qemFileOpen((open + "/db").c_str(), QEM_FILE_WRITE, &fd), 0);  // no level asked
  qemFileClose(&fd);
  // The file exists by now, created by the open without a level. The refusal therefore comes from
  // the directory and does not depend on whether the file is new.
  EXPECT_EQ(qemFileSynchronizedOpen((open + "/db").c_str(), QEM_FILE_SECURE_USER, &fd), QEM_FILE_RC_NOT_SECURE);
}

TEST(OsFile, WholeFileLimitIsOneMillionBytes) {
  TempDir d;
  QEM_STRING s;
  qemStrInit(&s);
  std::string path = d / "data";
  std::string big(1000000, 'x');
  big[0] = '\0';  // bytes, not only text
  // Marks the last byte allowed, index 999999, so that a read losing the end or stopping at the
  // leading NUL fails the comparison.
  big[999999] = 'E';
  writeFile(path, big);
  ASSERT_EQ(qemFileReadData(path.c_str(), 0, &s), 0);
  EXPECT_EQ(qemStrlen(&s), 1000000);
  EXPECT_EQ(text(&s), big);
  ASSERT_EQ(qemFileReadData(path.c_str(), QEM_FILE_SYNCED, &s), 0);
  EXPECT_EQ(qemStrlen(&s), 1000000);
  // One byte over: 1000000 is accepted and 1000001 is refused, rather than cut to the limit.
  writeFile(path, big + "y");
  EXPECT_EQ(qemFileReadData(path.c_str(), 0, &s), QEM_FILE_RC_TOO_LARGE);
  EXPECT_EQ(qemFileReadData((d / "missing").c_str(), 0, &s), QEM_FILE_RC_NOT_FOUND);
  EXPECT_EQ(qemFileReadData((d / "missing").c_str(), QEM_FILE_SYNCED, &s), QEM_FILE_RC_NOT_FOUND);

  std::string out = d / "out";
  std::string okText(1000000, 'a');
  ASSERT_EQ(qemFileWriteData(out.c_str(), QEM_FILE_PERM_0644, okText.c_str()), 0);
  EXPECT_EQ(readFile(out).size(), 1000000u);
  // The size has to be checked before the file is opened for writing, since opening truncates. The
  // old million bytes are still there after the refusal.
  EXPECT_EQ(qemFileWriteData(out.c_str(), QEM_FILE_PERM_0644, (okText + "a").c_str()), QEM_FILE_RC_TOO_LARGE);
  EXPECT_EQ(readFile(out).size(), 1000000u);  // left as it was
  ASSERT_EQ(qemFileWriteData(out.c_str(), QEM_FILE_PERM_0644, "short"), 0);
  // The append passes no permission flag, yet the mode checked below is still 0644, because the
  // file keeps what it was given when first created.
  ASSERT_EQ(qemFileWriteData(out.c_str(), QEM_FILE_APPEND | QEM_FILE_SYNCED, "+more"), 0);
  EXPECT_EQ(readFile(out), "short+more");
  struct stat st;
  stat(out.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  qemStrFree(&s);
}

// A child that takes a lock on a file, reports through a pipe and waits to
// be released through another.
class LockingChild {
 public:
  // Returns only after the child has reported, so locked() is final and the test needs no sleep.
  // lockFlags matter only for the plain open; with synced set, the open itself takes the lock. If
  // lockFlags lack the no-wait flag and the lock is held by the parent, the child blocks, and the
  // parent blocks with it.
  LockingChild(const std::string &path, int lockFlags, bool synced) {
    // One pipe for each direction: up carries the child's result byte, down carries the release
    // byte.
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) ADD_FAILURE();
    m_pid = fork();
    if (m_pid == 0) {
      int fd = -1;
      int rc = synced ? qemFileSynchronizedOpen(path.c_str(), QEM_FILE_WRITE, &fd)
                      : qemFileOpen(path.c_str(), QEM_FILE_RDWR, &fd);
      if (rc == 0 && !synced) rc = qemFileLock(fd, lockFlags);
      char c = rc == 0 ? 'L' : 'F';
      // The child leaves through _exit on each path, so it never runs on into the parent's test
      // code or its exit handlers. The distinct codes 2 and 3 tell which pipe step failed.
      if (write(up[1], &c, 1) != 1) _exit(2);
      // Blocks here with the file still open and locked. When the byte arrives the child exits,
      // and the system drops its descriptors and locks.
      if (read(down[0], &c, 1) != 1) _exit(3);
      _exit(0);
    }
    // The parent gives up its copy of the write end. Otherwise a child that died before reporting
    // would leave the read below waiting for good instead of returning 0, which counts as not
    // locked.
    close(up[1]);
    close(down[0]);
    m_up = up[0];
    m_down = down[1];
    char c = 0;
    if (read(m_up, &c, 1) != 1) c = 0;
    m_locked = c == 'L';
  }
  bool locked() const { return m_locked; }
  // Waits for the child to be gone, so its lock is released when this returns and the next scope
  // starts with a free file. Setting m_pid to -1 makes a second call do nothing, which lets the
  // destructor call it unconditionally. If the release byte cannot be sent the child is killed, as
  // waitpid would otherwise not return.
  void release() {
    if (m_pid <= 0) return;
    char c = 'x';
    if (write(m_down, &c, 1) != 1) kill(m_pid, SIGKILL);
    int st = 0;
    waitpid(m_pid, &st, 0);
    m_pid = -1;
    close(m_up);
    close(m_down);
  }
  ~LockingChild() { release(); }

 private:
  pid_t m_pid = -1;
  int m_up = -1, m_down = -1;
  bool m_locked = false;
};

TEST(OsFileLock, ConflictsAcrossProcesses) {
  TempDir d;
  std::string path = d / "lockfile";
  writeFile(path, "1234 5678");
  int fd = -1;
  ASSERT_EQ(qemFileOpen(path.c_str(), QEM_FILE_RDWR, &fd), 0);
  // Flags of 0 ask about a shared lock; QEM_FILE_LOCK_EXCL asks about an exclusive one. Nobody
  // holds the file yet, so there is no conflict.
  EXPECT_EQ(qemFileTestLock(fd, 0), 0);
  {
    // The braces bound the lock's life: the child holds it until its destructor runs at the end of
    // the scope.
    LockingChild child(path, QEM_FILE_LOCK_EXCL, false);
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(qemFileTestLock(fd, 0), QEM_FILE_RC_LOCK_CONFLICT);
    EXPECT_EQ(qemFileTestLock(fd, QEM_FILE_LOCK_EXCL), QEM_FILE_RC_LOCK_CONFLICT);
    EXPECT_EQ(qemFileLock(fd, QEM_FILE_LOCK_NOWAIT), QEM_FILE_RC_LOCK_CONFLICT);
    EXPECT_EQ(qemFileLock(fd, QEM_FILE_LOCK_EXCL | QEM_FILE_LOCK_NOWAIT), QEM_FILE_RC_LOCK_CONFLICT);
  }
  {
    LockingChild child(path, 0, false);  // shared
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(qemFileTestLock(fd, 0), 0);
    EXPECT_EQ(qemFileTestLock(fd, QEM_FILE_LOCK_EXCL), QEM_FILE_RC_LOCK_CONFLICT);
    // Taken while the child still holds its shared lock, and given back before the exclusive lock
    // further down is requested.
    EXPECT_EQ(qemFileLock(fd, QEM_FILE_LOCK_NOWAIT), 0);  // shared with shared
    EXPECT_EQ(qemFileUnlock(fd), 0);
  }
  // Our own lock is invisible to our own test, and a child cannot take it.
  ASSERT_EQ(qemFileLock(fd, QEM_FILE_LOCK_EXCL), 0);
  EXPECT_EQ(qemFileTestLock(fd, QEM_FILE_LOCK_EXCL), 0);
  {
    // The no-wait flag is essential. The parent holds the lock and is waiting in the constructor
    // for the child's report, so a child that waited for the lock would hang both.
    LockingChild child(path, QEM_FILE_LOCK_EXCL | QEM_FILE_LOCK_NOWAIT, false);
    EXPECT_FALSE(child.locked());
  }
  ASSERT_EQ(qemFileUnlock(fd), 0);
  {
    // The same request as before, now after the unlock, which shows that the earlier refusal came
    // from the parent's lock alone.
    LockingChild child(path, QEM_FILE_LOCK_EXCL | QEM_FILE_LOCK_NOWAIT, false);
    EXPECT_TRUE(child.locked());
  }
  qemFileClose(&fd);
}

TEST(OsFileLock, SynchronizedOpenThreadsAndProcesses) {
  TempDir d;
  std::string path = d / "sync";
  writeFile(path, "old contents");
  int fd = -1;
  ASSERT_EQ(qemFileSynchronizedOpen(path.c_str(), QEM_FILE_WRITE | QEM_FILE_PERM_0644, &fd), 0);
  EXPECT_EQ(readFile(path), "");  // truncated once locked

  // Another thread: refused without waiting, or waits until we close.
  int other = -1;
  std::thread([&] {
    EXPECT_EQ(qemFileSynchronizedOpen(path.c_str(), QEM_FILE_LOCK_NOWAIT, &other), QEM_FILE_RC_LOCK_CONFLICT);
  }).join();
  // Written by the waiter and read by this thread while both run, hence atomic.
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    int fd2 = -1;
    EXPECT_EQ(qemFileSynchronizedOpen(path.c_str(), 0, &fd2), 0);
    // Set only once the open has returned, so true means the waiter really got the file.
    got = true;
    qemFileSynchronizedClose(&fd2);
  });
  // Gives the waiter 0.1 seconds to reach its wait. On a slow machine it may not get there, but
  // then the flag is still false, so the delay can weaken the check and not make it fail.
  usleep(100000);
  EXPECT_FALSE(got.load());
  // The same thread asking again would wait for itself.
  EXPECT_EQ(qemFileSynchronizedOpen(path.c_str(), 0, &other), QEM_FILE_RC_IN_USE);
  // Must come before the join: the waiter is blocked until this close, so joining first would
  // never return.
  ASSERT_EQ(qemFileSynchronizedClose(&fd), 0);
  EXPECT_EQ(fd, -1);
  waiter.join();
  EXPECT_TRUE(got.load());

  // Another process holding it: 700006005 without waiting.
  {
    // The third argument makes the child use the synchronized open, which ignores the lock flags
    // given here.
    LockingChild child(path, 0, true);
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(qemFileSynchronizedOpen(path.c_str(), QEM_FILE_WRITE | QEM_FILE_LOCK_NOWAIT, &fd),
              QEM_FILE_RC_LOCK_CONFLICT);
    EXPECT_EQ(qemFileSynchronizedOpen(path.c_str(), QEM_FILE_LOCK_NOWAIT, &fd), QEM_FILE_RC_LOCK_CONFLICT);
  }
}

TEST(OsFileLock, AForkedChildStartsWithoutTheParentsFiles) {
  TempDir d;
  std::string path = d / "held";
  int fd = -1;
  ASSERT_EQ(qemFileSynchronizedOpen(path.c_str(), QEM_FILE_WRITE, &fd), 0);
  // Fork copies the parent's memory, including whatever record the library keeps of files held by
  // this process. A child trusting that copy would get QEM_FILE_RC_IN_USE or success instead of a
  // conflict.
  pid_t child = fork();
  if (child == 0) {
    // The parent's record lock is the parent's: the child must wait for it
    // like any other process, not think it holds the file already.
    int cfd = -1;
    int rc = qemFileSynchronizedOpen(path.c_str(), QEM_FILE_WRITE | QEM_FILE_LOCK_NOWAIT, &cfd);
    // Checks in the child would not reach the parent's test result, so the outcome travels as the
    // exit code: 0 for the expected conflict, 1 for anything else.
    _exit(rc == QEM_FILE_RC_LOCK_CONFLICT ? 0 : 1);
  }
  int st = -1;
  waitpid(child, &st, 0);
  // The exit code has a meaning only after a normal exit, so that is tested first; a child killed
  // by a signal counts as a failure.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  qemFileSynchronizedClose(&fd);
}

TEST(OsFileLock, SynchronizedOpenHoldsAtMost32Files) {
  TempDir d;
  std::vector<int> fds;
  // Names f0 to f31 use up all 32 places, so f32 is the 33rd file and is refused.
  for (int i = 0; i < 32; ++i) {
    int fd = -1;
    ASSERT_EQ(qemFileSynchronizedOpen((d / ("f" + std::to_string(i))).c_str(), QEM_FILE_WRITE, &fd), 0) << i;
    fds.push_back(fd);
  }
  int fd = -1;
  EXPECT_EQ(qemFileSynchronizedOpen((d / "f32").c_str(), QEM_FILE_WRITE, &fd), QEM_FILE_RC_SYNC_FULL);
  // Closing one file frees a place, and the very open that was refused now succeeds. The new
  // descriptor goes into the emptied element so that the last loop closes all 32.
  qemFileSynchronizedClose(&fds[5]);
  EXPECT_EQ(qemFileSynchronizedOpen((d / "f32").c_str(), QEM_FILE_WRITE, &fd), 0);
  fds[5] = fd;
  for (int &f : fds) qemFileSynchronizedClose(&f);
}

TEST(OsFilePath, InfoAbsPathLocationAccess) {
  TempDir d;
  std::string f = d / "f";
  writeFile(f, "abc");
  std::string sym = d / "l";
  symlink(f.c_str(), sym.c_str());
  mkfifo((d / "p").c_str(), 0600);
  QEM_FILE_INFO info;
  // The link is listed twice on purpose: followed, it reports its target's kind, and with the
  // no-follow flag it reports itself.
  struct {
    std::string path;
    int flags;
    int kind;
  } kinds[] = {{d.path(), 0, QEM_FILE_KIND_DIR},     {f, 0, QEM_FILE_KIND_REGULAR},
               {sym, 0, QEM_FILE_KIND_REGULAR},      {sym, QEM_FILE_INFO_NOFOLLOW, QEM_FILE_KIND_SYMLINK},
               {d / "p", 0, QEM_FILE_KIND_FIFO},     {"/dev/null", 0, QEM_FILE_KIND_CHAR}};
  for (const auto &k : kinds) {
    ASSERT_EQ(qemFileGetInfoP(k.path.c_str(), k.flags, &info), 0) << k.path;
    EXPECT_EQ(info.nKind, k.kind) << k.path;
  }
  ASSERT_EQ(qemFileGetInfo(f.c_str(), &info), 0);
  EXPECT_EQ(info.nSize, 3u);
  EXPECT_EQ(qemFileGetInfoP((d / "none").c_str(), 0, &info), QEM_FILE_RC_NOT_FOUND);
  EXPECT_EQ(qemFileAccess(f.c_str(), 0), 0);
  EXPECT_EQ(qemFileAccess((d / "none").c_str(), 0), QEM_FILE_RC_NOT_FOUND);

  QEM_STRING s;
  qemStrInit(&s);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Three rules in turn: an absolute name comes back unchanged, a bare name is joined to the given
  // base, and a relative name containing a slash is resolved against the working directory with
  // the base ignored.
  ASSERT_EQ(qemFileGetAbsPath("/abs/name", "/base", 0, &s), 0);
  EXPECT_EQ(text(&s), "/abs/name");
  ASSERT_EQ(qemFileGetAbsPath("plain.db", "/base/dir", 0, &s), 0);
  EXPECT_EQ(text(&s), "/base/dir/plain.db");
  ASSERT_EQ(qemFileGetAbsPath("rel/name", "/base", 0, &s), 0);
  EXPECT_EQ(text(&s), std::string(cwd) + "/rel/name");

  // Along PATH: an executable is found, a plain file is not.
  std::string bin = d / "bin";
  mkdir(bin.c_str(), 0755);
  writeFile(bin + "/tool", "#!/bin/sh\n");
  chmod((bin + "/tool").c_str(), 0755);
  writeFile(bin + "/data", "x");
  // Copied into a string before PATH is changed, because setenv may invalidate the pointer that
  // getenv returned.
  std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The first entry does not exist, so finding the tool also proves that the search goes on past a
  // bad directory.
  setenv("PATH", ("/nonexistent:" + bin).c_str(), 1);
  EXPECT_EQ(qemFileGetLocation("tool", nullptr, QEM_FILE_LOC_PATH, &s), 0);
  EXPECT_EQ(text(&s), bin + "/tool");
  EXPECT_EQ(qemFileGetLocation("data", nullptr, QEM_FILE_LOC_PATH, &s), QEM_FILE_RC_NOT_FOUND);
  EXPECT_EQ(qemFileGetLocation("tool", nullptr, 0, &s), QEM_FILE_RC_NOT_FOUND);  // not searched
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(qemFileGetLocation((bin + "/tool").c_str(), nullptr, QEM_FILE_LOC_PATH, &s), 0);
  // The install's bin directory with mode bit 4.
  iqemFileSetInstallRoots(d.path().c_str(), (d / "var").c_str());
  // PATH has been restored by now, so the tool is found through the install root: the temporary
  // directory plus "/bin".
  EXPECT_EQ(qemFileGetLocation("tool", nullptr, QEM_FILE_LOC_INSTALL, &s), 0);
  EXPECT_EQ(text(&s), bin + "/tool");
  // The roots are shared by the whole process. Clearing them keeps later tests from looking into a
  // directory that is deleted with this test.
  iqemFileSetInstallRoots(nullptr, nullptr);
  qemStrFree(&s);
}

TEST(OsFileDir, MkdirRmdirListRenameDeleteUtime) {
  TempDir d;
  std::string deep = d / "a/b/c";
  ASSERT_EQ(qemFileMkdirAll(deep.c_str(), 0), 0);
  ASSERT_EQ(qemFileMkdirAll(deep.c_str(), 0), 0);  // exists
  struct stat st;
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  writeFile(d / "a/file", "x");
  // A regular file stands in the middle of the path, so nothing can be created below it. The
  // dangling link that follows gets the same code, though the name itself exists.
  EXPECT_EQ(qemFileMkdirAll((d / "a/file/sub").c_str(), 0), QEM_FILE_RC_NOT_DIR);
  symlink((d / "nowhere").c_str(), (d / "dangling").c_str());
  EXPECT_EQ(qemFileMkdirAll((d / "dangling/sub").c_str(), 0), QEM_FILE_RC_NOT_DIR);
  EXPECT_EQ(qemFileMkdirAll((d.path() + "/" + std::string(1024, 'n')).c_str(), 0), QEM_FILE_RC_NAME_TOO_LONG);

  // Listing with the table-version pattern: name '#' and one digit.
  std::string db = d / "db";
  mkdir(db.c_str(), 0755);
  // Of these only "tbl#0" and "tbl#7" fit: "tbl#x" has no digit, "tbl#12" has two, "tbl" has no
  // '#', and "other#1" has another name. "tbl#5" fits too but is a directory, so the list flags
  // decide which call reports it.
  for (const char *n : {"tbl#0", "tbl#7", "tbl#x", "tbl", "tbl#12", "other#1"}) writeFile(db + "/" + n, "");
  mkdir((db + "/tbl#5").c_str(), 0755);
  QEM_STRING s;
  qemStrInit(&s);
  ASSERT_EQ(qemFileListDir(db.c_str(), "tbl#%d", &s, QEM_FILE_LIST_FILES, ' '), 0);
  EXPECT_EQ(text(&s), "tbl#0 tbl#7");
  ASSERT_EQ(qemFileListDir(db.c_str(), "tbl#%d", &s, QEM_FILE_LIST_DIRS, ' '), 0);
  EXPECT_EQ(text(&s), "tbl#5");
  ASSERT_EQ(qemFileListDir(db.c_str(), nullptr, &s, 0, ','), 0);
  // A null pattern with no flags lists files and directories together. The order is by bytes and
  // not by number, so "tbl#12" comes before "tbl#5".
  EXPECT_EQ(text(&s), "other#1,tbl,tbl#0,tbl#12,tbl#5,tbl#7,tbl#x");
  EXPECT_EQ(qemFileListDir((d / "none").c_str(), nullptr, &s, 0, ' '), QEM_FILE_RC_NOT_FOUND);

  ASSERT_EQ(qemFileRename((db + "/tbl").c_str(), (db + "/tbl.new").c_str()), 0);
  EXPECT_EQ(qemFileRename((db + "/tbl").c_str(), (db + "/x").c_str()), QEM_FILE_RC_NOT_FOUND);
  ASSERT_EQ(qemFileDelete((db + "/tbl.new").c_str()), 0);
  EXPECT_EQ(qemFileDelete((db + "/tbl.new").c_str()), QEM_FILE_RC_NOT_FOUND);

  ASSERT_EQ(qemFileUtime((db + "/tbl#0").c_str(), 1000000000), 0);
  stat((db + "/tbl#0").c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000000);
  // Zero stands for the current time and not for 1970, so the stamp must jump from 1000000000 to a
  // recent value.
  ASSERT_EQ(qemFileUtime((db + "/tbl#0").c_str(), 0), 0);
  stat((db + "/tbl#0").c_str(), &st);
  EXPECT_GT(st.st_mtime, 1700000000);
  EXPECT_EQ(qemFileUtime((db + "/none").c_str(), 0), QEM_FILE_RC_NOT_FOUND);

  // A tree with a link out of it: the link goes, its target stays.
  std::string outside = d / "outside";
  writeFile(outside, "keep");
  // The link lies inside the tree and points outside it. A removal that followed links would
  // delete the file that is checked below.
  symlink(outside.c_str(), (d / "a/b/link").c_str());
  EXPECT_EQ(qemFileRmdir((d / "a").c_str(), 0), QEM_FILE_RC_DELETE);  // not empty
  ASSERT_EQ(qemFileRmdir((d / "a").c_str(), QEM_FILE_RMDIR_TREE), 0);
  EXPECT_NE(stat((d / "a").c_str(), &st), 0);
  EXPECT_EQ(readFile(outside), "keep");
  EXPECT_EQ(qemFileRmdir((d / "a").c_str(), QEM_FILE_RMDIR_TREE), QEM_FILE_RC_NOT_FOUND);
  qemStrFree(&s);
}

TEST(OsFileInstall, DirectoriesUnderTheTestRootAndVarRootCreated) {
  TempDir d;
  std::string var = d / "var/zelapi";
  iqemFileSetInstallRoots((d / "usr/quintapi").c_str(), var.c_str());
  QEM_STRING s;
  qemStrInit(&s);
  struct {
    int kind;
    std::string path;
  } cases[] = {
      {QEM_INSTALL_ROOT, d / "usr/quintapi"}, {QEM_INSTALL_BIN, d / "usr/quintapi/bin"},
      {QEM_INSTALL_SHLIB, d / "usr/quintapi/shlib"}, {QEM_INSTALL_DAEMONS, d / "usr/quintapi/daemons"},
      {QEM_INSTALL_VAR, var}, {QEM_INSTALL_VAR_DAEMONS, var + "/daemons"}, {QEM_INSTALL_IPC, var + "/ipc"},
      {QEM_INSTALL_LDB, var + "/ldb"}, {QEM_INSTALL_LOG, var + "/log"}, {QEM_INSTALL_CONFIG, var + "/config"},
      {QEM_INSTALL_DB, var + "/db"},
  };
  struct stat st;
  for (const auto &c : cases) {
    // The install kinds come first in the table and the variable ones after them, and the check on
    // "usr" runs after each, so a call that creates the install root is caught at its own kind.
    ASSERT_EQ(qemFileGetInstallDir(&s, c.kind), 0) << c.kind;
    EXPECT_EQ(text(&s), c.path);
    // The install root is never created; the variable root is, by any var kind.
    EXPECT_EQ(stat((d / "usr").c_str(), &st), -1);
  }
  EXPECT_EQ(stat(var.c_str(), &st), 0);
  EXPECT_EQ(qemFileGetInstallDir(&s, 99), QEM_FILE_RC_INVALID_ARG);

  // The fixed defaults when no test root is set, mapped under an emulated host.
  iqemFileSetInstallRoots(nullptr, nullptr);
  TempDir root;
  setenv(PLAT_HOST_ROOT_ENV, root.path().c_str(), 1);
  // The platform layer is initialised again after each change of the variable so that the change
  // takes effect.
  plat_reinit();
  // The result is kept and asserted only after the environment is back to normal. An ASSERT
  // returns from the test at once, and failing here would leave the emulated root switched on for
  // the tests that follow.
  int rc = qemFileGetInstallDir(&s, QEM_INSTALL_IPC);
  unsetenv(PLAT_HOST_ROOT_ENV);
  plat_reinit();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(text(&s), root / "var/zelapi/ipc");
  EXPECT_EQ(stat((root / "var/zelapi").c_str(), &st), 0);

  ASSERT_EQ(qemFileGetInstallDir(&s, QEM_INSTALL_SHLIB), 0);
  // Compares just the last 19 characters, so a prefix in front of the default directory does not
  // matter.
  EXPECT_EQ(text(&s).substr(text(&s).size() - strlen("/usr/quintapi/shlib")), "/usr/quintapi/shlib");
  qemStrFree(&s);
}

TEST(OsFileFtok, PrefixedNamesHashAndPathsUseTheSystemKey) {
  TempDir d;
  // 0x45 << 24 | 24 bits of h = h*33 ^ b over "/dev/rdsk/c1t0d0s2" from 5381 (python3).
  EXPECT_EQ(static_cast<uint32_t>(qemFileFtok("QRV_GK:/dev/rdsk/c1t0d0s2", 0x45, 0)), 0x454ba910u);
  // Changing the id from 0x45 to 0x46 alters the top byte alone; the lower 24 bits, 0x4ba910, come
  // from the name after the prefix and stay the same.
  EXPECT_EQ(static_cast<uint32_t>(qemFileFtok("QRV_GK:/dev/rdsk/c1t0d0s2", 0x46, 0)), 0x464ba910u);
  EXPECT_EQ(qemFileFtok(nullptr, 0x45, 0), -1);
  EXPECT_EQ(qemFileFtok("QRV_GK:x", 255, 0), -1);
  std::string f = d / "keyfile";
  writeFile(f, "");
  // Without the prefix the result must equal the system's own key. ftok derives it from the file's
  // metadata, so the file has to exist first, and a missing one gives -1.
  EXPECT_EQ(qemFileFtok(f.c_str(), 0x45, 0), static_cast<int32_t>(ftok(f.c_str(), 0x45)));
  EXPECT_EQ(qemFileFtok((d / "missing").c_str(), 0x45, 0), -1);
}

}  // namespace
