// resend_test.cpp - which requests go out once more after the daemon
// dropped the connection having read them.
#include <string>

#include <gtest/gtest.h>

#include "dmn_fixture.h"

namespace {

using dmntest::count;
using dmntest::DmnConnection;

TEST_F(DmnConnection, OnlyTheNoResendRequestsAreNeverSentTwice)
{
    // Array commands, the socket exchange, device locks, service-processor
    // client create/remove and queries and application registration stay
    // at one delivery; everything else is sent once more after a reconnect.
    const int once[] = {3, 7, 8, 12, 13, 14, 15, 16, 17, 23, 24, 26};
    const int twice[] = {4, 5, 6, 10, 11, 18, 19, 21, 22, 25, 27, 29, 40, 41, 43, 44, 45, 46, 47};
    start_daemon();
    connect();
    plat_vclock_install(0);
    std::string rules;
    for (int f : once)
        rules += "42 " + std::to_string(f) + " drop=after first=1\n42 " + std::to_string(f) + " reply=-571\n";
    for (int f : twice)
        rules += "42 " + std::to_string(f) + " drop=after first=1\n42 " + std::to_string(f) + " reply=-571\n";
    script(rules);
    for (int f : once) {
        EXPECT_TRUE(dmnzub_no_resend(f)) << f;
        QEM_IPC_MSG reply;
        int delivered = 0;
        EXPECT_EQ(end_state(&reply, f, &delivered), ZUB_DMN_COMM_FAILURE) << f;
        EXPECT_EQ(delivered, 1) << f;
        EXPECT_EQ(count(log(), "msg appl=42 func=" + std::to_string(f) + " "), 1u) << f;
        // A fresh record for the next one: this one's connection is gone.
        DMNZUB_FreeConnInfo(0, conn_);
        conn_ = nullptr;
        connect();
    }
    for (int f : twice) {
        EXPECT_FALSE(dmnzub_no_resend(f)) << f;
        QEM_IPC_MSG reply;
        ASSERT_EQ(end_state(&reply, f), 0) << f;
        EXPECT_EQ(reply.replyCode, -571) << f;
        qemIpcFreeMsgMemory(&reply);
        EXPECT_EQ(count(log(), "msg appl=42 func=" + std::to_string(f) + " "), 2u) << f;
    }
}

} // namespace
