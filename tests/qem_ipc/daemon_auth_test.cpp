// daemon_auth_test.cpp - the authentication exchange and one-shot requests
// against the test daemon as a process.
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "qem/qem_daemon.h"
#include "qem/qem_ipc.h"
#include "qem/qem_mem.h"
#include "testdmn_util.h"

namespace {

using ipctest::TestDaemon;

class DaemonAuth : public ipctest::RootedTest {
protected:
    void SetUp() override
    {
        RootedTest::SetUp();
        ipctest::users_file("<all> <all>\n");
    }
};

TEST_F(DaemonAuth, ReplyCodesDecideTheOutcome)
{
    TestDaemon d(root(), "authd");
    ASSERT_TRUE(d.ok());
    struct Case {
        const char *reply;
        int rc;
    } cases[] = {
        {"0", 0},
        {"700001800", 0},
        {"700001807", 0},
        {"700001803", QEM_IPC_E_UNAUTHORIZED},
        {"700001808", QEM_IPC_E_UNAUTHORIZED},
        {"700001021", QEM_IPC_E_UNAUTHORIZED},
    };
    for (const Case &c : cases) {
        ipctest::daemon_script("authd", std::string("10000 7 reply=") + c.reply + "\n");
        QEM_IPC_CONN *conn = nullptr;
        ASSERT_EQ(qemIpcClientConnInit(nullptr, "authd", 0, nullptr, &conn), 0);
        EXPECT_EQ(qemIpcSendAuthMsg(conn, "authd", QEM_IPC_AUTH_TRACE_REFUSAL), c.rc) << c.reply;
        EXPECT_EQ(conn->flags & QEM_IPC_CONN_EXPLICIT_USER, 0u);
        qemIpcConnRelease(&conn);
    }
    // The request as the daemon saw it: function 7, one segment of the
    // calling user's name with its NUL; user word 1 says explicit (1) and
    // bit 1 of the flags (2).
    ipctest::daemon_script("authd", "");
    QEM_IPC_CONN *conn = nullptr;
    ASSERT_EQ(qemIpcClientConnInit(nullptr, "authd", 0, nullptr, &conn), 0);
    EXPECT_EQ(qemIpcSendAuthMsg2(conn, "authd", "root", QEM_IPC_AUTH_BIT1), ::geteuid() == 0 ? 0 : QEM_IPC_E_UNAUTHORIZED);
    qemIpcConnRelease(&conn);
    d.stop();
    std::string log = ipctest::daemon_log("authd");
    struct passwd *me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const char *self = me->pw_name;
    EXPECT_NE(log.find("msg appl=10000 func=7 seq=0 user=0,0,0,0 segs=" + std::to_string(std::strlen(self) + 1)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("msg appl=10000 func=7 seq=0 user=3,0,0,0 segs=5"), std::string::npos) << log;
    EXPECT_NE(log.find("peer_uid=" + std::to_string(::geteuid())), std::string::npos);
}

TEST_F(DaemonAuth, AClaimedNameCountsOnlyFromRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    struct passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    TestDaemon d(root(), "claimd");
    ASSERT_TRUE(d.ok());
    // Root may speak for another user.
    QEM_IPC_CONN *conn = nullptr;
    ASSERT_EQ(qemIpcClientConnInit(nullptr, "claimd", 0, nullptr, &conn), 0);
    EXPECT_EQ(qemIpcSendAuthMsg2(conn, "claimd", "oper", 0), 0);
    qemIpcConnRelease(&conn);

    struct Case {
        const char *claim; // null: its own name
        int rc;
    } cases[] = {{"root", QEM_IPC_E_UNAUTHORIZED}, {"oper", QEM_IPC_E_UNAUTHORIZED}, {nullptr, 0}};
    for (const Case &c : cases) {
        int rc = inqsupport::in_child([&] {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0)
                return 100;
            QEM_IPC_CONN *cc = nullptr;
            if (qemIpcClientConnInit(nullptr, "claimd", 0, nullptr, &cc) != 0)
                return 101;
            int r = qemIpcSendAuthMsg2(cc, "claimd", c.claim, 0);
            qemIpcConnRelease(&cc);
            return r == 0 ? 0 : r == QEM_IPC_E_UNAUTHORIZED ? 20 : 102;
        });
        EXPECT_EQ(rc, c.rc == 0 ? 0 : 20) << (c.claim ? c.claim : "(own name)");
    }
    d.stop();
    EXPECT_NE(ipctest::daemon_log("claimd").find("auth refused: uid " + std::to_string(uid) + " claims root"),
              std::string::npos);
}

TEST_F(DaemonAuth, UsersFileDecidesWhoMayUseTheDaemon)
{
    ipctest::users_file("someone else\n");
    TestDaemon d(root(), "usersd");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(qemDaemonSendMsg("usersd", nullptr, nullptr, 500, 1, 0, 5, nullptr, nullptr),
              QEM_DAEMON_RC_NOT_AUTHORIZED);
    ipctest::users_file("<all> users*\n");
    EXPECT_EQ(qemDaemonSendMsg("usersd", nullptr, nullptr, 500, 1, 0, 5, nullptr, nullptr),
              QEM_DAEMON_RC_REQUEST_FAILED); // authenticated; application 500 unknown to it
}

TEST_F(DaemonAuth, OneShotRequestsMapReplyCodes)
{
    TestDaemon d(root(), "reqd");
    ASSERT_TRUE(d.ok());
    struct Case {
        const char *script;
        int rc;
    } cases[] = {
        {"500 9 reply=0\n", 0},
        {"500 9 reply=700001802\n", QEM_DAEMON_RC_REQUEST_FAILED},
        {"500 9 reply=700001803\n", QEM_DAEMON_RC_NOT_AUTHORIZED},
        {"10000 7 reply=700001803\n", QEM_DAEMON_RC_NOT_AUTHORIZED},
        {"500 9 drop=after\n", QEM_IPC_E_DROPPED},
        {"500 9 drop=before\n", QEM_IPC_E_DROPPED},
    };
    for (const Case &c : cases) {
        ipctest::daemon_script("reqd", c.script);
        void *reply = reinterpret_cast<void *>(1);
        EXPECT_EQ(qemDaemonSendMsg("reqd", nullptr, nullptr, 500, 9, 0, 5, "request text", &reply), c.rc)
            << c.script;
        EXPECT_EQ(reply, nullptr);
    }
    // On a connection of the caller's, without authentication; a scripted
    // function answered three times.
    ipctest::daemon_script("reqd", "600 1 reply=700001802 repeat=3\n");
    QEM_IPC_CONN *conn = nullptr;
    ASSERT_EQ(qemIpcClientConnInit(nullptr, "reqd", 0, nullptr, &conn), 0);
    EXPECT_EQ(qemDaemonSendMsg("reqd", nullptr, conn, 600, 1, 0, 5, nullptr, nullptr), QEM_DAEMON_RC_REQUEST_FAILED);
    for (int i = 0; i < 2; ++i) {
        QEM_IPC_MSG extra;
        std::memset(&extra, 0, sizeof extra);
        EXPECT_EQ(qemIpcRecvMsg(conn, 5, &extra), 0);
        EXPECT_EQ(extra.replyCode, 700001802);
        EXPECT_EQ(extra.flags & 0x1u, 0x1u); // marked as a reply
    }
    EXPECT_EQ(qemDaemonSendMsg("reqd", nullptr, conn, 10000, 99, 0, 5, nullptr, nullptr),
              QEM_DAEMON_RC_REQUEST_FAILED);
    qemIpcConnRelease(&conn);
    EXPECT_EQ(qemDaemonSendMsg(nullptr, nullptr, nullptr, 1, 1, 0, 5, nullptr, nullptr), QEM_DAEMON_RC_INVALID_ARG);
    EXPECT_NE(qemDaemonSendMsg("notthere", nullptr, nullptr, 1, 1, 0, 5, nullptr, nullptr), 0);
    d.stop();
    std::string log = ipctest::daemon_log("reqd");
    EXPECT_NE(log.find("msg appl=500 func=9 seq=0 user=0,0,0,0 segs=13"), std::string::npos) << log;
    EXPECT_NE(log.find("msg appl=10000 func=99"), std::string::npos);
}

} // namespace
