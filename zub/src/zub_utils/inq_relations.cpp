// inq_relations.cpp - the relation table ("-parent", display mode 2), the
// WWN table ("-wwn", 27), the target-mapping table ("-mapinfo", 24) and the
// identifier table ("-identifier", 25).

#include <algorithm>
#include <cstring>
#include <string>

#include "inq_relations.h"
#include "inq_tables.h"
#include "qem/qem_utils.h"

namespace {

// Prints four tables from collected device records, one row for each device that passes the checks
// of its display. The displays fetch texts through helpers that bound each read by the size of the
// array it comes from, and hand finished rows to inq_out. The WWN and the serial of other makers'
// devices come from ordered source arrays: the first entry that applies gives the cell, and "N/A"
// stands when none does. The mapping table also needs the HBA list, where it looks up the port
// pair of each device. The displays keep no state between calls.
constexpr int kVendorOff = 8, kVendorLen = 8;
constexpr int kProductOff = 16, kProductLen = 16;
constexpr int kRevisionOff = 32, kRevisionLen = 4;

// Returns a std::string so that several results can be used through c_str() in one inq_out call:
// each temporary has its own storage and lives until the end of that statement.
std::string inquiry_text(const T_ZUB_DEVICE *dev, int offset, int length)
{
    char text[INQ_TEXT_LEN];
    inq_inquiry_text(dev, offset, length, text);
    return text;
}

// A text member of a record: at most length bytes of it, cut at a NUL and
// at the end of its array.
std::string bounded_text(const char *text, size_t size, size_t length)
{
    // With a 16-byte array, a length of 12 reads at most 12 bytes and a length of 40 at most 16. A
    // negative length becomes a huge size_t and is clipped to size in the same way. text must not
    // be null.
    return std::string(text, strnlen(text, std::min(size, length)));
}

// A partner device name (at most 80 characters).
std::string partner_text(const char (&name)[ZUB_DEV_NAME_LEN])
{
    // The parameter is a reference to the array, so a plain pointer or an array of another size
    // does not compile. The last byte is never read as text, even when the name fills the array
    // without a NUL.
    return bounded_text(name, ZUB_DEV_NAME_LEN, ZUB_DEV_NAME_LEN - 1);
}

// ---- WWN sources, in order of precedence --------------------------------------------------

struct WwnBytes {
    // Points into the device record, so it is valid only as long as that record. Null means "does
    // not apply"; a non-null pointer ends the search even when count is 0.
    const unsigned char *bytes;
    size_t count;
};

// The bytes of one source, or {nullptr, 0} when it does not apply. A
// family flag without its record does not apply: the next source is tried.
// Lengths a record gives are clipped to its array.
struct WwnSource {
    // A plain function pointer: the lambdas in the table convert to it only because they capture
    // nothing.
    WwnBytes (*take)(const T_ZUB_DEVICE &d);
};

// N is deduced from the member's array type, so a member that is a pointer does not compile here.
// A recorded length of 20 against a 16-byte array gives 16.
template <size_t N>
WwnBytes clipped(const unsigned char (&wwn)[N], size_t length)
{
    return {wwn, std::min(length, N)};
}

// The order decides the printed WWN, so moving a row changes the output for devices with more than
// one record. A device that has both the jova flag with its record and is_QRV_device shows the
// jova lun_wwn. Some sources have a fixed length of 8 or 16 bytes, others use the length in the
// record. The last one has no flag: its pointer alone decides.
const WwnSource kWwnSources[] = {
    {[](const T_ZUB_DEVICE &d) {
         return (d.jova_flag && d.jova) ? clipped(d.jova->lun_wwn, 16) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) { return d.is_QRV_device ? clipped(d.device_wwn, 16) : WwnBytes{}; }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.loomvex_flag && d.loomvex) ? clipped(d.loomvex->lun_wwn, 16) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.storwrks_flag && d.storwrks) ? clipped(d.storwrks->wwn, d.storwrks->wwn_len) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.hds_flag && d.hds) ? clipped(d.hds->wwn, d.hds->wwn_len) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) { return (d.s80_flag && d.s80) ? clipped(d.s80->wwn, 8) : WwnBytes{}; }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.shark_flag && d.shark) ? clipped(d.shark->wwn, d.shark->wwn_len) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.dovanti_flag && d.dovanti) ? clipped(d.dovanti->wwn, 16) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.compaq_flag && d.compaq) ? clipped(d.compaq->wwn, d.compaq->wwn_len) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) {
         return (d.netapp_flag && d.netapp) ? clipped(d.netapp->wwn, d.netapp->wwn_len) : WwnBytes{};
     }},
    {[](const T_ZUB_DEVICE &d) {
         return d.tp_storage ? clipped(d.tp_storage->wwn, d.tp_storage->wwn_len) : WwnBytes{};
     }},
};

// ---- serial sources of the mapping table, in order ------------------------------------------

struct SerialSource {
    // The serial text of the record, false when the device has no such record.
    bool (*take)(const T_ZUB_DEVICE &d, std::string &out);
};

// Expands to a lambda without captures for one record member. It tests only the pointer, not the
// family flag that the WWN sources also ask for. text must name an array, because sizeof gives the
// bound; the cast lets arrays of unsigned characters pass too.
#define INQ_SERIAL_OF(member, text, length)                                                   \
    [](const T_ZUB_DEVICE &d, std::string &out) {                                             \
        if (d.member == nullptr)                                                              \
            return false;                                                                     \
        out = bounded_text(reinterpret_cast<const char *>(d.member->text), sizeof d.member->text, \
                           d.member->length);                                                 \
        return true;                                                                          \
    }

// This order is not that of kWwnSources: here netapp comes before hds, there hds comes before
// netapp. A device with both records and both flags can therefore show the serial of one and the
// WWN of the other. compaq and tp_storage have no row, so a device with only those records ends at
// "N/A".
const SerialSource kSerialSources[] = {
    {INQ_SERIAL_OF(jova, serial, serial_len)},     {INQ_SERIAL_OF(loomvex, serial, serial_len)},
    {INQ_SERIAL_OF(storwrks, ctrl_id, ctrl_id_len)}, {INQ_SERIAL_OF(s80, serial, serial_len)},
    {INQ_SERIAL_OF(netapp, serial, serial_len)},   {INQ_SERIAL_OF(hds, serial, serial_len)},
    {INQ_SERIAL_OF(shark, serial, serial_len)},    {INQ_SERIAL_OF(dovanti, serial, serial_len)},
};
#undef INQ_SERIAL_OF

// A conversion that fails gives the same "N/A" as a device without a WWN, so the printed table
// does not tell the two cases apart.
std::string hex_text(const uint8_t *bytes, size_t count)
{
    char text[INQ_WWN_TEXT_LEN];
    if (qemUtilBytesToHex(text, sizeof text, bytes, static_cast<uint32_t>(count), 0) != 0)
        return "N/A";
    return text;
}

// ---- mapping table --------------------------------------------------------------------------

constexpr int kMappingDashes = 152;
// A limit on the characters taken from the partner name, not the column width: the row pads to 20,
// and a name of 21 to 49 characters runs past the heading.
constexpr size_t kParentWidth = 49;
// One less than the 10 places of the product column, so at least one blank stays before the next
// colon.
constexpr size_t kMappingProductWidth = 9;

// The is_QRV_device test comes first, so the vendor records are not looked at for such a device.
std::string mapping_serial(const T_ZUB_DEVICE &d)
{
    if (d.is_QRV_device) {
        char text[INQ_TEXT_LEN];
        inq_array_serial_text(&d, text);
        return text;
    }
    std::string serial;
    // The first record that exists ends the search even if its serial is empty; the cell is then
    // blank, not "N/A".
    for (const SerialSource &s : kSerialSources)
        if (s.take(d, serial))
            return serial;
    return "N/A";
}

// Only a device that is a child has a parent to show. The mp relation is asked before the vm one,
// so a child in both shows mp_partner. The os relation is not consulted. The tests are for
// equality, so a word that combines several roles does not match.
std::string mapping_parent(const T_ZUB_DEVICE &d)
{
    const char *partner = nullptr;
    if (d.mp_relation == ZUB_REL_CHILD)
        partner = d.mp_partner;
    else if (d.vm_relation == ZUB_REL_CHILD)
        partner = d.vm_partner;
    if (partner == nullptr)
        return "N/A";
    return bounded_text(partner, ZUB_DEV_NAME_LEN, kParentWidth);
}

// Fills a lookup key from the device, asks for the HBA and target port pair, and prints one row
// whether or not a pair was found.
void mapping_row(const T_ZUB_DEVICE &d, T_ZUB_ARRAY_LIST *hbas)
{
    char product[INQ_TEXT_LEN];
    inq_product_text(&d, product);
    // Written without a length test: a shorter text already ends at its own NUL before this place.
    product[kMappingProductWidth] = '\0';

    // The "N/A" stays for a capacity_state other than 1 (value known) or 2 (read failed).
    char cap[INQ_TEXT_LEN] = " N/A";
    if (d.capacity_state == 1)
        std::snprintf(cap, sizeof cap, "%8ld", inq_capacity_kb(&d));
    else if (d.capacity_state == 2)
        std::snprintf(cap, sizeof cap, " FAILED");

    std::string hba_wwn = "N/A", target_wwn = "N/A";
    T_ZUB_TARGET_MAPPING_LOOKUP lookup;
    std::memset(&lookup, 0, sizeof lookup);
    const std::string path = inq::device_path(&d);
    // Copies at most one byte less than the array holds; the memset above supplies the closing
    // NUL. A longer path is looked up in its shortened form.
    std::memcpy(lookup.device_path, path.data(), std::min(path.size(), sizeof lookup.device_path - 1));
    // The memcpy below takes its count from the lookup's array. If the device's array were
    // smaller, it would read past the end of it, so a size change has to stop the build.
    static_assert(sizeof lookup.device_wwn == sizeof d.device_wwn, "the whole device WWN is compared");
    std::memcpy(lookup.device_wwn, d.device_wwn, sizeof lookup.device_wwn);
    lookup.device_wwn_len = sizeof lookup.device_wwn;
    lookup.bus = d.bus;
    lookup.target = d.target;
    lookup.lun = d.lun;
    // The port WWNs are read only after a 0 answer; otherwise both cells keep "N/A".
    if (ZUB_LookupTargetMapping(hbas, &lookup) == 0) {
        hba_wwn = hex_text(lookup.hba_port_wwn, sizeof lookup.hba_port_wwn);
        target_wwn = hex_text(lookup.target_port_wwn, sizeof lookup.target_port_wwn);
    }

    inq_out("%-20s:%-8s:%-10s:%-5s:%-16s:%-10s:%-5d:%-5d:%-5d:%-16s  :%-16s :%-20s\n", path.c_str(),
            inquiry_text(&d, kVendorOff, kVendorLen).c_str(), product,
            inquiry_text(&d, kRevisionOff, kRevisionLen).c_str(), mapping_serial(d).c_str(), cap, d.bus,
            d.target, d.lun, hba_wwn.c_str(), target_wwn.c_str(), mapping_parent(d).c_str());
}

// ---- identifier table -----------------------------------------------------------------------

constexpr size_t kIdentifierWidth = 128;

// Null stands for a kind the table cannot show; do_identifier_display then prints its error line
// instead of the table.
const char *identifier_heading(unsigned kind)
{
    switch (kind) {
    case ZUB_IDENT_DEVICE_NAME: return "Device Name";
    case ZUB_IDENT_NICE_NAME: return "Nice Name";
    case ZUB_IDENT_HP_ID: return "HP ID";
    case ZUB_IDENT_VMS_ID: return "VMS ID";
    default: return nullptr;
    }
}

// Finishes a row the caller has already begun, so both paths must write the newline. A device
// without an identifier gets an empty last cell.
void identifier_tail(const T_ZUB_DEVICE &d)
{
    if (d.identifier == nullptr) {
        inq_out("\n");
        return;
    }
    inq_out("%s\n", std::string(d.identifier, strnlen(d.identifier, kIdentifierWidth)).c_str());
}

} // namespace

extern "C" {

// The results are string literals: callers may keep the pointer and must not free it.
const char *inq_relation_text(unsigned relation)
{
    switch (relation) {
    case ZUB_REL_PARENT: return "ZUB_DEV_PARENT";
    case ZUB_REL_CHILD: return "ZUB_DEV_CHILD";
    case ZUB_REL_SIBLING: return "ZUB_DEV_SIBLING";
    case ZUB_REL_ORPHAN: return "ZUB_DEV_ORPHAN";
    default: return "------";
    }
}

// Prints three pairs of columns, for the mp, os and vm relations: the role text goes under "State"
// and the partner's device name under "Relation". Inquiry data is not required, so a device
// without it still gets a row.
int do_parent_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const std::string dashes = inq::repeat('-', 168);
    inq_out("\n");
    inq_out("%s\n", dashes.c_str());
    inq_out("DEVICE                    :     GM State      :   Glimmark Relation       :   Native State    "
            ":    Native Relation    :   Veritas State   :     Veritas Relation       \n");
    inq_out("%s\n", dashes.c_str());
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        inq_out("%-25s :  %-16s : %-25s  :  %-16s : %-25s : %-16s : %-25s\n", inq::device_path(dev).c_str(),
                inq_relation_text(dev->mp_relation), partner_text(dev->mp_partner).c_str(),
                inq_relation_text(dev->os_relation), partner_text(dev->os_partner).c_str(),
                inq_relation_text(dev->vm_relation), partner_text(dev->vm_partner).c_str());
    }
    return 0;
}

void inq_device_wwn_text(const T_ZUB_DEVICE *dev, char *out)
{
    std::string text = "N/A";
    for (const WwnSource &s : kWwnSources) {
        const WwnBytes w = s.take(*dev);
        // The first source with bytes is final. If its conversion fails, the text is "N/A" and
        // later sources are not tried.
        if (w.bytes != nullptr) {
            text = hex_text(w.bytes, w.count);
            break;
        }
    }
    std::snprintf(out, INQ_WWN_TEXT_LEN, "%s", text.c_str());
}

int do_wwn_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    // The starting value is the smallest width; the longest path can raise it.
    int width = 16;
    calc_maximums(list, &width, nullptr);
    width += 1;
    // The 59 are the places after the device column: three colons, 8 for the vendor, 16 for the
    // product and 32 for the hex digits of a 16-byte WWN. A longest path of 20 gives a width of 21
    // and 80 dashes.
    const std::string dashes = inq::repeat('-', width + 59);
    inq_out("\n");
    inq_out("%s\n", dashes.c_str());
    inq_out("%s:VEND    :PROD            :WWN \n", inq::padded("DEVICE", width).c_str());
    inq_out("%s\n", dashes.c_str());
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        // The null test has to come first, since the two calls after it work on the device.
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts) || !inq_has_inquiry(dev))
            continue;
        char wwn[INQ_WWN_TEXT_LEN];
        inq_device_wwn_text(dev, wwn);
        inq_out("%s:%-8s:%-16s:%s\n", inq::padded(inq::device_path(dev), width).c_str(),
                inquiry_text(dev, kVendorOff, kVendorLen).c_str(),
                inquiry_text(dev, kProductOff, kProductLen).c_str(), wwn);
    }
    return 0;
}

// Applies no row filter and does not read opts: each device with inquiry data gets a row.
int do_mapping_display(T_ZUB_ARRAY_LIST *devices, T_ZUB_ARRAY_LIST *hbas, T_INQUIRY_OPTIONS *opts)
{
    (void)opts;
    const std::string dashes = inq::repeat('-', kMappingDashes);
    inq_out("%s\n", dashes.c_str());
    inq_out("RAW                                             ARRAY             \n");
    inq_out("DEVICE NAME         :VENDOR   :PROD     :REV   :SERIAL #     :CAP        :BUS  :TGT  :LUN  "
            ":HBA PORT WWN      :TARGET PORT WWN   :PARENT DEVICE        \n");
    inq_out("%s\n", dashes.c_str());
    for (int i = 0; i < inq::list_count(devices); ++i) {
        const T_ZUB_DEVICE *dev = inq::list_device(devices, i);
        if (dev != nullptr && inq_has_inquiry(dev))
            mapping_row(*dev, hbas);
    }
    return 0;
}

int do_identifier_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    // Starting widths: 11 is the length of "Device Name", the longest of the headings.
    int dev_width = 8, ident_width = 11;
    calc_maximums(list, &dev_width, &ident_width);
    dev_width += 1;
    ident_width += 1;
    inq_out("\n");
    // A missing dlo is treated as kind 0. The blank line above is already out when the error is
    // printed, and the answer is 0 in that case too.
    const char *heading = identifier_heading(dlo == nullptr ? 0u : dlo->dev_ident_type);
    if (heading == nullptr) {
        inq_out("ERROR: Device identifier type not set\n");
        return 0;
    }
    // In the narrowest table this is 9 + 28 + 12 = 49 dashes.
    const std::string dashes = inq::repeat('-', dev_width + 28 + ident_width);
    inq_out("%s\n", dashes.c_str());
    inq_out("%s:Device # :Array ID         :%s\n", inq::padded("Device", dev_width).c_str(), heading);
    inq_out("%s\n", dashes.c_str());
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        // The line is begun before the kind of device is known, so each branch below must end it,
        // either itself or through identifier_tail. Otherwise the next device would continue on
        // the same line.
        inq_out("%s:", inq::padded(inq::device_path(dev), dev_width).c_str());
        if (dev->is_QRV_device) {
            char serial[INQ_TEXT_LEN];
            inq_array_serial_text(dev, serial);
            // At least five hex digits, padded with zeros, in a column of nine: 0x1A2 prints as
            // "001A2" and four blanks.
            inq_out("%-9.05X:%-17s:", static_cast<unsigned>(dev->zelm_dev_num), serial);
        } else if (dev->jova_flag) {
            // The flag can be set without a record, so the pointer is tested before the lun number
            // and serial are read.
            if (dev->jova == nullptr) {
                inq_out("ERROR: Failed to retrieve Jovantis Device or Serial Number\n");
                continue;
            }
            inq_out("%-9d:%-17s:", dev->jova->lun_number,
                    bounded_text(dev->jova->serial, sizeof dev->jova->serial, dev->jova->serial_len).c_str());
        } else {
            // Any other device keeps its row with blank cells, and its identifier is not printed
            // even when it has one.
            inq_out("         :                 :\n");
            continue;
        }
        identifier_tail(*dev);
    }
    inq_out("\n");
    return 0;
}

} // extern "C"
