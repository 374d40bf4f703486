// inq_vendor_other.cpp - WWN and serial-number reports of other vendors'
// arrays: NetApp, Compaq HSV, IBM Shark, S80, HDS/HP and StorageWorks.
// Every family is one row of kFamilies; the table, the one-device report
// and the dispatcher are one frame for all of them.
#include <algorithm>
#include <cstring>

#include "inq_report.h"
#include "inq_vendor.h"

using inqv::Report;

namespace {

constexpr size_t kSingleDashes = 51;

// WWN bytes with their count, the count kept inside the array.
template <size_t N>
void wwn_bytes(Report &r, const unsigned char (&wwn)[N], unsigned count)
{
    r.hex(wwn, std::min<size_t>(count, N));
}

template <size_t N>
std::string text(const char (&t)[N])
{
    return inqv::field(t, N);
}

// ---- rows of the tables and bodies of the one-device reports, per family ----------------------

void netapp_row(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("%12s ", text(d->netapp->serial).c_str());
    wwn_bytes(r, d->netapp->wwn, d->netapp->wwn_len);
}
void netapp_body(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("Serial Number:  %s\n", text(d->netapp->serial).c_str());
    r.add("Array WWN: ");
    wwn_bytes(r, d->netapp->wwn, d->netapp->wwn_len);
}

void compaq_row(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("%13s", "");
    wwn_bytes(r, d->compaq->wwn, d->compaq->wwn_len);
}
void compaq_body(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("Array WWN: ");
    wwn_bytes(r, d->compaq->wwn, d->compaq->wwn_len);
}

void shark_row(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("%-16s ", text(d->shark->serial).c_str());
    wwn_bytes(r, d->shark->wwn, d->shark->wwn_len);
}
void shark_body(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("Array Serial Number:  %-16s\n", text(d->shark->serial).c_str());
    r.add("Dev Serial Number:  %-16s\n", text(d->short_serial).c_str());
    r.add("Array WWN: ");
    wwn_bytes(r, d->shark->wwn, d->shark->wwn_len);
}

void s80_row(Report &r, const T_ZUB_DEVICE *d)
{
    const T_S80_DEVICE *s = d->s80;
    r.hex(s->serial, sizeof s->serial);
    r.add("    ");
    r.hex(s->wwn, sizeof s->wwn);
    r.add("  %s   ", text(s->vendor_id).c_str());
    r.hex(s->port_addr, sizeof s->port_addr);
    r.add("   ");
    r.hex(s->ctrl_addr, sizeof s->ctrl_addr);
}
void s80_body(Report &r, const T_ZUB_DEVICE *d)
{
    const T_S80_DEVICE *s = d->s80;
    r.add("Serial Number:      ");
    r.hex(s->serial, sizeof s->serial);
    r.add("\nArray WWN:          ");
    r.hex(s->wwn, sizeof s->wwn);
    r.add("\nVendor ID:          %s\n", text(s->vendor_id).c_str());
    r.add("Port Address:       ");
    r.hex(s->port_addr, sizeof s->port_addr);
    r.add("\nController Address: ");
    r.hex(s->ctrl_addr, sizeof s->ctrl_addr);
}

void hds_row(Report &r, const T_ZUB_DEVICE *d)
{
    r.add("%-16s ", text(d->hds->serial).c_str());
    wwn_bytes(r, d->hds->wwn, d->hds->wwn_len);
    r.add("  %s", text(d->hds->array_type).c_str());
}
void hds_body(Report &r, const T_ZUB_DEVICE *d)
{
    const T_HDS_DEVICE *h = d->hds;
    r.add("Serial Number:  %-16s\n", text(h->serial).c_str());
    r.add("Array WWN: ");
    wwn_bytes(r, h->wwn, h->wwn_len);
    r.add("\nArray Type: %s\n", text(h->array_type).c_str());
    r.add("Array Model: %s\n", text(h->array_model).c_str());
    r.add("Device number: %s\n", text(h->dev_num).c_str());
}

void storwrks_row(Report &r, const T_ZUB_DEVICE *d)
{
    const T_STORWRKS_DEVICE *s = d->storwrks;
    r.add("%-16s", text(s->ctrl_id).c_str());
    r.hex(s->sw_id, sizeof s->sw_id);
    r.add("  ");
    wwn_bytes(r, s->wwn, s->wwn_len);
}
void storwrks_body(Report &r, const T_ZUB_DEVICE *d)
{
    const T_STORWRKS_DEVICE *s = d->storwrks;
    r.add("Controller ID:  %-16s\n", text(s->ctrl_id).c_str());
    r.add("SW ID: ");
    r.hex(s->sw_id, sizeof s->sw_id);
    r.add("\nLUN WWN: ");
    wwn_bytes(r, s->wwn, s->wwn_len);
}

struct Family {
    unsigned char T_ZUB_DEVICE::*flag;
    bool (*has_record)(const T_ZUB_DEVICE *);
    size_t dashes;             // beyond the device column
    const char *word;          // family word of the table
    const char *titles;        // column titles
    const char *not_family;    // table refusal, "%s" the path
    void (*row)(Report &, const T_ZUB_DEVICE *);
    const char *single_not_family; // one-device refusal, "%s" the path
    const char *heading;       // one-device heading line
    const char *device_line;   // "Device:" line, "%s" the path
    void (*body)(Report &, const T_ZUB_DEVICE *);
};

enum FamilyId { kNetApp, kCompaq, kShark, kS80, kHds, kStorWrks };

const char kUnitTitles[] = "Unit Serial #        WWN";

const Family kFamilies[] = {
    {&T_ZUB_DEVICE::netapp_flag, [](const T_ZUB_DEVICE *d) { return d->netapp != nullptr; }, 45,
     "NETAPP Device", kUnitTitles, "Device: %s is not a NETAPP device\n", netapp_row,
     "Device:  %s is not a NETAPP device device\n", "NETAPP Device WWN and Unit Serial Number\n",
     "Device:  %s\n", netapp_body},
    {&T_ZUB_DEVICE::compaq_flag, [](const T_ZUB_DEVICE *d) { return d->compaq != nullptr; }, 45,
     "COMPAQ Device", kUnitTitles, "Device: %s is not a COMPAQ device\n", compaq_row,
     "Device:  %s is not a COMPAQ device device\n", "COMPAQ Device WWN and Unit Serial Number\n",
     "Device:  %s\n", compaq_body},
    {&T_ZUB_DEVICE::shark_flag, [](const T_ZUB_DEVICE *d) { return d->shark != nullptr; }, 45, "IBM Device",
     kUnitTitles, "Device: %s is not an IBM device\n", shark_row, "Device:  %s is not a SHARK device\n",
     "SHARK Device WWN and Unit Serial Number\n", "Device:  %s\n", shark_body},
    {&T_ZUB_DEVICE::s80_flag, [](const T_ZUB_DEVICE *d) { return d->s80 != nullptr; }, 70, "S80 Device",
     "Array Serial #  Array WWN         Vendor ID  Port Addr  Controller Addr",
     "Device: %s is not a S80 device\n", s80_row, "Device:  %s is not a S80 device\n",
     "S80 Device WWN and Serial Number\n", "Device:             %s\n", s80_body},
    {&T_ZUB_DEVICE::hds_flag, [](const T_ZUB_DEVICE *d) { return d->hds != nullptr; }, 69, "HDS Device",
     "Array Serial #   WWN                                       Array Type",
     "Device: %s is not a HDS device\n", hds_row, "Device:  %s is not a HDS device\n",
     "HDS Device WWN, Serial Number, and Array Type\n", "Device:  %s\n", hds_body},
    {&T_ZUB_DEVICE::storwrks_flag, [](const T_ZUB_DEVICE *d) { return d->storwrks != nullptr; }, 66,
     "StorageWorks Device", "Controller ID   StorageWorks ID   WWN               ",
     "Device: %s is not a Compaq StorageWorks device\n", storwrks_row,
     "Device:  %s is not a Compaq StorageWorks device\n", "StorageWorks Device WWN, Controller and SW ID\n",
     "Device:  %s\n", storwrks_body},
};

int table(FamilyId id, T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const Family &f = kFamilies[id];
    Report r;
    const size_t w = inqv::vendor_column_width(list);
    r.add("\n");
    r.dashes(w + f.dashes);
    r.pad(f.word, w);
    r.add("%s\n", f.titles);
    r.dashes(w + f.dashes);
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        if (!(dev->*f.flag)) {
            r.add(f.not_family, inq::device_path(dev).c_str());
            return -1;
        }
        if (!f.has_record(dev)) {
            inqv::bug(r, __FILE__, __LINE__);
            return -1;
        }
        r.pad(inq::device_path(dev), w);
        f.row(r, dev);
        r.add("\n");
    }
    r.add("\n");
    return 0;
}

int single(FamilyId id, T_ZUB_ARRAY_LIST *list)
{
    const Family &f = kFamilies[id];
    T_ZUB_DEVICE *dev = inq::list_device(list, 0);
    if (dev == nullptr)
        return -1;
    Report r;
    if (!(dev->*f.flag)) {
        r.add(f.single_not_family, inq::device_path(dev).c_str());
        return -1;
    }
    if (!f.has_record(dev)) {
        inqv::bug(r, __FILE__, __LINE__);
        return -1;
    }
    r.add("%s", f.heading);
    r.dashes(kSingleDashes);
    r.add(f.device_line, inq::device_path(dev).c_str());
    f.body(r, dev);
    r.add("\n\n");
    return 0;
}

int dispatch(FamilyId id, T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    return opts->one_device ? single(id, list) : table(id, list, dlo, opts);
}

} // namespace

#define INQ_OTHER_FAMILY(name, id)                                                                          \
    int do_##name##_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)   \
    {                                                                                                       \
        return dispatch(id, list, dlo, opts);                                                               \
    }                                                                                                       \
    int do_##name##_single_dev_display(T_ZUB_ARRAY_LIST *list) { return single(id, list); }                 \
    int do_##name##_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,            \
                                          T_INQUIRY_OPTIONS *opts)                                          \
    {                                                                                                       \
        return table(id, list, dlo, opts);                                                                  \
    }

extern "C" {
INQ_OTHER_FAMILY(netapp, kNetApp)
INQ_OTHER_FAMILY(compaq, kCompaq)
INQ_OTHER_FAMILY(shark, kShark)
INQ_OTHER_FAMILY(s80, kS80)
INQ_OTHER_FAMILY(hds, kHds)
INQ_OTHER_FAMILY(storwrks, kStorWrks)
}
