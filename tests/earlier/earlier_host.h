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

namespace earliertest {

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using Env = std::vector<std::pair<std::string, std::string>>;

// The earlier inquiry with args on the emulated root: its standard output
// (kept in out); status its exit status; env more variables for it.
inline std::string run_inquiry(const std::string &root, const std::string &out, const std::vector<std::string> &args,
                               int &status, const Env &env = {})
{
    std::vector<std::string> strings{"inquiry"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || std::freopen("/dev/null", "w", stderr) == nullptr)
            ::_exit(120);
        ::setenv("PLAT_HOST_ROOT", root.c_str(), 1);
        for (const auto &e : env)
            ::setenv(e.first.c_str(), e.second.c_str(), 1);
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
