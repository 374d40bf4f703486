// WWN and serial reports of other vendors' arrays: one case per family,
// each checked as a table row, as a one-device report and for its refusals.
#include <functional>

#include "vpd_test_util.h"

using namespace vpdtest;

namespace {

// The halves differ on purpose of use below: S80 stores the first eight bytes, 60060e8004a5b600,
// and StorageWorks takes the last eight, 0000a5b600000113, as its ID, so a report that mixes up
// the two parts does not match.
const unsigned char kWwn16[16] = {0x60, 0x06, 0x0e, 0x80, 0x04, 0xa5, 0xb6, 0x00,
                                  0x00, 0x00, 0xa5, 0xb6, 0x00, 0x00, 0x01, 0x13};
// Has to spell the same 16 bytes as kWwn16 in lower case. The expected texts are built from this
// string, not from the array, so a change to one needs the same change to the other.
const char kWwn16Hex[] = "60060e8004a5b6000000a5b600000113";

// All vendor records of one device, owned by the test.
struct Other : Dev {
    T_NETAPP_DEVICE netapp{};
    T_COMPAQ_HSV_DEVICE compaq{};
    T_IBM_SHARK_DEVICE shark{};
    T_S80_DEVICE s80{};
    T_HDS_DEVICE hds{};
    T_STORWRKS_DEVICE storwrks{};
    // Fills the records but links none of them. Until a case's attach sets the family flag and the
    // pointer in rec, the device counts as one of another family, which is how the tests use
    // "plain".
    explicit Other(const std::string &path) : Dev(path)
    {
        rec.inquiry_status = 1;
        netapp.wwn_len = 16;
        std::memcpy(netapp.wwn, kWwn16, 16);
        std::snprintf(netapp.serial, sizeof netapp.serial, "%s", "P3OoG4WVLCH2");
        compaq.wwn_len = 16;
        std::memcpy(compaq.wwn, kWwn16, 16);
        shark.wwn_len = 16;
        std::memcpy(shark.wwn, kWwn16, 16);
        std::snprintf(shark.serial, sizeof shark.serial, "%s", "12345");
        std::snprintf(rec.short_serial, sizeof rec.short_serial, "%s", "00A12345");
        // Reports show these bytes as hex digits, not as a number: the result is 000000003039, not
        // 12345.
        const unsigned char s80serial[6] = {0x00, 0x00, 0x00, 0x00, 0x30, 0x39};
        std::memcpy(s80.serial, s80serial, 6);
        std::memcpy(s80.wwn, kWwn16, 8);
        std::snprintf(s80.vendor_id, sizeof s80.vendor_id, "%s", "FSC");
        // Four address bytes are printed with the high byte first, so a 1 in byte 3 reads
        // 00000001.
        s80.port_addr[3] = 0x01;
        s80.ctrl_addr[3] = 0x02;
        hds.wwn_len = 16;
        std::memcpy(hds.wwn, kWwn16, 16);
        std::snprintf(hds.serial, sizeof hds.serial, "%s", "104890113");
        std::snprintf(hds.array_type, sizeof hds.array_type, "%s", "USP_V");
        std::snprintf(hds.array_model, sizeof hds.array_model, "%s", "OPEN-V");
        std::snprintf(hds.dev_num, sizeof hds.dev_num, "%s", "0113");
        storwrks.wwn_len = 16;
        std::memcpy(storwrks.wwn, kWwn16, 16);
        std::memcpy(storwrks.sw_id, kWwn16 + 8, 8);
        std::snprintf(storwrks.ctrl_id, sizeof storwrks.ctrl_id, "%s", "ZG00012345");
        // Counts the ten characters of "ZG00012345" without the terminator; the reports then pad
        // the ID to 16 columns.
        storwrks.ctrl_id_len = 10;
    }
};

using TableFn = int (*)(T_ZUB_ARRAY_LIST *, t_zub_devicelist_options *, T_INQUIRY_OPTIONS *);
using SingleFn = int (*)(T_ZUB_ARRAY_LIST *);

// The entries in cases() fill this struct by position, so a member that is added or moved here
// must be carried through the entries there as well.
struct Case {
    const char *name;
    std::function<void(Other &)> attach;   // set the family flag and the record
    std::function<void(Other &)> detach;   // drop the record, keep the flag
    // Receives the options and runs the one-device report when one_device is set, otherwise the
    // table. The two functions behind it are called directly where refusals are tested.
    TableFn dispatcher;
    TableFn table;
    SingleFn single;
    // Length of the dashed rule beyond the path column. It is fixed per family and need not equal
    // the row: the NETAPP row takes 13 + 32 = 45 columns, the Shark row 17 + 32 = 49 under the
    // same 45 dashes.
    size_t dashes;
    // The word is the first column title and also the key by which RowsOfEachFamily chooses the
    // filter option, so both places must use the same spelling.
    std::string word, titles, row;         // row: after the padded path
    std::string not_family;                // table refusal after "Device: <path> "
    // single_device carries a %s for the path. single_body leaves out the two closing newlines,
    // which the test adds; the HDS body has a newline of its own before them, so that report ends
    // with one more blank line.
    std::string single_heading, single_device, single_body, single_not_family;
};

const std::string kUnitTitles = "Unit Serial #        WWN";

// The lambdas capture nothing and work on the device they are given, so one case can prepare
// several devices. The Compaq row starts with 13 blanks in place of a serial, and Shark's "Dev
// Serial Number" comes from rec.short_serial, not from the Shark record.
std::vector<Case> cases()
{
    return {
        {"netapp", [](Other &o) { o.rec.netapp_flag = 1; o.rec.netapp = &o.netapp; },
         [](Other &o) { o.rec.netapp = nullptr; }, do_netapp_display, do_netapp_multiple_devs_display,
         do_netapp_single_dev_display, 45, "NETAPP Device", kUnitTitles, std::string("P3OoG4WVLCH2 ") + kWwn16Hex,
         "is not a NETAPP device\n", "NETAPP Device WWN and Unit Serial Number\n", "Device:  %s\n",
         std::string("Serial Number:  P3OoG4WVLCH2\nArray WWN: ") + kWwn16Hex, "is not a NETAPP device device\n"},
        {"compaq", [](Other &o) { o.rec.compaq_flag = 1; o.rec.compaq = &o.compaq; },
         [](Other &o) { o.rec.compaq = nullptr; }, do_compaq_display, do_compaq_multiple_devs_display,
         do_compaq_single_dev_display, 45, "COMPAQ Device", kUnitTitles, std::string(13, ' ') + kWwn16Hex,
         "is not a COMPAQ device\n", "COMPAQ Device WWN and Unit Serial Number\n", "Device:  %s\n",
         std::string("Array WWN: ") + kWwn16Hex, "is not a COMPAQ device device\n"},
        {"shark", [](Other &o) { o.rec.shark_flag = 1; o.rec.shark = &o.shark; },
         [](Other &o) { o.rec.shark = nullptr; }, do_shark_display, do_shark_multiple_devs_display,
         do_shark_single_dev_display, 45, "IBM Device", kUnitTitles, std::string("12345            ") + kWwn16Hex,
         "is not an IBM device\n", "SHARK Device WWN and Unit Serial Number\n", "Device:  %s\n",
         std::string("Array Serial Number:  12345           \nDev Serial Number:  00A12345        \nArray WWN: ") +
             kWwn16Hex,
         "is not a SHARK device\n"},
        {"s80", [](Other &o) { o.rec.s80_flag = 1; o.rec.s80 = &o.s80; },
         [](Other &o) { o.rec.s80 = nullptr; }, do_s80_display, do_s80_multiple_devs_display,
         do_s80_single_dev_display, 70, "S80 Device",
         "Array Serial #  Array WWN         Vendor ID  Port Addr  Controller Addr",
         "000000003039    60060e8004a5b600  FSC   00000001   00000002", "is not a S80 device\n",
         "S80 Device WWN and Serial Number\n", "Device:             %s\n",
         "Serial Number:      000000003039\nArray WWN:          60060e8004a5b600\nVendor ID:          FSC\n"
         "Port Address:       00000001\nController Address: 00000002",
         "is not a S80 device\n"},
        {"hds", [](Other &o) { o.rec.hds_flag = 1; o.rec.hds = &o.hds; },
         [](Other &o) { o.rec.hds = nullptr; }, do_hds_display, do_hds_multiple_devs_display,
         do_hds_single_dev_display, 69, "HDS Device",
         "Array Serial #   WWN                                       Array Type",
         std::string("104890113        ") + kWwn16Hex + "  USP_V", "is not a HDS device\n",
         "HDS Device WWN, Serial Number, and Array Type\n", "Device:  %s\n",
         std::string("Serial Number:  104890113       \nArray WWN: ") + kWwn16Hex +
             "\nArray Type: USP_V\nArray Model: OPEN-V\nDevice number: 0113\n",
         "is not a HDS device\n"},
        {"storwrks", [](Other &o) { o.rec.storwrks_flag = 1; o.rec.storwrks = &o.storwrks; },
         [](Other &o) { o.rec.storwrks = nullptr; }, do_storwrks_display, do_storwrks_multiple_devs_display,
         do_storwrks_single_dev_display, 66, "StorageWorks Device",
         "Controller ID   StorageWorks ID   WWN               ",
         std::string("ZG00012345      ") + "0000a5b600000113" + "  " + kWwn16Hex,
         "is not a Compaq StorageWorks device\n", "StorageWorks Device WWN, Controller and SW ID\n", "Device:  %s\n",
         std::string("Controller ID:  ZG00012345      \nSW ID: 0000a5b600000113\nLUN WWN: ") + kWwn16Hex,
         "is not a Compaq StorageWorks device\n"},
    };
}

std::string fill(const std::string &f, const std::string &path)
{
    std::string s = f;
    // Replaces the first %s. A text without one would make find return npos and replace throw, so
    // single_device must contain the placeholder.
    s.replace(s.find("%s"), 2, path);
    return s;
}

TEST(OtherVendorTables, RowsOfEachFamily)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Other a("/dev/rdsk/c4t50060E8004A5B600d0s2");
        Other b("/dev/rdsk/c4d1");
        Other plain("/dev/rdsk/c0t0d0s2"); // another family: the family's filter hides it
        c.attach(a);
        c.attach(b);
        // The foreign device sits between the two good ones, so the test also shows that a
        // filtered device does not end the table.
        List l({&a.rec, &plain.rec, &b.rec});
        T_INQUIRY_OPTIONS o = options();
        // The six words differ, so one option is set per case. A family added to cases() needs its
        // own line here, or its filter stays off and the plain device is no longer hidden.
        o.f_netapp = c.word == "NETAPP Device";
        o.f_compaq = c.word == "COMPAQ Device";
        o.f_shark = c.word == "IBM Device";
        o.f_s80 = c.word == "S80 Device";
        o.f_hds = c.word == "HDS Device";
        o.f_storwrks = c.word == "StorageWorks Device";
        Capture cap;
        EXPECT_EQ(c.dispatcher(l.get(), nullptr, &o), 0);
        // The path column is as wide as the longest path plus two blanks; here that is 33 + 2 =
        // 35.
        const size_t w = std::string("/dev/rdsk/c4t50060E8004A5B600d0s2").size() + 2;
        const std::string expected = "\n" + dashes(w + c.dashes) + pad(c.word, w) + c.titles + "\n" +
                                     dashes(w + c.dashes) + pad("/dev/rdsk/c4t50060E8004A5B600d0s2", w) + c.row +
                                     "\n" + pad("/dev/rdsk/c4d1", w) + c.row + "\n\n";
        EXPECT_EQ(cap.session(), expected);
    }
}

TEST(OtherVendorTables, StopAtAnotherFamilyOrAMissingRecord)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Other a("/dev/rdsk/c4d0");
        Other plain("/dev/rdsk/c0d0");
        // A valid device behind the failing one: if the table went on after the error, its row
        // would turn up in the output.
        Other after("/dev/rdsk/c4d2");
        c.attach(a);
        c.attach(after);
        T_INQUIRY_OPTIONS o = options();
        // Without filters the foreign device reaches the family check and is refused, instead of
        // being skipped as in the test above.
        o.no_filters = 1;
        // These paths have 14 characters, plus the two blanks of the gap.
        const size_t w = 16;
        const std::string head =
            "\n" + dashes(w + c.dashes) + pad(c.word, w) + c.titles + "\n" + dashes(w + c.dashes);
        {
            Capture cap;
            List l({&a.rec, &plain.rec, &after.rec});
            EXPECT_EQ(c.table(l.get(), nullptr, &o), -1);
            // The header and the first row are already out when the refusal comes, and the blank
            // line that closes a complete table is missing.
            EXPECT_EQ(cap.session(), head + pad("/dev/rdsk/c4d0", w) + c.row + "\nDevice: /dev/rdsk/c0d0 " + c.not_family);
        }
        {
            Capture cap;
            // The flag stays set, so the device passes the family check and fails on the missing
            // record, which gives a different message.
            c.detach(a);
            List l({&a.rec, &after.rec});
            EXPECT_EQ(c.table(l.get(), nullptr, &o), -1);
            const std::string s = cap.session();
            // Must be an ASSERT: with output shorter than the header, the substr below would start
            // past the end and throw.
            ASSERT_EQ(s.compare(0, head.size(), head), 0) << s;
            EXPECT_TRUE(is_bug_message(s.substr(head.size()), "inq_vendor_other.cpp")) << s;
        }
    }
}

TEST(OtherVendorSingle, ReportOfEachFamily)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = "/dev/rdsk/c4t500A098187A3B1C2d1s2";
        Other a(path);
        c.attach(a);
        List l({&a.rec});
        T_INQUIRY_OPTIONS o = options();
        o.one_device = 1;
        {
            Capture cap;
            EXPECT_EQ(c.dispatcher(l.get(), nullptr, &o), 0);
            // The rule under the heading has 51 dashes for each family, whatever the length of the
            // heading.
            EXPECT_EQ(cap.session(), c.single_heading + dashes(51) + fill(c.single_device, path) + c.single_body + "\n\n");
        }
        {
            Capture cap;
            Other plain("/dev/rdsk/c0d0");
            List lp({&plain.rec});
            // Called directly because the report function takes the list alone, without options.
            EXPECT_EQ(c.single(lp.get()), -1);
            EXPECT_EQ(cap.session(), "Device:  /dev/rdsk/c0d0 " + c.single_not_family);
        }
        {
            Capture cap;
            // The list holds a pointer to a.rec, so dropping the record here also changes what the
            // report sees. This has to come after the successful report.
            c.detach(a);
            EXPECT_EQ(c.single(l.get()), -1);
            const std::string s = cap.session();
            EXPECT_TRUE(is_bug_message(s, "inq_vendor_other.cpp")) << s;
        }
    }
}

TEST(OtherVendorTables, WwnCountsStayInsideTheRecord)
{
    Other a("/dev/rdsk/c4d0");
    a.rec.hds_flag = 1;
    a.rec.hds = &a.hds;
    a.hds.wwn_len = 200; // more than the record holds
    // One device can carry two families here because each display function looks at its own flag
    // and record.
    a.rec.netapp_flag = 1;
    a.rec.netapp = &a.netapp;
    a.netapp.wwn_len = 8;
    List l({&a.rec});
    T_INQUIRY_OPTIONS o = options();
    o.one_device = 1;
    Capture cap;
    EXPECT_EQ(do_hds_display(l.get(), nullptr, &o), 0);
    // A count of 200 still prints 16 bytes: the line ends right after the 32 digits and "Array
    // Type" follows.
    EXPECT_NE(cap.session().find(std::string("Array WWN: ") + kWwn16Hex + "\nArray Type"), std::string::npos);
    EXPECT_EQ(do_netapp_display(l.get(), nullptr, &o), 0);
    // A count below the record size is obeyed: 8 bytes give 16 digits, and the rest of the stored
    // WWN is not shown.
    EXPECT_NE(cap.session().find("Array WWN: 60060e8004a5b600\n\n"), std::string::npos) << cap.session();
}

} // namespace
