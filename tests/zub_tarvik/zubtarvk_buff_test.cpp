// The submit buffer: header, append, the record walk's bounds, the change
// list and the payloads of other services.

#include <gtest/gtest.h>

#include <algorithm>

#include "tv_test_util.h"
#include "zub_capture.h"

using namespace tvtest;

namespace {

constexpr uint64_t kTraceAll = ZUB_DBG_ALL | ZUB_DBG_DEBUG | ZUB_DBG_ERROR | ZUB_DBG_ENTER | ZUB_DBG_LEAVE;

int append(Bytes &b, uint16_t type, const Bytes &rec, int set = TV_RECSET_CONFIG)
{
    return zubtv_make_config_change_buffer(b.data(), unsigned(b.size()), type, rec.empty() ? nullptr : rec.data(),
                                           nullptr, set);
}

// An empty header as the library writes it, the rest of the bytes kept.
void expect_initialised(const Bytes &b, uint8_t fill, uint32_t count = 0)
{
    EXPECT_EQ(0xACED, be16(b, 0));
    EXPECT_EQ(fill, b[2]);
    EXPECT_EQ(fill, b[3]);
    EXPECT_EQ(Bytes({'Z', 'U', 'B', 'R'}), slice(b, 4, 4));
    EXPECT_EQ(1u, be32(b, 8));
    EXPECT_EQ(Bytes(20, fill), slice(b, 12, 20));
    EXPECT_EQ(count, be32(b, 32));
}

// The empty header written by hand: magic, "ZUBR", 1, count 0.
void write_empty(Bytes &b)
{
    set_be16(b, 0, 0xACED);
    std::memcpy(&b[4], "ZUBR", 4);
    set_be32(b, 8, 1);
    set_be32(b, 32, 0);
}

#if !ZUB_EARLIER_LEVEL
TEST(TvSubmitBuffer, MakeEmptyWritesOnlyItsFields)
{
    inqsupport::init_library();
    Bytes b(40, 0xEE);
    EXPECT_EQ(36, zubtv_MakeEmptyBuff(b.data()));
    expect_initialised(b, 0xEE);
    EXPECT_EQ(Bytes(4, 0xEE), slice(b, 36, 4));
}
#endif

TEST(TvSubmitBuffer, AppendFitsExactlyOrFailsWithAnInitialisedHeader)
{
    inqsupport::init_library();
    const Bytes rec = hex("0102030405060708");
    struct Case {
        size_t len;
        int rc;
    } cases[] = {{46, 46}, {47, 46}, {45, -1}, {38, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.len);
        Bytes b(c.len, 0x77);
#if !ZUB_EARLIER_LEVEL
        EXPECT_EQ(c.rc, append(b, 26, rec));
        expect_initialised(b, 0x77, c.rc > 0 ? 1 : 0);
#else
        // That level clears the head's first 32 bytes and reads the count
        // as the caller left it: a caller starts from a zero count.
        set_be32(b, 32, 0);
        EXPECT_EQ(c.rc, append(b, 26, rec));
        expect_initialised(b, 0x00, c.rc > 0 ? 1 : 0);
#endif
        if (c.rc > 0) {
            EXPECT_EQ(26, be16(b, 36));
            EXPECT_EQ(rec, slice(b, 38, 8));
        } else {
            EXPECT_EQ(Bytes(c.len - 36, 0x77), slice(b, 36, c.len - 36));
        }
    }
}

TEST(TvSubmitBuffer, SecondAppendMovesTheBodiesUp)
{
    inqsupport::init_library();
    Bytes b(64, 0);
    ASSERT_EQ(46, append(b, 26, hex("1112131415161718")));
    ASSERT_EQ(52, append(b, 3, hex("21222324")));
    Bytes want = hex("ACED0000 5A554252 00000001") ;
    want.resize(32, 0);
    Bytes tail = hex("00000002 001A 0003 1112131415161718 21222324");
    want.insert(want.end(), tail.begin(), tail.end());
    want.resize(64, 0);
    EXPECT_EQ(want, b);
}

#if ZUB_EARLIER_LEVEL
TEST(TvSubmitBuffer, UnmarkedHeaderKeepsTheCallersCount)
{
    inqsupport::init_library();
    // A count left by the caller is walked: here it names codes far past
    // the buffer, so the append fails once the head is initialised.
    Bytes b(64, 0x77);
    const Bytes before = b;
    EXPECT_EQ(-1, append(b, 26, pattern(8)));
    expect_initialised(b, 0x00, 0x77777777u);
    EXPECT_EQ(slice(before, 36, 28), slice(b, 36, 28));
    // A count of one with its code in place: the new record goes after it.
    Bytes one(64, 0x55);
    set_be32(one, 32, 1);
    set_be16(one, 36, 3);
    const Bytes body = hex("A1A2A3A4");
    std::copy(body.begin(), body.end(), one.begin() + 38);
    ASSERT_EQ(52, append(one, 26, hex("0102030405060708")));
    expect_initialised(one, 0x00, 2);
    EXPECT_EQ(3, be16(one, 36));
    EXPECT_EQ(26, be16(one, 38));
    EXPECT_EQ(body, slice(one, 40, 4));
    EXPECT_EQ(hex("0102030405060708"), slice(one, 44, 8));
}
#endif

TEST(TvSubmitBuffer, MarkedHeaderKeepsTheCallersBytes)
{
    inqsupport::init_library();
    Bytes b = pattern(60, 0x40);
    set_be16(b, 0, 0xACED);
    set_be32(b, 32, 0);
    const Bytes before = b;
    ASSERT_EQ(42, append(b, 4, hex("01020304")));
    EXPECT_EQ(slice(before, 2, 2), slice(b, 2, 2));
    EXPECT_EQ(slice(before, 4, 28), slice(b, 4, 28)); // not even "ZUBR" or the 1 are written
    EXPECT_EQ(1u, be32(b, 32));
}

TEST(TvSubmitBuffer, DiskServiceSetSizesCodesOneToThree)
{
    inqsupport::init_library();
    Bytes b(400, 0);
#if !ZUB_EARLIER_LEVEL
    ASSERT_EQ(38, append(b, TV_REC_HEALTH_CHECK, Bytes(), TV_RECSET_DISK_SVC));
    ASSERT_EQ(40 + 128, append(b, TV_REC_DISK_LOCATE, pattern(128), TV_RECSET_DISK_SVC));
    ASSERT_EQ(42 + 128 + 136, append(b, TV_REC_DISK_REPLACE, pattern(136), TV_RECSET_DISK_SVC));
    // The same buffer measured as configuration records (8, 8, 4 bytes) is misread.
    EXPECT_NE(42 + 128 + 136 + 2 + 4, append(b, TV_REC_BCV_ADD, pattern(4), TV_RECSET_CONFIG));
#else
    // That level knows no record sets: the flag is not read, and codes 1
    // to 3 keep their configuration sizes (8, 8 and 4 bytes).
    ASSERT_EQ(38 + 8, append(b, TV_REC_HEALTH_CHECK, pattern(8), TV_RECSET_DISK_SVC));
    ASSERT_EQ(40 + 8 + 8, append(b, TV_REC_DISK_LOCATE, pattern(128), TV_RECSET_DISK_SVC));
    ASSERT_EQ(42 + 16 + 4, append(b, TV_REC_DISK_REPLACE, pattern(136), TV_RECSET_DISK_SVC));
    EXPECT_EQ(44 + 20 + 4, append(b, TV_REC_BCV_ADD, pattern(4), TV_RECSET_CONFIG));
    EXPECT_EQ(pattern(8), slice(b, 44, 8));
#endif
}

TEST(TvSubmitBuffer, FailuresLeaveTheBufferAndTraceWhy)
{
    struct Case {
        const char *what;
        Bytes buf;
        uint16_t type;
        size_t rec_len;
        const char *line;
    };
    Bytes stale(100, 0);
    set_be16(stale, 0, 0xACED);
    set_be32(stale, 32, 0x7FFFFFFF); // codes far past the buffer
    Bytes huge_body(100, 0);
    set_be16(huge_body, 0, 0xACED);
    set_be32(huge_body, 32, 1);
    set_be16(huge_body, 36, 55);
    set_be16(huge_body, 38, 0xFFFF); // a volume count whose entries pass the buffer
    Bytes short_body = huge_body;
    short_body.resize(40); // the count field itself lies outside
    set_be16(short_body, 38, 0);
    Bytes long_fixed(100, 0);
    set_be16(long_fixed, 0, 0xACED);
    set_be32(long_fixed, 32, 1);
    set_be16(long_fixed, 36, 40); // a 352-byte record in a 100-byte buffer
    Case cases[] = {
        {"shorter than the header", Bytes(35, 0x55), 26, 8, "Buff size is smaller than the header"},
        {"codes past the end", stale, 26, 8, nullptr},
#if !ZUB_EARLIER_LEVEL
        {"body past the end", huge_body, 26, 8, nullptr},
        {"count field past the end", short_body, 26, 8, nullptr},
#endif
        {"fixed body past the end", long_fixed, 26, 8, nullptr},
        {"new record too long", Bytes(36 + 2 + 7, 0), 26, 8, "New request record does not fit in submit buffer"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = c.buf;
        if (b.size() >= 36 && be16(b, 0) != 0xACED)
            write_empty(b);
        const Bytes before = b;
        inqsupport::Capture cap(kTraceAll);
        EXPECT_EQ(-1, append(b, c.type, pattern(c.rec_len)));
        EXPECT_EQ(before, b);
        const std::string text = cap.text();
        const size_t full = text.find("Config buffer is full, or not big enough");
        EXPECT_NE(std::string::npos, full);
        if (c.line != nullptr) {
            const size_t why = text.find(c.line);
            EXPECT_NE(std::string::npos, why);
            EXPECT_LT(why, full);
        }
    }
}

TEST(TvSubmitBuffer, TracesUnderItsOwnLabelsAndTheOffset)
{
    Bytes b(64, 0);
    inqsupport::Capture cap(kTraceAll);
    ASSERT_EQ(46, append(b, 26, pattern(8)));
    const std::string text = cap.text();
    EXPECT_NE(std::string::npos, text.find("Enter: tv_make_config_change_buffer"));
    EXPECT_NE(std::string::npos, text.find("Enter: tv_get_buffer_offset"));
    EXPECT_NE(std::string::npos, text.find("Return offset = 38"));
    EXPECT_EQ(std::string::npos, text.find("Enter: zubtv_make_config_change_buffer"));
}

TEST(TvSubmitBuffer, TestHookDisablesWithoutTouching)
{
    inqsupport::init_library();
    Bytes b(64, 0x33);
    const Bytes before = b;
    HookAll hook;
    EXPECT_EQ(-114, append(b, 26, pattern(8)));
    EXPECT_EQ(-114, eXzubtv_GetRecordSize(26, nullptr, nullptr, 0, TV_RECSET_CONFIG));
#if !ZUB_EARLIER_LEVEL
    EXPECT_EQ(-114, zubtv_MakeEmptyBuff(b.data()));
    int count = 7;
    T_ZUBTV_CHANGE_LIST *list = nullptr;
    EXPECT_EQ(-114, zubtv_BuildChangeList(nullptr, b.data(), 0, &count, &list, 0));
    EXPECT_EQ(7, count);
#endif
    EXPECT_EQ(before, b);
}

// ---- sizes ---------------------------------------------------------------

TEST(TvRecordSize, FixedSizesOfTheConfigurationSet)
{
    inqsupport::init_library();
    // type codes -> size, as the size table lists them
#if !ZUB_EARLIER_LEVEL
    const std::vector<std::pair<std::vector<int>, int>> table = {
        {{1, 2}, 8},   {{3, 4}, 4},    {{5, 6, 7}, 14}, {{8}, 56},         {{9}, 36},       {{10}, 72},
        {{11}, 10},    {{12, 13, 14, 15, 16}, 8},       {{19}, 44},        {{20}, 72},      {{21, 22}, 16},
        {{24}, 24},    {{25}, 204},    {{26}, 8},       {{27}, 44},        {{28}, 12},      {{29}, 16},
        {{30}, 48},    {{32, 33}, 16}, {{34}, 64},      {{35, 36}, 20},    {{37, 38}, 24},  {{39}, 20},
        {{40}, 352},   {{41, 42}, 12}, {{43}, 44},      {{46}, 196},       {{47}, 120},     {{48}, 128},
        {{49, 50}, 16}, {{51}, 24},    {{56}, 16},      {{58}, 96},        {{63}, 40},      {{83, 84}, 40},
        {{86}, 72},    {{87}, 96},     {{96}, 88},      {{97}, 16},
        // variable records without a record: the fixed part
        {{44, 55, 93}, 16}, {{52, 94}, 8}, {{53, 95}, 8}, {{54, 92}, 24}, {{57}, 24}, {{62}, 16}, {{82}, 8},
        {{91}, 64},
        // unknown codes
        {{0, 17, 18, 23, 31, 45, 59, 60, 61, 64, 70, 81, 85, 88, 89, 90, 98, 99, 200, 255, 256, 0xFFFF}, 0},
    };
#else
    // That level sizes the fixed records of 1 to 16, 19 to 22, 24 to 30 and
    // 32 to 42 only; every later code, variable ones included, is unknown.
    const std::vector<std::pair<std::vector<int>, int>> table = {
        {{1, 2}, 8},   {{3, 4}, 4},    {{5, 6, 7}, 14}, {{8}, 56},         {{9}, 36},       {{10}, 72},
        {{11}, 10},    {{12, 13, 14, 15, 16}, 8},       {{19}, 44},        {{20}, 72},      {{21, 22}, 16},
        {{24}, 24},    {{25}, 204},    {{26}, 8},       {{27}, 44},        {{28}, 12},      {{29}, 16},
        {{30}, 48},    {{32, 33}, 16}, {{34}, 64},      {{35, 36}, 20},    {{37, 38}, 24},  {{39}, 20},
        {{40}, 352},   {{41, 42}, 12},
        {{0, 17, 18, 23, 31, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 62, 63, 82, 83, 84,
          86, 87, 91, 92, 93, 94, 95, 96, 97, 98, 200, 0xFFFF},
         0},
    };
#endif
    for (const auto &row : table)
        for (int type : row.first) {
            SCOPED_TRACE(type);
            EXPECT_EQ(row.second, zubtv_GetRecordSize(uint16_t(type)));
            EXPECT_EQ(row.second, eXzubtv_GetRecordSize(uint16_t(type), nullptr, nullptr, 0, TV_RECSET_CONFIG));
        }
#if !ZUB_EARLIER_LEVEL
    EXPECT_EQ(0, eXzubtv_GetRecordSize(1, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
    EXPECT_EQ(128, eXzubtv_GetRecordSize(2, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
    EXPECT_EQ(136, eXzubtv_GetRecordSize(3, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
#else
    // No record sets: the disk-service flag changes nothing.
    EXPECT_EQ(8, eXzubtv_GetRecordSize(1, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
    EXPECT_EQ(8, eXzubtv_GetRecordSize(2, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
    EXPECT_EQ(4, eXzubtv_GetRecordSize(3, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
#endif
    EXPECT_EQ(4, eXzubtv_GetRecordSize(4, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
}

#if !ZUB_EARLIER_LEVEL
TEST(TvRecordSize, VariableSizesFromTheCountsInEitherOrder)
{
    inqsupport::init_library();
    struct Case {
        uint16_t type;
        int a_off, a_width;
        int b_off;
        uint32_t a, b;
        int64_t size;
    } cases[] = {
        {44, 0, 2, 2, 3, 5, 16 + 24 + 120},     {55, 0, 2, 2, 1, 2, 72},       {93, 0, 2, 2, 2, 3, 104},
        {52, 0, 2, 2, 3, 4, 8 + 56},            {94, 0, 2, 2, 1, 0, 16},       {53, 0, 2, -1, 5, 0, 48},
        {95, 0, 2, -1, 0, 0, 8},                {54, 0, 2, -1, 2, 0, 40},      {92, 0, 2, -1, 3, 0, 48},
        {57, 8, 2, -1, 2, 0, 56},               {62, 0, 4, -1, 3, 0, 40},      {82, 0, 2, 2, 2, 3, 8 + 32 + 24},
        {91, 32, 4, -1, 2, 0, 208},
        // 32-bit counts: sizes pass 32 bits
        {62, 0, 4, -1, 0xFFFFFFFF, 0, 16 + 8 * int64_t(0xFFFFFFFF)},
        {91, 32, 4, -1, 0xFFFFFFFF, 0, 64 + 72 * int64_t(0xFFFFFFFF)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Bytes host(64, 0), big(64, 0);
        if (c.a_width == 2) {
            set_h16(host, c.a_off, uint16_t(c.a));
            set_be16(big, c.a_off, uint16_t(c.a));
        } else {
            set_h32(host, c.a_off, c.a);
            set_be32(big, c.a_off, c.a);
        }
        if (c.b_off >= 0) {
            set_h16(host, c.b_off, uint16_t(c.b));
            set_be16(big, c.b_off, uint16_t(c.b));
        }
        EXPECT_EQ(c.size, eXzubtv_GetRecordSize(c.type, nullptr, host.data(), 0, TV_RECSET_CONFIG));
        EXPECT_EQ(c.size, eXzubtv_GetRecordSize(c.type, nullptr, big.data(), 1, TV_RECSET_CONFIG));
    }
}
#else
TEST(TvRecordSize, NoVariableRecordsEvenWithCounts)
{
    inqsupport::init_library();
    // Counts in the record do not make a size: the codes are unknown.
    Bytes counts(64, 0);
    set_be16(counts, 0, 3);
    set_be16(counts, 2, 2);
    set_be16(counts, 8, 2);
    set_be32(counts, 32, 2);
    for (uint16_t type : {44, 52, 53, 54, 55, 57, 62, 82, 91, 92, 93, 94, 95}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(0, eXzubtv_GetRecordSize(type, nullptr, counts.data(), 1, TV_RECSET_CONFIG));
        EXPECT_EQ(0, eXzubtv_GetRecordSize(type, nullptr, counts.data(), 0, TV_RECSET_CONFIG));
    }
    // A fixed record's size does not depend on its bytes.
    EXPECT_EQ(44, eXzubtv_GetRecordSize(27, nullptr, counts.data(), 1, TV_RECSET_CONFIG));
    // An unknown record takes no bytes of the buffer.
    Bytes b(64, 0);
    ASSERT_EQ(38, append(b, 55, counts));
    EXPECT_EQ(48, append(b, 26, pattern(8)));
    EXPECT_EQ(pattern(8), slice(b, 40, 8));
}
#endif

TEST(TvRecordSize, UnknownCodeTracesAndTraceLabel)
{
    inqsupport::Capture cap(kTraceAll);
    EXPECT_EQ(0, eXzubtv_GetRecordSize(45, nullptr, nullptr, 0, TV_RECSET_CONFIG));
    const std::string text = cap.text();
    EXPECT_NE(std::string::npos, text.find("Enter: tv_GetRecordSize"));
    EXPECT_NE(std::string::npos, text.find("Unknown or NULL record encountered"));
}

// ---- change list -------------------------------------------------------
#if !ZUB_EARLIER_LEVEL

// A buffer of host-order records: count, codes and bodies as given.
Bytes host_buffer(const std::vector<std::pair<uint16_t, Bytes>> &records)
{
    Bytes b(36, 0);
    set_h32(b, 32, uint32_t(records.size()));
    for (const auto &r : records) {
        b.push_back(0);
        b.push_back(0);
        set_h16(b, b.size() - 2, r.first);
    }
    for (const auto &r : records)
        b.insert(b.end(), r.second.begin(), r.second.end());
    return b;
}

std::vector<std::pair<uint16_t, Bytes>> walk(const T_ZUBTV_CHANGE_LIST *l, uint16_t type_sizes(uint16_t))
{
    std::vector<std::pair<uint16_t, Bytes>> out;
    for (; l != nullptr && l->next != nullptr; l = l->next) {
        const size_t n = type_sizes(l->type);
        out.emplace_back(l->type, l->record ? Bytes(static_cast<uint8_t *>(l->record),
                                                    static_cast<uint8_t *>(l->record) + n)
                                            : Bytes());
    }
    return out;
}

uint16_t cfg_size(uint16_t type) { return uint16_t(zubtv_GetRecordSize(type)); }
uint16_t disk_size(uint16_t type)
{
    return uint16_t(eXzubtv_GetRecordSize(type, nullptr, nullptr, 0, TV_RECSET_DISK_SVC));
}

TEST(TvChangeList, LengthsZeroShortAndEmpty)
{
    inqsupport::init_library();
    Bytes b = host_buffer({});
    int count = 99;
    T_ZUBTV_CHANGE_LIST sentinel{};
    T_ZUBTV_CHANGE_LIST *list = &sentinel;
    EXPECT_EQ(0, zubtv_BuildChangeList(nullptr, b.data(), 0, &count, &list, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(&sentinel, list);
    for (unsigned len : {1u, 20u, 35u})
        EXPECT_EQ(-6, zubtv_BuildChangeList(nullptr, b.data(), len, &count, &list, 0));
    EXPECT_EQ(&sentinel, list);
    ASSERT_EQ(0, zubtv_BuildChangeList(nullptr, b.data(), unsigned(b.size()), &count, &list, 0));
    EXPECT_EQ(0, count);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(nullptr, list->next);
    EXPECT_EQ(nullptr, list->record);
    EXPECT_EQ(0, list->type);
    EXPECT_EQ(0, zubtv_DeleteAllChangesList(list));
    EXPECT_EQ(0, zubtv_DeleteAllChangesList(nullptr));
}

TEST(TvChangeList, UnknownTypeTakesNoBytesAndSetsChooseSizes)
{
    inqsupport::init_library();
    const Bytes r26 = pattern(8, 0x10), r3 = pattern(4, 0x20), r2 = pattern(128, 0x30), r3d = pattern(136, 0x40);
    struct Case {
        int selector;
        std::vector<std::pair<uint16_t, Bytes>> records;
        uint16_t (*size)(uint16_t);
    } cases[] = {
        {0, {{26, r26}, {45, Bytes()}, {3, r3}}, cfg_size},
        {7, {{26, r26}, {3, r3}}, cfg_size},
        {1, {{2, r2}, {1, Bytes()}, {3, r3d}}, disk_size},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        const Bytes b = host_buffer(c.records);
        int count = -1;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        ASSERT_EQ(0, zubtv_BuildChangeList(nullptr, b.data(), unsigned(b.size()), &count, &list, c.selector));
        EXPECT_EQ(int(c.records.size()), count);
        EXPECT_EQ(c.records, walk(list, c.size));
        size_t nodes = 0;
        for (T_ZUBTV_CHANGE_LIST *l = list; l; l = l->next)
            ++nodes;
        EXPECT_EQ(c.records.size() + 1, nodes);
        zubtv_DeleteAllChangesList(list);
    }
}

TEST(TvChangeList, CodesOrBodiesPastTheLengthAreRefused)
{
    inqsupport::init_library();
    Bytes b = host_buffer({{26, pattern(8)}, {55, Bytes(16, 0)}});
    set_h16(b, 36 + 4 + 8, 1); // record 55 announces one volume entry it does not carry
    Bytes big_count = host_buffer({{26, pattern(8)}});
    set_h32(big_count, 32, 0x80000000u);
    struct Case {
        const char *what;
        Bytes buf;
        unsigned len;
    } cases[] = {
        {"entry past the end", b, unsigned(b.size())},
        {"body cut by the length", host_buffer({{26, pattern(8)}}), 36 + 2 + 7},
        {"codes past the end", big_count, unsigned(big_count.size())},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        int count = 5;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        const size_t blocks = live_blocks();
        EXPECT_EQ(-6, zubtv_BuildChangeList(nullptr, c.buf.data(), c.len, &count, &list, 0));
        EXPECT_EQ(nullptr, list);
        EXPECT_EQ(blocks, live_blocks());
    }
}

TEST(TvChangeList, AllocationFailureLeavesNothing)
{
    inqsupport::init_library();
    const Bytes b = host_buffer({{26, pattern(8)}, {45, Bytes()}, {3, pattern(4)}});
    // nodes: 4, copies: 2
    for (long nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE(nth);
        const size_t blocks = live_blocks();
        int count = 0;
        T_ZUBTV_CHANGE_LIST *list = reinterpret_cast<T_ZUBTV_CHANGE_LIST *>(&count);
        {
            AllocFailsAt fail(nth);
            EXPECT_EQ(-101, zubtv_BuildChangeList(nullptr, b.data(), unsigned(b.size()), &count, &list, 0));
        }
        if (nth > 1) {
            EXPECT_EQ(nullptr, list);
        }
        EXPECT_EQ(blocks, live_blocks());
    }
}

#endif

// ---- other service payloads -------------------------------------------

TEST(TvPayloads, WordsGoBigEndianTheRestAsItIs)
{
    inqsupport::init_library();
    struct Case {
        const char *name;
        size_t size;
        std::vector<size_t> words;
    } cases[] = {
        {"zubtv_BuffChangeClientName", 72, {64, 68}},
        {"zubtv_BuffChangeClientToken", 120, {112}},
        {"zubtv_BuffFileService", 288, {20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rec = pattern(c.size, 3);
        Bytes want = rec;
        for (size_t w : c.words) {
            set_h32(rec, w, 0x01020304u + uint32_t(w));
            set_be32(want, w, 0x01020304u + uint32_t(w));
        }
        const Bytes caller = rec;
        Bytes dest(c.size + 4, 0xEE);
        int rc;
        if (c.size == 72)
            rc = zubtv_BuffChangeClientName(rec.data(), unsigned(dest.size()), dest.data());
        else if (c.size == 120)
            rc = zubtv_BuffChangeClientToken(rec.data(), unsigned(dest.size()), dest.data());
        else
            rc = zubtv_BuffFileService(rec.data(), nullptr, dest.data());
        EXPECT_EQ(c.size == 288 ? 0 : int(c.size), rc);
        EXPECT_EQ(want, slice(dest, 0, c.size));
        EXPECT_EQ(Bytes(4, 0xEE), slice(dest, c.size, 4));
        EXPECT_EQ(caller, rec);
    }
}

TEST(TvPayloads, ShortDestinationIsRefused)
{
    Bytes rec = pattern(120);
    Bytes dest(119, 0xEE);
    inqsupport::Capture cap(kTraceAll);
    EXPECT_EQ(-1, zubtv_BuffChangeClientName(rec.data(), 71, dest.data()));
    EXPECT_EQ(-1, zubtv_BuffChangeClientToken(rec.data(), 119, dest.data()));
    EXPECT_EQ(Bytes(119, 0xEE), dest);
    const std::string text = cap.text();
    EXPECT_NE(std::string::npos, text.find("zubtv_BuffChangeClientName failed not enough space in target buffer."));
    EXPECT_NE(std::string::npos, text.find("zubtv_BuffChangeClientToken failed not enough space in target buffer."));
}

} // namespace
