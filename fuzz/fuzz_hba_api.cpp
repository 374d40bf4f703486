// What an HBA API library answers, as the HBA list's scan reads it: adapter counts and names,
// adapter and port attributes (their texts filled to the last byte, without a terminator if the
// input says so), and the target mappings of each port in the version-2 and version-1 forms, with
// entry counts that may claim more than the room given. A library whose entries answer from the
// input is bound in place of a loaded one. The scan's records are published as the list, looked
// up by a device path and a device identifier the library handed out, and destroyed.
// Whatever the library says, every text of a record ends inside its member, no count exceeds what
// was stored, and the list is released whole.
//
// Input: flags (1 mappings, 2 no version-2 mapping entry, 4 no version-1 mapping entry), then what
// each call of the library takes from the front in the order of the calls: the adapter count; a
// name's length and bytes, then its status; an open's handle byte (0 refused); for attributes and
// mappings a status first, then adapter attributes: port count, 16-bit length + bytes; port
// attributes: 16-bit length + bytes; mappings: entry count (16), then the entries' bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "zub/zub.h"
#include "zub/zub_hba.h"
#include "zub_hba_internal.h"

namespace {

fuzz::Input *g_in = nullptr;

HBA_STATUS status()
{
    static const HBA_STATUS kStatuses[] = {HBA_STATUS_OK, HBA_STATUS_OK, HBA_STATUS_OK, HBA_STATUS_ERROR,
                                           HBA_STATUS_ERROR_MORE_DATA, HBA_STATUS_ERROR_NOT_SUPPORTED,
                                           HBA_STATUS_ERROR_ILLEGAL_INDEX};
    return kStatuses[g_in->u8() % (sizeof kStatuses / sizeof kStatuses[0])];
}

// Up to n bytes of the input into dst, the rest of dst left as it was.
void fill(void *dst, size_t n)
{
    const std::vector<uint8_t> b = g_in->bytes(n);
    if (!b.empty())
        std::memcpy(dst, b.data(), b.size());
}

HBA_STATUS free_library() { return HBA_STATUS_OK; }
HBA_UINT32 number_of_adapters() { return g_in->u8(); }
HBA_STATUS adapter_name(HBA_UINT32, char *name)
{
    fill(name, g_in->u8()); // the caller gives 257 bytes; a library may fill 255 of them
    return status();
}
HBA_HANDLE open_adapter(char *) { return g_in->u8() == 0 ? HBA_HANDLE_INVALID : 7; }
void close_adapter(HBA_HANDLE h) { FUZZ_CHECK(h == 7); }
// Attributes: status, then a 16-bit length and as many bytes of the record from its start (an
// adapter's: the port count first).
HBA_STATUS adapter_attributes(HBA_HANDLE, HBA_ADAPTERATTRIBUTES *a)
{
    const HBA_STATUS st = status();
    const uint32_t ports = g_in->u8() % 6;
    fill(a, std::min<size_t>(g_in->u16(), sizeof *a));
    a->NumberOfPorts = ports;
    return st;
}
HBA_STATUS port_attributes(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES *p)
{
    const HBA_STATUS st = status();
    fill(p, std::min<size_t>(g_in->u16(), sizeof *p));
    return st;
}

template <class Map, class Entry>
HBA_STATUS mappings(Map *m)
{
    const HBA_STATUS st = status();
    const uint32_t room = m->NumberOfEntries;
    const uint32_t claimed = g_in->u16();
    const uint32_t written = std::min(room, claimed);
    fill(m->entry, static_cast<size_t>(written) * sizeof(Entry));
    m->NumberOfEntries = claimed;
    return st;
}
HBA_STATUS mappings_v2(HBA_HANDLE, HBA_WWN, HBA_FCPTARGETMAPPINGV2 *m)
{
    return mappings<HBA_FCPTARGETMAPPINGV2, HBA_FCPSCSIENTRYV2>(m);
}
HBA_STATUS mappings_v1(HBA_HANDLE, HBA_FCPTARGETMAPPING *m)
{
    return mappings<HBA_FCPTARGETMAPPING, HBA_FCPSCSIENTRY>(m);
}

using fuzz::terminated;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    g_in = &in;
    const uint8_t flags = in.u8();

    T_ZUB_ARRAY_LIST list;
    std::memset(&list, 0, sizeof list);
    {
        zub::hba::Binding b;
        zub::hba::Library lib;
        lib.name = "fuzz";
        lib.path = "libfuzzhba.so";
        lib.loaded = true;
        lib.fn.FreeLibraryHandler = free_library;
        lib.fn.GetNumberOfAdaptersHandler = number_of_adapters;
        lib.fn.GetAdapterNameHandler = adapter_name;
        lib.fn.OpenAdapterHandler = open_adapter;
        lib.fn.CloseAdapterHandler = close_adapter;
        lib.fn.GetAdapterAttributesHandler = adapter_attributes;
        lib.fn.GetAdapterPortAttributesHandler = port_attributes;
        if (!(flags & 2))
            lib.fn.GetFcpTargetMappingV2Handler = mappings_v2;
        if (!(flags & 4))
            lib.fn.GetFcpTargetMappingHandler = mappings_v1;
        b.libraries.push_back(lib);
        zub::hba::Chain chain;
        if (zub::hba::scan_libraries(b, (flags & 1) != 0, chain) != 0)
            return 0;
        FUZZ_CHECK(chain.publish(&list) == 0);
    }
    g_in = nullptr;

    FUZZ_CHECK(list.count >= 0 && (list.count == 0 || list.records != nullptr));
    T_ZUB_TARGET_MAPPING_LOOKUP by_path{}, by_wwn{};
    for (int32_t i = 0; i < list.count; ++i) {
        const auto *h = static_cast<const T_ZUB_HBA *>(list.records[i]);
        FUZZ_CHECK(h != nullptr);
        terminated(h->hba_name);
        terminated(h->host_wwn);
        terminated(h->vendor_name);
        terminated(h->model);
        terminated(h->firmware_version);
        terminated(h->driver_version);
        terminated(h->serial_number);
        FUZZ_CHECK(h->port_count >= 0 && h->port_count <= 6 && (h->port_count == 0 || h->ports != nullptr));
        for (int32_t j = 0; j < h->port_count; ++j) {
            const T_ZUB_HBA_PORT *p = h->ports[j];
            FUZZ_CHECK(p != nullptr);
            terminated(p->node_wwn);
            terminated(p->port_wwn);
            terminated(p->port_os_name);
            FUZZ_CHECK(p->mapping_count >= 0 && p->mapping_count <= 65535 &&
                       (p->mapping_count == 0 || p->mappings != nullptr));
            for (int32_t k = 0; k < p->mapping_count; ++k) {
                const T_ZUB_TARGET_MAPPING &m = p->mappings[k];
                terminated(m.os_device_name);
                FUZZ_CHECK(m.device_wwn_len <= ZUB_HBA_DEVICE_WWN_LEN);
                if (by_path.device_path[0] == '\0' && m.os_device_name[0] != '\0')
                    std::memcpy(by_path.device_path, m.os_device_name,
                                std::min(sizeof by_path.device_path - 1, std::strlen(m.os_device_name)));
                if (by_wwn.device_wwn_len == 0 && m.device_wwn_len != 0) {
                    by_wwn.device_wwn_len = m.device_wwn_len;
                    std::memcpy(by_wwn.device_wwn, m.device_wwn, m.device_wwn_len);
                    by_wwn.bus = m.bus;
                    by_wwn.target = m.target;
                    by_wwn.lun = m.lun;
                }
            }
        }
    }
    if (by_path.device_path[0] != '\0')
        (void)ZUB_LookupTargetMapping(&list, &by_path);
    if (by_wwn.device_wwn_len != 0)
        (void)ZUB_LookupTargetMapping(&list, &by_wwn);
    FUZZ_CHECK(ZUB_DestroyHBAList(&list) == 0);
    FUZZ_CHECK(list.records == nullptr && list.count == 0);
    return 0;
}
