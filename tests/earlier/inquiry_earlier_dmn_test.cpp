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

#include "earlier_host.h"
#include "ready_child.h"

namespace {

using earliertest::slurp;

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
        host_ = std::make_unique<earliertest::Host>(DEMO_HOST);
        ASSERT_TRUE(host_->ready()) << "hostsim did not start";
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the test reads its log
        dmn_ = support::start_until_ready(TESTDMN_PATH, {"--root", root(), "--name", "quintad"}, "testdmn: ready pid=");
        ASSERT_GT(dmn_, 0) << "testdmn did not start";
    }
    void TearDown() override
    {
        if (dmn_ > 0) {
            ::kill(dmn_, SIGTERM);
            ::waitpid(dmn_, nullptr, 0);
            dmn_ = -1;
        }
        host_.reset();
    }
    std::string root() const { return host_->root(); }
    std::string log() const { return slurp(root() + "/var/zelapi/testdmn.quintad.log"); }

    // The earlier inquiry with args against the daemon: its standard output.
    std::string inquiry(const std::vector<std::string> &args, int &status) const
    {
        return host_->inquiry(args, status, {{"ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1"}});
    }

    std::unique_ptr<earliertest::Host> host_;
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
