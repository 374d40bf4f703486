// The inline command grammar: director prefixes, items, header codes,
// quotes and the bounds of a text; and the result names.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cmd_test_util.h"
#include "zub/zub_inline.h"

namespace {

struct PrefixCase {
    const char *text;
    int two_digit;
    int rc;
    uint32_t dir_mask;
    unsigned director;
    unsigned addr_kind;
    uint32_t group;
};

TEST(InlineGrammar, DirectorPrefixes)
{
    cmdtest::init_library();
    const PrefixCase cases[] = {
        {"$G1A,CA\n", 0, 0, 0xDEADBEEFu, 255, 2, 0x1A},
        {"$CA,1\n", 0, 0, 0xFFFFFFFFu, 255, 2, 0},
        {"R3,CA\n", 0, 0, 0x4, 3, 0x34, 0},
        {"r3,CA\n", 0, 0, 0x4, 3, 0x34, 0},
        {"Rf,CA\n", 0, 0, 0x4000, 15, 0xF4, 0},
        {"R10,CA\n", 0, 0, 0x8000, 16, 0x04, 0},   // (16 x 16 + 4) in a byte
        {"R1A,CA\n", 1, 0, 1u << 25, 0x1A, 0xA5, 0}, // two-digit form adds 1
        {"R20,CA\n", 1, 0, 0x80000000u, 0x20, 0x05, 0},
        {"R1A,CA\n", 0, -17, 0, 0, 0, 0},
        {"R20,CA\n", 0, -17, 0, 0, 0, 0},
        {"R21,CA\n", 1, -17, 0, 0, 0, 0},
        {"R01,CA\n", 1, -17, 0, 0, 0, 0},
        {"R0,CA\n", 0, -17, 0, 0, 0, 0},
        {"R3CA\n", 0, -17, 0, 0, 0, 0},   // no "," after the director
        {"$G1ACA\n", 0, -17, 0, 0, 0, 0}, // no "," after the group digits
        {"$GZ1,CA\n", 0, -17, 0, 0, 0, 0},
        {"CA\n", 0, 0, 0, 255, 6, 0},
    };
    for (const PrefixCase &c : cases) {
        SCOPED_TRACE(c.text);
        T_ZUB_INLINE_CMD r;
        std::memset(&r, 0, sizeof r);
        r.two_digit_dirs = c.two_digit;
        ASSERT_EQ(zub_inline_str_to_struct(c.text, &r), c.rc);
        if (c.rc != 0)
            continue;
        EXPECT_EQ(r.dir_mask, c.dir_mask);
        EXPECT_EQ(r.director, c.director);
        EXPECT_EQ(r.addr_kind, c.addr_kind);
        EXPECT_EQ(r.group, c.group);
        EXPECT_EQ(r.command_code, 0xCA);
    }
}

TEST(InlineGrammar, AllSixteenDirectorsForTheWideCommands)
{
    cmdtest::init_library();
    const struct {
        const char *text;
        int two_digit;
        uint32_t mask;
    } cases[] = {
        {"$CA\n", 1, 0xFFFF},         {"$EE,1\n", 1, 0xFFFF},        {"$D0,CB\n", 1, 0xFFFF},
        {"$D0,CC\n", 1, 0xFFFFFFFFu}, {"$CA\n", 0, 0xFFFFFFFFu},      {"$G01,CA\n", 1, 0xDEADBEEFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        T_ZUB_INLINE_CMD r;
        std::memset(&r, 0, sizeof r);
        r.two_digit_dirs = c.two_digit;
        ASSERT_EQ(zub_inline_str_to_struct(c.text, &r), 0);
        EXPECT_EQ(r.dir_mask, c.mask);
    }
}

TEST(InlineGrammar, ItemsAndHeaderCodes)
{
    cmdtest::init_library();
    const struct {
        const char *text;
        uint16_t header;
        int single;
    } cases[] = {
        {"CA\n", 0xC1CE, 1},          {"CA,1\n", 0xC4CE, 0},          {"CA,1,2,3\n", 0xC4CE, 0},
        {"CA,1,2,3,4\n", 0xCBCE, 0},  {"CA,,,,,,,,,,\n", 0xCBCE, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        T_ZUB_INLINE_CMD r;
        std::memset(&r, 0, sizeof r);
        ASSERT_EQ(zub_inline_str_to_struct(c.text, &r), 0);
        EXPECT_EQ(r.header_code, c.header);
        EXPECT_EQ(r.single_item, c.single);
    }

    T_ZUB_INLINE_CMD r;
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(zub_inline_str_to_struct("1CA,1,2,12345678,4,5,6,7,8,9,A,B,C,D,E,F,10,11,12,13,14,15\n", &r), 0);
    EXPECT_EQ(r.command_code, 0xCA);
    EXPECT_EQ(r.raw_items[0], 0xCAu); // only the low 8 bits of item 0 count
    EXPECT_EQ(r.item1, 1u);
    EXPECT_EQ(r.item2, 2u);
    EXPECT_EQ(r.item3_high, 0x1234);
    EXPECT_EQ(r.item3_low, 0x5678);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(r.items4_10[i], static_cast<uint32_t>(4 + i));
    EXPECT_EQ(r.raw_items[11], 0xBu); // item 11 only in the raw items
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.items12_21[i], static_cast<uint32_t>(12 + i));
    EXPECT_EQ(r.raw_items[21], 0x15u);
}

TEST(InlineGrammar, ItemCharacters)
{
    cmdtest::init_library();
    const struct {
        const char *text;
        uint32_t item1;
    } cases[] = {
        {"8F,'ab'\n", 0x4142},           // upper-cased, 8 bits each
        {"8F,'abcde'\n", 0x42434445},    // the last four count
        {"8F,'a,5\n", 0x41},             // a "," ends the quoted item
        {"8F,g\n", 0x67},                // any other character adds its code as a digit
        {"8F,1G\n", 0x1 * 16 + 0x67},    // lower-cased
        {"8F,123456789\n", 0x23456789},  // the last 8 digits count
        {"8F,ff\n", 0xFF},
        {"8F,5", 5},                     // no newline: the text ends at its NUL
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        T_ZUB_INLINE_CMD r;
        std::memset(&r, 0, sizeof r);
        ASSERT_EQ(zub_inline_str_to_struct(c.text, &r), 0);
        EXPECT_EQ(r.item1, c.item1);
    }
}

TEST(InlineGrammar, BoundsOfAText)
{
    cmdtest::init_library();
    std::string twenty_two = "CA";
    for (int i = 1; i < 22; ++i)
        twenty_two += "," + std::to_string(i);
    const std::string twenty_three = twenty_two + ",16";
    T_ZUB_INLINE_CMD r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(zub_inline_str_to_struct((twenty_two + "\n").c_str(), &r), 0);
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(zub_inline_str_to_struct((twenty_three + "\n").c_str(), &r), ERROR_PARSING_INLINES_CMD);
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(zub_inline_str_to_struct("CA,1,\x1b\n", &r), TERMINATE_REQUEST);
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(zub_inline_str_to_struct("CA,'\x1b'\n", &r), TERMINATE_REQUEST);
    EXPECT_EQ(zub_inline_str_to_struct(nullptr, &r), ZUB_NULL_PARMS);
}

TEST(InlineResultNames, NameAndNewlineOrUnknown)
{
    cmdtest::init_library();
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {0, "NO_INLINES_ERROR\n"},           {-1, "TERMINATE_REQUEST\n"},
        {-7, "INLINE_TIMEOUT_ERROR\n"},      {-17, "ERROR_PARSING_INLINES_CMD\n"},
        {-20, "NONZERO_ORDER17_HDR_RC\n"},   {-38, "SYNCIERR_TXCDB_ERR\n"},
        {-46, "SYNCIERR_LONG_GOT_BAD_PARMS\n"}, {-11, "unknown return code\n"},
        {-32, "unknown return code\n"},      {-47, "unknown return code\n"},
    };
    for (const auto &c : cases) {
        char buf[100];
        std::memset(buf, 'x', sizeof buf);
        ASSERT_EQ(zubperrInlines(c.code, buf), 0);
        EXPECT_STREQ(buf, c.text) << c.code;
    }
}

} // namespace
