// emu_root.h - temporary directories and the emulated host root of the
// tests: PLAT_HOST_ROOT pointed at a directory (and the platform layer
// reinitialised) while a scope lives, restored afterwards.
#ifndef INQ_TEST_SUPPORT_EMU_ROOT_H
#define INQ_TEST_SUPPORT_EMU_ROOT_H

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "plat/plat_root.h"
#include "read_file.h"

namespace inqsupport {

// A fresh directory /tmp/<prefix>XXXXXX, removed with all it holds (links
// not followed) when it goes.
class TempDir {
public:
    explicit TempDir(const std::string &prefix)
    {
        std::string tmpl = "/tmp/" + prefix + "XXXXXX";
        char *p = ::mkdtemp(&tmpl[0]);
        if (p == nullptr)
            std::abort();
        path_ = p;
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir()
    {
        ::nftw(path_.c_str(),
               [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// PLAT_HOST_ROOT set to root and the platform layer reinitialised while
// this lives (or until off()); then the earlier value (or none) again.
class HostRoot {
public:
    explicit HostRoot(const std::string &root)
    {
        const char *was = ::getenv(PLAT_HOST_ROOT_ENV);
        had_ = was != nullptr;
        if (had_)
            saved_ = was;
        ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
        plat_reinit();
    }
    HostRoot(const HostRoot &) = delete;
    HostRoot &operator=(const HostRoot &) = delete;
    ~HostRoot() { off(); }
    void off()
    {
        if (!on_)
            return;
        on_ = false;
        if (had_)
            ::setenv(PLAT_HOST_ROOT_ENV, saved_.c_str(), 1);
        else
            ::unsetenv(PLAT_HOST_ROOT_ENV);
        plat_reinit();
    }

private:
    bool on_ = true;
    bool had_ = false;
    std::string saved_;
};

} // namespace inqsupport

#endif
