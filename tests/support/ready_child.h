// ready_child.h - start a helper program (hostsim) and wait for its ready line.
#ifndef TESTS_SUPPORT_READY_CHILD_H
#define TESTS_SUPPORT_READY_CHILD_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace support {

// Runs path with args, its standard output on a pipe, and waits up to 30 s
// for a first line that starts with ready (handed out in *line when given).
// Answers the child's pid, or -1 (a child that did not get ready is stopped
// and reaped).
inline pid_t start_until_ready(const char *path, const std::vector<std::string> &args, const std::string &ready,
                               std::string *line = nullptr)
{
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int p[2];
    if (pipe(p) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        close(p[0]);
        close(p[1]);
        execv(path, argv.data());
        _exit(127);
    }
    close(p[1]);
    char buf[512];
    size_t n = 0;
    struct pollfd pf = {p[0], POLLIN, 0};
    while (pid > 0 && n < sizeof buf - 1 && poll(&pf, 1, 30000) == 1) {
        ssize_t r = read(p[0], buf + n, sizeof buf - 1 - n);
        if (r <= 0)
            break;
        n += static_cast<size_t>(r);
        if (memchr(buf, '\n', n))
            break;
    }
    close(p[0]);
    buf[n] = 0;
    if (line)
        *line = std::string(buf, strcspn(buf, "\n"));
    if (pid > 0 && std::string(buf).compare(0, ready.size(), ready) == 0)
        return pid;
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

} // namespace support

#endif
