// The remote-mirror listings: write-intent logs, mirrors with their images
// and the feature information, parsed in memory and from a stream; their
// counts and the lines before a record; growth and allocation failures; the
// gates, the untouched poll and the selectors through the fake CLI.

#include <unistd.h>

#include "cil_listings.h"
#include "snaplist_test_support.h"
#include "zubjovan_mirrorlist_internal.h"

namespace {

using nlohmann::json;
using snaptest::Block;
using zub::cil::set_listing_growth_failure;

// Sixteen bytes as colon-separated hex pairs. OneMirrorByNameOrUid spells the same value out as a
// byte array and expects this exact text after -mirroruid, so the two have to change together.
const char kUidA[] = "60:06:01:60:12:34:56:78:9A:BC:DE:F0:00:00:00:01";

// Owns what one log parse hands out. The destructor does the release, so a failed ASSERT that
// returns early leaks nothing. The null list and zero count are what the release gets when a parse
// hands out nothing.
struct Logs {
    T_ZUB_CIL_MIRROR_LOG *list = nullptr;
    int32_t count = 0;
    ~Logs() { ZUB_CilFreeMirrorListLog(nullptr, list, count); }
};
// The same ownership for mirrors. The count goes to the release together with the list, so a test
// must not change either one by hand before the end of the scope.
struct Mirrors {
    T_ZUB_CIL_MIRROR *list = nullptr;
    int32_t count = 0;
    ~Mirrors() { ZUB_CilFreeMirrorList(nullptr, list, count); }
};
// The same ownership for feature records, whose LUN and UID arrays go with the record they hang
// on.
struct Infos {
    T_ZUB_CIL_MIRROR_INFO *list = nullptr;
    int32_t count = 0;
    ~Infos() { ZUB_CilFreeMirrorInfo(nullptr, list, count); }
};

// An SP line opens an entry and a LUN line fills the latest one. The codes are 2 for SP A and 3
// for SP B, so "SP B" followed by "Lun Number: 13" gives the pair {3, 13}.
TEST(MirrorLogParser, EntriesAndStrayLines)
{
    Block b("6.06.0", 0x060600);
    // The pairs hold the SP code and the LUN number, in the order of the listing. The first row
    // prints the same entry twice and expects both back: duplicates are not merged.
    struct Case {
        std::string text;
        int rc;
        std::vector<std::pair<int32_t, uint32_t>> logs;
    } cases[] = {
        {"Storage Processor: SP A\nLun Number: 12\nStorage Processor: SP A\nLun Number: 12\n", 0, {{2, 12}, {2, 12}}},
        {"Storage Processor: SP A\nLun Number: 12\nStorage Processor: SP B\nLun Number: 13\n", 0, {{2, 12}, {3, 13}}},
        // Nothing after the label: the line changes nothing.
        {"Storage Processor: SP B\nLun Number: \n", 0, {{3, 0}}},
        // A LUN line before any SP line belongs to no entry.
        {"Lun Number: 4\nStorage Processor: SP A\n", -16027, {}},
        {"Storage Processor: SP A\nsomething unexpected\n", -16027, {}},
        // A LUN line clears what an earlier unknown line flagged.
        {"Storage Processor: SP A\nsomething unexpected\nLun Number: 9\n", 0, {{2, 9}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // The callback runs once for the text in memory and once for a stream, and both passes
        // have to meet the same expectations.
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            // Declared inside the callback, so each pass starts from null and zero and releases
            // its entries before the next one begins.
            Logs l;
            EXPECT_EQ(k.rc, zub::cil::mirror_log_parse(&b.c, t, stream, mode, &l.list, &l.count));
            // Gathering the entries into pairs lets one comparison check count, order and values.
            // In the failing rows the count is 0, so the loop never touches the list and the empty
            // vector matches.
            std::vector<std::pair<int32_t, uint32_t>> got;
            for (int32_t i = 0; i < l.count; ++i)
                got.emplace_back(l.list[i].sp, l.list[i].lun_number);
            EXPECT_EQ(k.logs, got);
        });
    }
}

// Besides the parser test, the allocation failure cases and the fake CLI use this text. Adding or
// removing an image in it moves the failure points that GrowthAndAllocationFailures counts.
const std::string kMirrorText = inqsupport::kCilMirrorList;

// Walks one complete mirror: its own fields first, then a primary image without a detail record
// and a secondary image with one.
TEST(MirrorListParser, MirrorWithPrimaryAndSecondaryImage)
{
    Block b("6.06.0", 0x060600);
    snaptest::both_ways(kMirrorText, [&](char *t, FILE *stream, int mode) {
        Mirrors m;
        // A failing ASSERT returns from the callback, not from the test, so the other way of
        // reading is still tried.
        ASSERT_EQ(0, zub::cil::mirror_list_parse(&b.c, t, stream, mode, &m.list, &m.count));
        ASSERT_EQ(1, m.count);
        const T_ZUB_CIL_MIRROR &r = m.list[0];
        EXPECT_STREQ("m1", r.name);
        EXPECT_STREQ("nightly mirror", r.description);
        // The first and the last byte together show that the UID was read at its full length and
        // in printed order.
        EXPECT_EQ(0x60u, r.mirror_uid[0]);
        EXPECT_EQ(0x01u, r.mirror_uid[15]);
        EXPECT_EQ(1, r.state);
        EXPECT_EQ(5u, r.lun_number);
        // The flag tells LUN 0 from no LUN at all. Here a number was printed, so it is 1;
        // FieldRules covers the two ways in which it stays 0.
        EXPECT_EQ(1u, r.lun_number_present);
        EXPECT_EQ(0, r.faulted);
        EXPECT_EQ(0, r.transitioning);
        EXPECT_EQ(60, r.quiesce_threshold);
        EXPECT_EQ(0, r.images_required);
        EXPECT_EQ(2097152u, r.image_size);
        EXPECT_EQ(2u, r.image_count);
        EXPECT_EQ(1, r.intent_log_used);
        EXPECT_EQ(2, r.read_only_secondary);
        EXPECT_EQ(2, r.mirror_kind);
        // The images are a separate array that may be null when the image count is 0, so it is
        // checked before it is indexed.
        ASSERT_NE(nullptr, r.images);
        const T_ZUB_CIL_MIRROR_IMAGE &p = r.images[0];
        EXPECT_EQ(1, p.primary);
        // A primary image carries no detail record. The line "Is Image Primary: NO" is what
        // creates one, which is why the second image below must have it.
        EXPECT_EQ(nullptr, p.detail);
        EXPECT_EQ(0x50u, p.image_uid[0]);
        EXPECT_EQ(0x05u, p.lun_uid[15]);
        EXPECT_EQ(1, p.condition);
        EXPECT_EQ(2, p.preferred_sp);
        const T_ZUB_CIL_MIRROR_IMAGE &s = r.images[1];
        EXPECT_EQ(0, s.primary);
        EXPECT_EQ(0x02u, s.image_uid[15]);
        EXPECT_EQ(2, s.condition);
        EXPECT_EQ(3, s.preferred_sp);
        ASSERT_NE(nullptr, s.detail);
        EXPECT_EQ(1, s.detail->recovery_policy);
        // State 2 is also what "Image State: Synchronized" gives in
        // DetailLinesOfAPrimaryImageChangeNoOtherImage.
        EXPECT_EQ(2, s.detail->image_state);
        EXPECT_EQ(2, s.detail->sync_rate);
    });
}

// One mirror made of the given lines after its name line.
Mirrors one_mirror(const std::string &lines, int *rc)
{
    Block b("6.06.0", 0x060600);
    Mirrors m;
    // The name line has to come first because it opens the mirror; a field line before it would
    // end in -16027. The callers read the mirror after this buffer is gone, so no field of the
    // result may point into the text.
    std::string text = "Duplivex Name: m\n" + lines;
    *rc = zub::cil::mirror_list_parse(&b.c, &text[0], nullptr, 1, &m.list, &m.count);
    return m;
}

// Words in place of numbers become marker values: DISABLED and ALL read as -1, and N/A as
// UINT64_MAX. The read-only setting is a code, 1 for Enabled and 3 for Unknown.
TEST(MirrorListParser, FieldRules)
{
    // Starts at a value that no block expects, so a status that was never written cannot pass for
    // success.
    int rc = 1;
    {
        Mirrors m = one_mirror("Read only Secondary: Unknown\nQuiesce Threshold: DISABLED\n"
                               "Minimum number of images required: ALL\nImage Size: N/A\n",
                               &rc);
        ASSERT_EQ(0, rc);
        // The mirror must exist before its fields are read, so the status and the count are
        // asserted and not just expected.
        ASSERT_EQ(1, m.count);
        EXPECT_EQ(3, m.list[0].read_only_secondary);
        EXPECT_EQ(-1, m.list[0].quiesce_threshold);
        EXPECT_EQ(-1, m.list[0].images_required);
        // The largest value marks an unknown size, which keeps it apart from a printed size of 0.
        EXPECT_EQ(UINT64_MAX, m.list[0].image_size);
        EXPECT_EQ(0u, m.list[0].lun_number_present);
    }
    {
        // No blank after the description label, an empty LUN list, Enabled.
        Mirrors m = one_mirror("Duplivex Description:x\nLogical Unit Numbers:\nRead only Secondary: Enabled\n", &rc);
        ASSERT_EQ(0, rc);
        // The x that touches the colon is not taken as a value. The description stays empty and
        // the line does not fail the parse.
        EXPECT_STREQ("", m.list[0].description);
        // A label with nothing after it counts as no LUN, not as LUN 0.
        EXPECT_EQ(0u, m.list[0].lun_number_present);
        EXPECT_EQ(1, m.list[0].read_only_secondary);
    }
    {
        // Names and descriptions end at their fields.
        Mirrors m = one_mirror("Duplivex Description: " + std::string(300, 'd') + "\n", &rc);
        // Overlong text is cut and not refused: 300 letters leave 256 here, and the 400 letters of
        // the name below leave 323 with status 0.
        EXPECT_EQ(std::string(256, 'd'), m.list[0].description);
        // The name needs its own text because one_mirror puts a name line in front, and a second
        // name line would open a second mirror.
        std::string text = "Duplivex Name: " + std::string(400, 'n') + "\n";
        Block b("6.06.0", 0x060600);
        Mirrors n;
        ASSERT_EQ(0, zub::cil::mirror_list_parse(&b.c, &text[0], nullptr, 1, &n.list, &n.count));
        EXPECT_EQ(std::string(323, 'n'), n.list[0].name);
    }
}

// The number of images handed out is the smaller of the printed count and the images read. With
// two images in the text, a count of 9 gives 2 and a count of 1 gives 1.
TEST(MirrorListParser, ImageCountNeverPassesTheImagesMade)
{
    // One primary image and one secondary image. The secondary one owns a detail record, so
    // cutting the list to one image also has to release that record.
    const std::string two = std::string("Image UID: ") + kUidA + "\nIs Image Primary: YES\nImage UID: " + kUidA +
                            "\nIs Image Primary: NO\nRecovery Policy: Manual\n";
    // Without a count line the mirror is still handed out, but with no images. The count of 70000
    // is different from 9: it is refused and fails the whole parse instead of being cut to the
    // images read.
    struct Case {
        std::string count_line;
        int rc;
        uint32_t images;
    } cases[] = {
        {"Image Count: 2\n", 0, 2},
        {"Image Count: 9\n", 0, 2},
        // The secondary image beyond the printed count goes with its detail.
        {"Image Count: 1\n", 0, 1},
        {"", 0, 0},
        {"Image Count: 70000\n", -16027, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.count_line);
        int rc = 1;
        // The count line stands before the images, so the parser meets the number when no image
        // has been read yet.
        Mirrors m = one_mirror(k.count_line + two, &rc);
        EXPECT_EQ(k.rc, rc);
        if (k.rc != 0) {
            // A refused count takes the mirror with it, although its name line had already opened
            // a record.
            EXPECT_EQ(nullptr, m.list);
            EXPECT_EQ(0, m.count);
            continue;
        }
        ASSERT_EQ(1, m.count);
        EXPECT_EQ(k.images, m.list[0].image_count);
        // The array is null exactly when the count is 0, so a reader may test either one.
        EXPECT_EQ(k.images == 0, m.list[0].images == nullptr);
    }
}

// Sorts the failures by status: -16027 for a line that is unknown or has no record to go to,
// -16931 for the CLI's own "Mirror not found", -16000 for a UID that does not convert and -16004
// for a word that is neither YES nor NO. The image lines fail both with no mirror open and with a
// mirror that has no image yet.
TEST(MirrorListParser, LinesWithoutTheirRecord)
{
    struct Case {
        std::string text;
        // Zero does not stand for success here. It marks the row whose exact status is left open
        // and which takes the branch of its own below.
        int rc;
    } cases[] = {
        {std::string("Duplivex UID: ") + kUidA + "\nDuplivex Name: m\n", -16027},
        {"Duplivex Name: m\nImage Condition: Normal\n", -16027},
        {"Duplivex Name: m\nIs Image Primary: NO\n", -16027},
        {std::string("Image UID: ") + kUidA + "\n", -16027},
        {"Duplivex Name: m\nsomething unexpected\n", -16027},
        {"Duplivex Name: m\nMirror not found\n", -16931},
        {"Mirror not found\n", -16931},
        {"Duplivex Name: m\nDuplivex UID: zz\n", -16000},
        // A failed conversion stays failed whatever follows.
        {"Duplivex Name: m\nDuplivex Faulted: maybe\nImage Count: 0\n", -16004},
        {"Duplivex Name: m\nImage Size: 12x\n", 0},
    };
    Block b("6.06.0", 0x060600);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Mirrors m;
            const int rc = zub::cil::mirror_list_parse(&b.c, t, stream, mode, &m.list, &m.count);
            if (k.rc == 0) {
                // The size failure is the status: the mirror read so far is handed out with it.
                EXPECT_NE(0, rc);
                EXPECT_EQ(1, m.count);
                return;
            }
            // Unlike in the size row, nothing is handed out, even where a mirror had been opened
            // before the bad line.
            EXPECT_EQ(k.rc, rc);
            EXPECT_EQ(nullptr, m.list);
            EXPECT_EQ(0, m.count);
        });
    }
}

// Detail lines go to the latest image, and just when it has a detail record. Otherwise they are
// dropped; they never fall back to an earlier image.
TEST(MirrorListParser, DetailLinesOfAPrimaryImageChangeNoOtherImage)
{
    int rc = 1;
    // The first image is secondary and gets state Synchronized. The second starts as primary, so
    // its Consistent has nowhere to go. Then it is declared secondary twice, and the recovery
    // policy follows.
    Mirrors m = one_mirror(std::string("Image Count: 2\nImage UID: ") + kUidA +
                               "\nIs Image Primary: NO\nImage State: Synchronized\nImage UID: " + kUidA +
                               "\nIs Image Primary: YES\nImage State: Consistent\nIs Image Primary: NO\n"
                               "Is Image Primary: NO\nRecovery Policy: Manual\n",
                           &rc);
    ASSERT_EQ(0, rc);
    ASSERT_EQ(2u, m.list[0].image_count);
    ASSERT_NE(nullptr, m.list[0].images[0].detail);
    // Still the 2 of Synchronized: the Consistent line under the second image did not overwrite
    // it. The policy stays 0 because Manual was printed for the other image.
    EXPECT_EQ(2, m.list[0].images[0].detail->image_state);
    EXPECT_EQ(0, m.list[0].images[0].detail->recovery_policy);
    // A repeated primary line keeps one detail record (the release frees it).
    ASSERT_NE(nullptr, m.list[0].images[1].detail);
    EXPECT_EQ(2, m.list[0].images[1].detail->recovery_policy);
    // Consistent came before this image had a detail record, and it is not applied afterwards, so
    // the state is still 0 while Manual reads as 2.
    EXPECT_EQ(0, m.list[0].images[1].detail->image_state);
}

// A failed growth of the mirror list keeps the mirrors that are complete. A failure inside a
// mirror gives up the lot, because the mirror being read would be incomplete.
TEST(MirrorListParser, GrowthAndAllocationFailures)
{
    Block b("6.06.0", 0x060600);
    // The first number counts the growths that succeed before one fails. For this text the order
    // is mirror, images, detail record, second mirror, so 0 stops the first step and 4 the last
    // one.
    struct Case {
        int after;
        int rc;
        int32_t handed_out;
    } cases[] = {
        {0, -101, 0}, // the first mirror: nothing read, the status answers
        {1, -101, 0}, // the first image: a sub-record, so nothing is handed out
        {3, -101, 0}, // the secondary image's detail record
        {4, -101, 1}, // the second mirror: the first one is handed out with the code
    };
    // The extra name line opens a second mirror and so supplies the last growth, the one that
    // fails with one finished mirror already in the list.
    const std::string text = kMirrorText + "Duplivex Name: m2\n";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.after);
        snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
            // Set inside the callback because each pass has to count its growths from the start.
            set_listing_growth_failure(k.after);
            Mirrors m;
            EXPECT_EQ(k.rc, zub::cil::mirror_list_parse(&b.c, t, stream, mode, &m.list, &m.count));
            // Switches the failure off again before the checks. The setting lives outside this
            // test, and a value left behind would hit whichever listing grows next.
            set_listing_growth_failure(-1);
            EXPECT_EQ(k.handed_out, m.count);
            if (m.count == 1) {
                // The mirror that survives is a complete one: its image count has been settled
                // although the parse ended early.
                EXPECT_EQ(2u, m.list[0].image_count);
            }
        });
    }
}

// Shared by the parser test, the growth failure loop and the fake CLI, which expect its LUNs 5 and
// 6 or its limit of 50 mirrors.
const std::string kInfoText = inqsupport::kCilMirrorInfo;

// One record collects several lists, each with its own count. The counts are asserted before the
// arrays are indexed, so a short list ends the pass instead of reading past its end.
TEST(MirrorInfoParser, SectionsAndRemoteArrays)
{
    Block b("6.06.0", 0x060600);
    snaptest::both_ways(kInfoText, [&](char *t, FILE *stream, int mode) {
        Infos i;
        ASSERT_EQ(0, zub::cil::mirror_info_parse(&b.c, t, stream, mode, &i.list, &i.count));
        ASSERT_EQ(1, i.count);
        const T_ZUB_CIL_MIRROR_INFO &r = i.list[0];
        EXPECT_EQ(1, r.can_mirror);
        ASSERT_EQ(2u, r.primary_lun_count);
        EXPECT_EQ(5, r.primary_luns[0]);
        EXPECT_EQ(6, r.primary_luns[1]);
        ASSERT_EQ(3u, r.mirrorable_lun_count);
        EXPECT_EQ(7, r.mirrorable_luns[0]);
        EXPECT_EQ(9, r.mirrorable_luns[2]);
        EXPECT_EQ(0, r.intent_log_used);
        ASSERT_EQ(1u, r.enabled_uid_count);
        EXPECT_EQ(0x01u, r.enabled_uids[0][15]);
        ASSERT_EQ(2u, r.remote_array_count);
        EXPECT_EQ(0x02u, r.remote_arrays[0].uid[15]);
        // A byte from the middle and the last byte are compared. The last bytes, 0x02 and 0x03,
        // also show that the two arrays kept their order and that each status stayed with its own
        // UID.
        EXPECT_EQ(0xAAu, r.remote_arrays[0].uid[4]);
        EXPECT_EQ(3, r.remote_arrays[0].status);
        EXPECT_EQ(0x03u, r.remote_arrays[1].uid[15]);
        EXPECT_EQ(2, r.remote_arrays[1].status);
        EXPECT_EQ(50u, r.max_mirrors);
    });
}

// A list line that empties a LUN list ("Unbound", "Not Available", nothing)
// releases what the list held; a later line starts it anew. Before, each such
// pair lost the first array (the sanitizer's leak check sees it too).
TEST(MirrorInfoParser, EmptiedLunListsStartAnew)
{
    // Bare lines belong to the list whose label came last. The primary list goes from 5 6 to empty
    // to 7, the secondary one from 1 2 to empty to 3 4. The third list is emptied by repeating its
    // label with "Unbound", then gets 10.
    const std::string text = "Can a mirror be created on this system: YES\n"
                             "Logical Units that are mirrored in Primary Images: 5 6\n"
                             "Unbound\n"
                             "7\n"
                             "Logical Units that are mirrored in Secondary Images: 1 2\n"
                             "Not Available\n"
                             "3 4\n"
                             "Logical Units that can be mirrored: 8 9\n"
                             "Logical Units that can be mirrored: Unbound\n"
                             "10\n"
                             "Is Write Intent Log Used: NO\n";
    Block b("6.06.0", 0x060600);
    snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
        Infos i;
        ASSERT_EQ(0, zub::cil::mirror_info_parse(&b.c, t, stream, mode, &i.list, &i.count));
        ASSERT_EQ(1, i.count);
        const T_ZUB_CIL_MIRROR_INFO &r = i.list[0];
        // A count of 1 proves that 7 replaced the earlier numbers; appending would have given 3.
        ASSERT_EQ(1u, r.primary_lun_count);
        EXPECT_EQ(7, r.primary_luns[0]);
        ASSERT_EQ(2u, r.secondary_lun_count);
        EXPECT_EQ(3, r.secondary_luns[0]);
        EXPECT_EQ(4, r.secondary_luns[1]);
        ASSERT_EQ(1u, r.mirrorable_lun_count);
        EXPECT_EQ(10, r.mirrorable_luns[0]);
    });
    // A list that ends emptied holds no array.
    const std::string ends = "Can a mirror be created on this system: YES\n"
                             "Logical Units that are mirrored in Primary Images: 5 6\nUnbound\n"
                             "Logical Units that can be mirrored: 8\nNot Available\n";
    snaptest::both_ways(ends, [&](char *t, FILE *stream, int mode) {
        Infos i;
        ASSERT_EQ(0, zub::cil::mirror_info_parse(&b.c, t, stream, mode, &i.list, &i.count));
        ASSERT_EQ(1, i.count);
        EXPECT_EQ(0u, i.list[0].primary_lun_count);
        // The pointer has to be null as well as the count 0, since the release of the record must
        // not meet the array that was already given back.
        EXPECT_EQ(nullptr, i.list[0].primary_luns);
        EXPECT_EQ(0u, i.list[0].mirrorable_lun_count);
        EXPECT_EQ(nullptr, i.list[0].mirrorable_luns);
    });
}

// Covers the UID list in its multi-line form, then the lines that fail and the rule for a second
// record.
TEST(MirrorInfoParser, EnabledUidSectionAndStrayLines)
{
    Block b("6.06.0", 0x060600);
    {
        // UIDs on lines of their own after an empty label.
        std::string text = "Can a mirror be created on this system: NO\n"
                           "Remote systems that can be enabled for mirroring:\n"
                           "60:06:01:60:AA:BB:CC:DD:00:00:00:00:00:00:00:0A\n"
                           "60:06:01:60:AA:BB:CC:DD:00:00:00:00:00:00:00:0B\n"
                           "Logical Units that are mirrored in Secondary Images: 3\n";
        Infos i;
        ASSERT_EQ(0, zub::cil::mirror_info_parse(&b.c, &text[0], nullptr, 1, &i.list, &i.count));
        ASSERT_EQ(1, i.count);
        EXPECT_EQ(0, i.list[0].can_mirror);
        ASSERT_EQ(2u, i.list[0].enabled_uid_count);
        // The second UID ends in 0x0B, so both lines were taken and kept in order. The LUN label
        // after them has to end the UID list, or the 3 would not reach the secondary LUNs.
        EXPECT_EQ(0x0Bu, i.list[0].enabled_uids[1][15]);
        ASSERT_EQ(1u, i.list[0].secondary_lun_count);
        EXPECT_EQ(3, i.list[0].secondary_luns[0]);
    }
    // The line "Can a mirror be created" opens a record, so the maximum printed ahead of it has no
    // owner. In the last row it appears twice: the status is 0, yet the count handed out is 1.
    struct Case {
        std::string text;
        int rc;
        int32_t records;
    } cases[] = {
        {"Maximum number of possible Mirrors: 50\nCan a mirror be created on this system: YES\n", -16027, 0},
        {"Can a mirror be created on this system: YES\nno colon here\n", -16027, 0},
        {"Can a mirror be created on this system: perhaps\n", -16004, 0},
        // Only the first record is handed out: its release frees only its lists.
        {"Can a mirror be created on this system: YES\nLogical Units that can be mirrored: 1\n"
         "Can a mirror be created on this system: NO\nLogical Units that can be mirrored: 2 3\n",
         0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Infos i;
            EXPECT_EQ(k.rc, zub::cil::mirror_info_parse(&b.c, t, stream, mode, &i.list, &i.count));
            EXPECT_EQ(k.records, i.count);
        });
    }
    // A growth failure hands out what was read with its code.
    for (int after : {1, 2}) {
        SCOPED_TRACE(after);
        set_listing_growth_failure(after);
        // The parser takes a writable buffer, so every round works on a fresh copy of the constant
        // text.
        std::string text = kInfoText;
        Infos i;
        EXPECT_EQ(-101, zub::cil::mirror_info_parse(&b.c, &text[0], nullptr, 1, &i.list, &i.count));
        set_listing_growth_failure(-1);
        ASSERT_EQ(1, i.count);
        EXPECT_EQ(2u, i.list[0].primary_lun_count);
    }
}

#ifdef FAKECLI_PATH

// Runs the operations against the fake CLI at revision 6.06, where the gates let kinds 1 and 2
// through. The revision is set both as a number and as text.
class MirrorListOps : public snaptest::CliFixture {
protected:
    void SetUp() override
    {
        // The base goes first, so nothing it sets up can replace the revision chosen here.
        snaptest::CliFixture::SetUp();
        c.array_revision = 0x060600;
        std::snprintf(version, sizeof version, "6.06.0");
    }
};

TEST_F(MirrorListOps, ListingsRunUntouchedAndUnlocked)
{
    rules(json::array({{{"has", {"-listlog"}}, {"stdout", "Storage Processor: SP B\nLun Number: 13\n"}},
                       {{"has", {"-list"}}, {"stdout", kMirrorText}},
                       {{"has", {"-info"}}, {"stdout", kInfoText}}}));
    // Two different values, so a flag that was cleared, set or swapped during the three runs shows
    // up in the checks at the end.
    c.poll_request[0] = 0;
    c.poll_request[1] = 1;
    void *r = nullptr;
    int32_t n = -1;
    ASSERT_EQ(0, ZUB_CilMirrorListLog_na(&c, &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(3, static_cast<T_ZUB_CIL_MIRROR_LOG *>(r)[0].sp);
    EXPECT_EQ(13u, static_cast<T_ZUB_CIL_MIRROR_LOG *>(r)[0].lun_number);
    // Each result is released before the next call, because the same pointer and count are used
    // again and the earlier list would be lost.
    ZUB_CilFreeMirrorListLog(nullptr, static_cast<T_ZUB_CIL_MIRROR_LOG *>(r), n);
    ASSERT_EQ(0, ZUB_CilMirrorList_na(&c, &r, &n, nullptr, nullptr, 2));
    ASSERT_EQ(1, n);
    EXPECT_EQ(2u, static_cast<T_ZUB_CIL_MIRROR *>(r)[0].image_count);
    ZUB_CilFreeMirrorList(nullptr, static_cast<T_ZUB_CIL_MIRROR *>(r), n);
    // Kind 1 here and kind 2 in the call before: both are accepted at this revision.
    ASSERT_EQ(0, ZUB_CilMirrorInfo_na(&c, &r, &n, 1));
    ASSERT_EQ(1, n);
    EXPECT_EQ(50u, static_cast<T_ZUB_CIL_MIRROR_INFO *>(r)[0].max_mirrors);
    ZUB_CilFreeMirrorInfo(nullptr, static_cast<T_ZUB_CIL_MIRROR_INFO *>(r), n);
    auto seen = runs();
    // Exactly three runs for three queries, so no separate poll command was started in between.
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(words("duplivex -listlog"), seen[0].words);
    EXPECT_EQ(words("duplivex -list"), seen[1].words);
    EXPECT_EQ(words("duplivex -info"), seen[2].words);
    // SP A's flag was left at 0 and nothing set it.
    for (const auto &run : seen)
        EXPECT_TRUE(run.no_poll);
    EXPECT_EQ(0, c.poll_request[0]);
    EXPECT_EQ(1, c.poll_request[1]);
    EXPECT_EQ(0, snaptest::spy_other(-1));
}

// Three reasons to refuse: kind 2 at revision 0x060700, kind 1 at 0x072100, and kind 3, which is
// refused even at 0x060600 where the other two run.
TEST_F(MirrorListOps, GatesRunNothingAndLeaveTheOutputs)
{
    int sentinel = 0;
    struct Case {
        uint32_t revision;
        int kind;
    } cases[] = {{0x060700, 2}, {0x072100, 1}, {0x060600, 3}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        c.array_revision = k.revision;
        // The address of a local and the number 77 are recognisable start values. A refused call
        // must leave both alone, whereas a call that ran and failed writes null and 0, as
        // FailuresReleaseWhatWasRead shows.
        void *r = &sentinel;
        int32_t n = 77;
        EXPECT_EQ(-16016, ZUB_CilMirrorList_na(&c, &r, &n, nullptr, nullptr, k.kind));
        EXPECT_EQ(-16016, ZUB_CilMirrorInfo_na(&c, &r, &n, k.kind));
        // The log listing takes no kind, so at revision 0x060600 it would pass the gate and start
        // a run. It is left out for the row that fails on its kind alone.
        if (k.kind != 3) {
            EXPECT_EQ(-16016, ZUB_CilMirrorListLog_na(&c, &r, &n));
        }
        EXPECT_EQ(&sentinel, r);
        EXPECT_EQ(77, n);
    }
    EXPECT_TRUE(runs().empty());
}

// One mirror by its name or by its UID, through the CLI variant and the
// public entry; each selector reaches the CLI as one value.
TEST_F(MirrorListOps, OneMirrorByNameOrUid)
{
    // The answers name the selector they belong to, so the listed name tells which of the two
    // reached the CLI.
    rules(json::array({{{"has", {"-name"}}, {"stdout", "Duplivex Name: by name\n"}},
                       {{"has", {"-mirroruid"}}, {"stdout", "Duplivex Name: by uid\nDuplivex UID: " +
                                                                std::string(kUidA) + "\n"}}}));
    const std::string pwned = fake.path("pwned");
    // The name holds a quote, a semicolon and a command substitution. Handled by a shell, it would
    // create the file; handed over as one argument, it is just text and arrives unchanged.
    const std::string hostile = "m\"; touch " + pwned + "; echo \"$(touch " + pwned + ")";
    const uint8_t uid[16] = {0x60, 0x06, 0x01, 0x60, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 1};
    // The expected words are compared as a whole list. In the row with both selectors this proves
    // that -mirroruid is left out, not merely that -name is present.
    struct Case {
        const char *what;
        const char *name;
        const uint8_t *uid;
        bool entry; // the public entry with the cache off
        std::vector<std::string> argv;
        const char *listed;
    } const cases[] = {
        {"a name", hostile.c_str(), nullptr, false, {"duplivex", "-list", "-name", hostile}, "by name"},
        {"a name wins over a UID", "mirror 1", uid, false, {"duplivex", "-list", "-name", "mirror 1"}, "by name"},
        {"a UID", nullptr, uid, false, {"duplivex", "-list", "-mirroruid", kUidA}, "by uid"},
        {"a UID through the entry", nullptr, uid, true, {"duplivex", "-list", "-mirroruid", kUidA}, "by uid"},
        {"a name through the entry", "mirror 1", nullptr, true, {"duplivex", "-list", "-name", "mirror 1"},
         "by name"},
    };
    // Needed for the rows that use the public entry; the direct variant runs with the same
    // setting.
    c.interface_choice = ZUB_CIL_IF_CLASSIC;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The log is emptied for each row, so the check for exactly one run below counts this call
        // alone.
        fake.clear_log();
        void *r = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, k.entry ? ZUB_CilMirrorList(&c, &r, &n, k.name, k.uid, 2)
                             : ZUB_CilMirrorList_na(&c, &r, &n, k.name, k.uid, 2));
        ASSERT_EQ(1, n);
        const auto *m = static_cast<T_ZUB_CIL_MIRROR *>(r);
        EXPECT_STREQ(k.listed, m[0].name);
        // The answer by name prints no UID. The row that passes both selectors has a UID but gets
        // that answer, so testing the pointer alone would compare against a UID that was never
        // listed.
        if (k.uid != nullptr && std::string(k.listed) == "by uid") {
            EXPECT_EQ(0, std::memcmp(uid, m[0].mirror_uid, 16));
        }
        ZUB_CilFreeMirrorList(nullptr, static_cast<T_ZUB_CIL_MIRROR *>(r), n);
        auto seen = runs();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(k.argv, seen[0].words);
    }
    // Checked once after all rows: access fails when the file does not exist, which shows that no
    // part of the name was executed.
    EXPECT_NE(0, ::access(pwned.c_str(), F_OK));
}

// Each row prints a complete mirror before its failure, so there is always something read that
// must be released and not handed out.
TEST_F(MirrorListOps, FailuresReleaseWhatWasRead)
{
    // A signal gives -16052 even when the text was fine or had already earned -16027. A plain exit
    // code of 3 does not replace the parser's status.
    struct Case {
        json rule;
        int rc;
    } cases[] = {
        {{{"has", {"-list"}}, {"stdout", kMirrorText + "Mirror not found\n"}}, -16931},
        {{{"has", {"-list"}}, {"stdout", kMirrorText}, {"signal", "SEGV"}}, -16052},
        // The signal check comes after the no-data flag: it wins over -16027.
        {{{"has", {"-list"}}, {"stdout", kMirrorText + "unexpected\n"}, {"signal", "SEGV"}}, -16052},
        {{{"has", {"-list"}}, {"stdout", kMirrorText + "unexpected\n"}, {"exit", 3}}, -16027},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rule.dump());
        rules(json::array({k.rule}));
        void *r = nullptr;
        // The count starts at 5 so that the 0 expected below must have been written by the call.
        int32_t n = 5;
        EXPECT_EQ(k.rc, ZUB_CilMirrorList_na(&c, &r, &n, nullptr, nullptr, 2));
        EXPECT_EQ(0, n);
        EXPECT_EQ(nullptr, r);
    }
    // Through the public entry with the cache off.
    c.interface_choice = ZUB_CIL_IF_CLASSIC;
    rules(json::array({{{"has", {"-info"}}, {"stdout", kInfoText}}}));
    void *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilMirrorInfo(&c, &r, &n, 2));
    ASSERT_EQ(1, n);
    ZUB_CilFreeMirrorInfo(nullptr, static_cast<T_ZUB_CIL_MIRROR_INFO *>(r), n);
}

#endif

} // namespace
