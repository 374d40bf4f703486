// zubinq.cpp - vital product data pages and the decoded print of the
// standard INQUIRY data.
//
// Every reader here works on fixed offsets inside buffers of known size; a
// page length or additional length from the device only ever shortens what
// is shown, never lengthens what is read.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zub/zub_util.h"
#include "zub_dev_internal.h"
#include "zub_internal.h"

namespace {

// The standard INQUIRY copy that FormatStandardPage00 reads.
constexpr size_t kPage00Len = ZEL_INQ_PAGE0_WIRE_LEN;

// Collects a whole report in memory, so that flush() hands it to write_output in one call. Nothing
// flushes on destruction: a caller that returns without flush() prints nothing, and a second
// flush() would send the same text again.
class Out {
public:
    // The format attribute counts the hidden this pointer as argument 1, so fmt is 2 and the
    // values start at 3.
    void line(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the full text would have had, not what fits. A result of
        // 600 therefore appends the 511 characters that are in buf, without the line's newline; a
        // negative result appends nothing.
        if (n > 0)
            text_.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
    }
    void raw(const std::string &s) { text_ += s; }
    void flush() { zub::write_output(text_.data(), text_.size()); }

private:
    std::string text_;
};

// Printable text of a field: other bytes shown as '.'.
std::string field_text(const unsigned char *p, size_t n)
{
    std::string s;
    // The result has exactly n characters: padding blanks stay, and a NUL becomes '.' rather than
    // ending the text.
    for (size_t i = 0; i < n; ++i)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '.';
    return s;
}

// Two lower-case digits per byte without separators: 0x0A 0xFF gives "0aff".
std::string hex_bytes(const unsigned char *p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Joins the names of the bits set in v, in table order. The table arrives as a bare pointer, so
// count must match its length. Bits without an entry are left out: 0x06 with the table for byte 44
// gives "R1 (source) device, remote replication", and 0x80 gives "none".
std::string flag_names(unsigned v, const std::pair<unsigned, const char *> *names, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        if (v & names[i].first) {
            if (!s.empty())
                s += ", ";
            s += names[i].second;
        }
    return s.empty() ? "none" : s;
}

// Expects the five type bits alone. With the qualifier bits left in, a value such as 0x20 would
// fall through to "Reserved".
const char *device_type_text(unsigned t)
{
    switch (t) {
    case 0x00: return "Direct access block device";
    case 0x01: return "Sequential access device";
    case 0x03: return "Processor device";
    case 0x05: return "CD/DVD device";
    case 0x07: return "Optical memory device";
    case 0x08: return "Medium changer";
    case 0x0C: return "Storage array controller";
    case 0x0D: return "Enclosure services device";
    case 0x1F: return "Unknown or no device type";
    default: return "Reserved";
    }
}

// Takes the whole version byte, unmasked; a value without a case, such as 0x01, gives "unknown".
const char *version_text(unsigned v)
{
    switch (v) {
    case 0x00: return "no standard claimed";
    case 0x02: return "SCSI-2";
    case 0x03: return "SPC";
    case 0x04: return "SPC-2";
    case 0x05: return "SPC-3";
    case 0x06: return "SPC-4";
    case 0x07: return "SPC-5";
    default: return "unknown";
    }
}

// Prints bytes 0 to 35, which are decoded the same way for every kind of device; the bytes after
// them are left to the function chosen in FormatStandardPage00.
void common_bytes(Out &o, const unsigned char *p)
{
    // Byte 0 holds two fields: 0x7F splits into qualifier 3 (top three bits) and type 0x1F (low
    // five).
    o.line("BYTE     00:  Peripheral Qualifier             = 0x%02x\n", p[0] >> 5);
    o.line("              Peripheral Device Type           = 0x%02x (%s)\n", p[0] & 0x1F,
           device_type_text(p[0] & 0x1F));
    o.line("BYTE     01:  Removable Medium                 = %u\n", p[1] >> 7);
    o.line("BYTE     02:  Version                          = 0x%02x (%s)\n", p[2], version_text(p[2]));
    o.line("BYTE     03:  NormACA %u  HiSup %u  Response Data Format = 0x%02x\n", (p[3] >> 5) & 1, (p[3] >> 4) & 1,
           p[3] & 0x0F);
    // The additional length counts the bytes after byte 4, hence the 5 added: 0x1F means 36 bytes
    // in all. The sum is made in unsigned int, so 0xFF gives 260 and does not wrap.
    o.line("BYTE     04:  Additional Length                = 0x%02x (%u bytes in all)\n", p[4], p[4] + 5u);
    o.line("BYTE     05:  SCCS %u  ACC %u  TPGS %u  3PC %u  Protect %u\n", p[5] >> 7, (p[5] >> 6) & 1,
           (p[5] >> 4) & 3, (p[5] >> 3) & 1, p[5] & 1);
    o.line("BYTE     06:  EncServ %u  MultiP %u  Addr16 %u\n", (p[6] >> 6) & 1, (p[6] >> 4) & 1, p[6] & 1);
    o.line("BYTE     07:  WBus16 %u  Sync %u  CmdQue %u\n", (p[7] >> 5) & 1, (p[7] >> 4) & 1, (p[7] >> 1) & 1);
    o.line("BYTES  8-15:  Vendor Identification            = %s\n",
           field_text(p + ZUB_INQ_VENDOR_OFF, ZUB_INQ_VENDOR_LEN).c_str());
    o.line("BYTES 16-31:  Product Identification           = %s\n",
           field_text(p + ZUB_INQ_PRODUCT_OFF, ZUB_INQ_PRODUCT_LEN).c_str());
    o.line("BYTES 32-35:  Product Revision Level           = %s\n",
           field_text(p + ZUB_INQ_REVISION_OFF, ZUB_INQ_REVISION_LEN).c_str());
}

// Shows each descriptor as four hex digits, separated by a blank; the bytes 0x00 0x60 appear as
// "0060". Unused descriptors are shown as zeros, not left out.
void version_descriptors(Out &o, const unsigned char *p)
{
    std::string s;
    char b[8];
    for (int i = 0; i < ZUB_INQ_VERSION_DESC_COUNT; ++i) {
        std::snprintf(b, sizeof b, "%s%04x", i ? " " : "", get_be16(p + ZUB_INQ_VERSION_DESC_OFF + 2 * i));
        s += b;
    }
    o.line("BYTES 58-73:  Version Descriptors              = %s\n", s.c_str());
}

// The maker's high-end array device.
void zelm_bytes(Out &o, const unsigned char *p)
{
    // The lengths of these four tables are repeated as numbers in the flag_names calls below, so
    // an added or removed entry needs its count changed there too.
    static const std::pair<unsigned, const char *> f44[] = {
        {0x02, "R1 (source) device"}, {0x04, "remote replication"}, {0x10, "RAID"}, {0x20, "mirrored"}};
    static const std::pair<unsigned, const char *> f108[] = {{0x01, "write protected"}, {0x02, "CKD"},
                                                             {0x04, "director-port format"}, {0x08, "BCV"},
                                                             {0x10, "Fibre"}, {0x20, "Ultra"}};
    static const std::pair<unsigned, const char *> f109[] = {
        {0x01, "shared"}, {0x02, "meta"}, {0x08, "VCM"}, {0x40, "virtual device"}};
    static const std::pair<unsigned, const char *> f136[] = {{0x10, "thin device"}, {0x20, "iSCSI device"}};
    o.line("BYTES 36-43:  Serial Number                    = %s\n",
           field_text(p + ZUB_INQ_SERIAL_OFF, ZUB_INQ_SERIAL_LEN).c_str());
    // Bit 0x01 works in reverse and so is not in the table: V-RAID is shown when it is clear. 0x30
    // prints "V-RAID, RAID, mirrored", while 0x31 prints "RAID, mirrored".
    o.line("BYTE     44:  Device Attributes                = 0x%02x (%s%s)\n", p[44],
           (p[44] & 0x01) ? "" : "V-RAID, ", flag_names(p[44], f44, 4).c_str());
    version_descriptors(o, p);
    o.line("BYTE     76:  Array Serial Digits 0-1          = 0x%02x\n", p[76]);
    o.line("BYTE    108:  Device Flags                     = 0x%02x (%s)\n", p[108], flag_names(p[108], f108, 6).c_str());
    o.line("BYTE    109:  Device Flags 2                   = 0x%02x (%s)\n", p[109], flag_names(p[109], f109, 4).c_str());
    // The label is stored in EBCDIC and has to be converted before field_text, which would show
    // its letters as dots ('A' is 0xC1). The seventh byte keeps a terminator after the six
    // characters.
    char label[7] = {};
    sutl_ebcdic2ascii(p + 114, label, 6);
    o.line("BYTES 114-119: CKD Volume Label                = %s\n", field_text(
                                                                        reinterpret_cast<const unsigned char *>(label), 6)
                                                                        .c_str());
    // The director is stored counting from 0 and shown counting from 1, so 0 prints as 1 and 0xFF
    // as 256.
    o.line("BYTE    122:  Director                         = %u\n", p[122] + 1u);
    o.line("BYTE    123:  Port                             = %u\n", p[123]);
    o.line("BYTES 124-128: Array Serial Digits 2-11        = %s\n", hex_bytes(p + 124, 5).c_str());
    // The order of the tests matters: with both bits set (0x28) the level is RAID-6. RAID-S is
    // what remains when neither is set.
    const char *raid = (p[130] & 0x20) ? "RAID-6" : (p[130] & 0x08) ? "RAID-5" : "RAID-S";
    o.line("BYTE    130:  RAID Level                       = 0x%02x (%s)\n", p[130], raid);
    o.line("BYTE    136:  Device Flags 3                   = 0x%02x (%s)\n", p[136], flag_names(p[136], f136, 2).c_str());
}

// The midrange array and the appliance.
void jova_bytes(Out &o, const unsigned char *p)
{
    o.line("BYTES 36-55:  Vendor Specific                  = %s\n", hex_bytes(p + 36, 20).c_str());
    version_descriptors(o, p);
    o.line("BYTES 104-107: RAID Group                      = %u\n", get_be32(p + 104));
    // Indexed by the low four bits of byte 111, so the table needs all 16 entries to keep every
    // index inside it. A byte of 0x17 selects entry 7, "RAID 1/0".
    static const char *const types[16] = {"unknown", "unknown", "individual disk", "RAID 0", "RAID 1", "RAID 5",
                                          "RAID 3",  "RAID 1/0", "unknown", "unknown", "RAID 6", "unknown",
                                          "unknown", "unknown", "unknown", "unknown"};
    o.line("BYTE    111:  RAID Type                        = 0x%x (%s)\n", p[111] & 0x0F, types[p[111] & 0x0F]);
}

// For devices that are neither the maker's nor midrange: the vendor area stays in plain hex, as no
// layout is assumed for it.
void other_bytes(Out &o, const unsigned char *p)
{
    o.line("BYTES 36-55:  Vendor Specific                  = %s\n", hex_bytes(p + 36, 20).c_str());
    o.line("BYTE     56:  Clocking %u  QAS %u  IUS %u\n", (p[56] >> 2) & 3, (p[56] >> 1) & 1, p[56] & 1);
    version_descriptors(o, p);
}

// Reads the maker's own header at fixed offsets, whatever the page length says, so the buffer must
// reach past the last of them. GetZelmorantEVPDPage calls it for vendor pages only.
void print_evpd_header(const unsigned char *page)
{
    Out o;
    const std::string dashes(70, '-');
    o.line("%s\n", dashes.c_str());
    o.line("EVPD STANDARD HEADER BLOCK\n");
    o.line("  Page Number        = 0x%02x\n", page[1]);
    o.line("  Page Length        = 0x%04x\n", get_be16(page + 2));
    // Printed in hex because the digits are the date itself: the bytes 20 05 03 14 appear as
    // 20050314.
    o.line("  Microcode Date     = %08X\n", get_be32(page + ZEL_EVPD_UCODE_DATE_OFF));
    o.line("  Revision           = %X\n", get_be32(page + ZEL_EVPD_REVISION_OFF));
    o.line("  MTPF Level         = 0x%02x\n", page[ZEL_EVPD_MTPF_LEVEL_OFF]);
    o.line("  MTPF Type          = 0x%02x\n", page[ZEL_EVPD_MTPF_TYPE_OFF]);
    o.line("%s\n", dashes.c_str());
    o.flush();
}

} // namespace

namespace zub {

// dev must not be null. The device flag decides first, so true does not imply that inquiry_data is
// present; callers that go on to read it must test it themselves.
bool is_maker_device(const T_ZUB_DEVICE *dev) noexcept
{
    if (dev->is_QRV_device)
        return true;
    return dev->inquiry_status == 1 && dev->inquiry_data != nullptr &&
           std::memcmp(dev->inquiry_data->data + ZUB_INQ_VENDOR_OFF, "QRV", 3) == 0;
}

} // namespace zub

extern "C" {

int ZUB_get_inq_evpd_page(T_ZUB_DEVICE *dev, int page, unsigned char *buf, int len)
{
    ZUB_FRAME("ZUB_get_inq_evpd_page");
    if (dev == nullptr || buf == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (len <= 0 || page < 0 || page > 0xFF)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    // Clearing the whole buffer first leaves zeros behind a short answer, and behind the part the
    // command asks for when len exceeds the largest allocation.
    std::memset(buf, 0, static_cast<size_t>(len));
    uint32_t alloc = len < ZUB_INQ_MAX_ALLOC_EVPD ? static_cast<uint32_t>(len) : ZUB_INQ_MAX_ALLOC_EVPD;
    uint32_t got = 0;
    T_CDB_ERROR e;
    int rc = ZUB_scsi_inquiry(dev, 1, page, buf, alloc, &got, &e);
    // A command that succeeds can still carry the wrong data. Byte 1 of a VPD page repeats its
    // page number, so a different number there, or an answer shorter than the header, is turned
    // into an error.
    if (rc >= 0 && (got < ZUB_VPD_HEADER_LEN || buf[1] != page)) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "VPD page 0x%02x of %s: answer of %u bytes for page 0x%02x",
                    page, dev->dev_name, got, got >= 2 ? buf[1] : 0);
        rc = UNIX_TX_CDB_ERROR;
    }
    // No part of a failed or rejected answer stays in the buffer; the caller finds only zeros.
    if (rc < 0)
        std::memset(buf, 0, static_cast<size_t>(len));
    ZUB_LEAVE(rc);
}

// page_buf is both input and output: on entry its byte 1 names the page. With fetch set it must
// have room for ZEL_EVPD_FETCH_LEN bytes; without it, the page already in the buffer is used.
int GetZelmorantEVPDPage(T_ZUB_DEVICE *dev, int ignored, unsigned char *page_buf, void *request, int fetch,
                         int print)
{
    ZUB_FRAME("GetZelmorantEVPDPage");
    (void)ignored;
    (void)request;
    if (dev == nullptr || page_buf == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // print only raises the session's trace mask; whether the header is shown depends on the
    // verbosity tested further down.
    if (print) {
        T_ZUB_SESSION *s = zub::session();
        if (s != nullptr)
            zub_trace_mask_raise(s, ZUB_DBG_CDB);
    }
    // The null test is needed besides is_maker_device, which can say yes from the flag alone. For
    // a CKD device the result is 0 and page_buf stays as the caller passed it.
    if (zub::is_maker_device(dev) && dev->inquiry_data != nullptr &&
        (dev->inquiry_data->data[ZEL_INQ_DEVFLAGS_OFF] & ZEL_INQ_CKD_FLAG))
        ZUB_LEAVE(0); // a CKD device has no such pages to fetch
    // Has to be read before the fetch, which clears page_buf and with it the page number.
    int page = page_buf[1];
    if (fetch) {
        int rc = ZUB_get_inq_evpd_page(dev, page, page_buf, ZEL_EVPD_FETCH_LEN);
        if (rc < 0)
            ZUB_LEAVE(rc);
    }
    if (getVerbosity() != 0 && page >= ZUB_VPD_VENDOR_FIRST)
        print_evpd_header(page_buf);
    ZUB_LEAVE(0);
}

// page must hold at least kPage00Len bytes, since the decoders read fixed offsets up to 136. dev
// may be null; the vendor text in the page then decides alone.
void FormatStandardPage00(const unsigned char *page, T_ZUB_DEVICE *dev, int reserved1, int reserved2)
{
    zub::Frame f("FormatStandardPage00", __FILE__, __LINE__);
    (void)reserved1;
    (void)reserved2;
    // Both ways out call leave_void() on the frame.
    if (f.disabled() || page == nullptr) {
        f.leave_void();
        return;
    }
    static_assert(kPage00Len > 136, "every decoded byte lies in the copy");
    Out o;
    common_bytes(o, page);
    bool maker = std::memcmp(page + ZUB_INQ_VENDOR_OFF, "QRV", 3) == 0 || (dev != nullptr && dev->is_QRV_device);
    bool midrange = dev != nullptr && (dev->jova_flag || dev->loomvex_flag);
    // The maker test comes first, so a device that also has a midrange flag is decoded with the
    // maker's layout.
    if (maker)
        zelm_bytes(o, page);
    else if (midrange)
        jova_bytes(o, page);
    else
        other_bytes(o, page);
    o.flush();
    f.leave_void();
}

} // extern "C"
