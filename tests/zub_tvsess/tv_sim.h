// tv_sim.h - one tarviksim child serving an array of a host description
// written to a fresh temporary directory, a service-processor device record
// naming it, and the simulator's message log.
#ifndef TV_SIM_H
#define TV_SIM_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emu_root.h"
#include "ready_child.h"
#include "qem/qem_mem.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_sock.h"
#include "zub/zub_tvsess.h"
#include "zub_capture.h"

namespace tvtest {

// Releases a record from sp_device: the socket is closed first, while the record holding its
// descriptor still exists, then the memory goes back through the qem allocator it came from.
struct DevFree {
    void operator()(T_ZUB_DEVICE *d) const
    {
        if (d == nullptr)
            return;
        // A zero-filled record has 0 here, so 0 counts as no socket and is not closed.
        if (d->socket_sd > 0)
            ZUB_socket_close(d->socket_sd);
        qemFreeF(d, __FILE__, __LINE__);
    }
};
using DevicePtr = std::unique_ptr<T_ZUB_DEVICE, DevFree>;

inline DevicePtr sp_device(int port)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (d == nullptr)
        std::abort();
    std::snprintf(d->dev_name, sizeof d->dev_name, "127.0.0.1:%d==TARVIK", port);
    d->fid = -1;
    d->connection_type = ZUB_CONN_SP_SOCKET;
    return DevicePtr(d);
}

// Turns pairs of hex digits into bytes: "0211" gives 0x02, 0x11. An odd last digit is dropped, and
// a pair that does not start as a number makes std::stoul throw.
inline std::vector<uint8_t> unhex(const std::string &h)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        v.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return v;
}

// The caller must make sure that off + 4 bytes exist, because the indexing is unchecked.
inline uint32_t be32(const std::vector<uint8_t> &v, size_t off)
{
    return (uint32_t(v[off]) << 24) | (uint32_t(v[off + 1]) << 16) | (uint32_t(v[off + 2]) << 8) | v[off + 3];
}

// The array "A" with the given "sp" object (JSON text) and extra members.
inline std::string host_json(const std::string &sp, const std::string &array_extra = "")
{
    // array_extra lands right before the "sp" key, so text that is not empty must end with a
    // comma.
    return R"({"host": {"nodename": "tvhost"}, "arrays": [{"name": "A", "serial": "000187900123", )"
           R"("ucode_level": "5874", )" +
           array_extra + R"("sp": )" + sp + R"(}], "devices": []})";
}

// Owns the temporary directory and the child. The destructor body stops the child before the
// members, and with them the directory object, are destroyed.
class TarvikRun {
public:
    TarvikRun() : dir_("tvsess") {}
    TarvikRun(const TarvikRun &) = delete;
    TarvikRun &operator=(const TarvikRun &) = delete;
    ~TarvikRun() { stop(); }

    // Starts tarviksim for array A of the description; false when it did
    // not print its ready line.
    bool start(const std::string &host_text)
    {
        inqsupport::init_library();
        const std::string host = dir_.path() + "/host.json";
        // The unnamed stream is closed at the end of this statement, so the description is on disk
        // before the child starts.
        std::ofstream(host) << host_text;
        log_ = dir_.path() + "/tv.log";
        std::string line;
        pid_ = support::start_until_ready(TARVIKSIM_PATH, {"--host", host, "--array", "A", "--log", log_},
                                          "tarviksim: ready pid=", &line);
        // The line must carry the pid just started. With pid 812, "tarviksim: ready pid=812
        // port=4000" leaves "4000" for atoi; text without digits gives 0 and start fails.
        const std::string ready = "tarviksim: ready pid=" + std::to_string(pid_) + " port=";
        if (pid_ <= 0 || line.compare(0, ready.size(), ready) != 0)
            return false;
        port_ = std::atoi(line.c_str() + ready.size());
        return port_ > 0;
    }

    // May be called repeatedly: pid_ becomes -1 once the child is reaped, so later calls, the
    // destructor's included, do nothing.
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }
    // The raw waitpid status, to be read with WIFEXITED and its kin; -1 until a child has been
    // reaped.
    int exit_status() const { return status_; }
    int port() const { return port_; }
    DevicePtr device() const { return sp_device(port_); }

    // Reads the file anew on each call, so a result is a snapshot and later messages need another
    // call.
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(inqsupport::read_file(log_));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // The messages received, in order.
    std::vector<std::vector<uint8_t>> received() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const std::string &l : log()) {
            size_t at = l.find(" hex=");
            // Only lines that begin with "rx " and hold a hex field count; 5 is the length of "
            // hex=".
            if (l.rfind("rx ", 0) == 0 && at != std::string::npos)
                out.push_back(unhex(l.substr(at + 5)));
        }
        return out;
    }
    // Counts lines, not occurrences, by plain substring: "service 2" would also match a line with
    // "service 26".
    size_t lines_with(const std::string &text) const
    {
        size_t n = 0;
        for (const std::string &l : log())
            n += l.find(text) != std::string::npos;
        return n;
    }

private:
    inqsupport::TempDir dir_;
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
    int status_ = -1;
};

// Environment variable set for a scope.
class EnvVar {
public:
    EnvVar(const char *name, const char *value) : name_(name)
    {
        // A variable set to an empty string differs from an unset one, hence had_. The value is
        // copied before setenv, which may invalidate the pointer.
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value, 1);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Names too long for their fields are cut by snprintf and stay terminated; the other members are
// zero.
inline tarvik_client client_named(const char *name, const char *user = "")
{
    tarvik_client c{};
    std::snprintf(c.client_name, sizeof c.client_name, "%s", name);
    std::snprintf(c.user_name, sizeof c.user_name, "%s", user);
    return c;
}

} // namespace tvtest

#endif
