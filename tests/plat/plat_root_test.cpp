// Path mapping of the emulated root and the rule for set-id processes.
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

struct map_case {
    const char *path;
    bool fixed;
};

// Fixed host paths and their neighbours that must stay where they are.
const map_case k_cases[] = {
    {"/dev", true},
    {"/dev/rdsk/c1t0d0s2", true},
    {"/devices/pci@0,0/pci1000,30@10/sd@0,0:c,raw", true},
    {"/kernel/drv/fp.conf", true},
    {"/kernel/drv/scsi_vhci.conf", true},
    {"/etc/hba.conf", true},
    {"/etc/iscsi.conf", true},
    {"/var/adm/messages", true},
    {"/usr/quintapi/shlib/libx.so", true},
    {"/var/zelapi/config/daemon_options", true},
    {"/usr/lib/libHBAAPI.so", true},
    {"/lib/libc.so.1", true},
    {"/opt/vendor/lib/libv.so", true},
    // not fixed
    {"/dev/null", false},
    {"/dev/urandom", false},
    {"/devicesX/a", false},
    {"/devx", false},
    {"/kernel/drvx", false},
    {"/kernel/genunix", false},
    {"/etc/hba.conf.bak", false},
    {"/etc/passwd", false},
    {"/var/adm/messages.0", false},
    {"/var/tmp/names.txt", false},
    {"/tmp/inquiry.log", false},
    {"names.txt", false},
    {"dev/rdsk/c1t0d0s2", false},
    {"/dev/rdsk/../../etc/shadow", false},
    {"/dev/..", false},
    {"", false},
};

TEST(PlatRoot, FixedPathsMapUnderTheRootAndUserPathsNever)
{
    plat_test::temp_root r;
    r.on();
    ASSERT_NE(plat_host_root(), nullptr);
    EXPECT_EQ(std::string(plat_host_root()), r.dir());
    for (const auto &c : k_cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plat_is_fixed_path(c.path), c.fixed ? 1 : 0);
        char out[4096];
        ASSERT_GE(plat_map_path(c.path, out, sizeof out), 0);
        EXPECT_EQ(std::string(out), c.fixed ? r.dir() + c.path : std::string(c.path));
    }
    // The dotted form "/dev/.." keeps its text; "..x" is a plain name.
    EXPECT_EQ(plat_is_fixed_path("/dev/..x"), 1);

    r.off();
    EXPECT_EQ(plat_host_root(), nullptr);
    char out[256];
    ASSERT_GE(plat_map_path("/dev/rdsk/c1t0d0s2", out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/rdsk/c1t0d0s2");
}

TEST(PlatRoot, MapPathBoundsAndBadRoots)
{
    plat_test::temp_root r;
    r.on();
    char small[8];
    errno = 0;
    EXPECT_EQ(plat_map_path("/dev/rdsk/c1t0d0s2", small, sizeof small), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(plat_map_path(nullptr, small, sizeof small), -1);

    // A root that is not a directory, or "/", leaves the real host in place.
    r.write("/file", "x");
    setenv("PLAT_HOST_ROOT", r.at("/file").c_str(), 1);
    plat_reinit();
    EXPECT_EQ(plat_host_root(), nullptr);
    setenv("PLAT_HOST_ROOT", "/nonexistent-plat-root", 1);
    plat_reinit();
    EXPECT_EQ(plat_host_root(), nullptr);
    setenv("PLAT_HOST_ROOT", "/", 1);
    plat_reinit();
    EXPECT_EQ(plat_host_root(), nullptr);
    r.off();
}

// In a child whose effective id differs from its real id the root is not
// taken. Needs root to change ids.
void expect_ignored_in_child(bool group)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int rc = group ? setresgid(0, 65534, 0) : setresuid(0, 65534, 0);
        if (rc != 0)
            _exit(2);
        plat_reinit();
        _exit(plat_host_root() == nullptr ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << (group ? "set-group-id" : "set-user-id");
}

TEST(PlatRoot, IgnoredWhenRealAndEffectiveIdsDiffer)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "changing ids needs root";
    plat_test::temp_root r;
    r.on();
    ASSERT_NE(plat_host_root(), nullptr); // root started directly: used
    expect_ignored_in_child(false);
    expect_ignored_in_child(true);
}

} // namespace
