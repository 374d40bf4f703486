// engine_test_util.h - fixtures of the engine tests: temporary directories,
// forked children, a private IPC namespace and capture of the session stream.
#ifndef ENGINE_TEST_UTIL_H
#define ENGINE_TEST_UTIL_H

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "emu_root.h"
#include "own_namespace.h"
#include "zub/zub_session.h"
#include "zub_capture.h"

namespace enginetest {

using inqsupport::read_file;

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A temporary directory /tmp/zubengineXXXXXX, removed with its contents.
class TempDir : public inqsupport::TempDir {
public:
    TempDir() : inqsupport::TempDir("zubengine") {}
};

// Exit status of a child whose kernel gives it no IPC namespace of its own.
constexpr int kSkipped = inqsupport::kNsUnavailableExit;

// Runs body in a forked child and answers its exit status (1000 + signal
// when it died by one). The child answers 1 when a gtest check failed.
inline int in_child(const std::function<void()> &body, bool own_ipc_namespace = false)
{
    return inqsupport::in_child([&] {
        if (own_ipc_namespace) {
            if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
                return rc;
        }
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

// A test body in a child of its own with its own System V IPC namespace,
// so that the fixed keys of the host objects touch nobody else's.
#define RUN_IN_IPC_NAMESPACE(...)                                          \
    do {                                                                   \
        int rc_ = ::enginetest::in_child((__VA_ARGS__), true);             \
        if (rc_ == ::enginetest::kSkipped)                                 \
            GTEST_SKIP() << ::inqsupport::probe_private_namespaces(CLONE_NEWIPC); \
        EXPECT_EQ(rc_, 0);                                                 \
    } while (0)

#define RUN_IN_CHILD(...) EXPECT_EQ(::enginetest::in_child(__VA_ARGS__), 0)

// p_ZUB_init in this process, and the session stream captured while a
// Capture lives.
using inqsupport::Capture;
using inqsupport::init_library;

// Standard output into a file while it lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        saved_ = ::dup(1);
        int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }
    std::string text()
    {
        restore();
        return read_file(path_);
    }

private:
    void restore()
    {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, 1);
            ::close(saved_);
            saved_ = -1;
        }
    }
    TempDir dir_;
    std::string path_ = dir_ / "stdout";
    int saved_ = -1;
};

} // namespace enginetest

#endif
