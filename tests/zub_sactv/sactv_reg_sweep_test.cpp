// Every registration, audit-log, host-trace and classic statistics command:
// traced and hooked under its own name, its code and sub-order sent through
// its family's engine, a null request refused with nothing sent.
#include <vector>

#include "sweep_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;

using Fn4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
using Fn5 = int (*)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);

// Exactly one of f4, f5 and f3 is set in each row, and call() tells the signatures apart by which
// pointer is not null. The defaults let a row stop early: the 0x922B, 0x922A and 0x9224 rows leave
// engine out and get kTm9200, while the classic rows name kComplex.
struct Row {
    // Doubles as the name looked for in the trace, so it must match the command's own name letter
    // for letter.
    const char *label;
    Fn4 f4 = nullptr;
    Fn5 f5 = nullptr;
    int (*f3)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *) = nullptr;
    uint16_t code = 0;
    // Kept as an int so that -1 stays apart from every sub-order a byte can hold; 0x81 is compared
    // as 129.
    int sub = -1; // -1: not written
    int engine = kTm9200;
};

// Drops the second argument so that a command without one fits Fn5. It is a plain function because
// the row stores a plain function pointer.
int dadv_new(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int v)
{
    return PSCdadvstats_new(d, p, r, v);
}
int dadv_all(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int v)
{
    return PSCdadvstats_all(d, p, r, v);
}

// The three pointer columns come in the order f4, f5, f3, with nullptr for the signatures that do
// not apply. Codes repeat, for example 0x014D for PSCdadvstats, PSCdadvstats_new and
// PSCdadvstats_all, so the label is what tells such rows apart.
const Row kRows[] = {
    {"ASCfeatreg_922B_81", ASCfeatreg_922B_81, nullptr, nullptr, 0x922B, 0x81},
    {"ASCfeatreg_922B_82", ASCfeatreg_922B_82, nullptr, nullptr, 0x922B, 0x82},
    {"ASCfeatreg_922B_83", ASCfeatreg_922B_83, nullptr, nullptr, 0x922B, 0x83},
    {"ASCfeatreg_922B_84", ASCfeatreg_922B_84, nullptr, nullptr, 0x922B, 0x84},
    {"ASCfeatreg_922B_85", ASCfeatreg_922B_85, nullptr, nullptr, 0x922B, 0x85},
    {"ASCfeatreg_922B_86", ASCfeatreg_922B_86, nullptr, nullptr, 0x922B, 0x86},
    {"ASCfeatreg_922B_90", ASCfeatreg_922B_90, nullptr, nullptr, 0x922B, 0x90},
    {"ASCfeatreg_922B_91", ASCfeatreg_922B_91, nullptr, nullptr, 0x922B, 0x91},
    {"ASCappreg_922B_A1", ASCappreg_922B_A1, nullptr, nullptr, 0x922B, 0xA1},
    {"ASCappreg_922B_A2", ASCappreg_922B_A2, nullptr, nullptr, 0x922B, 0xA2},
    {"ASCappreg_922B_A3", ASCappreg_922B_A3, nullptr, nullptr, 0x922B, 0xA3},
    {"PSCfeatreg_922B_01", PSCfeatreg_922B_01, nullptr, nullptr, 0x922B, 0x01},
    {"PSCfeatreg_922B_02", PSCfeatreg_922B_02, nullptr, nullptr, 0x922B, 0x02},
    {"PSCfeatreg_922B_03", PSCfeatreg_922B_03, nullptr, nullptr, 0x922B, 0x03},
    {"PSCappreg_922B_20", PSCappreg_922B_20, nullptr, nullptr, 0x922B, 0x20},
    {"PSCappreg_922B_21", PSCappreg_922B_21, nullptr, nullptr, 0x922B, 0x21},
    {"ASCauditlog_922a_81", ASCauditlog_922a_81, nullptr, nullptr, 0x922A, 0x81},
    {"ASCauditlog_922a_82", ASCauditlog_922a_82, nullptr, nullptr, 0x922A, 0x82},
    {"ASChosttrace_9224_81", ASChosttrace_9224_81, nullptr, nullptr, 0x9224, 0x81},
    {"ASChosttrace_9224_82", ASChosttrace_9224_82, nullptr, nullptr, 0x9224, 0x82},
    {"PSCauditlog_922a_01", PSCauditlog_922a_01, nullptr, nullptr, 0x922A, 0x01},
    {"PSCauditlog_922a_02", PSCauditlog_922a_02, nullptr, nullptr, 0x922A, 0x02},
    {"PSChosttrace_9224_01", PSChosttrace_9224_01, nullptr, nullptr, 0x9224, 0x01},
    {"PSChosttrace_9224_02", PSChosttrace_9224_02, nullptr, nullptr, 0x9224, 0x02},
    {"PSCrdhosttrac", nullptr, nullptr, PSCrdhosttrac, 0x0188, -1, kComplex},
    {"PSCrdhosttrac_2_1", nullptr, nullptr, PSCrdhosttrac_2_1, 0x0188, -1, kComplex},
    {"PSCsysstats_2", nullptr, PSCsysstats_2, nullptr, 0x0112, -1, kComplex},
    {"PSCdirdstats", nullptr, PSCdirdstats, nullptr, 0x0114, -1, kComplex},
    {"PSCdvsstats", nullptr, PSCdvsstats, nullptr, 0x0115, -1, kComplex},
    {"PSCfbastats", nullptr, PSCfbastats, nullptr, 0x012E, -1, kComplex},
    {"PSCdadvstats", nullptr, PSCdadvstats, nullptr, 0x014D, -1, kComplex},
    {"PSCdadvstats_new", nullptr, dadv_new, nullptr, 0x014D, -1, kComplex},
    {"PSCphystats", nullptr, PSCphystats, nullptr, 0x014E, -1, kComplex},
    {"PSCphystats_new", nullptr, PSCphystats_new, nullptr, 0x014E, -1, kComplex},
    {"PSCidlestats", nullptr, PSCidlestats, nullptr, 0x014F, -1, kComplex},
    {"PSCdmspstats", nullptr, nullptr, PSCdmspstats, 0x0150, -1, kComplex},
    {"PSCsysstats", nullptr, PSCsysstats, nullptr, 0x0112, -1, kComplex},
    {"PSCdmspstats_all", nullptr, nullptr, PSCdmspstats_all, 0x0150, -1, kComplex},
    {"PSCphystats_all", nullptr, PSCphystats_all, nullptr, 0x014E, -1, kComplex},
    {"PSCdadvstats_all", nullptr, dadv_all, nullptr, 0x014D, -1, kComplex},
};

// One block shared by all rows and writable, since some commands turn fields in place. What one
// row leaves in it is seen by the next, so no check here may depend on its contents.
unsigned char g_block[1024];

// Gives the three sweeps one way to run a row, whatever its signature. The request gets a block
// and a director before the call, so a command that needs either is not refused for lack of it.
int call(const Row &row, T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r)
{
    // A null request has to reach the command as null; filling it in here would crash the test
    // before the command could answer.
    if (p != nullptr) {
        p->extra_parms_p = g_block;
        p->extra_parms_length = sizeof g_block;
        p->specified_director = 1; // the gatherers' director is given
    }
    if (row.f4)
        return row.f4(d, p, r, 0);
    if (row.f5)
        return row.f5(d, nullptr, p, r, 0);
    // Reached without a test of f3, so a row with no pointer set would call through null.
    return row.f3(d, p, r);
}

TEST(RegSweep, EveryCommandIsHookedAndTracedUnderItsName)
{
    // A list of names closed by a null pointer. No label in kRows equals "none", so no row is on
    // it.
    const char *none[] = {"none", nullptr};
    expect_hooked_sweep(kRows, none, [](const Row &row, T_ZUB_DEVICE *d, zub_syscall_parms *p,
                                        zub_syscall_results *r) { return call(row, d, p, r); });
}

TEST(RegSweep, EveryCommandSendsItsCodeThroughItsEngine)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2", 0x5568);
    auto r = new_results();
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.label);
        // A new request for every row, because commands write into it: ASCfeatreg_922B_81, for
        // one, leaves its code, its sub-order and a null block pointer behind.
        zub_syscall_parms p{};
        std::memset(r.get(), 0, sizeof *r);
        // Created inside the loop so that calls holds the sends of this row alone.
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return call(row, dev.get(), &p, r.get()); }, &text);
        EXPECT_EQ(rc, 0);
        const SentCall *sent = nullptr;
        // Keeps the first call made through the row's engine and passes over calls through
        // another. The pointer stays good because nothing more is sent while it is used.
        for (const SentCall &c : e.calls)
            if (c.engine == row.engine)
                sent = sent ? sent : &c;
        // Fatal, since sent is dereferenced below; one row without a matching call ends the whole
        // sweep.
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->p.syscall_id, row.code);
        // Rows with -1 skip the context check as well as the sub-order check, so for the classic
        // commands only the engine and the code are compared.
        if (row.sub >= 0) {
            EXPECT_EQ(sent->p.sys_f6_sub_command, row.sub);
            EXPECT_EQ(sent->ctx, dev->broker_context);
        }
        // The comma after the label makes the match exact: "Leave: PSCphystats," is not found in a
        // line about PSCphystats_new.
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: 0\n")) << text;
    }
}

// Relies on call() leaving a null request alone, so the refusal comes from the command and not
// from the helper.
TEST(RegSweep, NullRequestAnswers12WithNothingSent)
{
    expect_null_args_sweep(kRows, [](const Row &row, T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
        return call(row, d, p, r);
    });
}

} // namespace
