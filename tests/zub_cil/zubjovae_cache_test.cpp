// zubjovae_cache_test.cpp - the per-operation result cache: fill, replay,
// per-SP slots, the array-wide listings of 6.24.0, the value queries and
// the typed, card and asset slots; and the both-SP session statistics.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cil_na_fake.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

using inqsupport::NaFake;
using inqsupport::NaScript;

namespace {

constexpr uint32_t rev(uint32_t a, uint32_t b, uint32_t c) { return a << 16 | b << 8 | c; }

// A block with a cache whose every slot reads empty, as callers prepare it.
struct Cached {
    T_ZUB_CCB ccb{};
    std::unique_ptr<T_ZUB_CIL_CACHE> cache{new T_ZUB_CIL_CACHE{}};
    explicit Cached(int mode, uint32_t revision = rev(7, 33, 0))
    {
        ::unsetenv("CIL_IF");
        // Every slot begins with its result word; the rest of each slot is
        // zero, so the words that read -16000 are exactly those set here.
        set_empty(cache.get());
        ccb.cache = cache.get();
        ccb.cache_mode = mode;
        ccb.array_revision = revision;
    }
    static void set_empty(T_ZUB_CIL_CACHE *c)
    {
        for (T_ZUB_CIL_SLOT_LIST *s : {&c->luns, &c->agent[0], &c->agent[1], &c->snap_sessions[0], &c->snap_sessions[1],
                                       &c->copy_sessions[0], &c->copy_sessions[1], &c->mirrors_12, &c->mirrors_3})
            s->result = ZUB_CIL_RC_EMPTY_SLOT;
        c->array_assets[0].result = c->array_assets[1].result = ZUB_CIL_RC_EMPTY_SLOT;
        c->card_assets[0].result = c->card_assets[1].result = ZUB_CIL_RC_EMPTY_SLOT;
        c->sp_assets[0].result = c->sp_assets[1].result = ZUB_CIL_RC_EMPTY_SLOT;
        c->stat_check[0].result = c->stat_check[1].result = ZUB_CIL_RC_EMPTY_SLOT;
        c->sp_serial[0].result = c->sp_serial[1].result = ZUB_CIL_RC_EMPTY_SLOT;
        c->array_name.result = ZUB_CIL_RC_EMPTY_SLOT;
    }
};

NaScript records(int count, size_t size, int rc = 0)
{
    NaScript s;
    s.rc = rc;
    s.count = count;
    s.size = size;
    return s;
}

NaScript failing(int rc)
{
    NaScript s;
    s.rc = rc;
    return s;
}

int lun_basic(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    return ZUB_CilLunBasic(ccb, nullptr, 0, 0, 0, records, count, 0);
}

} // namespace

TEST(ResultCache, FillThenReplayOnce)
{
    NaFake fake;
    fake.script("LunBasic", records(3, sizeof(T_ZUB_CIL_LUN)));
    Cached b(1);
    void *filled = nullptr;
    int32_t filled_count = 0;
    ASSERT_EQ(lun_basic(&b.ccb, &filled, &filled_count), 0);
    // Fill hands out the slot's own pointer, which stays in the slot.
    EXPECT_NE(filled, nullptr);
    EXPECT_EQ(filled, b.cache->luns.data);
    EXPECT_EQ(filled_count, 3);
    EXPECT_EQ(b.cache->luns.result, 0);

    b.ccb.cache_mode = 2;
    void *replayed = nullptr;
    int32_t replayed_count = 0;
    EXPECT_EQ(lun_basic(&b.ccb, &replayed, &replayed_count), 0);
    EXPECT_EQ(replayed, filled);
    EXPECT_EQ(replayed_count, 3);
    EXPECT_EQ(b.cache->luns.result, -16000);
    EXPECT_EQ(b.cache->luns.data, nullptr);

    void *again = &b;
    int32_t again_count = 7;
    EXPECT_EQ(lun_basic(&b.ccb, &again, &again_count), -16000);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(again_count, 0);
    EXPECT_EQ(fake.count("LunBasic"), 1);
    std::free(replayed);
}

TEST(ResultCache, FailureIsStoredAndHandedOutOnce)
{
    NaFake fake;
    fake.script("LunBasic", failing(-16027));
    Cached b(1);
    void *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(lun_basic(&b.ccb, &r, &n), -16027);
    b.ccb.cache_mode = 2;
    EXPECT_EQ(lun_basic(&b.ccb, &r, &n), -16027);
    EXPECT_EQ(lun_basic(&b.ccb, &r, &n), -16000);
    // Another mode hands out the slot as it is; the cache off runs the CLI.
    b.ccb.cache_mode = 5;
    EXPECT_EQ(lun_basic(&b.ccb, &r, &n), -16000);
    b.ccb.cache_mode = 0;
    EXPECT_EQ(lun_basic(&b.ccb, &r, &n), 0);
    EXPECT_EQ(fake.count("LunBasic"), 2);
}

TEST(ResultCache, PerSpSlotsAndAnSpOutsideBoth)
{
    NaFake fake;
    fake.script("GetAgent", records(1, sizeof(T_ZUB_CIL_AGENT)));
    fake.script("GetAgent", records(2, sizeof(T_ZUB_CIL_AGENT)));
    Cached b(1);
    void *a = nullptr, *bb = nullptr;
    int32_t na = 0, nb = 0;
    b.ccb.sp_index = 0;
    ASSERT_EQ(ZUB_CilGetAgent(&b.ccb, &a, &na, 0), 0);
    b.ccb.sp_index = 1;
    ASSERT_EQ(ZUB_CilGetAgent(&b.ccb, &bb, &nb, 0), 0);
    EXPECT_EQ(b.cache->agent[0].data, a);
    EXPECT_EQ(b.cache->agent[0].count, 1);
    EXPECT_EQ(b.cache->agent[1].data, bb);
    EXPECT_EQ(b.cache->agent[1].count, 2);
    EXPECT_EQ(b.cache->agent[1].sp_index, 1);
    // Both SPs have no slot of their own.
    b.ccb.sp_index = 2;
    void *c = nullptr;
    int32_t nc = 0;
    EXPECT_EQ(ZUB_CilGetAgent(&b.ccb, &c, &nc, 0), -112);
    EXPECT_EQ(fake.count("GetAgent"), 2);
    std::free(a);
    std::free(bb);
}

TEST(ArrayWideListing, WithoutTheCache)
{
    struct Case {
        uint32_t revision;
        int rc_a, rc_b;             // the CLI's answers for SP A, then SP B
        int result_a, result_b;     // what the two calls answer
        int runs;                   // CLI runs in all
    } cases[] = {
        {rev(6, 24, 0), 0, 0, 0, 0, 1},                    // delivered by A: B not asked
        {rev(6, 24, 0), -16027, -16340, 0, -16340, 2},     // A fails first (0), then B's failure
        {rev(6, 24, 0), -16027, 0, 0, 0, 2},               // left to B, which answers
        {rev(6, 23, 255), 0, 0, 0, 0, 2},                  // per SP below 6.24.0
        {rev(6, 23, 255), -16027, -16340, -16027, -16340, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.revision) + " " + std::to_string(c.rc_a) + " " + std::to_string(c.rc_b));
        NaFake fake;
        fake.script("SnapListSessions", c.rc_a == 0 ? records(1, 8) : failing(c.rc_a));
        fake.script("SnapListSessions", c.rc_b == 0 ? records(1, 8) : failing(c.rc_b));
        Cached b(0, c.revision);
        b.ccb.cache = nullptr;
        void *r = nullptr;
        int32_t n = 0;
        b.ccb.sp_index = 0;
        EXPECT_EQ(ZUB_CilSnapListSessions(&b.ccb, &r, &n), c.result_a);
        std::free(r);
        r = &b;
        n = 5;
        b.ccb.sp_index = 1;
        EXPECT_EQ(ZUB_CilSnapListSessions(&b.ccb, &r, &n), c.result_b);
        if (c.runs == 1) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(n, 0);
        }
        if (c.result_b == 0 && c.runs == 2 && c.rc_b == 0)
            std::free(r);
        EXPECT_EQ(fake.count("SnapListSessions"), c.runs);
    }
}

TEST(ArrayWideListing, CopyFlagsSwapTheSps)
{
    NaFake fake;
    Cached b(0, rev(6, 24, 0));
    b.ccb.cache = nullptr;
    b.ccb.sp_index = 0;
    void *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(ZUB_CilFerlinGetCopyInfo(&b.ccb, 1, &r, &n), 0);
    EXPECT_EQ(b.ccb.requested[0], 0u);
    EXPECT_EQ(b.ccb.requested[1], ZUB_CIL_WIDE_COPY_SESSIONS);
    EXPECT_EQ(b.ccb.delivered[1], ZUB_CIL_WIDE_COPY_SESSIONS);
    // Asked for SP B without the swap: already delivered there.
    b.ccb.sp_index = 0;
    EXPECT_EQ(ZUB_CilFerlinGetCopyInfo(&b.ccb, 0, &r, &n), 0);
    EXPECT_EQ(fake.count("FerlinGetCopyInfo"), 1);
    b.ccb.sp_index = 2;
    EXPECT_EQ(ZUB_CilFerlinGetDestInfo(&b.ccb, 0, &r, &n), -112);
}

TEST(ArrayWideListing, ReplayTakesTheSlotThatSucceeded)
{
    NaFake fake;
    Cached b(2, rev(6, 24, 0));
    void *records_b = std::calloc(2, 8);
    b.cache->snap_sessions[0].result = -16027;
    b.cache->snap_sessions[1] = {0, 1, records_b, 2};
    b.ccb.sp_index = 0;
    void *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(ZUB_CilSnapListSessions(&b.ccb, &r, &n), 0);
    EXPECT_EQ(r, records_b);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(b.ccb.delivered[1], ZUB_CIL_WIDE_SNAP_SESSIONS);
    EXPECT_EQ(b.cache->snap_sessions[1].data, nullptr);
    // Delivered once for the array.
    b.ccb.sp_index = 1;
    void *again = &b;
    EXPECT_EQ(ZUB_CilSnapListSessions(&b.ccb, &again, &n), 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(fake.calls().empty());
    std::free(records_b);

    // Neither slot succeeded: this SP's result, the outputs untouched.
    Cached c(2, rev(6, 24, 0));
    c.cache->snap_sessions[0].result = -16027;
    c.cache->snap_sessions[1].result = -16340;
    c.ccb.sp_index = 1;
    void *untouched = &c;
    EXPECT_EQ(ZUB_CilSnapListSessions(&c.ccb, &untouched, &n), -16340);
    EXPECT_EQ(untouched, &c);
}

TEST(ArrayWideListing, FillSkipsWhatTheOtherSpHolds)
{
    NaFake fake;
    Cached b(1, rev(6, 24, 0));
    b.cache->snap_sessions[0].result = 0; // SP A filled already
    b.ccb.sp_index = 1;
    void *r = &b;
    int32_t n = 3;
    EXPECT_EQ(ZUB_CilSnapListSessions(&b.ccb, &r, &n), -16000);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(ResultCache, MirrorSlotsByType)
{
    NaFake fake;
    Cached b(1);
    void *r = nullptr;
    int32_t n = 0;
    EXPECT_EQ(ZUB_CilMirrorList(&b.ccb, &r, &n, nullptr, nullptr, 4), -16004);
    EXPECT_EQ(ZUB_CilMirrorInfo(&b.ccb, &r, &n, 0), -16004);
    EXPECT_EQ(ZUB_CilMirrorGroupList(&b.ccb, &r, &n, nullptr, nullptr, &r, 1), -16004);
    EXPECT_TRUE(fake.calls().empty());
    fake.script("MirrorList", records(1, 8));
    fake.script("MirrorList", records(2, 8));
    ASSERT_EQ(ZUB_CilMirrorList(&b.ccb, &r, &n, nullptr, nullptr, 3), 0);
    EXPECT_EQ(b.cache->mirrors_3.data, r);
    ASSERT_EQ(ZUB_CilMirrorList(&b.ccb, &r, &n, nullptr, nullptr, 2), 0);
    EXPECT_EQ(b.cache->mirrors_12.data, r);
    EXPECT_EQ(b.cache->mirrors_12.count, 2);
    // The list of one mirror goes to the CLI variant and leaves the type's slot as it was.
    const uint8_t uid[16] = {0x60, 1};
    fake.script("MirrorList", records(1, 8));
    fake.script("MirrorList", records(1, 8));
    void *one = nullptr;
    ASSERT_EQ(ZUB_CilMirrorList(&b.ccb, &one, &n, "m1", nullptr, 2), 0);
    EXPECT_NE(one, b.cache->mirrors_12.data);
    std::free(one);
    ASSERT_EQ(ZUB_CilMirrorList(&b.ccb, &one, &n, nullptr, uid, 3), 0);
    EXPECT_NE(one, b.cache->mirrors_3.data);
    std::free(one);
    EXPECT_EQ(b.cache->mirrors_12.count, 2);
    EXPECT_EQ(fake.calls().back().args[3], reinterpret_cast<uint64_t>(uid));
    std::free(b.cache->mirrors_3.data);
    std::free(b.cache->mirrors_12.data);
    // With the cache off the type goes to the CLI unchecked.
    b.ccb.cache_mode = 0;
    EXPECT_EQ(ZUB_CilMirrorList(&b.ccb, &r, &n, nullptr, nullptr, 4), 0);
    EXPECT_EQ(fake.calls().back().args[4], 4u);
}

TEST(ResultCache, NameAndSerialCopyLengths)
{
    struct Case {
        bool serial;
        int length;
        size_t copied;
    } cases[] = {{false, 100, 64}, {false, 10, 10}, {true, 40, 31}, {true, 32, 32}, {true, 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.serial) + " " + std::to_string(c.length));
        NaFake fake;
        NaScript s;
        s.act = [](const std::vector<uint64_t> &args) {
            std::memset(NaFake::to_ptr(args[0]), 'N', static_cast<size_t>(args[1]));
        };
        fake.script(c.serial ? "GetSpSer" : "GetName", s);
        Cached b(1);
        char out[128];
        std::memset(out, '.', sizeof out);
        EXPECT_EQ(c.serial ? ZUB_CilGetSpSer(&b.ccb, out, c.length) : ZUB_CilGetName(&b.ccb, out, c.length), 0);
        EXPECT_EQ(std::string(out, c.copied), std::string(c.copied, 'N'));
        EXPECT_EQ(out[c.copied], '.');
    }
}

TEST(ResultCache, ValueQueries)
{
    NaFake fake;
    NaScript s;
    s.rc = 0;
    s.act = [](const std::vector<uint64_t> &args) { *static_cast<uint32_t *>(NaFake::to_ptr(args[0])) = 7; };
    fake.script("StatCheck", s);
    Cached b(1);
    b.ccb.sp_index = 1;
    uint32_t v = 0;
    EXPECT_EQ(ZUB_CilStatCheck(&b.ccb, &v), 0);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(b.cache->stat_check[1].value, 7u);
    b.ccb.cache_mode = 2; // replay keeps a value
    for (int i = 0; i < 2; ++i) {
        v = 0;
        EXPECT_EQ(ZUB_CilStatCheck(&b.ccb, &v), 0);
        EXPECT_EQ(v, 7u);
    }
    EXPECT_EQ(fake.count("StatCheck"), 1);
    // A NULL output is refused first, cache or not; the host-access state
    // takes one.
    EXPECT_EQ(ZUB_CilStatCheck(&b.ccb, nullptr), -16004);
    EXPECT_EQ(ZUB_CilGetJovaUid(nullptr, nullptr), -16004);
    EXPECT_EQ(ZUB_CilGetName(&b.ccb, nullptr, 64), -16004);
    EXPECT_EQ(ZUB_CilGetSpSer(&b.ccb, nullptr, 32), -16004);
    EXPECT_EQ(ZUB_CilUuidBaseGet(&b.ccb, nullptr), -16004);
    b.ccb.cache_mode = 0;
    EXPECT_EQ(ZUB_CilGatemondState(&b.ccb, nullptr), 0);
    EXPECT_EQ(fake.count("GatemondState"), 1);
}

TEST(ResultCache, CardsAndSpAssetsBySpArgument)
{
    NaFake fake;
    Cached b(1);
    fake.script("GetPcardDetails", records(1, 8));
    b.ccb.sp_index = 1;
    void *cards = nullptr;
    int32_t n = 0;
    ASSERT_EQ(ZUB_CilGetPcardDetails(&b.ccb, &cards, &n, 0), 0);
    EXPECT_EQ(b.cache->card_assets[1].data, cards); // filled for the SP addressed
    b.ccb.cache_mode = 2;
    b.ccb.sp_index = 0;
    void *out = nullptr;
    EXPECT_EQ(ZUB_CilGetPcardDetails(&b.ccb, &out, &n, 1), 0);
    EXPECT_EQ(out, cards);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ZUB_CilGetPcardDetails(&b.ccb, &out, &n, 3), -112);
    std::free(cards);

    Cached s(1);
    s.ccb.sp_index = 1;
    void *resume = nullptr;
    EXPECT_EQ(ZUB_CilSpLoadAssetInfo(&s.ccb, &resume, 0), 0);
    ASSERT_EQ(fake.count("SpLoadAssetInfo"), 1);
    EXPECT_EQ(fake.calls().back().args[1], 1u); // sp_index in place of the SP argument
}

TEST(ResultCache, AssetsHandOutBothArrays)
{
    NaFake fake;
    NaScript s = records(2, 8);
    s.second = true;
    fake.script("GetArrayAssets", s);
    Cached b(1);
    void *enclosures = nullptr, *env = nullptr;
    int32_t n = 0;
    ASSERT_EQ(ZUB_CilGetArrayAssets(&b.ccb, 0, &enclosures, &n, &env), 0);
    EXPECT_EQ(b.cache->array_assets[0].second, env);
    b.ccb.cache_mode = 2;
    void *e2 = nullptr, *env2 = nullptr;
    EXPECT_EQ(ZUB_CilGetArrayAssets(&b.ccb, 0, &e2, &n, &env2), 0);
    EXPECT_EQ(e2, enclosures);
    EXPECT_EQ(env2, env);
    EXPECT_EQ(b.cache->array_assets[0].result, -16000);
    EXPECT_EQ(b.cache->array_assets[0].data, nullptr);
    EXPECT_EQ(b.cache->array_assets[0].second, nullptr);
    std::free(e2);
    std::free(env2);
}

// ---- both-SP session statistics ------------------------------------------------------------------

namespace {

struct Session {
    const char *name;
    uint64_t base;
};

NaScript sessions(std::vector<Session> list)
{
    NaScript s = records(static_cast<int>(list.size()), sizeof(T_ZUB_CIL_SNAP_SESSION_STAT));
    s.fill = [list](void *p, int) {
        auto *r = static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(p);
        for (size_t i = 0; i < list.size(); ++i) {
            std::strncpy(r[i].name, list[i].name, sizeof r[i].name - 1);
            uint64_t *counters = &r[i].cache_pool_reads;
            for (int k = 0; k < 7; ++k)
                counters[k] = list[i].base + static_cast<uint64_t>(k);
        }
    };
    return s;
}

struct BothSps {
    T_ZUB_CCB ccb{};
    char a[8] = "spa", b[8] = "spb";
    explicit BothSps(uint32_t revision, bool with_a = true, bool with_b = true)
    {
        ::unsetenv("CIL_IF");
        ccb.array_revision = revision;
        ccb.sp_index = 2;
        ccb.sp_addresses[0] = with_a ? a : nullptr;
        ccb.sp_addresses[1] = with_b ? b : nullptr;
    }
};

} // namespace

TEST(SnapSessionStat, MergesBothSpsBelow6_24)
{
    NaFake fake;
    fake.script("SnapSessionStat", sessions({{"s1", 100}, {"s2", 200}}));
    fake.script("SnapSessionStat", sessions({{"s2", 1000}, {"s3", 3000}}));
    BothSps both(rev(6, 23, 9));
    void *out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(ZUB_CilSnapSessionStat(&both.ccb, &out, &n), 0);
    ASSERT_EQ(n, 3);
    auto *r = static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(out);
    EXPECT_STREQ(r[0].name, "s1");
    EXPECT_EQ(r[0].cache_pool_reads, 100u);
    EXPECT_STREQ(r[1].name, "s2");
    EXPECT_EQ(r[1].cache_pool_reads, 1200u); // 200 + 1000
    EXPECT_EQ(r[1].further, 1212u);          // 206 + 1006
    EXPECT_STREQ(r[2].name, "s3");
    EXPECT_EQ(r[2].target_reads, 3002u);
    ASSERT_EQ(fake.calls().size(), 2u);
    EXPECT_EQ(fake.calls()[0].sp_index, 0);
    EXPECT_EQ(fake.calls()[0].sp_address, both.a);
    EXPECT_EQ(fake.calls()[1].sp_index, 1);
    // The block is left on SP B.
    EXPECT_EQ(both.ccb.sp_index, 1);
    EXPECT_EQ(both.ccb.sp_address, both.b);
    std::free(out);
}

TEST(SnapSessionStat, ArrayWideFrom6_24)
{
    struct Case {
        int rc_a;
        int result;
        int runs;
        const char *first;
    } cases[] = {{-16027, 0, 2, "b1"}, {0, 0, 1, "a1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rc_a);
        NaFake fake;
        if (c.rc_a != 0) {
            NaScript fail = sessions({{"lost", 1}});
            fail.rc = c.rc_a; // a failing SP may leave records behind: released
            fake.script("SnapSessionStat", fail);
        } else {
            fake.script("SnapSessionStat", sessions({{"a1", 1}}));
        }
        fake.script("SnapSessionStat", sessions({{"b1", 2}, {"b2", 3}}));
        BothSps both(rev(6, 24, 0));
        void *out = nullptr;
        int32_t n = 0;
        ASSERT_EQ(ZUB_CilSnapSessionStat(&both.ccb, &out, &n), c.result);
        EXPECT_EQ(fake.count("SnapSessionStat"), c.runs);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(out)[0].name, c.first);
        EXPECT_EQ(n, c.runs == 2 ? 2 : 1);
        std::free(out);
    }
}

TEST(SnapSessionStat, FailuresAndNoAddresses)
{
    {
        NaFake fake;
        fake.script("SnapSessionStat", sessions({{"a1", 1}}));
        fake.script("SnapSessionStat", failing(-16340));
        BothSps both(rev(6, 23, 0));
        void *out = &both;
        int32_t n = 4;
        EXPECT_EQ(ZUB_CilSnapSessionStat(&both.ccb, &out, &n), -16340);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0);
    }
    {
        NaFake fake;
        fake.answer("SnapSessionStat", -16027);
        BothSps both(rev(6, 23, 0));
        void *out = &both;
        int32_t n = 4;
        EXPECT_EQ(ZUB_CilSnapSessionStat(&both.ccb, &out, &n), -16027);
        EXPECT_EQ(fake.count("SnapSessionStat"), 1); // A's failure ends it below 6.24.0
    }
    {
        NaFake fake;
        BothSps both(rev(6, 24, 0), false, false);
        void *out = &both;
        int32_t n = 4;
        EXPECT_EQ(ZUB_CilSnapSessionStat(&both.ccb, &out, &n), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0);
        EXPECT_TRUE(fake.calls().empty());
    }
    {
        // One SP addressed: its answer alone; a provider choice: -135.
        NaFake fake;
        BothSps one(rev(6, 24, 0));
        one.ccb.sp_index = 1;
        void *out = nullptr;
        int32_t n = 0;
        EXPECT_EQ(ZUB_CilSnapSessionStat(&one.ccb, &out, &n), 0);
        EXPECT_EQ(fake.count("SnapSessionStat"), 1);
        EXPECT_EQ(one.ccb.sp_address, nullptr);
        BothSps provider(rev(6, 24, 0));
        ::setenv("CIL_IF", "CIM", 1);
        EXPECT_EQ(ZUB_CilSnapSessionStat(&provider.ccb, &out, &n), -135);
        ::unsetenv("CIL_IF");
        EXPECT_EQ(fake.count("SnapSessionStat"), 1);
    }
}
