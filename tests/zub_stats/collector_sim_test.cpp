// The statistics collector through the real engine against the simulated
// array in process: the entries equal the array's description at a classic
// level and at a 0x920B level, and the replication target before its level
// fails after the earlier parts.
#include "sim_gatekeeper.h"
#include "simcore/sim_array_stats.h"
#include "stats_fake_array.h"

namespace {

using namespace cmdtest;
using namespace statstest;
using simcore::StatsTables;

// The simulated array fills a transfer up to its own 65024-byte data area,
// past the earlier reply block's 32804 bytes: at the earlier level a list
// read by 0x920B fits one transfer (at most 107 device records of 304 bytes).
const uint32_t kNewerDevices = by_level<uint32_t>(300, 100);

StatsTables description(uint32_t devices = 300)
{
    StatsTables t;
    using K = StatsTables::Kind;
    t.directors = {{0x01, 14, K::FrontEnd, 2}, {0x11, 14, K::FrontEnd, 2}, {0x21, 10, K::FrontEnd, 3},
                   {0x02, 4, K::BackEnd, 0},   {0x12, 4, K::BackEnd, 0},   {0x03, 8, K::Remote, 0}};
    for (uint16_t i = 0; i < 5; ++i)
        t.disks.push_back({static_cast<uint16_t>(0x100 + i), static_cast<uint16_t>(i % 2 ? 0x02 : 0x12)});
    // More devices than one transfer holds at either stride (classic: 128
    // records a chunk).
    for (uint32_t i = 0; i < devices; ++i)
        t.devices.push_back({0x40 + i, static_cast<uint8_t>(1 + i % 4)});
    t.groups = {{1}, {7}};
    t.links = {{1, 0x03}, {2, 0x03}};
    return t;
}

struct SimArrayFixture {
    explicit SimArrayFixture(uint32_t devices = 300) : model(simcore::load_statistics(*array, description(devices))) {}
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::StatsModel> model;
    SimGatekeeper gk{"/dev/rdsk/c9t0d0s2", array, zelm_array("000192600123", 0x5876, 0x20200101),
                     zelm_device(0x0F, 5760, 0x01)};
};

uint32_t kept_type(uint8_t t) { return t == 14 ? 2 : t == 10 ? 5 : t == 4 ? 5 : t == 8 ? 9 : 0; }

void expect_entries_match(const T_ZUB_STATISTICS_DATA *s, bool classic, uint32_t devices = 300)
{
    const StatsTables t = description(devices);
    const T_ZUB_STATISTICS_DIR_DATA *dd = s->dir_data;
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(dd->num_of_fe_dirs, 3u);
    ASSERT_EQ(dd->num_of_be_dirs, 2u);
    ASSERT_EQ(dd->num_of_vql_dirs, 1u);
    EXPECT_EQ(dd->num_of_dirs, 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dd->fe_dir_data[i].dir_num, t.directors[i].number);
        EXPECT_EQ(dd->fe_dir_data[i].dir_type, kept_type(t.directors[i].type));
    }
    EXPECT_EQ(dd->be_dir_data[1].dir_num, 0x12);
    EXPECT_EQ(dd->be_dir_data[1].dir_type, 5u);
    EXPECT_EQ(dd->vql_dir_data[0].dir_num, 0x03);
    EXPECT_EQ(dd->vql_dir_data[0].dir_type, 9u);
    ASSERT_NE(dd->util_dir_data, nullptr);
    EXPECT_EQ(dd->util_dir_data[5].dir_num, 0x03);

    ASSERT_EQ(s->num_of_disks, 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s->disk_data[i].phys_num, t.disks[i].number);
        EXPECT_EQ(s->disk_data[i].dir_num, t.disks[i].director);
    }
    const T_ZUB_STATISTICS_DEVICE_DATA *dv = s->device_data;
    ASSERT_EQ(dv->num_of_devices, devices);
    ASSERT_NE(dv->mirrors, nullptr);
    for (size_t i = 0; i < devices; ++i) {
        ASSERT_EQ(dv->devices[i].dev_num, t.devices[i].number) << i;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(dv->mirrors[4 * i + k].dev_num, t.devices[i].number);
            EXPECT_EQ(dv->mirrors[4 * i + k].mirror_num, k < t.devices[i].mirrors ? k + 1 : 0);
        }
    }
    // A counter by the array's rule, read at its own offset and width.
    uint8_t raw[4];
    const uint16_t code = classic ? 0x0187 : 0x920B;
    const uint8_t sub = classic ? 8 : 0x03;
    const size_t off = classic ? 0x0C : 0x04; // num_rw
    const uint32_t last = devices - 1;
    for (int b = 0; b < 4; ++b)
        raw[b] = simcore::stats_byte(code, sub, last, off + b);
    EXPECT_EQ(dv->devices[last].num_rw, get_be32(raw));

    const T_ZUB_STATISTICS_VQLR2_DATA *v = s->vqlr2_data;
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->num_of_groups, 2u);
    EXPECT_EQ(v->groups[1].vql_group, 7);
    ASSERT_EQ(v->num_of_links, 2u);
    EXPECT_EQ(v->links[1].link_num, 2);
    EXPECT_EQ(v->links[1].dir_num, 0x03);
    ASSERT_EQ(v->num_of_dirs, 1u);
    EXPECT_EQ(v->dirs[0].dir_num, 0x03);
    ASSERT_EQ(v->num_of_devices, devices);
    EXPECT_EQ(v->devices[last].dev_num, 0x40u + last);
}

TEST(CollectorSim, ClassicLevelEntriesEqualTheDescription)
{
    SimArrayFixture f;
    Discovery d(0x5873, 0, 0, 300);
    auto o = options(f.gk.dev.get(), 0x1F, 0xFF, 0x1F);
    Collected s;
    ASSERT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    ASSERT_NE(s.s->zelm_data, nullptr);
    expect_entries_match(s.s, true);
}

TEST(CollectorSim, NewerLevelEntriesEqualTheDescription)
{
    SimArrayFixture f(kNewerDevices);
    Discovery d(0x5876, 0x158, 0, kNewerDevices);
    auto o = options(f.gk.dev.get(), 0x1F, 0xFF, 0x1F);
    Collected s;
    ASSERT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    EXPECT_EQ(s.s->zelm_data->reply_sub_header, 0x5A5A0001u);
    expect_entries_match(s.s, false, kNewerDevices);
}

TEST(CollectorSim, ReplicationTargetBeforeItsLevelFailsAfterTheEarlierParts)
{
    SimArrayFixture f;
    Discovery d(0x5771, 0, 0, 300);
    auto o = options(f.gk.dev.get(), 0x1F, 0x10, 0x0F);
    Collected s;
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), -2);
    EXPECT_EQ(s.s->dir_data->num_of_be_dirs, 2u);
    EXPECT_EQ(s.s->num_of_disks, 5u);
    EXPECT_EQ(s.s->device_data->num_of_devices, 300u);
    EXPECT_EQ(s.s->vqlr2_data, nullptr);
}

} // namespace
