// Copy-feature builders against the scripted engine: chunks by the
// large-transfer flag, the forced sub-format, whole records of the rounded
// length, and the error record of a failed chunk in data or in the
// external buffer.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

#if !ZUB_EARLIER_LEVEL // The copy-feature commands exist at the current level only.

namespace {

using namespace cmdtest;
using sactvtest::request_records;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class CopyFeature : public CmdTest {};

TEST_F(CopyFeature, ChunksByTheFlag)
{
    struct Case {
        Builder fn;
        size_t size, n;
        bool large;
        int sf;
        std::vector<uint32_t> counts;
    } cases[] = {
        {ASCferlinbandth_9262_97, 16, 5000, true, 7, {4056, 944}},
        {ASCferlinbandth_9262_97, 16, 5000, false, 7, {2042, 2042, 916}},
        {ASCferlinbandth_9262_95, 48, 1000, false, 0, {680, 320}},
        {ASCferlinbandth_9262_90, 8, 9000, true, 7, {8112, 888}},
        {ASCclearfezdflags_9262_98, 16, 3, false, 7, {3}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        bytes blk = pattern(k.n * k.size);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = 7;
        request_records(p_, blk, k.n, k.large);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.counts.size());
        for (size_t i = 0; i < k.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, (k.counts[i] * k.size + 7) & ~size_t{7});
            EXPECT_EQ(e.calls[i].p.sys_f6_sub_format, k.sf);
        }
        EXPECT_EQ(blk, host);
    }
}

TEST_F(CopyFeature, RecordLayoutsAndBounds)
{
    struct Case {
        Builder fn;
        size_t size;
        Fields f;
    } cases[] = {
        {ASCferlinbandth_9262_90, 8, {{0, 4}, {4, 4}}},
        {ASCferlinbandth_9262_94, 16, {{0, 4}, {4, 4}, {8, 2}, {10, 2}}},
        {ASCferlinbandth_9262_95, 48, {{0, 4}, {4, 4}, {8, 2}}},
        {ASCferlinbandth_9262_96, 8, {{0, 4}, {4, 4}}},
        {ASCferlinbandth_9262_97, 16, {{0, 4}, {4, 4}, {8, 4}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.size);
        bytes blk = pattern(k.size);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 1;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(k.size);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, converted(blk, k.f));
        p_.entry_count = 2;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -112);
        p_.extra_parms_length = 0;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -9);
        EXPECT_EQ(k.fn(nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(e.calls.size(), 1u);
    }
}

TEST_F(CopyFeature, ErrorRecordOfAFailedChunk)
{
    const Fields err = {{0, 2}, {2, 2}, {4, 4}};
    std::vector<unsigned char> ext(64, 0);
    struct Case {
        Builder fn;
        uint8_t sub;
        bool use_ext;
        bool in_ext; // where the converted record is expected
        bool converted;
    } cases[] = {
        {ASCferlinbandth_9262_96, 0x96, true, true, true},
        {ASCferlinbandth_9262_97, 0x97, false, false, true},
        {ASCferlinbandth_9262_90, 0x90, true, false, true},
        {ASCferlinbandth_9262_94, 0x94, false, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes blk = pattern(16 * 5000);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 5000;
        p_.use_ext_data_buff_f = k.use_ext ? 1 : 0;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(blk.size());
        auto r = new_results();
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        EngineProbe e;
        Reply ok, bad;
        bad.rc = -16;
        bad.recs = {pattern(8, 60)};
        bad.to_ext = k.in_ext;
        e.script(kTm9200, 0x9262, k.sub, {ok, bad});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r.get(), 0), -16);
        EXPECT_EQ(e.calls.size(), 2u);
        const unsigned char *at = k.in_ext ? ext.data() : r->data;
        EXPECT_EQ(bytes(at, at + 8), k.converted ? converted(pattern(8, 60), err) : pattern(8, 60));
    }
}

TEST_F(CopyFeature, PlainMembersSendTheCallersBlock)
{
    Builder plain[] = {ASCferlinbandth_9262_81, ASCferlinbandth_9262_82, ASCclearorssess_9262_99};
    const uint8_t subs[] = {0x81, 0x82, 0x99};
    unsigned char blk[12];
    std::memcpy(blk, pattern(12).data(), 12);
    for (int i = 0; i < 3; ++i) {
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = blk;
        p_.extra_parms_length = 12;
        EngineProbe e;
        Reply bad;
        bad.rc = -16;
        e.script(kTm9200, 0x9262, subs[i], {bad});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(plain[i](dev_.get(), &p_, r_.get(), 0), -16);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].where, &p_);
        EXPECT_EQ(e.calls[0].params, pattern(12));
        EXPECT_FALSE(has(text, "failed with")) << text;
    }
}

TEST_F(CopyFeature, RecordBySubFormat)
{
    struct Case {
        Builder fn;
        int sf;
        size_t size, n;
        bool large;
        Fields f;
        std::vector<uint32_t> counts;
    } cases[] = {
        {ASCferlinbandth_9262_91, 1, 24, 3000, true, {{0, 4}, {4, 4}}, {2704, 296}},
        {ASCferlinbandth_9262_91, 1, 24, 3000, false, {{0, 4}, {4, 4}}, {1361, 1361, 278}},
        {ASCferlinbandth_9262_91, 0, 16, 5000, true, {{0, 4}, {4, 4}, {8, 8}}, {4056, 944}},
        {ASCferlinbandth_9262_92, 0, 8, 9000, true, {{0, 4}, {4, 4}}, {8112, 888}},
        {ASCferlinbandth_9262_92, 3, 16, 3000, false, {{0, 4}, {4, 4}, {8, 4}}, {2042, 958}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n * 10 + k.sf);
        bytes blk = pattern(k.n * k.size);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<unsigned char>(k.sf);
        request_records(p_, blk, k.n, k.large);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.counts.size());
        size_t at = 0;
        for (size_t i = 0; i < k.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, (k.counts[i] * k.size + 7) & ~size_t{7});
            EXPECT_EQ(e.calls[i].p.sys_f6_sub_format, k.sf);
            ASSERT_GE(e.calls[i].params.size(), k.size);
            EXPECT_EQ(bytes(e.calls[i].params.begin(), e.calls[i].params.begin() + k.size),
                      converted(bytes(host.begin() + at, host.begin() + at + k.size), k.f));
            at += k.counts[i] * k.size;
        }
        EXPECT_EQ(blk, host);
        EXPECT_EQ(p_.entry_count, k.n);
    }
}

TEST_F(CopyFeature, EmptyBlocksOfTheOtherSubFormats)
{
    bytes blk = pattern(64);
    const bytes host = blk;
    p_.sys_f6_sub_format = 2;
    p_.entry_count = 5000;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 64;
    EngineProbe e;
    EXPECT_EQ(ASCferlinbandth_9262_91(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t counts[] = {2042, 2042, 916};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.calls[i].p.syscall_id, 0x9262);
        EXPECT_EQ(e.calls[i].p.sys_f6_sub_command, 0x91);
        EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
        EXPECT_EQ(e.calls[i].p.extra_parms_length, 0u);
        EXPECT_TRUE(e.calls[i].params.empty());
    }
    EXPECT_EQ(blk, host);
    EXPECT_EQ(p_.entry_count, 5000u);
    EXPECT_EQ(p_.extra_parms_p, blk.data());

    // A failed chunk: the error record at data in host order, both lines.
    Reply ok, bad;
    bad.rc = -16;
    bad.status = 0x2C;
    bad.recs = {pattern(8, 30)};
    e.script(kTm9200, 0x9262, 0x91, {ok, bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCferlinbandth_9262_91(dev_.get(), &p_, r_.get(), 0), -16);
        text = cap.text();
    }
    EXPECT_EQ(e.calls.size(), 5u);
    EXPECT_EQ(bytes(r_->data, r_->data + 8), converted(pattern(8, 30), {{0, 2}, {2, 2}, {4, 4}}));
    EXPECT_TRUE(has(text, "ASCferlinbandth_9262_91 call to syscall_9200_tm failed with rc = -16")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 2c")) << text;
    EXPECT_EQ(ASCferlinbandth_9262_91(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(ASCferlinbandth_9262_92(dev_.get(), nullptr, r_.get(), 0), -12);
    EXPECT_EQ(e.calls.size(), 5u);
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
