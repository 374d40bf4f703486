// Resume texts of the I/O cards and the SPs: the year rule, the label
// table, the card and SP parsers (memory and stream) and both queries
// through the fake CLI.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_internal.h"

namespace {

using hwtest::Block;

// The parser tests push texts through parse_cards and parse_sps, which read them from memory or
// from a stream, and then compare the records field by field. Cards come back as an array with a
// count, SPs as a list that ends at a record with an empty name. The query tests at the end send
// the same listings through a scripted command, so the return code, the number of runs and the
// exact arguments can be checked as well. Records go back through the matching ZUB_Cil release
// function, also after a failure that leaves some behind.
constexpr const auto &kCards = inqsupport::kCilCards;
constexpr const auto &kSps = inqsupport::kCilSps;

TEST(ResumeYear, TwoDigitRule)
{
    // The table fixes the turning point: "50" becomes 2050 while "51" becomes 1951. One digit,
    // four digits and letters pass through unchanged, and "-5" leaves a null pointer rather than a
    // text.
    struct Case {
        const char *value;
        const char *want; // nullptr: none
    } cases[] = {
        {"07", "2007"}, {"51", "1951"}, {"50", "2050"}, {"00", "2000"}, {"2011", "2011"},
        {"-5", nullptr}, {"ab", "ab"}, {"", ""},       {"7", "7"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.value);
        // The old text must come from the malloc family, because whatever the call leaves in the
        // pointer is passed to std::free below.
        char *text = strdup("old"); // replaced, never leaked
        ASSERT_EQ(0, zub::cil::fill_year(&text, k.value));
        if (k.want == nullptr)
            EXPECT_EQ(nullptr, text);
        else
            EXPECT_STREQ(k.want, text);
        std::free(text);
    }
}

// Returns the parser's own code. hwtest::over supplies the text pointer, the FILE and the mode, so
// a test chooses the source with the stream flag alone.
int parse_cards(const std::string &text, bool stream, T_ZUB_CIL_PCARD_RESUME **cards, int32_t *n)
{
    Block b;
    return hwtest::over(text, stream, [&](char *t, FILE *f, int mode) {
        return PcardAssetInfoGetOutputParser(&b.c, t, f, cards, mode, n);
    });
}

TEST(CardResume, SectionsAndLabels)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_PCARD_RESUME *c = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse_cards(kCards, stream, &c, &n));
        // Must stop the test on a mismatch, since c[1] is read below.
        ASSERT_EQ(2, n);
        EXPECT_STREQ("100-000-030", c[0].resume.part_number);
        EXPECT_STREQ("2011", c[0].resume.year_of_manufacture);
        EXPECT_STREQ("Test Works", c[0].resume.vendor_name);
        EXPECT_STREQ("2.0", c[0].resume.programmable_revision);
        // The expected value is a null pointer, not an empty string, so users of these fields have
        // to test them before treating them as text.
        EXPECT_EQ(nullptr, c[0].resume.serial_number);
        EXPECT_STREQ("100-000-031", c[1].resume.part_number);
        EXPECT_EQ(nullptr, c[1].resume.year_of_manufacture);
        ZUB_CilPcardFreeAssetInfo(c, n);
    }
}

TEST(CardResume, MissingFeaturesAndOpenSections)
{
    // In the second case the C0 section throws away the cards already read, and D0 then becomes
    // the only one, with code 0. In the fourth, A0 never meets its Programmable Revision line, so
    // B0's part number lands in the same card: one record, reading "2".
    struct Case {
        const char *what;
        std::string text;
        int rc;
        int count;
        const char *first_part; // of the first card handed out
    } cases[] = {
        {"switch not supported in a section empties the list",
         std::string(kCards) + "Personality Card C0\nswitch is not supported on this system\n", -16895, 0, nullptr},
        {"a later clean section parses again",
         std::string(kCards) + "Personality Card C0\nFeature software is not installed\n"
                               "Personality Card D0\nQRV Part Number: 9\nProgrammable Revision: 1\n",
         0, 1, "9"},
        {"not supported outside a section", "not supported\n" + std::string(kCards), -16895, 0, nullptr},
        {"a section without its last label runs to the end",
         "Personality Card A0\nQRV Part Number: 1\nPersonality Card B0\nQRV Part Number: 2\n", 0, 1, "2"},
        {"an empty answer", "", 0, 0, nullptr},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            // Pointer 1 and count 9 are deliberately wrong, so a null list and a zero count prove
            // that the parser wrote both.
            T_ZUB_CIL_PCARD_RESUME *c = reinterpret_cast<T_ZUB_CIL_PCARD_RESUME *>(1);
            int32_t n = 9;
            EXPECT_EQ(k.rc, parse_cards(k.text, stream, &c, &n));
            EXPECT_EQ(k.count, n);
            if (k.first_part != nullptr) {
                ASSERT_NE(nullptr, c);
                EXPECT_STREQ(k.first_part, c[0].resume.part_number);
            } else {
                EXPECT_EQ(nullptr, c);
            }
            ZUB_CilPcardFreeAssetInfo(c, n);
            // With a count of zero c is expected to be null, which free ignores.
            if (n == 0)
                std::free(c);
        }
    }
}

// There is no count to return, and sp is passed on unchecked so that a bad selector reaches the
// parser.
int parse_sps(const std::string &text, bool stream, int sp, T_ZUB_CIL_SP_RESUME **list)
{
    Block b;
    return hwtest::over(text, stream, [&](char *t, FILE *f, int mode) {
        return SpAssetInfoGetOutputParser(&b.c, t, f, list, mode, sp);
    });
}

TEST(SpResume, SelectorPicksTheSection)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        for (int sp : {0, 1}) {
            T_ZUB_CIL_SP_RESUME *l = nullptr;
            ASSERT_EQ(0, parse_sps(kSps, stream, sp, &l));
            ASSERT_NE(nullptr, l);
            EXPECT_STREQ(sp == 0 ? "A" : "B", l[0].sp_name);
            EXPECT_STREQ(sp == 0 ? "100-000-040" : "100-000-041", l[0].resume.part_number);
            // The serial may be null, and a std::string cannot be built from null, hence the
            // detour. Null and empty count as equal here.
            EXPECT_EQ(sp == 0 ? std::string("SPSER0001") : std::string(), l[0].resume.serial_number != nullptr
                                                                               ? l[0].resume.serial_number
                                                                               : "");
            // Reading index 1 is valid because one matching section gives two records, the SP and
            // the terminator.
            EXPECT_EQ('\0', l[1].sp_name[0]); // the end record
            ZUB_CilSpFreeAssetInfo(l);
        }
    }
    T_ZUB_CIL_SP_RESUME *l = reinterpret_cast<T_ZUB_CIL_SP_RESUME *>(1);
    // The text has no SP B, which the parser treats as success with a null list. SpQuery shows the
    // query turning the same situation into -16015.
    EXPECT_EQ(0, parse_sps("SP A\nProgrammable Revision: 1\n", false, 1, &l));
    EXPECT_EQ(nullptr, l);
    EXPECT_EQ(-112, parse_sps(kSps, false, 2, &l));
    EXPECT_EQ(nullptr, l);
}

TEST(SpResume, RepeatedSectionsLongNamesAndFeatures)
{
    // Two matching sections: both records are released (ASan sees any leak).
    T_ZUB_CIL_SP_RESUME *l = nullptr;
    // Both names begin with A and both match selector 0. In the second section the part number
    // occurs twice and the later value, 3, replaces 2.
    ASSERT_EQ(0, parse_sps("SP ABCDEFGHIJKL\nQRV Part Number: 1\nProgrammable Revision: 1\n"
                           "SP A\nQRV Part Number: 2\nQRV Part Number: 3\nProgrammable Revision: 2\n",
                           false, 0, &l));
    ASSERT_NE(nullptr, l);
    EXPECT_STREQ("ABCDEFG", l[0].sp_name); // cut to 7
    EXPECT_STREQ("A", l[1].sp_name);
    EXPECT_STREQ("3", l[1].resume.part_number);
    EXPECT_EQ('\0', l[2].sp_name[0]);
    ZUB_CilSpFreeAssetInfo(l);

    // A missing feature inside the section keeps the record.
    l = nullptr;
    EXPECT_EQ(-16895, parse_sps("SP A\nQRV Part Number: 1\nswitch is not supported on this system\n", true, 0, &l));
    ASSERT_NE(nullptr, l);
    EXPECT_STREQ("1", l[0].resume.part_number);
    // The failed call still handed out a list, unlike the card parser after the same line, so the
    // caller has to release it.
    ZUB_CilSpFreeAssetInfo(l);
}

#ifdef FAKECLI_PATH

using ResumeOps = hwtest::FakeOps;

TEST_F(ResumeOps, CardQueryByModelAndClose)
{
    // A count of -1 is the preset of n: model 35 returns 0 without running a command and without
    // writing n.
    struct Case {
        const char *what;
        int model;
        nlohmann::json answer;
        int rc;
        int count;
        size_t runs;
    } cases[] = {
        {"model 35 runs nothing", 35, {{"stdout", kCards}}, 0, -1, 0},
        {"model 41", 41, {{"stdout", kCards}}, 0, 2, 1},
        {"model 28", 28, {{"stdout", kCards}}, 0, 2, 1},
        {"killed", 20, {{"stdout", kCards}, {"signal", "SEGV"}}, -16052, 0, 1},
        {"feature missing", 20, {{"stdout", "Personality Card A0\nswitch is not supported on this system\n"}}, -16895,
         0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Without this the run count would include the commands of earlier cases.
        fake.clear_log();
        b.c.model = k.model;
        fake.set_rules(nlohmann::json::array({rule("getresume -pc", k.answer)}));
        void *list = reinterpret_cast<void *>(1);
        int32_t n = -1;
        EXPECT_EQ(k.rc, ZUB_CilGetPcardDetails_na(&b.c, &list, &n));
        EXPECT_EQ(k.count, n);
        // Also covers model 35, where the list pointer is cleared although n stays at -1.
        EXPECT_EQ(k.count <= 0, list == nullptr);
        auto runs = commands();
        ASSERT_EQ(k.runs, runs.size());
        if (k.runs == 1) {
            EXPECT_EQ((std::vector<std::string>{"getresume", "-pc"}), runs[0]);
        }
        ZUB_CilPcardFreeAssetInfo(static_cast<T_ZUB_CIL_PCARD_RESUME *>(list), n);
    }
    EXPECT_EQ(-16015, ZUB_CilGetPcardDetails_na(nullptr, nullptr, nullptr));
}

TEST_F(ResumeOps, SpQuery)
{
    // A null name means that no record may be handed out.
    struct Case {
        const char *what;
        int sp;
        nlohmann::json answer;
        int rc;
        const char *name;
    } cases[] = {
        {"SP A", 0, {{"stdout", kSps}}, 0, "A"},
        {"SP B", 1, {{"stdout", kSps}}, 0, "B"},
        {"SP B asked, only SP A listed", 1, {{"stdout", "SP A\nQRV Part Number: 1\nProgrammable Revision: 1\n"}},
         -16015, nullptr},
        {"killed", 0, {{"stdout", kSps}, {"signal", "SEGV"}}, -16052, nullptr},
        {"selector 2", 2, {{"stdout", kSps}}, -112, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        fake.set_rules(nlohmann::json::array({rule("getresume -sp", k.answer)}));
        void *rec = reinterpret_cast<void *>(1);
        EXPECT_EQ(k.rc, ZUB_CilSpLoadAssetInfo_na(&b.c, &rec, k.sp));
        if (k.name != nullptr) {
            ASSERT_NE(nullptr, rec);
            EXPECT_STREQ(k.name, static_cast<T_ZUB_CIL_SP_RESUME *>(rec)->sp_name);
        } else {
            EXPECT_EQ(nullptr, rec);
        }
        ZUB_CilSpFreeAssetInfo(static_cast<T_ZUB_CIL_SP_RESUME *>(rec));
        // Selector 2 is left out, so the test makes no claim about whether a command runs before
        // -112 is returned.
        if (k.sp != 2) {
            auto runs = commands();
            ASSERT_EQ(1u, runs.size());
            EXPECT_EQ((std::vector<std::string>{"getresume", "-sp"}), runs[0]);
        }
    }
}

#endif // FAKECLI_PATH

} // namespace
