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

#include "emu_root.h"
#include "own_namespace.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// hostsim serving one host description with a CDB log, stopped by its pid.
class Host {
public:
    explicit Host(const char *desc) : dir_(new inqsupport::TempDir("inqearlier-"))
    {
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                ::_exit(120);
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", root().c_str(), "--ready-file", (dir() + "/ready").c_str(),
                    "--cdb-log", log().c_str(), desc, static_cast<char *>(nullptr));
            ::_exit(121);
        }
        struct stat st;
        for (int i = 0; i < 3000 && ::stat((dir() + "/ready").c_str(), &st) != 0; ++i)
            ::usleep(10000);
        ready_ = ::stat((dir() + "/ready").c_str(), &st) == 0;
    }
    ~Host()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    const std::string &dir() const { return dir_->path(); }
    std::string root() const { return dir() + "/root"; }
    std::string log() const { return dir() + "/cdb.log"; }

    // The earlier inquiry with args: its standard output; status its exit status.
    std::string inquiry(const std::vector<std::string> &args, int &status) const
    {
        std::vector<std::string> strings{"inquiry"};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        const std::string out = dir() + "/out";
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || std::freopen("/dev/null", "w", stderr) == nullptr)
                ::_exit(120);
            ::setenv("PLAT_HOST_ROOT", root().c_str(), 1);
            // The gatekeeper semaphores and the chain code are host-wide: a private IPC namespace.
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

private:
    std::unique_ptr<inqsupport::TempDir> dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

class EarlierTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC);
    }
};

const char kBanner[] = "Inquiry utility, Version V7.3-782 (Rev 1.0) ";

TEST_F(EarlierTool, BannerAndStandardTableOnTheDemoHost)
{
    Host host(DEMO_HOST);
    ASSERT_TRUE(host.ready());
    int status = -1;
    const std::string out = host.inquiry({"-no_dots"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind(kBanner, 0), 0u) << out;
    EXPECT_EQ(out.find("V7.5.1.0"), std::string::npos) << out;
    EXPECT_NE(out.find(":VEND    :PROD            :REV   :SER NUM    :CAP(kb)"), std::string::npos) << out;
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
    const Case cases[] = {
        {{"-vql", "-ping", "-list"}, true},
        {{"-vql", "-list", "-ping"}, true},
        {{"-vql"}, true},
        {{"-vql", "-h"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        int status = -1;
        const std::string out = host.inquiry(c.args, status);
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
    int status = -1;
    (void)host.inquiry({"-vql", "-ping"}, status);
    const std::string log = slurp(host.log());
    // Format 4 reads 32804 bytes (3-byte length 00 80 24); format 6 reads 0x8100 or 0xFFF0.
    const auto older = read_tails(log, "zelmC-gk0 ");
    const auto newer = read_tails(log, "zelmA-gk");
    ASSERT_FALSE(older.empty()) << log;
    ASSERT_FALSE(newer.empty()) << log;
    for (const auto &t : older)
        EXPECT_EQ(t, "00802400");
    for (const auto &t : newer)
        EXPECT_NE(t, "00802400");
}

} // namespace
