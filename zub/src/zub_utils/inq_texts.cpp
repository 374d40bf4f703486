// inq_texts.cpp - column texts that several device tables of inquiry share:
// inquiry fields, the maker's device flags, protection, model and director
// texts, and the capacity in KB.

#include <cstdio>
#include <cstring>

#include "inq_tables.h"

namespace {

// Bytes of the maker's standard INQUIRY data read here.
constexpr int kProtectionByte = 44;   // 0x01 clear = virtual RAID; device flags
constexpr int kFlagsByteAlt1 = 49;    // device flags when byte 44 is 0
constexpr int kFlagsByteAlt2 = 120;   // device flags when bytes 44 and 49 are 0
constexpr int kRaidLevelByte = 130;   // 0x20 RAID-6, 0x08 RAID-5, else RAID-S

// Device flags byte.
constexpr unsigned char kFlagVql = 0x04;       // remote-replication device
constexpr unsigned char kFlagVqlSource = 0x02; // R1 side when set, R2 when clear
constexpr unsigned char kFlagRaid = 0x10;
constexpr unsigned char kFlagMirrored = 0x20;

void put_text(char *out, const char *text)
{
    std::snprintf(out, INQ_TEXT_LEN, "%s", text);
}

} // namespace

namespace inq {

std::string device_path(const T_ZUB_DEVICE *dev)
{
    return std::string(dev->dev_name, strnlen(dev->dev_name, ZUB_DEV_NAME_LEN - 1));
}

std::string padded(const std::string &text, int width)
{
    std::string s = text;
    if (width > 0 && s.size() < static_cast<size_t>(width))
        s.append(static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

int device_column_width(T_ZUB_ARRAY_LIST *list)
{
    int width = 8;
    calc_maximums(list, &width, nullptr);
    return width + 1;
}

} // namespace inq

extern "C" {

int inq_has_inquiry(const T_ZUB_DEVICE *dev)
{
    return dev != nullptr && dev->inquiry_status == 1 && dev->inquiry_data != nullptr;
}

void inq_inquiry_text(const T_ZUB_DEVICE *dev, int offset, int length, char *out)
{
    out[0] = '\0';
    if (!inq_has_inquiry(dev) || offset < 0 || length <= 0 || length >= INQ_TEXT_LEN ||
        offset + length > ZUB_INQUIRY_BUFFER_SIZE)
        return;
    std::memcpy(out, dev->inquiry_data->data + offset, static_cast<size_t>(length));
    out[length] = '\0';
}

void inq_product_text(const T_ZUB_DEVICE *dev, char *out)
{
    inq_inquiry_text(dev, ZEL_INQ_PRODUCT_ID_OFF, 16, out);
    if (dev != nullptr && dev->hds != nullptr) {
        char *blank = std::strchr(out, ' ');
        if (blank != nullptr)
            *blank = '\0';
    }
}

void inq_array_serial_text(const T_ZUB_DEVICE *dev, char *out)
{
    size_t n = strnlen(dev->zelm_serial_, sizeof dev->zelm_serial_ - 1);
    std::memcpy(out, dev->zelm_serial_, n);
    out[n] = '\0';
}

unsigned char inq_device_flags(const unsigned char *inq)
{
    if (inq[kProtectionByte] != 0)
        return inq[kProtectionByte];
    if (inq[kFlagsByteAlt1] != 0)
        return inq[kFlagsByteAlt1];
    return inq[kFlagsByteAlt2];
}

const char *inq_protection_text(const unsigned char *inq, int order, char *out)
{
    const unsigned char f = inq_device_flags(inq);
    const bool vraid = (inq[kProtectionByte] & 0x01) == 0;
    const bool mirrored = (f & kFlagMirrored) != 0;
    const char *raid = (inq[kRaidLevelByte] & 0x20) ? "RAID-6"
                       : (inq[kRaidLevelByte] & 0x08) ? "RAID-5"
                                                      : "RAID-S";
    std::string text;
    if ((f & kFlagRaid) && mirrored) {
        text = std::string(raid) + "/mirrored";
    } else if (f & kFlagRaid) {
        text = raid;
    } else if (f & kFlagVql) {
        text = (f & kFlagVqlSource) ? "VQL1" : "VQL2";
        const char *first = order == INQ_PROT_VRAID_FIRST ? (vraid ? "/V-RAID" : "")
                                                           : (mirrored ? "/mirrored" : "");
        const char *second = order == INQ_PROT_VRAID_FIRST ? (mirrored ? "/mirrored" : "")
                                                            : (vraid ? "/V-RAID" : "");
        text += first;
        text += second;
    } else if (vraid) {
        text = "V-RAID";
    } else if (mirrored) {
        text = "mirrored";
    } else {
        text = "unprotected";
    }
    put_text(out, text.c_str());
    return out;
}

const char *inq_model_text(unsigned zelm_model, int with_zelm8)
{
    switch (zelm_model) {
    case 0x300: return "ZELM3";
    case 0x400: return "ZELM4";
    case 0x500: return "ZELM5";
    case 0x600: return "ZELM6";
    case 0x700: return "ZELM7";
    case 0x800: return with_zelm8 ? "ZELM8" : "-----";
    default: return "-----";
    }
}

const char *inq_director_text(unsigned zelm_model, unsigned director, unsigned port, char *out)
{
    const int d = static_cast<int>(director);
    const int p = static_cast<int>(port);
    if (zelm_model == 0x300) {
        std::snprintf(out, INQ_TEXT_LEN, "%2d-%d", d, p);
        return out;
    }
    // Directors count from 1 in groups of 16, one letter per group. Director
    // 0 has no group, like a group past "z".
    const int group = (d - 1) >> 4;
    const char letter = (group >= 0 && group < 26) ? static_cast<char>('a' + group) : '?';
    std::snprintf(out, INQ_TEXT_LEN, "%2d%c%d", ((d - 1) & 0xF) + 1, letter, p);
    return out;
}

long inq_capacity_kb(const T_ZUB_DEVICE *dev)
{
    const uint64_t bytes = static_cast<uint64_t>(static_cast<uint32_t>(dev->block_size)) * dev->num_blocks;
    return static_cast<long>(bytes >> 10);
}

} // extern "C"
