// The failure lines every CLI command can print, the emulator
// configuration file in an emulated host root, and the tracked list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "emu_root.h"
#include "zub/zub_cil.h"

namespace {

// The failure-line tests push one line at a time through parseCommonErrors and compare its return
// value and three output words, each preset so that an untouched word can be told from a written
// one. The emulator tests write a configuration file below a temporary host root and read the
// parsed block back through field offsets. The last test follows blocks from pcalloc through the
// three ways they leave the tracked list.
constexpr int kUnset = 777; // a word the call must leave alone

// The tables fill this by position, so the order of the members must stay recognised, status,
// result, nodata.
struct Outcome {
    unsigned char recognised;
    int status, result;
    unsigned char nodata;
};

// The result word is input as well as output: result_in plays an error found on an earlier line,
// which changes what some rows do. nodata starts at 9, a value no row writes, so a 9 afterwards
// means untouched.
Outcome run(const char *line, int result_in = 0, int provider = 0)
{
    T_ZUB_CCB ccb;
    std::memset(&ccb, 0, sizeof ccb);
    ccb.provider_mode = provider;
    Outcome o{0, kUnset, result_in, 9};
    o.recognised = parseCommonErrors(&ccb, line, &o.status, &o.result, &o.nodata);
    return o;
}

} // namespace

TEST(CilCommonErrors, EveryRowInOrder)
{
    // Several rows set the result but leave status alone, such as the network errors in both
    // spellings. An empty line is recognised without setting an error. "Error: Command is not
    // supported" must give -16016 and not the outcome of the general "Error:" row, so the specific
    // rows have to be tried first.
    struct {
        const char *line;
        Outcome want;
    } cases[] = {
        {"Invalid certificate encountered - End-of-chain encountered without finding a trusted certificate.",
         {1, -17127, -17127, 0}},
        {"x Bad certificate signature algorithm y", {1, -17127, -17127, 0}},
        {"Certificate Verification Error", {1, -17127, -17127, 0}},
        {"", {1, kUnset, 0, 0}},
        {"Command not Supported", {1, -16016, -16016, 0}},
        {"Error: Command is not supported", {1, -16016, -16016, 0}},
        {"You are denied access to this operation because of security role privilege violation",
         {1, -16017, -16017, 0}},
        {"The specified server not found", {1, -16073, -16073, 0}},
        {"A network error occured while trying to connect", {1, kUnset, -17116, 0}},
        {"A network error occurred while trying to connect", {1, kUnset, -17116, 0}},
        {"Could not connect to the specified host", {1, -17116, -17116, 0}},
        {"Please specify valid IP address of the storage system and try again", {1, -17116, -17116, 0}},
        {"Request time out", {1, -17116, -17116, 0}},
        {"time out, then timed out", {1, -17116, -17116, 0}}, // the earlier row wins
        {"Connection timed out", {1, -17117, -17117, 0}},
        {"Error occurred during HTTP request/response from the target", {1, -17117, -17117, 0}},
        {"Agent not running", {1, -16073, -16073, 0}},
        {"Error returned from Agent", {1, kUnset, -16074, 0}},
        {"Invalid command line parameters", {1, -16070, -16070, 0}},
        {"Caller not privileged.", {1, -16017, -16017, 0}},
        {"Security file not found", {1, -16017, -16017, 0}},
        {"Error: something else", {1, kUnset, 0, 1}},
        {"usage: tambcli ...", {1, kUnset, 0, 1}},
        {"Usage: tambcli ...", {1, kUnset, 0, 1}},
        {"Internal error in Management Server", {1, kUnset, -16000, 1}},
        {"Invalid Command", {1, kUnset, -16137, 0}},
        {"LOGICAL UNIT NUMBER 5", {0, kUnset, 0, 9}},
    };
    for (const auto &c : cases) {
        Outcome o = run(c.line);
        EXPECT_EQ(o.recognised, c.want.recognised) << c.line;
        EXPECT_EQ(o.status, c.want.status) << c.line;
        EXPECT_EQ(o.result, c.want.result) << c.line;
        EXPECT_EQ(o.nodata, c.want.nodata) << c.line;
    }
}

TEST(CilCommonErrors, EarlierResultStopsTheLateRows)
{
    // With -16016 already present, the usage, Invalid Command and Internal error lines go
    // unrecognised and write nothing. "Error:" still sets nodata but keeps the old result, while
    // "Agent not running" replaces it.
    struct {
        const char *line;
        Outcome want;
    } cases[] = {
        {"Usage: tambcli", {0, kUnset, -16016, 9}},
        {"usage: tambcli", {0, kUnset, -16016, 9}},
        {"Invalid Command", {0, kUnset, -16016, 9}},
        {"Internal error in Management Server", {0, kUnset, -16016, 9}},
        {"Error: still read", {1, kUnset, -16016, 1}},
        {"Agent not running", {1, -16073, -16073, 0}},
    };
    for (const auto &c : cases) {
        Outcome o = run(c.line, -16016);
        EXPECT_EQ(o.recognised, c.want.recognised) << c.line;
        EXPECT_EQ(o.status, c.want.status) << c.line;
        EXPECT_EQ(o.result, c.want.result) << c.line;
        EXPECT_EQ(o.nodata, c.want.nodata) << c.line;
    }
}

TEST(CilCommonErrors, ProviderModeSkipsTheCertificateRows)
{
    Outcome o = run("Certificate Verification Error", 0, 1);
    // "Error:" is not in it either: nothing matches.
    EXPECT_EQ(o.recognised, 0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, kUnset);
    // The same text with "Error:" in it is recognised by the general row, so provider mode turns
    // off the certificate rows and not the whole search.
    o = run("Certificate Verification Error: Error: x", 0, 1);
    EXPECT_EQ(o.recognised, 1);
    EXPECT_EQ(o.nodata, 1);
}

TEST(CilCommonErrors, OptionalWords)
{
    int result = 0;
    // With no control block and no status or nodata word, the general "Error:" line reports -16027
    // through the result. With all of them present, as in the first table, the result stays 0 and
    // nodata is set.
    EXPECT_EQ(parseCommonErrors(nullptr, "Error: bad", nullptr, &result, nullptr), 1);
    EXPECT_EQ(result, -16027);
    result = 0;
    EXPECT_EQ(parseCommonErrors(nullptr, "Agent not running", nullptr, &result, nullptr), 1);
    EXPECT_EQ(result, -16073);
    EXPECT_EQ(parseCommonErrors(nullptr, "timed out", nullptr, nullptr, nullptr), 1);
    // A null line is not recognised, whereas an empty one is.
    EXPECT_EQ(parseCommonErrors(nullptr, nullptr, nullptr, &result, nullptr), 0);
}

class CilEmulConfig : public ::testing::Test {
protected:
    inqsupport::TempDir dir{"cilemul"};
    // Has to be declared after dir: it is built from the path, and members are destroyed in
    // reverse order, so the root goes before its directory.
    inqsupport::HostRoot root{dir.path()};
    void write(const std::string &text)
    {
        std::string conf = dir / "var/zelapi/config";
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(std::system(("mkdir -p " + conf).c_str()), 0);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is parsed.
        std::ofstream(conf + "/jova_emul_config") << text;
    }
};

TEST_F(CilEmulConfig, FiveFieldsPerLine)
{
    std::string longname(230, 'n');
    // Covers what the reader tolerates: leading blanks, tabs, a colon between the addresses, a
    // carriage return and an empty line. The empty line yields no record, so the count is 2.
    write("  array1\t10.0.0.1:10.0.0.2  abcdefghijk\t1234 \r\n\n" + longname +
          " 192.168.100.200 192.168.100.201 x y\n");
    void *records = nullptr;
    int count = 0;
    ASSERT_EQ(jova_parse_emul_config(&records, &count), 0);
    ASSERT_EQ(count, 2);
    const char *r = static_cast<const char *>(records);
    EXPECT_STREQ(r + ZUB_CIL_EMUL_NAME, "array1");
    EXPECT_STREQ(r + ZUB_CIL_EMUL_ADDRESS1, "10.0.0.1");
    EXPECT_STREQ(r + ZUB_CIL_EMUL_ADDRESS2, "10.0.0.2");
    // Long fields are cut rather than refused: 11 characters become 8 here, 1234 becomes 123
    // below, and the name of 230 characters keeps 200.
    EXPECT_STREQ(r + ZUB_CIL_EMUL_FIELD3, "abcdefgh");
    EXPECT_STREQ(r + ZUB_CIL_EMUL_FIELD4, "123");
    // The records lie back to back in one block, so a single free releases them all.
    const char *r2 = r + ZUB_CIL_EMUL_RECORD_SIZE;
    EXPECT_EQ(std::string(r2), std::string(200, 'n'));
    EXPECT_STREQ(r2 + ZUB_CIL_EMUL_ADDRESS1, "192.168.100.200");
    std::free(records);

    void *one = nullptr;
    // A lookup accepts an address as well as the name. It hands out a separate block that the
    // caller frees, or null with -1 when nothing matches.
    ASSERT_EQ(jova_get_emul_config("10.0.0.1", &one), 0);
    EXPECT_STREQ(static_cast<char *>(one), "array1");
    std::free(one);
    ASSERT_EQ(jova_get_emul_config("array1", &one), 0);
    EXPECT_STREQ(static_cast<char *>(one) + ZUB_CIL_EMUL_ADDRESS2, "10.0.0.2");
    std::free(one);
    EXPECT_EQ(jova_get_emul_config("array2", &one), -1);
    EXPECT_EQ(one, nullptr);
}

TEST_F(CilEmulConfig, MalformedLineAndMissingFile)
{
    void *records = reinterpret_cast<void *>(1);
    int count = 0;
    EXPECT_NE(jova_parse_emul_config(&records, &count), 0); // no file yet
    EXPECT_EQ(records, nullptr);
    void *one = nullptr;
    EXPECT_EQ(jova_get_emul_config("a", &one), -1);

    // Line b has four fields instead of five, and that spoils the whole file: the good lines a and
    // c are not returned either, and looking up "a" fails.
    write("a 1.1.1.1 2.2.2.2 x y\nb 1.1.1.1 2.2.2.2 x\nc 3.3.3.3 4.4.4.4 x y\n");
    EXPECT_EQ(jova_parse_emul_config(&records, &count), -2);
    EXPECT_EQ(records, nullptr);
    // The count stays at 3 although no records came back, so it must not be used without checking
    // the return code.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(jova_get_emul_config("a", &one), -1);
}

TEST(CilTrackedList, CleanAndFree)
{
    char *a = static_cast<char *>(pcalloc(4, 8));
    char *b = static_cast<char *>(pcalloc(1, 16));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(a[i], 0);
    // Must also take a off the tracked list, or the next call would release it a second time.
    pfree(a);
    pcleanfree(); // b released; ASan reports a double or missed release
    char *c = static_cast<char *>(pcalloc(2, 2));
    // Forgets the tracked blocks without releasing them, so the pcleanfree that follows has to
    // leave c alone and pfree can still release it.
    pclean(); // c is the caller's now
    pcleanfree();
    pfree(c);
}
