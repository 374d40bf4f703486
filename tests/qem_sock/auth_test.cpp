// Caller identity and privilege: name kinds, host-qualified names, the group
// list, the name comparison and the privilege test, for root and for
// unprivileged users (forked children that drop their ids).
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_auth.h"
#include "qem/qem_str.h"
#include "sock_test_util.h"

namespace {

// Facts about this host from python3: node name, names of uid/gid 65534 and
// of gid 100, root's home directory, and whether getlogin works here.
struct HostFacts {
  std::string node, nobody, nogroup, group100, rootHome, rootPasswd;
  bool ok = false;
};

const HostFacts &facts() {
  static HostFacts f = [] {
    HostFacts h;
    bool ok = false;
    auto l = socktest::lines(socktest::runPython(
        "import os, pwd, grp\n"
        "print(os.uname().nodename)\n"
        "print(pwd.getpwuid(65534).pw_name)\n"
        "print(grp.getgrgid(65534).gr_name)\n"
        "print(grp.getgrgid(100).gr_name)\n"
        "print(pwd.getpwnam('root').pw_dir)\n"
        "print(pwd.getpwnam('root').pw_passwd)\n",
        "", &ok));
    if (ok && l.size() == 6) {
      h.rootPasswd = l[5];
      h.node = l[0];
      h.nobody = l[1];
      h.nogroup = l[2];
      h.group100 = l[3];
      h.rootHome = l[4];
      h.ok = true;
    }
    return h;
  }();
  return f;
}

bool loginKnown() {
  char buf[256];
  return getlogin_r(buf, sizeof buf) == 0;
}

std::string userName(int kind) {
  char buf[512];
  if (qemGetUserName(buf, sizeof buf, kind) != 0) return "<error>";
  return buf;
}

TEST(AuthCompare, Table) {
  struct Case {
    const char *name, *pattern;
    int rc;
  } cases[] = {
      {"H:node1\\jim", "H:node1\\jim", 0},
      {"H:node1\\jim", "H:NODE1\\*", 0},
      {"H:node1\\jim", "H:*\\jim", 0},
      {"H:node1\\jim", "jim", 0},
      {"H:node1\\jim", "*", 0},
      {"H:node1\\jim", "node1\\jim", QEM_AUTH_E_NAME_MISMATCH},  // pattern type D
      {"H:node1\\jim", "H:node1\\Jim", QEM_AUTH_E_NAME_MISMATCH},
      {"H:node1\\jim", "h:node1\\jim", 0},  // the type letter is upper-cased
      {"H:node1\\jim", "H:node2\\jim", QEM_AUTH_E_NAME_MISMATCH},
      {"H:node1\\jim", "D:node1\\jim", QEM_AUTH_E_NAME_MISMATCH},
      {"D:corp\\jim", "corp\\jim", 0},
      {"ab\\jim", "jim", QEM_AUTH_E_NAME_MISMATCH},  // "ab" is too short for a domain
      {"ab\\jim", "ab\\jim", 0},
      {"jim", "H:node1\\jim", QEM_AUTH_E_NAME_MISMATCH},
      {"jim", "*", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(qemCompareUserName(c.name, c.pattern), c.rc) << c.name << " vs " << c.pattern;
  EXPECT_EQ(qemCompareUserName(nullptr, "*"), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemCompareUserName("jim", nullptr), QEM_AUTH_E_INVALID_ARG);
}

TEST(AuthIdentity, Root) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root";
  ASSERT_TRUE(facts().ok) << "python3 is needed as the oracle";
  EXPECT_EQ(qemIsCallerPrivileged(0), 0);
  EXPECT_EQ(userName(QEM_USER_EFFECTIVE), "root");
  EXPECT_EQ(userName(QEM_USER_AUTH), "root");
  EXPECT_EQ(userName(QEM_USER_HOST_QUAL), "H:" + facts().node + "\\root");
  if (!loginKnown()) {
    EXPECT_EQ(userName(QEM_USER_LOGIN), "root");
  }

  QEM_STRING s;
  qemStrInit(&s);
  ASSERT_EQ(qemGetUserInfo("root", QEM_USERINFO_HOME, &s), 0);
  EXPECT_EQ(std::string(qemStrText(&s)), facts().rootHome);
  ASSERT_EQ(qemGetUserInfo("root", QEM_USERINFO_UID, &s), 0);
  EXPECT_STREQ(qemStrText(&s), "0");
  ASSERT_EQ(qemGetUserInfo("root", QEM_USERINFO_PASSWORD, &s), 0);
  EXPECT_EQ(std::string(qemStrText(&s)), facts().rootPasswd);
  ASSERT_EQ(qemGetUserInfo("root", QEM_USERINFO_LOGIN, &s), 0);
  EXPECT_STREQ(qemStrText(&s), "root");
  EXPECT_EQ(qemGetUserInfo("no-such-user-here", QEM_USERINFO_HOME, &s), QEM_AUTH_E_OS_CALL);
  EXPECT_EQ(qemGetUserInfo("root", 6, &s), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetUserInfo("root", QEM_USERINFO_HOME, nullptr), QEM_AUTH_E_INVALID_ARG);
  qemStrFree(&s);
}

TEST(AuthIdentity, BufferRules) {
  ASSERT_TRUE(facts().ok);
  char full[256];
  ASSERT_EQ(qemGetUserName(full, sizeof full, QEM_GROUP_HOST_QUAL), 0);
  EXPECT_EQ(std::string(full, 2 + facts().node.size() + 1), "H:" + facts().node + "\\");
  // One byte short: cut and terminated.
  std::vector<char> small(std::strlen(full));
  EXPECT_EQ(qemGetUserName(small.data(), static_cast<int>(small.size()), QEM_GROUP_HOST_QUAL),
            QEM_AUTH_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::string(small.data()), std::string(full, small.size() - 1));
  char buf[10];
  EXPECT_EQ(qemGetUserName(buf, 0, 1), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetUserName(nullptr, 10, 1), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetUserName(buf, sizeof buf, 10), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetUserName(buf, sizeof buf, -1), QEM_AUTH_E_INVALID_ARG);
  QEM_STRING s;
  qemStrInit(&s);
  EXPECT_EQ(qemGetGroupNames(&s, 8), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetGroupNames(nullptr, 9), QEM_AUTH_E_INVALID_ARG);
  qemStrFree(&s);
}

// Codes of the child checks: 0 all passed, else the number of the failed check.
int dropTo(uid_t uid, gid_t gid, const std::vector<gid_t> &groups) {
  if (setgroups(groups.size(), groups.data()) != 0) return 100;
  if (setgid(gid) != 0) return 101;
  if (setuid(uid) != 0) return 102;
  return 0;
}

TEST(AuthIdentity, UnprivilegedNobody) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  ASSERT_TRUE(facts().ok);
  const HostFacts f = facts();
  const bool login = loginKnown();
  int rc = socktest::inChild([&] {
    // Supplementary groups with the effective group among them, and 100.
    if (int e = dropTo(65534, 65534, {65534, 100, 65534})) return e;
    if (qemIsCallerPrivileged(0) != QEM_AUTH_E_NOT_PRIVILEGED) return 1;
    if (userName(QEM_USER_EFFECTIVE) != f.nobody) return 2;
    if (userName(QEM_USER_AUTH) != f.nobody) return 3;
    if (!login && userName(QEM_USER_LOGIN) != f.nobody) return 4;
    if (userName(QEM_GROUP_REAL) != f.nogroup) return 5;
    if (userName(QEM_GROUP_EFFECTIVE) != f.nogroup) return 6;
    if (userName(QEM_USER_HOST_QUAL2) != "H:" + f.node + "\\" + f.nobody) return 7;
    if (userName(QEM_GROUP_HOST_QUAL) != "H:" + f.node + "\\" + f.nogroup) return 8;
    QEM_STRING s;
    qemStrInit(&s);
    if (qemGetGroupNames(&s, 9) != 0) return 9;
    // The effective group once, first; then the others.
    std::string want = "H:" + f.node + "\\" + f.nogroup + ",H:" + f.node + "\\" + f.group100;
    if (want != qemStrText(&s)) return 10;
    qemStrFree(&s);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(AuthIdentity, UserWithoutPasswordEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  const bool login = loginKnown();
  int rc = socktest::inChild([&] {
    if (int e = dropTo(4711, 4712, {4712})) return e;
    if (userName(QEM_USER_EFFECTIVE) != "4711") return 1;
    if (userName(QEM_USER_AUTH) != "4711") return 2;
    if (!login && userName(QEM_USER_LOGIN) != "4711") return 3;
    if (!login && userName(QEM_USER_FULL_NAME) != "4711") return 4;  // no entry: the name stays
    if (userName(QEM_GROUP_EFFECTIVE) != "4712") return 5;
    if (qemIsCallerPrivileged(0) != QEM_AUTH_E_NOT_PRIVILEGED) return 6;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(AuthIdentity, SetUserIdRootIsPrivileged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  int rc = socktest::inChild([] {
    // Real user nobody, effective user root: what a set-user-id root program sees.
    if (setreuid(65534, 0) != 0) return 100;
    if (qemIsCallerPrivileged(0) != 0) return 1;
    if (userName(QEM_USER_EFFECTIVE) != "root") return 2;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(AuthStubs, NotSupportedHere) {
  char *out = nullptr;
  void *creds = nullptr;
  int dummy = 0;
  EXPECT_EQ(iqemAuthDisable(1), 1);
  EXPECT_EQ(qemUserAuthenticate(nullptr, "u", "p"), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthenticate(nullptr, "u", nullptr), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetServiceName(nullptr, nullptr), QEM_AUTH_E_NOT_SUPPORTED);  // switch set
  EXPECT_EQ(qemFreeServerCreds(nullptr), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthServer(nullptr, nullptr, nullptr, nullptr, nullptr), QEM_AUTH_E_NOT_SUPPORTED);

  EXPECT_EQ(iqemAuthDisable(0), 0);  // this host is not an old SunOS
  EXPECT_EQ(iqemAuthDisable(7), 0);  // read only
  EXPECT_EQ(qemGetServiceName("svc", &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemGetServiceName("svc", nullptr), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetServerCreds(nullptr, &creds), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemFreeServerCreds(nullptr), 700000901);
  EXPECT_EQ(qemFreeServerCreds(&dummy), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthClient("svc", nullptr, nullptr, &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthClient(nullptr, nullptr, nullptr, &out), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemUserAuthServer(&dummy, nullptr, "0a0b", nullptr, nullptr), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemUserAuthServer(&dummy, nullptr, "0a0b", nullptr, &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthServer(&dummy, nullptr, "0g0b", nullptr, &out), 700009001);  // bad hex comes back
  EXPECT_EQ(qemUserAuthServer(&dummy, nullptr, "", nullptr, &out), 700000900);
  EXPECT_EQ(qemMapSSCNameToRole("x", &dummy), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemValidateSSC("x"), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemGetSLCRole("x", &dummy), QEM_AUTH_E_NOT_SUPPORTED);
  char buf[64];
  EXPECT_STREQ(qemPortGSSAPIErrorToStr(5, buf, sizeof buf, 0), "GSSAPI error code not supported");
  EXPECT_EQ(iqemAuthDisable(1), 1);
}

}  // namespace
