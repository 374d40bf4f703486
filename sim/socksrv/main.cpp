// socksrv - the library's socket server of array commands on the loopback
// address, in front of the devices of an emulated root: a peer for the
// tests that send array commands over the socket transport and compare what
// comes back with the direct road.
//
//   socksrv [--root DIR] [--port N]
//
// It listens on 127.0.0.1 only (port 0 or no --port: a port the system
// picks), prints "socksrv: ready pid=<pid> port=<port>" and serves with the
// library's server loop until a shutdown request (function id 4; exit 0)
// or SIGTERM. With --root the devices it opens are the nodes of that root;
// without it PLAT_HOST_ROOT decides. Exit status 2: usage; 1: the listener
// could not be set up or the loop failed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/plat_root.h"
#include "zub/zub_session.h"
#include "zub/zub_sock.h"
#include "zubsock_internal.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: socksrv [--root DIR] [--port N]\n");
    return 2;
}

// A listening TCP socket on 127.0.0.1:port; -1 on failure.
int loopback_listener(int port, int *bound)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int on = 1;
    (void)::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 64) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(s);
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    std::string root;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            char *end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || v < 0 || v > 65535)
                return usage();
            port = static_cast<int>(v);
        } else {
            return usage();
        }
    }
    if (!root.empty()) {
        ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
        plat_reinit();
    }
    ::signal(SIGPIPE, SIG_IGN);
    const int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "socksrv", "socksrv", "socksrv");
    if (rc != 0 && rc != 1) {
        std::fprintf(stderr, "socksrv: library initialisation failed: %d\n", rc);
        return 1;
    }
    int bound = 0;
    const int ls = loopback_listener(port, &bound);
    if (ls < 0) {
        std::fprintf(stderr, "socksrv: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    std::printf("socksrv: ready pid=%d port=%d\n", static_cast<int>(::getpid()), bound);
    std::fflush(stdout);
    // The loop closes the listener when it ends.
    const int served = zub::sock_serve(ls, 0);
    return served == 0 && ZUB_sock_server_should_exit() == 1 ? 0 : 1;
}
