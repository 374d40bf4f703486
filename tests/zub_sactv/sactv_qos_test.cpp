// Quality-of-service commands and queries, performance quotas and cache
// partitions against the scripted engine.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using InPlaceFn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, unsigned char *, zub_syscall_results *);
using F6Fn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class Qos : public CmdTest {};

TEST_F(Qos, InPlaceBlocksAreSentBigEndianAndFlipBackOnASecondSend)
{
    Fields prior;
    for (int i = 0; i < 32; ++i)
        prior = prior + run(16 * i, 2, 4) + run(16 * i + 8, 3, 2);
    struct Case {
        const char *name;
        InPlaceFn fn;
        uint16_t code;
        uint8_t sub;
        int sf; // -1: the caller's
        size_t size;
        Fields fields;
    } cases[] = {
        {"set controls", ASCqossetctrls_9230_81, 0x9230, 0x81, -1, 128, run(40, 17, 4)},
        {"set extended controls", ASCqossetctrls_9230_81_01, 0x9230, 0x81, -1, 160, run(40, 17, 4) + run(112, 2, 4)},
        {"device priorities", ASCqosdevprior_9230_82, 0x9230, 0x82, -1, 512, prior},
        {"add statistics devices", ASCqosadddevstats_9230_83, 0x9230, 0x83, -1, 256, run(0, 64, 4)},
        {"remove statistics devices", ASCqosrmdevstats_9230_84, 0x9230, 0x84, -1, 256, run(0, 64, 4)},
        {"partition group", ASCcpaddrmgroup_9238_82, 0x9238, 0x82, 5, 80, run(0, 11, 4)},
        {"partition devices", ASCcpmovedevices_9238_83, 0x9238, 0x83, 4, 256, run(0, 64, 4)},
        {"partition group change", ASCcpmodifygroup_9238_84, 0x9238, 0x84, 5, 64, run(32, 7, 4)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block = pattern(k.size);
        const bytes host = block;
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = 9;
        EngineProbe e;
        e.script(kSysCall, k.code, k.sub, {rep(-20, 0x33)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, block.data(), r_.get()), -20);
            text = cap.text();
        }
        EXPECT_EQ(k.fn(dev_.get(), &p_, block.data(), r_.get()), -20);
        ASSERT_EQ(e.calls.size(), 2u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kSysCall);
        EXPECT_EQ(c.p.syscall_id, k.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, k.sf < 0 ? 9 : k.sf);
        EXPECT_EQ(c.p.extra_parms_length, k.size);
        EXPECT_EQ(c.second, static_cast<const void *>(dev_->dev_name));
        EXPECT_EQ(c.params, converted(host, k.fields));
        EXPECT_EQ(e.calls[1].params, host); // the block was left big-endian
        EXPECT_EQ(block, host);
        EXPECT_FALSE(has(text, "failed with rc")) << text;
    }
}

TEST_F(Qos, InPlaceBuildersRefuseABlockNamedShorterOrMissing)
{
    bytes block(256, 0);
    EngineProbe e;
    p_.extra_parms_length = 128;
    EXPECT_EQ(ASCqosadddevstats_9230_83(dev_.get(), &p_, block.data(), r_.get()), -112);
    EXPECT_EQ(block, bytes(256, 0));
    p_.extra_parms_length = 0;
    EXPECT_EQ(ASCcpmodifygroup_9238_84(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(Qos, BuildersWithoutABlockSetTheirDirectorOrSubFormat)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);
        uint16_t code;
        uint8_t sub;
        uint8_t caller_sf, sent_sf;
        bool director;
    } cases[] = {
        {"clear statistics", ASCqosclrdevstats_9230_85, 0x9230, 0x85, 3, 3, false},
        {"DMSP value", ASCsetdevdmspval_9230_90, 0x9230, 0x90, 0, 0, true},
        {"DMSP table", ASCactdevdmsptbl_9230_91, 0x9230, 0x91, 0, 0, true},
        {"partition controls, sub-format 7", ASCcpsetctrls_9238_81, 0x9238, 0x81, 7, 7, false},
        {"partition controls, sub-format 0", ASCcpsetctrls_9238_81, 0x9238, 0x81, 0, 4, false},
        {"run-time settings", ASCcpmodifyruntime_9238_85, 0x9238, 0x85, 6, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = k.caller_sf;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kSysCall);
        EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, k.sent_sf);
        EXPECT_EQ(e.calls[0].p.specified_director, k.director ? 2 : 0);
        EXPECT_EQ(e.calls[0].p.director_num, k.director ? 0xDAu : 0u);
    }
}

TEST_F(Qos, ZelmSysCallBuildersLeaveAMissingDeviceToTheEngine)
{
    // No device check of their own: the real engine answers -105.
    bytes block(256, 0);
    EXPECT_EQ(ASCqosclrdevstats_9230_85(nullptr, &p_, r_.get()), -105);
    EXPECT_EQ(ASCqosadddevstats_9230_83(nullptr, &p_, block.data(), r_.get()), -105);
    EXPECT_EQ(ASCcpmodifyruntime_9238_85(nullptr, &p_, r_.get()), -105);
    EXPECT_EQ(ASCqoscntrl(nullptr, &p_, block.data(), r_.get()), -105);
}

TEST_F(Qos, QueriesConvertTheirRecordsByLayoutAndResult)
{
    struct Case {
        const char *name;
        F6Fn fn;
        uint16_t code;
        uint8_t sub;
        uint8_t sf;
        int rc;
        size_t size;
        int records;
        Fields per_record;
        bool first_only;
    } cases[] = {
        {"controls sub-format 0", PSCqosrdctrls_9230_01, 0x9230, 0x01, 0, 0, 120, 2, run(32, 17, 4) + Fields{{104, 4}}, true},
        {"controls sub-format 1", PSCqosrdctrls_9230_01, 0x9230, 0x01, 1, 0, 120, 1, run(40, 17, 4) + run(112, 2, 4), true},
        {"controls on -8", PSCqosrdctrls_9230_01, 0x9230, 0x01, 0, -8, 120, 1, {}, true},
        {"controls sub-format 2", PSCqosrdctrls_9230_01, 0x9230, 0x01, 2, 0, 120, 1, {}, true},
        {"device priorities", PSCqosdevprior_9230_02, 0x9230, 0x02, 0, 0, 8, 3, {{0, 4}, {4, 2}, {6, 2}}, false},
        {"statistics buffer on -8", PSCqosstatbuff_9230_03, 0x9230, 0x03, 0, -8, 8, 2, {{0, 4}, {4, 4}}, false},
        {"device statistics", PSCqosdevstats_9230_05, 0x9230, 0x05, 0, 0, 272, 2,
         run(0, 3, 4) + Fields{{12, 2}} + run(16, 32, 8), false},
        {"priority statistics", PSCqospriorstats_9230_06, 0x9230, 0x06, 0, 0, 272, 1, run(0, 2, 4) + run(16, 32, 8), false},
        {"DMSP table", PSCdmsptblinfo_9230_10, 0x9230, 0x10, 0, 0, 16, 1, {}, false},
        {"device priority words", PSCqosdevprior_9230_20, 0x9230, 0x20, 0, 0, 4, 3, {{0, 4}}, false},
        {"quota pairs", PSCperfquota_9272_01, 0x9272, 0x01, 0, 0, 8, 2, {{0, 4}, {4, 4}}, false},
        {"quota records on -8", PSCperfquota_9272_02, 0x9272, 0x02, 0, -8, 72, 2, run(0, 2, 4) + run(40, 8, 4), false},
        {"quota statistics", PSCperfquota_9272_10, 0x9272, 0x10, 0, 0, 120, 1, run(0, 6, 4) + run(24, 12, 8), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = k.sf;
        r_ = new_results();
        const bytes area = pattern(k.size * k.records);
        Reply a = rep(k.rc);
        for (int i = 0; i < k.records; ++i)
            a.recs.push_back(bytes(area.begin() + i * k.size, area.begin() + (i + 1) * k.size));
        EngineProbe e;
        e.script(kTm9200, k.code, k.sub, {a});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0x77), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(e.calls[0].ctx, k.code == 0x9272 ? 0x77u : dev_->broker_context);
        Fields want;
        for (int i = 0; i < (k.first_only ? 1 : k.records); ++i)
            for (auto [o, w] : k.per_record)
                want.push_back({o + static_cast<int>(i * k.size), w});
        EXPECT_EQ(bytes(r_->data, r_->data + area.size()), converted(area, want));
    }
}

TEST_F(Qos, QueryBlocksGoInPlaceAndMustHoldTheirEntries)
{
    struct Case {
        const char *name;
        F6Fn fn;
        size_t size;
    } cases[] = {{"device buffer", PSCqosdevbuff_9230_04, 4096}, {"priority statistics", PSCqospriorstats_9230_06, 128}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block = pattern(k.size);
        const bytes host = block;
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(k.size);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, converted(host, run(0, static_cast<int>(k.size / 4), 4)));
        EXPECT_EQ(block, e.calls[0].params);

        p_.extra_parms_length = static_cast<uint32_t>(k.size - 8);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -112);
        EXPECT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(block, converted(host, run(0, static_cast<int>(k.size / 4), 4)));
    }
}

// ---- classic control 0x813F and the value query 0x0168 ----

TEST_F(Qos, ControlEntriesAreCopiedConvertedAndCounted)
{
    bytes entries(24 * 100);
    for (size_t i = 0; i < 100; ++i) {
        bytes e = pattern(24, static_cast<uint8_t>(i));
        e[16] = i % 2 ? 1 : 0; // the byte that says whether the u16 at 2 counts
        std::copy(e.begin(), e.end(), entries.begin() + 24 * i);
    }
    const bytes host = entries;
    struct Case {
        uint32_t count;
        int want;
        uint32_t sent;
    } cases[] = {{0, 0, 1}, {2, 0, 2}, {100, 0, 100}, {101, -22, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.count);
        p_ = zub_syscall_parms{};
        p_.entry_count = k.count;
        p_.sys_f6_sub_command = 0x05;
        EngineProbe e;
        EXPECT_EQ(ASCqoscntrl(dev_.get(), &p_, entries.data(), r_.get()), k.want);
        EXPECT_EQ(p_.entry_count, k.count);
        EXPECT_EQ(entries, host);
        if (k.want != 0) {
            EXPECT_TRUE(e.calls.empty());
            continue;
        }
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x813F);
        EXPECT_EQ(c.p.sys_f6_sub_command, 0x05);
        EXPECT_EQ(c.p.entry_count, k.sent);
        EXPECT_EQ(c.p.extra_parms_length, 24 * k.sent);
        Fields want;
        for (uint32_t i = 0; i < k.sent; ++i) {
            const int b = static_cast<int>(24 * i);
            want = want + Fields{{b, 2}, {b + 12, 4}, {b + 10, 2}};
            if (i % 2)
                want.push_back({b + 2, 2});
        }
        EXPECT_EQ(c.params, converted(bytes(host.begin(), host.begin() + 24 * k.sent), want));
    }
}

TEST_F(Qos, LongControlEntriesAndTheFailureTrace)
{
    bytes entries = pattern(96);
    p_.entry_count = 2;
    EngineProbe e;
    e.script(kSysCall, 0x813F, 0, {rep(-7, 0x4A)});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCqoscntrl_0_2(dev_.get(), &p_, entries.data(), r_.get()), -7);
        text = cap.text();
    }
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].params, converted(pattern(96), {{0, 2}, {2, 2}, {12, 4}, {48, 2}, {50, 2}, {60, 4}}));
    EXPECT_TRUE(has(text, "ASCqoscntrl_0_2 call to zelmSysCall failed with rc = -7 ")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 4a ")) << text;
}

TEST_F(Qos, ControlOneFillsTheOutputRecordOnSuccessOnly)
{
    const bytes blk = pattern(16);
    const bytes answer = pattern(24, 0x30);
    bytes out(24, 0xEE);
    EngineProbe e;
    Reply ok = rep(0);
    ok.recs = {answer};
    e.script(kSysCall, 0x813F, 0x01, {ok, rep(-3)});
    EXPECT_EQ(ASCqoscntrl_1(dev_.get(), &p_, const_cast<unsigned char *>(blk.data()), r_.get(), out.data()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 16u);
    EXPECT_EQ(e.calls[0].params, converted(blk, {{0, 4}, {4, 4}, {12, 2}}));
    EXPECT_EQ(p_.entry_count, 1u); // 0 became 1 in the caller's request
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(out, converted(answer, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {18, 2}}));

    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(ASCqoscntrl_1(dev_.get(), &p_, const_cast<unsigned char *>(blk.data()), r_.get(), out.data()), -3);
    EXPECT_EQ(out, bytes(24, 0xEE));
    EXPECT_EQ(ASCqoscntrl_1(dev_.get(), &p_, const_cast<unsigned char *>(blk.data()), r_.get(), nullptr), -12);
    p_.entry_count = 101;
    EXPECT_EQ(ASCqoscntrl_1(dev_.get(), &p_, const_cast<unsigned char *>(blk.data()), r_.get(), out.data()), -22);
    EXPECT_EQ(e.calls.size(), 2u);
}

TEST_F(Qos, ValueQueryConvertsBySubOrderAndSubFormat)
{
    struct Case {
        const char *name;
        uint8_t sub, sf;
        int rc;
        size_t size;
        Fields fields;
    } cases[] = {
        {"sub-order 0, sub-format 1", 0, 1, 0, 12, {{6, 2}, {8, 4}}},
        {"sub-order 0 on -8", 0, 0, -8, 12, {{6, 2}, {8, 4}}},
        {"sub-order 0, sub-format 2", 0, 2, 0, 12, {}},
        {"sub-order 1", 1, 5, 0, 28, run(0, 6, 4) + Fields{{26, 2}}},
        {"sub-order 2", 2, 0, 0, 12, {}},
    };
    const bytes qblk = pattern(16, 0x60);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_command = k.sub;
        p_.sys_f6_sub_format = k.sf;
        r_ = new_results();
        const bytes area = pattern(2 * k.size);
        Reply a = rep(k.rc);
        a.recs = {bytes(area.begin(), area.begin() + k.size), bytes(area.begin() + k.size, area.end())};
        EngineProbe e;
        e.script(kComplex, 0x0168, k.sub, {a});
        EXPECT_EQ(PSCqosvalues(dev_.get(), &p_, r_.get(), const_cast<unsigned char *>(qblk.data())), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kComplex);
        EXPECT_EQ(e.calls[0].second, nullptr);
        EXPECT_EQ(e.calls[0].p.entry_count, 0xFFFFu);
        EXPECT_EQ(e.calls[0].params, k.sub == 1 ? converted(qblk, {{0, 4}, {4, 4}}) : bytes{});
        Fields want = k.fields;
        for (auto [o, w] : k.fields)
            want.push_back({o + static_cast<int>(k.size), w});
        EXPECT_EQ(bytes(r_->data, r_->data + area.size()), converted(area, want));
    }
    EngineProbe e;
    p_ = zub_syscall_parms{};
    p_.sys_f6_sub_command = 1;
    EXPECT_EQ(PSCqosvalues(dev_.get(), &p_, r_.get(), nullptr), -12);
    p_.sys_f6_sub_command = 0;
    EXPECT_EQ(PSCqosvalues(dev_.get(), &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(e.calls.size(), 1u);
}

// ---- performance quotas ----

TEST_F(Qos, QuotaListsAreCopiedRoundedAndConvertedByCount)
{
    struct Case {
        const char *name;
        F6Fn fn;
        uint8_t sub;
        size_t length;
        uint32_t count;
        Fields fields;
        int want;
    } cases[] = {
        {"0x81 one entry", ASCperfquota_9272_81, 0x81, 64, 1, run(32, 6, 4) + Fields{{56, 8}}, 0},
        {"0x81 no entries", ASCperfquota_9272_81, 0x81, 64, 0, {}, 0},
        {"0x82 one entry of 60 bytes", ASCperfquota_9272_82, 0x82, 60, 1, Fields{{0, 4}} + run(36, 5, 4), 0},
        {"0x83 two entries", ASCperfquota_9272_83, 0x83, 16, 2, run(0, 4, 4), 0},
        {"no bytes", ASCperfquota_9272_83, 0x83, 0, 0, {}, -9},
        {"more entries than bytes", ASCperfquota_9272_83, 0x83, 16, 3, {}, -112},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block = pattern(64);
        const bytes host = block;
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(k.length);
        p_.entry_count = k.count;
        EngineProbe e;
        EXPECT_EQ(k.fn(nullptr, &p_, r_.get(), 0), k.want);
        EXPECT_EQ(p_.syscall_id, 0x9272);
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
        EXPECT_EQ(block, host);
        if (k.want != 0) {
            EXPECT_TRUE(e.calls.empty());
            continue;
        }
        ASSERT_EQ(e.calls.size(), 1u);
        bytes want = converted(bytes(host.begin(), host.begin() + k.length), k.fields);
        want.resize((k.length + 7) & ~size_t{7}, 0);
        EXPECT_EQ(e.calls[0].params, want);
    }
}

TEST_F(Qos, QuotaBlocksConvertTheirHeaderAndCountedEntries)
{
    for (uint32_t count : {0u, 2u}) {
        SCOPED_TRACE(count);
        bytes block = pattern(64);
        put32(block, 8, count);
        const bytes host = block;
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = 64;
        EngineProbe e;
        EXPECT_EQ(ASCperfquota_9272_85(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, converted(host, Fields{{0, 8}, {8, 4}, {12, 4}} + run(16, 4 * count, 4)));
    }
    bytes block(48, 0);
    put32(block, 8, 3); // 16 + 3 x 16 bytes do not fit in 48
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 48;
    EngineProbe e;
    EXPECT_EQ(ASCperfquota_9272_84(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_EQ(ASCperfquota_9272_84(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(Qos, QuotaRepliesConvertOnOppositeOutcomes)
{
    const bytes words = Rec(8).u32(0, 0x01020304).u32(4, 0x05060708).data();
    struct Case {
        const char *name;
        F6Fn fn;
        uint8_t sub;
        int rc;
        Fields want;
        const char *trace;
    } cases[] = {
        {"0x81 on 0", ASCperfquota_9272_81, 0x81, 0, {{0, 4}, {4, 4}}, nullptr},
        {"0x81 on a failure", ASCperfquota_9272_81, 0x81, -6, {}, "ASCperfquota_9272_81 call to syscall_9200_tm failed with rc = -6 "},
        {"0x84 on 0", ASCperfquota_9272_84, 0x84, 0, {}, nullptr},
        {"0x84 on a failure", ASCperfquota_9272_84, 0x84, -6, {{0, 4}}, "ASCperfquota_9272_84 call to syscall_9200_tm failed with rc = -6 "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block(64, 0);
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = 64;
        p_.entry_count = 1;
        r_ = new_results();
        Reply a = rep(k.rc, 0x5C);
        a.recs = {words};
        EngineProbe e;
        e.script(kTm9200, 0x9272, k.sub, {a});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
            text = cap.text();
        }
        EXPECT_EQ(bytes(r_->data, r_->data + 8), converted(words, k.want));
        if (k.trace != nullptr) {
            EXPECT_TRUE(has(text, k.trace)) << text;
        }
        EXPECT_EQ(has(text, "order17 rc = 5c"), k.sub == 0x81 && k.rc < 0) << text;
    }
}

TEST_F(Qos, AllocationFailuresAnswerTheFamilysCodeWithNothingSent)
{
    bytes block(64, 0);
    struct Case {
        const char *name;
        std::function<int()> call;
        long nth;
        int want;
    };
    std::vector<Case> cases = {
        {"control request copy", [&] { return ASCqoscntrl(dev_.get(), &p_, block.data(), r_.get()); }, 1, -101},
        {"control entries", [&] { return ASCqoscntrl_0_2(dev_.get(), &p_, block.data(), r_.get()); }, 2, -101},
        {"control block", [&] { return ASCqoscntrl_1(dev_.get(), &p_, block.data(), r_.get(), block.data() + 32); }, 1,
         -101},
        {"value query block",
         [&] {
             p_.sys_f6_sub_command = 1;
             return PSCqosvalues(dev_.get(), &p_, r_.get(), block.data());
         },
         1, -101},
        {"quota request copy", [&] { return ASCperfquota_9272_83(dev_.get(), &p_, r_.get(), 0); }, 1, -9},
        {"quota block", [&] { return ASCperfquota_9272_83(dev_.get(), &p_, r_.get(), 0); }, 2, -9},
        {"quota header block", [&] { return ASCperfquota_9272_84(dev_.get(), &p_, r_.get(), 0); }, 2, -9},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        p_ = zub_syscall_parms{};
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = 64;
        p_.entry_count = 1;
        EngineProbe e;
        int rc;
        {
            AllocFailsAt fail(k.nth);
            rc = k.call();
        }
        EXPECT_EQ(rc, k.want);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
