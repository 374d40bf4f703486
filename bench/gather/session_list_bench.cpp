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

#include "bench_gather.h"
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
    benchsupport::gather_loop(
        state, gk, size_t{n} * kRow, [](zub_syscall_parms &) {}, PSCferlin_1,
        [n](int rc, const zub_syscall_results &r) { return rc == 0 && r.number_of_records == n; },
        "session list not gathered whole", "sessions");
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
