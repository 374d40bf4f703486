// inq_host_tables.cpp - the host tables of inquiry: the AS/400 table
// ("-as400", display mode 9), the SCSI standards table ("-spc2", 19) and
// the disk geometry table ("-geometry", 18). They print every device of the
// list; the row filter does not apply.

#include <string>

#include "inq_relations.h"
#include "inq_tables.h"
#include "zub/zub_endian.h"

namespace {

constexpr int kHostDashes = 75;

// Standard INQUIRY: version in the low three bits of byte 2; the version
// descriptors of SPC-2, SAM, FC-PH, FCP-2 and SBC that the maker's arrays
// report. The table has always shown them read low byte first (the
// descriptors themselves are big-endian), and descriptor 66 not at all.
constexpr int kVersionByte = 2;
constexpr int kVersionDescriptorOffsets[] = {58, 60, 62, 64, 68};

bool has_version_descriptors(const T_ZUB_DEVICE &d)
{
    return inq_has_inquiry(&d) && d.is_QRV_device && (d.inquiry_data->data[kVersionByte] & 0x07) > 3;
}

} // namespace

extern "C" {

int do_AS400_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)list;
    (void)dlo;
    (void)opts;
    const std::string dashes = inq::repeat('-', 113);
    inq_out("\n");
    inq_out("%s\n", dashes.c_str());
    inq_out("DEVICE          SERIAL #       RESOURCE  UNIT      ASP       TYPE     MODEL      STATUS        "
            "CAP(kb)   BLKSIZE#\n");
    inq_out("%s\n", dashes.c_str());
    return 0;
}

int do_spc2_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)dlo;
    (void)opts;
    inq_out("%-30s%10s%10s%10s%10s%10s\n", "DEVICE NAME", "SPC2 VER", "SAM VER", "FCPH VER", "FCP2 VER", "SBC VER");
    inq_out("%s\n", inq::repeat('-', kHostDashes).c_str());
    for (int i = 0; i < inq::list_count(list); ++i) {
        const T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr)
            continue;
        const std::string path = inq::device_path(dev);
        if (!has_version_descriptors(*dev)) {
            inq_out("%-30s%10s%10s%10s%10s%10s\n", path.c_str(), "N/A", "N/A", "N/A", "N/A", "N/A");
            continue;
        }
        int v[5];
        for (int k = 0; k < 5; ++k)
            v[k] = get_le16(dev->inquiry_data->data + kVersionDescriptorOffsets[k]);
        inq_out("%-30s%10d%10d%10d%10d%10d\n", path.c_str(), v[0], v[1], v[2], v[3], v[4]);
    }
    inq_out("\n\n");
    return 0;
}

int do_geometry_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)dlo;
    (void)opts;
    inq_out("%-30s%15s%15s%15s\n", "DEVICE NAME", "NUM CYLS", "NUM HEADS", "SECTORS/TRACK");
    inq_out("%s\n", inq::repeat('-', kHostDashes).c_str());
    for (int i = 0; i < inq::list_count(list); ++i) {
        const T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr)
            continue;
        inq_out("%-30s%15d%15d%15d\n", inq::device_path(dev).c_str(), dev->cylinders, dev->heads,
                dev->sectors_per_track);
    }
    inq_out("\n\n");
    return 0;
}

} // extern "C"
