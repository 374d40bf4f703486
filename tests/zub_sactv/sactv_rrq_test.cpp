// Remote-replication group, link, snow and target queries against the
// scripted engine: the fields each converts (by sub-order and sub-format),
// the broker context each sends, the status query's copied block, the
// read record's request words and the map block's bytes.
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_spass.h"

#if !ZUB_EARLIER_LEVEL // The remote-replication queries of the 0x925x family exist at the current level only.

namespace {

using namespace cmdtest;

using Query4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// The fields of each record as the tables of the queries list them.
const Fields kSnowBase = run(0, 2, 2) + run(8, 6, 4) + run(32, 2, 2) + run(40, 2, 4) + Fields{{86, 2}} +
                         run(88, 5, 4) + run(108, 2, 2) + run(112, 15, 4) + run(176, 8, 2) + run(192, 40, 4);
// The base list ends at byte 352 (192 + 40 * 4). Sub-format 3 adds the word at 36, which the base
// list skips, and the two words at 352 and 356.
const Fields kSnowSf3 = kSnowBase + Fields{{36, 4}, {352, 4}, {356, 4}};
// The word at 360 fills the last four bytes of the 364-byte record, so this list reaches exactly
// to its end.
const Fields kSnowSf4 = kSnowSf3 + Fields{{360, 4}};
const Fields kTargets = {{0, 2}, {4, 2}, {8, 2}, {10, 2}, {12, 4}};
// Bytes 22 to 31, 40 to 55, 104 to 107 and 112 to 113 are in no field and must come back as sent.
// Sub-format 1 later adds fields at 26 and 28, inside the first of these gaps.
const Fields kClassic1 = run(0, 3, 4) + run(12, 5, 2) + run(32, 2, 4) + run(56, 12, 4) + Fields{{108, 4}, {114, 2}} +
                         run(116, 3, 4);

// Holds the two-record reply and its check. A query that converts only the first record, or steps
// by a wrong record size, fails on the second one.
class RemoteReplQueries : public CmdTest {
protected:
    // Two records of `size` bytes in the data area; answers what the first
    // and second record read afterwards.
    static Reply two(size_t size, int rc = 0)
    {
        Reply a;
        a.rc = rc;
        // The seeds differ so that the two records cannot be mistaken for each other.
        a.recs = {pattern(size, 3), pattern(size, 111)};
        return a;
    }
    // Compares whole records, so a byte outside the listed fields must be unchanged. With an empty
    // list this checks that nothing was converted at all.
    void expect_records(size_t size, const Fields &f)
    {
        EXPECT_EQ(bytes(r_->data, r_->data + size), converted(pattern(size, 3), f));
        EXPECT_EQ(bytes(r_->data + size, r_->data + 2 * size), converted(pattern(size, 111), f));
    }
};

TEST_F(RemoteReplQueries, TableQueriesConvertTheirFieldsWithTheDevicesContext)
{
    // Sub-formats 2 and 7 of snow01 fall back to the base fields, while 6 converts the same fields
    // as 4. Sub-format 2 of the targets query and the consgrp query leave their records as they
    // came.
    struct Case {
        const char *name;
        Query4 fn;
        uint16_t code;
        uint8_t sub;
        uint8_t sf;
        size_t size;
        Fields f;
    } cases[] = {
        {"linkhandling", PSCvqllinkhandling_9250_13, 0x9250, 0x13, 0, 84, {{0, 4}, {4, 4}, {8, 4}, {80, 2}, {82, 2}}},
        {"groupdata", PSCvqlgroupdata_9250_20, 0x9250, 0x20, 0, 96, Fields{{4, 2}} + run(32, 16, 4)},
        {"consgrp", PSCvqlconsgrpquery_9251_01, 0x9251, 0x01, 0, 48, {}},
        {"snow01 sf0", PSCvqlsnow_9253_01, 0x9253, 0x01, 0, 364, kSnowBase},
        {"snow01 sf2", PSCvqlsnow_9253_01, 0x9253, 0x01, 2, 364, kSnowBase},
        {"snow01 sf3", PSCvqlsnow_9253_01, 0x9253, 0x01, 3, 364, kSnowSf3},
        {"snow01 sf4", PSCvqlsnow_9253_01, 0x9253, 0x01, 4, 364, kSnowSf4},
        {"snow01 sf6", PSCvqlsnow_9253_01, 0x9253, 0x01, 6, 364, kSnowSf4},
        {"snow01 sf7", PSCvqlsnow_9253_01, 0x9253, 0x01, 7, 364, kSnowBase},
        {"snow02", PSCvqlsnow_9253_02, 0x9253, 0x02, 0, 16, {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}}},
        {"snow03", PSCvqlsnow_9253_03, 0x9253, 0x03, 0, 24, {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 8}}},
        {"targets sf0", PSCdvqltargets_9254_10, 0x9254, 0x10, 0, 56, kTargets},
        {"targets sf1", PSCdvqltargets_9254_10, 0x9254, 0x10, 1, 56, kTargets},
        {"targets sf2", PSCdvqltargets_9254_10, 0x9254, 0x10, 2, 56, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The fixture's request and result blocks are shared by all rows. The query writes its
        // code into the request, so a leftover code from the row before could hide a missing
        // write.
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        e.script(kTm9200, k.code, k.sub, {two(k.size)});
        // The 0x4242 is there to be ignored: the engine must see the device's own broker context
        // instead, as checked below.
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0x4242), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
        // The order code is written into the caller's own request, not just into what the engine
        // receives.
        EXPECT_EQ(p_.syscall_id, k.code);
        expect_records(k.size, k.f);
    }
}

TEST_F(RemoteReplQueries, ConvertsOnMoreDataButNotOnFailureAndNeedsTheDevice)
{
    const Fields f = {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}};
    {
        EngineProbe e;
        // With -8 the reply still carries usable records, so they are converted as on 0 and the
        // code is passed on.
        e.script(kTm9200, 0x9253, 0x02, {two(16, -8)});
        EXPECT_EQ(PSCvqlsnow_9253_02(dev_.get(), &p_, r_.get(), 0), -8);
        expect_records(16, f);
    }
    std::memset(r_.get(), 0, sizeof *r_);
    {
        EngineProbe e;
        // With -5 the records must stay exactly as the engine delivered them, hence the empty
        // field list below.
        e.script(kTm9200, 0x9253, 0x02, {two(16, -5)});
        EXPECT_EQ(PSCvqlsnow_9253_02(dev_.get(), &p_, r_.get(), 0), -5);
        expect_records(16, {});
        // A null device, or null results in the last of these, gives -12 before the engine is
        // reached. The call count therefore stays at the one made for the -5 reply.
        EXPECT_EQ(PSCvqlsnow_9253_02(nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(PSCvqlsnow(nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(PSCqvqldyngrp(dev_.get(), &p_, nullptr), -12);
        EXPECT_EQ(e.calls.size(), 1u);
    }
}

// The two texts lie back to back between the numeric fields: 20 + 47 = 67 starts the second, and
// 67 + 13 = 80 is where the 2-byte fields begin.
TEST_F(RemoteReplQueries, LinkHandlingHandsItsTextsToTheHook)
{
    EngineProbe e;
    Reply a;
    a.recs = {pattern(84, 9)};
    e.script(kTm9200, 0x9250, 0x13, {a});
    EXPECT_EQ(PSCvqllinkhandling_9250_13(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.texts.size(), 2u);
    EXPECT_EQ(e.texts[0].where, r_->data + 20);
    EXPECT_EQ(e.texts[0].text.size(), 47u);
    EXPECT_EQ(e.texts[1].where, r_->data + 67);
    EXPECT_EQ(e.texts[1].text.size(), 13u);
    EXPECT_EQ(e.texts[0].direction, 2);
    EXPECT_EQ(e.texts[1].direction, 2);
}

TEST_F(RemoteReplQueries, ClassicSnowBySubOrderWithTheCallersContext)
{
    // One function serves all these sub-orders, so the row's sub-order goes into the request
    // rather than being fixed by the function. Sub-order 1 with sub-format 2, and sub-order 5,
    // convert nothing.
    struct Case {
        uint8_t sub, sf;
        size_t size;
        Fields f;
    } cases[] = {
        {1, 0, 128, kClassic1},
        {1, 1, 128, kClassic1 + Fields{{26, 2}, {28, 4}}},
        {1, 2, 128, {}},
        {2, 0, 16, {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}}},
        {3, 0, 8, {{0, 2}}},
        {4, 0, 8, {{0, 2}, {2, 2}}},
        {5, 0, 8, {}},
        {7, 0, 8, {{0, 4}}},
        {8, 0, 8, {{0, 4}}},
        {9, 0, 64, Fields{{0, 2}, {2, 2}} + run(8, 8, 4) + run(40, 12, 2)},
    };
    for (const Case &k : cases) {
        // The trace number joins both values: sub-order 1 with sub-format 1 reads 11.
        SCOPED_TRACE(int(k.sub) * 10 + k.sf);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = k.sub;
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        e.script(kTm9200, 0x0192, k.sub, {two(k.size)});
        EXPECT_EQ(PSCvqlsnow(dev_.get(), &p_, r_.get(), 0x7777), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        // Unlike the table queries above, this one passes on the context it was given.
        EXPECT_EQ(e.calls[0].ctx, 0x7777u);
        expect_records(k.size, k.f);
    }
}

TEST_F(RemoteReplQueries, MapBlockBytesAndTheCallersBlockAfterwards)
{
    // The first four bytes keep their order, while the two 16-bit values go out high byte first:
    // 0x1234 becomes 12 34.
    const zub_rdccmap_record map{{0x01, 0x02, 0x03, 0x04}, 0x1234, 0x5678};
    unsigned char own[4] = {};
    p_.extra_parms_p = own;
    p_.extra_parms_length = 4;
    p_.sys_f6_sub_command = 3;
    EngineProbe e;
    EXPECT_EQ(PSCrdccmap(dev_.get(), &p_, &map, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].engine, kComplex);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x0141);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 3);
    EXPECT_EQ(e.calls[0].params, (bytes{0x01, 0x02, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78}));
    // The engine was sent the eight map bytes, yet the caller's request must afterwards again name
    // its own 4-byte block.
    EXPECT_EQ(p_.extra_parms_p, own);
    EXPECT_EQ(p_.extra_parms_length, 4u);
    EXPECT_EQ(PSCrdccmap(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(RemoteReplQueries, ReadRecordIntoTheRequestAndLocalSubOrderOneRefused)
{
    // Each value is different so that a swapped field shows. The 0xEE belongs in none of the
    // request words checked below: after 0xA1B2 the next word is 0x5C.
    const zub_vqlread_record rd{0x01020304, 0xA1B2, 0xEE, 0x5C, 0xC3D4, 0x0102};
    struct Case {
        uint8_t sub, remote;
        // Sub-order 1 is refused with -22 only while the remote flag is off. With the flag on, or
        // with sub-order 2, the request goes out.
        int rc;
    } cases[] = {{1, 0, -22}, {1, 1, 0}, {2, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub) * 10 + k.remote);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.sub;
        p_.remote_syscall_f = k.remote;
        EngineProbe e;
        EXPECT_EQ(PSCvqlread(dev_.get(), &p_, &rd, r_.get()), k.rc);
        if (k.rc != 0) {
            EXPECT_TRUE(e.calls.empty());
            continue;
        }
        ASSERT_EQ(e.calls.size(), 1u);
        const zub_syscall_parms &s = e.calls[0].p;
        EXPECT_EQ(s.syscall_id, 0x0157);
        EXPECT_EQ(s.start_entry, 0x01020304u);
        EXPECT_EQ(s.sys_parm1, 0xA1B2u);
        EXPECT_EQ(s.sys_parm2, 0x5Cu);
        EXPECT_EQ(s.sys_parm3, 0xC3D4u);
        EXPECT_EQ(s.entry_count, 0x0102u);
    }
    EngineProbe e;
    // The request still holds sub-order 2 from the last row, which was accepted, so the -12 comes
    // from the null record alone.
    EXPECT_EQ(PSCvqlread(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(RemoteReplQueries, StatusSendsACopiedUnroundedBlockAndLeavesTheCallers)
{
    bytes blk = pattern(40, 21); // two whole 16-byte records and 8 bytes more
    const bytes host = blk;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 40;
    EngineProbe e;
    e.script(kTm9200, 0x9254, 0x02, {two(108)});
    EXPECT_EQ(PSCrdcstatus_9254_02(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    // The engine gets a different request block from the caller's, which is how the caller's block
    // pointer can stay in place.
    EXPECT_NE(e.calls[0].where, &p_);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x9254);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x02);
    EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
    // Of the 40 bytes only 40 / 16 = 2 whole records are copied and converted. The last 8 bytes go
    // out as zeros, and the length stays 40 instead of growing to a whole record.
    bytes want = converted(bytes(host.begin(), host.begin() + 32), run(0, 8, 4));
    want.resize(40, 0);
    EXPECT_EQ(e.calls[0].params, want);
    EXPECT_EQ(blk, host);
    EXPECT_EQ(p_.extra_parms_p, blk.data());
    // Although a copy was sent, the order code is also left in the caller's request.
    EXPECT_EQ(p_.syscall_id, 0x9254);
    expect_records(108, run(0, 27, 4));

    // No block to send, or none to be had: -101 and nothing sent.
    p_.extra_parms_length = 0;
    EXPECT_EQ(PSCrdcstatus_9254_02(dev_.get(), &p_, r_.get(), 0), -101);
    p_.extra_parms_length = 40;
    // The first and the second allocation are made to fail in turn. Both must end in -101 with
    // nothing sent, so the call count below is still the one from the successful query.
    for (long n : {1L, 2L}) {
        AllocFailsAt fail(n);
        EXPECT_EQ(PSCrdcstatus_9254_02(dev_.get(), &p_, r_.get(), 0), -101);
    }
    EXPECT_EQ(e.calls.size(), 1u);
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
