// vpd_demo_host.h - the demo host (sim/hosts/demo.json) laid out under a
// scratch root and served by hostsim's library on a thread, with its
// description at hand for the expected texts.
#ifndef VPD_DEMO_HOST_H
#define VPD_DEMO_HOST_H

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_desc.h"
#include "hostsim.h"
#include "plat/plat.h"
#include "read_file.h"

namespace vpdtest {

inline std::string read_text(const std::string &path) { return inqsupport::read_file(path); }

class DemoServer {
public:
    nlohmann::json desc;
    std::string dir, root;

    // Lays out and serves the host; false when that fails.
    bool start()
    {
        desc = nlohmann::json::parse(read_text(SIM_HOSTS_DIR "/demo.json"));
        char tmpl[] = "/tmp/inqvpd-demo-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return false;
        dir = tmpl;
        root = dir + "/r";
        if (::mkdir(root.c_str(), 0700) != 0)
            return false;
        try {
            host_.reset(new hostsim::HostDesc(hostsim::load_host_file(SIM_HOSTS_DIR "/demo.json")));
            hostsim::lay_out_root(*host_, root);
            server_.reset(new hostsim::Server(*host_, root, nullptr));
            server_->bind_all();
        } catch (const std::exception &) {
            return false;
        }
        if (::pipe(stop_) != 0)
            return false;
        thread_ = std::thread([this] { server_->run(stop_[0]); });
        return true;
    }
    // Point the platform layer of this process (and of children) at the root.
    void use() const
    {
        ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
        plat_reinit();
    }
    void stop()
    {
        if (thread_.joinable()) {
            const char b = 1;
            ssize_t n = ::write(stop_[1], &b, 1);
            (void)n;
            thread_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        if (server_)
            server_->shutdown();
        server_.reset();
        host_.reset();
        ::unsetenv(PLAT_HOST_ROOT_ENV);
        plat_reinit();
        if (!dir.empty())
            ::nftw(dir.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
                   FTW_DEPTH | FTW_PHYS);
        dir.clear();
    }
    ~DemoServer() { stop(); }

    // The described device that has path, or null.
    const nlohmann::json *described(const std::string &path) const
    {
        for (const nlohmann::json &d : desc["devices"])
            for (const nlohmann::json &p : d["paths"])
                if (p.get<std::string>() == path)
                    return &d;
        return nullptr;
    }
    const nlohmann::json &array_of(const nlohmann::json &dev) const
    {
        for (const nlohmann::json &a : desc["arrays"])
            if (a["name"] == dev["array"])
                return a;
        return desc["arrays"][0];
    }
    // Every described path of the devices of one type.
    std::vector<std::string> described_paths(const std::string &type) const
    {
        std::vector<std::string> out;
        for (const nlohmann::json &d : desc["devices"])
            if (d["type"] == type)
                for (const nlohmann::json &p : d["paths"])
                    out.push_back(p.get<std::string>());
        return out;
    }

private:
    std::unique_ptr<hostsim::HostDesc> host_;
    std::unique_ptr<hostsim::Server> server_;
    std::thread thread_;
    int stop_[2] = {-1, -1};
};

} // namespace vpdtest
#endif
