// Snapshot builders and queries against the scripted engine: fixed chunks
// whatever the large-transfer flag says, the records converted by the
// rounded length, the caller's count bounded by its block, the reply
// layouts chosen by the sub-format after the call, the extent builders'
// error record, the list query's gathered answers and the extent query's
// sub-header words.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

#if !ZUB_EARLIER_LEVEL // The snapshot commands exist at the current level only.

namespace {

using namespace cmdtest;
using sactvtest::request_records;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class Snapshot : public CmdTest {};

TEST_F(Snapshot, FixedChunksWhateverTheFlag)
{
    // Every first chunk is the largest whole number of records within 64896 bytes: 4056 of 16,
    // 1474 of 44, 1622 of 40 and 8112 of 8. The first two rows differ only in the flag and expect
    // the same split. A single 44-byte record is sent as 48 bytes, because lengths are rounded up
    // to a multiple of 8.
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
        // A copy taken before the call, to prove that the builder converts its own copy of the
        // records and not the caller's.
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        request_records(p_, blk, k.n, k.large);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.counts.size());
        for (size_t i = 0; i < k.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.lengths[i]);
        }
        EXPECT_EQ(blk, host);
        // Only the request block is written to: it keeps the order code.
        EXPECT_EQ(p_.syscall_id, 0x9244);
    }
}

TEST_F(Snapshot, RecordLayoutsAndTheRoundedLength)
{
    // Each row gives the record size and the fields converted in it. Bytes outside the fields,
    // such as 4 to 35 of the 0x81 record, must go out as given.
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
        // Two records of any of these sizes are already a multiple of 8 bytes, so rounding plays
        // no part in this loop. The 13-byte case below covers it.
        bytes blk = pattern(2 * k.size);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 2;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(blk.size());
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        // Checks the records one by one, which fails if the builder converts only the first or
        // uses a wrong step.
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
    // 13 rounds up to 16, and 16 / 12 gives one whole record. The byte after it, at 12, belongs to
    // no record and is passed on unconverted.
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 16u);
    EXPECT_EQ(bytes(e.calls[0].params.begin(), e.calls[0].params.begin() + 12),
              converted(bytes(blk.begin(), blk.begin() + 12), {{0, 4}, {4, 4}}));
    EXPECT_EQ(e.calls[0].params[12], blk[12]);
}

TEST_F(Snapshot, CountPastTheBlockAndFailure)
{
    bytes blk = pattern(10 * 16);
    // 11 records of 16 bytes need 176 bytes, but the block has 160, so the count is refused before
    // anything is sent.
    p_.entry_count = 11;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    EngineProbe e;
    EXPECT_EQ(ASCsnapshot_9244_82(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_TRUE(e.calls.empty());
    // 5000 records would take two calls. The first one fails, and the single call counted below
    // shows that the second chunk is then never sent.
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
    // The reply's status byte appears in the message as bare hexadecimal digits.
    EXPECT_TRUE(has(text, "ASCsnapshot_9244_82 call to syscall_9200_tm failed with rc = -16  order17 rc = 2c")) << text;
    {
        // The request still describes the 5000 records, so only the failed allocation can cause
        // the -101. The call count stays at one.
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCsnapshot_9244_82(dev_.get(), &p_, r_.get(), 0), -101);
    }
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(Snapshot, PoolSnapshotQueriesBySubFormat)
{
    using Query = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    // The corrected value is the sub-format the engine puts in place of the requested one, with -1
    // for no change. In the second row 3 is asked for and 4 comes back, and the field at 40 is
    // converted, which the row for 5 does not have: the layout follows the value after the call.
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
        // New results for each row, so no record from the row before can pass for this one's.
        auto r = new_results();
        EngineProbe e;
        Reply ok;
        ok.recs = {pattern(48, 3), pattern(48, 50)};
        ok.corrected_sf = k.corrected;
        e.script(kTm9200, 0x9247, k.sub, {ok});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r.get(), 0x55), 0);
        // Both records are 48 bytes, longer than the last listed field, so the tail is also
        // checked for being left alone.
        EXPECT_EQ(bytes(r->data, r->data + 48), converted(pattern(48, 3), k.f));
        EXPECT_EQ(bytes(r->data + 48, r->data + 96), converted(pattern(48, 50), k.f));
    }
    EngineProbe e;
    EXPECT_EQ(PSCsnapquery_9247_02(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

// Eight 2-byte fields fill the whole 16-byte extent record.
const Fields kExtentRec = run(0, 8, 2);

TEST_F(Snapshot, ExtentBuildersOneCallAndTheErrorRecordBySubFormat)
{
    bytes blk = pattern(36);
    // The count says one record, yet two are converted below: the builder goes by the rounded
    // length and not by the count.
    p_.entry_count = 1;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 36; // 40 rounded: two whole records, four bytes as given
    EngineProbe e;
    EXPECT_EQ(ASCsnapextent_9245_82(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x9245);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x82);
    // Builds the expected block piece by piece: bytes 0 to 31 as two converted records, 32 to 35
    // as given, and 36 to 39 as zero padding.
    bytes want = converted(bytes(blk.begin(), blk.begin() + 16), kExtentRec);
    const bytes second = converted(bytes(blk.begin() + 16, blk.begin() + 32), kExtentRec);
    want.insert(want.end(), second.begin(), second.end());
    want.insert(want.end(), blk.begin() + 32, blk.end());
    want.resize(40, 0);
    EXPECT_EQ(e.calls[0].params, want);

    // Sub-format 0 ends at byte 36 and skips bytes 18 and 19. Sub-format 1 widens the fields at 12
    // and 16 to four bytes, which moves the later ones, and ends at 38. Choosing the wrong layout
    // therefore changes the result.
    const Fields sf0 = {{0, 4},  {4, 2},  {6, 2},  {8, 4},  {12, 2}, {14, 2},
                        {16, 2}, {20, 4}, {24, 4}, {28, 4}, {32, 2}, {34, 2}};
    const Fields sf1 = {{0, 4},  {4, 2},  {6, 2},  {8, 4},  {12, 4}, {16, 4},
                        {20, 2}, {22, 2}, {24, 4}, {28, 4}, {32, 4}, {36, 2}};
    using Fn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    // Only 0x81 converts an error record, and only for sub-formats 0 and 1. For 0x82 the same
    // reply stays as it came.
    struct Case {
        Fn fn;
        uint8_t sub;
        int sf;
        Fields f;
    } cases[] = {
        {ASCsnapextent_9245_81, 0x81, 0, sf0}, {ASCsnapextent_9245_81, 0x81, 1, sf1},
        {ASCsnapextent_9245_81, 0x81, 2, {}},  {ASCsnapextent_9245_82, 0x82, 0, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub) * 10 + k.sf);
        // The request is not cleared between rows, since it still has to carry the block set up at
        // the start of the test.
        p_.sys_f6_sub_format = static_cast<unsigned char>(k.sf);
        auto r = new_results();
        Reply bad;
        bad.rc = -16;
        bad.status = 0x2C;
        bad.recs = {pattern(40, 60)};
        e.script(kTm9200, 0x9245, k.sub, {bad});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, r.get(), 0), -16);
            text = cap.text();
        }
        EXPECT_EQ(bytes(r->data, r->data + 40), converted(pattern(40, 60), k.f));
        const std::string name = k.sub == 0x81 ? "ASCsnapextent_9245_81" : "ASCsnapextent_9245_82";
        EXPECT_TRUE(has(text, name + " call to syscall_9200_tm failed with rc = -16")) << text;
        // Unlike the snapshot builders' message, this one does not give the reply's status.
        EXPECT_FALSE(has(text, "order17")) << text;
    }
    AllocFailsAt fail(1);
    // A failed allocation gives -9 here, where the snapshot builders give -101.
    EXPECT_EQ(ASCsnapextent_9245_81(dev_.get(), &p_, r_.get(), 0), -9);
}

TEST_F(Snapshot, SnapshotQueryConvertsOnMoreAsOnZero)
{
    const Fields f = {{0, 4},  {4, 4},  {8, 4},  {16, 8}, {26, 2}, {28, 4}, {32, 4},
                      {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}};
    // Zero and -8 both deliver records to convert. After -16 both records must be exactly the
    // engine's bytes.
    for (int rc : {0, -8, -16}) {
        SCOPED_TRACE(rc);
        auto r = new_results();
        EngineProbe e;
        Reply ok;
        ok.rc = rc;
        ok.recs = {pattern(100, 3), pattern(100, 9)};
        e.script(kTm9200, 0x9244, 0x01, {ok});
        EXPECT_EQ(PSCsnapquery_9244_01(dev_.get(), &p_, r.get(), 0), rc);
        const bool conv = rc != -16;
        EXPECT_EQ(bytes(r->data, r->data + 100), conv ? converted(pattern(100, 3), f) : pattern(100, 3));
        EXPECT_EQ(bytes(r->data + 100, r->data + 200), conv ? converted(pattern(100, 9), f) : pattern(100, 9));
    }
}

// Sets up the list query, whose records go out in chunks while the answers come back in a buffer
// supplied by the caller. Records and answers are both 40 bytes, with the same two fields
// converted.
class SnapshotList : public CmdTest {
protected:
    const Fields list_f = {{0, 4}, {4, 4}};
    bytes answer(uint8_t seed) { return pattern(40, seed); }
    // The query expects the address of a pointer to the records, not the records themselves. That
    // pointer is a member because it must still exist when the query runs, after this helper has
    // returned. With an empty list, count, length and pointer are all zero.
    void ask(bytes &records, unsigned char *buffer, uint32_t size)
    {
        records_p_ = records.empty() ? nullptr : records.data();
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = static_cast<uint32_t>(records.size() / 40);
        p_.extra_parms_length = static_cast<uint32_t>(records.size());
        p_.extra_parms_p = records.empty() ? nullptr : reinterpret_cast<unsigned char *>(&records_p_);
        p_.use_ext_data_buff_f = 1;
        r_->ext_data_buffer = buffer;
        r_->ext_data_buffer_size = size;
    }
    unsigned char *records_p_ = nullptr;
};

TEST_F(SnapshotList, ChunksOf1622AndAnswersGatheredInTheCallersBuffer)
{
    bytes list = pattern(2000 * 40, 7);
    const bytes host = list;
    // Room for ten answers, filled with 0xEE so that a write past the three expected ones shows.
    bytes buffer(400, 0xEE);
    ask(list, buffer.data(), 400);
    EngineProbe e;
    Reply one, two;
    one.to_ext = two.to_ext = true;
    one.recs = {answer(1), answer(2)};
    two.recs = {answer(3)};
    e.script(kTm9200, 0x9244, 0x03, {one, two});
    EXPECT_EQ(PSCsnapquery_9244_03(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    // 2000 records split into 1622 and 378, which is 64880 and 15120 bytes.
    EXPECT_EQ(e.calls[0].p.entry_count, 1622u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 64880u);
    EXPECT_EQ(e.calls[1].p.entry_count, 378u);
    EXPECT_EQ(e.calls[1].p.extra_parms_length, 15120u);
    ASSERT_EQ(e.calls[1].params.size(), 15120u);
    EXPECT_EQ(bytes(e.calls[0].params.begin(), e.calls[0].params.begin() + 40),
              converted(bytes(host.begin(), host.begin() + 40), list_f));
    EXPECT_EQ(bytes(e.calls[1].params.end() - 40, e.calls[1].params.end()),
              converted(bytes(host.end() - 40, host.end()), list_f));
    EXPECT_EQ(list, host);
    // The second reply has to land behind the first, at byte 80, yet the caller must find the
    // buffer pointer at its start again afterwards.
    EXPECT_EQ(r_->ext_data_buffer, buffer.data());
    // The count is the sum over both calls, 2 + 1, and not that of the last reply.
    EXPECT_EQ(r_->number_of_records, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes(buffer.begin() + 40 * i, buffer.begin() + 40 * (i + 1)),
                  converted(answer(static_cast<uint8_t>(i + 1)), list_f));
    EXPECT_EQ(buffer[120], 0xEE);
}

TEST_F(SnapshotList, OverflowNullListAndCountPastTheLength)
{
    bytes list = pattern(2000 * 40, 7);
    // Room for three answers. The first call fills 80 bytes, which leaves 40 for the second.
    bytes buffer(120, 0xEE);
    ask(list, buffer.data(), 120);
    EngineProbe e;
    Reply one;
    one.to_ext = true;
    one.recs = {answer(1), answer(2)};
    e.script(kTm9200, 0x9244, 0x03, {one});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        // Running out of room ends in -8, but what was gathered before stays: both answers of the
        // first call are converted, and byte 80 is untouched.
        EXPECT_EQ(PSCsnapquery_9244_03(dev_.get(), &p_, r_.get(), 0), -8);
        text = cap.text();
    }
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_TRUE(has(text, "PSCsnapquery_9244_03 call to syscall_9200_tm failed ")) << text;
    EXPECT_EQ(r_->ext_data_buffer, buffer.data());
    EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 40), converted(answer(1), list_f));
    EXPECT_EQ(bytes(buffer.begin() + 40, buffer.begin() + 80), converted(answer(2), list_f));
    EXPECT_EQ(buffer[80], 0xEE);

    // No list: one call with none, the count of the reply as it came.
    bytes none;
    ask(none, buffer.data(), 120);
    Reply small;
    small.to_ext = true;
    small.recs = {answer(4)};
    e.script(kTm9200, 0x9244, 0x03, {small});
    EXPECT_EQ(PSCsnapquery_9244_03(dev_.get(), &p_, r_.get(), 0), 0);
    // An empty list still produces one call, the third counted on this probe.
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[2].p.entry_count, 0u);
    EXPECT_EQ(e.calls[2].p.extra_parms_length, 0u);
    EXPECT_EQ(r_->number_of_records, 1u);

    ask(list, buffer.data(), 120);
    // The count and length still describe 2000 records, so a null list is an error here, in
    // contrast to the empty request above.
    p_.extra_parms_p = nullptr;
    EXPECT_EQ(PSCsnapquery_9244_03(dev_.get(), &p_, r_.get(), 0), -12);
    ask(list, buffer.data(), 120);
    // 2001 records need 80040 bytes and the block has 80000. Neither this nor the null list
    // reaches the engine, so the count of calls stays at three.
    p_.entry_count = 2001;
    EXPECT_EQ(PSCsnapquery_9244_03(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(PSCsnapquery_9244_03(nullptr, &p_, r_.get(), 0), -12);
}

TEST_F(Snapshot, ExtentQuerySubHeadersWhateverTheResult)
{
    const Fields sf0 = {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 2}, {30, 2}};
    const Fields sf1 = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 4}, {32, 2}};
    // The first sub-header is read as two halves for sub-format 0 and as one word otherwise. After
    // -16 it is one word even for sub-format 0, and the records are not converted.
    struct Case {
        int rc, sf;
        bool halves;
        Fields f;
    } cases[] = {
        {0, 0, true, sf0},   {-8, 0, true, sf0}, {0, 1, false, sf1},
        {0, 2, false, sf1},  {0, 3, false, {}},  {-16, 0, false, {}},
    };
    // These four bytes tell the two readings apart: as halves they give 1 and 2, as one word
    // 0x00010002, which is 65538.
    const uint8_t first[4] = {0x00, 0x01, 0x00, 0x02};
    const uint8_t five[4] = {0x00, 0x00, 0x00, 0x05};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rc * 10 + k.sf);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<unsigned char>(k.sf);
        auto r = new_results();
        EngineProbe e;
        Reply rep;
        rep.rc = k.rc;
        rep.recs = {pattern(36, 2)};
        std::memcpy(&rep.sub_headers[0], first, 4);
        for (int i = 1; i < 4; ++i)
            std::memcpy(&rep.sub_headers[i], five, 4);
        e.script(kTm9200, 0x9245, 0x01, {rep});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCsnapxtntqry_9245_01(dev_.get(), &p_, r.get(), 0x55), k.rc);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].ctx, 0x55u);
        // Looks at the header through its bytes, because its declared type cannot show whether the
        // halves were converted separately.
        const auto *h1 = reinterpret_cast<const uint8_t *>(&r->sub_header1);
        if (k.halves) {
            EXPECT_EQ(h16(h1), 1);
            EXPECT_EQ(h16(h1 + 2), 2);
        } else {
            EXPECT_EQ(h32(h1), 65538u);
        }
        // The other three header words are converted as whole words in every row, the failed one
        // included.
        EXPECT_EQ(r->sub_header2, 5u);
        EXPECT_EQ(r->sub_header_reserved1, 5u);
        EXPECT_EQ(r->sub_header_reserved2, 5u);
        EXPECT_EQ(bytes(r->data, r->data + 36), converted(pattern(36, 2), k.f));
        // This query writes no failure message, not even for the row that returns -16.
        EXPECT_FALSE(has(text, "failed")) << text;
    }
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
