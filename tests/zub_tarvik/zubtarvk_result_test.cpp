// Service results converted by data format: the minimum lengths and their
// codes, one before/after image per format, the counted walks' bounds,
// configuration-change results, and a randomised run over every format.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "child.h"
#include "tv_test_util.h"
#include "zub_capture.h"

using namespace tvtest;

namespace {

// Converts the buffer in place and returns the library's code as it came. An empty vector goes in
// as a null pointer with length 0, because data() of an empty vector need not be null. The default
// version 2000 lies above the versions at which format 8 changes its treatment of the word at 108.
int convert(Bytes &b, uint32_t format, uint32_t version = 2000)
{
    return zubtv_endian_size_status_buffer_rev3(b.empty() ? nullptr : b.data(), uint32_t(b.size()), format, nullptr,
                                                version);
}

// Holds the edge of each minimum from both sides: for format 8, 219 bytes must give -6 and 220
// must give 0. Several formats share a code (14, 28, 32 and 33 all give -13), so the code alone
// does not tell which format refused the data.
TEST(TvResult, ShortResultsGiveTheFormatsCode)
{
    inqsupport::init_library();
    struct Case {
        uint32_t format;
        size_t min;
        int code;
    } cases[] = {
        {2, 12, -3},   {5, 12, -4},   {6, 272, -1},  {7, 784, -22},  {8, 220, -6},   {9, 4, -1},    {11, 4, -2},
        {12, 92, -7},  {13, 64, -8},  {14, 36, -13}, {18, 6016, -9}, {19, 72, -1},   {21, 8, -1},   {22, 16, -10},
        {24, 16, -11}, {27, 16, -12}, {28, 16, -13}, {32, 16, -13},  {33, 16, -13},  {34, 16, -14}, {35, 16, -15},
        {36, 16, -16}, {37, 400, -17}, {38, 32, -18}, {39, 16, -19}, {40, 8, -20},   {41, 264, -22}, {42, 24, -24},
        {43, 272, -24}, {44, 36, -31}, {46, 8, -15},  {47, 8, -25},  {48, 288, -30}, {51, 16, -15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // Each minimum is at least 4, so the subtraction cannot wrap and the buffer is never empty
        // here.
        Bytes b(c.min - 1, 0);
        EXPECT_EQ(c.code, convert(b, c.format));
        EXPECT_EQ(Bytes(c.min - 1, 0), b);
        // With all bytes zero every count is zero too, so a counted format has to accept its bare
        // fixed part and walk no entries.
        Bytes ok(c.min, 0);
        EXPECT_EQ(0, convert(ok, c.format));
    }
}

// One row of the fixed-field test. The offsets in words and halves must turn from big-endian to
// host order; each offset in untouched names four bytes that must stay as they arrived. The three
// lists are written one after another into the same buffer, so their ranges must not overlap, or a
// later list would spoil an earlier value.
struct Image {
    uint32_t format;
    size_t len;
    std::vector<size_t> words, halves, untouched;
    uint32_t version;
};

TEST(TvResult, FixedFieldsBeforeAndAfter)
{
    inqsupport::init_library();
    // The five rows for format 8 pin the versions that turn the word at 108: it is turned at 1036,
    // 1280 and 1289, and left at 1037 and 1290. For format 18 the offsets mark first and last
    // table entries: 96 + 48 * 15 = 816 is the last word turned at that stride, while a
    // seventeenth entry at 96 + 48 * 16 = 864 must be left.
    const Image images[] = {
        {2, 12, {0, 4, 8}, {}, {}, 2000},
        {5, 12, {4, 8}, {0, 2}, {}, 2000},
        {6, 272, {}, {}, {0, 4, 268}, 2000},
        {7, 784, {}, {568, 570, 578, 772, 782}, {562, 584, 766}, 2000},
        {8, 220, {0, 4, 104, 112, 164, 216}, {}, {8, 100, 108}, 1037},
        {8, 220, {108}, {}, {}, 1036},
        {8, 220, {108}, {}, {}, 1280},
        {8, 220, {108}, {}, {}, 1289},
        {8, 220, {}, {}, {108}, 1290},
        {9, 8, {0, 4}, {}, {}, 2000},
        {11, 8, {0}, {}, {4}, 2000},
        {12, 92, {68, 72, 88}, {32, 34}, {36, 64}, 2000},
        {13, 68, {0, 32, 60}, {}, {64}, 2000},
        {18, 6016, {96, 96 + 48 * 15, 848, 848 + 32 * 63}, {0, 2, 52, 54, 56, 852, 852 + 32 * 63, 2916,
                                                            2916 + 48 * 63, 5952, 5954}, {4, 100, 96 + 48 * 16}, 2000},
        {19, 72, {0, 4}, {}, {8}, 2000},
        {37, 400, {384, 388, 392}, {}, {380, 396}, 2000},
        {38, 32, {0, 4, 8}, {}, {12}, 2000},
        {42, 24, {}, {}, {0, 20}, 2000},
        {48, 288, {20}, {}, {16, 24}, 2000},
    };
    // Offsets that a row does not list hold zeros, which read the same in either byte order. To
    // hold a field to a behaviour it has to be listed, as converted or as untouched.
    for (const Image &im : images) {
        SCOPED_TRACE(std::to_string(im.format) + " version " + std::to_string(im.version));
        Bytes b(im.len, 0);
        for (size_t w : im.words)
            set_be32(b, w, 0x01020304u);
        for (size_t h : im.halves)
            set_be16(b, h, 0x0506);
        for (size_t u : im.untouched)
            set_be32(b, u, 0x0A0B0C0D);
        ASSERT_EQ(0, convert(b, im.format, im.version));
        for (size_t w : im.words)
            EXPECT_EQ(0x01020304u, h32(b, w)) << "word " << w;
        for (size_t h : im.halves)
            EXPECT_EQ(0x0506, h16(b, h)) << "half " << h;
        // These are read back as big-endian, the order they were written in. The four bytes of
        // 0x0A0B0C0D all differ, so a turned word and two turned halves would both show.
        for (size_t u : im.untouched)
            EXPECT_EQ(0x0A0B0C0Du, be32(b, u)) << "untouched " << u;
    }
}

// A format without a conversion is not an error: the call returns 0 and the bytes stay in the
// order they arrived. The return code therefore does not tell a caller whether anything was
// turned.
TEST(TvResult, UnlistedFormatsAndTextStayAsTheyCame)
{
    inqsupport::init_library();
    for (uint32_t format : {0u, 1u, 3u, 4u, 10u, 15u, 29u, 45u, 49u, 52u, 1000u}) {
        SCOPED_TRACE(format);
        Bytes b = pattern(300);
        EXPECT_EQ(0, convert(b, format));
        EXPECT_EQ(pattern(300), b);
    }
}

// Keeps the announced result length apart from the buffer's capacity. Format 9 may give back a
// second word when 4 bytes were announced, but it may write that word only if the buffer has room
// for it.
TEST(TvResult, FourByteFormatNineResult)
{
    inqsupport::init_library();
    // Through the status record the second word goes inside the buffer's capacity.
    Bytes b(8, 0xEE);
    // Only the first word is set. The second keeps its 0xEE filler, so reading zero at offset 4
    // after the call proves that the call wrote there.
    set_be32(b, 0, 7);
    uint32_t len = 4, tv_status = 0, specific = 0;
    T_TV_DATA_FORMAT fmt = 9;
    T_TV_SERVSTATUS st{};
    st.result_buff_len = 8;
    st.result_buff_p = b.data();
    // The status record holds pointers to len and fmt, not their values. Assigning to these locals
    // later changes what the next call reads, without touching the record again.
    st.result_len_p = &len;
    st.out_buff_fmt_p = &fmt;
    st.tv_status = &tv_status;
    st.specific_status_p = &specific;
    ASSERT_EQ(0, zubtv_endian_size_status_buffer(&st, nullptr, 2000));
    EXPECT_EQ(7u, h32(b, 0));
    EXPECT_EQ(0u, h32(b, 4));
    // A 4-byte buffer keeps its 4 bytes.
    Bytes four(4, 0);
    set_be32(four, 0, 7);
    st.result_buff_len = 4;
    st.result_buff_p = four.data();
    ASSERT_EQ(0, zubtv_endian_size_status_buffer(&st, nullptr, 2000));
    EXPECT_EQ(7u, h32(four, 0));
    Bytes rev3(4, 0);
    set_be32(rev3, 0, 7);
    ASSERT_EQ(0, convert(rev3, 9));
    EXPECT_EQ(7u, h32(rev3, 0));
    // An announced length above the buffer converts only the buffer.
    Bytes small(12, 0);
    set_be32(small, 8, 9);
    // 400 bytes are announced for a 12-byte buffer. Format 2 needs exactly 12, so the call must
    // succeed on the capacity and still turn the last word, at 8.
    len = 400;
    fmt = 2;
    st.result_buff_len = 12;
    st.result_buff_p = small.data();
    ASSERT_EQ(0, zubtv_endian_size_status_buffer(&st, nullptr, 2000));
    EXPECT_EQ(9u, h32(small, 8));
}

// A counted format: the image to convert, what must read back in host order.
struct Walk {
    const char *what;
    uint32_t format;
    Bytes image;
    // Expected return code. The rows with a negative code list no converted fields, only places
    // that must still hold their filler.
    int rc;
    std::vector<std::pair<size_t, uint32_t>> words;
    std::vector<std::pair<size_t, uint16_t>> halves;
    std::vector<size_t> untouched; // bytes 0xEE..: the word there still reads 0xEEEEEEEE
};

// Builds a big-endian image on 0xEE filler, writing words, then halves, then single bytes, so a
// later kind wins where ranges overlap. A row must set every count its walk depends on, because a
// count left as filler would read as 0xEEEE or 0xEEEEEEEE.
Bytes filled(size_t n, std::vector<std::pair<size_t, uint32_t>> w, std::vector<std::pair<size_t, uint16_t>> h,
             std::vector<std::pair<size_t, uint8_t>> bytes = {})
{
    Bytes b(n, 0xEE);
    for (auto &x : w)
        set_be32(b, x.first, x.second);
    for (auto &x : h)
        set_be16(b, x.first, x.second);
    for (auto &x : bytes)
        b[x.first] = x.second;
    return b;
}

// Formats treat a count that is too big for the data in two ways. Some refuse the whole result
// with a negative code, often another one than for a short fixed part: format 41 gives -22 below
// 264 bytes and -23 when its entries do not fit. Others, such as 22 and 32, convert the entries
// that are there and return 0.
TEST(TvResult, CountedWalksStayInsideTheData)
{
    inqsupport::init_library();
    // Lengths are chosen at the edge. Format 21 has 8 fixed bytes and entries of 72, so two
    // entries need 8 + 2 * 72 = 152 bytes, and 151 must fail. Format 22 claims three entries of 48
    // but has 16 + 2 * 48 = 112 bytes; its half at 12 comes back widened to a 32-bit word. In
    // format 50 the first entry takes 72 + 2 * 8 = 88 bytes; the second has a nonzero word at 156,
    // so its count of 9 must not be walked.
    const Walk walks[] = {
        {"21 two entries", 21, filled(152, {{8, 1}, {12, 2}, {80, 3}, {84, 4}}, {{0, 2}}), 0,
         {{8, 1}, {12, 2}, {80, 3}, {84, 4}}, {{0, 2}}, {16}},
        {"21 entries past the length", 21, filled(151, {}, {{0, 2}}), -1, {}, {}, {8}},
        {"22 third entry cut", 22, filled(112, {{16 + 36, 5}, {64 + 36, 6}}, {{0, 3}, {2, 7}, {4, 8}, {12, 0x0102},
                                              {48, 9}, {50, 10}, {56, 11}, {58, 12}, {60, 13}}),
         0, {{12, 0x0102}, {52, 5}, {100, 6}}, {{0, 3}, {2, 7}, {4, 8}, {48, 9}, {50, 10}, {56, 11}, {58, 12}, {60, 13}},
         {16, 40}},
        {"24 both lists", 24, filled(112, {{0, 1}, {4, 0x44}, {8, 1}, {48, 5}, {52, 6}, {76, 7}, {88, 8}, {100, 9}},
                                   {{56, 10}, {64, 11}, {74, 12}}),
         0, {{0, 1}, {4, 0x44}, {8, 1}, {48, 5}, {52, 6}, {76, 7}, {88, 8}, {100, 9}}, {{56, 10}, {64, 11}, {74, 12}},
         {16, 80}},
        {"24 entries past the length", 24, filled(112, {{0, 1}, {8, 2}}, {}), -11, {}, {}, {4, 16}},
        {"27 one entry", 27, filled(64, {{0, 1}, {4, 1}, {8, 2}, {44, 3}, {48, 4}}, {{32, 5}, {42, 6}}), 0,
         {{0, 1}, {4, 1}, {8, 2}, {44, 3}, {48, 4}}, {{32, 5}, {42, 6}}, {16, 52}},
        {"27 entries past the length", 27, filled(64, {{4, 2}}, {}), -12, {}, {}, {0}},
        {"32 third entry cut", 32, filled(336, {{0, 3}, {144, 1}, {164, 2}, {304, 3}, {324, 4}}, {}), 0,
         {{0, 3}, {144, 1}, {164, 2}, {304, 3}, {324, 4}}, {}, {4, 140, 168, 300, 328}},
        {"33 one entry", 33, filled(80, {{0, 1}, {4, 2}, {16, 3}, {24, 4}, {40, 5}, {44, 6}}, {{20, 7}, {34, 8}}), 0,
         {{0, 1}, {4, 2}, {16, 3}, {24, 4}, {40, 5}, {44, 6}}, {{20, 7}, {34, 8}}, {28, 36, 48}},
        {"34 words while they fit", 34, filled(24, {{0, 2}, {4, 5}, {16, 1}, {20, 2}}, {}), 0,
         {{0, 2}, {4, 5}, {16, 1}, {20, 2}}, {}, {8}},
        {"35 counted values stay", 35, filled(40, {{0, 1}, {4, 1}, {8, 9}, {16, 1}, {32, 2}}, {}, {{20, 2}, {36, 0}}),
         0, {{0, 1}, {4, 1}, {8, 9}, {16, 1}, {32, 2}}, {}, {24, 28}},
        {"36 one group", 36, filled(40, {{0, 1}, {4, 2}, {16, 3}, {32, 4}, {36, 5}}, {}, {{20, 1}}), 0,
         {{0, 1}, {4, 2}, {16, 3}, {32, 4}, {36, 5}}, {}, {24, 28}},
        {"39 one entry", 39, filled(168, {{0, 1}, {144, 1}, {156, 2}}, {}), 0, {{0, 1}, {144, 1}, {156, 2}}, {},
         {140, 160, 164}},
        {"40 values stay", 40, filled(24, {{12, 3}}, {{0, 1}, {10, 1}}, {{8, 2}}), 0, {{12, 3}}, {{0, 1}, {10, 1}},
         {16, 20}},
        {"40 entries past the length", 40, filled(23, {}, {{0, 1}, {10, 1}}, {{8, 2}}), -21, {}, {}, {12}},
        {"41 two entries", 41, filled(536, {{264, 1}, {400, 2}}, {{0, 2}}), 0, {{264, 1}, {400, 2}}, {{0, 2}},
         {268, 404}},
        {"41 entries past the length", 41, filled(535, {}, {{0, 2}}), -23, {}, {}, {264}},
        {"43 two entries", 43, filled(416, {{0, 1}, {4, 2}, {8, 2}, {272, 3}, {276, 4}, {344, 5}, {348, 6}}, {}), 0,
         {{0, 1}, {4, 2}, {8, 2}, {272, 3}, {276, 4}, {344, 5}, {348, 6}}, {}, {280, 352}},
        {"43 entries past the length", 43, filled(415, {{8, 2}}, {}), -25, {}, {}, {0}},
        {"46 one group", 46, filled(32, {{8, 3}, {24, 4}, {28, 5}}, {{0, 1}}, {{12, 1}}), 0,
         {{8, 3}, {24, 4}, {28, 5}}, {{0, 1}}, {16, 20}},
        {"46 groups only past 15 bytes", 46, filled(15, {{8, 3}}, {{0, 1}}), 0, {}, {{0, 1}}, {}},
        {"47 two entries", 47, filled(320, {{28, 1}, {316, 2}}, {}, {{0, 2}}), 0, {{28, 1}, {316, 2}}, {}, {32}},
        {"47 entries past the length", 47, filled(319, {{28, 1}}, {}, {{0, 2}}), -26, {}, {}, {}},
        {"50 items after a zero word", 50, filled(160, {{68, 0}, {72, 1}, {80, 2}, {88 + 68, 7}}, {{64, 5}, {66, 2},
                                                                                                   {88 + 64, 6}, {88 + 66, 9}}),
         0, {{68, 0}, {72, 1}, {80, 2}, {156, 7}}, {{64, 5}, {66, 2}, {152, 6}, {154, 9}}, {76, 84, 88}},
        {"51 items' first words", 51, filled(40, {{0, 1}, {4, 0}, {8, 3}, {16, 4}, {24, 5}, {32, 6}}, {}, {{20, 2}}),
         0, {{0, 1}, {4, 0}, {8, 3}, {16, 4}, {24, 5}, {32, 6}}, {}, {28, 36}},
    };
    for (const Walk &w : walks) {
        SCOPED_TRACE(w.what);
        Bytes b = w.image;
        // EXPECT rather than ASSERT lets the remaining checks and rows still run after a mismatch,
        // with the trace naming the row.
        EXPECT_EQ(w.rc, convert(b, w.format));
        for (auto &x : w.words)
            EXPECT_EQ(x.second, h32(b, x.first)) << "word " << x.first;
        for (auto &x : w.halves)
            EXPECT_EQ(x.second, h16(b, x.first)) << "half " << x.first;
        for (size_t u : w.untouched)
            EXPECT_EQ(0xEEEEEEEEu, be32(b, u)) << "untouched " << u;
    }
}

// Format 28 lowers the module count in place instead of failing. Modules start after 16 fixed
// bytes and the extra area, here at 16 + 8 = 24, and take 32 bytes each: two end at 24 + 64 = 88,
// and a third needs 120. The count of 3 must therefore read back as 2, so that a reader looping
// over it stays inside the data.
TEST(TvResult, ModulesPastTheDataAreCutWithATrace)
{
    // Two modules after an 8-byte extra area fit in 88 bytes; a third does not.
    Bytes b = filled(88, {{0, 3}, {4, 8}, {8, 1}, {12, 2}, {24 + 28, 5}, {56 + 28, 6}}, {});
    inqsupport::Capture cap(ZUB_DBG_ALL | ZUB_DBG_ERROR | ZUB_DBG_DEBUG);
    EXPECT_EQ(0, convert(b, 28));
    EXPECT_EQ(2u, h32(b, 0));
    EXPECT_EQ(8u, h32(b, 4));
    EXPECT_EQ(5u, h32(b, 52));
    EXPECT_EQ(6u, h32(b, 84));
    EXPECT_NE(std::string::npos, cap.text().find("DATA OVERRUN. There are more module than we got."));
    // All three fit: no trace, the count stays.
    Bytes c = filled(120, {{0, 3}, {4, 8}, {24 + 28, 5}, {56 + 28, 6}, {88 + 28, 7}}, {});
    inqsupport::Capture quiet(ZUB_DBG_ALL | ZUB_DBG_ERROR | ZUB_DBG_DEBUG);
    EXPECT_EQ(0, convert(c, 28));
    EXPECT_EQ(3u, h32(c, 0));
    EXPECT_EQ(7u, h32(c, 116));
    EXPECT_EQ(std::string::npos, quiet.text().find("DATA OVERRUN"));
}

// ---- configuration-change results -------------------------------------

struct Built {
    uint16_t type;
    Bytes host; // the host record as the reader should get it back
};

// Sends records of several builders through one buffer, then the converter, then the reader of
// that level. The vector of expected records must be filled in the order of the builder calls,
// since the results are compared by position.
TEST(TvResult, MixedBuildersRoundTripThroughAChangeList)
{
    inqsupport::init_library();
    // All builders append to this same zeroed buffer. Each returns the total bytes in use so far,
    // not the size of its own record, so the last return value is the length of the whole result.
    Bytes buf(1024, 0);
    std::vector<Built> records;
    Bytes vol = pattern(56, 3);
    ASSERT_GT(zubtv_BuffAddVolumes(vol.data(), 1024, buf.data(), nullptr, nullptr), 0);
    records.push_back({8, vol});
    Bytes host_type = pattern(72, 9);
    ASSERT_GT(zubtv_BuffChangeVolHostType(host_type.data(), 1024, buf.data(), nullptr, nullptr), 0);
    // The builder does not carry these two bytes, so the host record comes back with zeros there
    // although the input had a pattern.
    host_type[2] = host_type[3] = 0;
    records.push_back({20, host_type});
    Bytes port(72, 0);
    std::memcpy(&port[4], "PRM_IP_ADD", 11);
    set_h16(port, 0, 1);
    // The address of a port named PRM_IP_ADD is kept as raw bytes in both directions, so 10, 0, 0,
    // 1 must come back in just this order on any host.
    port[68] = 10, port[69] = 0, port[70] = 0, port[71] = 1;
    ASSERT_GT(zubtv_BuffModifyPortFlag(port.data(), 1024, buf.data(), nullptr, nullptr), 0);
    records.push_back({10, port});
    int used = 0;
#if !ZUB_EARLIER_LEVEL
    Bytes head(16, 0);
    set_h16(head, 0, 1);
    set_h16(head, 2, 1);
    set_h32(head, 4, 0x01020304);
    for (size_t i = 8; i < 16; ++i)
        head[i] = uint8_t(i);
    Bytes v = pattern(8, 0x40), d = pattern(24, 0x60);
    used = zubtv_BuffMigrateVolsToDisks(head.data(), v.data(), d.data(), 1024, buf.data(), nullptr, nullptr);
    ASSERT_GT(used, 0);
    v[6] = v[7] = 0;
    for (int i = 2; i < 8; ++i)
        d[size_t(i)] = 0;
    // The builder takes the fixed part and the two lists by separate pointers, but the reader gets
    // one contiguous record: 16 + 8 + 24 = 48 bytes, in that order.
    Bytes mig = head;
    mig.insert(mig.end(), v.begin(), v.end());
    mig.insert(mig.end(), d.begin(), d.end());
    records.push_back({55, mig});
#else
    // That level's long record: the u16 at 4 to 38 turn, zero at 40-47.
    Bytes vql = pattern(48, 0x50);
    ASSERT_GT(zubtv_BuffVqlVolumeRev2(vql.data(), 1024, buf.data(), nullptr, nullptr), 0);
    std::fill(vql.begin() + 40, vql.end(), 0);
    records.push_back({30, vql});
#endif
    Bytes meta = pattern(8, 0x70);
    used = zubtv_BuffMetaProtection(meta.data(), 1024, buf.data(), nullptr, nullptr);
    ASSERT_GT(used, 0);
    records.push_back({26, meta});

    // Cut to the bytes in use, so that the converter sees the real end of the data and not the
    // rest of the 1024-byte buffer.
    Bytes result = slice(buf, 0, size_t(used));
    ASSERT_EQ(0, convert(result, TV_DATA_FORMAT_CONFIG_CHANGE));
    EXPECT_EQ(records.size(), h32(result, 32));
#if ZUB_EARLIER_LEVEL
    // No change list at that level: the host-order records read in place.
    size_t at = 36 + 2 * records.size();
    // The type codes stand together from offset 36 and the bodies follow without gaps. With five
    // records the bodies begin at 36 + 10 = 46, and their 56 + 72 + 72 + 48 + 8 bytes end at 302,
    // which must equal the used length.
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].type);
        EXPECT_EQ(records[i].type, h16(result, 36 + 2 * i));
        EXPECT_EQ(records[i].host, slice(result, at, records[i].host.size()));
        at += records[i].host.size();
    }
    EXPECT_EQ(size_t(used), at);
#else
    int count = 0;
    T_ZUBTV_CHANGE_LIST *list = nullptr;
    // The list is built from host-order data, so the conversion has to come first.
    ASSERT_EQ(0, zubtv_BuildChangeList(nullptr, result.data(), unsigned(result.size()), &count, &list, 0));
    ASSERT_EQ(int(records.size()), count);
    const T_ZUBTV_CHANGE_LIST *n = list;
    for (const Built &r : records) {
        SCOPED_TRACE(r.type);
        ASSERT_NE(nullptr, n->record);
        EXPECT_EQ(r.type, n->type);
        EXPECT_EQ(r.host, Bytes(static_cast<uint8_t *>(n->record), static_cast<uint8_t *>(n->record) + r.host.size()));
        n = n->next;
    }
    // After the last record the loop stands on one more node, which ends the list: five records
    // give six nodes.
    EXPECT_EQ(nullptr, n->next);
    // The records are read through the list's nodes, so it may be deleted only after the last
    // comparison.
    zubtv_DeleteAllChangesList(list);
#endif
}

// Lays out a big-endian change buffer: a 36-byte header with the record count at 32, all type
// codes, then all bodies. A body starts at 36 + 2 * records + the sizes before it. Sizes are not
// checked against the types, which lets the tests hand in bodies that are missing or cut.
Bytes be_buffer(const std::vector<std::pair<uint16_t, Bytes>> &records)
{
    Bytes b(36, 0);
    set_be16(b, 0, 0xACED);
    set_be32(b, 32, uint32_t(records.size()));
    for (auto &r : records) {
        b.push_back(uint8_t(r.first >> 8));
        b.push_back(uint8_t(r.first));
    }
    for (auto &r : records)
        b.insert(b.end(), r.second.begin(), r.second.end());
    return b;
}

TEST(TvResult, ConfigChangeFormatsWalkEndAndFail)
{
    inqsupport::init_library();
    // An unknown code has size 0: format 14 fails on it, 44 skips it.
    Bytes unknown = be_buffer({{24, filled(24, {}, {{2, 1}})}, {45, Bytes()}, {3, filled(4, {}, {{0, 2}})}});
    // Conversion works in place, so each format needs its own copy of the raw bytes.
    Bytes u14 = unknown, u44 = unknown;
    EXPECT_EQ(-1, convert(u14, 14));
    // A failed walk does not undo its work: the first record, at 36 + 3 * 2 = 42, is already in
    // host order when the second one fails.
    EXPECT_EQ(1, h16(u14, 42 + 2));
    EXPECT_EQ(0, convert(u44, 44));
    EXPECT_EQ(2, h16(u44, 42 + 24));
    // Records without a receive conversion fail the walk.
    Bytes swap = be_buffer({{56, Bytes(16, 0)}});
#if !ZUB_EARLIER_LEVEL
    EXPECT_EQ(-1, convert(swap, 44));
#else
    // That level does not size record 56 at all: 44 skips it, 14 fails on it.
    Bytes swap14 = swap;
    EXPECT_EQ(0, convert(swap, 44));
    EXPECT_EQ(-1, convert(swap14, 14));
#endif
    // Codes past the length: the format's code, nothing converted.
    Bytes codes = be_buffer({{24, Bytes(24, 0)}});
    // The count now claims 0x10000 codes, or 131072 bytes, in a buffer of 62. This is checked
    // before anything is written, which is why the same buffer can serve for both formats below.
    set_be32(codes, 32, 0x10000);
    const Bytes before = codes;
    EXPECT_EQ(-13, convert(codes, 14));
    EXPECT_EQ(-31, convert(codes, 44));
    EXPECT_EQ(before, codes);
    // A record that would pass the length ends the walk; the ones before are converted.
    Bytes cut = be_buffer({{24, filled(24, {}, {{2, 1}})}, {55, filled(16, {}, {{0, 9}, {2, 9}})}});
#if !ZUB_EARLIER_LEVEL
    EXPECT_EQ(0, convert(cut, 14));
#else
    EXPECT_EQ(-1, convert(cut, 14)); // record 55 is unknown there
#endif
    EXPECT_EQ(1, h16(cut, 40 + 2));
    // Record 55 would need 16 + 9 * 8 + 9 * 24 = 304 bytes and has 16. Its counts must still be
    // big-endian, so not even its fixed part was turned.
    EXPECT_EQ(9, be16(cut, 40 + 24));
    // A fixed record cut by the length ends the walk the same way.
    Bytes long_cut = be_buffer({{24, filled(24, {}, {{2, 1}})}, {40, filled(16, {}, {{0, 9}})}});
    EXPECT_EQ(0, convert(long_cut, 14));
    EXPECT_EQ(1, h16(long_cut, 40 + 2));
    EXPECT_EQ(9, be16(long_cut, 40 + 24));
    // The private copy that cannot be made.
    Bytes one = be_buffer({{24, Bytes(24, 0)}});
    // Declared after the input is built, so that the allocation that fails is the one inside the
    // conversion and not one of the test's own.
    AllocFailsAt fail(1);
    EXPECT_EQ(-101, convert(one, 14));
}

// ---- randomised run ----------------------------------------------------

// A copy of some bytes that ends where an inaccessible page begins, with
// another such page before it.
class Guarded {
public:
    // Rounds the length up to whole pages, adds a page on each side and bars both. With 4096-byte
    // pages, 600 bytes map 12288, and the data starts at 4096 + 4096 - 600 = 7592, so the first
    // byte past the end already lies in the barred page. For length 0 only the two barred pages
    // are mapped.
    explicit Guarded(const Bytes &b) : len_(b.size())
    {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t body = (len_ + page - 1) / page * page;
        map_len_ = body + 2 * page;
        void *m = ::mmap(nullptr, map_len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // There is no result to return from here, and an abort ends the child by a signal, which
        // the test counts as a failure.
        if (m == MAP_FAILED)
            std::abort();
        map_ = static_cast<uint8_t *>(m);
        if (::mprotect(map_, page, PROT_NONE) != 0 || ::mprotect(map_ + page + body, page, PROT_NONE) != 0)
            std::abort();
        data_ = map_ + page + body - len_;
        if (len_ > 0)
            std::memcpy(data_, b.data(), len_);
    }
    ~Guarded() { ::munmap(map_, map_len_); }
    // The object owns its mapping; a copy would unmap the same range a second time.
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    uint8_t *data() { return len_ > 0 ? data_ : nullptr; }
    unsigned size() const { return unsigned(len_); }

private:
    size_t len_;
    size_t map_len_ = 0;
    uint8_t *map_ = nullptr;
    uint8_t *data_ = nullptr;
};

// Looks for faults only: return codes are ignored, since random bytes may rightly be refused. The
// fixed seed makes every run draw the same sequence, so a fault can be reproduced.
void random_walks()
{
    inqsupport::init_library();
    std::mt19937 rng(424242);
    const uint32_t formats[] = {1,  2,  5,  6,  7,  8,  9,  11, 12, 13, 14, 18, 19, 21, 22, 24, 27, 28, 32, 33,
                                34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48, 50, 51, 3,  99};
    const uint16_t codes[] = {1, 2, 3, 10, 24, 44, 45, 46, 52, 53, 54, 55, 56, 57, 62, 82, 91, 97, 0xFFFF};
    auto small = [&](uint32_t limit) { return uint32_t(rng() % limit); };
    for (int round = 0; round < 6000; ++round) {
        const uint32_t format = formats[rng() % (sizeof formats / sizeof formats[0])];
        // A quarter of the rounds draw lengths up to 6999, because format 18 needs 6016 bytes
        // before it converts anything. The others stay below 600, where short and cut data is
        // common.
        size_t len = rng() % 4 == 0 ? rng() % 7000 : rng() % 600;
        Bytes b(len);
        for (auto &x : b)
            x = uint8_t(rng());
        // Plausible counts at the places the formats read them.
        if (len >= 16 && rng() % 2) {
            // About two thirds of these values are below 8, so that walks get past their length
            // checks; the rest can be huge, to try those checks and the size arithmetic.
            for (size_t off : {0, 4, 8})
                set_be32(b, off, small(rng() % 3 ? 8 : 0x7FFFFFFF));
            // Must come after the loop, as it replaces the upper half of the word at 0. Formats
            // with a 16-bit count there see 0 to 7, while one that reads 32 bits sees that number
            // times 65536 plus the old lower half.
            set_be16(b, 0, uint16_t(small(8)));
        }
        if ((format == 14 || format == 44) && len >= 36) {
            const uint32_t n = small(12);
            set_be32(b, 32, n);
            // The bound keeps the test's own writes inside the vector; the count may still claim
            // more codes than fit. With 40 bytes only two are written, however large n is.
            for (uint32_t i = 0; i < n && 36 + 2 * i + 2 <= len; ++i)
                set_be16(b, 36 + 2 * i, codes[rng() % (sizeof codes / sizeof codes[0])]);
        }
        Guarded exact(b);
        // Versions from 0 to 1999 fall on both sides of each limit at which format 8 changes.
        zubtv_endian_size_status_buffer_rev3(exact.data(), exact.size(), format, nullptr, uint32_t(rng() % 2000));

        // The same bytes as a host-order buffer for the change list.
        Bytes cl = b;
        // Starts again from the unconverted bytes, but writes count and codes in host order, as
        // the change list expects them after a conversion.
        if (len >= 36) {
            const uint32_t n = small(12);
            set_h32(cl, 32, n);
            for (uint32_t i = 0; i < n && 36 + 2 * i + 2 <= len; ++i)
                set_h16(cl, 36 + 2 * i, codes[rng() % (sizeof codes / sizeof codes[0])]);
        }
#if !ZUB_EARLIER_LEVEL
        int count = 0;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        Guarded gcl(cl);
        // A list is deleted only when the build returned 0.
        if (zubtv_BuildChangeList(nullptr, gcl.data(), gcl.size(), &count, &list, int(rng() % 2)) == 0)
            zubtv_DeleteAllChangesList(list);
#endif

        // And as a submit buffer that an append walks.
        Bytes sb = b;
        if (len >= 36) {
            set_be16(sb, 0, 0xACED);
            const uint32_t n = small(12);
            set_be32(sb, 32, n);
            for (uint32_t i = 0; i < n && 36 + 2 * i + 2 <= len; ++i)
                set_be16(sb, 36 + 2 * i, codes[rng() % (sizeof codes / sizeof codes[0])]);
        }
        // The record has a guarded block of its own, so reading past its 24 bytes faults just as
        // leaving the submit buffer does.
        Guarded gsb(sb), rec(Bytes(24, 0));
        zubtv_make_config_change_buffer(gsb.data(), gsb.size(), 24, rec.data(), nullptr, int(rng() % 2));
    }
}

// Every walk gets its bytes between two pages that may not be touched, so
// a read or write outside them ends the run with a fault; the run goes in
// a child, whose end by a signal fails the test.
TEST(TvRandom, NoWalkPassesItsBuffer)
{
    EXPECT_EQ(inqsupport::isolated(random_walks), 0) << "a walk touched memory outside its buffer";
}

} // namespace
