// zubjovae_test.cpp - the interface choice, the entry-point frame over the
// whole operation registry (gates, CIL_IF against the caller kind, the
// provider and third-variant stubs) and the special frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "cil_na_fake.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

using inqsupport::NaFake;
using inqsupport::NaScript;
using zub::cil::kOps;
using zub::cil::op_count;

namespace {

constexpr uint32_t rev(uint32_t a, uint32_t b, uint32_t c) { return a << 16 | b << 8 | c; }

// CIL_IF for the life of a scope.
class CilIf {
public:
    explicit CilIf(const char *value)
    {
        if (value != nullptr)
            ::setenv("CIL_IF", value, 1);
        else
            ::unsetenv("CIL_IF");
    }
    ~CilIf() { ::unsetenv("CIL_IF"); }
};

// Arguments for a call through any entry point: every pointer points at a
// zeroed scratch area, every number is 0.
alignas(16) unsigned char g_scratch[4096];

template <class T>
T scratch_arg()
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(g_scratch);
    else
        return T{};
}

template <class... A>
int call_with_scratch(int (*entry)(T_ZUB_CCB *, A...), T_ZUB_CCB *ccb)
{
    std::memset(g_scratch, 0, sizeof g_scratch);
    return entry(ccb, scratch_arg<A>()...);
}

using Caller = int (*)(T_ZUB_CCB *);
#define CIL_OP(name, ...) [](T_ZUB_CCB *c) { return call_with_scratch(&ZUB_Cil##name, c); },
const Caller kCallers[op_count] = {
#include "zub/zubjova_ops.def"
};

T_ZUB_CCB fresh_block(uint32_t revision)
{
    T_ZUB_CCB b{};
    b.array_revision = revision;
    return b;
}

bool is(zub::cil::Frame f, zub::cil::Frame g) { return f == g; }

} // namespace

// ---- interface choice ------------------------------------------------------------------------------

TEST(JovaUseInterface, CilIfAgainstCallerKind)
{
    struct Case {
        const char *cil_if;
        int kind;
        int result;
        int32_t choice;
        uint32_t mask;
    } cases[] = {
        {nullptr, 2, 1, 0x7fffffff, 5},  {nullptr, 0, 1, 0x7fffffff, 5},
        {"CIM", 2, 3, 2, 2},             {"CIM", 0, 1, 0x7fffffff, 5},
        {"CIMOM", 2, 3, 2, 2},           {"TAMB", 2, 1, 1, 1},
        {"TAMBCLI", 0, 1, 1, 1},         {"SECCLI", 2, 1, 4, 4},
        {"SECCLI_X", 0, 1, 4, 4},        {"tamb", 2, 1, 0x7fffffff, 5},
        {"seccli", 0, 1, 0x7fffffff, 5}, {"cim", 2, 1, 0x7fffffff, 5},
        {"SEC", 2, 1, 0x7fffffff, 5},
    };
    for (const Case &c : cases) {
        CilIf env(c.cil_if);
        T_ZUB_CCB b{};
        SCOPED_TRACE(std::string(c.cil_if ? c.cil_if : "(unset)") + " kind " + std::to_string(c.kind));
        EXPECT_EQ(jovaUseInterface(&b, c.kind), c.result);
        EXPECT_EQ(b.interface_choice, c.choice);
        EXPECT_EQ(b.interface_mask, c.mask);
    }
}

TEST(JovaUseInterface, FirstCallSettlesTheBlock)
{
    CilIf env("CIM");
    T_ZUB_CCB provider{};
    EXPECT_EQ(jovaUseInterface(&provider, 2), 3);
    EXPECT_EQ(jovaUseInterface(&provider, 0), 3); // kind 0 does not undo it
    T_ZUB_CCB cli{};
    EXPECT_EQ(jovaUseInterface(&cli, 0), 1);
    EXPECT_EQ(jovaUseInterface(&cli, 2), 1); // settled on the CLIs for good
    EXPECT_EQ(cli.interface_choice, 0x7fffffff);
}

TEST(JovaUseInterface, VersionTextFollowsTheMask)
{
    CilIf env(nullptr);
    char classic[] = "7.33.1", secure[] = "7.33.2";
    T_ZUB_CCB b{};
    b.classic_cli_version = classic;
    b.secure_cli_version = secure;
    jovaUseInterface(&b, 2);
    EXPECT_EQ(b.cli_version, secure);
    b.interface_mask = ZUB_CIL_MASK_CLASSIC; // the agent fallback's mask
    jovaUseInterface(&b, 2);
    EXPECT_EQ(b.cli_version, classic);
    // A chosen CLI is asserted again on every call.
    b.interface_choice = ZUB_CIL_IF_SECURE;
    b.interface_mask = ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_PROVIDER;
    jovaUseInterface(&b, 2);
    EXPECT_EQ(b.interface_mask, ZUB_CIL_MASK_SECURE);
    EXPECT_EQ(b.cli_version, secure);
    // Without the secure text the version in use stays.
    b.secure_cli_version = nullptr;
    b.cli_version = classic;
    jovaUseInterface(&b, 2);
    EXPECT_EQ(b.cli_version, classic);
}

// ---- the registry ------------------------------------------------------------------------------------

TEST(Registry, EveryGateAtItsThreshold)
{
    CilIf env(nullptr);
    int gated = 0;
    for (int i = 0; i < op_count; ++i) {
        const zub::cil::OpInfo &op = kOps[i];
        if (op.from == 0 && op.below == 0)
            continue;
        ++gated;
        SCOPED_TRACE(op.name);
        NaFake fake;
        const uint32_t edge = op.from != 0 ? op.from : op.below;
        const uint32_t closed = op.from != 0 ? edge - 1 : edge;
        const uint32_t open = op.from != 0 ? edge : edge - 1;
        T_ZUB_CCB shut = fresh_block(closed);
        EXPECT_EQ(kCallers[i](&shut), ZUB_CIL_RC_NOT_SUPPORTED);
        EXPECT_TRUE(fake.calls().empty());
        T_ZUB_CCB runs = fresh_block(open);
        EXPECT_EQ(kCallers[i](&runs), 0);
        ASSERT_EQ(fake.calls().size(), 1u);
        EXPECT_EQ(fake.calls()[0].stem, op.stem);
    }
    EXPECT_EQ(gated, 29);
}

TEST(Registry, ProviderChoiceAgainstInterfaceKind)
{
    CilIf env("CIM");
    using zub::cil::Frame;
    int kind0 = 0;
    for (int i = 0; i < op_count; ++i) {
        const zub::cil::OpInfo &op = kOps[i];
        SCOPED_TRACE(op.name);
        NaFake fake;
        T_ZUB_CCB b = fresh_block(op.from);
        const int rc = kCallers[i](&b);
        if (is(op.frame, Frame::FIXED)) {
            EXPECT_EQ(rc, ZUB_CIL_RC_NOT_SUPPORTED);
            EXPECT_EQ(b.interface_choice, 0); // the block is not touched
        } else if (std::string(op.name) == "DevAllInfo") {
            EXPECT_EQ(rc, -1);
        } else if (op.kind == 2 || is(op.frame, Frame::PROVIDER)) {
            EXPECT_EQ(rc, ZUB_CIL_RC_NOT_SUPPORTED);
            EXPECT_EQ(b.interface_choice, op.kind == 2 ? ZUB_CIL_IF_PROVIDER : ZUB_CIL_IF_DEFAULT);
            EXPECT_TRUE(fake.calls().empty());
        } else {
            ++kind0;
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(b.interface_choice, ZUB_CIL_IF_DEFAULT);
            EXPECT_EQ(fake.count(op.stem), 1);
        }
    }
    EXPECT_EQ(kind0, 26);
}

TEST(Registry, VariantStubsAnswerNotOffered)
{
    using zub::cil::kCmStubs;
    using zub::cil::kOtStubs;
    ASSERT_EQ(zub::cil::kCmStubCount, 232);
    ASSERT_EQ(zub::cil::kOtStubCount, 202);
    EXPECT_STREQ(kCmStubs[0].stem, "PelvikActivate");
    EXPECT_STREQ(kCmStubs[231].stem, "SnapSessionStat");
    EXPECT_STREQ(kOtStubs[201].stem, "GetPcardDetails");
    const std::set<std::string> not_available = {"ShutDown", "ClearLunCache", "CacheCardInitialize"};
    std::set<std::string> seen;
    T_ZUB_CCB b{};
    for (int i = 0; i < zub::cil::kCmStubCount; ++i) {
        SCOPED_TRACE(kCmStubs[i].stem);
        EXPECT_TRUE(seen.insert(kCmStubs[i].stem).second);
        const int want = not_available.count(kCmStubs[i].stem) ? -16016 : -135;
        EXPECT_EQ(kCmStubs[i].fn(nullptr, nullptr, 0), want);
        EXPECT_EQ(kCmStubs[i].fn(&b), want);
    }
    seen.clear();
    for (int i = 0; i < zub::cil::kOtStubCount; ++i) {
        SCOPED_TRACE(kOtStubs[i].stem);
        EXPECT_TRUE(seen.insert(kOtStubs[i].stem).second);
        EXPECT_EQ(kOtStubs[i].fn(nullptr, nullptr, nullptr, 7), -135);
    }
    EXPECT_EQ(b.interface_choice, 0);
    EXPECT_EQ(ZUB_CilShutDown_cm(nullptr), -16016);
    EXPECT_EQ(ZUB_CilReboot_cm(nullptr), -135);
    EXPECT_EQ(ZUB_debugmsg(nullptr), 0);
}

// ---- special frames ----------------------------------------------------------------------------------

namespace {

void agent_records(void *p, int n, const char *agent_revision)
{
    auto *a = static_cast<T_ZUB_CIL_AGENT *>(p);
    for (int i = 0; i < n; ++i) {
        std::strncpy(a[i].agent_revision, agent_revision, sizeof a[i].agent_revision);
        a[i].model_text = static_cast<char *>(std::calloc(1, 8));
    }
}

void free_agents(void *p, int n)
{
    auto *a = static_cast<T_ZUB_CIL_AGENT *>(p);
    for (int i = 0; i < n; ++i)
        std::free(a[i].model_text);
    std::free(p);
}

} // namespace

TEST(SpecialFrames, AgentFallbackToTheClassicCli)
{
    struct Case {
        const char *cil_if;
        int first;
        int second;            // 1: the classic run hands out records
        const char *agent_rev; // of those records
        int result;
        int runs;
        bool records_out;
    } cases[] = {
        {nullptr, -16340, -5, nullptr, -5, 2, false},
        {nullptr, -16016, 1, "7.33.0", 0, 2, true},
        {nullptr, -16017, 1, "6.23.9", 0, 2, true},
        {nullptr, -16017, 1, "6.24.0", -16017, 2, false},
        {nullptr, -16017, -16340, nullptr, -16017, 2, false},
        {nullptr, -16027, 0, nullptr, -16027, 1, false},
        {"SECCLI", -16017, 0, nullptr, -16017, 1, false},
        {"TAMB", -16340, 0, nullptr, -16340, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second) + " " +
                     (c.cil_if ? c.cil_if : ""));
        CilIf env(c.cil_if);
        NaFake fake;
        fake.answer("GetAgent", c.first);
        NaScript second;
        if (c.second == 1) {
            second.count = 2;
            second.size = sizeof(T_ZUB_CIL_AGENT);
            const char *r = c.agent_rev;
            second.fill = [r](void *p, int n) { agent_records(p, n, r); };
        } else {
            second.rc = c.second;
        }
        fake.script("GetAgent", second);
        T_ZUB_CCB b{};
        void *records = nullptr;
        int32_t count = -1;
        EXPECT_EQ(ZUB_CilGetAgent(&b, &records, &count, 0), c.result);
        ASSERT_EQ(fake.count("GetAgent"), c.runs);
        if (c.runs == 2) {
            EXPECT_EQ(fake.calls()[0].mask, 5u);
            EXPECT_EQ(fake.calls()[1].mask, ZUB_CIL_MASK_CLASSIC); // for good
            EXPECT_EQ(b.interface_mask, ZUB_CIL_MASK_CLASSIC);
        }
        if (c.records_out) {
            ASSERT_NE(records, nullptr);
            EXPECT_EQ(count, 2);
            free_agents(records, count);
        } else if (c.second == 1) {
            EXPECT_EQ(records, nullptr); // released (LSan watches)
            EXPECT_EQ(count, 0);
        }
    }
}

TEST(SpecialFrames, StatisticsShortcutOnTheSecureCli)
{
    struct Case {
        const char *cil_if;
        uint32_t flags;
        bool runs;
    } cases[] = {{nullptr, 1, false}, {nullptr, 2, false}, {nullptr, 4, true}, {"TAMB", 1, true}, {"SECCLI", 3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + (c.cil_if ? c.cil_if : ""));
        CilIf env(c.cil_if);
        NaFake fake;
        T_ZUB_CCB b{};
        void *records = &b;
        int32_t count = 9;
        EXPECT_EQ(ZUB_CilLunStat(&b, &records, &count, c.flags, 77), 0);
        T_ZUB_CCB d{};
        void *disks = &d;
        int32_t disk_count = 9;
        EXPECT_EQ(ZUB_CilDiskStat(&d, &disks, &disk_count, c.flags), 0);
        if (!c.runs) {
            EXPECT_TRUE(fake.calls().empty());
            EXPECT_EQ(records, nullptr);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(disks, nullptr);
            EXPECT_EQ(disk_count, 0);
            continue;
        }
        ASSERT_EQ(fake.calls().size(), 2u);
        // The flags are not passed on; the LUN variant gets the argument after them.
        EXPECT_EQ(fake.calls()[0].stem, "LunStat");
        ASSERT_EQ(fake.calls()[0].args.size(), 3u);
        EXPECT_EQ(fake.calls()[0].args[2], 77u);
        EXPECT_EQ(fake.calls()[1].stem, "DiskStat");
        EXPECT_EQ(fake.calls()[1].args.size(), 2u);
    }
}

TEST(SpecialFrames, SecurityAddWithForce)
{
    struct Case {
        uint8_t force;
        int add, remove, add_again;
        int result;
        std::vector<std::string> runs;
    } cases[] = {
        {1, -16452, 0, 0, 0, {"SecurityAddPassword", "SecurityRmPassword", "SecurityAddPassword"}},
        {1, -16452, 0, -16027, -16027, {"SecurityAddPassword", "SecurityRmPassword", "SecurityAddPassword"}},
        {1, -16452, -16340, 0, -16340, {"SecurityAddPassword", "SecurityRmPassword"}},
        {0, -16452, 0, 0, -16452, {"SecurityAddPassword"}},
        {1, -16017, 0, 0, -16017, {"SecurityAddPassword"}},
    };
    CilIf env("CIM"); // interface kind 0: the CLI all the same
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.force) + " " + std::to_string(c.add) + " " + std::to_string(c.remove));
        NaFake fake;
        fake.answer("SecurityAddPassword", c.add);
        fake.answer("SecurityRmPassword", c.remove);
        fake.answer("SecurityAddPassword", c.add_again);
        T_ZUB_CCB b{};
        EXPECT_EQ(ZUB_CilSecurityAddPassword(&b, c.force), c.result);
        ASSERT_EQ(fake.calls().size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i)
            EXPECT_EQ(fake.calls()[i].stem, c.runs[i]);
        EXPECT_EQ(fake.calls()[0].args[0], c.force);
        if (c.runs.size() == 3) {
            EXPECT_EQ(fake.calls()[2].args[0], 0u); // added again without force
        }
    }
}

TEST(SpecialFrames, CacheVariantsSwitchAt7_33)
{
    CilIf env(nullptr);
    T_ZUB_CIL_CACHE_INFO change{};
    change.spa_write_cache_state = 1;
    change.spb_write_cache_state = 2;
    change.sp_write_cache_state = 3;
    struct Case {
        uint32_t revision;
        const char *change_stem, *info_stem;
    } cases[] = {{rev(7, 32, 255), "CacheChange", "CacheInfo"}, {rev(7, 33, 0), "SpCacheChange", "SpCacheInfo"},
                 {rev(8, 0, 0), "SpCacheChange", "SpCacheInfo"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.revision);
        NaFake fake;
        T_ZUB_CCB b = fresh_block(c.revision);
        void *info = nullptr;
        EXPECT_EQ(ZUB_CilCacheChange(&b, &change), 0);
        EXPECT_EQ(ZUB_CilCacheInfo(&b, &info), 0);
        ASSERT_EQ(fake.calls().size(), 2u);
        EXPECT_EQ(fake.calls()[0].stem, c.change_stem);
        EXPECT_EQ(fake.calls()[1].stem, c.info_stem);
        if (std::string(c.change_stem) == "SpCacheChange") {
            EXPECT_EQ(fake.calls()[0].args[0], 1u); // the SP write-cache setting alone
        } else {
            EXPECT_EQ(NaFake::to_ptr(fake.calls()[0].args[0]), &change);
        }
    }
}

TEST(SpecialFrames, SnapshotCacheListingByCliAndRevision)
{
    CilIf env("TAMB");
    struct Case {
        const char *cli;
        uint32_t revision;
        const char *stem;
    } cases[] = {
        {"6.16.0", rev(6, 24, 0), "SnapListCache"},       {"6.17.0", rev(6, 24, 0), "ReservedLunPoolList"},
        {"6.17.0", rev(6, 24, 9), "ReservedLunPoolList"}, {"6.17.0", rev(6, 23, 255), "SnapListCache"},
        {"7.0.0", rev(7, 33, 0), "ReservedLunPoolList"},  {nullptr, rev(7, 33, 0), "SnapListCache"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cli ? c.cli : "(none)") + " " + std::to_string(c.revision));
        NaFake fake;
        T_ZUB_CCB b = fresh_block(c.revision);
        std::string cli = c.cli ? c.cli : "";
        b.classic_cli_version = c.cli ? &cli[0] : nullptr;
        void *records = nullptr;
        int32_t count = 0;
        EXPECT_EQ(ZUB_CilSnapListCache(&b, &records, &count), 0);
        ASSERT_EQ(fake.calls().size(), 1u);
        EXPECT_EQ(fake.calls()[0].stem, c.stem);
    }
}

TEST(SpecialFrames, ThinQueriesRetiredFrom7_30)
{
    CilIf env(nullptr);
    struct Case {
        uint32_t revision;
        int result;
        bool runs;
    } cases[] = {{rev(6, 28, 9), -135, false},
                 {rev(6, 28, 10), 0, true},
                 {rev(7, 29, 255), 0, true},
                 {rev(7, 30, 0), -16895, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.revision);
        NaFake fake;
        T_ZUB_CCB b = fresh_block(c.revision);
        void *record = nullptr, *records = nullptr;
        int32_t count = 0;
        EXPECT_EQ(ZUB_CilThinInfo(&b, &record), c.result);
        EXPECT_EQ(ZUB_CilThinlunList(&b, nullptr, 0, 0, &records, &count), c.result);
        EXPECT_EQ(fake.calls().size(), c.runs ? 2u : 0u);
    }
    // The pool-LUN list is not retired.
    NaFake fake;
    T_ZUB_CCB b = fresh_block(rev(7, 30, 0));
    void *records = nullptr;
    int32_t count = 0;
    EXPECT_EQ(ZUB_CilPoollunList(&b, nullptr, 0, 0, &records, &count, 0, 0), 0);
    EXPECT_EQ(fake.count("PoollunList"), 1);
}

TEST(SpecialFrames, PoolLunStatGateBeforeTheChoice)
{
    CilIf env("CIM");
    NaFake fake;
    T_ZUB_CCB low = fresh_block(rev(6, 28, 9));
    void *records = &low;
    int32_t count = 5;
    EXPECT_EQ(ZUB_CilPoolLunStat(&low, &records, &count), -135);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(low.interface_choice, 0); // no choice made below the gate
    T_ZUB_CCB high = fresh_block(rev(6, 28, 10));
    EXPECT_EQ(ZUB_CilPoolLunStat(&high, &records, &count), -135);
    EXPECT_EQ(high.interface_choice, ZUB_CIL_IF_PROVIDER);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(SpecialFrames, DomainLiteOnlyThroughTheSecureCli)
{
    struct Case {
        const char *cil_if;
        uint32_t revision;
        int result;
    } cases[] = {{nullptr, rev(6, 19, 0), 0},
                 {"SECCLI", rev(6, 19, 0), 0},
                 {"SECCLI", rev(6, 18, 255), -135},
                 {"TAMB", rev(7, 33, 0), -135}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cil_if ? c.cil_if : "") + std::to_string(c.revision));
        CilIf env(c.cil_if);
        NaFake fake;
        T_ZUB_CCB b = fresh_block(c.revision);
        void *record = nullptr;
        EXPECT_EQ(ZUB_CilGetDomainLite(&b, &record), c.result);
        EXPECT_EQ(fake.count("GetDomainLite"), c.result == 0 ? 1 : 0);
    }
}

TEST(SpecialFrames, DevAllInfoRunsNothing)
{
    struct Case {
        const char *cil_if;
        int32_t mode;
        int result;
        int32_t choice;
    } cases[] = {{nullptr, 0, -1, 0}, {nullptr, 1, -135, 0x7fffffff}, {"CIM", 1, -1, 2}, {nullptr, 2, -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        CilIf env(c.cil_if);
        NaFake fake;
        T_ZUB_CCB b{};
        b.cache_mode = c.mode;
        EXPECT_EQ(ZUB_CilDevAllInfo(&b, 1, 1, 1, 1), c.result);
        EXPECT_EQ(b.interface_choice, c.choice);
        EXPECT_TRUE(fake.calls().empty());
    }
}

TEST(SpecialFrames, RaidGroupLegalTypeFilter)
{
    CilIf env(nullptr);
    struct Case {
        int32_t model;
        uint32_t revision;
        uint32_t attributes;
        std::vector<uint32_t> types, kept;
    } cases[] = {
        {20, rev(6, 19, 3), 0x4, {1, 2, 9, 6, 7}, {2, 6}},
        {28, rev(6, 19, 0), 0x100, {8, 3}, {8}},
        {22, rev(6, 19, 0), 0x4, {0, 1, 3}, {}},
        {21, rev(6, 19, 0), 0x4, {1, 2, 9, 6, 7}, {1, 2, 9, 6, 7}},
        {20, rev(6, 20, 0), 0x4, {1, 2, 9, 6, 7}, {1, 2, 9, 6, 7}},
        {20, rev(6, 19, 0), 0x1, {1, 2, 9, 6, 7}, {1, 2, 9, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.revision));
        NaFake fake;
        NaScript s;
        s.count = 1;
        s.size = sizeof(T_ZUB_CIL_RG);
        std::vector<uint32_t> types = c.types;
        s.fill = [types](void *p, int) {
            auto *g = static_cast<T_ZUB_CIL_RG *>(p);
            g->legal_raid_types = static_cast<uint32_t *>(std::calloc(types.size() + 1, sizeof(uint32_t)));
            std::copy(types.begin(), types.end(), g->legal_raid_types);
            g->legal_raid_type_count = static_cast<uint32_t>(types.size());
        };
        fake.script("RgBasic", s);
        T_ZUB_CCB b = fresh_block(c.revision);
        b.model = c.model;
        void *records = nullptr;
        int32_t count = 0;
        ASSERT_EQ(ZUB_CilRgBasic(&b, nullptr, 0, c.attributes, &records, &count), 0);
        auto *g = static_cast<T_ZUB_CIL_RG *>(records);
        ASSERT_NE(g, nullptr);
        std::vector<uint32_t> got(g->legal_raid_types, g->legal_raid_types + g->legal_raid_type_count);
        EXPECT_EQ(got, c.kept);
        std::free(g->legal_raid_types);
        std::free(g);
    }
}
