// plat_sock.cpp - device nodes that are UNIX-domain sockets, served by
// hostsim over the frames of plat_wire.h.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "plat/plat_uscsi.h"
#include "plat/plat_wire.h"
#include "plat_internal.h"

namespace plat {
namespace {

int connect_unix(const std::string &path, int &err)
{
    int s = plat_wire_connect(path.c_str());
    if (s < 0)
        err = errno == ECONNREFUSED || errno == ENOENT ? ENXIO : errno;
    return s;
}

struct socket_node : node {
    std::string path_;
    int fd_;
    std::mutex mu_; // one request/reply pair at a time on the connection

    socket_node(std::string p, int fd) : path_(std::move(p)), fd_(fd) {}
    ~socket_node() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int kind() const override { return PLAT_NODE_SOCKET; }
    int fd() const override { return fd_; }

    void drop()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int exec(plat_uscsi_cmd *cmd) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (cmd->buflen > PLAT_WIRE_MAX_DATA) {
            cmd->err = EINVAL;
            return -1;
        }
        if (fd_ < 0) {
            int err = 0;
            fd_ = connect_unix(path_, err);
            if (fd_ < 0) {
                cmd->err = err;
                return -1;
            }
        }
        plat_wire_request rq;
        memset(&rq, 0, sizeof rq);
        uint32_t len = static_cast<uint32_t>(cmd->buflen);
        bool in = len > 0 && (cmd->flags & PLAT_USCSI_READ);
        rq.direction = len == 0 ? PLAT_WIRE_DIR_NONE : in ? PLAT_WIRE_DIR_IN : PLAT_WIRE_DIR_OUT;
        rq.cdblen = cmd->cdblen;
        memcpy(rq.cdb, cmd->cdb, cmd->cdblen);
        int tmo = timeout_of(cmd);
        rq.timeout = static_cast<uint32_t>(tmo);
        rq.din_len = in ? len : 0;
        rq.dout_len = in ? 0 : len;
        rq.dout = in ? nullptr : static_cast<const uint8_t *>(cmd->bufaddr);
        // The peer gets the command's own time-out plus a little for the exchange.
        int wait_ms = tmo > 2000000 ? -1 : tmo * 1000 + 2000;
        if (plat_wire_send_request(fd_, &rq, wait_ms) != 0) {
            cmd->err = errno == EPIPE ? EIO : errno;
            drop();
            return -1;
        }
        uint8_t *body = nullptr;
        size_t blen = 0;
        int rc = plat_wire_read_frame(fd_, &body, &blen, wait_ms);
        if (rc != 0) {
            cmd->err = rc == 1 ? EIO : errno == ETIMEDOUT || errno == EPROTO ? errno : EIO;
            drop();
            return -1;
        }
        plat_wire_reply rp;
        if (plat_wire_decode_reply(body, blen, rq.din_len, &rp) != 0) {
            plat_wire_free(body);
            cmd->err = EPROTO;
            drop();
            return -1;
        }
        if (rp.err != 0) {
            plat_wire_free(body);
            cmd->err = static_cast<int>(rp.err > 4095 ? EIO : rp.err);
            return -1;
        }
        if (in) {
            if (rp.din_len > 0)
                memcpy(cmd->bufaddr, rp.din, rp.din_len);
            cmd->resid = len - rp.din_len;
        } else {
            cmd->resid = 0;
        }
        deliver_sense(cmd, rp.status, rp.sense, rp.sense_len);
        plat_wire_free(body);
        return 0;
    }
};

} // namespace

node *open_socket_node(const std::string &linux_path, int &err)
{
    int fd = connect_unix(linux_path, err);
    if (fd < 0)
        return nullptr;
    node *n = new (std::nothrow) socket_node(linux_path, fd);
    if (n == nullptr) {
        ::close(fd);
        err = ENOMEM;
    }
    return n;
}

} // namespace plat
