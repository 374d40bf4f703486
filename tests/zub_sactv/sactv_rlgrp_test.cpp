// Remote-link group commands against the scripted engine: the 0x8132
// blocks and request words of each form, its argument rules and output
// record, and the 0x8133 blocks per call, 512 records at a time, stopping
// at the first failing call.
#include <string>
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

bytes slice(const bytes &b, size_t from, size_t n) { return bytes(b.begin() + from, b.begin() + from + n); }

class RemoteLinkGroups : public CmdTest {};

TEST_F(RemoteLinkGroups, OldestFormListBlockRoundedAndRequestWords)
{
    const uint16_t entries[6] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
    zub_raenbcgr_parms pr{};
    pr.operation = 3;
    pr.entry_count = 3;
    pr.entries = const_cast<uint16_t *>(entries);
    unsigned char own[8] = {};
    p_.extra_parms_p = own;
    p_.extra_parms_length = 8;
    p_.sys_f6_sub_format = 7;
    p_.syscall_specific = 0x55;
    EngineProbe e;
    Reply a = rep(0, 0x31);
    a.recs = {bytes{0xAB, 0xCD, 0xEF}};
    e.script(kSysCall, 0x8132, 0, {a});
    zub_raenbcgr_output out{};
    EXPECT_EQ(ASCraenbcgr_2(dev_.get(), &p_, &pr, r_.get(), &out), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x8132);
    EXPECT_EQ(c.p.sys_f6_sub_format, 7);
    EXPECT_EQ(c.p.sys_parm_byte7, 3);
    EXPECT_EQ(c.p.syscall_specific, 0);
    EXPECT_EQ(c.params, (bytes{0, 3, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                               0x0B, 0x0C, 0, 0, 0, 0}));
    EXPECT_EQ(entries[0], 0x0102); // the caller's entries stay in host order
    EXPECT_EQ(p_.extra_parms_p, own);
    EXPECT_EQ(p_.extra_parms_length, 8u);
    EXPECT_EQ(p_.sys_parm_byte7, 3);
    EXPECT_EQ(out.status, 0x31);
    EXPECT_EQ(out.value, 0xABCD);
}

TEST_F(RemoteLinkGroups, OwnRequestCarriesOperandAndFlagBytes)
{
    zub_raenbcgr_parms pr{};
    pr.limit_value = 255;
    pr.operation = 2;
    pr.operand = 0x1234;
    pr.remote_syscall_f = 1;
    pr.socket_syscall_f = 1;
    pr.vql_group_number = 9;
    pr.disable_host_dev_lock_f = 1;
    EngineProbe e;
    Reply a = rep(-5, 0x2A);
    a.recs = {bytes{0x00, 0x07}};
    e.script(kSysCall, 0x8132, 0, {a});
    zub_raenbcgr_output out{};
    EXPECT_EQ(ASCraenbcgr(dev_.get(), &pr, &out, 3), -5);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_EQ(c.p.syscall_id, 0x8132);
    EXPECT_EQ(c.p.sys_f6_sub_format, 0);
    EXPECT_EQ(c.p.sys_parm_byte7, 2);
    EXPECT_EQ(c.p.syscall_specific, 0x1234);
    EXPECT_EQ(c.p.remote_syscall_f, 1);
    EXPECT_EQ(c.p.socket_syscall_f, 1);
    EXPECT_EQ(c.p.vql_group_number, 9);
    EXPECT_EQ(c.p.disable_host_dev_lock_f, 1);
    EXPECT_EQ(c.p.extra_parms_length, 0u);
    EXPECT_EQ(c.p.extra_parms_p, nullptr);
    EXPECT_EQ(c.verbose, 3);
    // Filled whatever the result.
    EXPECT_EQ(out.status, 0x2A);
    EXPECT_EQ(out.value, 7);
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCraenbcgr(dev_.get(), &pr, &out, 0), -101);
    }
    EXPECT_EQ(ASCraenbcgr(dev_.get(), nullptr, &out, 0), -12);
    EXPECT_EQ(ASCraenbcgr(dev_.get(), &pr, nullptr, 0), -12);
    EXPECT_EQ(e.calls.size(), 1u);
}

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(RemoteLinkGroups, ArgumentRulesSendNothing)
{
    const uint16_t two[2] = {1, 2};
    struct Case {
        const char *what;
        uint32_t limit, op, operand, count;
        int rc;
    } oldest[] = {
        {"operation 5", 0, 5, 1, 0, -22}, {"limit 256", 256, 0, 0, 0, -22}, {"operand 0", 0, 1, 0, 0, -22},
        {"no entries", 0, 4, 0, 0, -112},
    };
    EngineProbe e;
    zub_raenbcgr_output out{};
    for (const Case &k : oldest) {
        SCOPED_TRACE(k.what);
        zub_raenbcgr_parms pr{k.limit, k.op, k.operand, k.count, const_cast<uint16_t *>(two), 0, 0, 0, 0, 0};
        EXPECT_EQ(ASCraenbcgr_2(dev_.get(), &p_, &pr, r_.get(), &out), k.rc);
        EXPECT_EQ(ASCraenbcgr(dev_.get(), &pr, &out, 0), k.rc);
    }
    unsigned char recs[40] = {};
    zub_raenbcgr64_output o64{};
    zub_raenbcgr250_output o250{};
    zub_raenbcgr_group_parms g{0, 4, 1, recs, {}};
    EXPECT_EQ(ASCraenbcgr64(dev_.get(), &p_, &g, r_.get(), &o64), -22);
    EXPECT_EQ(ASCraenbcgr250(dev_.get(), &p_, &g, r_.get(), &o250), -22);
    g.operation = 5;
    g.record_count = 0;
    EXPECT_EQ(ASCraenbcgr64(dev_.get(), &p_, &g, r_.get(), &o64), -112);
    EXPECT_EQ(ASCraenbcgr250_3(dev_.get(), &p_, &g, r_.get(), &o250), -112);
    EXPECT_EQ(ASCraenbcgr64(dev_.get(), nullptr, &g, r_.get(), &o64), -12);
    EXPECT_TRUE(e.calls.empty());
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(RemoteLinkGroups, GroupFormsBlocksAndOutputs)
{
    const bytes recs = pattern(80, 4);
    zub_raenbcgr_group_parms g{};
    g.operation = 6;
    g.record_count = 2;
    g.records = const_cast<uint8_t *>(recs.data());
    for (int i = 0; i < 32; ++i)
        g.group_mask[i] = static_cast<unsigned char>(0xA0 + i);
    const bytes mask(g.group_mask, g.group_mask + 32);
    Reply a = rep(0, 0x11);
    a.recs = {pattern(40, 200)};
    {
        EngineProbe e;
        e.script(kSysCall, 0x8132, 0, {a});
        zub_raenbcgr64_output out{};
        EXPECT_EQ(ASCraenbcgr64(dev_.get(), &p_, &g, r_.get(), &out), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
        EXPECT_EQ(e.calls[0].p.sys_parm4, 6u);
        const bytes &s = e.calls[0].params;
        ASSERT_EQ(s.size(), 8u + 32);
        EXPECT_EQ(slice(s, 0, 8), (bytes{0, 2, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(slice(s, 8, 16), converted(slice(recs, 0, 16), {{0, 2}, {2, 2}}));
        EXPECT_EQ(slice(s, 24, 16), converted(slice(recs, 16, 16), {{0, 2}, {2, 2}}));
        EXPECT_EQ(p_.sys_parm4, 6u); // stays set
        EXPECT_EQ(out.status, 0x11);
        EXPECT_EQ(out.value, h64(converted(pattern(8, 200), {{0, 8}}).data()));
    }
    using G250 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const zub_raenbcgr_group_parms *,
                         zub_syscall_results *, zub_raenbcgr250_output *);
    struct Case {
        G250 fn;
        int sf;
        Fields f;
    } cases[] = {{ASCraenbcgr250, 2, {{0, 2}, {2, 2}}}, {ASCraenbcgr250_3, 3, {{0, 4}, {4, 4}}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sf);
        EngineProbe e;
        e.script(kSysCall, 0x8132, 0, {a});
        zub_raenbcgr250_output out{};
        EXPECT_EQ(k.fn(dev_.get(), &p_, &g, r_.get(), &out), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, k.sf);
        const bytes &s = e.calls[0].params;
        ASSERT_EQ(s.size(), 40u + 80);
        EXPECT_EQ(slice(s, 0, 8), (bytes{0, 2, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(slice(s, 8, 32), mask);
        EXPECT_EQ(slice(s, 40, 40), converted(slice(recs, 0, 40), k.f));
        EXPECT_EQ(slice(s, 80, 40), converted(slice(recs, 40, 40), k.f));
        EXPECT_EQ(out.status, 0x11);
        EXPECT_EQ(bytes(out.bytes, out.bytes + 32), pattern(32, 200));
    }
    EXPECT_EQ(recs, pattern(80, 4));
}
#endif

// The caller's 250-group block: 48-byte header (count at 2, value at 40), 40-byte records.
[[maybe_unused]] bytes block250(uint32_t count)
{
    bytes b = pattern(48 + 40 * size_t{count}, 9);
    put16(b, 2, static_cast<uint16_t>(count));
    put16(b, 40, 0x1357);
    return b;
}

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(RemoteLinkGroups, SuspendInCallsOf512WithTheHeaderPerCall)
{
    const bytes blk = block250(1200);
    EngineProbe e;
    EXPECT_EQ(ASCrasusres250(dev_.get(), &p_, blk.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t per[3] = {512, 512, 176};
    size_t first = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SentCall &c = e.calls[i];
        EXPECT_EQ(c.p.syscall_id, 0x8133);
        EXPECT_EQ(c.p.sys_f6_sub_format, 2);
        EXPECT_EQ(c.p.start_entry, 0u);
        EXPECT_EQ(c.p.entry_count, 0u);
        ASSERT_EQ(c.params.size(), 48 + 40 * size_t{per[i]});
        EXPECT_EQ(c.params[2], per[i] >> 8);
        EXPECT_EQ(c.params[3], per[i] & 0xFF);
        EXPECT_EQ(slice(c.params, 4, 36), slice(blk, 4, 36));
        EXPECT_EQ(c.params[40], 0x13);
        EXPECT_EQ(c.params[41], 0x57);
        EXPECT_EQ(slice(c.params, 48, 40), converted(slice(blk, 48 + 40 * first, 40), {{0, 2}, {2, 2}}));
        first += per[i];
    }
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(p_.extra_parms_length, 0u);

    // A failure in the second call ends the list with its result, traced or not.
    for (uint64_t mask : {uint64_t{0}, uint64_t{ZUB_DBG_ALL}}) {
        SCOPED_TRACE(mask);
        EngineProbe f;
        f.script(kSysCall, 0x8133, 0, {rep(0), rep(-5, 0x44), rep(0)});
        std::string text;
        {
            Capture cap(mask);
            EXPECT_EQ(ASCrasusres250(dev_.get(), &p_, blk.data(), r_.get()), -5);
            text = cap.text();
        }
        EXPECT_EQ(f.calls.size(), 2u);
        EXPECT_EQ(has(text, "order17 rc = 44"), mask != 0) << text;
    }
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(RemoteLinkGroups, SuspendBlockLayoutsByForm)
{
    EngineProbe e;
    // 64-group form, type 1, 5 records: 24 + 20 + 4 zero bytes.
    bytes b64 = pattern(8216, 2);
    b64[0] = 1;
    put16(b64, 2, 5);
    put16(b64, 16, 0x2468);
    ASSERT_EQ(ASCrasusres64(dev_.get(), &p_, b64.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const bytes &s = e.calls[0].params;
    ASSERT_EQ(s.size(), 48u);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(slice(s, 2, 2), (bytes{0, 5}));
    EXPECT_EQ(slice(s, 16, 2), (bytes{0x24, 0x68}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(slice(s, 24 + 4 * i, 4), converted(slice(b64, 24 + 4 * i, 4), {{0, 2}, {2, 2}}));
    EXPECT_EQ(slice(s, 44, 4), bytes(4, 0));

    // 64-group form, type 3: 16-byte records.
    b64[0] = 3;
    put16(b64, 2, 2);
    ASSERT_EQ(ASCrasusres64(dev_.get(), &p_, b64.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].params.size(), 24u + 32);
    EXPECT_EQ(slice(e.calls[1].params, 40, 16), converted(slice(b64, 40, 16), {{0, 2}, {2, 2}}));

    // Wide header, count 0: one 48-byte block.
    bytes w = pattern(52, 30);
    w[0] = 0x0A;
    w[1] = 0x0B;
    put32(w, 4, 0);
    put32(w, 44, 0x00ABCDEF);
    ASSERT_EQ(ASCrasusres250_3(dev_.get(), &p_, w.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    bytes want(48, 0);
    want[0] = 0x0A;
    want[1] = 0x0B;
    std::copy(w.begin() + 12, w.begin() + 44, want.begin() + 8);
    want[40] = 0xCD;
    want[41] = 0xEF;
    EXPECT_EQ(e.calls[2].params, want);
    EXPECT_EQ(e.calls[2].p.sys_f6_sub_format, 3);

    // 8-byte records of the fourth form; and its count of 0 refused.
    bytes w4 = pattern(52 + 16, 30);
    put32(w4, 4, 2);
    ASSERT_EQ(ASCrasusres250_4(dev_.get(), &p_, w4.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 4u);
    ASSERT_EQ(e.calls[3].params.size(), 48u + 16);
    EXPECT_EQ(slice(e.calls[3].params, 56, 8), converted(slice(w4, 60, 8), {{0, 4}, {4, 4}}));
    put32(w4, 4, 0);
    EXPECT_EQ(ASCrasusres250_4(dev_.get(), &p_, w4.data(), r_.get()), -22);

    // Refused before anything is sent: an external buffer, and more records
    // than the 64-group block holds.
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(ASCrasusres250(dev_.get(), &p_, w.data(), r_.get()), -22);
    EXPECT_EQ(ASCrasusres64(dev_.get(), &p_, b64.data(), r_.get()), -22);
    p_.use_ext_data_buff_f = 0;
    b64[0] = 3;
    put16(b64, 2, 513);
    EXPECT_EQ(ASCrasusres64(dev_.get(), &p_, b64.data(), r_.get()), -112);
    EXPECT_EQ(ASCrasusres64(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(e.calls.size(), 4u);
}
#endif

TEST_F(RemoteLinkGroups, OldestSuspendBlockByType)
{
    struct Case {
        const char *what;
        uint8_t type;
        uint16_t count;
        size_t length;
        Fields f; // the fields of the entry area
        int rc;
    } cases[] = {
        {"type 3", 3, 2, 8 + 16, run(8, 8, 2), 0},
        {"type 1 odd", 1, 3, 8 + 12 + 4, run(8, 6, 2), 0},
        {"type 3 past the block", 3, 1025, 0, {}, -112},
        {"type 0 three values", 0, 3, 0, {}, -112},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bytes blk = pattern(8200, 6);
        blk[0] = k.type;
        put16(blk, 2, k.count);
        EngineProbe e;
        EXPECT_EQ(ASCrasusres(dev_.get(), "/dev/rdsk/x", &p_, blk.data(), r_.get(), 0), k.rc);
        if (k.rc != 0) {
            EXPECT_TRUE(e.calls.empty());
            continue;
        }
        ASSERT_EQ(e.calls.size(), 1u);
        const bytes &s = e.calls[0].params;
        ASSERT_EQ(s.size(), k.length);
        bytes want = converted(slice(blk, 0, k.length), Fields{{2, 2}, {4, 2}, {6, 2}} + k.f);
        EXPECT_EQ(s, want);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x8133);
    }

    // Type 0: two values in one word, first in its low byte; a mask bit for
    // each value up to 15.
    bytes blk(8200, 0);
    put16(blk, 2, 2);
    put16(blk, 4, 0x0001);
    put16(blk, 8, 3);
    put16(blk, 10, 20);
    EngineProbe e;
    EXPECT_EQ(ASCrasusres(dev_.get(), "/dev/rdsk/x", &p_, blk.data(), r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].params, (bytes{0, 0, 0, 2, 0x00, 0x09, 0, 0, 0x14, 0x03, 0, 0}));

    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(ASCrasusres(dev_.get(), "/dev/rdsk/x", &p_, blk.data(), r_.get(), 0), -22);
    p_.use_ext_data_buff_f = 0;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCrasusres(dev_.get(), "/dev/rdsk/x", &p_, blk.data(), r_.get(), 0), -9);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "calloc of rasusres block syscall buffer failed with errno = ")) << text;
    EXPECT_EQ(e.calls.size(), 1u);
}

} // namespace
