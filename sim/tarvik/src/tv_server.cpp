// tv_server.cpp - the simulated service processor's TCP front end: the
// 140-byte frame of the socket transport, loopback only, a thread for
// each connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "simcore/sim_bytes.h"
#include "tarvik/tv_core.h"

namespace tarvik {

namespace {

constexpr size_t kHeader = 140;
constexpr uint32_t kMaxData = 1u << 20;
const uint8_t kEye[8] = {'Q', 'R', 'V', ' ', 'Z', 'U', 'B', '\0'};

// Acknowledges at once: a client that sends its header and data in two
// writes would otherwise wait for the delayed acknowledgement each time.
void quick_ack(int sd)
{
    int one = 1;
    ::setsockopt(sd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

bool read_all(int sd, uint8_t *p, size_t n)
{
    while (n > 0) {
        quick_ack(sd);
        ssize_t r = ::recv(sd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool write_all(int sd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t r = ::send(sd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

} // namespace

Server::Server(Core &core) : core_(core) {}

Server::~Server()
{
    if (listen_sd_ >= 0)
        ::close(listen_sd_);
}

bool Server::listen(int port)
{
    listen_sd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_sd_ < 0)
        return false;
    int one = 1;
    ::setsockopt(listen_sd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_sd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listen_sd_, 16) != 0)
        return false;
    socklen_t len = sizeof a;
    ::getsockname(listen_sd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
}

void Server::run(const std::function<bool()> &should_stop)
{
    while (!should_stop()) {
        pollfd pf{listen_sd_, POLLIN, 0};
        int r = ::poll(&pf, 1, 200);
        if (r <= 0)
            continue;
        int sd = ::accept4(listen_sd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (sd < 0)
            continue;
        int one = 1;
        ::setsockopt(sd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread([this, sd] { serve(sd); }).detach();
    }
}

void Server::serve(int sd)
{
    for (;;) {
        uint8_t h[kHeader];
        if (!read_all(sd, h, sizeof h))
            break;
        const uint32_t len = simcore::get_be32(h + 16);
        const int fn = h[28];
        if (len > kMaxData)
            break;
        std::vector<uint8_t> data(len);
        if (len > 0 && !read_all(sd, data.data(), len))
            break;
        Answer a = core_.handle(data.data(), data.size(), fn);
        if (a.kind == Answer::Close)
            break;
        if (a.kind == Answer::Silent)
            continue;
        uint8_t r[kHeader] = {};
        std::memcpy(r, kEye, sizeof kEye);
        const bool with_data = a.result == 0 && !a.data.empty();
        simcore::put_be32(r + 16, with_data ? static_cast<uint32_t>(a.data.size()) : 0);
        simcore::put_be32(r + 24, static_cast<uint32_t>(a.result));
        std::vector<uint8_t> out(r, r + sizeof r);
        if (with_data)
            out.insert(out.end(), a.data.begin(), a.data.end());
        if (!write_all(sd, out.data(), out.size()))
            break;
        if (fn == 2)
            break;
    }
    ::close(sd);
}

} // namespace tarvik
