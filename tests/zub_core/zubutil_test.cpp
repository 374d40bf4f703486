// Text helpers, time texts on the virtual clock, sleeps and the sort helper.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/plat_clock.h"
#include "zub/zub_util.h"

namespace {

// 2023-11-14 22:13:20.123 UTC (python: datetime.fromtimestamp(1700000000.123, utc)).
constexpr int64_t kWhen = 1700000000123456789LL;

// Fixes the time zone and the clock for the length of a scope, so the expected time texts do not
// depend on the machine. The destructor undoes both, even when a test leaves early through a
// failed assertion.
class UtcVirtualClock {
public:
    UtcVirtualClock()
    {
        const char *tz = std::getenv("TZ");
        // An unset TZ and an empty one mean different things, so the flag is kept apart from the
        // saved text. The text is copied before setenv, which may invalidate the pointer from
        // getenv.
        had_tz_ = tz != nullptr;
        if (had_tz_)
            saved_tz_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        plat_vclock_install(kWhen);
    }
    ~UtcVirtualClock()
    {
        plat_vclock_remove();
        if (had_tz_)
            ::setenv("TZ", saved_tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had_tz_;
    std::string saved_tz_;
};

// The sorted elements are themselves int pointers, so each argument is a pointer to a pointer.
// Comparing instead of subtracting avoids overflow.
int compare_ptr(const void *a, const void *b)
{
    int x = **static_cast<int *const *>(a);
    int y = **static_cast<int *const *>(b);
    return (x > y) - (x < y);
}

} // namespace

TEST(ZubUtil, StrstrBuff)
{
    // The zero byte in the middle shows that lengths rule and not terminators: "b\0c" is found at
    // offset 1. An empty pattern finds nothing, unlike with strstr.
    const char buf[] = {'a', 'b', '\0', 'c', 'd', 'a', 'b', 'x'};
    struct Case {
        int length;
        const char *pattern;
        int pattern_length;
        int expect; // offset, -1 none
    } cases[] = {
        {8, "ab", 2, 0},  {8, "bx", 2, 6}, {8, "b\0c", 3, 1}, {8, "cd", 2, 3},
        {7, "bx", 2, -1}, // the match would end past the length
        {8, "xy", 2, -1}, {2, "abc", 3, -1}, {8, "", 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expect);
        char *at = strstrBuff(buf, c.length, c.pattern, c.pattern_length);
        if (c.expect < 0)
            EXPECT_EQ(nullptr, at);
        else
            EXPECT_EQ(buf + c.expect, at);
    }
    EXPECT_EQ(nullptr, strstrBuff(nullptr, 8, "a", 1));
    EXPECT_EQ(nullptr, strstrBuff(buf, 8, nullptr, 1));
}

TEST(ZubUtil, CharacterSetHooks)
{
    char text[] = "ABC";
    // Both hooks report success and leave the text as it was.
    EXPECT_EQ(0, sutil_handle_ebcdic(text, 3, 1));
    EXPECT_EQ(0, sutil_handle_ebcdic_headers(text, 3, 2));
    EXPECT_STREQ("ABC", text);
    // "HELLO" in IBM-1047 (iconv -t IBM1047).
    const unsigned char ebcdic[] = {0xC8, 0xC5, 0xD3, 0xD3, 0xD6};
    // The sixth byte stays zero, because only five are converted, and it ends the string for the
    // comparison.
    char out[6] = {0};
    EXPECT_EQ(0, sutl_ebcdic2ascii(ebcdic, out, 5));
    EXPECT_STREQ("HELLO", out);
    EXPECT_EQ(-105, sutl_ebcdic2ascii(nullptr, out, 5));
}

TEST(ZubUtil, TimeTexts)
{
    UtcVirtualClock clock;
    EXPECT_EQ(1700000000, GetTimeSec());
    char precise[ZUB_TIME_PRECISE_SIZE];
    // The fraction is cut to whole milliseconds: 0.123456789 becomes .123.
    getQrvTimePrecise(precise);
    EXPECT_STREQ("11/14/2023 22:13:20.123", precise);
    char eight[9] = {0};
    // The marker behind the eight characters must survive, so neither function may write a
    // terminator. The comparison therefore takes nine bytes by count.
    eight[8] = '#';
    Get8CharDate(eight);
    EXPECT_EQ(std::string("11/14/23#"), std::string(eight, 9));
    Get8CharTime(eight);
    EXPECT_EQ(std::string("22:13:20#"), std::string(eight, 9));
    char ct[ZUB_CTIME_SIZE];
    time_t zero = 0;
    EXPECT_STREQ("Thu Jan  1 00:00:00 1970\n", ZUB_ctime(&zero, ct));
    // A null time gives an empty text and not a null pointer.
    EXPECT_STREQ("", ZUB_ctime(nullptr, ct));
    struct tm tm;
    time_t t = 1700000000;
    EXPECT_EQ(&tm, ZUB_localtime(&t, &tm));
    EXPECT_EQ(2023 - 1900, tm.tm_year);
    EXPECT_EQ(22, tm.tm_hour);
    EXPECT_EQ(nullptr, ZUB_localtime(&t, nullptr));
}

TEST(ZubUtil, SleepsOnTheVirtualClock)
{
    UtcVirtualClock clock;
    int64_t t0 = plat_clock_monotonic_ns();
    // The virtual clock moves by the full 600 seconds without the test having to wait for them.
    ZUB_sleep(600);
    int64_t t1 = plat_clock_monotonic_ns();
    EXPECT_EQ(600000000000LL, t1 - t0);
    // 2500999 microseconds are cut to 2500 milliseconds, so the clock moves by 2500000000 ns and
    // the last 999 microseconds are lost.
    EXPECT_EQ(0, SleepUsec(2500999)); // whole milliseconds: 2500
    int64_t t2 = plat_clock_monotonic_ns();
    EXPECT_EQ(2500000000LL, t2 - t1);
    EXPECT_EQ(0, SleepUsec(999)); // rounds down to nothing
    EXPECT_EQ(t2, plat_clock_monotonic_ns());
}

// The ids are the kernel's: the calling thread's own id on every thread
// (the main thread's equals the process id), and the process id of a
// forked child in the child, not one remembered from before the fork.
TEST(ZubUtil, Ids)
{
    EXPECT_EQ(::getpid(), ZUB_getpid());
    const uint64_t main_id = ZUB_getthreadid();
    EXPECT_EQ(main_id, static_cast<uint64_t>(::syscall(SYS_gettid)));
    EXPECT_EQ(main_id, static_cast<uint64_t>(::getpid()));
    uint64_t seen = 0, kernel = 0;
    std::thread t([&] {
        seen = ZUB_getthreadid();
        kernel = static_cast<uint64_t>(::syscall(SYS_gettid));
    });
    // The join must come before the two values are read, since the other thread writes them
    // without a lock.
    t.join();
    EXPECT_EQ(seen, kernel);
    EXPECT_NE(seen, main_id);
    // Pending output is written before the fork so the child starts with empty buffers. The child
    // leaves through _exit, which skips exit handlers and any further flushing.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(ZUB_getpid() == ::getpid() && ZUB_getthreadid() == static_cast<uint64_t>(::getpid()) ? 0 : 1);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ZubUtil, Sort)
{
    // The fixed seed gives the same values on every run.
    std::mt19937 rng(7);
    for (size_t n : {0u, 1u, 2u, 3u, 17u, 200u}) {
        SCOPED_TRACE(n);
        std::vector<int> values(n);
        for (auto &v : values)
            v = static_cast<int>(rng() % 50); // duplicates on purpose
        // The addresses are taken once values has its final size, since growing the vector would
        // leave them dangling.
        std::vector<int *> ptrs;
        for (auto &v : values)
            ptrs.push_back(&v);
        EXPECT_EQ(0, eXZUB_qsort(ptrs.data(), n, sizeof(int *), compare_ptr, 0));
        std::vector<int> sorted;
        for (int *p : ptrs)
            sorted.push_back(*p);
        // Sorting moved the pointers only, so values still has its first order and a sorted copy
        // serves as the reference.
        std::vector<int> want = values;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, sorted);
    }
    int *one = nullptr;
    // The count says two but there is one element, so a missing comparison function has to be
    // refused before any element is touched.
    EXPECT_EQ(-105, eXZUB_qsort(&one, 2, sizeof(int *), nullptr, 0));
}
