// Waiting on a silent peer: handshakes, reads and writes wait with poll for
// the direction OpenSSL asks for, within the descriptor's own time-out or
// the stall limit, and then fail; on the virtual clock, so minutes pass at
// once. The peer is an OpenSSL server in a thread of the test that stops
// where each case says.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "opbssl_int.h"
#include "plat/plat_clock.h"
#include "ssl_fixture.h"

namespace {

using inqsupport::isolated;

enum class Stop {
  BeforeHandshake,  // takes the connection, never answers
  MidRecord,        // after the handshake, half a record header and two bytes
  ReadsNothing,     // after the handshake, reads nothing more
  SendsLate,        // after the handshake, sends a line a little later
};

class ThreadServer {
 public:
  explicit ThreadServer(Stop stop) : stop_(stop) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, sslt::certs().srv.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, sslt::certs().srvKey.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_num_tickets(ctx_, 0);
    lfd_ = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(lfd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    struct sockaddr_in a = sslt::loopback(0);
    bind(lfd_, reinterpret_cast<struct sockaddr *>(&a), sizeof a);
    listen(lfd_, 1);
    socklen_t n = sizeof a;
    getsockname(lfd_, reinterpret_cast<struct sockaddr *>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ThreadServer() {
    {
      std::lock_guard<std::mutex> l(m_);
      release_ = true;
    }
    cv_.notify_all();
    thread_.join();
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (fd_ >= 0) close(fd_);
    close(lfd_);
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  // Waits (real time, guarded) until the server has done its part.
  bool ready() {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(20), [this] { return ready_; });
  }

 private:
  void serve() {
    fd_ = accept(lfd_, nullptr, nullptr);
    if (fd_ >= 0 && stop_ != Stop::BeforeHandshake) {
      ssl_ = SSL_new(ctx_);
      SSL_set_fd(ssl_, fd_);
      if (SSL_accept(ssl_) == 1) {
        if (stop_ == Stop::MidRecord) {
          const unsigned char part[] = {0x17, 0x03, 0x03, 0x00, 0x40, 'x', 'y'};
          if (write(fd_, part, sizeof part) != static_cast<ssize_t>(sizeof part)) ADD_FAILURE();
        } else if (stop_ == Stop::SendsLate) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          SSL_write(ssl_, "late line\n", 10);
        }
      }
    }
    std::unique_lock<std::mutex> l(m_);
    ready_ = true;
    cv_.notify_all();
    cv_.wait(l, [this] { return release_; });
  }

  Stop stop_;
  SSL_CTX *ctx_ = nullptr;
  SSL *ssl_ = nullptr;
  int lfd_ = -1;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool release_ = false;
};

class Stall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sslt::haveOpenssl()) GTEST_SKIP() << "the openssl tool is not installed";
    ASSERT_TRUE(sslt::certs().ok);
  }
};

void setTimeout(int fd, int opt, int ms) {
  struct timeval tv{ms / 1000, (ms % 1000) * 1000};
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv), 0);
}

TEST_F(Stall, SilentPeerEndsTheCallAtItsTimeLimit) {
  enum Op { Handshake, Read, Write };
  struct {
    const char *what;
    Stop stop;
    Op op;
    int sockOpt;  // 0: none
    int timeoutMs;
    int rc;
    int64_t limitMs;
  } const cases[] = {
      {"handshake, no time-out", Stop::BeforeHandshake, Handshake, 0, 0, QEM_SOCK_E_CONNECT, QEM_SSL_MAX_STALL_MS},
      {"read mid-record, no time-out", Stop::MidRecord, Read, 0, 0, QEM_SOCK_E_RECV, QEM_SSL_MAX_STALL_MS},
      {"read mid-record, SO_RCVTIMEO", Stop::MidRecord, Read, SO_RCVTIMEO, 5000, QEM_SOCK_E_RECV, 5000},
      {"write to a reader of nothing, no time-out", Stop::ReadsNothing, Write, 0, 0, QEM_SOCK_E_SEND,
       QEM_SSL_MAX_STALL_MS},
      {"write to a reader of nothing, SO_SNDTIMEO", Stop::ReadsNothing, Write, SO_SNDTIMEO, 3000, QEM_SOCK_E_SEND,
       3000},
  };
  ASSERT_EQ(QEM_SSL_MAX_STALL_MS, 60000);
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(0, isolated([&] {
      std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
      ASSERT_EQ(qemSockSecureInit(), 0);
      ThreadServer srv(k.stop);
      QEM_SOCKET_T h = sslt::connectTo(srv.port());
      ASSERT_NE(h, nullptr);
      int small = 4096;
      setsockopt(h->sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      if (k.sockOpt != 0) setTimeout(h->sock, k.sockOpt, k.timeoutMs);
      ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
      if (k.op != Handshake) {
        ASSERT_EQ(qemSockSecureConnect(h), 0);
        ASSERT_TRUE(srv.ready());
        if (k.stop == Stop::MidRecord) {
          struct pollfd p{h->sock, POLLIN, 0};
          ASSERT_EQ(poll(&p, 1, 20000), 1);  // the half record is there before the clock turns virtual
        }
      }
      plat_vclock_install(0);
      const int64_t t0 = plat_clock_monotonic_ns();
      int n = 99;
      int rc = 0;
      if (k.op == Handshake) {
        rc = qemSockSecureConnect(h);
      } else if (k.op == Read) {
        char buf[256];
        rc = qemSockRecv(h, buf, sizeof buf, 0, &n);
        EXPECT_EQ(n, 0);
      } else {
        std::vector<char> big(16 << 20, 'z');
        rc = qemSockSend(h, big.data(), static_cast<int>(big.size()), 0, &n);
        EXPECT_EQ(n, 0);
      }
      const int64_t elapsedMs = (plat_clock_monotonic_ns() - t0) / 1000000;
      plat_vclock_remove();
      EXPECT_EQ(rc, k.rc);
      EXPECT_GE(elapsedMs, k.limitMs);
      // The limit counts from the last progress: while the peer's kernel still
      // takes bytes of a large write the clock starts again, so a write may end
      // somewhat later than the limit after its start, never unbounded.
      EXPECT_LT(elapsedMs, k.op == Write ? 2 * k.limitMs : k.limitMs + 1000);
      // The caller's blocking mode is back.
      EXPECT_EQ(fcntl(h->sock, F_GETFL) & O_NONBLOCK, 0);
      if (k.op == Handshake) {
        EXPECT_EQ(h->nState & QEM_SOCK_STATE_SSL_DONE, 0u);
      }
      qemSockCloseSocket(h);
    }));
  }
}

// A read on a non-blocking socket waits for the data instead of failing,
// and leaves the socket non-blocking.
TEST_F(Stall, NonBlockingReadWaitsForData) {
  EXPECT_EQ(0, isolated([] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    ThreadServer srv(Stop::SendsLate);
    QEM_SOCKET_T h = sslt::connectTo(srv.port());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
    ASSERT_EQ(qemSockSecureConnect(h), 0);
    ASSERT_EQ(qemSockSetBlockMode(h, 1), 0);
    EXPECT_EQ(sslt::recvUntil(h, "late line\n"), "late line\n");
    EXPECT_NE(fcntl(h->sock, F_GETFL) & O_NONBLOCK, 0);
    qemSockCloseSocket(h);
  }));
}

}  // namespace
