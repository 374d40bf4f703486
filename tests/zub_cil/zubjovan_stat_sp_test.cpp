// SP performance statistics (two runs into the caller's record) and the
// flash-cache statistics with their parser, in memory, through a stream
// and through the fake CLI.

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

namespace {

constexpr uint64_t kOnes = ~0ull;

using Block = inqsupport::CilBlock<7, 31, 0x72100>;

int efd(std::string text, bool stream, T_ZUB_CIL_EFD_CACHE_STAT **rec)
{
    Block b;
    if (!stream)
        return EfdCacheStatOutputParser(&b.c, &text[0], nullptr, 1, rec);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = EfdCacheStatOutputParser(&b.c, nullptr, f, 0, rec);
    std::fclose(f);
    return rc;
}

const char kEfd[] = "Percentage Dirty SPA: 12\n"
                    "MBs Flushed SPA: 300\n"
                    "Percentage Dirty SPB: 7\n"
                    "MBs Flushed SPB: 150\n";

TEST(EfdCacheStatParser, ValuesAndFailures)
{
    struct Case {
        const char *what;
        std::string text;
        int rc;
        uint64_t want[4]; // when rc is 0
    } cases[] = {
        {"four values in record order", kEfd, 0, {12, 300, 7, 150}},
        {"lines before the first record go nowhere",
         std::string("MBs Flushed SPB: 9\n") + "Percentage Dirty SPA: 1\n", 0, {1, 0, 0, 0}},
        {"a second record start replaces the first",
         std::string(kEfd) + "Percentage Dirty SPA: 4\nMBs Flushed SPB: 5 MB\n", 0, {4, 0, 0, 5}},
        {"a value that is no number leaves 0", "Percentage Dirty SPA: many\nMBs Flushed SPA:  8\n", 0, {0, 8, 0, 0}},
        {"no SP A dirty-page line", "MBs Flushed SPA: 300\n", -16027, {}},
        {"empty output", "", -16027, {}},
        {"feature missing",
         std::string(kEfd) +
             "Management Server - Feature software is not installed or the command may have been typed incorrectly\n",
         -16016, {}},
        {"too few parameters", "Too few parameters\n", -16070, {}},
        {"too many parameters", std::string(kEfd) + "Too many parameters\n", -16070, {}},
        {"common error line", std::string(kEfd) + "Error: the cache is broken\n", -16027, {}},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_EFD_CACHE_STAT *r = nullptr;
            EXPECT_EQ(k.rc, efd(k.text, stream, &r));
            if (k.rc != 0) {
                EXPECT_EQ(nullptr, r);
                continue;
            }
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(k.want[0], r->spa_dirty_percent);
            EXPECT_EQ(k.want[1], r->spa_mb_flushed);
            EXPECT_EQ(k.want[2], r->spb_dirty_percent);
            EXPECT_EQ(k.want[3], r->spb_mb_flushed);
            ZUB_CilFreeMemory(r);
        }
    }
}

#ifdef FAKECLI_PATH

const char kControl[] = "Max Requests: 16\n"
                        "Average Requests: 2\n"
                        "Hard errors: 0\n"
                        "Total Reads: 1000\n"
                        "Total Writes: 2000\n"
                        "Read_requests: 1001\n"
                        "Write_requests: 2001\n"
                        "Blocks_read: 8000\n"
                        "Blocks_written: 16000\n"
                        "Hw_flush_on: 1\n"
                        "Idle_flush_on: 2\n"
                        "Lw_flush_off: 3\n"
                        "Write_cache_flushes: 40\n"
                        "Write_cache_blocks_flushed: 320\n"
                        "Sum_queue_lengths_by_arrivals: 55\n"
                        "Arrivals_to_non_zero_queue: 11\n"
                        "Controller busy ticks: 123\n"
                        "Controller idle ticks: N/A\n";
const char kCache[] = "Read Hit Ratio: 90\n"
                      "Write Hit Ratio: 80\n"
                      "Prct Dirty Cache Pages = 10\n";

class SpStatOps : public inqsupport::CilOpsTest<Block> {
protected:
    // The command words of each run, after the runner's "-h <address>".
    std::vector<std::string> commands(bool *no_poll = nullptr)
    {
        std::vector<std::string> out;
        for (auto &entry : fake.log()) {
            auto argv = entry["argv"].get<std::vector<std::string>>();
            auto h = std::find(argv.begin(), argv.end(), "-h");
            if (no_poll != nullptr)
                *no_poll = std::find(argv.begin(), h, "-np") != h;
            std::string line;
            for (auto it = h + std::min<ptrdiff_t>(2, argv.end() - h); it != argv.end(); ++it)
                if (*it != "-nocvprompt")
                    line += (line.empty() ? "" : " ") + *it;
            out.push_back(line);
        }
        return out;
    }
    nlohmann::json rules(nlohmann::json first, nlohmann::json second)
    {
        first["program"] = "tambcli";
        first["has"] = {"getcontrol"};
        second["program"] = "tambcli";
        return nlohmann::json::array({first, second});
    }
};

TEST_F(SpStatOps, CountersOfBothRuns)
{
    for (uint32_t rev : {0x720FFu, 0x72100u}) {
        SCOPED_TRACE(rev);
        fake.clear_log();
        b.c.array_revision = rev;
        b.c.line_trace_category = 0x5;
        fake.set_rules(rules({{"stdout", kControl}}, {{"stdout", kCache}}));
        T_ZUB_CIL_SP_STAT rec;
        for (auto &c : rec.counter)
            c = 77; // a counter the CLI does not print keeps the caller's value
        ASSERT_EQ(0, ZUB_CilSpStat_na(&b.c, &rec));
        const uint64_t want[22] = {1001, 2001, 1000, 2000, 8000, 16000, 90, 80, 16, 2, 0,
                                   10, 77, 1, 2, 3, 40, 320, 55, 11, 123, kOnes};
        for (int i = 0; i < 22; ++i)
            EXPECT_EQ(want[i], rec.counter[i]) << "counter " << i + 1;
        EXPECT_EQ((std::vector<std::string>{"getcontrol -max -read -write -rw -avg -he -flush -arv -cbt",
                                            rev <= 0x720FF ? "getcache -rh -wh -pdp -ppo"
                                                           : "cache -sp -info -perfData"}),
                  commands());
        EXPECT_EQ(0x80000u, b.c.line_trace_category);
    }
}

TEST_F(SpStatOps, FailuresClearTheRecordOnceOutputWasRead)
{
    struct Case {
        const char *what;
        nlohmann::json first, second;
        int rc;
        size_t runs;
    } cases[] = {
        {"SP not found: no second run", {{"stdout", std::string(kControl) + "SP not found\n"}}, {{"stdout", kCache}},
         -16077, 1},
        {"no access", {{"stdout", "Cannot access device\n"}}, {{"stdout", kCache}}, -16071, 1},
        {"a counter that is no number", {{"stdout", "Hard errors: some\n"}}, {{"stdout", kCache}}, -112, 1},
        {"a later conversion clears the failure", {{"stdout", "Hard errors: some\nMax Requests: 1\n"}},
         {{"stdout", kCache}}, 0, 2},
        {"a non-zero exit of run 1 still runs run 2", {{"stdout", kControl}, {"exit", 3}}, {{"stdout", kCache}}, 0, 2},
        {"even a signal of run 1", {{"stdout", kControl}, {"signal", "SEGV"}}, {{"stdout", kCache}}, 0, 2},
        {"run 2 killed by SIGSEGV", {{"stdout", kControl}}, {{"stdout", kCache}, {"signal", "SEGV"}}, -16052, 2},
        {"run 2 exit 3 alone", {{"stdout", kControl}}, {{"stdout", kCache}, {"exit", 3}}, 0, 2},
        // The no-data flag of the second run does not count.
        {"run 2 no-data line", {{"stdout", kControl}}, {{"stdout", std::string(kCache) + "Error: no cache\n"}}, 0, 2},
        {"run 2 privilege line", {{"stdout", kControl}}, {{"stdout", "Caller not privileged\n"}}, -16017, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        fake.set_rules(rules(k.first, k.second));
        T_ZUB_CIL_SP_STAT rec;
        for (auto &c : rec.counter)
            c = 77;
        EXPECT_EQ(k.rc, ZUB_CilSpStat_na(&b.c, &rec));
        EXPECT_EQ(k.runs, commands().size());
        if (k.rc != 0) {
            for (int i = 0; i < 22; ++i)
                EXPECT_EQ(0u, rec.counter[i]) << i;
        } else {
            EXPECT_EQ(90u, rec.counter[6]);
        }
    }
    // No CLI: the start fails and the record stays as it was.
    b.c.classic_cli_path = nullptr;
    b.c.find_cli = nullptr;
    T_ZUB_CIL_SP_STAT rec;
    rec.counter[0] = 5;
    EXPECT_EQ(-16340, ZUB_CilSpStat_na(&b.c, &rec));
    EXPECT_EQ(5u, rec.counter[0]);
}

TEST_F(SpStatOps, FlashCacheThroughTheCli)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        bool record;
    } cases[] = {
        {"clean", {{"stdout", kEfd}}, 0, true},
        {"exit 2 alone after clean output", {{"stdout", kEfd}, {"exit", 2}}, 0, true},
        {"a failing close after clean output: the record stays", {{"stdout", kEfd}, {"signal", "SEGV"}}, -16027, true},
        {"feature missing",
         {{"stdout",
           "Management Server - Feature software is not installed or the command may have been typed incorrectly\n"}},
         -16016, false},
        {"no record", {{"stdout", "MBs Flushed SPA: 300\n"}}, -16027, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        void *record = nullptr;
        bool no_poll = true;
        EXPECT_EQ(k.rc, ZUB_CilEfdCacheStat_na(&b.c, &record));
        EXPECT_EQ((std::vector<std::string>{"cache -kirn -info -perfData"}), commands(&no_poll));
        EXPECT_FALSE(no_poll); // a forced poll
        ASSERT_EQ(k.record, record != nullptr);
        if (record != nullptr) {
            auto *r = static_cast<T_ZUB_CIL_EFD_CACHE_STAT *>(record);
            EXPECT_EQ(12u, r->spa_dirty_percent);
            EXPECT_EQ(150u, r->spb_mb_flushed);
            ZUB_CilFreeMemory(record);
        }
    }
}

#endif // FAKECLI_PATH

} // namespace
