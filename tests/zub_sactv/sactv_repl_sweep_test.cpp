// Every snapshot, dynamic-pair, copy-feature, access-control database and
// thin-provisioning builder and query: hooked and traced under its own
// name, its code and sub-order sent through its family's engine, -12 for a
// null request or reply with nothing sent.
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

unsigned char g_block[8192];
unsigned char g_pairs[64 * 2];
zub_dvql_result g_result;

// The request a row sends: a block of whole records where the command takes one.
void with_block(P p, uint32_t length, uint32_t entries)
{
    if (p == nullptr)
        return;
    p->extra_parms_p = g_block;
    p->extra_parms_length = length;
    p->entry_count = entries;
}

zub_dvql_pair_list *pair_list()
{
    static zub_dvql_pair_list l;
    std::memset(&l, 0, sizeof l);
    l.count = 1;
    l.records = g_pairs;
    return &l;
}

#define BLK(fn, code, sub, len, n)                                                                         \
    {                                                                                                      \
        #fn, [](D d, P p, R r) { with_block(p, len, n); return fn(d, p, r, 0); }, code, sub, kTm9200       \
    }
#define BARE(fn, code, sub) BLK(fn, code, sub, 0, 0)
#define SF1(fn, code, sub, len)                                                                            \
    {                                                                                                      \
        #fn,                                                                                               \
            [](D d, P p, R r) {                                                                            \
                with_block(p, len, 1);                                                                     \
                if (p != nullptr)                                                                          \
                    p->sys_f6_sub_format = 1;                                                              \
                return fn(d, p, r, 0);                                                                     \
            },                                                                                             \
            code, sub, kTm9200                                                                             \
    }
#define PAIRS(fn, sub)                                                                                     \
    {                                                                                                      \
        #fn, [](D d, P p, R r) { return fn(d, p, pair_list(), r, &g_result, 0); }, 0x9252, sub, kTm9200    \
    }
#define CLASSIC(fn, code, eng)                                                                             \
    {                                                                                                      \
        #fn, [](D d, P p, R r) { return fn(d, p, pair_list(), r, &g_result); }, code, -1, eng              \
    }
// The earlier level sends the vault controls through zelmComplexSysCall.
constexpr int kVaultEngine = ZUB_EARLIER_LEVEL ? kComplex : kTm9200;

#define VAULT(fn)                                                                                          \
    {                                                                                                      \
        #fn,                                                                                               \
            [](D d, P p, R r) {                                                                            \
                if (p != nullptr) {                                                                        \
                    p->syscall_id = 0x9236;                                                                \
                    p->sys_f6_sub_command = 0x81;                                                          \
                }                                                                                          \
                return fn(d, p, r, 0);                                                                     \
            },                                                                                             \
            0x9236, 0x81, kVaultEngine                                                                     \
    }

std::vector<Row> rows()
{
    return {
#if !ZUB_EARLIER_LEVEL // the current level's commands
        BLK(ASCsnapshot_9244_81, 0x9244, 0x81, 44, 1), BLK(ASCsnapshot_9244_82, 0x9244, 0x82, 16, 1),
        BLK(ASCsnapshot_9244_83, 0x9244, 0x83, 12, 1), BLK(ASCsnapshot_9244_84, 0x9244, 0x84, 16, 1),
        BLK(ASCsnapshot_9244_85, 0x9244, 0x85, 8, 1),  BLK(ASCsnapshot_9244_86, 0x9244, 0x86, 8, 1),
        BLK(ASCsnapshot_9244_87, 0x9244, 0x87, 40, 1), BLK(ASCsnapshot_9244_88, 0x9244, 0x88, 44, 1),
        BLK(ASCsnapshot_9244_89, 0x9244, 0x89, 16, 1), BLK(ASCsnapshot_9244_8A, 0x9244, 0x8A, 12, 1),
        BLK(ASCsnapextent_9245_81, 0x9245, 0x81, 16, 1), BLK(ASCsnapextent_9245_82, 0x9245, 0x82, 16, 1),
        BARE(PSCsnapquery_9244_01, 0x9244, 0x01), BARE(PSCsnapquery_9244_03, 0x9244, 0x03),
        BARE(PSCsnapxtntqry_9245_01, 0x9245, 0x01), BARE(PSCsnapquery_9247_01, 0x9247, 0x01),
        BARE(PSCsnapquery_9247_02, 0x9247, 0x02), BARE(PSCsnapquery_9247_03, 0x9247, 0x03),

        BLK(ASCdvqldevmove_9252_81, 0x9252, 0x81, 32, 0), BLK(ASCdvqldevmove_9252_82, 0x9252, 0x82, 32, 0),
        PAIRS(ASCestdvql_9252_83, 0x83), PAIRS(ASCestdvql_9252_84, 0x84), PAIRS(ASCtermdvql_9252_85, 0x85),
        PAIRS(ASCtermdvql_9252_86, 0x86), PAIRS(ASCswapdvql_9252_87, 0x87), PAIRS(ASCswapdvql_9252_88, 0x88),
#endif
        CLASSIC(ASCestdvql, 0x8148, kComplex), CLASSIC(ASCtermdvql, 0x8150, kComplex),
        CLASSIC(ASCswapdvql, 0x8152, kSysCall),

#if !ZUB_EARLIER_LEVEL // the current level's commands
        BARE(ASCferlinbandth_9262_81, 0x9262, 0x81), BARE(ASCferlinbandth_9262_82, 0x9262, 0x82),
        BARE(ASCclearorssess_9262_99, 0x9262, 0x99), BLK(ASCferlinbandth_9262_90, 0x9262, 0x90, 8, 1),
        BLK(ASCferlinbandth_9262_91, 0x9262, 0x91, 16, 1), BLK(ASCferlinbandth_9262_92, 0x9262, 0x92, 8, 1),
        BLK(ASCferlinbandth_9262_94, 0x9262, 0x94, 16, 1), BLK(ASCferlinbandth_9262_95, 0x9262, 0x95, 48, 1),
        BLK(ASCferlinbandth_9262_96, 0x9262, 0x96, 8, 1), BLK(ASCferlinbandth_9262_97, 0x9262, 0x97, 16, 1),
        BLK(ASCclearfezdflags_9262_98, 0x9262, 0x98, 16, 1),

#endif
        BLK(ASCaccessdb_9223_81, 0x9223, 0x81, 80, 0), BARE(ASCaccessdb_9223_82, 0x9223, 0x82),
        BARE(ASCaccessdb_9223_83, 0x9223, 0x83), BARE(ASCaccessdb_9223_85, 0x9223, 0x85),
        BARE(ASCaccessdb_9223_88, 0x9223, 0x88), BLK(ASCaccessdb_9223_89, 0x9223, 0x89, 8, 0),
        BARE(ASCaccessdb_9223_8A, 0x9223, 0x8A), BLK(ASCaccessdb_9223_91, 0x9223, 0x91, 56, 0),
        BLK(ASCaccessdb_9223_92, 0x9223, 0x92, 56, 0), BLK(ASCaccessdb_9223_93, 0x9223, 0x93, 32, 0),
        BLK(ASCaccessdb_9223_A1, 0x9223, 0xA1, 56, 0), BLK(ASCaccessdb_9223_A2, 0x9223, 0xA2, 56, 0),
        BLK(ASCaccessdb_9223_A3, 0x9223, 0xA3, 32, 0), BLK(ASCaccessdb_9223_A4, 0x9223, 0xA4, 112, 0),
        BLK(ASCaccessdb_9223_B1, 0x9223, 0xB1, 56, 0), BLK(ASCaccessdb_9223_B2, 0x9223, 0xB2, 56, 0),
        BLK(ASCaccessdb_9223_B3, 0x9223, 0xB3, 32, 0), BLK(ASCaccessdb_9223_C1, 0x9223, 0xC1, 56, 0),
        BLK(ASCaccessdb_9223_C2, 0x9223, 0xC2, 56, 0), BLK(ASCaccessdb_9223_C3, 0x9223, 0xC3, 32, 0),
        BLK(ASCaccessdb_9223_D1, 0x9223, 0xD1, 56, 0), BLK(ASCaccessdb_9223_E1, 0x9223, 0xE1, 56, 0),
        BARE(ASCinitdevbuf_9227_A1, 0x9227, 0xA1),
        {"ASCaccesswr", [](D d, P p, R r) { return ASCaccesswr(d, p, r); }, 0x8144, -1, kComplex},

        SF1(ASCthinprov_923A_81, 0x923A, 0x81, 16), SF1(ASCthinprov_923A_82, 0x923A, 0x82, 16),
        BLK(ASCthinprov_923A_83, 0x923A, 0x83, 16, 1), BLK(ASCthinprov_923A_84, 0x923A, 0x84, 16, 1),
        BLK(ASCthinprov_923A_85, 0x923A, 0x85, 16, 1), BLK(ASCthinprov_923A_86, 0x923A, 0x86, 8, 1),
        BLK(ASCthinprov_923A_87, 0x923A, 0x87, 8, 1), BARE(ASCthinprov_923A_88, 0x923A, 0x88),
        BLK(ASCthinprov_923A_89, 0x923A, 0x89, 128, 1), BARE(ASCthinprov_923A_8A, 0x923A, 0x8A),
        BLK(ASCthinprov_923A_8C, 0x923A, 0x8C, 256, 0), BLK(ASCthinprov_923A_8D, 0x923A, 0x8D, 8, 1),
        BLK(ASCthinprov_923A_8E, 0x923A, 0x8E, 8, 1), BLK(ASCthinprov_923A_8F, 0x923A, 0x8F, 8, 1),
        BLK(ASCthinprov_923A_90, 0x923A, 0x90, 256, 0), BLK(ASCthinprov_923A_91, 0x923A, 0x91, 4, 1),
        BLK(ASCrenamedvpool_9247_8A, 0x9247, 0x8A, 16, 1), BLK(ASCsetalarmthresh_9247_8B, 0x9247, 0x8B, 16, 1),
        BLK(ASCpoolrebalanceparms_9247_8C, 0x9247, 0x8C, 16, 1),
        BLK(ASCpoolrebalancestate_9247_8D, 0x9247, 0x8D, 8, 1),
        BLK(ASCpoolcompressstate_9247_8E, 0x9247, 0x8E, 4, 1),
        VAULT(ASCvaultcontrol_9236_81), VAULT(ASCvaultcontrol_9236_82), VAULT(ASCvaultcontrol_9236_83),
    };
}

TEST(ReplSweep, HookedEveryCommandAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none, [](const auto &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(ReplSweep, EveryCommandSendsItsCodeAndSubOrderThroughItsEngine)
{
    expect_sent_sweep(
        rows(),
        [](const Row &row, D d, P p, R r) {
            std::memset(g_block, 0, sizeof g_block);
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

TEST(ReplSweep, NullRequestOrReplyAnswers12WithNothingSent)
{
    expect_null_args_sweep(rows(), [](const auto &row, D d, P p, R r) {
        std::memset(g_block, 0, sizeof g_block);
        return row.call(d, p, r);
    });
}

} // namespace
