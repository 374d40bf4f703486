// The per-vendor reports and the VPD pages on the demo host: the device list
// built by the library against hostsim serving sim/hosts/demo.json, each
// report checked against the host description.
#include <array>

#include "simcore/sim_models.h"
#include "vpd_demo_host.h"
#include "vpd_test_util.h"
#include "zub/zub_devlist.h"

using namespace vpdtest;
using json = nlohmann::json;

namespace {

// Runs the vendor reports and VPD page dumps against a simulated host and compares their text with
// what the host description says. The suite starts the server and builds one device list, which
// all tests share through static members and only read. Table tests pass the whole list with one
// vendor filter set, while single-device tests wrap one found record in a List and set one_device.
// Expected rows are put together from the description or from fixed identifiers, not from the
// fields of the listed devices, so an error in building the list shows up as well.
std::string hex(const uint8_t *b, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// The midrange and appliance LUN WWNs: NAA 6, company id 5A7C31, nibble 1 or 2, array id, LUN number.
const std::string kJovaWwn = std::string("65a7c311") + "00111000" + "00000000" + "0000002a";
// Read as 6, 5a7c31, 2, then 00220004, which are the first eight digits after QLR in the array
// serial QLR00220004567. The last eight digits hold LUN 3.
const std::string kQuillarWwn = std::string("65a7c312") + "00220004" + "00000000" + "00000003";

// The demo host served by hostsim's library on a thread, and the device list built on it.
class DemoHost : public ::testing::Test {
protected:
    // Runs once before the first test. An early return leaves built_ false, and SetUp() then turns
    // that into a failure of each test.
    static void SetUpTestSuite()
    {
        host_ = new DemoServer;
        if (!host_->start())
            return;
        // The order matters: the server is already running, the host is put in use before the
        // library starts, and the list is built last because that is when the devices are read.
        host_->use();
        init_library();
        t_zub_devicelist_options dlo;
        std::memset(&dlo, 0, sizeof dlo);
        list_ = new T_ZUB_ARRAY_LIST{};
        // An empty list counts as not built, since the table tests would have no rows to compare.
        built_ = ZUB_CreateDeviceList(list_, &dlo) == 0 && list_->count > 0;
    }
    static void TearDownTestSuite()
    {
        // The records are released by the library while the server still exists; the list
        // structure itself came from new and is deleted separately. Both pointers may still be
        // null when the setup stopped early.
        if (list_ != nullptr && list_->records != nullptr)
            ZUB_DestroyDeviceList(list_, nullptr);
        delete list_;
        list_ = nullptr;
        delete host_;
        host_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the bodies can use list_
        // without a null check.
        ASSERT_TRUE(built_) << "the device list of the demo host could not be built";
    }

    static const json *described(const std::string &path) { return host_->described(path); }
    static const json &array_of(const json &dev) { return host_->array_of(dev); }
    // The caller keeps i between 0 and count - 1. Entries are not checked for null, and the
    // helpers below read dev_name straight away.
    static T_ZUB_DEVICE *device(int i) { return static_cast<T_ZUB_DEVICE *>(list_->records[i]); }
    // Returns the first record with exactly this path, or null when the host has none.
    static T_ZUB_DEVICE *find(const std::string &path)
    {
        for (int i = 0; i < list_->count; ++i)
            if (path == device(i)->dev_name)
                return device(i);
        return nullptr;
    }
    // Gives the width of the path column: the longest path in the whole list, at least 8, plus two
    // blanks. It measures all devices and not just the family being shown, so a 34-character path
    // makes the column at least 36 wide in each vendor's table.
    static size_t width()
    {
        size_t w = 8;
        for (int i = 0; i < list_->count; ++i)
            w = std::max(w, std::strlen(device(i)->dev_name));
        return w + 2;
    }
    // Paths of the devices of one type in list order.
    static std::vector<std::string> paths_of(const std::string &type)
    {
        // Devices that the description does not know are skipped, so callers can dereference
        // described() for any path returned here.
        std::vector<std::string> out;
        for (int i = 0; i < list_->count; ++i) {
            const json *d = described(device(i)->dev_name);
            if (d != nullptr && (*d)["type"] == type)
                out.push_back(device(i)->dev_name);
        }
        return out;
    }
    // Builds the blank line, rule, heading and rule that open a vendor table. dash_count is the
    // width of the columns after the path, so both rules grow along with width().
    static std::string table_head(size_t dash_count, const std::string &word, const std::string &titles)
    {
        const size_t w = width();
        return "\n" + dashes(w + dash_count) + pad(word, w) + titles + "\n" + dashes(w + dash_count);
    }

    static DemoServer *host_;
    static T_ZUB_ARRAY_LIST *list_;
    static bool built_;
};

// Null and false are the state that teardown and SetUp() rely on when the suite setup does not
// finish.
DemoServer *DemoHost::host_ = nullptr;
T_ZUB_ARRAY_LIST *DemoHost::list_ = nullptr;
bool DemoHost::built_ = false;

TEST_F(DemoHost, ZelmorantTableListsEveryHighEndDevice)
{
    T_INQUIRY_OPTIONS o = options();
    o.f_qrv = 1; // as "-zel_wwn" sets it
    Capture cap;
    EXPECT_EQ(do_zelmorant_display(list_, nullptr, &o), 0);
    const size_t w = width();
    // 57 is the sum of the columns after the path: 15 for the serial, 10 for the device number and
    // 32 hex digits of WWN.
    std::string expected = table_head(57, "Zelmorant Device", "Zelm Serial #  Device #  WWN               ");
    const std::vector<std::string> paths = paths_of("zelm");
    // Without a minimum, an empty selection would skip the loop and compare little more than the
    // heading.
    EXPECT_GE(paths.size(), 9u);
    for (const std::string &p : paths) {
        const json &d = *described(p);
        const std::string serial = array_of(d)["serial"];
        // The description stores the device number as hex text, so it is parsed in base 16 and
        // printed again as five upper-case digits: 01A becomes 0001A.
        const uint32_t devnum = static_cast<uint32_t>(std::stoul(d["devnum"].get<std::string>(), nullptr, 16));
        const std::array<uint8_t, 16> wwn = simcore::zelm_device_wwn(serial, devnum);
        char num[16];
        std::snprintf(num, sizeof num, "%05X", devnum);
        expected += pad(p, w) + pad(serial, 15) + pad(num, 10) + hex(wwn.data(), 16) + "\n";
    }
    // The report ends with an empty line after its last row.
    expected += "\n";
    EXPECT_EQ(cap.session(), expected);
}

TEST_F(DemoHost, JovantisAndQuillarTables)
{
    const std::string titles = "Array Serial #   SP IP Address      LUN      WWN (all 32 hex digits required)";
    {
        T_INQUIRY_OPTIONS o = options();
        o.f_jovantis = 1;
        Capture cap;
        EXPECT_EQ(do_jovantis_display(list_, nullptr, &o), 0);
        const std::vector<std::string> paths = paths_of("jovantis");
        ASSERT_EQ(paths.size(), 1u);
        // The LUN column is decimal with five digits here, so the final 2a of the WWN appears as
        // 00042. The Quillar table below uses the same headings but writes its LUN in hex with a
        // prefix, 0x0003.
        EXPECT_EQ(cap.session(), table_head(77, "Jovantis Device", titles) + pad(paths[0], width()) +
                                     "APM00111000123   A  10.1.2.3        00042    " + kJovaWwn + "\n\n");
    }
    {
        T_INQUIRY_OPTIONS o = options();
        o.f_quillar = 1;
        Capture cap;
        EXPECT_EQ(do_loomvex_display(list_, nullptr, &o), 0);
        const std::vector<std::string> paths = paths_of("quillar");
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(cap.session(), table_head(77, "Quillar Device", titles) + pad(paths[0], width()) +
                                     "QLR00220004567   B  10.1.2.9        0x0003   " + kQuillarWwn + "\n\n");
    }
}

TEST_F(DemoHost, OtherVendorTablesShowTheirLuns)
{
    struct Family {
        // A pointer to member lets the loop switch on the one filter option that belongs to the
        // family.
        uint8_t T_INQUIRY_OPTIONS::*filter;
        int (*display)(T_ZUB_ARRAY_LIST *, t_zub_devicelist_options *, T_INQUIRY_OPTIONS *);
        const char *type;
        size_t dashes;
        const char *word;
        const char *titles;
        std::string row_start; // after the padded path
    };
    // Families with an empty row_start are checked for heading, row count and paths only. The HDS
    // row ties serial and WWN together: 28f9 is 10489, the first five digits of 104890113, and the
    // WWN ends in the remaining 0113. The NetApp WWN is 600a0980 followed by the twelve serial
    // characters as ASCII hex, 8 + 24 = 32 digits.
    const Family families[] = {
        {&T_INQUIRY_OPTIONS::f_hds, do_hds_display, "hds", 69, "HDS Device",
         "Array Serial #   WWN                                       Array Type",
         pad("104890113", 16) + " " + "60060e80" "000028f9" "00000000" "00000113"},
        {&T_INQUIRY_OPTIONS::f_netapp, do_netapp_display, "netapp", 45, "NETAPP Device", "Unit Serial #        WWN",
         "P3OoG4WVLCH2 600a0980" + hex(reinterpret_cast<const uint8_t *>("P3OoG4WVLCH2"), 12)},
        {&T_INQUIRY_OPTIONS::f_shark, do_shark_display, "shark", 45, "IBM Device", "Unit Serial #        WWN", ""},
        {&T_INQUIRY_OPTIONS::f_s80, do_s80_display, "s80", 70, "S80 Device",
         "Array Serial #  Array WWN         Vendor ID  Port Addr  Controller Addr", ""},
        {&T_INQUIRY_OPTIONS::f_compaq, do_compaq_display, "compaq", 45, "COMPAQ Device", "Unit Serial #        WWN", ""},
        {&T_INQUIRY_OPTIONS::f_storwrks, do_storwrks_display, "storageworks", 66, "StorageWorks Device",
         "Controller ID   StorageWorks ID   WWN               ", ""},
    };
    for (const Family &f : families) {
        SCOPED_TRACE(f.type);
        T_INQUIRY_OPTIONS o = options();
        o.*f.filter = 1;
        // A new capture for each family keeps the previous table out of the comparison.
        Capture cap;
        EXPECT_EQ(f.display(list_, nullptr, &o), 0);
        const std::string s = cap.session();
        const std::string head = table_head(f.dashes, f.word, f.titles);
        // This has to be fatal, because the rows are cut off after the heading and substr() throws
        // if the text is shorter than that.
        ASSERT_EQ(s.compare(0, head.size(), head), 0) << s;
        const std::vector<std::string> paths = paths_of(f.type);
        std::string rows = s.substr(head.size());
        size_t lines = 0;
        for (char c : rows)
            lines += c == '\n';
        EXPECT_EQ(lines, paths.size() + 1) << rows; // a row per LUN and the closing newline
        for (const std::string &p : paths) {
            const size_t at = rows.find(pad(p, width()) + f.row_start);
            EXPECT_NE(at, std::string::npos) << rows;
        }
    }
    // The Shark LUN's WWN: NAA 6, the company id 005076, nibble 3, array 12345, LUN 10.
    T_INQUIRY_OPTIONS o = options();
    o.f_shark = 1;
    Capture cap;
    do_shark_display(list_, nullptr, &o);
    // In hex, array 12345 is 3039 and LUN 10 is 0a. The newline in the search text makes sure the
    // WWN ends its row.
    EXPECT_NE(cap.session().find("600507630000303900000000000000" "0a\n"), std::string::npos) << cap.session();
}

TEST_F(DemoHost, OneDeviceReports)
{
    const std::vector<std::string> zelm = paths_of("zelm");
    ASSERT_FALSE(zelm.empty());
    T_INQUIRY_OPTIONS o = options();
    // With one_device set, the same display functions print labelled lines for a single record
    // instead of a table.
    o.one_device = 1;
    {
        T_ZUB_DEVICE *d = find("/dev/rdsk/c2t5006048452A5B8CDd26s2");
        ASSERT_NE(d, nullptr);
        List l({d});
        Capture cap;
        EXPECT_EQ(do_zelmorant_display(l.get(), nullptr, &o), 0);
        // The WWN can be read back from the serial: after 65a7c310 come its twelve digits
        // 000187900123, then 5a454c for ZEL and 303141 for the device number 01A in ASCII.
        EXPECT_EQ(cap.session(), "Zelmorant Serial Number and Device WWN:\n---------------------------------------\n"
                                 "Device:  /dev/rdsk/c2t5006048452A5B8CDd26s2\nSerial:  000187900123\n"
                                 "WWN:     65a7c3100001879001235a454c303141\n\n");
    }
    {
        T_ZUB_DEVICE *d = find(paths_of("jovantis").at(0));
        List l({d});
        Capture cap;
        EXPECT_EQ(do_jovantis_display(l.get(), nullptr, &o), 0);
        EXPECT_EQ(cap.session(), "Jovantis Device WWN, Serial Number, SP, and IP address:\n"
                                 "-------------------------------------------------------\n"
                                 "Device:       " + paths_of("jovantis").at(0) + "\n"
                                 "Serial:       APM00111000123  \n"
                                 "WWN:          " + kJovaWwn + "\n"
                                 "SP:           A\n"
                                 "IP Addr:      10.1.2.3 \n\n\n");
        Capture cap2; // a midrange LUN is no high-end device
        // The same record goes to the wrong family's report, which answers -1 and prints one line
        // naming the device instead of a partial report.
        EXPECT_EQ(do_zelmorant_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap2.session(), "Device:  " + paths_of("jovantis").at(0) + " is not a Zelmorant device\n");
    }
}

TEST_F(DemoHost, Page83OfAHighEndDeviceAndOfAMidrangeLun)
{
    T_INQUIRY_OPTIONS o = options();
    o.one_device = 1;
    o.vpd_page = 0x83;
    // The legend is the same fixed text for both devices, although the bytes of the midrange WWN
    // are laid out differently.
    const std::string legend = "  Bytes 0-3:    NAA + Company ID + VSID-4-bits=0 \n"
                               "  Bytes 4-9:    Zelmorant cabinet S/N (BCD)      \n"
                               "  Bytes a-c:    Text string \"ZEL\"              \n"
                               "  Bytes d-f:    Zelmorant device number          \n\n";
    {
        List l({find("/dev/rdsk/c2t5006048452A5B8CDd26s2")});
        Capture cap;
        // This report is read through cap.run() and cap.out(), unlike the others here, which are
        // read from cap.session().
        EXPECT_EQ(cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); }), 0);
        // The page length 0x14 is 20 bytes: a four-byte descriptor header, 01 03 00 10, whose last
        // byte gives 16, and then the 16 identifier bytes that are repeated as VSID.
        EXPECT_EQ(cap.out(), "  RAW:  00 83 00 14 01 03 00 10 65 a7 c3 10 00 01 87 90 01 23 5a 45 4c 30 31 41\n\n"
                             "   NAA             = 6\n   IEEE Company ID = 5a7c31\n"
                             "   VSID            = 65a7c3100001879001235a454c303141\n\n" +
                                 legend);
    }
    {
        List l({find(paths_of("jovantis").at(0))});
        Capture cap;
        EXPECT_EQ(cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); }), 0);
        EXPECT_EQ(cap.out(), "  RAW:  00 83 00 14 01 03 00 10 65 a7 c3 11 00 11 10 00 00 00 00 00 00 00 00 2a\n\n"
                             "   NAA             = 6\n   IEEE Company ID = 5a7c31\n"
                             "   VSID            = " + kJovaWwn + "\n\n" +
                                 legend);
    }
}

TEST_F(DemoHost, Page0AndPageC0)
{
    T_INQUIRY_OPTIONS o = options();
    o.one_device = 1;
    {
        List l({find("/dev/rdsk/c2t5006048452A5B8CDd26s2")});
        Capture cap;
        EXPECT_EQ(do_page0_display(l.get(), nullptr, &o), 0);
        const std::string s = cap.session();
        EXPECT_EQ(s.compare(0, std::strlen("STANDARD INQUIRY PAGE ----  RAW DATA FORMAT  ---- STANDARD INQUIRY PAGE\n"), "STANDARD INQUIRY PAGE ----  RAW DATA FORMAT  ---- STANDARD INQUIRY PAGE\n"), 0) << s;
        // 216 bytes of the maker's data: rows up to 00d0.
        EXPECT_NE(s.find("\n00d0: "), std::string::npos) << s;
        // 216 is 0xd8, so the last row starts at 0xd0 with eight bytes, and a row at 0xe0 would
        // mean that too much was dumped. The leading newline ties the search to the start of a
        // row.
        EXPECT_EQ(s.find("\n00e0: "), std::string::npos) << s;
        Capture cap2;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap2.session(), "Device:  /dev/rdsk/c2t5006048452A5B8CDd26s2 is not a Jovantis device.\n");
    }
    {
        List l({find(paths_of("jovantis").at(0))});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), 0);
        const std::string s = cap.session();
        EXPECT_EQ(s.compare(0, std::strlen("Jovantis EVPD PAGE C0 ----  RAW DATA FORMAT  ---- Jovantis EVPD PAGE C0\n"), "Jovantis EVPD PAGE C0 ----  RAW DATA FORMAT  ---- Jovantis EVPD PAGE C0\n"), 0) << s;
        // The lines are searched one by one, so their order is not checked. Entries that begin
        // with an equals sign leave out the label and pin only the value and the end of its line.
        for (const std::string &line : std::vector<std::string>{
                 "BYTE     04:  Lun State                        = 0x02 (Lun bound and assigned on this SP)\n",
                                 "BYTE     07:  Port Number                      = 0x01\n",
                                 "BYTE     08:  SP                               = A\n",
                                 "= " + kJovaWwn + "\n", "= 10.1.2.3 \n",
                                 "BYTES 50-63:  Array Serial Number              = APM00111000123\n"})
            EXPECT_NE(s.find(line), std::string::npos) << line << s;
    }
    {
        List l({find(paths_of("quillar").at(0))});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), 0);
        const std::string s = cap.session();
        // The same function serves both families and changes the title. The shorter name is padded
        // to the eight characters of Jovantis, after it on the left and before it on the right,
        // which explains the double blanks.
        EXPECT_EQ(s.compare(0, std::strlen("Quillar  EVPD PAGE C0 ----  RAW DATA FORMAT  ----  Quillar EVPD PAGE C0\n"), "Quillar  EVPD PAGE C0 ----  RAW DATA FORMAT  ----  Quillar EVPD PAGE C0\n"), 0) << s;
        EXPECT_NE(s.find("BYTE     08:  SP                               = B\n"), std::string::npos) << s;
        EXPECT_NE(s.find("= QLR00220004567\n"), std::string::npos) << s;
    }
}

} // namespace
