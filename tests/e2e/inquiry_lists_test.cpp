// The names-file and one-device lists of inquiry against devices that
// hostsim serves: only the named devices are asked, in the order named.

#include <gtest/gtest.h>
#include <ftw.h>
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

#include "read_file.h"
#include "run_on_root.h"

#ifdef HOSTSIM_PATH

namespace {

using inqsupport::read_file;

// hostsim serving sim/hosts/small.json under a scratch root, logging every CDB.
class ServedHost {
public:
    ServedHost()
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/inqsimXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            std::abort();
        dir_ = tmpl;
        // Buffered output is flushed before the fork; otherwise the child would hold a copy of it
        // and could print it a second time.
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                ::_exit(120);
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", (dir_ + "/root").c_str(), "--cdb-log",
                    log_path().c_str(), "--ready-file", (dir_ + "/ready").c_str(),
                    SIM_HOSTS_DIR "/small.json", static_cast<char *>(nullptr));
            ::_exit(121);
        }
        // The ready file is polled every 10 ms for at most 1000 rounds, about ten seconds. The
        // last stat alone decides ready(), so a child that ended early shows up as a timeout.
        struct stat st;
        for (int i = 0; i < 1000 && ::stat((dir_ + "/ready").c_str(), &st) != 0; ++i)
            ::usleep(10000);
        ready_ = ::stat((dir_ + "/ready").c_str(), &st) == 0;
    }
    ~ServedHost()
    {
        // A failed fork leaves -1 here, and kill(-1) would signal every process the user may
        // signal. Waiting for the child comes before the tree is removed, so hostsim no longer
        // writes into it.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        ::nftw(dir_.c_str(),
               [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    bool ready() const { return ready_; }
    std::string log_path() const { return dir_ + "/cdb.log"; }
    std::string write(const std::string &name, const std::string &content) const
    {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before the path is handed out.
        std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << content;
        return dir_ + "/" + name;
    }

    // inquiry with args; answers its exit status.
    int inquiry(const std::vector<std::string> &args) const
    {
        int status = -1;
        (void)inqsupport::run_on_root(INQUIRY_PATH, "inquiry", dir_ + "/root", "/dev/null", args, status);
        return status;
    }

    // The devices that saw a standard INQUIRY, in the order they first did.
    std::vector<std::string> inquired() const
    {
        std::vector<std::string> order;
        std::istringstream in(read_file(log_path()));
        std::string line;
        while (std::getline(in, line)) {
            std::string device = line.substr(0, line.find(' '));
            // 12 is the INQUIRY opcode and 00 the next byte with its EVPD bit clear. A vital
            // product data request starts 1201 and is passed over.
            if (line.find(" cdb=1200") == std::string::npos)
                continue;
            // The linear search keeps the order of first appearance, which a set would lose.
            bool seen = false;
            for (const std::string &d : order)
                seen = seen || d == device;
            if (!seen)
                order.push_back(device);
        }
        return order;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace

TEST(InquiryLists, NamesFileAsksTheNamedDevicesInFileOrder)
{
    ServedHost h;
    ASSERT_TRUE(h.ready());
    std::string names = h.write("names", "# two of the host's devices\n/dev/rdsk/c3t1d0s2\n"
                                         "/dev/rdsk/c9t9d9s2\n/dev/rdsk/c1t0d0s2\n");
    EXPECT_EQ(h.inquiry({"-no_header", "-no_dots", "-jova_file", names}), 0);
    // Three paths are named but two devices are expected: c9t9d9s2 leaves no INQUIRY in the log,
    // and the exit status is still 0.
    EXPECT_EQ(h.inquired(), (std::vector<std::string>{"check", "disk"}));
}

TEST(InquiryLists, OneDeviceAsksOnlyThatDevice)
{
    ServedHost h;
    ASSERT_TRUE(h.ready());
    EXPECT_EQ(h.inquiry({"-no_header", "-no_dots", "-dev", "/dev/global/rdsk/d4s2"}), 0);
    // Comparing the whole list also proves that no other device was asked.
    EXPECT_EQ(h.inquired(), (std::vector<std::string>{"raw"}));
}

#endif
