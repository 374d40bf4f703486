// zub_test_util.h - fixtures of the library-core tests: temporary
// directories, an emulated host root, forked children and stream capture.
#ifndef ZUB_TEST_UTIL_H
#define ZUB_TEST_UTIL_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "emu_root.h"
#include "plat/plat_root.h"
#include "zub/zub.h"
#include "zub_capture.h"

namespace zubtest {

using inqsupport::read_file;

inline bool file_exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline void write_file(const std::string &path, const std::string &content)
{
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A temporary directory /tmp/zubcoreXXXXXX, removed with its contents.
class TempDir : public inqsupport::TempDir {
public:
    TempDir() : inqsupport::TempDir("zubcore") {}
};

// An emulated host root: host facts, the command table serving the two
// multipath greps from the root's files, and the driver configuration.
class EmulatedRoot {
public:
    explicit EmulatedRoot(const std::string &host_json)
    {
        write_file(dir_ / ".plat/host.json", host_json);
        write_file(dir_ / ".plat/commands.json", R"({ "commands": [
  { "command": "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1",
    "run": "grep 'mpxio-disable' \"$PLAT_HOST_ROOT/kernel/drv/fp.conf\" 2>&1" },
  { "command": "grep 'mpxio-disable' /kernel/drv/scsi_vhci.conf 2>&1",
    "run": "grep 'mpxio-disable' \"$PLAT_HOST_ROOT/kernel/drv/scsi_vhci.conf\" 2>&1" },
  { "command": "canned signal", "signal": 9 },
  { "command": "canned status", "stdout": "some output\n", "status": 7 }
] })");
        ::setenv(PLAT_HOST_ROOT_ENV, dir_.path().c_str(), 1);
        plat_reinit();
    }
    ~EmulatedRoot()
    {
        ::unsetenv(PLAT_HOST_ROOT_ENV);
        plat_reinit();
    }
    void put(const std::string &host_path, const std::string &content)
    {
        write_file(dir_.path() + host_path, content);
    }
    std::string command_log() const { return read_file(dir_ / ".plat/commands.log"); }
    const TempDir &dir() const { return dir_; }

private:
    TempDir dir_;
};

// Run fn in a forked child (a fresh, uninitialised library) and answer its
// exit status; a child ended by a signal answers 1000 + the signal. The
// child reports a failed check by answering the check's line number.
using inqsupport::in_child;

#define CHILD_CHECK(cond)                                                        \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond); \
            return __LINE__ % 250 + 1;                                           \
        }                                                                        \
    } while (0)

// A test body with gtest checks in a forked child (so that the library
// initialises afresh there); 0 when the child's checks held.
using inqsupport::isolated;

// p_ZUB_init in this process, and the session stream captured while a
// Capture lives.
using inqsupport::Capture;
using inqsupport::init_library;

} // namespace zubtest

#endif
