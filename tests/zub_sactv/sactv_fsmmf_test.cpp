// The fsmmf record query against the scripted engine: conversion by layout,
// the private request, and the gathering across queries by resume key into
// the caller's external buffer, with its stops (buffer full, a chunk of one
// key, a failing query, a reply claiming more than arrived, the round cap).
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "sweep_test_util.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;
using sactvtest::rep;

class FsmmfQuery : public CmdTest {
protected:
    // The caller asks for its external buffer.
    void use_ext(size_t size)
    {
        ext_.assign(size, 0xCC);
        p_.use_ext_data_buff_f = 1;
        r_->ext_data_buffer = ext_.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(size);
    }
    std::vector<unsigned char> ext_;
};

// A sub-order 10 record of 16 bytes: its key (32-bit at 0), a 16-bit value
// at 4 and a 32-bit value at 8.
Rec keyed(uint32_t key, uint16_t n) { return Rec(16).u32(0, key).u16(4, n).u32(8, 0x01000000u + n); }

Reply chunk(int rc, std::vector<bytes> recs)
{
    Reply a = rep(rc);
    a.recs = std::move(recs);
    return a;
}

TEST_F(FsmmfQuery, RecordsConvertedByLayout)
{
    const bytes rec = pattern(48);
    struct Case {
        uint8_t sub, sf;
        Fields f;
    } cases[] = {
        {1, 1, {{0, 2}, {2, 2}, {12, 2}, {28, 2}, {16, 4}, {20, 4}, {24, 4}}},
        {1, 2, {{0, 2}, {2, 2}, {12, 2}, {28, 2}, {16, 4}, {20, 4}, {24, 4}, {32, 4}, {36, 4}}},
        {1, 4, {{0, 2}, {2, 2}, {4, 2}, {12, 2}, {28, 2}, {30, 2}, {16, 4}, {20, 4}, {24, 4}, {32, 4}, {36, 4}}},
        {1, 8,
         {{0, 2}, {2, 2}, {4, 2}, {12, 2}, {28, 2}, {30, 2}, {16, 4}, {20, 4}, {24, 4}, {32, 4}, {36, 4}, {40, 4}}},
        {1, 6, {}},
        {2, 9, {{0, 2}, {2, 2}}},
        {3, 0, {{0, 2}, {2, 2}, {4, 2}, {8, 4}}},
        {4, 2, {{0, 2}, {2, 2}, {4, 4}, {8, 4}}},
        {4, 3, {}},
        {5, 1, {{0, 2}, {2, 2}, {4, 4}, {8, 4}}},
        {5, 2, {}},
        {7, 0, {{0, 2}, {18, 2}}},
        {8, 5, {{0, 4}}},
        {10, 0, {{4, 2}, {0, 4}, {8, 4}}},
        {6, 1, {}},
    };
    for (const Case &k : cases) {
        for (int rc : {0, -8}) {
            SCOPED_TRACE(testing::Message() << int(k.sub) << "/" << int(k.sf) << " rc " << rc);
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_command = k.sub;
            p_.sys_f6_sub_format = k.sf;
            EngineProbe e;
            e.script(kComplex, 0x017F, k.sub, {chunk(rc, {rec, rec})});
            EXPECT_EQ(PSCfsmmfquery_int(dev_.get(), &p_, r_.get(), 0), rc);
            EXPECT_EQ(p_.syscall_id, 0x017F);
            EXPECT_EQ(bytes(r_->data + 48, r_->data + 96), converted(rec, k.f));
        }
    }
}

TEST_F(FsmmfQuery, PrivateRequestCarriesOnlyTheNamedMembers)
{
    unsigned char hops[2] = {9, 9};
    unsigned char block[8] = {};
    unsigned char oext[64];
    struct Case {
        const char *name;
        bool options;
        uint32_t size;
        int8_t flag;
    } cases[] = {{"no options", false, 0, 0}, {"size 0", true, 0, 0}, {"buffer", true, 64, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = 3;
        p_.sys_f6_sub_format = 2;
        p_.start_entry = 5;
        p_.entry_count = 6;
        p_.sys_parm_byte6 = 0xFF;
        p_.sys_parm_byte7 = 0x12;
        p_.sys_parm1 = 0x11;
        p_.sys_parm2 = 0x22;
        p_.socket_syscall_f = 7;
        p_.vql_hop_list_length = 2;
        p_.vql_hop_list_p = hops;
        p_.cache_override = 0x30;
        p_.access_tag = 0x55;
        p_.access_id[11] = 0x66;
        p_.director_num = 0x77;
        std::memcpy(p_.zelid, "ABCDEFGHIJKLM", 13); // no room for a NUL
        p_.timeout = 99;
        p_.verbose = 1;
        p_.syscall_flags = 0x80;
        p_.extra_parms_p = block;
        p_.extra_parms_length = 8;
        t_zub_query_options o{};
        o.socket_syscall_f = 1;
        o.vql_group_number = 4;
        o.ext_data_buffer = oext;
        o.ext_data_buffer_size = k.size;
        EngineProbe e;
        EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), k.options ? &o : nullptr), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const zub_syscall_parms &q = e.calls[0].p;
        EXPECT_NE(e.calls[0].where, &p_);
        EXPECT_EQ(q.syscall_id, 0x017F);
        EXPECT_EQ(q.sys_f6_sub_command, 3);
        EXPECT_EQ(q.sys_f6_sub_format, 2);
        EXPECT_EQ(q.start_entry, 5u);
        EXPECT_EQ(q.entry_count, 6u);
        EXPECT_EQ(q.sys_parm1, 0x11u);
        EXPECT_EQ(q.sys_parm2, 0x22u);
        EXPECT_EQ(q.sys_parm3, 0xFFFFFFFFu);
        EXPECT_EQ(q.sys_parm4, 0x12u);
        EXPECT_EQ(q.socket_syscall_f, k.options ? 1 : 7);
        EXPECT_EQ(q.vql_group_number, k.options ? 4 : 0);
        EXPECT_EQ(q.vql_hop_list_p, hops);
        EXPECT_EQ(q.cache_override, 0x30);
        EXPECT_EQ(q.access_tag, 0x55u);
        EXPECT_EQ(q.access_id[11], 0x66);
        EXPECT_EQ(q.director_num, 0x77u);
        EXPECT_EQ(std::string(q.zelid, 13), "ABCDEFGHIJKLM");
        EXPECT_EQ(q.timeout, 0u);
        EXPECT_EQ(q.verbose, 0u);
        EXPECT_EQ(q.syscall_flags, 0u);
        EXPECT_EQ(q.extra_parms_p, nullptr);
        EXPECT_EQ(q.use_ext_data_buff_f, k.flag);
        EXPECT_EQ(r_->ext_data_buffer, k.flag ? oext : nullptr);
        EXPECT_EQ(p_.timeout, 99u);
    }
}

TEST_F(FsmmfQuery, KeyRunAtChunkEndGoesWithTheNextQuery)
{
    use_ext(1024);
    p_.sys_f6_sub_command = 10;
    p_.entry_count = 100;
    EngineProbe e;
    e.script(kComplex, 0x017F, 10,
             {chunk(-8, {keyed(1, 1), keyed(2, 2), keyed(3, 3), keyed(7, 4), keyed(7, 5), keyed(7, 6)}),
              chunk(0, {keyed(7, 4), keyed(7, 5), keyed(7, 6), keyed(8, 7)})});
    std::string text;
    EXPECT_EQ(run_traced([&] { return PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr); }, &text), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
    EXPECT_EQ(e.calls[1].p.start_entry, 7u);
    EXPECT_EQ(e.calls[1].p.entry_count, 97u);
    EXPECT_EQ(r_->number_of_records, 7u);
    EXPECT_EQ(r_->ext_data_length, 7u * 16);
    EXPECT_EQ(r_->bytes_per_record, 16u);
    EXPECT_EQ(r_->ext_data_buffer, ext_.data());
    const uint32_t keys[] = {1, 2, 3, 7, 7, 7, 8};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(h32(&ext_[i * 16]), keys[i]) << i;
        EXPECT_EQ(h16(&ext_[i * 16 + 4]), i + 1) << i;
    }
    EXPECT_EQ(ext_[7 * 16], 0xCC);
    EXPECT_TRUE(has(text, "PSCfsmmfquery is using ext_data")) << text;
    EXPECT_TRUE(has(text, " totalrecordsTransferred=3 max_record=0 start_entry=7 entry_count=97")) << text;
}

TEST_F(FsmmfQuery, NumberedLayoutResumesAtFirstRecordNumber)
{
    use_ext(1024);
    p_.sys_f6_sub_command = 1;
    p_.sys_f6_sub_format = 0x10;
    p_.entry_count = 10;
    Reply a = chunk(-8, {pattern(48), pattern(48)});
    a.first = 40;
    a.max = 90;
    Reply b = chunk(0, {pattern(48)});
    b.max = 91;
    EngineProbe e;
    e.script(kComplex, 0x017F, 1, {a, b});
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.start_entry, 40u);
    EXPECT_EQ(e.calls[1].p.entry_count, 8u);
    EXPECT_EQ(r_->number_of_records, 3u);
    EXPECT_EQ(r_->max_record_number, 91u);
    EXPECT_EQ(r_->ext_data_length, 144u);
}

TEST_F(FsmmfQuery, FirstAnswerCompleteIsASingleQuery)
{
    struct Case {
        const char *name;
        size_t ext;
        int8_t flag;
        uint32_t length;
        int rc;
    } cases[] = {{"into the buffer", 256, 1, 48, 0},
                 {"buffer smaller than the records", 20, 1, 20, -8},
                 {"caller without the buffer", 256, 0, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        use_ext(k.ext);
        p_.use_ext_data_buff_f = k.flag;
        p_.sys_f6_sub_command = 10;
        EngineProbe e;
        e.script(kComplex, 0x017F, 10, {chunk(0, {keyed(1, 1), keyed(2, 2), keyed(3, 3)})});
        EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), k.rc);
        EXPECT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(r_->number_of_records, 3u);
        EXPECT_EQ(h32(r_->data + 32), 3u);
        EXPECT_EQ(r_->ext_data_length, k.length);
        if (k.flag) {
            EXPECT_EQ(h32(&ext_[16]), 2u);
        }
        if (k.length < k.ext) {
            EXPECT_EQ(ext_[k.length], 0xCC);
        }
    }
}

TEST_F(FsmmfQuery, FullBufferKeepsWholeRecordsAndCountsThem)
{
    // Chunks of 64 bytes (four 16-byte records) into 100 bytes: 64 placed,
    // then two whole records of the second chunk; the count names the six
    // records placed.
    use_ext(100);
    p_.sys_f6_sub_command = 1;
    p_.sys_f6_sub_format = 0x10;
    p_.entry_count = 12;
    const bytes rec = pattern(16);
    Reply a = chunk(-8, {rec, rec, rec, rec});
    EngineProbe e;
    e.script(kComplex, 0x017F, 1, {a, a, chunk(0, {rec, rec, rec, rec})});
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), -8);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(r_->ext_data_length, 96u);
    EXPECT_EQ(r_->number_of_records, 6u);
    EXPECT_EQ(ext_[96], 0xCC);
}

TEST_F(FsmmfQuery, ChunkOfOneKeyStopsWithWhatWasGathered)
{
    use_ext(1024);
    p_.sys_f6_sub_command = 10;
    p_.entry_count = 50;
    EngineProbe e;
    e.script(kComplex, 0x017F, 10,
             {chunk(-8, {keyed(1, 1), keyed(2, 2), keyed(7, 3)}), chunk(-8, {keyed(7, 3), keyed(7, 4)})});
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), -8);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(r_->ext_data_length, 32u);
}

TEST_F(FsmmfQuery, FailureInTheLoopHandsBackThePrivateRequest)
{
    use_ext(1024);
    p_.sys_f6_sub_command = 10;
    p_.entry_count = 50;
    p_.timeout = 40;
    Reply bad = rep(-5, 0x21);
    bad.max = 123;
    EngineProbe e;
    e.script(kComplex, 0x017F, 10, {chunk(-8, {keyed(1, 1), keyed(4, 2)}), bad});
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), -5);
    EXPECT_EQ(p_.start_entry, 4u);
    EXPECT_EQ(p_.entry_count, 49u);
    EXPECT_EQ(p_.timeout, 0u);
    EXPECT_EQ(r_->order17_return_code, 0x21);
    EXPECT_EQ(r_->max_record_number, 123u);
    EXPECT_EQ(r_->ext_data_buffer, ext_.data());
    EXPECT_EQ(r_->ext_data_buffer_size, 1024u);
    EXPECT_EQ(h32(&ext_[0]), 1u);
}

TEST_F(FsmmfQuery, ClaimsPastTheDataAreaAnswer109)
{
    struct Case {
        int first;
        uint8_t sub, sf;
        int64_t records, stride;
    } cases[] = {
        {0, 10, 0, 5000, -1}, // 5000 x 16 bytes cannot lie in one data area
        {-8, 10, 0, 5000, -1},
        {-8, 1, 0x10, 2, 0}, // records without a size
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.first << " " << int(k.sub) << " " << k.stride);
        std::memset(&p_, 0, sizeof p_);
        use_ext(1024);
        p_.sys_f6_sub_command = k.sub;
        p_.sys_f6_sub_format = k.sf;
        Reply a = chunk(k.first, {keyed(1, 1), keyed(2, 2)});
        a.records = k.records;
        a.stride = k.stride;
        EngineProbe e;
        e.script(kComplex, 0x017F, k.sub, {a});
        EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), -109);
        EXPECT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(ext_[0], 0xCC);
    }
}

TEST_F(FsmmfQuery, RoundCapEndsAnArrayThatNeverFinishes)
{
    use_ext(4 * (ZUB_FSMMF_MAX_ROUNDS + 8));
    p_.sys_f6_sub_command = 1;
    p_.sys_f6_sub_format = 0x10;
    p_.entry_count = 0xFFFFFFFFu;
    EngineProbe e;
    e.script(kComplex, 0x017F, 1, {chunk(-8, {Rec(4).u32(0, 1)})});
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr), -111);
    EXPECT_EQ(e.calls.size(), size_t{ZUB_FSMMF_MAX_ROUNDS});
    EXPECT_EQ(r_->number_of_records, uint32_t{ZUB_FSMMF_MAX_ROUNDS});
}

TEST_F(FsmmfQuery, ArgumentsAndAllocations)
{
    EngineProbe e;
    EXPECT_EQ(PSCfsmmfquery(nullptr, &p_, r_.get(), nullptr), -12);
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), nullptr, r_.get(), nullptr), -12);
    EXPECT_EQ(PSCfsmmfquery(dev_.get(), &p_, nullptr, nullptr), -12);
    EXPECT_EQ(PSCfsmmfquery_int(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_TRUE(e.calls.empty());
    struct Case {
        long nth;
        int rc;
        const char *line;
    } cases[] = {{1, -101, nullptr}, {2, -9, "calloc failed"}};
    for (const Case &k : cases) {
        std::string text;
        const int rc = run_traced(
            [&] {
                AllocFailsAt fail(k.nth);
                return PSCfsmmfquery(dev_.get(), &p_, r_.get(), nullptr);
            },
            &text);
        EXPECT_EQ(rc, k.rc);
        if (k.line != nullptr) {
            EXPECT_TRUE(has(text, k.line)) << text;
        }
    }
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(p_.syscall_id, 0x017F);
}

} // namespace
