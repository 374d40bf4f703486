// Extent-protection session queries against the scripted engine: what each
// sends, which reply fields come back in host order and when, and the
// gathering of 0x014C records into the caller's external buffer.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;
using sactvtest::rep;

class ExtentQuery : public CmdTest {};

TEST_F(ExtentQuery, VectorSelectorAndIds)
{
    for (uint8_t first : {uint8_t{0x00}, uint8_t{0x02}}) {
        SCOPED_TRACE(int(first));
        unsigned char sel[8] = {first, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        std::memset(&p_, 0, sizeof p_);
        Rec vec(32);
        for (int i = 0; i < 16; ++i)
            vec.u16(2 * i, static_cast<uint16_t>(0x0100 + i));
        Reply a = rep(-20);
        a.recs = {vec};
        EngineProbe e;
        e.script(kSysCall, 0x0149, 0, {a});
        EXPECT_EQ(PSCfsmgccvec(dev_.get(), sel, &p_, r_.get()), -20);
        ASSERT_EQ(e.calls.size(), 1u);
        if (first == 0x02) {
            EXPECT_EQ(e.calls[0].params, bytes(sel, sel + 8));
        } else {
            EXPECT_TRUE(e.calls[0].params.empty());
        }
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(h16(r_->data + 2 * i), 0x0100 + i);
    }
}

TEST_F(ExtentQuery, DeviceBlocksSentConverted)
{
    const bytes blk = pattern(16);
    {
        EngineProbe e;
        EXPECT_EQ(PSCfsmcprtct(dev_.get(), blk.data(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x0171);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 0);
        EXPECT_EQ(e.calls[0].p.syscall_specific, 8u);
        EXPECT_EQ(e.calls[0].params, converted(bytes(blk.begin(), blk.begin() + 8), {{0, 2}, {4, 2}}));
    }
    {
        bytes b1 = blk;
        b1[2] = 0xAA;
        b1[3] = 0xBB;
        EngineProbe e;
        EXPECT_EQ(PSCfsmcprtct_1(dev_.get(), b1.data(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
        bytes want = converted(b1, {{0, 2}, {8, 2}});
        want[2] = want[3] = 0;
        EXPECT_EQ(e.calls[0].params, want);
        EXPECT_EQ(b1[2], 0xAA);
    }
}

TEST_F(ExtentQuery, CpndtBlockBySubOrderAndStride8)
{
    const bytes blk = pattern(8);
    struct Case {
        uint8_t sub;
        bool sent;
        Fields f;
    } cases[] = {{1, true, {{0, 4}}}, {2, true, {{0, 2}, {4, 4}}}, {3, false, {{0, 4}}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        std::memset(&p_, 0, sizeof p_);
        unsigned char mine[4];
        p_.sys_f6_sub_command = k.sub;
        p_.extra_parms_p = mine;
        Reply a = rep(0);
        a.recs = {pattern(8, 9), pattern(8, 40)};
        a.stride = 16; // ignored: the records lie 8 bytes apart
        EngineProbe e;
        e.script(kSysCall, 0x014C, k.sub, {a});
        EXPECT_EQ(PSCfsmcpndt(dev_.get(), blk.data(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_NE(e.calls[0].where, &p_);
        if (k.sent) {
            EXPECT_EQ(e.calls[0].params, converted(blk, {{0, 2}, {4, 2}}));
        } else {
            EXPECT_EQ(e.calls[0].p.extra_parms_p, mine); // the caller's own pointer goes as it is
        }
        EXPECT_EQ(p_.extra_parms_p, mine);
        EXPECT_EQ(p_.syscall_id, 0x014C);
        EXPECT_EQ(bytes(r_->data, r_->data + 8), converted(pattern(8, 9), k.f));
        EXPECT_EQ(bytes(r_->data + 8, r_->data + 16), converted(pattern(8, 40), k.f));
    }
}

TEST_F(ExtentQuery, SessionEntriesAsTheCountSays)
{
    Rec rec(24);
    rec.u16(0, 3).u32(4, 0x01020304);
    for (int i = 0; i < 8; ++i)
        rec.u16(8 + 2 * i, static_cast<uint16_t>(0x0A00 + i));
    Reply a = rep(0);
    a.recs = {rec};
    EngineProbe e;
    e.script(kComplex, 0x015E, 0, {a});
    EXPECT_EQ(PSCrdssndvs(dev_.get(), &p_, r_.get(), 1), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].verbose, 1);
    EXPECT_EQ(h16(r_->data), 3);
    EXPECT_EQ(h32(r_->data + 4), 0x01020304u);
    for (int i = 0; i < 4; ++i) {
        const uint16_t v = static_cast<uint16_t>(0x0A00 + i);
        EXPECT_EQ(h16(r_->data + 8 + 2 * i), i < 3 ? v : static_cast<uint16_t>((v >> 8) | (v << 8)));
    }
}

TEST_F(ExtentQuery, GetextConvertsEvenOnFailure)
{
    Reply a = rep(-20);
    a.recs = {Rec(4).u32(0, 0x00ABCDEF), Rec(4).u32(0, 7)};
    EngineProbe e;
    e.script(kComplex, 0x0148, 0, {a});
    EXPECT_EQ(PSCfsmgetext(dev_.get(), &p_, r_.get()), -20);
    EXPECT_EQ(h32(r_->data), 0x00ABCDEFu);
    EXPECT_EQ(h32(r_->data + 4), 7u);
}

// Chunks of eight 8-byte records.
Reply chunk(uint8_t seed)
{
    Reply a = rep(0);
    for (int i = 0; i < 8; ++i)
        a.recs.push_back(Rec(8).u16(0, static_cast<uint16_t>(seed * 16 + i)).u32(4, seed));
    return a;
}

TEST_F(ExtentQuery, GatherChunksIntoTheExternalBuffer)
{
    struct Case {
        uint32_t start, count, room;
        size_t calls;
        uint32_t bytes_stored, records;
        int rc;
    } cases[] = {
        {0, 2500, 1000, 3, 192, 24, 0},
        {3000, 2500, 1000, 0, 0, 0, 0},
        // 64 bytes, then 32 of the second chunk (whole records), none of
        // the third, which is still sent; the records stored are counted.
        {0, 2500, 100, 3, 96, 12, -8},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.room);
        bytes ext(k.room, 0xEE);
        std::memset(&p_, 0, sizeof p_);
        r_ = new_results();
        p_.use_ext_data_buff_f = 1;
        p_.start_entry = k.start;
        p_.entry_count = k.count;
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = k.room;
        EngineProbe e;
        e.script(kSysCall, 0x014C, 2, {chunk(1), chunk(2), chunk(3)});
        EXPECT_EQ(PSCfsmcpndt_all(dev_.get(), nullptr, &p_, r_.get()), k.rc);
        EXPECT_EQ(e.count(kDaemon), 1u);
        ASSERT_EQ(e.count(kSysCall), k.calls);
        for (size_t i = 0; i < k.calls; ++i) {
            const SentCall &c = e.calls[1 + i];
            EXPECT_EQ(c.p.start_entry, 1024 * i);
            EXPECT_EQ(c.p.entry_count, 1024u);
            EXPECT_EQ(c.p.sys_f6_sub_command, 2);
            EXPECT_EQ(c.p.use_ext_data_buff_f, 0);
            EXPECT_EQ(c.p.cache_override & 0x04, 0x04);
        }
        EXPECT_EQ(r_->ext_data_length, k.bytes_stored);
        EXPECT_EQ(r_->number_of_records, k.records);
        for (uint32_t i = 0; i * 8 < k.bytes_stored; ++i) {
            EXPECT_EQ(h16(ext.data() + 8 * i), (1 + i / 8) * 16 + i % 8);
            EXPECT_EQ(h32(ext.data() + 8 * i + 4), 1 + i / 8);
        }
        if (k.bytes_stored < k.room) {
            EXPECT_EQ(ext[k.bytes_stored], 0xEE);
        }
        EXPECT_EQ(p_.entry_count, 1024u);
    }
}

TEST_F(ExtentQuery, GatherDaemonFailureAndArguments)
{
    bytes ext(512);
    p_.use_ext_data_buff_f = 1;
    p_.entry_count = 2048;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 512;
    {
        // The daemon took it: its result, nothing sent here.
        EngineProbe e;
        e.daemon_answer = [](zub_syscall_parms *, zub_syscall_results *, int *result) {
            *result = -7;
            return 1;
        };
        EXPECT_EQ(PSCfsmcpndt_all(dev_.get(), nullptr, &p_, r_.get()), -7);
        EXPECT_EQ(e.count(kSysCall), 0u);
    }
    {
        // The second chunk fails: its reply in the caller's, the external
        // buffer kept.
        p_.entry_count = 2048;
        Reply bad = rep(-20, 0x33);
        EngineProbe e;
        e.script(kSysCall, 0x014C, 2, {chunk(1), bad});
        EXPECT_EQ(PSCfsmcpndt_all(dev_.get(), nullptr, &p_, r_.get()), -20);
        EXPECT_EQ(e.count(kSysCall), 2u);
        EXPECT_EQ(r_->order17_return_code, 0x33);
        EXPECT_EQ(r_->ext_data_buffer, ext.data());
        EXPECT_EQ(r_->ext_data_buffer_size, 512u);
    }
    {
        // A chunk claiming more records than its data area holds.
        p_.entry_count = 1024;
        Reply lie = chunk(1);
        lie.records = 9000;
        EngineProbe e;
        e.script(kSysCall, 0x014C, 2, {lie});
        EXPECT_EQ(PSCfsmcpndt_all(dev_.get(), nullptr, &p_, r_.get()), -109);
    }
    EngineProbe e;
    p_.use_ext_data_buff_f = 0;
    EXPECT_EQ(PSCfsmcpndt_all(dev_.get(), nullptr, &p_, r_.get()), -22);
    EXPECT_EQ(PSCfsmcpndt_all(nullptr, nullptr, &p_, r_.get()), -12);
    EXPECT_EQ(PSCfsmcprtct(dev_.get(), nullptr, &p_, r_.get()), -12);
    EXPECT_EQ(PSCfsmgccvec(dev_.get(), nullptr, &p_, r_.get()), -12);
    EXPECT_TRUE(e.calls.empty());
}

} // namespace
