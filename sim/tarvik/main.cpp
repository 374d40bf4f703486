// tarviksim - a simulated service processor for one array of a host
// description: tarviksim --host HOST.json --array NAME [--port N] [--log FILE]
// [--root DIR]. Listens on 127.0.0.1 only, writes "tarviksim: ready
// pid=<pid> port=<port>" once it accepts connections, logs every message,
// and ends on SIGTERM. With --root it also serves the emulated host of the
// description there (as hostsim does), and the array's gatekeepers carry
// the job route to the same service processor.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host_desc.h"
#include "hostsim.h"
#include "simcore/sim_array_tvjob.h"
#include "tarvik/tv_core.h"

namespace {

volatile sig_atomic_t g_term = 0;

void on_term(int) { g_term = 1; }

int usage()
{
    std::fprintf(stderr, "usage: tarviksim --host HOST.json --array NAME [--port N] [--log FILE] [--root DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string host, array, log_path, root;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (a == "--host")
            host = argv[++i];
        else if (a == "--array")
            array = argv[++i];
        else if (a == "--port")
            port = std::atoi(argv[++i]);
        else if (a == "--log")
            log_path = argv[++i];
        else if (a == "--root")
            root = argv[++i];
        else
            return usage();
    }
    if (host.empty() || array.empty())
        return usage();

    std::shared_ptr<simcore::SimArray> model;
    tarvik::Knobs knobs;
    hostsim::HostDesc desc;
    try {
        desc = hostsim::load_host_file(host);
        const hostsim::HostArray *found = nullptr;
        for (const hostsim::HostArray &ha : desc.arrays)
            if (ha.name == array)
                found = &ha;
        if (found == nullptr) {
            std::fprintf(stderr, "tarviksim: %s has no array named \"%s\"\n", host.c_str(), array.c_str());
            return 1;
        }
        knobs = tarvik::parse_knobs(found->sp);
        if (found->has_tables)
            model = std::dynamic_pointer_cast<simcore::SimArray>(found->model);
        if (!root.empty() && !model) {
            // The gatekeepers need an array that answers the job commands.
            model = std::make_shared<simcore::SimArray>();
            hostsim::set_array_model(desc, array, model);
        }
    } catch (const hostsim::HostError &e) {
        std::fprintf(stderr, "tarviksim: %s:%d: %s: %s\n", e.file.c_str(), e.line, e.field.c_str(), e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarviksim: %s\n", e.what());
        return 1;
    }

    tarvik::Core core(knobs, model);
    std::ofstream log_file;
    std::mutex log_mu;
    if (!log_path.empty()) {
        log_file.open(log_path, std::ios::app);
        if (!log_file) {
            std::fprintf(stderr, "tarviksim: cannot write %s\n", log_path.c_str());
            return 1;
        }
        core.set_log([&](const std::string &line) {
            std::lock_guard<std::mutex> g(log_mu);
            log_file << line << '\n';
            log_file.flush();
        });
    }
    std::unique_ptr<simcore::TvJobs> jobs;
    std::unique_ptr<hostsim::Server> host_server;
    if (!root.empty()) {
        jobs.reset(new simcore::TvJobs(knobs.jobs, [&core](const std::vector<uint8_t> &m, std::vector<uint8_t> *r) {
            tarvik::Answer a = core.handle_job(m.data(), m.size());
            if (a.kind != tarvik::Answer::Reply || a.result != 0)
                return false;
            *r = std::move(a.data);
            return true;
        }));
        if (!log_path.empty())
            jobs->set_log([&](const std::string &line) {
                std::lock_guard<std::mutex> g(log_mu);
                log_file << line << '\n';
                log_file.flush();
            });
        jobs->install(*model);
        char real[PATH_MAX];
        if ((mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) || !realpath(root.c_str(), real)) {
            std::fprintf(stderr, "tarviksim: root %s: %s\n", root.c_str(), std::strerror(errno));
            return 1;
        }
        root = real;
        try {
            hostsim::lay_out_root(desc, root);
            host_server.reset(new hostsim::Server(desc, root, nullptr));
            host_server->bind_all();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "tarviksim: %s\n", e.what());
            return 1;
        }
        int never[2];
        if (pipe(never) != 0)
            return 1;
        // Serves until the process ends.
        std::thread([&host_server, fd = never[0]] { host_server->run(fd); }).detach();
    }
    tarvik::Server server(core);
    if (!server.listen(port)) {
        std::fprintf(stderr, "tarviksim: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = on_term;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::printf("tarviksim: ready pid=%d port=%d\n", static_cast<int>(getpid()), server.port());
    std::fflush(stdout);
    server.run([] { return g_term != 0; });
    // Connection threads may still be serving: leave without running the
    // destructors of what they use.
    std::fflush(nullptr);
    _exit(0);
}
