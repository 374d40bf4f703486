// The remote-replication gatherer against simulated arrays: the summary,
// the switch of the pair-state query at microcode 0x5874, busy, blocked
// and failing arrays, gatekeeper choice, limits and release.
#include "vql_site.h"

#include "zub/zub_gklock.h"

namespace {

using namespace vqltest;

const T_ZUB_VQL_ZELM_INFO *entry(const T_ZUB_VQL_INFO *info, const char *serial)
{
    for (int e = 0; e < info->zelm_count; ++e)
        if (std::strcmp(info->zelms[e].zelid, serial) == 0)
            return &info->zelms[e];
    return nullptr;
}

const T_ZUB_VQL_DEVICE *vdev(const T_ZUB_VQL_ZELM_INFO *z, int dev)
{
    for (int k = 0; k < z->vql_device_count; ++k)
        if (z->vql_devices[k].dev == dev)
            return &z->vql_devices[k];
    return nullptr;
}

bool asked(const simcore::SimArray &a, uint16_t id)
{
    for (const auto &rq : a.requests())
        if (rq.syscall_id == id)
            return true;
    return false;
}

// Checks the summary of the demo site, whatever the two levels.
void check_demo_summary(const T_ZUB_VQL_INFO *info, uint16_t level_a, uint16_t level_b)
{
    ASSERT_EQ(info->zelm_count, 2);
    EXPECT_STREQ(info->zelms[0].zelid, "000187900123"); // sorted by serial
    EXPECT_STREQ(info->zelms[1].zelid, "000190102345");
    const T_ZUB_VQL_ZELM_INFO *a = &info->zelms[0], *b = &info->zelms[1];

    EXPECT_EQ(a->mapped_device_count, 5);
    EXPECT_EQ(a->mapped_vql_device_count, 4);
    EXPECT_EQ(a->vql_device_count, 3); // 0x1A on two paths counts once
    EXPECT_EQ(a->microcode_version, level_a);
    EXPECT_EQ(a->microcode_date, 0x20110318u);
    EXPECT_NE(a->gatekeeper[0], '\0');
    ASSERT_EQ(a->remote_zelm_count, 2);
    EXPECT_STREQ(a->remote_zelms[0].remote_zelid, "000190102345");
    EXPECT_EQ(a->remote_zelms[0].remote_index, 0);
    EXPECT_EQ(a->remote_zelms[0].microcode_version, level_b);
    ASSERT_EQ(a->remote_zelms[0].vql_group_count, 1);
    EXPECT_EQ(a->remote_zelms[0].vql_groups[0], 0x10);
    EXPECT_STREQ(a->remote_zelms[1].remote_zelid, "000190300999");
    EXPECT_EQ(a->remote_zelms[1].remote_index, 1);
    ASSERT_EQ(a->remote_zelms[1].vql_group_count, 1);
    EXPECT_EQ(a->remote_zelms[1].vql_groups[0], 0x03);

    const T_ZUB_VQL_DEVICE *d1a = vdev(a, 0x1A), *d1b = vdev(a, 0x1B), *d1c = vdev(a, 0x1C);
    ASSERT_TRUE(d1a && d1b && d1c);
    EXPECT_EQ(d1a->mirrors[0].side, 1);
    EXPECT_EQ(d1a->mirrors[0].r_dev, 0x1A);
    EXPECT_EQ(d1a->mirrors[0].group, 0x10);
    EXPECT_EQ(d1a->mirrors[1].side, 0);
    EXPECT_EQ(d1b->mirrors[0].r_dev, 0x2B);
    EXPECT_EQ(d1c->mirrors[0].side, 0); // mirror position 2
    EXPECT_EQ(d1c->mirrors[1].side, 1);
    EXPECT_EQ(d1c->mirrors[1].r_dev, 0x3C);
    EXPECT_EQ(d1c->mirrors[1].group, 0x03);

    EXPECT_EQ(b->mapped_device_count, 3);
    EXPECT_EQ(b->vql_device_count, 2);
    ASSERT_EQ(b->remote_zelm_count, 1);
    EXPECT_STREQ(b->remote_zelms[0].remote_zelid, "000187900123");
    const T_ZUB_VQL_DEVICE *b1a = vdev(b, 0x1A), *b2b = vdev(b, 0x2B);
    ASSERT_TRUE(b1a && b2b);
    EXPECT_EQ(b1a->mirrors[0].side, 2);
    EXPECT_EQ(b1a->mirrors[0].r_dev, 0x1A);
    EXPECT_EQ(b2b->mirrors[0].side, 2);
    EXPECT_EQ(b2b->mirrors[0].r_dev, 0x1B);
}

TEST(VqlGather, DemoSiteAtEitherLevel)
{
    // The same summary from arrays at 0x5873 (classic pair states) and at
    // 0x5874 (the 0x9250 query), each level answering only its command.
    for (auto levels : {std::pair<uint16_t, uint16_t>{0x5874, 0x5873}, {0x5873, 0x5874}, {0x5874, 0x5874}}) {
        RUN_IN_IPC_NAMESPACE([&] {
            Site site(demo_setup(levels.first, levels.second), demo_devices());
            InfoGuard g;
            ASSERT_EQ(ZUB_GetVQLInfo(site.list(), &g.info), 0);
            check_demo_summary(g.info, levels.first, levels.second);
            for (size_t i = 0; i < 2; ++i) {
                const uint16_t level = i == 0 ? levels.first : levels.second;
                EXPECT_EQ(asked(site.array(i), 0x9250), level >= 0x5874) << i;
                EXPECT_EQ(asked(site.array(i), 0x0116), level < 0x5874) << i;
            }
        });
    }
}

TEST(VqlGather, TracesTheGatherAndEachArraysStep)
{
    RUN_IN_IPC_NAMESPACE([] {
        Site site(demo_setup(0x5874, 0x5873), demo_devices());
        InfoGuard g;
        std::string t;
        {
            Capture cap(ZUB_DBG_ALL);
            ASSERT_EQ(ZUB_GetVQLInfo(site.list(), &g.info), 0);
            t = cap.text();
        }
        for (const char *line : {"Enter: ZUB_GetVQLInfo\n", "Enter: ZUB_GetVQLInfoOneZelm\n",
                                 "######## Getting VQL info for Zelm SN# <000187900123>",
                                 "######## Getting VQL info for Zelm SN# <000190102345>",
                                 "Leave: ZUB_GetVQLInfoOneZelm, Return Value: 0\n", "Enter: PSCsysvqltb\n",
                                 "Enter: PSCvqlstatetbl_9250_01\n", "Enter: PSCrdvqlstt\n",
                                 "Leave: ZUB_GetVQLInfo, Return Value: 0\n"})
            EXPECT_NE(t.find(line), std::string::npos) << line;
    });
}

TEST(VqlGather, RequestsCarryTheScrambledIdentityAndAskForAll)
{
    RUN_IN_IPC_NAMESPACE([] {
        Site site(demo_setup(0x5874, 0x5873), demo_devices());
        InfoGuard g;
        ASSERT_EQ(ZUB_GetVQLInfo(site.list(), &g.info), 0);
        unsigned char raw[12], m1[12], id[12];
        ZUB_sys_unique_host_id(raw, 0, 0);
        ZUB_mash1(raw, m1, 12);
        ZUB_mash3(m1, id, 12);
        EXPECT_EQ(std::memcmp(g.info->zelms[0].access_id, id, 12), 0);
        const auto rqs = site.array(0).requests();
        ASSERT_GE(rqs.size(), 3u);
        EXPECT_EQ(rqs[0].syscall_id, 0x0181);
        EXPECT_EQ(rqs[0].sub_command, 1);
        EXPECT_EQ(rqs[1].syscall_id, 0x0181);
        EXPECT_EQ(rqs[1].sub_command, 2);
        EXPECT_EQ(rqs[1].sub_format, 1);
        for (const auto &rq : rqs)
            EXPECT_EQ(std::memcmp(rq.access_id.data(), id, 12), 0);
        // The pair states ask for device numbers 0 .. highest.
        EXPECT_EQ(rqs.back().syscall_id, 0x9250);
        EXPECT_EQ(rqs.back().start_entry, 0u);
        EXPECT_EQ(rqs.back().entry_count, 0x1Du);
    });
}

TEST(VqlGather, BusyBlockedAndFailingArraysArePassedOver)
{
    enum class Fault { Busy, Blocked, Failing };
    for (Fault fault : {Fault::Busy, Fault::Blocked, Fault::Failing}) {
        RUN_IN_IPC_NAMESPACE([&] {
            Site site(demo_setup(0x5874, 0x5873), demo_devices());
            // Array B's three devices: semaphores held, or the array answers badly.
            const char *b_paths[] = {"/dev/rdsk/c6t1d0s2", "/dev/rdsk/c6t1d26s2", "/dev/rdsk/c6t1d43s2"};
            if (fault == Fault::Busy) {
                for (const char *p : b_paths)
                    ASSERT_EQ(zelmAquireDeviceLockX(site.record(p), 0), 0) << p;
            } else {
                simcore::Injection i;
                i.kind = fault == Fault::Blocked ? simcore::InjectKind::Blocked : simcore::InjectKind::Status;
                i.value = 0x81;
                i.count = -1;
                site.array(1).inject(i);
            }
            InfoGuard g;
            ASSERT_EQ(ZUB_GetVQLInfo(site.list(), &g.info), 0);
            ASSERT_EQ(g.info->zelm_count, 2);
            const T_ZUB_VQL_ZELM_INFO *a = entry(g.info, "000187900123"), *b = entry(g.info, "000190102345");
            ASSERT_TRUE(a && b);
            // A is read in full, B keeps its counts and device numbers only.
            EXPECT_NE(a->gatekeeper[0], '\0');
            EXPECT_EQ(a->remote_zelm_count, 2);
            EXPECT_EQ(b->gatekeeper[0], '\0');
            EXPECT_EQ(b->microcode_version, 0);
            EXPECT_EQ(b->microcode_date, 0u);
            EXPECT_EQ(b->remote_zelm_count, 0);
            EXPECT_EQ(b->mapped_device_count, 3);
            EXPECT_EQ(b->vql_device_count, 2);
            EXPECT_EQ(vdev(b, 0x1A)->mirrors[0].side, 0);
            const size_t writes = site.array(1).requests().size();
            if (fault == Fault::Busy)
                EXPECT_EQ(writes, 0u);
            else if (fault == Fault::Blocked)
                EXPECT_EQ(writes, 1u); // blocked: no other device of B is tried
            else
                EXPECT_EQ(writes, 3u); // failing: every candidate is tried once
            if (fault == Fault::Busy)
                for (const char *p : b_paths)
                    zelmReleaseDeviceLockX(site.record(p), 0);
        });
    }
}

TEST(VqlGather, DeviceThatDoesNotOpenIsPassedOver)
{
    RUN_IN_IPC_NAMESPACE([] {
        Site site(demo_setup(0x5874, 0x5873), demo_devices());
        // A's largest device (first in list order) names a path that is gone.
        T_ZUB_DEVICE *gone = site.record("/dev/rdsk/c2t1d27s2");
        std::snprintf(gone->dev_name, sizeof gone->dev_name, "/dev/rdsk/c9t9d9s2");
        gone->capacity_kb = 0x7FFFFFFF;
        T_ZUB_ARRAY_LIST *list = site.list();
        InfoGuard g;
        ASSERT_EQ(ZUB_GetVQLInfo(list, &g.info), 0);
        EXPECT_STREQ(static_cast<T_ZUB_DEVICE *>(list->records[0])->dev_name, "/dev/rdsk/c9t9d9s2");
        const T_ZUB_VQL_ZELM_INFO *a = entry(g.info, "000187900123"), *b = entry(g.info, "000190102345");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a->gatekeeper[0], '\0');
        EXPECT_STRNE(a->gatekeeper, "/dev/rdsk/c9t9d9s2");
        EXPECT_EQ(a->remote_zelm_count, 2);
        EXPECT_NE(b->gatekeeper[0], '\0'); // the arrays after it are still read
        EXPECT_EQ(b->remote_zelm_count, 1);
    });
}

TEST(VqlGather, GatekeeperChoicePassesOverUnfitDevices)
{
    RUN_IN_IPC_NAMESPACE([] {
        simcore::VqlSetup s = demo_setup(0x5875, 0x5876);
        // Array A has only devices that may not serve as gatekeeper.
        std::vector<SiteDevice> devs = {
            {"/dev/rdsk/c2t1d1s2", 0, 0x1A0, true, true, false, false, 5760},  // BCV
            {"/dev/rdsk/c2t1d2s2", 0, 0x1A1, false, false, true, false, 5760}, // thin, level <= 0x5875
            {"/dev/rdsk/c2t1d3s2", 0, 0x1A2, false, false, false, true, 5760}, // virtual
            {"/dev/global/rdsk/d4s2", 0, 0x1A3, false, false, false, false, 5760},
            {"/dev/dm-5", 0, 0x1A4, false, false, false, false, 5760},
            {"/dev/mapper/mpatha", 0, 0x1A5, false, false, false, false, 5760},
            {"/dev/rdsk/c6t1d0s2", 1, 0x0F0, false, false, false, false, 5760},
            {"/dev/rdsk/c6t1d7s2", 1, 0x0F7, false, false, true, false, 5760}, // thin above 0x5875: usable
        };
        Site site(s, devs);
        site.record("/dev/rdsk/c6t1d0s2")->not_gatekeeper = 1;
        InfoGuard g;
        ASSERT_EQ(ZUB_GetVQLInfo(site.list(), &g.info), 0);
        const T_ZUB_VQL_ZELM_INFO *a = entry(g.info, "000187900123"), *b = entry(g.info, "000190102345");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->gatekeeper[0], '\0');
        EXPECT_EQ(a->mapped_device_count, 6);
        EXPECT_EQ(a->vql_device_count, 1);
        EXPECT_TRUE(site.array(0).requests().empty());
        EXPECT_STREQ(b->gatekeeper, "/dev/rdsk/c6t1d7s2");
    });
}

TEST(VqlGather, RemoteArrayKeepsTheFirst256Groups)
{
    RUN_IN_IPC_NAMESPACE([] {
        Site site(demo_setup(0x5874, 0x5874), demo_devices());
        simcore::RecordTable groups;
        groups.bytes_per_record = 8;
        for (uint32_t k = 0; k < 300; ++k) {
            simcore::RecordTable::Record r;
            r.key = k;
            r.data.assign(8, 0);
            r.data[0] = 0;     // all lead to remote array 0
            r.data[7] = 0x56;
            groups.records.push_back(r);
        }
        site.array(0).add_table(0x0181, 2, groups);
        InfoGuard g;
        ASSERT_EQ(ZUB_GetVQLInfo(site.list(), &g.info), 0);
        const T_ZUB_VQL_REMOTE_ZELM &rz = entry(g.info, "000187900123")->remote_zelms[0];
        ASSERT_EQ(rz.vql_group_count, 256);
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(rz.vql_groups[k], k);
    });
}

// Hand-built records of the maker's arrays, none reachable.
struct Records {
    std::vector<DevicePtr> owned;
    std::vector<void *> ptrs;
    T_ZUB_ARRAY_LIST list{};
    void add(const char *serial, int devnum)
    {
        DevicePtr d = new_device("/nonexistent/" + std::string(serial) + "_" + std::to_string(devnum));
        d->is_QRV_device = 1;
        std::snprintf(d->zelm_serial_, sizeof d->zelm_serial_, "%s", serial);
        d->zelm_dev_num = devnum;
        owned.push_back(std::move(d));
    }
    T_ZUB_ARRAY_LIST *get()
    {
        ptrs.clear();
        for (auto &d : owned)
            ptrs.push_back(d.get());
        list.records = ptrs.data();
        list.count = static_cast<int32_t>(ptrs.size());
        return &list;
    }
};

TEST(VqlGather, ListLimitsAndRelease)
{
    RUN_IN_IPC_NAMESPACE([] {
        init_library();
        {
            // An empty list and a list without the maker's devices.
            T_ZUB_ARRAY_LIST empty{};
            InfoGuard g;
            ASSERT_EQ(ZUB_GetVQLInfo(&empty, &g.info), 0);
            ASSERT_NE(g.info, nullptr);
            EXPECT_EQ(g.info->zelm_count, 0);
        }
        {
            // 201 arrays: the first 200 serials after sorting.
            Records rs;
            for (int i = 200; i >= 0; --i) {
                char serial[13];
                std::snprintf(serial, sizeof serial, "0001900%05d", i);
                rs.add(serial, 1);
            }
            InfoGuard g;
            ASSERT_EQ(ZUB_GetVQLInfo(rs.get(), &g.info), 0);
            ASSERT_EQ(g.info->zelm_count, 200);
            EXPECT_STREQ(g.info->zelms[0].zelid, "000190000000");
            EXPECT_STREQ(g.info->zelms[199].zelid, "000190000199");
        }
        {
            // Release: the pointer is null afterwards, a second call answers -2.
            Records rs;
            rs.add("000187900123", 1);
            T_ZUB_VQL_INFO *info = nullptr;
            ASSERT_EQ(ZUB_GetVQLInfo(rs.get(), &info), 0);
            EXPECT_EQ(ZUB_FreeVQLInfo(&info), 0);
            EXPECT_EQ(info, nullptr);
            EXPECT_EQ(ZUB_FreeVQLInfo(&info), -2);
            EXPECT_EQ(ZUB_FreeVQLInfo(nullptr), -1);
        }
    });
}

TEST(VqlGather, CompareOrdersSerialThenBcvThenCapacity)
{
    init_library();
    DevicePtr a = new_device("a"), b = new_device("b");
    ZEL_INQ_PAGE0 qa{}, qb{};
    a->inquiry_data = &qa;
    b->inquiry_data = &qb;
    std::snprintf(a->zelm_serial_, 13, "000187900123");
    std::snprintf(b->zelm_serial_, 13, "000190102345");
    const void *pa = a.get(), *pb = b.get();
    EXPECT_LT(ZUB_GetVQLInfoCompareZelms(&pa, &pb), 0);
    std::snprintf(b->zelm_serial_, 13, "000187900123");
    a->capacity_kb = 10;
    b->capacity_kb = -1; // read unsigned: larger
    EXPECT_GT(ZUB_GetVQLInfoCompareZelms(&pa, &pb), 0);
    qa.data[108] = 0x08; // a is BCV
    EXPECT_LT(ZUB_GetVQLInfoCompareZelms(&pa, &pb), 0);
    qb.data[108] = 0x08;
    b->capacity_kb = 10;
    EXPECT_EQ(ZUB_GetVQLInfoCompareZelms(&pa, &pb), 0);
    a->inquiry_data = nullptr;
    b->inquiry_data = nullptr;
}

} // namespace
