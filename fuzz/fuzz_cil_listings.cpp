// The midrange-array CLI's listing parsers (LUNs, RAID groups, storage pools, metaLUNs) over what a
// CLI prints. The first byte picks the parser and whether a selector is given; the rest is the
// output. Whatever it holds, a parser either hands out a record array of the count it reports or
// nothing, and releasing it leaves nothing behind; without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_cil_parse.h"
#include "zub/zub_cil_records.h"

namespace {

using fuzzcil::Outcome;

// One parse; the records are released here.
Outcome parse(int kind, bool select, uint8_t number, char *t, FILE *f, int mode)
{
    fuzzcil::Block b;
    T_ZUB_CIL_OBJ_ID id{};
    id.id_kind = 0;
    id.id_number = number;
    const T_ZUB_CIL_OBJ_ID *ids = select ? &id : nullptr;
    const int nids = select ? 1 : 0;
    const char *name = "P1";
    int32_t n = -7;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_LUN *r = nullptr;
        const Outcome o = fuzzcil::list_outcome(LunBasicOutputParser_Job(&b.c, t, f, ids, nids, 0, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilFreeLun(&b.c, r, n);
        return o;
    }
    case 1: {
        T_ZUB_CIL_RG *r = nullptr;
        const Outcome o = fuzzcil::list_outcome(RgBasicOutputParser(&b.c, t, f, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilFreeRg(&b.c, r, n);
        return o;
    }
    case 2: {
        T_ZUB_CIL_POOL *r = nullptr;
        const Outcome o = fuzzcil::list_outcome(
            StoragePoolListOutputParser(&b.c, t, f, select ? &name : nullptr, nids, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilFreeStoragePoolList(&b.c, r, n);
        return o;
    }
    default: {
        T_ZUB_CIL_METALUN *r = nullptr;
        const Outcome o =
            fuzzcil::list_outcome(MetaLunBasicOutputParser_Job(&b.c, t, f, ids, nids, &r, &n, mode), r, n);
        if (r != nullptr)
            ZUB_CilMetalunListFree(&b.c, r, n);
        return o;
    }
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 2 || size > 1 << 16)
        return 0;
    const int kind = data[0] & 3;
    const bool select = (data[0] & 4) != 0;
    const uint8_t number = data[1];
    fuzzcil::text_and_stream_agree(std::string(reinterpret_cast<const char *>(data + 2), size - 2),
                                   [&](char *t, FILE *f, int mode) { return parse(kind, select, number, t, f, mode); });
    return 0;
}
