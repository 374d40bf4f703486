// Token and value tools of the output parsers: the cursor, the number, size
// and date converters, unique ids, yes/no and the labelled-line readers.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zub/zub_cil.h"

namespace {

struct MemStream {
    std::string bytes;
    FILE *f;
    explicit MemStream(const std::string &t) : bytes(t) { f = fmemopen(&bytes[0], bytes.size(), "r"); }
    ~MemStream() { std::fclose(f); }
};

// strtoull as the oracle of the 32-bit reader: its low 32 bits.
uint32_t low32(const char *text) { return static_cast<uint32_t>(std::strtoull(text, nullptr, 10)); }

} // namespace

TEST(CilTok, CursorWalksTokens)
{
    char line[] = "State: Bound  x\ty";
    char *cur = line;
    ASSERT_EQ(cilStrStr(nullptr, &cur), 0);
    EXPECT_STREQ(line, "State:");
    EXPECT_STREQ(cur, "Bound  x\ty");
    char *second = cur;
    cilStrStr(nullptr, &cur);
    EXPECT_STREQ(second, "Bound");
    // Standing on a blank: an empty token, the cursor one further.
    char *third = cur;
    cilStrStr(nullptr, &cur);
    EXPECT_STREQ(third, "");
    EXPECT_STREQ(cur, "x\ty");
    // A tab ends the token but is left in place.
    cilStrStr(nullptr, &cur);
    EXPECT_STREQ(cur, "\ty");
}

TEST(CilTok, LabelsAndKeywords)
{
    char a[] = "Capacity:   274845";
    EXPECT_STREQ(cilAdvanceToDataToken(a), "274845");
    char b[] = "Name:   ";
    EXPECT_EQ(cilAdvanceToDataToken(b), nullptr);
    char c[] = "no colon";
    EXPECT_EQ(cilAdvanceToDataToken(c), nullptr);

    char line[] = "Bus 0 Enclosure 3 Disk 7";
    char *cur = line;
    EXPECT_EQ(cilStrEat(nullptr, &cur, "Enclosure"), 0);
    EXPECT_STREQ(cur, "3 Disk 7");
    char *before = cur;
    EXPECT_EQ(cilStrEat(nullptr, &cur, "Slot"), -16000);
    EXPECT_EQ(cur, before);
    EXPECT_STREQ(cilFindSubstring("LOGICAL UNIT NUMBER 5", "UNIT"), "UNIT NUMBER 5");
    EXPECT_EQ(cilFindSubstring("abc", "B"), nullptr);
}

TEST(CilTok, Int32ReaderKeepsLowBits)
{
    const char *cases[] = {"0", "007", "4294967295", "4294967296", "18446744073709551615", "-1", "12abc"};
    for (const char *text : cases) {
        std::string copy = std::string(text) + " next";
        char *cur = &copy[0];
        uint32_t v = 99;
        EXPECT_EQ(cilStrInt(nullptr, &cur, &v), 0) << text;
        EXPECT_EQ(v, low32(text)) << text;
        EXPECT_STREQ(cur, "next");
    }
    char notnum[] = "abc";
    char *cur = notnum;
    uint32_t v = 99;
    EXPECT_EQ(cilStrInt(nullptr, &cur, &v), 0);
    EXPECT_EQ(v, 0u);

    char big[] = "18446744073709551616";
    cur = big;
    v = 5;
    int err = 0;
    EXPECT_EQ(getUint32FromString(nullptr, &cur, &v, &err), -16000);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(v, 5u);
    char ok[] = "12";
    cur = ok;
    EXPECT_EQ(getUint32FromString(nullptr, &cur, &v, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(v, 12u);
}

TEST(CilTok, Int64Reader)
{
    const uint64_t preset = 0x7FFFFFFFFFFFFFFFull;
    struct {
        const char *text;
        int rc;
    } cases[] = {
        {"0", 0}, {"1", 0}, {"18446744073709551615", 0}, {"18446744073709551616", -16000},
        {"99999999999999999999", -16000}, {"007", -16000}, {"", -16000}, {"12x", -16000}, {"-1", -16000},
    };
    for (const auto &c : cases) {
        std::string copy = c.text;
        char *cur = &copy[0];
        uint64_t v = 1;
        EXPECT_EQ(cilStrLL(nullptr, &cur, &v), c.rc) << c.text;
        if (c.rc == 0) {
            errno = 0;
            EXPECT_EQ(v, std::strtoull(c.text, nullptr, 10)) << c.text;
            EXPECT_EQ(errno, 0);
        } else {
            EXPECT_EQ(v, preset) << c.text;
        }
    }
}

TEST(CilTok, PercentAndBlocks)
{
    struct {
        const char *text;
        int rc;
        uint32_t v;
    } pct[] = {{"99.9", 0, 99}, {"42", 0, 42}, {"0.5", 0, 0}, {"4294967295.0", 0, 4294967295u},
               {"4294967296.0", -16037, 7}, {"-3.5", -16037, 7}};
    for (const auto &c : pct) {
        std::string copy = c.text;
        uint32_t v = 7;
        EXPECT_EQ(cilStrPercent(nullptr, &copy[0], &v), c.rc) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
    }

    struct {
        const char *text;
        int kind, rc;
        uint64_t v;
    } blk[] = {
        {"1024", 0, 0, 2},
        {"1023", 0, 0, 1},
        {"1.5", 3, 0, 3145728},
        {"N/A", 1, 0, UINT64_MAX},
        {"7", 1, 0, 7},
        {"3", 2, 0, 6144},
        {"2", 3, 0, 4194304},
        {"512.0", 0, 0, 1},
        {"9007199254740993", 2, -16037, 11},     // above 2^64 / 2048
        {"8796093022208", 3, -16037, 11},        // 2^43 GB = 2^64 blocks
        {"8796093022207", 3, 0, 18446744073707454464ull}, // 2^64 - 2^21
        {"18446744073709551616.0", 1, -16037, 11},
        {"-1.5", 2, -16037, 11},
        {"12a", 1, -112, 0},
        {"123456789012345678901", 1, -115, 0},
    };
    for (const auto &c : blk) {
        uint64_t v = 11;
        EXPECT_EQ(cilStrBytesToBlocks(nullptr, c.text, c.kind, &v), c.rc) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
    }
}

TEST(CilTok, TimeIsLocal)
{
    const char *old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    struct {
        const char *tz;
        int64_t expected;
    } zones[] = {
        {"UTC0", 1262303999},       // 2009-12-31 23:59:59 UTC
        {"EST5", 1262303999 + 18000},
        {"JST-9", 1262303999 - 32400},
    };
    for (const auto &z : zones) {
        setenv("TZ", z.tz, 1);
        tzset();
        int64_t t = 0;
        EXPECT_EQ(cilStrTime("12/31/09 23:59:59", &t), 0);
        EXPECT_EQ(t, z.expected) << z.tz;
    }
    int64_t t = 5;
    EXPECT_EQ(cilStrTime("12/31/09 23:59", &t), -16027);
    EXPECT_EQ(cilStrTime("yesterday", &t), -16027);
    EXPECT_EQ(t, 5);
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CilTok, DigitTests)
{
    struct {
        const char *text;
        int number, whole;
    } cases[] = {{"", 0, 0}, {"0", 0, 1}, {"10", 0, 1}, {"01", 0, 0}, {"1a", -1, 0}, {" 1", -1, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(cilIsNumber(nullptr, c.text), c.number) << c.text;
        EXPECT_EQ(cilIsWholeDecimalStr(c.text), c.whole) << c.text;
    }
    EXPECT_EQ(cilIsWholeDecimalStr(nullptr), 0);
}

TEST(CilTok, UniqueIds)
{
    const uint8_t bytes[16] = {0x60, 0x06, 0x01, 0xab, 0xcd, 0xef, 0, 1, 2, 3, 4, 5, 6, 7, 0xfe, 0xff};
    char text[64];
    cilUIDStr(nullptr, bytes, text);
    EXPECT_STREQ(text, "60:06:01:AB:CD:EF:00:01:02:03:04:05:06:07:FE:FF");
    cilShortUIDStr(nullptr, bytes, text);
    EXPECT_STREQ(text, "60:06:01:AB:CD:EF:00:01");
    cilUIDnStr(nullptr, bytes, text, 0);
    EXPECT_STREQ(text, "60");
    cilUIDnStr(nullptr, bytes, text, 3);
    EXPECT_STREQ(text, "60:06:01");

    uint8_t out[16] = {};
    EXPECT_EQ(cilStrUID(nullptr, "60:06:01:AB:CD:EF:00:01:02:03:04:05:06:07:FE:FF", out, 16), 0);
    EXPECT_EQ(std::memcmp(out, bytes, 16), 0);
    uint8_t part[4] = {9, 9, 9, 9};
    EXPECT_EQ(cilStrUID(nullptr, "ab:cd", part, 4), 0); // stops after the pair without ':'
    EXPECT_EQ(part[0], 0xab);
    EXPECT_EQ(part[1], 0xcd);
    EXPECT_EQ(part[2], 9);
    EXPECT_EQ(cilStrUID(nullptr, "zz:00", part, 4), -16000);
    EXPECT_EQ(cilStrUID(nullptr, "zz", part, 0), 0);
}

TEST(CilTok, Words)
{
    struct {
        const char *in;
        int rc, flag;
        const char *after;
    } cases[] = {{"yes", 0, 1, "YES"}, {"No", 0, 0, "NO"}, {"Y", -16004, 7, "Y"}, {"yes ", -16004, 7, "YES "}};
    for (const auto &c : cases) {
        std::string copy = c.in;
        int flag = 7;
        EXPECT_EQ(cilGetYesOrNo(nullptr, &copy[0], &flag), c.rc) << c.in;
        EXPECT_EQ(flag, c.flag) << c.in;
        EXPECT_EQ(copy, c.after);
    }
    int flag = 0;
    EXPECT_EQ(cilGetYesOrNo(nullptr, nullptr, &flag), -16004);
    EXPECT_EQ(cilUpCase(nullptr, nullptr), -16004);
}

TEST(CilTok, LabelledLines)
{
    MemStream s("Name: LUN 7\r\nCapacity: 1234\nState: Faulted\nNo label here\n"
                "Bus 1 Enclosure 2 Disk 3\nEnclosure 4 Disk 5\nDisk 6\n");
    char text[ZUB_CIL_LINE_MAX];
    ASSERT_EQ(cilLnStr(nullptr, s.f, "Name:", text, sizeof text), 0);
    EXPECT_STREQ(text, "LUN 7");
    uint32_t cap = 0;
    ASSERT_EQ(cilLnInt(nullptr, s.f, "Capacity:", &cap), 0);
    EXPECT_EQ(cap, 1234u);
    int32_t code = 9;
    ASSERT_EQ(cilLnEnum(nullptr, s.f, "State:", &code, cilStrLunState), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(cilLnStr(nullptr, s.f, "Name:", text, sizeof text), -16000);
    uint32_t bus = 9, enc = 9, disk = 9;
    ASSERT_EQ(cilReadDisk(nullptr, s.f, &bus, &enc, &disk), 0);
    EXPECT_EQ(bus, 1u);
    EXPECT_EQ(enc, 2u);
    EXPECT_EQ(disk, 3u);
    ASSERT_EQ(cilReadDisk(nullptr, s.f, &bus, &enc, &disk), 0);
    EXPECT_EQ(bus, 0u);
    EXPECT_EQ(enc, 4u);
    EXPECT_EQ(disk, 5u);
    EXPECT_EQ(cilReadDisk(nullptr, s.f, &bus, &enc, &disk), -16000);
    EXPECT_EQ(cilLnStr(nullptr, s.f, "Name:", text, sizeof text), -16000); // at the end

    MemStream small("Name: abcdef\n");
    char four[4];
    ASSERT_EQ(cilLnStr(nullptr, small.f, "Name:", four, sizeof four), 0);
    EXPECT_STREQ(four, "abc");
}
