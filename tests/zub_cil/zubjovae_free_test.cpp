// zubjovae_free_test.cpp - ZUB_CilFreeCCB: what a block owns, and in replay
// mode the results its cache still holds (run under LSan: a result it
// misses is a leak, one it releases twice an ASan report).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cil_na_fake.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

using inqsupport::NaFake;
using inqsupport::NaScript;

namespace {

char *text(const char *t)
{
    char *p = static_cast<char *>(std::malloc(std::strlen(t) + 1));
    std::strcpy(p, t);
    return p;
}

T_ZUB_CIL_AGENT *agents(int n)
{
    auto *a = static_cast<T_ZUB_CIL_AGENT *>(std::calloc(static_cast<size_t>(n), sizeof(T_ZUB_CIL_AGENT)));
    for (int i = 0; i < n; ++i)
        a[i].model_text = text("model");
    return a;
}

void finder(uint64_t, char **, int, char **) {}

struct OwnedTexts {
    void *first;
    void *second_not_owned;
    void *third;
};

} // namespace

TEST(FreeCCB, ReleasesWhatTheBlockOwns)
{
    char caller_version[] = "7.33.0";
    char not_owned[] = "kept";
    OwnedTexts owned{text("one"), not_owned, text("three")};
    T_ZUB_CCB b{};
    ZUB_CilPrepareCCB(&b, "spa", nullptr, 0, "scrambled");
    b.owned_texts = &owned;
    b.find_cli = &finder;
    b.spare_word = 42;
    b.cli_cache[0] = static_cast<T_ZUB_CIL_CLI_CACHE *>(std::calloc(1, sizeof(T_ZUB_CIL_CLI_CACHE)));
    // A version text read by the library is the block's; the caller's stays.
    b.secure_cli_version = text("7.33.2");
    b.owned_versions = ZUB_CIL_OWNS_SECURE_VERSION;
    b.classic_cli_version = caller_version;
    b.cli_version = b.secure_cli_version;

    EXPECT_EQ(ZUB_CilFreeCCB(&b), 0);
    EXPECT_EQ(owned.first, nullptr);
    EXPECT_EQ(owned.third, nullptr);
    EXPECT_EQ(owned.second_not_owned, not_owned);
    EXPECT_EQ(b.owned_texts, &owned);
    EXPECT_EQ(b.password, nullptr);
    EXPECT_EQ(b.find_cli, nullptr);
    EXPECT_EQ(b.spare_word, 0u);
    EXPECT_EQ(b.secure_cli_version, nullptr);
    EXPECT_EQ(b.cli_version, nullptr);
    EXPECT_EQ(b.owned_versions, 0u);
    EXPECT_EQ(b.classic_cli_version, caller_version);
    EXPECT_NE(b.cli_cache[0], nullptr); // the caller's
    std::free(b.cli_cache[0]);

    // A later call stores a new password.
    ZUB_CilPrepareCCB(&b, nullptr, nullptr, 0, "again");
    ASSERT_NE(b.password, nullptr);
    EXPECT_STREQ(b.password, "again");
    ZUB_CilFreeCCB(&b);
    EXPECT_EQ(ZUB_CilFreeCCB(nullptr), 0);
}

TEST(FreeCCB, FillModeKeepsTheCachedResults)
{
    std::unique_ptr<T_ZUB_CIL_CACHE> cache(new T_ZUB_CIL_CACHE{});
    T_ZUB_CIL_AGENT *a = agents(2);
    cache->agent[0] = {0, 0, a, 2};
    T_ZUB_CCB b{};
    b.cache = cache.get();
    b.cache_mode = 1;
    ZUB_CilFreeCCB(&b);
    EXPECT_EQ(cache->agent[0].data, a);
    ZUB_CilFreeAgent(&b, a, 2);
}

TEST(FreeCCB, ReplayModeReleasesEveryHeldResult)
{
    NaFake fake; // the copy-feature releases are CLI variants: let them free
    NaScript release_copy;
    release_copy.act = [](const std::vector<uint64_t> &args) { std::free(NaFake::to_ptr(args[0])); };
    fake.script("FerlinFreeCopyInfo", release_copy);

    std::unique_ptr<T_ZUB_CIL_CACHE> cache(new T_ZUB_CIL_CACHE{});
    T_ZUB_CIL_CACHE &c = *cache;
    c.agent[1] = {0, 1, agents(3), 3};
    c.luns = {0, 0, std::calloc(2, sizeof(T_ZUB_CIL_LUN)), 2};
    c.cache_info[0] = {0, 0, std::calloc(1, sizeof(T_ZUB_CIL_CACHE_INFO))};
    c.array_assets[1] = {0, 1, std::calloc(1, sizeof(T_ZUB_CIL_ENCLOSURE)), 1, std::calloc(1, sizeof(T_ZUB_CIL_ENV))};
    c.card_assets[0] = {0, 1, std::calloc(1, sizeof(T_ZUB_CIL_PCARD_RESUME))};
    c.mirror_groups_3 = {0, 0, std::calloc(1, sizeof(T_ZUB_CIL_MIRROR_GROUP)), std::calloc(1, 16), 1};
    c.copy_sessions[0] = {0, 0, std::calloc(1, 64), 1};
    c.snapshots = {0, 0, std::calloc(4, 16), 4};
    // Kept: a failure's slot, and the four slots the release leaves alone.
    void *failed = std::calloc(1, 8);
    c.sp_time = {-16027, 0, failed, 1};
    void *pool_info = std::calloc(1, sizeof(T_ZUB_CIL_POOL_INFO));
    c.pool_info = {0, 0, pool_info};
    void *hot_spares = std::calloc(1, 8);
    c.hot_spare_policies = {0, 0, hot_spares, 1};

    T_ZUB_CCB b{};
    b.cache = cache.get();
    b.cache_mode = 2;
    EXPECT_EQ(ZUB_CilFreeCCB(&b), 0);
    EXPECT_EQ(c.agent[1].data, nullptr);
    EXPECT_EQ(c.luns.data, nullptr);
    EXPECT_EQ(c.cache_info[0].data, nullptr);
    EXPECT_EQ(c.array_assets[1].data, nullptr);
    EXPECT_EQ(c.array_assets[1].second, nullptr);
    EXPECT_EQ(c.card_assets[0].data, nullptr);
    EXPECT_EQ(c.mirror_groups_3.second, nullptr);
    EXPECT_EQ(c.copy_sessions[0].data, nullptr);
    EXPECT_EQ(c.snapshots.data, nullptr);
    EXPECT_EQ(fake.count("FerlinFreeCopyInfo"), 1);
    EXPECT_EQ(c.sp_time.data, failed);
    EXPECT_EQ(c.pool_info.data, pool_info);
    EXPECT_EQ(c.hot_spare_policies.data, hot_spares);
    std::free(failed);
    std::free(pool_info);
    std::free(hot_spares);
}
