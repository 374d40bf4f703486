// Byte order: the get/put grid at odd addresses and the value swaps.

#include <gtest/gtest.h>

#include <cstring>

#include "zub/zub_endian.h"

namespace {

// The bytes 0x11 0x22 ... 0x88 placed at an odd offset.
struct Fixture {
    unsigned char raw[12];
    unsigned char *p;
    Fixture()
    {
        std::memset(raw, 0xEE, sizeof raw);
        p = raw + 1;
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<unsigned char>(0x11 * (i + 1));
    }
};

} // namespace

TEST(ZubEndian, GetGrid)
{
    Fixture f;
    EXPECT_EQ(0x1122u, get_be16(f.p));
    EXPECT_EQ(0x112233u, get_be24(f.p));
    EXPECT_EQ(0x11223344u, get_be32(f.p));
    EXPECT_EQ(0x112233445566ull, get_be48(f.p));
    EXPECT_EQ(0x1122334455667788ull, get_be64(f.p));
    EXPECT_EQ(0x2211u, get_le16(f.p));
    EXPECT_EQ(0x332211u, get_le24(f.p));
    EXPECT_EQ(0x44332211u, get_le32(f.p));
    EXPECT_EQ(0x665544332211ull, get_le48(f.p));
    EXPECT_EQ(0x8877665544332211ull, get_le64(f.p));
    EXPECT_EQ(0x11223344u, ZUBget_int(f.p));
}

TEST(ZubEndian, PutGridTouchesOnlyItsBytes)
{
    struct Case {
        int width;
        void (*put)(unsigned char *, uint64_t);
        unsigned char expect[8];
    } cases[] = {
        {2, [](unsigned char *p, uint64_t v) { put_be16(p, static_cast<uint16_t>(v)); }, {0x77, 0x88}},
        {3, [](unsigned char *p, uint64_t v) { put_be24(p, static_cast<uint32_t>(v)); }, {0x66, 0x77, 0x88}},
        {4, [](unsigned char *p, uint64_t v) { put_be32(p, static_cast<uint32_t>(v)); },
         {0x55, 0x66, 0x77, 0x88}},
        {6, [](unsigned char *p, uint64_t v) { put_be48(p, v); }, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {8, [](unsigned char *p, uint64_t v) { put_be64(p, v); },
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {2, [](unsigned char *p, uint64_t v) { put_le16(p, static_cast<uint16_t>(v)); }, {0x88, 0x77}},
        {3, [](unsigned char *p, uint64_t v) { put_le24(p, static_cast<uint32_t>(v)); }, {0x88, 0x77, 0x66}},
        {4, [](unsigned char *p, uint64_t v) { put_le32(p, static_cast<uint32_t>(v)); },
         {0x88, 0x77, 0x66, 0x55}},
        {6, [](unsigned char *p, uint64_t v) { put_le48(p, v); }, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33}},
        {8, [](unsigned char *p, uint64_t v) { put_le64(p, v); },
         {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        unsigned char buf[12];
        std::memset(buf, 0xEE, sizeof buf);
        c.put(buf + 1, 0x1122334455667788ull);
        EXPECT_EQ(0xEE, buf[0]);
        EXPECT_EQ(0, std::memcmp(buf + 1, c.expect, static_cast<size_t>(c.width)));
        for (size_t i = 1 + static_cast<size_t>(c.width); i < sizeof buf; ++i)
            EXPECT_EQ(0xEE, buf[i]) << i;
    }
}

TEST(ZubEndian, ValueSwaps)
{
    EXPECT_EQ(0x3412u, set_shortf(0x1234));
    EXPECT_EQ(0x3412u, zub_endianize_int16(0x1234));
    // The 16-bit result is zero-extended into a wider variable.
    int widened = set_shortf(0x00FF);
    EXPECT_EQ(0xFF00, widened);
    EXPECT_EQ(0x78563412u, set_intf(0x12345678));
    EXPECT_EQ(0x78563412u, zub_endianize_int32(0x12345678));
    EXPECT_EQ(0x0807060504030201ull, set_longf(0x0102030405060708ull));
    EXPECT_EQ(0x0807060504030201ull, zub_endianize_int64(0x0102030405060708ull));
    EXPECT_EQ(static_cast<int64_t>(0xFFFFFFFFFFFFFF7Full), zub_endianize_sint64(static_cast<int64_t>(0x7FFFFFFFFFFFFFFFull)));
    // A record field converted in place reads as its big-endian wire bytes.
    unsigned char wire[4] = {0x00, 0x00, 0x12, 0x34};
    uint32_t field;
    std::memcpy(&field, wire, 4);
    EXPECT_EQ(0x1234u, zub_endianize_int32(field));
}
