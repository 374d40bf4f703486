// zubvendor_jova.cpp - the maker's midrange array (Jovantis), its
// virtualisation appliance (Quillar), which presents the same page 0xC0,
// and the LUNs of its file server (Dovanti).
//
// Midrange and appliance LUN: page 0xC0 (68 bytes)
// | record field    | source                                                     |
// |-----------------|------------------------------------------------------------|
// | flag            | midrange: head byte 196; appliance: head byte 272          |
// | LUN WWN         | bytes 10-25; the device WWN too                            |
// | serial          | byte 49 length n (cut to what arrived and to 31), 50..     |
// | LUN state       | 100 + byte 4 (100 no such LUN, 101 unassigned, 102 assigned) |
// | SP known, SP    | 1, and byte 8: 0 SP A, else SP B (1)                       |
// | IP address      | byte 6 bits 5-4 = 2: bytes 44-47, length 4; otherwise none |
// |                 | (length 0: an IPv6 address does not fit the record)        |
// | port number     | byte 7                                                     |
// | LUN number      | bytes 24-25 of the page (the LUN WWN's last two bytes)     |
// | VLU number      | the LUN the host addresses (path "...d<N>..."), else 0     |
// | peers           | none: the page names one SP only                           |
//
// File-server LUN: page 0xC0
// | record field     | source                                                  |
// |------------------|---------------------------------------------------------|
// | section revision | bytes 4-7 (big-endian)                                  |
// | slot id          | bytes 8-11                                              |
// | root FS id       | bytes 12-15                                             |
// | WWN              | bytes 16-31; the device WWN too                         |
// | serial           | byte 32 length n (<= 47), bytes 33..                    |
// | LUN name         | "LUN" and the decimal value of bytes 80-81              |
// | IP addresses     | byte 82 count k (<= 8), from byte 84 k x 16 bytes, cut  |
// |                  | to what arrived                                         |

#include <cstdio>
#include <cstring>

#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zubvendor_internal.h"

namespace {

constexpr size_t kJovaPageLen = 68;
constexpr size_t kJovaLunState = 4;
constexpr size_t kJovaIpMgmt = 6;
constexpr size_t kJovaPort = 7;
constexpr size_t kJovaSp = 8;
constexpr size_t kJovaWwn = 10;
constexpr size_t kJovaLunNumber = 24;
constexpr size_t kJovaIpv4 = 44;
constexpr size_t kJovaSerialLen = 49;
constexpr size_t kJovaSerial = 50;

constexpr size_t kDvSection = 4;
constexpr size_t kDvSlot = 8;
constexpr size_t kDvRootFs = 12;
constexpr size_t kDvWwn = 16;
constexpr size_t kDvSerialLen = 32;
constexpr size_t kDvSerial = 33;
constexpr size_t kDvLun = 80;
constexpr size_t kDvIpCount = 82;
constexpr size_t kDvIps = 84;
constexpr size_t kDvMaxIps = 8;

// The LUN the host path addresses: the digits after the last "d" that follows a "t".
uint16_t path_lun(const char *path)
{
    const char *base = std::strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    const char *t = std::strchr(base, 't');
    const char *d = t != nullptr ? std::strrchr(t, 'd') : nullptr;
    if (d == nullptr || d[1] < '0' || d[1] > '9')
        return 0;
    unsigned v = 0;
    for (const char *p = d + 1; *p >= '0' && *p <= '9' && v < 0x10000; ++p)
        v = v * 10 + static_cast<unsigned>(*p - '0');
    return v < 0x10000 ? static_cast<uint16_t>(v) : 0;
}

} // namespace

namespace zub {
namespace vendor {

int decode_jovantis(T_ZUB_DEVICE *dev, bool appliance)
{
    if (appliance)
        dev->loomvex_flag = 1;
    else
        dev->jova_flag = 1;
    Page c0;
    if (!fetch(dev, ZUB_VPD_VENDOR_FIRST, c0, kJovaPageLen) || !c0.has(0, kJovaSerial))
        return 0; // the flag stays, without a record
    auto *j = new_record<T_Jovantis_DEVICE>();
    if (j == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(j->lun_wwn, c0.buf + kJovaWwn, sizeof j->lun_wwn);
    std::memcpy(dev->device_wwn, j->lun_wwn, sizeof dev->device_wwn);
    size_t n = c0.at(kJovaSerialLen);
    if (kJovaSerial + n > c0.len)
        n = c0.len - kJovaSerial;
    if (n > sizeof j->serial - 1)
        n = sizeof j->serial - 1;
    std::memcpy(j->serial, c0.buf + kJovaSerial, n);
    j->serial_len = static_cast<unsigned char>(n);
    j->lun_state = 100u + c0.at(kJovaLunState);
    j->sp_known = 1;
    j->sp = c0.at(kJovaSp) == 0 ? 0 : 1;
    if (((c0.at(kJovaIpMgmt) >> 4) & 0x3) == 2) {
        std::memcpy(j->ip_addr, c0.buf + kJovaIpv4, sizeof j->ip_addr);
        j->ip_addr_len = 4;
    }
    j->port_number = c0.at(kJovaPort);
    j->lun_number = get_be16(c0.buf + kJovaLunNumber);
    j->vlu_number = path_lun(dev->dev_name);
    if (appliance)
        dev->loomvex = j;
    else
        dev->jova = j;
    return 0;
}

int decode_dovanti_lun(T_ZUB_DEVICE *dev)
{
    dev->dovanti_flag = 1;
    Page c0;
    if (!fetch(dev, ZUB_VPD_VENDOR_FIRST, c0) || !c0.has(0, kDvIps))
        return 0;
    auto *r = new_record<T_IDOVANTI_DEVICE>();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    dev->dovanti = r;
    r->section_revision = get_be32(c0.buf + kDvSection);
    r->slot_id = get_be32(c0.buf + kDvSlot);
    r->root_fs_id = get_be32(c0.buf + kDvRootFs);
    std::memcpy(r->wwn, c0.buf + kDvWwn, sizeof r->wwn);
    std::memcpy(dev->device_wwn, r->wwn, sizeof dev->device_wwn);
    size_t n = c0.at(kDvSerialLen);
    if (n > sizeof r->serial - 1)
        n = sizeof r->serial - 1;
    std::memcpy(r->serial, c0.buf + kDvSerial, n);
    r->serial_len = static_cast<unsigned char>(n);
    char name[16];
    int len = std::snprintf(name, sizeof name, "LUN%u", static_cast<unsigned>(get_be16(c0.buf + kDvLun)));
    r->lun_name = static_cast<char *>(qemMallocF(static_cast<size_t>(len) + 1, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO,
                                                 __FILE__, __LINE__));
    if (r->lun_name == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(r->lun_name, name, static_cast<size_t>(len) + 1);
    r->lun_name_len = static_cast<unsigned char>(len);
    size_t k = c0.at(kDvIpCount);
    if (k > kDvMaxIps)
        k = kDvMaxIps;
    while (k > 0 && !c0.has(kDvIps, 16 * k))
        --k;
    if (k > 0) {
        r->ip_addrs = static_cast<unsigned char(*)[16]>(
            qemMallocF(16 * k, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (r->ip_addrs == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::memcpy(r->ip_addrs, c0.buf + kDvIps, 16 * k);
        r->ip_count = static_cast<uint32_t>(k);
    }
    return 0;
}

} // namespace vendor
} // namespace zub
