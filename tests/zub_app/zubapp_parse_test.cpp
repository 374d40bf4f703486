// Value tables and output parsers of the appliance CLI: lookups both ways,
// the token cursor, number, size, time and id converters, line packing and
// the readers over a stream and over text held in memory.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "oracle.h"
#include "zub/zub_app.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

struct MemStream {
    std::string bytes;
    FILE *f;
    explicit MemStream(const std::string &t) : bytes(t) { f = fmemopen(&bytes[0], bytes.size(), "r"); }
    ~MemStream() { std::fclose(f); }
};

int32_t rows_before_end(const T_ZUB_ENUM_TEXT *t)
{
    int32_t n = 0;
    while (t[n].key != ZUB_CIL_ENUM_END)
        ++n;
    return n;
}

} // namespace

TEST(FilTables, ShapeAndEndRows)
{
    struct {
        const T_ZUB_ENUM_TEXT *table;
        const char *name;
        int rows;
    } cases[] = {
        {filStrVolState, "filStrVolState", 7},        {filStrSEPhysicalState, "filStrSEPhysicalState", 17},
        {filStrSp0, "filStrSp0", 4},                  {filStrMirrorImageSyncRate, "filStrMirrorImageSyncRate", 8},
        {filStrEnaDis, "filStrEnaDis", 6},            {filStrSoftwareOperation, "filStrSoftwareOperation", 9},
        {filStrSEInfoArrayType, "filStrSEInfoArrayType", 3}, {filStrCloneState, "filStrCloneState", 7},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rows_before_end(c.table), c.rows) << c.name;
        EXPECT_STREQ(c.table[c.rows].text, c.name);
    }
    // Label tables end with an empty text keyed by the number of labels.
    struct {
        const T_ZUB_ENUM_LABEL *table;
        int labels;
        const char *last;
    } labels[] = {{filStrMigrationListParse, 8, "Time Remaining"},
                  {filStrCloneListFeatureParse, 11, "AvailableVols"},
                  {filStrCloneListGroupParse, 22, "IsFractured"},
                  {filStrCloneListParse, 14, "CloneVolWWNs"},
                  {filStrMetavolGetInfoParse, 7, "Maximum Number of Vols per Component"},
                  {filStrMetavolListParse, 15, "RAID Type"}};
    for (const auto &l : labels) {
        for (int i = 0; i < l.labels; ++i)
            EXPECT_EQ(l.table[i].key, i);
        EXPECT_STREQ(l.table[l.labels - 1].text, l.last);
        EXPECT_EQ(l.table[l.labels].key, l.labels);
        EXPECT_STREQ(l.table[l.labels].text, "");
    }
}

TEST(FilTables, KeyToText)
{
    struct {
        const char *(*fn)(int32_t);
        int32_t key;
        const char *text; // null: no row
    } cases[] = {
        {ZUB_LOMXStringMirrorSyncRate, 2, "medium"},  // first of two rows
        {ZUB_LOMXStringMirrorSyncRate, 6, nullptr},
        {ZUB_LOMXStringState, 2, "Disabled"},
        {ZUB_LOMXStringMirrorRecovery, 1, "Automatic"},
        {ZUB_LOMXStringSpIdent, 3, "SP B"},
        {ZUB_LOMXStringSpIdentLetterOnly, 2, "A"},
        {ZUB_LOMXStringSoftwareStatus, 3, "Missing tag on NDU request"},
        {ZUB_LOMXStringSoftwareStatus, 90, "Other"},
        {ZUB_LOMXStringCloneState, 5, "Reverse-Out-Of-Sync"},
        {ZUB_LOMXStringVolState, 0, nullptr},
        {ZUB_LOMXStringYesNoNotAvailable, 2, "Not Available"},
        {ZUB_LOMXStringLowerCaseYesNo, 1, "yes"},
        {ZUB_LOMXStringMetaVolState, 4, "Unknown"},
        {ZUB_LOMXStringSEPhysicalState, 15, "Unreachable"},
        // The end row's key is no key of the table.
        {ZUB_LOMXStringYesNo, ZUB_CIL_ENUM_END, nullptr},
    };
    for (const auto &c : cases) {
        const char *got = c.fn(c.key);
        if (c.text == nullptr)
            EXPECT_EQ(got, nullptr) << c.key;
        else
            EXPECT_STREQ(got, c.text) << c.key;
    }
}

TEST(FilTables, TextToKey)
{
    inqsupport::Capture cap(ZUB_TRACE_DEBUG1);
    EXPECT_EQ(filStrEnum(nullptr, "SP A is here", filStrSp0), 2);
    EXPECT_EQ(filStrEnum(nullptr, "Storage", filStrSp0), 1);
    EXPECT_NE(cap.text().find("Value 'Storage' not found in enum 'filStrSp0'; reverting to OTHER"),
              std::string::npos);
    EXPECT_EQ(filStrEnum(nullptr, "Lost", filStrSEPhysicalState), 15);
    EXPECT_EQ(filStrEnum(nullptr, nullptr, filStrSp0), ZUB_CIL_ENUM_END);
    EXPECT_EQ(filStrEnum(nullptr, "DISABLED", filStrEnaDis), 2);

    EXPECT_EQ(filEnumValueFromString(nullptr, "State: Faulted (Removed)", filStrSEPhysicalState), 8);
    EXPECT_EQ(filEnumValueFromString(nullptr, "state is Medium", filStrMirrorImageSyncRate), 2);
    EXPECT_EQ(filEnumValueFromString(nullptr, "nothing", filStrYesNo), ZUB_CIL_ENUM_END);
    EXPECT_NE(cap.text().find("Unrecognized enumeration 'nothing', in 'filStrYesNo'; failing"), std::string::npos);
    EXPECT_EQ(filEnumValueFromString(nullptr, nullptr, filStrYesNo), ZUB_CIL_ENUM_END);
}

TEST(FilTok, CursorKeywordsAndDataTokens)
{
    char line[] = "Name:\tvol1 rest";
    char *cur = line;
    filStrStr(nullptr, &cur);
    EXPECT_STREQ(line, "Name:");
    EXPECT_STREQ(cur, "vol1 rest");
    char *tok = cur;
    filStrStr(nullptr, &cur);
    EXPECT_STREQ(tok, "vol1");
    tok = cur;
    filStrStr(nullptr, &cur);
    EXPECT_STREQ(tok, "rest");
    EXPECT_EQ(*cur, '\0'); // stays on the terminator, never past it
    filStrStr(nullptr, &cur);
    EXPECT_EQ(*cur, '\0');

    char bus[] = "Bus 0 Enclosure 3";
    cur = bus;
    EXPECT_EQ(filStrEat(nullptr, &cur, "Enclosure"), 0);
    EXPECT_STREQ(cur, "3");
    EXPECT_EQ(filStrEat(nullptr, &cur, "Disk"), -18000);

    char a[] = "Label:   ";
    EXPECT_EQ(filAdvanceToDataToken(a), nullptr);
    char b[] = "Label: word: more";
    EXPECT_STREQ(filAdvanceToDataToken(b), "word: more");
    char c[] = "A:  : value";
    EXPECT_STREQ(filAdvanceToDataToken(c), "value");
    EXPECT_EQ(filAdvanceToDataToken(nullptr), nullptr);

    EXPECT_STREQ(filFindSubstring("abcabc", "ca"), "cabc");
    EXPECT_EQ(filFindSubstring("abc", "x"), nullptr);
}

TEST(FilTok, IntegersAgainstStrtoull)
{
    const char *cases[] = {"0", "42", "4294967295", "4294967296", "18446744073709551615", "12abc", "abc", ""};
    for (const char *text : cases) {
        std::string buf(text);
        char *cur = &buf[0];
        uint32_t v = 7;
        ASSERT_EQ(filStrInt(nullptr, &cur, &v), 0) << text;
        EXPECT_EQ(v, static_cast<uint32_t>(std::strtoull(text, nullptr, 10))) << text;
    }
    char big[] = "18446744073709551616";
    char *cur = big;
    uint32_t v = 0;
    EXPECT_EQ(filStrInt(nullptr, &cur, &v), -18000);

    struct {
        const char *text;
        int rc;
    } ll[] = {{"0", 0},  {"18446744073709551615", 0}, {"123456789012", 0}, {"007", -18000}, {"", -18000},
              {"12a", -18000}, {"18446744073709551616", -18000}, {"99999999999999999999", -18000}};
    for (const auto &c : ll) {
        std::string buf(c.text);
        char *p = &buf[0];
        uint64_t got = 0;
        EXPECT_EQ(filStrLL(nullptr, &p, &got), c.rc) << c.text;
        uint64_t want = c.rc == 0 ? std::strtoull(c.text, nullptr, 10) : 0x7FFFFFFFFFFFFFFFull;
        EXPECT_EQ(got, want) << c.text;
    }
}

TEST(FilTok, PercentAndBlocks)
{
    char p1[] = "57.9";
    uint32_t pct = 0;
    EXPECT_EQ(filStrPercent(nullptr, p1, &pct), 0);
    EXPECT_EQ(pct, 57u);
    char p2[] = "80";
    EXPECT_EQ(filStrPercent(nullptr, p2, &pct), 0);
    EXPECT_EQ(pct, 80u);
    char p3[] = "4294967296.5";
    EXPECT_EQ(filStrPercent(nullptr, p3, &pct), -18037);

    struct {
        const char *text;
        int unit;
        int rc;
        uint64_t blocks;
    } cases[] = {
        {"1.5", 3, 0, 3145728},
        {"1024", 0, 0, 2},
        {"1023", 0, 0, 1},
        {"10", 1, 0, 10},
        {"3", 2, 0, 6144},
        {"2", 3, 0, 4194304},
        {"1024.0", 0, 0, 2},
        {"N/A", 3, 0, UINT64_MAX},
        {"8796093022208", 3, -18037, 0},          // 2^43 GB = 2^64 blocks
        {"8796093022208.0", 3, -18037, 0},        // 2^64 itself refused
        {"8796093022207.5", 3, 0, 18446744073708503040ull}, // 2^64 - 2^20
    };
    for (const auto &c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(filStrBytesToBlocks(nullptr, c.text, c.unit, &v), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(v, c.blocks) << c.text;
        }
    }
}

TEST(FilTok, TimeAgainstPythonMktime)
{
    ASSERT_TRUE(inqsupport::have_tool("python3")) << "python3 is the oracle here; scripts/setup installs it";
    const char *old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    time_t now = std::time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    struct {
        const char *text;
        int y, mo, d, h, mi, s;
    } cases[] = {{"12/31/09 23:59:58", 2009, 12, 31, 23, 59, 58}, {"7/4/21 12:00:00", 2021, 7, 4, 12, 0, 0}};
    for (const auto &c : cases) {
        char cmd[256];
        std::snprintf(cmd, sizeof cmd,
                      "TZ=Europe/Berlin python3 -c 'import time; print(int(time.mktime((%d,%d,%d,%d,%d,%d,0,0,%d))))'",
                      c.y, c.mo, c.d, c.h, c.mi, c.s, lt.tm_isdst);
        std::string want = inqsupport::oracle_output(cmd);
        ASSERT_FALSE(want.empty());
        time_t t = 0;
        EXPECT_EQ(filStrTime(c.text, &t), 0);
        EXPECT_EQ(static_cast<long long>(t), std::atoll(want.c_str())) << c.text;
    }
    time_t t = 5;
    EXPECT_EQ(filStrTime("12/31/09 23:59", &t), -18027);
    EXPECT_EQ(filStrTime(nullptr, &t), -18027);
    EXPECT_EQ(t, 5);
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(FilTok, IdsDigitsAndYesNo)
{
    const uint8_t bytes[16] = {0x60, 0x06, 0x01, 0xab, 0xcd, 0xef, 0, 1, 2, 3, 4, 5, 6, 7, 0xfe, 0xff};
    char text[64];
    filUIDStr(nullptr, bytes, text);
    EXPECT_STREQ(text, "60:06:01:AB:CD:EF:00:01:02:03:04:05:06:07:FE:FF");
    filShortUIDStr(nullptr, bytes, text);
    EXPECT_STREQ(text, "60:06:01:AB:CD:EF:00:01");
    uint8_t back[16] = {};
    EXPECT_EQ(filStrUID(nullptr, "60:06:01:AB:CD:EF:00:01:02:03:04:05:06:07:FE:FF", back, 16), 0);
    EXPECT_EQ(std::memcmp(back, bytes, 16), 0);
    uint8_t few[4] = {9, 9, 9, 9};
    EXPECT_EQ(filStrUID(nullptr, "0A:0B", few, 4), 0); // stops at the last pair
    EXPECT_EQ(few[1], 0x0B);
    EXPECT_EQ(few[2], 9);
    EXPECT_EQ(filStrUID(nullptr, "zz", few, 4), -18000);
    EXPECT_EQ(filStrUID(nullptr, "zz", few, 0), 0);

    struct {
        const char *text;
        int number, whole;
    } digits[] = {{"", 0, 0}, {"0", 0, 1}, {"10", 0, 1}, {"01", 0, 0}, {"1a", -1, 0}, {" 1", -1, 0}};
    for (const auto &c : digits) {
        EXPECT_EQ(filIsNumber(nullptr, c.text), c.number) << c.text;
        EXPECT_EQ(filIsWholeDecimalStr(c.text), c.whole) << c.text;
    }
    EXPECT_EQ(filIsWholeDecimalStr(nullptr), 0);

    char yes[] = "yes";
    int32_t flag = 7;
    EXPECT_EQ(filGetYesOrNo(nullptr, yes, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(yes, "YES");
    char no[] = "No";
    EXPECT_EQ(filGetYesOrNo(nullptr, no, &flag), 0);
    EXPECT_EQ(flag, 0);
    char y[] = "Y";
    EXPECT_EQ(filGetYesOrNo(nullptr, y, &flag), -18004);
    EXPECT_EQ(filGetYesOrNo(nullptr, nullptr, &flag), -18004);
    EXPECT_EQ(filUpCase(nullptr, nullptr), -18004);
}

TEST(FilTok, ReallocZeroFillsGrowth)
{
    void *arr = nullptr;
    ASSERT_EQ(filRealloc(&arr, 0, 2, 48), 0);
    std::memset(arr, 0xAB, 96);
    ASSERT_EQ(filRealloc(&arr, 2, 3, 48), 0);
    const unsigned char *p = static_cast<const unsigned char *>(arr);
    EXPECT_EQ(p[0], 0xAB);
    EXPECT_EQ(p[95], 0xAB);
    for (int i = 96; i < 144; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(filRealloc(&arr, 3, 0, 48), 0);
    EXPECT_EQ(arr, nullptr);
    EXPECT_EQ(filRealloc(nullptr, 0, 1, 4), -18015);
}

TEST(FilLines, PackAndReaders)
{
    char line[] = "  one \ttwo  \r\n";
    filPackLine(line);
    EXPECT_STREQ(line, "one two");

    MemStream ms("  Signature For The SP:   12345  \nlast");
    char buf[ZUB_FIL_LINE_MAX];
    int end = 0;
    ASSERT_EQ(filGetPackedLine(nullptr, ms.f, buf, sizeof buf, &end), 0);
    EXPECT_STREQ(buf, "Signature For The SP: 12345");
    ASSERT_EQ(filGetPackedLine(nullptr, ms.f, buf, sizeof buf, &end), 0);
    EXPECT_EQ(end, 0);
    EXPECT_STREQ(buf, "last"); // a final line without a line end keeps its last character
    ASSERT_EQ(filGetPackedLine(nullptr, ms.f, buf, sizeof buf, &end), 0);
    EXPECT_EQ(end, 1);

    MemStream raw("a  b\r\n");
    char small[4];
    ASSERT_EQ(filGetUnpackedLine(nullptr, raw.f, small, sizeof small, &end), 0);
    EXPECT_STREQ(small, "a  "); // at most size - 1 characters

    std::string mem = "first  line\n\nthird";
    char *cursor = &mem[0];
    const char *want[] = {"first line", "", "third"};
    for (const char *w : want) {
        ASSERT_EQ(filGetPackedLineFromStringOrFile(nullptr, &cursor, nullptr, buf, sizeof buf, &end, 1), 0);
        EXPECT_EQ(end, 0);
        EXPECT_STREQ(buf, w);
    }
    ASSERT_EQ(filGetPackedLineFromString(nullptr, &cursor, buf, sizeof buf, &end), 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(filGetPackedLineFromStringOrFile(nullptr, nullptr, nullptr, buf, sizeof buf, &end, 1), -18015);
    EXPECT_EQ(filGetPackedLineFromStringOrFile(nullptr, &cursor, nullptr, buf, sizeof buf, &end, 0), -18015);
}

TEST(FilLines, OverlongMemoryLineIsCut)
{
    inqsupport::Capture cap(ZUB_TRACE_ERROR);
    std::string mem(1500, 'x');
    mem += "\nnext";
    char *cursor = &mem[0];
    char buf[2048];
    int end = 0;
    ASSERT_EQ(filGetPackedLineFromString(nullptr, &cursor, buf, sizeof buf, &end), 0);
    EXPECT_EQ(std::strlen(buf), 1023u);
    EXPECT_NE(cap.text().find("filGetPackedLineFromString(): ERROR:: Buffer Overrun: 1500. Please contact support."),
              std::string::npos);
    ASSERT_EQ(filGetPackedLineFromString(nullptr, &cursor, buf, sizeof buf, &end), 0);
    EXPECT_STREQ(buf, "next");
}

TEST(FilLines, LabelledLines)
{
    MemStream ms("Name: vol one\r\nCount:  17\nState: Disabled\nBus 1 Enclosure 2 Disk 3\n"
                 "Enclosure 4  Disk 5\nWrong: x\nState: ZZZ\n");
    char text[8];
    ASSERT_EQ(filLnStr(nullptr, ms.f, "Name:", text, sizeof text), 0);
    EXPECT_STREQ(text, "vol one");
    uint32_t n = 0;
    ASSERT_EQ(filLnInt(nullptr, ms.f, "Count:", &n), 0);
    EXPECT_EQ(n, 17u);
    int32_t state = 0;
    ASSERT_EQ(filLnEnum(nullptr, ms.f, "State:", &state, filStrEnaDis), 0);
    EXPECT_EQ(state, 2);
    uint32_t bus = 9, enc = 0, disk = 0;
    ASSERT_EQ(filReadDisk(nullptr, ms.f, &bus, &enc, &disk), 0);
    EXPECT_EQ(bus, 1u);
    EXPECT_EQ(enc, 2u);
    EXPECT_EQ(disk, 3u);
    ASSERT_EQ(filReadDisk(nullptr, ms.f, &bus, &enc, &disk), 0);
    EXPECT_EQ(bus, 0u);
    EXPECT_EQ(enc, 4u);
    EXPECT_EQ(disk, 5u);
    EXPECT_EQ(filLnStr(nullptr, ms.f, "Name:", text, sizeof text), -18000);
    // A word of no row: the table's last row, not a failure.
    ASSERT_EQ(filLnEnum(nullptr, ms.f, "State:", &state, filStrEnaDis), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(filLnStr(nullptr, ms.f, "Name:", text, sizeof text), -18000); // end of output
    EXPECT_EQ(filLnEat(nullptr, ms.f), 0);

    // The cut keeps room for the terminator.
    MemStream longer("Key: abcdefghij\n");
    char four[4];
    std::memset(four, 'Z', sizeof four);
    ASSERT_EQ(filLnStr(nullptr, longer.f, "Key:", four, sizeof four), 0);
    EXPECT_STREQ(four, "abc");

    MemStream all("one\r\ntwo\nthree\n");
    char out[10];
    ASSERT_EQ(filGetOutput(nullptr, all.f, out, sizeof out), 0);
    EXPECT_STREQ(out, "one  two ");
}
