// Through hostsim: one inline command on each road (the synchronous
// exchange of the older family, 0x8145 of the newer), and the search for
// the arrays of a host with 21 of them.
#include <cstdio>
#include <set>
#include <string>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "zub/zub_inline.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

TEST(InlineThroughHostsim, OneCommandOnEachRoad)
{
#if !defined(HOSTSIM_PATH) || !defined(INLINE_HOST)
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    IN_CHILD([] {
        support::HostsimRun hs("zubinline-hs-");
        ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {INLINE_HOST})) << "hostsim did not start";
        init_library();
        std::vector<char> reply(ZUB_INLINE_REPLY_SIZE + 1, 0);
        {
            DevicePtr old = open_gatekeeper("/dev/rdsk/c5t0d0s2");
            ASSERT_EQ(old->ucode_level & 0xFF, 0x66);
            ASSERT_EQ(zub_inlinef(old.get(), nullptr, "R3,8F,0\n", reply.data(), 10, 0, 0, nullptr, 0), 19);
            EXPECT_STREQ(reply.data(), "LOOP ID 00 01 02 5\n");
            EXPECT_EQ(zub_inlinef(old.get(), nullptr, "CA\n", reply.data(), 10, 0, 0, nullptr, 0), SYNCIERR_NOT_SUPPORTED);
            ZUB_close_device(old.get(), nullptr);
        }
        {
            DevicePtr newer = open_gatekeeper("/dev/rdsk/c5t1d0s2");
            ASSERT_EQ(newer->ucode_level & 0xFF, 0x74);
            ASSERT_EQ(zub_inlinef(newer.get(), nullptr, "8F,0\n", reply.data(), 10, 0, 0, nullptr, 0), 19);
            EXPECT_STREQ(reply.data(), "LOOP ID 00 01 02 7\n");
            ZUB_close_device(newer.get(), nullptr);
        }
    });
#endif
}

#if defined(HOSTSIM_PATH)
// 21 arrays of six devices each, in path order, each taking array commands. The list reads no
// capacities, so the inquiry's flags rank them: devices 0, 1 and 3 plain,
// 2 CKD, 4 and 5 BCV. Of equal devices the one met later goes first, so
// device 3 is chosen; in array 1 it refuses array commands and the next in
// rank, device 1, answers.
std::string search_host(std::vector<std::string> &expect_gk, std::vector<std::string> &serials)
{
    std::string arrays, devices;
    const char *flags[6] = {"", "", ", \"ckd\": true", "", ", \"bcv\": true", ", \"bcv\": true"};
    for (int a = 0; a < 21; ++a) {
        char serial[13];
        std::snprintf(serial, sizeof serial, "0001879%05d", 100 + a);
        serials.push_back(serial);
        arrays += std::string(a ? ",\n" : "") + "{ \"name\": \"Z" + std::to_string(a) + "\", \"serial\": \"" + serial +
                  "\", \"ucode_level\": \"5874\", \"model\": \"700\", \"system\": {} }";
        for (int d = 0; d < 6; ++d) {
            char path[64];
            std::snprintf(path, sizeof path, "/dev/rdsk/c%dt%dd0s2", 10 + a, d);
            std::string faults;
            if (a == 1 && d == 3)
                faults = ", \"faults\": [ { \"kind\": \"check\", \"opcode\": \"3B\", \"sense\": \"05/24/00\" } ]";
            char devnum[8];
            std::snprintf(devnum, sizeof devnum, "%03X", 0x100 + d);
            devices += std::string(devices.empty() ? "" : ",\n") + "{ \"name\": \"d" + std::to_string(a) + "_" +
                       std::to_string(d) + "\", \"type\": \"zelm\", \"array\": \"Z" + std::to_string(a) +
                       "\", \"devnum\": \"" + devnum + "\", \"blocks\": 5760, \"gatekeeper\": true, \"paths\": [\"" + path + "\"]" +
                       flags[d] + faults + " }";
            if ((a != 1 && d == 3) || (a == 1 && d == 1))
                expect_gk.push_back(path);
        }
    }
    return "{ \"host\": { \"sysname\": \"SunOS\", \"nodename\": \"many\", \"release\": \"5.10\", \"machine\": "
           "\"i86pc\", \"hostid\": \"2b3c4d61\" },\n\"arrays\": [" +
           arrays + "],\n\"devices\": [" + devices + "] }\n";
}
#endif

TEST(ArraySearch, TwentyOneArraysGiveTwentyRankedGatekeepers)
{
#if !defined(HOSTSIM_PATH)
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    IN_CHILD([] {
        support::HostsimRun hs("zubsearch-hs-");
        std::vector<std::string> gk, serials;
        const std::string file = hs.write("many.json", search_host(gk, serials));
        ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {file})) << "hostsim did not start";
        init_library();
        T_ZUB_ZELM_SEARCH_ENTRY found[ZUB_ZELM_SEARCH_MAX];
        int count = -1;
        ASSERT_EQ(ZUB_search_for_zelms(&count, found), 0);
        ASSERT_EQ(count, 20);
        std::set<std::string> seen;
        for (int i = 0; i < count; ++i) {
            seen.insert(found[i].zelid);
            // The list walks paths in order: array k is the k-th found.
            EXPECT_EQ(std::string(found[i].zelid), serials[i]) << i;
            EXPECT_EQ(std::string(found[i].gatekeeper), gk[i]) << i;
        }
        EXPECT_EQ(seen.size(), 20u);
        EXPECT_EQ(seen.count(serials[20]), 0u); // the 21st array is not reported
    });
#endif
}

} // namespace
