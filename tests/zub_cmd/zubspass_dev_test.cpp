// The 0x9205 and 0x9206 device queries: layouts by sub-format, the 16-bit
// count of the device-information query and its refusal of unknown
// sub-formats, first-record and raw queries, broker contexts, and the two
// status queries that send a device list and restore it.
#include <utility>
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;
// Checks the 0x9205 and 0x9206 queries against a scripted engine: which bytes of the answer are
// converted, which broker context is sent, and which requests are turned down before anything goes
// out. The conversion tests fill two or more records with distinct patterns, run the query and
// compare the whole records with converted(), so fields that must stay raw are covered as well.
// The status queries also take a device list in the request; their tests look at it during the
// engine call and again afterwards, because it has to come back unchanged.
const Fields kBlockA = Fields{{0, 4}, {4, 4}, {8, 4}, {14, 2}, {16, 2}, {34, 2}, {46, 2}, {64, 4}, {76, 4}} +
                       run(80, 4, 4);

class DevQueries : public CmdTest {};

TEST_F(DevQueries, DeviceInformationBySubFormat)
{
    const Fields sf0 = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {32, 2}};
    struct Row {
        int sf;
        int engine_rc;
        // Differs from engine_rc where the sub-format is unknown: at the current level 17 turns a
        // 0 into -22 and 255 turns a -8 into -22. An engine result of -16 is passed on as it is.
        int want_rc;
        Fields fields;
    } rows[] = {
#if ZUB_EARLIER_LEVEL
        // This level converts on a result of 0 only, with the layout of
        // sub-formats 0 to 3 whatever the sub-format, and never answers -22.
        {0, 0, 0, sf0},
        {3, -8, -8, {}},
        {4, 0, 0, sf0},
        {6, 0, 0, sf0},
        {7, 0, 0, sf0},
        {16, 0, 0, sf0},
        {17, 0, 0, sf0},
        {255, -8, -8, {}},
        {0, -16, -16, {}},
#else
        {0, 0, 0, sf0},
        {3, -8, -8, sf0},
        {4, 0, 0, sf0 + Fields{{64, 4}}},
        {6, 0, 0, {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {34, 2}, {46, 2}, {68, 4}}},
        {7, 0, 0, kBlockA},
        {13, 0, 0, kBlockA + Fields{{108, 4}}},
        {14, 0, 0, kBlockA + Fields{{104, 4}, {108, 4}}},
        {16, 0, 0, kBlockA + Fields{{102, 2}, {104, 4}, {108, 4}}},
        {17, 0, -22, {}},
        {255, -8, -22, {}},
        {0, -16, -16, {}},
#endif
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sf);
        EngineProbe e;
        // 112 bytes is the end of the longest layout, whose last field is the four bytes at 108.
        const bytes a = pattern(112), b = pattern(112, 9);
        e.script(kTm9200, 0x9205, 0x01, {Reply{row.engine_rc, 0, 0, -1, -1, 0, 0, {a, b}}});
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_format = static_cast<uint8_t>(row.sf);
        EXPECT_EQ(PSCidevinfo_9205_01(dev_.get(), &p_, r_.get(), 0x42), row.want_rc);
        // The engine is called in the refused rows too, so -22 is decided after the answer came,
        // and the data must then still be as sent.
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].ctx, 0x42u); /* the caller's broker context */
        EXPECT_EQ(bytes(r_->data, r_->data + 112), converted(a, row.fields));
        EXPECT_EQ(bytes(r_->data + 112, r_->data + 224), converted(b, row.fields));
    }
}

TEST_F(DevQueries, DeviceInformationCountsIn16Bits)
{
    EngineProbe e;
    std::vector<uint8_t> ext(2 * 34);
    const bytes a = pattern(34), b = pattern(34, 5);
    // The scripted reply carries no records, so the buffer is filled here as if the engine had
    // written it.
    std::copy(a.begin(), a.end(), ext.begin());
    std::copy(b.begin(), b.end(), ext.begin() + 34);
    // A walk that used the full count of 65537 would run far past the 68 bytes of the buffer; cut
    // to 16 bits, the count is 1 and the second record stays raw.
    e.script(kTm9200, 0x9205, 0x01, {Reply{0, 0, 0, 65537, 34, 0, 0, {}}});
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(PSCidevinfo_9205_01(dev_.get(), &p_, r_.get(), 0), 0);
    const Fields sf0 = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {32, 2}};
    EXPECT_EQ(bytes(ext.begin(), ext.begin() + 34), converted(a, sf0));
    EXPECT_EQ(bytes(ext.begin() + 34, ext.end()), b); /* 65537 & 0xFFFF = 1 */
}

TEST_F(DevQueries, LayoutsOfThe9205And9206Queries)
{
    using Fn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    struct Row {
        const char *what;
        Fn fn;
        uint16_t code;
        uint8_t sub;
        // Rows for sub-formats without a layout expect success with nothing converted, unlike the
        // device-information query, which refuses them at the current level.
        int sf;
        size_t size;
        Fields first, second; // fields of the first and the second record
    } rows[] = {
        {"metamap sf 0 first record only", PSCmetamap_9205_05, 0x9205, 0x05, 0, 20, {{0, 4}, {4, 4}}, {}},
        // The earlier level knows the sub-format 0 layouts only.
        {"metamap sf 3", PSCmetamap_9205_05, 0x9205, 0x05, 3, 20,
         by_level<Fields>({{0, 4}, {8, 4}, {12, 4}, {16, 4}}, {{0, 4}, {4, 4}}), {}},
        {"metamap sf 2 converts nothing", PSCmetamap_9205_05, 0x9205, 0x05, 2, 20,
         by_level<Fields>({}, {{0, 4}, {4, 4}}), {}},
        {"rvainfo sf 0", PSCrvainfo_9205_11, 0x9205, 0x11, 0, 20, {{0, 4}, {8, 4}, {18, 2}},
         {{0, 4}, {8, 4}, {18, 2}}},
        {"rvainfo sf 1 converts nothing", PSCrvainfo_9205_11, 0x9205, 0x11, 1, 20, {}, {}},
        {"raidmeminvlds sf 0", PSCraidmeminvlds_9205_0B, 0x9205, 0x0B, 0, 80, Fields{{0, 4}} + run(16, 16, 4),
         Fields{{0, 4}} + run(16, 16, 4)},
        {"raidmeminvlds sf 2", PSCraidmeminvlds_9205_0B, 0x9205, 0x0B, 2, 80,
         Fields{{0, 4}, {4, 4}, {10, 2}} + run(16, 16, 4), Fields{{0, 4}, {4, 4}, {10, 2}} + run(16, 16, 4)},
        {"raid5info sf 1", PSCraid5info_9205_03, 0x9205, 0x03, 1, 24,
         by_level<Fields>({{0, 4}, {4, 2}, {6, 2}, {8, 2}, {14, 2}, {22, 2}}, {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {14, 2}}),
         by_level<Fields>({{0, 4}, {4, 2}, {6, 2}, {8, 2}, {14, 2}, {22, 2}}, {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {14, 2}})},
        {"invalid devices", PSCinvalid_dev_9205_30, 0x9205, 0x30, 9, 26, run(0, 4, 4) + run(16, 5, 2),
         run(0, 4, 4) + run(16, 5, 2)},
        {"write protection sf 2 converts nothing", PSCsawriteprotinfo_9206_01, 0x9206, 0x01, 2, 4, {}, {}},
        {"paths 26 sf 2 converts nothing", PSCdvspaths_9206_26, 0x9206, 0x26, 2, 4, {}, {}},
        {"paths 26 sf 1", PSCdvspaths_9206_26, 0x9206, 0x26, 1, 4, {{0, 4}}, {{0, 4}}},
        {"paths 23 stay raw", PSCdvspaths_9206_23, 0x9206, 0x23, 0, 16, {}, {}},
        {"reservations 20", PSCdevres_9206_20, 0x9206, 0x20, 0, 28, {{0, 4}, {4, 4}, {16, 8}, {24, 2}, {26, 2}},
         {{0, 4}, {4, 4}, {16, 8}, {24, 2}, {26, 2}}},
        {"paths 27", PSCdvspaths_9206_27, 0x9206, 0x27, 0, 16, {{0, 4}, {4, 2}, {8, 8}}, {{0, 4}, {4, 2}, {8, 8}}},
        {"identity", PSCdevident_9206_02, 0x9206, 0x02, 0, 224,
         Fields{{0, 4}, {4, 4}, {20, 4}, {24, 4}} + run(48, 4, 4) + Fields{{70, 2}, {172, 4}, {180, 2}, {184, 2},
                                                                           {186, 2}, {188, 4}, {192, 4}} +
             run(200, 5, 4) + Fields{{220, 2}},
         Fields{{0, 4}, {4, 4}, {20, 4}, {24, 4}} + run(48, 4, 4) + Fields{{70, 2}, {172, 4}, {180, 2}, {184, 2},
                                                                           {186, 2}, {188, 4}, {192, 4}} +
             run(200, 5, 4) + Fields{{220, 2}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EngineProbe e;
        const bytes a = pattern(row.size), b = pattern(row.size, 3);
        e.script(kTm9200, row.code, row.sub, {Reply{0, 0, 0, -1, -1, 0, 0, {a, b}}});
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_format = static_cast<uint8_t>(row.sf);
        EXPECT_EQ(row.fn(dev_.get(), &p_, r_.get(), 0x42), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        // The 0x42 given by the caller is not what goes out: these queries send the device's own
        // broker context.
        EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
        EXPECT_EQ(bytes(r_->data, r_->data + row.size), converted(a, row.first));
        EXPECT_EQ(bytes(r_->data + row.size, r_->data + 2 * row.size), converted(b, row.second));
    }
}

// Two queries with the same signature treat the context differently: 02 forwards the argument, 03
// ignores it and sends the one stored in the device. The two values differ so that a mix-up shows.
TEST_F(DevQueries, InvalidTracksSendTheCallersBrokerContext)
{
    EngineProbe e;
    dev_->broker_context = 0x9999;
    EXPECT_EQ(PSCdvsinvld_9205_02(dev_.get(), &p_, r_.get(), 0x1234), 0);
    EXPECT_EQ(PSCraid5info_9205_03(dev_.get(), &p_, r_.get(), 0x1234), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].ctx, 0x1234u);
    EXPECT_EQ(e.calls[1].ctx, 0x9999u);
}

// ---- status queries ----

class StatusQueries : public CmdTest {
protected:
    // n entries of the 0x9206/0x05 list: {device, 0x0100 + i, 4 bytes}.
    bytes list05(int n)
    {
        bytes b(static_cast<size_t>(n) * 8);
        for (int i = 0; i < n; ++i) {
            uint16_t dev = static_cast<uint16_t>(0x0A10 + i), other = static_cast<uint16_t>(0x0100 + i);
            // Entries are written in host order, as a caller would have them; turning them
            // big-endian is the query's job.
            std::memcpy(&b[8 * i], &dev, 2);
            std::memcpy(&b[8 * i + 2], &other, 2);
            // A single byte that must reach the engine unswapped.
            b[8 * i + 4] = 0x56;
        }
        return b;
    }
};

// Bytes 10 and 11, and everything from 24 to the end of a 40-byte record, are not listed and so
// must stay as sent.
const Fields kStatusFields = {{0, 4}, {4, 4}, {8, 2}, {12, 4}, {16, 4}, {20, 4}};

TEST_F(StatusQueries, ListGoesBigEndianAndComesBackAsItWas)
{
    // The list has to be restored on a failed call as well, so the same checks run with a result
    // of -16.
    for (int engine_rc : {0, -16}) {
        SCOPED_TRACE(engine_rc);
        bytes list = list05(3);
        const bytes before = list;
        p_.extra_parms_p = list.data();
        p_.extra_parms_length = static_cast<uint32_t>(list.size());
        p_.entry_count = 3;
        p_.sys_f6_sub_format = 4;
        EngineProbe e;
        bytes seen;
        // The list is copied while the engine call is running. Once the query returns it is back
        // in host order, and looking at it then would no longer show what was sent.
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *) {
            seen.assign(p->extra_parms_p, p->extra_parms_p + p->extra_parms_length);
            return engine_rc;
        };
        EXPECT_EQ(PSCd0Status_9206_05(dev_.get(), &p_, r_.get()), engine_rc);
        ASSERT_EQ(e.calls.size(), 1u);
        // The caller's sub-format of 4 must not reach the engine; the list query sends 0.
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 0);
        EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
        EXPECT_EQ(get_be16(seen.data()), 0x0A10);
        EXPECT_EQ(get_be16(seen.data() + 2), 0x0100);
        // Offset 18 is the second field of the third entry (2 * 8 + 2), so the swap reached the
        // end of the list.
        EXPECT_EQ(get_be16(seen.data() + 18), 0x0102);
        EXPECT_EQ(seen[4], 0x56);
        EXPECT_EQ(list, before);
        EXPECT_EQ(p_.entry_count, 3u);
        // The request must point at the caller's list again, even if the query sent a different
        // block.
        EXPECT_EQ(p_.extra_parms_p, list.data());
    }
}

TEST_F(StatusQueries, ConvertsEntryCountRecordsAtFortyBytes)
{
    struct Row {
        int engine_rc;
        bool converts;
    } rows[] = {{0, true}, {-8, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.engine_rc);
        bytes list(128, 0);
        p_.extra_parms_p = list.data();
        // The fixed query accepts 128 bytes here, while the refusal table below expects -22 for
        // 120.
        p_.extra_parms_length = 128;
        p_.entry_count = 3;
        p_.start_entry = 9;
        EngineProbe e;
        std::vector<bytes> recs;
        // One record more than the entry count of 3. The fourth must stay raw, which shows where
        // the conversion stops.
        for (int i = 0; i < 4; ++i)
            recs.push_back(pattern(40, static_cast<uint8_t>(i * 50)));
        /* The reply's own count and stride say otherwise: they are not used. */
        e.script(kTm9200, 0x9206, 0x04, {Reply{row.engine_rc, 0, 0, 1, 16, 0, 0, recs}});
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(PSCd0Status_9206_04(dev_.get(), &p_, r_.get()), row.engine_rc);
        ASSERT_EQ(e.calls.size(), 1u);
        // The 9 set by the caller is replaced by 0 on the way out.
        EXPECT_EQ(e.calls[0].p.start_entry, 0u);
        for (int i = 0; i < 4; ++i) {
            const bool conv = row.converts && i < 3;
            EXPECT_EQ(bytes(r_->data + 40 * i, r_->data + 40 * i + 40), conv ? converted(recs[i], kStatusFields) : recs[i])
                << i;
        }
    }
}

TEST_F(StatusQueries, RefusedBeforeSending)
{
    struct Row {
        const char *what;
        bool fixed; // _04
        // In the -112 rows the count does not fit the block: 65 entries pass the 64 that 128 bytes
        // hold at two bytes each, and 3 list entries need 24 bytes where 16 are given. The list of
        // 1626 entries is long enough, so there the count itself is too high.
        uint32_t length, count;
        int ext;
        bool null_block;
        int want;
    } rows[] = {
        {"_04 length 120", true, 120, 2, 0, false, -22},
        {"_04 external buffer", true, 128, 2, 1, false, -22},
        {"_05 external buffer", false, 16, 2, 1, false, -22},
        {"_04 null block", true, 128, 2, 0, true, -12},
        {"_04 65 entries in 64", true, 128, 65, 0, false, -112},
        {"_05 3 entries in 16 bytes", false, 16, 3, 0, false, -112},
        {"_05 1626 records", false, 1626 * 8, 1626, 0, false, -112},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> block(row.length + 8, 0x01);
        const std::vector<uint8_t> before = block;
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = row.null_block ? nullptr : block.data();
        p_.extra_parms_length = row.length;
        p_.entry_count = row.count;
        p_.use_ext_data_buff_f = static_cast<int8_t>(row.ext);
        // A snapshot of the complete request. A refusal must leave every field as the caller set
        // it, so the checks have to come before any rewriting of the list or the request.
        const zub_syscall_parms req_before = p_;
        EngineProbe e;
        const int rc = row.fixed ? PSCd0Status_9206_04(dev_.get(), &p_, r_.get())
                                 : PSCd0Status_9206_05(dev_.get(), &p_, r_.get());
        EXPECT_EQ(rc, row.want);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(block, before);
        EXPECT_EQ(std::memcmp(&req_before, &p_, sizeof p_), 0);
    }
}

TEST_F(StatusQueries, AnyLengthSendsForTheListQueryAndNoDeviceIsSilent)
{
    bytes list = list05(2);
    // 21 is no multiple of the 8-byte entry size. The list query accepts it because the two
    // entries need just 16 bytes.
    list.resize(21);
    p_.extra_parms_p = list.data();
    p_.extra_parms_length = 21;
    p_.entry_count = 2;
    EngineProbe e;
    EXPECT_EQ(PSCd0Status_9206_05(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(e.calls.size(), 1u);
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        // Without a device both queries return -12 and write no trace, even with all trace classes
        // switched on.
        EXPECT_EQ(PSCd0Status_9206_04(nullptr, &p_, r_.get()), -12);
        EXPECT_EQ(PSCd0Status_9206_05(nullptr, &p_, r_.get()), -12);
        text = cap.text();
    }
    EXPECT_EQ(text, "");
    // Still the one call from the first half of the test: nothing was sent for the missing device.
    EXPECT_EQ(e.calls.size(), 1u);
}

} // namespace
