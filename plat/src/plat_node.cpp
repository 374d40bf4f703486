// plat_node.cpp - device handles: attached models, the open of a node by its
// kind, and the dispatch of plat_uscsi to the backend.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "plat/plat_uscsi.h"
#include "plat_internal.h"

namespace plat {
namespace {

struct model_entry {
    plat_device_fn fn;
    void *ctx;
};

std::mutex g_node_mutex;
std::map<std::string, model_entry> g_models;

// Handles count from here so that they are never mistaken for small fds.
constexpr int k_handle_base = 4096;
std::map<int, std::shared_ptr<node>> g_handles;
int g_next_handle = k_handle_base;

struct model_node : node {
    std::string path;
    explicit model_node(std::string p) : path(std::move(p)) {}
    int kind() const override { return PLAT_NODE_MODEL; }
    int exec(plat_uscsi_cmd *cmd) override
    {
        model_entry m{};
        {
            std::lock_guard<std::mutex> lock(g_node_mutex);
            auto it = g_models.find(path);
            if (it == g_models.end()) {
                cmd->err = ENXIO; // detached while open
                return -1;
            }
            m = it->second;
        }
        int rc = m.fn(m.ctx, cmd);
        if (rc != 0 && cmd->err == 0)
            cmd->err = EIO;
        return rc == 0 ? 0 : -1;
    }
};

} // namespace

bool model_attached(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_node_mutex);
    return g_models.count(path) != 0;
}

std::vector<std::string> models_in_dir(const std::string &dir)
{
    std::vector<std::string> out;
    std::string prefix = dir == "/" ? "/" : dir + "/";
    std::lock_guard<std::mutex> lock(g_node_mutex);
    for (const auto &m : g_models) {
        const std::string &p = m.first;
        if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
            p.find('/', prefix.size()) == std::string::npos)
            out.push_back(p.substr(prefix.size()));
    }
    return out;
}

void model_stat(struct stat *st)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0600;
    st->st_nlink = 1;
    st->st_uid = geteuid();
    st->st_gid = getegid();
}

void deliver_sense(plat_uscsi_cmd *cmd, uint8_t status, const uint8_t *sense, size_t sense_len)
{
    cmd->status = status;
    cmd->rqstatus = 0xFF;
    cmd->rqresid = cmd->rqlen;
    if (status != PLAT_STATUS_CHECK_CONDITION || (cmd->flags & PLAT_USCSI_RQENABLE) == 0 ||
        cmd->rqbuf == nullptr || cmd->rqlen == 0 || sense == nullptr || sense_len == 0)
        return;
    size_t n = sense_len < cmd->rqlen ? sense_len : cmd->rqlen;
    memcpy(cmd->rqbuf, sense, n);
    cmd->rqstatus = 0;
    cmd->rqresid = static_cast<uint8_t>(cmd->rqlen - n);
}

} // namespace plat

extern "C" {

void plat_uscsi_set_status(struct plat_uscsi_cmd *cmd, uint8_t status, const uint8_t *sense, size_t sense_len)
{
    if (cmd != nullptr)
        plat::deliver_sense(cmd, status, sense, sense_len);
}

int plat_attach_device(const char *path, plat_device_fn fn, void *ctx)
{
    if (path == nullptr || path[0] == '\0' || fn == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> lock(plat::g_node_mutex);
    plat::g_models[path] = plat::model_entry{fn, ctx};
    return 0;
}

int plat_detach_device(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> lock(plat::g_node_mutex);
    if (plat::g_models.erase(path) == 0) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

void plat_detach_all_devices(void)
{
    std::lock_guard<std::mutex> lock(plat::g_node_mutex);
    plat::g_models.clear();
}

int plat_node_open(const char *path, int oflags)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    std::unique_ptr<plat::node> n;
    int err = 0;
    if (plat::model_attached(path)) {
        n.reset(new (std::nothrow) plat::model_node(path));
        if (!n)
            err = ENOMEM;
    } else {
        std::string lp = plat::reroot_links(path);
        struct stat st;
        std::string url;
        if (::stat(lp.c_str(), &st) != 0)
            err = errno;
        else if (S_ISSOCK(st.st_mode))
            n.reset(plat::open_socket_node(lp, err));
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            n.reset(plat::open_sg_node(lp, oflags, err));
        else if (S_ISREG(st.st_mode) && plat::is_iscsi_node(lp, &url, &st))
            n.reset(plat::open_iscsi_node(url, err));
        else
            err = ENXIO;
    }
    if (!n) {
        errno = err != 0 ? err : ENXIO;
        return -1;
    }
    std::lock_guard<std::mutex> lock(plat::g_node_mutex);
    int h = plat::g_next_handle;
    do {
        h = plat::g_next_handle;
        plat::g_next_handle = h == INT_MAX ? plat::k_handle_base : h + 1;
    } while (plat::g_handles.count(h) != 0);
    plat::g_handles[h] = std::shared_ptr<plat::node>(n.release());
    return h;
}

int plat_node_close(int handle)
{
    std::shared_ptr<plat::node> n;
    {
        std::lock_guard<std::mutex> lock(plat::g_node_mutex);
        auto it = plat::g_handles.find(handle);
        if (it == plat::g_handles.end()) {
            errno = EBADF;
            return -1;
        }
        n = it->second;
        plat::g_handles.erase(it);
    }
    return 0; // the node closes when its last user lets go
}

int plat_node_kind(int handle)
{
    std::lock_guard<std::mutex> lock(plat::g_node_mutex);
    auto it = plat::g_handles.find(handle);
    if (it == plat::g_handles.end()) {
        errno = EBADF;
        return -1;
    }
    return it->second->kind();
}

int plat_uscsi(int handle, struct plat_uscsi_cmd *cmd)
{
    if (cmd == nullptr) {
        errno = EINVAL;
        return -1;
    }
    cmd->status = 0;
    cmd->resid = cmd->buflen;
    cmd->rqstatus = 0xFF;
    cmd->rqresid = cmd->rqlen;
    cmd->err = 0;
    if (cmd->cdblen < 1 || cmd->cdblen > PLAT_USCSI_MAX_CDB || (cmd->buflen > 0 && cmd->bufaddr == nullptr) ||
        (cmd->rqlen > 0 && cmd->rqbuf == nullptr) || cmd->timeout < 0) {
        cmd->err = EINVAL;
        errno = EINVAL;
        return -1;
    }
    std::shared_ptr<plat::node> n;
    {
        std::lock_guard<std::mutex> lock(plat::g_node_mutex);
        auto it = plat::g_handles.find(handle);
        if (it != plat::g_handles.end())
            n = it->second;
    }
    if (!n) {
        cmd->err = EBADF;
        errno = EBADF;
        return -1;
    }
    int rc = n->exec(cmd);
    if (cmd->resid > cmd->buflen)
        cmd->resid = cmd->buflen;
    if (rc != 0) {
        if (cmd->err == 0)
            cmd->err = EIO;
        errno = cmd->err;
        return -1;
    }
    cmd->err = 0;
    return 0;
}

} // extern "C"
