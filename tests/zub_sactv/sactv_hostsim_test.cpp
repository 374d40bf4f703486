// The lock and mailbox state of an array served by hostsim, shared by the
// host's processes: two processes contend for one external lock, device-run
// locks taken in one are listed over several slices in another, a mailbox
// written in pieces by one reads back equal in another.
#include <vector>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "plat/plat.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_sactv.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c2t0d0s2"; // device 000 of array A

class SharedArray : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
#endif
    }
    void TearDown() override { hs_.stop(); }
    support::HostsimRun hs_{"zubsactv-hs-"};
};

// A host process of its own: the library started afresh, the gatekeeper opened.
struct Process {
    Process()
    {
        init_library();
        dev = open_gatekeeper(kGatekeeper);
    }
    ~Process() { ZUB_close_device(dev.get(), nullptr); }
    int lock(uint8_t fn, uint16_t number, uint32_t value, unsigned char *status)
    {
        unsigned char blk[8] = {fn, 0};
        std::memcpy(blk + 2, &number, 2);
        std::memcpy(blk + 4, &value, 4);
        zub_syscall_parms p{};
        return ASCqrvelock(dev.get(), nullptr, &p, blk, status, 0);
    }
    DevicePtr dev;
};

TEST_F(SharedArray, TwoProcessesContendForOneExternalLock)
{
    IN_CHILD([] {
        Process first;
        unsigned char s[ZUB_LOCK_STATUS_LEN];
        ASSERT_EQ(first.lock(1, 12, 0x11110001, s), 0);
        EXPECT_EQ(h16(s + 12), 0x4C4B);
    });
    IN_CHILD([] {
        Process second;
        unsigned char s[ZUB_LOCK_STATUS_LEN];
        EXPECT_EQ(second.lock(1, 12, 0x22220002, s), -16);
        EXPECT_EQ(s[16], 1);
        EXPECT_EQ(h32(s + 4), 0x11110001u);
        ASSERT_EQ(second.lock(3, 12, 0, s), 0);
        EXPECT_EQ(h32(s + 4), 0x11110001u);
        EXPECT_EQ(h16(s + 12), 0x4C4B);
    });
    IN_CHILD([] {
        Process first_again;
        unsigned char s[ZUB_LOCK_STATUS_LEN];
        ASSERT_EQ(first_again.lock(2, 12, 0x11110001, s), 0);
        ASSERT_EQ(first_again.lock(3, 12, 0, s), 0);
        EXPECT_EQ(h16(s + 12), 0);
    });
    IN_CHILD([] {
        Process second;
        unsigned char s[ZUB_LOCK_STATUS_LEN];
        EXPECT_EQ(second.lock(1, 12, 0x22220002, s), 0);
    });
}

TEST_F(SharedArray, DeviceRunLocksOfOneProcessAreListedInAnother)
{
    IN_CHILD([] {
        Process taker;
        auto r = new_results();
        uint16_t pairs[] = {0x0000, 25, 0x0100, 12};
        T_ZUB_MDEL_REQUEST m{1, 0, 0x0031, 0xABCD0001, pairs, 2};
        zub_syscall_parms p{};
        ASSERT_EQ(ASCmdvlckar(taker.dev.get(), &p, &m, r.get()), 0);
        EXPECT_EQ(r->order17_return_code, 0);
    });
    IN_CHILD([] {
        Process lister;
        auto r = new_results();
        T_ZUB_MDEL_QUERY q{0, 0, 0, 0, 0, 0, nullptr};
        zub_syscall_parms p{};
        ASSERT_EQ(PSCmdvlckqr_all(lister.dev.get(), &p, &q, r.get()), 0);
        ASSERT_EQ(r->number_of_records, 37u); // three slices of the array's 16
        for (uint32_t i = 0; i < 37; ++i) {
            SCOPED_TRACE(i);
            const auto *s = reinterpret_cast<const T_ZUB_MDEL_STATUS *>(r->data + 16 * i);
            EXPECT_EQ(s->device_number, i < 25 ? i : 0x0100 + (i - 25));
            EXPECT_EQ(s->lock_holder, 0xABCD0001u);
            EXPECT_EQ(s->lock_number, 0x0031);
        }
    });
}

TEST_F(SharedArray, AMailboxWrittenInPiecesReadsBackEqual)
{
    IN_CHILD([] {
        Process writer;
        std::vector<unsigned char> data(0xF000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
        T_ZUB_MBOX_REQ m{2, 0x1FFF0, 0xF000, data.data()};
        unsigned char status[ZUB_SA_STATUS_LEN];
        zub_syscall_parms p{};
        ASSERT_EQ(ASCmboxwrte(writer.dev.get(), nullptr, &p, &m, status, 0), 0);
    });
    IN_CHILD([] {
        Process reader;
        std::vector<unsigned char> back;
        auto r = new_results();
        // The array's mailbox read (0x0121), in pieces of 0x7000 bytes.
        for (uint32_t done = 0; done < 0xF000;) {
            const uint32_t addr = 0x1FFF0 + done, piece = std::min<uint32_t>(0xF000 - done, 0x7000);
            zub_syscall_parms p{};
            p.syscall_id = 0x0121;
            p.syscall_specific_parm1 = 2;
            p.start_entry = addr >> 16;
            p.entry_count = addr & 0xFFFF;
            p.syscall_specific = static_cast<uint16_t>(piece);
            ASSERT_EQ(zelmSysCall(reader.dev.get(), nullptr, &p, r.get(), 0), 0);
            back.insert(back.end(), r->data, r->data + piece);
            done += piece;
        }
        std::vector<unsigned char> want(0xF000);
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
        EXPECT_EQ(back, want);
    });
}

} // namespace
