// The earlier-level inquiry binary end to end through hostsim: its banner,
// the standard table, the options it lacks, the "-vql" forms, and which
// transport its array commands take on the older host (hostsim's CDB log).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "earlier_host.h"

namespace {

using earliertest::Host;
using earliertest::slurp;

// Holds no host of its own, because the tests need different ones: each builds its Host locally
// and checks ready() before running the tool.
class EarlierTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC);
    }
};

// Compared only as a prefix; whatever follows the final space on the banner line is left open.
const char kBanner[] = "Inquiry utility, Version V7.3-782 (Rev 1.0) ";

TEST_F(EarlierTool, BannerAndStandardTableOnTheDemoHost)
{
    Host host(DEMO_HOST);
    ASSERT_TRUE(host.ready());
    int status = -1;
    const std::string out = host.inquiry({"-no_dots"}, status);
    EXPECT_EQ(status, 0);
    // Searching backwards from position 0 can match only at the very start, so 0 means the output
    // begins with the banner.
    EXPECT_EQ(out.rfind(kBanner, 0), 0u) << out;
    EXPECT_EQ(out.find("V7.5.1.0"), std::string::npos) << out;
    EXPECT_NE(out.find(":VEND    :PROD            :REV   :SER NUM    :CAP(kb)"), std::string::npos) << out;
    // The path before this part and the capacity after it are not checked here.
    EXPECT_NE(out.find(":QRV     :ZELMORANT       :5874  :23000F00   :"), std::string::npos) << out;
}

TEST_F(EarlierTool, OptionsTheEarlierLevelLacksAreUnknown)
{
    Host host(DEMO_HOST);
    ASSERT_TRUE(host.ready());
    for (const char *opt : {"-wwn", "-no_header", "-mapinfo", "-connections", "-identifier", "-native",
                            "-vql_ping", "-vql_list", "-vql_xml", "-snia_test"}) {
        SCOPED_TRACE(opt);
        int status = -1;
        const std::string out = host.inquiry({opt}, status);
        EXPECT_EQ(status, 254); // the tool's -2
        EXPECT_EQ(out.rfind(kBanner, 0), 0u) << out; // nothing suppresses the banner
        EXPECT_NE(out.find(std::string("\n\n\t\t ERROR: ") + opt + " is an invalid option.\n\n"), std::string::npos)
            << out;
    }
}

TEST_F(EarlierTool, VqlFormsAndTheirHelp)
{
    Host host(DEMO_HOST);
    ASSERT_TRUE(host.ready());
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    // Asking for both reports at once gives the help in either order, as does naming none.
    const Case cases[] = {
        {{"-vql", "-ping", "-list"}, true},
        {{"-vql", "-list", "-ping"}, true},
        {{"-vql"}, true},
        {{"-vql", "-h"}, true},
    };
    for (const Case &c : cases) {
        // A lone "-vql" has no second argument to name the case by.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        int status = -1;
        const std::string out = host.inquiry(c.args, status);
        // The exit status keeps eight bits, so -2 arrives as 256 - 2 = 254, the same as for an
        // unknown option.
        EXPECT_EQ(status, 254);
        EXPECT_NE(out.find("Usage: inquiry -vql <options>"), std::string::npos) << out;
        EXPECT_EQ(out.find("-vql_ping"), std::string::npos) << out;
    }
}

// Every READ BUFFER of the log for one device: the last four CDB bytes
// (allocation length and control byte).
std::vector<std::string> read_tails(const std::string &log, const std::string &path_part)
{
    std::vector<std::string> tails;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(path_part) == std::string::npos)
            continue;
        // Two hex digits make one CDB byte. Past "cdb=" (4 characters) and bytes 0 to 5 (12
        // digits), the next 8 digits are bytes 6 to 9, so a format 4 read yields "00802400":
        // length 00 80 24, control 00.
        const size_t at = line.find("cdb=3c011c04");
        if (at != std::string::npos)
            tails.push_back(line.substr(at + 4 + 12, 8));
    }
    return tails;
}

TEST_F(EarlierTool, OlderArrayTravelsByFormat4AndNewerByFormat6)
{
    Host host(OLDER_HOST);
    ASSERT_TRUE(host.ready());
    // The status is not checked; the run serves only to fill the log.
    int status = -1;
    (void)host.inquiry({"-vql", "-ping"}, status);
    const std::string log = slurp(host.log());
    // Format 4 reads 32804 bytes (3-byte length 00 80 24); format 6 reads 0x8100 or 0xFFF0.
    const auto older = read_tails(log, "zelmC-gk0 ");
    // Without a trailing space this matches every device whose name starts this way, while
    // "zelmC-gk0 " matches that one name only.
    const auto newer = read_tails(log, "zelmA-gk");
    // Both lists must hold something, or the loops below would pass without comparing anything.
    ASSERT_FALSE(older.empty()) << log;
    ASSERT_FALSE(newer.empty()) << log;
    for (const auto &t : older)
        EXPECT_EQ(t, "00802400");
    // More than one length is valid for format 6, so this only rules out the format 4 length.
    for (const auto &t : newer)
        EXPECT_NE(t, "00802400");
}

} // namespace
