// The built inquiry program on the demo host: the per-vendor reports and
// the VPD pages as the command line asks for them, standard output checked
// against texts built from the host description.
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <set>

#include "simcore/sim_models.h"
#include "vpd_demo_host.h"
#include "vpd_test_util.h"

#ifdef INQUIRY_PATH

using namespace vpdtest;
using json = nlohmann::json;

namespace {

// status stays -1 unless the child ended by a normal exit, so a failed fork or a death by signal
// can't pass a check for 0.
struct Outcome {
    int status = -1;
    std::string out, err, log;
};

// Gives two lowercase digits a byte, high half first, so 16 bytes become 32 digits and 0x5a
// becomes "5a".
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

// The page 83 tests expect this same text after the decode of either maker's device, with its
// closing empty line.
const std::string kLegend = "  Bytes 0-3:    NAA + Company ID + VSID-4-bits=0 \n"
                            "  Bytes 4-9:    Zelmorant cabinet S/N (BCD)      \n"
                            "  Bytes a-c:    Text string \"ZEL\"              \n"
                            "  Bytes d-f:    Zelmorant device number          \n\n";
// Four groups of eight digits, 16 bytes in all. The last group, 2a, is 42, the LUN that the vendor
// table shows as 00042.
const std::string kJovaWwn = std::string("65a7c311") + "00111000" + "00000000" + "0000002a";
const std::string kZelm01A = "/dev/rdsk/c2t5006048452A5B8CDd26s2";
const std::string kJovaLun = "/dev/rdsk/c3t5006016041E0A1B2d0s2";

// One host serves the whole suite, while every call of inquiry starts a new process, so tests
// share the host's state but none of the program's.
class InquiryOnDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The result of start() is only stored here. SetUp checks it before each test, and a fatal
        // failure there keeps the test body from running against a host that isn't up.
        host_ = new DemoServer;
        ready_ = host_->start();
        if (ready_)
            host_->use();
    }
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ready_) << "the demo host could not be served";
    }

    // inquiry with args in a scratch directory; standard output, standard error and ./inquiry.log.
    static Outcome inquiry(std::vector<std::string> args)
    {
        // The directory outlives a call, so mkdir may find it already there and its result is
        // ignored. The old inquiry.log is removed first, otherwise a run that writes no log would
        // seem to have written the previous one.
        const std::string cwd = host_->dir + "/cwd";
        ::mkdir(cwd.c_str(), 0700);
        ::unlink((cwd + "/inquiry.log").c_str());
        args.insert(args.begin(), "inquiry");
        std::vector<char *> argv;
        // argv points into the strings of args, so args must not be changed between this loop and
        // the execv.
        for (std::string &s : args)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        FILE *o = std::tmpfile();
        FILE *e = std::tmpfile();
        // Empties the stdio buffers before the fork, so the child doesn't start with a copy of
        // unwritten test output.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::fileno(o), 1);
            ::dup2(::fileno(e), 2);
            // Codes 122 and 121 show in Outcome::status whether chdir or execv failed. _exit ends
            // the child at once, so it can't run on as a second copy of the test program.
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(122);
            ::execv(INQUIRY_PATH, argv.data());
            ::_exit(121);
        }
        Outcome r;
        int st = 0;
        if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st))
            r.status = WEXITSTATUS(st);
        // Both streams are read only after waitpid has returned, when the child can write no more.
        r.out = read_all(o);
        r.err = read_all(e);
        std::fclose(o);
        std::fclose(e);
        r.log = read_text(cwd + "/inquiry.log");
        return r;
    }

    // Table column width: every described path is in the device list.
    static size_t width()
    {
        // The column is at least 10 wide, and otherwise two more than the longest path: a longest
        // path of 35 characters gives 37.
        size_t w = 8;
        for (const json &d : host_->desc["devices"])
            for (const json &p : d["paths"])
                w = std::max(w, p.get<std::string>().size());
        return w + 2;
    }
    // dash_count is the width of all columns to the right of the path. For the "-zel_wwn" table it
    // is 57: 15 for the serial, 10 for the device number and 32 for the WWN digits.
    static std::string head(size_t dash_count, const std::string &word, const std::string &titles)
    {
        const size_t w = width();
        return "\n" + dashes(w + dash_count) + pad(word, w) + titles + "\n" + dashes(w + dash_count);
    }
    // The rows of a table (after its head, before the closing empty line), sorted.
    static std::vector<std::string> rows(const std::string &out, const std::string &table_head)
    {
        // Without the expected head the result is empty, so the callers' comparison with the
        // described paths fails instead of reading some other table.
        std::vector<std::string> r;
        const size_t at = out.find(table_head);
        if (at == std::string::npos)
            return r;
        std::string rest = out.substr(at + table_head.size());
        size_t pos = 0;
        // Stops at an empty line, where the next newline sits at pos itself, or when no newline is
        // left. A last line without its newline is therefore not counted as a row.
        for (size_t nl; (nl = rest.find('\n', pos)) != std::string::npos && nl > pos; pos = nl + 1)
            r.push_back(rest.substr(pos, nl - pos));
        std::sort(r.begin(), r.end());
        return r;
    }

    static DemoServer *host_;
    static bool ready_;
};

DemoServer *InquiryOnDemo::host_ = nullptr;
bool InquiryOnDemo::ready_ = false;

TEST_F(InquiryOnDemo, ZelWwnListsEveryHighEndPath)
{
    const Outcome r = inquiry({"-no_header", "-zel_wwn"});
    EXPECT_EQ(r.status, 0);
    const std::string h = head(57, "Zelmorant Device", "Zelm Serial #  Device #  WWN               ");
    // The output has one more newline in front of the head, hence the extra 1 in the length
    // compared.
    ASSERT_EQ(r.out.compare(0, h.size() + 1, "\n" + h), 0) << r.out;
    std::vector<std::string> expected;
    for (const std::string &p : host_->described_paths("zelm")) {
        const json &d = *host_->described(p);
        const std::string serial = host_->array_of(d)["serial"];
        // devnum is hex text in the description: "1A" is 26, and "%05X" turns it back into 0001A
        // for the table.
        const uint32_t devnum = static_cast<uint32_t>(std::stoul(d["devnum"].get<std::string>(), nullptr, 16));
        const std::array<uint8_t, 16> wwn = simcore::zelm_device_wwn(serial, devnum);
        char num[16];
        std::snprintf(num, sizeof num, "%05X", devnum);
        expected.push_back(pad(p, width()) + pad(serial, 15) + pad(num, 10) + hex(wwn.data(), 16));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows(r.out, h), expected);
    // The first newline ends the last row and the second is the empty line that closes the table.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

TEST_F(InquiryOnDemo, MidrangeApplianceAndOtherVendorTables)
{
    // Both tables are compared whole, so a second row would fail the test. The columns after the
    // path take 17 + 3 + 16 + 9 characters and the WWN 32, which makes the 77 dashes. The LUN
    // column differs: decimal 00042 in one, 0x0003 in the other.
    const std::string titles = "Array Serial #   SP IP Address      LUN      WWN (all 32 hex digits required)";
    {
        const Outcome r = inquiry({"-no_header", "-jova_wwn"});
        EXPECT_EQ(r.out, "\n" + head(77, "Jovantis Device", titles) + pad(kJovaLun, width()) +
                             "APM00111000123   A  10.1.2.3        00042    " + kJovaWwn + "\n\n");
    }
    {
        const Outcome r = inquiry({"-no_header", "-quillar_wwn"});
        EXPECT_EQ(r.out, "\n" + head(77, "Quillar Device", titles) + pad("/dev/rdsk/c7t5000144047B0C1D2d3s2", width()) +
                             "QLR00220004567   B  10.1.2.9        0x0003   " + "65a7c312" + "00220004" + "00000000" +
                             "00000003" + "\n\n");
    }
    // row_start must fit each row of the family, directly after the padded path. Where it is
    // empty, only the path is checked.
    struct Family {
        const char *option, *type, *word, *titles;
        size_t dashes;
        std::string row_start;
    };
    // In the second entry the WWN is a fixed prefix of 8 digits followed by the serial's own
    // characters in hex: 'P' gives 50, and 12 characters give the other 24 digits.
    const Family families[] = {
        {"-hds_wwn", "hds", "HDS Device", "Array Serial #   WWN                                       Array Type", 69,
         pad("104890113", 16) + " 60060e80000028f90000000000000113"},
        {"-netapp_wwn", "netapp", "NETAPP Device", "Unit Serial #        WWN", 45,
         "P3OoG4WVLCH2 600a0980" + hex(reinterpret_cast<const uint8_t *>("P3OoG4WVLCH2"), 12)},
        {"-shark_wwn", "shark", "IBM Device", "Unit Serial #        WWN", 45, ""},
        {"-sw_wwn", "storageworks", "StorageWorks Device", "Controller ID   StorageWorks ID   WWN               ", 66, ""},
        {"-s80_wwn", "s80", "S80 Device", "Array Serial #  Array WWN         Vendor ID  Port Addr  Controller Addr", 70, ""},
        {"-compaq_wwn", "compaq", "COMPAQ Device", "Unit Serial #        WWN", 45, ""},
    };
    for (const Family &f : families) {
        SCOPED_TRACE(f.option);
        const Outcome r = inquiry({"-no_header", f.option});
        EXPECT_EQ(r.status, 0);
        const std::string h = head(f.dashes, f.word, f.titles);
        ASSERT_EQ(r.out.compare(0, h.size() + 1, "\n" + h), 0) << r.out;
        const std::vector<std::string> got = rows(r.out, h);
        std::vector<std::string> paths = host_->described_paths(f.type);
        // Each row begins with its path, and the padding blank sorts before the characters used in
        // paths, so both sorted lists run in the same order and got[i] belongs to paths[i].
        std::sort(paths.begin(), paths.end());
        // Has to be fatal, since the loop below indexes both lists with one counter.
        ASSERT_EQ(got.size(), paths.size()) << r.out;
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(got[i].compare(0, width() + f.row_start.size(), pad(paths[i], width()) + f.row_start), 0)
                << got[i];
    }
}

// The one-device reports and "-pagec0" need the family data of a "-dev" device; a
// refusal such as "... is not a Zelmorant device." is a fault here.
TEST_F(InquiryOnDemo, OneDeviceReports)
{
    // The WWN can be read back: after 65a7c310 come the twelve serial digits 000187900123, then
    // 5a454c for "ZEL" and 303141 for "01A", the device number.
    const Outcome z = inquiry({"-no_header", "-zel_wwn", "-dev", kZelm01A});
    EXPECT_EQ(z.out, "\nZelmorant Serial Number and Device WWN:\n---------------------------------------\n"
                     "Device:  " + kZelm01A + "\nSerial:  000187900123\nWWN:     65a7c3100001879001235a454c303141\n\n");
    // The blanks after the serial and after the address are part of the expected text, so an
    // editor that strips them would break the comparison.
    const Outcome j = inquiry({"-no_header", "-jova_wwn", "-dev", kJovaLun});
    EXPECT_EQ(j.out, "\nJovantis Device WWN, Serial Number, SP, and IP address:\n"
                     "-------------------------------------------------------\n"
                     "Device:       " + kJovaLun + "\nSerial:       APM00111000123  \nWWN:          " + kJovaWwn +
                         "\nSP:           A\nIP Addr:      10.1.2.3 \n\n\n");
}

TEST_F(InquiryOnDemo, Page83OnStandardOutputEvenWithTheLogFile)
{
    // Page length 0x14 is 20: a 4-byte descriptor header and 0x10 identifier bytes. The first hex
    // digit, 6, is the NAA, the next six, 5a7c31, are the company ID, and VSID repeats all 16
    // bytes.
    const std::string zelm = "  RAW:  00 83 00 14 01 03 00 10 65 a7 c3 10 00 01 87 90 01 23 5a 45 4c 30 31 41\n\n"
                             "   NAA             = 6\n   IEEE Company ID = 5a7c31\n"
                             "   VSID            = 65a7c3100001879001235a454c303141\n\n" +
                             kLegend;
    {
        const Outcome r = inquiry({"-no_header", "-page", "83", "-dev", kZelm01A});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\n" + zelm);
    }
    {
        const Outcome r = inquiry({"-no_header", "-page", "83", "-dev", kJovaLun});
        EXPECT_EQ(r.out, "\n  RAW:  00 83 00 14 01 03 00 10 65 a7 c3 11 00 11 10 00 00 00 00 00 00 00 00 2a\n\n"
                         "   NAA             = 6\n   IEEE Company ID = 5a7c31\n"
                         "   VSID            = " + kJovaWwn + "\n\n" + kLegend);
    }
    {
        // With the report in ./inquiry.log the decode still goes to standard output.
        const Outcome r = inquiry({"-no_header", "-dbg_log", "-page", "83", "-dev", kZelm01A});
        // Compared without the leading newline of the cases above, which doesn't reach standard
        // output when the log file is in use.
        EXPECT_EQ(r.out, zelm);
        EXPECT_EQ(r.log.find("RAW:"), std::string::npos);
    }
    {
        // The CKD device is not asked: only the page number is there to decode.
        const Outcome r = inquiry({"-no_header", "-page", "83", "-dev", "/dev/rdsk/c2t5006048452A5B8CDd688s2"});
        // The 22 characters are the leading newline, 8 for the label with its blanks, 11 for the
        // four bytes and the two newlines after them.
        EXPECT_EQ(r.out.compare(0, 22, "\n  RAW:  00 83 00 00\n\n"), 0) << r.out;
    }
}

TEST_F(InquiryOnDemo, Page0AndPageC0)
{
    const std::string title = "STANDARD INQUIRY PAGE ----  RAW DATA FORMAT  ---- STANDARD INQUIRY PAGE\n";
    for (const std::string &dev : {kZelm01A, kJovaLun}) {
        const Outcome r = inquiry({"-no_header", "-page0", "-dev", dev});
        EXPECT_EQ(r.status, 0);
        // 73 is the leading newline, the 71 dashes and the newline that ends the rule.
        EXPECT_EQ(r.out.compare(0, title.size() + 73, "\n" + title + dashes(71)), 0) << r.out;
        EXPECT_NE(r.out.find("\n0000: "), std::string::npos) << r.out;
    }
    const Outcome z = inquiry({"-no_header", "-pagec0", "-dev", kZelm01A});
    EXPECT_EQ(z.out, "\nDevice:  " + kZelm01A + " is not a Jovantis device.\n");
    const Outcome j = inquiry({"-no_header", "-pagec0", "-dev", kJovaLun});
    const std::string c0_title = "\nJovantis EVPD PAGE C0 ----  RAW DATA FORMAT  ---- Jovantis EVPD PAGE C0\n";
    EXPECT_EQ(j.out.compare(0, c0_title.size(), c0_title), 0) << j.out;
    // Only these fragments are looked for, in no fixed order. The WWN and address entries start at
    // "=", so the labels before them aren't checked here.
    for (const std::string &line : std::vector<std::string>{
             "BYTE     04:  Lun State                        = 0x02 (Lun bound and assigned on this SP)\n",
             "BYTE     08:  SP                               = A\n", "= " + kJovaWwn + "\n", "= 10.1.2.3 \n",
             "BYTES 50-63:  Array Serial Number              = APM00111000123\n"})
        EXPECT_NE(j.out.find(line), std::string::npos) << line << j.out;
}

} // namespace

#endif
