// The array hardware inventory: the getcrus unit, speed and module passes
// in memory and through a stream, the unit lines, the enclosure headers of
// the three key groups, and hostile lines (over-long words, lines cut after
// a label, repeated labels).

#include <gtest/gtest.h>

#include <string>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zubjovau_hw_assets_internal.h"

namespace {

using hwtest::Block;

// Two enclosures that between them hold the unit kinds checked below. The speed pass tests also
// use this listing to build the tree they then add speeds to.
constexpr const auto &kInventory = inqsupport::kCilInventory;

// Owns the result of one or more parser passes. A test that runs the speed pass hands in the same
// Tree that the inventory pass filled, and the destructor frees it once at the end.
struct Tree {
    T_ZUB_CIL_ENCLOSURE *e = nullptr;
    int32_t n = 0;
    T_ZUB_CIL_ENV *env = nullptr;
    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { ZUB_CilFreeArrayAssets(nullptr, e, n, env); }
};

// Runs one parser pass over the text, from memory or from a stream, and returns the parser's code.
// Pass 0 builds the enclosures and their units; pass 1 writes speeds into enclosures that already
// exist, so it must follow a pass 0 on the same Tree.
int parse(Block &b, const std::string &text, bool stream, Tree &t, int pass)
{
    return hwtest::over(text, stream, [&](char *txt, FILE *f, int mode) {
        return GetArrayAssetsOutputParser(&b.c, txt, f, &t.e, &t.n, pass, mode);
    });
}

// Both input modes must give the same tree, so the same checks run for each with a fresh block and
// a fresh Tree.
TEST(InventoryPass, UnitsOfEachKind)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        Block b;
        Tree t;
        ASSERT_EQ(0, parse(b, kInventory, stream, t, 0));
        ASSERT_EQ(2, t.n);
        const T_ZUB_CIL_ENCLOSURE &p = t.e[0];
        EXPECT_EQ(0, p.fault);
        EXPECT_EQ(2, p.type);
        EXPECT_EQ(0, p.bus);
        EXPECT_EQ(0, p.enclosure);
        ASSERT_EQ(2u, p.sp_count);
        EXPECT_EQ('A', p.sp_states[0].letter);
        // State numbers come from a table per unit kind. Present is 1 for an SP, while Charging
        // and Testing below are values of the SPS and battery states.
        EXPECT_EQ(1, p.sp_states[0].state);
        EXPECT_EQ('B', p.sp_states[1].letter);
        EXPECT_EQ(4, p.sp_states[1].state); // Removed
        ASSERT_EQ(1u, p.fan_count);
        EXPECT_EQ('A', p.fans[0].letter);
        EXPECT_EQ(1, p.fans[0].state);
        EXPECT_STREQ("A", p.fans[0].name);
        ASSERT_EQ(2u, p.power_supply_count);
        EXPECT_STREQ("A", p.power_supplies[0].name);
        EXPECT_EQ(1, p.power_supplies[0].state);
        EXPECT_STREQ("B", p.power_supplies[1].name);
        EXPECT_EQ(3, p.power_supplies[1].state);
        ASSERT_EQ(1u, p.sps_count);
        EXPECT_EQ('A', p.spss[0].letter);
        EXPECT_EQ(5, p.spss[0].state);         // Charging
        EXPECT_EQ(1, p.spss[0].cabling_state); // Invalid
        // Batteries hang below their SPS instead of being units of the enclosure, so they have
        // their own count and letters.
        ASSERT_EQ(1u, p.spss[0].battery_count);
        EXPECT_EQ('A', p.spss[0].batteries[0].letter);
        EXPECT_EQ(7, p.spss[0].batteries[0].state); // Testing
        ASSERT_EQ(1u, p.lcc_count);
        EXPECT_EQ('A', p.lccs[0].letter);
        EXPECT_EQ(1, p.lccs[0].kind);
        EXPECT_EQ(1, p.lccs[0].state);
        EXPECT_STREQ("1.10", p.lccs[0].revision);
        EXPECT_STREQ("LCCSER0001", p.lccs[0].serial_number);
        ASSERT_EQ(1u, p.bbu_count);
        EXPECT_STREQ("A", p.bbus[0].name);
        EXPECT_EQ(1, p.bbus[0].state);

        const T_ZUB_CIL_ENCLOSURE &d = t.e[1];
        EXPECT_EQ(1, d.fault);
        EXPECT_EQ(3, d.type);
        EXPECT_EQ(0, d.bus);
        EXPECT_EQ(1, d.enclosure);
        EXPECT_EQ(0u, d.sp_count);
        ASSERT_EQ(3u, d.lcc_count);
        EXPECT_EQ(3, d.lccs[1].state);
        // Entries of kind 2 share the lccs array with those of kind 1, so a letter alone does not
        // say which sort of unit an entry is.
        EXPECT_EQ(2, d.lccs[2].kind);
        EXPECT_EQ('A', d.lccs[2].letter);
        EXPECT_EQ(2, d.lccs[2].state);
        EXPECT_EQ(1u, d.power_supply_count);
    }
}

TEST(InventoryPass, HeadersOfTheKeyGroups)
{
    struct Case {
        const char *what;
        const char *text;
        // A bus and enclosure of -1 mean that the header carries no numbers, as in "ENC-12
        // Enclosure ENC-12". A header with an enclosure number but no bus, such as "ENC-17
        // Enclosure 4", gives bus 0 instead. In "DAE Enclosure ENC-05" the type 5 comes from the
        // key after the word Enclosure.
        int32_t type, bus, enclosure, sps;
    } cases[] = {
        {"processor with disks by number", "ENC-06 Enclosure 2\nSP A State: Present\n", 6, 0, 2, 1},
        {"processor only, plain", "ENC-12 Enclosure ENC-12\nSP A State: Present\nSP B State: Present\n", 12, -1, -1,
         2},
        {"processor only of key 5 after Enclosure", "DAE Enclosure ENC-05\n", 5, -1, -1, 0},
        {"key 4 with bus", "ENC-04 Bus 2 Enclosure 3\nSP A State: Present\n", 4, 2, 3, 1},
        {"key 5 with bus", "ENC-05 Bus 1 Enclosure 0 FAULT\n", 5, 1, 0, 0},
        {"disk enclosure by number", "ENC-17 Enclosure 4\n", 17, 0, 4, 0},
        {"disk enclosure on a bus", "ENC-24 Bus 3 Enclosure 7\n", 24, 3, 7, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        Tree t;
        ASSERT_EQ(0, parse(b, k.text, false, t, 0));
        ASSERT_EQ(1, t.n);
        EXPECT_EQ(k.type, t.e[0].type);
        EXPECT_EQ(k.bus, t.e[0].bus);
        EXPECT_EQ(k.enclosure, t.e[0].enclosure);
        EXPECT_EQ(static_cast<uint32_t>(k.sps), t.e[0].sp_count);
    }
}

TEST(InventoryPass, BusFormCarriesToLaterDiskEnclosures)
{
    Block b;
    Tree t;
    // After a bus-form header a disk header without "Bus" leaves 0 and 0;
    // a processor-only header clears the note.
    ASSERT_EQ(0, parse(b,
                       "ENC-02 Bus 1 Enclosure 0\nSP A State: Present\nFan A State: Present\n"
                       "ENC-03 Enclosure 4\n"
                       "ENC-12 Enclosure ENC-12\nSP A State: Present\nFan A State: Present\n"
                       "ENC-03 Enclosure 5\n",
                       false, t, 0));
    ASSERT_EQ(4, t.n);
    EXPECT_EQ(1, t.e[0].bus);
    EXPECT_EQ(0, t.e[1].bus);
    // The header reads "Enclosure 4", but it follows "Bus 1 Enclosure 0", so neither the 4 nor the
    // earlier bus 1 is stored.
    EXPECT_EQ(0, t.e[1].enclosure);
    EXPECT_EQ(0, t.e[3].bus);
    // The ENC-12 header in between restored the plain form, so this time the number 5 is read.
    EXPECT_EQ(5, t.e[3].enclosure);
}

// The loop checks return codes, and the block after it checks the values stored for the odd but
// accepted lines.
TEST(InventoryPass, UnitLineCases)
{
    struct Case {
        const char *what;
        int model;
        const char *line;
        int rc;
    } cases[] = {
        {"a state outside the SP table", 20, "SP A State: Bogus\n", 0},
        {"a supply by number on model 43", 43, "Power Supply 2 State: Present\n", 0},
        {"supply 3 on model 43 has no name", 43, "Power Supply 3 State: Empty\n", 0},
        {"an unknown unit", 20, "Widget A State: Present\n", -16010},
        {"an LCC line without state, revision or serial", 20, "LCC A Temperature: 30\n", -16011},
        {"an ICM line without state, revision or serial", 20, "ICM B Speed: 4Gbps\n", -16011},
        {"parentheses are passed over", 20, "(Widget A)\n", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.c.model = k.model;
        Tree t;
        // The tested line follows a valid header and a valid SP, so a refused line must also
        // release an enclosure that was already built.
        const std::string text = std::string("ENC-02 Bus 0 Enclosure 0\nSP A State: Present\n") + k.line;
        EXPECT_EQ(k.rc, parse(b, text, false, t, 0));
        if (k.rc != 0) {
            EXPECT_EQ(nullptr, t.e);
            EXPECT_EQ(0, t.n);
        }
    }
    Block b;
    // The model is what lets a supply be given by number: on 43, supply 2 is stored under the name
    // "B".
    b.c.model = 43;
    Tree t;
    ASSERT_EQ(0, parse(b,
                       "ENC-02 Enclosure 0\nSP A State: Bogus\nPower Supply 2 State: Present\n"
                       "Power Supply 3 State: Empty\n",
                       false, t, 0));
    // A state word missing from the SP table is no error; it is stored as 6.
    EXPECT_EQ(6, t.e[0].sp_states[0].state);
    ASSERT_EQ(2u, t.e[0].power_supply_count);
    EXPECT_STREQ("B", t.e[0].power_supplies[0].name);
    EXPECT_EQ(1, t.e[0].power_supplies[0].state);
    // Supply 3 has no letter, yet it still takes an entry with an empty name, and its state is
    // kept: 2 for Empty.
    EXPECT_STREQ("", t.e[0].power_supplies[1].name);
    EXPECT_EQ(2, t.e[0].power_supplies[1].state);
}

// An UNKNOWN enclosure header is tolerated when "Enclosure Missing" follows, even after a blank
// line. A unit line or the end of the text in its place gives -16009 and releases the tree.
TEST(InventoryPass, UnknownEnclosure)
{
    const std::string head = "ENC-02 Bus 0 Enclosure 0\nSP A State: Present\nFan A State: Present\n";
    {
        // The capture has to be in place before the parser runs, because the missing enclosure is
        // reported through the trace and nowhere in the result.
        inqsupport::Capture cap(ZUB_DBG1 | ZUB_DBG2 | ZUB_DBG3);
        Block b;
        Tree t;
        ASSERT_EQ(0, parse(b, head + "Bus 1 Enclosure 3 UNKNOWN FAULT\n\nEnclosure Missing\nPower A State: Present\n",
                           false, t, 0));
        ASSERT_EQ(1, t.n);
        // No entry is made for the missing enclosure, so the supply listed after it is added to
        // the last real one, index 0.
        EXPECT_EQ(1u, t.e[0].power_supply_count);
        EXPECT_NE(std::string::npos,
                  cap.text().find("GetArrayAssetsOutputParser() detected missing enclosure: Enclosure Missing"));
    }
    // The empty follower covers an UNKNOWN header that is the very last line.
    for (const char *follower : {"Fan A State: Present\n", ""}) {
        SCOPED_TRACE(follower);
        Block b;
        Tree t;
        EXPECT_EQ(-16009, parse(b, head + "Bus 1 Enclosure 3 UNKNOWN FAULT\n" + follower, false, t, 0));
        EXPECT_EQ(nullptr, t.e);
        EXPECT_EQ(0, t.n);
    }
}

// Lines that are too long, repeated or cut short must neither overrun a field nor break the units
// around them.
TEST(InventoryPass, HostileLines)
{
    // Far longer than the names and the serial number can hold, so the checks below show where
    // each copy is cut.
    const std::string longw(300, 'X');
    Block b;
    Tree t;
    const std::string text = "ENC-02 Bus 0 Enclosure 0\n"
                             "SP " + longw + " State: " + longw + "\n"
                             "Fan " + longw + " State: Present\n"
                             "Power " + longw + " State: Present\n"
                             "BBU " + longw + " State: " + longw + "\n"
                             "LCC A Serial #: " + longw + "\n"
                             "LCC A Revision: 1.0\n"
                             "LCC A Revision: 2.0\n" // replaces the first text
                             "LCC A Revision\n"
                             "SPS A State: Present\n"
                             "SPS Z Cabling State: Invalid\n" // no SPS Z: the last SPS
                             "SPS Battery Q State: Faulted\n"
                             "Fan\n";
    ASSERT_EQ(0, parse(b, text, false, t, 0));
    const T_ZUB_CIL_ENCLOSURE &e = t.e[0];
    // A letter field takes the first character of the word.
    EXPECT_EQ('X', e.sp_states[0].letter);
    // Names keep seven characters of the 300 and stay terminated.
    EXPECT_STREQ("XXXXXXX", e.fans[0].name);
    EXPECT_EQ(0, e.fans[0].state); // "Fan %c State:" does not fit
    EXPECT_STREQ("XXXXXXX", e.power_supplies[0].name);
    EXPECT_STREQ("XXXXXXX", e.bbus[0].name);
    EXPECT_EQ(std::string(18, 'X'), e.lccs[0].serial_number);
    // The last line, "LCC A Revision" with no text, empties the field, so neither 1.0 nor 2.0
    // survives.
    EXPECT_STREQ("", e.lccs[0].revision);
    EXPECT_EQ(1, e.spss[0].cabling_state);
    // The battery line names no SPS, so the battery goes to the SPS already present.
    ASSERT_EQ(1u, e.spss[0].battery_count);
    EXPECT_EQ('Q', e.spss[0].batteries[0].letter);
    // The bare "Fan" line at the end still counts as a unit, making two.
    EXPECT_EQ(2u, e.fan_count);

    // Lines cut right after their label.
    struct Case {
        const char *line;
        int rc;
    } cut[] = {
        {"SPS Battery\n", -16010}, {"SPS\n", -16010}, {"SPS A State:\n", -16010},
        {"SPS A Cabling\n", 0}, {"LCC A\n", -16011}, {"Bus 0 ICM\n", -16011},
    };
    // The cut line comes after a complete SPS A. "SPS A State:" without a value is refused with
    // -16010, while "SPS A Cabling" passes.
    for (const Case &k : cut) {
        SCOPED_TRACE(k.line);
        Tree c;
        EXPECT_EQ(k.rc, parse(b, std::string("ENC-03 Enclosure 1\nSPS A State: Present\n") + k.line, false, c, 0));
    }
}

TEST(SpeedPass, EnclosureAndLccSpeeds)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        Block b;
        Tree t;
        // The inventory is read from memory in both rounds; the loop varies the input mode of the
        // speed pass alone.
        ASSERT_EQ(0, parse(b, kInventory, false, t, 0));
        ASSERT_EQ(0, parse(b,
                           "ENC-02 Bus 0 Enclosure 0\n"
                           "Current Speed: 4Gbps\n"
                           "Maximum Speed: 8Gbps\n"
                           "LCC A Current Speed: 4Gbps\n"
                           "LCC A Maximum Speed: 8Gbps\n"
                           "-----\n"
                           "ENC-03 Bus 0 Enclosure 1\n"
                           "Current Speed: 2Gbps\n"
                           "Maximum Speed: 6Gbps\n"
                           "LCC B Current Speed: 3Gbps\n"
                           "LCC Q Maximum Speed: 4Gbps\n", // no LCC Q: the last entry
                           stream, t, 1));
        ASSERT_EQ(2, t.n);
        // The codes do not rise with the speed: 2Gbps is 1, 4Gbps is 2, 8Gbps is 3, 6Gbps is 4 and
        // 3Gbps is 5. Comparing two codes therefore does not tell which link is faster.
        EXPECT_EQ(2, t.e[0].current_speed);
        EXPECT_EQ(3, t.e[0].max_speed);
        EXPECT_EQ(2, t.e[0].lccs[0].current_speed);
        EXPECT_EQ(3, t.e[0].lccs[0].max_speed);
        EXPECT_EQ(1, t.e[1].current_speed);
        EXPECT_EQ(4, t.e[1].max_speed);
        // No speed line names this entry, so it keeps 0.
        EXPECT_EQ(0, t.e[1].lccs[0].current_speed);
        EXPECT_EQ(5, t.e[1].lccs[1].current_speed);
        // The 4Gbps given for LCC Q lands here as code 2, at index 2 of three entries.
        EXPECT_EQ(2, t.e[1].lccs[2].max_speed);
        EXPECT_EQ(3, t.e[1].type); // headers change nothing
        EXPECT_EQ(0, t.e[1].lccs[1].max_speed);
    }
}

// In this form an "LCC A" line stands alone, and the speed lines after it belong to that LCC.
// Speed lines between the enclosure header and the first LCC line belong to the enclosure.
TEST(SpeedPass, OlderRevisionsPutSpeedsOnTheirOwnLines)
{
    Block b;
    // The revision selects the form in which an LCC's speeds follow on separate lines.
    b.c.array_revision = 0x619ffu;
    Tree t;
    ASSERT_EQ(0, parse(b, kInventory, false, t, 0));
    ASSERT_EQ(0, parse(b,
                       "ENC-02 Bus 0 Enclosure 0\n"
                       "Current Speed: 2Gbps\n"
                       "LCC A\n"
                       "Current Speed: 4Gbps\n"
                       "Maximum Speed: 8Gbps\n"
                       "-----\n"
                       "ENC-03 Bus 0 Enclosure 1\n"
                       "Maximum Speed: 4Gbps\n"
                       "LCC B\n"
                       "Maximum Speed: 6Gbps\n",
                       false, t, 1));
    // The first "Current Speed: 2Gbps" stays with the enclosure as code 1; the 4Gbps after "LCC A"
    // does not overwrite it.
    EXPECT_EQ(1, t.e[0].current_speed);
    EXPECT_EQ(2, t.e[0].lccs[0].current_speed);
    EXPECT_EQ(3, t.e[0].lccs[0].max_speed);
    // The new header makes the enclosure the target again, so this 4Gbps does not go to the LCC of
    // the block before.
    EXPECT_EQ(2, t.e[1].max_speed);
    EXPECT_EQ(4, t.e[1].lccs[1].max_speed);
}

TEST(SpeedPass, MoreHeadersThanEnclosuresChangeNothingPastTheArray)
{
    Block b;
    Tree t;
    // Builds a tree of one enclosure with one LCC, so the second header in the speed text has
    // nowhere to go.
    ASSERT_EQ(0, parse(b, "ENC-03 Enclosure 1\nLCC A State: Present\n", false, t, 0));
    ASSERT_EQ(0, parse(b,
                       "ENC-03 Enclosure 1\nCurrent Speed: 2Gbps\n-----\n"
                       "ENC-03 Enclosure 2\nCurrent Speed: 4Gbps\nLCC A Current Speed: 4Gbps\n",
                       false, t, 1));
    ASSERT_EQ(1, t.n);
    // Still code 1 from the first block. Had the second block fallen back to the last enclosure,
    // this would be 2.
    EXPECT_EQ(1, t.e[0].current_speed);
    // LCC A exists in the first enclosure, but the line belongs to the surplus header and is
    // dropped.
    EXPECT_EQ(0, t.e[0].lccs[0].current_speed);
}

} // namespace
