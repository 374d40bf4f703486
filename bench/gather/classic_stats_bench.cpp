// The four classic statistics gatherers against an in-process array (the
// frame's engine table): each gathering reads a whole table of records
// over many transfers. Reports transfers per gathering; the library's
// wall and CPU time come from the benchmark itself.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "zub/zub.h"
#include "zub/zub_sactv.h"
#include "zub_capture.h"
#include "zubcmdframe_internal.h"

namespace {

struct Table {
    uint32_t total;
    uint32_t size;
};
Table g_table{0, 0};
long g_transfers = 0;

// Serves records [start_entry, start_entry + entry_count) of the table, as
// many as the data area holds; "more" while records remain.
int serve(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    ++g_transfers;
    const uint32_t start = std::min(p->start_entry, g_table.total);
    uint32_t want = g_table.total - start;
    if (p->entry_count != 0 && p->entry_count < want)
        want = p->entry_count;
    const uint32_t n = std::min<uint32_t>(want, sizeof r->data / g_table.size);
    std::memset(r->data, 0x5A, static_cast<size_t>(n) * g_table.size);
    r->number_of_records = n;
    r->bytes_per_record = g_table.size;
    r->data_length = static_cast<uint16_t>(n * g_table.size);
    r->max_record_number = g_table.total;
    return n < want ? -8 : 0;
}
int no_daemon(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *) { return 0; }

enum Which { kSys, kDmsp, kPhys, kDadv };

void Gather(benchmark::State &state)
{
    inqsupport::init_library();
    const Which which = static_cast<Which>(state.range(0));
    const Table tables[] = {{64, 8}, {1000, 18}, {1000, 64}, {1000, 40}};
    g_table = tables[which];
    zub::cmd::EngineTable t{nullptr, nullptr, &serve, &no_daemon};
    const zub::cmd::EngineTable old = zub::cmd::set_engine_table(&t);
    auto *dev = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    dev->ucode_level = 0x5568; // byte 0x68: the chunked paths
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    zub_syscall_parms p;
    g_transfers = 0;
    long gatherings = 0;
    for (auto _ : state) {
        std::memset(&p, 0, sizeof p);
        p.specified_director = 1;
        p.director_num = 1;
        std::memset(r.get(), 0, sizeof *r);
        int rc = 0;
        switch (which) {
        case kSys:
            rc = PSCsysstats(dev, nullptr, &p, r.get(), 0);
            break;
        case kDmsp:
            rc = PSCdmspstats_all(dev, &p, r.get());
            break;
        case kPhys:
            rc = PSCphystats_all(dev, nullptr, &p, r.get(), 0);
            break;
        case kDadv:
            rc = PSCdadvstats_all(dev, &p, r.get(), 0);
            break;
        }
        benchmark::DoNotOptimize(rc);
        ++gatherings;
    }
    state.counters["transfers"] = gatherings ? static_cast<double>(g_transfers) / gatherings : 0;
    state.counters["records"] = static_cast<double>(r->number_of_records);
    zub::cmd::set_engine_table(&old);
    std::free(dev);
}

BENCHMARK(Gather)->ArgName("PSCsysstats")->Arg(kSys);
BENCHMARK(Gather)->ArgName("PSCdmspstats_all")->Arg(kDmsp);
BENCHMARK(Gather)->ArgName("PSCphystats_all")->Arg(kPhys);
BENCHMARK(Gather)->ArgName("PSCdadvstats_all")->Arg(kDadv);

} // namespace

BENCHMARK_MAIN();
