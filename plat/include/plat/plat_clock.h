/*
 * plat_clock.h - the clock and the sleeps, with a virtual clock for tests.
 *
 * While a virtual clock is installed, both clocks read its time and every
 * sleep advances it by the requested amount at once (the sleeping thread
 * only yields the processor), so time budgets of minutes pass in
 * microseconds. Installing is process-wide.
 *
 * The sleeps sleep the whole time, resuming after interrupted waits.
 */
#ifndef PLAT_CLOCK_H
#define PLAT_CLOCK_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Wall-clock time in nanoseconds since 1970. */
int64_t plat_clock_realtime_ns(void);
/* Monotonic time in nanoseconds from an arbitrary start. */
int64_t plat_clock_monotonic_ns(void);
/* Wall-clock seconds since 1970. */
time_t plat_time(void);

void plat_sleep(unsigned int seconds);
void plat_sleep_ms(unsigned int ms);
void plat_sleep_us(uint64_t us);
void plat_sleep_ns(int64_t ns);

/*
 * Install the virtual clock. Its wall-clock time starts at start_ns (0: the
 * real time now); its monotonic time starts at the real monotonic time now.
 * Installing again restarts it.
 */
void plat_vclock_install(int64_t start_ns);
void plat_vclock_remove(void);
/* 1 while the virtual clock is installed. */
int plat_vclock_active(void);
/* Move the virtual clock on by ns (no effect when none is installed). */
void plat_vclock_advance(int64_t ns);

#ifdef __cplusplus
}
#endif
#endif
