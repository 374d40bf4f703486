// The synchronous inline exchange of the older code families against the
// simulated directors, on the virtual clock: what reaches the wire, polls
// of a running command and their limit, the long-running resend, the
// retries after failing buffer commands, the completion statuses and the
// device's host lock.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "inline_test_util.h"
#include "zub/zub_gklock.h"

namespace {

using namespace inltest;

constexpr uint16_t kOlder = 0x5266; // code family 0x66: the synchronous exchange

int run(InlineHost &h, const char *text, ReplyBuf &reply, int timeout = 10, int flags = 0,
        T_ZUB_INLINE_CMD *cmd = nullptr)
{
    return zub_inlinef(h.dev(), nullptr, text, reply.get(), timeout, flags, ZUB_INL_DIGITS_ONE, cmd, 0);
}

TEST(SyncInlines, AnswerTextAndResultWords)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        simcore::InlineAnswer a = answer(0x8F, "LOOP ID 00 01 02 NONE\n");
        for (int i = 0; i < 10; ++i)
            a.results[i] = 0x1000u + i;
        a.results[2] = 0xABCD1234u;
        h.sim->add(a);
        ReplyBuf reply;
        T_ZUB_INLINE_CMD c;
        std::memset(&c, 0, sizeof c);
        ASSERT_EQ(run(h, "R3,8F,,,5\n", reply, 10, 0, &c), 22);
        EXPECT_EQ(reply.text(), "LOOP ID 00 01 02 NONE\n");
        EXPECT_EQ(c.item1, 0x1000u);
        EXPECT_EQ(c.item2, 0x1001u);
        EXPECT_EQ(c.item3_low, 0x1234); // only the low 16 bits of item 3 come back
        EXPECT_EQ(c.items4_10[6], 0x1009u);
        const auto log = h.sim->log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].mode, 1);
        EXPECT_EQ(log[0].mask, 0x4u);
        EXPECT_EQ(log[0].selector, 0);
        EXPECT_EQ(log[0].tag, 0u);
        EXPECT_EQ(log[0].code, 0x8Fu);
        EXPECT_EQ(log[0].words[2], 5u);
        EXPECT_EQ(clock.elapsed(), 0);
    });
}

TEST(SyncInlines, SelectorAndMaskOnTheWire)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0xCA, "ok"));
        const struct {
            const char *text;
            int digits;
            uint32_t mask;
            uint8_t selector;
        } cases[] = {
            {"CA\n", ZUB_INL_DIGITS_ONE, 0, 1},            {"$CA\n", ZUB_INL_DIGITS_ONE, 0, 0},
            {"$G1A,CA\n", ZUB_INL_DIGITS_ONE, 0, 0x1A},    {"R3,CA\n", ZUB_INL_DIGITS_ONE, 0x4, 0},
            {"$CA\n", ZUB_INL_DIGITS_TWO, 0xFFFF, 0xBB},   {"R1A,CA\n", ZUB_INL_DIGITS_TWO, 1u << 25, 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            ReplyBuf reply;
            ASSERT_EQ(zub_inlinef(h.dev(), nullptr, c.text, reply.get(), 10, 0, c.digits, nullptr, 0), 2);
            const auto seen = h.sim->log().back();
            EXPECT_EQ(seen.mask, c.mask);
            EXPECT_EQ(seen.selector, c.selector);
        }
    });
}

TEST(SyncInlines, ItemElevenNeverReachesTheWire)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0xCA, "ok"));
        ReplyBuf reply;
        ASSERT_EQ(run(h, "CA,1,2,3,4,5,6,7,8,9,A,B0B0,C,D,E,F\n", reply), 2);
        const auto seen = h.sim->log().back();
        const uint32_t expect[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xC, 0xD, 0};
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(seen.words[i], expect[i]) << "word " << i;
        for (uint32_t w : seen.words)
            EXPECT_NE(w, 0xB0B0u);
    });
}

TEST(SyncInlines, RunningCommandIsPolledEverySecondWithItsTag)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0x8F, "finished", 0, 3));
        ReplyBuf reply;
        ASSERT_EQ(run(h, "8F,1\n", reply), 8);
        EXPECT_EQ(reply.text(), "finished");
        const auto log = h.sim->log();
        ASSERT_EQ(log.size(), 4u); // at 0 s it starts, at 1 and 2 s it runs, at 3 s it is done
        EXPECT_EQ(log[0].mode, 1);
        EXPECT_EQ(log[0].tag, 0u);
        std::set<uint16_t> chains;
        for (size_t i = 0; i < log.size(); ++i) {
            chains.insert(log[i].chain);
            if (i > 0) {
                EXPECT_EQ(log[i].mode, 2);
                EXPECT_NE(log[i].tag, 0u);
                EXPECT_EQ(log[i].tag, log[1].tag);
            }
        }
        EXPECT_EQ(chains.size(), log.size()); // a fresh chain code every round
        EXPECT_EQ(clock.elapsed(), 3);
    });
}

TEST(SyncInlines, PollingLimitCountsSecondsWaited)
{
    const struct {
        uint8_t code;
        int timeout;
        size_t writes;
        int64_t seconds;
        int first_mode;
    } cases[] = {
        // Polls 0..5 each wait a second; at 6 polls the limit of 5 is exceeded.
        {0x8F, 5, 7, 6, 1},
        {0x8F, 0, 2, 1, 1},
        // The first poll of 0xFD waits 10 s more and counts them.
        {0xFD, 15, 7, 16, 3},
        {0xFD, 5, 2, 11, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code) << std::dec << " timeout " << c.timeout);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kOlder);
            h.sim->add(answer(c.code, "never", 0, 100000));
            ReplyBuf reply;
            char cmd[16];
            std::snprintf(cmd, sizeof cmd, "%X,1\n", c.code);
            EXPECT_EQ(run(h, cmd, reply, c.timeout), INLINE_TIMEOUT_ERROR);
            const auto log = h.sim->log();
            EXPECT_EQ(log.size(), c.writes);
            EXPECT_EQ(clock.elapsed(), c.seconds);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log[0].mode, c.first_mode);
        });
    }
}

TEST(SyncInlines, InvalidHeaderIsRetriedOnlyWhilePolling)
{
    const struct {
        int good_first; // valid replies before the invalid ones
        size_t writes;
        int64_t seconds;
    } cases[] = {
        {0, 1, 0}, // a new command: no retry
        {1, 5, 4}, // polling: retried at polls 1, 2 and 3; at 4 the limit of 4 is reached
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.good_first);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kOlder);
            h.sim->add(answer(0x8F, "never", 0, 100000));
            h.sim->bad_headers(100, c.good_first);
            ReplyBuf reply;
            EXPECT_EQ(run(h, "8F,1\n", reply, 4), NONZERO_ORDER17_HDR_RC);
            EXPECT_EQ(h.sim->log().size(), c.writes);
            EXPECT_EQ(clock.elapsed(), c.seconds);
        });
    }
}

TEST(SyncInlines, LongRunningRefusedIsResentAsANormalCommand)
{
    const struct {
        int flags;
        int rc;
        std::vector<int> modes;
    } cases[] = {
        {0, 4, {3, 1}},
        {ZUB_INL_LONG_RUNNING, SYNCIERR_LONG_GOT_BAD_PARMS, {3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kOlder);
            simcore::InlineAnswer a = answer(0xD0, "done");
            a.refuse_long = true;
            h.sim->add(a);
            ReplyBuf reply;
            EXPECT_EQ(run(h, "D0,1\n", reply, 10, c.flags), c.rc);
            std::vector<int> modes;
            for (const auto &s : h.sim->log())
                modes.push_back(s.mode);
            EXPECT_EQ(modes, c.modes);
        });
    }
}

TEST(SyncInlines, FailingBufferCommandsAreSentOnceMoreAfterTestUnitReady)
{
    const struct {
        int write_fails, read_fails, timeout;
        int rc;
        size_t logged;
        int64_t seconds;
    } cases[] = {
        {1, 0, 10, 2, 1, 2},                    // TEST UNIT READY 2 s later, then it goes through
        {2, 0, 10, SYNCIERR_TXCDB_ERR, 0, 2},   // the second WRITE BUFFER fails too
        {0, 1, 10, 2, 1, 2},                    // the READ BUFFER likewise
        {0, 2, 10, 2, 2, 3},                    // both READs fail: a poll (1 s), a new round
        {0, 100, 3, INLINE_TIMEOUT_ERROR, 4, 4 * 2 + 3}, // READs never answer: the polling limit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.write_fails << "/" << c.read_fails);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kOlder);
            h.sim->add(answer(0x8F, "ok"));
            h.sim->fail_writes(c.write_fails);
            h.sim->fail_reads(c.read_fails);
            ReplyBuf reply;
            EXPECT_EQ(run(h, "8F\n", reply, c.timeout), c.rc);
            EXPECT_EQ(h.sim->log().size(), c.logged);
            EXPECT_EQ(clock.elapsed(), c.seconds);
        });
    }
}

TEST(SyncInlines, CompletionStatuses)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        const struct {
            uint8_t status;
            int rc;
        } cases[] = {{1, -31}, {2, -32}, {3, -33}, {5, -35}, {6, -36},  {7, -41},
                     {8, -42}, {9, -43}, {10, -39}, {11, -40}, {12, -37}, {0xFF, -37}};
        for (const auto &c : cases) {
            SCOPED_TRACE(int(c.status));
            h.sim->add(answer(0x8F, "why", c.status));
            ReplyBuf reply;
            EXPECT_EQ(run(h, "8F\n", reply), c.rc);
            EXPECT_EQ(reply.text(), "why"); // a failure still hands back a short text
        }
    });
}

TEST(SyncInlines, HostLockHeldForTheExchangeAndReleased)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0x8F, "ok"));
        int during = 1;
        h.sim->on_write([&] { during = zelmAquireDeviceLockX(h.dev(), ZUB_GKLOCK_NOWAIT | ZUB_GKLOCK_RETURN_CODES); });
        ReplyBuf reply;
        ASSERT_EQ(run(h, "8F\n", reply), 2);
        EXPECT_EQ(during, ZUB_GKLOCK_BUSY); // the exchange holds the device's lock
        // Released afterwards: a take without waiting succeeds.
        ASSERT_EQ(zelmAquireDeviceLockX(h.dev(), ZUB_GKLOCK_NOWAIT | ZUB_GKLOCK_RETURN_CODES), 0);
        // The caller holding it says so with flag 0x04: the exchange does not take it.
        during = 1;
        h.sim->on_write([&] { during = 0; });
        EXPECT_EQ(run(h, "8F\n", reply, 10, ZUB_INL_LOCK_HELD), 2);
        EXPECT_EQ(during, 0);
        ASSERT_EQ(zelmReleaseDeviceLockX(h.dev(), ZUB_GKLOCK_RETURN_CODES), 0);
    });
}

TEST(SyncInlines, ShortRoadUsesTheWaitSetting)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0x8F, "never", 0, 100000));
        EXPECT_EQ(*set_wait_time(3), 3);
        ReplyBuf reply;
        EXPECT_EQ(inlinef_buf(h.dev(), nullptr, nullptr, "8F\n", reply.get(), 0), INLINE_TIMEOUT_ERROR);
        EXPECT_EQ(clock.elapsed(), 4);
        EXPECT_EQ(inlinef_buf(h.dev(), nullptr, nullptr, "R3CA\n", reply.get(), 0), ERROR_PARSING_INLINES_CMD);
        set_wait_time(10);
    });
}

} // namespace

namespace {

TEST(SyncInlines, ServiceProcessorDevicesUseItsInlineService)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0x8F, "ok"));
        h.dev()->connection_type = ZUB_CONN_SP_SOCKET;
        ReplyBuf reply;
        // The command goes to the service processor's inline service; with no
        // service processor to make its session it fails at the create.
        EXPECT_EQ(run(h, "8F\n", reply), -1);
        EXPECT_TRUE(h.sim->log().empty());
        h.dev()->connection_type = ZUB_CONN_HOST;
    });
}

} // namespace
