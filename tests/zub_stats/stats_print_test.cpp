// The statistics report: banner, memory estimate, sections and field lines
// as the report's format texts give them, on hand-built records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/zub_stats.h"

namespace {

const std::string kBanner = "\n"
                            "----------------------------------------------------------------------------\n"
                            "---------------- Printing T_ZUB_STATISTICS_DATA data struct ----------------\n"
                            "----------------------------------------------------------------------------\n";

std::string print(T_ZUB_STATISTICS_DATA *s, T_ZUB_STATISTICS_OPTIONS *o, int *rc)
{
    ::testing::internal::CaptureStdout();
    *rc = ZUB_StatisticsPrint(s, o);
    return ::testing::internal::GetCapturedStdout();
}

bool has(const std::string &t, const std::string &w) { return t.find(w) != std::string::npos; }

struct Fixture {
    unsigned char status[216] = {};
    T_ZUB_STATISTICS_DATA s{};
    T_ZUB_STATISTICS_OPTIONS o{};
    Fixture() { s.status_block = status; }
};

TEST(StatsPrint, NullRecordAndEmptyRecord)
{
    int rc = 0;
    EXPECT_EQ(print(nullptr, nullptr, &rc), kBanner + "A Null pointer was provided\n");
    EXPECT_EQ(rc, 1);
    Fixture f;
    const std::string empty = kBanner + "Estimated memory use.........: 272 bytes\n" + "done\n";
    EXPECT_EQ(print(&f.s, &f.o, &rc), empty);
    EXPECT_EQ(rc, 0);
    f.o.data_wanted = 0x1F;
    EXPECT_EQ(print(&f.s, nullptr, &rc), empty) << "no options: no sections";
}

TEST(StatsPrint, NullPartsSayWhichIsMissing)
{
    Fixture f;
    f.o.data_wanted = 0x1F;
    int rc = 0;
    EXPECT_EQ(print(&f.s, &f.o, &rc), kBanner + "Estimated memory use.........: 272 bytes\n" +
                                          "\n### ZELMORANT STATISTICS DATA ###\n"
                                          "A Null pointer for zelm_data was provided\n"
                                          "\n### DIRECTOR STATISTICS DATA ###\n"
                                          "A Null pointer for dir_data was provided\n"
                                          "\n### DISK STATISTICS DATA ###\n"
                                          "A Null pointer for disk_data was provided\n"
                                          "\n### DEVICE STATISTICS DATA ###\n"
                                          "A Null pointer for device_data was provided\n"
                                          "\n### VQL-R2 STATISTICS DATA ###\n"
                                          "A Null pointer for vqlr2_data was provided\n"
                                          "done\n");
}

TEST(StatsPrint, ArrayAndDiskSections)
{
    Fixture f;
    T_ZUB_STATISTICS_ZELM_DATA z{0xFFFF, 1, 2, 3, 4, 5, 6, 7, 8};
    T_ZUB_STATISTICS_DISK disk{};
    disk.phys_num = 0x2A;
    disk.dir_num = 3;
    disk.interface_id = 4;
    disk.device_id = 5;
    uint64_t *c[] = {&disk.total_commands, &disk.total_scsi_commands, &disk.read_commands, &disk.write_commands,
                     &disk.blocks_read,    &disk.blocks_written,      &disk.num_seeks,     &disk.seek_distance,
                     &disk.verifies,       &disk.skip_masks,          &disk.xpwrites,      &disk.xdwrites,
                     &disk.accum_read_time, &disk.accum_write_time,   &disk.accum_idle_time};
    for (int i = 0; i < 15; ++i)
        *c[i] = 0x100 + i;
    disk.accum_queue_depth = 0x77;
    f.s.zelm_data = &z;
    f.s.disk_data = &disk;
    f.s.num_of_disks = 1;
    f.o.data_wanted = 0x05;
    int rc = 0;
    EXPECT_EQ(print(&f.s, &f.o, &rc), kBanner + "Estimated memory use.........: 444 bytes\n" +
                                          "\n### ZELMORANT STATISTICS DATA ###\n"
                                          "system_max_wp................: 0x1\n"
                                          "wp_count.....................: 0x2\n"
                                          "pc_slots_allow...............: 0x3\n"
                                          "pc_used_slots................: 0x4\n"
                                          "pc_free_slots................: 0x5\n"
                                          "num_vwp_slots................: 0x6\n"
                                          "da_max_wp....................: 0x7\n"
                                          "dyn_max_wp_count.............: 0x8\n"
                                          "\n### DISK STATISTICS DATA ###\n"
                                          "\nstatistics_data->num_of_disks = 1\n"
                                          "\n"
                                          "phys_num.....................: 2a\n"
                                          "dir_num......................: 0x3\n"
                                          "interface_id.................: 0x4\n"
                                          "device_id....................: 0x5\n"
                                          "total_commands...............: 100\n"
                                          "total_scsi_commands..........: 101\n"
                                          "read_commands................: 102\n"
                                          "write_commands...............: 103\n"
                                          "blocks_read..................: 104\n"
                                          "blocks_written...............: 105\n"
                                          "num_seeks....................: 106\n"
                                          "seek_distance................: 107\n"
                                          "verifies.....................: 108\n"
                                          "skip_masks...................: 109\n"
                                          "xpwrites.....................: 10a\n"
                                          "xdwrites.....................: 10b\n"
                                          "accum_read_time..............: 10c\n"
                                          "accum_write_time.............: 10d\n"
                                          "accum_idle_time..............: 10e\n"
                                          "accum_queue_depth............: 0x77\n"
                                          "done\n");
}

TEST(StatsPrint, DirectorNumbersShowSlotAndLetter)
{
    struct Case {
        uint16_t n;
        const char *text;
    } cases[] = {{0x21, "0x21 ( 1C)"}, {0, "0x00 ( 0@)"}, {1, "0x01 ( 1A)"}, {16, "0x10 (16A)"}, {17, "0x11 ( 1B)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        Fixture f;
        T_ZUB_STATISTICS_VQL_DIR v{};
        v.dir_num = c.n;
        T_ZUB_STATISTICS_DIR_DATA dd{};
        dd.vql_dir_data = &v;
        dd.num_of_vql_dirs = 1;
        f.s.dir_data = &dd;
        f.o.data_wanted = 0x02;
        f.o.dir_options = 0x40;
        int rc = 0;
        const std::string out = print(&f.s, &f.o, &rc);
        EXPECT_TRUE(has(out, std::string("\nstatistics_data->dir_data->num_of_vql_dirs = 1\n\ndir_num......................: ") +
                                 c.text + "\n"))
            << out;
    }
}

TEST(StatsPrint, DirectorSubSectionsNeedTheirOptionBit)
{
    Fixture f;
    T_ZUB_STATISTICS_FE_DIR fe{};
    fe.task_totals[7] = 0xAB;
    fe.current_task_count[9] = 3;
    T_ZUB_STATISTICS_VQL_DIR v{};
    v.dir_type = 7;
    v.total_io = 0x10;
    v.link_util_cntr = 0x11;
    v.t1_link_util_cntr = 0x12;
    v.t2_link_util_cntr = 0x13;
    v.kbytes_received = 0x14;
    v.kbytes_sent = 0x15;
    v.num_requests = 0x16;
    v.num_writes = 0x17;
    T_ZUB_STATISTICS_DIR_UTIL util[2] = {};
    util[1].interval_time = 5;
    T_ZUB_STATISTICS_DIR_DATA dd{};
    dd.fe_dir_data = &fe;
    dd.num_of_fe_dirs = 1;
    dd.vql_dir_data = &v;
    dd.num_of_vql_dirs = 1;
    dd.util_dir_data = util;
    dd.num_of_dirs = 2;
    f.s.dir_data = &dd;
    f.o.data_wanted = 0x02;
    f.o.dir_options = 0x40;
    int rc = 0;
    std::string out = print(&f.s, &f.o, &rc);
    EXPECT_FALSE(has(out, "num_of_fe_dirs")) << out;
    EXPECT_FALSE(has(out, "num_of_dirs = ")) << out;
    EXPECT_TRUE(has(out, "\n### DIRECTOR STATISTICS DATA ###\n\nstatistics_data->dir_data->num_of_vql_dirs = 1\n\n"
                         "dir_num......................: 0x00 ( 0@)\n"
                         "dir_type.....................: 0x7\n"
                         "total_io.....................: 10\n"
                         "link_util_cntr...............: 11\n"
                         "t1_link_util_cntr............: 12\n"
                         "t2_link_util_cntr............: 13\n"
                         "kbytes_received..............: 14\n"
                         "kbytes_sent..................: 15\n"
                         "num_requests.................: 16\n"
                         "num_writes...................: 17\n"
                         "done\n"))
        << out;
    f.o.dir_options = 0x81;
    out = print(&f.s, &f.o, &rc);
    EXPECT_TRUE(has(out, "\nstatistics_data->dir_data->num_of_fe_dirs = 1\n\n")) << out;
    EXPECT_TRUE(has(out, "task_totals[07]..............: ab\n")) << out;
    EXPECT_TRUE(has(out, "current_task_count[09].......: 0x3\navg_task_queue_time[09]......: 0x0\n")) << out;
    EXPECT_TRUE(has(out, "\nstatistics_data->dir_data->num_of_dirs = 2\n")) << out;
    EXPECT_TRUE(has(out, "dir_num...........................: 0x00 ( 0@)\n"
                         "dir_type..........................: 0x0\n"))
        << out;
    EXPECT_TRUE(has(out, "interval_time.....................: 5\n")) << out;
    EXPECT_TRUE(has(out, "queue_depth_accum_range_over_640..: 0\n")) << out;
}

TEST(StatsPrint, EstimateCountsEveryPartThatIsThere)
{
    Fixture f;
    T_ZUB_STATISTICS_ZELM_DATA z{};
    T_ZUB_STATISTICS_FE_DIR fe[1] = {};
    T_ZUB_STATISTICS_BE_DIR be[2] = {};
    T_ZUB_STATISTICS_VQL_DIR vq[1] = {};
    T_ZUB_STATISTICS_DIR_UTIL ut[4] = {};
    T_ZUB_STATISTICS_DIR_DATA dd{fe, 1, be, 2, vq, 1, ut, 4};
    T_ZUB_STATISTICS_DISK dk[3] = {};
    T_ZUB_STATISTICS_DEVICE dev[2] = {};
    T_ZUB_STATISTICS_MIRROR mi[8] = {};
    T_ZUB_STATISTICS_DEVICE_DATA dv{dev, mi, 2};
    T_ZUB_STATISTICS_VQLR2_DEVICE rd[1] = {};
    T_ZUB_STATISTICS_VQLR2_GROUP rg[1] = {};
    T_ZUB_STATISTICS_VQLR2_LINK rl[1] = {};
    T_ZUB_STATISTICS_VQLR2_DIR rr[1] = {};
    T_ZUB_STATISTICS_VQLR2_DATA v{rd, 1, rg, 1, rl, 1, rr, 1};
    f.s = T_ZUB_STATISTICS_DATA{&z, &dd, dk, 3, &dv, &v, f.status};
    int rc = 0;
    EXPECT_TRUE(has(print(&f.s, &f.o, &rc), "Estimated memory use.........: 5756 bytes\n"));
}

TEST(StatsPrint, DevicesThenMirrorGroupsWhenAsked)
{
    Fixture f;
    T_ZUB_STATISTICS_DEVICE dev[2] = {};
    dev[1].seq_write_hits = 0x99;
    T_ZUB_STATISTICS_MIRROR mi[8] = {};
    mi[7].prefetched_tracks_used = 0x42;
    T_ZUB_STATISTICS_DEVICE_DATA dv{dev, nullptr, 2};
    f.s.device_data = &dv;
    f.o.data_wanted = 0x08;
    f.o.detail_options = 0x10;
    int rc = 0;
    std::string out = print(&f.s, &f.o, &rc);
    EXPECT_TRUE(has(out, "\nstatistics_data->device_data->num_of_devices = 2\n\ndev_num......................: 0x0\n"));
    EXPECT_TRUE(has(out, "seq_write_hits...............: 99\ndone\n")) << "no mirror array: devices only\n" << out;
    dv.mirrors = mi;
    out = print(&f.s, &f.o, &rc);
    EXPECT_TRUE(has(out, "seq_write_hits...............: 99\n\ndev_num......................: 0x0\n"
                         "mirror_num...................: 0x0\n"))
        << out;
    EXPECT_TRUE(has(out, "prefetched_tracks_used.......: 42\ndone\n")) << out;
    size_t groups = 0;
    for (size_t at = out.find("\n\ndev_num"); at != std::string::npos; at = out.find("\n\ndev_num", at + 1))
        ++groups;
    EXPECT_EQ(groups, 4u) << "two device entries, then two mirror groups";
}

TEST(StatsPrint, ReplicationTargetGroupsPrintTheirCycleArrays)
{
    Fixture f;
    T_ZUB_STATISTICS_VQLR2_GROUP g{};
    g.snow_write_folding[0] = 0x1F;
    g.snow_cycle_time[19] = 0xFFFFFFFF;
    g.num_of_tasks = 2;
    T_ZUB_STATISTICS_VQLR2_DATA v{};
    v.groups = &g;
    v.num_of_groups = 1;
    f.s.vqlr2_data = &v;
    f.o.data_wanted = 0x10;
    f.o.detail_options = 0x02;
    int rc = 0;
    const std::string out = print(&f.s, &f.o, &rc);
    EXPECT_TRUE(has(out, "\n### VQL-R2 STATISTICS DATA ###\n\nstatistics_data->vqlr2_data->num_of_groups = 1\n\n"
                         "vql_group....................: 0x0\n"))
        << out;
    EXPECT_TRUE(has(out, "num_of_tasks.................: 0x2\nsnow_write_folding[0].......: 1f\n")) << out;
    EXPECT_TRUE(has(out, "snow_cycle_time[19]..........: ffffffff\ndone\n")) << out;
}

} // namespace
