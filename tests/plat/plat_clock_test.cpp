// The clock and the sleeps, and the virtual clock.
#include <thread>

#include <gtest/gtest.h>

#include "plat/plat_clock.h"

namespace {

int64_t real_mono()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

TEST(PlatClock, VirtualSleepsPassAtOnce)
{
    int64_t start_real = real_mono();
    plat_vclock_install(1700000000LL * 1000000000LL);
    ASSERT_EQ(plat_vclock_active(), 1);
    EXPECT_EQ(plat_time(), 1700000000);
    int64_t m0 = plat_clock_monotonic_ns();
    plat_sleep(600);
    plat_sleep_ms(1500);
    plat_sleep_us(250000);
    plat_sleep_ns(-5); // nothing
    plat_vclock_advance(3000000000LL);
    EXPECT_EQ(plat_clock_monotonic_ns() - m0, 600000000000LL + 1500000000LL + 250000000LL + 3000000000LL);
    EXPECT_EQ(plat_time(), 1700000000 + 604);
    // Sleeps from several threads all count.
    std::thread a([] { plat_sleep(10); });
    std::thread b([] { plat_sleep(20); });
    a.join();
    b.join();
    EXPECT_EQ(plat_time(), 1700000000 + 634);
    EXPECT_LT(real_mono() - start_real, 2000000000LL); // minutes of waits in well under the real seconds

    plat_vclock_remove();
    EXPECT_EQ(plat_vclock_active(), 0);
    EXPECT_GT(plat_time(), 1700000000 + 634); // back on the real clock (it is past 2023)
    plat_vclock_advance(1000); // no effect without a virtual clock
}

TEST(PlatClock, RealSleepSleepsTheWholeTime)
{
    int64_t t0 = plat_clock_monotonic_ns();
    plat_sleep_ms(30);
    EXPECT_GE(plat_clock_monotonic_ns() - t0, 30000000LL);
    int64_t r = plat_clock_realtime_ns();
    EXPECT_NEAR(static_cast<double>(r / 1000000000), static_cast<double>(time(nullptr)), 1.0);
}

} // namespace
