// child.h - test code in a forked child, so that the library starts afresh
// there and whatever it does to the process ends with the child.
#ifndef INQ_TEST_SUPPORT_CHILD_H
#define INQ_TEST_SUPPORT_CHILD_H

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

namespace inqsupport {

// Waits for a forked child and answers its exit status; a child ended by a
// signal answers 1000 + the signal, a failed fork (pid < 0) or wait -1.
inline int reap(pid_t pid)
{
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Runs fn in a forked child and answers the child's exit status (fn's
// answer; 250 when it threw); a child ended by a signal answers 1000 + the
// signal, a failed fork or wait -1.
inline int in_child(const std::function<int()> &fn)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 0;
        try {
            rc = fn();
        } catch (...) {
            rc = 250;
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    return reap(pid);
}

// A test body with gtest checks in a forked child; answers 0 when the
// child's checks held, 1 when one failed.
inline int isolated(const std::function<void()> &body)
{
    return in_child([&] {
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

} // namespace inqsupport

#endif
