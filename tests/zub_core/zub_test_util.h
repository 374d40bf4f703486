// zub_test_util.h - fixtures of the library-core tests: temporary
// directories, an emulated host root, forked children and stream capture.
#ifndef ZUB_TEST_UTIL_H
#define ZUB_TEST_UTIL_H

#include <fcntl.h>
#include <ftw.h>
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

#include "plat/plat_root.h"
#include "zub/zub.h"

namespace zubtest {

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool file_exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline void write_file(const std::string &path, const std::string &content)
{
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/zubcoreXXXXXX";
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

// An emulated host root: host facts, the command table serving the two
// multipath greps from the root's files, and the driver configuration.
class EmulatedRoot {
public:
    explicit EmulatedRoot(const std::string &host_json)
    {
        write_file(dir_ / ".plat/host.json", host_json);
        write_file(dir_ / ".plat/commands.json", R"({ "commands": [
  { "command": "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1",
    "run": "grep 'mpxio-disable' \"$PLAT_HOST_ROOT/kernel/drv/fp.conf\" 2>&1" },
  { "command": "grep 'mpxio-disable' /kernel/drv/scsi_vhci.conf 2>&1",
    "run": "grep 'mpxio-disable' \"$PLAT_HOST_ROOT/kernel/drv/scsi_vhci.conf\" 2>&1" },
  { "command": "canned signal", "signal": 9 },
  { "command": "canned status", "stdout": "some output\n", "status": 7 }
] })");
        ::setenv(PLAT_HOST_ROOT_ENV, dir_.path().c_str(), 1);
        plat_reinit();
    }
    ~EmulatedRoot()
    {
        ::unsetenv(PLAT_HOST_ROOT_ENV);
        plat_reinit();
    }
    void put(const std::string &host_path, const std::string &content)
    {
        write_file(dir_.path() + host_path, content);
    }
    std::string command_log() const { return read_file(dir_ / ".plat/commands.log"); }
    const TempDir &dir() const { return dir_; }

private:
    TempDir dir_;
};

// Run fn in a forked child (a fresh, uninitialised library) and answer its
// exit status; a child ended by a signal answers 1000 + the signal. The
// child reports a failed check by answering the check's line number.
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
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

#define CHILD_CHECK(cond)                                                        \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond); \
            return __LINE__ % 250 + 1;                                           \
        }                                                                        \
    } while (0)

// Run a test body with gtest checks in a forked child (so that the
// library initialises afresh there); answers 0 when the child's checks held.
inline int isolated(const std::function<void()> &body)
{
    return in_child([&] {
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

// p_ZUB_init in this process (0 on the first call, 1 after).
inline void init_library()
{
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test build", "today");
    if (rc != 0 && rc != 1)
        std::abort();
}

// Sends the session output stream to a temporary file while it lives and
// restores the stream and the trace mask afterwards.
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
    T_ZUB_SESSION *session() const { return s_; }

private:
    T_ZUB_SESSION *s_;
    FILE *saved_stream_;
    uint64_t saved_mask_;
    FILE *f_;
};

} // namespace zubtest

#endif
