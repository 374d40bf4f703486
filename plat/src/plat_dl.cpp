// plat_dl.cpp - dynamic loading by library name, through the emulated
// root's name map and library directories or the system loader.
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "plat/plat_dl.h"
#include "plat/plat_root.h"
#include "plat_internal.h"

namespace plat {
namespace {

thread_local std::string t_dlerror;

// Host library names whose Linux library carries another name. An
// exclusive entry is loaded by its mapped name only: the plain name is
// another library here (a host's own "libgss.so" is not the GSS-API).
struct RealName {
    const char *host;
    const char *linux_name;
    bool exclusive;
};
constexpr RealName k_real_map[] = {
    {"libHBAAPI.so", "libHBAAPI.so.2", false},
    {"libgss.so", "libgssapi_krb5.so.2", true},
};

constexpr const char *k_root_lib_dirs[] = {"/usr/lib/64", "/usr/lib", "/lib", "/usr/quintapi/shlib"};

// Libraries of the host's own drivers: under an emulated root only the root
// can carry them, and this machine's loader is not asked (a failed search of
// its library directories costs more than the rest of a short run's start).
constexpr const char *k_root_only[] = {"libglimpn.so"};

bool root_only(const char *name)
{
    for (const char *n : k_root_only)
        if (strcmp(name, n) == 0)
            return true;
    return false;
}

void *load(const std::string &what, int mode, char *found, size_t found_size)
{
    void *h = ::dlopen(what.c_str(), mode);
    if (h == nullptr) {
        const char *e = ::dlerror();
        if (t_dlerror.empty())
            t_dlerror = e != nullptr ? e : "cannot load " + what;
        return nullptr;
    }
    if (found != nullptr && found_size > 0) {
        size_t n = what.size() < found_size - 1 ? what.size() : found_size - 1;
        memcpy(found, what.data(), n);
        found[n] = '\0';
    }
    t_dlerror.clear();
    return h;
}

} // namespace
} // namespace plat

extern "C" {

void *plat_dlopen(const char *name, int flags, char *found, size_t found_size)
{
    plat::t_dlerror.clear();
    if (name == nullptr || name[0] == '\0') {
        plat::t_dlerror = "no library name";
        return nullptr;
    }
    int mode = ((flags & PLAT_DL_LAZY) ? RTLD_LAZY : RTLD_NOW) | ((flags & PLAT_DL_LOCAL) ? RTLD_LOCAL : RTLD_GLOBAL);
    if (strchr(name, '/') != nullptr)
        return plat::load(plat::map(name), mode, found, found_size);

    std::string root_dir = plat::root();
    if (!root_dir.empty()) {
        std::string mapped;
        if (plat::host_library(name, mapped)) {
            if (!mapped.empty() && mapped[0] == '/')
                mapped = plat::map(mapped.c_str());
            return plat::load(mapped, mode, found, found_size);
        }
        for (const char *d : plat::k_root_lib_dirs) {
            std::string p = root_dir + d + "/" + name;
            if (::access(p.c_str(), F_OK) == 0)
                return plat::load(p, mode, found, found_size);
        }
        if (plat::root_only(name)) {
            plat::t_dlerror = std::string(name) + ": cannot open shared object file: No such file or directory";
            return nullptr;
        }
    }
    for (const auto &m : plat::k_real_map)
        if (m.exclusive && strcmp(name, m.host) == 0)
            return plat::load(m.linux_name, mode, found, found_size);
    void *h = plat::load(name, mode, found, found_size);
    if (h != nullptr)
        return h;
    for (const auto &m : plat::k_real_map) {
        if (strcmp(name, m.host) == 0) {
            std::string first = plat::t_dlerror;
            plat::t_dlerror.clear();
            h = plat::load(m.linux_name, mode, found, found_size);
            if (h == nullptr)
                plat::t_dlerror = first;
            return h;
        }
    }
    return nullptr;
}

void *plat_dlsym(void *handle, const char *symbol)
{
    if (handle == nullptr || symbol == nullptr) {
        plat::t_dlerror = "no handle or symbol";
        return nullptr;
    }
    ::dlerror();
    void *p = ::dlsym(handle, symbol);
    if (p == nullptr) {
        const char *e = ::dlerror();
        plat::t_dlerror = e != nullptr ? e : std::string("no symbol ") + symbol;
        return nullptr;
    }
    plat::t_dlerror.clear();
    return p;
}

int plat_dlclose(void *handle)
{
    if (handle == nullptr) {
        plat::t_dlerror = "no handle";
        return -1;
    }
    if (::dlclose(handle) != 0) {
        const char *e = ::dlerror();
        plat::t_dlerror = e != nullptr ? e : "dlclose failed";
        return -1;
    }
    return 0;
}

const char *plat_dlerror(void)
{
    return plat::t_dlerror.c_str();
}

} // extern "C"
