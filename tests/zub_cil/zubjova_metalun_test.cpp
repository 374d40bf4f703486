// The metaLUN listing: the "metalun -list" line per revision and request,
// the block parser (in memory, through a stream, and in parallel chunks),
// the selection of requested metaLUNs, and the query through the fake CLI.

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
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_metalun_internal.h"

namespace {

// The double blanks are part of the expected text, because the builder test compares the line as
// one string.
const char kLong[] = "metalun -list -name -defaultowner -currentowner -state -canexpand -expansionrate  -percentexp "
                     "-totalusercap  -actualusercap -autoassign -isredundant -drivetype -elszm -bindoffset -rhist "
                     "-whist -rwr -brw -components -aac";

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 30, 0)>;

using ciltest::by_number;

// Checks the exact command line. The two trailing switches do not simply start at some revision:
// 6.26.30 has them, 6.28.40 does not, and 6.29.0 has them again.
TEST(MetalunListBuilder, LineOfEachRevisionAndRequest)
{
    const std::string lng = kLong;
    // Kind 1 asks by unique id. The bytes A0 to AF make every position distinct, so a swapped or
    // skipped byte would show in the printed id.
    T_ZUB_CIL_OBJ_ID wwn{};
    wwn.id_kind = 1;
    for (int i = 0; i < 16; ++i)
        wwn.id_wwn[i] = static_cast<uint8_t>(0xA0 + i);
    const T_ZUB_CIL_OBJ_ID seven = by_number(7);
    // Only a single request narrows the command. With two, the line lists everything and picking
    // the requested metaLUNs is left to the parser.
    const T_ZUB_CIL_OBJ_ID two[] = {by_number(1), by_number(2)};
    struct Case {
        const char *what;
        uint32_t rev;
        const T_ZUB_CIL_OBJ_ID *ids;
        int n;
        // Selects the loader's spelling of the line, which differs from the normal one only in the
        // run of six blanks before "-actualusercap".
        bool loader;
        std::string want;
    } cases[] = {
        {"6.25.x", CIL_REV(6, 25, 99), nullptr, 0, false, "metalun -list"},
        {"6.26.0", CIL_REV(6, 26, 0), nullptr, 0, false, lng},
        {"6.26.29", CIL_REV(6, 26, 29), nullptr, 0, false, lng},
        {"6.26.30", CIL_REV(6, 26, 30), nullptr, 0, false, lng + " -nzrca -sor"},
        {"6.28.40", CIL_REV(6, 28, 40), nullptr, 0, false, lng},
        {"6.29.0", CIL_REV(6, 29, 0), nullptr, 0, false, lng + " -nzrca -sor"},
        {"the loader's six blanks", CIL_REV(6, 29, 0), nullptr, 0, true,
         "metalun -list -name -defaultowner -currentowner -state -canexpand -expansionrate  -percentexp "
         "-totalusercap      -actualusercap -autoassign -isredundant -drivetype -elszm -bindoffset -rhist -whist "
         "-rwr -brw -components -aac -nzrca -sor"},
        {"one by number", CIL_REV(6, 25, 0), &seven, 1, false, "metalun -list -metalunnumber 7"},
        {"one by unique id", CIL_REV(6, 25, 0), &wwn, 1, false,
         "metalun -list -metalunwwn A0:A1:A2:A3:A4:A5:A6:A7:A8:A9:AA:AB:AC:AD:AE:AF"},
        {"two list all", CIL_REV(6, 25, 0), two, 2, false, "metalun -list"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh block for each case keeps one revision from leaking into the next.
        Block b;
        b.c.array_revision = k.rev;
        std::string cmd;
        zub::cil::build_metalun_list(&b.c, k.ids, k.n, k.loader, &cmd);
        EXPECT_EQ(k.want, cmd);
    }
}

// Runs the parser on text in memory or through a stream, so each test can demand the same result
// from both. The text is taken by value because the parser receives a writable pointer into it.
// The last argument goes with the source: 1 for memory, 0 for a stream.
int parse(std::string text, bool stream, const T_ZUB_CIL_OBJ_ID *ids, int n, T_ZUB_CIL_METALUN **recs,
          int32_t *count)
{
    Block b;
    if (!stream)
        return MetaLunBasicOutputParser_Job(&b.c, &text[0], nullptr, ids, n, recs, count, 1);
    // The stream reads straight from the local string, so it must be closed before the function
    // returns. The length leaves out the terminating null.
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = MetaLunBasicOutputParser_Job(&b.c, nullptr, f, ids, n, recs, count, 0);
    std::fclose(f);
    return rc;
}

// Two blocks whose line order matters. Lines placed before the section they belong to, a member
// past the printed count and an oversized count check that the parser goes by its current position
// and by what it has really read, not by the label alone.
const char kMetaluns[] = "Current State:  ENABLED\n" // before any metaLUN: fills nothing
                         "MetaLUN Number:  12\n"
                         "MetaLUN Name:  META_12\n"
                         "MetaLUN WWN:  60:06:01:60:12:34:56:78:9A:BC:DE:F0:00:00:00:0C\n"
                         "Default Owner:  SP B\n"
                         "Current Owner:  SP A\n"
                         "Auto-assign:  Yes\n"
                         "Expansion Rate:  HIGH\n"
                         "Bind Offset:  0\n"
                         "Can metaLUN Be Expanded:  YES!\n"
                         "Current State:  DEGRADED\n"
                         "Percent Expanded:  30\n"
                         "Total User Capacity (Blocks/Megabytes):  4194304/2048\n"
                         "Actual User Capacity (Blocks/Megabytes):  2097152\n"
                         "Auto-trespass:  yes\n"
                         "Is Redundant:  NO\n"
                         "Drive Type:  SATA\n"
                         "Element Size Multiplier:  4\n"
                         "Read Histogram[0]:  10\n"
                         "Read Histogram[9]:  19\n"
                         "Read Histogram Overflows:  3\n"
                         "Write Histogram[2]:  22\n"
                         "Write Histogram Overflows:  4\n"
                         "Read Requests:  100\n"
                         "Write Requests:  200\n"
                         "Blocks Read:  300\n"
                         "Blocks Written:  400\n"
                         "Busy Ticks SPA:  5 ticks\n"
                         "Idle Ticks SPB:  6\n"
                         "Non-zero Request Count Arrivals:  7\n"
                         "Non-zero Request Count Arrivals SPB:  8\n"
                         "Sum of Outstanding Requests SPA:  9\n"
                         "Components:\n"
                         "LUN Number:  99\n" // before any "LUNs:": ignored
                         "Number of LUNs:  2\n"
                         "LUNs:\n"
                         "LUN Number:  3\n"
                         "LUN Name:  LUN 3\n"
                         "LUN WWN:  60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:03\n"
                         "RAID Type:  RAID1/0\n"
                         "LUN Number:  4\n"
                         "LUN Name:  LUN 4\n"
                         "RAID Type:  RAID5\n"
                         "LUN Number:  5\n" // beyond the printed count: ignored
                         "LUN Name:  LUN 5\n"
                         "\n"
                         "MetaLUN Number:  13\n"
                         "Number of LUNs:  4000000000\n" // a count is never an allocation
                         "LUNs:\n"
                         "LUN Number:  8\n";

// Expects the same two records from memory and from a stream, field by field.
TEST(MetalunListParser, BlocksComponentsAndMembers)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        T_ZUB_CIL_METALUN *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(kMetaluns, stream, nullptr, 0, &r, &n));
        // The state line before the first "MetaLUN Number" must not open a record of its own, so
        // two blocks give two records.
        ASSERT_EQ(2, n);
        const T_ZUB_CIL_METALUN &a = r[0];
        EXPECT_EQ(12, a.metalun_number);
        EXPECT_EQ(0x0C, a.metalun_wwn[15]);
        EXPECT_EQ(0x60, a.metalun_wwn[0]);
        // The three parts hang off the record by pointer, so they are asserted before anything is
        // read through them.
        ASSERT_NE(nullptr, a.settings);
        ASSERT_NE(nullptr, a.presets);
        ASSERT_NE(nullptr, a.detail);
        EXPECT_STREQ("META_12", a.settings->metalun_name);
        // Owners are stored as codes, not as SP indexes: "SP B" reads as 3 here, and "SP A" reads
        // as 2 for the current owner below.
        EXPECT_EQ(3u, a.settings->default_owner);
        EXPECT_EQ(1u, a.settings->auto_assign);
        // The word "HIGH" is turned into the code 2.
        EXPECT_EQ(2u, a.settings->expansion_rate);
        EXPECT_EQ(2u, a.settings->preset_word);
        EXPECT_EQ(4u, a.settings->element_size_multiplier);
        EXPECT_EQ(0u, a.settings->bind_offset);
        EXPECT_EQ(0u, a.presets->word[0]);
        EXPECT_EQ(4u, a.presets->word[1]);
        EXPECT_EQ(2u, a.presets->word[2]);
        const T_ZUB_CIL_METALUN_DETAIL &d = *a.detail;
        EXPECT_EQ(2u, d.current_owner);
        // The listing prints "YES!", and the extra mark is enough to make it no match.
        EXPECT_EQ(0u, d.can_expand); // the yes rule takes the whole value
        // DEGRADED from the block itself reads as 1. The ENABLED line printed ahead of the first
        // metaLUN leaves no trace.
        EXPECT_EQ(1u, d.state);
        EXPECT_EQ(30u, d.percent_expanded);
        // Of the pair "4194304/2048" only the blocks before the slash are kept. The actual
        // capacity on the next line is printed without a slash and reads just as well.
        EXPECT_EQ(4194304u, d.total_user_capacity_blocks);
        EXPECT_EQ(2097152u, d.actual_user_capacity_blocks);
        // The listing has "yes" in lower case here and "NO" in capitals for the next field, and
        // both are understood.
        EXPECT_EQ(1, d.auto_trespass);
        EXPECT_EQ(0, d.is_redundant);
        EXPECT_EQ(4u, d.drive_type);
        // The number in the brackets is the array index: "[9]" fills slot 9 and leaves the slots
        // between alone.
        EXPECT_EQ(10u, d.read_histogram[0]);
        EXPECT_EQ(19u, d.read_histogram[9]);
        EXPECT_EQ(3u, d.read_histogram_overflows);
        EXPECT_EQ(22u, d.write_histogram[2]);
        EXPECT_EQ(4u, d.write_histogram_overflows);
        EXPECT_EQ(100u, d.read_requests);
        EXPECT_EQ(200u, d.write_requests);
        EXPECT_EQ(300u, d.blocks_read);
        EXPECT_EQ(400u, d.blocks_written);
        // "5 ticks" reads as 5, so a trailing word does no harm. In the tick arrays SPA is slot 0
        // and SPB is slot 1.
        EXPECT_EQ(5u, d.busy_ticks[0]);
        EXPECT_EQ(6u, d.idle_ticks[1]);
        // Unlike the tick arrays, these keep slot 0 for the line that names no SP. That moves SPA
        // to slot 1 and SPB to slot 2, as the next two checks show.
        EXPECT_EQ(7u, d.nonzero_arrivals[0]);
        EXPECT_EQ(8u, d.nonzero_arrivals[2]);
        EXPECT_EQ(9u, d.outstanding_requests[1]);
        // LUN 99 comes after "Components:" but before "LUNs:", so it opens neither a component nor
        // a member.
        ASSERT_EQ(1u, d.component_count);
        const T_ZUB_CIL_METALUN_COMPONENT &c = d.components[0];
        // "Number of LUNs: 2" caps the component: LUN 5 is dropped, and its name must not land on
        // LUN 4, the last member kept.
        ASSERT_EQ(2u, c.member_count);
        EXPECT_EQ(3u, c.members[0].member_number);
        EXPECT_STREQ("LUN 3", c.members[0].member_name);
        EXPECT_EQ(0x03, c.members[0].member_wwn[15]);
        // "RAID1/0" maps to 6 and "RAID5", on the second member, to 2.
        EXPECT_EQ(6u, c.members[0].member_raid_type);
        EXPECT_EQ(4u, c.members[1].member_number);
        EXPECT_STREQ("LUN 4", c.members[1].member_name);
        EXPECT_EQ(2u, c.members[1].member_raid_type);

        const T_ZUB_CIL_METALUN &b = r[1];
        EXPECT_EQ(13, b.metalun_number);
        // The second block prints a count of 4000000000 but lists one LUN. The member count
        // follows the LUNs read, so it is 1.
        ASSERT_EQ(1u, b.detail->component_count);
        ASSERT_EQ(1u, b.detail->components[0].member_count);
        EXPECT_EQ(8u, b.detail->components[0].members[0].member_number);
        // Each pass gets its own records, so they are released inside the loop.
        ZUB_CilMetalunListFree(nullptr, r, n);
    }
}

// A failure must throw away records already begun: four of the cases start a metaLUN before or on
// the bad line and still have to end with null and 0.
TEST(MetalunListParser, FailuresLeaveNoRecords)
{
    struct Case {
        const char *what;
        const char *text;
        int rc;
    } cases[] = {
        {"no access", "MetaLUN Number:  1\nCannot access device\n", -16071},
        {"no information", "Unable to obtain storage system information\n", -16000},
        {"unsupported", "Unsupported subsystem\n", -16000},
        {"a counter reads N/A", "MetaLUN Number:  1\nBlocks Read:  N/A\n", -16000},
        {"a unique id that is no hex", "MetaLUN WWN:  60:ZZ\n", -16000},
        {"Error: line", "MetaLUN Number:  1\nError: broken\n", -16027},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            // The outputs start with junk, a dummy pointer and 9, so the null and the zero checked
            // below can only come from the parser.
            T_ZUB_CIL_METALUN *r = reinterpret_cast<T_ZUB_CIL_METALUN *>(1);
            int32_t n = 9;
            EXPECT_EQ(k.rc, parse(k.text, stream, nullptr, 0, &r, &n));
            EXPECT_EQ(nullptr, r);
            EXPECT_EQ(0, n);
        }
    }
}

// With requests given, the result has one record per request, in request order, whatever the order
// or number of blocks in the listing.
TEST(MetalunListParser, RequestedInOrder)
{
    const std::string text = inqsupport::cil_metalun_listing(3);
    // The generated listing numbers its metaLUNs from 0, so 2 exists and 9 does not. Asking for 2
    // twice checks duplicates.
    T_ZUB_CIL_OBJ_ID ids[4] = {by_number(2), by_number(9), by_number(2), {}};
    ids[3].id_kind = 1;
    // The last byte, 01, is what ties this id to metaLUN 1 in the generated listing.
    std::memcpy(ids[3].id_wwn, "\x60\x06\x01\x60\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x00\x00\x00\x01", 16);
    T_ZUB_CIL_METALUN *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse(text, false, ids, 4, &r, &n));
    ASSERT_EQ(4, n);
    EXPECT_EQ(2, r[0].metalun_number);
    // A request without a match keeps its place as a record with number -1 and no detail, so
    // result i still answers request i.
    EXPECT_EQ(-1, r[1].metalun_number);
    EXPECT_EQ(nullptr, r[1].detail);
    EXPECT_EQ(2, r[2].metalun_number);
    EXPECT_EQ(1, r[3].metalun_number);
    ASSERT_NE(nullptr, r[2].detail);
    // The duplicate must be a deep copy down to the member arrays. If the two records shared a
    // part, freeing the list would release it twice.
    EXPECT_NE(r[0].detail, r[2].detail);
    EXPECT_NE(r[0].settings, r[2].settings);
    EXPECT_NE(r[0].detail->components, r[2].detail->components);
    EXPECT_NE(r[0].detail->components[1].members, r[2].detail->components[1].members);
    EXPECT_STREQ("LUN 11", r[2].detail->components[1].members[1].member_name);
    ZUB_CilMetalunListFree(nullptr, r, n);

    // Kind 2 matches nothing; one block and one number: the number asked for.
    T_ZUB_CIL_OBJ_ID named{};
    named.id_kind = 2;
    ASSERT_EQ(0, parse(text, false, &named, 1, &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(-1, r[0].metalun_number);
    ZUB_CilMetalunListFree(nullptr, r, n);
    // The block printed is number 5, as the name META_5 shows, yet the record carries the
    // requested 40. This holds for one request and one block; the listing of three above gave -1
    // instead.
    const T_ZUB_CIL_OBJ_ID forty = by_number(40);
    ASSERT_EQ(0, parse(inqsupport::cil_metalun_block(5), true, &forty, 1, &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(40, r[0].metalun_number);
    EXPECT_STREQ("META_5", r[0].settings->metalun_name);
    ZUB_CilMetalunListFree(nullptr, r, n);
}

// Parses the same long listing with and without parallel chunks and expects equal records in equal
// order.
TEST(MetalunListParser, ParallelEqualsOneThread)
{
    // The job is installed before the common parser is called with the metaLUN list kind.
    zub::cil::install_metalun_job();
    std::string text = inqsupport::cil_metalun_listing(800);
    // Stops the test if the generator ever shrinks the text, because the comparison is meant for a
    // long listing.
    ASSERT_GT(text.size(), 160000u);
    // The switch between the two ways is the environment variable CIL_NO_MULTI_PARSE. It is
    // process-wide, so it is removed again right after the two runs.
    auto run = [&](bool parallel, T_ZUB_CIL_JOB_LIST *list) {
        if (parallel)
            ::unsetenv("CIL_NO_MULTI_PARSE");
        else
            ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
        Block b;
        // The result does not come back through the return value: the records and their count are
        // stored in the list that the holder points to.
        T_ZUB_CIL_MT_RESULT holder{nullptr, list, nullptr};
        // The parser gets a writable buffer, so each run works on its own copy and the first
        // cannot change the input of the second.
        std::string copy = text;
        return MultiThreadCommonParser(&b.c, &copy[0], nullptr, &holder, 1, ZUB_CIL_LIST_METALUN);
    };
    T_ZUB_CIL_JOB_LIST one{}, many{};
    ASSERT_EQ(0, run(false, &one));
    ASSERT_EQ(0, run(true, &many));
    ::unsetenv("CIL_NO_MULTI_PARSE");
    ASSERT_EQ(800, one.record_count);
    // Equal counts are asserted first, because the loop indexes both arrays with one bound.
    ASSERT_EQ(one.record_count, many.record_count);
    auto *a = static_cast<T_ZUB_CIL_METALUN *>(one.records);
    auto *b = static_cast<T_ZUB_CIL_METALUN *>(many.records);
    for (int i = 0; i < one.record_count; ++i) {
        // Number equals index proves that no block is lost, doubled or moved where the text was
        // cut into chunks.
        ASSERT_EQ(i, a[i].metalun_number);
        ASSERT_EQ(a[i].metalun_number, b[i].metalun_number);
        ASSERT_EQ(0, std::memcmp(a[i].metalun_wwn, b[i].metalun_wwn, 16));
        ASSERT_STREQ(a[i].settings->metalun_name, b[i].settings->metalun_name);
        ASSERT_EQ(a[i].detail->total_user_capacity_blocks, b[i].detail->total_user_capacity_blocks);
        ASSERT_EQ(2u, b[i].detail->component_count);
        // Compares the last level of nesting, the second member of the second component, which a
        // block cut short would lose.
        ASSERT_EQ(a[i].detail->components[1].members[1].member_number,
                  b[i].detail->components[1].members[1].member_number);
    }
    ZUB_CilMetalunListFree(nullptr, a, one.record_count);
    ZUB_CilMetalunListFree(nullptr, b, many.record_count);
}

#ifdef FAKECLI_PATH

class MetalunListOps : public inqsupport::CilOpsTest<Block> {
protected:
    // The base fixture is set up first, and the metaLUN job is added on top of it.
    void SetUp() override
    {
        CilOpsTest::SetUp();
        zub::cil::install_metalun_job();
    }
};

// Runs the whole query against the fake CLI, then the failures, then the start, parse and close
// steps by hand.
TEST_F(MetalunListOps, QueryAndFailures)
{
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", inqsupport::cil_metalun_block(3)}}}));
    // This revision gets the short line, so one requested number makes a command of exactly four
    // words.
    b.c.array_revision = CIL_REV(6, 25, 0);
    const T_ZUB_CIL_OBJ_ID id = by_number(3);
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilMetalunList_na(&b.c, &id, 1, 0, 0, &records, &count));
    EXPECT_EQ((std::vector<std::string>{"metalun", "-list", "-metalunnumber", "3"}), last_command());
    ASSERT_EQ(1, count);
    EXPECT_EQ(3, static_cast<T_ZUB_CIL_METALUN *>(records)[0].metalun_number);
    ZUB_CilMetalunListFree(nullptr, static_cast<T_ZUB_CIL_METALUN *>(records), count);
    // The successful listing has set the group's poll bit in the word for SP 0.
    EXPECT_EQ(static_cast<uint32_t>(ZUB_CIL_POLLED_METALUN), polled[0]);

    // The end of the process counts as well as its output: death by a signal discards a complete
    // listing, while exit code 3 alone keeps both records.
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        int count;
    } cases[] = {
        {"killed after a clean listing", {{"stdout", inqsupport::cil_metalun_listing(2)}, {"signal", "SEGV"}}, -16052, 0},
        {"exit 3 alone", {{"stdout", inqsupport::cil_metalun_listing(2)}, {"exit", 3}}, 0, 2},
        {"no access", {{"stdout", "Cannot access device\n"}}, -16071, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        // The free at the end of the loop takes whatever the query left here, so the dummy pointer
        // must be replaced on failure too.
        records = reinterpret_cast<void *>(1);
        count = -1;
        EXPECT_EQ(k.rc, ZUB_CilMetalunList_na(&b.c, nullptr, 0, 0, 0, &records, &count));
        EXPECT_EQ(k.count, count);
        ZUB_CilMetalunListFree(nullptr, static_cast<T_ZUB_CIL_METALUN *>(records), count);
    }
    // The null stands where the address of the record pointer belongs, and the call is refused
    // with its own code.
    EXPECT_EQ(ZUB_CIL_RC_NULL_ARG, ZUB_CilMetalunList_na(&b.c, nullptr, 0, 0, 0, nullptr, &count));
    EXPECT_EQ(0, count);

    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", inqsupport::cil_metalun_listing(2)}}}));
    b.c.array_revision = CIL_REV(6, 29, 0);
    FILE *stream = nullptr;
    char *text = nullptr;
    // Starts at a value other than the expected one, so the 0 asserted below must have been
    // written by the call. That 0 says the output is a stream, and it is handed on as the parser's
    // last argument.
    int kind = 3;
    ASSERT_EQ(0, exe_MetalunList(&b.c, &stream, &text, &kind));
    ASSERT_EQ(0, kind);
    T_ZUB_CIL_METALUN *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(0, MetaLunBasicOutputParser_Job(&b.c, nullptr, stream, nullptr, 0, &r, &n, kind));
    int status = 0;
    // The close comes after the parse, which still reads from the stream.
    EXPECT_EQ(0, ZUB_CilPclose(&b.c, stream, 0, &status));
    EXPECT_EQ(2, n);
    ZUB_CilMetalunListFree(nullptr, r, n);
    std::vector<std::string> want;
    // Revision 6.29.0 adds "-nzrca -sor" at the end. The double blanks of the command line must
    // not turn into empty arguments.
    for (const char *w : {"metalun", "-list", "-name", "-defaultowner", "-currentowner", "-state", "-canexpand",
                          "-expansionrate", "-percentexp", "-totalusercap", "-actualusercap", "-autoassign",
                          "-isredundant", "-drivetype", "-elszm", "-bindoffset", "-rhist", "-whist", "-rwr", "-brw",
                          "-components", "-aac", "-nzrca", "-sor"})
        want.push_back(w);
    EXPECT_EQ(want, last_command());
}

#endif

} // namespace
