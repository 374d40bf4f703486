// The inquiry by array command through hostsim on the arraycmd host: array
// A answers the base-access check from its described rows and its devices'
// own records, so the record takes the description's values.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "accss_test_util.h"
#include "hostsim_run.h"
#include "zub/zub_accss.h"

namespace {

using namespace accsstest;

#ifdef ARRAYCMD_HOST
// The description's device of the array with this device number.
nlohmann::json described_device(const char *array, unsigned devnum)
{
    std::ifstream in(ARRAYCMD_HOST);
    const nlohmann::json j = nlohmann::json::parse(in);
    for (const auto &d : j.at("devices"))
        if (d.at("array") == array && std::stoul(d.at("devnum").get<std::string>(), nullptr, 16) == devnum)
            return d;
    return {};
}
#endif

class AccessDbThroughHostsim : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
#endif
    }
    void TearDown() override
    {
        if (gk_)
            ZUB_close_device(gk_.get(), nullptr);
        gk_.reset();
        hs_.stop();
        CmdTest::TearDown();
    }
    support::HostsimRun hs_{"adbsim"};
    DevicePtr gk_;
    Enable9223 env_{false};
};

#ifdef ARRAYCMD_HOST
TEST_F(AccessDbThroughHostsim, InquiryByArrayCommandGivesTheDescribedDevice)
{
    const nlohmann::json d = described_device("A", 0);
    ASSERT_FALSE(d.is_null());
    gk_ = open_gatekeeper(d.at("paths").at(0).get<std::string>());
    T_ZUB_DEVICE *dev = gk_.get();
    dev->num_blocks = 0;
    dev->capacity_state = 0;
    dev->director = 0;
    dev->port = 99;
    ASSERT_EQ(ZUB_Inquiry_and_ReadCap_from_syscall(dev), 0);
    const uint64_t blocks = d.at("blocks").get<uint64_t>();
    EXPECT_EQ(dev->num_blocks, blocks);
    EXPECT_EQ(dev->block_size, 512);
    EXPECT_EQ(dev->capacity_kb, static_cast<int32_t>(blocks / 2));
    EXPECT_EQ(dev->capacity_state, 1);
    EXPECT_EQ(dev->director, std::stoul(d.at("director").get<std::string>()));
    EXPECT_EQ(dev->port, std::stoul(d.at("port").get<std::string>()));
}
#endif

} // namespace
