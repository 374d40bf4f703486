// Binding the shim, the set-up steps and their failures, the DH groups.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "opbssl_int.h"
#include "ssl_fixture.h"

namespace {

using inqsupport::isolated;

constexpr int kLoaderMissingEntry = 700005003;
constexpr int kLoaderNotFound = 700005004;

// A library that lacks any one bound name fails the whole binding with the
// loader's code; nothing is set up, and a later call binds afresh.
TEST(SslBinding, MissingEntryFailsTheBindingAndALaterInitRetries) {
  const char *const stubs[] = {QUINTSSL_STUB_SHUTDOWN_PATH, QUINTSSL_STUB_HANDSHAKE_PATH};
  for (const char *stub : stubs) {
    SCOPED_TRACE(stub);
    EXPECT_EQ(0, isolated([&] {
      sslt::ShimRoot root;
      root.place(stub, "usr/lib");
      root.on();
      EXPECT_EQ(qemSockSecureInit(), kLoaderMissingEntry);
      EXPECT_EQ(qemSockSecureInit(), kLoaderMissingEntry);  // not remembered as loaded
      QEM_SOCKET_T h = nullptr;
      ASSERT_EQ(qemSockSocket(&h, AF_INET, SOCK_STREAM, 0), 0);
      EXPECT_EQ(qemSockSetSecureMode(h, 1), QEM_SOCK_E_SSL_ATTR);
      EXPECT_EQ(h->pvSSL, nullptr);
      EXPECT_EQ(h->nState & (QEM_SOCK_STATE_SSL_SESSION | QEM_SOCK_STATE_SSL_DONE), 0u);
      // The complete library now stands further down the search order.
      root.remove("usr/lib");
      root.place(QUINTSSL_PATH, "lib");
      EXPECT_EQ(qemSockSecureInit(), 0);
      EXPECT_EQ(qemSockSecureInit(), 0);
      EXPECT_EQ(qemSockSetSecureMode(h, 1), 0);
      EXPECT_NE(h->pvSSL, nullptr);
      EXPECT_EQ(qemSockCloseSocket(h), 0);
    }));
  }
}

TEST(SslBinding, NoLibraryGivesTheLoadersCodeUntilOneIsThere) {
  EXPECT_EQ(0, isolated([] {
    sslt::ShimRoot root;
    root.on();
    EXPECT_EQ(qemSockSecureInit(), kLoaderNotFound);
    root.place(QUINTSSL_PATH, "usr/lib");
    EXPECT_EQ(qemSockSecureInit(), 0);
  }));
}

// A set-up that failed stays failed: a later init must not report success
// for a layer whose cipher list was refused.
TEST(SslBinding, FailedSetUpIsAnsweredAgain) {
  EXPECT_EQ(0, isolated([] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemMemRegistrySet("OPENSSL_CIPHER_SUITE", 0, "NO-SUCH-CIPHER"), 0);
    EXPECT_EQ(qemSockSecureInit(), QEM_SOCK_E_SSL_INIT);
    EXPECT_EQ(qemSockSecureInit(), QEM_SOCK_E_SSL_INIT);
    QEM_SOCKET_T h = nullptr;
    ASSERT_EQ(qemSockSocket(&h, AF_INET, SOCK_STREAM, 0), 0);
    EXPECT_EQ(qemSockSetSecureMode(h, 0), QEM_SOCK_E_SSL_ATTR);
    EXPECT_EQ(h->pvSSL, nullptr);
    qemSockCloseSocket(h);
  }));
}

TEST(SslBinding, TermEndsSessionCreation) {
  EXPECT_EQ(0, isolated([] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    QEM_SOCKET_T h = nullptr;
    ASSERT_EQ(qemSockSocket(&h, AF_INET, SOCK_STREAM, 0), 0);
    EXPECT_EQ(qemSockSecureTerm(), 0);
    EXPECT_EQ(qemSockSecureTerm(), 0);
    EXPECT_EQ(qemSockSetSecureMode(h, 1), QEM_SOCK_E_SSL_ATTR);
    EXPECT_EQ(qemSockSecureInit(), 0);  // loaded for good: no second set-up
    qemSockCloseSocket(h);
  }));
}

// Sessions: one per socket; the second request leaves the first in place.
TEST(SslBinding, SecondSessionOnASocketIsRefused) {
  EXPECT_EQ(0, isolated([] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    QEM_SOCKET_T h = nullptr;
    ASSERT_EQ(qemSockSocket(&h, AF_INET, SOCK_STREAM, 0), 0);
    ASSERT_EQ(qemSockSetSecureMode(h, 2), 0);
    void *first = h->pvSSL;
    EXPECT_EQ(h->nState & QEM_SOCK_STATE_SSL_SESSION, QEM_SOCK_STATE_SSL_SESSION);
    EXPECT_EQ(qemSockSetSecureMode(h, 1), QEM_SOCK_E_NO_SSL);
    EXPECT_EQ(h->pvSSL, first);
    EXPECT_EQ(qemSockCloseSocket(h), 0);
  }));
}

TEST(SslBinding, TmpDhCallbackGivesTheSmallGroupOnlyForExactly512Bits) {
  EXPECT_EQ(0, isolated([] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    void *small = iTmpDHCallback(nullptr, 0, 512);
    void *large = iTmpDHCallback(nullptr, 0, 1024);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(small, large);
    for (int bits : {0, 511, 513, 768, 2048, 4096}) EXPECT_EQ(iTmpDHCallback(nullptr, 1, bits), large) << bits;
    EXPECT_EQ(iTmpDHCallback(nullptr, 1, 512), small);
  }));
}

std::string hex(const unsigned char *p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// The stored groups are safe primes: p and (p-1)/2 prime, as the openssl
// tool judges them, of exactly 512 and 1024 bits.
TEST(SslBinding, StoredDhGroupsAreSafePrimes) {
  SSLT_NEED_OPENSSL();
  struct {
    const unsigned char *prime;
    size_t size;
  } const groups[] = {{g_sslDh512Prime, sizeof g_sslDh512Prime}, {g_sslDh1024Prime, sizeof g_sslDh1024Prime}};
  EXPECT_EQ(g_sslDhGenerator, 2);
  for (const auto &grp : groups) {
    EXPECT_GE(grp.prime[0], 0x80);  // the top bit set: the full size
    std::vector<unsigned char> q(grp.prime, grp.prime + grp.size);
    ASSERT_EQ(q.back() & 1, 1);
    // (p - 1) / 2: clear the low bit, shift right by one.
    q.back() &= 0xFE;
    unsigned carry = 0;
    for (auto &b : q) {
      unsigned next = b & 1;
      b = static_cast<unsigned char>((b >> 1) | (carry << 7));
      carry = next;
    }
    for (const std::string &h : {hex(grp.prime, grp.size), hex(q.data(), q.size())}) {
      std::string out = sslt::run("openssl prime -hex " + h);
      EXPECT_NE(out.find(" is prime"), std::string::npos) << out;
    }
  }
}

}  // namespace
