// Every virtual-device, device-pair, mmf, copy-feature and copy-session
// command: hooked and traced under its own name, its code and sub-order
// sent through its family's engine (ASCferlin_5 sends 0x03 and PSCferlin_5
// 0x02, as the array knows them), -12 for a null request or reply with
// nothing sent.
#include <functional>
#include <vector>

#include "sweep_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

using D = T_ZUB_DEVICE *;
using P = zub_syscall_parms *;
using R = zub_syscall_results *;

struct Row {
    const char *label;
    std::function<int(D, P, R)> call;
    uint16_t code;
    int sub;
    int engine;
};

t_zub_ferlin_session g_session;
unsigned char g_block[32];
uint64_t g_values[3];

[[maybe_unused]] void sub_order(P p, unsigned char sub)
{
    if (p != nullptr)
        p->sys_f6_sub_command = sub;
}

#define T4(fn, code, sub) {#fn, [](D d, P p, R r) { return fn(d, p, r, 0); }, code, sub, kTm9200}
#define PLAIN(fn, code, sub, engine) {#fn, [](D d, P p, R r) { return fn(d, p, r); }, code, sub, engine}
#define BLOCK(fn, sub, arg) {#fn, [](D d, P p, R r) { return fn(d, p, arg, r); }, 0x819C, sub, kSysCall}

const std::vector<Row> &rows()
{
    static const std::vector<Row> k = {
#if !ZUB_EARLIER_LEVEL // the 0x9242 builders and bandwidth queries are the current level's
        {"ASCmultidevvirt_9242", [](D d, P p, R r) { sub_order(p, 0xA4); return ASCmultidevvirt_9242(d, p, r, 0); },
         0x9242, 0xA4, kTm9200},
        {"ASCtfdevpairops_9242", [](D d, P p, R r) { sub_order(p, 0x83); return ASCtfdevpairops_9242(d, p, r, 0); },
         0x9242, 0x83, kTm9200},
#endif
        T4(PSCsnapquery_9242_01, 0x9242, 0x01),
        T4(PSCsnapsessionquery_9242_02, 0x9242, 0x02),
        T4(PSCmmfquery_9240_01, 0x9240, 0x01),
        T4(PSCmmfquery_9240_02, 0x9240, 0x02),
#if !ZUB_EARLIER_LEVEL
        T4(PSCferlinbandth_9262_01, 0x9262, 0x01),
        T4(PSCferlinbandth_9262_02, 0x9262, 0x02),
        T4(PSCferlinbandth_9262_03, 0x9262, 0x03),
        T4(PSCferlinbandth_9262_04, 0x9262, 0x04),
        T4(PSCferlinbandth_9262_05, 0x9262, 0x05),
        T4(PSCferlinbandth_9262_06, 0x9262, 0x06),
        T4(PSCferlinbandth_9262_07, 0x9262, 0x07),
        T4(PSCferlinbandth_9262_08, 0x9262, 0x08),
        T4(PSCferlinbandth_9262_09, 0x9262, 0x09),
        T4(PSCferlinbandth_9262_0a, 0x9262, 0x0A),
        T4(PSCferlinbandth_9262_0b, 0x9262, 0x0B),
        T4(PSCferlinbandth_9262_0c, 0x9262, 0x0C),
#endif
        BLOCK(ASCferlin_1, 0x01, &g_session),
        PLAIN(ASCferlin_2, 0x819C, 0x02, kSysCall),
        PLAIN(ASCferlin_3, 0x819C, 0x03, kSysCall),
        BLOCK(ASCferlin_4, 0x04, g_block),
        BLOCK(ASCferlin_5, 0x03, g_block),
        BLOCK(ASCferlin_6, 0x06, g_block),
        PLAIN(ASCferlin_7, 0x819C, 0x07, kSysCall),
        PLAIN(ASCferlin_8, 0x819C, 0x08, kSysCall),
        PLAIN(ASCferlin_9, 0x819C, 0x09, kSysCall),
        PLAIN(ASCferlin_A, 0x819C, 0x0A, kSysCall),
        PLAIN(ASCferlin_B, 0x819C, 0x0B, kSysCall),
        PLAIN(ASCferlin_C, 0x819C, 0x0C, kSysCall),
        BLOCK(ASCferlin_D, 0x0D, g_block),
        BLOCK(ASCferlin_E, 0x0E, g_values),
        PLAIN(PSCferlin_1, 0x019C, 0x01, kComplex),
        PLAIN(PSCferlin_2, 0x019C, 0x02, kComplex),
        PLAIN(PSCferlin_3, 0x019C, 0x03, kComplex),
        PLAIN(PSCferlin_4, 0x019C, 0x04, kComplex),
        PLAIN(PSCferlin_5, 0x019C, 0x02, kComplex),
        PLAIN(PSCferlin_6, 0x019C, 0x06, kComplex),
        PLAIN(PSCferlin_7, 0x019C, 0x07, kComplex),
    };
    return k;
}

TEST(CopySweep, HookedEveryCommandAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none, [](const Row &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(CopySweep, EveryCommandSendsItsCodeAndSubOrderThroughItsEngine)
{
    expect_sent_sweep(
        rows(), [](const Row &row, D d, P p, R r) { return row.call(d, p, r); },
        [](const Row &row, const SentCall &call) {
            EXPECT_EQ(call.engine, row.engine);
            EXPECT_EQ(call.p.syscall_id, row.code);
            EXPECT_EQ(call.p.sys_f6_sub_command, row.sub);
        });
}

TEST(CopySweep, NullRequestOrReplyAnswers12WithNothingSent)
{
    expect_null_args_sweep(rows(), [](const auto &row, D d, P p, R r) { return row.call(d, p, r); });
}

} // namespace
