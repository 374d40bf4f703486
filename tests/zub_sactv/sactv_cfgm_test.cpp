// Configuration-management builders against the scripted engine: record
// lists sliced by the large-transfer flag, the fields turned in the copy,
// the error record of a failed slice and the two plain sends' replies.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// Adds nothing to the base fixture; it gives these tests their own suite name.
class ConfigMgmt : public CmdTest {};

// A slice holds as many whole records as fit in 32672 bytes, or in 64896 with the large flag. For
// 16-byte records that is 2042 or 4056, for 8-byte records 4084 or 8112, so 5000 records of 16
// bytes go as 2042, 2042 and 916.
TEST_F(ConfigMgmt, ListsAreSlicedByTheLargeTransferFlag)
{
    struct Case {
        Builder fn;
        size_t size, count;
        bool large;
        // The expected record count of each call, in order; the number of elements is also the
        // expected number of calls.
        std::vector<uint32_t> slices;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // The earlier request counts its block in 16 bits: 4095 records of 16
        // bytes are the longest list it can name.
        {ASCconfigmgmt_923B_90, 16, 4095, false, {2042, 2042, 11}},
        {ASCconfigmgmt_923B_90, 16, 4095, true, {4056, 39}},
#else
        {ASCconfigmgmt_923B_90, 16, 5000, false, {2042, 2042, 916}},
        {ASCconfigmgmt_923B_90, 16, 5000, true, {4056, 944}},
#endif
        {ASCconfigmgmt_923B_93, 16, 2042, false, {2042}},
        {ASCconfigmgmt_923B_81, 8, 3, false, {3}},
        {ASCconfigmgmt_923B_81, 8, 4084, false, {4084}},
        {ASCconfigmgmt_923B_81, 8, 8113, true, {8112, 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.count << (k.large ? " large" : ""));
        bytes blk = pattern(k.size * k.count);
        const bytes host = blk;
        request_records(p_, blk, k.count, k.large);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.slices.size());
        for (size_t i = 0; i < k.slices.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.slices[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.slices[i] * k.size);
            EXPECT_EQ(e.calls[i].p.syscall_id, 0x923B);
        }
        // The conversion is done in a copy, so the caller's records keep their host order. The
        // code, on the other hand, is left in the caller's request, as the next check shows.
        EXPECT_EQ(blk, host);
        EXPECT_EQ(p_.syscall_id, 0x923B);
    }
}

TEST_F(ConfigMgmt, RecordFieldsTurnedInTheCopy)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        size_t size;
        // Offset and width of the fields to turn, counted from the start of a record. Bytes not
        // named must be sent as they are: in 0x92 the pair at 8 is turned, but 10 to 15 are not.
        Fields f;
    } cases[] = {
        {ASCconfigmgmt_923B_81, 0x81, 8, {{0, 4}, {4, 2}}},
        {ASCconfigmgmt_923B_90, 0x90, 16, {{0, 4}, {4, 4}, {8, 4}}},
        {ASCconfigmgmt_923B_91, 0x91, 16, {{0, 4}, {4, 4}, {8, 4}}},
        {ASCconfigmgmt_923B_92, 0x92, 16, {{0, 4}, {4, 4}, {8, 2}}},
        {ASCconfigmgmt_923B_93, 0x93, 16, {{0, 4}, {4, 4}, {8, 2}}},
        {ASCconfigmgmt_923B_95, 0x95, 16, {{0, 4}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes blk = pattern(2 * k.size);
        const bytes host = blk;
        request_records(p_, blk, 2, false);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        // The two records are converted separately because the offsets start again at each record.
        // A builder that turned just the first one would fail on the second half.
        bytes want = converted(bytes(host.begin(), host.begin() + k.size), k.f);
        const bytes second = converted(bytes(host.begin() + k.size, host.end()), k.f);
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(e.calls[0].params, want);
        // More records than the block holds, or no block at all.
        p_.entry_count = 3;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -112);
        // With no length the answer is -9 although the count is still too high, and a null device
        // then gives -12 although the length is still 0. This fixes the order of checks: device,
        // block, count.
        p_.extra_parms_length = 0;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -9);
        EXPECT_EQ(k.fn(nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(e.calls.size(), 1u);
    }
}

TEST_F(ConfigMgmt, FailedSliceStopsTheListWithItsErrorRecordInHostOrder)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        size_t size;
        // Says whether the sub-order has an error record to turn on failure; without one the reply
        // must stay as received.
        bool error_record;
    } cases[] = {
        {ASCconfigmgmt_923B_81, 0x81, 8, true},
        {ASCconfigmgmt_923B_92, 0x92, 16, false},
    };
    // Enough records for a second slice; the earlier request's 16-bit length
    // holds no more than 65535 bytes of them.
    const size_t records = ZUB_EARLIER_LEVEL ? 4095 : 9000;
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes blk = pattern(k.size * records);
        request_records(p_, blk, records, false);
        EngineProbe e;
        Reply bad = rep(-16, 0x31);
        bad.recs = {pattern(12, 90)};
        // The first slice succeeds and the second fails, so exactly two calls show that the list
        // went on after success and stopped at the failure.
        e.script(kTm9200, 0x923B, k.sub, {rep(0), bad});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -16);
        EXPECT_EQ(e.calls.size(), 2u);
        const bytes got(r_->data, r_->data + 12);
        // The error record is turned at 0, 4 and 8 with widths 4, 2 and 4; bytes 6 and 7 stay as
        // received.
        EXPECT_EQ(got, k.error_record ? converted(pattern(12, 90), {{0, 4}, {4, 2}, {8, 4}}) : pattern(12, 90));
        EXPECT_TRUE(has(cap.text(), "call to syscall_9200_tm failed with rc = -16")) << cap.text();
    }
}

TEST_F(ConfigMgmt, PlainSendsTurnTheFirstReplyRecordOnSuccessOnly)
{
    std::vector<unsigned char> ext(256, 0);
    struct Case {
        Builder fn;
        uint8_t sub;
        // Any nonzero result counts as no success here: the positive 4 leaves the reply
        // unconverted just as -16 does.
        int rc;
        bool use_ext;
        Fields f;
    } cases[] = {
        {ASCconfigmgmt_923B_94, 0x94, 0, false, {{0, 4}, {4, 4}, {8, 2}, {12, 4}}},
        {ASCconfigmgmt_923B_94, 0x94, 0, true, {{0, 4}, {4, 4}, {8, 2}, {12, 4}}},
        {ASCconfigmgmt_923B_96, 0x96, 0, false, {{0, 4}, {104, 2}}},
        {ASCconfigmgmt_923B_94, 0x94, -16, false, {}},
        {ASCconfigmgmt_923B_96, 0x96, 4, false, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.sub) << " rc " << std::dec << k.rc);
        bytes blk = pattern(20);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = 20;
        p_.use_ext_data_buff_f = k.use_ext ? 1 : 0;
        auto r = new_results();
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        EngineProbe e;
        Reply a = rep(k.rc);
        a.recs = {pattern(112, 40)};
        // Places the record in the external buffer when the request asks for it, so the builder
        // has to convert it there and not in data.
        a.to_ext = k.use_ext;
        e.script(kTm9200, 0x923B, k.sub, {a});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r.get(), 0), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].where, &p_);
        EXPECT_EQ(e.calls[0].params, host);
        const unsigned char *at = k.use_ext ? ext.data() : r->data;
        // 112 bytes reach past the last converted field, the pair at 104. For failed calls the
        // field list is empty, so the record must come back unchanged.
        EXPECT_EQ(bytes(at, at + 112), converted(pattern(112, 40), k.f));
        EXPECT_FALSE(has(cap.text(), "failed with rc")) << cap.text();
    }
}

} // namespace
