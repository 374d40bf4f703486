// The storage-pool changes through the fake CLI: the command of each form
// (argv log), the answer tables and their unknown-line rules, the refusals
// that run nothing, and the device-load mutex around creation and
// destruction.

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
using inqsupport::blank_words;

// The revision packs one part per byte: 0x072000 is 7, 0x20 = 32, 0, the 7.32.0 of the case
// labels. The second constant is exactly one less, so the pair sits on both sides of the limit and
// a comparison that is off by one would show.
constexpr uint32_t kRev7_32 = 0x072000;
constexpr uint32_t kRev7_31 = 0x071FFF;

// The order is switch, high watermark, low watermark for the full pool, then the same three for
// the snapshot space. A switch of 0 and a watermark of -1 add nothing to the command, so this
// value sends no threshold at all.
T_ZUB_CIL_POOL_AUTODELETE no_thresholds() { return T_ZUB_CIL_POOL_AUTODELETE{0, -1, -1, 0, -1, -1}; }

// Builds the record that makes a modify send nothing beyond its fixed words. A test then sets just
// the fields it is about, so each extra word in the command can be traced to one assignment. The
// operation matters to the change call only.
T_ZUB_CIL_POOL_PROP unchanged(uint32_t operation)
{
    T_ZUB_CIL_POOL_PROP p;
    // Leaves the texts empty, the disk list null and the counts and codes 0. It has to come before
    // the assignments below, which give the fields whose unset mark is not 0.
    std::memset(&p, 0, sizeof p);
    p.operation = operation;
    // 0 cannot be the unset mark here, because 0 is a threshold that gets sent: ModifyForms
    // expects "-prcntFullThreshold 0" for it.
    p.percent_full_threshold = 0xFFFFFFFFu;
    p.auto_delete = no_thresholds();
    return p;
}

// Each test starts from an answer with no output, which the four operations report as 0. Tests
// that need another revision or another answer set it themselves, for each case.
class PoolOps : public ciltest::FakeCliOps {
protected:
    PoolOps() : FakeCliOps(kRev7_32) {}
    void SetUp() override
    {
        // The base set-up runs before the answer is emptied, so the empty answer is what the test
        // body starts with.
        FakeCliOps::SetUp();
        answer_nothing();
    }
    // Ties the output to the words of one command, unlike the tests that give a rule with "stdout"
    // alone and so use one answer for whichever operation they run.
    void answer(const char *command, const std::string &out)
    {
        // nlohmann::json turns a brace list of pairs that begin with a string into an object, so
        // this is an array holding one object. With one brace level fewer it would become an array
        // of two arrays, and no longer a list of rules.
        fake.set_rules(json::array({{{"has", blank_words(command)}, {"stdout", out}}}));
    }
};

// The whole word list is compared, so the order of the switches is fixed as well as their
// presence: RAID type, disks, description, name, threshold, cache, tiering, then the two threshold
// groups.
TEST_F(PoolOps, CreateForms)
{
    // The names live in writable arrays because the disk list is made of char *, to which a string
    // literal does not convert.
    char d1[] = "0_0_4", d2[] = "0_0_5";
    char *disks[] = {d1, d2};
    // Expected as On, 80, 60 for the full pool and Off, 50, 40 for the snapshot space: a switch of
    // 1 gives On and 2 gives Off. ModifyForms uses the two the other way round, so each switch is
    // seen with both words.
    const T_ZUB_CIL_POOL_AUTODELETE all{1, 80, 60, 2, 50, 40};
    // Each field is judged by itself. The switches 3 and 0 have no word and the two -1 marks drop
    // out, which leaves just "-snapPoolFullLWM 70" and "-snapSpaceUsedHWM 55". A missing high
    // watermark does not take its low one with it.
    const T_ZUB_CIL_POOL_AUTODELETE some{3, -1, 70, 0, 55, -1};
    uint32_t threshold = 70;
    struct Case {
        const char *what;
        uint32_t revision;
        const char *name, *description;
        // The cases cover 2 as r_5, 6 as r_10, 10 as r_6 and 11 as Mixed. With 0 the -rtype switch
        // is left out, while a code without a word is refused, as CreateRefusalsRunNothing shows.
        uint32_t raid_type;
        // A pointer, so that null can mean "not given"; the cases that pass one point at the local
        // 70.
        const uint32_t *threshold;
        // A cache value of 1 gives on and 2 gives off; 0 and 7 send nothing. A tiering value of 2
        // gives manual and 3 gives scheduled; 0 and 1 send nothing. Creation passes over values it
        // has no word for, where a modify refuses a tiering value of 1.
        uint32_t kirn, tiering;
        const T_ZUB_CIL_POOL_AUTODELETE *thresholds;
        const char *command;
    } cases[] = {
        {"RAID 5 and nothing else", kRev7_32, nullptr, nullptr, 2, nullptr, 0, 0, nullptr,
         "storagepool -create -skipRules -rtype r_5 -disks 0_0_4 0_0_5"},
        {"no RAID type", kRev7_32, nullptr, nullptr, 0, nullptr, 7, 1, nullptr,
         "storagepool -create -skipRules -disks 0_0_4 0_0_5"},
        {"everything from 7.32.0", kRev7_32, "pool1", "gold", 10, &threshold, 1, 3, &all,
         "storagepool -create -skipRules -rtype r_6 -disks 0_0_4 0_0_5 -description gold -name pool1 "
         "-prcntFullThreshold 70 -kirncache on -autoTiering scheduled -snapPoolFullThresholdEnabled On "
         "-snapPoolFullHWM 80 -snapPoolFullLWM 60 -snapSpaceUsedThresholdEnabled Off -snapSpaceUsedHWM 50 "
         "-snapSpaceUsedLWM 40"},
        {"no thresholds below 7.32.0", kRev7_31, "pool1", "gold", 6, &threshold, 2, 2, &all,
         "storagepool -create -skipRules -rtype r_10 -disks 0_0_4 0_0_5 -description gold -name pool1 "
         "-prcntFullThreshold 70 -kirncache off -autoTiering manual"},
        {"unset switches and watermarks are left out", kRev7_32, nullptr, nullptr, 11, nullptr, 0, 0, &some,
         "storagepool -create -skipRules -rtype Mixed -disks 0_0_4 0_0_5 -snapPoolFullLWM 70 -snapSpaceUsedHWM 55"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Without this the log would still hold the earlier cases' commands, and the count of one
        // run below would fail from the second case on.
        fake.clear_log();
        // Set for each case because the table goes from 7.32.0 to below it and back. A value left
        // over from the fourth case would drop the watermarks that the fifth expects.
        c.array_revision = k.revision;
        EXPECT_EQ(0, ZUB_CilPoolCreate_na(&c, k.name, 2, disks, k.description, k.raid_type, k.threshold, k.kirn,
                                          k.tiering, k.thresholds));
        std::vector<bool> no_poll;
        auto r = runs(&no_poll);
        // An ASSERT, not an EXPECT, since the next lines index element 0. When it fails it leaves
        // the whole test, so the remaining cases do not run.
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(blank_words(k.command), r[0]);
        EXPECT_FALSE(no_poll[0]); // a change polls first
    }
}

// Every call here has to fail before a process is started. The log is not cleared in between, so
// the single check at the end covers all of them.
TEST_F(PoolOps, CreateRefusalsRunNothing)
{
    char d1[] = "0_0_4";
    char *disks[] = {d1};
    char *none[] = {nullptr};
    const T_ZUB_CIL_POOL_AUTODELETE t = no_thresholds();
    EXPECT_EQ(-16015, ZUB_CilPoolCreate_na(&c, "p", 1, nullptr, nullptr, 0, nullptr, 0, 0, &t));
    // The list is there but its first entry is null. The count is 0 too, yet the result is the
    // null code -16015 and not the -16004 of the next line, so the null entry is noticed before
    // the empty count.
    EXPECT_EQ(-16015, ZUB_CilPoolCreate_na(&c, "p", 0, none, nullptr, 0, nullptr, 0, 0, &t));
    EXPECT_EQ(-16004, ZUB_CilPoolCreate_na(&c, "p", 0, disks, nullptr, 0, nullptr, 0, 0, &t));
    // Chosen close to the codes that have a word: 1 and 3 lie on either side of 2, 5 is just below
    // 6 and 12 is just above 11. The last one is far out of range.
    for (uint32_t type : {1u, 3u, 5u, 12u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(-16070, ZUB_CilPoolCreate_na(&c, "p", 1, disks, nullptr, type, nullptr, 0, 0, &t));
    }
    // Changed only now, so that the refusals above cannot come from the version. From here on the
    // arguments are ones that would otherwise run, and the version is the only reason left for
    // -16117.
    std::strcpy(version, "6.0.9");
    EXPECT_EQ(-16117, ZUB_CilPoolCreate_na(&c, "p", 1, disks, nullptr, 0, nullptr, 0, 0, &t));
    // Operation 2 is the verify that ChangeForms runs with result 0, without any disks.
    T_ZUB_CIL_POOL_PROP p = unchanged(2);
    EXPECT_EQ(-16117, ZUB_CilPoolChange_na(&c, "p", &p));
    EXPECT_EQ(-16117, ZUB_CilPoolModify_na(&c, "p", &p));
    EXPECT_EQ(-16117, ZUB_CilPoolDestroy_na(&c, "p"));
    EXPECT_TRUE(runs().empty());
}

// One call serves four operations, chosen by a number in the record. The cases fix which number
// gives which switch, and which fields have a say in it.
TEST_F(PoolOps, ChangeForms)
{
    static char e1[] = "1_0_1", e2[] = "1_0_2";
    static char *expand_disks[] = {e1, e2};
    struct Case {
        const char *what;
        uint32_t revision;
        // Operation 1 expands, 2 verifies, 3 cancels an expansion and 4 cancels a verify; 0, 5 and
        // 0x7fffffff are refused. An expansion with a count of 0 or a null list loses -expand,
        // -disks, -rtype and -skipRules together, and "storagepool -o -name pool1" still runs with
        // result 0.
        uint32_t operation, disk_count, raid_type;
        char **disks;
        int rc;
        const char *command; // nullptr: nothing runs
    } cases[] = {
        {"expand from 7.32.0 with a RAID type", kRev7_32, 1, 2, 10, expand_disks, 0,
         "storagepool -o -expand -disks 1_0_1 1_0_2 -rtype r_6 -skipRules -name pool1"},
        {"expand below 7.32.0 drops the RAID type", kRev7_31, 1, 2, 10, expand_disks, 0,
         "storagepool -o -expand -disks 1_0_1 1_0_2 -skipRules -name pool1"},
        {"expand without a RAID type", kRev7_32, 1, 1, 0, expand_disks, 0,
         "storagepool -o -expand -disks 1_0_1 -skipRules -name pool1"},
        {"expand with a disk count of 0", kRev7_32, 1, 0, 2, expand_disks, 0, "storagepool -o -name pool1"},
        {"expand without disks", kRev7_32, 1, 2, 2, nullptr, 0, "storagepool -o -name pool1"},
        {"expand with a RAID type without a word", kRev7_32, 1, 2, 3, expand_disks, -16070, nullptr},
        {"verify", kRev7_32, 2, 0, 0, nullptr, 0, "storagepool -o -verify -name pool1"},
        {"cancel expansion", kRev7_32, 3, 0, 0, nullptr, 0, "storagepool -o -cancelExpand -name pool1"},
        {"cancel verify", kRev7_32, 4, 0, 0, nullptr, 0, "storagepool -o -cancelVerify -name pool1"},
        {"operation 0", kRev7_32, 0, 0, 0, nullptr, -16070, nullptr},
        {"operation 5", kRev7_32, 5, 0, 0, nullptr, -16070, nullptr},
        {"invalid request", kRev7_32, 0x7fffffff, 0, 0, nullptr, -16070, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        c.array_revision = k.revision;
        // A new record for each case keeps the disks of an expansion from reaching the verify and
        // cancel cases.
        T_ZUB_CIL_POOL_PROP p = unchanged(k.operation);
        p.disk_count = k.disk_count;
        p.disks = k.disks;
        p.raid_type = k.raid_type;
        EXPECT_EQ(k.rc, ZUB_CilPoolChange_na(&c, "pool1", &p));
        std::vector<bool> no_poll;
        auto w = runs(&no_poll);
        if (k.command == nullptr) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(blank_words(k.command), w[0]);
            EXPECT_FALSE(no_poll[0]);
        }
    }
    fake.clear_log();
    // A null record is refused with -16015, the same code a creation gives for a null disk list.
    EXPECT_EQ(-16015, ZUB_CilPoolChange_na(&c, "pool1", nullptr));
    EXPECT_TRUE(runs().empty());
}

TEST_F(PoolOps, ModifyForms)
{
    struct Case {
        const char *what;
        uint32_t revision;
        const char *name;
        // A lambda without captures converts to a plain function pointer, so a case can carry its
        // own edits. One that captured a local would not compile here.
        void (*set)(T_ZUB_CIL_POOL_PROP *);
        int rc;
        const char *command; // nullptr: nothing runs
    } cases[] = {
        {"rename and retier", kRev7_32, "db",
         [](T_ZUB_CIL_POOL_PROP *p) {
             std::strcpy(p->new_name, "db01");
             // 0 is what unchanged() already holds, and it sends no -autoTiering. 2 gives manual,
             // 3 gives scheduled, and 1 and 4 fail with -16004 before anything runs.
             p->auto_tiering = 0;
         },
         0, "storagepool -modify -o -name db -newName db01"},
        {"every setting from 7.32.0", kRev7_32, "db",
         [](T_ZUB_CIL_POOL_PROP *p) {
             // The blank is the point: the text has to arrive as one word. The expected command
             // writes it as gold%tier, because it is split at blanks.
             std::strcpy(p->description, "gold tier");
             std::strcpy(p->new_name, "db01");
             p->percent_full_threshold = 85;
             p->kirn_cache = 2;
             p->auto_tiering = 2;
             p->auto_delete = T_ZUB_CIL_POOL_AUTODELETE{2, 90, 70, 1, 30, 20};
         },
         0,
         "storagepool -modify -o -name db -description gold%tier -newName db01 -prcntFullThreshold 85 "
         "-kirncache off -autoTiering manual -snapPoolFullThresholdEnabled Off -snapPoolFullHWM 90 "
         "-snapPoolFullLWM 70 -snapSpaceUsedThresholdEnabled On -snapSpaceUsedHWM 30 -snapSpaceUsedLWM 20"},
        {"thresholds left out below 7.32.0", kRev7_31, "db",
         [](T_ZUB_CIL_POOL_PROP *p) {
             p->kirn_cache = 1;
             p->auto_tiering = 3;
             // The same six values as in the case above, now at the lower revision. They vanish
             // without an error: the result is still 0, and the cache and tiering switches are
             // still sent.
             p->auto_delete = T_ZUB_CIL_POOL_AUTODELETE{2, 90, 70, 1, 30, 20};
         },
         0, "storagepool -modify -o -name db -kirncache on -autoTiering scheduled"},
        {"no name, nothing changed", kRev7_32, nullptr, [](T_ZUB_CIL_POOL_PROP *) {}, 0,
         "storagepool -modify -o"},
        {"a threshold of 0 is sent", kRev7_32, "db", [](T_ZUB_CIL_POOL_PROP *p) { p->percent_full_threshold = 0; },
         0, "storagepool -modify -o -name db -prcntFullThreshold 0"},
        {"auto-tiering 1", kRev7_32, "db", [](T_ZUB_CIL_POOL_PROP *p) { p->auto_tiering = 1; }, -16004, nullptr},
        {"auto-tiering 4", kRev7_32, "db", [](T_ZUB_CIL_POOL_PROP *p) { p->auto_tiering = 4; }, -16004, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        c.array_revision = k.revision;
        // ChangeForms expects -16070 for this same operation, so a result of 0 here shows that the
        // field has no effect on a modify.
        T_ZUB_CIL_POOL_PROP p = unchanged(0x7fffffff); // modify reads no operation
        k.set(&p);
        EXPECT_EQ(k.rc, ZUB_CilPoolModify_na(&c, k.name, &p));
        auto w = runs();
        if (k.command == nullptr) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            Words want = blank_words(k.command);
            // Has to follow the split. Were the percent signs replaced first, "gold%tier" would
            // fall apart into two words and the comparison would fail.
            for (auto &word : want)
                std::replace(word.begin(), word.end(), '%', ' ');
            EXPECT_EQ(want, w[0]);
        }
    }
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilPoolModify_na(&c, "db", nullptr));
    EXPECT_TRUE(runs().empty());
}

TEST_F(PoolOps, DestroyForms)
{
    EXPECT_EQ(0, ZUB_CilPoolDestroy_na(&c, "pool1"));
    // Without a name the CLI is still started, with no command.
    EXPECT_EQ(0, ZUB_CilPoolDestroy_na(&c, ""));
    // Null and the empty name are treated alike: both return 0 and log a run with no words.
    EXPECT_EQ(0, ZUB_CilPoolDestroy_na(&c, nullptr));
    auto w = runs();
    ASSERT_EQ(3u, w.size());
    EXPECT_EQ(blank_words("storagepool -destroy -o -name pool1"), w[0]);
    EXPECT_TRUE(w[1].empty());
    EXPECT_TRUE(w[2].empty());
}

// Quotes, backticks, dollar signs, semicolons, pipes and backslashes must reach the CLI unchanged,
// each text as one argument. The expected lists are written word by word, since splitting at
// blanks would tear the texts apart.
TEST_F(PoolOps, HostileTextsArriveAsOneWord)
{
    // The third name is d because a local called c would hide the fixture member that the calls
    // below pass.
    char a[] = "0_0_\"4\"", b[] = "$(id) x", d[] = "a'b;c";
    char *disks[] = {a, b, d};
    const char *name = "p\" -o `reboot`";
    const char *description = "it's $HOME; rm -rf /";
    EXPECT_EQ(0, ZUB_CilPoolCreate_na(&c, name, 3, disks, description, 0, nullptr, 0, 0, nullptr));
    T_ZUB_CIL_POOL_PROP p = unchanged(1);
    // The list has three entries, but the count decides: the expected expansion ends its disks
    // after b. The list needs no null at its end.
    p.disk_count = 2;
    p.disks = disks;
    EXPECT_EQ(0, ZUB_CilPoolChange_na(&c, name, &p));
    // Starts over from an unchanged record, which also drops the disk list and the count.
    // Operation 0, refused by a change, does not matter to a modify.
    p = unchanged(0);
    std::strcpy(p.new_name, "n\\ew 'x'");
    std::strcpy(p.description, "\"quoted\" | cat");
    EXPECT_EQ(0, ZUB_CilPoolModify_na(&c, name, &p));
    EXPECT_EQ(0, ZUB_CilPoolDestroy_na(&c, name));
    auto w = runs();
    ASSERT_EQ(4u, w.size());
    EXPECT_EQ((Words{"storagepool", "-create", "-skipRules", "-disks", a, b, d, "-description", description, "-name",
                     name}),
              w[0]);
    EXPECT_EQ((Words{"storagepool", "-o", "-expand", "-disks", a, b, "-skipRules", "-name", name}), w[1]);
    // The description comes before the new name although the test fills them the other way round:
    // the order belongs to the command, not to the caller.
    EXPECT_EQ((Words{"storagepool", "-modify", "-o", "-name", name, "-description", "\"quoted\" | cat", "-newName",
                     "n\\ew 'x'"}),
              w[2]);
    EXPECT_EQ((Words{"storagepool", "-destroy", "-o", "-name", name}), w[3]);
}

// One line of CLI output and the status it has to lead to when nothing else is printed.
struct Answer {
    const char *line;
    int code;
};

// Each operation needs a table of its own because the same text can mean different things. "Cannot
// access device" is -16071 for create and change but -16070 for modify and destroy, and the
// "already consumed object" line is -16613 for a change but -16019 for the other three.
TEST_F(PoolOps, AnswerTables)
{
    const Answer create[] = {
        {"Auto-tiering is not supported", -16139},
        {"Auto-tiering feature not found", -16139},
        {"Auto-Tiering Feature is not supported", -16139},
        {"Too few parameters", -16070},
        {"Too many parameters", -16070},
        {"This switch needs a value associated with it", -16070},
        {"Valid values for rm option are yes and no", -16070},
        {"Valid value is a string that is between (1) and (64) characters long", -16070},
        {"The high watermark is not greater than the low watermark", -16070},
        {"Valid values for priority option are High, Medium, and Low", -16070},
        {"Cannot access device", -16071},
        {"Invalid disk naming convention", -16070},
        {"The disk names are not in the expected format", -16070},
        {"An enclosure containing one or more of the disks is not present", -16080},
        {"An attempt was made to consume/delete an already consumed object", -16019},
        {"The disk is already part of a RAID group", -16613},
        {"Invalid RAIDGroup ID", -16070},
        {"RAID group would have too many disks", -17057},
        {"The value 200 is greater than maximum", -16070},
        {"-rtype:Value r_7 is invalid", -16717},
        {"Invalid RAID type", -16717},
        {"Drive type of the disk is not supported for thin pools", -16726},
        {"Disk 0_0_1 is one of the first five drives", -16726},
        {"Disk 0_0_1 is one of the first four drives", -16726},
        {"The value 1 is less than minimum", -16070},
        {"The value 1 is less than the minimum", -16070},
        {"Duplicate disks were found", -16070},
        {"Even number of valid disks is required", -17114},
        // The earlier "is less than minimum" claims this line first.
        {"The number of disks chosen is less than minimum required", -16070},
        {"The maximum number of disks in a pool is exceeded", -17114},
        {"Number of disks already in the pool is 10", -17114},
        {"Maximum number of disks that can be in a pool is 120", -17114},
        {"All of the following options must be specified", -16070},
        {"The disk is already part of a Storage Pool", -16726},
    };
    // These lines are all answered to a verify, even those that speak of an expansion: the table
    // is applied whichever operation ran.
    const Answer change[] = {
        {"Too few parameters", -16070},
        {"Valid values for trespass option are a and b", -16070},
        {"Valid values for rm option are yes and no", -16070},
        {"Valid values for priority option are High, Medium, and Low", -16070},
        {"Too many parameters", -16070},
        {"Cannot access device", -16071},
        {"RAIDGroup not supported on this system", -16087},
        {"RAIDGroup not found", -17115},
        {"RAIDGroup Not Found", -17115},
        {"Invalid disk naming convention", -16070},
        {"The disk names are not in the expected format", -16070},
        {"Valid values for lex option are yes and no", -16070},
        {"An enclosure containing one or more of the disks is not present", -16080},
        {"Invalid disk enclosure, PSMs can only be expanded to disks in enclosure 0", -16088},
        {"RAID group contains LUN(s) in transition", -16112},
        {"An attempt was made to trespass a private LU", -16059},
        {"No connection exists to the desired SP", -16125},
        {"the number of bytes requested (to read or write) is too large", -16126},
        {"An attempt was made to consume/delete an already consumed object", -16613},
        {"The disk is already part of a RAID group", -16613},
        {"This switch is not supported on this subsystem type", -17051},
        {"Cannot expand raid group with first four disks.", -16726},
        {"Unable to expand capacity of LUN(s) in RAID group", -17055},
        {"Disk 0_0_2 is one of the first five drives", -16726},
        {"Disk 0_0_2 is one of the first four drives", -16726},
        {"The value is less than minimum", -16070},
        {"Duplicate disks were found", -16070},
        {"Even number of valid disks is required", -17114},
        // The earlier "is less than minimum" claims this line first.
        {"The number of disks chosen is less than minimum required", -16070},
        {"The maximum number of disks in a pool is exceeded", -17114},
        {"Number of disks already in the pool is 4", -17114},
        {"Maximum number of disks that can be in a pool is 120", -17114},
        {"Drive type of the disk is not supported for thin pools", -16726},
        {"The logical unit cannot be expanded because it is private", -16122},
        {"Defragmentation not valid for RAID6", -16895},
        {"Expansion not valid for RAID6", -16895},
        {"Unable to rollback the Storage Pool expansion because the Storage Pool has to be either in "
         "Expansion-Failed state or Undo-Expansion-Failed state",
         -17112},
        {"If a RAID type is specified, it must match the existing tier's RAID type", -16717},
        {"The storagepool will not be expanded", -16726},
        {"Unable to expand the Storage Pool because it is Expanding", -17149},
        {"Unable to expand the Storage Pool because it is Initializing", -17149},
    };
    // The order of the texts counts. "Could not set properties: (Storagepool) may not exist" also
    // contains the text that gives -17115 further down, but the earlier text claims the line and
    // the result is -16004.
    const Answer modify[] = {
        {"Auto-tiering is not supported", -16139},
        {"Auto-tiering feature not found", -16139},
        {"Could not set properties: (Storagepool) may not exist", -16004},
        {"Auto-Tiering Feature is not supported", -16139},
        {"Too few parameters", -16070},
        {"Too many parameters", -16070},
        {"Cannot access device", -16070},
        {"RAIDGroup Not Found", -17115},
        {"This RAIDGroup has LUNS in it. Unbind them and run removerg again.", -17113},
        {"An attempt was made to consume/delete an already consumed object", -16019},
        {"The value is greater than maximum", -16070},
        {"The value is less than the minimum", -16070},
        {"The pool (Storagepool) may not exist", -17115},
        {"Unable to set the KIRN Cache usage setting on Storage Pool because it is invalid", -17112},
        {"Unable to set the KIRN Cache usage setting on Storage Pool because it is Faulted", -17112},
    };
    const Answer destroy[] = {
        {"Too few parameters", -16070},
        {"Too many parameters", -16070},
        {"Cannot access device", -16070},
        {"RAIDGroup Not Found", -17115},
        {"This RAIDGroup has LUNS in it. Unbind them and run removerg again.", -17113},
        {"The pool cannot be destroyed because it has luns defined in it", -17113},
        {"An attempt was made to consume/delete an already consumed object", -16019},
    };
    char disk[] = "0_0_1";
    char *disks[] = {disk};
    // A verify needs no disks and an unchanged record modifies nothing, so both calls get as far
    // as reading the answer with the least set-up.
    T_ZUB_CIL_POOL_PROP verify = unchanged(2);
    T_ZUB_CIL_POOL_PROP props = unchanged(0);
    // Sets the answer, then makes the call, for one row after another. The trace names the command
    // and the line, since the same text occurs in several tables. The last parameter is auto
    // because each of the four calls is a lambda of its own type.
    auto sweep = [&](const char *command, const Answer *rows, size_t n, auto call) {
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(std::string(command) + ": " + rows[i].line);
            answer(command, std::string(rows[i].line) + "\n");
            EXPECT_EQ(rows[i].code, call());
        }
    };
    auto create_call = [&] { return ZUB_CilPoolCreate_na(&c, "p", 1, disks, nullptr, 0, nullptr, 0, 0, nullptr); };
    auto change_call = [&] { return ZUB_CilPoolChange_na(&c, "p", &verify); };
    auto modify_call = [&] { return ZUB_CilPoolModify_na(&c, "p", &props); };
    auto destroy_call = [&] { return ZUB_CilPoolDestroy_na(&c, "p"); };
    // The row count has to be worked out here, where the tables are still arrays. Inside sweep
    // they are pointers, and the same division would give a wrong number.
    sweep("storagepool -create", create, sizeof create / sizeof create[0], create_call);
    sweep("storagepool -o", change, sizeof change / sizeof change[0], change_call);
    sweep("storagepool -modify", modify, sizeof modify / sizeof modify[0], modify_call);
    sweep("storagepool -destroy", destroy, sizeof destroy / sizeof destroy[0], destroy_call);
}

// For create, change and modify an unknown line gives -16027 only while there is no result, and a
// later known text replaces it. Destroy differs in that its last line decides: "it has luns
// defined in it" sets -17113 and a following "Done" turns it into -16027.
TEST_F(PoolOps, UnknownLinesAndRetryText)
{
    struct Case {
        const char *what;
        int op; // 0 create, 1 change, 2 modify, 3 destroy
        const char *out;
        int rc;
    } cases[] = {
        {"clean create", 0, "", 0},
        {"unknown line alone", 0, "Done\n", -16027},
        {"unknown line after a result keeps it", 0, "Invalid RAID type\nDone\n", -16717},
        {"unknown line before a result", 1, "Done\nRAIDGroup not found\n", -17115},
        {"retry text alone", 0, "Request cannot be serviced at this time.  Please try again later\n", -16027},
        {"retry text with one blank", 0, "Request cannot be serviced at this time. Please try again later\n", -16027},
        {"retry text cleared by a later text", 0,
         "Request cannot be serviced at this time. Please try again later\nDuplicate disks were found\n", -16070},
        {"change, unknown line alone", 1, "Working\n", -16027},
        {"modify, unknown line alone", 2, "Working\n", -16027},
        {"modify, first text wins", 2, "Could not set properties: RAIDGroup Not Found\n", -16004},
        {"destroy, clean", 3, "", 0},
        {"destroy, banner alone", 3, "Done\n", -16027},
        {"destroy, banner over a result", 3, "it has luns defined in it\nDone\n", -16027},
        {"destroy, banner before a result", 3, "Done\nit has luns defined in it\n", -17113},
    };
    char disk[] = "0_0_1";
    char *disks[] = {disk};
    T_ZUB_CIL_POOL_PROP verify = unchanged(2);
    T_ZUB_CIL_POOL_PROP props = unchanged(0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // No command words in the rule, so the same output serves whichever operation the case
        // selects.
        fake.set_rules(json::array({{{"stdout", k.out}}}));
        // No case expects 1, so a call that was not made could not pass for a result.
        int rc = 1;
        switch (k.op) {
        case 0:
            rc = ZUB_CilPoolCreate_na(&c, "p", 1, disks, nullptr, 0, nullptr, 0, 0, nullptr);
            break;
        case 1:
            rc = ZUB_CilPoolChange_na(&c, "p", &verify);
            break;
        case 2:
            rc = ZUB_CilPoolModify_na(&c, "p", &props);
            break;
        default:
            rc = ZUB_CilPoolDestroy_na(&c, "p");
            break;
        }
        EXPECT_EQ(k.rc, rc);
    }
}

// The first output line carries words after the known text, so a table text may be just part of a
// line. The second line is unknown: it has to be traced, but it must not disturb the -16139
// already found.
TEST_F(PoolOps, TracesNameTheLineAndTheOperation)
{
    char disk[] = "0_0_1";
    char *disks[] = {disk};
    fake.set_rules(json::array({{{"stdout", "Auto-tiering is not supported on this array\nSomething odd\n"}}}));
    // Has to exist before the call, whose trace lines it collects.
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(-16139, ZUB_CilPoolCreate_na(&c, "p", 1, disks, nullptr, 0, nullptr, 0, 3, nullptr));
    const std::string text = cap.text();
    // Each search proves only that a text is present, not where it stands. On failure the whole
    // captured trace is printed.
    EXPECT_NE(std::string::npos, text.find("Auto-tiering is not supported on this array")) << text;
    EXPECT_NE(std::string::npos, text.find("ZUB_CilPoolCreate_na read the following unknown line:")) << text;
    EXPECT_NE(std::string::npos, text.find("Something odd")) << text;
    EXPECT_NE(std::string::npos, text.find("ZUB_CilPoolCreate_na() failed with status -16139")) << text;
    EXPECT_NE(std::string::npos, text.find("locking dev_info_load_mutex in ZUB_CilPoolCreate_na")) << text;
    EXPECT_NE(std::string::npos, text.find("unlocked dev_info_load_mutex in ZUB_CilPoolCreate_na")) << text;
}

// The test thread holds the mutex while a second thread makes the call. The call must neither
// finish nor start the CLI until the mutex is given back.
TEST_F(PoolOps, HeldDeviceLoadMutexKeepsCreateAndDestroyWaiting)
{
    char disk[] = "0_0_1";
    char *disks[] = {disk};
    for (int op = 0; op < 2; ++op) {
        SCOPED_TRACE(op);
        fake.clear_log();
        // The answer is read after the unlock: a failing text still counts.
        fake.set_rules(json::array({{{"stdout", "Too many parameters\n"}}}));
        // An optional lets the guard be released in the middle of the loop body, while the other
        // thread is still waiting.
        std::optional<zub::cil::DevLoadGuard> hold;
        // Taken before the thread starts; otherwise the call could get the mutex first and finish.
        hold.emplace(nullptr, nullptr);
        std::atomic<bool> done{false};
        std::atomic<int> rc{1};
        std::thread t([&] {
            rc = op == 0 ? ZUB_CilPoolCreate_na(&c, "p", 1, disks, nullptr, 0, nullptr, 0, 0, nullptr)
                         : ZUB_CilPoolDestroy_na(&c, "p");
            done = true;
        });
        // Ends early only if the call finishes, which the next check reports as a failure. The
        // bound is needed because a call that waits as it should will not set done while the guard
        // is held.
        for (int i = 0; i < 20000 && !done; ++i)
            sched_yield();
        EXPECT_FALSE(done.load());
        // The mutex must be taken before the command starts, not merely around the work that
        // follows it.
        EXPECT_TRUE(fake.log().empty());
        // Must come before the join: the thread is waiting for this guard, and joining it first
        // would wait forever.
        hold.reset();
        t.join();
        // Read after the join, when the thread has stored its result. Both operations map "Too
        // many parameters" to -16070.
        EXPECT_EQ(-16070, rc.load());
        EXPECT_EQ(1u, fake.log().size());
    }
    // Change and modify take no lock: they run while the mutex is held.
    fake.clear_log();
    fake.set_rules(json::array({{{"stdout", ""}}}));
    // Held until the end of the test, so both calls below run under it.
    zub::cil::DevLoadGuard hold(nullptr, nullptr);
    T_ZUB_CIL_POOL_PROP verify = unchanged(2);
    T_ZUB_CIL_POOL_PROP props = unchanged(0);
    EXPECT_EQ(0, ZUB_CilPoolChange_na(&c, "p", &verify));
    EXPECT_EQ(0, ZUB_CilPoolModify_na(&c, "p", &props));
    EXPECT_EQ(2u, fake.log().size());
}

} // namespace

#endif
