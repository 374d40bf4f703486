// Remote-replication group, consistency, state-table and scan builders
// against the scripted engine: the dynamic-group record sent again while
// the array answers 0x1D, the consistency groups' in-place slices and the
// caller's block restored (also after a failure in mid-list), the state
// table's rounded copy and the scan list's chunks with their replies.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Build4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
using DynBuilder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const void *, zub_syscall_results *, void *);

class ReplGroupBuilders : public CmdTest {};

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(ReplGroupBuilders, DynamicGroupRecordUnchangedAndSentAgainOnBusy)
{
    struct Case {
        DynBuilder fn;
        uint8_t sub, sf;
    } cases[] = {{ASCvqldyngrp, 2, 0},       {ASCvqldyngrp_02_01, 2, 1}, {ASCvqldyngrp_02_02, 2, 2},
                 {ASCvqldyngrp_03_01, 3, 1}, {ASCvqldyngrp_03_02, 3, 2}};
    const bytes rec = pattern(112, 17);
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub) * 10 + k.sf);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        Reply busy = rep(0, 0x1D);
        Reply done = rep(0, 0);
        done.recs = {bytes{0xBE, 0xEF, 0x01}};
        e.script(kSysCall, 0x8155, k.sub, {busy, busy, done});
        unsigned char out[2] = {};
        EXPECT_EQ(k.fn(dev_.get(), &p_, rec.data(), r_.get(), out), 0);
        ASSERT_EQ(e.calls.size(), 3u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x8155);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, k.sf);
        EXPECT_EQ(e.calls[2].params, rec);
        EXPECT_EQ(out[0], 0xBE);
        EXPECT_EQ(out[1], 0xEF);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.extra_parms_length, 0u);
    }
    // Status 0x1D on every reply: exactly eleven calls, the last result kept.
    EngineProbe e;
    e.script(kSysCall, 0x8155, 2, {rep(-5, 0x1D)});
    unsigned char out[2];
    EXPECT_EQ(ASCvqldyngrp(dev_.get(), &p_, rec.data(), r_.get(), out), -5);
    EXPECT_EQ(e.calls.size(), 11u);
    // A status byte left in the reply by an earlier call is not this call's.
    EngineProbe f;
    f.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -16; };
    r_->order17_return_code = 0x1D;
    EXPECT_EQ(ASCvqldyngrp(dev_.get(), &p_, rec.data(), r_.get(), out), -16);
    EXPECT_EQ(f.calls.size(), 1u);
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCvqldyngrp(dev_.get(), &p_, rec.data(), r_.get(), out), -101);
    }
    EXPECT_EQ(ASCvqldyngrp(dev_.get(), &p_, nullptr, r_.get(), out), -12);
    EXPECT_EQ(f.calls.size(), 1u);
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(ReplGroupBuilders, ConsistencyGroupsInPlaceSlicesAndTheBlockRestored)
{
    struct Case {
        uint32_t count;
        bool large;
        std::vector<uint32_t> per_call;
        int fail_at; // call that fails (-1: none)
    } cases[] = {
        {1500, true, {1352, 148}, -1},
        {1500, false, {680, 680, 140}, -1},
        {1500, false, {680, 680}, 1},
        {0, true, {0}, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.count * 10 + k.large + 100 * (k.fail_at + 1));
        bytes blk = pattern(48 * size_t{k.count}, 3);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        request_records(p_, blk, k.count, k.large);
        if (k.count == 0) {
            p_.extra_parms_p = nullptr;
            p_.extra_parms_length = 0;
        }
        EngineProbe e;
        std::vector<Reply> script;
        for (size_t i = 0; i < k.per_call.size(); ++i)
            script.push_back(rep(static_cast<int>(i) == k.fail_at ? -5 : 0));
        e.script(kTm9200, 0x9251, 0x81, script);
        EXPECT_EQ(ASCvqlconsgrpquery_9251_81(nullptr, &p_, r_.get(), 0), k.fail_at >= 0 ? -5 : 0);
        ASSERT_EQ(e.calls.size(), k.per_call.size());
        size_t first = 0;
        for (size_t i = 0; i < k.per_call.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.per_call[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, 48 * k.per_call[i]);
            if (k.per_call[i] != 0) {
                EXPECT_EQ(bytes(e.calls[i].params.begin(), e.calls[i].params.begin() + 48),
                          converted(bytes(host.begin() + 48 * first, host.begin() + 48 * first + 48),
                                    {{0, 4}, {4, 4}}));
            }
            first += k.per_call[i];
        }
        EXPECT_EQ(blk, host);
        EXPECT_EQ(p_.entry_count, k.count);
        EXPECT_EQ(p_.extra_parms_p, k.count != 0 ? blk.data() : nullptr);
        EXPECT_EQ(p_.extra_parms_length, 48 * k.per_call.back());
    }
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(ReplGroupBuilders, StateTableCopyRoundedAndItsCountBounded)
{
    bytes blk = pattern(13, 40);
    const bytes host = blk;
    p_.entry_count = 1;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 13;
    EngineProbe e;
    EXPECT_EQ(ASCvqlstatetbl_9250_84(nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    bytes want = converted(host, {{0, 2}});
    want.resize(16, 0);
    EXPECT_EQ(e.calls[0].params, want);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x9250);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x84);
    EXPECT_EQ(blk, host);
    // More records named than the block holds; a block of 0 bytes.
    p_.entry_count = 3;
    EXPECT_EQ(ASCvqlstatetbl_9250_84(nullptr, &p_, r_.get(), 0), -112);
    p_.extra_parms_length = 0;
    EXPECT_EQ(ASCvqlstatetbl_9250_84(nullptr, &p_, r_.get(), 0), -9);
    EXPECT_EQ(e.calls.size(), 1u);

    // The unchanged ones: the caller's block as it is, a device required.
    struct Plain {
        Build4 fn;
        uint16_t code;
        uint8_t sub;
    } plain[] = {{ASCvqlstatetbl_9250_82, 0x9250, 0x82}, {ASCdvqldiscover_9254_90, 0x9254, 0x90}};
    for (const Plain &k : plain) {
        SCOPED_TRACE(int(k.sub));
        p_.extra_parms_length = 13;
        EngineProbe f;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(f.calls.size(), 1u);
        EXPECT_EQ(f.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(f.calls[0].where, &p_);
        EXPECT_EQ(f.calls[0].params, host);
        EXPECT_EQ(k.fn(nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(f.calls.size(), 1u);
    }
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(ReplGroupBuilders, ScanListChunksAndTheFirstWordOfEachReturnedRecord)
{
    bytes blk = pattern(32 * 3000, 8);
    const bytes host = blk;
    request_records(p_, blk, 3000, false);
    EngineProbe e;
    Reply back;
    back.recs = {pattern(32, 50), pattern(32, 90)};
    e.script(kTm9200, 0x9254, 0x82, {back});
    EXPECT_EQ(ASCrdcscans_9254_82(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t per[3] = {1021, 1021, 958};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(e.calls[i].p.entry_count, per[i]);
    EXPECT_EQ(bytes(e.calls[1].params.begin(), e.calls[1].params.begin() + 32),
              converted(bytes(host.begin() + 32 * 1021, host.begin() + 32 * 1022), run(0, 8, 4)));
    EXPECT_EQ(bytes(r_->data, r_->data + 32), converted(pattern(32, 50), {{0, 4}}));
    EXPECT_EQ(bytes(r_->data + 32, r_->data + 64), converted(pattern(32, 90), {{0, 4}}));
    EXPECT_EQ(blk, host);
    EXPECT_EQ(p_.entry_count, 3000u);
    EXPECT_EQ(p_.extra_parms_p, blk.data());

    // -8 ends the list like any failure; its records are left as received.
    EngineProbe f;
    Reply more = back;
    more.rc = -8;
    f.script(kTm9200, 0x9254, 0x82, {rep(0), more, rep(0)});
    std::memset(r_.get(), 0, sizeof *r_);
    EXPECT_EQ(ASCrdcscans_9254_82(dev_.get(), &p_, r_.get(), 0), -8);
    EXPECT_EQ(f.calls.size(), 2u);
    EXPECT_EQ(bytes(r_->data, r_->data + 32), pattern(32, 50));
}
#endif

} // namespace
