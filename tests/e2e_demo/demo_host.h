// The demo host for end-to-end runs of the built inquiry binary: hostsim
// serves sim/hosts/demo.json in a scratch root with the fake HBA and
// multipath libraries, and the binary runs with PLAT_HOST_ROOT pointing there.
// Also small helpers for writing expected lines from the display formats.
#ifndef INQ_TESTS_E2E_DEMO_DEMO_HOST_H
#define INQ_TESTS_E2E_DEMO_DEMO_HOST_H

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/own_namespace.h"
#include "../support/run_on_root.h"

namespace e2e_demo
{

using inqsupport::read_file;

// printf into a std::string, for expected lines written from the formats.
__attribute__((format(printf, 1, 2))) inline std::string fmt(const char *f, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

inline std::string dashes(size_t n)
{
    return std::string(n, '-') + "\n";
}

// The report from its first line of dashes on (the banner before it is left out).
inline std::string report_part(const std::string &out)
{
    size_t p = out.find("\n---");
    return p == std::string::npos ? "" : out.substr(p + 1);
}

// The rows of a table by their device path (the text before the first blank or ':').
inline std::map<std::string, std::string> rows_by_path(const std::string &text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind("/dev/", 0) == 0)
            out[l.substr(0, l.find_first_of(" :"))] = l + "\n";
    return out;
}

// hostsim serving the demo host in a scratch root, with the fake libraries.
class DemoHost
{
  public:
    DemoHost()
    {
        char tmpl[] = "/tmp/inqe2edemoXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir_ = tmpl;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                ::_exit(120);
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", root().c_str(), "--ready-file",
                    (dir_ + "/ready").c_str(), "--lib", FAKEHBA_PATH, "--lib", FAKEGLIM_PATH, DEMO_HOST,
                    static_cast<char *>(nullptr));
            ::_exit(121);
        }
        struct stat st;
        for (int i = 0; i < 3000 && ::stat((dir_ + "/ready").c_str(), &st) != 0; ++i)
            ::usleep(10000);
        ready_ = ::stat((dir_ + "/ready").c_str(), &st) == 0;
    }
    ~DemoHost()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        if (!dir_.empty())
            ::nftw(
                dir_.c_str(),
                [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    bool ready() const { return ready_; }
    std::string root() const { return dir_ + "/root"; }

    // inquiry with args: its standard output; status gets the exit status (-1: did not exit).
    std::string inquiry(const std::vector<std::string> &args, int &status) const
    {
        // DemoHostE2E has made sure that a private IPC namespace is given.
        return inqsupport::run_on_root(INQUIRY_PATH, "inquiry", root(), dir_ + "/out", args, status, {},
                                       {"FAKEHBA_DESC", "ZUB_SNIA_USE_HBA_API_LIBRARY"});
    }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

class DemoHostE2E : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { host_ = new DemoHost(); }
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(host_->ready()) << "hostsim did not serve the demo host";
        INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC);
    }
    std::string run(const std::vector<std::string> &args)
    {
        int status = 0;
        std::string out = host_->inquiry(args, status);
        EXPECT_EQ(status, 0) << "inquiry exit status";
        return out;
    }
    static inline DemoHost *host_ = nullptr;
};

// text padded with blanks to width (a longer text is kept whole).
inline std::string pad(const std::string &text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

} // namespace e2e_demo

#endif
