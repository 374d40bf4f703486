// The record layouts of the device, disk, hyper, thin-pool, geometry and
// alias queries: fields by sub-format, the results that convert, the typed
// thin-pool record, the thin-pool parameter word, and the geometry
// sub-header words.
#include <string>
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;

using Fn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// answer() scripts one engine reply, calls the query and hands back both records as the array sent
// them, so a test can compare them with what the query left behind. p_, r_ and dev_ come from the
// base class and outlive a single call, which is why answer() resets the request and the reply
// itself.
class DevqLayout : public CmdTest {
protected:
    // Two records of `size` bytes answered with engine_rc; answers the result
    // and leaves them in r_'s data area (or ext when given).
    int answer(Fn fn, uint16_t code, uint8_t sub, int format, size_t size, int engine_rc, bytes *a, bytes *b,
               std::vector<unsigned char> *ext = nullptr)
    {
        *a = pattern(size);
        *b = pattern(size, 77);
        EngineProbe e;
        // The two -1 values let the probe take the record count and record size from the byte
        // strings that follow; other tests put explicit numbers there. The second record is built
        // from another pattern argument, so a mix-up of the two would show.
        Reply rep{engine_rc, 0, 0, -1, -1, 0, 0, {*a, *b}};
        rep.to_ext = ext != nullptr;
        e.script(kTm9200, code, sub, {rep});
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = static_cast<uint8_t>(format);
        // The order matters: the whole reply is zeroed first, then 600 data bytes get the marker.
        // Two records of 272 bytes overwrite 544 of them. With an external buffer none may change,
        // and that test checks the full 600.
        std::memset(r_.get(), 0, sizeof *r_);
        std::memset(r_->data, 0xC3, 600); // what no record of this reply overwrites
        if (ext != nullptr) {
            p_.use_ext_data_buff_f = 1;
            r_->ext_data_buffer = ext->data();
            r_->ext_data_buffer_size = static_cast<uint32_t>(ext->size());
        }
        return fn(dev_.get(), &p_, r_.get(), 0);
    }
};

// count fields of one width, step bytes apart from `from`.
Fields every(int from, int count, int step, int width)
{
    // Each entry is {offset, width}. every(16, 16, 16, 2) gives {16, 2}, {32, 2} and so on up to
    // {256, 2}, whose last byte is 257, still inside the 272-byte records of the table test. A
    // count of 0 gives an empty list, which means that nothing is converted.
    Fields f;
    for (int i = 0; i < count; ++i)
        f.push_back({from + i * step, width});
    return f;
}

// Bytes that no entry covers, such as 2 and 3 here, are expected to stay exactly as sent.
// Sub-format 1 of the disk query uses this list alone; 2 and 3 add the two bytes at 122.
const Fields kDisk1 = {{0, 2}, {4, 2}, {8, 8}, {16, 8}, {24, 8}, {38, 2}, {40, 2}, {120, 2}};
// The head covers bytes 0 to 31 without a gap. Sub-format 0 adds a 2-byte field at 96, sub-format
// 2 a 4-byte field at 136, and sub-format 1 adds nothing.
const Fields kHead7 = {{0, 8}, {8, 8}, {16, 8}, {24, 4}, {28, 2}, {30, 2}};
const Fields kThin4 = run(0, 4, 4);

TEST_F(DevqLayout, FieldsBySubFormatAndResult)
{
    // One row is one query with one sub-format and one engine result. Whether records are
    // converted on -8 (more data) differs by query: 9203_40 still converts them, 9204_02 leaves
    // them as sent. A new row needs the result as well as the sub-format to be chosen with care.
    struct Case {
        const char *what;
        Fn fn;
        uint16_t code;
        uint8_t sub;
        int format;
        int engine_rc;
        Fields fields; // converted in both records; empty: none
        // Set only for 9204_10, whose second record has to stay as sent although the reply carries
        // two.
        bool first_only = false;
    } cases[] = {
        {"9203_01 any sf", PSCphysdevinfo_9203_01, 0x9203, 0x01, 7, -8, {{2, 2}, {4, 4}, {8, 2}, {10, 2}, {20, 4}}},
        {"9203_02 sf1", PSCphysdevinfo_9203_02, 0x9203, 0x02, 1, 0, kDisk1},
        {"9203_02 sf2", PSCphysdevinfo_9203_02, 0x9203, 0x02, 2, -8, kDisk1 + Fields{{122, 2}}},
        {"9203_02 sf3", PSCphysdevinfo_9203_02, 0x9203, 0x02, 3, 0, kDisk1 + Fields{{122, 2}}},
        {"9203_02 sf0", PSCphysdevinfo_9203_02, 0x9203, 0x02, 0, 0, {}},
        {"9203_02 sf4", PSCphysdevinfo_9203_02, 0x9203, 0x02, 4, 0, {}},
        {"9203_04", PSCphysdevinfo_9203_04, 0x9203, 0x04, 0, 0, {{0, 8}, {8, 8}, {16, 4}, {20, 2}, {22, 2}, {24, 2}, {26, 2}}},
        {"9203_05", PSCphysdevinfo_9203_05, 0x9203, 0x05, 0, 0, {{0, 8}, {8, 4}, {12, 2}, {14, 2}}},
        {"9203_07 sf0", PSCphysdevinfo_9203_07, 0x9203, 0x07, 0, 0, kHead7 + Fields{{96, 2}}},
        {"9203_07 sf1", PSCphysdevinfo_9203_07, 0x9203, 0x07, 1, 0, kHead7},
        {"9203_07 sf2", PSCphysdevinfo_9203_07, 0x9203, 0x07, 2, 0, kHead7 + Fields{{136, 4}}},
        {"9203_07 sf3", PSCphysdevinfo_9203_07, 0x9203, 0x07, 3, 0, {}},
        {"9203_13", PSCphysdevinfo_9203_13, 0x9203, 0x13, 0, 0, Fields{{0, 2}, {4, 2}} + run(8, 5, 4)},
        {"9203_40 sf1", PSCdskgrpinfo_9203_40, 0x9203, 0x40, 1, -8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {40, 8}}},
        {"9203_40 sf3", PSCdskgrpinfo_9203_40, 0x9203, 0x40, 3, 0, {{0, 8}, {8, 2}, {10, 2}, {48, 4}}},
        {"9203_40 -5", PSCdskgrpinfo_9203_40, 0x9203, 0x40, 3, -5, {}},
#if ZUB_EARLIER_LEVEL
        // The earlier level converts on a result of 0 only, always with the
        // layout of sub-formats 0 and 1.
        {"9204_01 sf1 -8", PSCdevhypinfo_9204_01, 0x9204, 0x01, 1, -8, {}},
        {"9204_01 sf4", PSCdevhypinfo_9204_01, 0x9204, 0x01, 4, 0, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {20, 2}}},
        {"9204_01 sf5", PSCdevhypinfo_9204_01, 0x9204, 0x01, 5, 0, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {20, 2}}},
#else
        {"9204_01 sf1 -8", PSCdevhypinfo_9204_01, 0x9204, 0x01, 1, -8, Fields{{0, 4}, {4, 4}, {8, 4}, {12, 4}, {20, 2}}},
        {"9204_01 sf4", PSCdevhypinfo_9204_01, 0x9204, 0x01, 4, 0, {{24, 4}, {0, 8}, {8, 4}, {12, 4}, {16, 4}, {20, 4}}},
        {"9204_01 sf5", PSCdevhypinfo_9204_01, 0x9204, 0x01, 5, 0, {}},
#endif
        {"9204_02", PSChyprdyinfo_9204_02, 0x9204, 0x02, 0, 0, {{0, 2}, {2, 2}}},
        {"9204_02 -8", PSChyprdyinfo_9204_02, 0x9204, 0x02, 0, -8, {}},
        {"9204_10", PSCd0syscall_9204_10, 0x9204, 0x0A, 0, 0, {{0, 2}, {4, 4}, {8, 4}, {12, 4}}, true},
        {"9204_11 -8", PSCd0syscall_9204_11, 0x9204, 0x0B, 0, -8, {}},
        {"9204_13", PSCd0syscall_9204_13, 0x9204, 0x0D, 0, 0, {{0, 2}, {2, 2}, {4, 4}}},
        {"920F_12 sf0", PSCediskconsumm_920F_12, 0x920F, 0x12, 0, 0, {{0, 4}, {4, 2}}},
        {"920F_12 sf1", PSCediskconsumm_920F_12, 0x920F, 0x12, 1, 0, {{0, 4}}},
        {"920F_12 sf2", PSCediskconsumm_920F_12, 0x920F, 0x12, 2, 0, {}},
        {"920F_13", PSCediskcondet_920F_13, 0x920F, 0x13, 0, 0, Fields{{0, 4}} + every(16, 16, 16, 2)},
        {"9227_31", PSCinitdevbuf_9227_31, 0x9227, 0x31, 0, -8, {{0, 4}, {8, 4}, {12, 4}, {16, 4}}},
        {"923A_01 sf1", PSCthinprov_923A_01, 0x923A, 0x01, 1, 0, {{0, 4}, {4, 2}, {6, 2}, {8, 2}}},
        {"923A_01 sf2", PSCthinprov_923A_01, 0x923A, 0x01, 2, 0, {}},
        {"923A_02", PSCthinprov_923A_02, 0x923A, 0x02, 0, -8, kThin4},
        {"923A_03", PSCthinprov_923A_03, 0x923A, 0x03, 0, 0, {{0, 4}, {4, 2}, {8, 4}}},
        {"923A_06 sf1", PSCthinprov_923A_06, 0x923A, 0x06, 1, 0, kThin4 + Fields{{16, 2}, {18, 2}, {20, 2}}},
        {"923A_06 sf2", PSCthinprov_923A_06, 0x923A, 0x06, 2, 0, kThin4 + Fields{{16, 2}, {18, 2}, {20, 4}}},
        {"923A_06 sf4", PSCthinprov_923A_06, 0x923A, 0x06, 4, 0, kThin4 + Fields{{16, 2}, {18, 2}} + run(20, 3, 4)},
        {"923A_06 sf5", PSCthinprov_923A_06, 0x923A, 0x06, 5, 0, {}},
        {"923A_07", PSCthinprov_923A_07, 0x923A, 0x07, 0, 0, {{0, 4}, {4, 2}, {6, 2}}},
        {"923A_08 sf2", PSCthinprov_923A_08, 0x923A, 0x08, 2, 0, {{0, 4}, {4, 4}, {10, 2}, {12, 4}}},
        {"923A_08 sf3", PSCthinprov_923A_08, 0x923A, 0x08, 3, 0, {}},
        {"923A_0E", PSCthinprov_923A_0E, 0x923A, 0x0E, 0, 0, run(0, 6, 4) + Fields{{24, 2}, {28, 4}}},
#if !ZUB_EARLIER_LEVEL
        // The earlier level has no geometry, migration, pre-conversion check or label queries.
        {"9264_10 sf1 -8", PSCdevgeometry_9264_10, 0x9264, 0x10, 1, -8, {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 4}}},
        {"9264_10 sf2", PSCdevgeometry_9264_10, 0x9264, 0x10, 2, 0, {{0, 8}, {8, 4}, {12, 4}, {16, 2}, {18, 2}}},
        {"9264_10 sf3", PSCdevgeometry_9264_10, 0x9264, 0x10, 3, 0, {}},
        {"9264_20 -8", PSCdevgeometry_9264_20, 0x9264, 0x20, 0, -8, {}},
        {"9264_20", PSCdevgeometry_9264_20, 0x9264, 0x20, 0, 0, {{0, 4}, {4, 4}}},
        {"9264_31", PSCdevgeometry_9264_31, 0x9264, 0x31, 0, 0, {{0, 4}}},
        {"9264_40", PSCdevlabel_9264_40, 0x9264, 0x40, 0, 0, {}},
        {"9264_50 -8", PSCseamlessmigr_9264_50, 0x9264, 0x50, 0, -8, {{0, 4}, {4, 4}, {14, 2}}},
        {"9264_52", PSCflmpreconchk_9264_52, 0x9264, 0x52, 0, 0, {{0, 4}, {4, 4}}},
#endif
        {"9260_01", PSCpavaliases_9260_01, 0x9260, 0x01, 0, 0, {}},
        // The earlier level converts the alias records on a result of 0 only.
        {"9260_03", PSCpavaliases_9260_03, 0x9260, 0x03, 0, -8, by_level<Fields>({{8, 2}, {10, 2}}, {})},
        {"9260_04", PSCpavaliases_9260_04, 0x9260, 0x04, 0, 0, {{2, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes a, b;
        // answer() also fills a and b, so it has to run before the two comparisons. The engine's
        // result must come back unchanged, -8 and -5 included.
        EXPECT_EQ(answer(c.fn, c.code, c.sub, c.format, 272, c.engine_rc, &a, &b), c.engine_rc);
        // Comparing all 272 bytes catches a listed field left unconverted as well as an unlisted
        // byte that was changed. The second record begins at 272, so the next line also shows that
        // the query steps by the reply's record size.
        EXPECT_EQ(bytes(r_->data, r_->data + 272), converted(a, c.fields));
        EXPECT_EQ(bytes(r_->data + 272, r_->data + 544), converted(b, c.first_only ? Fields{} : c.fields));
    }
}

TEST_F(DevqLayout, DiskGroupFailureIsTracedAndMoreDataStillConverts)
{
    // Both results are traced as a failed call, but they differ on the data: -8 converts the
    // record, -5 leaves it as sent.
    for (int engine_rc : {-8, -5}) {
        SCOPED_TRACE(engine_rc);
        EngineProbe e;
        // The second value is the order17 code. The trace prints it in hex without a prefix, so
        // 0x21 is looked for as "21".
        e.script(kTm9200, 0x9203, 0x40, {Reply{engine_rc, 0x21, 0, -1, -1, 0, 0, {pattern(64)}}});
        p_ = zub_syscall_parms{};
        std::memset(r_.get(), 0, sizeof *r_);
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCdskgrpinfo_9203_40(dev_.get(), &p_, r_.get(), 0), engine_rc);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, "PSCdskgrpinfo_9203_40 call to syscall_9200_tm failed with rc = " +
                                  std::to_string(engine_rc))) << text;
        EXPECT_TRUE(has(text, "order17 rc = 21")) << text;
        // The request is zeroed, so this is sub-format 0. It expects the same fields as the
        // sub-format 1 row of the table test.
        const Fields sf0 = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {40, 8}};
        EXPECT_EQ(bytes(r_->data, r_->data + 64), converted(pattern(64), engine_rc == -8 ? sf0 : Fields{}));
    }
}

TEST_F(DevqLayout, ExternalBufferIsConvertedAndTheDataAreaLeftAlone)
{
    // Exactly two records of 144 bytes. The last field of the sub-format 3 layout ends at byte
    // 124, so these shorter records still hold all of it.
    std::vector<unsigned char> ext(2 * 144);
    bytes a, b;
    EXPECT_EQ(answer(PSCphysdevinfo_9203_02, 0x9203, 0x02, 3, 144, 0, &a, &b, &ext), 0);
    EXPECT_EQ(bytes(ext.begin(), ext.begin() + 144), converted(a, kDisk1 + Fields{{122, 2}}));
    EXPECT_EQ(bytes(ext.begin() + 144, ext.end()), converted(b, kDisk1 + Fields{{122, 2}}));
    EXPECT_EQ(bytes(r_->data, r_->data + 600), bytes(600, 0xC3));
}

TEST_F(DevqLayout, ThinPoolRecordByItsTypeWord)
{
    const Fields head = {{0, 2}, {2, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}};
    // The list starts at 130: the word at 128 is not converted for any type and has to stay
    // big-endian in the result.
    const Fields middle = Fields{{130, 2}} + run(152, 5, 4) + run(176, 4, 4);
    const Fields low1 = run(64, 7, 4);
    const Fields high1 = run(192, 7, 4) + Fields{{224, 4}, {228, 4}};
    // Types 1 and 3 read the same bytes with different widths. Bytes 76 to 79 are one 4-byte field
    // for type 1 but two 2-byte fields here, so 01 02 03 04 becomes 04 03 02 01 in the first case
    // and 02 01 04 03 in the second.
    const Fields low3 = {{68, 4}, {72, 4}, {76, 2}, {78, 2}, {80, 8}, {88, 4}, {92, 4}};
    const Fields high3 = Fields{{194, 2}, {196, 2}, {198, 2}} + run(200, 5, 8) + run(240, 8, 2);
    struct Case {
        uint16_t type;
        // This word always disagrees with the type word: 3 beside type 1, 1 beside type 3. The
        // expected fields follow the type word in both halves, so a query that picked the upper
        // layout by the word at 128 would fail here.
        uint16_t at128;
        Fields fields;
    } cases[] = {
        {1, 3, head + low1 + middle + high1},
        {3, 1, head + low3 + middle + high3},
        {2, 3, head + middle},
        {0, 1, head + middle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        bytes rec = pattern(256);
        Rec(2).u16(0, c.type);
        // The type goes in as the array sends it, high byte first: type 3 is 00 03. It has to be
        // written after pattern(), which fills these bytes too. Types 0 and 2 convert only the
        // head and the middle.
        rec[0] = static_cast<uint8_t>(c.type >> 8);
        rec[1] = static_cast<uint8_t>(c.type);
        rec[128] = static_cast<uint8_t>(c.at128 >> 8);
        rec[129] = static_cast<uint8_t>(c.at128);
        EngineProbe e;
        e.script(kTm9200, 0x923A, 0x05, {Reply{-8, 0, 0, -1, -1, 0, 0, {rec, rec}}});
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(PSCthinprov_923A_05(dev_.get(), &p_, r_.get(), 0), -8);
        EXPECT_EQ(bytes(r_->data, r_->data + 256), converted(rec, c.fields));
        EXPECT_EQ(bytes(r_->data + 256, r_->data + 512), converted(rec, c.fields));
    }
}

TEST_F(DevqLayout, ThinPoolParameterWordGoesBigEndianAndStays)
{
    // The parameter word is turned before the call, so it changes whatever the engine answers. The
    // reply record is converted on 0 only.
    for (int engine_rc : {0, -5}) {
        SCOPED_TRACE(engine_rc);
        unsigned char block[16] = {};
        // The value is stored in host order, which on a little-endian host is 02 01 in memory. The
        // engine must see 01 02. Because the block is left in that order, a caller has to store
        // the host value again before reusing it, as each pass does here.
        const uint16_t v = 0x0102;
        std::memcpy(block, &v, 2);
        EngineProbe e;
        const bytes rec = pattern(16);
        e.script(kTm9200, 0x923A, 0x09, {Reply{engine_rc, 0, 0, -1, -1, 0, 0, {rec}}});
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block;
        p_.extra_parms_length = sizeof block;
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(PSCthinprov_923A_09(dev_.get(), &p_, r_.get(), 0), engine_rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params[0], 0x01);
        EXPECT_EQ(e.calls[0].params[1], 0x02);
        EXPECT_EQ(block[0], 0x01); // not turned back
        EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(rec, engine_rc == 0 ? Fields{{0, 2}, {8, 8}} : Fields{}));
    }
    // Without a parameter block the query must not reach through the null pointer, yet it still
    // sends its one call.
    EngineProbe e;
    p_ = zub_syscall_parms{};
    EXPECT_EQ(PSCthinprov_923A_09(dev_.get(), &p_, r_.get(), 0), 0); // no block: nothing converted
    EXPECT_EQ(e.calls.size(), 1u);
}

#if !ZUB_EARLIER_LEVEL
// The earlier level has none of these queries.
TEST_F(DevqLayout, GeometrySubHeadersConvertedWhateverTheResult)
{
    struct Case {
        Fn fn;
        uint8_t sub;
        int engine_rc;
        // True for the geometry queries, on 0, -5, -8 and -16 alike; false for the label and
        // migration queries, which leave the words as they came.
        bool sub_headers;
    } cases[] = {
        {PSCdevgeometry_9264_10, 0x10, 0, true},  {PSCdevgeometry_9264_20, 0x20, -8, true},
        {PSCdevgeometry_9264_21, 0x21, -5, true}, {PSCdevgeometry_9264_30, 0x30, -16, true},
        {PSCdevgeometry_9264_31, 0x31, 0, true},  {PSCdevlabel_9264_40, 0x40, 0, false},
        {PSCseamlessmigr_9264_50, 0x50, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sub);
        EngineProbe e;
        // The reply says 0 records of 16 bytes, so the sub-header words are the only thing there
        // is to convert.
        Reply rep{c.engine_rc, 0, 0, 0, 16, 0, 0, {}};
        const uint32_t words[4] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
        std::copy(words, words + 4, rep.sub_headers);
        e.script(kTm9200, 0x9264, c.sub, {rep});
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(c.fn(dev_.get(), &p_, r_.get(), 0), c.engine_rc);
        // The first and the last of the four words are checked. Converted, 0x01020304 reads
        // 0x04030201 and 0x0D0E0F10 reads 0x100F0E0D.
        const uint32_t want0 = c.sub_headers ? 0x04030201u : 0x01020304u;
        const uint32_t want3 = c.sub_headers ? 0x100F0E0Du : 0x0D0E0F10u;
        EXPECT_EQ(r_->sub_header1, want0);
        EXPECT_EQ(r_->sub_header_reserved2, want3);
    }
}

TEST_F(DevqLayout, ZeroOrNegativeCountConvertsNothing)
{
    // 0x80000000 is -2147483648 when read as a signed 32-bit count. A loop that took it as
    // unsigned would run far past the data area. The probe still places one record, so a wrong
    // conversion would be visible in its bytes.
    for (int64_t count : {0LL, 0x80000000LL}) {
        SCOPED_TRACE(count);
        const bytes rec = pattern(16);
        EngineProbe e;
        e.script(kTm9200, 0x9264, 0x10, {Reply{0, 0, 0, count, 16, 0, 0, {rec}}});
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(PSCdevgeometry_9264_10(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_EQ(bytes(r_->data, r_->data + 16), rec);
    }
}
#endif

} // namespace
