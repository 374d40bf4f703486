// Initiator-group builders against the scripted engine: the fields each
// sub-format turns in the caller's block, the typed entry list, the copy
// builders and the session mask's private request.
#include <cstdint>
#include <cstring>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

class InitiatorGroup : public CmdTest {
protected:
    void point(bytes &blk, int sub_format)
    {
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<uint8_t>(sub_format);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    }
};

TEST_F(InitiatorGroup, InPlaceBuildersTurnTheFieldsOfTheSubFormat)
{
    // The text fields (0:64 of 0x81, 0:8 and 8:12 of 0x89) go through the
    // text hook, which leaves them as they are here.
    const Fields f89 = Fields{{20, 2}, {22, 2}} + run(24, 4, 4) + run(40, 4, 4) + Fields{{56, 4}};
    struct Case {
        Builder fn;
        uint8_t sub;
        int sf;
        size_t size;
        Fields f;
    } cases[] = {
        {ASCinitiatorgroup_9261_84, 0x84, 1, 128, {{8, 8}}},
        {ASCinitiatorgroup_9261_84, 0x84, 2, 120, {{8, 8}, {112, 8}}},
        {ASCinitiatorgroup_9261_84, 0x84, 3, 128, {}},
        {ASCinitiatorgroup_9261_83, 0x83, 0, 96 + 4096 * 4, Fields{{72, 8}, {80, 4}} + run(96, 4096, 4)},
        {ASCinitiatorgroup_9261_83, 0x83, 3, 96 + 8192 * 4, Fields{{72, 8}, {80, 4}, {84, 2}, {88, 8}} + run(96, 8192, 4)},
        {ASCinitiatorgroup_9261_83, 0x83, 6, 96 + 8192 * 4, {}},
        {ASCinitiatorgroup_9261_81, 0x81, 2, 64, {}},
        {ASCinitiatorgroup_9261_81, 0x81, 5, 72, {{64, 8}}},
        {ASCinitiatorgroup_9261_85, 0x85, 1, 176 + 4096 * 4, Fields{{72, 2}} + run(112, 32, 2) + run(176, 4096, 4)},
        {ASCinitiatorgroup_9261_85, 0x85, 2, 176 + 4096 * 4, Fields{{72, 2}, {144, 8}} + run(176, 4096, 4)},
        {ASCinitiatorgroup_9261_86, 0x86, 9, 312, {{256, 2}, {258, 2}, {304, 8}}},
        {ASCinitiatorgroup_9261_87, 0x87, 0, 288, run(280, 4, 2)},
        {ASCinitiatorgroup_9261_88, 0x88, 3, 280, {{8, 8}, {272, 8}}},
        {ASCinitiatorgroup_9261_89, 0x89, 0, 60, f89},
        {ASCinitiatorgroup_9261_89, 0x89, 2, 80, f89 + Fields{{64, 8}, {72, 8}}},
        {ASCinitiatorgroup_9261_8C, 0x8C, 3, 80, f89 + Fields{{64, 8}, {72, 8}}},
        {ASCinitiatorgroup_9261_8C, 0x8C, 4, 80, {}},
        {ASCinitiatorgroup_9261_8B, 0x8B, 2, 40, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.sub) << " sf " << k.sf);
        const bytes host = pattern(k.size);
        bytes blk = host;
        point(blk, k.sf);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.where, &p_);
        EXPECT_EQ(c.p.syscall_id, 0x9261);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.params, converted(host, k.f));
        EXPECT_EQ(blk, converted(host, k.f)); // left big-endian
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
        // Sent again unrebuilt, the fields go back to host order.
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 2u);
        EXPECT_EQ(e.calls[1].params, host);
    }
}

TEST_F(InitiatorGroup, TextFieldsGoThroughTheTextHookTowardsTheArray)
{
    bytes blk = pattern(80);
    point(blk, 1);
    EngineProbe e;
    EXPECT_EQ(ASCinitiatorgroup_9261_89(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.texts.size(), 2u);
    EXPECT_EQ(e.texts[0].where, blk.data());
    EXPECT_EQ(e.texts[0].text.size(), 8u);
    EXPECT_EQ(e.texts[1].where, blk.data() + 8);
    EXPECT_EQ(e.texts[1].text.size(), 12u);
    for (const auto &t : e.texts)
        EXPECT_EQ(t.direction, 1);
}

TEST_F(InitiatorGroup, ABlockShorterThanItsFieldsIsRefusedUntouched)
{
    struct Case {
        Builder fn;
        int sf;
        size_t size;
    } cases[] = {
        {ASCinitiatorgroup_9261_84, 2, 119},
        {ASCinitiatorgroup_9261_83, 3, 96 + 8192 * 4 - 1},
        {ASCinitiatorgroup_9261_83, 0, 96 + 4096 * 4 - 1},
        {ASCinitiatorgroup_9261_85, 0, 176 + 4096 * 4 - 2},
        {ASCinitiatorgroup_9261_86, 0, 0},
        {ASCinitiatorgroup_9261_8A, 2, 7},
        {ASCinitiatorgroup_9261_8D, 3, 135},
        {ASCsessmask_9261_8F, 0, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.size);
        const bytes host = pattern(k.size + 16);
        bytes blk = host;
        point(blk, k.sf);
        p_.extra_parms_length = static_cast<uint32_t>(k.size);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), -112);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(blk, host);
    }
}

TEST_F(InitiatorGroup, NullRequestOrReplyIsMissing)
{
    Builder all[] = {ASCinitiatorgroup_9261_81, ASCinitiatorgroup_9261_82, ASCinitiatorgroup_9261_8A,
                     ASCinitiatorgroup_9261_8B, ASCinitiatorgroup_9261_8D, ASCsessmask_9261_8F};
    for (Builder fn : all) {
        EngineProbe e;
        EXPECT_EQ(fn(dev_.get(), nullptr, r_.get(), 0), -12);
        EXPECT_EQ(fn(dev_.get(), &p_, nullptr, 0), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

// An entry list: header of hdr bytes, then the entries back to back.
struct Entry {
    const char *tag;
    size_t size;
};
bytes entry_list(size_t hdr, std::initializer_list<Entry> entries, uint16_t count, size_t tail = 0)
{
    size_t size = hdr + tail;
    for (const Entry &e : entries)
        size += e.size;
    bytes b = pattern(size);
    size_t at = hdr;
    for (const Entry &e : entries) {
        std::memcpy(b.data() + at, e.tag, std::strlen(e.tag));
        at += e.size;
    }
    put16(b, 80, count);
    return b;
}
Fields shifted(const Fields &f, int by)
{
    Fields out;
    for (auto [o, w] : f)
        out.push_back({o + by, w});
    return out;
}
const Fields kFib = {{4, 2}, {320, 2}, {322, 2}, {368, 8}};
const Fields kIsc = {{4, 2}, {328, 2}, {330, 2}, {376, 8}, {392, 2}};
const Fields kCg = {{4, 2}};

TEST_F(InitiatorGroup, TypedEntriesAreWalkedByTheirTags)
{
    const Fields h01 = {{72, 8}, {80, 2}}, h2 = {{72, 8}, {80, 2}, {88, 8}};
    struct Case {
        const char *what;
        int sf;
        bytes blk;
        Fields f;
    } cases[] = {
        {"FIB, CG, other", 0, entry_list(88, {{"FIB", 384}, {"CG", 72}, {"XYZ", 72}}, 3),
         h01 + shifted(kFib, 88) + shifted(kCg, 88 + 384)},
        {"ISC2 then CG", 1, entry_list(88, {{"ISC2", 588}, {"CG", 72}}, 2),
         h01 + shifted(kIsc, 88) + shifted(kCg, 88 + 588)},
        {"ISC0 ISC1 ISC3 at 96", 2, entry_list(96, {{"ISC0", 460}, {"ISC1", 524}, {"ISC3", 652}}, 3),
         h2 + shifted(kIsc, 96) + shifted(kIsc, 96 + 460) + shifted(kIsc, 96 + 460 + 524)},
        {"count stops the walk", 0, entry_list(88, {{"CG", 72}, {"CG", 72}}, 1), h01 + shifted(kCg, 88)},
        {"ISC of no known size ends it", 0, entry_list(88, {{"CG", 72}, {"ISC7", 460}, {"CG", 72}}, 3),
         h01 + shifted(kCg, 88)},
        {"sub-format 3 converts nothing", 3, entry_list(88, {{"CG", 72}}, 1), {}},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        const bytes host = k.blk;
        point(k.blk, k.sf);
        EngineProbe e;
        EXPECT_EQ(ASCinitiatorgroup_9261_82(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x82);
        EXPECT_EQ(e.calls[0].params, converted(host, k.f));
    }
}

TEST_F(InitiatorGroup, AnEntryRunningPastTheBlockIsRefusedBeforeAnyConversion)
{
    // The second entry's last field (368:8) lies past the end.
    bytes blk = entry_list(88, {{"CG", 72}, {"FIB", 300}}, 2);
    const bytes host = blk;
    point(blk, 0);
    EngineProbe e;
    EXPECT_EQ(ASCinitiatorgroup_9261_82(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(blk, host);
}

TEST_F(InitiatorGroup, CopyBuildersLeaveTheCallersBlockInHostOrder)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        int sf;
        size_t size;
        bool copied;
        Fields f;
    } cases[] = {
        {ASCinitiatorgroup_9261_8A, 0x8A, 1, 16, false, {}},
        {ASCinitiatorgroup_9261_8A, 0x8A, 2, 16, true, {{0, 8}}},
        {ASCinitiatorgroup_9261_8E, 0x8E, 2, 12, true, {{0, 8}}},
        {ASCinitiatorgroup_9261_8E, 0x8E, 0, 12, false, {}},
        {ASCinitiatorgroup_9261_8D, 0x8D, 0, 13, true, {}},
        {ASCinitiatorgroup_9261_8D, 0x8D, 3, 140, true, {{128, 8}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.sub) << " sf " << k.sf);
        const bytes host = pattern(k.size);
        bytes blk = host;
        point(blk, k.sf);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x9261);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
        EXPECT_EQ(blk, host);
        if (!k.copied) {
            EXPECT_EQ(c.where, &p_);
            EXPECT_EQ(c.params, host);
            continue;
        }
        EXPECT_NE(c.where, &p_);
        EXPECT_NE(c.p.extra_parms_p, blk.data());
        bytes want = converted(host, k.f);
        want.resize((k.size + 7) / 8 * 8, 0); // rounded up, zero-filled
        EXPECT_EQ(c.params, want);
    }
}

TEST_F(InitiatorGroup, CopyThatCannotBeAllocatedSendsNothing)
{
    for (long nth : {1L, 2L}) {
        bytes blk = pattern(16);
        point(blk, 0);
        EngineProbe e;
        int rc = 0;
        {
            AllocFailsAt fail(nth);
            rc = ASCinitiatorgroup_9261_8D(dev_.get(), &p_, r_.get(), 0);
        }
        EXPECT_EQ(rc, -9);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(p_.syscall_id, 0x9261);
        EXPECT_EQ(p_.sys_f6_sub_command, 0x8D);
    }
}

TEST_F(InitiatorGroup, SessionMaskSendsOneValueFromAPrivateRequest)
{
    const uint64_t value = 0x0102030405060708ull;
    bytes blk(8);
    std::memcpy(blk.data(), &value, 8);
    std::memset(&p_, 0, sizeof p_);
    p_.syscall_id = 0x1111;
    p_.sys_f6_sub_command = 0x22;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = 8;
    const zub_syscall_parms before = p_;
    EngineProbe e;
    Reply ok = rep(0);
    ok.recs = {Rec(8).u64(0, 0xA1A2A3A4A5A6A7A8ull)};
    e.script(kTm9200, 0x9261, 0x8F, {ok});
    EXPECT_EQ(ASCsessmask_9261_8F(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_NE(c.where, &p_);
    EXPECT_EQ(c.p.syscall_id, 0x9261);
    EXPECT_EQ(c.p.sys_f6_sub_command, 0x8F);
    EXPECT_EQ(c.params, (bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(std::memcmp(&p_, &before, sizeof p_), 0);
    EXPECT_EQ(blk, (bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    uint64_t got = 0;
    std::memcpy(&got, r_->data, 8);
    EXPECT_EQ(got, 0xA1A2A3A4A5A6A7A8ull);
}

TEST_F(InitiatorGroup, SessionMaskResultsAndTheFailureTrace)
{
    struct Case {
        int rc;
        bool host_order, traced;
    } cases[] = {{0, true, false}, {-5, false, true}, {3, false, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rc);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        Reply a = rep(k.rc, 0x42);
        a.recs = {Rec(8).u64(0, 0x1122334455667788ull)};
        e.script(kTm9200, 0x9261, 0x8F, {a});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCsessmask_9261_8F(dev_.get(), &p_, r_.get(), 0), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 0u);
        EXPECT_EQ(e.calls[0].p.extra_parms_p, nullptr);
        uint64_t got = 0;
        std::memcpy(&got, r_->data, 8);
        EXPECT_EQ(got == 0x1122334455667788ull, k.host_order);
        const std::string text = cap.text();
        const std::string line =
            "ASCsessmask_9261_8F call to syscall_9200_tm failed with rc = " + std::to_string(k.rc);
        EXPECT_EQ(has(text, line), k.traced) << text;
        EXPECT_EQ(has(text, "order17 rc = 42"), k.traced) << text;
        EXPECT_TRUE(has(text, "Leave: ASCsessmask_9261_8F")) << text;
    }
}

TEST_F(InitiatorGroup, SessionMaskWithoutMemoryIsRefused)
{
    for (long nth : {1L, 2L}) {
        bytes blk(8, 1);
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = blk.data();
        p_.extra_parms_length = 8;
        EngineProbe e;
        int rc = 0;
        {
            AllocFailsAt fail(nth);
            rc = ASCsessmask_9261_8F(dev_.get(), &p_, r_.get(), 0);
        }
        EXPECT_EQ(rc, -101);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
