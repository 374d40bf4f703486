// qemUserAuthenticate through PAM (pam_wrapper and pam_matrix): right and
// wrong passwords, an unknown user, a refused account, missing arguments, a
// service directory without "login", and a conversation of two prompts.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "disabled_body.h"
#include "own_tmp.h"
#include "qem/qem_auth.h"
#include "qem/qem_main.h"
#include "qem_int.h"

namespace {

constexpr int kBadPassword = 700005012;
constexpr int kNoCheck = 700005013;

std::string g_base;  // the fixture directory of this run

// Set in the environment of the run under pam_wrapper: why this run has no
// /tmp of its own, or empty when it has one.
constexpr const char *kNoOwnTmpVar = "EARLIER_PAM_NO_OWN_TMP";

// pam_wrapper makes its configuration directory under a fixed name in /tmp
// (/tmp/pam.<one character>) and may leave it there: in the host's /tmp
// runs side by side take the same name, and the names run out over time.
// Each run of this program gets an empty tmpfs on /tmp of its own instead,
// shared by the processes it starts; it ends with them. Where the kernel
// gives no namespace for it, or where a file the run needs lies under /tmp
// itself, the run uses the host's /tmp (and says why).
std::string enterOwnTmp() {
  for (const char *path : {EARLIER_PAM_TEST_DIR, EARLIER_PAM_MATRIX, EARLIER_PAM_TWO_PROMPTS, EARLIER_PAM_WRAPPER,
                           EARLIER_ASAN_RUNTIME})
    if (std::strncmp(path, "/tmp/", 5) == 0) return std::string(path) + " lies under /tmp";
  const char *lsan = getenv("LSAN_OPTIONS");
  if (lsan != nullptr && std::strstr(lsan, "=/tmp/") != nullptr) return "LSAN_OPTIONS names a file under /tmp";
  const inqsupport::NsOutcome o = inqsupport::enter_private_tmp();
  if (o.result == inqsupport::NsResult::kFailed) {
    std::fprintf(stderr, "earlier_pam_tests: no /tmp of its own: %s\n", o.reason.c_str());
    std::exit(1);
  }
  return o.reason;
}

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// The service directories: "ok" with the matrix stack, "echo" whose module
// asks with echo on (the user name's prompt) as well, "none" empty.
void makeServiceDirs(const std::string &base) {
  const std::string pdb = base + "/passdb";
  writeFile(pdb, "user:password:login\nbob:secret:login\nalice:wonder:other\necho:echo:login\n");
  const std::string m = EARLIER_PAM_MATRIX;
  for (const char *d : {"ok", "none", "echo", "two"}) mkdir((base + "/" + d).c_str(), 0700);
  writeFile(base + "/ok/login", "auth required " + m + " passdb=" + pdb + "\naccount required " + m +
                                    " passdb=" + pdb + "\n");
  writeFile(base + "/two/login", std::string("auth required ") + EARLIER_PAM_TWO_PROMPTS +
                                     " password=password\naccount required " + m + " passdb=" + pdb + "\n");
  // The echo option makes pam_matrix prompt with echo on.
  writeFile(base + "/echo/login", "auth required " + m + " passdb=" + pdb + " echo\naccount required " + m +
                                      " passdb=" + pdb + "\n");
}

// Runs this program again under pam_wrapper, once, before the tests start.
struct Reexec {
  Reexec() {
    if (getenv("EARLIER_PAM_BASE") != nullptr) {
      g_base = getenv("EARLIER_PAM_BASE");
      owner_ = getenv("EARLIER_PAM_CHILD") == nullptr;
      return;
    }
    const std::string noOwnTmp = enterOwnTmp();
    if (!noOwnTmp.empty()) std::fprintf(stderr, "earlier_pam_tests: runs in the host's /tmp: %s\n", noOwnTmp.c_str());
    setenv(kNoOwnTmpVar, noOwnTmp.c_str(), 1);
    char tmpl[] = "/tmp/earlier_pam_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    g_base = tmpl;
    makeServiceDirs(g_base);
    std::string preload = EARLIER_ASAN_RUNTIME;
    if (!preload.empty()) preload += ":";
    preload += EARLIER_PAM_WRAPPER;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("PAM_WRAPPER", "1", 1);
    setenv("PAM_WRAPPER_DISABLE_DEEPBIND", "1", 1);
    setenv("PAM_WRAPPER_SERVICE_DIR", (g_base + "/ok").c_str(), 1);
    setenv("EARLIER_PAM_BASE", g_base.c_str(), 1);
    std::string lsan = getenv("LSAN_OPTIONS") != nullptr ? std::string(getenv("LSAN_OPTIONS")) + ":" : "";
    lsan += std::string("suppressions=") + EARLIER_PAM_TEST_DIR + "/lsan.supp";
    setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    std::ifstream f("/proc/self/cmdline");
    std::vector<std::string> args;
    std::string a;
    while (std::getline(f, a, '\0')) args.push_back(a);
    std::vector<char *> argv;
    for (auto &s : args) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    abort();
  }
  // The run under pam_wrapper (not the runs it starts) removes the fixture.
  ~Reexec() {
    if (owner_ && !g_base.empty()) {
      const std::string cmd = "rm -rf '" + g_base + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", g_base.c_str());
    }
  }
  bool owner_ = false;
} g_reexec;

class PamAuth : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qemLibInit(); }
};

// pam_wrapper takes its service directory when the process starts: the
// other directories are tried by this program again, running one of the
// disabled tests below, which must run to the end there.
::testing::AssertionResult runWithServices(const char *dir, const char *test) {
  return inqsupport::run_disabled_bodies(std::string("PamAuthIn.") + test, 1, [dir] {
    setenv("PAM_WRAPPER_SERVICE_DIR", (g_base + "/" + dir).c_str(), 1);
    setenv("EARLIER_PAM_CHILD", "1", 1);
  });
}

class PamAuthIn : public PamAuth {};

TEST_F(PamAuth, RunsUnderPamWrapper) {
  ASSERT_NE(getenv("PAM_WRAPPER"), nullptr);
  ASSERT_NE(std::string(getenv("LD_PRELOAD")).find("libpam_wrapper"), std::string::npos);
}

// The run's /tmp is a tmpfs of its own, holding this run's fixture.
TEST_F(PamAuth, RunsInATmpOfItsOwn) {
  const char *why = getenv(kNoOwnTmpVar);
  ASSERT_NE(why, nullptr);
  if (*why != '\0') GTEST_SKIP() << why;
  struct statfs fs {};
  ASSERT_EQ(statfs("/tmp", &fs), 0);
  EXPECT_EQ(fs.f_type, static_cast<decltype(fs.f_type)>(TMPFS_MAGIC));
  EXPECT_EQ(g_base.compare(0, 5, "/tmp/"), 0) << g_base;
  struct stat st {};
  EXPECT_EQ(stat((g_base + "/passdb").c_str(), &st), 0) << g_base;
}

TEST_F(PamAuth, PasswordsAndAccounts) {
  const struct {
    const char *user, *password;
    int rc;
  } cases[] = {
      {"user", "password", 0},
      {"bob", "secret", 0},
      {"user", "wrong", kBadPassword},
      {"user", "", kBadPassword},
      {"nobody-here", "password", kBadPassword},
      // The entry exists for another service only: refused.
      {"alice", "wonder", kBadPassword},
  };
  for (const auto &c : cases)
    EXPECT_EQ(qemUserAuthenticate(nullptr, c.user, c.password), c.rc) << c.user << "/" << c.password;
}

TEST_F(PamAuth, MissingArguments) {
  EXPECT_EQ(qemUserAuthenticate(nullptr, nullptr, "password"), QEM_AUTH_E_INVALID_ARG);
  EXPECT_EQ(qemUserAuthenticate(nullptr, "user", nullptr), QEM_AUTH_E_INVALID_ARG);
}

// A refused user name that carries a line break cannot write a trace line
// of its own: the error trace is one line with the break escaped.
TEST_F(PamAuth, ForgedUserNameStaysInOneTraceLine) {
  const std::string file = g_base + "/trace.log";
  iqemTraceSetup("error all", file.c_str());
  const char *forged = "mallory\nuser root authenticated";
  EXPECT_EQ(qemUserAuthenticate(nullptr, forged, "password"), kBadPassword);
  iqemTraceSetup(nullptr, nullptr);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Unable to authenticate user mallory\\nuser root authenticated, pam_authenticate()"),
            std::string::npos)
      << lines[0];
}

TEST_F(PamAuthIn, DISABLED_NoLoginStack) {
  EXPECT_EQ(qemUserAuthenticate(nullptr, "user", "password"), kNoCheck);
}

// A prompt with echo on is answered with the user name: the user "echo"
// whose stored password is "echo" passes whatever password is given.
TEST_F(PamAuthIn, DISABLED_Echo) {
  EXPECT_EQ(qemUserAuthenticate(nullptr, "echo", "anything"), 0);
  EXPECT_EQ(qemUserAuthenticate(nullptr, "user", "password"), kBadPassword);
}

// One conversation call with both prompts receives both answers.
TEST_F(PamAuthIn, DISABLED_TwoPrompts) {
  EXPECT_EQ(qemUserAuthenticate(nullptr, "user", "password"), 0);
  EXPECT_EQ(qemUserAuthenticate(nullptr, "user", "other"), kBadPassword);
}

TEST_F(PamAuth, NoLoginStackCannotStart) { EXPECT_TRUE(runWithServices("none", "DISABLED_NoLoginStack")); }
TEST_F(PamAuth, EchoedPromptGetsTheUserName) { EXPECT_TRUE(runWithServices("echo", "DISABLED_Echo")); }
TEST_F(PamAuth, TwoPromptsInOneConversation) { EXPECT_TRUE(runWithServices("two", "DISABLED_TwoPrompts")); }

TEST_F(PamAuth, SwitchOffLeavesPamWorking) {
  ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 1), 0);
  char *out = nullptr;
  EXPECT_EQ(qemGetServiceName("host", &out), QEM_AUTH_E_NOT_SUPPORTED);
  EXPECT_EQ(qemUserAuthenticate(nullptr, "user", "password"), 0);
}

}  // namespace
