// dmn_fixture.h - an emulated host root of each test's own with testdmn
// serving it as quintad, its script and log, and a client connection.
#ifndef ZUB_DMN_FIXTURE_H
#define ZUB_DMN_FIXTURE_H

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install_dir.h"
#include "dmnzub_client_internal.h"
#include "emu_root.h"
#include "oracle.h"
#include "plat/plat_clock.h"
#include "qem/qem_daemon.h"
#include "qem/qem_file.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "ready_child.h"

namespace dmntest {

using inqsupport::install_dir;

inline void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

inline size_t count(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

inline std::string hex(const void *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        out += d[b[i] >> 4];
        out += d[b[i] & 15];
    }
    return out;
}

class DmnConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every testdmn of these tests writes the log of every message they read.
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1);
        dir_ = std::make_unique<inqsupport::TempDir>("zubdmn");
        ::chmod(dir_->path().c_str(), 0755);
        root_ = std::make_unique<inqsupport::HostRoot>(dir_->path());
        dmnzub_test_reset_process_state();
        qemDaemonOverrideOption("quintad", "client_use", nullptr);
    }
    void TearDown() override
    {
        if (conn_ != nullptr)
            DMNZUB_FreeConnInfo(0, conn_);
        stop_daemon();
        plat_vclock_remove();
        qemDaemonOverrideOption("quintad", "client_use", nullptr);
        dmnzub_test_reset_process_state();
        root_.reset();
        dir_.reset();
    }
    // testdmn as quintad on this test's root; with host, the path of a host description whose devices
    // it attaches in its own process.
    void start_daemon(const char *host = nullptr)
    {
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the test reads its log
        std::vector<std::string> args = {"--root", dir_->path(), "--name", "quintad"};
        if (host != nullptr) {
            args.push_back("--host");
            args.push_back(host);
        }
        pid_ = support::start_until_ready(TESTDMN_PATH, args, "testdmn: ready pid=");
        ASSERT_GT(pid_, 0);
    }
    void stop_daemon()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    void script(const std::string &text) { write_text(install_dir(QEM_INSTALL_VAR) + "/testdmn.quintad.script", text); }
    std::string log() { return inqsupport::read_file(install_dir(QEM_INSTALL_VAR) + "/testdmn.quintad.log"); }

    // Connected record, or a failed assertion.
    void connect()
    {
        conn_ = DMNZUB_AllocateConnInfo(0);
        ASSERT_NE(conn_, nullptr);
        ASSERT_EQ(DMNZUB_OpenConnection(0, conn_), 0);
        ASSERT_EQ(DMNZUB_IsConnected(0, conn_), 1);
    }
    // One end-state request (function 11, resendable); its transact result.
    int end_state(QEM_IPC_MSG *reply, int func = 11, int *delivered = nullptr)
    {
        QEM_IPC_MSG req;
        init_request(func, &req);
        int d = 0;
        int rc = transact_daemon(0, conn_, &req, reply, delivered ? delivered : &d, 0, dmnzub_no_resend(func));
        return rc;
    }

    std::unique_ptr<inqsupport::TempDir> dir_;
    std::unique_ptr<inqsupport::HostRoot> root_;
    pid_t pid_ = -1;
    T_DMNZUB_CONN_INFO *conn_ = nullptr;
};

} // namespace dmntest

#endif
