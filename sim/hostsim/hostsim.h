/*
 * hostsim.h - laying out the emulated root and serving its device nodes.
 *
 * lay_out_root writes the host's files, the plat description files
 * (.plat/host.json, .plat/commands.json, .plat/hba.json) and the device
 * links; Server binds
 * one UNIX-domain socket per /devices node and answers the CDB-exchange
 * protocol of plat_wire.h on each until stopped.
 */
#ifndef HOSTSIM_HOSTSIM_H
#define HOSTSIM_HOSTSIM_H

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "host_desc.h"

namespace hostsim {

/* Throws std::runtime_error naming the path that failed. */
void lay_out_root(const HostDesc &h, const std::string &root);

/*
 * Copies each file (a built library) to <root>/usr/lib/<its base name>, where
 * the library's loader finds it in the emulated root; throws
 * std::runtime_error naming the path that failed.
 */
void install_libraries(const std::vector<std::string> &files, const std::string &root);

/* Relative link target from the directory of host path `from` to host path `to`. */
std::string relative_target(const std::string &from, const std::string &to);

class Server {
public:
    Server(const HostDesc &h, std::string root, FILE *cdb_log);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    /* Binds and listens on every node; throws std::runtime_error. */
    void bind_all();
    size_t node_count() const { return listeners_.size(); }
    /* Serves until stop_fd becomes readable (or fails). */
    void run(int stop_fd);
    /* Closes every connection and socket and removes the socket files. */
    void shutdown();

private:
    struct Listener {
        int fd = -1;
        std::string node;    /* host path under /devices */
        std::string fs_path; /* the socket file */
        simcore::SimDevice *model = nullptr;
        simcore::BlockDevice *blocks = nullptr; /* when set, it answers (its unit is model) */
        std::string device;
    };
    struct Conn {
        int fd = -1;
        size_t listener = 0;
    };
    /* Serves one request; false when the connection is to be closed. */
    bool serve_one(Conn &c);
    void log_cdb(const Listener &l, const plat_uscsi_cmd &cmd, int dir, const char *outcome);

    const HostDesc &host_;
    std::string root_;
    FILE *log_;
    std::vector<Listener> listeners_;
    /* Connections by serial number; serials start above every listener key. */
    static constexpr uint64_t kConnKeyBase = uint64_t(1) << 32;
    std::unordered_map<uint64_t, Conn> conns_;
    uint64_t next_conn_ = kConnKeyBase;
};

} // namespace hostsim
#endif
