// plat_node.cpp - device handles: attached models, the open of a node by its
// kind, and the dispatch of plat_uscsi to the backend.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "plat/plat_uscsi.h"
#include "plat_internal.h"

namespace plat {
namespace {

// An attached model. An open node keeps its slot, so that a command reaches
// the model without the table's lock; detaching clears the slot for nodes
// still open on it.
struct model_slot {
    std::mutex mutex;
    plat_device_fn fn = nullptr;
    void *ctx = nullptr;
    bool attached = true;
};

// The table is read at every open, by every thread, and written only as
// models are attached and detached: a reader takes the lock of its own
// thread's stripe (one cache line that stays with it), a writer every stripe.
constexpr unsigned k_model_stripes = 16;
struct alignas(64) model_stripe {
    std::shared_mutex mutex;
};
model_stripe g_model_stripes[k_model_stripes];

// The calling thread's own number, given out in turn: it picks the thread's
// stripe here and its handle shard below.
unsigned thread_number()
{
    static std::atomic<unsigned> next{0};
    thread_local const unsigned n = next.fetch_add(1, std::memory_order_relaxed);
    return n;
}

class models_read {
public:
    models_read() : lock_(own_stripe().mutex) {}
    void unlock() { lock_.unlock(); }

private:
    static model_stripe &own_stripe() { return g_model_stripes[thread_number() % k_model_stripes]; }
    std::shared_lock<std::shared_mutex> lock_;
};

class models_write {
public:
    models_write()
    {
        for (model_stripe &s : g_model_stripes)
            s.mutex.lock();
    }
    ~models_write()
    {
        for (unsigned i = k_model_stripes; i-- > 0;)
            g_model_stripes[i].mutex.unlock();
    }
    models_write(const models_write &) = delete;
    models_write &operator=(const models_write &) = delete;
};
// Hashed: a look-up per open of thousands of paths with one long common prefix.
std::unordered_map<std::string, std::shared_ptr<model_slot>> g_models;

std::shared_ptr<model_slot> find_model(const std::string &path)
{
    models_read lock;
    auto it = g_models.find(path);
    return it == g_models.end() ? nullptr : it->second;
}

void clear_slot(model_slot &slot)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.attached = false;
    slot.fn = nullptr;
    slot.ctx = nullptr;
}

bool read_slot(model_slot &slot, plat_device_fn &fn, void *&ctx)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    fn = slot.fn;
    ctx = slot.ctx;
    return slot.attached;
}

// Handles count from here so that they are never mistaken for small fds.
constexpr int k_handle_base = 4096;

// Open handles, in shards by handle number, so that commands on different
// handles never wait for one another. Each thread numbers its opens in a
// shard of its own (handle = base + shard + k_handle_shards * n), so that a
// thread's opens, commands and closes keep to one lock and one table instead
// of moving them between CPUs.
constexpr int k_handle_shards = 64;
static_assert(k_handle_base % k_handle_shards == 0, "a handle's shard is its number modulo the shard count");
struct alignas(64) handle_shard {
    std::mutex mutex;
    std::unordered_map<int, std::shared_ptr<node>> nodes;
    int next = 0; // the n of the shard's next handle; under mutex
};
handle_shard g_handles[k_handle_shards];

handle_shard &shard_of(int handle)
{
    return g_handles[static_cast<unsigned>(handle) % k_handle_shards];
}

std::shared_ptr<node> find_handle(int handle)
{
    handle_shard &sh = shard_of(handle);
    std::lock_guard<std::mutex> lock(sh.mutex);
    auto it = sh.nodes.find(handle);
    return it == sh.nodes.end() ? nullptr : it->second;
}

// Files the node under a fresh handle of the calling thread's shard.
int add_handle(const std::shared_ptr<node> &n)
{
    const unsigned home = thread_number() % k_handle_shards;
    constexpr int k_per_shard = (INT_MAX - k_handle_base) / k_handle_shards; // numbers before they wrap
    handle_shard &sh = g_handles[home];
    std::lock_guard<std::mutex> lock(sh.mutex);
    for (;;) {
        const int h = k_handle_base + static_cast<int>(home) + k_handle_shards * sh.next;
        sh.next = sh.next + 1 < k_per_shard ? sh.next + 1 : 0;
        if (sh.nodes.emplace(h, n).second)
            return h;
    }
}

struct model_node : node {
    std::string path;
    std::shared_ptr<model_slot> slot;
    model_node(std::string p, std::shared_ptr<model_slot> s) : path(std::move(p)), slot(std::move(s)) {}
    int kind() const override { return PLAT_NODE_MODEL; }
    int exec(plat_uscsi_cmd *cmd) override
    {
        plat_device_fn fn = nullptr;
        void *ctx = nullptr;
        if (!read_slot(*slot, fn, ctx)) {
            // Detached while open; the path may have been attached again since.
            std::shared_ptr<model_slot> again = find_model(path);
            if (again == nullptr || !read_slot(*again, fn, ctx)) {
                cmd->err = ENXIO;
                return -1;
            }
        }
        int rc = fn(ctx, cmd);
        if (rc != 0 && cmd->err == 0)
            cmd->err = EIO;
        return rc == 0 ? 0 : -1;
    }
};

} // namespace

bool model_attached(const std::string &path)
{
    return find_model(path) != nullptr;
}

std::vector<std::string> models_in_dir(const std::string &dir)
{
    std::vector<std::string> out;
    std::string prefix = dir == "/" ? "/" : dir + "/";
    models_read lock;
    for (const auto &m : g_models) {
        const std::string &p = m.first;
        if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
            p.find('/', prefix.size()) == std::string::npos)
            out.push_back(p.substr(prefix.size()));
    }
    lock.unlock();
    std::sort(out.begin(), out.end()); // in path order, as a directory scan lists them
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
    auto slot = std::make_shared<plat::model_slot>();
    slot->fn = fn;
    slot->ctx = ctx;
    std::shared_ptr<plat::model_slot> old;
    {
        plat::models_write lock;
        std::shared_ptr<plat::model_slot> &entry = plat::g_models[path];
        old.swap(entry);
        entry = slot;
    }
    if (old != nullptr)
        plat::clear_slot(*old); // its open nodes move to the new model
    return 0;
}

int plat_detach_device(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::shared_ptr<plat::model_slot> old;
    {
        plat::models_write lock;
        auto it = plat::g_models.find(path);
        if (it == plat::g_models.end()) {
            errno = ENOENT;
            return -1;
        }
        old = it->second;
        plat::g_models.erase(it);
    }
    plat::clear_slot(*old);
    return 0;
}

void plat_detach_all_devices(void)
{
    std::vector<std::shared_ptr<plat::model_slot>> gone;
    {
        plat::models_write lock;
        gone.reserve(plat::g_models.size());
        for (auto &m : plat::g_models)
            gone.push_back(std::move(m.second));
        plat::g_models.clear();
    }
    // Slots are cleared outside the table lock: each waits for its own command in flight.
    for (auto &slot : gone)
        plat::clear_slot(*slot);
}

int plat_node_open(const char *path, int oflags)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    std::unique_ptr<plat::node> n;
    int err = 0;
    if (std::shared_ptr<plat::model_slot> slot = plat::find_model(path)) {
        n.reset(new (std::nothrow) plat::model_node(path, std::move(slot)));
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
    return plat::add_handle(std::shared_ptr<plat::node>(n.release()));
}

int plat_node_close(int handle)
{
    std::shared_ptr<plat::node> n;
    {
        plat::handle_shard &sh = plat::shard_of(handle);
        std::lock_guard<std::mutex> lock(sh.mutex);
        auto it = sh.nodes.find(handle);
        if (it == sh.nodes.end()) {
            errno = EBADF;
            return -1;
        }
        n = std::move(it->second);
        sh.nodes.erase(it);
    }
    return 0; // the node closes when its last user lets go
}

int plat_node_kind(int handle)
{
    std::shared_ptr<plat::node> n = plat::find_handle(handle);
    if (!n) {
        errno = EBADF;
        return -1;
    }
    return n->kind();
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
    std::shared_ptr<plat::node> n = plat::find_handle(handle);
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
