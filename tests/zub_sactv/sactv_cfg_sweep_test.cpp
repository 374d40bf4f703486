// Every initiator-group, configuration-management, geometry and migration
// builder: traced and hooked under its own name, its code and sub-order
// sent through syscall_9200_tm, -12 for a null request or reply.
#include <functional>
#include <vector>

#include "sweep_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;

using D = T_ZUB_DEVICE *;
using P = zub_syscall_parms *;
using R = zub_syscall_results *;
using Builder = int (*)(D, P, R, uint64_t);

// One builder with the values its call must carry. The label is compared with the name the builder
// reports, so it has to be the function's exact name.
struct Row {
    const char *label;
    Builder fn;
    uint16_t code;
    uint8_t sub;
    uint32_t length; // a zeroed block of this many bytes, one record
};

// One block shared by the tables in this file. It must be at least as long as the longest row, 176
// + 4096 * 4 = 16560 bytes, or call() would announce more than there is.
unsigned char g_block[40000];

// Taking the label from the function token keeps the two from drifting apart when a row is copied
// or renamed.
#define ROW(fn, code, sub, len) {#fn, fn, code, sub, len}

// A length of 0 marks a builder that is called without a block. To add a builder, give it the
// length of one whole record, since call() sets the entry count to 1 for any row with a length.
std::vector<Row> rows()
{
    return {
        ROW(ASCinitiatorgroup_9261_81, 0x9261, 0x81, 64), ROW(ASCinitiatorgroup_9261_82, 0x9261, 0x82, 88),
        ROW(ASCinitiatorgroup_9261_83, 0x9261, 0x83, 96 + 4096 * 4), ROW(ASCinitiatorgroup_9261_84, 0x9261, 0x84, 16),
        ROW(ASCinitiatorgroup_9261_85, 0x9261, 0x85, 176 + 4096 * 4), ROW(ASCinitiatorgroup_9261_86, 0x9261, 0x86, 312),
        ROW(ASCinitiatorgroup_9261_87, 0x9261, 0x87, 288), ROW(ASCinitiatorgroup_9261_88, 0x9261, 0x88, 16),
        ROW(ASCinitiatorgroup_9261_89, 0x9261, 0x89, 60), ROW(ASCinitiatorgroup_9261_8A, 0x9261, 0x8A, 8),
        ROW(ASCinitiatorgroup_9261_8B, 0x9261, 0x8B, 8), ROW(ASCinitiatorgroup_9261_8C, 0x9261, 0x8C, 60),
        ROW(ASCinitiatorgroup_9261_8D, 0x9261, 0x8D, 8), ROW(ASCinitiatorgroup_9261_8E, 0x9261, 0x8E, 8),
        ROW(ASCsessmask_9261_8F, 0x9261, 0x8F, 8),
        ROW(ASCconfigmgmt_923B_81, 0x923B, 0x81, 8), ROW(ASCconfigmgmt_923B_90, 0x923B, 0x90, 16),
        ROW(ASCconfigmgmt_923B_91, 0x923B, 0x91, 16), ROW(ASCconfigmgmt_923B_92, 0x923B, 0x92, 16),
        ROW(ASCconfigmgmt_923B_93, 0x923B, 0x93, 16), ROW(ASCconfigmgmt_923B_94, 0x923B, 0x94, 0),
        ROW(ASCconfigmgmt_923B_95, 0x923B, 0x95, 16), ROW(ASCconfigmgmt_923B_96, 0x923B, 0x96, 0),
        ROW(ASCdevgeometry_9264_81, 0x9264, 0x81, 0), ROW(ASCdevgeometry_9264_82, 0x9264, 0x82, 0),
        ROW(ASCdevgeometry_9264_83, 0x9264, 0x83, 0), ROW(ASCdevgeometry_9264_84, 0x9264, 0x84, 0),
        ROW(ASCdevgeometry_9264_85, 0x9264, 0x85, 0), ROW(ASCdevgeometry_9264_90, 0x9264, 0x90, 8),
        ROW(ASCdevgeometry_9264_91, 0x9264, 0x91, 0), ROW(ASCdevgeometry_9264_92, 0x9264, 0x92, 0),
        ROW(ASCdevgeometry_9264_A0, 0x9264, 0xA0, 8), ROW(ASCdevgeometry_9264_A1, 0x9264, 0xA1, 0),
        ROW(ASCdevgeometry_9264_A2, 0x9264, 0xA2, 144), ROW(ASCdevgeometry_9264_A3, 0x9264, 0xA3, 0),
        ROW(ASCdevgeometry_9264_B0, 0x9264, 0xB0, 80), ROW(ASCdevgeometry_9264_B1, 0x9264, 0xB1, 0),
        ROW(ASCdevgeometry_9264_B2, 0x9264, 0xB2, 32), ROW(ASCdevgeometry_9264_B3, 0x9264, 0xB3, 0),
        ROW(ASCseamlessmigr_9264_D0, 0x9264, 0xD0, 32), ROW(ASCseamlessmigr_9264_D1, 0x9264, 0xD1, 0),
        ROW(ASCseamlessmigr_9264_D2, 0x9264, 0xD2, 0), ROW(ASCseamlessmigr_9264_D3, 0x9264, 0xD3, 16),
        ROW(ASCseamlessmigr_9264_D5, 0x9264, 0xD5, 16),
    };
}

// Prepares the request for one row and calls its builder with a context of 0. A null request is
// handed on untouched, so the builder itself has to answer it.
int call(const Row &row, D d, P p, R r)
{
    // The block is shared, so it is cleared before each row to keep one builder's bytes from
    // becoming the next one's input.
    std::memset(g_block, 0, sizeof g_block);
    if (p != nullptr && row.length != 0) {
        p->extra_parms_p = g_block;
        p->extra_parms_length = row.length;
        // The count has to agree with the length: the record builders for 0x923B answer -112 when
        // the count exceeds what the block holds.
        p->entry_count = 1;
    }
    return row.fn(d, p, r, 0);
}

// Runs each row with the hook in place. The sweep needs nothing from a row but its label and the
// call, which is why the same helper also serves the two later tables with other row types.
TEST(ConfigSweep, HookedEveryBuilderAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(rows(), none, call);
}

TEST(ConfigSweep, EveryBuilderSendsItsCodeAndSubOrder)
{
    // The lambda is given the row together with the call that the engine recorded for it, so a
    // wrong code or sub-order is reported against the builder that sent it.
    expect_sent_sweep(rows(), call, [](const Row &row, const SentCall &c) {
        EXPECT_EQ(c.engine, kTm9200);
        EXPECT_EQ(c.p.syscall_id, row.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, row.sub);
    });
}

TEST(ConfigSweep, NullRequestOrReplyAnswers12WithNothingSent)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        EngineProbe e;
        // The builder is called directly, not through call(), because no block is needed: a
        // missing request must be refused before anything in it is read.
        EXPECT_EQ(row.fn(dev.get(), nullptr, r.get(), 0), -12);
        // The empty request has no block and no records, yet the answer must be -12 and not the -9
        // that the 0x923B record builders give for a missing block. The reply pointer is therefore
        // checked first.
        zub_syscall_parms p{};
        EXPECT_EQ(row.fn(dev.get(), &p, nullptr, 0), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

// The device-masking writes, each with the buffer its shape takes.
struct VcmRow {
    const char *label;
    // The builders here differ in their argument lists, so a lambda brings each to the same
    // device, request and reply form.
    std::function<int(D, P, R)> call;
    uint16_t code;
    // Kept per row because ASCvcmrfrsh goes through kComplex while the other rows go through
    // kSysCall.
    int engine;
};

// Row for a builder that takes a separate block and reads the sub-order from the request, where
// the lambda puts it first. The test on p lets a null request reach the builder, which has to
// answer -12, instead of failing in the lambda.
#define IMG(fn, sub)                                                                                      \
    {                                                                                                     \
        #fn, [](D d, P p, R r) { if (p) p->sys_f6_sub_command = sub; return fn(d, p, g_block, r); }, 0x8195, kSysCall \
    }
// Row for a builder that takes no block; nothing is stored in the request beforehand.
#define BARE(fn, code)                                                                                    \
    {                                                                                                     \
        #fn, [](D d, P p, R r) { return fn(d, p, r); }, code, kSysCall                                    \
    }

// Builders with a fixed sub-order in their name get that number, for example 15 for
// ASCvcmwrite_15, and the format and mask writers are given 7. ASCvcmrfrsh has an extra pointer
// argument between device and request, which is null here.
std::vector<VcmRow> vcm_rows()
{
    return {
        IMG(ASCvcmwrite_1, 1), IMG(ASCvcmwrite_2, 2), IMG(ASCvcmwrite_15, 15), IMG(ASCvcmwrite_19, 19),
        IMG(ASCvcmwrite_20, 20), IMG(ASCvcmwrite_fmt_3334, 7), IMG(ASCvcmwrite_fmt_35, 7),
        IMG(ASCvcmwrite_fmt_36, 7), IMG(ASCvcmwrite_fmt_vda, 7), IMG(ASCvcmwrite_9, 7),
        IMG(ASCvcmwrite_9_5771, 7), IMG(ASCvcmwrite_8, 7), IMG(ASCvcmwrite_8_5771, 7),
        IMG(ASCvcmwrite_mask_fmt_3334, 7), IMG(ASCvcmwrite_mask_fmt_35, 7), IMG(ASCvcmwrite_mask_fmt_36, 7),
        IMG(ASCvcmwrite_dev_fmt_vda, 7), IMG(ASCvcmwrite_16, 16), IMG(ASCvcmremove, 3),
        BARE(ASCvcminit, 0x8195), BARE(ASCvcmwrite_21, 0x8195), BARE(ASCvcmlock, 0x8195),
        BARE(ASCvcmwrite_18, 0x8195),
        {"ASCvcmwrrec_0", [](D d, P p, R r) { return ASCvcmwrrec_0(d, p, g_block, r); }, 0x811E, kSysCall},
        {"ASCvcmwrrec_2", [](D d, P p, R r) { return ASCvcmwrrec_2(d, p, g_block, r); }, 0x811E, kSysCall},
        {"ASCvcmrfrsh", [](D d, P p, R r) { return ASCvcmrfrsh(d, nullptr, p, r, 0, 0); }, 0x811F, kComplex},
    };
}

TEST(ConfigSweep, HookedEveryVcmWriteAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(vcm_rows(), none, [](const VcmRow &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(ConfigSweep, EveryVcmWriteSendsItsCodeThroughItsEngine)
{
    // ASCvcmwrite_18 needs its completion flag in the reply's first record.
    expect_sent_sweep(
        vcm_rows(),
        [](const VcmRow &row, D d, P p, R r) {
            // Clears the first 8 bytes so that byte 6 is the one nonzero byte in them. This is
            // done for each row, which spares ASCvcmwrite_18 a special case.
            std::memset(r->data, 0, 8);
            r->data[6] = 1;
            return row.call(d, p, r);
        },
        [](const VcmRow &row, const SentCall &c) {
            // Engine and code are checked but not the sub-order, which VcmRow does not record.
            EXPECT_EQ(c.engine, row.engine);
            EXPECT_EQ(c.p.syscall_id, row.code);
        });
}

TEST(ConfigSweep, VcmWritesWithoutARequestOrReplyAnswer12)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : vcm_rows()) {
        SCOPED_TRACE(row.label);
        EngineProbe e;
        // The null request passes through the row's lambda first, so a lambda that touched p
        // without a test would crash here before its builder could answer.
        EXPECT_EQ(row.call(dev.get(), nullptr, r.get()), -12);
        zub_syscall_parms p{};
        EXPECT_EQ(row.call(dev.get(), &p, nullptr), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace

namespace {

// The device-state and network-port builders, each with the arguments its
// shape takes; the sub-order is the one the engine must see.
struct StateRow {
    const char *label;
    std::function<int(D, P, R)> call;
    uint16_t code;
    // Checked against the request the engine saw, not against an input, so it also covers builders
    // that work the sub-order out from their arguments, such as ASCradiantbit.
    uint8_t sub;
    int engine;
};

// Row for a builder with the common four arguments, sent through kTm9200 with a context of 0.
// Builders with other arguments or engines are written out in full below.
#define PLAIN(fn, code, sub)                                                                              \
    {                                                                                                     \
        #fn, [](D d, P p, R r) { return fn(d, p, r, 0); }, code, sub, kTm9200                             \
    }

// Four 16-bit values that ASCradiantbit receives with a count of 2, so one count stands for two
// values.
const uint16_t g_pairs[4] = {1, 2, 3, 4};

// The small parameter structures are locals of the lambdas. That is enough because each is used
// just for the one builder call made inside the same lambda.
std::vector<StateRow> state_rows()
{
    return {
        PLAIN(ASCspintarget_9204_90, 0x9204, 0x90), PLAIN(ASCspintarget_9204_91, 0x9204, 0x91),
        PLAIN(ASCspintarget_9204_92, 0x9204, 0x92), PLAIN(ASCinittarget_9204_93, 0x9204, 0x93),
        PLAIN(ASCtargetnr_9204_94, 0x9204, 0x94), PLAIN(ASCtargetvtoc_9204_95, 0x9204, 0x95),
        PLAIN(ASCspinupdev_9205_81, 0x9205, 0x81), PLAIN(ASCdvsready_9206_82, 0x9206, 0x82),
        PLAIN(ASCclrdevresv_9206_91, 0x9206, 0x91), PLAIN(PSCrdexttrack_9234_01, 0x9234, 0x01),
        {"ASCsawrprot_9206_81",
         [](D d, P p, R r) {
             // A count of 1 followed by the block that holds the single entry.
             zub_sawrprot_parms w{1, g_block};
             return ASCsawrprot_9206_81(d, p, &w, r, 0);
         },
         0x9206, 0x81, kTm9200},
        {"ASCradiantbit",
         [](D d, P p, R r) {
             // The last value is 0x133, but the row expects sub-order 0x33: just the low byte fits
             // the one-byte field.
             zub_radiantbit_parms rb{g_pairs, 2, 0x133};
             const int rc = ASCradiantbit(d, p, r, &rb);
             // On success the request still points to a block the builder allocated, and the
             // caller has to free it. The result is tested first because after -12 p may be null,
             // and after other failures there is no block to release here.
             if (rc == 0)
                 qemFreeF(p->extra_parms_p, __FILE__, __LINE__); // the block stays with the request
             return rc;
         },
         0x814D, 0x33, kComplex},
        {"ASCwrexttrack_9234_81", [](D d, P p, R r) { return ASCwrexttrack_9234_81(d, p, g_block, r); }, 0x9234,
         0x81, kSysCall},
        {"ASCipsecurity_9235_81", [](D d, P p, R r) { return ASCipsecurity_9235_81(d, p, g_block, r, 0); }, 0x9235,
         0x81, kTm9200},
        {"ASCipsecurity_9235_82", [](D d, P p, R r) { return ASCipsecurity_9235_82(d, p, g_block, r, 0); }, 0x9235,
         0x82, kTm9200},
        {"ASCipsecurity_9235_83", [](D d, P p, R r) { return ASCipsecurity_9235_83(d, p, 5, r, 0); }, 0x9235, 0x83,
         kTm9200},
        PLAIN(ASCipsecurity_9235_84, 0x9235, 0x84), PLAIN(ASCipsecurity_9235_85, 0x9235, 0x85),
        PLAIN(ASCipsecurity_9235_86, 0x9235, 0x86), PLAIN(ASCipsecurity_9235_87, 0x9235, 0x87),
        {"ASCpingrequest_9235_23",
         [](D d, P p, R r) {
             // The list names its block first and then the count of 1.
             t_zub_ping_list l{g_block, 1, 0, 0};
             return ASCpingrequest_9235_23(d, p, r, &l, 0);
         },
         0x9235, 0x23, kTm9200},
        {"ASCclearsegmentcounters_9235_A0",
         [](D d, P p, R r) {
             // Here the count comes first and the block second, the reverse of the ping list
             // above.
             t_zub_segment_list l{1, g_block};
             return ASCclearsegmentcounters_9235_A0(d, p, r, &l, 0);
         },
         0x9235, 0xA0, kTm9200},
        PLAIN(ASCcleartrrates_9235_A1, 0x9235, 0xA1), PLAIN(ASCsetnetifspeedlimit_9235_A2, 0x9235, 0xA2),
        {"ASCresetnetcompratio_9235_A3",
         [](D d, P p, R r) { return ASCresetnetcompratio_9235_A3(d, p, r, g_block, 0); }, 0x9235, 0xA3, kTm9200},
        {"ASCgigecfg_1", [](D d, P p, R r) { return ASCgigecfg_1(d, p, r); }, 0x8159, 1, kSysCall},
        {"ASCgigecfg_2", [](D d, P p, R r) { return ASCgigecfg_2(d, p, g_block, r); }, 0x8159, 2, kSysCall},
    };
}
#undef PLAIN

TEST(ConfigSweep, HookedEveryStateAndPortBuilderAnswers114UnderItsNameWithNothingSent)
{
    const char *none[] = {nullptr};
    expect_hooked_sweep(state_rows(), none, [](const StateRow &row, D d, P p, R r) { return row.call(d, p, r); });
}

TEST(ConfigSweep, EveryStateAndPortBuilderSendsItsCodeThroughItsEngine)
{
    // The arguments come from each row's own lambda, so the caller's side needs no preparation,
    // unlike the masking writes with their completion flag.
    expect_sent_sweep(
        state_rows(), [](const StateRow &row, D d, P p, R r) { return row.call(d, p, r); },
        [](const StateRow &row, const SentCall &c) {
            EXPECT_EQ(c.engine, row.engine);
            EXPECT_EQ(c.p.syscall_id, row.code);
            EXPECT_EQ(c.p.sys_f6_sub_command, row.sub);
        });
}

TEST(ConfigSweep, StateAndPortBuildersWithoutARequestOrReplyAnswer12)
{
    // Uses the shared sweep for the null checks. For a null request the ASCradiantbit lambda must
    // skip its release step, which it does because the result is not 0.
    expect_null_args_sweep(state_rows(), [](const StateRow &row, D d, P p, R r) { return row.call(d, p, r); });
}

} // namespace
