// Received change records: the converter's cases, and the record-kind
// table held against the separately written receive table (same fields,
// and host record -> builder -> converter gives the host record back).

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "tv_test_util.h"
#include "zub_capture.h"
#include "zubtarvk_internal.h"

using namespace tvtest;
using namespace zub::tv;

namespace {

TEST(TvReceive, EdgeCases)
{
    inqsupport::init_library();
    // type 24: u16 at 2
    Bytes r24(24, 0);
    set_be16(r24, 2, 1);
    ASSERT_EQ(0, zubtv_EndianizeRecord(24, r24.data()));
    EXPECT_EQ(1, h16(r24, 2));
#if !ZUB_EARLIER_LEVEL
    // type 97: the word at 8 is cleared
    Bytes r97 = pattern(16);
    ASSERT_EQ(0, zubtv_EndianizeRecord(97, r97.data()));
    EXPECT_EQ(0u, h32(r97, 8));
    EXPECT_EQ(slice(pattern(16), 2, 6), slice(r97, 2, 6));
    // type 55 with counts 1 and 2 is converted over exactly 72 bytes
    Bytes r55(100, 0xEE);
    set_be16(r55, 0, 1);
    set_be16(r55, 2, 2);
    set_be32(r55, 4, 0x01020304);
    set_be32(r55, 16, 0x11121314);
    set_be16(r55, 20, 0x1516);
    set_be32(r55, 24 + 20, 0x21222324);
    set_be32(r55, 48 + 20, 0x31323334);
    ASSERT_EQ(0, zubtv_EndianizeRecord(55, r55.data()));
    EXPECT_EQ(1, h16(r55, 0));
    EXPECT_EQ(2, h16(r55, 2));
    EXPECT_EQ(0x01020304u, h32(r55, 4));
    EXPECT_EQ(0x11121314u, h32(r55, 16));
    EXPECT_EQ(0x1516, h16(r55, 20));
    EXPECT_EQ(0x21222324u, h32(r55, 44));
    EXPECT_EQ(0x31323334u, h32(r55, 68));
    EXPECT_EQ(Bytes(28, 0xEE), slice(r55, 72, 28));
#else
    // That level converts fixed records of its size table only.
    for (uint16_t type : {97, 55}) {
        Bytes r = pattern(100);
        EXPECT_EQ(-1, zubtv_EndianizeRecord(type, r.data())) << type;
        EXPECT_EQ(pattern(100), r) << type;
    }
#endif
    // a disk-locate record is read as record 2 of the configuration set
    Bytes loc = pattern(128);
    Bytes want = loc;
    for (size_t o = 0; o < 8; o += 2)
        std::swap(want[o], want[o + 1]);
    ASSERT_EQ(0, zubtv_EndianizeRecord(2, loc.data()));
    EXPECT_EQ(want, loc);
}

TEST(TvReceive, ReceivedLengthBoundsTheConversion)
{
    inqsupport::init_library();
    // Each record lies in a block of exactly its received length, so a read or a write past it
    // is caught; what the type places past the length stays as it arrived.
    // Type 24 has halves at 0 and 2: in 3 bytes only the first is there.
    Bytes r24(3, 0xAB);
    set_be16(r24, 0, 0x0102);
    ASSERT_EQ(0, eXzubtv_EndianizeRecordN(24, r24.data(), 3, nullptr));
    EXPECT_EQ(0x0102, h16(r24, 0));
    EXPECT_EQ(0xAB, r24[2]);
    ASSERT_EQ(0, eXzubtv_EndianizeRecordN(24, nullptr, 0, nullptr));
    Bytes r(8, 0);
    EXPECT_EQ(-1, eXzubtv_EndianizeRecordN(56, r.data(), 8, nullptr));
#if !ZUB_EARLIER_LEVEL
    // Type 55 with counts 1 and 2 needs 72 bytes (16 fixed, one entry of 8, two of 24); 48
    // arrived: all but the last entry is converted, and that one is not there to touch.
    Bytes r55(48, 0);
    set_be16(r55, 0, 1);
    set_be16(r55, 2, 2);
    set_be32(r55, 4, 0x01020304);
    set_be32(r55, 16, 0x11121314);
    set_be16(r55, 20, 0x1516);
    set_be32(r55, 24 + 20, 0x21222324);
    ASSERT_EQ(0, eXzubtv_EndianizeRecordN(55, r55.data(), 48, nullptr));
    EXPECT_EQ(1, h16(r55, 0));
    EXPECT_EQ(2, h16(r55, 2));
    EXPECT_EQ(0x01020304u, h32(r55, 4));
    EXPECT_EQ(0x11121314u, h32(r55, 16));
    EXPECT_EQ(0x1516, h16(r55, 20));
    EXPECT_EQ(0x21222324u, h32(r55, 44));
    // Counts claiming 65535 entries of each list against the fixed part alone.
    Bytes big(24, 0);
    set_be16(big, 0, 0xFFFF);
    set_be16(big, 2, 0xFFFF);
    ASSERT_EQ(0, eXzubtv_EndianizeRecordN(55, big.data(), 24, nullptr));
    EXPECT_EQ(0xFFFF, h16(big, 0));
#endif
}

TEST(TvReceive, CodesWithoutConversionLeaveTheRecord)
{
    inqsupport::Capture cap(ZUB_DBG_ALL | ZUB_DBG_DEBUG | ZUB_DBG_ERROR);
    std::vector<uint16_t> types = {56, 57, 0, 17, 45, 59, 85, 98, 1000};
#if ZUB_EARLIER_LEVEL
    // Every code past that level's size table, variable records included.
    for (uint16_t t : {43, 44, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 58, 62, 63, 82, 83, 84, 86, 87, 91, 92, 93,
                       94, 95, 96, 97})
        types.push_back(t);
#endif
    for (uint16_t type : types) {
        SCOPED_TRACE(type);
        Bytes r = pattern(400);
        EXPECT_EQ(-1, eXzubtv_EndianizeRecord(type, r.data(), nullptr));
        EXPECT_EQ(pattern(400), r);
    }
    EXPECT_EQ(std::string::npos, cap.text().find("Unknown"));
    {
        inqsupport::Capture enter(ZUB_DBG_ALL | ZUB_DBG_ENTER);
        Bytes r(8, 0);
        zubtv_EndianizeRecord(1, r.data());
        EXPECT_NE(std::string::npos, enter.text().find("Enter: zubtv_EndianizeRecord"));
    }
    HookAll hook;
    Bytes r = pattern(8);
    EXPECT_EQ(-114, zubtv_EndianizeRecord(1, r.data()));
    EXPECT_EQ(pattern(8), r);
}

TEST(TvReceive, PortValueNames)
{
    inqsupport::init_library();
    struct Case {
        uint16_t type;
        const char *name;
        bool swapped;
    } cases[] = {
        {10, "PRM_IP_MASK", false}, {10, "PRM_IP_ADDX", true}, {10, "ISNS_IP_ADD", false}, {10, "", true},
        {10, "IP_ROUTER", false},   {10, "PRM_IP_ADD", false},
#if !ZUB_EARLIER_LEVEL
        {46, "PRM_IP_MASK", true}, {46, "PRM_IP_ADDX", true}, {46, "IP_ROUTER", false},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.name);
        const size_t at = c.type == 10 ? 68 : 100;
        Bytes r(196, 0);
        std::memcpy(&r[4], c.name, std::strlen(c.name) + 1);
        set_be32(r, at, 0x0A000001);
        ASSERT_EQ(0, zubtv_EndianizeRecord(c.type, r.data()));
        if (c.swapped)
            EXPECT_EQ(0x0A000001u, h32(r, at));
        else
            EXPECT_EQ(hex("0A000001"), slice(r, at, 4));
    }
}

// The fields that one level's converter leaves and the other swaps.
TEST(TvReceive, FieldsLeftByLevel)
{
    inqsupport::init_library();
    struct Case {
        uint16_t type;
        size_t size;
        std::vector<size_t> u16s;
        std::vector<size_t> u32s;
    } cases[] = {{27, 44, {36, 38}, {}}, {30, 48, {38, 40, 42}, {}}, {42, 12, {6}, {8}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Bytes r = pattern(c.size, 0x40);
        for (size_t o : c.u16s)
            set_be16(r, o, uint16_t(0x0100 + o));
        for (size_t o : c.u32s)
            set_be32(r, o, 0x01020300u + uint32_t(o));
        const Bytes before = r;
        ASSERT_EQ(0, zubtv_EndianizeRecord(c.type, r.data()));
        for (size_t o : c.u16s) {
#if ZUB_EARLIER_LEVEL
            // record 27's u16 at 38 and record 30's at 40 and 42 stay
            const bool left = (c.type == 27 && o == 38) || (c.type == 30 && o >= 40);
#else
            const bool left = false;
#endif
            if (left)
                EXPECT_EQ(slice(before, o, 2), slice(r, o, 2)) << o;
            else
                EXPECT_EQ(0x0100 + o, h16(r, o)) << o;
        }
        for (size_t o : c.u32s) {
#if ZUB_EARLIER_LEVEL
            EXPECT_EQ(slice(before, o, 4), slice(r, o, 4)) << o; // bytes 8-11 of record 42
#else
            EXPECT_EQ(0x01020300u + o, h32(r, o)) << o;
#endif
        }
    }
}

// Converted fields of a span as (offset, width): U16/U32 fields and port values.
std::set<std::pair<unsigned, unsigned>> fields(OpSpan s)
{
    std::set<std::pair<unsigned, unsigned>> out;
    for (unsigned i = 0; i < s.n; ++i) {
        const Op &o = s.ops[i];
        const unsigned w = o.kind == kU16 ? 2 : o.kind == kU32 || o.kind == kPortValue ? 4 : 0;
        for (unsigned at = o.off; w && at < o.off + o.len; at += w)
            out.insert({at, w});
    }
    return out;
}

TEST(TvReceive, SwapListsEqualTheBuildersFields)
{
    const KindTable kinds = record_kinds();
    size_t compared = 0;
    for (size_t i = 0; i < kinds.n; ++i) {
        const RecordKind &k = kinds.rows[i];
        SCOPED_TRACE(k.type);
        if (k.set != TV_RECSET_CONFIG)
            continue;
        const RecordKind *r = find_receive(k.type);
        if (k.flags & kNoReceive) {
            EXPECT_EQ(nullptr, r);
            continue;
        }
        ASSERT_NE(nullptr, r);
        ++compared;
        EXPECT_EQ(k.fixed, r->fixed);
        EXPECT_EQ(fields(k.head), fields(r->head));
        for (auto pair : {std::make_pair(&k.l1, &r->l1), std::make_pair(&k.l2, &r->l2)}) {
            EXPECT_EQ(std::make_tuple(pair.first->count_off, pair.first->count_width, pair.first->stride),
                      std::make_tuple(pair.second->count_off, pair.second->count_width, pair.second->stride));
            EXPECT_EQ(fields(pair.first->ops), fields(pair.second->ops));
        }
    }
    // Every receive row belongs to a record kind.
    const KindTable recv = receive_kinds();
    for (size_t i = 0; i < recv.n; ++i)
        EXPECT_NE(nullptr, find_kind(recv.rows[i].type, TV_RECSET_CONFIG)) << recv.rows[i].type;
    EXPECT_EQ(recv.n, compared);
}

// The host image the converter must give back: reserved bytes zero, a
// builder's constant as it went out (no converter turns it).
void clear_reserved(OpSpan s, uint8_t *at)
{
    for (unsigned i = 0; i < s.n; ++i) {
        if (s.ops[i].kind == kZero)
            std::memset(at + s.ops[i].off, 0, s.ops[i].len);
        if (s.ops[i].kind == kConst)
            for (unsigned b = 0; b < 4; ++b)
                at[s.ops[i].off + b] = uint8_t(s.ops[i].value >> (24 - 8 * b));
    }
}

TEST(TvReceive, BuilderThenConverterGivesTheHostRecordBack)
{
    inqsupport::init_library();
    std::mt19937 rng(20261227);
    const BuilderTable t = builders();
    for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < t.n; ++i) {
            const BuilderRow &row = t.rows[i];
            const RecordKind *k = find_kind(row.type, row.set);
            ASSERT_NE(nullptr, k);
            if (row.set != TV_RECSET_CONFIG || (k->flags & kNoReceive))
                continue;
            SCOPED_TRACE(row.name);
            Bytes head(k->fixed);
            for (auto &b : head)
                b = uint8_t(rng());
            uint64_t counts[2] = {0, 0};
            Bytes lists[2];
            const List *ls[2] = {&k->l1, &k->l2};
            for (int l = 0; l < 2; ++l) {
                if (ls[l]->count_width == 0)
                    continue;
                counts[l] = rng() % 4;
                if (ls[l]->count_width == 2)
                    set_h16(head, ls[l]->count_off, uint16_t(counts[l]));
                else
                    set_h32(head, ls[l]->count_off, uint32_t(counts[l]));
                lists[l].resize(counts[l] * ls[l]->stride + 1);
                for (auto &b : lists[l])
                    b = uint8_t(rng());
            }
            Bytes want = head;
            clear_reserved(row.head_override.n ? row.head_override : k->head, want.data());
            for (int l = 0; l < 2; ++l)
                for (uint64_t e = 0; e < counts[l]; ++e) {
                    Bytes en = slice(lists[l], e * ls[l]->stride, ls[l]->stride);
                    clear_reserved(ls[l]->ops, en.data());
                    want.insert(want.end(), en.begin(), en.end());
                }
            Bytes buf(2048, 0);
            int rc;
            if (row.shape == kFixed)
                rc = reinterpret_cast<int (*)(const void *, unsigned, void *, void *, void *)>(row.fn)(
                    head.data(), 2048, buf.data(), nullptr, nullptr);
            else if (row.shape == kOneList)
                rc = reinterpret_cast<int (*)(const void *, const void *, unsigned, void *, void *, void *)>(row.fn)(
                    head.data(), lists[0].data(), 2048, buf.data(), nullptr, nullptr);
            else
                rc = reinterpret_cast<int (*)(const void *, const void *, const void *, unsigned, void *, void *,
                                              void *)>(row.fn)(head.data(), lists[0].data(), lists[1].data(), 2048,
                                                               buf.data(), nullptr, nullptr);
            ASSERT_EQ(int(38 + want.size()), rc);
            Bytes body = slice(buf, 38, want.size());
            ASSERT_EQ(0, zubtv_EndianizeRecord(row.type, body.data()));
            EXPECT_EQ(want, body);
        }
}

} // namespace
