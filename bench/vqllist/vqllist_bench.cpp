// vqllist_bench - do_vql_list over one simulated array (format 6, in process)
// whose 0x0116 table holds `pairs` remotely mirrored devices, with a device
// list of `devices` records of that array (the first one the gatekeeper,
// the others listed but not opened). Each device line looks its device up
// in the device list, so the run grows with pairs x devices.
//
// Rows: real_time (wall, per run) and cpu time of this process; counters
// cdbs (the CDBs the one array's gatekeeper received per run) and lines
// (device lines of one run). The report's text goes to /dev/null.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "inq_vql_older.h"
#include "plat/plat.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_array_vql.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub_capture.h"
#include "zub_device.h"

namespace {

constexpr const char *kGkPath = "/dev/rdsk/c9t0d0s2";
constexpr const char *kSerial = "000187900123";
constexpr uint16_t kLevel = 0x5773;

struct Counted {
    simcore::SimDevice *unit = nullptr;
    long cdbs = 0;
};

int counted_fn(void *ctx, plat_uscsi_cmd *cmd)
{
    auto *c = static_cast<Counted *>(ctx);
    ++c->cdbs;
    return simcore::SimDevice::plat_fn(c->unit, cmd);
}

// range(0): paired devices on the array; range(1): records in the device list.
void BM_VqlList(benchmark::State &state)
{
    const int pairs = static_cast<int>(state.range(0));
    const int listed = static_cast<int>(state.range(1));
    inqsupport::init_library();

    // Array 0 (ours) mirrors device i to device i of array 1 over group 0.
    simcore::VqlSetup setup;
    // A level that answers 0x0116 (the newer ones answer 0x9250 instead).
    setup.arrays.push_back({kSerial, kLevel});
    setup.arrays.push_back({"000190102345", kLevel});
    for (int i = 0; i < pairs; ++i) {
        simcore::VqlSetup::Pair p;
        p.r1 = 0;
        p.r1_device = static_cast<uint32_t>(0x100 + i);
        p.r2 = 1;
        p.r2_device = static_cast<uint32_t>(0x100 + i);
        setup.pairs.push_back(p);
    }
    auto array = std::make_shared<simcore::SimArray>();
    simcore::load_lock_model(*array);
    simcore::load_vql(*array, setup, 0);

    simcore::ZelmArray za;
    za.serial = kSerial;
    za.ucode_level = kLevel;
    simcore::ZelmDevice zd;
    zd.devnum = 0xF0;
    zd.gatekeeper = true;
    zd.blocks = 5760;
    simcore::DeviceData data = simcore::make_zelm_device(za, zd);
    data.gatekeeper = true;
    auto unit = std::make_shared<simcore::SimDevice>(std::move(data), array);
    Counted counted{unit.get(), 0};
    if (plat_attach_device(kGkPath, counted_fn, &counted) != 0) {
        state.SkipWithError("cannot attach the gatekeeper");
        return;
    }

    // The list: the gatekeeper first (smallest), then data devices, every
    // other one mirrored.
    std::vector<inqsupport::DevicePtr> devs;
    std::vector<void *> records;
    for (int i = 0; i < listed; ++i) {
        char path[64];
        if (i == 0)
            std::snprintf(path, sizeof path, "%s", kGkPath);
        else
            std::snprintf(path, sizeof path, "/dev/rdsk/c9t%dd0s2", i);
        devs.push_back(inqsupport::new_device(path));
        T_ZUB_DEVICE *d = devs.back().get();
        d->is_QRV_device = 1;
        std::memcpy(d->zelm_serial_, kSerial, 12);
        d->zelm_dev_num = i == 0 ? 0xF0 : 0x100 + 2 * (i - 1);
        d->capacity_kb = i == 0 ? 2880 : 8838400;
        d->ucode_level = kLevel;
        records.push_back(d);
    }
    T_ZUB_ARRAY_LIST list{};
    list.records = records.data();
    list.count = static_cast<int32_t>(records.size());

    T_INQUIRY_OPTIONS opts;
    std::memset(&opts, 0, sizeof opts);
    T_ZUB_SESSION *s = get_zub_session(0);
    FILE *saved = s->output_stream;
    // One run first to count its device lines: a row that measured a failed
    // report would show none.
    FILE *first = std::tmpfile();
    s->output_stream = first;
    do_vql_list(&list, &opts);
    std::fflush(first);
    std::rewind(first);
    long lines = 0;
    char buf[256];
    while (std::fgets(buf, sizeof buf, first) != nullptr)
        lines += std::strstr(buf, "  R1:01") != nullptr;
    std::fclose(first);
    counted.cdbs = 0;
    FILE *sink = std::fopen("/dev/null", "w");
    s->output_stream = sink;
    long runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(do_vql_list(&list, &opts));
        ++runs;
    }
    s->output_stream = saved;
    std::fclose(sink);
    plat_detach_device(kGkPath);
    state.counters["pairs"] = pairs;
    state.counters["devices"] = listed;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["cdbs"] = runs > 0 ? static_cast<double>(counted.cdbs) / static_cast<double>(runs) : 0;
}

BENCHMARK(BM_VqlList)
    ->ArgNames({"pairs", "devices"})
    ->ArgsProduct({{1000, 5000, 20000}, {256, 1024, 4096}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
