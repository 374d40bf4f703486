// The disk inventory: the "getdisk" line by CLI version and revision, the
// per-disk parser (memory and stream), its failures, and the query through
// the fake CLI.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_internal.h"

namespace {

using hwtest::Block;

constexpr const auto &kDisks = inqsupport::kCilDisks;

// The leading blank is part of the expected text, since the builder's output is compared character
// by character. This form lacks -drivetype, which the long one has.
const char kShort[] =
    " getdisk -state -rg -lun -vendor -product -rev -serial -capacity -sectors -rs -hs -cpn -tla";
const char kLong[] =
    "getdisk -state -rg -lun -vendor -product -rev -serial -capacity -sectors -rs -hs -drivetype -cpn -tla";
// Added to either form: CLI 6.3 gets these switches on the short command, while revision 0x603ff
// gets the short command without them.
const char kPower[] = " -powersavingsdiskcapable -powersavingsdiskeligible -powersavingsstate";

// Rows sit on both sides of the limits. Revision 0x720ff has speeds but no -cppct group, and
// 0x72100 has both. Version parts are compared as numbers, so 6.19 counts as later than 6.4.
TEST(DiskBuilder, FormsAndSwitches)
{
    struct Case {
        const char *what;
        const char *cli;
        uint32_t rev;
        std::string want;
        // Expected value of the flag the builder writes back: 1 when the command asks for the
        // drive type, 0 for the short form.
        int long_form;
    } cases[] = {
        {"CLI 6.3 is short on any revision", "6.3", CIL_REV(7, 33, 0), std::string(kShort) + kPower, 0},
        {"CLI 6.19 is past 6.4: long, no speeds", "6.19", CIL_REV(7, 33, 0),
         std::string(kLong) + kPower + " -cppct -actualcapacity -userlba", 1},
        {"CLI 7.31 on 0x72100", "7.31", 0x72100,
         std::string(kLong) + kPower + "  -speeds -cppct -actualcapacity -userlba", 1},
        {"revision below 0x60400 is short", "7.31", 0x603ff, kShort, 0},
        {"0x60400 with CLI 6.4", "6.4", 0x60400, kLong, 1},
        {"CLI 6.21 has no speeds", "6.21", 0x61d00, std::string(kLong) + kPower, 1},
        {"CLI 6.22 from 0x61600", "6.22", 0x61600, std::string(kLong) + "  -speeds", 1},
        {"just below 0x61600", "6.22", 0x615ff, kLong, 1},
        {"just below 0x72100", "7.31", 0x720ff, std::string(kLong) + kPower + "  -speeds", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        b.cli(k.cli);
        b.c.array_revision = k.rev;
        char buf[512];
        // Filling the buffer with x makes a missing terminator visible as trailing characters in
        // the comparison.
        std::memset(buf, 'x', sizeof buf);
        // Neither 0 nor 1, so the check below passes only if the builder really writes the flag.
        uint8_t flag = 7;
        EXPECT_EQ(0, DiskBasicConstructCmd(&b.c, &flag, buf, sizeof buf));
        EXPECT_EQ(k.want, std::string(buf));
        EXPECT_EQ(k.long_form, flag);
        EXPECT_EQ(0, DiskBasicConstructCmd(&b.c, nullptr, buf, sizeof buf)); // no flag wanted
    }
}

// Parses with a block of its own that is gone on return. The disks outlive it and belong to the
// caller, who frees them with a null block.
int parse(const std::string &text, bool stream, T_ZUB_CIL_DISK **disks, int32_t *count)
{
    Block b;
    return hwtest::over(text, stream, [&](char *t, FILE *f, int mode) {
        return DiskBasicOutputParser(&b.c, t, f, disks, count, mode);
    });
}

TEST(DiskParser, DisksAndTheirFields)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_DISK *d = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, parse(kDisks, stream, &d, &n));
        ASSERT_EQ(4, n);
        const T_ZUB_CIL_DISK &a = d[0];
        EXPECT_EQ(0, a.bus);
        EXPECT_EQ(0, a.enclosure);
        EXPECT_EQ(0, a.disk);
        // A disk given by number has no name string. The third disk shows the other case: the name
        // "B11" is kept and the number is 0.
        EXPECT_EQ(nullptr, a.disk_name);
        EXPECT_STREQ("VENDX", a.vendor);
        EXPECT_STREQ("PRODX-300", a.product);
        EXPECT_STREQ("A1B2", a.revision);
        EXPECT_STREQ("S000000001", a.serial_number);
        ASSERT_EQ(3u, a.lun_count);
        EXPECT_EQ(2u, a.luns[2]);
        EXPECT_EQ(3, a.state); // Enabled
        EXPECT_EQ(nullptr, a.replacement);
        EXPECT_EQ(0u, a.remapped_sectors);
        EXPECT_EQ(585937500u, a.sectors);
        EXPECT_EQ(286102u, a.capacity);
        EXPECT_EQ(0, a.rg_id);
        EXPECT_EQ(16, a.drive_type); // SAS
        EXPECT_STREQ("005-000-001", a.part_number);
        EXPECT_STREQ(" 005-000-002", a.tla_part_number); // the blank after the colon stays
        EXPECT_EQ(4, a.current_speed);                   // 6Gbps
        EXPECT_EQ(4, a.max_speed);
        ASSERT_NE(nullptr, a.power_saving);
        EXPECT_EQ(2, a.power_saving->qualified); // NO
        EXPECT_EQ(2, a.power_saving->eligible);
        EXPECT_EQ(1, a.power_saving->state); // Full Power
        EXPECT_EQ(0, a.percent_copied);
        EXPECT_EQ(286000u, a.actual_capacity);
        EXPECT_EQ(69632u, a.user_space_lba);

        const T_ZUB_CIL_DISK &c = d[1];
        EXPECT_EQ(1, c.enclosure);
        EXPECT_EQ(4, c.disk);
        EXPECT_EQ(19, c.state);
        EXPECT_EQ(12, c.copy_target);
        // The value -1 keeps this disk apart from the first one, whose rg_id is a real 0.
        EXPECT_EQ(-1, c.rg_id);
        EXPECT_EQ(0u, c.lun_count);
        // A lun_count of 0 comes with a null list, so luns must not be read without checking the
        // count.
        EXPECT_EQ(nullptr, c.luns);
        ASSERT_NE(nullptr, c.replacement);
        EXPECT_EQ(0u, c.replacement->bus);
        EXPECT_EQ(1u, c.replacement->enclosure);
        EXPECT_EQ(5u, c.replacement->disk);
        EXPECT_EQ(40, c.percent_copied);

        const T_ZUB_CIL_DISK &e = d[2];
        EXPECT_EQ(2, e.bus);
        EXPECT_EQ(3, e.enclosure);
        EXPECT_EQ(0, e.disk);
        EXPECT_STREQ("B11", e.disk_name);
        ASSERT_NE(nullptr, e.replacement);
        EXPECT_EQ(0u, e.replacement->bus); // two numbers: enclosure and disk
        EXPECT_EQ(1u, e.replacement->enclosure);
        EXPECT_EQ(2u, e.replacement->disk);
        // The power saving block is optional: the first disk has one and this disk does not, so
        // readers must test the pointer.
        EXPECT_EQ(nullptr, e.power_saving);

        const T_ZUB_CIL_DISK &f = d[3];
        EXPECT_EQ(0, f.bus);
        EXPECT_EQ(2, f.enclosure);
        EXPECT_EQ(3, f.disk);
        EXPECT_EQ(13, f.state);
        EXPECT_EQ(-1, f.rg_id);
        EXPECT_EQ(0u, f.lun_count);
        ZUB_CilFreeDisk(nullptr, d, n);
    }
}

// Over-long values, repeated labels and labels without a value, all on one disk, must leave the
// neighbouring fields intact.
TEST(DiskParser, HostileLinesStayInTheirFields)
{
    const std::string big(300, 'V');
    const std::string text = "Bus 0 Enclosure 0 Disk " + big + "\n" + "Vendor Id: " + big + "\n" +
                             "Product Id: " + big + "\n" + "Product Revision: " + big + "\n" +
                             "Serial Number: " + big + "\n" + "Jovantis Part Number: one\n" +
                             "Jovantis Part Number: two\n" + "Hardware Power Savings Qualified: YES\n" +
                             "Hardware Power Savings Qualified: NO\n" + "Hot Spare Replacing: 1_2_3\n" +
                             "Hot Spare Replacing: 4_5\n" + "Vendor Id:\n" + "Lun:\n" + "State: \n";
    T_ZUB_CIL_DISK *d = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, parse(text, false, &d, &n));
    ASSERT_EQ(1, n);
    // The disk name is kept at its full 300 characters, while the fields below are cut: 19 for the
    // product, 11 for the revision and 23 for the serial number.
    EXPECT_EQ(big, d[0].disk_name);
    EXPECT_EQ(std::string(big, 0, 19), d[0].product);
    EXPECT_EQ(std::string(big, 0, 11), d[0].revision);
    EXPECT_EQ(std::string(big, 0, 23), d[0].serial_number);
    EXPECT_EQ(std::string(big, 0, 9), d[0].vendor); // "Vendor Id:" without its blank is no label
    // A repeated label replaces the earlier text, so "one" is gone.
    EXPECT_STREQ("two", d[0].part_number);
    ASSERT_NE(nullptr, d[0].power_saving);
    // YES came first and NO second; the later line wins, giving 2.
    EXPECT_EQ(2, d[0].power_saving->qualified);
    ASSERT_NE(nullptr, d[0].replacement);
    // "4_5" replaces "1_2_3". With two numbers the first is the enclosure and the second the disk.
    EXPECT_EQ(4u, d[0].replacement->enclosure);
    EXPECT_EQ(5u, d[0].replacement->disk);
    EXPECT_EQ(0u, d[0].lun_count);
    ZUB_CilFreeDisk(nullptr, d, n);
}

// A refused listing must hand out neither a list nor a count, even when a valid disk came before
// the bad line. Numbers must be numeric to their end, so "12x" fails with -112. A replacement
// needs two or three parts: "7" is refused, and "N/A" means there is none.
TEST(DiskParser, FailuresHandOutNoList)
{
    const std::string disk = "Bus 0 Enclosure 0 Disk 1\nState: Enabled\n";
    struct Case {
        const char *what;
        std::string text;
        int rc;
    } cases[] = {
        {"invalid disk naming, other disks parsed", disk + "Invalid disk naming convention\n", -16070},
        {"the other naming message", "For valid disk names, please refer to Tambrel CLI\n", -16070},
        {"no access", disk + "Cannot access device\n", -16071},
        {"enclosure not present", "An enclosure containing one or more of the disks is not present\n", -16080},
        {"replacement in neither form", disk + "Hot Spare Replacing: 7\n", -16118},
        {"replacement not a number", disk + "Hot Spare Replacing: abc\n", -16118},
        {"replacement N/A is none", disk + "Hot Spare Replacing: N/A\n", 0},
        {"capacity not a number", disk + "Capacity: 12x\n", -112},
        {"sectors not a number", disk + "Sectors: x1\n", -112},
        {"only an error line", "Error: something\n", -16027},
        {"a message after the error clears no-data", "Error: x\nCannot access device\n", -16071},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            // Starting from a non-null pointer and a count of 9 proves that the parser sets both
            // outputs itself. A pointer left at 1 would also break the free call at the end of the
            // loop.
            T_ZUB_CIL_DISK *d = reinterpret_cast<T_ZUB_CIL_DISK *>(1);
            int32_t n = 9;
            EXPECT_EQ(k.rc, parse(k.text, stream, &d, &n));
            // Checks both directions: null on failure, and a list on the one row that succeeds.
            EXPECT_EQ(k.rc != 0, d == nullptr);
            if (k.rc != 0) {
                EXPECT_EQ(0, n);
            }
            ZUB_CilFreeDisk(nullptr, d, n);
        }
    }
}

#ifdef FAKECLI_PATH

using DiskOps = hwtest::FakeOps;

// Covers the command that is sent and what the way it ends does to the list. A signal discards a
// complete listing of four disks, whereas exit code 1 keeps it.
TEST_F(DiskOps, CommandListAndClose)
{
    b.cli("7.31");
    // Together with CLI 7.31 this selects the longest command, the one compared at the end of the
    // loop.
    b.c.array_revision = 0x72100;
    struct Case {
        const char *what;
        nlohmann::json answer;
        int rc;
        int count;
    } cases[] = {
        {"clean", {{"stdout", kDisks}}, 0, 4},
        {"killed after a clean listing", {{"stdout", kDisks}, {"signal", "SEGV"}}, -16052, 0},
        {"aborted", {{"stdout", kDisks}, {"signal", "ABRT"}}, -17118, 0},
        {"exit 1 keeps the list", {{"stdout", kDisks}, {"exit", 1}}, 0, 4},
        {"invalid name", {{"stdout", "Invalid disk naming convention\n"}}, -16070, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        // The rule needs just the leading words of the command; the full argument list is checked
        // separately below.
        fake.set_rules(nlohmann::json::array({rule("getdisk -state -rg -lun", k.answer)}));
        // The stale pointer and the count of -1 must be overwritten on failing rows as well, since
        // both are handed to the free call.
        void *list = reinterpret_cast<void *>(1);
        int32_t n = -1;
        EXPECT_EQ(k.rc, ZUB_CilDiskBasic_na(&b.c, &list, &n));
        EXPECT_EQ(k.count, n);
        EXPECT_EQ(k.count == 0, list == nullptr);
        ZUB_CilFreeDisk(nullptr, static_cast<T_ZUB_CIL_DISK *>(list), n);
        auto runs = commands();
        ASSERT_EQ(1u, runs.size());
        // Splitting into words removes the double blank before -speeds, which must not turn into
        // an empty argument.
        EXPECT_EQ(hwtest::words(std::string(kLong) + kPower + "  -speeds -cppct -actualcapacity -userlba"),
                  runs[0]);
    }
    // The mark is not reset between the rows and still reads 1 after five calls, so it is a bit
    // that gets set and not a counter.
    EXPECT_EQ(0x1u, polled[0]);
}

#endif // FAKECLI_PATH

} // namespace
