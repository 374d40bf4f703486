// inq_vpd.cpp - the vital product data reports of one device: the standard
// INQUIRY data held in the record ("-page0"), any VPD page fetched from the
// device with the maker's identifier of page 0x83 decoded ("-page N"), and
// the midrange array's vendor page 0xC0 ("-pagec0").
//
// A dump never goes past the bytes the device can have returned nor past
// the buffer it was read into: page lengths inside the data are clipped to
// both.
#include <algorithm>
#include <cstring>

#include "inq_report.h"
#include "inq_vendor.h"
#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_scsi.h"
#include "zub/zub_session.h"
#include "zub/zub_trace.h"

using inqv::Report;

namespace {

constexpr size_t kPage0WorkLen = 220;   // work buffer of "-page0"
constexpr size_t kPageBufLen = 1040;    // page buffer of "-page N"
constexpr size_t kPage0ListLen = 260;   // page 0x00 of "-pagec0"
constexpr size_t kPageC0Len = 68;       // page 0xC0 as the midrange array returns it
constexpr size_t kDovantiDashes = 77;
constexpr size_t kPage0Dashes = 71;
constexpr size_t kPageC0Dashes = 77;

static_assert(kPageC0Len > 67, "the decoded rows of page 0xC0 reach byte 67");
static_assert(ZEL_EVPD_FETCH_LEN <= kPageBufLen, "a fetched page fits the page buffer");

// Runtime memory of the tool (zero-filled), released when it goes.
struct Buffer {
    explicit Buffer(size_t n) : p(static_cast<unsigned char *>(QEM_MALLOC(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO))) {}
    ~Buffer()
    {
        if (p != nullptr)
            QEM_FREE(p);
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    unsigned char *p;
};

// The trace trigger and the test hook around a report, as the library's own functions have them.
class Hooked {
public:
    explicit Hooked(const char *name) : name_(name)
    {
        ZUB_triggerdebugenter(name_);
        disabled_ = ZUB_isdisabled(name_) != 0;
    }
    ~Hooked()
    {
        ZUB_disablereturn(name_);
        ZUB_triggerdebugreturn(name_);
    }
    bool disabled() const { return disabled_; }

private:
    const char *name_;
    bool disabled_;
};

void ip_dotted(Report &r, const unsigned char *a)
{
    for (int i = 0; i < 4; ++i)
        r.add("%u%c", a[i], i < 3 ? '.' : ' ');
}

const char *lun_state_text(unsigned char v)
{
    switch (v) {
    case 0: return "Lun not bound or VXPL report";
    case 1: return "Lun bound, but not assigned on this SP";
    case 2: return "Lun bound and assigned on this SP";
    default: return "Unknown state";
    }
}

const char *sp_ip_text(unsigned v)
{
    static const char *const kTexts[4] = {"No IP access to the SP", "Reserved [undefined]",
                                          "IP access to SP via IPv4", "IP access to SP via IPv6"};
    return kTexts[v & 3];
}

const char *lun_operations_text(unsigned char v)
{
    switch (v) {
    case 0: return "Normal Operations";
    case 1: return "I/O operations being rejected, NDU in progress";
    default: return "Reserved for future use";
    }
}

} // namespace

extern "C" {

// ---- "-page0" -------------------------------------------------------------------------------

void dovanti_print(T_ZUB_DEVICE *dev)
{
    if (dev == nullptr)
        return;
    Report r;
    r.add("\n");
    r.dashes(kDovantiDashes);
    r.add("\nDOVANTI CONFIG INFO :\n\n");
    r.add("%s        = %d\n", "target", dev->label_target);
    r.add("%s    = %d\n", "maker_type", static_cast<int>(dev->label_maker_type));
    r.add("%s           = %x\n", "lun", dev->label_lun);
    r.add("%s = %x\n", "zel serial no", dev->label_serial);
    r.add("%s  = %x\n", "zel model no", dev->label_model);
    r.dashes(kDovantiDashes);
}

void idovanti_print(T_ZUB_DEVICE *dev)
{
    if (dev == nullptr || dev->dovanti == nullptr)
        return;
    const T_IDOVANTI_DEVICE *d = dev->dovanti;
    Report r;
    r.add("\n");
    r.dashes(kDovantiDashes);
    r.add("\nIDOVANTI INFO :\n\n");
    r.add("section_revision     = %X\n", d->section_revision);
    r.add("dm_slot_id           = %X\n", d->slot_id);
    r.add("dm_root_fs_id        = %X\n", d->root_fs_id);
    r.add("serial_num           = %s\n", inqv::field(d->serial, sizeof d->serial).c_str());
    r.add("lun_name             = %s\n", d->lun_name != nullptr ? d->lun_name : "");
    for (uint32_t i = 0; d->ip_addrs != nullptr && i < d->ip_count; ++i) {
        r.add("IP Addresses(%2d)     = ", static_cast<int>(i));
        for (int b = 0; b < 16; ++b)
            r.add("%d", d->ip_addrs[i][b]);
        r.add("\n");
    }
    r.dashes(kDovantiDashes);
}

int do_page0_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)dlo;
    Buffer work(kPage0WorkLen);
    if (work.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr)
        return -1;
    Report r;
    if (dev->inquiry_status != 1 || dev->inquiry_data == nullptr) {
        r.add("failed to retrieve inquiry data\n");
        return -1;
    }
    r.add("STANDARD INQUIRY PAGE ----  RAW DATA FORMAT  ---- STANDARD INQUIRY PAGE\n");
    r.dashes(kPage0Dashes);
    r.emit();
    const unsigned char *inq = dev->inquiry_data->data;
    std::memcpy(work.p, inq, ZEL_INQ_PAGE0_WIRE_LEN);
    // The whole standard INQUIRY data: the additional length plus 5, inside what the record holds.
    const size_t whole = std::min<size_t>(static_cast<size_t>(inq[ZUB_INQ_ADDLEN_OFF]) + 5, sizeof(ZEL_INQ_PAGE0));
    PrintBuffer(static_cast<int>(whole), inq, 0, nullptr, nullptr);
    r.dashes(kPage0Dashes);
    r.emit();
    FormatStandardPage00(work.p, dev, 0, 0);
    if (opts->show_dovanti && dev->label_found)
        dovanti_print(dev);
    else if (dev->dovanti_flag)
        idovanti_print(dev);
    return 0;
}

// ---- "-page N" ------------------------------------------------------------------------------

void inq_print_page83(const unsigned char *page, size_t limit, FILE *out)
{
    if (page == nullptr || out == nullptr)
        return;
    // The page as the device returned it: its header's length, inside what can have arrived.
    const size_t end = std::min<size_t>(limit, static_cast<size_t>(page[3]) + 4);
    auto at = [&](size_t i) -> unsigned char { return i < end ? page[i] : 0; };
    std::string t = "  RAW: ";
    char b[64];
    for (size_t i = 0; i < end; ++i) {
        std::snprintf(b, sizeof b, " %02x", page[i]);
        t += b;
    }
    t += "\n\n";
    const unsigned char id[4] = {at(8), at(9), at(10), at(11)};
    std::snprintf(b, sizeof b, "   NAA             = %1x\n", at(8) >> 4);
    t += b;
    std::snprintf(b, sizeof b, "   IEEE Company ID = %06x\n", (get_be32(id) >> 4) & 0xFFFFFFu);
    t += b;
    t += "   VSID            = ";
    const size_t id_end = std::min<size_t>(end, 8 + static_cast<size_t>(at(7)));
    for (size_t i = 8; i < id_end; ++i) {
        std::snprintf(b, sizeof b, "%02x", page[i]);
        t += b;
    }
    t += "\n\n";
    t += "  Bytes 0-3:    NAA + Company ID + VSID-4-bits=0 \n";
    t += "  Bytes 4-9:    Zelmorant cabinet S/N (BCD)      \n";
    t += "  Bytes a-c:    Text string \"ZEL\"              \n";
    t += "  Bytes d-f:    Zelmorant device number          \n";
    t += "\n";
    std::fwrite(t.data(), 1, t.size(), out);
    std::fflush(out);
}

int do_page_n_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    Buffer request(3 * sizeof(uint32_t));
    Buffer page(kPageBufLen);
    if (request.p == nullptr || page.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    const uint32_t one = 1;
    std::memcpy(request.p, &one, sizeof one); // the request's first word
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr)
        return 0;
    const unsigned char code = static_cast<unsigned char>(opts->vpd_page & 0xFF);
    page.p[1] = code;
    t_zub_open_options o;
    std::memset(&o, 0, sizeof o);
    o.skip_inquiry = 1;
    o.skip_readcap = 1;
    o.get_extdata = 1;
    o.read_dovanti = dlo != nullptr ? dlo->dovanti : 0;
    (void)ZUB_open_device(dev, &o);
    (void)GetZelmorantEVPDPage(dev, 0, page.p, request.p, 1, code != 0x83);
    (void)ZUB_close_device(dev, nullptr);
    if (page.p[1] != 0x83)
        return 0;
    // The session stream may be standard output as well: what the library printed goes first.
    if (T_ZUB_SESSION *s = get_zub_session(0); s != nullptr && s->output_stream != nullptr)
        std::fflush(s->output_stream);
    inq_print_page83(page.p, ZEL_EVPD_FETCH_LEN, stdout);
    return 0;
}

// ---- "-pagec0" ------------------------------------------------------------------------------

void inq_print_page_c0_rows(const unsigned char *p)
{
    Report r;
    r.add("BYTE     00:  Peripheral Qualifier    Peripheral Device Type\n");
    r.add("                      0x%02x                     0x%02x\n", (p[0] >> 5) & 0x07, p[0] & 0x1F);
    r.add("BYTE     01:  Page Code                        = 0x%02x\n", p[1]);
    r.add("BYTE     02:  Reserved                         = 0x%02x\n", p[2]);
    r.add("BYTE     03:  Page Length                      = 0x%02x\n", p[3]);
    r.add("BYTE     04:  Lun State                        = 0x%02x (%s)\n", p[4], lun_state_text(p[4]));
    r.add("BYTE     05:  Default Owner                    = %c\n", p[5] == 0 ? 'A' : 'B');
    r.add("BYTE     06:   NO_KVR    IRec    SP IP MANAGEMENT    Reserved\n");
    const unsigned mgmt = (p[6] >> 4) & 0x03;
    r.add("                 %01x         %01x            %01x              %02x\n", (p[6] >> 7) & 1, (p[6] >> 6) & 1,
          mgmt, p[6] & 0x0F);
    r.add("           (SP IP MANAGEMENT %01x means \"%s\")\n", mgmt, sp_ip_text(mgmt));
    r.add("BYTE     07:  Port Number                      = 0x%02x\n", p[7]);
    r.add("BYTE     08:  SP                               = %c\n", p[8] == 0 ? 'A' : 'B');
    r.add("BYTE     09:  Page Revision                    = 0x%02x\n", p[9]);
    r.add("BYTES 10-25:  Lun WWN%26s= ", "");
    r.hex(p + 10, 16);
    r.add("\n");
    r.add("BYTE     26:  System Type                      = 0x%02x\n", p[26]);
    r.add("BYTE     27:  Effective Initiator Type         = 0x%02x\n", p[27]);
    r.add("BYTES 28-31:  Effective Initiator Options      = 0x%04x\n", get_le32(p + 28));
    r.add("BYTES 32-47:  SP IP Address%20s= ", "");
    ip_dotted(r, p + 44);
    r.add("\n");
    r.add("BYTE     48:  Lun Operations                   = 0x%02x (%s)\n", p[48], lun_operations_text(p[48]));
    r.add("BYTE     49:  Array Serial Number Length       = 0x%02x\n", p[49]);
    r.add("BYTES 50-%u:  Array Serial Number              = %s\n", static_cast<unsigned>(p[49]) + 49,
          inqv::field(reinterpret_cast<const char *>(p + 50), kPageC0Len - 50).c_str());
    r.dashes(kPageC0Dashes);
}

int do_page_c0_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)opts;
    Hooked hook("do_page_c0_display");
    if (hook.disabled())
        return ZUB_FUNCTION_DISABLED;
    unsigned char page0[kPage0ListLen] = {0};
    unsigned char c0[kPageC0Len] = {0};
    t_zub_open_options o;
    std::memset(&o, 0, sizeof o);
    o.skip_inquiry = 1;
    o.skip_readcap = 1;
    o.use_backend_inquiry_data = dlo != nullptr ? dlo->use_backend_inquiry_data : 0;

    Report r;
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr) {
        r.add("zub_device is NULL");
        return -1;
    }
    const std::string path = inq::device_path(dev);
    if (!dev->jova_flag && !dev->loomvex_flag) {
        r.add("Device:  %s is not a Jovantis device.\n", path.c_str());
        return -1;
    }
    bool opened_here = false;
    if (dev->isOpen != 1) {
        if (ZUB_open_device(dev, &o) != 0) {
            r.add("Failed to open device %s\n", path.c_str());
            return -1;
        }
        opened_here = true;
    }
    struct Closer {
        T_ZUB_DEVICE *dev;
        bool active;
        ~Closer()
        {
            if (active)
                ZUB_close_device(dev, nullptr);
        }
    } closer{dev, opened_here};

    if (ZUB_get_inq_evpd_page(dev, 0x00, page0, static_cast<int>(sizeof page0)) != 0) {
        r.add("Failed to retrieve inquiry VPD page 0x00 for device %s\n", path.c_str());
        return -1;
    }
    // The page codes the device listed, inside what one fetch can return.
    const size_t codes_end = std::min<size_t>(static_cast<size_t>(page0[3]) + 4, ZUB_INQ_MAX_ALLOC_EVPD);
    bool listed = false;
    for (size_t i = 4; i < codes_end && !listed; ++i)
        listed = page0[i] == 0xC0;
    if (!listed) {
        r.add("Page c0 is not provided for device %s\n", path.c_str());
        return -1;
    }
    if (ZUB_get_inq_evpd_page(dev, 0xC0, c0, static_cast<int>(sizeof c0)) != 0) {
        r.add("Failed to get page c0 for device %s\n", path.c_str());
        return -1;
    }
    if (dev->loomvex_flag)
        r.add("Quillar  EVPD PAGE C0 ----  RAW DATA FORMAT  ----  Quillar EVPD PAGE C0\n");
    else
        r.add("Jovantis EVPD PAGE C0 ----  RAW DATA FORMAT  ---- Jovantis EVPD PAGE C0\n");
    r.dashes(kPageC0Dashes);
    r.emit();
    const size_t dump = std::min<size_t>(static_cast<size_t>(c0[3]) + 4, sizeof c0);
    PrintBuffer(static_cast<int>(dump), c0, 0, nullptr, nullptr);
    r.dashes(kPageC0Dashes);
    r.emit();
    inq_print_page_c0_rows(c0);
    return 0;
}

} // extern "C"
