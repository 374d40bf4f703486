// zubutil.cpp - byte-order swaps, text helpers, character-set hooks, time,
// sleeps, ids and the sort helper.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "plat/plat_clock.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"
#include "zub/zub_endian.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

extern "C" {

uint16_t set_shortf(uint16_t v) { return __builtin_bswap16(v); }
uint32_t set_intf(uint32_t v) { return __builtin_bswap32(v); }
uint64_t set_longf(uint64_t v) { return __builtin_bswap64(v); }
uint16_t zub_endianize_int16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t zub_endianize_int32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t zub_endianize_int64(uint64_t v) { return __builtin_bswap64(v); }
int64_t zub_endianize_sint64(int64_t v)
{
    return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(v)));
}
uint32_t ZUBget_int(const void *p) { return get_be32(p); }

char *strstrBuff(const char *buffer, int length, const char *pattern, int pattern_length)
{
    if (buffer == nullptr || pattern == nullptr || pattern_length <= 0 || length < pattern_length)
        return nullptr;
    for (int i = 0; i + pattern_length <= length; ++i) {
        if (buffer[i] == pattern[0] &&
            std::memcmp(buffer + i, pattern, static_cast<size_t>(pattern_length)) == 0)
            return const_cast<char *>(buffer + i);
    }
    return nullptr;
}

int sutil_handle_ebcdic(void *buffer, int length, int direction)
{
    (void)buffer;
    (void)length;
    (void)direction;
    return 0;
}

int sutil_handle_ebcdic_headers(void *buffer, int length, int direction)
{
    (void)buffer;
    (void)length;
    (void)direction;
    return 0;
}

int sutl_ebcdic2ascii(const void *ebcdic, char *out, int count)
{
    if (ebcdic == nullptr || out == nullptr)
        return ZUB_NULL_PARMS;
    if (count <= 0)
        return 0;
    qemUtilEbcdicToAscii(out, ebcdic, static_cast<uint32_t>(count), QEM_EBCDIC_ZOS, 0);
    return 0;
}

time_t GetTimeSec(void) { return plat_time(); }

void getQrvTimePrecise(char *out)
{
    if (out == nullptr)
        return;
    int64_t ns = plat_clock_realtime_ns();
    time_t sec = static_cast<time_t>(ns / 1000000000);
    int ms = static_cast<int>((ns / 1000000) % 1000);
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    localtime_r(&sec, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d", tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    std::snprintf(out, ZUB_TIME_PRECISE_SIZE, "%.23s", text);
}

static void eight_chars(char *out, const char *format)
{
    if (out == nullptr)
        return;
    time_t now = plat_time();
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    localtime_r(&now, &tm);
    char text[32];
    size_t n = std::strftime(text, sizeof text, format, &tm);
    std::memset(out, ' ', 8);
    std::memcpy(out, text, n < 8 ? n : 8);
}

void Get8CharDate(char *out) { eight_chars(out, "%m/%d/%y"); }
void Get8CharTime(char *out) { eight_chars(out, "%H:%M:%S"); }

char *ZUB_ctime(const time_t *t, char *buf)
{
    if (buf == nullptr)
        return nullptr;
    buf[0] = '\0';
    if (t == nullptr)
        return buf;
    char text[64];
    if (ctime_r(t, text) != nullptr)
        std::snprintf(buf, ZUB_CTIME_SIZE, "%s", text);
    return buf;
}

struct tm *ZUB_localtime(const time_t *t, struct tm *tm)
{
    if (tm == nullptr)
        return nullptr;
    time_t when = t ? *t : plat_time();
    qemLocaltime(&when, tm);   // clears the record when the conversion fails
    return tm;
}

void ZUB_sleep(unsigned int seconds) { plat_sleep(seconds); }

int SleepUsec(unsigned long usec)
{
    plat_sleep_ms(static_cast<unsigned int>(usec / 1000));
    return 0;
}

int ZUB_getpid(void) { return qemGetPid(); }

uint64_t ZUB_getthreadid(void) { return static_cast<uint64_t>(qemThrdGetNumID()); }

int eXZUB_qsort(void *base, size_t count, size_t size,
                int (*compare)(const void *, const void *), uint64_t ctx)
{
    (void)ctx;
    if (count < 2)
        return 0;
    if (base == nullptr || compare == nullptr || size == 0)
        return ZUB_NULL_PARMS;
    auto *tmp = static_cast<unsigned char *>(
        qemMallocF(size, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__));
    if (tmp == nullptr)
        return ZUB_CALLOC_FAILURE;
    auto *a = static_cast<unsigned char *>(base);
    auto at = [&](size_t i) { return a + i * size; };
    auto swap = [&](size_t i, size_t j) {
        std::memcpy(tmp, at(i), size);
        std::memcpy(at(i), at(j), size);
        std::memcpy(at(j), tmp, size);
    };
    // Heap sort: in place, O(n log n), needs nothing but the one element.
    auto sift = [&](size_t root, size_t end) {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= end)
                break;
            if (child + 1 < end && compare(at(child), at(child + 1)) < 0)
                ++child;
            if (compare(at(root), at(child)) >= 0)
                break;
            swap(root, child);
            root = child;
        }
    };
    for (size_t i = count / 2; i-- > 0;)
        sift(i, count);
    for (size_t end = count - 1; end > 0; --end) {
        swap(0, end);
        sift(0, end);
    }
    qemFreeF(tmp, __FILE__, __LINE__);
    return 0;
}

} // extern "C"
