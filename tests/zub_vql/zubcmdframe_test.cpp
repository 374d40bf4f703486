// The shared frame of the array-command builders and queries: traces, the
// test hook, argument checks, the converted parameter copy, chunking by
// the large-transfer flag, and the conversion of returned records.
#include "vql_test_util.h"

namespace {

using namespace vqltest;
using zub::cmd::Args;
using zub::cmd::Desc;
using zub::cmd::Engine;
using zub::cmd::Field;
using zub::cmd::Layout;

// Each pair is a byte offset and a width. The last field starts at offset 6, off its natural
// four-byte boundary, and ends at byte 10, so the remaining three bytes of a 13-byte record belong
// to no field and must travel as they are.
constexpr Field kParamFields[] = {{0, 4}, {4, 2}, {6, 4}};
// The two fields reach to byte 10 of a record, so a shorter stride cannot hold this layout. The
// gap at bytes 4 to 7 must come back in the order it was sent.
constexpr Field kRecFields[] = {{0, 4}, {8, 2}};
// A query descriptor carries a function rather than a fixed layout, so the layout can depend on
// the request. This one gives the same answer for any request.
Layout rec_layout(const zub_syscall_parms *) { return Layout{kRecFields, 2}; }

// A builder with 13-byte parameter records, sent in one call.
constexpr Desc kBuilder13{"ASCtest_9299_81", 0x9299, 0x81, 2, Engine::Tm9200, zub::cmd::kNeedDevice, nullptr,
                          13, Layout{kParamFields, 3}, 0, -101};
// A chunked builder with 32-byte parameter records (32-bit field at 0).
constexpr Field kChunkFields[] = {{0, 4}};
// The 0 after the layout leaves the number of records per call to the request's transfer flag:
// 2028 or 1021 records of 32 bytes. ChunkLengthsRoundUpInsideTheCopy puts a 3 there instead and
// gets calls of at most three records.
constexpr Desc kChunked32{"ASCtest_9298_82", 0x9298, 0x82, -1, Engine::Tm9200, zub::cmd::kChunked, nullptr,
                          32, Layout{kChunkFields, 1}, 0, -101};
// A classic query through zelmSysCall with the one-line failure trace.
constexpr Desc kOneLine{"PSCtestone", 0x0199, -1, -1, Engine::SysCall,
                        zub::cmd::kOneLineFailure | zub::cmd::kConvertOnMore, rec_layout, 0, {nullptr, 0}, 0, -101};

// The 0x9250 query whose traces are checked: the earlier level has the
// device-pair state table's sub-order 0x01 alone.
#if ZUB_EARLIER_LEVEL
constexpr const char *kPairQuery = "PSCvqlstatetbl_9250_01";
// Both levels give pair_query the same signature, so the tests need no conditionals of their own
// to call it. kPairQuery must name the function called here, because the trace test searches for
// that name.
int pair_query(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return PSCvqlstatetbl_9250_01(d, p, r, ctx);
}
#else
constexpr const char *kPairQuery = "PSCvqlstatetbl_9250_02";
int pair_query(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return PSCvqlstatetbl_9250_02(d, p, r, ctx);
}
#endif

// Each test starts with a device record that is named but not opened, a zeroed request and a
// zeroed reply. The commands are answered by the EngineProbe a test sets up, so the named device
// does not have to exist.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_library();
        dev_ = new_device("/dev/rdsk/c1t0d0s2");
        std::memset(&p_, 0, sizeof p_);
        r_ = new_results();
        saved_mask_ = get_zub_session(0)->verbosity;
    }
    // The verbosity belongs to the session, not to the fixture, and a verbose request leaves bit
    // 0x40 set in it. Without this step one test's tracing would carry over into the tests run
    // after it in the same process.
    void TearDown() override { get_zub_session(0)->verbosity = saved_mask_; }
    DevicePtr dev_;
    zub_syscall_parms p_;
    std::unique_ptr<zub_syscall_results> r_;
    uint64_t saved_mask_ = 0;
};

TEST_F(Frame, TracesNameTheCommandOnEveryWayOut)
{
    EngineProbe probe;
    // The engine fails with -16 and leaves 0x8F in the reply, so both codes have to turn up in the
    // trace, the second one as bare hexadecimal digits.
    probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = 0x8F;
        return -16;
    };
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(pair_query(dev_.get(), &p_, r_.get(), 0), -16);
        const std::string t = cap.text();
        const std::string name = kPairQuery;
        EXPECT_NE(t.find("Enter: " + name + "\n"), std::string::npos) << t;
        EXPECT_NE(t.find(name + " call to syscall_9200_tm failed with rc = -16"), std::string::npos) << t;
        EXPECT_NE(t.find("order17 rc = 8f"), std::string::npos) << t;
        EXPECT_NE(t.find("Leave: " + name + ", Return Value: -16\n"), std::string::npos) << t;
    }
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(zub::cmd::query(kOneLine, Args{dev_.get(), &p_, r_.get()}), -16);
        const std::string t = cap.text();
        EXPECT_NE(t.find("PSCtestone call to zelmSysCall failed with rc = -16  order17 rc = 8f"), std::string::npos)
            << t;
        // The order17 code has to share the line of the failure text here. A newline directly
        // before it would mean the two-line form was written.
        EXPECT_EQ(t.find("\norder17"), std::string::npos) << t;
    }
    {
        Capture cap(ZUB_DBG_ALL);
        // The reply is missing, so the command returns -12 instead of the engine's -16, and still
        // writes a matching Enter and Leave.
        EXPECT_EQ(PSCrdvqlstt(dev_.get(), nullptr, &p_, nullptr, 0), -12);
        const std::string t = cap.text();
        EXPECT_NE(t.find("Enter: PSCrdvqlstt\n"), std::string::npos) << t;
        EXPECT_NE(t.find("Leave: PSCrdvqlstt, Return Value: -12\n"), std::string::npos) << t;
    }
    {
        // Tracing off: nothing is written, failure texts included.
        Capture cap(0);
        EXPECT_EQ(pair_query(dev_.get(), &p_, r_.get(), 0), -16);
        EXPECT_EQ(cap.text(), "");
    }
}

TEST_F(Frame, DisabledCommandTouchesNothing)
{
    EngineProbe probe;
    // The list holds just its terminating null, so the hook exempts no function.
    static const char *none[] = {nullptr};
    const zub_syscall_parms before = p_;
    {
        HookArmed hook(none);
        // With null pointers an argument check would answer -12. Getting -114 shows that the hook
        // is consulted first.
        EXPECT_EQ(PSCvqlstatetbl_9250_01(nullptr, nullptr, nullptr, 0), -114);
        uint16_t sub = 1;
        EXPECT_EQ(PSCsysvqltb(dev_.get(), &p_, &sub, r_.get()), -114);
        EXPECT_EQ(PSCrdvqlstt(dev_.get(), nullptr, &p_, r_.get(), 1), -114);
        EXPECT_EQ(zub::cmd::build(kBuilder13, Args{dev_.get(), &p_, r_.get()}), -114);
    }
    EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(Frame, MissingArgumentsSendNothing)
{
    EngineProbe probe;
    p_.verbose = 0;
    // A non-zero start entry gives the byte comparison something to lose: a command that cleared
    // the request before refusing it would be caught too.
    p_.start_entry = 7;
    const zub_syscall_parms before = p_;
    uint16_t sub = 1;
    struct Case {
        const char *what;
        // Wrapping the calls lets the loop compare the request after each one, so a stray write is
        // reported under the case that made it.
        std::function<int()> call;
    } cases[] = {
        {"null reply", [&] { return PSCvqlstatetbl_9250_01(dev_.get(), &p_, nullptr, 0); }},
#if ZUB_EARLIER_LEVEL
        {"null device", [&] { return PSCvqlstatetbl_9250_01(nullptr, &p_, r_.get(), 0); }},
#else
        {"null device", [&] { return PSCvqlstatetbl_9250_03(nullptr, &p_, r_.get(), 0); }},
#endif
        {"null request", [&] { return PSCrdvqlstt(dev_.get(), nullptr, nullptr, r_.get(), 0); }},
        {"null sub-order", [&] { return PSCsysvqltb(dev_.get(), &p_, nullptr, r_.get()); }},
        {"null device classic", [&] { return PSCsysvqltb(nullptr, &p_, &sub, r_.get()); }},
        {"builder null device", [&] { return zub::cmd::build(kBuilder13, Args{nullptr, &p_, r_.get()}); }},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.call(), -12) << c.what;
        EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0) << c.what;
    }
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(Frame, CodeSubOrderEngineAndBrokerContext)
{
    EngineProbe probe;
    dev_->broker_context = 0x1234;
    uint16_t sub = 0x0102; // the low byte is the sub-order
    p_.verbose = 0;
    ASSERT_EQ(PSCsysvqltb(dev_.get(), &p_, &sub, r_.get()), 0);
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(probe.calls[0].engine, 3);
    EXPECT_EQ(probe.calls[0].where, &p_); // the caller's request itself
    EXPECT_EQ(p_.syscall_id, 0x0181);
    // Cutting 0x0102 to its low byte gives 2, and this command stores it in two places of the
    // request.
    EXPECT_EQ(p_.sys_f6_sub_command, 2);
    EXPECT_EQ(p_.sys_parm_byte6, 2);

#if ZUB_EARLIER_LEVEL
    ASSERT_EQ(PSCvqlstatetbl_9250_01(dev_.get(), &p_, r_.get(), 0x99), 0);
    const unsigned char pair_sub = 1;
#else
    ASSERT_EQ(PSCvqlstatetbl_9250_04(dev_.get(), &p_, r_.get(), 0x99), 0);
    const unsigned char pair_sub = 4;
#endif
    // The probe keeps the calls in the order they were sent, so index 1 is the 0x9250 query. Its
    // engine number differs from the 3 of the classic commands before and after it.
    EXPECT_EQ(probe.calls[1].engine, 1);
    EXPECT_EQ(probe.calls[1].ctx, 0x1234u); // the device's context wins
    EXPECT_EQ(p_.syscall_id, 0x9250);
    EXPECT_EQ(p_.sys_f6_sub_command, pair_sub);

    // PSCrdvqlstt has no sub-order argument and takes the request as it stands. The 9 differs from
    // what the previous command left, so an overwritten field would be noticed.
    p_.sys_f6_sub_command = 9;
    ASSERT_EQ(PSCrdvqlstt(dev_.get(), nullptr, &p_, r_.get(), 5), 0);
    EXPECT_EQ(probe.calls[2].engine, 3);
    EXPECT_EQ(probe.calls[2].verbose, 5);
    EXPECT_EQ(p_.syscall_id, 0x0116);
    EXPECT_EQ(p_.sys_f6_sub_command, 9); // as the caller set it
}

// The mask goes 0, 0x40, 0x40 over three calls with verbose 0, 1 and 0: the flag sets the bit and
// a later quiet request does not clear it. Code that wants silence again has to reset the mask
// itself, as is done before the last call.
TEST_F(Frame, VerboseRequestRaisesTheCommandTraceBitForGood)
{
    EngineProbe probe;
    T_ZUB_SESSION *s = get_zub_session(0);
    s->verbosity = 0;
    uint16_t sub = 2;
    ASSERT_EQ(PSCsysvqltb(dev_.get(), &p_, &sub, r_.get()), 0);
    EXPECT_EQ(s->verbosity, 0u);
    p_.verbose = 1;
    ASSERT_EQ(PSCsysvqltb(dev_.get(), &p_, &sub, r_.get()), 0);
    EXPECT_EQ(s->verbosity & 0x40, 0x40u);
    p_.verbose = 0;
    ASSERT_EQ(PSCsysvqltb(dev_.get(), &p_, &sub, r_.get()), 0);
    EXPECT_EQ(s->verbosity & 0x40, 0x40u);
    // The classic verbose argument does the same.
    s->verbosity = 0;
    ASSERT_EQ(PSCrdvqlstt(dev_.get(), nullptr, &p_, r_.get(), 1), 0);
    EXPECT_EQ(s->verbosity & 0x40, 0x40u);
}

TEST_F(Frame, ParameterBlockGoesAsRoundedBigEndianCopy)
{
    EngineProbe probe;
    // The block is exactly 13 bytes long, so reading the rounded length of 16 straight from it
    // would run past its end.
    unsigned char block[13];
    // Host-order fields: 0x11223344 at 0, 0x5566 at 4, 0x778899AA at 6; text after.
    const uint32_t a = 0x11223344, c = 0x778899AA;
    const uint16_t b = 0x5566;
    // The fields are placed with memcpy because offset 6 is not aligned for a 32-bit store.
    std::memcpy(block, &a, 4);
    std::memcpy(block + 4, &b, 2);
    std::memcpy(block + 6, &c, 4);
    block[10] = 'x';
    block[11] = 'y';
    block[12] = 'z';
    unsigned char original[13];
    std::memcpy(original, block, sizeof block);
    p_.extra_parms_p = block;
    p_.extra_parms_length = 13;
    p_.entry_count = 1;
    ASSERT_EQ(zub::cmd::build(kBuilder13, Args{dev_.get(), &p_, r_.get()}), 0);
    ASSERT_EQ(probe.calls.size(), 1u);
    const SentCall &s = probe.calls[0];
    // The engine gets a different request object. Its length is 13 rounded up to 16, and the byte
    // order is changed in the copy, so the caller's block stays in host order and can be used for
    // another call.
    EXPECT_NE(s.where, &p_);
    EXPECT_EQ(s.p.extra_parms_length, 16u);
    EXPECT_EQ(s.p.syscall_id, 0x9299);
    EXPECT_EQ(s.p.sys_f6_sub_command, 0x81);
    EXPECT_EQ(s.p.sys_f6_sub_format, 2);
    const bytes want = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 'x', 'y', 'z', 0, 0, 0};
    EXPECT_EQ(s.params, want);
    EXPECT_EQ(std::memcmp(block, original, sizeof block), 0);
    EXPECT_EQ(p_.extra_parms_length, 13u);
    EXPECT_EQ(p_.extra_parms_p, block);
    // The command code is an exception to leaving the request alone: it is written to the caller's
    // request as well, although the copy is what is sent.
    EXPECT_EQ(p_.syscall_id, 0x9299);

    // A family that needs parameter records and gets none.
    p_.extra_parms_p = nullptr;
    // This code differs from the -12 of a missing argument. The call count stays at 1, so the
    // block is checked before anything is sent.
    EXPECT_EQ(zub::cmd::build(kBuilder13, Args{dev_.get(), &p_, r_.get()}), -112);
    EXPECT_EQ(probe.calls.size(), 1u);
}

TEST_F(Frame, RecordsPerCallFollowTheLargeTransferFlag)
{
    // The counts are the whole records that fit in 64896 bytes with flag 0x80 and in 32672 bytes
    // without it. For 48-byte records that is 64896 / 48 = 1352 and 32672 / 48 = 680 with 32 bytes
    // left over.
    struct {
        uint32_t size, large, small;
    } rows[] = {{8, 8112, 4084}, {16, 4056, 2042}, {32, 2028, 1021}, {48, 1352, 680}, {13, 4992, 2513}};
    zub_syscall_parms p{};
    for (const auto &row : rows) {
        p.syscall_flags = 0x80;
        EXPECT_EQ(zub::cmd::records_per_call(&p, row.size, 0), row.large) << row.size;
        // Another flag bit is set here rather than none, so code that merely asked whether the
        // flags are non-zero would fail.
        p.syscall_flags = 0x10000000;
        EXPECT_EQ(zub::cmd::records_per_call(&p, row.size, 0), row.small) << row.size;
        // A non-zero last argument replaces the computed count, here 680 or the like, with the
        // given one.
        EXPECT_EQ(zub::cmd::records_per_call(&p, row.size, 77), 77u);
    }
}

TEST_F(Frame, ChunksOfParameterRecords)
{
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> counts;
        // Calls are numbered from 0 and the failing call is recorded too, so the counts end with
        // it. With 1 here, {2028, 2028} means that the last 944 of 5000 records are not sent.
        int fail_at; // call that answers -16, or -1
    };
#if ZUB_EARLIER_LEVEL
    // The request's block length has 16 bits at this level: a block of
    // 2040 records (65280 bytes) is the most that reaches a second chunk.
    constexpr uint32_t kCount = 2040;
    const Case cases[] = {
        {0x80, {2028, 12}, -1},
        {0x00, {1021, 1019}, -1},
        {0x00, {1021}, 0},
    };
#else
    constexpr uint32_t kCount = 5000;
    const Case cases[] = {
        {0x80, {2028, 2028, 944}, -1},
        {0x00, {1021, 1021, 1021, 1021, 916}, -1},
        {0x80, {2028, 2028}, 1},
    };
#endif
    std::vector<unsigned char> block(kCount * 32);
    // Each record starts with its own index, so the first and last record of a chunk show which
    // part of the block it carries.
    for (uint32_t i = 0; i < kCount; ++i)
        std::memcpy(&block[i * 32], &i, 4);
    const std::vector<unsigned char> original = block;
    for (const auto &c : cases) {
        EngineProbe probe;
        probe.answer = [&](int call, zub_syscall_parms *, zub_syscall_results *) { return call == c.fail_at ? -16 : 0; };
        p_.extra_parms_p = block.data();
        // The cast follows the type of the length field, which differs between the levels.
        p_.extra_parms_length = static_cast<decltype(p_.extra_parms_length)>(kCount * 32);
        p_.entry_count = kCount;
        p_.syscall_flags = c.flags;
        const int rc = zub::cmd::build(kChunked32, Args{dev_.get(), &p_, r_.get()});
        EXPECT_EQ(rc, c.fail_at >= 0 ? -16 : 0);
        ASSERT_EQ(probe.calls.size(), c.counts.size());
        uint32_t first = 0;
        for (size_t k = 0; k < c.counts.size(); ++k) {
            const SentCall &s = probe.calls[k];
            EXPECT_EQ(s.p.entry_count, c.counts[k]) << k;
            EXPECT_EQ(s.p.extra_parms_length, c.counts[k] * 32) << k;
            // Each chunk starts with the next record, big-endian.
            ASSERT_GE(s.params.size(), 32u);
            EXPECT_EQ(simcore::get_be32(s.params.data()), first) << k;
            // A 32-byte record needs no rounding, so the last 32 bytes sent are the last record.
            // In a second chunk of 2028 records the first index is 2028 and the last is 4055.
            EXPECT_EQ(simcore::get_be32(s.params.data() + s.params.size() - 32), first + c.counts[k] - 1) << k;
            first += c.counts[k];
        }
        // These checks also run after the case that stops early, so the caller's count, pointer
        // and length must survive a failure in the middle of the block.
        EXPECT_EQ(p_.entry_count, kCount);
        EXPECT_EQ(p_.extra_parms_p, block.data());
        EXPECT_EQ(p_.extra_parms_length, kCount * 32);
        EXPECT_EQ(block, original);
    }
}

TEST_F(Frame, ChunkLengthsRoundUpInsideTheCopy)
{
    // 12-byte records, 3 per call: the last chunk's rounded length ends 4
    // bytes past the caller's block; the copy has the room (ASan checks).
    static constexpr Field f[] = {{0, 4}};
    // Both objects are static because a constexpr descriptor can hold the address of f only if f
    // has static storage.
    static constexpr Desc d{"ASCtest_9297_83", 0x9297, 0x83, -1, Engine::Tm9200, zub::cmd::kChunked, nullptr,
                     12, Layout{f, 1}, 3, -101};
    EngineProbe probe;
    // The 0xEE filling makes sure that a zero at byte 12 of the second chunk cannot have come from
    // the caller's records. That chunk starts at byte 36, so its 16 bytes would end at 52 in a
    // block of 48.
    std::vector<unsigned char> block(4 * 12, 0xEE);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 48;
    p_.entry_count = 4;
    ASSERT_EQ(zub::cmd::build(d, Args{dev_.get(), &p_, r_.get()}), 0);
    ASSERT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(probe.calls[0].p.extra_parms_length, 40u); // 36 rounded
    EXPECT_EQ(probe.calls[1].p.extra_parms_length, 16u); // 12 rounded
    EXPECT_EQ(probe.calls[1].params[12], 0);             // zero tail of the copy
}

TEST_F(Frame, ReturnedRecordsConvertOnSuccessAndMoreData)
{
    // Two 16-byte records; the layout converts 32 bits at 0 and 16 at 8.
    auto fill = [](unsigned char *base) {
        for (int i = 0; i < 32; ++i)
            base[i] = static_cast<unsigned char>(i);
    };
    // Record 0 has bytes 0 to 3 and 8 to 9 reversed. Record 1 starts at 16, so its fields lie at
    // 16 to 19 and 24 to 25. The other bytes keep their places.
    const bytes converted = {3, 2, 1, 0, 4, 5, 6, 7, 9, 8, 10, 11, 12, 13, 14, 15,
                             19, 18, 17, 16, 20, 21, 22, 23, 25, 24, 26, 27, 28, 29, 30, 31};
    bytes sent(32);
    fill(sent.data());
    // A -8 reply still carries usable records, and this descriptor has kConvertOnMore, so they are
    // converted as on 0. On -5 the bytes must stay as sent.
    struct Case {
        int rc;
        bool ext;
        bool want_converted;
    } cases[] = {{0, false, true}, {-8, false, true}, {-5, false, false}, {0, true, true}, {-8, true, true}};
    for (const auto &c : cases) {
        EngineProbe probe;
        std::vector<unsigned char> ext(64, 0);
        auto r = new_results();
        probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *res) {
            fill(c.ext ? ext.data() : res->data);
            res->number_of_records = 2;
            res->bytes_per_record = 16;
            return c.rc;
        };
        // The flag in the request and the buffer in the reply have to agree. Both are set anew in
        // each case, because the request is shared by all of them.
        p_.use_ext_data_buff_f = c.ext ? 1 : 0;
        r->ext_data_buffer = c.ext ? ext.data() : nullptr;
        r->ext_data_buffer_size = c.ext ? 64 : 0;
        EXPECT_EQ(zub::cmd::query(kOneLine, Args{dev_.get(), &p_, r.get()}), c.rc);
        const unsigned char *at = c.ext ? ext.data() : r->data;
        EXPECT_EQ(bytes(at, at + 32), c.want_converted ? converted : sent) << c.rc << c.ext;
        if (c.ext) {
            EXPECT_EQ(r->data[0], 0); // the data area is left alone
        }
    }
}

TEST_F(Frame, ReturnedCountsAreBoundedByTheBuffer)
{
    EngineProbe probe;
    std::vector<unsigned char> ext(40, 0xAB); // room for 2 whole records of 16
    // The reply claims a million records, but 40 / 16 leaves two whole ones in the buffer and 8
    // bytes that belong to no record. Trusting the count would convert memory far past the end.
    probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *res) {
        res->number_of_records = 1000000;
        res->bytes_per_record = 16;
        return 0;
    };
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 40;
    const Desc &d = kOneLine;
    ASSERT_EQ(zub::cmd::query(d, Args{dev_.get(), &p_, r_.get()}), 0);
    // The query has already converted the two records and this second pass swaps them back. That
    // does no harm here, because the filler bytes are all alike and the returned count is what
    // matters.
    EXPECT_EQ(zub::cmd::convert_returned(d, &p_, r_.get()), 2u);
    // A stride shorter than the layout converts nothing.
    r_->bytes_per_record = 4;
    EXPECT_EQ(zub::cmd::convert_returned(d, &p_, r_.get()), 0u);
    // A stride of 0 must be turned away before it can serve as a divisor.
    r_->bytes_per_record = 0;
    EXPECT_EQ(zub::cmd::convert_returned(d, &p_, r_.get()), 0u);
}

} // namespace
