// cil_bench_util.h - what the CLI listing benchmarks share: the library's
// start, the rate counters and a text's line count.
#ifndef INQ_BENCH_CIL_BENCH_UTIL_H
#define INQ_BENCH_CIL_BENCH_UTIL_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "zub/zub_session.h"

namespace cilbench {

inline void init()
{
    static bool done = false;
    if (!done) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "bench", "bench build", "today");
        done = true;
    }
}

inline void counters(benchmark::State &state, int64_t records, int64_t lines)
{
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

inline int64_t lines_of(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

} // namespace cilbench

#endif
