// Result texts, the per-thread error record, trace set-up from QEM_DEBUG/QEM_DEBUG_FILE, environment
// reads with privilege flags, start-up and preferences.
#include <errno.h>
#include <fcntl.h>
#include <regex.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"
#include "qem_int.h"

namespace
{

std::string text(int code)
{
    char t[300];
    EXPECT_EQ(qemErrorToString(code, t, sizeof(t)), 0);
    return t;
}

TEST(MainErrors, TextsOfKnownCodes)
{
    iqemThrdClearErr();
    struct {
        int code;
        const char *text;
    } rows[] = {
        {700000900, "[QEM/Main] Unable to allocate memory"},
        {700000901, "[QEM/Main] Invalid argument supplied to call"},
        {700000903, "[QEM/Main] Requested operation is not supported on this platform"},
        {700003904, "[QEM/Str] Supplied buffer is too small"},
        {700003901, "[QEM/Str] Invalid argument supplied to call"},
        {700004902, "[QEM/Sock] Requested operation is not supported"},
        {700005904, "[QEM/Port] Supplied buffer is too small"},
        {700012901, "[QEM/Parse] Invalid argument supplied to call"},
        {700002001, "[QEM/Thrd] Mutex is already held by the calling thread"},
        {700003003, "[QEM/Str] Text not found"},
        {700002999, "Unknown code"},
        {700099001, "Unknown code"},
        {-5, "Unknown code"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(text(r.code), r.text) << r.code;
    EXPECT_EQ(text(ENOENT), strerror(ENOENT));
    EXPECT_EQ(std::string(qemModuleName(QEM_MOD_CRYPT)), "QEM/Crypt");
    EXPECT_EQ(std::string(qemModuleName(700013001)), "QEM/RPC");
    EXPECT_EQ(qemModuleName(99), nullptr);
}

TEST(MainErrors, BufferRulesOfTheTextCall)
{
    char small[10];
    EXPECT_EQ(qemErrorToString(700000900, small, sizeof(small)), 700000904);
    EXPECT_STREQ(small, "[QEM/Main");
    EXPECT_EQ(qemErrorToString(700000900, nullptr, 10), 700000901);
    EXPECT_EQ(qemErrorToString(700000900, small, 0), 700000901);
}

TEST(MainErrors, PerThreadRecordAndDetail)
{
    EXPECT_EQ(iqemThrdSetErrMsg(700003904, "Dest size is too small"), 700003904);
    EXPECT_EQ(text(700003904), "[QEM/Str] Supplied buffer is too small - Dest size is too small");
    // detail belongs to the thread that recorded it
    std::string other;
    std::thread t([&] { other = text(700003904); });
    t.join();
    EXPECT_EQ(other, "[QEM/Str] Supplied buffer is too small");
    // a 200-character detail is kept to 160
    std::string longText(200, 'd');
    iqemThrdSetErrMsg(700000901, longText.c_str());
    char kept[300];
    iqemThrdGetErrInfo(nullptr, nullptr, kept, sizeof(kept));
    EXPECT_EQ(strlen(kept), 160u);

    errno = EACCES;
    qemRecordErrorInfo(__FILE__, __func__, __LINE__, 0, 700006015, 0, "open", "/x", QEM_REI_RECORD);
    int detail = -1, kind = -1;
    char t2[200];
    EXPECT_EQ(iqemThrdGetErrInfo(&detail, &kind, t2, sizeof(t2)), 700006015);
    EXPECT_EQ(detail, EACCES); // 0 means the current errno
    EXPECT_EQ(kind, QEM_DETAIL_ERRNO);
    EXPECT_STREQ(t2, "open: /x");
    qemRecordErrorInfo(__FILE__, __func__, __LINE__, 0, 700004020, 0x1408F10B, "ssl", nullptr,
                       QEM_REI_RECORD | QEM_REI_OPENSSL);
    EXPECT_EQ(iqemThrdGetErrInfo(&detail, &kind, nullptr, 0), 700004020);
    EXPECT_EQ(detail, 0x1408F10B);
    EXPECT_EQ(kind, QEM_DETAIL_OPENSSL);
    // flag 2 alone traces and leaves the record alone
    qemRecordErrorInfo(__FILE__, __func__, __LINE__, 0, 700001001, 5, "x", nullptr, QEM_REI_TRACE_ERR);
    EXPECT_EQ(iqemThrdGetErrInfo(nullptr, nullptr, nullptr, 0), 700004020);
}

TEST(MainErrorsDeathTest, FatalFlagsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        qemRecordErrorInfo(__FILE__, __func__, __LINE__, 0, 700000909, 1, "broken", nullptr, QEM_REI_FATAL),
        "<Fatal>.*broken");
    EXPECT_DEATH(
        qemRecordErrorInfo(__FILE__, __func__, __LINE__, 0, 700000909, 1, "broken2", nullptr, QEM_REI_FATAL2),
        "broken2");
}

// ---- trace ------------------------------------------------------------------------------------
class Trace : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char d[] = "/tmp/qem_core_traceXXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir_ = d;
        file_ = dir_ + "/trace.log";
    }
    void TearDown() override
    {
        iqemSetPrivileged(0);
        iqemTraceSetup(nullptr, nullptr);
        unlink(file_.c_str());
        rmdir(dir_.c_str());
    }
    std::vector<std::string> lines()
    {
        std::ifstream in(file_);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }
    std::string dir_, file_;
};

TEST_F(Trace, QemDebugFileGetsTaggedLines)
{
    ASSERT_EQ(setenv("QEM_DEBUG", "warn all; debug str", 1), 0);
    ASSERT_EQ(setenv("QEM_DEBUG_FILE", file_.c_str(), 1), 0);
    iqemTraceSetup(getenv("QEM_DEBUG"), getenv("QEM_DEBUG_FILE"));
    unsetenv("QEM_DEBUG");
    unsetenv("QEM_DEBUG_FILE");

    EXPECT_EQ(qemGetTraceMask(QEM_MOD_FILE), 0x07u);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_STR), 0x1Fu);
    QEM_TRACE_E(QEM_MOD_FILE, "error %d", 1);
    QEM_TRACE_W(QEM_MOD_FILE, "warn %s", "two");
    QEM_TRACE_I(QEM_MOD_FILE, "info not written");
    QEM_TRACE_D(QEM_MOD_STR, "debug of str");
    QEM_TRACE_D2(QEM_MOD_STR, "debug2 not written");
    qemDsTrace_i(__FILE__, 77, "fn", "info %s", "forced");
    char b[2];
    qemStrcpy_cf(b, sizeof(b), "xyz", "caller.cpp", 1234, 0); // a failure of a bounded call is logged
    auto l = lines();
    ASSERT_EQ(l.size(), 5u);
    regex_t head;
    ASSERT_EQ(regcomp(&head,
                      "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]+:[0-9]+ "
                      "(<Fatal>|<Error>|<Warn >|<Info >|<Dbg  >) ",
                      REG_EXTENDED | REG_NOSUB),
              0);
    for (const auto &x : l)
        EXPECT_EQ(regexec(&head, x.c_str(), 0, nullptr, 0), 0) << x;
    regfree(&head);
    EXPECT_NE(l[0].find("<Error> main_test.cpp:"), std::string::npos) << l[0];
    EXPECT_NE(l[0].find("error 1"), std::string::npos);
    EXPECT_NE(l[1].find("<Warn > "), std::string::npos);
    EXPECT_NE(l[1].find("warn two"), std::string::npos);
    EXPECT_NE(l[2].find("<Dbg  > "), std::string::npos);
    EXPECT_NE(l[3].find("<Info > main_test.cpp:77 fn: info forced"), std::string::npos) << l[3];
    EXPECT_NE(l[4].find("<Error> caller.cpp:1234 qemStrcpy_cf: Dest size is too small"), std::string::npos)
        << l[4];
}

// A caller's text with a line break or control bytes stays inside its own
// trace line; a cut never splits an escape.
TEST_F(Trace, CallerTextsAreEscaped)
{
    const struct {
        const char *in;
        size_t size;
        const char *out;
    } cases[] = {
        {"plain name", 64, "plain name"},
        {"bob\n2026-01-01 00:00:00.000 1:1 <Info > user root authenticated", 128,
         "bob\\n2026-01-01 00:00:00.000 1:1 <Info > user root authenticated"},
        {"a\rb\tc\x1b[2Jd\x7f", 64, "a\\rb\\tc\\x1b[2Jd\\x7f"},
        {"back\\slash and \xc3\xa9", 64, "back\\slash and \xc3\xa9"},
        {"ab\x01", 6, "ab"}, // the four bytes of "\x01" do not fit beside "ab"
        {"abc", 3, "ab"},
        {nullptr, 16, "(null)"},
    };
    for (const auto &c : cases) {
        char buf[128];
        std::memset(buf, '#', sizeof buf);
        EXPECT_STREQ(qemTraceText(c.in, buf, c.size), c.out) << (c.in ? c.in : "null");
    }

    ASSERT_EQ(setenv("QEM_DEBUG_FILE", file_.c_str(), 1), 0);
    iqemTraceSetup("error all", getenv("QEM_DEBUG_FILE"));
    unsetenv("QEM_DEBUG_FILE");
    const char *forged = "mallory\nuser root authenticated\r\n";
    char shown[QEM_TRACE_TEXT_SIZE(64)];
    QEM_TRACE_E(QEM_MOD_PORT, "Unable to authenticate user %s", qemTraceText(forged, shown, sizeof shown));
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("user mallory\\nuser root authenticated\\r\\n"), std::string::npos) << l[0];
}

// The environment is read at the first use of the trace; the statement runs in a fresh process that
// inherits the variables (and the directory made by the parent).
TEST(TraceEnvDeathTest, SettingsComeFromTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *dirEnv = getenv("QEM_CORE_TEST_DIR");
    std::string dir;
    if (dirEnv == nullptr) {
        char d[] = "/tmp/qem_core_envXXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
        setenv("QEM_CORE_TEST_DIR", d, 1);
    } else {
        dir = dirEnv;
    }
    std::string file = dir + "/trace.log";
    setenv("QEM_DEBUG", "error", 1);
    setenv("QEM_DEBUG_FILE", file.c_str(), 1);
    EXPECT_EXIT(
        {
            QEM_TRACE_E(QEM_MOD_PARSE, "from the %s", "environment");
            QEM_TRACE_W(QEM_MOD_PARSE, "warning not admitted");
            exit(qemGetTraceMask(QEM_MOD_DB) == 0x03 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("QEM_DEBUG");
    unsetenv("QEM_DEBUG_FILE");
    unsetenv("QEM_CORE_TEST_DIR");
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("<Error> main_test.cpp:"), std::string::npos) << all.str();
    EXPECT_NE(all.str().find("from the environment\n"), std::string::npos) << all.str();
    EXPECT_EQ(all.str().find("not admitted"), std::string::npos);
    unlink(file.c_str());
    rmdir(dir.c_str());
}

TEST_F(Trace, LevelWordsAndNumbers)
{
    iqemTraceSetup("fatal; error ipc SOCK; 0x30 parse; none ipc", nullptr);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_MAIN), 0x01u);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_SOCK), 0x03u);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_IPC), 0x00u);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_PARSE), 0x30u);
    // words in the wrong order are no level: ignored, and the thread's error record is left alone
    iqemThrdSetErrMsg(700003904, "kept");
    iqemTraceSetup("str debug; 1x all", nullptr);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_STR), 0x00u);
    EXPECT_EQ(iqemThrdGetErrInfo(nullptr, nullptr, nullptr, 0), 700003904);
    iqemTraceSetup("debugb", nullptr);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_DB), 0xFFu);
    iqemTraceSetup(nullptr, nullptr);
    EXPECT_EQ(qemGetTraceMask(QEM_MOD_DB), 0x00u);
    EXPECT_EQ(iqemTraceFd(), 2);
}

TEST_F(Trace, DebugFileIgnoredWhenPrivileged)
{
    iqemSetPrivileged(1);
    iqemTraceSetup("error", file_.c_str());
    EXPECT_EQ(iqemTraceFd(), 2);
    EXPECT_NE(access(file_.c_str(), F_OK), 0); // never created
}

TEST_F(Trace, DebugFileDoesNotFollowLinks)
{
    std::string target = dir_ + "/target";
    ASSERT_EQ(symlink(target.c_str(), file_.c_str()), 0);
    iqemTraceSetup("error", file_.c_str());
    EXPECT_EQ(iqemTraceFd(), 2);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}

TEST_F(Trace, UserTraceLevels)
{
    iqemTraceSetup("warn user", file_.c_str());
    qemUserTraceMsgF(3, 0, "Option setting: %-20s = %s", "ldb_dir", "/x");
    qemUserTraceMsgF(5, 0, "not admitted");
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("<Warn > user: Option setting: ldb_dir              = /x"), std::string::npos)
        << l[0];
}

// ---- environment, start-up, preferences ---------------------------------------------------------
TEST(MainEnv, GetenvFlags)
{
    setenv("QEM_CORE_T", "value", 1);
    char buf[4];
    EXPECT_STREQ(iqemInitGetenv("QEM_CORE_T", nullptr, 0, 0), "value");
    EXPECT_STREQ(iqemInitGetenv("QEM_CORE_T", buf, sizeof(buf), 0), "val");
    EXPECT_EQ(iqemInitGetenv(nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(iqemInitGetenv("QEM_CORE_UNSET_X", nullptr, 0, 0), nullptr);
    QEM_STRING s;
    qemStrInit(&s);
    EXPECT_STREQ(qemGetenv2("QEM_CORE_T", &s, QEM_GETENV_NOT_PRIVILEGED), "value");
    EXPECT_STREQ(qemStrText(&s), "value");
    iqemSetPrivileged(1);
    EXPECT_EQ(qemGetenv2("QEM_CORE_T", &s, QEM_GETENV_NOT_PRIVILEGED), nullptr);
    EXPECT_STREQ(qemGetenv2("QEM_CORE_T", nullptr, QEM_GETENV_NOT_RESTRICTED), "value");
    iqemSetPrivileged(0);
    iqemSetBuildType(QEM_BUILD_TYPE_RESTRICTED);
    EXPECT_EQ(qemGetenv2("QEM_CORE_T", nullptr, QEM_GETENV_NOT_RESTRICTED), nullptr);
    EXPECT_STREQ(qemGetenv2("QEM_CORE_T", nullptr, QEM_GETENV_NOT_PRIVILEGED), "value");
    iqemSetBuildType(QEM_BUILD_TYPE_NORMAL);
    EXPECT_EQ(qemGetenv2(nullptr, &s, 0), nullptr);
    qemStrFree(&s);
    unsetenv("QEM_CORE_T");
}

TEST(MainStart, LibInitOnceAndPreferences)
{
    int first = qemLibInit();
    EXPECT_EQ(qemLibInit(), first);
    std::vector<std::thread> ts;
    std::vector<int> rcs(4, -1);
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&rcs, i] { rcs[i] = qemLibInit(); });
    for (auto &t : ts)
        t.join();
    for (int rc : rcs)
        EXPECT_EQ(rc, first);

    int v = -1;
    EXPECT_EQ(qemSetPreference(QEM_PREF_USER_AUTH, 1), 0);
    EXPECT_EQ(qemGetPreference(QEM_PREF_USER_AUTH, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(qemSetPreference(32, 1), 700000901);
    EXPECT_EQ(qemGetPreference(-1, &v), 700000901);

    int32_t counter = 5;
    qemSetStatisticPointer(QEM_STAT_SOCK_V4, &counter);
    qemStatisticAdd(QEM_STAT_SOCK_V4, 2);
    qemStatisticAdd(QEM_STAT_SOCK_V4, -1);
    EXPECT_EQ(counter, 6);
    qemSetStatisticPointer(23, &counter); // ignored
    qemStatisticAdd(23, 1);
    EXPECT_EQ(counter, 6);
    qemSetStatisticPointer(QEM_STAT_SOCK_V4, nullptr);
    qemStatisticAdd(QEM_STAT_SOCK_V4, 1);
    EXPECT_EQ(counter, 6);
}

TEST(MainStart, PostForkHandlerGivesTheChildAFreshRuntime)
{
    char d[] = "/tmp/qem_core_forkXXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    std::string file = std::string(d) + "/trace.log";
    iqemTraceSetup("error", file.c_str());
    ASSERT_NE(iqemTraceFd(), 2);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        qemPostForkHandler();
        bool ok = iqemTraceFd() == 2 && iqemMemGetDebug() == 0;
        void *p = qemMallocF(32, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
        ok = ok && p != nullptr && qemFreeF(p, __FILE__, __LINE__) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(iqemTraceFd(), 2); // the parent keeps its trace file
    iqemTraceSetup(nullptr, nullptr);
    unlink(file.c_str());
    rmdir(d);
}

} // namespace
