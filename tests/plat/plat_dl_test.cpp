// Dynamic loading by name: the system loader, the emulated root's name map
// and library directories.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

int call_answer(void *h)
{
    void *sym = plat_dlsym(h, "plat_fixture_answer");
    if (sym == nullptr)
        return -1;
    int (*fn)(void);
    memcpy(&fn, &sym, sizeof fn);
    return fn();
}

TEST(PlatDl, RealLoaderAndErrors)
{
    char found[256] = "";
    void *h = plat_dlopen(PLAT_DL_FIXTURE, 0, found, sizeof found);
    ASSERT_NE(h, nullptr) << plat_dlerror();
    EXPECT_STREQ(found, PLAT_DL_FIXTURE);
    EXPECT_EQ(call_answer(h), 4242);
    EXPECT_EQ(plat_dlsym(h, "no_such_symbol_plat"), nullptr);
    EXPECT_NE(std::string(plat_dlerror()), "");
    EXPECT_EQ(plat_dlclose(h), 0);

    EXPECT_EQ(plat_dlopen("libno-such-plat.so", 0, nullptr, 0), nullptr);
    EXPECT_NE(std::string(plat_dlerror()), "");
}

TEST(PlatDl, EmulatedRootMapAndDirectories)
{
    plat_test::temp_root r;
    std::filesystem::create_directories(r.at("/usr/lib"));
    std::filesystem::create_directories(r.at("/opt/v"));
    std::filesystem::copy_file(PLAT_DL_FIXTURE, r.at("/usr/lib/libvendorhba.so"));
    std::filesystem::copy_file(PLAT_DL_FIXTURE, r.at("/opt/v/libmapped.so.1"));
    r.write("/.plat/host.json", R"({ "libraries": { "libHBAAPI.so": "/opt/v/libmapped.so.1" } })");
    r.on();

    char found[512];
    void *h = plat_dlopen("libvendorhba.so", PLAT_DL_LAZY | PLAT_DL_LOCAL, found, sizeof found);
    ASSERT_NE(h, nullptr) << plat_dlerror();
    EXPECT_EQ(std::string(found), r.at("/usr/lib/libvendorhba.so"));
    EXPECT_EQ(call_answer(h), 4242);
    plat_dlclose(h);

    h = plat_dlopen("libHBAAPI.so", 0, found, sizeof found);
    ASSERT_NE(h, nullptr) << plat_dlerror();
    EXPECT_EQ(std::string(found), r.at("/opt/v/libmapped.so.1"));
    plat_dlclose(h);

    // A host path is mapped too.
    h = plat_dlopen("/usr/lib/libvendorhba.so", 0, found, sizeof found);
    ASSERT_NE(h, nullptr) << plat_dlerror();
    EXPECT_EQ(std::string(found), r.at("/usr/lib/libvendorhba.so"));
    plat_dlclose(h);
}

// The multipath driver's library belongs to the host: under an emulated root
// only the root's copy counts. Loaded here by its path, the system loader
// would hand out this process's copy for the bare name (its soname).
TEST(PlatDl, DriverLibraryComesOnlyFromTheEmulatedRoot)
{
    void *own = ::dlopen(PLAT_DL_GLIM_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr) << ::dlerror();
    void *h = plat_dlopen("libglimpn.so", 0, nullptr, 0);
    EXPECT_NE(h, nullptr) << "without a root the system loader answers";
    if (h != nullptr)
        plat_dlclose(h);

    plat_test::temp_root r;
    std::filesystem::create_directories(r.at("/usr/lib"));
    r.on();
    EXPECT_EQ(plat_dlopen("libglimpn.so", 0, nullptr, 0), nullptr);
    EXPECT_NE(std::string(plat_dlerror()).find("No such file"), std::string::npos) << plat_dlerror();

    std::filesystem::copy_file(PLAT_DL_GLIM_FIXTURE, r.at("/usr/lib/libglimpn.so"));
    char found[512];
    h = plat_dlopen("libglimpn.so", 0, found, sizeof found);
    ASSERT_NE(h, nullptr) << plat_dlerror();
    EXPECT_EQ(std::string(found), r.at("/usr/lib/libglimpn.so"));
    EXPECT_EQ(call_answer(h), 4242);
    plat_dlclose(h);
    ::dlclose(own);
}

} // namespace
