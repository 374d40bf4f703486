// The 0x920B commands with a behaviour of their own: the forced sub-format,
// rate-statistics key trimming and parameter copies, the disk performance
// bench, the rate actions and thin-pool entries in chunks.
#include "cmd_test_util.h"
#include "zub/zub_stats.h"

namespace {

using namespace cmdtest;

class Special920B : public CmdTest {};

// Builds the expected wire bytes from host values, highest byte first: 0x11223344 becomes 11 22 33
// 44 on any host.
bytes be32(std::initializer_list<uint32_t> words)
{
    bytes b;
    for (uint32_t w : words)
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

TEST_F(Special920B, ArrayQuerySendsSubFormatOneAndConvertsOnlyWhileItStaysOne)
{
    Rec rec(32);
    for (int i = 0; i < 8; ++i)
        rec.u32(4 * i, 0x01020300u + i);
    {
        EngineProbe e;
        e.script(kTm9200, 0x920B, 0x30, {Reply{0, 0, 0, -1, -1, 0, 0, {rec}}});
        // The caller's sub-format 5 must be overwritten with 1, both in what is sent and in the
        // caller's own block.
        p_.sys_f6_sub_format = 5;
        EXPECT_EQ(PSCzelmstats_920B_30(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
        EXPECT_EQ(p_.sys_f6_sub_format, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(h32(r_->data + 4 * i), 0x01020300u + i);
    }
    {
        EngineProbe e;
        Reply changed{0, 0, 0, -1, -1, 0, 0, {rec}};
        // The reply changes the sub-format to 2. The conversion applies to the layout of
        // sub-format 1, so the records must then stay exactly as they arrived.
        changed.corrected_sf = 2;
        e.script(kTm9200, 0x920B, 0x30, {changed});
        EXPECT_EQ(PSCzelmstats_920B_30(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_EQ(bytes(r_->data, r_->data + 32), rec.data());
    }
}

// Result -8 means more records follow, so the last run of equal keys may be incomplete and is
// dropped. Keys 1, 2, 2 leave one record and report 2 as the key to go on from; 5, 5, 5 leave none
// and report 5. With result 0 nothing is cut and the first record number stays 0.
TEST_F(Special920B, RateQueryDropsTheLastKeyRunOnMore)
{
    struct Case {
        std::vector<uint32_t> keys;
        int rc;
        uint32_t records, first;
    } cases[] = {
        {{1, 2, 2}, -8, 1, 2},
        {{1, 2, 3}, -8, 2, 3},
        {{5, 5, 5}, -8, 0, 5},
        {{1, 2, 2}, 0, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "rc " << c.rc << " keys " << c.keys[0] << c.keys[1] << c.keys[2]);
        std::vector<bytes> recs;
        for (uint32_t k : c.keys)
            recs.push_back(Rec(40).u32(0, k).u32(4, 0x11));
        EngineProbe e;
        e.script(kTm9200, 0x920B, 0x61, {Reply{c.rc, 0, 0, -1, -1, 0, 0, recs}});
        // Parameters and results are new for each case, because the query writes to both.
        zub_syscall_parms p{};
        auto r = new_results();
        EXPECT_EQ(PSCratestats_920B_61(dev_.get(), &p, r.get(), 0), c.rc);
        EXPECT_EQ(r->number_of_records, c.records);
        EXPECT_EQ(r->first_record_number, c.first);
        // Every record that came is converted, the dropped ones too.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(h32(r->data + 40 * i), c.keys[i]);
    }
}

TEST_F(Special920B, RateQueriesSendAConvertedCopyOfTheirBlock)
{
    struct Case {
        T_ZUB_920B_FN fn;
        uint8_t sub;
        uint32_t words;
    } cases[] = {{PSCratestats_920B_61, 0x61, 11}, {PSCratestats_920B_62, 0x62, 12}, {PSCratestats_920B_63, 0x63, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sub);
        // One word more than the layout needs, so that the odd length set below still lies inside
        // the block.
        std::vector<uint32_t> block(c.words + 1);
        for (uint32_t i = 0; i < c.words + 1; ++i)
            block[i] = 0xA0B0C000u + i;
        zub_syscall_parms p{};
        // Eleven words give 46 bytes, which must go out as 48; twelve give 50, which must go out
        // as 56.
        p.extra_parms_length = c.words * 4 + 2; // not a multiple of 8
        p.extra_parms_p = reinterpret_cast<unsigned char *>(block.data());
        EngineProbe e;
        EXPECT_EQ(c.fn(dev_.get(), &p, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        EXPECT_NE(s.where, &p) << "sent a copy";
        EXPECT_EQ(s.p.extra_parms_length, (c.words * 4 + 2 + 7) / 8 * 8);
        for (uint32_t i = 0; i < c.words; ++i)
            EXPECT_EQ(get_be32(s.params.data() + 4 * i), 0xA0B0C000u + i);
        // Bytes past the converted words are the caller's, then zeros.
        EXPECT_EQ(h16(s.params.data() + 4 * c.words), static_cast<uint16_t>(block[c.words]));
        EXPECT_EQ(block[0], 0xA0B0C000u) << "the caller's block stays in host order";
        // Although a copy is sent, the command code and sub-command are also written to the
        // caller's block.
        EXPECT_EQ(p.syscall_id, 0x920B);
        EXPECT_EQ(p.sys_f6_sub_command, c.sub);
    }
}

// Each declared length is one word or one entry too short. Command 61 needs 11 * 4 = 44 bytes and
// gets 40; 62 and 63 need 48 and get 44; E3 needs 4 * 64 = 256 and gets 192. The refusal is -112,
// before anything is sent.
TEST_F(Special920B, ParameterBlocksShorterThanTheirLayoutAreRefusedUnsent)
{
    std::vector<uint8_t> block(256, 0);
    uint32_t n = 10;
    // The word at offset 4 is the count for 70 and F0. Ten entries need 8 + 40 = 48 bytes for 70,
    // against 44 declared, and 28 + 40 = 68 for F0, against 64.
    std::memcpy(block.data() + 4, &n, 4);
    struct Case {
        const char *label;
        T_ZUB_920B_FN fn;
        uint32_t len;
        uint32_t entries;
    } cases[] = {
        {"61 short", PSCratestats_920B_61, 40, 0},
        {"62 short", PSCratestats_920B_62, 44, 0},
        {"63 short", PSCratestats_920B_63, 44, 0},
        {"70 count past the block", PSCdiscperfbench_920B_70, 8 + 4 * 9, 0},
        {"F0 count past the block", ASCdiscperfbench_920B_F0, 0x1C + 4 * 9, 0},
        {"E3 entries past the block", ASCthinpool_920B_E3, 64 * 3, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        zub_syscall_parms p{};
        p.extra_parms_p = block.data();
        p.extra_parms_length = c.len;
        p.entry_count = c.entries;
        EngineProbe e;
        EXPECT_EQ(c.fn(dev_.get(), &p, r_.get(), 0), -112);
        EXPECT_TRUE(e.calls.empty());
    }
}

TEST_F(Special920B, BenchQueryConvertsItsCountedWordsAndTheSubHeadersOnce)
{
    // The second word is the count: three words follow it, and the two leading words are converted
    // as well.
    std::vector<uint32_t> block = {7, 3, 0x100, 0x200, 0x300};
    p_.extra_parms_p = reinterpret_cast<unsigned char *>(block.data());
    p_.extra_parms_length = 20;
    EngineProbe e;
    Reply fail;
    fail.rc = -5;
    fail.records = 1;
    fail.stride = 104;
    // Each sub-header is the byte-swapped form of a small number. One conversion gives 1 to 4; a
    // second would bring back the large values. They are converted even though the query fails,
    // unlike the records.
    fail.sub_headers[0] = 0x01000000;
    fail.sub_headers[1] = 0x02000000;
    fail.sub_headers[2] = 0x03000000;
    fail.sub_headers[3] = 0x04000000;
    fail.recs = {Rec(104).u32(0, 9)};
    e.script(kTm9200, 0x920B, 0x70, {fail});
    EXPECT_EQ(PSCdiscperfbench_920B_70(dev_.get(), &p_, r_.get(), 0), -5);
    EXPECT_EQ(r_->sub_header1, 1u);
    EXPECT_EQ(r_->sub_header2, 2u);
    EXPECT_EQ(r_->sub_header_reserved1, 3u);
    EXPECT_EQ(r_->sub_header_reserved2, 4u);
    EXPECT_EQ(get_be32(r_->data), 9u) << "no record converted after a failure";
    ASSERT_EQ(e.calls.size(), 1u);
    // The 20 bytes are padded to the next multiple of 8.
    EXPECT_EQ(e.calls[0].params.size(), 24u);
    EXPECT_EQ(bytes(e.calls[0].params.begin(), e.calls[0].params.begin() + 20), be32({7, 3, 0x100, 0x200, 0x300}));
}

TEST_F(Special920B, RateActionsConvertTheFirstReplyWordOnlyOnFailure)
{
    for (const int rc : {-5, 0}) {
        SCOPED_TRACE(rc);
        EngineProbe e;
        e.script(kTm9200, 0x920B, 0xA3, {Reply{rc, 0, 0, 0, 0, 0, 0, {be32({0x11223344})}}});
        auto r = new_results();
        EXPECT_EQ(ASCratestats_920B_A3(dev_.get(), &p_, r.get(), 0), rc);
        // After a failure the first word is in host order. After success it keeps its wire bytes
        // 11 22 33 44, which a little-endian host reads as 0x44332211.
        EXPECT_EQ(h32(r->data), rc < 0 ? 0x11223344u : 0x44332211u);
    }
    // The device may be null: the engine answers for it.
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -12; };
    EXPECT_EQ(ASCratestats_920B_A0(nullptr, &p_, r_.get(), 0), -12);
    // The call count shows that the request reached the engine, so -12 is the engine's answer and
    // not a check made beforehand.
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(Special920B, BenchBuilderNeedsItsBlock)
{
    EngineProbe e;
    EXPECT_EQ(ASCdiscperfbench_920B_F0(dev_.get(), &p_, r_.get(), 0), -9);
    // The block is 0x1C bytes of fixed fields followed by the two words its count announces.
    std::vector<uint8_t> block(0x1C + 8, 0);
    const uint32_t n = 2;
    std::memcpy(block.data() + 4, &n, 4);
    const uint16_t h = 0x1234;
    std::memcpy(block.data() + 8, &h, 2);
    // The fields differ in width, so each is converted on its own: 32 bits at 4, 16 bits at 8, and
    // this single byte is copied unchanged. Swapping the whole block word by word would move it.
    block[0x12] = 0xEE;
    const uint32_t w = 0x55667788;
    std::memcpy(block.data() + 0x1C, &w, 4);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = static_cast<uint32_t>(block.size());
    EXPECT_EQ(ASCdiscperfbench_920B_F0(nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const bytes &sent = e.calls[0].params;
    EXPECT_EQ(get_be32(sent.data() + 4), 2u);
    EXPECT_EQ(get_be16(sent.data() + 8), 0x1234);
    EXPECT_EQ(sent[0x12], 0xEE);
    EXPECT_EQ(get_be32(sent.data() + 0x1C), 0x55667788u);
}

// A full chunk carries 1014 * 64 = 64896 bytes. For 2100 entries the chunks start at entries 0,
// 1014 and 2028, and the last one holds 72.
TEST_F(Special920B, ThinPoolEntriesGoInChunksOf1014AndTheRequestIsPutBack)
{
    struct Case {
        uint32_t entries;
        std::vector<uint32_t> counts;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // The earlier request's 16-bit length describes at most 1023 entries.
        {1023, {1014, 9}},
#else
        {2100, {1014, 1014, 72}},
#endif
        {1014, {1014}},
        {1, {1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        std::vector<uint8_t> block(64 * static_cast<size_t>(c.entries), 0);
        for (uint32_t i = 0; i < c.entries; ++i) {
            const uint32_t id = i;
            // Every entry starts with its own index, so the first word of a chunk tells which
            // entry it begins with.
            std::memcpy(block.data() + 64 * static_cast<size_t>(i), &id, 4);
        }
        zub_syscall_parms p{};
        p.extra_parms_p = block.data();
        p.extra_parms_length = static_cast<uint32_t>(block.size());
        p.entry_count = c.entries;
        EngineProbe e;
        EXPECT_EQ(ASCthinpool_920B_E3(dev_.get(), &p, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), c.counts.size());
        uint32_t first = 0;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, c.counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, c.counts[i] * 64);
            EXPECT_EQ(get_be32(e.calls[i].params.data()), first) << "each chunk starts where the last ended";
            first += c.counts[i];
        }
        // Count and pointer must come back as the caller set them, so that the same request can be
        // used again.
        EXPECT_EQ(p.entry_count, c.entries);
        EXPECT_EQ(p.extra_parms_p, block.data());
        // With a single entry the block ends at byte 64, and reading a second entry would run past
        // it.
        if (c.entries > 1) {
            EXPECT_EQ(h32(block.data() + 64), 1u) << "the caller's block is not converted";
        }
    }
}

TEST_F(Special920B, ThinPoolStopsAtTheFirstFailingChunk)
{
    const uint32_t entries = by_level<uint32_t>(2100, 1023); // three chunks, earlier two
    std::vector<uint8_t> block(64 * static_cast<size_t>(entries), 0);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = static_cast<uint32_t>(block.size());
    p_.entry_count = entries;
    EngineProbe e;
    Reply ok, bad;
    bad.rc = -5;
    // The third reply must stay unused: two calls in total show that no chunk follows a failed
    // one.
    e.script(kTm9200, 0x920B, 0xE3, {ok, bad, ok});
    EXPECT_EQ(ASCthinpool_920B_E3(dev_.get(), &p_, r_.get(), 0), -5);
    EXPECT_EQ(e.calls.size(), 2u);
    // Unlike the rate actions and the bench builder, this command checks the device itself.
    EXPECT_EQ(ASCthinpool_920B_E3(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(e.calls.size(), 2u) << "no device: nothing sent";
    zub_syscall_parms none{};
    // A request with neither entries nor a block gets its own code, -101.
    EXPECT_EQ(ASCthinpool_920B_E3(dev_.get(), &none, r_.get(), 0), -101);
}

} // namespace

namespace {

using namespace cmdtest;

// The two commands report differently. E3 puts the result and the status on one line, while A0
// ends its line after the result and writes the status as a separate message. The status 0x1B is
// printed in hex without a prefix.
TEST_F(Special920B, FailureTracesNameTheCommand)
{
    std::vector<uint8_t> block(64, 0);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 64;
    p_.entry_count = 1;
    EngineProbe e;
    Reply bad;
    bad.rc = -5;
    bad.status = 0x1B;
    e.script(kTm9200, 0x920B, 0xE3, {bad});
    e.script(kTm9200, 0x920B, 0xA0, {bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCthinpool_920B_E3(dev_.get(), &p_, r_.get(), 0), -5);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "ASCthinpool_920B_E3 call to syscall_9200_tm failed with rc = -5  order17 rc = 1b File:")) << text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCratestats_920B_A0(dev_.get(), &p_, r_.get(), 0), -5);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "ASCratestats_920B_A0 call to syscall_9200_tm failed with rc = -5 File:")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 1b File:")) << text;
}

} // namespace
