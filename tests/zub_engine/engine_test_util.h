// engine_test_util.h - fixtures of the engine tests: temporary directories,
// forked children, a private IPC namespace and capture of the session stream.
#ifndef ENGINE_TEST_UTIL_H
#define ENGINE_TEST_UTIL_H

#include <fcntl.h>
#include <ftw.h>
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

#include "zub/zub_session.h"

namespace enginetest {

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/zubengineXXXXXX";
        char *p = ::mkdtemp(tmpl);
        if (p == nullptr)
            std::abort();
        path_ = p;
    }
    ~TempDir()
    {
        ::nftw(path_.c_str(),
               [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Exit status of a child that could not enter its own IPC namespace.
constexpr int kSkipped = 77;

// Runs body in a forked child and answers its exit status (1000 + signal
// when it died by one). The child answers 1 when a gtest check failed.
inline int in_child(const std::function<void()> &body, bool own_ipc_namespace = false)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (own_ipc_namespace && ::unshare(CLONE_NEWIPC) != 0)
            ::_exit(kSkipped);
        int rc = 0;
        try {
            body();
            rc = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            rc = 250;
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// A test body in a child of its own with its own System V IPC namespace,
// so that the fixed keys of the host objects touch nobody else's.
#define RUN_IN_IPC_NAMESPACE(...)                                          \
    do {                                                                   \
        int rc_ = ::enginetest::in_child((__VA_ARGS__), true);             \
        if (rc_ == ::enginetest::kSkipped)                                 \
            GTEST_SKIP() << "no private IPC namespace (unshare)";          \
        EXPECT_EQ(rc_, 0);                                                 \
    } while (0)

#define RUN_IN_CHILD(...) EXPECT_EQ(::enginetest::in_child(__VA_ARGS__), 0)

inline void init_library()
{
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test build", "today");
    if (rc != 0 && rc != 1)
        std::abort();
}

// Sends the session output stream to a temporary file while it lives.
class Capture {
public:
    explicit Capture(uint64_t mask)
    {
        init_library();
        s_ = get_zub_session(0);
        saved_stream_ = s_->output_stream;
        saved_mask_ = s_->verbosity;
        f_ = std::tmpfile();
        s_->output_stream = f_;
        s_->verbosity = mask;
    }
    ~Capture()
    {
        s_->output_stream = saved_stream_;
        s_->verbosity = saved_mask_;
        std::fclose(f_);
    }
    std::string text()
    {
        std::fflush(f_);
        long n = std::ftell(f_);
        std::string out(static_cast<size_t>(n), '\0');
        std::rewind(f_);
        size_t got = std::fread(&out[0], 1, out.size(), f_);
        out.resize(got);
        std::fseek(f_, 0, SEEK_END);
        return out;
    }

private:
    T_ZUB_SESSION *s_;
    FILE *saved_stream_;
    uint64_t saved_mask_;
    FILE *f_;
};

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
