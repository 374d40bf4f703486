// bench_child.h - what the benchmarks that run our programs share: running
// a program to its end with its own rusage (wait4), the CPU another live
// process has used so far, and a scratch directory.
#ifndef INQ_BENCH_SUPPORT_BENCH_CHILD_H
#define INQ_BENCH_SUPPORT_BENCH_CHILD_H

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace benchsupport {

struct ChildRun {
    int status = -1;    // exit status, -1 when it did not exit normally
    double wall_s = 0;  // fork to reaping
    double cpu_s = 0;   // user + system of the child alone
    long max_rss_kb = 0;
};

inline double seconds(const struct timeval &tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

inline double now_s()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs argv[0] (a path) with the environment plus extra ("NAME=value"),
// standard output to out_path ("" for /dev/null), standard error to /dev/null.
inline ChildRun run_child(const std::vector<std::string> &args, const std::vector<std::string> &extra,
                          const std::string &out_path = "")
{
    std::vector<std::string> env_words;
    for (char **e = environ; *e != nullptr; ++e)
        env_words.push_back(*e);
    env_words.insert(env_words.end(), extra.begin(), extra.end());
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env_words)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    ChildRun r;
    const double t0 = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        int out = out_path.empty() ? open("/dev/null", O_WRONLY)
                                   : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return r;
    int st = 0;
    struct rusage ru;
    if (wait4(pid, &st, 0, &ru) != pid)
        return r;
    r.wall_s = now_s() - t0;
    r.cpu_s = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    r.max_rss_kb = ru.ru_maxrss;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// User + system CPU seconds that a live process has used so far.
inline double process_cpu_s(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return 0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    // Fields after the command name, which sits in parentheses and may hold blanks.
    const char *p = strrchr(buf, ')');
    if (p == nullptr)
        return 0;
    unsigned long utime = 0, stime = 0;
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
public:
    explicit ScratchDir(const char *prefix)
    {
        std::string t = std::string("/tmp/") + prefix + "XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr)
            path_ = buf.data();
    }
    ~ScratchDir()
    {
        if (!path_.empty()) {
            std::string rm = "rm -rf '" + path_ + "'";
            int rc = system(rm.c_str());
            (void)rc;
        }
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Lines of a file that start with prefix.
inline int count_lines(const std::string &path, const std::string &prefix)
{
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return -1;
    int n = 0;
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, prefix.c_str(), prefix.size()) == 0)
            ++n;
    fclose(f);
    return n;
}

} // namespace benchsupport

#endif
