// Every state-changing command: traced and hooked under its own name, its
// code sent through its family's engine.
#include <functional>
#include <vector>

#include "sweep_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;

using Call = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)>;

// One row pairs a way to call a command with what the sweeps expect of it. The label must match
// the command's own trace name exactly, while code and engine are compared with the first call the
// probe records.
struct Row {
    const char *label;
    Call call;
    uint16_t code;
    int engine;
};

// The row lambdas capture nothing, so the buffers they pass have to sit at namespace scope or be
// static. Rows share them, so one command's output is still there for the next unless a sweep
// clears it.
unsigned char g_block[512];
unsigned char g_status[64];
uint16_t g_pairs[] = {1, 2};
unsigned char g_one = 1;

// Builds the table anew on each call, yet the request blocks inside it are static and keep their
// state from one sweep to the next. That also keeps the pointers valid after this function
// returns.
std::vector<Row> rows()
{
    static T_ZUB_MDEL_REQUEST m{1, 0, 0, 0, g_pairs, 1};
    static T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 0, 0, nullptr};
    static T_ZUB_MBOX_REQ mbox{1, 0, 16, g_block};
    static T_ZUB_SA_RUNS runs{1, 1, 8, g_block};
    static T_ZUB_SA_PROP prop{1, g_block};
    static T_ZUB_HCSC_DESC hcsc{1, 16, 0, g_block};
    static T_ZUB_HOSTRACE_DESC trace{g_block, sizeof g_block};
    using D = T_ZUB_DEVICE *;
    using P = zub_syscall_parms *;
    using R = zub_syscall_results *;
    // Neither the code nor the engine identifies a row: several commands send 0x9220 through
    // kTm9200, and only the label tells them apart. The PSCmdvlckqr row sets syscall_id itself,
    // whereas PSCmdvlckqr_all is called without that step.
    return {
        {"ASCqrvelock", [](D d, P p, R) { return ASCqrvelock(d, nullptr, p, g_block, g_status, 0); }, 0x8123, kSysCall},
#if !ZUB_EARLIER_LEVEL // the current level's commands
        {"ASCqrvelock_1",
         [](D d, P p, R) {
             // A new results block is allocated for each call because the command releases it.
             // Passing the sweep's own block would free memory that the sweep still owns and hands
             // to later rows.
             auto *r = static_cast<R>(qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO,
                                                 __FILE__, __LINE__));
             return ASCqrvelock_1(d, nullptr, p, g_block, g_status, r, 0); // released on every result
         },
         0x8123, kSysCall},
#endif
        {"ASCmdvlckar", [](D d, P p, R r) { return ASCmdvlckar(d, p, &m, r); }, 0x813E, kSysCall},
        {"PSCmdvlckqr", [](D d, P p, R r) { p->syscall_id = 0x0167; return PSCmdvlckqr(d, p, &q, r); }, 0x0167, kComplex},
        {"PSCmdvlckqr_all", [](D d, P p, R r) { return PSCmdvlckqr_all(d, p, &q, r); }, 0x0167, kComplex},
#if !ZUB_EARLIER_LEVEL // the current level's commands
        {"ASCacquirelock_9220_80", [](D d, P p, R r) { return ASCacquirelock_9220_80(d, p, r, 0); }, 0x9220, kTm9200},
        {"ASCacquirelock_9220_81", [](D d, P p, R r) { return ASCacquirelock_9220_81(d, p, r, 0); }, 0x9220, kTm9200},
        {"ASCacquirelock_9220_82", [](D d, P p, R r) { return ASCacquirelock_9220_82(d, p, r, 0); }, 0x9220, kTm9200},
        {"ASCacquirelock_9220_90",
         [](D d, P p, R r) {
             p->extra_parms_p = g_block;
             p->extra_parms_length = 16;
             return ASCacquirelock_9220_90(d, p, &m, r, 0);
         },
         0x9220, kTm9200},
        {"PSCquerylock_9220_21", [](D d, P p, R r) { return PSCquerylock_9220_21(d, p, r, 0); }, 0x9220, kTm9200},
        {"PSCquerylock_9220_22", [](D d, P p, R r) { return PSCquerylock_9220_22(d, p, r, 0); }, 0x9220, kTm9200},
        {"PSCquerylock_9220_33", [](D d, P p, R r) { return PSCquerylock_9220_33(d, p, r, 0); }, 0x9220, kTm9200},
#endif
        {"ASCmboxwrte", [](D d, P p, R) { return ASCmboxwrte(d, nullptr, p, &mbox, g_status, 0); }, 0x8114, kSysCall},
#if !ZUB_EARLIER_LEVEL // the current level's commands
        {"ASCmboxwrpa", [](D d, P p, R r) { return ASCmboxwrpa(d, p, r); }, 0x8115, kSysCall},
#endif
        {"ASCpingbeat", [](D d, P p, R r) { return ASCpingbeat(d, nullptr, p, g_block, r, 0); }, 0x8118, kSysCall},
        {"ASCpingbeat1", [](D d, P p, R r) { return ASCpingbeat1(d, p, r, g_block); }, 0x8118, kSysCall},
        {"ASCsawrrunsV2", [](D d, P p, R) { return ASCsawrrunsV2(d, nullptr, p, &runs, g_status, 0); }, 0x810E, kSysCall},
        {"ASCsawrprop", [](D d, P p, R) { return ASCsawrprop(d, nullptr, p, &prop, g_status, 0); }, 0x810C, kSysCall},
        {"ASCzelmrels", [](D d, P p, R) { return ASCzelmrels(d, nullptr, p, 1, 1, 0); }, 0x810A, kSysCall},
        {"ASCsaerrinj", [](D d, P p, R r) { return ASCsaerrinj(d, nullptr, p, r, 0); }, 0x8105, kSysCall},
#if !ZUB_EARLIER_LEVEL // the current level's commands
        {"ASCenvdata_920D_A3", [](D d, P p, R r) { return ASCenvdata_920D_A3(d, p, r, 0); }, 0x920D, kTm9200},
        {"ASCsdmovescript_9207_C4", [](D d, P p, R r) { return ASCsdmovescript_9207_C4(d, p, r, 0); }, 0x9207, kTm9200},
        {"ASCzelmemory_9207_92", [](D d, P p, R r) { return ASCzelmemory_9207_92(d, p, r, 0); }, 0x9207, kTm9200},
#endif
        {"ASCqrvperma", [](D d, P p, R) { return ASCqrvperma(d, nullptr, p, g_block, &g_one, 0); }, 0x8122, kSysCall},
#if !ZUB_EARLIER_LEVEL // the current level's commands
        {"ASCqrvperma_1", [](D d, P p, R) { return ASCqrvperma_1(d, nullptr, p, g_block, &g_one, 0); }, 0x8122, kSysCall},
#endif
        {"ASCqrvprfch", [](D d, P p, R) { return ASCqrvprfch(d, nullptr, p, g_block, &g_one, 0); }, 0x8121, kSysCall},
        {"ASCosfwcntl", [](D d, P p, R) { return ASCosfwcntl(d, nullptr, p, g_block, 0); }, 0x811A, kSysCall},
        {"ASChcscwrte", [](D d, P p, R r) { return ASChcscwrte(d, p, &hcsc, r); }, 0x8113, kComplex},
        {"ASCadiostest", [](D d, P p, R r) { return ASCadiostest(d, p, r); }, 0x815D, kSysCall},
        {"ASChostrace", [](D d, P p, R r) { return ASChostrace(d, p, &trace, r); }, 0x8103, kSysCall},
    };
}

TEST(SactvSweep, HookedEveryCommandAnswers114UnderItsNameWithNothingSent)
{
    // The only element is a null pointer, so no command name is listed. The lambda takes the row
    // as auto, which lets the shared sweep call it without knowing the local Row type.
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none, [](const auto &row, T_ZUB_DEVICE *d, zub_syscall_parms *p,
                                         zub_syscall_results *r) { return row.call(d, p, r); });
}

// Device and results are shared by all rows, while the request and the probe are made afresh for
// each, so calls[0] belongs to the row being run.
TEST(SactvSweep, EveryCommandSendsItsCodeThroughItsEngine)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        // Starting from zero means that a code seen by the probe was set during this row, not left
        // by the one before.
        zub_syscall_parms p{};
        std::memset(g_block, 0, sizeof g_block);
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.call(dev.get(), &p, r.get()); }, &text);
        EXPECT_EQ(rc, 0);
        // Stops the whole sweep when nothing was sent, since the next lines index calls[0]. Only
        // that first call is checked; a command may send more.
        ASSERT_FALSE(e.calls.empty());
        EXPECT_EQ(e.calls[0].engine, row.engine);
        EXPECT_EQ(e.calls[0].p.syscall_id, row.code);
        // The comma after the label makes the match exact: a leave line of PSCmdvlckqr_all cannot
        // satisfy the PSCmdvlckqr row.
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: 0\n")) << text;
    }
}

TEST(SactvSweep, NullRequestAnswers12WithNothingSent)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        // Two of these lambdas would dereference the null request before the command ran.
        // ASCqrvelock_1's row differs in that it allocates a results block on every call.
        if (std::string(row.label) == "PSCmdvlckqr" || std::string(row.label) == "ASCacquirelock_9220_90" ||
            std::string(row.label) == "ASCqrvelock_1")
            continue; // their rows write into the request themselves
        EngineProbe e;
        // Device and results stay valid here, and a failed expectation does not stop the loop, so
        // the remaining rows are still tried.
        EXPECT_EQ(row.call(dev.get(), nullptr, r.get()), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
