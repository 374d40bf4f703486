// The device load: its six listings started through the fake CLI, each
// answer parsed into its result-cache slot, the slots a revision leaves
// alone, failing starts and parses per slot, and the answer 0 throughout.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_listing_gen.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_metalun_internal.h"
#include "zubjova_poollun_internal.h"
#include "zubjovan_frame_internal.h"

#ifdef FAKECLI_PATH

namespace {

// Runs the whole device load against planted listings and checks what ends up in the six slots of
// the result cache. The fixture first fills the slots with recognisable placeholders and gives the
// fake CLI one rule per listing; a test then picks the array revision, and where needed a failing
// lock, before it calls ZUB_CilDevAllInfo_na. Slots that still hold the placeholder were not given
// new records, and TearDown relies on the same mark to decide what to free.
const char kThin[] = "LOGICAL UNIT NUMBER 20\nName:  thin 20\nThin Pool Name:  TP0\nRecovery State:  Required now\n";

// Used for comparison alone and never dereferenced; it must not reach one of the free functions.
void *const kEarlier = reinterpret_cast<void *>(0x5150);

// Read by fail_write while kFailingWrite is installed. Tests that install that table set this
// first, because the value stays in place from one test to the next.
int g_fail_group = -1;
// The write lock of one group fails (every group for -2).
int fail_write(T_ZUB_CCB *ccb, int lock_class)
{
    // The two comparisons bind tighter than the conditional, so a match on either gives -7 and
    // anything else takes the real lock.
    return lock_class == g_fail_group || g_fail_group == -2 ? -7 : write_lock(ccb, lock_class);
}
// Replaces the write lock alone; read locks and the unlock stay the real ones, so locks that were
// granted are released normally.
const zub::cil::LockOps kFailingWrite = {read_lock, fail_write, readwrite_unlock};

class DevLoad : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_CCB c;
    char version[16] = "7.33";
    uint32_t polled[2] = {0, 0};
    T_ZUB_CIL_CACHE *cache = nullptr;

    void SetUp() override
    {
        std::memset(&c, 0, sizeof c);
        fake.set_paths(&c);
        c.cli_version = version;
        c.sp_address = "10.0.0.1";
        c.model = 20;
        c.polled = polled;
        cache = static_cast<T_ZUB_CIL_CACHE *>(std::calloc(1, sizeof(T_ZUB_CIL_CACHE)));
        // Result -16000, SP index 9, the marker pointer and count 7. Each value differs from what
        // a load writes in these tests, so a change to any of the fields shows.
        for (T_ZUB_CIL_SLOT_LIST *s : slots())
            *s = T_ZUB_CIL_SLOT_LIST{-16000, 9, kEarlier, 7};
        c.cache = cache;
        ::unsetenv("TAMB_TIMEOUT");
        ::unsetenv("CIL_NO_MULTI_PARSE");
        inqsupport::init_library();
        zub::cil::install_metalun_job();
        zub::cil::install_poollun_job();
        // The children start in no fixed order, so the answers are tied to words of the command
        // and not to a sequence. Two listings get an error text, which puts failing parses beside
        // good ones in the same load. That one text ends as -16071 in the RAID-group slot and as
        // -16025 in the storage-pool slot.
        fake.set_rules(nlohmann::json::array({
            {{"program", "tambcli"}, {"has", {"metalun", "-list"}}, {"stdout", inqsupport::cil_metalun_block(2)}},
            {{"program", "tambcli"}, {"has", {"thinlun", "-list"}}, {"stdout", kThin}},
            {{"program", "tambcli"}, {"has", {"lun", "-list"}}, {"stdout", inqsupport::cil_poollun_listing(2)}},
            {{"program", "tambcli"}, {"has", {"getlun"}}, {"stdout", inqsupport::cil_lun_block(1)}},
            {{"program", "tambcli"}, {"has", {"getrg"}}, {"stdout", "Cannot access device\n"}},
            {{"program", "tambcli"}, {"has", {"storagepool", "-list"}}, {"stdout", "Cannot access device\n"}},
        }));
    }
    void TearDown() override
    {
        // The lock table outlives the fixture, so a test that installed kFailingWrite must not
        // leave it to the next one.
        zub::cil::set_lock_ops(nullptr);
        // What the load put in the slots; the earlier placeholders are not ours.
        T_ZUB_CIL_SLOT_LIST &l = cache->luns, &m = cache->metaluns, &r = cache->raid_groups;
        T_ZUB_CIL_SLOT_LIST &t = cache->thin_luns, &p = cache->pool_luns, &s = cache->storage_pools;
        // Each slot is released by the function for its own record type, with the count stored
        // beside it. A slot whose parse failed holds null and count 0 and takes this path too.
        if (l.data != kEarlier)
            ZUB_CilFreeLun(nullptr, static_cast<T_ZUB_CIL_LUN *>(l.data), l.count);
        if (m.data != kEarlier)
            ZUB_CilMetalunListFree(nullptr, static_cast<T_ZUB_CIL_METALUN *>(m.data), m.count);
        if (r.data != kEarlier)
            ZUB_CilFreeRg(nullptr, static_cast<T_ZUB_CIL_RG *>(r.data), r.count);
        if (t.data != kEarlier)
            ZUB_CilThinlunListFree(nullptr, static_cast<T_ZUB_CIL_THINLUN *>(t.data), t.count);
        if (p.data != kEarlier)
            ZUB_CilPoollunListFree(nullptr, static_cast<T_ZUB_CIL_POOLLUN *>(p.data), p.count);
        if (s.data != kEarlier)
            ZUB_CilFreeStoragePoolList(nullptr, static_cast<T_ZUB_CIL_POOL *>(s.data), s.count);
        std::free(cache);
    }
    std::array<T_ZUB_CIL_SLOT_LIST *, 6> slots()
    {
        return {&cache->luns, &cache->metaluns, &cache->raid_groups, &cache->thin_luns, &cache->pool_luns,
                &cache->storage_pools};
    }
    // The words after the address of the run whose command starts with first
    // (the six children log in the order they happen to start).
    std::vector<std::string> run_of(const std::string &first)
    {
        for (const auto &rec : fake.log()) {
            auto argv = rec["argv"].get<std::vector<std::string>>();
            auto h = std::find(argv.begin(), argv.end(), "-h");
            // Without "-h" the distance is 0 and the list stays empty, so such a run is passed
            // over.
            std::vector<std::string> out(h + std::min<ptrdiff_t>(2, argv.end() - h), argv.end());
            if (!out.empty() && out.back() == "-nocvprompt")
                out.pop_back();
            // Compares the whole first word, so "lun" does not pick up the getlun, metalun or
            // thinlun run.
            if (!out.empty() && out[0] == first)
                return out;
        }
        return {};
    }
    static void expect_untouched(const T_ZUB_CIL_SLOT_LIST &s)
    {
        EXPECT_EQ(-16000, s.result);
        EXPECT_EQ(kEarlier, s.data);
        EXPECT_EQ(7, s.count);
    }
};

TEST_F(DevLoad, SixListingsIntoTheirSlots)
{
    c.array_revision = CIL_REV(7, 32, 0);
    std::snprintf(c.array_revision_text, sizeof c.array_revision_text, "7.33.1.0");
    ASSERT_EQ(0, ZUB_CilDevAllInfo_na(&c, 0, 1, 0x4, 0x3));
    ASSERT_EQ(6u, fake.log().size());
    for (const char *first : {"getlun", "metalun", "getrg", "thinlun"})
        EXPECT_FALSE(run_of(first).empty()) << first;
    // The expected words come from the builder itself, given the same option word 0x4 as the load,
    // so this checks that the option is passed on and not how the command is spelt.
    zub::cil::Line pool_lun;
    zub::cil::build_poollun_list(&c, nullptr, 0, 0, 0x4, 0, &pool_lun);
    EXPECT_EQ(pool_lun.argv(), run_of("lun"));
    const std::vector<std::string> pool = run_of("storagepool");
    ASSERT_FALSE(pool.empty());
    EXPECT_NE(pool.end(), std::find(pool.begin(), pool.end(), "-loadBalance"));

    EXPECT_EQ(0, cache->luns.result);
    ASSERT_EQ(1, cache->luns.count);
    EXPECT_EQ(1u, static_cast<T_ZUB_CIL_LUN *>(cache->luns.data)[0].lun_number);
    // The placeholder was 9, so 0 shows that the load recorded the SP for this slot.
    EXPECT_EQ(0, cache->luns.sp_index);
    EXPECT_EQ(0, cache->metaluns.result);
    ASSERT_EQ(1, cache->metaluns.count);
    EXPECT_EQ(2, static_cast<T_ZUB_CIL_METALUN *>(cache->metaluns.data)[0].metalun_number);
    // The RAID-group answer's error text: its code, no records.
    EXPECT_EQ(-16071, cache->raid_groups.result);
    EXPECT_EQ(nullptr, cache->raid_groups.data);
    EXPECT_EQ(0, cache->raid_groups.count);
    EXPECT_EQ(0, cache->raid_groups.sp_index);
    EXPECT_EQ(0, cache->thin_luns.result);
    ASSERT_EQ(1, cache->thin_luns.count);
    // "Required now" in kThin reads as state 2.
    EXPECT_EQ(2u, static_cast<T_ZUB_CIL_THINLUN *>(cache->thin_luns.data)[0].recovery_state);
    EXPECT_EQ(9, cache->thin_luns.sp_index); // not recorded for the last three
    EXPECT_EQ(0, cache->pool_luns.result);
    ASSERT_EQ(2, cache->pool_luns.count);
    EXPECT_STREQ("pool lun 1", static_cast<T_ZUB_CIL_POOLLUN *>(cache->pool_luns.data)[1].name);
    // The failed pool parse gives its own code.
    EXPECT_EQ(-16025, cache->storage_pools.result);
    EXPECT_EQ(nullptr, cache->storage_pools.data);
    EXPECT_EQ(0, cache->storage_pools.count);
}

TEST_F(DevLoad, OldArrayWithoutThinLunsTouchesThreeSlots)
{
    c.array_revision = CIL_REV(6, 20, 0);
    ASSERT_EQ(0, ZUB_CilDevAllInfo_na(&c, 0, 0, 0, 0));
    // Three processes for three slots: the thin-LUN, pool-LUN and storage-pool listings are not
    // started at all at this revision.
    EXPECT_EQ(3u, fake.log().size());
    EXPECT_EQ(0, cache->luns.result);
    EXPECT_EQ(0, cache->metaluns.result);
    EXPECT_EQ(-16071, cache->raid_groups.result);
    expect_untouched(cache->thin_luns);
    expect_untouched(cache->pool_luns);
    expect_untouched(cache->storage_pools);
}

TEST_F(DevLoad, FailedStartKeepsTheSlotsRecords)
{
    c.array_revision = CIL_REV(7, 30, 0);
    c.sp_index = 0;
    g_fail_group = 3; // the metaLUN listing's write lock
    zub::cil::set_lock_ops(&kFailingWrite);
    ASSERT_EQ(0, ZUB_CilDevAllInfo_na(&c, 0, 0, 0, 0));
    EXPECT_EQ(4u, fake.log().size());
    // A start that fails stores its code and the SP but leaves data and count alone, so the slot
    // carries a new error beside older records. A parse that fails, as for the RAID groups above,
    // replaces them with null and 0.
    EXPECT_EQ(-7, cache->metaluns.result);
    EXPECT_EQ(0, cache->metaluns.sp_index);
    EXPECT_EQ(kEarlier, cache->metaluns.data);
    EXPECT_EQ(7, cache->metaluns.count);
    EXPECT_EQ(0, cache->luns.result);
    EXPECT_EQ(0, cache->pool_luns.result);
    EXPECT_EQ(2, cache->pool_luns.count);
}

TEST_F(DevLoad, AnswerIsZeroWhenEverySlotFailed)
{
    c.array_revision = CIL_REV(7, 32, 0);
    g_fail_group = -2;
    zub::cil::set_lock_ops(&kFailingWrite);
    ASSERT_EQ(0, ZUB_CilDevAllInfo_na(&c, 0, 1, 0, 0));
    // The write lock is taken before the process is started, so a refused lock leaves no run in
    // the log.
    EXPECT_TRUE(fake.log().empty());
    for (T_ZUB_CIL_SLOT_LIST *s : slots()) {
        // The load itself answered 0, so a caller learns of these failures from the result of each
        // slot.
        EXPECT_EQ(-7, s->result);
        EXPECT_EQ(kEarlier, s->data);
        EXPECT_EQ(7, s->count);
    }
}

} // namespace

#endif
