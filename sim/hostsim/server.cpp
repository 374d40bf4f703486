// server.cpp - one UNIX-domain socket per /devices node, all served from one epoll set.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "hostsim.h"
#include "plat/plat_wire.h"

namespace hostsim {

namespace {

/* Longest wait for the rest of a frame once its first byte has arrived. */
constexpr int kFrameTimeoutMs = 5000;

/* Binds fd to path; a path too long for sun_path goes through the directory's /proc fd. */
int bind_path(int fd, const std::string &path)
{
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    if (path.size() < sizeof sa.sun_path) {
        memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        return bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    }
    const size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash), name = path.substr(slash + 1);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return -1;
    std::string via = "/proc/self/fd/" + std::to_string(dfd) + "/" + name;
    int rc = -1;
    if (via.size() < sizeof sa.sun_path) {
        memcpy(sa.sun_path, via.c_str(), via.size() + 1);
        rc = bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    } else {
        errno = ENAMETOOLONG;
    }
    int e = errno;
    close(dfd);
    errno = e;
    return rc;
}

const char *dir_name(int dir)
{
    return dir == PLAT_WIRE_DIR_IN ? "in" : dir == PLAT_WIRE_DIR_OUT ? "out" : "none";
}

} // namespace

Server::Server(const HostDesc &h, std::string root, FILE *cdb_log) : host_(h), root_(std::move(root)), log_(cdb_log) {}

Server::~Server()
{
    shutdown();
}

void Server::bind_all()
{
    std::set<std::string> done;
    for (const HostDevice &d : host_.devices) {
        for (const NodePath &p : d.paths) {
            if (!done.insert(p.node).second)
                continue;
            Listener l;
            l.node = p.node;
            l.fs_path = root_ + p.node;
            l.model = d.model.get();
            l.blocks = d.blocks.get();
            l.device = d.name;
            struct stat st;
            if (lstat(l.fs_path.c_str(), &st) == 0) {
                if (!S_ISSOCK(st.st_mode))
                    throw std::runtime_error("not a socket, left alone: " + l.fs_path);
                unlink(l.fs_path.c_str()); /* a stale node of an earlier run */
            }
            l.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (l.fd < 0)
                throw std::runtime_error(std::string("socket: ") + strerror(errno));
            if (bind_path(l.fd, l.fs_path) != 0 || listen(l.fd, 16) != 0) {
                std::string msg = "cannot serve " + l.fs_path + ": " + strerror(errno);
                close(l.fd);
                throw std::runtime_error(msg);
            }
            listeners_.push_back(l);
        }
    }
}

void Server::shutdown()
{
    for (auto &c : conns_)
        if (c.second.fd >= 0)
            close(c.second.fd);
    conns_.clear();
    for (Listener &l : listeners_) {
        if (l.fd >= 0) {
            close(l.fd);
            l.fd = -1;
            unlink(l.fs_path.c_str());
        }
    }
    listeners_.clear();
}

void Server::log_cdb(const Listener &l, const plat_uscsi_cmd &cmd, int dir, const char *outcome)
{
    if (!log_)
        return;
    char cdb[3 * PLAT_USCSI_MAX_CDB + 1] = {0};
    for (size_t i = 0; i < cmd.cdblen && i < PLAT_USCSI_MAX_CDB; ++i)
        snprintf(cdb + 2 * i, sizeof cdb - 2 * i, "%02x", cmd.cdb[i]);
    fprintf(log_, "%s %s cdb=%s dir=%s len=%zu ", l.device.c_str(), l.node.c_str(), cdb, dir_name(dir), cmd.buflen);
    if (outcome) {
        fprintf(log_, "%s\n", outcome);
    } else {
        fprintf(log_, "status=0x%02x resid=%zu", cmd.status, cmd.resid);
        if (cmd.status == PLAT_STATUS_CHECK_CONDITION && cmd.rqstatus == 0 && cmd.rqlen - cmd.rqresid >= 14)
            fprintf(log_, " sense=%02x/%02x/%02x", cmd.rqbuf[2] & 0x0F, cmd.rqbuf[12], cmd.rqbuf[13]);
        fputc('\n', log_);
    }
    fflush(log_);
}

bool Server::serve_one(Conn &c)
{
    uint8_t *body = nullptr;
    size_t len = 0;
    int rc = plat_wire_read_frame(c.fd, &body, &len, kFrameTimeoutMs);
    if (rc != 0)
        return false; /* closed, broken, over-long or too slow: drop the connection */
    struct plat_wire_request rq;
    if (plat_wire_decode_request(body, len, &rq) != 0) {
        plat_wire_free(body);
        return false;
    }
    const Listener &l = listeners_[c.listener];
    std::vector<uint8_t> data;
    uint8_t sense[PLAT_USCSI_MAX_SENSE] = {0};
    plat_uscsi_cmd cmd{};
    memcpy(cmd.cdb, rq.cdb, sizeof cmd.cdb);
    cmd.cdblen = rq.cdblen;
    cmd.timeout = static_cast<int>(rq.timeout > 0x7FFFFFFF ? 0x7FFFFFFF : rq.timeout);
    cmd.flags = PLAT_USCSI_RQENABLE;
    if (rq.direction == PLAT_WIRE_DIR_IN) {
        cmd.flags |= PLAT_USCSI_READ;
        data.assign(rq.din_len, 0);
    } else if (rq.direction == PLAT_WIRE_DIR_OUT) {
        data.assign(rq.dout, rq.dout + rq.dout_len);
    }
    plat_wire_free(body);
    cmd.bufaddr = data.empty() ? nullptr : data.data();
    cmd.buflen = data.size();
    cmd.rqbuf = sense;
    cmd.rqlen = PLAT_USCSI_MAX_SENSE;

    simcore::Outcome o = simcore::Outcome::Delivered;
    if (l.blocks != nullptr) {
        if (simcore::BlockDevice::plat_fn(l.blocks, &cmd) != 0)
            o = cmd.err == ETIMEDOUT ? simcore::Outcome::TimedOut : simcore::Outcome::NoAnswer;
    } else {
        o = l.model->execute(&cmd);
    }
    if (o == simcore::Outcome::NoAnswer) {
        log_cdb(l, cmd, rq.direction, "no answer");
        return false;
    }
    struct plat_wire_reply rp;
    memset(&rp, 0, sizeof rp);
    if (o == simcore::Outcome::TimedOut) {
        rp.err = ETIMEDOUT;
        log_cdb(l, cmd, rq.direction, "time-out");
    } else {
        rp.status = cmd.status;
        if (cmd.status == PLAT_STATUS_CHECK_CONDITION && cmd.rqstatus == 0) {
            rp.sense_len = static_cast<uint8_t>(cmd.rqlen - cmd.rqresid);
            rp.sense = sense;
        }
        if (rq.direction == PLAT_WIRE_DIR_IN) {
            rp.din_len = static_cast<uint32_t>(cmd.buflen - cmd.resid);
            rp.din = data.data();
        }
        log_cdb(l, cmd, rq.direction, nullptr);
    }
    return plat_wire_send_reply(c.fd, &rp, kFrameTimeoutMs) == 0;
}

void Server::run(int stop_fd)
{
    /*
     * One epoll set holds the stop pipe, every listener and every connection,
     * so a wake-up costs the ready descriptors only, whatever the number of
     * nodes. An event carries a key: 0 the stop pipe, 1..n a listener by its
     * index + 1, and from kConnKeyBase a connection's own serial number, which
     * is never reused: an event that is still queued for a connection closed
     * earlier in the same batch finds no connection and is dropped, even when
     * a new connection got the same descriptor number.
     */
    int ep = epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0)
        return;
    auto watch = [ep](int fd, uint64_t key) {
        struct epoll_event ev;
        memset(&ev, 0, sizeof ev);
        ev.events = EPOLLIN;
        ev.data.u64 = key;
        return epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    bool ok = watch(stop_fd, 0);
    for (size_t i = 0; ok && i < listeners_.size(); ++i)
        ok = watch(listeners_[i].fd, i + 1);
    for (auto it = conns_.begin(); ok && it != conns_.end(); ++it)
        ok = watch(it->second.fd, it->first);
    if (!ok) {
        close(ep);
        return;
    }
    auto drop = [this](std::unordered_map<uint64_t, Conn>::iterator it) {
        close(it->second.fd); /* closing also takes it out of the epoll set */
        conns_.erase(it);
    };

    struct epoll_event evs[64];
    for (;;) {
        int n = epoll_wait(ep, evs, 64, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bool stop = false;
        for (int e = 0; e < n; ++e)
            stop = stop || evs[e].data.u64 == 0;
        if (stop)
            break;
        for (int e = 0; e < n; ++e) {
            const uint64_t key = evs[e].data.u64;
            if (key < kConnKeyBase) {
                const size_t li = static_cast<size_t>(key - 1);
                for (;;) {
                    int cfd = accept4(listeners_[li].fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (cfd < 0)
                        break; /* EAGAIN: the backlog is empty; anything else: try at the next wake-up */
                    const uint64_t id = next_conn_++;
                    if (!watch(cfd, id)) {
                        close(cfd);
                        continue;
                    }
                    conns_.emplace(id, Conn{cfd, li});
                }
                continue;
            }
            auto it = conns_.find(key);
            if (it == conns_.end())
                continue;
            bool alive = true;
            if (evs[e].events & EPOLLIN) {
                try {
                    alive = serve_one(it->second);
                } catch (const std::exception &) {
                    alive = false; /* out of memory for this request: drop only its connection */
                }
            } else if (evs[e].events & (EPOLLHUP | EPOLLERR)) {
                alive = false;
            }
            if (!alive)
                drop(it);
        }
    }
    close(ep);
}

} // namespace hostsim
