// peerlib.cpp - a shared library that stands for the host's libraries the storage interface library
// loads by name (the common HBA API library, the multipath driver's pseudo-name library) and answers
// every call from the bytes a harness hands it. The harness links it, and the emulated host's
// library map names its file, so the library's own load finds the copy already in the process.
//
// Each call takes what it needs from the front of the bytes (past their end every field reads as
// zero): a status index, a count, or a record's bytes (16-bit length + bytes from its start, so
// that texts may fill their members without a terminator).
#include <ctime>

#include <hbaapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zubglim_abi.h"

namespace {

const uint8_t *g_p = nullptr;
size_t g_n = 0;

uint8_t u8()
{
    if (g_n == 0)
        return 0;
    --g_n;
    return *g_p++;
}
uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }

void fill(void *dst, size_t room)
{
    size_t n = std::min<size_t>(u16(), room);
    n = std::min(n, g_n);
    if (n > 0)
        std::memcpy(dst, g_p, n);
    g_p += n;
    g_n -= n;
}

HBA_STATUS status()
{
    static const HBA_STATUS kStatuses[] = {HBA_STATUS_OK, HBA_STATUS_OK, HBA_STATUS_OK, HBA_STATUS_ERROR,
                                           HBA_STATUS_ERROR_MORE_DATA, HBA_STATUS_ERROR_NOT_SUPPORTED, 0x7777};
    return kStatuses[u8() % (sizeof kStatuses / sizeof kStatuses[0])];
}

} // namespace

extern "C" {

// The bytes the next calls answer from (kept by the caller until the next call of this).
__attribute__((visibility("default"))) void peerlib_set_input(const uint8_t *data, size_t size)
{
    g_p = data;
    g_n = size;
}

// ---- the common HBA API library --------------------------------------------------------------
HBA_UINT32 HBA_GetVersion() { return u8() & 1 ? HBA_LIBVERSION : u8(); }
HBA_STATUS HBA_LoadLibrary() { return status(); }
HBA_STATUS HBA_FreeLibrary() { return HBA_STATUS_OK; }
HBA_UINT32 HBA_GetNumberOfAdapters() { return u8(); }
HBA_STATUS HBA_GetAdapterName(HBA_UINT32, char *name)
{
    const HBA_STATUS st = status();
    fill(name, 256);
    return st;
}
HBA_HANDLE HBA_OpenAdapter(char *) { return u8(); }
void HBA_CloseAdapter(HBA_HANDLE) {}
HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE, HBA_ADAPTERATTRIBUTES *a)
{
    const HBA_STATUS st = status();
    const uint32_t ports = u8() % 6;
    fill(a, sizeof *a);
    a->NumberOfPorts = ports;
    return st;
}
HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES *p)
{
    const HBA_STATUS st = status();
    fill(p, sizeof *p);
    return st;
}
void HBA_RefreshInformation(HBA_HANDLE) {}
HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE, HBA_FCPTARGETMAPPING *m)
{
    const HBA_STATUS st = status();
    const uint32_t room = m->NumberOfEntries;
    const uint32_t claimed = u16();
    fill(m->entry, static_cast<size_t>(std::min(room, claimed)) * sizeof(HBA_FCPSCSIENTRY));
    m->NumberOfEntries = claimed;
    return st;
}
HBA_STATUS HBA_GetFcpTargetMappingV2(HBA_HANDLE, HBA_WWN, HBA_FCPTARGETMAPPINGV2 *m)
{
    const HBA_STATUS st = status();
    const uint32_t room = m->NumberOfEntries;
    const uint32_t claimed = u16();
    fill(m->entry, static_cast<size_t>(std::min(room, claimed)) * sizeof(HBA_FCPSCSIENTRYV2));
    m->NumberOfEntries = claimed;
    return st;
}
HBA_UINT32 HBA_GetVendorLibraryAttributes(HBA_UINT32, HBA_LIBRARYATTRIBUTES *attrs)
{
    fill(attrs, sizeof *attrs);
    return u8();
}
HBA_UINT32 HBA_GetWrapperLibraryAttributes(HBA_LIBRARYATTRIBUTES *attrs)
{
    fill(attrs, sizeof *attrs);
    return u8();
}

// ---- the multipath driver's pseudo-name library ---------------------------------------------
int glim_pn_version(char *buf, size_t size)
{
    std::memset(buf, 0, size);
    fill(buf, size);
    return u8() & 1 ? -1 : 0;
}
int glim_pn_count() { return static_cast<int8_t>(u8()); }
int glim_pn_get(int, glim_pn_entry *out)
{
    fill(out, sizeof *out);
    return u8() % 4 == 3 ? -1 : 0;
}

} // extern "C"
