/*
 * Keeps the files of the crypto tests under /tmp. The global environment points the install,
 * variable and lockbox directories at one temporary root before the first test and deletes it
 * after the last. A CryptTestStore redirects the lockbox to a directory of its own and drops the
 * cached host key on entry and exit, so no key carries over from one store to the next.
 */
#include "test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qem/qem_crypt_internal.h"
#include "qem/qem_file.h"

namespace {

std::string makeTempDir(const char *tag) {
  std::string t = std::string("/tmp/qem_crypt_") + tag + "_XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
  if (!mkdtemp(&t[0])) std::abort();
  return t;
}

void removeTree(const std::string &dir) {
  if (dir.size() > 5 && dir.compare(0, 5, "/tmp/") == 0) {
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
}

// The install and variable roots of the runtime, for the whole test run.
class RootsEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    root_ = makeTempDir("root");
    iqemFileSetInstallRoots((root_ + "/usr").c_str(), (root_ + "/var").c_str());
    iqemCryptSetLockboxDir((root_).c_str());
  }
  void TearDown() override {
    iqemCryptSetLockboxDir(nullptr);
    removeTree(root_);
  }

 private:
  std::string root_;
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new RootsEnv);

}  // namespace

CryptTestStore::CryptTestStore() : dir(makeTempDir("store")) {
  iqemCryptSetLockboxDir(dir.c_str());
  iqemCryptForgetHostKey();
}

CryptTestStore::~CryptTestStore() {
  iqemCryptForgetHostKey();
  removeTree(dir);
}

std::string readFileText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFileText(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}
