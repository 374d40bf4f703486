// own_namespace.h - private Linux namespaces (System V IPC, mounts) for a
// test process, with or without the right to make them directly.
//
// A process with CAP_SYS_ADMIN gets them from unshare(kinds). Any other
// (an ordinary user, root in a container or under capsh --drop) enters a
// user namespace of its own along with them, in which its own uid and gid
// map to themselves: nothing else about the process changes. Only a kernel
// without user namespaces, or one whose administrator turned them off, is
// a reason to skip; every other refusal is a failure of the test.
#ifndef INQ_TEST_SUPPORT_OWN_NAMESPACE_H
#define INQ_TEST_SUPPORT_OWN_NAMESPACE_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace inqsupport {

enum class NsResult { kEntered, kUnavailable, kFailed };

struct NsOutcome {
    NsResult result;
    std::string reason; // empty when entered
};

namespace nsdetail {

inline bool write_proc(const char *path, const std::string &text, std::string *why)
{
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("open ") + path + ": " + std::strerror(errno);
        return false;
    }
    ssize_t n = ::write(fd, text.data(), text.size());
    int e = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        *why = std::string("write ") + path + ": " + std::strerror(n < 0 ? e : EIO);
        return false;
    }
    return true;
}

// A number from a /proc/sys file; -1 when the file is not there.
inline long sysctl_value(const char *path)
{
    std::ifstream f(path);
    long v = -1;
    if (!(f >> v))
        return -1;
    return v;
}

inline int thread_count()
{
    DIR *d = ::opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    int n = 0;
    while (struct dirent *e = ::readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(d);
    return n;
}

// Why the kernel gives no user namespace to this process, or "" when that
// refusal (errno e of unshare) is not the kernel's policy.
inline std::string kernel_policy(int e)
{
    if (e == EINVAL && thread_count() == 1)
        return "the kernel has no user namespaces";
    if (sysctl_value("/proc/sys/user/max_user_namespaces") == 0)
        return "user namespaces are turned off (user.max_user_namespaces = 0)";
    if ((e == EPERM || e == EACCES) && sysctl_value("/proc/sys/kernel/unprivileged_userns_clone") == 0)
        return "user namespaces are turned off for unprivileged users (kernel.unprivileged_userns_clone = 0)";
    return "";
}

inline std::string kind_names(int kinds)
{
    std::string s;
    if (kinds & CLONE_NEWIPC)
        s += "IPC";
    if (kinds & CLONE_NEWNS)
        s += s.empty() ? "mount" : " and mount";
    return s.empty() ? "private" : s;
}

} // namespace nsdetail

// Exit status of a forked child that was refused its namespaces by the
// kernel's policy (kUnavailable), and of one refused otherwise (kFailed).
constexpr int kNsUnavailableExit = 77;
constexpr int kNsFailedExit = 76;

// Moves this process (which must have one thread only) into new
// namespaces of the given kinds (CLONE_NEWIPC, CLONE_NEWNS, ...).
inline NsOutcome enter_private_namespaces(int kinds)
{
    if (::unshare(kinds) == 0)
        return {NsResult::kEntered, ""};
    const int plain = errno;
    const std::string what = "no " + nsdetail::kind_names(kinds) + " namespace of its own: ";
    if (plain != EPERM)
        return {NsResult::kFailed, what + "unshare: " + std::strerror(plain)};
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | kinds) != 0) {
        const int e = errno;
        std::string policy = nsdetail::kernel_policy(e);
        if (!policy.empty())
            return {NsResult::kUnavailable, what + policy};
        return {NsResult::kFailed, what + "unshare with a user namespace: " + std::strerror(e)};
    }
    // An unprivileged process may map only its own ids, and its gid only
    // once it has given up setgroups (a kernel before 3.19 has no such file).
    std::string why;
    if (::access("/proc/self/setgroups", F_OK) == 0 && !nsdetail::write_proc("/proc/self/setgroups", "deny", &why))
        return {NsResult::kFailed, what + why};
    if (!nsdetail::write_proc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n", &why) ||
        !nsdetail::write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n", &why))
        return {NsResult::kFailed, what + why};
    return {NsResult::kEntered, ""};
}

// Tries enter_private_namespaces in a forked child: "" when it would enter
// them, else why not (kFailed or kUnavailable in *result).
inline std::string probe_private_namespaces(int kinds, NsResult *result = nullptr)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        if (result)
            *result = NsResult::kFailed;
        return std::string("pipe: ") + std::strerror(errno);
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        NsOutcome o = enter_private_namespaces(kinds);
        std::string msg = std::to_string(static_cast<int>(o.result)) + o.reason;
        ssize_t n = ::write(fds[1], msg.data(), msg.size());
        (void)n;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string msg;
    char buf[256];
    ssize_t n;
    while (pid > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0)
        msg.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    if (msg.empty())
        msg = std::to_string(static_cast<int>(NsResult::kFailed)) + "the probing child gave no answer";
    const NsResult r = static_cast<NsResult>(msg[0] - '0');
    if (result)
        *result = r;
    return msg.substr(1);
}

// In a test's set-up: skips the test only when the kernel's policy refuses
// private namespaces of these kinds; any other refusal fails it.
#define INQ_REQUIRE_PRIVATE_NAMESPACES(kinds)                                            \
    do {                                                                                 \
        ::inqsupport::NsResult ns_ = ::inqsupport::NsResult::kFailed;                    \
        const std::string why_ = ::inqsupport::probe_private_namespaces((kinds), &ns_);  \
        if (ns_ == ::inqsupport::NsResult::kUnavailable)                                 \
            GTEST_SKIP() << why_;                                                        \
        ASSERT_EQ(ns_, ::inqsupport::NsResult::kEntered) << why_;                        \
    } while (0)

// In a forked child: enters the namespaces or answers the exit status that
// says why not (the reason on standard error); 0 when entered.
inline int enter_or_exit_status(int kinds)
{
    NsOutcome o = enter_private_namespaces(kinds);
    if (o.result == NsResult::kEntered)
        return 0;
    std::fprintf(stderr, "%s\n", o.reason.c_str());
    return o.result == NsResult::kUnavailable ? kNsUnavailableExit : kNsFailedExit;
}

} // namespace inqsupport

#endif
