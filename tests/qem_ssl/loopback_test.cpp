// The TLS layer against real OpenSSL peers on loopback: `openssl s_server`
// and `openssl s_client` children on ephemeral ports, certificates made by
// `openssl req`, names compared with `openssl x509 -nameopt compat`.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "opbsock_int.h"
#include "ssl_fixture.h"

namespace {

using inqsupport::isolated;

constexpr int kVerifyPeer = 0x01;  // SSL_VERIFY_PEER

std::vector<std::string> server(const std::string &cert, const std::string &key,
                                const std::vector<std::string> &extra = {}) {
  std::vector<std::string> argv = {"openssl", "s_server", "-4", "-accept", "0", "-naccept", "1",
                                   "-cert",   cert,       "-key", key};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sslt::haveOpenssl()) GTEST_SKIP() << "the openssl tool is not installed";
    ASSERT_TRUE(sslt::certs().ok) << "openssl req could not make the test certificates";
  }
};

// Our client to s_server: handshake, data both ways, our close notification.
TEST_F(Loopback, ClientToServerDataAndCloseNotification) {
  const auto &c = sslt::certs();
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    sslt::Peer peer(server(c.srv, c.srvKey));
    int port = peer.acceptPort();
    ASSERT_GT(port, 0) << peer.output();
    QEM_SOCKET_T h = sslt::connectTo(port);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
    ASSERT_EQ(qemSockSecureConnect(h), 0) << peer.output();
    EXPECT_EQ(h->nState & 0x30u, 0x30u);
    int n = 0;
    ASSERT_EQ(qemSockSend(h, "ping from client\n", 17, 0, &n), 0);
    EXPECT_EQ(n, 17);
    EXPECT_TRUE(peer.waitFor("ping from client")) << peer.output();
    peer.send("pong from server\n");
    EXPECT_NE(sslt::recvUntil(h, "pong from server\n").find("pong from server\n"), std::string::npos);
    // Our close notification ends the peer's only connection, and with it the peer.
    EXPECT_EQ(qemSockShutdown(h, SHUT_RDWR), 0);
    EXPECT_EQ(h->pvSSL, nullptr);
    EXPECT_EQ(h->nState & 0x30u, 0u);
    EXPECT_TRUE(peer.waitExit()) << peer.output();
    qemSockCloseSocket(h);
  }));
}

// s_client to our server: data both ways, then the peer's close
// notification (s_client sends it at the end of its input); a read sees the
// close as a failure with no bytes, and the shutdown does not send another.
TEST_F(Loopback, ServerToClientDataAndShutdown) {
  const auto &c = sslt::certs();
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    ASSERT_EQ(qemSockSecureSetFileUsage(nullptr, 1, c.srv.c_str()), 0);
    ASSERT_EQ(qemSockSecureSetFileUsage(nullptr, 2, c.srvKey.c_str()), 0);
    QEM_SOCKET_T listener = nullptr;
    ASSERT_EQ(qemSockSocket(&listener, AF_INET, SOCK_STREAM, 0), 0);
    struct sockaddr_in a = sslt::loopback(0);
    ASSERT_EQ(qemSockBind(listener, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(qemSockListen(listener, 1), 0);
    int port = 0;
    ASSERT_EQ(qemSockGetPort(listener, 0, &port), 0);
    sslt::Peer peer({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile", c.ca,
                     "-verify_return_error", "-quiet", "-no_ign_eof"});
    QEM_SOCKET_T h = nullptr;
    ASSERT_EQ(qemSockAccept(listener, nullptr, nullptr, &h), 0);
    ASSERT_EQ(qemSockSetSecureMode(h, 2), 0);
    ASSERT_EQ(qemSockSecureAccept(h), 0) << peer.output();
    EXPECT_EQ(h->nState & 0x30u, 0x30u);
    peer.send("hello server\n");
    EXPECT_NE(sslt::recvUntil(h, "hello server\n").find("hello server\n"), std::string::npos);
    int n = 0;
    ASSERT_EQ(qemSockSend(h, "hello client\n", 13, 0, &n), 0);
    EXPECT_TRUE(peer.waitFor("hello client")) << peer.output();
    // s_client did not see a verification failure of our certificate chain.
    EXPECT_EQ(peer.output().find("verify error"), std::string::npos) << peer.output();
    peer.closeInput();
    char buf[64];
    n = 99;
    EXPECT_EQ(qemSockRecv(h, buf, sizeof buf, 0, &n), QEM_SOCK_E_RECV);
    EXPECT_EQ(n, 0);
    ASSERT_NE(h->pvSSL, nullptr);
    EXPECT_NE(SSL_get_shutdown(static_cast<SSL *>(h->pvSSL)) & SSL_RECEIVED_SHUTDOWN, 0);
    EXPECT_EQ(qemSSLShutdown(h), 0);
    EXPECT_EQ(h->pvSSL, nullptr);
    EXPECT_EQ(h->nState & 0x30u, 0u);
    EXPECT_EQ(qemSSLShutdown(h), QEM_SOCK_E_NO_SSL);
    EXPECT_TRUE(peer.waitExit()) << peer.output();
    qemSockCloseSocket(h);
    qemSockCloseSocket(listener);
  }));
}

// Certificate data kinds 1-3 against the openssl tool's names of the same
// file; verification with the right and a wrong CA.
TEST_F(Loopback, CertificateDataAndVerification) {
  const auto &c = sslt::certs();
  const std::string subject = sslt::oracleName(c.srv, "subject");
  const std::string issuer = sslt::oracleName(c.srv, "issuer");
  ASSERT_EQ(subject, "/C=XX/O=org/CN=node7/OU=unit");
  struct {
    const char *what;
    std::string ca;
    int verify;
    int connectRc;
  } const cases[] = {
      {"right CA, verifying", c.ca, kVerifyPeer, 0},
      {"right CA, no verify mode", c.ca, 0, 0},
      {"wrong CA, verifying", c.wrongCa, kVerifyPeer, QEM_SOCK_E_CONNECT},
      {"wrong CA, no verify mode", c.wrongCa, 0, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(0, isolated([&] {
      std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
      ASSERT_EQ(qemSockSecureInit(), 0);
      ASSERT_EQ(qemSockSecureSetFileUsage(nullptr, 3, k.ca.c_str()), 0);
      ASSERT_EQ(qemSockSecureSetVerifyOptions(nullptr, k.verify), 0);
      ASSERT_EQ(qemSockSecureSetVerifyDepth(nullptr, 4), 0);
      sslt::Peer peer(server(c.srv, c.srvKey));
      int port = peer.acceptPort();
      ASSERT_GT(port, 0);
      QEM_SOCKET_T h = sslt::connectTo(port);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
      ASSERT_EQ(qemSockSecureConnect(h), k.connectRc);
      char buf[256];
      if (k.connectRc == 0 && k.ca == c.ca) {
        ASSERT_EQ(qemSockSecureGetCertData(h, 1, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "node7");
        ASSERT_EQ(qemSockSecureGetCertData(h, 2, buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf), subject);
        ASSERT_EQ(qemSockSecureGetCertData(h, 3, buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf), issuer);
        // Room for the terminator is needed.
        EXPECT_EQ(qemSockSecureGetCertData(h, 1, buf, 5), QEM_SOCK_E_BUFFER_TOO_SMALL);
        EXPECT_EQ(qemSockSecureGetCertData(h, 1, buf, 6), 0);
        EXPECT_EQ(qemSockSecureGetCertData(h, 2, buf, static_cast<int>(subject.size())),
                  QEM_SOCK_E_BUFFER_TOO_SMALL);
        EXPECT_EQ(qemSockSecureGetCertData(h, 4, buf, sizeof buf), QEM_SOCK_E_NOT_SUPPORTED);
      } else if (k.connectRc == 0) {
        // Accepted without verification, but its names are not trusted.
        EXPECT_EQ(qemSockSecureGetCertData(h, 1, buf, sizeof buf), QEM_SOCK_E_SSL_CN);
      }
      qemSockCloseSocket(h);
    }));
  }
}

// A verifying client accepts a certificate of the trusted CA only when it
// names the peer: the name the caller gave, else the address it connected
// to. Without verification (the default) the name is not looked at.
TEST_F(Loopback, VerifyingClientChecksThePeersName) {
  const auto &c = sslt::certs();
  constexpr int kUnset = -1;
  struct {
    const char *what;
    std::string cert, key;
    int verify;
    const char *name;
    int connectRc;
  } const cases[] = {
      {"address in the certificate", c.srv, c.srvKey, kVerifyPeer, nullptr, 0},
      {"host name in the certificate", c.srv, c.srvKey, kVerifyPeer, "node7", 0},
      {"address given, in the certificate", c.srv, c.srvKey, kVerifyPeer, "127.0.0.1", 0},
      {"another host name", c.srv, c.srvKey, kVerifyPeer, "node8", QEM_SOCK_E_CONNECT},
      {"another address", c.srv, c.srvKey, kVerifyPeer, "127.0.0.2", QEM_SOCK_E_CONNECT},
      {"certificate for another name, by address", c.evil, c.evilKey, kVerifyPeer, nullptr, QEM_SOCK_E_CONNECT},
      {"certificate for another name, by name", c.evil, c.evilKey, kVerifyPeer, "node7", QEM_SOCK_E_CONNECT},
      {"common name only, matching", c.evil, c.evilKey, kVerifyPeer, "evil.example", 0},
      {"not verifying", c.evil, c.evilKey, 0, nullptr, 0},
      {"verification left as it starts", c.evil, c.evilKey, kUnset, nullptr, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(0, isolated([&] {
      std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
      ASSERT_EQ(qemSockSecureInit(), 0);
      ASSERT_EQ(qemSockSecureSetFileUsage(nullptr, 3, c.ca.c_str()), 0);
      if (k.verify != kUnset) {
        ASSERT_EQ(qemSockSecureSetVerifyOptions(nullptr, k.verify), 0);
      }
      sslt::Peer peer(server(k.cert, k.key));
      int port = peer.acceptPort();
      ASSERT_GT(port, 0);
      QEM_SOCKET_T h = sslt::connectTo(port);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
      if (k.name != nullptr) {
        ASSERT_EQ(qemSockSecureSetPeerName(h, k.name), 0);
      }
      EXPECT_EQ(qemSockSecureConnect(h), k.connectRc);
      qemSockCloseSocket(h);
    }));
  }
}

TEST_F(Loopback, PeerNameNeedsASessionAndAName) {
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    QEM_SOCKET_T h = nullptr;
    ASSERT_EQ(qemSockSocket(&h, AF_INET, SOCK_STREAM, 0), 0);
    EXPECT_EQ(qemSockSecureSetPeerName(h, "node7"), QEM_SOCK_E_NO_SSL);
    ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
    EXPECT_EQ(qemSockSecureSetPeerName(h, ""), QEM_SOCK_E_INVALID_ARG);
    EXPECT_EQ(qemSockSecureSetPeerName(h, nullptr), QEM_SOCK_E_INVALID_ARG);
    EXPECT_EQ(qemSockSecureSetPeerName(h, "node7"), 0);
    qemSockCloseSocket(h);
  }));
}

// Common names of odd subjects, from a self-signed peer trusted as its own CA.
TEST_F(Loopback, CommonNameOnlyAtAComponentBoundary) {
  const auto &c = sslt::certs();
  struct {
    std::string cert, key;
    int rc;
    const char *cn;
  } const cases[] = {
      {c.spoof, c.spoofKey, 0, "real"},
      {c.noCn, c.noCnKey, QEM_SOCK_E_SSL_CN, ""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.cert);
    EXPECT_EQ(0, isolated([&] {
      std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
      ASSERT_EQ(qemSockSecureInit(), 0);
      ASSERT_EQ(qemSockSecureSetFileUsage(nullptr, 3, k.cert.c_str()), 0);
      sslt::Peer peer(server(k.cert, k.key));
      int port = peer.acceptPort();
      ASSERT_GT(port, 0);
      QEM_SOCKET_T h = sslt::connectTo(port);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
      ASSERT_EQ(qemSockSecureConnect(h), 0);
      char buf[256] = "";
      EXPECT_EQ(qemSockSecureGetCertData(h, 1, buf, sizeof buf), k.rc);
      if (k.rc == 0) {
        EXPECT_STREQ(buf, k.cn);
      }
      ASSERT_EQ(qemSockSecureGetCertData(h, 2, buf, sizeof buf), 0);
      EXPECT_EQ(std::string(buf), sslt::oracleName(k.cert, "subject"));
      qemSockCloseSocket(h);
    }));
  }
}

// Our client's TLS 1.2 handshake with an s_server that offers only the given
// suites: the connect answers rc, and on success the suite agreed is cipher.
void tls12Handshake(const char *serverCiphers, int rc, const char *cipher) {
  const auto &c = sslt::certs();
  sslt::Peer peer(server(c.srv, c.srvKey, {"-tls1_2", "-cipher", serverCiphers}));
  int port = peer.acceptPort();
  ASSERT_GT(port, 0) << peer.output();
  QEM_SOCKET_T h = sslt::connectTo(port);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
  ASSERT_EQ(qemSockSecureConnect(h), rc) << peer.output();
  if (cipher != nullptr) {
    SSL *s = static_cast<SSL *>(h->pvSSL);
    EXPECT_STREQ(SSL_CIPHER_get_name(SSL_get_current_cipher(s)), cipher);
    EXPECT_EQ(SSL_version(s), TLS1_2_VERSION);
  }
  qemSockCloseSocket(h);
}

// The registry's cipher list governs a TLS 1.2 handshake; without it the
// built-in list stands.
TEST_F(Loopback, RegistryCipherListGovernsTls12) {
  struct {
    const char *registry;  // null: not set
    const char *serverCiphers;
    int rc;
    const char *cipher;
  } const cases[] = {
      {"ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384", 0,
       "ECDHE-RSA-AES256-GCM-SHA384"},
      {"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-GCM-SHA384", QEM_SOCK_E_CONNECT, nullptr},
      {nullptr, "ECDHE-RSA-AES256-GCM-SHA384:AES128-SHA", 0, "AES128-SHA"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.serverCiphers);
    EXPECT_EQ(0, isolated([&] {
      std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
      if (k.registry != nullptr) {
        ASSERT_EQ(qemMemRegistrySet("OPENSSL_CIPHER_SUITE", 0, k.registry), 0);
      }
      ASSERT_EQ(qemSockSecureInit(), 0);
      tls12Handshake(k.serverCiphers, k.rc, k.cipher);
    }));
  }
}

// Whether the installed OpenSSL still offers the cipher suite (some builds
// have dropped the finite-field Diffie-Hellman ones).
bool opensslOffers(const char *suite) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_method());
  if (ctx == nullptr) return false;
  const bool ok = SSL_CTX_set_cipher_list(ctx, suite) == 1;
  SSL_CTX_free(ctx);
  ERR_clear_error();
  return ok;
}

// The built-in list leads with a DHE suite, which a server that offers only
// that suite gets.
TEST_F(Loopback, BuiltInCipherListReachesDhe) {
  if (!opensslOffers("DHE-RSA-AES128-SHA")) GTEST_SKIP() << "the installed OpenSSL has no DHE-RSA-AES128-SHA";
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    tls12Handshake("DHE-RSA-AES128-SHA", 0, "DHE-RSA-AES128-SHA");
  }));
}

}  // namespace

namespace {

// Certificate, key and CA files: what loads, and what fails with its code
// (an encrypted key fails at once; nothing prompts for its pass phrase).
TEST_F(Loopback, FileUsageKindsAndFailures) {
  const auto &c = sslt::certs();
  inqsupport::TempDir dir("qemssl_files");
  const std::string encKey = dir / "enc.key";
  ASSERT_EQ(system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes128 -pass pass:secret -out " +
                    encKey + " >/dev/null 2>&1")
                       .c_str()),
            0);
  const std::string missing = dir / "missing.pem";
  struct {
    int which;
    std::string path;
    int rc;
  } const cases[] = {
      {1, c.srv, 0},
      {2, c.srvKey, 0},
      {3, c.ca, 0},
      {4, dir.path(), 0},
      {1, missing, QEM_SOCK_E_SSL_ATTR},
      {2, encKey, QEM_SOCK_E_SSL_ATTR},
      {3, missing, QEM_SOCK_E_SSL_ATTR},
      {5, c.srv, QEM_SOCK_E_SSL_ATTR},
  };
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    ASSERT_EQ(qemSockSecureInit(), 0);
    for (const auto &k : cases)
      EXPECT_EQ(qemSockSecureSetFileUsage(nullptr, k.which, k.path.c_str()), k.rc) << k.which << " " << k.path;
    // Per session: certificate and key of that session only.
    QEM_SOCKET_T h = nullptr;
    ASSERT_EQ(qemSockSocket(&h, AF_INET, SOCK_STREAM, 0), 0);
    ASSERT_EQ(qemSockSetSecureMode(h, 2), 0);
    EXPECT_EQ(qemSockSecureSetFileUsage(h, 1, c.spoof.c_str()), 0);
    EXPECT_EQ(qemSockSecureSetFileUsage(h, 2, c.spoofKey.c_str()), 0);
    EXPECT_EQ(qemSockSecureSetFileUsage(h, 2, encKey.c_str()), QEM_SOCK_E_SSL_ATTR);
    qemSockCloseSocket(h);
  }));
}

// A private key that group or others may read is still loaded, and the
// trace warns of it; a key of mode 0600 loads without a word.
TEST_F(Loopback, SharedKeyFileIsWarnedOf) {
  const auto &c = sslt::certs();
  inqsupport::TempDir dir("qemssl_keymode");
  const std::string key = dir / "srv.key";
  const std::string log = dir / "trace.log";
  sslt::copyFile(c.srvKey, key);
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    std::fflush(stderr);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::dup2(fd, 2), 0);
    ::close(fd);
    ASSERT_EQ(qemSockSecureInit(), 0);
    qemSockTrcInit(QEM_TRC_WARN);
    for (mode_t mode : {0600, 0640, 0604}) {
      ASSERT_EQ(::chmod(key.c_str(), mode), 0);
      EXPECT_EQ(qemSockSecureSetFileUsage(nullptr, 2, key.c_str()), 0) << std::oct << mode;
    }
    std::fflush(stderr);
  }));
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("(mode 0600)"), std::string::npos) << text;
  EXPECT_NE(text.find("private key file " + key + " is open to group or others (mode 0640); it should be 0600"),
            std::string::npos) << text;
  EXPECT_NE(text.find("(mode 0604)"), std::string::npos) << text;
}

// OpenSSL's error texts, as the openssl tool gives them for the same codes;
// with every trace level on, a failing and a working handshake run as before.
TEST_F(Loopback, ErrorTextsAndFullTracing) {
  const auto &c = sslt::certs();
  const unsigned long codes[] = {0x0A000086UL, 0x0A00010BUL, 0x80000002UL};
  EXPECT_EQ(0, isolated([&] {
    std::unique_ptr<sslt::ShimRoot> root(sslt::shimReady());
    qemSockTrcInit(0xFF);
    ASSERT_EQ(qemSockSecureInit(), 0);
    for (unsigned long code : codes) {
      char hex[16];
      snprintf(hex, sizeof hex, "%08lX", code);
      std::string want = sslt::run(std::string("openssl errstr ") + hex);
      while (!want.empty() && want.back() == '\n') want.pop_back();
      char buf[256];
      EXPECT_EQ(std::string(qemSockSSLErrorToStr(code, buf, sizeof buf)), want);
    }
    for (const std::string &ca : {c.wrongCa, c.ca}) {
      ASSERT_EQ(qemSockSecureSetFileUsage(nullptr, 3, ca.c_str()), 0);
      ASSERT_EQ(qemSockSecureSetVerifyOptions(nullptr, kVerifyPeer), 0);
      sslt::Peer peer(server(c.srv, c.srvKey));
      int port = peer.acceptPort();
      ASSERT_GT(port, 0);
      QEM_SOCKET_T h = sslt::connectTo(port);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(qemSockSetSecureMode(h, 1), 0);
      // The wrong CA is loaded first; once the right one is added too, the chain verifies.
      EXPECT_EQ(qemSockSecureConnect(h), ca == c.ca ? 0 : QEM_SOCK_E_CONNECT);
      qemSockCloseSocket(h);
    }
  }));
}

}  // namespace
