// The RAID-group listing: the "getrg" line per mask, revision and CLI, the
// block parser and its modes (in memory and through a stream), and the
// selection of requested groups through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_listing_gen.h"
#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_lun_internal.h"

namespace {

const char kDefault[] =
    "-type -tcap -lusc -legal -ucap -maxd -maxl -pod -prcntdf -prcntex -state -disks -exdisks -lunex -lunlist";
const char kPower[] = " -powersavingssetting -powersavingseligible -isrginstandbystate";

using Block = inqsupport::CilBlock<7, 31, CIL_REV(7, 30, 0)>;

TEST(RgListBuilder, LineOfEachBranch)
{
    struct Case {
        const char *what;
        uint32_t rev;
        const char *cli; // nullptr: unknown
        std::vector<int32_t> numbers;
        uint32_t mask;
        std::string want;
    } cases[] = {
        {"mask 0", CIL_REV(6, 28, 0), "7.31", {}, 0, std::string("getrg ") + kDefault + " -drivetype "},
        {"mask all ones", CIL_REV(6, 28, 0), "7.31", {}, 0x7FFFFFFF, std::string("getrg ") + kDefault + " -drivetype "},
        {"-legal alone", CIL_REV(6, 28, 0), "7.31", {}, 0x100, "getrg  -legal "},
        {"one group", CIL_REV(6, 28, 0), "7.31", {4}, 0x1 | 0x40, "getrg 4  -type -disks "},
        {"two groups list all", CIL_REV(6, 28, 0), "7.31", {4, 5}, 0x8, "getrg  -lunlist "},
        {"6.3.255 has no -drivetype", 0x0603FF, "7.31", {}, 0x10000 | 0x20, "getrg  -maxl "},
        {"nor by default", 0x0603FF, "7.31", {}, 0, std::string("getrg ") + kDefault + " "},
        {"6.4.0 with CLI 6.4", CIL_REV(6, 4, 0), "6.4", {}, 0x10000, "getrg  -drivetype "},
        {"CLI 6.3", CIL_REV(6, 4, 0), "6.3", {}, 0x10000 | 0x200000, "getrg  -lunex "},
        {"unknown CLI counts as new", CIL_REV(6, 4, 0), nullptr, {}, 0x10000, "getrg  -drivetype "},
        {"table order", CIL_REV(6, 28, 0), "7.31", {},
         0x200000 | 0x100000 | 0x40000 | 0x20000 | 0x8000 | 0x2000 | 0x1000 | 0x800 | 0x400 | 0x200 | 0x10 | 0x4 | 0x2,
         "getrg  -type -legal -lunlist -maxd -prcntdf -prcntex -ucap -lusc -tcap -pod -state -exdisks -lunex "},
        {"power saving from 6.29.0", CIL_REV(6, 29, 0), "7.31", {7}, 0x40000,
         std::string("getrg 7  -state ") + kPower},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.c.array_revision = k.rev;
        if (k.cli != nullptr)
            std::snprintf(b.version, sizeof b.version, "%s", k.cli);
        else
            b.c.cli_version = nullptr;
        std::string cmd;
        zub::cil::build_rg_basic(&b.c, k.numbers.empty() ? nullptr : k.numbers.data(),
                                 static_cast<int>(k.numbers.size()), k.mask, &cmd);
        EXPECT_EQ(k.want, cmd);
    }
}

int parse(std::string text, bool stream, T_ZUB_CIL_RG **recs, int32_t *count)
{
    Block b;
    if (!stream)
        return RgBasicOutputParser(&b.c, &text[0], nullptr, recs, count, 1);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = RgBasicOutputParser(&b.c, nullptr, f, recs, count, 0);
    std::fclose(f);
    return rc;
}

const char kGroups[] = "Raw Capacity (Blocks): 99\n" // before any group: ignored
                       "RaidGroup ID:                              3\n"
                       "RaidGroup Type:                            r1_0\n"
                       "RaidGroup State:                           Explicit_Remove\n"
                       "                                           Valid_luns\n"
                       "                                           Busy\n"
                       "Bus 0 Enclosure 0  Disk 9\n" // in state-continuation mode: ignored
                       "List of disks:                             Bus 1 Enclosure 0  Disk 14\n"
                       "                                           Bus 1 Enclosure 0  Disk A2\n"
                       "List of luns:                              0 1 5\n"
                       "Max Number of disks:                       16\n"
                       "Max Number of luns:                        256\n"
                       "Raw Capacity (Blocks):                     N/A\n"
                       "Logical Capacity (Blocks):                 1000000\n"
                       "Free Capacity (Blocks,non-contiguous):     500\n"
                       "Free contiguous group of unbound segments: 400\n"
                       "Defrag/Expand priority:                    High\n"
                       "Percent defragmented:                      N/A\n"
                       "Percent expanded:                          40\n"
                       "Disk expanding onto:                       Bus 2 Enclosure 1  Disk 3\n"
                       "                                           Bus 2 Enclosure 1  Disk 4\n"
                       "Lun Expansion enabled:                     Yes\n"
                       "Bus 2 Enclosure 1  Disk 5\n" // normal mode again: a member disk
                       "Legal RAID types:                          r0 r1_0 r5 r6 r7\n"
                       "Drive Type:                                SATA\n"
                       "RAID GROUP Power Savings Eligible:         YES\n"
                       "Is RAID GROUP in Power Savings Mode:       OFF\n"
                       "\n"
                       "RaidGroup ID:                              5\n"
                       "RaidGroup State:                           Halted\n"
                       "List of luns:                              Not Available\n"
                       "Disk expanding onto:                       N/A\n"
                       "Lun Expansion enabled:                     NO\n"
                       "Power Savings Setting:                     ON\n";

TEST(RgListParser, BlocksAndModes)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        T_ZUB_CIL_RG *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(kGroups, stream, &r, &n));
        ASSERT_EQ(2, n);
        const T_ZUB_CIL_RG &a = r[0];
        EXPECT_EQ(3, a.rg_id);
        EXPECT_EQ(6u, a.raid_type);
        EXPECT_EQ(2u | 4u | 64u, a.state);
        ASSERT_EQ(3u, a.disk_count);
        EXPECT_EQ(1u, a.disk_list[0].bus);
        EXPECT_EQ(0u, a.disk_list[0].enclosure);
        EXPECT_EQ(14u, a.disk_list[0].disk);
        EXPECT_EQ(nullptr, a.disk_list[0].name);
        ASSERT_NE(nullptr, a.disk_list[1].name);
        EXPECT_STREQ("A2", a.disk_list[1].name);
        EXPECT_EQ(5u, a.disk_list[2].disk);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 5}), std::vector<uint32_t>(a.lun_numbers, a.lun_numbers + a.lun_count));
        EXPECT_EQ(16u, a.max_disks);
        EXPECT_EQ(256u, a.max_luns);
        EXPECT_EQ(~0ull, a.raw_capacity_blocks);
        EXPECT_EQ(1000000u, a.logical_capacity_blocks);
        EXPECT_EQ(500u, a.free_capacity_blocks);
        EXPECT_EQ(400u, a.free_contiguous_blocks);
        EXPECT_EQ(2u, a.priority);
        EXPECT_EQ(0u, a.percent_defragmented);
        EXPECT_EQ(40u, a.percent_expanded);
        ASSERT_EQ(2u, a.expansion_disk_count);
        EXPECT_EQ(3u, a.expansion_disk_list[0].disk);
        EXPECT_EQ(4u, a.expansion_disk_list[1].disk);
        EXPECT_EQ(1, a.lun_expansion_enabled);
        EXPECT_EQ((std::vector<uint32_t>{5, 6, 2, 10, 1}),
                  std::vector<uint32_t>(a.legal_raid_types, a.legal_raid_types + a.legal_raid_type_count));
        EXPECT_EQ(4u, a.drive_type);
        ASSERT_NE(nullptr, a.power_saving);
        EXPECT_EQ(1u, a.power_saving->eligible);
        EXPECT_EQ(2u, a.power_saving->in_standby);
        EXPECT_EQ(0u, a.power_saving->setting);

        const T_ZUB_CIL_RG &b = r[1];
        EXPECT_EQ(5, b.rg_id);
        EXPECT_EQ(32u, b.state);
        EXPECT_EQ(0u, b.lun_count);
        EXPECT_EQ(nullptr, b.lun_numbers);
        EXPECT_EQ(0u, b.expansion_disk_count);
        EXPECT_EQ(0, b.lun_expansion_enabled);
        ASSERT_NE(nullptr, b.power_saving);
        EXPECT_EQ(1u, b.power_saving->setting);
        ZUB_CilFreeRg(nullptr, r, n);
    }
}

TEST(RgListParser, FailuresLeaveNoRecords)
{
    struct Case {
        const char *what;
        const char *text;
        int rc;
    } cases[] = {
        {"no access", "RaidGroup ID: 1\nCannot access device\n", -16071},
        {"not supported", "RAIDGroup not supported on this system\n", -16087},
        {"no SP", "SP not found\n", -16077},
        {"not found", "RAIDGroup Not Found\n", -16083},
        {"capacity not a number", "RaidGroup ID: 1\nRaw Capacity (Blocks): 12x\n", -112},
        {"a later conversion replaces the status", "RaidGroup ID: 1\nRaw Capacity (Blocks): 12x\nMax Number of luns: 3\n",
         0},
        {"Error: line", "RaidGroup ID: 1\nError: broken\n", -16027},
        {"an error text in state-continuation mode is a state", "RaidGroup ID: 1\nRaidGroup State: Halted\nSP not found\n",
         0},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_RG *r = reinterpret_cast<T_ZUB_CIL_RG *>(1);
            int32_t n = 9;
            EXPECT_EQ(k.rc, parse(k.text, stream, &r, &n));
            EXPECT_EQ(k.rc != 0, r == nullptr);
            EXPECT_EQ(k.rc != 0 ? 0 : 1, n);
            ZUB_CilFreeRg(nullptr, r, n);
        }
    }
    T_ZUB_CIL_RG *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(-16015, RgBasicOutputParser(nullptr, const_cast<char *>(""), nullptr, &r, &n, 1));
}

TEST(RgListParser, GeneratedListing)
{
    T_ZUB_CIL_RG *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse(inqsupport::cil_rg_listing(300), false, &r, &n));
    ASSERT_EQ(300, n);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(i, r[i].rg_id);
        ASSERT_EQ(6u, r[i].state);
        ASSERT_EQ(3u, r[i].disk_count);
        ASSERT_EQ(2u, r[i].lun_count);
        ASSERT_EQ(static_cast<uint32_t>(2 * i + 1), r[i].lun_numbers[1]);
    }
    ZUB_CilFreeRg(nullptr, r, n);
}

#ifdef FAKECLI_PATH

class RgListOps : public inqsupport::CilOpsTest<Block> {
};

TEST_F(RgListOps, SelectionInRequestOrder)
{
    answer(kGroups);
    int32_t numbers[] = {3, 9, 3};
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilRgBasic_na(&b.c, numbers, 3, 0x40000, &records, &count));
    EXPECT_EQ((std::vector<std::string>{"getrg", "-state", "-powersavingssetting", "-powersavingseligible",
                                        "-isrginstandbystate"}),
              last_command());
    ASSERT_EQ(3, count);
    auto *r = static_cast<T_ZUB_CIL_RG *>(records);
    EXPECT_EQ(3, r[0].rg_id);
    EXPECT_EQ(-1, r[1].rg_id);
    EXPECT_EQ(nullptr, r[1].disk_list);
    EXPECT_EQ(3, r[2].rg_id);
    for (int i : {0, 2}) {
        ASSERT_EQ(3u, r[i].disk_count);
        ASSERT_EQ(3u, r[i].lun_count);
        ASSERT_NE(nullptr, r[i].power_saving);
        EXPECT_STREQ("A2", r[i].disk_list[1].name);
    }
    EXPECT_NE(r[0].disk_list, r[2].disk_list);
    EXPECT_NE(r[0].disk_list[1].name, r[2].disk_list[1].name);
    EXPECT_NE(r[0].lun_numbers, r[2].lun_numbers);
    EXPECT_NE(r[0].legal_raid_types, r[2].legal_raid_types);
    EXPECT_NE(r[0].expansion_disk_list, r[2].expansion_disk_list);
    EXPECT_NE(r[0].power_saving, r[2].power_saving);
    ZUB_CilFreeRg(nullptr, r, count);
    EXPECT_EQ(0x1u, polled[0]);
}

TEST_F(RgListOps, OneMissingGroupIsAPlaceholder)
{
    struct Case {
        const char *what;
        const char *out;
    } cases[] = {
        {"not listed", "RaidGroup ID: 3\n"},
        {"the CLI says so", "RAIDGroup not found\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.out);
        int32_t number = 9;
        void *records = nullptr;
        int32_t count = 0;
        ASSERT_EQ(0, ZUB_CilRgBasic_na(&b.c, &number, 1, 0, &records, &count));
        EXPECT_EQ("9", last_command().at(1));
        ASSERT_EQ(1, count);
        EXPECT_EQ(-1, static_cast<T_ZUB_CIL_RG *>(records)[0].rg_id);
        ZUB_CilFreeRg(nullptr, static_cast<T_ZUB_CIL_RG *>(records), count);
    }
}

TEST_F(RgListOps, FailuresAndTheUnreadListing)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
    } cases[] = {
        {"killed after a clean listing", {{"stdout", kGroups}, {"signal", "SEGV"}}, -16052},
        {"exit 3 alone", {{"stdout", kGroups}, {"exit", 3}}, 0},
        {"not found among several", {{"stdout", "RAIDGroup not found\n"}}, -16083},
    };
    int32_t numbers[] = {3, 5};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        void *records = reinterpret_cast<void *>(1);
        int32_t count = -1;
        EXPECT_EQ(k.rc, ZUB_CilRgBasic_na(&b.c, numbers, 2, 0, &records, &count));
        EXPECT_EQ(k.rc == 0 ? 2 : 0, count);
        ZUB_CilFreeRg(nullptr, static_cast<T_ZUB_CIL_RG *>(records), count);
    }

    answer(kGroups);
    b.c.array_revision = CIL_REV(6, 29, 0);
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = 3;
    ASSERT_EQ(0, exe_RgBasic(&b.c, &stream, &text, &kind));
    ASSERT_EQ(0, kind);
    T_ZUB_CIL_RG *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(0, RgBasicOutputParser(&b.c, nullptr, stream, &r, &n, kind));
    EXPECT_EQ(2, n);
    int status = 0;
    EXPECT_EQ(0, ZUB_CilPclose(&b.c, stream, 0, &status));
    std::vector<std::string> want = {"getrg"};
    for (const char *w : {"-type", "-tcap", "-lusc", "-legal", "-ucap", "-maxd", "-maxl", "-pod", "-prcntdf",
                          "-prcntex", "-state", "-disks", "-exdisks", "-lunex", "-lunlist", "-drivetype",
                          "-powersavingssetting", "-powersavingseligible", "-isrginstandbystate"})
        want.push_back(w);
    EXPECT_EQ(want, last_command());
    ZUB_CilFreeRg(nullptr, r, n);
    std::free(text);
}

#endif // FAKECLI_PATH

} // namespace
