// Snapshot builders and the 0x9247 snapshot queries against the scripted
// engine: fixed chunks whatever the large-transfer flag says, the records
// converted by the rounded length, the caller's count bounded by its
// block, and the reply layouts chosen by the sub-format after the call.
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class Snapshot : public CmdTest {};

TEST_F(Snapshot, FixedChunksWhateverTheFlag)
{
    struct Case {
        Builder fn;
        size_t size, n;
        bool large;
        std::vector<uint32_t> counts, lengths;
    } cases[] = {
        {ASCsnapshot_9244_82, 16, 5000, false, {4056, 944}, {64896, 15104}},
        {ASCsnapshot_9244_82, 16, 5000, true, {4056, 944}, {64896, 15104}},
        {ASCsnapshot_9244_81, 44, 1475, false, {1474, 1}, {64856, 48}},
        {ASCsnapshot_9244_87, 40, 1623, true, {1622, 1}, {64880, 40}},
        {ASCsnapshot_9244_85, 8, 8113, false, {8112, 1}, {64896, 8}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        bytes blk = pattern(k.n * k.size);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        p_.syscall_flags = k.large ? ZUB_SYSC_LARGE_XFER : 0;
        p_.entry_count = static_cast<uint32_t>(k.n);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(blk.size());
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.counts.size());
        for (size_t i = 0; i < k.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.lengths[i]);
        }
        EXPECT_EQ(blk, host);
        EXPECT_EQ(p_.syscall_id, 0x9244);
    }
}

TEST_F(Snapshot, RecordLayoutsAndTheRoundedLength)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        size_t size;
        Fields f;
    } cases[] = {
        {ASCsnapshot_9244_81, 0x81, 44, {{0, 4}, {36, 4}}},        {ASCsnapshot_9244_83, 0x83, 12, {{0, 4}, {4, 4}}},
        {ASCsnapshot_9244_84, 0x84, 16, {{0, 4}, {4, 4}, {8, 4}}}, {ASCsnapshot_9244_86, 0x86, 8, {{0, 4}}},
        {ASCsnapshot_9244_88, 0x88, 44, {{0, 4}, {4, 4}}},         {ASCsnapshot_9244_89, 0x89, 16, {{0, 4}, {4, 4}, {8, 4}}},
        {ASCsnapshot_9244_8A, 0x8A, 12, {{0, 4}, {4, 4}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes blk = pattern(2 * k.size);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 2;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(blk.size());
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(bytes(e.calls[0].params.begin() + i * k.size, e.calls[0].params.begin() + (i + 1) * k.size),
                      converted(bytes(blk.begin() + i * k.size, blk.begin() + (i + 1) * k.size), k.f));
    }
    // A length of 13 with 12-byte records: one whole record in the 16 bytes.
    bytes blk = pattern(13);
    std::memset(&p_, 0, sizeof p_);
    p_.entry_count = 1;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 13;
    EngineProbe e;
    EXPECT_EQ(ASCsnapshot_9244_83(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 16u);
    EXPECT_EQ(bytes(e.calls[0].params.begin(), e.calls[0].params.begin() + 12),
              converted(bytes(blk.begin(), blk.begin() + 12), {{0, 4}, {4, 4}}));
    EXPECT_EQ(e.calls[0].params[12], blk[12]);
}

TEST_F(Snapshot, CountPastTheBlockAndFailure)
{
    bytes blk = pattern(10 * 16);
    p_.entry_count = 11;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    EngineProbe e;
    EXPECT_EQ(ASCsnapshot_9244_82(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_TRUE(e.calls.empty());
    bytes big = pattern(5000 * 16);
    p_.entry_count = 5000;
    p_.extra_parms_p = big.data();
    p_.extra_parms_length = static_cast<uint32_t>(big.size());
    Reply bad;
    bad.rc = -16;
    bad.status = 0x2C;
    e.script(kTm9200, 0x9244, 0x82, {bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCsnapshot_9244_82(dev_.get(), &p_, r_.get(), 0), -16);
        text = cap.text();
    }
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_TRUE(has(text, "ASCsnapshot_9244_82 call to syscall_9200_tm failed with rc = -16  order17 rc = 2c")) << text;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCsnapshot_9244_82(dev_.get(), &p_, r_.get(), 0), -101);
    }
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(Snapshot, PoolSnapshotQueriesBySubFormat)
{
    using Query = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    struct Case {
        Query fn;
        uint8_t sub;
        int sf, corrected;
        Fields f;
    } cases[] = {
        {PSCsnapquery_9247_01, 0x01, 0, -1, {{0, 2}, {18, 2}}},
        {PSCsnapquery_9247_01, 0x01, 3, 4, {{0, 2}, {18, 2}, {20, 2}, {32, 4}, {36, 4}, {40, 4}}},
        {PSCsnapquery_9247_01, 0x01, 5, -1, {{0, 2}, {18, 2}, {20, 2}, {32, 4}, {36, 4}}},
        {PSCsnapquery_9247_01, 0x01, 6, -1, {}},
        {PSCsnapquery_9247_02, 0x02, 9, -1, {{0, 4}}},
        {PSCsnapquery_9247_03, 0x03, 1, -1, {{0, 4}, {8, 4}, {12, 4}, {16, 2}}},
        {PSCsnapquery_9247_03, 0x03, 2, -1, {{0, 4}, {6, 2}, {8, 4}, {12, 4}}},
        {PSCsnapquery_9247_03, 0x03, 4, -1, {{0, 4}, {6, 2}, {8, 4}, {12, 4}, {20, 4}}},
        {PSCsnapquery_9247_03, 0x03, 5, -1, {{0, 4}, {6, 2}, {8, 4}, {12, 4}, {20, 4}, {24, 4}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sf);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<unsigned char>(k.sf);
        auto r = new_results();
        EngineProbe e;
        Reply ok;
        ok.recs = {pattern(48, 3), pattern(48, 50)};
        ok.corrected_sf = k.corrected;
        e.script(kTm9200, 0x9247, k.sub, {ok});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r.get(), 0x55), 0);
        EXPECT_EQ(bytes(r->data, r->data + 48), converted(pattern(48, 3), k.f));
        EXPECT_EQ(bytes(r->data + 48, r->data + 96), converted(pattern(48, 50), k.f));
    }
    EngineProbe e;
    EXPECT_EQ(PSCsnapquery_9247_02(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

} // namespace
