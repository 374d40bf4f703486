// Lines per second of the CLI output readers and of the listing parser,
// 10^3 to 10^6 lines.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil.h"
#include "zub/zub_session.h"
#ifdef FAKECLI_PATH
#include "fake_cli.h"
#endif

namespace {

// Measures two kinds of work on the same synthetic text: reading it line by line through
// cilGetPackedLineFromStrOrFileDyn2, from memory or from the stream that ZUB_CilExecute returns,
// and turning it into records through MultiThreadCommonParser with lun_parser registered. Header
// and detail lines alternate, so half of the lines yield a record. The benchmarks call init()
// before anything else in the library, and parse_listing chooses threaded or single parsing
// through an environment variable that it removes afterwards.
const char kLine[] = "LOGICAL UNIT NUMBER 17\n";
const char kDetail[] = "  State:\t\t   Bound  \n";

std::string listing(int64_t lines)
{
    std::string s;
    for (int64_t i = 0; i < lines; ++i)
        s += (i % 2 == 0) ? kLine : kDetail;
    return s;
}

void init()
{
    static bool done = false;
    // The benchmark library may enter a benchmark function several times while it settles on an
    // iteration count, so the flag keeps this to one call per process.
    if (!done) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "bench", "bench build", "today");
        done = true;
    }
}

void BM_ReaderMemory(benchmark::State &state)
{
    init();
    const std::string text = listing(state.range(0));
    int size = 2048;
    // One buffer serves all passes. The reader gets the addresses of both pointer and size, so the
    // pointer freed at the end is whatever value the reader left there.
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    for (auto _ : state) {
        std::string copy = text; // the reader cuts the text in place
        char *cursor = &copy[0];
        int end = 0;
        int64_t n = 0;
        while (cilGetPackedLineFromStrOrFileDyn2(nullptr, &cursor, nullptr, &line, &size, &end, 1) == 0 && !end)
            ++n;
        benchmark::DoNotOptimize(n);
    }
    std::free(line);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReaderMemory)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

#ifdef FAKECLI_PATH
void BM_ReaderPipe(benchmark::State &state)
{
    init();
    inqsupport::FakeCli fake(FAKECLI_PATH);
    // The rule prints a two-line pair, so the repeat count is half the argument: 1000 lines come
    // from 500 repeats, which keeps the item count true.
    fake.set_rules(nlohmann::json::array(
        {{{"stdout", std::string(kLine) + kDetail}, {"repeat", state.range(0) / 2}, {"exit", 0}}}));
    ::unsetenv("FAKECLI_LOG");
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    fake.set_paths(&c);
    int size = 2048;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    for (auto _ : state) {
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0, end = 0, status = 0;
        if (ZUB_CilExecute(&c, "getlun", nullptr, &f, &text, &kind) != 0) {
            state.SkipWithError("the fake CLI did not start");
            break;
        }
        int64_t n = 0;
        while (cilGetPackedLineFromStrOrFileDyn2(&c, nullptr, f, &line, &size, &end, 0) == 0 && !end)
            ++n;
        // Closing the stream sits inside the timed loop, so starting and ending the command count
        // towards each pass.
        ZUB_CilPclose(&c, f, 0, &status);
        benchmark::DoNotOptimize(n);
    }
    std::free(line);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReaderPipe)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
#endif

// A record parser of the benchmark: one 600-byte record per LUN line.
int lun_parser(T_ZUB_CCB *, char *text, void *, T_ZUB_CIL_JOB_LIST *list, int)
{
    int n = 0, cap = 0;
    void *records = nullptr;
    for (const char *p = text; p != nullptr && *p != '\0';) {
        if (std::strncmp(p, "LOGICAL UNIT NUMBER ", 20) == 0) {
            if (n == cap) {
                // Capacity doubles from 64, so 500 records take four growths: 64, 128, 256, 512.
                int grown = cap == 0 ? 64 : cap * 2;
                if (cilRealloc(&records, cap, grown, 600) != 0)
                    return -101;
                cap = grown;
            }
            std::memcpy(static_cast<char *>(records) + static_cast<size_t>(n) * 600, p, 20);
            ++n;
        }
        const char *nl = std::strchr(p, '\n');
        p = nl != nullptr ? nl + 1 : nullptr;
    }
    // The array is handed over through the list and not freed here; text without a matching line
    // gives a null array and a count of 0.
    list->records = records;
    list->record_count = n;
    return 0;
}

void parse_listing(benchmark::State &state, bool single)
{
    init();
    ZUB_CilSetJobParser(ZUB_CIL_LIST_LUN, lun_parser);
    // Both branches act explicitly, so a value inherited from the shell cannot turn the parallel
    // row into a single-threaded one.
    if (single)
        ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
    else
        ::unsetenv("CIL_NO_MULTI_PARSE");
    const std::string text = listing(state.range(0));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_JOB_LIST out = {};
        T_ZUB_CIL_MT_RESULT r = {&out, nullptr, nullptr};
        MultiThreadCommonParser(&c, &copy[0], nullptr, &r, 1, ZUB_CIL_LIST_LUN);
        benchmark::DoNotOptimize(out.record_count);
        std::free(out.records);
    }
    ::unsetenv("CIL_NO_MULTI_PARSE");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_ParseParallel(benchmark::State &state) { parse_listing(state, false); }
void BM_ParseOneThread(benchmark::State &state) { parse_listing(state, true); }
BENCHMARK(BM_ParseParallel)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneThread)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
