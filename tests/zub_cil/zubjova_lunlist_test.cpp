// The LUN listing: the "getlun" line at each revision, model and CLI
// branch, the record parser over the line rules (in memory and through a
// stream), selection by number and unique id, the parallel parse of a large
// listing, and the query once through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_listing_gen.h"
#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub_capture.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjova_lun_internal.h"

namespace {

using ciltest::by_number;

T_ZUB_CIL_OBJ_ID by_uid(const uint8_t *uid)
{
    T_ZUB_CIL_OBJ_ID s;
    std::memset(&s, 0, sizeof s);
    s.id_kind = 1;
    std::memcpy(s.id_wwn, uid, 16);
    return s;
}

const char kOld[] = "-uid -type -rg -element -state -owner -default -capacity -at -aa -wc -rc -prefetch -idt -it -pic "
                    "-mp -pd -was -name -addroffset";
const char kNewA[] = "-uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc -prefetch -idt "
                     "-it -pic -mp -pd -was -name";
const char kNewB[] = "-private -usage -mirrorname -bind -prb -prf -ps -psm -rb -ret -rwf -ss -ssm -stripe -verify "
                     "-drivetype -addroffset";
const char kLateA[] = "-uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc -was -name";
const char kLateB[] = "-private -usage -mirrorname -bind -prb -rb -stripe -verify -drivetype -addroffset";

using Block = inqsupport::CilBlock<7, 31, CIL_REV(7, 30, 0)>;

TEST(LunListBuilder, LineOfEachBranch)
{
    const std::string sp = " ";
    struct Case {
        const char *what;
        uint32_t rev;
        int32_t model;
        const char *cli;
        int selector; // -1: all LUNs
        uint32_t sw1, sw2, options;
        std::string want;
    } cases[] = {
        {"default, 7.30.0, CLI 7.31", CIL_REV(7, 30, 0), 20, "7.31", -1, 0, 0, 0,
         std::string("getlun ") + kNewA + sp + kNewB + "  " + " -luncache"},
        {"both words all ones are no words", CIL_REV(7, 30, 0), 20, "7.31", -1, 0x7FFFFFFF, 0x7FFFFFFF, 0,
         std::string("getlun ") + kNewA + sp + kNewB + "  " + " -luncache"},
        {"one LUN on 5.1.x ignores the words", CIL_REV(5, 1, 9), 20, "7.31", 5, 0x4, 0x80, 0,
         std::string("getlun 5 ") + kOld},
        {"model 4 ignores the words", CIL_REV(7, 30, 0), 4, "7.31", -1, 0x4, 0x2, 0, std::string("getlun ") + kOld},
        {"model 5 from 7.32.0", CIL_REV(7, 33, 0), 5, "7.31", -1, 0, 0, 0x5,
         std::string("getlun ") + kOld + " -kirncache -enclosedfs -issnapmountpoint"},
        {"CLI below 6.04, all", CIL_REV(7, 30, 0), 20, "6.3", -1, 0, 0, 0,
         "getlun -uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc -prefetch -idt -it "
         "-pic -mp -pd -was  -name -private -usage -mirrorname -bind -prb -prf -ps -psm -rb -ret -rwf -ss -ssm "
         "-stripe -totque -verify -crus -addroffset"},
        {"array below 6.4.0, one LUN", CIL_REV(6, 3, 0), 20, "7.31", 9, 0, 0, 0,
         "getlun 9 -uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc -prefetch -idt "
         "-it -pic -mp -pd -was -name -private -usage -mirrorname -bind -prb -prf -ps -psm -rb -ret -rwf -ss -ssm "
         "-stripe -totque -verify -crus -addroffset"},
        {"old CLI, own list (no T, no C)", CIL_REV(7, 30, 0), 20, "6.3", -1, 0x8 | 0x1000, 0x80 | 0x100, 0,
         "getlun -uid -rg -prefetch"},
        {"own list below 7.33.0", CIL_REV(7, 30, 0), 20, "7.31", -1, 0x1000, 0x2, 0,
         "getlun -uid -prefetch -stripe  "},
        {"own list from 7.33.0 drops the old switches", CIL_REV(7, 33, 0), 20, "7.31", -1,
         0x4 | 0x1000 | 0x200000 | 0x400000, 0x1 | 0x20 | 0x80 | 0x100, 0,
         "getlun -uid -type -mirrorname -name -capacity -totque -crus -enclosedfs"},
        {"own list, one LUN, options", CIL_REV(7, 20, 0), 20, "7.31", 3, 0x20, 0x0, 0x5,
         "getlun 3 -uid -state   -kirncache"},
        {"default from 7.33.0", CIL_REV(7, 33, 0), 20, "7.31", -1, 0x7FFFFFFF, 0, 0x4,
         std::string("getlun ") + kLateA + sp + kLateB + "  " + " -luncache -enclosedfs -issnapmountpoint"},
        {"T and C alone make an own list", CIL_REV(7, 33, 0), 20, "7.31", -1, 0, 0x180, 0,
         "getlun -uid -totque -crus -enclosedfs"},
        {"default one LUN", CIL_REV(7, 31, 0), 20, "7.31", 12, 0, 0, 0,
         std::string("getlun 12 ") + kNewA + sp + kNewB + "  " + " -luncache"},
        {"CLI 6.18 has no LUN cache switch", CIL_REV(7, 0, 0), 20, "6.18", -1, 0, 0, 0,
         std::string("getlun ") + kNewA + sp + kNewB + "  "},
        {"array below 6.19.0 neither", CIL_REV(6, 18, 9), 20, "7.31", -1, 0, 0, 0,
         std::string("getlun ") + kNewA + sp + kNewB + "  "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        std::snprintf(b.version, sizeof b.version, "%s", k.cli);
        b.c.array_revision = k.rev;
        b.c.model = k.model;
        T_ZUB_CIL_OBJ_ID sel = by_number(static_cast<uint32_t>(k.selector));
        char *cmd = nullptr;
        ASSERT_EQ(0, LunBasicConstructCmd(&b.c, k.selector >= 0 ? &sel : nullptr, k.selector >= 0 ? 1 : 0, k.sw1,
                                          k.sw2, &cmd, k.options));
        ASSERT_NE(nullptr, cmd);
        EXPECT_EQ(k.want, cmd);
        std::free(cmd);
    }
    // A selector by unique id, or two selectors, list all LUNs.
    Block b;
    uint8_t uid[16] = {1};
    T_ZUB_CIL_OBJ_ID two[2] = {by_number(4), by_uid(uid)};
    for (int n : {1, 2}) {
        char *cmd = nullptr;
        ASSERT_EQ(0, LunBasicConstructCmd(&b.c, n == 1 ? &two[1] : two, n, 0, 0, &cmd, 0));
        EXPECT_EQ(std::string("getlun ") + kNewA + sp + kNewB + "  " + " -luncache", cmd);
        std::free(cmd);
    }
}

// Parse text in memory (mode 1) or through a stream over the same bytes.
int parse(std::string text, bool stream, const std::vector<T_ZUB_CIL_OBJ_ID> &sel, T_ZUB_CIL_LUN **recs,
          int32_t *count)
{
    Block b;
    if (!stream)
        return LunBasicOutputParser_Job(&b.c, &text[0], nullptr, sel.empty() ? nullptr : sel.data(),
                                        static_cast<int>(sel.size()), 0, recs, count, 1);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = LunBasicOutputParser_Job(&b.c, nullptr, f, sel.empty() ? nullptr : sel.data(),
                                      static_cast<int>(sel.size()), 0, recs, count, 0);
    std::fclose(f);
    return rc;
}

const char kTwoLuns[] = "Statistics logging is disabled.\n"
                        "LOGICAL UNIT NUMBER 5\n"
                        "Name                        LUN 5\n"
                        "UID:                        60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:05\n"
                        "RAID Type:                  RAID1/0\n"
                        "RAIDGroup ID:               N/A\n"
                        "State:                      Bound\n"
                        "Current owner:              SP B\n"
                        "Default Owner:              SP A\n"
                        "Offset:                     N/A\n"
                        "Auto-trespass:              ENABLED\n"
                        "Write cache:                Disabled\n"
                        "Prefetch size (blocks) =    77\n"
                        "Prefetching:                YES\n"
                        "Prefetch size (blocks) =    64\n"
                        "Segment size (blocks) =     8\n"
                        "Prefetch multiplier =       99\n"
                        "Rebuild Priority:           N/A\n"
                        "Verify Priority:            Low\n"
                        "Prct Bound:                 N/A\n"
                        "LUN Capacity(Blocks):       123456789012\n"
                        "LUN Capacity(Megabytes):    60281\n"
                        "Address Offset:             N/A\n"
                        "Bus 0 Enclosure 1  Disk 4  Queue Length: 0\n"
                        "Bus 1 Enclosure 0  Disk A0 Queue Length: 0\n"
                        "Bus 1 Enclosure 0  Disk ABCDE Queue Length: 0\n"
                        "Usage:                      Snap Cache\n"
                        "Is Snapshot Mount Point:    yes\n"
                        "KIRN Cache :                Cache Dirty\n"
                        "Duplivex Name if any:       mirror of five\n"
                        "LUN Offline (Cache Dirty Condition): YES\n"
                        "something the parser does not know\n"
                        "\n"
                        "LOGICAL UNIT NUMBER 7\n"
                        "UID:                        60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:07\n"
                        "RAIDGroup ID:               12\n"
                        "Variable length prefetching YES\n"
                        "Prefetch size (blocks) =    64\n"
                        "Prefetch multiplier =       4\n"
                        "Segment multiplier =        2\n"
                        "Usage:                      PSM\n"
                        "Is Private:                 YES\n"
                        "Duplivex Name if any:       Not Mirrored\n"
                        "Drive Type:                 SAS Flash\n";

TEST(LunListParser, RecordsOfTheLineRules)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        T_ZUB_CIL_LUN *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(kTwoLuns, stream, {}, &r, &n));
        ASSERT_EQ(2, n);
        const T_ZUB_CIL_LUN &a = r[0];
        EXPECT_EQ(5u, a.lun_number);
        EXPECT_STREQ("LUN 5", a.name);
        EXPECT_EQ(0x05, a.uid[15]);
        EXPECT_EQ(0x60, a.uid[0]);
        EXPECT_EQ(6u, a.raid_type);
        EXPECT_EQ(-1, a.rg_id);
        EXPECT_EQ(6u, a.state);
        EXPECT_EQ(3u, a.current_owner);
        EXPECT_EQ(2u, a.default_owner);
        EXPECT_EQ(0u, a.offset);
        EXPECT_EQ(1u, a.auto_trespass);
        EXPECT_EQ(2u, a.write_cache);
        EXPECT_EQ(1u, a.constant_prefetch);
        EXPECT_EQ(0u, a.variable_prefetch);
        EXPECT_EQ(64u, a.prefetch_size); // the size before "Prefetching: YES" is not taken
        EXPECT_EQ(8u, a.segment_size);
        EXPECT_EQ(0u, a.rebuild_priority);
        EXPECT_EQ(4u, a.verify_priority);
        EXPECT_EQ(0u, a.percent_bound);
        EXPECT_EQ(123456789012ull, a.capacity_blocks);
        EXPECT_EQ(~0ull, a.address_offset);
        EXPECT_EQ(0xFFFFFFFFu, a.capacity_stripes);
        EXPECT_EQ(0x2u, a.usage);
        EXPECT_EQ(1u, a.is_snap_mount_point);
        EXPECT_EQ(4u, a.kirn_cache_state);
        EXPECT_STREQ("mirror of five", a.mirror_name);
        EXPECT_EQ(1u, a.offline_cache_dirty);
        ASSERT_EQ(2u, a.disk_count); // a token over 4 characters makes no disk
        EXPECT_EQ(0u, a.disks[0].bus);
        EXPECT_EQ(1u, a.disks[0].enclosure);
        EXPECT_EQ(4u, a.disks[0].disk);
        EXPECT_EQ(nullptr, a.disks[0].name);
        EXPECT_EQ(1u, a.disks[1].bus);
        EXPECT_EQ(0u, a.disks[1].disk);
        ASSERT_NE(nullptr, a.disks[1].name);
        EXPECT_STREQ("A0", a.disks[1].name);

        const T_ZUB_CIL_LUN &b = r[1];
        EXPECT_EQ(7u, b.lun_number);
        EXPECT_EQ(12, b.rg_id);
        EXPECT_EQ(1u, b.variable_prefetch);
        EXPECT_EQ(4u, b.prefetch_size);
        EXPECT_EQ(2u, b.segment_size);
        EXPECT_EQ(0x1u, b.usage);
        EXPECT_EQ(1u, b.is_private);
        EXPECT_STREQ("", b.mirror_name);
        EXPECT_EQ(1024u, b.drive_type);
        EXPECT_EQ(~0ull, b.offset);        // no "Offset: " line
        EXPECT_EQ(2u, b.offline_cache_dirty); // not reported
        EXPECT_EQ(0u, b.disk_count);
        ZUB_CilFreeLun(nullptr, r, n);
    }
}

TEST(LunListParser, SelectionKeepsRequestOrder)
{
    const std::string five = "LOGICAL UNIT NUMBER 5\n"
                             "Name LUN 5\n" // before the unique id: not stored
                             "UID: 60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:05\n"
                             "RAIDGroup ID: 3\n"
                             "Bus 0 Enclosure 1  Disk 4\n"
                             "Bus 1 Enclosure 0  Disk A0\n"
                             "LOGICAL UNIT NUMBER 6\n"
                             "UID: 60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:06\n"
                             "RAIDGroup ID: 4\n";
    uint8_t uid5[16] = {0x60, 0x06, 0x01, 0x60};
    uid5[15] = 5;
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        // 5 and 7 where only 5 exists: the CLI's complaint is no failure.
        T_ZUB_CIL_LUN *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(five + "LUN does not exist\n", stream, {by_number(5), by_number(7)}, &r, &n));
        ASSERT_EQ(2, n);
        EXPECT_EQ(5u, r[0].lun_number);
        EXPECT_EQ(3, r[0].rg_id);
        EXPECT_STREQ("", r[0].name);
        EXPECT_EQ(0xFFFFFFFFu, r[1].lun_number);
        EXPECT_EQ(0xFFFFFFFFu, r[1].capacity_stripes);
        EXPECT_EQ(~0ull, r[1].offset);
        EXPECT_EQ(0u, r[1].disk_count);
        ZUB_CilFreeLun(nullptr, r, n);

        // The same LUN twice, by number and by unique id: equal records,
        // the second with disks of its own and without names.
        ASSERT_EQ(0, parse(five, stream, {by_number(5), by_uid(uid5), by_number(5)}, &r, &n));
        ASSERT_EQ(3, n);
        for (int i : {1, 2}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(5u, r[i].lun_number);
            EXPECT_EQ(3, r[i].rg_id);
            EXPECT_EQ(0, std::memcmp(r[0].uid, r[i].uid, 16));
            ASSERT_EQ(2u, r[i].disk_count);
            EXPECT_NE(r[0].disks, r[i].disks);
            EXPECT_EQ(4u, r[i].disks[0].disk);
            EXPECT_EQ(nullptr, r[i].disks[1].name);
        }
        EXPECT_NE(r[1].disks, r[2].disks);
        EXPECT_STREQ("A0", r[0].disks[1].name);
        ZUB_CilFreeLun(nullptr, r, n);

        // The attribute lines of a block nobody asked for ("Usage: " among
        // them) are no error lines.
        ASSERT_EQ(0, parse(kTwoLuns, stream, {by_number(7)}, &r, &n));
        ASSERT_EQ(1, n);
        EXPECT_EQ(12, r[0].rg_id);
        ZUB_CilFreeLun(nullptr, r, n);
    }
}

TEST(LunListParser, FailuresLeaveNoRecords)
{
    struct Case {
        const char *what;
        std::string text;
        std::vector<T_ZUB_CIL_OBJ_ID> sel;
        int rc;
    } cases[] = {
        {"no access before any block", "Cannot access device\n", {}, -16025},
        {"no SP", "SP not found\n", {}, -16077},
        {"listing: LUN does not exist", "LUN does not exist\n", {}, -16085},
        {"valid values keep an invalid LUN", "Invalid LUN number\nValid values are 0 to 2047\n", {}, -16072},
        {"valid values alone", "Valid values are 0 to 2047\n", {}, -16070},
        {"malformed WWN", "The format of the WWN parameter is incorrect\n", {}, -16070},
        {"selection: other code", "SP not found\n", {by_number(5)}, -16077},
        {"common error line", "LOGICAL UNIT NUMBER 1\nUID: 01:02\n\nError: broken\n", {by_number(9)}, -16027},
        {"capacity not a number", "LOGICAL UNIT NUMBER 1\nLUN Capacity(Blocks): 12x\n", {}, -112},
        {"capacity over 20 digits", "LOGICAL UNIT NUMBER 1\nTotal Queue Length: 123456789012345678901\n", {}, -115},
        {"element size beyond 64 bits",
         "LOGICAL UNIT NUMBER 1\nElement Size: 99999999999999999999999\n", {}, -16000},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_LUN *r = reinterpret_cast<T_ZUB_CIL_LUN *>(1);
            int32_t n = 9;
            EXPECT_EQ(k.rc, parse(k.text, stream, k.sel, &r, &n));
            EXPECT_EQ(nullptr, r);
            EXPECT_EQ(0, n);
        }
    }
}

TEST(LunListParser, ListingGrowsPastItsSteps)
{
    T_ZUB_CIL_LUN *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse(inqsupport::cil_lun_listing(120), false, {}, &r, &n));
    ASSERT_EQ(120, n);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(static_cast<uint32_t>(i), r[i].lun_number);
        ASSERT_EQ(2u, r[i].disk_count);
    }
    EXPECT_EQ(static_cast<uint32_t>(119 % 40), r[119].rg_id + 0u);
    ZUB_CilFreeLun(nullptr, r, n);
}

// Two parses of the same listing give the same records.
void expect_same(const T_ZUB_CIL_LUN *a, const T_ZUB_CIL_LUN *b, int n)
{
    for (int i = 0; i < n; ++i) {
        T_ZUB_CIL_LUN x = a[i], y = b[i];
        ASSERT_EQ(x.disk_count, y.disk_count) << i;
        for (uint32_t d = 0; d < x.disk_count; ++d) {
            ASSERT_EQ(x.disks[d].bus, y.disks[d].bus);
            ASSERT_EQ(x.disks[d].enclosure, y.disks[d].enclosure);
            ASSERT_EQ(x.disks[d].disk, y.disks[d].disk);
        }
        x.disks = y.disks = nullptr;
        ASSERT_EQ(0, std::memcmp(&x, &y, sizeof x)) << "record " << i;
    }
}

TEST(LunListParser, ParallelParseEqualsOneThread)
{
    const std::string listing = inqsupport::cil_lun_listing(400);
    ASSERT_GT(listing.size(), 100000u);
    zub::cil::install_lun_job(); // other suites may have replaced the job
    Block b;
    T_ZUB_CIL_JOB_LIST lists[2] = {};
    for (int single : {0, 1}) {
        if (single)
            ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
        std::string copy = listing;
        T_ZUB_CIL_MT_RESULT holder = {&lists[single], nullptr, nullptr};
        ASSERT_EQ(0, MultiThreadCommonParser(&b.c, &copy[0], nullptr, &holder, ZUB_CIL_SOURCE_TEXT, 0));
        ::unsetenv("CIL_NO_MULTI_PARSE");
        ASSERT_EQ(400, lists[single].record_count);
    }
    auto *par = static_cast<T_ZUB_CIL_LUN *>(lists[0].records);
    auto *one = static_cast<T_ZUB_CIL_LUN *>(lists[1].records);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(static_cast<uint32_t>(i), par[i].lun_number);
    expect_same(one, par, 400);
    ZUB_CilFreeLun(nullptr, par, 400);
    ZUB_CilFreeLun(nullptr, one, 400);
}

// A failing chunk fails the whole parse; the records the other chunks made,
// with their names and disk lists, are released (LSan checks the run).
TEST(LunListParser, AFailingChunkReleasesTheOthersRecords)
{
    // an unreadable unique id in the last block, which the last chunk parses
    std::string listing = inqsupport::cil_lun_listing(400) + "LOGICAL UNIT NUMBER 400\nUID: not a unique id\n";
    zub::cil::install_lun_job();
    Block b;
    T_ZUB_CIL_JOB_LIST list = {};
    T_ZUB_CIL_MT_RESULT holder = {&list, nullptr, nullptr};
    EXPECT_EQ(ZUB_CIL_RC_PIPE, MultiThreadCommonParser(&b.c, &listing[0], nullptr, &holder, ZUB_CIL_SOURCE_TEXT, 0));
    EXPECT_EQ(nullptr, list.records);
    EXPECT_EQ(0, list.record_count);
}

#ifdef FAKECLI_PATH

class LunListOps : public inqsupport::CilOpsTest<Block> {
protected:
    // The words after the runner's "-h <address>".
};

TEST_F(LunListOps, QueryThroughTheCli)
{
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", kTwoLuns}}}));
    T_ZUB_CIL_OBJ_ID sel = by_number(7);
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilLunBasic_na(&b.c, &sel, 1, 0x20, 0, &records, &count, 0));
    bool no_poll = true;
    EXPECT_EQ((std::vector<std::string>{"getlun", "7", "-uid", "-state"}), last_command(&no_poll));
    EXPECT_FALSE(no_poll); // the group's first query polls
    ASSERT_EQ(1, count);
    auto *r = static_cast<T_ZUB_CIL_LUN *>(records);
    EXPECT_EQ(7u, r[0].lun_number);
    EXPECT_EQ(12, r[0].rg_id);
    ZUB_CilFreeLun(nullptr, r, count);
    EXPECT_EQ(0x1u, polled[0]);

    // The unread listing of the device load, now without polling.
    FILE *stream = nullptr;
    char *text = nullptr;
    int mode = -1;
    ASSERT_EQ(0, exe_Lunbasic(&b.c, 0x1, &stream, &text, &mode));
    ASSERT_EQ(0, mode);
    ASSERT_NE(nullptr, stream);
    T_ZUB_CIL_LUN *all = nullptr;
    ASSERT_EQ(0, LunBasicOutputParser_Job(&b.c, nullptr, stream, nullptr, 0, 0, &all, &count, 0));
    EXPECT_EQ(2, count);
    int status = 0;
    EXPECT_EQ(0, ZUB_CilPclose(&b.c, stream, 0, &status));
    std::string line;
    for (const auto &w : last_command(&no_poll))
        line += (line.empty() ? "" : " ") + w;
    EXPECT_EQ(std::string("getlun ") + kNewA + " " + kNewB + " -luncache -kirncache", line);
    EXPECT_TRUE(no_poll);
    ZUB_CilFreeLun(nullptr, all, count);
    std::free(text);
}

TEST_F(LunListOps, CloseAndFailures)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        int count;
    } cases[] = {
        {"killed by SIGSEGV after a clean listing", {{"stdout", kTwoLuns}, {"signal", "SEGV"}}, -16052, 0},
        {"killed by SIGABRT", {{"stdout", kTwoLuns}, {"signal", "ABRT"}}, -17118, 0},
        {"exit 3 alone", {{"stdout", kTwoLuns}, {"exit", 3}}, 0, 2},
        {"no access", {{"stdout", "Cannot access device\n"}}, -16025, 0},
        {"empty output", {{"stdout", ""}}, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        void *records = reinterpret_cast<void *>(1);
        int32_t count = -1;
        EXPECT_EQ(k.rc, ZUB_CilLunBasic_na(&b.c, nullptr, 0, 0, 0, &records, &count, 0));
        EXPECT_EQ(k.count, count);
        EXPECT_EQ(k.count == 0, records == nullptr);
        ZUB_CilFreeLun(nullptr, static_cast<T_ZUB_CIL_LUN *>(records), count);
    }
    // No CLI: the runner's code, nothing recorded as polled.
    polled[0] = 0;
    b.c.classic_cli_path = nullptr;
    b.c.find_cli = nullptr;
    void *records = nullptr;
    int32_t count = 0;
    EXPECT_EQ(-16340, ZUB_CilLunBasic_na(&b.c, nullptr, 0, 0, 0, &records, &count, 0));
    EXPECT_EQ(0u, polled[0]);
}

#endif // FAKECLI_PATH

} // namespace
