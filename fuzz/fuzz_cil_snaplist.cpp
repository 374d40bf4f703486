// The midrange-array CLI's snapshot listing parsers (sessions, session statistics, snapshot-capable
// LUNs, snapshots, rollbacks, the snapshot cache and the reserved LUN pool) over what a CLI prints.
// The first byte picks the parser and the array's revision; the rest is the output. Whatever it
// holds, a parser either hands out a record array of the count it reports or nothing, releasing it
// leaves nothing behind, and without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/replication/zubjovan_snaplist_internal.h"
#include "fuzz_cil_parse.h"
#include "zub/zub_cil_records.h"

namespace {

using fuzzcil::list_outcome;
using fuzzcil::Outcome;

// One parse; the records are released here.
Outcome parse(int kind, bool older, char *t, FILE *f, int mode)
{
    fuzzcil::Block b(older ? "6.19.0" : "7.29.0", older ? 0x061900 : 0x072900, 0);
    int32_t n = -7;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_SNAP_SESSION *r = nullptr;
        const Outcome o = list_outcome(SnapListSessionsOutputParser(&b.c, t, f, &r, &n, 0, mode), r, n);
        if (r != nullptr)
            ZUB_CilFreeSnapSessions(&b.c, r, n);
        return o;
    }
    case 1: {
        T_ZUB_CIL_SNAP_SESSION_STAT *r = nullptr;
        const Outcome o = list_outcome(SnapSessionStatOutputParser(&b.c, t, f, &r, &n, mode), r, n);
        std::free(r);
        return o;
    }
    case 2: {
        T_ZUB_CIL_SNAPABLE_LUN *r = nullptr;
        const Outcome o = list_outcome(SnapListLunsOutputParser(&b.c, t, f, &r, &n, mode), r, n);
        std::free(r);
        return o;
    }
    case 3:
    case 4: {
        T_ZUB_CIL_SNAPSHOT *r = nullptr;
        const Outcome o = list_outcome(SnapListOutputParser(&b.c, t, f, &r, &n, kind - 3, mode), r, n);
        std::free(r);
        return o;
    }
    case 5: {
        T_ZUB_CIL_SNAP_ROLLBACK *r = nullptr;
        const Outcome o = list_outcome(SnapRollbackListOutputParser(&b.c, t, f, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilSnapRollbackListFree(&b.c, r, n);
        return o;
    }
    case 6: {
        T_ZUB_CIL_SNAP_CACHE *r = nullptr;
        const Outcome o = list_outcome(SnapListCacheOutputParser(&b.c, t, f, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilFreeSnapCache(&b.c, r, n);
        return o;
    }
    default: {
        T_ZUB_CIL_SNAP_CACHE *r = nullptr;
        const Outcome o = list_outcome(ReservedLunPoolListOutputParser(&b.c, t, f, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilFreeSnapCache(&b.c, r, n);
        return o;
    }
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = data[0] & 7;
    const bool older = (data[0] & 8) != 0;
    fuzzcil::text_and_stream_agree(std::string(reinterpret_cast<const char *>(data + 1), size - 1),
                                   [&](char *t, FILE *f, int mode) { return parse(kind, older, t, f, mode); });
    return 0;
}
