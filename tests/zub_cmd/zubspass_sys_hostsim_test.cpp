// The system record and director mode through hostsim on the demo host:
// the real engine, the format-6 transport and the simulated array's
// gatekeeper, with the values the description gives.
#include <string>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c2t5006048452A5B8CDd0s2"; // zelmA, device 0F0

class DemoArray : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        std::string host = ARRAYCMD_HOST;
        host = host.substr(0, host.rfind('/') + 1) + "demo.json";
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {host})) << "hostsim did not start";
        gk_ = open_gatekeeper(kGatekeeper);
        ASSERT_FALSE(HasFailure());
#endif
    }
    void TearDown() override
    {
        if (gk_)
            ZUB_close_device(gk_.get(), nullptr);
        hs_.stop();
        CmdTest::TearDown();
    }
    support::HostsimRun hs_{"zubsys-hs-"};
    DevicePtr gk_;
};

TEST_F(DemoArray, SystemRecordCarriesTheDescribedFields)
{
    EXPECT_EQ(PSCsysinfo(gk_.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->number_of_records & 0xFFFF, 1u);
    EXPECT_EQ(r_->bytes_per_record & 0xFFFF, 1024u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r_->data) + 4, 12), "000187900123");
    EXPECT_EQ(h16(r_->data + 22), 0x0700);
    EXPECT_EQ(h32(r_->data + 24), 0x5874u);
    EXPECT_EQ(h32(r_->data + 36), 0u); // zeroed by the query
    EXPECT_EQ(h32(r_->data + 124), 0x40u);
}

TEST_F(DemoArray, DirectorModeGivesTheArrayClockOffset)
{
    plat_vclock_install(0); // the host clock stands still at the real time now
    gk_->time_offset = 0;
    gk_->zelm_model = 0x700;
    unsigned char buffer[64];
    T_ZUB_DIRMODE_BUF buf{sizeof buffer, buffer, 0, 0};
    T_ZUB_DIRMODE_ANSWER answer{};
    const int rc = PSCldirmode(gk_.get(), &buf, &answer, nullptr);
    plat_vclock_remove();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ZUB_dirmode_answer_u32(&answer, ZUB_DIRMODE_ANS_COUNT), 2u); // directors 7 and 10
    EXPECT_EQ(ZUB_dirmode_answer_u32(&answer, ZUB_DIRMODE_ANS_STRIDE), 32u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[32], 10);
    EXPECT_EQ(ZUB_dirmode_answer_last(&answer), buffer + 32);
    // The array runs 90 s ahead of the platform clock; the simulator reads
    // the real clock a moment after the host clock stood still.
    EXPECT_GE(gk_->time_offset, 90);
    EXPECT_LE(gk_->time_offset, 93);
}

TEST_F(DemoArray, QuickConfigurationStartsWithTheSerialText)
{
    EXPECT_EQ(PSCquickcnfg(gk_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r_->data), 12), "000187900123");
    EXPECT_EQ(r_->data[16], 0x0D);
    EXPECT_EQ(h32(r_->data + 16 + 8), 1u);
    EXPECT_EQ(h32(r_->data + 16 + 12), 30u);
    EXPECT_EQ(r_->data[32], 0x22);
    EXPECT_EQ(r_->data[48], 0); // no third entry
}

TEST_F(DemoArray, FixTableAndDirectorRecords)
{
    syren_table table{};
    EXPECT_EQ(PSCsyrentble(gk_.get(), nullptr, &p_, &table, 0), 0);
    EXPECT_EQ(table.num_recs, 2);
    EXPECT_EQ(table.rec_len, 8);
    EXPECT_EQ(table.entries[1][2], 0xF0);
    EXPECT_EQ(table.entries[1][3], 0x02);

    std::memset(&p_, 0, sizeof p_);
    std::memset(r_.get(), 0, sizeof *r_);
    EXPECT_EQ(PSCdircnfig(gk_.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(h16(r_->data + 4), 7);
    EXPECT_EQ(h16(r_->data + 12), 2);
    EXPECT_EQ(h16(r_->data + 16 + 4), 10);
}

} // namespace
