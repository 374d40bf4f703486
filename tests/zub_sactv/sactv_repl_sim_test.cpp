// Snapshot, dynamic-pair and access-control database commands through the
// real engine to the simulated array, in process on the virtual clock. The
// array only answers as each test registers; what it received is read from
// its request log with the layouts of the wire records.
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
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

F6Reply accepted(const F6Request &)
{
    return F6Reply{};
}

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST(ReplOnTheArray, SnapshotListOf5000RecordsArrivesIn4056And944)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        a.array->on(0x9244, 0x82, accepted);
        // 16-byte records: three host-order words and four bytes sent as they are.
        std::vector<uint8_t> blk(5000 * 16);
        for (uint32_t i = 0; i < 5000; ++i) {
            const uint32_t w[3] = {i, 0x10000 + i, 0xA5000000u | i};
            std::memcpy(blk.data() + 16 * i, w, 12);
            blk[16 * i + 12] = 0xC0;
            blk[16 * i + 15] = static_cast<uint8_t>(i);
        }
        const std::vector<uint8_t> host = blk;
        auto r = new_results();
        zub_syscall_parms p{};
        p.entry_count = 5000;
        p.extra_parms_p = blk.data();
        p.extra_parms_length = static_cast<uint32_t>(blk.size());
        ASSERT_EQ(ASCsnapshot_9244_82(a.dev.get(), &p, r.get(), 0), 0);
        EXPECT_EQ(blk, host);
        EXPECT_EQ(p.entry_count, 5000u);
        EXPECT_EQ(p.extra_parms_p, blk.data());

        const auto rq = a.sent(0x9244);
        ASSERT_EQ(rq.size(), 2u);
        const uint32_t counts[] = {4056, 944};
        uint32_t first = 0;
        for (size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(rq[c].sub_command, 0x82);
            EXPECT_EQ(rq[c].entry_count, counts[c]);
            ASSERT_EQ(rq[c].body.size(), counts[c] * 16u);
            for (uint32_t k : {0u, counts[c] / 2, counts[c] - 1}) {
                const uint32_t i = first + k;
                SCOPED_TRACE(i);
                EXPECT_EQ(be32(rq[c].body, 16 * k), i);
                EXPECT_EQ(be32(rq[c].body, 16 * k + 4), 0x10000 + i);
                EXPECT_EQ(be32(rq[c].body, 16 * k + 8), 0xA5000000u | i);
                EXPECT_EQ(rq[c].body[16 * k + 12], 0xC0);
                EXPECT_EQ(rq[c].body[16 * k + 15], static_cast<uint8_t>(i));
            }
            first += counts[c];
        }
        plat_vclock_remove();
    });
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST(ReplOnTheArray, EstablishedPairsAndTheResultRecord)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        a.array->on(0x9252, 0x83, [](const F6Request &) {
            F6Reply rp;
            rp.flags = ZUB_SYSR_RECORD_HEADER;
            rp.nrec = 1;
            rp.bpr = 16;
            rp.payload = {0x00, 0x02, 0x12, 0x34, 0x00, 0x00, 0xFF, 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0};
            return rp;
        });
        // Two 64-byte records: 32-bit at 0, 4, 32, 40; 16-bit at 8, 10, 12, 36.
        unsigned char recs[2][64] = {};
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t dev_a = 0x100 + i, dev_b = 0x2200 + i, w32 = 0xABCD0000u + i, w40 = 7 + i;
            const uint16_t h8 = 0x0102, h10 = uint16_t(3 + i), h12 = 0x8000, h36 = 0x0F0F;
            std::memcpy(recs[i] + 0, &dev_a, 4);
            std::memcpy(recs[i] + 4, &dev_b, 4);
            std::memcpy(recs[i] + 8, &h8, 2);
            std::memcpy(recs[i] + 10, &h10, 2);
            std::memcpy(recs[i] + 12, &h12, 2);
            std::memcpy(recs[i] + 32, &w32, 4);
            std::memcpy(recs[i] + 36, &h36, 2);
            std::memcpy(recs[i] + 40, &w40, 4);
            recs[i][20] = 0x77;
        }
        zub_dvql_pair_list l{};
        std::memcpy(l.header, "HEADER-OF-TWENTY-FOUR-B!", 24);
        l.count = 2;
        l.option = 0x03;
        l.records = recs;
        zub_dvql_result res;
        std::memset(&res, 0xEE, sizeof res);
        auto r = new_results();
        zub_syscall_parms p{};
        ASSERT_EQ(ASCestdvql_9252_83(a.dev.get(), &p, &l, r.get(), &res, 0), 0);
        EXPECT_EQ(res.value[0], 2);
        EXPECT_EQ(res.value[1], 0x1234);
        EXPECT_EQ(res.value[2], 0);
        EXPECT_EQ(res.value[3], 0xFFFE);
        EXPECT_EQ(res.flag, 1);

        const auto rq = a.sent(0x9252);
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].sub_command, 0x83);
        const auto &b = rq[0].body;
        ASSERT_EQ(b.size(), 32u + 2 * 64);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 24), "HEADER-OF-TWENTY-FOUR-B!");
        EXPECT_EQ(be16(b, 24), 2);
        EXPECT_EQ(b[26], 0x03);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 27, b.begin() + 32), std::vector<uint8_t>(5, 0));
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const size_t at = 32 + 64 * i;
            EXPECT_EQ(be32(b, at + 0), 0x100 + i);
            EXPECT_EQ(be32(b, at + 4), 0x2200 + i);
            EXPECT_EQ(be16(b, at + 8), 0x0102);
            EXPECT_EQ(be16(b, at + 10), 3 + i);
            EXPECT_EQ(be16(b, at + 12), 0x8000);
            EXPECT_EQ(b[at + 20], 0x77);
            EXPECT_EQ(be32(b, at + 32), 0xABCD0000u + i);
            EXPECT_EQ(be16(b, at + 36), 0x0F0F);
            EXPECT_EQ(be32(b, at + 40), 7 + i);
        }
        plat_vclock_remove();
    });
}
#endif

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST(ReplOnTheArray, SnapshotDevicePoolRecordsFollowTheCorrectedSubFormat)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        // Asked in sub-format 0, the array answers in sub-format 4: 44-byte
        // records with 16-bit fields at 0, 18, 20 and 32-bit at 32, 36, 40.
        a.array->on(0x9247, 0x01, [](const F6Request &) {
            F6Reply rp;
            rp.flags = ZUB_SYSR_RECORD_HEADER;
            rp.sub_format = 4;
            rp.nrec = 2;
            rp.bpr = 44;
            for (uint8_t i = 0; i < 2; ++i) {
                std::vector<uint8_t> rec(44, 0);
                rec[0] = 0x01;
                rec[1] = i;
                std::memcpy(rec.data() + 2, "POOL_NAME_00", 12);
                rec[18] = 0x20;
                rec[19] = 0x01;
                rec[20] = 0x30;
                rec[21] = 0x02;
                rec[32] = 0x40;
                rec[35] = 0x03;
                rec[39] = 0x04;
                rec[40] = 0x50;
                rec[43] = 0x05;
                rp.payload.insert(rp.payload.end(), rec.begin(), rec.end());
            }
            return rp;
        });
        auto r = new_results();
        zub_syscall_parms p{};
        p.sys_f6_sub_format = 0;
        ASSERT_EQ(PSCsnapquery_9247_01(a.dev.get(), &p, r.get(), 0), 0);
        EXPECT_EQ(p.sys_f6_sub_format, 4);
        ASSERT_EQ(r->number_of_records, 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const unsigned char *rec = r->data + 44 * i;
            EXPECT_EQ(h16(rec + 0), 0x0100 + i);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(rec + 2), 12), "POOL_NAME_00");
            EXPECT_EQ(h16(rec + 18), 0x2001);
            EXPECT_EQ(h16(rec + 20), 0x3002);
            EXPECT_EQ(h32(rec + 32), 0x40000003u);
            EXPECT_EQ(h32(rec + 36), 0x00000004u);
            EXPECT_EQ(h32(rec + 40), 0x50000005u);
        }
        plat_vclock_remove();
    });
}
#endif

TEST(ReplOnTheArray, DevicePoolOf257ItemsArrivesAs256And1)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        a.array->on(0x9223, 0x91, accepted);
        // Items of two host-order 16-bit values, each sent as a 32-bit word.
        std::vector<uint16_t> items;
        for (uint16_t i = 0; i < 257; ++i) {
            items.push_back(static_cast<uint16_t>(0x0100 + i));
            items.push_back(static_cast<uint16_t>(0x8000 + i));
        }
        unsigned char list[56] = {};
        std::memcpy(list, "POOL-257", 8);
        list[32] = 0x01;
        const uint16_t n = 257;
        std::memcpy(list + 40, &n, 2);
        const void *ip = items.data();
        std::memcpy(list + 48, &ip, sizeof ip);
        auto r = new_results();
        zub_syscall_parms p{};
        p.extra_parms_p = list;
        p.extra_parms_length = sizeof list;
        ASSERT_EQ(ASCaccessdb_9223_91(a.dev.get(), &p, r.get(), 0), 0);

        const auto rq = a.sent(0x9223);
        ASSERT_EQ(rq.size(), 2u);
        const uint32_t counts[] = {256, 1};
        uint32_t first = 0;
        for (size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            const auto &b = rq[c].body;
            EXPECT_EQ(rq[c].sub_command, 0x91);
            ASSERT_EQ(b.size(), 40u + 8 * counts[c]);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data())), "POOL-257");
            EXPECT_EQ(b[32], 0x01);
            EXPECT_EQ(be16(b, 38), counts[c]);
            for (uint32_t k = 0; k < counts[c]; ++k) {
                EXPECT_EQ(be32(b, 40 + 8 * k), 0x0100u + first + k);
                EXPECT_EQ(be32(b, 44 + 8 * k), 0x8000u + first + k);
            }
            first += counts[c];
        }
        plat_vclock_remove();
    });
}

} // namespace
