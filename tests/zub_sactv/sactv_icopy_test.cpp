// Array-internal copy and mmf commands against the scripted engine: the
// copy block and mmf entries as the array receives them, the status byte of
// the track copy, the mmf list's chunks and its continue rule, and the mmf
// queries' conversions, -8 handling and microcode limits.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "sweep_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;
using sactvtest::rep;

class InternalCopy : public CmdTest {};

// n host-order mmf entries: 16-bit fields 0x1000+i and 0x2000+i, bytes
// 0xA0 and 0xB0, junk in the unread bytes 6 and 7.
bytes mmf_entries(size_t n)
{
    bytes b(n * 8);
    for (size_t i = 0; i < n; ++i) {
        sactvtest::put16(b, i * 8, static_cast<uint16_t>(0x1000 + i));
        sactvtest::put16(b, i * 8 + 2, static_cast<uint16_t>(0x2000 + i));
        b[i * 8 + 4] = 0xA0;
        b[i * 8 + 5] = 0xB0;
        b[i * 8 + 6] = 0xEE;
        b[i * 8 + 7] = 0xFF;
    }
    return b;
}

TEST_F(InternalCopy, CopyBlockSentThroughItsOwnRequestAndStatusAlwaysBack)
{
    // destination device 0x0123; tracks (cyl 0x0A0B, 0x11, 0x12), (0x0C0D,
    // 0x13, 0x14), (0x0E0F, 0x15, 0x16); last field 0.
    bytes blk(16, 0);
    sactvtest::put16(blk, 0, 0x0123);
    sactvtest::put16(blk, 2, 0x0A0B);
    blk[4] = 0x11, blk[5] = 0x12;
    sactvtest::put16(blk, 6, 0x0C0D);
    blk[8] = 0x13, blk[9] = 0x14;
    sactvtest::put16(blk, 10, 0x0E0F);
    blk[12] = 0x15, blk[13] = 0x16;
    const bytes wire = {0x01, 0x23, 0x0A, 0x0B, 0x11, 0x12, 0x0C, 0x0D,
                        0x13, 0x14, 0x0E, 0x0F, 0x15, 0x16, 0x00, 0x00};
    struct Case {
        int rc;
        uint8_t status;
    } cases[] = {{0, 0x00}, {-5, 0x3C}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rc);
        p_.sys_f6_sub_command = 7;
        p_.timeout = 33;
        const zub_syscall_parms before = p_;
        int passthru = 0;
        unsigned char status = 0xFF;
        EngineProbe e;
        e.script(kSysCall, 0x8120, 7, {rep(k.rc, k.status)});
        EXPECT_EQ(ASCqrvcopyc(dev_.get(), &passthru, &p_, blk.data(), &status, 0), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x8120);
        EXPECT_EQ(c.p.sys_f6_sub_command, 7);
        EXPECT_EQ(c.p.use_local_memory_f, 1);
        EXPECT_EQ(c.p.timeout, 33u);
        EXPECT_EQ(c.params, wire);
        EXPECT_EQ(c.second, &passthru);
        EXPECT_NE(c.where, &p_);
        EXPECT_EQ(status, k.status);
        EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
    }
}

TEST_F(InternalCopy, ExternalBufferFlagRefusals)
{
    // The copy and the list refuse any non-zero flag; the pair commands only 1.
    const bytes blk = pattern(16);
    const bytes host = mmf_entries(3);
    const t_zub_mmf_list list{3, host.data()};
    unsigned char status = 0;
    struct Case {
        const char *name;
        int8_t flag;
        int rc;
        std::function<int()> call;
    };
    for (int8_t flag : {int8_t{1}, int8_t{2}}) {
        const Case cases[] = {
            {"ASCqrvcopyc", flag, -22, [&] { return ASCqrvcopyc(dev_.get(), nullptr, &p_, blk.data(), &status, 0); }},
            {"ASCmmfmulsp", flag, -22, [&] { return ASCmmfmulsp(dev_.get(), &p_, &list, r_.get(), 0); }},
            {"ASCestmmfpr", flag, flag == 1 ? -22 : 0,
             [&] { return ASCestmmfpr(dev_.get(), nullptr, &p_, blk.data(), r_.get(), 0); }},
            {"ASCtermmfpr", flag, flag == 1 ? -22 : 0,
             [&] { return ASCtermmfpr(dev_.get(), nullptr, &p_, blk.data(), r_.get(), 0); }},
            {"ASCresmmfpr", flag, flag == 1 ? -22 : 0,
             [&] { return ASCresmmfpr(dev_.get(), nullptr, &p_, blk.data(), r_.get(), 0); }},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.name) + " flag " + std::to_string(flag));
            std::memset(&p_, 0, sizeof p_);
            p_.use_ext_data_buff_f = flag;
            EngineProbe e;
            EXPECT_EQ(k.call(), k.rc);
            EXPECT_EQ(e.calls.size(), k.rc == 0 ? 1u : 0u);
        }
    }
}

TEST_F(InternalCopy, PairBlocksAndRequestLeftBehind)
{
    const bytes blk = pattern(8);
    const bytes want = converted(blk, {{2, 2}, {4, 2}});
    using PairFn = int (*)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, const unsigned char *, zub_syscall_results *,
                           int);
    struct Case {
        const char *name;
        PairFn fn;
        uint16_t code;
    } cases[] = {{"est", ASCestmmfpr, 0x8125}, {"term", ASCtermmfpr, 0x8126}, {"res", ASCresmmfpr, 0x812D}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 9;
        p_.entry_count = 9;
        p_.sys_f6_sub_command = 4;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), nullptr, &p_, blk.data(), r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 4);
        EXPECT_EQ(e.calls[0].p.start_entry, 0u);
        EXPECT_EQ(e.calls[0].p.entry_count, 0u);
        EXPECT_EQ(e.calls[0].params, want);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.extra_parms_length, 8u);
        EXPECT_EQ(blk, pattern(8));
    }
}

TEST_F(InternalCopy, MmfListChunksAndTheirEntries)
{
    const size_t n = 10000;
    const bytes host = mmf_entries(n);
    const t_zub_mmf_list list{static_cast<uint16_t>(n), host.data()};
    p_.syscall_flags = ZUB_SYSC_LARGE_XFER; // the chunk stays 4084 whatever the flag
    p_.start_entry = 77;
    EngineProbe e;
    EXPECT_EQ(ASCmmfmulsp(dev_.get(), &p_, &list, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t counts[] = {4084, 4084, 1832};
    size_t first = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.calls[i].p.syscall_id, 0x813D);
        EXPECT_EQ(e.calls[i].p.start_entry, 0u);
        EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
        ASSERT_EQ(e.calls[i].params.size(), counts[i] * 8);
        for (size_t j : {size_t{0}, size_t{counts[i] - 1}}) {
            const uint16_t a = static_cast<uint16_t>(0x1000 + first + j), b = static_cast<uint16_t>(0x2000 + first + j);
            const bytes want = {uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b), 0xA0, 0xB0, 0, 0};
            EXPECT_EQ(bytes(e.calls[i].params.begin() + j * 8, e.calls[i].params.begin() + j * 8 + 8), want);
        }
        first += counts[i];
    }
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(p_.entry_count, 1832u);
    EXPECT_EQ(p_.extra_parms_length, 1832u * 8);
    EXPECT_EQ(host, mmf_entries(n));
}

TEST_F(InternalCopy, MmfListGoesOnOnlyPastStatus10)
{
    const bytes host = mmf_entries(10000);
    const t_zub_mmf_list list{10000, host.data()};
    Reply fail10 = rep(-20, 0x10), fail11 = rep(-20, 0x11), last = rep(-7);
    fail10.recs = {Rec(2).u16(0, 0x0102)};
    struct Case {
        const char *name;
        Reply second;
        size_t calls;
        int rc;
    } cases[] = {{"0x10 goes on", fail10, 3, -7}, {"0x11 stops", fail11, 2, -20}, {"positive stops", rep(3), 2, 3}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        e.script(kSysCall, 0x813D, 0, {rep(0), k.second, last});
        std::string text;
        const int rc = run_traced([&] { return ASCmmfmulsp(dev_.get(), &p_, &list, r_.get(), 0); }, &text);
        EXPECT_EQ(rc, k.rc);
        EXPECT_EQ(e.calls.size(), k.calls);
        if (k.rc == -20) {
            EXPECT_TRUE(has(text, "ASCmmfmulsp call to zelmSysCall failed with rc = -20  File:")) << text;
            EXPECT_TRUE(has(text, "order17 rc = 11 File:")) << text;
        }
    }
    // The 16-bit value at the start of data comes back in host order after
    // the failure that ends the list.
    Reply stop = fail11;
    stop.recs = {Rec(2).u16(0, 0x0102)};
    EngineProbe e;
    e.script(kSysCall, 0x813D, 0, {rep(0), stop});
    EXPECT_EQ(ASCmmfmulsp(dev_.get(), &p_, &list, r_.get(), 0), -20);
    EXPECT_EQ(h16(r_->data), 0x0102);
}

TEST_F(InternalCopy, MmfListStaleStatusAndEmptyList)
{
    const bytes host = mmf_entries(5000);
    const t_zub_mmf_list list{5000, host.data()};
    r_->order17_return_code = 0x10;
    {
        EngineProbe e;
        e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -105; };
        EXPECT_EQ(ASCmmfmulsp(dev_.get(), &p_, &list, r_.get(), 0), -105);
        EXPECT_EQ(e.calls.size(), 1u);
    }
    const t_zub_mmf_list empty{0, host.data()}, no_entries{4, nullptr};
    EngineProbe e;
    EXPECT_EQ(ASCmmfmulsp(dev_.get(), &p_, &empty, r_.get(), 0), -9);
    EXPECT_EQ(ASCmmfmulsp(dev_.get(), &p_, &no_entries, r_.get(), 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(InternalCopy, AllocationFailures)
{
    const bytes blk = pattern(16);
    const bytes host = mmf_entries(2);
    const t_zub_mmf_list list{2, host.data()};
    unsigned char status = 0;
    t_zub_query_select sel{};
    const AllocCase cases[] = {
        {"copy request", 1, -9, [&] { return ASCqrvcopyc(dev_.get(), nullptr, &p_, blk.data(), &status, 0); }},
        {"copy block", 2, -9, [&] { return ASCqrvcopyc(dev_.get(), nullptr, &p_, blk.data(), &status, 0); }},
        {"copy reply", 3, -9, [&] { return ASCqrvcopyc(dev_.get(), nullptr, &p_, blk.data(), &status, 0); }},
        {"mmf entries", 1, -9, [&] { return ASCmmfmulsp(dev_.get(), &p_, &list, r_.get(), 0); }},
        {"pair block", 1, -9, [&] { return ASCtermmfpr(dev_.get(), nullptr, &p_, blk.data(), r_.get(), 0); }},
        {"query_2 request", 1, -101, [&] { return PSCmmfquery_2(dev_.get(), &sel, r_.get(), nullptr); }},
    };
    expect_alloc_failures(cases, p_);
    // The texts of the track copy's failures.
    struct Text {
        long nth;
        const char *line;
    } texts[] = {{1, "calloc of syscall parms failed"}, {2, "calloc of copy req failed"},
                 {3, "calloc of syscall buffer failed"}};
    for (const Text &t : texts) {
        std::string text;
        run_traced(
            [&] {
                AllocFailsAt fail(t.nth);
                return ASCqrvcopyc(dev_.get(), nullptr, &p_, blk.data(), &status, 0);
            },
            &text);
        EXPECT_TRUE(has(text, t.line)) << text;
    }
    std::string text;
    run_traced(
        [&] {
            AllocFailsAt fail(1);
            return ASCresmmfpr(dev_.get(), nullptr, &p_, blk.data(), r_.get(), 0);
        },
        &text);
    EXPECT_TRUE(has(text, "calloc of ASCresmmfpr syscall buffer failed with errno = ")) << text;
}

// One 0x0145 record of 32 bytes, numbers big-endian at every offset a
// layout names.
Rec mmf_record()
{
    return Rec(32).u16(0, 0x0102).u16(2, 0x0304).u32(4, 0x05060708).u32(8, 0x090A0B0C).u16(12, 0x0D0E)
        .u16(14, 0x0F10).u32(16, 0x11121314).u32(20, 0x15161718).u32(24, 0x191A1B1C).u16(28, 0x1D1E);
}

TEST_F(InternalCopy, MmfQueriesConvertTheirFieldsAndMapMinus8)
{
    const bytes rec = mmf_record();
    const Fields one = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {14, 2}};
    const Fields two = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {12, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 2}};
    struct Case {
        const char *name;
        bool second_form;
        int engine_rc, rc;
    } cases[] = {{"query 0", false, 0, 0},   {"query -8", false, -8, 0}, {"query_2_int 0", true, 0, 0},
                 {"query_2_int -8", true, -8, -8}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        Reply a = rep(k.engine_rc);
        a.recs = {rec, rec};
        EngineProbe e;
        e.script(kComplex, 0x0145, 0, {a});
        const int rc = k.second_form ? PSCmmfquery_2_int(dev_.get(), &p_, r_.get(), 0)
                                     : PSCmmfquery(dev_.get(), nullptr, &p_, r_.get(), 0);
        EXPECT_EQ(rc, k.rc);
        const bytes want = converted(rec, k.second_form ? two : one);
        EXPECT_EQ(bytes(r_->data, r_->data + 32), want);
        EXPECT_EQ(bytes(r_->data + 32, r_->data + 64), want);
        EXPECT_EQ(p_.syscall_id, 0x0145);
    }
    // Failure traces: the classic query writes its two lines, the worker none.
    for (bool worker : {false, true}) {
        EngineProbe e;
        e.script(kComplex, 0x0145, 0, {rep(-5, 0x2A)});
        std::string text;
        const int rc = run_traced(
            [&] {
                return worker ? PSCmmfquery_2_int(dev_.get(), &p_, r_.get(), 0)
                              : PSCmmfquery(dev_.get(), nullptr, &p_, r_.get(), 0);
            },
            &text);
        EXPECT_EQ(rc, -5);
        EXPECT_EQ(has(text, "PSCmmfquery call to zelmComplexSysCall failed with rc = -5 File:"), !worker) << text;
        EXPECT_EQ(has(text, "order17 rc = 2a File:"), !worker) << text;
    }
}

TEST_F(InternalCopy, WrappedQueryBuildsItsOwnRequest)
{
    unsigned char ext[256];
    unsigned char hops[4] = {1, 2, 3, 4};
    const t_zub_query_select sel{0x100, 0x20, 0x66, 0x77, {}};
    struct Case {
        const char *name;
        bool options;
        uint32_t size;
        bool ext_used;
    } cases[] = {{"no options", false, 0, false}, {"buffer size 0", true, 0, false}, {"buffer", true, 256, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        t_zub_query_options o{};
        o.verbose = 0;
        o.disable_host_dev_lock_f = 1;
        o.socket_syscall_f = 2;
        o.remote_syscall_f = 3;
        o.vql_group_number = 4;
        o.vql_hop_list_length = 4;
        o.vql_hop_list_p = hops;
        o.ext_data_buffer = ext;
        o.ext_data_buffer_size = k.size;
        std::memset(r_.get(), 0, sizeof *r_);
        Reply a = rep(0);
        a.recs = {mmf_record()};
        a.to_ext = k.ext_used;
        EngineProbe e;
        e.script(kComplex, 0x0145, 0, {a});
        EXPECT_EQ(PSCmmfquery_2(dev_.get(), &sel, r_.get(), k.options ? &o : nullptr), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const zub_syscall_parms &q = e.calls[0].p;
        EXPECT_EQ(q.syscall_id, 0x0145);
        EXPECT_EQ(q.start_entry, 0x100u);
        EXPECT_EQ(q.entry_count, 0x20u);
        EXPECT_EQ(q.sys_parm_byte6, 0x66);
        EXPECT_EQ(q.sys_parm_byte7, 0x77);
        EXPECT_EQ(q.sys_f6_sub_command, 0);
        EXPECT_EQ(q.disable_host_dev_lock_f, k.options ? 1 : 0);
        EXPECT_EQ(q.vql_group_number, k.options ? 4 : 0);
        EXPECT_EQ(q.vql_hop_list_p, k.options ? hops : nullptr);
        EXPECT_EQ(q.use_ext_data_buff_f, k.ext_used ? 1 : 0);
        EXPECT_EQ(r_->ext_data_buffer, k.ext_used ? ext : nullptr);
        const unsigned char *at = k.ext_used ? ext : r_->data;
        EXPECT_EQ(h16(at + 28), 0x1D1E);
    }
    EngineProbe e;
    EXPECT_EQ(PSCmmfquery_2(dev_.get(), nullptr, r_.get(), nullptr), -12);
    EXPECT_EQ(PSCmmfquery_2(nullptr, &sel, r_.get(), nullptr), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(InternalCopy, VerifyLimitsByMicrocodeLevel)
{
    struct Case {
        int32_t ucode;
        uint32_t start, count;
        int rc;
    } cases[] = {
        {0x5567, 0x1000, 1, 0},  {0x5567, 0x1001, 1, -22}, {0x5568, 0x2000, 1, 0},
        {0x5670, 0x2000, 1, 0},  {0x5670, 0x2001, 1, -22}, {0x5671, 0x10000, 1, 0},
        {0x5671, 0x10001, 1, -22}, {0x7FFF5567, 0x1001, 1, -22}, {0x5874, 0, 2, -22}, {0x5874, 0, 0, -22},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.ucode << " " << k.start << " " << k.count);
        DevicePtr d = new_device("/dev/rdsk/c2t0d0s2", k.ucode);
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = k.start;
        p_.entry_count = k.count;
        Reply a = rep(-8);
        a.recs = {Rec(8).u32(0, 0x01020304).u32(4, 0x05060708)};
        EngineProbe e;
        e.script(kComplex, 0x0146, 0, {a});
        EXPECT_EQ(PSCmmfverify(d.get(), nullptr, &p_, r_.get(), 0), k.rc);
        EXPECT_EQ(e.calls.size(), k.rc == 0 ? 1u : 0u);
        if (k.rc == 0) {
            EXPECT_EQ(h32(r_->data), 0x01020304u);
            EXPECT_EQ(h32(r_->data + 4), 0x05060708u);
        }
    }
    std::string text;
    EXPECT_EQ(run_traced([&] { return PSCmmfverify(nullptr, nullptr, &p_, r_.get(), 0); }, &text), -12);
    EXPECT_FALSE(has(text, "Enter: PSCmmfverify")) << text;
}

} // namespace
