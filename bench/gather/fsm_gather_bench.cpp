// fsm_gather_bench - the two gatherers of the extent-protection and fsmmf
// records over 10,000 records of the in-process simulated array, through
// the real engine.
//
// FsmGather/cpndt_all: 0x014C records, 8 bytes, 1024 entries a chunk.
// FsmGather/fsmmfquery: 0x017F sub-order 10 records, 16 bytes, resumed by
// key. Reported: wall and CPU time per call, transfers (array commands per
// call) and records per second. Figures only.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_gather.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_xprot.h"
#include "simcore/sim_bytes.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_spass.h"

namespace {

constexpr uint32_t kRecords = 10000;

using Call = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)>;

void init_once()
{
    static bool init = false;
    if (!init) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fsm_gather_bench", "bench", "today");
        init = true;
    }
}

void run(benchmark::State &state, const std::shared_ptr<simcore::SimArray> &array, uint32_t stride,
         const std::function<void(zub_syscall_parms &)> &setup, const Call &call)
{
    benchsupport::SimGatekeeper gk(array, "000187900889", 0x20110318, "/dev/rdsk/c9t1d0s2");
    if (gk.error() != nullptr) {
        state.SkipWithError(gk.error());
        return;
    }
    // One record of room beyond the table: a buffer filled to the last byte
    // answers -8.
    benchsupport::gather_loop(
        state, gk, size_t{kRecords + 1} * stride, setup, call,
        [](int rc, const zub_syscall_results &r) { return rc == 0 && r.number_of_records == kRecords; },
        "gatherer failed");
}

void CpndtAll(benchmark::State &state)
{
    init_once();
    auto array = std::make_shared<simcore::SimArray>();
    auto model = simcore::load_xprot_model(*array);
    for (uint32_t i = 0; i < kRecords; ++i) {
        std::array<uint8_t, 8> rec{};
        simcore::put_be16(rec.data(), static_cast<uint16_t>(i));
        simcore::put_be32(rec.data() + 4, i);
        model->indirect.push_back(rec);
    }
    run(
        state, array, 8,
        [](zub_syscall_parms &p) {
            p.sys_f6_sub_command = 2;
            p.entry_count = kRecords;
        },
        [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
            return PSCfsmcpndt_all(d, nullptr, p, r);
        });
}

void FsmmfQuery(benchmark::State &state)
{
    init_once();
    auto array = std::make_shared<simcore::SimArray>();
    simcore::RecordTable t;
    t.bytes_per_record = 16;
    t.keyed_start = true;
    t.records.resize(kRecords);
    for (uint32_t k = 0; k < kRecords; ++k) {
        t.records[k].key = k;
        t.records[k].data.assign(16, 0);
        simcore::put_be32(t.records[k].data.data(), k);
    }
    array->add_table(0x017F, 10, t);
    run(
        state, array, 16,
        [](zub_syscall_parms &p) {
            p.sys_f6_sub_command = 10;
            p.entry_count = kRecords;
        },
        [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
            return PSCfsmmfquery(d, p, r, nullptr);
        });
}

} // namespace

BENCHMARK(CpndtAll)->Name("FsmGather/cpndt_all")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(FsmmfQuery)->Name("FsmGather/fsmmfquery")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
