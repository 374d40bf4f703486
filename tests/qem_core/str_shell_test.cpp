// The /bin/sh single-word quoting helper, checked by a shell round trip and python3's shlex.
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace
{

// Checks that quoted text comes back from real parsers as exactly one unchanged word. A shared
// list of awkward texts is quoted by the helper, put into a command line, run through popen, and
// the captured output is compared with the original text. One test uses /bin/sh, another python3's
// shlex, and the last pins buffer sizes and null handling. The exit status of a command is not
// looked at, so a failure has to show in its output.
std::string runCapture(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    // The marker text differs from what the tests expect, so a failed start fails the comparison.
    if (p == nullptr)
        return "<popen failed>";
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The list is built once and handed out by reference, so both round-trip tests see the same texts.
// It covers the empty word, quotes, expansions, operators, wildcards, control characters and a
// leading dash.
const std::vector<std::string> &nastyTexts()
{
    static const std::vector<std::string> v = {
        "plain",
        "",
        "two words",
        "it's",
        "''",
        "a'b'c",
        "$(echo pwned)",
        "`id`",
        "$HOME",
        "back\\slash",
        "semi;colon && x || y",
        "star * ? [a]",
        "new\nline",
        "tab\there",
        "\"dq\"",
        "-n",
        "!bang",
        "~tilde",
        "#hash",
    };
    return v;
}

TEST(StrShellQuote, ShellGivesBackTheTextAsOneWord)
{
    for (const std::string &t : nastyTexts()) {
        // A single quote grows to four characters when quoted, and the longest text here still
        // fits easily in 256 bytes.
        char q[256];
        ASSERT_EQ(qemStrShellQuote_c(q, sizeof(q), t.c_str(), 0), 0) << t;
        // printf repeats its format per argument: one bracketed text means exactly one argument, unchanged.
        std::string cmd = "printf '[%s]' " + std::string(q);
        std::string out;
        {
            // The command is quoted a second time because two shells read it. The one started by
            // popen removes the outer layer and passes cmd as a single argument to the inner
            // /bin/sh, which then removes the quotes around the text itself. A quote in "it's"
            // therefore has to survive both rounds.
            QEM_STRING c;
            qemStrInit(&c);
            qemStrcpy(&c, "/bin/sh -c ");
            qemStrShellQuoteA(&c, cmd.c_str());
            out = runCapture(qemStrText(&c));
            qemStrFree(&c);
        }
        EXPECT_EQ(out, "[" + t + "]") << t;
    }
}

TEST(StrShellQuote, ShlexSplitsToOneWord)
{
    // One quoted word per line; python3's shlex must split every line into exactly the original text.
    char dir[] = "/tmp/qem_core_shlexXXXXXX";
    // mkdtemp replaces the X characters in place, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/words";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::string expect;
    for (const std::string &t : nastyTexts()) {
        // A text with a line break would spread over two lines of the file and break the
        // one-word-per-line reading. The shell test above covers it.
        if (t.find('\n') != std::string::npos)
            continue;
        char q[256];
        ASSERT_EQ(qemStrShellQuote_c(q, sizeof(q), t.c_str(), 0), 0);
        fprintf(f, "%s\n", q);
        // The script prints the word count and then the first word, so the leading 1 proves that
        // the line was not split. For the empty text the line is "1 " with nothing after it.
        expect += "1 " + t + "\n";
    }
    fclose(f);
    QEM_STRING c;
    qemStrInit(&c);
    // The script holds real line breaks inside one single-quoted argument. Only the path, which
    // becomes sys.argv[1], is quoted by the helper.
    qemStrcpy(&c, "python3 -c 'import shlex,sys\nfor l in open(sys.argv[1]):\n w=shlex.split(l)\n "
                  "print(len(w), w[0])' ");
    qemStrShellQuoteA(&c, path.c_str());
    std::string out = runCapture(qemStrText(&c));
    qemStrFree(&c);
    EXPECT_EQ(out, expect);
    // The file goes first, since rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

TEST(StrShellQuote, SizesAndNulls)
{
    char q[8];
    EXPECT_EQ(qemStrShellQuote_c(q, sizeof(q), "abcde", 0), 0); // 'abcde' + NUL = 8
    EXPECT_STREQ(q, "'abcde'");
    // Six letters, two quotes and the NUL need 9 bytes. The result is emptied rather than cut off,
    // as a cut word would lack its closing quote.
    EXPECT_EQ(qemStrShellQuote_c(q, sizeof(q), "abcdef", 0), 700003904);
    EXPECT_STREQ(q, "");
    char q9[9];
    EXPECT_EQ(qemStrShellQuote_c(q9, sizeof(q9), "a'b", 0), 0); // 'a'\''b' is 8 characters
    EXPECT_STREQ(q9, "'a'\\''b'");
    // The size argument counts the NUL, so the same 8-character result no longer fits.
    EXPECT_EQ(qemStrShellQuote_c(q9, 8, "a'b", 0), 700003904);
    // Empty text becomes a pair of quotes, so that the shell still sees an argument.
    EXPECT_EQ(qemStrShellQuote_c(q, sizeof(q), "", 0), 0);
    EXPECT_STREQ(q, "''");
    EXPECT_EQ(qemStrShellQuote_c(nullptr, 8, "a", 0), 700003901);
    EXPECT_EQ(qemStrShellQuote_c(q, sizeof(q), nullptr, 0), 700003901);
}

} // namespace
