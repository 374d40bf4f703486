// Every report of the built inquiry binary through two roads that must give
// the same standard output byte for byte: the devices served by the base
// daemon (testdmn as quintad, ZUB_INTERNAL_CONNECT_TO_QUINTAD=1) against
// the same run without it, and the earlier-level binary against the
// current one on the reports both levels know (the banner line apart).
// Neither road is the oracle of the other: no expected text is written here.
//
// The reports come from the tool's own option table: every option of the
// top level alone (with the values below where it takes an argument), and
// every display mode on every device path of the host with "-dev". A new
// mode is covered without a change here; a new option that takes an
// argument needs its values in kValues.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inq_options.h"
#include "hostsim_run.h"
#include "own_namespace.h"
#include "read_file.h"
#include "ready_child.h"

namespace {

using Args = std::vector<std::string>;

// Values for the options that take an argument, by their first spelling.
// "@names" is a names file listing every device path of the host.
const std::map<std::string, std::vector<std::string>> kValues = {
    {"-page", {"0", "80", "83", "c0"}},
    {"-zeldev", {"1a0", "0"}},
    {"-zelmvol", {"1a0", "2b00"}},
    {"-sid_wwn", {"000187900123", "000184500654"}},
    {"-f_size", {"1000000"}},
    {"-jova_file", {"@names"}},
};

// Options left out of the whole-host form, and why.
const std::map<std::string, const char *> kLeftOut = {
    {"-dev", "given on its own below with every device path"},
    {"-no_header", "given with every report of the current level"},
    {"-no_dots", "given with every report"},
    {"-loop", "repeats the report with a pause between the rounds"},
    {"-dbg", "writes the library's trace, not a report"},
    {"-dbg_log", "writes the library's trace, not a report"},
};

// Text that differs between two runs whatever the road: each is replaced
// by its name before the outputs are compared.
struct Varying {
    const char *open;
    const char *close;
    const char *why;
};
const Varying kVarying[] = {
    {"<Date_Of_Scan>", "</Date_Of_Scan>", "the time of the scan (-vql_xml)"},
};

std::string masked(std::string text)
{
    for (const Varying &v : kVarying) {
        for (size_t at = text.find(v.open); at != std::string::npos; at = text.find(v.open, at + 1)) {
            const size_t from = at + std::strlen(v.open);
            const size_t to = text.find(v.close, from);
            if (to == std::string::npos)
                break;
            text.replace(from, to - from, v.why);
        }
    }
    return text;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The daemon road differs by design where a device refuses a command: the
// daemon's reply code is the command's result and the reply's CDB error
// record is not read, so the command trace of "-page" shows the result
// without the SCSI status and sense, after the client's error line about
// the daemon's status. Both roads' traces of such a command are cut to the
// path and the result; everything else must match.
std::string without_refused_details(const std::string &text)
{
    std::string out;
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        if (l.find(" Error: Base Daemon return status: ") != std::string::npos)
            continue;
        const size_t done = l.find(" done: result -");
        if (l.rfind("Debug: CDB ", 0) == 0 && done != std::string::npos) {
            out += l.substr(0, l.find(',', done)) + "\n";
            continue;
        }
        if (l.rfind("Debug: CDB ", 0) == 0 && l.find(" sense: ") != std::string::npos) {
            while (i + 1 < lines.size() && !lines[i + 1].empty())
                ++i; // the sense dump and the blank line after it
            if (i + 1 < lines.size())
                ++i;
            continue;
        }
        out += l + "\n";
    }
    return out;
}

// Without the first line (the banner names the level), and without the
// usage screen a refused command line ends in: each level's screen lists
// the options that level knows. The error text before it must match.
std::string past_banner(const std::string &text)
{
    const size_t nl = text.find('\n');
    std::string out = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    const size_t usage = out.find("\nUsage: inquiry");
    if (usage != std::string::npos) {
        const size_t row = out.rfind('\n', usage - 1); // the blank row above it
        out = out.substr(0, row == std::string::npos ? usage : row) + "\n[usage screen]\n";
    }
    return out;
}

// The argument lists of the options of a scope at a level: one per value.
std::vector<Args> forms_of(const inq::Option &o, uint8_t levels, const std::string &names_file)
{
    std::vector<Args> out;
    const std::string name = o.names[0];
    switch (o.arg) {
    case inq::Arg::None:
        out.push_back({name});
        if (o.follows)
            for (size_t i = 0; i < inq::kOptionCount; ++i) {
                const inq::Option &sub = inq::kOptions[i];
                if (sub.scope == o.then && (sub.levels & levels) == levels && sub.arg == inq::Arg::None)
                    out.push_back({name, sub.names[0]});
            }
        break;
    case inq::Arg::Choice:
        for (size_t i = 0; i < inq::kOptionCount; ++i) {
            const inq::Option &sub = inq::kOptions[i];
            if (sub.scope == o.choice && (sub.levels & levels) == levels)
                out.push_back({name, sub.names[0]});
        }
        break;
    default: {
        const auto v = kValues.find(name);
        if (v == kValues.end()) {
            ADD_FAILURE() << name << " takes an argument: give it values in kValues";
            break;
        }
        for (const std::string &value : v->second)
            out.push_back({name, value == "@names" ? names_file : value});
    }
    }
    return out;
}

// Every report of the option table known at all of levels: the top-level
// options alone, then every display mode with "-dev" on each path.
std::vector<Args> reports(uint8_t levels, const std::vector<std::string> &paths, const std::string &names_file)
{
    std::vector<Args> out;
    for (size_t i = 0; i < inq::kOptionCount; ++i) {
        const inq::Option &o = inq::kOptions[i];
        if (o.scope != inq::Scope::Top || (o.levels & levels) != levels || kLeftOut.count(o.names[0]) != 0 ||
            o.action == inq::Action::Dbg || o.action == inq::Action::DbgLog)
            continue;
        for (const Args &a : forms_of(o, levels, names_file))
            out.push_back(a);
    }
    for (size_t i = 0; i < inq::kOptionCount; ++i) {
        const inq::Option &o = inq::kOptions[i];
        if (o.scope != inq::Scope::Top || (o.levels & levels) != levels || o.mode < 0)
            continue;
        for (const Args &a : forms_of(o, levels, names_file))
            for (const std::string &p : paths) {
                Args withdev = a;
                withdev.push_back("-dev");
                withdev.push_back(p);
                out.push_back(withdev);
            }
    }
    for (Args &a : out)
        a.insert(a.begin(), "-no_dots");
    return out;
}

std::string joined(const Args &a)
{
    std::string out;
    for (const std::string &w : a)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The paths of one device of each kind of a host description, in its
// order: a device's kind is its array and the members it has beyond its
// name, numbers, addresses and paths (a gatekeeper, a BCV, a thin device,
// the members of another family). Forty plain volumes of one array are
// one kind; every display mode runs with "-dev" on each kind's paths.
std::vector<std::string> host_paths(const std::string &file)
{
    const std::string text = inqsupport::read_file(file);
    std::vector<std::string> out;
    const size_t devices = text.find("\"devices\"");
    if (devices == std::string::npos)
        return out;
    static const std::set<std::string> kNoKind = {"name", "devnum", "blocks", "paths", "wwn", "director", "port"};
    std::set<std::string> kinds;
    int depth = 0;
    size_t start = 0;
    for (size_t i = text.find('[', devices); i != std::string::npos && i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && depth++ == 1)
            start = i;
        else if (c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 1 && c == '}') {
            const std::string obj = text.substr(start, i - start + 1);
            std::string kind;
            std::vector<std::string> paths;
            for (size_t q = obj.find('"'); q != std::string::npos; q = obj.find('"', q + 1)) {
                const size_t e = obj.find('"', q + 1);
                if (e == std::string::npos)
                    break;
                const std::string word = obj.substr(q + 1, e - q - 1);
                const size_t colon = obj.find_first_not_of(" \t\n", e + 1);
                if (colon != std::string::npos && obj[colon] == ':' && kNoKind.count(word) == 0) {
                    kind += word + "=";
                    if (word == "array" || word == "type") {
                        const size_t v = obj.find('"', colon);
                        kind += obj.substr(v + 1, obj.find('"', v + 1) - v - 1);
                    }
                    kind += ";";
                } else if (word.rfind("/dev/", 0) == 0) {
                    paths.push_back(word);
                }
                q = e;
            }
            if (kinds.insert(kind).second)
                out.insert(out.end(), paths.begin(), paths.end());
        } else if (depth == 0) {
            break;
        }
    }
    return out;
}

struct RoadRun {
    RoadRun(const char *p, const Args &a, bool through_daemon = false) : program(p), args(a), daemon(through_daemon) {}
    const char *program;
    Args args;
    bool daemon;
    std::string out; // standard output
    int status = -1; // exit status, -1: did not exit
};

// hostsim serving a host description in a scratch root, with the fake libraries.
class Host
{
  public:
    explicit Host(const std::string &desc) : desc_(desc), run_("inqroads")
    {
        ready_ = run_.start(HOSTSIM_PATH, {"--lib", FAKEHBA_PATH, "--lib", FAKEGLIM_PATH, desc});
        std::ofstream names(names_file());
        for (const std::string &p : host_paths(desc))
            names << p << "\n";
    }
    ~Host() { stop_daemon(); }
    bool ready() const { return ready_; }
    std::string root() const { return run_.root(); }
    std::string names_file() const { return run_.dir() + "/names"; }
    std::vector<std::string> paths() const { return host_paths(desc_); }

    bool start_daemon()
    {
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the test reads its log
        daemon_ = support::start_until_ready(TESTDMN_PATH, {"--root", root(), "--name", "quintad"},
                                                "testdmn: ready pid=");
        return daemon_ > 0;
    }
    void stop_daemon()
    {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
            daemon_ = -1;
        }
    }

    // Runs every run, a few at a time, each in a private IPC namespace.
    void run_all(std::vector<RoadRun> &runs) const
    {
        const size_t width = 8;
        std::map<pid_t, size_t> running;
        size_t next = 0;
        while (next < runs.size() || !running.empty()) {
            while (next < runs.size() && running.size() < width) {
                const pid_t pid = start(runs[next], next);
                if (pid < 0) {
                    ADD_FAILURE() << "fork: " << std::strerror(errno);
                    return;
                }
                running[pid] = next++;
            }
            int ws = 0;
            pid_t done = 0;
            for (auto it = running.begin(); done == 0 && it != running.end(); ++it)
                if (::waitpid(it->first, &ws, WNOHANG) == it->first)
                    done = it->first;
            if (done == 0) {
                ::usleep(2000);
                continue;
            }
            RoadRun &r = runs[running[done]];
            r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
            const std::string file = out_file(running[done]);
            r.out = inqsupport::read_file(file);
            ::unlink(file.c_str());
            running.erase(done);
        }
    }

  private:
    std::string out_file(size_t i) const { return run_.dir() + "/out." + std::to_string(i); }

    pid_t start(const RoadRun &r, size_t i) const
    {
        std::vector<std::string> words{"inquiry"};
        words.insert(words.end(), r.args.begin(), r.args.end());
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        const std::string out = out_file(i);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || std::freopen("/dev/null", "w", stderr) == nullptr)
                ::_exit(120);
            ::unsetenv("FAKEHBA_DESC");
            ::unsetenv("ZUB_SNIA_USE_HBA_API_LIBRARY");
            ::setenv("PLAT_HOST_ROOT", root().c_str(), 1);
            if (r.daemon)
                ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
            else
                ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
            if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
                ::_exit(rc);
            ::execv(r.program, argv.data());
            ::_exit(121);
        }
        return pid;
    }

    std::string desc_;
    support::HostsimRun run_;
    pid_t daemon_ = -1;
    bool ready_ = false;
};

class ReportRoads : public ::testing::TestWithParam<const char *>
{
  protected:
    void SetUp() override
    {
        INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWIPC);
        host_.reset(new Host(std::string(SIM_HOSTS_DIR) + "/" + GetParam()));
        ASSERT_TRUE(host_->ready()) << "hostsim did not serve " << GetParam();
    }
    void TearDown() override { host_.reset(); }

    // Every pair (a, b) of runs must give the same output and exit status.
    void expect_pairs_equal(const std::vector<RoadRun> &runs, std::string (*view)(const std::string &))
    {
        size_t differing = 0;
        for (size_t i = 0; i + 1 < runs.size(); i += 2) {
            const RoadRun &a = runs[i], &b = runs[i + 1];
            EXPECT_EQ(a.status, b.status) << joined(a.args);
            const std::string va = view(masked(a.out)), vb = view(masked(b.out));
            if (va != vb && ++differing <= 10)
                ADD_FAILURE() << "inquiry " << joined(a.args) << "\n--- " << a.program
                              << (a.daemon ? " through the daemon" : "") << ":\n"
                              << va << "\n--- " << b.program << (b.daemon ? " through the daemon" : "") << ":\n"
                              << vb;
        }
        EXPECT_EQ(differing, 0u) << "reports that differ, of " << runs.size() / 2;
    }

    std::unique_ptr<Host> host_;
};

TEST_P(ReportRoads, TheDaemonRoadGivesTheDirectReports)
{
    ASSERT_TRUE(host_->start_daemon()) << "testdmn did not start";
    std::vector<RoadRun> runs;
    for (Args a : reports(inq::kAtCurrent, host_->paths(), host_->names_file())) {
        a.insert(a.begin(), "-no_header");
        runs.emplace_back(INQUIRY_PATH, a);
        runs.emplace_back(INQUIRY_PATH, a, true);
    }
    host_->run_all(runs);
    expect_pairs_equal(runs, without_refused_details);
    // The daemon road was taken: testdmn opened the devices.
    host_->stop_daemon();
    const std::string log = inqsupport::read_file(host_->root() + "/var/zelapi/testdmn.quintad.log");
    EXPECT_NE(log.find("msg appl=42 func=1 "), std::string::npos);
}

TEST_P(ReportRoads, TheEarlierLevelGivesTheCurrentReports)
{
    std::vector<RoadRun> runs;
    for (const Args &a : reports(inq::kAtCurrent | inq::kAtEarlier, host_->paths(), host_->names_file())) {
        // Each level's help lists the options that level knows; "-vql" alone
        // is the earlier level's form that waits for "-ping" or "-list".
        if (a.size() == 2 && (a[1] == "-h" || a[1] == "-vql"))
            continue;
        runs.emplace_back(EARLIER_INQUIRY_PATH, a);
        runs.emplace_back(INQUIRY_PATH, a);
    }
    host_->run_all(runs);
    expect_pairs_equal(runs, past_banner);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReportRoads, ::testing::Values("demo.json", "arraycmd.json"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             std::string n = i.param;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
