// fakeglim.cpp - a stand-in for the multipath driver's pseudo-name library
// (libglimpn.so) on hosts that have no such driver.
//
// It serves the pseudo devices described in <root>/etc/glimmark/pseudo.json,
// where <root> is $PLAT_HOST_ROOT (the emulated host; "" when unset, so the
// real /etc is read):
//
//   { "version": "Glimmark 5.3.0",
//     "pseudo": [ { "name": "/dev/rdsk/qrvglimm0c",
//                   "paths": ["/dev/rdsk/c2t5006048452A5B8CDd26s2", ...] } ] }
//
// "fail": true makes glim_pn_count answer -1 (a driver that cannot be asked).
// The file is read at every glim_pn_count, so a test may change it between
// two list builds; glim_pn_get serves what the last count read.
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zubglim_abi.h"

namespace {

struct Entry {
    std::string name;
    std::vector<std::string> paths;
};

std::mutex g_mu;
std::vector<Entry> g_entries;
std::string g_version = "Glimmark (fake)";

std::string description_path()
{
    const char *root = getenv("PLAT_HOST_ROOT");
    return std::string(root != nullptr ? root : "") + "/etc/glimmark/pseudo.json";
}

// Reads the description; false when it is missing, malformed or says "fail".
bool load()
{
    std::ifstream in(description_path());
    if (!in)
        return false;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.value("fail", false))
        return false;
    std::vector<Entry> entries;
    if (j.contains("pseudo") && j["pseudo"].is_array()) {
        for (const auto &p : j["pseudo"]) {
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
                return false;
            Entry e;
            e.name = p["name"].get<std::string>();
            if (p.contains("paths") && p["paths"].is_array())
                for (const auto &x : p["paths"])
                    if (x.is_string())
                        e.paths.push_back(x.get<std::string>());
            entries.push_back(std::move(e));
        }
    }
    g_entries.swap(entries);
    if (j.contains("version") && j["version"].is_string())
        g_version = j["version"].get<std::string>();
    return true;
}

void copy(char *dst, size_t cap, const std::string &s)
{
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int glim_pn_version(char *buf, size_t size)
{
    if (buf == nullptr || size == 0)
        return -1;
    std::lock_guard<std::mutex> g(g_mu);
    copy(buf, size, g_version);
    return 0;
}

__attribute__((visibility("default"))) int glim_pn_count(void)
{
    std::lock_guard<std::mutex> g(g_mu);
    if (!load())
        return -1;
    return static_cast<int>(g_entries.size());
}

__attribute__((visibility("default"))) int glim_pn_get(int index, glim_pn_entry *out)
{
    std::lock_guard<std::mutex> g(g_mu);
    if (out == nullptr || index < 0 || static_cast<size_t>(index) >= g_entries.size())
        return -1;
    memset(out, 0, sizeof *out);
    const Entry &e = g_entries[static_cast<size_t>(index)];
    copy(out->pseudo, sizeof out->pseudo, e.name);
    size_t n = e.paths.size() < GLIM_PN_MAX_PATHS ? e.paths.size() : GLIM_PN_MAX_PATHS;
    for (size_t i = 0; i < n; ++i)
        copy(out->paths[i], sizeof out->paths[i], e.paths[i]);
    out->path_count = static_cast<int32_t>(n);
    return 0;
}

} // extern "C"
