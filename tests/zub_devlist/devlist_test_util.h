// devlist_test_util.h - an emulated host served in this process (hostsim's
// library on a thread), with the fake multipath library in its /usr/lib.
#ifndef DEVLIST_TEST_UTIL_H
#define DEVLIST_TEST_UTIL_H

#include <fcntl.h>
#include <sys/stat.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "host_desc.h"
#include "hostsim.h"
#include "plat/plat.h"
#include "read_file.h"
#include "zub/zub.h"
#include "zub/zub_devlist.h"
#include "zub_capture.h"

namespace devtest {

inline std::string read_text(const std::string &path) { return inqsupport::read_file(path); }

// Copies in binary mode. A source that cannot be opened gives false, and so does an empty one,
// because inserting a buffer that yields no characters sets the output stream's fail bit.
inline bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Runs one emulated host in a temporary directory. Call start() first, then use() to point the
// library at it. The destructor calls stop(), so an early return from a test also ends the thread
// and removes the files.
class ServedHost {
public:
    hostsim::HostDesc desc;
    std::string dir, root, cdb_log;

    // Lays out the root of the description and serves it; false (with why) on failure.
    bool start(hostsim::HostDesc d, bool with_glim, std::string &why)
    {
        desc = std::move(d);
        char tmpl[] = "/tmp/devlist-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            why = "mkdtemp";
            return false;
        }
        dir = tmpl;
        root = dir + "/r";
        cdb_log = dir + "/cdb.log";
        if (mkdir(root.c_str(), 0700) != 0) {
            why = "mkdir root";
            return false;
        }
        try {
            hostsim::lay_out_root(desc, root);
            mkdir((root + "/usr").c_str(), 0755);
            mkdir((root + "/usr/lib").c_str(), 0755);
            if (with_glim && !copy_file(FAKEGLIM_PATH, root + "/usr/lib/libglimpn.so")) {
                why = "copy of the multipath library";
                return false;
            }
            log_ = std::fopen(cdb_log.c_str(), "w");
            // The server works on the member desc, which lives as long as this object, and not on
            // the argument that was moved from.
            server_.reset(new hostsim::Server(desc, root, log_));
            // Binding happens before the thread starts, so clients can find the sockets as soon as
            // start() returns.
            server_->bind_all();
        } catch (const std::exception &e) {
            why = e.what();
            return false;
        }
        if (pipe(stop_) != 0) {
            why = "pipe";
            return false;
        }
        // The thread gets the read end of the pipe; stop() ends it by writing one byte to the
        // other end.
        thread_ = std::thread([this] { server_->run(stop_[0]); });
        return true;
    }

    // The root is process-wide, so the last call wins. A test that switches hosts has to call this
    // on the earlier host again.
    void use() const
    {
        setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
        plat_reinit();
    }

    // The order matters: the thread is joined before the server is destroyed, and the log is
    // closed after the server that writes to it. The fields are reset on the way, so a second call
    // finds nothing to do.
    void stop()
    {
        if (thread_.joinable()) {
            const char b = 1;
            ssize_t n = write(stop_[1], &b, 1);
            (void)n;
            thread_.join();
            close(stop_[0]);
            close(stop_[1]);
        }
        if (server_)
            server_->shutdown();
        server_.reset();
        if (log_ != nullptr)
            std::fclose(log_);
        log_ = nullptr;
        // FTW_DEPTH reports a directory after its contents, so it is empty when removed; FTW_PHYS
        // keeps the walk from following symbolic links out of the tree.
        if (!dir.empty())
            nftw(dir.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
        dir.clear();
    }

    ~ServedHost() { stop(); }

private:
    std::unique_ptr<hostsim::Server> server_;
    std::thread thread_;
    int stop_[2] = {-1, -1};
    FILE *log_ = nullptr;
};

using inqsupport::init_library;

// A list that is destroyed with its scope.
struct List {
    T_ZUB_ARRAY_LIST hdr{};
    ~List()
    {
        // Skips a list that was not built or is already destroyed, for which the library returns
        // an error.
        if (hdr.records != nullptr)
            ZUB_DestroyDeviceList(&hdr, nullptr);
    }
    T_ZUB_DEVICE *at(int i) const { return static_cast<T_ZUB_DEVICE *>(hdr.records[i]); }
    // Compares the full path and returns the first match, or null if the list has none.
    T_ZUB_DEVICE *find(const std::string &path) const
    {
        for (int i = 0; i < hdr.count; ++i)
            if (path == at(i)->dev_name)
                return at(i);
        return nullptr;
    }
};

} // namespace devtest

#endif
