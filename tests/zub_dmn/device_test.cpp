// device_test.cpp - devices served by the base daemon: the device layer's
// opens, commands and closes go to testdmn, which drives the devices that
// hostsim serves on the same emulated root.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "hostsim_run.h"
#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_devlist.h"
#include "zub/zub_scsi.h"
#include "zub/zub_syscall.h"
#include "zub_capture.h"

namespace {

using dmntest::count;

constexpr const char *kDisk = "/dev/rdsk/c1t0d0s2";

class DmnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        inqsupport::init_library();
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {std::string(SIM_HOSTS_DIR) + "/small.json"})) << "hostsim did not start";
        dmnzub_test_reset_process_state();
        ::setenv("TESTDMN_LOG_LEVEL", "all", 1); // the test reads its log
        pid_ = support::start_until_ready(TESTDMN_PATH, {"--root", hs_.root(), "--name", "quintad"},
                                          "testdmn: ready pid=");
        ASSERT_GT(pid_, 0);
        ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
        dmnzub_test_recompute_exec_env();
    }
    void TearDown() override
    {
        ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
        dmnzub_test_recompute_exec_env();
        dmnzub_test_reset_process_state();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        hs_.stop();
    }
    std::string log() { return inqsupport::read_file(dmntest::install_dir(QEM_INSTALL_VAR) + "/testdmn.quintad.log"); }
    void script(const std::string &t)
    {
        dmntest::write_text(dmntest::install_dir(QEM_INSTALL_VAR) + "/testdmn.quintad.script", t);
    }
    static T_ZUB_DEVICE *record(const char *path)
    {
        auto *d = static_cast<T_ZUB_DEVICE *>(
            qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        std::snprintf(d->dev_name, sizeof d->dev_name, "%s", path);
        return d;
    }

    support::HostsimRun hs_{"zubdmndev"};
    pid_t pid_ = -1;
};

TEST_F(DmnDevice, OpenCommandAndCloseGoThroughTheDaemon)
{
    T_DMNZUB_EXEC_ENV env;
    DMNZUB_getExecutionEnvironment(&env);
    ASSERT_EQ(env.kind, DMNZUB_KIND_CLIENT);
    ASSERT_EQ(env.use_daemon, 1);
    T_ZUB_DEVICE *d = record(kDisk);
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    EXPECT_EQ(d->daemon_kind, 103);
    EXPECT_NE(d->dmn_conn, nullptr);
    EXPECT_NE(d->client_sd, 0);
    ASSERT_EQ(d->inquiry_status, 1);
    ASSERT_NE(d->inquiry_data, nullptr);
    // What the host description gives the disk.
    const auto *inq = reinterpret_cast<const unsigned char *>(d->inquiry_data);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 8, 8), "SEAGATE ");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 16, 15), "ST373307LSUN72G");
    EXPECT_EQ(d->num_blocks, 143374744u);

    unsigned char buf[96] = {};
    uint32_t got = 0;
    T_CDB_ERROR err{};
    ASSERT_EQ(ZUB_scsi_inquiry(d, 1, 0x80, buf, sizeof buf, &got, &err), 0);
    EXPECT_EQ(buf[1], 0x80);
    EXPECT_NE(std::string(reinterpret_cast<const char *>(buf), sizeof buf).find("3HZ0ABCD"), std::string::npos);
    ASSERT_EQ(ZUB_scsi_test_unit_ready(d, &err), 0);

    ASSERT_EQ(ZUB_close_device(d, &o), 0);
    ZUB_free_device(d);
    const std::string l = log();
    EXPECT_EQ(count(l, "msg appl=42 func=1 "), 1u) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=3 "), 1u) << l;  // the VPD page
    EXPECT_EQ(count(l, "msg appl=42 func=14 "), 1u) << l; // TEST UNIT READY
    EXPECT_EQ(count(l, "msg appl=42 func=0 "), 1u) << l;
    EXPECT_NE(l.find("close /dev/rdsk/c1t0d0s2"), std::string::npos) << l;
}

// Inquiring a device again takes the daemon's record, but the record stays this process's: its
// connection, its broker context and its daemon kind are the caller's, so the device is still
// served (and closed) through the same connection.
TEST_F(DmnDevice, InquireKeepsTheCallersConnectionContextAndKind)
{
    T_ZUB_DEVICE *d = record(kDisk);
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    ASSERT_EQ(d->daemon_kind, 103);
    auto *conn = static_cast<T_DMNZUB_CONN_INFO *>(d->dmn_conn);
    ASSERT_NE(conn, nullptr);
    d->broker_context = 0x5eed;
    d->num_blocks = 1; // the daemon's record brings the real capacity back
    EXPECT_GE(DMNZUB_InquireDevice(d->broker_context, conn, d, &o), 0);
    EXPECT_EQ(d->dmn_conn, conn);
    EXPECT_EQ(d->broker_context, 0x5eedu);
    EXPECT_EQ(d->daemon_kind, 103);
    EXPECT_EQ(d->num_blocks, 143374744u);
    EXPECT_STREQ(d->dev_name, kDisk);
    T_CDB_ERROR err{};
    EXPECT_EQ(ZUB_scsi_test_unit_ready(d, &err), 0);
    ASSERT_EQ(ZUB_close_device(d, &o), 0);
    ZUB_free_device(d);
    const std::string l = log();
    EXPECT_NE(l.find("inquire /dev/rdsk/c1t0d0s2"), std::string::npos) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=42 "), 1u) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=14 "), 1u) << l; // TEST UNIT READY still goes to the daemon
    EXPECT_NE(l.find("close /dev/rdsk/c1t0d0s2"), std::string::npos) << l;
}

TEST_F(DmnDevice, DataLongerThanTheTransferIsRefused)
{
    T_ZUB_DEVICE *d = record(kDisk);
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    ASSERT_EQ(d->daemon_kind, 103);
    struct Case {
        int raw;
        int want;
    } cases[] = {{97, ZUB_DMN_UNMARSHAL_ARGS}, {96, 0}};
    for (const Case &c : cases) {
        script("42 3 raw=" + std::to_string(c.raw) + "\n");
        unsigned char buf[96 + 16];
        std::memset(buf, 0xEE, sizeof buf);
        T_CDB_ERROR err{};
        EXPECT_EQ(ZUB_scsi_inquiry(d, 1, 0x80, buf, 96, nullptr, &err), c.want) << c.raw;
        EXPECT_EQ(buf[96], 0xEE) << c.raw; // nothing lands past the transfer
        EXPECT_EQ(buf[1], c.want == 0 ? 0x80 : 0xEE) << c.raw; // the page code, or untouched
    }
    ZUB_close_device(d, &o);
    ZUB_free_device(d);
}

TEST_F(DmnDevice, DaemonBuildsTheDeviceList)
{
    T_DMNZUB_CONN_INFO *conn = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(conn, nullptr);
    t_zub_devicelist_options o{};
    std::snprintf(o.vm_credentials.passwd, sizeof o.vm_credentials.passwd, "s3cret-pw");
    o.vm_credentials.valid = 1;
    struct Case {
        unsigned char query_only;
        const char *sent;
    } cases[] = {{1, "sent=0 stream=0"}, {0, "sent=1 stream="}};
    for (const Case &c : cases) {
        o.query_only = c.query_only;
        // The caller's old list: one record, destroyed before the new one is read.
        T_ZUB_ARRAY_LIST list{};
        list.records = static_cast<void **>(
            qemMallocF(sizeof(void *), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        list.records[0] = record("/dev/rdsk/c9t9d9s2");
        list.count = 1;
        int word = -1;
        ASSERT_EQ(DMNZUB_CreateDeviceList(0, &list, &o, conn, &word), 0);
        EXPECT_EQ(word, 0);
        ASSERT_GT(list.count, 1);
        bool disk = false, old = false;
        for (int i = 0; i < list.count; ++i) {
            const auto *d = static_cast<const T_ZUB_DEVICE *>(list.records[i]);
            old = old || std::string(d->dev_name) == "/dev/rdsk/c9t9d9s2";
            // A query-only list names the devices without opening them.
            if (std::string(d->dev_name) == kDisk)
                disk = c.query_only != 0 ||
                       (d->inquiry_data != nullptr &&
                        std::string(reinterpret_cast<const char *>(d->inquiry_data) + 8, 8) == "SEAGATE ");
        }
        EXPECT_TRUE(disk);
        EXPECT_FALSE(old);
        EXPECT_NE(log().find(std::string("create list query_only=") + std::to_string(c.query_only) + " " + c.sent),
                  std::string::npos)
            << log();
        ZUB_DestroyDeviceList(&list, &o);
    }
    EXPECT_EQ(log().find("s3cret-pw"), std::string::npos);
    DMNZUB_FreeConnInfo(0, conn);
}

TEST_F(DmnDevice, ReplyRecordsOfTheWrongSize)
{
    T_ZUB_DEVICE *d = record(kDisk);
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    ASSERT_EQ(d->daemon_kind, 103);
    struct Case {
        const char *script;
        bool with_data;
    } cases[] = {
        {"42 3 seglen=2:411\n", true},
        {"42 3 seglen=1:43\n", true},
        {"42 14 seglen=0:45\n", false},
        {"42 14 seglen=1:413\n", false},
    };
    for (const Case &c : cases) {
        script(c.script);
        unsigned char buf[96];
        std::memset(buf, 0xEE, sizeof buf);
        T_CDB_ERROR err;
        std::memset(&err, 0xEE, sizeof err);
        if (c.with_data)
            EXPECT_EQ(ZUB_scsi_inquiry(d, 1, 0x80, buf, sizeof buf, nullptr, &err), ZUB_DMN_UNMARSHAL_ARGS) << c.script;
        else
            EXPECT_EQ(ZUB_scsi_test_unit_ready(d, &err), ZUB_DMN_UNMARSHAL_ARGS) << c.script;
        EXPECT_EQ(buf[1], 0xEE) << c.script;
        EXPECT_NE(err.scsi_status, 0) << c.script; // the daemon's record was not taken
    }
    ZUB_close_device(d, &o);
    ZUB_free_device(d);
}

TEST_F(DmnDevice, LockedDeviceIsNotOpened)
{
    script("42 1 u1=1\n");
    T_ZUB_DEVICE *d = record(kDisk);
    t_zub_open_options o{};
    EXPECT_EQ(ZUB_open_device(d, &o), ZUB_DMN_DEV_NOT_FOUND);
    EXPECT_EQ(d->dmn_conn, nullptr);
    ZUB_free_device(d);
}

TEST_F(DmnDevice, RefusedOpenFallsBackToTheDevice)
{
    script("42 1 reply=-576\n");
    T_ZUB_DEVICE *d = record(kDisk);
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    EXPECT_EQ(d->daemon_kind, 0);
    EXPECT_EQ(d->dmn_conn, nullptr);
    ASSERT_EQ(d->inquiry_status, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d->inquiry_data) + 8, 8), "SEAGATE ");
    ZUB_close_device(d, &o);
    ZUB_free_device(d);
    const std::string l = log();
    EXPECT_EQ(count(l, "func=3 "), 0u) << l;
    EXPECT_EQ(count(l, "func=14 "), 0u) << l;
}

} // namespace

// testdmn with the host description loaded in its own process: no hostsim
// serves the root, the daemon's models answer at their host paths.
class DmnOwnHost : public dmntest::DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        inqsupport::init_library();
        start_daemon(SIM_HOSTS_DIR "/small.json");
        ::setenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD", "1", 1);
        dmnzub_test_recompute_exec_env();
    }
    void TearDown() override
    {
        ::unsetenv("ZUB_INTERNAL_CONNECT_TO_QUINTAD");
        dmnzub_test_recompute_exec_env();
        DmnConnection::TearDown();
    }
};

TEST_F(DmnOwnHost, DevicesAnswerWhatTheDescriptionGivesThem)
{
    EXPECT_NE(log().find("small.json attached"), std::string::npos) << log();
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", kDisk);
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    EXPECT_EQ(d->daemon_kind, 103);
    ASSERT_NE(d->inquiry_data, nullptr);
    const auto *inq = reinterpret_cast<const char *>(d->inquiry_data);
    // small.json: the disk's vendor, product and size.
    EXPECT_EQ(std::string(inq + 8, 8), "SEAGATE ");
    EXPECT_EQ(std::string(inq + 16, 15), "ST373307LSUN72G");
    EXPECT_EQ(d->num_blocks, 143374744u);
    unsigned char buf[96] = {};
    uint32_t got = 0;
    T_CDB_ERROR err{};
    ASSERT_EQ(ZUB_scsi_inquiry(d, 1, 0x80, buf, sizeof buf, &got, &err), 0);
    EXPECT_NE(std::string(reinterpret_cast<const char *>(buf), sizeof buf).find("3HZ0ABCD"), std::string::npos);
    ASSERT_EQ(ZUB_close_device(d, &o), 0);
    ZUB_free_device(d);
    const std::string l = log();
    EXPECT_NE(l.find("close /dev/rdsk/c1t0d0s2"), std::string::npos) << l;
}

TEST(DmnOwnHostStart, UnreadableDescriptionEndsTheDaemon)
{
    inqsupport::TempDir dir("zubdmnbad");
    const std::string bad = dir.path() + "/bad.json";
    dmntest::write_text(bad, "{ \"devices\": [ {");
    const std::string cmd = std::string(TESTDMN_PATH) + " --root " + dir.path() + " --name quintadbad --host " + bad +
                            " >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
}

TEST_F(DmnDevice, ForwardedCommandCheckFollowsTheDaemonsGatekeeper)
{
    // small.json: "gk" is a gatekeeper of array A.
    T_ZUB_DEVICE *d = record("/dev/rdsk/c2t5006048452A5B8CDd0s2");
    t_zub_open_options o{};
    ASSERT_EQ(ZUB_open_device(d, &o), 0);
    ASSERT_EQ(d->daemon_kind, 103);
    ASSERT_EQ(d->is_QRV_device, 1);
    auto parms = std::make_unique<zub_syscall_parms>();
    auto results = std::make_unique<zub_syscall_results>();
    std::memset(parms.get(), 0, sizeof *parms);
    std::memset(results.get(), 0, sizeof *results);
    EXPECT_EQ(DMNZUB_validateSyscallRequest(0, d, parms.get(), results.get()), 0);
    // Closed but kept: no longer a gatekeeper to send through.
    ASSERT_EQ(ZUB_close_device(d, &o), 0);
    parms->quintad_flags = 0;
    EXPECT_EQ(DMNZUB_validateSyscallRequest(0, d, parms.get(), results.get()), -15000);
    ZUB_free_device(d);
}
