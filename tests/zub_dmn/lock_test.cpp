// lock_test.cpp - device locks, client states and log messages through
// testdmn as a process.
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "qem/qem_file.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

using dmntest::count;
using dmntest::DmnConnection;

constexpr int kConflict = 700006005;

class DmnLocks : public DmnConnection {
protected:
    void TearDown() override
    {
        if (conn2_ != nullptr)
            DMNZUB_FreeConnInfo(0, conn2_);
        DmnConnection::TearDown();
    }
    void connect_second()
    {
        conn2_ = DMNZUB_AllocateConnInfo(0);
        ASSERT_NE(conn2_, nullptr);
        ASSERT_EQ(DMNZUB_OpenConnection(0, conn2_), 0);
    }
    T_DMNZUB_CONN_INFO *conn2_ = nullptr;
};

TEST_F(DmnLocks, SecondHolderIsRefusedWithTheConflictCodeAndNoStatusLine)
{
    start_daemon();
    connect();
    connect_second();
    const char *name = "/dev/rdsk/c1t0d0s2";
    const char *out = "untouched";
    EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, conn_, name, 3, &out), 0);
    EXPECT_EQ(out, name);

    inqsupport::Capture cap(ZUB_DBG1);
    out = "untouched";
    EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, conn2_, name, 3, &out), kConflict);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, conn2_, name, 3, nullptr), kConflict); // no out name at all
    const std::string trace = cap.text();
    EXPECT_EQ(trace.find("Base Daemon return status"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Error:"), std::string::npos) << trace;

    // Once released by its holder the other connection gets it.
    EXPECT_EQ(DMNZUB_ReleaseDeviceLock(0, conn_, name), 0);
    EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, conn2_, name, 4, &out), 0);
    const std::string l = log();
    // The name travels with its NUL; the request word in user1.
    EXPECT_NE(l.find("func=7 seq=0 user=3,0,"), std::string::npos) << l;
    EXPECT_NE(l.find("segs=" + std::to_string(std::strlen(name) + 1) + " "), std::string::npos) << l;
    EXPECT_EQ(count(l, "lock acquire name=/dev/rdsk/c1t0d0s2 word=3 result=700006005"), 2u) << l;
    EXPECT_EQ(count(l, "lock acquire name=/dev/rdsk/c1t0d0s2 word=4 result=0"), 1u) << l;
}

TEST_F(DmnLocks, DaemonFailureIsTheResultAndIsLogged)
{
    start_daemon();
    connect();
    script("42 7 reply=-566\n42 8 u1=77\n");
    inqsupport::Capture cap(ZUB_DBG1);
    const char *out = "untouched";
    EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, conn_, "L1", 0, &out), ZUB_DMN_ACCESS_DENIED);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(DMNZUB_ReleaseDeviceLock(0, conn_, "L1"), 77);
    const std::string trace = cap.text();
    EXPECT_EQ(count(trace, "Base Daemon return status"), 2u) << trace;
}

TEST_F(DmnLocks, WithoutDaemonTheLockCallsAnswerNotRunningWithoutTrace)
{
    for (const char *mode : {"never", "if-running"}) {
        dmnzub_test_reset_process_state();
        qemDaemonOverrideOption("quintad", "client_use", mode);
        T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
        ASSERT_NE(c, nullptr);
        inqsupport::Capture cap(ZUB_DBG1);
        const char *out = "untouched";
        EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, c, "L1", 0, &out), ZUB_DMN_NOT_RUNNING) << mode;
        EXPECT_STREQ(out, "untouched");
        EXPECT_EQ(DMNZUB_ReleaseDeviceLock(0, nullptr, "L1"), ZUB_DMN_NOT_RUNNING) << mode;
        const std::string trace = cap.text();
        EXPECT_EQ(trace.find("Error:"), std::string::npos) << mode << trace;
        DMNZUB_FreeConnInfo(0, c);
    }
}

TEST_F(DmnLocks, ArgumentAndStateFailures)
{
    T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(DMNZUB_AcquireDeviceLock(0, c, nullptr, 0, nullptr), ZUB_NULL_PARMS);
    EXPECT_EQ(DMNZUB_ClientCleanup(0, nullptr, 1), ZUB_NULL_PARMS);
    {
        // Release never opens: a record that is not connected fails at once.
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(DMNZUB_ReleaseDeviceLock(0, c, "L1"), ZUB_DMN_NOT_CONNECTED);
        const std::string trace = cap.text();
        EXPECT_NE(trace.find("Error: Failed to release device lock: Not currently connected to the base daemon"),
                  std::string::npos)
            << trace;
    }
    DMNZUB_FreeConnInfo(0, c);
}

TEST_F(DmnLocks, TransferWithoutRecordUsesATemporaryConnection)
{
    start_daemon();
    int delivered = 7;
    EXPECT_EQ(DMNZUB_TransferLocks(0, nullptr, 11, -12, &delivered), 0);
    EXPECT_EQ(delivered, 1);
    std::string l = log();
    EXPECT_EQ(count(l, "func=1002"), 1u) << l;
    EXPECT_NE(l.find("func=5 seq=0 user=11,-12,"), std::string::npos) << l;
    EXPECT_NE(l.find("transfer locks words=11,-12"), std::string::npos) << l;

    // The caller's record is used as it is and stays open.
    connect();
    script("42 5 u1=5\n");
    EXPECT_EQ(DMNZUB_TransferLocks(0, conn_, 1, 2, nullptr), 5);
    EXPECT_EQ(DMNZUB_IsConnected(0, conn_), 1);
    l = log();
    EXPECT_EQ(count(l, "func=1002"), 2u) << l;
}

TEST_F(DmnLocks, CleanupSendsTheConnectionsUniqueId)
{
    start_daemon();
    connect();
    script("42 6 u1=3\n");
    EXPECT_EQ(DMNZUB_ClientCleanup(0, conn_, 9), 3);
    const std::string l = log();
    EXPECT_NE(l.find("client cleanup word=9 unique_id=" + std::to_string(conn_->unique_id)), std::string::npos) << l;
    EXPECT_NE(conn_->unique_id, 0);
}

TEST_F(DmnLocks, StatesTravelInTheirForms)
{
    start_daemon();
    connect();
    start_state_request s;
    std::memset(&s, 0, sizeof s);
    s.state_flags = 0x21;
    std::memcpy(s.zelid, "000190100123", 12);
    EXPECT_EQ(DMNZUB_StartState(0, conn_, 4, static_cast<int>(sizeof s), &s), 0);
    const char raw[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(DMNZUB_StartState(0, conn_, 16, 5, raw), 0);
    // A state without a form is refused before anything goes out.
    EXPECT_EQ(DMNZUB_StartState(0, conn_, 3, 5, raw), ZUB_BAD_PARMS);
    EXPECT_EQ(DMNZUB_EndState(0, conn_, 16), 0);
    script("42 11 reply=-571\n");
    EXPECT_EQ(DMNZUB_EndState(0, conn_, 8), ZUB_DMN_UNSUPPORTED);
    const std::string l = log();
    EXPECT_NE(l.find("start state state=4 form=xml state_flags=33 zelid=000190100123"), std::string::npos) << l;
    EXPECT_NE(l.find("start state state=16 form=raw bytes=5"), std::string::npos) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=10 "), 2u) << l;
    EXPECT_EQ(count(l, "msg appl=42 func=0 "), 0u) << l; // no unfilled message (function 0 closes a device)
    EXPECT_NE(l.find("func=11 seq=2 user=16,0,"), std::string::npos) << l;
    EXPECT_NE(l.find("end state state=16"), std::string::npos) << l;
}

TEST_F(DmnLocks, LogMessageAtBothLevels)
{
    log_message_request opts = {1767225600u, 1, 7, 30, 1};
    start_daemon();
    connect();
    EXPECT_EQ(DMNZUB_LogMessage(0, conn_, "gatekeeper reset", &opts), 0);
    DMNZUB_FreeConnInfo(0, conn_);
    conn_ = nullptr;
    script("42 1002 reply=-567 u1=0\n42 1000 u1=1\n");
    connect();
    EXPECT_EQ(DMNZUB_LogMessage(0, conn_, "second line", &opts), 0);
    const std::string l = log();
    EXPECT_NE(l.find("log form=xml now=1767225600 dated_name=1 max_num_rb_logs=7 retention=30 check=1 "
                     "text=gatekeeper reset"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("log form=raw now=1767225600 dated_name=1 max_num_rb_logs=7 retention=30 check=1 "
                     "text=second line"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("func=4 seq=0 user=0,0,"), std::string::npos) << l;
    EXPECT_NE(l.find(" segs=12,20 "), std::string::npos) << l; // text with its NUL, the raw record
}

TEST_F(DmnLocks, LogMessageThatCannotConnectGoesToTheTrace)
{
    qemDaemonOverrideOption("quintad", "client_use", "never");
    T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(c, nullptr);
    log_message_request opts = {};
    inqsupport::Capture cap(ZUB_DBG1);
    // A daemon the options forbid answers "not running" to root and "no privilege" to anyone else.
    const int want = ::geteuid() == 0 ? ZUB_DMN_NOT_RUNNING : ZUB_DMN_NO_PRIVILEGES;
    EXPECT_EQ(DMNZUB_LogMessage(0, c, "array 0123 offline", &opts), want);
    const std::string trace = cap.text();
    const size_t a = trace.find("Error: Failed to connect to BaseDaemon File:");
    const size_t b = trace.find("Error: The following message could not be logged: File:");
    const size_t d = trace.find("Error: array 0123 offline File:");
    ASSERT_NE(a, std::string::npos) << trace;
    ASSERT_NE(b, std::string::npos) << trace;
    ASSERT_NE(d, std::string::npos) << trace;
    EXPECT_LT(a, b);
    EXPECT_LT(b, d);
    DMNZUB_FreeConnInfo(0, c);
}

TEST_F(DmnLocks, LockInfoCopiesNoMoreThanTheCallerAskedFor)
{
    start_daemon();
    connect();
    for (const char *n : {"lock-a", "lock-b", "lock-c"})
        ASSERT_EQ(DMNZUB_AcquireDeviceLock(0, conn_, n, 2, nullptr), 0);
    lock_record recs[3];
    std::memset(recs, 0, sizeof recs);
    std::memset(&recs[2], 0xee, sizeof recs[2]);
    lock_info_request info = {};
    info.lock_list_count = 2;
    info.lock_list = recs;
    EXPECT_EQ(DMNZUB_ExtendedLockInfoGet(0, conn_, "all", &info), 0);
    EXPECT_STREQ(recs[0].username, "lock-a");
    EXPECT_STREQ(recs[1].username, "lock-b");
    EXPECT_STREQ(recs[1].quintad_name, "quintad");
    EXPECT_EQ(recs[1].lock_type, 2);
    const unsigned char *third = reinterpret_cast<const unsigned char *>(&recs[2]);
    for (size_t i = 0; i < sizeof recs[2]; ++i)
        ASSERT_EQ(third[i], 0xee) << i;
    const std::string l = log();
    EXPECT_NE(l.find("lock info asked=2 text=all returned=3"), std::string::npos) << l;

    // A reply without its segment is a parse failure, not a crash.
    script("42 25 reply=0 segs=0\n");
    EXPECT_NE(DMNZUB_ExtendedLockInfoGet(0, conn_, "all", &info), 0);
}

} // namespace
