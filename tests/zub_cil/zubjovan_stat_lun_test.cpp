// LUN and pool-LUN statistics: the command texts at each revision step,
// the label rules of both parsers (in memory and through a stream), the
// growth by the count hint, hostile lines, the logging times against
// python3, and both variants through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cil_listings.h"
#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "oracle.h"
#include "zub_capture.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjovan_stat_internal.h"

namespace {

using zub::cil::StatGrowth;

constexpr const auto &kOneLun = inqsupport::kCilLunStat;

constexpr uint64_t kOnes = ~0ull;

const char kBase[] = "getlun -rwr -brw -rchm -bp -upb -wch -ff -rh -wh -stripe -totque -rhist -whist";
const char kFull[] = "getlun -rwr -brw -rchm -bp -upb -wch -ff -rh -wh -stripe -totque -rhist -whist -lunbusyticks "
                     "-lunidleticks -rwrsp -brwsp -lunbusytickssp -lunidletickssp -nanzq -sqlah -nzrca -sor -itp -etp "
                     "-slst -slct";
const char kThin[] = "thinlun -list -brwsp -etp -itp -lunbusytickssp -lunidletickssp -nzrca -rwrsp -slct -sor";

using Block = inqsupport::CilBlock<7, 31, 0x71E00>;

using ciltest::Zone;

int parse(std::string text, bool stream, bool pool, T_ZUB_CIL_LUN_STAT **recs, int32_t *count,
          uint32_t rev = 0x71E00, StatGrowth *growth = nullptr)
{
    Block b(rev);
    if (!stream)
        return zub::cil::parse_lun_stat(&b.c, &text[0], nullptr, pool, recs, count, 1, growth);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = zub::cil::parse_lun_stat(&b.c, nullptr, f, pool, recs, count, 0, growth);
    std::fclose(f);
    return rc;
}

TEST(LunStatCommand, TextAtEachRevisionStep)
{
    Zone utc("UTC0");
    const std::string gmt = " -GMTOFF 0";
    const std::string later = " -fwc -readtime -writetime -wcrh";
    struct Case {
        uint32_t rev;
        int iface; // 2 lets the GMT switch through
        int kirn;
        std::string want;
    } cases[] = {
        {0x60FFF, 2, 0, kBase},
        {0x61000, 2, 0, std::string(kBase) + " -lunbusyticks -lunidleticks"},
        {0x619FF, 2, 1, std::string(kBase) + " -lunbusyticks -lunidleticks -kirncache"},
        {0x61A00, 2, 0, kFull + gmt},
        {0x61A00, 0, 0, kFull},
        {0x71DFF, 2, 0, kFull + gmt},
        {0x71E00, 2, 0, kFull + later + gmt},
        {0x71FFF, 2, 1, kFull + later + gmt + " -kirncache"},
        {0x72000, 2, 0, kFull + later + " -enclosedfs" + gmt},
        {0x72000, 0, 2, kFull + later + " -enclosedfs"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rev);
        Block b(k.rev);
        b.c.interface_mask = k.iface;
        char buf[2048];
        ASSERT_EQ(0, LunStatConstructCmd(&b.c, buf, sizeof buf, k.kirn));
        EXPECT_EQ(k.want, buf);
    }
}

TEST(LunStatCommand, PoolTextAndTheOffsetOfTheZone)
{
    struct Case {
        uint32_t rev;
        const char *tz;
        std::string want;
    } cases[] = {
        {0x71DFF, "UTC0", std::string(kThin) + " -GMTOFF 0"},
        {0x71E00, "UTC0", "lun -list -all -GMTOFF 0"},
        {0x71FFF, "XST-5", "lun -list -all -GMTOFF 300"},
        {0x72000, "YST3:30", "lun -list -all -showFileSystemLUNs -GMTOFF -210"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.want);
        Zone z(k.tz);
        Block b(k.rev);
        b.c.interface_mask = 2;
        std::vector<char> buf(10240);
        ASSERT_EQ(0, PoolLunStatConstructCmd(&b.c, buf.data(), static_cast<int>(buf.size())));
        EXPECT_EQ(k.want, buf.data());
    }
}

TEST(LunStatCommand, TextThatDoesNotFitIsRefusedWhole)
{
    Block b(0x60000);
    const size_t len = std::strlen(kBase);
    std::vector<char> buf(len + 1, 'x');
    EXPECT_EQ(-16037, LunStatConstructCmd(&b.c, buf.data(), static_cast<int>(len), 0));
    EXPECT_EQ('\0', buf[0]);
    ASSERT_EQ(0, LunStatConstructCmd(&b.c, buf.data(), static_cast<int>(len + 1), 0));
    EXPECT_EQ(std::string(kBase), buf.data());
    EXPECT_EQ(-16037, PoolLunStatConstructCmd(&b.c, buf.data(), 10));
    EXPECT_EQ(-16015, LunStatConstructCmd(nullptr, buf.data(), 100, 0));
}

TEST(LunStatParser, LunOutputFillsTheRecordAndItsSubRecords)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_LUN_STAT *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(kOneLun, stream, false, &r, &n));
        ASSERT_EQ(2, n);
        const T_ZUB_CIL_LUN_STAT &a = r[0];
        EXPECT_EQ(0, a.lun_number);
        const uint64_t words[] = {a.read_requests,     a.write_requests,   a.blocks_read,
                                  a.blocks_written,    a.read_cache_hits,  a.read_cache_misses,
                                  a.prefetched_blocks, a.unused_prefetched_blocks, a.write_cache_hits,
                                  a.forced_flushes,    a.read_hit_ratio,   a.write_hit_ratio,
                                  a.stripe_crossings,  a.fast_write_count, a.total_queue_length,
                                  a.busy_ticks};
        const uint64_t want[] = {1000, 500, 8000, 4000, 700, 300, 64, 8, 450, 1, 70, 90, 3, 400, 9, 100};
        for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
            EXPECT_EQ(want[i], words[i]) << "value " << i;
        EXPECT_EQ(0u, a.write_cache_rehits); // hits go to word 9 on this array
        EXPECT_EQ(kOnes, a.idle_ticks);      // a counter's "N/A"
        EXPECT_EQ(10u, a.read_histogram[0]);
        EXPECT_EQ(0u, a.read_histogram[1]);  // a bucket's "N/A"
        EXPECT_EQ(5u, a.write_histogram[9]);
        EXPECT_EQ(5u, a.average_read_time);
        EXPECT_EQ(kOnes, a.average_write_time);
        ASSERT_NE(nullptr, a.per_sp);
        const uint64_t sp[26] = {13, 14, 15, 16, 600, 400, 11, 12, 17, 18, 19, 20, 12,
                                 30, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33};
        for (int i = 0; i < 26; ++i)
            EXPECT_EQ(sp[i], a.per_sp->counter[i]) << "per-SP counter " << i + 1;
        ASSERT_NE(nullptr, a.kirn_cache);
        EXPECT_EQ(41u, a.kirn_cache->read_hits);
        EXPECT_EQ(42u, a.kirn_cache->read_misses);
        EXPECT_EQ(43u, a.kirn_cache->write_hits);
        EXPECT_EQ(44u, a.kirn_cache->write_misses);
        const T_ZUB_CIL_LUN_STAT &b = r[1];
        EXPECT_EQ(7, b.lun_number);
        EXPECT_EQ(20u, b.write_cache_rehits);
        EXPECT_EQ(kOnes, b.average_read_time);
        EXPECT_EQ(nullptr, b.per_sp);
        EXPECT_EQ(nullptr, b.kirn_cache);
        ZUB_CilFreeLunStat(r, n);
    }
}

TEST(LunStatParser, WriteCacheHitsWordFollowsTheRevision)
{
    const char text[] = "LOGICAL UNIT NUMBER 3\nWrite cache hits: 450\n";
    for (uint32_t rev : {0x71DFFu, 0x71E00u}) {
        T_ZUB_CIL_LUN_STAT *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(text, false, false, &r, &n, rev));
        ASSERT_EQ(1, n);
        EXPECT_EQ(rev < 0x71E00 ? 450u : 0u, r[0].write_cache_rehits);
        EXPECT_EQ(rev < 0x71E00 ? 0u : 450u, r[0].write_cache_hits);
        ZUB_CilFreeLunStat(r, n);
    }
}

TEST(LunStatParser, PoolOutputFillsItsSubset)
{
    const char text[] = "LOGICAL UNIT NUMBER 12\n"
                        "Read Requests: 100\n"
                        "Read Requests SP A: 60 x\n"
                        "Read Requests SP B: 40\n"
                        "Write Requests: 50\n"
                        "Write Requests SP A: 1\n"
                        "Write Requests SP B: 2\n"
                        "Blocks Read: 800\n"
                        "Blocks Read SP A: 3\n"
                        "Blocks Read SP B: 4\n"
                        "Blocks Written: 400\n"
                        "Blocks Written SP A: 5\n"
                        "Blocks Written SP B: 6\n"
                        "Busy Ticks: 7\n"
                        "Busy Ticks SP A: 8\n"
                        "Busy Ticks SP B: 9\n"
                        "Idle Ticks: 10\n"
                        "Idle Ticks SP A: 11\n"
                        "Idle Ticks SP B: 12\n"
                        "Non-Zero Request Count Arrivals: 13\n"
                        "Non-Zero Request Count Arrivals SP A: 14\n"
                        "Non-Zero Request Count Arrivals SP B: 15\n"
                        "Sum of Outstanding Requests: 16\n"
                        "Sum of Outstanding Requests SP A: 17\n"
                        "Sum of Outstanding Requests SP B: 18\n"
                        "Implicit Trespasses: 19\n"
                        "Implicit Trespasses SP A: 20\n"
                        "Implicit Trespasses SP B: 21\n"
                        "Explicit Trespasses: 22\n"
                        "Explicit Trespasses SP A: 23\n"
                        "Explicit Trespasses SP B: 24\n"
                        "Read Histogram[0] 10\n";
    for (bool stream : {false, true}) {
        T_ZUB_CIL_LUN_STAT *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(text, stream, true, &r, &n));
        ASSERT_EQ(1, n);
        const T_ZUB_CIL_LUN_STAT &a = r[0];
        EXPECT_EQ(12, a.lun_number);
        EXPECT_EQ(100u, a.read_requests);
        EXPECT_EQ(50u, a.write_requests);
        EXPECT_EQ(800u, a.blocks_read);
        EXPECT_EQ(400u, a.blocks_written);
        EXPECT_EQ(7u, a.busy_ticks);
        EXPECT_EQ(10u, a.idle_ticks);
        EXPECT_EQ(0u, a.read_histogram[0]); // no histograms in this output
        EXPECT_EQ(0u, a.average_read_time);
        EXPECT_EQ(0u, a.average_write_time);
        ASSERT_NE(nullptr, a.per_sp);
        const uint64_t sp[26] = {3, 4, 5, 6, 60, 40, 1, 2, 8, 9, 11, 12, 0,
                                 0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
        for (int i = 0; i < 26; ++i)
            EXPECT_EQ(sp[i], a.per_sp->counter[i]) << "per-SP counter " << i + 1;
        EXPECT_EQ(nullptr, a.kirn_cache);
        ZUB_CilFreeLunStat(r, n);
    }
}

std::string luns(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "LOGICAL UNIT NUMBER " + std::to_string(i * 2) + "\nRead Requests: " + std::to_string(i + 1) + "\n\n";
    return s;
}

TEST(LunStatParser, ArrayGrowsByTheHint)
{
    struct Case {
        int hint;
        int luns;
        int allocations;
        int capacity;
    } cases[] = {
        {3, 5, 3, 5},   // the hint at once, then one at a time
        {0, 5, 1, 50},  // no hint: steps of 50
        {-4, 5, 1, 50}, // a negative hint is none
        {1, 5, 5, 5},
        {8, 5, 1, 8},
        {0, 120, 3, 150},
        {0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        for (bool pool : {false, true}) {
            SCOPED_TRACE(std::to_string(k.hint) + " / " + std::to_string(k.luns) + (pool ? " pool" : ""));
            T_ZUB_CIL_LUN_STAT *r = nullptr;
            int32_t n = k.hint;
            StatGrowth g;
            ASSERT_EQ(0, parse(luns(k.luns), false, pool, &r, &n, 0x71E00, &g));
            ASSERT_EQ(k.luns, n);
            EXPECT_EQ(k.allocations, g.allocations);
            EXPECT_EQ(k.capacity, g.capacity);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(i * 2, r[i].lun_number);
                ASSERT_EQ(static_cast<uint64_t>(i + 1), r[i].read_requests);
            }
            ZUB_CilFreeLunStat(r, n);
        }
    }
}

TEST(LunStatParser, ConversionsAndTheLastAnswer)
{
    struct Case {
        const char *what;
        std::string lines; // after "LOGICAL UNIT NUMBER 1"
        int rc;
    } cases[] = {
        {"a bucket value of 79 characters is taken", "Read Histogram[2] " + std::string(79, '9') + "\n", -115},
        {"one of 80 is not", "Read Histogram[2] " + std::string(80, '9') + "\n", 0},
        {"total with trailing text", "Implicit Trespasses: 3 times\n", -112},
        {"a later conversion clears the failure", "Implicit Trespasses: 3 times\nRead Requests: 4\n", 0},
        {"side counter with trailing text", "Implicit Trespasses SPA: 3 times\n", 0},
        {"a histogram value that is no number", "Read Histogram[2] many\n", -112},
        {"counter beyond twenty digits", "Read Requests: 123456789012345678901\n", -115},
        {"unknown line", "Something else entirely\n", 0},
        {"common error line", "Error: broken\n", -16027},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_LUN_STAT *r = reinterpret_cast<T_ZUB_CIL_LUN_STAT *>(1);
            int32_t n = 0;
            EXPECT_EQ(k.rc, parse(std::string("LOGICAL UNIT NUMBER 1\n") + k.lines, stream, false, &r, &n));
            EXPECT_EQ(k.rc == 0 ? 1 : 0, n);
            EXPECT_EQ(k.rc != 0, r == nullptr);
            if (k.rc == 0 && k.lines.find("SPA") != std::string::npos) {
                EXPECT_EQ(3u, r[0].per_sp->counter[21]);
            }
            if (k.rc == 0)
                ZUB_CilFreeLunStat(r, n);
        }
    }
}

TEST(LunStatParser, MessageLinesLeaveNoRecords)
{
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"The offset switch is not supported for this subsytem", -16070},
        {"Valid values are 0 to 2047", -16070},
        {"Invalid LUN number", -16072},
        {"LUN does not exist", -16085},
        {"Cannot access device", -16071},
        {"This switch needs a value associated with it", -16070},
        {"The format of the WWN parameter is incorrect", -16070},
        {"LUNnumber used with -bywwn", -16070},
        {"Inaccessible command", -16078},
        {"Switch not supported", -16070},
        {"SP not found", -16077},
    };
    for (const Case &k : cases) {
        for (bool pool : {false, true}) {
            SCOPED_TRACE(std::string(k.text) + (pool ? " (pool)" : ""));
            T_ZUB_CIL_LUN_STAT *r = reinterpret_cast<T_ZUB_CIL_LUN_STAT *>(1);
            int32_t n = 4;
            // After a block, so the records made are released again.
            EXPECT_EQ(k.rc, parse(luns(2) + k.text + "\n", true, pool, &r, &n));
            EXPECT_EQ(nullptr, r);
            EXPECT_EQ(0, n);
        }
    }
    // A LUN number beyond 64 bits stops the parse with its code.
    T_ZUB_CIL_LUN_STAT *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(-16000, parse(luns(1) + "LOGICAL UNIT NUMBER 99999999999999999999999\nRead Requests: 1\n", false, false,
                            &r, &n));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, n);
    EXPECT_EQ(-16015, zub::cil::parse_lun_stat(nullptr, nullptr, nullptr, false, &r, &n, 1, nullptr));
}

TEST(LunStatParser, HostileLinesChangeNothing)
{
    const std::string long80(80, '7');
    const std::string nineteen(19, '1');
    const std::string text = "Read Requests: 5\n"
                             "LOGICAL UNIT NUMBER 1\n"
                             "Read Histogram[10] 5\n"
                             "Read Histogram[-1] 5\n"
                             "Read Histogram[3] " + long80 + "\n"
                             "Write Histogram[4] " + long80 + "1\n"
                             "Read Histogram[9] " + nineteen + "\n"
                             "Read Histogram[x] 5\n"
                             "Write Histogram[2]\n"
                             "Read Requests SPA: 1\n"
                             "Blocks Read SPA: 2\n"
                             "KIRN Cache Read Hits: 3\n"
                             "KIRN Cache Write Hits: 4\n"
                             "Read Requests SPA: 5\n"      // a fresh per-SP record
                             "KIRN Cache Read Hits: 6\n";  // a fresh flash-cache record
    for (bool stream : {false, true}) {
        T_ZUB_CIL_LUN_STAT *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(text, stream, false, &r, &n));
        ASSERT_EQ(1, n);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(0u, r[0].read_histogram[i]) << i;
            EXPECT_EQ(0u, r[0].write_histogram[i]) << i;
        }
        EXPECT_EQ(1111111111111111111u, r[0].read_histogram[9]);
        EXPECT_EQ(0u, r[0].read_requests); // the line before any block has no record
        ASSERT_NE(nullptr, r[0].per_sp);
        EXPECT_EQ(5u, r[0].per_sp->counter[4]);
        EXPECT_EQ(0u, r[0].per_sp->counter[0]);
        ASSERT_NE(nullptr, r[0].kirn_cache);
        EXPECT_EQ(6u, r[0].kirn_cache->read_hits);
        EXPECT_EQ(0u, r[0].kirn_cache->write_hits);
        ZUB_CilFreeLunStat(r, n);
    }
}

int64_t python_mktime(const char *tz, int y, int mo, int d, int h, int mi, int s)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "TZ='%s' python3 -c 'import time; t=time.localtime(); "
                  "print(int(time.mktime((%d,%d,%d,%d,%d,%d,0,0,t.tm_isdst))))'",
                  tz, y, mo, d, h, mi, s);
    return std::strtoll(inqsupport::oracle_output(cmd).c_str(), nullptr, 10);
}

TEST(LunStatParser, LoggingTimesAsLocalTime)
{
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    for (const char *tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(tz);
        Zone z(tz);
        for (bool pool : {false, true}) {
            std::string text = "LOGICAL UNIT NUMBER 1\n";
            text += pool ? "Statistics Logging Current Time: 07/14/09 10:20:30\n"
                         : "Statistics logging start time: 01/02/09 03:04:05\n"
                           "Statistics logging current time: 07/14/09 10:20:30\n";
            text += "LOGICAL UNIT NUMBER 2\nStatistics logging current time: 07/14/09 10:20\n"
                    "Statistics Logging Current Time: 7/14\n";
            T_ZUB_CIL_LUN_STAT *r = nullptr;
            int32_t n = 0;
            ASSERT_EQ(0, parse(text, false, pool, &r, &n));
            ASSERT_EQ(2, n);
            ASSERT_NE(nullptr, r[0].per_sp);
            EXPECT_EQ(python_mktime(tz, 2009, 7, 14, 10, 20, 30), r[0].per_sp->logging_current_time);
            EXPECT_EQ(pool ? 0 : python_mktime(tz, 2009, 1, 2, 3, 4, 5), r[0].per_sp->logging_start_time);
            EXPECT_EQ(nullptr, r[1].per_sp); // a time of fewer than six numbers changes nothing
            ZUB_CilFreeLunStat(r, n);
        }
    }
}

#ifdef FAKECLI_PATH

class LunStatOps : public inqsupport::CilOpsTest<Block> {
protected:
    // The command words after the runner's "-h <address>".
    std::string last_command()
    {
        auto log = fake.log();
        if (log.empty())
            return "";
        auto argv = log.back()["argv"].get<std::vector<std::string>>();
        auto h = std::find(argv.begin(), argv.end(), "-h");
        std::string out;
        for (auto it = h + std::min<ptrdiff_t>(2, argv.end() - h); it != argv.end(); ++it)
            if (*it != "-nocvprompt")
                out += (out.empty() ? "" : " ") + *it;
        return out;
    }
};

TEST_F(LunStatOps, LunStatisticsThroughTheCli)
{
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", kOneLun}}}));
    b.c.line_trace_category = 0x3;
    void *records = nullptr;
    int32_t count = 1; // a hint smaller than the output
    ASSERT_EQ(0, ZUB_CilLunStat_na(&b.c, &records, &count, 1));
    EXPECT_EQ(std::string(kFull) + " -fwc -readtime -writetime -wcrh -kirncache", last_command());
    EXPECT_EQ(0x80000u, b.c.line_trace_category);
    ASSERT_EQ(2, count);
    auto *r = static_cast<T_ZUB_CIL_LUN_STAT *>(records);
    EXPECT_EQ(1000u, r[0].read_requests);
    EXPECT_EQ(7, r[1].lun_number);
    ZUB_CilFreeLunStat(r, count);

    b.c.array_revision = 0x72000;
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", "LOGICAL UNIT NUMBER 4\nBusy Ticks: 9\n"}}}));
    count = 0;
    ASSERT_EQ(0, ZUB_CilPoolLunStat_na(&b.c, &records, &count));
    EXPECT_EQ("lun -list -all -showFileSystemLUNs", last_command());
    ASSERT_EQ(1, count);
    r = static_cast<T_ZUB_CIL_LUN_STAT *>(records);
    EXPECT_EQ(9u, r[0].busy_ticks);
    ZUB_CilFreePoolLunStat(r, count);
}

TEST_F(LunStatOps, FailuresAndTheClose)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        int count;
    } cases[] = {
        {"exit 1 after a clean parse keeps the records", {{"stdout", kOneLun}, {"exit", 1}}, 0, 2},
        {"killed by SIGSEGV after a clean parse", {{"stdout", kOneLun}, {"signal", "SEGV"}}, -16052, 0},
        {"killed by SIGABRT", {{"stdout", kOneLun}, {"signal", "ABRT"}}, -17118, 0},
        {"invalid LUN", {{"stdout", std::string(kOneLun) + "Invalid LUN number\n"}}, -16072, 0},
        {"empty output", {{"stdout", ""}}, 0, 0},
    };
    for (bool pool : {false, true}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (pool ? " (pool)" : ""));
            nlohmann::json rule = k.rule;
            rule["program"] = "tambcli";
            fake.set_rules(nlohmann::json::array({rule}));
            void *records = reinterpret_cast<void *>(1);
            int32_t count = 0;
            const int rc = pool ? ZUB_CilPoolLunStat_na(&b.c, &records, &count)
                                : ZUB_CilLunStat_na(&b.c, &records, &count, 0);
            EXPECT_EQ(k.rc, rc);
            EXPECT_EQ(k.count, count);
            if (k.count == 0 && k.rc != 0) {
                EXPECT_EQ(nullptr, records);
            }
            ZUB_CilFreeLunStat(static_cast<T_ZUB_CIL_LUN_STAT *>(records), count);
        }
    }
    // No CLI: the runner's code, no records.
    b.c.classic_cli_path = nullptr;
    b.c.find_cli = nullptr;
    void *records = reinterpret_cast<void *>(1);
    int32_t count = 3;
    EXPECT_EQ(-16340, ZUB_CilLunStat_na(&b.c, &records, &count, 0));
    EXPECT_EQ(nullptr, records);
    EXPECT_EQ(0, count);
}

#endif // FAKECLI_PATH

} // namespace
