// Kerberos operations over the scripted GSS-API library: the token
// exchange and its texts, the statuses mapped to the runtime's codes (the
// routine-error field masked), the contexts deleted, the switch, missing
// arguments, and a library without one of its calls.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "disabled_body.h"
#include "emu_root.h"
#include "qem/qem_auth.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_utils.h"

namespace {

// Drives the runtime's Kerberos calls against a GSS library whose answers come from FAKEGSS_
// environment variables and whose counters are read back through fakeStat. The GssFake suite loads
// that library once, under a FakeRoot that is gone before the first test runs, so its tests rely
// on the library staying loaded. SetUp puts the switch and most of the script back before each
// test. The load failure needs a process where nothing is loaded yet, so GssLoad runs its body in
// another one.
constexpr int kNoCheck = 700005013;
constexpr int kBadCreds = 700005015;
constexpr int kKerberos = 700005016;
constexpr int kNoLibrary = 700005004;

// The lookup goes through the process's global symbols, so it needs no library handle. When the
// symbol is not found the answer is -100, which differs from every count the tests expect, so the
// comparison fails instead of a null pointer being called.
long fakeStat(const char *what) {
  auto fn = reinterpret_cast<long (*)(const char *)>(dlsym(RTLD_DEFAULT, "fakegss_stat"));
  return fn != nullptr ? fn(what) : -100;
}

// An emulated root whose library map names the fake for "libgss.so".
struct FakeRoot {
  inqsupport::TempDir dir{"earlier_gss_"};
  // The map's path is relative to the emulated root, so the link goes under dir / "opt" and the
  // same map can serve either library. A constructor cannot use ASSERT_ macros, hence the abort
  // when the link fails.
  explicit FakeRoot(const char *lib) {
    mkdir((dir / ".plat").c_str(), 0755);
    mkdir((dir / "opt").c_str(), 0755);
    std::ofstream(dir / ".plat/host.json") << R"({ "libraries": { "libgss.so": "/opt/libfakegss.so" } })";
    if (symlink(lib, (dir / "opt/libfakegss.so").c_str()) != 0) abort();
  }
};

void freeText(char *p) {
  if (p) qemFreeF(p, __FILE__, __LINE__);
}

class GssFake : public ::testing::Test {
 protected:
  // Kerberos has to be switched on (preference 0) before the first operation. Both root and on are
  // locals: the emulated root is needed just for the load, and the tests then run without it.
  static void SetUpTestSuite() {
    qemLibInit();
    ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 0), 0);
    FakeRoot root(FAKEGSS_PATH);
    inqsupport::HostRoot on(root.dir.path());
    char buf[64];
    // The first operation loads the library through the map.
    qemPortGSSAPIErrorToStr(0x70000, buf, sizeof buf, QEM_REI_GSS_MAJOR);
    // 0x70000 is 7 x 65536 = 458752, so this text can come only from the fake and shows that the
    // map was followed.
    ASSERT_STREQ(buf, "fake major 458752");
  }
  // Tests leave values behind, such as the last FAKEGSS_NAME or the switch at 1, so each one
  // starts from a known script and with Kerberos enabled.
  void SetUp() override {
    unsetenv("FAKEGSS_FAIL");
    unsetenv("FAKEGSS_NAME");
    setenv("FAKEGSS_TOKEN", "0a1b2cff", 1);
    qemSetPreference(QEM_PREF_USER_AUTH, 0);
  }
};

// The client's four token bytes 0a 1b 2c ff become eight upper-case digits, and the same text is
// then handed to the server side, which must decode it to four bytes again.
TEST_F(GssFake, ClientTokenToServerUser) {
  char *hex = nullptr;
  ASSERT_EQ(qemUserAuthClient("host@svc.example", nullptr, nullptr, &hex), 0);
  ASSERT_NE(hex, nullptr);
  EXPECT_STREQ(hex, "0A1B2CFF");
  EXPECT_EQ(fakeStat("init_flags"), 4L) << "replay detection only, no mutual";
  EXPECT_EQ(fakeStat("import_len"), long(strlen("host@svc.example"))) << "the client's name length has no NUL";
  void *creds = nullptr;
  ASSERT_EQ(qemGetServerCreds("host@svc.example", &creds), 0);
  EXPECT_EQ(fakeStat("import_len"), long(strlen("host@svc.example")) + 1) << "the server's counts the NUL";
  // The realm moves in front of the user with a backslash between them. A name without '@' has no
  // realm and just gets the "D:" prefix.
  const struct {
    const char *name, *user;
  } names[] = {{"user@REALM", "D:REALM\\user"}, {"jim@EXAMPLE.COM", "D:EXAMPLE.COM\\jim"}, {"plain", "D:plain"}};
  for (const auto &n : names) {
    // The fake reads the name at each call, so one set of credentials serves all three rounds.
    setenv("FAKEGSS_NAME", n.name, 1);
    char *user = nullptr;
    ASSERT_EQ(qemUserAuthServer(creds, nullptr, hex, nullptr, &user), 0) << n.name;
    EXPECT_STREQ(user, n.user);
    EXPECT_EQ(fakeStat("accept_len"), 4);
    freeText(user);
  }
  // Checked while the credentials are still held: contexts and names must not wait for
  // qemFreeServerCreds to be released.
  EXPECT_EQ(fakeStat("contexts"), 0) << "every security context is deleted";
  EXPECT_EQ(fakeStat("names"), 0) << "every name is released";
  ASSERT_EQ(qemFreeServerCreds(creds), 0);
  EXPECT_EQ(fakeStat("creds"), 0);
  freeText(hex);
}

// A token of no bytes is still a success: the caller gets an allocated empty string, not null, and
// has to free it.
TEST_F(GssFake, EmptyTokenGivesAnEmptyText) {
  setenv("FAKEGSS_TOKEN", "", 1);
  char *hex = nullptr;
  ASSERT_EQ(qemUserAuthClient("svc@h", nullptr, nullptr, &hex), 0);
  ASSERT_NE(hex, nullptr);
  EXPECT_STREQ(hex, "");
  freeText(hex);
}

// Status words through each call that can fail: the routine error decides,
// calling errors and supplementary bits around it do not.
TEST_F(GssFake, StatusesMapToCodes) {
  // Each status is "major:minor". Only bits 16 to 23 of the major choose the code: 0x01070000
  // masks to 0x70000 and 0x0D0001 to 0x0D0000. The recorded detail is not masked, so 0x01070000 is
  // kept whole. For routine error 0x0D, the general failure, the minor is recorded instead.
  const struct {
    const char *status;
    int rc;
    int detail;  // the status recorded with the code
    int kind;
  } statuses[] = {
      {"0x70000:5", kBadCreds, 0x70000, QEM_DETAIL_GSS_MAJ},
      {"0xB0000:5", kBadCreds, 0xB0000, QEM_DETAIL_GSS_MAJ},
      {"0x01070000:5", kBadCreds, 0x01070000, QEM_DETAIL_GSS_MAJ},
      {"0x0D0000:0x96c73a8c", kKerberos, int(0x96c73a8cu), QEM_DETAIL_GSS_MIN},
      {"0x0D0001:7", kKerberos, 7, QEM_DETAIL_GSS_MIN},
      {"0x10000:5", kNoCheck, 0x10000, QEM_DETAIL_GSS_MAJ},
      {"0x90000:5", kNoCheck, 0x90000, QEM_DETAIL_GSS_MAJ},
  };
  void *creds = nullptr;
  // Acquired before any failure is scripted, because the accept and display rounds need working
  // credentials.
  ASSERT_EQ(qemGetServerCreds("svc@h", &creds), 0);
  for (const char *call : {"gss_init_sec_context", "gss_import_name", "gss_acquire_cred", "gss_accept_sec_context",
                           "gss_display_name"}) {
    for (const auto &s : statuses) {
      setenv("FAKEGSS_FAIL", (std::string(call) + ":" + s.status).c_str(), 1);
      // Without the clear, the error information read below could be left from the previous round.
      iqemThrdClearErr();
      int rc;
      char *out = nullptr;
      void *more = nullptr;
      const std::string c = call;
      // Picks the operation that reaches the scripted call. The token "0A0B" is valid hex, so
      // decoding cannot fail ahead of the GSS call.
      if (c == "gss_init_sec_context") {
        rc = qemUserAuthClient("svc@h", nullptr, nullptr, &out);
      } else if (c == "gss_import_name" || c == "gss_acquire_cred") {
        rc = qemGetServerCreds("svc@h", &more);
      } else {
        rc = qemUserAuthServer(creds, nullptr, "0A0B", nullptr, &out);
        EXPECT_EQ(out, nullptr);
      }
      EXPECT_EQ(rc, s.rc) << call << " " << s.status;
      int detail = 0, kind = -1;
      EXPECT_EQ(iqemThrdGetErrInfo(&detail, &kind, nullptr, 0), s.rc) << call << " " << s.status;
      EXPECT_EQ(detail, s.detail) << call << " " << s.status;
      EXPECT_EQ(kind, s.kind) << call << " " << s.status;
    }
  }
  unsetenv("FAKEGSS_FAIL");
  // In the gss_display_name rounds the context was already accepted when the failure came, so this
  // also covers cleanup on that path.
  EXPECT_EQ(fakeStat("contexts"), 0);
  EXPECT_EQ(qemFreeServerCreds(creds), 0);
}

TEST_F(GssFake, MissingArgumentsAndBadTexts) {
  char *out = nullptr;
  void *creds = nullptr;
  EXPECT_EQ(qemUserAuthClient(nullptr, nullptr, nullptr, &out), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemUserAuthClient("svc@h", nullptr, nullptr, nullptr), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetServerCreds(nullptr, &creds), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemGetServiceName(nullptr, &out), QEM_AUTH_E_INVALID_ARG);
  // Freeing null answers the main module's invalid-argument code, not the authentication module's.
  EXPECT_EQ(qemFreeServerCreds(nullptr), QEM_RC_MAIN_INVALID_ARG);
  ASSERT_EQ(qemGetServerCreds("svc@h", &creds), 0);
  EXPECT_EQ(qemUserAuthServer(nullptr, nullptr, "0A", nullptr, &out), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemUserAuthServer(creds, nullptr, "", nullptr, &out), QEM_RC_MAIN_NOMEM);
  // The expected code is taken from the decoder itself, and the ASSERT makes sure it is an error.
  // "ZZ" fails on its first digit, "0G1F" on its second.
  for (const char *bad : {"ZZ", "0G1F"}) {
    uint8_t b[4];
    uint32_t n = 0;
    const int want = qemUtilHexToBytes(b, uint32_t(strlen(bad) / 2), bad, 0, &n);
    ASSERT_NE(want, 0) << bad;
    EXPECT_EQ(qemUserAuthServer(creds, nullptr, bad, nullptr, &out), want) << bad;
  }
  EXPECT_EQ(qemFreeServerCreds(creds), 0);
}

// &creds is just a non-null pointer, not real credentials. That works because the switch is tested
// before the argument is used.
TEST_F(GssFake, SwitchAtOneRefusesKerberos) {
  ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 1), 0);
  char *out = nullptr;
  void *creds = nullptr;
  EXPECT_EQ(qemGetServiceName("host", &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemGetServerCreds("svc@h", &creds), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthClient("svc@h", nullptr, nullptr, &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthServer(&creds, nullptr, "0A", nullptr, &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemFreeServerCreds(&creds), QEM_AUTH_E_NOT_SUPPORTED);
}

// Kind 7 is the default credentials' Kerberos name while authentication is
// enabled, the host-qualified name while it is not.
TEST_F(GssFake, UserNameKind7) {
  setenv("FAKEGSS_DEFAULT_NAME", "jim@EXAMPLE.COM", 1);
  char buf[64];
  ASSERT_EQ(qemGetUserName(buf, sizeof buf, QEM_USER_HOST_QUAL), 0);
  EXPECT_STREQ(buf, "D:EXAMPLE.COM\\jim");
  // "D:EXAMPLE.COM\jim" needs 18 bytes with its NUL, so 8 are too few.
  EXPECT_EQ(qemGetUserName(buf, 8, QEM_USER_HOST_QUAL), QEM_AUTH_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 1), 0);
  ASSERT_EQ(qemGetUserName(buf, sizeof buf, QEM_USER_HOST_QUAL), 0);
  EXPECT_EQ(std::string(buf).compare(0, 2, "H:"), 0) << buf;
  unsetenv("FAKEGSS_DEFAULT_NAME");
}

// The host part: this host's name, or for a name without a domain the name
// of its first address.
TEST_F(GssFake, ServiceNameNamesThisHost) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // Several addresses can give several names, and any of them is accepted. Duplicates collapse in
  // the set.
  std::set<std::string> names;
  if (strchr(host, '.') != nullptr) {
    names.insert(host);
  } else {
    addrinfo *ai = nullptr;
    ASSERT_EQ(getaddrinfo(host, nullptr, nullptr, &ai), 0);
    for (addrinfo *p = ai; p; p = p->ai_next) {
      char n[NI_MAXHOST];
      if (getnameinfo(p->ai_addr, p->ai_addrlen, n, sizeof n, nullptr, 0, 0) == 0) names.insert(n);
    }
    freeaddrinfo(ai);
  }
  char *out = nullptr;
  ASSERT_EQ(qemGetServiceName("host", &out), 0);
  const std::string s = out;
  // Must stop the test here, since substr(5) throws on a shorter string.
  ASSERT_EQ(s.compare(0, 5, "host/"), 0) << s;
  EXPECT_EQ(names.count(s.substr(5)), 1u) << s;
  freeText(out);
}

// Run in a process of its own (below): the load fails once with the
// loader's code, and every later operation answers 700005004 at once.
TEST(GssLoad, DISABLED_MissingSymbol) {
  // A plain TEST without the GssFake fixture, whose suite setup would load the working library
  // first.
  qemLibInit();
  ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 0), 0);
  FakeRoot root(FAKEGSS_NOSYM_PATH);
  inqsupport::HostRoot on(root.dir.path());
  void *creds = nullptr;
  const int first = qemGetServerCreds("svc@h", &creds);
  // The loader's own code is left open; it only has to differ from success and from the code of
  // later calls.
  EXPECT_NE(first, 0);
  EXPECT_NE(first, kNoLibrary);
  char *out = nullptr;
  EXPECT_EQ(qemUserAuthClient("svc@h", nullptr, nullptr, &out), kNoLibrary);
  EXPECT_EQ(qemGetServerCreds("svc@h", &creds), kNoLibrary);
}

TEST(GssLoad, MissingSymbolFailsOnceThenAtOnce) {
  EXPECT_TRUE(inqsupport::run_disabled_bodies("GssLoad.DISABLED_MissingSymbol", 1));
}

}  // namespace
