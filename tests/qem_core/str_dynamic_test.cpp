// QEM_STRING: growth past the inline buffer, invalid strings, guard byte, hand-over, wipe flag, edits.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "qem/qem.h"
#include "qem_int.h"

namespace
{

// Exercises a growable string object through its public calls, checking both the text and the
// struct's own fields. The fixture gives every test a freshly initialised string and frees it
// afterwards, so a test may leave it in any state that can still be freed. Results are compared
// with a std::string built alongside or with literals. Within a test the steps share that one
// string, so many expectations rest on what the previous call left in it.
class StrDynamic : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(qemStrInit(&s_), 0); }
    void TearDown() override { qemStrFree(&s_); }
    QEM_STRING s_;
};

TEST_F(StrDynamic, GrowsPastTheInlineBufferAndAppends)
{
    // The model string grows in step with the tested one, so a lost or doubled piece at any growth
    // step shows up in the comparison.
    std::string expect;
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(qemSprintfA(&s_, "%d,", i), 0);
        expect += std::to_string(i) + ",";
    }
    EXPECT_EQ(qemStrText(&s_), expect);
    // Ten numbers take 2 characters, ninety take 3 and four hundred take 4, commas included: 20 +
    // 270 + 1600 = 1890.
    EXPECT_EQ(qemStrlen(&s_), (int)expect.size());
    EXPECT_EQ(s_.guard, QEM_STRING_GUARD);
    // the string's own text as the source of a copy and an append
    ASSERT_EQ(qemStrcpy(&s_, qemStrText(&s_) + 4), 0);
    // Skipping 4 characters drops "0,1,", so the text now starts at "2,".
    expect = expect.substr(4);
    EXPECT_EQ(qemStrText(&s_), expect);
    ASSERT_EQ(qemStrcat(&s_, qemStrText(&s_)), 0);
    EXPECT_EQ(qemStrText(&s_), expect + expect);
    // The destination is also the %s argument. The old text must survive until it has been
    // formatted, or the output would read its own half-written result.
    ASSERT_EQ(qemSprintf(&s_, "<%s>", qemStrText(&s_)), 0);
    EXPECT_EQ(qemStrText(&s_), "<" + expect + expect + ">");
}

TEST_F(StrDynamic, InvalidStringsReadAsEmpty)
{
    QEM_STRING zero;
    // An all-zero struct has not been through qemStrInit. Reads treat it as empty, while writes
    // refuse it with a code different from the one for a null pointer.
    memset(&zero, 0, sizeof(zero));
    EXPECT_STREQ(qemStrText(&zero), "");
    EXPECT_EQ(qemStrlen(&zero), 0);
    EXPECT_EQ(qemStrcpy(&zero, "x"), 700003001);
    EXPECT_STREQ(qemStrText(nullptr), "");
    EXPECT_EQ(qemStrcat(nullptr, "x"), 700003901);

    qemStrcpy(&s_, "abc");
    s_.guard = 0; // an overrun of the inline buffer
    EXPECT_STREQ(qemStrText(&s_), "");
    EXPECT_EQ(qemStrcat(&s_, "x"), 700003002);
    // Putting the guard back makes "abc" readable again, which shows that the refused append
    // changed nothing. It also lets TearDown free an intact string.
    s_.guard = QEM_STRING_GUARD;
    EXPECT_STREQ(qemStrText(&s_), "abc");
}

TEST_F(StrDynamic, ExtractMemBufHandsOverATrackedBlock)
{
    // The same contract is checked for 5 and for 1000 characters. The second pass reuses the
    // string without a new init, so extraction has to leave it ready for writing.
    for (bool big : {false, true}) {
        std::string t = big ? std::string(1000, 'z') : "short";
        qemStrcpy(&s_, t.c_str());
        int len = -1;
        char *p = qemStrExtractMemBuf(&s_, &len);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(len, (int)t.size());
        EXPECT_EQ(std::string(p), t);
        EXPECT_STREQ(qemStrText(&s_), ""); // left empty and usable
        // The extracted block belongs to the caller and is released with qemFreeF, separately from
        // the string.
        EXPECT_EQ(qemFreeF(p, __FILE__, __LINE__), 0);
    }
}

TEST_F(StrDynamic, EditsFindAndExtract)
{
    qemStrcpy(&s_, " \t hello World \r\n");
    // A null set stands for white space: here blanks, a tab, CR and LF go from both ends, while
    // the inner blank stays.
    ASSERT_EQ(qemStrtrim(&s_, nullptr), 0);
    EXPECT_STREQ(qemStrText(&s_), "hello World");
    // The second argument is a set of characters, not a prefix or suffix: 'h' goes at the front
    // and 'd' at the end.
    ASSERT_EQ(qemStrtrim(&s_, "hd"), 0);
    EXPECT_STREQ(qemStrText(&s_), "ello Worl");
    ASSERT_EQ(qemStrtoupper(&s_), 0);
    EXPECT_STREQ(qemStrText(&s_), "ELLO WORL");
    int pos = -1;
    EXPECT_EQ(qemStrfind(&s_, "L", 0, &pos), 0);
    EXPECT_EQ(pos, 1);
    // The search starts at index 4, but the position found still counts from the start of the
    // text: "ELLO WORL" has its last L at index 8.
    EXPECT_EQ(qemStrfind(&s_, "L", 4, &pos), 0);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(qemStrfind(&s_, "Q", 0, &pos), 700003003);
    EXPECT_EQ(qemStrfind(&s_, "L", 99, &pos), 700003007);
    ASSERT_EQ(qemStrtrunc(&s_, 4), 0);
    EXPECT_STREQ(qemStrText(&s_), "ELLO");
    // Truncating beyond the current length succeeds and neither pads nor changes the text.
    ASSERT_EQ(qemStrtrunc(&s_, 40), 0);
    EXPECT_STREQ(qemStrText(&s_), "ELLO");
    ASSERT_EQ(qemStrextract(&s_, "0123456789", 3, 4), 0);
    EXPECT_STREQ(qemStrText(&s_), "3456");
    ASSERT_EQ(qemStrextract(&s_, "0123456789", 7, QEM_STR_TO_END), 0);
    EXPECT_STREQ(qemStrText(&s_), "789");
    // Start 3 lies beyond the 2-character source. The refused call leaves "789" in place, which
    // the append below relies on.
    EXPECT_EQ(qemStrextract(&s_, "01", 3, 1), 700003007);
    ASSERT_EQ(qemStrncat(&s_, "abcdef", 2), 0);
    EXPECT_STREQ(qemStrText(&s_), "789ab");
}

TEST_F(StrDynamic, WipeFlagAndFlagClearing)
{
    ASSERT_EQ(qemStrSetFlags(&s_, QEM_STR_FLAG_WIPE), 0);
    EXPECT_TRUE(s_.flags & QEM_STR_FLAG_WIPE);
    qemStrcpy(&s_, "secret");
    ASSERT_EQ(qemStrFree(&s_), 0);
    // The inline array is a member of s_, so it can still be read after the free. Six bytes cover
    // exactly the letters of "secret".
    EXPECT_EQ(std::string(s_.inl, 6), std::string(6, '\0')); // inline bytes wiped
    // A negative value clears the flag that the positive value sets.
    ASSERT_EQ(qemStrSetFlags(&s_, -QEM_STR_FLAG_WIPE), 0);
    EXPECT_FALSE(s_.flags & QEM_STR_FLAG_WIPE);
}

} // namespace
