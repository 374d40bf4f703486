// The frame of the CLI variants and the LUN change family: command lines
// of the builders, the poll discipline, the line loop and the close, each
// variant once through the fake CLI (run through /bin/sh like the real one).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjova_lun_internal.h"
#include "zubjovan_frame_internal.h"

namespace {

using nlohmann::json;
using zub::cil::Line;

// Starts from requests that change nothing, alters single settings, and checks the resulting
// command lines, first straight from the builders and then as the fake CLI receives them. LunOps
// sets one answer at a time with answer(), calls a variant, and reads the logged commands with
// runs(); what it checks are return codes, commands and whether a run polled. Frame goes below the
// variants and hands a small query of its own to op_run, which exposes the line loop, the close
// and the poll bits. The settings of the request and of its attributes are kept in separate
// records.
T_ZUB_CIL_LUN_ATTRIBUTES unchanged_attributes()
{
    T_ZUB_CIL_LUN_ATTRIBUTES a;
    std::memset(&a, 0, sizeof a);
    // Zero is a real value for these fields: cache_flags 0 becomes "-c none" and switch_w 0
    // becomes "-w 0". They therefore need a separate mark for "unchanged". The name, switch_dp and
    // kirn_cache can stay at zero, which adds no switch for them.
    a.cache_flags = a.switch_pf = a.rebuild_priority = a.switch_rt = 0x7FFFFFFF;
    a.switch_t = a.switch_i = a.switch_mp = a.switch_pc = a.switch_pd = a.switch_pm = a.switch_sm = a.switch_w =
        0xFFFFFFFF;
    return a;
}

T_ZUB_CIL_LUN_CHANGE unchanged_request(T_ZUB_CIL_LUN_ATTRIBUTES *a)
{
    T_ZUB_CIL_LUN_CHANGE c;
    std::memset(&c, 0, sizeof c);
    // The request points at the caller's record, so changes made to it later are seen by the
    // builder, and it must outlive the request. Null is allowed and means that there are no
    // attribute changes.
    c.attributes = a;
    c.verify_priority = c.default_owner = c.auto_assign = 0x7FFFFFFF;
    return c;
}

TEST(LunChangeBuilder, SwitchesOfChangedSettingsOnly)
{
    // The owner is translated and not copied: 2 gives "-d 0", 3 gives "-d 1" and 1 gives "-d 2".
    // For the kirn cache, 1 gives "1", 2 gives "0", and 0 leaves the switch out.
    struct Case {
        const char *what;
        // The lambdas capture nothing, so they convert to plain function pointers and the rows can
        // stay a simple array.
        void (*set)(T_ZUB_CIL_LUN_ATTRIBUTES *, T_ZUB_CIL_LUN_CHANGE *);
        const char *line;
    } cases[] = {
        {"nothing", [](T_ZUB_CIL_LUN_ATTRIBUTES *, T_ZUB_CIL_LUN_CHANGE *) {}, "chglun -l 7"},
        {"owner SP B", [](T_ZUB_CIL_LUN_ATTRIBUTES *, T_ZUB_CIL_LUN_CHANGE *c) { c->default_owner = 3; },
         "chglun -l 7 -d 1"},
        {"owner SP A", [](T_ZUB_CIL_LUN_ATTRIBUTES *, T_ZUB_CIL_LUN_CHANGE *c) { c->default_owner = 2; },
         "chglun -l 7 -d 0"},
        {"owner other", [](T_ZUB_CIL_LUN_ATTRIBUTES *, T_ZUB_CIL_LUN_CHANGE *c) { c->default_owner = 1; },
         "chglun -l 7 -d 2"},
        {"kirn cache off", [](T_ZUB_CIL_LUN_ATTRIBUTES *a, T_ZUB_CIL_LUN_CHANGE *) { a->kirn_cache = 2; },
         "chglun -l 7 -kirncache 0"},
        {"kirn cache on", [](T_ZUB_CIL_LUN_ATTRIBUTES *a, T_ZUB_CIL_LUN_CHANGE *) { a->kirn_cache = 1; },
         "chglun -l 7 -kirncache 1"},
        {"kirn cache 0 is no change", [](T_ZUB_CIL_LUN_ATTRIBUTES *a, T_ZUB_CIL_LUN_CHANGE *) { a->kirn_cache = 0; },
         "chglun -l 7"},
        {"every switch in table order",
         [](T_ZUB_CIL_LUN_ATTRIBUTES *a, T_ZUB_CIL_LUN_CHANGE *c) {
             // Keys with a text are looked up: cache flags 3 prints "rw", rebuild priority 2
             // "HIGH" and verify priority 4 "LOW". The other values are printed as numbers, except
             // "-dp", which stands alone. The order of the switches in the expected line is fixed
             // whatever the order of these assignments.
             a->cache_flags = 3;
             a->switch_pf = 1;
             a->rebuild_priority = 2;
             a->switch_rt = 4;
             a->switch_dp = 1;
             a->switch_t = 5;
             a->switch_i = 6;
             a->switch_mp = 7;
             a->switch_pc = 8;
             a->switch_pd = 9;
             a->switch_pm = 10;
             a->switch_sm = 11;
             a->switch_w = 0;
             c->verify_priority = 4;
             c->auto_assign = 1;
         },
         "chglun -l 7 -c rw -pf 1 -r HIGH -rt 4 -dp -t 5 -i 6 -mp 7 -pc 8 -pd 9 -pm 10 -sm 11 -w 0 -v LOW -a 1"},
        {"dp only when 1", [](T_ZUB_CIL_LUN_ATTRIBUTES *a, T_ZUB_CIL_LUN_CHANGE *) { a->switch_dp = 2; },
         "chglun -l 7"},
        // the first row of a value table is a key like any other
        {"caching off", [](T_ZUB_CIL_LUN_ATTRIBUTES *a, T_ZUB_CIL_LUN_CHANGE *) { a->cache_flags = 0; },
         "chglun -l 7 -c none"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Both records are rebuilt for each row, so a setting from one row cannot show up in the
        // next line.
        T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes();
        T_ZUB_CIL_LUN_CHANGE c = unchanged_request(&a);
        k.set(&a, &c);
        Line cmd;
        ASSERT_EQ(0, zub::cil::build_lun_change(7, &c, &cmd));
        EXPECT_EQ(k.line, cmd.shell());
    }
    // Without attributes only the request's own switches count.
    T_ZUB_CIL_LUN_CHANGE c = unchanged_request(nullptr);
    // Here 0 is a value to send, not the mark for "unchanged", so "-a 0" appears.
    c.auto_assign = 0;
    Line cmd;
    ASSERT_EQ(0, zub::cil::build_lun_change(3, &c, &cmd));
    EXPECT_EQ("chglun -l 3 -a 0", cmd.shell());
}

TEST(LunChangeBuilder, KeyWithoutTextIsRefused)
{
    T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes();
    T_ZUB_CIL_LUN_CHANGE c = unchanged_request(&a);
    // No row of the cache table has key 9, and the builder refuses the request instead of leaving
    // the switch out.
    a.cache_flags = 9;
    Line l1;
    EXPECT_EQ(-16070, zub::cil::build_lun_change(7, &c, &l1));
    // Puts the first setting back to "unchanged", so the second refusal can come from the verify
    // priority alone.
    a.cache_flags = 0x7FFFFFFF;
    c.verify_priority = 77;
    Line l2;
    EXPECT_EQ(-16070, zub::cil::build_lun_change(7, &c, &l2));
}

TEST(LunResizeBuilder, ExpandAndShrinkLines)
{
    T_ZUB_CIL_LUN_EXPAND_SIZE es{};
    T_ZUB_CIL_LUN_EXPAND ex{};
    std::strcpy(ex.lun_text, "5");
    // ex keeps pointing at es, so assigning a new es in the loop is enough to change what the
    // builder reads.
    ex.size = &es;
    // Size qualifiers 0, 1 and 4 print as mb, gb and bc, and the shrink below shows 2 as tb.
    // "-sync" appears only when the file-system flag is set too. Qualifier 3 gives -16137, and the
    // line keeps what was built before it, "lun -expand -l 5".
    struct Case {
        const char *what;
        uint32_t q, fs, sync, ign;
        int rc;
        const char *line;
    } cases[] = {
        {"plain", 1, 0, 0, 0, 0, "lun -expand -l 5 -sq gb -capacity 100  -o"},
        {"file system, sync, thresholds", 1, 1, 1, 1, 0,
         "lun -expand -l 5 -sq gb -capacity 100  -enclosedfs -sync -ignoreThresholds -o"},
        {"sync only with a file system", 0, 0, 1, 0, 0, "lun -expand -l 5 -sq mb -capacity 100  -o"},
        {"blocks", 4, 0, 0, 0, 0, "lun -expand -l 5 -sq bc -capacity 100  -o"},
        {"qualifier 3 ends the line", 3, 0, 0, 0, -16137, "lun -expand -l 5"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        es = T_ZUB_CIL_LUN_EXPAND_SIZE{k.q, 100, k.fs, k.sync, k.ign};
        Line cmd;
        EXPECT_EQ(k.rc, zub::cil::build_lun_expand(&ex, &cmd));
        EXPECT_EQ(k.line, cmd.shell());
    }
    // Qualifier 2 with amount 7 gives "-sq tb -shrinkto 7"; the blank at the end is part of the
    // compared text.
    T_ZUB_CIL_LUN_SHRINK_SIZE ss{2, 7};
    T_ZUB_CIL_LUN_SHRINK sh{};
    sh.size = &ss;
    Line no_number;
    EXPECT_EQ(0, zub::cil::build_lun_shrink(&sh, &no_number));
    EXPECT_EQ("chglun -l -sq tb -shrinkto 7 ", no_number.shell());
    std::strcpy(sh.lun_text, "12");
    Line numbered;
    EXPECT_EQ(0, zub::cil::build_lun_shrink(&sh, &numbered));
    EXPECT_EQ("chglun -l 12 -sq tb -shrinkto 7 ", numbered.shell());
}

// Every text of every table is found in the line the CLI prints it in,
// once the reader has packed that line (runs of blanks made one).
TEST(LunMessageTables, EachTextFoundInItsPackedLine)
{
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // The number of tables is not fixed here: lun_change_rows answers null past the last one and
    // ends the loop, so a table added later is covered without a change.
    for (int t = 0;; ++t) {
        size_t n = 0;
        const zub::cil::MsgRow *rows = zub::cil::lun_change_rows(t, &n);
        if (rows == nullptr)
            break;
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(rows[i].text);
            // The tab and the blanks around the text give the reader something to pack, as in real
            // output.
            std::string printed = std::string("  Error:\t") + rows[i].text + "  \n";
            // The stream reads directly from this string, which must stay alive and unchanged
            // until fclose.
            FILE *f = fmemopen(&printed[0], printed.size(), "r");
            ASSERT_NE(nullptr, f);
            int size = 2048, end = 0;
            // The reader receives the addresses of both pointer and size, so the buffer is heap
            // memory, and it is freed through the pointer as it stands after the call.
            char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
            ASSERT_EQ(0, cilGetPackedLineFromStrOrFileDyn2(&c, nullptr, f, &line, &size, &end, 0));
            std::fclose(f);
            int row = zub::cil::op_match(rows, n, line);
            std::free(line);
            // A negative row means that no text matched, so this has to stop the test before rows
            // is indexed with it.
            ASSERT_GE(row, 0);
            // An earlier row may be found first; it then answers the same.
            EXPECT_EQ(rows[i].code, rows[row].code);
        }
    }
}

#ifdef FAKECLI_PATH

class LunOps : public ciltest::FakeCliOps {
protected:
    // Packed revision, one byte per part: 0x072100 is 7.33.0, as 0x21 is 33.
    LunOps() : FakeCliOps(0x072100) {}
    static std::vector<std::string> words(const char *text) { return ciltest::split(text); }
    void answer(const json &rule) { fake.set_rules(json::array({rule})); }
};

TEST_F(LunOps, TrespassForms)
{
    // Kinds 0 and 2 ignore the number, while 1 and 3 print it. The RAID-group form runs on model 5
    // and is refused with -16094 on models 1, 9 and 20. Kinds outside 0 to 3 give -16070.
    struct Case {
        int kind;
        uint32_t number;
        int32_t model;
        int rc;
        const char *command; // nullptr: nothing runs
    } cases[] = {
        {0, 0, 5, 0, "trespass all"},   {1, 12, 5, 0, "trespass lun 12"}, {2, 0, 5, 0, "trespass mine"},
        {3, 4, 5, 0, "trespass rg 4"},  {3, 4, 1, -16094, nullptr},       {3, 4, 20, -16094, nullptr},
        {3, 4, 9, -16094, nullptr},     {4, 1, 5, -16070, nullptr},       {-1, 1, 5, -16070, nullptr},
    };
    answer({{"program", "tambcli"}, {"stdout", ""}});
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + "/" + std::to_string(k.model));
        // runs() reads the whole log, so it is emptied to leave just the command of this row.
        fake.clear_log();
        c.model = k.model;
        EXPECT_EQ(k.rc, ZUB_CilLunTrespass_na(&c, k.kind, k.number));
        auto r = runs();
        if (k.command == nullptr) {
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(1u, r.size());
            EXPECT_EQ(words(k.command), r[0]);
        }
    }
}

TEST_F(LunOps, AnswersOfEachVariant)
{
    T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes();
    T_ZUB_CIL_LUN_CHANGE change = unchanged_request(&a);
    T_ZUB_CIL_LUN_EXPAND_SIZE es{1, 100, 0, 0, 0};
    T_ZUB_CIL_LUN_EXPAND ex{};
    std::strcpy(ex.lun_text, "5");
    ex.size = &es;
    T_ZUB_CIL_LUN_SHRINK_SIZE ss{1, 50};
    T_ZUB_CIL_LUN_SHRINK sh{};
    std::strcpy(sh.lun_text, "5");
    sh.size = &ss;

    enum Op { change_op, expand_op, shrink_op, trespass_op, clear_op };
    // Gives the five functions one shape, so that a table row can name an operation. The records
    // are captured by reference and shared by the rows.
    auto call = [&](Op op) {
        switch (op) {
        case change_op:
            return ZUB_CilLunChange_na(&c, 7, &change, 0);
        case expand_op:
            return ZUB_CilLunExpand_na(&c, &ex);
        case shrink_op:
            return ZUB_CilLunShrink_na(&c, &sh);
        case trespass_op:
            return ZUB_CilLunTrespass_na(&c, 1, 7);
        default:
            return ZUB_CilClearLunCache_na(&c, 0xFFFFFFFFu);
        }
    };
    // The same text can mean different codes: "LUN does not exist" is -16048 for a change and
    // -16085 for a trespass. An unknown line fails an expand with -16027 but leaves a shrink at 0,
    // and after a recognised line the expand keeps the earlier code, here -16019. Death by signal
    // is an error for both, while a non-zero exit code with no output is not one for the expand.
    struct Case {
        const char *what;
        Op op;
        json rule;
        int rc;
    } cases[] = {
        {"change: no LUN", change_op, {{"stdout", "LUN does not exist\n"}}, -16048},
        {"trespass: no LUN", trespass_op, {{"stdout", "LUN does not exist\n"}}, -16085},
        {"change: not bound", change_op, {{"stdout", "Unit not bound\n"}}, -16113},
        {"trespass: wrong SP", trespass_op,
         {{"stdout", "This command must be issued from the SP that the LUN will trespass to\n"}}, -16061},
        {"clear: nothing dirty", clear_op,
         {{"stdout", "This lun does not have LUN cache dirty condition.  No operation is done.\n"}}, -17047},
        {"clear: no access", clear_op, {{"stdout", "Cannot access device\n"}}, -16071},
        {"expand: pool short", expand_op, {{"stdout", "Error: insufficient free space in the pool\n"}}, -17131},
        {"expand: shutdown", expand_op, {{"stdout", "LUN is in Shutdown state\n"}}, -16027},
        {"expand: unknown line", expand_op, {{"stdout", "something new\n"}}, -16027},
        {"expand: unknown after a result", expand_op, {{"stdout", "LUN is consumed\nsomething new\n"}}, -16019},
        {"expand: clean but killed", expand_op, {{"stdout", ""}, {"signal", "SEGV"}}, -16027},
        {"expand: exit code alone", expand_op, {{"stdout", ""}, {"exit", 3}}, 0},
        {"shrink: later row wins", shrink_op, {{"stdout", "LUN is private and LUN is consumed\n"}}, -16019},
        {"shrink: expanding ends the line", shrink_op,
         {{"stdout", "LUN is in Expanding state, LUN is consumed\n"}}, -16027},
        {"shrink: last line without its end", shrink_op, {{"stdout", "LUN capacity cannot be zero"}}, -16023},
        {"shrink: unknown line", shrink_op, {{"stdout", "something new\n"}}, 0},
        {"shrink: clean but killed", shrink_op, {{"stdout", ""}, {"signal", "SEGV"}}, -16027},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Works on a copy because the rows are const; the program name is added here so that the
        // table need not repeat it.
        json rule = k.rule;
        rule["program"] = "tambcli";
        answer(rule);
        EXPECT_EQ(k.rc, call(k.op));
    }
}

TEST_F(LunOps, CommandsAsTheCliGetsThem)
{
    answer({{"program", "tambcli"}, {"stdout", ""}});
    T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes();
    std::strcpy(a.name, "db");
    T_ZUB_CIL_LUN_CHANGE change = unchanged_request(&a);
    EXPECT_EQ(0, ZUB_CilLunChange_na(&c, 7, &change, 0));
    T_ZUB_CIL_LUN_EXPAND_SIZE es{1, 100, 1, 1, 1};
    T_ZUB_CIL_LUN_EXPAND ex{};
    std::strcpy(ex.lun_text, "5");
    ex.size = &es;
    EXPECT_EQ(0, ZUB_CilLunExpand_na(&c, &ex));
    es.size_qualifier = 3; // traced; the partial line still runs
    EXPECT_EQ(0, ZUB_CilLunExpand_na(&c, &ex));
    T_ZUB_CIL_LUN_SHRINK_SIZE ss{0, 50};
    T_ZUB_CIL_LUN_SHRINK sh{};
    std::strcpy(sh.lun_text, "5");
    sh.size = &ss;
    EXPECT_EQ(0, ZUB_CilLunShrink_na(&c, &sh));
    // 0xFFFFFFFF stands for no particular LUN and leaves the number out of the command, while 12
    // is placed before "-clear".
    EXPECT_EQ(0, ZUB_CilClearLunCache_na(&c, 0xFFFFFFFFu));
    EXPECT_EQ(0, ZUB_CilClearLunCache_na(&c, 12));
    std::vector<bool> no_poll;
    // Collects one flag per run beside the commands; true means that the run was told not to poll.
    auto r = runs(&no_poll);
    // These are the words after the shell has split the line, so the doubled blank behind the
    // capacity is gone.
    const std::vector<std::vector<std::string>> want = {
        {"chglun", "-l", "7", "-name", "db"},
        words("lun -expand -l 5 -sq gb -capacity 100 -enclosedfs -sync -ignoreThresholds -o"),
        words("lun -expand -l 5"),
        words("chglun -l 5 -sq mb -shrinkto 50"),
        words("luncache -clear -o"),
        words("luncache 12 -clear -o"),
    };
    EXPECT_EQ(want, r);
    // Changes always poll.
    EXPECT_EQ(std::vector<bool>(want.size(), false), no_poll);
}

TEST_F(LunOps, NamesArriveAsOneWord)
{
    answer({{"program", "tambcli"}, {"stdout", ""}});
    // This file would come into being if the shell ran one of the two names that contain a touch
    // command.
    const std::string planted = fake.path("P");
    const std::string touch = "x$(touch " + planted + ")";
    const std::string names[] = {"a\"b", "a'b", touch, "a b;c", "`touch " + planted + "`"};
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        fake.clear_log();
        T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes();
        // The record was zeroed and one byte is held back, so the name stays terminated.
        std::strncpy(a.name, n.c_str(), sizeof a.name - 1);
        T_ZUB_CIL_LUN_CHANGE change = unchanged_request(&a);
        EXPECT_EQ(0, ZUB_CilLunChange_na(&c, 7, &change, 0));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        // The name must reach the program as a single argument with its quotes, blanks and
        // semicolon intact.
        EXPECT_EQ((std::vector<std::string>{"chglun", "-l", "7", "-name", n}), r[0]);
    }
    // A non-zero answer from access() means that the file does not exist, so neither substitution
    // was carried out.
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));
}

TEST_F(LunOps, RefusalsRunNothing)
{
    answer({{"program", "tambcli"}, {"stdout", ""}});
    T_ZUB_CIL_LUN_EXPAND ex{};
    // The LUN text has to begin with a digit; "x5" is refused before a command is started.
    std::strcpy(ex.lun_text, "x5");
    T_ZUB_CIL_LUN_EXPAND_SIZE es{1, 100, 0, 0, 0};
    ex.size = &es;
    T_ZUB_CIL_LUN_SHRINK sh{};
    T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes();
    // Priority 99 has no text in its table, which makes this request fail in the builder with
    // -16070.
    a.rebuild_priority = 99;
    T_ZUB_CIL_LUN_CHANGE change = unchanged_request(&a);
    EXPECT_EQ(-16015, ZUB_CilLunChange_na(&c, 7, nullptr, 0));
    EXPECT_EQ(-16070, ZUB_CilLunChange_na(&c, 7, &change, 0));
    EXPECT_EQ(-16015, ZUB_CilLunExpand_na(&c, nullptr));
    EXPECT_EQ(-16015, ZUB_CilLunExpand_na(&c, &ex)); // text without a leading digit
    EXPECT_EQ(-16015, ZUB_CilLunShrink_na(&c, &sh)); // no size record
    // From here on the clear is refused for a different reason each time: first the array
    // revision, then, with the revision restored, the CLI version. CLI 6.17.0 gives -16016,
    // whereas 6.0.0 is too old for the trespass as well and gives -16117.
    c.array_revision = 0x061105;                     // 6.17.5
    EXPECT_EQ(-16016, ZUB_CilClearLunCache_na(&c, 0xFFFFFFFFu));
    c.array_revision = 0x072100;
    std::strcpy(version, "6.17.0");
    EXPECT_EQ(-16016, ZUB_CilClearLunCache_na(&c, 12));
    std::strcpy(version, "6.0.0");
    EXPECT_EQ(-16117, ZUB_CilClearLunCache_na(&c, 12));
    EXPECT_EQ(-16117, ZUB_CilLunTrespass_na(&c, 0, 0));
    std::strcpy(version, "7.29.0");
    // A process-wide switch that is checked before the request: the change with priority 99 now
    // answers -114 and not -16070. It has to be set back to 0, or later calls in this program
    // would be refused too.
    disable_all_functions = 1;
    EXPECT_EQ(-114, ZUB_CilLunTrespass_na(&c, 0, 0));
    EXPECT_EQ(-114, ZUB_CilLunChange_na(&c, 7, &change, 0));
    disable_all_functions = 0;
    // Index 2 lies outside the two SPs, 0 and 1. The call must stop before it touches the poll
    // requests, which is why both are set to 7 first.
    c.sp_index = 2;
    c.poll_request[0] = c.poll_request[1] = 7;
    EXPECT_EQ(-112, ZUB_CilLunTrespass_na(&c, 0, 0));
    EXPECT_EQ(7, c.poll_request[0]);
    EXPECT_EQ(7, c.poll_request[1]);
    // Covers the whole test: none of the refusals above started a process.
    EXPECT_TRUE(fake.log().empty());
}

// The frame's line loop and close, over a query of group 0 run through
// the frame directly.
class Frame : public LunOps {
protected:
    // A single known text, so any other line, apart from the "Error:" ones, counts as unknown to
    // the loop.
    static constexpr zub::cil::MsgRow kRows[] = {{"Known failure", -16071, zub::cil::msg_code}};
    // Describes a query of group 0, whose poll is recorded in bit 0 of the word for the SP in use.
    zub::cil::OpDesc query()
    {
        zub::cil::OpDesc op;
        op.name = "ZUB_CilTestQuery_na";
        op.poll = zub::cil::Poll::query;
        op.group = 0;
        op.rows = kRows;
        op.row_count = 1;
        return op;
    }
    int run_query()
    {
        Line cmd;
        cmd.lit("getlun");
        return zub::cil::op_run(&c, query(), cmd);
    }
};
// Before C++17 a static constexpr array whose address is taken, as query() does, needs this
// definition outside the class.
constexpr zub::cil::MsgRow Frame::kRows[];

TEST_F(Frame, LineLoopAndClose)
{
    // The known text sits behind 5000 other characters, so it is matched without any unknown-line
    // trace only if the line is read as one piece.
    const std::string long_line = std::string(5000, 'x') + " Known failure";
    // An "Error:" line replaces an earlier own code: -16071 becomes -16027. Of the signals, 11 and
    // 6 have codes of their own, while signal 9 and a plain exit code leave the answer at 0.
    struct Case {
        const char *what;
        json rule;
        int rc;
        int unknown_traces; // -1: the shell's own report of the signal may come through
    } cases[] = {
        {"empty output", {{"stdout", ""}}, 0, 0},
        {"own text", {{"stdout", "Known failure\n"}}, -16071, 0},
        {"Error: alone", {{"stdout", "Error: something\n"}}, -16027, 0},
        {"own text then Error:", {{"stdout", "Known failure\nError: more\n"}}, -16027, 0},
        {"unknown line", {{"stdout", "nobody knows this\n"}}, 0, 1},
        {"a 5000-character line whole", {{"stdout", long_line + "\n"}}, -16071, 0},
        {"signal 11", {{"stdout", ""}, {"signal", "SEGV"}}, -16052, -1},
        {"signal 6", {{"stdout", ""}, {"signal", "ABRT"}}, -17118, -1},
        {"signal 9", {{"stdout", ""}, {"signal", "KILL"}}, 0, -1},
        {"exit 3 alone", {{"stdout", ""}, {"exit", 3}}, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        json rule = k.rule;
        rule["program"] = "tambcli";
        answer(rule);
        // Created before the run and once per row, so the text it holds belongs to this row alone.
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(k.rc, run_query());
        const std::string t = cap.text();
        size_t n = 0;
        // Each search resumes one character after the last hit, so every occurrence is counted
        // once and npos ends the loop.
        for (size_t at = t.find("ZUB_CilTestQuery_na read the following unknown line:"); at != std::string::npos;
             at = t.find("ZUB_CilTestQuery_na read the following unknown line:", at + 1))
            ++n;
        if (k.unknown_traces >= 0) {
            EXPECT_EQ(static_cast<size_t>(k.unknown_traces), n) << t;
        }
        if (k.unknown_traces > 0) {
            EXPECT_NE(std::string::npos, t.find("nobody knows this"));
        }
    }
}

TEST_F(Frame, QueryPollsOncePerGroupAndSp)
{
    answer({{"program", "tambcli"}, {"stdout", ""}});
    // Attaching the poll words is what allows the frame to remember a poll between calls.
    c.polled = polled;
    ASSERT_EQ(0, run_query()); // SP A: polls
    ASSERT_EQ(0, run_query()); // SP A: no poll
    c.sp_index = 1;
    ASSERT_EQ(0, run_query()); // SP B: polls once
    ASSERT_EQ(0, run_query());
    c.sp_index = 0;
    ASSERT_EQ(0, ZUB_CilLunTrespass_na(&c, 0, 0)); // a change polls whatever the bits
    ASSERT_EQ(0, run_query());                    // and the next query does not
    std::vector<bool> no_poll;
    runs(&no_poll);
    // In order: SP A polls and then does not, SP B polls and then does not, the trespass polls
    // although SP A's bit is set, and the last query does not.
    EXPECT_EQ((std::vector<bool>{false, true, false, true, false, true}), no_poll);
    // One word per SP, each with bit 0 set for group 0.
    EXPECT_EQ(0x1u, polled[0]);
    EXPECT_EQ(0x1u, polled[1]);

    // Without poll words every query polls and nothing is recorded.
    fake.clear_log();
    c.polled = nullptr;
    ASSERT_EQ(0, run_query());
    ASSERT_EQ(0, run_query());
    // Emptied so that only the flags of the two runs since clear_log() are compared.
    no_poll.clear();
    runs(&no_poll);
    EXPECT_EQ((std::vector<bool>{false, false}), no_poll);
}

TEST_F(Frame, RunnerFailureLeavesNoBit)
{
    c.polled = polled;
    // With neither a path nor a function to find one, the run fails before a process exists. The
    // bit must stay clear, as a set bit would make the next query skip a poll that never took
    // place.
    c.classic_cli_path = nullptr;
    c.find_cli = nullptr;
    EXPECT_EQ(-16340, run_query());
    EXPECT_EQ(0u, polled[0]);
}

TEST_F(Frame, TwoThreadsOnOneBlock)
{
    answer({{"program", "tambcli"}, {"stdout", "Known failure\n"}});
    c.polled = polled;
    QEM_RWLOCK locks[ZUB_CIL_LOCKS];
    for (auto &l : locks)
        ASSERT_EQ(0, qemRWlockInitF(&l, __FILE__, __LINE__));
    // Both threads share one control block, so the poll words they read and set are guarded by
    // these locks. The locks live on this stack frame and must outlast both threads.
    c.locks = locks;
    // The workers only count mismatches, and the main thread checks the total after the joins; the
    // counter is atomic because both may add to it at once.
    std::atomic<int> bad{0};
    auto worker = [&] {
        for (int i = 0; i < 4; ++i)
            if (run_query() != -16071)
                ++bad;
    };
    std::thread t1(worker), t2(worker);
    t1.join();
    t2.join();
    EXPECT_EQ(0, bad.load());
    // Two threads with four queries each: no run may be lost, whichever thread polled first.
    EXPECT_EQ(8u, fake.log().size());
    EXPECT_EQ(0x1u, polled[0]);
    // Comes after both joins, since a lock must not be destroyed while a thread may still hold it.
    for (auto &l : locks)
        qemRWlockDestroy(&l);
}

#endif // FAKECLI_PATH

} // namespace
