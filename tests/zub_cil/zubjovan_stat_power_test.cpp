// Power saving: the builder's modes, the three parsers in memory and
// through a stream, and the operations through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "oracle.h"
#include "zub_capture.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace {

using Block = inqsupport::CilBlock<7, 31, 0x72000>;

// Runs parse over text in memory (mode 1) or through a stream (mode 0).
template <class Parse>
int over(std::string text, bool stream, Parse parse)
{
    Block b;
    if (!stream)
        return parse(&b.c, &text[0], static_cast<FILE *>(nullptr), 1);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = parse(&b.c, nullptr, f, 0);
    std::fclose(f);
    return rc;
}

TEST(PowerSavingCommand, Modes)
{
    struct Case {
        int mode;
        int rc;
        const char *want;
    } cases[] = {
        {1, 0, "powersaving -globalsettings -o on"},
        {2, 0, "powersaving -globalsettings -o off"},
        {3, 0, "powersaving -info -systemidletime -globalpowersavingsettings"},
        {0, -16027, "untouched"},
        {4, -16027, "untouched"},
        {-1, -16027, "untouched"},
    };
    for (const Case &k : cases) {
        char buf[512] = "untouched";
        EXPECT_EQ(k.rc, ConstructPowerSavingCmd(buf, k.mode)) << k.mode;
        EXPECT_STREQ(k.want, buf) << k.mode;
    }
}

TEST(PowerSavingParser, GlobalSetting)
{
    struct Case {
        const char *what;
        std::string text;
        int rc;
        bool record;
        uint32_t idle;
        int32_t setting;
    } cases[] = {
        {"on", "System Idle Time: 30 minutes\nGlobal Power Saving Settings: ON\n", 0, true, 30, 1},
        {"yes", "System Idle Time: 30\nGlobal Power Saving Settings: YES\n", 0, true, 30, 1},
        {"off", "System Idle Time: 5\nGlobal Power Saving Settings: OFF\n", 0, true, 5, 2},
        {"not applicable", "System Idle Time: 5\nGlobal Power Saving Settings: N/A\n", 0, true, 5, 0},
        {"a text no row begins", "System Idle Time: 5\nGlobal Power Saving Settings: Maybe\n", 0, true, 5, 2},
        {"the setting before the record goes nowhere",
         "Global Power Saving Settings: ON\nSystem Idle Time: 7\n", 0, true, 7, 0},
        {"a repeated first line starts again",
         "System Idle Time: 5\nGlobal Power Saving Settings: ON\nSystem Idle Time: 9\n", 0, true, 9, 0},
        {"an idle time that is no number", "System Idle Time: soon\n", 0, true, 0, 0},
        {"no record line", "Something else\n", 0, false, 0, 0},
        {"not privileged", "System Idle Time: 5\nNot a privileged user\n", -16017, false, 0, 0},
        {"caller not privileged", "Caller not privileged\n", -16017, false, 0, 0},
        {"role violation", "denied because of security role privilege violation\n", -16017, false, 0, 0},
        {"common error line", "System Idle Time: 5\nError: no such command\n", -16027, false, 0, 0},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_POWER_SAVING_INFO *r = nullptr;
            EXPECT_EQ(k.rc, over(k.text, stream, [&](T_ZUB_CCB *c, char *t, FILE *f, int m) {
                          return ParsePowerSavingOutput_get(c, t, f, m, &r);
                      }));
            ASSERT_EQ(k.record, r != nullptr);
            if (r != nullptr) {
                EXPECT_EQ(k.idle, r->system_idle_time);
                EXPECT_EQ(k.setting, r->global_setting);
                ZUB_CilPowerSavingInfoFree(nullptr, r);
            }
        }
    }
}

TEST(PowerSavingParser, StatisticsLogging)
{
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    const int64_t since = std::strtoll(
        inqsupport::oracle_output("TZ=UTC0 python3 -c 'import time; t=time.localtime(); "
                                  "print(int(time.mktime((2010,3,4,5,6,7,0,0,t.tm_isdst))))'")
            .c_str(),
        nullptr, 10);
    struct Case {
        const char *what;
        std::string text;
        int rc;
        bool record;
        int32_t state;
        int64_t since;
    } cases[] = {
        {"enabled without a time", "Powersavings statistics logging is ENABLED\n", 0, true, 1, 0},
        {"enabled with a time",
         "Powersavings statistics logging is Enabled\nPowersavings statistics logging was enabled on 03/04/10 05:06:07\n",
         0, true, 1, since},
        {"a time of fewer numbers", "Powersavings statistics logging is Enabled\n"
                                    "Powersavings statistics logging was enabled on 03/04/10\n",
         0, true, 1, 0},
        {"disabled", "Powersavings statistics logging is DISABLED\n", 0, true, 2, 0},
        {"other text", "Powersavings statistics logging is paused\n", 0, true, 3, 0},
        {"no record", "", 0, false, 0, 0},
        {"not privileged", "Powersavings statistics logging is ENABLED\nNot a privileged user\n", -16017, false, 0, 0},
        {"caller not privileged, through the common lines", "Caller not privileged\n", -16017, false, 0, 0},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_POWER_SAVING_STATS *r = nullptr;
            EXPECT_EQ(k.rc, over(k.text, stream, [&](T_ZUB_CCB *c, char *t, FILE *f, int m) {
                          return ParsePowerSavingStatsOutput_get(c, t, f, m, &r);
                      }));
            ASSERT_EQ(k.record, r != nullptr);
            if (r != nullptr) {
                EXPECT_EQ(k.state, r->logging_state);
                EXPECT_EQ(k.since, r->enabled_since);
                ZUB_CilPowerSavingStatsFree(nullptr, r);
            }
        }
    }
    ::unsetenv("TZ");
    ::tzset();
}

TEST(PowerSavingParser, SetHandsLinesToTheCommonErrorsOnly)
{
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"", 0},
        {"Not a privileged user\n", 0},
        {"System Idle Time: 5\n", 0},
        {"Error: the setting was refused\n", -16027},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(k.text);
            EXPECT_EQ(k.rc, over(k.text, stream, [](T_ZUB_CCB *c, char *t, FILE *f, int m) {
                          return ParsePowerSavingOutput_set(c, t, f, m);
                      }));
        }
    }
}

#ifdef FAKECLI_PATH

class PowerSavingOps : public inqsupport::CilOpsTest<Block> {
protected:
    void answer(const nlohmann::json &rule)
    {
        nlohmann::json r = rule;
        r["program"] = "tambcli";
        fake.clear_log();
        fake.set_rules(nlohmann::json::array({r}));
    }
};

TEST_F(PowerSavingOps, SetRunsTheModeOrNothing)
{
    struct Case {
        int mode;
        nlohmann::json rule;
        int rc;
        std::vector<std::string> runs;
    } cases[] = {
        {1, {{"stdout", ""}}, 0, {"powersaving -globalsettings -o on"}},
        {2, {{"stdout", "Not a privileged user\n"}}, 0, {"powersaving -globalsettings -o off"}},
        {3, {{"stdout", "System Idle Time: 5\n"}}, 0,
         {"powersaving -info -systemidletime -globalpowersavingsettings"}},
        {1, {{"stdout", ""}, {"exit", 1}}, 0, {"powersaving -globalsettings -o on"}},
        {2, {{"stdout", ""}, {"signal", "SEGV"}}, -16027, {"powersaving -globalsettings -o off"}},
        {0, {{"stdout", ""}}, -16027, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        answer(k.rule);
        EXPECT_EQ(k.rc, ZUB_CilPowerSavingModeSet_na(&b.c, k.mode));
        EXPECT_EQ(k.runs, commands());
    }
}

TEST_F(PowerSavingOps, ReadingOperations)
{
    answer({{"stdout", "System Idle Time: 30\nGlobal Power Saving Settings: ON\n"}});
    void *record = nullptr;
    ASSERT_EQ(0, ZUB_CilPowerSavingModeGet_na(&b.c, &record));
    EXPECT_EQ((std::vector<std::string>{"powersaving -info -systemidletime -globalpowersavingsettings"}), commands());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(30u, static_cast<T_ZUB_CIL_POWER_SAVING_INFO *>(record)->system_idle_time);
    ZUB_CilPowerSavingInfoFree(nullptr, static_cast<T_ZUB_CIL_POWER_SAVING_INFO *>(record));

    // A failing close after clean output: -16027, the record stays handed over.
    answer({{"stdout", "Powersavings statistics logging is ENABLED\n"}, {"signal", "SEGV"}});
    record = nullptr;
    EXPECT_EQ(-16027, ZUB_CilPowerSavingStatGet_na(&b.c, &record));
    EXPECT_EQ((std::vector<std::string>{"setstats -powersavings"}), commands());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, static_cast<T_ZUB_CIL_POWER_SAVING_STATS *>(record)->logging_state);
    ZUB_CilPowerSavingStatsFree(nullptr, static_cast<T_ZUB_CIL_POWER_SAVING_STATS *>(record));

    answer({{"stdout", "Not a privileged user\n"}});
    record = nullptr;
    EXPECT_EQ(-16017, ZUB_CilPowerSavingModeGet_na(&b.c, &record));
    EXPECT_EQ(-16017, ZUB_CilPowerSavingStatGet_na(&b.c, &record));
    EXPECT_EQ(nullptr, record);
}

#endif // FAKECLI_PATH

} // namespace
