/*
 * sim_models.h - builders of the DeviceData that each product family
 * presents: a disk of any vendor (by fields, or by raw bytes), the maker's
 * high-end array device, the midrange array and appliance LUNs, and the
 * other vendors' LUNs. Each family's byte rules are listed in a table beside
 * its builder in sim_models.cpp.
 */
#ifndef SIMCORE_SIM_MODELS_H
#define SIMCORE_SIM_MODELS_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "simcore/sim_device.h"

namespace simcore {

/* A disk described by its fields. */
struct DiskFields {
    std::string vendor = "SEAGATE";
    std::string product = "ST373307LSUN72G";
    std::string revision = "0507";
    std::string serial;               /* page 0x80; empty: no page 0x80 */
    std::vector<uint8_t> naa;         /* page 0x83 NAA designator (8 or 16 bytes); empty: none */
    std::vector<uint8_t> eui64;       /* page 0x83 EUI-64 designator (8 bytes); empty: none */
    bool t10_id = true;               /* page 0x83 T10 vendor id: vendor + product + serial */
    uint8_t peripheral_type = 0x00;
    uint8_t version = 0x05;           /* SPC-3 */
    std::vector<uint16_t> version_descriptors;
    uint64_t blocks = 0;
    uint32_t block_size = 512;
    Geometry geometry{};
};
DeviceData make_disk(const DiskFields &f);

/*
 * A disk by raw bytes: the standard INQUIRY data (cut to 260 bytes) and whole
 * VPD pages. Page 0x00 is built from the pages unless one is given.
 */
DeviceData make_raw_disk(const std::vector<uint8_t> &inquiry,
                         const std::vector<std::vector<uint8_t>> &pages,
                         uint64_t blocks, uint32_t block_size);

/* The maker's high-end array as the devices of it show it. */
struct ZelmArray {
    std::string serial = "000187900123"; /* 12 characters */
    uint16_t ucode_level = 0x5874;       /* microcode level, shown as "%X" in the revision */
    uint32_t ucode_date = 0x20110318;    /* 0xYYYYMMDD */
    uint16_t model = 0x0700;             /* 0x300 .. 0x800 */
    uint8_t mtpf_level = 0;
    uint8_t mtpf_type = 0;
};

struct ZelmDevice {
    uint32_t devnum = 0;
    uint8_t director = 1;      /* director number (1-based) */
    uint8_t port = 0;
    bool dir_port_format = false; /* byte 108 0x04: director byte in slot/letter form */
    /* byte 44 */
    bool vraid = false;        /* clear bit 0x01 */
    bool r1 = false;           /* 0x02 source side */
    bool remote = false;       /* 0x04 remote replication */
    bool raid = false;         /* 0x10 */
    bool mirrored = false;     /* 0x20 */
    uint8_t flags_byte = 44;   /* where those flags go: 44, or 49 / 120 (byte 44 then stays 0) */
    /* byte 108 */
    bool write_protected = false, ckd = false, bcv = false, fibre = true, ultra = false;
    /* byte 109 */
    bool shared = false, meta = false, vcm = false, virt = false;
    /* byte 130 */
    int raid_level = 0;        /* 6, 5, or 0 for RAID-S */
    /* byte 136 */
    bool thin = false, iscsi = false;
    std::string ckd_label;     /* bytes 114-119, stored in EBCDIC */
    bool gatekeeper = false;
    uint64_t blocks = 0;
};
DeviceData make_zelm_device(const ZelmArray &a, const ZelmDevice &d);

/* The 16-byte device identifier of the maker's page 0x83. */
std::array<uint8_t, 16> zelm_device_wwn(const std::string &serial, uint32_t devnum);

/* Midrange array LUN, and the appliance LUN, which presents the same pages. */
struct JovantisLun {
    bool appliance = false;
    std::string array_serial = "APM00111000123";
    uint32_t array_id = 0x00111000;  /* feeds the default LUN WWN */
    uint16_t lun_number = 0;
    std::vector<uint8_t> lun_wwn;    /* 16 bytes; empty: built from array_id and lun_number */
    uint8_t lun_state = 2;           /* page 0xC0 byte 4 */
    uint8_t default_owner = 0;       /* 0 SP A */
    uint8_t sp = 0;                  /* 0 SP A */
    uint8_t port = 0;
    uint8_t sp_ip_mgmt = 2;          /* 2 IPv4 */
    std::array<uint8_t, 4> sp_ipv4{{10, 0, 0, 1}};
    uint8_t page_revision = 0;
    uint8_t system_type = 0x02;
    uint8_t initiator_type = 0x03;
    uint32_t initiator_options = 0;
    uint8_t lun_operations = 0;
    uint32_t raid_group = 0;         /* standard INQUIRY bytes 104-107 */
    uint8_t raid_type = 5;           /* byte 111 low nibble: 2 individual, 3 RAID0, 4 RAID1, 5 RAID5, 6 RAID3, 7 RAID1/0, 10 RAID6 */
    std::string revision = "0428";
    uint64_t blocks = 0;
};
DeviceData make_jovantis_lun(const JovantisLun &l);

/* Other vendors' LUNs. */
enum class Vendor { Hds, NetApp, Shark, StorageWorks, CompaqHsv, S80 };

struct VendorLun {
    Vendor vendor = Vendor::Hds;
    std::string serial;        /* the serial text the family shows in page 0x80 ("": built) */
    uint32_t array_id = 0;     /* array serial number as a number */
    uint32_t lun = 0;          /* LDEV / LUN number inside the array */
    std::string product;       /* "": the family's default */
    std::string revision;      /* "": the family's default */
    uint32_t port_address = 0;       /* S80: relative target port */
    uint32_t controller_address = 0; /* S80: target port group */
    uint64_t blocks = 0;
};
DeviceData make_vendor_lun(const VendorLun &l);

/* ASCII to EBCDIC (code page 037) for the characters a volume label uses. */
uint8_t ascii_to_ebcdic(char c);

} // namespace simcore
#endif
