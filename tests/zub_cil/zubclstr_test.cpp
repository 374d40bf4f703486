// The CLI's vocabulary: every table's end rows and size, the code-to-text
// lookups, text to code over the tables, and the policy words.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "zub/zub_cil.h"

namespace {

// Pairs a table's rows with its C name as text. The name is kept because each table carries the
// same name in the first of its two closing rows, where the test compares them.
struct Table {
    const char *name;
    const T_ZUB_ENUM_TEXT *rows;
};

// Every value table, from the same list the library is built from.
const std::vector<Table> &all_tables()
{
    // Of the six macros only ZUB_ENUM_TABLE expands to anything: one {"name", rows} pair per
    // table. The row and end macros and the three for label tables expand to nothing, so label
    // tables never reach this vector, and a table added to the include file turns up here by
    // itself.
    static const std::vector<Table> tables = {
#define ZUB_ENUM_TABLE(name, rows) {#name, name},
#define ZUB_ENUM_ROW(key, text)
#define ZUB_ENUM_END(name)
#define ZUB_LABEL_TABLE(name, labels)
#define ZUB_LABEL_ROW(key, text)
#define ZUB_LABEL_END(name, labels)
#include "zubclstr_tables.inc"
    };
    return tables;
}

// Counts up to the first INT_MAX key. The result is also the index of the name row, and the final
// row with its null text stands at the result plus one. There is no other bound, so it may only be
// used on tables closed with that key.
int rows_before_end(const T_ZUB_ENUM_TEXT *t)
{
    int n = 0;
    while (t[n].key != INT_MAX)
        ++n;
    return n;
}

// The end row is known by both of its codes together: -16027 to the library side and end_key to
// the CLI side. A row holding just one of the two is counted as an ordinary row.
template <typename Row>
int map_rows(const Row *t, int end_key)
{
    int n = 0;
    while (t[n].lib_code != -16027 || t[n].cli_code != end_key)
        ++n;
    return n;
}

} // namespace

TEST(CilTables, EveryTableEndsWithItsNameRowAndFinalRow)
{
    // Stops the test on a wrong number of tables, since the loop below can only vouch for the
    // tables it is given. A table added to or taken from the vocabulary needs this number changed
    // with it.
    ASSERT_EQ(all_tables().size(), 116u); // with the 7 label tables: 123
    for (const Table &t : all_tables()) {
        int n = rows_before_end(t.rows);
        EXPECT_GT(n, 0) << t.name;
        ASSERT_NE(t.rows[n].text, nullptr) << t.name;
        EXPECT_STREQ(t.rows[n].text, t.name);
        // Two rows carry INT_MAX: the name row at n and this one, told apart by its null text.
        // Code that walks to a null text passes over the name row, and code that walks to INT_MAX
        // stops before it.
        EXPECT_EQ(t.rows[n + 1].key, INT_MAX) << t.name;
        EXPECT_EQ(t.rows[n + 1].text, nullptr) << t.name;
        for (int i = 0; i < n; ++i)
            EXPECT_NE(t.rows[i].text, nullptr) << t.name << " row " << i;
    }
}

// Pins row counts, so a row lost or doubled while editing the vocabulary shows up even when no
// lookup test happens to use it. Three ways of closing a table are covered, and each is counted in
// its own way.
TEST(CilTables, SizesAsTheVocabularyGivesThem)
{
    struct {
        const T_ZUB_ENUM_TEXT *t;
        int rows;
    } texts[] = {
        {cilStrFerlinStatus, 321}, {cilStrSoftwareStatus, 105}, {cilStrFerlinErr, 578},
        {cilStrModelNum, 124},     {cilStrEnclosureType, 28},   {cilStrSpType, 14},
    };
    for (const auto &c : texts)
        EXPECT_EQ(rows_before_end(c.t), c.rows) << c.t[c.rows].text;

    struct {
        const T_ZUB_CODE_MAP *t;
        int rows;
    } maps[] = {
        {cilErrorCodeTranslationTable, 573}, {cilErrorCodeAutoTierTable, 34}, {cilErrorCodeLunCmpTable, 31},
        {cilErrorCodeEFDCacheTable, 14},     {cilErrorCodeSecurityTable, 27}, {cilErrorCodeDomainTable, 10},
    };
    for (const auto &c : maps)
        EXPECT_EQ(map_rows(c.t, -1), c.rows);

    struct {
        const T_ZUB_ENUM_TEXT *t;
        int rows;
    } closing[] = {{cilLunMigrationErrorTable, 38}, {cilConnectionErrorTable, 34}};
    // These tables close with key -16000 on the null-text row instead of INT_MAX, so
    // rows_before_end does not fit them and the count goes by the text.
    for (const auto &c : closing) {
        int n = 0;
        while (c.t[n].text != nullptr)
            ++n;
        EXPECT_EQ(n, c.rows);
        EXPECT_EQ(c.t[n].key, -16000);
    }

    // Label tables close with {count, ""}.
    EXPECT_EQ(cilStrMirrorListLogParse[0].key, 0);
    // The closing key equals its own index: two labels at 0 and 1, then key 2 at index 2. The
    // iSCSI port list does the same with 8 at index 8.
    EXPECT_STREQ(cilStrMirrorListLogParse[1].text, "Lun Number");
    EXPECT_EQ(cilStrMirrorListLogParse[2].key, 2);
    EXPECT_STREQ(cilStrMirrorListLogParse[2].text, "");
    EXPECT_EQ(cilStriPortListParse[8].key, 8);
    EXPECT_STREQ(cilStriPortListParse[8].text, "");
}

// Texts are compared to the letter, so the double blanks, the leading blank of status 134 and the
// trailing one of status 40 belong to the vocabulary and must not be tidied. A code without a row,
// such as 11 for the RAID types or 4 for the SP names, gives NULL and not "Other".
TEST(CilTables, CodeToText)
{
    struct {
        const char *(*fn)(int32_t);
        int32_t key;
        const char *text; // NULL: no text
    } cases[] = {
        {ZUB_JovaStringRaidType0, 1, "Other"},
        {ZUB_JovaStringRaidType0, 10, "r6"},
        {ZUB_JovaStringRaidType0, 11, nullptr},
        {ZUB_JovaStringRaidType, 6, "r1_0"},
        {ZUB_JovaStringDriveType, 0, "Not Available"},
        {ZUB_JovaStringDriveType, 1024, "SAS SSD"},
        {ZUB_JovaStringFerlinStatus, 40, "Internal information only.  Copy Command is in progress. "},
        {ZUB_JovaStringFerlinStatus, 33, "Internal information only.Copy Engine has retrieved resources for the "
                                         "current stream."},
        {ZUB_JovaStringFerlinStatus, 134, " Internal information only. An attempted to write to a full disk "
                                          "occurred."},
        {ZUB_JovaStringFerlinStatus, 3, "The unbind request failed because the LU is currently being used in an "
                                        "active session. Retry the unbind request after the session completes or "
                                        "is stopped."},
        {ZUB_JovaStringFerlinStatus, 196, "Other"},
        {ZUB_JovaStringSpIdent, 4, nullptr},
        {ZUB_JovaStringSpIdent, 3, "SP B"},
        {ZUB_JovaStringState, 2, "Disabled"},
        {ZUB_JovaStringDevState, 6, "Bound"},
        {ZUB_JovaStringSoftwareOperation, 7, "Uninstall Inactive"},
        {ZUB_JovaStringFerlinErr, -16454, "N/A"},
        {ZUB_JovaStringFerlinErr, -16809, "Other"},
        {ZUB_JovaStringFerlinErr, -16890, "Cannot change the source LUN of an incremental session."},
        {ZUB_JovaStringMetalunState, 4, "OTHER"},
        {ZUB_JovaStringSpIdentLetterOnly, 2, "A"},
        {ZUB_JovaStringLunSizeQualifier, 1, "gb"},
        {ZUB_JovaStringYesNo, 1, "YES"},
        {ZUB_JovaStringLowerCaseYesNo, 0, "no"},
        {ZUB_JovaStringModelNum, 1, "Other"},
        {ZUB_JovaStringEnclosureType, 0, "N/A"},
        {ZUB_JovaStringSpType, 1, "Other"},
    };
    for (const auto &c : cases) {
        const char *got = c.fn(c.key);
        // A null expectation is compared as a pointer, which keeps "no text" apart from an empty
        // text.
        if (c.text == nullptr)
            EXPECT_EQ(got, nullptr) << c.key;
        else
            EXPECT_STREQ(got, c.text) << c.key;
    }
    // The end-row key never finds the name row.
    EXPECT_EQ(ZUB_JovaStringState(INT_MAX), nullptr);
    EXPECT_EQ(ZUB_JovaStringFerlinErr(INT_MAX), nullptr);
    EXPECT_EQ(ZUB_JovaStringModelNum(INT_MAX), nullptr);
}

// The model codes the command families test (the size qualifiers, trespass,
// host LUN maps, the vault, managed-by, the resume and card passes) and the
// SP types 2 to 8 each have a model word of their own, and the word the CLI
// prints for a model reads back as that model's code, as the "Model: " and
// "Type of Each SP: " labels are read. The fall-back "Other" (1) is the last row.
TEST(CilTables, TheModelKeysOtherCallersUseHaveTexts)
{
    struct {
        const char *name;
        const T_ZUB_ENUM_TEXT *table;
        const char *(*text_of)(int);
        std::vector<int> keys;
    } const cases[] = {
        {"cilStrModelNum", cilStrModelNum, ZUB_JovaStringModelNum,
         {1, 4, 5, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 35, 42, 43, 44, 45, 46, 47, 48, 49, 61, 64}},
        {"cilStrSpType", cilStrSpType, ZUB_JovaStringSpType, {2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const int n = rows_before_end(k.table);
        ASSERT_GT(n, 0);
        // The name row is at n, so the last real row is n - 1. cilStrEnum falls back on that row's
        // key when no text fits, which is why "Other" has to stay last: an unknown model word then
        // reads as 1.
        EXPECT_EQ(1, k.table[n - 1].key);
        EXPECT_STREQ("Other", k.table[n - 1].text);
        for (int key : k.keys) {
            const char *text = k.text_of(key);
            ASSERT_NE(nullptr, text) << key;
            EXPECT_NE('\0', text[0]) << key;
            // Code 1 is "Other" itself. For any other code that word would mean the table has no
            // word of its own for it, and reading it back would give 1.
            if (key != 1) {
                EXPECT_STRNE("Other", text) << key;
            }
            // The way back from text to code; it fails if an earlier row's text is a beginning of
            // this one and so takes the match.
            EXPECT_EQ(key, cilStrEnum(nullptr, text, k.table)) << key << " \"" << text << "\"";
        }
        // No two rows of different codes share a word: the first row would take both.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(k.table[i].key, cilStrEnum(nullptr, k.table[i].text, k.table)) << k.table[i].text;
    }
    // Some SP model words carry a trailing blank, and the word without it reads the same.
    bool blank = false;
    // Rows are matched as beginnings of the value. For a row "W " the test strips the blank and
    // reads "W (rev B)", which still begins with the whole row, blank included, so the row's own
    // key must come back.
    for (int i = 0; i < rows_before_end(cilStrSpType); ++i) {
        std::string word = cilStrSpType[i].text;
        if (word.empty() || word.back() != ' ')
            continue;
        blank = true;
        word.pop_back();
        EXPECT_EQ(cilStrSpType[i].key, cilStrEnum(nullptr, (word + " (rev B)").c_str(), cilStrSpType)) << word;
    }
    // Without this the loop above would pass without checking anything once no row ended in a
    // blank.
    EXPECT_TRUE(blank);
}

TEST(CilTables, FerlinErrorRowsFollowTheStatusRows)
{
    // Status key k (3..148) appears as -16452 - k, key 149..195 as -16661 - k,
    // with the first text the status table has for it.
    for (int k : {3, 40, 147, 148, 149, 195}) {
        // The two formulas leave a gap: 148 gives -16600 while 149 gives -16810. The keys tried
        // are the ends of both runs, 3 and 195 and the pair at the break, with a few inside, where
        // an offset wrong by one would show.
        int code = k <= 148 ? -16452 - k : -16661 - k;
        EXPECT_STREQ(ZUB_JovaStringFerlinErr(code), ZUB_JovaStringFerlinStatus(k)) << k;
    }
    // The codes next to the runs: 195 ends the second run at -16856, so -16857 is the first one
    // after it, and -16601 follows the -16600 of key 148. A run one row too long would put a
    // status text here.
    EXPECT_STREQ(ZUB_JovaStringFerlinErr(-16857), "Cannot duplicate an incremental copy descriptor.");
    EXPECT_STREQ(ZUB_JovaStringFerlinErr(-16601), "Invalid command line parameters");
    EXPECT_STREQ(ZUB_JovaStringFerlinErr(-16808), "Error");
}

// Within a run the CLI code goes up by one as the library code goes down by one: 0x4d50 to 0x4d58
// is eight steps, as is -16144 to -16152. Checking both ends of a run catches a row missing
// between them.
TEST(CilTables, MainMapRunsExpandInOrder)
{
    struct {
        int32_t cli, lib;
    } cases[] = {
        {0x151, -16933},      {0x4d49, -16143},     {0x4d50, -16144},     {0x4d58, -16152},
        {0x4b4d, -16335},     {0x7126819a, -16264}, {0x71268000, -16153}, {0x7126806e, -17085},
        {0x33c54c8, -17175},  {0x5340, -17099},     {0x2, -16017},        {0x6da1, -17123},
        {0x714a8021, -17183}, {0x5304, -16962},     {0x5307, -16965},
    };
    for (const auto &c : cases) {
        const T_ZUB_CODE_MAP *row = cilErrorCodeTranslationTable;
        // A forward search, so the first row wins where a code occurs twice, as 0x2 does. An
        // unlisted code stops at the end row, whose -16027 differs from every expected value here.
        while (row->cli_code != c.cli && row->cli_code != -1)
            ++row;
        EXPECT_EQ(row->lib_code, c.lib) << std::hex << c.cli;
    }
    // The last row before the end row is the second 0x2.
    EXPECT_EQ(cilErrorCodeTranslationTable[572].cli_code, 0x2);
    // The 573 rows fill the indexes 0 to 572, so the end row is at 573, in line with the count in
    // the size test.
    EXPECT_EQ(cilErrorCodeTranslationTable[573].cli_code, -1);
}

// Two lookups with different rules. cilStrEnum wants the row's text at the start of the value and
// falls back on the last row; cilEnumValueFromString finds it anywhere in the value and has no
// such fall-back.
TEST(CilTables, TextToCode)
{
    struct {
        const char *value;
        const T_ZUB_ENUM_TEXT *table;
        int32_t key;
    } prefix[] = {
        {"r1_0", cilStrRaidType0, 6},
        {"r1", cilStrRaidType0, 4},
        {"raid-z", cilStrRaidType0, 10}, // no row: the last row's key
        {"Uninstall Inactive package", cilStrSoftwareOperation, 2},
        {"SAS Flash VP", cilStrDriveType, 2048},
        {"SATAII SSD", cilStrDriveType, 64},
        {"SATAII", cilStrDriveType, 128},
        {"SATA", cilStrDriveType, 4},
        {"Session already active. More words", cilStrFerlinErr, -16466},
        {"No row begins like this", cilStrFerlinErr, -16809},
        {"Destroyed", cilStrThinPoolState, 6},
        {"Bound", cilStrLunState, 6},
        // A row with a double blank matches the packed line the readers hand out.
        {"Access denied to the device. Check the connectivity and security attributes of the device.",
         cilStrFerlinStatus, 4},
    };
    // The first fitting row wins, not the longest: "Uninstall Inactive package" reads as 2
    // although code 7 has the text "Uninstall Inactive". The order of rows therefore matters.
    // "SATAII SSD", "SATAII" and "SATA" give 64, 128 and 4 only while the longer words stand
    // before the shorter ones that begin them.
    for (const auto &c : prefix)
        EXPECT_EQ(cilStrEnum(nullptr, c.value, c.table), c.key) << c.value;
    // No value at all gives INT_MAX, unlike a value that fits no row, which gives the last row's
    // key.
    EXPECT_EQ(cilStrEnum(nullptr, nullptr, cilStrRaidType0), INT_MAX);

    // The row's text may sit in the middle of a line, as "Enabled" does in the second call. With
    // no row found the answer is INT_MAX, so a caller can tell an unknown text from a known one.
    EXPECT_EQ(cilEnumValueFromString(nullptr, "NDU: File not found by NDU (2)", cilStrSoftwareStatus), 4);
    EXPECT_EQ(cilEnumValueFromString(nullptr, "the state is Enabled now", cilStrEnaDis), 1);
    EXPECT_EQ(cilEnumValueFromString(nullptr, "zzz", cilStrEnaDis), INT_MAX);
    EXPECT_EQ(cilEnumValueFromString(nullptr, nullptr, cilStrEnaDis), INT_MAX);
}

// Codes outside a table, on either side, give "Unknown" and not NULL, so the result can be printed
// as it is. Relocation rate 0 is a listed code with the word "N/A", which must not be mixed up
// with "Unknown".
TEST(CilTables, PolicyWords)
{
    struct {
        const char *(*fn)(int);
        int code;
        const char *word;
    } cases[] = {
        {cilStringAutoTierPolicy, 2, "noMovement"},   {cilStringAutoTierPolicy, 5, "lowestAvailable"},
        {cilStringAutoTierPolicy, 6, "Unknown"},      {cilStringInitTierPref, 2, "optimizePool"},
        {cilStringInitTierPref, 5, "Unknown"},        {cilStringAllocPolicy, 3, "onDemand"},
        {cilStringAllocPolicy, -1, "Unknown"},        {cilStringRelocRate, 4, "High"},
        {cilStringRelocRate, 5, "Unknown"},           {cilStringRelocRate, 0, "N/A"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.fn(c.code), c.word) << c.code;
}

// A status of 1 gives 0 whatever the code. Otherwise the code picks the row, and for some codes
// the message refines it: 0x5304 gives -16962 alone but -16976 with the binding text. A code that
// nothing matches must still end in the failure -16027, never in 0.
TEST(CilJarError, CodesAndMessages)
{
    // Arrays and not literals, because java_version is a plain char pointer. With "Invalid
    // Command" the version decides: up to 6.4 gives -16137, while newer or unknown gives -16122.
    // 6.4.2 counts as 6.4, and 10.1.0 requires comparing numbers, since as text "10" sorts before
    // "6".
    char v64[] = "6.4.2", v63[] = "6.3", v70[] = "7.0.1", v10[] = "10.1.0";
    struct {
        int32_t code, status;
        const char *message;
        char *java_version;
        int expected;
    } cases[] = {
        {0x4d01, 1, nullptr, nullptr, 0},
        {0x6d2d, 0, "x", nullptr, -16027}, // feature range without a row: a failure, not success
        {0x6d20, 0, "x", nullptr, -16648},
        {0x7a16, 0, "x", nullptr, -16027},
        {0x7b80, 0, "x", nullptr, -16118},
        {0x7b00, 0, nullptr, nullptr, -16027},
        {0x9999, 0, "x", nullptr, -16027},
        {0x9999, 0, "Error: Caller not privileged.", nullptr, -16017},
        {0x9999, 0, nullptr, nullptr, -16027},
        {0x4d01, 0, "Invalid Command", v64, -16137},
        {0x4d01, 0, "Invalid Command", v63, -16137},
        {0x4d01, 0, "Invalid Command", v70, -16122},
        {0x4d01, 0, "Invalid Command", v10, -16122}, // 10.x is newer than 6.4
        {0x4d01, 0, "Invalid Command", nullptr, -16122},
        {0x4d01, 0, "other", v63, -16122},
        {0x4d08, 0, "not compatible with tier", nullptr, -17164},
        {0x4d08, 0, "not compatible", nullptr, -16070},
        {0x4d08, 0, "else", nullptr, -16895},
        {0x4d08, 0, nullptr, nullptr, -16895},
        {0x5304, 0, "Error: The source LUN cannot be binding. Retry", nullptr, -16976},
        {0x5304, 0, "unlisted", nullptr, -16962},
        {0x5304, 0, nullptr, nullptr, -16962},
        {0x5300, 0, "Request failed due to the peer SP failure: x", nullptr, -16966},
        {0x5321, 0, "Portal is currently active.", nullptr, -17019},
        {0x5321, 0, "unlisted", nullptr, -16139},
        {0x5340, 0, "x", nullptr, -17099},
        {0x2, 0, "x", nullptr, -16017},
    };
    // The two 0x4d08 rows depend on order: "not compatible with tier" also contains "not
    // compatible", so the longer text has to be tried first, or -17164 would come out as -16070.
    for (const auto &c : cases) {
        // A new zeroed block for each case keeps the Java version of one row from reaching the
        // next; a null version stays null.
        T_ZUB_CCB ccb;
        std::memset(&ccb, 0, sizeof ccb);
        ccb.java_cli_version = c.java_version;
        T_ZUB_JAR_RESULT r = {c.code, c.status, 0, c.message};
        EXPECT_EQ(ZUB_JovaMapJarError(&ccb, &r), c.expected)
            << std::hex << c.code << " " << (c.message ? c.message : "(null)");
    }
}
