// ipc_conn_test.cpp - IPC connections: names and address kinds, retries on
// the virtual clock, port-number files (held by another process: a process
// never sees its own locks), stale endpoints, accept, signing per accepted
// connection and release.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "ipc_test_util.h"
#include "plat/plat_clock.h"
#include "qem/qem_file.h"
#include "qem/qem_ipc.h"
#include "qem/qem_main.h"
#include "qem/qem_sock.h"

namespace {

using ipctest::ipc_path;
using ipctest::LockHolder;

// Opens servers and clients through the connection calls and checks what they leave behind: socket
// files, port-number files, flags, peer addresses and signing state. A connect completes while the
// server has not yet accepted, so most tests play both sides in a single thread. A second process
// is used where a file lock must be seen or a server has to belong to another user. Each test
// works in the IPC directory under its own root, which the fixture creates first.
class IpcConnections : public ipctest::RootedTest {
protected:
    void SetUp() override
    {
        RootedTest::SetUp();
        dir_path_ = ipctest::install_dir(QEM_INSTALL_IPC);
        ::mkdir(dir_path_.c_str(), 0755);
    }
    std::string dir_path_;
};

// A port on loopback where nothing listens.
int closed_port()
{
    int port = 0;
    // The listener is opened only to learn a port number. Once it is closed, a connect to that
    // port is refused at once.
    int s = ipctest::loopback_listener(&port);
    ::close(s);
    return port;
}

TEST_F(IpcConnections, UnixDomainByNameAndTcpByNumber)
{
    QEM_IPC_CONN *srv = nullptr, *cli = nullptr, *acc = nullptr;
    // A name that is not a number gives a UNIX-domain socket in the IPC directory.
    ASSERT_EQ(qemIpcServerConnInit("quintad", 0, 5, &srv), 0);
    struct stat st;
    // lstat looks at the entry itself, so a link to a socket would not pass.
    ASSERT_EQ(::lstat(ipc_path("quintad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0777u); // any user may connect
    ASSERT_EQ(::stat(dir_path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(srv->flags & (QEM_IPC_CONN_UDS | QEM_IPC_CONN_SOCKET), QEM_IPC_CONN_UDS | QEM_IPC_CONN_SOCKET);
    ASSERT_EQ(qemIpcClientConnInit(nullptr, "quintad", 0, nullptr, &cli), 0);
    ASSERT_EQ(qemIpcServerConnAccept2(srv, 5, &acc), 0);
    char name[32];
    EXPECT_EQ(qemIpcGetPeerName(cli, name, sizeof name), 0);
    EXPECT_STREQ(name, "!Local!");
    // "!Local!" has 7 characters and needs an eighth byte for the terminator, so a size of 7 is
    // one too small.
    EXPECT_EQ(qemIpcGetPeerName(cli, name, 7), QEM_IPC_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(qemIpcConnRelease(&cli), 0);
    // A release also clears the caller's pointer, so the variable can be used again for the
    // connections below.
    EXPECT_EQ(cli, nullptr);
    qemIpcConnRelease(&acc);
    qemIpcConnRelease(&srv);

    // A number without a host, and host "localhost": TCP to 127.0.0.1 over IPv4.
    for (const char *host : {static_cast<const char *>(nullptr), "localhost"}) {
        int port = 0;
        int ls = ipctest::loopback_listener(&port);
        ASSERT_GE(ls, 0);
        ASSERT_EQ(qemIpcClientConnInit(host, std::to_string(port).c_str(), 0, nullptr, &cli), 0);
        // Three flags are masked but only TCP may be set: a port given by number is neither
        // anonymous nor a UNIX-domain connection.
        EXPECT_EQ(cli->flags & (QEM_IPC_CONN_TCP | QEM_IPC_CONN_ANON | QEM_IPC_CONN_UDS), QEM_IPC_CONN_TCP);
        struct sockaddr_in peer = {};
        socklen_t len = sizeof peer;
        // Asks the kernel where the socket really is connected, independently of what the
        // connection object says about itself.
        ASSERT_EQ(::getpeername(cli->fd, reinterpret_cast<struct sockaddr *>(&peer), &len), 0);
        EXPECT_EQ(peer.sin_family, AF_INET);
        EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
        EXPECT_EQ(ntohs(peer.sin_port), port);
        qemIpcConnRelease(&cli);
        ::close(ls);
    }
}

TEST_F(IpcConnections, RetriesRunOnTheVirtualClock)
{
    const int port = closed_port();
    struct Case {
        int flags;
        // The pauses fall between the attempts, so 8 attempts have 7 of them: 7 * 500 = 3500.
        // Without the retry flag there is one attempt and no pause.
        int64_t waited_ms; // 7 pauses of 500 ms between 8 attempts
    } cases[] = {{0, 0}, {QEM_IPC_CLIENT_RETRY, 3500}};
    for (const Case &c : cases) {
        plat_vclock_install(1000000000LL);
        // Not a usable pointer and never followed. It only shows that a failed connect sets the
        // result to null.
        QEM_IPC_CONN *cli = reinterpret_cast<QEM_IPC_CONN *>(1);
        EXPECT_EQ(qemIpcClientConnInit(nullptr, std::to_string(port).c_str(), c.flags, nullptr, &cli),
                  QEM_SOCK_E_REFUSED);
        EXPECT_EQ(cli, nullptr);
        EXPECT_EQ((plat_clock_realtime_ns() - 1000000000LL) / 1000000, c.waited_ms) << c.flags;
        plat_vclock_remove();
    }
}

TEST_F(IpcConnections, PortNumberFiles)
{
    int port = 0;
    int ls = ipctest::loopback_listener(&port);
    ASSERT_GE(ls, 0);
    // The client trusts the number only while some process holds a lock on the file, since the
    // file outlives its server. A file that is locked but has no usable port in it gets the same
    // code as an unlocked one.
    struct Case {
        const char *what;
        std::string text;
        bool locked;
        int rc;
    } cases[] = {
        {"locked, decimal", std::to_string(port), true, 0},
        {"not locked: no server", std::to_string(port), false, QEM_IPC_E_PORT_FILE},
        {"above 65535", "70000", true, QEM_IPC_E_PORT_FILE},
        {"not a number", "12ab", true, QEM_IPC_E_PORT_FILE},
        {"empty", "", true, QEM_IPC_E_PORT_FILE},
        {"zero", "0", true, QEM_IPC_E_PORT_FILE},
    };
    for (const Case &c : cases) {
        // Lives for one round, so each case starts with its own content and its own lock state.
        LockHolder holder(ipc_path("portsrv"), c.text, c.locked);
        ASSERT_TRUE(holder.ok()) << c.what;
        QEM_IPC_CONN *cli = nullptr;
        EXPECT_EQ(qemIpcClientConnInit(nullptr, "portsrv", QEM_IPC_CLIENT_PORTFILE, nullptr, &cli), c.rc) << c.what;
        if (cli != nullptr) {
            // The connection is plain TCP, and the anonymous flag records that the port came from
            // a file. Compare the connection by number above, which lacks it.
            EXPECT_EQ(cli->flags & (QEM_IPC_CONN_TCP | QEM_IPC_CONN_ANON), QEM_IPC_CONN_TCP | QEM_IPC_CONN_ANON);
            char name[16];
            EXPECT_EQ(qemIpcGetPeerName(cli, name, sizeof name), 0);
            EXPECT_STREQ(name, "!Local!");
            qemIpcConnRelease(&cli);
            // Taking the waiting connection off the queue shows that the client reached this
            // listener, and leaves the queue empty.
            int s = ::accept(ls, nullptr, nullptr);
            EXPECT_GE(s, 0) << c.what;
            ::close(s);
        }
    }
    QEM_IPC_CONN *cli = nullptr;
    // No file at all is told apart from a file that cannot be used.
    EXPECT_EQ(qemIpcClientConnInit(nullptr, "nosuchsrv", QEM_IPC_CLIENT_PORTFILE, nullptr, &cli),
              QEM_FILE_RC_NOT_FOUND);
    ::close(ls);
}

TEST_F(IpcConnections, AnonymousServerPublishesItsPortForOtherProcesses)
{
    // A planted link under the server's name is replaced, never written through.
    std::string victim = root() + "/victim";
    // If the server wrote through the link, the port number would replace this text.
    ipctest::write_file(victim, "keep");
    ASSERT_EQ(::symlink(victim.c_str(), ipc_path("anonsrv").c_str()), 0);
    QEM_IPC_CONN *srv = nullptr;
    ASSERT_EQ(qemIpcServerConnInit("anonsrv", QEM_IPC_SERVER_ANON, 5, &srv), 0);
    EXPECT_EQ(inqsupport::read_file(victim), "keep");
    struct stat st;
    // lstat does not follow links, so a regular file here means that the link itself was replaced.
    ASSERT_EQ(::lstat(ipc_path("anonsrv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    int port = 0;
    // The system picked the port, so it has to be asked for in order to compare it with the file
    // later.
    ASSERT_EQ(qemSockGetPort(srv->pSock, 0, &port), 0);

    // Another process sees the lock and connects; its message arrives in host order.
    int rc = inqsupport::in_child([] {
        QEM_IPC_CONN *cli = nullptr;
        int crc = qemIpcClientConnInit(nullptr, "anonsrv", QEM_IPC_CLIENT_PORTFILE, nullptr, &cli);
        if (crc != 0) {
            char t[200] = {};
            iqemThrdGetErrInfo(nullptr, nullptr, t, sizeof t);
            std::fprintf(stderr, "connect: %d %s\n", crc, t);
            return 1;
        }
        QEM_IPC_MSG m;
        // Zeroes the fields the test does not set, so that no leftover stack content is sent.
        std::memset(&m, 0, sizeof m);
        m.applId = 321;
        int r = qemIpcSendMsg(cli, nullptr, &m);
        qemIpcConnRelease(&cli);
        // 1 stands for a failed connect and 2 for a failed send, so the value of rc tells which
        // step went wrong.
        return r == 0 ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    QEM_IPC_CONN *acc = nullptr;
    // The child has already ended. Its connection and the message it sent still wait in the kernel
    // for the accept.
    ASSERT_EQ(qemIpcServerConnAccept2(srv, 5, &acc), 0);
    QEM_IPC_MSG r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(qemIpcRecvMsg(acc, 5, &r), 0);
    EXPECT_EQ(r.applId, 321);
    qemIpcConnRelease(&acc);
    qemIpcConnRelease(&srv);
    // Read only now: closing any descriptor of the file would drop this
    // process's lock on it.
    EXPECT_EQ(inqsupport::read_file(ipc_path("anonsrv")), std::to_string(port)); // no newline
    // Released: the file stays, the lock goes with it.
    EXPECT_EQ(inqsupport::in_child([] {
                  QEM_IPC_CONN *cli = nullptr;
                  // The file still holds a well-formed port number. Only the missing lock makes
                  // the client refuse it.
                  return qemIpcClientConnInit(nullptr, "anonsrv", QEM_IPC_CLIENT_PORTFILE, nullptr, &cli) ==
                                 QEM_IPC_E_PORT_FILE
                             ? 0
                             : 1;
              }),
              0);
}

TEST_F(IpcConnections, PrivilegedClientRefusesEndpointsOfOtherUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    struct passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    int port = 0;
    int ls = ipctest::loopback_listener(&port);
    // Content and lock are both in order, so after the chown the owner is the only reason left to
    // refuse.
    LockHolder holder(ipc_path("planted"), std::to_string(port));
    ASSERT_TRUE(holder.ok());
    ASSERT_EQ(::chown(ipc_path("planted").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    QEM_IPC_CONN *cli = nullptr;
    EXPECT_EQ(qemIpcClientConnInit(nullptr, "planted", QEM_IPC_CLIENT_PORTFILE, nullptr, &cli), QEM_IPC_E_PORT_FILE);

    // A UNIX-domain server running as another user.
    int ready[2];
    // The child reports through this pipe once it listens. Without it the parent could connect too
    // early and fail for the wrong reason.
    ASSERT_EQ(::pipe(ready), 0);
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        QEM_IPC_CONN *srv = nullptr;
        char c = 'x';
        // The group has to change first, because after setuid the right to do so is gone. The
        // socket is made after both, so that the server belongs to nobody.
        if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
            int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            // In /tmp because nobody may not create files in the IPC directory. The parent links
            // the socket into place further down.
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", "/tmp/qemipc-nobody-srv");
            ::unlink(a.sun_path);
            if (::bind(s, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0 && ::listen(s, 2) == 0)
                c = 'r';
            (void)srv;
            (void)!::write(ready[1], &c, 1);
            int acc = ::accept(s, nullptr, nullptr);
            char b;
            // Holds the accepted connection open until the client closes it, so the refusal comes
            // from the client's own check and not from a server that hung up.
            while (acc >= 0 && ::read(acc, &b, 1) > 0) {
            }
            ::unlink(a.sun_path);
        }
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    // The client follows the link to a server that is alive and listening, so it has to look at
    // who runs it.
    ASSERT_EQ(::symlink("/tmp/qemipc-nobody-srv", ipc_path("nobodysrv").c_str()), 0);
    EXPECT_EQ(qemIpcClientConnInit(nullptr, "nobodysrv", 0, nullptr, &cli), QEM_IPC_E_UDS);
    EXPECT_EQ(cli, nullptr);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::unlink("/tmp/qemipc-nobody-srv");
    ::close(ls);
}

TEST_F(IpcConnections, NamesAndStaleEndpoints)
{
    QEM_IPC_CONN *c = nullptr;
    // Names become file names in the IPC directory. Both kinds of slash are refused, for servers
    // as for clients.
    EXPECT_EQ(qemIpcServerConnInit("a/b", 0, 5, &c), QEM_IPC_E_BAD_PORT);
    EXPECT_EQ(qemIpcClientConnInit(nullptr, "a\\b", 0, nullptr, &c), QEM_IPC_E_BAD_PORT);
    // 107 characters fit a sockaddr's path, 108 do not.
    const size_t base = dir_path_.size() + 1;
    ASSERT_LT(base, 100u);
    // base counts the directory and the slash after it. With a base of 30, a name of 78 makes a
    // path of 108, which leaves no room for the terminator, while 77 makes 107 and fits.
    EXPECT_EQ(qemIpcServerConnInit(std::string(108 - base, 'n').c_str(), 0, 5, &c), QEM_IPC_E_UDS);
    ASSERT_EQ(qemIpcServerConnInit(std::string(107 - base, 'n').c_str(), 0, 5, &c), 0);
    qemIpcConnRelease(&c);

    // A socket left by a dead server is removed by the next listen.
    ASSERT_EQ(qemIpcServerConnInit("stale", 0, 5, &c), 0);
    qemIpcConnRelease(&c);
    // Releasing a server leaves its socket file in place, which is just what a dead server would
    // leave behind.
    ASSERT_EQ(::access(ipc_path("stale").c_str(), F_OK), 0);
    EXPECT_EQ(qemIpcServerConnInit("stale", 0, 5, &c), 0);
    qemIpcConnRelease(&c);
    // Anything else under the name stays, and the listen fails; a link is
    // judged as itself, not by what it points at.
    ipctest::write_file(ipc_path("regular"), "x");
    // Only a leftover socket may be cleared away. A regular file could be somebody's data.
    EXPECT_EQ(qemIpcServerConnInit("regular", 0, 5, &c), QEM_IPC_E_UDS);
    // The link points at a socket that would be removed if it were met directly, so following the
    // link would give the wrong answer.
    ASSERT_EQ(::symlink(ipc_path("stale").c_str(), ipc_path("link").c_str()), 0);
    EXPECT_EQ(qemIpcServerConnInit("link", 0, 5, &c), QEM_IPC_E_UDS);
    struct stat st;
    EXPECT_EQ(::lstat(ipc_path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A client of a server that is not there.
    EXPECT_NE(qemIpcClientConnInit(nullptr, "absent", 0, nullptr, &c), 0);
    EXPECT_EQ(c, nullptr);
}

TEST_F(IpcConnections, AcceptTimesOutAndArgumentsAreChecked)
{
    QEM_IPC_CONN *srv = nullptr, *acc = nullptr;
    ASSERT_EQ(qemIpcServerConnInit("acceptor", 0, 5, &srv), 0);
    // With a limit of 0 and no client waiting, the accept returns at once.
    EXPECT_EQ(qemIpcServerConnAccept2(srv, 0, &acc), QEM_IPC_E_TIMEOUT);
    EXPECT_EQ(acc, nullptr);
    EXPECT_EQ(qemIpcServerConnAccept2(srv, 0, nullptr), QEM_IPC_E_INVALID_ARG);
    QEM_IPC_CONN bogus;
    std::memset(&bogus, 0, sizeof bogus);
    // A zeroed structure is memory the caller really owns but no connection, and it is recognised
    // as such and refused.
    EXPECT_EQ(qemIpcServerConnAccept2(&bogus, 0, &acc), QEM_IPC_E_BAD_HANDLE);
    EXPECT_EQ(qemIpcConnRelease(nullptr), QEM_IPC_E_INVALID_ARG);
    QEM_IPC_CONN *none = nullptr;
    // A null address is an invalid argument, while a valid address holding a null connection is a
    // bad handle.
    EXPECT_EQ(qemIpcConnRelease(&none), QEM_IPC_E_BAD_HANDLE);
    QEM_IPC_CONN *pb = &bogus;
    EXPECT_EQ(qemIpcConnRelease(&pb), QEM_IPC_E_BAD_HANDLE);
    EXPECT_EQ(qemIpcClientConnInit(nullptr, nullptr, 0, nullptr, &acc), QEM_IPC_E_INVALID_ARG);
    EXPECT_EQ(qemIpcServerConnInit(nullptr, 0, 5, &acc), QEM_IPC_E_INVALID_ARG);
    qemIpcConnRelease(&srv);
}

// Signed messages carry a sequence number. If connections accepted from one listener shared their
// signing state, a second client would see numbers used up by the first.
TEST_F(IpcConnections, AcceptedConnectionsOfASigningListenerCountApart)
{
    QEM_IPC_CONN *srv = nullptr;
    ASSERT_EQ(qemIpcServerConnInit("signer", 0, 5, &srv), 0);
    // Signing is set on the listener only. The accepted connections have to take it over from
    // there.
    ASSERT_EQ(qemIpcConnConfig(QEM_IPC_CONFIG_SIGN, "k", nullptr, srv), 0);
    QEM_IPC_CONN *cli[2] = {}, *acc[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Connecting and accepting one at a time makes cli[i] and acc[i] the two ends of the same
        // connection.
        ASSERT_EQ(qemIpcClientConnInit(nullptr, "signer", 0, nullptr, &cli[i]), 0);
        ASSERT_EQ(qemIpcServerConnAccept2(srv, 5, &acc[i]), 0);
        ASSERT_NE(acc[i]->pSign, nullptr);
        // It must be a separate object, not the listener's, because the counter is part of the
        // signing state.
        EXPECT_NE(acc[i]->pSign, srv->pSign);
    }
    QEM_IPC_MSG m;
    std::memset(&m, 0, sizeof m);
    ASSERT_EQ(qemIpcSendMsg(acc[0], nullptr, &m), 0);
    ASSERT_EQ(qemIpcSendMsg(acc[0], nullptr, &m), 0);
    // With a shared counter this message would be number 2. Counted per connection it is number 0.
    ASSERT_EQ(qemIpcSendMsg(acc[1], nullptr, &m), 0);
    // The peer reads from the bare descriptors. The messages were sent before and wait in the
    // socket buffers.
    auto first = ipctest::run_peer(cli[0]->fd, {"recv:order=host,password=k", "recv:order=host,password=k"});
    auto second = ipctest::run_peer(cli[1]->fd, {"recv:order=host,password=k"});
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]["seq"], "0");
    EXPECT_EQ(first[1]["seq"], "1");
    EXPECT_EQ(second[0]["seq"], "0");
    // The signature verifies with the password given to the listener, so the key was carried over
    // along with the fresh counter.
    EXPECT_EQ(second[0]["sig_ok"], "1");
    for (int i = 0; i < 2; ++i) {
        qemIpcConnRelease(&cli[i]);
        qemIpcConnRelease(&acc[i]);
    }
    qemIpcConnRelease(&srv);
}

} // namespace
