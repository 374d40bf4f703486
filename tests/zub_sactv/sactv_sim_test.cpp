// The lock, mailbox and service-area commands through the real engine
// against the simulated array's state, in process on the virtual clock.
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_sactv.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

// Member order matters: the lock model and the gatekeeper are built from the array, and the device
// reference binds to a member of the gatekeeper, so each must be declared after what it uses.
struct Array {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::ArrayLocks> locks = simcore::load_lock_model(*array, 16);
    SimGatekeeper gk{"/dev/rdsk/c6t0d0s2", array, zelm_array("000187900811", 0x5874, 0x20110318),
                     zelm_device(0, 5760, 3)};
    DevicePtr &dev = gk.dev;
};

// One external-lock command as the engine's lock layer sends it.
int lock_call(Array &a, uint8_t fn, uint16_t lock, uint32_t value, unsigned char *status)
{
    // Byte 0 is the function and byte 1 stays zero. The lock number sits at 2 and the value at 4,
    // both copied in host byte order. The tests use function 1 to take a lock, 2 to release it and
    // 3 to read it.
    unsigned char blk[8] = {fn, 0};
    std::memcpy(blk + 2, &lock, 2);
    std::memcpy(blk + 4, &value, 4);
    zub_syscall_parms p{};
    return ASCqrvelock(a.dev.get(), nullptr, &p, blk, status, 0);
}

TEST(LocksOnTheArray, AHeldLockReadsItsHolderAndTimeOnTheClock)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        unsigned char s[ZUB_LOCK_STATUS_LEN];
        ASSERT_EQ(lock_call(a, 1, 7, 0x00C0FFEE, s), 0);
        EXPECT_EQ(s[16], 0);
        // The LL suffix is needed because 90 seconds in nanoseconds do not fit in 32 bits.
        plat_vclock_advance(90LL * 1000000000);
        ASSERT_EQ(lock_call(a, 3, 7, 0, s), 0);
        EXPECT_EQ(h32(s + 4), 0x00C0FFEEu);
        // The held time counts half seconds, so 90 seconds read as 180.
        EXPECT_EQ(h32(s + 8), 180u);
        // This word is set while the lock is held and reads zero once it has been released, which
        // the check after the release relies on.
        EXPECT_EQ(h16(s + 12), 0x4C4B);

        // Another holder is refused and reads who has it.
        EXPECT_EQ(lock_call(a, 1, 7, 0x0BADF00D, s), -16);
        EXPECT_EQ(s[16], 1);
        EXPECT_EQ(h32(s + 4), 0x00C0FFEEu);
        // Releasing with the wrong holder value is refused with the same -16, but byte 16 tells it
        // apart: 5 here, 1 for the refused take above.
        EXPECT_EQ(lock_call(a, 2, 7, 0x0BADF00D, s), -16);
        EXPECT_EQ(s[16], 5);

        ASSERT_EQ(lock_call(a, 2, 7, 0x00C0FFEE, s), 0);
        ASSERT_EQ(lock_call(a, 3, 7, 0, s), 0);
        EXPECT_EQ(h16(s + 12), 0);
        // The lock is already free, so even its former holder cannot release it twice.
        EXPECT_EQ(lock_call(a, 2, 7, 0x00C0FFEE, s), -16);
        EXPECT_EQ(s[16], 1);
        // Number 255 is refused with reason 3 although nobody has taken it, so the reason is not
        // that it is held.
        EXPECT_EQ(lock_call(a, 1, 255, 1, s), -16);
        EXPECT_EQ(s[16], 3);
        plat_vclock_remove();
    });
}

TEST(LocksOnTheArray, DeviceRunLocksAreListedOverSeveralSlices)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        auto r = new_results();
        // The values are pairs of first device and count: 100 to 129 and 400 to 409, 40 devices in
        // all. The 2 at the end of the request counts pairs, not array elements.
        uint16_t pairs[] = {100, 30, 400, 10};
        T_ZUB_MDEL_REQUEST m{1, 0, 0x0021, 0x4711, pairs, 2};
        zub_syscall_parms p{};
        ASSERT_EQ(ASCmdvlckar(a.dev.get(), &p, &m, r.get()), 0);
        EXPECT_EQ(r->order17_return_code, 0);
        // Another holder cannot take an overlapping run.
        uint16_t overlap[] = {405, 2};
        // The run 405 to 406 lies inside 400 to 409. The lock number differs from the first
        // request's, yet the overlap is still refused.
        T_ZUB_MDEL_REQUEST other{1, 0, 0x0022, 0x9999, overlap, 1};
        std::memset(&p, 0, sizeof p);
        EXPECT_EQ(ASCmdvlckar(a.dev.get(), &p, &other, r.get()), -16);
        EXPECT_EQ(r->order17_return_code, 1);

        plat_vclock_advance(5LL * 1000000000);
        // A query of zeros with no list asks for every lock.
        T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 0, 0, nullptr};
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(PSCmdvlckqr_all(a.dev.get(), &p, &q, r.get()), 0);
        ASSERT_EQ(r->number_of_records, 40u);
        EXPECT_EQ(r->data_length, 40 * 16);
        size_t slices = 0;
        // Counts the slice requests in the array's own record. This has to come before the later
        // listings, which would add to the number.
        for (const auto &rq : a.array->requests())
            slices += rq.syscall_id == 0x0167;
        EXPECT_EQ(slices, 3u); // 16 + 16 + 8
        for (uint32_t i = 0; i < 40; ++i) {
            SCOPED_TRACE(i);
            const auto *s = reinterpret_cast<const T_ZUB_MDEL_STATUS *>(r->data + 16 * i);
            // The two runs come back joined in the order they were locked: record 29 is device 129
            // and record 30 is device 400.
            EXPECT_EQ(s->device_number, i < 30 ? 100 + i : 400 + (i - 30));
            EXPECT_EQ(s->lock_number, 0x0021);
            EXPECT_EQ(s->lock_holder, 0x4711u);
            // Five seconds on the clock, again in half seconds.
            EXPECT_EQ(s->locked_time, 10u);
            EXPECT_EQ(s->lock_kind, 0);
        }

        // Listing only some runs; then the release frees them.
        uint16_t some[] = {405, 20};
        T_ZUB_MDEL_QUERY qs{0, 0, 0, 0, 1, 1, some};
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(PSCmdvlckqr_all(a.dev.get(), &p, &qs, r.get()), 0);
        EXPECT_EQ(r->number_of_records, 5u);
        // The same request is used again with only the function changed, so the lock number,
        // holder and runs match those that were locked.
        m.lock_function = 2;
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(ASCmdvlckar(a.dev.get(), &p, &m, r.get()), 0);
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(PSCmdvlckqr_all(a.dev.get(), &p, &q, r.get()), 0);
        // An empty listing is a success with a count of zero, not an error.
        EXPECT_EQ(r->number_of_records, 0u);
        plat_vclock_remove();
    });
}

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST(LocksOnTheArray, RangeLockChunksArriveInOrder)
{
    IN_CHILD([] {
        Array a;
        auto r = new_results();
        std::vector<uint32_t> v;
        // Builds 1300 pairs of 32-bit first and count. Each run covers two devices and starts
        // where the one before ends.
        for (uint32_t i = 0; i < 1300; ++i) {
            v.push_back(1000 + 2 * i);
            v.push_back(2);
        }
        // The request's own list is null and empty here: the pairs travel in the extra parameter
        // block, whose length is in bytes (2600 values * 4 = 10400).
        T_ZUB_MDEL_REQUEST m{1, 0, 0, 0x77, nullptr, 0};
        zub_syscall_parms p{};
        p.extra_parms_p = reinterpret_cast<unsigned char *>(v.data());
        p.extra_parms_length = static_cast<uint32_t>(v.size() * 4);
        ASSERT_EQ(ASCacquirelock_9220_90(a.dev.get(), &p, &m, r.get(), 0), 0);
        // The commands are held in order of arrival. 1300 pairs split into 512 + 512 + 276, and
        // the first and last entries show that no pair was lost or moved between chunks.
        const auto cmds = a.locks->range_commands();
        ASSERT_EQ(cmds.size(), 3u);
        EXPECT_EQ(cmds[0].size(), 512u);
        EXPECT_EQ(cmds[1].size(), 512u);
        EXPECT_EQ(cmds[2].size(), 276u);
        EXPECT_EQ(cmds[0].front().first, 1000u);
        EXPECT_EQ(cmds[1].front().first, 1000u + 2 * 512);
        EXPECT_EQ(cmds[2].back().first, 1000u + 2 * 1299);
        EXPECT_EQ(cmds[2].back().second, 2u);
    });
}
#endif

TEST(LocksOnTheArray, AMailboxWrittenInPiecesReadsBackEqual)
{
    IN_CHILD([] {
        Array a;
        // 0xF000 bytes written at 0x1FFF0 cross the 0x20000 boundary after the first 16 bytes.
        std::vector<unsigned char> data(0xF000);
        // Multiplying by 31 alone repeats every 256 bytes. Mixing in the page number makes the
        // pages differ, so a piece stored at the wrong page offset is noticed.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>((i * 31) ^ (i >> 8));
        T_ZUB_MBOX_REQ m{4, 0x1FFF0, 0xF000, data.data()};
        unsigned char status[ZUB_SA_STATUS_LEN];
        zub_syscall_parms p{};
        ASSERT_EQ(ASCmboxwrte(a.dev.get(), nullptr, &p, &m, status, 0), 0);
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(a.locks->mailbox(4, 0x1FFF0, 0xF000), std::vector<uint8_t>(data.begin(), data.end()));
        // The 16 bytes just below the start, and the same offset in mailbox 5, must still be zero:
        // the write neither begins early nor reaches another mailbox.
        EXPECT_EQ(a.locks->mailbox(4, 0x1FFE0, 16), std::vector<uint8_t>(16, 0));
        EXPECT_EQ(a.locks->mailbox(5, 0x1FFF0, 16), std::vector<uint8_t>(16, 0));
    });
}

TEST(LocksOnTheArray, HeartbeatsAndServiceAreaCommandsAreAnsweredAndLogged)
{
    IN_CHILD([] {
        Array a;
        unsigned char beat[16] = {0, 0, 0, 1};
        unsigned char status[ZUB_SA_STATUS_LEN];
        auto r = new_results();
        zub_syscall_parms p{};
        ASSERT_EQ(ASCpingbeat(a.dev.get(), nullptr, &p, beat, r.get(), 0), 0);
        unsigned char run_data[6] = {1, 2, 3, 4, 5, 6};
        T_ZUB_SA_RUNS runs{5, 3, 6, run_data};
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(ASCsawrrunsV2(a.dev.get(), nullptr, &p, &runs, status, 0), 0);
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(ASCzelmrels(a.dev.get(), nullptr, &p, 0x1234, 1, 0), 0);
        // The log lists the commands in call order. In the second, 517 is 0x0205: the 5 of the
        // request in the low byte and one less than its 3 in the high byte. In the third, 4660 is
        // the 0x1234 passed in.
        const std::vector<std::string> want = {
            "8118 start=0 count=0 specific=0 length=16",
            "810E start=517 count=0 specific=0 length=6",
            "810A start=4660 count=0 specific=52942 length=0",
        };
        EXPECT_EQ(a.locks->log(), want);
    });
}

} // namespace
