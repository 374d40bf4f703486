// gather_bench - the chunked gatherers against the in-process simulated
// array through the real engine.
//
// Gather/<member>/N: one call of the gatherer over a table of N records
// into an external buffer that holds them all. Reported: wall and CPU time
// per call, transfers (array commands per call), bytes per record and
// records per second. Figures only.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_gather.h"
#include "simcore/sim_array.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_spass.h"
#include "zub/zub_vendor.h"

namespace {

// Times a set of gatherers, each described by one row that gives the command code and sub-order
// its table is served under, the record layout and the call itself. main registers a benchmark for
// each row with several table sizes, then the library calls Gather for them. Gather builds a fresh
// array holding one generated table, opens a simulated gatekeeper on it and leaves the timed loop
// to the shared helper. A gatekeeper error skips the row before that loop.
struct Member {
    const char *name;
    uint16_t code;
    int sub;
    uint32_t stride;
    int width;
    bool first_next;
    std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)> call;
};

const Member kMembers[] = {
    {"r5dvsinvld", 0x0107, 0x01, 48, 2, true,
     [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCr5dvsinvld(d, nullptr, p, r, 0); }},
    {"raid5valid", 0x0198, 0x02, 16, 4, true,
     [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCraid5valid(d, p, r, 0); }},
    {"raid5info", 0x0198, 0x01, 16, 2, false,
     [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCraid5info(d, p, r, 0); }},
    {"metainfo", 0x0162, 0x00, 4, 2, false,
     [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCmetainfo(d, p, r); }},
};

simcore::RecordTable table(const Member &m, uint32_t n)
{
    simcore::RecordTable t;
    t.bytes_per_record = m.stride;
    t.first_is_next = m.first_next;
    t.records.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        t.records[k].key = k;
        t.records[k].data.assign(m.stride, 0);
        // Writes the record number big-endian into the first width bytes: with width 2, k = 1000
        // gives 03 E8. Two bytes still tell 65,536 records apart (0 to 65535), the largest size
        // registered; a larger table would repeat numbers.
        for (int b = 0; b < m.width; ++b)
            t.records[k].data[static_cast<size_t>(b)] = static_cast<uint8_t>(k >> (8 * (m.width - 1 - b)));
    }
    return t;
}

void Gather(benchmark::State &state, const Member &m)
{
    static bool init = false;
    if (!init) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "gather_bench", "bench", "today");
        init = true;
    }
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    auto array = std::make_shared<simcore::SimArray>();
    array->add_table(m.code, m.sub, table(m, n));
    benchsupport::SimGatekeeper gk(array, "000187900888", 0x20110318, "/dev/rdsk/c9t0d0s2");
    if (gk.error() != nullptr) {
        state.SkipWithError(gk.error());
        return;
    }
    // The buffer is exactly n records long, 48,000 bytes for 1,000 records of 48, so a full table
    // fills it to the last byte. That is why -8 is accepted beside 0.
    benchsupport::gather_loop(
        state, gk, size_t{n} * m.stride, [](zub_syscall_parms &) {}, m.call,
        [](int rc, const zub_syscall_results &) { return rc == 0 || rc == -8; }, "gatherer failed");
    state.counters["bytes_per_record"] = m.stride;
}

void register_all()
{
    // m refers to an element of kMembers, which has static storage, so the captured reference is
    // still good when the benchmarks run after this loop has ended.
    for (const Member &m : kMembers)
        benchmark::RegisterBenchmark((std::string("Gather/") + m.name).c_str(),
                                     [&m](benchmark::State &s) { Gather(s, m); })
            ->Arg(1000)
            ->Arg(16000)
            ->Arg(65536)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
