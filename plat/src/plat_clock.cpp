// plat_clock.cpp - the clock and the sleeps, and the virtual clock that
// tests install so that waits of minutes pass at once.
#include <errno.h>
#include <sched.h>
#include <time.h>

#include <atomic>

#include "plat/plat_clock.h"

namespace plat {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<int64_t> g_vreal_base{0}; // virtual wall-clock time at install
std::atomic<int64_t> g_vmono_base{0}; // virtual monotonic time at install
std::atomic<int64_t> g_voffset{0};    // time the virtual clock has moved on

int64_t read_clock(clockid_t id)
{
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace
} // namespace plat

extern "C" {

int64_t plat_clock_realtime_ns(void)
{
    if (plat::g_virtual.load())
        return plat::g_vreal_base.load() + plat::g_voffset.load();
    return plat::read_clock(CLOCK_REALTIME);
}

int64_t plat_clock_monotonic_ns(void)
{
    if (plat::g_virtual.load())
        return plat::g_vmono_base.load() + plat::g_voffset.load();
    return plat::read_clock(CLOCK_MONOTONIC);
}

time_t plat_time(void)
{
    return static_cast<time_t>(plat_clock_realtime_ns() / 1000000000);
}

void plat_sleep_ns(int64_t ns)
{
    if (ns <= 0)
        return;
    if (plat::g_virtual.load()) {
        plat::g_voffset.fetch_add(ns);
        sched_yield();
        return;
    }
    struct timespec req;
    req.tv_sec = static_cast<time_t>(ns / 1000000000);
    req.tv_nsec = static_cast<long>(ns % 1000000000);
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void plat_sleep(unsigned int seconds)
{
    plat_sleep_ns(static_cast<int64_t>(seconds) * 1000000000);
}

void plat_sleep_ms(unsigned int ms)
{
    plat_sleep_ns(static_cast<int64_t>(ms) * 1000000);
}

void plat_sleep_us(uint64_t us)
{
    const uint64_t cap = static_cast<uint64_t>(INT64_MAX / 1000);
    plat_sleep_ns(static_cast<int64_t>(us > cap ? cap : us) * 1000);
}

void plat_vclock_install(int64_t start_ns)
{
    plat::g_virtual.store(false);
    plat::g_voffset.store(0);
    plat::g_vreal_base.store(start_ns != 0 ? start_ns : plat::read_clock(CLOCK_REALTIME));
    plat::g_vmono_base.store(plat::read_clock(CLOCK_MONOTONIC));
    plat::g_virtual.store(true);
}

void plat_vclock_remove(void)
{
    plat::g_virtual.store(false);
}

int plat_vclock_active(void)
{
    return plat::g_virtual.load() ? 1 : 0;
}

void plat_vclock_advance(int64_t ns)
{
    if (plat::g_virtual.load() && ns > 0)
        plat::g_voffset.fetch_add(ns);
}

} // extern "C"
