// plat_sg.cpp - Linux character and block nodes driven by SG_IO.
#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "plat/plat_uscsi.h"
#include "plat_internal.h"

namespace plat {
namespace {

int real_ioctl(int fd, unsigned long request, void *arg)
{
    return ::ioctl(fd, request, arg);
}

std::atomic<plat_ioctl_fn> g_ioctl{real_ioctl};

// host_status values of the Linux SCSI midlayer
constexpr unsigned k_did_no_connect = 0x01;
constexpr unsigned k_did_bus_busy = 0x02;
constexpr unsigned k_did_time_out = 0x03;
constexpr unsigned k_did_bad_target = 0x04;
// driver_status values (low nibble)
constexpr unsigned k_driver_timeout = 0x06;
constexpr unsigned k_driver_sense = 0x08;

// errno of a command the host adapter or the driver did not complete.
int transport_errno(unsigned host_status, unsigned driver_status)
{
    switch (host_status) {
    case 0: break;
    case k_did_no_connect:
    case k_did_bad_target: return ENXIO;
    case k_did_bus_busy: return EBUSY;
    case k_did_time_out: return ETIMEDOUT;
    default: return EIO;
    }
    unsigned d = driver_status & 0x0F;
    if (d == 0 || d == k_driver_sense)
        return 0;
    return d == k_driver_timeout ? ETIMEDOUT : EIO;
}

struct sg_node : node {
    int fd_;
    explicit sg_node(int fd) : fd_(fd) {}
    ~sg_node() override { ::close(fd_); }
    int kind() const override { return PLAT_NODE_SG; }
    int fd() const override { return fd_; }

    int exec(plat_uscsi_cmd *cmd) override
    {
        uint8_t sense[PLAT_USCSI_MAX_SENSE];
        sg_io_hdr_t h;
        memset(&h, 0, sizeof h);
        h.interface_id = 'S';
        if (cmd->buflen == 0)
            h.dxfer_direction = SG_DXFER_NONE;
        else if (cmd->flags & PLAT_USCSI_READ)
            h.dxfer_direction = SG_DXFER_FROM_DEV;
        else
            h.dxfer_direction = SG_DXFER_TO_DEV;
        if (cmd->buflen > 0xFFFFFFFFu) {
            cmd->err = EINVAL;
            return -1;
        }
        h.cmd_len = cmd->cdblen;
        h.cmdp = cmd->cdb;
        h.dxfer_len = static_cast<unsigned>(cmd->buflen);
        h.dxferp = cmd->buflen > 0 ? cmd->bufaddr : nullptr;
        h.mx_sb_len = sizeof sense;
        h.sbp = sense;
        h.timeout = static_cast<unsigned>(timeout_of(cmd)) * 1000u;
        if (g_ioctl.load()(fd_, SG_IO, &h) != 0) {
            cmd->err = errno != 0 ? errno : EIO;
            return -1;
        }
        int e = transport_errno(h.host_status, h.driver_status);
        if (e != 0) {
            cmd->err = e;
            return -1;
        }
        cmd->resid = h.resid > 0 ? static_cast<size_t>(h.resid) : 0;
        size_t sl = h.sb_len_wr < sizeof sense ? h.sb_len_wr : sizeof sense;
        deliver_sense(cmd, h.status, sense, sl);
        return 0;
    }
};

} // namespace

node *open_sg_node(const std::string &linux_path, int oflags, int &err)
{
    (void)oflags; // pass-through needs read-write where it is allowed
    int fd = ::open(linux_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(linux_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    node *n = new (std::nothrow) sg_node(fd);
    if (n == nullptr) {
        ::close(fd);
        err = ENOMEM;
    }
    return n;
}

} // namespace plat

extern "C" void plat_set_sg_ioctl(plat_ioctl_fn fn)
{
    plat::g_ioctl.store(fn != nullptr ? fn : plat::real_ioctl);
}
