// Kerberos operations over the platform's GSS-API library (loaded as
// "libgss.so" through the platform loader's name map) against a throwaway
// realm on loopback: our client's token to our server, kind 7, and
// python3-gssapi on the other side in both directions.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "emu_root.h"
#include "oracle.h"
#include "qem/qem_auth.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"

namespace {

const char *const kService = "host/localhost@TEST.REALM";
const char *const kUser = "D:TEST.REALM\\user";

// A port on 127.0.0.1 that is free for both UDP and TCP right now.
int freePort() {
  for (int tries = 0; tries < 20; ++tries) {
    int t = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(t, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(t, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
      close(t);
      continue;
    }
    int u = socket(AF_INET, SOCK_DGRAM, 0);
    const bool ok = bind(u, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(u);
    close(t);
    if (ok) return ntohs(a.sin_port);
  }
  return -1;
}

std::string run(const std::string &cmd) {
  std::string out = inqsupport::oracle_output(cmd);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class KrbRealm : public ::testing::Test {
 protected:
  static inqsupport::TempDir *dir_;
  static pid_t kdc_;

  static void SetUpTestSuite() {
    dir_ = new inqsupport::TempDir("earlier_krb_");
    const std::string d = dir_->path();
    const int port = freePort();
    ASSERT_GT(port, 0);
    const std::string make =
        std::string("sh ") + EARLIER_KRB_TEST_DIR + "/make_realm.sh " + d + " " + std::to_string(port);
    ASSERT_EQ(std::system(make.c_str()), 0) << inqsupport::read_file(d + "/setup.log");
    setenv("KRB5_CONFIG", (d + "/krb5.conf").c_str(), 1);
    setenv("KRB5_KDC_PROFILE", (d + "/kdc.conf").c_str(), 1);
    setenv("KRB5_KTNAME", ("FILE:" + d + "/keytab").c_str(), 1);
    setenv("KRB5CCNAME", ("FILE:" + d + "/ccache").c_str(), 1);
    std::fflush(nullptr);
    kdc_ = fork();
    if (kdc_ == 0) {
      execlp("krb5kdc", "krb5kdc", "-n", "-r", "TEST.REALM", (char *)nullptr);
      _exit(127);
    }
    ASSERT_GT(kdc_, 0);
    // The KDC answers once it has bound its ports: kinit until it does
    // (bounded; each try is one request on loopback).
    bool ok = false;
    for (int i = 0; i < 100 && !ok; ++i) {
      ok = std::system("echo userpw | kinit user@TEST.REALM > /dev/null 2>&1") == 0;
      if (!ok) usleep(100 * 1000);
    }
    ASSERT_TRUE(ok) << inqsupport::read_file(d + "/kdc.log");
    qemLibInit();
    ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 0), 0);
  }

  static void TearDownTestSuite() {
    if (kdc_ > 0) {
      kill(kdc_, SIGTERM);
      waitpid(kdc_, nullptr, 0);
    }
    delete dir_;
  }

  // Our server's name for a token text.
  static std::string serverUser(const std::string &hex) {
    void *creds = nullptr;
    int rc = qemGetServerCreds(kService, &creds);
    if (rc != 0) return "creds " + std::to_string(rc);
    char *user = nullptr;
    rc = qemUserAuthServer(creds, nullptr, hex.c_str(), nullptr, &user);
    std::string out = rc == 0 ? user : "server " + std::to_string(rc);
    if (user) qemFreeF(user, __FILE__, __LINE__);
    qemFreeServerCreds(creds);
    return out;
  }

  static std::string clientToken() {
    char *hex = nullptr;
    const int rc = qemUserAuthClient(kService, nullptr, nullptr, &hex);
    if (rc != 0) return "client " + std::to_string(rc);
    std::string out = hex;
    qemFreeF(hex, __FILE__, __LINE__);
    return out;
  }
};

inqsupport::TempDir *KrbRealm::dir_ = nullptr;
pid_t KrbRealm::kdc_ = -1;

TEST_F(KrbRealm, ClientTokenToServer) {
  const std::string hex = clientToken();
  ASSERT_GT(hex.size(), 100u) << hex;
  EXPECT_EQ(serverUser(hex), kUser);
}

TEST_F(KrbRealm, UserNameKind7) {
  char buf[64];
  ASSERT_EQ(qemGetUserName(buf, sizeof buf, QEM_USER_HOST_QUAL), 0);
  EXPECT_STREQ(buf, kUser);
}

TEST_F(KrbRealm, PythonClientToOurServer) {
  const std::string hex = run(std::string("/usr/bin/python3 ") + EARLIER_KRB_TEST_DIR + "/gss_peer.py init " + kService);
  ASSERT_GT(hex.size(), 100u) << "python3-gssapi gave no token: " << hex;
  EXPECT_EQ(serverUser(hex), kUser);
}

TEST_F(KrbRealm, OurClientToPythonServer) {
  const std::string hex = clientToken();
  ASSERT_GT(hex.size(), 100u) << hex;
  const std::string name =
      run("echo " + hex + " | /usr/bin/python3 " + EARLIER_KRB_TEST_DIR + "/gss_peer.py accept");
  EXPECT_EQ(name, "user@TEST.REALM");
}

// A user part with an escaped at sign stays the user's: the realm is the
// one after the last unescaped at sign, both on our server's side and in
// kind 7 of the same credentials.
TEST_F(KrbRealm, EscapedAtSignStaysInTheUserPart) {
  const std::string kept = getenv("KRB5CCNAME");
  const std::string cc = "FILE:" + dir_->path() + "/ccache_evil";
  setenv("KRB5CCNAME", cc.c_str(), 1);
  const bool ok = std::system("echo evilpw | kinit 'evil\\@OTHER.REALM@TEST.REALM' > /dev/null 2>&1") == 0;
  std::string server, kind7;
  if (ok) {
    server = serverUser(clientToken());
    char buf[96];
    const int rc = qemGetUserName(buf, sizeof buf, QEM_USER_HOST_QUAL);
    kind7 = rc == 0 ? buf : "rc " + std::to_string(rc);
  }
  setenv("KRB5CCNAME", kept.c_str(), 1);
  ASSERT_TRUE(ok) << inqsupport::read_file(dir_->path() + "/setup.log");
  EXPECT_EQ(server, "D:TEST.REALM\\evil\\@OTHER.REALM");
  EXPECT_EQ(kind7, "D:TEST.REALM\\evil\\@OTHER.REALM");
}

TEST_F(KrbRealm, UnknownServiceHasNoCredentials) {
  char *hex = nullptr;
  const int rc = qemUserAuthClient("host/nowhere@TEST.REALM", nullptr, nullptr, &hex);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(hex, nullptr);
}

}  // namespace
