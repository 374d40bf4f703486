// sock_test_util.h - peers of the socket transport tests, all on loopback:
// the scripted python3 peer (server or client) and our own server in a
// forked child on an ephemeral port; each stopped by its own pid.
#ifndef SOCK_TEST_UTIL_H
#define SOCK_TEST_UTIL_H

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"
#include "zub/zub_sock.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubsock_internal.h"

namespace socktest {

#if defined(PYTHON3) && defined(SOCK_PEER)
constexpr bool kHavePython = true;
constexpr const char *kPython = PYTHON3;
constexpr const char *kPeer = SOCK_PEER;
#else
constexpr bool kHavePython = false;
constexpr const char *kPython = "python3";
constexpr const char *kPeer = "";
#endif

#define REQUIRE_PYTHON()                                                  \
    do {                                                                  \
        if (!::socktest::kHavePython || ::access(::socktest::kPython, X_OK) != 0) \
            FAIL() << "python3 is missing (scripts/setup installs it)";   \
    } while (0)

// A child process whose first output line is read; stopped by its pid.
class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { stop(); }

    // Runs argv with stdout on a pipe; all lines it prints are kept.
    bool start(const std::vector<std::string> &args)
    {
        int p[2];
        if (::pipe(p) != 0)
            return false;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(p[1], 1);
            ::close(p[0]);
            ::close(p[1]);
            std::vector<char *> argv;
            std::vector<std::string> words = args;
            for (std::string &w : words)
                argv.push_back(&w[0]);
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(p[1]);
        out_ = p[0];
        return pid_ > 0;
    }
    // One line of its output (without the line end); "" at its end. Waits
    // at most 60 s so that a broken peer fails the test instead of hanging it.
    std::string line()
    {
        std::string s;
        char c;
        struct pollfd pf = {out_, POLLIN, 0};
        while (::poll(&pf, 1, 60000) == 1 && ::read(out_, &c, 1) == 1) {
            if (c == '\n')
                return s;
            s += c;
        }
        return s;
    }
    // Every line up to its end, and its exit status.
    std::vector<std::string> lines_until_exit(int *status)
    {
        std::vector<std::string> all;
        for (;;) {
            std::string s;
            char c;
            bool any = false;
            struct pollfd pf = {out_, POLLIN, 0};
            while (::poll(&pf, 1, 60000) == 1 && ::read(out_, &c, 1) == 1) {
                any = true;
                if (c == '\n')
                    break;
                s += c;
            }
            if (!any)
                break;
            all.push_back(s);
        }
        *status = wait();
        return all;
    }
    // Waits for its exit: the exit status, 1000 + signal, -1.
    int wait()
    {
        if (pid_ <= 0)
            return -1;
        int st = 0;
        pid_t p = ::waitpid(pid_, &st, 0);
        pid_ = -1;
        if (p < 0)
            return -1;
        return WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : WEXITSTATUS(st);
    }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0)
            ::close(out_);
        out_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// The python peer as a server playing scenario; port() its port.
class PeerServer {
public:
    explicit PeerServer(const std::string &scenario, const std::string &file = "")
    {
        std::vector<std::string> args{kPython, kPeer, "server", scenario};
        if (!file.empty())
            args.push_back(file);
        if (child_.start(args)) {
            std::string l = child_.line();
            if (l.compare(0, 5, "port ") == 0)
                port_ = std::atoi(l.c_str() + 5);
        }
    }
    int port() const { return port_; }

private:
    Child child_;
    int port_ = 0;
};

// The python peer as a client: its lines for the steps, in order.
inline std::vector<std::string> peer_client(int port, const std::vector<std::string> &steps)
{
    Child c;
    std::vector<std::string> args{kPython, kPeer, "client", std::to_string(port)};
    args.insert(args.end(), steps.begin(), steps.end());
    if (!c.start(args))
        return {};
    int status = 0;
    std::vector<std::string> out = c.lines_until_exit(&status);
    if (status != 0)
        out.push_back("peer exit " + std::to_string(status));
    return out;
}

// Our server on an ephemeral loopback-reachable port in a forked child;
// before_serve runs in the child first (peer list, simulated devices).
// The child exits with 0 when the loop ended by a shutdown request.
class ServerChild {
public:
    explicit ServerChild(const std::function<void()> &before_serve = {})
    {
        int p[2];
        if (::pipe(p) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(p[0]);
            inqsupport::init_library();
            if (before_serve)
                before_serve();
            int ls = -1;
            int port = 0;
            if (ZUB_socket_server_init(0, &ls) == 0) {
                sockaddr_in a{};
                socklen_t len = sizeof a;
                if (::getsockname(ls, reinterpret_cast<sockaddr *>(&a), &len) == 0)
                    port = ntohs(a.sin_port);
            }
            if (::write(p[1], &port, sizeof port) != sizeof port || port == 0)
                ::_exit(90);
            ::close(p[1]);
            int rc = zub::sock_serve(ls, 0);
            std::fflush(nullptr);
            ::_exit(rc == 0 && ZUB_sock_server_should_exit() == 1 ? 0 : 91);
        }
        ::close(p[1]);
        struct pollfd pf = {p[0], POLLIN, 0};
        if (::poll(&pf, 1, 60000) == 1 && ::read(p[0], &port_, sizeof port_) != sizeof port_)
            port_ = 0;
        ::close(p[0]);
    }
    ServerChild(const ServerChild &) = delete;
    ServerChild &operator=(const ServerChild &) = delete;
    ~ServerChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    // Waits for the child's exit (after a shutdown request): its status.
    int wait()
    {
        int st = 0;
        pid_t p = ::waitpid(pid_, &st, 0);
        pid_ = -1;
        if (p < 0)
            return -1;
        return WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : WEXITSTATUS(st);
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct DevFree {
    void operator()(T_ZUB_DEVICE *d) const
    {
        if (d == nullptr)
            return;
        if (d->socket_sd > 0)
            ZUB_socket_close(d->socket_sd);
        ZUB_free_device(d);
    }
};
using DevicePtr = std::unique_ptr<T_ZUB_DEVICE, DevFree>;

// A socket device record named name.
inline DevicePtr socket_device(const std::string &name)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (d == nullptr)
        std::abort();
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", name.c_str());
    d->fid = -1;
    d->connection_type = ZUB_CONN_SOCKET;
    return DevicePtr(d);
}

inline std::string at(int port, const std::string &device = "/dev/rdsk/c1t0d0s2")
{
    return "127.0.0.1:" + std::to_string(port) + "==" + device;
}

inline std::unique_ptr<zub_syscall_results> new_results()
{
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

// The byte pattern of the python peer's long replies.
inline unsigned char pattern(size_t i) { return static_cast<unsigned char>((i * 7 + 3) & 0xFF); }

} // namespace socktest

#endif
