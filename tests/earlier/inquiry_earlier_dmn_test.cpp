// The earlier-level inquiry binary with its devices served by the base
// daemon: hostsim lays out sim/hosts/demo.json, testdmn serves as quintad on
// the same root and answers in the earlier forms that the tool's handshake
// asks for. The expected rows are written from the table's format and the
// values of demo.json; testdmn's log shows what the tool sent.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu_root.h"
#include "own_namespace.h"
#include "ready_child.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t count(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// One row of the standard table: "%-50s:%-8s:%-16s:%-6s:%-11s:%12s".
std::string row(const char *path, const char *vend, const char *prod, const char *rev, const char *ser, long kb)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-50s:%-8s:%-16s:%-6s:%-11s:%12ld\n", path, vend, prod, rev, ser, kb);
    return buf;
}

class EarlierToolThroughDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC);
        dir_ = std::make_unique<inqsupport::TempDir>("inqearlierdmn-");
        std::fflush(nullptr);
        hostsim_ = ::fork();
        if (hostsim_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                ::_exit(120);
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", root().c_str(), "--ready-file",
                    (dir_->path() + "/ready").c_str(), DEMO_HOST, static_cast<char *>(nullptr));
            ::_exit(121);
        }
        struct stat st;
        for (int i = 0; i < 3000 && ::stat((dir_->path() + "/ready").c_str(), &st) != 0; ++i)
            ::usleep(10000);
        ASSERT_EQ(::stat((dir_->path() + "/ready").c_str(), &st), 0) << "hostsim did not start";
        dmn_ = support::start_until_ready(TESTDMN_PATH, {"--root", root(), "--name", "quintad"}, "testdmn: ready pid=");
        ASSERT_GT(dmn_, 0) << "testdmn did not start";
    }
    void TearDown() override
    {
        for (pid_t *p : {&dmn_, &hostsim_})
            if (*p > 0) {
                ::kill(*p, SIGTERM);
                ::waitpid(*p, nullptr, 0);
                *p = -1;
            }
        dir_.reset();
    }
    std::string root() const { return dir_->path() + "/root"; }
    std::string log() const { return slurp(root() + "/var/zelapi/testdmn.quintad.log"); }

    // The earlier inquiry with args against the daemon: its standard output.
    std::string inquiry(const std::vector<std::string> &args, int &status) const
    {
        std::vector<std::string> strings{"inquiry"};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        const std::string out = dir_->path() + "/out";
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || std::freopen("/dev/null", "w", stderr) == nullptr)
                ::_exit(120);
            ::setenv("PLAT_HOST_ROOT", root().c_str(), 1);
            ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
            // The gatekeeper semaphores are host-wide: a private IPC namespace.
            if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
                ::_exit(rc);
            ::execv(INQUIRY_PATH, argv.data());
            ::_exit(121);
        }
        int ws = 0;
        status = -1;
        if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
            status = WEXITSTATUS(ws);
        return slurp(out);
    }

    std::unique_ptr<inqsupport::TempDir> dir_;
    pid_t hostsim_ = -1;
    pid_t dmn_ = -1;
};

TEST_F(EarlierToolThroughDaemon, StandardTableFromTheEarlierDeviceHeads)
{
    int status = -1;
    const std::string out = inquiry({"-no_dots"}, status);
    EXPECT_EQ(status, 0);
    // demo.json: capacities in 512-byte blocks, shown in kB.
    const std::string rows[] = {
        row("/dev/rdsk/c2t5006048452A5B8CDd0s2", "QRV", "ZELMORANT", "5874", "23000F00", 5760 / 2),
        row("/dev/rdsk/c3t5006048452A5B8D2d26s2", "QRV", "ZELMORANT", "5874", "230001A0", 17678400 / 2),
        row("/dev/rdsk/c2t5006048452A5B8CDd4660s2", "QRV", "ZELMORANT", "5874", "23012341", 8589934592LL / 2),
        row("/dev/rdsk/c6t5006048ACB2E4F10d26s2", "QRV", "ZELMORANT", "5773", "450001A0", 17678400 / 2),
        row("/dev/rdsk/c0t0d0s2", "SEAGATE", "ST373307LSUN72G", "0507", "----", 143374744 / 2),
    };
    for (const std::string &r : rows)
        EXPECT_NE(out.find(r), std::string::npos) << r << out;
    const std::string l = log();
    // Every connection the tool opened named the earlier level and its head.
    EXPECT_GT(count(l, "handshake earlier level head=281"), 0u) << l;
    EXPECT_EQ(count(l, "handshake level="), count(l, "handshake earlier level head=281")) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=1 "), 19u) << l;
}

TEST_F(EarlierToolThroughDaemon, PingReportFromArrayCommandsInImages)
{
    int status = -1;
    const std::string out = inquiry({"-no_dots", "-vql", "-ping"}, status);
    EXPECT_EQ(status, 0);
    const std::string ping = std::string("       Z E L M O R A N T\n") + "\n" + "    ZelmID       Attachment\n" + "\n" +
                             "    000187900123 Local\n" + "    000190102345 Local\n" + "\n";
    EXPECT_NE(out.find(ping), std::string::npos) << out;
    const std::string l = log();
    EXPECT_GT(count(l, "earlier syscall func="), 0u) << l;
    // None of them as the current level's XML records.
    EXPECT_EQ(count(l, "\nsyscall func="), 0u) << l;
    EXPECT_EQ(count(l, "earlier syscall refused"), 0u) << l;
}

} // namespace
