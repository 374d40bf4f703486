// zubhost.cpp - uname, the host id and the host's access identity with its
// scramblers.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>

#include "plat/plat_host.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_endian.h"
#include "zub/zub_host.h"
#include "zub_internal.h"

namespace {

// strncpy(dst, src, 15): at most 15 characters, the rest of the 15 bytes zero.
void copy_field(char *dst, const char *src)
{
    if (dst == nullptr)
        return;
    size_t n = std::strlen(src);
    if (n > ZUB_UNAME_FIELD)
        n = ZUB_UNAME_FIELD;
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, ZUB_UNAME_FIELD - n);
}

std::atomic<uint32_t> g_hostid{0};

uint64_t fnv1a64(const char *s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (; *s; ++s) {
        h ^= static_cast<unsigned char>(*s);
        h *= 0x100000001b3ull;
    }
    return h;
}

constexpr uint8_t kMash1Perm[12] = {7, 2, 10, 5, 0, 9, 3, 11, 6, 1, 8, 4};
constexpr uint8_t kMash1Key[12] = {0x5A, 0xC3, 0x17, 0x8E, 0x3D, 0xF1,
                                   0x62, 0xA9, 0x0B, 0xD4, 0x76, 0x2F};
constexpr uint8_t kMash3Chain[8] = {0xC6, 0x1B, 0x9E, 0x44, 0xA7, 0x3F, 0xD2, 0x58};
constexpr uint8_t kMash3Key[8] = {0x3C, 0xA5, 0x0F, 0x96, 0xE1, 0x78, 0x2D, 0xB4};

uint8_t rotl8(uint8_t v, unsigned n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }

} // namespace

extern "C" {

int ZUB_uname(char *sysname, char *nodename, char *release, char *version, char *machine,
              int mode)
{
    ZUB_FRAME("ZUB_uname");
    struct utsname u;
    std::memset(&u, 0, sizeof u);
    // A process served by an emulating daemon reports the emulated host.
    if (const QEM_UNAME *emu = DMNZUB_GetEmulatedHost()) {
        std::snprintf(u.sysname, sizeof u.sysname, "%.*s", static_cast<int>(sizeof emu->sysname), emu->sysname);
        std::snprintf(u.nodename, sizeof u.nodename, "%.*s", static_cast<int>(sizeof emu->nodename), emu->nodename);
        std::snprintf(u.release, sizeof u.release, "%.*s", static_cast<int>(sizeof emu->release), emu->release);
        std::snprintf(u.version, sizeof u.version, "%.*s", static_cast<int>(sizeof emu->version), emu->version);
        std::snprintf(u.machine, sizeof u.machine, "%.*s", static_cast<int>(sizeof emu->machine), emu->machine);
    } else if (plat_uname(&u) != 0) {
        ZUB_LEAVE(-1);
    }
    const char *node = u.nodename;
    size_t len = std::strlen(node);
    if (mode == ZUB_UNAME_NODE_LAST12 && len > 12)
        node += len - 12;
    copy_field(sysname, u.sysname);
    copy_field(nodename, node);
    copy_field(release, u.release);
    copy_field(version, u.version);
    copy_field(machine, u.machine);
    ZUB_LEAVE(0);
}

uint32_t eXZUB_hostid(int trace, uint64_t ctx)
{
    (void)ctx;
    uint32_t id = g_hostid.load();
    if (id != 0)
        return id;
    char text[64];
    long n = plat_sysinfo(PLAT_SI_HW_SERIAL, text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) > sizeof text) {
        if (trace)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "sysinfo(SI_HW_SERIAL) failed");
        return 0;
    }
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    id = static_cast<uint32_t>(v);
    if (trace)
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "host id %s = 0x%08x", text, id);
    g_hostid.store(id);
    return id;
}

int ZUB_sys_unique_host_id(uint8_t *id, int r1, int r2)
{
    (void)r1;
    (void)r2;
    ZUB_FRAME("ZUB_sys_unique_host_id");
    if (id == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    struct utsname u;
    std::memset(&u, 0, sizeof u);
    if (plat_uname(&u) != 0)
        u.nodename[0] = '\0';
    put_be32(id, eXZUB_hostid(0, 0));
    put_be64(id + 4, fnv1a64(u.nodename));
    ZUB_LEAVE(0);
}

int ZUB_mash1(const void *in, void *out, int length)
{
    if (in == nullptr || out == nullptr)
        return ZUB_NULL_PARMS;
    if (length != 12)
        return ZUB_BAD_PARMS;
    const auto *src = static_cast<const uint8_t *>(in);
    uint8_t t[12];
    for (int i = 0; i < 12; ++i)
        t[i] = static_cast<uint8_t>(src[kMash1Perm[i]] ^ kMash1Key[i]);
    for (int i = 1; i < 12; ++i)
        t[i] = static_cast<uint8_t>(t[i] + t[i - 1]);
    std::memcpy(out, t, sizeof t);
    return 0;
}

int ZUB_mash3(const void *in, void *out, int length)
{
    if (in == nullptr || out == nullptr)
        return ZUB_NULL_PARMS;
    if (length < 1 || length > 1024)
        return ZUB_BAD_PARMS;
    const auto *src = static_cast<const uint8_t *>(in);
    auto *dst = static_cast<uint8_t *>(out);
    uint8_t c[8];
    std::memcpy(c, kMash3Chain, sizeof c);
    for (int at = 0; at < length; at += 8) {
        int n = length - at < 8 ? length - at : 8;
        for (int j = 0; j < n; ++j) {
            uint8_t x = static_cast<uint8_t>(src[at + j] ^ kMash3Key[j] ^ c[j]);
            x = rotl8(x, static_cast<unsigned>(j % 7 + 1));
            dst[at + j] = x;
            c[j] = x;
        }
    }
    return 0;
}

} // extern "C"
