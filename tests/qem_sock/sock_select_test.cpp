// qemSockSelect: ready slots, time-outs, bad slots, and descriptors numbered
// far above what select()'s descriptor sets can hold.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "qem/qem_sock.h"

namespace {

// Socket pairs moved to high descriptor numbers and adopted by the layer.
class HighFds : public ::testing::Test {
 protected:
  void SetUp() override {
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    saved_ = rl;
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < 4200) GTEST_SKIP() << "descriptor limit too low";
    rl.rlim_cur = 4200;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
    raised_ = true;
    for (int target : {1030, 2500, 4100}) {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      ASSERT_EQ(dup2(fds[0], target), target);
      close(fds[0]);
      QEM_SOCKET_T h = nullptr;
      ASSERT_EQ(qemSockCreateFromFD(&h, target, 0), 0);
      socks_.push_back(h);
      peers_.push_back(fds[1]);
    }
  }
  void TearDown() override {
    for (QEM_SOCKET_T h : socks_) qemSockCloseSocket(h);
    for (int fd : peers_) close(fd);
    if (raised_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  std::vector<QEM_SOCKET_T> socks_;
  std::vector<int> peers_;
  struct rlimit saved_ {};
  bool raised_ = false;
};

TEST_F(HighFds, ReadySlotsAndTimeOut) {
  int idx = 99;
  ASSERT_EQ(qemSockSelect(socks_.data(), 3, 0, 0, &idx), 0);
  EXPECT_EQ(idx, -1);  // nothing ready, time-out 0

  ASSERT_EQ(write(peers_[1], "x", 1), 1);
  ASSERT_EQ(qemSockSelect(socks_.data(), 3, 5, 0, &idx), 0);
  EXPECT_EQ(idx, 1);

  ASSERT_EQ(write(peers_[0], "y", 1), 1);  // two ready: the higher slot wins
  ASSERT_EQ(qemSockSelect(socks_.data(), 3, 5, 0, &idx), 0);
  EXPECT_EQ(idx, 1);
  ASSERT_EQ(write(peers_[2], "z", 1), 1);
  ASSERT_EQ(qemSockSelect(socks_.data(), 3, 5, 0, &idx), 0);
  EXPECT_EQ(idx, 2);

  // A closed peer is ready too (the next receive reports it).
  QEM_SOCKET_T only[1] = {socks_[0]};
  char buf[4];
  int n = 0;
  ASSERT_EQ(qemSockRecv(socks_[0], buf, sizeof buf, 0, &n), 0);
  close(peers_[0]);
  peers_[0] = -1;
  ASSERT_EQ(qemSockSelect(only, 1, 5, 0, &idx), 0);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(qemSockRecv(socks_[0], buf, sizeof buf, 0, &n), QEM_SOCK_E_CONN_DOWN);
}

TEST_F(HighFds, WaitsForTheTimeOut) {
  QEM_SOCKET_T one[1] = {socks_[2]};
  int idx = 99;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(qemSockSelect(one, 1, 1, 0, &idx), 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(idx, -1);
  EXPECT_GE(ms, 950);
  EXPECT_LT(ms, 5000);
}

TEST_F(HighFds, BadSlots) {
  int idx = 0;
  QEM_SOCKET_T withNull[2] = {socks_[0], nullptr};
  EXPECT_EQ(qemSockSelect(withNull, 2, 0, 0, &idx), QEM_SOCK_E_INVALID_ARG);
  QEM_SOCKET_CB fake = *socks_[1];
  fake.unEyeCatcher = 0;
  QEM_SOCKET_T withFake[2] = {socks_[0], &fake};
  EXPECT_EQ(qemSockSelect(withFake, 2, 0, 0, &idx), QEM_SOCK_E_BAD_HANDLE);
  EXPECT_EQ(qemSockSelect(socks_.data(), 0, 0, 0, &idx), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockSelect(nullptr, 1, 0, 0, &idx), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockSelect(socks_.data(), 1, 0, 0, nullptr), QEM_SOCK_E_INVALID_ARG);

  // A block whose descriptor was closed behind the layer's back.
  QEM_SOCKET_CB stale = *socks_[2];
  stale.sock = 4150;  // never opened
  QEM_SOCKET_T withStale[1] = {&stale};
  EXPECT_EQ(qemSockSelect(withStale, 1, 0, 0, &idx), QEM_SOCK_E_SELECT);
}

}  // namespace
