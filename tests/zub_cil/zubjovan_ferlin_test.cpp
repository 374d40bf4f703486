// The copy feature: record growth and release, the query builders and
// parsers over in-memory and stream answers, the queries, actions and host
// copy utility runs through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cil_listings.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjovan_ferlin_internal.h"

namespace {

using nlohmann::json;
namespace fl = zub::cil::ferlin;

// Each WWN exists as bytes and as text, and the two forms must be changed together: the answers
// and command lines use the text, while the parsed records are compared with the bytes.
const uint8_t kWwnA[16] = {0x60, 0x06, 0x01, 0x60, 0xAA, 0xBB, 0xCC, 0xDD, 0, 1, 2, 3, 4, 5, 6, 7};
const char *kWwnAText = "60:06:01:60:AA:BB:CC:DD:00:01:02:03:04:05:06:07";
const uint8_t kWwnB[16] = {0x60, 0x06, 0x01, 0x60, 0x11, 0x22, 0x33, 0x44, 8, 9, 10, 11, 12, 13, 14, 15};
const char *kWwnBText = "60:06:01:60:11:22:33:44:08:09:0A:0B:0C:0D:0E:0F";

// Gives each test a zeroed control block with a 6.07 CLI and a 0x060700 array. The suites that
// need no fake CLI are aliases of this class, which gives them their own names in the test report
// while sharing one set-up.
class FerlinBlock : public ::testing::Test {
protected:
    T_ZUB_CCB c;
    // The block points into this array, so a test changes the CLI version by copying a new text
    // here, without touching the pointer.
    char version[16] = "6.07";
    void SetUp() override
    {
        std::memset(&c, 0, sizeof c);
        c.cli_version = version;
        c.array_revision = 0x060700;
        ::setenv("TZ", "UTC", 1);
        // Makes the TZ value set just above take effect. The expected times need it: 01/02/21
        // 03:04:05 is 1609556645 only when read as UTC.
        tzset();
        inqsupport::init_library();
    }
};

using FerlinRecords = FerlinBlock;

TEST_F(FerlinRecords, EveryCallRefusesAMissingBlockOrHolder)
{
    void *p = nullptr;
    int32_t n = 0;
    EXPECT_EQ(-16015, ZUB_CilFerlinAllocSettings_na(nullptr, &p));
    EXPECT_EQ(-16015, ZUB_CilFerlinAllocSettings_na(&c, nullptr));
    // The three growing calls share one signature, so a table of function pointers can put each of
    // them through the same three refusals.
    int (*grows[])(T_ZUB_CCB *, void **, int32_t *) = {ZUB_CilFerlinAllocCopyInfo_na, ZUB_CilFerlinAllocDestInfo_na,
                                                       ZUB_CilFerlinAllocLunRecs_na};
    for (auto grow : grows) {
        EXPECT_EQ(-16015, grow(nullptr, &p, &n));
        EXPECT_EQ(-16015, grow(&c, nullptr, &n));
        EXPECT_EQ(-16015, grow(&c, &p, nullptr));
    }
    int (*frees[])(T_ZUB_CCB *, void *, int) = {ZUB_CilFerlinFreeCopyInfo_na, ZUB_CilFerlinFreeDestInfo_na,
                                                ZUB_CilFerlinFreeLunRecs_na};
    // Only the address matters: it is a non-null pointer to stack memory. The refusal therefore
    // has to come before any attempt to release it.
    int dummy = 0;
    for (auto release : frees) {
        EXPECT_EQ(-16015, release(nullptr, &dummy, 1));
        EXPECT_EQ(-16015, release(&c, nullptr, 1));
    }
    EXPECT_EQ(-16015, ZUB_CilFerlinFreeSettings_na(nullptr, &dummy));
    EXPECT_EQ(-16015, ZUB_CilFerlinFreeSettings_na(&c, nullptr));
}

TEST_F(FerlinRecords, GrowthPresetsAndReleaseOfOwnedMembers)
{
    void *p = nullptr;
    ASSERT_EQ(0, ZUB_CilFerlinAllocSettings_na(&c, &p));
    auto *s = static_cast<T_ZUB_CIL_FERLIN_SETTINGS *>(p);
    // All ones marks a setting that has no value yet. A real 0 has to stay distinct from it,
    // because a checkpoint interval of 0 means disabled.
    EXPECT_EQ(0xFFFFFFFFu, s->max_sessions);
    EXPECT_EQ(0xFFFFFFFFu, s->checkpoint_minutes);
    EXPECT_EQ(0xFFFFFFFFu, s->buffers_per_session);
    EXPECT_EQ(0xFFFFFFFFu, s->buffer_size);
    EXPECT_EQ(0, ZUB_CilFerlinFreeSettings_na(&c, p));

    // An empty holder starts at 1 whatever the count said.
    void *arr = nullptr;
    int32_t n = 7;
    ASSERT_EQ(0, ZUB_CilFerlinAllocCopyInfo_na(&c, &arr, &n));
    EXPECT_EQ(1, n);
    // The holder is no longer null, so this call adds one record to the array and counts it. The
    // array is passed by address because growing may move it.
    ASSERT_EQ(0, ZUB_CilFerlinAllocCopyInfo_na(&c, &arr, &n));
    EXPECT_EQ(2, n);
    // Taken only after the last growth, since an earlier pointer could refer to memory that has
    // been given up.
    auto *rec = static_cast<T_ZUB_CIL_FERLIN_COPYINFO *>(arr);
    // The second record is inspected to show that presets are applied to records added later too.
    // Counters start as all ones and the ID as 0.
    EXPECT_EQ(~0ull, rec[1].blocks_to_copy);
    EXPECT_EQ(~0ull, rec[1].transfer_count);
    EXPECT_EQ(0xFFFFFFFFu, rec[1].percent_complete);
    EXPECT_EQ(0u, rec[1].descriptor_id);
    EXPECT_EQ(nullptr, rec[1].incremental);
    // Owned members of every record go with it (LSan checks).
    rec[0].start_time = static_cast<int64_t *>(std::calloc(1, 8));
    rec[1].completion_time = static_cast<int64_t *>(std::calloc(1, 8));
    rec[1].destination_wwns = static_cast<uint8_t(*)[16]>(std::calloc(2, 16));
    // The release has to go two levels deep here: the record owns the incremental block, and that
    // block owns its mark time.
    rec[1].incremental = static_cast<T_ZUB_CIL_FERLIN_INCRINFO *>(std::calloc(1, sizeof(T_ZUB_CIL_FERLIN_INCRINFO)));
    rec[1].incremental->mark_time = static_cast<int64_t *>(std::calloc(1, 8));
    EXPECT_EQ(0, ZUB_CilFerlinFreeCopyInfo_na(&c, arr, n));

    arr = nullptr;
    n = 0;
    ASSERT_EQ(0, ZUB_CilFerlinAllocDestInfo_na(&c, &arr, &n));
    auto *d = static_cast<T_ZUB_CIL_FERLIN_DESTINFO *>(arr);
    d[0].destinations = static_cast<T_ZUB_CIL_FERLIN_DEST *>(std::calloc(2, sizeof(T_ZUB_CIL_FERLIN_DEST)));
    d[0].destination_count = 2;
    // The owned time sits in the last destination, so a release that stopped after the first one
    // would leak it.
    d[0].destinations[1].failure_time = static_cast<int64_t *>(std::calloc(1, 8));
    EXPECT_EQ(0, ZUB_CilFerlinFreeDestInfo_na(&c, arr, n));

    // A count of 0 or less releases the array alone.
    for (int count : {0, -3}) {
        arr = nullptr;
        n = 0;
        ASSERT_EQ(0, ZUB_CilFerlinAllocCopyInfo_na(&c, &arr, &n));
        EXPECT_EQ(0, ZUB_CilFerlinFreeCopyInfo_na(&c, arr, count));
    }
    arr = nullptr;
    n = 0;
    ASSERT_EQ(0, ZUB_CilFerlinAllocLunRecs_na(&c, &arr, &n));
    ASSERT_EQ(0, ZUB_CilFerlinAllocLunRecs_na(&c, &arr, &n));
    EXPECT_EQ(2, n);
    EXPECT_EQ(0, ZUB_CilFerlinFreeLunRecs_na(&c, arr, 0));
}

using FerlinBuilders = FerlinBlock;

TEST_F(FerlinBuilders, SwitchOrderAndRevisionGates)
{
    // "-all" needs both sides: CLI 6.06 with array 0x0605FF and CLI 6.05 with array 0x060600 each
    // go without it, and 6.06 with 0x060600 gets it. The last rows fix the order: reserved,
    // showall, all, peer.
    struct Case {
        const char *cli;
        uint32_t array;
        int show_all, peer, reserved;
        const char *info;
    } cases[] = {
        {"6.05", 0x060600, 0, 0, 0, "ferlin -info "},
        {"6.06", 0x0605FF, 0, 0, 0, "ferlin -info "},
        {"6.06", 0x060600, 0, 0, 0, "ferlin -info -all "},
        {"6.07", 0x0606FF, 0, 1, 0, "ferlin -info -all -peer "},
        {"6.07", 0x060700, 1, 0, 0, "ferlin -info -showall -all "},
        {"6.07", 0x060700, 1, 1, 1, "ferlin -info -reserved -showall -all -peer "},
        {"6.07", 0x060700, 0, 0, 1, "ferlin -info -reserved -all "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.cli) + " " + k.info);
        std::strcpy(version, k.cli);
        c.array_revision = k.array;
        c.show_all = k.show_all;
        EXPECT_EQ(k.info, fl::copy_info_command(&c, k.peer, k.reserved));
        // Both builders must follow the same switch rules, so the expected destination command is
        // the copy command with only its opening words exchanged.
        std::string dest = k.info;
        dest.replace(0, std::strlen("ferlin -info"), "ferlin -destinfo");
        EXPECT_EQ(dest, fl::dest_info_command(&c, k.peer, k.reserved));
    }
    // Provider mode on an array that takes GMT offsets: two blanks before it.
    c.provider_mode = 1;
    // The version 6.07 and show_all 0 remain from the last row, which is why "-all" is expected
    // here and "-showall" is not.
    c.array_revision = 0x061800;
    EXPECT_EQ("ferlin -info -all -peer  -GMTOFF 0", fl::copy_info_command(&c, 1, 0));
}

using FerlinParsers = FerlinBlock;

// Owns the records of one parse and releases them when the test leaves the scope, also after a
// failed ASSERT. It must not be copied, or the same array would be released twice.
struct Parsed {
    T_ZUB_CIL_FERLIN_COPYINFO *s = nullptr;
    // Starts at -1 so that a parser that never sets the count is noticed by the checks for 1.
    int32_t n = -1;
    T_ZUB_CCB *c = nullptr;
    ~Parsed()
    {
        if (s != nullptr)
            (void)ZUB_CilFerlinFreeCopyInfo_na(c, s, n);
    }
};

// Feeds one text to the copy parser either from memory or as a stream, so that tests can hold both
// sources to the same results. It returns the parser's code and leaves the records in p.
int parse_text(T_ZUB_CCB *c, const std::string &text, Parsed *p, int peer = 0, int reserved = 0, bool stream = false)
{
    // Set before parsing, because the destructor of Parsed needs the block to release whatever the
    // parser hands out.
    p->c = c;
    // The parser wants writable text. This copy dies when the function returns, so the records
    // must not point into it; the tests read the names afterwards.
    std::string copy = text;
    if (!stream)
        return fl::parse_copy_info(c, &p->s, &p->n, peer, reserved, &copy[0], nullptr, ZUB_CIL_SOURCE_TEXT);
    FILE *f = fmemopen(&copy[0], copy.size(), "r");
    int rc = fl::parse_copy_info(c, &p->s, &p->n, peer, reserved, nullptr, f, ZUB_CIL_SOURCE_STREAM);
    // The stream is closed here and not by the parser, so the parser must leave it open.
    std::fclose(f);
    return rc;
}

TEST_F(FerlinParsers, SessionFieldsFromTextAndStream)
{
    // The same expectations serve both passes, so any difference between the text and the stream
    // reader shows up as a failure of one of them.
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        c.array_revision = 0x061800; // all destination WWNs on the label line
        // The shared helper supplies the session's opening lines. Expected values that do not
        // appear in the lines added below come from there.
        std::string text = inqsupport::cil_copy_session_head("copy1", 2);
        text += std::string("Destination LUN WWN:  ") + kWwnBText + ", N/A\n";
        text += "Completion Time:  N/A\nIs Reserved:  Yes\n";
        Parsed p;
        ASSERT_EQ(0, parse_text(&c, text, &p, 0, 0, stream));
        ASSERT_EQ(1, p.n);
        const T_ZUB_CIL_FERLIN_COPYINFO &s = p.s[0];
        EXPECT_STREQ("copy1", s.descriptor_name);
        EXPECT_EQ(12u, s.descriptor_id);
        EXPECT_EQ(1, s.descriptor_type);
        ASSERT_NE(nullptr, s.incremental);
        EXPECT_EQ(1, s.incremental->copy_whole_lun);
        EXPECT_EQ(2097152u, s.incremental->source_size);
        EXPECT_EQ(0, s.incremental->marked);
        EXPECT_EQ(nullptr, s.incremental->mark_time);
        EXPECT_EQ(~0ull, s.incremental->blocks_modified);
        EXPECT_EQ(1500u, s.incremental->link_bandwidth_kbps);
        EXPECT_EQ(100000u, s.incremental->effective_bandwidth_kbps);
        EXPECT_EQ(3, s.incremental->measured_latency_ms);
        EXPECT_EQ(-1, s.incremental->latency_ms);
        // One hour, two minutes and three seconds: 3600 + 120 + 3.
        EXPECT_EQ(3723u, s.duration_seconds);
        ASSERT_NE(nullptr, s.start_time);
        EXPECT_EQ(1609556645, *s.start_time);
        EXPECT_EQ(nullptr, s.completion_time);
        EXPECT_EQ(4096u, s.blocks_to_copy);
        EXPECT_EQ(2u, s.destination_count);
        EXPECT_EQ(2, s.session_status);
        EXPECT_EQ(6u, s.initial_throttle);
        EXPECT_EQ(8u, s.current_throttle);
        EXPECT_EQ(4096u, s.transfer_count);
        EXPECT_EQ(100u, s.percent_complete);
        EXPECT_EQ(1, s.failure_status);
        EXPECT_EQ(0, std::memcmp(kWwnA, s.source_wwn, 16));
        ASSERT_NE(nullptr, s.destination_wwns);
        EXPECT_EQ(0, std::memcmp(kWwnB, s.destination_wwns[0], 16));
        // The second entry of the list is "N/A". It still takes up its place in the array, with
        // sixteen zero bytes, so the entries keep matching the count of 2.
        const uint8_t zero[16] = {0};
        EXPECT_EQ(0, std::memcmp(zero, s.destination_wwns[1], 16));
        EXPECT_EQ(1, s.is_reserved);
        EXPECT_EQ(2, s.owner_sp);
    }
}

TEST_F(FerlinParsers, OwnerPresetsAndReservedPass)
{
    // The preset owner depends on which SP is addressed and whether its peer is asked: 0 without
    // peer and 1 with peer give 2, the other two pairs give 3. Only a reserved value of exactly 1
    // marks the records; 3 leaves them unmarked.
    struct Case {
        int sp, peer, reserved;
        int32_t owner, is_reserved;
    } cases[] = {
        {0, 0, 0, 2, 0}, {0, 1, 1, 3, 1}, {1, 0, 3, 3, 0}, {1, 1, 0, 2, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.sp) + "/" + std::to_string(k.peer));
        c.sp_index = k.sp;
        Parsed p;
        ASSERT_EQ(0, parse_text(&c, "Copy Descriptor Name: a\nCopy Descriptor ID: 1\n", &p, k.peer, k.reserved));
        ASSERT_EQ(1, p.n);
        EXPECT_EQ(k.owner, p.s[0].owner_sp);
        EXPECT_EQ(k.is_reserved, p.s[0].is_reserved);
    }
    // An "Owner:" line wins; lines before the first name belong to no record.
    Parsed p;
    ASSERT_EQ(0, parse_text(&c, "Copy Descriptor ID: 9\nCopy Descriptor Name: a\nOwner: SPA\n", &p, 1));
    ASSERT_EQ(1, p.n);
    EXPECT_EQ(2, p.s[0].owner_sp);
    // The ID 9 stood above the first name line and was dropped, so the record keeps its preset 0.
    EXPECT_EQ(0u, p.s[0].descriptor_id);
}

TEST_F(FerlinParsers, DurationsBandwidthsAndLatencies)
{
    // Bandwidths are multiplied by 1000 and cut, not rounded: 0.0015 gives 1.5 and so 1. An empty
    // or "N/A" duration is all ones, whereas a record with no duration line at all has 0. An empty
    // latency is -1.
    struct Case {
        const char *line;
        // The row with 4294967295.0 is not scaled. Multiplying by 1000 and keeping the low 32 bits
        // would give 4294966296, but the expected value is all ones, the same as for "nan.".
        uint32_t duration, link;
        int32_t latency;
    } cases[] = {
        {"Duration: 2 min 3 sec", 123, 0, 0},
        {"Duration: 45 sec", 45, 0, 0},
        {"Duration: N/A", 0xFFFFFFFFu, 0, 0},
        {"Duration:", 0xFFFFFFFFu, 0, 0},
        {"Link Bandwidth (Mbps): 100", 0, 100000, 0},
        {"Link Bandwidth (Mbps): 0.0015", 0, 1, 0},
        {"Link Bandwidth (Mbps): 4294967.296", 0, 0, 0},         // x1000 wraps to its low 32 bits
        {"Link Bandwidth (Mbps): 4294967295.0", 0, 0xFFFFFFFFu, 0},
        {"Link Bandwidth (Mbps): nan.", 0, 0xFFFFFFFFu, 0},
        {"Latency (msec): 12.9", 0, 0, 12},
        {"Latency (msec): 40", 0, 0, 40},
        {"Latency (msec):", 0, 0, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        Parsed p;
        ASSERT_EQ(0, parse_text(&c, std::string("Copy Descriptor Name: a\n") + k.line + "\n", &p));
        ASSERT_EQ(1, p.n);
        EXPECT_EQ(k.duration, p.s[0].duration_seconds);
        // The wrapping row expects a bandwidth of 0, the same number other rows use for "not
        // checked". Looking for "Link" in the line makes sure that this row is checked too.
        if (k.link != 0 || std::strstr(k.line, "Link") != nullptr) {
            ASSERT_NE(nullptr, p.s[0].incremental);
            EXPECT_EQ(k.link, p.s[0].incremental->link_bandwidth_kbps);
        }
        if (std::strstr(k.line, "Latency") != nullptr) {
            // The session has no other incremental line, so a latency or bandwidth line alone must
            // create the incremental block.
            ASSERT_NE(nullptr, p.s[0].incremental);
            EXPECT_EQ(k.latency, p.s[0].incremental->latency_ms);
        }
    }
}

TEST_F(FerlinParsers, DestinationWwnListsOnBothSidesOf61800)
{
    // The head promises two destinations, and the parser holds the list to that number: a body
    // with only one WWN fails with -16027.
    const std::string head = "Copy Descriptor Name: a\nNumber Of Destinations: 2\n";
    // From 0x061800 on the WWNs share the label line, separated by commas. At 0x0617FF, one below,
    // each further WWN has a line of its own.
    struct Case {
        uint32_t array;
        std::string body;
        int rc;
        bool both;
    } cases[] = {
        {0x061800, std::string("Destination LUN WWN: ") + kWwnAText + ", " + kWwnBText + "\n", 0, true},
        {0x061800, std::string("Destination LUN WWN: ") + kWwnAText + "\n", -16027, false},
        {0x0617FF, std::string("Destination LUN WWN: ") + kWwnAText + "\n" + kWwnBText + "\n", 0, true},
        {0x0617FF, std::string("Destination LUN WWN: ") + kWwnAText + "\n", -16027, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.array) + " " + k.body);
        c.array_revision = k.array;
        Parsed p;
        EXPECT_EQ(k.rc, parse_text(&c, head + k.body, &p));
        if (!k.both) {
            EXPECT_EQ(nullptr, p.s); // nothing handed out
            continue;
        }
        ASSERT_EQ(1, p.n);
        EXPECT_EQ(0, std::memcmp(kWwnA, p.s[0].destination_wwns[0], 16));
        EXPECT_EQ(0, std::memcmp(kWwnB, p.s[0].destination_wwns[1], 16));
    }
}

TEST_F(FerlinParsers, CopyErrorCodesLastElseFirst)
{
    // A known last line decides the code. If the last line means nothing, the first known one
    // does: "something else" after the active-session line still gives -16466.
    struct Case {
        const char *lines;
        int rc;
    } cases[] = {
        {"Session already active.\nSession ID is invalid. This session may have already completed.\n", -16467},
        {"Session already active.\nsomething else\n", -16466},
        {"Error: Session already active.\n", -16466},          // the data token is looked up first
        {"N/A\nnothing known\n", 0},                            // "N/A" does not count in the parsers
        {"Error: ferlin command failed\n", -16891},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.lines);
        Parsed p;
        EXPECT_EQ(k.rc, parse_text(&c, std::string("Copy Descriptor Name: a\n") + k.lines, &p));
        // Unlike a short WWN list, a known error text does not discard what was read. The caller
        // gets a record along with the code and has to release it.
        EXPECT_EQ(1, p.n); // the records go out with the code
    }
}

TEST_F(FerlinParsers, DestinationsAndSettings)
{
    // A "Destination LUN WWN:" line opens a new destination, and the lines after it fill that one.
    // The first is opened with "N/A" and nothing follows it, so it keeps its presets; the failure
    // details belong to the second.
    std::string text = "Copy Descriptor Transfer Count at Failure: 5\n" // before any record: ignored
                       "Copy Descriptor Name: d1\nCopy Descriptor ID: 4\n"
                       "Failure Status: No Failure\n" // before the first destination
                       "Destination LUN WWN: N/A\n"
                       "Destination LUN WWN: ";
    text += kWwnBText;
    text += "\nTransfer Count at Failure: 77\nFailure Status: No Failure\nSync State: Synchronized\n"
            "Percent Complete at Failure: 40\nFailure Time: 01/02/21 03:04:05\n";
    FILE *f = fmemopen(&text[0], text.size(), "r");
    T_ZUB_CIL_FERLIN_DESTINFO *d = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, fl::parse_dest_info(&c, &d, &n, nullptr, f, ZUB_CIL_SOURCE_STREAM));
    std::fclose(f);
    ASSERT_EQ(1, n);
    EXPECT_STREQ("d1", d[0].descriptor_name);
    EXPECT_EQ(4u, d[0].descriptor_id);
    ASSERT_EQ(2u, d[0].destination_count);
    const T_ZUB_CIL_FERLIN_DEST &first = d[0].destinations[0];
    // No detail line reached this destination, so its counters still hold all ones, which keeps
    // "not reported" apart from a real 0.
    EXPECT_EQ(~0ull, first.failure_transfer_count);
    EXPECT_EQ(0xFFFFFFFFu, first.failure_percent);
    const T_ZUB_CIL_FERLIN_DEST &e = d[0].destinations[1];
    EXPECT_EQ(0, std::memcmp(kWwnB, e.wwn, 16));
    EXPECT_EQ(77u, e.failure_transfer_count);
    EXPECT_EQ(1, e.failure_status);
    EXPECT_EQ(3, e.sync_state);
    EXPECT_EQ(40u, e.failure_percent);
    ASSERT_NE(nullptr, e.failure_time);
    EXPECT_EQ(1609556645, *e.failure_time);
    EXPECT_EQ(0, ZUB_CilFerlinFreeDestInfo_na(&c, d, n));

    // "DISABLED" is stored as 0, while a word that is no number leaves the all-ones preset in
    // place. The second row also reverses the lines to show that their order does not matter.
    struct Case {
        const char *text;
        uint32_t checkpoint, max;
    } cases[] = {
        {"Maximum Number of Concurrent Sessions: 8\nCheckpoint Interval In Minutes: DISABLED\n"
         "Default Buffer Number Per Session: 3\nDefault Buffer Size: 1024\n",
         0, 8},
        {"Checkpoint Interval In Minutes: 10\nMaximum Number of Concurrent Sessions: many\n", 10, 0xFFFFFFFFu},
    };
    for (const Case &k : cases) {
        std::string s = k.text;
        T_ZUB_CIL_FERLIN_SETTINGS *rec = nullptr;
        ASSERT_EQ(0, fl::parse_settings(&c, &rec, &s[0], nullptr, ZUB_CIL_SOURCE_TEXT));
        EXPECT_EQ(k.checkpoint, rec->checkpoint_minutes);
        EXPECT_EQ(k.max, rec->max_sessions);
        EXPECT_EQ(0, ZUB_CilFerlinFreeSettings_na(&c, rec));
    }
}

#ifdef FAKECLI_PATH

// Adds a fake CLI to the block, with rules for what it answers and a log of what was run. The
// queries, actions and utility calls below are judged by both their results and that log.
class FerlinOps : public FerlinBlock {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    const char *address = "10.0.0.1";
    void SetUp() override
    {
        // The base zeroes the whole block, so the paths and the address have to be filled in
        // afterwards.
        FerlinBlock::SetUp();
        fake.set_paths(&c);
        c.sp_address = address;
        ::unsetenv("TAMB_TIMEOUT");
    }
    void TearDown() override
    {
        // The version hook is a global. Left in place, it would replace the real gate in tests
        // that run later, such as UtilityGates.
        fl::felvik_version = nullptr;
        // A run without a matching rule logs -1. Checking it here catches a command that no test
        // expected, even when the call itself returned the right code.
        for (const auto &r : fake.log())
            EXPECT_NE(-1, r.value("rule", -1)) << "a run matched no rule: " << r.dump();
    }
    // Each run's argv after "-h <address>", and its program's name.
    std::vector<std::vector<std::string>> runs(std::vector<std::string> *programs = nullptr)
    {
        std::vector<std::vector<std::string>> out;
        for (const auto &r : fake.log()) {
            auto argv = r["argv"].get<std::vector<std::string>>();
            if (programs != nullptr)
                programs->push_back(argv[0].substr(argv[0].rfind('/') + 1));
            out.push_back(inqsupport::after_address(argv));
        }
        return out;
    }
    static std::vector<std::string> words(const std::string &text) { return inqsupport::blank_words(text); }
};

TEST_F(FerlinOps, QueriesJoinNormalThenReservedPass)
{
    // The rule for "-reserved" has to stand first, because the reserved command also contains
    // "ferlin" and "-info" and would be answered by the second rule.
    fake.set_rules(json::array({
        {{"has", {"ferlin", "-info", "-reserved"}}, {"stdout", "Copy Descriptor Name: r1\n"}},
        {{"has", {"ferlin", "-info"}}, {"stdout", "Copy Descriptor Name: n1\nCopy Descriptor Name: n2\n"}},
    }));
    void *out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilFerlinGetCopyInfo_na(&c, 0, &out, &n));
    ASSERT_EQ(3, n);
    auto *s = static_cast<T_ZUB_CIL_FERLIN_COPYINFO *>(out);
    EXPECT_STREQ("n1", s[0].descriptor_name);
    EXPECT_STREQ("n2", s[1].descriptor_name);
    EXPECT_STREQ("r1", s[2].descriptor_name);
    EXPECT_EQ(0, s[1].is_reserved);
    // The answer for r1 has no "Is Reserved" line, so the mark comes from the pass that read it.
    EXPECT_EQ(1, s[2].is_reserved);
    EXPECT_EQ(0, ZUB_CilFerlinFreeCopyInfo_na(&c, out, n));
    auto r = runs();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(words("ferlin -info -all"), r[0]);
    EXPECT_EQ(words("ferlin -info -reserved -all"), r[1]);

    // Show-all: one pass, never "-reserved".
    fake.clear_log();
    c.show_all = 1;
    // The holder and count still carry the released array and 3 from the first query. The call
    // must start afresh and not add to them, and the count of 2 shows that it does.
    ASSERT_EQ(0, ZUB_CilFerlinGetCopyInfo_na(&c, 1, &out, &n));
    EXPECT_EQ(2, n);
    EXPECT_EQ(0, ZUB_CilFerlinFreeCopyInfo_na(&c, out, n));
    r = runs();
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(words("ferlin -info -showall -all -peer"), r[0]);
}

TEST_F(FerlinOps, QueriesPollOncePerSpUnderGroupFour)
{
    uint32_t polled[2] = {0, 0};
    c.polled = polled;
    fake.set_rules(json::array({{{"has", {"ferlin", "-settings", "-list"}}, {"stdout", ""}}}));
    void *rec = nullptr;
    // The first query polls and leaves its bit in polled[0]; the second sees the bit and adds
    // "-np". The entry for the other SP stays 0, since each SP is polled on its own account.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0, ZUB_CilFerlinGetSettings_na(&c, &rec));
        EXPECT_EQ(0, ZUB_CilFerlinFreeSettings_na(&c, rec));
    }
    EXPECT_EQ(0x800u, polled[0]);
    EXPECT_EQ(0u, polled[1]);
    auto log = fake.log();
    ASSERT_EQ(2u, log.size());
    auto first = log[0]["argv"].get<std::vector<std::string>>();
    auto second = log[1]["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(first.end(), std::find(first.begin(), first.end(), "-np"));
    EXPECT_NE(second.end(), std::find(second.begin(), second.end(), "-np"));
}

TEST_F(FerlinOps, SecondPassRules)
{
    // The reserved pass needs CLI 6.07 and array 0x060700 together. A CLI of unknown version is
    // taken as new enough, so only the array decides then.
    struct Case {
        const char *cli; // nullptr: unknown
        uint32_t array;
        size_t passes;
    } cases[] = {
        {"6.06", 0x060600, 1}, {"6.07", 0x0606FF, 1}, {"6.07", 0x060700, 2}, {nullptr, 0x060700, 2},
    };
    fake.set_rules(json::array({{{"has", {"ferlin", "-destinfo"}}, {"stdout", ""}}}));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cli != nullptr ? k.cli : "unknown");
        fake.clear_log();
        if (k.cli != nullptr)
            std::strcpy(version, k.cli);
        c.cli_version = k.cli != nullptr ? version : nullptr;
        c.array_revision = k.array;
        // The holder and count start with junk, so the checks for null and 0 show that the call
        // itself cleared them. Empty answers from both passes are a success without records.
        void *out = reinterpret_cast<void *>(1);
        int32_t n = 5;
        EXPECT_EQ(0, ZUB_CilFerlinGetDestInfo_na(&c, 0, &out, &n));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0, n);
        EXPECT_EQ(k.passes, runs().size());
    }
}

TEST_F(FerlinOps, QueryFailuresHandBackNothing)
{
    // A known text decides before the exit status, and an unknown text lets the status through
    // unchanged, here 2. A signal gives -16052. When only the second pass fails, the good records
    // of the first are dropped as well.
    struct Case {
        const char *what;
        json rules;
        int rc;
    } cases[] = {
        {"second pass fails",
         json::array({{{"has", {"-reserved"}}, {"stdout", "Copy Descriptor Name: r\n"}, {"signal", "SEGV"}},
                      {{"has", {"-info"}}, {"stdout", "Copy Descriptor Name: n\n"}}}),
         -16052},
        {"exit 2 without a known text", json::array({{{"stdout", "Copy Descriptor Name: n\nhello\n"}, {"exit", 2}}}),
         2},
        {"a known text beats the exit status",
         json::array({{{"stdout", "Copy Descriptor Name: n\nSession already active.\n"}, {"exit", 2}}}), -16466},
        {"signal", json::array({{{"stdout", ""}, {"signal", "SEGV"}}}), -16052},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.set_rules(k.rules);
        void *out = nullptr;
        int32_t n = 0;
        EXPECT_EQ(k.rc, ZUB_CilFerlinGetCopyInfo_na(&c, 0, &out, &n));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0, n);
    }
    fake.set_rules(json::array({{{"stdout", "Maximum Number of Concurrent Sessions: 4\n"}, {"exit", 3}}}));
    // Starts as a non-null junk pointer so that the null check proves the failed query reset it.
    // The settings line was readable, but exit status 3 still discards the record.
    void *rec = reinterpret_cast<void *>(1);
    EXPECT_EQ(3, ZUB_CilFerlinGetSettings_na(&c, &rec));
    EXPECT_EQ(nullptr, rec);
    // A warning on standard error is not read as the answer.
    fake.set_rules(json::array({{{"has", {"ferlin", "-settings", "-list"}},
                                 {"stdout", "Maximum Number of Concurrent Sessions: 4\n"},
                                 {"stderr", "Session already active.\n"}}}));
    ASSERT_EQ(0, ZUB_CilFerlinGetSettings_na(&c, &rec));
    EXPECT_EQ(4u, static_cast<T_ZUB_CIL_FERLIN_SETTINGS *>(rec)->max_sessions);
    EXPECT_EQ(0, ZUB_CilFerlinFreeSettings_na(&c, rec));
}

TEST_F(FerlinOps, ActionCommandLines)
{
    T_ZUB_CIL_FERLIN_DESCR named{};
    // A descriptor with a name is addressed by "-name" and one without by "-descriptorid". The
    // blank in the name tests that it stays one argument.
    std::strcpy(named.descriptor_name, "my copy");
    T_ZUB_CIL_FERLIN_DESCR by_id{};
    by_id.descriptor_id = 42;
    T_ZUB_CIL_FERLIN_LUNLOC loc{};
    std::strcpy(loc.lun_number, "17");
    std::strcpy(loc.storage_system, "array2");
    // Only the verify command passes the device on. The modify and create rows use the same
    // location, and their argument lists end it after the storage system.
    loc.device = "sdc";
    T_ZUB_CIL_FERLIN_LUNREF by_wwn{nullptr, kWwnA};
    T_ZUB_CIL_FERLIN_LUNREF by_loc{&loc, nullptr};
    // The 0 becomes "Disable" for the checkpoint interval, and the all-ones field is left out of
    // the command, so a caller can change some settings and keep the rest.
    T_ZUB_CIL_FERLIN_SETTINGS settings{8, 0, 0xFFFFFFFFu, 512};
    // A bandwidth of 2500 is written as "2.500" and a latency of -1 as "auto".
    T_ZUB_CIL_FERLIN_INCRPARMS incr{1, 2500, -1};
    T_ZUB_CIL_FERLIN_MODIFYOPTS mod{};
    // Rename and throttle are extras: their switches follow the part that belongs to the action,
    // as in the rows for modify 4, 8 and 9. The range flag is not set, yet action 9 sends the
    // range, because there it is the action's own argument.
    mod.flags = ZUB_CIL_FERLIN_RENAME | ZUB_CIL_FERLIN_THROTTLE;
    std::strcpy(mod.new_name, "new one");
    mod.throttle = 4;
    mod.incremental = &incr;
    mod.range_offset = 100;
    mod.range_length = 200;
    T_ZUB_CIL_FERLIN_CREATEOPTS create{};
    create.flags = ZUB_CIL_FERLIN_START | ZUB_CIL_FERLIN_VERIFY | ZUB_CIL_FERLIN_THROTTLE | ZUB_CIL_FERLIN_INCREMENTAL |
                   ZUB_CIL_FERLIN_CHANGESONLY | ZUB_CIL_FERLIN_RANGE;
    create.throttle = 7;
    create.link_bandwidth_kbps = 1500;
    create.latency_ms = 20;
    create.range_offset = 1;
    create.range_length = 2;
    T_ZUB_CIL_FERLIN_CREATEOPTS full = create;
    // The flag is known to be set in create, so the exclusive or clears it. The changes-only flag,
    // bandwidth and latency are still present, and the expected command shows that they are
    // ignored without it.
    full.flags = ZUB_CIL_FERLIN_INCREMENTAL ^ create.flags; // not incremental: no incremental parts

    const std::string a = kWwnAText;
    // The start rows show how its flags combine. Value 6 adds no switch because bit 1 is missing;
    // 7 and 5 both have that bit and copy the whole LUN, and bit 2 then chooses "all" over "new".
    struct Case {
        const char *what;
        // The calls capture by reference and run later, so they see the execution road and the
        // poll flags that the loop sets just before.
        std::function<int()> call;
        std::vector<std::string> argv;
    } cases[] = {
        {"update", [&] { return ZUB_CilFerlinUpdateConns_na(&c); }, {"ferlin", "-updateconnections"}},
        {"remove all", [&] { return ZUB_CilFerlinRemove_na(&c, nullptr); }, {"ferlin", "-remove", "-o", "-all"}},
        {"remove by id", [&] { return ZUB_CilFerlinRemove_na(&c, &by_id); },
         {"ferlin", "-remove", "-o", "-descriptorid", "42"}},
        {"throttle", [&] { return ZUB_CilFerlinThrottle_na(&c, &named, 5); },
         {"ferlin", "-throttle", "-name", "my copy", "5"}},
        {"transfer", [&] { return ZUB_CilFerlinTransfer_na(&c, &named); }, {"ferlin", "-transfer", "-name", "my copy"}},
        {"resume", [&] { return ZUB_CilFerlinResume_na(&c, &by_id); }, {"ferlin", "-resume", "-descriptorid", "42"}},
        {"pause", [&] { return ZUB_CilFerlinPause_na(&c, &by_id); }, {"ferlin", "-pause", "-descriptorid", "42"}},
        {"unmark", [&] { return ZUB_CilFerlinUnmark_na(&c, &by_id); }, {"ferlin", "-unmark", "-descriptorid", "42"}},
        {"mark", [&] { return ZUB_CilFerlinMark_na(&c, &by_id); }, {"ferlin", "-mark", "-descriptorid", "42"}},
        {"stop", [&] { return ZUB_CilFerlinStop_na(&c, &by_id); }, {"ferlin", "-stop", "-descriptorid", "42"}},
        {"duplicate", [&] { return ZUB_CilFerlinDuplicate_na(&c, &by_id); },
         {"ferlin", "-duplicate", "-descriptorid", "42"}},
        {"start plain", [&] { return ZUB_CilFerlinStart_na(&c, &by_id, 6); }, {"ferlin", "-start", "-descriptorid", "42"}},
        {"start nomark all", [&] { return ZUB_CilFerlinStart_na(&c, &by_id, 7); },
         {"ferlin", "-start", "-descriptorid", "42", "-copywholelun", "-nomark", "all"}},
        {"start nomark new", [&] { return ZUB_CilFerlinStart_na(&c, &by_id, 5); },
         {"ferlin", "-start", "-descriptorid", "42", "-copywholelun", "-nomark", "new"}},
        {"settings", [&] { return ZUB_CilFerlinSetSettings_na(&c, &settings); },
         {"ferlin", "-settings", "-setmax", "8", "-setcheckpoint", "Disable", "-setbufsize", "512"}},
        {"verify wwn", [&] { return ZUB_CilFerlinVerify_na(&c, &by_wwn); }, {"ferlin", "-verify", "-wwn", a}},
        {"verify location", [&] { return ZUB_CilFerlinVerify_na(&c, &by_loc); },
         {"ferlin", "-verify", "-lunnumber", "17", "array2", "-device", "sdc"}},
        {"modify 1", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, &by_wwn, 1, nullptr); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-adddestbywwn", a}},
        {"modify 2", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, &by_loc, 2, nullptr); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-chgsrcbylunnumber", "17", "array2"}},
        {"modify 3", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, &by_wwn, 3, nullptr); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-rmdestbywwn", a}},
        {"modify 4", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 4, &mod); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-chgsessiontype", "incremental", "-changesonly", "-linkbw",
          "2.500", "-latency", "auto", "-chgname", "new one", "-throttle", "4"}},
        {"modify 5", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 5, nullptr); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-chgsessiontype", "full"}},
        {"modify 6", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 6, nullptr); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-copywholelun"}},
        {"modify 7", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 7, nullptr); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-chglinkbw", "1.5"}},
        {"modify 8", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 8, &mod); },
         {"ferlin", "-modify", "-o", "-descriptorid", "42", "-chglatency", "auto", "-chgname", "new one", "-throttle",
          "4"}},
        {"modify 9", [&] { return ZUB_CilFerlinModify_na(&c, &named, nullptr, 9, &mod); },
         {"ferlin", "-modify", "-o", "-name", "my copy", "-solvane", "-offset", "100", "-length", "200", "-chgname",
          "new one", "-throttle", "4"}},
        {"create incremental", [&] { return ZUB_CilFerlinCreateDescr_na(&c, &named, &by_loc, &by_wwn, &create); },
         {"ferlin", "-create", "-o", "-name", "my copy", "-incremental", "-srclun", "17", "array2", "-destwwn", a,
          "-start", "-verify", "-throttle", "7", "-solvane", "-offset", "1", "-length", "2", "-changesonly", "-linkbw",
          "1.500", "-latency", "20"}},
        {"create full", [&] { return ZUB_CilFerlinCreateDescr_na(&c, &named, &by_wwn, &by_loc, &full); },
         {"ferlin", "-create", "-o", "-name", "my copy", "-srcwwn", a, "-destlunnumber", "17", "array2", "-start",
          "-verify", "-throttle", "7", "-solvane", "-offset", "1", "-length", "2"}},
    };
    // One empty answer serves every action: no known text and exit status 0 make the call return
    // 0, which leaves the command line as the thing under test.
    fake.set_rules(json::array({{{"program", "tambcli"}, {"stdout", ""}}}));
    // Through the shell and by direct execution each value is one argv element.
    for (uint32_t road : {0u, static_cast<uint32_t>(ZUB_CIL_EXEC_DIRECT)}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (road != 0 ? " direct" : " shell"));
            fake.clear_log();
            c.exec_flags = road;
            // Cleared for each case, otherwise a flag raised by an earlier action would hide one
            // that raises none.
            c.poll_request[0] = c.poll_request[1] = 0;
            EXPECT_EQ(0, k.call());
            auto r = runs();
            ASSERT_EQ(1u, r.size());
            // Names with blanks must arrive as single elements on both roads, so quoting for the
            // shell and passing the arguments directly have to agree.
            EXPECT_EQ(k.argv, r[0]);
            // With sp_index 0 the entry read is 1, the flag of the SP that was not addressed. An
            // action may change what either SP reports, so the next query has to poll again.
            EXPECT_EQ(1, c.poll_request[c.sp_index == 0 ? 1 : 0]); // forced poll on both SPs
        }
    }
}

TEST_F(FerlinOps, ActionRefusalsRunNothing)
{
    T_ZUB_CIL_FERLIN_DESCR by_id{};
    T_ZUB_CIL_FERLIN_DESCR unnamed{};
    // The location exists but its fields are empty, so a check for a null pointer alone would let
    // it through.
    T_ZUB_CIL_FERLIN_LUNLOC empty{};
    T_ZUB_CIL_FERLIN_LUNREF bad{&empty, nullptr};
    T_ZUB_CIL_FERLIN_LUNREF none{nullptr, nullptr};
    T_ZUB_CIL_FERLIN_MODIFYOPTS no_name{};
    // Asking for a rename while new_name is empty is refused, and no command with an empty
    // argument is sent.
    no_name.flags = ZUB_CIL_FERLIN_RENAME;
    struct Case {
        const char *what;
        std::function<int()> call;
        // A missing descriptor, reference, name or settings record gives -16015. An action of
        // modify that lacks the options it needs gives -16004; compare action 7 above, which falls
        // back to 1.5 without options.
        int rc;
    } cases[] = {
        {"throttle without descriptor", [&] { return ZUB_CilFerlinThrottle_na(&c, nullptr, 1); }, -16015},
        {"verify without reference", [&] { return ZUB_CilFerlinVerify_na(&c, &none); }, -16015},
        {"verify empty location", [&] { return ZUB_CilFerlinVerify_na(&c, &bad); }, -16015},
        {"create without name", [&] { return ZUB_CilFerlinCreateDescr_na(&c, &unnamed, &bad, &bad, nullptr); },
         -16015},
        {"modify 8 without parameters", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 8, nullptr); },
         -16004},
        {"modify 9 without options", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 9, nullptr); }, -16004},
        {"modify empty new name", [&] { return ZUB_CilFerlinModify_na(&c, &by_id, nullptr, 0, &no_name); }, -16015},
        {"settings missing", [&] { return ZUB_CilFerlinSetSettings_na(&c, nullptr); }, -16015},
    };
    // The rule would answer any command, so a call that wrongly went ahead would still complete
    // and be caught by its code or by the log check.
    fake.set_rules(json::array({{{"stdout", ""}}}));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.rc, k.call());
    }
    // The log is never cleared in this test, so one look after the loop covers all rows.
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(-16015, ZUB_CilFerlinUpdateConns_na(nullptr));
}

TEST_F(FerlinOps, ActionResults)
{
    T_ZUB_CIL_FERLIN_DESCR d{};
    std::strcpy(d.descriptor_name, "copy1");
    T_ZUB_CIL_FERLIN_LUNREF w{nullptr, kWwnA};
    // The order of decision is the last known line, then the first known line, then the exit
    // status. "N/A" counts here with -16454, although the parsers ignore it, and text on standard
    // error is not considered.
    struct Case {
        const char *what;
        json rule;
        // Chooses between creating and stopping, because the two read the same answer differently.
        // Creation cuts a line before its first "(", so the reboot text no longer matches and
        // gives 0, while stopping finds it and gives -16468.
        bool create;
        int rc;
    } cases[] = {
        {"known line beats exit 1", {{"stdout", "Session already active.\n"}, {"exit", 1}}, false, -16466},
        {"exit status when nothing is known", {{"stdout", "fine\n"}, {"exit", 1}}, false, 1},
        {"last counted line beats the first",
         {{"stdout", "Session already active.\nSession ID is invalid. This session may have already completed.\n"}},
         false, -16467},
        {"first code when the last line counts nothing", {{"stdout", "Session already active.\nall good\n"}}, false,
         -16466},
        {"Other does not count", {{"stdout", "zzz unknown words\n"}}, false, 0},
        {"N/A counts in the actions", {{"stdout", "N/A\n"}}, false, -16454},
        {"Error: is a common line", {{"stdout", "Error: ferlin command failed\n"}}, false, -16027},
        {"standard error is kept apart", {{"stdout", ""}, {"stderr", "Session already active.\n"}}, false, 0},
        {"signal", {{"stdout", ""}, {"signal", "SEGV"}}, false, -16052},
        {"a text with a ( outside the creation",
         {{"stdout", "A session was active when the Storage Processor (SP) rebooted. The session may be restarted.\n"}},
         false, -16468},
        {"the creation cuts it before the first (",
         {{"stdout", "A session was active when the Storage Processor (SP) rebooted. The session may be restarted.\n"}},
         true, 0},
        {"creation's own text", {{"stdout", "Error: attempted to start a session with no cache devices\n"}}, true,
         -16326},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.set_rules(json::array({k.rule}));
        int rc = k.create ? ZUB_CilFerlinCreateDescr_na(&c, &d, &w, &w, nullptr) : ZUB_CilFerlinStop_na(&c, &d);
        EXPECT_EQ(k.rc, rc);
    }
    // The pair differs in the "Error:" prefix. With it the common lines take the answer and give
    // -16027; without it the text reaches modify's own list and gives -16632.
    fake.set_rules(json::array({{{"stdout", "Error: target Lun that does not exist\n"}}}));
    EXPECT_EQ(-16027, ZUB_CilFerlinModify_na(&c, &d, nullptr, 5, nullptr)); // claimed by the common lines first
    fake.set_rules(json::array({{{"stdout", "the target Lun that does not exist\n"}}}));
    EXPECT_EQ(-16632, ZUB_CilFerlinModify_na(&c, &d, nullptr, 5, nullptr));
}

// The hook is a plain function pointer and cannot carry a value, so the version to report is kept
// in this global.
const char *g_version = "1.0.0.0.12.";
// Replaces the version query in the gate. Each call returns a fresh heap copy, just as the real
// call returns text that its caller frees.
int seam_version(T_ZUB_CCB *, char **text)
{
    *text = strdup(g_version);
    return 0;
}
int good_version(T_ZUB_CCB *c, char **text)
{
    // The version is set again because VersionGateComparesElevenCharacters leaves its last,
    // refused text in the global.
    g_version = "1.0.0.0.12.";
    return seam_version(c, text);
}

TEST_F(FerlinOps, VersionGateComparesElevenCharacters)
{
    fake.set_rules(json::array({{{"program", "felvik"}, {"stdout", ""}}}));
    fl::felvik_version = seam_version;
    // The comparison is by characters, not by number. "2.0" passes at its first character and
    // "1.0.0.0.13.0" at the tenth, where 3 is above 2. "1.0.0.0.1" ends at that place and so
    // counts as lower.
    struct Case {
        const char *version;
        int rc;
    } cases[] = {
        {"1.0.0.0.12.", 0}, {"1.0.0.0.13.0", 0}, {"2.0", 0}, {"1.0.0.0.11.9", -16416}, {"1.0.0.0.1", -16416},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.version);
        g_version = k.version;
        EXPECT_EQ(k.rc, ZUB_CilFerlinFlushLun_na(&c, "/dev/sdb"));
    }
    // Only the three accepted versions reached the utility; the two refused ones must not start
    // it.
    EXPECT_EQ(3u, fake.log().size());
}

TEST_F(FerlinOps, UtilityGates)
{
    fake.set_rules(json::array({{{"stdout", ""}}}));
    T_ZUB_CIL_FERLIN_HOSTLUN *recs = nullptr;
    int32_t n = 0;
    // The real gate asks the public version entry, which offers no text.
    EXPECT_EQ(-16416, ZUB_CilFerlinFlushLun_na(&c, "sdb"));
    EXPECT_EQ(-16416, ZUB_CilFerlinDeactivateLun_na(&c, "sdb"));
    EXPECT_EQ(-16416, ZUB_CilFerlinActivateLun_na(&c, nullptr));
    EXPECT_EQ(-16416, ZUB_CilFerlinGetLunRecs_na(&c, &recs, &n, 0));
    EXPECT_TRUE(fake.log().empty());
    // Repeating the calls without a utility path changes the code from -16416 to -16417, so the
    // path is checked before the version.
    c.copy_util_path = nullptr;
    char *v = nullptr;
    EXPECT_EQ(-16417, ZUB_CilFerlinFelvikVersion_na(&c, &v));
    EXPECT_EQ(-16417, ZUB_CilFerlinFlushLun_na(&c, "sdb"));
    EXPECT_EQ(-16417, ZUB_CilFerlinDeactivateLun_na(&c, "sdb"));
    EXPECT_EQ(-16417, ZUB_CilFerlinActivateLun_na(&c, nullptr));
    EXPECT_EQ(-16417, ZUB_CilFerlinGetLunRecs_na(&c, &recs, &n, 0));
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(FerlinOps, UtilityRunsThroughTheVersionSeam)
{
    fl::felvik_version = good_version;
    // Rules are tried in order. The three specific ones come first and the last one answers the
    // remaining utility commands; placed earlier, it would swallow the help and list runs.
    fake.set_rules(json::array({
        {{"program", "felvik"}, {"has", {"help"}},
         {"stdout", "felvik\nRevision number: 1.0.0.0.11 x\nRevision number: 1.0.0.0.12.3 (build)\n"}},
        {{"program", "felvik"}, {"has", {"lun_list", "-a", "physicaldrive"}},
         {"stdout", std::string("/dev/sdb => ") + kWwnAText + "\n" + std::string(50, 'p') + " => " + kWwnBText +
                        "\nSession already active.\n"}},
        {{"program", "felvik"}, {"has", {"lun_list", "-a", "driveletter"}},
         {"stdout", std::string("E: => ") + kWwnBText + "\nError: something\nF: => " + kWwnAText + "\n"}},
        {{"program", "felvik"}, {"stdout", ""}},
    }));
    char *v = nullptr;
    ASSERT_EQ(0, ZUB_CilFerlinFelvikVersion_na(&c, &v));
    ASSERT_NE(nullptr, v);
    // The help text has two revision lines and the second supplies the result, which ends at the
    // blank before "(build)". The caller owns the text and frees it.
    EXPECT_STREQ("1.0.0.0.12.3", v);
    std::free(v);

    T_ZUB_CIL_FERLIN_HOSTLUN *recs = nullptr;
    int32_t n = 0;
    // Selector 0 lists physical drives and 2 lists drive letters. The session text after the two
    // records sets the code but does not discard them.
    EXPECT_EQ(-16466, ZUB_CilFerlinGetLunRecs_na(&c, &recs, &n, 0)); // records go out with the code
    ASSERT_EQ(2, n);
    EXPECT_STREQ("/dev/sdb", recs[0].physical_drive);
    EXPECT_EQ(0, std::memcmp(kWwnA, recs[0].wwn, 16));
    // The listing gave 50 characters and 47 are kept. An overlong drive name is shortened, not
    // refused, and its WWN is still read correctly.
    EXPECT_EQ(std::string(47, 'p'), recs[1].physical_drive);
    EXPECT_STREQ("", recs[1].drive_letter);
    EXPECT_EQ(0, std::memcmp(kWwnB, recs[1].wwn, 16));
    EXPECT_EQ(0, ZUB_CilFerlinFreeLunRecs_na(&c, recs, n));
    // A claimed common line ends the reading and gives up the records.
    EXPECT_EQ(-16027, ZUB_CilFerlinGetLunRecs_na(&c, &recs, &n, 2));
    EXPECT_EQ(nullptr, recs);
    EXPECT_EQ(0, n);
    fake.clear_log();
    // An unknown selector is refused before anything runs. The log was cleared just before, so the
    // check looks at this call alone.
    EXPECT_EQ(-16004, ZUB_CilFerlinGetLunRecs_na(&c, &recs, &n, 4));
    EXPECT_TRUE(fake.log().empty());

    T_ZUB_CIL_FERLIN_HOSTLUN rec{};
    std::memcpy(rec.wwn, kWwnA, 16);
    EXPECT_EQ(-16015, ZUB_CilFerlinActivateLun_na(&c, &rec)); // a WWN without a drive letter
    std::strcpy(rec.drive_letter, "G:");
    // The run list is compared by position, so the order of these four calls matters. The refused
    // activation above left no entry and does not shift them.
    EXPECT_EQ(0, ZUB_CilFerlinFlushLun_na(&c, "/dev/sdb"));
    EXPECT_EQ(0, ZUB_CilFerlinDeactivateLun_na(&c, "/dev/sdb"));
    EXPECT_EQ(0, ZUB_CilFerlinActivateLun_na(&c, &rec));
    // Without a record the command is sent bare, with no WWN and no drive letter.
    EXPECT_EQ(0, ZUB_CilFerlinActivateLun_na(&c, nullptr));
    std::vector<std::string> programs;
    auto r = runs(&programs);
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(words("lun_flush -o /dev/sdb"), r[0]);
    EXPECT_EQ(words("lun_deactivate -o /dev/sdb"), r[1]);
    EXPECT_EQ(words(std::string("lun_activate -l ") + kWwnAText + " -d G:"), r[2]);
    EXPECT_EQ(words("lun_activate"), r[3]);
    for (const auto &p : programs)
        EXPECT_EQ("felvik", p);
}

TEST_F(FerlinOps, SecureInterfaceStillRunsTheUtilityWithoutCredentials)
{
    fl::felvik_version = good_version;
    c.interface_mask = 4;
    static char user[] = "admin";
    c.user_name = user;
    fake.set_rules(json::array({{{"program", "felvik"}, {"stdout", ""}}}));
    EXPECT_EQ(0, ZUB_CilFerlinFlushLun_na(&c, "/dev/sdb"));
    auto log = fake.log();
    ASSERT_EQ(1u, log.size());
    // The whole argument list is read here and not the result of runs(), which strips its leading
    // part. A credential anywhere on the line would be noticed.
    auto argv = log[0]["argv"].get<std::vector<std::string>>();
    EXPECT_EQ("felvik", argv[0].substr(argv[0].rfind('/') + 1));
    for (const auto &w : argv) {
        EXPECT_NE("-user", w);
        EXPECT_NE("-password", w);
        EXPECT_NE("admin", w);
    }
}

#endif

} // namespace
