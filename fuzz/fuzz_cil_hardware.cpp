// The midrange-array CLI's hardware parsers over what a CLI prints: the inventory in its three
// passes, the resume sections, the environment readings, the disks, the fibre loop and its back-end
// buses, the I/O cards and the SP resume. The first byte picks the parser (and the SP of the SP
// resume); the rest is the output. The passes that fill an inventory work on one built from a fixed
// answer. Whatever the output holds, a parser ends, hands out records of the count it reports or
// nothing, releasing them leaves nothing behind, and without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_cil_parse.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_assets_internal.h"
#include "zubjovau_hw_internal.h"

namespace {

constexpr int kParsers = 10;

using fuzzcil::Outcome;

// Two enclosures with an SP, a fan and a supply: what the later passes hang their records on.
const char kInventory[] = "ENC-02 Bus 0 Enclosure 0\nSP A State: Present\nSP B State: Present\n"
                          "Fan A State: Present\nENC-03 Bus 0 Enclosure 1\nPower A State: Present\n";

// A loop record with connections on buses 0 and 1: what the bus pass fills.
const char kLoop[] = "Has Command Loop Failed Over: NO\nPrivate Loop Enabled: YES\n"
                     "Connection #0: Bus 0 Enclosure 0\nConnection #1: Bus 1 Enclosure 1\n";

struct Tree {
    T_ZUB_CIL_ENCLOSURE *e = nullptr;
    int32_t n = 0;
    T_ZUB_CIL_ENV *env = nullptr;
    explicit Tree(fuzzcil::Block &b)
    {
        std::string text = kInventory;
        FUZZ_CHECK(GetArrayAssetsOutputParser(&b.c, &text[0], nullptr, &e, &n, 0, 1) == 0);
        FUZZ_CHECK(n == 2);
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { ZUB_CilFreeArrayAssets(nullptr, e, n, env); }
    // What the passes added, as one number both roads must agree on.
    int32_t records() const
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            const T_ZUB_CIL_ENCLOSURE &x = e[i];
            sum += x.resume_unit_count + x.mgmt_module_count + x.cpu_module_count + x.io_module_count +
                   x.io_carrier_count;
        }
        return static_cast<int32_t>(sum);
    }
};

Outcome parse(int kind, int sp, char *t, FILE *f, int mode)
{
    fuzzcil::Block b;
    int32_t n = -7;
    int rc = 0;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_ENCLOSURE *e = nullptr;
        rc = GetArrayAssetsOutputParser(&b.c, t, f, &e, &n, 0, mode);
        const Outcome o = fuzzcil::list_outcome(rc, e, n);
        ZUB_CilFreeArrayAssets(nullptr, e, e != nullptr ? n : 0, nullptr);
        return o;
    }
    case 1:
    case 2: {
        Tree tree(b);
        int32_t count = tree.n;
        T_ZUB_CIL_ENCLOSURE *e = tree.e;
        const int32_t before = tree.n;
        rc = GetArrayAssetsOutputParser(&b.c, t, f, &e, &count, kind, mode);
        tree.e = e;
        tree.n = e != nullptr ? count : 0;
        if (rc != 0) {
            // A failed pass released the tree.
            FUZZ_CHECK(e == nullptr);
            return {rc, 0};
        }
        FUZZ_CHECK(count == before); // the later passes never add or drop enclosures
        return {rc, tree.records()};
    }
    case 3: {
        Tree tree(b);
        rc = GetResumeInfoOutputParser(&b.c, t, f, tree.e, tree.n, mode);
        return {rc, tree.records()};
    }
    case 4: {
        Tree tree(b);
        rc = EnvironmentListOutputParser(&b.c, t, f, tree.e, tree.n, &tree.env, mode);
        if (rc != 0)
            FUZZ_CHECK(tree.env == nullptr);
        return {rc, tree.env != nullptr ? 1 : 0};
    }
    case 5: {
        T_ZUB_CIL_DISK *d = nullptr;
        rc = DiskBasicOutputParser(&b.c, t, f, &d, &n, mode);
        const Outcome o = fuzzcil::list_outcome(rc, d, n);
        if (d != nullptr)
            ZUB_CilFreeDisk(nullptr, d, n);
        return o;
    }
    case 6:
    case 7: {
        T_ZUB_CIL_LOOP_INFO *loop = nullptr;
        if (kind == 6) {
            rc = zub::cil::fibre_loop_parse(&b.c, t, f, mode, &loop);
        } else {
            std::string base = kLoop;
            FUZZ_CHECK(zub::cil::fibre_loop_parse(&b.c, &base[0], nullptr, 1, &loop) == 0 && loop != nullptr);
            rc = getBEInfoOutputParser(&b.c, t, f, &loop, mode);
        }
        const Outcome o{rc, loop != nullptr ? 1 : 0};
        if (loop != nullptr)
            ZUB_CilFreeFibreLoopInfo(nullptr, loop);
        return o;
    }
    case 8: {
        T_ZUB_CIL_PCARD_RESUME *cards = nullptr;
        rc = PcardAssetInfoGetOutputParser(&b.c, t, f, &cards, mode, &n);
        const Outcome o = fuzzcil::list_outcome(rc, cards, n);
        if (cards != nullptr)
            ZUB_CilPcardFreeAssetInfo(cards, n);
        return o;
    }
    default: {
        T_ZUB_CIL_SP_RESUME *list = nullptr;
        rc = SpAssetInfoGetOutputParser(&b.c, t, f, &list, mode, sp);
        int32_t records = 0;
        if (list != nullptr) {
            records = 1;
            ZUB_CilSpFreeAssetInfo(list);
        }
        return {rc, records};
    }
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = (data[0] & 0x0F) % kParsers;
    const int sp = (data[0] >> 4) & 1;
    fuzzcil::text_and_stream_agree(std::string(reinterpret_cast<const char *>(data + 1), size - 1),
                                   [&](char *t, FILE *f, int mode) { return parse(kind, sp, t, f, mode); });
    return 0;
}
