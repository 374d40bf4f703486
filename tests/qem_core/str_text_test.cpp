// Tokenizers, the pattern matcher, number conversions and case-insensitive compares.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace
{

// Checks text parsing and comparison calls against fixed inputs, mostly at their limits. The
// tokenizers are run in loops: the caller keeps the position or state variable between calls, and
// a non-zero code or a null pointer ends the loop. The pattern matcher runs over a table plus a
// few exact error codes. The number conversions come in two styles, one that answers 0 on failure
// and one that returns a code and stores the value through a pointer. Compares and a string copy
// close the set.
TEST(StrText, TokenNumbersAndTexts)
{
    const char *text = "  0x1f  23\t0xFFFFFFFF bad 4294967296";
    int pos = 0;
    uint32_t v = 0;
    std::vector<uint32_t> got;
    int rc;
    // Each call resumes at pos, and the first token that is not a number ends the loop.
    while ((rc = qemStrtoken(text, " \t", QEM_TOKEN_U32, &pos, nullptr, &v, 0)) == 0)
        got.push_back(v);
    EXPECT_EQ(got, (std::vector<uint32_t>{0x1f, 23, 0xFFFFFFFFu}));
    EXPECT_EQ(rc, 700003005);                                                            // "bad"
    // The failed call moved pos past "bad", so this one reads 4294967296, which is 2^32 and one
    // too large. The end of the text has a different code from a bad token.
    EXPECT_EQ(qemStrtoken(text, " \t", QEM_TOKEN_U32, &pos, nullptr, &v, 0), 700003005); // above 32 bits
    EXPECT_EQ(qemStrtoken(text, " \t", QEM_TOKEN_U32, &pos, nullptr, &v, 0), 700003004); // end

    QEM_STRING w;
    qemStrInit(&w);
    // As characters, the line holds a double-quoted name, a plain word, a quoted part joined to a
    // letter, a backslash before a blank and an escaped quote inside quotes. Quoted and unquoted
    // parts that touch form one word, so 'x y'z gives "x yz".
    const char *line = "\"Jo Doe\"  quintad\t'x y'z a\\ b \"q\\\"x\"";
    std::vector<std::string> words;
    pos = 0;
    while (qemStrtoken(line, " \t", QEM_TOKEN_QUOTED, &pos, &w, nullptr, 0) == 0)
        words.push_back(qemStrText(&w));
    EXPECT_EQ(words, (std::vector<std::string>{"Jo Doe", "quintad", "x yz", "a b", "q\"x"}));
    // The position belongs to one text and has to go back to 0 before another is read.
    pos = 0;
    EXPECT_EQ(qemStrtoken("'open", " ", QEM_TOKEN_QUOTED, &pos, &w, nullptr, 0), 700003006);
    pos = 0;
    words.clear();
    // Neighbouring separators count as one, so no empty token appears between the two commas.
    while (qemStrtoken("a,,b", ",", QEM_TOKEN_TEXT, &pos, &w, nullptr, 0) == 0)
        words.push_back(qemStrText(&w));
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b"}));
    qemStrFree(&w);
}

TEST(StrText, StrtokSplitsInPlace)
{
    // A writable array is used because the text is split in place. The first call passes the
    // buffer and later ones pass null, with st carrying the place reached.
    char buf[] = ",a,,bc;d;";
    char *st = nullptr;
    std::vector<std::string> parts;
    for (char *t = qemStrtok_c(buf, ",;", &st); t; t = qemStrtok_c(nullptr, ",;", &st))
        parts.push_back(t);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "bc", "d"}));
}

TEST(StrText, PatternMatcher)
{
    // In these patterns %a is a letter, %d a digit, %w also takes digits and the underscore, and
    // %% is a percent sign. The plus sign means zero or more, unlike in regular expressions: "b"
    // matches "a+b", and "t" matches "%a%w+". That is why at least one digit is written "%d%d+".
    struct {
        const char *text;
        const char *pattern;
        int maxLen;
        bool match;
    } rows[] = {
        {"table_1", "%a%w+", 64, true},
        {"t", "%a%w+", 64, true},
        {"1table", "%a%w+", 64, false},
        {"tab-le", "%a%w+", 64, false},
        {"", "%a%w+", 64, false},
        {"name#3", "name#%d", 0, true},
        {"name#33", "name#%d", 0, false},
        {"name#33", "name#%d%d+", 0, true},
        {"abc.log", "*.log", 0, true},
        {"abc.lg", "*.log", 0, false},
        {"a1", "??", 0, true},
        {"a", "??", 0, false},
        {"x7", "[a-z][0-9]", 0, true},
        {"X7", "[a-z][0-9]", 0, false},
        {"X7", "[^a-z]7", 0, true},
        {"aaab", "a+b", 0, true},
        {"b", "a+b", 0, true},
        {"100%", "%d+%%", 0, true},
    };
    // Only match or no match is compared here; the exact codes are checked below.
    for (const auto &r : rows)
        EXPECT_EQ(qemStrmatch(r.text, 0, r.pattern, r.maxLen) == 0, r.match) << r.text << " ~ " << r.pattern;
    // The limit is inclusive: 64 characters pass and 65 are refused, although the pattern itself
    // would accept both.
    std::string name64(64, 'a'), name65(65, 'a');
    EXPECT_EQ(qemStrmatch(name64.c_str(), 0, "%a%w+", 64), 0);
    EXPECT_EQ(qemStrmatch(name65.c_str(), 0, "%a%w+", 64), 700003008);
    EXPECT_EQ(qemStrmatch("X7", QEM_MATCH_NOCASE, "[a-z]7", 0), 0);
    // An unclosed set and an unknown class letter are errors in the pattern, with a code of their
    // own.
    EXPECT_EQ(qemStrmatch("a", 0, "[ab", 0), 700003009);
    EXPECT_EQ(qemStrmatch("a", 0, "%q", 0), 700003009);
}

TEST(StrText, NumberConversions)
{
    char *end = nullptr;
    EXPECT_EQ(qemStrToInt("-42x", &end), -42);
    EXPECT_STREQ(end, "x");
    EXPECT_EQ(qemStrToInt("0x7fffffff", nullptr), 0x7fffffff);
    // One above INT32_MAX gives 0, while the same digits with a minus sign are exactly INT32_MIN
    // and are accepted.
    EXPECT_EQ(qemStrToInt("2147483648", nullptr), 0); // out of range
    EXPECT_EQ(qemStrToInt("-2147483648", nullptr), INT32_MIN);
    // A result of 0 is ambiguous by itself. An end pointer still at the start of the text shows
    // that nothing was converted.
    EXPECT_EQ(qemStrToInt("zz", &end), 0);
    EXPECT_STREQ(end, "zz");
    EXPECT_EQ(qemStrToUInt("4294967295", nullptr), 4294967295u);
    EXPECT_EQ(qemStrToUInt("4294967296", nullptr), 0u);
    EXPECT_EQ(qemStrToUInt("0XABcd", nullptr), 0xabcdu);
    EXPECT_EQ(qemStrToUInt64("18446744073709551615", nullptr), UINT64_MAX);
    EXPECT_EQ(qemStrToUInt64("0x1234567890abcdef", nullptr), 0x1234567890abcdefull);
    uint32_t v = 0;
    EXPECT_EQ(qemStrToUInt2("0x10", &v, nullptr), 0);
    EXPECT_EQ(v, 16u);
    EXPECT_EQ(qemStrToUInt2("10 ", &v, nullptr), 0);
    // Without an end pointer, trailing text other than the blank accepted above is an error. With
    // one, the call succeeds and points at the rest.
    EXPECT_EQ(qemStrToUInt2("10k", &v, nullptr), 700003005);
    EXPECT_EQ(qemStrToUInt2("10k", &v, &end), 0);
    EXPECT_STREQ(end, "k");
    EXPECT_EQ(qemStrToUInt2("", &v, nullptr), 700003005);
    EXPECT_EQ(qemStrToUInt2("-1", &v, nullptr), 700003005);
    EXPECT_EQ(qemStrToUInt2(nullptr, &v, nullptr), 700003901);
}

TEST(StrText, CaseInsensitiveCompares)
{
    EXPECT_EQ(qemStrcmpNC("QEM_Debug", "qem_DEBUG"), 0);
    EXPECT_LT(qemStrcmpNC("abc", "abd"), 0);
    // A null pointer sorts before any text used here, from either side, instead of being
    // dereferenced.
    EXPECT_LT(qemStrcmpNC(nullptr, "a"), 0);
    EXPECT_GT(qemStrcmpNC("a", nullptr), 0);
    EXPECT_EQ(qemStrncmpNC("SunOS 5.10", "sunos", 5), 0);
    // The fourth letters differ, 'o' against 'n', which is within the 5 characters compared.
    EXPECT_NE(qemStrncmpNC("SunOS", "sunny", 5), 0);
    EXPECT_LT(qemStrncmpNC(nullptr, "x", 1), 0);
    // The copy is a block of its own that the caller must release with qemFreeF.
    char *copy = qemCopyStringF("dup", QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "dup");
    qemFreeF(copy, __FILE__, __LINE__);
}

} // namespace
