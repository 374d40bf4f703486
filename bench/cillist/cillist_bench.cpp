// Records and lines per second of LunBasicOutputParser_Job (one thread and
// through the parallel listing parser), of RgBasicOutputParser, of the
// storage-pool parser, of the metaLUN and pool-LUN jobs (one thread and parallel)
// and of the thin-LUN, storage-group and initiator parsers, over
// generated listings of 10^2 to 10^5 records, and of the snapshot session
// parser over 10 to 10^4 sessions of 1 or 100 LUNs, in memory and through a pipe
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
#include "cil_bench_util.h"
#ifdef FAKECLI_PATH
#include "fake_cli.h"
#endif

// The session listing's parser (the layer's internal header is not on this path).
extern "C" int SnapListSessionsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_SESSION **list,
                                            int32_t *count, int append, int mode);

namespace {

using cilbench::init;
using cilbench::counters;
using cilbench::lines_of;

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

void BM_SpPortConnectParserMemory(benchmark::State &state)
{
    init();
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string text = inqsupport::cil_hba_listing(n);
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_SPPORT_CONNECT *records = nullptr;
        int32_t count = 0;
        if (SpPortConnectOutputParser(&c, &copy[0], nullptr, nullptr, nullptr, &records, &count,
                                      ZUB_CIL_SOURCE_TEXT) != 0 ||
            count != static_cast<int32_t>(n)) {
            ZUB_CilFreeSpPortConnect(&c, records, count);
            state.SkipWithError("the initiator listing did not parse");
            break;
        }
        ZUB_CilFreeSpPortConnect(&c, records, count);
    }
    counters(state, static_cast<int64_t>(n), lines_of(text));
}
BENCHMARK(BM_SpPortConnectParserMemory)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);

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

// The pool-LUN job through the parallel listing parser (type 2).
void poollun_memory(benchmark::State &state, bool parallel)
{
    init();
    if (parallel)
        ::unsetenv("CIL_NO_MULTI_PARSE");
    else
        ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
    const std::string text = inqsupport::cil_poollun_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    {
        std::string copy = text;
        T_ZUB_CIL_POOLLUN *records = nullptr;
        int32_t count = 0;
        const int rc = PoollunListOutputParser_Job(&c, &copy[0], nullptr, &records, &count, ZUB_CIL_SOURCE_TEXT);
        ZUB_CilPoollunListFree(&c, records, count);
        if (rc != 0 || count != state.range(0)) {
            state.SkipWithError("the pool-LUN job did not parse the listing");
            return;
        }
    }
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_JOB_LIST out = {};
        T_ZUB_CIL_MT_RESULT holder = {nullptr, nullptr, &out};
        if (MultiThreadCommonParser(&c, &copy[0], nullptr, &holder, ZUB_CIL_SOURCE_TEXT, ZUB_CIL_LIST_POOLLUN) != 0) {
            state.SkipWithError("the pool-LUN listing did not parse");
            break;
        }
        ZUB_CilPoollunListFree(&c, static_cast<T_ZUB_CIL_POOLLUN *>(out.records), out.record_count);
    }
    ::unsetenv("CIL_NO_MULTI_PARSE");
    counters(state, state.range(0), lines_of(text));
}

void BM_PoollunJobOneThread(benchmark::State &state) { poollun_memory(state, false); }
void BM_PoollunJobParallel(benchmark::State &state) { poollun_memory(state, true); }
BENCHMARK(BM_PoollunJobOneThread)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoollunJobParallel)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

void BM_ThinlunParserMemory(benchmark::State &state)
{
    init();
    const std::string text = inqsupport::cil_thinlun_listing(static_cast<unsigned>(state.range(0)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_THINLUN *records = nullptr;
        int32_t count = 0;
        const int rc = ThinlunOutputParser(&c, &copy[0], nullptr, &records, &count, ZUB_CIL_SOURCE_TEXT);
        ZUB_CilThinlunListFree(&c, records, count);
        if (rc != 0 || count != state.range(0)) {
            state.SkipWithError("the thin-LUN parser did not parse the listing");
            break;
        }
    }
    counters(state, state.range(0), lines_of(text));
}
BENCHMARK(BM_ThinlunParserMemory)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

// Snapshot sessions of range(1) LUNs each, range(0) of them, in memory.
void BM_SnapSessionsMemory(benchmark::State &state)
{
    init();
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string text = inqsupport::cil_snap_session_listing(n, static_cast<unsigned>(state.range(1)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    c.array_revision = CIL_REV(7, 33, 0);
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_SNAP_SESSION *records = nullptr;
        int32_t count = 0;
        if (SnapListSessionsOutputParser(&c, &copy[0], nullptr, &records, &count, 0, ZUB_CIL_SOURCE_TEXT) != 0 ||
            count != static_cast<int32_t>(n)) {
            ZUB_CilFreeSnapSessions(&c, records, count);
            state.SkipWithError("the session listing did not parse");
            break;
        }
        ZUB_CilFreeSnapSessions(&c, records, count);
    }
    counters(state, state.range(0), lines_of(text));
}
BENCHMARK(BM_SnapSessionsMemory)
    ->ArgsProduct({{10, 100, 1000, 10000}, {1, 100}})
    ->Unit(benchmark::kMillisecond);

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

// The fake prints one session of range(1) LUNs range(0) times; the session
// parser reads the pipe.
void BM_SnapSessionsPipe(benchmark::State &state)
{
    init();
    const std::string block = inqsupport::cil_snap_session_block(7, static_cast<unsigned>(state.range(1)));
    inqsupport::FakeCli fake(FAKECLI_PATH);
    fake.set_rules(nlohmann::json::array({{{"stdout", block}, {"repeat", state.range(0)}, {"exit", 0}}}));
    ::unsetenv("FAKECLI_LOG");
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    fake.set_paths(&c);
    c.array_revision = CIL_REV(7, 33, 0);
    for (auto _ : state) {
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0, status = 0;
        if (ZUB_CilExecute(&c, "pictavo -listsessions", nullptr, &f, &text, &kind) != 0) {
            state.SkipWithError("the fake CLI did not start");
            break;
        }
        T_ZUB_CIL_SNAP_SESSION *records = nullptr;
        int32_t count = 0;
        const int rc = SnapListSessionsOutputParser(&c, text, f, &records, &count, 0, kind);
        ZUB_CilFreeSnapSessions(&c, records, count);
        if (kind == ZUB_CIL_SOURCE_STREAM)
            ZUB_CilPclose(&c, f, 0, &status);
        std::free(text);
        if (rc != 0 || count != state.range(0)) {
            state.SkipWithError("the session listing did not parse");
            break;
        }
    }
    counters(state, state.range(0), lines_of(block) * state.range(0));
}
BENCHMARK(BM_SnapSessionsPipe)->ArgsProduct({{10, 100, 1000, 10000}, {1, 100}})->Unit(benchmark::kMillisecond);

// The device load: six listings started at once through the fake CLI, range(0) LUNs
// in the LUN and pool-LUN listings, each answer parsed into its slot.
void BM_DevAllInfoLoad(benchmark::State &state)
{
    init();
    const int n = static_cast<int>(state.range(0));
    inqsupport::FakeCli fake(FAKECLI_PATH);
    fake.set_rules(nlohmann::json::array({
        {{"program", "tambcli"}, {"has", {"metalun", "-list"}}, {"stdout", inqsupport::cil_metalun_listing(16)}},
        {{"program", "tambcli"}, {"has", {"thinlun", "-list"}}, {"stdout", ""}},
        {{"program", "tambcli"}, {"has", {"lun", "-list"}}, {"stdout", inqsupport::cil_poollun_listing(n)}},
        {{"program", "tambcli"}, {"has", {"getlun"}}, {"stdout", inqsupport::cil_lun_listing(n)}},
        {{"program", "tambcli"}, {"has", {"getrg"}}, {"stdout", inqsupport::cil_rg_listing(16)}},
        {{"program", "tambcli"}, {"has", {"storagepool", "-list"}}, {"stdout", inqsupport::cil_pool_listing(4)}},
    }));
    ::unsetenv("FAKECLI_LOG");
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    fake.set_paths(&c);
    char version[16] = "7.33";
    uint32_t polled[2] = {0, 0};
    c.cli_version = version;
    c.sp_address = const_cast<char *>("10.0.0.1");
    c.model = 20;
    c.polled = polled;
    c.array_revision = CIL_REV(7, 32, 0);
    std::snprintf(c.array_revision_text, sizeof c.array_revision_text, "7.33.1.0");
    T_ZUB_CIL_CACHE cache;
    for (auto _ : state) {
        std::memset(&cache, 0, sizeof cache);
        c.cache = &cache;
        ZUB_CilDevAllInfo_na(&c, 0, 1, 0x4, 0x3);
        const bool loaded = cache.luns.result == 0 && cache.luns.count == n && cache.pool_luns.result == 0;
        ZUB_CilFreeLun(nullptr, static_cast<T_ZUB_CIL_LUN *>(cache.luns.data), cache.luns.count);
        ZUB_CilMetalunListFree(nullptr, static_cast<T_ZUB_CIL_METALUN *>(cache.metaluns.data), cache.metaluns.count);
        ZUB_CilFreeRg(nullptr, static_cast<T_ZUB_CIL_RG *>(cache.raid_groups.data), cache.raid_groups.count);
        ZUB_CilThinlunListFree(nullptr, static_cast<T_ZUB_CIL_THINLUN *>(cache.thin_luns.data), cache.thin_luns.count);
        ZUB_CilPoollunListFree(nullptr, static_cast<T_ZUB_CIL_POOLLUN *>(cache.pool_luns.data), cache.pool_luns.count);
        ZUB_CilFreeStoragePoolList(nullptr, static_cast<T_ZUB_CIL_POOL *>(cache.storage_pools.data),
                                   cache.storage_pools.count);
        if (!loaded) {
            state.SkipWithError("the device load did not fill the LUN slots");
            break;
        }
    }
    c.cache = nullptr;
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(2 * n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DevAllInfoLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
