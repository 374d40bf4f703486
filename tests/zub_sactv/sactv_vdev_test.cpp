// Virtual-device and device-pair lists (0x9242) and the snapshot and mmf
// record queries (0x9242, 0x9240) against the scripted engine: the
// sub-order ranges, the slices by the large-transfer flag, the list going
// on past status 0x0F only, the caller's records left big-endian, and the
// record layouts chosen by sub-format.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

#if !ZUB_EARLIER_LEVEL // The 0x9242 device virtualisation commands exist at the current level only.

namespace {

using namespace sactvtest;

using Fn4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class VdevLists : public CmdTest {};

// count host-order records: value 2i+1 at 0 and 2i+2 at 4.
bytes host_records(size_t count)
{
    bytes b(count * 8);
    for (size_t i = 0; i < count; ++i) {
        put32(b, i * 8, static_cast<uint32_t>(2 * i + 1));
        put32(b, i * 8 + 4, static_cast<uint32_t>(2 * i + 2));
    }
    return b;
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

TEST_F(VdevLists, SubOrderRangesRefuseBeforeAnythingIsWritten)
{
    struct Case {
        Fn4 fn;
        uint8_t sub;
        bool accepted;
    } cases[] = {{ASCmultidevvirt_9242, 0xA0, false}, {ASCmultidevvirt_9242, 0xA1, true},
                 {ASCmultidevvirt_9242, 0xA7, true},  {ASCmultidevvirt_9242, 0xA8, false},
                 {ASCtfdevpairops_9242, 0x80, false}, {ASCtfdevpairops_9242, 0x81, true},
                 {ASCtfdevpairops_9242, 0x88, true},  {ASCtfdevpairops_9242, 0x89, false},
                 {ASCtfdevpairops_9242, 0xA1, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.sub;
        EngineProbe e;
        const int rc = k.fn(dev_.get(), &p_, r_.get(), 0x77);
        if (!k.accepted) {
            EXPECT_EQ(rc, -22);
            EXPECT_TRUE(e.calls.empty());
            EXPECT_EQ(p_.syscall_id, 0u);
            continue;
        }
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x9242);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(e.calls[0].ctx, 0x1111u); // the device's broker context
        // An empty list: one call with no records.
        EXPECT_EQ(e.calls[0].p.entry_count, 0u);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 0u);
    }
    EngineProbe e;
    p_.sys_f6_sub_command = 0x81;
    EXPECT_EQ(ASCtfdevpairops_9242(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(ASCtfdevpairops_9242(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(VdevLists, SlicesOfTheCallersBlockLeftBigEndian)
{
    struct Case {
        bool large;
        std::vector<uint32_t> per_call;
    } cases[] = {{false, {4084, 4084, 1832}}, {true, {8112, 1888}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.large);
        std::memset(&p_, 0, sizeof p_);
        bytes blk = host_records(10000);
        request_records(p_, blk, 10000, k.large);
        p_.extra_parms_length = 0; // the builder sets it from the count
        p_.sys_f6_sub_command = 0xA3;
        EngineProbe e;
        ASSERT_EQ(ASCmultidevvirt_9242(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.per_call.size());
        size_t sent = 0;
        for (size_t i = 0; i < e.calls.size(); ++i) {
            const SentCall &c = e.calls[i];
            EXPECT_EQ(c.p.entry_count, k.per_call[i]);
            EXPECT_EQ(c.p.extra_parms_length, k.per_call[i] * 8);
            EXPECT_EQ(c.p.extra_parms_p, blk.data() + sent * 8);
            EXPECT_EQ(be32(c.params.data()), 2 * sent + 1);
            EXPECT_EQ(be32(c.params.data() + 4), 2 * sent + 2);
            sent += k.per_call[i];
        }
        EXPECT_EQ(p_.extra_parms_p, blk.data());
        EXPECT_EQ(p_.entry_count, 10000u);
        EXPECT_EQ(p_.extra_parms_length, k.per_call.back() * 8);
        EXPECT_EQ(be32(blk.data() + 9999 * 8), 19999u);
        EXPECT_EQ(be32(blk.data() + 9999 * 8 + 4), 20000u);
    }
}

TEST_F(VdevLists, OnlyStatus0FLetsTheListGoOn)
{
    struct Case {
        uint8_t status;
        size_t calls;
        int rc;
    } cases[] = {{0x0F, 3, 0}, {0x0E, 2, -5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.status));
        std::memset(&p_, 0, sizeof p_);
        bytes blk = host_records(9000);
        request_records(p_, blk, 9000, false);
        p_.sys_f6_sub_command = 0x85;
        EngineProbe e;
        Reply bad = rep(-5, k.status);
        bad.recs = {Rec(8).u32(0, 0x01020304).u32(4, 0x0A0B0C0D)};
        e.script(kTm9200, 0x9242, 0x85, {rep(0), bad, rep(0)});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCtfdevpairops_9242(dev_.get(), &p_, r_.get(), 0), k.rc);
        EXPECT_EQ(e.calls.size(), k.calls);
        const std::string t = cap.text();
        EXPECT_TRUE(has(t, "ASCtfdevpairops_9242 call to syscall_9200_tm failed with rc = -5")) << t;
        EXPECT_TRUE(has(t, "order17 rc = " + std::string(k.status == 0x0F ? "f" : "e"))) << t;
        if (k.calls == 2) {
            // The failing call's error record, converted.
            EXPECT_EQ(h32(r_->data), 0x01020304u);
            EXPECT_EQ(h32(r_->data + 4), 0x0A0B0C0Du);
        }
    }
    // A 0x0F left in the reply by an earlier command does not carry a failure on.
    std::memset(&p_, 0, sizeof p_);
    bytes blk = host_records(9000);
    request_records(p_, blk, 9000, false);
    p_.sys_f6_sub_command = 0x85;
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -5; };
    r_->order17_return_code = 0x0F;
    EXPECT_EQ(ASCtfdevpairops_9242(dev_.get(), &p_, r_.get(), 0), -5);
    EXPECT_EQ(e.calls.size(), 1u);
}

class VdevQueries : public CmdTest {};

TEST_F(VdevQueries, RecordsConvertedByTheirSubFormat)
{
    const Fields snap = run(0, 2, 4) + Fields{{8, 2}, {16, 2}} + run(20, 5, 4);
    const Fields mmf01 = run(0, 3, 4) + Fields{{16, 2}} + run(20, 2, 4) + run(28, 2, 2) + Fields{{36, 4}};
    const Fields mmf02 = run(0, 2, 4) + run(16, 3, 4) + run(28, 2, 2) + Fields{{36, 4}};
    struct Case {
        Fn4 fn;
        uint16_t code;
        uint8_t sub, sf;
        Fields fields;
    } cases[] = {
        {PSCsnapquery_9242_01, 0x9242, 1, 0, {}},
        {PSCsnapquery_9242_01, 0x9242, 1, 1, snap + run(40, 2, 2) + Fields{{44, 4}}},
        {PSCsnapquery_9242_01, 0x9242, 1, 2, snap + run(40, 3, 4)},
        {PSCsnapquery_9242_01, 0x9242, 1, 3, {}},
        {PSCsnapsessionquery_9242_02, 0x9242, 2, 0, Fields{{4, 4}, {8, 2}, {10, 2}, {14, 2}}},
        {PSCsnapsessionquery_9242_02, 0x9242, 2, 1, Fields{{4, 4}, {8, 4}, {12, 2}, {14, 2}}},
        {PSCsnapsessionquery_9242_02, 0x9242, 2, 2, {}},
        {PSCmmfquery_9240_01, 0x9240, 1, 0, mmf01},
        {PSCmmfquery_9240_01, 0x9240, 1, 2, mmf01},
        {PSCmmfquery_9240_01, 0x9240, 1, 3, run(0, 3, 4) + Fields{{12, 2}} + run(16, 4, 4) + Fields{{32, 2}}},
        {PSCmmfquery_9240_01, 0x9240, 1, 4, {}},
        {PSCmmfquery_9240_02, 0x9240, 2, 1, mmf02},
        {PSCmmfquery_9240_02, 0x9240, 2, 3, run(0, 8, 4) + Fields{{32, 2}}},
    };
    for (const Case &k : cases) {
        for (int rc : {0, -8, -5}) {
            SCOPED_TRACE(std::to_string(k.code) + "/" + std::to_string(k.sub) + " sf " + std::to_string(k.sf) +
                         " rc " + std::to_string(rc));
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_format = k.sf;
            EngineProbe e;
            Reply a = rep(rc);
            a.recs = {pattern(52, 3), pattern(52, 90)};
            e.script(kTm9200, k.code, k.sub, {a});
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0x55), rc);
            ASSERT_EQ(e.calls.size(), 1u);
            EXPECT_EQ(e.calls[0].ctx, 0x1111u);
            EXPECT_EQ(p_.syscall_id, k.code);
            EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
            const bool conv = rc != -5;
            bytes want0 = conv ? converted(pattern(52, 3), k.fields) : pattern(52, 3);
            bytes want1 = conv ? converted(pattern(52, 90), k.fields) : pattern(52, 90);
            EXPECT_EQ(bytes(r_->data, r_->data + 52), want0);
            EXPECT_EQ(bytes(r_->data + 52, r_->data + 104), want1);
            const std::string t = cap.text();
            // The count line of 0x9240/1 whenever it converted, with or without a layout.
            EXPECT_EQ(has(t, "Syscall returned 2 records"), conv && k.fn == PSCmmfquery_9240_01) << t;
        }
    }
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
