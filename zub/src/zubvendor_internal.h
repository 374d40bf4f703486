// zubvendor_internal.h - what the family decoders share: the VPD fetch with
// its bounded page view, record allocation and text helpers.
#ifndef ZUBVENDOR_INTERNAL_H
#define ZUBVENDOR_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace zub {
namespace vendor {

// One fetched VPD page; len = bytes that count (header + page length, clipped to the allocation).
struct Page {
    unsigned char buf[256] = {};
    size_t len = 0;
    bool ok = false;
    // Byte i of the page, 0 past the bytes that count.
    unsigned char at(size_t i) const { return i < len ? buf[i] : 0; }
    bool has(size_t off, size_t n) const { return ok && off + n <= len; }
};

// INQUIRY EVPD for page with allocation alloc (<= 255).
bool fetch(T_ZUB_DEVICE *dev, int page, Page &p, int alloc = 255);

template <class T> T *new_record()
{
    return static_cast<T *>(qemMallocF(sizeof(T), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
}

// A fixed-width field as text: stops at NUL, non-printable bytes become '.', trailing blanks go.
std::string field_text(const unsigned char *p, size_t n);
// Copy text into a char array of cap bytes, NUL-terminated, cut to fit; answers the length kept.
size_t put_text(char *dst, size_t cap, const std::string &s);
// Unit serial number from page 0x80 (blank-trimmed at both ends), "" without the page.
std::string unit_serial(T_ZUB_DEVICE *dev);
// The unit's WWN from page 0x83: the logical unit's NAA designator, else its EUI-64.
bool unit_wwn(const Page &p83, ZUB_VPD83_DESIGNATOR &out);

// Family decoders; inq is the valid standard INQUIRY data of dev.
int decode_zelmorant(T_ZUB_DEVICE *dev, const unsigned char *inq);
int decode_jovantis(T_ZUB_DEVICE *dev, bool appliance);
int decode_dovanti_lun(T_ZUB_DEVICE *dev);
int decode_hds(T_ZUB_DEVICE *dev, const unsigned char *inq);
int decode_netapp(T_ZUB_DEVICE *dev);
int decode_shark(T_ZUB_DEVICE *dev);
int decode_storwrks(T_ZUB_DEVICE *dev);
int decode_compaq_hsv(T_ZUB_DEVICE *dev);
int decode_s80(T_ZUB_DEVICE *dev, const unsigned char *inq);
int decode_generic(T_ZUB_DEVICE *dev);

// Release every vendor record and clear the family flags and maker fields.
void clear_family_data(T_ZUB_DEVICE *dev);

} // namespace vendor
} // namespace zub

#endif
