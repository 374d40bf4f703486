// The storage-pool listing: the "storagepool -list" line per mask, revision
// and core-software level, the block parser (in memory and through a
// stream), the selection of requested pools, and the query through the
// fake CLI.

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
#include "zubjova_pool_internal.h"

namespace {

// The full list of switches for the oldest branch. The newer branches append to it, so its order
// is part of the expected text.
const char kOld[] = "storagepool -list -availableCap -consumedCap -currentOp -description -disks -diskType -luns "
                    "-opState -opStatus -prcntOp -rawCap -rtype -prcntFullThreshold -state -status -subscribedCap "
                    "-userCap";
// Starts with a blank so that it can be joined directly to another part. The double blanks inside
// are expected as they stand.
const char kSnap[] = " -capacities -snapPoolFullThresholdEnabled  -snapPoolFullHWM  -snapPoolFullLWM "
                     "-snapPoolFullState -snapSpaceUsedThresholdEnabled  -snapSpaceUsedHWM  -snapSpaceUsedLWM "
                     "-snapSpaceUsedState";

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 30, 0)>;

// Checks the exact line, blanks included, for each combination of revision, core level and the
// three bit words.
TEST(PoolListBuilder, LineOfEachBranch)
{
    const std::string old = kOld;
    const std::string full = old + " -prcntFull";
    struct Case {
        const char *what;
        uint32_t rev;
        const char *core;
        // The mask picks single switches, the second word asks for optional features, and the
        // third picks among the four snapshot-space switches, lowest bit first: 0x9 gives the
        // threshold and the state.
        uint32_t mask, features, snap;
        std::string want;
    } cases[] = {
        {"below 7.30.0", CIL_REV(7, 29, 255), "", 0, 0, 0, old},
        {"mask 0 at 7.30.0", CIL_REV(7, 30, 0), "", 0, 0, 0, full + " -tiers"},
        {"all ones at 7.30.0", CIL_REV(7, 30, 0), "", 0x7fffffff, 0, 0, full + " -tiers"},
        {"7.31.255", 0x71FFF, "", 0, 0, 0, full + " -tiers"},
        {"7.32.0", CIL_REV(7, 32, 0), "", 0, 0, 0, full + kSnap + " -tiers -rebalance -showFileSystemLUNs"},
        {"bit 14 alone", CIL_REV(7, 30, 0), "", 0x4000, 0, 0, "storagepool -list   -state  -tiers"},
        {"bits 0 and 14 give one -state", CIL_REV(7, 29, 0), "", 0x4001, 0, 0, "storagepool -list   -state "},
        {"bit 31 alone selects nothing", CIL_REV(7, 29, 0), "", 0x80000000u, 0, 0, old},
        {"table order", CIL_REV(7, 29, 0), "", 0x40000 | 0x8000 | 0x20 | 0x2, 0, 0,
         "storagepool -list   -availableCap  -disks  -status  -prcntFull "},
        {"bits from 7.32.0 ignored below it", 0x71FFF, "", 0x80000 | 0x100000 | 0x2, 0, 0xF,
         "storagepool -list   -availableCap  -tiers"},
        {"mask at 7.32.0: -rebalance only through bit 19", CIL_REV(7, 32, 0), "", 0x2, 0, 0,
         "storagepool -list   -availableCap  -tiers -showFileSystemLUNs"},
        {"bit 19 and the snapshot-space mask", CIL_REV(7, 32, 0), "", 0x80000 | 0x40000000, 0, 0x9,
         "storagepool -list   -rebalance  -snapPoolFullState  -snapSpaceUsedThresholdEnabled  -snapSpaceUsedState "
         " -tiers -showFileSystemLUNs"},
        {"auto-tiering at core 5.33.0.5", CIL_REV(7, 32, 0), "5.33.0.5", 0x2, 0x2, 0,
         "storagepool -list   -availableCap  -tiers -autoTiering -showFileSystemLUNs"},
        {"auto-tiering at core 7.33.1.0", CIL_REV(7, 32, 0), "7.33.1.0", 0x2, 0x2, 0,
         "storagepool -list   -availableCap  -tiers -autoTiering -loadBalance -showFileSystemLUNs"},
        {"no -loadBalance below 7.32.0", 0x71FFF, "7.33.1.0", 0x2, 0x3, 0,
         "storagepool -list   -availableCap  -tiers -autoTiering -kirncache"},
        {"KIRN cache", CIL_REV(7, 29, 0), "", 0, 0x1, 0, old + " -kirncache"},
    };
    // A mask of 0, of all 31 low bits, or of bit 31 alone gives the full list. Any other mask
    // lists its switches in table order: 0x48022 gives -availableCap (bit 1), -disks (bit 5),
    // -status (bit 15) and -prcntFull (bit 18). Bits 0 and 14 both stand for -state, which is
    // still printed once.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.c.array_revision = k.rev;
        std::snprintf(b.c.array_revision_text, sizeof b.c.array_revision_text, "%s", k.core);
        std::string cmd;
        zub::cil::build_storage_pool_list(&b.c, k.mask, k.features, k.snap, &cmd);
        EXPECT_EQ(k.want, cmd);
    }
}

TEST(PoolListBuilder, CoreSoftwareLevel)
{
    struct Case {
        const char *text;
        uint32_t level;
    } cases[] = {
        {"5.33.0.5", 0x50305}, {"7.33.1.0", 0x70300}, {"5.32.4.4", 0x50304},
        {"4.30.0.1", 0},       {"7.33.1", 0},         {"", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        Block b;
        std::snprintf(b.c.array_revision_text, sizeof b.c.array_revision_text, "%s", k.text);
        EXPECT_EQ(k.level, zub::cil::cil_core_sw_level(&b.c));
    }
}

// Feeds the pool parser from memory or from a stream. The parser gets a writable pointer, so the
// text is a private copy. The final 1 or 0 tells it which of the two sources to read.
int parse(std::string text, bool stream, const char *const *names, int name_count, T_ZUB_CIL_POOL **recs,
          int32_t *count)
{
    Block b;
    if (!stream)
        return StoragePoolListOutputParser(&b.c, &text[0], nullptr, names, name_count, recs, count, 1);
    // Reads from the local copy, which therefore has to outlive the stream.
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = StoragePoolListOutputParser(&b.c, nullptr, f, names, name_count, recs, count, 0);
    std::fclose(f);
    return rc;
}

// One ordinary pool with two tiers and one thin pool. The same labels occur at pool level and
// inside a tier, and several labels contain others ("State", "Current Operation"), so a line's
// meaning depends on the section and on the whole label.
const char kPools[] = "Raw Capacity (Blocks):  99\n" // before any pool: not a field
                      "Pool Name:  P1\n"
                      "Pool ID:  4\n"
                      "Raid Type:  r_5\n"
                      "Percent Full Threshold:  70\n"
                      "Description:  first pool\n"
                      "Disk Type:  SAS\n"
                      "Current Operation State:  Running\n" // before the pool's own state
                      "Auto-Delete Pool Full State:  Idle\n"
                      "State:  Ready\n"
                      "Current Operation:  Expanding\n"
                      "Current Operation Status:  in progress\n"
                      "Current Operation Percent Completed:  40\n"
                      "Status:  OK(0x0)\n"
                      "Raw Capacity (Blocks):  1000\n"
                      "Raw Capacity (GBs):  9\n"
                      "User Capacity (Blocks):  800\n"
                      "User Capacity (GBs):  10\n" // pool level: ignored
                      "Consumed Capacity (Blocks):  300\n"
                      "Available Capacity (Blocks):  500\n"
                      "Percent Full:  37\n"
                      "Total Subscribed Capacity (Blocks):  900\n"
                      "Total Subscribed Capacity (GBs):  1\n"
                      "Percent Subscribed:  112.5\n"
                      "Oversubscribed by (Blocks):  100\n"
                      "KIRN Cache:  Enabled\n"
                      "Auto-Tiering:  Scheduled\n"
                      "Tier Name:  Extreme Performance\n"
                      "Raid Type:  r_10\n"
                      "User Capacity (GBs):  10\n"
                      "Consumed Capacity (GBs):  1.5\n"
                      "Available Capacity (GBs):  8.5\n"
                      "Percent Subscribed:  20\n"
                      "Data Targeted for Higher Tier (GBs):  0\n"
                      "Data Targeted for Lower Tier (GBs):  2\n"
                      "Data Targeted Within Tier (GBs):  0.5\n"
                      "Disks (Type):\n"
                      "Bus 0 Enclosure 1  Disk 4 (SAS)\n"
                      "Bus 0 Enclosure 1  Disk 5 (SAS Flash)\n"
                      "Tier Name:  Capacity\n"
                      "Raid Type:  r_6\n"
                      "Disks (Type):\n"
                      "Bus 1 Enclosure 0  Disk A2 (NL SAS)\n"
                      "Disks:\n"
                      "Bus 0 Enclosure 1  Disk 4\n"
                      "Bus 1 Enclosure 0  Disk 7\n"
                      "LUNs:  3, 5, 9\n"
                      "Rebalance Percent Complete:  100\n"
                      "Auto-Delete Pool Full Threshold Enabled:  On\n"
                      "Auto-Delete Pool Full High Watermark:  95\n"
                      "Auto-Delete Pool Full Low Watermark:  85\n"
                      "Auto-Delete Snapshot Space Used Threshold Enabled:  Off\n"
                      "Auto-Delete Snapshot Space Used High Watermark:  25\n"
                      "Auto-Delete Snapshot Space Used Low Watermark:  20\n"
                      "Auto-Delete Snapshot Space Used State:  Running\n"
                      "Snapshot Allocation (Blocks):  64\n"
                      "Compression Savings (Blocks):  12\n"
                      "Cannot access device\n" // inside a record: an unknown line only
                      "\n"
                      "Thin Pool Name:  P2\n"
                      "Thin Pool ID:  1\n"
                      "Percent Full Threshold:  60\n"
                      "Total Subscribed Capacity (Blocks):  4000\n"
                      "Percent Subscribed:  50\n"
                      "Oversubscribed by (Blocks):  7\n"
                      "State:  Faulted\n"
                      "State:  Ready\n" // the first one counts
                      "LUNs:  Not Available\n";

// Checks both records field by field, once from memory and once from a stream.
TEST(PoolListParser, RecordsSectionsAndConversions)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        T_ZUB_CIL_POOL *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(kPools, stream, nullptr, 0, &r, &n));
        ASSERT_EQ(2, n);
        const T_ZUB_CIL_POOL &a = r[0];
        EXPECT_STREQ("P1", a.pool_name);
        EXPECT_EQ(4u, a.pool_id);
        // An ordinary pool has no thin part at all, so code that reads it must look at the pointer
        // first.
        EXPECT_EQ(0, a.thin_pool);
        EXPECT_EQ(nullptr, a.thin);
        // "r_5" maps to 2. The tiers print their own "Raid Type" lines later, and these must not
        // overwrite the pool's value.
        EXPECT_EQ(2u, a.raid_type);
        EXPECT_EQ(70u, a.percent_full_threshold);
        EXPECT_STREQ("first pool", a.description);
        EXPECT_EQ(16u, a.disk_type);
        // Ready reads as 3. The "Current Operation State" and "Auto-Delete Pool Full State" lines
        // before it also end in "State:" but go to fields of their own.
        EXPECT_EQ(3u, a.state);
        ASSERT_NE(nullptr, a.current_op);
        // "Running" is 5 in this table, while the same word is 3 for the snapshot-space state
        // further down, so the two use different code tables.
        EXPECT_EQ(5u, a.current_op->operation_state);
        EXPECT_EQ(4u, a.current_op->operation);
        EXPECT_EQ(40u, a.current_op->percent_completed);
        ASSERT_NE(nullptr, a.current_op->operation_status);
        EXPECT_STREQ("in progress", a.current_op->operation_status);
        ASSERT_NE(nullptr, a.status);
        EXPECT_STREQ("OK(0x0)", a.status);
        EXPECT_EQ(1000u, a.raw_capacity);
        // Still the 800 printed in blocks: the "(GBs)" line that follows at pool level is ignored.
        // Had it been taken, this would read 20971520.
        EXPECT_EQ(800u, a.user_capacity);
        EXPECT_EQ(300u, a.consumed_capacity);
        EXPECT_EQ(500u, a.available_capacity);
        EXPECT_EQ(37u, a.percent_full);
        EXPECT_EQ(900u, a.total_subscribed_capacity);
        // "112.5" is cut to 112, not rounded up.
        EXPECT_EQ(112u, a.percent_subscribed);
        EXPECT_EQ(100u, a.oversubscribed_by);
        EXPECT_EQ(1u, a.kirn_cache);
        EXPECT_EQ(3u, a.auto_tiering);
        ASSERT_EQ(2u, a.tier_count);
        const T_ZUB_CIL_POOL_TIER &t = a.tiers[0];
        EXPECT_STREQ("Extreme Performance", t.tier_name);
        EXPECT_EQ(6u, t.raid_type);
        // Tier figures are printed in GB and stored in 512-byte blocks, 2097152 to the GB: 10
        // gives 20971520. The fraction survives the conversion, as 1.5 gives 3145728 and 0.5 gives
        // 1048576.
        EXPECT_EQ(20971520u, t.user_capacity);
        EXPECT_EQ(3145728u, t.consumed_capacity);
        EXPECT_EQ(17825792u, t.available_capacity);
        EXPECT_EQ(20u, t.percent_subscribed);
        EXPECT_EQ(0u, t.data_to_higher_tier);
        EXPECT_EQ(4194304u, t.data_to_lower_tier);
        EXPECT_EQ(1048576u, t.data_within_tier);
        ASSERT_EQ(2u, t.disk_count);
        EXPECT_EQ(0u, t.disks[0].bus);
        EXPECT_EQ(1u, t.disks[0].enclosure);
        EXPECT_EQ(4u, t.disks[0].disk);
        EXPECT_EQ(5u, t.disks[1].disk);
        // The mask collects the types of all disks in the tier: 16 for "SAS" and 1024 for "SAS
        // Flash". The text in brackets must be compared whole, or the second disk would count as
        // plain SAS.
        EXPECT_EQ(16u | 1024u, t.drive_type_mask);
        const T_ZUB_CIL_POOL_TIER &u = a.tiers[1];
        EXPECT_STREQ("Capacity", u.tier_name);
        EXPECT_EQ(10u, u.raid_type);
        EXPECT_EQ(512u, u.drive_type_mask);
        ASSERT_EQ(1u, u.disk_count);
        ASSERT_NE(nullptr, u.disks[0].name);
        // "A2" is not a number, so the disk keeps its text as a name and its number stays 0.
        EXPECT_STREQ("A2", u.disks[0].name);
        EXPECT_EQ(0u, u.disks[0].disk);
        // The plain "Disks:" heading ends the tier's disk section. These two disks belong to the
        // pool, and the last tier keeps its single one.
        ASSERT_EQ(2u, a.disk_count);
        EXPECT_EQ(1u, a.disks[1].bus);
        EXPECT_EQ(7u, a.disks[1].disk);
        // Building a vector from pointer and count checks the length and the values in one
        // comparison.
        EXPECT_EQ((std::vector<int32_t>{3, 5, 9}), std::vector<int32_t>(a.lun_numbers, a.lun_numbers + a.lun_count));
        EXPECT_EQ(100u, a.rebalance_percent_complete);
        EXPECT_EQ(1u, a.pool_full_auto_delete);
        EXPECT_EQ(95u, a.pool_full_high_watermark);
        EXPECT_EQ(85u, a.pool_full_low_watermark);
        EXPECT_EQ(2u, a.pool_full_auto_delete_state);
        // "Off" is stored as 2 and "On", above, as 1, so a test for non-zero would not tell them
        // apart.
        EXPECT_EQ(2u, a.snap_space_auto_delete);
        EXPECT_EQ(25u, a.snap_space_high_watermark);
        EXPECT_EQ(20u, a.snap_space_low_watermark);
        EXPECT_EQ(3u, a.snap_space_auto_delete_state);
        EXPECT_EQ(64u, a.snapshot_allocation);
        EXPECT_EQ(12u, a.compression_savings);

        const T_ZUB_CIL_POOL &p = r[1];
        EXPECT_STREQ("P2", p.pool_name);
        EXPECT_EQ(1, p.thin_pool);
        EXPECT_EQ(1u, p.pool_id);
        // Faulted is 4. The "Ready" line that follows would have made it 3.
        EXPECT_EQ(4u, p.state);
        ASSERT_NE(nullptr, p.thin);
        // For a thin pool the threshold and the subscription figures go to the thin part, and the
        // plain fields of the same meaning stay 0, as checked below. A reader has to choose by
        // thin_pool.
        EXPECT_EQ(60u, p.thin->percent_full_threshold);
        EXPECT_EQ(4000u, p.thin->total_subscribed_capacity);
        EXPECT_EQ(50u, p.thin->percent_subscribed);
        EXPECT_EQ(7u, p.thin->oversubscribed_by);
        EXPECT_EQ(0u, p.percent_full_threshold);
        EXPECT_EQ(0u, p.total_subscribed_capacity);
        // The operation part exists although this pool prints no operation line. Only its status
        // text is null.
        ASSERT_NE(nullptr, p.current_op);
        EXPECT_EQ(nullptr, p.current_op->operation_status);
        EXPECT_EQ(nullptr, p.status);
        // "Not Available" gives an empty LUN list, not an error.
        EXPECT_EQ(0u, p.lun_count);
        EXPECT_EQ(0u, p.tier_count);
        ZUB_CilFreeStoragePoolList(nullptr, r, n);
    }
}

// A state word that no row of the pool-state table names reads as "Other"
// (1), not as the table's last row, "Destroying" (6), which is what the bare
// table look-up answers: an unknown state must never read as a pool going away.
TEST(PoolListParser, UnknownStateWordIsOther)
{
    // "Frobbing" and the real word "Other" share the answer 1, while "N/A" gives 0.
    struct {
        const char *state;
        uint32_t want;
    } const cases[] = {{"Frobbing", 1}, {"Destroying", 6}, {"Ready", 3}, {"Other", 1}, {"N/A", 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.state);
        T_ZUB_CIL_POOL *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(std::string("Pool Name:  P1\nPool ID:  4\nState:  ") + k.state + "\n", false, nullptr, 0,
                           &r, &n));
        ASSERT_EQ(1, n);
        EXPECT_EQ(k.want, r[0].state);
        ZUB_CilFreeStoragePoolList(nullptr, r, n);
    }
    // Pins what the table look-up itself answers. The change to 1 is therefore made by the pool
    // parser, and code that calls the look-up directly still gets 6.
    EXPECT_EQ(6, cilStrEnum(nullptr, "Frobbing", cilStrThinPoolState));
}

// Known error texts count only while no pool has been opened: "Switch not supported" alone gives
// -16070, but after a "Pool Name" line it is skipped and the pool is returned.
TEST(PoolListParser, ErrorsAndFailures)
{
    // The codes expected elsewhere in the table are zero or negative, so a positive 1 cannot be
    // mistaken for one.
    const int kAnyFailure = 1; // the decimal reader's own code
    struct Case {
        const char *what;
        const char *text;
        int rc;
        int count;
    } cases[] = {
        {"empty output", "", 0, 0},
        {"feature missing", "Could not retrieve: (Plenavo Feature)\n", -16895, 0},
        {"software not installed", "Feature software is not installed\n", -16895, 0},
        {"inaccessible", "Inaccessible command\n", -16070, 0},
        {"switch value", "This switch needs a value associated with it\n", -16070, 0},
        {"no access", "Cannot access device\n", -16025, 0},
        {"offset switch", "The offset switch is not supported for this subsytem\n", -16070, 0},
        {"switch", "Switch not supported\n", -16070, 0},
        {"an error before a pool still fails the listing", "Cannot access device\nPool Name:  P1\n", -16025, 0},
        {"an error inside a record is an unknown line", "Pool Name:  P1\nSwitch not supported\n", 0, 1},
        {"Error: before a pool", "Error: broken\n", -16027, 0},
        {"capacity not a number", "Pool Name:  P1\nRaw Capacity (Blocks):  12x\n", -16000, 0},
        {"a later conversion replaces the status", "Pool Name:  P1\nRaw Capacity (Blocks):  12x\nPool ID:  3\n", 0, 1},
        {"tier figure not a number", "Pool Name:  P1\nTier Name:  T\nUser Capacity (GBs):  many\n", kAnyFailure, 0},
    };
    // Among the number cases the last conversion decides: "12x" alone gives -16000, but with a
    // valid "Pool ID" after it the result is 0 and the pool is kept.
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            // Junk in both outputs, so that null and 0 have to be written by the parser even when
            // it fails.
            T_ZUB_CIL_POOL *r = reinterpret_cast<T_ZUB_CIL_POOL *>(1);
            int32_t n = 9;
            const int rc = parse(k.text, stream, nullptr, 0, &r, &n);
            if (k.rc == kAnyFailure)
                EXPECT_LT(rc, 0);
            else
                EXPECT_EQ(k.rc, rc);
            EXPECT_EQ(k.count, n);
            // The pointer is null exactly when the count is 0. That includes the empty output,
            // which is a success without records.
            EXPECT_EQ(k.count == 0, r == nullptr);
            ZUB_CilFreeStoragePoolList(nullptr, r, n);
        }
    }
}

// Asking by name gives one record per name, in the order asked, with gaps and repeats kept.
TEST(PoolListParser, RequestedNamesInOrder)
{
    const char *names[] = {"P2", "P9", "P2"};
    T_ZUB_CIL_POOL *r = nullptr;
    int32_t n = 0;
    // The later P2 carries ID 8. Both answers below show ID 1, so the first pool of a name wins.
    const std::string text = std::string(kPools) + "Pool Name:  P2\nPool ID:  8\n"; // a second P2 is never used
    ASSERT_EQ(0, parse(text, false, names, 3, &r, &n));
    ASSERT_EQ(3, n);
    EXPECT_STREQ("P2", r[0].pool_name);
    EXPECT_EQ(1u, r[0].pool_id);
    // The name that was not found still has its record, with an empty name and no parts, so the
    // positions match the request.
    EXPECT_STREQ("", r[1].pool_name);
    EXPECT_EQ(nullptr, r[1].current_op);
    EXPECT_EQ(nullptr, r[1].thin);
    EXPECT_STREQ("P2", r[2].pool_name);
    EXPECT_EQ(1u, r[2].pool_id);
    ASSERT_NE(nullptr, r[0].thin);
    ASSERT_NE(nullptr, r[2].thin);
    // The repeated pool has parts of its own. Otherwise the single free at the end would release
    // them twice.
    EXPECT_NE(r[0].thin, r[2].thin);
    EXPECT_NE(r[0].current_op, r[2].current_op);
    EXPECT_EQ(4000u, r[2].thin->total_subscribed_capacity);
    ZUB_CilFreeStoragePoolList(nullptr, r, n);

    // A copied record owns every part of its own: tiers, disks, texts.
    const char *twice[] = {"P1", "P1"};
    // The stream is used this time, and the ordinary pool, because it has the nested tiers, disks
    // and texts that the thin one lacks.
    ASSERT_EQ(0, parse(kPools, true, twice, 2, &r, &n));
    ASSERT_EQ(2, n);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(2u, r[i].tier_count);
        ASSERT_EQ(1u, r[i].tiers[1].disk_count);
        // The contents are compared before the pointers: a copy has to be complete as well as
        // separate.
        EXPECT_STREQ("A2", r[i].tiers[1].disks[0].name);
        EXPECT_STREQ("OK(0x0)", r[i].status);
        EXPECT_STREQ("in progress", r[i].current_op->operation_status);
        EXPECT_EQ(3u, r[i].lun_count);
    }
    EXPECT_NE(r[0].tiers, r[1].tiers);
    EXPECT_NE(r[0].tiers[0].tier_name, r[1].tiers[0].tier_name);
    // The deepest text of the record, a disk name inside a tier, is the part that a shallow copy
    // of the disk array would share.
    EXPECT_NE(r[0].tiers[1].disks[0].name, r[1].tiers[1].disks[0].name);
    EXPECT_NE(r[0].disks, r[1].disks);
    EXPECT_NE(r[0].lun_numbers, r[1].lun_numbers);
    EXPECT_NE(r[0].status, r[1].status);
    EXPECT_NE(r[0].current_op->operation_status, r[1].current_op->operation_status);
    ZUB_CilFreeStoragePoolList(nullptr, r, n);
}

// A long regular listing, where each value can be worked out from the index.
TEST(PoolListParser, GeneratedListing)
{
    T_ZUB_CIL_POOL *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse(inqsupport::cil_pool_listing(300), false, nullptr, 0, &r, &n));
    ASSERT_EQ(300, n);
    for (int i = 0; i < n; ++i) {
        // IDs run from 0 in listing order, so this also shows that no pool is skipped or doubled.
        ASSERT_EQ(static_cast<uint32_t>(i), r[i].pool_id);
        ASSERT_EQ(3u, r[i].state);
        ASSERT_EQ(1u, r[i].tier_count);
        ASSERT_EQ(2u, r[i].tiers[0].disk_count);
        // 1.5 GB in 512-byte blocks.
        ASSERT_EQ(3145728u, r[i].tiers[0].user_capacity);
        ASSERT_EQ(16u, r[i].tiers[0].drive_type_mask);
        ASSERT_EQ(1u, r[i].disk_count);
        ASSERT_EQ(2u, r[i].lun_count);
        // Pool i holds two LUNs and the second is 2i + 1, so the last pool, 299, ends with LUN
        // 599. Numbers carried over from the pool before would show here.
        ASSERT_EQ(2 * i + 1, r[i].lun_numbers[1]);
    }
    ZUB_CilFreeStoragePoolList(nullptr, r, n);
}

#ifdef FAKECLI_PATH

class PoolListOps : public inqsupport::CilOpsTest<Block> {
};

// Follows one request from the arguments of the query to the command the CLI sees and on to the
// selected record.
TEST_F(PoolListOps, QueryThroughTheCli)
{
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", kPools}}}));
    // The revision and the core level together are high enough for all the feature switches asked
    // for below.
    b.c.array_revision = CIL_REV(7, 32, 0);
    std::snprintf(b.c.array_revision_text, sizeof b.c.array_revision_text, "7.33.1.0");
    const char *names[] = {"P1"};
    void *records = nullptr;
    int32_t count = 0;
    // Mask 0x4000 is -state alone. The feature word 0x3 brings -autoTiering and -loadBalance
    // through bit 1 and -kirncache through bit 0. There is no -rebalance, since with a mask that
    // needs bit 19.
    ASSERT_EQ(0, ZUB_CilStoragePoolList_na(&b.c, names, 1, 0x4000, &records, &count, 0x3, 0));
    EXPECT_EQ((std::vector<std::string>{"storagepool", "-list", "-state", "-tiers", "-autoTiering", "-loadBalance",
                                        "-kirncache", "-showFileSystemLUNs"}),
              last_command());
    // The CLI printed two pools, and only the requested one comes back.
    ASSERT_EQ(1, count);
    auto *r = static_cast<T_ZUB_CIL_POOL *>(records);
    EXPECT_STREQ("P1", r[0].pool_name);
    EXPECT_EQ(2u, r[0].tier_count);
    ZUB_CilFreeStoragePoolList(nullptr, r, count);
    EXPECT_EQ(static_cast<uint32_t>(ZUB_CIL_POLLED_POOL), polled[0]);
}

// A process killed by a signal loses its listing even though the text was complete, while exit
// code 3 alone does not.
TEST_F(PoolListOps, FailuresLeaveNothing)
{
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
    } cases[] = {
        {"killed after a clean listing", {{"stdout", kPools}, {"signal", "SEGV"}}, -16052},
        {"exit 3 alone", {{"stdout", kPools}, {"exit", 3}}, 0},
        {"no access", {{"stdout", "Cannot access device\n"}}, -16025},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        // Dummy values again, so a failing query must clear both outputs itself. The free at the
        // end of the loop also relies on that.
        void *records = reinterpret_cast<void *>(1);
        int32_t count = -1;
        EXPECT_EQ(k.rc, ZUB_CilStoragePoolList_na(&b.c, nullptr, 0, 0, &records, &count, 0, 0));
        // A success returns both pools of the sample text.
        EXPECT_EQ(k.rc == 0 ? 2 : 0, count);
        EXPECT_EQ(k.rc != 0, records == nullptr);
        ZUB_CilFreeStoragePoolList(nullptr, static_cast<T_ZUB_CIL_POOL *>(records), count);
    }
    // The log's last entry is the final case of the loop. With mask 0 at the fixture's default
    // revision this is the full list with -prcntFull and -tiers, and without the switches that
    // start at 7.32.0.
    std::vector<std::string> want = {"storagepool", "-list"};
    for (const char *sw : {"-availableCap", "-consumedCap", "-currentOp", "-description", "-disks", "-diskType",
                           "-luns", "-opState", "-opStatus", "-prcntOp", "-rawCap", "-rtype", "-prcntFullThreshold",
                           "-state", "-status", "-subscribedCap", "-userCap", "-prcntFull", "-tiers"})
        want.push_back(sw);
    EXPECT_EQ(want, last_command());
}

#endif

} // namespace
