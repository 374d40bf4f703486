// The socket transport of array commands, both sides of its decoding. Bit 0 of the first byte picks
// the side. Server: the rest is what a peer sends on one connection (request headers, parameter
// images, any function ids), served by the request handler; device names resolve in an empty
// emulated root, so no device opens. Client: the rest is the server's reply to one array command,
// decoded into a reply block (bit 1: external-buffer mode, into a buffer of the size of the next
// 16-bit field) and, for bit 2, to one exchange of function 1 into a reply buffer of that size.
// Whatever arrives, nothing lands outside the data area or the buffers, and the reported lengths fit.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "plat/plat_root.h"
#include "zub/zub.h"
#include "zub/zub_engine.h"
#include "zub/zub_sock.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = fuzz::scratch_dir() + "/root";
    FUZZ_CHECK(::mkdir(root.c_str(), 0700) == 0 || errno == EEXIST);
    fuzz::use_host(root);
    plat_vclock_install(0); // the receive rounds cost no time
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    if (size > 65536)
        return 0; // the peer's bytes and our replies must fit the socket buffers
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const uint16_t room = in.u16();
    const std::vector<uint8_t> peer = in.rest();
    int sv[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
    if (!peer.empty())
        FUZZ_CHECK(::write(sv[1], peer.data(), peer.size()) == static_cast<ssize_t>(peer.size()));
    ::shutdown(sv[1], SHUT_WR);

    if ((flags & 1) == 0) {
        (void)eXhandleSocketRequest(sv[0], 0); // closes its end
        ::close(sv[1]);
        return 0;
    }

    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", "fuzzhost:2707==/dev/rdsk/c0t0d0s2");
    dev->connection_type = ZUB_CONN_SOCKET;
    dev->socket_sd = sv[0];
    if (flags & 4) {
        std::vector<uint8_t> reply(room);
        (void)ZUB_send_socket_IO(dev.get(), nullptr, 0, reply.empty() ? nullptr : reply.data(),
                                 static_cast<int>(reply.size()), 1);
    } else {
        std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
        std::unique_ptr<zub_syscall_results> r(new zub_syscall_results());
        std::vector<uint8_t> ext(room);
        p->syscall_id = 0x0181;
        if (flags & 2) {
            p->use_ext_data_buff_f = 1;
            r->ext_data_buffer = ext.empty() ? nullptr : ext.data();
            r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        }
        (void)zelmSysCallViaIpSockets(dev.get(), p.get(), r.get(), 0);
        FUZZ_CHECK(r->data_length <= 35840);
        FUZZ_CHECK(r->ext_data_length <= ext.size());
    }
    if (dev->socket_sd > 0)
        ::close(dev->socket_sd);
    ::close(sv[1]);
    return 0;
}
