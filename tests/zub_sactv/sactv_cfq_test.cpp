// Copy-feature queries (0x9262 sub-orders 0x01 to 0x0C) against the scripted
// engine: the caller's broker context sent as passed, no failure trace, the
// layouts chosen by sub-format and by result, and the single record of
// sub-order 0x01 with its 16-in-32 slots.
#include <string>
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_spass.h"

#if !ZUB_EARLIER_LEVEL // The copy-feature queries exist at the current level only.

namespace {

using namespace sactvtest;

using Fn4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// Ties a query to the sub-order it must send and to the name expected in its Leave trace line.
struct Query {
    Fn4 fn;
    uint8_t sub;
    const char *name;
};
const Query kQueries[] = {
    {PSCferlinbandth_9262_01, 0x01, "PSCferlinbandth_9262_01"}, {PSCferlinbandth_9262_02, 0x02, "PSCferlinbandth_9262_02"},
    {PSCferlinbandth_9262_03, 0x03, "PSCferlinbandth_9262_03"}, {PSCferlinbandth_9262_04, 0x04, "PSCferlinbandth_9262_04"},
    {PSCferlinbandth_9262_05, 0x05, "PSCferlinbandth_9262_05"}, {PSCferlinbandth_9262_06, 0x06, "PSCferlinbandth_9262_06"},
    {PSCferlinbandth_9262_07, 0x07, "PSCferlinbandth_9262_07"}, {PSCferlinbandth_9262_08, 0x08, "PSCferlinbandth_9262_08"},
    {PSCferlinbandth_9262_09, 0x09, "PSCferlinbandth_9262_09"}, {PSCferlinbandth_9262_0a, 0x0A, "PSCferlinbandth_9262_0a"},
    {PSCferlinbandth_9262_0b, 0x0B, "PSCferlinbandth_9262_0b"}, {PSCferlinbandth_9262_0c, 0x0C, "PSCferlinbandth_9262_0c"},
};

// Adds nothing to the base fixture; the tests use its device, request and reply.
class CopyFeatureQueries : public CmdTest {};

TEST_F(CopyFeatureQueries, CallersBrokerContextAndNoFailureTrace)
{
    for (const Query &q : kQueries) {
        SCOPED_TRACE(q.name);
        std::memset(&p_, 0, sizeof p_);
        // A nonzero format that must arrive at the engine unchanged, which shows that the builders
        // leave the caller's choice in place.
        p_.sys_f6_sub_format = 1;
        EngineProbe e;
        e.script(kTm9200, 0x9262, q.sub, {rep(-5, 0x33)});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(q.fn(dev_.get(), &p_, r_.get(), 0x2222), -5);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].ctx, 0x2222u); // not the device's 0x1111
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x9262);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, q.sub);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
        const std::string t = cap.text();
        // The result appears in the Leave line alone; the two checks below make sure that no
        // failure line and no order17 line goes with it.
        EXPECT_TRUE(has(t, std::string("Leave: ") + q.name + ", Return Value: -5")) << t;
        EXPECT_FALSE(has(t, "failed")) << t;
        EXPECT_FALSE(has(t, "order17")) << t;
        // The device is required here too, and the count of 1 below proves that the three refused
        // calls never reached the engine.
        EXPECT_EQ(q.fn(nullptr, &p_, r_.get(), 0x2222), -12);
        EXPECT_EQ(q.fn(dev_.get(), nullptr, r_.get(), 0x2222), -12);
        EXPECT_EQ(q.fn(dev_.get(), &p_, nullptr, 0x2222), -12);
        EXPECT_EQ(e.calls.size(), 1u);
    }
}

// Each case names the fields that must be turned for one sub-order, format and result. Sub-orders
// 2 to 5 are also converted with -8, while 6, 7, 8 and 0x0A are left as received then.
TEST_F(CopyFeatureQueries, RecordLayoutsBySubFormatAndResult)
{
    // run takes a start, a count and a width: run(48, 3, 2) stands for the 2-byte fields at 48, 50
    // and 52.
    Fields sf0_02 = Fields{{0, 4}} + run(4, 2, 2) + run(40, 2, 4) + run(48, 3, 2) + run(56, 5, 8) + run(168, 3, 8);
    // Sixteen 2-byte fields, 40 bytes apart, from 1216 to 1216 + 40 * 15 = 1816.
    for (int k = 0; k < 16; ++k)
        sf0_02.push_back({1216 + 40 * k, 2});
    const Fields head = run(0, 2, 4) + run(10, 2, 2);
    // The wide layout has 4 bytes at 4 and adds fields at 8 and 20, where the narrow one has 2
    // bytes at 4 and neither of the others. Sub-order 8 picks wide for formats 1 and 3, and 0x0C
    // uses it with format 5 as well.
    const Fields wide08 = Fields{{0, 2}, {4, 4}, {8, 8}, {20, 4}} + run(24, 2, 8);
    const Fields narrow08 = Fields{{0, 2}, {4, 2}} + run(24, 2, 8);
    struct Case {
        Fn4 fn;
        uint8_t sub, sf;
        int rc;
        Fields fields; // converted; empty: left as received
    } cases[] = {
        {PSCferlinbandth_9262_02, 2, 0, -8, sf0_02},
        {PSCferlinbandth_9262_02, 2, 1, 0, head},
        {PSCferlinbandth_9262_02, 2, 2, 0, {}},
        {PSCferlinbandth_9262_03, 3, 0, 0, head + run(48, 3, 8) + run(72, 2, 4) + Fields{{80, 2}}},
        {PSCferlinbandth_9262_03, 3, 1, -8, head + run(48, 4, 8) + Fields{{80, 4}, {84, 2}}},
        {PSCferlinbandth_9262_03, 3, 7, 0, {}},
        {PSCferlinbandth_9262_04, 4, 9, 0, Fields{{0, 4}, {8, 2}}},
        {PSCferlinbandth_9262_05, 5, 0, -8, Fields{{0, 4}, {8, 2}}},
        {PSCferlinbandth_9262_06, 6, 0, 0, Fields{{0, 4}}},
        {PSCferlinbandth_9262_06, 6, 0, -8, {}},
        {PSCferlinbandth_9262_07, 7, 3, 0, Fields{{0, 4}}},
        {PSCferlinbandth_9262_07, 7, 3, -8, {}},
        {PSCferlinbandth_9262_08, 8, 0, 0, narrow08},
        {PSCferlinbandth_9262_08, 8, 2, 0, narrow08},
        {PSCferlinbandth_9262_08, 8, 1, 0, wide08},
        {PSCferlinbandth_9262_08, 8, 3, 0, wide08},
        {PSCferlinbandth_9262_08, 8, 4, 0, {}},
        {PSCferlinbandth_9262_08, 8, 1, -8, {}},
        {PSCferlinbandth_9262_09, 9, 0, 0, {}},
        {PSCferlinbandth_9262_0a, 0x0A, 0, 0, run(0, 3, 4) + Fields{{28, 4}}},
        {PSCferlinbandth_9262_0a, 0x0A, 0, -8, {}},
        {PSCferlinbandth_9262_0b, 0x0B, 0, 0, {}},
        {PSCferlinbandth_9262_0c, 0x0C, 5, -8, wide08},
    };
    const size_t size = 1824; // reaches the last field of sub-order 2, format 0 (1816)
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.sub) + " sf " + std::to_string(k.sf) + " rc " + std::to_string(k.rc));
        // Runs the case once with the records in data and once in the external buffer, since the
        // conversion has to follow the records.
        for (bool ext : {false, true}) {
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_format = k.sf;
            bytes buffer(2 * size, 0);
            if (ext) {
                p_.use_ext_data_buff_f = 1;
                r_->ext_data_buffer = buffer.data();
                r_->ext_data_buffer_size = static_cast<uint32_t>(buffer.size());
            }
            EngineProbe e;
            Reply a = rep(k.rc);
            // The two records have different patterns, so a second record that was skipped or
            // overwritten by the first cannot pass.
            a.recs = {pattern(size, 5), pattern(size, 77)};
            a.to_ext = ext;
            e.script(kTm9200, 0x9262, k.sub, {a});
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
            const uint8_t *area = ext ? buffer.data() : r_->data;
            EXPECT_EQ(bytes(area, area + size), converted(pattern(size, 5), k.fields));
            EXPECT_EQ(bytes(area + size, area + 2 * size), converted(pattern(size, 77), k.fields));
            // The buffer ends with this pass of the loop while the reply lives on in the fixture,
            // so the pointer must not stay behind.
            r_->ext_data_buffer = nullptr;
            r_->ext_data_buffer_size = 0;
        }
    }
}

TEST_F(CopyFeatureQueries, SingleRecordOfSubOrder1InData)
{
    // The last field decides the size: the tables start at 4392 and take 512 * 2 bytes, ending at
    // 5416.
    const size_t size = 5416;
    // Narrow slots are 2 bytes, so 1024 of them from 24 end at 2072, where the four trailing
    // fields start. With 4-byte slots the same four start at 24 + 4096 = 4120, as in tail2.
    Fields narrow = Fields{{12, 4}, {18, 2}} + run(24, 1024, 2) + run(2072, 4, 2);
    const Fields tail2 = run(4120, 4, 2);
    const Fields tables = run(4392, 512, 2);
    // Formats 0 and 1 use the narrow slots, 2 and 3 the 4-byte slots, and 5 stands for a format
    // without a layout, whose record must stay as received.
    for (int sf : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(sf);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<unsigned char>(sf);
        // An external buffer and a count of 0 change nothing: the record is in data.
        bytes ext(64, 0xEE);
        p_.use_ext_data_buff_f = 1;
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = 64;
        EngineProbe e;
        // Writes the record straight into data and reports 0 records and -8, so the builder must
        // convert without relying on the count, the external-buffer flag or a result of 0.
        e.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
            bytes rec = pattern(size, 9);
            // The second byte wraps after slot 203, where 0x34 + 203 is 0xFF, without a carry into
            // the first, so the slots run on with 0x1200.
            for (int i = 0; i < 1024 && sf >= 2; ++i) { // slots of 12 34+i 00 00
                rec[24 + 4 * i] = 0x12;
                rec[25 + 4 * i] = static_cast<uint8_t>(0x34 + i);
                rec[26 + 4 * i] = 0;
                rec[27 + 4 * i] = 0;
            }
            std::memcpy(r->data, rec.data(), size);
            r->number_of_records = 0;
            return -8;
        };
        EXPECT_EQ(PSCferlinbandth_9262_01(dev_.get(), &p_, r_.get(), 0), -8);
        EXPECT_EQ(ext, bytes(64, 0xEE));
        bytes want = pattern(size, 9);
        if (sf <= 1) {
            want = converted(want, narrow);
        } else if (sf <= 3) {
            // Both formats share the fields at 12 and 18 and the tail, but just format 3 also has
            // the tables turned.
            want = converted(want, Fields{{12, 4}, {18, 2}} + tail2 + (sf == 3 ? tables : Fields{}));
            for (int i = 0; i < 1024; ++i) {
                // A slot holds a 16-bit value in its first two bytes and becomes a 32-bit host
                // number: 12 34 00 00 must read as 0x1234. Turning all four bytes would give
                // 0x12340000 instead.
                const uint32_t v = 0x1200u | static_cast<uint8_t>(0x34 + i);
                std::memcpy(want.data() + 24 + 4 * i, &v, 4);
            }
        } else {
            // The engine's slots replaced the pattern, so the expected record gets the same raw
            // bytes, with no conversion.
            for (int i = 0; i < 1024 && sf >= 2; ++i) {
                want[24 + 4 * i] = 0x12;
                want[25 + 4 * i] = static_cast<uint8_t>(0x34 + i);
                want[26 + 4 * i] = 0;
                want[27 + 4 * i] = 0;
            }
        }
        EXPECT_EQ(bytes(r_->data, r_->data + size), want);
        // Detaches the external buffer before it goes out of scope at the end of this pass.
        r_->ext_data_buffer = nullptr;
        r_->ext_data_buffer_size = 0;
    }
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
