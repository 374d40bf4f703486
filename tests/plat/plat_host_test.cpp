// Host facts from the emulated root's host.json and from the real host;
// the scheduling-class request.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

TEST(PlatHost, EmulatedFactsComeFromHostJson)
{
    plat_test::temp_root r;
    r.write("/.plat/host.json", R"({ "sysname": "SunOS", "nodename": "demohost", "release": "5.10",
      "version": "Generic_147148-26", "machine": "i86pc", "hostid": "83f2a1c0",
      "architecture": "i386", "user": "operator" })");
    r.on();
    struct utsname u;
    ASSERT_EQ(plat_uname(&u), 0);
    EXPECT_STREQ(u.sysname, "SunOS");
    EXPECT_STREQ(u.nodename, "demohost");
    EXPECT_STREQ(u.release, "5.10");
    EXPECT_STREQ(u.version, "Generic_147148-26");
    EXPECT_STREQ(u.machine, "i86pc");
    EXPECT_EQ(plat_gethostid(), 0x83f2a1c0ul);

    char buf[64];
    // Decimal of 0x83f2a1c0, from python3: int('83f2a1c0', 16)
    EXPECT_EQ(plat_sysinfo(PLAT_SI_HW_SERIAL, buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "2213716416");
    EXPECT_EQ(plat_sysinfo(PLAT_SI_ARCHITECTURE, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "i386");
    EXPECT_EQ(plat_sysinfo(PLAT_SI_PLATFORM, buf, sizeof buf), 6); // falls back to machine
    EXPECT_STREQ(buf, "i86pc");
    // A short buffer gets a cut, terminated value and the full size back.
    char small[4];
    EXPECT_EQ(plat_sysinfo(PLAT_SI_RELEASE, small, sizeof small), 5);
    EXPECT_STREQ(small, "5.1");
    EXPECT_EQ(plat_sysinfo(PLAT_SI_SYSNAME, nullptr, 0), 6);
    errno = 0;
    EXPECT_EQ(plat_sysinfo(12345, buf, sizeof buf), -1);
    EXPECT_EQ(errno, EINVAL);

    ASSERT_EQ(plat_effective_user(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "operator");
    errno = 0;
    EXPECT_EQ(plat_effective_user(small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);
    ASSERT_EQ(plat_user_name(geteuid(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "operator");
}

TEST(PlatHost, SerialAloneGivesTheHostIdAndMissingFactsAreReal)
{
    plat_test::temp_root r;
    r.write("/.plat/host.json", R"({ "hw_serial": "305419896" })");
    r.on();
    EXPECT_EQ(plat_gethostid(), 0x12345678ul);
    struct utsname mine, real;
    ASSERT_EQ(plat_uname(&mine), 0);
    ASSERT_EQ(uname(&real), 0);
    EXPECT_STREQ(mine.sysname, real.sysname);
    EXPECT_STREQ(mine.nodename, real.nodename);
}

TEST(PlatHost, BootTime)
{
    // The real boot time is the "btime" line of /proc/stat, read here by the shell.
    std::string real;
    FILE *p = popen("awk '/^btime /{print $2}' /proc/stat", "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    if (fgets(line, sizeof line, p) != nullptr)
        real = line;
    pclose(p);
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(plat_boot_time(), std::stoll(real));

    struct Case {
        const char *json;
        long long want;
    };
    const Case cases[] = {
        {R"({ "boottime": "1798675200" })", 1798675200LL},
        {R"({ "boottime": "12x" })", -1},
        {R"({ "boottime": "-5" })", -1},
        {R"({ "hostid": "1" })", std::stoll(real)}, // not named: the real value
    };
    for (const auto &c : cases) {
        plat_test::temp_root r;
        r.write("/.plat/host.json", c.json);
        r.on();
        EXPECT_EQ(plat_boot_time(), c.want) << c.json;
    }
}

TEST(PlatHost, RealHost)
{
    char buf[256];
    ASSERT_GT(plat_sysinfo(PLAT_SI_HW_SERIAL, buf, sizeof buf), 1);
    EXPECT_EQ(std::to_string(static_cast<unsigned long>(gethostid()) & 0xFFFFFFFFul), buf);
    ASSERT_EQ(plat_user_name(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "root");
    errno = 0;
    EXPECT_EQ(plat_set_sched_class(0, "RT", 10), -1);
    EXPECT_EQ(errno, ENOTSUP);
}

} // namespace
