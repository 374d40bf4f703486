// The HBA and iSCSI listings over hand-built lists, and the code texts of
// the adapter and port fields.

#include "relations_fixture.h"

using namespace reltest;

namespace {

// Checks the printed text of adapters, ports and iSCSI records against records filled in by hand.
// The listing tests put pointers to their records in a List and pass it to one of two helpers,
// which capture standard output around the display call, expect a return of 0 and hand back the
// text. That text is compared whole with a string built in the display's own order, or split into
// lines where single lines matter. The functions that turn codes into texts are called directly,
// without a list. The tests share no state.
std::string hba_listing(List &list)
{
    Capture cap;
    // Both option structs are zeroed, so the listing is printed with no switch set.
    T_ZUB_HBA_LIST_OPTIONS hbo{};
    T_INQUIRY_OPTIONS opts{};
    EXPECT_EQ(do_hba_display(list.get(), &hbo, &opts), 0);
    return cap.text();
}

// Same pattern as hba_listing, but the iSCSI display takes the list alone. A return other than 0
// fails the test, yet the text still comes back to the caller.
std::string iscsi_listing(List &list)
{
    Capture cap;
    EXPECT_EQ(do_iscsi_display(list.get()), 0);
    return cap.text();
}

TEST(HbaCodes, EveryCodeAndItsNeighbours)
{
    // The function pointer lets one loop drive all four decoders. Codes are matched whole, not bit
    // by bit: speed 3, which is 1 and 2 together, is UNKNOWN, and so is 0x800B although 0x8000
    // alone has a text.
    struct Case {
        const char *(*fn)(uint32_t);
        uint32_t code;
        const char *text;
    } cases[] = {
        {inq_hba_type_text, 0, "UNKNOWN"},
        {inq_hba_type_text, 1, "Fibre Channel"},
        {inq_hba_type_text, 2, "SCSI"},
        {inq_hba_type_text, 3, "UNKNOWN"},
        {inq_port_type_text, 0, "UNKNOWN"},
        {inq_port_type_text, 1, "OTHER"},
        {inq_port_type_text, 2, "NOTPRESENT"},
        {inq_port_type_text, 3, "NPORT"},
        {inq_port_type_text, 4, "NLPORT"},
        {inq_port_type_text, 5, "FLPORT"},
        {inq_port_type_text, 6, "FPORT"},
        {inq_port_type_text, 7, "EPORT"},
        {inq_port_type_text, 8, "GPORT"},
        {inq_port_type_text, 9, "LPORT"},
        {inq_port_type_text, 10, "PTP"},
        {inq_port_type_text, 11, "UNKNOWN"},
        {inq_port_type_text, 20, "UNKNOWN"},
        {inq_port_speed_text, 0, "UNKNOWN"},
        {inq_port_speed_text, 1, "1GBIT"},
        {inq_port_speed_text, 2, "2GBIT"},
        {inq_port_speed_text, 3, "UNKNOWN"},
        {inq_port_speed_text, 4, "10GBIT"},
        {inq_port_speed_text, 5, "UNKNOWN"},
        {inq_port_speed_text, 8, "4GBIT"},
        {inq_port_speed_text, 16, "8GBIT"},
        {inq_port_speed_text, 32, "16GBIT"},
        {inq_port_speed_text, 64, "UNKNOWN"},
        {inq_port_speed_text, 0x8000, "NOT NEGOTIATED"},
        {inq_port_speed_text, 0x800B, "UNKNOWN"},
        {inq_port_state_text, 0, "UNKNOWN"},
        {inq_port_state_text, 1, "ONLINE"},
        {inq_port_state_text, 2, "OFFLINE"},
        {inq_port_state_text, 3, "BYPASSED"},
        {inq_port_state_text, 4, "DIAGNOSTICS"},
        {inq_port_state_text, 5, "LINKDOWN"},
        {inq_port_state_text, 6, "ERROR"},
        {inq_port_state_text, 7, "LOOPBACK"},
        {inq_port_state_text, 8, "DEGRADED"},
        {inq_port_state_text, 9, "UNKNOWN"},
    };
    // EXPECT_STREQ compares characters rather than pointers, and the message adds the code because
    // the loop has one assertion for all entries.
    for (const Case &c : cases)
        EXPECT_STREQ(c.fn(c.code), c.text) << "code " << c.code;
}

TEST(HbaListing, EmptyListsPrintTwoNewlines)
{
    List none;
    EXPECT_EQ(hba_listing(none), "\n\n");
    EXPECT_EQ(iscsi_listing(none), "\n\n");
    // Opened only after both helpers have returned, so two captures do not overlap. Null lists and
    // null options count as empty: two calls with two newlines each give the four expected below.
    Capture cap;
    EXPECT_EQ(do_hba_display(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(do_iscsi_display(nullptr), 0);
    EXPECT_EQ(cap.text(), "\n\n\n\n");
}

TEST(HbaListing, AdapterWithPortsAndAdapterWithout)
{
    Hba fc;
    set_text(fc.rec.hba_name, "qlc-0");
    set_text(fc.rec.host_wwn, "200000E08B000001");
    set_text(fc.rec.vendor_name, "QLogic Corp.");
    set_text(fc.rec.model, "QLA2462");
    set_text(fc.rec.firmware_version, "4.00.26");
    set_text(fc.rec.driver_version, "2.1e");
    set_text(fc.rec.serial_number, "Unknown");
    fc.rec.vendor_code = 0x1077;
    fc.rec.hba_type = ZUB_HBA_TYPE_FIBRE;
    // p1 is filled completely before the next add_port and not touched afterwards, so the test
    // does not depend on the reference staying valid when a port is added.
    T_ZUB_HBA_PORT &p1 = fc.add_port();
    set_text(p1.node_wwn, "200000E08B000001");
    set_text(p1.port_wwn, "210000E08B000001");
    set_text(p1.port_os_name, "/devices/pci@0/fp@0,0:devctl");
    p1.port_type = ZUB_HBA_PORTTYPE_NPORT;
    p1.port_speed = ZUB_HBA_PORTSPEED_4GBIT;
    // Three speeds combined in one mask have no text of their own, so the supported speed line is
    // expected as UNKNOWN, not as a list of speeds.
    p1.supported_speed = ZUB_HBA_PORTSPEED_1GBIT | ZUB_HBA_PORTSPEED_2GBIT | ZUB_HBA_PORTSPEED_4GBIT;
    p1.port_state = ZUB_HBA_PORTSTATE_ONLINE;
    p1.port_fcid = 0x010200;
    p1.supported_cos = 8;
    p1.supported_fc4_types[2] = 0x01; // FCP
    p1.active_fc4_types[2] = 0x01;
    // The last of the 32 bytes: its a5 must end the 64 digits, which shows that the whole map is
    // printed. Byte 2 gives the fifth and sixth digits.
    p1.active_fc4_types[31] = 0xA5;
    p1.max_frame_size = 2048;
    T_ZUB_HBA_PORT &p2 = fc.add_port();
    set_text(p2.node_wwn, "Unknown");
    set_text(p2.port_wwn, "Unknown");
    set_text(p2.port_os_name, "Unknown");
    // Type 0, speed 3 and state 9 have no text and must print as UNKNOWN. The supported speed of
    // this port is a single known value, so it does get its text.
    p2.port_type = 0;
    p2.port_speed = 3;
    p2.supported_speed = ZUB_HBA_PORTSPEED_NOT_NEGOTIATED;
    p2.port_state = 9;

    // No port is added to this adapter: the listing must show a port count of 0 and no port block
    // at all.
    Hba scsi;
    set_text(scsi.rec.hba_name, "mpt0");
    set_text(scsi.rec.host_wwn, "Unknown");
    set_text(scsi.rec.vendor_name, "Unknown");
    set_text(scsi.rec.model, "Unknown");
    set_text(scsi.rec.firmware_version, "Unknown");
    set_text(scsi.rec.driver_version, "Unknown");
    set_text(scsi.rec.serial_number, "Unknown");
    // Uses all 32 bits with the top one set, so a signed or shortened conversion would show; the
    // expected digits are deadbeef in lower case.
    scsi.rec.vendor_code = 0xDEADBEEF;
    scsi.rec.hba_type = ZUB_HBA_TYPE_SCSI;

    List list;
    list.add(&fc.rec);
    // A null entry between two records must be skipped without a trace: the second adapter's rule
    // follows directly on the first adapter's last port line.
    list.add(nullptr);
    list.add(&scsi.rec);

    const std::string zero_fc4 = std::string(64, '0');
    std::string want;
    want += dashes(51) + "\n";
    // Spelled out with its blanks instead of built by hba_line, so the column widths are also
    // checked without the helper.
    want += "HBA name:           qlc-0                                   \n";
    want += hba_line("host WWN: ", "200000E08B000001");
    want += hba_line("vendor name: ", "QLogic Corp.");
    want += hba_line("model: ", "QLA2462");
    want += hba_line("firmware version: ", "4.00.26");
    want += hba_line("driver version: ", "2.1e");
    want += hba_line("serial number: ", "Unknown");
    want += "vendor code:        0x1077                                    \n";
    want += "HBA type:           Fibre Channel       \n";
    want += "port count:         2\n";
    // Four blanks, the label's newline, then "port number:" padded to 29.
    want += "    \nport number:                 1\n";
    want += port_line("node WWN: ", "200000E08B000001");
    want += port_line("port WWN: ", "210000E08B000001");
    want += port_line("Port OS name: ", "/devices/pci@0/fp@0,0:devctl");
    want += port_line("port type: ", "NPORT");
    want += port_line("port speed: ", "4GBIT");
    want += port_line("supported speed: ", "UNKNOWN");
    want += "    port state:                   ONLINE\n";
    // The FCID carries no leading zeros, so 0x010200 becomes 0x10200, while the COS value on the
    // next line is filled to eight digits.
    want += "    port FCID:                    0x10200\n";
    want += "    port supported COS:           0x00000008\n";
    want += "    port supported FC4 types:     0x0000010000000000000000000000000000000000000000000000000000000000\n";
    want += "    port active FC4 types:        0x00000100000000000000000000000000000000000000000000000000000000a5\n";
    want += "    max frame size:               2048\n";
    want += "    \nport number:                 2\n";
    want += port_line("node WWN: ", "Unknown");
    want += port_line("port WWN: ", "Unknown");
    want += port_line("Port OS name: ", "Unknown");
    want += port_line("port type: ", "UNKNOWN");
    want += port_line("port speed: ", "UNKNOWN");
    want += port_line("supported speed: ", "NOT NEGOTIATED");
    want += "    port state:                   UNKNOWN\n";
    want += "    port FCID:                    0x0\n";
    want += "    port supported COS:           0x00000000\n";
    want += "    " + pad("port supported FC4 types: ", 30) + "0x" + zero_fc4 + "\n";
    want += "    " + pad("port active FC4 types: ", 30) + "0x" + zero_fc4 + "\n";
    want += "    max frame size:               0\n";
    want += dashes(51) + "\n";
    want += hba_line("HBA name: ", "mpt0");
    for (const char *label : {"host WWN: ", "vendor name: ", "model: ", "firmware version: ", "driver version: ",
                              "serial number: "})
        want += hba_line(label, "Unknown");
    want += "vendor code:        0x" + pad("deadbeef", 40) + "\n";
    want += "HBA type:           SCSI                \n";
    want += "port count:         0\n";
    // The closing newlines come once after the last adapter, not after each one; an empty list
    // prints just these two.
    want += "\n\n";
    EXPECT_EQ(hba_listing(list), want);
}

// Fills two text fields to their last byte, leaving no NUL for the display to stop at. A print
// that relied on a terminator would run on from the N's into whatever follows the field.
TEST(HbaListing, TextsWithoutTerminatorStayInsideTheirRecord)
{
    Hba h;
    std::memset(h.rec.hba_name, 'N', sizeof h.rec.hba_name);   // no NUL
    std::memset(h.rec.host_wwn, 'W', sizeof h.rec.host_wwn);
    List list;
    list.add(&h.rec);
    std::vector<std::string> got = lines(hba_listing(list));
    ASSERT_GT(got.size(), 3u);
    // The name must end after ZUB_HBA_TEXT_LEN letters with nothing behind it, whereas the shorter
    // WWN is still padded to 40.
    EXPECT_EQ(got[1], pad("HBA name: ", 20) + std::string(ZUB_HBA_TEXT_LEN, 'N'));
    EXPECT_EQ(got[2], pad("host WWN: ", 20) + pad(std::string(ZUB_HBA_WWN_TEXT_LEN, 'W'), 40));
}

TEST(IscsiListing, OneBlockPerRecord)
{
    // Zeroed first, so bytes that set_text leaves alone are 0. Both records are declared before
    // the list and therefore outlive it.
    T_ZUB_ISCSI a{}, b{};
    set_text(a.initiator_name, "iqn.1986-03.com.sun:01:0003ba4f1234.4c3b1a2d");
    set_text(a.iscsi_version, "0");
    set_text(a.vendor_name, "SUNW");
    set_text(a.target_address, "192.168.10.20:3260");
    set_text(b.initiator_name, "Unknown");
    set_text(b.iscsi_version, "Unknown");
    set_text(b.vendor_name, "Unknown");
    set_text(b.target_address, "Unknown");
    List list;
    list.add(&a);
    list.add(&b);

    std::string want;
    // The printed order differs from the order the fields are filled in above: the vendor comes
    // before the version. Widths are 255, 20, 20 and 64, so the version "0" is followed by 19
    // blanks.
    for (const T_ZUB_ISCSI *r : {&a, &b}) {
        want += dashes(51) + "\n";
        want += pad("Initiator name: ", 20) + pad(r->initiator_name, 255) + "\n";
        want += pad("vendor name: ", 20) + pad(r->vendor_name, 20) + "\n";
        want += pad("iscsi version: ", 20) + pad(r->iscsi_version, 20) + "\n";
        want += pad("Target address: ", 20) + pad(r->target_address, 64) + "\n";
    }
    want += "\n\n";
    EXPECT_EQ(iscsi_listing(list), want);
    // The first lines once more, written out.
    std::vector<std::string> got = lines(iscsi_listing(list));
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[2], "vendor name:        SUNW                ");
    EXPECT_EQ(got[3], "iscsi version:      0                   ");
}

} // namespace
