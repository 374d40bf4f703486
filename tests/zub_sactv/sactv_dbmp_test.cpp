// Differential-bitmap session commands against the scripted engine: the
// 16-bit parameter words on the wire and put back, padded copies and
// in-place blocks, the register and star chunks, and the bitmap replies
// turned to host order.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;
using sactvtest::rep;
using sactvtest::request_records;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
using W = std::array<uint8_t, 4>;

class DiffBitmap : public CmdTest {};

TEST_F(DiffBitmap, SixteenBitWordsOnTheWireAndPutBack)
{
    // The low 16 bits big-endian first, then the high 16 bits as the host
    // (little-endian) holds them.
    struct Case {
        const char *name;
        Builder fn;
        uint32_t p1, p2, p6;
        W w1, w2, w6;
    } cases[] = {
        {"85", ASCsddfcancel_9243_85, 0, 0x1234, 0x00AB, {0, 0, 0, 0}, {0x12, 0x34, 0, 0}, {0x00, 0xAB, 0, 0}},
        {"85 high", ASCsddfcancel_9243_85, 0, 0xABCD1234, 0, {0, 0, 0, 0}, {0x12, 0x34, 0xCD, 0xAB}, {0, 0, 0, 0}},
        {"8C", ASCsddfcancel_9243_8C, 0x0102, 0x0304, 0x0506, {0x01, 0x02, 0, 0}, {0x03, 0x04, 0, 0},
         {0x00, 0x00, 0x05, 0x06}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_parm1 = k.p1;
        p_.sys_parm2 = k.p2;
        p_.sys_parm6 = k.p6;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const auto w = wire_words(e.calls[0].p);
        EXPECT_EQ(w[0], k.w1);
        EXPECT_EQ(w[1], k.w2);
        EXPECT_EQ(w[5], k.w6);
        EXPECT_EQ(p_.sys_parm1, k.p1);
        EXPECT_EQ(p_.sys_parm2, k.p2);
        EXPECT_EQ(p_.sys_parm6, k.p6);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x9243);
    }
}

TEST_F(DiffBitmap, WordBlocksPaddedOrInPlace)
{
    // 12 bytes: a padded copy, the caller's block and request untouched;
    // 16 bytes: converted where they lie and left big-endian.
    for (size_t len : {size_t{12}, size_t{16}}) {
        SCOPED_TRACE(len);
        bytes blk = pattern(len);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_parm4 = 0x77;
        p_.sys_f6_sub_command = 0x11;
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(len);
        EngineProbe e;
        EXPECT_EQ(ASCsddfsetbitmap_9243_84(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.sys_f6_sub_command, 0x84);
        bytes want = converted(host, run(0, static_cast<int>(len / 2), 2));
        if (len == 12) {
            want.resize(16, 0);
            EXPECT_NE(c.where, &p_);
            EXPECT_EQ(c.p.extra_parms_length, 16u);
            EXPECT_EQ(c.p.sys_parm5 & 0x2u, 0x2u);
            EXPECT_EQ(c.p.sys_parm4, 0u);
            EXPECT_EQ(blk, host);
            EXPECT_EQ(p_.syscall_id, 0);
            EXPECT_EQ(p_.sys_f6_sub_command, 0x11);
            EXPECT_EQ(p_.sys_parm4, 0x77u);
        } else {
            EXPECT_EQ(c.where, &p_);
            EXPECT_EQ(blk, want);
        }
        EXPECT_EQ(c.params, want);
    }
}

TEST_F(DiffBitmap, NoBlockBitSendsNone)
{
    bytes blk = pattern(16);
    p_.sys_parm5 = 0x1;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 16;
    EngineProbe e;
    EXPECT_EQ(ASCsddfresetbitmap_9243_83(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 0u);
    EXPECT_TRUE(e.calls[0].params.empty());
    EXPECT_EQ(p_.extra_parms_length, 0u);
}

TEST_F(DiffBitmap, RegisterChunks)
{
    struct Case {
        bool large;
        std::vector<uint32_t> counts, lengths;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // The earlier request's 16-bit length: 16382 entries (65528 bytes).
        {false, {8169, 8169, 44}, {32680, 32680, 176}},
        {true, {16224, 158}, {64896, 632}},
#else
        {false, {8169, 8169, 3662}, {32680, 32680, 14648}},
        {true, {16224, 3776}, {64896, 15104}},
#endif
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.large);
        const size_t n = ZUB_EARLIER_LEVEL ? 16382 : 20000;
        bytes blk = pattern(n * 4);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        request_records(p_, blk, n, k.large);
        p_.sys_parm4 = 9;
        EngineProbe e;
        Reply last = rep(0);
        last.recs = {Rec(8).u16(0, 0x0102).u32(4, 0x03040506)};
        e.script(kTm9200, 0x9243, 0x86, {rep(0), k.large ? last : rep(0), last});
        EXPECT_EQ(ASCsddfRegister_9243_86(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), k.counts.size());
        size_t first = 0;
        for (size_t i = 0; i < k.counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, k.counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.lengths[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_p, blk.data() + first * 4);
            EXPECT_EQ(e.calls[i].p.sys_parm4, 0u);
            first += k.counts[i];
        }
        EXPECT_EQ(blk, converted(host, run(0, static_cast<int>(n), 4)));
        EXPECT_EQ(p_.extra_parms_p, blk.data());
        EXPECT_EQ(p_.entry_count, n);
        EXPECT_EQ(p_.extra_parms_length, k.lengths.back());
        EXPECT_EQ(h16(r_->data), 0x0102);
        EXPECT_EQ(h32(r_->data + 4), 0x03040506u);
    }
}

TEST_F(DiffBitmap, RegisterOddListPaddedAndBounded)
{
    // Three entries in 12 bytes: one call of 16 bytes from a padded copy.
    bytes blk = pattern(12);
    const bytes host = blk;
    request_records(p_, blk, 3, false);
    {
        EngineProbe e;
        EXPECT_EQ(ASCsddfRegister_9243_86(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        bytes want = converted(host, run(0, 3, 4));
        want.resize(16, 0);
        EXPECT_EQ(e.calls[0].params, want);
        EXPECT_EQ(blk, host);
    }
    // More entries than the block holds: nothing sent.
    for (Builder fn : {ASCsddfRegister_9243_86, ASCsddfActivateStar_9243_87}) {
        bytes small = pattern(32);
        request_records(p_, small, 10, false);
        EngineProbe e;
        EXPECT_EQ(fn(dev_.get(), &p_, r_.get(), 0), -112);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(small, pattern(32));
    }
}

TEST_F(DiffBitmap, StarRecordChunks)
{
    struct Case {
        uint8_t sf;
        size_t size;
        Fields f;
        std::vector<uint32_t> lengths;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // The earlier request's 16-bit length holds 1300 records of either size.
        {2, 48, Fields{{0, 4}} + run(4, 16, 2), {39168, 23232}},
        {0, 40, run(0, 17, 2), {32640, 19360}},
        {5, 48, {}, {39168, 23232}},
#else
        {2, 48, Fields{{0, 4}} + run(4, 16, 2), {39168, 39168, 17664}},
        {0, 40, run(0, 17, 2), {32640, 32640, 14720}},
        {5, 48, {}, {39168, 39168, 17664}},
#endif
    };
    const std::vector<uint32_t> counts = ZUB_EARLIER_LEVEL ? std::vector<uint32_t>{816, 484}
                                                           : std::vector<uint32_t>{816, 816, 368};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sf));
        const size_t n = ZUB_EARLIER_LEVEL ? 1300 : 2000;
        bytes blk = pattern(n * k.size);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        request_records(p_, blk, n, true);
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        EXPECT_EQ(ASCsddfDeactStar_9243_88(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), counts.size());
        for (size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, k.lengths[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_p, blk.data() + i * 816 * k.size);
        }
        for (size_t i = 0; i < n; i += 333)
            EXPECT_EQ(bytes(blk.begin() + i * k.size, blk.begin() + (i + 1) * k.size),
                      converted(bytes(host.begin() + i * k.size, host.begin() + (i + 1) * k.size), k.f));
        EXPECT_EQ(p_.entry_count, n);
        EXPECT_EQ(p_.extra_parms_p, blk.data());
    }
}

TEST_F(DiffBitmap, StarFailureStopsTheList)
{
    const size_t n = ZUB_EARLIER_LEVEL ? 1300 : 2000; // the earlier length has 16 bits
    bytes blk = pattern(n * 48);
    request_records(p_, blk, n, false);
    p_.sys_f6_sub_format = 2;
    EngineProbe e;
    e.script(kTm9200, 0x9243, 0x87, {rep(0), rep(-20, 0x0F)});
    EXPECT_EQ(ASCsddfActivateStar_9243_87(dev_.get(), &p_, r_.get(), 0), -20);
    EXPECT_EQ(e.calls.size(), 2u);
}

TEST_F(DiffBitmap, BitmapRecordValuesAsTheCountSays)
{
    for (uint32_t count : {0u, 5u}) {
        SCOPED_TRACE(count);
        Rec rec(4080);
        rec.u16(0, 0x0A0B).u32(4, 1).u32(8, 2).u32(12, 3).u32(16, 4).u32(20, count);
        for (int i = 0; i < 2028; ++i)
            rec.u16(24 + 2 * i, static_cast<uint16_t>(0x0100 + i));
        Reply a = rep(0);
        a.recs = {rec};
        EngineProbe e;
        e.script(kTm9200, 0x9243, 0x8D, {a});
        EXPECT_EQ(ASCsddfrbmapclr_9243_8D(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_EQ(h16(r_->data), 0x0A0B);
        EXPECT_EQ(h32(r_->data + 16), 4u);
        EXPECT_EQ(h32(r_->data + 20), count);
        for (uint32_t i = 0; i < 8; ++i) {
            const uint16_t v = static_cast<uint16_t>(0x0100 + i);
            const uint16_t want = i < count ? v : static_cast<uint16_t>((v >> 8) | (v << 8));
            EXPECT_EQ(h16(r_->data + 24 + 2 * i), want) << i;
        }
    }
}

TEST_F(DiffBitmap, SubHeadersAlwaysValuesOnlyOnSuccess)
{
    for (int rc : {0, -20}) {
        SCOPED_TRACE(rc);
        Reply a = rep(rc);
        a.recs = {Rec(2).u16(0, 0x1122), Rec(2).u16(0, 0x3344)};
        a.sub_headers[0] = 0x01020304;
        a.sub_headers[3] = 0x05060708;
        EngineProbe e;
        e.script(kTm9200, 0x9243, 0x02, {a});
        EXPECT_EQ(PSCsddfrbmap_9243_02(dev_.get(), &p_, r_.get(), 0x99), rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].ctx, 0x99u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 0);
        // Host 0x01020304 is 04 03 02 01: reversed 01 02 03 04, first half
        // swapped 02 01 03 04; reserved2 08 07 06 05 -> 05 06 07 08 -> 06 05 08 07.
        unsigned char b[4];
        std::memcpy(b, &r_->sub_header1, 4);
        EXPECT_EQ(bytes(b, b + 4), (bytes{0x02, 0x01, 0x03, 0x04}));
        std::memcpy(b, &r_->sub_header_reserved2, 4);
        EXPECT_EQ(bytes(b, b + 4), (bytes{0x06, 0x05, 0x08, 0x07}));
        EXPECT_EQ(h16(r_->data), rc == 0 ? 0x1122 : 0x2211);
        EXPECT_EQ(h16(r_->data + 2), rc == 0 ? 0x3344 : 0x4433);
    }
}

TEST_F(DiffBitmap, OpenResultAlsoWithStatus0A)
{
    struct Case {
        int rc;
        uint8_t status;
        bool converted;
    } cases[] = {{0, 0, true}, {-20, 0x0A, true}, {-20, 0x0B, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.status));
        Reply a = rep(k.rc, k.status);
        a.recs = {Rec(8).u16(0, 0x0102).u32(4, 0x0A0B0C0D)};
        EngineProbe e;
        e.script(kTm9200, 0x9243, 0x81, {a});
        EXPECT_EQ(ASCsddfopen_9243_81(dev_.get(), &p_, r_.get(), 0), k.rc);
        EXPECT_EQ(h16(r_->data), k.converted ? 0x0102 : 0x0201);
        EXPECT_EQ(h32(r_->data + 4), k.converted ? 0x0A0B0C0Du : 0x0D0C0B0Au);
    }
}

TEST_F(DiffBitmap, FailureWordsAndBlockBackInHostOrder)
{
    bytes blk = pattern(16);
    const bytes host = blk;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 16;
    Reply a = rep(-20);
    a.recs = {Rec(8).u32(0, 0x11223344).u32(4, 0x55667788)};
    EngineProbe e;
    e.script(kTm9200, 0x9243, 0x8B, {a});
    EXPECT_EQ(ASCsddfresetsetbitmap_9243_8B(dev_.get(), &p_, r_.get(), 0), -20);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].params, converted(host, run(0, 4, 4)));
    EXPECT_EQ(blk, host);
    EXPECT_EQ(h32(r_->data), 0x11223344u);
    EXPECT_EQ(h32(r_->data + 4), 0x55667788u);
}

TEST_F(DiffBitmap, LabelsAndNullArguments)
{
    EngineProbe e;
    EXPECT_EQ(ASCsddfcancel_9243_85(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(PSCsddfrbmap_9243_01(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(ASCsddfopen_9243_81(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_TRUE(e.calls.empty());
    struct Case {
        Builder fn;
        const char *label;
    } cases[] = {
        {ASCsddfDeactStar_9243_88, "ASCsddfDeactivateStar_9243_88"},
        {ASCsddfActivateStar_9243_89, "ASCsddfActivateStarM_9243_89"},
        {ASCsddfDeactStar_9243_8A, "ASCsddfDeactivateStarM_9243_8A"},
        {ASCsddfcancel_9243_85, "ASCsddfcancel_9243_85"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        std::memset(&p_, 0, sizeof p_);
        const char *allowed[] = {k.label, nullptr};
        HookArmed hook(allowed);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        const char *others[] = {"other", nullptr};
        HookArmed none(others);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -114);
    }
}

} // namespace
