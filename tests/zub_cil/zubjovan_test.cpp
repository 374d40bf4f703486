// The runner against the fake CLI: what the CLI receives on both roads
// (through the shell and by direct execution), closes and signals, the
// answer file, standard error, time-outs, polling and the provider path.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "fake_cli.h"
#include "read_file.h"
#include "plat/plat_root.h"
#include "qem/qem_crypt.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjova_internal.h"

#ifdef FAKECLI_PATH

namespace {

using nlohmann::json;

// What one run through the fixture gave. The status starts at -99 because the close leaves it
// alone after a plain exit 0, so a case that expects -99 proves that nothing was written there.
struct Outcome {
    int rc = 0;
    std::vector<std::string> lines;
    int close_rc = 0;
    int status = -99;
};

// Gives each test a zeroed block wired to the fake CLI. TearDown turns a run that matched no rule
// into a failure, so a test that wants such a run must clear the log before it ends.
class CilRunner : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_CCB c;
    // A writable member array, since the block keeps a plain char pointer to it for the whole
    // test. The version is above the 7.30 limit, so -nocvprompt is expected on the command line
    // unless a test sets an older one.
    char version[16] = "7.33.1";

    void SetUp() override
    {
        // Zeroing has to come first: it would wipe the paths that set_paths fills in, and it makes
        // the free of the password in TearDown harmless for tests that set none.
        std::memset(&c, 0, sizeof c);
        fake.set_paths(&c);
        c.cli_version = version;
        c.sp_address = "10.0.0.1";
        ::unsetenv("TAMB_TIMEOUT");
        // The provider decision outlives a single run inside the process. Without this reset a
        // test would inherit what an earlier one settled.
        zub::cil::test_reset_process_state();
        inqsupport::init_library();
    }
    void TearDown() override
    {
        std::free(c.password);
        // An entry without a rule number counts as unmatched too, through the default of -1.
        for (const auto &r : fake.log())
            EXPECT_NE(-1, r.value("rule", -1)) << "a run matched no rule: " << r.dump();
    }
    void set_password(const char *clear)
    {
        std::free(c.password);
        c.password = strdup(clear);
        qemCryptObfData(c.password, QEM_OBF_TEXT, 0, 0);
    }
    // Starts the command, reads its output to the end and closes the stream. When the start fails
    // it returns at once with no lines and the defaults for the close, as there is no stream to
    // read. The result argument is what the close hands back after an ordinary non-zero exit; 77
    // is easy to tell from the runner's own negative codes.
    Outcome run(const char *command, const char *program = nullptr, int options = 0, int result = 77)
    {
        Outcome r;
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = -1;
        r.rc = ZUB_CilExecuteEx(&c, command, program, &f, &text, &kind, options);
        if (r.rc != 0)
            return r;
        EXPECT_EQ(0, kind);
        int size = 2048, end = 0;
        char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
        // The line is stored before the end flag is looked at, because the last line may arrive
        // together with that flag. Empty lines are dropped, so tests compare lines with text only.
        while (cilGetPackedLineFromStrOrFileDyn2(&c, nullptr, f, &line, &size, &end, kind) == 0) {
            if (line[0] != '\0')
                r.lines.push_back(line);
            if (end)
                break;
        }
        // The reader gets the address of the buffer and of its size, so the pointer to free is the
        // one held after the loop, not necessarily the one from calloc.
        std::free(line);
        r.close_rc = ZUB_CilPclose(&c, f, result, &r.status);
        return r;
    }
    std::vector<std::string> last_argv()
    {
        auto log = fake.log();
        // An empty log gives an empty list, since back() on an empty array is undefined.
        return log.empty() ? std::vector<std::string>{} : log.back()["argv"].get<std::vector<std::string>>();
    }
};

using inqsupport::read_file;

} // namespace

// Address, user name and password hold a semicolon, a quote and a blank, which a shell would split
// or interpret if they were pasted in bare. Both roads must deliver the same argument list.
TEST_F(CilRunner, CallerTextsArriveAsOneWordOnBothRoads)
{
    const std::string planted = fake.path("P");
    const std::string address = "x;touch " + planted;
    fake.set_rules(json::array({{{"program", "tambseccli"}, {"echo", true}}}));
    // Mask 4 selects the secure CLI, which is why user, password and scope appear in the expected
    // arguments.
    c.interface_mask = 4;
    c.sp_address = address.c_str();
    c.user_name = const_cast<char *>("a'b");
    set_password("p w");
    for (int direct = 0; direct <= 1; ++direct) {
        SCOPED_TRACE(direct ? "direct" : "shell");
        fake.clear_log();
        // Flag 0 goes through the shell, 1 executes the program directly; the loops over direct in
        // the other tests use the same switch.
        c.exec_flags = direct;
        inqsupport::Capture cap(ZUB_DBG1);
        Outcome r = run("security -changeuserinfo -user u -newpassword 'n p'");
        ASSERT_EQ(0, r.rc);
        EXPECT_EQ(0, r.close_rc);
        // The quotes around 'n p' belong to the command text and must be gone on arrival, on the
        // direct road as well, where no shell is there to remove them.
        const std::vector<std::string> expect = {fake.path("tambseccli"), "-np", "-h", address, "-scope", "0",
                                                 "-user", "a'b", "-password", "p w", "security",
                                                 "-changeuserinfo", "-user", "u", "-newpassword", "n p",
                                                 "-nocvprompt"};
        EXPECT_EQ(expect, last_argv());
        // The file would exist had a shell run the touch hidden in the address.
        EXPECT_NE(0, ::access(planted.c_str(), F_OK));
        // The fake echoes its arguments, and the readers trace them: only
        // the runner's own line is looked at.
        std::string all = cap.text();
        size_t at = all.find("Load of Jovantis calling '");
        ASSERT_NE(std::string::npos, at);
        std::string t = all.substr(at, all.find('\n', at) - at);
        EXPECT_NE(std::string::npos, t.find("-password *****  security")) << t;
        // Only the shell form carries the 2>&1 redirection in its text. In both forms the new
        // password inside the command is masked like the one from the block.
        EXPECT_NE(std::string::npos, t.find(direct ? "-newpassword *****'." : "-newpassword ***** 2>&1'.")) << t;
        EXPECT_EQ(std::string::npos, t.find("p w")) << t;
        EXPECT_EQ(std::string::npos, t.find("n p")) << t;
        // The option reaches the CLI, as the argument list above shows, but is left out of the
        // traced line.
        EXPECT_EQ(std::string::npos, t.find("-nocvprompt")) << t;
    }
}

// Checks how an exit or a signal becomes a close result and a status. Exit 3 gives back the
// caller's 77 with status 3; SIGSEGV gives -16052 with status 11, whatever result the caller
// passed.
TEST_F(CilRunner, ClosesAndSignalsOnBothRoads)
{
    struct Case {
        const char *name;
        json rule;
        bool java_plain;
        // after_check is what check_and_set_for_signals makes of the two values before it. SIGABRT
        // shows the difference: the close says -16052 with status 6, and the check turns that into
        // -17118, while SIGBUS with status 10 keeps -16052. The statuses 10 for SIGBUS and 16 for
        // SIGUSR1 are System V numbers; Linux on x86 uses 7 and 10, so a raw host signal number
        // cannot be written here.
        int close_rc, status, after_check;
    } cases[] = {
        {"exit 0", {{"exit", 0}}, false, 0, -99, 0},
        {"exit 3", {{"exit", 3}}, false, 77, 3, 77},
        {"java plain exit 1", {{"exit", 1}}, true, 0, 0, 0},
        {"SIGABRT", {{"signal", "ABRT"}}, false, -16052, 6, -17118},
        {"SIGBUS", {{"signal", "BUS"}}, false, -16052, 10, -16052},
        {"SIGSEGV", {{"signal", "SEGV"}}, false, -16052, 11, -16052},
        {"SIGUSR1", {{"signal", "USR1"}}, false, -16052, 16, -16052 /* the close's own result stays */},
    };
    for (const auto &k : cases) {
        for (int direct = 0; direct <= 1; ++direct) {
            SCOPED_TRACE(std::string(k.name) + (direct ? " direct" : " shell"));
            json rule = k.rule;
            rule["stdout"] = "line one\n";
            fake.set_rules(json::array({rule}));
            c.exec_flags = direct;
            c.use_java_cli = k.java_plain ? 1 : 0;
            // Kind 4 together with the Java CLI is the combination in which exit 1 counts as
            // success: the close returns 0 and sets the status to 0 instead of leaving it at -99.
            c.java_cmd_kind = k.java_plain ? 4 : 0;
            Outcome r = run("getlun");
            ASSERT_EQ(0, r.rc);
            // Through the shell its report of a killed child may follow.
            ASSERT_FALSE(r.lines.empty());
            EXPECT_EQ("line one", r.lines[0]);
            if (direct) {
                EXPECT_EQ(1u, r.lines.size());
            }
            EXPECT_EQ(k.close_rc, r.close_rc);
            EXPECT_EQ(k.status, r.status);
            if (r.close_rc == -16052) {
                EXPECT_EQ(k.after_check, check_and_set_for_signals(r.status, r.close_rc));
            }
        }
    }
    // SIGUSR1 is no signal of the table: the result passes unchanged.
    EXPECT_EQ(77, check_and_set_for_signals(16, 77));
}

TEST_F(CilRunner, ShellStatusOfAKilledCommandIsItsSignal)
{
    // The shell forks for a list and then reports the killed command as 128+N.
    fake.set_rules(json::array({{{"signal", "SEGV"}}}));
    c.cli_version = nullptr;
    char old[] = "7.29.0";
    c.cli_version = old; // no trailing option after the exit
    // The trailing exit keeps the shell alive after the fake dies, so it leaves with 128 + 11 =
    // 139 as a normal exit code. The close must read that as signal 11 and not as exit status 139.
    // The list needs the shell road, which the zeroed exec_flags select.
    Outcome r = run("getlun; exit $?");
    ASSERT_EQ(0, r.rc);
    EXPECT_EQ(-16052, r.close_rc);
    EXPECT_EQ(11, r.status);
}

TEST_F(CilRunner, LargeOutputIsDrainedByTheClose)
{
    // 50000 lines of 1000 bytes make 50 MB, far more than a pipe holds, and the test reads none of
    // it. A close that waited for the child without emptying the pipe would hang, with the child
    // stuck in its write.
    fake.set_rules(json::array({{{"stdout", std::string(999, 'z') + "\n"}, {"repeat", 50000}, {"exit", 0}}}));
    for (int direct = 0; direct <= 1; ++direct) {
        c.exec_flags = direct;
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0, status = -5;
        ASSERT_EQ(0, ZUB_CilExecute(&c, "getlun", nullptr, &f, &text, &kind));
        EXPECT_EQ(0, ZUB_CilPclose(&c, f, 5, &status)) << direct;
        EXPECT_EQ(-5, status);
    }
}

TEST_F(CilRunner, EachStreamClosesItsOwnChild)
{
    // Two runs open on one block: the block remembers only the second child,
    // yet the first close must wait for the first one and see its status.
    fake.set_rules(json::array({{{"has", {"first"}}, {"stdout", "1\n"}, {"exit", 3}},
                                {{"has", {"second"}}, {"stdout", "2\n"}, {"exit", 0}}}));
    for (int direct = 0; direct <= 1; ++direct) {
        SCOPED_TRACE(direct);

        c.exec_flags = direct;
        FILE *first = nullptr, *second = nullptr;
        char *text = nullptr;
        int kind = 0;
        ASSERT_EQ(0, ZUB_CilExecute(&c, "getlun first", nullptr, &first, &text, &kind));
        // Saved now because the next run overwrites cli_pid. The two numbers must differ: the
        // first child has not been waited for, so the system cannot reuse its pid.
        const int32_t first_pid = c.cli_pid;
        ASSERT_EQ(0, ZUB_CilExecute(&c, "getlun second", nullptr, &second, &text, &kind));
        ASSERT_NE(first_pid, c.cli_pid);
        int status = -5;
        EXPECT_EQ(77, ZUB_CilPclose(&c, first, 77, &status));
        EXPECT_EQ(3, status);
        // The first child is reaped: nothing of it is left to wait for.
        EXPECT_EQ(-1, ::waitpid(first_pid, nullptr, WNOHANG));
        status = -5;
        EXPECT_EQ(0, ZUB_CilPclose(&c, second, 77, &status));
        // Exit 0 leaves the status as it was, so -5 also shows that the first child's 3 did not
        // leak into this close.
        EXPECT_EQ(-5, status);
    }
}

TEST_F(CilRunner, AClassicFormRunInProviderModeIsClosedAsAChild)
{
    // A host utility runs as a child even while the block is in provider
    // mode: both closes must wait for it and report its exit status.
    fake.set_rules(json::array({{{"program", "felvik"}, {"stdout", "1\n"}, {"exit", 3}}}));
    ::unsetenv("CIL_EXECUTE_NO_CIM"); // provider mode stays on
    c.provider_mode = 1;
    // The classic form is what makes the program run as a child here; provider mode alone would
    // answer with a text and no stream.
    const int options = ZUB_CIL_RUN_STDERR_APART | ZUB_CIL_RUN_CLASSIC_FORM;
    for (int direct = 0; direct <= 1; ++direct) {
        for (bool ferlin : {false, true}) {
            SCOPED_TRACE(std::string(direct ? "direct" : "shell") + (ferlin ? ", ferlin close" : ", close"));
            c.exec_flags = direct;
            FILE *f = nullptr;
            char *text = nullptr;
            int kind = -1;
            ASSERT_EQ(0, ZUB_CilExecuteEx(&c, "help", c.copy_util_path, &f, &text, &kind, options));
            ASSERT_EQ(ZUB_CIL_SOURCE_STREAM, kind);
            // The run leaves the mode switched on, so a close cannot tell from this flag whether
            // there is a child to wait for.
            ASSERT_EQ(1, c.provider_mode);
            const int32_t pid = c.cli_pid;
            int status = -5;
            if (ferlin) {
                // This close takes the address of the stream and clears it, and it reports an exit
                // status with its own code where the other one returns the caller's 77.
                EXPECT_EQ(ZUB_CIL_RC_FERLIN_CLOSE, ZUB_CilFerlinPclose(&c, &f, &status));
                EXPECT_EQ(nullptr, f);
            } else {
                EXPECT_EQ(77, ZUB_CilPclose(&c, f, 77, &status));
            }
            EXPECT_EQ(3, status);
            EXPECT_EQ(-1, ::waitpid(pid, nullptr, WNOHANG)) << "the child was left unreaped";
        }
    }
}

TEST_F(CilRunner, StandardErrorOnThePipeUnlessKeptApart)
{
    fake.set_rules(json::array({{{"stdout", "out\n"}, {"stderr", "warning on stderr\n"}}}));
    for (int direct = 0; direct <= 1; ++direct) {
        SCOPED_TRACE(direct);
        c.exec_flags = direct;
        Outcome merged = run("getlun");
        ASSERT_EQ(0, merged.rc);
        // The line is searched for, not expected at a fixed place, so the order of the two outputs
        // on the shared pipe does not matter.
        EXPECT_NE(std::find(merged.lines.begin(), merged.lines.end(), "warning on stderr"), merged.lines.end());
        Outcome apart = run("getlun", nullptr, ZUB_CIL_RUN_STDERR_APART);
        ASSERT_EQ(0, apart.rc);
        EXPECT_EQ(std::vector<std::string>{"out"}, apart.lines);
    }
}

TEST_F(CilRunner, AnswerFile)
{
    // The name holds the pid of the process that calls the runner, so the test can work it out
    // beforehand and remove a leftover from an earlier process with the same pid.
    const std::string path = "/tmp/yes_" + std::to_string(::getpid()) + ".inp";
    ::unlink(path.c_str());
    fake.set_rules(json::array({{{"answers", 3}, {"stdout", "done\n"}}}));
    c.answer_file_f = 1;
    c.answer_count = 3;
    for (int direct = 0; direct <= 1; ++direct) {
        SCOPED_TRACE(direct);
        c.exec_flags = direct;
        Outcome r = run("setcache -wc 1");
        ASSERT_EQ(0, r.rc);
        EXPECT_EQ(0, r.close_rc);
        EXPECT_EQ(path, c.answer_file_path);
        // Three answers are separated by newlines with none after the last: a count of 3 gives
        // five bytes. The fake still reads them as three lines.
        EXPECT_EQ("y\ny\ny", read_file(path));
        struct stat st;
        // lstat looks at the name itself, so a link in place of the file would not pass for a file
        // with mode 0600.
        ASSERT_EQ(0, ::lstat(path.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777u);
        EXPECT_EQ((std::vector<std::string>{"y", "y", "y"}), fake.log().back()["stdin"].get<std::vector<std::string>>());
        // The file stays for the caller; the next run replaces our own stale one.
    }
    ::unlink(path.c_str());

    // A link planted under the name is never followed.
    const std::string target = fake.path("target");
    // The target does not exist, so opening the link for creation would make it appear. Its
    // absence after the run shows that the link was not followed.
    ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str()));
    Outcome r = run("setcache -wc 1");
    EXPECT_EQ(-16092, r.rc);
    EXPECT_STREQ("", c.answer_file_path);
    EXPECT_NE(0, ::access(target.c_str(), F_OK));
    ::unlink(path.c_str());
    // Two entries, one for each road above: the refused run did not get as far as starting the
    // CLI.
    EXPECT_TRUE(fake.log().size() == 2u);
}

TEST_F(CilRunner, PollFlagIsUsedOnce)
{
    fake.set_rules(json::array({{{"program", "tambcli"}}}));
    // The first run uses up the request and goes without -np; the second finds the flag cleared
    // and carries -np again.
    c.poll_request[0] = 1;
    ASSERT_EQ(0, run("getlun").rc);
    ASSERT_EQ(0, run("getlun").rc);
    auto log = fake.log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ((std::vector<std::string>{fake.path("tambcli"), "-h", "10.0.0.1", "getlun", "-nocvprompt"}),
              log[0]["argv"].get<std::vector<std::string>>());
    EXPECT_EQ("-np", log[1]["argv"][1]);
    EXPECT_EQ(0, c.poll_request[0]);
}

TEST_F(CilRunner, TimeOutFromTheEnvironment)
{
    fake.set_rules(json::array({{{"program", "tambcli"}}}));
    struct {
        const char *env;
        unsigned start, expect;
        bool warned;
    } cases[] = {
        {nullptr, 0, 0, false}, {nullptr, 45, 45, false}, {"3", 0, 3, false},   {"600", 0, 600, false},
        {"2", 0, 30, true},     {"601", 0, 30, true},     {"abc", 0, 30, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.env ? k.env : "unset");
        zub::cil::test_reset_process_state();
        if (k.env)
            ::setenv("TAMB_TIMEOUT", k.env, 1);
        else
            ::unsetenv("TAMB_TIMEOUT");
        c.timeout = k.start;
        inqsupport::Capture cap(ZUB_DBG1);
        ASSERT_EQ(0, run("getlun").rc);
        EXPECT_EQ(k.expect, c.timeout);
        bool warned = cap.text().find("Invalid timeout value. Timeout value can be between 3 and 600. Hence a "
                                      "default timeout value of 30 secs is taken.") != std::string::npos;
        EXPECT_EQ(k.warned, warned);
        auto argv = last_argv();
        auto t = std::find(argv.begin(), argv.end(), "-t");
        if (k.expect == 0) {
            EXPECT_EQ(t, argv.end());
        } else {
            // Both iterator checks come before the dereference, so a missing -t or one without a
            // value fails the test and does not read past the list.
            EXPECT_TRUE(t != argv.end() && t + 1 != argv.end() && *(t + 1) == std::to_string(k.expect));
        }
    }
    ::unsetenv("TAMB_TIMEOUT");
}

TEST_F(CilRunner, NoCvPromptByVersion)
{
    fake.set_rules(json::array({{{"program", "tambcli"}}}));
    struct {
        const char *version;
        int rev;
        bool added;
    } cases[] = {{"7.29.0", 729, false}, {"7.30.1", 730, true}, {nullptr, 0x7fffffff, true}, {"6", 600, false}};
    for (const auto &k : cases) {
        c.cli_version = const_cast<char *>(k.version);
        EXPECT_EQ(k.rev, client_rev2int(&c));
        ASSERT_EQ(0, run("getlun").rc);
        EXPECT_EQ(k.added, last_argv().back() == "-nocvprompt") << (k.version ? k.version : "none");
    }
}

// Each case takes one path away. The finders are called to supply a path but do nothing here, so
// the run must give up with -16340 and start no program.
TEST_F(CilRunner, ProgramsNotFound)
{
    struct {
        const char *name;
        void (*prepare)(T_ZUB_CCB *);
        const char *program;
        const char *trace;
    } cases[] = {
        {"classic", [](T_ZUB_CCB *b) { b->classic_cli_path = nullptr; }, nullptr, "tambcli not found in path"},
        {"pelvik", [](T_ZUB_CCB *b) { b->snap_util_path = nullptr; }, "pelvik", "pelvik not found in path"},
        {"java archive", [](T_ZUB_CCB *b) { b->use_java_cli = 1; b->java_cli_path = nullptr; }, nullptr,
         "tambcli not found in path"},
        {"java", [](T_ZUB_CCB *b) { b->use_java_cli = 1; b->java_path = nullptr; }, nullptr,
         "Java Interpreter not found in path"},
        {"secure", [](T_ZUB_CCB *b) { b->interface_mask = 4; b->secure_cli_path = nullptr; }, nullptr, nullptr},
    };
    // Static, because the finders are plain function pointers: a lambda converts to one only
    // without captures, and it can still reach a static local.
    static int finder_calls;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh block for each case, so a path removed by one is back for the next.
        T_ZUB_CCB b;
        std::memset(&b, 0, sizeof b);
        fake.set_paths(&b);
        k.prepare(&b);
        finder_calls = 0;
        b.find_cli = [](uint64_t, char **, int, char **) { ++finder_calls; };
        b.find_java = [](uint64_t, char **) { ++finder_calls; };
        b.find_secure_cli = [](uint64_t, char **, char **) { ++finder_calls; };
        inqsupport::Capture cap(ZUB_DBG1);
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0;
        EXPECT_EQ(-16340, ZUB_CilExecute(&b, "getlun", k.program, &f, &text, &kind));
        // A search is made once when the runner picks the CLI itself. A program named by the
        // caller, as in the pelvik case, is not searched for.
        EXPECT_EQ(k.program == nullptr ? 1 : 0, finder_calls);
        if (k.trace) {
            EXPECT_NE(std::string::npos, cap.text().find(k.trace));
        }
    }
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(CilRunner, PipeThatCannotStart)
{
    fake.set_rules(json::array({{{"program", "tambcli"}}}));
    for (int direct = 0; direct <= 1; ++direct) {
        // Lowering the hard limit cannot be undone by an ordinary process, so it is done in
        // isolation; later steps still need descriptors, such as reading the log below.
        int child = inqsupport::isolated([&] {
            c.exec_flags = direct;
            inqsupport::Capture cap(ZUB_DBG1);
            // No descriptor is left for the pipe.
            int lowest = ::dup(0);
            ASSERT_GE(lowest, 0);
            ::close(lowest);
            // dup returned the lowest free number, so the descriptors below it are all taken. A
            // limit equal to that number leaves none to hand out, and creating the pipe fails.
            // Whatever needs a descriptor has to be opened before this.
            struct rlimit lim = {static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
            ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &lim));
            FILE *f = nullptr;
            char *text = nullptr;
            int kind = 0;
            EXPECT_EQ(-16000, ZUB_CilExecute(&c, "getlun", nullptr, &f, &text, &kind));
            EXPECT_EQ(nullptr, f);
            // The message speaks of popen on the direct road too, so both roads share one expected
            // text.
            std::string want = "popen of '" + fake.path("tambcli") + "' failed with error: ";
            EXPECT_NE(std::string::npos, cap.text().find(want)) << cap.text();
        });
        EXPECT_EQ(0, child) << direct;
    }
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(CilRunner, SpIndexOutsideTheTwoSps)
{
    // The valid indexes are 0 and 1, so 2 is the first one outside.
    c.sp_index = 2;
    FILE *f = nullptr;
    char *text = nullptr;
    int kind = 0;
    EXPECT_EQ(-112, ZUB_CilExecute(&c, "getlun", nullptr, &f, &text, &kind));
}

TEST_F(CilRunner, ProviderPathDecidedOncePerProcess)
{
    fake.set_rules(json::array({{{"program", "tambseccli"}, {"stdout", "from secure\n"}}}));
    c.user_name = const_cast<char *>("admin");
    set_password("pw");
    struct {
        const char *env;
        int rc, kind;
        bool ran;
    } cases[] = {{nullptr, -135, 1, false}, {"yes", 0, 0, true}, {"No", -135, 1, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.env ? k.env : "unset");
        fake.clear_log();
        int child = inqsupport::isolated([&] {
            if (k.env)
                ::setenv("CIL_EXECUTE_NO_CIM", k.env, 1);
            else
                ::unsetenv("CIL_EXECUTE_NO_CIM");
            zub::cil::test_reset_process_state();
            c.provider_mode = 1;
            FILE *f = nullptr;
            char *text = nullptr;
            int kind = -1;
            EXPECT_EQ(k.rc, ZUB_CilExecute(&c, "getlun", nullptr, &f, &text, &kind));
            EXPECT_EQ(k.kind, kind);
            if (kind == 1) {
                ASSERT_NE(nullptr, text);
                // On the provider path the caller gets an empty text, not a null pointer, and has
                // to free it.
                EXPECT_STREQ("", text);
                std::free(text);
            } else {
                int status = 0;
                // Falling back to the CLI also switches the block out of provider mode, so a
                // second run has to set it again.
                EXPECT_EQ(0, c.provider_mode);
                EXPECT_EQ(0, ZUB_CilPclose(&c, f, 0, &status));
            }
            // Decided once: a changed variable no longer counts.
            ::setenv("CIL_EXECUTE_NO_CIM", k.ran ? "n" : "y", 1);
            // A shallow copy: it shares the password pointer with c, which stays the owner and
            // frees it in TearDown.
            T_ZUB_CCB again = c;
            again.provider_mode = 1;
            f = nullptr;
            text = nullptr;
            int rc = ZUB_CilExecute(&again, "getlun", nullptr, &f, &text, &kind);
            EXPECT_EQ(k.rc, rc);
            if (kind == 1)
                std::free(text);
            else if (f != nullptr)
                ZUB_CilPclose(&again, f, 0, nullptr);
        });
        EXPECT_EQ(0, child);
        // When the CLI is used, both the first run and the repeat after the changed variable reach
        // it, hence two entries.
        EXPECT_EQ(k.ran ? 2u : 0u, fake.log().size());
    }
}

TEST_F(CilRunner, FerlinClose)
{
    struct {
        json rule;
        int rc, status;
    } cases[] = {{{{"exit", 0}}, 0, 0}, {{{"exit", 4}}, -16412, 4}, {{{"signal", "SEGV"}}, -16052, 11}};
    for (const auto &k : cases) {
        fake.set_rules(json::array({k.rule}));
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0, status = -9;
        ASSERT_EQ(0, ZUB_CilExecute(&c, "ferlin -list", nullptr, &f, &text, &kind));
        EXPECT_EQ(k.rc, ZUB_CilFerlinPclose(&c, &f, &status));
        EXPECT_EQ(k.status, status);
        EXPECT_EQ(nullptr, f);
    }
    int status = 0;
    FILE *none = nullptr;
    // A null stream and a null address are both answered with -1, with no child to wait for.
    EXPECT_EQ(-1, ZUB_CilFerlinPclose(&c, &none, &status));
    EXPECT_EQ(-1, ZUB_CilFerlinPclose(&c, nullptr, &status));
}

// Pins down the fake's own matching, on which the other tests rest. The first matching rule wins:
// the first getlun 7 uses up rule 0, whose limit is one, so the same command next falls to rule 1
// and exits 2. getlun 8 lacks the word 7, matches nothing, exits 99 and is logged as -1.
TEST_F(CilRunner, FakeRulesByOrderTimesAndWords)
{
    fake.set_rules(json::array({
        {{"program", "tambcli"}, {"has", {"getlun", "7"}}, {"times", 1}, {"stdout", "first\n"}},
        {{"program", "tambcli"}, {"has", {"getlun", "7"}}, {"stdout", "again\n"}, {"exit", 2}},
        {{"program", "pelvik"}, {"argv", {"-list", "-nocvprompt"}}, {"stdout", "pelvik\n"}},
    }));
    struct {
        const char *command, *program;
        const char *line;
        int close_rc, status;
    } runs[] = {
        {"getlun 7", nullptr, "first", 0, -99},
        {"getlun 7", nullptr, "again", 77, 2},
        {"-list", "pelvik", "pelvik", 0, -99},
        {"getlun 8", nullptr, "fakecli: no rule", 77, 99},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.command);
        Outcome o = run(r.command, r.program);
        ASSERT_EQ(0, o.rc);
        EXPECT_EQ(std::vector<std::string>{r.line}, o.lines);
        EXPECT_EQ(r.close_rc, o.close_rc);
        EXPECT_EQ(r.status, o.status);
    }
    auto log = fake.log();
    ASSERT_EQ(4u, log.size());
    const int rules[] = {0, 1, 2, -1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rules[i], log[static_cast<size_t>(i)]["rule"].get<int>()) << i;
    fake.clear_log(); // the unmatched run was meant
}

TEST_F(CilRunner, EmulatedHostRunsTheFakeInPlaceOfTheProgram)
{
    const std::string root = fake.path("root");
    ASSERT_EQ(0, ::mkdir(root.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((root + "/.plat").c_str(), 0700));
    // Both directories must exist by now, as the stream would otherwise fail without a word. It is
    // a temporary, so the file is flushed and closed at the end of this statement, before anything
    // reads it.
    std::ofstream(root + "/.plat/commands.json")
        << json{{"commands", json::array({{{"program", "/opt/tamb/bin/tambcli"}, {"fake", FAKECLI_PATH}}})}}.dump();
    fake.set_rules(json::array({{{"program", "tambcli"}, {"has", {"getlun", "5"}}, {"stdout", "LOGICAL UNIT NUMBER 5\n"}}}));
    int child = inqsupport::isolated([&] {
        ::setenv("PLAT_HOST_ROOT", root.c_str(), 1);
        // Needed after the variable is set, so that the platform layer takes up the new root.
        plat_reinit();
        char program[] = "/opt/tamb/bin/tambcli";
        c.classic_cli_path = program;
        Outcome r = run("getlun 5");
        EXPECT_EQ(0, r.rc);
        EXPECT_EQ(0, r.close_rc);
        EXPECT_EQ(std::vector<std::string>{"LOGICAL UNIT NUMBER 5"}, r.lines);
    });
    EXPECT_EQ(0, child);
    auto log = fake.log();
    ASSERT_EQ(1u, log.size());
    // The program name stays the emulated path although the fake's binary is what runs, and the
    // rule for tambcli still matches it by its last part.
    EXPECT_EQ((std::vector<std::string>{"/opt/tamb/bin/tambcli", "-np", "-h", "10.0.0.1", "getlun", "5", "-nocvprompt"}),
              log[0]["argv"].get<std::vector<std::string>>());
}

#endif // FAKECLI_PATH

// These calls start no program, so the test stands outside the FAKECLI_PATH guard and is built
// without the fake. Having no fixture, it initialises the library and zeroes its block itself.
TEST(CilStubs, FixedAnswers)
{
    inqsupport::init_library();
    T_ZUB_CCB b;
    std::memset(&b, 0, sizeof b);
    EXPECT_EQ(-135, ZUB_CilFreeiPortGetConfig_na(nullptr));
    EXPECT_EQ(-135, ZUB_CilFreeiUserList_na(nullptr));
    EXPECT_EQ(0, ZUB_CilFerlinSmDataDump(&b));
    EXPECT_EQ(-135, ZUB_CimSmis_cm(&b));
    // Any known non-null value will do: the call must leave the output pointer exactly as it found
    // it.
    char *untouched = reinterpret_cast<char *>(&b);
    EXPECT_EQ(-135, ZUB_CilCLIProviderCommand_cm(&b, "x", &untouched));
    EXPECT_EQ(reinterpret_cast<char *>(&b), untouched);
    {
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(-16016, ZUB_CilMetalunCreate_na(&b, 1, 2));
        EXPECT_NE(std::string::npos, cap.text().find("ZUB_CilMetalunCreate_na() failed with status -16016"));
    }
// The macro ends in its own semicolon because the list pastes the expansions one after another. A
// stub added to the list is checked here without further work.
#define EXPECT_STUB(name) EXPECT_EQ(-16016, name(&b)) << #name;
    ZUB_CIL_NA_STUBS(EXPECT_STUB)
#undef EXPECT_STUB

    int32_t *s = nullptr;
    // With a count of 0 the call succeeds and allocates no status array.
    EXPECT_EQ(0, ZUB_CilCloneSync_na(&b, nullptr, 0, 1, &s));
    EXPECT_EQ(nullptr, s);
    // With the flag at 0 the work stops at the first failure: entry 0 holds -16016 and the other
    // two stay 0. With the flag at 1, below, the third entry carries the error as well. The array
    // belongs to the caller.
    EXPECT_EQ(-16016, ZUB_CilCloneSync_na(&b, nullptr, 3, 0, &s));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(-16016, s[0]);
    EXPECT_EQ(0, s[1]);
    EXPECT_EQ(0, s[2]);
    std::free(s);
    EXPECT_EQ(-16016, ZUB_CilCloneSync_na(&b, nullptr, 3, 1, &s));
    EXPECT_EQ(-16016, s[2]);
    std::free(s);

    // Revision 0x61000 is refused with -17044 before the stub's usual answer; 0x61001 is enough to
    // get through to -16016.
    b.array_revision = 0x61000;
    EXPECT_EQ(-17044, ZUB_CilCloneFracture_na(&b, nullptr, 3, 1, 1, &s));
    b.array_revision = 0x61001;
    // Reset because the old pointer was freed above; the check for non-null below must see an
    // array from this call.
    s = nullptr;
    EXPECT_EQ(-16016, ZUB_CilCloneFracture_na(&b, nullptr, 3, 1, 1, &s));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(-16016, s[0]); // the count is taken as 1
    std::free(s);
}
