// The midrange-array CLI's snapshot listing parsers (sessions, session statistics, snapshot-capable
// LUNs, snapshots, rollbacks, the snapshot cache and the reserved LUN pool) over what a CLI prints.
// The first byte picks the parser and the array's revision; the rest is the output. Whatever it
// holds, a parser either hands out a record array of the count it reports or nothing, releasing it
// leaves nothing behind, and without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "cli/zubjovan_snaplist_internal.h"

namespace {

struct Block {
    T_ZUB_CCB c;
    char version[16];
    Block(bool older)
    {
        std::memset(&c, 0, sizeof c);
        std::snprintf(version, sizeof version, "%s", older ? "6.19.0" : "7.29.0");
        c.cli_version = version;
        c.array_revision = older ? 0x061900 : 0x072900;
    }
};

struct Outcome {
    int rc;
    int32_t count;
};

// One parse from text (mode 1) or through a stream (mode 0); the records are released here.
Outcome parse(int kind, bool older, std::string text, int mode)
{
    Block b(older);
    FILE *f = nullptr;
    if (mode == 0) {
        if (text.empty())
            return {0, -1}; // fmemopen refuses a zero-sized buffer
        f = fmemopen(&text[0], text.size(), "r");
        FUZZ_CHECK(f != nullptr);
    }
    char *t = mode == 1 ? &text[0] : nullptr;
    int32_t n = -7;
    int rc = 0;
    void *records = nullptr;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_SNAP_SESSION *r = nullptr;
        rc = SnapListSessionsOutputParser(&b.c, t, f, &r, &n, 0, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilFreeSnapSessions(&b.c, r, n);
        break;
    }
    case 1: {
        T_ZUB_CIL_SNAP_SESSION_STAT *r = nullptr;
        rc = SnapSessionStatOutputParser(&b.c, t, f, &r, &n, mode);
        records = r;
        std::free(r);
        break;
    }
    case 2: {
        T_ZUB_CIL_SNAPABLE_LUN *r = nullptr;
        rc = SnapListLunsOutputParser(&b.c, t, f, &r, &n, mode);
        records = r;
        std::free(r);
        break;
    }
    case 3:
    case 4: {
        T_ZUB_CIL_SNAPSHOT *r = nullptr;
        rc = SnapListOutputParser(&b.c, t, f, &r, &n, kind - 3, mode);
        records = r;
        std::free(r);
        break;
    }
    case 5: {
        T_ZUB_CIL_SNAP_ROLLBACK *r = nullptr;
        rc = SnapRollbackListOutputParser(&b.c, t, f, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilSnapRollbackListFree(&b.c, r, n);
        break;
    }
    case 6: {
        T_ZUB_CIL_SNAP_CACHE *r = nullptr;
        rc = SnapListCacheOutputParser(&b.c, t, f, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilFreeSnapCache(&b.c, r, n);
        break;
    }
    default: {
        T_ZUB_CIL_SNAP_CACHE *r = nullptr;
        rc = ReservedLunPoolListOutputParser(&b.c, t, f, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilFreeSnapCache(&b.c, r, n);
        break;
    }
    }
    if (f != nullptr)
        std::fclose(f);
    if (rc == 0) {
        FUZZ_CHECK(n >= 0);
        FUZZ_CHECK(n == 0 || records != nullptr);
    }
    if (records != nullptr)
        FUZZ_CHECK(n > 0);
    return {rc, records != nullptr ? n : 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = data[0] & 7;
    const bool older = (data[0] & 8) != 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const Outcome in_memory = parse(kind, older, text, 1);
    if (text.find('\0') == std::string::npos && !text.empty()) {
        const Outcome streamed = parse(kind, older, text, 0);
        FUZZ_CHECK(in_memory.rc == streamed.rc);
        FUZZ_CHECK(in_memory.count == streamed.count);
    }
    return 0;
}
