// earlier_host.h - the earlier tool end to end: hostsim serving one host
// description with a CDB log, stopped by its pid, and the earlier inquiry
// run on its emulated root in a private IPC namespace.
#ifndef INQ_TESTS_EARLIER_HOST_H
#define INQ_TESTS_EARLIER_HOST_H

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
#include <utility>
#include <vector>

#include "emu_root.h"
#include "own_namespace.h"
#include "run_on_root.h"

namespace earliertest {

using inqsupport::read_file;
inline std::string slurp(const std::string &path) { return read_file(path); }

using Env = std::vector<std::pair<std::string, std::string>>;

// The earlier inquiry with args on the emulated root: its standard output
// (kept in out); status its exit status; env more variables for it.
inline std::string run_inquiry(const std::string &root, const std::string &out, const std::vector<std::string> &args,
                               int &status, const Env &env = {})
{
    return inqsupport::run_on_root(INQUIRY_PATH, "inquiry", root, out, args, status, env);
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
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;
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

    // The earlier inquiry with args on this host: its standard output.
    std::string inquiry(const std::vector<std::string> &args, int &status, const Env &env = {}) const
    {
        return run_inquiry(root(), dir() + "/out", args, status, env);
    }

private:
    std::unique_ptr<inqsupport::TempDir> dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace earliertest

#endif
