// The authentication module's unload at the earlier level: the loaded GSS
// library is closed, its path's storage goes back, and Kerberos
// operations afterwards answer "library not found" instead of calling into
// the closed library.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "emu_root.h"
#include "qem/qem_auth.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem_int.h"

// The handles the process closes: the fake library holds a unique symbol,
// so the loader keeps it mapped after its last close, and the close itself
// is what shows.
namespace {
// Never destroyed: the runtime's own unload closes libraries at exit.
std::vector<void *> &g_closed = *new std::vector<void *>;
}

extern "C" int dlclose(void *handle) {
  using Close = int (*)(void *);
  static Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  g_closed.push_back(handle);
  return real(handle);
}

namespace {

constexpr int kNoLibrary = 700005004;

// The loader's handle of the fake library, or null while it is not loaded.
void *fakeHandle() {
  void *h = dlopen(FAKEGSS_PATH, RTLD_LAZY | RTLD_NOLOAD);
  if (h != nullptr) {
    dlclose(h);
    g_closed.pop_back();
  }
  return h;
}

size_t stringBlocks() {
  size_t blocks = 0;
  iqemMemUsage(QEM_MEMCLASS_STRING, &blocks, nullptr);
  return blocks;
}

TEST(GssUnload, ClosesTheLibraryAndFreesItsPath) {
  EXPECT_EQ(inqsupport::isolated([] {
              inqsupport::TempDir dir{"earlier_gss_unload_"};
              // A directory name long enough that the library's path does
              // not fit a text's inline buffer: its storage is a block.
              const std::string sub = "opt/" + std::string(120, 'l');
              mkdir((dir / "opt").c_str(), 0755);
              mkdir((dir / sub).c_str(), 0755);
              mkdir((dir / ".plat").c_str(), 0755);
              std::ofstream(dir / ".plat/host.json")
                  << R"({ "libraries": { "libgss.so": "/)" << sub << R"(/libfakegss.so" } })";
              ASSERT_EQ(symlink(FAKEGSS_PATH, (dir / sub + "/libfakegss.so").c_str()), 0);
              inqsupport::HostRoot on(dir.path());

              ASSERT_EQ(qemLibInit(), 0);
              ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 0), 0);
              ASSERT_EQ(fakeHandle(), nullptr);
              const size_t before = stringBlocks();
              char buf[64];
              qemPortGSSAPIErrorToStr(0x70000, buf, sizeof buf, QEM_REI_GSS_MAJOR);
              ASSERT_STREQ(buf, "fake major 458752");
              void *const loaded = fakeHandle();
              ASSERT_NE(loaded, nullptr);
              ASSERT_EQ(stringBlocks(), before + 1);

              // The runtime's unload of the module, as at process end.
              g_closed.clear();
              EXPECT_EQ(iqemAuthInit(QEM_HOOK_UNLOAD), 0);
              EXPECT_EQ(g_closed, std::vector<void *>{loaded});
              EXPECT_EQ(stringBlocks(), before);

              char *text = nullptr;
              EXPECT_EQ(qemGetServiceName("host", &text), kNoLibrary);
              EXPECT_EQ(text, nullptr);
              void *creds = nullptr;
              EXPECT_EQ(qemGetServerCreds("host@svc.example", &creds), kNoLibrary);
              qemPortGSSAPIErrorToStr(0x70000, buf, sizeof buf, QEM_REI_GSS_MAJOR);
              EXPECT_STREQ(buf, "");
              // A second unload finds nothing left to release.
              EXPECT_EQ(iqemAuthInit(QEM_HOOK_UNLOAD), 0);
              EXPECT_EQ(g_closed.size(), 1u);
              EXPECT_EQ(stringBlocks(), before);
            }),
            0);
}

// A library that failed to load leaves nothing open, and the unload is
// quiet about it.
TEST(GssUnload, AfterAFailedLoadNothingIsClosed) {
  EXPECT_EQ(inqsupport::isolated([] {
              inqsupport::TempDir dir{"earlier_gss_unload_"};
              mkdir((dir / ".plat").c_str(), 0755);
              std::ofstream(dir / ".plat/host.json") << R"({ "libraries": { "libgss.so": "/opt/none.so" } })";
              inqsupport::HostRoot on(dir.path());
              ASSERT_EQ(qemLibInit(), 0);
              ASSERT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 0), 0);
              char *text = nullptr;
              EXPECT_NE(qemGetServiceName("host", &text), 0);
              g_closed.clear();
              EXPECT_EQ(iqemAuthInit(QEM_HOOK_UNLOAD), 0);
              EXPECT_TRUE(g_closed.empty());
              EXPECT_EQ(qemGetServiceName("host", &text), kNoLibrary);
            }),
            0);
}

}  // namespace
