// The bytes each product family presents, checked against the layouts and,
// for the T10-shaped pages, against sg_vpd's decoding.
#include <gtest/gtest.h>

#include "sim_test_util.h"
#include "simcore/sim_models.h"

using simcore::SimDevice;
using simtest::hex;
using simtest::inquiry_cdb;
using simtest::Request;

namespace {

std::vector<uint8_t> fetch(SimDevice &dev, bool evpd, uint8_t page, uint16_t alloc = 255)
{
    Request r(inquiry_cdb(evpd, page, alloc), 300);
    r.run(dev);
    EXPECT_EQ(r.cmd.status, 0) << "page " << int(page);
    return r.data();
}

std::string text(const std::vector<uint8_t> &v, size_t off, size_t len)
{
    return std::string(v.begin() + static_cast<long>(off), v.begin() + static_cast<long>(off + len));
}

std::string bytes_hex(const std::vector<uint8_t> &v, size_t off, size_t len)
{
    return hex({v.begin() + static_cast<long>(off), v.begin() + static_cast<long>(off + len)});
}

TEST(ZelmDevice, ExtendedInquiryBytes)
{
    simcore::ZelmArray a;
    a.serial = "000187900123";
    a.ucode_level = 0x5874;
    simcore::ZelmDevice z;
    z.devnum = 0x1A;
    z.director = 7;
    z.port = 1;
    z.remote = z.r1 = z.raid = z.mirrored = true;
    z.bcv = z.ckd = true;
    z.shared = z.meta = true;
    z.raid_level = 5;
    z.thin = true;
    z.ckd_label = "VOL001";
    z.blocks = 5760;
    SimDevice dev(simcore::make_zelm_device(a, z));
    std::vector<uint8_t> d = fetch(dev, false, 0, 260);
    ASSERT_EQ(d.size(), 216u);
    EXPECT_EQ(d[4], 211);
    EXPECT_EQ(d[2], 5);
    EXPECT_EQ(text(d, 8, 28), "QRV     ZELMORANT       5874");
    EXPECT_EQ(text(d, 36, 8), "230001A1");
    EXPECT_EQ(d[44], 0x37);
    EXPECT_EQ(d[76], 0x00);
    EXPECT_EQ(d[108], 0x1A); // CKD 0x02, BCV 0x08, fibre 0x10
    EXPECT_EQ(d[109], 0x03);
    EXPECT_EQ(bytes_hex(d, 114, 6), simtest::run("python3 -c \"print('VOL001'.encode('cp037').hex(), end='')\""));
    EXPECT_EQ(d[122], 6);
    EXPECT_EQ(d[123], 1);
    EXPECT_EQ(bytes_hex(d, 124, 5), "0187900123");
    EXPECT_EQ(d[130], 0x08);
    EXPECT_EQ(d[136], 0x10);

    // Characters 2-11 "0192601234" give 01 92 60 12 34; characters 0-1 "99" give 0x99.
    a.serial = "990192601234";
    a.ucode_level = 0x5773;
    simcore::ZelmDevice plain;
    plain.vraid = true;
    plain.fibre = false;
    plain.ultra = true;
    plain.raid_level = 6;
    plain.iscsi = true;
    SimDevice dev2(simcore::make_zelm_device(a, plain));
    d = fetch(dev2, false, 0, 260);
    EXPECT_EQ(d[2], 4);
    EXPECT_EQ(text(d, 32, 4), "5773");
    EXPECT_EQ(d[44], 0x00);
    EXPECT_EQ(d[76], 0x99);
    EXPECT_EQ(bytes_hex(d, 124, 5), "0192601234");
    EXPECT_EQ(d[108], 0x20);
    EXPECT_EQ(d[130], 0x20);
    EXPECT_EQ(d[136], 0x20);
    EXPECT_EQ(bytes_hex(d, 114, 6), "404040404040");

    // The device flags byte may sit at 49 or 120; byte 44 is then 0.
    for (uint8_t at : {49, 120}) {
        plain.flags_byte = at;
        plain.remote = true;
        SimDevice dev3(simcore::make_zelm_device(a, plain));
        d = fetch(dev3, false, 0, 260);
        EXPECT_EQ(d[44], 0x00);
        EXPECT_EQ(d[at], 0x04); // remote replication, target side, V-RAID
        EXPECT_EQ(d[at == 49 ? 120 : 49], 0x00);
    }
}

TEST(ZelmDevice, Page83InTheMakersLayout)
{
    struct Case {
        uint32_t devnum;
        const char *tail;
    } cases[] = {{0x1A, "ZEL01A"}, {0x1234, "ZEI234"}, {0x2ABCD, "Z2ABCD"}, {0xFFF, "ZELFFF"}};
    for (const Case &c : cases) {
        simcore::ZelmArray a;
        a.serial = "000187900123";
        simcore::ZelmDevice z;
        z.devnum = c.devnum;
        SimDevice dev(simcore::make_zelm_device(a, z));
        std::vector<uint8_t> p = fetch(dev, true, 0x83);
        std::string want = "65a7c310000187900123" + hex(std::vector<uint8_t>(c.tail, c.tail + 6));
        ASSERT_EQ(p.size(), 24u);
        EXPECT_EQ(bytes_hex(p, 0, 8), "0083001401030010");
        EXPECT_EQ(bytes_hex(p, 8, 16), want);
        std::string dec = simtest::sg_vpd_decode(p, "di");
        EXPECT_NE(dec.find("0x" + want), std::string::npos) << dec;
    }
}

TEST(ZelmDevice, VendorPagesAndPage0)
{
    simcore::ZelmArray a;
    a.serial = "000187900123";
    a.ucode_date = 0x20110318;
    a.ucode_level = 0x5874;
    a.model = 0x0700;
    simcore::ZelmDevice z;
    z.devnum = 0x1A;
    z.director = 7;
    z.port = 1;
    SimDevice dev(simcore::make_zelm_device(a, z));
    EXPECT_EQ(hex(fetch(dev, true, 0x00)), "0000000400808" "3c0");
    std::vector<uint8_t> c0 = fetch(dev, true, 0xC0, 144);
    ASSERT_EQ(c0.size(), 144u);
    EXPECT_EQ(bytes_hex(c0, 0, 4), "00c0008c");
    EXPECT_EQ(bytes_hex(c0, 4, 20), "20110318" "00005874" "0000" "0700" "0000001a" "0007" "0001");
    EXPECT_EQ(text(c0, 24, 12), "000187900123");
    // Allocation 144 of every page from 0xC0 on; a shorter allocation cuts it.
    EXPECT_EQ(fetch(dev, true, 0xC0, 8).size(), 8u);
    EXPECT_EQ(text(fetch(dev, true, 0x80), 4, 8), "230001A1"); // port 1
}

TEST(JovantisLun, PageC0AndStandardBytes)
{
    for (bool appliance : {false, true}) {
        simcore::JovantisLun l;
        l.appliance = appliance;
        l.array_serial = "APM00111000123";
        l.array_id = 0x00111000;
        l.lun_number = 42;
        l.lun_state = 2;
        l.default_owner = 1;
        l.sp = 1;
        l.port = 3;
        l.sp_ip_mgmt = 2;
        l.sp_ipv4 = {{10, 1, 2, 3}};
        l.initiator_options = 0x01020304;
        l.raid_group = 7;
        l.raid_type = 5;
        l.blocks = 2097152;
        SimDevice dev(simcore::make_jovantis_lun(l));
        std::vector<uint8_t> s = fetch(dev, false, 0, 255);
        ASSERT_EQ(s.size(), 112u);
        EXPECT_EQ(text(s, 8, 8), appliance ? "QUILLAR " : "JOVANTIS");
        if (!appliance) {
            EXPECT_EQ(text(s, 16, 16), "RAID 5          ");
        }
        EXPECT_EQ(bytes_hex(s, 104, 4), "00000007");
        EXPECT_EQ(s[111] & 0x0F, 5);

        EXPECT_EQ(hex(fetch(dev, true, 0x00, 260)), "00000004008083c0");
        std::vector<uint8_t> c = fetch(dev, true, 0xC0, 68);
        ASSERT_EQ(c.size(), 68u);
        const std::string wwn = std::string("65a7c31") + (appliance ? "2" : "1") + "00111000" "000000000000" "002a";
        EXPECT_EQ(bytes_hex(c, 0, 10), "00c00040" "02" "01" "20" "03" "01" "00");
        EXPECT_EQ(bytes_hex(c, 10, 16), wwn);
        EXPECT_EQ(bytes_hex(c, 26, 6), "0203" "04030201");
        EXPECT_EQ(bytes_hex(c, 32, 12), std::string(24, '0'));
        EXPECT_EQ(bytes_hex(c, 44, 6), "0a010203" "00" "0e");
        EXPECT_EQ(text(c, 50, 14), "APM00111000123");
        EXPECT_EQ(bytes_hex(c, 64, 4), "00000000");
        // The LUN WWN is also the NAA designator of page 0x83.
        std::string dec = simtest::sg_vpd_decode(fetch(dev, true, 0x83), "di");
        EXPECT_NE(dec.find("0x" + wwn), std::string::npos) << dec;
        EXPECT_EQ(text(fetch(dev, true, 0x80), 4, 14), "APM00111000123");
    }
}

TEST(VendorLun, FamilyShapesDecodeAsT10)
{
    struct Case {
        simcore::VendorLun lun;
        const char *std_ids;            // bytes 8-35
        const char *serial;             // page 0x80
        std::vector<std::string> decoded; // texts sg_vpd prints for page 0x83
    };
    auto lun = [](simcore::Vendor v, uint32_t array, uint32_t n, const char *serial = "") {
        simcore::VendorLun l;
        l.vendor = v;
        l.array_id = array;
        l.lun = n;
        l.serial = serial;
        l.port_address = 1;
        l.controller_address = 2;
        l.blocks = 1000;
        return l;
    };
    const Case cases[] = {
        {lun(simcore::Vendor::Hds, 10489, 0x113), "HITACHI OPEN-V          5009", "104890113",
         {"0x60060e80000028f90000000000000113", "vendor id: HITACHI", "OPEN-V          104890113"}},
        {lun(simcore::Vendor::NetApp, 0, 0, "P3OoG4WVLCH2"), "NETAPP  LUN             8020", "P3OoG4WVLCH2",
         {"0x600a0980" + hex({'P', '3', 'O', 'o', 'G', '4', 'W', 'V', 'L', 'C', 'H', '2'}), "vendor id: NETAPP"}},
        {lun(simcore::Vendor::Shark, 12345, 0x0A), "IBM     2105800         .434", "00A12345",
         {"0x600507630000303900000000" "0000000a", "vendor id: IBM"}},
        {lun(simcore::Vendor::StorageWorks, 2405698, 3), "DEC     HSG80           V87F", "ZG02405698",
         {"0x60001fe10024b5420000000000000003", "Target device that contains addressed lu:", "0x50001fe10024b542"}},
        {lun(simcore::Vendor::CompaqHsv, 5849, 2), "COMPAQ  HSV110 (C)COMPAQ3025", "P0000058490002",
         {"0x600508b4000016d90000000000000002", "vendor id: COMPAQ"}},
        {lun(simcore::Vendor::S80, 0x1234, 5), "FSC     S80             0110", "0000000012340005",
         {"0x500000e012340005", "Relative target port: 0x1", "Target port group: 0x2", "vendor id: FSC"}},
    };
    for (const Case &c : cases) {
        SimDevice dev(simcore::make_vendor_lun(c.lun));
        std::vector<uint8_t> s = fetch(dev, false, 0, 96);
        EXPECT_EQ(text(s, 8, 28), c.std_ids);
        std::vector<uint8_t> p80 = fetch(dev, true, 0x80);
        EXPECT_EQ(text(p80, 4, p80.size() - 4), c.serial);
        std::string dec = simtest::sg_vpd_decode(fetch(dev, true, 0x83), "di");
        EXPECT_EQ(dec.find("error"), std::string::npos) << dec;
        for (const std::string &want : c.decoded)
            EXPECT_NE(dec.find(want), std::string::npos) << c.std_ids << ": " << want << "\n" << dec;
        std::string sn = simtest::sg_vpd_decode(p80, "sn");
        EXPECT_NE(sn.find(c.serial), std::string::npos) << sn;
    }
}

TEST(PlainDisk, DesignatorsDecodeAsT10)
{
    simcore::DiskFields f;
    f.vendor = "SEAGATE";
    f.product = "ST373307LSUN72G";
    f.serial = "3HZ0ABCD";
    f.naa = simtest::from_hex("5000c50012345678");
    f.eui64 = simtest::from_hex("0011223344556677");
    SimDevice dev(simcore::make_disk(f));
    std::string dec = simtest::sg_vpd_decode(fetch(dev, true, 0x83), "di");
    EXPECT_NE(dec.find("0x5000c50012345678"), std::string::npos) << dec;
    EXPECT_NE(dec.find("EUI-64"), std::string::npos) << dec;
    EXPECT_NE(dec.find("0x0011223344556677"), std::string::npos) << dec;
    EXPECT_NE(dec.find("vendor id: SEAGATE"), std::string::npos) << dec;
    EXPECT_NE(dec.find("ST373307LSUN72G 3HZ0ABCD"), std::string::npos) << dec;
}

} // namespace
