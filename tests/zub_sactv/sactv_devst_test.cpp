// Device-state builders, the pair list and the external track against the
// scripted engine: reply records turned on success or on failure, records
// converted where they lie, the pair block left attached to the request.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class DevState : public CmdTest {};

TEST_F(DevState, ReplyRecordsTurnedOnTheResultTheirRowsName)
{
    const Fields target = {{4, 2}, {6, 2}};
    struct Case {
        Builder fn;
        uint16_t code;
        uint8_t sub;
        int rc;
        Fields f;
        bool traced;
    } cases[] = {
        {ASCspintarget_9204_90, 0x9204, 0x90, 0, target, false},
        {ASCspintarget_9204_91, 0x9204, 0x91, 0, target, false},
        {ASCspintarget_9204_92, 0x9204, 0x92, 0, target, false},
        {ASCinittarget_9204_93, 0x9204, 0x93, 0, target, false},
        {ASCtargetnr_9204_94, 0x9204, 0x94, 0, {{2, 2}}, false},
        {ASCtargetvtoc_9204_95, 0x9204, 0x95, 0, target, false},
        {ASCtargetvtoc_9204_95, 0x9204, 0x95, -16, {}, false},
        {ASCdvsready_9206_82, 0x9206, 0x82, 0, {}, false},
        {ASCdvsready_9206_82, 0x9206, 0x82, -16, {{0, 4}, {4, 4}}, true},
        {ASCclrdevresv_9206_91, 0x9206, 0x91, -16, {}, true},
        {ASCspinupdev_9205_81, 0x9205, 0x81, 0, {}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.sub) << " rc " << std::dec << k.rc);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        Reply a = rep(k.rc);
        a.recs = {pattern(12, 1), pattern(12, 2)};
        e.script(kTm9200, k.code, k.sub, {a});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(bytes(r_->data, r_->data + 12), converted(pattern(12, 1), k.f));
        EXPECT_EQ(bytes(r_->data + 12, r_->data + 24), pattern(12, 2)); // the first record only
        EXPECT_EQ(has(cap.text(), "call to syscall_9200_tm failed with rc = -16"), k.traced) << cap.text();
    }
}

TEST_F(DevState, SpinUpTurnsEveryRecordAfterAFailureWithTheCallersContext)
{
    EngineProbe e;
    Reply a = rep(-16);
    a.recs = {pattern(8, 1), pattern(8, 2), pattern(8, 3)};
    e.script(kTm9200, 0x9205, 0x81, {a});
    EXPECT_EQ(ASCspinupdev_9205_81(dev_.get(), &p_, r_.get(), 0), -16);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].ctx, 0u); // the device's context is not taken
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes(r_->data + 8 * i, r_->data + 8 * i + 8), converted(pattern(8, uint8_t(i + 1)), {{0, 4}}));
}

TEST_F(DevState, WriteProtectionRecordsAreConvertedWhereTheyLie)
{
    bytes recs = pattern(32);
    const bytes host = recs;
    zub_sawrprot_parms w{2, recs.data()};
    p_.entry_count = 77;
    EngineProbe e;
    EXPECT_EQ(ASCsawrprot_9206_81(dev_.get(), &p_, &w, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x9206);
    EXPECT_EQ(c.p.sys_f6_sub_command, 0x81);
    EXPECT_EQ(c.p.start_entry, 2u);
    EXPECT_EQ(c.p.entry_count, 77u);
    EXPECT_EQ(c.p.extra_parms_length, 32u);
    EXPECT_EQ(c.p.extra_parms_p, recs.data());
    const Fields f = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}};
    bytes want = converted(bytes(host.begin(), host.begin() + 16), f);
    const bytes second = converted(bytes(host.begin() + 16, host.end()), f);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(recs, want);
    EXPECT_EQ(ASCsawrprot_9206_81(dev_.get(), &p_, nullptr, r_.get(), 0), -12);
}

TEST_F(DevState, PairsGoBigEndianInABlockLeftWithTheRequest)
{
    struct Case {
        uint16_t pairs;
        uint32_t count, length;
    } cases[] = {{3, 4, 16}, {4, 4, 16}, {1, 2, 8}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pairs);
        std::vector<uint16_t> pairs;
        for (uint16_t i = 0; i < 2 * k.pairs; ++i)
            pairs.push_back(static_cast<uint16_t>(0x0102 + 0x0202 * i));
        const std::vector<uint16_t> host = pairs;
        zub_radiantbit_parms rb{pairs.data(), k.pairs, 0x1A7};
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 9;
        EngineProbe e;
        EXPECT_EQ(ASCradiantbit(dev_.get(), &p_, r_.get(), &rb), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kComplex);
        EXPECT_EQ(c.p.syscall_id, 0x814D);
        EXPECT_EQ(c.p.sys_f6_sub_command, 0xA7);
        EXPECT_EQ(c.p.start_entry, 0u);
        EXPECT_EQ(c.p.entry_count, k.count);
        EXPECT_EQ(c.p.extra_parms_length, k.length);
        bytes want(k.length, 0);
        for (size_t i = 0; i < host.size(); ++i) {
            want[2 * i] = static_cast<uint8_t>(host[i] >> 8);
            want[2 * i + 1] = static_cast<uint8_t>(host[i]);
        }
        EXPECT_EQ(c.params, want);
        EXPECT_EQ(pairs, host);
        ASSERT_NE(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.extra_parms_p, c.p.extra_parms_p);
        qemFreeF(p_.extra_parms_p, __FILE__, __LINE__);
    }
}

TEST_F(DevState, PairListFailures)
{
    const uint16_t pairs[2] = {1, 2};
    zub_radiantbit_parms none{pairs, 0, 1}, one{pairs, 1, 1};
    EngineProbe e;
    EXPECT_EQ(ASCradiantbit(dev_.get(), &p_, r_.get(), &none), -101);
    EXPECT_EQ(ASCradiantbit(dev_.get(), &p_, r_.get(), nullptr), -12);
    EXPECT_EQ(ASCradiantbit(nullptr, &p_, r_.get(), &one), -12);
    {
        AllocFailsAt fail(2);
        std::memset(&p_, 0, sizeof p_);
        EXPECT_EQ(ASCradiantbit(dev_.get(), &p_, r_.get(), &one), -101);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.extra_parms_length, 8u);
    }
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(DevState, ExternalTrackIsAlways32768BytesAsItLies)
{
    bytes track = pattern(32768);
    p_.extra_parms_length = 12;
    EngineProbe e;
    e.script(kSysCall, 0x9234, 0x81, {rep(-16)});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(ASCwrexttrack_9234_81(dev_.get(), &p_, track.data(), r_.get()), -16);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].engine, kSysCall);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 32768u);
    EXPECT_EQ(e.calls[0].p.extra_parms_p, track.data());
    EXPECT_EQ(e.calls[0].params, pattern(32768));
    EXPECT_FALSE(has(cap.text(), "failed with rc")) << cap.text();
    EXPECT_EQ(ASCwrexttrack_9234_81(dev_.get(), &p_, nullptr, r_.get()), -12);

    // The read hands the reply back as the array sent it.
    Reply a = rep(0);
    a.recs = {pattern(16, 5)};
    e.script(kTm9200, 0x9234, 0x01, {a});
    EXPECT_EQ(PSCrdexttrack_9234_01(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(bytes(r_->data, r_->data + 16), pattern(16, 5));
    EXPECT_EQ(PSCrdexttrack_9234_01(nullptr, &p_, r_.get(), 0), -12);
}

} // namespace
