// plat_cmd.cpp - host commands through a pipe: the shell or direct
// execution on the real host, the command table in the emulated root.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plat/plat_cmd.h"
#include "plat/plat_root.h"
#include "plat_internal.h"

extern char **environ;

namespace plat {
namespace {

enum class entry_kind { unknown, canned, run };

struct table_entry {
    entry_kind kind = entry_kind::unknown;
    std::string out, err, run;
    std::string program; // a "program" entry: the first word it stood for
    int status = 0;
    int signo = 0;
};

// The first shell word of a line (plain or in single quotes) and the rest.
bool first_word(const char *command, std::string &word, std::string &rest)
{
    const char *p = command;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\'') {
        const char *q = strchr(p + 1, '\'');
        if (q == nullptr)
            return false;
        word.assign(p + 1, q);
        rest = q + 1;
    } else {
        const char *q = p;
        while (*q != '\0' && *q != ' ' && *q != '\t')
            ++q;
        word.assign(p, q);
        rest = q;
    }
    return !word.empty();
}

std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

table_entry look_up(const std::string &root_dir, const char *command)
{
    table_entry e;
    std::string text;
    if (!read_file(root_dir + PLAT_ROOT_COMMAND_TABLE, text))
        return e;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object())
        return e;
    auto cmds = j.find("commands");
    if (cmds == j.end() || !cmds->is_array())
        return e;
    for (const auto &c : *cmds) {
        if (!c.is_object())
            continue;
        auto t = c.find("command");
        if (t == c.end() || !t->is_string() || t->get<std::string>() != command)
            continue;
        auto str = [&c](const char *k) {
            auto it = c.find(k);
            return it != c.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        auto num = [&c](const char *k, int dflt) {
            auto it = c.find(k);
            return it != c.end() && it->is_number_integer() ? it->get<int>() : dflt;
        };
        if (c.contains("run")) {
            e.kind = entry_kind::run;
            e.run = str("run");
        } else {
            e.kind = entry_kind::canned;
            e.out = str("stdout");
            e.err = str("stderr");
            e.status = num("status", 0) & 0xFF;
            e.signo = num("signal", 0);
            if (e.signo < 0 || e.signo >= NSIG)
                e.signo = 0;
        }
        return e;
    }
    // A "program" entry stands for a program wherever it is started: the
    // line's first word names it, and the substitute runs with the rest.
    std::string first, rest;
    if (!first_word(command, first, rest))
        return e;
    for (const auto &c : *cmds) {
        if (!c.is_object())
            continue;
        auto p = c.find("program");
        auto f = c.find("fake");
        if (p == c.end() || !p->is_string() || p->get<std::string>() != first || f == c.end() ||
            !f->is_string())
            continue;
        e.kind = entry_kind::run;
        e.run = quote(f->get<std::string>()) + rest;
        e.program = first;
        return e;
    }
    return e;
}

// Command lines of the management CLIs carry passwords; the log never
// shows them: each character of the value after "-password " or
// "-newpassword " (up to the next blank, or inside its quotes) becomes '*'.
std::string mask_passwords(const char *command)
{
    std::string s = command;
    for (const char *switch_word : {"-password ", "-newpassword "}) {
        size_t n = strlen(switch_word);
        for (size_t at = s.find(switch_word); at != std::string::npos; at = s.find(switch_word, at + n)) {
            if (at > 0 && s[at - 1] != ' ' && s[at - 1] != '\t')
                continue; // part of a longer word
            size_t v = at + n;
            while (v < s.size() && s[v] == ' ')
                ++v;
            if (v < s.size() && (s[v] == '\'' || s[v] == '"')) {
                char q = s[v++];
                for (; v < s.size() && s[v] != q; ++v)
                    s[v] = '*';
            } else {
                for (; v < s.size() && s[v] != ' ' && s[v] != '\t'; ++v)
                    s[v] = '*';
            }
        }
    }
    return s;
}

void log_command(const std::string &root_dir, const char *kind, const char *command)
{
    std::string line = kind;
    line += '\t';
    std::string masked = mask_passwords(command);
    for (const char *p = masked.c_str(); *p != '\0'; ++p) {
        switch (*p) {
        case '\n': line += "\\n"; break;
        case '\t': line += "\\t"; break;
        case '\\': line += "\\\\"; break;
        default: line += *p; break;
        }
    }
    line += '\n';
    std::string path = root_dir + PLAT_ROOT_COMMAND_LOG;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    ssize_t w = ::write(fd, line.data(), line.size()); // one write: lines of several processes stay whole
    (void)w;
    ::close(fd);
}

void write_all(int fd, const std::string &s)
{
    size_t put = 0;
    while (put < s.size()) {
        ssize_t w = ::write(fd, s.data() + put, s.size() - put);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        put += static_cast<size_t>(w);
    }
}

bool split_words(const char *command, std::vector<std::string> &words)
{
    std::string cur;
    for (const char *p = command;; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!cur.empty()) {
                words.push_back(cur);
                cur.clear();
            }
            if (*p == '\0')
                break;
        } else {
            cur += *p;
        }
    }
    return !words.empty() && words.size() <= PLAT_POPEN_MAX_WORDS;
}

// The environment of a substitute command: ours, with the root exported.
std::vector<std::string> root_environment(const std::string &root_dir)
{
    std::vector<std::string> env;
    const std::string key = std::string(PLAT_HOST_ROOT_ENV) + "=";
    for (char **e = environ; e != nullptr && *e != nullptr; ++e)
        if (strncmp(*e, key.c_str(), key.size()) != 0)
            env.emplace_back(*e);
    env.push_back(key + root_dir);
    return env;
}

std::vector<char *> pointers(std::vector<std::string> &v)
{
    std::vector<char *> p;
    for (auto &s : v)
        p.push_back(&s[0]);
    p.push_back(nullptr);
    return p;
}

// Commands the emulated root answers itself (canned or unknown) start no
// process: their output waits in an anonymous file, and the handle's pid is
// one no process can have (above the kernel's limit), which plat_pclose
// settles from here.
struct answered {
    FILE *stream;
    int status;
    int signo;
};
std::mutex g_answered_mutex;
std::map<pid_t, answered> g_answered;
pid_t g_next_answered = pid_t{1} << 30; // PID_MAX_LIMIT is 1 << 22

FILE *answer_here(const table_entry &e, bool merge, pid_t *pid)
{
    int fd = ::memfd_create("plat-answer", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (e.kind == entry_kind::canned) {
        write_all(fd, e.out);
        if (merge)
            write_all(fd, e.err);
        else
            write_all(STDERR_FILENO, e.err);
    }
    FILE *fp = ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "r") : nullptr;
    if (fp == nullptr) {
        int err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    answered a{fp, e.kind == entry_kind::canned ? e.status : 127, e.kind == entry_kind::canned ? e.signo : 0};
    try {
        std::lock_guard<std::mutex> lock(g_answered_mutex);
        pid_t id = g_next_answered++;
        if (g_next_answered <= 0)
            g_next_answered = pid_t{1} << 30;
        g_answered[id] = a;
        *pid = id;
    } catch (...) {
        ::fclose(fp);
        errno = ENOMEM;
        return nullptr;
    }
    return fp;
}

// The settled status of an answered handle, or false when pid is a real child's.
bool settle_answered(FILE *stream, pid_t pid, answered &a)
{
    std::lock_guard<std::mutex> lock(g_answered_mutex);
    auto it = g_answered.find(pid);
    if (it == g_answered.end() || it->second.stream != stream)
        return false;
    a = it->second;
    g_answered.erase(it);
    return true;
}

} // namespace
} // namespace plat

extern "C" {

FILE *plat_popen(const char *command, int flags, pid_t *pid)
{
    if (command == nullptr || command[0] == '\0' || pid == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string root_dir = plat::root();
    bool direct = (flags & PLAT_POPEN_DIRECT) != 0;
    bool merge = (flags & PLAT_POPEN_STDERR) != 0;

    // Everything the child needs is prepared before the fork.
    std::vector<std::string> args, envs;
    std::vector<char *> argv, envp;
    plat::table_entry entry;
    const char *exec_path = nullptr;
    if (!root_dir.empty()) {
        entry = plat::look_up(root_dir, command);
        const char *kind = entry.kind == plat::entry_kind::canned ? "canned"
                           : entry.kind == plat::entry_kind::run  ? "run"
                                                                  : "unknown";
        plat::log_command(root_dir, kind, command);
        if (entry.kind != plat::entry_kind::run)
            return plat::answer_here(entry, merge, pid);
        args = {"sh", "-c", entry.run};
        exec_path = "/bin/sh";
        envs = plat::root_environment(root_dir);
        if (!entry.program.empty())
            envs.push_back("FAKECLI_AS=" + entry.program); // the name the substitute answers to
        envp = plat::pointers(envs);
    } else if (direct) {
        if (!plat::split_words(command, args)) {
            errno = EINVAL;
            return nullptr;
        }
    } else {
        args = {"sh", "-c", command};
        exec_path = ::access("/usr/bin/sh", X_OK) == 0 ? "/usr/bin/sh" : "/bin/sh";
    }
    if (!args.empty())
        argv = plat::pointers(args);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = e;
        return nullptr;
    }
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        if (merge)
            ::dup2(fds[1], STDERR_FILENO);
        if (!root_dir.empty()) { // a substitute of the command table
            if (::chdir(root_dir.c_str()) != 0)
                _exit(127);
            ::execve(exec_path, argv.data(), envp.data());
            _exit(127);
        }
        if (direct)
            ::execvp(argv[0], argv.data());
        else
            ::execv(exec_path, argv.data());
        _exit(127);
    }
    ::close(fds[1]);
    FILE *fp = ::fdopen(fds[0], "r");
    if (fp == nullptr) {
        int e = errno;
        ::close(fds[0]);
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = e;
        return nullptr;
    }
    *pid = child;
    return fp;
}

FILE *plat_popen_argv(const char *const *argv, const char *stdin_path, int flags, pid_t *pid)
{
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0' || pid == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::vector<std::string> args;
    for (const char *const *a = argv; *a != nullptr; ++a)
        args.emplace_back(*a);
    std::vector<char *> av = plat::pointers(args);
    int in_fd = -1;
    if (stdin_path != nullptr) {
        in_fd = ::open(stdin_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in_fd < 0)
            return nullptr;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int e = errno;
        if (in_fd >= 0)
            ::close(in_fd);
        errno = e;
        return nullptr;
    }
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        if (in_fd >= 0)
            ::close(in_fd);
        errno = e;
        return nullptr;
    }
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        if (flags & PLAT_POPEN_STDERR)
            ::dup2(fds[1], STDERR_FILENO);
        if (in_fd >= 0)
            ::dup2(in_fd, STDIN_FILENO);
        ::execvp(av[0], av.data());
        _exit(127);
    }
    ::close(fds[1]);
    if (in_fd >= 0)
        ::close(in_fd);
    FILE *fp = ::fdopen(fds[0], "r");
    if (fp == nullptr) {
        int e = errno;
        ::close(fds[0]);
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = e;
        return nullptr;
    }
    *pid = child;
    return fp;
}

int plat_pclose(FILE *stream, pid_t pid, int *signo)
{
    if (stream == nullptr || pid <= 0) {
        errno = EINVAL;
        return -1;
    }
    plat::answered a{};
    if (plat::settle_answered(stream, pid, a)) {
        if (::fclose(stream) != 0)
            return -1;
        if (a.signo != 0) {
            if (signo != nullptr)
                *signo = a.signo;
            return PLAT_PCLOSE_SIGNALED;
        }
        return a.status;
    }
    char buf[4096];
    while (::fread(buf, 1, sizeof buf, stream) > 0) {
    }
    int close_rc = ::fclose(stream);
    int close_errno = errno;
    int st = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &st, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (close_rc != 0) {
        errno = close_errno;
        return -1;
    }
    if (WIFSIGNALED(st)) {
        if (signo != nullptr)
            *signo = WTERMSIG(st);
        return PLAT_PCLOSE_SIGNALED;
    }
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    errno = ECHILD;
    return -1;
}

} // extern "C"
