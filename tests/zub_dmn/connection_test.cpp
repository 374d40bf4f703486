// connection_test.cpp - the open (mode, start, handshake) and the exchange
// (resends, reconnects, sequence numbers, fork) against testdmn as a process.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "qem/qem_utils.h"
#include "zub/zub_host.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

using dmntest::count;
using dmntest::DmnConnection;
using dmntest::hex;

TEST_F(DmnConnection, XmlHandshakeWithoutEmulation)
{
    start_daemon();
    connect();
    const std::string l = log();
    EXPECT_EQ(count(l, "func=1002"), 1u) << l;
    EXPECT_NE(l.find("user=" + std::to_string(DMNZUB_CLIENT_VERSION) + ",380,0,"), std::string::npos) << l;
    EXPECT_NE(l.find("handshake level=1002 pid=" + std::to_string(::getpid()) + " unique_id="), std::string::npos)
        << l;
    // Daemon flags without bit 0: the host data in the reply are not taken.
    EXPECT_EQ(DMNZUB_GetEmulatedHost(), nullptr);
    EXPECT_EQ(DMNZUB_IsDmnEmulating(0, conn_), 0);
    const unsigned char zero[12] = {};
    EXPECT_EQ(std::memcmp(DMNZUB_GetEmulatedUnqHostID(), zero, 12), 0);
}

TEST_F(DmnConnection, StepDownToBinaryHandshakeSendsTheHeaderBytes)
{
    start_daemon();
    script("42 1002 reply=-567 u1=0\n42 1000 u1=1\n");
    connect();
    const std::string l = log();
    ASSERT_EQ(count(l, "func=1002"), 1u) << l;
    ASSERT_EQ(count(l, "func=1000"), 1u) << l;
    // Version word 0 after a step-down to 1000, the device head size, the 348 bytes.
    EXPECT_NE(l.find("func=1000 seq=0 user=0,380,0,"), std::string::npos) << l;
    EXPECT_NE(l.find("segs=348 "), std::string::npos) << l;
    const size_t at = l.find("handshake bytes=");
    ASSERT_NE(at, std::string::npos) << l;
    const std::string sent = l.substr(at + 16, 696);

    QEM_UNAME u;
    std::memset(&u, 0, sizeof u);
    ASSERT_EQ(qemUname(&u), 0);
    QEM_PROC_INFO pi;
    ASSERT_EQ(qemGetProcInfo(::getpid(), &pi), 0);
    struct passwd *pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    std::string expect = inqsupport::oracle_output(
        std::string(INQ_PYTHON3) + " " + DMN_STRUCT + " based_hdr pid=" + std::to_string(::getpid()) +
        " thrd_id=" + std::to_string(qemThrdGetNumID()) + " unique_id=" + std::to_string(conn_->unique_id) + " time=" +
        std::to_string(static_cast<uint32_t>(pi.nStartTime)) + " username=" + pw->pw_name + " host=" +
        hex(&u, sizeof u) + " host_info_valid=1");
    expect.resize(696);
    EXPECT_EQ(sent, expect);
    // Level 1000 reply with bit 0: the emulated host and its id.
    const QEM_UNAME *emu = DMNZUB_GetEmulatedHost();
    ASSERT_NE(emu, nullptr);
    EXPECT_STREQ(emu->sysname, u.sysname);
    EXPECT_EQ(std::memcmp(DMNZUB_GetEmulatedUnqHostID(), "TESTDMNHOST1", 12), 0);
    EXPECT_EQ(DMNZUB_IsDmnEmulating(0, conn_), 1);
}

TEST_F(DmnConnection, EmulatedHostAnswersUname)
{
    start_daemon();
    script("42 1002 u1=1\n");
    connect();
    QEM_UNAME u;
    ASSERT_EQ(qemUname(&u), 0);
    const QEM_UNAME *emu = DMNZUB_GetEmulatedHost();
    ASSERT_NE(emu, nullptr);
    EXPECT_EQ(std::memcmp(emu, &u, sizeof u), 0);
    char sys[40] = {}, node[40] = {}, rel[40] = {}, ver[40] = {}, mach[40] = {};
    ASSERT_EQ(ZUB_uname(sys, node, rel, ver, mach, 0), 0);
    EXPECT_STREQ(sys, u.sysname);
    EXPECT_EQ(std::memcmp(DMNZUB_GetEmulatedUnqHostID(), "TESTDMNHOST1", 12), 0);
}

TEST_F(DmnConnection, HandshakeFaults)
{
    struct Case {
        const char *script;
        int want;
    } cases[] = {
        // A step-down that does not lower the level is refused.
        {"42 1002 reply=-567 u1=1003\n", ZUB_DMN_UNEXP_FUNC_ID},
        // The lowest level a word can name has nothing below it.
        {"42 1002 reply=-567 u1=-2147483648\n", ZUB_DMN_UNEXP_FUNC_ID},
        // Level 1000 is the last one.
        {"42 1002 reply=-567 u1=0\n42 1000 reply=-567 u1=0\n", ZUB_DMN_UNEXP_FUNC_ID},
        {"42 1002 reply=-577\n", ZUB_DMN_VERSION_MISMATCH},
        {"42 1002 reply=700001807\n", ZUB_GKMGT_DMN_SHUTDOWN},
        // A binary host description of 239 bytes.
        {"42 1002 reply=-567 u1=0\n42 1000 u1=1 seglen=0:239\n", ZUB_DMN_UNMARSHAL_ARGS},
    };
    start_daemon();
    for (const Case &c : cases) {
        script(c.script);
        T_DMNZUB_CONN_INFO *conn = DMNZUB_AllocateConnInfo(0);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(DMNZUB_OpenConnection(0, conn), c.want) << c.script;
        EXPECT_EQ(DMNZUB_IsConnected(0, conn), 0);
        DMNZUB_FreeConnInfo(0, conn);
    }
}

TEST_F(DmnConnection, ShortEmulatedHostIdFailsTheOpen)
{
    start_daemon();
    script("42 1002 u1=1 raw=11\n");
    conn_ = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(conn_, nullptr);
    EXPECT_EQ(DMNZUB_OpenConnection(0, conn_), ZUB_DMN_UNMARSHAL_ARGS);
    EXPECT_EQ(DMNZUB_IsConnected(0, conn_), 0);
    EXPECT_EQ(DMNZUB_GetEmulatedHost(), nullptr);
}

TEST_F(DmnConnection, ImpostorDaemonOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the daemon as nobody";
    struct passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Directories where the daemon of another user can advertise and listen.
    const std::string var = dmntest::install_dir(QEM_INSTALL_VAR);
    ASSERT_EQ(std::system(("mkdir -p " + var + "/ipc " + var + "/daemons " + var + "/config && chmod -R 0777 " +
                           dir_->path()).c_str()),
              0);
    const std::string d = dir_->path(), name = "quintad";
    std::vector<std::string> args{"--root", d, "--name", name};
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(p[1], 1);
        ::close(p[0]);
        ::close(p[1]);
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(100);
        ::execl(TESTDMN_PATH, TESTDMN_PATH, "--root", d.c_str(), "--name", name.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(p[1]);
    char buf[256] = {};
    ssize_t n = ::read(p[0], buf, sizeof buf - 1);
    ::close(p[0]);
    ASSERT_GT(n, 0) << "the daemon run by nobody did not start";
    ASSERT_NE(std::string(buf).find("testdmn: ready pid="), std::string::npos) << buf;
    // The caller is a third user: neither root nor the daemon's.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(54321) != 0 || ::setuid(54321) != 0)
            ::_exit(100);
        T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
        const int rc = c != nullptr ? DMNZUB_OpenConnection(0, c) : -1;
        ::_exit(rc == ZUB_DMN_COMM_FAILURE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(count(log(), "func=1002"), 0u) << log();
}

TEST_F(DmnConnection, PortNameIsIgnoredWhenTheIdsDiffer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child with another effective user";
    struct passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(std::system(("chmod -R 0777 " + dir_->path()).c_str()), 0);
    start_daemon();
    struct Case {
        bool differ;
        int want;
    } cases[] = {
        // Ids that agree take the name: no daemon of that name runs, none can be started.
        {false, ZUB_DMN_UNABLE_TO_START},
        // A set-id process keeps to quintad.
        {true, 0},
    };
    for (const Case &c : cases) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QUINTAD_PORT_NAME", "elsewhere", 1);
            dmnzub_test_reset_process_state();
            if (c.differ ? ::seteuid(nobody->pw_uid) != 0
                         : (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
                ::_exit(100);
            T_DMNZUB_CONN_INFO *conn = DMNZUB_AllocateConnInfo(0);
            const int rc = conn != nullptr ? DMNZUB_OpenConnection(0, conn) : -1;
            ::_exit(rc == c.want ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.differ;
    }
    EXPECT_EQ(count(log(), "func=1002"), 1u) << log();
}

TEST_F(DmnConnection, StillStartingIsResentEveryThreeSeconds)
{
    start_daemon();
    connect();
    script("42 11 reply=-581 first=3\n42 11 reply=0\n");
    plat_vclock_install(0);
    const int64_t t0 = plat_clock_monotonic_ns();
    QEM_IPC_MSG reply;
    ASSERT_EQ(end_state(&reply), 0);
    const int64_t waited = plat_clock_monotonic_ns() - t0;
    EXPECT_EQ(reply.replyCode, 0);
    qemIpcFreeMsgMemory(&reply);
    EXPECT_GE(waited, 9'000'000'000LL);
    EXPECT_LT(waited, 10'000'000'000LL);
    EXPECT_EQ(count(log(), "msg appl=42 func=11 "), 4u);
}

TEST_F(DmnConnection, StillStartingForeverEndsWithTimeLimit)
{
    start_daemon();
    connect();
    script("42 11 reply=-581\n");
    plat_vclock_install(0);
    QEM_IPC_MSG reply;
    EXPECT_EQ(end_state(&reply), ZUB_TIME_LIMIT);
    EXPECT_EQ(count(log(), "msg appl=42 func=11 "), static_cast<size_t>(kDmnStartupRounds));
}

TEST_F(DmnConnection, DeliveredNoResendRequestIsNotSentAgain)
{
    start_daemon();
    connect();
    script("42 13 drop=after\n");
    plat_vclock_install(0);
    QEM_IPC_MSG reply;
    int delivered = 0;
    EXPECT_EQ(end_state(&reply, 13, &delivered), ZUB_DMN_COMM_FAILURE);
    EXPECT_EQ(delivered, 1);
    const std::string l = log();
    EXPECT_EQ(count(l, "msg appl=42 func=13 "), 1u) << l;
    EXPECT_EQ(count(l, "func=1002"), 1u) << l; // no reconnect
}

TEST_F(DmnConnection, DropBeforeReadingGivesOneResendAfterReconnect)
{
    start_daemon();
    connect();
    script("42 11 drop=before first=1\n42 11 reply=0\n");
    plat_vclock_install(0);
    const int64_t t0 = plat_clock_monotonic_ns();
    QEM_IPC_MSG reply;
    ASSERT_EQ(end_state(&reply), 0);
    EXPECT_EQ(reply.replyCode, 0);
    qemIpcFreeMsgMemory(&reply);
    EXPECT_GE(plat_clock_monotonic_ns() - t0, 2'000'000'000LL);
    const std::string l = log();
    EXPECT_EQ(count(l, "drop before reading appl=42 func=11"), 1u) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=11 "), 1u) << l;
    EXPECT_EQ(count(l, "func=1002"), 2u) << l; // the reconnect's handshake
}

TEST_F(DmnConnection, SequenceNumbersWrap)
{
    start_daemon();
    connect();
    script("42 11 reply=0\n");
    dmnzub_test_set_next_seq(conn_, 2147483647);
    for (int i = 0; i < 3; ++i) {
        QEM_IPC_MSG reply;
        ASSERT_EQ(end_state(&reply), 0);
        qemIpcFreeMsgMemory(&reply);
    }
    const std::string l = log();
    const size_t a = l.find("func=11 seq=2147483647 ");
    const size_t b = l.find("func=11 seq=0 ");
    const size_t c = l.find("func=11 seq=1 ");
    ASSERT_NE(a, std::string::npos) << l;
    ASSERT_NE(b, std::string::npos) << l;
    ASSERT_NE(c, std::string::npos) << l;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST_F(DmnConnection, ForkedChildGetsForkError)
{
    start_daemon();
    connect();
    inqsupport::Capture cap(ZUB_DBG1);
    const pid_t child = ::fork();
    if (child == 0) {
        QEM_IPC_MSG req, reply;
        init_request(11, &req);
        int d = 7;
        const int rc = transact_daemon(0, conn_, &req, &reply, &d, 0, 0);
        cap.text(); // flushes the trace
        ::_exit(rc == ZUB_DMN_FORK_WITH_CONN_OPEN && d == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(count(log(), "func=11"), 0u);
    const std::string trace = cap.text();
    // Error lines: "<time> Error: <text> File:... Line:..."
    const size_t a = trace.find("Error: A connection to the BaseDaemon was open when the File:");
    const size_t b = trace.find("Error: parent of this process forked. All connections to File:");
    const size_t c = trace.find("Error: the BaseDaemon must be closed before fork can be called. File:");
    ASSERT_NE(a, std::string::npos) << trace;
    ASSERT_NE(b, std::string::npos) << trace;
    ASSERT_NE(c, std::string::npos) << trace;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST_F(DmnConnection, ExecutionEnvironmentFromTheDaemonOptions)
{
    start_daemon();
    const std::string config = dmntest::install_dir(QEM_INSTALL_VAR) + "/config";
    ::mkdir(config.c_str(), 0755);
    struct Case {
        const char *options;
        const char *never_use; // registry value, or null
        int use_daemon;
        int emulation;
    } cases[] = {
        {"", nullptr, 1, 0},
        {"client_use = never\n", nullptr, 0, 0},
        {"quintad:client_use = if-running\n", nullptr, 1, 0},
        {"client_use = optional\n", "no", 0, 0}, // any value of the never-use name
        {"emulation_mode = Enable\n", nullptr, 1, 0},
        {"emulation_mode = enable\n", nullptr, 1, 1},
    };
    ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
    for (const Case &c : cases) {
        dmntest::write_text(config + "/daemon_options", c.options);
        qemMemRegistrySet("QUINTAD_NEVER_USE", 0, c.never_use);
        dmnzub_test_recompute_exec_env();
        T_DMNZUB_EXEC_ENV env;
        ASSERT_EQ(DMNZUB_getExecutionEnvironment(&env), 0);
        EXPECT_EQ(env.kind, DMNZUB_KIND_CLIENT) << c.options;
        EXPECT_EQ(env.use_daemon, c.use_daemon) << c.options;
        EXPECT_EQ(env.emulation, c.emulation) << c.options;
        EXPECT_EQ(env.flags, DMNZUB_ENV_DAEMON_REACHABLE) << c.options; // no emulator runs
    }
    qemMemRegistrySet("QUINTAD_NEVER_USE", 0, nullptr);
    ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
    dmnzub_test_recompute_exec_env();
    T_DMNZUB_EXEC_ENV env;
    DMNZUB_getExecutionEnvironment(&env);
    EXPECT_EQ(env.use_daemon, 0);
    EXPECT_EQ(env.flags, 0);
    // The daemon's own process.
    qemMemRegistrySet("BASE_DAEMON_NAME_ENV_VAR", 0, "quintad");
    dmnzub_test_recompute_exec_env();
    DMNZUB_getExecutionEnvironment(&env);
    EXPECT_EQ(env.kind, DMNZUB_KIND_DAEMON);
    EXPECT_EQ(env.flags, DMNZUB_ENV_DAEMON_REACHABLE);
    qemMemRegistrySet("BASE_DAEMON_NAME_ENV_VAR", 0, nullptr);
    dmnzub_test_recompute_exec_env();
}

TEST_F(DmnConnection, OpenWithoutDaemonByMode)
{
    // No daemon runs; modes that never start one fail before connecting.
    struct Case {
        const char *client_use;
        int as_root;
        int as_nobody;
    } cases[] = {
        {"never", ZUB_DMN_NOT_RUNNING, ZUB_DMN_NO_PRIVILEGES},
        {"if-running", ZUB_DMN_NOT_RUNNING, ZUB_DMN_NO_PRIVILEGES},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to compare with a child running as nobody";
    struct passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const Case &c : cases) {
        dmnzub_test_reset_process_state();
        qemDaemonOverrideOption("quintad", "client_use", c.client_use);
        T_DMNZUB_CONN_INFO *conn = DMNZUB_AllocateConnInfo(0);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(DMNZUB_OpenConnection(0, conn), c.as_root) << c.client_use;
        const pid_t child = ::fork();
        if (child == 0) {
            dmnzub_test_reset_process_state();
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(100);
            const int rc = DMNZUB_OpenConnection(0, conn);
            ::_exit(rc == c.as_nobody ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.client_use;
        DMNZUB_FreeConnInfo(0, conn);
    }
}

TEST_F(DmnConnection, RequireModeStartsTheInstalledDaemon)
{
    const std::string bin = dir_->path() + "/usr/quintapi/bin";
    ASSERT_EQ(std::system(("mkdir -p " + bin + " && cp " + TESTDMN_PATH + " " + bin + "/quintad").c_str()), 0);
    conn_ = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(conn_, nullptr);
    ASSERT_EQ(DMNZUB_OpenConnection(0, conn_), 0);
    uint32_t dpid = 0;
    ASSERT_EQ(qemDaemonIsRunning("quintad", nullptr, &dpid, 0), 0);
    pid_ = -1;
    const std::string l = log();
    EXPECT_NE(l.find("quintad start -name quintad"), std::string::npos) << l;
    EXPECT_EQ(count(l, "func=1002"), 1u) << l;
    DMNZUB_FreeConnInfo(0, conn_);
    conn_ = nullptr;
    ::kill(static_cast<pid_t>(dpid), SIGTERM);
    for (int i = 0; i < 500 && qemDaemonIsRunning("quintad", nullptr, nullptr, 0) == 0; ++i)
        ::usleep(10000);
}

} // namespace
