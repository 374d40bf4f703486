// The library trace: which kinds a mask selects, the line layout, the
// frame's Enter/Leave lines with the trigger and the test hook, output
// redirection with its suffixes, and the hex dump.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "zub_internal.h"
#include "zub_test_util.h"

using zubtest::Capture;
using zubtest::in_child;

namespace {

// A framed function for the frame tests.
int framed_inner(int rc)
{
    // The pair writes the Enter and Leave lines and consults the test hook on the way in, so a
    // disabled function returns without running its body.
    ZUB_FRAME("framed_inner");
    ZUB_LEAVE(rc);
}

// The inner call gets a fixed 5 and its result is dropped, so the nested Leave line differs from
// the outer one and the outer value is rc alone.
int framed_outer(int rc)
{
    ZUB_FRAME("framed_outer");
    framed_inner(5);
    ZUB_LEAVE(rc);
}

// Matches text against a template where '9' stands for any digit.
bool like(const std::string &text, const std::string &tmpl)
{
    // Equal lengths are required first, which also keeps the index into tmpl within range below.
    if (text.size() != tmpl.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters: isdigit is undefined for negative values, which a plain char can hold.
        // A '9' in the template also matches a real 9, so fixed numbers such as 9200 may stand in
        // a template, though their nines match loosely.
        if (tmpl[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != tmpl[i])
            return false;
    }
    return true;
}

int framed_throws()
{
    // Calls the frame directly and throws an int, so a handler for std::exception alone would not
    // catch it.
    return zub::framed("framed_throws", __FILE__, __LINE__, []() -> int { throw 1; });
}

} // namespace

TEST(ZubTrace, MaskSelectsExactlyTheKindsItNames)
{
    int child = zubtest::isolated([&] {
        struct Case {
            const char *words;
            uint64_t kind;
            // A kind is matched by its bits: 0x41 contains the SYS bit 0x40 and is written under
            // SYS but not under FT. Words act from left to right and NULL clears what came before,
            // so "ALL:NULL" is silent while "NULL:FT" traces. An unknown word is skipped. PID and
            // TIME alone select no line.
            bool written;
        } cases[] = {
            {"FT", ZUB_TRACE_ENTER, true},        {"SYS", ZUB_TRACE_ENTER, false},
            {"FT", ZUB_TRACE_LEAVE, true},        {"CDB", ZUB_TRACE_LEAVE, false},
            {"SYS", 0x41, true},                  {"FT", 0x41, false},
            {"FT:SYS", 0x41, true},               {"SYS", ZUB_TRACE_DEBUG_SYS, true},
            {"DBG1", ZUB_TRACE_DEBUG_SYS, false}, {"DBG1", ZUB_TRACE_DEBUG1, true},
            {"DBG2", ZUB_TRACE_DEBUG1, false},    {"DBG3", 4, true},
            {"DBG4", 4, false},                   {"DBG4", 0x1000008, true},
            {"INL", 0x80, true},                  {"IPC", 0x100, true},
            {"FD", 0x200, true},                  {"FD", 0x100, false},
            {"ALL", ZUB_TRACE_ENTER, true},       {"ALL", 0x1000008, true},
            // Error kinds are written whatever the categories, but never with tracing off.
            {"DBG1", ZUB_TRACE_ERROR, true},      {"FT", 0xc00001, true},
            {"FT", 0x10c00001, true},             {"", ZUB_TRACE_ERROR, false},
            {"NULL", ZUB_TRACE_ERROR_SYS, false}, {"ALL:NULL", ZUB_TRACE_ENTER, false},
            {"NULL:FT", ZUB_TRACE_ENTER, true},   {"BOGUS:FT", ZUB_TRACE_ENTER, true},
            {"PID:TIME", ZUB_TRACE_ENTER, false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.words) + " kind " + std::to_string(c.kind));
            // A fresh capture for each row keeps an earlier row's line from counting as this
            // one's.
            Capture cap(zub::parse_trace_words(c.words));
            sdebugCall(c.kind, "line", "f.cpp", 1);
            // Comparing against emptiness checks both directions: a missing line and an unwanted
            // one fail alike.
            EXPECT_EQ(c.written, !cap.text().empty()) << cap.text();
        }
    });
    EXPECT_EQ(0, child);
}

TEST(ZubTrace, WordValues)
{
    struct Case {
        const char *words;
        // ALL sets the low twenty bits only, so it includes neither PID (0x200000) nor TIME
        // (0x400000), which change the line prefix. Words add up: FT, SYS and TIME give 0x10 +
        // 0x40 + 0x400000 = 0x400050. Words are case-sensitive, so "ft" yields 0.
        uint64_t mask;
    } cases[] = {
        {"DBG1", 0x1},   {"DBG2", 0x2},   {"DBG3", 0x4},       {"DBG4", 0x8},
        {"FT", 0x10},    {"CDB", 0x20},   {"SYS", 0x40},       {"INL", 0x80},
        {"IPC", 0x100},  {"FD", 0x200},   {"PID", 0x200000},   {"TIME", 0x400000},
        {"ALL", 0xFFFFF}, {"FT:SYS:TIME", 0x400050}, {"ft", 0}, {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.mask, zub::parse_trace_words(c.words)) << c.words;
}

TEST(ZubTrace, LineLayout)
{
    int child = zubtest::isolated([&] {
        {
            Capture cap(ZUB_DBG_FT);
            // The return value must pass through the frame untouched, and each nested frame
            // indents its lines by two more blanks.
            EXPECT_EQ(-3, framed_outer(-3));
            EXPECT_EQ("Enter: framed_outer\n"
                      "  Enter: framed_inner\n"
                      "  Leave: framed_inner, Return Value: 5\n"
                      "Leave: framed_outer, Return Value: -3\n",
                      cap.text());
        }
        {
            Capture cap(ZUB_DBG_SYS);
            // Every line break character in the text becomes a blank and one newline ends the
            // line. The closing "\r\n" therefore leaves two blanks after "lines", and one call can
            // never spread over several trace lines.
            sdebugCall(ZUB_TRACE_DEBUG_SYS, "two\nlines\r\n", "src/x.cpp", 7);
            // This kind gets no "Debug: " label, although the same SYS bit selects it.
            sdebugCall(0x41, "plain", "src/x.cpp", 8);
            EXPECT_EQ("Debug: two lines  \nplain\n", cap.text());
        }
        {
            Capture cap(ZUB_DBG_SYS);
            // Error lines carry the time, the file and the line number even though TIME is not in
            // the mask.
            sdebugCall(ZUB_TRACE_ERROR_SYS, "ASCfoo call to syscall_9200_tm failed with rc = -5",
                       "src/zubsactv.cpp", 1234);
            EXPECT_TRUE(like(cap.text(), "99/99/9999 99:99:99.999 Error: ASCfoo call to syscall_"
                                         "9200_tm failed with rc = -5 File:src/zubsactv.cpp Line:1234\n"))
                << cap.text();
        }
        {
            Capture cap(ZUB_DBG_FT | ZUB_DBG_PID);
            sdebugCall(ZUB_TRACE_ENTER, "f", "x", 1);
            // For a Leave line the last argument is printed as the return value and not as a
            // source line, hence the 0 in the expected text.
            sdebugCall(ZUB_TRACE_LEAVE, "f", "x", 0);
            std::string pid = "[" + std::to_string(::getpid()) + "] ";
            EXPECT_EQ(pid + "Enter: f\n" + pid + "Leave: f, Return Value: 0\n", cap.text());
        }
        {
            // TIME puts the same time prefix on frame lines that error lines have without it.
            Capture cap(ZUB_DBG_FT | ZUB_DBG_TIME);
            sdebugCall(ZUB_TRACE_ENTER, "f", "x", 1);
            sdebugCall(ZUB_TRACE_LEAVE, "f", "x", 0);
            EXPECT_TRUE(like(cap.text(), "99/99/9999 99:99:99.999 Enter: f\n"
                                         "99/99/9999 99:99:99.999 Leave: f, Return Value: 0\n"))
                << cap.text();
        }
        {
            Capture cap(ZUB_DBG_SYS);
            // The formatted text lands in the session's output although stderr is passed, and a
            // newline is added to it. OutputLine adds nothing, so "as is" ends without one.
            dbg_printf("d.cpp", 3, 0, nullptr, stderr, "value %d of %s", 42, "x");
            OutputLine(1, 0, nullptr, "as is");
            EXPECT_EQ("value 42 of x\nas is", cap.text());
        }
    });
    EXPECT_EQ(0, child);
}

TEST(ZubTrace, FrameCatchesExceptions)
{
    int child = zubtest::isolated([&] {
        Capture cap(ZUB_DBG_FT);
        // The exception stops at the frame and becomes the return value -109. The Leave line is
        // still written, so Enter and Leave stay paired.
        EXPECT_EQ(ZUB_INTERNAL_ERROR, framed_throws());
        EXPECT_EQ("Enter: framed_throws\nLeave: framed_throws, Return Value: -109\n", cap.text());
    });
    EXPECT_EQ(0, child);
}

TEST(ZubTestHook, ArmedDisarmedRearmed)
{
    static const char *list[] = {"ZUB_A", "ZUB_B", nullptr};
    // This test changes the hook's globals in the test process itself, with no child around it, so
    // it has to put them back at the end.
    function_list = list;
    disable_all_functions = 1;
    // Armed: every function outside the list is disabled.
    EXPECT_EQ(1, ZUB_isdisabled("ZUB_X"));
    // A null name counts as a function outside the list.
    EXPECT_EQ(1, ZUB_isdisabled(nullptr));
    // A listed function disarms the hook while it runs ...
    EXPECT_EQ(0, ZUB_isdisabled("ZUB_B"));
    EXPECT_EQ(0, disable_all_functions);
    // current_function points at the entry that disarmed the hook, here "ZUB_B" at index 1. It
    // records whose return has to arm the hook again.
    EXPECT_EQ(list + 1, current_function);
    // ... so what it calls runs too,
    EXPECT_EQ(0, ZUB_isdisabled("ZUB_X"));
    // ZUB_X is not the recorded function, so its return must leave the hook disarmed; otherwise
    // the first nested call to finish would cut off the rest of ZUB_B.
    ZUB_disablereturn("ZUB_X");
    EXPECT_EQ(0, disable_all_functions);
    // and its return re-arms it.
    ZUB_disablereturn("ZUB_B");
    EXPECT_EQ(1, disable_all_functions);
    // Arming also moves the pointer back to the head of the list, ready for the next search.
    EXPECT_EQ(list, current_function);
    EXPECT_EQ(1, ZUB_isdisabled("ZUB_X"));
    // Unarmed: nothing is disabled and returns change nothing.
    disable_all_functions = 0;
    EXPECT_EQ(0, ZUB_isdisabled("ZUB_X"));
    ZUB_disablereturn("ZUB_X");
    EXPECT_EQ(0, disable_all_functions);
    // The list is local to this test, so no pointer to it is left behind for later tests.
    function_list = nullptr;
    current_function = nullptr;
}

TEST(ZubTestHook, ThroughTheFrame)
{
    int child = zubtest::isolated([&] {
        static const char *list[] = {"framed_outer", nullptr};
        static const char *none[] = {nullptr};
        Capture cap(ZUB_DBG_FT);
        function_list = none;
        disable_all_functions = 1;
        // The refusal happens inside the frame: the body never runs, but the Enter and Leave lines
        // are written, with -114 as the value.
        EXPECT_EQ(ZUB_FUNCTION_DISABLED, framed_inner(0));
        EXPECT_EQ("Enter: framed_inner\nLeave: framed_inner, Return Value: -114\n", cap.text());
        // The listed outer function runs, so does what it calls; afterwards armed again.
        function_list = list;
        // The 9 shows that the outer body ran. The inner result is dropped there, so it cannot
        // affect this check.
        EXPECT_EQ(9, framed_outer(9));
        EXPECT_EQ(1, disable_all_functions);
        // Calling the inner function directly shows the hook at work again: it is not in the list,
        // so it is refused now that the outer function has returned.
        EXPECT_EQ(ZUB_FUNCTION_DISABLED, framed_inner(0));
        disable_all_functions = 0;
        function_list = nullptr;
        current_function = nullptr;
    });
    EXPECT_EQ(0, child);
}

TEST(ZubTrigger, RaisesAndDropsItsBits)
{
    int child = zubtest::isolated([&] {
        // The capture starts with SYS only, so any frame line that appears must come from the
        // trigger raising FT.
        Capture cap(ZUB_DBG_SYS);
        T_ZUB_SESSION *s = cap.session();
        std::snprintf(s->trigger_function, sizeof s->trigger_function, "framed_outer");
        s->trigger_mask = ZUB_DBG_FT;
        EXPECT_EQ(0, framed_inner(0)); // not the trigger: no lines
        EXPECT_EQ("", cap.text());
        EXPECT_EQ(1, framed_outer(1));
        // The trigger's own Enter and Leave lines are present, so its bits go up before the first
        // is written and come down after the last. Functions called in between are traced as well.
        EXPECT_EQ("Enter: framed_outer\n"
                  "  Enter: framed_inner\n"
                  "  Leave: framed_inner, Return Value: 5\n"
                  "Leave: framed_outer, Return Value: 1\n",
                  cap.text());
        EXPECT_EQ(ZUB_DBG_SYS, s->verbosity);
        EXPECT_EQ(0, s->trigger_active);
        // Bits that are already on are not the trigger's to drop.
        s->verbosity = ZUB_DBG_SYS | ZUB_DBG_FT;
        framed_outer(2);
        EXPECT_EQ(ZUB_DBG_SYS | ZUB_DBG_FT, s->verbosity);
        s->trigger_mask = 0;
        s->trigger_function[0] = '\0';
    });
    EXPECT_EQ(0, child);
}

TEST(ZubTrace, SdebugSelectsLinesEndToEnd)
{
    // SDEBUG read at start: FT gives the frame lines only, DBG1 the debug lines only.
    struct Case {
        // SYS selects neither sort of line in this scenario, so its log must be empty just as with
        // NULL.
        const char *sdebug;
        bool enter_lines;
        bool debug_lines;
    } cases[] = {{"FT", true, false}, {"DBG1", false, true}, {"FT:DBG1", true, true},
                 {"NULL", false, false}, {"SYS", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sdebug);
        zubtest::TempDir dir;
        std::string log = dir / "t.log";
        EXPECT_EQ(0, in_child([&] {
                      ::setenv("SDEBUG", c.sdebug, 1);
                      ::setenv("SDEBUG_FILE", log.c_str(), 1);
                      CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                      char sys[16];
                      // Only the system name is requested; the other outputs are passed as null.
                      CHILD_CHECK(ZUB_uname(sys, nullptr, nullptr, nullptr, nullptr, 0) == 0);
                      return 0;
                  }));
        std::string text = zubtest::read_file(log);
        EXPECT_EQ(c.enter_lines, text.find("Enter: ZUB_uname\n") != std::string::npos) << text;
        EXPECT_EQ(c.enter_lines, text.find("Leave: ZUB_uname, Return Value: 0\n") != std::string::npos);
        EXPECT_EQ(c.debug_lines, text.find("Debug: ") != std::string::npos) << text;
        // With neither kind selected, the absence of the two patterns is not enough: the log must
        // hold nothing at all.
        if (!c.enter_lines && !c.debug_lines) {
            EXPECT_EQ("", text);
        }
    }
}

TEST(ZubOutputFile, Suffixes)
{
    zubtest::TempDir dir;
    std::string base = dir / "dbg.log";
    std::string stdout_file = dir / "stdout.txt";
    int rc = in_child([&] {
        // The start comes first because setOutputFile refuses to work without a session.
        CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
        // Plain name: appended to.
        zubtest::write_file(base, "before\n");
        CHILD_CHECK(setOutputFile(base.c_str()) == 0);
        OutputLine(1, 0, nullptr, "plain\n");
        // ":PID": "_" and the process id.
        zubtest::write_file(dir / "pid.txt", std::to_string(::getpid()));
        // The child has just stored its process id in a file, since the parent needs it later to
        // build the name of the log.
        CHILD_CHECK(setOutputFile((base + ":PID").c_str()) == 0);
        OutputLine(1, 0, nullptr, "with pid\n");
        // A file that cannot be opened: back to stdout, with the message there.
        int fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        // A failed open is not reported through the result, which is still 0. Descriptor 1 was
        // pointed at a file beforehand so that the message and the line after it can be read back.
        CHILD_CHECK(setOutputFile((dir / "no/such/dir/x.log").c_str()) == 0);
        CHILD_CHECK(get_zub_session(0)->output_stream == stdout);
        OutputLine(1, 0, nullptr, "to stdout\n");
        return 0;
    });
    EXPECT_EQ(0, rc);
    // "before" is still there, so the existing file was extended and not truncated.
    EXPECT_EQ("before\nplain\n", zubtest::read_file(base));
    EXPECT_EQ("Opening of debug out file failed\nto stdout\n", zubtest::read_file(stdout_file));
    std::string pid = zubtest::read_file(dir / "pid.txt");
    ASSERT_FALSE(pid.empty());
    // The id is joined to the whole name, after the extension: "dbg.log_" and the number.
    EXPECT_EQ("with pid\n", zubtest::read_file(dir / ("dbg.log_" + pid)));
}

TEST(ZubOutputFile, Wrapping)
{
    struct Case {
        // After FW come the number of files and the size of each: "3,200" keeps w.log, w.log.1 and
        // w.log.2. A fourth field of 1 leaves a single file whatever the count says, as the last
        // row shows with 4.
        const char *suffix;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {":FW,3,200", {"w.log", "w.log.1", "w.log.2"}, {"w.log.3"}},
        {":FW,2,200", {"w.log", "w.log.1"}, {"w.log.2"}},
        {":FW,1,200,1", {"w.log"}, {"w.log.1"}},
        {":FW,4,200,1", {"w.log"}, {"w.log.1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        zubtest::TempDir dir;
        std::string base = dir / "w.log";
        EXPECT_EQ(0, in_child([&] {
                      CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                      CHILD_CHECK(setOutputFile((base + c.suffix).c_str()) == 0);
                      setZubDebug(ZUB_DBG_SYS);
                      // Each line is 40 digits and a newline, 41 bytes, so 100 lines make 4100
                      // bytes. That is well beyond the 600 bytes of the largest set, so every row
                      // wraps many times.
                      for (int i = 0; i < 100; ++i)
                          sdebugCall(0x41, "0123456789012345678901234567890123456789", "f", i);
                      return 0;
                  }));
        for (const auto &n : c.present) {
            EXPECT_TRUE(zubtest::file_exists(dir / n)) << n;
            // A file is wrapped once it reaches the size: at most one line beyond it.
            EXPECT_LE(zubtest::read_file(dir / n).size(), 200u + 41u) << n;
        }
        for (const auto &n : c.absent)
            EXPECT_FALSE(zubtest::file_exists(dir / n)) << n;
    }
    // ":FW" with the defaults keeps a small trace in one file.
    zubtest::TempDir dir;
    std::string base = dir / "d.log";
    EXPECT_EQ(0, in_child([&] {
                  CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                  // Suffixes can be combined in one name, and the fields after FW may be left out.
                  CHILD_CHECK(setOutputFile((base + ":PID:FW").c_str()) == 0);
                  OutputLine(1, 0, nullptr, "x\n");
                  return 0;
              }));
}

TEST(ZubPrintBuffer, Layout)
{
    int child = zubtest::isolated([&] {
        // The 21 bytes fill one row of 16 and leave 5 for a second. They include values on both
        // sides of the printable range: 0x00, 0x7f and 0x80 appear as dots, while the final blank
        // appears as itself.
        const unsigned char bytes[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                       'K', 'L', 'M', 'N', 'O', 'P', 'Q', 0x00, 0x7f, 0x80, ' '};
        const std::string header = "       00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F\n"
                                   "-------------------------------------------------------\n";
        {
            Capture cap(0); // the dump does not depend on the trace mask
            PrintBuffer(sizeof bytes, bytes, 0, nullptr, nullptr);
            EXPECT_EQ(header +
                          "0000: 41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                          "0010: 51 00 7f 80 20                                   Q... \n"
                          "\n",
                      cap.text());
        }
        {
            Capture cap(0);
            // A short row is padded so that its text column lines up with that of a full row.
            PrintBuffer(8, bytes, 0, nullptr, nullptr);
            EXPECT_EQ(header + "0000: 41 42 43 44 45 46 47 48                          ABCDEFGH\n\n",
                      cap.text());
        }
        {
            Capture cap(0);
            // Zero bytes still produce the header and the closing blank line.
            PrintBuffer(0, bytes, 0, nullptr, nullptr);
            EXPECT_EQ(header + "\n", cap.text());
            // A null buffer produces nothing, not even a header, so the captured text is the same
            // as before the call.
            PrintBuffer(4, nullptr, 0, nullptr, nullptr);
            EXPECT_EQ(header + "\n", cap.text());
        }
        {
            // Into the trace only while tracing is on.
            Capture cap(0);
            eXPrintBuffer(4, bytes, nullptr, nullptr, nullptr, 0);
            EXPECT_EQ("", cap.text());
            cap.session()->verbosity = ZUB_DBG_CDB;
            // Two buffers of the same length go in and each gets a dump of its own with its own
            // header, the first buffer first.
            eXPrintBuffer(2, bytes, bytes + 2, nullptr, nullptr, 0);
            // Fourteen missing bytes take three columns each and the gap in the middle of the row
            // takes one more: 43 blanks.
            std::string pad(3 * 14 + 1, ' ');
            EXPECT_EQ(header + "0000: 41 42 " + pad + "AB\n\n" + header + "0000: 43 44 " + pad + "CD\n\n",
                      cap.text());
        }
    });
    EXPECT_EQ(0, child);
}

TEST(ZubSockLog, AppendsOnlyWhenSwitchedOn)
{
    zubtest::TempDir dir;
    std::string log = dir / "sock.log";
    ::unsetenv("ZELAPI_ZUBSOCK_FILENAME");
    // The variable is looked up on each call and not remembered: this call finds it unset and
    // writes nothing, yet setting it afterwards takes effect at once.
    SockLog("tag", "nothing");
    EXPECT_FALSE(zubtest::file_exists(log));
    ::setenv("ZELAPI_ZUBSOCK_FILENAME", log.c_str(), 1);
    SockLog("SRV", "accepted");
    // The line break inside the text becomes a blank, which keeps the log at one line per entry.
    SockLog("CLI", "two\nwords");
    ::unsetenv("ZELAPI_ZUBSOCK_FILENAME");
    std::string text = zubtest::read_file(log);
    size_t nl = text.find('\n');
    ASSERT_NE(std::string::npos, nl);
    // The two entries are split and matched separately, with a template because their times come
    // from the real clock.
    EXPECT_TRUE(like(text.substr(0, nl + 1), "99/99/9999 99:99:99.999 SRV: accepted\n")) << text;
    EXPECT_TRUE(like(text.substr(nl + 1), "99/99/9999 99:99:99.999 CLI: two words\n")) << text;
}
