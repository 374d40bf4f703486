// The change-record builders: type codes and sizes of every builder,
// golden records, reserved bytes, the port-value rule, and the failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tv_test_util.h"
#include "zub_capture.h"
#include "zubtarvk_internal.h"

using namespace tvtest;

namespace {

using Fixed = int (*)(const void *, unsigned int, void *, void *, void *);
using OneList = int (*)(const void *, const void *, unsigned int, void *, void *, void *);
using TwoLists = int (*)(const void *, const void *, const void *, unsigned int, void *, void *, void *);

// Pairs a builder name with what the first test demands of it: the code written big-endian at
// offset 36, and a body size that fixes both the smallest buffer that works and the returned
// length, 38 + size.
struct Expect {
    uint16_t type;
    // Codes are unique only within a set: code 1 is the 8-byte zubtv_BuffRemoveFrontEnd in set 0
    // and the 0-byte zubtv_BuffHealthChk in set 1. The value is passed on to
    // eXzubtv_GetRecordSize.
    int set;
    int size; // fixed size, or the fixed part of a variable record
};

// Every builder with its type code, record set and size.
const std::map<std::string, Expect> kBuilders = {
    {"zubtv_BuffAddVolumes", {8, 0, 56}},           {"zubtv_BuffAddVolumes2", {34, 0, 64}},
    {"zubtv_BuffDeleteVolumes", {28, 0, 12}},       {"zubtv_BuffChangeVolAttr", {27, 0, 44}},
    {"zubtv_BuffChangeVolHostType", {20, 0, 72}},   {"zubtv_BuffChangeVolProtect", {24, 0, 24}},
    {"zubtv_BuffCreateMetaGroup", {14, 0, 8}},      {"zubtv_BuffDeleteMetaGroup", {15, 0, 8}},
    {"zubtv_BuffConvertMetaGroup", {16, 0, 8}},     {"zubtv_BuffAddMetaMember", {13, 0, 8}},
    {"zubtv_BuffRemoveMetaMember", {12, 0, 8}},     {"zubtv_BuffMetaProtection", {26, 0, 8}},
    {"zubtv_BuffBuildMetaDevice", {29, 0, 16}},     {"zubtv_BuffBuildMetaDevice2", {40, 0, 352}},
    {"zubtv_BuffMoveHyperDevice", {19, 0, 44}},     {"zubtv_BuffSwapTwoDrives", {9, 0, 36}},
    {"zubtv_BuffAddHotSpare", {21, 0, 16}},         {"zubtv_BuffRemoveHotSpare", {22, 0, 16}},
    {"zubtv_BuffChangeImplValue", {25, 0, 204}},    {"zubtv_BuffAddVqlVolume", {6, 0, 14}},
    {"zubtv_BuffRemoveVqlVolume", {5, 0, 14}},      {"zubtv_BuffVqlSwap", {7, 0, 14}},
    {"zubtv_BuffSwapVqlGroup", {11, 0, 10}},        {"zubtv_BuffVqlVolumeRev2", {30, 0, 48}},
    {"zubtv_BuffEnableSnowGrp", {32, 0, 16}},       {"zubtv_BuffDisableSnowGrp", {33, 0, 16}},
    {"zubtv_BuffAddCkdAlias", {35, 0, 20}},         {"zubtv_BuffRemoveCkdAlias", {36, 0, 20}},
    {"zubtv_BuffAddCkdAliasCount", {41, 0, 12}},    {"zubtv_BuffRemoveCkdAliasCount", {41, 0, 12}},
    {"zubtv_BuffMapCKDDevice", {37, 0, 24}},        {"zubtv_BuffUnmapCKDDevice", {38, 0, 24}},
    {"zubtv_BuffCopyCKDMapping", {39, 0, 20}},      {"zubtv_BuffAddFrontEnd", {2, 0, 8}},
    {"zubtv_BuffRemoveFrontEnd", {1, 0, 8}},        {"zubtv_BuffBcvAdd", {4, 0, 4}},
    {"zubtv_BuffBcvRemove", {3, 0, 4}},             {"zubtv_BuffModifyPortFlag", {10, 0, 72}},
#if !ZUB_EARLIER_LEVEL
    {"zubtv_BuffAddVolumes3", {47, 0, 120}},        {"zubtv_BuffAddVolumes4", {48, 0, 128}},
    {"zubtv_BuffAddVolumes5", {96, 0, 88}},         {"zubtv_BuffAddVolsMapFba", {49, 0, 16}},
    {"zubtv_BuffAddVolsMapCkdSplit", {50, 0, 16}},  {"zubtv_BuffAddVolsMapCkdPort", {51, 0, 24}},
    {"zubtv_BuffRelocateDevice", {43, 0, 44}},      {"zubtv_BuffSwapTwoDevices", {56, 0, 16}},
    {"zubtv_BuffDirectorConvert", {97, 0, 16}},     {"zubtv_BuffMigrateVolsToVols", {52, 0, 8}},
    {"zubtv_BuffMigrRev2VolsToVols", {94, 0, 8}},   {"zubtv_BuffMigrateVolsPairs", {53, 0, 8}},
    {"zubtv_BuffMigrRev2VolsPairs", {95, 0, 8}},    {"zubtv_BuffMigrateVolsToPhyGrp", {54, 0, 24}},
    {"zubtv_BuffMigrRev2VolsToPhyGrp", {92, 0, 24}}, {"zubtv_BuffMigrateVolsToDisks", {55, 0, 16}},
    {"zubtv_BuffMigrRev2VolsToDisks", {93, 0, 16}}, {"zubtv_BuffMigrateDevices", {44, 0, 16}},
    {"zubtv_BuffAffMigrateVolsToDisks", {82, 0, 8}}, {"zubtv_BuffMoveDevice", {57, 0, 24}},
    {"zubtv_BuffSwapDevPairs", {62, 0, 16}},        {"zubtv_BuffRemoveExternalDisk", {86, 0, 72}},
    {"zubtv_BuffDiskMove", {87, 0, 96}},            {"zubtv_BuffDiskGrpCreate", {83, 0, 40}},
    {"zubtv_BuffDiskGrpDelete", {84, 0, 40}},       {"zubtv_BuffDiskGrpSet", {63, 0, 40}},
    {"zubtv_BuffAddExternalDisk", {91, 0, 64}},     {"zubtv_BuffHealthChk", {1, 1, 0}},
    {"zubtv_BuffDiskLocate", {2, 1, 128}},          {"zubtv_BuffDiskReplace", {3, 1, 136}},
    {"zubtv_BuffCkdAliasRange", {42, 0, 12}},       {"zubtv_BuffModifyPortFlag2", {46, 0, 196}},
    {"zubtv_BuffConfigSessionInfo", {58, 0, 96}},
#else
    // That level writes record 42 through two builders of its own.
    {"zubtv_BuffAddCkdAliasRange", {42, 0, 12}},    {"zubtv_BuffRemoveCkdAliasRange", {42, 0, 12}},
#endif
};

// One builder call; lists as given (header counts are the caller's).
int call(const zub::tv::BuilderRow &row, const Bytes &head, const Bytes &l1, const Bytes &l2, Bytes &buf)
{
    // The builder is told the vector's exact size, so the tests choose the available room simply
    // by sizing buf.
    const unsigned len = unsigned(buf.size());
    // The row stores one untyped function, and its shape decides which signature it is cast back
    // to. A row with the wrong shape would be called with shifted arguments, so shape and
    // signature must change together.
    switch (row.shape) {
    case zub::tv::kOneList:
        return reinterpret_cast<OneList>(row.fn)(head.data(), l1.data(), len, buf.data(), nullptr, nullptr);
    case zub::tv::kTwoLists:
        return reinterpret_cast<TwoLists>(row.fn)(head.data(), l1.data(), l2.data(), len, buf.data(), nullptr,
                                                  nullptr);
    // Fixed records and the one without a body share this signature. An empty head is passed as a
    // null pointer.
    default:
        return reinterpret_cast<Fixed>(row.fn)(head.empty() ? nullptr : head.data(), len, buf.data(), nullptr,
                                               nullptr);
    }
}

// Looks a builder up by name with a linear search, so tests can name builders as strings instead
// of relying on table order.
const zub::tv::BuilderRow &row_of(const std::string &name)
{
    const zub::tv::BuilderTable t = zub::tv::builders();
    for (size_t i = 0; i < t.n; ++i)
        if (name == t.rows[i].name)
            return t.rows[i];
    // ADD_FAILURE marks the test failed but does not stop it. The first row is returned only so
    // that the reference is valid, and later messages from the same test then concern the wrong
    // builder.
    ADD_FAILURE() << "no builder " << name;
    return t.rows[0];
}

// The body of the only record of a one-record buffer.
Bytes only_body(const Bytes &buf, int used) { return slice(buf, 38, size_t(used) - 38); }

// Runs one builder on a fresh zeroed buffer and returns only the record body, without the code, so
// bodies of builders with different codes can be compared directly. The default lists are 8 zero
// bytes, enough for callers whose header counts are 0.
Bytes build_one(const std::string &name, const Bytes &head, const Bytes &l1 = Bytes(8), const Bytes &l2 = Bytes(8),
                size_t buf_len = 2048, int *rc_out = nullptr)
{
    Bytes buf(buf_len, 0);
    const int rc = call(row_of(name), head, l1, l2, buf);
    if (rc_out)
        *rc_out = rc;
    // A buffer with one record is at least 38 bytes: 36 up to the codes plus one 2-byte code.
    // Anything smaller is an error return and gives an empty body, so callers check the size or
    // pass rc_out to tell what happened.
    if (rc < 38)
        return Bytes();
    // The record count is a big-endian u32 at offset 32. It must be 1, because the builder started
    // from an all-zero buffer.
    EXPECT_EQ(1u, be32(buf, 32));
    return only_body(buf, rc);
}

// Walks the library's own table rather than the expected map, so a builder added to the library
// without an entry in kBuilders stops the test by name. Each one is called twice, once with
// exactly enough room and once with a byte too few.
TEST(TvBuilders, EveryBuilderAppendsItsCodeAndSize)
{
    inqsupport::init_library();
    const zub::tv::BuilderTable t = zub::tv::builders();
    std::set<std::string> seen;
    for (size_t i = 0; i < t.n; ++i) {
        const zub::tv::BuilderRow &row = t.rows[i];
        SCOPED_TRACE(row.name);
        seen.insert(row.name);
        auto it = kBuilders.find(row.name);
        ASSERT_NE(kBuilders.end(), it);
        const Expect &e = it->second;
        // Fixed records get eight bytes more than their size, filled with a pattern. List records
        // are given a zeroed header instead, since pattern bytes read as counts would make the
        // builder read far past the 8-byte lists.
        Bytes head = pattern(size_t(e.size) + 8);
        if (row.shape != zub::tv::kFixed && row.shape != zub::tv::kNoRecord)
            head = Bytes(size_t(e.size), 0); // counts 0: the header alone
        // Exactly enough room, then one byte less.
        Bytes buf(38 + size_t(e.size), 0);
        // The return value is the used length of the buffer, for example 38 + 56 = 94 for
        // zubtv_BuffAddVolumes.
        EXPECT_EQ(int(buf.size()), call(row, head, Bytes(8), Bytes(8), buf));
        EXPECT_EQ(e.type, be16(buf, 36));
        // The size lookup must agree with the builder, as the set argument is what tells equal
        // codes apart.
        const int size_in_set = int(eXzubtv_GetRecordSize(e.type, nullptr, nullptr, 0, e.set));
        EXPECT_EQ(e.size, size_in_set);
        // 37 + size is one byte short, so the append must be refused with -1.
        Bytes small(37 + size_t(e.size), 0);
        EXPECT_EQ(-1, call(row, head, Bytes(8), Bytes(8), small));
    }
    // Every name seen was found in the map, so equal counts mean that the map holds no builder the
    // library lacks.
    EXPECT_EQ(kBuilders.size(), seen.size());
}

// Checks the byte order of the leading u16 across the volume family, then record 8 byte for byte.
// Host-order writes (set_h16) go in and big-endian ones (set_be16) are expected back, so the test
// does not depend on the machine's own order.
TEST(TvBuilders, AddVolumesGoldenAndFirstHalfBigEndian)
{
    inqsupport::init_library();
    int rc = 0;
    Bytes rec = pattern(56);
    set_h16(rec, 0, 0x1234);
    Bytes buf(100, 0);
    rc = zubtv_BuffAddVolumes(rec.data(), 100, buf.data(), nullptr, nullptr);
    EXPECT_EQ(94, rc);
    EXPECT_EQ(0x0008, be16(buf, 36));
    // Every record of the volume family sends the caller's first u16 as 12 34.
    for (const char *name : {"zubtv_BuffAddVolumes", "zubtv_BuffAddVolumes2",
#if !ZUB_EARLIER_LEVEL
                             "zubtv_BuffAddVolumes3", "zubtv_BuffAddVolumes4", "zubtv_BuffAddVolumes5",
                             "zubtv_BuffAddVolsMapFba", "zubtv_BuffAddVolsMapCkdSplit", "zubtv_BuffAddVolsMapCkdPort",
#endif
                             "zubtv_BuffDeleteVolumes", "zubtv_BuffChangeVolAttr", "zubtv_BuffChangeVolHostType",
                             "zubtv_BuffChangeVolProtect"}) {
        SCOPED_TRACE(name);
        // 128 bytes cover the longest record of the family, zubtv_BuffAddVolumes4, so one source
        // buffer serves every name.
        Bytes r = pattern(128);
        set_h16(r, 0, 0x1234);
        const Bytes body = build_one(name, r);
        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ(0x12, body[0]);
        EXPECT_EQ(0x34, body[1]);
    }
    // Record 8 in full: u16 0; 2-9; u16 10; 12-51; u16 52, 54.
    Bytes r8 = pattern(56);
    set_h16(r8, 0, 0x0102);
    set_h16(r8, 10, 0x0A0B);
    set_h16(r8, 52, 0x5253);
    set_h16(r8, 54, 0x5455);
    // The expected record starts from the same pattern, so bytes outside the four u16 fields must
    // arrive unchanged. On a little-endian machine the caller's 02 01 at offset 0 has to come out
    // as 01 02.
    Bytes want = pattern(56);
    set_be16(want, 0, 0x0102);
    set_be16(want, 10, 0x0A0B);
    set_be16(want, 52, 0x5253);
    set_be16(want, 54, 0x5455);
    EXPECT_EQ(want, build_one("zubtv_BuffAddVolumes", r8));
}

// A refused append must not leave a half-written record or a raised count behind, so the whole
// 100-byte buffer is compared, not just its used part.
TEST(TvBuilders, FullBufferLeftAsItWas)
{
    inqsupport::init_library();
    Bytes buf(100, 0);
    Bytes r = pattern(120);
    // One 8-byte record takes the buffer to 38 + 8 = 46, which leaves 54 bytes for a further code
    // and body.
    ASSERT_EQ(46, zubtv_BuffMetaProtection(r.data(), 100, buf.data(), nullptr, nullptr));
    const Bytes before = buf;
#if !ZUB_EARLIER_LEVEL
    // Needs 46 + 2 + 120 = 168 bytes, well over 100.
    EXPECT_EQ(-1, zubtv_BuffAddVolumes3(r.data(), 100, buf.data(), nullptr, nullptr));
#endif
    // 46 + 2 + 64 passes 100 by 12 bytes.
    EXPECT_EQ(-1, zubtv_BuffAddVolumes2(r.data(), 100, buf.data(), nullptr, nullptr));
    EXPECT_EQ(before, buf);
    // 390 bytes take exactly one long meta device record.
    Bytes m = pattern(352);
    // 38 + 352 = 390, so the second buffer is short by a single byte.
    Bytes b390(390, 0), b389(389, 0);
    EXPECT_EQ(390, zubtv_BuffBuildMetaDevice2(m.data(), 390, b390.data(), nullptr, nullptr));
    EXPECT_EQ(-1, zubtv_BuffBuildMetaDevice2(m.data(), 389, b389.data(), nullptr, nullptr));
}

// Fills the whole source with 0xFF, so a reserved byte copied from the caller cannot pass for
// zero. The ranges are offsets in the body with both ends included: {12, 15} means four bytes.
TEST(TvBuilders, ReservedBytesAreZeroWhateverTheCallerPassed)
{
    inqsupport::init_library();
    const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> table = {
        {"zubtv_BuffChangeVolHostType", {{2, 3}}},   {"zubtv_BuffBuildMetaDevice", {{12, 15}}},
        {"zubtv_BuffBuildMetaDevice2", {{12, 15}}},
        {"zubtv_BuffEnableSnowGrp", {{2, 3}, {8, 15}}}, {"zubtv_BuffDisableSnowGrp", {{2, 3}, {8, 15}}},
        {"zubtv_BuffAddCkdAlias", {{6, 19}}},        {"zubtv_BuffRemoveCkdAlias", {{6, 19}}},
        {"zubtv_BuffAddCkdAliasCount", {{10, 11}}},  {"zubtv_BuffMapCKDDevice", {{16, 23}}},
        {"zubtv_BuffUnmapCKDDevice", {{16, 23}}},    {"zubtv_BuffCopyCKDMapping", {{12, 19}}},
#if !ZUB_EARLIER_LEVEL
        {"zubtv_BuffSwapTwoDevices", {{12, 15}}},
        {"zubtv_BuffDirectorConvert", {{8, 11}}},    {"zubtv_BuffRemoveExternalDisk", {{66, 67}}},
        {"zubtv_BuffDiskMove", {{92, 95}}},          {"zubtv_BuffDiskGrpCreate", {{34, 39}}},
        {"zubtv_BuffDiskGrpDelete", {{34, 39}}},     {"zubtv_BuffVqlVolumeRev2", {{44, 47}}},
        {"zubtv_BuffModifyPortFlag2", {{104, 131}}}, {"zubtv_BuffConfigSessionInfo", {{76, 95}}},
#else
        {"zubtv_BuffVqlVolumeRev2", {{40, 47}}},     {"zubtv_BuffChangeVolAttr", {{38, 39}}},
        {"zubtv_BuffAddCkdAliasRange", {{8, 11}}},
#endif
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.first);
        // 400 bytes exceed the longest record in the table, the 352-byte
        // zubtv_BuffBuildMetaDevice2, so no builder reads past the source.
        const Bytes body = build_one(row.first, Bytes(400, 0xFF));
        // An empty body means that the builder failed. Stopping here keeps the slices below from
        // reading outside it.
        ASSERT_FALSE(body.empty());
        for (const auto &z : row.second)
            EXPECT_EQ(Bytes(size_t(z.second - z.first + 1), 0), slice(body, size_t(z.first), size_t(z.second - z.first + 1)));
    }
}

// Feeds one source to builders that share a layout and compares the bodies. The codes lie before
// offset 38 and are left out of the comparison; the first test covers them.
TEST(TvBuilders, SharedLayoutsDifferOnlyInTheCode)
{
    inqsupport::init_library();
    const Bytes r = pattern(64, 9);
    const Bytes meta = build_one("zubtv_BuffCreateMetaGroup", r);
    for (const char *name : {"zubtv_BuffDeleteMetaGroup", "zubtv_BuffConvertMetaGroup", "zubtv_BuffAddMetaMember",
                             "zubtv_BuffRemoveMetaMember", "zubtv_BuffMetaProtection"})
        EXPECT_EQ(meta, build_one(name, r)) << name;
    // These two have the same code, 41, as well as the same body, so the builder's name leaves no
    // mark on the record.
    EXPECT_EQ(build_one("zubtv_BuffAddCkdAliasCount", r), build_one("zubtv_BuffRemoveCkdAliasCount", r));
    // Snow group: the u16 at 0 and the u32 at 4, zero elsewhere.
    Bytes snow(16, 0xAB);
    // The 0xAB fill remains at bytes 2-3 and 8-15 of the source, so the zeros expected there must
    // come from the builder.
    set_h16(snow, 0, 0x0102);
    set_h32(snow, 4, 0x03040506);
    EXPECT_EQ(hex("0102 0000 03040506 0000000000000000"), build_one("zubtv_BuffEnableSnowGrp", snow));
    // VQL rev2: bytes 2-3 as they are.
    Bytes vql = pattern(48);
    EXPECT_EQ(slice(vql, 2, 2), slice(build_one("zubtv_BuffVqlVolumeRev2", vql), 2, 2));
}

// Records whose layout differs by library level: record 27's u16 at 38,
// record 30's u16 at 40 and 42, record 42's word at 8.
TEST(TvBuilders, LayoutsThatDifferByLevel)
{
    inqsupport::init_library();
    // Describes a record by what happens to its bytes: offsets converted as u16 or u32, ranges
    // forced to zero with both ends included, and an optional constant. Bytes named by none of
    // these are expected to be copied as they are.
    struct Case {
        const char *name;
        size_t size;
        std::vector<size_t> u16s, u32s;
        std::vector<std::pair<size_t, size_t>> zero;
        std::string fixed_at_8; // hex of bytes 8-11 when the builder writes a constant there
    };
    // Offset 2 is skipped on purpose, because bytes 2-3 of record 30 travel without conversion.
    std::vector<size_t> vql_halves = {0};
#if !ZUB_EARLIER_LEVEL
    // Converts u16 fields up to offset 42, which leaves only bytes 44-47 reserved.
    for (size_t o = 4; o <= 42; o += 2)
        vql_halves.push_back(o);
    const Case cases[] = {
        {"zubtv_BuffChangeVolAttr", 44, {0, 2, 36, 38}, {40}, {}, ""},
        {"zubtv_BuffVqlVolumeRev2", 48, vql_halves, {}, {{44, 47}}, ""},
        {"zubtv_BuffCkdAliasRange", 12, {0, 2, 4, 6}, {8}, {}, ""},
    };
#else
    // Here the last converted u16 is at 38, so bytes 40-47 are expected as zero.
    for (size_t o = 4; o <= 38; o += 2)
        vql_halves.push_back(o);
    const Case cases[] = {
        {"zubtv_BuffChangeVolAttr", 44, {0, 2, 36}, {40}, {{38, 39}}, ""},
        {"zubtv_BuffVqlVolumeRev2", 48, vql_halves, {}, {{40, 47}}, ""},
        {"zubtv_BuffAddCkdAliasRange", 12, {0, 2, 4, 6}, {}, {{8, 11}}, ""},
        {"zubtv_BuffRemoveCkdAliasRange", 12, {0, 2, 4, 6}, {}, {}, "02000000"},
    };
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both buffers start out equal and then get the same fields in different byte orders, so
        // any byte the case does not mention must pass through untouched.
        Bytes host = pattern(c.size, 0x21), want = host;
        for (size_t o : c.u16s) {
            // Adding the offset makes every field's value different: offset 38 holds 0x1126, sent
            // as 11 26. A field converted at the wrong place therefore shows up.
            set_h16(host, o, uint16_t(0x1100 + o));
            set_be16(want, o, uint16_t(0x1100 + o));
        }
        for (size_t o : c.u32s) {
            set_h32(host, o, 0x22334400u + uint32_t(o));
            set_be32(want, o, 0x22334400u + uint32_t(o));
        }
        // Runs after the fields are set, since a zero range overrides whatever the caller had
        // there.
        for (const auto &z : c.zero)
            std::fill(want.begin() + long(z.first), want.begin() + long(z.second) + 1, 0);
        if (!c.fixed_at_8.empty()) {
            const Bytes k = hex(c.fixed_at_8);
            std::copy(k.begin(), k.end(), want.begin() + 8);
        }
        const Bytes body = build_one(c.name, host);
        EXPECT_EQ(want, body);
        // The receive side leaves what that level's builder does not convert.
        Bytes back = body;
        // Converts in place and takes the body alone, without its code, so the type is passed
        // separately. A copy is used because body is still needed below.
        ASSERT_EQ(0, zubtv_EndianizeRecord(row_of(c.name).type, back.data()));
        // The round trip cannot restore everything: bytes the builder cleared stay zero, and a
        // constant it wrote stays in the order in which it was sent.
        Bytes host_back = host;
        for (const auto &z : c.zero)
            std::fill(host_back.begin() + long(z.first), host_back.begin() + long(z.second) + 1, 0);
        if (!c.fixed_at_8.empty())
            std::copy(body.begin() + 8, body.begin() + 12, host_back.begin() + 8);
        EXPECT_EQ(host_back, back);
    }
}

#if !ZUB_EARLIER_LEVEL
// Entries for the migration records: host-order fields at the given offsets.
Bytes entry(size_t stride, std::vector<std::pair<size_t, uint32_t>> u32s, std::vector<std::pair<size_t, uint16_t>> u16s,
            uint8_t fill)
{
    // Bytes that are not fields keep the fill value, which lets a test see whether the builder
    // copies or clears the padding. Callers must keep the offsets within the stride.
    Bytes e(stride, fill);
    for (auto &f : u32s)
        set_h32(e, f.first, f.second);
    for (auto &f : u16s)
        set_h16(e, f.first, f.second);
    return e;
}
// Joins entries end to end without gaps, the form in which the list builders read them.
Bytes cat(std::vector<Bytes> parts)
{
    Bytes out;
    for (auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Traces a record with two lists: a 16-byte header, then the volume entries, then the disk
// entries. Header and entries are given different fills, so each expected byte can be traced to
// its source.
TEST(TvBuilders, MigrateVolsToDisksGoldenAndItsTwin)
{
    inqsupport::init_library();
    Bytes head(16, 0);
    // The first u16 counts volume entries and the second counts disk entries. They must match the
    // lists below, because the builder learns the list lengths from here.
    set_h16(head, 0, 2);
    set_h16(head, 2, 3);
    set_h32(head, 4, 0x11223344);
    // Bytes 8-15 become C8 to CF and must arrive unchanged in this record.
    for (size_t i = 8; i < 16; ++i)
        head[i] = uint8_t(0xC0 + i);
    // The 0xEE padding at bytes 6-7 of each volume entry has to be sent as zero.
    const Bytes vols = cat({entry(8, {{0, 0xA1A2A3A4}}, {{4, 0xA5A6}}, 0xEE), entry(8, {{0, 0xB1B2B3B4}}, {{4, 0xB5B6}}, 0xEE)});
    Bytes disks;
    // Each 24-byte disk entry keeps its first two bytes, has bytes 2-7 cleared and carries four
    // u32 fields. For d = 2 the field at 8 is 0x03000001.
    for (uint8_t d = 0; d < 3; ++d)
        disks = cat({disks, entry(24, {{8, 0x01000000u * (d + 1) + 1}, {12, 2}, {16, 3}, {20, 4}}, {}, uint8_t(0xD0 + d))});
    const Bytes want = hex("0002 0003 11223344 C8C9CACBCCCDCECF"
                           "A1A2A3A4 A5A6 0000"
                           "B1B2B3B4 B5B6 0000"
                           "D0D0 000000000000 01000001 00000002 00000003 00000004"
                           "D1D1 000000000000 02000001 00000002 00000003 00000004"
                           "D2D2 000000000000 03000001 00000002 00000003 00000004");
    // 16 + 2 * 8 + 3 * 24 = 104. This guards the literal above against a typing slip.
    ASSERT_EQ(104u, want.size());
    int rc = 0;
    EXPECT_EQ(want, build_one("zubtv_BuffMigrateVolsToDisks", head, vols, disks, 2048, &rc));
    EXPECT_EQ(38 + 104, rc);
    // The second builder differs in its code, 93 against 55, which build_one strips, so the bodies
    // must be equal.
    EXPECT_EQ(want, build_one("zubtv_BuffMigrRev2VolsToDisks", head, vols, disks));
    // Record 44: the same disk entries, two u32 per device entry, zero at 8-15 of its header.
    const Bytes devs = cat({entry(8, {{0, 1}, {4, 2}}, {}, 0), entry(8, {{0, 3}, {4, 4}}, {}, 0)});
    // The same header is passed again, but record 44 clears the C8 to CF bytes that record 55
    // carried.
    const Bytes dev = build_one("zubtv_BuffMigrateDevices", head, devs, disks);
    ASSERT_EQ(104u, dev.size());
    EXPECT_EQ(Bytes(8, 0), slice(dev, 8, 8));
    EXPECT_EQ(hex("00000001 00000002 00000003 00000004"), slice(dev, 16, 16));
    // The disk entries start at 16 + 2 * 8 = 32 in both records, because volume and device entries
    // are both 8 bytes long.
    EXPECT_EQ(slice(want, 32, 72), slice(dev, 32, 72));
}

// With zero counts a variable record shrinks to its header and is still a valid append. The rest
// of the test uses two entries per record, so that the stride between entries is checked too.
TEST(TvBuilders, VariableRecordsWithoutEntriesAndWithSome)
{
    inqsupport::init_library();
    struct Case {
        const char *name;
        size_t head;
    } empty[] = {
        {"zubtv_BuffMigrateVolsToVols", 8},    {"zubtv_BuffMigrRev2VolsToVols", 8},  {"zubtv_BuffMigrateVolsPairs", 8},
        {"zubtv_BuffMigrRev2VolsPairs", 8},    {"zubtv_BuffMigrateVolsToPhyGrp", 24}, {"zubtv_BuffMigrRev2VolsToPhyGrp", 24},
        {"zubtv_BuffMigrateVolsToDisks", 16},  {"zubtv_BuffMigrRev2VolsToDisks", 16}, {"zubtv_BuffMigrateDevices", 16},
        {"zubtv_BuffAffMigrateVolsToDisks", 8}, {"zubtv_BuffMoveDevice", 24},         {"zubtv_BuffSwapDevPairs", 16},
        {"zubtv_BuffAddExternalDisk", 64},
    };
    for (const Case &c : empty) {
        SCOPED_TRACE(c.name);
        int rc = 0;
        // The lists are empty vectors, so a builder must not read any entry when its count is 0.
        build_one(c.name, Bytes(c.head, 0), Bytes(), Bytes(), 2048, &rc);
        EXPECT_EQ(int(38 + c.head), rc);
    }
    // Swap pairs: two pairs, the count a big-endian u32.
    Bytes sp(16, 0x5A);
    // The count is a u32 at offset 0. The 0x5A fill left at bytes 8-15 must come out as zero.
    set_h32(sp, 0, 2);
    set_h32(sp, 4, 7);
    const Bytes pairs = cat({entry(8, {{0, 1}, {4, 2}}, {}, 0), entry(8, {{0, 3}, {4, 4}}, {}, 0)});
    EXPECT_EQ(hex("00000002 00000007 0000000000000000 00000001 00000002 00000003 00000004"),
              build_one("zubtv_BuffSwapDevPairs", sp, pairs));
    // Move device: entries keep bytes 0-2 only.
    Bytes md(24, 0x77);
    // The entry count is the u16 at offset 8. Of the 0x77 fill, bytes 10-15 are cleared while
    // 16-23 are passed on.
    set_h32(md, 0, 0x0A0B0C0D);
    set_h32(md, 4, 5);
    set_h16(md, 8, 2);
    const Bytes moves = cat({entry(16, {{8, 8}, {12, 12}}, {}, 0xE1), entry(16, {{8, 9}, {12, 13}}, {}, 0xE2)});
    EXPECT_EQ(hex("0A0B0C0D 00000005 0002 000000000000 7777777777777777"
                  "E1E1E1 0000000000 00000008 0000000C"
                  "E2E2E2 0000000000 00000009 0000000D"),
              build_one("zubtv_BuffMoveDevice", md, moves));
    // External disks: two 72-byte entries, their u16 pairs at 128-131 and 200-203.
    Bytes xd = pattern(64);
    // The entry count of this record is at offset 32 of the header, not at its start.
    set_h32(xd, 32, 2);
    const Bytes xe = cat({entry(72, {}, {{64, 0x6465}, {66, 0x6667}}, 0x31), entry(72, {}, {{64, 0x7475}, {66, 0x7677}}, 0x32)});
    const Bytes xr = build_one("zubtv_BuffAddExternalDisk", xd, xe);
    // 64 + 2 * 72 = 208. The u16 pair at offset 64 of an entry therefore lands at 64 + 64 = 128
    // and 64 + 72 + 64 = 200.
    ASSERT_EQ(208u, xr.size());
    EXPECT_EQ(hex("6465 6667"), slice(xr, 128, 4));
    EXPECT_EQ(hex("7475 7677"), slice(xr, 200, 4));
    // The last four bytes of an entry are cleared although the caller had 0x32 there.
    EXPECT_EQ(Bytes(4, 0), slice(xr, 204, 4));
    EXPECT_EQ(hex("00000002"), slice(xr, 32, 4));
}

#endif

// The name in a port record decides how its 4-byte value travels: listed names send the caller's
// bytes as they are, others are converted to big-endian as a number. The match is on the whole
// name, so both a longer IP_ROUTERX and a shorter PRM_IP fall under conversion. The two records
// have different lists: PRM_IP_MASK is unchanged only in the first.
TEST(TvBuilders, PortValueTravelsByItsName)
{
    inqsupport::init_library();
    struct Case {
        const char *builder;
        std::string name;
        bool unchanged;
    } cases[] = {
        {"zubtv_BuffModifyPortFlag", "PRM_IP_ADD", true},    {"zubtv_BuffModifyPortFlag", "PRM_IP_MASK", true},
        {"zubtv_BuffModifyPortFlag", "IP_ROUTER", true},     {"zubtv_BuffModifyPortFlag", "ISNS_IP_ADD", true},
        {"zubtv_BuffModifyPortFlag", "IP_ROUTERX", false},   {"zubtv_BuffModifyPortFlag", "PRM_IP_ADDX", false},
        {"zubtv_BuffModifyPortFlag", "PRM_IP", false},       {"zubtv_BuffModifyPortFlag", "SPEED", false},
#if !ZUB_EARLIER_LEVEL
        {"zubtv_BuffModifyPortFlag2", "PRM_IP_ADD", true},   {"zubtv_BuffModifyPortFlag2", "PRM_IP_MASK", false},
        {"zubtv_BuffModifyPortFlag2", "IP_ROUTER", true},    {"zubtv_BuffModifyPortFlag2", "ISNS_IP_ADD", true},
        {"zubtv_BuffModifyPortFlag2", "IP_ROUTERX", false},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.builder) + " " + c.name);
        const bool two = std::string(c.builder) == "zubtv_BuffModifyPortFlag2";
        // The value follows the name field, at 68 in record 10 and at 100 in record 46.
        const size_t value_at = two ? 100 : 68;
        Bytes rec(196, 0);
        // Copies the terminator too, which the whole-name match depends on.
        std::memcpy(&rec[4], c.name.c_str(), c.name.size() + 1);
        set_h32(rec, value_at, 1);
        const Bytes body = build_one(c.builder, rec);
        ASSERT_GT(body.size(), value_at + 3);
        EXPECT_EQ(c.unchanged ? slice(rec, value_at, 4) : hex("00000001"), slice(body, value_at, 4));
        // And back: the receive side applies the same rule.
        Bytes back = body;
        // The receive side sees only the record, so it has to read the name again to know whether
        // the value was converted. Changing the rule on one side alone would break this round
        // trip.
        ASSERT_EQ(0, zubtv_EndianizeRecord(two ? 46 : 10, back.data()));
        EXPECT_EQ(slice(rec, value_at, 4), slice(back, value_at, 4));
    }
    // A name that fills its field without a terminator matches nothing.
    Bytes rec(72, 'A');
    // Ten letters are copied without a terminator, so the 'A' fill follows directly and runs to
    // the end of the field at 67.
    std::memcpy(&rec[4], "PRM_IP_ADD", 10);
    set_h32(rec, 68, 1);
    EXPECT_EQ(hex("00000001"), slice(build_one("zubtv_BuffModifyPortFlag", rec), 68, 4));
}

#if !ZUB_EARLIER_LEVEL
// Shows how a buffer grows: the codes stand together from offset 36 and the bodies follow them. A
// second record therefore pushes the first body up by two bytes, from 38 to 40.
TEST(TvBuilders, DiskServiceRecords)
{
    inqsupport::init_library();
    Bytes b38(38, 0);
    // The health check has no body, so a null record is accepted and 38 bytes are exactly enough.
    EXPECT_EQ(38, zubtv_BuffHealthChk(nullptr, 38, b38.data(), nullptr, nullptr));
    EXPECT_EQ(0x0001, be16(b38, 36));

    Bytes buf(400, 0);
    const Bytes loc = pattern(128, 0x50);
    Bytes rep = pattern(136, 0x90);
    set_h16(rep, 0, 0x0102);
    set_h16(rep, 2, 0x0304);
    rep[4] = 7;
    rep[5] = 200;
    rep[6] = 15;
    ASSERT_EQ(38 + 128, zubtv_BuffDiskLocate(loc.data(), 400, buf.data(), nullptr, nullptr));
    // Capturing starts after the locate call, so the text searched below can come only from the
    // replace call.
    inqsupport::Capture cap(ZUB_DBG_ALL | ZUB_DBG_DEBUG);
    // 36 bytes, two 2-byte codes and both bodies: 40 + 128 + 136 = 304.
    ASSERT_EQ(40 + 128 + 136, zubtv_BuffDiskReplace(rep.data(), 400, buf.data(), nullptr, nullptr));
    EXPECT_NE(std::string::npos,
              cap.text().find("Disk location information for disk replacement : da_number : 7  da_intf = 200 scsi_id = 15"));
    EXPECT_EQ(2, be16(buf, 36));
    EXPECT_EQ(3, be16(buf, 38));
    EXPECT_EQ(loc, slice(buf, 40, 128));
    Bytes want = rep;
    set_be16(want, 0, 0x0102);
    set_be16(want, 2, 0x0304);
    // The second body starts at 40 + 128 = 168. Only its two leading u16 fields change order.
    EXPECT_EQ(want, slice(buf, 168, 136));
}

// The buffer does not record which set its codes belong to, so the reader must be told. The same
// 52 bytes are read here once as configuration records and once as disk-service records.
TEST(TvBuilders, ConfigurationCodesOneAndThreeMisreadAsDiskService)
{
    inqsupport::init_library();
    Bytes buf(64, 0);
    Bytes fe = pattern(8);
    ASSERT_EQ(46, zubtv_BuffRemoveFrontEnd(fe.data(), 64, buf.data(), nullptr, nullptr));
    // 36 + 2 * 2 + 8 + 4 = 52, the used length passed to zubtv_BuildChangeList below.
    ASSERT_EQ(52, zubtv_BuffBcvRemove(fe.data(), 64, buf.data(), nullptr, nullptr));
    // In host order for the change list.
    set_h32(buf, 32, 2);
    // The builders left the codes and the count big-endian. They are overwritten in host order,
    // since the change list is built from a buffer that has already been converted.
    set_h16(buf, 36, 1);
    set_h16(buf, 38, 3);
    int count = 0;
    T_ZUBTV_CHANGE_LIST *list = nullptr;
    ASSERT_EQ(0, zubtv_BuildChangeList(nullptr, buf.data(), 52, &count, &list, 0));
    ASSERT_NE(nullptr, list->record);
    // With two codes the first body begins at 40, and the list's first record must hold the same 8
    // bytes.
    EXPECT_EQ(slice(buf, 40, 8), Bytes(static_cast<uint8_t *>(list->record), static_cast<uint8_t *>(list->record) + 8));
    // Must run before list is passed in again below, or the first list could no longer be freed.
    zubtv_DeleteAllChangesList(list);
    // As a disk-service buffer the 136-byte record 3 does not fit: refused.
    EXPECT_EQ(-6, zubtv_BuildChangeList(nullptr, buf.data(), 52, &count, &list, 1));
}

#endif

// Covers three ways to fail apart from the record itself: no room (-1), no memory for a variable
// record (-101) and a hook that makes the call fail (-114). The last two must leave the buffer
// exactly as it was.
TEST(TvBuilders, FailureTracesAllocationAndHook)
{
    inqsupport::init_library();
    Bytes rec = pattern(128);
    // Of 40 bytes, 38 go to the header and one code, leaving 2 for a body, too few for any builder
    // listed here.
    Bytes tiny(40, 0);
    struct Case {
        const char *name;
        bool traced;
    } cases[] = {
        {"zubtv_BuffAddVolumes", true},          {"zubtv_BuffChangeVolProtect", true},
#if !ZUB_EARLIER_LEVEL
        {"zubtv_BuffAddVolumes4", false},
        {"zubtv_BuffAddVolumes5", false},        {"zubtv_BuffAddVolsMapFba", false},
        {"zubtv_BuffAddVolsMapCkdSplit", false}, {"zubtv_BuffAddVolsMapCkdPort", false},
        {"zubtv_BuffSwapDevPairs", true},
#else
        // Every builder of that level traces the failed append.
        {"zubtv_BuffAddVolumes2", true},         {"zubtv_BuffMoveHyperDevice", true},
        {"zubtv_BuffRemoveCkdAliasRange", true}, {"zubtv_BuffModifyPortFlag", true},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each builder keeps one builder's trace from satisfying the check on
        // the next.
        inqsupport::Capture cap(ZUB_DBG_ALL | ZUB_DBG_DEBUG | ZUB_DBG_ERROR | ZUB_DBG_ENTER);
        // The zeroed source gives list builders a count of 0, so they get as far as the append and
        // fail there.
        EXPECT_EQ(-1, call(row_of(c.name), Bytes(128, 0), Bytes(8), Bytes(8), tiny));
        const std::string text = cap.text();
        EXPECT_NE(std::string::npos, text.find(std::string("Enter: ") + c.name));
        // Checks both directions: a builder marked false must stay silent about the failed append.
        EXPECT_EQ(c.traced, text.find("zubtv_make_config_change_buffer failed for some reason") != std::string::npos);
    }
    Bytes buf(100, 0);
#if !ZUB_EARLIER_LEVEL
    // A variable record that cannot be allocated appends nothing.
    Bytes head(16, 0);
    set_h32(head, 0, 1);
    // The buffer is made a valid empty one before the snapshot, so the comparison shows that the
    // failed call added nothing to it.
    zubtv_MakeEmptyBuff(buf.data());
    const Bytes before = buf;
    {
        // The inner block limits the forced failure to this one call, so the next -101 has to come
        // from the size alone.
        AllocFailsAt fail(1);
        EXPECT_EQ(-101, zubtv_BuffSwapDevPairs(head.data(), pattern(8).data(), 100, buf.data(), nullptr, nullptr));
    }
    EXPECT_EQ(before, buf);
    // A count whose record passes the allocator's limit is the same failure.
    set_h32(head, 0, 0xFFFFFFFF);
    EXPECT_EQ(-101, zubtv_BuffSwapDevPairs(head.data(), nullptr, 100, buf.data(), nullptr, nullptr));
    EXPECT_EQ(before, buf);
#else
    const Bytes before = buf;
#endif
    HookAll hook;
    // The record would fit, as 38 + 56 = 94 of 100 bytes, so the error comes from the hook and not
    // from a lack of room.
    EXPECT_EQ(-114, zubtv_BuffAddVolumes(rec.data(), 100, buf.data(), nullptr, nullptr));
    EXPECT_EQ(before, buf);
}

} // namespace
