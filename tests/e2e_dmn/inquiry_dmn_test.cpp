// The built inquiry binary on the demo host with its devices served by the
// base daemon (testdmn as quintad on hostsim's root). The expected rows are
// written from the tables' formats and the values of sim/hosts/demo.json, as
// for the direct runs; testdmn's log shows which requests the tool sent.
#include "demo_host.h"

#include <cstdlib>

#include "ready_child.h"

namespace
{

using namespace e2e_demo;

const char *const kGk0A = "/dev/rdsk/c2t5006048452A5B8CDd0s2";
const char *const kR1b = "/dev/rdsk/c3t5006048452A5B8D2d26s2";
const char *const kThin = "/dev/rdsk/c2t5006048452A5B8CDd4660s2";
const char *const kR2 = "/dev/rdsk/c6t5006048ACB2E4F10d26s2";
const char *const kBoot = "/dev/rdsk/c0t0d0s2";
const size_t kWidth = 49 + 1;

// Multiplication binds tighter than the shift, so blocks become bytes first and then KB: 5760
// blocks are 2949120 bytes, or 2880 KB. An odd block count rounds down. The thin device's
// 8589934592 blocks give 4294967296 KB, which needs a 64-bit long.
long kb(long long blocks)
{
    return static_cast<long>(blocks * 512 >> 10);
}

// The search resumes one character past each hit, so overlapping matches count too. Needles for a
// function code end in a space, otherwise "func=1" would also count func=12, 13 and 14.
size_t count(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

class DaemonServedE2E : public DemoHostE2E
{
  protected:
    void SetUp() override
    {
        DemoHostE2E::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so its outcome has
        // to be checked here before host_ is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the test reads its log
        pid_ = support::start_until_ready(TESTDMN_PATH, {"--root", host_->root(), "--name", "quintad"},
                                          "testdmn: ready pid=");
        ASSERT_GT(pid_, 0) << "testdmn did not start";
        ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
    }
    // gtest calls this even when SetUp failed or skipped, so pid_ may still be -1, and kill(-1)
    // would signal every process it may reach. The daemon is reaped before its log and script are
    // removed; left behind, they would upset the exact counts of a later test on the same root.
    void TearDown() override
    {
        ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(log_path().c_str());
        ::unlink(script_path().c_str());
    }
    std::string log_path() const { return host_->root() + "/var/zelapi/testdmn.quintad.log"; }
    std::string script_path() const { return host_->root() + "/var/zelapi/testdmn.quintad.script"; }
    std::string log() const { return read_file(log_path()); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next run starts.
    void script(const std::string &text) const { std::ofstream(script_path()) << text; }

    void expect_standard_rows(const std::string &out)
    {
        // Not const, because operator[] adds an empty row for a path that was not printed; the
        // comparison of that row then fails.
        std::map<std::string, std::string> rows = rows_by_path(out);
        auto row = [](const char *path, const char *vend, const char *prod, const char *rev, const char *ser,
                      long k) {
            // The capacity is formatted to at least 8 characters, then right-aligned in 12, so the
            // ten digits of the thin device still fit the column.
            return fmt("%s:%-8s:%-16s:%-6s:%-11s:%12s\n", pad(path, kWidth).c_str(), vend, prod, rev, ser,
                       fmt("%8ld", k).c_str());
        };
        EXPECT_EQ(rows[kGk0A], row(kGk0A, "QRV", "ZELMORANT", "5874", "23000F00", kb(5760)));
        EXPECT_EQ(rows[kR1b], row(kR1b, "QRV", "ZELMORANT", "5874", "230001A0", kb(17678400)));
        EXPECT_EQ(rows[kThin], row(kThin, "QRV", "ZELMORANT", "5874", "23012341", kb(8589934592LL)));
        EXPECT_EQ(rows[kR2], row(kR2, "QRV", "ZELMORANT", "5773", "450001A0", kb(17678400)));
        EXPECT_EQ(rows[kBoot], row(kBoot, "SEAGATE", "ST373307LSUN72G", "0507", "----", kb(143374744)));
        EXPECT_EQ(rows.size(), 19u);
    }

    pid_t pid_ = -1;
};

TEST_F(DaemonServedE2E, StandardTableThroughTheDaemon)
{
    const std::string out = run({"-no_dots"});
    // The rule spans the heading: 50 for the path, then 9 + 17 + 7 + 12 + 13 = 58 for the other
    // columns, 108 in all.
    const std::string line = dashes(kWidth + 54 + 4);
    EXPECT_NE(out.find("\n\n" + line +
                       fmt("%s:VEND    :PROD            :REV   :SER NUM    :CAP(kb)     ",
                           pad("DEVICE", kWidth).c_str()) +
                       "\n" + line),
              std::string::npos)
        << out;
    expect_standard_rows(out);
    const std::string l = log();
    // Every device is opened and closed through the daemon, its commands sent there.
    EXPECT_EQ(count(l, "msg appl=42 func=1 "), 19u) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=0 "), 19u) << l;
    EXPECT_GT(count(l, "msg appl=42 func=3 ") + count(l, "msg appl=42 func=14 "), 0u) << l;
}

TEST_F(DaemonServedE2E, VendorRecordsTravelWithTheDevices)
{
    const std::string out = run({"-no_dots", "-mapinfo"});
    // The file server's serial comes from its vendor record (demo.json: netapp-lun1).
    EXPECT_NE(out.find(":P3OoG4WVLCH2 "), std::string::npos) << out;
}

TEST_F(DaemonServedE2E, ArrayCommandsGoToTheDaemon)
{
    const std::string out = run({"-no_dots", "-vql_ping"});
    const std::string ping = fmt("       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n") +
                             "    000187900123 Local\n    000190102345 Local\n\n";
    // The first 26 characters are the title line and its blank line. Whatever precedes them is
    // ignored, but from there to the end the output must match exactly, so an extra array would
    // fail.
    const size_t p = out.find(ping.substr(0, 26));
    ASSERT_NE(p, std::string::npos) << out;
    EXPECT_EQ(out.substr(p), ping);
    const std::string l = log();
    EXPECT_GT(count(l, "msg appl=42 func=12 ") + count(l, "msg appl=42 func=13 ") +
                  count(l, "msg appl=42 func=24 "),
              0u)
        << l;
}

TEST_F(DaemonServedE2E, RefusedOpensLeaveTheOutputUnchanged)
{
    // Must precede the run: it sets the reply to function 1, the open, for the already running
    // daemon.
    script("42 1 reply=-576\n");
    const std::string out = run({"-no_dots"});
    expect_standard_rows(out);
    const std::string l = log();
    // Each of the 19 devices still tries its open, yet no command follows it to the daemon.
    EXPECT_EQ(count(l, "msg appl=42 func=1 "), 19u) << l;
    EXPECT_EQ(count(l, "func=3 "), 0u) << l;
    EXPECT_EQ(count(l, "func=14 "), 0u) << l;
}

} // namespace
