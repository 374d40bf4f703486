// hostsim - the emulated Solaris host: lays out a root from a host
// description and serves its device nodes until SIGTERM or SIGINT.
//
//   hostsim --root DIR [--cdb-log FILE|-] [--ready-file FILE] [--lib FILE]... HOST.json
//   hostsim --check HOST.json
//
// --lib copies a built library (the fake HBA vendor library, the fake
// multipath libraries) to <root>/usr/lib/<its name>, where the tool's loader
// and /etc/hba.conf find it inside the root; give it once per library.
//
// Once every node listens it prints "hostsim: ready pid=<pid> nodes=<n> root=<dir>"
// on standard output and writes its pid to the ready file. On SIGTERM it
// closes every connection, removes its sockets (and the ready file) and
// exits 0. Exit status 2: usage or description error; 1: other failure.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hostsim.h"

namespace {

int g_stop_pipe[2] = {-1, -1};

void on_signal(int)
{
    const char b = 1;
    ssize_t n = write(g_stop_pipe[1], &b, 1);
    (void)n;
}

int usage()
{
    fprintf(stderr, "usage: hostsim --root DIR [--cdb-log FILE|-] [--ready-file FILE] [--lib FILE]... HOST.json\n"
                    "       hostsim --check HOST.json\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string root, cdb_log, ready, host;
    std::vector<std::string> libs;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (a == "--root") {
            if (!value(root))
                return usage();
        } else if (a == "--cdb-log") {
            if (!value(cdb_log))
                return usage();
        } else if (a == "--ready-file") {
            if (!value(ready))
                return usage();
        } else if (a == "--lib") {
            std::string lib;
            if (!value(lib))
                return usage();
            libs.push_back(lib);
        } else if (a == "--check") {
            check = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (host.empty()) {
            host = a;
        } else {
            return usage();
        }
    }
    if (host.empty() || (!check && root.empty()))
        return usage();

    hostsim::HostDesc desc;
    try {
        desc = hostsim::load_host_file(host);
    } catch (const hostsim::HostError &e) {
        fprintf(stderr, "hostsim: %s\n", e.what());
        return 2;
    }
    if (check) {
        printf("hostsim: %s: %zu devices\n", host.c_str(), desc.devices.size());
        return 0;
    }

    char real[PATH_MAX];
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        fprintf(stderr, "hostsim: cannot create root %s: %s\n", root.c_str(), strerror(errno));
        return 1;
    }
    if (!realpath(root.c_str(), real)) {
        fprintf(stderr, "hostsim: root %s: %s\n", root.c_str(), strerror(errno));
        return 1;
    }
    root = real;

    FILE *log = nullptr;
    if (cdb_log == "-") {
        log = stderr;
    } else if (!cdb_log.empty()) {
        int fd = open(cdb_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        log = fd >= 0 ? fdopen(fd, "a") : nullptr;
        if (!log) {
            fprintf(stderr, "hostsim: cannot open CDB log %s: %s\n", cdb_log.c_str(), strerror(errno));
            return 1;
        }
    }

    if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) {
        perror("hostsim: pipe");
        return 1;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    /* A listener per node and a connection per open device: take every descriptor the hard limit allows. */
    struct rlimit nofile;
    if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
        nofile.rlim_cur = nofile.rlim_max;
        setrlimit(RLIMIT_NOFILE, &nofile);
    }

    int status = 0;
    {
        hostsim::Server server(desc, root, log);
        try {
            hostsim::lay_out_root(desc, root);
            hostsim::install_libraries(libs, root);
            server.bind_all();
        } catch (const std::exception &e) {
            fprintf(stderr, "hostsim: %s\n", e.what());
            server.shutdown();
            return 1;
        }
        if (!ready.empty()) {
            int fd = open(ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                fprintf(stderr, "hostsim: cannot write ready file %s: %s\n", ready.c_str(), strerror(errno));
                return 1;
            }
            std::string pid = std::to_string(getpid()) + "\n";
            ssize_t n = write(fd, pid.data(), pid.size());
            close(fd);
            if (n != static_cast<ssize_t>(pid.size()))
                status = 1;
        }
        printf("hostsim: ready pid=%d nodes=%zu root=%s\n", static_cast<int>(getpid()), server.node_count(), root.c_str());
        fflush(stdout);
        server.run(g_stop_pipe[0]);
        server.shutdown();
    }
    if (!ready.empty())
        unlink(ready.c_str());
    if (log && log != stderr)
        fclose(log);
    return status;
}
