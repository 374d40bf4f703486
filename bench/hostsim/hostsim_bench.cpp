// hostsim_bench - the tool's default report ("inquiry -no_dots") over hosts
// of 256, 1,024 and 4,096 plain disks served by the hostsim program, one
// socket node per disk.
//
// Each row starts one hostsim on a generated host and runs inquiry against
// its root a few times. Reported per run: wall time of inquiry (real_time,
// manual), and per device: wall_us_per_dev, the CPU of inquiry from its own
// rusage (inq_cpu_us_per_dev) and the CPU hostsim spent meanwhile
// (hostsim_cpu_us_per_dev). A run whose report does not list every disk is
// an error. BENCH_HOSTSIM and BENCH_INQUIRY name other builds of the two
// programs (an earlier hostsim beside this one, say). Figures only; nothing
// is judged.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_child.h"
#include "ready_child.h"

namespace {

const char *program(const char *env, const char *built)
{
    const char *p = getenv(env);
    return p != nullptr && p[0] != '\0' ? p : built;
}

std::string disk_path(int i)
{
    return "/dev/rdsk/c" + std::to_string(2 + i / 1024) + "t" + std::to_string((i / 64) % 16) + "d" +
           std::to_string(i % 64) + "s2";
}

void write_host(const std::string &file, int n)
{
    std::ofstream out(file);
    out << "{ \"devices\": [\n";
    for (int i = 0; i < n; ++i) {
        char serial[16], naa[24];
        snprintf(serial, sizeof serial, "3HZ%05d", i);
        snprintf(naa, sizeof naa, "5000c500%08x", static_cast<unsigned>(i));
        out << (i ? ",\n" : "") << "{ \"name\": \"d" << i << "\", \"type\": \"disk\", \"serial\": \"" << serial
            << "\", \"naa\": \"" << naa << "\", \"blocks\": 143374744, \"paths\": [\"" << disk_path(i) << "\"] }";
    }
    out << "\n] }\n";
}

void BM_InquiryThroughHostsim(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    benchsupport::ScratchDir dir("hostsim-bench-");
    if (dir.path().empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string host = dir.path() + "/host.json", root = dir.path() + "/root", out = dir.path() + "/out.txt";
    write_host(host, n);
    pid_t hs = support::start_until_ready(program("BENCH_HOSTSIM", HOSTSIM_PATH), {"--root", root, host}, "hostsim: ready");
    if (hs < 0) {
        state.SkipWithError("hostsim did not get ready");
        return;
    }
    double inq_cpu = 0, hs_cpu = 0, wall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double h0 = benchsupport::process_cpu_s(hs);
        benchsupport::ChildRun r =
            benchsupport::run_child({program("BENCH_INQUIRY", INQUIRY_PATH), "-no_dots"}, {"PLAT_HOST_ROOT=" + root}, out);
        const double h1 = benchsupport::process_cpu_s(hs);
        state.SetIterationTime(r.wall_s);
        if (r.status != 0 || benchsupport::count_lines(out, "/dev/rdsk/") != n) {
            state.SkipWithError("inquiry failed or did not list every disk");
            break;
        }
        wall += r.wall_s;
        inq_cpu += r.cpu_s;
        hs_cpu += h1 - h0;
        ++runs;
    }
    kill(hs, SIGTERM);
    waitpid(hs, nullptr, 0);
    if (runs == 0)
        return;
    const double per = 1e6 / static_cast<double>(runs * n);
    state.counters["devices"] = n;
    state.counters["wall_us_per_dev"] = wall * per;
    state.counters["inq_cpu_us_per_dev"] = inq_cpu * per;
    state.counters["hostsim_cpu_us_per_dev"] = hs_cpu * per;
}

BENCHMARK(BM_InquiryThroughHostsim)->Arg(256)->Arg(1024)->Arg(4096)->UseManualTime()->Iterations(3)->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
