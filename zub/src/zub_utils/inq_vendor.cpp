// inq_vendor.cpp - WWN and serial-number reports of the maker's arrays: the
// high-end array (with the device WWN it computes from the array serial
// number and the device number), the midrange array with its names-file
// table, and the virtualisation appliance.
#include "inq_vendor.h"

#include <cstring>

#include "inq_report.h"
#include "zub/zub_endian.h"
#include "zub/zub_trace.h"

using inqv::Report;

namespace {

constexpr size_t kZelmDashes = 57;
constexpr size_t kJovaDashes = 77;
constexpr size_t kNamesFileDashes = 91;
constexpr size_t kSerialChars = 12;

const char kJovaTitles[] = "Array Serial #   SP IP Address      LUN      WWN (all 32 hex digits required)";

// A serial character's nibble value: a digit its value, a letter its
// distance from 'A' (so "A" is 0, as the identifier has always been built).
int serial_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    return -1;
}

// The device WWN shown for a high-end device: the record's, or computed and
// stored when the record has none (first byte 0x00 or 0xFF). False when it
// cannot be computed; the message has then been printed.
bool zelm_device_wwn(T_ZUB_DEVICE *dev, unsigned char out[16])
{
    if (dev->device_wwn[0] != 0x00 && dev->device_wwn[0] != 0xFF) {
        std::memcpy(out, dev->device_wwn, 16);
        return true;
    }
    unsigned char w[16] = {0};
    if (get_zelm_wwn(dev->zelm_serial_, dev->zelm_dev_num, w) != 0)
        return false;
    std::memcpy(dev->device_wwn, w, 16);
    std::memcpy(out, w, 16);
    return true;
}

// A table's head: newline, dashes, the family word and the titles, dashes.
void table_head(Report &r, size_t w, size_t dash_count, const char *word, const char *titles)
{
    r.add("\n");
    r.dashes(w + dash_count);
    r.pad(word, w);
    r.add("%s\n", titles);
    r.dashes(w + dash_count);
}

// "%u.%u.%u.%u" of an IPv4 address, or 16 blanks.
void ip_column(Report &r, const T_Jovantis_DEVICE *j)
{
    if (j->ip_addr_len == 4) {
        char ip[20];
        std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", j->ip_addr[0], j->ip_addr[1], j->ip_addr[2], j->ip_addr[3]);
        r.add("%-16s", ip);
    } else {
        r.add("%16s", "");
    }
}

// One row of the midrange or appliance table.
void jova_row(Report &r, size_t w, const T_ZUB_DEVICE *dev, const T_Jovantis_DEVICE *j, bool hex_lun)
{
    r.pad(inq::device_path(dev), w);
    r.add("%-16s ", inqv::field(j->serial, sizeof j->serial).c_str());
    if (j->sp_known)
        r.add("%c  ", j->sp == 0 ? 'A' : 'B');
    else
        r.add("   ");
    ip_column(r, j);
    if (hex_lun)
        r.add("0x%04x   ", j->lun_number);
    else
        r.add("%05d    ", j->lun_number);
    r.hex(j->lun_wwn, sizeof j->lun_wwn);
    r.add("\n");
}

// The four bytes of an address as "%u" with "." after the first three and a blank after the last.
void ip_bytes(Report &r, const unsigned char *a)
{
    for (int i = 0; i < 4; ++i)
        r.add("%u%c", a[i], i < 3 ? '.' : ' ');
}

struct JovaFamily {
    const char *word;           // family word of the table
    const char *not_family;     // table refusal: "%s is not ..."
    const char *no_record;      // table refusal without the record
    bool always_hex_lun;
    unsigned char T_ZUB_DEVICE::*flag;
    T_Jovantis_DEVICE *T_ZUB_DEVICE::*record;
};

constexpr JovaFamily kJovantis = {"Jovantis Device", "%s is not a Jovantis device\n",
                                  "Failed to retrieve Jovantis WWN and Serial Number\n", false,
                                  &T_ZUB_DEVICE::jova_flag, &T_ZUB_DEVICE::jova};
constexpr JovaFamily kQuillar = {"Quillar Device", "%s is not an Quillar device\n",
                                 "Failed to retrieve Quillar WWN and Serial Number\n", true,
                                 &T_ZUB_DEVICE::loomvex_flag, &T_ZUB_DEVICE::loomvex};

// The record of the one device of a single-device report; null after the
// refusal, which says what the table says, after "Device:  " when the
// device is not of the family.
const T_Jovantis_DEVICE *single_record(Report &r, const JovaFamily &fam, T_ZUB_DEVICE *dev)
{
    if (!(dev->*fam.flag)) {
        r.add("Device:  ");
        r.add(fam.not_family, inq::device_path(dev).c_str());
        return nullptr;
    }
    const T_Jovantis_DEVICE *j = dev->*fam.record;
    if (j == nullptr)
        r.add("%s", fam.no_record);
    return j;
}

// The WWN, SP and IP address lines of a single-device report, each label
// padded with blanks to width.
void wwn_sp_ip(Report &r, const T_Jovantis_DEVICE *j, int width)
{
    r.add("%-*s", width, "WWN:");
    r.hex(j->lun_wwn, sizeof j->lun_wwn);
    if (j->sp_known)
        r.add("\n%-*s%c\n", width, "SP:", j->sp == 0 ? 'A' : 'B');
    else
        r.add("\n%-*sNot Available\n", width, "SP:");
    if (j->ip_addr_len == 4) {
        r.add("%-*s", width, "IP Addr:");
        ip_bytes(r, j->ip_addr);
    } else {
        r.add("\n%-*sNot Available\n", width, "IP Addr:");
    }
}

int jova_table(const JovaFamily &fam, T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
               T_INQUIRY_OPTIONS *opts)
{
    Report r;
    const size_t w = inqv::vendor_column_width(list);
    table_head(r, w, kJovaDashes, fam.word, kJovaTitles);
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        if (!(dev->*fam.flag)) {
            r.add(fam.not_family, inq::device_path(dev).c_str());
            return -1;
        }
        const T_Jovantis_DEVICE *j = dev->*fam.record;
        if (j == nullptr) {
            r.add("%s", fam.no_record);
            return -1;
        }
        jova_row(r, w, dev, j, fam.always_hex_lun || opts->compat);
    }
    r.add("\n");
    return 0;
}

} // namespace

extern "C" {

int get_zelm_wwn(const char *serial, int devnum, unsigned char *out)
{
    static const char kName[] = "get_zelm_wwn";
    if (ZUB_isdisabled(kName))
        return -114;
    int rc = 0;
    if (serial == nullptr || out == nullptr) {
        rc = -1;
    } else {
        out[0] = 0x65;
        out[1] = 0xA7;
        out[2] = 0xC3;
        out[3] = 0x10;
        for (size_t i = 0; i < kSerialChars / 2 && rc == 0; ++i) {
            int hi = serial_digit(serial[2 * i]);
            int lo = hi < 0 ? -1 : serial_digit(serial[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                Report r;
                r.add("Invalid Zelmorant serial number %s\n", inqv::field(serial, kSerialChars).c_str());
                r.emit();
                help_screen();
                rc = -1;
                break;
            }
            out[4 + i] = static_cast<unsigned char>((hi << 4) + lo);
        }
        if (rc == 0) {
            const unsigned n = static_cast<unsigned>(devnum);
            char tail[16];
            if (n < 0x1000)
                std::snprintf(tail, sizeof tail, "ZEL%03X", n);
            else if (n < 0x2000)
                std::snprintf(tail, sizeof tail, "ZE%c%03X", 'G' + ((n >> 8) & 0xF), n & 0xFFF);
            else
                std::snprintf(tail, sizeof tail, "Z%05X", n & 0xFFFFF);
            std::memcpy(out + 10, tail, 6);
        }
    }
    ZUB_disablereturn(kName);
    return rc;
}

// ---- the high-end array ---------------------------------------------------------------------

int do_zelmorant_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    if (opts->one_device)
        return do_zelmorant_single_dev_display(list, opts);
    return do_zelmorant_multiple_devs_display(list, dlo, opts);
}

int do_zelmorant_single_dev_display(T_ZUB_ARRAY_LIST *list, T_INQUIRY_OPTIONS *opts)
{
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr)
        return -1;
    Report r;
    if (!dev->is_QRV_device) {
        r.add("Device:  %s is not a Zelmorant device\n", inq::device_path(dev).c_str());
        return -1;
    }
    unsigned char wwn[16] = {0};
    if (opts->sid_wwn) {
        if (get_zelm_wwn(opts->sid_serial, static_cast<int>(opts->zelmvol_number), wwn) != 0)
            return -1;
        r.add("Zelmorant Serial Number and Device WWN:\n---------------------------------------\n");
        r.add("Device:  0x%X\n", opts->zelmvol_number);
        r.add("Serial:  %12s\n", inqv::field(opts->sid_serial, sizeof opts->sid_serial).c_str());
    } else {
        if (!zelm_device_wwn(dev, wwn))
            return -1;
        r.add("Zelmorant Serial Number and Device WWN:\n---------------------------------------\n");
        r.add("Device:  %s\n", inq::device_path(dev).c_str());
        r.add("Serial:  %12s\n", inqv::field(dev->zelm_serial_, sizeof dev->zelm_serial_).c_str());
    }
    r.add("WWN:     ");
    r.hex(wwn, sizeof wwn);
    r.add("\n\n");
    return 0;
}

int do_zelmorant_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                       T_INQUIRY_OPTIONS *opts)
{
    Report r;
    const size_t w = inqv::vendor_column_width(list);
    table_head(r, w, kZelmDashes, "Zelmorant Device", "Zelm Serial #  Device #  WWN               ");
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        // The message of a bad serial replaces the row; the table goes on.
        r.emit();
        unsigned char wwn[16];
        if (!zelm_device_wwn(dev, wwn))
            continue;
        r.pad(inq::device_path(dev), w);
        r.add("%-15s", inqv::field(dev->zelm_serial_, sizeof dev->zelm_serial_).c_str());
        r.add("%-10.05X", static_cast<unsigned>(dev->zelm_dev_num));
        r.hex(wwn, sizeof wwn);
        r.add("\n");
    }
    r.add("\n");
    return 0;
}

// ---- the midrange array ---------------------------------------------------------------------

int do_jovantis_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    if (opts->one_device)
        return do_jovantis_single_dev_display(list, opts);
    if (opts->names_file)
        return do_jovantis_devs_display_2(list, dlo, opts);
    return do_jovantis_multiple_devs_display(list, dlo, opts);
}

int do_jovantis_single_dev_display(T_ZUB_ARRAY_LIST *list, T_INQUIRY_OPTIONS *opts)
{
    (void)opts;
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr)
        return -1;
    Report r;
    const T_Jovantis_DEVICE *j = single_record(r, kJovantis, dev);
    if (j == nullptr)
        return -1;
    r.add("Jovantis Device WWN, Serial Number, SP, and IP address:\n"
          "-------------------------------------------------------\n"
          "Device:       %s\n",
          inq::device_path(dev).c_str());
    r.add("Serial:       %-16s\n", inqv::field(j->serial, sizeof j->serial).c_str());
    wwn_sp_ip(r, j, 14);
    r.add("\n");
    for (uint32_t p = 0; j->peers != nullptr && p < j->peer_count; ++p) {
        const T_JOVA_PEER *peer = j->peers[p];
        if (peer != nullptr && peer->ip_addr_len == 4) {
            r.add("Peer IP Addr: ");
            ip_bytes(r, peer->ip_addr);
        } else {
            r.add("\nPeer IP Addr: Not Available\n");
        }
    }
    r.add("\n\n");
    return 0;
}

int do_jovantis_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                      T_INQUIRY_OPTIONS *opts)
{
    return jova_table(kJovantis, list, dlo, opts);
}

const char *inq_raid_type_text(unsigned char byte111)
{
    switch (byte111 & 0x0F) {
    case 2: return "Individual";
    case 3: return "RAID 0";
    case 4: return "RAID 1";
    case 5: return "RAID 5";
    case 6: return "RAID 3";
    case 7: return "RAID 1/0";
    case 10: return "RAID 6";
    default: return "None";
    }
}

int do_jovantis_devs_display_2(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)dlo;
    Report r;
    const size_t w = inqv::vendor_column_width(list);
    r.add("\n");
    r.dashes(kNamesFileDashes);
    r.pad("DEVICE", w);
    r.add("PORT  ");
    r.pad("Serial", 20);
    r.add("LDEV  CTG  H/M/SS  SSID  R:Group  Product ID\n");
    r.dashes(kNamesFileDashes);
    static const unsigned char kNoInquiry[ZUB_INQUIRY_BUFFER_SIZE] = {0};
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr)
            continue;
        if (!dev->jova_flag) {
            r.add("%s is not a Jovantis device\n", inq::device_path(dev).c_str());
            continue;
        }
        const T_Jovantis_DEVICE *j = dev->jova;
        if (j == nullptr) {
            r.add("Failed to retrieve Serial Number\n");
            continue;
        }
        const unsigned char *inq = dev->inquiry_data != nullptr ? dev->inquiry_data->data : kNoInquiry;
        r.pad(inq::device_path(dev), w);
        r.add("%d     ", static_cast<int>(j->port_number));
        r.pad(inqv::field(j->serial, sizeof j->serial), 20);
        if (opts->compat)
            r.add("%04x  ", j->lun_number);
        else
            r.add("%05d  ", j->lun_number);
        r.add(" -   s/s/ss  0000  ");
        r.add("%s : %d  ", inq_raid_type_text(inq[111]), static_cast<int>(get_be32(inq + 104)));
        r.add("%s - %s\n", inqv::field(reinterpret_cast<const char *>(inq + 16), 7).c_str(),
              inqv::field(reinterpret_cast<const char *>(inq + 8), 6).c_str());
    }
    r.add("\n");
    return 0;
}

// ---- the appliance --------------------------------------------------------------------------

int do_loomvex_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    if (opts->one_device)
        return do_loomvex_single_dev_display(list);
    return do_loomvex_multiple_devs_display(list, dlo, opts);
}

int do_loomvex_single_dev_display(T_ZUB_ARRAY_LIST *list)
{
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr)
        return -1;
    Report r;
    const T_Jovantis_DEVICE *j = single_record(r, kQuillar, dev);
    if (j == nullptr)
        return -1;
    r.add("Quillar Device WWN and Serial Number\n"
          "---------------------------------------------------\n"
          "Device:             %s\n",
          inq::device_path(dev).c_str());
    // The serial number is text in the record, as the appliance table shows it.
    r.add("Serial Number:      %s", inqv::field(j->serial, sizeof j->serial).c_str());
    r.add("\n");
    wwn_sp_ip(r, j, 9);
    r.add("\n\n");
    return 0;
}

int do_loomvex_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                     T_INQUIRY_OPTIONS *opts)
{
    return jova_table(kQuillar, list, dlo, opts);
}

} // extern "C"

