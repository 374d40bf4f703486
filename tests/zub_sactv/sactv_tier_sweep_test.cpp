// Every tiering, QoS, quota and cache-partition command: traced and hooked
// under its own name, its code sent through its family's engine, -12 for a
// null request.
#include <functional>
#include <vector>

#include "sweep_test_util.h"
#include "zub/zub_sactv.h"

#if !ZUB_EARLIER_LEVEL // The tiering commands exist at the current level only.

namespace {

using namespace cmdtest;

using D = T_ZUB_DEVICE *;
using P = zub_syscall_parms *;
using R = zub_syscall_results *;
using Call = std::function<int(D, P, R)>;

struct Row {
    const char *label;
    Call call;
    uint16_t code;
    int engine;
};

unsigned char g_block[4096];
unsigned char g_out[24];

// The request a row sends: a block of whole entries where the command takes one.
void with_block(P p, uint32_t length, uint32_t entries = 1)
{
    if (p == nullptr)
        return;
    p->extra_parms_p = g_block;
    p->extra_parms_length = length;
    p->entry_count = entries;
}

#define F6(fn, len, code, eng)                                                                            \
    {                                                                                                     \
        #fn, [](D d, P p, R r) { with_block(p, len); return fn(d, p, r, 0); }, code, eng                  \
    }
#define BLK(fn, code)                                                                                     \
    {                                                                                                     \
        #fn, [](D d, P p, R r) { return fn(d, p, g_block, r); }, code, kSysCall                           \
    }
#define BARE(fn, code)                                                                                    \
    {                                                                                                     \
        #fn, [](D d, P p, R r) { return fn(d, p, r); }, code, kSysCall                                    \
    }

std::vector<Row> rows()
{
    return {
        F6(ASCzelkirn_9263_81, 104, 0x9263, kTm9200), F6(ASCzelkirn_9263_82, 8, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_83, 72, 0x9263, kTm9200), F6(ASCzelkirn_9263_84, 40, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_90, 104, 0x9263, kTm9200), F6(ASCzelkirn_9263_91, 8, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_92, 72, 0x9263, kTm9200), F6(ASCzelkirn_9263_93, 40, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_A0, 8, 0x9263, kTm9200), F6(ASCzelkirn_9263_A1, 8, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_A2, 8, 0x9263, kTm9200), F6(ASCzelkirn_9263_B0, 72, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_B1, 8, 0x9263, kTm9200), F6(ASCzelkirn_9263_B2, 40, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_B3, 40, 0x9263, kTm9200), F6(ASCzelkirn_9263_C0, 48, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_C2, 64, 0x9263, kTm9200), F6(ASCzelkirn_9263_C3, 832, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_C4, 56, 0x9263, kTm9200), F6(ASCzelkirn_9263_C5, 72, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_C6, 0, 0x9263, kTm9200), F6(ASCzelkirn_9263_C8, 16, 0x9263, kTm9200),
        F6(ASCzelkirn_9263_D0, 16, 0x9263, kTm9200), F6(PSCzelkirn_9263_01, 8, 0x9263, kTm9200),
        F6(PSCzelkirn_9263_10, 8, 0x9263, kTm9200), F6(PSCzelkirn_9263_20, 0, 0x9263, kTm9200),
        F6(PSCzelkirn_9263_30, 8, 0x9263, kTm9200), F6(PSCzelkirn_9263_40, 0, 0x9263, kTm9200),
        F6(PSCzelkirn_9263_41, 0, 0x9263, kTm9200), F6(PSCzelkirn_9263_43, 0, 0x9263, kTm9200),
        F6(PSCzelkirn_9263_48, 0, 0x9263, kTm9200), F6(PSCzelkirn_9263_50, 0, 0x9263, kTm9200),
        F6(ASCqosdevprior_9230_A0, 0, 0x9230, kTm9200), BLK(ASCqossetctrls_9230_81, 0x9230),
        BLK(ASCqossetctrls_9230_81_01, 0x9230), BLK(ASCqosdevprior_9230_82, 0x9230),
        BLK(ASCqosadddevstats_9230_83, 0x9230), BLK(ASCqosrmdevstats_9230_84, 0x9230),
        BARE(ASCqosclrdevstats_9230_85, 0x9230), BARE(ASCsetdevdmspval_9230_90, 0x9230),
        BARE(ASCactdevdmsptbl_9230_91, 0x9230), F6(PSCqosrdctrls_9230_01, 0, 0x9230, kTm9200),
        F6(PSCqosdevprior_9230_02, 0, 0x9230, kTm9200), F6(PSCqosstatbuff_9230_03, 0, 0x9230, kTm9200),
        F6(PSCqosdevbuff_9230_04, 4096, 0x9230, kTm9200), F6(PSCqosdevstats_9230_05, 0, 0x9230, kTm9200),
        F6(PSCqospriorstats_9230_06, 128, 0x9230, kTm9200), F6(PSCdmsptblinfo_9230_10, 0, 0x9230, kTm9200),
        F6(PSCqosdevprior_9230_20, 0, 0x9230, kTm9200), BLK(ASCqoscntrl, 0x813F), BLK(ASCqoscntrl_0_2, 0x813F),
        {"ASCqoscntrl_1", [](D d, P p, R r) { return ASCqoscntrl_1(d, p, g_block, r, g_out); }, 0x813F, kSysCall},
        {"PSCqosvalues", [](D d, P p, R r) { return PSCqosvalues(d, p, r, g_block); }, 0x0168, kComplex},
        F6(ASCperfquota_9272_81, 64, 0x9272, kTm9200), F6(ASCperfquota_9272_82, 56, 0x9272, kTm9200),
        F6(ASCperfquota_9272_83, 8, 0x9272, kTm9200), F6(ASCperfquota_9272_84, 32, 0x9272, kTm9200),
        F6(ASCperfquota_9272_85, 32, 0x9272, kTm9200), F6(PSCperfquota_9272_01, 0, 0x9272, kTm9200),
        F6(PSCperfquota_9272_02, 0, 0x9272, kTm9200), F6(PSCperfquota_9272_10, 0, 0x9272, kTm9200),
        BARE(ASCcpsetctrls_9238_81, 0x9238), BLK(ASCcpaddrmgroup_9238_82, 0x9238),
        BLK(ASCcpmovedevices_9238_83, 0x9238), BLK(ASCcpmodifygroup_9238_84, 0x9238),
        BARE(ASCcpmodifyruntime_9238_85, 0x9238),
    };
}

TEST(TierSweep, HookedEveryCommandAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none, [](const auto &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(TierSweep, EveryCommandSendsItsCodeThroughItsEngine)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        zub_syscall_parms p{};
        std::memset(g_block, 0, sizeof g_block);
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.call(dev.get(), &p, r.get()); }, &text);
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, row.engine);
        EXPECT_EQ(e.calls[0].p.syscall_id, row.code);
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: 0\n")) << text;
    }
}

TEST(TierSweep, NullRequestOrReplyAnswers12WithNothingSent)
{
    expect_null_args_sweep(rows(), [](const auto &row, D d, P p, R r) { return row.call(d, p, r); });
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
