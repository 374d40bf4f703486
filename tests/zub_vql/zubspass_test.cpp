// The remote-replication report queries: which fields each one converts,
// by sub-order and sub-format, written from the record layouts.
#include "vql_test_util.h"

namespace {

using namespace vqltest;

// The expectations use a field type and a table of their own, so they do not depend on the library
// layouts they check.
struct F {
    int offset, width;
};

// The expected bytes are built from the size and the fields alone. A layout changed in the library
// has to be changed in its row here too, and a byte outside the listed fields must come back as
// sent.
struct Case {
    const char *what;
    int query;      // 0 PSCsysvqltb, 1 PSCrdvqlstt, 2.. PSCvqlstatetbl_9250_0(query - 1)
    // For queries 2 and up the function called fixes the sub-order, and run does not read this
    // value.
    int sub_order;  // PSCsysvqltb's argument; PSCrdvqlstt's request sub-order
    // Some layouts depend on it, which is why several sub-orders have more than one row.
    int sub_format; // the request's sys_f6_sub_format
    int size;       // record stride
    std::vector<F> fields;
    bool on_more = true; // the records are converted on -8 as on 0
};

// An empty field list is a claim as well: such records must come back byte for byte. In the first
// row bytes 12 to 15 are reversed as one 32-bit field, then 16 to 17 and 18 to 19 as two 16-bit
// fields.
const Case kCases[] = {
    {"0181/1 remote arrays", 0, 1, 0, 32, {{12, 4}, {16, 2}, {18, 2}}},
    {"0181/2 groups", 0, 2, 1, 8, {}},
    {"0181/3 sub-format 0", 0, 3, 0, 48, {{16, 2}}},
#if ZUB_EARLIER_LEVEL
    {"0181/3 sub-format 1", 0, 3, 1, 48, {{16, 2}}}, // one layout of sub-order 3 at this level
#else
    {"0181/3 sub-format 1", 0, 3, 1, 48, {{40, 2}}},
#endif
    {"0181/4", 0, 4, 0, 32, {}},
    {"0181/5", 0, 5, 0, 32, {{16, 2}}},
    {"0181/6", 0, 6, 0, 32, {{12, 4}, {22, 2}, {24, 4}}},
    {"0116/1", 1, 1, 0, 80, {{0, 2}, {16, 2}, {24, 2}, {32, 2}, {40, 2}}},
    {"0116/2", 1, 2, 0, 80, {}},
#if ZUB_EARLIER_LEVEL
    // This level converts the pair states on 0 only, always by the layout
    // of sub-formats 0 and 1.
    {"9250/01 sub-format 0", 2, 1, 0, 48, {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}}, false},
    {"9250/01 sub-format 1", 2, 1, 1, 48, {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}}, false},
    {"9250/01 sub-format 3", 2, 1, 3, 56, {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}}, false},
    {"9250/01 sub-format 6", 2, 1, 6, 56, {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}}, false},
#else
    {"9250/01 sub-format 0", 2, 1, 0, 48, {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}}},
    {"9250/01 sub-format 1", 2, 1, 1, 48, {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}}},
    {"9250/01 sub-format 3",
     2,
     1,
     3,
     56,
     {{0, 4}, {4, 4}, {8, 4}, {16, 4}, {20, 4}, {28, 4}, {36, 4}, {40, 4}, {48, 4}}},
    {"9250/01 sub-format 6", 2, 1, 6, 56, {}},
    {"9250/02",
     3,
     2,
     0,
     80,
     {{16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4},
      {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}, {72, 4}, {76, 4}}},
    {"9250/03", 4, 3, 0, 32, {{0, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}}},
    {"9250/04", 5, 4, 0, 32, {{0, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}}},
#endif
};

// The commands take their sub-order in three ways: through a pointer, from the request, or fixed
// by the function. The command's return code is passed on unchanged, so the test can compare it
// with the probe's.
int run(const Case &c, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r)
{
    uint16_t sub = static_cast<uint16_t>(c.sub_order);
    switch (c.query) {
    case 0:
        return PSCsysvqltb(dev, p, &sub, r);
    case 1:
        p->sys_f6_sub_command = static_cast<unsigned char>(c.sub_order);
        return PSCrdvqlstt(dev, nullptr, p, r, 0);
#if ZUB_EARLIER_LEVEL
    default:
        // The 0x9250 rows of this level all use query 2, so one call covers them.
        return PSCvqlstatetbl_9250_01(dev, p, r, 0);
#else
    case 2:
        return PSCvqlstatetbl_9250_01(dev, p, r, 0);
    case 3:
        return PSCvqlstatetbl_9250_02(dev, p, r, 0);
    case 4:
        return PSCvqlstatetbl_9250_03(dev, p, r, 0);
    // The value left over in the table is 5.
    default:
        return PSCvqlstatetbl_9250_04(dev, p, r, 0);
#endif
    }
}

TEST(ReportQueries, ConvertExactlyTheirFields)
{
    init_library();
    DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
    for (const Case &c : kCases) {
        // Success converts, -8 converts unless the row says otherwise, and a failure must leave
        // the bytes alone.
        for (int rc : {0, -8, -16}) {
            // Probe, reply and request are new for each return code, so bytes converted in one
            // round cannot pass for the result of the next.
            EngineProbe probe;
            auto r = new_results();
            zub_syscall_parms p{};
            p.sys_f6_sub_format = static_cast<unsigned char>(c.sub_format);
            // With three records a wrong stride shows up in the second or third even where the
            // first comes out right.
            const int n = 3;
            // The bytes grow by 7 from 1, so neighbours within a field differ and a missed or
            // doubled swap is visible. A 32-bit field at offset 0 is sent as 1, 8, 15, 22 and
            // expected as 22, 15, 8, 1.
            probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *res) {
                for (int i = 0; i < n * c.size; ++i)
                    res->data[i] = static_cast<unsigned char>(i * 7 + 1);
                res->number_of_records = n;
                res->bytes_per_record = static_cast<uint32_t>(c.size);
                return rc;
            };
            ASSERT_EQ(run(c, dev.get(), &p, r.get()), rc) << c.what;
            // The expected record: the sent bytes with each listed field reversed.
            for (int i = 0; i < n; ++i) {
                bytes want(static_cast<size_t>(c.size));
                // The sent bytes are computed again with the index counted across the whole area.
                // Record 1 of a 48-byte row starts with 48 * 7 + 1 = 337, which is stored as 81.
                for (int k = 0; k < c.size; ++k)
                    want[k] = static_cast<unsigned char>((i * c.size + k) * 7 + 1);
                if (rc == 0 || (rc == -8 && c.on_more))
                    for (const F &f : c.fields)
                        std::reverse(want.begin() + f.offset, want.begin() + f.offset + f.width);
                const unsigned char *got = r->data + i * c.size;
                EXPECT_EQ(bytes(got, got + c.size), want) << c.what << " rc " << rc << " record " << i;
            }
        }
    }
}

TEST(ReportQueries, ExternalBuffer)
{
    init_library();
    DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
    // PSCrdvqlstt and 0x9250/01 convert in the external buffer; PSCsysvqltb
    // always reads the data area.
    for (int q : {0, 1, 2}) {
        EngineProbe probe;
        auto r = new_results();
        std::vector<unsigned char> ext(160, 0);
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = 160;
        zub_syscall_parms p{};
        p.use_ext_data_buff_f = 1;
        // The same two marker bytes go to both areas, so the checks can tell which one was
        // converted. Offset 12 is marked too, because sub-order 1 of PSCsysvqltb has no field at
        // offset 0.
        probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *res) {
            ext[0] = 0x12;
            ext[1] = 0x34;
            res->data[0] = 0x12;
            res->data[1] = 0x34;
            res->data[12] = 0x12;
            res->data[13] = 0x34;
            res->number_of_records = 1;
            res->bytes_per_record = 80;
            return 0;
        };
        // run reads just the query and the sub-order from this row; the stride comes from the
        // probe's answer.
        const Case c{"", q, 1, 0, 80, {}};
        ASSERT_EQ(run(c, dev.get(), &p, r.get()), 0);
        if (q == 0) {
            EXPECT_EQ(ext[0], 0x12);
            // The bytes 0x12, 0x34, 0, 0 at offset 12 become 0, 0, 0x34, 0x12.
            EXPECT_EQ(r->data[12], 0x00); // 32 bits at 12 converted in data
            EXPECT_EQ(r->data[15], 0x12);
        } else if (q == 1) { // 16 bits at 0
            // A two-byte swap leaves bytes 2 and 3 alone, which tells this layout from the
            // four-byte one below.
            EXPECT_EQ(bytes(ext.begin(), ext.begin() + 4), (bytes{0x34, 0x12, 0, 0}));
            EXPECT_EQ(r->data[0], 0x12);
        } else { // 32 bits at 0
            EXPECT_EQ(bytes(ext.begin(), ext.begin() + 4), (bytes{0, 0, 0x34, 0x12}));
            EXPECT_EQ(r->data[0], 0x12);
        }
    }
}

} // namespace

namespace {

using namespace vqltest;

#if !ZUB_EARLIER_LEVEL
// A transfer of `n` 32-byte link records; record i has group base + i / 5
// at byte 17 and its index, big-endian, in the 64-bit field at 0.
void link_transfer(zub_syscall_results *r, uint32_t n, uint32_t base_index)
{
    // Links come five to a group, numbered from 1. With base 0 and 12 records, indexes 0 to 4 are
    // group 1, 5 to 9 are group 2, and 10 and 11 are group 3, which the end of the transfer cuts
    // short.
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char *rec = r->data + i * 32;
        std::memset(rec, 0, 32);
        // This is the low half of the 64-bit field. The memset has cleared the high half, so the
        // index reads back correctly once all eight bytes are reversed.
        simcore::put_be32(rec + 4, base_index + i);
        rec[17] = static_cast<unsigned char>(1 + (base_index + i) / 5);
    }
    r->number_of_records = n;
    r->bytes_per_record = 32;
}

TEST(ReportQueries, LinkInformationPaging)
{
    init_library();
    DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
    {
        // Without an external buffer: exactly the first transfer, converted.
        EngineProbe probe;
        probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            link_transfer(r, 12, 0);
            return -8;
        };
        zub_syscall_parms p{};
        // PSCsysvqltb_2 has no sub-order argument. It takes the value from the request and, as
        // checked below, also puts it in parameter byte 6.
        p.sys_f6_sub_command = 4;
        auto r = new_results();
        // The reply names a buffer but the request does not ask for it. Eight bytes cannot hold
        // even one 32-byte record, so writing there would overrun it.
        unsigned char keep[8];
        r->ext_data_buffer = keep;
        r->ext_data_buffer_size = sizeof keep;
        EXPECT_EQ(PSCsysvqltb_2(dev.get(), &p, r.get()), -8);
        // The -8 alone must not lead to a second call when there is no buffer to gather the
        // records in.
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].p.use_ext_data_buff_f, 0);
        EXPECT_EQ(p.syscall_id, 0x0181);
        EXPECT_EQ(p.sys_parm_byte6, 4);
        EXPECT_EQ(r->number_of_records, 12u);
        for (uint32_t i = 0; i < 12; ++i) {
            uint64_t v;
            std::memcpy(&v, r->data + i * 32, 8);
            EXPECT_EQ(v, i); // host order now
        }
        EXPECT_EQ(r->ext_data_buffer, keep);
    }
    {
        // A 1024-byte external buffer holds at most 32 records of 32 bytes,
        // however many transfers the array offers.
        EngineProbe probe;
        // A transfer has 12 records, but the next one starts 10 further on, at the beginning of
        // the group that was cut short. The second transfer therefore sends 10 and 11 again before
        // it goes on to 12.
        uint32_t next = 0;
        probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
            link_transfer(r, 12, next);
            next += 10;
            return -8;
        };
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 4;
        p.use_ext_data_buff_f = 1;
        auto r = new_results();
        // The 64 bytes from index 1024 on are not part of the announced size and act as a guard
        // area.
        std::vector<unsigned char> ext(1024 + 64, 0xEE);
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = 1024;
        // The answer reports more data each time, so the loop has to end because the buffer is
        // full. The -8 then tells the caller that records are left.
        EXPECT_EQ(PSCsysvqltb_2(dev.get(), &p, r.get()), -8);
        EXPECT_LE(r->number_of_records, 32u);
        EXPECT_LE(r->ext_data_length, 1024u);
        EXPECT_EQ(ext[1024], 0xEE); // nothing past the buffer
        ASSERT_GE(probe.calls.size(), 2u);
        // Each further transfer starts at the last group seen.
        EXPECT_EQ(probe.calls[1].p.start_entry, 3u);
        // The caller asked for the external buffer, but the flag is cleared for this transfer.
        EXPECT_EQ(probe.calls[1].p.use_ext_data_buff_f, 0);
    }
    {
        // Statistics that never finish keep nothing and stop at once.
        EngineProbe probe;
        // The answer is the same four records each time, all in group 1, and each time it reports
        // more data. A loop that merely waited for a return code of 0 would not end.
        probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            link_transfer(r, 4, 0);
            return -8;
        };
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 5;
        p.sys_f6_sub_format = 1;
        p.use_ext_data_buff_f = 1;
        auto r = new_results();
        std::vector<unsigned char> ext(1024, 0);
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = 1024;
        EXPECT_EQ(PSCsysvqltb_2(dev.get(), &p, r.get()), -8);
        EXPECT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(r->number_of_records, 0u);
    }
    {
        // Unpaged sub-orders convert as PSCsysvqltb does.
        EngineProbe probe;
        // Sub-order 1 has a 16-bit field at offset 16, so 0x58, 0x74 must read as 0x5874 in host
        // order. The answer writes the bytes afresh on each call, so the second check also starts
        // from unconverted data.
        probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            std::memset(r->data, 0, 64);
            r->data[16] = 0x58;
            r->data[17] = 0x74;
            r->number_of_records = 2;
            r->bytes_per_record = 32;
            return 0;
        };
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 1;
        auto r = new_results();
        EXPECT_EQ(PSCsysvqltb_2(dev.get(), &p, r.get()), 0);
        uint16_t v;
        std::memcpy(&v, r->data + 16, 2);
        EXPECT_EQ(v, 0x5874);
        // Sub-order 2 has no field to convert, so 0x58 has to stay in front.
        p.sys_f6_sub_command = 2;
        EXPECT_EQ(PSCsysvqltb_2(dev.get(), &p, r.get()), 0);
        EXPECT_EQ(r->data[16], 0x58);
    }
}

#else
// This level pages nothing: every sub-order of PSCsysvqltb_2 is one call on
// the caller's own request and reply, the records converted in the data
// area whatever the request says of the external buffer.
TEST(ReportQueries, LinkTablesInOneCall)
{
    init_library();
    DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
    struct Row {
        const char *what;
        // The rc is both what the engine answers and what the command must return.
        int sub_order, sub_format, rc;
        bool ext;
        // The 64-bit fields have width 8 here. The failing row lists none, because its records
        // must stay as sent.
        std::vector<F> fields;
    } rows[] = {
        {"4 link information", 4, 0, -8, false, {{0, 8}, {8, 8}}},
        {"4 whatever the sub-format", 4, 2, 0, false, {{0, 8}, {8, 8}}},
        {"4 with an external buffer", 4, 1, -8, true, {{0, 8}, {8, 8}}},
        {"5 link statistics", 5, 0, -8, true, {{0, 8}, {8, 8}, {16, 2}}},
        {"3 one layout", 3, 1, 0, false, {{16, 2}}},
        {"2 groups", 2, 1, 0, false, {}},
        {"4 failing", 4, 0, -16, false, {}},
    };
    // Twelve records take 384 bytes and would fit in the external buffer of 1024, so lack of room
    // cannot be why it stays unused.
    constexpr int kRecords = 12, kStride = 32;
    for (const Row &row : rows) {
        EngineProbe probe;
        probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
            for (int i = 0; i < kRecords * kStride; ++i)
                r->data[i] = static_cast<unsigned char>(i * 5 + 3);
            r->number_of_records = kRecords;
            r->bytes_per_record = kStride;
            return row.rc;
        };
        zub_syscall_parms p{};
        p.sys_f6_sub_command = static_cast<unsigned char>(row.sub_order);
        p.sys_f6_sub_format = static_cast<unsigned char>(row.sub_format);
        p.use_ext_data_buff_f = row.ext ? 1 : 0;
        auto r = new_results();
        // The reply offers this buffer in all rows, while the request asks for it only where ext
        // is set. The outcome must be the same either way.
        std::vector<unsigned char> ext(1024, 0xEE);
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = 1024;
        // The string is declared outside the block so that the text outlives the capture, which
        // ends before the checks.
        std::string trace;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCsysvqltb_2(dev.get(), &p, r.get()), row.rc) << row.what;
            trace = cap.text();
        }
        // One traced function, no paging step inside it.
        EXPECT_NE(trace.find("Enter: PSCsysvqltb_2\n"), std::string::npos) << row.what << trace;
        EXPECT_EQ(trace.find("PSCsysvqltb_2_link"), std::string::npos) << row.what << trace;
        ASSERT_EQ(probe.calls.size(), 1u) << row.what;
        // The same address means that no copy was made, so the code and sub-order checked next can
        // be read from the caller's request.
        EXPECT_EQ(probe.calls[0].where, &p) << row.what; // the caller's request itself
        EXPECT_EQ(p.syscall_id, 0x0181) << row.what;
        EXPECT_EQ(p.sys_parm_byte6, row.sub_order) << row.what;
        EXPECT_EQ(r->number_of_records, static_cast<uint32_t>(kRecords)) << row.what;
        EXPECT_EQ(r->ext_data_buffer, ext.data()) << row.what;
        EXPECT_EQ(ext, std::vector<unsigned char>(1024, 0xEE)) << row.what;
        for (int i = 0; i < kRecords; ++i) {
            bytes want(kStride);
            for (int b = 0; b < kStride; ++b)
                want[b] = static_cast<unsigned char>((i * kStride + b) * 5 + 3);
            // In record 0 the 64-bit field at offset 0 is sent as 3, 8, 13, 18, 23, 28, 33, 38 and
            // has to arrive in the opposite order.
            for (const F &f : row.fields)
                std::reverse(want.begin() + f.offset, want.begin() + f.offset + f.width);
            const unsigned char *got = r->data + i * kStride;
            EXPECT_EQ(bytes(got, got + kStride), want) << row.what << " record " << i;
        }
    }
}
#endif

} // namespace
