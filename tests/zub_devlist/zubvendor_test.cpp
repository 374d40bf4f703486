// Family decoding: the blank-padded field matcher, the page 0x83 walker,
// other vendors' WWNs against sg_vpd --inhex on the same pages, the maker's
// bytes, page 0xC0 of the midrange array and the file-server label.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devlist_test_util.h"
#include "plat/plat.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes std_inquiry(const std::string &vendor, const std::string &product, const std::string &rev, size_t len = 96)
{
    bytes b(len, 0);
    b[2] = 5;
    b[3] = 0x12;
    b[4] = static_cast<uint8_t>(len - 5);
    auto put = [&](size_t off, size_t n, const std::string &s) {
        for (size_t i = 0; i < n; ++i)
            b[off + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
    };
    put(8, 8, vendor);
    put(16, 16, product);
    put(32, 4, rev);
    return b;
}

bytes desig(uint8_t codeset, uint8_t assoc_type, const bytes &id)
{
    bytes d(4 + id.size());
    d[0] = codeset;
    d[1] = assoc_type;
    d[3] = static_cast<uint8_t>(id.size());
    std::copy(id.begin(), id.end(), d.begin() + 4);
    return d;
}

bytes page(uint8_t code, const std::vector<bytes> &parts)
{
    bytes body;
    for (const bytes &p : parts)
        body.insert(body.end(), p.begin(), p.end());
    bytes p(4 + body.size());
    p[1] = code;
    p[2] = static_cast<uint8_t>(body.size() >> 8);
    p[3] = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), p.begin() + 4);
    return p;
}

bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

// One device model attached at a path, opened, inquired and decoded.
class Decoded {
public:
    Decoded(const bytes &inquiry, const std::vector<bytes> &pages, const char *path = "/dev/test/vendor0")
        : path_(path), sim_(simcore::make_raw_disk(inquiry, pages, 2048, 512))
    {
        devtest::init_library();
        plat_attach_device(path_, simcore::SimDevice::plat_fn, &sim_);
        dev = eXopenRawDevice(path_, 0, nullptr, 0);
        if (dev != nullptr) {
            t_zub_open_options o{};
            o.get_extdata = 1;
            o.skip_readcap = 1;
            ZUB_open_device(dev, &o);
            rc = ZUB_decode_vendor_data(dev, &o);
        }
    }
    ~Decoded()
    {
        if (dev != nullptr)
            closeRawDevice(dev, nullptr, 0);
        plat_detach_device(path_);
    }
    T_ZUB_DEVICE *dev = nullptr;
    int rc = -1;

private:
    const char *path_;
    simcore::SimDevice sim_;
};

std::string hex(const uint8_t *p, size_t n)
{
    std::string s = "0x";
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// What sg_vpd --inhex shows of a page 0x83: per association section the designators (type text, value line).
struct SgDesignator {
    std::string assoc, type, value;
};

std::vector<SgDesignator> sg_vpd_designators(const bytes &pg)
{
    char name[] = "/tmp/devlist-p83-XXXXXX";
    int fd = mkstemp(name);
    std::string hexline;
    char b[4];
    for (uint8_t x : pg) {
        snprintf(b, sizeof b, "%02x ", x);
        hexline += b;
    }
    hexline += "\n";
    EXPECT_EQ(write(fd, hexline.data(), hexline.size()), static_cast<ssize_t>(hexline.size()));
    close(fd);
    std::string cmd = std::string("sg_vpd --inhex=") + name + " -p di 2>/dev/null";
    FILE *f = popen(cmd.c_str(), "r");
    std::vector<SgDesignator> out;
    std::string assoc;
    char line[512];
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == ' '))
            l.pop_back();
        if (l.compare(0, 2, "  ") == 0 && l[2] != ' ' && !l.empty() && l.back() == ':')
            assoc = l.substr(2, l.size() - 3);
        else if (l.compare(0, 22, "    designator type: ") == 0 || l.find("    designator type: ") == 0)
            out.push_back({assoc, l.substr(21, l.find(',') - 21), ""});
        else if (!out.empty() && out.back().value.empty() && l.compare(0, 6, "      ") == 0)
            out.back().value = l.substr(6);
    }
    if (f != nullptr)
        pclose(f);
    unlink(name);
    return out;
}

bool have_sg_vpd() { return system("command -v sg_vpd >/dev/null 2>&1") == 0; }

// The unit WWN as sg_vpd shows it: the logical unit's NAA designator, else its EUI-64.
std::string sg_unit_wwn(const std::vector<SgDesignator> &ds)
{
    for (const char *t : {"NAA", "EUI-64 based"})
        for (const SgDesignator &d : ds)
            if (d.assoc == "Addressed logical unit" && d.type == t)
                return d.value;
    return "";
}

std::string sg_value(const std::vector<SgDesignator> &ds, const std::string &assoc, const std::string &type)
{
    for (const SgDesignator &d : ds)
        if (d.assoc == assoc && d.type == type)
            return d.value;
    return "";
}

TEST(InqFieldMatch, BlankPaddedFieldsAgainstPatterns)
{
    struct Case {
        const char *field;
        size_t width;
        const char *pattern;
        int match;
    } cases[] = {
        {"QRV     ", 8, "QRV", 1},
        {"QRV\0\0\0\0\0", 8, "QRV", 1},
        {"QRVX    ", 8, "QRV", 0},
        {"QRVX    ", 8, "QRV*", 1},
        {"ZELMORANT       ", 16, "ZELMORANT*", 1},
        {"ZELM            ", 16, "ZELMORANT*", 0},
        {"HSV110 (C)COMPAQ", 16, "HSV*", 1},
        {"HSG80           ", 16, "HS*", 1},
        {"2105800         ", 16, "2105*", 1},
        {"2107900         ", 16, "2105*", 0},
        {"OPEN-V          ", 16, "OPEN-?", 1},
        {"OPEN-V  -SUN    ", 16, "OPEN-*SUN", 1},
        {"        ", 8, "", 1},
        {"        ", 8, "*", 1},
        {"A       ", 8, "", 0},
        {"qrv     ", 8, "QRV", 0},
        {"QR V    ", 8, "QR V", 1}, // an inner blank is part of the field
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field, c.width) + " ~ " + c.pattern);
        EXPECT_EQ(ZUB_inq_field_match(reinterpret_cast<const unsigned char *>(c.field), c.width, c.pattern), c.match);
    }
    EXPECT_EQ(ZUB_inq_field_match(nullptr, 8, "*"), 0);
}

TEST(InqFamily, VendorProductRowsInOrder)
{
    struct Case {
        const char *vendor, *product;
        ZUB_FAMILY family;
    } cases[] = {
        {"QRV", "ZELMORANT", ZUB_FAMILY_ZELMORANT},  {"QRV", "DOVANTI", ZUB_FAMILY_DOVANTI},
        {"QRV", "OTHER", ZUB_FAMILY_GENERIC},        {"JOVANTIS", "RAID 5", ZUB_FAMILY_JOVANTIS},
        {"QUILLAR", "VIRTUAL LUN", ZUB_FAMILY_QUILLAR}, {"HITACHI", "OPEN-V", ZUB_FAMILY_HDS},
        {"HP", "OPEN-E", ZUB_FAMILY_HDS},            {"HP", "HSV200", ZUB_FAMILY_COMPAQ_HSV},
        {"COMPAQ", "HSV110 (C)COMPAQ", ZUB_FAMILY_COMPAQ_HSV}, {"COMPAQ", "HSG80", ZUB_FAMILY_STORWRKS},
        {"DEC", "HSZ70", ZUB_FAMILY_STORWRKS},       {"NETAPP", "LUN", ZUB_FAMILY_NETAPP},
        {"IBM", "2105800", ZUB_FAMILY_SHARK},        {"IBM", "2107900", ZUB_FAMILY_GENERIC},
        {"FSC", "S80", ZUB_FAMILY_S80},              {"SEAGATE", "ST373307LSUN72G", ZUB_FAMILY_GENERIC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + "/" + c.product);
        bytes inq = std_inquiry(c.vendor, c.product, "0001");
        EXPECT_EQ(ZUB_inq_family(inq.data(), inq.size()), c.family);
    }
    bytes shortinq = std_inquiry("QRV", "ZELMORANT", "5874");
    EXPECT_EQ(ZUB_inq_family(shortinq.data(), 35), ZUB_FAMILY_NONE);
}

TEST(Vpd83Walker, StopsAtADescriptorThatDoesNotFit)
{
    bytes p = page(0x83, {desig(1, 0x03, {0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
                          desig(2, 0x01, text("VENDOR  PRODUCT"))});
    ZUB_VPD83_DESIGNATOR d;
    size_t pos = 0;
    ASSERT_EQ(ZUB_vpd83_next(p.data(), p.size(), &pos, &d), 1);
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.length, 16);
    ASSERT_EQ(ZUB_vpd83_next(p.data(), p.size(), &pos, &d), 1);
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(d.code_set, 2);
    EXPECT_EQ(ZUB_vpd83_next(p.data(), p.size(), &pos, &d), 0);

    // cut inside the second descriptor: only the first is visited
    pos = 0;
    ASSERT_EQ(ZUB_vpd83_next(p.data(), 30, &pos, &d), 1);
    EXPECT_EQ(ZUB_vpd83_next(p.data(), 30, &pos, &d), 0);
    // a descriptor length past the page length
    bytes bad = p;
    bad[4 + 3] = 200;
    pos = 0;
    EXPECT_EQ(ZUB_vpd83_next(bad.data(), bad.size(), &pos, &d), 0);
    // another page
    bytes p80 = p;
    p80[1] = 0x80;
    pos = 0;
    EXPECT_EQ(ZUB_vpd83_next(p80.data(), p80.size(), &pos, &d), 0);
}

TEST(VendorWwns, AgreeWithSgVpdOnTheSamePages)
{
    if (!have_sg_vpd())
        GTEST_SKIP() << "sg3-utils is not installed";
    const bytes t10_hds = desig(2, 0x01, text("HITACHI OPEN-V          104890113"));
    struct Case {
        const char *vendor, *product;
        bytes p83;
    } cases[] = {
        {"HITACHI", "OPEN-V",
         page(0x83, {desig(1, 0x03, {0x60, 0x06, 0x0e, 0x80, 0x00, 0x00, 0x28, 0xf9, 0, 0, 0, 0, 0, 0, 0x01, 0x13}),
                     t10_hds})},
        {"NETAPP", "LUN",
         page(0x83, {desig(2, 0x01, text("NETAPP  LUN P3OoG4WVLCH2")),
                     desig(1, 0x03, {0x60, 0x0a, 0x09, 0x80, 'P', '3', 'O', 'o', 'G', '4', 'W', 'V', 'L', 'C', 'H', '2'})})},
        {"IBM", "2105800", page(0x83, {desig(1, 0x03, {0x50, 0x05, 0x07, 0x63, 0x00, 0xc0, 0x9e, 0x5f})})},
        {"DEC", "HSG80",
         page(0x83, {desig(1, 0x03, {0x60, 0x00, 0x1f, 0xe1, 0, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0, 0, 0, 0x05}),
                     desig(1, 0x23, {0x50, 0x00, 0x1f, 0xe1, 0x00, 0x11, 0x22, 0x33})})},
        {"COMPAQ", "HSV110 (C)COMPAQ",
         page(0x83, {desig(1, 0x13, {0x50, 0x00, 0x1f, 0xe1, 0x50, 0x0a, 0x12, 0x30}),
                     desig(1, 0x03, {0x60, 0x05, 0x08, 0xb4, 0, 1, 0x20, 0x30, 0, 0, 0x90, 0, 0, 0x10, 0, 0})})},
        {"FSC", "S80",
         page(0x83, {desig(1, 0x03, {0x50, 0x00, 0x00, 0xe0, 0x00, 0x12, 0x00, 0x05}), desig(1, 0x14, {0, 0, 0, 2}),
                     desig(1, 0x15, {0, 0, 0, 1})})},
        {"ACME", "SSD", page(0x83, {desig(1, 0x02, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77})})},
        {"ACME", "OLD", page(0x83, {desig(2, 0x01, text("ACME    OLD             42"))})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + "/" + c.product);
        std::vector<SgDesignator> sg = sg_vpd_designators(c.p83);
        ASSERT_FALSE(sg.empty()) << "sg_vpd decoded nothing";
        const std::string want = sg_unit_wwn(sg);
        Decoded d(std_inquiry(c.vendor, c.product, "0001"), {c.p83, page(0x80, {text("SER12345678")})});
        ASSERT_NE(d.dev, nullptr);
        ASSERT_EQ(d.rc, 0);
        const T_ZUB_DEVICE *v = d.dev;
        std::string got;
        switch (ZUB_inq_family(v->inquiry_data->data, 96)) {
        case ZUB_FAMILY_HDS: got = hex(v->hds->wwn, v->hds->wwn_len); break;
        case ZUB_FAMILY_NETAPP: got = hex(v->netapp->wwn, v->netapp->wwn_len); break;
        case ZUB_FAMILY_SHARK: got = hex(v->shark->wwn, v->shark->wwn_len); break;
        case ZUB_FAMILY_STORWRKS:
            got = hex(v->storwrks->wwn, v->storwrks->wwn_len);
            EXPECT_EQ(hex(v->storwrks->sw_id, 8), sg_value(sg, "Target device that contains addressed lu", "NAA"));
            break;
        case ZUB_FAMILY_COMPAQ_HSV: got = hex(v->compaq->wwn, v->compaq->wwn_len); break;
        case ZUB_FAMILY_S80: {
            got = hex(v->s80->wwn, 8);
            unsigned port = 0, group = 0;
            sscanf(sg_value(sg, "Target port", "Relative target port").c_str(), "Relative target port: %x", &port);
            sscanf(sg_value(sg, "Target port", "Target port group").c_str(), "Target port group: %x", &group);
            EXPECT_EQ(get_be32(v->s80->port_addr), port);
            EXPECT_EQ(get_be32(v->s80->ctrl_addr), group);
            break;
        }
        default:
            if (want.empty()) { // a T10 vendor id only: the generic record keeps its text
                ASSERT_NE(v->tp_storage, nullptr);
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(v->tp_storage->wwn), v->tp_storage->wwn_len),
                          "ACME    OLD             42");
                continue;
            }
            ASSERT_NE(v->tp_storage, nullptr);
            got = hex(v->tp_storage->wwn, v->tp_storage->wwn_len);
        }
        EXPECT_EQ(got, want);
        // the device WWN holds the same bytes, zero-padded to 16
        std::string dw = hex(v->device_wwn, 16);
        EXPECT_EQ(dw.substr(0, want.size()), want);
    }
}

// The maker's high-end device built from the bytes the daemon's gatekeeper records carry: vendor "QRV",
// product "ZELMORANT", revision = microcode level in hex, bytes 124-128 = serial characters 2-11 in pairs.
TEST(ZelmorantDecoder, SerialDeviceNumberAndMicrocode)
{
    struct Case {
        const char *tail; // the page 0x83 identifier's bytes 10-15
        int32_t devnum;
    } cases[] = {{"ZEL01A", 0x1A}, {"ZELFFF", 0xFFF}, {"ZEI234", 0x1234}, {"ZEGABC", 0x1ABC}, {"Z12345", 0x12345}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        bytes inq = std_inquiry("QRV", "ZELMORANT", "5874", 216);
        inq[76] = 0x00;
        const uint8_t serial[5] = {0x01, 0x92, 0x60, 0x12, 0x34}; // "000192601234"
        std::memcpy(&inq[124], serial, 5);
        inq[122] = 6;  // director 7
        inq[123] = 1;
        bytes id = {0x65, 0xA7, 0xC3, 0x10, 0x00, 0x01, 0x92, 0x60, 0x12, 0x34, 0, 0, 0, 0, 0, 0};
        std::copy(c.tail, c.tail + 6, id.begin() + 10);
        bytes c0(144, 0);
        c0[1] = 0xC0;
        c0[3] = 140;
        put_be32(&c0[4], 0x20110318);
        put_be32(&c0[8], 0x5876);
        put_be16(&c0[14], 0x0700);
        Decoded d(inq, {page(0x83, {desig(1, 0x03, id)}), c0});
        ASSERT_NE(d.dev, nullptr);
        EXPECT_EQ(d.dev->is_QRV_device, 1);
        EXPECT_STREQ(d.dev->zelm_serial_, "000192601234");
        EXPECT_EQ(d.dev->zelm_dev_num, c.devnum);
        EXPECT_EQ(std::vector<uint8_t>(d.dev->device_wwn, d.dev->device_wwn + 16), id);
        EXPECT_EQ(d.dev->ucode_level, 0x5876) << "page 0xC0 wins over the revision";
        EXPECT_EQ(d.dev->ucode_date, 0x20110318u);
        EXPECT_EQ(d.dev->zelm_model, 0x0700);
        EXPECT_EQ(d.dev->director, 7);
        EXPECT_EQ(d.dev->port, 1);
    }
    // a CKD device gets no VPD request: level from the revision, device number from bytes 38-42
    bytes ckd = std_inquiry("QRV", "ZELMORANT", "5773", 216);
    ckd[108] = 0x02;
    std::memcpy(&ckd[36], "2300ABC0", 8);
    Decoded d(ckd, {page(0x83, {desig(1, 0x03, bytes(16, 0x11))})});
    ASSERT_NE(d.dev, nullptr);
    EXPECT_EQ(d.dev->ucode_level, 0x5773);
    EXPECT_EQ(d.dev->zelm_dev_num, 0x00ABC);
    EXPECT_EQ(d.dev->device_wwn[0], 0) << "page 0x83 was not read";
    EXPECT_EQ(d.dev->cmd_success_bits & ZUB_CMD_OK_ANY, ZUB_CMD_OK_ANY);
}

// Page 0xC0 of the midrange array laid out as its display reads it.
TEST(JovantisDecoder, PageC0)
{
    bytes c0(68, 0);
    c0[1] = 0xC0;
    c0[3] = 64;
    c0[4] = 1;                 // bound, not assigned
    c0[6] = 0x20;              // SP IP management 2: IPv4
    c0[7] = 3;                 // port
    c0[8] = 1;                 // SP B
    for (int i = 0; i < 16; ++i)
        c0[10 + i] = static_cast<uint8_t>(0x60 + i);
    c0[24] = 0x00;
    c0[25] = 0x2A;             // LUN 42 in the WWN's last two bytes
    const uint8_t ip[4] = {192, 168, 7, 9};
    std::memcpy(&c0[44], ip, 4);
    c0[49] = 14;
    std::memcpy(&c0[50], "APM00111000123", 14);
    Decoded d(std_inquiry("JOVANTIS", "RAID 5", "0428"), {c0}, "/dev/test/c3t1d7s2");
    ASSERT_NE(d.dev, nullptr);
    ASSERT_NE(d.dev->jova, nullptr);
    const T_Jovantis_DEVICE *j = d.dev->jova;
    EXPECT_EQ(d.dev->jova_flag, 1);
    EXPECT_STREQ(j->serial, "APM00111000123");
    EXPECT_EQ(j->serial_len, 14);
    EXPECT_EQ(j->lun_state, 101u);
    EXPECT_EQ(j->sp_known, 1);
    EXPECT_EQ(j->sp, 1);
    EXPECT_EQ(j->ip_addr_len, 4);
    EXPECT_EQ(std::memcmp(j->ip_addr, ip, 4), 0);
    EXPECT_EQ(j->port_number, 3u);
    EXPECT_EQ(j->lun_number, 42);
    EXPECT_EQ(j->vlu_number, 7) << "the LUN of the host path";
    EXPECT_EQ(std::memcmp(j->lun_wwn, &c0[10], 16), 0);

    // IPv6 management: no address kept; a serial length past the page is cut to what arrived
    c0[6] = 0x30;
    c0[49] = 60;
    Decoded v6(std_inquiry("QUILLAR", "VIRTUAL LUN", "0428"), {c0});
    ASSERT_NE(v6.dev->loomvex, nullptr);
    EXPECT_EQ(v6.dev->loomvex->ip_addr_len, 0);
    EXPECT_EQ(v6.dev->loomvex->serial_len, 18);
    EXPECT_EQ(v6.dev->jova, nullptr);
}

// Page 0xC0 whose page length claims more bytes than the device sends: the
// bytes that never arrived are no data, so the pages count as too short and
// no record is made (the family flag stays).
TEST(JovantisDecoder, PageLengthBeyondTheBytesSent)
{
    bytes head = {0, 0xC0, 0, 64, 1, 0, 0x20, 3}; // claims 68 bytes, sends 8
    Decoded mid(std_inquiry("JOVANTIS", "RAID 5", "0428"), {head}, "/dev/test/c3t1d7s2");
    ASSERT_NE(mid.dev, nullptr);
    EXPECT_EQ(mid.rc, 0);
    EXPECT_EQ(mid.dev->jova_flag, 1);
    EXPECT_EQ(mid.dev->jova, nullptr);

    // The file-server LUN: its page 0xC0 needs 84 bytes; 40 arrive of 104 claimed.
    bytes dv(40, 0x5A);
    dv[0] = 0;
    dv[1] = 0xC0;
    dv[2] = 0;
    dv[3] = 100;
    Decoded lun(std_inquiry("QRV", "DOVANTI LUN", "0100"), {dv});
    ASSERT_NE(lun.dev, nullptr);
    EXPECT_EQ(lun.dev->dovanti_flag, 1);
    EXPECT_EQ(lun.dev->dovanti, nullptr);

    // Page 0x83 cut inside its only designator: no WWN from the zero fill.
    bytes p83 = page(0x83, {desig(1, 0x03, bytes(16, 0x11))});
    p83.resize(12);
    Decoded generic(std_inquiry("ACME", "DISK", "0001"), {p83});
    ASSERT_NE(generic.dev, nullptr);
    EXPECT_EQ(generic.dev->tp_storage, nullptr);
    EXPECT_EQ(bytes(generic.dev->device_wwn, generic.dev->device_wwn + 16), bytes(16, 0));
}

// A disk that answers READ(10) of block 0 with a file-server label.
struct LabelDisk {
    simcore::SimDevice sim;
    bytes block0 = bytes(512, 0);
    explicit LabelDisk(const bytes &inq) : sim(simcore::make_raw_disk(inq, {}, 2048, 512)) {}
    static int fn(void *ctx, struct plat_uscsi_cmd *cmd)
    {
        auto *self = static_cast<LabelDisk *>(ctx);
        if (cmd->cdb[0] != 0x28)
            return simcore::SimDevice::plat_fn(&self->sim, cmd);
        size_t n = cmd->buflen < 512 ? cmd->buflen : 512;
        std::memcpy(cmd->bufaddr, self->block0.data(), n);
        cmd->resid = cmd->buflen - n;
        plat_uscsi_set_status(cmd, PLAT_STATUS_GOOD, nullptr, 0);
        return 0;
    }
};

TEST(DovantiLabel, ReadWithTheOptionOnly)
{
    devtest::init_library();
    LabelDisk disk(std_inquiry("SEAGATE", "ST373307LSUN72G", "0507"));
    std::memcpy(disk.block0.data(), "DOVANTI", 8);
    put_be16(&disk.block0[8], 5);
    put_be16(&disk.block0[10], 0x12);
    put_be32(&disk.block0[12], 0x00187900);
    put_be32(&disk.block0[16], 0x700);
    put_be32(&disk.block0[20], 2);
    disk.block0[24] = 1;
    plat_attach_device("/dev/test/label0", LabelDisk::fn, &disk);
    T_ZUB_DEVICE *dev = eXopenRawDevice("/dev/test/label0", 0, nullptr, 0);
    ASSERT_NE(dev, nullptr);
    t_zub_open_options o{};
    ZUB_open_device(dev, &o);
    ASSERT_EQ(ZUB_decode_vendor_data(dev, &o), 0);
    EXPECT_EQ(dev->label_found, 0) << "not read without read_dovanti";
    o.read_dovanti = 1;
    ASSERT_EQ(ZUB_decode_vendor_data(dev, &o), 0);
    EXPECT_EQ(dev->label_found, 1);
    EXPECT_EQ(dev->label_target, 5);
    EXPECT_EQ(dev->label_lun, 0x12);
    EXPECT_EQ(dev->label_serial, 0x00187900u);
    EXPECT_EQ(dev->label_model, 0x700u);
    EXPECT_EQ(dev->label_maker_type, 2u);
    EXPECT_EQ(dev->label_mpfs_flag, 1);
    EXPECT_EQ(std::memcmp(dev->label_area, disk.block0.data(), ZUB_LABEL_AREA_LEN), 0);
    disk.block0[0] = 'X'; // no label any more
    ASSERT_EQ(ZUB_read_dovanti_label(dev), 0);
    EXPECT_EQ(dev->label_found, 0);
    EXPECT_EQ(dev->label_target, 0);
    closeRawDevice(dev, nullptr, 0);
    plat_detach_device("/dev/test/label0");
    EXPECT_EQ(ZUB_decode_vendor_data(nullptr, &o), -105);
}

} // namespace
