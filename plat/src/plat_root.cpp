// plat_root.cpp - the emulated host root: whether it is on, the mapping of
// fixed host paths, and the host facts file.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "plat/plat_root.h"
#include "plat_internal.h"

namespace plat {
namespace {

std::mutex g_root_mutex;
bool g_root_read = false;
std::string g_root;

// Host paths that live under the emulated root; a path matches one when it
// is equal to it or continues it with '/'.
constexpr const char *k_fixed[] = {
    "/dev", "/devices", "/kernel/drv", "/etc/hba.conf", "/etc/iscsi.conf", "/var/adm/messages",
    "/usr/quintapi", "/var/zelapi", "/usr/lib", "/lib", "/opt",
};

// Linux's own character devices stay where they are.
constexpr const char *k_never[] = {
    "/dev/null", "/dev/zero", "/dev/random", "/dev/urandom", "/dev/tty",
};

bool prefix_match(const char *path, const char *prefix)
{
    size_t n = strlen(prefix);
    return strncmp(path, prefix, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

bool has_dotdot(const char *path)
{
    for (const char *p = path; (p = strstr(p, "..")) != nullptr; p += 2) {
        bool starts = p == path || p[-1] == '/';
        bool ends = p[2] == '\0' || p[2] == '/';
        if (starts && ends)
            return true;
    }
    return false;
}

void read_root_locked()
{
    g_root.clear();
    g_root_read = true;
    // A set-user-id or set-group-id process never takes its host from the
    // environment.
    if (getuid() != geteuid() || getgid() != getegid())
        return;
    const char *env = getenv(PLAT_HOST_ROOT_ENV);
    if (env == nullptr || env[0] == '\0')
        return;
    char resolved[PATH_MAX];
    if (realpath(env, resolved) == nullptr)
        return;
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    g_root = resolved;
    if (g_root == "/")
        g_root.clear(); // "/" as the root is the real host
}

} // namespace

std::string root()
{
    std::lock_guard<std::mutex> lock(g_root_mutex);
    if (!g_root_read)
        read_root_locked();
    return g_root;
}

std::string map(const char *path)
{
    if (plat_is_fixed_path(path)) {
        std::string r = root();
        if (!r.empty())
            return r + path;
    }
    return path;
}

bool read_file(const std::string &path, std::string &out, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return out.size() <= limit;
}

namespace {

// host.json, parsed again only when the file changes. Readers share the
// parsed document rather than copying it per look-up.
std::mutex g_host_mutex;
struct host_cache {
    std::string path;
    struct timespec mtime{};
    off_t size = -1;
    ino_t ino = 0;
    std::shared_ptr<const nlohmann::json> j;
} g_host;

std::shared_ptr<const nlohmann::json> load_host_json()
{
    std::string r = root();
    if (r.empty())
        return nullptr;
    std::string path = r + PLAT_ROOT_HOST_FILE;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_host_mutex);
    if (g_host.j == nullptr || g_host.path != path || g_host.size != st.st_size || g_host.ino != st.st_ino ||
        g_host.mtime.tv_sec != st.st_mtim.tv_sec || g_host.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        std::string text;
        if (!read_file(path, text, 1u << 20))
            return nullptr;
        g_host.j = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text, nullptr, false));
        g_host.path = path;
        g_host.size = st.st_size;
        g_host.ino = st.st_ino;
        g_host.mtime = st.st_mtim;
    }
    if (!g_host.j->is_object())
        return nullptr;
    return g_host.j;
}

bool text_member(const nlohmann::json &j, const char *key, std::string &value)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return false;
    value = it->get<std::string>();
    return true;
}

} // namespace

bool host_fact(const char *key, std::string &value)
{
    std::shared_ptr<const nlohmann::json> j = load_host_json();
    return j != nullptr && text_member(*j, key, value);
}

void host_facts(const char *const *keys, size_t n, std::string *values, bool *found)
{
    std::shared_ptr<const nlohmann::json> j = load_host_json();
    for (size_t i = 0; i < n; ++i)
        found[i] = j != nullptr && text_member(*j, keys[i], values[i]);
}

bool host_library(const std::string &name, std::string &value)
{
    std::shared_ptr<const nlohmann::json> j = load_host_json();
    if (j == nullptr)
        return false;
    auto libs = j->find("libraries");
    if (libs == j->end() || !libs->is_object())
        return false;
    auto it = libs->find(name);
    if (it == libs->end() || !it->is_string())
        return false;
    value = it->get<std::string>();
    return true;
}

} // namespace plat

extern "C" {

const char *plat_host_root(void)
{
    // The text stays valid until plat_reinit reads the root again.
    std::lock_guard<std::mutex> lock(plat::g_root_mutex);
    if (!plat::g_root_read)
        plat::read_root_locked();
    return plat::g_root.empty() ? nullptr : plat::g_root.c_str();
}

void plat_reinit(void)
{
    std::lock_guard<std::mutex> lock(plat::g_root_mutex);
    plat::read_root_locked();
}

int plat_is_fixed_path(const char *path)
{
    if (path == nullptr || path[0] != '/' || plat::has_dotdot(path))
        return 0;
    for (const char *n : plat::k_never)
        if (strcmp(path, n) == 0)
            return 0;
    for (const char *f : plat::k_fixed)
        if (plat::prefix_match(path, f))
            return 1;
    return 0;
}

int plat_map_path(const char *path, char *out, size_t outsz)
{
    if (path == nullptr || out == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::string m = plat::map(path);
    if (m.size() + 1 > outsz) {
        if (outsz > 0)
            out[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(out, m.c_str(), m.size() + 1);
    return static_cast<int>(m.size());
}

} // extern "C"
