// The SP cache read back through the fake CLI: every label into its record
// word for "getcache" and "cache -sp -info", the " -hacv" condition, and the
// cache memory cards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_sys_internal.h"

namespace {

// Feeds planted CLI answers to the cache queries and compares the records they build; the vault
// condition is checked on its own, without a run. In the CacheOps tests, answer() sets the text
// the fake program prints, the library call parses it, and command() reads back the words that
// program received. The answer must therefore be set before the query it serves. word() copies out
// the n-th 32-bit word of a record, counting from 1, so that a table row can name a field by
// position. Records handed back are released with ZUB_CilFreeMemory.
uint32_t word(const T_ZUB_CIL_CACHE_INFO *rec, int n) // 1-based, in record order
{
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(rec) + static_cast<size_t>(n - 1) * 4, 4);
    return v;
}

TEST(CacheVault, Condition)
{
    // The rows move one input at a time across its limit: CLI 6.04 fails where 6.05 passes,
    // revision 0x604FF fails where 0x60500 passes, and model 8 fails where 9 passes. An unknown
    // CLI version counts as new enough, but does not make up for an old revision or model.
    struct Case {
        const char *cli; // nullptr: unknown
        uint32_t rev;
        int32_t model;
        bool want;
    } cases[] = {
        {"6.05", 0x60500, 9, true},   {"6.04", 0x60500, 9, false}, {nullptr, 0x60500, 9, true},
        {"6.05", 0x604FF, 9, false},  {"6.05", 0x60500, 8, false}, {"7.31", 0x72100, 20, true},
        {nullptr, 0x604FF, 8, false},
    };
    for (const Case &k : cases) {
        T_ZUB_CCB c;
        // Zeroing leaves cli_version null, which is how the rows without a CLI text present an
        // unknown version.
        std::memset(&c, 0, sizeof c);
        char version[16] = "";
        if (k.cli != nullptr) {
            std::snprintf(version, sizeof version, "%s", k.cli);
            c.cli_version = version;
        }
        c.array_revision = k.rev;
        c.model = k.model;
        // The revision is printed in decimal on a failure, so 0x60500 shows up as 394496.
        EXPECT_EQ(k.want, zub::cil::cache_vault_switch(&c)) << (k.cli ? k.cli : "unknown") << " " << k.rev << " "
                                                           << k.model;
    }
}

#ifdef FAKECLI_PATH

class CacheOps : public ciltest::FakeCliTest {
protected:
    CacheOps() : FakeCliTest("7.31", 20, CIL_REV(7, 20, 0)) {}
    void SetUp() override
    {
        FakeCliTest::SetUp();
        c.polled = polled;
    }
    void answer(const std::string &out, int exit_code = 0)
    {
        // The rule matches on the program alone, so whichever command a query sends gets this same
        // text and exit code.
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", out}, {"exit", exit_code}}}));
    }
    std::vector<std::string> command() const
    {
        auto log = fake.log();
        if (log.empty())
            return {};
        auto a = log.back()["argv"].get<std::vector<std::string>>();
        auto h = std::find(a.begin(), a.end(), "-h");
        // Skips "-h" and the address after it, leaving the command proper. The min() keeps the
        // iterator in range: without "-h" the distance to the end is 0 and the result is empty,
        // and with "-h" as the last word it is 1.
        std::vector<std::string> out(h + std::min<ptrdiff_t>(2, a.end() - h), a.end());
        if (!out.empty() && out.back() == "-nocvprompt")
            out.pop_back();
        return out;
    }
};

TEST_F(CacheOps, GetcacheLabelsIntoWords)
{
    // The states share one numbering: Enabled 2, Disabled 3, Enabling 4, Dumping 7, Frozen 8, and
    // a word the parser does not know, such as Sleeping, gives 1. The vault in word 18 has its
    // own, where Disabled is 2 and Enabled is 1.
    struct Case {
        const char *line;
        int word;
        uint32_t value;
    } cases[] = {
        {"Cache Page size: 8", 1, 8},
        {"Write Cache Mirrored: YES", 2, 1},
        {"SP Read Cache State Enabled", 3, 2},
        {"SP Write Cache State Disabled", 4, 3},
        {"Low Watermark: 60", 5, 60},
        {"High Watermark: 80", 6, 80},
        {"Unassigned Cache Pages: 12", 7, 12},
        {"System Buffer (spA): 101", 8, 101},
        {"System Buffer (spB): 102", 9, 102},
        {"SPA Read Cache Size = 1024", 10, 1024},
        {"SPB Read Cache Size = 1025", 11, 1025},
        {"SPA Write Cache Size = 2048", 12, 2048},
        {"SPB Write Cache Size = 2049", 13, 2049},
        {"SPA Free Memory Size = 30", 14, 30},
        {"SPB Free Memory Size = 31", 15, 31},
        {"SPA Optimized Raid 3 Memory Size = 40", 16, 40},
        {"SPB Optimized Raid 3 Memory Size = 41", 17, 41},
        {"HA Cache Vault: Disabled", 18, 2},
        {"SPA Read Cache State Enabling", 19, 4},
        {"SPB Read Cache State Frozen", 20, 8},
        {"SPA Write Cache State Dumping", 21, 7},
        {"SPB Write Cache State Sleeping", 22, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        answer(std::string(k.line) + "\n");
        void *record = nullptr;
        ASSERT_EQ(0, ZUB_CilCacheInfo_na(&c, &record));
        auto *rec = static_cast<T_ZUB_CIL_CACHE_INFO *>(record);
        // Checks the 21 other words as well, so a label stored in the wrong place fails twice. For
        // "Low Watermark: 60", word 5 must be 60 and the rest 0.
        for (int w = 1; w <= 22; ++w)
            EXPECT_EQ(w == k.word ? k.value : 0u, word(rec, w)) << "word " << w;
        ZUB_CilFreeMemory(record);
    }
    // Looks at the run of the last row. Model 20, revision 7.20.0 and CLI 7.31 meet the vault
    // condition, which is why "-hacv" ends the command.
    auto cmd = command();
    ASSERT_FALSE(cmd.empty());
    EXPECT_EQ("getcache", cmd.front());
    EXPECT_EQ("-hacv", cmd.back());
    EXPECT_EQ(21u, cmd.size());

    // The vault has a second spelling, with the long name and no colon, that fills the same word.
    answer("High Availability Cache Vault Enabled\n");
    void *record = nullptr;
    ASSERT_EQ(0, ZUB_CilCacheInfo_na(&c, &record));
    EXPECT_EQ(1u, word(static_cast<T_ZUB_CIL_CACHE_INFO *>(record), 18));
    ZUB_CilFreeMemory(record);

    // Model 8 fails the vault condition, so "-hacv" is left out and "-state" becomes the last
    // word.
    c.model = 8;
    answer("Cache Page size: 8\n");
    ASSERT_EQ(0, ZUB_CilCacheInfo_na(&c, &record));
    ZUB_CilFreeMemory(record);
    EXPECT_EQ("-state", command().back());
}

TEST_F(CacheOps, SpCacheInfoLabels)
{
    // This form writes "(KB)" after the page size and a colon after "State", unlike getcache. The
    // states not met above are Disabling 5, Initializing 6 and Invalid 9.
    answer("Cache Page size (KB): 16\nSPA Read Cache State: Enabled\nSPB Read Cache State: Disabled\n"
           "SPA Write Cache State: Initializing\nSPB Write Cache State: Invalid\nSP Read Cache State: Disabling\n"
           "SP Write Cache State: Enabled\n");
    void *record = nullptr;
    ASSERT_EQ(0, ZUB_CilSpCacheInfo_na(&c, &record));
    EXPECT_EQ((std::vector<std::string>{"cache", "-sp", "-info"}), command());
    auto *rec = static_cast<T_ZUB_CIL_CACHE_INFO *>(record);
    EXPECT_EQ(16u, rec->page_size);
    EXPECT_EQ(2, rec->spa_read_cache_state);
    EXPECT_EQ(3, rec->spb_read_cache_state);
    EXPECT_EQ(6, rec->spa_write_cache_state);
    EXPECT_EQ(9, rec->spb_write_cache_state);
    EXPECT_EQ(5, rec->sp_read_cache_state);
    EXPECT_EQ(2, rec->sp_write_cache_state);
    EXPECT_EQ(0, rec->ha_cache_vault);
    ZUB_CilFreeMemory(record);
}

TEST_F(CacheOps, Failures)
{
    // A number too large for its field gives -16000, yet a later good line for the same label
    // brings the answer back to 0.
    struct Case {
        const char *out;
        int want;
    } cases[] = {
        {"Cannot access device\n", -16071},
        {"Switch not supported\n", -16070},
        {"SP not found\n", -16077},
        {"Cache Page size: 99999999999999999999999\n", -16000},
        {"Cache Page size: 99999999999999999999999\nCache Page size: 8\n", 0},
        {"Error: bad\n", -16027},
    };
    for (const Case &k : cases) {
        answer(k.out);
        for (bool sp_form : {false, true}) {
            if (sp_form && std::strstr(k.out, "Cache Page size: ") != nullptr)
                continue; // not a label of this form
            // Starts from a non-null pointer, so a null after a failure proves that the call
            // cleared it.
            void *record = reinterpret_cast<void *>(1);
            const int rc = sp_form ? ZUB_CilSpCacheInfo_na(&c, &record) : ZUB_CilCacheInfo_na(&c, &record);
            EXPECT_EQ(k.want, rc) << k.out;
            EXPECT_EQ(k.want != 0, record == nullptr) << k.out;
            if (rc == 0)
                ZUB_CilFreeMemory(record);
        }
    }
}

TEST_F(CacheOps, Cards)
{
    // Each "Total Memory" line opens a new card, and the "Hardware State" after it belongs to that
    // card. Ok reads as 2, Faulted as 4 and an empty state as 0.
    answer("Total Memory: 1024\nHardware State: Ok\nTotal Memory: 2048\nHardware State: Faulted\n"
           "Total Memory: 512\nHardware State: \n");
    c.poll_request[0] = 0;
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilGetCacheCards_na(&c, &records, &count));
    EXPECT_EQ((std::vector<std::string>{"nvramcard", "-list", "-size", "-hwstate"}), command());
    EXPECT_EQ(0u, polled[0]); // untouched: no poll bit
    ASSERT_EQ(3, count);
    auto *r = static_cast<T_ZUB_CIL_CACHE_CARD *>(records);
    EXPECT_EQ(1024u, r[0].total_memory);
    EXPECT_EQ(2, r[0].hardware_state);
    EXPECT_EQ(2048u, r[1].total_memory);
    EXPECT_EQ(4, r[1].hardware_state);
    EXPECT_EQ(512u, r[2].total_memory);
    EXPECT_EQ(0, r[2].hardware_state);
    ZUB_CilFreeMemory(records);

    // The refusal text discards a card already read, as the second row shows. A state line before
    // any card is dropped without an error.
    struct Case {
        const char *out;
        int want;
    } cases[] = {
        {"This storage system does not support any operation on cache memory card.\n", -16016},
        {"Total Memory: 1024\nThis storage system does not support any operation on cache memory card.\n", -16016},
        {"Total Memory: 99999999999999999999999\n", -16000},
        {"Hardware State: Ok\n", 0}, // no card to go to
    };
    for (const Case &k : cases) {
        answer(k.out);
        // Both outputs start with values no call would leave, since they must be reset even when
        // the answer is 0 and no card was found.
        records = reinterpret_cast<void *>(1);
        count = -1;
        EXPECT_EQ(k.want, ZUB_CilGetCacheCards_na(&c, &records, &count)) << k.out;
        EXPECT_EQ(nullptr, records);
        EXPECT_EQ(0, count);
    }
}

#endif // FAKECLI_PATH

} // namespace
