// sim_models.cpp - what each product family answers to INQUIRY and VPD.
//
// Every family has one table below that says which byte holds what. The
// other vendors' shapes follow T10 SPC: page 0x80 holds the unit serial
// number as ASCII, page 0x83 holds designators of 4-byte header (code set,
// association and type, length) and payload: NAA 6 "registered extended"
// (16 bytes: 0x6, 24-bit IEEE OUI, 100 vendor bits) or NAA 5 "registered"
// (8 bytes: 0x5, OUI, 36 vendor bits), EUI-64, T10 vendor id (vendor 8,
// then vendor-specific text), relative target port and target port group.
#include "simcore/sim_models.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "simcore/sim_bytes.h"
#include "simcore/sim_scsi.h"

namespace simcore {

namespace {

void put_text(std::vector<uint8_t> &b, size_t off, size_t len, const std::string &s)
{
    for (size_t i = 0; i < len && off + i < b.size(); ++i)
        b[off + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}

/* Common head of a standard INQUIRY answer of len bytes. */
std::vector<uint8_t> std_inquiry(size_t len, uint8_t ptype, uint8_t version, const std::string &vendor,
                                 const std::string &product, const std::string &revision)
{
    std::vector<uint8_t> b(len, 0);
    b[0] = ptype & 0x1F;
    b[2] = version;
    b[3] = 0x12; /* HiSup, response data format 2 */
    b[4] = static_cast<uint8_t>(len - 5);
    b[7] = 0x02; /* CmdQue */
    put_text(b, 8, 8, vendor);
    put_text(b, 16, 16, product);
    put_text(b, 32, 4, revision);
    return b;
}

std::vector<uint8_t> vpd_page(uint8_t code, uint8_t ptype, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> p(4 + body.size(), 0);
    p[0] = ptype & 0x1F;
    p[1] = code;
    put_be16(&p[2], static_cast<uint16_t>(body.size()));
    std::copy(body.begin(), body.end(), p.begin() + 4);
    return p;
}

std::vector<uint8_t> serial_page(uint8_t ptype, const std::string &serial)
{
    return vpd_page(VPD_SERIAL, ptype, std::vector<uint8_t>(serial.begin(), serial.end()));
}

/* One identification descriptor: code set, association | type, payload. */
void add_designator(std::vector<uint8_t> &body, uint8_t codeset, uint8_t assoc_type, const std::vector<uint8_t> &id)
{
    body.push_back(codeset);
    body.push_back(assoc_type);
    body.push_back(0);
    body.push_back(static_cast<uint8_t>(id.size()));
    body.insert(body.end(), id.begin(), id.end());
}

std::vector<uint8_t> text_bytes(const std::string &s, size_t pad_to = 0)
{
    std::vector<uint8_t> v(s.begin(), s.end());
    if (v.size() < pad_to)
        v.resize(pad_to, ' ');
    return v;
}

/* NAA 6 head: 0x6, the OUI, then a 4-bit vendor nibble. */
std::vector<uint8_t> naa6_head(uint32_t oui, uint8_t nibble)
{
    std::vector<uint8_t> w(16, 0);
    w[0] = static_cast<uint8_t>(0x60 | ((oui >> 20) & 0x0F));
    w[1] = static_cast<uint8_t>(oui >> 12);
    w[2] = static_cast<uint8_t>(oui >> 4);
    w[3] = static_cast<uint8_t>(((oui & 0x0F) << 4) | (nibble & 0x0F));
    return w;
}

/* NAA 5: 0x5, the OUI, 36 vendor bits (vendor nibble, then a 32-bit value). */
std::vector<uint8_t> naa5(uint32_t oui, uint8_t nibble, uint32_t value)
{
    std::vector<uint8_t> w(8, 0);
    w[0] = static_cast<uint8_t>(0x50 | ((oui >> 20) & 0x0F));
    w[1] = static_cast<uint8_t>(oui >> 12);
    w[2] = static_cast<uint8_t>(oui >> 4);
    w[3] = static_cast<uint8_t>(((oui & 0x0F) << 4) | (nibble & 0x0F));
    put_be32(&w[4], value);
    return w;
}

std::string fmt(const char *f, unsigned a, unsigned b = 0)
{
    char buf[64];
    snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

/* Two serial characters in one byte: the first times 16 (8 bits kept) OR the second minus '0'. */
uint8_t pair_byte(char hi, char lo)
{
    return static_cast<uint8_t>(((static_cast<unsigned>(static_cast<uint8_t>(hi)) * 16u) & 0xFFu) |
                                static_cast<uint8_t>(lo - '0'));
}

/* A serial character's nibble in the device identifier: a digit its value, a letter its distance from A. */
uint8_t wwn_nibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a');
    return 0;
}

} // namespace

uint8_t ascii_to_ebcdic(char c)
{
    /* code page 037 for letters, digits, blank and the label punctuation */
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(0xF0 + (c - '0'));
    if (c >= 'A' && c <= 'I') return static_cast<uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R') return static_cast<uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z') return static_cast<uint8_t>(0xE2 + (c - 'S'));
    if (c >= 'a' && c <= 'i') return static_cast<uint8_t>(0x81 + (c - 'a'));
    if (c >= 'j' && c <= 'r') return static_cast<uint8_t>(0x91 + (c - 'j'));
    if (c >= 's' && c <= 'z') return static_cast<uint8_t>(0xA2 + (c - 's'));
    switch (c) {
    case '.': return 0x4B;
    case '-': return 0x60;
    case '/': return 0x61;
    case '_': return 0x6D;
    case '$': return 0x5B;
    case '#': return 0x7B;
    case '@': return 0x7C;
    default: return 0x40; /* blank */
    }
}

/*
 * Disk by fields
 * | bytes    | value                                                   |
 * |----------|---------------------------------------------------------|
 * | 0        | peripheral device type                                  |
 * | 2, 3     | version (SPC-3 = 5); 0x12 (HiSup, format 2)             |
 * | 4        | 91: 96 bytes in all                                     |
 * | 7        | 0x02 CmdQue                                             |
 * | 8-35     | vendor, product, revision, blank padded                 |
 * | 58-73    | version descriptors, big-endian                         |
 * | VPD 0x80 | serial, ASCII                                           |
 * | VPD 0x83 | NAA (LU), EUI-64 (LU), T10 vendor id: vendor + product + serial |
 */
DeviceData make_disk(const DiskFields &f)
{
    DeviceData d;
    d.inquiry = std_inquiry(96, f.peripheral_type, f.version, f.vendor, f.product, f.revision);
    for (size_t i = 0; i < f.version_descriptors.size() && i < 8; ++i)
        put_be16(&d.inquiry[58 + 2 * i], f.version_descriptors[i]);
    if (!f.serial.empty())
        d.vpd[VPD_SERIAL] = serial_page(f.peripheral_type, f.serial);
    std::vector<uint8_t> ids;
    if (!f.naa.empty())
        add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_LU | DESIG_TYPE_NAA, f.naa);
    if (!f.eui64.empty())
        add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_LU | DESIG_TYPE_EUI64, f.eui64);
    if (f.t10_id) {
        std::vector<uint8_t> t = text_bytes(f.vendor, 8);
        t.resize(8);
        std::vector<uint8_t> p = text_bytes(f.product, 16);
        p.resize(16);
        t.insert(t.end(), p.begin(), p.end());
        t.insert(t.end(), f.serial.begin(), f.serial.end());
        add_designator(ids, DESIG_CODESET_ASCII, DESIG_ASSOC_LU | DESIG_TYPE_T10, t);
    }
    if (!ids.empty())
        d.vpd[VPD_DEVICE_ID] = vpd_page(VPD_DEVICE_ID, f.peripheral_type, ids);
    d.blocks = f.blocks;
    d.block_size = f.block_size;
    d.geometry = f.geometry;
    return d;
}

DeviceData make_raw_disk(const std::vector<uint8_t> &inquiry, const std::vector<std::vector<uint8_t>> &pages,
                         uint64_t blocks, uint32_t block_size)
{
    DeviceData d;
    d.inquiry = inquiry;
    if (d.inquiry.size() > MAX_STD_INQUIRY)
        d.inquiry.resize(MAX_STD_INQUIRY);
    for (const auto &p : pages) {
        if (p.size() < 2)
            continue;
        d.vpd[p[1]] = p;
        if (p[1] == VPD_SUPPORTED)
            d.auto_page0 = false;
    }
    d.blocks = blocks;
    d.block_size = block_size;
    return d;
}

std::array<uint8_t, 16> zelm_device_wwn(const std::string &serial, uint32_t devnum)
{
    std::array<uint8_t, 16> w{};
    w[0] = 0x65; /* NAA 6, company id 0x5A7C31, zero nibble */
    w[1] = 0xA7;
    w[2] = 0xC3;
    w[3] = 0x10;
    for (size_t i = 0; i < 6; ++i) {
        char hi = 2 * i < serial.size() ? serial[2 * i] : '0';
        char lo = 2 * i + 1 < serial.size() ? serial[2 * i + 1] : '0';
        w[4 + i] = static_cast<uint8_t>((wwn_nibble(hi) << 4) + wwn_nibble(lo));
    }
    char tail[16];
    if (devnum < 0x1000)
        snprintf(tail, sizeof tail, "ZEL%03X", devnum);
    else if (devnum < 0x2000)
        snprintf(tail, sizeof tail, "ZE%c%03X", 'G' + ((devnum >> 8) & 0xF), devnum & 0xFFF);
    else
        snprintf(tail, sizeof tail, "Z%05X", devnum & 0xFFFFF);
    memcpy(&w[10], tail, 6);
    return w;
}

/*
 * The maker's high-end array device (216 bytes of standard INQUIRY data)
 * | bytes    | value                                                            |
 * |----------|------------------------------------------------------------------|
 * | 2        | version: 5 from microcode 0x5874 on, else 4                      |
 * | 8-15     | "QRV"                                                            |
 * | 16-31    | "ZELMORANT"                                                      |
 * | 32-35    | microcode level as "%X"                                          |
 * | 36-43    | serial characters 10-11, device number "%05X", port "%X"         |
 * | 44       | 0x01 not V-RAID, 0x02 source side, 0x04 remote replication,      |
 * |          | 0x10 RAID, 0x20 mirrored (in byte 49 or 120 instead when asked,  |
 * |          | byte 44 then 0)                                                  |
 * | 58-61    | version descriptors SAM, SPC (big-endian)                        |
 * | 76       | serial characters 0-1 as a pair byte                             |
 * | 108      | 0x01 write protected, 0x02 CKD, 0x04 director-port format,       |
 * |          | 0x08 BCV, 0x10 fibre, 0x20 ultra                                 |
 * | 109      | 0x01 shared, 0x02 meta, 0x08 VCM, 0x40 virtual                   |
 * | 114-119  | CKD volume label, EBCDIC, blank padded                           |
 * | 122, 123 | director number - 1, port                                        |
 * | 124-128  | serial characters 2-11 as pair bytes (first * 16 | second - '0') |
 * | 130      | RAID level: 0x20 RAID-6, 0x08 RAID-5, 0 RAID-S                   |
 * | 136      | 0x10 thin, 0x20 iSCSI                                            |
 * | VPD 0x80 | bytes 36-43                                                      |
 * | VPD 0x83 | one NAA descriptor, 16 bytes: 65 A7 C3 10, serial two characters |
 * |          | per byte, then "ZEL" + 3 hex digits ("ZE" + G.. + 3 digits from  |
 * |          | 0x1000, "Z" + 5 digits from 0x2000)                              |
 * | VPD 0xC0 | 144 bytes: the header block every page from 0xC0 on starts with: |
 * |          | 4-7 microcode date (0xYYYYMMDD), 8-11 microcode level, 12 MTPF   |
 * |          | level, 13 MTPF type, 14-15 model; then 16-19 device number,      |
 * |          | 20-21 director number, 22-23 port, 24-35 array serial text       |
 * | capacity | geometry 15 heads, 64 sectors (128 from model 0x700 on)          |
 */
DeviceData make_zelm_device(const ZelmArray &a, const ZelmDevice &z)
{
    DeviceData d;
    std::vector<uint8_t> &b = d.inquiry;
    b = std_inquiry(216, 0, a.ucode_level >= 0x5874 ? 5 : 4, "QRV", "ZELMORANT", fmt("%X", a.ucode_level));
    std::string serial = a.serial;
    serial.resize(12, '0');
    std::string short_serial = serial.substr(10, 2) + fmt("%05X", z.devnum & 0xFFFFF) + fmt("%X", z.port & 0xF);
    put_text(b, 36, 8, short_serial);

    uint8_t f44 = 0;
    if (!z.vraid) f44 |= 0x01;
    if (z.r1) f44 |= 0x02;
    if (z.remote) f44 |= 0x04;
    if (z.raid) f44 |= 0x10;
    if (z.mirrored) f44 |= 0x20;
    b[z.flags_byte == 49 || z.flags_byte == 120 ? z.flags_byte : 44] = f44;
    put_be16(&b[58], a.ucode_level >= 0x5874 ? 0x0060 : 0x0040); /* SAM-3 / SAM-2 */
    put_be16(&b[60], a.ucode_level >= 0x5874 ? 0x0300 : 0x0260); /* SPC-3 / SPC-2 */
    b[76] = pair_byte(serial[0], serial[1]);
    uint8_t f108 = 0;
    if (z.write_protected) f108 |= 0x01;
    if (z.ckd) f108 |= 0x02;
    if (z.dir_port_format) f108 |= 0x04;
    if (z.bcv) f108 |= 0x08;
    if (z.fibre) f108 |= 0x10;
    else if (z.ultra) f108 |= 0x20;
    b[108] = f108;
    uint8_t f109 = 0;
    if (z.shared) f109 |= 0x01;
    if (z.meta) f109 |= 0x02;
    if (z.vcm) f109 |= 0x08;
    if (z.virt) f109 |= 0x40;
    b[109] = f109;
    for (size_t i = 0; i < 6; ++i)
        b[114 + i] = ascii_to_ebcdic(i < z.ckd_label.size() ? z.ckd_label[i] : ' ');
    b[122] = static_cast<uint8_t>(z.director - 1);
    b[123] = z.port;
    for (size_t i = 0; i < 5; ++i)
        b[124 + i] = pair_byte(serial[2 + 2 * i], serial[3 + 2 * i]);
    b[130] = z.raid_level == 6 ? 0x20 : z.raid_level == 5 ? 0x08 : 0x00;
    uint8_t f136 = 0;
    if (z.thin) f136 |= 0x10;
    if (z.iscsi) f136 |= 0x20;
    b[136] = f136;

    d.vpd[VPD_SERIAL] = serial_page(0, short_serial);
    std::array<uint8_t, 16> wwn = zelm_device_wwn(serial, z.devnum);
    std::vector<uint8_t> ids;
    add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_LU | DESIG_TYPE_NAA, {wwn.begin(), wwn.end()});
    d.vpd[VPD_DEVICE_ID] = vpd_page(VPD_DEVICE_ID, 0, ids);

    std::vector<uint8_t> c0(140, 0);
    put_be32(&c0[0], a.ucode_date);
    put_be32(&c0[4], a.ucode_level);
    c0[8] = a.mtpf_level;
    c0[9] = a.mtpf_type;
    put_be16(&c0[10], a.model);
    put_be32(&c0[12], z.devnum);
    put_be16(&c0[16], z.director);
    put_be16(&c0[18], z.port);
    put_text(c0, 20, 12, serial);
    d.vpd[0xC0] = vpd_page(0xC0, 0, c0);

    d.blocks = z.blocks;
    d.block_size = 512;
    d.geometry.heads = 15;
    d.geometry.sectors_per_track = a.model >= 0x0700 ? 128 : 64;
    d.gatekeeper = z.gatekeeper;
    return d;
}

/*
 * Midrange array LUN (vendor "JOVANTIS") and appliance LUN (vendor "QUILLAR")
 * | bytes    | value                                                         |
 * |----------|---------------------------------------------------------------|
 * | 8-15     | "JOVANTIS" / "QUILLAR"                                        |
 * | 16-31    | midrange: RAID text of byte 111 ("RAID 5" ...); appliance:    |
 * |          | "VIRTUAL LUN"                                                 |
 * | 32-35    | revision                                                      |
 * | 104-107  | RAID group, big-endian                                        |
 * | 111      | low nibble RAID type                                          |
 * | VPD 0x00 | 00 80 83 C0                                                   |
 * | VPD 0x80 | array serial text                                             |
 * | VPD 0x83 | NAA descriptor: the 16-byte LUN WWN                           |
 * | VPD 0xC0 | 68 bytes: 4 LUN state, 5 default owner, 6 SP IP management in |
 * |          | bits 5-4, 7 port, 8 SP, 9 page revision, 10-25 LUN WWN, 26    |
 * |          | system type, 27 initiator type, 28-31 initiator options       |
 * |          | (little-endian), 44-47 SP IPv4 address, 48 LUN operations, 49 |
 * |          | serial length, 50-67 array serial                             |
 * | LUN WWN  | default 65 A7 C3 11 (12 for the appliance), 4-7 array id,     |
 * |          | 14-15 LUN number                                              |
 */
DeviceData make_jovantis_lun(const JovantisLun &l)
{
    DeviceData d;
    const char *raid_text;
    switch (l.raid_type & 0x0F) {
    case 2: raid_text = "DISK"; break;
    case 3: raid_text = "RAID 0"; break;
    case 4: raid_text = "RAID 1"; break;
    case 6: raid_text = "RAID 3"; break;
    case 7: raid_text = "RAID 10"; break;
    case 10: raid_text = "RAID 6"; break;
    default: raid_text = "RAID 5"; break;
    }
    d.inquiry = std_inquiry(112, 0, 4, l.appliance ? "QUILLAR" : "JOVANTIS",
                            l.appliance ? "VIRTUAL LUN" : raid_text, l.revision);
    put_be32(&d.inquiry[104], l.raid_group);
    d.inquiry[111] = l.raid_type & 0x0F;

    std::vector<uint8_t> wwn = l.lun_wwn;
    if (wwn.size() != 16) {
        wwn = naa6_head(0x5A7C31, l.appliance ? 2 : 1);
        put_be32(&wwn[4], l.array_id);
        put_be16(&wwn[14], l.lun_number);
    }
    d.vpd[VPD_SERIAL] = serial_page(0, l.array_serial);
    std::vector<uint8_t> ids;
    add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_LU | DESIG_TYPE_NAA, wwn);
    d.vpd[VPD_DEVICE_ID] = vpd_page(VPD_DEVICE_ID, 0, ids);

    std::vector<uint8_t> c0(64, 0); /* bytes 4-67 of the page */
    c0[0] = l.lun_state;
    c0[1] = l.default_owner;
    c0[2] = static_cast<uint8_t>((l.sp_ip_mgmt & 0x3) << 4);
    c0[3] = l.port;
    c0[4] = l.sp;
    c0[5] = l.page_revision;
    std::copy(wwn.begin(), wwn.end(), c0.begin() + 6);
    c0[22] = l.system_type;
    c0[23] = l.initiator_type;
    c0[24] = static_cast<uint8_t>(l.initiator_options);
    c0[25] = static_cast<uint8_t>(l.initiator_options >> 8);
    c0[26] = static_cast<uint8_t>(l.initiator_options >> 16);
    c0[27] = static_cast<uint8_t>(l.initiator_options >> 24);
    std::copy(l.sp_ipv4.begin(), l.sp_ipv4.end(), c0.begin() + 40);
    c0[44] = l.lun_operations;
    const size_t n = std::min<size_t>(l.array_serial.size(), 18);
    c0[45] = static_cast<uint8_t>(n);
    std::copy(l.array_serial.begin(), l.array_serial.begin() + static_cast<long>(n), c0.begin() + 46);
    d.vpd[0xC0] = vpd_page(0xC0, 0, c0);
    d.blocks = l.blocks;
    return d;
}

namespace {

/*
 * Other vendors' LUNs. Every family answers a 96-byte standard INQUIRY
 * (version 4) and pages 0x00, 0x80 and 0x83; its page 0x83 ends with a T10
 * vendor id designator: vendor (8, blank padded), product (16, blank padded),
 * serial. "array" is the array serial number as a number, "LUN" the LUN or
 * LDEV inside the array.
 *
 * HDS
 * | field    | value                                                     |
 * |----------|-----------------------------------------------------------|
 * | 8-35     | "HITACHI", "OPEN-V", "5009"                               |
 * | VPD 0x80 | "%05u" array, "%04X" LDEV                                 |
 * | VPD 0x83 | NAA 6, OUI 0060E8, nibble 0: 4-7 array, 12-15 LDEV        |
 *
 * NetApp
 * | 8-35     | "NETAPP", "LUN", "8020"                                   |
 * | VPD 0x80 | 12 characters ("P3" "%06X" array "%04X" LUN when not given) |
 * | VPD 0x83 | NAA 6, OUI 00A098, nibble 0: 4-15 the 12 serial characters |
 *
 * IBM Shark
 * | 8-35     | "IBM", "2105800", ".434"                                  |
 * | VPD 0x80 | "%03X" LUN, "%05u" array (the array serial is its last 5)  |
 * | VPD 0x83 | NAA 6, OUI 005076, nibble 3: 4-7 array, 12-15 LUN         |
 *
 * StorageWorks
 * | 8-35     | "DEC", "HSG80", "V87F"                                    |
 * | VPD 0x80 | controller id "ZG" "%08u" array                           |
 * | VPD 0x83 | NAA 6, OUI 0001FE, nibble 1: 4-7 array, 12-15 LUN (LU);   |
 * |          | NAA 5, OUI 0001FE, nibble 1, array: the 8-byte StorageWorks |
 * |          | id (association: target device)                           |
 *
 * Compaq HSV
 * | 8-35     | "COMPAQ", "HSV110 (C)COMPAQ", "3025"                      |
 * | VPD 0x80 | "P" "%09u" array "%04X" LUN                               |
 * | VPD 0x83 | NAA 6, OUI 00508B, nibble 4: 4-7 array, 12-15 LUN         |
 *
 * S80
 * | 8-35     | "FSC", "S80", "0110"                                      |
 * | VPD 0x80 | "%012X" array (the 6-byte array serial), "%04X" LUN       |
 * | VPD 0x83 | NAA 5, OUI 00000E, nibble 0, array << 16 | LUN (8-byte WWN); |
 * |          | relative target port (4 bytes: port address); target port |
 * |          | group (4 bytes: controller address), both association port |
 */
struct FamilyRow {
    Vendor vendor;
    const char *vendor_id;
    const char *product;
    const char *revision;
    uint32_t oui;
    uint8_t nibble;
};

constexpr FamilyRow kFamilies[] = {
    {Vendor::Hds, "HITACHI", "OPEN-V", "5009", 0x0060E8, 0},
    {Vendor::NetApp, "NETAPP", "LUN", "8020", 0x00A098, 0},
    {Vendor::Shark, "IBM", "2105800", ".434", 0x005076, 3},
    {Vendor::StorageWorks, "DEC", "HSG80", "V87F", 0x0001FE, 1},
    {Vendor::CompaqHsv, "COMPAQ", "HSV110 (C)COMPAQ", "3025", 0x00508B, 4},
    {Vendor::S80, "FSC", "S80", "0110", 0x00000E, 0},
};

std::string default_serial(const VendorLun &l)
{
    char buf[64];
    switch (l.vendor) {
    case Vendor::Hds: snprintf(buf, sizeof buf, "%05u%04X", l.array_id, l.lun & 0xFFFF); break;
    case Vendor::NetApp: snprintf(buf, sizeof buf, "P3%06X%04X", l.array_id & 0xFFFFFF, l.lun & 0xFFFF); break;
    case Vendor::Shark: snprintf(buf, sizeof buf, "%03X%05u", l.lun & 0xFFF, l.array_id % 100000); break;
    case Vendor::StorageWorks: snprintf(buf, sizeof buf, "ZG%08u", l.array_id % 100000000); break;
    case Vendor::CompaqHsv: snprintf(buf, sizeof buf, "P%09u%04X", l.array_id, l.lun & 0xFFFF); break;
    case Vendor::S80: snprintf(buf, sizeof buf, "%012X%04X", l.array_id, l.lun & 0xFFFF); break;
    }
    return buf;
}

} // namespace

DeviceData make_vendor_lun(const VendorLun &l)
{
    const FamilyRow *row = &kFamilies[0];
    for (const FamilyRow &r : kFamilies)
        if (r.vendor == l.vendor)
            row = &r;
    const std::string product = l.product.empty() ? row->product : l.product;
    const std::string serial = l.serial.empty() ? default_serial(l) : l.serial;
    DeviceData d;
    d.inquiry = std_inquiry(96, 0, 4, row->vendor_id, product,
                            l.revision.empty() ? row->revision : l.revision);
    d.vpd[VPD_SERIAL] = serial_page(0, serial);

    std::vector<uint8_t> ids;
    if (l.vendor == Vendor::S80) {
        add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_LU | DESIG_TYPE_NAA,
                       naa5(row->oui, row->nibble, (l.array_id << 16) | (l.lun & 0xFFFF)));
        std::vector<uint8_t> port(4, 0), group(4, 0);
        put_be32(&port[0], l.port_address & 0xFFFF);
        put_be32(&group[0], l.controller_address & 0xFFFF);
        add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_PORT | DESIG_TYPE_REL_PORT, port);
        add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_PORT | DESIG_TYPE_PORT_GROUP, group);
    } else {
        std::vector<uint8_t> w = naa6_head(row->oui, row->nibble);
        if (l.vendor == Vendor::NetApp) {
            for (size_t i = 0; i < 12; ++i)
                w[4 + i] = i < serial.size() ? static_cast<uint8_t>(serial[i]) : ' ';
        } else {
            put_be32(&w[4], l.array_id);
            put_be32(&w[12], l.lun);
        }
        add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_LU | DESIG_TYPE_NAA, w);
        if (l.vendor == Vendor::StorageWorks)
            add_designator(ids, DESIG_CODESET_BINARY, DESIG_ASSOC_DEVICE | DESIG_TYPE_NAA,
                           naa5(row->oui, row->nibble, l.array_id));
    }
    std::vector<uint8_t> t10 = text_bytes(row->vendor_id, 8);
    std::vector<uint8_t> p = text_bytes(product, 16);
    p.resize(16);
    t10.insert(t10.end(), p.begin(), p.end());
    t10.insert(t10.end(), serial.begin(), serial.end());
    add_designator(ids, DESIG_CODESET_ASCII, DESIG_ASSOC_LU | DESIG_TYPE_T10, t10);
    d.vpd[VPD_DEVICE_ID] = vpd_page(VPD_DEVICE_ID, 0, ids);
    d.blocks = l.blocks;
    return d;
}

} // namespace simcore
