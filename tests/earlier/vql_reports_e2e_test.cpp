// The earlier tool's own remote-replication reports end to end through
// hostsim: "-vql -ping", "-vql -list" and "-vql -list -all" on the demo host
// and on the older host (an array reached by format 4, one seen through a
// multipath pseudo device only, one whose lock another host holds, a
// mirrored device the host does not see, a remote array not attached).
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

namespace {

using earliertest::Host;
using earliertest::slurp;

class EarlierVqlReports : public ::testing::Test {
protected:
    void SetUp() override { INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC); }
};

// What follows the banner (three lines and an empty one) and the driver's empty line.
std::string report_of(const std::string &out)
{
    size_t at = 0;
    for (int i = 0; i < 5 && at != std::string::npos; ++i) {
        at = out.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    return at == std::string::npos ? std::string() : out.substr(at);
}

std::string pad(const std::string &text, size_t width, char fill)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), fill);
}

std::string ping_report(const std::vector<std::string> &local, const std::vector<std::string> &remote)
{
    std::string s = "       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n";
    for (const auto &l : local)
        s += "    " + l + " Local\n";
    for (const auto &r : remote)
        s += "    " + r + " Remote\n";
    return s + "\n";
}

// The device view of one array with its lines (each without its end).
std::string device_view(const std::string &sid, size_t width, const std::vector<std::string> &lines)
{
    std::string s = "Zelmorant ID: " + sid + "\n";
    s += "\n";
    s += "          Local Device View  \n";
    s += pad("---", width, '-') + "------------------------------\n";
    s += pad("  ", width, ' ') + "  Zel         VQL   \n";
    s += pad("Pdev", width, ' ') + "  Dev   RDev  Typ:G   Remote SID \n";
    s += pad("---", width, '-') + "  ----  ----  -----  ------------\n";
    for (const auto &l : lines)
        s += l + "\n";
    return s + "\n";
}

std::string line(const std::string &cell, size_t width, const char *rest) { return pad(cell, width, ' ') + rest; }

// The device column is the longest path of the host's array devices.
const size_t kDemoWidth = std::string("/dev/rdsk/c5t65A7C3100001879001235A454C314130d0s2").size();

const char kA[] = "000187900123", kB[] = "000190102345", kC[] = "000184600789", kD[] = "000195500111",
           kE[] = "000196600222", kFar[] = "000199900333";

TEST_F(EarlierVqlReports, DemoHostPingListsBothArraysOnceAsLocal)
{
    Host host(DEMO_HOST);
    ASSERT_TRUE(host.ready());
    int status = -1;
    const std::string out = host.inquiry({"-vql", "-ping"}, status);
    EXPECT_EQ(status, 0);
    // Each array names the other as its remote one: printed only as Local.
    EXPECT_EQ(report_of(out), ping_report({kA, kB}, {})) << out;
}

TEST_F(EarlierVqlReports, DemoHostListWithAndWithoutAll)
{
    Host host(DEMO_HOST);
    ASSERT_TRUE(host.ready());
    const std::string expected =
        device_view(kA, kDemoWidth,
                    {line("/dev/rdsk/c2t5006048452A5B8CDd26s2", kDemoWidth, "  001A  001A  R1:01  000190102345")}) +
        device_view(kB, kDemoWidth,
                    {line("/dev/rdsk/c6t5006048ACB2E4F10d26s2", kDemoWidth, "  001A  001A  R2:01  000187900123")});
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-vql", "-list"}, std::vector<std::string>{"-vql", "-list", "-all"}}) {
        SCOPED_TRACE(args.size());
        int status = -1;
        const std::string out = host.inquiry(args, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(report_of(out), expected) << out;
    }
}

TEST_F(EarlierVqlReports, OlderHostPing)
{
    Host host(OLDER_HOST);
    ASSERT_TRUE(host.ready());
    int status = -1;
    const std::string out = host.inquiry({"-vql", "-ping"}, status);
    EXPECT_EQ(status, 0);
    // zelmD's only device is a multipath pseudo device and zelmE's lock is
    // held elsewhere: no gatekeeper, yet both are local arrays.
    const std::string expected = std::string("ERROR: do_vql_ping - Cannot Open GK For SID ") + kD + "\n" +
                                 "ERROR: do_vql_ping - Cannot Open GK For SID " + kE + "\n" +
                                 ping_report({kC, kA, kB, kD, kE}, {kFar});
    EXPECT_EQ(report_of(out), expected) << out;
}

TEST_F(EarlierVqlReports, OlderHostListShowsTheInvisibleDeviceOnlyWithAll)
{
    Host host(OLDER_HOST);
    ASSERT_TRUE(host.ready());
    const size_t w = kDemoWidth;
    const std::string a1 = line("/dev/rdsk/c2t5006048452A5B8CDd26s2", w, "  001A  001A  R1:01  000190102345");
    const std::string hidden = line("Not Visible", w, "  00AB  00AB  R1:01  000190102345");
    const std::string b1 = line("/dev/rdsk/c6t5006048ACB2E4F10d26s2", w, "  001A  001A  R2:01  000187900123");
    const std::string c = std::string("Zelmorant ID: ") + kC + "\n";
    const std::string tail = std::string("Zelmorant ID: ") + kD + "\n" +
                             "ERROR: do_vql_list - Cannot Open GK For SID " + kD + "\n" + "Zelmorant ID: " + kE +
                             "\n" + "ERROR: do_vql_list - Cannot Open GK For SID " + kE + "\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> a_lines;
    };
    const Case cases[] = {
        {{"-vql", "-list"}, {a1}},
        {{"-vql", "-list", "-all"}, {a1, hidden}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args.size());
        int status = -1;
        const std::string out = host.inquiry(k.args, status);
        EXPECT_EQ(status, 0);
        const std::string rest = device_view(kA, w, k.a_lines) + device_view(kB, w, {b1}) + tail;
        EXPECT_EQ(report_of(out).substr(report_of(out).find(std::string("Zelmorant ID: ") + kA)), rest) << out;
        EXPECT_EQ(report_of(out).rfind(c, 0), 0u) << out;
    }
}

} // namespace
