// daemon_ctl_test.cpp - daemon control: advertisement, the is-running test,
// start as a detached daemon (argument vector, environment, where the
// executable is found), stop by message and by kill, the watchdog.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "opbdemon_int.h"
#include "opbdmnopt_internal.h"
#include "qem_int.h"
#include "plat/plat_clock.h"
#include "qem/qem_daemon.h"
#include "qem/qem_port.h"
#include "testdmn_util.h"

namespace {

using ipctest::TestDaemon;

// Runs the daemon-control calls against real processes under the fixture's root: a test daemon is
// brought up through TestDaemon or qemDaemonStart, asked after with qemDaemonIsRunning, and then
// stopped. Results are judged by return codes, by the advertisement file and by the log the daemon
// writes. Where a test reads that log, the daemon has been stopped or reaped first. Steps that
// advertise a name, arm the watchdog or change user run in a separate process, so the test process
// keeps its own state.
class DaemonControl : public ipctest::RootedTest {
protected:
    void SetUp() override
    {
        RootedTest::SetUp();
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the tests read its log
        // The line grants all users all daemons. With no users file at all, qemDaemonCheckUserAuth
        // answers "not authorized".
        ipctest::users_file("<all> <all>\n");
    }
    std::string advert(const std::string &name) { return ipctest::install_dir(QEM_INSTALL_VAR_DAEMONS) + "/" + name; }

    // Polls the is-running test until it answers want (at most ~10 s).
    bool running_becomes(const char *name, int want)
    {
        for (int i = 0; i < 1000; ++i) {
            if (qemDaemonIsRunning(name, nullptr, nullptr, 0) == want)
                return true;
            ::usleep(10000);
        }
        return false;
    }
};

// The file alone does not say that a daemon runs. It outlives its daemon, so after the stop the
// same name must give "not running" while the file is still there.
TEST_F(DaemonControl, AdvertisementIsALockedFileThatStaysBehind)
{
    TestDaemon d(root(), "advd");
    ASSERT_TRUE(d.ok());
    uint64_t started = 0;
    uint32_t pid = 0;
    ASSERT_EQ(qemDaemonIsRunning("advd", &started, &pid, 0), 0);
    EXPECT_EQ(pid, static_cast<uint32_t>(d.pid()));
    // The two checks bracket the start time, in seconds since the epoch: not in the future, and
    // less than a minute old.
    EXPECT_LE(started, static_cast<uint64_t>(::time(nullptr)));
    EXPECT_GT(started, static_cast<uint64_t>(::time(nullptr)) - 60);
    std::string text = ipctest::read_file_text(advert("advd"));
    // The file holds two decimal numbers with one blank between them: a start at 1000 by process
    // 42 reads "1000 42". The kill test further down writes the same form by hand.
    EXPECT_EQ(text, std::to_string(started) + " " + std::to_string(pid)); // no newline
    struct stat st;
    ASSERT_EQ(::stat(advert("advd").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky,
    // so a stray special bit would fail the comparison too. Other users may read the file but not
    // change it.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(ipctest::install_dir(QEM_INSTALL_VAR_DAEMONS).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // A second advertiser of the name, in another process, is refused.
    EXPECT_EQ(inqsupport::in_child([] {
                  // The child answers 0 only if the call was refused and the handle also stayed 0.
                  // The attempt needs a second process because file locks are held per process and
                  // would not conflict within one.
                  uint64_t h = 0;
                  return qemDaemonAdvertise("advd", &h) == QEM_DAEMON_RC_ALREADY_RUNNING && h == 0 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(d.stop(), 0);
    // started and pid still hold the values of the first call, so the zero pid afterwards shows
    // that a negative answer clears it.
    EXPECT_EQ(qemDaemonIsRunning("advd", &started, &pid, 0), QEM_DAEMON_RC_NOT_RUNNING);
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(::access(advert("advd").c_str(), F_OK), 0);
    // A name that never had a file gets the same code as one whose file was left behind.
    EXPECT_EQ(qemDaemonIsRunning("neverseen", nullptr, nullptr, 0), QEM_DAEMON_RC_NOT_RUNNING);
}

// A process that asks about its own name cannot learn anything from its own lock, so that case is
// answered from what the process remembers. The second half checks which names are accepted at
// all.
TEST_F(DaemonControl, OwnAdvertisementAndNames)
{
    EXPECT_EQ(inqsupport::isolated([&] {
                  uint64_t h = 0;
                  ASSERT_EQ(qemDaemonAdvertise("selfd", &h), 0);
                  EXPECT_NE(h, 0u);
                  // Answered without the file: its own name runs.
                  ::unlink(advert("selfd").c_str());
                  // Both start at 1, so the zeros below show that the call wrote them: without the
                  // file there is no start time or pid to report, yet the answer is still
                  // "running".
                  uint64_t t = 1;
                  uint32_t p = 1;
                  EXPECT_EQ(qemDaemonIsRunning("selfd", &t, &p, 0), 0);
                  EXPECT_EQ(t, 0u);
                  EXPECT_EQ(p, 0u);
                  EXPECT_EQ(qemDaemonUnAdvertise("selfd", &h), 0);
                  EXPECT_EQ(h, 0u);
                  EXPECT_EQ(qemDaemonUnAdvertise("selfd", &h), 0); // nothing advertised: nothing to do
                  EXPECT_EQ(qemDaemonIsRunning("selfd", nullptr, nullptr, 0), QEM_DAEMON_RC_NOT_RUNNING);
              }),
              0);
    // 64 characters is one too many. The 63-character name below passes the name check and gets
    // the ordinary "not running".
    const std::string long_name(64, 'd');
    // Names become file names in the advertisement directory, so both kinds of slash are refused
    // along with the overlong name.
    for (const char *bad : {long_name.c_str(), "a/b", "a\\b"}) {
        uint64_t h = 0;
        EXPECT_EQ(qemDaemonAdvertise(bad, &h), QEM_DAEMON_RC_BAD_NAME) << bad;
        EXPECT_EQ(qemDaemonUnAdvertise(bad, &h), QEM_DAEMON_RC_BAD_NAME);
        EXPECT_EQ(qemDaemonIsRunning(bad, nullptr, nullptr, 0), QEM_DAEMON_RC_BAD_NAME);
        // /bin/true could be started, so the refusal can only be due to the name.
        EXPECT_EQ(qemDaemonStart(bad, "/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                  QEM_DAEMON_RC_BAD_NAME);
        EXPECT_EQ(qemDaemonStop(bad, 0), QEM_DAEMON_RC_BAD_NAME);
    }
    EXPECT_EQ(qemDaemonIsRunning(std::string(63, 'd').c_str(), nullptr, nullptr, 0), QEM_DAEMON_RC_NOT_RUNNING);
    EXPECT_EQ(qemDaemonIsRunning("", nullptr, nullptr, 0), QEM_DAEMON_RC_NOT_RUNNING);
    // A null pointer is an argument error, kept apart from QEM_DAEMON_RC_BAD_NAME, which concerns
    // the length and characters of a name that was given.
    EXPECT_EQ(qemDaemonIsRunning(nullptr, nullptr, nullptr, 0), QEM_DAEMON_RC_INVALID_ARG);
    EXPECT_EQ(qemDaemonAdvertise("x", nullptr), QEM_DAEMON_RC_INVALID_ARG);
}

TEST_F(DaemonControl, StartPassesArgumentsAndEnvironment)
{
    // An entry of the form EV::NAME=value is taken out of the argument vector and put into the
    // daemon's environment. "EV::novalue" has no "=", so it stays an ordinary argument, in its
    // place. The log check below expects exactly that split.
    const char *argv[] = {"testdmn", "EV::TZ=UTC", "start", "-name", "evd", "EV::novalue", nullptr};
    // With the wait flag the start returns once the daemon has advertised itself, so the
    // is-running test can follow at once without polling.
    ASSERT_EQ(qemDaemonStart("evd", TESTDMN_PATH, nullptr, argv, nullptr, "shown", "described",
                             QEM_DAEMON_START_WAIT, nullptr),
              0);
    uint32_t pid = 0;
    ASSERT_EQ(qemDaemonIsRunning("evd", nullptr, &pid, 0), 0);
    EXPECT_NE(pid, static_cast<uint32_t>(::getpid()));
    // Waiting for the stop matters here: the log is read right after it and must already hold the
    // stop message.
    ASSERT_EQ(qemDaemonStop("evd", QEM_DAEMON_STOP_MSG | QEM_DAEMON_STOP_WAIT), 0);
    std::string log = ipctest::daemon_log("evd");
    EXPECT_NE(log.find("argv: testdmn start -name evd EV::novalue\n"), std::string::npos) << log;
    EXPECT_NE(log.find("env: TZ=UTC\n"), std::string::npos) << log;
    // A stop by QEM_DAEMON_STOP_MSG reaches the daemon as application 10000, function 1.
    EXPECT_NE(log.find("msg appl=10000 func=1 "), std::string::npos) << log;
}

TEST_F(DaemonControl, StartRefusals)
{
    // Starts at 7 so that the later check for 0 shows the output is written even when the
    // arguments are refused.
    int out = 7;
    EXPECT_EQ(qemDaemonStart("x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out),
              QEM_DAEMON_RC_INVALID_ARG);
    EXPECT_EQ(out, 0);
    // The name has no directory part, so it has to be searched for, and the search finds nothing.
    EXPECT_EQ(qemDaemonStart("x", "no-such-daemon-binary", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              QEM_DAEMON_RC_NO_EXECUTABLE);
    // The fifth argument has to name an existing directory. A missing one and, below, a plain file
    // in its place are reported with the same code.
    EXPECT_EQ(qemDaemonStart("x", "/bin/true", nullptr, nullptr, (root() + "/nodir").c_str(), nullptr, nullptr, 0,
                             nullptr),
              QEM_FILE_RC_NOT_FOUND);
    std::string file = root() + "/plainfile";
    ipctest::write_file(file, "");
    EXPECT_EQ(qemDaemonStart("x", "/bin/true", nullptr, nullptr, file.c_str(), nullptr, nullptr, 0, nullptr),
              QEM_FILE_RC_NOT_FOUND);

    // Disabled until a time ahead; a time passed does not stop it.
    const long now = static_cast<long>(::time(nullptr));
    // One time lies 100 s ahead and one 100 s back, each bound to its own daemon name, so both
    // cases can be tried from a single file.
    ipctest::options_file("disd:daemon_disable_until = " + std::to_string(now + 100) + "\n" +
                          "oldd:daemon_disable_until = " + std::to_string(now - 100) + "\n");
    qem::dmnopt_reset_cache(); // the file changed within the cache's 3 s
    const std::string trace = root() + "/trace.log";
    // Only the refused start lies between the two trace setups, so the text read afterwards
    // concerns disd alone.
    iqemTraceSetup("error daemon", trace.c_str());
    EXPECT_EQ(qemDaemonStart("disd", "/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              QEM_DAEMON_RC_DISABLED);
    iqemTraceSetup(nullptr, nullptr);
    const std::string text = ipctest::read_file_text(trace);
    const std::string said = "Daemon disd cannot be started - it has been disabled for the next ";
    const std::string how = " seconds (via 'quintdaemon disable')";
    // The start reads the clock itself. If a second passes after now was taken, the remaining time
    // is 99 and not 100, and both are right.
    EXPECT_TRUE(text.find(said + "100" + how) != std::string::npos || text.find(said + "99" + how) != std::string::npos)
        << text;
    // No wait flag: /bin/true exits without advertising, and a waiting start would report that as
    // a failure.
    EXPECT_EQ(qemDaemonStart("oldd", "/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(DaemonControl, ADaemonThatNeverAdvertisesIsWaitedForTwentySeconds)
{
    // The virtual clock starts at 1 s and the wait runs on it, so the test does not spend twenty
    // real seconds.
    plat_vclock_install(1000000000LL);
    EXPECT_EQ(qemDaemonStart("silentd", "/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr,
                             QEM_DAEMON_START_WAIT, nullptr),
              QEM_DAEMON_RC_NOT_RUNNING);
    // A wait that ends at 21,000,000,000 ns gives 20,000,000,000 ns elapsed, which is 20 s. The
    // division truncates, so a fraction of a second above 20 passes as well.
    EXPECT_EQ((plat_clock_realtime_ns() - 1000000000LL) / 1000000000LL, 20);
    plat_vclock_remove();
}

// A stop by kill takes the pid from the advertisement file, and a wrong file could direct the
// signal at a stranger. The test forges first the content and then the owner, and finally lets the
// genuine file through.
TEST_F(DaemonControl, StopByKillChecksWhomTheFileSpeaksFor)
{
    ASSERT_EQ(qemDaemonStart("killd", TESTDMN_PATH, nullptr,
                             (const char *const[]){"testdmn", "start", "-name", "killd", nullptr}, nullptr, nullptr,
                             nullptr, QEM_DAEMON_START_WAIT, nullptr),
              0);
    uint64_t started = 0;
    uint32_t pid = 0;
    ASSERT_EQ(qemDaemonIsRunning("killd", &started, &pid, 0), 0);
    // Kept so that the genuine content can be put back after the forged one. The owner check and
    // the final kill both depend on it.
    const std::string original = ipctest::read_file_text(advert("killd"));

    // A process of ours that the file is made to name, and a start time
    // before that process existed: no kill.
    pid_t victim = ::fork();
    if (victim == 0) {
        ::pause();
        ::_exit(0);
    }
    // Truncates and rewrites the file in place. Replacing it with a new file would leave the
    // daemon's lock on the old one, and the name would then look as if no daemon ran.
    auto rewrite = [&](const std::string &text) {
        int fd = ::open(advert("killd").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    };
    // A start time of 1000 is in the first hour of 1970, long before the victim was forked, so pid
    // and time cannot belong together.
    rewrite("1000 " + std::to_string(victim));
    EXPECT_EQ(qemDaemonStop("killd", QEM_DAEMON_STOP_KILL), QEM_DAEMON_RC_STOP_FAILED);
    EXPECT_EQ(::kill(victim, 0), 0) << "the process named by a rewritten file lives";
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);

    // A file that belongs to another user is not believed either.
    rewrite(original);
    // Giving a file away needs root. Without it only this part is skipped and the rest of the test
    // still runs.
    if (::geteuid() == 0) {
        struct passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(advert("killd").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // The content is genuine again, so the owner is the only thing left that can cause the
        // refusal.
        EXPECT_EQ(qemDaemonStop("killd", QEM_DAEMON_STOP_KILL), QEM_DAEMON_RC_STOP_FAILED);
        // The owner has to be put back, or the genuine kill below would be refused for the same
        // reason.
        ASSERT_EQ(::chown(advert("killd").c_str(), 0, 0), 0);
    }
    // Signal 0 delivers nothing. It only asks whether the pid still exists, here after the refused
    // attempts.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);

    // The real one: killed, and the wait sees the lock gone.
    EXPECT_EQ(qemDaemonStop("killd", QEM_DAEMON_STOP_KILL | QEM_DAEMON_STOP_WAIT), 0);
    EXPECT_EQ(qemDaemonIsRunning("killd", nullptr, nullptr, 0), QEM_DAEMON_RC_NOT_RUNNING);
    // The file is still there and still names the old pid, but nobody holds it, so there is
    // nothing to kill.
    EXPECT_EQ(qemDaemonStop("killd", QEM_DAEMON_STOP_KILL), QEM_DAEMON_RC_NOT_RUNNING);
}

// The loop checks which control message each flag combination sends. The part after it checks what
// the caller gets when the daemon refuses the stop or answers too late.
TEST_F(DaemonControl, StopFlags)
{
    struct Case {
        int flags;
        const char *func; // the control function the daemon saw, or null
    } cases[] = {
        {0, "func=1 "},
        {QEM_DAEMON_STOP_WAIT, "func=1 "}, // none of 0x1/0x4/0x8/0x10: exactly 0x4, no wait
        {QEM_DAEMON_STOP_MSG2 | QEM_DAEMON_STOP_WAIT, "func=2 "},
        {QEM_DAEMON_STOP_NOTHING, nullptr},
    };
    // Each round has a daemon of its own under the same name. The log is removed at the end of the
    // round, so a "func=1" left by an earlier case cannot satisfy a later one.
    for (const Case &c : cases) {
        TestDaemon d(root(), "stopd");
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(qemDaemonStop("stopd", c.flags), 0) << c.flags;
        if (c.func != nullptr) {
            // reap waits for the daemon's exit, so its log is complete when it is searched. Status
            // 0 means that the daemon ended by itself and not with an error.
            EXPECT_EQ(WEXITSTATUS(d.reap()), 0);
            EXPECT_NE(ipctest::daemon_log("stopd").find(std::string("msg appl=10000 ") + c.func), std::string::npos)
                << c.flags;
        } else {
            // This flag makes the stop succeed without doing anything: the call returns 0 and the
            // daemon goes on running.
            EXPECT_EQ(qemDaemonIsRunning("stopd", nullptr, nullptr, 0), 0);
        }
        ::unlink((ipctest::var_root() + "/testdmn.stopd.log").c_str());
    }
    // A daemon that refuses the stop, and one that does not answer in time:
    // the stop gives up rather than hang.
    TestDaemon d(root(), "stubbornd");
    ASSERT_TRUE(d.ok());
    // The script makes the daemon answer application 10000, function 1 with a reply code other
    // than 0. The caller sees its own code for that, not the daemon's number.
    ipctest::daemon_script("stubbornd", "10000 1 reply=700001802\n");
    EXPECT_EQ(qemDaemonStop("stubbornd", QEM_DAEMON_STOP_MSG), QEM_DAEMON_RC_REQUEST_FAILED);
    ipctest::daemon_script("stubbornd", "10000 1 delay=3000\n");
    // The daemon's delay is now longer than the limit. The setter returns the previous limit,
    // which is kept in order to be restored.
    int was = iqemDaemonSetStopReplyLimit(1);
    EXPECT_EQ(qemDaemonStop("stubbornd", QEM_DAEMON_STOP_MSG), QEM_IPC_E_TIMEOUT);
    EXPECT_EQ(iqemDaemonSetStopReplyLimit(was), 1);
    // The value returned is the one just restored, so this also shows that the limit was 60 before
    // the test changed it.
    EXPECT_EQ(iqemDaemonSetStopReplyLimit(0), 60);
}

// A bare program name is looked up differently depending on who asks: root gets the install's bin
// directory, another user gets PATH. A decoy placed first in PATH shows which way was taken.
TEST_F(DaemonControl, PrivilegedStartNeverSearchesPath)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a daemon as another user";
    struct passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A decoy of the same name along PATH records who ran it.
    std::string pathdir = root() + "/pathbin";
    ASSERT_EQ(::mkdir(pathdir.c_str(), 0755), 0);
    std::string marks = root() + "/marks";
    // The decoy may run as nobody and must be able to create its mark here. The umask can cut down
    // mkdir's mode, hence the chmod after it.
    ASSERT_EQ(::mkdir(marks.c_str(), 0777), 0);
    ::chmod(marks.c_str(), 0777);
    // The mark's name carries the user id and its content the arguments, so one file tells both
    // who ran the decoy and how it was called.
    ipctest::write_file(pathdir + "/testdmn", "#!/bin/sh\necho \"$@\" > " + marks + "/decoy-$(id -u)\n");
    ::chmod((pathdir + "/testdmn").c_str(), 0755);
    std::string bin = ipctest::install_dir(QEM_INSTALL_BIN);
    ASSERT_EQ(qemFileMkdirAll(bin.c_str(), 0755), 0);
    // The genuine daemon is reachable under the same bare name, but only through the install's bin
    // directory.
    ASSERT_EQ(::symlink(TESTDMN_PATH, (bin + "/testdmn").c_str()), 0);
    const char *old_path = ::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (pathdir + ":" + saved).c_str(), 1);

    // As root: the install's bin directory, whatever PATH says.
    const char *argv[] = {"testdmn", "start", "-name", "bind", nullptr};
    EXPECT_EQ(qemDaemonStart("bind", "testdmn", nullptr, argv, nullptr, nullptr, nullptr, QEM_DAEMON_START_WAIT,
                             nullptr),
              0);
    EXPECT_EQ(qemDaemonStop("bind", QEM_DAEMON_STOP_KILL | QEM_DAEMON_STOP_WAIT), 0);
    // Checked only after the daemon was seen running and then stopped. The missing mark for user 0
    // means that root did not run the decoy.
    EXPECT_NE(::access((marks + "/decoy-0").c_str(), F_OK), 0);
    // A relative path with a directory part is no absolute path.
    EXPECT_EQ(qemDaemonStart("bind", "pathbin/testdmn", nullptr, argv, nullptr, nullptr, nullptr, 0, nullptr),
              QEM_DAEMON_RC_NO_EXECUTABLE);

    // As nobody: along PATH, as asked.
    const uid_t uid = nobody->pw_uid;
    // Copied now because getpwnam returns static storage that a later look-up may overwrite.
    const gid_t gid = nobody->pw_gid;
    EXPECT_EQ(inqsupport::in_child([&] {
                  // The group goes first, since after setuid the process no longer has the right
                  // to change it. This runs in a child so that the test itself remains root.
                  if (::setgid(gid) != 0 || ::setuid(uid) != 0)
                      return 100;
                  return qemDaemonStart("pathd", "testdmn", nullptr, argv, nullptr, nullptr, nullptr, 0, nullptr);
              }),
              0);
    std::string decoy = marks + "/decoy-" + std::to_string(uid);
    // The start does not wait, so the mark may appear a little later. The loop allows 500 pauses
    // of 10 ms, about 5 s.
    for (int i = 0; i < 500 && ::access(decoy.c_str(), F_OK) != 0; ++i)
        ::usleep(10000);
    // "$@" in the script leaves out the program name, so "testdmn" from the vector is missing
    // here.
    EXPECT_EQ(ipctest::read_file_text(decoy), "start -name bind\n");
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(DaemonControl, Watchdog)
{
    // The arm and the later requests are messages to a daemon of this name, so one has to be
    // running before the calls below.
    TestDaemon w(root(), "quintwatchd");
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(inqsupport::isolated([] {
                  // Whether a watchdog is armed is remembered per process. In this fresh one
                  // nothing is armed, and a terminate without an arm succeeds quietly.
                  EXPECT_EQ(qemDaemonEnbWatchdog("cmd", QEM_WATCHDOG_TERMINATE), 0); // not armed: nothing
                  EXPECT_EQ(qemDaemonEnbWatchdog("cmd", 0), 0);
                  EXPECT_EQ(qemDaemonEnbWatchdog("watch me", QEM_WATCHDOG_ARM), 0);
                  // A process can be armed only once, and a second attempt is refused even with a
                  // different text.
                  EXPECT_EQ(qemDaemonEnbWatchdog("again", QEM_WATCHDOG_ARM), QEM_DAEMON_RC_WATCHDOG_ARMED);
                  EXPECT_EQ(qemDaemonEnbWatchdog("", QEM_WATCHDOG_STACK), 0);
                  EXPECT_EQ(qemDaemonEnbWatchdog("", QEM_WATCHDOG_TERMINATE), 0);
                  EXPECT_EQ(qemDaemonEnbWatchdog(nullptr, QEM_WATCHDOG_ARM), QEM_DAEMON_RC_INVALID_ARG);
              }),
              0);
    w.stop();
    std::string log = ipctest::daemon_log("quintwatchd");
    size_t arm = log.find("msg appl=10001 func=1 ");
    EXPECT_NE(arm, std::string::npos) << log;
    // The search begins at the arm message, so a text logged earlier cannot match. If the arm is
    // missing, arm is npos and this check fails too.
    EXPECT_NE(log.find("text=watch me", arm), std::string::npos) << log;
    EXPECT_NE(log.find("msg appl=10001 func=3 "), std::string::npos);
    EXPECT_NE(log.find("msg appl=10001 func=2 "), std::string::npos);

    // Refused by the watchdog: the arm fails and can be tried again.
    TestDaemon w2(root(), "quintwatchd");
    ASSERT_TRUE(w2.ok());
    ipctest::daemon_script("quintwatchd", "10001 1 reply=700001802\n");
    EXPECT_EQ(inqsupport::isolated([] {
                  EXPECT_EQ(qemDaemonEnbWatchdog("x", QEM_WATCHDOG_ARM), QEM_DAEMON_RC_WATCHDOG_REFUSED);
                  // A refused arm must not be remembered as armed, or every later attempt would
                  // end in QEM_DAEMON_RC_WATCHDOG_ARMED.
                  EXPECT_NE(qemDaemonEnbWatchdog("x", QEM_WATCHDOG_ARM), QEM_DAEMON_RC_WATCHDOG_ARMED);
              }),
              0);
}

TEST(DaemonTexts, CodesTextsAndStubs)
{
    struct {
        int n;
        const char *text;
    } cases[] = {
        {0, "No error"},
        {8, "Unable to create daemon directory: /var/zelapi/daemons"},
        {11, "Another instance of this Daemon is already running"},
        {20, "The daemon cannot be started - it has been disabled"},
        {22, "The daemon name is not valid"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(qemDaemonErrorToStr(c.n), c.text) << c.n;
    // Codes outside the table, here the one after 22 and a negative one, give a null pointer and
    // no substitute text, so a caller has to check before printing.
    EXPECT_EQ(qemDaemonErrorToStr(23), nullptr);
    EXPECT_EQ(qemDaemonErrorToStr(-1), nullptr);
    // These calls exist but have no function behind them: with ordinary arguments they answer "not
    // supported".
    EXPECT_EQ(qemDaemonDelete("x"), QEM_DAEMON_RC_NOT_SUPPORTED);
    EXPECT_EQ(qemDaemonInstall("x", "y", "z", "w"), QEM_DAEMON_RC_NOT_SUPPORTED);
    EXPECT_EQ(qemDaemonInstall2("x", "y", "z", "w", nullptr), QEM_DAEMON_RC_NOT_SUPPORTED);
    EXPECT_EQ(qemDaemonInstall3("x", "y", "z", "w", nullptr, 0), QEM_DAEMON_RC_NOT_SUPPORTED);
    EXPECT_EQ(qemDaemonRun("x", nullptr, 0, nullptr), QEM_DAEMON_RC_NOT_SUPPORTED);
    EXPECT_EQ(qemDaemonSetState(1), QEM_DAEMON_RC_NOT_SUPPORTED);
}

} // namespace
