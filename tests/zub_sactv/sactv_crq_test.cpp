// Other classic replication queries against the scripted engine: the
// layouts by sub-order and sub-format, the count-driven run of 0x0147
// kept inside each record, the 16-bit walk of 0x014A and the records
// left as received.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_spass.h"

namespace {

using namespace sactvtest;

using Q3 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);

class ClassicQueries : public CmdTest {};

TEST_F(ClassicQueries, CuccsessConvertsEachCountRunOnce)
{
    // Two 16-byte records: counts 2 and 0.
    Rec a(16), b(16);
    a.u32(0, 2).u16(4, 0x0A0B).u16(6, 0x0102).u16(8, 0x0304).u16(10, 0x0506).u16(12, 0x0708);
    b.u32(0, 0).u16(4, 0x0C0D).u16(6, 0x1112).u16(8, 0x1314);
    EngineProbe e;
    Reply rp;
    rp.recs = {a, b};
    e.script(kComplex, 0x0147, 0, {rp});
    p_.use_ext_data_buff_f = 1; // the records are in the data area all the same
    unsigned char ext[64] = {};
    r_->ext_data_buffer = ext;
    r_->ext_data_buffer_size = sizeof ext;
    EXPECT_EQ(PSCcuccsess(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x0147);
    const uint8_t *d = r_->data;
    EXPECT_EQ(h32(d), 2u);
    EXPECT_EQ(h16(d + 4), 0x0A0B);
    EXPECT_EQ(h16(d + 6), 0x0102);
    EXPECT_EQ(h16(d + 8), 0x0304);
    EXPECT_EQ(bytes(d + 10, d + 16), bytes(a.data().begin() + 10, a.data().end())); // past the run
    EXPECT_EQ(h32(d + 16), 0u);
    EXPECT_EQ(h16(d + 20), 0x0C0D);
    EXPECT_EQ(bytes(d + 22, d + 32), bytes(b.data().begin() + 6, b.data().end()));
}

TEST_F(ClassicQueries, CuccsessCountsPastTheRecordStopAtIt)
{
    // A count of 1000 in an 12-byte record: three values fit; the second
    // record is not touched by the first one's run.
    Rec a(12), b(12);
    a.u32(0, 1000).u16(4, 1).u16(6, 0x0102).u16(8, 0x0304).u16(10, 0x0506);
    b.u32(0, 1).u16(4, 2).u16(6, 0x0708).u16(8, 0x090A);
    EngineProbe e;
    Reply rp;
    rp.recs = {a, b};
    e.script(kComplex, 0x0147, 0, {rp});
    EXPECT_EQ(PSCcuccsess(dev_.get(), &p_, r_.get()), 0);
    const uint8_t *d = r_->data;
    EXPECT_EQ(h32(d), 1000u);
    EXPECT_EQ(h16(d + 10), 0x0506);
    EXPECT_EQ(h32(d + 12), 1u);
    EXPECT_EQ(h16(d + 16), 2);
    EXPECT_EQ(h16(d + 18), 0x0708);
    EXPECT_EQ(d[20], 0x09); // beyond its count of 1: as received
    EXPECT_EQ(d[21], 0x0A);

    // A record count past the data area converts only the records inside it.
    std::memset(r_.get(), 0, sizeof *r_);
    Reply huge;
    huge.recs = {a};
    huge.records = 0x7FFFFFFF;
    huge.stride = 12;
    e.script(kComplex, 0x0147, 0, {huge});
    EXPECT_EQ(PSCcuccsess(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(h32(r_->data), 1000u);
}

TEST_F(ClassicQueries, LayoutsBySubOrderAndSubFormat)
{
    const Fields ccme2 = Fields{{4, 2}, {26, 2}, {36, 2}} + Fields{{8, 4}, {12, 4}, {16, 4}, {28, 4}, {32, 4}};
    struct Case {
        const char *name;
        Q3 fn;
        uint16_t code;
        uint8_t sub, sf;
        Fields f;
    } cases[] = {
        {"purg", PSCpurgquery, 0x018E, 3, 9, {{0, 4}, {4, 4}}},
        {"ccme 1", PSCccmecmquery, 0x0190, 1, 0, {{0, 4}, {4, 2}, {6, 2}}},
        {"ccme 2/1", PSCccmecmquery, 0x0190, 2, 1, ccme2 + Fields{{60, 4}}},
        {"ccme 2/2", PSCccmecmquery, 0x0190, 2, 2, ccme2},
        {"ccme 2/0", PSCccmecmquery, 0x0190, 2, 0, ccme2},
        {"ccme 3", PSCccmecmquery, 0x0190, 3, 1, {}},
        {"gettflock", PSCgettflock, 0x018C, 1, 1, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = k.sub;
        p_.sys_f6_sub_format = k.sf;
        for (int rc : {0, -8, -16}) {
            SCOPED_TRACE(rc);
            EngineProbe e;
            Reply a;
            a.rc = rc;
            a.recs = {pattern(64, 5), pattern(64, 77)};
            e.script(kComplex, k.code, k.sub, {a});
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get()), rc);
            ASSERT_EQ(e.calls.size(), 1u);
            EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
            EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
            EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, k.sf);
            const Fields used = rc == -16 ? Fields{} : k.f;
            EXPECT_EQ(bytes(r_->data, r_->data + 64), converted(pattern(64, 5), used));
            EXPECT_EQ(bytes(r_->data + 64, r_->data + 128), converted(pattern(64, 77), used));
        }
        EXPECT_EQ(k.fn(nullptr, &p_, r_.get()), -12);
        EXPECT_EQ(k.fn(dev_.get(), &p_, nullptr), -12);
    }
}

TEST_F(ClassicQueries, RsbstrctWalksSixteenBitCountsInTheExternalBuffer)
{
    const Fields sf0 = {{26, 2}, {32, 4}};
    const Fields sf5 = {{2, 2}, {16, 2}, {26, 2}, {4, 4}, {8, 4}, {12, 4}, {36, 4}};
    struct Case {
        uint8_t sf;
        Fields f;
    } cases[] = {{0, sf0}, {5, sf5}, {3, {}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sf));
        std::vector<uint8_t> ext(200, 0);
        std::memset(r_.get(), 0, sizeof *r_);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        p_.use_ext_data_buff_f = 1;
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        Reply a;
        a.to_ext = true;
        a.recs = {pattern(40, 1), pattern(40, 60), pattern(40, 120)};
        // Counts and stride above 16 bits: only their low halves are read.
        a.records = 0x10002;
        a.stride = 0x10028;
        e.script(kComplex, 0x014A, 0, {a});
        int passthru = 0;
        EXPECT_EQ(PSCrsbstrct(dev_.get(), &passthru, &p_, r_.get(), 1), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x014A);
        EXPECT_EQ(e.calls[0].second, &passthru);
        EXPECT_EQ(e.calls[0].verbose, 1);
        EXPECT_EQ(bytes(ext.begin(), ext.begin() + 40), converted(pattern(40, 1), k.f));
        EXPECT_EQ(bytes(ext.begin() + 40, ext.begin() + 80), converted(pattern(40, 60), k.f));
        EXPECT_EQ(bytes(ext.begin() + 80, ext.begin() + 120), pattern(40, 120));
    }
    EXPECT_NE(get_zub_session(0)->verbosity & 0x40, 0u);
}

TEST_F(ClassicQueries, GettflockLeavesTheReplyAsTheEngineFilledIt)
{
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        for (size_t i = 0; i < 256; ++i)
            r->data[i] = static_cast<unsigned char>(i);
        r->number_of_records = 8;
        r->bytes_per_record = 32;
        return 0;
    };
    EXPECT_EQ(PSCgettflock(dev_.get(), &p_, r_.get()), 0);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(r_->data[i], i);
}

} // namespace
