// iscsi_bench - the tool's default report ("inquiry -no_dots") over 0, 32 and
// 128 real iSCSI LUNs (tgtd on loopback, iscsi:// node files under /dev/rdsk
// of an emulated root), beside iscsi_min_client sending the same commands to
// the same LUNs: one login, four commands and a logout per LUN.
//
// The 0-LUN rows are the start-up of each program. Reported per run: wall
// time (real_time, manual), the child's own CPU from its rusage (cpu_ms),
// and per LUN beyond the start-up row: wall_us_per_lun. BENCH_INQUIRY names
// another build of the tool. Needs root (tgtd's control socket) and the tgt
// package; without them every row is skipped with the reason. The Turns
// rows run the two programs alternately and print both sides' medians and
// the ratio, tool over client. Figures only.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_child.h"
#include "tgt_fixture.h"

namespace {

constexpr int kMaxLuns = 128;
const std::string kIqn = "iqn.2026-12.org.inquiry:bench";

struct Target {
    benchsupport::ScratchDir dir{"iscsi-bench-"};
    inqsupport::TgtDaemon tgt;
    std::string why; // empty when the LUNs are there
    std::map<int, std::string> roots;

    std::string url(int lun) const
    {
        return "iscsi://127.0.0.1:" + std::to_string(tgt.port()) + "/" + kIqn + "/" + std::to_string(lun);
    }

    void start()
    {
        if (geteuid() != 0) {
            why = "needs root for tgtd's control socket";
            return;
        }
        if (!inqsupport::on_path("tgtd") || !inqsupport::on_path("tgtadm")) {
            why = "tgt is not installed";
            return;
        }
        why = tgt.start(dir.path());
        if (!why.empty())
            return;
        if (tgt.new_target(1, kIqn) != 0) {
            why = "tgtadm could not make the target";
            return;
        }
        for (int l = 1; l <= kMaxLuns; ++l) {
            const std::string img = dir.path() + "/lun" + std::to_string(l) + ".img";
            std::ofstream(img).close();
            if (truncate(img.c_str(), 16 << 20) != 0 || tgt.new_lun(1, l, img) != 0) {
                why = "tgtadm could not make LUN " + std::to_string(l);
                return;
            }
        }
        if (tgt.adm({"--mode", "target", "--op", "bind", "--tid", "1", "--initiator-address", "127.0.0.1"}) != 0) {
            why = "tgtadm could not bind the target";
            return;
        }
        for (int n : {0, 32, 128}) {
            const std::string root = dir.path() + "/root" + std::to_string(n);
            std::filesystem::create_directories(root + "/.plat");
            std::filesystem::create_directories(root + "/dev/rdsk");
            for (int l = 1; l <= n; ++l)
                inqsupport::add_iscsi_rdsk(root, l, url(l));
            roots[n] = root;
        }
    }
};

Target *g_target = nullptr;
double g_start_wall[2] = {0, 0}; // the 0-LUN rows: inquiry, client

const char *inquiry_path()
{
    const char *p = getenv("BENCH_INQUIRY");
    return p != nullptr && p[0] != '\0' ? p : INQUIRY_PATH;
}

// range(0): LUNs; range(1): 0 the tool, 1 the minimal client.
void BM_IscsiRoad(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const bool client = state.range(1) != 0;
    if (!g_target->why.empty()) {
        state.SkipWithError(g_target->why.c_str());
        return;
    }
    const std::string out = g_target->dir.path() + "/out.txt";
    std::vector<std::string> argv;
    std::vector<std::string> env;
    if (client) {
        argv.push_back(CLIENT_PATH);
        for (int l = 1; l <= n; ++l)
            argv.push_back(g_target->url(l));
    } else {
        argv = {inquiry_path(), "-no_dots"};
        env.push_back("PLAT_HOST_ROOT=" + g_target->roots[n]);
    }
    double wall = 0, cpu = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        benchsupport::ChildRun r = benchsupport::run_child(argv, env, out);
        state.SetIterationTime(r.wall_s);
        if (r.status != 0 || (!client && benchsupport::count_lines(out, "/dev/rdsk/") != n)) {
            state.SkipWithError("a LUN did not answer");
            break;
        }
        wall += r.wall_s;
        cpu += r.cpu_s;
        ++runs;
    }
    if (runs == 0)
        return;
    wall /= static_cast<double>(runs);
    cpu /= static_cast<double>(runs);
    if (n == 0)
        g_start_wall[client ? 1 : 0] = wall;
    state.counters["luns"] = n;
    state.counters["cpu_ms"] = cpu * 1e3;
    if (n > 0)
        state.counters["wall_us_per_lun"] = (wall - g_start_wall[client ? 1 : 0]) * 1e6 / n;
}

BENCHMARK(BM_IscsiRoad)
    ->ArgNames({"luns", "client"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Args({128, 0})
    ->Args({128, 1})
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The tool and the client in turns over the same LUNs, one run of each per
// iteration, so that a machine whose speed drifts weighs on both alike: the
// medians of both sides and their ratios (tool over client), wall and CPU.
void BM_IscsiTurns(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    if (!g_target->why.empty()) {
        state.SkipWithError(g_target->why.c_str());
        return;
    }
    const std::string out = g_target->dir.path() + "/out.txt";
    std::vector<std::string> tool = {inquiry_path(), "-no_dots"};
    std::vector<std::string> tool_env = {"PLAT_HOST_ROOT=" + g_target->roots[n]};
    std::vector<std::string> client = {CLIENT_PATH};
    for (int l = 1; l <= n; ++l)
        client.push_back(g_target->url(l));
    std::vector<double> tool_wall, tool_cpu, client_wall, client_cpu;
    for (auto _ : state) {
        benchsupport::ChildRun t = benchsupport::run_child(tool, tool_env, out);
        if (t.status != 0 || benchsupport::count_lines(out, "/dev/rdsk/") != n) {
            state.SkipWithError("a LUN did not answer the tool");
            break;
        }
        benchsupport::ChildRun c = benchsupport::run_child(client, {}, out);
        if (c.status != 0) {
            state.SkipWithError("a LUN did not answer the client");
            break;
        }
        state.SetIterationTime(t.wall_s + c.wall_s);
        tool_wall.push_back(t.wall_s);
        tool_cpu.push_back(t.cpu_s);
        client_wall.push_back(c.wall_s);
        client_cpu.push_back(c.cpu_s);
    }
    if (tool_wall.empty())
        return;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t m = v.size() / 2;
        return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
    };
    const double tw = median(tool_wall), tc = median(tool_cpu), cw = median(client_wall), cc = median(client_cpu);
    state.counters["luns"] = n;
    state.counters["tool_wall_ms"] = tw * 1e3;
    state.counters["client_wall_ms"] = cw * 1e3;
    state.counters["wall_ratio"] = cw > 0 ? tw / cw : 0;
    state.counters["tool_cpu_ms"] = tc * 1e3;
    state.counters["client_cpu_ms"] = cc * 1e3;
    state.counters["cpu_ratio"] = cc > 0 ? tc / cc : 0;
}

BENCHMARK(BM_IscsiTurns)
    ->ArgNames({"luns"})
    ->Arg(0)
    ->Arg(32)
    ->Arg(128)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto target = std::make_unique<Target>();
    target->start();
    g_target = target.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    target->tgt.stop();
    return 0;
}
