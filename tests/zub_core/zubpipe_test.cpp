// Child processes through the pipe: output, exit status, signals and the
// emulated host's command table.

#include <gtest/gtest.h>

#include <string>

#include "qem/qem_mem.h"
#include "zub_test_util.h"

namespace {

// Reads up to the end of the stream and appends by count, so zero bytes survive. The stream stays
// open, because ZUB_pclose still needs it to collect the child's status.
std::string read_all(FILE *f)
{
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

} // namespace

TEST(ZubPipe, OutputAndExitStatus)
{
    struct Case {
        const char *command;
        int flags;
        const char *output;
        // Exit codes come back as they are, 3 or 255. Death by a signal gives 700005008 whichever
        // signal it was. A direct command that does not exist still opens a stream, and its
        // failure shows only as status 127 at the close.
        int status;
    } cases[] = {
        {"echo hello", 0, "hello\n", 0},
        {"echo out; echo err 1>&2; exit 3", 0, "out\n", 3},
        {"exit 255", 0, "", 255},
        {"kill -9 $$", 0, "", 700005008},
        {"kill -TERM $$", 0, "", 700005008},
        {"printf %s|%s a b", ZUB_POPEN_DIRECT, "a|b", 0}, // no shell: "|" is a word
        {"no-such-command-zubcore", ZUB_POPEN_DIRECT, "", 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        pid_t pid = 0;
        FILE *f = ZUB_popen(c.command, "r", &pid, c.flags);
        ASSERT_NE(nullptr, f);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(c.output, read_all(f));
        EXPECT_EQ(c.status, ZUB_pclose(f, pid));
    }
}

TEST(ZubPipe, CloseDrainsUnreadOutput)
{
    pid_t pid = 0;
    // A million bytes is far more than a Linux pipe holds by default, and nothing is read before
    // the close.
    FILE *f = ZUB_popen("head -c 1000000 /dev/zero; exit 4", "r", &pid, 0);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(4, ZUB_pclose(f, pid)); // the child is not left blocked on a full pipe
}

TEST(ZubPipe, StandardErrorOnThePipe)
{
    pid_t pid = 0;
    char *why = nullptr;
    FILE *f = ZUB_popen_redirect_stderr("echo out; echo err 1>&2", "r", &pid, nullptr, 0, &why);
    ASSERT_NE(nullptr, f);
    // On success the reason pointer stays null, so there is nothing to free.
    EXPECT_EQ(nullptr, why);
    EXPECT_EQ("out\nerr\n", read_all(f));
    EXPECT_EQ(0, ZUB_pclose(f, pid));
}

TEST(ZubPipe, Failures)
{
    pid_t pid = 0;
    // Only the mode differs from a working call: "w" is refused, and so is a null command on the
    // next line.
    EXPECT_EQ(nullptr, ZUB_popen("echo x", "w", &pid, 0));
    EXPECT_EQ(nullptr, ZUB_popen(nullptr, "r", &pid, 0));
    char *why = nullptr;
    EXPECT_EQ(nullptr, ZUB_popen_redirect_stderr("", "r", &pid, nullptr, ZUB_POPEN_DIRECT, &why));
    ASSERT_NE(nullptr, why);
    EXPECT_FALSE(std::string(why).empty());
    // The reason text is allocated for the caller, who must release it through qemFreeF.
    qemFreeF(why, __FILE__, __LINE__);
    EXPECT_EQ(700005001, ZUB_pclose(nullptr, 0));
}

TEST(ZubPipe, EmulatedCommandTable)
{
    zubtest::EmulatedRoot root(R"({ "sysname": "SunOS", "release": "5.10" })");
    struct Case {
        // With an emulated host, commands are answered from its table. The last row shows that no
        // shell steps in: a real echo would have printed its words, but the output is empty and
        // the status is 127.
        const char *command;
        const char *output;
        int status;
    } cases[] = {
        {"canned status", "some output\n", 7},
        {"canned signal", "", 700005008},
        {"echo not in the table", "", 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        pid_t pid = 0;
        FILE *f = ZUB_popen(c.command, "r", &pid, 0);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.output, read_all(f));
        EXPECT_EQ(c.status, ZUB_pclose(f, pid));
    }
    // The log holds one line per command in call order, with the kind and the command separated by
    // a tab, and it also records a command the table does not know.
    EXPECT_EQ("canned\tcanned status\ncanned\tcanned signal\nunknown\techo not in the table\n",
              root.command_log());
}
