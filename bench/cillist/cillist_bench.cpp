// Records and lines per second of LunBasicOutputParser_Job (one thread and
// through the parallel listing parser), of RgBasicOutputParser, of the
// storage-pool parser and of the metaLUN job (one thread and parallel), over
// generated listings of 10^2 to 10^5 records, in memory and through a pipe
// from the fake CLI.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cil_listing_gen.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_session.h"
#ifdef FAKECLI_PATH
#include "fake_cli.h"
#endif

namespace {

void init()
{
    static bool done = false;
    if (!done) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "bench", "bench build", "today");
        done = true;
    }
}

void counters(benchmark::State &state, int64_t records, int64_t lines)
{
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

int64_t lines_of(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

void lun_memory(benchmark::State &state, bool parallel)
{
    init();
    if (parallel)
        ::unsetenv("CIL_NO_MULTI_PARSE");
    else
        ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
    const std::string text = inqsupport::cil_lun_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text; // the reader cuts the text in place
        T_ZUB_CIL_JOB_LIST out = {};
        T_ZUB_CIL_MT_RESULT holder = {&out, nullptr, nullptr};
        if (MultiThreadCommonParser(&c, &copy[0], nullptr, &holder, ZUB_CIL_SOURCE_TEXT, ZUB_CIL_LIST_LUN) != 0) {
            state.SkipWithError("the LUN listing did not parse");
            break;
        }
        ZUB_CilFreeLun(&c, static_cast<T_ZUB_CIL_LUN *>(out.records), out.record_count);
    }
    ::unsetenv("CIL_NO_MULTI_PARSE");
    counters(state, state.range(0), lines_of(text));
}

void BM_LunJobOneThread(benchmark::State &state) { lun_memory(state, false); }
void BM_LunJobParallel(benchmark::State &state) { lun_memory(state, true); }
BENCHMARK(BM_LunJobOneThread)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LunJobParallel)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

void BM_RgParserMemory(benchmark::State &state)
{
    init();
    const std::string text = inqsupport::cil_rg_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_RG *records = nullptr;
        int32_t count = 0;
        if (RgBasicOutputParser(&c, &copy[0], nullptr, &records, &count, ZUB_CIL_SOURCE_TEXT) != 0) {
            state.SkipWithError("the RAID-group listing did not parse");
            break;
        }
        ZUB_CilFreeRg(&c, records, count);
    }
    counters(state, state.range(0), lines_of(text));
}
BENCHMARK(BM_RgParserMemory)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

void BM_PoolParserMemory(benchmark::State &state)
{
    init();
    const std::string text = inqsupport::cil_pool_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_POOL *records = nullptr;
        int32_t count = 0;
        if (StoragePoolListOutputParser(&c, &copy[0], nullptr, nullptr, 0, &records, &count, ZUB_CIL_SOURCE_TEXT) !=
            0) {
            state.SkipWithError("the pool listing did not parse");
            break;
        }
        ZUB_CilFreeStoragePoolList(&c, records, count);
    }
    counters(state, state.range(0), lines_of(text));
}
BENCHMARK(BM_PoolParserMemory)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

void BM_SgParserMemory(benchmark::State &state)
{
    init();
    const std::string text = inqsupport::cil_sg_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_SG *records = nullptr;
        int32_t count = 0;
        if (SgBasicOutputParser(&c, &copy[0], nullptr, &records, &count, ZUB_CIL_SOURCE_TEXT) != 0) {
            state.SkipWithError("the storage-group listing did not parse");
            break;
        }
        ZUB_CilFreeSgs(&c, records, count);
    }
    counters(state, state.range(0), lines_of(text));
}
BENCHMARK(BM_SgParserMemory)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);

void metalun_memory(benchmark::State &state, bool parallel)
{
    init();
    if (parallel)
        ::unsetenv("CIL_NO_MULTI_PARSE");
    else
        ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
    const std::string text = inqsupport::cil_metalun_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    {
        // The job itself once: the listing parses, and the job is linked in.
        std::string copy = text;
        T_ZUB_CIL_METALUN *records = nullptr;
        int32_t count = 0;
        const int rc = MetaLunBasicOutputParser_Job(&c, &copy[0], nullptr, nullptr, 0, &records, &count,
                                                    ZUB_CIL_SOURCE_TEXT);
        ZUB_CilMetalunListFree(&c, records, count);
        if (rc != 0 || count != state.range(0)) {
            state.SkipWithError("the metaLUN job did not parse the listing");
            return;
        }
    }
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_JOB_LIST out = {};
        T_ZUB_CIL_MT_RESULT holder = {nullptr, &out, nullptr};
        if (MultiThreadCommonParser(&c, &copy[0], nullptr, &holder, ZUB_CIL_SOURCE_TEXT, ZUB_CIL_LIST_METALUN) != 0) {
            state.SkipWithError("the metaLUN listing did not parse");
            break;
        }
        ZUB_CilMetalunListFree(&c, static_cast<T_ZUB_CIL_METALUN *>(out.records), out.record_count);
    }
    ::unsetenv("CIL_NO_MULTI_PARSE");
    counters(state, state.range(0), lines_of(text));
}

void BM_MetalunJobOneThread(benchmark::State &state) { metalun_memory(state, false); }
void BM_MetalunJobParallel(benchmark::State &state) { metalun_memory(state, true); }
BENCHMARK(BM_MetalunJobOneThread)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetalunJobParallel)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

#ifdef FAKECLI_PATH
// The fake prints one block range(0) times; the parser reads the pipe.
template <bool Lun>
void pipe(benchmark::State &state)
{
    init();
    const std::string block = Lun ? inqsupport::cil_lun_block(7) : inqsupport::cil_rg_block(7);
    inqsupport::FakeCli fake(FAKECLI_PATH);
    fake.set_rules(nlohmann::json::array({{{"stdout", block}, {"repeat", state.range(0)}, {"exit", 0}}}));
    ::unsetenv("FAKECLI_LOG");
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    fake.set_paths(&c);
    for (auto _ : state) {
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0, status = 0;
        if (ZUB_CilExecute(&c, Lun ? "getlun" : "getrg", nullptr, &f, &text, &kind) != 0) {
            state.SkipWithError("the fake CLI did not start");
            break;
        }
        int rc;
        if (Lun) {
            T_ZUB_CIL_LUN *records = nullptr;
            int32_t count = 0;
            rc = LunBasicOutputParser_Job(&c, text, f, nullptr, 0, 0, &records, &count, kind);
            ZUB_CilFreeLun(&c, records, count);
        } else {
            T_ZUB_CIL_RG *records = nullptr;
            int32_t count = 0;
            rc = RgBasicOutputParser(&c, text, f, &records, &count, kind);
            ZUB_CilFreeRg(&c, records, count);
        }
        if (kind == ZUB_CIL_SOURCE_STREAM)
            ZUB_CilPclose(&c, f, 0, &status);
        std::free(text);
        if (rc != 0) {
            state.SkipWithError("the listing did not parse");
            break;
        }
    }
    counters(state, state.range(0), lines_of(block) * state.range(0));
}
void BM_LunJobPipe(benchmark::State &state) { pipe<true>(state); }
void BM_RgParserPipe(benchmark::State &state) { pipe<false>(state); }
BENCHMARK(BM_LunJobPipe)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgParserPipe)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
