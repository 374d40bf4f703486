// Geometry and migration builders against the scripted engine: in-place
// slicing, the converted copy, the single parameter record and the reply
// records turned even after a failed call.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class Geometry : public CmdTest {};

// The records of a block as they must read once the fields of each were turned.
bytes each_record(const bytes &host, size_t size, const Fields &f)
{
    bytes out;
    for (size_t at = 0; at + size <= host.size(); at += size) {
        const bytes rec = converted(bytes(host.begin() + at, host.begin() + at + size), f);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

TEST_F(Geometry, InPlaceListsAreSlicedAndLeftBigEndian)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        size_t size, count;
        bool large;
        Fields f;
        std::vector<uint32_t> slices;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // The earlier request's 16-bit length: 819 records of 80 bytes at most.
        {ASCdevgeometry_9264_B0, 0xB0, 80, 819, false, {{0, 4}}, {408, 408, 3}},
        {ASCdevgeometry_9264_B0, 0xB0, 80, 819, true, {{0, 4}}, {811, 8}},
#else
        {ASCdevgeometry_9264_B0, 0xB0, 80, 1000, false, {{0, 4}}, {408, 408, 184}},
        {ASCdevgeometry_9264_B0, 0xB0, 80, 1000, true, {{0, 4}}, {811, 189}},
#endif
        {ASCdevgeometry_9264_A2, 0xA2, 144, 226, false, {{0, 4}}, {226}},
        {ASCdevgeometry_9264_A2, 0xA2, 144, 227, false, {{0, 4}}, {226, 1}},
        {ASCdevgeometry_9264_A0, 0xA0, 8, 5, false, {{0, 4}, {4, 4}}, {5}},
        {ASCdevgeometry_9264_B2, 0xB2, 32, 1022, false, {{0, 4}}, {1021, 1}},
        {ASCseamlessmigr_9264_D0, 0xD0, 32, 2, false, {{0, 4}}, {2}},
        {ASCseamlessmigr_9264_D3, 0xD3, 16, 4057, true, {{0, 4}, {4, 2}}, {4056, 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.sub) << std::dec << " x " << k.count);
        bytes blk = pattern(k.size * k.count);
        const bytes host = blk;
        request_records(p_, blk, k.count, k.large);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.slices.size());
        size_t sent = 0;
        for (size_t i = 0; i < k.slices.size(); ++i) {
            EXPECT_EQ(e.calls[i].where, &p_);
            EXPECT_EQ(e.calls[i].p.entry_count, k.slices[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.slices[i] * k.size);
            EXPECT_EQ(e.calls[i].p.extra_parms_p, blk.data() + sent * k.size);
            sent += k.slices[i];
        }
        EXPECT_EQ(blk, each_record(host, k.size, k.f));
        EXPECT_EQ(p_.extra_parms_p, blk.data());
        EXPECT_EQ(p_.entry_count, k.count);
        EXPECT_EQ(p_.syscall_id, 0x9264);
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
    }
}

TEST_F(Geometry, CountBeyondTheBlockIsRefusedUntouched)
{
    for (auto [fn, size] : {std::pair{ASCdevgeometry_9264_B0, 80}, std::pair{ASCseamlessmigr_9264_D5, 16}}) {
        bytes blk = pattern(size * 3);
        const bytes host = blk;
        request_records(p_, blk, 4, false);
        EngineProbe e;
        EXPECT_EQ(fn(dev_.get(), &p_, r_.get(), 0), -112);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(blk, host);
    }
}

TEST_F(Geometry, FailedSliceEndsTheList)
{
    const uint32_t n = ZUB_EARLIER_LEVEL ? 819 : 1000; // the earlier length has 16 bits
    bytes blk = pattern(80 * n);
    request_records(p_, blk, n, false);
    EngineProbe e;
    e.script(kTm9200, 0x9264, 0xB0, {rep(0), rep(-16), rep(0)});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(ASCdevgeometry_9264_B0(dev_.get(), &p_, r_.get(), 0), -16);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_TRUE(has(cap.text(), "ASCdevgeometry_9264_B0 call to syscall_9200_tm failed with rc = -16")) << cap.text();
    EXPECT_EQ(p_.entry_count, n);
    EXPECT_EQ(p_.extra_parms_p, blk.data());
}

TEST_F(Geometry, MigrationCopyLeavesTheCallersRecordsInHostOrder)
{
    const uint32_t n = ZUB_EARLIER_LEVEL ? 4095 : 5000; // the earlier length has 16 bits
    bytes blk = pattern(16 * n);
    const bytes host = blk;
    request_records(p_, blk, n, true);
    EngineProbe e;
    EXPECT_EQ(ASCseamlessmigr_9264_D5(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].p.entry_count, 4056u);
    EXPECT_EQ(e.calls[1].p.entry_count, n - 4056);
    bytes want = each_record(host, 16, {{0, 4}, {4, 4}});
    EXPECT_EQ(e.calls[0].params, bytes(want.begin(), want.begin() + 4056 * 16));
    EXPECT_EQ(e.calls[1].params, bytes(want.begin() + 4056 * 16, want.end()));
    EXPECT_EQ(blk, host);
    p_.extra_parms_length = 0;
    p_.entry_count = 0;
    EXPECT_EQ(ASCseamlessmigr_9264_D5(dev_.get(), &p_, r_.get(), 0), -9);
}

TEST_F(Geometry, ParameterRecordByItsSubFormat)
{
    struct Case {
        int sf;
        size_t size;
        int rc;
        Fields f;
    } cases[] = {
        {0, 8, 0, {{0, 4}, {4, 2}, {6, 2}}},
        {1, 16, 0, {{0, 8}, {8, 4}, {12, 2}, {14, 2}}},
        {2, 16, 0, {}},
        {0, 7, -112, {}},
        {1, 15, -112, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.sf << "/" << k.size);
        bytes blk = pattern(k.size);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<uint8_t>(k.sf);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(k.size);
        EngineProbe e;
        EXPECT_EQ(ASCdevgeometry_9264_90(dev_.get(), &p_, r_.get(), 0), k.rc);
        EXPECT_EQ(blk, converted(host, k.f));
        ASSERT_EQ(e.calls.size(), k.rc == 0 ? 1u : 0u);
        if (k.rc == 0) {
            EXPECT_EQ(e.calls[0].params, converted(host, k.f));
        }
    }
}

TEST_F(Geometry, ReplyRecordsAreTurnedWhateverTheResult)
{
    const Fields one = {{4, 4}, {2, 2}}, two = {{6, 2}, {4, 2}};
    struct Case {
        Builder fn;
        uint8_t sub;
        int sf_sent, sf_answered, rc;
        Fields f;
    } cases[] = {
        {ASCdevgeometry_9264_83, 0x83, 1, -1, 0, one},
        {ASCdevgeometry_9264_83, 0x83, 3, -1, 0, {}},
        {ASCdevgeometry_9264_81, 0x81, 2, -1, -16, two},
        {ASCdevgeometry_9264_84, 0x84, 1, 2, 0, two}, // the array answered in sub-format 2
        {ASCdevgeometry_9264_85, 0x85, 7, -1, -16, two},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.sub) << std::dec << " sf " << k.sf_sent);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<uint8_t>(k.sf_sent);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        Reply a = rep(k.rc);
        a.recs = {pattern(12, 1), pattern(12, 2), pattern(12, 3)};
        a.corrected_sf = k.sf_answered;
        e.script(kTm9200, 0x9264, k.sub, {a});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bytes(r_->data + 12 * i, r_->data + 12 * i + 12), converted(pattern(12, uint8_t(i + 1)), k.f));
        EXPECT_FALSE(has(cap.text(), "failed with rc")) << cap.text();
    }
}

TEST_F(Geometry, ReplyClaimingRecordsPastItsAreaIsWalkedOnlyInside)
{
    std::vector<unsigned char> ext(30, 0);
    std::memset(&p_, 0, sizeof p_);
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    EngineProbe e;
    Reply a = rep(-16);
    a.recs = {pattern(12, 1), pattern(12, 2)};
    a.records = 1000000; // far past the 30-byte buffer
    a.to_ext = true;
    e.script(kTm9200, 0x9264, 0x85, {a});
    EXPECT_EQ(ASCdevgeometry_9264_85(dev_.get(), &p_, r_.get(), 0), -16);
    EXPECT_EQ(bytes(ext.begin(), ext.begin() + 12), converted(pattern(12, 1), {{6, 2}, {4, 2}}));
    EXPECT_EQ(bytes(ext.begin() + 12, ext.begin() + 24), converted(pattern(12, 2), {{6, 2}, {4, 2}}));
    EXPECT_EQ(bytes(ext.begin() + 24, ext.end()), bytes(6, 0));
}

TEST_F(Geometry, PlainBuildersSendTheCallersBlock)
{
    Builder plain[] = {ASCdevgeometry_9264_91, ASCdevgeometry_9264_92, ASCdevgeometry_9264_A1,
                       ASCdevgeometry_9264_A3, ASCdevgeometry_9264_B1, ASCdevgeometry_9264_B3,
                       ASCseamlessmigr_9264_D1, ASCseamlessmigr_9264_D2};
    const uint8_t subs[] = {0x91, 0x92, 0xA1, 0xA3, 0xB1, 0xB3, 0xD1, 0xD2};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(int(subs[i]));
        bytes blk = pattern(24);
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = 24;
        EngineProbe e;
        e.script(kTm9200, 0x9264, subs[i], {rep(-16)});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(plain[i](dev_.get(), &p_, r_.get(), 0), -16);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x9264);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, subs[i]);
        EXPECT_EQ(e.calls[0].params, pattern(24));
        EXPECT_FALSE(has(cap.text(), "failed with rc")) << cap.text();
        EXPECT_EQ(plain[i](nullptr, &p_, r_.get(), 0), -12);
    }
}

} // namespace
