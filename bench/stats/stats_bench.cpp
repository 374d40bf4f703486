// stats_bench - the statistics collector against the in-process simulated
// array through the real engine.
//
// Collect/<directors>/<devices>/<level>: one collection of every part
// (data_wanted 0x1F, dir_options 0xFF) and its release. detail_options is
// 0x0E: the device mirrors of the 0x920B path and the replication-target
// devices travel in fixed 0xA0400-byte buffers that hold about 2,900 and
// 10,000 records, so larger arrays answer -8 there by design; level 0 is 0x5873 (classic records), 1 is 0x5876 minor 0x158
// (0x920B). Reported: wall and CPU time per collection, transfers (array
// commands per collection), microseconds per director and per device, and
// the peak resident set of the row (peak_rss_kb; the high-water mark is
// reset before the row). Figures only.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_gatekeeper.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_stats.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_stats.h"
#include "zub/zub_vendor.h"

namespace {

simcore::StatsTables tables(uint32_t directors, uint32_t devices)
{
    using K = simcore::StatsTables::Kind;
    static const uint8_t kFrontEndTypes[] = {2, 3, 4, 5, 11};
    simcore::StatsTables t;
    for (uint32_t i = 0; i < directors; ++i) {
        simcore::StatsTables::Director d;
        d.number = static_cast<uint16_t>(i + 1);
        if (i % 4 < 2) {
            d.kind = K::FrontEnd;
            d.type = 14;
            d.record_type = kFrontEndTypes[(i / 4) % 5];
        } else if (i % 4 == 2) {
            d.kind = K::BackEnd;
            d.type = 4;
        } else {
            d.kind = K::Remote;
            d.type = 8;
            t.links.push_back({static_cast<uint8_t>(t.links.size() + 1), d.number});
        }
        t.directors.push_back(d);
        for (uint16_t k = 0; k < 4; ++k)
            t.disks.push_back({static_cast<uint16_t>(4 * i + k), d.number});
    }
    for (uint32_t i = 0; i < devices; ++i)
        t.devices.push_back({i, static_cast<uint8_t>(1 + i % 4)});
    t.groups = {{1}, {2}, {3}, {4}};
    return t;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_rss_kb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

void Collect(benchmark::State &state)
{
    static bool init = false;
    if (!init) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "stats_bench", "bench", "today");
        init = true;
    }
    const uint32_t directors = static_cast<uint32_t>(state.range(0));
    const uint32_t devices = static_cast<uint32_t>(state.range(1));
    const bool newer = state.range(2) != 0;
    reset_peak_rss();
    auto array = std::make_shared<simcore::SimArray>();
    auto model = simcore::load_statistics(*array, tables(directors, devices));
    benchsupport::SimGatekeeper gk(array, "000192600999", 0x20120101, "/dev/rdsk/c9t1d0s2");
    if (gk.error() != nullptr) {
        state.SkipWithError(gk.error());
        return;
    }
    T_ZUB_DEVICE &dev = gk.dev;
    dmn_model_data model_data{};
    model_data.ucode_minor_level = newer ? 0x158 : 0;
    dmn_detailed_data detailed{};
    detailed.number_of_devices = devices;
    dmn_zelm_data zelm{};
    zelm.model_data = &model_data;
    zelm.detailed_data = &detailed;
    zelm.ucode_major_level = static_cast<int16_t>(newer ? 0x5876 : 0x5873);
    zub_discover_data discovery{};
    discovery.zelm_data = &zelm;
    T_ZUB_STATISTICS_OPTIONS o{};
    o.route.device = &dev;
    o.route.use_syscall_device_locking = 1;
    o.data_wanted = 0x1F;
    o.dir_options = 0xFF;
    o.detail_options = 0x0E;

    uint64_t calls = 0;
    double wall_us = 0;
    gk.commands = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        T_ZUB_STATISTICS_DATA *s = nullptr;
        const int rc = ZUB_StatisticsCollector(&s, &discovery, &o);
        ZUB_StatisticsFree(&s);
        wall_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError("collector failed");
            break;
        }
        ++calls;
    }
    // A command is a WRITE BUFFER and READ BUFFER pair of the gatekeeper.
    const double per_call = calls ? wall_us / static_cast<double>(calls) : 0;
    state.counters["transfers"] = calls ? static_cast<double>(gk.commands) / 2.0 / static_cast<double>(calls) : 0;
    state.counters["us_per_director"] = per_call / directors;
    state.counters["us_per_device"] = per_call / devices;
    state.counters["peak_rss_kb"] = peak_rss_kb();
}

} // namespace

BENCHMARK(Collect)
    ->ArgNames({"directors", "devices", "level"})
    ->ArgsProduct({{16, 64, 256}, {1000, 16000, 64000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
