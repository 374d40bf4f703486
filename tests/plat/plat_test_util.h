// plat_test_util.h - fixtures of the plat tests: a temporary emulated root.
#ifndef PLAT_TEST_UTIL_H
#define PLAT_TEST_UTIL_H

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plat/plat.h"

namespace plat_test {

// A temporary directory; with on() it becomes the emulated root.
class temp_root {
public:
    explicit temp_root(const char *base = "/tmp")
    {
        std::string tmpl = std::string(base) + "/platXXXXXX";
        char *d = mkdtemp(&tmpl[0]);
        if (d != nullptr)
            dir_ = d;
        std::filesystem::create_directories(dir_ + "/.plat");
    }
    ~temp_root()
    {
        off();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    temp_root(const temp_root &) = delete;
    temp_root &operator=(const temp_root &) = delete;

    const std::string &dir() const { return dir_; }
    std::string at(const std::string &rel) const { return dir_ + rel; }

    void on()
    {
        setenv("PLAT_HOST_ROOT", dir_.c_str(), 1);
        plat_reinit();
    }
    void off()
    {
        unsetenv("PLAT_HOST_ROOT");
        plat_reinit();
    }

    void write(const std::string &rel, const std::string &text) const
    {
        std::filesystem::path p = dir_ + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void link(const std::string &rel, const std::string &target) const
    {
        std::filesystem::path p = dir_ + rel;
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(target, p);
    }
    std::string read(const std::string &rel) const
    {
        std::ifstream in(dir_ + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string dir_;
};

// A listening UNIX socket at path (bound through its directory when long).
inline int listen_unix(const std::string &path)
{
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    std::filesystem::path p(path);
    std::filesystem::create_directories(p.parent_path());
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(p.parent_path());
    std::string name = p.filename();
    memcpy(sa.sun_path, name.c_str(), name.size() + 1);
    int rc = bind(s, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    std::filesystem::current_path(cwd);
    if (rc != 0 || listen(s, 8) != 0) {
        close(s);
        return -1;
    }
    return s;
}

} // namespace plat_test

#endif
