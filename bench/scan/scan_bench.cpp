// scan_bench - a full ZUB_CreateDeviceList over generated hosts of 256,
// 1,024 and 4,096 devices, with and without the DEV_POOL thread pool.
//
// The host is a hostsim description (a mix of the maker's high-end devices,
// midrange LUNs, HDS and NetApp LUNs and plain disks, one path each under
// /dev/rdsk); its device models are attached in process behind a wrapper
// that sleeps a set latency per command (BENCH_SCAN_LATENCY_US, default 200)
// and counts the commands. hostsim's socket server answers one command at a
// time, which would hide what the pool overlaps, hence the in-process road.
//
// Each size runs at latency 0 (the library's own cost) and at the set latency.
// The latency-0 rows run warm and cold: warm, the build finds the device
// models that the set-up has just written in the caller's cache; cold, the
// caches are emptied first (a write over twice the last-level cache), as in
// a run of the tool, where the devices' answers come from the devices.
// Reported per run: wall time (real_time), CPU time of the whole process
// (process_cpu_s, all threads, and cpu_us_per_device; caller_cpu_us_per_device
// is the calling thread's share), CDBs per device, context switches per
// device (vcsw_per_device: sleeps and wake-ups, the cost of the pool's
// hand-overs that a loaded machine hides least; ivcsw_per_device: preemptions),
// the runtime memory the finished list holds (list_kb) and the peak resident set
// of the build (peak_rss_kb: the high-water mark is reset once the row's host
// is set up, /proc/self/clear_refs). Five repetitions per row (BENCH_SCAN_REPETITIONS);
// read the medians. The runtime keeps the workers of a finished pool for the
// next one, so the pooled medians are of builds that find their threads
// started; the first repetition of the first pooled row starts them.
// At latency 0 the pooled rows depend on where the scheduler puts the
// workers: a job's records and the device models move from the caller's
// cache to the worker's and back, which costs most between CPUs that share
// no cache, and a virtual machine may not say which CPUs do. Running the
// bench under `taskset -c` on a few CPUs shows how much of a row that is.
// Figures only; nothing is judged.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "host_desc.h"
#include "plat/plat.h"
#include "qem_int.h"
#include "qem/qem_thrd.h"
#include "zub/zub.h"
#include "zub/zub_devlist.h"

namespace {

// CDBs counted per thread, each on its own cache line: one shared counter
// would bounce between the pool's workers on every command and bill the
// benchmark's bookkeeping to the pooled rows.
struct alignas(64) CdbSlot {
    std::atomic<uint64_t> n{0};
};
constexpr unsigned k_cdb_slots = 64;
CdbSlot g_cdb_slots[k_cdb_slots];
std::atomic<unsigned> g_next_cdb_slot{0};

void count_cdb()
{
    thread_local CdbSlot &slot = g_cdb_slots[g_next_cdb_slot.fetch_add(1, std::memory_order_relaxed) % k_cdb_slots];
    slot.n.fetch_add(1, std::memory_order_relaxed);
}

uint64_t cdbs_so_far()
{
    uint64_t n = 0;
    for (const CdbSlot &s : g_cdb_slots)
        n += s.n.load(std::memory_order_relaxed);
    return n;
}
// The latency of the slow rows (BENCH_SCAN_LATENCY_US), and the one of the row that runs.
const unsigned k_slow_latency_us = [] {
    const char *l = getenv("BENCH_SCAN_LATENCY_US");
    return l != nullptr ? static_cast<unsigned>(strtoul(l, nullptr, 10)) : 200u;
}();
std::atomic<unsigned> g_latency_us{0};
// Repetitions per row (BENCH_SCAN_REPETITIONS, default 5): a profile wants hundreds.
const int k_repetitions = [] {
    const char *r = getenv("BENCH_SCAN_REPETITIONS");
    const int n = r != nullptr ? atoi(r) : 0;
    return n > 0 ? n : 5;
}();

struct Attached {
    std::shared_ptr<simcore::SimDevice> model;
};

int slow_model(void *ctx, struct plat_uscsi_cmd *cmd)
{
    count_cdb();
    if (unsigned us = g_latency_us.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    return simcore::SimDevice::plat_fn(static_cast<Attached *>(ctx)->model.get(), cmd);
}

std::string host_text(int n)
{
    std::string s = R"({ "arrays": [ { "name": "zelmA", "serial": "000187900123", "ucode_level": "5874",
        "ucode_date": "20110318", "model": "700" } ], "devices": [)";
    const char *types[] = {"zelm", "jovantis", "hds", "netapp", "disk"};
    for (int i = 0; i < n; ++i) {
        char path[96], dev[512];
        snprintf(path, sizeof path, "/dev/rdsk/c%dt%dd%ds2", 2 + i / 1024, (i / 64) % 16, i % 64);
        const char *t = types[i % 5];
        if (std::string(t) == "zelm")
            snprintf(dev, sizeof dev, R"({ "name": "d%d", "type": "zelm", "array": "zelmA", "devnum": "%X", "blocks": 17678400, "paths": ["%s"] })", i, i, path);
        else if (std::string(t) == "jovantis")
            snprintf(dev, sizeof dev, R"({ "name": "d%d", "type": "jovantis", "array_serial": "APM00111000123", "lun_number": %d, "blocks": 41943040, "paths": ["%s"] })", i, i % 4096, path);
        else if (std::string(t) == "hds")
            snprintf(dev, sizeof dev, R"({ "name": "d%d", "type": "hds", "array_id": 10489, "lun": %d, "blocks": 20971520, "paths": ["%s"] })", i, i, path);
        else if (std::string(t) == "netapp")
            snprintf(dev, sizeof dev, R"({ "name": "d%d", "type": "netapp", "array_id": 4660, "lun": %d, "blocks": 10485760, "paths": ["%s"] })", i, i, path);
        else
            snprintf(dev, sizeof dev, R"({ "name": "d%d", "type": "disk", "serial": "3HZ%05d", "naa": "5000c500%08x", "blocks": 143374744, "paths": ["%s"] })", i, i, i, path);
        s += (i ? ",\n" : "\n");
        s += dev;
    }
    return s + "] }";
}

class Host {
public:
    explicit Host(int n) : desc_(hostsim::load_host_text(host_text(n), "generated"))
    {
        for (const hostsim::HostDevice &d : desc_.devices)
            for (const hostsim::NodePath &p : d.paths) {
                auto a = std::make_unique<Attached>();
                a->model = d.model;
                plat_attach_device(p.path.c_str(), slow_model, a.get());
                attached_.push_back(std::move(a));
            }
    }
    ~Host() { plat_detach_all_devices(); }

private:
    hostsim::HostDesc desc_;
    std::vector<std::unique_ptr<Attached>> attached_;
};

// Resets the process's resident high-water mark to its present size.
void reset_peak_rss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The resident high-water mark in kB (VmHWM), 0 when unknown.
double peak_rss_kb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// Pushes whatever the set-up left in the caches out to memory.
void empty_caches()
{
    // A virtual machine may report its host's whole cache: 256 MiB at most.
    const long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    const size_t n = std::min<size_t>(2 * static_cast<size_t>(llc > 0 ? llc : 32L << 20), 256u << 20);
    std::vector<unsigned char> junk(n); // given back at once: it must not count in the row's resident set
    for (size_t i = 0; i < n; i += 64)
        junk[i] = static_cast<unsigned char>(junk[i] + 1);
    benchmark::DoNotOptimize(junk.data());
}

// CPU time of the calling thread.
double thread_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Context switches of every thread of the process so far: voluntary ones
// (sleeps and wake-ups, the pool's hand-overs) and involuntary ones.
void context_switches(double &vol, double &invol)
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    vol = static_cast<double>(ru.ru_nvcsw);
    invol = static_cast<double>(ru.ru_nivcsw);
}

// CPU time of every thread of the process, the ones that ended included.
double process_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_CreateDeviceList(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const bool pool = state.range(1) != 0;
    g_latency_us = static_cast<unsigned>(state.range(2));
    const bool cold = state.range(3) != 0;
    Host host(n);
    if (cold)
        empty_caches();
    reset_peak_rss();
    t_zub_devicelist_options o{};
    o.qrv_devices_only = 1;
    o.query_scan_dir = 1;
    o.use_dev_pool = pool ? 1 : 0;
    uint64_t cdbs = 0;
    double cpu = 0, caller_cpu = 0, vcsw = 0, ivcsw = 0;
    size_t list_bytes = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        T_ZUB_ARRAY_LIST list{};
        uint64_t c0 = cdbs_so_far();
        double t0 = process_cpu_seconds(), m0 = thread_cpu_seconds(), v0 = 0, i0 = 0, v1 = 0, i1 = 0;
        context_switches(v0, i0);
        ZUB_CreateDeviceList(&list, &o);
        cpu += process_cpu_seconds() - t0;
        context_switches(v1, i1);
        vcsw += v1 - v0;
        ivcsw += i1 - i0;
        caller_cpu += thread_cpu_seconds() - m0;
        cdbs += cdbs_so_far() - c0;
        state.PauseTiming();
        size_t blocks = 0, bytes = 0;
        iqemMemUsage(-1, &blocks, &bytes);
        list_bytes = bytes;
        if (list.count != n)
            state.SkipWithError("the list does not hold every device");
        ZUB_DestroyDeviceList(&list, nullptr);
        state.ResumeTiming();
        ++runs;
    }
    state.counters["cdbs_per_device"] = runs > 0 ? static_cast<double>(cdbs) / static_cast<double>(runs * n) : 0;
    state.counters["process_cpu_s"] = runs > 0 ? cpu / static_cast<double>(runs) : 0;
    state.counters["list_kb"] = static_cast<double>(list_bytes) / 1024.0;
    state.counters["cpu_us_per_device"] = runs > 0 ? cpu * 1e6 / static_cast<double>(runs * n) : 0;
    state.counters["caller_cpu_us_per_device"] = runs > 0 ? caller_cpu * 1e6 / static_cast<double>(runs * n) : 0;
    state.counters["vcsw_per_device"] = runs > 0 ? vcsw / static_cast<double>(runs * n) : 0;
    state.counters["ivcsw_per_device"] = runs > 0 ? ivcsw / static_cast<double>(runs * n) : 0;
    state.counters["peak_rss_kb"] = peak_rss_kb();
}

BENCHMARK(BM_CreateDeviceList)
    ->ArgNames({"devices", "pool", "latency_us", "cold"})
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int64_t n : {256, 1024, 4096})
            for (int64_t latency : {int64_t{0}, static_cast<int64_t>(k_slow_latency_us)})
                for (int64_t cold : {0, 1})
                    for (int64_t pool : {0, 1})
                        if (cold == 0 || latency == 0)
                            b->Args({n, pool, latency, cold});
    })
    ->Repetitions(k_repetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int no_op_job(void *)
{
    return 0;
}

int no_op_thread(void *)
{
    return 0;
}

// What a list build pays to get its first worker: a pool made, one job run
// and the pool destroyed, with the runtime's parked workers at hand (the
// first iteration starts them), beside a thread started and joined.
void BM_PoolFirstJob(benchmark::State &state)
{
    for (auto _ : state) {
        QEM_THRD_POOL *pool = nullptr;
        QEM_THRD_JOB *job = nullptr;
        if (qemThrdPoolCreate("BENCH", ZUB_DEV_POOL_THREADS, 0, &pool) != 0 ||
            qemThrdPoolAddJob(pool, "nop", no_op_job, nullptr, &job) != 0 ||
            qemThrdPoolWaitJob(pool, job, -1, nullptr) != 0) {
            state.SkipWithError("the pool did not run the job");
            break;
        }
        qemThrdPoolDestroy(&pool);
    }
}
BENCHMARK(BM_PoolFirstJob)->Repetitions(k_repetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_ThreadStartJoin(benchmark::State &state)
{
    for (auto _ : state) {
        QEM_THRD_ID id;
        if (qemThrdCreate(&id, no_op_thread, "BENCH", nullptr, 0) != 0 || qemThrdJoin(id, nullptr) != 0) {
            state.SkipWithError("no thread");
            break;
        }
    }
}
BENCHMARK(BM_ThreadStartJoin)->Repetitions(k_repetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    unsetenv(PLAT_HOST_ROOT_ENV); // the attached devices are the whole host
    plat_reinit();
    if (p_ZUB_init(0, 0, ZUB_VERSION_WORD, "bench", "bench", "today") != 0) {
        fprintf(stderr, "p_ZUB_init failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZUB_exit(nullptr);
    return 0;
}
