// zubvendor.cpp - which family a device belongs to, and the shared parts
// of the family decoders: the blank-padded field matcher, the page 0x83
// walker, the VPD fetch and the file-server label.
//
// Families by standard INQUIRY data. Rows are tried in order and the first
// row whose vendor (bytes 8-15), product (16-31) and revision (32-35)
// patterns all match wins; a device no row names is generic storage. Order
// matters where a vendor text is shared: the maker's products all answer
// "QRV" in some versions, and COMPAQ names both its HSV and its
// StorageWorks controllers.
//
// | vendor    | product     | revision | family                         |
// |-----------|-------------|----------|--------------------------------|
// | QRV       | ZELMORANT*  | *        | maker's high-end array         |
// | QRV       | DOVANTI*    | *        | file-server LUN                |
// | JOVANTIS  | *           | *        | maker's midrange array         |
// | QRV       | JOVANTIS*   | *        | maker's midrange array         |
// | QUILLAR   | *           | *        | maker's appliance              |
// | QRV       | QUILLAR*    | *        | maker's appliance              |
// | HITACHI   | *           | *        | HDS/HP                         |
// | HP        | OPEN-*      | *        | HDS/HP (HP's arrays on HDS)    |
// | NETAPP    | *           | *        | NetApp                         |
// | IBM       | 2105*       | *        | IBM Shark                      |
// | COMPAQ    | HSV*        | *        | Compaq HSV                     |
// | HP        | HSV*        | *        | Compaq HSV                     |
// | DEC       | HS*         | *        | StorageWorks                   |
// | COMPAQ    | HS*         | *        | StorageWorks                   |
// | FSC       | S80*        | *        | S80                            |
// | *         | *           | *        | generic                        |

#include <cerrno>
#include <cstring>

#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"
#include "zub_internal.h"
#include "zubvendor_internal.h"

namespace {

struct FamilyRow {
    const char *vendor;
    const char *product;
    const char *revision;
    ZUB_FAMILY family;
};

constexpr FamilyRow kFamilyRows[] = {
    {"QRV", "ZELMORANT*", "*", ZUB_FAMILY_ZELMORANT},
    {"QRV", "DOVANTI*", "*", ZUB_FAMILY_DOVANTI},
    {"JOVANTIS", "*", "*", ZUB_FAMILY_JOVANTIS},
    {"QRV", "JOVANTIS*", "*", ZUB_FAMILY_JOVANTIS},
    {"QUILLAR", "*", "*", ZUB_FAMILY_QUILLAR},
    {"QRV", "QUILLAR*", "*", ZUB_FAMILY_QUILLAR},
    {"HITACHI", "*", "*", ZUB_FAMILY_HDS},
    {"HP", "OPEN-*", "*", ZUB_FAMILY_HDS},
    {"NETAPP", "*", "*", ZUB_FAMILY_NETAPP},
    {"IBM", "2105*", "*", ZUB_FAMILY_SHARK},
    {"COMPAQ", "HSV*", "*", ZUB_FAMILY_COMPAQ_HSV},
    {"HP", "HSV*", "*", ZUB_FAMILY_COMPAQ_HSV},
    {"DEC", "HS*", "*", ZUB_FAMILY_STORWRKS},
    {"COMPAQ", "HS*", "*", ZUB_FAMILY_STORWRKS},
    {"FSC", "S80*", "*", ZUB_FAMILY_S80},
};

bool match_here(const unsigned char *f, size_t n, const char *p)
{
    // Iterative wildcard match with one back-track point for the last '*'.
    size_t i = 0;
    const char *star = nullptr;
    size_t star_i = 0;
    while (i < n) {
        if (*p == '*') {
            star = p++;
            star_i = i;
        } else if (*p != '\0' && (*p == '?' || static_cast<unsigned char>(*p) == f[i])) {
            ++p;
            ++i;
        } else if (star != nullptr) {
            p = star + 1;
            i = ++star_i;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}

/*
 * File-server label: the first 320 bytes of block 0 of a disk the file
 * server has taken into use (READ(10) of one 512-byte block).
 * | bytes | field                                              |
 * |-------|----------------------------------------------------|
 * | 0-7   | "DOVANTI" and a NUL: the label is there            |
 * | 8-9   | target (big-endian)                                |
 * | 10-11 | LUN                                                |
 * | 12-15 | array serial number                                |
 * | 16-19 | array model number                                 |
 * | 20-23 | maker type                                         |
 * | 24    | 1: the disk belongs to the multipath file system   |
 */
constexpr char kLabelMagic[8] = {'D', 'O', 'V', 'A', 'N', 'T', 'I', '\0'};
constexpr size_t kLabelBlock = 512;

} // namespace

namespace zub {
namespace vendor {

bool fetch(T_ZUB_DEVICE *dev, int page, Page &p, int alloc)
{
    p = Page();
    if (alloc > ZUB_INQ_MAX_ALLOC_EVPD)
        alloc = ZUB_INQ_MAX_ALLOC_EVPD;
    if (alloc <= 0 || page < 0 || page > 0xFF)
        return false;
    // The page counts up to the least of its page length, the allocation
    // and the bytes that really arrived: a device whose page length claims
    // more than it sent must not make the zero fill look like data.
    uint32_t got = 0;
    T_CDB_ERROR e;
    int rc = ZUB_scsi_inquiry(dev, 1, page, p.buf, static_cast<uint32_t>(alloc), &got, &e);
    if (rc < 0 || got < ZUB_VPD_HEADER_LEN || p.buf[1] != static_cast<unsigned char>(page)) {
        if (rc >= 0)
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__,
                        "VPD page 0x%02x of %s: answer of %u bytes for page 0x%02x", page, dev->dev_name, got,
                        got >= 2 ? p.buf[1] : 0);
        p = Page();
        return false;
    }
    if (got > static_cast<uint32_t>(alloc))
        got = static_cast<uint32_t>(alloc);
    size_t len = ZUB_VPD_HEADER_LEN + get_be16(p.buf + 2);
    if (len > static_cast<size_t>(alloc))
        len = static_cast<size_t>(alloc);
    if (len > got)
        len = got;
    std::memset(p.buf + len, 0, sizeof p.buf - len);
    p.len = len;
    p.ok = true;
    return true;
}

std::string field_text(const unsigned char *p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n && p[i] != 0; ++i)
        s.push_back(p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '.');
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

size_t put_text(char *dst, size_t cap, const std::string &s)
{
    if (cap == 0)
        return 0;
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(dst, s.data(), n);
    std::memset(dst + n, 0, cap - n);
    return n;
}

std::string unit_serial(T_ZUB_DEVICE *dev)
{
    Page p;
    if (!fetch(dev, ZUB_VPD_UNIT_SERIAL, p))
        return std::string();
    std::string s = field_text(p.buf + ZUB_VPD_HEADER_LEN, p.len > ZUB_VPD_HEADER_LEN ? p.len - ZUB_VPD_HEADER_LEN : 0);
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

bool unit_wwn(const Page &p83, ZUB_VPD83_DESIGNATOR &out)
{
    if (!p83.ok)
        return false;
    return ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_LU, 0, &out) == 1;
}

void clear_family_data(T_ZUB_DEVICE *dev)
{
    auto release = [](void *p) {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    };
    auto release_jova = [&](T_Jovantis_DEVICE *&j) {
        if (j != nullptr && j->peers != nullptr) {
            for (uint32_t i = 0; i < j->peer_count; ++i)
                release(j->peers[i]);
            release(j->peers);
        }
        release(j);
        j = nullptr;
    };
    release_jova(dev->jova);
    release_jova(dev->loomvex);
    if (dev->dovanti != nullptr) {
        release(dev->dovanti->ip_addrs);
        release(dev->dovanti->lun_name);
    }
    release(dev->dovanti);
    release(dev->storwrks);
    release(dev->hds);
    release(dev->s80);
    release(dev->shark);
    release(dev->netapp);
    release(dev->compaq);
    release(dev->tp_storage);
    dev->dovanti = nullptr;
    dev->storwrks = nullptr;
    dev->hds = nullptr;
    dev->s80 = nullptr;
    dev->shark = nullptr;
    dev->netapp = nullptr;
    dev->compaq = nullptr;
    dev->tp_storage = nullptr;
    dev->jova_flag = dev->loomvex_flag = dev->dovanti_flag = 0;
    dev->storwrks_flag = dev->hds_flag = dev->s80_flag = dev->compaq_flag = 0;
    dev->shark_flag = dev->netapp_flag = 0;
    dev->is_QRV_device = 0;
    dev->ucode_level = 0;
    dev->ucode_date = 0;
    dev->zelm_dev_num = 0;
    dev->zelm_model = 0;
    dev->director = 0;
    dev->port = 0;
    std::memset(dev->zelm_serial_, 0, sizeof dev->zelm_serial_);
    std::memset(dev->device_wwn, 0, sizeof dev->device_wwn);
}

} // namespace vendor
} // namespace zub

extern "C" {

int ZUB_inq_field_match(const unsigned char *field, size_t width, const char *pattern)
{
    if (field == nullptr || pattern == nullptr)
        return 0;
    size_t n = width;
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0'))
        --n;
    return match_here(field, n, pattern) ? 1 : 0;
}

ZUB_FAMILY ZUB_inq_family(const unsigned char *inq, size_t len)
{
    if (inq == nullptr || len < ZUB_INQ_STD_MIN_LEN)
        return ZUB_FAMILY_NONE;
    for (const FamilyRow &r : kFamilyRows) {
        if (ZUB_inq_field_match(inq + ZUB_INQ_VENDOR_OFF, ZUB_INQ_VENDOR_LEN, r.vendor) &&
            ZUB_inq_field_match(inq + ZUB_INQ_PRODUCT_OFF, ZUB_INQ_PRODUCT_LEN, r.product) &&
            ZUB_inq_field_match(inq + ZUB_INQ_REVISION_OFF, ZUB_INQ_REVISION_LEN, r.revision))
            return r.family;
    }
    return ZUB_FAMILY_GENERIC;
}

int ZUB_vpd83_next(const unsigned char *page, size_t len, size_t *pos, ZUB_VPD83_DESIGNATOR *out)
{
    if (page == nullptr || pos == nullptr || out == nullptr || len < ZUB_VPD_HEADER_LEN ||
        page[1] != ZUB_VPD_DEVICE_ID)
        return 0;
    size_t end = ZUB_VPD_HEADER_LEN + get_be16(page + 2);
    if (end > len)
        end = len;
    size_t at = *pos < ZUB_VPD_HEADER_LEN ? ZUB_VPD_HEADER_LEN : *pos;
    if (at + 4 > end)
        return 0;
    size_t idlen = page[at + 3];
    if (at + 4 + idlen > end)
        return 0; // a descriptor that does not fit ends the walk
    out->code_set = page[at] & 0x0F;
    out->piv = (page[at + 1] >> 7) & 1;
    out->association = (page[at + 1] >> 4) & 0x03;
    out->type = page[at + 1] & 0x0F;
    out->length = static_cast<uint8_t>(idlen);
    out->id = page + at + 4;
    *pos = at + 4 + idlen;
    return 1;
}

int ZUB_vpd83_find(const unsigned char *page, size_t len, int association, int type, ZUB_VPD83_DESIGNATOR *out)
{
    ZUB_VPD83_DESIGNATOR d;
    size_t pos = 0;
    if (out == nullptr)
        return 0;
    if (type != 0) {
        while (ZUB_vpd83_next(page, len, &pos, &d))
            if (d.association == association && d.type == type) {
                *out = d;
                return 1;
            }
        return 0;
    }
    if (ZUB_vpd83_find(page, len, association, ZUB_VPD83_TYPE_NAA, out))
        return 1;
    return ZUB_vpd83_find(page, len, association, ZUB_VPD83_TYPE_EUI64, out);
}

int ZUB_read_dovanti_label(T_ZUB_DEVICE *dev)
{
    ZUB_FRAME("ZUB_read_dovanti_label");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    dev->label_found = 0;
    dev->label_mpfs_flag = 0;
    dev->label_target = dev->label_lun = 0;
    dev->label_serial = dev->label_model = dev->label_maker_type = 0;
    std::memset(dev->label_area, 0, sizeof dev->label_area);
    unsigned char block[kLabelBlock] = {};
    unsigned char cdb[ZUB_CDB10_LEN] = {ZUB_SCSI_READ10, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    T_CDB_ERROR err;
    int32_t saved = dev->block_size;
    if (dev->block_size != static_cast<int32_t>(kLabelBlock))
        dev->block_size = static_cast<int32_t>(kLabelBlock); // one block of the label's size
    int rc = TxCDB(cdb, ZUB_DIR_FROM_DEVICE, &err, nullptr, block, dev, nullptr, 0);
    dev->block_size = saved;
    if (rc < 0 || err.bytes_transferred < ZUB_LABEL_AREA_LEN ||
        std::memcmp(block, kLabelMagic, sizeof kLabelMagic) != 0)
        ZUB_LEAVE(0);
    std::memcpy(dev->label_area, block, ZUB_LABEL_AREA_LEN);
    dev->label_found = 1;
    dev->label_target = get_be16(block + 8);
    dev->label_lun = get_be16(block + 10);
    dev->label_serial = get_be32(block + 12);
    dev->label_model = get_be32(block + 16);
    dev->label_maker_type = get_be32(block + 20);
    dev->label_mpfs_flag = block[24] == 1 ? 1 : 0;
    ZUB_LEAVE(0);
}

int ZUB_decode_vendor_data(T_ZUB_DEVICE *dev, const t_zub_open_options *opts)
{
    ZUB_FRAME("ZUB_decode_vendor_data");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub::vendor::clear_family_data(dev);
    if (dev->inquiry_status != 1 || dev->inquiry_data == nullptr)
        ZUB_LEAVE(ZUB_NO_INQUIRY_DATA);
    const unsigned char *inq = dev->inquiry_data->data;
    size_t len = ZUB_INQ_ADDLEN_OFF + 1 + inq[ZUB_INQ_ADDLEN_OFF];
    if (len > ZUB_INQUIRY_BUFFER_SIZE)
        len = ZUB_INQUIRY_BUFFER_SIZE;
    if (len < ZUB_INQ_STD_MIN_LEN)
        len = ZUB_INQ_STD_MIN_LEN; // inquiry_status 1 means 36 bytes arrived
    int rc = 0;
    switch (ZUB_inq_family(inq, len)) {
    case ZUB_FAMILY_ZELMORANT: rc = zub::vendor::decode_zelmorant(dev, inq); break;
    case ZUB_FAMILY_JOVANTIS: rc = zub::vendor::decode_jovantis(dev, false); break;
    case ZUB_FAMILY_QUILLAR: rc = zub::vendor::decode_jovantis(dev, true); break;
    case ZUB_FAMILY_DOVANTI: rc = zub::vendor::decode_dovanti_lun(dev); break;
    case ZUB_FAMILY_HDS: rc = zub::vendor::decode_hds(dev, inq); break;
    case ZUB_FAMILY_NETAPP: rc = zub::vendor::decode_netapp(dev); break;
    case ZUB_FAMILY_SHARK: rc = zub::vendor::decode_shark(dev); break;
    case ZUB_FAMILY_STORWRKS: rc = zub::vendor::decode_storwrks(dev); break;
    case ZUB_FAMILY_COMPAQ_HSV: rc = zub::vendor::decode_compaq_hsv(dev); break;
    case ZUB_FAMILY_S80: rc = zub::vendor::decode_s80(dev, inq); break;
    case ZUB_FAMILY_GENERIC: rc = zub::vendor::decode_generic(dev); break;
    case ZUB_FAMILY_NONE: break;
    }
    if (rc == 0 && opts != nullptr && opts->read_dovanti)
        (void)ZUB_read_dovanti_label(dev);
    ZUB_LEAVE(rc);
}

} // extern "C"
