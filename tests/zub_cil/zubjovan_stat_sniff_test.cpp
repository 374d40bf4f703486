// Background verify: the change and report command texts, the report parser
// with its sections, and both operations through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "zub_capture.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjovan_stat_sniff_internal.h"

namespace {

using Block = inqsupport::CilBlock<7, 31, 0x72000>;

T_ZUB_CIL_SNIFFER_CHANGE request(uint32_t lun)
{
    T_ZUB_CIL_SNIFFER_CHANGE c = {};
    c.priority = 0x7fffffff;
    c.lun = lun;
    c.rate = 0xffffffffu;
    return c;
}

TEST(SnifferCommand, ChangeTextByRevision)
{
    struct Case {
        uint32_t rev;
        int32_t priority;
        uint32_t rate;
        int8_t enable;
        uint8_t cr, bv;
        const char *want;
    } cases[] = {
        {0x612FF, 2, 10, 1, 0, 0, "setsniffer 5 1 -bvtime HIGH -snrate 10"},
        {0x61300, 2, 10, 1, 0, 0, "setsniffer 5 -bvtime HIGH"},
        {0x612FF, 0x7fffffff, 0xffffffffu, 0, 1, 1, "setsniffer 5 0 -cr -bv"},
        {0x72000, 4, 0xffffffffu, 1, 1, 0, "setsniffer 5 -bvtime LOW -cr"},
        {0x72000, 1, 3, 0, 0, 1, "setsniffer 5 -bvtime ASAP -bv"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.want);
        Block b(k.rev);
        T_ZUB_CIL_SNIFFER_CHANGE c = request(5);
        c.priority = k.priority;
        c.rate = k.rate;
        c.enable = k.enable;
        c.clear_reports = k.cr;
        c.start_verify = k.bv;
        std::string text;
        ASSERT_EQ(0, zub::cil::sniffer_change_command(&b.c, &c, &text));
        EXPECT_EQ(k.want, text);
    }
}

TEST(SnifferCommand, ReportSwitchesInFlagOrder)
{
    struct Case {
        uint32_t flags;
        const char *want;
    } cases[] = {
        {0x0, "getsniffer 7"},
        {0x5, "getsniffer 7 -alltot -nonv"},
        {0xf, "getsniffer 7 -alltot -curr -nonv -rec"},
        {0xa, "getsniffer 7 -curr -rec"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.want, zub::cil::sniffer_get_command(7, k.flags));
}

const char kReport[] = "VERIFY RESULTS FOR UNIT 5\n"
                       "Sniffing state: ENABLED\n"
                       "Sniffing rate (100 ms/IO): 6\n"
                       "Background verify priority: MEDIUM\n"
                       "\n"
                       "Historical Total of All Full Unit Verifies\n"
                       "-------------------------------\n"
                       "                     Corrected  Uncorrectable\n"
                       "Checksum errors      1          2\n"
                       "Write Stamp errors   3          4\n"
                       "Time Stamp errors    5          6\n"
                       "Shed Stamp errors    7          8\n"
                       "Coherency errors     9          10\n"
                       "\n"
                       "Currently Running Full Unit Verify\n"
                       "-------------------------------\n"
                       "Verify State: Background Verify Running\n"
                       "Checksum errors      11         12\n"
                       "\n"
                       "Most Recently Completed Full Unit Verify\n"
                       "Coherency errors     13         14\n"
                       "Percent Complete: 42\n"
                       "\n"
                       "Historical Total of all Non-Volatile Recovery Verifies\n"
                       "Shed Stamp errors    15         16\n";

int report(std::string text, bool stream, T_ZUB_CIL_SNIFFER_REPORT **rep, int *status)
{
    Block b;
    if (!stream)
        return zub::cil::parse_sniffer_report(&b.c, &text[0], nullptr, 1, rep, status);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = zub::cil::parse_sniffer_report(&b.c, nullptr, f, 0, rep, status);
    std::fclose(f);
    return rc;
}

TEST(SnifferReportParser, SectionsAndTheRunningFields)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_SNIFFER_REPORT *r = nullptr;
        int status = 1;
        ASSERT_EQ(0, report(kReport, stream, &r, &status));
        EXPECT_EQ(0, status);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(5u, r->unit);
        EXPECT_EQ(1, r->sniffing_enabled);
        EXPECT_EQ(6u, r->rate);
        EXPECT_EQ(3, r->priority);
        ASSERT_NE(nullptr, r->full_totals);
        const T_ZUB_CIL_VERIFY_RESULTS &t = *r->full_totals;
        const uint32_t want[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const uint32_t got[10] = {t.checksum[0],   t.checksum[1],   t.write_stamp[0], t.write_stamp[1],
                                  t.time_stamp[0], t.time_stamp[1], t.shed_stamp[0],  t.shed_stamp[1],
                                  t.coherency[0],  t.coherency[1]};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(want[i], got[i]) << "counter " << i;
        ASSERT_NE(nullptr, r->running);
        EXPECT_EQ(3, r->running->verify_state);
        EXPECT_EQ(11u, r->running->checksum[0]);
        EXPECT_EQ(12u, r->running->checksum[1]);
        // "Percent Complete:" goes to the running section whatever is current.
        EXPECT_EQ(42u, r->running->percent_complete);
        ASSERT_NE(nullptr, r->last_completed);
        EXPECT_EQ(0u, r->last_completed->percent_complete);
        EXPECT_EQ(13u, r->last_completed->coherency[0]);
        EXPECT_EQ(14u, r->last_completed->coherency[1]);
        ASSERT_NE(nullptr, r->recovery_totals);
        EXPECT_EQ(15u, r->recovery_totals->shed_stamp[0]);
        EXPECT_EQ(16u, r->recovery_totals->shed_stamp[1]);
        ZUB_CilSnifferFreeReport(nullptr, r);
    }
}

TEST(SnifferReportParser, EdgesAndMessages)
{
    struct Case {
        const char *what;
        std::string text;
        int rc;
        bool has_report;
        uint32_t unit;
        uint8_t enabled;
    } cases[] = {
        {"disabled sniffing", "VERIFY RESULTS FOR UNIT 2\nSniffing state: DISABLED\n", 0, true, 2, 0},
        {"no report line: no report", "Sniffing state: ENABLED\nChecksum errors 1 2\nPercent Complete: 4\n", 0, false, 0,
         0},
        {"a report met again replaces the first",
         std::string(kReport) + "VERIFY RESULTS FOR UNIT 9\nChecksum errors 1 1\n", 0, true, 9, 0},
        {"labels at the end of the line read nothing",
         "VERIFY RESULTS FOR UNIT\nSniffing rate (100 ms/IO):\nPercent Complete:\nVerify State:\n", 0, true, 0, 0},
        {"too few parameters", "Too few parameters\n", -16070, false, 0, 0},
        {"invalid LUN", std::string(kReport) + "Invalid LUN number\n", -16072, false, 0, 0},
        {"no access", "Cannot access device\n", -16071, false, 0, 0},
        {"SP not found", "SP not found\n", -16077, false, 0, 0},
        {"valid values", "Valid values are 0 to 8191\n", -16070, false, 0, 0},
        {"no such LUN", "LUN does not exist\n", -16012, false, 0, 0},
        {"too many parameters", "Too many parameters\n", -16070, false, 0, 0},
        {"a common error line", std::string(kReport) + "Error: verify broken\n", -16027, false, 0, 0},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_SNIFFER_REPORT *r = nullptr;
            int status = 0;
            EXPECT_EQ(k.rc, report(k.text, stream, &r, &status));
            ASSERT_EQ(k.has_report, r != nullptr);
            if (r == nullptr)
                continue;
            EXPECT_EQ(k.unit, r->unit);
            EXPECT_EQ(k.enabled, r->sniffing_enabled);
            if (k.unit == 9) {
                EXPECT_EQ(nullptr, r->running);
                EXPECT_EQ(nullptr, r->full_totals);
            }
            ZUB_CilSnifferFreeReport(nullptr, r);
        }
    }
}

TEST(SnifferReportParser, ASectionMetAgainStartsAfresh)
{
    T_ZUB_CIL_SNIFFER_REPORT *r = nullptr;
    int status = 0;
    ASSERT_EQ(0, report(std::string(kReport) + "Currently Running Full Unit Verify\nWrite Stamp errors 3 4\n"
                                               "Percent Complete: 7\n",
                        false, &r, &status));
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->running);
    EXPECT_EQ(0u, r->running->checksum[0]); // the earlier section's counts are gone (and freed)
    EXPECT_EQ(0, r->running->verify_state);
    EXPECT_EQ(3u, r->running->write_stamp[0]);
    EXPECT_EQ(4u, r->running->write_stamp[1]);
    EXPECT_EQ(7u, r->running->percent_complete);
    ASSERT_NE(nullptr, r->full_totals);
    EXPECT_EQ(1u, r->full_totals->checksum[0]);
    ZUB_CilSnifferFreeReport(nullptr, r);
}

#ifdef FAKECLI_PATH

class SnifferOps : public inqsupport::CilOpsTest<Block> {
protected:
    void answer(nlohmann::json rule)
    {
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        fake.clear_log();
    }
};

TEST_F(SnifferOps, ChangeRunsWithAForcedPoll)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
    } cases[] = {
        {"clean", {{"stdout", ""}}, 0},
        {"not the owning SP",
         {{"stdout", "This command must be issued from the SP that owns the LUN on which the verify will be run\n"}},
         -16026},
        {"SP not found", {{"stdout", "SP not found\n"}}, -16077},
        {"no access", {{"stdout", "Cannot access device\n"}}, -16071},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.rule);
        T_ZUB_CIL_SNIFFER_CHANGE c = request(5);
        c.priority = 2;
        EXPECT_EQ(k.rc, ZUB_CilSnifferChange_na(&b.c, &c));
        std::vector<bool> np;
        EXPECT_EQ(std::vector<std::string>{"setsniffer 5 -bvtime HIGH"}, commands(&np));
        ASSERT_EQ(1u, np.size());
        EXPECT_FALSE(np[0]);
    }
}

TEST_F(SnifferOps, ChangeRefusalsRunNothing)
{
    answer({{"stdout", ""}});
    T_ZUB_CIL_SNIFFER_CHANGE no_lun = request(0xffffffffu);
    EXPECT_EQ(-16012, ZUB_CilSnifferChange_na(&b.c, &no_lun));
    EXPECT_EQ(-101, ZUB_CilSnifferChange_na(&b.c, nullptr));
    T_ZUB_CIL_SNIFFER_CHANGE bad_priority = request(5);
    bad_priority.priority = 99;
    EXPECT_EQ(-16004, ZUB_CilSnifferChange_na(&b.c, &bad_priority));
    std::snprintf(b.version, sizeof b.version, "5.9"); // older than any the operation takes
    T_ZUB_CIL_SNIFFER_CHANGE fine = request(5);
    EXPECT_EQ(-16117, ZUB_CilSnifferChange_na(&b.c, &fine));
    EXPECT_TRUE(commands().empty());
}

TEST_F(SnifferOps, ReportRunsWithoutPoll)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        bool has_report;
    } cases[] = {
        {"clean", {{"stdout", kReport}}, 0, true},
        {"no result lines: no report", {{"stdout", ""}}, 0, false},
        {"LUN does not exist", {{"stdout", "LUN does not exist\n"}}, -16012, false},
        {"a crash after the report releases it", {{"stdout", kReport}, {"signal", "SEGV"}}, -16052, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.rule);
        void *rep = reinterpret_cast<void *>(&b); // overwritten on every path
        EXPECT_EQ(k.rc, ZUB_CilSnifferGet_na(&b.c, 5, 0x5, &rep));
        EXPECT_EQ(k.has_report, rep != nullptr);
        std::vector<bool> np;
        EXPECT_EQ(std::vector<std::string>{"getsniffer 5 -alltot -nonv"}, commands(&np));
        ASSERT_EQ(1u, np.size());
        EXPECT_TRUE(np[0]);
        ZUB_CilSnifferFreeReport(&b.c, static_cast<T_ZUB_CIL_SNIFFER_REPORT *>(rep));
    }
    EXPECT_EQ(-16015, ZUB_CilSnifferGet_na(nullptr, 5, 0, nullptr));
    EXPECT_EQ(-16015, ZUB_CilSnifferGet_na(&b.c, 5, 0, nullptr));
    std::snprintf(b.version, sizeof b.version, "5.9"); // older than any the operation takes
    void *rep = reinterpret_cast<void *>(&b);
    fake.clear_log();
    EXPECT_EQ(-16117, ZUB_CilSnifferGet_na(&b.c, 5, 0, &rep));
    EXPECT_EQ(nullptr, rep);
    EXPECT_TRUE(commands().empty());
}

#endif

} // namespace
