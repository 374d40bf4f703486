// The SP event log: the "getlog" text, the parser building the linked log
// (entries, continuation lines, messages before the first entry, hostile
// lines), local times against python3, and the operation through the fake CLI.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "oracle.h"
#include "zub_capture.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace {

using Block = inqsupport::CilBlock<7, 31, 0x72000>;

using ciltest::Zone;

TEST(LogGetCommand, CountSwitchAndOffset)
{
    Zone z("XST-5");
    struct Case {
        int32_t count;
        int iface; // 2 lets the GMT switch through
        const char *want;
    } cases[] = {
        {-10, 0, "getlog -10"},         {10, 0, "getlog +10"},           {0, 0, "getlog"},
        {-10, 2, "getlog -10 -GMTOFF 300"}, {10, 2, "getlog +10 -GMTOFF 300"}, {0, 2, "getlog -GMTOFF 300"},
        {-2147483647 - 1, 0, "getlog -2147483648"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.want);
        Block b;
        b.c.interface_mask = k.iface;
        char buf[2048];
        std::memset(buf, 'x', sizeof buf);
        ASSERT_EQ(0, LogGetConstructCmd(&b.c, k.count, buf, sizeof buf));
        EXPECT_STREQ(k.want, buf);
    }
    Block b;
    char small[8];
    EXPECT_EQ(-16037, LogGetConstructCmd(&b.c, -10, small, sizeof small)); // "getlog -10" is refused, not cut
    EXPECT_STREQ("", small);
}

int parse(std::string text, bool stream, T_ZUB_CIL_LOG **log)
{
    Block b;
    if (!stream)
        return LogGetOutputParser(&b.c, &text[0], nullptr, log, 1);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = LogGetOutputParser(&b.c, nullptr, f, log, 0);
    std::fclose(f);
    return rc;
}

struct Want {
    const char *device;      // NULL: none
    uint32_t code;
    const char *description; // NULL: none
    uint32_t data1, data2;
};

void expect_items(T_ZUB_CIL_LOG *log, const std::vector<Want> &want)
{
    ASSERT_NE(nullptr, log);
    ASSERT_EQ(static_cast<int32_t>(want.size()), log->item_count);
    T_ZUB_CIL_LOG_ITEM *prev = nullptr;
    T_ZUB_CIL_LOG_ITEM *item = log->first;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(prev, item->previous);
        if (want[i].device == nullptr)
            EXPECT_EQ(nullptr, item->device);
        else
            EXPECT_STREQ(want[i].device, item->device);
        EXPECT_EQ(want[i].code, item->event_code);
        if (want[i].description == nullptr)
            EXPECT_EQ(nullptr, item->description);
        else
            EXPECT_STREQ(want[i].description, item->description);
        EXPECT_EQ(want[i].data1, item->data1);
        EXPECT_EQ(want[i].data2, item->data2);
        prev = item;
        item = item->next;
    }
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ(prev, log->last);
}

const char kEntry1[] = "07/14/2009 10:20:30 Enclosure 0 Disk 1   (6a0) Unit Shutdown for Trespass [0x00] 1a 2b\n";
const char kEntry2[] = "07/14/2009 10:21:00 SP A (7100)   Recovered   error\n";

TEST(LogGetParser, EntriesAndContinuations)
{
    struct Case {
        const char *what;
        std::string text;
        int rc;
        std::vector<Want> items;
    } cases[] = {
        {"two entries in printed order", std::string(kEntry1) + kEntry2, 0,
         {{"Enclosure 0 Disk 1", 0x6a0, "Unit Shutdown for Trespass [0x00] 1a 2b", 0x1a, 0x2b},
          {"SP A", 0x7100, "Recovered error", 0, 0}}},
        {"two continuation lines join with single blanks",
         std::string(kEntry2) + "   first   more\nsecond\n" + kEntry1, 0,
         {{"SP A", 0x7100, "Recovered error first more second", 0, 0},
          {"Enclosure 0 Disk 1", 0x6a0, "Unit Shutdown for Trespass [0x00] 1a 2b", 0x1a, 0x2b}}},
        {"a continuation is the description when there is none",
         "07/14/2009 10:21:00 SP B (12)\nonly text\n", 0, {{"SP B", 0x12, "only text", 0, 0}}},
        {"no parenthesis: time only", "07/14/2009 10:21:00 SP B no code\n", 0, {{nullptr, 0, nullptr, 0, 0}}},
        {"messages after the first entry are log text", std::string(kEntry2) + "SP not found\n", 0,
         {{"SP A", 0x7100, "Recovered error SP not found", 0, 0}}},
        {"data words need two blanks after the marker", "07/14/2009 10:21:00 SP A (1) x [0x00] 5\n", 0,
         {{"SP A", 1, "x [0x00] 5", 0, 0}}},
        {"no entries: no log", "Event log is empty\n", 0, {}},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_LOG *log = nullptr;
            EXPECT_EQ(k.rc, parse(k.text, stream, &log));
            if (k.items.empty()) {
                EXPECT_EQ(nullptr, log);
            } else {
                expect_items(log, k.items);
            }
            ZUB_CilLogFree(nullptr, log);
        }
    }
}

TEST(LogGetParser, MessagesBeforeTheFirstEntry)
{
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"Too many parameters\n", -16070}, {"Too few parameters\n", -16070},   {"Cannot access device\n", -16071},
        {"SP not found\n", -16077},        {"Switch not supported\n", -16070}, {"Error: the log is broken\n", -16027},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        T_ZUB_CIL_LOG *log = nullptr;
        EXPECT_EQ(k.rc, parse(k.text, false, &log));
        EXPECT_EQ(nullptr, log);
        if (k.rc == -16027)
            continue; // the no-data flag ends in the answer only
        // A message's code skips the entries that follow, though the header exists.
        EXPECT_EQ(k.rc, parse(std::string(k.text) + kEntry1, false, &log));
        ASSERT_NE(nullptr, log);
        EXPECT_EQ(0, log->item_count);
        EXPECT_EQ(nullptr, log->first);
        ZUB_CilLogFree(nullptr, log);
    }
}

TEST(LogGetParser, HostileLinesStayInside)
{
    struct Case {
        const char *what;
        std::string text;
        std::vector<Want> items;
    } cases[] = {
        {"a line of 3 characters", "07/\n", {}},
        {"an entry of 19 characters", "07/14/2009 10:21:00\n", {{nullptr, 0, nullptr, 0, 0}}},
        {"a parenthesis at 10", "07/14/2009(10:21:00 SP A) text\n", {{nullptr, 0x10, "text", 0, 0}}},
        {"a parenthesis without its end", "07/14/2009 10:21:00 SP A (6a0 text\n", {{"SP A", 0x6a0, nullptr, 0, 0}}},
        {"a parenthesis just at the device", "07/14/2009 10:21:00 (5) x\n", {{nullptr, 5, "x", 0, 0}}},
        {"a marker at the end", "07/14/2009 10:21:00 SP A (1) [0x00]\n", {{"SP A", 1, "[0x00]", 0, 0}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_LOG *log = nullptr;
        EXPECT_EQ(0, parse(k.text, false, &log));
        if (k.items.empty())
            EXPECT_EQ(nullptr, log);
        else
            expect_items(log, k.items);
        ZUB_CilLogFree(nullptr, log);
    }
}

int64_t python_mktime(const char *tz, int y, int mo, int d, int h, int mi, int s)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, "TZ='%s' python3 -c 'import time; print(int(time.mktime((%d,%d,%d,%d,%d,%d,0,0,-1))))'",
                  tz, y, mo, d, h, mi, s);
    return std::strtoll(inqsupport::oracle_output(cmd).c_str(), nullptr, 10);
}

TEST(LogGetParser, TimesAsLocalTimeOfTheirOwnDate)
{
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    for (const char *tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(tz);
        Zone z(tz);
        T_ZUB_CIL_LOG *log = nullptr;
        ASSERT_EQ(0, parse("07/14/2009 10:20:30 SP A (1) summer\n01/02/2010 03:04:05 SP A (2) winter\n", false, &log));
        ASSERT_NE(nullptr, log);
        ASSERT_EQ(2, log->item_count);
        EXPECT_EQ(python_mktime(tz, 2009, 7, 14, 10, 20, 30), log->first->time);
        EXPECT_EQ(python_mktime(tz, 2010, 1, 2, 3, 4, 5), log->last->time);
        ZUB_CilLogFree(nullptr, log);
    }
}

#ifdef FAKECLI_PATH

class LogGetOps : public inqsupport::CilOpsTest<Block> {
};

TEST_F(LogGetOps, ALogWithEveryAnswer)
{
    struct Case {
        const char *what;
        int32_t count;
        nlohmann::json rule;
        int rc;
        int items;
        const char *command;
    } cases[] = {
        {"two entries", -10, {{"stdout", std::string(kEntry1) + kEntry2}}, 0, 2, "getlog -10"},
        {"no entries: an empty log", 10, {{"stdout", "\n"}}, 0, 0, "getlog +10"},
        {"SP not found: an empty log", 0, {{"stdout", "SP not found\n"}}, -16077, 0, "getlog"},
        {"a crash keeps the entries read", 0, {{"stdout", kEntry1}, {"signal", "SEGV"}}, -16052, 1, "getlog"},
        {"an exit code alone changes nothing", 0, {{"stdout", kEntry1}, {"exit", 4}}, 0, 1, "getlog"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        fake.clear_log();
        void *log = reinterpret_cast<void *>(&b);
        EXPECT_EQ(k.rc, ZUB_CilLogGet_na(&b.c, k.count, &log));
        ASSERT_NE(nullptr, log);
        auto *lg = static_cast<T_ZUB_CIL_LOG *>(log);
        EXPECT_EQ(k.items, lg->item_count);
        EXPECT_EQ(k.items == 0, lg->first == nullptr);
        std::vector<bool> np;
        EXPECT_EQ(std::vector<std::string>{k.command}, commands(&np));
        ASSERT_EQ(1u, np.size());
        EXPECT_TRUE(np[0]);
        ZUB_CilLogFree(&b.c, lg);
    }
}

TEST_F(LogGetOps, RefusalsRunNothing)
{
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", kEntry1}}}));
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilLogGet_na(&b.c, 0, nullptr));
    std::snprintf(b.version, sizeof b.version, "5.9"); // older than any the operation takes
    void *log = nullptr;
    EXPECT_EQ(-16117, ZUB_CilLogGet_na(&b.c, 0, &log));
    EXPECT_EQ(nullptr, log);
    EXPECT_TRUE(commands().empty());
}

#endif

} // namespace
