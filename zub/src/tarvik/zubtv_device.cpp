// zubtv_device.cpp - the session of a service-processor device: made at
// open with the array's serial number and Tarvik's revision in the device
// record, ended at close after releasing the resource lock.
//
// The device's session offers no user name, no version and no flags: the
// device layer has none to give.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_tvsess.h"
#include "zub/zub_trace.h"
#include "zub_dev_internal.h"
#include "zub_internal.h"

namespace {

constexpr uint16_t kModelDefault = 0x400;
constexpr uint32_t kLockRelease = 2;

// A text field of the record, cut at its own end or the field's.
std::string field(const unsigned char *rec, size_t off, size_t len)
{
    const char *p = reinterpret_cast<const char *>(rec + off);
    return std::string(p, strnlen(p, len));
}

// Hexadecimal text of at most 32 bits; anything else leaves 0, traced.
int32_t hex_word(const std::string &text, const char *what)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
    if (text.empty() || end == text.c_str() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Tarvik's %s \"%s\" is not a 32-bit hex value", what,
                    text.c_str());
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The model family after the product text's first blank: "4" 0x400, "4.8" 0x480.
uint16_t model_of(const std::string &product)
{
    const size_t blank = product.find(' ');
    if (blank == std::string::npos || blank + 1 >= product.size())
        return kModelDefault;
    const char d = product[blank + 1];
    if (d < '4' || d > '7')
        return kModelDefault;
    uint16_t model = static_cast<uint16_t>((d - '0') << 8);
    if (product.size() > blank + 3 && product[blank + 2] == '.' &&
        product[blank + 3] >= '0' && product[blank + 3] <= '9')
        model = static_cast<uint16_t>(model | ((product[blank + 3] - '0') << 4));
    return model;
}

} // namespace

int zub_hook_sp_create_client(T_ZUB_DEVICE *dev)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    tarvik_client c{};
    std::memcpy(c.client_name, "API_SP", 7);
    int rc = zelmCreateClient(dev, nullptr, &c);
    if (rc != 0)
        return rc;
    dev->sp_client_id = static_cast<int32_t>(c.client_id);
    dev->sp_protocol_version = static_cast<int32_t>(c.srvr_ver);

    unsigned char site[ZUB_TV_SITE_RECORD_LEN];
    rc = zubtv_GetZelmSN(dev, site, nullptr);
    if (rc == 0) {
        const std::string serial = field(site, 32, 12);
        std::memset(dev->zelm_serial_, 0, sizeof dev->zelm_serial_);
        std::memcpy(dev->zelm_serial_, serial.data(), serial.size());
    }
    unsigned char rev[ZUB_TV_REV_RECORD_LEN];
    const int rrc = zubtv_GetRevInfo(dev, rev, nullptr);
    if (rrc == 0) {
        dev->zelm_model = model_of(field(rev, 32, 48));
        dev->ucode_level = hex_word(field(rev, 80, 80), "microcode level");
        dev->sp_protocol_version = hex_word(field(rev, 160, 112), "protocol version");
    }
    return rc != 0 ? rc : rrc;
}

int zub_hook_sp_remove_client(T_ZUB_DEVICE *dev)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    if (dev->sp_client_id == 0)
        return 0; // no session was made
    if (dev->resource_lock_held) {
        uint32_t st = 0;
        if (zubtv_ResourceLock(dev, kLockRelease, 0, nullptr, &st, 0) == 0)
            dev->resource_lock_held = 0;
    }
    tarvik_client c{};
    std::memcpy(c.client_name, "API_SP", 7);
    c.client_id = static_cast<uint32_t>(dev->sp_client_id);
    c.srvr_ver = static_cast<uint32_t>(dev->sp_protocol_version);
    c.close_sd = 1;
    const int rc = zelmRemoveClient(dev, nullptr, &c);
    if (rc == 0)
        dev->sp_client_id = 0;
    return rc;
}
