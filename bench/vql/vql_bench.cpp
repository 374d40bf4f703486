// vql_bench - the replication report over generated hosts of 16, 64 and 256
// of the maker's devices, served by hostsim: two arrays, A replicating to B,
// each with gatekeepers, and data devices paired R1 on A with R2 on B.
//
// Each row runs one form of the report ("-vql_ping" or "-vql_list") once,
// with hostsim logging every CDB. It reports the wall time of inquiry
// (real_time, manual), its CPU (cpu_ms), the CDBs it sent (cdbs), and
// cdb_ms: the sum of their round trips, measured by sending the same CDBs
// (same node, direction and length; data-out as zeros) again through the
// platform layer to the same hostsim. wall minus cdb_ms is what the run spent
// neither sending nor waiting for commands (sleeps, for one).
//
// A row that would take more than five minutes at the previous row's pace
// per device is skipped with that estimate; --long runs it anyway.
// BENCH_INQUIRY names another build of the tool. Figures only.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_child.h"
#include "plat/plat.h"
#include "ready_child.h"

namespace {

bool g_long = false;
constexpr double kRowBudgetS = 300;
double g_pace_s[2] = {0, 0}; // wall seconds per device of the last row run, per form
const char *const kForms[] = {"-vql_ping", "-vql_list"};

std::string hex3(int v)
{
    char b[16];
    snprintf(b, sizeof b, "%03X", static_cast<unsigned>(v) & 0xFFFFFu);
    return b;
}

// n devices of the maker: 2 gatekeepers on A, 1 on B, the rest data devices,
// A's R1 and B's R2 in pairs (an odd one left over stays unpaired on A).
std::string host_text(int n)
{
    const int data = n - 3, pairs = data / 2;
    std::ostringstream pa, pb, dev;
    for (int i = 0; i < pairs; ++i) {
        const std::string d = hex3(0x100 + i);
        pa << (i ? "," : "") << "{\"device\":\"" << d << "\",\"mirrors\":[{\"side\":\"R1\",\"remote_device\":\"" << d
           << "\",\"group\":0,\"mirror\":1}]}";
        pb << (i ? "," : "") << "{\"device\":\"" << d << "\",\"mirrors\":[{\"side\":\"R2\",\"remote_device\":\"" << d
           << "\",\"group\":0,\"mirror\":1}]}";
    }
    int lun = 0;
    auto add = [&](const std::string &name, const std::string &array, const std::string &devnum, const char *extra,
                   const char *target) {
        dev << (lun ? ",\n" : "\n") << "{\"name\":\"" << name << "\",\"type\":\"zelm\",\"array\":\"" << array
            << "\",\"devnum\":\"" << devnum << "\"," << extra << "\"director\":7,\"port\":0,\"blocks\":"
            << (std::strstr(extra, "gatekeeper") ? 5760 : 17678400) << ",\"paths\":[\"/dev/rdsk/c2t" << target
            << "d" << lun << "s2\"]}";
        ++lun;
    };
    add("A-gk0", "zelmA", "0F0", "\"gatekeeper\":true,", "5006048452A5B8CD");
    add("A-gk1", "zelmA", "0F1", "\"gatekeeper\":true,", "5006048452A5B8CD");
    add("B-gk0", "zelmB", "0F0", "\"gatekeeper\":true,", "5006048ACB2E4F10");
    for (int i = 0; i < data; ++i) {
        const bool on_a = i < pairs || i >= 2 * pairs;
        const int k = i < pairs ? i : i < 2 * pairs ? i - pairs : i;
        add((on_a ? "A-" : "B-") + hex3(0x100 + k), on_a ? "zelmA" : "zelmB", hex3(0x100 + k),
            i < pairs ? "\"rdf\":\"R1\",\"raid\":true,\"raid_level\":5," : i < 2 * pairs ? "\"rdf\":\"R2\",\"raid\":true,\"raid_level\":5," : "",
            on_a ? "5006048452A5B8CD" : "5006048ACB2E4F10");
    }
    std::ostringstream s;
    s << "{\"arrays\":[{\"name\":\"zelmA\",\"serial\":\"000187900123\",\"ucode_level\":\"5874\",\"ucode_date\":"
         "\"20110318\",\"model\":\"700\",\"remote\":\"zelmB\",\"tables\":{\"groups\":[{\"remote\":0}],\"pairs\":["
      << pa.str()
      << "]}},{\"name\":\"zelmB\",\"serial\":\"000190102345\",\"ucode_level\":\"5773\",\"ucode_date\":\"20090612\","
         "\"model\":\"600\",\"tables\":{\"remote_arrays\":[{\"serial\":\"000187900123\",\"ucode_level\":\"5874\"}],"
         "\"groups\":[{\"remote\":0}],\"pairs\":["
      << pb.str() << "]}}],\"devices\":[" << dev.str() << "\n]}\n";
    return s.str();
}

struct LoggedCdb {
    std::string node;
    std::vector<uint8_t> cdb;
    int dir = 0; // PLAT_USCSI_READ or 0
    size_t len = 0;
};

// "<device> <node> cdb=<hex> dir=<in|out|none> len=<n> ..." lines of the CDB log.
std::vector<LoggedCdb> read_log(const std::string &path)
{
    std::vector<LoggedCdb> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string device, node, cdb, dir, len;
        if (!(w >> device >> node >> cdb >> dir >> len) || cdb.compare(0, 4, "cdb=") != 0 ||
            len.compare(0, 4, "len=") != 0)
            continue;
        LoggedCdb c;
        c.node = node;
        for (size_t i = 4; i + 1 < cdb.size(); i += 2)
            c.cdb.push_back(static_cast<uint8_t>(std::stoul(cdb.substr(i, 2), nullptr, 16)));
        c.dir = dir == "dir=in" ? PLAT_USCSI_READ : 0;
        c.len = std::stoul(len.substr(4));
        if (!c.cdb.empty() && c.cdb.size() <= 16)
            out.push_back(c);
    }
    return out;
}

// Sends each logged CDB again through the platform layer; seconds in all.
double replay(const std::string &root, const std::vector<LoggedCdb> &cdbs)
{
    setenv("PLAT_HOST_ROOT", root.c_str(), 1);
    plat_reinit();
    std::map<std::string, int> handles;
    double total = 0;
    for (const LoggedCdb &c : cdbs) {
        auto it = handles.find(c.node);
        if (it == handles.end())
            it = handles.emplace(c.node, plat_node_open(c.node.c_str(), O_RDWR)).first;
        if (it->second < 0)
            continue;
        std::vector<uint8_t> buf(c.len, 0);
        uint8_t sense[64];
        plat_uscsi_cmd cmd{};
        memcpy(cmd.cdb, c.cdb.data(), c.cdb.size());
        cmd.cdblen = static_cast<uint8_t>(c.cdb.size());
        cmd.flags = c.dir | PLAT_USCSI_RQENABLE;
        cmd.bufaddr = c.len > 0 ? buf.data() : nullptr;
        cmd.buflen = c.len;
        cmd.rqbuf = sense;
        cmd.rqlen = sizeof sense;
        cmd.timeout = 10;
        const double t0 = benchsupport::now_s();
        plat_uscsi(it->second, &cmd);
        total += benchsupport::now_s() - t0;
    }
    for (auto &h : handles)
        if (h.second >= 0)
            plat_node_close(h.second);
    unsetenv("PLAT_HOST_ROOT");
    plat_reinit();
    return total;
}

const char *inquiry_path()
{
    const char *p = getenv("BENCH_INQUIRY");
    return p != nullptr && p[0] != '\0' ? p : INQUIRY_PATH;
}

// range(0): devices; range(1): the form, an index into kForms.
void BM_VqlReport(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int form = static_cast<int>(state.range(1));
    const double estimate = g_pace_s[form] * n;
    if (!g_long && estimate > kRowBudgetS) {
        std::string why = "skipped: about " + std::to_string(static_cast<int>(estimate)) +
                          " s at the last row's pace; run with --long";
        state.SkipWithError(why.c_str());
        return;
    }
    benchsupport::ScratchDir dir("vql-bench-");
    const std::string host = dir.path() + "/host.json", root = dir.path() + "/root", log = dir.path() + "/cdb.log",
                      out = dir.path() + "/out.txt";
    std::ofstream(host) << host_text(n);
    pid_t hs = support::start_until_ready(HOSTSIM_PATH, {"--root", root, "--cdb-log", log, host}, "hostsim: ready");
    if (hs < 0) {
        state.SkipWithError("hostsim did not get ready");
        return;
    }
    benchsupport::ChildRun r;
    for (auto _ : state) {
        r = benchsupport::run_child({inquiry_path(), kForms[form]}, {"PLAT_HOST_ROOT=" + root}, out);
        state.SetIterationTime(r.wall_s);
    }
    const std::vector<LoggedCdb> cdbs = read_log(log);
    const double rtt = replay(root, cdbs);
    kill(hs, SIGTERM);
    waitpid(hs, nullptr, 0);
    if (r.status < 0) {
        state.SkipWithError("inquiry did not exit");
        return;
    }
    g_pace_s[form] = r.wall_s / n;
    state.counters["devices"] = n;
    state.counters["cpu_ms"] = r.cpu_s * 1e3;
    state.counters["cdbs"] = static_cast<double>(cdbs.size());
    state.counters["cdb_ms"] = rtt * 1e3;
    state.counters["exit"] = r.status;
}

// Rows of one form in growing size, so each row's estimate comes from the one before.
BENCHMARK(BM_VqlReport)
    ->ArgNames({"devices", "form"})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Args({256, 0})
    ->Args({16, 1})
    ->Args({64, 1})
    ->Args({256, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--long") == 0)
            g_long = true;
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
