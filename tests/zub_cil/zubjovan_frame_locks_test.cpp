// The query discipline of the CLI variants as a spy lock array sees it:
// which lock of which group and SP is taken how often, what a failing lock
// does, and what is never touched (an SP index outside the pair, the test
// hook), over the LUN and RAID-group queries through the fake CLI.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjovan_frame_internal.h"

#ifdef FAKECLI_PATH

namespace {

enum Kind { rd, wr, un, kinds };

struct Spy {
    std::array<std::array<int, ZUB_CIL_LOCKS>, kinds> calls{};
    int fail_kind = -1; // the fail_at-th call of this kind fails with fail_rc
    int fail_at = 1;
    int fail_rc = 0;
};
Spy g_spy;

int index_of(T_ZUB_CCB *ccb, int lock_class) { return lock_class + 10 * ccb->sp_index; }

template <Kind K>
int spy(T_ZUB_CCB *ccb, int lock_class)
{
    const int i = index_of(ccb, lock_class);
    if (i < 0 || i >= ZUB_CIL_LOCKS)
        return -9999; // outside the array: the test fails on the result
    const int n = ++g_spy.calls[K][static_cast<size_t>(i)];
    return g_spy.fail_kind == K && n == g_spy.fail_at ? g_spy.fail_rc : 0;
}

const zub::cil::LockOps kSpyOps = {spy<rd>, spy<wr>, spy<un>};

class SpyLocks : public ciltest::FakeCliTest {
protected:
    SpyLocks() : FakeCliTest("7.31", 20, CIL_REV(7, 30, 0)) {}
    void SetUp() override
    {
        FakeCliTest::SetUp();
        c.polled = polled;
        g_spy = Spy();
        zub::cil::set_lock_ops(&kSpyOps);
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", "LOGICAL UNIT NUMBER 1\n"}}}));
    }
    void TearDown() override { zub::cil::set_lock_ops(nullptr); }

    int lun_query()
    {
        void *records = nullptr;
        int32_t count = 0;
        int rc = ZUB_CilLunBasic_na(&c, nullptr, 0, 0, 0, &records, &count, 0);
        ZUB_CilFreeLun(nullptr, static_cast<T_ZUB_CIL_LUN *>(records), count);
        return rc;
    }
    int rg_query()
    {
        void *records = nullptr;
        int32_t count = 0;
        int rc = ZUB_CilRgBasic_na(&c, nullptr, 0, 0, &records, &count);
        ZUB_CilFreeRg(nullptr, static_cast<T_ZUB_CIL_RG *>(records), count);
        return rc;
    }
    int total() const
    {
        int n = 0;
        for (const auto &k : g_spy.calls)
            for (int v : k)
                n += v;
        return n;
    }
};

TEST_F(SpyLocks, CountsPerGroupAndSp)
{
    ASSERT_EQ(0, lun_query()); // SP A polls: read, unlock, write, unlock
    ASSERT_EQ(0, rg_query());  // the same group: no poll, read and unlock only
    c.sp_index = 1;
    ASSERT_EQ(0, rg_query()); // SP B polls once
    ASSERT_EQ(0, lun_query());
    EXPECT_EQ(2, g_spy.calls[rd][0]);
    EXPECT_EQ(1, g_spy.calls[wr][0]);
    EXPECT_EQ(3, g_spy.calls[un][0]);
    EXPECT_EQ(2, g_spy.calls[rd][10]);
    EXPECT_EQ(1, g_spy.calls[wr][10]);
    EXPECT_EQ(3, g_spy.calls[un][10]);
    EXPECT_EQ(12, total());
    EXPECT_EQ(4u, fake.log().size());
}

TEST_F(SpyLocks, FailingLocks)
{
    struct Case {
        const char *what;
        Kind kind;
        int at;
        size_t runs;  // CLI runs
        uint32_t bit; // polled bit afterwards
    } cases[] = {
        {"read lock", rd, 1, 0, 0},
        {"write lock", wr, 1, 0, 0},
        {"unlock before the run", un, 1, 0, 0},
        {"unlock after the run", un, 2, 1, 0x1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (int which = 0; which < 2; ++which) {
            fake.clear_log();
            polled[0] = 0;
            g_spy = Spy();
            g_spy.fail_kind = k.kind;
            g_spy.fail_at = k.at;
            g_spy.fail_rc = -7;
            void *records = reinterpret_cast<void *>(1);
            int32_t count = -1;
            const int rc = which == 0 ? ZUB_CilLunBasic_na(&c, nullptr, 0, 0, 0, &records, &count, 0)
                                      : ZUB_CilRgBasic_na(&c, nullptr, 0, 0, &records, &count);
            EXPECT_EQ(-7, rc);
            EXPECT_EQ(nullptr, records);
            EXPECT_EQ(0, count);
            EXPECT_EQ(k.runs, fake.log().size());
            EXPECT_EQ(k.bit, polled[0]);
        }
    }
}

TEST_F(SpyLocks, NothingTouchedBeforeTheRun)
{
    c.poll_request[0] = c.poll_request[1] = 7;
    c.sp_index = 2; // past the pair of SPs
    EXPECT_EQ(-112, lun_query());
    EXPECT_EQ(-112, rg_query());
    c.sp_index = -1;
    EXPECT_EQ(-112, lun_query());
    c.sp_index = 0;
    disable_all_functions = 1; // the test hook
    EXPECT_EQ(-114, lun_query());
    EXPECT_EQ(-114, rg_query());
    FILE *stream = nullptr;
    char *text = nullptr;
    int mode = 0;
    EXPECT_EQ(-114, exe_Lunbasic(&c, 0, &stream, &text, &mode));
    EXPECT_EQ(-114, exe_RgBasic(&c, &stream, &text, &mode));
    disable_all_functions = 0;
    EXPECT_EQ(0, total());
    EXPECT_EQ(7, c.poll_request[0]);
    EXPECT_EQ(7, c.poll_request[1]);
    EXPECT_EQ(0u, polled[0]);
    EXPECT_TRUE(fake.log().empty());
}

} // namespace

#endif // FAKECLI_PATH
