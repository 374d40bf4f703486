// The environment pass of the hardware inventory: power and temperature
// readings of the array, the enclosures, their SPSs and batteries, the
// "Not Available" marks, the enclosure and SPS look-ups and their failures.

#include <gtest/gtest.h>

#include <string>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_assets_internal.h"

namespace {

using hwtest::Block;

constexpr const auto &kEnvironment = inqsupport::kCilEnvironment;

// Also owns the array-wide environment record, which the environment pass allocates; one free call
// releases it together with the enclosures. A copy would release both a second time.
struct Tree {
    T_ZUB_CIL_ENCLOSURE *e = nullptr;
    int32_t n = 0;
    T_ZUB_CIL_ENV *env = nullptr;
    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { ZUB_CilFreeArrayAssets(nullptr, e, n, env); }
};

// SPS A has a battery, SPS B has none, and enclosure 1 has no SPS at all. Tests below lean on
// these gaps.
const char kInventory[] = "ENC-02 Bus 0 Enclosure 0\nSP A State: Present\n"
                          "SPS A State: Present\nSPS Battery A State: Present\n"
                          "SPS B State: Present\n"
                          "ENC-03 Bus 0 Enclosure 1\nPower A State: Present\n";

void inventory(Block &b, const std::string &text, Tree &t)
{
    std::string copy = text;
    ASSERT_EQ(0, GetArrayAssetsOutputParser(&b.c, &copy[0], nullptr, &t.e, &t.n, 0, 1));
}

// Enclosures go in by value and can just be filled in, while env goes by address because this pass
// creates it. Run inventory first.
int environment(Block &b, const std::string &text, bool stream, Tree &t)
{
    return hwtest::over(text, stream, [&](char *txt, FILE *f, int mode) {
        return EnvironmentListOutputParser(&b.c, txt, f, t.e, t.n, &t.env, mode);
    });
}

// The null check returns from this helper alone, so a missing record is reported without a crash
// and the calling test goes on.
void expect_reading(const T_ZUB_CIL_ENV_READING *r, int32_t status, int32_t present, int32_t average)
{
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(status, r->status);
    EXPECT_EQ(present, r->present);
    EXPECT_EQ(average, r->average);
}

TEST(EnvironmentPass, ReadingsOnEveryLevel)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        Block b;
        Tree t;
        inventory(b, kInventory, t);
        ASSERT_EQ(0, environment(b, kEnvironment, stream, t));
        ASSERT_NE(nullptr, t.env);
        expect_reading(t.env->power, 3, 450, 440);
        expect_reading(t.env->temperature, 3, 24, 23);
        ASSERT_NE(nullptr, t.e[0].env);
        expect_reading(t.e[0].env->power, 1, 300, 290); // "Other"
        // Power and temperature hang on separate pointers. A level may have one without the other,
        // so each needs its own null check.
        EXPECT_EQ(nullptr, t.e[0].env->temperature);
        ASSERT_NE(nullptr, t.e[0].spss[0].env);
        expect_reading(t.e[0].spss[0].env->power, 6, 0x7FFFFFFF, 0x7FFFFFFF);
        ASSERT_NE(nullptr, t.e[0].spss[0].batteries[0].env);
        EXPECT_EQ(nullptr, t.e[0].spss[0].batteries[0].env->power);
        // The two numbers are stored independently: present is -1 here beside an average of 22.
        expect_reading(t.e[0].spss[0].batteries[0].env->temperature, 3, -1, 22);
        EXPECT_EQ(nullptr, t.e[0].spss[1].env);
        ASSERT_NE(nullptr, t.e[1].env);
        EXPECT_EQ(nullptr, t.e[1].env->power);
        expect_reading(t.e[1].env->temperature, 8, 30, 0);
    }
}

TEST(EnvironmentPass, EnclosureWithoutBus)
{
    struct Case {
        const char *what;
        const char *inv;
        // "Enclosure SPE" gives neither bus nor number, so the pass picks a processor enclosure
        // itself. With key 4 nothing is stored and the code is still 0; with key 12 the reading
        // lands on that enclosure.
        bool applies;
    } cases[] = {
        {"the only processor enclosure has key 4: passed over", "ENC-04 Bus 0 Enclosure 0\nSP A State: Present\n",
         false},
        {"a processor-only enclosure of key 12 takes it", "ENC-12 Enclosure ENC-12\nSP A State: Present\n", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        Tree t;
        inventory(b, k.inv, t);
        ASSERT_EQ(0, environment(b, "Enclosure SPE\nInput Power\nStatus: Valid\nPresent(watts): 90\n", false, t));
        EXPECT_EQ(k.applies, t.e[0].env != nullptr);
        // The text has no average line, so average is expected to be 0 beside the 90 watts.
        if (k.applies)
            expect_reading(t.e[0].env->power, 3, 90, 0);
    }
}

TEST(EnvironmentPass, RepeatedBlocksReplaceTheirRecords)
{
    Block b;
    Tree t;
    inventory(b, kInventory, t);
    // Each level gets two blocks with different numbers, so the value left tells which one won: 1
    // then 2 leaves 2 on the array.
    ASSERT_EQ(0, environment(b,
                             "Array\nInput Power\nPresent(watts): 1\n"
                             "Array\nInput Power\nPresent(watts): 2\n"
                             "Bus 0 Enclosure 1\nInput Power\nPresent(watts): 3\n"
                             "Bus 0 Enclosure 1\nInput Power\nPresent(watts): 4\n"
                             "Bus 0 Enclosure 0 SPS B\nInput Power\nPresent(watts): 5\n"
                             "Bus 0 Enclosure 0 SPS B\nInput Power\nPresent(watts): 6\n"
                             "Bus 0 Enclosure 0 SPS Battery B\nInput Power\nPresent(watts): 7\n",
                             false, t));
    EXPECT_EQ(2, t.env->power->present);
    EXPECT_EQ(4, t.e[1].env->power->present);
    EXPECT_EQ(6, t.e[0].spss[1].env->power->present);
    EXPECT_EQ(0u, t.e[0].spss[1].battery_count); // a battery block with no battery is dropped
}

TEST(EnvironmentPass, Failures)
{
    struct Case {
        const char *what;
        const char *text;
        // In the first row the Array block is read in full before SPS C fails the parse with
        // -16352, so a record was already begun and must be taken away again. In the second row
        // the number itself overflows, giving -16000.
        int rc;
    } cases[] = {
        {"an SPS letter the enclosure lacks", "Array\nInput Power\nPresent(watts): 5\nBus 0 Enclosure 0 SPS C\n",
         -16352},
        {"a number too large", "Array\nInput Power\nPresent(watts): 99999999999999999999999\n", -16000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Block b;
        Tree t;
        inventory(b, kInventory, t);
        EXPECT_EQ(k.rc, environment(b, k.text, false, t));
        EXPECT_EQ(nullptr, t.env); // the array record goes with a failure
    }
}

} // namespace
