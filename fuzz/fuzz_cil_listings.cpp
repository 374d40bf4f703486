// The midrange-array CLI's listing parsers (LUNs, RAID groups, storage pools, metaLUNs) over what a
// CLI prints. The first byte picks the parser and whether a selector is given; the rest is the
// output. Whatever it holds, a parser either hands out a record array of the count it reports or
// nothing, and releasing it leaves nothing behind; without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace {

struct Block {
    T_ZUB_CCB c;
    char version[16] = "7.33";
    Block()
    {
        std::memset(&c, 0, sizeof c);
        c.cli_version = version;
        c.array_revision = 0x072100;
        c.model = 20;
    }
};

struct Outcome {
    int rc;
    int32_t count;
};

// One parse from text (mode 1) or through a stream (mode 0); the records are released here.
Outcome parse(int kind, bool select, uint8_t number, std::string text, int mode)
{
    Block b;
    FILE *f = nullptr;
    if (mode == 0) {
        if (text.empty())
            return {0, -1}; // fmemopen refuses a zero-sized buffer
        f = fmemopen(&text[0], text.size(), "r");
        FUZZ_CHECK(f != nullptr);
    }
    char *t = mode == 1 ? &text[0] : nullptr;
    T_ZUB_CIL_OBJ_ID id{};
    id.id_kind = 0;
    id.id_number = number;
    const T_ZUB_CIL_OBJ_ID *ids = select ? &id : nullptr;
    const int nids = select ? 1 : 0;
    const char *name = "P1";
    int32_t n = -7;
    int rc = 0;
    void *records = nullptr;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_LUN *r = nullptr;
        rc = LunBasicOutputParser_Job(&b.c, t, f, ids, nids, 0, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilFreeLun(&b.c, r, n);
        break;
    }
    case 1: {
        T_ZUB_CIL_RG *r = nullptr;
        rc = RgBasicOutputParser(&b.c, t, f, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilFreeRg(&b.c, r, n);
        break;
    }
    case 2: {
        T_ZUB_CIL_POOL *r = nullptr;
        rc = StoragePoolListOutputParser(&b.c, t, f, select ? &name : nullptr, nids, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilFreeStoragePoolList(&b.c, r, n);
        break;
    }
    default: {
        T_ZUB_CIL_METALUN *r = nullptr;
        rc = MetaLunBasicOutputParser_Job(&b.c, t, f, ids, nids, &r, &n, mode);
        records = r;
        if (r != nullptr)
            ZUB_CilMetalunListFree(&b.c, r, n);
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
    if (size < 2 || size > 1 << 16)
        return 0;
    const int kind = data[0] & 3;
    const bool select = (data[0] & 4) != 0;
    const uint8_t number = data[1];
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    const Outcome in_memory = parse(kind, select, number, text, 1);
    if (text.find('\0') == std::string::npos && !text.empty()) {
        const Outcome streamed = parse(kind, select, number, text, 0);
        FUZZ_CHECK(in_memory.rc == streamed.rc);
        FUZZ_CHECK(in_memory.count == streamed.count);
    }
    return 0;
}
