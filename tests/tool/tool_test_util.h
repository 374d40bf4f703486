// tool_test_util.h - fixtures of the tool's unit tests: a forked child
// with its standard output and error captured, argv vectors, temporary
// files.
#ifndef TOOL_TEST_UTIL_H
#define TOOL_TEST_UTIL_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "emu_root.h"

namespace tooltest {

struct Outcome {
    int status; // exit status 0..255, 1000 + signal when killed
    std::string out;
    std::string err;
};

inline std::string slurp(FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// Run fn in a forked child with standard output and error going to files;
// the child ends with fn's answer (low 8 bits) or with its own exit().
inline Outcome in_child(const std::function<int()> &fn)
{
    std::fflush(nullptr);
    FILE *o = std::tmpfile();
    FILE *e = std::tmpfile();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::fileno(o), 1);
        ::dup2(::fileno(e), 2);
        int rc = fn();
        std::fflush(nullptr);
        ::_exit(rc & 0xFF);
    }
    int status = 0;
    Outcome r{-1, {}, {}};
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        r.status = WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
    r.out = slurp(o);
    r.err = slurp(e);
    return r;
}

// An argv vector with "inquiry" in front; the strings live with it.
class Argv {
public:
    Argv(std::initializer_list<std::string> args) : Argv(std::vector<std::string>(args)) {}
    explicit Argv(const std::vector<std::string> &args)
    {
        strings_.push_back("inquiry");
        strings_.insert(strings_.end(), args.begin(), args.end());
        for (std::string &s : strings_)
            ptrs_.push_back(&s[0]);
        ptrs_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings_.size()); }
    char **argv() { return ptrs_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char *> ptrs_;
};

// A temporary directory /tmp/tooltestXXXXXX, removed with its contents.
class TempDir : public inqsupport::TempDir {
public:
    TempDir() : inqsupport::TempDir("tooltest") {}

    std::string write(const std::string &name, const std::string &content) const
    {
        std::string p = *this / name;
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
        return p;
    }
};

} // namespace tooltest

#endif
