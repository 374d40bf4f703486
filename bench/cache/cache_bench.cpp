// cache_bench - the syscall-result memory cache held at its 1048576-byte
// limit by about 16,000 entries of 64 bytes (32 bytes of entry head, a key
// of 15 characters and its NUL, a 16-byte value).
//
//   BM_SetEvicting  every set stores a new key into the full cache, so it
//                   first evicts the oldest entry (a walk of the whole tree);
//   BM_SetReplacing every set replaces a key that is present (no eviction);
//   BM_GetHit       gets of present keys, spread over the whole cache;
//   BM_GetMiss      gets of absent keys.
//
// entries reports how many the cache holds while a row runs. Figures only.
#include <cstdio>
#include <cstring>

#include <benchmark/benchmark.h>

#include "zub/zub_memcache.h"
#include "zub_capture.h"

namespace {

constexpr int kValue = 16;
constexpr int kEntrySize = ZUB_CACHE_ENTRY_OVERHEAD + 15 + 1 + kValue;
constexpr int kEntries = ZUB_CACHE_LIMIT / kEntrySize; // 16384

void key(char *out, long n) { std::snprintf(out, 16, "SC_%012d", static_cast<int>(n)); }

// Fills the cache with kEntries keys from first on: exactly full.
long fill(long first)
{
    inqsupport::init_library();
    unsigned char v[kValue] = {};
    char k[16];
    for (long i = 0; i < kEntries; ++i) {
        key(k, first + i);
        ZUB_MemCacheSet(k, 0, sizeof v, v);
    }
    return first + kEntries;
}

long g_next = 0;

void BM_SetEvicting(benchmark::State &state)
{
    g_next = fill(g_next);
    unsigned char v[kValue] = {};
    char k[16];
    for (auto _ : state) {
        key(k, g_next++);
        benchmark::DoNotOptimize(ZUB_MemCacheSet(k, 0, sizeof v, v));
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_SetEvicting)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SetReplacing(benchmark::State &state)
{
    const long first = g_next;
    g_next = fill(g_next);
    unsigned char v[kValue] = {};
    char k[16];
    long i = 0;
    for (auto _ : state) {
        key(k, first + (i++ * 7919) % kEntries);
        benchmark::DoNotOptimize(ZUB_MemCacheSet(k, 0, sizeof v, v));
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_SetReplacing)->Unit(benchmark::kMicrosecond);

void BM_GetHit(benchmark::State &state)
{
    const long first = g_next;
    g_next = fill(g_next);
    unsigned char v[kValue];
    uint64_t len = 0;
    char k[16];
    long i = 0;
    for (auto _ : state) {
        key(k, first + (i++ * 7919) % kEntries);
        benchmark::DoNotOptimize(ZUB_MemCacheGet(k, 3600, sizeof v, v, &len));
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_GetHit)->Unit(benchmark::kMicrosecond);

void BM_GetMiss(benchmark::State &state)
{
    g_next = fill(g_next);
    unsigned char v[kValue];
    uint64_t len = 0;
    char k[16];
    long i = 0;
    for (auto _ : state) {
        key(k, -1 - i++);
        benchmark::DoNotOptimize(ZUB_MemCacheGet(k, 3600, sizeof v, v, &len));
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_GetMiss)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
