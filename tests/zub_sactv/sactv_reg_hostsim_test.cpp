// The statistics gatherers and the host trace through hostsim on the
// arraycmd host: the real engine and transport against array A, whose
// description carries the statistics tables (record i: u16 i at 0 and the
// fields named below) and which keeps the host-trace records written to it.
#include <algorithm>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "plat/plat.h"
#include "zub/zub_device.h"
#include "zub/zub_sactv.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c2t0d0s2"; // device 000 of array A

class ArrayA : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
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
    support::HostsimRun hs_{"zubreg-hs-"};
    DevicePtr gk_;
};

TEST_F(ArrayA, DiskAdapterTableIsGatheredWhole)
{
    EXPECT_EQ(PSCdadvstats_all(gk_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 300u);
    ASSERT_EQ(r_->data_length, 300 * 40);
    for (uint32_t i = 0; i < 300; ++i) {
        const uint8_t *rec = r_->data + i * 40;
        ASSERT_EQ(h16(rec), i);
        ASSERT_EQ(h32(rec + 4), 0x10000u + i);
        ASSERT_EQ(h32(rec + 36), 0x7000u + i);
    }
}

TEST_F(ArrayA, SystemTableIsGatheredWhole)
{
    // The array answers "more" only past the count asked for: ask for the table.
    p_.entry_count = 150;
    EXPECT_EQ(PSCsysstats(gk_.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 150u);
    ASSERT_EQ(r_->data_length, 150 * 8);
    for (uint32_t i = 0; i < 150; ++i)
        ASSERT_EQ(h32(r_->data + i * 8 + 4), 0x20000u + i) << i;
}

TEST_F(ArrayA, DmspTableOfOneDirectorIsGatheredWhole)
{
    p_.specified_director = 1;
    p_.director_num = 2;
    EXPECT_EQ(PSCdmspstats_all(gk_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(r_->number_of_records, 90u);
    ASSERT_EQ(r_->data_length, 90 * 18);
    for (uint32_t i = 0; i < 90; ++i) {
        const uint8_t *rec = r_->data + i * 18;
        ASSERT_EQ(h16(rec), i);
        ASSERT_EQ(h16(rec + 6), 0x300u + i);
        ASSERT_EQ(h16(rec + 16), 0x500u + i);
    }
}

void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
void put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }

// Host-order record i as the host writes it.
bytes trace_record(uint32_t i)
{
    bytes b(512, 0);
    put32(&b[0], i);
    put32(&b[4], 0x1000 + i);
    put32(&b[12], 0xABC0000 + i);
    std::snprintf(reinterpret_cast<char *>(&b[16]), 32, "trace entry %u", i);
    put32(&b[176], i * 7);
    put32(&b[180], 0xFFFF0000u | i);
    put16(&b[184], static_cast<uint16_t>(i));
    put16(&b[186], static_cast<uint16_t>(0x8000 + i));
    return b;
}

TEST_F(ArrayA, HostTraceWrittenInChunksReadsBack)
{
    // The earlier request's 16-bit length holds 127 records of 512 bytes.
    constexpr uint32_t kCount = ZUB_EARLIER_LEVEL ? 127 : 200;
    std::vector<uint8_t> block;
    for (uint32_t i = 0; i < kCount; ++i) {
        const bytes b = trace_record(i);
        block.insert(block.end(), b.begin(), b.end());
    }
    p_.entry_count = kCount;
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = static_cast<uint32_t>(block.size());
    ASSERT_EQ(ASChosttrace_9224_81(gk_.get(), &p_, r_.get(), 0), 0);

    SCOPED_TRACE("the classic read gathers them all into the external buffer");
    std::vector<uint8_t> ext(kCount * 512 + 512, 0);
    std::memset(&p_, 0, sizeof p_);
    std::memset(r_.get(), 0, sizeof *r_);
    p_.sys_f6_sub_command = 2;
    p_.sys_f6_sub_format = 1;
    p_.entry_count = kCount;
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    EXPECT_EQ(PSCrdhosttrac(gk_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(r_->number_of_records, kCount);
    ASSERT_EQ(r_->ext_data_length, kCount * 512);
    for (uint32_t i = 0; i < kCount; ++i) {
        // The classic record leaves u32 at 0 and 12 in wire order.
        bytes want = converted(trace_record(i), {{0, 4}, {12, 4}});
        if (ZUB_EARLIER_LEVEL) // the earlier read turns the four bytes at 184 as one u32
            std::rotate(want.begin() + 184, want.begin() + 186, want.begin() + 188);
        ASSERT_EQ(bytes(ext.begin() + i * 512, ext.begin() + (i + 1) * 512), want) << i;
    }
}

} // namespace
