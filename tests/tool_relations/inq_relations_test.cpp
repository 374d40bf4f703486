// The relation, WWN, mapping and identifier tables over hand-built device
// records (and a hand-built HBA list for the target mappings).

#include <functional>

#include "relations_fixture.h"

using namespace reltest;

namespace {

// Checks the exact text printed by the parent, WWN, mapping and identifier displays, blanks and
// dash counts included, and the results of inq_relation_text and inq_device_wwn_text. The table
// tests fill Device objects, put them in a List, call the display function and compare the
// captured output with strings written out or put together by the row builders. Family records
// such as jova or hds are members of the Device, and its rec points to them, so the Device has to
// stay alive and in place until the call is over. Option structs start zeroed and keep their
// changes, so later checks in a test depend on earlier settings.
const char *const kRelationHeading =
    "DEVICE                    :     GM State      :   Glimmark Relation       :   Native State    :    Native "
    "Relation    :   Veritas State   :     Veritas Relation       ";

// "%-25s :  %-16s : %-25s  :  %-16s : %-25s : %-16s : %-25s\n"
std::string relation_row(const char *path, const char *mp, const char *mp_partner, const char *os,
                         const char *os_partner, const char *vm, const char *vm_partner)
{
    // The widths in the format are minimums: a short text is filled with blanks, but a long one
    // stays whole and moves the rest of the row to the right, as a 34-character path does in the
    // 25-wide column. The blanks around the colons are uneven and must follow the format exactly.
    return pad(path, 25) + " :  " + pad(mp, 16) + " : " + pad(mp_partner, 25) + "  :  " + pad(os, 16) + " : " +
           pad(os_partner, 25) + " : " + pad(vm, 16) + " : " + pad(vm_partner, 25) + "\n";
}

// Three devices and one null entry go into the list, and three rows come out in list order. The
// expected first row is a literal, so a mistake shared by relation_row and the display format
// would still show up.
TEST(RelationTable, HeaderRowsAndRoleTexts)
{
    Device a("/dev/rdsk/c2t5006048452A5B8CDd26s2");
    a.relations(ZUB_REL_CHILD, "/dev/rdsk/qrvglimm0c", ZUB_REL_ORPHAN, "", ZUB_REL_SIBLING, "zelm0_1a");
    Device b("/dev/rdsk/qrvglimm0c");
    // Parent and Child together make the word 3, which has no text of its own, so the role prints
    // as dashes. The partner name "x" is still printed: name and role are shown independently of
    // each other.
    b.relations(ZUB_REL_PARENT, "/dev/rdsk/c2t5006048452A5B8CDd26s2", 0, "", ZUB_REL_PARENT | ZUB_REL_CHILD, "x");
    Device c("/dev/rdsk/c0t0d0s2"); // no inquiry data: the filter still shows it
    List list;
    list.add(a);
    // A null entry between two devices must neither end the walk nor leave a row; the rows of b
    // and c are still expected after it.
    list.add(nullptr);
    list.add(b);
    list.add(c);
    // With all options zero, the row filter lets all three devices through, including the one
    // without inquiry data.
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};

    std::string want = "\n" + dashes(168) + "\n" + kRelationHeading + "\n" + dashes(168) + "\n";
    // The first row written out in full once.
    want += "/dev/rdsk/c2t5006048452A5B8CDd26s2 :  ZUB_DEV_CHILD    : /dev/rdsk/qrvglimm0c       :  ZUB_DEV_ORPHAN   "
            ":                           : ZUB_DEV_SIBLING  : zelm0_1a                 \n";
    want += relation_row("/dev/rdsk/qrvglimm0c", "ZUB_DEV_PARENT", "/dev/rdsk/c2t5006048452A5B8CDd26s2", "------", "",
                         "------", "x");
    want += relation_row("/dev/rdsk/c0t0d0s2", "------", "", "------", "", "------", "");
    EXPECT_EQ(run(do_parent_display, list, opts, dlo), want);

    // The row filter applies: only the multipath driver's parents.
    opts.f_glimmark = 1;
    // The output begins with a newline, so element 0 is empty, 1 to 3 are dashes, heading and
    // dashes, and the first row is element 4. Five lines therefore mean a single row: the Child
    // device a and the unrelated device c are gone.
    std::vector<std::string> got = lines(run(do_parent_display, list, opts, dlo));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4] + "\n", relation_row("/dev/rdsk/qrvglimm0c", "ZUB_DEV_PARENT", "/dev/rdsk/c2t5006048452A5B8CDd26s2",
                                          "------", "", "------", "x"));
}

// The role word is compared as a whole, not bit by bit. 3, 5 and 0xFFFF all contain the Parent
// bit, yet they give dashes, just like 0 and the unassigned 16.
TEST(RelationTable, EveryRoleWord)
{
    const struct {
        unsigned word;
        const char *text;
    } cases[] = {{0, "------"},         {1, "ZUB_DEV_PARENT"}, {2, "ZUB_DEV_CHILD"}, {3, "------"},
                 {4, "ZUB_DEV_SIBLING"}, {5, "------"},        {8, "ZUB_DEV_ORPHAN"}, {16, "------"},
                 {0xFFFF, "------"}};
    for (const auto &c : cases)
        EXPECT_STREQ(inq_relation_text(c.word), c.text) << c.word;
}

// ---- WWN table ------------------------------------------------------------------------------

struct WwnCase {
    const char *name;
    // Runs on a fresh Device after its inquiry data is set. It takes a reference because the
    // pointers it stores lead into that same object; in a copy they would still point to the old
    // one.
    std::function<void(Device &)> setup;
    std::string want;
};

// Gives the expected text for n consecutive byte values from first, two uppercase digits per byte:
// hex_ramp(3, 0xA0) is "A0A1A2". It mirrors what ramp puts into a record.
std::string hex_ramp(size_t n, unsigned first)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        // The mask makes the value wrap from FF to 00, which keeps the text at two digits; the
        // buffer has room for those and the terminator.
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>((first + i) & 0xFF));
        s += b;
    }
    return s;
}

// The order checked is midrange, maker, appliance, StorageWorks, HDS, S80, Shark, file server,
// Compaq, NetApp, generic record. Most neighbouring pairs have a case in which both sources are
// present and the earlier one must win. The serial number test further down expects a different
// order, so the two can't share one list.
TEST(WwnTable, SourcesInOrderOfPrecedence)
{
    const std::vector<WwnCase> cases = {
        {"midrange first",
         [](Device &d) {
             d.rec.jova_flag = 1;
             d.rec.jova = &d.jova;
             ramp(d.jova.lun_wwn, 16, 0x60);
             d.rec.is_QRV_device = 1;
             ramp(d.rec.device_wwn, 16, 0x10);
         },
         hex_ramp(16, 0x60)},
        {"midrange flag without record falls through to the maker's WWN",
         [](Device &d) {
             // The flag is set but rec.jova stays null, so the lookup must test the pointer as
             // well and go on to the next source instead of reading the record.
             d.rec.jova_flag = 1;
             d.rec.is_QRV_device = 1;
             ramp(d.rec.device_wwn, 16, 0x10);
         },
         hex_ramp(16, 0x10)},
        {"maker before appliance",
         [](Device &d) {
             // The maker's WWN is left at zero on purpose. Sixteen zero bytes print as 32 zeros:
             // being the maker's device decides the source, and an empty value does not pass the
             // choice on to the appliance.
             d.rec.is_QRV_device = 1;
             d.rec.loomvex_flag = 1;
             d.rec.loomvex = &d.loomvex;
             ramp(d.loomvex.lun_wwn, 16, 0x80);
         },
         std::string(32, '0')},
        {"appliance before StorageWorks",
         [](Device &d) {
             d.rec.loomvex_flag = 1;
             d.rec.loomvex = &d.loomvex;
             ramp(d.loomvex.lun_wwn, 16, 0x80);
             d.rec.storwrks_flag = 1;
             d.rec.storwrks = &d.storwrks;
             d.storwrks.wwn_len = 3;
         },
         hex_ramp(16, 0x80)},
        {"StorageWorks by its length",
         [](Device &d) {
             d.rec.storwrks_flag = 1;
             d.rec.storwrks = &d.storwrks;
             // Ten bytes are filled but the length says three, so the text must stop after A2. The
             // HDS record set below would give four bytes if it were taken instead.
             d.storwrks.wwn_len = 3;
             ramp(d.storwrks.wwn, 10, 0xA0);
             d.rec.hds_flag = 1;
             d.rec.hds = &d.hds;
             d.hds.wwn_len = 4;
         },
         "A0A1A2"},
        {"StorageWorks of 127 bytes fits the text",
         [](Device &d) {
             d.rec.storwrks_flag = 1;
             d.rec.storwrks = &d.storwrks;
             // 127 bytes need 254 digits, which still fits in 255 characters. The next case needs
             // 256 digits and must give "N/A" rather than a shortened WWN.
             d.storwrks.wwn_len = 127;
             ramp(d.storwrks.wwn, 128, 0);
         },
         hex_ramp(127, 0)},
        {"StorageWorks of 128 bytes exceeds 255 characters",
         [](Device &d) {
             d.rec.storwrks_flag = 1;
             d.rec.storwrks = &d.storwrks;
             d.storwrks.wwn_len = 128;
             ramp(d.storwrks.wwn, 128, 0);
         },
         "N/A"},
        {"StorageWorks flag without record falls through to HDS",
         [](Device &d) {
             d.rec.storwrks_flag = 1;
             d.rec.hds_flag = 1;
             d.rec.hds = &d.hds;
             d.hds.wwn_len = 4;
             ramp(d.hds.wwn, 16, 0x50);
         },
         "50515253"},
        {"HDS length past its array is clipped",
         [](Device &d) {
             d.rec.hds_flag = 1;
             d.rec.hds = &d.hds;
             // Unlike the overlong StorageWorks length, which gives "N/A", this one is reduced to
             // the 16 bytes of the array and those are printed.
             d.hds.wwn_len = 200;
             ramp(d.hds.wwn, 16, 0x50);
         },
         hex_ramp(16, 0x50)},
        {"HDS before S80",
         [](Device &d) {
             d.rec.hds_flag = 1;
             d.rec.hds = &d.hds;
             d.hds.wwn_len = 2;
             ramp(d.hds.wwn, 16, 0x50);
             d.rec.s80_flag = 1;
             d.rec.s80 = &d.s80;
         },
         "5051"},
        {"S80 eight bytes before Shark",
         [](Device &d) {
             d.rec.s80_flag = 1;
             d.rec.s80 = &d.s80;
             // No length is set for S80, since eight bytes are printed regardless. The file server
             // case works the same way with sixteen.
             ramp(d.s80.wwn, 8, 0xC0);
             d.rec.shark_flag = 1;
             d.rec.shark = &d.shark;
             d.shark.wwn_len = 5;
         },
         hex_ramp(8, 0xC0)},
        {"Shark before the file server",
         [](Device &d) {
             d.rec.shark_flag = 1;
             d.rec.shark = &d.shark;
             d.shark.wwn_len = 5;
             ramp(d.shark.wwn, 16, 0x30);
             d.rec.dovanti_flag = 1;
             d.rec.dovanti = &d.dovanti;
         },
         hex_ramp(5, 0x30)},
        {"file server sixteen bytes before Compaq",
         [](Device &d) {
             d.rec.dovanti_flag = 1;
             d.rec.dovanti = &d.dovanti;
             ramp(d.dovanti.wwn, 16, 0xE0);
             d.rec.compaq_flag = 1;
             d.rec.compaq = &d.compaq;
             d.compaq.wwn_len = 2;
         },
         hex_ramp(16, 0xE0)},
        {"Compaq before NetApp",
         [](Device &d) {
             d.rec.compaq_flag = 1;
             d.rec.compaq = &d.compaq;
             d.compaq.wwn_len = 2;
             // Starts at 0A so that a lost leading zero would show: the text must be "0A0B", not
             // "AB".
             ramp(d.compaq.wwn, 16, 0x0A);
             d.rec.netapp_flag = 1;
             d.rec.netapp = &d.netapp;
             d.netapp.wwn_len = 6;
         },
         "0A0B"},
        {"NetApp before the generic record",
         [](Device &d) {
             d.rec.netapp_flag = 1;
             d.rec.netapp = &d.netapp;
             d.netapp.wwn_len = 6;
             ramp(d.netapp.wwn, 16, 0x41);
             // The generic record has no flag beside it; a non-null pointer is enough to select
             // it.
             d.rec.tp_storage = &d.tp;
             d.tp.wwn_len = 10;
         },
         hex_ramp(6, 0x41)},
        {"generic record by its length",
         [](Device &d) {
             d.rec.tp_storage = &d.tp;
             d.tp.wwn_len = 10;
             ramp(d.tp.wwn, 64, 0xF6);
         },
         "F6F7F8F9FAFBFCFDFEFF"},
        {"every family flag without its record",
         [](Device &d) {
             d.rec.jova_flag = d.rec.loomvex_flag = d.rec.storwrks_flag = d.rec.hds_flag = 1;
             d.rec.s80_flag = d.rec.shark_flag = d.rec.dovanti_flag = d.rec.compaq_flag = d.rec.netapp_flag = 1;
         },
         "N/A"},
        {"nothing", [](Device &) {}, "N/A"},
    };
    for (const WwnCase &c : cases) {
        Device d("/dev/rdsk/c1t0d0s2");
        d.inquiry("VEND", "PROD", "0001");
        c.setup(d);
        char text[INQ_WWN_TEXT_LEN];
        inq_device_wwn_text(&d.rec, text);
        EXPECT_EQ(std::string(text), c.want) << c.name;
    }
}

// The device column is one wider than the longest path shown, but never less than 17. The 59
// characters after it are fixed, so the dash line is 19 + 59 = 78 here and 17 + 59 = 76 for the
// short path.
TEST(WwnTable, HeaderWidthAndRows)
{
    Device m("/dev/rdsk/c1t0d0s2");
    m.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 0x1A);
    ramp(m.rec.device_wwn, 16, 0x60);
    Device o("/dev/rdsk/c0t0d0s2");
    o.inquiry("SEAGATE", "ST373307LSUN72G", "0507");
    Device none("/dev/rdsk/c9t0d0s2"); // no inquiry data: never a row
    List list;
    list.add(m);
    list.add(o);
    list.add(none);
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    opts.no_filters = 1;

    // W = max(16, 18) + 1 = 19.
    std::string want = "\n" + dashes(19 + 59) + "\n";
    want += "DEVICE             :VEND    :PROD            :WWN \n";
    want += dashes(78) + "\n";
    want += "/dev/rdsk/c1t0d0s2 :QRV     :ZELMORANT       :" + hex_ramp(16, 0x60) + "\n";
    want += "/dev/rdsk/c0t0d0s2 :SEAGATE :ST373307LSUN72G :N/A\n";
    EXPECT_EQ(run(do_wwn_display, list, opts, dlo), want);

    // Short paths: the width stays 16 + 1.
    Device s("/dev/rdsk/c1");
    // The vendor text alone does not make it the maker's device. Without the maker() call no WWN
    // source applies, so the row ends in "N/A" and not in zeros.
    s.inquiry("QRV", "ZELMORANT", "5874");
    List short_list;
    short_list.add(s);
    std::vector<std::string> got = lines(run(do_wwn_display, short_list, opts, dlo));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], dashes(76));
    EXPECT_EQ(got[2], "DEVICE           :VEND    :PROD            :WWN ");
    EXPECT_EQ(got[4], "/dev/rdsk/c1     :QRV     :ZELMORANT       :N/A");

    // The filter applies.
    opts.no_filters = 0;
    opts.f_qrv = 1;
    // The same list is used again with the filter on, which leaves the header's four lines and the
    // row of m.
    got = lines(run(do_wwn_display, list, opts, dlo));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].substr(0, 19), "/dev/rdsk/c1t0d0s2 ");
}

// ---- mapping table --------------------------------------------------------------------------

const char *const kMappingHeading1 = "RAW                                             ARRAY             ";
const char *const kMappingHeading2 =
    "DEVICE NAME         :VENDOR   :PROD     :REV   :SERIAL #     :CAP        :BUS  :TGT  :LUN  :HBA PORT WWN      "
    ":TARGET PORT WWN   :PARENT DEVICE        ";

// "%-20s:%-8s:%-10s:%-5s:%-16s:%-10s:%-5d:%-5d:%-5d:%-16s  :%-16s :%-20s\n"
std::string mapping_row(const std::string &path, const char *vend, const char *prod, const char *rev,
                        const std::string &serial, const char *cap, int b, int t, int l, const char *hba_wwn,
                        const char *target_wwn, const std::string &parent)
{
    // Numbers are left-aligned like the texts. The capacity text is passed with its leading blank,
    // as in " 1048576", because that blank counts towards the ten characters of the column.
    return pad(path, 20) + ":" + pad(vend, 8) + ":" + pad(prod, 10) + ":" + pad(rev, 5) + ":" + pad(serial, 16) +
           ":" + pad(cap, 10) + ":" + pad(std::to_string(b), 5) + ":" + pad(std::to_string(t), 5) + ":" +
           pad(std::to_string(l), 5) + ":" + pad(hba_wwn, 16) + "  :" + pad(target_wwn, 16) + " :" +
           pad(parent, 20) + "\n";
}

// Used in place of run because this display takes the HBA list as a second argument. The Capture
// has to exist before the call to collect its output. EXPECT_EQ is needed here, as the ASSERT
// macros can't be used in a function that returns a value.
std::string mapping_table(List &devices, List &hbas, T_INQUIRY_OPTIONS &opts)
{
    Capture cap;
    EXPECT_EQ(do_mapping_display(devices.get(), hbas.get(), &opts), 0);
    return cap.text();
}

// Covers both ways of finding a device's target mapping, the choice of parent, the three capacity
// outcomes and the cuts made to product, serial and parent. The header has no empty line in front,
// unlike the other three tables.
TEST(MappingTable, RowsWithTargetMappings)
{
    // One FC port reaching two LUNs: one by host path, one by device WWN.
    Hba hba;
    T_ZUB_HBA_PORT &port = hba.add_port();
    set_text(port.port_wwn, "210000E08B000001");
    T_ZUB_TARGET_MAPPING &by_path = hba.add_mapping(0);
    // Only the path is filled in for matching. The device has target 5 and LUN 26, which this
    // mapping does not carry, so a match by path must not ask for those to agree.
    set_text(by_path.os_device_name, "/dev/rdsk/c2t0d26s2");
    const uint8_t target1[8] = {0x50, 0x06, 0x04, 0x84, 0x52, 0xA5, 0xB8, 0xCD};
    std::memcpy(by_path.target_port_wwn, target1, 8);
    T_ZUB_TARGET_MAPPING &by_wwn = hba.add_mapping(0);
    const uint8_t target2[8] = {0x50, 0x06, 0x01, 0x60, 0x41, 0xE0, 0xA1, 0xB2};
    std::memcpy(by_wwn.target_port_wwn, target2, 8);
    // The same ramp goes into the device_wwn of j, and bus, target and LUN are 1, 2, 3 on both
    // sides. No path is set here, so the match can't come from the name.
    ramp(by_wwn.device_wwn, 16, 0x60);
    by_wwn.device_wwn_len = 16;
    by_wwn.bus = 1;
    by_wwn.target = 2;
    by_wwn.lun = 3;
    List hbas;
    hbas.add(&hba.rec);

    // The maker's device, found by path, Child of both the multipath driver
    // and the volume manager.
    Device m("/dev/rdsk/c2t0d26s2");
    // The capacity column is in units of 1024 bytes: 512 * 2097152 / 1024 = 1048576.
    m.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 0x1A).capacity(512, 2097152).btl(0, 5, 26);
    // The multipath parent wins over the volume manager's. The native partner "p" must not appear,
    // since the device is Parent there, not Child.
    m.relations(ZUB_REL_CHILD, "/dev/rdsk/qrvglimm0c", ZUB_REL_PARENT, "p", ZUB_REL_CHILD, "/dev/vx/rdmp/zelm0_1a");
    // A midrange LUN found by WWN and bus/target/LUN, Child of the volume manager only.
    Device j("/dev/rdsk/c3t5006016041E0A1B2d0s2");
    j.inquiry("DGC", "RAID 5", "0326").btl(1, 2, 3);
    ramp(j.rec.device_wwn, 16, 0x60);
    j.rec.jova_flag = 1;
    j.rec.jova = &j.jova;
    set_text(j.jova.serial, "APM00111000123");
    j.jova.serial_len = 14;
    // Copies the whole midrange record and then changes the first letter of the copy, so a serial
    // taken from the wrong record would start with X.
    j.loomvex = j.jova; // the midrange record comes first
    j.rec.loomvex = &j.loomvex;
    j.loomvex.serial[0] = 'X';
    j.relations(0, "", 0, "", ZUB_REL_CHILD, "/dev/vx/rdmp/jova0_0");
    // An HDS device without a mapping, capacity read failed; its product is
    // cut at its first blank; its parent name is cut at 49.
    Device h("/dev/rdsk/c4t50060E8004A5B600d0s2");
    // The cut at a blank does not apply to every device: "RAID 5" above keeps its blank in the
    // expected row.
    h.inquiry("HITACHI", "OPEN-V      -SUN", "5001");
    // State 2 prints " FAILED", while a device whose capacity was never set prints " N/A".
    h.rec.capacity_state = 2;
    h.rec.hds_flag = 1;
    h.rec.hds = &h.hds;
    set_text(h.hds.serial, "10489XYZ");
    // The length ends the serial, not the terminator: five of the eight characters are printed.
    h.hds.serial_len = 5;
    // The prefix has 13 characters, so the cut at 49 leaves 36 of the 60 letters.
    const std::string long_parent = "/dev/vx/rdmp/" + std::string(60, 'p');
    h.relations(ZUB_REL_CHILD, long_parent.c_str(), 0, "", 0, "");
    // Another vendor's disk without serial record; capacity not read; the
    // product is cut to 9 characters.
    Device o("/dev/rdsk/c0t0d0s2");
    o.inquiry("SEAGATE", "ST373307LSUN72G", "0507");
    // No inquiry data: no row.
    Device n("/dev/rdsk/c9t0d0s2");
    n.capacity(512, 100);
    List devices;
    for (Device *d : {&m, &j, &h, &o, &n})
        devices.add(*d);
    T_INQUIRY_OPTIONS opts{};
    opts.f_qrv = 1; // the row filter is not used here

    std::string want = dashes(152) + "\n" + kMappingHeading1 + "\n" + kMappingHeading2 + "\n" + dashes(152) + "\n";
    want += "/dev/rdsk/c2t0d26s2 :QRV     :ZELMORANT :5874 :000187900123    : 1048576  :0    :5    :26   "
            ":210000E08B000001  :5006048452A5B8CD :/dev/rdsk/qrvglimm0c\n";
    want += mapping_row(j.rec.dev_name, "DGC", "RAID 5", "0326", "APM00111000123", " N/A", 1, 2, 3,
                        "210000E08B000001", "5006016041E0A1B2",
                        "/dev/vx/rdmp/jova0_0");
    want += mapping_row(h.rec.dev_name, "HITACHI", "OPEN-V", "5001", "10489", " FAILED", 0, 0, 0, "N/A", "N/A",
                        long_parent.substr(0, 49));
    want += mapping_row(o.rec.dev_name, "SEAGATE", "ST373307L", "0507", "N/A", " N/A", 0, 0, 0, "N/A", "N/A", "N/A");
    EXPECT_EQ(mapping_table(devices, hbas, opts), want);

    // Without any HBA the WWN columns keep "N/A".
    List no_hbas;
    // Four header lines and four rows make eight; n still has no row. Bus, target and LUN come
    // from the device itself and stay 0, 5, 26 without a mapping.
    std::vector<std::string> got = lines(mapping_table(devices, no_hbas, opts));
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[4] + "\n", mapping_row(m.rec.dev_name, "QRV", "ZELMORANT", "5874", "000187900123", " 1048576", 0, 5,
                                         26, "N/A", "N/A", "/dev/rdsk/qrvglimm0c"));
}

// Here the maker's serial comes before the midrange record, and NetApp before HDS, both the
// reverse of the WWN order. The later source is usually filled in too, so a wrong choice shows in
// the text.
TEST(MappingTable, SerialFromTheFirstRecordPresent)
{
    struct Case {
        const char *name;
        std::function<void(Device &)> setup;
        const char *want;
    };
    // The record types differ but share the members serial and serial_len, hence the generic
    // parameter. S80 is filled with memcpy instead, because its six characters leave no room for a
    // terminator.
    auto text = [](auto &rec, const char *s, size_t len) {
        set_text(rec.serial, s);
        rec.serial_len = static_cast<unsigned char>(len);
    };
    const std::vector<Case> cases = {
        {"maker's serial before any record",
         [&](Device &d) {
             d.maker("000190102345", 1);
             // These cases set record pointers but no family flags: for the serial, a non-null
             // pointer is enough.
             d.rec.jova = &d.jova;
             text(d.jova, "JOVA", 4);
         },
         "000190102345"},
        {"appliance", [&](Device &d) { d.rec.loomvex = &d.loomvex; text(d.loomvex, "QLR00220004567", 14); },
         "QLR00220004567"},
        {"StorageWorks controller identifier before S80",
         [&](Device &d) {
             d.rec.storwrks = &d.storwrks;
             set_text(d.storwrks.ctrl_id, "P5849D4AAPF0DK");
             // Eight of the fourteen characters count, which gives "P5849D4A".
             d.storwrks.ctrl_id_len = 8;
             d.rec.s80 = &d.s80;
         },
         "P5849D4A"},
        {"S80 before NetApp",
         [&](Device &d) {
             d.rec.s80 = &d.s80;
             std::memcpy(d.s80.serial, "S80123", 6);
             d.s80.serial_len = 6;
             d.rec.netapp = &d.netapp;
             text(d.netapp, "NETAPP", 6);
         },
         "S80123"},
        {"NetApp before HDS",
         [&](Device &d) {
             d.rec.netapp = &d.netapp;
             text(d.netapp, "P3OoG4WVLCH2", 12);
             d.rec.hds = &d.hds;
             text(d.hds, "10489", 5);
         },
         "P3OoG4WVLCH2"},
        {"HDS before Shark",
         [&](Device &d) {
             d.rec.hds = &d.hds;
             text(d.hds, "10489", 5);
             d.rec.shark = &d.shark;
             text(d.shark, "SHARK", 5);
         },
         "10489"},
        {"Shark before the file server",
         [&](Device &d) {
             d.rec.shark = &d.shark;
             text(d.shark, "75-12345", 8);
             d.rec.dovanti = &d.dovanti;
             text(d.dovanti, "DOV", 3);
         },
         "75-12345"},
        {"file server", [&](Device &d) { d.rec.dovanti = &d.dovanti; text(d.dovanti, "APM000", 6); }, "APM000"},
        {"length past the array is clipped",
         [&](Device &d) {
             d.rec.s80 = &d.s80;
             std::memcpy(d.s80.serial, "ABCDEF", 6);
             // The length must be held to the six bytes of the array. Otherwise the Z placed in
             // the following member would appear after "ABCDEF".
             d.s80.serial_len = 200;
             d.s80.wwn[0] = 'Z'; // the next member is never read as text
         },
         "ABCDEF"},
        {"none", [](Device &) {}, "N/A"},
    };
    for (const Case &c : cases) {
        Device d("/dev/rdsk/c1t0d0s2");
        d.inquiry("VEND", "PROD", "0001");
        c.setup(d);
        List devices, hbas;
        devices.add(d);
        T_INQUIRY_OPTIONS opts{};
        std::vector<std::string> got = lines(mapping_table(devices, hbas, opts));
        ASSERT_EQ(got.size(), 5u) << c.name;
        // The serial starts at 47 = 20 + 8 + 10 + 5 characters of columns plus four colons. Taking
        // 17 characters includes the closing colon, so a serial that is too long fails as well.
        // The offset holds because the path fits its 20 characters.
        EXPECT_EQ(got[4].substr(47, 17), pad(c.want, 16) + ":") << c.name << ": " << got[4];
    }
}

// ---- identifier table -----------------------------------------------------------------------

TEST(IdentifierTable, HeadingsRowsAndCut)
{
    Device m("/dev/rdsk/c1t0d0s2");
    m.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 0x1A).identifier("zelm_01A");
    Device m2("/dev/rdsk/c1t1d0s2");
    // The maker's device number is printed in hex with at least five digits: 0x1A gives 0001A and
    // 0x12345 gives 12345. The midrange number 42 is printed in decimal.
    m2.inquiry("QRV", "ZELMORANT", "5874").maker("000190102345", 0x12345); // no identifier
    Device j("/dev/rdsk/c3t0d0s2");
    j.rec.jova_flag = 1;
    j.rec.jova = &j.jova;
    j.jova.lun_number = 42;
    set_text(j.jova.serial, "APM00111000123");
    j.jova.serial_len = 14;
    j.identifier("LUN 42");
    Device jn("/dev/rdsk/c3t1d0s2"); // midrange flag without its record
    // Unlike in the WWN table, a flag without its record does not fall through here: an error text
    // replaces everything after the device name, and the rows that follow are still printed.
    jn.rec.jova_flag = 1;
    Device o("/dev/rdsk/c0t0d0s2");
    List list;
    for (Device *d : {&m, &m2, &j, &jn, &o})
        list.add(*d);
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};

    const struct {
        unsigned kind;
        const char *heading;
    } kinds[] = {{1, "Device Name"}, {2, "Nice Name"}, {3, "HP ID"}, {4, "VMS ID"}};
    for (const auto &k : kinds) {
        dlo.dev_ident_type = static_cast<uint16_t>(k.kind);
        // D = 18 + 1, I = 11 + 1: dash line 19 + 28 + 12.
        std::string want = "\n" + dashes(59) + "\n";
        want += std::string("Device             :Device # :Array ID         :") + k.heading + "\n";
        want += dashes(59) + "\n";
        want += "/dev/rdsk/c1t0d0s2 :0001A    :000187900123     :zelm_01A\n";
        want += "/dev/rdsk/c1t1d0s2 :12345    :000190102345     :\n";
        want += "/dev/rdsk/c3t0d0s2 :42       :APM00111000123   :LUN 42\n";
        want += "/dev/rdsk/c3t1d0s2 :ERROR: Failed to retrieve Jovantis Device or Serial Number\n";
        want += "/dev/rdsk/c0t0d0s2 :         :                 :\n";
        want += "\n";
        EXPECT_EQ(run(do_identifier_display, list, opts, dlo), want) << k.kind;
    }

    // The values just below and just above the valid range 1 to 4. The error is the whole output,
    // so the type has to be checked before any header is printed.
    for (unsigned bad : {0u, 5u}) {
        dlo.dev_ident_type = static_cast<uint16_t>(bad);
        EXPECT_EQ(run(do_identifier_display, list, opts, dlo), "\nERROR: Device identifier type not set\n") << bad;
    }

    // The filter applies ("nice_name" shows the maker's and midrange devices).
    dlo.dev_ident_type = ZUB_IDENT_NICE_NAME;
    opts.f_qrv_or_jova = 1;
    // Four header lines, four rows and the closing empty line make nine. The row of o is gone, and
    // jn stays because the filter goes by its flag, not by its record.
    std::vector<std::string> got = lines(run(do_identifier_display, list, opts, dlo));
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[7], "/dev/rdsk/c3t1d0s2 :ERROR: Failed to retrieve Jovantis Device or Serial Number");
}

TEST(IdentifierTable, LongIdentifierWidensTheDashesAndIsCutAt128)
{
    // 129 characters, one over the limit, with a different last letter so that a missing cut is
    // visible.
    const std::string ident = std::string(128, 'a') + "Z";
    Device m("/dev/rdsk/c1t0d0s2");
    m.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 0x1A).identifier(ident);
    List list;
    list.add(m);
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    dlo.dev_ident_type = ZUB_IDENT_DEVICE_NAME;
    std::vector<std::string> got = lines(run(do_identifier_display, list, opts, dlo));
    ASSERT_EQ(got.size(), 6u);
    // The dash line uses the full length, 129 + 1 = 130, although the row shows 128 characters:
    // width is measured before the cut.
    EXPECT_EQ(got[1], dashes(19 + 28 + 130));
    EXPECT_EQ(got[4], "/dev/rdsk/c1t0d0s2 :0001A    :000187900123     :" + std::string(128, 'a'));
}

} // namespace
