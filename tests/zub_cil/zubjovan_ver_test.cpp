// CLI version detection through the fake CLI's "-help" banners, and the
// version and revision gates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub_capture.h"
#include "zubapp_internal.h"
#include "zubjova_internal.h"

namespace {

using nlohmann::json;

struct Got {
    int rc;
    std::string text; // "(null)" for NULL, "(kept)" when left alone
};

} // namespace

#ifdef FAKECLI_PATH

namespace {

class CilVersion : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_CCB c;
    // Marks a pointer that the reader left alone. Its address is compared, not its text, and as an
    // array member it must not go to free.
    char kept[8] = "kept";

    void SetUp() override
    {
        std::memset(&c, 0, sizeof c);
        fake.set_paths(&c);
        c.sp_address = "10.0.0.1";
        ::unsetenv("TAMB_TIMEOUT");
        zub::cil::test_reset_process_state();
        inqsupport::init_library();
    }
    void answer(const char *program, const std::string &out, int exit_code = 0)
    {
        fake.set_rules(json::array({{{"program", program}, {"has", {"-help"}}, {"stdout", out}, {"exit", exit_code}}}));
    }
    // Runs one detection and tells its three outcomes apart: null stored, pointer left alone, or a
    // string that the caller has to free. The text is copied into Got before that free.
    Got read(int (*reader)(T_ZUB_CCB *, char **))
    {
        char *v = kept;
        int rc = reader(&c, &v);
        Got g{rc, v == nullptr ? "(null)" : v == kept ? "(kept)" : v};
        if (v != kept)
            std::free(v);
        return g;
    }
};

} // namespace

TEST_F(CilVersion, ClassicBanner)
{
    // The version is the word after Revision and ends at a blank, tab or line end. A usage or
    // error line ahead of the banner fails the detection even though a good banner follows. Text
    // with nothing known in it gives 0 and leaves the pointer alone, so 0 does not prove that a
    // version was stored.
    struct {
        const char *out;
        int exit_code;
        Got want;
    } cases[] = {
        {"@(#)Tambrel CLI Revision 7.33.1 (Build 4)\n", 0, {0, "7.33.1"}},
        {"\n  @(#)Tambrel CLI Revision 7.30.0\tmore\n", 0, {0, "7.30.0"}},
        {"@(#)Tambrel CLI Revision 10.0.0\n", 0, {0, "10.0.0"}},
        {"usage: tambcli [options]\n@(#)Tambrel CLI Revision 7.33.1\n", 0, {-16027, "(null)"}},
        {"Error: bad\n@(#)Tambrel CLI Revision 7.33.1\n", 0, {-16027, "(null)"}},
        {"something\nelse\n", 0, {0, "(kept)"}},
        {"Caller not privileged.\n", 0, {-16017, "(null)"}},
        {"Could not connect to the specified host\n", 0, {-17116, "(null)"}},
    };
    for (const auto &k : cases) {
        answer("tambcli", k.out, k.exit_code);
        Got g = read(ZUB_CilGetTambcliVersion_na);
        EXPECT_EQ(g.rc, k.want.rc) << k.out;
        EXPECT_EQ(g.text, k.want.text) << k.out;
    }
    // The public getter answers the same.
    answer("tambcli", "@(#)Tambrel CLI Revision 7.33.1 (Build 4)\n");
    Got g = read(ZUB_CilGetTambcliVersion);
    EXPECT_EQ(g.rc, 0);
    EXPECT_EQ(g.text, "7.33.1");
    auto log = fake.log();
    ASSERT_FALSE(log.empty());
    auto argv = log.back()["argv"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(argv.begin(), argv.end(), "-help"), argv.end());
}

TEST_F(CilVersion, ClassicEndedBySignal)
{
    // The output alone would give 0 and leave the pointer alone; the signal turns it into a
    // failure that stores null.
    fake.set_rules(json::array({{{"program", "tambcli"}, {"stdout", "x\n"}, {"signal", "SEGV"}}}));
    Got g = read(ZUB_CilGetTambcliVersion_na);
    EXPECT_EQ(g.rc, -16052);
    EXPECT_EQ(g.text, "(null)");
}

TEST_F(CilVersion, SecureBanner)
{
    // Without a banner this detection fails with -16027, where the classic one returns 0. The
    // version may have five numbers and ends at the blank before "on Linux".
    struct {
        const char *out;
        Got want;
    } cases[] = {
        {"Secure CLI Revision 7.33.1.0.44 on Linux\n", {0, "7.33.1.0.44"}},
        {"Error: something\nSecure CLI Revision 7.33.1.0.44\n", {-16027, "(null)"}},
        {"Command is not supported\nSecure CLI Revision 7.33.1.0.44\n", {-16027, "(null)"}},
        {"no banner here\n", {-16027, "(null)"}},
    };
    for (const auto &k : cases) {
        // Set again for each row because a failure takes bit 4 out of the mask: 5 is 4 + 1 and
        // becomes 1.
        c.interface_mask = 5;
        c.java_cmd_kind = 3;
        answer("tambseccli", k.out);
        Got g = read(ZUB_CilGetTambSecCliVersion_na);
        EXPECT_EQ(g.rc, k.want.rc) << k.out;
        EXPECT_EQ(g.text, k.want.text) << k.out;
        EXPECT_EQ(c.java_cmd_kind, 3);
        // A failed detection stops the layer choosing the secure CLI.
        EXPECT_EQ(c.interface_mask, k.want.rc == 0 ? 5u : 1u) << k.out;
    }
}

TEST_F(CilVersion, JavaBanner)
{
    // The text decides, not the exit code: a banner with exit code 1 still gives its version, and
    // unknown text with the same code gives 0. An unsupported command and an error line have
    // separate codes.
    struct {
        const char *out;
        int exit_code;
        Got want;
    } cases[] = {
        {"TambCLI 6.29.0 (build 7)\n", 1, {0, "6.29.0"}},
        {"TambCLI 7.0.1\n", 0, {0, "7.0.1"}},
        {"Command is not supported\n", 0, {-16016, "(null)"}},
        {"Error: no archive\n", 1, {-16027, "(null)"}},
        {"nothing\n", 1, {0, "(kept)"}},
    };
    for (const auto &k : cases) {
        // Nonzero starting values show what is put back and what is cleared: java_cmd_kind is 9
        // again afterwards, while java_request_kind goes from 3 to 0. A failure leaves
        // interface_mask at 2, unlike the secure detection, which drops its bit.
        c.interface_mask = 2;
        c.java_cmd_kind = 9;
        c.java_request_kind = 3;
        answer("java", k.out, k.exit_code);
        Got g = read(ZUB_CilGetTambcliJavaVer_na);
        EXPECT_EQ(g.rc, k.want.rc) << k.out;
        EXPECT_EQ(g.text, k.want.text) << k.out;
        EXPECT_EQ(c.use_java_cli, 0);
        EXPECT_EQ(c.java_request_kind, 0);
        EXPECT_EQ(c.java_cmd_kind, 9);
        EXPECT_EQ(c.interface_mask, 2u);
    }
    auto log = fake.log();
    ASSERT_FALSE(log.empty());
    auto argv = log.back()["argv"].get<std::vector<std::string>>();
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[1], "-jar");
    EXPECT_NE(std::find(argv.begin(), argv.end(), "-help"), argv.end());
}

TEST_F(CilVersion, GatesFetchTheVersionOnFirstUse)
{
    // cli_version starts as null, so the gate itself runs the CLI and stores the string in the
    // handle.
    answer("tambcli", "@(#)Tambrel CLI Revision 10.0.0\n");
    EXPECT_EQ(isValidVersion(&c, 0), 1); // 10 is newer than 6.1
    ASSERT_NE(c.cli_version, nullptr);
    EXPECT_STREQ(c.cli_version, "10.0.0");
    std::free(c.cli_version);
    c.cli_version = c.classic_cli_version = nullptr;

    // The lowest version depends on the kind: kind 6 takes 6.7.0 and not 6.6.9, kind 7 takes 6.9.0
    // and not 6.8.5. Kinds 5 and 2 refuse the 6.7.0 that kind 6 accepts.
    struct {
        const char *java;
        int kind, pass;
    } cases[] = {
        {"6.7.0", 6, 1}, {"6.6.9", 6, 0}, {"6.9.0", 7, 1}, {"6.8.5", 7, 0}, {"6.9.0", 8, 1},
        {"10.1.0", 8, 1}, {"6.0.0", 1, 1}, {"6.7.0", 5, 0}, {"6.7.0", 2, 0},
    };
    for (const auto &k : cases) {
        fake.clear_log();
        answer("java", std::string("TambCLI ") + k.java + "\n", 1);
        EXPECT_EQ(isValidVersion(&c, k.kind), k.pass) << k.java << " kind " << k.kind;
        // The handle keeps the version it fetched. Left in place, it would be used for the next
        // row and that row's banner would not be read.
        if (c.java_cli_version != nullptr) {
            std::free(c.java_cli_version);
            c.java_cli_version = nullptr;
        }
    }
    // No Java CLI answer: the gates fail.
    answer("java", "Command is not supported\n");
    EXPECT_EQ(isValidVersion(&c, 6), 0);
    EXPECT_EQ(isValidVersion(&c, 1), 0);
}

#endif // FAKECLI_PATH

TEST(CilGates, VersionKindsWithoutRuns)
{
    // The string is set beforehand, so no CLI is needed. 6.0.9 and 5.32 lie below 6.1; 10.0.0
    // passes although its text would sort before it.
    struct {
        const char *version;
        int pass;
    } cases[] = {{"6.1", 1}, {"6.0.9", 0}, {"6.10.0", 1}, {"7.33.1", 1}, {"10.0.0", 1}, {"5.32", 0}};
    for (const auto &k : cases) {
        T_ZUB_CCB c;
        std::memset(&c, 0, sizeof c);
        c.cli_version = const_cast<char *>(k.version);
        EXPECT_EQ(isValidVersion(&c, 0), k.pass) << k.version;
    }
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // This handle has no version string. Provider mode passes kinds 0 and 7 without one, and
    // interface 4 passes kinds 1 and 6.
    c.provider_mode = 1;
    c.array_revision = 0x61300;
    EXPECT_EQ(isValidVersion(&c, 0), 1);
    EXPECT_EQ(isValidVersion(&c, 7), 1);
    c.provider_mode = 0;
    c.interface_mask = 4;
    EXPECT_EQ(isValidVersion(&c, 1), 1);
    EXPECT_EQ(isValidVersion(&c, 6), 1);
    EXPECT_EQ(isValidVersion(nullptr, 0), 0);
}

TEST(CilGates, GmtOffsetByRevision)
{
    // The answer does not simply rise with the revision, so one lowest revision could not replace
    // the rule. 0x61303 is 6.19.3 and takes the offset, 6.19.2 does not; 6.22 needs patch 20
    // (0x14). 6.23.0 and 6.24.0 have it, 6.25.0 does not, and 6.26.0 does again.
    struct {
        uint32_t rev;
        int answer;
    } cases[] = {
        {0x61302, 0}, {0x61303, 1}, {0x61400, 0}, {0x61401, 1}, {0x61613, 0}, {0x61614, 1},
        {0x61700, 1}, {0x61800, 1}, {0x61900, 0}, {0x61A00, 1}, {0x70000, 1}, {0x61500, 0}, {0x51f00, 0},
    };
    for (const auto &k : cases) {
        T_ZUB_CCB c;
        std::memset(&c, 0, sizeof c);
        c.array_revision = k.rev;
        c.interface_mask = 1;
        EXPECT_EQ(addGMTOffset(&c), 0) << std::hex << k.rev; // not the provider
        c.provider_mode = 1;
        EXPECT_EQ(addGMTOffset(&c), k.answer) << std::hex << k.rev;
        // Provider mode and interface 2 count as the provider independently. The mode goes back to
        // 0 here, so that the last check rests on the interface alone.
        c.provider_mode = 0;
        c.interface_mask = 2;
        EXPECT_EQ(addGMTOffset(&c), k.answer) << std::hex << k.rev;
    }
}

TEST(CilGates, GmtOffsetOfTheLocalZone)
{
    const char *old = std::getenv("TZ");
    // Copied, because setenv may overwrite the text that getenv points to. Later on, old serves
    // just to tell an unset TZ from an empty one.
    std::string saved = old != nullptr ? old : "";
    // POSIX gives hours west of UTC, the function minutes east of it: EST5 is 5 x 60 to the west
    // and so -300, IST-5:30 is 5 x 60 + 30 = 330.
    struct {
        const char *tz;
        int minutes;
    } zones[] = {{"UTC0", 0}, {"EST5", -300}, {"IST-5:30", 330}};
    for (const auto &z : zones) {
        setenv("TZ", z.tz, 1);
        tzset();
        EXPECT_EQ(getGMTOffset(), z.minutes) << z.tz;
    }
    // The zone belongs to the whole process, so it is put back, and tzset makes the C library take
    // it up again for later tests.
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CilLists, ScheduleDuration)
{
    struct {
        const char *text;
        uint64_t seconds;
    } cases[] = {{"2 hours 30 minutes", 9000}, {"45 minutes", 2700}, {"3 hours", 10800}, {"daily", 0}, {"", 0}};
    for (const auto &k : cases) {
        // Starts at 77 so that the zeros for "daily" and the empty text must have been written by
        // the call. A text without a duration is no error.
        uint64_t s = 77;
        EXPECT_EQ(getScheduleDuration(k.text, &s), 0);
        EXPECT_EQ(s, k.seconds) << k.text;
    }
    uint64_t s = 0;
    std::string long_word = "1 hour" + std::string(200, 's') + " 2 minutes";
    EXPECT_EQ(getScheduleDuration(long_word.c_str(), &s), 0); // a long word stays within its buffer
}

TEST(CilLists, NumbersAppendToTheCallersArray)
{
    struct {
        const char *text;
        bool lun;
        std::vector<int32_t> want;
    } cases[] = {
        {"1, 2, 3", false, {1, 2, 3}}, {"4,5", false, {4, 5}},  {"6 7\t8", false, {6, 7, 8}},
        {"Not Available", false, {}},  {"", false, {}},         {"9 10", true, {9, 10}},
        {"Unbound", true, {}},         {"Not Available", true, {}},
    };
    for (const auto &k : cases) {
        std::string copy = k.text;
        int count = 0;
        int32_t *array = nullptr;
        int rc = k.lun ? getLunArray(nullptr, &copy[0], &count, &array) : getArrayGeneric(nullptr, &copy[0], &count, &array);
        EXPECT_EQ(rc, 0) << k.text;
        EXPECT_EQ(std::vector<int32_t>(array, array + count), k.want) << k.text;
        std::free(array);
    }
    // Elements already held stay; new ones follow.
    int count = 0;
    int32_t *array = nullptr;
    std::string a = "1, 2", b = "3";
    ASSERT_EQ(getArrayGeneric(nullptr, &a[0], &count, &array), 0);
    ASSERT_EQ(getArrayGeneric(nullptr, &b[0], &count, &array), 0);
    EXPECT_EQ(std::vector<int32_t>(array, array + count), (std::vector<int32_t>{1, 2, 3}));
    // A text that empties the list releases the held numbers; the next list starts anew.
    for (bool lun : {false, true}) {
        // Both rounds begin with a held list: 1, 2, 3 in the first, and in the second the 4, 5
        // that the first round left.
        std::string empty = lun ? "Unbound" : "Not Available", c = "4 5";
        ASSERT_EQ(lun ? getLunArray(nullptr, &empty[0], &count, &array)
                      : getArrayGeneric(nullptr, &empty[0], &count, &array),
                  0);
        EXPECT_EQ(0, count);
        EXPECT_EQ(nullptr, array);
        ASSERT_EQ(getLunArray(nullptr, &c[0], &count, &array), 0);
        EXPECT_EQ(std::vector<int32_t>(array, array + count), (std::vector<int32_t>{4, 5}));
    }
    std::free(array);
    EXPECT_EQ(getArrayGeneric(nullptr, nullptr, &count, &array), -16004);
    EXPECT_EQ(getLunArray(nullptr, &b[0], nullptr, &array), -16004);
}

TEST(CilLists, StringPieces)
{
    // The separator is matched as a whole string, so ", " makes one cut and not two. A separator
    // at the end leaves an empty last piece, while an empty text gives no pieces at all.
    struct {
        const char *text, *sep;
        std::vector<std::string> want;
    } cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}}, {"whole", ",", {"whole"}}, {"x, y, ", ", ", {"x", "y", ""}},
        {"", ",", {}},
    };
    for (const auto &k : cases) {
        std::string copy = k.text;
        int count = -1;
        char **array = nullptr;
        ASSERT_EQ(getArrayofStrings(&copy[0], k.sep, &count, &array), 0) << k.text;
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i)
            got.push_back(array[i]);
        EXPECT_EQ(got, k.want) << k.text;
        // A null entry follows the last piece, one slot beyond the count. With no pieces the array
        // itself may be null.
        if (array != nullptr) {
            EXPECT_EQ(array[count], nullptr) << k.text;
        }
        for (int i = 0; i < count; ++i)
            std::free(array[i]);
        std::free(array);
    }
    // Some of the six strings may be null. The others come from strdup because the call takes them
    // over and frees them.
    freeDevInfoStr(strdup("a"), nullptr, strdup("c"), nullptr, nullptr, strdup("f"));
}

// The version orders the gates and the older-CLI exception of 0x4D01 use:
// text order over the first three characters, except that a two-digit major
// is newer than any one-digit one (as text "10" sorts before "6"). And a code
// of a feature range that has no row is a failure, never success.
TEST(CilVersionOrder, GatesAndOlderCliCodes)
{
    enum Fn { gate0, jar, lomx };
    // The gate0 rows leave code at 0, as the gate takes none. For 0x4D01 the two mappers agree on
    // -16137 from an older CLI and differ on a newer one: -16122 through jar, -18136 through lomx.
    struct Case {
        Fn fn;
        const char *version;
        int32_t code;
        int want;
    } const cases[] = {
        {gate0, "6.1", 0, 1},
        {gate0, "6.10.0", 0, 1},
        {gate0, "6.06.0", 0, 0}, // "6.0" is below "6.1": minors are printed two wide
        {gate0, "6.0.9", 0, 0},
        {gate0, "10.0.1", 0, 1}, // a two-digit major is newer, whatever the text order says
        {jar, "6.4.2", 0x4D01, -16137},
        {jar, "6.40", 0x4D01, -16137},
        {jar, "6.10", 0x4D01, -16137},
        {jar, "7.0.1", 0x4D01, -16122},
        {jar, "10.1.0", 0x4D01, -16122}, // not an older CLI
        {jar, nullptr, 0x6D2D, -16027}, // tiering range, no row
        {jar, nullptr, 0x7A16, -16027}, // compression range, no row
        {lomx, "6.40", 0x4D01, -16137},
        {lomx, "6.10", 0x4D01, -16137},
        {lomx, "6.3", 0x4D01, -16137},
        {lomx, "7.0", 0x4D01, -18136},
        {lomx, "10.1", 0x4D01, -18136},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.version != nullptr ? k.version : "(none)") + " code " + std::to_string(k.code));
        // version points into v, so v has to outlive the calls below. A missing version stays null
        // instead of becoming an empty string.
        std::string v = k.version != nullptr ? k.version : "";
        char *version = k.version != nullptr ? &v[0] : nullptr;
        char message[] = "Error: Invalid Command";
        if (k.fn == gate0) {
            T_ZUB_CCB c;
            std::memset(&c, 0, sizeof c);
            c.cli_version = version;
            EXPECT_EQ(k.want, isValidVersion(&c, 0));
        } else if (k.fn == jar) {
            T_ZUB_CCB c;
            std::memset(&c, 0, sizeof c);
            c.java_cli_version = version;
            T_ZUB_JAR_RESULT r = {k.code, 0, 0, message};
            EXPECT_EQ(k.want, ZUB_JovaMapJarError(&c, &r));
        } else {
            T_ZUB_FCB f;
            std::memset(&f, 0, sizeof f);
            f.java_cli_version = version;
            T_ZUB_FIL_JAR_ERROR e{k.code, 0, 0, message};
            EXPECT_EQ(k.want, ZUB_LOMXMapJarError(&f, &e));
        }
    }
}
