// Pool-LUN and thin-LUN changes and destroys through the fake CLI: the
// command of each form (argv log), both answer tables with their thin
// column, the close after a signal, and the device-load mutex.

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjova_devinfo_internal.h"

#ifdef FAKECLI_PATH

namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

// Marks the numeric change fields that are to stay as they are. 0 would not do, since an
// auto_assign of 0 is sent as "-aa 0".
constexpr uint32_t kNg = 0x7FFFFFFFu;

using ciltest::split;

// A change record together with the attributes it points to, both set so that nothing is changed.
// A test fills in just the fields it wants to see in the command.
struct Change {
    T_ZUB_CIL_LUN_ATTRIBUTES a;
    T_ZUB_CIL_LUN_CHANGE c;
    Change()
    {
        std::memset(&a, 0, sizeof a);
        std::memset(&c, 0, sizeof c);
        // Points into the same object, so a copied Change would still refer to the attributes of
        // its source. The tests build each one in place and pass its address. The line must follow
        // the memset, which would wipe the pointer.
        c.attributes = &a;
        // The attributes use 0 or an empty name for "unchanged", but these three need their own
        // mark after the memset.
        c.verify_priority = c.default_owner = c.auto_assign = kNg;
    }
};

class PoolLunOps : public ciltest::FakeCliOps {
protected:
    PoolLunOps() : FakeCliOps(0x072000) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        // With no output the changes and destroys return 0, so a test without rules of its own
        // sees plain success.
        answer_nothing();
    }
};

// Four operations share one table, so a case names its operation and the loop picks the call.
// Flags that an operation does not take are simply not passed on.
TEST_F(PoolLunOps, CommandForms)
{
    enum Op { pool_change, thin_change, pool_destroy, thin_destroy };
    struct Case {
        const char *what;
        Op op;
        uint32_t revision;
        void (*set)(Change *);
        // For a pool destroy these add -enclosedfs, -destroysnapshots and -forcedetach, each by
        // itself. Below 7.32.0 a destroy drops them and still returns 0, whereas a change with the
        // file-system flag is refused there with -16004.
        int file_system, snaps, detach;
        int rc;
        const char *command; // nullptr: nothing runs
    } cases[] = {
        {"pool change", pool_change, 0x072000,
         [](Change *x) {
             std::strcpy(x->a.name, "db01");
             x->a.tiering_policy = 3;
             // Owner 2 is sent as a and 3 as b. The two changes part ways at 5: the pool change
             // refuses it with -16004, the thin change sends it as c.
             x->c.default_owner = 3;
         },
         0, 0, 0, 0, "lun -modify -o -l 12 -newName db01 -tieringPolicy autoTier -sp b"},
        {"pool change of a file-system LUN", pool_change, 0x072000,
         [](Change *x) {
             std::strcpy(x->a.name, "db01");
             // The settings repeat the case above and only the file-system flag differs, so that
             // flag alone accounts for -owner in place of -sp and for the added -enclosedfs.
             x->a.tiering_policy = 3;
             x->c.default_owner = 3;
         },
         1, 0, 0, 0, "lun -modify -o -l 12 -newName db01 -tieringPolicy autoTier -owner b -enclosedfs"},
        {"file-system LUN below 7.32.0", pool_change, 0x071FFF, [](Change *) {}, 1, 0, 0, -16004, nullptr},
        {"owner without a letter", pool_change, 0x072000, [](Change *x) { x->c.default_owner = 5; }, 0, 0, 0,
         -16004, nullptr},
        {"every other setting", pool_change, 0x072000,
         [](Change *x) {
             x->a.initial_tier = 2;
             x->a.allocation_policy = 2;
             x->a.snap_auto_delete = 2;
             x->a.snap_inband_attach = 1;
             x->c.default_owner = 2;
             // 0 is a real value here and must appear as "-aa 0"; only kNg leaves the switch out.
             x->c.auto_assign = 0;
         },
         0, 0, 0, 0,
         "lun -modify -o -l 12 -initialTier optimizePool -allocationPolicy Automatic -allowSnapAutoDelete no "
         "-allowInbandSnapAttach yes -sp a -aa 0"},
        {"on-demand allocation is not sent", pool_change, 0x072000, [](Change *x) { x->a.allocation_policy = 3; }, 0,
         0, 0, 0, "lun -modify -o -l 12"},
        {"thin change", thin_change, 0x072000,
         [](Change *x) {
             // The thin command takes the new name as -name, the pool command as -newName.
             std::strcpy(x->a.name, "t1");
             x->c.default_owner = 2;
             x->c.auto_assign = 1;
         },
         0, 0, 0, 0, "thinlun -modify -o -l 12 -name t1 -sp a -aa 1"},
        {"thin owner 5", thin_change, 0x072000, [](Change *x) { x->c.default_owner = 5; }, 0, 0, 0, 0,
         "thinlun -modify -o -l 12 -sp c"},
        {"pool destroy below 7.32.0", pool_destroy, 0x071F00, [](Change *) {}, 1, 1, 1, 0, "lun -destroy -l 12 -o"},
        {"pool destroy at 7.32.0", pool_destroy, 0x072000, [](Change *) {}, 1, 1, 1, 0,
         "lun -destroy -l 12 -o -enclosedfs -destroysnapshots -forcedetach"},
        {"pool destroy, snapshots only", pool_destroy, 0x072000, [](Change *) {}, 0, 1, 0, 0,
         "lun -destroy -l 12 -o -destroysnapshots"},
        {"thin destroy", thin_destroy, 0x072000, [](Change *) {}, 0, 0, 0, 0, "thinlun -destroy -l 12 -o"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        c.array_revision = k.revision;
        // Built anew for each case, so no setting of one case leaks into the next command.
        Change x;
        k.set(&x);
        int rc = 0;
        switch (k.op) {
        case pool_change:
            rc = ZUB_CilPoolLunChange_na(&c, 12, &x.c, 1, k.file_system);
            break;
        case thin_change:
            rc = ZUB_CilThinLunChange_na(&c, 12, &x.c, 1);
            break;
        case pool_destroy:
            rc = ZUB_CilPoolLunDestroy_na(&c, 12, 1, k.file_system, k.snaps, k.detach);
            break;
        case thin_destroy:
            rc = ZUB_CilThinLunDestroy_na(&c, 12, 1);
            break;
        }
        EXPECT_EQ(k.rc, rc);
        auto w = runs();
        if (k.command == nullptr) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(split(k.command), w[0]);
        }
    }
    // A null change record is refused with -16015 by both kinds.
    EXPECT_EQ(-16015, ZUB_CilPoolLunChange_na(&c, 1, nullptr, 1, 0));
    EXPECT_EQ(-16015, ZUB_CilThinLunChange_na(&c, 1, nullptr, 1));
}

// The two calls get different poll values, so the flag read from the log must follow each call's
// own argument. The expected words are listed one by one because the names contain blanks.
TEST_F(PoolLunOps, PollValueAndHostileNames)
{
    const char *hostile[] = {"a b", "\"db\"", "x'$(id)'", "semi;colon"};
    for (const char *h : hostile) {
        SCOPED_TRACE(h);
        fake.clear_log();
        Change x;
        // Bounded by the field and always terminated. A name too long for it would be cut and
        // would then no longer equal the expected word.
        std::snprintf(x.a.name, sizeof x.a.name, "%s", h);
        EXPECT_EQ(0, ZUB_CilPoolLunChange_na(&c, 3, &x.c, 0, 0));
        EXPECT_EQ(0, ZUB_CilThinLunChange_na(&c, 3, &x.c, 1));
        std::vector<bool> no_poll;
        auto w = runs(&no_poll);
        ASSERT_EQ(2u, w.size());
        EXPECT_EQ((Words{"lun", "-modify", "-o", "-l", "3", "-newName", h}), w[0]);
        EXPECT_EQ((Words{"thinlun", "-modify", "-o", "-l", "3", "-name", h}), w[1]);
        EXPECT_TRUE(no_poll[0]);  // poll value 0
        EXPECT_FALSE(no_poll[1]); // poll value 1
    }
}

// Each line is answered to both the pool and the thin operation, so one row shows where their
// tables agree and where they part.
struct Answer {
    const char *line;
    int pool; // the pool-LUN operation's code
    int thin; // the thin-LUN operation's code (-16027: not in its table)
};

TEST_F(PoolLunOps, AnswerTables)
{
    // "LUN does not exist" is -16048 here but -16085 in the destroy table, so the two tables
    // cannot be merged.
    const Answer change[] = {
        {"This switch is not supported on this subsystem type", -17051, -17051},
        {"Too few parameters", -16070, -16070},
        {"Too many parameters", -16070, -16070},
        {"Inaccessible command", -16070, -16070},
        {"This switch needs a value associated with it", -16070, -16070},
        {"The tier settings are not compatible", -17164, -16027},
        {"The LUN is not compatible with the tier selected", -16070, -16027},
        {"Operation is not applicable for specified pool lun", -16895, -16027},
        {"LUN is being used by the storage system", -16122, -16027},
        {"Properties are not editable on specified LUN", -17123, -16027},
        {"Parse - invalid parameter", -16070, -16070},
        {"Valid values are 0 or 1", -16070, -16070},
        {"Valid values are 0 to 254", -16070, -16070},
        {"Valid values are 0 to 100 or 65535 to leave unchanged on Mode Select", -16070, -16070},
        {"Valid values are 0 to 65534", -16070, -16070},
        {"Valid values are 0 to 2", -16070, -16070},
        {"Valid value is an integer", -16070, -16070},
        {"Valid values are 16 to 65534", -16070, -16070},
        {"Cannot access device", -16071, -16071},
        {"Invalid LUN number", -16072, -16072},
        {"LUN does not exist", -16048, -16048},
        {"The LUN may not exist", -16048, -16048},
        {"invalid auto assignment value", -16070, -16070},
        {"This version of Core Software does not support Dual Simultaneous Access", -16075, -16075},
        {"invalid minimum latency reads", -16070, -16070},
        {"invalid default owner", -16070, -16070},
        {"Valid values are 0 to 32", -16070, -16070},
        {"Valid values are 0 to 2048", -16070, -16070},
        {"Existing segment value can not be greater than prefetch value", -16070, -16070},
        {"Segment value is zero and this can be zero only if prefetch value is zero", -16070, -16070},
        {"Host Illegal Prefetch Segment Size", -16070, -16070},
        {"Segment value can not be greater than prefetch value", -16070, -16070},
        {"LUN must be performing prefetching", -16070, -16070},
        {"Valid values are 1 to 2048 or 65535 to leave unchanged on Mode Select", -16070, -16070},
        {"Valid values are (where each value can be specified only once): "
         "(noMovement,autoTier,highestAvailable,lowestAvailable)",
         -16070, -16027},
        {"An attempt was made to consume/delete an already consumed object", -16019, -16019},
        {"Unit not bound", -16113, -16113},
        {"nobody knows this line", -16027, -16027},
    };
    // The second and third rows differ only in their ending. The pool destroy knows the text just
    // with "storage system", while the thin destroy gives -16122 for either ending.
    const Answer destroy[] = {
        {"Cannot unbind LUN", -16651, -16651},
        {"LUN is used by a feature of the storage system", -16122, -16122},
        {"LUN is used by a feature of the array", -16027, -16122},
        {"LUN cannot be destroyed because it still has snapshots", -17171, -16027},
        {"LUN cannot be destroyed because it still has snapshot mount points", -17173, -16027},
        {"LUN cannot be destroyed because it is attached", -17163, -16027},
        {"LUN is contained in a Storage Group", -16122, -16122},
        {"LUN is used by the storage system", -16122, -16027},
        {"LUN is in use as an active Hot Spare", -16122, -16122},
        {"Unable to unbind the metalun, use CLI command", -17052, -17052},
        {"Could not retrieve the specified LUN", -16048, -16027},
        {"An attempt was made to consume/delete an already consumed object", -16019, -16019},
        {"Too few parameters", -16070, -16070},
        {"Too many parameters", -16070, -16070},
        {"Cannot access device", -16071, -16071},
        {"Invalid LUN number", -16072, -16072},
        {"LUN does not exist", -16085, -16085},
        {"LUN cannot be unbound", -16086, -16086},
        {"Unit not bound", -16113, -16113},
    };
    // One unchanged record serves every row, so the commands stay the same and only the answer
    // varies.
    Change x;
    for (const Answer &a : change) {
        SCOPED_TRACE(a.line);
        // Without command words in the rule, the same line answers both the lun and the thinlun
        // command.
        fake.set_rules(json::array({{{"stdout", std::string(a.line) + "\n"}}}));
        EXPECT_EQ(a.pool, ZUB_CilPoolLunChange_na(&c, 2, &x.c, 1, 0));
        EXPECT_EQ(a.thin, ZUB_CilThinLunChange_na(&c, 2, &x.c, 1));
    }
    for (const Answer &a : destroy) {
        SCOPED_TRACE(a.line);
        fake.set_rules(json::array({{{"stdout", std::string(a.line) + "\n"}}}));
        EXPECT_EQ(a.pool, ZUB_CilPoolLunDestroy_na(&c, 2, 1, 0, 0, 0));
        EXPECT_EQ(a.thin, ZUB_CilThinLunDestroy_na(&c, 2, 1));
    }
}

// A change lets the signal decide: SEGV gives -16052 and ABRT gives -17118, whatever the text
// said. A destroy keeps the code of its text, -16072 and then -16113.
TEST_F(PoolLunOps, SignalReplacesAChangeResultButNotADestroyResult)
{
    Change x;
    fake.set_rules(json::array({{{"stdout", "Invalid LUN number\n"}, {"signal", "SEGV"}}}));
    EXPECT_EQ(-16052, ZUB_CilPoolLunChange_na(&c, 2, &x.c, 1, 0));
    EXPECT_EQ(-16052, ZUB_CilThinLunChange_na(&c, 2, &x.c, 1));
    EXPECT_EQ(-16072, ZUB_CilPoolLunDestroy_na(&c, 2, 1, 0, 0, 0));
    EXPECT_EQ(-16072, ZUB_CilThinLunDestroy_na(&c, 2, 1));
    fake.set_rules(json::array({{{"stdout", "Unit not bound\n"}, {"signal", "ABRT"}}}));
    EXPECT_EQ(-17118, ZUB_CilPoolLunChange_na(&c, 2, &x.c, 1, 0));
    EXPECT_EQ(-16113, ZUB_CilThinLunDestroy_na(&c, 2, 1));
}

// Each destroy runs in a second thread while this one holds the mutex. It may start the CLI only
// after the release, and then returns 0 because the answer is empty.
TEST_F(PoolLunOps, HeldDeviceLoadMutexKeepsDestroysWaiting)
{
    for (int op = 0; op < 2; ++op) {
        SCOPED_TRACE(op);
        fake.clear_log();
        std::optional<zub::cil::DevLoadGuard> hold;
        // Locked before the thread exists, so the destroy cannot get in first.
        hold.emplace(nullptr, nullptr);
        std::atomic<bool> done{false};
        std::atomic<int> rc{1};
        std::thread t([&] {
            rc = op == 0 ? ZUB_CilPoolLunDestroy_na(&c, 2, 1, 0, 0, 0) : ZUB_CilThinLunDestroy_na(&c, 2, 1);
            done = true;
        });
        // Stops early if the destroy gets through, which the next check reports; the bound ends
        // the wait when it is held back as expected.
        for (int i = 0; i < 20000 && !done; ++i)
            sched_yield();
        EXPECT_FALSE(done.load());
        EXPECT_TRUE(fake.log().empty());
        // Releases the mutex before the join, which could not return while the thread waits for
        // it.
        hold.reset();
        t.join();
        EXPECT_EQ(0, rc.load());
        EXPECT_EQ(1u, fake.log().size());
    }
    // Opened after the loop, so the captured text comes from the two unhindered calls below.
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(0, ZUB_CilThinLunDestroy_na(&c, 2, 1));
    EXPECT_EQ(0, ZUB_CilPoolLunDestroy_na(&c, 2, 1, 0, 0, 0));
    const std::string text = cap.text();
    // The wording is compared exactly as the thin destroy prints it, and it differs from that of
    // the pool destroy two lines further down.
    EXPECT_NE(std::string::npos, text.find("lockeding dev_info_load_mutex in ZUB_CilThinLunDestroy_na")) << text;
    EXPECT_NE(std::string::npos, text.find("unlocked dev_info_load_mutex in ZUB_CilThinLunDestroy_na"));
    EXPECT_NE(std::string::npos, text.find("locking dev_info_load_mutex in ZUB_CilPoolLunDestroy_na"));
}

} // namespace

#endif
