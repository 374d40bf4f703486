// zubhba_realapi_test.cpp - Debian's real common HBA API library with the
// fake vendor library behind it. The common library reads the fixed path
// /etc/hba.conf, so the test runs in a private mount namespace whose
// /etc/hba.conf (bind-mounted) names the fake. Skipped where the machine
// has no common library installed or no mount namespace to give.

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "hba_test_util.h"

using namespace hbatest;

namespace {

bool write_text(const std::string &path, const std::string &text)
{
    std::ofstream f(path);
    f << text;
    return static_cast<bool>(f);
}

// Whether the machine has the common library installed: its configuration
// file, and a library of that name the loader finds.
bool common_library_installed()
{
    if (::access("/etc/hba.conf", F_OK) != 0)
        return false;
    void *h = ::dlopen("libHBAAPI.so", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr)
        return false;
    ::dlclose(h);
    return true;
}

// In this (forked) process: a private mount namespace in which mounts stay.
bool private_mounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        write_text("/proc/self/setgroups", "deny");
        if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return false;
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In this (forked) process: /etc/hba.conf replaced by conf, privately.
bool private_hba_conf(const std::string &conf)
{
    return private_mounts() && ::mount(conf.c_str(), "/etc/hba.conf", nullptr, MS_BIND, nullptr) == 0;
}

TEST(RealHbaApi, CommonLibraryWithTheFakeVendorLibraryBehindIt)
{
    TempDir dir;
    std::string conf = dir / "hba.conf";
    std::string desc = dir / "hba.json";
    write_file(conf, std::string("# private configuration of the test\ncom.fakehba\t") +
                         FAKEHBA_PATH + "\n");
    write_file(desc, kTwoAdapters);
    if (!common_library_installed())
        GTEST_SKIP() << "the common HBA API library is not installed";
    if (zubtest::in_child([] { return private_mounts() ? 0 : 1; }) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    int rc = zubtest::in_child([&]() -> int {
        if (!private_hba_conf(conf)) {
            ADD_FAILURE() << "the private /etc/hba.conf could not be put in place";
            return 1;
        }
        ::unsetenv(PLAT_HOST_ROOT_ENV); // the real host: the common library by default
        ::unsetenv("ZUB_SNIA_USE_HBA_API_LIBRARY");
        ::setenv("FAKEHBA_DESC", desc.c_str(), 1);
        plat_reinit();

        T_ZUB_ARRAY_LIST list{};
        T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
        EXPECT_EQ(ZUB_CreateHBAList(&list, &o, nullptr), 0);
        expect_consistent(list);
        EXPECT_EQ(list.count, 2);
        if (list.count == 2) {
            T_ZUB_HBA *a = hbas(list)[0];
            EXPECT_STREQ(a->hba_name, "com.fakehba-0");
            EXPECT_STREQ(a->host_wwn, "200000E08B000001");
            EXPECT_EQ(a->port_count, 2);
            if (a->port_count == 2) {
                EXPECT_EQ(a->ports[0]->port_type, 3u);       // NPORT
                EXPECT_EQ(a->ports[0]->port_speed, 8u);      // 4GBIT
                EXPECT_EQ(a->ports[1]->port_state, 5u);      // LINKDOWN
                EXPECT_EQ(a->ports[1]->port_speed, 0x8000u); // not negotiated
                EXPECT_EQ(a->ports[0]->mapping_count, 3);
                if (a->ports[0]->mapping_count == 3) {
                    EXPECT_STREQ(a->ports[0]->mappings[2].os_device_name, "/dev/rdsk/c2t1d0s2");
                }
            }
            EXPECT_EQ(hbas(list)[1]->ports[0]->port_type, 10u); // PTP
        }
        // The look-up over what the real library gave.
        T_ZUB_TARGET_MAPPING_LOOKUP q{};
        std::snprintf(q.device_path, sizeof q.device_path, "/dev/rdsk/c2t0d1s2");
        EXPECT_EQ(ZUB_LookupTargetMapping(&list, &q), 0);
        EXPECT_EQ(q.hba_port_wwn[0], 0x21);
        EXPECT_EQ(q.target_port_wwn[7], 0xC3);
        EXPECT_EQ(ZUB_DestroyHBAList(&list), 0);

        // The self-test of the common library reports the fake's adapters.
        FILE *f = std::tmpfile();
        EXPECT_EQ(ZUB_SNIA_Test(f, ZUB_SNIA_TEST_HBA_API), 0);
        std::rewind(f);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        EXPECT_NE(text.find("library status:         loaded\n"), std::string::npos) << text;
        EXPECT_NE(text.find("number of adapters:     2\n"), std::string::npos) << text;
        EXPECT_NE(text.find("HBA_STATUS_OK (0) com.fakehba-1\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Fake HBA Vendor ") + FAKEHBA_PATH), std::string::npos)
            << text;
#if defined(__SANITIZE_ADDRESS__)
        // The child ends without the exit-time leak check: run it here, so
        // that what the real library and the binding leave behind shows.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
