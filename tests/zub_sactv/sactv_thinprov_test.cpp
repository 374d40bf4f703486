// Thin-provisioning, pool and vault-control builders against the scripted
// engine: slices and lengths per call, where each slice points, the byte
// order of what was sent and of the caller's block afterwards, the packed
// chunks and their headers, and the reply fields turned to host order.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;
using sactvtest::request_records;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// Adds nothing to CmdTest; it only gives these cases their suite name. Each case gets its own
// fixture object, so changes to p_ and r_ do not carry over between cases, only between steps
// within one.
class ThinProv : public CmdTest {};

// Sets the return code alone, leaving the reply's other members at their defaults, so a case can
// add records to it before scripting it.
Reply fail(int rc)
{
    Reply a;
    a.rc = rc;
    return a;
}

// 2500 records of 16 bytes make 40000 bytes, sent as 1024, 1024 and 452 records. The last slice is
// 452 * 16 = 7232 bytes.
TEST_F(ThinProv, InPlaceSlicesOf1024)
{
    const size_t n = 2500;
    bytes blk = pattern(n * 16);
    // The builder converts the caller's block itself, so the original bytes must be saved before
    // the call to have something to compare with.
    const bytes host = blk;
    p_.entry_count = n;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    EngineProbe e;
    EXPECT_EQ(ASCthinprov_923A_84(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t counts[] = {1024, 1024, 452}, lengths[] = {16384, 16384, 7232};
    const size_t offsets[] = {0, 16384, 32768};
    for (int i = 0; i < 3; ++i) {
        // The engine receives the caller's own request each time, with count, length and pointer
        // moved on to the slice. The second slice starts at 1024 * 16 = 16384.
        EXPECT_EQ(e.calls[i].where, &p_);
        EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
        EXPECT_EQ(e.calls[i].p.extra_parms_length, lengths[i]);
        EXPECT_EQ(e.calls[i].p.extra_parms_p, blk.data() + offsets[i]);
    }
    // Each pair is an offset and a width. Bytes 6 and 7 belong to no field and must come through
    // unchanged.
    const Fields f = {{0, 4}, {4, 2}, {8, 4}, {12, 4}};
    // The step of 499 samples records 0, 499, 998, 1497, 1996 and 2495, which touches all three
    // slices.
    for (size_t i = 0; i < n; i += 499)
        EXPECT_EQ(bytes(blk.begin() + i * 16, blk.begin() + i * 16 + 16),
                  converted(bytes(host.begin() + i * 16, host.begin() + i * 16 + 16), f));
    // Pointer and count are put back after the last slice, but the length stays at that slice's
    // 7232 instead of the caller's 40000. A caller that reuses the request must set the length
    // again.
    EXPECT_EQ(p_.extra_parms_p, blk.data());
    EXPECT_EQ(p_.entry_count, n);
    EXPECT_EQ(p_.extra_parms_length, 7232u);
    EXPECT_EQ(p_.syscall_id, 0x923A);
    EXPECT_EQ(p_.sys_f6_sub_command, 0x84);
}

TEST_F(ThinProv, InPlaceLayoutsAndBounds)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        size_t size;
        Fields f;
    } cases[] = {
        {ASCthinprov_923A_81, 0x81, 16, {{0, 4}, {4, 2}, {8, 4}}}, {ASCthinprov_923A_82, 0x82, 16, {{0, 4}, {4, 2}}},
        {ASCthinprov_923A_83, 0x83, 16, {{0, 4}, {4, 2}}},
        {ASCthinprov_923A_85, 0x85, 16, {{0, 4}, {4, 2}, {8, 4}, {12, 4}}},
        {ASCthinprov_923A_86, 0x86, 8, {{0, 2}, {2, 2}}},         {ASCthinprov_923A_87, 0x87, 8, {{0, 4}}},
        {ASCthinprov_923A_91, 0x91, 4, {{0, 2}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        // The block holds exactly three records. With 4-byte records that is 12 bytes, and
        // rounding up to 16 would pass its end, so 12 is sent; 24 and 48 are multiples of 8
        // already.
        bytes blk = pattern(3 * k.size);
        const bytes host = blk;
        // Clears what the previous builder left in the request, its sub-command and adjusted
        // length included.
        std::memset(&p_, 0, sizeof p_);
        // _81 and _82 answer -22 when the sub-format is zero, so it must be set for the whole
        // table to share one set-up.
        p_.sys_f6_sub_format = 1;
        p_.entry_count = 3;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(blk.size());
        {
            EngineProbe e;
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
            ASSERT_EQ(e.calls.size(), 1u);
            EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
            // Rounded up to 8 within the caller's block only.
            EXPECT_EQ(e.calls[0].p.extra_parms_length, k.size == 4 ? 12u : 3 * k.size);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(bytes(blk.begin() + i * k.size, blk.begin() + (i + 1) * k.size),
                          converted(bytes(host.begin() + i * k.size, host.begin() + (i + 1) * k.size), k.f));
        }
        // A count the block does not hold: nothing converted or sent.
        bytes again = host;
        // Four records need more than the three-record block, for instance 64 bytes against 48.
        // The bound has to be checked before the first conversion, or a refused request would
        // leave the caller's block partly converted.
        p_.entry_count = 4;
        p_.extra_parms_p = again.data();
        p_.extra_parms_length = static_cast<uint32_t>(again.size());
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -112);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(again, host);
    }
}

TEST_F(ThinProv, SubFormatZeroAndEmptyAndLabels)
{
    bytes blk = pattern(16);
    p_.entry_count = 1;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 16;
    EngineProbe e;
    EXPECT_EQ(ASCthinprov_923A_81(dev_.get(), &p_, r_.get(), 0), -22);
    EXPECT_EQ(ASCthinprov_923A_82(dev_.get(), &p_, r_.get(), 0), -22);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(blk, pattern(16));
    // The sub-command is written before the sub-format is checked, so a refused request still
    // carries the code of the last builder called.
    EXPECT_EQ(p_.sys_f6_sub_command, 0x82);
    // Entry count 0: one call of length 0.
    p_.entry_count = 0;
    // _83 accepts the same zero sub-format that _81 and _82 refuse.
    EXPECT_EQ(ASCthinprov_923A_83(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.entry_count, 0u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 0u);
    // The failure trace of _91 carries its own label; a failure ends the slices.
    bytes four = pattern(4 * 2048);
    p_.entry_count = 2048;
    p_.extra_parms_p = four.data();
    p_.extra_parms_length = static_cast<uint32_t>(four.size());
    e.script(kTm9200, 0x923A, 0x91, {fail(-16)});
    std::string text;
    {
        // The text is taken inside the inner block, while the capture still exists.
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCthinprov_923A_91(dev_.get(), &p_, r_.get(), 0), -16);
        text = cap.text();
    }
    // One call is left over from _83 and one is the failed first slice of _91. The other 1024 of
    // the 2048 records are not sent.
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_TRUE(has(text, "ASCthinprov_923A_91_01 call to syscall_9200_tm failed with rc = -16")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 0")) << text;
    EXPECT_TRUE(has(text, "Leave: ASCthinprov_923A_91, Return Value: -16")) << text;
}

// These builders send converted copies. Without the flag a full call holds 4084 records of 8 bytes
// (32672 bytes) or 255 of 128 (32640); with it, 8112 records of 8 bytes (64896).
TEST_F(ThinProv, CopiedSlicesByTheLargeTransferFlag)
{
    struct Case {
        Builder fn;
        size_t size, n;
        bool large;
        std::vector<uint32_t> counts;
    } cases[] = {
        {ASCthinprov_923A_8D, 8, 10000, false, {4084, 4084, 1832}},
        {ASCthinprov_923A_8D, 8, 10000, true, {8112, 1888}},
        {ASCthinprov_923A_89, 128, 300, false, {255, 45}},
        {ASCthinprov_923A_89, 128, 300, true, {300}},
        {ASCthinprov_923A_8F, 8, 5, false, {5}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        bytes blk = pattern(k.n * k.size);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        request_records(p_, blk, k.n, k.large);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.counts.size());
        for (size_t i = 0; i < k.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.counts[i]);
            // Rounds the length up to a multiple of 8. The record sizes here are multiples of 8
            // already, so 1832 records give 14656 either way.
            EXPECT_EQ(e.calls[i].p.extra_parms_length, (k.counts[i] * k.size + 7) & ~size_t{7});
        }
        // Unlike the in-place builders, these must leave the caller's records in host order,
        // whatever the number of calls.
        EXPECT_EQ(blk, host);
    }
    // _89's first call: 32640 bytes of converted records.
    bytes blk = pattern(300 * 128);
    std::memset(&p_, 0, sizeof p_);
    p_.entry_count = 300;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    EngineProbe e;
    EXPECT_EQ(ASCthinprov_923A_89(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 32640u);
    // The 45 records left after the first 255 take 45 * 128 = 5760 bytes.
    EXPECT_EQ(e.calls[1].p.extra_parms_length, 5760u);
    const Fields f = Fields{{0, 2}, {2, 2}} + run(8, 6, 4) + run(64, 7, 4);
    // The first record of the second call is the caller's record 255, at byte 32640. Comparing it
    // shows that the copy resumes where the first call ended.
    EXPECT_EQ(bytes(e.calls[1].params.begin(), e.calls[1].params.begin() + 128),
              converted(bytes(blk.begin() + 255 * 128, blk.begin() + 256 * 128), f));
}

TEST_F(ThinProv, ErrorRecordsOnFailure)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        // Fields of the returned error record that are turned to host order. The list is empty for
        // _8F, whose record must stay as the engine wrote it.
        Fields f;
    } cases[] = {{ASCthinprov_923A_8D, 0x8D, {{0, 4}, {4, 2}}}, {ASCthinprov_923A_8E, 0x8E, {{0, 4}}},
                 {ASCthinprov_923A_8F, 0x8F, {}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes blk = pattern(16);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 2;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = 16;
        EngineProbe e;
        Reply bad = fail(-16);
        bad.recs = {pattern(8, 40)};
        e.script(kTm9200, 0x923A, k.sub, {bad});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -16);
        // The reply is converted although the call failed; a caller reads the error record
        // straight from the results block.
        EXPECT_EQ(bytes(r_->data, r_->data + 8), converted(pattern(8, 40), k.f));
    }
}

TEST_F(ThinProv, PackedChunksWithTheirHeaders)
{
    const uint32_t n = 4500;
    // A 256-byte header followed by 4500 records of 24 bytes, 108256 bytes in all.
    bytes blk(256 + 24 * n);
    for (size_t i = 0; i < blk.size(); ++i)
        blk[i] = static_cast<uint8_t>(i * 13 + 5);
    const uint32_t v = 4500;
    // The caller's total sits at byte 36 in host order, while bytes 32 to 35 keep arbitrary
    // pattern values. In every chunk sent, both places must hold that chunk's own count.
    std::memcpy(blk.data() + 36, &v, 4);
    const bytes host = blk;
    p_.entry_count = n;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 12; // not read
    uint32_t seen_len = 0;
    EngineProbe e;
    // The packed total is in p_ only while the engine is being called, so it is read from inside
    // the answer. It is 108768 bytes, 512 more than the caller's block because two chunks repeat
    // the header; a 16-bit member would hold 43232.
    e.answer = [&](int, zub_syscall_parms *, zub_syscall_results *) {
        seen_len = p_.extra_parms_length;
        return 0;
    };
    EXPECT_EQ(ASCthinprov_923A_90(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    // Every chunk carries its own header: 256 + 2000 * 24 = 48256, and 256 + 500 * 24 = 12256.
    const uint32_t counts[] = {2000, 2000, 500}, lengths[] = {48256, 48256, 12256};
    const Fields rf = {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}, {16, 2}};
    size_t rec = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SentCall &c = e.calls[i];
        // Chunks go out in a request other than the caller's, in contrast to the in-place slices.
        EXPECT_NE(c.where, &p_);
        EXPECT_EQ(c.p.entry_count, counts[i]);
        ASSERT_EQ(c.p.extra_parms_length, lengths[i]);
        // Each expected header starts again from the caller's original, so a field turned for one
        // chunk must not be turned back for the next.
        bytes h(host.begin(), host.begin() + 256);
        for (int b = 0; b < 4; ++b) {
            // Most significant byte first: 2000 is 0x07D0 and is sent as 00 00 07 D0.
            h[32 + b] = static_cast<uint8_t>(counts[i] >> (8 * (3 - b)));
            h[36 + b] = static_cast<uint8_t>(counts[i] >> (8 * (3 - b)));
        }
        // Both bytes are sent as 1 whatever the caller's header held there.
        h[52] = h[53] = 1;
        for (auto [off, w] : Fields{{40, 4}, {44, 4}, {56, 8}})
            std::reverse(h.begin() + off, h.begin() + off + w);
        EXPECT_EQ(bytes(c.params.begin(), c.params.begin() + 256), h);
        // Checks the first and last record of each chunk, where an error in the offsets would
        // show. For the second chunk, rec is 2000 and its first record comes from byte 256 + 2000
        // * 24 = 48256.
        for (size_t j : {size_t{0}, size_t{counts[i] - 1}}) {
            const size_t from = 256 + (rec + j) * 24;
            EXPECT_EQ(bytes(c.params.begin() + 256 + j * 24, c.params.begin() + 256 + (j + 1) * 24),
                      converted(bytes(host.begin() + from, host.begin() + from + 24), rf));
        }
        rec += counts[i];
    }
    // The packed length, as far as the member holds it (16 bits at the earlier level).
    EXPECT_EQ(seen_len, static_cast<decltype(p_.extra_parms_length)>(48256u * 2 + 12256u));
    // The caller's length and pointer are back in place afterwards, even though the length was
    // replaced during the calls.
    EXPECT_EQ(p_.extra_parms_length, 12u);
    EXPECT_EQ(p_.extra_parms_p, blk.data());
    EXPECT_EQ(blk, host);
}

TEST_F(ThinProv, PackedFailureAndOneFullChunk)
{
    // 2000 records are exactly what one chunk holds. The length is left unset because this builder
    // takes the size from the entry count.
    bytes blk(256 + 24 * 2000, 0);
    p_.entry_count = 2000;
    p_.extra_parms_p = blk.data();
    EngineProbe e;
    Reply bad = fail(-16);
    // All eight bytes differ, so a reply left unturned, or turned as two 4-byte halves, would not
    // read back as this value.
    bad.recs = {Rec(8).u64(0, 0x0102030405060708ull)};
    e.script(kTm9200, 0x923A, 0x90, {bad});
    EXPECT_EQ(ASCthinprov_923A_90(dev_.get(), &p_, r_.get(), 0), -16);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 48256u);
    EXPECT_EQ(h64(r_->data), 0x0102030405060708ull);
}

TEST_F(ThinProv, HeaderAndRecordsInOneCall)
{
    bytes blk = pattern(256 + 2 * 16);
    const uint32_t count = 2;
    // The record count is written into the header in host order, and entry_count is not set in
    // this case. With two records the block is 256 + 2 * 16 = 288 bytes.
    std::memcpy(blk.data() + 32, &count, 4);
    const bytes host = blk;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    EngineProbe e;
    Reply bad = fail(-5);
    bad.recs = {Rec(2).u16(0, 0xA1B2)};
    e.script(kTm9200, 0x923A, 0x8C, {bad});
    EXPECT_EQ(ASCthinprov_923A_8C(dev_.get(), &p_, r_.get(), 0), -5);
    ASSERT_EQ(e.calls.size(), 1u);
    const Fields hf = {{32, 4}, {36, 4}, {40, 4}, {44, 4}, {50, 2}};
    const Fields rf = {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}};
    const bytes &sent = e.calls[0].params;
    EXPECT_EQ(bytes(sent.begin(), sent.begin() + 256), converted(bytes(host.begin(), host.begin() + 256), hf));
    // Byte 272 starts the second record, so this shows that conversion went past the first one.
    EXPECT_EQ(bytes(sent.begin() + 272, sent.end()), converted(bytes(host.begin() + 272, host.end()), rf));
    EXPECT_EQ(h16(r_->data), 0xA1B2);
    EXPECT_EQ(blk, host);
}

TEST_F(ThinProv, PoolBlocksAndReplies)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        Fields f;
        // Tells whether the builder turns the start of the reply to host order; _8D leaves it as
        // received.
        bool reply;
    } cases[] = {
        {ASCrenamedvpool_9247_8A, 0x8A, {{0, 2}}, true},     {ASCsetalarmthresh_9247_8B, 0x8B, {{0, 2}}, true},
        {ASCpoolrebalanceparms_9247_8C, 0x8C, {{0, 2}, {2, 2}}, true},
        {ASCpoolrebalancestate_9247_8D, 0x8D, {{0, 2}}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        // 20 bytes is deliberately no multiple of 8: the copy sent is 24 bytes, with the last four
        // zero.
        bytes blk = pattern(20);
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = 20;
        auto r = new_results();
        EngineProbe e;
        Reply ok;
        // Two identical records show how far the reply conversion reaches: only the first 8 bytes
        // may change, as two 4-byte fields.
        ok.recs = {pattern(8, 90), pattern(8, 90)};
        e.script(kTm9200, 0x9247, k.sub, {ok});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const bytes &sent = e.calls[0].params;
        ASSERT_EQ(sent.size(), 24u);
        // _8D treats the block as a row of 8-byte records, so the third, made of four caller bytes
        // and four zero bytes, is converted too. The other builders convert the fields at the
        // start once and copy the rest unchanged.
        if (k.sub == 0x8D) {
            // 8-byte records: all three whole ones converted.
            for (size_t i = 0; i < 24; i += 8)
                EXPECT_EQ(bytes(sent.begin() + i, sent.begin() + i + 8),
                          converted(i < 16 ? bytes(blk.begin() + i, blk.begin() + i + 8)
                                           : bytes{blk[16], blk[17], blk[18], blk[19], 0, 0, 0, 0},
                                    k.f));
        } else {
            EXPECT_EQ(bytes(sent.begin(), sent.begin() + 16), converted(bytes(blk.begin(), blk.begin() + 16), k.f));
            EXPECT_EQ(bytes(sent.begin() + 16, sent.end()), (bytes{blk[16], blk[17], blk[18], blk[19], 0, 0, 0, 0}));
        }
        EXPECT_EQ(bytes(r->data, r->data + 8), k.reply ? converted(pattern(8, 90), {{0, 4}, {4, 4}}) : pattern(8, 90));
        EXPECT_EQ(bytes(r->data + 8, r->data + 16), pattern(8, 90));
        EXPECT_EQ(blk, pattern(20));
    }
    // Only the first trace line; a zero length is the allocation's -9.
    bytes blk = pattern(4);
    std::memset(&p_, 0, sizeof p_);
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 4;
    EngineProbe e;
    e.script(kTm9200, 0x9247, 0x8E, {fail(-16)});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCpoolcompressstate_9247_8E(dev_.get(), &p_, r_.get(), 0), -16);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "ASCpoolcompressstate_9247_8E call to syscall_9200_tm failed with rc = -16")) << text;
    // _91 writes an order17 line after its failure line; this builder stops at the first.
    EXPECT_FALSE(has(text, "order17")) << text;
    p_.extra_parms_length = 0;
    EXPECT_EQ(ASCsetalarmthresh_9247_8B(dev_.get(), &p_, r_.get(), 0), -9);
    // The count still stands at the one earlier call, so the zero length was refused before
    // anything was sent.
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(ThinProv, PlainAndVaultMembers)
{
    EngineProbe e;
    Reply ok;
    // Two 4-byte records, and both must have their first two bytes turned, unlike the pool replies
    // where conversion ends after the first record.
    ok.recs = {pattern(4, 3), pattern(4, 3)};
    e.script(kTm9200, 0x923A, 0x8A, {ok});
    EXPECT_EQ(ASCthinprov_923A_8A(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(bytes(r_->data, r_->data + 4), converted(pattern(4, 3), {{0, 2}}));
    EXPECT_EQ(bytes(r_->data + 4, r_->data + 8), converted(pattern(4, 3), {{0, 2}}));
    e.script(kTm9200, 0x923A, 0x88, {fail(-16)});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCthinprov_923A_88(dev_.get(), &p_, r_.get(), 0), -16);
        text = cap.text();
    }
    // _88 passes the failure back without writing a failure line, so the return code is the only
    // sign of it.
    EXPECT_FALSE(has(text, "failed with")) << text;
    Builder vaults[] = {ASCvaultcontrol_9236_81, ASCvaultcontrol_9236_82, ASCvaultcontrol_9236_83};
    for (Builder fn : vaults) {
        p_.syscall_id = 0x9236;
        // 0x42 matches none of the three function names, so a builder that wrote its own
        // sub-command would be noticed. These send the caller's request as it stands, which means
        // the caller has to set both codes first.
        p_.sys_f6_sub_command = 0x42;
        EXPECT_EQ(fn(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_EQ(e.calls.back().where, &p_);
        EXPECT_EQ(p_.syscall_id, 0x9236);
        EXPECT_EQ(p_.sys_f6_sub_command, 0x42);
    }
}

} // namespace
