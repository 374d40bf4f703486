// run_on_root.h - one of our programs run against an emulated host root in a
// child: its standard output into a file, standard error to /dev/null, and
// a private System V IPC namespace, since the gatekeeper semaphores and the
// chain code are host-wide and other suites run in parallel.
#ifndef INQ_TEST_SUPPORT_RUN_ON_ROOT_H
#define INQ_TEST_SUPPORT_RUN_ON_ROOT_H

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "own_namespace.h"
#include "read_file.h"

namespace inqsupport {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// program (argv[0] name, then args) with PLAT_HOST_ROOT=root, after the
// variables in unset are removed and those in set are set: its standard
// output (kept in out); status its exit status (-1: it did not exit).
inline std::string run_on_root(const char *program, const char *name, const std::string &root, const std::string &out,
                               const std::vector<std::string> &args, int &status, const EnvList &set = {},
                               const std::vector<std::string> &unset = {})
{
    std::vector<std::string> strings{name};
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
        for (const std::string &v : unset)
            ::unsetenv(v.c_str());
        ::setenv("PLAT_HOST_ROOT", root.c_str(), 1);
        for (const auto &e : set)
            ::setenv(e.first.c_str(), e.second.c_str(), 1);
        if (int rc = enter_or_exit_status(CLONE_NEWIPC))
            ::_exit(rc);
        ::execv(program, argv.data());
        ::_exit(121);
    }
    int ws = 0;
    status = -1;
    if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
        status = WEXITSTATUS(ws);
    return read_file(out);
}

} // namespace inqsupport

#endif
