// Loopback exchanges over TCP (IPv4, IPv6), UNIX-domain and UDP sockets and
// the layer's mapping of refused, reset, timed-out and closed peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "opbsock_int.h"
#include "qem/qem_main.h"
#include "qem/qem_sock.h"
#include "sock_test_util.h"

namespace {

struct sockaddr_in loopback4(int port) {
  struct sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sin;
}

struct sockaddr_in6 loopback6(int port) {
  struct sockaddr_in6 sin6;
  std::memset(&sin6, 0, sizeof sin6);
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(static_cast<uint16_t>(port));
  sin6.sin6_addr = in6addr_loopback;
  return sin6;
}

// A connected pair over a loopback listener of the given family; everything
// it opens is closed by the destructor.
struct TcpPair {
  QEM_SOCKET_T listener = nullptr, client = nullptr, server = nullptr;
  int port = 0;
  int setup(int family) {
    int rc = qemSockSocket(&listener, family, SOCK_STREAM, 0);
    if (rc != 0) return rc;
    if (family == AF_INET) {
      auto a = loopback4(0);
      rc = qemSockBind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
      auto a = loopback6(0);
      rc = qemSockBind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc == 0) rc = qemSockListen(listener, 4);
    if (rc == 0) rc = qemSockGetPort(listener, 0, &port);
    if (rc == 0) rc = qemSockSocket(&client, family, SOCK_STREAM, 0);
    if (rc != 0) return rc;
    if (family == AF_INET) {
      auto a = loopback4(port);
      rc = qemSockConnect(client, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
      auto a = loopback6(port);
      rc = qemSockConnect(client, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0) return rc;
    struct sockaddr_storage peer;
    socklen_t len = sizeof peer;
    return qemSockAccept(listener, reinterpret_cast<sockaddr *>(&peer), &len, &server);
  }
  ~TcpPair() {
    for (QEM_SOCKET_T h : {server, client, listener})
      if (h != nullptr) qemSockCloseSocket(h);
  }
};

int recvAll(QEM_SOCKET_T h, char *buf, int n) {
  int got = 0;
  while (got < n) {
    int k = 0;
    int rc = qemSockRecv(h, buf + got, n - got, 0, &k);
    if (rc != 0) return rc;
    got += k;
  }
  return 0;
}

// Whether the machine has an IPv6 loopback, asked of the system directly:
// a socket of the kind bound to ::1.
bool machineHasIpv6Loopback(int type) {
  const int fd = ::socket(AF_INET6, type, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

class SockStream : public ::testing::TestWithParam<int> {};

TEST_P(SockStream, ExchangeStateAndPorts) {
  if (GetParam() == AF_INET6 && !machineHasIpv6Loopback(SOCK_STREAM)) GTEST_SKIP() << "no IPv6 loopback on this host";
  TcpPair p;
  ASSERT_EQ(p.setup(GetParam()), 0);
  EXPECT_EQ(p.listener->nState, QEM_SOCK_STATE_BOUND | QEM_SOCK_STATE_LISTENING);
  EXPECT_EQ(p.client->nState, QEM_SOCK_STATE_CONNECTED);
  EXPECT_EQ(p.server->nState, QEM_SOCK_STATE_ACCEPTED);
  EXPECT_EQ(p.server->nDomain, static_cast<uint32_t>(GetParam()));
  EXPECT_EQ(p.server->nType, static_cast<uint32_t>(SOCK_STREAM));
  EXPECT_EQ(qemSockSetNodelay(p.client, 1), 0);

  // 100 kB in one call: the layer sends until every byte is out.
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 1);
  int sent = -1;
  ASSERT_EQ(qemSockSend(p.client, data.data(), static_cast<int>(data.size()), 0, &sent), 0);
  EXPECT_EQ(sent, static_cast<int>(data.size()));
  std::string got(data.size(), 'x');
  ASSERT_EQ(recvAll(p.server, &got[0], static_cast<int>(got.size())), 0);
  EXPECT_EQ(got, data);

  int own = 0, peer = 0;
  ASSERT_EQ(qemSockGetPort(p.server, 0, &own), 0);
  ASSERT_EQ(qemSockGetPort(p.client, 1, &peer), 0);
  EXPECT_EQ(own, p.port);
  EXPECT_EQ(peer, p.port);
  int fd = -1;
  ASSERT_EQ(qemSockExtractSocketFD(p.client, &fd), 0);
  EXPECT_EQ(fd, p.client->sock);
}

INSTANTIATE_TEST_SUITE_P(Families, SockStream, ::testing::Values(AF_INET, AF_INET6));

TEST(SockPeers, RefusedConnect) {
  // A bound socket that does not listen holds the port, so the connect is
  // refused by this host and no other program can take the port meanwhile.
  QEM_SOCKET_T holder = nullptr, c = nullptr;
  ASSERT_EQ(qemSockSocket(&holder, AF_INET, SOCK_STREAM, 0), 0);
  auto a = loopback4(0);
  ASSERT_EQ(qemSockBind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  int port = 0;
  ASSERT_EQ(qemSockGetPort(holder, 0, &port), 0);
  ASSERT_EQ(qemSockSocket(&c, AF_INET, SOCK_STREAM, 0), 0);
  auto to = loopback4(port);
  EXPECT_EQ(qemSockConnect(c, reinterpret_cast<sockaddr *>(&to), sizeof to), QEM_SOCK_E_REFUSED);
  EXPECT_EQ(c->nState, 0u);
  // The failure is the thread's last error, with the errno of connect().
  int detail = 0, kind = -1;
  char text[200];
  EXPECT_EQ(iqemThrdGetErrInfo(&detail, &kind, text, sizeof text), QEM_SOCK_E_REFUSED);
  EXPECT_EQ(detail, ECONNREFUSED);
  EXPECT_EQ(kind, QEM_DETAIL_ERRNO);
  EXPECT_EQ(qemSockCloseSocket(c), 0);

  // A second bind of the same port: address in use.
  QEM_SOCKET_T dup = nullptr;
  ASSERT_EQ(qemSockSocket(&dup, AF_INET, SOCK_STREAM, 0), 0);
  EXPECT_EQ(qemSockBind(dup, reinterpret_cast<sockaddr *>(&to), sizeof to), QEM_SOCK_E_ADDR_IN_USE);
  EXPECT_EQ(qemSockCloseSocket(dup), 0);
  EXPECT_EQ(qemSockCloseSocket(holder), 0);
}

// Errors no loopback peer produces come through the connect seam.
int g_connectErrno = 0;
int failingConnect(int, const struct sockaddr *, socklen_t) {
  errno = g_connectErrno;
  return -1;
}

TEST(SockPeers, ConnectErrorMapping) {
  struct Case {
    int err;
    int rc;
  } cases[] = {{ENETUNREACH, QEM_SOCK_E_UNREACHABLE},
               {EHOSTUNREACH, QEM_SOCK_E_UNREACHABLE},
               {ECONNREFUSED, QEM_SOCK_E_REFUSED},
               {ETIMEDOUT, QEM_SOCK_E_CONNECT},
               {EINPROGRESS, QEM_SOCK_E_CONNECT}};
  auto saved = p_connect;
  p_connect = failingConnect;
  for (const Case &c : cases) {
    QEM_SOCKET_T s = nullptr;
    ASSERT_EQ(qemSockSocket(&s, AF_INET, SOCK_STREAM, 0), 0);
    auto a = loopback4(9);
    g_connectErrno = c.err;
    EXPECT_EQ(qemSockConnect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), c.rc) << "errno " << c.err;
    qemSockCloseSocket(s);
  }
  p_connect = saved;
}

TEST(SockPeers, ClosedPeerGivesConnectionDown) {
  TcpPair p;
  ASSERT_EQ(p.setup(AF_INET), 0);
  ASSERT_EQ(qemSockSend(p.client, "abc", 3, 0, nullptr), 0);
  ASSERT_EQ(qemSockCloseSocket(p.client), 0);
  p.client = nullptr;
  char buf[16];
  int n = -1;
  ASSERT_EQ(qemSockRecv(p.server, buf, sizeof buf, 0, &n), 0);  // the data sent before the close
  EXPECT_EQ(n, 3);
  EXPECT_EQ(qemSockRecv(p.server, buf, sizeof buf, 0, &n), QEM_SOCK_E_CONN_DOWN);
  EXPECT_EQ(n, 0);
}

TEST(SockPeers, ResetPeerGivesConnectionDownNeverSigpipe) {
  ASSERT_EQ(iqemSockInit(0), 0);  // SIGPIPE is ignored from here on
  TcpPair p;
  ASSERT_EQ(p.setup(AF_INET), 0);
  struct linger lg = {1, 0};  // close with a reset
  ASSERT_EQ(setsockopt(p.client->sock, SOL_SOCKET, SO_LINGER, &lg, sizeof lg), 0);
  ASSERT_EQ(qemSockCloseSocket(p.client), 0);
  p.client = nullptr;
  char buf[16];
  int n = -1;
  EXPECT_EQ(qemSockRecv(p.server, buf, sizeof buf, 0, &n), QEM_SOCK_E_CONN_DOWN);
  EXPECT_EQ(n, 0);
  // Writes to the dead connection fail with a code; the process lives on.
  int rc = 0;
  for (int i = 0; i < 4 && rc == 0; ++i) rc = qemSockSend(p.server, buf, sizeof buf, 0, &n);
  EXPECT_TRUE(rc == QEM_SOCK_E_CONN_DOWN || rc == QEM_SOCK_E_SEND) << rc;
}

TEST(SockPeers, NonBlockingAndTimedOutReceive) {
  TcpPair p;
  ASSERT_EQ(p.setup(AF_INET), 0);
  char buf[8];
  int n = -1;
  ASSERT_EQ(qemSockSetBlockMode(p.server, 1), 0);
  EXPECT_EQ(qemSockRecv(p.server, buf, sizeof buf, 0, &n), QEM_SOCK_E_WOULD_BLOCK);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(qemSockSetBlockMode(p.server, 0), 0);
  // A receive time-out on a blocking socket ends the same way.
  struct timeval tv = {0, 50000};
  ASSERT_EQ(setsockopt(p.server->sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
  EXPECT_EQ(qemSockRecv(p.server, buf, sizeof buf, 0, &n), QEM_SOCK_E_WOULD_BLOCK);
  // A zero-byte request is refused rather than read as a closed peer.
  EXPECT_EQ(qemSockRecv(p.server, buf, 0, 0, &n), QEM_SOCK_E_INVALID_ARG);
}

TEST(SockUnix, StreamExchange) {
  char dir[] = "/tmp/qem_sock_unix_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/s";
  struct sockaddr_un sun;
  std::memset(&sun, 0, sizeof sun);
  sun.sun_family = AF_UNIX;
  std::snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path.c_str());
  QEM_SOCKET_T l = nullptr, c = nullptr, s = nullptr;
  ASSERT_EQ(qemSockSocket(&l, AF_UNIX, SOCK_STREAM, 0), 0);
  ASSERT_EQ(qemSockBind(l, reinterpret_cast<sockaddr *>(&sun), sizeof sun), 0);
  ASSERT_EQ(qemSockListen(l, 1), 0);
  ASSERT_EQ(qemSockSocket(&c, AF_UNIX, SOCK_STREAM, 0), 0);
  ASSERT_EQ(qemSockConnect(c, reinterpret_cast<sockaddr *>(&sun), sizeof sun), 0);
  ASSERT_EQ(qemSockAccept(l, nullptr, nullptr, &s), 0);
  ASSERT_EQ(qemSockSend(s, "hello", 5, 0, nullptr), 0);
  char buf[8] = {0};
  ASSERT_EQ(recvAll(c, buf, 5), 0);
  EXPECT_STREQ(buf, "hello");
  int port = -1;
  EXPECT_EQ(qemSockGetPort(c, 0, &port), 0);
  EXPECT_EQ(port, 0);
  char name[64];
  EXPECT_EQ(qemSockGetLocalName(c, 0, name, sizeof name), QEM_SOCK_E_UNIX_DOMAIN);
  EXPECT_EQ(qemSockSetNodelay(c, 1), QEM_SOCK_E_SETSOCKOPT);  // a stream socket, but no TCP
  EXPECT_EQ(qemSockShutdown(c, SHUT_WR), 0);
  int n = -1;
  EXPECT_EQ(qemSockRecv(s, buf, sizeof buf, 0, &n), QEM_SOCK_E_CONN_DOWN);
  for (QEM_SOCKET_T h : {s, c, l}) EXPECT_EQ(qemSockCloseSocket(h), 0);
  unlink(path.c_str());
  rmdir(dir);
}

TEST(SockUdp, DatagramExchange) {
  QEM_SOCKET_T a = nullptr, b = nullptr;
  ASSERT_EQ(qemSockSocket(&a, AF_INET, SOCK_DGRAM, 0), 0);
  ASSERT_EQ(qemSockSocket(&b, AF_INET, SOCK_DGRAM, 0), 0);
  auto la = loopback4(0), lb = loopback4(0);
  ASSERT_EQ(qemSockBind(a, reinterpret_cast<sockaddr *>(&la), sizeof la), 0);
  ASSERT_EQ(qemSockBind(b, reinterpret_cast<sockaddr *>(&lb), sizeof lb), 0);
  int pa = 0, pb = 0;
  ASSERT_EQ(qemSockGetPort(a, 0, &pa), 0);
  ASSERT_EQ(qemSockGetPort(b, 0, &pb), 0);
  auto toB = loopback4(pb);
  ASSERT_EQ(qemSockSendTo(a, "ping", 4, 0, reinterpret_cast<sockaddr *>(&toB)), 0);
  char buf[16] = {0};
  unsigned char src[QEM_SOCK_ADDR_SLOT_SIZE];
  int n = 0;
  ASSERT_EQ(qemSockRecvFrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(src), &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  struct sockaddr_in from;
  std::memcpy(&from, src, sizeof from);
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(ntohs(from.sin_port), pa);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  // An empty datagram reads as "connection went down".
  ASSERT_EQ(qemSockSendTo(a, "", 0, 0, reinterpret_cast<sockaddr *>(&toB)), 0);
  EXPECT_EQ(qemSockRecvFrom(b, buf, sizeof buf, 0, nullptr, &n), QEM_SOCK_E_CONN_DOWN);
  // Nothing queued on a non-blocking socket.
  ASSERT_EQ(qemSockSetBlockMode(b, 1), 0);
  EXPECT_EQ(qemSockRecvFrom(b, buf, sizeof buf, 0, nullptr, &n), QEM_SOCK_E_WOULD_BLOCK);

  // Argument rules: datagram sockets only, INET families only, no TCP option.
  struct sockaddr_un sun;
  std::memset(&sun, 0, sizeof sun);
  sun.sun_family = AF_UNIX;
  EXPECT_EQ(qemSockSendTo(a, "x", 1, 0, reinterpret_cast<sockaddr *>(&sun)), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockSetNodelay(a, 1), QEM_SOCK_E_INVALID_ARG);
  QEM_SOCKET_T t = nullptr;
  ASSERT_EQ(qemSockSocket(&t, AF_INET, SOCK_STREAM, 0), 0);
  EXPECT_EQ(qemSockSendTo(t, "x", 1, 0, reinterpret_cast<sockaddr *>(&toB)), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockRecvFrom(t, buf, sizeof buf, 0, nullptr, &n), QEM_SOCK_E_INVALID_ARG);
  for (QEM_SOCKET_T h : {t, b, a}) EXPECT_EQ(qemSockCloseSocket(h), 0);
}

TEST(SockUdp, DatagramExchangeIPv6) {
  if (!machineHasIpv6Loopback(SOCK_DGRAM)) GTEST_SKIP() << "no IPv6 loopback on this host";
  QEM_SOCKET_T a = nullptr, b = nullptr;
  ASSERT_EQ(qemSockSocket(&a, AF_INET6, SOCK_DGRAM, 0), 0);
  ASSERT_EQ(qemSockSocket(&b, AF_INET6, SOCK_DGRAM, 0), 0);
  auto la = loopback6(0), lb = loopback6(0);
  ASSERT_EQ(qemSockBind(a, reinterpret_cast<sockaddr *>(&la), sizeof la), 0);
  ASSERT_EQ(qemSockBind(b, reinterpret_cast<sockaddr *>(&lb), sizeof lb), 0);
  int pa = 0, pb = 0;
  ASSERT_EQ(qemSockGetPort(a, 0, &pa), 0);
  ASSERT_EQ(qemSockGetPort(b, 0, &pb), 0);
  auto toB = loopback6(pb);
  ASSERT_EQ(qemSockSendTo(a, "ping6", 5, 0, reinterpret_cast<sockaddr *>(&toB)), 0);
  char buf[16] = {0};
  unsigned char src[QEM_SOCK_ADDR_SLOT_SIZE];
  int n = 0;
  ASSERT_EQ(qemSockRecvFrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(src), &n), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "ping6");
  struct sockaddr_in6 from;
  std::memcpy(&from, src, sizeof from);
  EXPECT_EQ(from.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(from.sin6_port), pa);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&from.sin6_addr));
  for (QEM_SOCKET_T h : {b, a}) EXPECT_EQ(qemSockCloseSocket(h), 0);
}

TEST(SockBlock, CreateChecksAndSecureModeRules) {
  QEM_SOCKET_T h = reinterpret_cast<QEM_SOCKET_T>(0x1);
  EXPECT_EQ(qemSockSocket(&h, 12345, SOCK_STREAM, 0), QEM_SOCK_E_SOCKET);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(qemSockSocket(nullptr, AF_INET, SOCK_STREAM, 0), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockCreateFromFD(&h, -1, 0), QEM_SOCK_E_INVALID_ARG);

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  QEM_SOCKET_T adopted = nullptr;
  EXPECT_EQ(qemSockCreateFromFD(&adopted, fds[0], 1), QEM_SOCK_E_INVALID_ARG);
  ASSERT_EQ(qemSockCreateFromFD(&adopted, fds[0], 0), 0);
  EXPECT_EQ(adopted->nState, 0xC0u);
  EXPECT_EQ(qemSockSetSecureMode(adopted, 3), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockSetSecureMode(adopted, 1), QEM_SOCK_E_SSL_UNAVAILABLE);

  // A block whose eye catcher is wrong is refused by every call.
  QEM_SOCKET_CB fake;
  std::memset(&fake, 0, sizeof fake);
  fake.sock = fds[1];
  char buf[4];
  EXPECT_EQ(qemSockSend(&fake, "x", 1, 0, nullptr), QEM_SOCK_E_BAD_HANDLE);
  EXPECT_EQ(qemSockRecv(&fake, buf, 1, 0, nullptr), QEM_SOCK_E_BAD_HANDLE);
  EXPECT_EQ(qemSockCloseSocket(&fake), QEM_SOCK_E_BAD_HANDLE);
  EXPECT_EQ(qemSockCloseSocket(nullptr), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockCloseSocket(adopted), 0);
  close(fds[1]);

  EXPECT_EQ(qemSockGetDefaultDomain(buf, sizeof buf), QEM_SOCK_E_NOT_SUPPORTED);
}

TEST(SockTexts, Table) {
  EXPECT_STREQ(qemSockErrorToStr(0), "No error");
  EXPECT_STREQ(qemSockErrorToStr(5), "closesocket() failed");
  EXPECT_STREQ(qemSockErrorToStr(16), "Connection went down");
  EXPECT_STREQ(qemSockErrorToStr(19), "Connection was refused by remote host (connect())");
  EXPECT_STREQ(qemSockErrorToStr(21), "Invalid Socket Handle passed");
  EXPECT_STREQ(qemSockErrorToStr(32), "TCP/IP stack was shut down");
  EXPECT_EQ(qemSockErrorToStr(33), nullptr);
  EXPECT_EQ(qemSockErrorToStr(-1), nullptr);
  // The runtime's text look-up finds the module's table.
  char text[256];
  ASSERT_EQ(qemErrorToString(QEM_SOCK_E_BAD_PORT, text, sizeof text), 0);
  EXPECT_EQ(std::string(text).rfind("[QEM/Sock] Invalid port value supplied", 0), 0u) << text;
}

// ---- settings read once per process: each case runs in a fresh copy of this
// program, which carries out the action named by QEM_SOCK_TEST_CHILD instead
// of its tests and exits with 0 when every check held.

void ownPipeHandler(int) {}

int childSigpipeDefault() {
  signal(SIGPIPE, SIG_DFL);
  if (iqemSockInit(0) != 0) return 1;
  struct sigaction now;
  sigaction(SIGPIPE, nullptr, &now);
  if (now.sa_handler != SIG_IGN) return 2;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 3;
  QEM_SOCKET_T s = nullptr;
  if (qemSockCreateFromFD(&s, fds[0], 0) != 0) return 4;
  close(fds[1]);
  int rc = qemSockSend(s, "data", 4, 0, nullptr);  // EPIPE, not the end of the process
  qemSockCloseSocket(s);
  return rc == QEM_SOCK_E_SEND || rc == QEM_SOCK_E_CONN_DOWN ? 0 : 5;
}

int childSigpipeOwnHandler() {
  signal(SIGPIPE, ownPipeHandler);
  if (iqemSockInit(0) != 0) return 1;
  struct sigaction now;
  sigaction(SIGPIPE, nullptr, &now);
  return now.sa_handler == ownPipeHandler ? 0 : 2;
}

// Sends 200 bytes over a socket pair (the caller turns debug2 tracing on).
int childDumpData() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
  QEM_SOCKET_T a = nullptr, b = nullptr;
  if (qemSockCreateFromFD(&a, fds[0], 0) != 0 || qemSockCreateFromFD(&b, fds[1], 0) != 0) return 2;
  unsigned char data[200];
  for (int i = 0; i < 200; ++i) data[i] = static_cast<unsigned char>(i);
  int rc = qemSockSend(a, data, sizeof data, 0, nullptr);
  qemSockCloseSocket(a);
  qemSockCloseSocket(b);
  return rc == 0 ? 0 : 3;
}

// Carries out the child action once the program is fully started (inside
// the test run, before any test).
class ChildAction : public ::testing::Environment {
 public:
  void SetUp() override {
    const char *action = std::getenv("QEM_SOCK_TEST_CHILD");
    if (action == nullptr) return;
    int rc = 99;
    if (std::strcmp(action, "sigpipe-default") == 0) rc = childSigpipeDefault();
    else if (std::strcmp(action, "sigpipe-own") == 0) rc = childSigpipeOwnHandler();
    else if (std::strcmp(action, "dump") == 0) rc = childDumpData();
    std::fflush(nullptr);
    _exit(rc);
  }
};
::testing::Environment *const kChildAction = ::testing::AddGlobalTestEnvironment(new ChildAction);

TEST(SockSigpipe, IgnoredUnlessTheProcessHasItsOwnHandler) {
  std::string err;
  EXPECT_EQ(socktest::rerunSelf({"QEM_SOCK_TEST_CHILD=sigpipe-default"}, &err), 0) << err;
  EXPECT_EQ(socktest::rerunSelf({"QEM_SOCK_TEST_CHILD=sigpipe-own"}, &err), 0) << err;
}

// Bytes shown by the data dump lines ("  0000: 00 01 ...") of a trace: the
// hexadecimal pairs after a four-digit offset and a colon.
int dumpedBytes(const std::string &trace) {
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  int n = 0;
  for (const std::string &l : socktest::lines(trace)) {
    size_t p = l.rfind(':');
    if (p == std::string::npos || p < 6 || l.compare(p - 6, 2, "  ") != 0) continue;
    if (!(isHex(l[p - 4]) && isHex(l[p - 3]) && isHex(l[p - 2]) && isHex(l[p - 1]))) continue;
    std::string rest = l.substr(p + 1);
    if (rest.size() % 3 != 0) continue;
    for (size_t k = 0; k < rest.size(); k += 3)
      if (rest[k] == ' ' && isHex(rest[k + 1]) && isHex(rest[k + 2])) ++n;
  }
  return n;
}

TEST(SockDump, ShowsNoMoreThanTheSettingAsks) {
  struct Case {
    const char *setting;  // null: not set
    int shown;
  } cases[] = {{nullptr, 128}, {"5", 5}, {"0", 128}, {"12x", 128}, {"1000", 200}};
  for (const Case &c : cases) {
    std::vector<std::string> env = {"QEM_SOCK_TEST_CHILD=dump", "QEM_DEBUG=debug2 sock", "QEM_DEBUG_FILE=stderr"};
    if (c.setting != nullptr) env.push_back(std::string("QEM_SOCK_DEBUG_DATA_SIZE=") + c.setting);
    std::string err;
    ASSERT_EQ(socktest::rerunSelf(env, &err), 0) << err;
    EXPECT_EQ(dumpedBytes(err), c.shown) << (c.setting ? c.setting : "(unset)") << "\n" << err;
  }
}

TEST(SockDump, PrivilegedProcessIgnoresTheSetting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run with differing real and effective ids";
  std::vector<std::string> env = {"QEM_SOCK_TEST_CHILD=dump", "QEM_DEBUG=debug2 sock", "QEM_DEBUG_FILE=stderr",
                                  "QEM_SOCK_DEBUG_DATA_SIZE=150"};
  std::string err;
  // Real user nobody, effective user root: a set-user-id situation.
  ASSERT_EQ(socktest::rerunSelf(env, &err, [] {
              if (setreuid(65534, 0) != 0) _exit(90);
            }),
            0)
      << err;
  EXPECT_EQ(dumpedBytes(err), 128) << err;
}

}  // namespace
