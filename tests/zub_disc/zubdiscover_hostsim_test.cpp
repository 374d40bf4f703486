// Configuration discovery through hostsim: the described array serves the
// discovery profile of its band over the emulated host's gatekeeper.
#include <fstream>
#include <sstream>
#include <string>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "simcore/sim_array_disc.h"
#include "zub/zub_device.h"
#include "zub/zub_discover.h"

namespace {

using namespace cmdtest;

// The described band, and at the earlier level a smaller one whose tables fit
// that level's single transfer (the simulator fills the current data area).
#if ZUB_EARLIER_LEVEL
constexpr uint32_t kDevices = 100, kDisks = 200;
#else
constexpr uint32_t kDevices = 1024, kDisks = 300;
#endif

#if defined(DISCOVERY_HOST)
// The lookup matches the exact text of the description, spaces included, and puts this build's
// counts in its place; at 1024 and 300 the text comes out unchanged. A description that lacks that
// text, or a file that cannot be opened, goes back as it was read, so the caller has to look at
// the result.
std::string host_text()
{
    std::ifstream in(DISCOVERY_HOST);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    const std::string from = "\"discovery\": {\"devices\": 1024, \"disks\": 300}";
    const size_t at = t.find(from);
    if (at != std::string::npos)
        t.replace(at, from.size(),
                  "\"discovery\": {\"devices\": " + std::to_string(kDevices) + ", \"disks\": " + std::to_string(kDisks) + "}");
    return t;
}
#endif

TEST(DiscoverHostsim, DescribedArrayAnswersTheWholeTree)
{
#if !defined(HOSTSIM_PATH) || !defined(DISCOVERY_HOST)
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    init_library();
    support::HostsimRun hs{"zubdisc-hs-"};
    const std::string text = host_text();
    // host_text() gives no sign when it found nothing to replace, so the wanted disk count is
    // looked for here. Without this stop, hostsim would serve one set of counts while the checks
    // below used another.
    ASSERT_NE(text.find("\"disks\": " + std::to_string(kDisks) + "}"), std::string::npos) << "discovery.json changed";
    ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {hs.write("discovery.json", text)})) << "hostsim did not start";
    DevicePtr gk = open_gatekeeper("/dev/rdsk/c2t0d0s2");
    ASSERT_FALSE(HasFailure());
    // What the description asks for: the 0x5876 preset of its devices and disks.
    const simcore::DiscoveryProfile p = simcore::discovery_preset(0x5876, kDevices, kDisks);
    zub_discover_options o{};
    o.zelm.device = gk.get();
    o.zelm.use_syscall_device_locking = 1;
    // Twelve digits are copied without a terminator; the zero fill of o{} ends the string. A named
    // target also makes discovery refuse an array with another serial number.
    std::memcpy(o.zelm.target_zelm_serial_number, "000190300456", 12);
    o.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_DETAILED;
    o.data_wanted = ZUB_DISC_WANT_DIRS | ZUB_DISC_WANT_DISKS | ZUB_DISC_WANT_HYPERS | ZUB_DISC_WANT_DEVICES;
    T_ZUB_DISCOVER_DATA *tree = nullptr;
    ASSERT_EQ(ZUB_Discover(&tree, &o), 0) << tree->discover_status->discover_failed_str;
    EXPECT_EQ(static_cast<uint16_t>(tree->zelm_data->ucode_major_level), 0x5876);
    EXPECT_STREQ(tree->zelm_data->model_data->zelm_serial_number, "000190300456");
    EXPECT_EQ(tree->zelm_data->zelm_current_time, p.clock);
    ASSERT_EQ(tree->number_of_dirs, p.directors.size());
    for (size_t i = 0; i < p.directors.size(); ++i)
        EXPECT_EQ(tree->dir_data[i].director_number, p.directors[i].number) << i;
    // This has to end the test on a mismatch, because the next lines index the table at kDisks -
    // 1.
    ASSERT_EQ(tree->number_of_disks, kDisks);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tree->disk_data[kDisks - 1].serial_no)),
              p.disks[kDisks - 1].serial);
    EXPECT_EQ(tree->disk_data[kDisks - 1].config_capacity, p.disks[kDisks - 1].blocks);
    // The described array has two slices to a device: 2048 for 1024 devices, 200 for 100.
    EXPECT_EQ(tree->number_of_hypers, 2 * kDevices);
    EXPECT_EQ(tree->number_of_devices, kDevices);
    ZUB_DiscoverFree(&tree);
    ZUB_close_device(gk.get(), nullptr);
    hs.stop();
#endif
}

} // namespace
