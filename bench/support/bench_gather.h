// bench_gather.h - the timed loop of the gathering benchmarks: one gathering
// per iteration into an external buffer, through a counted gatekeeper.
#ifndef INQ_BENCH_SUPPORT_BENCH_GATHER_H
#define INQ_BENCH_SUPPORT_BENCH_GATHER_H

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_gatekeeper.h"
#include "zub/zub_syscall.h"

namespace benchsupport {

// Each iteration clears the request and reply, lets setup(p) fill the
// request, points the reply at an external buffer of ext_size bytes and
// runs gather(dev, p, r); a gathering that ok(rc, r) refuses ends the run
// with failed. Sets the "transfers" (per gathering) and `rate_name`
// (records per second) counters.
template <class Setup, class Gather, class Ok>
void gather_loop(benchmark::State &state, SimGatekeeper &gk, size_t ext_size, Setup setup, Gather gather, Ok ok,
                 const char *failed, const char *rate_name = "records")
{
    std::vector<unsigned char> ext(ext_size);
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    zub_syscall_parms p;
    uint64_t calls = 0, records = 0;
    gk.commands = 0;
    for (auto _ : state) {
        std::memset(&p, 0, sizeof p);
        std::memset(r.get(), 0, sizeof *r);
        setup(p);
        p.use_ext_data_buff_f = 1;
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        const int rc = gather(&gk.dev, &p, r.get());
        if (!ok(rc, *r)) {
            state.SkipWithError(failed);
            break;
        }
        records += r->number_of_records;
        ++calls;
    }
    // A command is a WRITE BUFFER and READ BUFFER pair of the gatekeeper.
    state.counters["transfers"] = calls ? static_cast<double>(gk.commands) / 2.0 / static_cast<double>(calls) : 0;
    state.counters[rate_name] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

} // namespace benchsupport

#endif
