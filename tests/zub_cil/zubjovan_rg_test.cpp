// The RAID-group changes through the fake CLI: the command of each form
// (argv log), the answer tables, the refusals that run nothing, and the
// device-load mutex around creation and destruction.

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

// Marks an option as not given, so its switch is left out of the command. Zero cannot serve for
// this, because 0 is a real choice for some options: rm = 0 sends "-rm no".
constexpr uint32_t kNg = 0x7FFFFFFFu;

using ciltest::split;

// Builds a change in which only the operation is set. The memset empties the disk texts and the
// expand list; the option fields then need kNg, since a zero left in them would count as a given
// value.
T_ZUB_CIL_RG_CHANGE unchanged(uint32_t operation)
{
    T_ZUB_CIL_RG_CHANGE r;
    std::memset(&r, 0, sizeof r);
    r.operation = operation;
    r.defrag_priority = r.priority = r.rm = r.trespass_sp = r.power_savings = kNg;
    r.expand.priority = r.expand.lex = kNg;
    return r;
}

class RgOps : public ciltest::FakeCliOps {
protected:
    RgOps() : FakeCliOps(0x072100) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        // With an empty answer, a command that reaches the CLI returns 0. The form tests can then
        // look at the words alone, and AnswerTables sets its own rules.
        answer_nothing();
    }
};

TEST_F(RgOps, CreateForms)
{
    char d1[] = "0_0_4", d2[] = "0_0_5", d3[] = "0_0_6";
    char *three[] = {d1, d2, d3};
    // Each row gives the array's revision and model, the option keys and the exact words expected.
    // Revisions hold one byte per part: 0x072100 is 7.33.0 and 0x061C00 is 6.28.0. The keys map to
    // texts, for example priority 2 to HIGH and 4 to LOW, raid type 2 to r5 and 6 to r1_0, power 1
    // to on and 2 to off.
    struct Case {
        const char *what;
        uint32_t revision;
        int32_t model;
        int32_t integration;
        uint32_t priority, rm, raid_type, power;
        Words words;
    } cases[] = {
        {"everything at 7.33.0", 0x072100, 5, 0, 2, 1, 2, 1,
         split("createrg 9 0_0_4 0_0_5 0_0_6 -pri HIGH -rm yes -raidtype r5 -powersavings on")},
        {"old array: no raid type", 0x070200, 5, 0, kNg, kNg, 6, 2,
         split("createrg 9 0_0_4 0_0_5 0_0_6 -powersavings off")},
        {"old integrated array sends r1_0", 0x070200, 44, 1, kNg, 0, 6, kNg,
         split("createrg 9 0_0_4 0_0_5 0_0_6 -rm no -raidtype r1_0")},
        {"old integrated array, RAID0 has no raid type", 0x070200, 44, 1, kNg, kNg, 5, kNg,
         split("createrg 9 0_0_4 0_0_5 0_0_6")},
        {"integrated model without the switch", 0x070200, 44, 0, kNg, kNg, 6, kNg,
         split("createrg 9 0_0_4 0_0_5 0_0_6")},
        {"power saving below 6.29.0", 0x061C00, 5, 0, 4, kNg, kNg, 1, split("createrg 9 0_0_4 0_0_5 0_0_6 -pri LOW")},
        {"keys without a text are left out", 0x072100, 5, 0, 9, 2, 42, 3, split("createrg 9 0_0_4 0_0_5 0_0_6")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Clearing per row lets the size check below mean exactly one run for this call.
        fake.clear_log();
        c.array_revision = k.revision;
        c.model = k.model;
        c.integration_f = k.integration;
        // The same raid type 6 is sent as r1_0 with model 44 and integration 1, but left out when
        // integration is 0 on the same old revision. The model number alone does not decide it.
        EXPECT_EQ(0, ZUB_CilRgCreate_na(&c, 9, 3, three, k.priority, k.rm, k.raid_type, k.power));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(k.words, r[0]);
    }
    // Refusals run nothing.
    fake.clear_log();
    c.array_revision = 0x072100;
    char *none[] = {nullptr};
    // A null entry in the list is refused with the same code as a null list. A count of zero is a
    // different refusal, -16004, even though the list itself is good.
    EXPECT_EQ(-16015, ZUB_CilRgCreate_na(&c, 9, 1, none, kNg, kNg, kNg, kNg));
    EXPECT_EQ(-16015, ZUB_CilRgCreate_na(&c, 9, 1, nullptr, kNg, kNg, kNg, kNg));
    EXPECT_EQ(-16004, ZUB_CilRgCreate_na(&c, 9, 0, three, kNg, kNg, kNg, kNg));
    // Priorities 0, 1 and 5 are refused, while the 9 in the table above is quietly left out. An
    // unknown priority is therefore not handled in one single way.
    for (uint32_t p : {0u, 1u, 5u})
        EXPECT_EQ(-16004, ZUB_CilRgCreate_na(&c, 9, 3, three, p, kNg, kNg, kNg));
    // A 600-character disk text is too long for the command and gives -17150 before anything
    // starts.
    std::string big(600, 'x');
    char *huge[] = {&big[0]};
    EXPECT_EQ(-17150, ZUB_CilRgCreate_na(&c, 9, 1, huge, kNg, kNg, kNg, kNg));
    // The log was cleared once before the first refusal, so this one check covers all of them.
    EXPECT_TRUE(runs().empty());
}

TEST_F(RgOps, HostileDiskTextsArriveAsOneWord)
{
    // Quotes, a command substitution, a space and a semicolon would each split or alter the words
    // if a shell read the command line. The argv log must show them byte for byte, one word per
    // disk.
    char a[] = "0_0_\"4\"", b[] = "$(id) x", d[] = "a'b;c";
    char *disks[] = {a, b, d};
    EXPECT_EQ(0, ZUB_CilRgCreate_na(&c, 1, 3, disks, kNg, kNg, kNg, kNg));
    T_ZUB_CIL_RG_CHANGE r = unchanged(8);
    std::strcpy(r.disk_src, "x y");
    std::strcpy(r.disk_dest, "`z`");
    EXPECT_EQ(0, ZUB_CilRgChange_na(&c, 1, &r));
    auto w = runs();
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ((Words{"createrg", "1", a, b, d}), w[0]);
    // The copy command names only the two disks. The group number 1 given to the call does not
    // appear in it.
    EXPECT_EQ((Words{"copytodisk", "x y", "`z`", "-o"}), w[1]);
}

TEST_F(RgOps, ChangeForms)
{
    // Static because the lambdas in the table become plain function pointers and so cannot capture
    // locals; they can still name objects with static storage.
    static char e1[] = "1_0_3", e2[] = "1_0_4";
    static char *expand_disks[] = {e1, e2};
    struct Case {
        const char *what;
        uint32_t revision;
        // Fills in only the fields its row is about, on top of a record from unchanged().
        void (*set)(T_ZUB_CIL_RG_CHANGE *);
        int rc;
        const char *command; // nullptr: nothing runs
    } cases[] = {
        {"defragment", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 0;
             // The flag brings "-defrag" into the command. The priority comes from
             // defrag_priority, since defragment, expand and plain priority changes each have a
             // field of their own.
             r->defrag_flag = 1;
             r->defrag_priority = 3;
         },
         0, "chgrg 4 -defrag -pri MEDIUM"},
        {"expand", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 1;
             // The count and the list belong together. The next row leaves both empty, and then a
             // bare "chgrg 4" still runs and returns 0.
             r->expand.num_disks = 2;
             r->expand.disks = expand_disks;
             r->expand.lex = 1;
             r->expand.priority = 2;
         },
         0, "chgrg 4 -expand 1_0_3 1_0_4 -lex yes -pri HIGH"},
        {"expand without disks", 0x072100, [](T_ZUB_CIL_RG_CHANGE *r) { r->operation = 1; }, 0, "chgrg 4"},
        {"priority", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 2;
             r->priority = 4;
         },
         0, "chgrg 4 -pri LOW"},
        {"remove flag", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 3;
             // 0 is a given value here and is sent as "no"; only kNg would leave the switch out.
             r->rm = 0;
         },
         0, "chgrg 4 -rm no"},
        {"trespass to B", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 4;
             // 3 selects SP B. The next row uses 5, which has no letter, and the call is refused
             // before any run.
             r->trespass_sp = 3;
         },
         0, "chgrg 4 -trespass B"},
        {"trespass to an unknown SP", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 4;
             r->trespass_sp = 5;
         },
         -16070, nullptr},
        {"copy to hot spare at 7.33.0", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             // The command for this operation depends on the revision: copytodisk from 7.33.0,
             // copytohotspare from 6.24.0 up to 7.32.x, and below that a bare chgrg. The four rows
             // sit on both sides of each boundary.
             r->operation = 5;
             std::strcpy(r->disk_id_tobe_hotspared, "0_1_2");
         },
         0, "copytodisk 0_1_2 -o"},
        {"copy to hot spare at 7.32.x", 0x0720FF,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             // 0x0720FF is 7.32.255, the last value before 7.33.0, so the older command is still
             // used.
             r->operation = 5;
             std::strcpy(r->disk_id_tobe_hotspared, "0_1_2");
         },
         0, "copytohotspare 0_1_2 -initiate -o"},
        {"copy to hot spare at 6.24.0", 0x061800,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 5;
             std::strcpy(r->disk_id_tobe_hotspared, "0_1_2");
         },
         0, "copytohotspare 0_1_2 -initiate -o"},
        {"copy to hot spare below 6.24.0", 0x0617FF,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             // 0x0617FF is 6.23.255, one below 6.24.0. The disk is not sent at all and the call
             // still returns 0.
             r->operation = 5;
             std::strcpy(r->disk_id_tobe_hotspared, "0_1_2");
         },
         0, "chgrg 4"},
        {"copy to hot spare without a disk", 0x072100, [](T_ZUB_CIL_RG_CHANGE *r) { r->operation = 5; }, -16070,
         nullptr},
        {"power saving at 6.28.x", 0x061CFF,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             // 0x061CFF is 6.28.255. The power switch starts at 6.29.0, which the next row uses as
             // 0x061D00, so here it is dropped without an error.
             r->operation = 7;
             r->power_savings = 1;
         },
         0, "chgrg 4"},
        {"power saving off", 0x061D00,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 7;
             r->power_savings = 2;
         },
         0, "chgrg 4 -powersavings off"},
        {"copy to disk", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             r->operation = 8;
             std::strcpy(r->disk_src, "0_0_1");
             std::strcpy(r->disk_dest, "0_0_9");
         },
         0, "copytodisk 0_0_1 0_0_9 -o"},
        {"copy to disk without a destination", 0x072100,
         [](T_ZUB_CIL_RG_CHANGE *r) {
             // Without a destination the operation falls back to the bare group command, unlike
             // the hot-spare copy without a disk, which is refused with -16070.
             r->operation = 8;
             std::strcpy(r->disk_src, "0_0_1");
         },
         0, "chgrg 4"},
        {"operation 6", 0x072100, [](T_ZUB_CIL_RG_CHANGE *r) { r->operation = 6; }, -16070, nullptr},
        {"operation 9", 0x072100, [](T_ZUB_CIL_RG_CHANGE *r) { r->operation = 9; }, -16070, nullptr},
        {"operation not given", 0x072100, [](T_ZUB_CIL_RG_CHANGE *r) { r->operation = kNg; }, -16070, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        c.array_revision = k.revision;
        // A fresh record per row keeps the fields of one operation out of the next. The operation
        // 0 given here is replaced by the row's setter.
        T_ZUB_CIL_RG_CHANGE r = unchanged(0);
        k.set(&r);
        EXPECT_EQ(k.rc, ZUB_CilRgChange_na(&c, 4, &r));
        // Filled in step with the runs, so entry 0 belongs to the single command checked below.
        std::vector<bool> no_poll;
        auto w = runs(&no_poll);
        if (k.command == nullptr) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(split(k.command), w[0]);
            EXPECT_FALSE(no_poll[0]); // changes poll first
        }
    }
    EXPECT_EQ(-16015, ZUB_CilRgChange_na(&c, 4, nullptr));
}

// One line printed by the CLI and the code the call must return for it.
struct Answer {
    const char *line;
    int code;
};

TEST_F(RgOps, AnswerTables)
{
    // The tables are kept apart by command because the same line can mean different codes. The
    // power-saving line gives -16726 for a create but -16895 for a change.
    const Answer create[] = {
        {"Too few parameters", -16070},
        {"Too many parameters", -16070},
        {"This switch needs a value associated with it", -16070},
        {"Valid values for rm option are yes and no", -16070},
        {"Valid values for priority option are High, Medium, and Low", -16070},
        {"Cannot access device", -16071},
        {"Invalid disk naming convention", -16070},
        {"An enclosure containing one or more of the disks is not present", -16080},
        {"An attempt was made to consume/delete an already consumed object", -16019},
        {"Requested disks part of another RAID group", -16613},
        {"Invalid RAIDGroup ID", -16070},
        {"RAID group would have too many disks", -17057},
        {"One or more disks is not power saving capable", -16726},
        {"The group cannot be created with the selected Drive type", -16726},
        {"Error: the -raidtype switch must be specified", -16004},
    };
    // "RAIDGroup not found" is listed in both spellings, since either one must lead to -16083.
    const Answer change[] = {
        {"Too few parameters", -16070},
        {"Valid values for trespass option are a and b", -16070},
        {"Valid values for rm option are yes and no", -16070},
        {"Valid values for priority option are High, Medium, and Low", -16070},
        {"Too many parameters", -16070},
        {"Cannot access device", -16071},
        {"RAIDGroup not supported on this system", -16087},
        {"RAIDGroup not found", -16083},
        {"RAIDGroup Not Found", -16083},
        {"Invalid disk naming convention", -16070},
        {"Valid values for lex option are yes and no", -16070},
        {"An enclosure containing one or more of the disks is not present", -16080},
        {"Invalid disk enclosure, PSMs can only be expanded to disks in enclosure 0", -16088},
        {"RAID group contains LUN(s) in transition", -16112},
        {"An attempt was made to trespass a private LU", -16059},
        {"No connection exists to the desired SP", -16125},
        {"the number of bytes requested (to read or write)", -16126},
        {"An attempt was made to consume/delete an already consumed object", -16019},
        {"This switch is not supported on this subsystem type", -17051},
        {"Cannot expand raid group with first four disks.", -16726},
        {"Unable to expand capacity of LUN(s) in RAID group", -17055},
        {"The logical unit cannot be expanded because it is private", -16122},
        {"Defragmentation not valid for RAID6", -16895},
        {"Expansion not valid for RAID6", -16895},
        {"One or more disks is not power saving capable", -16895},
        {"The request to enable Power Saving on this RAID Group failed because the LUNs in the RAID Group are "
         "currently being used",
         -16122},
        {"Cannot expand raid group with Vault disks", -17148},
        {"disk is busy", -17174},
        {"disk does not belong to a RAID group", -16726},
        {"Verify that the disk exists and proper slot notation is used", -16070},
    };
    // "Cannot access device" is -16070 here, while creation and change both report it as -16071.
    const Answer destroy[] = {
        {"Too few parameters", -16070},
        {"Too many parameters", -16070},
        {"Cannot access device", -16070},
        {"RAIDGroup Not Found", -16083},
        {"This RAIDGroup has LUNS in it. Unbind them and run removerg again.", -16084},
        {"An attempt was made to consume/delete an already consumed object", -16019},
    };
    const Answer policy[] = {
        {"Can not find a hot spare policy with ID 9", -16070},
        {"Too few parameters", -16070},
        {"value out of range", -16070},
        {"Too many parameters", -16070},
    };
    char disk[] = "0_0_1";
    char *disks[] = {disk};
    // Operation 2 leads to chgrg, the word the rule for that sweep looks for. No priority is set,
    // because only the answer matters here.
    T_ZUB_CIL_RG_CHANGE r = unchanged(2);
    // Runs one call per row. The command word names the failing row and also ties the rule to the
    // command under test.
    auto sweep = [&](const char *command, const Answer *rows, size_t n, auto call) {
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(std::string(command) + ": " + rows[i].line);
            // Each row replaces the rules, so no earlier answer can match. Only the printed text
            // is set, and the code has to be derived from that line.
            fake.set_rules(json::array({{{"has", {command}}, {"stdout", std::string(rows[i].line) + "\n"}}}));
            EXPECT_EQ(rows[i].code, call());
        }
    };
    sweep("createrg", create, sizeof create / sizeof create[0],
          [&] { return ZUB_CilRgCreate_na(&c, 2, 1, disks, kNg, kNg, kNg, kNg); });
    sweep("chgrg", change, sizeof change / sizeof change[0], [&] { return ZUB_CilRgChange_na(&c, 2, &r); });
    sweep("removerg", destroy, sizeof destroy / sizeof destroy[0], [&] { return ZUB_CilRgDestroy_na(&c, 2); });
    sweep("hotsparepolicy", policy, sizeof policy / sizeof policy[0],
          [&] { return ZUB_CilHotSparePolicySet_na(&c, 9, 3); });

    fake.clear_log();
    // Replaces the last error answer of the policy sweep, so both calls below can succeed and
    // their words can be checked.
    fake.set_rules(json::array({{{"stdout", ""}}}));
    EXPECT_EQ(0, ZUB_CilRgDestroy_na(&c, 6));
    EXPECT_EQ(0, ZUB_CilHotSparePolicySet_na(&c, 2, 5));
    auto w = runs();
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ(split("removerg 6 -o"), w[0]);
    // The call's 5 is sent as the number of disks per one unused disk, next to policy ID 2.
    EXPECT_EQ(split("hotsparepolicy -set 2 -keep1unusedper 5 -o"), w[1]);
}

// Holds the mutex on this thread while another thread makes the call. The call must neither return
// nor start the CLI until the guard is gone, which shows that the command runs inside the lock.
TEST_F(RgOps, HeldDeviceLoadMutexKeepsCreateAndDestroyWaiting)
{
    char disk[] = "0_0_1";
    char *disks[] = {disk};
    // Round 0 tries creation, round 1 destruction.
    for (int op = 0; op < 2; ++op) {
        SCOPED_TRACE(op);
        fake.clear_log();
        // An optional lets the guard be released in the middle of the scope, before the thread is
        // joined.
        std::optional<zub::cil::DevLoadGuard> hold;
        hold.emplace(nullptr, nullptr);
        std::atomic<bool> done{false};
        // Starts at 1 so that a later 0 can only come from the call itself. Both values are atomic
        // because the two threads share them.
        std::atomic<int> rc{1};
        std::thread t([&] {
            rc = op == 0 ? ZUB_CilRgCreate_na(&c, 2, 1, disks, kNg, kNg, kNg, kNg) : ZUB_CilRgDestroy_na(&c, 2);
            done = true;
        });
        // Gives the other thread up to 20000 chances to get ahead, and stops early if the call
        // wrongly finishes. The loop is bounded because in the good case done stays false.
        for (int i = 0; i < 20000 && !done; ++i)
            sched_yield();
        EXPECT_FALSE(done.load());
        EXPECT_TRUE(fake.log().empty());
        // Has to come before join(): the thread is waiting for this very mutex, and joining first
        // would block both forever.
        hold.reset();
        t.join();
        EXPECT_EQ(0, rc.load());
        EXPECT_EQ(1u, fake.log().size());
    }
    // Creation is run once more, without contention, to check that taking and giving back the
    // mutex are both traced under the function's name.
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(0, ZUB_CilRgCreate_na(&c, 2, 1, disks, kNg, kNg, kNg, kNg));
    const std::string text = cap.text();
    EXPECT_NE(std::string::npos, text.find("locking dev_info_load_mutex in ZUB_CilRgCreate_na")) << text;
    EXPECT_NE(std::string::npos, text.find("unlocked dev_info_load_mutex in ZUB_CilRgCreate_na"));
}

} // namespace

#endif
