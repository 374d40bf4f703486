// The snapshot cache and reserved LUN pool listings: LUN numbers and
// session names on their continuation lines, the associated-cache table,
// the unallocated LUNs against their announced count, and the pool's
// second run.

#include "snaplist_test_support.h"

namespace {

using snaptest::Block;
using nlohmann::json;

struct Caches {
    T_ZUB_CIL_SNAP_CACHE *list = nullptr;
    int32_t count = 0;
    int rc = 0;
    ~Caches() { ZUB_CilFreeSnapCache(nullptr, list, count); }
};

std::vector<uint32_t> luns_of(const uint32_t *a, uint32_t n) { return std::vector<uint32_t>(a, a + n); }

TEST(SnapCacheParser, RecordsLunsSessionsAndTargets)
{
    Block b("6.16.0", 0x061000);
    const std::string text = "Name of the SP: SP A\n"
                             "Count of Logical Units added in the cache pool: 3\n"
                             "Logical Unit Numbers: 2\n"
                             "4\n"
                             "7\n"
                             "Count of sessions using the cache pool: 2\n"
                             "Session Names using the cache pool: first session\n"
                             "second\n"
                             "Cache chunk size in disk blocks: 128\n"
                             "Cache size in GB: 2\n"
                             "Cache Used in MB: 3\n"
                             "Cache % Used: 12\n"
                             "Associated Cache\n"
                             "5 10 20.5\n"
                             "11 30.0\n"
                             "6 12\n"
                             "13\n"
                             "No cache LUN associated with target LUN 9\n"
                             "Name of the SP: SP B\n";
    snaptest::both_ways(text, [&](char *t, FILE *stream, int mode) {
        Caches c;
        c.rc = SnapListCacheOutputParser(&b.c, t, stream, &c.list, &c.count, mode);
        ASSERT_EQ(0, c.rc);
        ASSERT_EQ(2, c.count);
        const T_ZUB_CIL_SNAP_CACHE &a = c.list[0];
        EXPECT_EQ(2, a.sp);
        EXPECT_EQ(3, c.list[1].sp);
        ASSERT_EQ(3u, a.lun_count);
        EXPECT_EQ((std::vector<uint32_t>{2, 4, 7}), luns_of(a.lun_numbers, a.lun_count));
        ASSERT_EQ(2u, a.session_count);
        EXPECT_STREQ("first session", a.session_names[0]);
        EXPECT_STREQ("second", a.session_names[1]);
        EXPECT_EQ(128u, a.chunk_size);
        EXPECT_EQ(2u * 2097152u, a.size);
        EXPECT_EQ(3u * 2048u, a.used);
        EXPECT_EQ(12u, a.percent_used);
        ASSERT_EQ(2u, a.target_count);
        EXPECT_EQ(5u, a.targets[0].target_lun);
        EXPECT_EQ((std::vector<uint32_t>{10, 11}), luns_of(a.targets[0].cache_luns, a.targets[0].cache_lun_count));
        EXPECT_EQ(30u, a.targets[0].percent_used);
        EXPECT_EQ(6u, a.targets[1].target_lun);
        EXPECT_EQ((std::vector<uint32_t>{12, 13}), luns_of(a.targets[1].cache_luns, a.targets[1].cache_lun_count));
        EXPECT_EQ(0u, a.targets[1].percent_used);
    });
}

TEST(SnapCacheParser, CountsNeverExceedTheEntries)
{
    Block b("6.16.0", 0x061000);
    struct Case {
        const char *text;
        int rc;
        uint32_t luns, sessions;
    } cases[] = {
        // A printed count above what was listed is cut to the entries.
        {"Name of the SP: SP A\nCount of Logical Units added in the cache pool: 9\nLogical Unit Numbers: 1\n"
         "Count of sessions using the cache pool: 4\n",
         0, 1, 0},
        {"Name of the SP: SP A\nLogical Unit Numbers: 1\n4\nnot a number\n", -16027, 0, 0},
        {"Name of the SP: SP A\nLUN does not exist\n", -16048, 0, 0},
        {"This version of Core Software does not support Pictavo\n", -16016, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Caches c;
            c.rc = SnapListCacheOutputParser(&b.c, t, stream, &c.list, &c.count, mode);
            EXPECT_EQ(k.rc, c.rc);
            if (k.rc != 0) {
                EXPECT_EQ(nullptr, c.list);
                return;
            }
            ASSERT_EQ(1, c.count);
            EXPECT_EQ(k.luns, c.list[0].lun_count);
            EXPECT_EQ(k.sessions, c.list[0].session_count);
        });
    }
}

TEST(ReservedPoolParser, SpAndUnallocatedLuns)
{
    Block b("7.29.0", 0x072100);
    struct Case {
        std::string text;
        int rc;
        int32_t sp;
        std::vector<uint32_t> luns;
    } cases[] = {
        {"Name of the SP: GLOBAL\nNumber of Unallocated LUNs in Pool: 3\nUnallocated LUNs: 4, 5, 6\n", 0, 5, {4, 5, 6}},
        {"Name of the SP: SP A\nNumber of Unallocated LUNs in Pool: 3\nUnallocated LUNs: None\n", 0, 2, {}},
        {"Name of the SP: GLOBAL\nNumber of Unallocated LUNs in Pool: 3\nUnallocated LUNs: 4, 5\n", -16027, 5, {}},
        {"Name of the SP: GLOBAL\nNumber of Unallocated LUNs in Pool: 3\nUnallocated LUNs: 4, 5, 6, 7\n", 0, 5,
         {4, 5, 6}},
        // An announced count above any listing is refused, not allocated.
        {"Name of the SP: GLOBAL\nNumber of Unallocated LUNs in Pool: 4000000000\nUnallocated LUNs: 1\n", -16027, 5,
         {}},
        // A count announced after the list does not reach past it.
        {"Name of the SP: GLOBAL\nNumber of Unallocated LUNs in Pool: 1\nUnallocated LUNs: 8\n"
         "Number of Unallocated LUNs in Pool: 50\n",
         0, 5, {8}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        snaptest::both_ways(k.text, [&](char *t, FILE *stream, int mode) {
            Caches c;
            c.rc = ReservedLunPoolListOutputParser(&b.c, t, stream, &c.list, &c.count, mode);
            EXPECT_EQ(k.rc, c.rc);
            if (k.rc != 0) {
                EXPECT_EQ(nullptr, c.list);
                EXPECT_EQ(0, c.count);
                return;
            }
            ASSERT_EQ(1, c.count);
            EXPECT_EQ(k.sp, c.list[0].sp);
            EXPECT_EQ(k.luns, luns_of(c.list[0].lun_numbers, c.list[0].lun_count));
        });
    }
}

TEST(ReservedPoolParser, AllocationsReplaceTheTargetsList)
{
    Block b("7.29.0", 0x072100);
    std::string pool = "Name of the SP: GLOBAL\nChunk size in disk blocks: 64\nTotal size in GB: 1\n"
                       "Used LUN Pool in GB: 1\n% Used of LUN Pool: 50\n";
    Caches c;
    ASSERT_EQ(0, ReservedLunPoolListOutputParser(&b.c, &pool[0], nullptr, &c.list, &c.count, 1));
    ASSERT_EQ(1, c.count);
    EXPECT_EQ(64u, c.list[0].chunk_size);
    EXPECT_EQ(2097152u, c.list[0].size);
    EXPECT_EQ(50u, c.list[0].percent_used);
    const std::string alloc = "Target LUN: 5\nAllocated LUNs: 1, 2\nAllocated LUNs: 3, 4, 9\nLun Pool LUN % Used: 7\n"
                              "Target LUN: 6\nNo LUN in LUN Pool associated with target LUN 6\n";
    snaptest::both_ways(alloc, [&](char *t, FILE *stream, int mode) {
        Caches fresh;
        std::string copy = pool;
        ASSERT_EQ(0, ReservedLunPoolListOutputParser(&b.c, &copy[0], nullptr, &fresh.list, &fresh.count, 1));
        ASSERT_EQ(0, LunPoolListOutputParser(&b.c, t, stream, fresh.list, fresh.count, mode));
        const T_ZUB_CIL_SNAP_CACHE &r = fresh.list[0];
        ASSERT_EQ(2u, r.target_count);
        EXPECT_EQ(5u, r.targets[0].target_lun);
        EXPECT_EQ((std::vector<uint32_t>{3, 4, 9}), luns_of(r.targets[0].cache_luns, r.targets[0].cache_lun_count));
        EXPECT_EQ(7u, r.targets[0].percent_used);
        EXPECT_EQ(6u, r.targets[1].target_lun);
        EXPECT_EQ(0u, r.targets[1].cache_lun_count);
    });
    // Without a pool record the allocations have nowhere to go.
    std::string lone = "Target LUN: 5\nAllocated LUNs: 1\n";
    EXPECT_EQ(0, LunPoolListOutputParser(&b.c, &lone[0], nullptr, nullptr, 0, 1));
}

#ifdef FAKECLI_PATH

class ReservedPoolOps : public snaptest::CliFixture {};

TEST_F(ReservedPoolOps, PoolThenAllocationsAndNoSecondRunAfterAFailure)
{
    rules(json::array({{{"has", {"reserved", "-lunpool"}}, {"stdout", "Name of the SP: GLOBAL\n"}},
                       {{"has", {"pictavo", "-lunpool"}}, {"stdout", "Target LUN: 5\nAllocated LUNs: 1, 2\n"}}}));
    void *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilReservedLunPoolList_na(&c, &r, &n));
    ASSERT_EQ(1, n);
    auto *pool = static_cast<T_ZUB_CIL_SNAP_CACHE *>(r);
    EXPECT_EQ(5, pool[0].sp);
    ASSERT_EQ(1u, pool[0].target_count);
    EXPECT_EQ(2u, pool[0].targets[0].cache_lun_count);
    ZUB_CilFreeSnapCache(nullptr, pool, n);
    auto seen = runs();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(words("reserved -lunpool -list"), seen[0].words);
    EXPECT_EQ(words("pictavo -lunpool"), seen[1].words);
    EXPECT_FALSE(seen[0].no_poll);
    EXPECT_TRUE(seen[1].no_poll);
    // Only the first run took group 2's write lock.
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 2));
    EXPECT_EQ(0, snaptest::spy_other(2));

    fake.clear_log();
    rules(json::array({{{"has", {"reserved", "-lunpool"}}, {"stdout", "Name of the SP: GLOBAL\nLUN does not exist\n"}},
                       {{"has", {"pictavo", "-lunpool"}}, {"stdout", "Target LUN: 5\n"}}}));
    EXPECT_EQ(-16048, ZUB_CilReservedLunPoolList_na(&c, &r, &n));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, n);
    EXPECT_EQ(1u, runs().size());
}

TEST_F(ReservedPoolOps, CacheListingOfBothSps)
{
    rules(json::array({{{"has", {"pictavo", "-listcache"}},
                        {"stdout", "Name of the SP: SP A\nCache size in MB: 1\nName of the SP: SP B\n"}}}));
    void *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilSnapListCache_na(&c, &r, &n));
    ASSERT_EQ(2, n);
    auto *cache = static_cast<T_ZUB_CIL_SNAP_CACHE *>(r);
    EXPECT_EQ(2048u, cache[0].size);
    ZUB_CilFreeSnapCache(nullptr, cache, n);
    ASSERT_EQ(1u, runs().size());
}

#endif

} // namespace
