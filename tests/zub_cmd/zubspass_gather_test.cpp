// Physical disks gathered by key byte (bounded by the record area, a cap
// on follow-up calls and the bytes that arrived) and the FBA-id wrapper
// with its own request and reply blocks.
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;

// A 136-byte physical-disk record: key at 0, u16 at 2, u32 at 16 and 20.
bytes disk(uint8_t key)
{
    return Rec(136).u8(0, key).u16(2, static_cast<uint16_t>(0x0100 + key)).u32(16, 0x01020300u + key).u16(72, key);
}
Reply disks(std::vector<uint8_t> keys, int rc = 0, uint8_t status = 0)
{
    Reply a;
    a.rc = rc;
    a.status = status;
    for (uint8_t k : keys)
        a.recs.push_back(disk(k));
    if (keys.empty())
        a.stride = 136;
    return a;
}

class Gather : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        p_.entry_count = 0xFFFF;
    }
    // The records of the area, each checked to be host order.
    void expect_disks(const uint8_t *area, std::vector<uint8_t> keys)
    {
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(i);
            const uint8_t *rec = area + 136 * i;
            EXPECT_EQ(rec[0], keys[i]);
            EXPECT_EQ(h16(rec + 2), 0x0100 + keys[i]);
            EXPECT_EQ(h32(rec + 16), 0x01020300u + keys[i]);
            EXPECT_EQ(h16(rec + 72), keys[i]);
        }
    }
};

TEST_F(Gather, FollowsTheKeysUntilAZeroKey)
{
    EngineProbe e;
    e.script(kComplex, 0x0117, 0, {disks({1, 2}), disks({3, 4}), disks({5}), disks({})});
    EXPECT_EQ(PSCgetphdvi_2(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 4u);
    const uint16_t want_specific[] = {0, 2, 4, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e.calls[i].p.syscall_specific, want_specific[i]) << i;
        EXPECT_EQ(e.calls[i].second, nullptr);
    }
    EXPECT_EQ(r_->number_of_records, 5u);
    EXPECT_EQ(p_.syscall_specific, 6);
    expect_disks(r_->data, {1, 2, 3, 4, 5});
}

TEST_F(Gather, OnlyTheWholeTableIsGathered)
{
    struct Row {
        const char *what;
        uint32_t start;
        uint16_t specific;
        uint32_t count;
    } rows[] = {{"start entry 5", 5, 0, 0xFFFF}, {"a key given", 0, 9, 0xFFFF}, {"a count", 0, 0, 10}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EngineProbe e;
        e.script(kComplex, 0x0117, 0, {disks({1, 2}), disks({3})});
        std::memset(r_.get(), 0, sizeof *r_);
        p_.start_entry = row.start;
        p_.syscall_specific = row.specific;
        p_.entry_count = row.count;
        EXPECT_EQ(PSCgetphdvi_2(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(r_->number_of_records, 2u);
        expect_disks(r_->data, {1, 2});
    }
}

TEST_F(Gather, AFirstKeyOfZeroDeliversNothing)
{
    EngineProbe e;
    e.script(kComplex, 0x0117, 0, {disks({0, 3})});
    EXPECT_EQ(PSCgetphdvi_2(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(r_->number_of_records, 0u);
}

TEST_F(Gather, TheExternalBufferReceivesFollowUpsInWholeRecords)
{
    std::vector<uint8_t> ext(3 * 136 + 50, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 3 * 136 + 20; /* room for three whole records */
    p_.use_ext_data_buff_f = 1;
    EngineProbe e;
    Reply first = disks({1});
    first.to_ext = true;
    e.script(kComplex, 0x0117, 0, {first, disks({2, 3, 4}), disks({})});
    EXPECT_EQ(PSCgetphdvi_2(dev_.get(), nullptr, &p_, r_.get(), 0), -8);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.use_ext_data_buff_f, 0); /* follow-ups land in the working reply */
    EXPECT_EQ(p_.use_ext_data_buff_f, 1);
    EXPECT_EQ(r_->number_of_records, 3u);
    expect_disks(ext.data(), {1, 2, 3});
    EXPECT_EQ(std::vector<uint8_t>(ext.begin() + 3 * 136, ext.end()), std::vector<uint8_t>(50, 0xEE));
}

TEST_F(Gather, EndingsOfTheGathering)
{
    struct Row {
        const char *what;
        std::vector<Reply> replies;
        int want_rc;
        size_t want_calls;
        std::vector<uint8_t> want_keys;
    } rows[] = {
        // The earlier data area (32804 bytes) fills with 241 records first.
        {"a repeated key stops after 255 follow-ups", {disks({1}), disks({5})}, by_level(-111, -8),
         by_level<size_t>(256, 242), {}},
        {"status 0x82 of the follow-up ends it, nothing copied", {disks({1}), disks({2}, 0, 0x82), disks({3})}, 0, 2,
         {1}},
        {"a failing follow-up keeps what was gathered", {disks({1}), disks({2}), disks({3}, -16)}, -16, 3, {1, 2}},
        {"a follow-up count past what arrived", {disks({1}), [] {
              Reply a = disks({2});
              a.records = 500;
              return a;
          }()},
         -109, 2, {1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EngineProbe e;
        e.script(kComplex, 0x0117, 0, row.replies);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.syscall_specific = 0;
        EXPECT_EQ(PSCgetphdvi_2(dev_.get(), nullptr, &p_, r_.get(), 0), row.want_rc);
        EXPECT_EQ(e.calls.size(), row.want_calls);
        if (!row.want_keys.empty()) {
            EXPECT_EQ(r_->number_of_records, row.want_keys.size());
            expect_disks(r_->data, row.want_keys);
        }
    }
}

TEST_F(Gather, WorkingReplyThatCannotBeHad)
{
    EngineProbe e;
    e.script(kComplex, 0x0117, 0, {disks({1}), disks({2})});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        AllocFailsAt fail(1);
        EXPECT_EQ(PSCgetphdvi_2(dev_.get(), nullptr, &p_, r_.get(), 0), -101);
        text = cap.text();
    }
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_TRUE(has(text, "calloc of syscall buffer failed")) << text;
}

// ---- FBA device ids ----

bytes fba(uint16_t id) { return Rec(48).u16(0, id).u16(26, static_cast<uint16_t>(id + 1)).u8(47, 0x5A); }

class FbaIds : public CmdTest {};

TEST_F(FbaIds, BufferSizeChoosesCopyOrDirect)
{
    struct Row {
        int32_t length;
        bool direct;
    } rows[] = {{by_level(65024, 32804), false}, {by_level(65025, 32805), true}}; /* the data area's room */
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        std::vector<uint8_t> buf(static_cast<size_t>(row.length), 0xEE);
        EngineProbe e;
        Reply a;
        a.recs = {fba(0x0102), fba(0x0304)};
        a.to_ext = row.direct;
        a.first = 7;
        a.max = 300;
        a.status = 0x41;
        e.script(kComplex, 0x0135, 0, {a});
        zub_fbaid_buffer b{row.length, buf.data(), 4, 2};
        zub_fbaid_summary s{};
        EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, &s, nullptr), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, row.direct ? 1 : 0);
        EXPECT_EQ(e.calls[0].p.start_entry, 4u);
        EXPECT_EQ(e.calls[0].p.entry_count, 2u);
        EXPECT_EQ(h16(buf.data()), 0x0102);
        EXPECT_EQ(h16(buf.data() + 26), 0x0103);
        EXPECT_EQ(h16(buf.data() + 48), 0x0304);
        EXPECT_EQ(buf[96], 0xEE);
        EXPECT_EQ(s.record_count, 2u);
        EXPECT_EQ(s.record_length, 48u);
        EXPECT_EQ(s.first_record_number, 7u);
        EXPECT_EQ(s.max_record_number, 300u);
        EXPECT_EQ(s.status, 0x41u);
    }
}

TEST_F(FbaIds, AShortBufferGetsWholeRecordsAndMoreData)
{
    struct Row {
        const char *what;
        int32_t length;
        int stride;
        int want_rc;
        uint32_t want_count;
        size_t want_copied;
    } rows[] = {
        {"100 bytes, 48-byte records", 100, -1, -8, 2, 96},
        {"records of length 0", 100, 0, 0, 0, 0},
        {"all fits", 200, -1, 0, 3, 144},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> buf(static_cast<size_t>(row.length) + 8, 0xEE);
        EngineProbe e;
        Reply a;
        a.recs = {fba(1), fba(2), fba(3)};
        a.stride = row.stride;
        e.script(kComplex, 0x0135, 0, {a});
        zub_fbaid_buffer b{row.length, buf.data(), 0, 0};
        zub_fbaid_summary s{};
        EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, &s, nullptr), row.want_rc);
        EXPECT_EQ(s.record_count, row.want_count);
        for (size_t i = row.want_copied; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 0xEE) << i;
        if (row.want_copied >= 96) {
            EXPECT_EQ(h16(buf.data() + 48), 2);
        }
    }
}

TEST_F(FbaIds, OptionsGoIntoTheRequest)
{
    std::vector<uint8_t> buf(64);
    EngineProbe e;
    zub_fbaid_buffer b{64, buf.data(), 0, 0};
    zub_fbaid_summary s{};
    zub_fbaid_options o{};
    o.verbose = 1;
    o.disable_checksum_validation_f = 1;
    o.disable_host_dev_lock_f = 2;
    o.socket_syscall_f = 3;
    o.remote_syscall_f = 4;
    o.vql_group_number = 5;
    o.reservation_timeout = 0x12345678;
    EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, &s, &o), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const zub_syscall_parms &p = e.calls[0].p;
    EXPECT_EQ(p.disable_checksum_validation_f, 1);
    EXPECT_EQ(p.disable_host_dev_lock_f, 2);
    EXPECT_EQ(p.socket_syscall_f, 3);
    EXPECT_EQ(p.remote_syscall_f, 4);
    EXPECT_EQ(p.vql_group_number, 5);
    EXPECT_EQ(p.reservation_timeout, 0x5678);
    EXPECT_EQ(p.entry_count, 0xFFFFu);
    EXPECT_EQ(e.calls[0].verbose, 0);
    EXPECT_NE(get_zub_session(0)->verbosity & ZUB_DBG_SYS, 0u);
}

TEST_F(FbaIds, MissingArgumentsAndBlocksThatCannotBeHad)
{
    std::vector<uint8_t> buf(64);
    zub_fbaid_buffer b{64, buf.data(), 0, 0};
    zub_fbaid_buffer no_buf{64, nullptr, 0, 0};
    zub_fbaid_buffer negative{-1, buf.data(), 0, 0};
    zub_fbaid_summary s{};
    EngineProbe e;
    EXPECT_EQ(PSCdvsfbaid(nullptr, &b, &s, nullptr), -12);
    EXPECT_EQ(PSCdvsfbaid(dev_.get(), nullptr, &s, nullptr), -12);
    EXPECT_EQ(PSCdvsfbaid(dev_.get(), &no_buf, &s, nullptr), -12);
    EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, nullptr, nullptr), -12);
    EXPECT_EQ(PSCdvsfbaid(dev_.get(), &negative, &s, nullptr), -112);
    for (long n : {1L, 2L}) {
        AllocFailsAt fail(n);
        EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, &s, nullptr), -101) << n;
    }
    const char *none[] = {nullptr};
    {
        HookArmed hook(none);
        EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, &s, nullptr), -114);
    }
    EXPECT_TRUE(e.calls.empty());
}

} // namespace
