// The array and SP read-backs through the fake CLI (name, SP serial and
// basics, UID, base UUID, managing product, modes, logging, clocks), the
// frame's switches they use, and the printed-clock conversion against
// python3's time.mktime.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_frame_internal.h"

namespace {

using zub::cil::TimeDst;
using zub::cil::TimeYear;

// TZ for the life of the guard.
using TzGuard = ciltest::Zone;

bool have_python()
{
    return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

// time.mktime of the fields with the flag python itself reads for "now"
// (current) or -1, under the TZ in force.
long long python_mktime(int y, int mo, int d, int h, int mi, int s, bool current)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "python3 -c 'import time; f=%s; print(int(time.mktime((%d,%d,%d,%d,%d,%d,0,0,f))))'",
                  current ? "time.localtime().tm_isdst" : "-1", y, mo, d, h, mi, s);
    FILE *p = ::popen(cmd, "r");
    long long v = -1;
    if (p != nullptr) {
        if (std::fscanf(p, "%lld", &v) != 1)
            v = -1;
        ::pclose(p);
    }
    return v;
}

TEST(PrintedTime, AgainstPythonMktime)
{
    if (!have_python())
        FAIL() << "python3 is missing (scripts/setup installs it)";
    struct Case {
        const char *text;
        TimeYear year;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"12/31/13 23:59:58", TimeYear::two_digit, 2013, 12, 31, 23, 59, 58},
        {"7/4/21 12:00:00", TimeYear::two_digit, 2021, 7, 4, 12, 0, 0},
        {"03/10/2024 02:30:00", TimeYear::four_digit, 2024, 3, 10, 2, 30, 0},
    };
    for (const char *tz : {"UTC", "America/New_York", "Europe/Berlin"}) {
        TzGuard guard(tz);
        for (const Case &k : cases) {
            for (TimeDst dst : {TimeDst::current, TimeDst::unknown}) {
                SCOPED_TRACE(std::string(tz) + " " + k.text + (dst == TimeDst::current ? " current" : " -1"));
                int64_t got = 0;
                ASSERT_EQ(0, zub::cil::printed_time_to_epoch(k.text, k.year, dst, &got));
                EXPECT_EQ(python_mktime(k.y, k.mo, k.d, k.h, k.mi, k.s, dst == TimeDst::current), got);
            }
        }
    }
}

TEST(PrintedTime, FewerThanSixNumbers)
{
    int64_t v = 7;
    for (const char *text : {"garbage", "12/31/13", "12/31/13 23:59", ""})
        EXPECT_EQ(-16027, zub::cil::printed_time_to_epoch(text, TimeYear::two_digit, TimeDst::current, &v)) << text;
}

TEST(LineAccess, ColumnsAndCopies)
{
    char line[] = "Time on SP A";
    EXPECT_EQ(line + 11, zub::cil::at_column(line, 11));
    EXPECT_EQ(nullptr, zub::cil::at_column(line, 12));
    EXPECT_EQ(nullptr, zub::cil::at_column(line, 13));
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    zub::cil::copy_bounded(buf, 4, "LABARRAY1");
    EXPECT_STREQ("LAB", buf);
    EXPECT_EQ('x', buf[4]); // nothing past the capacity
}

// The frame's reading half over an answer in memory: no process.
int read_text(const char *text, const zub::cil::OpDesc &op)
{
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    zub::cil::RunOut run;
    run.text = ::strdup(text);
    run.kind = ZUB_CIL_SOURCE_TEXT;
    return zub::cil::op_read(&c, op, &run);
}

TEST(FrameRead, OutcomeOfTheLoop)
{
    inqsupport::init_library();
    const zub::cil::MsgRow rows[] = {ZUB_CIL_TIMEOUT_ROWS, ZUB_CIL_CANNOT_ACCESS_ROW, ZUB_CIL_SP_NOT_FOUND_ROW,
                                     ZUB_CIL_PRIVILEGE_ROW};
    struct Case {
        const char *text;
        int want;
    } cases[] = {
        {"Error: bad switch\n", -16027},
        {"usage:\n  arrayname\n", -16027},
        {"User connect attempt timed out\n", -16121},
        {"TIMEDOUT\n", -16121},
        {"Cannot access device\n", -16071},
        {"SP not found\n", -16077},
        {"you were denied access to this operation because of security role privilege violation\n", -16017},
        {"an unknown line\n", 0},
        {"\n\n", 0},
    };
    for (const Case &k : cases) {
        zub::cil::OpDesc op;
        op.name = "ZUB_CilFrame_na";
        op.rows = rows;
        op.row_count = sizeof rows / sizeof rows[0];
        EXPECT_EQ(k.want, read_text(k.text, op)) << k.text;
        op.unknown = zub::cil::Unknown::debug;
        EXPECT_EQ(k.want, read_text(k.text, op)) << k.text;
    }
}

TEST(FrameRead, NoDataIntoTheStatus)
{
    inqsupport::init_library();
    zub::cil::OpDesc op;
    op.no_data = zub::cil::NoData::status;
    EXPECT_EQ(-16027, read_text("Error: x\n", op));
}

#ifdef FAKECLI_PATH

enum Kind { rd, wr, un, kinds };
struct Spy {
    std::array<std::array<int, ZUB_CIL_LOCKS>, kinds> calls{};
    int fail_kind = -1;
    int fail_rc = 0;
};
Spy g_spy;

template <Kind K>
int spy(T_ZUB_CCB *ccb, int lock_class)
{
    const int i = lock_class + 10 * ccb->sp_index;
    if (i < 0 || i >= ZUB_CIL_LOCKS)
        return -9999;
    ++g_spy.calls[K][static_cast<size_t>(i)];
    return g_spy.fail_kind == K ? g_spy.fail_rc : 0;
}
const zub::cil::LockOps kSpyOps = {spy<rd>, spy<wr>, spy<un>};

class SysOps : public ciltest::FakeCliTest {
protected:
    SysOps() : FakeCliTest("7.31", 20, CIL_REV(7, 30, 0)) {}
    void SetUp() override
    {
        FakeCliTest::SetUp();
        c.polled = polled;
    }
    void TearDown() override { zub::cil::set_lock_ops(nullptr); }

    void answer(const std::string &out, int exit_code = 0)
    {
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", out}, {"exit", exit_code}}}));
    }
    void answer_signal(const std::string &out, const char *sig)
    {
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", out}, {"signal", sig}}}));
    }
    std::vector<std::string> argv(size_t i) const
    {
        auto log = fake.log();
        if (i >= log.size())
            return {};
        return log[i]["argv"].get<std::vector<std::string>>();
    }
    // The words after the address: the command and its switches.
    std::vector<std::string> command(size_t i = 0) const
    {
        auto a = argv(i);
        auto h = std::find(a.begin(), a.end(), "-h");
        std::vector<std::string> out(h + std::min<ptrdiff_t>(2, a.end() - h), a.end());
        if (!out.empty() && out.back() == "-nocvprompt")
            out.pop_back();
        return out;
    }
    bool polled_run(size_t i = 0) const
    {
        auto a = argv(i);
        return std::find(a.begin(), a.end(), "-np") == a.end();
    }
    size_t runs() const { return fake.log().size(); }
};

TEST_F(SysOps, ArrayName)
{
    struct Case {
        const char *out;
        int cap;
        int want;
        const char *name;
    } cases[] = {
        {"Array Name: LABARRAY1\n", 32, 0, "LABARRAY1"},
        {"Array Name: LABARRAY1\n", 4, 0, "LAB"},
        {"Array Name: LABARRAY1\n", 1, 0, ""},
        {"SP not found\n", 32, -16077, "keep"},
        {"User connect attempt timed out\n", 32, -16121, "keep"},
        {"Array Name: X\nCannot access device\n", 32, -16071, "X"},
        {"Error: something\n", 32, -16027, "keep"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        answer(k.out);
        fake.clear_log();
        polled[0] = 0;
        char buf[32];
        std::strcpy(buf, "keep");
        EXPECT_EQ(k.want, ZUB_CilGetName_na(&c, buf, k.cap));
        EXPECT_STREQ(k.name, buf);
        EXPECT_EQ(std::vector<std::string>{"arrayname"}, command());
    }
    char buf[4];
    EXPECT_EQ(-16015, ZUB_CilGetName_na(&c, buf, 0));
}

TEST_F(SysOps, SerialOfTheAddressedSp)
{
    answer("SP A\nSerial Number For The SP: JV0000123401\nSP B\nSerial Number For The SP: JV0000123402\n");
    for (int sp : {0, 1}) {
        c.sp_index = sp;
        char buf[32] = "";
        ASSERT_EQ(0, ZUB_CilGetSpSer_na(&c, buf, sizeof buf));
        EXPECT_STREQ(sp == 0 ? "JV0000123401" : "JV0000123402", buf);
    }
    EXPECT_EQ((std::vector<std::string>{"getsp", "-ser"}), command());
    c.sp_index = 0;
    char small[5] = "";
    ASSERT_EQ(0, ZUB_CilGetSpSer_na(&c, small, sizeof small));
    EXPECT_STREQ("JV00", small);

    struct Case {
        const char *out;
        int want;
    } cases[] = {
        {"SP not found\n", -16077},
        {"usage:\n", -16004},
        {"Cannot access device\n", -16071},
        {"Error: x\n", -16027},
        {"Serial Number For The SP: EARLY\n", 0}, // before any header: taken
    };
    for (const Case &k : cases) {
        answer(k.out);
        char buf[32] = "keep";
        EXPECT_EQ(k.want, ZUB_CilGetSpSer_na(&c, buf, sizeof buf)) << k.out;
    }
}

const char kSpBasic[] =
    "SP A\nType of Each SP: SPE-30 \nSignature For The SP: 1234567\nRevision Number For The SP: 7.33.14.0.10.99.1\n"
    "Serial Number For The SP: JV0000123401-LONGER\nMemory Size For The SP: 16384\n"
    "SP B\nCabinet: ENC-05\nSignature For The SP: 1234568\nMemory Size For The SP: 8192\n";

TEST_F(SysOps, SpBasics)
{
    answer(kSpBasic);
    void *records = reinterpret_cast<void *>(1);
    int32_t count = -1;
    ASSERT_EQ(0, ZUB_CilSpBasic_na(&c, &records, &count));
    EXPECT_EQ((std::vector<std::string>{"getsp", "-type", "-sig", "-rev", "-ser", "-mem"}), command());
    ASSERT_EQ(2, count);
    auto *r = static_cast<T_ZUB_CIL_SP_BASIC *>(records);
    EXPECT_EQ(2, r[0].sp);
    EXPECT_EQ(3, r[0].type);
    EXPECT_EQ(1234567u, r[0].signature);
    EXPECT_STREQ("7.33.14.0.10.99", r[0].revision); // 15 characters
    EXPECT_STREQ("JV0000123401-LO", r[0].serial);
    EXPECT_EQ(16384u, r[0].memory);
    EXPECT_EQ(3, r[1].sp);
    EXPECT_EQ(5, r[1].type);
    EXPECT_EQ(8192u, r[1].memory);
    EXPECT_STREQ("", r[1].serial);
    ZUB_CilFreeMemory(records);

    for (const char *out : {"SP not found\n", "SP A\nCannot access device\n"}) {
        answer(out);
        records = reinterpret_cast<void *>(1);
        count = -1;
        EXPECT_NE(0, ZUB_CilSpBasic_na(&c, &records, &count)) << out;
        EXPECT_EQ(nullptr, records);
        EXPECT_EQ(0, count);
    }
}

TEST_F(SysOps, ArrayUid)
{
    answer("Hostname        Array UID\n--------        ---------\n"
           "labarray1       11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00\n");
    uint8_t uid[16] = {};
    ASSERT_EQ(0, ZUB_CilGetJovaUid_na(&c, uid));
    const uint8_t want[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                              0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
    EXPECT_EQ(0, std::memcmp(want, uid, 16));
    EXPECT_EQ(std::vector<std::string>{"getarrayuid"}, command());
    answer("Hostname        Array UID\nlabarray1 not:a-uid\n");
    EXPECT_EQ(-16000, ZUB_CilGetJovaUid_na(&c, uid));
    answer("Cannot access device\n");
    EXPECT_EQ(-16071, ZUB_CilGetJovaUid_na(&c, uid));
}

TEST_F(SysOps, BaseUuid)
{
    for (const char *out : {"Base Uuid : 12345\n", "Base UUID of the array: 12345\n"}) {
        answer(out);
        uint32_t base = 0;
        ASSERT_EQ(0, ZUB_CilUuidBaseGet_na(&c, &base)) << out;
        EXPECT_EQ(12345u, base);
    }
    EXPECT_EQ(std::vector<std::string>{"baseuuid"}, command());
    answer("Too many parameters\n");
    uint32_t base = 0;
    EXPECT_EQ(-16070, ZUB_CilUuidBaseGet_na(&c, &base));
    EXPECT_EQ(-16015, ZUB_CilUuidBaseGet_na(&c, nullptr));
}

TEST_F(SysOps, ManagedByGates)
{
    struct Case {
        int32_t model;
        uint32_t rev;
        const char *cli;
        const char *out;
        int want;
        int32_t code;
        size_t runs;
    } cases[] = {
        {21, CIL_REV(7, 30, 0), "7.31", "Managed By: TambExpress\n", 0, 0, 0},
        {20, 0x611FF, "7.31", "Managed By: TambManager\n", 0, 1, 0},
        {20, CIL_REV(7, 30, 0), "6.17", "Managed By: TambManager\n", -16117, -5, 0},
        {20, CIL_REV(6, 18, 0), "6.18", "Managed By: TambManager\n", 0, 0, 1},
        {44, CIL_REV(7, 30, 0), "7.31", "Managed By: TambExpress\n", 0, 1, 1},
        {28, CIL_REV(7, 30, 0), "7.31", "Managed By: Something\n", 0, 2, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        answer(k.out);
        fake.clear_log();
        std::snprintf(version, sizeof version, "%s", k.cli);
        c.array_revision = k.rev;
        for (int32_t flag : {0, 1}) { // the flag the previous command left decides
            fake.clear_log();
            c.poll_request[0] = flag;
            int32_t code = -5;
            EXPECT_EQ(k.want, ZUB_CilManagedBy_na(&c, &code, k.model));
            EXPECT_EQ(k.code, code);
            ASSERT_EQ(k.runs, runs());
            if (k.runs > 0) {
                EXPECT_EQ(flag == 1, polled_run());
            }
            EXPECT_EQ(0u, polled[0]);
        }
    }
}

TEST_F(SysOps, ModesAndLogging)
{
    struct ModeCase {
        const char *out;
        int want;
        int32_t mode;
    } modes[] = {
        {"Current unit serial number mode is: LUN\n", 0, 1},
        {"Current unit serial number mode is: Array\n", 0, 0},
        {"Current unit serial number mode is: Other words\n", 0, 2},
        {"Specified feature not supported\n", -16016, -1},
        {"Too many parameters\n", -16070, -1},
    };
    for (const ModeCase &k : modes) {
        answer(k.out);
        fake.clear_log();
        c.poll_request[0] = c.poll_request[1] = 1;
        int32_t mode = -1;
        EXPECT_EQ(k.want, ZUB_CilBehaviorModeGet_na(&c, &mode)) << k.out;
        EXPECT_EQ(k.mode, mode) << k.out;
        EXPECT_FALSE(polled_run()); // the no-poll switch
        EXPECT_EQ(0, c.poll_request[1]);
        EXPECT_EQ(std::vector<std::string>{"unitserialnumber"}, command());
    }
    EXPECT_EQ(-16015, ZUB_CilBehaviorModeGet_na(&c, nullptr));

    struct FailoverCase {
        const char *out;
        int want;
        uint32_t mode;
    } failovers[] = {
        {"Current failovermode setting is: 4\n", 0, 4},
        {"Connection time out\n", -16121, 99},
        {"the command may have been typed incorrectly\n", -16016, 99},
    };
    for (const FailoverCase &k : failovers) {
        answer(k.out);
        uint32_t mode = 99;
        EXPECT_EQ(k.want, ZUB_CilFailOverModeGet_na(&c, &mode)) << k.out;
        EXPECT_EQ(k.mode, mode) << k.out;
    }
    EXPECT_EQ(std::vector<std::string>{"failovermode"}, command(fake.log().size() - 1));

    struct StatCase {
        const char *out;
        int exit_code;
        int want;
        uint32_t flag;
    } stats[] = {
        {"Statistics Logging: ON\n", 0, 0, 1},
        {"Statistics Logging: OFF\n", 0, 0, 0},
        {"Statistics Logging: ON\nSP not found\n", 0, -16077, 0},
        {"Statistics Logging: ON\n", 1, 0, 1}, // a plain exit code keeps the answer
    };
    for (const StatCase &k : stats) {
        answer(k.out, k.exit_code);
        uint32_t flag = 7;
        EXPECT_EQ(k.want, ZUB_CilStatCheck_na(&c, &flag)) << k.out;
        EXPECT_EQ(k.flag, flag) << k.out;
    }
    EXPECT_EQ((std::vector<std::string>{"getcontrol", "-sl"}), command(fake.log().size() - 1));
}

TEST_F(SysOps, SignalsThroughTheShellAndDirect)
{
    struct Case {
        const char *sig;
        int want;
    } cases[] = {{"SEGV", -16052}, {"ABRT", -17118}};
    for (bool direct : {false, true}) {
        c.exec_flags = direct ? ZUB_CIL_EXEC_DIRECT : 0;
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.sig) + (direct ? " direct" : " shell"));
            answer_signal("Array Name: LABARRAY1\n", k.sig);
            char buf[32];
            EXPECT_EQ(k.want, ZUB_CilGetName_na(&c, buf, sizeof buf));
            answer_signal("Statistics Logging: ON\n", k.sig);
            uint32_t flag = 7;
            EXPECT_EQ(k.want, ZUB_CilStatCheck_na(&c, &flag));
            EXPECT_EQ(0u, flag);
        }
    }
}

TEST_F(SysOps, SpClocks)
{
    if (!have_python())
        FAIL() << "python3 is missing (scripts/setup installs it)";
    for (const char *tz : {"UTC", "America/New_York"}) {
        TzGuard guard(tz);
        answer("Time on SP A 12/31/13 23:59:58\nTime on SP B 12/31/13 23:59:59\n");
        void *records = nullptr;
        int32_t count = 0;
        ASSERT_EQ(0, ZUB_CilSpTimeGet_na(&c, &records, &count)) << tz;
        ASSERT_EQ(2, count);
        auto *r = static_cast<T_ZUB_CIL_SP_TIME *>(records);
        EXPECT_EQ(2, r[0].sp);
        EXPECT_EQ(3, r[1].sp);
        EXPECT_EQ(python_mktime(2013, 12, 31, 23, 59, 58, true), r[0].time) << tz;
        EXPECT_EQ(python_mktime(2013, 12, 31, 23, 59, 59, true), r[1].time) << tz;
        ZUB_CilSpFreeTime(r, count);
    }
    auto cmd = command(fake.log().size() - 1);
    if (addGMTOffset(&c) != 0) {
        EXPECT_EQ((std::vector<std::string>{"getsptime", "-GMTOFF", std::to_string(getGMTOffset())}), cmd);
    } else {
        EXPECT_EQ(std::vector<std::string>{"getsptime"}, cmd);
    }

    struct Case {
        const char *out;
        int want;
        int32_t count;
    } cases[] = {
        {"Time on SP A garbage\n", -16027, 0},
        {"Time on SP A\n", 0, 0}, // stops short of the date: an unknown line
        {"Time on SP A garbage\nTime on SP B 12/31/13 23:59:59\n", 0, 1},
        {"Too few parameters\n", -16070, 0},
        {"SP not found\n", -16077, 0},
    };
    for (const Case &k : cases) {
        answer(k.out);
        void *records = reinterpret_cast<void *>(1);
        int32_t count = -1;
        EXPECT_EQ(k.want, ZUB_CilSpTimeGet_na(&c, &records, &count)) << k.out;
        EXPECT_EQ(k.count, count) << k.out;
        EXPECT_EQ(k.count == 0, records == nullptr) << k.out;
        ZUB_CilSpFreeTime(static_cast<T_ZUB_CIL_SP_TIME *>(records), count);
    }
    int32_t count = 0;
    EXPECT_EQ(-16070, ZUB_CilSpTimeGet_na(&c, nullptr, &count));
    EXPECT_EQ(-16015, ZUB_CilSpTimeGet_na(nullptr, nullptr, &count));
}

TEST_F(SysOps, PollDiscipline)
{
    zub::cil::set_lock_ops(&kSpyOps);
    answer("Array Name: LABARRAY1\n");
    char buf[32];
    struct Case {
        const char *what;
        int sp;
        uint32_t bits;
        bool words;
        bool polls;
        int reads, writes, unlocks;
    } cases[] = {
        {"not yet polled", 0, 0, true, true, 1, 1, 2},
        {"already polled", 0, 0x1, true, false, 1, 0, 1},
        {"SP B", 1, 0, true, true, 1, 1, 2},
        {"no poll words", 0, 0, false, true, 1, 1, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        g_spy = Spy();
        fake.clear_log();
        polled[0] = polled[1] = k.bits;
        c.polled = k.words ? polled : nullptr;
        c.sp_index = k.sp;
        ASSERT_EQ(0, ZUB_CilGetName_na(&c, buf, sizeof buf));
        EXPECT_EQ(k.polls, polled_run());
        const size_t i = static_cast<size_t>(10 * k.sp);
        EXPECT_EQ(k.reads, g_spy.calls[rd][i]);
        EXPECT_EQ(k.writes, g_spy.calls[wr][i]);
        EXPECT_EQ(k.unlocks, g_spy.calls[un][i]);
        if (k.words) {
            EXPECT_EQ(0x1u, polled[k.sp] & 0x1u);
        } else {
            EXPECT_EQ(nullptr, c.polled);
        }
    }
    c.polled = polled;

    // Group 9 has a bit of its own and the lock index 9 + 10 x SP.
    g_spy = Spy();
    polled[0] = polled[1] = 0;
    c.sp_index = 1;
    zub::cil::OpDesc op;
    op.poll = zub::cil::Poll::query;
    op.group = 9;
    zub::cil::Line cmd;
    cmd.lit("arrayname");
    zub::cil::RunOut run;
    ASSERT_EQ(0, zub::cil::op_execute(&c, op, cmd, &run));
    zub::cil::op_release(&c, &run);
    EXPECT_EQ(0x2000000u, polled[1]);
    EXPECT_EQ(1, g_spy.calls[wr][19]);

    // A failing lock ends the query with its code; an SP outside the pair
    // touches nothing.
    g_spy = Spy();
    g_spy.fail_kind = rd;
    g_spy.fail_rc = -4242;
    c.sp_index = 0;
    fake.clear_log();
    EXPECT_EQ(-4242, ZUB_CilGetName_na(&c, buf, sizeof buf));
    EXPECT_EQ(0u, runs());
    g_spy = Spy();
    for (int sp : {-1, 2}) {
        c.sp_index = sp;
        EXPECT_EQ(-112, ZUB_CilGetName_na(&c, buf, sizeof buf));
        op.group = 9;
        EXPECT_EQ(-112, zub::cil::op_execute(&c, op, cmd, &run));
    }
    EXPECT_EQ(0, g_spy.calls[rd][0] + g_spy.calls[rd][9]);
    EXPECT_EQ(0u, runs());
}

#endif // FAKECLI_PATH

} // namespace
