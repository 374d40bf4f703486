// Configuration and extended discovery end to end: the real engine and
// gatekeeper transport against the simulated array's discovery profile at
// each band, the trees checked member by member against the profile.
#include <string>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array_disc.h"
#include "zub/zub_discover.h"

namespace {

using namespace cmdtest;

// FC-AL loop ids of the physical addresses the presets use.
uint32_t loop_id(uint8_t alpa)
{
    // On an arbitrated loop the highest address, 0xEF, has id 0 and the lowest, 0x00, has id 126.
    // The default branch stands for 0x00 alone, so a preset that starts using another address
    // needs a case of its own here or it would be expected at 126.
    switch (alpa) {
    case 0xEF:
        return 0;
    case 0xE8:
        return 1;
    case 0x73:
        return 63;
    case 0x26:
        return 111;
    case 0x01:
        return 125;
    default:
        return 126; // 0x00
    }
}

// One simulated array. The level picks the queries and record layouts discovery uses, and the two
// counts size the profile that is loaded into the simulator.
struct Band {
    uint16_t level;
    uint32_t devices;
    uint32_t disks;
};

class DiscoverSim : public ::testing::TestWithParam<Band> {
protected:
    // The profile and the gatekeeper are built from the same Band, so the level in the
    // gatekeeper's array data agrees with the one in the simulated records. The clock is put in
    // place before either is made.
    void SetUp() override
    {
        init_library();
        // Both factors are 64-bit; the product, 1.2e18, would overflow a 32-bit multiplication but
        // fits a signed 64-bit value.
        plat_vclock_install(1200000000LL * 1000000000LL);
        const Band &b = GetParam();
        profile_ = simcore::discovery_preset(b.level, b.devices, b.disks);
        simcore::load_discovery(*array_, profile_);
        gk_.reset(new SimGatekeeper("/dev/rdsk/c8t0d0s2", array_, zelm_array("000190300456", b.level, 0x20100101),
                                    zelm_device(0x10, 5760, 3)));
        // A nonzero offset counts as known, so discovery does not have to ask the array for its
        // clock at the levels that derive the time from the host.
        gk_->dev->time_offset = 5;
    }
    void TearDown() override
    {
        // A test fills one of the two trees and leaves the other null. Releasing both here also
        // covers a test that an ASSERT ended early.
        ZUB_DiscoverFree(&tree_);
        ZUB_XDiscoverFree(&xtree_);
        gk_.reset();
        plat_vclock_remove();
    }
    std::shared_ptr<simcore::SimArray> array_ = std::make_shared<simcore::SimArray>();
    simcore::DiscoveryProfile profile_;
    std::unique_ptr<SimGatekeeper> gk_;
    T_ZUB_DISCOVER_DATA *tree_ = nullptr;
    T_ZUB_XDISCOVER_DATA *xtree_ = nullptr;
};

TEST_P(DiscoverSim, TreeMemberByMember)
{
    const simcore::DiscoveryProfile &p = profile_;
    zub_discover_options o{};
    o.zelm.device = gk_->dev.get();
    o.zelm.use_syscall_device_locking = 1;
    o.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
    o.data_wanted = ZUB_DISC_WANT_DIRS | ZUB_DISC_WANT_DISKS | ZUB_DISC_WANT_HYPERS | ZUB_DISC_WANT_DEVICES;
    ASSERT_EQ(ZUB_Discover(&tree_, &o), 0) << tree_->discover_status->discover_failed_str;
    const zub_discover_zelm_data *z = tree_->zelm_data;
    // From 0x5874 on the array reports its own clock, disk count and slices; most of the branches
    // below follow from this one comparison.
    const bool newer = p.level >= 0x5874;
    EXPECT_EQ(static_cast<uint16_t>(z->ucode_major_level), p.level);
    EXPECT_STREQ(z->model_data->zelm_serial_number, "000190300456");
    EXPECT_EQ(z->model_data->zelm_major_model, p.model);
    const zub_discover_detailed_data *d = z->detailed_data;
    EXPECT_EQ(d->number_of_directors, p.directors.size());
    EXPECT_EQ(d->number_of_devices, p.devices);
    EXPECT_EQ(d->bytes_of_memory, p.memory);
    EXPECT_EQ(d->zelm_birth_time, p.birth);
    EXPECT_EQ(d->maximum_number_of_directors, newer ? 128 : 64);
    // Subsystem ids from their own query from 0x5771 on.
    for (size_t i = 0; i < p.ssids.size(); ++i)
        EXPECT_EQ(d->ssids[i], p.level >= 0x5771 ? p.ssids[i] : 0u) << i;
    // Below 0x5874 the time is the host clock plus the offset, which has no counterpart in the
    // profile, so it is not compared.
    if (newer) {
        EXPECT_EQ(z->zelm_current_time, p.clock);
    }
    EXPECT_EQ(z->quick_config_data->config_crc, 0x00C0FFEEu);
    EXPECT_EQ(z->quick_config_data->thin_devices, 12u);

    ASSERT_EQ(tree_->number_of_dirs, p.directors.size());
    for (size_t i = 0; i < p.directors.size(); ++i) {
        SCOPED_TRACE(i);
        const zub_discover_dir_data &e = tree_->dir_data[i];
        if (p.level <= 0x5772) {
            // The director configuration record: type byte 14, the number read from byte 15.
            EXPECT_EQ(e.director_type, p.system.directors[i].type);
            EXPECT_EQ(e.director_number, p.system.directors[i].status);
        } else {
            // The entry keeps the low byte of the profile's wider director number, hence the mask.
            EXPECT_EQ(e.director_number, p.directors[i].number & 0xFF);
            EXPECT_EQ(e.director_type, p.directors[i].type);
            EXPECT_EQ(e.loop_ids[0], loop_id(p.directors[i].alpa[0]));
            EXPECT_EQ(e.loop_ids[1], loop_id(p.directors[i].alpa[1]));
        }
    }
    // Older arrays report no disk count: 200 are assumed, more are made room for.
    const uint32_t disks = newer ? static_cast<uint32_t>(p.disks.size())
                                 : std::max<uint32_t>(200, static_cast<uint32_t>(p.disks.size()));
    // With the bands used here, 8 disks at 0x5671 give 200 entries, 250 at 0x5773 give 250, and
    // the newest band gives the profile's own count. The loop below runs over the profile, so the
    // filler entries of the first case are not looked at.
    ASSERT_EQ(tree_->number_of_disks, disks);
    for (size_t i = 0; i < p.disks.size(); ++i) {
        SCOPED_TRACE(i);
        const zub_discover_disk_data &e = tree_->disk_data[i];
        EXPECT_EQ(e.da_num, p.disks[i].director);
        EXPECT_EQ(e.da_port, p.disks[i].port);
        EXPECT_EQ(e.block_size, p.disks[i].block_size);
        // The older record carries 32 bits of capacity, so the expected value is cut to 32 bits as
        // well.
        EXPECT_EQ(e.config_capacity, newer ? p.disks[i].blocks : static_cast<uint32_t>(p.disks[i].blocks));
        EXPECT_STREQ(reinterpret_cast<const char *>(e.vendor_id), "SIMDISK");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.serial_no)), p.disks[i].serial);
        if (!newer) {
            EXPECT_EQ((e.flags & 0x400) != 0, p.disks[i].block_size == 520); // built from the 96-byte record
        }
    }
    // Older levels report no slice count, and the table stays empty although slices were asked
    // for.
    EXPECT_EQ(tree_->number_of_hypers, newer ? p.devices * p.slices_per_device : 0u);
    EXPECT_EQ(tree_->number_of_devices, p.devices);
}

// The getters are called in turn with the same tree pointer: the first creates the tree and the
// later ones add their tables to it, so the director table must still be there after the slice
// call.
TEST_P(DiscoverSim, ExtendedGettersOnOneTree)
{
    const simcore::DiscoveryProfile &p = profile_;
    T_ZUB_XDISCOVER_OPTIONS o{};
    o.zelm.device = gk_->dev.get();
    o.zelm.use_syscall_device_locking = 1;
    o.device_options = ZUB_XDISC_DEV_META;
    ASSERT_EQ(ZUB_GetDirData(&xtree_, &o), 0) << xtree_->discover_status->discover_failed_str;
    ASSERT_EQ(ZUB_GetHyperData(&xtree_, &o), 0) << xtree_->discover_status->discover_failed_str;
    ASSERT_EQ(xtree_->number_of_dirs, p.directors.size());
    if (p.level >= 0x5773) {
        // Port counts by type, and the port names of 0x013F by director number.
        const uint8_t ports[] = {2, 2, 1, 2, 0, 2};
        // The list of port counts has six entries in the order of the preset's directors; a preset
        // with more directors would index past it.
        for (size_t i = 0; i < p.directors.size(); ++i) {
            const zub_xdiscover_dir_data &e = xtree_->dir_data[i];
            EXPECT_EQ(e.number_of_ports, ports[i]) << i;
        }
    }
    if (p.level < 0x5874) {
        // Below 0x5874 the slice getter succeeds and yields no table, so there is nothing further
        // to compare.
        EXPECT_EQ(xtree_->hyper_data, nullptr);
        return;
    }
    ASSERT_EQ(xtree_->number_of_hypers, p.devices * p.slices_per_device);
    const zub_xdiscover_hyper_data &last = xtree_->hyper_data[xtree_->number_of_hypers - 1];
    EXPECT_EQ(last.w[0], p.devices - 1);
    EXPECT_EQ(last.w[1], p.slices_per_device - 1);
    // For 1024 devices the last one is number 1023 and this word is 0x10000 + 1023 = 0x103FF.
    EXPECT_EQ(last.w[2], 0x10000u + p.devices - 1);
    ASSERT_EQ(ZUB_GetDeviceData(&xtree_, &o), 0) << xtree_->discover_status->discover_failed_str;
    // One entry for eight devices, rounded up: 1024 devices give 128 and 100 devices give 107 / 8
    // = 13.
    ASSERT_EQ(xtree_->device_data->number_of_meta_info, (p.devices + 7) / 8);
}

// At the earlier level the simulated tables must fit that level's one
// transfer (the simulator fills the current level's data area).
constexpr Band kNewest = ZUB_EARLIER_LEVEL ? Band{0x5876, 100, 200} : Band{0x5876, 1024, 300};

// The three levels fall on different sides of the thresholds tested above: 0x5671 lies below all
// of them, 0x5773 has the newer director query but the older disk records, and 0x5876 is past
// 0x5874.
INSTANTIATE_TEST_SUITE_P(Bands, DiscoverSim,
                         ::testing::Values(Band{0x5671, 64, 8}, Band{0x5773, 64, 250}, kNewest),
                         [](const ::testing::TestParamInfo<Band> &i) {
                             char name[16];
                             // googletest wants unique names of letters, digits and underscores.
                             // Four hex digits after the L give L5671, for example, well within
                             // the buffer.
                             std::snprintf(name, sizeof name, "L%04X", i.param.level);
                             return std::string(name);
                         });

} // namespace
