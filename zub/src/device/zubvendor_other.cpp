// zubvendor_other.cpp - other vendors' arrays and generic storage.
//
// Every family reads the unit serial number from page 0x80 and its WWN from
// page 0x83: the logical unit's NAA designator, else its EUI-64 designator
// (the device WWN gets the same bytes, up to 16). The rows below say what
// else each record takes.
//
// | family       | record fields                                                   |
// |--------------|-----------------------------------------------------------------|
// | HDS/HP       | serial: page 0x80; array type: inquiry product up to its first  |
// |              | blank; array model: inquiry revision; device number: the last   |
// |              | four characters of the serial (the LDEV)                        |
// | NetApp       | serial: page 0x80                                               |
// | IBM Shark    | array serial: the last five characters of page 0x80             |
// | StorageWorks | controller id: page 0x80; StorageWorks id: the 8-byte NAA       |
// |              | designator of association "target device"                       |
// | Compaq HSV   | WWN only                                                        |
// | S80          | 6-byte serial: the first twelve hex digits of page 0x80; WWN:   |
// |              | the 8-byte NAA designator; vendor id: inquiry vendor text; port |
// |              | address: relative target port designator (4 bytes); controller |
// |              | address: target port group designator (4 bytes)                 |
// | generic      | WWN: NAA, else EUI-64, else the T10 vendor id designator (cut   |
// |              | to 64 bytes); no record when page 0x83 has none of them. When   |
// |              | inquiry bytes 36-43 hold no text, the short serial text is the  |
// |              | unit serial number of page 0x80 (its first 10 characters)       |

#include <cstring>

#include "zub/zub_scsi.h"
#include "zubvendor_internal.h"

namespace {

using zub::vendor::Page;

// The unit's WWN into a record's bytes and count; also into the device WWN.
template <class Len> void take_wwn(T_ZUB_DEVICE *dev, const Page &p83, unsigned char *wwn, size_t cap, Len &len)
{
    ZUB_VPD83_DESIGNATOR d;
    if (!zub::vendor::unit_wwn(p83, d))
        return;
    size_t n = d.length < cap ? d.length : cap;
    std::memcpy(wwn, d.id, n);
    len = static_cast<Len>(n);
    std::memcpy(dev->device_wwn, d.id, d.length < sizeof dev->device_wwn ? d.length : sizeof dev->device_wwn);
}

Page page83(T_ZUB_DEVICE *dev)
{
    Page p;
    zub::vendor::fetch(dev, ZUB_VPD_DEVICE_ID, p);
    return p;
}

int hex_nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

namespace zub {
namespace vendor {

int decode_hds(T_ZUB_DEVICE *dev, const unsigned char *inq)
{
    dev->hds_flag = 1;
    auto *r = new_record<T_HDS_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->hds = r;
    std::string serial = unit_serial(dev);
    r->serial_len = static_cast<unsigned char>(put_text(r->serial, sizeof r->serial, serial));
    std::string product = field_text(inq + ZUB_INQ_PRODUCT_OFF, ZUB_INQ_PRODUCT_LEN);
    put_text(r->array_type, sizeof r->array_type, product.substr(0, product.find(' ')));
    put_text(r->array_model, sizeof r->array_model, field_text(inq + ZUB_INQ_REVISION_OFF, ZUB_INQ_REVISION_LEN));
    if (serial.size() >= 4)
        put_text(r->dev_num, sizeof r->dev_num, serial.substr(serial.size() - 4));
    take_wwn(dev, page83(dev), r->wwn, sizeof r->wwn, r->wwn_len);
    return 0;
}

int decode_netapp(T_ZUB_DEVICE *dev)
{
    dev->netapp_flag = 1;
    auto *r = new_record<T_NETAPP_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->netapp = r;
    r->serial_len = static_cast<unsigned char>(put_text(r->serial, sizeof r->serial, unit_serial(dev)));
    take_wwn(dev, page83(dev), r->wwn, sizeof r->wwn, r->wwn_len);
    return 0;
}

int decode_shark(T_ZUB_DEVICE *dev)
{
    dev->shark_flag = 1;
    auto *r = new_record<T_IBM_SHARK_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->shark = r;
    std::string serial = unit_serial(dev);
    if (serial.size() > 5)
        serial = serial.substr(serial.size() - 5);
    r->serial_len = static_cast<unsigned char>(put_text(r->serial, sizeof r->serial, serial));
    take_wwn(dev, page83(dev), r->wwn, sizeof r->wwn, r->wwn_len);
    return 0;
}

int decode_storwrks(T_ZUB_DEVICE *dev)
{
    dev->storwrks_flag = 1;
    auto *r = new_record<T_STORWRKS_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->storwrks = r;
    r->ctrl_id_len = static_cast<unsigned char>(put_text(r->ctrl_id, sizeof r->ctrl_id, unit_serial(dev)));
    Page p83 = page83(dev);
    take_wwn(dev, p83, r->wwn, sizeof r->wwn, r->wwn_len);
    ZUB_VPD83_DESIGNATOR d;
    if (p83.ok && ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_DEVICE, ZUB_VPD83_TYPE_NAA, &d) &&
        d.length == sizeof r->sw_id)
        std::memcpy(r->sw_id, d.id, sizeof r->sw_id);
    return 0;
}

int decode_compaq_hsv(T_ZUB_DEVICE *dev)
{
    dev->compaq_flag = 1;
    auto *r = new_record<T_COMPAQ_HSV_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->compaq = r;
    take_wwn(dev, page83(dev), r->wwn, sizeof r->wwn, r->wwn_len);
    return 0;
}

int decode_s80(T_ZUB_DEVICE *dev, const unsigned char *inq)
{
    dev->s80_flag = 1;
    auto *r = new_record<T_S80_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->s80 = r;
    std::string serial = unit_serial(dev);
    if (serial.size() >= 2 * sizeof r->serial) {
        bool hex = true;
        for (size_t i = 0; i < 2 * sizeof r->serial; ++i)
            hex = hex && hex_nibble(serial[i]) >= 0;
        if (hex) {
            for (size_t i = 0; i < sizeof r->serial; ++i)
                r->serial[i] = static_cast<unsigned char>(hex_nibble(serial[2 * i]) << 4 | hex_nibble(serial[2 * i + 1]));
            r->serial_len = sizeof r->serial;
        }
    }
    put_text(r->vendor_id, sizeof r->vendor_id, field_text(inq + ZUB_INQ_VENDOR_OFF, ZUB_INQ_VENDOR_LEN));
    Page p83 = page83(dev);
    if (!p83.ok)
        return 0;
    ZUB_VPD83_DESIGNATOR d;
    if (ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_LU, ZUB_VPD83_TYPE_NAA, &d) && d.length == sizeof r->wwn) {
        std::memcpy(r->wwn, d.id, sizeof r->wwn);
        std::memcpy(dev->device_wwn, d.id, sizeof r->wwn);
    }
    if (ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_PORT, ZUB_VPD83_TYPE_REL_PORT, &d) &&
        d.length == sizeof r->port_addr)
        std::memcpy(r->port_addr, d.id, sizeof r->port_addr);
    if (ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_PORT, ZUB_VPD83_TYPE_PORT_GROUP, &d) &&
        d.length == sizeof r->ctrl_addr)
        std::memcpy(r->ctrl_addr, d.id, sizeof r->ctrl_addr);
    return 0;
}

int decode_generic(T_ZUB_DEVICE *dev)
{
    if (dev->short_serial[0] == '\0')
        put_text(dev->short_serial, sizeof dev->short_serial, unit_serial(dev));
    Page p83 = page83(dev);
    if (!p83.ok)
        return 0;
    ZUB_VPD83_DESIGNATOR d;
    bool named = unit_wwn(p83, d);
    if (named)
        std::memcpy(dev->device_wwn, d.id, d.length < sizeof dev->device_wwn ? d.length : sizeof dev->device_wwn);
    else
        named = ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_LU, ZUB_VPD83_TYPE_T10, &d) == 1;
    if (!named)
        return 0;
    auto *r = new_record<T_ZUB_TP_STORAGE_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->tp_storage = r;
    size_t n = d.length < sizeof r->wwn ? d.length : sizeof r->wwn;
    std::memcpy(r->wwn, d.id, n);
    r->wwn_len = static_cast<uint32_t>(n);
    return 0;
}

} // namespace vendor
} // namespace zub
