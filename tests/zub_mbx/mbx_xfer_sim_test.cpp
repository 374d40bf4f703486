// Checked mailbox transfers through the real engine against the simulated
// array's mailbox memory, in process on the virtual clock: pieces on the
// wire, the padded last write piece, the checksum comparison, the faults
// the array can show, and the microcode's watch switch.
#include <memory>
#include <numeric>
#include <vector>

#include "cmd_test_util.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_inline.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_array_mbx.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_mbx.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

constexpr uint8_t kBox = 72;
constexpr uint32_t kBoxStart = 0x340000; // the mailbox's place in global memory

struct Array {
    explicit Array(uint16_t level = 0x5266, bool watch_answered = true, const char *path = "/dev/rdsk/c6t0d0s2")
        : gk(path, array, zelm_array("000187900811", level, 0x20050101),
                                               zelm_device(0, 5760, 3))
    {
        array->take_format4(true); // the earlier level's road to families up to 0x66
        inl->install(*array);
        mbx = simcore::load_mailbox_model(*array, locks, {simcore::MailboxInfo{kBox, 0x20000, kBoxStart}}, inl);
        mbx->older = (level & 0xFF) <= 0x66;
        simcore::InlineAnswer a;
        a.code = 0xFB;
        a.text = "ok";
        if (watch_answered)
            inl->add(a);
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::ArrayLocks> locks = simcore::load_lock_model(*array, 16);
    std::shared_ptr<simcore::SimInline> inl = std::make_shared<simcore::SimInline>();
    std::shared_ptr<simcore::ArrayMailbox> mbx;
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
    // The mailbox's contents set directly on the array, as another host would write them.
    void preload(const std::vector<unsigned char> &bytes)
    {
        simcore::F6Request rq;
        rq.parm[0] = kBox;
        rq.body.assign(bytes.begin(), bytes.end());
        locks->mbox_write(rq);
    }
    std::vector<simcore::F6Request> sent(uint16_t code) const
    {
        std::vector<simcore::F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == code)
                out.push_back(rq);
        return out;
    }
};

std::vector<unsigned char> filled(size_t n, unsigned seed)
{
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 31 + i / 251);
    return b;
}

uint32_t sum(const std::vector<unsigned char> &b, size_t n)
{
    return std::accumulate(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), 0u);
}

uint32_t address_of(const simcore::F6Request &rq) { return (rq.start_entry & 0xFFFF) << 16 | (rq.entry_count & 0xFFFF); }

T_ZUB_MBOX_IO io_of(std::vector<unsigned char> &b, uint32_t address, uint32_t count)
{
    T_ZUB_MBOX_IO io{};
    io.mbox_id = 0x100 + kBox; // only the low byte goes
    io.address = address;
    io.byte_count = count;
    io.data = b.data();
    return io;
}

TEST(MbxTransfer, A64KRangeGoesAsTwoPiecesEachWayAndReadsBackAsWritten)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        std::vector<unsigned char> out = filled(0x10000, 3);
        T_ZUB_MBOX_IO w = io_of(out, 0x100, 0x10000);
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_mbox_write(a.dev(), &w, &p), 0);
        EXPECT_EQ(w.host_checksum, sum(out, out.size()));
        EXPECT_EQ(w.array_checksum, w.host_checksum);
        EXPECT_EQ(a.locks->mailbox(kBox, 0x100, 0x10000), std::vector<uint8_t>(out.begin(), out.end()));

        std::vector<unsigned char> in(0x10000, 0);
        T_ZUB_MBOX_IO r = io_of(in, 0x100, 0x10000);
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(ZUB_mbox_read(a.dev(), &r, &p), 0);
        EXPECT_EQ(in, out);
        EXPECT_EQ(r.array_checksum, sum(out, out.size()));

        const auto writes = a.sent(0x8114), reads = a.sent(0x0121), sums = a.sent(0x0123);
        ASSERT_EQ(writes.size(), 2u);
        ASSERT_EQ(reads.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(address_of(writes[i]), 0x100 + 0x8000 * i);
            EXPECT_EQ(writes[i].body.size(), 0x8000u);
            EXPECT_EQ(writes[i].parm[0], kBox);
            EXPECT_EQ(address_of(reads[i]), 0x100 + 0x8000 * i);
            EXPECT_EQ(reads[i].parm[1] & 0xFFFF, 0x8000u);
            EXPECT_EQ(reads[i].parm[0], kBox);
        }
        // The checksum range: 0x100 and 0x10000 packed into 24 bits.
        ASSERT_EQ(sums.size(), 2u);
        EXPECT_EQ(sums[1].start_entry, 0x0100u);
        EXPECT_EQ(sums[1].entry_count, 0u);
        EXPECT_EQ(sums[1].parm[1], 0x0001u);
        plat_vclock_remove();
    });
}

TEST(MbxTransfer, ThirteenBytesAreSentAsSixteenAndSummedAsThirteen)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        // The buffer holds exactly 13 bytes: the padding must not come from past it.
        std::vector<unsigned char> out = filled(13, 200);
        T_ZUB_MBOX_IO w = io_of(out, 0x40, 13);
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_mbox_write(a.dev(), &w, &p), 0);
        const auto writes = a.sent(0x8114);
        ASSERT_EQ(writes.size(), 1u);
        std::vector<uint8_t> want(out.begin(), out.end());
        want.resize(16, 0);
        EXPECT_EQ(writes[0].body, want);
        const auto sums = a.sent(0x0123);
        ASSERT_EQ(sums.size(), 1u);
        EXPECT_EQ(sums[0].entry_count, 13u);
        EXPECT_EQ(w.host_checksum, sum(out, 13));
        EXPECT_EQ(w.array_checksum, sum(out, 13));
        plat_vclock_remove();
    });
}

TEST(MbxTransfer, AnEmptyRangeSendsNoPieceAndComparesZeroSums)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        std::vector<unsigned char> b(8, 0xEE);
        for (auto fn : {ZUB_mbox_read, ZUB_mbox_write}) {
            T_ZUB_MBOX_IO io = io_of(b, 0x10, 0);
            io.host_checksum = io.array_checksum = 0xDEAD;
            zub_syscall_parms p{};
            EXPECT_EQ(fn(a.dev(), &io, &p), 0);
            EXPECT_EQ(io.host_checksum, 0u);
            EXPECT_EQ(io.array_checksum, 0u);
        }
        EXPECT_TRUE(a.sent(0x8114).empty());
        EXPECT_TRUE(a.sent(0x0121).empty());
        EXPECT_EQ(a.sent(0x0123).size(), 2u);
        EXPECT_EQ(b, std::vector<unsigned char>(8, 0xEE));
        plat_vclock_remove();
    });
}

TEST(MbxTransfer, FaultsOfTheArrayGiveTheirResults)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        struct Case {
            const char *name;
            bool write;
            std::function<void(Array &)> arm;
            int want;
        } cases[] = {
            {"a byte turned on the way back", false, [](Array &a) { a.mbx->corrupt_read(2, 7); }, -305},
            {"a byte stored wrong", true, [](Array &a) { a.mbx->corrupt_write(1, 0x7FFF); }, -302},
            {"the second read piece refused", false, [](Array &a) { a.mbx->fail_read(2, 0x03); }, -303},
            {"a write piece refused", true,
             [](Array &a) {
                 simcore::Injection i;
                 i.kind = simcore::InjectKind::Status;
                 i.value = 0x03;
                 i.syscall_id = 0x8114;
                 a.array->inject(i);
             },
             -300},
            {"the checksum query fails on a read", false, [](Array &a) { a.mbx->fail_checksum(0x03); }, -305},
            {"the checksum query fails on a write", true, [](Array &a) { a.mbx->fail_checksum(0x03); }, -302},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            Array a;
            std::vector<unsigned char> data = filled(0x9000, 9);
            a.preload(data);
            k.arm(a);
            std::vector<unsigned char> b = k.write ? data : std::vector<unsigned char>(0x9000, 0);
            T_ZUB_MBOX_IO io = io_of(b, 0, 0x9000);
            zub_syscall_parms p{};
            EXPECT_EQ((k.write ? ZUB_mbox_write : ZUB_mbox_read)(a.dev(), &io, &p), k.want);
            if (k.want == -303) {
                // The first piece stays in the caller's buffer; nothing further came.
                EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 0x8000),
                          std::vector<unsigned char>(data.begin(), data.begin() + 0x8000));
                EXPECT_EQ(b[0x8000], 0);
                EXPECT_TRUE(a.sent(0x0123).empty());
            }
            if (k.want == -305 || k.want == -302) {
                EXPECT_NE(io.host_checksum, io.array_checksum);
            }
        }
        plat_vclock_remove();
    });
}

TEST(MbxTransfer, WatchTextsSwitchTheArraysWatchRoutine)
{
    IN_CHILD([] {
        plat_vclock_install(1700000000LL * 1000000000LL);
        Array a;
        EXPECT_TRUE(a.mbx->watching());
        EXPECT_EQ(ZUB_ucodeMboxWatch_disable(a.dev()), 0);
        EXPECT_FALSE(a.mbx->watching());
        EXPECT_EQ(ZUB_ucodeMboxWatch_enable(a.dev()), 0);
        EXPECT_TRUE(a.mbx->watching());

        // Microcode that does not know the command: its result, and the trace says so.
        Array b(0x5266, false, "/dev/rdsk/c6t1d0s2");
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_LT(ZUB_ucodeMboxWatch_disable(b.dev()), 0);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, "Disabling the mailbox watch routine")) << text;
        EXPECT_TRUE(has(text, "Mailbox watch failed to be disabled")) << text;
        plat_vclock_remove();
    });
}

TEST(MbxTransfer, MailboxListAndHeadersShowTheMailbox)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        std::vector<unsigned char> out = filled(0x30, 1);
        out.back() = 0x77;
        T_ZUB_MBOX_IO w = io_of(out, 0x1000, 0x30);
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_mbox_write(a.dev(), &w, &p), 0);
        auto r = new_results();
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(PSCsysmailbx(a.dev(), nullptr, &p, r.get(), 0), 0);
        ASSERT_EQ(r->number_of_records, 1u);
        EXPECT_EQ(r->data[0], kBox);
        EXPECT_EQ(fakeengine::h32(r->data + 4), kBoxStart);
        EXPECT_EQ(fakeengine::h32(r->data + 8), 0x1030u);
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(PSCallheadr(a.dev(), nullptr, &p, r.get(), 0), 0);
        EXPECT_EQ(fakeengine::h32(r->data + 12), kBox);
        EXPECT_EQ(fakeengine::h32(r->data + 16), 0x20000u);
        plat_vclock_remove();
    });
}

// The road a level takes to the array: the earlier level sends to an array
// of code family 0x66 or below by format 4 (READ BUFFER allocation 32804),
// every other pairing by format 6 (33024, or 65520 from level 0x5772 on).
TEST(MbxRoad, EachLevelReachesTheMailboxByItsTransport)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        struct Case {
            uint16_t level;
            bool format4;
            uint16_t alloc;
        } cases[] = {
#if ZUB_EARLIER_LEVEL
            {0x5266, true, 32804},
#else
            {0x5266, false, 33024},
#endif
            {0x5874, false, 65520},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.level);
            Array a(k.level);
            std::vector<unsigned char> out = filled(0x9000, 5);
            T_ZUB_MBOX_IO w = io_of(out, 0x200, 0x9000);
            zub_syscall_parms p{};
            ASSERT_EQ(ZUB_mbox_write(a.dev(), &w, &p), 0);
            std::vector<unsigned char> in(0x9000, 0);
            T_ZUB_MBOX_IO r = io_of(in, 0x200, 0x9000);
            std::memset(&p, 0, sizeof p);
            ASSERT_EQ(ZUB_mbox_read(a.dev(), &r, &p), 0);
            EXPECT_EQ(in, out);
            const auto all = a.array->requests();
            ASSERT_EQ(all.size(), 6u); // two pieces and a checksum each way
            for (const auto &rq : all) {
                EXPECT_TRUE(rq.well_formed);
                EXPECT_EQ(rq.format4, k.format4) << std::hex << rq.syscall_id;
                EXPECT_EQ(rq.read_alloc, k.alloc) << std::hex << rq.syscall_id;
            }
        }
        plat_vclock_remove();
    });
}

// Format-4 requests laid out by hand, answered by the array's mailbox: the
// reply's header, its data (right-aligned when three bytes or fewer) and
// the 8-bit sum behind them, and a reply cut to the READ BUFFER's
// allocation answering 0x84.
TEST(MbxRoad, FormatFourRequestsAreAnsweredInTheirLayoutWithinTheAllocation)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        std::vector<unsigned char> mem = filled(0x20000, 11);
        a.preload(mem);
        auto request = [](uint16_t chain, uint16_t id, uint8_t flags, uint32_t address, uint16_t slot,
                          const std::vector<uint8_t> &extra) {
            std::vector<uint8_t> q(24 + extra.size(), 0);
            q[0] = 'Q', q[1] = 'R', q[2] = 'V', q[3] = 0x04;
            q[4] = chain >> 8, q[5] = chain & 0xFF;
            q[6] = static_cast<uint8_t>((q.size() - 8) >> 8), q[7] = static_cast<uint8_t>(q.size() - 8);
            q[8] = 0x17, q[9] = 0xCE, q[10] = 0x03, q[11] = 0x04;
            q[12] = id >> 8, q[13] = id & 0xFF;
            q[16] = flags;
            q[17] = kBox;
            q[18] = static_cast<uint8_t>(address >> 24), q[19] = static_cast<uint8_t>(address >> 16);
            q[20] = static_cast<uint8_t>(address >> 8), q[21] = static_cast<uint8_t>(address);
            q[22] = slot >> 8, q[23] = slot & 0xFF;
            std::copy(extra.begin(), extra.end(), q.begin() + 24);
            return q;
        };
        struct Case {
            const char *name;
            uint32_t address; // mailbox address, as start entry and entry count
            uint16_t length;  // bytes asked for
            uint32_t alloc;   // READ BUFFER allocation
            uint8_t status;
            size_t n;         // data bytes answered
            size_t at;        // where they start
        } cases[] = {
            {"16 bytes", 0x100, 16, 32804, 0x00, 16, 16},
            {"an address above 64K", 0x12345, 8, 32804, 0x00, 8, 16},
            {"two bytes sit at 18 and 19", 0x40, 2, 32804, 0x00, 2, 18},
            {"three bytes sit at 17 to 19", 0x40, 3, 32804, 0x00, 3, 17},
            {"an allocation of 30 takes 10 data bytes", 0x100, 16, 30, 0x84, 10, 16},
            {"32804 bytes do not fit 32804 with the reply's frame", 0, 32804, 32804, 0x84, 32784, 16},
        };
        uint16_t chain = 0x0100;
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            ++chain;
            const std::vector<uint8_t> q = request(chain, 0x0121, 0x01, k.address, k.length, {});
            const uint8_t wcdb[10] = {0x3B, 0x01, 0x5D, 0x04, static_cast<uint8_t>(chain >> 8),
                                      static_cast<uint8_t>(chain), 0, 0, static_cast<uint8_t>(q.size()), 0};
            ASSERT_EQ(a.array->write_buffer(wcdb, 10, q.data(), q.size()).status, 0);
            const uint8_t rcdb[10] = {0x3C, 0x01, 0x1C, 0x04, static_cast<uint8_t>(chain >> 8),
                                      static_cast<uint8_t>(chain), static_cast<uint8_t>(k.alloc >> 16),
                                      static_cast<uint8_t>(k.alloc >> 8), static_cast<uint8_t>(k.alloc), 0};
            std::vector<uint8_t> b(k.alloc + 4132, 0xEE);
            const simcore::ArrayReply got = a.array->read_buffer(rcdb, 10, b.data(), b.size());
            ASSERT_EQ(got.status, 0);
            ASSERT_LE(got.count, k.alloc);
            ASSERT_GE(got.count, 16 + k.n + 4);
            EXPECT_EQ(b[3], 0x04);
            EXPECT_EQ(simcore::get_be16(&b[4]), chain);
            EXPECT_EQ(simcore::get_be16(&b[6]), k.n + 12);
            EXPECT_EQ(b[8], 0x17);
            EXPECT_EQ(b[9], k.status);
            EXPECT_EQ(simcore::get_be16(&b[10]), 0x0121);
            EXPECT_LE(b[12] & 0x0F, 5);
            EXPECT_EQ(simcore::get_be16(&b[14]), k.n);
            const std::vector<unsigned char> want(mem.begin() + k.address, mem.begin() + k.address + k.n);
            EXPECT_EQ(std::vector<unsigned char>(b.begin() + k.at, b.begin() + k.at + k.n), want);
            uint8_t sum8 = 0;
            for (size_t i = 0; i < k.n; ++i)
                sum8 = static_cast<uint8_t>(sum8 + b[16 + i]);
            EXPECT_EQ(b[16 + k.n + 3], sum8);
        }

        // A write piece: flag 0x08 and its length in the slot; its bytes are stored.
        const std::vector<uint8_t> piece = {1, 2, 3, 4, 5, 6, 7, 8};
        const std::vector<uint8_t> q = request(0x0200, 0x8114, 0x09, 0x10008, 8, piece);
        const uint8_t wcdb[10] = {0x3B, 0x01, 0x5D, 0x04, 0x02, 0x00, 0, 0, static_cast<uint8_t>(q.size()), 0};
        ASSERT_EQ(a.array->write_buffer(wcdb, 10, q.data(), q.size()).status, 0);
        const uint8_t rcdb[10] = {0x3C, 0x01, 0x1C, 0x04, 0x02, 0x00, 0x00, 0x80, 0x24, 0};
        std::vector<uint8_t> b(32804, 0);
        ASSERT_EQ(a.array->read_buffer(rcdb, 10, b.data(), b.size()).status, 0);
        EXPECT_EQ(b[9], 0x00);
        EXPECT_EQ(simcore::get_be16(&b[10]), 0x8114);
        EXPECT_EQ(a.locks->mailbox(kBox, 0x10008, 8), piece);
        plat_vclock_remove();
    });
}

// A read piece as long as the earlier reply block's data area: by format 4
// the array answers the 32784 bytes that fit the allocation with 0x84
// (more data), which the read passes over; format 6 carries it whole.
TEST(MbxRoad, APieceAsLongAsTheEarlierDataArea)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        std::vector<unsigned char> mem = filled(0x9000, 13);
        a.preload(mem);
        std::vector<unsigned char> data(32804 + 8, 0xEE);
        T_ZUB_MBOX_REQ m{kBox, 0, 32804, data.data()};
        zub_syscall_parms p{};
#if ZUB_EARLIER_LEVEL
        EXPECT_EQ(PSCmboxread(a.dev(), nullptr, &p, &m, 0), ZUB_MORE_DATA);
        const size_t came = 32784;
#else
        EXPECT_EQ(PSCmboxread(a.dev(), nullptr, &p, &m, 0), 0);
        const size_t came = 32804;
#endif
        ASSERT_EQ(a.sent(0x0121).size(), 1u);
        EXPECT_EQ(std::vector<unsigned char>(data.begin(), data.begin() + came),
                  std::vector<unsigned char>(mem.begin(), mem.begin() + came));
        EXPECT_EQ(std::vector<unsigned char>(data.begin() + came, data.end()),
                  std::vector<unsigned char>(data.size() - came, 0xEE));
        plat_vclock_remove();
    });
}

} // namespace
