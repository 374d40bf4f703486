// Network-port builders and the gige record through the real engine to the
// simulated array, in process on the virtual clock: what the array received
// is read from its request log with the wire layouts, and its answers come
// back in host order where the builders convert them.
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array.h"
#include "zub/zub_sactv.h"
#include "zub/zub_syscall.h"

namespace {

using namespace cmdtest;
using simcore::F6Reply;
using simcore::F6Request;

using Array = SimArrayGatekeeper;

uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}
uint16_t be16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b.at(at) << 8 | b.at(at + 1)); }

F6Reply accepted(const F6Request &) { return F6Reply{}; }

TEST(NetPortOnTheArray, PolicyAndSettingValueArriveInArrayOrder)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        a.array->on(0x9235, 0x81, accepted);
        a.array->on(0x9235, 0x83, accepted);
        std::vector<uint8_t> policy(768, 0);
        const uint32_t first = 0x0A0B0C0D, rules = 1, items = 1, item0 = 0x11223344;
        const uint16_t at48 = 0x4142;
        std::memcpy(policy.data(), &first, 4);
        std::memcpy(policy.data() + 48, &at48, 2);
        std::memcpy(policy.data() + 108, &rules, 4);
        std::memcpy(policy.data() + 708, &items, 4);
        std::memcpy(policy.data() + 724, &item0, 4);
        const std::vector<uint8_t> host = policy;
        auto r = new_results();
        zub_syscall_parms p{};
        ASSERT_EQ(ASCipsecurity_9235_81(a.dev.get(), &p, policy.data(), r.get(), 0), 0);
        EXPECT_EQ(policy, host);
        zub_syscall_parms q{};
        q.sys_f6_sub_format = 4;
        ASSERT_EQ(ASCipsecurity_9235_83(a.dev.get(), &q, 0x102, r.get(), 0), 0);

        const auto rq = a.sent(0x9235);
        ASSERT_EQ(rq.size(), 2u);
        EXPECT_EQ(rq[0].sub_command, 0x81);
        ASSERT_EQ(rq[0].body.size(), 768u);
        EXPECT_EQ(be32(rq[0].body, 0), first);
        EXPECT_EQ(be16(rq[0].body, 48), at48);
        EXPECT_EQ(be32(rq[0].body, 108), rules);
        EXPECT_EQ(be32(rq[0].body, 708), items);
        EXPECT_EQ(be32(rq[0].body, 724), item0);
        EXPECT_EQ(rq[1].sub_command, 0x83);
        EXPECT_EQ(rq[1].sub_format, 0);
        EXPECT_EQ(rq[1].parm[1], 0x102u);
        EXPECT_TRUE(rq[1].body.empty());
        plat_vclock_remove();
    });
}

TEST(NetPortOnTheArray, PingEntriesGoAsLaidOutAndTheResultsComeBackInHostOrder)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        a.array->on(0x9235, 0x23, [](const F6Request &) {
            F6Reply rp;
            rp.flags = ZUB_SYSR_RECORD_HEADER;
            rp.nrec = 2;
            rp.bpr = 24;
            for (uint32_t rec = 0; rec < 2; ++rec)
                for (uint32_t v = 0; v < 6; ++v) {
                    const uint32_t x = 0x01000000u * (rec + 1) + v;
                    for (int b = 3; b >= 0; --b)
                        rp.payload.push_back(static_cast<uint8_t>(x >> (8 * b)));
                }
            return rp;
        });
        std::vector<uint8_t> entries(2 * 64);
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = static_cast<uint8_t>(i * 3 + 7);
        t_zub_ping_list list{entries.data(), 2, 0x22, 0x11};
        auto r = new_results();
        zub_syscall_parms p{};
        ASSERT_EQ(ASCpingrequest_9235_23(a.dev.get(), &p, r.get(), &list, 0), 0);
        const auto rq = a.sent(0x9235);
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].entry_count, 2u);
        EXPECT_EQ(rq[0].body, entries);
        EXPECT_EQ(rq[0].parm[0], 0x11u);
        EXPECT_EQ(rq[0].parm[1], 0x22u);
        for (uint32_t rec = 0; rec < 2; ++rec)
            for (uint32_t v = 0; v < 6; ++v)
                EXPECT_EQ(h32(r->data + 24 * rec + 4 * v), 0x01000000u * (rec + 1) + v) << rec << " " << v;
        plat_vclock_remove();
    });
}

TEST(NetPortOnTheArray, GigeRecordReadInHostOrderAndWrittenBigEndian)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        std::vector<uint8_t> wire(272);
        for (size_t i = 0; i < wire.size(); ++i)
            wire[i] = static_cast<uint8_t>(i + 1);
        const uint8_t v264[4] = {0x01, 0x02, 0x03, 0x04}, v268[2] = {0x05, 0x06};
        std::memcpy(wire.data() + 264, v264, 4);
        std::memcpy(wire.data() + 268, v268, 2);
        a.array->on(0x8159, 1, [wire](const F6Request &) {
            F6Reply rp;
            rp.flags = ZUB_SYSR_RECORD_HEADER;
            rp.nrec = 1;
            rp.bpr = 272;
            rp.payload = wire;
            return rp;
        });
        a.array->on(0x8159, 2, accepted);
        auto r = new_results();
        zub_syscall_parms p{};
        const zub_syscall_parms before = p;
        ASSERT_EQ(ASCgigecfg_1(a.dev.get(), &p, r.get()), 0);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
        EXPECT_EQ(h32(r->data + 264), 0x01020304u);
        EXPECT_EQ(h16(r->data + 268), 0x0506u);
        EXPECT_EQ(std::memcmp(r->data, wire.data(), 264), 0);

        std::vector<uint8_t> record(r->data, r->data + 272);
        ASSERT_EQ(ASCgigecfg_2(a.dev.get(), &p, record.data(), r.get()), 0);
        const auto rq = a.sent(0x8159);
        ASSERT_EQ(rq.size(), 2u);
        EXPECT_EQ(rq[0].sub_command, 1);
        EXPECT_EQ(rq[1].sub_command, 2);
        ASSERT_GE(rq[1].body.size(), 272u);
        EXPECT_EQ(std::vector<uint8_t>(rq[1].body.begin(), rq[1].body.begin() + 272), wire);
        plat_vclock_remove();
    });
}

} // namespace
