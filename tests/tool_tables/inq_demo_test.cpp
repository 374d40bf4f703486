// The device tables over the device list of the emulated demo host
// (sim/hosts/demo.json served by hostsim): the list is built by the library
// as the tool builds it, then each table prints it.

#if defined(HOSTSIM_PATH) && defined(DEMO_HOST)

#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "demo_rows.h"
#include "plat/plat_root.h"
#include "tables_fixture.h"
#include "zub/zub_lists.h"

using namespace tabletest;

namespace {

// hostsim serving the demo host in a scratch root while it lives.
class DemoHost {
public:
    DemoHost()
    {
        // A writable array, because mkdtemp replaces the X characters in place. If it fails, dir_
        // stays empty, pid_ stays -1 and ready_ stays false, which the destructor copes with.
        char tmpl[] = "/tmp/inqtablesXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir_ = tmpl;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Pending stdio output is written before the fork, so the child does not start with a copy
        // of it.
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            // In the child, standard output is now the pipe. If the exec fails, _exit ends the
            // child without running the test program's exit handlers, and the parent sees the pipe
            // close.
            std::string root = dir_ + "/root";
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", root.c_str(), DEMO_HOST, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // hostsim prints one line once every node is served.
        char c;
        // The parent has closed its own write end, so a child that dies early ends the loop with
        // end of file instead of blocking it. A failed fork ends the same way, with an empty line.
        std::string line;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        ready_ = line.find("ready") != std::string::npos;
        ::setenv("PLAT_HOST_ROOT", (dir_ + "/root").c_str(), 1);
        // The environment variable is changed before this call, both here and in the destructor;
        // keep that order so that the call runs with the new value in place.
        plat_reinit();
    }
    ~DemoHost()
    {
        // Only a real child is signalled: kill with -1 would reach every process the user may
        // signal. Waiting for the child reaps it and makes sure it has ended before its directory
        // is deleted.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::unsetenv("PLAT_HOST_ROOT");
        plat_reinit();
        // FTW_DEPTH visits the contents before their directory, which remove needs, and FTW_PHYS
        // removes symbolic links without following them.
        if (!dir_.empty())
            ::nftw(dir_.c_str(),
                   [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
                   FTW_DEPTH | FTW_PHYS);
    }
    bool ready() const { return ready_; }

private:
    std::string dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

std::vector<std::string> fields(const std::string &row)
{
    // Empty fields between colons keep their place, so indexes match the columns, but a trailing
    // colon adds none: "a::b:" gives "a", "" and "b".
    std::vector<std::string> out;
    std::stringstream s(row);
    std::string f;
    while (std::getline(s, f, ':'))
        out.push_back(f);
    return out;
}

class DemoTables : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The host and the list are built once for the whole suite. If hostsim is not ready,
        // set-up just returns, and each test then fails with a message in check().
        host_ = new DemoHost();
        if (!host_->ready())
            return;
        int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test", "test");
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        list_ = new T_ZUB_ARRAY_LIST{};
        t_zub_devicelist_options dlo{};
        ASSERT_EQ(ZUB_CreateDeviceList(list_, &dlo), 0);
    }
    static void TearDownTestSuite()
    {
        // Tear-down runs in reverse: the list goes while the host is still served. The null
        // pointers let a repeated run of the suite start afresh.
        if (list_ != nullptr)
            ZUB_DestroyDeviceList(list_, nullptr);
        delete list_;
        list_ = nullptr;
        delete host_;
        host_ = nullptr;
    }

    // The rows of mode's table by device path, as the driver runs it.
    std::map<std::string, std::string> rows(int mode, DisplayFn fn)
    {
        T_INQUIRY_OPTIONS opts{};
        t_zub_devicelist_options dlo{};
        opts.display_mode = static_cast<uint32_t>(mode);
        opts.hide_no_data = 1;
        // Modes 3 and 4 also turn on the f_qrv filter, which check() relies on when it looks for a
        // path that must be absent.
        if (mode == 3 || mode == 4)
            opts.f_qrv = 1;
        std::string text;
        {
            // The inner scope ends the capture before the text is parsed, so later test messages
            // go to the usual output.
            Capture cap;
            EXPECT_EQ(fn(list_, &dlo, &opts), 0);
            text = cap.text();
        }
        std::map<std::string, std::string> by_path;
        std::stringstream s(text);
        std::string line;
        while (std::getline(s, line)) {
            // rfind from position 0 tests for a prefix; headings, rules and blank lines are
            // dropped here.
            if (line.rfind("/dev/", 0) != 0)
                continue;
            // The path ends at the first blank or colon. Should a path occur twice, the later row
            // replaces the earlier one.
            size_t end = line.find_first_of(" :");
            by_path[line.substr(0, end)] = line;
        }
        return by_path;
    }

    void check(int mode, DisplayFn fn)
    {
        ASSERT_TRUE(host_ != nullptr && host_->ready()) << "hostsim did not start";
        std::map<std::string, std::string> got = rows(mode, fn);
        // Counts the expected rows of this mode, so that a mode with none in kDemoRows fails
        // instead of passing without a comparison.
        int checked = 0;
        for (const DemoRow &want : kDemoRows) {
            if (want.mode != mode)
                continue;
            ++checked;
            auto it = got.find(want.path);
            ASSERT_NE(it, got.end()) << "mode " << mode << ": no row for " << want.path;
            // With no masked fields the whole row must match, padding included.
            if (want.masked.empty()) {
                EXPECT_EQ(it->second, want.row) << "mode " << mode;
                continue;
            }
            std::vector<std::string> g = fields(it->second), w = fields(want.row);
            // Equal field counts are required first, as the loop below uses one index for both
            // rows. Masked numbers count from 0.
            ASSERT_EQ(g.size(), w.size()) << it->second;
            for (size_t i = 0; i < w.size(); ++i) {
                bool masked = false;
                for (int m : want.masked)
                    masked = masked || static_cast<size_t>(m) == i;
                if (!masked) {
                    EXPECT_EQ(g[i], w[i]) << "mode " << mode << " field " << i << " of " << it->second;
                }
            }
        }
        EXPECT_GT(checked, 0);
        if (mode == 3 || mode == 4) { // only the maker's devices
            EXPECT_EQ(got.count("/dev/rdsk/c0t0d0s2"), 0u);
        }
    }

    // Static, because gtest makes a new fixture object for each test while the host and the list
    // are shared.
    static DemoHost *host_;
    static T_ZUB_ARRAY_LIST *list_;
};

DemoHost *DemoTables::host_ = nullptr;
T_ZUB_ARRAY_LIST *DemoTables::list_ = nullptr;

// The mode selects the expected rows and also becomes display_mode, so it has to belong to the
// display function passed with it.
TEST_F(DemoTables, Standard) { check(0, do_standard_display); }
TEST_F(DemoTables, AllDevices) { check(1, do_all_display); }
TEST_F(DemoTables, EmulationAndType) { check(3, do_et_display); }
TEST_F(DemoTables, Ckd) { check(4, do_ckd_display); }
TEST_F(DemoTables, Properties) { check(7, do_zub_display); }
TEST_F(DemoTables, Gatekeepers) { check(8, do_GK_display); }
TEST_F(DemoTables, Connections) { check(26, do_connect_display); }

} // namespace

#endif
