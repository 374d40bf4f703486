// dmnopt_test.cpp - daemon options and authorised users.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ipc_test_util.h"
#include "plat/plat_clock.h"
#include "qem/qem_str.h"
#include "opbdmnopt_internal.h"
#include "qem/qem_daemon.h"
#include "qem/qem_main.h"

namespace {

// Writes small configuration files under the test root and checks what the option look-up and the
// user authorisation make of them. The look-ups share an in-process cache of the options file, so
// the fixture empties it before and after each test, and the files are written with chosen
// modification times. Tests about the age of the cache run on the virtual clock, so that no time
// passes unless they advance it.
std::string config_dir()
{
    std::string dir = ipctest::var_root() + "/config";
    ::mkdir(ipctest::var_root().c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

// Writes daemon_options with a modification time of its own (the cache
// notices changes by that time).
void write_options(const std::string &text, time_t mtime)
{
    std::string path = config_dir() + "/daemon_options";
    ipctest::write_file(path, text);
    // The entries are access and modification time. They are set after the write, because writing
    // would move the modification time to the present.
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void write_users(const std::string &text) { ipctest::write_file(config_dir() + "/daemon_users", text); }

struct Lookup {
    int rc;
    std::string text;
    uint32_t number;
};

// By default the look-up checks the file at once, so a test can write and read back without
// waiting for the cache to age. Tests of the cache itself pass 0.
Lookup get(const char *daemon, const char *option, int flags = QEM_DMNOPT_CHECK_NOW, const char *dflt = nullptr)
{
    QEM_STRING s;
    qemStrInit(&s);
    Lookup l{};
    // A recognisable value that no test expects, so a number the call did not write cannot pass
    // for a result.
    l.number = 0xDEADBEEF;
    l.rc = qemDaemonGetOption(daemon, option, flags, &l.number, &s, dflt);
    // Copied into a std::string before the QEM_STRING is freed.
    l.text = qemStrText(&s);
    qemStrFree(&s);
    return l;
}

class DaemonOptions : public ipctest::RootedTest {
protected:
    void SetUp() override
    {
        RootedTest::SetUp();
        qem::dmnopt_reset_cache();
    }
    void TearDown() override
    {
        ::unlink((config_dir() + "/daemon_options").c_str());
        ::unlink((config_dir() + "/daemon_users").c_str());
        // The files are gone by now, and emptying the cache keeps their lines from answering
        // look-ups in the next test.
        qem::dmnopt_reset_cache();
        // Last, because config_dir() above still needs the root that the base fixture provides.
        RootedTest::TearDown();
    }
};

// A line's score is the number of characters its daemon pattern matches before a "*" or the end. A
// line without a daemon part scores 0, and a mismatch rules the line out. For quintad the three
// client_use lines score 0, 5 and 7, so the last one wins.
TEST_F(DaemonOptions, BestMatchingLineWins)
{
    write_options("client_use = never\n"
                  "quint*:client_use = optional\n"
                  "quintad:client_use = if-running\n"
                  "global:ftok_mode = a\n"
                  "GLOBAL:FTOK_MODE = b\n"
                  " # x = 1\n"
                  "x\n"
                  "=y\n"
                  "\t  quint*d:Trimmed   =   value with blanks  \r\n",
                  1000);
    struct Case {
        const char *daemon, *option, *expected;
    } cases[] = {
        {"quintad", "client_use", "if-running"},   // 7 beats 5 and 0
        {"QUINTAD", "CLIENT_USE", "if-running"},   // names and patterns ignore case
        {"quintemd", "client_use", "optional"},
        {"watchd", "client_use", "never"},
        {"global", "ftok_mode", "b"},              // equal scores: the later line
        {"quintxyz", "trimmed", "value with blanks"}, // "*" ends the pattern
        {"watchd", "trimmed", "dflt"},             // pattern mismatch disqualifies
        {"watchd", "x", "dflt"},                   // comment and line without "="
    };
    for (const Case &c : cases) {
        // The default makes a miss visible as "dflt". A miss is no error, so the return code is 0
        // either way.
        Lookup l = get(c.daemon, c.option, QEM_DMNOPT_CHECK_NOW, "dflt");
        EXPECT_EQ(l.rc, 0) << c.daemon << ":" << c.option;
        EXPECT_EQ(l.text, c.expected) << c.daemon << ":" << c.option;
    }
}

TEST_F(DaemonOptions, FlagsNumbersAndErrors)
{
    write_options("hex = 0x1F\ndec = 42\nbad = 12abc\nempty =\nmixed = MiXeD\n", 1000);
    // Numbers may be written in hexadecimal with 0x or in decimal: 0x1F is 31.
    EXPECT_EQ(get("d", "hex", 0x10 | QEM_DMNOPT_NUMBER).number, 0x1Fu);
    EXPECT_EQ(get("d", "dec", 0x10 | QEM_DMNOPT_NUMBER).number, 42u);
    // The whole value has to be a number. "12abc" is refused and not cut down to 12.
    EXPECT_EQ(get("d", "bad", 0x10 | QEM_DMNOPT_NUMBER).rc, QEM_DAEMON_RC_INVALID_NUMBER);
    EXPECT_EQ(get("d", "empty", 0x10 | QEM_DMNOPT_NUMBER).rc, QEM_DAEMON_RC_INVALID_NUMBER);
    // Absent and without a default: not a number, not 0.
    EXPECT_EQ(get("d", "absent", 0x10 | QEM_DMNOPT_NUMBER).rc, QEM_DAEMON_RC_INVALID_NUMBER);
    // A default goes through the same conversion as a value from the file.
    EXPECT_EQ(get("d", "absent", 0x10 | QEM_DMNOPT_NUMBER, "7").number, 7u);
    // Required turns a missing option into an error of its own. Without that flag a miss is not
    // reported.
    EXPECT_EQ(get("d", "absent", 0x10 | QEM_DMNOPT_REQUIRED).rc, QEM_DAEMON_RC_OPT_NOT_FOUND);
    EXPECT_EQ(get("d", "dec", 0x10 | QEM_DMNOPT_REQUIRED).rc, 0);
    EXPECT_EQ(get("d", "mixed", 0x10 | QEM_DMNOPT_LOWER).text, "mixed");
    EXPECT_EQ(get("d", "mixed", 0x10).text, "MiXeD");

    QEM_STRING s;
    qemStrInit(&s);
    EXPECT_EQ(qemDaemonGetOption(nullptr, "x", 0, nullptr, &s, nullptr), QEM_DAEMON_RC_INVALID_ARG);
    EXPECT_EQ(qemDaemonGetOption("d", nullptr, 0, nullptr, &s, nullptr), QEM_DAEMON_RC_INVALID_ARG);
    EXPECT_EQ(qemDaemonGetOption("d", "x", 0, nullptr, nullptr, nullptr), QEM_DAEMON_RC_INVALID_ARG);
    // The value 42 is a valid number, so the refusal is for the missing place to store it.
    EXPECT_EQ(qemDaemonGetOption("d", "dec", 0x10 | QEM_DMNOPT_NUMBER, nullptr, &s, nullptr),
              QEM_DAEMON_RC_INVALID_ARG);
    qemStrFree(&s);
}

TEST_F(DaemonOptions, MissingOrUnreadableFileGivesTheDefault)
{
    // No file exists at this point, which counts as a file without options.
    Lookup l = get("d", "opt", 0x10, "fallback");
    EXPECT_EQ(l.rc, 0);
    EXPECT_EQ(l.text, "fallback");
    // A directory in place of the file cannot be read: still the default.
    ::mkdir((config_dir() + "/daemon_options").c_str(), 0755);
    l = get("d", "opt", 0x10, "fallback");
    ::rmdir((config_dir() + "/daemon_options").c_str());
    EXPECT_EQ(l.rc, 0);
    EXPECT_EQ(l.text, "fallback");
}

TEST_F(DaemonOptions, ChangesAreSeenWithinThreeSeconds)
{
    // The clock stands still at 0, so the first look-up examines the file at 0 s and the second is
    // no older, however slow the machine.
    plat_vclock_install(0);
    write_options("opt = one\n", 1000);
    EXPECT_EQ(get("d", "opt", 0).text, "one");
    write_options("opt = two\n", 2000);
    EXPECT_EQ(get("d", "opt", 0).text, "one");     // examined less than 3 s ago
    // Exactly 3 s is already old enough for the file to be examined again.
    plat_vclock_advance(3LL * 1000000000);
    EXPECT_EQ(get("d", "opt", 0).text, "two");
    write_options("opt = three\n", 3000);
    // The clock has not moved since the last look. The flag alone makes the change visible.
    EXPECT_EQ(get("d", "opt", QEM_DMNOPT_CHECK_NOW).text, "three");
    plat_vclock_remove();
}

// The module's unload gives back the cached lines; a look-up after it
// finds the file as it is then, not the lines cached before.
TEST_F(DaemonOptions, UnloadReleasesTheCachedLines)
{
    plat_vclock_install(0);
    std::string many;
    // Enough lines to push the cached text well past what a std::string stores inside itself, so
    // that releasing it shows in the capacity.
    for (int i = 0; i < 200; ++i)
        many += "d" + std::to_string(i) + ":opt = value number " + std::to_string(i) + "\n";
    write_options(many + "opt = one\n", 1000);
    EXPECT_EQ(get("d", "opt", 0).text, "one");
    ASSERT_GE(qem::dmnopt_cache_capacity(), many.size());
    write_options("opt = two\n", 2000);
    EXPECT_EQ(iqemDaemonInit(QEM_HOOK_UNLOAD), 0);
    // An empty string's capacity is what it has without any allocation. At or below that, the
    // memory has really been given back and not just marked empty.
    EXPECT_LE(qem::dmnopt_cache_capacity(), std::string().capacity());
    EXPECT_EQ(get("d", "opt", 0).text, "two"); // within 3 s of the last look, yet read again
    EXPECT_EQ(iqemDaemonInit(QEM_HOOK_UNLOAD), 0);
    // The old file had a line of its own for d7, "value number 7". Lines left over from it would
    // win over the general one here.
    EXPECT_EQ(get("d7", "opt", 0).text, "two");
    plat_vclock_remove();
}

TEST_F(DaemonOptions, OverridesWinOverTheFile)
{
    write_options("client_use = never\n", 1000);
    // An override counts for the named daemon only. watchd below still gets the value from the
    // file.
    EXPECT_EQ(qemDaemonOverrideOption("quintad", "client_use", "require"), 0);
    EXPECT_EQ(get("quintad", "client_use").text, "require");
    EXPECT_EQ(get("watchd", "client_use").text, "never");
    // Stored under the name as given; look-ups of a versioned database
    // agent search under its generic name.
    EXPECT_EQ(qemDaemonOverrideOption("quintsybs11d", "client_use", "optional"), 0);
    // The look-up searches for quintsybsd, so the override stored under quintsybs11d is not found
    // and the file's value applies.
    EXPECT_EQ(get("quintsybs11d", "client_use").text, "never");
    EXPECT_EQ(qemDaemonOverrideOption("quintsybsd", "client_use", "if-running"), 0);
    EXPECT_EQ(get("quintsybs11d", "client_use").text, "if-running");
    // A null value removes the override, and the file shows through again.
    EXPECT_EQ(qemDaemonOverrideOption("quintad", "client_use", nullptr), 0);
    EXPECT_EQ(get("quintad", "client_use").text, "never");
    EXPECT_EQ(qemDaemonOverrideOption(nullptr, "x", "y"), QEM_DAEMON_RC_INVALID_ARG);
}

TEST(DaemonNames, PatternScoresAndAgentNames)
{
    // -1 means no match, while 0 is still a match, only the weakest. "quint*d" scores 5 against
    // "quintabc": five characters match and what follows the "*" is not compared.
    struct {
        const char *pattern, *name;
        int score;
    } scores[] = {
        {"quintad", "quintad", 7}, {"QuintAD", "quintad", 7}, {"quint*", "quintad", 5},
        {"quint*d", "quintabc", 5}, {"*", "x", 0},           {"quintad", "quintadx", -1},
        {"quintadx", "quintad", -1}, {"watch*", "quintad", -1}, {"", "", 0},
    };
    for (const auto &c : scores)
        EXPECT_EQ(__compNameWC(c.pattern, c.name), c.score) << c.pattern << " / " << c.name;

    // The version between the product part and the "d" is dropped and whatever follows the "d" is
    // kept: "quintsybs12.5_64d_a" loses "12.5_64" and becomes "quintsybsd_a". Names without a
    // version come back unchanged.
    struct {
        const char *in, *out;
    } names[] = {
        {"quintora64d", "quintorad"},          {"quintora64dX", "quintoradX"},
        {"quintsybs11d", "quintsybsd"},        {"quintsybs12.5d", "quintsybsd"},
        {"quintsybs12.5_64d_a", "quintsybsd_a"}, {"quintsybs15_64d", "quintsybsd"},
        {"quintad", "quintad"},                {"quintsybsd", "quintsybsd"},
    };
    char buf[256];
    for (const auto &c : names)
        EXPECT_STREQ(__fixDaemonName(c.in, buf, sizeof buf), c.out) << c.in;
}

TEST_F(DaemonOptions, UsersFile)
{
    QEM_STRING out;
    qemStrInit(&out);
    // No users file has been written yet, and that means nobody is authorised.
    EXPECT_EQ(qemDaemonCheckUserAuth("quintad", "anyone", 0, nullptr, &out), QEM_DAEMON_RC_NOT_AUTHORIZED);
    // A line holds a user, a daemon pattern and optional further text. Quotes or a backslash keep
    // blanks inside a field. "lonely" lacks the daemon field and so authorises nothing.
    write_users("# who may use what\n"
                "\"<all>\" quint*\n"
                "oper \"<all>\" read-only\n"
                "lonely\n"
                "'two words' watchd full\\ access\n");
    // Old content that has to disappear, because the matching line has no further text.
    qemStrcpy(&out, "stale");
    EXPECT_EQ(qemDaemonCheckUserAuth("quintad", "anyone", 0, nullptr, &out), 0);
    EXPECT_STREQ(qemStrText(&out), "");
    // User names ignore case. The first line covers everyone but only for quint*, so the second
    // one decides here.
    EXPECT_EQ(qemDaemonCheckUserAuth("watchd", "OPER", 0, nullptr, &out), 0);
    EXPECT_STREQ(qemStrText(&out), "read-only");
    EXPECT_EQ(qemDaemonCheckUserAuth("watchd", "lonely", 0, nullptr, &out), QEM_DAEMON_RC_NOT_AUTHORIZED);
    // Blanks and tabs at the end of the user name asked for are ignored.
    EXPECT_EQ(qemDaemonCheckUserAuth("watchd", "two words \t", 0, nullptr, &out), 0);
    EXPECT_STREQ(qemStrText(&out), "full access");
    EXPECT_EQ(qemDaemonCheckUserAuth("watchd", "anyone", 0, nullptr, nullptr), QEM_DAEMON_RC_NOT_AUTHORIZED);
    EXPECT_EQ(qemDaemonCheckUserAuth(nullptr, "x", 0, nullptr, nullptr), QEM_DAEMON_RC_INVALID_ARG);

    // The caller's own content instead of the file.
    qemStrcpy(&out, "bob watchd granted\n");
    // The string works both ways with this flag: it brings in the lines to search and is then
    // overwritten with the text of the matching one.
    EXPECT_EQ(qemDaemonCheckUserAuth("watchd", "bob", QEM_DMNUSER_CONTENT_MARKER, nullptr, &out), 0);
    EXPECT_STREQ(qemStrText(&out), "granted");
    qemStrFree(&out);
}

} // namespace
