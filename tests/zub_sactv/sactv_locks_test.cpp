// Array-side locks against the scripted engine: the wire blocks the
// external, device-run and range locks send, the chunks of the device lock
// gathering, and what the records and status records read afterwards.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

class Locks : public CmdTest {};

// ---- external lock ----

TEST_F(Locks, ExternalLockSendsTheBlockBigEndianAndDecodesTheReply)
{
    unsigned char blk[8] = {1, 0};
    const uint16_t lock = 0x0102;
    const uint32_t value = 0xA1B2C3D4;
    std::memcpy(blk + 2, &lock, 2);
    std::memcpy(blk + 4, &value, 4);
    unsigned char status[ZUB_LOCK_STATUS_LEN];
    std::memset(status, 0xEE, sizeof status);
    EngineProbe e;
    Reply held;
    held.rc = -16;
    held.status = 0x01; // refused: held by another
    held.recs = {Rec(16).u16(0, 0x1234).u8(2, 0x56).u8(3, 17).u32(4, 0xCAFE0001).u32(8, 180).u16(12, 0x4C4B).u16(14, 0x0BAD)};
    e.script(kSysCall, 0x8123, 0, {held});
    EXPECT_EQ(ASCqrvelock(dev_.get(), "lockname", &p_, blk, status, 0), -16);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x8123);
    EXPECT_EQ(c.p.sys_f6_sub_format, 0);
    EXPECT_EQ(c.p.extra_parms_length, 8u);
    EXPECT_EQ(c.params, (bytes{1, 0, 0x01, 0x02, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_STREQ(static_cast<const char *>(c.second), "lockname");
    // The caller's block stays big-endian.
    EXPECT_EQ(bytes(blk, blk + 8), c.params);
    // Status record filled although the call failed.
    EXPECT_EQ(h16(status + 0), 0x1234);
    EXPECT_EQ(status[2], 0x56);
    EXPECT_EQ(status[3], 17);
    EXPECT_EQ(h32(status + 4), 0xCAFE0001u);
    EXPECT_EQ(h32(status + 8), 180u);
    EXPECT_EQ(h16(status + 12), 0x4C4B);
    EXPECT_EQ(h16(status + 14), 0x0BAD);
    EXPECT_EQ(status[16], 0x01);
    EXPECT_EQ(bytes(status + 17, status + 20), bytes(3, 0));
}

TEST_F(Locks, ExternalLockRefusesAnExternalBufferUntouched)
{
    unsigned char blk[8] = {3, 0, 0, 5, 0, 0, 0, 0};
    unsigned char status[ZUB_LOCK_STATUS_LEN];
    std::memset(status, 0xEE, sizeof status);
    p_.use_ext_data_buff_f = 1;
    EngineProbe e;
    EXPECT_EQ(ASCqrvelock(dev_.get(), nullptr, &p_, blk, status, 0), -22);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(bytes(status, status + sizeof status), bytes(sizeof status, 0xEE));
    EXPECT_EQ(bytes(blk, blk + 8), (bytes{3, 0, 0, 5, 0, 0, 0, 0}));
    EXPECT_EQ(ASCqrvelock(dev_.get(), nullptr, &p_, nullptr, status, 0), -12);
    EXPECT_EQ(ASCqrvelock(dev_.get(), nullptr, &p_, blk, nullptr, 0), -12);
}

#if !ZUB_EARLIER_LEVEL // ASCqrvelock_1 is the current level's
TEST_F(Locks, ExternalLockOneFillsItsRecordAndReleasesTheCallersReply)
{
    unsigned char blk[8] = {0};
    unsigned char status[ZUB_LOCK_STATUS1_LEN];
    std::memset(status, 0xEE, sizeof status);
    auto *r = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    ASSERT_NE(r, nullptr);
    EngineProbe e;
    Reply a;
    a.recs = {Rec(32).u32(0, 1).u32(4, 2).u32(8, 3).u16(12, 4).u16(14, 5).u8(16, 6).u8(17, 7).u8(18, 9)};
    e.script(kSysCall, 0x8123, 0, {a});
    // Leak checking tells whether the reply was released.
    EXPECT_EQ(ASCqrvelock_1(dev_.get(), nullptr, &p_, blk, status, r, 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
    EXPECT_EQ(h32(status + 0), 1u);
    EXPECT_EQ(h32(status + 4), 2u);
    EXPECT_EQ(h32(status + 8), 3u);
    EXPECT_EQ(h16(status + 12), 4);
    EXPECT_EQ(h16(status + 14), 5);
    EXPECT_EQ(status[16], 6);
    EXPECT_EQ(status[17], 7);
    EXPECT_EQ(bytes(status + 18, status + 32), bytes(14, 0));
}
#endif

// ---- device-run lock ----

TEST_F(Locks, DeviceRunLockWireBlockIsPaddedToEight)
{
    uint16_t pairs[] = {0x0010, 4, 0x0200, 0x0101, 0xFFFE, 2};
    T_ZUB_MDEL_REQUEST m{1, 0x22, 0x3344, 0x55667788, pairs, 3};
    EngineProbe e;
    e.script(kSysCall, 0x813E, 0, {rep(0, 0x05)});
    EXPECT_EQ(ASCmdvlckar(dev_.get(), &p_, &m, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x813E);
    EXPECT_EQ(c.p.start_entry, 1u);
    EXPECT_EQ(c.p.entry_count, 3u);
    EXPECT_EQ(c.p.extra_parms_length, 24u);
    EXPECT_EQ(c.params, (bytes{1, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x00, 0x10, 0x00, 0x04, 0x02, 0x00,
                               0x01, 0x01, 0xFF, 0xFE, 0x00, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(r_->order17_return_code, 0x05); // the outcome stays in the caller's reply
    // The caller's pairs are copied, not converted.
    EXPECT_EQ(pairs[0], 0x0010);

    m.pair_count = 0;
    EXPECT_EQ(ASCmdvlckar(dev_.get(), &p_, &m, r_.get()), -9);
    EXPECT_EQ(e.calls.size(), 1u);
}

// ---- range lock ----

[[maybe_unused]] std::vector<uint32_t> ranges(size_t n)
{
    std::vector<uint32_t> v;
    for (size_t i = 0; i < n; ++i) {
        v.push_back(static_cast<uint32_t>(0x10000 + i));
        v.push_back(static_cast<uint32_t>(i % 7 + 1));
    }
    return v;
}

#if !ZUB_EARLIER_LEVEL // the 0x9220 lock commands are the current level's
TEST_F(Locks, RangeLockSendsAtMost512RangesACommand)
{
    std::vector<uint32_t> v = ranges(1300);
    T_ZUB_MDEL_REQUEST m{1, 0, 0x0007, 0x01020304, nullptr, 0};
    p_.extra_parms_p = reinterpret_cast<unsigned char *>(v.data());
    p_.extra_parms_length = static_cast<uint32_t>(v.size() * 4 + 5); // the odd bytes are ignored
    p_.syscall_id = 0x1111;
    const zub_syscall_parms before = p_;
    EngineProbe e;
    EXPECT_EQ(ASCacquirelock_9220_90(dev_.get(), &p_, &m, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t counts[] = {512, 512, 276}, lengths[] = {4104, 4104, 2216};
    uint32_t next = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SentCall &c = e.calls[i];
        EXPECT_EQ(c.engine, kTm9200);
        EXPECT_EQ(c.p.syscall_id, 0x9220);
        EXPECT_EQ(c.p.sys_f6_sub_command, 0x90);
        EXPECT_EQ(c.p.entry_count, counts[i]);
        ASSERT_EQ(c.p.extra_parms_length, lengths[i]);
        EXPECT_EQ(bytes(c.params.begin(), c.params.begin() + 8), (bytes{1, 0, 0, 7, 1, 2, 3, 4}));
        EXPECT_EQ(get_be32(&c.params[8]), 0x10000 + next);
        EXPECT_EQ(get_be32(&c.params[c.params.size() - 8]), 0x10000 + next + counts[i] - 1);
        EXPECT_EQ(c.ctx, dev_->broker_context);
        next += counts[i];
    }
    // The request keeps its members; its ranges are left big-endian.
    EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
    EXPECT_EQ(get_be32(&v[0]), 0x10000u);
}

TEST_F(Locks, RangeLockStopsAtTheFirstFailure)
{
    std::vector<uint32_t> v = ranges(1300);
    T_ZUB_MDEL_REQUEST m{1, 0, 0, 0, nullptr, 0};
    p_.extra_parms_p = reinterpret_cast<unsigned char *>(v.data());
    p_.extra_parms_length = static_cast<uint32_t>(v.size() * 4);
    EngineProbe e;
    e.script(kTm9200, 0x9220, 0x90, {rep(0), rep(-5, 0x03)});
    EXPECT_EQ(ASCacquirelock_9220_90(dev_.get(), &p_, &m, r_.get(), 0), -5);
    EXPECT_EQ(e.calls.size(), 2u);

    p_.extra_parms_length = 0;
    EXPECT_EQ(ASCacquirelock_9220_90(dev_.get(), &p_, &m, r_.get(), 0), -12);
    EXPECT_EQ(e.calls.size(), 2u);
}

// ---- 0x9220 acquisitions with entries and queries ----

TEST_F(Locks, AcquireWithEntriesConvertsThemAndTheRecordsOnZeroOnly)
{
    for (int rc : {0, -8}) {
        SCOPED_TRACE(rc);
        bytes entries = pattern(32);
        const bytes sent_form = converted(entries, Fields{{0, 4}, {4, 4}, {8, 4}, {16, 4}, {20, 4}, {24, 4}});
        p_.extra_parms_p = entries.data();
        p_.extra_parms_length = 32;
        p_.entry_count = 2;
        EngineProbe e;
        Reply a;
        a.rc = rc;
        a.recs = {pattern(12, 3), pattern(12, 9)};
        e.script(kTm9200, 0x9220, 0x81, {a});
        EXPECT_EQ(ASCacquirelock_9220_81(nullptr, &p_, r_.get(), 0x77), rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, sent_form);
        EXPECT_EQ(entries, sent_form);
        EXPECT_EQ(e.calls[0].ctx, 0x77u); // no device: the caller's context
        const Fields f = rc == 0 ? Fields{{0, 4}, {4, 4}} : Fields{};
        EXPECT_EQ(bytes(r_->data, r_->data + 12), converted(pattern(12, 3), f));
        EXPECT_EQ(bytes(r_->data + 12, r_->data + 24), converted(pattern(12, 9), f));
    }
}

TEST_F(Locks, AcquireWithEntriesRefusesABlockShorterThanItsEntries)
{
    bytes entries = pattern(40);
    const bytes before = entries;
    p_.extra_parms_p = entries.data();
    p_.extra_parms_length = 40;
    p_.entry_count = 3;
    EngineProbe e;
    EXPECT_EQ(ASCacquirelock_9220_82(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(entries, before);
}

TEST_F(Locks, LockQueriesConvertTheirRecordsBySubFormat)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        uint8_t sub, sf;
        int rc;
        size_t size;
        Fields f;
    } cases[] = {
        {"21 sf 0", PSCquerylock_9220_21, 0x21, 0, 0, 16, {{0, 2}, {2, 2}, {8, 4}, {12, 4}}},
        {"21 sf 1 on -8", PSCquerylock_9220_21, 0x21, 1, -8, 14, {{0, 4}, {4, 4}, {8, 4}, {12, 2}}},
        {"21 sf 2", PSCquerylock_9220_21, 0x21, 2, 0, 16, {}},
        {"22", PSCquerylock_9220_22, 0x22, 0, 0, 18, {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}}},
        {"33", PSCquerylock_9220_33, 0x33, 5, -8, 16, {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}}},
        {"80", ASCacquirelock_9220_80, 0x80, 0, 0, 8, {{0, 4}}},
        {"80 on -8", ASCacquirelock_9220_80, 0x80, 0, -8, 8, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        Reply a;
        a.rc = k.rc;
        a.recs = {pattern(k.size, 2), pattern(k.size, 40)};
        e.script(kTm9200, 0x9220, k.sub, {a});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
        EXPECT_EQ(bytes(r_->data, r_->data + k.size), converted(pattern(k.size, 2), k.f));
        EXPECT_EQ(bytes(r_->data + k.size, r_->data + 2 * k.size), converted(pattern(k.size, 40), k.f));
    }
}

#endif

// ---- device lock gathering ----

class Gather : public CmdTest {
protected:
    // The (first, count) pairs of each chunk's parameter block.
    static std::vector<std::vector<std::pair<int, int>>> chunks(const EngineProbe &e)
    {
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const auto &c : e.calls) {
            std::vector<std::pair<int, int>> pairs;
            for (size_t at = 8; at + 4 <= c.params.size(); at += 4)
                if (at / 4 - 2 < c.p.entry_count)
                    pairs.push_back({get_be16(&c.params[at]), get_be16(&c.params[at + 2])});
            out.push_back(pairs);
        }
        return out;
    }
};

TEST_F(Gather, RunsAreCutIntoChunksOfAtMost512Devices)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> runs;
        std::vector<std::vector<std::pair<int, int>>> want;
    } cases[] = {
        {"300/300/1300",
         {10, 300, 400, 300, 1000, 1300},
         {{{10, 300}}, {{400, 300}}, {{1000, 512}}, {{1512, 512}}, {{2024, 276}}}},
        {"packed", {0, 100, 200, 200, 500, 212, 800, 1}, {{{0, 100}, {200, 200}, {500, 212}}, {{800, 1}}}},
        {"long run after packed", {0, 10, 100, 600}, {{{0, 10}}, {{100, 512}}, {{612, 88}}}},
        {"exactly 512", {0, 512, 600, 512}, {{{0, 512}}, {{600, 512}}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint16_t> runs = k.runs;
        T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 1, static_cast<uint16_t>(runs.size() / 2), runs.data()};
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        EXPECT_EQ(PSCmdvlckqr_all(dev_.get(), &p_, &q, r_.get()), 0);
        EXPECT_EQ(chunks(e), k.want);
        for (const auto &c : e.calls) {
            EXPECT_EQ(c.engine, kComplex);
            EXPECT_EQ(c.p.syscall_id, 0x0167);
            EXPECT_EQ(c.p.start_entry, 0u);
            EXPECT_EQ(c.p.extra_parms_length, zub::cmd::round8(8 + 4 * c.p.entry_count));
            EXPECT_EQ(c.second, nullptr);
        }
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
}

TEST_F(Gather, NoRunsAskForAllDevicesWithoutAParameterBlock)
{
    T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 0, 0, nullptr};
    unsigned char callers[8] = {0};
    p_.extra_parms_p = callers;
    p_.extra_parms_length = 8;
    EngineProbe e;
    EXPECT_EQ(PSCmdvlckqr_all(dev_.get(), &p_, &q, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.entry_count, 0xFFFFu);
    EXPECT_EQ(e.calls[0].where == &p_, false);
    EXPECT_EQ(e.calls[0].params, bytes(8, 0)); // the caller's, not a lock header of this function
}

TEST_F(Gather, RecordsOfEveryChunkAndSliceFollowOneAnother)
{
    std::vector<uint16_t> runs = {0, 300, 1000, 300};
    T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 1, 2, runs.data()};
    auto lock = [](uint16_t n) { return Rec(16).u16(0, n).u16(2, n + 100).u8(5, 3).u8(6, 1).u32(8, 0xAB).u32(12, 40 + n); };
    EngineProbe e;
    Reply first = rep(-8), second = rep(0), third = rep(0);
    first.recs = {lock(1), lock(2)};
    first.max = 3;
    second.recs = {lock(3)};
    second.max = 3;
    third.recs = {lock(4)};
    third.max = 1;
    e.script(kComplex, 0x0167, 0, {first, second, third});
    EXPECT_EQ(PSCmdvlckqr_all(dev_.get(), &p_, &q, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[1].p.start_entry, 2u); // the second slice of the first chunk
    EXPECT_EQ(e.calls[2].p.start_entry, 0u); // the next chunk starts over
    EXPECT_EQ(r_->number_of_records, 4u);
    EXPECT_EQ(r_->data_length, 64);
    EXPECT_EQ(r_->bytes_per_record, 16u);
    for (uint16_t n = 1; n <= 4; ++n) {
        const auto *s = reinterpret_cast<const T_ZUB_MDEL_STATUS *>(r_->data + 16 * (n - 1));
        EXPECT_EQ(s->lock_number, n);
        EXPECT_EQ(s->device_number, n + 100);
        EXPECT_EQ(s->director, 3);
        EXPECT_EQ(s->lock_kind, 1);
        EXPECT_EQ(s->lock_holder, 0xABu);
        EXPECT_EQ(s->locked_time, 40u + n);
    }
}

TEST_F(Gather, AFullDestinationAnswersMoreData)
{
    T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 0, 0, nullptr};
    unsigned char ext[40];
    std::memset(ext, 0xEE, sizeof ext);
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext;
    r_->ext_data_buffer_size = 32;
    EngineProbe e;
    Reply a = rep(-8);
    a.recs = {Rec(16).u16(0, 1), Rec(16).u16(0, 2), Rec(16).u16(0, 3)};
    a.max = 10;
    e.script(kComplex, 0x0167, 0, {a});
    EXPECT_EQ(PSCmdvlckqr_all(dev_.get(), &p_, &q, r_.get()), -8);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(r_->ext_data_length, 32u);
    EXPECT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(ext[32], 0xEE); // nothing past the end
    EXPECT_EQ(h16(ext + 16), 2);
}

TEST_F(Gather, AnArrayAnsweringMoreWithoutRecordsIsGivenUpOn)
{
    T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 0, 0, nullptr};
    EngineProbe e;
    e.script(kComplex, 0x0167, 0, {rep(-8)});
    EXPECT_EQ(PSCmdvlckqr_all(dev_.get(), &p_, &q, r_.get()), -111);
    EXPECT_GT(e.calls.size(), 1u);
    EXPECT_LE(e.calls.size(), 200u);
    EXPECT_EQ(p_.extra_parms_p, nullptr);
}

TEST_F(Gather, AFailingSliceEndsTheGathering)
{
    std::vector<uint16_t> runs = {0, 300, 1000, 300};
    T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 1, 2, runs.data()};
    EngineProbe e;
    e.script(kComplex, 0x0167, 0, {rep(-5)});
    EXPECT_EQ(PSCmdvlckqr_all(dev_.get(), &p_, &q, r_.get()), -5);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(p_.extra_parms_p, nullptr);
}

} // namespace
