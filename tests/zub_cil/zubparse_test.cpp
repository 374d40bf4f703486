// The line readers: packing, whole lines of any length from a stream,
// in-memory texts, the fixed-buffer readers and the growing array.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil.h"

namespace {

// A stream over a copy of text (fmemopen keeps the bytes it is given).
struct MemStream {
    std::string bytes;
    FILE *f;
    explicit MemStream(const std::string &t) : bytes(t) { f = fmemopen(&bytes[0], bytes.size(), "r"); }
    ~MemStream() { std::fclose(f); }
};

struct Grow {
    char *line = static_cast<char *>(std::calloc(2048, 1));
    int size = 2048;
    ~Grow() { std::free(line); }
};

} // namespace

TEST(CilPack, Rules)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"  \t \t ", ""},
        {"LOGICAL UNIT NUMBER 5\r\n", "LOGICAL UNIT NUMBER 5"},
        {"\tState:\t\t  Bound  \n", "State: Bound"},
        {"a  b\tc", "a b c"},
        {"trailing \r", "trailing"},
        {"x\r\ny", "x"},
        {"", ""},
    };
    for (const auto &c : cases) {
        std::string a = c.in, b = c.in;
        EXPECT_EQ(0, cilPackLine(&a[0]));
        EXPECT_STREQ(c.out, a.c_str()) << c.in;
        EXPECT_EQ(0, cilPackLineEx(&b[0]));
        EXPECT_STREQ(c.out, b.c_str()) << c.in;
        // The rest of the input is cleared.
        for (size_t i = std::strlen(c.out); i < a.size(); ++i)
            EXPECT_EQ('\0', a[i]);
    }
}

TEST(CilReader, StreamLines)
{
    std::string long_line(25000, 'x');
    MemStream s("\t first \t line \r\n \t \n" + long_line + "\n" + "last");
    Grow g;
    int end = -1;
    struct {
        std::string line;
        int end;
    } expect[] = {{"first line", 0}, {"", 0}, {long_line, 0}, {"last", 1}};
    for (const auto &e : expect) {
        ASSERT_EQ(0, cilGetPackedLineFromStrOrFileDyn2(nullptr, nullptr, s.f, &g.line, &g.size, &end, 0));
        EXPECT_EQ(e.line, g.line);
        EXPECT_EQ(e.end, end);
    }
    // The long line with its newline grew the buffer to exactly what it needed.
    EXPECT_EQ(25002, g.size);
    ASSERT_EQ(0, cilGetPackedLineFromStrOrFileDyn2(nullptr, nullptr, s.f, &g.line, &g.size, &end, 0));
    EXPECT_STREQ("", g.line);
    EXPECT_EQ(1, end);
}

TEST(CilReader, LongLastLineSizesTheBuffer)
{
    // The second text fills its second piece exactly: its end shows only on
    // a third read, and the line must still come out packed.
    struct {
        std::string text;
        size_t length;
        int size;
    } cases[] = {{std::string(25000, 'y'), 25000, 25001}, {"  " + std::string(20476, 'y'), 20476, 20479}};
    for (const auto &c : cases) {
        MemStream s(c.text);
        Grow g;
        int end = 0;
        ASSERT_EQ(0, cilGetPackedLineFromFileDyn2(nullptr, s.f, &g.line, &g.size, &end));
        EXPECT_EQ(c.length, std::strlen(g.line));
        EXPECT_EQ('y', g.line[0]);
        EXPECT_EQ(c.size, g.size);
        EXPECT_EQ(1, end);
    }
}

TEST(CilReader, TextLines)
{
    std::string text = "  a\tb \r\nsecond\nno newline";
    char *cursor = &text[0];
    Grow g;
    int end = -1;
    struct {
        const char *line;
        int end;
    } expect[] = {{"a b", 0}, {"second", 0}, {"no newline", 1}, {"", 1}};
    for (const auto &e : expect) {
        ASSERT_EQ(0, cilGetPackedLineFromStrOrFileDyn2(nullptr, &cursor, nullptr, &g.line, &g.size, &end, 1));
        EXPECT_STREQ(e.line, g.line);
        EXPECT_EQ(e.end, end);
    }
}

TEST(CilReader, MissingSourceAndReadError)
{
    Grow g;
    int end = 0;
    EXPECT_EQ(-16015, cilGetPackedLineFromStrOrFileDyn2(nullptr, nullptr, nullptr, &g.line, &g.size, &end, 1));
    EXPECT_EQ(-16015, cilGetPackedLineFromStrOrFileDyn2(nullptr, nullptr, nullptr, &g.line, &g.size, &end, 0));
    char buf[64];
    EXPECT_EQ(-16015, cilGetPackedLineFromStringOrFile(nullptr, nullptr, nullptr, buf, sizeof buf, &end, 1));
    EXPECT_EQ(-16015, cilGetPackedLineFromStringOrFile(nullptr, nullptr, nullptr, buf, sizeof buf, &end, 0));

    // Reading a directory fails with EISDIR on its first read.
    FILE *dir = std::fopen("/", "r");
    ASSERT_NE(nullptr, dir);
    EXPECT_EQ(-16000, cilGetPackedLineFromStrOrFileDyn2(nullptr, nullptr, dir, &g.line, &g.size, &end, 0));
    std::fclose(dir);
}

TEST(CilReader, FixedBuffers)
{
    // A stream line longer than one piece arrives in two reads.
    MemStream s(std::string(10239, 'a') + "bb\n  c  d\n");
    char buf[ZUB_CIL_LINE_MAX];
    int end = 0;
    ASSERT_EQ(0, cilGetPackedLine(nullptr, s.f, buf, sizeof buf, &end));
    EXPECT_EQ(std::string(10239, 'a'), buf);
    ASSERT_EQ(0, cilGetPackedLine(nullptr, s.f, buf, sizeof buf, &end));
    EXPECT_STREQ("bb", buf);
    ASSERT_EQ(0, cilGetUnpackedLine(nullptr, s.f, buf, sizeof buf, &end));
    EXPECT_STREQ("  c  d\n", buf);
    ASSERT_EQ(0, cilGetPackedLine(nullptr, s.f, buf, sizeof buf, &end));
    EXPECT_EQ(1, end);

    // In memory an overlong line is cut and its rest skipped; an overlong
    // last line is taken in pieces.
    std::string text = std::string(12000, 'x') + "\nnext\n" + std::string(10300, 'z');
    char *cursor = &text[0];
    struct {
        std::string line;
        int end;
    } expect[] = {{std::string(10239, 'x'), 0}, {"next", 0}, {std::string(10239, 'z'), 0}, {std::string(61, 'z'), 0}, {"", 1}};
    for (const auto &e : expect) {
        ASSERT_EQ(0, cilGetPackedLineFromString(nullptr, &cursor, buf, sizeof buf, &end));
        EXPECT_EQ(e.line, buf);
        EXPECT_EQ(e.end, end);
    }
    // A small buffer keeps its terminator.
    std::string small = "abcdefgh\n";
    cursor = &small[0];
    char tiny[4];
    ASSERT_EQ(0, cilGetPackedLineFromString(nullptr, &cursor, tiny, sizeof tiny, &end));
    EXPECT_STREQ("abc", tiny);
}

TEST(CilReader, OutTextsAndWholeOutput)
{
    MemStream s("  one  \n\ntwo");
    char *line = nullptr;
    int end = 0;
    ASSERT_EQ(0, _old_cilGetPackedLineFromStrOrFileDyn(nullptr, nullptr, s.f, &line, &end, 0));
    EXPECT_STREQ("one", line);
    ASSERT_EQ(0, _old_cilGetPackedLineFromStrOrFileDyn(nullptr, nullptr, s.f, &line, &end, 0));
    EXPECT_EQ(nullptr, line); // an empty line hands out nothing
    ASSERT_EQ(0, _old_cilGetPackedLineFromStrOrFileDyn(nullptr, nullptr, s.f, &line, &end, 0));
    EXPECT_STREQ("two", line);
    EXPECT_EQ(1, end);
    std::free(line);

    MemStream p(" a b \n");
    char *piece = nullptr;
    ASSERT_EQ(0, cilGetPackedLine_2(nullptr, p.f, &piece, &end));
    EXPECT_STREQ("a b", piece);
    std::free(piece);
    ASSERT_EQ(0, cilGetPackedLine_2(nullptr, p.f, &piece, &end));
    EXPECT_EQ(nullptr, piece);
    EXPECT_EQ(1, end);

    MemStream o("ab\r\ncd\nefgh");
    char out[8];
    EXPECT_EQ(0, cilGetOutput(nullptr, o.f, out, sizeof out));
    EXPECT_STREQ("ab  cd ", out);
}

TEST(CilRealloc, GrowsZeroFilledAndKeepsOnFailure)
{
    EXPECT_EQ(-16015, cilRealloc(nullptr, 0, 4, 4));
    void *a = nullptr;
    ASSERT_EQ(0, cilRealloc(&a, 0, 4, 4));
    static_cast<int *>(a)[3] = 7;
    ASSERT_EQ(0, cilRealloc(&a, 4, 1000, 4));
    const int *v = static_cast<int *>(a);
    EXPECT_EQ(7, v[3]);
    for (int i = 4; i < 1000; ++i)
        ASSERT_EQ(0, v[i]) << i;
    void *keep = a;
    EXPECT_EQ(-101, cilRealloc(&a, 1000, 0x7fffffff, 0x7fffffff));
    EXPECT_EQ(keep, a);
    ASSERT_EQ(0, cilRealloc(&a, 1000, 0, 4));
    std::free(a);
}
