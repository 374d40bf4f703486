/*
 * zub_util.h - text helpers, character-set hooks, time, sleeps, ids and
 * the sort helper of the library core.
 */
#ifndef ZUB_UTIL_H
#define ZUB_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* First occurrence of pattern (pattern_length bytes) within the first
 * length bytes of buffer, or null (also for null arguments or a
 * non-positive pattern length). Bytes may include NULs. */
char *strstrBuff(const char *buffer, int length, const char *pattern, int pattern_length);

/* Character-set hooks for text fields of array records and their headers
 * (direction 1 sent to the array, 2 received). The host speaks ASCII, so
 * they leave the buffer unchanged. Return 0. */
int sutil_handle_ebcdic(void *buffer, int length, int direction);
int sutil_handle_ebcdic_headers(void *buffer, int length, int direction);

/* Convert count EBCDIC bytes to ASCII into out (count bytes, no terminator
 * added) through the runtime's code-page conversion. 0, or -105 for null
 * arguments. */
int sutl_ebcdic2ascii(const void *ebcdic, char *out, int count);

/* The host time in seconds. */
time_t GetTimeSec(void);

/* Local time as "MM/DD/YYYY HH:MM:SS.mmm" into out, which must hold
 * ZUB_TIME_PRECISE_SIZE bytes (terminated). */
#define ZUB_TIME_PRECISE_SIZE 24
void getQrvTimePrecise(char *out);

/* Today's local date "%m/%d/%y" / the local time "%H:%M:%S": exactly 8
 * characters into out, no terminator. */
void Get8CharDate(char *out);
void Get8CharTime(char *out);

/* The ctime text of *t (with its newline) into buf (128 bytes), or an empty
 * text on failure. Returns buf. */
#define ZUB_CTIME_SIZE 128
char *ZUB_ctime(const time_t *t, char *buf);

/* Thread-safe local time of *t (null = now) into *tm. Returns tm (null for
 * a null tm). */
struct tm *ZUB_localtime(const time_t *t, struct tm *tm);

/* Sleep whole seconds, resuming after interrupts. */
void ZUB_sleep(unsigned int seconds);
/* Sleep usec / 1000 milliseconds (rounded down). Returns 0. */
int SleepUsec(unsigned long usec);

int ZUB_getpid(void);
uint64_t ZUB_getthreadid(void);

/* Sort count elements of size bytes in place with compare. 0, -105 for
 * null arguments with count > 0, or -101 when the temporary element
 * buffer cannot be allocated (the array is left as it was). */
int eXZUB_qsort(void *base, size_t count, size_t size,
                int (*compare)(const void *, const void *), uint64_t ctx);

#ifdef __cplusplus
}
#endif
#endif
