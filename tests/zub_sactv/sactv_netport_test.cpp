// Network-port builders and the gige configuration record against the
// scripted engine: the policy copy in array order, the parameter word of
// _83, the list limits, reply records turned on success only, and the
// private request and reply of the 0x8159 pair.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "sactv_test_util.h"
#include "sweep_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using D = T_ZUB_DEVICE *;
using P = zub_syscall_parms *;
using R = zub_syscall_results *;
using Builder = int (*)(D, P, R, uint64_t);

class NetPort : public CmdTest {};

bytes bytes_of(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return bytes(b, b + n);
}

// A policy record in host order with one rule of one item, and the fields
// that travel big-endian: the fixed ones, the rule count at 108, the item
// count at 708 and the item's three values at 724, 728 and 732.
bytes host_policy()
{
    bytes b = pattern(768, 3);
    put32(b, 108, 1);
    put32(b, 708, 1);
    return b;
}
const Fields kPolicyWire = {{0, 4},   {4, 4},   {48, 2},  {96, 2},  {144, 2}, {146, 2}, {148, 4}, {152, 4},
                            {156, 4}, {416, 2}, {418, 2}, {420, 4}, {424, 4}, {428, 4}, {108, 4}, {708, 4},
                            {724, 4}, {728, 4}, {732, 4}};

TEST_F(NetPort, PolicyWritesSendAnArrayOrderCopyAndLeaveTheRecord)
{
    using PolicyFn = int (*)(D, P, const unsigned char *, R, uint64_t);
    const struct {
        PolicyFn fn;
        uint8_t sub;
    } cases[] = {{ASCipsecurity_9235_81, 0x81}, {ASCipsecurity_9235_82, 0x82}};
    for (const auto &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes policy = host_policy();
        const bytes host = policy;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = 5;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, policy.data(), r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kTm9200);
        EXPECT_EQ(c.ctx, 0x1111u); // the device's broker context
        EXPECT_EQ(c.p.syscall_id, 0x9235);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, 5);
        EXPECT_EQ(c.p.extra_parms_length, 768u);
        EXPECT_NE(c.p.extra_parms_p, policy.data());
        EXPECT_EQ(c.params, converted(host, kPolicyWire));
        EXPECT_EQ(bytes(c.params.begin() + 108, c.params.begin() + 112), (bytes{0, 0, 0, 1}));
        EXPECT_EQ(policy, host);
        // Round trip: the array's view turned back is the caller's record.
        bytes back = c.params;
        EXPECT_EQ(qrvZubEndianize_9235_policy(back.data(), 0, 768), 0);
        EXPECT_EQ(back, host);
    }
}

TEST_F(NetPort, PolicyWriteFailures)
{
    bytes policy = host_policy();
    {
        EngineProbe e;
        EXPECT_EQ(ASCipsecurity_9235_81(dev_.get(), &p_, nullptr, r_.get(), 0), -12);
        EXPECT_EQ(ASCipsecurity_9235_82(dev_.get(), nullptr, policy.data(), r_.get(), 0), -12);
        EXPECT_EQ(ASCipsecurity_9235_82(dev_.get(), &p_, policy.data(), nullptr, 0), -12);
        EXPECT_TRUE(e.calls.empty());
    }
    const std::vector<AllocCase> cases = {
        {"_81", 1, -101, [&] { return ASCipsecurity_9235_81(dev_.get(), &p_, policy.data(), r_.get(), 0); }},
        {"_82", 1, -101, [&] { return ASCipsecurity_9235_82(dev_.get(), &p_, policy.data(), r_.get(), 0); }},
    };
    expect_alloc_failures(cases, p_);
}

TEST_F(NetPort, SettingsSendSubFormatZeroAndTheValueAsAParameterWord)
{
    const struct {
        const char *label;
        std::function<int(D, P, R)> call;
        uint8_t sub;
        int sf;
    } cases[] = {
        {"_83", [](D d, P p, R r) { return ASCipsecurity_9235_83(d, p, 0x102, r, 0); }, 0x83, 0},
        {"_84", [](D d, P p, R r) { return ASCipsecurity_9235_84(d, p, r, 0); }, 0x84, 0},
        {"_85", [](D d, P p, R r) { return ASCipsecurity_9235_85(d, p, r, 0); }, 0x85, 0},
        {"_86", [](D d, P p, R r) { return ASCipsecurity_9235_86(d, p, r, 0); }, 0x86, 0},
        {"_87", [](D d, P p, R r) { return ASCipsecurity_9235_87(d, p, r, 0); }, 0x87, 0},
        {"_A1", [](D d, P p, R r) { return ASCcleartrrates_9235_A1(d, p, r, 0); }, 0xA1, 7},
        {"_A2", [](D d, P p, R r) { return ASCsetnetifspeedlimit_9235_A2(d, p, r, 0); }, 0xA2, 7},
    };
    unsigned char caller_block[16] = {9, 8, 7};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = 7;
        p_.extra_parms_p = caller_block;
        p_.extra_parms_length = 16;
        EngineProbe e;
        EXPECT_EQ(k.call(dev_.get(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x9235);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, k.sf);
        if (k.sub == 0x83) {
            EXPECT_EQ(c.p.extra_parms_length, 0u);
            EXPECT_EQ(c.p.extra_parms_p, nullptr);
            EXPECT_EQ(wire_words(c.p)[1], (std::array<uint8_t, 4>{0x00, 0x00, 0x01, 0x02}));
        } else {
            EXPECT_EQ(c.p.extra_parms_p, caller_block); // the request as the caller set it
            EXPECT_EQ(c.p.extra_parms_length, 16u);
        }
    }
}

TEST_F(NetPort, PingListsOfAtMost64EntriesAndTheirResults)
{
    bytes entries = pattern(65 * 64, 9);
    t_zub_ping_list list{entries.data(), 64, 0x22, 0x11};
    Reply ok = rep(0);
    ok.recs = {pattern(32, 1), pattern(32, 2), pattern(32, 3)};
    EngineProbe e;
    e.script(kTm9200, 0x9235, 0x23, {ok});
    EXPECT_EQ(ASCpingrequest_9235_23(dev_.get(), &p_, r_.get(), &list, 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x9235);
    EXPECT_EQ(c.p.sys_f6_sub_command, 0x23);
    EXPECT_EQ(c.p.entry_count, 64u);
    EXPECT_EQ(c.p.extra_parms_length, 4096u);
    EXPECT_EQ(c.params, bytes(entries.begin(), entries.begin() + 4096));
    EXPECT_EQ(c.p.sys_parm1, 0x11u);
    EXPECT_EQ(c.p.sys_parm2, 0x22u);
    const Fields six = run(0, 6, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes_of(r_->data + 32 * i, 32), converted(pattern(32, uint8_t(i + 1)), six)) << i;

    // Sixty-five entries: nothing written, nothing sent.
    list.entry_count = 65;
    std::memset(&p_, 0, sizeof p_);
    p_.entry_count = 3;
    const zub_syscall_parms before = p_;
    EXPECT_EQ(ASCpingrequest_9235_23(dev_.get(), &p_, r_.get(), &list, 0), -22);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(bytes_of(&p_, sizeof p_), bytes_of(&before, sizeof before));

    // A failed ping leaves the results as the array sent them.
    Reply bad = ok;
    bad.rc = -16;
    e.script(kTm9200, 0x9235, 0x23, {bad});
    list.entry_count = 1;
    EXPECT_EQ(ASCpingrequest_9235_23(dev_.get(), &p_, r_.get(), &list, 0), -16);
    EXPECT_EQ(bytes_of(r_->data, 32), pattern(32, 1));
    EXPECT_EQ(ASCpingrequest_9235_23(dev_.get(), &p_, r_.get(), nullptr, 0), -12);
}

TEST_F(NetPort, SegmentCounterListPointsAtEntriesOnlyWhenThereAreAny)
{
    bytes entries = pattern(3 * 64, 4);
    unsigned char earlier[8] = {};
    const struct {
        uint32_t count;
        uint32_t length;
        const unsigned char *sent_p;
    } cases[] = {{0, 0, earlier}, {3, 192, entries.data()}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.count);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 9;
        p_.extra_parms_p = earlier;
        p_.extra_parms_length = 8;
        t_zub_segment_list list{k.count, entries.data()};
        EngineProbe e;
        EXPECT_EQ(ASCclearsegmentcounters_9235_A0(dev_.get(), &p_, r_.get(), &list, 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0xA0);
        EXPECT_EQ(e.calls[0].p.entry_count, k.count);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, k.length);
        EXPECT_EQ(e.calls[0].p.extra_parms_p, k.sent_p);
        EXPECT_EQ(p_.extra_parms_p, k.sent_p);
    }
    EngineProbe e;
    EXPECT_EQ(ASCclearsegmentcounters_9235_A0(dev_.get(), &p_, r_.get(), nullptr, 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(NetPort, SpeedLimitAndCompressionRatioTurnTheirFirstRecordOnSuccessOnly)
{
    unsigned char block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i);
    const Fields ratios = {{16, 8}, {24, 8}, {32, 8}, {40, 8}};
    const struct {
        const char *label;
        std::function<int(D, P, R)> call;
        uint8_t sub;
        int rc;
        Fields f;
    } cases[] = {
        {"speed limit", [](D d, P p, R r) { return ASCsetnetifspeedlimit_9235_A2(d, p, r, 0); }, 0xA2, 0, {{0, 2}}},
        {"speed limit failed", [](D d, P p, R r) { return ASCsetnetifspeedlimit_9235_A2(d, p, r, 0); }, 0xA2, -16, {}},
        {"ratios", [&](D d, P p, R r) { return ASCresetnetcompratio_9235_A3(d, p, r, block, 0); }, 0xA3, 0, ratios},
        {"ratios more", [&](D d, P p, R r) { return ASCresetnetcompratio_9235_A3(d, p, r, block, 0); }, 0xA3, -8, {}},
        {"ratios failed", [&](D d, P p, R r) { return ASCresetnetcompratio_9235_A3(d, p, r, block, 0); }, 0xA3, -16,
         {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        std::memset(&p_, 0, sizeof p_);
        Reply a = rep(k.rc);
        a.recs = {pattern(48, 1), pattern(48, 2)};
        EngineProbe e;
        e.script(kTm9200, 0x9235, k.sub, {a});
        EXPECT_EQ(k.call(dev_.get(), &p_, r_.get()), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(bytes_of(r_->data, 48), converted(pattern(48, 1), k.f));
        EXPECT_EQ(bytes_of(r_->data + 48, 48), pattern(48, 2));
        if (k.sub == 0xA3) {
            EXPECT_EQ(e.calls[0].p.extra_parms_length, 16u);
            EXPECT_EQ(e.calls[0].params, bytes_of(block, 16));
        }
    }
}

TEST_F(NetPort, MissingDeviceIsTheBuildersOwnCheckBesideThePolicyWrites)
{
    bytes policy = host_policy();
    unsigned char block[16] = {};
    t_zub_ping_list ping{nullptr, 0, 0, 0};
    t_zub_segment_list seg{0, nullptr};
    const struct {
        const char *label;
        std::function<int(P, R)> call;
        bool reaches_engine;
    } cases[] = {
        {"_81", [&](P p, R r) { return ASCipsecurity_9235_81(nullptr, p, policy.data(), r, 0); }, true},
        {"_82", [&](P p, R r) { return ASCipsecurity_9235_82(nullptr, p, policy.data(), r, 0); }, true},
        {"_83", [](P p, R r) { return ASCipsecurity_9235_83(nullptr, p, 1, r, 0); }, true},
        {"gige 1", [](P p, R r) { return ASCgigecfg_1(nullptr, p, r); }, true},
        {"gige 2", [&](P p, R r) { return ASCgigecfg_2(nullptr, p, policy.data(), r); }, true},
        {"_84", [](P p, R r) { return ASCipsecurity_9235_84(nullptr, p, r, 0); }, false},
        {"_87", [](P p, R r) { return ASCipsecurity_9235_87(nullptr, p, r, 0); }, false},
        {"_23", [&](P p, R r) { return ASCpingrequest_9235_23(nullptr, p, r, &ping, 0); }, false},
        {"_A0", [&](P p, R r) { return ASCclearsegmentcounters_9235_A0(nullptr, p, r, &seg, 0); }, false},
        {"_A1", [](P p, R r) { return ASCcleartrrates_9235_A1(nullptr, p, r, 0); }, false},
        {"_A2", [](P p, R r) { return ASCsetnetifspeedlimit_9235_A2(nullptr, p, r, 0); }, false},
        {"_A3", [&](P p, R r) { return ASCresetnetcompratio_9235_A3(nullptr, p, r, block, 0); }, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        e.answer = [](int, P, R) { return -105; };
        const int rc = k.call(&p_, r_.get());
        EXPECT_EQ(e.calls.size(), k.reaches_engine ? 1u : 0u);
        EXPECT_EQ(rc, k.reaches_engine ? -105 : -12);
    }
}

// The gige record as the array sends it: 264:4 and 268:2 big-endian.
bytes gige_wire()
{
    Rec rec(272);
    for (size_t i = 0; i < 272; ++i)
        rec.u8(i, static_cast<uint8_t>(i * 5 + 1));
    rec.u32(264, 0x01020304).u16(268, 0x0506);
    return rec.data();
}

TEST_F(NetPort, GigeReadFillsTheCallersExternalBufferAndLeavesTheRequest)
{
    bytes ext(512, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 512;
    p_.use_ext_data_buff_f = 1;
    p_.syscall_id = 0x1234;
    p_.sys_f6_sub_command = 0x42;
    const zub_syscall_parms before = p_;
    Reply a = rep(0);
    a.recs = {gige_wire()};
    a.to_ext = true;
    EngineProbe e;
    e.script(kSysCall, 0x8159, 1, {a});
    EXPECT_EQ(ASCgigecfg_1(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.engine, kSysCall);
    EXPECT_NE(c.where, &p_);
    EXPECT_EQ(c.p.syscall_id, 0x8159);
    EXPECT_EQ(c.p.sys_f6_sub_command, 1);
    EXPECT_EQ(bytes_of(&p_, sizeof p_), bytes_of(&before, sizeof before));
    EXPECT_EQ(r_->ext_data_buffer, ext.data());
    EXPECT_EQ(r_->ext_data_length, 272u);
    EXPECT_EQ(r_->number_of_records, 1u);
    EXPECT_EQ(h32(ext.data() + 264), 0x01020304u);
    EXPECT_EQ(h16(ext.data() + 268), 0x0506u);
    const bytes wire = gige_wire();
    EXPECT_EQ(bytes(ext.begin(), ext.begin() + 264), bytes(wire.begin(), wire.begin() + 264));
    EXPECT_EQ(bytes(ext.begin() + 270, ext.begin() + 272), bytes(wire.begin() + 270, wire.end()));
    // All ext_data_buffer_size bytes of the private buffer come back.
    EXPECT_EQ(bytes(ext.begin() + 272, ext.end()), bytes(240, 0));
}

TEST_F(NetPort, GigeReadConvertsOnZeroOrMoreAndCopiesOnlyTheStatusAfterAFailure)
{
    const struct {
        int rc;
        bool copied;
    } cases[] = {{0, true}, {-8, true}, {-16, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.rc);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        std::memset(r_->data, 0x5A, 300);
        Reply a = rep(k.rc, 0x33);
        a.recs = {gige_wire()};
        EngineProbe e;
        e.script(kSysCall, 0x8159, 1, {a});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCgigecfg_1(dev_.get(), &p_, r_.get()), k.rc);
        EXPECT_EQ(r_->order17_return_code, 0x33);
        if (k.copied) {
            EXPECT_EQ(bytes_of(r_->data, 272), converted(gige_wire(), {{264, 4}, {268, 2}}));
            EXPECT_EQ(r_->number_of_records, 1u);
        } else {
            EXPECT_EQ(bytes_of(r_->data, 300), bytes(300, 0x5A));
            EXPECT_EQ(r_->number_of_records, 0u);
            EXPECT_TRUE(has(cap.text(), "ASCgigecfg_1 call to zelmSysCall failed with rc = -16")) << cap.text();
            EXPECT_TRUE(has(cap.text(), "order17 rc = 33")) << cap.text();
        }
    }
}

TEST_F(NetPort, GigeReadTouchesNoExternalBufferTooSmallForTheRecord)
{
    bytes ext(200, 0);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 200;
    p_.use_ext_data_buff_f = 1;
    const bytes wire = gige_wire();
    Reply a = rep(0);
    a.recs = {bytes(wire.begin(), wire.begin() + 200)};
    a.to_ext = true;
    EngineProbe e;
    e.script(kSysCall, 0x8159, 1, {a});
    EXPECT_EQ(ASCgigecfg_1(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(ext, bytes(wire.begin(), wire.begin() + 200));
}

TEST_F(NetPort, GigeWriteFailingWith95ChangesOnlyTheStatusByte)
{
    bytes record = pattern(272, 6);
    const bytes host = record;
    std::memset(r_->data, 0x77, 512);
    r_->number_of_records = 4;
    p_.sys_f6_sub_format = 3;
    const zub_syscall_parms before = p_;
    bytes reply_before = bytes_of(r_.get(), sizeof *r_);
    reply_before[offsetof(zub_syscall_results, order17_return_code)] = 0x95;
    Reply a = rep(-16, 0x95);
    a.recs = {pattern(64, 2)};
    EngineProbe e;
    e.script(kSysCall, 0x8159, 2, {a});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(ASCgigecfg_2(dev_.get(), &p_, record.data(), r_.get()), -16);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x8159);
    EXPECT_EQ(c.p.sys_f6_sub_command, 2);
    EXPECT_EQ(c.p.extra_parms_length, 272u);
    EXPECT_EQ(c.params, converted(host, {{264, 4}, {268, 2}}));
    EXPECT_EQ(record, host);
    EXPECT_EQ(bytes_of(&p_, sizeof p_), bytes_of(&before, sizeof before));
    EXPECT_EQ(bytes_of(r_.get(), sizeof *r_), reply_before);
    EXPECT_TRUE(has(cap.text(), "ASCgigecfg_2 call to zelmSysCall failed with rc = -16")) << cap.text();
    EXPECT_TRUE(has(cap.text(), "order17 rc = 95")) << cap.text();
    EXPECT_EQ(ASCgigecfg_2(dev_.get(), &p_, nullptr, r_.get()), -12);
}

TEST_F(NetPort, GigeAllocationFailuresSendNothing)
{
    bytes record = pattern(272);
    bytes ext(512);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 512;
    auto with_ext = [this] { p_.use_ext_data_buff_f = 1; };
    const std::vector<AllocCase> cases = {
        {"read, reply", 1, -101, [&] { return ASCgigecfg_1(dev_.get(), &p_, r_.get()); }},
        {"read, external buffer", 2, -101, [&] { with_ext(); return ASCgigecfg_1(dev_.get(), &p_, r_.get()); }},
        {"write, reply", 1, -101, [&] { return ASCgigecfg_2(dev_.get(), &p_, record.data(), r_.get()); }},
        {"write, record", 2, -101, [&] { return ASCgigecfg_2(dev_.get(), &p_, record.data(), r_.get()); }},
        {"write, record after the buffer", 3, -101,
         [&] { with_ext(); return ASCgigecfg_2(dev_.get(), &p_, record.data(), r_.get()); }},
    };
    expect_alloc_failures(cases, p_);
}

} // namespace
