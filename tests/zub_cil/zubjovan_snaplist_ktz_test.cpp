// Pool snapshot groups, pool snapshots and the feature's limits, and the
// host activation of a session with the host snapshot utility: records,
// messages, the group-9 poll bit and the utility's command words.

#include <ctime>

#include "snaplist_test_support.h"

namespace {

using nlohmann::json;

#ifdef FAKECLI_PATH

class PoolSnapOps : public snaptest::CliFixture {
protected:
    void answer(const std::string &out) { rules(json::array({{{"has", {"snap"}}, {"stdout", out}}})); }
};

uint64_t local_seconds(int year, int mon, int day, int h, int m, int s)
{
    std::time_t now = std::time(nullptr);
    std::tm cur{};
    localtime_r(&now, &cur);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = cur.tm_isdst;
    return static_cast<uint32_t>(std::mktime(&tm));
}

TEST_F(PoolSnapOps, SnapshotRecords)
{
    answer("Name: snapA\n"
           "Description: nightly\n"
           "Creation time: 03/04/21 05:06:07\n"
           "Last modify time: Never\n"
           "Last modified by: \n"
           "Source LUN(s): N/A\n"
           "Source CG: cg1\n"
           "Primary LUN(s): 1,2\n"
           "Primary LUN(s): 3\n"
           "State: Ready\n"
           "Allow Read/Write: no\n"
           "Modified: Yes\n"
           "Attached LUN(s): 7\n"
           "Allow auto delete: maybe\n"
           "Expiration date: Never\n"
           "Name: snapB\n"
           "Source LUN(s): 4,5\n"
           "Source CG: N/A\n"
           "Description: \n"
           "Creation time: soon\n");
    void *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilKTZSnapList_na(&c, &r, &n, nullptr));
    ASSERT_EQ(2, n);
    auto *s = static_cast<T_ZUB_CIL_KTZ_SNAP *>(r);
    EXPECT_STREQ("snapA", s[0].name);
    EXPECT_STREQ("nightly", s[0].description);
    EXPECT_EQ(local_seconds(2021, 3, 4, 5, 6, 7), s[0].creation_time);
    EXPECT_EQ(0u, s[0].last_modify_time);
    EXPECT_EQ(nullptr, s[0].last_modified_by);
    EXPECT_EQ(2u, s[0].source_kind);
    EXPECT_STREQ("cg1", s[0].source_group);
    ASSERT_EQ(1u, s[0].primary_lun_count);
    EXPECT_STREQ("3", s[0].primary_luns[0]);
    EXPECT_EQ(3u, s[0].state);
    EXPECT_EQ(0u, s[0].read_write);
    EXPECT_EQ(1u, s[0].modified);
    ASSERT_EQ(1u, s[0].attached_lun_count);
    EXPECT_EQ(1u, s[0].auto_delete);
    EXPECT_EQ(0u, s[0].expiration_time);
    EXPECT_EQ(1u, s[1].source_kind);
    ASSERT_EQ(2u, s[1].source_lun_count);
    EXPECT_STREQ("5", s[1].source_luns[1]);
    EXPECT_EQ(nullptr, s[1].description);
    EXPECT_EQ(0u, s[1].creation_time);
    ZUB_CilKTZSnapListFree(nullptr, s, n);
    auto seen = runs();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(words("snap -list -detail"), seen[0].words);

    // One snapshot by its id, which arrives as one word.
    fake.clear_log();
    answer("Could not retrieve the specified (Snapshot)\n");
    r = &n;
    n = 5;
    EXPECT_EQ(-17151, ZUB_CilKTZSnapList_na(&c, &r, &n, "id 1; rm -rf x"));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, n);
    seen = runs();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ((std::vector<std::string>{"snap", "-list", "-id", "id 1; rm -rf x", "-detail"}), seen[0].words);
}

TEST_F(PoolSnapOps, GroupsAndTheirPollBit)
{
    answer("Name: cg1\nDescription: first group\nAllow auto delete: NO\nMember LUN ID(s): 1, 2, 3\n"
           "Member LUN ID(s): 8, 9\nState: Faulted\nStatus: \nName: cg2\nMember LUN ID(s): None\n"
           "Allow auto delete: yes\n");
    void *r = nullptr;
    int32_t n = 0;
    ASSERT_EQ(0, ZUB_CilKTZSnapGroupList_na(&c, &r, &n));
    ASSERT_EQ(2, n);
    auto *g = static_cast<T_ZUB_CIL_KTZ_SNAP_GROUP *>(r);
    EXPECT_STREQ("cg1", g[0].name);
    EXPECT_STREQ("first group", g[0].description);
    EXPECT_EQ(0u, g[0].auto_delete);
    ASSERT_EQ(2u, g[0].member_count);
    EXPECT_STREQ("9", g[0].members[1]);
    EXPECT_EQ(3u, g[0].state);
    EXPECT_EQ(nullptr, g[0].status);
    EXPECT_EQ(0u, g[1].member_count);
    EXPECT_EQ(nullptr, g[1].members);
    EXPECT_EQ(1u, g[1].auto_delete);
    ZUB_CilKTZSnapGroupListFree(nullptr, g, n);

    // Polled once under group 9's write lock; a second run finds the bit.
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 9));
    EXPECT_NE(0u, polled[0] & ZUB_CilPolledBit(9));
    ASSERT_EQ(0, ZUB_CilKTZSnapGroupList_na(&c, &r, &n));
    ZUB_CilKTZSnapGroupListFree(nullptr, static_cast<T_ZUB_CIL_KTZ_SNAP_GROUP *>(r), n);
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 9));
    EXPECT_EQ(2, snaptest::spy_calls(snaptest::rd, 9));
    EXPECT_EQ(0, snaptest::spy_other(9));
    auto seen = runs();
    ASSERT_EQ(2u, seen.size());
    EXPECT_FALSE(seen[0].no_poll);
    EXPECT_TRUE(seen[1].no_poll);

    // Other groups' bits do not count.
    polled[0] = ~ZUB_CilPolledBit(9);
    fake.clear_log();
    ASSERT_EQ(0, ZUB_CilKTZSnapGroupList_na(&c, &r, &n));
    ZUB_CilKTZSnapGroupListFree(nullptr, static_cast<T_ZUB_CIL_KTZ_SNAP_GROUP *>(r), n);
    EXPECT_FALSE(runs().at(0).no_poll);

    answer("Feature software is not installed\n");
    r = &n;
    EXPECT_EQ(-16139, ZUB_CilKTZSnapGroupList_na(&c, &r, &n));
    EXPECT_EQ(nullptr, r);
}

TEST_F(PoolSnapOps, FeatureLimits)
{
    answer("Is KTZ Snapshots Supported: true\nMax. Snapshots: 1\nMax. Snapshots Per Primary LU: 2\nMax. CGs: 3\n"
           "Max. Members Per CG: 4\nMax. Snapshot Mount Points: 5\nTotal Number of Snapshots: 6\n"
           "Total Number of CGs: 7\nTotal Number of Snapshot Mount Points: 8\n");
    void *r = nullptr;
    ASSERT_EQ(0, ZUB_CilKTZSnapFtInfo_na(&c, &r));
    auto *f = static_cast<T_ZUB_CIL_KTZ_SNAP_FEATURE *>(r);
    ASSERT_NE(nullptr, f);
    const uint32_t want[] = {1, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(want, f, sizeof want));
    ZUB_CilKTZSnapFtInfoFree(nullptr, f);
    answer("Is KTZ Snapshots Supported: FALSE\n");
    ASSERT_EQ(0, ZUB_CilKTZSnapFtInfo_na(&c, &r));
    EXPECT_EQ(2u, static_cast<T_ZUB_CIL_KTZ_SNAP_FEATURE *>(r)->supported);
    ZUB_CilKTZSnapFtInfoFree(nullptr, static_cast<T_ZUB_CIL_KTZ_SNAP_FEATURE *>(r));
    answer("Feature software is not installed\n");
    EXPECT_EQ(-16139, ZUB_CilKTZSnapFtInfo_na(&c, &r));
    EXPECT_EQ(nullptr, r);
}

class PelvikActivate : public snaptest::CliFixture {
protected:
    struct Out {
        T_ZUB_CIL_PELVIK_DEVICE_NAME *names = nullptr;
        int32_t count = -1;
        ~Out() { ZUB_CilFreePelvikPdevnames(nullptr, names); }
        std::vector<std::string> list() const
        {
            std::vector<std::string> v;
            for (int32_t i = 0; i < count; ++i)
                v.push_back(names[i].name);
            return v;
        }
    };
    void answer(const std::string &out) { rules(json::array({{{"program", "pelvik"}, {"stdout", out}}})); }
};

TEST_F(PelvikActivate, DevicesByCollectionAndActivatedLines)
{
    struct Case {
        std::string out;
        int rc;
        std::vector<std::string> names;
    } cases[] = {
        {"Scanning for new devices\nAttempting to start session\n/dev/dsk/c1t0d0\n/dev/dsk/c1t1d0\n"
         "Started session\n",
         0, {"/dev/dsk/c1t0d0", "/dev/dsk/c1t1d0"}},
        {"Attempting to start session\n/dev/a\nStarted session\nstray line\n", -16027, {}},
        {"Activated session s1 on device /dev/rdsk/c2t0d0s2\n", 0, {"/dev/rdsk/c2t0d0s2"}},
        {"Incompatible revision detected.  Executing older revision.\nActivated session s1 on device /dev/x\n", 0,
         {"/dev/x"}},
        {"Attempting to start session\n" + std::string(60, 'd') + "\nhas been activated\n", 0, {std::string(47, 'd')}},
        {"Session not found in session list\n", -16013, {}},
        {"Snapshot is already active\n", -16033, {}},
        {"Syntax: pelvik activate\n", -16016, {}},
        {"No devices can be activated with this session name\n", -16062, {}},
        {"something odd\n", -16027, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        answer(k.out);
        c.poll_request[0] = c.poll_request[1] = 0;
        Out o;
        EXPECT_EQ(k.rc, ZUB_CilPelvikActivate_na(&c, "s1", nullptr, &o.count, &o.names));
        if (k.rc == 0) {
            EXPECT_EQ(k.names, o.list());
        } else {
            EXPECT_EQ(-1, o.count) << "outputs are written only on success";
        }
        EXPECT_EQ(1, c.poll_request[0]);
        EXPECT_EQ(1, c.poll_request[1]);
    }
    EXPECT_EQ(0, snaptest::spy_other(-1)); // no lock at all
}

TEST_F(PelvikActivate, CommandWordsAndQuoting)
{
    answer("Activated session x on device /dev/y\n");
    const std::string hostile = "s\"1; touch /tmp/pelvik_pwned";
    struct Case {
        const char *device;
        std::vector<std::string> words;
    } cases[] = {
        {nullptr, {"activate", "-s", hostile}},
        {"", {"activate", "-s", hostile}},
        {"/dev/$(id)", {"activate", "-s", hostile, "-o", "/dev/$(id)"}},
    };
    for (const Case &k : cases) {
        fake.clear_log();
        Out o;
        EXPECT_EQ(0, ZUB_CilPelvikActivate_na(&c, hostile.c_str(), k.device, &o.count, &o.names));
        auto seen = runs();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ("pelvik", seen[0].program);
        EXPECT_EQ(k.words, seen[0].words);
    }
    EXPECT_NE(0, ::access("/tmp/pelvik_pwned", F_OK));
    Out o;
    EXPECT_EQ(-16015, ZUB_CilPelvikActivate_na(&c, nullptr, nullptr, &o.count, &o.names));
    EXPECT_EQ(-17150, ZUB_CilPelvikActivate_na(&c, std::string(600, 'n').c_str(), nullptr, &o.count, &o.names));
    EXPECT_EQ(-17150, ZUB_CilPelvikActivate_na(&c, "s", std::string(600, 'd').c_str(), &o.count, &o.names));
    EXPECT_EQ(-1, o.count);
}

#endif

} // namespace
