// plat_fs.cpp - directory listings, node status and host files, with the
// host path mapping and the attached models taken into account.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "plat/plat_fs.h"
#include "plat/plat_root.h"
#include "plat_internal.h"

struct plat_dir {
    DIR *d = nullptr;
    bool served = false; // entries may be hostsim nodes
    std::string linux_dir;
    std::vector<std::string> models;
    size_t next_model = 0;
    std::set<std::string> seen;
    plat_dirent ent{};
};

namespace plat {

// Follows a final-component link whose absolute target is a fixed host
// path, so such a link also stays inside the root.
std::string reroot_links(const char *path)
{
    std::string lp = map(path);
    if (!plat_is_fixed_path(path) || root().empty())
        return lp;
    for (int hop = 0; hop < 8; ++hop) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(lp.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        if (target[0] != '/' || !plat_is_fixed_path(target))
            break;
        // A target the root does not hold is the real host's node (a link
        // to /dev/sg3, say): the kernel follows it as it stands.
        std::string next = map(target);
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0)
            break;
        lp = next;
    }
    return lp;
}

namespace {

// What a node file said, by the file's identity. A scan that lists the
// directory of a node file reads it to present it as a device, and the open
// that follows needs its URL again: the second look comes from here. An entry
// holds only while the file's size, modification and change times are those
// it was read with, so a rewritten file is read anew; and since those times
// come from a coarse clock, a file changed less than k_settled_s before it
// was read is not kept at all (a rewrite in the same tick would look the same).
struct node_file_memo {
    off_t size;
    struct timespec mtim, ctim;
    bool iscsi;
    std::string url;
};

std::mutex g_memo_mutex;
std::map<std::pair<dev_t, ino_t>, node_file_memo> g_memo;
constexpr size_t k_memo_max = 1u << 16;
constexpr time_t k_settled_s = 2;

bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool memo_matches(const node_file_memo &m, const struct stat &st)
{
    return m.size == st.st_size && same_time(m.mtim, st.st_mtim) && same_time(m.ctim, st.st_ctim);
}

} // namespace

bool is_iscsi_node(const std::string &linux_path, std::string *url, const struct stat *known)
{
    if (known != nullptr && S_ISREG(known->st_mode)) {
        std::lock_guard<std::mutex> lock(g_memo_mutex);
        auto it = g_memo.find({known->st_dev, known->st_ino});
        if (it != g_memo.end() && memo_matches(it->second, *known)) {
            if (it->second.iscsi && url != nullptr)
                *url = it->second.url;
            return it->second.iscsi;
        }
    }
    int fd = ::open(linux_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    char buf[512];
    ssize_t n = -1;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular)
        n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (!regular || n < 0)
        return false;
    buf[n] = '\0';
    node_file_memo m{st.st_size, st.st_mtim, st.st_ctim, n >= 8 && strncmp(buf, "iscsi://", 8) == 0, {}};
    if (m.iscsi)
        m.url.assign(buf, strcspn(buf, "\r\n \t"));
    if (m.iscsi && url != nullptr)
        *url = m.url;
    const bool iscsi = m.iscsi;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || st.st_ctim.tv_sec + k_settled_s > now.tv_sec ||
        st.st_mtim.tv_sec + k_settled_s > now.tv_sec)
        return iscsi;
    std::lock_guard<std::mutex> lock(g_memo_mutex);
    if (g_memo.size() >= k_memo_max)
        g_memo.clear();
    g_memo[{st.st_dev, st.st_ino}] = std::move(m);
    return iscsi;
}

namespace {

// Under the emulated root, nodes hostsim serves show as character devices.
bool served_path(const char *path)
{
    return plat_is_fixed_path(path) && !root().empty() &&
           (strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/devices/", 9) == 0);
}

void present_node(const std::string &linux_path, struct stat *st)
{
    if (S_ISSOCK(st->st_mode) || (S_ISREG(st->st_mode) && is_iscsi_node(linux_path, nullptr, st)))
        st->st_mode = (st->st_mode & ~S_IFMT) | S_IFCHR;
}

int do_stat(const char *path, struct stat *st, bool follow)
{
    if (path == nullptr || st == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (model_attached(path)) {
        model_stat(st);
        return 0;
    }
    std::string lp = follow ? reroot_links(path) : map(path);
    int rc = follow ? ::stat(lp.c_str(), st) : ::lstat(lp.c_str(), st);
    if (rc == 0 && served_path(path))
        present_node(lp, st);
    return rc;
}

unsigned char dtype_of(mode_t m)
{
    switch (m & S_IFMT) {
    case S_IFIFO: return PLAT_DT_FIFO;
    case S_IFCHR: return PLAT_DT_CHR;
    case S_IFDIR: return PLAT_DT_DIR;
    case S_IFBLK: return PLAT_DT_BLK;
    case S_IFREG: return PLAT_DT_REG;
    case S_IFLNK: return PLAT_DT_LNK;
    case S_IFSOCK: return PLAT_DT_SOCK;
    default: return PLAT_DT_UNKNOWN;
    }
}

std::string strip_slashes(const char *path)
{
    std::string s = path;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace
} // namespace plat

extern "C" {

PLAT_DIR *plat_opendir(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    plat_dir *dir = new (std::nothrow) plat_dir;
    if (dir == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::string host = plat::strip_slashes(path);
    dir->models = plat::models_in_dir(host);
    dir->linux_dir = plat::map(host.c_str());
    dir->served = plat::served_path((host + "/x").c_str()); // would an entry of this directory be served?
    dir->d = ::opendir(dir->linux_dir.c_str());
    if (dir->d == nullptr && dir->models.empty()) {
        int e = errno;
        delete dir;
        errno = e;
        return nullptr;
    }
    return dir;
}

struct plat_dirent *plat_readdir(PLAT_DIR *dir)
{
    if (dir == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    while (dir->d != nullptr) {
        int saved = errno;
        errno = 0;
        struct dirent *de = ::readdir(dir->d);
        if (de == nullptr) {
            if (errno != 0)
                return nullptr;
            errno = saved;
            break;
        }
        errno = saved;
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        size_t n = strnlen(de->d_name, sizeof dir->ent.d_name - 1);
        memcpy(dir->ent.d_name, de->d_name, n);
        dir->ent.d_name[n] = '\0';
        dir->ent.d_type = de->d_type;
        if (dir->served || de->d_type == DT_UNKNOWN) {
            struct stat st;
            std::string lp = dir->linux_dir + "/" + de->d_name;
            if (::lstat(lp.c_str(), &st) == 0) {
                if (dir->served)
                    plat::present_node(lp, &st);
                dir->ent.d_type = plat::dtype_of(st.st_mode);
            }
        }
        dir->seen.insert(dir->ent.d_name);
        return &dir->ent;
    }
    while (dir->next_model < dir->models.size()) {
        const std::string &m = dir->models[dir->next_model++];
        if (dir->seen.count(m) != 0 || m.size() >= sizeof dir->ent.d_name)
            continue;
        memcpy(dir->ent.d_name, m.c_str(), m.size() + 1);
        dir->ent.d_type = PLAT_DT_CHR;
        return &dir->ent;
    }
    return nullptr;
}

int plat_closedir(PLAT_DIR *dir)
{
    if (dir == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int rc = dir->d != nullptr ? ::closedir(dir->d) : 0;
    delete dir;
    return rc;
}

int plat_stat(const char *path, struct stat *st)
{
    return plat::do_stat(path, st, true);
}

int plat_lstat(const char *path, struct stat *st)
{
    return plat::do_stat(path, st, false);
}

int plat_access(const char *path, int mode)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (plat::model_attached(path))
        return 0;
    return ::access(plat::reroot_links(path).c_str(), mode);
}

ssize_t plat_readlink(const char *path, char *buf, size_t size)
{
    if (path == nullptr || buf == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
    if (plat::model_attached(path)) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n = ::readlink(plat::map(path).c_str(), buf, size);
    if (n < 0)
        return -1;
    if (static_cast<size_t>(n) >= size) {
        buf[0] = '\0';
        errno = ERANGE;
        return -1;
    }
    buf[n] = '\0';
    return n;
}

FILE *plat_fopen(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return ::fopen(plat::reroot_links(path).c_str(), mode);
}

int plat_open(const char *path, int oflags, mode_t mode)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::open(plat::reroot_links(path).c_str(), oflags, mode);
}

int plat_mkdir(const char *path, mode_t mode)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::mkdir(plat::map(path).c_str(), mode);
}

int plat_unlink(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::unlink(plat::map(path).c_str());
}

} // extern "C"
