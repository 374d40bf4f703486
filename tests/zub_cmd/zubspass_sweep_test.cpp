// Every device query of zubspass.def: it sends its name's code and
// sub-order through its family's engine, traces and meets the test hook
// under its label, and changes nothing in the request but what it owns.
#include <functional>
#include <vector>

#include "sweep_test_util.h"

namespace {

using namespace cmdtest;

using Call = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)>;
using Owned = std::function<void(zub_syscall_parms &before, const zub_syscall_parms &after)>;

struct Row {
    const char *label;
    Call call;
    uint16_t code;
    int sub; // -1: the caller's (left as the caller set it)
    int engine;
    Owned owned; // copies the members the query may change into `before`
};

#define F6(fn) [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return fn(d, p, r, 0x5A5A); }
#define VB(fn) [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return fn(d, nullptr, p, r, 0); }
#define T3(fn) [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return fn(d, p, r); }

const Owned kNothing = [](zub_syscall_parms &, const zub_syscall_parms &) {};

std::vector<Row> rows()
{
    return {
        {"PSCidevinfo_9205_01", F6(PSCidevinfo_9205_01), 0x9205, 0x01, kTm9200, kNothing},
        {"PSCdvsinvld_9205_02", F6(PSCdvsinvld_9205_02), 0x9205, 0x02, kTm9200, kNothing},
        {"PSCraid5info_9205_03", F6(PSCraid5info_9205_03), 0x9205, 0x03, kTm9200, kNothing},
        {"PSCmetainfo_9205_04", F6(PSCmetainfo_9205_04), 0x9205, 0x04, kTm9200, kNothing},
        {"PSCmetamap_9205_05", F6(PSCmetamap_9205_05), 0x9205, 0x05, kTm9200, kNothing},
        {"PSCmirinvldtrk_9205_06", F6(PSCmirinvldtrk_9205_06), 0x9205, 0x06, kTm9200, kNothing},
        {"PSCraid5valid_9205_07", F6(PSCraid5valid_9205_07), 0x9205, 0x07, kTm9200, kNothing},
        {"PSCraidmeminvlds_9205_0B", F6(PSCraidmeminvlds_9205_0B), 0x9205, 0x0B, kTm9200, kNothing},
        {"PSCraiddevdainfo_9205_0C", F6(PSCraiddevdainfo_9205_0C), 0x9205, 0x0C, kTm9200, kNothing},
        {"PSCraid5info_9205_11", F6(PSCrvainfo_9205_11), 0x9205, 0x11, kTm9200, kNothing},
        {"PSCmaidldevstats_9205_13", F6(PSCmaidldevstats_9205_13), 0x9205, 0x13, kTm9200, kNothing},
        {"PSCmaidldevstats_9205_14", F6(PSCmaidldevstats_9205_14), 0x9205, 0x14, kTm9200, kNothing},
        {"PSCinvalid_dev_9205_30", F6(PSCinvalid_dev_9205_30), 0x9205, 0x30, kTm9200, kNothing},
        {"PSCsawriteprotinfo_9206_01", F6(PSCsawriteprotinfo_9206_01), 0x9206, 0x01, kTm9200, kNothing},
        {"PSCdevident_9206_02", F6(PSCdevident_9206_02), 0x9206, 0x02, kTm9200, kNothing},
        {"PSCdvhocfig_9206_10", F6(PSCdvhocfig_9206_10), 0x9206, 0x10, kTm9200, kNothing},
        {"PSCdvhocfig_9206_11", F6(PSCdvhocfig_9206_11), 0x9206, 0x11, kTm9200, kNothing},
        {"PSCdevres_9206_20", F6(PSCdevres_9206_20), 0x9206, 0x20, kTm9200, kNothing},
        {"PSCdevres_9206_21", F6(PSCdevres_9206_21), 0x9206, 0x21, kTm9200, kNothing},
        {"PSCdvspaths_9206_23", F6(PSCdvspaths_9206_23), 0x9206, 0x23, kTm9200, kNothing},
        {"PSCdvspaths_9206_24", F6(PSCdvspaths_9206_24), 0x9206, 0x24, kTm9200, kNothing},
        {"PSCdvspaths_9206_25", F6(PSCdvspaths_9206_25), 0x9206, 0x25, kTm9200, kNothing},
        {"PSCdvspaths_9206_26", F6(PSCdvspaths_9206_26), 0x9206, 0x26, kTm9200, kNothing},
        {"PSCdvspaths_9206_27", F6(PSCdvspaths_9206_27), 0x9206, 0x27, kTm9200, kNothing},
        {"PSCdvspaths_9206_29", F6(PSCdvspaths_9206_29), 0x9206, 0x29, kTm9200, kNothing},
        {"PSClightcard_9206_40", F6(PSClightcard_9206_40), 0x9206, 0x40, kTm9200, kNothing},
        {"PSCd0Status_9206_04", T3(PSCd0Status_9206_04), 0x9206, 0x04, kTm9200,
         [](zub_syscall_parms &b, const zub_syscall_parms &a) {
             b.sys_f6_sub_format = a.sys_f6_sub_format;
             b.start_entry = a.start_entry;
         }},
        {"PSCd0Status_9206_05", T3(PSCd0Status_9206_05), 0x9206, 0x05, kTm9200,
         [](zub_syscall_parms &b, const zub_syscall_parms &a) { b.sys_f6_sub_format = a.sys_f6_sub_format; }},
        {"PSCdvscnfig", VB(PSCdvscnfig), 0x0105, -1, kComplex, kNothing},
        {"PSCdvsstate", VB(PSCdvsstate), 0x0106, -1, kComplex, kNothing},
        {"PSCdvsinvld", VB(PSCdvsinvld), 0x0107, -1, kComplex, kNothing},
        {"PSCr5dvsinvld_2", VB(PSCr5dvsinvld_2), 0x0107, 0x01, kComplex,
         [](zub_syscall_parms &b, const zub_syscall_parms &a) { b.use_ext_data_buff_f = a.use_ext_data_buff_f; }},
        {"PSCsysinvld", T3(PSCsysinvld), 0x0108, -1, kComplex, kNothing},
        {"PSCdvswpcnt", VB(PSCdvswpcnt), 0x0109, -1, kComplex, kNothing},
        {"PSCsyswpcnt", VB(PSCsyswpcnt), 0x010A, -1, kComplex, kNothing},
        {"PSCdvhocfig_ea", T3(PSCdvhocfig_ea), 0x0110, -1, kComplex, kNothing},
        {"PSCdadcnfig", VB(PSCdadcnfig), 0x0111, -1, kComplex, kNothing},
        {"PSCgetphdvi", VB(PSCgetphdvi), 0x0117, -1, kComplex, kNothing},
        {"PSCgetphdvi_2", VB(PSCgetphdvi_2), 0x0117, -1, kComplex, kNothing},
        {"PSCdvhocfig", VB(PSCdvhocfig), 0x0119, -1, kComplex, kNothing},
        {"PSCdvwhoami", VB(PSCdvwhoami), 0x011B, -1, kComplex, kNothing},
        {"PSCdvsawrpr", VB(PSCdvsawrpr), 0x011C, -1, kComplex, kNothing},
        {"PSCdvspaths", VB(PSCdvspaths), 0x0125, -1, kComplex,
         [](zub_syscall_parms &b, const zub_syscall_parms &a) { b.ckd_striped_meta_f = a.ckd_striped_meta_f; }},
        {"PSCpcacinfo", VB(PSCpcacinfo), 0x0132, -1, kComplex, kNothing},
        {"PSCdvsfbaid_int", [](T_ZUB_DEVICE *d, zub_syscall_parms *p,
                               zub_syscall_results *r) { return PSCdvsfbaid_int(d, p, r, 0); },
         0x0135, -1, kComplex, kNothing},
        {"PSCd0status", T3(PSCd0status), 0x0161, -1, kComplex, kNothing},
        {"PSCvtoctime", T3(PSCvtoctime), 0x016A, -1, kComplex, kNothing},
        {"PSCgetinvldtrk", T3(PSCgetinvldtrk), 0x0189, -1, kComplex, kNothing},
        {"PSCrdvolser", T3(PSCrdvolser), 0x0193, 0x01, kComplex, kNothing},
#if !ZUB_EARLIER_LEVEL // the earlier level has no PSCdvhocfig_2
        {"PSCdvhocfig_2", T3(PSCdvhocfig_2), 0x0119, -1, kComplex, kNothing},
#endif
    };
}

class Sweep : public CmdTest {
protected:
    // A request with every member a query might touch set to a mark.
    void fill_request()
    {
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 5;
        p_.entry_count = 2;
        p_.syscall_specific = 3;
        p_.sys_f6_sub_command = 0x07;
        p_.sys_f6_sub_format = 0x02;
        p_.specified_director = 1;
        p_.ckd_striped_meta_f = 1;
        p_.use_ext_data_buff_f = 2;
        p_.extra_parms_p = block_;
        p_.extra_parms_length = sizeof block_;
        std::memset(block_, 0, sizeof block_);
        block_[1] = 0x11;
    }
    unsigned char block_[128];
};

TEST_F(Sweep, HookedEveryQueryAnswers114UnderItsLabel)
{
    const char *none[] = {nullptr};
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        fill_request();
        const zub_syscall_parms before = p_;
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.call(dev_.get(), &p_, r_.get()); }, &text, none);
        EXPECT_EQ(rc, -114);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.label + "\n")) << text;
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: -114\n")) << text;
    }
}

TEST_F(Sweep, HookListNamingTheLabelLetsTheQueryRun)
{
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        fill_request();
        const char *listed[] = {row.label, "PSCdvhocfig", nullptr};
        EngineProbe e;
        HookArmed hook(listed);
        EXPECT_EQ(row.call(dev_.get(), &p_, r_.get()), 0);
        EXPECT_FALSE(e.calls.empty());
    }
}

TEST_F(Sweep, EverySendsItsCodeAndSubOrderAndChangesOnlyItsOwn)
{
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        fill_request();
        zub_syscall_parms before = p_;
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.call(dev_.get(), &p_, r_.get()); }, &text);
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, row.engine);
        EXPECT_EQ(c.p.syscall_id, row.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, row.sub >= 0 ? row.sub : 0x07);
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.label + "\n")) << text;
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: 0\n")) << text;
        before.syscall_id = row.code;
        if (row.sub >= 0)
            before.sys_f6_sub_command = static_cast<unsigned char>(row.sub);
        row.owned(before, p_);
        EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
        if (row.engine == kTm9200 && std::string(row.label) != "PSCidevinfo_9205_01" &&
            std::string(row.label) != "PSCdvsinvld_9205_02") {
            EXPECT_EQ(c.ctx, dev_->broker_context);
        }
    }
}

TEST_F(Sweep, NullBlocksAnswer12WithNothingSent)
{
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        fill_request();
        EngineProbe e;
        EXPECT_EQ(row.call(dev_.get(), &p_, nullptr), -12);
        const int null_req = row.call(dev_.get(), nullptr, r_.get());
        EXPECT_EQ(null_req, std::string(row.label) == "PSCdvhocfig_2" ? -105 : -12);
        if (std::string(row.label) != "PSCsysinvld") {
            EXPECT_EQ(row.call(nullptr, &p_, r_.get()), -12);
        }
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
