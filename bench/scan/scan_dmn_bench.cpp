// scan_dmn_bench - the daemon road of a scan: every device of a generated host
// opened (inquiry and capacity) and closed by the device layer, once served
// by the base daemon (testdmn as quintad) and once directly, both against
// hostsim serving the host on an emulated root.
//
// Reported per row: wall time (real_time), and on the rows with logged=1 per
// device the exchanges with the daemon and the bytes of their requests and
// replies (from testdmn's log of every message, which the other rows leave
// off so that their time is not the log's; zero on the direct road).
// Figures only; nothing is judged.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "plat/plat.h"
#include "qem/qem_mem.h"
#include "ready_child.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"

void dmnzub_test_recompute_exec_env();

namespace {

std::string host_text(int n)
{
    std::string s = R"({ "arrays": [ { "name": "zelmA", "serial": "000187900123", "ucode_level": "5874",
        "ucode_date": "20110318", "model": "700" } ], "devices": [)";
    for (int i = 0; i < n; ++i) {
        char dev[256];
        if (i % 2 == 0)
            snprintf(dev, sizeof dev,
                     R"({ "name": "d%d", "type": "zelm", "array": "zelmA", "devnum": "%X", "blocks": 17678400, "paths": ["/dev/rdsk/c2t0d%ds2"] })",
                     i, i, i);
        else
            snprintf(dev, sizeof dev,
                     R"({ "name": "d%d", "type": "disk", "serial": "3HZ%05d", "blocks": 143374744, "paths": ["/dev/rdsk/c2t0d%ds2"] })",
                     i, i, i);
        s += (i ? ",\n" : "\n");
        s += dev;
    }
    return s + "] }";
}

// hostsim and testdmn on one scratch root while it lives.
class Peers {
public:
    Peers(int n, bool logged)
    {
        char tmpl[] = "/tmp/scandmnXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir_ = tmpl;
        const std::string host = dir_ + "/host.json";
        std::ofstream(host) << host_text(n);
        hostsim_ = support::start_until_ready(HOSTSIM_PATH, {"--root", root(), host}, "hostsim: ready p");
        if (hostsim_ > 0)
            testdmn_ = support::start_until_ready(
                TESTDMN_PATH, {"--root", root(), "--name", "quintad", "--log-level", logged ? "all" : "quiet"},
                "testdmn: ready pid=");
        ::setenv(PLAT_HOST_ROOT_ENV, root().c_str(), 1);
        plat_reinit();
    }
    ~Peers()
    {
        for (pid_t p : {testdmn_, hostsim_})
            if (p > 0) {
                ::kill(p, SIGTERM);
                ::waitpid(p, nullptr, 0);
            }
        ::unsetenv(PLAT_HOST_ROOT_ENV);
        plat_reinit();
        if (!dir_.empty())
            std::system(("rm -rf " + dir_).c_str());
    }
    bool ok() const { return hostsim_ > 0 && testdmn_ > 0; }
    std::string root() const { return dir_ + "/root"; }
    std::string log() const { return root() + "/var/zelapi/testdmn.quintad.log"; }

private:
    std::string dir_;
    pid_t hostsim_ = -1, testdmn_ = -1;
};

// Exchanges and bytes that testdmn logged (requests' segments and replies).
void log_totals(const std::string &path, double *exchanges, double *bytes)
{
    std::ifstream in(path);
    std::string line;
    *exchanges = 0;
    *bytes = 0;
    while (std::getline(in, line)) {
        if (line.rfind("msg appl=42 ", 0) == 0) {
            *exchanges += 1;
            const size_t at = line.find(" segs=");
            std::istringstream segs(line.substr(at + 6));
            std::string n;
            while (std::getline(segs, n, ',') && !n.empty() && n[0] != ' ')
                *bytes += std::strtod(n.c_str(), nullptr);
        } else if (line.rfind("reply ", 0) == 0) {
            const size_t at = line.find(" bytes=");
            if (at != std::string::npos)
                *bytes += std::strtod(line.c_str() + at + 7, nullptr);
        }
    }
}

void BM_OpenAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const bool daemon = state.range(1) != 0;
    const bool logged = state.range(2) != 0;
    Peers peers(n, logged);
    if (!peers.ok()) {
        state.SkipWithError("hostsim or testdmn did not start");
        return;
    }
    if (daemon)
        ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
    else
        ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
    dmnzub_test_recompute_exec_env();
    int64_t runs = 0;
    std::ofstream(peers.log(), std::ios::trunc).flush();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            auto *d = static_cast<T_ZUB_DEVICE *>(
                qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
            snprintf(d->dev_name, sizeof d->dev_name, "/dev/rdsk/c2t0d%ds2", i);
            t_zub_open_options o{};
            if (ZUB_open_device(d, &o) != 0 || d->inquiry_status != 1)
                state.SkipWithError("a device did not open");
            ZUB_close_device(d, &o);
            ZUB_free_device(d);
        }
        ++runs;
    }
    if (logged) {
        double exchanges = 0, bytes = 0;
        log_totals(peers.log(), &exchanges, &bytes);
        const double per = runs > 0 ? static_cast<double>(runs * n) : 1;
        state.counters["exchanges_per_device"] = exchanges / per;
        state.counters["bytes_per_device"] = bytes / per;
    }
    ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
    dmnzub_test_recompute_exec_env();
}

BENCHMARK(BM_OpenAll)
    ->ArgNames({"devices", "daemon", "logged"})
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int64_t n : {64, 256})
            for (int64_t daemon : {0, 1})
                for (int64_t logged : {0, 1})
                    if (daemon || !logged)
                        b->Args({n, daemon, logged});
    })
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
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
