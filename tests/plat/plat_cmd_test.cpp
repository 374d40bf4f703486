// Commands through a pipe: real shell and direct execution, exit and signal
// statuses, and the emulated root's command table with its log.
#include <errno.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

struct run_result {
    std::string out;
    int rc = -100;
    int signo = 0;
};

run_result run(const char *cmd, int flags = 0)
{
    run_result r;
    pid_t pid = 0;
    FILE *f = plat_popen(cmd, flags, &pid);
    if (f == nullptr)
        return r;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        r.out.append(buf, n);
    r.rc = plat_pclose(f, pid, &r.signo);
    return r;
}

TEST(PlatCmdReal, ExitStatusSignalAndStderrRouting)
{
    struct {
        const char *cmd;
        int flags;
        const char *out;
        int rc;
        int signo;
    } cases[] = {
        {"echo hello; exit 3", 0, "hello\n", 3, 0},
        {"echo out; echo err >&2", 0, "out\n", 0, 0},
        {"echo out; echo err >&2", PLAT_POPEN_STDERR, "out\nerr\n", 0, 0},
        {"echo partial; kill -9 $$", 0, "partial\n", PLAT_PCLOSE_SIGNALED, SIGKILL},
        {"kill -TERM $$", 0, "", PLAT_PCLOSE_SIGNALED, SIGTERM},
        {"exit 255", 0, "", 255, 0},
        {"no-such-command-plat-test 2>/dev/null", 0, "", 127, 0},
        // words split at blanks and tabs only; quotes are plain characters
        {"printf '%s|' a \t 'b c'", PLAT_POPEN_DIRECT, "'a|'''b|''c'|'", 0, 0},
        {"false", PLAT_POPEN_DIRECT, "", 1, 0},
        {"no-such-command-plat-test", PLAT_POPEN_DIRECT, "", 127, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        run_result r = run(c.cmd, c.flags);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.signo, c.signo);
    }
}

TEST(PlatCmdReal, LongOutputIsDrainedAtClose)
{
    pid_t pid = 0;
    FILE *f = plat_popen("head -c 1000000 /dev/zero; exit 4", 0, &pid);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_pclose(f, pid, nullptr), 4); // the child is not left blocked on a full pipe
}

TEST(PlatCmdReal, BadArguments)
{
    pid_t pid = 0;
    errno = 0;
    EXPECT_EQ(plat_popen("", 0, &pid), nullptr);
    EXPECT_EQ(errno, EINVAL);
    std::string many = "echo";
    for (int i = 0; i < 64; ++i)
        many += " w";
    errno = 0;
    EXPECT_EQ(plat_popen(many.c_str(), PLAT_POPEN_DIRECT, &pid), nullptr); // 65 words
    EXPECT_EQ(errno, EINVAL);
    many.erase(many.size() - 2);
    run_result r = run(many.c_str(), PLAT_POPEN_DIRECT); // 64 words
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.size(), 63u * 2u);
    EXPECT_EQ(plat_pclose(nullptr, 1, nullptr), -1);
}

class PlatCmdTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        r_.write("/kernel/drv/fp.conf", "# fp\nmpxio-disable=\"no\";\n");
        r_.write("/.plat/commands.json", R"({ "commands": [
  { "command": "uname -p", "stdout": "i386\n", "status": 0 },
  { "command": "uname -p", "stdout": "second entry\n" },
  { "command": "isainfo -kv", "stdout": "64-bit amd64 kernel modules\n", "stderr": "note\n", "status": 2 },
  { "command": "ls -l /dev/rdsk/c1t0d0s2", "stdout": "lrwx", "signal": 9 },
  { "command": "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1",
    "run": "grep 'mpxio-disable' \"$PLAT_HOST_ROOT/kernel/drv/fp.conf\" 2>&1; pwd" }
] })");
        r_.on();
    }
    plat_test::temp_root r_;
};

TEST_F(PlatCmdTable, ExactTextLookUp)
{
    run_result r = run("uname -p");
    EXPECT_EQ(r.out, "i386\n"); // first entry wins
    EXPECT_EQ(r.rc, 0);

    r = run("isainfo -kv");
    EXPECT_EQ(r.out, "64-bit amd64 kernel modules\n");
    EXPECT_EQ(r.rc, 2);
    r = run("isainfo -kv", PLAT_POPEN_STDERR);
    EXPECT_EQ(r.out, "64-bit amd64 kernel modules\nnote\n");

    r = run("ls -l /dev/rdsk/c1t0d0s2");
    EXPECT_EQ(r.out, "lrwx");
    EXPECT_EQ(r.rc, PLAT_PCLOSE_SIGNALED);
    EXPECT_EQ(r.signo, SIGKILL);

    r = run("grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1");
    EXPECT_EQ(r.out, "mpxio-disable=\"no\";\n" + r_.dir() + "\n");
    EXPECT_EQ(r.rc, 0);

    // Near misses are different commands.
    for (const char *near : {"uname -p ", " uname -p", "uname  -p", "UNAME -p", "uname"}) {
        SCOPED_TRACE(near);
        r = run(near);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.rc, 127);
    }
}

TEST_F(PlatCmdTable, UnknownCommandsExit127AndEverythingIsLogged)
{
    run_result r = run("prtconf -v");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.rc, 127);
    run("uname -p");
    run("weird\tcmd\\x\nsecond", PLAT_POPEN_DIRECT);
    EXPECT_EQ(r_.read("/.plat/commands.log"),
              "unknown\tprtconf -v\n"
              "canned\tuname -p\n"
              "unknown\tweird\\tcmd\\\\x\\nsecond\n");
}

TEST_F(PlatCmdTable, PasswordsNeverReachTheLog)
{
    run("/opt/cli/tambcli -scope 0 -user 'admin' -password 's3cr et' -port 8443 getagent 2>&1");
    run("java -jar cli.jar -address 10.0.0.1 -password hunter2 -xml lun -list");
    run("cli security -changeuserinfo -user \"u\" -newpassword \"n3w\" -scope global");
    run("tool -mypassword keep -password");
    EXPECT_EQ(r_.read("/.plat/commands.log"),
              "unknown\t/opt/cli/tambcli -scope 0 -user 'admin' -password '*******' -port 8443 getagent 2>&1\n"
              "unknown\tjava -jar cli.jar -address 10.0.0.1 -password ******* -xml lun -list\n"
              "unknown\tcli security -changeuserinfo -user \"u\" -newpassword \"***\" -scope global\n"
              "unknown\ttool -mypassword keep -password\n");
}

// The table's own answers start no process: the handle is not a process id,
// several stay open at once and each settles with its own status, and an
// output larger than a pipe holds is read whole.
TEST_F(PlatCmdTable, OwnAnswersStartNoProcess)
{
    const std::string big(300000, 'x');
    r_.write("/.plat/commands.json", R"({ "commands": [
  { "command": "uname -p", "stdout": "i386\n", "status": 3 },
  { "command": "big", "stdout": ")" + big + R"(" },
  { "command": "ls", "stdout": "a", "signal": 15 }
] })");
    pid_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    FILE *f1 = plat_popen("uname -p", 0, &p1);
    FILE *f2 = plat_popen("no such command", 0, &p2);
    FILE *f3 = plat_popen("big", 0, &p3);
    FILE *f4 = plat_popen("ls", 0, &p4);
    ASSERT_TRUE(f1 && f2 && f3 && f4);
    for (pid_t p : {p1, p2, p3, p4}) {
        EXPECT_GT(p, 0);
        errno = 0;
        EXPECT_EQ(kill(p, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
    std::string got;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f3)) > 0)
        got.append(buf, n);
    EXPECT_EQ(got, big);
    int sig = 0;
    EXPECT_EQ(plat_pclose(f4, p4, &sig), PLAT_PCLOSE_SIGNALED);
    EXPECT_EQ(sig, SIGTERM);
    EXPECT_EQ(plat_pclose(f3, p3, nullptr), 0);
    EXPECT_EQ(plat_pclose(f2, p2, nullptr), 127);
    EXPECT_EQ(plat_pclose(f1, p1, nullptr), 3);
}

TEST_F(PlatCmdTable, BrokenTableAnswersLikeAnEmptyOne)
{
    r_.write("/.plat/commands.json", "{ \"commands\": [ { \"command\": \"uname -p\", ");
    run_result r = run("uname -p");
    EXPECT_EQ(r.rc, 127);
    EXPECT_EQ(r_.read("/.plat/commands.log"), "unknown\tuname -p\n");
}

} // namespace
