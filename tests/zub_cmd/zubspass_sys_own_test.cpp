// The system queries with steps of their own, against the scripted engine:
// director maximums, the fix table, quick configuration, the policy record,
// counted statistics, director mode and the array clock, the environment
// trace, paged counters, follow-up reads and the small fix-ups. Expected
// values are worked out by hand from the record descriptions.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"

namespace {

using namespace cmdtest;

class SysOwn : public CmdTest {};

Reply records(int rc, size_t n, size_t size, uint8_t seed = 1)
{
    Reply a;
    a.rc = rc;
    for (size_t i = 0; i < n; ++i)
        a.recs.push_back(pattern(size, static_cast<uint8_t>(seed + i)));
    return a;
}

// ---- system and code records ----

TEST_F(SysOwn, DirectorMaximumFollowsTheMicrocodeLevel)
{
    struct Case {
        int32_t level;
        int count;
        int rc;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // This level allows 64 directors at every microcode level.
        {0x5873, 64, 0}, {0x5873, 65, -201}, {0x5874, 64, 0}, {0x5874, 65, -201}, {0x15873, 65, -201}};
#else
        {0x5873, 64, 0}, {0x5873, 65, -201}, {0x5874, 128, 0}, {0x5874, 129, -201}, {0x15873, 65, -201}};
#endif
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.count));
        dev_->ucode_level = c.level;
        r_ = new_results();
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        Reply a = records(0, 1, 200);
        a.records = c.count;
        e.script(kComplex, 0x0102, 0, {a});
        std::string text;
        int rc;
        {
            Capture cap(ZUB_DBG_ALL);
            rc = PSCsyscodes_2(dev_.get(), &p_, r_.get(), 0);
            text = cap.text();
        }
        EXPECT_EQ(rc, c.rc);
        const bytes sent = pattern(200, 1);
        // Refused replies stay as sent; accepted ones have the first record turned.
        EXPECT_EQ(r_->data[2] == sent[2], c.rc != 0);
        if (c.rc != 0) {
            char want[120];
            std::snprintf(want, sizeof want,
                          "Syscall returned record count (0x%x) greater than Max directors (0x%x)", c.count,
                          c.count - 1);
            EXPECT_TRUE(has(text, want)) << text;
        }
    }
}

TEST_F(SysOwn, OlderCodesQueryRefusesMoreThan128AndConvertsEachRecordOnce)
{
    EngineProbe e;
    p_.sys_f6_sub_command = 1;
    e.script(kComplex, 0x0102, 1, {records(0, 2, 568)});
    EXPECT_EQ(PSCsyscodes(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    const Fields f = Fields{{2, 2}} + run(4, 70, 4) + run(288, 70, 4);
    EXPECT_EQ(bytes(r_->data, r_->data + 568), converted(pattern(568, 1), f));
    EXPECT_EQ(bytes(r_->data + 568, r_->data + 1136), converted(pattern(568, 2), f));

    Reply many = records(0, 1, 204);
    many.records = 129;
    e.script(kComplex, 0x0102, 0, {many});
    p_.sys_f6_sub_command = 0;
    r_ = new_results();
    EXPECT_EQ(PSCsyscodes(dev_.get(), nullptr, &p_, r_.get(), 0), -201);
}

TEST_F(SysOwn, SystemRecordZeroesFourWordsAndClears1969ByteWhateverTheResult)
{
    for (int rc : {0, -16}) {
        SCOPED_TRACE(rc);
        r_ = new_results();
        bytes b = pattern(1024, 5);
        std::memcpy(b.data() + 7, "1969", 4);
        b[243] = 1;
        Reply a;
        a.rc = rc;
        a.recs = {b};
        EngineProbe e;
        e.script(kComplex, 0x0101, 0, {a});
        EXPECT_EQ(PSCsysinfo(dev_.get(), nullptr, &p_, r_.get(), 0), rc);
        EXPECT_EQ(r_->data[243], 0);
        if (rc == 0) {
            for (int off : {36, 68, 84, 92})
                EXPECT_EQ(h32(r_->data + off), 0u) << off;
            EXPECT_EQ(h16(r_->data + 22), static_cast<uint16_t>(b[22] << 8 | b[23]));
            EXPECT_EQ(h32(r_->data + 1016), get_be32(b.data() + 1016));
            EXPECT_EQ(r_->data[20], b[20]); // a byte no layout names
        } else {
            EXPECT_EQ(r_->data[22], b[22]);
        }
    }
    // A year other than 1969 keeps the byte.
    r_ = new_results();
    bytes b = pattern(1024, 5);
    std::memcpy(b.data() + 7, "1970", 4);
    b[243] = 1;
    Reply a;
    a.recs = {b};
    EngineProbe e;
    e.script(kComplex, 0x0101, 0, {a});
    EXPECT_EQ(PSCsysinfo_2(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(r_->data[243], 1);
    EXPECT_EQ(PSCsysinfo_2(dev_.get(), nullptr, r_.get()), -105);
}

TEST_F(SysOwn, CodeIndexTurnsTheIndexEvenOnFailure)
{
    struct Case {
        int sub, rc;
        bool value;
    } cases[] = {{1, 0, true}, {1, -8, true}, {0, 0, false}, {1, -16, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.rc));
        r_ = new_results();
        p_.sys_f6_sub_command = static_cast<unsigned char>(c.sub);
        EngineProbe e;
        e.script(kComplex, 0x0100, static_cast<uint8_t>(c.sub), {records(c.rc, 2, 8)});
        EXPECT_EQ(PSCsyscindx(dev_.get(), nullptr, &p_, r_.get(), 0), c.rc);
        const Fields f = c.value ? Fields{{0, 2}, {4, 4}} : Fields{{0, 2}};
        EXPECT_EQ(bytes(r_->data, r_->data + 8), converted(pattern(8, 1), f));
        EXPECT_EQ(bytes(r_->data + 8, r_->data + 16), converted(pattern(8, 2), f));
    }
}

TEST_F(SysOwn, MemoryDatabaseHeadRecordTurnsItsCountedEntries)
{
    bytes b = pattern(140, 9);
    b[0] = 3; // three 16-bit entries at 38, 70, 102
    Reply a;
    a.recs = {b, pattern(140, 50)};
    EngineProbe e;
    e.script(kComplex, 0x0104, 0, {a});
    p_.entry_count = 0;
    EXPECT_EQ(PSCsysmemdb(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(e.calls.at(0).p.entry_count, 0xFFFFu);
    const Fields f = run(4, 7, 4) + Fields{{38, 2}, {70, 2}, {102, 2}};
    EXPECT_EQ(bytes(r_->data, r_->data + 140), converted(b, f));
    EXPECT_EQ(bytes(r_->data + 140, r_->data + 280), pattern(140, 50)); // one record only
}

// The fix table: header from the data area (format 5) or from the reply's
// words (format 6); at most 4100 entries of at most 8 bytes.
TEST_F(SysOwn, FixTableCapsTheCountAndEachEntry)
{
    struct Case {
        uint16_t format;
        uint32_t count;
        uint16_t rec_len;
        uint16_t want_count;
        int want_rc;
        // The earlier data area (32804 bytes) holds 4098 entries behind the
        // 16-byte header: the last two of a capped count never arrived.
    } cases[] = {{5, 3, 8, 3, 0}, {5, 5000, 8, 4100, by_level(0, -109)}, {6, 5000, 12, 4100, 0}, {6, 2, 4, 2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.count));
        EngineProbe e;
        e.answer = [&c](int, zub_syscall_parms *, zub_syscall_results *r) {
            r->format = c.format;
            r->order17_return_code = 0x21;
            unsigned char *entries = r->data;
            if (c.format <= 5) {
                Rec h(16);
                h.u16(0, static_cast<uint16_t>(c.count)).u16(2, c.rec_len).u16(4, 1).u16(6, 9).u16(8, 0x1122)
                    .u16(10, 0x3344).u32(12, 0x55667788);
                std::memcpy(r->data, h.data().data(), 16);
                entries += 16;
            } else {
                r->number_of_records = c.count;
                r->bytes_per_record = c.rec_len;
                r->first_record_number = 1;
                r->max_record_number = 9;
                r->sub_header1 = 0x11223344;
                r->sub_header2 = 0x55667788;
            }
            for (size_t i = 0; entries + 8 * i + 8 <= r->data + sizeof r->data; ++i)
                for (int k = 0; k < 8; ++k)
                    entries[8 * i + k] = static_cast<unsigned char>(i + k);
            return 0;
        };
        auto table = std::make_unique<syren_table>();
        std::memset(table.get(), 0xEE, sizeof *table);
        const int rc = PSCsyrentble(dev_.get(), nullptr, &p_, table.get(), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kSysCall);
        EXPECT_EQ(table->status, 0x21);
        EXPECT_EQ(table->num_recs, c.want_count);
        EXPECT_EQ(table->hdr_word1, 0x1122);
        EXPECT_EQ(table->hdr_word2, 0x3344);
        EXPECT_EQ(table->hdr_word3, 0x55667788u);
        const size_t len = std::min<size_t>(c.rec_len, 8);
        // The data area holds 8128 entries from offset 0, 8126 from 16: every capped entry arrived.
        EXPECT_EQ(rc, c.want_rc);
        for (size_t i : {size_t{0}, size_t{c.want_count - 1u}}) {
            if (c.want_rc != 0 && i != 0)
                continue;
            for (size_t k = 0; k < 8; ++k)
                EXPECT_EQ(table->entries[i][k], k < len ? static_cast<unsigned char>(i + k) : 0xEE) << i << "/" << k;
        }
        if (c.want_count < ZUB_SYREN_MAX_ENTRIES) {
            EXPECT_EQ(table->entries[c.want_count][0], 0xEE);
        }
    }
    p_.use_ext_data_buff_f = 1;
    syren_table t{};
    EngineProbe e;
    EXPECT_EQ(PSCsyrentble(dev_.get(), nullptr, &p_, &t, 0), -22);
    EXPECT_TRUE(e.calls.empty());
}

// ---- directors and ports ----

TEST_F(SysOwn, PortConfigurationMarksDirectorsOneTo64InTheDataArea)
{
    struct Case {
        uint8_t byte0, byte8, want8;
    } cases[] = {{0, 0x30, 0x30}, {1, 0x30, 0x3F}, {64, 0x30, 0x3F}, {65, 0x30, 0x30}};
    Reply a;
    a.rc = -16; // whatever the result
    for (const auto &c : cases)
        a.recs.push_back(Rec(16).u8(0, c.byte0).u8(8, c.byte8));
    EngineProbe e;
    e.script(kComplex, 0x0159, 0, {a});
    EXPECT_EQ(PSCsaportcfg(dev_.get(), nullptr, &p_, r_.get(), 0), -16);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r_->data[16 * i + 8], cases[i].want8) << i;
}

TEST_F(SysOwn, FibreNamesDefaultTheCountAndSelectTheDirector)
{
    struct Case {
        int sub;
        uint32_t count, sent;
        unsigned director;
    } cases[] = {{2, 12, 12, 0}, {2, 0, 0xFFFF, 0}, {0, 0, 0xFFFF, 0}, {1, 0, 0, 1}};
    for (const auto &c : cases) {
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = static_cast<unsigned char>(c.sub);
        p_.entry_count = c.count;
        EngineProbe e;
        EXPECT_EQ(PSCfcnamesv(dev_.get(), &p_, r_.get()), 0);
        EXPECT_EQ(e.calls.at(0).p.entry_count, c.sent);
        EXPECT_EQ(e.calls.at(0).p.specified_director, c.director);
    }
}

// ---- configuration records ----

TEST_F(SysOwn, QuickConfigurationBuildsTheHostRecord)
{
    for (size_t n : {size_t{3}, size_t{200}}) {
        SCOPED_TRACE(n);
        r_ = new_results();
        Reply a = records(0, n, 16, 7);
        a.sub_headers[0] = 0x31323334; // as the transport left them
        a.sub_headers[1] = 0x35363738;
        a.sub_headers[2] = 0x39414243;
        a.sub_headers[3] = 0x44454647;
        EngineProbe e;
        e.script(kComplex, 0x0191, 1, {a});
        EXPECT_EQ(PSCquickcnfg(dev_.get(), &p_, r_.get()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r_->data), 16), "123456789ABCDEFG");
        const size_t entries = std::min<size_t>(n, 129);
        for (size_t i = 0; i < entries; ++i) {
            const bytes src = pattern(16, static_cast<uint8_t>(7 + i));
            EXPECT_EQ(bytes(r_->data + 16 + 16 * i, r_->data + 32 + 16 * i), converted(src, {{8, 4}, {12, 4}}))
                << i;
        }
        for (size_t off = 16 + 16 * entries; off < ZUB_QUICKCNFG_HOST_SIZE; ++off)
            ASSERT_EQ(r_->data[off], 0) << off;
        EXPECT_EQ(r_->sub_header1, 0x34333231u);
    }
}

TEST_F(SysOwn, QuickConfigurationLeavesMoreAndRefusesASmallExternalBuffer)
{
    Reply a = records(-8, 3, 16);
    a.sub_headers[0] = 0x01020304;
    EngineProbe e;
    e.script(kComplex, 0x0191, 1, {a});
    EXPECT_EQ(PSCquickcnfg(dev_.get(), &p_, r_.get()), -8);
    EXPECT_EQ(bytes(r_->data, r_->data + 16), pattern(16, 1));
    EXPECT_EQ(r_->sub_header1, 0x01020304u);

    std::vector<unsigned char> ext(2079, 0xAB);
    r_ = new_results();
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    p_.use_ext_data_buff_f = 1;
    Reply to_ext = records(0, 3, 16);
    to_ext.to_ext = true;
    e.script(kComplex, 0x0191, 1, {to_ext});
    EXPECT_EQ(PSCquickcnfg(dev_.get(), &p_, r_.get()), -112);
    EXPECT_EQ(bytes(ext.begin(), ext.begin() + 16), pattern(16, 1));
}

// ---- network and IP security ----

TEST_F(SysOwn, DirectorOneOrNineSendsZeroStatusOnTheMarkedSubOrders)
{
    struct Case {
        int director;
        bool cleared;
    } cases[] = {{0, false}, {1, true}, {2, false}, {9, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.director);
        for (auto fn : {PSCvqlspeedlimit_9235_22, PSCipconninfo_9235_20, PSCspeedlimitgrpsinfo_9235_25,
                        PSCgigedirstats_9235_21, PSCipsecurity_9235_06}) {
            std::memset(&p_, 0, sizeof p_);
            p_.specified_director = static_cast<unsigned char>(c.director);
            p_.sysc_qc_status_bits = 0x11;
            p_.sysc_qc_status_value = 0x22;
            EngineProbe e;
            fn(dev_.get(), &p_, r_.get(), 0);
            const bool marked = fn != PSCipsecurity_9235_06;
            EXPECT_EQ(e.calls.at(0).p.sysc_qc_status_bits, c.cleared && marked ? 0u : 0x11u);
            EXPECT_EQ(e.calls.at(0).p.sysc_qc_status_value, c.cleared && marked ? 0u : 0x22u);
        }
    }
}

TEST_F(SysOwn, SelectionBlockGoesBigEndianInPlaceAndStaysSo)
{
    uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char block[32];
    std::memcpy(block, words, sizeof block);
    EngineProbe e;
    e.script(kTm9200, 0x9235, 0x04, {records(0, 1, 64)});
    EXPECT_EQ(PSCipsecurity_9235_04(dev_.get(), &p_, block, r_.get(), 0), 0);
    const bytes want_head = {0, 0, 0, 1, 0, 0, 0, 2};
    ASSERT_EQ(e.calls.at(0).params.size(), 32u);
    EXPECT_EQ(bytes(e.calls[0].params.begin(), e.calls[0].params.begin() + 8), want_head);
    EXPECT_EQ(bytes(block, block + 8), want_head);
    EXPECT_EQ(h32(block + 8), 3u); // the rest as the caller wrote it
    EXPECT_EQ(PSCipsecurity_9235_09(dev_.get(), &p_, nullptr, r_.get(), 0), -12);

    unsigned char nc[16];
    std::memcpy(nc, words, sizeof nc);
    EXPECT_EQ(PSCnetcompressioninfo_9235_24(dev_.get(), &p_, r_.get(), nc, 0), 0);
    EXPECT_EQ(e.calls.back().params.size(), 16u);
    EXPECT_EQ(h32(nc), 1u); // sent unconverted
    EXPECT_EQ(PSCnetcompressioninfo_9235_24(dev_.get(), nullptr, r_.get(), nc, 0), -105);
}

// A policy record as the writers build it: one rule with two items (the
// second item ends at byte 768; a second rule's items would lie past it).
bytes policy_record()
{
    Rec p(768);
    p.u32(0, 0x01020304).u32(4, 0x05060708).u16(48, 0x0A0B).u16(96, 0x0C0D).u16(144, 0x1112).u16(146, 0x1314)
        .u32(148, 0x15161718).u32(152, 0x191A1B1C).u32(156, 0x1D1E1F20).u16(416, 0x2122).u16(418, 0x2324)
        .u32(420, 0x25262728).u32(424, 0x292A2B2C).u32(428, 0x2D2E2F30);
    p.u32(108, 1).u32(708, 2);
    for (int j = 0; j < 2; ++j)
        p.u32(724 + 32 * j, 0x40 + j).u32(728 + 32 * j, 0x50 + j).u32(732 + 32 * j, 0x60 + j);
    return p.data();
}

TEST_F(SysOwn, PolicyRecordRoundTripAndReceivedCounts)
{
    bytes wire = policy_record();
    bytes host = wire;
    ASSERT_EQ(qrvZubEndianize_9235_policy(host.data(), 0, 768), 0);
    EXPECT_EQ(h32(host.data() + 108), 1u);
    EXPECT_EQ(h32(host.data() + 708), 2u);
    EXPECT_EQ(h32(host.data() + 724 + 32), 0x41u);
    EXPECT_EQ(h32(host.data() + 732), 0x60u);
    EXPECT_EQ(h16(host.data() + 418), 0x2324u);
    EXPECT_EQ(host[50], wire[50]); // text bytes left alone
    ASSERT_EQ(qrvZubEndianize_9235_policy(host.data(), 1, 768), 0);
    EXPECT_EQ(host, wire);

    // Counts that reach past the record are cut: no byte outside is read or written.
    Rec bad(768);
    bad.u32(108, 0x7FFFFFFF).u32(708, 0x7FFFFFFF);
    std::vector<unsigned char> exact(bad.data().begin(), bad.data().end());
    EXPECT_EQ(qrvZubEndianize_9235_policy(exact.data(), 0, 768), -109);
}

TEST_F(SysOwn, PolicyQueryConvertsTheFirstRecordOnly)
{
    Reply a;
    a.recs = {policy_record(), policy_record()};
    EngineProbe e;
    e.script(kTm9200, 0x9235, 0x02, {a});
    EXPECT_EQ(PSCipsecurity_9235_02(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(h32(r_->data + 108), 1u);
    EXPECT_EQ(h32(r_->data + 764), 0x61u);
    EXPECT_EQ(bytes(r_->data + 768, r_->data + 1536), policy_record());
}

TEST_F(SysOwn, GigabitStatisticsWalkTheirCountedEntriesWithinTheRecord)
{
    struct Case {
        uint32_t n;
        size_t size;
        int rc;
        uint32_t converted;
    } cases[] = {{0, 128, 0, 0}, {2, 288, 0, 2}, {3, 288, -109, 2}, {0xFFFFFFFF, 288, -109, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        r_ = new_results();
        bytes rec = pattern(c.size, 4);
        put_be32(rec.data() + 92, c.n);
        Reply a;
        a.recs = {rec};
        EngineProbe e;
        e.script(kTm9200, 0x9235, 0x21, {a});
        EXPECT_EQ(PSCgigedirstats_9235_21(dev_.get(), &p_, r_.get(), 0), c.rc);
        Fields f = run(0, 24, 4);
        for (uint32_t j = 0; j < c.converted; ++j)
            f = f + run(128 + 80 * j, 14, 4);
        EXPECT_EQ(bytes(r_->data, r_->data + c.size), converted(rec, f));
    }
}

TEST_F(SysOwn, GigabitConfigurationNeedsItsWholeFirstRecord)
{
    Reply a = records(0, 2, 1359);
    EngineProbe e;
    e.script(kTm9200, 0x9235, 0x26, {a});
    EXPECT_EQ(PSCgigeconfig_9235_26(dev_.get(), &p_, r_.get(), 0), -109);
    EXPECT_EQ(bytes(r_->data, r_->data + 1359), pattern(1359, 1));
    EXPECT_EQ(PSCgigeconfig_9235_26(dev_.get(), nullptr, r_.get(), 0), -105);
}

// ---- cache partitions ----

TEST_F(SysOwn, StatisticsStepBy272WhateverTheStride)
{
    Reply a = records(0, 2, 272);
    a.stride = 256;
    EngineProbe e;
    e.script(kTm9200, 0x9238, 0x04, {a});
    EXPECT_EQ(PSCcpgetstats_9238_04(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(bytes(r_->data + 272, r_->data + 544), converted(pattern(272, 2), run(0, 29, 8)));
}

TEST_F(SysOwn, GeneralConfigurationShortAndLongForms)
{
    for (size_t size : {size_t{416}, size_t{444}}) {
        r_ = new_results();
        EngineProbe e;
        e.script(kTm9200, 0x9238, 0x05, {records(0, 1, size)});
        EXPECT_EQ(PSCcpgeneralconfig_9238_05(dev_.get(), &p_, r_.get(), 0), 0);
        const Fields f = size == 416 ? run(0, 6, 4) : run(0, 6, 4) + run(416, 7, 4);
        EXPECT_EQ(bytes(r_->data, r_->data + size), converted(pattern(size, 1), f)) << size;
    }
}

// ---- array environment trace ----

TEST_F(SysOwn, EnvironmentTraceHeaderByCodeLevel)
{
    for (int32_t level : {0x5866, 0x5867}) {
        SCOPED_TRACE(level);
        dev_->ucode_level = level;
        EngineProbe e;
        e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            r->number_of_records = 5;
            r->bytes_per_record = 6;
            r->first_record_number = 7;
            r->max_record_number = 8;
            r->sub_header1 = 0x0A000000; // reversed by the query
            r->sub_header2 = 0x0B000000;
            Rec h(16);
            h.u16(0, 4).u16(2, 0x102).u16(4, 0x103).u16(6, 0x104).u32(8, 0x10000005).u32(12, 0x10000006);
            std::memcpy(r->data, h.data().data(), 16);
            std::memcpy(r->data + 16, "wxyz", 4);
            return 0;
        };
        auto rec = std::make_unique<T_ZUB_ENVTRACE_REC>();
        EXPECT_EQ(PSCenvtrace(dev_.get(), nullptr, &p_, rec.get(), 0), 0);
        EXPECT_EQ(e.calls.at(0).engine, kSysCall);
        if (level == 0x5867) {
            EXPECT_EQ(rec->count, 5);
            EXPECT_EQ(rec->record_length, 6);
            EXPECT_EQ(rec->first_record, 7);
            EXPECT_EQ(rec->max_record, 8);
            EXPECT_EQ(rec->header1, 0x0Au);
            EXPECT_EQ(rec->header2, 0x0Bu);
            EXPECT_EQ(rec->data[0], 0x00); // data from offset 0: the header's first byte
            EXPECT_EQ(rec->data[1], 0x04);
        } else {
            EXPECT_EQ(rec->count, 4);
            EXPECT_EQ(rec->record_length, 0x102);
            EXPECT_EQ(rec->max_record, 0x104);
            EXPECT_EQ(rec->header2, 0x10000006u);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(rec->data), 4), "wxyz");
        }
    }
    p_.use_ext_data_buff_f = 1;
    T_ZUB_ENVTRACE_REC *rec = new T_ZUB_ENVTRACE_REC;
    EngineProbe e;
    EXPECT_EQ(PSCenvtrace(dev_.get(), nullptr, &p_, rec, 0), -22);
    EXPECT_TRUE(e.calls.empty());
    delete rec;
}

TEST_F(SysOwn, EnvironmentTraceRefusesACountPastWhatArrived)
{
    dev_->ucode_level = 0x5866;
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->data[0] = 0xFF; // 65535 bytes claimed after a 16-byte header
        r->data[1] = 0xFF;
        return 0;
    };
    auto rec = std::make_unique<T_ZUB_ENVTRACE_REC>();
    std::memset(rec.get(), 0x5A, sizeof *rec);
    EXPECT_EQ(PSCenvtrace(dev_.get(), nullptr, &p_, rec.get(), 0), -112);
    EXPECT_EQ(rec->count, 0);
    EXPECT_EQ(rec->data[0], 0x5A);
}

// ---- ping and diagnostic records ----

TEST_F(SysOwn, PingPollSendsABigEndianCopyAndTracesItsFailure)
{
    const unsigned char poll[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    unsigned char mine[4] = {};
    p_.extra_parms_p = mine;
    p_.extra_parms_length = sizeof mine;
    EngineProbe e;
    Reply fail;
    fail.rc = -16;
    fail.status = 0x8A;
    e.script(kComplex, 0x013C, 0, {fail});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(PSCpingpoll(dev_.get(), nullptr, &p_, poll, r_.get(), 0), -16);
        text = cap.text();
    }
    const bytes want = {0x04, 0x03, 0x02, 0x01, 0x05, 0x06, 0x08, 0x07};
    EXPECT_EQ(e.calls.at(0).params, want);
    EXPECT_EQ(poll[0], 0x01);
    EXPECT_EQ(p_.extra_parms_p, mine); // the caller's block is back in the request
    EXPECT_TRUE(has(text, "PSCpingpoll call to zelmSysCall failed with rc = -16")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 8a")) << text;
    p_.use_ext_data_buff_f = 2;
    EXPECT_EQ(PSCpingpoll(dev_.get(), nullptr, &p_, poll, r_.get(), 0), -22);
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(SysOwn, ErrorRecordsSubOrder0BGoesThroughThe9200Engine)
{
    p_.sys_f6_sub_command = 0x0B;
    p_.sys_f6_sub_format = 0;
    EngineProbe e;
    e.script(kTm9200, 0x018A, 1, {records(0, 1, 16)});
    EXPECT_EQ(PSCzelerrors(dev_.get(), &p_, r_.get(), 0x4242), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].engine, kTm9200);
    EXPECT_EQ(e.calls[0].ctx, 0x4242u); // the caller's context
    EXPECT_EQ(p_.sys_f6_sub_command, 1);
    EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(pattern(16, 1), {{2, 2}, {4, 4}, {10, 2}, {12, 4}}));
}

TEST_F(SysOwn, FollowUpReadMakesASecondCallOnlyWhenMoreRemain)
{
    struct Case {
        uint8_t last;
        uint32_t max;
        size_t calls;
    } cases[] = {{5, 5, 1}, {5, 9, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.max);
        std::vector<unsigned char> ext(64, 0);
        r_ = new_results();
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = 64;
        std::memset(&p_, 0, sizeof p_);
        p_.use_ext_data_buff_f = 1;
        Reply first;
        first.recs = {Rec(16).u8(0, 4), Rec(16).u8(0, c.last)};
        first.to_ext = true;
        first.max = c.max;
        Reply more;
        more.recs = {Rec(16).fill(0x77)};
        more.to_ext = true;
        EngineProbe e;
        e.script(kComplex, 0x0144, 0, {first, more});
        int second_ctx = 0;
        EXPECT_EQ(PSCsaitinfo(dev_.get(), &second_ctx, &p_, r_.get(), 0), 0);
        EXPECT_EQ(e.calls.size(), c.calls);
        EXPECT_EQ(e.calls.at(0).p.entry_count, 15u);
        EXPECT_EQ(e.calls.at(0).second, nullptr);
        if (c.calls == 2) {
            EXPECT_EQ(e.calls[1].p.start_entry, c.last + 1u);
            EXPECT_EQ(e.calls[1].second, &second_ctx);
            EXPECT_EQ(r_->number_of_records, 3u);
            EXPECT_EQ(r_->ext_data_length, 48u);
            EXPECT_EQ(ext[32], 0x77);
        }
    }
}

TEST_F(SysOwn, PagedCountersRunInPagesAndSum)
{
    dev_->ucode_level = 0x5267;
    p_.syscall_id = 0x01A7;
    p_.sys_f6_sub_command = 2;
    p_.specified_director = 1;
    p_.start_entry = 10;
    p_.entry_count = 600;
    EngineProbe e;
    e.answer = [](int call, zub_syscall_parms *, zub_syscall_results *r) {
        Rec rec(72);
        rec.u16(8, 0x0102).u16(10, 0x0304);
        for (int f = 0; f < 15; ++f)
            rec.u32(12 + 4 * f, static_cast<uint32_t>(call + 1) * (f + 1));
        std::memcpy(r->data, rec.data().data(), 72);
        r->number_of_records = 1;
        r->bytes_per_record = 72;
        return 0;
    };
    EXPECT_EQ(PSCnlruquery(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 5u);
    const uint32_t counts[] = {128, 128, 128, 128, 88};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e.calls[i].p.entry_count, counts[i]) << i;
        EXPECT_EQ(e.calls[i].p.start_entry, 10 + 128 * i) << i;
        EXPECT_EQ(e.calls[i].p.syscall_id, 0x01A7);
    }
    // Pages 1..5 give (k)(f+1) each: the sum is 15 (f+1).
    for (int f = 0; f < 15; ++f)
        EXPECT_EQ(h32(r_->data + 12 + 4 * f), 15u * (f + 1)) << f;
    EXPECT_EQ(h16(r_->data + 8), 0x0102);
    EXPECT_EQ(p_.start_entry, 10u);
    EXPECT_EQ(p_.entry_count, 600u);
}

TEST_F(SysOwn, PagedCountersStopAtTheFirstFailedPageAndNeedDirectorOne)
{
    p_.syscall_id = 0x01A7;
    p_.sys_f6_sub_command = 2;
    p_.specified_director = 1;
    p_.entry_count = 1000;
    EngineProbe e;
    e.answer = [](int call, zub_syscall_parms *, zub_syscall_results *r) {
        r->number_of_records = 1;
        r->bytes_per_record = 72;
        return call == 1 ? -16 : 0;
    };
    EXPECT_EQ(PSCnlruquery(dev_.get(), &p_, r_.get()), -16);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(p_.entry_count, 1000u);

    p_.specified_director = 0;
    EngineProbe none;
    EXPECT_EQ(PSCnlruquery(dev_.get(), &p_, r_.get()), -22);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(SysOwn, DeviceRecordEntriesFollowTheStrideInEights)
{
    Reply a = records(0, 2, 20);
    EngineProbe e;
    e.script(kComplex, 0x012C, 0, {a});
    EXPECT_EQ(PSCsadvrecd(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(e.calls.at(0).p.entry_count, 0xFFFFu);
    EXPECT_EQ(e.calls.at(0).second, nullptr);
    // Two entries per record, records 16 bytes apart: fields at 4, 12, 20, 28.
    bytes area(r_->data, r_->data + 40);
    bytes sent = pattern(20, 1);
    const bytes second = pattern(20, 2);
    sent.insert(sent.end(), second.begin(), second.end());
    EXPECT_EQ(area, converted(sent, {{4, 2}, {12, 2}, {20, 2}, {28, 2}}));
}

} // namespace

namespace {

// Failure texts: the queries that name one write it and the status byte,
// each line whole; the others stay silent.
TEST_F(SysOwn, FailureTextsOfTheQueriesThatHaveThem)
{
    struct Case {
        const char *what;
        std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)> call;
        uint16_t code;
        const char *text; // null: no failure line
    } cases[] = {
        {"PSCpingtabl", [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return PSCpingtabl(d, nullptr, p, r, 0);
         }, 0x013E, "PSCpingtabl call to zelmSysCall failed with rc = -16"},
        {"PSCpingtabl_2", [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return PSCpingtabl_2(d, p, r);
         }, 0x013E, "PSCpingtabl_2 call to zelmSysCall failed with rc = -16"},
        {"PSCsaitinfo", [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return PSCsaitinfo(d, nullptr, p, r, 0);
         }, 0x0144, "PSCsaitinfo call to zelmSysCall failed with rc = -16"},
        {"PSCdircnfig", [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return PSCdircnfig(d, nullptr, p, r, 0);
         }, 0x010F, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&p_, 0, sizeof p_);
        Reply fail;
        fail.rc = -16;
        fail.status = 0x8A;
        EngineProbe e;
        e.script(kComplex, c.code, 0, {fail});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(c.call(dev_.get(), &p_, r_.get()), -16);
            text = cap.text();
        }
        if (c.text != nullptr) {
            EXPECT_TRUE(has(text, std::string("Error: ") + c.text + " File:")) << text;
            EXPECT_TRUE(has(text, "Error: order17 rc = 8a File:")) << text;
        } else {
            EXPECT_FALSE(has(text, "failed with rc")) << text;
            EXPECT_FALSE(has(text, "order17 rc")) << text;
        }
    }
}

} // namespace

namespace {

TEST_F(SysOwn, PagedCountersAddNoMoreRecordsThanTheFirstPageHeld)
{
    p_.syscall_id = 0x01A7;
    p_.sys_f6_sub_command = 2;
    p_.specified_director = 1;
    p_.entry_count = 512; // two pages of 256
    EngineProbe e;
    e.answer = [](int call, zub_syscall_parms *, zub_syscall_results *r) {
        const uint32_t n = call == 0 ? 1 : 3;
        for (uint32_t i = 0; i < n; ++i) {
            Rec rec(72);
            for (int f = 0; f < 15; ++f)
                rec.u32(12 + 4 * f, call == 0 ? 1 : 10);
            std::memcpy(r->data + 72 * i, rec.data().data(), 72);
        }
        r->number_of_records = n;
        r->bytes_per_record = 72;
        return 0;
    };
    EXPECT_EQ(PSCnlruquery(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(h32(r_->data + 12), 11u);          // the one summed record
    EXPECT_EQ(get_be32(r_->data + 72 + 12), 10u); // the last page's second record as it came
}

} // namespace
