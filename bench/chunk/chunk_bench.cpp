// chunk_bench - the parameter stage and chunking of long record lists on
// the scripted engine (no transport): the converted copy, the records
// turned big-endian, and the calls each list is cut into.
//
// Chunk/<builder>/N: one call of the builder over N records. Reported: wall
// and CPU time per call, engine calls per list, records per second.
// Figures only.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "fake_engine.h"
#include "zub/zub.h"
#include "zub/zub_sactv.h"
#include "zub_capture.h"

namespace {

using fakeengine::EngineProbe;

void run_list(benchmark::State &state, int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *,
                                                  uint64_t),
              size_t header, size_t record)
{
    inqsupport::init_library();
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> block(header + size_t{n} * record);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "%s", "/dev/rdsk/c9t0d0s2");
    auto *r = new zub_syscall_results();
    EngineProbe e;
    size_t calls = 0;
    for (auto _ : state) {
        zub_syscall_parms p{};
        p.entry_count = n;
        p.extra_parms_p = block.data();
        p.extra_parms_length = static_cast<uint32_t>(block.size());
        e.calls.clear();
        const int rc = fn(&dev, &p, r, 0);
        if (rc != 0) {
            state.SkipWithError("builder failed");
            break;
        }
        calls = e.calls.size();
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["calls"] = static_cast<double>(calls);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    delete r;
}

void Snapshot82(benchmark::State &state) { run_list(state, ASCsnapshot_9244_82, 0, 16); }
void ThinProv90(benchmark::State &state) { run_list(state, ASCthinprov_923A_90, 256, 24); }

BENCHMARK(Snapshot82)->Name("Chunk/ASCsnapshot_9244_82")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThinProv90)->Name("Chunk/ASCthinprov_923A_90")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
