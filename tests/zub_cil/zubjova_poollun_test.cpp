// The pool-LUN and thin-LUN listings: the "lun -list" and "thinlun -list"
// lines per option bits, selection and revision, the block parsers (in
// memory and through a stream), the parallel pool-LUN parse, and the
// queries through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cil_listing_gen.h"
#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_poollun_internal.h"

namespace {

const std::string kFull = "lun -list -aa -alOwner -at -userCap -consumedCap -default -drivetype -offset -rtype -state "
                          "-status -owner -poolName -uid -opDetails -isPoolLUN -isThinLUN -isPrivate -isCompressed "
                          "-featureData";
const std::string kSnapFull = " -allowSnapAutoDelete -belongsToCG -snapMountPoints -primary -attachedSnapshot "
                              "-allowInbandSnapAttach";
const std::string kThinFull = "thinlun -list -aa -alOwner -at -consumedCap -default -opDetails -owner -poolName -rtype "
                              "-state -status -uid -userCap -offset";

const char kSample[] = "LOGICAL UNIT NUMBER 12\n"
                       "Name:  db01\n"
                       "UID:  60:00:00:00:11:22:33:44:55:66:77:88:99:AA:BB:12\n"
                       "Allocation Owner:  SP A\n"
                       "Default Owner:  SP B\n"
                       "Auto-Assign Enabled:  DISABLED\n"
                       "User Capacity (Blocks):  20971520\n"
                       "Consumed Capacity (Blocks):  2097152\n"
                       "Pool Name:  Pool 0\n"
                       "Raid Type:  r_5\n"
                       "Offset:  4096\n"
                       "Current State:  Ready\n"
                       "Status:  OK(0x0)\n"
                       "Is Faulted:  false\n"
                       "Is Transitioning:  false\n"
                       "Current Operation:  None\n"
                       "Current Operation State:  N/A\n"
                       "Current Operation Status:  N/A\n"
                       "Current Operation Percent Completed:  7\n"
                       "Is Pool LUN:  Yes\n"
                       "Is Thin LUN:  Yes\n"
                       "Is Private:  No\n"
                       "Tier Distribution:\n"
                       "Flash:  12.50%\n"
                       "Capacity:  87.50%\n"
                       "Is File System LUN:  No\n"
                       "Allow Snapshot Auto-Delete:  Yes\n"
                       "Snapshot Mount Points:  mp1,mp2\n"
                       "Consistency Group:  N/A\n"
                       "Primary LUN:  N/A\n"
                       "Attached Snapshot:  snap 4\n"
                       "Allow Inband Snap Attach:  No\n"
                       "\n";

const char kThinSample[] = "LOGICAL UNIT NUMBER 20\n"
                           "Name:  thin 20\n"
                           "Thin Pool Name:  TP0\n"
                           "UID:  60:00:00:00:11:22:33:44:55:66:77:88:99:AA:BB:20\n"
                           "Allocation Owner:  SP B\n"
                           "Default Owner:  SP B\n"
                           "Auto-Assign Enabled:  DISABLED\n"
                           "User Capacity (Blocks):  20971520\n"
                           "Consumed Capacity (Blocks):  1048576\n"
                           "Raid Type:  r_5\n"
                           "Offset:  0\n"
                           "Current State:  Ready\n"
                           "Recovery State:  Required now\n"
                           "Recovery Data State:  N/A\n"
                           "Is Faulted:  false\n"
                           "Is Transitioning:  false\n"
                           "Current Operation:  None\n"
                           "Current Operation State:  N/A\n"
                           "Current Operation Percent Completed:  3\n";

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 30, 0)>;

using ciltest::by_number;

TEST(PoolLunListBuilder, LineOfEachBranch)
{
    const T_ZUB_CIL_OBJ_ID twelve = by_number(12);
    T_ZUB_CIL_OBJ_ID by_uid{};
    by_uid.id_kind = 1;
    const std::string tiers = " -initialTier -tiers";
    const std::string later = " -showFileSystemLUNs -allocationPolicy";
    struct Case {
        const char *what;
        uint32_t rev;
        const T_ZUB_CIL_OBJ_ID *sel;
        int32_t sel_switch;
        uint32_t bits;
        uint32_t features;
        uint32_t snap;
        std::string want;
    } cases[] = {
        {"full set at 7.31.255", CIL_REV(7, 31, 255), nullptr, 0, 0, 0x4, 0, kFull + tiers},
        {"0x7fffffff at 7.32.0", CIL_REV(7, 32, 0), nullptr, 0, 0x7fffffff, 0, 0, kFull + " -capacities" + tiers + later},
        {"snapshot and policy at 7.32.0", CIL_REV(7, 32, 0), nullptr, 0, 0, 0x6, 0,
         kFull + " -capacities" + kSnapFull + tiers + " -tieringPolicy" + later},
        {"below 7.30.0", CIL_REV(7, 29, 255), nullptr, 0, 0, 0x2, 0, kFull + " -tieringPolicy"},
        {"bit 0 and LUN 12 at 7.30.5", CIL_REV(7, 30, 5), &twelve, 1, 0x1, 0, 0,
         "lun -list   -poolName  -l 12 -initialTier -tiers"},
        {"LUN 12 without option bits", CIL_REV(7, 30, 5), &twelve, 1, 0, 0, 0, kFull + " -l 12" + tiers},
        {"selection switch off", CIL_REV(7, 30, 5), &twelve, 0, 0, 0, 0, kFull + tiers},
        {"kind 1 with option bits", CIL_REV(7, 30, 5), &by_uid, 1, 0x1, 0, 0, kFull + tiers},
        {"bits 20 to 30 at 7.31.0", CIL_REV(7, 31, 0), nullptr, 0, 0x7ff00002u, 0x4, 0x7, "lun -list   -aa " + tiers},
        {"later bits, 24 and 31 nothing", CIL_REV(7, 32, 0), nullptr, 0, (1u << 20) | (1u << 24) | (1u << 31) | (1u << 9),
         0, 0, "lun -list   -rtype  -lunAllocation " + tiers + later},
        {"snapshot bits need feature bit 2", CIL_REV(7, 32, 0), nullptr, 0, (1u << 28) | (1u << 30), 0x4, 0x5,
         "lun -list   -allowSnapAutoDelete  -belongsToCG  -snapMountPoints  -attachedSnapshot " + tiers + later},
        {"snapshot bits without it", CIL_REV(7, 32, 0), nullptr, 0, (1u << 28) | 1u, 0, 0x5,
         "lun -list   -poolName " + tiers + later},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.c.array_revision = k.rev;
        zub::cil::Line line;
        zub::cil::build_poollun_list(&b.c, k.sel, k.sel_switch, k.bits, k.features, k.snap, &line);
        EXPECT_EQ(k.want, line.shell());
    }
}

TEST(PoolLunListBuilder, NameSelectionIsOneWord)
{
    T_ZUB_CIL_OBJ_ID named{};
    named.id_kind = 2;
    std::snprintf(named.id_name, sizeof named.id_name, "%s", "db 01; rm -rf x");
    Block b;
    zub::cil::Line line;
    zub::cil::build_poollun_list(&b.c, &named, 1, 0x1, 0, 0, &line);
    EXPECT_EQ((std::vector<std::string>{"lun", "-list", "-poolName", "-name", "db 01; rm -rf x", "-initialTier",
                                        "-tiers"}),
              line.argv());
}

TEST(ThinLunListBuilder, LineOfEachBranch)
{
    const T_ZUB_CIL_OBJ_ID seven = by_number(7);
    struct Case {
        const char *what;
        const T_ZUB_CIL_OBJ_ID *sel;
        uint32_t bits;
        std::string want;
    } cases[] = {
        {"full set", nullptr, 0x7fffffff, kThinFull},
        {"full set and LUN 7", &seven, 0, kThinFull + " -l 7"},
        {"bit 7 selects nothing", nullptr, 0x81, "thinlun -list   -poolName "},
        {"bits and LUN 7", &seven, (1u << 8) | (1u << 13) | (1u << 14), "thinlun -list   -rtype  -opDetails  -l 7"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.c.array_revision = CIL_REV(7, 32, 0);
        zub::cil::Line line;
        zub::cil::build_thinlun_list(&b.c, k.sel, 1, k.bits, &line);
        EXPECT_EQ(k.want, line.shell());
    }
}

// Parse text in memory, or through a stream over it.
int parse_pool(const std::string &text, bool stream, T_ZUB_CIL_POOLLUN **r, int32_t *n)
{
    Block b;
    std::string copy = text;
    if (!stream)
        return PoollunListOutputParser_Job(&b.c, &copy[0], nullptr, r, n, 1);
    FILE *f = fmemopen(&copy[0], copy.size(), "r");
    if (f == nullptr)
        return -1;
    const int rc = PoollunListOutputParser_Job(&b.c, nullptr, f, r, n, 0);
    std::fclose(f);
    return rc;
}

int parse_thin(const std::string &text, bool stream, T_ZUB_CIL_THINLUN **r, int32_t *n)
{
    Block b;
    std::string copy = text;
    if (!stream)
        return ThinlunOutputParser(&b.c, &copy[0], nullptr, r, n, 1);
    FILE *f = fmemopen(&copy[0], copy.size(), "r");
    if (f == nullptr)
        return -1;
    const int rc = ThinlunOutputParser(&b.c, nullptr, f, r, n, 0);
    std::fclose(f);
    return rc;
}

TEST(PoolLunListParser, SampleRecord)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_POOLLUN *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse_pool(kSample, stream, &r, &n));
        ASSERT_EQ(1, n);
        const T_ZUB_CIL_POOLLUN &l = r[0];
        EXPECT_EQ(12u, l.lun_number);
        EXPECT_STREQ("db01", l.name);
        EXPECT_STREQ("Pool 0", l.pool_name);
        EXPECT_EQ(0x12, l.uid[15]);
        EXPECT_EQ(0x60, l.uid[0]);
        EXPECT_EQ(2u, l.allocation_owner);
        EXPECT_EQ(3u, l.default_owner);
        EXPECT_EQ(2u, l.auto_assign);
        EXPECT_EQ(20971520u, l.user_capacity);
        EXPECT_EQ(2097152u, l.consumed_capacity);
        EXPECT_EQ(4096u, l.offset);
        EXPECT_STREQ("OK(0x0)", l.status);
        EXPECT_EQ(0, l.faulted);
        EXPECT_EQ(0, l.transitioning);
        EXPECT_EQ(1, l.pool_lun);
        EXPECT_EQ(1, l.thin_lun);
        EXPECT_EQ(0, l.is_private);
        EXPECT_EQ(0, l.file_system_lun);
        ASSERT_NE(nullptr, l.current_op);
        EXPECT_EQ(7u, l.current_op->percent_completed);
        EXPECT_STREQ("N/A", l.current_op->operation_status);
        ASSERT_EQ(2u, l.tier_count);
        ASSERT_NE(nullptr, l.tiers);
        EXPECT_STREQ("Flash", l.tiers->tier_name);
        EXPECT_EQ(12u, l.tiers->percent);
        ASSERT_NE(nullptr, l.tiers->next);
        EXPECT_STREQ("Capacity", l.tiers->next->tier_name);
        EXPECT_EQ(87u, l.tiers->next->percent);
        EXPECT_EQ(nullptr, l.tiers->next->next);
        ASSERT_NE(nullptr, l.snapshot);
        EXPECT_EQ(1u, l.snapshot->allow_auto_delete);
        EXPECT_EQ(0u, l.snapshot->allow_inband_attach);
        ASSERT_EQ(2u, l.snapshot->mount_point_count);
        EXPECT_STREQ("mp1", l.snapshot->mount_points[0]);
        EXPECT_STREQ("mp2", l.snapshot->mount_points[1]);
        EXPECT_EQ(nullptr, l.snapshot->consistency_group);
        EXPECT_EQ(nullptr, l.snapshot->primary_lun);
        EXPECT_STREQ("snap 4", l.snapshot->attached_snapshot);
        ZUB_CilPoollunListFree(nullptr, r, n);
    }
}

TEST(PoolLunListParser, LineRules)
{
    using Check = std::function<void(const T_ZUB_CIL_POOLLUN *)>;
    struct Case {
        const char *what;
        std::string text;
        int rc;
        int count;
        Check check;
    } cases[] = {
        {"number then name: one record", "LOGICAL UNIT NUMBER 5\nName: LUN 5\n", 0, 1,
         [](const T_ZUB_CIL_POOLLUN *r) { EXPECT_STREQ("LUN 5", r[0].name); }},
        {"name after a field line opens a record", "LOGICAL UNIT NUMBER 5\nOffset: 1\nName: LUN 6\nOffset: 2\n", 0, 2,
         [](const T_ZUB_CIL_POOLLUN *r) {
             EXPECT_EQ(5u, r[0].lun_number);
             EXPECT_EQ(nullptr, r[0].name);
             EXPECT_STREQ("LUN 6", r[1].name);
             EXPECT_EQ(2u, r[1].offset);
             EXPECT_NE(nullptr, r[1].current_op);
         }},
        {"field before any record is dropped", "Pool Name: P\nLOGICAL UNIT NUMBER 3\n", 0, 1,
         [](const T_ZUB_CIL_POOLLUN *r) { EXPECT_EQ(nullptr, r[0].pool_name); }},
        {"N/A consumed, later conversion clears",
         "LOGICAL UNIT NUMBER 1\nConsumed Capacity (Blocks): N/A\nUser Capacity (Blocks): 100\n", 0, 1,
         [](const T_ZUB_CIL_POOLLUN *r) {
             EXPECT_EQ(0u, r[0].consumed_capacity);
             EXPECT_EQ(100u, r[0].user_capacity);
         }},
        {"N/A consumed last", "LOGICAL UNIT NUMBER 1\nConsumed Capacity (Blocks): N/A\n", -16000, 0, nullptr},
        {"tier percents", "LOGICAL UNIT NUMBER 1\nTier Distribution:\nExtreme Performance: 12.50%\nCapacity: 200%\n", 0,
         1,
         [](const T_ZUB_CIL_POOLLUN *r) {
             ASSERT_EQ(2u, r[0].tier_count);
             EXPECT_STREQ("Extreme Performance", r[0].tiers->tier_name);
             EXPECT_EQ(12u, r[0].tiers->percent);
             EXPECT_EQ(200u, r[0].tiers->next->percent);
         }},
        {"tier lines without a colon or value", "LOGICAL UNIT NUMBER 1\nTier Distribution:\n50%\nFlash:%\nCold:5%\n", 0, 1,
         [](const T_ZUB_CIL_POOLLUN *r) {
             ASSERT_EQ(3u, r[0].tier_count);
             EXPECT_EQ(nullptr, r[0].tiers->tier_name);
             EXPECT_EQ(0u, r[0].tiers->percent);
             EXPECT_STREQ("Flash", r[0].tiers->next->tier_name);
             EXPECT_EQ(0u, r[0].tiers->next->percent);
             EXPECT_STREQ("Cold", r[0].tiers->next->next->tier_name);
         }},
        {"tier percent that does not convert", "LOGICAL UNIT NUMBER 1\nTier Distribution:\nFlash: 99999999999.5%\nOffset: 1\n",
         -16014, 0, nullptr},
        {"tiers are per record",
         "LOGICAL UNIT NUMBER 1\nTier Distribution:\nA: 10%\nLOGICAL UNIT NUMBER 2\nB: 20%\nTier Distribution:\nC: 30%\n",
         0, 2,
         [](const T_ZUB_CIL_POOLLUN *r) {
             EXPECT_EQ(1u, r[0].tier_count);
             ASSERT_EQ(1u, r[1].tier_count);
             EXPECT_STREQ("C", r[1].tiers->tier_name);
         }},
        {"mount points N/A and the rules of the flags",
         "LOGICAL UNIT NUMBER 1\nIs Private: no\nIs Faulted: No\nIs Transitioning: FALSE\nIs Thin LUN: yes\n"
         "Allow Snapshot Auto-Delete: N/A\nSnapshot Mount Points: N/A\nAllow Inband Snap Attach: maybe\n",
         0, 1,
         [](const T_ZUB_CIL_POOLLUN *r) {
             EXPECT_EQ(0, r[0].is_private);
             EXPECT_EQ(1, r[0].faulted);
             EXPECT_EQ(0, r[0].transitioning);
             EXPECT_EQ(1, r[0].thin_lun);
             ASSERT_NE(nullptr, r[0].snapshot);
             EXPECT_EQ(0u, r[0].snapshot->allow_auto_delete);
             EXPECT_EQ(1u, r[0].snapshot->allow_inband_attach);
             EXPECT_EQ(0u, r[0].snapshot->mount_point_count);
             EXPECT_EQ(nullptr, r[0].snapshot->mount_points);
         }},
        {"snapshot lines need auto-delete first", "LOGICAL UNIT NUMBER 1\nPrimary LUN: 7\n", 0, 1,
         [](const T_ZUB_CIL_POOLLUN *r) { EXPECT_EQ(nullptr, r[0].snapshot); }},
        {"cannot access device last", "LOGICAL UNIT NUMBER 1\nCannot access device\n", -16071, 0, nullptr},
        {"feature missing", "Feature software is not installed\n", -16895, 0, nullptr},
        {"error line alone", "Error: the command failed\n", -16027, 0, nullptr},
        {"empty output", "", 0, 0, nullptr},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_POOLLUN *r = reinterpret_cast<T_ZUB_CIL_POOLLUN *>(1);
            int32_t n = -1;
            EXPECT_EQ(k.rc, parse_pool(k.text, stream, &r, &n));
            EXPECT_EQ(k.count, n);
            if (k.count == 0) {
                EXPECT_EQ(nullptr, r);
            }
            if (k.check && n == k.count && n > 0)
                k.check(r);
            if (n > 0)
                ZUB_CilPoollunListFree(nullptr, r, n);
        }
    }
}

TEST(ThinLunListParser, SampleAndRules)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_THINLUN *r = nullptr;
        int32_t n = 0;
        const std::string long_name(80, 'x');
        ASSERT_EQ(0, parse_thin(std::string(kThinSample) + "LOGICAL UNIT NUMBER 21\nName: " + long_name + "\n", stream,
                                &r, &n));
        ASSERT_EQ(2, n);
        EXPECT_EQ(20u, r[0].lun_number);
        EXPECT_STREQ("thin 20", r[0].name);
        EXPECT_EQ(3u, r[0].allocation_owner);
        EXPECT_EQ(2u, r[0].auto_assign);
        EXPECT_EQ(2u, r[0].recovery_state);
        EXPECT_STREQ("N/A", r[0].recovery_data_state);
        EXPECT_EQ(1048576u, r[0].consumed_capacity);
        EXPECT_EQ(0, r[0].faulted);
        ASSERT_NE(nullptr, r[0].current_op);
        EXPECT_EQ(3u, r[0].current_op->percent_completed);
        EXPECT_EQ(nullptr, r[0].current_op->operation_status);
        EXPECT_EQ(21u, r[1].lun_number);
        EXPECT_EQ(std::string(67, 'x'), r[1].name);
        ZUB_CilThinlunListFree(nullptr, r, n);
    }
    struct Case {
        const char *what;
        const char *text;
        int rc;
    } cases[] = {
        {"N/A consumed last", "LOGICAL UNIT NUMBER 1\nConsumed Capacity (Blocks): N/A\n", -16000},
        {"cannot access device", "Cannot access device\n", -16071},
        {"error line", "Error: no\n", -16027},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_THINLUN *r = nullptr;
        int32_t n = -1;
        EXPECT_EQ(k.rc, parse_thin(k.text, false, &r, &n));
        EXPECT_EQ(0, n);
        EXPECT_EQ(nullptr, r);
    }
    T_ZUB_CIL_THINLUN *untouched = reinterpret_cast<T_ZUB_CIL_THINLUN *>(1);
    int32_t n = 9;
    char text[] = "LOGICAL UNIT NUMBER 1\n";
    EXPECT_EQ(-16015, ThinlunOutputParser(nullptr, text, nullptr, &untouched, &n, 1));
    EXPECT_EQ(reinterpret_cast<T_ZUB_CIL_THINLUN *>(1), untouched);
    EXPECT_EQ(9, n);
}

// A generated listing padded with empty lines to exactly size bytes.
std::string padded_listing(size_t size)
{
    std::string text;
    unsigned i = 0;
    while (text.size() + inqsupport::cil_poollun_block(i).size() <= size)
        text += inqsupport::cil_poollun_block(i++);
    text.append(size - text.size(), '\n');
    return text;
}

TEST(PoolLunListParser, ParallelEqualsOneThread)
{
    zub::cil::install_poollun_job();
    for (size_t size : {size_t{90000}, size_t{90001}, size_t{400000}}) {
        SCOPED_TRACE(size);
        const std::string text = padded_listing(size);
        ASSERT_EQ(size, text.size());
        auto run = [&](bool parallel, T_ZUB_CIL_JOB_LIST *list) {
            if (parallel)
                ::unsetenv("CIL_NO_MULTI_PARSE");
            else
                ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
            Block b;
            T_ZUB_CIL_MT_RESULT holder{nullptr, nullptr, list};
            std::string copy = text;
            return MultiThreadCommonParser(&b.c, &copy[0], nullptr, &holder, 1, ZUB_CIL_LIST_POOLLUN);
        };
        T_ZUB_CIL_JOB_LIST one{}, many{};
        ASSERT_EQ(0, run(false, &one));
        ASSERT_EQ(0, run(true, &many));
        ::unsetenv("CIL_NO_MULTI_PARSE");
        ASSERT_GT(one.record_count, 80);
        ASSERT_EQ(one.record_count, many.record_count);
        auto *a = static_cast<T_ZUB_CIL_POOLLUN *>(one.records);
        auto *b = static_cast<T_ZUB_CIL_POOLLUN *>(many.records);
        for (int i = 0; i < one.record_count; ++i) {
            const std::string want = "pool lun " + std::to_string(i);
            ASSERT_EQ(static_cast<uint32_t>(i), a[i].lun_number);
            ASSERT_EQ(a[i].lun_number, b[i].lun_number);
            ASSERT_STREQ(want.c_str(), b[i].name);
            ASSERT_EQ(2097152ull * (i + 1), b[i].user_capacity);
            ASSERT_EQ(2u, b[i].tier_count);
            ASSERT_EQ(static_cast<uint32_t>(i % 100), b[i].tiers->percent);
            ASSERT_EQ(static_cast<uint32_t>(99 - i % 100), b[i].tiers->next->percent);
            ASSERT_NE(nullptr, b[i].snapshot);
            ASSERT_EQ(2u, b[i].snapshot->mount_point_count);
            ASSERT_EQ("mq" + std::to_string(i), b[i].snapshot->mount_points[1]);
        }
        ZUB_CilPoollunListFree(nullptr, a, one.record_count);
        ZUB_CilPoollunListFree(nullptr, b, many.record_count);
    }
}

#ifdef FAKECLI_PATH

class PoolLunListOps : public inqsupport::CilOpsTest<Block> {
protected:
    void SetUp() override
    {
        CilOpsTest::SetUp();
        zub::cil::install_poollun_job();
    }
    void serve(const nlohmann::json &rule)
    {
        nlohmann::json r = rule;
        r["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({r}));
    }
};

TEST_F(PoolLunListOps, PoolLunQueryThroughTheCli)
{
    serve({{"stdout", kSample}});
    T_ZUB_CIL_OBJ_ID named{};
    named.id_kind = 2;
    std::snprintf(named.id_name, sizeof named.id_name, "%s", "db01");
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilPoollunList_na(&b.c, &named, 1, 0x1, &records, &count, 0x2, 0));
    EXPECT_EQ((std::vector<std::string>{"lun", "-list", "-poolName", "-name", "db01", "-initialTier", "-tiers",
                                        "-tieringPolicy"}),
              last_command());
    ASSERT_EQ(1, count);
    EXPECT_STREQ("db01", static_cast<T_ZUB_CIL_POOLLUN *>(records)[0].name);
    ZUB_CilPoollunListFree(nullptr, static_cast<T_ZUB_CIL_POOLLUN *>(records), count);
    EXPECT_EQ(static_cast<uint32_t>(ZUB_CIL_POLLED_POOL), polled[0]);

    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        int count;
    } cases[] = {
        // A killed CLI may have cut the listing short: not a success.
        {"killed after a listing", {{"stdout", inqsupport::cil_poollun_listing(2)}, {"signal", "SEGV"}}, -16052, 0},
        {"aborted after a listing", {{"stdout", inqsupport::cil_poollun_listing(2)}, {"signal", "ABRT"}}, -17118, 0},
        {"exit 3 alone", {{"stdout", inqsupport::cil_poollun_listing(2)}, {"exit", 3}}, 0, 2},
        {"no access", {{"stdout", "Cannot access device\n"}}, -16071, 0},
        {"no output", {{"stdout", ""}}, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        serve(k.rule);
        records = reinterpret_cast<void *>(1);
        count = -1;
        EXPECT_EQ(k.rc, ZUB_CilPoollunList_na(&b.c, nullptr, 0, 0, &records, &count, 0, 0));
        EXPECT_EQ(k.count, count);
        EXPECT_EQ(k.count == 0, records == nullptr);
        ZUB_CilPoollunListFree(nullptr, static_cast<T_ZUB_CIL_POOLLUN *>(records), count);
    }

    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilPoollunList_na(&b.c, nullptr, 0, 0, nullptr, &count, 0, 0));
    EXPECT_EQ(-16015, ZUB_CilPoollunList_na(&b.c, nullptr, 0, 0, &records, nullptr, 0, 0));
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(PoolLunListOps, UnreadListingsForTheLoader)
{
    serve({{"stdout", inqsupport::cil_poollun_listing(3)}});
    b.c.array_revision = CIL_REV(7, 32, 0);
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = 3;
    ASSERT_EQ(0, exe_PoollunList(&b.c, 0x4, &stream, &text, &kind));
    ASSERT_EQ(0, kind);
    T_ZUB_CIL_POOLLUN *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(0, PoollunListOutputParser_Job(&b.c, nullptr, stream, &r, &n, kind));
    int status = 0;
    EXPECT_EQ(0, ZUB_CilPclose(&b.c, stream, 0, &status));
    EXPECT_EQ(3, n);
    ZUB_CilPoollunListFree(nullptr, r, n);
    std::vector<std::string> want = zub::cil::shell_words(kFull + " -capacities" + kSnapFull +
                                                          " -initialTier -tiers -showFileSystemLUNs -allocationPolicy");
    EXPECT_EQ(want, last_command());

    serve({{"stdout", kThinSample}});
    stream = nullptr;
    kind = 3;
    ASSERT_EQ(0, exe_ThinlunList(&b.c, &stream, &text, &kind));
    T_ZUB_CIL_THINLUN *t = nullptr;
    EXPECT_EQ(0, ThinlunOutputParser(&b.c, nullptr, stream, &t, &n, kind));
    EXPECT_EQ(0, ZUB_CilPclose(&b.c, stream, 0, &status));
    EXPECT_EQ(1, n);
    ZUB_CilThinlunListFree(nullptr, t, n);
    EXPECT_EQ(zub::cil::shell_words(kThinFull), last_command());
}

TEST_F(PoolLunListOps, ThinLunQueryThroughTheCli)
{
    b.c.array_revision = CIL_REV(7, 29, 0);
    const T_ZUB_CIL_OBJ_ID twenty = by_number(20);
    serve({{"stdout", kThinSample}});
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilThinlunList_na(&b.c, &twenty, 1, 0x1, &records, &count));
    EXPECT_EQ((std::vector<std::string>{"thinlun", "-list", "-poolName", "-l", "20"}), last_command());
    ASSERT_EQ(1, count);
    EXPECT_EQ(20u, static_cast<T_ZUB_CIL_THINLUN *>(records)[0].lun_number);
    ZUB_CilThinlunListFree(nullptr, static_cast<T_ZUB_CIL_THINLUN *>(records), count);

    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        int count;
    } cases[] = {
        {"killed after a listing", {{"stdout", kThinSample}, {"signal", "SEGV"}}, -16052, 0},
        {"exit 3 alone", {{"stdout", kThinSample}, {"exit", 3}}, 0, 1},
        {"unsupported", {{"stdout", "Unsupported subsystem\n"}}, -16000, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        serve(k.rule);
        records = reinterpret_cast<void *>(1);
        count = -1;
        EXPECT_EQ(k.rc, ZUB_CilThinlunList_na(&b.c, nullptr, 0, 0, &records, &count));
        EXPECT_EQ(k.count, count);
        ZUB_CilThinlunListFree(nullptr, static_cast<T_ZUB_CIL_THINLUN *>(records), count);
    }
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilThinlunList_na(&b.c, nullptr, 0, 0, &records, nullptr));
    EXPECT_TRUE(fake.log().empty());
}

#endif

} // namespace
