// zubhba_fibre.cpp - the Fibre Channel part of the HBA list at the current
// level: the common HBA API library or the vendor libraries, bound for one
// scan under the API lock. The earlier level has a body of its own.

#include <mutex>

#include "zub_hba_internal.h"
#include "zub_internal.h"

namespace zub::hba {

int scan_fibre(bool mappings, Chain &out)
{
    std::lock_guard<std::mutex> hold(api_lock());
    Binding b;
    int brc = use_common_library() ? bind_common(b) : bind_vendors(b);
    if (brc != 0) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "no HBA library loaded: empty HBA list");
        return 0;
    }
    return scan_libraries(b, mappings, out);
}

} // namespace zub::hba
