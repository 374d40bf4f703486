// tv_peer.h - a service-processor peer on loopback whose replies are written
// byte by byte by the test: it reads each framed request, keeps it, and
// answers with the next reply of its script (the connection is closed when
// the script has run out). Builders for the reply layouts of both protocol
// revisions.
#ifndef TV_PEER_H
#define TV_PEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvpeer {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes &b, size_t off, uint32_t v)
{
    if (b.size() < off + 4)
        b.resize(off + 4);
    for (int i = 0; i < 4; ++i)
        b[off + i] = uint8_t(v >> (24 - 8 * i));
}
inline uint32_t get32(const Bytes &b, size_t off)
{
    return uint32_t(b.at(off)) << 24 | uint32_t(b.at(off + 1)) << 16 | uint32_t(b.at(off + 2)) << 8 | b.at(off + 3);
}
inline Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// First revision: the 112-byte do-service reply.
inline Bytes doserv_reply(uint32_t handle, uint32_t tv_status)
{
    Bytes b(112, 0);
    put32(b, 0, handle);
    put32(b, 4, tv_status);
    return b;
}

// First revision: the 120-byte status header and the result bytes sent.
inline Bytes status_reply(uint32_t tv_status, uint32_t specific, uint32_t length, uint32_t format, const Bytes &data)
{
    Bytes b(120, 0);
    put32(b, 0, tv_status);
    put32(b, 4, specific);
    put32(b, 8, length);
    put32(b, 16, format);
    return cat(b, data);
}

struct Entry {
    uint32_t length, format;
};

// Third revision: the 160-byte reply header (handle, status, specific
// status, optional-status entries, optional index, data length) and the data
// bytes sent.
inline Bytes rev3_reply(uint32_t handle, uint32_t tv_status, const std::vector<Entry> &entries, uint32_t index,
                        uint32_t length, const Bytes &data)
{
    Bytes b(160, 0);
    put32(b, 4, handle);
    put32(b, 8, tv_status);
    for (size_t i = 0; i < entries.size() && i < 16; ++i) {
        put32(b, 16 + 8 * i, entries[i].length);
        put32(b, 20 + 8 * i, entries[i].format);
    }
    put32(b, 144, index);
    put32(b, 148, length);
    return cat(b, data);
}

class HandPeer {
public:
    // One request: the function id of its frame and the bytes after it.
    struct Request {
        int function_id;
        Bytes data;
    };

    explicit HandPeer(std::vector<Bytes> script) : script_(std::move(script))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    HandPeer(const HandPeer &) = delete;
    HandPeer &operator=(const HandPeer &) = delete;
    ~HandPeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }

    int port() const { return port_; }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return requests_;
    }
    size_t replies_left() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return script_.size() - next_;
    }

private:
    // Waits for fd to become readable while the peer runs.
    bool readable(int fd) const
    {
        for (int waited = 0; !stop_ && waited < 30000; waited += 50) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    bool read_exact(int fd, uint8_t *p, size_t n) const
    {
        while (n > 0) {
            if (!readable(fd))
                return false;
            const ssize_t got = ::recv(fd, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    static bool write_all(int fd, const Bytes &b)
    {
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    void serve()
    {
        while (!stop_) {
            if (!readable(listen_))
                continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                continue;
            for (;;) {
                uint8_t head[140];
                if (!read_exact(fd, head, sizeof head))
                    break;
                const uint32_t length = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 |
                                        uint32_t(head[18]) << 8 | head[19];
                Bytes data(length);
                if (length > (1u << 20) || !read_exact(fd, data.data(), length))
                    break;
                Bytes reply;
                {
                    std::lock_guard<std::mutex> g(mu_);
                    requests_.push_back({head[28], data});
                    if (next_ == script_.size())
                        break;
                    reply = script_[next_++];
                }
                // Frame: eye catcher, version 0 in replies, data length, result 0.
                Bytes frame(140, 0);
                std::memcpy(frame.data(), "QRV ZUB", 8);
                put32(frame, 16, static_cast<uint32_t>(reply.size()));
                if (!write_all(fd, cat(frame, reply)))
                    break;
            }
            ::close(fd);
        }
    }

    std::vector<Bytes> script_;
    size_t next_ = 0;
    std::vector<Request> requests_;
    mutable std::mutex mu_;
    std::atomic<bool> stop_{false};
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace tvpeer

#endif
