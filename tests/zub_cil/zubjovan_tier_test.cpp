// Auto-tiering: the day-mask helpers, the relocation date as local time
// (python3 mktime as the oracle), the command lines, the information parse
// and the settings and relocation controls through the fake CLI.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cil_listings.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "oracle.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjovau_tier_internal.h"

namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

constexpr const auto &kInfo = inqsupport::kCilTierInfo;

using ciltest::Zone;

// time.mktime of the fields with the daylight-saving flag of now, in the zone.
int64_t python_mktime(const char *tz, int y, int mo, int d, int h, int mi)
{
    char cmd[512];
    // The expected value depends on the day of the run: the zone rule puts 30 April in summer
    // time, yet the flag passed is today's. In the CET zone 22:00 comes out as 20:00 UTC in a
    // summer run and 21:00 UTC in a winter one, so the number is worked out at run time.
    std::snprintf(cmd, sizeof cmd,
                  "TZ='%s' python3 -c 'import time; t=time.localtime(); "
                  "print(int(time.mktime((%d,%d,%d,%d,%d,0,0,0,t.tm_isdst))))'",
                  tz, y, mo, d, h, mi);
    return std::strtoll(inqsupport::oracle_output(cmd).c_str(), nullptr, 10);
}

TEST(AutoTierDays, MaskToNamesAndBack)
{
    // Bit 0 is Sunday and bit 6 Saturday, and a blank goes before each name, the first included.
    // 0x22 has bits 1 and 5 set and so gives " Mon Fri".
    struct {
        uint32_t mask;
        const char *text;
    } const to_text[] = {
        {0x22, " Mon Fri"},
        {0x7F, " Sun Mon Tue Wed Thu Fri Sat"},
        {0x01, " Sun"},
        {0x40, " Sat"},
        {0x00, ""},
    };
    for (const auto &k : to_text) {
        char buf[64] = {};
        EXPECT_EQ(0, cilStringScheduleDays(k.mask, buf));
        EXPECT_STREQ(k.text, buf) << k.mask;
    }
    // Three letters are enough and need no blank around them: "Sunday" counts as Sun, and "SatSun"
    // gives 0x40 + 0x01 = 0x41. Case matters, since "mon wed" gives 0. "Mon Wed Fri" is 0x02 +
    // 0x08 + 0x20 = 0x2A.
    struct {
        const char *text;
        uint32_t mask;
    } const to_mask[] = {
        {"Mon Wed Fri", 0x2A}, {"Sunday", 0x01}, {"", 0}, {"Mon Tue Wed Thu Fri", 0x3E},
        {"mon wed", 0},        {"SatSun", 0x41},
    };
    for (const auto &k : to_mask)
        EXPECT_EQ(k.mask, jova_parse_schedule_days(k.text)) << k.text;
}

TEST(AutoTierDates, RelocationTimeIsLocalTime)
{
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    // POSIX zone strings count westward, so CET-1 is one hour ahead of UTC. Its rule runs summer
    // time from the last Sunday of March to the last Sunday of October, which takes in the date
    // under test.
    for (const char *tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(tz);
        Zone z(tz);
        uint64_t t = 0;
        zub::cil::at_relocation_time("04/30/13 22:00", &t);
        EXPECT_EQ(static_cast<uint64_t>(python_mktime(tz, 2013, 4, 30, 22, 0)), t);
        uint64_t kept = 0;
        zub::cil::at_relocation_time("04/30/13", &kept);
        EXPECT_EQ(0u, kept);
    }
    // A fixed number checks the same conversion without the oracle. 30 April 2013 is day 15825 of
    // the epoch, and 15825 x 86400 + 22 x 3600 = 1367359200.
    Zone utc("UTC0");
    uint64_t t = 0;
    zub::cil::at_relocation_time("04/30/13 22:00", &t);
    EXPECT_EQ(1367359200u, t);
}

TEST(AutoTierLines, ScheduleModifyAndInformation)
{
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // One byte for each part of the revision: 0x072000 is 7.32.0, as 0x20 is 32.
    c.array_revision = 0x072000;
    // An option is left out when its fields are zero. A time counts as given when its hour or its
    // minute is set, so 0 and 7 become -startTime 00:07 while 0 and 0 add nothing. The second
    // blank after -day is the one the day helper puts before the first name.
    struct {
        uint32_t mask;
        int sh, sm, dh, dm;
        const char *line;
    } const modify[] = {
        {0, 0, 0, 0, 0, "autoTiering -schedule -modify -o"},
        {0x22, 9, 5, 8, 0, "autoTiering -schedule -modify -day  Mon Fri -startTime 09:05 -duration 08:00 -o"},
        {0x7F, 0, 0, 0, 30, "autoTiering -schedule -modify -day  Sun Mon Tue Wed Thu Fri Sat -duration 00:30 -o"},
        {0, 0, 7, 0, 0, "autoTiering -schedule -modify -startTime 00:07 -o"},
    };
    for (const auto &k : modify) {
        T_ZUB_CIL_AT_SCHEDULE_SET s{};
        s.day_mask = k.mask;
        s.start_hour = k.sh;
        s.start_minute = k.sm;
        s.duration_hours = k.dh;
        s.duration_minutes = k.dm;
        zub::cil::Line cmd;
        zub::cil::build_schedule_modify(&c, &s, &cmd);
        EXPECT_EQ(k.line, cmd.shell());
    }
    {
        // The provider interface at 6.26.0 carries the offset after the start time.
        Zone z("CET-1CEST,M3.5.0,M10.5.0/3");
        T_ZUB_CCB p = c;
        p.interface_mask = 2;
        p.array_revision = 0x061A00;
        T_ZUB_CIL_AT_SCHEDULE_SET s{};
        s.start_hour = 22;
        zub::cil::Line cmd;
        zub::cil::build_schedule_modify(&p, &s, &cmd);
        // 60 is expected whatever the season of the run, although the zone has summer time, so the
        // offset has to be that of standard time.
        EXPECT_EQ("autoTiering -schedule -modify -startTime 22:00 -GMTOFF 60 -o", cmd.shell());
        zub::cil::Line info;
        zub::cil::build_autotier_info(&p, &info);
        EXPECT_EQ("autotiering -info -state -rate -schedule -opstatus -GMTOFF 60", info.shell());
    }
    struct {
        uint32_t revision;
        const char *core;
        const char *line;
    } const info[] = {
        {0x072000, "7.33.1.0", "autotiering -info -state -rate -schedule -opstatus -loadBalance"},
        {0x071FFF, "7.33.1.0", "autotiering -info -state -rate -schedule -opstatus"},
        {0x072000, "5.320.0.4", "autotiering -info -state -rate -schedule -opstatus"},
        {0x072000, "5.33.0.5", "autotiering -info -state -rate -schedule -opstatus"},
        {0x072000, "5.320.0.5", "autotiering -info -state -rate -schedule -opstatus -loadBalance"},
        {0x072000, "7.33.1", "autotiering -info -state -rate -schedule -opstatus"},
    };
    for (const auto &k : info) {
        c.array_revision = k.revision;
        std::snprintf(c.array_revision_text, sizeof c.array_revision_text, "%s", k.core);
        zub::cil::Line cmd;
        zub::cil::build_autotier_info(&c, &cmd);
        EXPECT_EQ(k.line, cmd.shell()) << k.core;
    }
}

#ifdef FAKECLI_PATH

// Runs the public calls against the fake CLI. A test sets the answer first, makes the call, then
// checks the return code and reads the command back from the log.
class AutoTierOps : public ciltest::FakeCliOps {
protected:
    AutoTierOps() : FakeCliOps(0x071F00) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        c.polled = polled;
        answer("");
    }
    // The rule names neither a program nor arguments, so one text answers whichever command a test
    // runs. SettingAnswers relies on this to put the same line before four different calls.
    void answer(const std::string &out) { fake.set_rules(json::array({{{"stdout", out}}})); }
    // *rec is written on failure as well, and is null unless the call stored a record. A record
    // handed back goes to ZUB_CilAutoTierInfoFree when the test is done with it.
    int info(T_ZUB_CIL_AUTOTIER **rec)
    {
        void *p = nullptr;
        const int rc = ZUB_CilAutoTierInfo_na(&c, &p);
        *rec = static_cast<T_ZUB_CIL_AUTOTIER *>(p);
        return rc;
    }
};

TEST_F(AutoTierOps, InformationRecord)
{
    // The relocation times are read as local time, so the two epoch values below hold only while
    // the zone is UTC.
    Zone z("UTC0");
    answer(kInfo);
    T_ZUB_CIL_AUTOTIER *r = nullptr;
    ASSERT_EQ(0, info(&r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2u, r->state);
    EXPECT_EQ(3u, r->relocation_rate); // the rate before the pool line
    ASSERT_EQ(1u, r->schedule_count);
    const T_ZUB_CIL_AT_SCHEDULE &s = r->schedules[0];
    EXPECT_STREQ("Default Schedule", s.name);
    EXPECT_EQ(1u, s.state);
    EXPECT_EQ(1u, s.default_flag);
    EXPECT_EQ(0x3Eu, s.day_mask);
    EXPECT_EQ(22u, s.start_hour);
    EXPECT_EQ(0u, s.start_minute);
    EXPECT_EQ(6u, s.stop_hour);
    EXPECT_EQ(0u, s.stop_minute);
    EXPECT_EQ(28800u, s.duration);
    ASSERT_EQ(2u, s.pool_count);
    EXPECT_STREQ("Pool 0", s.pool_names[0]);
    EXPECT_STREQ("Pool 1", s.pool_names[1]);
    // The schedule names two pools while the record has details for one, so the two counts must
    // not be taken for each other.
    ASSERT_EQ(1u, r->pool_count);
    const T_ZUB_CIL_AT_POOL &p = r->pools[0];
    EXPECT_STREQ("Pool 0", p.name);
    EXPECT_EQ(0u, p.pool_id);
    EXPECT_EQ(1367359200u, p.relocation_start);
    EXPECT_EQ(1367388000u, p.relocation_stop);
    EXPECT_EQ(3u, p.relocation_status);
    EXPECT_EQ(3u, p.relocation_type);
    EXPECT_EQ(4u, p.relocation_rate); // the rate after the pool line
    EXPECT_EQ(3145728u, p.data_to_move_up);
    EXPECT_EQ(0u, p.data_to_move_down);
    EXPECT_EQ(0u, p.data_to_move_within);
    EXPECT_EQ(21495808u, p.data_moved);
    EXPECT_EQ(9000u, p.schedule_remaining);
    EXPECT_EQ(0, ZUB_CilAutoTierInfoFree(&c, r));

    auto w = runs();
    ASSERT_EQ(1u, w.size());
    EXPECT_EQ(inqsupport::blank_words("autotiering -info -state -rate -schedule -opstatus"), w[0]);
}

TEST_F(AutoTierOps, InformationVariants)
{
    // Lines before their opening line have nowhere to go; two schedules,
    // "None" pools and the duration forms.
    answer("Relocation Rate:  Low\n"
           "Schedule Days:  Sun\n"
           "Storage Pool ID:  4\n"
           "Auto-Tiering State:  Paused\n"
           "Relocation Rate:  High\n"
           "Schedule Name:  Nightly\n"
           "Schedule Duration:  8 hours 30 minutes\n"
           "Storage Pools:  None\n"
           "Schedule Name:  Short\n"
           "Schedule Duration:  45 minutes\n"
           "Storage Pools:  Pool 7\n"
           "Schedule Start Time:  7\n");
    T_ZUB_CIL_AUTOTIER *r = nullptr;
    ASSERT_EQ(0, info(&r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(4u, r->state);
    EXPECT_EQ(4u, r->relocation_rate);
    ASSERT_EQ(2u, r->schedule_count);
    EXPECT_STREQ("Nightly", r->schedules[0].name);
    EXPECT_EQ(0u, r->schedules[0].day_mask);
    // 8 x 3600 + 30 x 60 = 30600 seconds; the form with minutes alone gives 45 x 60 = 2700.
    EXPECT_EQ(30600u, r->schedules[0].duration);
    EXPECT_EQ(0u, r->schedules[0].pool_count);
    // "None" is not stored as a pool of that name: the list stays null, so code that walks it must
    // go by pool_count.
    EXPECT_EQ(nullptr, r->schedules[0].pool_names);
    EXPECT_EQ(2700u, r->schedules[1].duration);
    ASSERT_EQ(1u, r->schedules[1].pool_count);
    EXPECT_STREQ("Pool 7", r->schedules[1].pool_names[0]);
    EXPECT_EQ(0u, r->schedules[1].start_hour); // one number alone is not stored
    EXPECT_EQ(0u, r->pool_count);
    ZUB_CilAutoTierInfoFree(&c, r);

    // An error wins over whatever was parsed before it: the first and last rows open with a valid
    // state line and still give a failure and no record. The pool ID has more digits than 64 bits
    // can hold, and it fails the whole listing instead of being cut to a wrong number.
    struct {
        const char *what, *out;
        int rc;
    } const fails[] = {
        {"secure client", "Auto-Tiering State:  Enabled\nnew secure CLI client is required\n", -16895},
        {"not supported", "Auto-tiering is not supported\n", -16895},
        {"feature missing", "Auto-tiering feature not found\n", -16139},
        {"no system", "Unable to obtain storage system information\n", -16000},
        {"bad pool ID", "Auto-Tiering State:  Enabled\nStorage Pool Name:  P\nStorage Pool ID:  99999999999999999999999\n",
         -16000},
    };
    for (const auto &k : fails) {
        SCOPED_TRACE(k.what);
        answer(k.out);
        r = reinterpret_cast<T_ZUB_CIL_AUTOTIER *>(&c); // set to none first
        EXPECT_EQ(k.rc, info(&r));
        EXPECT_EQ(nullptr, r);
    }
    answer("nothing of interest\n");
    r = nullptr;
    // Success does not promise a record. A caller has to test the pointer as well as the return
    // code before reading a field.
    EXPECT_EQ(0, info(&r));
    EXPECT_EQ(nullptr, r); // no state line: no record
}

TEST_F(AutoTierOps, InformationPollsOncePerSp)
{
    answer(kInfo);
    for (int i = 0; i < 2; ++i) {
        T_ZUB_CIL_AUTOTIER *r = nullptr;
        ASSERT_EQ(0, info(&r));
        ZUB_CilAutoTierInfoFree(&c, r);
    }
    std::vector<bool> np;
    runs(&np);
    ASSERT_EQ(2u, np.size());
    EXPECT_FALSE(np[0]);
    EXPECT_TRUE(np[1]);
    // The first call leaves this bit in polled and the second finds it there and skips the poll.
    // The mark outlives the record, which was freed in between.
    EXPECT_EQ(0x800000u, polled[0]);
}

TEST_F(AutoTierOps, SettingCommands)
{
    enum Op { rate_set, state_set, modify };
    // Rates map to words, 2 to Low and 3 to Medium. 9 has no word and is refused before a command
    // runs.
    struct {
        const char *what;
        Op op;
        uint32_t value; // rate, state or day mask
        int rc;
        const char *command; // nullptr: nothing runs
    } const cases[] = {
        {"rate Medium", rate_set, 3, 0, "autoTiering -relocation -setRate -rate Medium -o"},
        {"rate Low", rate_set, 2, 0, "autoTiering -relocation -setRate -rate Low -o"},
        {"rate without a word", rate_set, 9, -16070, nullptr},
        {"enable", state_set, 1, 0, "autoTiering -schedule -enable -o"},
        {"disable", state_set, 2, 0, "autoTiering -schedule -disable -o"},
        {"state 3", state_set, 3, 0, "autoTiering -schedule"},
        {"modify nothing", modify, 0, 0, "autoTiering -schedule -modify -o"},
        {"modify days", modify, 0x22, 0, "autoTiering -schedule -modify -day Mon Fri -o"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        T_ZUB_CIL_AT_SCHEDULE_SET s{};
        int rc = 0;
        switch (k.op) {
        case rate_set:
            rc = ZUB_CilAutoTierRelocRateSet_na(&c, k.value);
            break;
        case state_set:
            s.state = k.value;
            rc = ZUB_CilAutoTierSchdlStSet_na(&c, &s);
            break;
        case modify:
            s.day_mask = k.value;
            rc = ZUB_CilAutoTierSchdlModify_na(&c, &s);
            break;
        }
        EXPECT_EQ(k.rc, rc);
        std::vector<bool> np;
        auto w = runs(&np);
        if (k.command == nullptr) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(inqsupport::blank_words(k.command), w[0]);
            EXPECT_FALSE(np[0]); // both poll flags set
        }
    }
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilAutoTierSchdlStSet_na(&c, nullptr));
    EXPECT_EQ(-16015, ZUB_CilAutoTierSchdlModify_na(&c, nullptr));
    EXPECT_TRUE(runs().empty());
    // The version gate refuses before anything runs.
    char old[] = "6.0.0";
    // The version is set already, so it is not asked of the CLI, and 6.0.0 falls below the 6.1
    // that the gate wants.
    c.cli_version = old;
    T_ZUB_CIL_AT_SCHEDULE_SET s{};
    int32_t rate = -1;
    EXPECT_EQ(-16117, ZUB_CilAutoTierSchdlModify_na(&c, &s));
    EXPECT_EQ(-16117, ZUB_CilAutoTierRelocRateGet_na(&c, &rate));
    EXPECT_TRUE(runs().empty());
}

TEST_F(AutoTierOps, SettingAnswers)
{
    // The columns hold what the four calls make of the same line; 0 means that the call does not
    // take the text as an error. The schedule limit fails a state change with -17123 and passes
    // the other three, so the calls cannot share one table of texts.
    struct {
        const char *line;
        int rate_get, rate_set, state_set, modify;
    } const cases[] = {
        {"Auto-Tiering Feature is not installed", -16139, -16139, -16139, -16139},
        {"Invalid parameter. Check rate value", -16070, -16070, 0, -16004},
        {"Maximum number of schedules reached", 0, 0, -17123, 0},
        {"Could not locate the corresponding schedule", 0, 0, -16004, -16004},
        {"Error (0x71660001)", -17138, -17138, -17138, -17138},
        {"Too few parameters", -16070, -16070, 0, -16070},
        {"At least one out of the following options should be specified", 0, -16004, 0, -16004},
        {"The default Auto-Tiering schedule cannot be deleted", 0, 0, 0, -17138},
        {"add pools to schedule partially succeeded", 0, 0, 0, -17139},
        {"Database write not allowed. Version mismatch between DLL and database", 0, 0, 0, -16375},
        {"Auto-Tiering capabilities is unavailable", 0, 0, 0, -16016},
        {"an unknown line", 0, 0, 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.line);
        answer(std::string(k.line) + "\n");
        int32_t rate = -1;
        EXPECT_EQ(k.rate_get, ZUB_CilAutoTierRelocRateGet_na(&c, &rate));
        // A result of 0 does not mean that a rate was found: the unknown line gives 0 and still
        // leaves the caller's value alone.
        EXPECT_EQ(-1, rate);
        EXPECT_EQ(k.rate_set, ZUB_CilAutoTierRelocRateSet_na(&c, 4));
        T_ZUB_CIL_AT_SCHEDULE_SET s{};
        s.state = 1;
        EXPECT_EQ(k.state_set, ZUB_CilAutoTierSchdlStSet_na(&c, &s));
        EXPECT_EQ(k.modify, ZUB_CilAutoTierSchdlModify_na(&c, &s));
    }
    answer("Relocation Rate:  Medium\n");
    int32_t rate = -1;
    EXPECT_EQ(0, ZUB_CilAutoTierRelocRateGet_na(&c, &rate));
    EXPECT_EQ(3, rate);
    auto w = runs();
    EXPECT_EQ(inqsupport::blank_words("autoTiering -info -rate"), w.back());
}

TEST_F(AutoTierOps, RelocationCommands)
{
    // A pool name made of shell syntax, with blanks and both kinds of quote. It has to reach the
    // CLI as one unchanged argument. If a shell expanded it, touch would create the file whose
    // absence is checked at the end.
    const char *hostile = "x\"$(touch /tmp/c67-p)'; y";
    char *names[] = {const_cast<char *>("Pool 0"), const_cast<char *>(hostile)};
    char *blank[] = {const_cast<char *>("Pool 0"), const_cast<char *>("")};
    // Pool count, names, hours, minutes, rate: two pools for 2 hours 30 minutes at rate 4, which
    // come out as 02:30 and High.
    T_ZUB_CIL_AT_RELOC_PARMS two{2, names, 2, 30, 4};
    T_ZUB_CIL_AT_RELOC_PARMS junk{0, nullptr, 0, 0, 0};
    T_ZUB_CIL_AT_RELOC_PARMS with_blank{2, blank, 0, 0, 0};
    T_ZUB_CIL_AT_RELOC_PARMS bad_rate{2, names, 0, 0, 7};
    T_ZUB_CIL_AT_RELOC_PARMS hour{0, nullptr, 1, 0, 0};
    // With all set no pools are needed, so a null or empty parameter block is fine. Without it, a
    // missing block gives -16015, and a count of zero or one blank name gives -16004, even when
    // the other name is good. A rate of 0 leaves -rate out, and stop sends neither duration nor
    // rate.
    struct {
        const char *what;
        int op; // 0 start, 1 stop, 2 pause, 3 resume
        uint8_t all;
        T_ZUB_CIL_AT_RELOC_PARMS *parms;
        int rc;
        Words argv; // empty: nothing runs
    } const cases[] = {
        {"start two pools", 0, 0, &two, 0,
         {"autoTiering", "-relocation", "-start", "-poolName", "Pool 0", hostile, "-duration", "02:30", "-rate",
          "High", "-o"}},
        {"start all with a duration", 0, 1, &hour, 0,
         {"autoTiering", "-relocation", "-start", "-all", "-duration", "01:00", "-o"}},
        {"start all without parameters", 0, 1, nullptr, 0, {"autoTiering", "-relocation", "-start", "-all", "-o"}},
        {"start without parameters", 0, 0, nullptr, -16015, {}},
        {"start no pools", 0, 0, &junk, -16004, {}},
        {"start blank pool", 0, 0, &with_blank, -16004, {}},
        {"start rate without a word", 0, 0, &bad_rate, -16070, {}},
        {"stop two pools", 1, 0, &two, 0,
         {"autoTiering", "-relocation", "-stop", "-poolName", "Pool 0", hostile, "-o"}},
        {"stop all", 1, 1, &junk, 0, {"autoTiering", "-relocation", "-stop", "-all", "-o"}},
        {"stop without parameters", 1, 0, nullptr, -16015, {}},
        {"stop no pools", 1, 0, &junk, -16004, {}},
        {"stop blank pool", 1, 0, &with_blank, -16004, {}},
        {"pause", 2, 0, nullptr, 0, {"autoTiering", "-relocation", "-pause", "-o"}},
        {"resume", 3, 0, nullptr, 0, {"autoTiering", "-relocation", "-resume", "-o"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        c.poll_request[0] = 0; // the controls leave the flags alone
        int rc = 0;
        if (k.op == 0) {
            T_ZUB_CIL_AT_RELOC_START s{k.all, k.parms};
            rc = ZUB_CilAutoTierRelocStart_na(&c, &s);
        } else if (k.op == 1) {
            T_ZUB_CIL_AT_RELOC_STOP s{k.all, 0x1234, k.parms};
            rc = ZUB_CilAutoTierRelocStop_na(&c, &s);
        } else if (k.op == 2) {
            rc = ZUB_CilAutoTierRelocPause_na(&c);
        } else {
            rc = ZUB_CilAutoTierRelocResume_na(&c);
        }
        EXPECT_EQ(k.rc, rc);
        std::vector<bool> np;
        auto w = runs(&np);
        if (k.argv.empty()) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(k.argv, w[0]);
            // Relocation controls run without a poll, unlike the setting commands above.
            EXPECT_TRUE(np[0]);
        }
        EXPECT_EQ(0, c.poll_request[0]);
    }
    EXPECT_EQ(-16015, ZUB_CilAutoTierRelocStart_na(&c, nullptr));
    EXPECT_EQ(-16015, ZUB_CilAutoTierRelocStop_na(&c, nullptr));
    EXPECT_NE(0, ::access("/tmp/c67-p", F_OK));
}

TEST_F(AutoTierOps, RelocationAnswers)
{
    // Known texts turn into a failure, while an unknown line or no output counts as success. Pause
    // is a convenient carrier, as it takes no argument that could be refused first.
    struct {
        std::string out;
        int rc;
    } const cases[] = {
        {"relocation task is already active for Storage Pool Pool 0\n", -17121},
        {"Invalid storage pool name\n", -17115},
        {"Auto-Tiering service does not have sufficient usage statistics\n", -17129},
        {"Failed to start a relocation on the following pools:\nPool 0\n", -17138},
        {"Could not locate the object to manage with the schedule\n", -16044},
        {"Request to start relocations per schedule partially succeeded\n", -17139},
        {"Error (0x71660002)\n", -17138},
        {"Pool not found\n", -17115},
        {"an unknown line\n", 0},
        {"", 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.out);
        answer(k.out);
        EXPECT_EQ(k.rc, ZUB_CilAutoTierRelocPause_na(&c));
    }
    // The parser alone, from a text.
    char text[] = "Auto-tiering feature not found\nsomething else\n";
    // The first line decides, and the unknown line after it does not take the failure back.
    EXPECT_EQ(-16139, AutoTierRelocCtrlOutputParser(&c, text, nullptr, 1));
    // A signal after a clean answer is the result.
    fake.set_rules(json::array({{{"stdout", ""}, {"signal", "SEGV"}}}));
    // Empty output alone gives 0 in the table above, so this code comes from the signal.
    EXPECT_EQ(-16052, ZUB_CilAutoTierRelocResume_na(&c));
}

#endif

} // namespace
