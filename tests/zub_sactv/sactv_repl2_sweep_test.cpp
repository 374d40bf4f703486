// Every differential-bitmap, extent-protection, fsmmf, array-internal copy
// and mmf command: hooked and traced under its own label, and the code,
// sub-order and sub-format it sends through its family's engine.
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
    int sub_order;  // -1: as the caller left it (0 here)
    int sub_format; // -1: not checked
    int engine;
    bool makes_own_request = false;
};

unsigned char g_block[64];
unsigned char g_entries[64];
unsigned char g_ext[4096];
unsigned char g_status;

std::vector<Row> rows()
{
    static const t_zub_extent_list extents{1, g_entries};
    static const t_zub_mmf_list mmf{1, g_entries};
    static const t_zub_query_select select{0, 1, 0, 0, {}};
    static t_zub_fsm_create_result created;
    auto ext = [](P p, R r) {
        p->use_ext_data_buff_f = 1;
        r->ext_data_buffer = g_ext;
        r->ext_data_buffer_size = sizeof g_ext;
    };
#define DB(fn, label, sub, sf) {label, [](D d, P p, R r) { return fn(d, p, r, 0); }, 0x9243, sub, sf, kTm9200}
    return {
        DB(ASCsddfopen_9243_81, "ASCsddfopen_9243_81", 0x81, -1),
        DB(ASCsddfrbmapclr_9243_82, "ASCsddfrbmapclr_9243_82", 0x82, 1),
        DB(ASCsddfresetbitmap_9243_83, "ASCsddfresetbitmap_9243_83", 0x83, -1),
        DB(ASCsddfsetbitmap_9243_84, "ASCsddfsetbitmap_9243_84", 0x84, -1),
        DB(ASCsddfcancel_9243_85, "ASCsddfcancel_9243_85", 0x85, -1),
        DB(ASCsddfRegister_9243_86, "ASCsddfRegister_9243_86", 0x86, -1),
        DB(ASCsddfActivateStar_9243_87, "ASCsddfActivateStar_9243_87", 0x87, -1),
        DB(ASCsddfDeactStar_9243_88, "ASCsddfDeactivateStar_9243_88", 0x88, -1),
        DB(ASCsddfActivateStar_9243_89, "ASCsddfActivateStarM_9243_89", 0x89, 0),
        DB(ASCsddfDeactStar_9243_8A, "ASCsddfDeactivateStarM_9243_8A", 0x8A, 0),
        DB(ASCsddfresetsetbitmap_9243_8B, "ASCsddfresetsetbitmap_9243_8B", 0x8B, -1),
        DB(ASCsddfcancel_9243_8C, "ASCsddfcancel_9243_8C", 0x8C, -1),
        DB(ASCsddfrbmapclr_9243_8D, "ASCsddfrbmapclr_9243_8D", 0x8D, -1),
        DB(PSCsddfrbmap_9243_01, "PSCsddfrbmap_9243_01", 0x01, 1),
        DB(PSCsddfrbmap_9243_02, "PSCsddfrbmap_9243_02", 0x02, 0),
        DB(PSCsddfrbmap_9243_03, "PSCsddfrbmap_9243_03", 0x03, -1),
#undef DB
        {"ASCfsmrmsid", [](D d, P p, R r) { return ASCfsmrmsid(d, p, g_block, r); }, 0x8127, -1, -1, kSysCall},
        {"ASCfsmplexp", [](D d, P p, R r) { return ASCfsmplexp(d, p, g_block, r); }, 0x8128, -1, -1, kSysCall},
        {"ASCfsmesext", [](D d, P p, R r) { return ASCfsmesext(d, p, g_block, r); }, 0x8129, -1, -1, kSysCall},
        {"ASCfsmesext_1", [](D d, P p, R r) { return ASCfsmesext_1(d, p, g_block, r); }, 0x8129, 1, -1, kSysCall},
        {"ASCfsmwtext", [](D d, P p, R r) { return ASCfsmwtext(d, p, g_block, r); }, 0x812A, -1, -1, kSysCall},
        {"ASCfsmcreat", [](D d, P p, R r) { return ASCfsmcreat(d, p, g_block, r, &created); }, 0x812B, -1, -1,
         kSysCall},
        {"ASCfsmreldv", [](D d, P p, R r) { return ASCfsmreldv(d, p, g_block, r); }, 0x812C, -1, -1, kSysCall},
        {"ASCfsmesext_2", [](D d, P p, R r) { return ASCfsmesext_2(d, p, &extents, r); }, 0x8129, 2, -1, kSysCall},
        {"ASCfsmesext_2_3", [](D d, P p, R r) { return ASCfsmesext_2_3(d, p, &extents, r); }, 0x8129, 2, -1,
         kSysCall},
        {"PSCfsmgetext", [](D d, P p, R r) { return PSCfsmgetext(d, p, r); }, 0x0148, -1, -1, kComplex},
        {"PSCfsmgccvec", [](D d, P p, R r) { return PSCfsmgccvec(d, g_block, p, r); }, 0x0149, -1, -1, kSysCall},
        {"PSCrdssndvs", [](D d, P p, R r) { return PSCrdssndvs(d, p, r, 0); }, 0x015E, -1, -1, kComplex},
        {"PSCfsmcprtct", [](D d, P p, R r) { return PSCfsmcprtct(d, g_block, p, r); }, 0x0171, 0, 0, kSysCall},
        {"PSCfsmcprtct_1", [](D d, P p, R r) { return PSCfsmcprtct_1(d, g_block, p, r); }, 0x0171, 0, 1,
         kSysCall},
        {"PSCfsmcpndt", [](D d, P p, R r) { return PSCfsmcpndt(d, nullptr, p, r); }, 0x014C, -1, -1, kSysCall},
        {"PSCfsmcpndt_all",
         [ext](D d, P p, R r) {
             if (p != nullptr && r != nullptr)
                 ext(p, r);
             return PSCfsmcpndt_all(d, nullptr, p, r);
         },
         0x014C, -1, -1, kDaemon},
        {"PSCfsmmfquery_int", [](D d, P p, R r) { return PSCfsmmfquery_int(d, p, r, 0); }, 0x017F, -1, -1,
         kComplex},
        {"PSCfsmmfquery", [](D d, P p, R r) { return PSCfsmmfquery(d, p, r, nullptr); }, 0x017F, -1, -1, kComplex},
        {"ASCqrvcopyc", [](D d, P p, R) { return ASCqrvcopyc(d, nullptr, p, g_block, &g_status, 0); }, 0x8120, -1,
         -1, kSysCall},
        {"ASCmmfmulsp", [](D d, P p, R r) { return ASCmmfmulsp(d, p, &mmf, r, 0); }, 0x813D, -1, -1, kSysCall},
        {"ASCestmmfpr", [](D d, P p, R r) { return ASCestmmfpr(d, nullptr, p, g_block, r, 0); }, 0x8125, -1, -1,
         kSysCall},
        {"ASCtermmfpr", [](D d, P p, R r) { return ASCtermmfpr(d, nullptr, p, g_block, r, 0); }, 0x8126, -1, -1,
         kSysCall},
        {"ASCresmmfpr", [](D d, P p, R r) { return ASCresmmfpr(d, nullptr, p, g_block, r, 0); }, 0x812D, -1, -1,
         kSysCall},
        {"PSCmmfquery", [](D d, P p, R r) { return PSCmmfquery(d, nullptr, p, r, 0); }, 0x0145, -1, -1, kComplex},
        {"PSCmmfquery_2_int", [](D d, P p, R r) { return PSCmmfquery_2_int(d, p, r, 0); }, 0x0145, -1, -1,
         kComplex},
        {"PSCmmfquery_2", [](D d, P, R r) { return PSCmmfquery_2(d, &select, r, nullptr); }, 0x0145, 0, 0, kComplex,
         true},
        {"PSCmmfverify",
         [](D d, P p, R r) {
             if (p != nullptr)
                 p->entry_count = 1;
             return PSCmmfverify(d, nullptr, p, r, 0);
         },
         0x0146, -1, -1, kComplex},
    };
}

TEST(Repl2Sweep, HookedEveryCommandAnswers114UnderItsLabelWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none,
                        [](const Row &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(Repl2Sweep, EveryCommandSendsItsCodeThroughItsEngine)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.label);
        zub_syscall_parms p{};
        std::memset(r.get(), 0, sizeof *r);
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.call(dev.get(), &p, r.get()); }, &text);
        EXPECT_EQ(rc, 0);
        ASSERT_FALSE(e.calls.empty());
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, row.engine);
        EXPECT_EQ(c.p.syscall_id, row.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, row.sub_order < 0 ? 0 : row.sub_order);
        if (row.sub_format >= 0) {
            EXPECT_EQ(c.p.sys_f6_sub_format, row.sub_format);
        }
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.label + "\n")) << text;
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: 0\n")) << text;
    }
}

TEST(Repl2Sweep, NullRequestOrReplyAnswers12WithNothingSent)
{
    expect_null_args_sweep(
        rows(), [](const Row &row, D d, P p, R r) { return row.call(d, p, r); },
        [](const Row &row, NullArg which) {
            if (which == kNullRequest)
                return row.makes_own_request;
            return std::string(row.label) == "ASCqrvcopyc"; // it makes its own reply
        });
}

} // namespace
