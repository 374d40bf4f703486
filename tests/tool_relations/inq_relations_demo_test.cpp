// The HBA and iSCSI listings and the relation, WWN, mapping and identifier
// tables over the lists of the emulated demo host (sim/hosts/demo.json
// served by hostsim), built by the library as the tool builds them. The
// root gets the fake multipath library, the fake vendor HBA library with
// the adapter description below, and an iSCSI configuration.
//
// Expected texts come from the displays' formats, sim/hosts/demo.json, the
// descriptions below, and the maker's page 0x83 identifier layout (NAA
// 6, company 0x5A7C31, six BCD serial bytes, "ZEL", three device-number
// characters).

#if defined(HOSTSIM_PATH) && defined(DEMO_HOST) && defined(FAKEHBA_PATH) && defined(FAKEGLIM_PATH)

#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "plat/plat_root.h"
#include "relations_fixture.h"
#include "zub/zub_lists.h"

using namespace reltest;

namespace {

// Two adapters: the first with a fabric port reaching zelmA-01A by its host
// path and a port with nothing filled; the second reaching zelmA-01A's other
// path by its LUN identifier and bus/target/LUN only.
const char *const kHbaDescription = R"({
  "vendor": "Fake HBA Vendor", "version": "2.5",
  "adapters": [
    { "name": "com.fakehba-0", "manufacturer": "Fake HBA Vendor", "serial_number": "FH1000123",
      "model": "FH-2400", "node_wwn": "200000e08b000001", "firmware_version": "4.03.02",
      "driver_version": "2.1.5", "vendor_id": 4215,
      "ports": [
        { "node_wwn": "200000e08b000001", "port_wwn": "210000e08b000001", "fcid": "0x010200",
          "type": "NPORT", "state": "ONLINE", "speed": "4GBIT", "supported_speed": "4GBIT", "cos": 8,
          "supported_fc4": "0000010000000001", "active_fc4": "00000100",
          "os_device_name": "/devices/pci@0,0/pci1077,138@1/fp@0,0:devctl", "max_frame_size": 2048,
          "mappings": [
            { "os_device_name": "/dev/rdsk/c2t5006048452A5B8CDd26s2", "bus": 2, "target": 0, "lun": 26,
              "fcid": "0x010300", "node_wwn": "5006048000000001", "port_wwn": "5006048452a5b8cd",
              "fcp_lun": "001a000000000000" } ] },
        { "port_wwn": "210100e08b000001", "type": "LPORT", "state": "LINKDOWN",
          "speed": "NOT_NEGOTIATED", "max_frame_size": 2112 } ] },
    { "name": "com.fakehba-1", "node_wwn": "200000e08b0000aa",
      "ports": [
        { "node_wwn": "200000e08b0000aa", "port_wwn": "210000e08b0000aa", "fcid": "0x010500",
          "type": "NPORT", "state": "ONLINE", "speed": "8GBIT", "supported_speed": "8GBIT", "cos": 12,
          "max_frame_size": 2048,
          "mappings": [
            { "bus": 3, "target": 0, "lun": 26, "fcid": "0x010400", "node_wwn": "5006048000000001",
              "port_wwn": "5006048452a5b8d2", "fcp_lun": "001a000000000000",
              "luid": "0103001065a7c3100001879001235a454c303141" } ] } ] } ]
})";

// Two target addresses share one initiator name, vendor and version. The listing must turn them
// into two records that differ in the address alone.
const char *const kIscsiConf = "# iSCSI initiator configuration\n"
                               "initiator-name=\"iqn.1986-03.com.sun:01:demohost.4c3b1a2d\";\n"
                               "vendor-name=\"SUNW\";\n"
                               "iscsi-version=\"0\";\n"
                               "target-address=\"192.168.10.20:3260\",\"192.168.10.21:3260\";\n";

// Returns false when either file cannot be opened or a write fails. An empty source also counts as
// a failure, because inserting a stream buffer that yields no characters sets the fail bit on the
// output.
bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Replaces the file if it exists but creates no directories, so a missing parent directory makes
// it return false.
bool write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

// hostsim serving the demo host in a scratch root while it lives.
class DemoHost {
public:
    // Brings the host up in a fixed order: scratch directory, hostsim, its ready line, the extra
    // files, then the environment and plat_reinit. An early return leaves ready_ false, and the
    // destructor copes with whatever was reached by then.
    DemoHost()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/inqrelXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        // Set only once the directory exists; the destructor takes an empty dir_ as nothing to
        // remove.
        dir_ = tmpl;
        const std::string root = dir_ + "/root";
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Empties the stdio buffers before the fork, so the child does not start with a copy of
        // output still pending in the parent.
        std::fflush(nullptr);
        // The child makes the pipe its standard output and becomes hostsim; if exec fails it
        // leaves through _exit, without running the test program's exit handlers. The parent must
        // close its own write end, or the read loop would never see end of file when the child
        // dies early.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", root.c_str(), DEMO_HOST, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // hostsim prints one line once every node is served.
        char c;
        // Read one byte at a time up to the newline or end of file. A failed fork or exec gives an
        // empty line, which then fails the "ready" test below instead of blocking.
        std::string line;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        ::mkdir((root + "/usr").c_str(), 0755);
        ::mkdir((root + "/usr/lib").c_str(), 0755);
        ::mkdir((root + "/.plat").c_str(), 0755);
        // The chain stops at the first failure, so ready_ is true only if hostsim reported ready
        // and every file is in place. The etc directory is not created here: it must already exist
        // under the root, or the two writes into it fail.
        ready_ = line.find("ready") != std::string::npos &&
                 copy_file(FAKEGLIM_PATH, root + "/usr/lib/libglimpn.so") &&
                 copy_file(FAKEHBA_PATH, root + "/usr/lib/libfakehba.so") &&
                 write_file(root + "/etc/hba.conf", "com.fakehba\t/usr/lib/libfakehba.so\n") &&
                 write_file(root + "/.plat/hba.json", kHbaDescription) &&
                 write_file(root + "/etc/iscsi.conf", kIscsiConf);
        ::unsetenv("FAKEHBA_DESC");
        ::unsetenv("ZUB_SNIA_USE_HBA_API_LIBRARY");
        ::setenv("PLAT_HOST_ROOT", root.c_str(), 1);
        // Called after PLAT_HOST_ROOT is set, so that the new root is in the environment when the
        // platform layer starts again.
        plat_reinit();
    }
    // Undoes the constructor: the server is stopped first, then the root setting is dropped, and
    // the directory goes last, when nothing serves from it any more.
    ~DemoHost()
    {
        // The guard matters: pid_ is -1 if no child was started, and kill with -1 would signal
        // every process the user is allowed to signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting reaps the child and holds back the removal below until hostsim has really
            // ended.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::unsetenv("PLAT_HOST_ROOT");
        // Runs after the variable is removed, so later code does not keep a root that is about to
        // be deleted.
        plat_reinit();
        // FTW_DEPTH visits the contents before their directory, which remove() needs because it
        // deletes only empty directories. FTW_PHYS keeps symbolic links from being followed, so a
        // link is deleted and its target stays.
        if (!dir_.empty())
            ::nftw(dir_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); },
                   16, FTW_DEPTH | FTW_PHYS);
    }
    bool ready() const { return ready_; }

private:
    // Empty until the scratch directory has been created.
    std::string dir_;
    // -1 until the fork; only a positive value is signalled and waited for.
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The rows of a table by their device path (the text before the first " " or ":").
std::map<std::string, std::string> rows_by_path(const std::string &text)
{
    // If a path occurs twice, the later row wins. Looking up a missing path with [] adds an empty
    // string, so a comparison with an expected row fails cleanly, but it also raises size().
    std::map<std::string, std::string> out;
    for (const std::string &l : lines(text)) {
        // rfind with position 0 tests the start of the line only; rules, headings and blank lines
        // are dropped here.
        if (l.rfind("/dev/", 0) != 0)
            continue;
        // The value is the whole line, padding included, so tests can compare columns. With no
        // blank or colon in the line, the whole line becomes the key.
        out[l.substr(0, l.find_first_of(" :"))] = l;
    }
    return out;
}

// Two upper-case digits per byte, without separators. A length of 0 gives an empty string, which
// the WWN test rules out explicitly.
std::string hex(const unsigned char *b, size_t n)
{
    std::string s;
    char t[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, "%02X", b[i]);
        s += t;
    }
    return s;
}

// The maker's device identifier as page 0x83 carries it, in hex.
std::string zelm_wwn(const std::string &serial12, const std::string &devnum3)
{
    // Always 32 digits for a 12-digit serial and a 3-character number: 8 + 12 + 6 + 6. Serial
    // 000187900123 with 01A gives 65A7C3100001879001235A454C303141, the same 16 bytes that follow
    // the 01030010 header in the luid of the adapter description.
    std::string s = "65A7C310" + serial12 + "5A454C";
    // The device number goes in as character codes, not as a value: 01A becomes 30 31 41.
    for (char c : devnum3) {
        char t[3];
        std::snprintf(t, sizeof t, "%02X", static_cast<unsigned char>(c));
        s += t;
    }
    return s;
}

// One emulated host and one library initialisation serve the whole suite, while each test builds
// and destroys its own lists. Tests must therefore leave the host's files and environment as they
// found them.
class DemoRelations : public ::testing::Test {
protected:
    // The host comes first because its constructor sets the root that the library is to work in.
    // If it is not ready, initialisation is skipped and SetUp reports the failure for each test.
    static void SetUpTestSuite()
    {
        host_ = new DemoHost();
        if (!host_->ready())
            return;
        int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test", "test");
        // Both 0 and 1 are accepted as a successful start.
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
    }
    // Deleting the host stops hostsim and removes the scratch root, so no list may be used after
    // this point.
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests need not check the
    // host themselves.
    void SetUp() override { ASSERT_TRUE(host_ != nullptr && host_->ready()) << "the demo host did not start"; }

    // A device list as the tool builds it, with identifier kind ident.
    struct Devices {
        T_ZUB_ARRAY_LIST list{};
        // Kept beside the list because the displays receive the same options the list was built
        // with.
        t_zub_devicelist_options dlo{};
        explicit Devices(uint16_t ident = 0)
        {
            // The flag does not reduce the list to the maker's devices here: the tests below also
            // expect rows for other vendors' disks.
            dlo.qrv_devices_only = 1;
            dlo.dev_ident_type = ident;
            // A fatal assertion cannot be used in a constructor, so a failure is only recorded and
            // the test goes on with whatever the list holds.
            EXPECT_EQ(ZUB_CreateDeviceList(&list, &dlo), 0);
        }
        ~Devices() { ZUB_DestroyDeviceList(&list, nullptr); }
        // Linear search by exact path that passes over null entries and returns nullptr when
        // nothing matches. The pointer belongs to the list and ends with it.
        const T_ZUB_DEVICE *find(const std::string &path) const
        {
            for (int i = 0; i < list.count; ++i) {
                auto *d = static_cast<const T_ZUB_DEVICE *>(list.records[i]);
                if (d != nullptr && path == d->dev_name)
                    return d;
            }
            return nullptr;
        }
    };

    // Expects a return of 0 and gives back what was printed. opts is passed by reference, so a
    // test can change a switch and display the same list again.
    std::string display(DisplayFn fn, Devices &d, T_INQUIRY_OPTIONS &opts)
    {
        Capture cap;
        EXPECT_EQ(fn(&d.list, &d.dlo, &opts), 0);
        return cap.text();
    }

    static DemoHost *host_;
};

DemoHost *DemoRelations::host_ = nullptr;

// Two paths to the same LUN through different controllers, then the multipath pseudo device and
// the volume manager's node above them. All four must show the same WWN.
const char *const kC2 = "/dev/rdsk/c2t5006048452A5B8CDd26s2";
const char *const kC3 = "/dev/rdsk/c3t5006048452A5B8D2d26s2";
const char *const kPseudo0 = "/dev/rdsk/qrvglimm0c";
const char *const kVx = "/dev/vx/rdmp/zelm0_1a";

// The listing that kHbaDescription must produce. Two tests use it, for the plain listing and for
// the text in front of the mapping table, so a change to the description has to be followed here
// once.
std::string expected_hba_listing()
{
    const std::string zero_fc4(64, '0');
    std::string w;
    w += dashes(51) + "\n";
    w += hba_line("HBA name: ", "com.fakehba-0");
    w += hba_line("host WWN: ", "200000E08B000001");
    w += hba_line("vendor name: ", "Fake HBA Vendor");
    w += hba_line("model: ", "FH-2400");
    w += hba_line("firmware version: ", "4.03.02");
    w += hba_line("driver version: ", "2.1.5");
    w += hba_line("serial number: ", "FH1000123");
    // The description gives the vendor id in decimal: 4215 is 0x1077.
    w += pad("vendor code: ", 20) + "0x" + pad("1077", 40) + "\n";
    w += pad("HBA type: ", 20) + pad("Fibre Channel", 20) + "\n";
    w += pad("port count: ", 20) + "2\n";
    w += "    \nport number:                 1\n";
    w += port_line("node WWN: ", "200000E08B000001");
    w += port_line("port WWN: ", "210000E08B000001");
    w += port_line("Port OS name: ", "/devices/pci@0,0/pci1077,138@1/fp@0,0:devctl");
    w += port_line("port type: ", "NPORT");
    w += port_line("port speed: ", "4GBIT");
    w += port_line("supported speed: ", "4GBIT");
    w += "    " + pad("port state: ", 30) + "ONLINE\n";
    w += "    " + pad("port FCID: ", 30) + "0x10200\n";
    w += "    " + pad("port supported COS: ", 30) + "0x00000008\n";
    // The description gives only the first 8 bytes, 16 digits; 48 zeros fill the map up to 64. The
    // active map has 8 digits and takes 56 zeros.
    w += "    " + pad("port supported FC4 types: ", 30) + "0x0000010000000001" + std::string(48, '0') + "\n";
    w += "    " + pad("port active FC4 types: ", 30) + "0x00000100" + std::string(56, '0') + "\n";
    w += "    " + pad("max frame size: ", 30) + "2048\n";
    w += "    \nport number:                 2\n";
    // Missing entries do not all look alike: an absent node WWN prints as sixteen zeros, while an
    // absent OS name prints as Unknown.
    w += port_line("node WWN: ", "0000000000000000");
    w += port_line("port WWN: ", "210100E08B000001");
    w += port_line("Port OS name: ", "Unknown");
    w += port_line("port type: ", "LPORT");
    w += port_line("port speed: ", "NOT NEGOTIATED");
    w += port_line("supported speed: ", "UNKNOWN");
    w += "    " + pad("port state: ", 30) + "LINKDOWN\n";
    w += "    " + pad("port FCID: ", 30) + "0x0\n";
    w += "    " + pad("port supported COS: ", 30) + "0x00000000\n";
    w += "    " + pad("port supported FC4 types: ", 30) + "0x" + zero_fc4 + "\n";
    w += "    " + pad("port active FC4 types: ", 30) + "0x" + zero_fc4 + "\n";
    w += "    " + pad("max frame size: ", 30) + "2112\n";
    w += dashes(51) + "\n";
    w += hba_line("HBA name: ", "com.fakehba-1");
    w += hba_line("host WWN: ", "200000E08B0000AA");
    for (const char *label :
         {"vendor name: ", "model: ", "firmware version: ", "driver version: ", "serial number: "})
        w += hba_line(label, "Unknown");
    // Without a vendor_id the code is 0, and it prints as a single digit padded to 40.
    w += pad("vendor code: ", 20) + "0x" + pad("0", 40) + "\n";
    w += pad("HBA type: ", 20) + pad("Fibre Channel", 20) + "\n";
    w += pad("port count: ", 20) + "1\n";
    w += "    \nport number:                 1\n";
    w += port_line("node WWN: ", "200000E08B0000AA");
    w += port_line("port WWN: ", "210000E08B0000AA");
    w += port_line("Port OS name: ", "Unknown");
    w += port_line("port type: ", "NPORT");
    w += port_line("port speed: ", "8GBIT");
    w += port_line("supported speed: ", "8GBIT");
    w += "    " + pad("port state: ", 30) + "ONLINE\n";
    w += "    " + pad("port FCID: ", 30) + "0x10500\n";
    // COS 12 is c in lower-case hex, filled to eight digits.
    w += "    " + pad("port supported COS: ", 30) + "0x0000000c\n";
    w += "    " + pad("port supported FC4 types: ", 30) + "0x" + zero_fc4 + "\n";
    w += "    " + pad("port active FC4 types: ", 30) + "0x" + zero_fc4 + "\n";
    w += "    " + pad("max frame size: ", 30) + "2048\n";
    w += "\n\n";
    return w;
}

// "-hba": the driver's HBA-list options without switches.
TEST_F(DemoRelations, HbaListing)
{
    T_ZUB_ARRAY_LIST hbas{};
    T_ZUB_HBA_LIST_OPTIONS hbo{};
    ASSERT_EQ(ZUB_CreateHBAList(&hbas, &hbo, nullptr), 0);
    T_INQUIRY_OPTIONS opts{};
    opts.hba_list = 1;
    opts.display_mode = 13;
    // Only the HBA list and the option structs are filled in; the listing must work with no device
    // list.
    T_INQ_REPORT report = {nullptr, &hbas, nullptr, nullptr, &hbo, &opts};
    std::string text;
    {
        // The capture ends with this block, so a failed comparison below writes its message to the
        // real output.
        Capture cap;
        EXPECT_EQ(inq_hba_report(&report), 0);
        text = cap.text();
    }
    EXPECT_EQ(text, expected_hba_listing());
    ZUB_DestroyHBAList(&hbas);
}

TEST_F(DemoRelations, IscsiListing)
{
    T_ZUB_ARRAY_LIST iscsi{};
    T_ZUB_HBA_LIST_OPTIONS hbo{};
    ASSERT_EQ(ZUB_CreateISCSIList(&iscsi, &hbo), 0);
    std::string text;
    {
        Capture cap;
        EXPECT_EQ(do_iscsi_display(&iscsi), 0);
        text = cap.text();
    }
    std::string want;
    // One block per configured address, in the order of the configuration; the other lines repeat
    // unchanged.
    for (const char *address : {"192.168.10.20:3260", "192.168.10.21:3260"}) {
        want += dashes(51) + "\n";
        want += pad("Initiator name: ", 20) + pad("iqn.1986-03.com.sun:01:demohost.4c3b1a2d", 255) + "\n";
        want += pad("vendor name: ", 20) + pad("SUNW", 20) + "\n";
        want += pad("iscsi version: ", 20) + pad("0", 20) + "\n";
        want += pad("Target address: ", 20) + pad(address, 64) + "\n";
    }
    want += "\n\n";
    EXPECT_EQ(text, want);
    ZUB_DestroyISCSIList(&iscsi);
}

// "-mapinfo": the HBA list with target mappings (HBA API only), then the
// device list; the HBA listing, then the mapping table.
TEST_F(DemoRelations, MappingTable)
{
    T_ZUB_ARRAY_LIST hbas{};
    T_ZUB_HBA_LIST_OPTIONS hbo{};
    hbo.hba_api_only = 1;
    // Asks for the target mappings as well. The adapter part of the output must still equal the
    // plain listing.
    hbo.target_mapping = ZUB_HBA_TARGET_MAPPING;
    ASSERT_EQ(ZUB_CreateHBAList(&hbas, &hbo, nullptr), 0);
    Devices d;
    T_INQUIRY_OPTIONS opts{};
    opts.mapinfo = 1;
    opts.display_mode = 24;
    T_INQ_REPORT report = {&d.list, &hbas, nullptr, &d.dlo, &hbo, &opts};
    std::string text;
    {
        Capture cap;
        EXPECT_EQ(inq_mapping_report(&report), 0);
        text = cap.text();
    }
    const std::string listing = expected_hba_listing();
    // Fatal on purpose: cutting the text at listing.size() makes sense only if the listing is
    // really there, and substr throws if the text is shorter.
    ASSERT_EQ(text.substr(0, listing.size()), listing);
    const std::vector<std::string> table = lines(text.substr(listing.size()));
    ASSERT_GE(table.size(), 4u);
    EXPECT_EQ(table[0], dashes(152));
    EXPECT_EQ(table[1], "RAW                                             ARRAY             ");
    EXPECT_EQ(table[3], dashes(152));

    // The target column is fixed at 0, as both mappings in the description have target 0. The path
    // is padded to 20, so longer paths push the other columns right, while the pseudo device's 20
    // characters fit exactly.
    auto row = [](const char *path, int bus, int lun, const char *hba_wwn, const char *target_wwn,
                  const char *parent) {
        return pad(path, 20) + ":QRV     :ZELMORANT :5874 :" + pad("000187900123", 16) + ":" + pad(" 8839200", 10) +
               ":" + pad(std::to_string(bus), 5) + ":0    :" + pad(std::to_string(lun), 5) + ":" + pad(hba_wwn, 16) +
               "  :" + pad(target_wwn, 16) + " :" + pad(parent, 20);
    };
    std::map<std::string, std::string> rows = rows_by_path(text.substr(listing.size()));
    // Found by host path; Child of the multipath driver and of the volume
    // manager: the multipath partner is the parent device.
    EXPECT_EQ(rows[kC2], row(kC2, 2, 26, "210000E08B000001", "5006048452A5B8CD", kPseudo0));
    // Found by LUN identifier and bus/target/LUN on the other adapter.
    EXPECT_EQ(rows[kC3], row(kC3, 3, 26, "210000E08B0000AA", "5006048452A5B8D2", kPseudo0));
    // The same LUN through the pseudo device and the volume manager: not
    // mapped (other bus/target/LUN, other path), no Child relation.
    EXPECT_EQ(rows[kPseudo0], row(kPseudo0, 0, 0, "N/A", "N/A", "N/A"));
    EXPECT_EQ(rows[kVx], row(kVx, 0, 0, "N/A", "N/A", "N/A"));
    // Every device with inquiry data has a row, the maker's or not.
    EXPECT_EQ(rows.size(), static_cast<size_t>(d.list.count));
    // The path has 18 characters and is padded to 20, so the vendor column starts at 20. The
    // product name is cut to nine characters in this table.
    EXPECT_EQ(rows["/dev/rdsk/c0t0d0s2"].substr(20, 20), ":SEAGATE :ST373307L ");
    ZUB_DestroyHBAList(&hbas);
}

// "-parent": the multipath driver's, the OS's and the volume manager's relations.
TEST_F(DemoRelations, RelationTable)
{
    Devices d;
    T_INQUIRY_OPTIONS opts{};
    std::map<std::string, std::string> rows = rows_by_path(display(do_parent_display, d, opts));
    // Three pairs of relation and partner path: multipath driver, operating system, volume
    // manager. Where there is no relation, six dashes stand in the first half and blanks in the
    // second.
    auto row = [](const char *path, const char *mp, const char *mpp, const char *os, const char *osp, const char *vm,
                  const char *vmp) {
        return pad(path, 25) + " :  " + pad(mp, 16) + " : " + pad(mpp, 25) + "  :  " + pad(os, 16) + " : " +
               pad(osp, 25) + " : " + pad(vm, 16) + " : " + pad(vmp, 25);
    };
    const char *const c4660 = "/dev/rdsk/c2t5006048452A5B8CDd4660s2";
    // A parent row names one partner only: the pseudo device shows the first path, although both
    // paths name it as their parent.
    EXPECT_EQ(rows[kPseudo0], row(kPseudo0, "ZUB_DEV_PARENT", kC2, "------", "", "------", ""));
    EXPECT_EQ(rows[kC2], row(kC2, "ZUB_DEV_CHILD", kPseudo0, "ZUB_DEV_SIBLING", kC3, "ZUB_DEV_CHILD", kVx));
    EXPECT_EQ(rows[kC3], row(kC3, "ZUB_DEV_CHILD", kPseudo0, "ZUB_DEV_SIBLING", kC2, "ZUB_DEV_CHILD", kVx));
    EXPECT_EQ(rows[kVx], row(kVx, "------", "", "------", "", "ZUB_DEV_PARENT", kC2));
    EXPECT_EQ(rows["/dev/rdsk/qrvglimm1c"], row("/dev/rdsk/qrvglimm1c", "ZUB_DEV_PARENT", c4660, "------", "",
                                                "------", ""));
    // A LUN with a single path: it is a child of its pseudo device but has no sibling.
    EXPECT_EQ(rows[c4660], row(c4660, "ZUB_DEV_CHILD", "/dev/rdsk/qrvglimm1c", "------", "", "------", ""));
    EXPECT_EQ(rows["/dev/rdsk/c0t0d0s2"], row("/dev/rdsk/c0t0d0s2", "------", "", "ZUB_DEV_SIBLING",
                                              "/dev/global/rdsk/d1s2", "------", ""));

    // "-f_glimmark": the multipath driver's parents only.
    opts.f_glimmark = 1;
    // The same list is displayed again with only the switch changed. Two rows remain, matching the
    // two pseudo devices shown as multipath parents above.
    rows = rows_by_path(display(do_parent_display, d, opts));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.count(kPseudo0), 1u);
}

// "-wwn": the maker's device identifiers, the other vendors' records.
TEST_F(DemoRelations, WwnTable)
{
    Devices d;
    T_INQUIRY_OPTIONS opts{};
    const std::string text = display(do_wwn_display, d, opts);
    // Recomputes the width of the device column: the longest path in the list, at least 16, plus
    // 1. A longest path of 36 characters would give 37.
    int width = 0;
    for (int i = 0; i < d.list.count; ++i)
        width = std::max<int>(width, static_cast<int>(std::strlen(static_cast<T_ZUB_DEVICE *>(d.list.records[i])->dev_name)));
    width = std::max(width, 16) + 1;
    const std::vector<std::string> all = lines(text);
    ASSERT_GE(all.size(), 4u);
    // 59 is what follows the device column: 9 for the vendor, 17 for the product, 1 for the colon
    // and 32 for a 16-byte WWN in hex.
    EXPECT_EQ(all[1], dashes(width + 59));
    EXPECT_EQ(all[2], pad("DEVICE", width) + ":VEND    :PROD            :WWN ");

    std::map<std::string, std::string> rows = rows_by_path(text);
    auto zelm = [&](const char *path, const char *serial, const char *devnum) {
        return pad(path, width) + ":QRV     :ZELMORANT       :" + zelm_wwn(serial, devnum);
    };
    EXPECT_EQ(rows[kC2], zelm(kC2, "000187900123", "01A"));
    EXPECT_EQ(rows[kC3], zelm(kC3, "000187900123", "01A"));
    EXPECT_EQ(rows[kPseudo0], zelm(kPseudo0, "000187900123", "01A"));
    EXPECT_EQ(rows[kVx], zelm(kVx, "000187900123", "01A"));
    EXPECT_EQ(rows["/dev/rdsk/c2t5006048452A5B8CDd0s2"], zelm("/dev/rdsk/c2t5006048452A5B8CDd0s2", "000187900123", "0F0"));
    // Has the same device number 01A as the first rows but sits in another array, so only the
    // serial part of the identifier differs.
    EXPECT_EQ(rows["/dev/rdsk/c6t5006048ACB2E4F10d26s2"],
              zelm("/dev/rdsk/c6t5006048ACB2E4F10d26s2", "000190102345", "01A"));
    // Another vendor's disk: its NAA identifier through the generic record.
    for (const char *path : {"/dev/rdsk/c0t0d0s2", "/dev/global/rdsk/d1s2"})
        EXPECT_EQ(rows[path], pad(path, width) + ":SEAGATE :ST373307LSUN72G :5000C50012345678");
    // The midrange, appliance, HDS, Shark and NetApp LUNs: each family record's WWN.
    struct Family {
        // Each entry pairs a path with a function that reads the WWN from that family's own
        // record. The lambdas capture nothing and so convert to plain function pointers.
        const char *path;
        std::string (*wwn)(const T_ZUB_DEVICE *);
    } families[] = {
        {"/dev/rdsk/c3t5006016041E0A1B2d0s2", [](const T_ZUB_DEVICE *x) { return hex(x->jova->lun_wwn, 16); }},
        {"/dev/rdsk/c7t5000144047B0C1D2d3s2", [](const T_ZUB_DEVICE *x) { return hex(x->loomvex->lun_wwn, 16); }},
        {"/dev/rdsk/c4t50060E8004A5B600d0s2", [](const T_ZUB_DEVICE *x) { return hex(x->hds->wwn, x->hds->wwn_len); }},
        {"/dev/rdsk/c4t5005076300C09E5Fd2s2",
         [](const T_ZUB_DEVICE *x) { return hex(x->shark->wwn, x->shark->wwn_len); }},
        {"/dev/rdsk/c4t500A098187A3B1C2d1s2",
         [](const T_ZUB_DEVICE *x) { return hex(x->netapp->wwn, x->netapp->wwn_len); }},
    };
    for (const Family &f : families) {
        // The pointer is asserted before use because the family functions dereference it at once.
        const T_ZUB_DEVICE *dev = d.find(f.path);
        ASSERT_NE(dev, nullptr) << f.path;
        const std::string &r = rows[f.path];
        // The WWN starts at width + 27, behind the vendor and product columns. A missing row is an
        // empty string and stops here, before substr could throw.
        ASSERT_GT(r.size(), static_cast<size_t>(width + 27)) << f.path;
        // The expected value comes from the library's record, not from a literal: this checks that
        // the table prints what the list holds.
        EXPECT_EQ(r.substr(width + 27), f.wwn(dev)) << f.path;
        EXPECT_NE(f.wwn(dev), "") << f.path;
    }
}

// "-identifier nice_name": the maker's and the midrange devices, nice names.
TEST_F(DemoRelations, IdentifierTable)
{
    // The identifier kind is chosen when the list is built, so this test needs a list of its own.
    Devices d(ZUB_IDENT_NICE_NAME);
    T_INQUIRY_OPTIONS opts{};
    opts.f_qrv_or_jova = 1;
    const std::string text = display(do_identifier_display, d, opts);
    // Minimum widths of the two growing columns. The loop widens them over every record in the
    // list, including those the filter keeps out of the table.
    size_t dw = 8, iw = 11;
    for (int i = 0; i < d.list.count; ++i) {
        auto *x = static_cast<const T_ZUB_DEVICE *>(d.list.records[i]);
        dw = std::max(dw, std::strlen(x->dev_name));
        // A device may have no identifier, and strlen must not be given a null pointer.
        if (x->identifier != nullptr)
            iw = std::max(iw, std::strlen(x->identifier));
    }
    ++dw;
    ++iw;
    const std::vector<std::string> all = lines(text);
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0], "");
    // 28 is the fixed middle: 10 for the device number and 18 for the array ID, each with its
    // colon.
    EXPECT_EQ(all[1], dashes(dw + 28 + iw));
    EXPECT_EQ(all[2], pad("Device", dw) + ":Device # :Array ID         :Nice Name");
    EXPECT_EQ(all[3], dashes(dw + 28 + iw));
    EXPECT_EQ(all.back(), "");

    std::map<std::string, std::string> rows = rows_by_path(text);
    // Twelve paths of the maker's devices and the midrange LUN; not the others.
    EXPECT_EQ(rows.size(), 13u);
    // count() is used because [] would insert the missing path; the size is checked above, before
    // any lookup can add a row.
    EXPECT_EQ(rows.count("/dev/rdsk/c0t0d0s2"), 0u);
    // The device number has five digits here, and the nice name is that of the multipath device,
    // not of the path itself.
    EXPECT_EQ(rows[kC2], pad(kC2, dw) + ":0001A    :000187900123     :qrvglimm0c");
    EXPECT_EQ(rows[kVx], pad(kVx, dw) + ":0001A    :000187900123     :zelm0_1a");
    EXPECT_EQ(rows["/dev/rdsk/c2t5006048452A5B8CDd4660s2"],
              pad("/dev/rdsk/c2t5006048452A5B8CDd4660s2", dw) + ":01234    :000187900123     :qrvglimm1c");
    // This path takes its nice name from its own last component without the slice:
    // c6t5006048ACB2E4F10d0s2 loses its s2.
    EXPECT_EQ(rows["/dev/rdsk/c6t5006048ACB2E4F10d0s2"],
              pad("/dev/rdsk/c6t5006048ACB2E4F10d0s2", dw) + ":000F0    :000190102345     :c6t5006048ACB2E4F10d0");
    // The midrange LUN shows its number as 42, without the leading zeros of the maker's five-digit
    // form, and a longer array ID in the same column.
    EXPECT_EQ(rows["/dev/rdsk/c3t5006016041E0A1B2d0s2"],
              pad("/dev/rdsk/c3t5006016041E0A1B2d0s2", dw) + ":42       :APM00111000123   :c3t5006016041E0A1B2d0");
}

} // namespace

#endif
