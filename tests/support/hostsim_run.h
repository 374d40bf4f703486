// hostsim_run.h - one hostsim child serving a host description from a
// fresh temporary directory, and the platform layer pointed at its root.
#ifndef INQ_TEST_SUPPORT_HOSTSIM_RUN_H
#define INQ_TEST_SUPPORT_HOSTSIM_RUN_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emu_root.h"
#include "ready_child.h"

namespace support {

// The directory /tmp/<prefix>XXXXXX lives from construction to stop(); the
// emulated root is <dir>/root. stop() (also run on destruction) restores
// PLAT_HOST_ROOT first, so devices opened on the root must be closed before.
class HostsimRun {
public:
    explicit HostsimRun(const std::string &prefix) : dir_(new inqsupport::TempDir(prefix)) {}
    HostsimRun(const HostsimRun &) = delete;
    HostsimRun &operator=(const HostsimRun &) = delete;
    ~HostsimRun() { stop(); }

    const std::string &dir() const { return dir_->path(); }
    std::string root() const { return dir() + "/root"; }
    pid_t pid() const { return pid_; }

    // text written to <dir>/<name>; answers its path.
    std::string write(const std::string &name, const std::string &text) const
    {
        const std::string path = dir() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // Runs `hostsim --root <root> args...` until its ready line; false when
    // it did not get ready.
    bool start(const char *hostsim, const std::vector<std::string> &args)
    {
        std::vector<std::string> all{"--root", root()};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = start_until_ready(hostsim, all, "hostsim: ready p");
        return pid_ > 0;
    }

    // start(), then PLAT_HOST_ROOT at the root until stop().
    bool serve(const char *hostsim, const std::vector<std::string> &args)
    {
        if (!start(hostsim, args))
            return false;
        point();
        return true;
    }

    void point() { host_root_.reset(new inqsupport::HostRoot(root())); }
    void unpoint() { host_root_.reset(); }

    // The root let go, hostsim stopped by its pid and the directory removed.
    void stop()
    {
        unpoint();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        dir_.reset();
    }

private:
    std::unique_ptr<inqsupport::TempDir> dir_;
    std::unique_ptr<inqsupport::HostRoot> host_root_;
    pid_t pid_ = -1;
};

} // namespace support

#endif
