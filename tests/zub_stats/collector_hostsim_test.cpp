// The statistics collector end to end: the real engine and transport
// against hostsim serving an array whose description carries its
// statistics tables, at a classic level and at a 0x920B level.
#include <string>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "simcore/sim_array_stats.h"
#include "stats_fake_array.h"

namespace {

using namespace cmdtest;
using namespace statstest;

constexpr const char *kGatekeeper = "/dev/rdsk/c4t0d0s2";

// The simulated array fills a transfer up to its own 65024-byte data area,
// past the earlier reply block's 32804 bytes: at the earlier level every
// list read by 0x920B has to fit one transfer, and the device list cannot
// outgrow the collector's first buffer.
const uint32_t kDevices = by_level<uint32_t>(700, 100);

std::string host_description()
{
    std::string h = R"({
  "host": {"sysname": "SunOS", "nodename": "statshost", "release": "5.10", "machine": "i86pc", "hostid": "2b3c4d5f"},
  "arrays": [{
    "name": "S", "serial": "000192600456", "ucode_level": "5876", "ucode_date": "20120101", "model": "700",
    "tables": {"statistics": {
      "directors": [
        {"number": "01", "type": 14, "kind": "front_end", "record_type": 2},
        {"number": "21", "type": 10, "kind": "front_end", "record_type": 4},
        {"number": "02", "type": 4, "kind": "back_end"},
        {"number": "03", "type": 8, "kind": "remote"}],
      "disks": [{"number": "100", "director": "02"}, {"number": "101", "director": "02"}],
      "device_count": DEVICES, "first_device": "40", "mirrors": 3,
      "groups": [{"number": 4}], "links": [{"number": 1, "director": "03"}],
      "sub_header": "12345678"}}
  }],
  "devices": [{"name": "s00", "type": "zelm", "array": "S", "devnum": "000", "director": "1", "port": "0",
               "blocks": 5760, "paths": ["/dev/rdsk/c4t0d0s2"], "gatekeeper": true}]
})";
    h.replace(h.find("DEVICES"), 7, std::to_string(kDevices));
    return h;
}

class StatsHost : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#ifndef HOSTSIM_PATH
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {hs_.write("stats.json", host_description())})) << "hostsim did not start";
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
    void expect_description(const T_ZUB_STATISTICS_DATA *s)
    {
        const T_ZUB_STATISTICS_DIR_DATA *dd = s->dir_data;
        ASSERT_EQ(dd->num_of_fe_dirs, 2u);
        EXPECT_EQ(dd->fe_dir_data[0].dir_num, 0x01);
        EXPECT_EQ(dd->fe_dir_data[0].dir_type, 2u);
        EXPECT_EQ(dd->fe_dir_data[1].dir_num, 0x21);
        EXPECT_EQ(dd->fe_dir_data[1].dir_type, 5u);
        ASSERT_EQ(dd->num_of_be_dirs, 1u);
        EXPECT_EQ(dd->be_dir_data[0].dir_type, 5u);
        ASSERT_EQ(dd->num_of_vql_dirs, 1u);
        EXPECT_EQ(dd->vql_dir_data[0].dir_type, 9u);
        EXPECT_EQ(dd->num_of_dirs, 4u);
        ASSERT_EQ(s->num_of_disks, 2u);
        EXPECT_EQ(s->disk_data[1].phys_num, 0x101);
        EXPECT_EQ(s->disk_data[1].dir_num, 0x02);
        ASSERT_EQ(s->device_data->num_of_devices, kDevices);
        for (uint32_t i = 0; i < kDevices; ++i) {
            ASSERT_EQ(s->device_data->devices[i].dev_num, 0x40u + i) << i;
            ASSERT_EQ(s->device_data->mirrors[4 * i + 2].mirror_num, 3) << i;
            ASSERT_EQ(s->device_data->mirrors[4 * i + 3].mirror_num, 0) << i;
        }
        ASSERT_EQ(s->vqlr2_data->num_of_groups, 1u);
        EXPECT_EQ(s->vqlr2_data->groups[0].vql_group, 4);
        ASSERT_EQ(s->vqlr2_data->num_of_links, 1u);
        EXPECT_EQ(s->vqlr2_data->links[0].dir_num, 0x03);
        ASSERT_EQ(s->vqlr2_data->num_of_devices, kDevices);
    }
    support::HostsimRun hs_{"zubstats-hs-"};
    DevicePtr gk_;
};

TEST_F(StatsHost, ClassicLevelGathersTheDescription)
{
    Discovery d(0x5873, 0, 0, kDevices);
    auto o = options(gk_.get(), 0x1F, 0xFF, 0x1F);
    Collected s;
    ASSERT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    expect_description(s.s);
}

TEST_F(StatsHost, NewerLevelGathersTheDescriptionWithTheDeviceRetry)
{
    // 700 device records of 304 bytes do not fit (700 + 100) x 256 bytes:
    // the device query is sent again into a buffer twice as large (not at
    // the earlier level, whose 100 fit).
    Discovery d(0x5876, 0x158, 0, kDevices);
    auto o = options(gk_.get(), 0x1F, 0xFF, 0x1F);
    Collected s;
    ASSERT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    EXPECT_EQ(s.s->zelm_data->reply_sub_header, 0x12345678u);
    expect_description(s.s);
}

TEST_F(StatsHost, ReplicationTargetBeforeItsLevelAnswersMinusTwo)
{
    Discovery d(0x5771, 0, 0, kDevices);
    auto o = options(gk_.get(), 0x1F, 0xFF, 0x1F);
    Collected s;
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), -2);
    EXPECT_EQ(s.s->num_of_disks, 2u);
    EXPECT_EQ(s.s->device_data->num_of_devices, kDevices);
    EXPECT_EQ(s.s->vqlr2_data, nullptr);
}

} // namespace
