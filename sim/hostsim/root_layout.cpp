// root_layout.cpp - writing the emulated root that plat reads.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "hostsim.h"
#include "plat/plat_root.h"

namespace hostsim {

namespace {

// Builds its message from errno, so callers must leave the error to report there: one that closes
// a descriptor first saves and restores it, and one that refuses a path without a failed call sets
// it.
[[noreturn]] void sys_fail(const std::string &what, const std::string &path)
{
    throw std::runtime_error(what + " " + path + ": " + strerror(errno));
}

// p must hold a slash: "/dev/rdsk/c0" gives "/dev/rdsk", and "/etc" gives "/" rather than an empty
// string.
std::string dir_of(const std::string &p)
{
    size_t s = p.rfind('/');
    return s == 0 ? "/" : p.substr(0, s);
}

/* Creates every directory of rel (a host path) below root; no component may be a link. */
void make_dirs(const std::string &root, const std::string &rel)
{
    std::string cur = root;
    size_t i = 1;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos)
            j = rel.size();
        cur += "/" + rel.substr(i, j - i);
        struct stat st;
        // lstat sees a link itself, so even a link to a directory fails the S_ISDIR test and is
        // refused.
        if (lstat(cur.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                sys_fail("cannot use directory", cur);
            }
        } else if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
            sys_fail("cannot create directory", cur);
        }
        i = j + 1;
    }
}

// mode, less the umask, counts only when the file is created; an existing one is truncated and
// keeps its permissions. A link as the last component makes the open fail.
void write_file(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        sys_fail("cannot write", path);
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) {
            int e = errno;
            close(fd);
            errno = e;
            sys_fail("cannot write", path);
        }
        off += static_cast<size_t>(n);
    }
    if (close(fd) != 0)
        sys_fail("cannot write", path);
}

std::string read_whole(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        sys_fail("cannot read", path);
    struct stat st;
    const bool ok = fstat(fd, &st) == 0;
    if (!ok || !S_ISREG(st.st_mode)) {
        // After a successful fstat errno says nothing about the file type, so EINVAL stands in.
        int e = ok ? EINVAL : errno;
        close(fd);
        errno = e;
        sys_fail("cannot read (not a regular file)", path);
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            close(fd);
            errno = e;
            sys_fail("cannot read", path);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

} // namespace

void install_libraries(const std::vector<std::string> &files, const std::string &root)
{
    if (files.empty())
        return;
    make_dirs(root, "/usr/lib");
    for (const std::string &f : files) {
        const size_t slash = f.rfind('/');
        const std::string base = slash == std::string::npos ? f : f.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") {
            errno = EINVAL;
            sys_fail("not a library file", f);
        }
        // Read before the old copy is unlinked: an unreadable source leaves the installed library
        // in place, and a source that is itself the target still works.
        const std::string text = read_whole(f);
        const std::string to = root + "/usr/lib/" + base;
        /* a fresh file: a process may still map the one it replaces */
        if (unlink(to.c_str()) != 0 && errno != ENOENT)
            sys_fail("cannot replace", to);
        write_file(to, text, 0755);
    }
}

// Climbs one level per directory of from, then descends along to: "/dev/rdsk/c0" and "/devices/x"
// give "../../devices/x". An absolute target would lead out of the emulated root to the real one.
std::string relative_target(const std::string &from, const std::string &to)
{
    std::string dir = dir_of(from);
    std::string up;
    for (size_t i = 0; i < dir.size(); ++i)
        if (dir[i] == '/' && i + 1 < dir.size())
            up += "../";
    if (dir == "/")
        up.clear();
    return up + to.substr(1);
}

// The description files come after h.files and overwrite any of the same path; the links come
// last.
void lay_out_root(const HostDesc &h, const std::string &root)
{
    for (const auto &f : h.files) {
        make_dirs(root, dir_of(f.first));
        write_file(root + f.first, f.second);
    }
    // The command table and hba.json rely on this directory as well.
    make_dirs(root, dir_of(PLAT_ROOT_HOST_FILE));
    write_file(root + PLAT_ROOT_HOST_FILE, h.facts.dump(2) + "\n");
    nlohmann::json table = nlohmann::json::object();
    table["commands"] = h.commands;
    write_file(root + PLAT_ROOT_COMMAND_TABLE, table.dump(2) + "\n");
    if (!h.hba_json.empty())
        write_file(root + "/.plat/hba.json", h.hba_json);

    for (const HostDevice &d : h.devices) {
        for (const NodePath &p : d.paths) {
            make_dirs(root, dir_of(p.path));
            // Only the node's directory is made here; the link dangles until Server::bind_all
            // binds the socket, which needs that directory.
            make_dirs(root, dir_of(p.node));
            const std::string link = root + p.path;
            struct stat st;
            // symlink fails on an existing name, so a link or file from an earlier run is removed
            // first; lstat finds dangling links too. A directory is refused.
            if (lstat(link.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    errno = EISDIR;
                    sys_fail("cannot link", link);
                }
                if (unlink(link.c_str()) != 0)
                    sys_fail("cannot replace", link);
            }
            if (symlink(relative_target(p.path, p.node).c_str(), link.c_str()) != 0)
                sys_fail("cannot link", link);
        }
    }
}

} // namespace hostsim
