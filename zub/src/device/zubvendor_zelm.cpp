// zubvendor_zelm.cpp - the maker's high-end array (Zelmorant).
//
// | record field    | source                                                         |
// |-----------------|----------------------------------------------------------------|
// | is_QRV_device   | 1                                                              |
// | zelm_serial#    | "%02X" of inquiry byte 76, then "%02X" of bytes 124-128: the   |
// |                 | twelve characters, two per byte                                |
// | zelm_dev_num    | page 0x83, the logical unit's 16-byte NAA identifier, bytes    |
// |                 | 10-15: "ZEL" + 3 hex digits (n), "ZE" + letter L from "G" + 3  |
// |                 | hex digits (0x1000 | (L - 'G') << 8 | digits), "Z" + 5 hex       |
// |                 | digits (n); without the page, inquiry bytes 38-42 as hex       |
// | device WWN      | that 16-byte identifier                                        |
// | ucode_level     | page 0xC0 bytes 8-11 (big-endian); without the page the        |
// |                 | revision (inquiry bytes 32-35) read as hexadecimal digits      |
// | ucode_date      | page 0xC0 bytes 4-7, 0xYYYYMMDD; 0 without the page            |
// | zelm_model      | page 0xC0 bytes 14-15; 0 without the page                      |
// | director        | inquiry byte 122 + 1 (the byte counts directors from 0)        |
// | port            | inquiry byte 123                                               |
//
// A CKD device (inquiry byte 108 bit 0x02) is never asked for VPD pages: its
// fields come from the standard inquiry data alone.

#include <cstdio>
#include <cstring>

#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zubvendor_internal.h"

namespace {

constexpr size_t kSerialByte01 = 76;     // serial characters 0-1
constexpr size_t kSerialBytes = 124;     // characters 2-11, five bytes
constexpr size_t kDirectorByte = 122;
constexpr size_t kPortByte = 123;
constexpr size_t kShortDevnumOff = 38;   // five hex digits of the device number
constexpr size_t kZelIdLen = 16;
constexpr size_t kZelIdTailOff = 10;
constexpr size_t kC0ModelOff = 14;

int hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// n hex digits at p, -1 when one is not a hex digit.
long hex_value(const unsigned char *p, size_t n)
{
    long v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = hex_digit(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The device number from the identifier's six tail characters, -1 when they are of no known form.
long devnum_from_tail(const unsigned char *t)
{
    if (t[0] != 'Z')
        return -1;
    if (t[1] == 'E' && t[2] == 'L')
        return hex_value(t + 3, 3);
    if (t[1] == 'E' && t[2] >= 'G' && t[2] <= 'V') {
        long low = hex_value(t + 3, 3);
        return low < 0 ? -1 : (0x1000 | (static_cast<long>(t[2] - 'G') << 8) | low);
    }
    return hex_value(t + 1, 5);
}

} // namespace

namespace zub {
namespace vendor {

int decode_zelmorant(T_ZUB_DEVICE *dev, const unsigned char *inq)
{
    dev->is_QRV_device = 1;
    char serial[sizeof dev->zelm_serial_] = {};
    std::snprintf(serial, sizeof serial, "%02X%02X%02X%02X%02X%02X", inq[kSerialByte01], inq[kSerialBytes],
                  inq[kSerialBytes + 1], inq[kSerialBytes + 2], inq[kSerialBytes + 3], inq[kSerialBytes + 4]);
    std::memcpy(dev->zelm_serial_, serial, sizeof serial);
    dev->director = static_cast<uint16_t>(inq[kDirectorByte] + 1);
    dev->port = inq[kPortByte];
    long level = hex_value(inq + ZUB_INQ_REVISION_OFF, ZUB_INQ_REVISION_LEN);
    dev->ucode_level = level < 0 ? 0 : static_cast<int32_t>(level);
    long devnum = hex_value(inq + kShortDevnumOff, 5);
    dev->zelm_dev_num = devnum < 0 ? 0 : static_cast<int32_t>(devnum);

    if (inq[ZEL_INQ_DEVFLAGS_OFF] & ZEL_INQ_CKD_FLAG)
        return 0;

    Page p83;
    ZUB_VPD83_DESIGNATOR d;
    if (fetch(dev, ZUB_VPD_DEVICE_ID, p83) &&
        ZUB_vpd83_find(p83.buf, p83.len, ZUB_VPD83_ASSOC_LU, ZUB_VPD83_TYPE_NAA, &d) && d.length == kZelIdLen) {
        std::memcpy(dev->device_wwn, d.id, kZelIdLen);
        long n = devnum_from_tail(d.id + kZelIdTailOff);
        if (n >= 0)
            dev->zelm_dev_num = static_cast<int32_t>(n);
    }
    Page c0;
    if (fetch(dev, ZUB_VPD_VENDOR_FIRST, c0, ZEL_EVPD_FETCH_LEN) && c0.has(0, kC0ModelOff + 2)) {
        dev->ucode_date = get_be32(c0.buf + ZEL_EVPD_UCODE_DATE_OFF);
        dev->ucode_level = static_cast<int32_t>(get_be32(c0.buf + ZEL_EVPD_REVISION_OFF));
        dev->zelm_model = get_be16(c0.buf + kC0ModelOff);
    }
    return 0;
}

} // namespace vendor
} // namespace zub
