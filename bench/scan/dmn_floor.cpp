// dmn_floor - what the daemon road's exchanges cost by themselves: per device
// a connection to a forked peer, the three request/reply round trips a device
// makes through the base daemon (handshake, raw open, device information), of
// the road's own sizes and in its own system calls (a two-part sendmsg; poll,
// then the header and each body part read; the peer polling its listener and
// connections as testdmn does), and the close. Nothing is marshalled, looked
// up or done: no daemon and no client can spend less on these exchanges.
//
//   dmn_floor [DEVICES]      (default 1024)
//
// Prints one JSON object: devices, wall_s, client_cpu_s, peer_cpu_s and the
// wall time per device in microseconds (wall_us_per_device).
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t k_header = 112;

// One exchange of a device's connection: the request's body and the reply's
// body parts after the header, as the road sends them for a plain disk.
struct Exchange {
    size_t request;
    std::vector<size_t> reply;
};
const std::vector<Exchange> k_exchanges = {
    {665, {418, 12}}, // handshake
    {256, {728}},     // raw open
    {105, {}},        // device information at close
};

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool read_full(int fd, char *buf, size_t n, int flags)
{
    while (n > 0) {
        ssize_t got = recv(fd, buf, n, flags);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLIN, 0};
            (void)poll(&p, 1, -1);
            continue;
        }
        if (got <= 0)
            return false;
        buf += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool send_parts(int fd, const std::vector<size_t> &parts, char *buf)
{
    std::vector<iovec> iov;
    size_t total = 0;
    for (size_t p : parts) {
        iov.push_back(iovec{buf, p});
        total += p;
    }
    msghdr m{};
    m.msg_iov = iov.data();
    m.msg_iovlen = iov.size();
    return sendmsg(fd, &m, MSG_NOSIGNAL) == static_cast<ssize_t>(total);
}

// The peer: serves connections until its listener is closed by the parent's exit.
[[noreturn]] void serve(int listener)
{
    static char buf[4096];
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    std::vector<size_t> next; // per connection, the exchange it is at
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            _exit(1);
        if (fds[0].revents & POLLIN) {
            int c = accept(listener, nullptr, nullptr);
            if (c >= 0) {
                fds.push_back({c, POLLIN, 0});
                next.push_back(0);
            }
            continue;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            const int fd = fds[i].fd;
            size_t &at = next[i - 1];
            ssize_t got = recv(fd, buf, k_header, 0);
            if (got <= 0 || at >= k_exchanges.size() ||
                !read_full(fd, buf + k_header, k_exchanges[at].request, MSG_DONTWAIT)) {
                close(fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                next.erase(next.begin() + static_cast<std::ptrdiff_t>(i - 1));
                break;
            }
            std::vector<size_t> parts{k_header};
            parts.insert(parts.end(), k_exchanges[at].reply.begin(), k_exchanges[at].reply.end());
            (void)send_parts(fd, parts, buf);
            ++at;
            break;
        }
    }
}

double cpu_s(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    const long devices = argc > 1 ? strtol(argv[1], nullptr, 10) : 1024;
    if (devices <= 0) {
        std::fprintf(stderr, "usage: dmn_floor [DEVICES]\n");
        return 2;
    }
    char dir[] = "/tmp/dmnfloorXXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/peer", dir);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listener, 64) != 0)
        return 1;
    const pid_t peer = fork();
    if (peer == 0)
        serve(listener);
    close(listener);

    static char buf[4096];
    std::memset(buf, 'x', sizeof buf);
    const double start = now_s();
    bool ok = true;
    for (long d = 0; d < devices && ok; ++d) {
        int c = socket(AF_UNIX, SOCK_STREAM, 0);
        ok = c >= 0 && connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        for (const Exchange &x : k_exchanges) {
            if (!ok)
                break;
            ok = send_parts(c, {k_header, x.request}, buf);
            pollfd p{c, POLLIN | POLLPRI, 0};
            ok = ok && poll(&p, 1, -1) == 1 && read_full(c, buf, k_header, 0);
            for (size_t part : x.reply)
                ok = ok && read_full(c, buf, part, MSG_DONTWAIT);
        }
        if (c >= 0)
            close(c);
    }
    const double wall = now_s() - start;
    const double client = cpu_s(RUSAGE_SELF);
    kill(peer, SIGTERM);
    int status = 0;
    waitpid(peer, &status, 0);
    const double peer_cpu = cpu_s(RUSAGE_CHILDREN);
    unlink(addr.sun_path);
    rmdir(dir);
    if (!ok) {
        std::fprintf(stderr, "dmn_floor: an exchange failed\n");
        return 1;
    }
    std::printf("{\"devices\": %ld, \"wall_s\": %.6f, \"client_cpu_s\": %.6f, \"peer_cpu_s\": %.6f, "
                "\"wall_us_per_device\": %.2f}\n",
                devices, wall, client, peer_cpu, wall * 1e6 / static_cast<double>(devices));
    return 0;
}
