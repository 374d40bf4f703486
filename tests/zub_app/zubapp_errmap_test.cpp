// The Java CLI's numeric errors mapped to library codes: the translation
// table's compact ranges, the older-CLI exception of 0x4D01, the privilege
// text and the migration texts.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle.h"
#include "zubapp_internal.h"

namespace {

int map(int32_t code, const char *message, const char *version = nullptr, int32_t success = 0)
{
    T_ZUB_FCB fcb;
    std::memset(&fcb, 0, sizeof fcb);
    std::string v = version != nullptr ? version : "";
    fcb.java_cli_version = version != nullptr ? &v[0] : nullptr;
    std::string m = message;
    T_ZUB_FIL_JAR_ERROR e{code, success, 0, &m[0]};
    return ZUB_LOMXMapJarError(&fcb, &e);
}

} // namespace

TEST(FilErrMap, TableRows)
{
    int rows = 0;
    ASSERT_NE(zub::fil::error_table(0, &rows), nullptr);
    EXPECT_EQ(rows, 316);
    zub::fil::error_table(2, &rows);
    EXPECT_EQ(rows, 22);
    // Ends of the compact ranges, single rows and the first of repeated codes.
    struct {
        int32_t code;
        int want;
    } cases[] = {
        {0x4d00, -18135},     {0x4d44, -18131},     {0x4b4d, -18335},     {0x71268000, -18153},
        {0x71268022, -18019}, {0x71268032, -18164}, {0x7126803f, -18177}, {0x7126804b, -18180},
        {0x71268057, -18192}, {0x71268123, -18211}, {0x7126813e, -18238}, {0x7126824d, -18284},
        {0x7126824e, -18286}, {0x71268255, -18293}, {0x71268604, -18324}, {0x71398000, -18426},
        {0x71398007, -18433}, {0x713a8000, -18434}, {0x713a800a, -18444}, {0x4da1, -18027},
        {0x4dbc, -18893},     {0x504a, -18900},     {0x0002, -18017},     {0x014d, -18933},
        {0x5323, -18136},     {0x71268031, -18027}, {0x12345, -18027},
    };
    for (const auto &c : cases)
        EXPECT_EQ(map(c.code, "whatever"), c.want) << std::hex << c.code;
    EXPECT_EQ(map(0x4d00, "x", nullptr, 1), 0);
}

TEST(FilErrMap, OlderCliAndTexts)
{
    struct {
        const char *version, *message;
        int want;
    } cases[] = {
        {"6.3.1", "Invalid Command given", -16137}, {"6.4", "Invalid Command", -16137},
        {"7.0", "Invalid Command", -18136},         {"10.1", "Invalid Command", -18136},
        {"6.3", "other text", -18136},              {nullptr, "Invalid Command", -18136},
    };
    for (const auto &c : cases)
        EXPECT_EQ(map(0x4D01, c.message, c.version), c.want) << (c.version ? c.version : "none");
    EXPECT_EQ(map(0x7777, "Error: Caller not privileged."), -16017);
    EXPECT_EQ(map(0x7777, "Error"), -18027);
    EXPECT_EQ(map(0x5304, "Error: The source LUN cannot be binding."), -18976);
    EXPECT_EQ(map(0x5304, "nothing known"), -18962);
    // The first text of the table wins.
    EXPECT_EQ(map(0x5300, "Request failed. Request failed due to the peer SP failure: x"), -18136);
    EXPECT_EQ(map(0x5320, "The source LUN cannot be binding."), -18137); // outside the migration codes
}

// Every row of the translation table, expanded by tests/tools from the
// compact ranges: the table holds them in the same order, and the lookup
// answers each code's first row (no version, no migration text).
TEST(FilErrMap, RowsFromCompactRanges)
{
    std::string out = inqsupport::oracle_output(std::string(PYTHON3) + " " + FIL_ERRMAP_ROWS);
    ASSERT_FALSE(out.empty()) << "python3 is the oracle here; scripts/setup installs it";
    struct Row {
        int32_t code, lib;
    };
    std::vector<Row> want;
    std::istringstream in(out);
    std::string code;
    int lib = 0;
    while (in >> code >> lib)
        want.push_back({static_cast<int32_t>(std::stoll(code, nullptr, 0)), lib});

    int rows = 0;
    const Row *table = static_cast<const Row *>(zub::fil::error_table(0, &rows));
    ASSERT_EQ(static_cast<size_t>(rows), want.size());
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(table[i].code, want[i].code) << "row " << i;
        EXPECT_EQ(table[i].lib, want[i].lib) << "row " << i;
    }
    std::set<int32_t> seen;
    for (const Row &r : want) {
        if (seen.insert(r.code).second) {
            EXPECT_EQ(map(r.code, "no known text"), r.lib) << std::hex << r.code;
        }
    }
}
