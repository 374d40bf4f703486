// Every eca, log device pool, snow and other classic replication command:
// hooked and traced under its own name, its code and sub-order sent
// through its family's engine, -12 for a null request or reply with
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
using Call = std::function<int(D, P, R)>;

struct Row {
    const char *label;
    Call call;
    uint16_t code;
    int sub; // -1: the caller's
    int engine;
};

unsigned char g_block[64];
t_zub_eca_head g_eca;

void one_record(P p)
{
    if (p != nullptr)
        p->entry_count = 1;
}

#define PLAIN(fn, code, sub, eng)                                                   \
    {                                                                               \
        #fn, [](D d, P p, R r) { return fn(d, p, r); }, code, sub, eng              \
    }
#define ECA(fn)                                                                     \
    {                                                                               \
        #fn, [](D d, P p, R r) { return fn(d, p, r, &g_eca); }, 0x814E, -1, kComplex \
    }
#define POOL(n)                                                                     \
    {                                                                               \
        "ASClogdvpool_" #n,                                                         \
            [](D d, P p, R r) {                                                     \
                one_record(p);                                                      \
                return ASClogdvpool_##n(d, p, g_block, r);                          \
            },                                                                      \
            0x8161, n, kSysCall                                                     \
    }
#define SNOW(sub, n)                                                                        \
    {                                                                                       \
        "ASCsnowactive_" #sub, [](D d, P p, R r) { return ASCsnowactive_##sub(d, p, g_block, r); }, \
            0x815E, n, kSysCall                                                             \
    }
#define T92(fn, code, sub)                                                          \
    {                                                                               \
        #fn, [](D d, P p, R r) { return fn(d, p, r, 0); }, code, sub, kTm9200       \
    }

std::vector<Row> rows()
{
    return {
        ECA(ASCeca),
#if !ZUB_EARLIER_LEVEL // rows of the current level only
        ECA(ASCeca_02),
#endif
        PLAIN(PSCecaquery, 0x018D, -1, kComplex),
#if !ZUB_EARLIER_LEVEL
        T92(PSCecaquery_9266_01, 0x9266, 0x01), T92(PSCecaquery_9266_02, 0x9266, 0x02),
        T92(PSCecaquery_9266_03, 0x9266, 0x03),
#endif
        POOL(1), POOL(2), POOL(3), POOL(4), POOL(5), POOL(6),
#if !ZUB_EARLIER_LEVEL
        POOL(8), PLAIN(ASClogdvpool_9, 0x8161, 9, kSysCall),
#endif
        PLAIN(ASCsnowactive, 0x815E, -1, kSysCall), SNOW(0B, 0x0B), SNOW(0C, 0x0C), SNOW(0D, 0x0D),
        SNOW(0E, 0x0E), SNOW(0F, 0x0F), SNOW(10, 0x10), SNOW(11, 0x11), SNOW(12, 0x12), SNOW(13, 0x13),
        PLAIN(ASCsnowactive_14, 0x815E, 0x14, kSysCall),
#if !ZUB_EARLIER_LEVEL
        PLAIN(ASCsnowactive_1E, 0x815E, 0x1E, kSysCall),
        {"ASCsnowactive_20", [](D d, P p, R r) { return ASCsnowactive_20(d, p, r, 0, 1, 2); }, 0x815E, 0x20,
         kSysCall},
#endif
        PLAIN(PSCcuccsess, 0x0147, -1, kComplex),
        {"PSCrsbstrct", [](D d, P p, R r) { return PSCrsbstrct(d, nullptr, p, r, 0); }, 0x014A, -1, kComplex},
        PLAIN(PSCgettflock, 0x018C, -1, kComplex), PLAIN(PSCpurgquery, 0x018E, -1, kComplex),
        PLAIN(PSCccmecmquery, 0x0190, -1, kComplex),
    };
}

TEST(PeripherySweep, HookedEveryCommandAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none, [](const auto &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(PeripherySweep, EveryCommandSendsItsCodeAndSubOrderThroughItsEngine)
{
    expect_sent_sweep(
        rows(),
        [](const Row &row, D d, P p, R r) {
            std::memset(g_block, 0, sizeof g_block);
            std::memset(&g_eca, 0, sizeof g_eca);
            return row.call(d, p, r);
        },
        [](const Row &row, const auto &call) {
            EXPECT_EQ(call.engine, row.engine);
            EXPECT_EQ(call.p.syscall_id, row.code);
            if (row.sub >= 0) {
                EXPECT_EQ(call.p.sys_f6_sub_command, row.sub);
            }
        });
}

TEST(PeripherySweep, NullRequestOrReplyAnswers12WithNothingSent)
{
    expect_null_args_sweep(rows(), [](const auto &row, D d, P p, R r) { return row.call(d, p, r); });
}

} // namespace
