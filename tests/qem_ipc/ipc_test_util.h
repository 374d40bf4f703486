// ipc_test_util.h - what the IPC and daemon-control tests share: files, an
// emulated host root of each test's own (hence its own /var/zelapi), and
// paths under it.
#ifndef QEM_IPC_TEST_UTIL_H
#define QEM_IPC_TEST_UTIL_H

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "emu_root.h"
#include "qem/qem_file.h"
#include "qem/qem_str.h"

namespace ipctest {

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string install_dir(int kind)
{
    QEM_STRING s;
    qemStrInit(&s);
    std::string out;
    if (qemFileGetInstallDir(&s, kind) == 0)
        out = qemStrText(&s);
    qemStrFree(&s);
    return out;
}

// The variable-data root of the current emulated host (/var/zelapi under it).
inline std::string var_root() { return install_dir(QEM_INSTALL_VAR); }

// A test with an emulated host root of its own.
class RootedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<inqsupport::TempDir>("qemipc");
        ::chmod(dir_->path().c_str(), 0755);
        root_ = std::make_unique<inqsupport::HostRoot>(dir_->path());
    }
    void TearDown() override
    {
        root_.reset();
        dir_.reset();
    }
    const std::string &root() const { return dir_->path(); }

    std::unique_ptr<inqsupport::TempDir> dir_;
    std::unique_ptr<inqsupport::HostRoot> root_;
};

} // namespace ipctest

#endif
