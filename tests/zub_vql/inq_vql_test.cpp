// The tool's remote-replication report: ping, list, raw and XML forms of
// hand-built summaries against texts written from the report's format
// strings, XML checked by xmllint, and the whole road from the simulated
// arrays through the gatherer to the report.
#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "inq_vql.h"
#include "vql_site.h"

// These are the current tool's report forms; the earlier tool prints its
// own remote-replication reports, tested with that tool.
#if !ZUB_EARLIER_LEVEL

namespace {

using namespace vqltest;

// D66 is the rule above each array in the raw form, B66 the indent of a wrapped group row there,
// and B30 the indent of a group row in the XML form.
const std::string D66(66, '-'), B66(66, ' '), B30(30, ' ');

// A summary built by hand; the printers only read it.
struct Summary {
    // The counts and pointers in here and in the zelms stay zero until get() sets them, so a
    // Summary can be returned by value before that without pointing into another object's vectors.
    T_ZUB_VQL_INFO info{};
    std::vector<T_ZUB_VQL_ZELM_INFO> zelms;
    // Runs parallel to zelms, as devices does: index z names the same array in all three, which is
    // why add() grows them together.
    std::vector<std::vector<T_ZUB_VQL_REMOTE_ZELM>> remotes;
    std::vector<std::vector<T_ZUB_VQL_DEVICE>> devices;

    // The reference points into the zelms vector, and the next add() may reallocate it. Fill in an
    // array's fields before adding another, as two_arrays() does.
    T_ZUB_VQL_ZELM_INFO &add(const char *serial)
    {
        zelms.emplace_back();
        std::memset(&zelms.back(), 0, sizeof zelms.back());
        // The limit of 13 leaves room for the twelve characters of a serial and the terminating
        // zero.
        std::snprintf(zelms.back().zelid, 13, "%s", serial);
        remotes.emplace_back();
        devices.emplace_back();
        return zelms.back();
    }
    void remote(size_t z, const char *serial, int index, uint16_t ucode, std::vector<int> groups)
    {
        T_ZUB_VQL_REMOTE_ZELM r;
        // The zeroed record also starts vql_group_count at 0, which the loop below uses as its
        // write position: groups {0x30} end up as vql_groups[0] = 0x30 with a count of 1.
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.remote_zelid, 13, "%s", serial);
        r.remote_index = index;
        r.microcode_version = ucode;
        for (int g : groups)
            r.vql_groups[r.vql_group_count++] = static_cast<unsigned char>(g);
        remotes[z].push_back(r);
    }
    // The reference holds until the next device() call for the same array, which may move that
    // array's records.
    T_ZUB_VQL_DEVICE &device(size_t z, int dev)
    {
        T_ZUB_VQL_DEVICE d;
        std::memset(&d, 0, sizeof d);
        d.dev = dev;
        devices[z].push_back(d);
        return devices[z].back();
    }
    // Links the vectors into the C structures the printers read. Call it after the last add(),
    // remote() or device(), and again after further growth, since the pointers lead straight into
    // vector storage. Values edited in place, such as a shortened vql_group_count, survive a
    // second call because just the counts of records are recomputed.
    T_ZUB_VQL_INFO *get()
    {
        for (size_t i = 0; i < zelms.size(); ++i) {
            zelms[i].remote_zelm_count = static_cast<int32_t>(remotes[i].size());
            // An array without remotes gets a null pointer along with its count of 0; the devices
            // below are treated alike.
            zelms[i].remote_zelms = remotes[i].empty() ? nullptr : remotes[i].data();
            zelms[i].vql_device_count = static_cast<int32_t>(devices[i].size());
            zelms[i].vql_devices = devices[i].empty() ? nullptr : devices[i].data();
        }
        info.zelm_count = static_cast<int32_t>(zelms.size());
        info.zelms = zelms.empty() ? nullptr : zelms.data();
        return &info;
    }
};

// The slot number becomes the M number of the raw form and mir_num in XML, and the side gives R1
// or R2. Slots left zeroed by device() do not appear: with slots 0 and 2 filled, the expected
// texts go from M0 straight to M2.
void mirror(T_ZUB_VQL_DEVICE &d, int slot, int side, int r_dev, int group)
{
    d.mirrors[slot].side = static_cast<unsigned char>(side);
    d.mirrors[slot].r_dev = r_dev;
    d.mirrors[slot].group = static_cast<unsigned char>(group);
}

// Device records of a list, made by hand.
struct List {
    // Owns the records; ptrs holds plain pointers to them, so the List must outlive every use of
    // the list that get() returns.
    std::vector<DevicePtr> owned;
    std::vector<void *> ptrs;
    T_ZUB_ARRAY_LIST list{};
    void add(const char *path, const char *serial, int devnum)
    {
        DevicePtr d = new_device(path);
        d->is_QRV_device = 1;
        std::snprintf(d->zelm_serial_, 13, "%s", serial);
        d->zelm_dev_num = devnum;
        owned.push_back(std::move(d));
    }
    T_ZUB_ARRAY_LIST *get()
    {
        // Rebuilding from nothing keeps repeated calls from listing a device twice and picks up
        // devices added since the last call.
        ptrs.clear();
        for (auto &d : owned)
            ptrs.push_back(d.get());
        list.records = ptrs.data();
        list.count = static_cast<int32_t>(ptrs.size());
        return &list;
    }
};

// Prints a summary directly, without the gatherer. The ping and raw tests pass a null list because
// those forms are expected to work from the summary alone, while list and XML take their path
// names from the list. The result is checked with EXPECT, so the text comes back even after a
// failure and shows up in the caller's comparison.
std::string print(T_ZUB_ARRAY_LIST *list, T_ZUB_VQL_INFO *info, int form)
{
    Capture cap(0);
    EXPECT_EQ(inq_vql_print(list, info, form), 0);
    return cap.text();
}

// Two arrays replicating to each other and to a third one.
Summary two_arrays()
{
    Summary s;
    T_ZUB_VQL_ZELM_INFO &a = s.add("000187900123");
    // The local level is printed in hex but a remote one in decimal, so 0x5874 reads 5874 on a
    // LOCAL_ZELM line and 22644 on a REMOTE_ZELM line.
    a.microcode_version = 0x5874;
    // The date holds one decimal digit per hex digit: 0x20121130 prints as 2012-11-30.
    a.microcode_date = 0x20121130;
    std::snprintf(a.gatekeeper, sizeof a.gatekeeper, "/dev/rdsk/c2t1d0s2");
    a.mapped_device_count = 5;
    a.mapped_vql_device_count = 4;
    // Groups 0 to 20 are one more than a raw row of 20 holds, which forces a wrapped row. They
    // also include 0x10 (16), the group that ties the first mirror below to 000190102345.
    std::vector<int> groups21;
    for (int g = 0; g < 21; ++g)
        groups21.push_back(g);
    s.remote(0, "000190102345", 0, 0x5873, groups21);
    s.remote(0, "000190300999", 1, 0x5874, {0x30});
    T_ZUB_VQL_DEVICE &d = s.device(0, 0x1A);
    mirror(d, 0, 1, 0x1A, 0x10);
    // Group 0x77 belongs to neither remote array, so the list form has to show N/A as the remote
    // serial.
    mirror(d, 2, 2, 0x123, 0x77);
    // This array keeps its zeroed level, date, counts and gatekeeper, which covers how the forms
    // print unset values: 0000, 0000-00-00 and an empty name. The reference a must not be used
    // from here on.
    s.add("000190102345");
    s.remote(1, "000187900123", 0, 0x5874, {0x10});
    s.remote(1, "000190300999", 1, 0x5874, {0x31});
    mirror(s.device(1, 0x1A), 0, 2, 0x1A, 0x10);
    return s;
}

// The two paths of 0x1A on the first array stand on either side of the second array's path, so the
// list form must gather rows by array while keeping list order within each. Device 0xF0 has no
// record in the summary and must yield no row.
List two_arrays_list()
{
    List l;
    l.add("/dev/rdsk/c2t1d26s2", "000187900123", 0x1A);
    l.add("/dev/rdsk/c6t1d26s2", "000190102345", 0x1A);
    l.add("/dev/rdsk/c3t1d26s2", "000187900123", 0x1A);
    l.add("/dev/rdsk/c2t1d0s2", "000187900123", 0xF0);
    return l;
}

TEST(VqlReport, Ping)
{
    init_library();
    const std::string head = "       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n";
    Summary s = two_arrays();
    // Duplicates collapse to one line. 000190102345 is both a local array and a remote of the
    // first one and shows as Local; 000190300999 is named by both arrays and shows once as Remote.
    EXPECT_EQ(print(nullptr, s.get(), INQ_VQL_PING), head +
                                                         "    000187900123 Local\n"
                                                         "    000190102345 Local\n"
                                                         "    000190300999 Remote\n"
                                                         "\n");
    Summary none;
    // An empty summary still prints the heading and the closing blank line, whereas the list form
    // prints nothing at all.
    EXPECT_EQ(print(nullptr, none.get(), INQ_VQL_PING), head + "\n");
}

TEST(VqlReport, List)
{
    init_library();
    Summary s = two_arrays();
    List l = two_arrays_list();
    // The first column is as wide as the longest path in the rows: /dev/rdsk/c2t1d26s2 has 19
    // characters, and Pdev plus 15 blanks fills the same width.
    const std::string W(19, '-'), S(19, ' ');
    auto heading = [&](const char *serial) {
        return std::string("\nZelmorant ID: ") + serial + "\n\n" + "\n" + "          Local Device View  \n" + W +
               "------------------------------\n" + S + "  Zel         VQL   \n" + "Pdev" + std::string(15, ' ') +
               "  Dev   RDev  Typ:G   Remote SID \n" + W + "  ----  ----  -----  ------------\n";
    };
    // Each path repeats all mirrors of its device, so two paths with two mirrors give four rows
    // for the first array.
    const std::string want = heading("000187900123") +
                             "/dev/rdsk/c2t1d26s2  001A  001A  R1:10  000190102345\n"
                             "/dev/rdsk/c2t1d26s2  001A  0123  R2:77  N/A\n"
                             "/dev/rdsk/c3t1d26s2  001A  001A  R1:10  000190102345\n"
                             "/dev/rdsk/c3t1d26s2  001A  0123  R2:77  N/A\n" +
                             heading("000190102345") + "/dev/rdsk/c6t1d26s2  001A  001A  R2:10  000187900123\n";
    EXPECT_EQ(print(l.get(), s.get(), INQ_VQL_LIST), want);

    // A group leads to the first remote array that lists it.
    s.devices[0][0].mirrors[2].group = 0x30;
    // get() runs again here, but the changed group lives in the device record itself and is kept.
    // Group 0x30 is so far listed by the second remote alone.
    std::string got = print(l.get(), s.get(), INQ_VQL_LIST);
    EXPECT_NE(got.find("/dev/rdsk/c2t1d26s2  001A  0123  R2:30  000190300999\n"), std::string::npos) << got;
    // Now both remotes list 0x30, and the answer must move to the earlier one. The overwritten
    // entry was group 3, which no mirror uses.
    s.remotes[0][0].vql_groups[3] = 0x30;
    got = print(l.get(), s.get(), INQ_VQL_LIST);
    EXPECT_NE(got.find("/dev/rdsk/c2t1d26s2  001A  0123  R2:30  000190102345\n"), std::string::npos) << got;

    // Without devices of the maker nothing is printed.
    Summary none;
    EXPECT_EQ(print(l.get(), none.get(), INQ_VQL_LIST), "");
}

TEST(VqlReport, Raw)
{
    init_library();
    Summary s = two_arrays();
    std::string groups;
    for (int g = 0; g < 21; ++g) {
        // The break comes before the 21st group (g = 20), not after the 20th, so a remote with
        // exactly 20 groups would get no empty row. Every group keeps its comma, even the last in
        // a row.
        if (g == 20)
            groups += "\n" + B66;
        char t[8];
        std::snprintf(t, sizeof t, "%02X,", g);
        groups += t;
    }
    const std::string want =
        "\n" + D66 + "\n" +
        "  LOCAL_ZELM:           000187900123  ucode:5874  ucode_date=2012-11-30    devices=0005     "
        "vql_devices=0004   GK=/dev/rdsk/c2t1d0s2\n"
        "      Remote Zelms.....\n"
        "          REMOTE_ZELM:  000190102345  ucode=22643  ID=00    groups=" +
        groups +
        "\n"
        "          REMOTE_ZELM:  000190300999  ucode=22644  ID=01    groups=30,\n"
        "      VQL Devices (seen by this host).....\n"
        "          001A     M0 rdev-001A R1:10           M2 rdev-0123 R2:77         \n" +
        "\n" + D66 + "\n" +
        "  LOCAL_ZELM:           000190102345  ucode:0000  ucode_date=0000-00-00    devices=0000     "
        "vql_devices=0000   GK=\n"
        "      Remote Zelms.....\n"
        "          REMOTE_ZELM:  000187900123  ucode=22644  ID=00    groups=10,\n"
        "          REMOTE_ZELM:  000190300999  ucode=22644  ID=01    groups=31,\n"
        "      VQL Devices (seen by this host).....\n"
        "          001A     M0 rdev-001A R2:10         \n";
    EXPECT_EQ(print(nullptr, s.get(), INQ_VQL_RAW), want);
}

// xmllint's verdict and the root element's name.
std::string xmllint_root(const std::string &doc)
{
    char path[] = "/tmp/vqlxmlXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
    close(fd);
    // The second xmllint runs just when the first accepts the document, so a malformed one returns
    // the parser's messages instead of a root name and the caller's comparison shows them.
    const std::string cmd = std::string("xmllint --noout ") + path + " 2>&1 && xmllint --xpath 'name(/*)' " + path;
    std::string out;
    // If the command cannot be started, the result stays empty and matches no expected name.
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    unlink(path);
    // The query's output ends in a newline, which would spoil an exact comparison with the root
    // name.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The report carries at most 15 characters of each uname field, so a release of 20 characters is
// expected cut to its first 15.
std::string uname_value(const char *v) { return std::string(v).substr(0, 15); }

TEST(VqlReport, XmlFormEscapesDeviceTexts)
{
    init_library();
    Summary s = two_arrays();
    // Nine groups: two lines of groups (8 and 1).
    s.remotes[0][0].vql_group_count = 9;
    // With nine groups left, 0x10 is no longer among those counted for the first remote. The XML
    // mirrors carry no remote serial, so their expected text is unaffected.
    List l = two_arrays_list();
    // Holds all five characters that XML needs escaped. The other path of the same device keeps
    // its plain name, so both cases appear in one document.
    std::snprintf(l.owned[0]->dev_name, sizeof l.owned[0]->dev_name, "/dev/rdsk/a&b<c>\"d'");
    std::snprintf(s.zelms[0].gatekeeper, sizeof s.zelms[0].gatekeeper, "/dev/rdsk/g&k");
    const std::string doc = print(l.get(), s.get(), INQ_VQL_XML);

    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    std::string groups;
    for (int g = 0; g < 9; ++g) {
        // Breaks fall before g = 0 and g = 8. Unlike the raw form, the first group also starts on
        // a new line, and a single group gets its own row too.
        if (g % 8 == 0)
            groups += "\n" + B30;
        char t[40];
        std::snprintf(t, sizeof t, "<vql_group>%02X</vql_group>", g);
        groups += t;
    }
    const std::string m0 = " <Mirror> <mir_num>0</mir_num> <r_dev>001A</r_dev> <group>10</group> <type>R1</type> </Mirror>  ";
    const std::string m2 = " <Mirror> <mir_num>2</mir_num> <r_dev>0123</r_dev> <group>77</group> <type>R2</type> </Mirror>  ";
    const std::string mb = " <Mirror> <mir_num>0</mir_num> <r_dev>001A</r_dev> <group>10</group> <type>R2</type> </Mirror>  ";
    const std::string want =
        std::string("  <QRV_VQL_Scan>\n") + "    <Environment>\n" +
        "       <this_xml_display_rev>1.000</this_xml_display_rev>\n" + "       <Date_Of_Scan>DATE</Date_Of_Scan>\n" +
        "       <Inquiry_Rev>Inquiry utility, Version V7.5.1.0 (Edit Level: 1655) </Inquiry_Rev>\n" +
        "       <os_type>" + uname_value(u.sysname) + "</os_type>\n" + "       <nodename>" +
        uname_value(u.nodename) + "</nodename>\n" + "       <release>" + uname_value(u.release) + "</release>\n" +
        "       <version>" + uname_value(u.version) + "</version>\n" + "       <machine>" +
        uname_value(u.machine) + "</machine>\n" + "    </Environment>\n" + "  <Zelmorant>\n" + "    <Zelm_Info>\n" +
        "      <zelid>000187900123</zelid>\n" + "      <gatekeeper>/dev/rdsk/g&amp;k</gatekeeper>\n" +
        "      <microcode_version>5874</microcode_version>\n" + "      <microcode_date>2012-11-30</microcode_date>\n" +
        "      <mapped_device_count>5</mapped_device_count>\n" +
        "      <mapped_vql_device_count>4</mapped_vql_device_count>\n" + "    </Zelm_Info>\n" +
        "      <Remote_Zelm>  <remote_zelid>000190102345</remote_zelid>  " +
        "   <microcode_version>22643</microcode_version> " + groups + "</Remote_Zelm>\n" +
        "      <Remote_Zelm>  <remote_zelid>000190300999</remote_zelid>  " +
        "   <microcode_version>22644</microcode_version> " + "\n" + B30 + "<vql_group>30</vql_group>" +
        "</Remote_Zelm>\n" +
        "      <Remote_Dev> <dev_name>/dev/rdsk/a&amp;b&lt;c&gt;&quot;d&apos;</dev_name>  <dev>001A</dev> " + m0 +
        m2 + "      </Remote_Dev>\n" + "      <Remote_Dev> <dev_name>/dev/rdsk/c3t1d26s2</dev_name>  <dev>001A</dev> " +
        m0 + m2 + "      </Remote_Dev>\n" + "  </Zelmorant>\n" + "  <Zelmorant>\n" + "    <Zelm_Info>\n" +
        "      <zelid>000190102345</zelid>\n" + "      <gatekeeper></gatekeeper>\n" +
        "      <microcode_version>0000</microcode_version>\n" + "      <microcode_date>0000-00-00</microcode_date>\n" +
        "      <mapped_device_count>0</mapped_device_count>\n" +
        "      <mapped_vql_device_count>0</mapped_vql_device_count>\n" + "    </Zelm_Info>\n" +
        "      <Remote_Zelm>  <remote_zelid>000187900123</remote_zelid>  " +
        "   <microcode_version>22644</microcode_version> " + "\n" + B30 + "<vql_group>10</vql_group>" +
        "</Remote_Zelm>\n" + "      <Remote_Zelm>  <remote_zelid>000190300999</remote_zelid>  " +
        "   <microcode_version>22644</microcode_version> " + "\n" + B30 + "<vql_group>31</vql_group>" +
        "</Remote_Zelm>\n" + "      <Remote_Dev> <dev_name>/dev/rdsk/c6t1d26s2</dev_name>  <dev>001A</dev> " + mb +
        "      </Remote_Dev>\n" + "  </Zelmorant>\n" + "  </QRV_VQL_Scan>\n";
    // The scan time as "%02d/%02d/%04d %02d:%02d:%02d.%03d", masked for the comparison.
    std::string masked = doc;
    // The scan time changes from run to run, so its shape is checked first and its text then
    // replaced by DATE, as in the expected document.
    const size_t open = masked.find("<Date_Of_Scan>"), close = masked.find("</Date_Of_Scan>");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << doc;
    // 14 is the length of the opening tag <Date_Of_Scan>, so this cuts out just the text between
    // the tags.
    const std::string when = masked.substr(open + 14, close - open - 14);
    const std::string shape = "99/99/9999 99:99:99.999";
    // Must stop the test on a mismatch, since the loop below indexes both strings by the length of
    // shape. A 9 in shape stands for any digit; other characters must match exactly.
    ASSERT_EQ(when.size(), shape.size()) << when;
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == '9' ? isdigit(static_cast<unsigned char>(when[i])) != 0 : when[i] == shape[i]) << when;
    masked.replace(open + 14, when.size(), "DATE");
    EXPECT_EQ(masked, want);
    // Parses the untouched document, so the real scan time and the escaped names go through
    // xmllint as well.
    EXPECT_EQ(xmllint_root(doc), "QRV_VQL_Scan");

    Summary none;
    // With no arrays the XML form still prints its envelope, so a reader gets a valid document
    // without a Zelmorant element.
    const std::string empty = print(l.get(), none.get(), INQ_VQL_XML);
    EXPECT_EQ(xmllint_root(empty), "QRV_VQL_Scan");
    EXPECT_EQ(empty.find("<Zelmorant>"), std::string::npos);
}

TEST(VqlReport, BadFormAndFailedGather)
{
    init_library();
    List l = two_arrays_list();
    {
        Capture cap(0);
        testing::internal::CaptureStderr();
        // An unknown form still returns 0; the error shows on stderr alone, with no report text.
        EXPECT_EQ(do_vql_query(l.get(), 4), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Internal Error: Bad display option\n");
        EXPECT_EQ(cap.text(), "");
    }
    {
        // The list handed to the hook holds nothing but its terminating null.
        static const char *none[] = {nullptr};
        Capture cap(0);
        testing::internal::CaptureStderr();
        int rc;
        {
            HookArmed hook(none);
            rc = do_vql_query(l.get(), INQ_VQL_PING);
        }
        // The caller sees a plain -1, while the gatherer's own result, -114, appears in the
        // message.
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Attempt to gather QRV specific VQL data failed with result=-114\n");
        EXPECT_EQ(cap.text(), "");
    }
}

// ---- the whole road: simulated arrays, gatherer, report ----

std::string report(Site &site, int form)
{
    Capture cap(0);
    EXPECT_EQ(do_vql_query(site.list(), form), 0);
    return cap.text();
}

TEST(VqlReportEndToEnd, DemoArraysAtEitherLevel)
{
    // Both arrays at 0x5873 (classic pair states), then both at 0x5874.
    struct Out {
        std::string ping, list, raw, xml;
    };
    std::vector<std::string> outs;
    for (uint16_t level : {uint16_t{0x5873}, uint16_t{0x5874}}) {
        // The text leaves the body through this file instead of a captured variable. The name is
        // fixed before the body starts, so writer and reader agree on it, and the level keeps the
        // rounds apart: 0x5873 gives the suffix _22643.
        std::string path = "/tmp/vql_e2e_" + std::to_string(getpid()) + "_" + std::to_string(level);
        RUN_IN_IPC_NAMESPACE([&] {
            simcore::VqlSetup setup = demo_setup(level, level);
            // The third array follows the level of the other two, so that no level in the reports
            // escapes the masking below and makes the rounds differ.
            setup.arrays[2].ucode_level = level;
            Site site(setup, demo_devices());
            const std::string ping = report(site, INQ_VQL_PING);
            EXPECT_EQ(ping, "       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n"
                            "    000187900123 Local\n"
                            "    000190102345 Local\n"
                            "    000190300999 Remote\n"
                            "\n");
            const std::string list = report(site, INQ_VQL_LIST);
            // Rows in list order (the gatherer sorted it): both paths of 0x1A.
            for (const char *row : {"/dev/rdsk/c2t1d26s2  001A  001A  R1:10  000190102345\n",
                                    "/dev/rdsk/c3t1d26s2  001A  001A  R1:10  000190102345\n",
                                    "/dev/rdsk/c2t1d27s2  001B  002B  R1:10  000190102345\n",
                                    "/dev/rdsk/c2t1d28s2  001C  003C  R1:03  000190300999\n",
                                    "/dev/rdsk/c6t1d26s2  001A  001A  R2:10  000187900123\n",
                                    "/dev/rdsk/c6t1d43s2  002B  001B  R2:10  000187900123\n"})
                EXPECT_NE(list.find(row), std::string::npos) << row << list;
            const std::string raw = report(site, INQ_VQL_RAW);
            // The gatekeeper: the array's first device in list order (all can serve).
            std::string gk;
            // Read after the reports have run, because the gatherer's sorting decides which device
            // comes first.
            T_ZUB_ARRAY_LIST *sorted = site.current();
            for (int i = 0; i < sorted->count && gk.empty(); ++i) {
                const auto *d = static_cast<const T_ZUB_DEVICE *>(sorted->records[i]);
                if (std::strcmp(d->zelm_serial_, "000187900123") == 0)
                    gk = d->dev_name;
            }
            char local[200];
            std::snprintf(local, sizeof local,
                          "  LOCAL_ZELM:           000187900123  ucode:%04X  ucode_date=2011-03-18    devices=0005     "
                          "vql_devices=0004   GK=%s\n",
                          level, gk.c_str());
            EXPECT_NE(raw.find(local), std::string::npos) << raw;
            // Same level, but in decimal this time: 0x5873 is looked for as 22643 here and as 5873
            // in the local line above.
            std::snprintf(local, sizeof local,
                          "          REMOTE_ZELM:  000190102345  ucode=%04d  ID=00    groups=10,\n", level);
            EXPECT_NE(raw.find(local), std::string::npos) << raw;
            // This device has its mirror in slot 1 alone, so the line starts at M1 with nothing
            // printed for slot 0.
            EXPECT_NE(raw.find("          001C     M1 rdev-003C R1:03         \n"), std::string::npos) << raw;
            const std::string xml = report(site, INQ_VQL_XML);
            EXPECT_EQ(xmllint_root(xml), "QRV_VQL_Scan");
            // The XML text stays out of the comparison because it contains the scan time. The
            // temporary stream closes at the end of this statement, so the file is complete when
            // the body ends.
            std::ofstream(path) << ping << list << raw;
        });
        // If the body never wrote the file, this reads as empty text, which the check after the
        // loop catches.
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        unlink(path.c_str());
        std::string text = ss.str();
        // The levels themselves differ; everything else is the same report.
        char hex[8], dec[8];
        // Both spellings are needed, since local lines give the level in hex and remote lines in
        // decimal. The replacement LVL contains neither, so the search below comes to an end.
        std::snprintf(hex, sizeof hex, "%04X", level);
        std::snprintf(dec, sizeof dec, "%04d", level);
        for (const std::string lv : {hex, dec})
            for (size_t at; (at = text.find(lv)) != std::string::npos;)
                text.replace(at, lv.size(), "LVL");
        outs.push_back(text);
    }
    ASSERT_EQ(outs.size(), 2u);
    // Without this, two rounds that produced nothing would compare equal and pass.
    EXPECT_FALSE(outs[0].empty());
    EXPECT_EQ(outs[0], outs[1]);
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
