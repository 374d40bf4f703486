// VPD pages and the decoded standard INQUIRY data.
#include <stdio.h>
#include <unistd.h>

#include <sstream>

#include "zubdev_test_util.h"

using namespace zubdev;

namespace {

// Exercises the fetching of VPD pages and the printing of standard INQUIRY data. The fetch tests
// attach a model under one path, open a record with READ CAPACITY skipped so that the log holds
// little besides the commands under test, and then compare the CDBs and the buffers. The printing
// tests pass INQUIRY bytes straight to FormatStandardPage00 and read the text back through a
// Capture. One of them uses the installed sg_inq program as an independent reference and is
// skipped without it.
const char kPath[] = "/dev/rdsk/c4t0d0s2";

// Logs a copy of each complete CDB and then lets the simulated unit answer. dev is borrowed, so
// the unit must outlive the attachment.
struct Counting {
    simcore::SimDevice *dev;
    std::vector<bytes> cdbs;
    // Static because plat_attach_device takes a plain function pointer; the object itself comes
    // back through ctx.
    static int fn(void *ctx, plat_uscsi_cmd *c)
    {
        auto *s = static_cast<Counting *>(ctx);
        s->cdbs.emplace_back(c->cdb, c->cdb + c->cdblen);
        return simcore::SimDevice::plat_fn(s->dev, c);
    }
};

// The path must already be attached. With inquiry false the open sends no command, so a CDB log
// starts empty; with true it holds the INQUIRY, which the caller has to clear. The check is an
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
DevicePtr open_dev(const char *path, bool inquiry)
{
    init_library();
    DevicePtr d = new_device(path);
    t_zub_open_options o{};
    o.skip_inquiry = inquiry ? 0 : 1;
    o.skip_readcap = 1;
    EXPECT_EQ(ZUB_open_device(d.get(), &o), 0);
    return d;
}

TEST(EvpdPage, FetchesCappedAndZeroFilled)
{
    simcore::DiskFields f;
    f.serial = "SERIAL-80-PAGE";
    f.blocks = 10;
    simcore::SimDevice sim(simcore::make_disk(f));
    Counting cnt{&sim, {}};
    Attached at(kPath, Counting::fn, &cnt);
    DevicePtr d = open_dev(kPath, false);

    // The buffer is 40 bytes longer than the length passed below. The 0xEE fill tells bytes that
    // were zeroed from bytes that were never touched.
    unsigned char buf[300];
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(ZUB_get_inq_evpd_page(d.get(), 0x80, buf, 260), 0);
    ASSERT_EQ(cnt.cdbs.size(), 1u);
    // The length travels in byte 4 alone, with byte 3 left 0, so 255 is the most it can express.
    EXPECT_EQ(cnt.cdbs[0], (bytes{0x12, 0x01, 0x80, 0x00, 0xFF, 0x00})); // 260 capped at 255
    const bytes &page = sim.data().vpd.at(0x80);
    EXPECT_EQ(bytes(buf, buf + page.size()), page);
    // The zero fill covers all 260 bytes the caller named, including the last five, which the
    // capped command could not have delivered.
    for (size_t i = page.size(); i < 260; ++i)
        ASSERT_EQ(buf[i], 0) << i;
    for (size_t i = 260; i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], 0xEE) << "written past the given length at " << i;

    // A page the device does not have: the buffer is left zero-filled.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(ZUB_get_inq_evpd_page(d.get(), 0xC7, buf, 68), UNIX_TX_CDB_ERROR);
    // 68 fits in one byte, so it is sent unchanged.
    EXPECT_EQ(cnt.cdbs.back(), (bytes{0x12, 0x01, 0xC7, 0x00, 68, 0x00}));
    for (size_t i = 0; i < 68; ++i)
        ASSERT_EQ(buf[i], 0);
    EXPECT_EQ(buf[68], 0xEE);

    // A null device and a null buffer share one code, while a length of 0 has its own.
    EXPECT_EQ(ZUB_get_inq_evpd_page(nullptr, 0x80, buf, 10), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_get_inq_evpd_page(d.get(), 0x80, nullptr, 10), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_get_inq_evpd_page(d.get(), 0x80, buf, 0), ZUB_BAD_PARMS);
}

// Three malformed answers: a page that claims more than the buffer holds, a page with the wrong
// number and a page cut inside its header. The first is accepted and cut to the buffer, the other
// two are refused.
TEST(EvpdPage, GarbagePagesStayInsideTheBuffer)
{
    init_library();
    Script s;
    bytes big(300, 0x77);
    big[0] = 0;
    big[1] = 0x83;
    big[2] = 0x02; // page length 0x200: past any buffer
    big[3] = 0x00;
    // Script looks up EVPD requests under 0x1200 | page, so page 0x83 has the key 0x1283.
    s.answers[0x1283].data = big;
    bytes wrong = {0, 0x80, 0, 4, 'A', 'B', 'C', 'D'}; // answers page 0x80 when 0xC0 is asked
    s.answers[0x12C0].data = wrong;
    s.answers[0x1200].data = {0, 0}; // shorter than a page header
    Attached at(kPath, Script::fn, &s);
    DevicePtr d = open_dev(kPath, false);

    unsigned char buf[64 + 16];
    std::memset(buf, 0xEE, sizeof buf);
    // Byte 1 names the page that was asked for, so the fetch succeeds. The claimed length of
    // 0x200, or 512 bytes, does not lead to any write beyond the 64 bytes given.
    ASSERT_EQ(ZUB_get_inq_evpd_page(d.get(), 0x83, buf, 64), 0);
    EXPECT_EQ(bytes(buf, buf + 64), bytes(big.begin(), big.begin() + 64));
    for (size_t i = 64; i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], 0xEE);
    // The transfer itself is limited to the caller's length. Script copies the smaller of its data
    // and buflen, here min(300, 64) = 64.
    EXPECT_EQ(s.seen.back().buflen, 64u);

    // Page 0xC0 is answered with a page numbered 0x80, and page 0x00 with two bytes. In both cases
    // the device reported success, yet the call returns an error and leaves zeros, so no part of a
    // rejected answer reaches the caller.
    for (int page : {0xC0, 0x00}) {
        SCOPED_TRACE(page);
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(ZUB_get_inq_evpd_page(d.get(), page, buf, 64), UNIX_TX_CDB_ERROR);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(buf[i], 0);
    }
}

// The level and the date are written as hex whose digits read as decimal: 0x5874 prints as 5874
// and 0x20110318 as 20110318. The last two digits of the serial, 23, reappear in the unit serial
// number that the printing test expects.
simcore::ZelmArray zelm_array()
{
    simcore::ZelmArray a;
    a.serial = "000187900123";
    a.ucode_level = 0x5874;
    a.ucode_date = 0x20110318;
    a.mtpf_level = 0x12;
    a.mtpf_type = 0x03;
    return a;
}

TEST(ZelmorantEvpd, FetchPrintsPageAndHeaderBlock)
{
    simcore::ZelmDevice z;
    z.devnum = 0x0F0;
    z.blocks = 5760;
    simcore::SimDevice sim(simcore::make_zelm_device(zelm_array(), z));
    Counting cnt{&sim, {}};
    Attached at(kPath, Counting::fn, &cnt);
    DevicePtr d = open_dev(kPath, false);
    // Keeps the count below independent of whatever the open may have sent.
    cnt.cdbs.clear();

    Capture c(0);
    std::vector<unsigned char> page(1040, 0);
    // Byte 1 of the buffer is an input: it tells the call which page to fetch. The answer then
    // overwrites it.
    page[1] = 0xC0;
    ASSERT_EQ(GetZelmorantEVPDPage(d.get(), 0, page.data(), nullptr, 1, 1), 0);
    // The Capture began with an empty mask, so it is the printing call itself that set this bit.
    EXPECT_EQ(c.session()->verbosity & ZUB_DBG_CDB, uint64_t{ZUB_DBG_CDB}); // stays on
    ASSERT_EQ(cnt.cdbs.size(), 1u);
    // The 144 bytes are the 4-byte page header plus the page length 0x8c, or 140, that the dump
    // below shows.
    EXPECT_EQ(cnt.cdbs[0], (bytes{0x12, 0x01, 0xC0, 0x00, 144, 0x00}));
    const bytes &want = sim.data().vpd.at(0xC0);
    EXPECT_EQ(bytes(page.begin(), page.begin() + static_cast<long>(want.size())), want);
    std::string out = c.text();
    // the page as a hex dump (the CDB trace), then the header block between dash lines
    EXPECT_NE(out.find("0000: 00 c0 00 8c 20 11 03 18  00 00 58 74 12 03 07 00"), std::string::npos) << out;
    std::string block = std::string(70, '-') + "\n" + "EVPD STANDARD HEADER BLOCK\n" +
                        "  Page Number        = 0xc0\n" + "  Page Length        = 0x008c\n" +
                        "  Microcode Date     = 20110318\n" + "  Revision           = 5874\n" +
                        "  MTPF Level         = 0x12\n" + "  MTPF Type          = 0x03\n" + std::string(70, '-') + "\n";
    EXPECT_NE(out.find(block), std::string::npos) << out;
    // Both texts are known to be present, so comparing their positions checks that the hex dump
    // comes before the header block.
    EXPECT_GT(out.find(block), out.find("0000: 00 c0"));

    // Page 0x83 without printing and with the mask clear: fetched, nothing printed.
    Capture quiet(0);
    // The buffer still holds page 0xC0. It is cleared and given the new page number, so the bytes
    // checked below can only come from the second fetch.
    std::fill(page.begin(), page.end(), 0);
    page[1] = 0x83;
    ASSERT_EQ(GetZelmorantEVPDPage(d.get(), 0, page.data(), nullptr, 1, 0), 0);
    EXPECT_EQ(page[1], 0x83);
    // Byte 3 is the low byte of the page length; unlike byte 1, the test did not set it, so it
    // proves that data arrived.
    EXPECT_EQ(page[3], sim.data().vpd.at(0x83)[3]);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(GetZelmorantEVPDPage(nullptr, 0, page.data(), nullptr, 1, 0), ZUB_NULL_PARMS);
}

// For a CKD device the call reports success without sending a command. A return of 0 therefore
// does not tell the caller that the page was filled.
TEST(ZelmorantEvpd, CkdDeviceFetchesNothing)
{
    simcore::ZelmDevice z;
    z.ckd = true;
    z.blocks = 5760;
    simcore::SimDevice sim(simcore::make_zelm_device(zelm_array(), z));
    Counting cnt{&sim, {}};
    Attached at(kPath, Counting::fn, &cnt);
    // This open includes the INQUIRY, so the record holds the standard data of a CKD device before
    // the call. Its CDB is then cleared from the log.
    DevicePtr d = open_dev(kPath, true);
    ASSERT_EQ(d->inquiry_status, 1);
    cnt.cdbs.clear();
    Capture c(0);
    unsigned char page[1040] = {};
    page[1] = 0xC0;
    EXPECT_EQ(GetZelmorantEVPDPage(d.get(), 0, page, nullptr, 1, 1), 0);
    EXPECT_TRUE(cnt.cdbs.empty());
    EXPECT_EQ(page[1], 0xC0);
    // The OR is 0 only if all three bytes are 0, so the header holds nothing except the page
    // number the caller put there.
    EXPECT_EQ(page[0] | page[2] | page[3], 0);
    EXPECT_EQ(c.text(), "");
}

// "KEY=VALUE" tokens of sg_inq's decoding of standard INQUIRY bytes.
std::map<std::string, std::string> sg_inq_fields(const bytes &inq)
{
    // mkstemp replaces the X characters in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/zubdev-inq-XXXXXX";
    int fd = mkstemp(name);
    std::string hex;
    // Two hex digits, a blank and the terminator fill the four bytes exactly.
    char b[4];
    for (uint8_t x : inq) {
        std::snprintf(b, sizeof b, "%02x ", x);
        hex += b;
    }
    hex += "\n";
    EXPECT_EQ(write(fd, hex.data(), hex.size()), static_cast<ssize_t>(hex.size()));
    close(fd);
    std::string out;
    // Error output is merged in, so a message from sg_inq goes through the same parser as its
    // normal output.
    FILE *p = popen((std::string("sg_inq --inhex=") + name + " 2>&1").c_str(), "r");
    if (p != nullptr) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    unlink(name);
    // tokens NAME=VALUE, and the three text lines
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::pair<const char *, const char *> texts[] = {{" Vendor identification: ", "Vendor"},
                                                               {" Product identification: ", "Product"},
                                                               {" Product revision level: ", "Revision"}};
        // The text fields may contain blanks, so the rest of the line is kept, trailing padding
        // included. The word split below would break them up.
        for (const auto &t : texts)
            if (line.compare(0, std::strlen(t.first), t.first) == 0)
                kv[t.second] = line.substr(std::strlen(t.first));
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            // A word such as PQual=1 becomes the pair PQual and 1. Words without a name before the
            // sign, or starting with a bracket, are dropped, and a repeated name keeps its last
            // value.
            if (eq != std::string::npos && eq > 0 && w[0] != '[')
                kv[w.substr(0, eq)] = w.substr(eq + 1);
        }
    }
    return kv;
}

// The value after "<label> " up to a blank or line end ("= " skipped), or the rest of the line.
std::string ours(const std::string &out, const std::string &label, bool whole_line = false)
{
    // The first occurrence counts, so a label must be specific enough not to match earlier text. A
    // missing label returns a marker text, which makes the comparison fail and shows the label in
    // the message.
    size_t p = out.find(label);
    if (p == std::string::npos)
        return "<missing " + label + ">";
    p += label.size();
    while (p < out.size() && out[p] == ' ')
        ++p;
    if (p < out.size() && out[p] == '=') {
        // Steps over the sign and the single blank after it. From "Port    = 1" this leaves p on
        // the 1; any further blanks belong to the value.
        p += 2;
    }
    // Without a terminator e is npos, and substr then takes everything to the end.
    size_t e = whole_line ? out.find('\n', p) : out.find_first_of(" \n", p);
    return out.substr(p, e - p);
}

// Base 0 accepts decimal and 0x forms, so 0x05 and 5 compare equal. Text without a number, such as
// the marker for a missing label, makes stoul throw, which gtest reports as a failure.
unsigned num(const std::string &s) { return static_cast<unsigned>(std::stoul(s, nullptr, 0)); }

TEST(StandardPage00, CommonBytesAgreeWithSgInq)
{
    if (access("/usr/bin/sg_inq", X_OK) != 0)
        GTEST_SKIP() << "sg3-utils is not installed";
    const uint8_t patterns[][8] = {
        {0x00, 0x00, 0x05, 0x12, 0, 0x00, 0x00, 0x02},
        {0x2D, 0x80, 0x06, 0x32, 0, 0xB9, 0x51, 0x32},
        {0x1F, 0x80, 0x02, 0x02, 0, 0x40, 0x10, 0x20}, // RMB set: sg_inq takes byte 1 = 0 with a small version for a VPD page
    };
    for (const auto &pat : patterns) {
        bytes inq = std_inquiry(216, "VENDORX", "PRODUCT-Y", "R1.2");
        std::copy(pat, pat + 8, inq.begin());
        // The pattern has just overwritten byte 4 with 0. The additional length counts the bytes
        // after byte 4, so 216 bytes give 211, printed as 0xd3 below.
        inq[4] = 211;
        SCOPED_TRACE(int(pat[0]));
        Capture c(0);
        FormatStandardPage00(inq.data(), nullptr, 0, 0);
        std::string out = c.text();
        auto kv = sg_inq_fields(inq);
        // The lookups below use operator[], which would invent empty values for missing names, so
        // a run that parsed nothing stops here.
        ASSERT_FALSE(kv.empty());
        EXPECT_EQ(num(ours(out, "Peripheral Qualifier")), num(kv["PQual"]));
        EXPECT_EQ(num(ours(out, "Peripheral Device Type")), num(kv["PDT"]));
        EXPECT_EQ(num(ours(out, "Removable Medium")), num(kv["RMB"]));
        EXPECT_EQ(num(ours(out, "02:  Version")), num(kv["version"]));
        EXPECT_EQ(ours(out, "NormACA"), kv["NormACA"]);
        EXPECT_EQ(ours(out, "HiSup"), kv["HiSUP"]);
        EXPECT_EQ(num(ours(out, "Response Data Format")), num(kv["Resp_data_format"]));
        for (const char *k : {"SCCS", "ACC", "TPGS", "3PC", "Protect", "EncServ", "MultiP", "Addr16", "WBus16", "Sync",
                              "CmdQue"})
            EXPECT_EQ(ours(out, std::string(k)), kv[k]) << k;
        EXPECT_EQ(ours(out, "Vendor Identification", true), kv["Vendor"]);
        EXPECT_EQ(ours(out, "Product Identification", true), kv["Product"]);
        EXPECT_EQ(ours(out, "Product Revision Level", true), kv["Revision"]);
        EXPECT_EQ(ours(out, "Additional Length"), "0xd3");
    }
}

// Builds one device with many attributes set and checks each decoded line, exact spacing included.
// In the serial number 23001A41, 23 ends the array serial and 001A4 is the device number; digits
// 2-11, counted from 0, of 000187900123 are 0187900123.
TEST(StandardPage00, MakersDeviceBytes)
{
    simcore::ZelmDevice z;
    z.devnum = 0x1A4;
    z.director = 7;
    z.port = 1;
    z.ckd = true;
    z.bcv = true;
    z.thin = true;
    z.raid_level = 5;
    z.remote = true;
    z.ckd_label = "VOL001";
    simcore::DeviceData data = simcore::make_zelm_device(zelm_array(), z);
    Capture c(0);
    FormatStandardPage00(data.inquiry.data(), nullptr, 0, 0);
    std::string out = c.text();
    for (const char *line : {
             "BYTES  8-15:  Vendor Identification            = QRV     \n",
             "BYTES 16-31:  Product Identification           = ZELMORANT       \n",
             "BYTES 32-35:  Product Revision Level           = 5874\n",
             "BYTES 36-43:  Serial Number                    = 23001A41\n",
             "BYTE     44:  Device Attributes                = 0x05 (remote replication)\n",
             "BYTE    108:  Device Flags                     = 0x1a (CKD, BCV, Fibre)\n",
             "BYTES 114-119: CKD Volume Label                = VOL001\n",
             "BYTE    122:  Director                         = 7\n",
             "BYTE    123:  Port                             = 1\n",
             "BYTES 124-128: Array Serial Digits 2-11        = 0187900123\n",
             "BYTE    130:  RAID Level                       = 0x08 (RAID-5)\n",
             "BYTE    136:  Device Flags 3                   = 0x10 (thin device)\n",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

} // namespace

namespace {

TEST(StandardPage00, MidrangeLayoutFollowsTheRecordsFamilyFlag)
{
    simcore::JovantisLun l;
    l.raid_group = 0x1234;
    l.raid_type = 10;
    simcore::DeviceData data = simcore::make_jovantis_lun(l);
    // No device is opened. The record is zeroed, so the family flag set next is the only thing
    // that differs from having no record.
    T_ZUB_DEVICE dev{};
    dev.jova_flag = 1;
    Capture c(0);
    FormatStandardPage00(data.inquiry.data(), &dev, 0, 0);
    std::string out = c.text();
    // The group is printed in decimal, 0x1234 being 4660, while the RAID type below is printed in
    // hex.
    EXPECT_NE(out.find("BYTES 104-107: RAID Group                      = 4660\n"), std::string::npos) << out;
    EXPECT_NE(out.find("BYTE    111:  RAID Type                        = 0xa (RAID 6)\n"), std::string::npos) << out;
    // without the flag the same bytes are shown as another vendor's
    Capture plain(0);
    FormatStandardPage00(data.inquiry.data(), nullptr, 0, 0);
    EXPECT_EQ(plain.text().find("RAID Group"), std::string::npos);
}

} // namespace
