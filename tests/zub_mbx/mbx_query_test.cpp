// The mailbox queries against the scripted engine: how reads are split,
// how the checksum range is packed, the code-level rule of the single
// read, and which record fields are turned to host order.
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

class MbxQuery : public CmdTest {};

// The reply's data area: 32804 bytes in the earlier reply block, 65024 in
// the current one. A gatekeeper read piece never asks for more.
constexpr uint32_t kDataArea = ZUB_EARLIER_LEVEL ? 32804 : 65024;

Reply answer(int rc, size_t length, uint8_t fill)
{
    Reply a;
    a.rc = rc;
    if (length != 0)
        a.recs = {bytes(length, fill)};
    return a;
}

TEST_F(MbxQuery, ReadIsSplitByTheDevicesConnection)
{
    struct Piece {
        uint32_t start, count, length;
    };
    struct Case {
        const char *name;
        int32_t connection;
        uint32_t address, length;
        std::vector<Piece> want;
    } cases[] = {
        {"0x8000 through the service processor", ZUB_CONN_SP_SOCKET, 0x0001F000, 0x8000,
         {{1, 0xF000, 0x7000}, {2, 0x6000, 0x1000}}},
        {"0xF000 through the service processor", ZUB_CONN_SP_SOCKET, 0x00020000, 0xF000,
         {{2, 0x0000, 0x7000}, {2, 0x7000, 0x7000}, {2, 0xE000, 0x1000}}},
#if ZUB_EARLIER_LEVEL
        {"0xF000 on a gatekeeper", ZUB_CONN_HOST, 0x00020000, 0xF000, {{2, 0, 0x8024}, {2, 0x8024, 0x6FDC}}},
#else
        {"0xF000 on a gatekeeper", ZUB_CONN_HOST, 0x00020000, 0xF000, {{2, 0, 0xF000}}},
#endif
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        dev_->connection_type = k.connection;
        std::vector<unsigned char> data(k.length + 16, 0xEE);
        T_ZUB_MBOX_REQ m{9, k.address, static_cast<uint16_t>(k.length), data.data()};
        EngineProbe e;
        // Each piece answers its own byte value so that where it lands shows.
        e.answer = [&](int call, zub_syscall_parms *p, zub_syscall_results *r) {
            return EngineProbe::apply(answer(0, p->syscall_specific, static_cast<uint8_t>(0x11 * (call + 1))), p, r);
        };
        ASSERT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &m, 0), 0);
        ASSERT_EQ(e.calls.size(), k.want.size());
        size_t at = 0;
        for (size_t i = 0; i < k.want.size(); ++i) {
            const SentCall &c = e.calls[i];
            EXPECT_EQ(c.engine, kSysCall);
            EXPECT_EQ(c.p.syscall_id, 0x0121);
            EXPECT_EQ(c.p.syscall_specific_parm1, 9);
            EXPECT_EQ(c.p.start_entry, k.want[i].start);
            EXPECT_EQ(c.p.entry_count, k.want[i].count);
            EXPECT_EQ(c.p.syscall_specific, k.want[i].length);
            EXPECT_EQ(bytes(data.begin() + at, data.begin() + at + k.want[i].length),
                      bytes(k.want[i].length, static_cast<uint8_t>(0x11 * (i + 1))));
            at += k.want[i].length;
        }
        EXPECT_EQ(bytes(data.begin() + at, data.end()), bytes(16, 0xEE)); // nothing past the range
    }
}

TEST_F(MbxQuery, ReadNeverAsksOrCopiesPastTheReplysDataArea)
{
    dev_->connection_type = ZUB_CONN_HOST;
    std::vector<unsigned char> data(0xFFFF + 8, 0xEE);
    T_ZUB_MBOX_REQ m{1, 0, 0xFFFF, data.data()};
    EngineProbe e;
    // The first reply delivers fewer bytes than asked for: the rest of the
    // piece is left as it was.
    // Both levels: 0xFFFF is two pieces (65024 + 511, or 32804 + 32731).
    e.script(kSysCall, 0x0121, 0, {answer(0, 100, 0x5A), answer(0, 0xFFFF - kDataArea, 0x6B)});
    ASSERT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &m, 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].p.syscall_specific, kDataArea);
    EXPECT_EQ(e.calls[1].p.syscall_specific, 0xFFFF - kDataArea);
    EXPECT_EQ(e.calls[1].p.entry_count, kDataArea);
    EXPECT_EQ(data[99], 0x5A);
    EXPECT_EQ(data[100], 0xEE);
    EXPECT_EQ(data[kDataArea - 1], 0xEE);
    EXPECT_EQ(data[kDataArea], 0x6B);
    EXPECT_EQ(data[0xFFFE], 0x6B);
    EXPECT_EQ(data[0xFFFF], 0xEE);
}

TEST_F(MbxQuery, ReadStopsAtAFailingPieceAndKeepsTheEarlierOnes)
{
    dev_->connection_type = ZUB_CONN_SP_SOCKET;
    std::vector<unsigned char> data(0xF000, 0xEE);
    T_ZUB_MBOX_REQ m{1, 0, 0xF000, data.data()};
    EngineProbe e;
    e.script(kSysCall, 0x0121, 0, {answer(0, 0x7000, 0x01), answer(ZUB_MORE_DATA, 0x7000, 0x02), answer(-7, 0, 0)});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &m, 0), -7);
        text = cap.text();
    }
    EXPECT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(data[0x6FFF], 0x01);
    EXPECT_EQ(data[0xDFFF], 0x02);
    EXPECT_EQ(data[0xE000], 0xEE);
    EXPECT_TRUE(has(text, "PSCmboxread call to zelmSysCall failed with rc = -7")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 0")) << text;
}

TEST_F(MbxQuery, ReadRefusals)
{
    std::vector<unsigned char> data(16);
    T_ZUB_MBOX_REQ m{1, 0, 16, data.data()};
    T_ZUB_MBOX_REQ no_data{1, 0, 16, nullptr};
    EngineProbe e;
    EXPECT_EQ(PSCmboxread(nullptr, nullptr, &p_, &m, 0), -12);
    EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, nullptr, &m, 0), -12);
    EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, nullptr, 0), -12);
    EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &no_data, 0), -12);
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &m, 0), -22);
    p_.use_ext_data_buff_f = 0;
    T_ZUB_MBOX_REQ empty{1, 0, 0, data.data()};
    EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &empty, 0), 0);
    EXPECT_TRUE(e.calls.empty());
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(PSCmboxread(dev_.get(), nullptr, &p_, &m, 0), -9);
    }
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(MbxQuery, ChecksumPacksTheRangeInto24Bits)
{
    T_ZUB_MBOX_CHKS_REQ c{5, 0x00123456, 0x00020010, 0xAAAAAAAA, 0xBBBBBBBB};
    EngineProbe e;
    e.script(kComplex, 0x0123, 0, {[] {
                 Reply a;
                 a.recs = {Rec(8).u32(0, 0x01020304).u32(4, 0x0A0B0C0D)};
                 return a;
             }()});
    int ctx = 0;
    ASSERT_EQ(PSCmboxchks(dev_.get(), &ctx, &p_, &c, 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &s = e.calls[0];
    EXPECT_EQ(s.p.syscall_id, 0x0123);
    EXPECT_EQ(s.p.syscall_specific_parm1, 5);
    EXPECT_EQ(s.p.start_entry, 0x3456u);
    EXPECT_EQ(s.p.entry_count, 0x0010u);
    EXPECT_EQ(s.p.syscall_specific, 0x1202);
    EXPECT_EQ(s.second, nullptr); // no context goes to the engine
    EXPECT_EQ(c.checksum, 0x01020304u);
    EXPECT_EQ(c.checksum2, 0x0A0B0C0Du);
}

TEST_F(MbxQuery, ChecksumFailuresLeaveTheResultWords)
{
    EngineProbe e;
    e.script(kComplex, 0x0123, 0, {[] { Reply a; a.rc = -3; return a; }()});
    T_ZUB_MBOX_CHKS_REQ c{5, 0, 16, 0xAAAAAAAA, 0xBBBBBBBB};
    EXPECT_EQ(PSCmboxchks(dev_.get(), nullptr, &p_, &c, 0), -3);
    EXPECT_EQ(c.checksum, 0xAAAAAAAAu);
    EXPECT_EQ(c.checksum2, 0xBBBBBBBBu);

    const size_t sent = e.calls.size();
    for (T_ZUB_MBOX_CHKS_REQ wide : {T_ZUB_MBOX_CHKS_REQ{5, 0x01000000, 16, 0, 0},
                                     T_ZUB_MBOX_CHKS_REQ{5, 0, 0x01000000, 0, 0}})
        EXPECT_EQ(PSCmboxchks(dev_.get(), nullptr, &p_, &wide, 0), -112);
    EXPECT_EQ(PSCmboxchks(dev_.get(), nullptr, &p_, nullptr, 0), -12);
    EXPECT_EQ(PSCmboxchks(nullptr, nullptr, &p_, &c, 0), -12);
    EXPECT_EQ(e.calls.size(), sent);
}

TEST_F(MbxQuery, SingleReadSplitsTheAddressOnlyUpToLevel66)
{
    struct Case {
        int32_t level;
        uint32_t address;
        uint32_t start, count;
    } cases[] = {
        {0x5266, 0x00012345, 1, 0x2345},
        {0x5267, 0x00012345, 0x77, 0x12345},
        {0x5266, 0x0000FFFF, 0x77, 0xFFFF},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.level);
        dev_->ucode_level = k.level;
        p_.start_entry = 0x77;
        p_.verbose = 0;
        EngineProbe e;
        T_ZUB_HCSC_READ rd{k.address, 0x00030200};
        ASSERT_EQ(PSChcscread(dev_.get(), &p_, &rd, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kSysCall);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x012D);
        EXPECT_EQ(e.calls[0].p.start_entry, k.start);
        EXPECT_EQ(e.calls[0].p.entry_count, k.count);
        EXPECT_EQ(e.calls[0].p.syscall_specific, 0x0200);
        EXPECT_EQ(e.calls[0].second, nullptr);
    }
    T_ZUB_HCSC_READ rd{0, 0};
    EXPECT_EQ(PSChcscread(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(PSChcscread(dev_.get(), &p_, &rd, nullptr), -12);
}

TEST_F(MbxQuery, ServiceAreaRecordIsDescribedAsOneRecord)
{
    EngineProbe e;
    const bytes rec = pattern(112);
    Reply a;
    a.rc = ZUB_MORE_DATA;
    a.recs = {rec};
    a.records = 7;
    a.stride = 3;
    e.script(kSysCall, 0x011F, 0, {a});
    p_.start_entry = 4;
    ASSERT_EQ(PSCsasaexst(dev_.get(), nullptr, &p_, r_.get(), 0), ZUB_MORE_DATA);
    EXPECT_EQ(r_->number_of_records, 1u);
    EXPECT_EQ(r_->bytes_per_record, 112u);
    EXPECT_EQ(r_->first_record_number, 4u);
    EXPECT_EQ(r_->max_record_number, 32u);
    EXPECT_EQ(bytes(r_->data, r_->data + 112), converted(rec, run(0, 9, 4)));
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(PSCsasaexst(dev_.get(), nullptr, &p_, r_.get(), 0), -22);
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(MbxQuery, ListAndHeaderRecordsTurnTheirFields)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);
        uint16_t code;
        size_t stride;
        Fields fields;
    } cases[] = {
        {"PSCsysmailbx", PSCsysmailbx, 0x0103, 16, {{4, 4}, {8, 4}}},
        {"PSCmbxheadr", PSCmbxheadr, 0x0127, 104, run(8, 24, 4)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EngineProbe e;
        Reply a;
        a.recs = {pattern(k.stride, 1), pattern(k.stride, 2)};
        a.records = 0x10002; // the count is taken as 16 bits
        a.stride = 0x10000 + static_cast<int64_t>(k.stride);
        e.script(kComplex, k.code, 0, {a});
        ASSERT_EQ(k.fn(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(bytes(r_->data, r_->data + k.stride), converted(pattern(k.stride, 1), k.fields));
        EXPECT_EQ(bytes(r_->data + k.stride, r_->data + 2 * k.stride), converted(pattern(k.stride, 2), k.fields));
    }
}

TEST_F(MbxQuery, AllHeadersTurnAsManyHeadersAsEachRecordCounts)
{
    // Record 0 names two headers, record 1 names five, of which only three
    // fit in its 100 bytes.
    bytes r0 = pattern(100, 1), r1 = pattern(100, 2);
    r0[1] = 2;
    r1[1] = 5;
    EngineProbe e;
    Reply a;
    a.rc = ZUB_MORE_DATA;
    a.recs = {r0, r1};
    e.script(kComplex, 0x013D, 0, {a});
    ASSERT_EQ(PSCallheadr(dev_.get(), nullptr, &p_, r_.get(), 0), ZUB_MORE_DATA);
    EXPECT_EQ(bytes(r_->data, r_->data + 100), converted(r0, run(12, 6, 4) + run(40, 6, 4)));
    EXPECT_EQ(bytes(r_->data + 100, r_->data + 200), converted(r1, run(12, 6, 4) + run(40, 6, 4) + run(68, 6, 4)));

    // A reply claiming records past the data area.
    Reply past;
    past.recs = {r0};
    past.records = 1000;
    past.stride = 100;
    e.script(kComplex, 0x013D, 0, {past});
    EXPECT_EQ(PSCallheadr(dev_.get(), nullptr, &p_, r_.get(), 0), -109);
}

} // namespace
