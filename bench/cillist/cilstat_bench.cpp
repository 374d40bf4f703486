// Records per second and array allocations per record of the statistics
// parsers: LUN and pool-LUN statistics over 10^3 to 10^5 LUNs (no hint, an
// exact hint, a hint of 1), disk statistics of 10^3 disks and an event log
// of 10^5 entries, in memory and through a pipe from the fake CLI.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cil_listing_gen.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_session.h"
#include "zubjovan_stat_disk_internal.h"
#include "zubjovan_stat_internal.h"
#include "cil_bench_util.h"
#ifdef FAKECLI_PATH
#include "fake_cli.h"
#endif

namespace {

using cilbench::init;

void rate(benchmark::State &state, int64_t records, double allocations_per_record)
{
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs/record"] = allocations_per_record;
}

enum Hint { none = 0, exact = 1, one = 2 };

void lun_stat_memory(benchmark::State &state, bool pool)
{
    init();
    const unsigned n = static_cast<unsigned>(state.range(0));
    const Hint hint = static_cast<Hint>(state.range(1));
    const std::string text = pool ? inqsupport::cil_pool_lun_stat_output(n) : inqsupport::cil_lun_stat_output(n);
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    c.array_revision = 0x72000;
    zub::cil::StatGrowth growth;
    for (auto _ : state) {
        std::string copy = text; // the reader cuts the text in place
        T_ZUB_CIL_LUN_STAT *recs = nullptr;
        int32_t count = hint == exact ? static_cast<int32_t>(n) : hint == one ? 1 : 0;
        if (zub::cil::parse_lun_stat(&c, &copy[0], nullptr, pool, &recs, &count, 1, &growth) != 0 ||
            count != static_cast<int32_t>(n)) {
            state.SkipWithError("the statistics did not parse");
            break;
        }
        ZUB_CilFreeLunStat(recs, count);
    }
    // The array's own (re)allocations and the per-SP record of every LUN.
    rate(state, n, (static_cast<double>(growth.allocations) + n) / n);
}

void BM_LunStatMemory(benchmark::State &state) { lun_stat_memory(state, false); }
void BM_PoolLunStatMemory(benchmark::State &state) { lun_stat_memory(state, true); }
// Hint 1 grows one record at a time, quadratic in copies: 10^3 only.
BENCHMARK(BM_LunStatMemory)
    ->ArgsProduct({{1000, 10000, 100000}, {none, exact}})
    ->Args({1000, one})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolLunStatMemory)
    ->ArgsProduct({{1000, 10000, 100000}, {none, exact}})
    ->Args({1000, one})
    ->Unit(benchmark::kMillisecond);

void BM_DiskStatMemory(benchmark::State &state)
{
    init();
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string text = inqsupport::cil_disk_stat_output(n);
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    c.array_revision = 0x72000;
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_DISK_STAT *recs = nullptr;
        int32_t count = 0;
        int status = 0;
        if (zub::cil::parse_disk_stat(&c, &copy[0], nullptr, 1, &recs, &count, &status) != 0 ||
            count != static_cast<int32_t>(n)) {
            state.SkipWithError("the disk statistics did not parse");
            break;
        }
        ZUB_CilFreeMemory(recs);
    }
    rate(state, n, 1.0); // the array grows by one record per disk
}
BENCHMARK(BM_DiskStatMemory)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_EventLogMemory(benchmark::State &state)
{
    init();
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string text = inqsupport::cil_event_log(n);
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    double allocations = 0;
    for (auto _ : state) {
        std::string copy = text;
        T_ZUB_CIL_LOG *log = nullptr;
        if (LogGetOutputParser(&c, &copy[0], nullptr, &log, 1) != 0 || log == nullptr ||
            log->item_count != static_cast<int32_t>(n)) {
            state.SkipWithError("the event log did not parse");
            ZUB_CilLogFree(&c, log);
            break;
        }
        // Header, then per entry the item, its device and description texts
        // and one growth per continuation line.
        allocations = 1;
        for (T_ZUB_CIL_LOG_ITEM *i = log->first; i != nullptr; i = i->next)
            allocations += 1 + (i->device != nullptr) + (i->description != nullptr);
        allocations += n / 4.0;
        ZUB_CilLogFree(&c, log);
    }
    rate(state, n, allocations / n);
}
BENCHMARK(BM_EventLogMemory)->Arg(100000)->Unit(benchmark::kMillisecond);

#ifdef FAKECLI_PATH
enum Kind { lun = 0, pool = 1, disk = 2, events = 3 };

// The fake prints one block range(0) times; the parser reads the pipe.
void BM_StatPipe(benchmark::State &state)
{
    init();
    const Kind kind = static_cast<Kind>(state.range(1));
    const std::string block = kind == lun    ? inqsupport::cil_lun_stat_block(7)
                              : kind == pool ? inqsupport::cil_pool_lun_stat_block(7)
                              : kind == disk ? inqsupport::cil_disk_stat_block(7)
                                             : inqsupport::cil_log_entry(8);
    inqsupport::FakeCli fake(FAKECLI_PATH);
    fake.set_rules(nlohmann::json::array({{{"stdout", block}, {"repeat", state.range(0)}, {"exit", 0}}}));
    ::unsetenv("FAKECLI_LOG");
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    c.array_revision = 0x72000;
    fake.set_paths(&c);
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        FILE *f = nullptr;
        char *text = nullptr;
        int source = 0, status = 0;
        if (ZUB_CilExecute(&c, "getlun", nullptr, &f, &text, &source) != 0) {
            state.SkipWithError("the fake CLI did not start");
            break;
        }
        int rc = 0;
        int32_t count = 0;
        if (kind == lun || kind == pool) {
            T_ZUB_CIL_LUN_STAT *recs = nullptr;
            rc = kind == lun ? LunStatOutputParser(&c, text, f, &recs, &count, source)
                             : PoolLunStatOutputParser(&c, text, f, &recs, &count, source);
            ZUB_CilFreeLunStat(recs, count);
        } else if (kind == disk) {
            T_ZUB_CIL_DISK_STAT *recs = nullptr;
            int st = 0;
            rc = zub::cil::parse_disk_stat(&c, text, f, source, &recs, &count, &st);
            ZUB_CilFreeMemory(recs);
        } else {
            T_ZUB_CIL_LOG *log = nullptr;
            rc = LogGetOutputParser(&c, text, f, &log, source);
            count = log != nullptr ? log->item_count : 0;
            ZUB_CilLogFree(&c, log);
        }
        if (source == ZUB_CIL_SOURCE_STREAM)
            ZUB_CilPclose(&c, f, 0, &status);
        std::free(text);
        if (rc != 0 || count != n) {
            state.SkipWithError("the output did not parse");
            break;
        }
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StatPipe)
    ->ArgsProduct({{1000, 100000}, {lun, pool}})
    ->Args({1000, disk})
    ->Args({100000, events})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
