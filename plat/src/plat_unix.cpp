// plat_unix.cpp - UNIX-domain stream sockets at paths of any length, and the
// server side of a device model on the CDB-exchange protocol.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plat/plat_uscsi.h"
#include "plat/plat_wire.h"

namespace plat {
namespace {

// A sockaddr for path; a path too long for sun_path goes through an O_PATH
// descriptor of its directory, which the caller closes after use.
bool unix_address(const std::string &path, sockaddr_un &sa, int &dirfd)
{
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    dirfd = -1;
    std::string target = path;
    if (path.size() >= sizeof sa.sun_path) {
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        dirfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirfd < 0)
            return false;
        char buf[64];
        snprintf(buf, sizeof buf, "/proc/self/fd/%d/", dirfd);
        target = buf + name;
    }
    if (target.empty() || target.size() >= sizeof sa.sun_path) {
        if (dirfd >= 0)
            ::close(dirfd);
        dirfd = -1;
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(sa.sun_path, target.c_str(), target.size() + 1);
    return true;
}

// A stream socket made ready for path by step (connect, or bind and
// listen); -1 with errno as the failing call left it.
template <typename Step>
int unix_stream(const char *path, Step step)
{
    sockaddr_un sa;
    int dirfd = -1;
    if (!unix_address(path, sa, dirfd))
        return -1;
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = -1;
    if (s >= 0)
        rc = step(s, sa);
    int e = errno;
    if (dirfd >= 0)
        ::close(dirfd);
    if (rc != 0) {
        if (s >= 0)
            ::close(s);
        errno = e;
        return -1;
    }
    return s;
}

} // namespace
} // namespace plat

extern "C" {

int plat_wire_connect(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    return plat::unix_stream(path, [](int s, sockaddr_un &sa) {
        int rc;
        do
            rc = ::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        while (rc != 0 && errno == EINTR);
        return rc;
    });
}

int plat_wire_listen(const char *path, int backlog)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (::lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            errno = EEXIST;
            return -1;
        }
        ::unlink(path); // a socket left by an earlier server
    }
    return plat::unix_stream(path, [backlog](int s, sockaddr_un &sa) {
        int rc = ::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        if (rc == 0)
            rc = ::listen(s, backlog > 0 ? backlog : 16);
        return rc;
    });
}

int plat_wire_answer(int fd, const struct plat_wire_request *rq, plat_device_fn fn, void *ctx, int timeout_ms)
{
    if (rq == nullptr || fn == nullptr || rq->cdblen < 1 || rq->cdblen > PLAT_USCSI_MAX_CDB ||
        rq->din_len > PLAT_WIRE_MAX_DATA || rq->dout_len > PLAT_WIRE_MAX_DATA || (rq->dout_len > 0 && rq->dout == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    bool in = rq->direction == PLAT_WIRE_DIR_IN;
    std::vector<uint8_t> data;
    if (in)
        data.assign(rq->din_len, 0);
    else if (rq->dout_len > 0)
        data.assign(rq->dout, rq->dout + rq->dout_len);
    uint8_t sense[PLAT_USCSI_MAX_SENSE];
    plat_uscsi_cmd cmd;
    memset(&cmd, 0, sizeof cmd);
    memcpy(cmd.cdb, rq->cdb, rq->cdblen);
    cmd.cdblen = rq->cdblen;
    cmd.flags = (in ? PLAT_USCSI_READ : PLAT_USCSI_WRITE) | PLAT_USCSI_RQENABLE;
    cmd.bufaddr = data.empty() ? nullptr : data.data();
    cmd.buflen = data.size();
    cmd.timeout = rq->timeout > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(rq->timeout);
    cmd.rqbuf = sense;
    cmd.rqlen = sizeof sense;
    cmd.resid = cmd.buflen;
    cmd.rqstatus = 0xFF;
    cmd.rqresid = cmd.rqlen;

    plat_wire_reply rp;
    memset(&rp, 0, sizeof rp);
    if (fn(ctx, &cmd) != 0) {
        rp.err = cmd.err != 0 ? static_cast<uint32_t>(cmd.err) : EIO;
    } else {
        rp.status = cmd.status;
        if (cmd.rqstatus == 0 && cmd.rqresid <= cmd.rqlen) {
            rp.sense_len = static_cast<uint8_t>(cmd.rqlen - cmd.rqresid);
            rp.sense = sense;
        }
        if (in) {
            size_t resid = cmd.resid <= cmd.buflen ? cmd.resid : cmd.buflen;
            rp.din_len = static_cast<uint32_t>(cmd.buflen - resid);
            rp.din = data.data();
        }
    }
    return plat_wire_send_reply(fd, &rp, timeout_ms);
}

} // extern "C"
