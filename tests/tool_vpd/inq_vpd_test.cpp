// The VPD page reports: "-page0" over hand-built records, "-page N" and
// "-pagec0" against simulated devices attached in process, and the page
// 0x83 decode checked against sg_vpd's decode of the same bytes.

#include <algorithm>

#include "plat/plat.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "vpd_test_util.h"
#include "zub/zub_scsi.h"

using namespace vpdtest;

namespace {

const std::string kLegend = "  Bytes 0-3:    NAA + Company ID + VSID-4-bits=0 \n"
                            "  Bytes 4-9:    Zelmorant cabinet S/N (BCD)      \n"
                            "  Bytes a-c:    Text string \"ZEL\"              \n"
                            "  Bytes d-f:    Zelmorant device number          \n"
                            "\n";

bool has_row(const std::string &dump, const char *offset)
{
    // The offset counts only at the start of a line, so the text passed in must still have the
    // newline in front of its first row.
    return dump.find(std::string("\n") + offset + ": ") != std::string::npos;
}

// ---- "-page0" -------------------------------------------------------------------------------

struct Page0Dev : Dev {
    // inquiry_status 1 marks the data as usable. The filler runs through the printable characters
    // 0x20 to 0x7E, and byte 4 is the additional length, which counts the bytes after byte 4. The
    // text at byte 8 fills the vendor (8), product (16) and revision (4) fields.
    explicit Page0Dev(uint8_t addlen) : Dev("/dev/rdsk/c0t0d0s2")
    {
        rec.inquiry_status = 1;
        for (size_t i = 0; i < sizeof inq.data; ++i)
            inq.data[i] = static_cast<unsigned char>(0x20 + i % 0x5F);
        inq.data[0] = 0;
        inq.data[4] = addlen;
        std::memcpy(inq.data + 8, "SEAGATE ST373307LSUN72G 0507", 28);
    }
};

const std::string kPage0Title = "STANDARD INQUIRY PAGE ----  RAW DATA FORMAT  ---- STANDARD INQUIRY PAGE\n";

TEST(Page0, RefusesInvalidInquiryData)
{
    Capture cap;
    Page0Dev d(91);
    // The data itself is good. Only the status differs from the dumped cases, so it alone must
    // cause the refusal.
    d.rec.inquiry_status = 2;
    List l({&d.rec});
    T_INQUIRY_OPTIONS o = options();
    EXPECT_EQ(do_page0_display(l.get(), nullptr, &o), -1);
    EXPECT_EQ(cap.session(), "failed to retrieve inquiry data\n");
}

TEST(Page0, DumpsTheWholeDataTheRecordHolds)
{
    // The dump covers addlen + 5 bytes at 16 a row. 91 gives 96 bytes, ending in row 0050; 31
    // gives 36, ending in row 0020; 255 gives 260, ending in row 0100. The last case also shows
    // that the sum isn't kept in 8 bits, where it would wrap to 4.
    struct {
        uint8_t addlen;
        const char *last_row;
        const char *absent_row;
    } cases[] = {{91, "0050", "0060"}, {31, "0020", "0030"}, {255, "0100", "0110"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addlen);
        Capture cap;
        Page0Dev d(c.addlen);
        List l({&d.rec});
        T_INQUIRY_OPTIONS o = options();
        EXPECT_EQ(do_page0_display(l.get(), nullptr, &o), 0);
        const std::string s = cap.session();
        ASSERT_EQ(s.compare(0, kPage0Title.size() + 72, kPage0Title + dashes(71)), 0) << s;
        // The search starts behind the first rule and its newline (71 + 1), otherwise it would
        // find that rule again.
        const size_t second = s.find(dashes(71), kPage0Title.size() + 72);
        ASSERT_NE(second, std::string::npos);
        // Starts at the newline that ends the first rule, one character earlier than the search
        // above, because has_row needs a newline before each row.
        const std::string dump = s.substr(kPage0Title.size() + 71, second - kPage0Title.size() - 71);
        EXPECT_TRUE(has_row(dump, c.last_row)) << dump;
        EXPECT_FALSE(has_row(dump, c.absent_row)) << dump;
        // The decoded fields follow the second rule.
        EXPECT_NE(s.find("SEAGATE", second), std::string::npos);
        // This one search rules out both extra blocks, as the title "IDOVANTI INFO" contains the
        // word too.
        EXPECT_EQ(s.find("DOVANTI"), std::string::npos);
    }
}

TEST(Page0, FileServerBlocks)
{
    // The label's numbers are printed in hex without a prefix, with lowercase letters: label_lun
    // 0x1F reads 1f, and label_serial 0x12345 reads 12345.
    const std::string label = "\n" + dashes(77) + "\nDOVANTI CONFIG INFO :\n\n"
                              "target        = 3\n"
                              "maker_type    = 2\n"
                              "lun           = 1f\n"
                              "zel serial no = 12345\n"
                              "zel model no  = 700\n" +
                              dashes(77);
    // Here hex letters are uppercase, as in 2A and 1F0. An address is its 16 bytes in decimal with
    // nothing between them: 10, 0, 0, 1 and twelve zeros run together as 10001000000000000.
    const std::string lun = "\n" + dashes(77) + "\nIDOVANTI INFO :\n\n"
                            "section_revision     = 2A\n"
                            "dm_slot_id           = 3\n"
                            "dm_root_fs_id        = 1F0\n"
                            "serial_num           = APM00111000999\n"
                            "lun_name             = LUN7\n"
                            "IP Addresses( 0)     = 10001000000000000\n"
                            "IP Addresses( 1)     = 1921680255000000000000\n" +
                            dashes(77);
    Page0Dev d(91);
    d.rec.label_found = 1;
    d.rec.label_target = 3;
    d.rec.label_maker_type = 2;
    d.rec.label_lun = 0x1F;
    d.rec.label_serial = 0x12345;
    d.rec.label_model = 0x700;
    T_IDOVANTI_DEVICE fs{};
    fs.section_revision = 0x2A;
    fs.slot_id = 3;
    fs.root_fs_id = 0x1F0;
    std::snprintf(fs.serial, sizeof fs.serial, "%s", "APM00111000999");
    char name[] = "LUN7";
    fs.lun_name = name;
    // Only four bytes of each 16-byte row are given; the language sets the other twelve to 0, and
    // they show up as the trailing zeros in the expected text.
    unsigned char ips[2][16] = {{10, 0, 0, 1}, {192, 168, 0, 255}};
    fs.ip_addrs = ips;
    fs.ip_count = 2;
    d.rec.dovanti_flag = 1;
    // The record only points to fs, which in turn points to name and ips. All of them are locals
    // of this test and have to live until the last print.
    d.rec.dovanti = &fs;
    List l({&d.rec});
    // The block comes after the dump and the decoded fields, so only the end of the output is
    // compared. The size test comes first because the unsigned subtraction would wrap for a short
    // text.
    auto ends_with = [](const std::string &s, const std::string &t) {
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    };
    // Three settings of two switches follow. The label block is expected only when show_dovanti
    // and label_found are both set, and the LUN block in the other two cases.
    T_INQUIRY_OPTIONS o = options();
    {
        Capture cap; // "-dovanti" and the label: the label block only
        o.show_dovanti = 1;
        EXPECT_EQ(do_page0_display(l.get(), nullptr, &o), 0);
        const std::string s = cap.session();
        EXPECT_TRUE(ends_with(s, label)) << s;
        EXPECT_EQ(s.find("IDOVANTI"), std::string::npos);
    }
    {
        Capture cap; // without "-dovanti" a file-server LUN still gets its block
        o.show_dovanti = 0;
        EXPECT_EQ(do_page0_display(l.get(), nullptr, &o), 0);
        EXPECT_TRUE(ends_with(cap.session(), lun)) << cap.session();
    }
    {
        Capture cap; // "-dovanti" without a label found
        o.show_dovanti = 1;
        d.rec.label_found = 0;
        EXPECT_EQ(do_page0_display(l.get(), nullptr, &o), 0);
        EXPECT_TRUE(ends_with(cap.session(), lun)) << cap.session();
    }
    {
        Capture cap; // a record without its address array and name text
        // ip_count is still 2, but without the array no address line may appear. A null name
        // leaves its label with nothing behind it.
        fs.ip_addrs = nullptr;
        fs.lun_name = nullptr;
        idovanti_print(&d.rec);
        // A null dovanti pointer, with dovanti_flag still 1, and a null record must both print
        // nothing, so the session holds just the block from the first call.
        d.rec.dovanti = nullptr;
        idovanti_print(&d.rec);
        idovanti_print(nullptr);
        EXPECT_EQ(cap.session(), "\n" + dashes(77) + "\nIDOVANTI INFO :\n\n"
                                 "section_revision     = 2A\n"
                                 "dm_slot_id           = 3\n"
                                 "dm_root_fs_id        = 1F0\n"
                                 "serial_num           = APM00111000999\n"
                                 "lun_name             = \n" +
                                     dashes(77));
    }
}

// ---- page 0x83 decode -----------------------------------------------------------------------

bytes page83(const bytes &id, uint8_t codeset_assoc = 0x01, uint8_t type = 0x03)
{
    // The page starts out zeroed: 4 bytes of page header, 4 of descriptor header, then the
    // identifier. The page length counts the descriptor header too, so 16 identifier bytes give
    // p[3] = 0x14 and p[7] = 0x10. Only the low length byte is set, which limits an identifier to
    // 251 bytes.
    bytes p(8 + id.size());
    p[1] = 0x83;
    p[3] = static_cast<uint8_t>(id.size() + 4);
    p[4] = codeset_assoc;
    p[5] = type;
    p[7] = static_cast<uint8_t>(id.size());
    std::copy(id.begin(), id.end(), p.begin() + 8);
    return p;
}

// limit is the number of bytes the decoder may treat as fetched. It isn't tied to page.size(), so
// a caller can offer a limit beyond the vector, as long as the page's own length keeps the decoder
// inside it.
std::string decode(const bytes &page, size_t limit)
{
    FILE *f = std::tmpfile();
    inq_print_page83(page.data(), limit, f);
    std::string s = read_all(f);
    std::fclose(f);
    return s;
}

// Bytes 4 to 9 hold two serial digits each, 00 01 87 90 01 23 for 000187900123. Then come the
// letters "ZEL" and the device number 0x1A as the text "01A".
const bytes kZelmId = {0x65, 0xa7, 0xc3, 0x10, 0x00, 0x01, 0x87, 0x90, 0x01, 0x23, 'Z', 'E', 'L', '0', '1', 'A'};

TEST(Page83, DecodesTheMakersIdentifier)
{
    const bytes p = page83(kZelmId);
    EXPECT_EQ(decode(p, 144), "  RAW:  00 83 00 14 01 03 00 10 65 a7 c3 10 00 01 87 90 01 23 5a 45 4c 30 31 41\n\n"
                              "   NAA             = 6\n"
                              "   IEEE Company ID = 5a7c31\n"
                              "   VSID            = 65a7c3100001879001235a454c303141\n\n" +
                                  kLegend);
}

TEST(Page83, StaysInsideWhatArrived)
{
    // A page length past the fetch: the dump and the identifier end at the fetch length.
    bytes big(200, 0x11);
    // Page length and identifier length both claim 255 bytes, while the fetch is 144 and the
    // buffer 200. A decoder that ran past the fetch would print more 11s than expected.
    big[0] = 0;
    big[1] = 0x83;
    big[2] = 0;
    big[3] = 0xFF;
    big[7] = 0xFF;
    const std::string s = decode(big, 144);
    std::string raw = "  RAW: ";
    for (size_t i = 0; i < 144; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, " %02x", big[i]);
        raw += b;
    }
    EXPECT_EQ(s.substr(0, raw.size() + 2), raw + "\n\n");
    // 144 bytes less the 8 header bytes leave 136 for the identifier, so VSID is 272 times the
    // digit 1.
    EXPECT_NE(s.find("   VSID            = " + std::string(2 * 136, '1') + "\n\n"), std::string::npos);

    // Only the header arrived: no identifier bytes, its fields read 0.
    const bytes hdr = {0x00, 0x83, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    // The page length is 0, so the 0x55 bytes behind the header are leftovers that must not be
    // used: if they were, the NAA would read 5 instead of 0.
    EXPECT_EQ(decode(hdr, 144), "  RAW:  00 83 00 00\n\n"
                                "   NAA             = 0\n"
                                "   IEEE Company ID = 000000\n"
                                "   VSID            = \n\n" +
                                    kLegend);
}

// sg_vpd's NAA, company id and identifier bytes of a page; empty without sg_vpd.
struct SgDecode {
    int naa = -1;
    unsigned long company = 0;
    std::string id_hex;
};

// Hands the page to the tool in a temporary file and picks three values out of its text. Returns
// false as soon as a step fails or a value is missing, and out may then be partly filled.
bool sg_vpd_decode(const bytes &page, SgDecode *out)
{
    // mkstemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vpd83XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0)
        return false;
    if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
        ::close(fd);
        ::unlink(name);
        return false;
    }
    ::close(fd);
    // With --raw the --inhex file is read as binary, the way it was written above, and not as hex
    // text. Error output is merged in, so it ends up in the same text.
    const std::string cmd = std::string("sg_vpd --inhex=") + name + " --raw --long --page=di 2>&1";
    FILE *p = ::popen(cmd.c_str(), "r");
    std::string text;
    if (p != nullptr) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        ::pclose(p);
    }
    ::unlink(name);
    bool found = false;
    // An empty match is refused as well, since std::stoi and std::stoul throw when there are no
    // digits to convert.
    const std::string naa = between(text, "NAA ", ",", &found);
    if (!found || naa.empty())
        return false;
    out->naa = std::stoi(naa);
    const std::string company = between(text, "IEEE Company_id: 0x", "\n", &found);
    if (!found || company.empty())
        return false;
    out->company = std::stoul(company, nullptr, 16);
    // Taken without the leading 0x, so it can be compared directly with the VSID text.
    out->id_hex = between(text, "[0x", "]", &found);
    if (!found)
        return false;
    return true;
}

TEST(Page83, AgreesWithSgVpd)
{
    // The tool is optional on a test machine, so its absence skips the test instead of failing it.
    if (std::system("command -v sg_vpd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sg_vpd (sg3-utils) is not installed";
    // Two lengths and two NAA kinds. The 8-byte identifier gives page length 0x0c and VSID 16
    // digits, and its company ID straddles bytes: 50 00 c5 00 is NAA 5 followed by 000c50.
    const bytes ids[] = {
        kZelmId,
        [] {
            const auto w = simcore::zelm_device_wwn("000190102345", 0x2ABCD);
            return bytes(w.begin(), w.end());
        }(),
        {0x50, 0x00, 0xc5, 0x00, 0x12, 0x34, 0x56, 0x78},                       // NAA 5, 8 bytes
        {0x60, 0x06, 0x01, 0x60, 0x41, 0xe0, 0xa1, 0xb2, 0, 0, 0, 0, 0, 0, 0, 0x2a}, // a midrange LUN
    };
    for (const bytes &id : ids) {
        const bytes p = page83(id);
        SgDecode sg;
        ASSERT_TRUE(sg_vpd_decode(p, &sg));
        const std::string s = decode(p, 144);
        bool found[3];
        const std::string naa = between(s, "   NAA             = ", "\n", &found[0]);
        const std::string company = between(s, "   IEEE Company ID = ", "\n", &found[1]);
        const std::string vsid = between(s, "   VSID            = ", "\n", &found[2]);
        ASSERT_TRUE(found[0] && found[1] && found[2]) << s;
        // The widths are checked on their own because the numeric comparison below ignores leading
        // zeros: c50 and 000c50 would be equal there.
        EXPECT_EQ(naa.size(), 1u);
        EXPECT_EQ(company.size(), 6u);
        EXPECT_EQ(std::stoi(naa, nullptr, 16), sg.naa);
        EXPECT_EQ(std::stoul(company, nullptr, 16), sg.company);
        EXPECT_EQ(vsid, sg.id_hex);
    }
}

// ---- devices attached in process ------------------------------------------------------------

// A simulated unit under a path, counting the VPD fetches it is sent.
struct Unit {
    // The constructor registers the object's own address as the callback context, so a Unit must
    // stay where it was built and not be copied. The tests declare it before the device record, so
    // the record is closed and freed while the path is still attached.
    std::string path;
    simcore::SimDevice sim;
    int evpd = 0;
    Unit(const std::string &p, simcore::DeviceData d) : path(p), sim(std::move(d))
    {
        // Google Test's fatal assertions can't be used in a constructor, so a failed attach ends
        // the program.
        if (plat_attach_device(path.c_str(), &Unit::fn, this) != 0)
            std::abort();
    }
    ~Unit() { plat_detach_device(path.c_str()); }
    static int fn(void *ctx, plat_uscsi_cmd *c)
    {
        auto *u = static_cast<Unit *>(ctx);
        // 0x12 is the SCSI INQUIRY command, and bit 0 of byte 1 asks for a VPD page. Standard
        // inquiries, such as the one made when a device is listed, leave the counter alone.
        if (c->cdb[0] == 0x12 && (c->cdb[1] & 1))
            ++u->evpd;
        return simcore::SimDevice::plat_fn(&u->sim, c);
    }
};

// Closes first and then frees, also for records that listed has already closed, so a test may
// leave its device open or closed.
struct DevFree {
    void operator()(T_ZUB_DEVICE *d) const
    {
        ZUB_close_device(d, nullptr);
        ZUB_free_device(d);
    }
};
using DevicePtr = std::unique_ptr<T_ZUB_DEVICE, DevFree>;

// A device record as the list build leaves it: its inquiry data read, closed.
DevicePtr listed(const std::string &path)
{
    // Has to come before the allocation below, which takes its memory from the library's own
    // class.
    init_library();
    // Zeroed memory matters: the vendor flags and isOpen start at 0, and a test sets only what it
    // needs.
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", path.c_str());
    t_zub_open_options o{};
    o.skip_readcap = 1;
    // The result isn't checked here. A test that depends on the data being read can look at
    // inquiry_status, as the first PageN test does.
    ZUB_open_device(d, &o);
    ZUB_close_device(d, nullptr);
    return DevicePtr(d);
}

// With the array's default serial, device number 0x1A gives the identifier ending in 30 31 41 that
// the page 0x83 tests expect.
simcore::DeviceData zelm(uint32_t devnum, bool ckd = false)
{
    simcore::ZelmArray a;
    simcore::ZelmDevice z;
    z.devnum = devnum;
    z.ckd = ckd;
    z.blocks = 1000;
    return simcore::make_zelm_device(a, z);
}

TEST(PageN, Page83OfTheMakersDeviceOnStandardOutput)
{
    Unit u("/dev/rdsk/c2t1d26s2", zelm(0x1A));
    DevicePtr d = listed(u.path);
    ASSERT_EQ(d->inquiry_status, 1);
    List l({d.get()});
    T_INQUIRY_OPTIONS o = options();
    o.vpd_page = 0x83;
    Capture cap;
    // run collects standard output, which the session text doesn't include, so the test can tell
    // which of the two the report went to.
    EXPECT_EQ(cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); }), 0);
    EXPECT_EQ(cap.out(), "  RAW:  00 83 00 14 01 03 00 10 65 a7 c3 10 00 01 87 90 01 23 5a 45 4c 30 31 41\n\n"
                         "   NAA             = 6\n"
                         "   IEEE Company ID = 5a7c31\n"
                         "   VSID            = 65a7c3100001879001235a454c303141\n\n" +
                             kLegend);
    EXPECT_EQ(cap.session().find("RAW"), std::string::npos) << "the decode goes to standard output only";
    // One fetch in all: the page is asked for directly, without first reading the list of
    // supported pages.
    EXPECT_EQ(u.evpd, 1);
}

TEST(PageN, OtherPagesAreTheLibrarysDumpOnly)
{
    simcore::DiskFields f;
    f.serial = "3HZ0ABCD";
    f.t10_id = false; // no page 0x83
    f.blocks = 100;
    Unit u("/dev/rdsk/c0t3d0s2", simcore::make_disk(f));
    DevicePtr d = listed(u.path);
    List l({d.get()});
    T_INQUIRY_OPTIONS o = options();
    {
        Capture cap;
        o.vpd_page = 0x80;
        EXPECT_EQ(cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); }), 0);
        EXPECT_EQ(cap.out(), "");
        // The dump goes to the session and not to standard output, the reverse of the page 0x83
        // decode.
        EXPECT_NE(cap.session().find("3HZ0ABCD"), std::string::npos) << cap.session();
    }
    {
        Capture cap; // page 0x83 that the device does not have: nothing at all
        o.vpd_page = 0x83;
        // A page the device lacks isn't an error for this report: the result is still 0. The
        // "-pagec0" report returns -1 in that case.
        EXPECT_EQ(cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); }), 0);
        EXPECT_EQ(cap.out(), "");
        EXPECT_EQ(cap.session(), "");
    }
}

TEST(PageN, CkdDevicesOfTheMakerAreNotAsked)
{
    // The device number 0x2B0 is 688, the number in the path. The second argument makes it a CKD
    // device.
    Unit u("/dev/rdsk/c2t1d688s2", zelm(0x2B0, true));
    DevicePtr d = listed(u.path);
    List l({d.get()});
    T_INQUIRY_OPTIONS o = options();
    // The unit is shared by all three rounds and its counter is not reset, so 0 after each round
    // means no VPD fetch was sent since the start.
    for (uint32_t page : {0x83u, 0x80u, 0xC0u}) {
        Capture cap;
        o.vpd_page = page;
        EXPECT_EQ(cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); }), 0);
        EXPECT_EQ(u.evpd, 0) << std::hex << page;
    }
    // The page buffer keeps only the page number: the header alone is decoded.
    Capture cap;
    o.vpd_page = 0x83;
    cap.run([&] { return do_page_n_display(l.get(), nullptr, &o); });
    // The page length stays 0, so the dump ends after four bytes. The 23 characters include the
    // two blanks that open the next line.
    EXPECT_EQ(cap.out().substr(0, 23), "  RAW:  00 83 00 00\n\n  ");
}

// ---- "-pagec0" ------------------------------------------------------------------------------

const bytes kLunWwn = {0x60, 0x06, 0x01, 0x60, 0x41, 0xE0, 0xA1, 0xB2, 0, 0, 0, 0, 0, 0, 0, 0x2A};

// The number 42 is also the last byte, 0x2A, of the WWN. The initiator options have a zero top
// digit, which the report drops: 0x1020304.
simcore::JovantisLun lun42()
{
    simcore::JovantisLun l;
    l.lun_number = 42;
    l.lun_wwn = kLunWwn;
    l.port = 1;
    l.sp_ipv4 = {{10, 1, 2, 3}};
    l.initiator_options = 0x01020304;
    l.blocks = 1000;
    return l;
}

// The report goes by these flags when it decides whether the device belongs to the family and
// which title to print. Setting them by hand also lets a plain disk get past that check, so the
// later failures can be reached.
DevicePtr midrange(const Unit &u, bool appliance = false)
{
    DevicePtr d = listed(u.path);
    if (appliance)
        d->loomvex_flag = 1;
    else
        d->jova_flag = 1;
    return d;
}

// The text between the two rules after the title (the hex dump) and the rows after them.
void split_c0(const std::string &s, const std::string &title, std::string *dump, std::string *rows)
{
    // A rule is 77 dashes and a newline, hence 78. A failed ASSERT leaves only this helper: the
    // test goes on with empty dump and rows, and its own checks on them then fail too.
    ASSERT_EQ(s.compare(0, title.size() + 78, title + dashes(77)), 0) << s;
    const size_t second = s.find(dashes(77), title.size() + 78);
    ASSERT_NE(second, std::string::npos) << s;
    *dump = s.substr(title.size() + 77, second - title.size() - 77);
    *rows = s.substr(second + 78);
}

const std::string kJovaC0Title = "Jovantis EVPD PAGE C0 ----  RAW DATA FORMAT  ---- Jovantis EVPD PAGE C0\n";

TEST(PageC0, RawAndDecodedRows)
{
    Unit u("/dev/rdsk/c3t5006016041E0A1B2d0s2", simcore::make_jovantis_lun(lun42()));
    DevicePtr d = midrange(u);
    List l({d.get()});
    T_INQUIRY_OPTIONS o = options();
    Capture cap;
    EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), 0);
    std::string dump, rows;
    split_c0(cap.session(), kJovaC0Title, &dump, &rows);
    // Page length 0x40 is 64, and the 4 header bytes make 68. At 16 a row the last row starts at
    // 0040 and holds four bytes.
    EXPECT_TRUE(has_row(dump, "0040")) << dump;
    EXPECT_FALSE(has_row(dump, "0050")) << dump;
    // The whole decode is compared, blanks included. The last range comes from the length byte:
    // 0x0e is 14 characters from byte 50, so it ends at 63.
    EXPECT_EQ(rows, "BYTE     00:  Peripheral Qualifier    Peripheral Device Type\n"
                    "                      0x00                     0x00\n"
                    "BYTE     01:  Page Code                        = 0xc0\n"
                    "BYTE     02:  Reserved                         = 0x00\n"
                    "BYTE     03:  Page Length                      = 0x40\n"
                    "BYTE     04:  Lun State                        = 0x02 (Lun bound and assigned on this SP)\n"
                    "BYTE     05:  Default Owner                    = A\n"
                    "BYTE     06:   NO_KVR    IRec    SP IP MANAGEMENT    Reserved\n"
                    "                 0         0            2              00\n"
                    "           (SP IP MANAGEMENT 2 means \"IP access to SP via IPv4\")\n"
                    "BYTE     07:  Port Number                      = 0x01\n"
                    "BYTE     08:  SP                               = A\n"
                    "BYTE     09:  Page Revision                    = 0x00\n"
                    "BYTES 10-25:  Lun WWN" + std::string(26, ' ') + "= 6006016041e0a1b2000000000000002a\n"
                    "BYTE     26:  System Type                      = 0x02\n"
                    "BYTE     27:  Effective Initiator Type         = 0x03\n"
                    "BYTES 28-31:  Effective Initiator Options      = 0x1020304\n"
                    "BYTES 32-47:  SP IP Address" + std::string(20, ' ') + "= 10.1.2.3 \n"
                    "BYTE     48:  Lun Operations                   = 0x00 (Normal Operations)\n"
                    "BYTE     49:  Array Serial Number Length       = 0x0e\n"
                    "BYTES 50-63:  Array Serial Number              = APM00111000123\n" +
                        dashes(77));
    EXPECT_EQ(d->isOpen, 0) << "the report closes what it opened";
}

TEST(PageC0, ValueTexts)
{
    // Takes the values that lun42 leaves uncovered: a state without a known text, side B for owner
    // and SP, and the reserved address mode.
    simcore::JovantisLun l = lun42();
    l.appliance = true;
    l.lun_state = 7;
    l.sp_ip_mgmt = 1;
    l.default_owner = 1;
    l.sp = 1;
    l.lun_operations = 1;
    // 16 characters make the length byte 0x10 and move the end of the printed range to 50 + 16 - 1
    // = 65.
    l.array_serial = "QLR0022000456789"; // 16 characters
    Unit u("/dev/rdsk/c7t5000144047B0C1D2d3s2", simcore::make_jovantis_lun(l));
    DevicePtr d = midrange(u, true);
    List lst({d.get()});
    T_INQUIRY_OPTIONS o = options();
    Capture cap;
    EXPECT_EQ(do_page_c0_display(lst.get(), nullptr, &o), 0);
    std::string dump, rows;
    // The blanks around the name differ between the two halves of this title, and the comparison
    // is exact.
    split_c0(cap.session(), "Quillar  EVPD PAGE C0 ----  RAW DATA FORMAT  ----  Quillar EVPD PAGE C0\n", &dump, &rows);
    for (const char *line : {"BYTE     04:  Lun State                        = 0x07 (Unknown state)\n",
                             "BYTE     05:  Default Owner                    = B\n",
                             "                 0         0            1              00\n",
                             "           (SP IP MANAGEMENT 1 means \"Reserved [undefined]\")\n",
                             "BYTE     08:  SP                               = B\n",
                             "BYTE     48:  Lun Operations                   = 0x01 (I/O operations being rejected, NDU in progress)\n",
                             "BYTE     49:  Array Serial Number Length       = 0x10\n",
                             "BYTES 50-65:  Array Serial Number              = QLR0022000456789\n"})
        EXPECT_NE(rows.find(line), std::string::npos) << line << rows;
}

TEST(PageC0, ByteSixBitsAndTheClippedDump)
{
    // Page 0xC0 by raw bytes: a page length past the 68 bytes asked for, every bit of byte 6 set.
    bytes c0(68, 0);
    // Each changed byte aims at one decoding rule. The length 0xFF would mean 259 bytes, but the
    // dump must stop with the 68 fetched, again in row 0040.
    c0[1] = 0xC0;
    c0[3] = 0xFF;
    // 0x7F is 011 11111 in bits: the top three give qualifier 3 and the low five give type 0x1F.
    c0[0] = 0x7F;   // qualifier 3, type 0x1F
    // All ones split into 1 bit, 1 bit, 2 bits and 4 bits, printed as 1, 1, 3 and 0f.
    c0[6] = 0xFF;
    c0[48] = 9;
    // The printed range follows the claimed length, 50 + 30 - 1 = 79, while the text stops at the
    // fetched data: bytes 50 to 67 are the 18 letters a to r.
    c0[49] = 30;    // longer than the page: the text still ends with byte 67
    for (size_t i = 50; i < 68; ++i)
        c0[i] = static_cast<uint8_t>('a' + (i - 50));
    bytes inq(96, 0);
    std::memcpy(inq.data() + 8, "JOVANTISRAID 5          0428", 28);
    inq[4] = 91;
    // The first page is the list of supported pages, with length 2 and the entries 0x00 and 0xC0.
    // The report consults it before it fetches 0xC0, so the device needs both.
    Unit u("/dev/rdsk/c3d7", simcore::make_raw_disk(inq, {bytes{0, 0x00, 0, 2, 0x00, 0xC0}, c0}, 100, 512));
    DevicePtr d = midrange(u);
    List l({d.get()});
    T_INQUIRY_OPTIONS o = options();
    Capture cap;
    EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), 0);
    std::string dump, rows;
    split_c0(cap.session(), kJovaC0Title, &dump, &rows);
    EXPECT_TRUE(has_row(dump, "0040")) << dump;
    EXPECT_FALSE(has_row(dump, "0050")) << dump;
    for (const char *line : {"                      0x03                     0x1f\n",
                             "                 1         1            3              0f\n",
                             "           (SP IP MANAGEMENT 3 means \"IP access to SP via IPv6\")\n",
                             "BYTE     48:  Lun Operations                   = 0x09 (Reserved for future use)\n",
                             "BYTES 50-79:  Array Serial Number              = abcdefghijklmnopqr\n"})
        EXPECT_NE(rows.find(line), std::string::npos) << line << rows;
}

TEST(PageC0, RefusalsAndFailures)
{
    T_INQUIRY_OPTIONS o = options();
    {
        Capture cap;
        // The list has no device at all. The message has no newline at its end, unlike the others
        // in this test.
        List empty({});
        EXPECT_EQ(do_page_c0_display(empty.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), "zub_device is NULL");
    }
    {
        simcore::DiskFields f;
        f.blocks = 10;
        Unit u("/dev/rdsk/c0t4d0s2", simcore::make_disk(f));
        DevicePtr d = listed(u.path);
        List l({d.get()});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), "Device:  /dev/rdsk/c0t4d0s2 is not a Jovantis device.\n");
        // The refusal rests on the record alone, before any VPD page is fetched.
        EXPECT_EQ(u.evpd, 0);
    }
    {
        simcore::DiskFields f; // page 0 lists 0x00 and 0x80 only
        f.serial = "X1";
        f.t10_id = false;
        f.blocks = 10;
        Unit u("/dev/rdsk/c3d8", simcore::make_disk(f));
        // midrange sets the family flag on a plain disk, so the report gets as far as the list of
        // supported pages and stops there.
        DevicePtr d = midrange(u);
        List l({d.get()});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), "Page c0 is not provided for device /dev/rdsk/c3d8\n");
        EXPECT_EQ(d->isOpen, 0);
    }
    {
        // The inquiry data is blank apart from its length; the flag set by midrange is enough for
        // the report to go on.
        bytes inq(96, 0);
        inq[4] = 91;
        // Page 0 names 0xC0, but the page itself is not there.
        Unit u("/dev/rdsk/c3d9", simcore::make_raw_disk(inq, {bytes{0, 0x00, 0, 2, 0x00, 0xC0}}, 10, 512));
        DevicePtr d = midrange(u);
        List l({d.get()});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), -1);
        // Differs from the case above: the page is listed but its fetch fails, and the message
        // says so.
        EXPECT_EQ(cap.session(), "Failed to get page c0 for device /dev/rdsk/c3d9\n");
    }
    {
        Unit u("/dev/rdsk/c3d10", simcore::make_jovantis_lun(lun42()));
        DevicePtr d = midrange(u);
        // Added only after midrange has listed the device, so it can't hit the inquiry sent then.
        // Sense 05/24/00 is the SCSI answer for an invalid field in the command, which makes the
        // fetch of page 0x00 fail.
        simcore::Fault f;
        f.kind = simcore::FaultKind::CheckCondition;
        f.opcode = 0x12;
        f.sense = {0x05, 0x24, 0x00};
        u.sim.add_fault(f);
        List l({d.get()});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), "Failed to retrieve inquiry VPD page 0x00 for device /dev/rdsk/c3d10\n");
    }
    {
        init_library();
        // Built by hand because listed would already try to open the device. No unit is attached
        // under this path, so the open inside the report is the step that fails.
        auto *raw = static_cast<T_ZUB_DEVICE *>(
            qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        // From here on the record belongs to the pointer, which closes and frees it although it
        // was never opened.
        DevicePtr d(raw);
        std::snprintf(d->dev_name, sizeof d->dev_name, "%s", "/dev/rdsk/c99t99d99s2");
        d->jova_flag = 1;
        List l({d.get()});
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), -1);
        EXPECT_EQ(cap.session(), "Failed to open device /dev/rdsk/c99t99d99s2\n");
    }
}

TEST(PageC0, LeavesAnOpenDeviceOpenAndHonoursTheTestHook)
{
    Unit u("/dev/rdsk/c3d11", simcore::make_jovantis_lun(lun42()));
    DevicePtr d = midrange(u);
    t_zub_open_options oo{};
    oo.skip_readcap = 1;
    // The test opens the device itself. The report may close only what it opened, so isOpen must
    // still be 1 afterwards, in contrast to RawAndDecodedRows.
    ASSERT_EQ(ZUB_open_device(d.get(), &oo), 0);
    ASSERT_EQ(d->isOpen, 1);
    List l({d.get()});
    T_INQUIRY_OPTIONS o = options();
    {
        Capture cap;
        EXPECT_EQ(do_page_c0_display(l.get(), nullptr, &o), 0);
        EXPECT_EQ(d->isOpen, 1);
    }
    Capture cap;
    // The earlier report has already raised the counter, so the check compares with this value and
    // not with 0.
    const int before = u.evpd;
    // The hook is a global. It is cleared right after the call, before the checks and before the
    // record is closed, so that nothing else runs with it set. With it on, the report returns
    // -114, prints nothing and sends no fetch.
    disable_all_functions = 1;
    const int rc = do_page_c0_display(l.get(), nullptr, &o);
    disable_all_functions = 0;
    EXPECT_EQ(rc, -114);
    EXPECT_EQ(cap.session(), "");
    EXPECT_EQ(u.evpd, before);
}

} // namespace
