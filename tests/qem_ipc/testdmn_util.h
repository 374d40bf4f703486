// testdmn_util.h - the test daemon as a process of the test: started with
// its ready line, stopped by its pid; its log and script under the
// emulated host's /var/zelapi.
#ifndef QEM_IPC_TESTDMN_UTIL_H
#define QEM_IPC_TESTDMN_UTIL_H

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "ipc_test_util.h"
#include "ready_child.h"

namespace ipctest {

class TestDaemon {
public:
    TestDaemon(const std::string &root, const std::string &name) : name_(name)
    {
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the test reads its log
        pid_ = support::start_until_ready(TESTDMN_PATH, {"--root", root, "--name", name}, "testdmn: ready pid=");
    }
    TestDaemon(const TestDaemon &) = delete;
    TestDaemon &operator=(const TestDaemon &) = delete;
    ~TestDaemon() { stop(); }
    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // SIGTERM and reap; answers the exit status (-1: not running).
    int stop()
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, SIGTERM);
        return reap();
    }
    // Reaps a daemon that stops by itself.
    int reap()
    {
        int status = 0;
        pid_t p = pid_;
        pid_ = -1;
        if (::waitpid(p, &status, 0) != p)
            return -1;
        return status;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

inline std::string daemon_log(const std::string &name) { return read_file_text(var_root() + "/testdmn." + name + ".log"); }
inline void daemon_script(const std::string &name, const std::string &text)
{
    write_file(var_root() + "/testdmn." + name + ".script", text);
}
inline void users_file(const std::string &text)
{
    ::mkdir((var_root() + "/config").c_str(), 0755);
    write_file(var_root() + "/config/daemon_users", text);
}
inline void options_file(const std::string &text)
{
    ::mkdir((var_root() + "/config").c_str(), 0755);
    write_file(var_root() + "/config/daemon_options", text);
}

} // namespace ipctest

#endif
