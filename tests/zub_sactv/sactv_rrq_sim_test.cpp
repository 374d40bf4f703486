// Remote-replication queries and the remote scan through the real engine
// to the simulated array, in process on the virtual clock: the array serves
// raw record rows in its own byte order, and what it received is read from
// its request log.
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

#if !ZUB_EARLIER_LEVEL // The remote-replication queries of the 0x925x family exist at the current level only.

namespace {

using namespace cmdtest;
using simcore::F6Reply;
using simcore::F6Request;

struct Array : SimArrayGatekeeper {
    // A row of n records of `size` bytes, each a different pattern.
    void rows(uint16_t code, int sub, size_t size, uint32_t n)
    {
        simcore::RecordTable t;
        t.bytes_per_record = static_cast<uint32_t>(size);
        for (uint32_t i = 0; i < n; ++i) {
            simcore::RecordTable::Record rec;
            rec.key = i;
            rec.data = pattern(size, static_cast<uint8_t>(1 + 40 * i));
            t.records.push_back(rec);
        }
        array->add_table(code, sub, t);
    }
};

uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

using Query4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

const Fields kSnowBase = run(0, 2, 2) + run(8, 6, 4) + run(32, 2, 2) + run(40, 2, 4) + Fields{{86, 2}} +
                         run(88, 5, 4) + run(108, 2, 2) + run(112, 15, 4) + run(176, 8, 2) + run(192, 40, 4);

TEST(RemoteReplOnTheArray, QueriesTurnTheArraysRowsToHostOrder)
{
    struct Case {
        const char *name;
        Query4 fn;
        uint16_t code;
        uint8_t sub, sf;
        size_t size;
        Fields f;
    } cases[] = {
        {"linkhandling", PSCvqllinkhandling_9250_13, 0x9250, 0x13, 0, 84, {{0, 4}, {4, 4}, {8, 4}, {80, 2}, {82, 2}}},
        {"groupdata", PSCvqlgroupdata_9250_20, 0x9250, 0x20, 0, 96, Fields{{4, 2}} + run(32, 16, 4)},
        {"consgrp", PSCvqlconsgrpquery_9251_01, 0x9251, 0x01, 0, 48, {}},
        {"snow01 sf3", PSCvqlsnow_9253_01, 0x9253, 0x01, 3, 364, kSnowBase + Fields{{36, 4}, {352, 4}, {356, 4}}},
        {"snow02", PSCvqlsnow_9253_02, 0x9253, 0x02, 0, 16, {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}}},
        {"snow03", PSCvqlsnow_9253_03, 0x9253, 0x03, 0, 24, {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 8}}},
        {"targets sf1", PSCdvqltargets_9254_10, 0x9254, 0x10, 1, 56, {{0, 2}, {4, 2}, {8, 2}, {10, 2}, {12, 4}}},
        {"targets sf2", PSCdvqltargets_9254_10, 0x9254, 0x10, 2, 56, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            plat_vclock_install(0);
            {
                Array a;
                a.rows(k.code, k.sub, k.size, 3);
                auto r = new_results();
                zub_syscall_parms p{};
                p.sys_f6_sub_format = k.sf;
                ASSERT_EQ(k.fn(a.dev.get(), &p, r.get(), 0), 0);
                EXPECT_EQ(r->number_of_records, 3u);
                EXPECT_EQ(r->bytes_per_record, k.size);
                for (uint32_t i = 0; i < 3; ++i) {
                    SCOPED_TRACE(i);
                    const bytes got(r->data + i * k.size, r->data + (i + 1) * k.size);
                    EXPECT_EQ(got, converted(pattern(k.size, static_cast<uint8_t>(1 + 40 * i)), k.f));
                }
                const auto rq = a.sent(k.code);
                ASSERT_EQ(rq.size(), 1u);
                EXPECT_EQ(rq[0].sub_command, k.sub);
                EXPECT_EQ(rq[0].sub_format, k.sf);
            }
            plat_vclock_remove();
        });
    }
}

TEST(RemoteReplOnTheArray, StatusQuerySendsItsBlockBigEndianAndConvertsTheRows)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        {
            Array a;
            a.rows(0x9254, 0x02, 108, 2);
            uint32_t block[8] = {1, 2, 3, 0x01020304, 5, 6, 7, 0xA0B0C0D0};
            const std::vector<uint32_t> before(block, block + 8);
            auto r = new_results();
            zub_syscall_parms p{};
            p.extra_parms_p = reinterpret_cast<unsigned char *>(block);
            p.extra_parms_length = sizeof block;
            ASSERT_EQ(PSCrdcstatus_9254_02(a.dev.get(), &p, r.get(), 0), 0);
            EXPECT_EQ(std::vector<uint32_t>(block, block + 8), before);
            const auto rq = a.sent(0x9254);
            ASSERT_EQ(rq.size(), 1u);
            ASSERT_EQ(rq[0].body.size(), 32u);
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(be32(rq[0].body, 4 * i), before[i]);
            for (uint32_t i = 0; i < 2; ++i)
                EXPECT_EQ(bytes(r->data + 108 * i, r->data + 108 * (i + 1)),
                          converted(pattern(108, static_cast<uint8_t>(1 + 40 * i)), run(0, 27, 4)));
        }
        plat_vclock_remove();
    });
}

// The array answers each scan chunk with one 8-byte record per entry: the
// entry's first word plus 0x100000, then four bytes of its own.
F6Reply scan_answer(const F6Request &rq)
{
    F6Reply rp;
    rp.flags = ZUB_SYSR_RECORD_HEADER;
    rp.nrec = rq.entry_count;
    rp.bpr = 8;
    for (uint32_t i = 0; i < rq.entry_count && 32 * i + 4 <= rq.body.size(); ++i) {
        const uint32_t v = be32(rq.body, 32 * i) + 0x100000;
        const uint8_t rec[8] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0xEE, 0xDD, 0xCC, 0xBB};
        rp.payload.insert(rp.payload.end(), rec, rec + 8);
    }
    return rp;
}

TEST(RemoteReplOnTheArray, ScanOf5000RecordsGoesIn2028Chunks)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        {
            Array a;
            a.array->on(0x9254, 0x82, scan_answer);
            // 32-byte records of eight host-order words.
            std::vector<uint32_t> blk(5000 * 8);
            for (uint32_t i = 0; i < 5000; ++i)
                for (uint32_t w = 0; w < 8; ++w)
                    blk[8 * i + w] = (i << 8) | w;
            const std::vector<uint32_t> host = blk;
            auto r = new_results();
            zub_syscall_parms p{};
            p.syscall_flags = ZUB_SYSC_LARGE_XFER;
            p.entry_count = 5000;
            p.extra_parms_p = reinterpret_cast<unsigned char *>(blk.data());
            p.extra_parms_length = 5000 * 32;
            ASSERT_EQ(ASCrdcscans_9254_82(a.dev.get(), &p, r.get(), 0), 0);
            EXPECT_EQ(blk, host);
            EXPECT_EQ(p.entry_count, 5000u);
            EXPECT_EQ(p.extra_parms_p, reinterpret_cast<unsigned char *>(blk.data()));

            const auto rq = a.sent(0x9254);
            ASSERT_EQ(rq.size(), 3u);
            const uint32_t counts[] = {2028, 2028, 944};
            uint32_t first = 0;
            for (size_t c = 0; c < 3; ++c) {
                SCOPED_TRACE(c);
                EXPECT_EQ(rq[c].sub_command, 0x82);
                EXPECT_EQ(rq[c].entry_count, counts[c]);
                ASSERT_EQ(rq[c].body.size(), counts[c] * 32u);
                for (uint32_t k : {0u, counts[c] / 2, counts[c] - 1})
                    for (uint32_t w = 0; w < 8; ++w)
                        EXPECT_EQ(be32(rq[c].body, 32 * k + 4 * w), ((first + k) << 8) | w);
                first += counts[c];
            }
            // The last chunk's records, their first word in host order.
            EXPECT_EQ(r->number_of_records, 944u);
            for (uint32_t k : {0u, 943u}) {
                uint32_t v;
                std::memcpy(&v, r->data + 8 * k, 4);
                EXPECT_EQ(v, ((4056 + k) << 8) + 0x100000);
                EXPECT_EQ(r->data[8 * k + 4], 0xEE);
            }
        }
        plat_vclock_remove();
    });
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
