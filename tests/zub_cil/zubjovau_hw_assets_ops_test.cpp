// The hardware inventory query through the fake CLI: which commands run by
// CLI version, array revision, model and SP, the tree the five answers
// build, and the failure paths that release it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"

namespace {

#ifdef FAKECLI_PATH

using AssetOps = hwtest::FakeOps;
using Words = std::vector<std::string>;

constexpr const auto &kCrus = inqsupport::kCilCrus;
constexpr const auto &kSpeeds = inqsupport::kCilSpeeds;

// The first enclosure gets one resume unit from this text, Power A; the CPU Module block under
// Storage Processor A does not raise resume_unit_count, which FiveAnswersBuildOneTree expects to
// be 1. The LCC A block gives the second enclosure its own single unit.
const char kResume[] = "Bus 0 Enclosure 0\n"
                       "Power A\n"
                       "QRV Part Number: 100-000-002\n"
                       "Programmable Revision: 2.1\n"
                       "Storage Processor A\n"
                       "CPU Module\n"
                       "QRV Part Number: 100-000-010\n"
                       "Programmable Revision: 1.0\n"
                       "Bus 0 Enclosure 1\n"
                       "LCC A\n"
                       "Programmable Revision: 3.0\n";
const char kModules[] = "ENC-02 Bus 0 Enclosure 0\nCPU Module A State: Present\n";
// The Array section feeds the array-wide power figures, while the SPS A section must find a
// matching SPS in the inventory. Its "Not Available" exercises the non-numeric reading.
const char kEnvironment[] = "Array\nInput Power\nStatus: Valid\nPresent(watts): 450\n"
                            "Bus 0 Enclosure 0 SPS A\nInput Power\nPresent(watts): Not Available\n";

// Expected command lines, one string per argument. They are compared as whole vectors, so an
// extra, missing or reordered switch fails the case.
const Words kInv = {"getcrus"};
const Words kSpd = {"getcrus", "-speeds"};
const Words kEnv = {"environment", "-list", "-all"};
const Words kResumeFan = {"getresume", "-mp", "-ps", "-lcc", "-mgmt", "-cpu", "-io", "-fan"};
const Words kResumeCarrier = {"getresume", "-mp", "-ps", "-lcc", "-mgmt", "-cpu", "-io", "-iocarrier"};
const Words kResumeIo = {"getresume", "-mp", "-ps", "-lcc", "-mgmt", "-cpu", "-io"};
const Words kResumeShort = {"getresume", "-mp", "-ps", "-lcc"};
const Words kModDefault = {"getcrus", "-cpua", "-cpub", "-ioa", "-iob", "-mgmta", "-mgmtb"};

// Owns the outputs of one query. Copying is deleted because two owners would free the same
// enclosures. The pointers are untyped since the query writes through void pointers, so readers
// have to cast.
struct Tree {
    void *e = nullptr;
    int32_t n = 0;
    void *env = nullptr;
    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree()
    {
        // Runs on early ASSERT returns too. After a failed query it is called with null pointers
        // and a count of 0.
        ZUB_CilFreeArrayAssets(nullptr, static_cast<T_ZUB_CIL_ENCLOSURE *>(e), n, static_cast<T_ZUB_CIL_ENV *>(env));
    }
    // No range check is made: the caller must know that i is below n, which
    // FiveAnswersBuildOneTree asserts before it uses index 1.
    T_ZUB_CIL_ENCLOSURE *at(int i) const { return &static_cast<T_ZUB_CIL_ENCLOSURE *>(e)[i]; }
};

// The match string is split into words, so "getcrus -speeds" becomes a rule on two separate
// arguments. The answer r is taken by value and completed here, which leaves the caller's object
// unchanged.
nlohmann::json rule(const std::string &match, nlohmann::json r)
{
    r["program"] = "tambcli";
    r["has"] = hwtest::words(match);
    return r;
}

// Builds the rule set for one whole query. The defaults all succeed, so a failure case passes good
// answers up to the command it wants to break and lets the rest default.
nlohmann::json answers(nlohmann::json crus = {{"stdout", kCrus}}, nlohmann::json speeds = {{"stdout", kSpeeds}},
                       nlohmann::json res = {{"stdout", kResume}}, nlohmann::json mods = {{"stdout", kModules}},
                       nlohmann::json env = {{"stdout", kEnvironment}})
{
    // The bare getcrus rule would also fit the speeds and module commands, as both contain that
    // word, so the two more specific rules come ahead of it.
    return nlohmann::json::array({rule("getcrus -speeds", speeds), rule("getcrus -cpua", mods),
                                  rule("getcrus", crus), rule("getresume", res),
                                  rule("environment", env)});
}

// Checks the command sequence row by row. On model 20 with CLI 7.33, for example, 0x72114 runs
// five commands, 0x61d00 drops the environment query, and 0x615ff leaves just the inventory and
// the four-switch resume.
TEST_F(AssetOps, CommandsByVersionRevisionModelAndSp)
{
    T_ZUB_CIL_CLI_CACHE cache{};
    struct Case {
        const char *what;
        const char *cli;
        uint32_t rev;
        int model;
        int sp;
        // Decides whether slot 0 of cli_cache is set. The two SP B rows differ in this alone: with
        // it set, the resume and module commands disappear.
        bool cached;
        // Passed as the query's second argument. A 1 removes getresume and leaves the module and
        // environment commands in place.
        int skip;
        std::vector<Words> runs;
    } cases[] = {
        {"7.33 on 0x72114", "7.33", 0x72114, 20, 0, false, 0, {kInv, kSpd, kResumeFan, kModDefault, kEnv}},
        {"below 0x61600: inventory and the short resume", "7.33", 0x615ff, 20, 0, false, 0, {kInv, kResumeShort}},
        {"SP B with a first cache block: no resume, no modules", "7.33", 0x72114, 20, 1, true, 0, {kInv, kSpd, kEnv}},
        {"SP B without one", "7.33", 0x72114, 20, 1, false, 0, {kInv, kSpd, kResumeFan, kModDefault, kEnv}},
        {"resume skipped", "7.33", 0x72114, 20, 0, false, 1, {kInv, kSpd, kModDefault, kEnv}},
        {"model 48 keeps the carriers on 0x72114",
         "7.33",
         0x72114,
         48,
         0,
         false,
         0,
         {kInv, kSpd, kResumeCarrier,
          {"getcrus", "-cpua", "-cpub", "-ioa", "-iob", "-mgmta", "-mgmtb", "-iocarriera", "-iocarrierb"}, kEnv}},
        {"CLI 6.27: short resume, no modules", "6.27", 0x61c00, 20, 0, false, 0, {kInv, kSpd, kResumeShort}},
        {"CLI 6.21: no speeds", "6.21", 0x61c00, 20, 0, false, 0, {kInv, kResumeShort}},
        {"0x61d00: carriers in the resume", "7.33", 0x61d00, 20, 0, false, 0, {kInv, kSpd, kResumeCarrier, kModDefault}},
        {"0x71f00: environment, no fans", "7.33", 0x71f00, 20, 0, false, 0, {kInv, kSpd, kResumeIo, kModDefault, kEnv}},
        {"model 65", "7.33", 0x71f13, 65, 0, false, 0, {kInv, kSpd, kResumeIo, {"getcrus", "-cpua", "-cpub"}, kEnv}},
        {"model 68",
         "7.33",
         0x72114,
         68,
         0,
         false,
         0,
         {kInv, kSpd, kResumeFan,
          {"getcrus", "-cpua", "-cpub", "-ioa", "-iob", "-mgmta", "-mgmtb", "-bma", "-bmb"}, kEnv}},
        {"model 50 on 0x61e00",
         "7.33",
         0x61e00,
         50,
         0,
         false,
         0,
         {kInv, kSpd, kResumeIo, {"getcrus", "-cpua", "-cpub", "-ioa", "-iob"}}},
        {"model 61 on 0x61e00", "7.33", 0x61e00, 61, 0, false, 0, {kInv, kSpd, kResumeIo, kModDefault}},
        {"model 50 below 0x61e00", "7.33", 0x61d00, 50, 0, false, 0, {kInv, kSpd, kResumeCarrier, kModDefault}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The fake and the block b belong to the fixture and carry over between rows, so the log,
        // the rules and the fields that select commands are set again for each row.
        fake.clear_log();
        fake.set_rules(answers());
        polled[0] = polled[1] = 0;
        b.cli(k.cli);
        b.c.array_revision = k.rev;
        b.c.model = k.model;
        b.c.sp_index = k.sp;
        b.c.cli_cache[0] = k.cached ? &cache : nullptr;
        Tree t;
        EXPECT_EQ(0, ZUB_CilGetArrayAssets_na(&b.c, k.skip, &t.e, &t.n, &t.env));
        EXPECT_EQ(k.runs, commands());
        EXPECT_EQ(2, t.n);
        // The poll mark must appear under the SP the row selected, which is why both slots are
        // zeroed beforehand.
        EXPECT_EQ(0x1u, polled[k.sp]);
        // The environment command is the last one wherever a row expects it, so looking at the
        // final entry is enough to know whether an environment tree must exist.
        const bool env_ran = k.runs.back() == kEnv;
        EXPECT_EQ(env_ran, t.env != nullptr);
    }
    // The cache block is local to this test body while the fixture lives on into teardown, so the
    // pointer must not stay behind.
    b.c.cli_cache[0] = nullptr;
}

TEST_F(AssetOps, FiveAnswersBuildOneTree)
{
    fake.set_rules(answers());
    Tree t;
    ASSERT_EQ(0, ZUB_CilGetArrayAssets_na(&b.c, 0, &t.e, &t.n, &t.env));
    ASSERT_EQ(2, t.n);
    const T_ZUB_CIL_ENCLOSURE &p = *t.at(0);
    EXPECT_EQ(2, p.type);
    EXPECT_EQ(2u, p.sp_count);
    // Speeds are stored as codes: 2 stands for 4Gbps and 3 for 8Gbps, as the speed pass tests
    // spell out.
    EXPECT_EQ(2, p.current_speed);
    EXPECT_EQ(3, p.max_speed);
    EXPECT_EQ(2, p.lccs[0].current_speed);
    EXPECT_EQ(1, t.at(1)->current_speed);
    ASSERT_EQ(1, p.resume_unit_count);
    EXPECT_STREQ("100-000-002", p.resume_units[0].resume.part_number);
    // The resume and module answers each mention a CPU module, yet the tree holds one entry, with
    // state 1 for Present.
    ASSERT_EQ(1u, p.cpu_module_count);
    EXPECT_EQ(1, p.cpu_modules[0].state);
    EXPECT_EQ(1, t.at(1)->resume_unit_count);
    auto *env = static_cast<T_ZUB_CIL_ENV *>(t.env);
    ASSERT_NE(nullptr, env->power);
    EXPECT_EQ(450, env->power->present);
    ASSERT_NE(nullptr, p.spss[0].env);
    // "Not Available" is stored as the largest 32-bit signed value, which keeps it apart from a
    // real reading of 0 watts.
    EXPECT_EQ(0x7FFFFFFF, p.spss[0].env->power->present);
}

// Breaks the five commands one after another. The query stops at the failing command, so the
// number of logged runs equals that command's position. A SEGV maps to -16052 and an ABRT to
// -17118 even when the listing itself was complete.
TEST_F(AssetOps, FailurePathsReleaseTheWholeTree)
{
    struct Case {
        const char *what;
        nlohmann::json rules;
        int rc;
        // True for the SPS C row alone: the environment text names an SPS that the enclosure
        // lacks, and the enclosures already built are still handed out with the error.
        bool tree_kept;
        size_t runs;
    } cases[] = {
        // The shell's report of the signal would be a unit line of the last
        // enclosure, so the killed inventory prints no enclosure.
        {"inventory killed", answers({{"stdout", "\n"}, {"signal", "SEGV"}}), -16052, false, 1},
        {"speeds killed", answers({{"stdout", kCrus}}, {{"stdout", kSpeeds}, {"signal", "SEGV"}}), -16052, false, 2},
        {"resume killed",
         answers({{"stdout", kCrus}}, {{"stdout", kSpeeds}}, {{"stdout", kResume}, {"signal", "ABRT"}}), -17118,
         false, 3},
        {"modules killed",
         answers({{"stdout", kCrus}}, {{"stdout", kSpeeds}}, {{"stdout", kResume}},
                 {{"stdout", kModules}, {"signal", "SEGV"}}),
         -16052, false, 4},
        {"environment killed",
         answers({{"stdout", kCrus}}, {{"stdout", kSpeeds}}, {{"stdout", kResume}}, {{"stdout", kModules}},
                 {{"stdout", kEnvironment}, {"signal", "SEGV"}}),
         -16052, false, 5},
        {"an unknown enclosure in the inventory",
         answers({{"stdout", std::string(kCrus) + "Bus 1 Enclosure 3 UNKNOWN FAULT\nFan A State: Present\n"}}),
         -16009, false, 1},
        {"a missing feature inside a resume section",
         answers({{"stdout", kCrus}}, {{"stdout", kSpeeds}},
                 {{"stdout", "Bus 0 Enclosure 0\nPower A\nThe -ps switch is not supported on this system\n"}}),
         -16895, false, 3},
        {"an SPS the enclosure lacks keeps the tree",
         answers({{"stdout", kCrus}}, {{"stdout", kSpeeds}}, {{"stdout", kResume}}, {{"stdout", kModules}},
                 {{"stdout", "Array\nInput Power\nPresent(watts): 1\nBus 0 Enclosure 0 SPS C\n"}}),
         -16352, true, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        fake.set_rules(k.rules);
        polled[0] = 0;
        // The destructor frees whatever the query leaves here, so a failed call has to return null
        // and 0 instead of pointers it has already released.
        Tree t;
        EXPECT_EQ(k.rc, ZUB_CilGetArrayAssets_na(&b.c, 0, &t.e, &t.n, &t.env));
        EXPECT_EQ(k.tree_kept, t.e != nullptr);
        EXPECT_EQ(k.tree_kept ? 2 : 0, t.n);
        // Holds for the kept tree as well: the Array section with its 1 watt was read before SPS C
        // failed, but no environment is handed out.
        EXPECT_EQ(nullptr, t.env);
        EXPECT_EQ(k.runs, commands().size());
    }
    // The enclosure and environment out-pointers are both required; a null for either one gives
    // -16015.
    Tree t;
    EXPECT_EQ(-16015, ZUB_CilGetArrayAssets_na(&b.c, 0, nullptr, &t.n, &t.env));
    EXPECT_EQ(-16015, ZUB_CilGetArrayAssets_na(&b.c, 0, &t.e, &t.n, nullptr));
}

#endif // FAKECLI_PATH

} // namespace
