// The resume pass of the hardware inventory: sections of each kind hung on
// the enclosure their header names, hand-over between enclosures, the
// enclosure look-up rules, and the feature-missing texts in and outside
// sections; then the module pass that fills the module states.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_assets_internal.h"

namespace {

using hwtest::Block;

constexpr const auto &kResume = inqsupport::kCilResume;

// Owns the enclosure array that the inventory allocates and releases it at scope end, also when an
// ASSERT returns early. Copying is deleted because two owners would release the same array twice.
struct Tree {
    T_ZUB_CIL_ENCLOSURE *e = nullptr;
    int32_t n = 0;
    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { ZUB_CilFreeArrayAssets(nullptr, e, n, nullptr); }
};

// Enclosure 0 holds both storage processors and a fan, enclosure 1 just a power supply. The checks
// rely on this order for t.e[0] and t.e[1].
const char kTwo[] = "ENC-02 Bus 0 Enclosure 0\nSP A State: Present\nSP B State: Present\nFan A State: Present\n"
                    "ENC-03 Bus 0 Enclosure 1\nPower A State: Present\n";

// Runs pass 0, which builds the tree the later passes fill. The parser takes a writable pointer,
// hence the copy. A failed ASSERT leaves this helper but not the calling test.
void inventory(Block &b, const std::string &text, Tree &t)
{
    std::string copy = text;
    ASSERT_EQ(0, GetArrayAssetsOutputParser(&b.c, &copy[0], nullptr, &t.e, &t.n, 0, 1));
}

// Needs a tree from inventory. Array pointer and count go in by value, so this pass can hang
// records on listed enclosures but cannot add an enclosure or swap the array.
int resume(Block &b, const std::string &text, bool stream, Tree &t)
{
    return hwtest::over(text, stream, [&](char *txt, FILE *f, int mode) {
        return GetResumeInfoOutputParser(&b.c, txt, f, t.e, t.n, mode);
    });
}

TEST(ResumePass, SectionsOfEachKind)
{
    // A string in memory and a FILE must give the same tree. Block and Tree are made anew each
    // round, as leftover records would raise the counts.
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        Block b;
        Tree t;
        inventory(b, kTwo, t);
        ASSERT_EQ(0, resume(b, kResume, stream, t));
        ASSERT_EQ(2, t.n);
        const T_ZUB_CIL_ENCLOSURE &p = t.e[0];
        // Units of kinds 2 to 6 share this one array, told apart by kind and name. CPU, management
        // and I/O modules and carriers have their own arrays and do not count here.
        ASSERT_EQ(5, p.resume_unit_count);
        const T_ZUB_CIL_RESUME &mp = p.resume_units[0].resume;
        EXPECT_EQ(3, p.resume_units[0].kind);
        EXPECT_STREQ("", p.resume_units[0].name);
        EXPECT_STREQ("100-000-001", mp.part_number);
        EXPECT_STREQ("A01", mp.artwork_revision);
        EXPECT_STREQ("A02", mp.assembly_revision);
        EXPECT_STREQ("MP0000001", mp.serial_number);
        EXPECT_STREQ("VP-1", mp.vendor_part_number);
        EXPECT_STREQ("VA-1", mp.vendor_artwork_number);
        EXPECT_STREQ("VS-1", mp.vendor_assembly_number);
        EXPECT_STREQ("VSER-1", mp.vendor_serial_number);
        EXPECT_STREQ("Test Works", mp.vendor_name);
        EXPECT_STREQ("Testville", mp.location_of_manufacture);
        EXPECT_STREQ("2007", mp.year_of_manufacture);
        EXPECT_STREQ("03", mp.month_of_manufacture);
        EXPECT_STREQ("15", mp.day_of_manufacture);
        EXPECT_STREQ("MIDPLANE", mp.assembly_name);
        EXPECT_STREQ("N/A", mp.programmable_name);
        EXPECT_STREQ("N/A", mp.programmable_revision);
        EXPECT_EQ(2, p.resume_units[1].kind);
        EXPECT_STREQ("A", p.resume_units[1].name);
        EXPECT_STREQ("1951", p.resume_units[1].resume.year_of_manufacture);
        EXPECT_STREQ("2.1", p.resume_units[1].resume.programmable_revision);
        EXPECT_EQ(4, p.resume_units[2].kind);
        EXPECT_STREQ("A", p.resume_units[2].name);
        EXPECT_EQ(5, p.resume_units[3].kind);
        EXPECT_STREQ("B", p.resume_units[3].name);
        EXPECT_EQ(6, p.resume_units[4].kind);
        EXPECT_STREQ("2", p.resume_units[4].name);

        // Asserted, since the next lines index the array. The processor letter is stored as a
        // code, 2 for A and 3 for B.
        ASSERT_EQ(1u, p.cpu_module_count);
        EXPECT_EQ(2, p.cpu_modules[0].sp); // "A"
        EXPECT_STREQ("100-000-010", p.cpu_modules[0].resume.part_number);
        ASSERT_EQ(1u, p.mgmt_module_count);
        EXPECT_STREQ("A", p.mgmt_modules[0].name);
        ASSERT_EQ(3u, p.io_module_count);
        EXPECT_EQ(0u, p.io_modules[0].number);
        EXPECT_EQ(nullptr, p.io_modules[0].name);
        // A slot given as a word takes number 0xFFFFFFFF and keeps the word in name. Zero could
        // not be that mark, because slot 0 is a real module.
        EXPECT_EQ(0xFFFFFFFFu, p.io_modules[1].number);
        EXPECT_STREQ("Onboard", p.io_modules[1].name);
        EXPECT_STREQ("100-000-013", p.io_modules[1].resume.part_number);
        EXPECT_EQ(2u, p.io_modules[2].number);
        EXPECT_EQ(3, p.io_modules[2].sp); // "B"
        ASSERT_EQ(1u, p.io_carrier_count);
        EXPECT_EQ(1u, p.io_carriers[0].number);
        EXPECT_EQ(3, p.io_carriers[0].sp);

        // Shows the hand-over: sections after the second header must not land on enclosure 0, nor
        // earlier ones here.
        ASSERT_EQ(1, t.e[1].resume_unit_count);
        EXPECT_STREQ("100-000-020", t.e[1].resume_units[0].resume.part_number);
        EXPECT_EQ(0u, t.e[1].cpu_module_count);
    }
}

TEST(ResumePass, EdgeCases)
{
    struct Case {
        const char *what;
        // Model 44 lets a bare "Enclosure 3" find the enclosure numbered 3, the second in its
        // inventory, so that unit counts in units1.
        int model;
        const char *inv;
        const char *text;
        // Where the message stands decides the code. Inside a power section it gives -16895 and
        // the unit begun there stays; before any section it gives 0 and the later Power A is not
        // read.
        int rc;
        // "Programmable Revision" closes a section, so in the row without it Power B opens no
        // second record: one unit, not two. In the fan row the message closes Fan A, whose record
        // stays, and Power A makes it 2.
        int32_t units0, units1;
    } cases[] = {
        {"a section without its last label runs on, later labels win", 20, kTwo,
         "Bus 0 Enclosure 1\nPower A\nQRV Part Number: P1\nPower B\nQRV Part Number: P2\n", 0, 0, 1},
        {"an enclosure the inventory did not list is skipped", 20, kTwo,
         "Bus 4 Enclosure 4\nPower A\nQRV Part Number: X\nProgrammable Revision: 1\n"
         "Bus 0 Enclosure 1\nPower B\nProgrammable Revision: 1\n",
         0, 0, 1},
        {"model 44 finds enclosure 3 by number", 44,
         "ENC-02 Enclosure 0\nSP A State: Present\nFan A State: Present\nENC-17 Enclosure 3\n",
         "Enclosure 3\nPower A\nProgrammable Revision: 1\n", 0, 0, 1},
        {"a missing feature inside a power section", 20, kTwo,
         "Bus 0 Enclosure 0\nPower A\nThe -ps switch is not supported on this system\nPower B\n", -16895, 1, 0},
        {"a missing feature outside any section ends the parse", 20, kTwo,
         "Management Server - Feature software is not installed\nBus 0 Enclosure 0\nPower A\n", 0, 0, 0},
        {"a fan switch the array lacks ends the fan section cleanly", 20, kTwo,
         "Bus 0 Enclosure 0\nFan A\nFan switch is not supported on this system\nPower A\n"
         "Programmable Revision: 1\n",
         0, 2, 0},
        {"a storage processor line alone finds enclosure 0 on bus 0", 20, kTwo,
         "Storage Processor B\nPower A\nProgrammable Revision: 1\n", 0, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.c.model = k.model;
        Tree t;
        inventory(b, k.inv, t);
        EXPECT_EQ(k.rc, resume(b, k.text, false, t));
        ASSERT_EQ(2, t.n);
        EXPECT_EQ(k.units0, t.e[0].resume_unit_count);
        EXPECT_EQ(k.units1, t.e[1].resume_unit_count);
    }
    // Counts cannot tell which record survived, so the first row's text runs again: the name comes
    // from the first header, A, and the part number from the later label, P2.
    Block b;
    Tree t;
    inventory(b, kTwo, t);
    ASSERT_EQ(0, resume(b, "Bus 0 Enclosure 1\nPower A\nQRV Part Number: P1\nPower B\nQRV Part Number: P2\n", false,
                        t));
    EXPECT_STREQ("A", t.e[1].resume_units[0].name);
    EXPECT_STREQ("P2", t.e[1].resume_units[0].resume.part_number);
}

// A header line that also carries the closing label is a whole section: the
// parse goes on with the next line and adds that record once.
TEST(ResumePass, HeaderLineThatClosesItsOwnSection)
{
    // I/O Module 2 closes on its header line and 3 on a line of its own, so both forms meet under
    // processor B. An enclosure header right after the Power B line must still be recognised.
    const std::string text = "Bus 0 Enclosure 0\n"
                             "Storage Processor B\n"
                             "I/O Module 2 Programmable Revision: 1.0\n"
                             "I/O Module 3\n"
                             "Programmable Revision: 2.0\n"
                             "Power B Programmable Revision: 3.0\n"
                             "Bus 0 Enclosure 1\n"
                             "Power A Programmable Revision: 4.0\n";
    // The parse must end at all; a child with an alarm keeps a regression
    // from hanging the suite.
    EXPECT_EXIT(
        {
            ::alarm(20);
            Block b;
            Tree t;
            inventory(b, kTwo, t);
            (void)resume(b, text, false, t);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // A child stopped by the alarm fails the check above. The same text would then hang this
    // process, which has no alarm set, so the test ends here.
    if (HasFailure())
        return;
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        Block b;
        Tree t;
        inventory(b, kTwo, t);
        ASSERT_EQ(0, resume(b, text, stream, t));
        ASSERT_EQ(2, t.n);
        const T_ZUB_CIL_ENCLOSURE &p = t.e[0];
        ASSERT_EQ(2u, p.io_module_count);
        EXPECT_EQ(2u, p.io_modules[0].number);
        EXPECT_EQ(3, p.io_modules[0].sp); // "B"
        EXPECT_STREQ("1.0", p.io_modules[0].resume.programmable_revision);
        EXPECT_EQ(3u, p.io_modules[1].number);
        EXPECT_STREQ("2.0", p.io_modules[1].resume.programmable_revision);
        ASSERT_EQ(1, p.resume_unit_count);
        EXPECT_STREQ("B", p.resume_units[0].name);
        EXPECT_STREQ("3.0", p.resume_units[0].resume.programmable_revision);
        ASSERT_EQ(1, t.e[1].resume_unit_count);
        EXPECT_STREQ("A", t.e[1].resume_units[0].name);
        EXPECT_STREQ("4.0", t.e[1].resume_units[0].resume.programmable_revision);
    }
}

// The message comes inside the section for carrier 1, after carrier 0 was complete, and removes
// the whole list, not just the open record. The code stays 0, unlike in a power section.
TEST(ResumePass, ModuleListTheArrayCannotReportIsDropped)
{
    Block b;
    Tree t;
    inventory(b, kTwo, t);
    ASSERT_EQ(0, resume(b,
                        "Bus 0 Enclosure 0\nStorage Processor A\n"
                        "I/O Carrier 0\nQRV Part Number: C0\nProgrammable Revision: 1\n"
                        "I/O Carrier 1\nQRV Part Number: C1\n"
                        "The -iocarrier switch is not supported on this system\n"
                        "I/O Module 1\nProgrammable Revision: 1\n",
                        false, t));
    EXPECT_EQ(0u, t.e[0].io_carrier_count);
    // The pointer has to be reset with the count, or a stale one would reach the free call when
    // the tree goes out of scope.
    EXPECT_EQ(nullptr, t.e[0].io_carriers);
    ASSERT_EQ(1u, t.e[0].io_module_count);
    EXPECT_EQ(1u, t.e[0].io_modules[0].number);
}

TEST(ResumePass, HostileLines)
{
    const std::string longw(300, 'Y');
    Block b;
    Tree t;
    inventory(b, kTwo, t);
    // Each named header gets a 300-character word. The I/O module also has a label with no value,
    // and the Enclosure line names one the inventory lacks, so Power B after it must vanish, not
    // fall back to enclosure 0.
    const std::string text = "Bus 0 Enclosure 0\n"
                             "Power " + longw + "\nProgrammable Revision: 1\n"
                             "Storage Processor " + longw + "\n"
                             "Management Module " + longw + "\nProgrammable Revision: 1\n"
                             "I/O Module " + longw + "\nQRV Part Number:\nProgrammable Revision: 1\n"
                             "Enclosure " + std::string(300, 'Z') + "\n"
                             "Power B\nProgrammable Revision: 1\n";
    ASSERT_EQ(0, resume(b, text, false, t));
    const T_ZUB_CIL_ENCLOSURE &e = t.e[0];
    ASSERT_EQ(1, e.resume_unit_count); // the unknown enclosure's section is not ours
    // Names are cut, not refused: 11 characters remain for a unit, 7 for a management module.
    EXPECT_EQ(std::string(11, 'Y'), e.resume_units[0].name);
    ASSERT_EQ(1u, e.mgmt_module_count);
    EXPECT_EQ(std::string(7, 'Y'), e.mgmt_modules[0].name);
    ASSERT_EQ(1u, e.io_module_count);
    EXPECT_EQ(0u, e.io_modules[0].number);
}

TEST(EnclosureLookup, Rules)
{
    Block b;
    Tree t;
    inventory(b, "ENC-17 Enclosure 2\nENC-18 Enclosure ENC-18\nSP A State: Present\nFan A State: Present\n"
                 "ENC-13 Enclosure ENC-13\n",
              t);
    ASSERT_EQ(3, t.n);
    T_ZUB_CIL_ENCLOSURE *found = nullptr;
    getArrayEnclosure(&b.c, t.e, nullptr, 0, 2, t.n, &found);
    EXPECT_EQ(&t.e[0], found);
    getArrayEnclosure(&b.c, t.e, nullptr, 1, 2, t.n, &found);
    // found still points at the first enclosure from the call before, so null shows that a look-up
    // without a match clears its result.
    EXPECT_EQ(nullptr, found);
    getArrayEnclosure(&b.c, t.e, "ENC-18", 0, 0, t.n, &found);
    EXPECT_EQ(&t.e[1], found);
    // No enclosure of the named type: 12, 13, 18, 17, 19 and 26 in turn.
    getArrayEnclosure(&b.c, t.e, "ENC-05", 0, 0, t.n, &found);
    // ENC-13 wins although ENC-18 stands earlier in the array: the order of types decides, not the
    // position. With no ENC-12 present, 13 is the first hit.
    EXPECT_EQ(&t.e[2], found);
    b.c.model = 45;
    getArrayEnclosure(&b.c, t.e, "2", 0, 0, t.n, &found);
    // Under model 45 the name "2" is taken as an enclosure number, which leads to the first entry.
    EXPECT_EQ(&t.e[0], found);

    struct Case {
        const char *line;
        int bus, enclosure;
        const char *name;
        // 1 means the line does not leave the current enclosure. Power A names no enclosure and so
        // counts as the same, whereas "Bus 0" without an enclosure counts as a change although the
        // bus agrees.
        int same;
    } same[] = {
        {"Bus 0 Enclosure 1", 0, 1, "", 1},  {"Bus 0 Enclosure 2", 0, 1, "", 0},
        {"Bus 1 Enclosure 1", 0, 1, "", 0},  {"Enclosure SPX", -1, -1, "SPX", 1},
        {"Enclosure 3", -1, -1, "SPX", 0},   {"Power A", 0, 0, "", 1},
        {"Bus 0", 0, 0, "", 0},
    };
    for (const Case &k : same) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(k.same, sameEnclosure(k.line, k.bus, k.enclosure, k.name));
    }
}

TEST(ModulePass, StatesOfTheResumeModules)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        Block b;
        Tree t;
        inventory(b, kTwo, t);
        // The module pass sets states on modules the resume pass made, so this runs first. It
        // reads from memory in both rounds, as only the source of the module output varies.
        ASSERT_EQ(0, resume(b, kResume, false, t));
        // I/O lines are matched by processor and number: "SP B I/O Module 2" must reach
        // io_modules[2], which has sp 3 and number 2.
        const int rc = hwtest::over("ENC-02 Bus 0 Enclosure 0\n"
                                    "CPU Module A State: Present\n"
                                    "Management Module A State: Empty\n"
                                    "SP A I/O Module 0 State: Present\n"
                                    "SP B I/O Module 2 State: Empty\n"
                                    "SP B I/O Carrier 1 State: Present\n"
                                    "SP B I/O Carrier 1 Power Status: Off\n"
                                    "SP A I/O Module 7 State: Present\n" // no such module: nothing
                                    "-----\n"
                                    "CPU Module B State: Empty\n", // after the end: not read
                                    stream, [&](char *txt, FILE *f, int mode) {
                                        return GetArrayAssetsOutputParser(&b.c, txt, f, &t.e, &t.n, 2, mode);
                                    });
        ASSERT_EQ(0, rc);
        ASSERT_EQ(2, t.n);
        const T_ZUB_CIL_ENCLOSURE &p = t.e[0];
        // States are 1 for Present and 2 for Empty; 0 means no line has set one.
        EXPECT_EQ(1, p.cpu_modules[0].state);
        EXPECT_EQ(2, p.mgmt_modules[0].state);
        EXPECT_EQ(1, p.io_modules[0].state);
        EXPECT_EQ(0, p.io_modules[1].state);
        EXPECT_EQ(2, p.io_modules[2].state);
        EXPECT_EQ(1, p.io_carriers[0].state);
        EXPECT_EQ(2, p.io_carriers[0].power_status);
    }
    // Over-long words and lines cut after their label change nothing.
    {
        Block b;
        Tree t;
        inventory(b, kTwo, t);
        ASSERT_EQ(0, resume(b, kResume, false, t));
        const std::string longw(300, 'W');
        // Empty would store 2, so a long word wrongly taken for module A would show up as a state
        // other than 0 below.
        std::string text = "ENC-02 Bus 0 Enclosure 0\n"
                           "CPU Module " + longw + " State: Empty\n"
                           "Management Module " + longw + " State: Empty\n"
                           "Base Module " + longw + " State: Empty\n"
                           "SP " + longw + " I/O Module 0 State: Empty\n"
                           "SP A I/O Module " + longw + "\n"
                           "SP A I/O Carrier\n"
                           "CPU Module\n"
                           "Management Module\n";
        ASSERT_EQ(0, GetArrayAssetsOutputParser(&b.c, &text[0], nullptr, &t.e, &t.n, 2, 1));
        EXPECT_EQ(0, t.e[0].cpu_modules[0].state);
        EXPECT_EQ(0, t.e[0].mgmt_modules[0].state);
        EXPECT_EQ(0, t.e[0].io_modules[0].state);
    }
    // Module output with no processor header keeps the tree and its count.
    Block b;
    Tree t;
    inventory(b, kTwo, t);
    std::string text = "ENC-03 Bus 0 Enclosure 1\nCPU Module A State: Present\n";
    ASSERT_EQ(0, GetArrayAssetsOutputParser(&b.c, &text[0], nullptr, &t.e, &t.n, 2, 1));
    // The parser gets array and count by address and could replace both, so an unchanged 2 shows
    // the tree survived this pass.
    EXPECT_EQ(2, t.n);
}

} // namespace
