// The runtime's own printf: %#s, %Nm, %*m, %+*m, the refused %n, and C conversions beside them.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace
{

// Formats through the dynamic string (the calls without compile-time format checks).
template <typename... A> std::string fmt(int *rc, const char *f, A... a)
{
    QEM_STRING s;
    qemStrInit(&s);
    *rc = qemSprintf(&s, f, a...);
    // The text is copied out before the free, because the pointer refers to storage that the
    // string manages.
    std::string out = qemStrText(&s);
    qemStrFree(&s);
    return out;
}

// Lower-case hex of n bytes with 32 bytes per line, written independently of the formatter.
std::string hexLines(const unsigned char *p, size_t n)
{
    // The expected block opens with a line end, as %+*m does.
    std::string out = "\n";
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        // Later line ends come before bytes 32, 64 and so on, so none follows the last byte: 32
        // bytes give one line end, 33 give two.
        if (i > 0 && i % 32 == 0)
            out += "\n";
        snprintf(two, sizeof(two), "%02x", p[i]);
        out += two;
    }
    return out;
}

TEST(StrFormat, XmlEscapedText)
{
    int rc;
    // Only the %#s argument is escaped. The angle brackets in the format and the names printed by
    // plain %s pass through unchanged.
    EXPECT_EQ(fmt(&rc, "<%s>%#s</%s>\n", "name", "a<b>&\"c'", "name"),
              "<name>a&lt;b&gt;&amp;&quot;c&apos;</name>\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(fmt(&rc, "[%#s]", "plain"), "[plain]");
    EXPECT_EQ(fmt(&rc, "[%#s]", ""), "[]");
}

TEST(StrFormat, HexBytes)
{
    const unsigned char b[] = {0x00, 0x01, 0xab, 0xff, 0x7f};
    int rc;
    // The number before m is the count of bytes to read, not a minimum field width, so the array
    // must hold at least that many.
    EXPECT_EQ(fmt(&rc, "%5m", b), "0001abff7f");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(fmt(&rc, "%*m|", 3, b), "0001ab|");
    // A count of 0 prints nothing but still consumes the pointer argument. Otherwise %d would pick
    // up the pointer instead of 7.
    EXPECT_EQ(fmt(&rc, "%*m|%d", 0, b, 7), "|7");
    // Seventy bytes make two full lines and a third of 6 bytes.
    unsigned char many[70];
    for (int i = 0; i < 70; ++i)
        many[i] = (unsigned char)(i * 37 + 11);
    // line end first, 32 bytes (64 digits) per line, none after the last
    std::string got = fmt(&rc, "<%+*m>", 70, many);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, "<" + hexLines(many, 70) + ">");
    EXPECT_EQ(got.size(), 2 + 3 + 140u); // brackets, three line ends, 140 digits
    EXPECT_EQ(fmt(&rc, "%+*m", 32, many), hexLines(many, 32));
    EXPECT_EQ(fmt(&rc, "%+*m", 33, many), hexLines(many, 33));
}

TEST(StrFormat, PlainPercentMIsTheErrnoText)
{
    int rc;
    // %m takes no argument and reads errno, so the value has to survive the qemStrInit call that
    // fmt makes before formatting.
    errno = ENOENT;
    EXPECT_EQ(fmt(&rc, "e: %m"), std::string("e: ") + strerror(ENOENT));
}

TEST(StrFormat, RefusedAndBrokenFormats)
{
    QEM_STRING s;
    qemStrInit(&s);
    qemStrcpy(&s, "kept");
    int n = 0;
    // A refused format has no partial effect: the "x" ahead of %n is not appended and n is not
    // written.
    EXPECT_EQ(qemSprintfA(&s, "x%n", &n), 700003908);
    EXPECT_STREQ(qemStrText(&s), "kept");
    EXPECT_EQ(n, 0);
    // These four are refused as well: a negative byte count, a null pointer with a non-zero count,
    // a lone percent sign and an unknown conversion letter.
    EXPECT_EQ(qemSprintf(&s, "%*m", -2, "ab"), 700003908);
    EXPECT_EQ(qemSprintf(&s, "%5m", (const void *)nullptr), 700003908);
    EXPECT_EQ(qemSprintf(&s, "%"), 700003908);
    EXPECT_EQ(qemSprintf(&s, "%k", 1), 700003908);
    qemStrFree(&s);
}

TEST(StrFormat, CConversionsMatchTheCLibrary)
{
    // Each row calls its lambda on the spot, so the table already holds finished strings when the
    // loop runs. The second column is literal text, so the test does not call the C library's
    // printf.
    struct {
        std::string ours;
        std::string theirs;
    } rows[] = {
        {[] {
             int r;
             return fmt(&r, "%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42);
         }(),
         "   42|42   |00042|+42| 42"},
        {[] {
             int r;
             return fmt(&r, "%x %X %#x %o %u", 255u, 255u, 255u, 8u, 4000000000u);
         }(),
         "ff FF 0xff 10 4000000000"},
        {[] {
             int r;
             // Each length modifier must read an argument of its own size, or the values after it
             // would go wrong too.
             return fmt(&r, "%ld %lld %llu %zu", -5L, -6LL, 7ULL, (size_t)8);
         }(),
         "-5 -6 7 8"},
        {[] {
             int r;
             // The values are cut to the narrower type: 300 - 256 = 44, 70000 - 65536 = 4464 and
             // 257 - 256 = 1.
             return fmt(&r, "%hhd %hd %hhu", 300, 70000, 257);
         }(),
         "44 4464 1"},
        {[] {
             int r;
             // Precision cuts before width pads: "xyz" becomes "xy", then is right-aligned in 8
             // columns. A null pointer for %s prints "(null)" here, whereas %5m refuses one.
             return fmt(&r, "%.3s|%8.2s|%-4s|%s", "abcdef", "xyz", "a", (const char *)nullptr);
         }(),
         "abc|      xy|a   |(null)"},
        {[] {
             int r;
             // Each star takes an int ahead of the value it formats, so the arguments pair up as
             // (4, 1), (4, 2) and (2, 3.14159).
             return fmt(&r, "%*d|%-*d|%.*f", 4, 1, 4, 2, 2, 3.14159);
         }(),
         "   1|2   |3.14"},
        {[] {
             int r;
             return fmt(&r, "%c%c %% %e %g", 'o', 'k', 1500.0, 0.5);
         }(),
         "ok % 1.500000e+03 0.5"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.ours, r.theirs);
}

TEST(StrFormat, TraceAndBoundedCallsUseTheSameEngine)
{
    char b[32];
    // Success is 0, not the number of characters written as with snprintf.
    EXPECT_EQ(qemSprintf_c(b, sizeof(b), "%s=%d", "n", 5), 0);
    EXPECT_STREQ(b, "n=5");
}

} // namespace
