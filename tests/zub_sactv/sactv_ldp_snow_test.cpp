// Log device pool and snow commands against the scripted engine: the
// records and blocks each sends, what stays in the caller's request, the
// padded block of 0x1E with its record conversion, and the own request of
// 0x20.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

#if !ZUB_EARLIER_LEVEL // The log-pool and snow commands exist at the current level only.

namespace {

using namespace sactvtest;

using Pool = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const void *, zub_syscall_results *);
using SnowBlock = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, unsigned char *, zub_syscall_results *);

class LogPools : public CmdTest {};

TEST_F(LogPools, EachBuilderSendsItsRecordsConvertedInOneCall)
{
    struct Case {
        const char *name;
        Pool fn;
        uint8_t sub;
        size_t size;
        Fields f;
        size_t count;
    } cases[] = {
        {"1", ASClogdvpool_1, 1, 16, {{14, 2}}, 3},     {"2", ASClogdvpool_2, 2, 8, {{0, 2}}, 2},
        {"3", ASClogdvpool_3, 3, 8, {{0, 4}, {4, 2}}, 1}, {"4", ASClogdvpool_4, 4, 8, {{0, 4}, {4, 2}}, 2},
        {"5", ASClogdvpool_5, 5, 8, {{0, 4}, {4, 2}}, 2}, {"6", ASClogdvpool_6, 6, 8, {{0, 2}}, 2},
        {"8", ASClogdvpool_8, 8, 8, {{0, 2}}, 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = static_cast<uint32_t>(k.count);
        bytes host, want;
        for (size_t i = 0; i < k.count; ++i) {
            const bytes rec = pattern(k.size, static_cast<uint8_t>(10 * i + 1));
            host.insert(host.end(), rec.begin(), rec.end());
            const bytes w = converted(rec, k.f); // what host order reads as on the wire
            want.insert(want.end(), w.begin(), w.end());
        }
        const bytes before = host;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, host.data(), r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kSysCall);
        EXPECT_EQ(c.p.syscall_id, 0x8161);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.extra_parms_length, k.count * k.size);
        EXPECT_EQ(c.params, want);
        EXPECT_EQ(host, before);
        EXPECT_EQ(p_.extra_parms_length, k.count * k.size);
        EXPECT_EQ(p_.extra_parms_p, c.p.extra_parms_p); // the copy's address, already freed
        if (k.sub == 1) {
            // The pool names go to the text hook, one per record, as sent.
            ASSERT_EQ(e.texts.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(e.texts[i].text.size(), 12u);
                EXPECT_EQ(e.texts[i].direction, 1);
                EXPECT_EQ(e.texts[i].where, c.p.extra_parms_p + 16 * i);
            }
        }
    }
}

TEST_F(LogPools, EmptyListsNullsAndLongLists)
{
    bytes recs(16, 0);
    EngineProbe e;
    p_.entry_count = 0;
    EXPECT_EQ(ASClogdvpool_1(dev_.get(), &p_, recs.data(), r_.get()), -12);
    EXPECT_EQ(ASClogdvpool_8(dev_.get(), &p_, recs.data(), r_.get()), -12);
    EXPECT_EQ(p_.syscall_id, 0);
    p_.entry_count = 1;
    EXPECT_EQ(ASClogdvpool_2(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(ASClogdvpool_2(dev_.get(), &p_, recs.data(), nullptr), -12);
    EXPECT_EQ(ASClogdvpool_9(dev_.get(), nullptr, r_.get()), -12);
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASClogdvpool_3(dev_.get(), &p_, recs.data(), r_.get()), -101);
    }
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(p_.extra_parms_p, recs.data());
    // A count whose length passes 32 bits is refused before the records are read.
    p_.entry_count = 0x10000000;
    EXPECT_EQ(ASClogdvpool_1(dev_.get(), &p_, recs.data(), r_.get()), -112);
    p_.entry_count = 1;
    EXPECT_TRUE(e.calls.empty());

    // The device is the engine's to refuse.
    EXPECT_EQ(ASClogdvpool_2(nullptr, &p_, recs.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);

    bytes many(80000, 0x5A);
    p_.entry_count = 10000;
    EXPECT_EQ(ASClogdvpool_6(dev_.get(), &p_, many.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.extra_parms_length, 80000u);
    EXPECT_EQ(e.calls[1].p.entry_count, 10000u);
}

TEST_F(LogPools, NineSendsTheRequestAsFilledAndFailuresTraceOnlyWhileTracing)
{
    EngineProbe e;
    unsigned char own[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    p_.extra_parms_p = own;
    p_.extra_parms_length = 8;
    p_.sys_parm1 = 77;
    EXPECT_EQ(ASClogdvpool_9(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x8161);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 9);
    EXPECT_EQ(e.calls[0].p.sys_parm1, 77u);
    EXPECT_EQ(e.calls[0].params, bytes(own, own + 8));

    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = 0x3A;
        return -16;
    };
    bytes recs(8, 0);
    p_.entry_count = 1;
    std::string quiet, loud;
    {
        Capture cap(0);
        EXPECT_EQ(ASClogdvpool_4(dev_.get(), &p_, recs.data(), r_.get()), -16);
        quiet = cap.text();
    }
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASClogdvpool_4(dev_.get(), &p_, recs.data(), r_.get()), -16);
        // The request still names the freed copy: a caller sending it again sets the block first.
        p_.extra_parms_p = nullptr;
        p_.extra_parms_length = 0;
        EXPECT_EQ(ASClogdvpool_9(dev_.get(), &p_, r_.get()), -16);
        loud = cap.text();
    }
    EXPECT_TRUE(quiet.empty()) << quiet;
    EXPECT_TRUE(has(loud, "ASClogdvpool_4 call to zelmSysCall failed with rc = -16 File:")) << loud;
    EXPECT_TRUE(has(loud, "ASClogdvpool_9 call to zelmSysCall failed with rc = -16 File:")) << loud;
    EXPECT_TRUE(has(loud, "order17 rc = 3a File:")) << loud;
}

class SnowCommands : public CmdTest {};

TEST_F(SnowCommands, FixedBlocksGoUnconvertedAndStayInTheRequest)
{
    const struct {
        SnowBlock fn;
        uint8_t sub;
        size_t size;
    } cases[] = {
        {ASCsnowactive_0B, 0x0B, 24}, {ASCsnowactive_0C, 0x0C, 8},  {ASCsnowactive_0D, 0x0D, 8},
        {ASCsnowactive_0E, 0x0E, 8},  {ASCsnowactive_0F, 0x0F, 16}, {ASCsnowactive_10, 0x10, 8},
        {ASCsnowactive_11, 0x11, 8},  {ASCsnowactive_12, 0x12, 32}, {ASCsnowactive_13, 0x13, 32},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(int(k.sub));
        std::memset(&p_, 0, sizeof p_);
        bytes block = pattern(40, k.sub);
        const bytes before = block;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, block.data(), r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kSysCall);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x815E);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(e.calls[0].params, bytes(before.begin(), before.begin() + static_cast<long>(k.size)));
        EXPECT_EQ(block, before);
        EXPECT_EQ(p_.extra_parms_p, block.data());
        EXPECT_EQ(p_.extra_parms_length, k.size);
        EXPECT_EQ(k.fn(dev_.get(), &p_, nullptr, r_.get()), -12);
    }
}

TEST_F(SnowCommands, RequestAsFilledKeepsOrSetsTheSubOrder)
{
    EngineProbe e;
    p_.sys_f6_sub_command = 0x07;
    p_.sys_parm1 = 5;
    EXPECT_EQ(ASCsnowactive(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(ASCsnowactive_14(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x815E);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x07);
    EXPECT_EQ(e.calls[0].p.sys_parm1, 5u);
    EXPECT_EQ(e.calls[1].p.sys_f6_sub_command, 0x14);
    EXPECT_EQ(ASCsnowactive(dev_.get(), &p_, nullptr), -12);
    EXPECT_EQ(ASCsnowactive_14(dev_.get(), nullptr, r_.get()), -12);
}

TEST_F(SnowCommands, BlockOf1EIsPaddedOnlyWhenNeededAndPutBack)
{
    for (uint32_t length : {13u, 16u, 0u}) {
        SCOPED_TRACE(length);
        std::memset(&p_, 0, sizeof p_);
        bytes block = pattern(16, 0x40);
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = length;
        EngineProbe e;
        EXPECT_EQ(ASCsnowactive_1E(dev_.get(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x815E);
        EXPECT_EQ(c.p.sys_f6_sub_command, 0x1E);
        EXPECT_EQ(c.p.extra_parms_length, (length + 7) / 8 * 8);
        bytes want(block.begin(), block.begin() + length);
        want.resize((length + 7) / 8 * 8, 0);
        EXPECT_EQ(c.params, want);
        if (length % 8 == 0)
            EXPECT_EQ(c.p.extra_parms_p, block.data());
        else
            EXPECT_NE(c.p.extra_parms_p, block.data());
        EXPECT_EQ(p_.extra_parms_p, block.data());
        EXPECT_EQ(p_.extra_parms_length, length);
    }
    EngineProbe e;
    bytes big(65536, 0);
    p_.extra_parms_p = big.data();
    p_.extra_parms_length = 65536;
    EXPECT_EQ(ASCsnowactive_1E(dev_.get(), &p_, r_.get()), -112);
    p_.extra_parms_length = 65537;
    EXPECT_EQ(ASCsnowactive_1E(dev_.get(), &p_, r_.get()), -112);
    p_.extra_parms_length = 65535; // the largest block still padded
    EXPECT_EQ(ASCsnowactive_1E(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 65536u);
    p_.extra_parms_length = 13;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCsnowactive_1E(dev_.get(), &p_, r_.get()), -101);
    }
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(p_.extra_parms_p, big.data());
    EXPECT_EQ(p_.extra_parms_length, 13u);
}

TEST_F(SnowCommands, RecordsOf1EConvertOnSuccessOrDetail61)
{
    const Fields f = {{0, 4}, {4, 4}, {8, 4}};
    struct Case {
        int rc;
        uint8_t detail;
        bool converts, traces;
    } cases[] = {
        {0, 0, true, false}, {-5, 0x61, true, false}, {-16, 0x61, true, false},
        {-5, 0x60, false, true}, {-16, 0, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.rc << " " << int(k.detail));
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        Reply a = rep(k.rc, 0x2C, k.detail);
        a.recs = {pattern(16, 1), pattern(16, 90)};
        e.script(kSysCall, 0x815E, 0x1E, {a});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(ASCsnowactive_1E(dev_.get(), &p_, r_.get()), k.rc);
            text = cap.text();
        }
        const Fields used = k.converts ? f : Fields{};
        EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(pattern(16, 1), used));
        EXPECT_EQ(bytes(r_->data + 16, r_->data + 32), converted(pattern(16, 90), used));
        EXPECT_EQ(has(text, "ASCsnowactive_1E call to zelmSysCall failed with rc = "), k.traces) << text;
    }
    // A detail code left from an earlier reply does not count.
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -105; };
    const bytes stale = pattern(16, 1);
    std::memcpy(r_->data, stale.data(), 16);
    r_->number_of_records = 1;
    r_->bytes_per_record = 16;
    r_->syscall_return_code = 0x61;
    EXPECT_EQ(ASCsnowactive_1E(nullptr, &p_, r_.get()), -105);
    EXPECT_EQ(bytes(r_->data, r_->data + 16), stale);
}

TEST_F(SnowCommands, Sub20SendsARequestOfItsOwn)
{
    unsigned char hops[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    p_.syscall_id = 0x1234;
    p_.sys_f6_sub_command = 0x02;
    p_.sys_f6_sub_format = 0x03;
    std::memcpy(p_.access_id, "ABCDEFGHIJKL", 12);
    p_.access_tag = 0xCAFE;
    p_.vql_hop_list_length = 3;
    p_.vql_hop_list_p = hops;
    p_.timeout = 99;
    p_.verbose = 1;
    p_.extra_parms_length = 64;
    p_.entry_count = 4;
    const zub_syscall_parms before = p_;
    std::memset(r_->data, 0xEE, 100);
    r_->number_of_records = 7;

    EngineProbe e;
    EXPECT_EQ(ASCsnowactive_20(dev_.get(), &p_, r_.get(), 0x4242, 0x11111111, 0x22222222), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &c = e.calls[0];
    EXPECT_NE(c.where, &p_);
    EXPECT_EQ(c.verbose, 1);
    zub_syscall_parms want{};
    want.syscall_id = 0x815E;
    want.sys_f6_sub_command = 0x20;
    want.sys_f6_sub_format = 0x03;
    std::memcpy(want.access_id, "ABCDEFGHIJKL", 12);
    want.access_tag = 0xCAFE;
    want.sys_parm1 = 0x11111111;
    want.sys_parm2 = 0x22222222;
    want.vql_hop_list_length = 3;
    std::memcpy(want.vql_buff, hops, 8);
    EXPECT_EQ(c.p.vql_hop_list_p, c.where->vql_buff);
    want.vql_hop_list_p = c.p.vql_hop_list_p;
    EXPECT_EQ(std::memcmp(&c.p, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&p_, &before, sizeof before), 0);
    // The reply was cleared before the call.
    EXPECT_EQ(r_->number_of_records, 0u);
    EXPECT_EQ(bytes(r_->data, r_->data + 100), bytes(100, 0));

    // No hop list, whatever the pointer holds.
    p_.vql_hop_list_length = 0;
    EXPECT_EQ(ASCsnowactive_20(dev_.get(), &p_, r_.get(), 0, 1, 2), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.vql_hop_list_length, 0);
    EXPECT_EQ(e.calls[1].p.vql_hop_list_p, nullptr);
    EXPECT_EQ(bytes(e.calls[1].p.vql_buff, e.calls[1].p.vql_buff + 8), bytes(8, 0));
}

TEST_F(SnowCommands, Sub20RefusalsAndItsOwnFailureLine)
{
    EngineProbe e;
    p_.vql_hop_list_length = 2;
    p_.vql_hop_list_p = nullptr;
    std::memset(r_->data, 0xEE, 8);
    EXPECT_EQ(ASCsnowactive_20(dev_.get(), &p_, r_.get(), 0, 1, 2), -22);
    p_.vql_hop_list_length = 0;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCsnowactive_20(dev_.get(), &p_, r_.get(), 0, 1, 2), -9);
    }
    EXPECT_EQ(bytes(r_->data, r_->data + 8), bytes(8, 0xEE)); // untouched
    EXPECT_EQ(ASCsnowactive_20(dev_.get(), nullptr, r_.get(), 0, 1, 2), -12);
    EXPECT_EQ(ASCsnowactive_20(dev_.get(), &p_, nullptr, 0, 1, 2), -12);
    EXPECT_TRUE(e.calls.empty());

    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = 0x2C;
        r->syscall_return_code = 0x07;
        return -16;
    };
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCsnowactive_20(dev_.get(), &p_, r_.get(), 0, 1, 2), -16);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "815e_20, ASCsnowactive_20 call to zelmSysCall failed with rc = -16 (order17=2c-07) File:"))
        << text;
    EXPECT_FALSE(has(text, "order17 rc =")) << text;
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
