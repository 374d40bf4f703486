// WWN and serial reports of the maker's arrays: the device WWN of the
// high-end array, its table and one-device report, the midrange array's
// tables (filtered and from a names file) and report, and the appliance's.
#include "vpd_test_util.h"

using namespace vpdtest;

namespace {

// Gives two lower-case digits per byte, high half first, so 0xA7 becomes "a7"; no bytes give an
// empty string.
std::string hex(const bytes &b)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

struct WwnCase {
    const char *serial;
    int devnum;
    bytes expected;
};

// The identifier has 16 bytes: four fixed ones, six from the serial at two characters a byte, and
// six ASCII characters that encode the device number.
TEST(GetZelmWwn, BuildsTheIdentifierFromSerialAndDeviceNumber)
{
    Capture cap;
    const bytes head = {0x65, 0xA7, 0xC3, 0x10};
    // Joins the three parts. It copies exactly six characters of the tail, so a shorter literal
    // would be read past its end and the terminator is never included.
    auto with = [&](bytes serial, const char *tail) {
        bytes w = head;
        w.insert(w.end(), serial.begin(), serial.end());
        w.insert(w.end(), tail, tail + 6);
        return w;
    };
    const bytes s123 = {0x00, 0x01, 0x87, 0x90, 0x01, 0x23};
    const WwnCase cases[] = {
        {"000187900123", 0x1A, with(s123, "ZEL01A")},
        {"000187900123", 0x1234, with(s123, "ZEI234")},
        {"000187900123", 0x2ABCD, with(s123, "Z2ABCD")},
        {"000187900123", 0x0, with(s123, "ZEL000")},
        {"000187900123", 0xFFF, with(s123, "ZELFFF")},
        {"000187900123", 0x1000, with(s123, "ZEG000")},
        {"000187900123", 0x1FFF, with(s123, "ZEVFFF")},
        {"000187900123", 0x2000, with(s123, "Z02000")},
        // Letters count from A = 0, lower case alike; the sum keeps 8 bits: Z is 25, (25 << 4) + 25 = 0x1A9.
        {"00ABCZzz0a00", 0x1A, with({0x00, 0x01, 0x39, 0xA9, 0x00, 0x00}, "ZEL01A")},
        {"99AA9Z000000", 0x1A, with({0x99, 0x00, 0xA9, 0x00, 0x00, 0x00}, "ZEL01A")},
    };
    for (const WwnCase &c : cases) {
        unsigned char out[16];
        // The filler differs from what a skipped byte should hold, so a byte the function fails to
        // write shows up in the comparison.
        std::memset(out, 0xEE, sizeof out);
        ASSERT_EQ(cap.run([&] { return get_zelm_wwn(c.serial, c.devnum, out); }), 0) << c.serial;
        EXPECT_EQ(bytes(out, out + 16), c.expected) << c.serial << " " << std::hex << c.devnum;
    }
    // Success must be silent on both channels, since the message and the help screen belong to
    // refusals.
    EXPECT_EQ(cap.session(), "");
    EXPECT_EQ(cap.out(), "");
}

TEST(GetZelmWwn, RefusesABadSerialWithMessageAndHelp)
{
    // Taken from help_screen itself, so the test need not hold a copy of the text and keeps
    // working when the help changes.
    std::string help;
    {
        Capture cap;
        cap.run([] {
            help_screen();
            return 0;
        });
        help = cap.out();
    }
    // With an empty help text the comparisons below would also pass if nothing were printed.
    ASSERT_FALSE(help.empty());
    // Covers a wrong character in the middle, eleven characters instead of twelve, no characters,
    // and a blank among the digits.
    for (const char *serial : {"0001879-0123", "00018790012", "", "0001879001 3"}) {
        Capture cap;
        unsigned char out[16];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(cap.run([&] { return get_zelm_wwn(serial, 0x1A, out); }), -1) << serial;
        EXPECT_EQ(cap.session(), std::string("Invalid Zelmorant serial number ") + serial + "\n");
        EXPECT_EQ(cap.out(), help);
        // The four fixed bytes are written before the serial is checked, so they are present even
        // after the empty one.
        EXPECT_EQ(bytes(out, out + 4), (bytes{0x65, 0xA7, 0xC3, 0x10}));
        EXPECT_EQ(out[15], 0xEE) << "the device-number part is not written after a bad serial";
    }
    // What was built before the bad pair stays.
    Capture cap;
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(cap.run([&] { return get_zelm_wwn("0001879-0123", 0x1A, out); }), -1);
    // The pairs 00, 01 and 87 are stored before "9-" is refused, so byte 7 still has the filler. A
    // caller must not use the buffer after -1.
    EXPECT_EQ(bytes(out + 4, out + 8), (bytes{0x00, 0x01, 0x87, 0xEE}));
}

// While disable_all_functions is set, the function returns -114 and writes nothing; byte 0 would
// be 0x65 after a real run.
TEST(GetZelmWwn, DisabledByTheTestHook)
{
    Capture cap;
    unsigned char out[16] = {0};
    disable_all_functions = 1;
    int rc = get_zelm_wwn("000187900123", 0x1A, out);
    // Reset before the checks, because the hook is global and would otherwise reach into later
    // calls and tests.
    disable_all_functions = 0;
    EXPECT_EQ(rc, -114);
    EXPECT_EQ(out[0], 0);

    // A function the list names runs, and the hook is armed again afterwards.
    const char *names[] = {"get_zelm_wwn", nullptr};
    // The list ends with a null pointer. It points into this test's stack, so it has to be cleared
    // again before the test returns.
    function_list = names;
    disable_all_functions = 1;
    rc = get_zelm_wwn("000187900123", 0x1A, out);
    // Read before the reset below, otherwise the check that the hook was armed again would see the
    // test's own zero.
    const unsigned char armed = disable_all_functions;
    disable_all_functions = 0;
    function_list = nullptr;
    current_function = nullptr;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(armed, 1);
}

// ---- the high-end array ---------------------------------------------------------------------

struct Zelm : Dev {
    // Sets what the WWN is computed from but not device_wwn itself, so the reports have to build
    // it unless a test stores one.
    Zelm(const std::string &path, const char *serial, int devnum) : Dev(path)
    {
        rec.is_QRV_device = 1;
        rec.inquiry_status = 1;
        std::snprintf(rec.zelm_serial_, sizeof rec.zelm_serial_, "%s", serial);
        rec.zelm_dev_num = devnum;
    }
};

// Reads as 65a7c310, then the serial's six bytes, then ASCII: 5a454c is ZEL and 303141 is 01A.
const std::string kZelmWwn01A = "65a7c3100001879001235a454c303141"; // 000187900123 / ZEL01A

// Three states of the stored WWN are tested: still zero and preset to 0xFF, which are both
// computed anew, and a real value, which is printed as it is.
TEST(ZelmorantTable, RowsComputeAndKeepTheDeviceWwn)
{
    Capture cap;
    Zelm a("/dev/rdsk/c2t0d26s2", "000187900123", 0x1A);
    Zelm b("/dev/rdsk/c2t5006048452A5B8CDd4660s2", "000187900123", 0x1234);
    // Unlike anything computed from b's serial and number, so a recomputed WWN would be noticed.
    const bytes kept = {0x60, 0x06, 0x04, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(b.rec.device_wwn, kept.data(), 16);
    Zelm c("/dev/rdsk/c5d0", "000190102345", 0x2ABCD);
    std::memset(c.rec.device_wwn, 0xFF, 16);
    List l({&a.rec, &b.rec, &c.rec});
    T_INQUIRY_OPTIONS o = options();
    ASSERT_EQ(do_zelmorant_display(l.get(), nullptr, &o), 0);

    const size_t w = std::string("/dev/rdsk/c2t5006048452A5B8CDd4660s2").size() + 2;
    // The 57 columns after the path are 15 for the serial, 10 for the device number and 32 for the
    // WWN.
    std::string expected = "\n" + dashes(w + 57) + pad("Zelmorant Device", w) +
                           "Zelm Serial #  Device #  WWN               \n" + dashes(w + 57);
    // The device number is shown as five upper-case hex digits with leading zeros, 0x1A as 0001A.
    expected += pad("/dev/rdsk/c2t0d26s2", w) + "000187900123   " + "0001A     " + kZelmWwn01A + "\n";
    expected += pad("/dev/rdsk/c2t5006048452A5B8CDd4660s2", w) + "000187900123   " + "01234     " + hex(kept) + "\n";
    expected += pad("/dev/rdsk/c5d0", w) + "000190102345   " + "2ABCD     " +
                "65a7c310000190102345" + "5a3241424344" + "\n";
    expected += "\n";
    EXPECT_EQ(cap.session(), expected);
    // Computed WWNs are stored in the records; a WWN the record had stays.
    EXPECT_EQ(hex(bytes(a.rec.device_wwn, a.rec.device_wwn + 16)), kZelmWwn01A);
    EXPECT_EQ(bytes(b.rec.device_wwn, b.rec.device_wwn + 16), kept);
    EXPECT_EQ(c.rec.device_wwn[0], 0x65);
}

TEST(ZelmorantTable, BadSerialPrintsItsMessageAndTheTableGoesOn)
{
    Capture cap;
    Zelm a("/dev/rdsk/c1d1", "0001879-0123", 0x1A);
    Zelm b("/dev/rdsk/c1d2", "000187900123", 0x1A);
    Dev hidden("/dev/rdsk/c0t0d0s2"); // not the maker's: the -zel_wwn filter hides it
    List l({&a.rec, &hidden.rec, &b.rec});
    T_INQUIRY_OPTIONS o = options();
    o.f_qrv = 1;
    // Goes through cap.run because the refusal also prints the help screen, which is checked apart
    // from the session text.
    EXPECT_EQ(cap.run([&] { return do_zelmorant_display(l.get(), nullptr, &o); }), 0);
    // The hidden device has the longest path and still sets the column width: 18 + 2 = 20, where
    // the two shown paths alone would give 16.
    const size_t w = std::string("/dev/rdsk/c0t0d0s2").size() + 2;
    std::string expected = "\n" + dashes(w + 57) + pad("Zelmorant Device", w) +
                           "Zelm Serial #  Device #  WWN               \n" + dashes(w + 57);
    // The message takes the place of the whole row; the path is not printed before it.
    expected += "Invalid Zelmorant serial number 0001879-0123\n";
    expected += pad("/dev/rdsk/c1d2", w) + "000187900123   0001A     " + kZelmWwn01A + "\n\n";
    EXPECT_EQ(cap.session(), expected);
    EXPECT_FALSE(cap.out().empty()) << "the help screen follows the message";
    EXPECT_EQ(a.rec.device_wwn[0], 0) << "nothing is stored for a bad serial";
}

TEST(ZelmorantSingle, ReportsTheDeviceOrTheGivenSerial)
{
    Zelm a("/dev/rdsk/c2t0d26s2", "000187900123", 0x1A);
    List l({&a.rec});
    {
        Capture cap;
        T_INQUIRY_OPTIONS o = options();
        o.one_device = 1;
        EXPECT_EQ(do_zelmorant_display(l.get(), nullptr, &o), 0);
        EXPECT_EQ(cap.session(), "Zelmorant Serial Number and Device WWN:\n---------------------------------------\n"
                                 "Device:  /dev/rdsk/c2t0d26s2\nSerial:  000187900123\nWWN:     " +
                                     kZelmWwn01A + "\n\n");
        // The one-device report stores the computed WWN in the record, just as the table does.
        EXPECT_EQ(hex(bytes(a.rec.device_wwn, a.rec.device_wwn + 16)), kZelmWwn01A);
    }
    {
        Capture cap;
        T_INQUIRY_OPTIONS o = options();
        o.one_device = 1;
        // With sid_wwn set, the serial and volume number come from the options. The list's device
        // is ignored, although its record holds a WWN by now, and the Device line shows the number
        // instead of a path.
        o.sid_wwn = 1;
        std::snprintf(o.sid_serial, sizeof o.sid_serial, "%s", "000190102345");
        o.zelmvol_number = 0x2ABCD;
        EXPECT_EQ(do_zelmorant_single_dev_display(l.get(), &o), 0);
        EXPECT_EQ(cap.session(), "Zelmorant Serial Number and Device WWN:\n---------------------------------------\n"
                                 "Device:  0x2ABCD\nSerial:  000190102345\nWWN:     "
                                 "65a7c3100001901023455a3241424344\n\n");
    }
    {
        Capture cap; // a short serial is right-aligned in 12 columns
        Zelm s("/dev/x", "12345", 0x1A);
        // A stored WWN spares the report from computing one, so a five-character serial can be
        // printed without being refused.
        std::memcpy(s.rec.device_wwn, "\x60\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
        List ls({&s.rec});
        T_INQUIRY_OPTIONS o = options();
        EXPECT_EQ(do_zelmorant_single_dev_display(ls.get(), &o), 0);
        EXPECT_NE(cap.session().find("Serial:         12345\nWWN:     60010203"), std::string::npos) << cap.session();
    }
}

TEST(ZelmorantSingle, RefusesOtherDevicesAndBadSerials)
{
    Dev other("/dev/rdsk/c0t0d0s2");
    List l({&other.rec});
    T_INQUIRY_OPTIONS o = options();
    o.one_device = 1;
    {
        Capture cap;
        EXPECT_EQ(do_zelmorant_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), "Device:  /dev/rdsk/c0t0d0s2 is not a Zelmorant device\n");
    }
    {
        Capture cap;
        Zelm bad("/dev/x", "00018790012X", 0x1A);
        List lb({&bad.rec});
        o.sid_wwn = 0;
        // Replaces the final X, which would count as a letter and be accepted, with a character
        // that is not.
        bad.rec.zelm_serial_[11] = '#';
        EXPECT_EQ(cap.run([&] { return do_zelmorant_display(lb.get(), nullptr, &o); }), -1);
        EXPECT_FALSE(cap.out().empty()) << "the help screen";
        EXPECT_EQ(cap.session(), "Invalid Zelmorant serial number 00018790012#\n");
    }
}

// ---- the midrange array and the appliance ----------------------------------------------------

const bytes kLunWwn = {0x60, 0x06, 0x01, 0x60, 0x41, 0xE0, 0xA1, 0xB2,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A};

// The record lives inside the object and rec points to it, so an instance must stay where it was
// built; a copy would still point at the first one's record.
struct Jova : Dev {
    T_Jovantis_DEVICE j{};
    // Both families share one record type. The flag and pointer set here decide which reports
    // accept the device.
    Jova(const std::string &path, bool appliance = false) : Dev(path)
    {
        rec.inquiry_status = 1;
        std::memcpy(j.lun_wwn, kLunWwn.data(), 16);
        std::snprintf(j.serial, sizeof j.serial, "%s", "APM00111000123");
        j.serial_len = 14;
        // sp counts only while sp_known is set; 0 is shown as A and 1 as B.
        j.sp_known = 1;
        j.sp = 0;
        // Four bytes are shown as a dotted address. The tests use 16 for an address the reports
        // leave blank or call not available.
        j.ip_addr_len = 4;
        const unsigned char ip[4] = {10, 1, 2, 3};
        std::memcpy(j.ip_addr, ip, 4);
        j.lun_number = 42;
        j.port_number = 1;
        if (appliance) {
            rec.loomvex_flag = 1;
            rec.loomvex = &j;
        } else {
            rec.jova_flag = 1;
            rec.jova = &j;
        }
        // Standard inquiry layout: 8 characters of vendor at offset 8, 16 of product at 16 and 4
        // of revision at 32, 28 in total.
        std::memcpy(inq.data + 8, "JOVANTISRAID 5          0428", 28);
        // The group number is four bytes from offset 104 with the high byte first, so its low byte
        // is at 107.
        inq.data[104 + 3] = 7;  // RAID group 7
        inq.data[111] = 0x05;   // RAID 5
    }
};

const char kJovaTitles[] = "Array Serial #   SP IP Address      LUN      WWN (all 32 hex digits required)\n";

TEST(JovantisTable, RowsWithAndWithoutSpAndAddress)
{
    Capture cap;
    Jova a("/dev/rdsk/c3t5006016041E0A1B2d0s2");
    Jova b("/dev/rdsk/c3d1");
    // With sp_known at 0 the SP column stays blank even though sp is set to 1 below.
    b.j.sp_known = 0;
    b.j.ip_addr_len = 16;
    b.j.lun_number = 7;
    b.j.sp = 1;
    Jova c("/dev/rdsk/c3d2");
    c.j.sp = 1;
    // Five digits fill the decimal LUN field completely; smaller numbers get leading zeros, as in
    // 00042.
    c.j.lun_number = 65535;
    List l({&a.rec, &b.rec, &c.rec});
    T_INQUIRY_OPTIONS o = options();
    o.f_jovantis = 1;
    EXPECT_EQ(do_jovantis_display(l.get(), nullptr, &o), 0);
    const size_t w = std::string("/dev/rdsk/c3t5006016041E0A1B2d0s2").size() + 2;
    // The 77 columns are 17 for the serial, 3 for the SP, 16 for the address, 9 for the LUN and 32
    // for the WWN.
    std::string expected = "\n" + dashes(w + 77) + pad("Jovantis Device", w) + kJovaTitles + dashes(w + 77);
    expected += pad("/dev/rdsk/c3t5006016041E0A1B2d0s2", w) + "APM00111000123   A  10.1.2.3        00042    " +
                hex(kLunWwn) + "\n";
    expected += pad("/dev/rdsk/c3d1", w) + "APM00111000123      " + std::string(16, ' ') + "00007    " + hex(kLunWwn) + "\n";
    expected += pad("/dev/rdsk/c3d2", w) + "APM00111000123   B  10.1.2.3        65535    " + hex(kLunWwn) + "\n";
    expected += "\n";
    EXPECT_EQ(cap.session(), expected);
}

TEST(JovantisTable, CompatShowsTheLunInHexAndTheApplianceAlways)
{
    Jova a("/dev/rdsk/c3d0");
    List l({&a.rec});
    T_INQUIRY_OPTIONS o = options();
    // Switches the LUN from decimal to hex, 42 from 00042 to 0x002a; the column keeps its nine
    // places.
    o.compat = 1;
    const size_t w = 16;
    {
        Capture cap;
        EXPECT_EQ(do_jovantis_multiple_devs_display(l.get(), nullptr, &o), 0);
        EXPECT_EQ(cap.session(), "\n" + dashes(w + 77) + pad("Jovantis Device", w) + kJovaTitles + dashes(w + 77) +
                                     pad("/dev/rdsk/c3d0", w) + "APM00111000123   A  10.1.2.3        0x002a   " +
                                     hex(kLunWwn) + "\n\n");
    }
    Jova q("/dev/rdsk/c7d3", true);
    q.j.lun_number = 3;
    List lq({&q.rec});
    // Turned off again to show that the appliance's hex LUN does not depend on this option.
    o.compat = 0;
    Capture cap;
    EXPECT_EQ(do_loomvex_display(lq.get(), nullptr, &o), 0);
    EXPECT_EQ(cap.session(), "\n" + dashes(w + 77) + pad("Quillar Device", w) + kJovaTitles + dashes(w + 77) +
                                 pad("/dev/rdsk/c7d3", w) + "APM00111000123   A  10.1.2.3        0x0003   " +
                                 hex(kLunWwn) + "\n\n");
}

TEST(JovantisTable, StopsAtTheFirstUnsuitableDevice)
{
    const size_t w = 16;
    const std::string head = "\n" + dashes(w + 77) + pad("Jovantis Device", w) + kJovaTitles + dashes(w + 77);
    Jova a("/dev/rdsk/c3d0");
    Dev other("/dev/rdsk/c0d0");
    Jova after("/dev/rdsk/c3d9");
    T_INQUIRY_OPTIONS o = options();
    // Lets the foreign device through to the family check, which ends the table.
    o.no_filters = 1;
    {
        Capture cap;
        List l({&a.rec, &other.rec, &after.rec});
        EXPECT_EQ(do_jovantis_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), head + pad("/dev/rdsk/c3d0", w) + "APM00111000123   A  10.1.2.3        00042    " +
                                     hex(kLunWwn) + "\n/dev/rdsk/c0d0 is not a Jovantis device\n");
    }
    {
        Capture cap;
        Jova norec("/dev/rdsk/c3d5");
        // The flag is still set, so this is a device of the family whose record is missing, and
        // the message names no path.
        norec.rec.jova = nullptr;
        List l({&norec.rec, &after.rec});
        EXPECT_EQ(do_jovantis_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), head + "Failed to retrieve Jovantis WWN and Serial Number\n");
    }
    {
        Capture cap;
        Jova q("/dev/rdsk/c7d3", true);
        q.rec.loomvex = nullptr;
        List l({&q.rec, &a.rec});
        EXPECT_EQ(do_loomvex_display(l.get(), nullptr, &o), -1);
        const std::string qhead = "\n" + dashes(w + 77) + pad("Quillar Device", w) + kJovaTitles + dashes(w + 77);
        EXPECT_EQ(cap.session(), qhead + "Failed to retrieve Quillar WWN and Serial Number\n");
        // A second capture, so that the text compared below holds the output of the next call
        // alone.
        Capture cap2;
        // The midrange device has the same record type but not the appliance's flag, and is
        // refused for that.
        List l2({&a.rec});
        EXPECT_EQ(do_loomvex_display(l2.get(), nullptr, &o), -1);
        EXPECT_EQ(cap2.session(), qhead + "/dev/rdsk/c3d0 is not an Quillar device\n");
    }
}

// Unlike the normal table, this one writes a message for an unsuitable device, goes on with the
// next and returns 0.
TEST(JovantisNamesFile, ListsEveryDeviceAndGoesOnAfterRefusals)
{
    Capture cap;
    Jova a("/dev/rdsk/c3t5006016041E0A1B2d0s2");
    Dev other("/dev/rdsk/c0d0");
    Jova norec("/dev/rdsk/c3d5");
    norec.rec.jova = nullptr;
    Jova b("/dev/rdsk/c3d6");
    b.j.port_number = 0;
    // These 23 characters overflow the 20-column field, so the LUN follows without a gap.
    // serial_len is still 14, yet the whole text is expected: this table prints up to the
    // terminator.
    std::snprintf(b.j.serial, sizeof b.j.serial, "%s", "CK200074300123456789XYZ");
    b.j.lun_number = 3;
    // The low four bits select the type: 0xA7 & 0x0F is 7.
    b.inq.data[111] = 0xA7;                       // RAID 1/0 (high bits ignored)
    // Together with the 7 at offset 107 this makes 16777216 + 7 = 16777223, which shows that all
    // four bytes are read.
    b.inq.data[104] = 0x01;                       // group 0x01000007
    std::memcpy(b.inq.data + 16, "RAID 10 ", 8);
    List l({&a.rec, &other.rec, &norec.rec, &b.rec});
    T_INQUIRY_OPTIONS o = options();
    o.names_file = 1;
    o.f_jovantis = 1; // the names-file table does not filter
    EXPECT_EQ(do_jovantis_display(l.get(), nullptr, &o), 0);
    const size_t w = std::string("/dev/rdsk/c3t5006016041E0A1B2d0s2").size() + 2;
    // This rule is always 91 dashes and does not grow with the path column, unlike the rules of
    // the other tables.
    std::string expected = "\n" + dashes(91) + pad("DEVICE", w) + "PORT  " + pad("Serial", 20) +
                           "LDEV  CTG  H/M/SS  SSID  R:Group  Product ID\n" + dashes(91);
    // The last two columns are cut from the inquiry data: seven characters of the product and the
    // first six of the vendor, so JOVANTIS appears as JOVANT.
    expected += pad("/dev/rdsk/c3t5006016041E0A1B2d0s2", w) + "1     " + pad("APM00111000123", 20) + "00042  " +
                " -   " + "s/s/ss  " + "0000  " + "RAID 5 : 7  " + "RAID 5 " + " - " + "JOVANT" + "\n";
    expected += "/dev/rdsk/c0d0 is not a Jovantis device\n";
    expected += "Failed to retrieve Serial Number\n";
    expected += pad("/dev/rdsk/c3d6", w) + "0     " + "CK200074300123456789XYZ" + "00003  " + " -   s/s/ss  0000  " +
                "RAID 1/0 : 16777223  " + "RAID 10" + " - " + "JOVANT" + "\n";
    expected += "\n";
    EXPECT_EQ(cap.session(), expected);

    Capture cap2;
    o.compat = 1;
    List l2({&b.rec});
    EXPECT_EQ(do_jovantis_devs_display_2(l2.get(), nullptr, &o), 0);
    // With compat set the LUN has four digits instead of five, again right behind the long serial.
    EXPECT_NE(cap2.session().find("CK200074300123456789XYZ0003   -   s/s/ss  "), std::string::npos) << cap2.session();
}

// Codes without a name give "None", and the high half of the byte is ignored: 0x35 is treated as
// 5.
TEST(JovantisNamesFile, RaidTypeTexts)
{
    const std::pair<unsigned char, const char *> cases[] = {
        {2, "Individual"}, {3, "RAID 0"}, {4, "RAID 1"}, {5, "RAID 5"}, {6, "RAID 3"}, {7, "RAID 1/0"},
        {10, "RAID 6"},    {0, "None"},   {1, "None"},   {8, "None"},   {15, "None"}, {0x35, "RAID 5"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(inq_raid_type_text(c.first), c.second) << int(c.first);
}

TEST(JovantisSingle, ReportWithPeers)
{
    Jova a("/dev/rdsk/c3d0");
    T_JOVA_PEER p1{};
    const unsigned char ip1[4] = {10, 1, 2, 4};
    std::memcpy(p1.ip_addr, ip1, 4);
    p1.ip_addr_len = 4;
    T_JOVA_PEER p2{};
    p2.ip_addr_len = 16;
    T_JOVA_PEER *peers[2] = {&p1, &p2};
    // The record borrows this array and the peers it points to, so they must outlive the reports
    // below.
    a.j.peers = peers;
    a.j.peer_count = 2;
    List l({&a.rec});
    T_INQUIRY_OPTIONS o = options();
    o.one_device = 1;
    // Stops after the WWN because the lines behind it depend on the SP and address. The serial is
    // padded to 16 columns, hence the two blanks after its 14 characters.
    const std::string head = "Jovantis Device WWN, Serial Number, SP, and IP address:\n"
                             "-------------------------------------------------------\n"
                             "Device:       /dev/rdsk/c3d0\n"
                             "Serial:       APM00111000123  \n"
                             "WWN:          " +
                             hex(kLunWwn);
    {
        Capture cap;
        EXPECT_EQ(do_jovantis_display(l.get(), nullptr, &o), 0);
        EXPECT_EQ(cap.session(), head + "\nSP:           A\nIP Addr:      10.1.2.3 \nPeer IP Addr: 10.1.2.4 "
                                        "\nPeer IP Addr: Not Available\n\n\n");
    }
    {
        Capture cap;
        a.j.sp_known = 0;
        a.j.ip_addr_len = 0;
        // The count alone ends the peer list; the pointer stays set and no peer line is printed.
        a.j.peer_count = 0;
        EXPECT_EQ(do_jovantis_single_dev_display(l.get(), &o), 0);
        EXPECT_EQ(cap.session(), head + "\nSP:           Not Available\n\nIP Addr:      Not Available\n\n\n\n");
    }
    {
        Capture cap;
        Dev other("/dev/rdsk/c0d0");
        List lo({&other.rec});
        EXPECT_EQ(do_jovantis_single_dev_display(lo.get(), &o), -1);
        EXPECT_EQ(cap.session(), "Device:  /dev/rdsk/c0d0 is not a Jovantis device\n");
        Capture cap2;
        // Done last, since the list shares this record and the reports above need it.
        a.rec.jova = nullptr;
        EXPECT_EQ(do_jovantis_single_dev_display(l.get(), &o), -1);
        EXPECT_EQ(cap2.session(), "Failed to retrieve Jovantis WWN and Serial Number\n");
    }
}

TEST(QuillarSingle, ReportAndRefusals)
{
    // Passing true sets the appliance's flag and pointer, so the midrange reports would not take
    // this device.
    Jova q("/dev/rdsk/c7t5000144047B0C1D2d3s2", true);
    std::snprintf(q.j.serial, sizeof q.j.serial, "%s", "QLR00220004567");
    q.j.sp = 1;
    const unsigned char ip[4] = {10, 1, 2, 9};
    std::memcpy(q.j.ip_addr, ip, 4);
    List l({&q.rec});
    T_INQUIRY_OPTIONS o = options();
    o.one_device = 1;
    const std::string head = "Quillar Device WWN and Serial Number\n"
                             "---------------------------------------------------\n"
                             "Device:             /dev/rdsk/c7t5000144047B0C1D2d3s2\n"
                             "Serial Number:      QLR00220004567\n"
                             "WWN:     " +
                             hex(kLunWwn);
    {
        Capture cap;
        EXPECT_EQ(do_loomvex_display(l.get(), nullptr, &o), 0);
        EXPECT_EQ(cap.session(), head + "\nSP:      B\nIP Addr: 10.1.2.9 \n\n");
    }
    {
        Capture cap;
        // Both values are now unknown. The report prints "Not Available" for each, with an extra
        // blank line, and still returns 0.
        q.j.sp_known = 0;
        q.j.ip_addr_len = 16;
        EXPECT_EQ(do_loomvex_single_dev_display(l.get()), 0);
        EXPECT_EQ(cap.session(), head + "\nSP:      Not Available\n\nIP Addr: Not Available\n\n\n");
    }
    {
        Capture cap;
        // A midrange device with a complete record: the refusal comes from the missing flag, not
        // from missing data.
        Jova mid("/dev/rdsk/c3d0");
        List lm({&mid.rec});
        EXPECT_EQ(do_loomvex_single_dev_display(lm.get()), -1);
        EXPECT_EQ(cap.session(), "Device:  /dev/rdsk/c3d0 is not an Quillar device\n");
        Capture cap2;
        // The flag remains, so the report gets past the family check and fails on the record with
        // the other message.
        q.rec.loomvex = nullptr;
        EXPECT_EQ(do_loomvex_single_dev_display(l.get()), -1);
        EXPECT_EQ(cap2.session(), "Failed to retrieve Quillar WWN and Serial Number\n");
    }
}

} // namespace
