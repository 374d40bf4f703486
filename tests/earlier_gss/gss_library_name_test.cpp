// Which library "libgss.so" loads: on the real backend the platform's own
// name (the GSS-API of the Kerberos libraries) even when the loader's path
// holds another "libgss.so" first; under an emulated root its "libraries"
// map still names a fake.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "child.h"
#include "disabled_body.h"
#include "emu_root.h"
#include "plat/plat_dl.h"
#include "plat/plat_root.h"

namespace {

// Re-run in a process whose loader path starts with a directory that holds
// another library under the name "libgss.so" (the scripted fake).
TEST(GssLibraryName, HostsOtherLibgssIsNotLoaded) {
  inqsupport::TempDir decoy("earlier_gssname_");
  ASSERT_EQ(symlink(FAKEGSS_PATH, (decoy / "libgss.so").c_str()), 0);
  EXPECT_TRUE(inqsupport::run_disabled_bodies("GssLibraryName.DISABLED_RealBackend", 1, [&] {
    setenv("LD_LIBRARY_PATH", decoy.path().c_str(), 1);
    unsetenv(PLAT_HOST_ROOT_ENV);
  }));
}

TEST(GssLibraryName, DISABLED_RealBackend) {
  char found[256] = {};
  void *h = plat_dlopen("libgss.so", 0, found, sizeof found);
  ASSERT_NE(h, nullptr) << plat_dlerror();
  EXPECT_STREQ(found, "libgssapi_krb5.so.2");
  EXPECT_NE(plat_dlsym(h, "gss_init_sec_context"), nullptr);
  EXPECT_EQ(plat_dlsym(h, "fakegss_stat"), nullptr);
  // The fixture holds: the system loader alone finds the other library.
  void *other = dlopen("libgss.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(other, nullptr) << "LD_LIBRARY_PATH did not reach the loader";
  EXPECT_NE(dlsym(other, "fakegss_stat"), nullptr);
  dlclose(other);
  plat_dlclose(h);
}

TEST(GssLibraryName, EmulatedRootMapNamesTheFake) {
  inqsupport::TempDir root("earlier_gssroot_");
  ASSERT_EQ(mkdir((root / ".plat").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root / "opt").c_str(), 0755), 0);
  std::ofstream(root / ".plat/host.json") << R"({ "libraries": { "libgss.so": "/opt/libfakegss.so" } })";
  ASSERT_EQ(symlink(FAKEGSS_PATH, (root / "opt/libfakegss.so").c_str()), 0);
  EXPECT_EQ(inqsupport::isolated([&] {
              inqsupport::HostRoot on(root.path());
              char found[512] = {};
              void *h = plat_dlopen("libgss.so", 0, found, sizeof found);
              ASSERT_NE(h, nullptr) << plat_dlerror();
              EXPECT_EQ(std::string(found), root / "opt/libfakegss.so");
              EXPECT_NE(plat_dlsym(h, "fakegss_stat"), nullptr);
            }),
            0);
}

}  // namespace
