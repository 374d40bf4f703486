// zubglim.cpp - binding of the multipath driver's pseudo-name library.
//
// The library is loaded by name at run time, so that a host without the
// driver simply has no pseudo devices. It is loaded for one question and
// closed again: the driver may be reconfigured between two list builds.

#include <cstring>

#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "zub_internal.h"
#include "zubdevlist_internal.h"
#include "zubglim_abi.h"

namespace zub {
namespace devlist {

bool glim_pseudo_devices(std::vector<PseudoDevice> &out)
{
    void *version = nullptr, *count = nullptr, *get = nullptr;
    const QEM_DLSUP_ENTRY table[] = {
        {"glim_pn_version", QEM_DLSUP_OPTIONAL, &version},
        {"glim_pn_count", 0, &count},
        {"glim_pn_get", 0, &get},
        {nullptr, 0, nullptr},
    };
    void *lib = nullptr;
    int rc = qemDlsupLoadLookup(GLIM_PN_LIBRARY, QEM_DLSUP_LOCAL, table, nullptr, &lib);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "no multipath pseudo-name library %s: %d", GLIM_PN_LIBRARY,
                    rc);
        return false;
    }
    int n = reinterpret_cast<glim_pn_count_fn>(count)();
    if (version != nullptr) {
        char text[128] = {};
        if (reinterpret_cast<glim_pn_version_fn>(version)(text, sizeof text) == 0) {
            text[sizeof text - 1] = '\0';
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "multipath driver %s", text);
        }
    }
    bool ok = n >= 0;
    glim_pn_entry record{};
    glim_pn_entry *entry = &record;
    for (int i = 0; ok && i < n; ++i) {
        std::memset(entry, 0, sizeof *entry);
        if (reinterpret_cast<glim_pn_get_fn>(get)(i, entry) != 0)
            continue;
        entry->pseudo[GLIM_PN_NAME_LEN - 1] = '\0';
        PseudoDevice p;
        p.pseudo = entry->pseudo;
        if (p.pseudo.empty())
            continue;
        int paths = entry->path_count;
        if (paths < 0)
            paths = 0;
        if (paths > GLIM_PN_MAX_PATHS)
            paths = GLIM_PN_MAX_PATHS;
        for (int j = 0; j < paths; ++j) {
            entry->paths[j][GLIM_PN_NAME_LEN - 1] = '\0';
            if (entry->paths[j][0] != '\0')
                p.natives.emplace_back(entry->paths[j]);
        }
        out.push_back(std::move(p));
    }
    qemDlsupClose(&lib);
    return ok;
}

} // namespace devlist
} // namespace zub
