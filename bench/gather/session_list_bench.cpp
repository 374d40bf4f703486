// session_list_bench - the copy-session list (PSCferlin_1) paged over a
// large list of the in-process simulated array, through the real engine.
//
// SessionList/N: one call over N sessions into an external buffer that
// holds them all. Reported: wall and CPU time per call, pages (array
// commands per call) and sessions per second. Figures only.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_gatekeeper.h"
#include "simcore/sim_array.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_spass.h"

namespace {

constexpr uint32_t kRow = 1392; // bytes of one session row

void SessionList(benchmark::State &state)
{
    static bool init = false;
    if (!init) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "session_list_bench", "bench", "today");
        init = true;
    }
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    auto array = std::make_shared<simcore::SimArray>();
    simcore::load_copy_sessions(*array, n);
    benchsupport::SimGatekeeper gk(array, "000187900889", 0x20110318, "/dev/rdsk/c9t1d0s2");
    if (gk.error() != nullptr) {
        state.SkipWithError(gk.error());
        return;
    }
    std::vector<unsigned char> ext(static_cast<size_t>(n) * kRow);
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    zub_syscall_parms p;
    uint64_t calls = 0, sessions = 0;
    gk.commands = 0;
    for (auto _ : state) {
        std::memset(&p, 0, sizeof p);
        std::memset(r.get(), 0, sizeof *r);
        p.use_ext_data_buff_f = 1;
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        if (PSCferlin_1(&gk.dev, &p, r.get()) != 0 || r->number_of_records != n) {
            state.SkipWithError("session list not gathered whole");
            break;
        }
        sessions += r->number_of_records;
        ++calls;
    }
    // A command is a WRITE BUFFER and READ BUFFER pair of the gatekeeper.
    state.counters["transfers"] = calls ? static_cast<double>(gk.commands) / 2.0 / static_cast<double>(calls) : 0;
    state.counters["sessions"] = benchmark::Counter(static_cast<double>(sessions), benchmark::Counter::kIsRate);
}

BENCHMARK(SessionList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
