// tarvik_bench - the service-processor data gathering (ZUB_Tarvik_Data)
// over a large inventory: tarvik::Core and its TCP front end run on a
// thread of this process, the library talks to it over loopback.
//
// Each row is one inventory of N disks (in pages of 512) and 512 modules,
// gathered with the third-revision environment request. Reported per
// gathering: wall time (real_time) and the messages the service processor
// received (exchanges). A gathering that does not bring back every disk
// and module is an error. Figures only; nothing is judged.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "qem/qem_mem.h"
#include "tarvik/tv_core.h"
#include "zub/zub_device.h"
#include "zub/zub_sock.h"
#include "zub/zub_tvsess.h"
#include "zub_capture.h"

namespace {

constexpr uint32_t kModules = 512;

void BM_TarvikData(benchmark::State &state)
{
    const uint32_t disks = static_cast<uint32_t>(state.range(0));
    inqsupport::init_library();
    nlohmann::json sp = {{"inventory",
                          {{"disk_count", disks},
                           {"module_count", kModules},
                           {"groups", {{{"capacity", 0x1000000}}, {{"capacity", 0x2000000}}}}}}};
    tarvik::Core core(tarvik::parse_knobs(sp), nullptr);
    std::atomic<long> received{0};
    core.set_log([&received](const std::string &line) {
        if (line.compare(0, 3, "rx ") == 0)
            received.fetch_add(1, std::memory_order_relaxed);
    });
    tarvik::Server server(core);
    if (!server.listen(0)) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.run([&stop] { return stop.load(); }); });

    auto *dev = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "127.0.0.1:%d==TARVIK", server.port());
    dev->fid = -1;
    dev->connection_type = ZUB_CONN_SP_SOCKET;
    zelm_connection_data route{};
    route.device = dev;
    zub_discover_zelm_data zelm{};
    zelm.ucode_major_level = 0x5874;
    T_ZUB_DISCOVER_DATA tree{};
    tree.zelm_data = &zelm;

    const long before = received.load();
    for (auto _ : state) {
        zub_tarvik_data *data = nullptr;
        const int rc = ZUB_Tarvik_Data(&route, &tree, &data, nullptr);
        const bool whole = rc == 0 && data != nullptr && data->num_of_disks == disks &&
                           data->num_of_env_modules == kModules;
        ZUB_Tarvik_Data_Free(&data);
        if (!whole) {
            state.SkipWithError("the gathering did not bring back the whole inventory");
            break;
        }
    }
    if (state.iterations() > 0)
        state.counters["exchanges"] =
            static_cast<double>(received.load() - before) / static_cast<double>(state.iterations());
    state.counters["disks"] = disks;
    stop = true;
    serving.join();
    if (dev->socket_sd > 0)
        ZUB_socket_close(dev->socket_sd);
    qemFreeF(dev, __FILE__, __LINE__);
}

BENCHMARK(BM_TarvikData)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
