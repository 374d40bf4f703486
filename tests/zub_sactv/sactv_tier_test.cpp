// Tiering builders and queries (0x9263) against the scripted engine: the
// wire bytes of each entry layout, the chunk tables, the error record and
// the conversions of returned records.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

#if !ZUB_EARLIER_LEVEL // The tiering commands exist at the current level only.

namespace {

using namespace sactvtest;

class Tier : public CmdTest {
protected:
    // Points the caller's request at block; marks the request's own code.
    void use(bytes &block, uint32_t entries = 0)
    {
        p_.syscall_id = 0x1234;
        p_.sys_f6_sub_command = 0x77;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(block.size());
        p_.entry_count = entries;
    }
};

// ---- copy-and-convert builders ----

TEST_F(Tier, TextEntriesGoBigEndianWithZeroPaddingAndTheCallersBlockAndCodeStay)
{
    bytes block(80, 0xEE);
    for (int e = 0; e < 2; ++e) {
        put16(block, 40 * e, static_cast<uint16_t>(0x0102 + e));
        for (int i = 0; i < 32; ++i)
            block[40 * e + 8 + i] = static_cast<uint8_t>('A' + i + e);
    }
    const bytes before = block;
    use(block);
    Rec want(80);
    for (int e = 0; e < 2; ++e) {
        want.u16(40 * e, static_cast<uint16_t>(0x0102 + e));
        for (int i = 0; i < 32; ++i)
            want.u8(40 * e + 8 + i, static_cast<uint8_t>('A' + i + e));
    }
    EngineProbe e;
    EXPECT_EQ(ASCzelkirn_9263_B3(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].engine, kTm9200);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x9263);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0xB3);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 80u);
    EXPECT_EQ(e.calls[0].params, want.data());
    EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
    EXPECT_EQ(block, before);
    EXPECT_EQ(p_.syscall_id, 0x1234);
    EXPECT_EQ(p_.sys_f6_sub_command, 0x77);
}

TEST_F(Tier, EntryLayoutsSendOnlyTheirListedFields)
{
    // Every byte of the caller's entry is set; the wire form is written
    // from the layout tables field by field.
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        size_t size;
        std::function<void(bytes &)> fill;
        std::function<Rec()> want;
    };
    const bytes t = pattern(32, 0x40);
    auto text_at = [&](Rec &r, size_t off) {
        for (size_t i = 0; i < 32; ++i)
            r.u8(off + i, t[i]);
    };
    auto base = [](size_t n) { return bytes(n, 0xEE); };
    std::vector<Case> cases = {
        {"u16 entry", ASCzelkirn_9263_A1, 8, [](bytes &b) { put16(b, 0, 0x0A0B); }, [] { return Rec(8).u16(0, 0x0A0B); }},
        {"association", ASCzelkirn_9263_A0, 8,
         [](bytes &b) {
             put16(b, 0, 0x0102);
             put16(b, 2, 0x0304);
             b[4] = 5, b[5] = 6, b[6] = 7, b[7] = 8;
         },
         [] { return Rec(8).u16(0, 0x0102).u16(2, 0x0304).u8(4, 5).u8(5, 6).u8(7, 8); }},
        {"0x83 entry", ASCzelkirn_9263_83, 72,
         [](bytes &b) {
             put16(b, 0, 0x1112);
             put16(b, 2, 0x1314);
             b[4] = 0x15;
             for (int i = 0; i < 64; ++i)
                 b[8 + i] = static_cast<uint8_t>(i);
         },
         [] {
             Rec r(72);
             r.u16(0, 0x1112).u16(2, 0x1314).u8(4, 0x15);
             for (int i = 0; i < 64; ++i)
                 r.u8(8 + i, static_cast<uint8_t>(i));
             return r;
         }},
        {"0x81 entry", ASCzelkirn_9263_81, 104,
         [&](bytes &b) {
             std::copy(t.begin(), t.end(), b.begin());
             put16(b, 32, 0x2122);
             b[34] = 0x23, b[35] = 0x24;
             put16(b, 36, 0x2526);
             b[38] = 0x27;
             for (int i = 0; i < 64; ++i)
                 b[40 + i] = static_cast<uint8_t>(0x80 + i);
         },
         [&] {
             Rec r(104);
             text_at(r, 0);
             r.u16(32, 0x2122).u8(34, 0x23).u8(35, 0x24).u16(36, 0x2526).u8(38, 0x27);
             for (int i = 0; i < 64; ++i)
                 r.u8(40 + i, static_cast<uint8_t>(0x80 + i));
             return r;
         }},
        {"0xB2 entry", ASCzelkirn_9263_B2, 40,
         [](bytes &b) {
             put16(b, 0, 0x3132);
             b[5] = 0x35, b[6] = 0x36, b[7] = 0x37;
             put32(b, 8, 0x38393A3B);
             put32(b, 12, 0x3C3D3E3F);
             for (int i = 0; i < 5; ++i)
                 put16(b, 16 + 2 * i, static_cast<uint16_t>(0x4000 + i));
             put32(b, 32, 0x41424344);
             put32(b, 36, 0x45464748);
         },
         [] {
             Rec r(40);
             r.u16(0, 0x3132).u8(5, 0x35).u8(6, 0x36).u8(7, 0x37).u32(8, 0x38393A3B).u32(12, 0x3C3D3E3F);
             for (int i = 0; i < 5; ++i)
                 r.u16(16 + 2 * i, static_cast<uint16_t>(0x4000 + i));
             r.u32(32, 0x41424344).u32(36, 0x45464748);
             return r;
         }},
        {"0x92 entry with two sub-entries", ASCzelkirn_9263_92, 72,
         [](bytes &b) {
             put16(b, 0, 0x5152);
             put16(b, 2, 2);
             b[4] = 0x54;
             for (int j = 0; j < 8; ++j) {
                 put16(b, 8 + 8 * j, static_cast<uint16_t>(0x6000 + j));
                 b[10 + 8 * j] = 0x61, b[11 + 8 * j] = 0x62;
                 put32(b, 12 + 8 * j, 0x70000000u + j);
             }
         },
         [] {
             Rec r(72);
             r.u16(0, 0x5152).u16(2, 2).u8(4, 0x54);
             for (int j = 0; j < 2; ++j)
                 r.u16(8 + 8 * j, static_cast<uint16_t>(0x6000 + j)).u8(10 + 8 * j, 0x61).u8(11 + 8 * j, 0x62)
                     .u32(12 + 8 * j, 0x70000000u + j);
             return r;
         }},
        {"0x90 entry with one sub-entry", ASCzelkirn_9263_90, 104,
         [&](bytes &b) {
             std::copy(t.begin(), t.end(), b.begin());
             put16(b, 32, 0x8182);
             put16(b, 34, 1);
             b[36] = 0x84;
             put16(b, 40, 0x9192);
             b[42] = 0x93, b[43] = 0x94;
             put32(b, 44, 0x95969798);
         },
         [&] {
             Rec r(104);
             text_at(r, 0);
             r.u16(32, 0x8182).u16(34, 1).u8(36, 0x84).u16(40, 0x9192).u8(42, 0x93).u8(43, 0x94).u32(44, 0x95969798);
             return r;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block = base(k.size);
        k.fill(block);
        use(block);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, k.want().data());
    }
}

TEST_F(Tier, C0SendsAFreshRecordOnlyForSubFormatsOneToThree)
{
    bytes block(56, 0xEE);
    put16(block, 2, 0x0203);
    put32(block, 8, 0x08090A0B);
    put32(block, 44, 0x2C2D2E2F);
    for (uint8_t sf : {0, 2, 4}) {
        SCOPED_TRACE(static_cast<int>(sf));
        use(block);
        p_.sys_f6_sub_format = sf;
        EngineProbe e;
        EXPECT_EQ(ASCzelkirn_9263_C0(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        if (sf != 2) {
            EXPECT_EQ(e.calls[0].params, block);
            continue;
        }
        Rec want(48);
        want.u8(0, 0xEE).u8(1, 0xEE).u16(2, 0x0203).u8(4, 0xEE).u32(8, 0x08090A0B).u32(44, 0x2C2D2E2F);
        const uint32_t ee = 0xEEEEEEEEu;
        want.u32(12, ee).u32(16, ee).u32(20, ee).u32(24, ee).u32(28, ee).u32(32, ee).u32(36, ee).u32(40, ee);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 48u); // the record's own length, not the caller's 56
        EXPECT_EQ(e.calls[0].params, want.data());
    }
}

TEST_F(Tier, BlockRulesAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        size_t length;
        uint32_t entries;
        bool null_block;
        int sub_entries; // >= 0: the count n of a 0x92 entry
        int want;
    } cases[] = {
        {"copy-and-convert, no bytes", ASCzelkirn_9263_82, 0, 0, false, -1, -101},
        {"chunked, no bytes", ASCzelkirn_9263_C4, 0, 0, false, -1, -9},
        {"copy-and-convert, null block", ASCzelkirn_9263_B3, 40, 1, true, -1, -12},
        {"chunked, null block with a length", ASCzelkirn_9263_C8, 32, 2, true, -1, -12},
        {"copy-and-convert, count past the block", ASCzelkirn_9263_B3, 40, 2, false, -1, -112},
        {"chunked, count past the block", ASCzelkirn_9263_C4, 112, 3, false, -1, -112},
        {"0x92 with nine sub-entries", ASCzelkirn_9263_92, 72, 1, false, 9, -112},
        {"0x92 with eight sub-entries", ASCzelkirn_9263_92, 72, 1, false, 8, 0},
        {"0xC0 shorter than its record", ASCzelkirn_9263_C0, 40, 0, false, -1, -112},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(std::max<size_t>(k.length, 8), 0);
        if (k.sub_entries >= 0)
            put16(block, 2, static_cast<uint16_t>(k.sub_entries));
        use(block, k.entries);
        p_.extra_parms_length = static_cast<uint32_t>(k.length);
        p_.sys_f6_sub_format = 1;
        if (k.null_block)
            p_.extra_parms_p = nullptr;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.want);
        EXPECT_EQ(e.calls.size(), k.want == 0 ? 1u : 0u);
    }
}

TEST_F(Tier, RepliesConvertTheirLeadingWordsOnly)
{
    // 0xB0: one u16 per 8-byte reply record; 0x81: only the first u16.
    const bytes recs = pattern(24);
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        uint8_t sub;
        size_t size;
        int8_t ext;
        Fields want;
    } cases[] = {
        {"0xB0 in data", ASCzelkirn_9263_B0, 0xB0, 72, 0, {{0, 2}, {8, 2}, {16, 2}}},
        {"0xB0 in the external buffer", ASCzelkirn_9263_B0, 0xB0, 72, 1, {{0, 2}, {8, 2}, {16, 2}}},
        {"0xB0 with use 2 reads data", ASCzelkirn_9263_B0, 0xB0, 72, 2, {{0, 2}, {8, 2}, {16, 2}}},
        {"0x81", ASCzelkirn_9263_81, 0x81, 104, 0, {{0, 2}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(k.size, 0);
        use(block);
        p_.use_ext_data_buff_f = k.ext;
        bytes ext(64, 0);
        r_ = new_results();
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = 64;
        Reply a = rep(0);
        a.recs = {bytes(recs.begin(), recs.begin() + 8), bytes(recs.begin() + 8, recs.begin() + 16),
                  bytes(recs.begin() + 16, recs.end())};
        a.to_ext = k.ext == 1;
        EngineProbe e;
        e.script(kTm9200, 0x9263, k.sub, {a});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        const unsigned char *area = k.ext == 1 ? ext.data() : r_->data;
        EXPECT_EQ(bytes(area, area + 24), converted(recs, k.want));
    }
}

TEST_F(Tier, ErrorRecordIsConvertedWhereTheArrayPutItOnlyWhenMarked)
{
    const bytes err = Rec(8).u32(0, 0x01020304).u32(4, 0x05060708).data();
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        uint8_t sub;
        bool ext;
        uint8_t status2;
        bool converts;
    } cases[] = {
        {"external buffer even with use 0", ASCzelkirn_9263_82, 0x82, true, 0x10, true},
        {"data without an external buffer", ASCzelkirn_9263_93, 0x93, false, 0x10, true},
        {"0xC0", ASCzelkirn_9263_C0, 0xC0, true, 0x10, true},
        {"0xD0", ASCzelkirn_9263_D0, 0xD0, false, 0x10, true},
        {"another return code", ASCzelkirn_9263_82, 0x82, true, 0x11, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(48, 0);
        use(block);
        r_ = new_results();
        bytes ext(16, 0);
        if (k.ext) {
            r_->ext_data_buffer = ext.data();
            r_->ext_data_buffer_size = 16;
        }
        Reply a = rep(-16, 0x20, k.status2);
        a.recs = {err};
        a.to_ext = k.ext;
        EngineProbe e;
        e.script(kTm9200, 0x9263, k.sub, {a});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -16);
            text = cap.text();
        }
        const unsigned char *at = k.ext ? ext.data() : r_->data;
        EXPECT_EQ(bytes(at, at + 8), k.converts ? converted(err, {{0, 4}, {4, 4}}) : err);
        EXPECT_TRUE(has(text, "call to syscall_9200_tm failed with rc = -16")) << text;
        EXPECT_TRUE(has(text, "order17 rc = 20")) << text;
    }
}

TEST_F(Tier, CallersBlockIsReadOnlyUpToItsOwnLength)
{
    // Lengths that are no multiple of 8, in blocks of exactly that size: the
    // bytes the rounding adds are zero, never read from past the block.
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        size_t length;
        uint32_t entries;
        size_t sent;
    } cases[] = {
        {"copy-and-convert", ASCzelkirn_9263_B3, 44, 1, 48},
        {"chunked", ASCzelkirn_9263_C8, 20, 1, 16},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto *block = new unsigned char[k.length];
        std::memset(block, 0xEE, k.length);
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block;
        p_.extra_parms_length = static_cast<uint32_t>(k.length);
        p_.entry_count = k.entries;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params.size(), k.sent);
        delete[] block;
    }
}

// ---- chunked builders ----

TEST_F(Tier, ChunkTablesFollowEntrySizeAndTheLargeTransferFlag)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        size_t size;
        uint32_t entries;
        uint8_t sf;
        bool large;
        std::vector<uint32_t> want;
    } cases[] = {
        {"0xC4 flag clear", ASCzelkirn_9263_C4, 56, 1000, 0, false, {583, 417}},
        {"0xC4 flag set", ASCzelkirn_9263_C4, 56, 1000, 0, true, {1000}},
        {"0xC8", ASCzelkirn_9263_C8, 16, 4057, 0, false, {4056, 1}},
        {"0xC8 flag set too", ASCzelkirn_9263_C8, 16, 4057, 0, true, {4056, 1}},
        {"0xC5 flag clear", ASCzelkirn_9263_C5, 72, 1000, 0, false, {453, 453, 94}},
        {"0xC5 flag set", ASCzelkirn_9263_C5, 72, 1000, 0, true, {901, 99}},
        {"0xC2 short entries", ASCzelkirn_9263_C2, 64, 1100, 0, false, {510, 510, 80}},
        {"0xC2 short entries, flag set", ASCzelkirn_9263_C2, 64, 1100, 2, true, {1014, 86}},
        {"0xC2 long entries", ASCzelkirn_9263_C2, 896, 40, 1, false, {36, 4}},
        {"0xC2 long entries, flag set", ASCzelkirn_9263_C2, 896, 80, 1, true, {72, 8}},
        {"0xC3 small records", ASCzelkirn_9263_C3, 832, 80, 1, true, {78, 2}},
        {"0xC3 large records", ASCzelkirn_9263_C3, 1072, 61, 3, false, {60, 1}},
        {"no entries", ASCzelkirn_9263_C4, 56, 0, 0, false, {0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(k.size * std::max<uint32_t>(k.entries, 1));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i / k.size); // each entry's bytes name it
        use(block, k.entries);
        p_.sys_f6_sub_format = k.sf;
        p_.syscall_flags = k.large ? ZUB_SYSC_LARGE_XFER : 0;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.want.size());
        uint32_t first = 0;
        for (size_t i = 0; i < k.want.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.want[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.want[i] * k.size);
            if (k.want[i] != 0) {
                EXPECT_EQ(e.calls[i].params.back(), static_cast<uint8_t>(first + k.want[i] - 1));
            }
            first += k.want[i];
        }
        EXPECT_EQ(p_.syscall_id, 0x9263); // the chunked builders write the caller's request
        EXPECT_EQ(p_.entry_count, k.entries);
    }
}

TEST_F(Tier, ChunkedEntriesAreConvertedInPlaceOnTheCopy)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        size_t size;
        uint8_t sf;
        Fields fields;
    };
    Fields c2_long;
    for (int k = 0; k < 16; ++k)
        c2_long = c2_long + Fields{{56 * k, 4}, {56 * k + 4, 2}, {56 * k + 6, 2}} + run(56 * k + 8, 12, 4);
    auto c3 = [](int block, int subs, int sub_size) {
        Fields f{{block, 4}};
        for (int k = 0; k < subs; ++k) {
            const int s = block + 132 + k * sub_size;
            f = f + run(s, 6, 4) + run(s + 32, 6, 4) + Fields{{s + 64, 4}, {s + 68, 4}, {s + 72, 2}} +
                run(s + 76, (sub_size - 76) / 4, 4);
        }
        return f;
    };
    std::vector<Case> cases = {
        {"0xC8", ASCzelkirn_9263_C8, 16, 0, {{0, 2}, {2, 2}, {4, 2}}},
        {"0xC4", ASCzelkirn_9263_C4, 56, 0, Fields{{0, 4}} + run(8, 12, 4)},
        {"0xC5", ASCzelkirn_9263_C5, 72, 0, Fields{{0, 4}} + run(8, 16, 4)},
        {"0xC2 short", ASCzelkirn_9263_C2, 64, 2, run(0, 10, 4) + Fields{{52, 2}, {54, 2}, {56, 4}}},
        {"0xC2 long", ASCzelkirn_9263_C2, 896, 1, c2_long},
        {"0xC3 small", ASCzelkirn_9263_C3, 832, 2, Fields{{0, 4}} + c3(8, 3, 88) + c3(420, 3, 88)},
        {"0xC3 large", ASCzelkirn_9263_C3, 1072, 3, Fields{{0, 4}} + c3(8, 4, 96) + c3(540, 4, 96)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block = pattern(k.size);
        const bytes before = block;
        use(block, 1);
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, converted(before, k.fields));
        EXPECT_EQ(block, before);
    }
}

TEST_F(Tier, C2SubFormatThreeChunksAsLongEntriesButConvertsAsShortOnes)
{
    // Which layout sub-format 3 carries is not settled: both of its rules
    // are kept as they stand and this test marks them.
    bytes block = pattern(896);
    use(block, 1);
    p_.sys_f6_sub_format = 3;
    Fields shorts;
    for (int i = 0; i < 14; ++i)
        shorts = shorts + run(64 * i, 10, 4) + Fields{{64 * i + 52, 2}, {64 * i + 54, 2}, {64 * i + 56, 4}};
    EngineProbe e;
    EXPECT_EQ(ASCzelkirn_9263_C2(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 896u);
    EXPECT_EQ(e.calls[0].params, converted(pattern(896), shorts));
}

TEST_F(Tier, AFailingChunkEndsTheRunAndC2C3ConvertTheirReplyWords)
{
    const bytes words = Rec(8).u32(0, 0x11223344).u32(4, 0x55667788).data();
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        uint8_t sub;
        size_t size;
        uint32_t entries;
        uint8_t sf;
        size_t fail_at;
        Fields reply;
        const char *trace; // null: no failure trace
    } cases[] = {
        {"0xC4 second chunk", ASCzelkirn_9263_C4, 0xC4, 56, 1000, 0, 1, {}, nullptr},
        {"0xC8 first chunk", ASCzelkirn_9263_C8, 0xC8, 16, 5000, 0, 0, {}, nullptr},
        {"0xC2 sub-format 0", ASCzelkirn_9263_C2, 0xC2, 64, 600, 0, 1, {{0, 4}, {4, 4}},
         "ASCzelkirn_9263_C2 call to zelmSysCall failed with rc = -5"},
        {"0xC2 sub-format 1", ASCzelkirn_9263_C2, 0xC2, 896, 1, 1, 0, {},
         "ASCzelkirn_9263_C2 call to zelmSysCall failed with rc = -5"},
        {"0xC3 any return code", ASCzelkirn_9263_C3, 0xC3, 832, 1, 0, 0, {{0, 4}},
         "ASCzelkirn_9263_C3 call to zelmSysCall failed with rc = -5"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(k.size * k.entries, 0);
        use(block, k.entries);
        p_.sys_f6_sub_format = k.sf;
        r_ = new_results();
        std::vector<Reply> script(k.fail_at, rep(0));
        Reply bad = rep(-5, 0x31, 0x02);
        bad.recs = {words};
        script.push_back(bad);
        script.push_back(rep(0));
        EngineProbe e;
        e.script(kTm9200, 0x9263, k.sub, script);
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -5);
            text = cap.text();
        }
        EXPECT_EQ(e.calls.size(), k.fail_at + 1);
        EXPECT_EQ(bytes(r_->data, r_->data + 8), converted(words, k.reply));
        if (k.trace != nullptr) {
            EXPECT_TRUE(has(text, k.trace)) << text;
            EXPECT_TRUE(has(text, "order17 rc = 31")) << text;
        } else {
            EXPECT_FALSE(has(text, "failed with rc")) << text;
        }
    }
}

TEST_F(Tier, PlainBuildersSendTheCallersRequestOrBlockUnchanged)
{
    EngineProbe e;
    EXPECT_EQ(ASCzelkirn_9263_C6(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].where, &p_);
    EXPECT_EQ(p_.sys_f6_sub_command, 0xC6);

    bytes block = pattern(20);
    use(block);
    EXPECT_EQ(ASCzelkirn_9263_D0(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.sys_f6_sub_command, 0xD0);
    EXPECT_EQ(e.calls[1].p.extra_parms_length, 20u);
    EXPECT_EQ(e.calls[1].params, block);
    EXPECT_EQ(p_.sys_f6_sub_command, 0x77);
}

// ---- queries ----

TEST_F(Tier, QueriesConvertTheirRecordLayoutsAfterTheRightResults)
{
    Fields f10_n0{{32, 2}, {34, 2}};
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        uint8_t sub;
        int rc;
        size_t size;
        int records;
        int stride; // bytes_per_record the reply claims
        uint8_t sf;
        std::function<void(bytes &)> shape;
        Fields want; // over the whole area of `records` records
        bool traced;
    };
    auto twice = [](const Fields &f, int stride) {
        Fields out = f;
        for (auto [o, w] : f)
            out.push_back({o + stride, w});
        return out;
    };
    const Fields f30 = Fields{{32, 2}} + run(40, 2, 4) + run(48, 5, 2) + run(64, 2, 4);
    const Fields f40 = Fields{{2, 2}} + run(8, 4, 4) + run(28, 5, 4);
    std::vector<Case> cases = {
        {"0x01 at its fixed stride", PSCzelkirn_9263_01, 0x01, 0, 104, 2, 50, 0, nullptr,
         {{32, 2}, {36, 2}, {136, 2}, {140, 2}}, false},
        {"0x01 on -8 traces only", PSCzelkirn_9263_01, 0x01, -8, 104, 2, 104, 0, nullptr, {}, true},
        {"0x20 on -8 converts", PSCzelkirn_9263_20, 0x20, -8, 8, 2, 8, 0, nullptr, {{0, 2}, {2, 2}, {8, 2}, {10, 2}},
         false},
        {"0x30", PSCzelkirn_9263_30, 0x30, 0, 72, 2, 72, 0, nullptr, twice(f30, 72), false},
        {"0x30 on -8 traces only", PSCzelkirn_9263_30, 0x30, -8, 72, 2, 72, 0, nullptr, {}, true},
        {"0x40 sub-format 0", PSCzelkirn_9263_40, 0x40, 0, 48, 3, 48, 0, nullptr, {}, false},
        {"0x40 sub-format 2: the first record only", PSCzelkirn_9263_40, 0x40, 0, 48, 3, 48, 2, nullptr, f40, false},
        {"0x48 on -8", PSCzelkirn_9263_48, 0x48, -8, 16, 2, 16, 0, nullptr, {{0, 2}, {2, 2}, {4, 2}, {16, 2}, {18, 2}, {20, 2}},
         false},
        {"0x50", PSCzelkirn_9263_50, 0x50, 0, 8, 3, 8, 0, nullptr, {{0, 4}, {8, 4}, {16, 4}}, false},
        {"0x10 with no sub-entries", PSCzelkirn_9263_10, 0x10, 0, 104, 1, 104, 0,
         [](bytes &b) { b[34] = 0, b[35] = 0; }, f10_n0, false},
        {"0x10 with two sub-entries", PSCzelkirn_9263_10, 0x10, 0, 104, 1, 104, 0,
         [](bytes &b) { b[34] = 0, b[35] = 2; }, f10_n0 + Fields{{40, 2}, {44, 4}, {48, 2}, {52, 4}}, false},
        {"0x10 with a count past its slots", PSCzelkirn_9263_10, 0x10, 0, 104, 1, 104, 0,
         [](bytes &b) { b[34] = 0, b[35] = 9; }, [] {
             Fields f{{32, 2}, {34, 2}};
             for (int j = 0; j < 8; ++j)
                 f = f + Fields{{40 + 8 * j, 2}, {44 + 8 * j, 4}};
             return f;
         }(), false},
        {"0x41 converts nothing", PSCzelkirn_9263_41, 0x41, 0, 16, 1, 16, 0, nullptr, {}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        r_ = new_results();
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = k.sf;
        bytes area = pattern(k.size * k.records);
        if (k.shape)
            k.shape(area);
        Reply a = rep(k.rc, 0x42);
        for (int i = 0; i < k.records; ++i)
            a.recs.push_back(bytes(area.begin() + i * k.size, area.begin() + (i + 1) * k.size));
        a.stride = k.stride;
        EngineProbe e;
        e.script(kTm9200, 0x9263, k.sub, {a});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(bytes(r_->data, r_->data + area.size()), converted(area, k.want));
        EXPECT_EQ(has(text, "call to syscall_9200_tm failed with rc = -8"), k.traced) << text;
    }
}

TEST_F(Tier, C3RecordsFollowTheCallersSubFormatAtTheRepliesStride)
{
    auto c3 = [](int base, int block, int subs, int sub_size) {
        Fields f{{base + block, 4}};
        for (int k = 0; k < subs; ++k) {
            const int s = base + block + 132 + k * sub_size;
            f = f + run(s, 6, 4) + run(s + 32, 6, 4) + Fields{{s + 64, 4}, {s + 68, 4}, {s + 72, 2}} +
                run(s + 76, (sub_size - 76) / 4, 4);
        }
        return f;
    };
    auto large = [&](int at) { return Fields{{at, 4}} + c3(at, 8, 4, 96) + c3(at, 540, 4, 96); };
    auto small = [&](int at) { return Fields{{at, 4}} + c3(at, 8, 3, 88) + c3(at, 420, 3, 88); };
    for (uint8_t sf : {1, 3}) {
        SCOPED_TRACE(static_cast<int>(sf));
        r_ = new_results();
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = sf;
        const bytes area = pattern(2 * 1072);
        Reply a = rep(0);
        a.recs = {bytes(area.begin(), area.begin() + 1072), bytes(area.begin() + 1072, area.end())};
        a.corrected_sf = 0; // the engine's correction of the copy does not choose the layout
        EngineProbe e;
        e.script(kTm9200, 0x9263, 0x43, {a});
        EXPECT_EQ(PSCzelkirn_9263_43(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_EQ(bytes(r_->data, r_->data + area.size()),
                  converted(area, sf == 3 ? large(0) + large(1072) : small(0) + small(1072)));
    }
}

TEST_F(Tier, SelectorCarriesTheFirstEntryOnlyAndQueriesLeaveTheCallersCode)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        size_t length;
        bool block;
        bytes want; // empty: no selector
    } cases[] = {
        {"0x30 one entry", PSCzelkirn_9263_30, 8, true, {0x00, 0x05, 0, 0, 0, 0, 0, 0}},
        {"0x10 two entries", PSCzelkirn_9263_10, 16, true, {0x00, 0x05, 0, 0, 0, 0, 0, 0}},
        {"0x01 without a block", PSCzelkirn_9263_01, 0, false, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(16, 0xEE);
        put16(block, 0, 5);
        put16(block, 8, 6);
        use(block);
        p_.extra_parms_length = static_cast<uint32_t>(k.length);
        if (!k.block)
            p_.extra_parms_p = nullptr;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, k.want);
        EXPECT_EQ(e.calls[0].p.extra_parms_p == nullptr, !k.block);
        EXPECT_EQ(p_.syscall_id, 0x1234);
        EXPECT_EQ(p_.sys_f6_sub_command, 0x77);
        EXPECT_EQ(p_.extra_parms_p, k.block ? block.data() : nullptr);
    }
}

TEST_F(Tier, QueryRecordsAreReadInTheExternalBufferOnlyForUseOne)
{
    for (int8_t use_ext : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(use_ext));
        r_ = new_results();
        bytes ext(64, 0);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = 64;
        p_ = zub_syscall_parms{};
        p_.use_ext_data_buff_f = use_ext;
        const bytes rec = pattern(8);
        Reply a = rep(0);
        a.recs = {rec};
        a.to_ext = use_ext == 1;
        EngineProbe e;
        e.script(kTm9200, 0x9263, 0x20, {a});
        EXPECT_EQ(PSCzelkirn_9263_20(dev_.get(), &p_, r_.get(), 0), 0);
        const unsigned char *at = use_ext == 1 ? ext.data() : r_->data;
        EXPECT_EQ(bytes(at, at + 8), converted(rec, {{0, 2}, {2, 2}}));
    }
}

TEST_F(Tier, AllocationFailuresAnswerTheFamilysCode)
{
    bytes block(64, 0);
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
        long nth;
        int want;
    } cases[] = {
        {"copy-and-convert request", ASCzelkirn_9263_82, 1, -101},
        {"copy-and-convert block", ASCzelkirn_9263_82, 3, -101},
        {"chunked request", ASCzelkirn_9263_C8, 1, -9},
        {"chunked block", ASCzelkirn_9263_C8, 2, -9},
        {"query selector", PSCzelkirn_9263_30, 2, -101},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        use(block, 1);
        EngineProbe e;
        int rc;
        {
            AllocFailsAt fail(k.nth);
            rc = k.fn(dev_.get(), &p_, r_.get(), 0);
        }
        EXPECT_EQ(rc, k.want);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
