// zubhba_scan.cpp - the Fibre Channel part of the HBA list at the earlier
// level: one scan through the multi-library HBA API layer, with a state
// block of its own. This level lists no target mappings.

#include <cstring>
#include <mutex>

#include "qem/qem_mem.h"
#include "zub_hba_internal.h"
#include "zub_internal.h"
#include "zubhba_layer.h"

namespace zub::hba {

namespace {

// Makes one pass over the adapters of the HBA API and appends an HbaBuild with its ports to the
// caller's Chain for each one it can read. scan_fibre holds the lock and owns the zeroed state
// block, scan_state loads and frees the library around the adapter loop, and scan_adapter opens
// and closes one adapter. An unreadable adapter is left out without failing the scan; a non-zero
// code comes only from the allocation or from append.
constexpr uint64_t kTrace = 0x1000401u;
constexpr uint32_t kMaxPorts = 64;

// One adapter by name; false when it is left out.
bool scan_adapter(T_ZUB_HBA_STATE *st, const char *name, HbaBuild &hb)
{
    HBA_HANDLE h = ZUB_HBA_OpenAdapter(name, st);
    if (h == HBA_HANDLE_INVALID) {
        tracef(kTrace, __FILE__, __LINE__, "HBA %s cannot be opened", name);
        return false;
    }
    HBA_ADAPTERATTRIBUTES aa;
    std::memset(&aa, 0, sizeof aa);
    int rc = ZUB_HBA_GetAdapterAttributes(h, &aa, st);
    if (rc != HBA_STATUS_OK) {
        tracef(kTrace, __FILE__, __LINE__, "HBA %s: adapter attributes: status %d", name, rc);
        ZUB_HBA_CloseAdapter(h, st);
        return false;
    }
    hba_from_api(name, aa, hb.rec);
    // Caps the reported count: an adapter that claims 500 ports is asked for indexes 0 to 63.
    uint32_t nports = aa.NumberOfPorts < kMaxPorts ? aa.NumberOfPorts : kMaxPorts;
    for (uint32_t j = 0; j < nports; ++j) {
        HBA_PORTATTRIBUTES pa;
        std::memset(&pa, 0, sizeof pa);
        rc = ZUB_HBA_GetAdapterPortAttributes(h, j, &pa, st);
        if (rc != HBA_STATUS_OK) {
            tracef(kTrace, __FILE__, __LINE__, "HBA %s port %u: attributes: status %d", name, j, rc);
            // Only this port is dropped; the adapter stays listed, even if no port is left.
            continue;
        }
        PortBuild pb = new_port_build();
        port_from_api(pa, pb.rec);
        hb.ports.push_back(pb);
    }
    ZUB_HBA_CloseAdapter(h, st);
    return true;
}

int scan_state(T_ZUB_HBA_STATE *st, Chain &out)
{
    if (ZUB_HBA_LoadLibrary(st) != 0) {
        tracef(kTrace, __FILE__, __LINE__, "no HBA library loaded: empty HBA list");
        // Counts as success, with out left as it came.
        return 0;
    }
    int rc = 0;
    if (ZUB_HBA_GetVersion() == 1) {
        int n = ZUB_HBA_GetNumberOfAdapters(st);
        for (int i = 0; i < n && rc == 0; ++i) {
            char name[ZUB_HBA_ADAPTER_NAME_LEN];
            std::memset(name, 0, sizeof name);
            if (ZUB_HBA_GetAdapterName(i, name, st) != 0 || name[0] == '\0')
                continue;
            HbaBuild hb = new_hba_build();
            if (scan_adapter(st, name, hb))
                rc = out.append(hb);
        }
    }
    ZUB_HBA_FreeLibrary(st);
    return rc;
}

} // namespace

int scan_fibre(bool mappings, Chain &out)
{
    (void)mappings;
    // Held until return, so load, queries and free run as one unit against other holders of this
    // lock.
    std::lock_guard<std::mutex> hold(api_lock());
    auto *st = static_cast<T_ZUB_HBA_STATE *>(
        qemMallocF(sizeof(T_ZUB_HBA_STATE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (st == nullptr)
        return ZUB_CALLOC_FAILURE;
    int rc = scan_state(st, out);
    qemFreeF(st, __FILE__, __LINE__);
    return rc;
}

} // namespace zub::hba
