// fuzz_iscsi_list.h - the check of the iSCSI list that the harnesses of its sources share.
#ifndef FUZZ_ISCSI_LIST_H
#define FUZZ_ISCSI_LIST_H

#include <cstring>
#include <set>
#include <string>

#include "fuzz_common.h"
#include "zub/zub.h"
#include "zub/zub_iscsi.h"

namespace fuzz {

// Builds the iSCSI list from what the emulated host holds now: every record's texts must end inside
// their members, each whole address comes once, and the list is released whole.
inline void check_iscsi_list()
{
    T_ZUB_ARRAY_LIST list;
    std::memset(&list, 0, sizeof list);
    if (ZUB_CreateISCSIList(&list, nullptr) != 0)
        return;
    FUZZ_CHECK(list.count >= 0 && (list.count == 0 || list.records != nullptr));
    std::set<std::string> seen;
    for (int i = 0; i < list.count; i++) {
        const T_ZUB_ISCSI *r = static_cast<const T_ZUB_ISCSI *>(list.records[i]);
        FUZZ_CHECK(r != nullptr);
        terminated(r->initiator_name);
        terminated(r->iscsi_version);
        terminated(r->vendor_name);
        terminated(r->target_address);
        if (r->target_address[0] != '\0' && std::strlen(r->target_address) < sizeof r->target_address - 1)
            FUZZ_CHECK(seen.insert(r->target_address).second);
    }
    FUZZ_CHECK(ZUB_DestroyISCSIList(&list) == 0);
}

} // namespace fuzz

#endif
