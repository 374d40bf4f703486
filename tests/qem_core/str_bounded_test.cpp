// Bounded calls on fixed buffers: cut, pad, terminate, no-NUL flag, null arguments, size 0.
#include <stdarg.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace
{

constexpr int kOk = 0;
constexpr int kNull = 700003901;
constexpr int kSmall = 700003904;
constexpr int kFmt = 700003908;

// Runs op on a buffer of 8 bytes pre-filled with 'X' and returns all 8 bytes.
template <typename Op> std::string run8(Op op, int *rc, size_t size = 8)
{
    char buf[8];
    memset(buf, 'X', sizeof(buf));
    *rc = op(buf, size);
    return std::string(buf, sizeof(buf));
}

// The va_list entry without the compiler's format check.
int vcall(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = qemVSprintf_cf(buf, size, __FILE__, __LINE__, fmt, ap);
    va_end(ap);
    return rc;
}

std::string lastDetail()
{
    char t[200];
    iqemThrdGetErrInfo(nullptr, nullptr, t, sizeof(t));
    return t;
}

struct CopyCase {
    const char *name;
    const char *src;
    size_t size;
    int flags;
    int rc;
    std::string bytes; // all 8 bytes after the call
};

TEST(StrBounded, StrcpyTable)
{
    const CopyCase cases[] = {
        {"fits", "abc", 8, 0, kOk, std::string("abc\0XXXX", 8)},
        {"exact fit with NUL", "abcdefg", 8, 0, kOk, std::string("abcdefg\0", 8)},
        {"cut and terminated", "abcdefgh", 8, 0, kSmall, std::string("abcdefg\0", 8)},
        {"cut, no NUL flag", "abcdefghij", 8, QEM_STR_NONUL, kSmall, "abcdefgh"},
        {"cut to size 4", "abcdef", 4, 0, kSmall, std::string("abc\0XXXX", 8)},
        {"empty source", "", 8, 0, kOk, std::string("\0XXXXXXX", 8)},
        {"null source zero-fills", nullptr, 8, 0, kNull, std::string(8, '\0')},
        {"null source, size 3", nullptr, 3, 0, kNull, std::string("\0\0\0XXXXX", 8)},
        {"size 0", "abc", 0, 0, kSmall, "XXXXXXXX"},
    };
    for (const auto &c : cases) {
        int rc;
        std::string got =
            run8([&](char *b, size_t) { return qemStrcpy_cf(b, c.size, c.src, __FILE__, __LINE__, c.flags); },
                 &rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(got, c.bytes) << c.name;
    }
    EXPECT_EQ(qemStrcpy_cf(nullptr, 8, "a", __FILE__, __LINE__, 0), kNull);
    EXPECT_EQ(lastDetail(), "Null dst argument supplied");
}

TEST(StrBounded, FailuresAreRecordedWithTheirTexts)
{
    char b[4];
    EXPECT_EQ(qemStrcpy_cf(b, sizeof(b), "toolong", __FILE__, __LINE__, 0), kSmall);
    EXPECT_EQ(iqemThrdGetErrInfo(nullptr, nullptr, nullptr, 0), kSmall);
    EXPECT_EQ(lastDetail(), "Dest size is too small");
    EXPECT_EQ(qemStrcpy_cf(b, sizeof(b), nullptr, __FILE__, __LINE__, 0), kNull);
    EXPECT_EQ(lastDetail(), "Null src argument supplied");
}

struct NcpyCase {
    const char *name;
    const char *src;
    size_t size;
    size_t count;
    int flags;
    int rc;
    std::string bytes;
};

TEST(StrBounded, StrncpyTable)
{
    const NcpyCase cases[] = {
        // destination larger than the count: terminated, rest zero-filled
        {"count 3 of longer source", "abcdef", 8, 3, 0, kOk, std::string("abc\0\0\0\0\0", 8)},
        {"short source padded", "ab", 8, 10, 0, kOk, std::string("ab\0\0\0\0\0\0", 8)},
        // the copy fills the destination
        {"fills, last byte NUL", "abcdefg", 8, 8, 0, kOk, std::string("abcdefg\0", 8)},
        {"fills, cut", "abcdefgh", 8, 8, 0, kSmall, std::string("abcdefg\0", 8)},
        {"count above size, cut", "abcdefghij", 8, 100, 0, kSmall, std::string("abcdefg\0", 8)},
        {"no-NUL flag keeps the tag", "ABCD", 4, 4, QEM_STR_NONUL, kSmall, "ABCDXXXX"},
        {"no-NUL flag, short source", "AB", 4, 4, QEM_STR_NONUL, kOk, std::string("AB\0\0XXXX", 8)},
        {"count 0", "abc", 8, 0, 0, kOk, std::string(8, '\0')},
        {"null source", nullptr, 8, 3, 0, kNull, std::string(8, '\0')},
        {"size 0", "abc", 0, 3, 0, kSmall, "XXXXXXXX"},
    };
    for (const auto &c : cases) {
        int rc;
        std::string got = run8(
            [&](char *b, size_t) {
                return qemStrncpy_cf(b, c.size, c.src, c.count, __FILE__, __LINE__, c.flags);
            },
            &rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(got, c.bytes) << c.name;
    }
    EXPECT_EQ(qemStrncpy_cf(nullptr, 8, "a", 1, __FILE__, __LINE__, 0), kNull);
}

TEST(StrBounded, StrcatAndStrncat)
{
    struct Case {
        const char *name;
        const char *start;
        const char *src;
        size_t count; // (size_t)-1: qemStrcat_cf
        int flags;
        int rc;
        std::string bytes;
    } cases[] = {
        {"append fits", "ab", "cd", (size_t)-1, 0, kOk, std::string("abcd\0XXX", 8)},
        {"append cut", "abcd", "efghij", (size_t)-1, 0, kSmall, std::string("abcdefg\0", 8)},
        {"append cut no NUL", "abcd", "efghij", (size_t)-1, QEM_STR_NONUL, kSmall, "abcdefgh"},
        {"ncat limits count", "ab", "cdefgh", 2, 0, kOk, std::string("abcd\0XXX", 8)},
        {"ncat cut", "abcde", "fghij", 4, 0, kSmall, std::string("abcdefg\0", 8)},
        {"null source unchanged", "ab", nullptr, (size_t)-1, 0, kNull, std::string("ab\0XXXXX", 8)},
    };
    for (const auto &c : cases) {
        char b[8];
        memset(b, 'X', sizeof(b));
        memcpy(b, c.start, strlen(c.start) + 1);
        int rc = c.count == (size_t)-1 ? qemStrcat_cf(b, 8, c.src, __FILE__, __LINE__, c.flags)
                                       : qemStrncat_cf(b, 8, c.src, c.count, __FILE__, __LINE__, c.flags);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(std::string(b, 8), c.bytes) << c.name;
    }
    char full[4] = {'a', 'b', 'c', 'd'}; // no terminator within the size
    EXPECT_EQ(qemStrcat_cf(full, 4, "x", __FILE__, __LINE__, 0), kSmall);
    EXPECT_EQ(std::string(full, 4), "abcd");
    EXPECT_EQ(qemStrcat_cf(full, 0, "x", __FILE__, __LINE__, 0), kSmall);
}

TEST(StrBounded, SprintfTable)
{
    int rc;
    EXPECT_EQ(
        run8([](char *b, size_t s) { return qemSprintf_cf(b, s, __FILE__, __LINE__, "%d-%s", 42, "ab"); },
             &rc),
        std::string("42-ab\0XX", 8));
    EXPECT_EQ(rc, kOk);
    EXPECT_EQ(
        run8([](char *b, size_t s) { return qemSprintf_cf(b, s, __FILE__, __LINE__, "%s", "abcdefgh"); },
             &rc),
        std::string("abcdefg\0", 8));
    EXPECT_EQ(rc, kSmall);
    EXPECT_EQ(run8([](char *b, size_t) { return qemSprintf_cf(b, 0, __FILE__, __LINE__, "x"); }, &rc),
              "XXXXXXXX");
    EXPECT_EQ(rc, kSmall);
    EXPECT_EQ(qemSprintf_cf(nullptr, 8, __FILE__, __LINE__, "x"), kNull);
    char b[8] = "keep";
    EXPECT_EQ(vcall(b, sizeof(b), nullptr), kNull);
    EXPECT_STREQ(b, "");
    // a formatting error leaves the empty text (%n is refused)
    char e[8] = "abc";
    int written = 0;
    EXPECT_EQ(vcall(e, sizeof(e), "x%n", &written), kFmt);
    EXPECT_STREQ(e, "");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(vcall(e, sizeof(e), "%q"), kFmt);
    EXPECT_EQ(vcall(e, sizeof(e), "abc%"), kFmt);
    // append form
    char a[8] = "ab";
    EXPECT_EQ(qemSprintfA_cf(a, sizeof(a), __FILE__, __LINE__, "%03d", 7), kOk);
    EXPECT_STREQ(a, "ab007");
    EXPECT_EQ(qemSprintfA_cf(a, sizeof(a), __FILE__, __LINE__, "%s", "xyz"), kSmall);
    EXPECT_STREQ(a, "ab007xy");
}

TEST(StrBounded, EscapeForDoubleQuotes)
{
    char b[16];
    EXPECT_EQ(qemStrEscape_c(b, sizeof(b), "a\"b", 0), kOk);
    EXPECT_STREQ(b, "\"a\\\"b\"");
    // length 3 + 1 quote + 3 = 7 fits a buffer of 7, not of 6
    EXPECT_EQ(qemStrEscape_c(b, 7, "a\"b", 0), kOk);
    EXPECT_STREQ(b, "\"a\\\"b\"");
    memcpy(b, "junk", 5);
    EXPECT_EQ(qemStrEscape_c(b, 6, "a\"b", 0), kSmall);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(qemStrEscape_c(b, sizeof(b), "", 0), kOk);
    EXPECT_STREQ(b, "\"\"");
    EXPECT_EQ(qemStrEscape_c(nullptr, 4, "a", 0), kNull);
    EXPECT_EQ(qemStrEscape_c(b, sizeof(b), nullptr, 0), kNull);
    EXPECT_EQ(qemStrEscape_c(b, 0, "a", 0), kSmall);
}

} // namespace
