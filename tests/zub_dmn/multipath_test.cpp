// multipath_test.cpp - the consistency-group requests through testdmn, called
// the way the multipath binding calls them: with its argument list.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "oracle.h"

namespace {

using dmntest::count;
using dmntest::DmnConnection;

using GmFn = int (*)(T_DMNZUB_CONN_INFO *, uint64_t, va_list);

// The binding's side: its variable arguments handed on as a list.
int call(GmFn fn, T_DMNZUB_CONN_INFO *conn, ...)
{
    va_list ap;
    va_start(ap, conn);
    const int rc = fn(conn, 0, ap);
    va_end(ap);
    return rc;
}

class DmnMultipath : public DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon();
        connect();
    }
    dmn_cg_handle create(const char *name)
    {
        dmn_cg_handle h;
        std::memset(&h, 0, sizeof h);
        EXPECT_EQ(call(DMNZUB_eXgmCreateCG, conn_, name, &h), 0);
        return h;
    }
};

TEST_F(DmnMultipath, QueryCopiesWhatFitsAndReportsTheTotals)
{
    dmn_cg_handle h = create("payroll");
    EXPECT_STREQ(h.cgh_name, "payroll");
    EXPECT_EQ(h.cgh_magic, 0x43474831);
    const char *vols[] = {"vol-1", "vol-2", "vol-3", "vol-4", "vol-5"};
    for (int i = 0; i < 5; ++i) {
        char dev_id[] = "000187900123"; // a 12-character array serial fills its member
        ASSERT_EQ(call(DMNZUB_eXgmAddToCG, conn_, &h, vols[i], dev_id, 0x1a + i, 3, 0, 0), 0) << i;
    }

    // Two slots for five volumes, one metavolume slot for five: the extended form.
    char names[3][33];
    std::memset(names, 0x7e, sizeof names);
    dmn_cg_meta_volumes metas[2];
    std::memset(metas, 0x7e, sizeof metas);
    int nvol = 2, nmeta = 1, state = -1;
    ASSERT_EQ(call(DMNZUB_eXgmQueryCG, conn_, 513, "payroll", &nvol, names, &nmeta, metas, &state), 0) << log();
    EXPECT_EQ(nvol, 5);
    EXPECT_EQ(nmeta, 5);
    EXPECT_STREQ(names[0], "vol-1");
    EXPECT_STREQ(names[1], "vol-2");
    EXPECT_EQ(static_cast<unsigned char>(names[2][0]), 0x7e);
    EXPECT_EQ(std::string(metas[0].mv_zelmId, sizeof metas[0].mv_zelmId), "000187900123");
    EXPECT_EQ(metas[0].mv_zelmDev, 0x1a);
    EXPECT_EQ(static_cast<unsigned char>(metas[1].mv_zelmId[0]), 0x7e);
    EXPECT_EQ(state, 1);

    // The classic form without a metavolume count sends 0 and gets none.
    nvol = 3;
    ASSERT_EQ(call(DMNZUB_eXgmQueryCG, conn_, 512, "payroll", &nvol, names, nullptr, nullptr, &state), 0);
    EXPECT_EQ(nvol, 5);
    EXPECT_STREQ(names[2], "vol-3");
    const std::string l = log();
    EXPECT_NE(l.find("gm query cg func_type=513 name=payroll cg_size=2 cg_meta_size=1"), std::string::npos) << l;
    EXPECT_NE(l.find("gm query cg func_type=512 name=payroll cg_size=3 cg_meta_size=0"), std::string::npos) << l;
}

TEST_F(DmnMultipath, GroupLifecycle)
{
    dmn_cg_handle h = create("g1");
    create("g2");
    dmn_cg_handle again;
    EXPECT_NE(call(DMNZUB_eXgmCreateCG, conn_, "g1", &again), 0);

    char list[4][65];
    int n = 4;
    ASSERT_EQ(call(DMNZUB_eXgmGetListCG, conn_, &n, list), 0);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(list[0], "g1");
    EXPECT_STREQ(list[1], "g2");

    dmn_cg_handle opened;
    std::memset(&opened, 0, sizeof opened);
    ASSERT_EQ(call(DMNZUB_eXgmOpenCG, conn_, "g1", &opened), 0);
    EXPECT_EQ(std::memcmp(&opened, &h, sizeof h), 0);
    EXPECT_EQ(call(DMNZUB_eXgmSetTimeoutCG, conn_, "g1", 45, 2), 0);
    char vol[] = "vol-9";
    EXPECT_EQ(call(DMNZUB_eXgmAddToCG, conn_, &h, vol, nullptr, 9, 1, 2, 4), 0);
    EXPECT_EQ(call(DMNZUB_eXgmRemoveFromCG, conn_, 512, &h, vol, nullptr, 9), 0);
    EXPECT_EQ(call(DMNZUB_eXgmCloseCG, conn_, &h), 0);
    EXPECT_EQ(call(DMNZUB_eXgmDeleteCG, conn_, &h, 8), 0);
    n = 4;
    ASSERT_EQ(call(DMNZUB_eXgmGetListCG, conn_, &n, list), 0);
    EXPECT_EQ(n, 1);
    // The daemon's refusal is the result.
    EXPECT_EQ(call(DMNZUB_eXgmOpenCG, conn_, "g1", &opened), ZUB_DMN_DEV_NOT_FOUND);

    const std::string l = log();
    for (const char *line : {"gm set timeout name=g1 timeout=45 action=2",
                             "gm add to cg name=g1 volume=vol-9 zelm= dev=9 ra_group=1 gate=2 flags=4",
                             "gm remove from cg func_type=512 name=g1 volume=vol-9 dev=9", "gm close cg name=g1",
                             "gm delete cg name=g1 flags=8"})
        EXPECT_NE(l.find(line), std::string::npos) << line << "\n" << l;
    // Open and create send the name itself, with its NUL.
    EXPECT_NE(l.find("func=33 seq=0 user=0,0,"), std::string::npos) << l;
    EXPECT_NE(l.find("segs=3 "), std::string::npos) << l;
}

TEST_F(DmnMultipath, SuspendAndResume)
{
    char d0[] = "/dev/rdsk/c2t0d0s2", d1[] = "/dev/rdsk/c2t0d1s2";
    char *devs[] = {d0, d1};
    uint64_t handle = 0;
    ASSERT_EQ(call(DMNZUB_eXgmSuspendIO, conn_, 256, 30, 600, &handle, 2, devs), 0);
    EXPECT_EQ(handle, 0x5151000000000001ull);
    // The device-list form needs no reply segment and leaves the handle alone.
    uint64_t untouched = 77;
    EXPECT_EQ(call(DMNZUB_eXgmSuspendIO, conn_, 258, 30, 600, &untouched, 1, devs), 0);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(call(DMNZUB_exgmResumeIO, conn_, 256, handle, 0, nullptr), 0);
    const std::string l = log();
    EXPECT_NE(l.find("gm suspend sr_type=256 drain=30 resume=600 devices=2 /dev/rdsk/c2t0d0s2,/dev/rdsk/c2t0d1s2 "
                     "handle=5859464590185725953"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("gm resume sr_type=256 handle=5859464590185725953 files=0"), std::string::npos) << l;
}

TEST_F(DmnMultipath, RepliesWithoutTheirSegment)
{
    create("g1");
    // Open needs its segment: a valid reply without one fails the header check.
    dmn_cg_handle h;
    std::memset(&h, 0x11, sizeof h);
    script("42 32 reply=0 segs=0\n");
    EXPECT_EQ(call(DMNZUB_eXgmOpenCG, conn_, "g1", &h), ZUB_DMN_INV_HEADER);
    EXPECT_EQ(static_cast<unsigned char>(h.cgh_name[0]), 0x11);
    // Minimum 0 segments yet a parse: the missing text is -105, not a crash.
    int n = 2, state = 0;
    char names[2][33];
    script("42 38 reply=0 segs=0\n42 27 reply=0 segs=0\n42 29 reply=0 segs=0\n");
    EXPECT_EQ(call(DMNZUB_eXgmQueryCG, conn_, 512, "g1", &n, names, nullptr, nullptr, &state), ZUB_NULL_PARMS);
    EXPECT_EQ(call(DMNZUB_eXgmListVolumes, conn_, &n, names), ZUB_NULL_PARMS);
    // The classic suspend needs its handle; the device-list form needs nothing.
    uint64_t handle = 5;
    EXPECT_EQ(call(DMNZUB_eXgmSuspendIO, conn_, 256, 1, 2, &handle, 0, nullptr), ZUB_DMN_INV_HEADER);
    EXPECT_EQ(call(DMNZUB_eXgmSuspendIO, conn_, 258, 1, 2, &handle, 0, nullptr), 0);
    EXPECT_EQ(handle, 5u);
}

TEST_F(DmnMultipath, VersionStaysInsideItsBuffer)
{
    char buf[DMNZUB_GM_VERSION_SIZE + 16];
    std::memset(buf, 0x7e, sizeof buf);
    ASSERT_EQ(call(DMNZUB_eXgmGetVersion, conn_, buf), 0);
    EXPECT_STREQ(buf, "Glimmark 7.3.0.1 (testdmn)");
    EXPECT_NE(log().find("msg appl=42 func=28 seq=0 user=0,0,"), std::string::npos) << log();
    EXPECT_NE(log().find(" segs= flags="), std::string::npos) << log(); // no segment

    // Longer than the buffer and without a NUL: cut and terminated.
    std::memset(buf, 0x7e, sizeof buf);
    script("42 28 raw=400\n");
    ASSERT_EQ(call(DMNZUB_eXgmGetVersion, conn_, buf), 0);
    EXPECT_EQ(std::strlen(buf), static_cast<size_t>(DMNZUB_GM_VERSION_SIZE - 1));
    EXPECT_EQ(static_cast<unsigned char>(buf[DMNZUB_GM_VERSION_SIZE]), 0x7e);
    // Short and without a NUL.
    script("42 28 raw=5\n");
    ASSERT_EQ(call(DMNZUB_eXgmGetVersion, conn_, buf), 0);
    EXPECT_STREQ(buf, "vvvvv");
}

TEST_F(DmnMultipath, ListVolumesOfADaemonWithoutAHostIsEmpty)
{
    char names[64][33];
    int n = 64;
    ASSERT_EQ(call(DMNZUB_eXgmListVolumes, conn_, &n, names), 0);
    EXPECT_EQ(n, 0);
}

// testdmn serving sim/hosts/small.json: its volumes are the host's devices.
class DmnMultipathHost : public DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon(SIM_HOSTS_DIR "/small.json");
        connect();
    }
};

TEST_F(DmnMultipathHost, ListVolumesNamesTheHostsDevices)
{
    // The devices of sim/hosts/small.json, in its order.
    const std::vector<std::string> expected = {"disk", "gk", "big", "check", "busy",
                                               "resv", "slow", "short", "mute", "raw"};
    char names[16][33];
    std::memset(names, 0x7e, sizeof names);
    int n = 16;
    ASSERT_EQ(call(DMNZUB_eXgmListVolumes, conn_, &n, names), 0);
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_STREQ(names[i], expected[i].c_str()) << i;
    EXPECT_EQ(names[expected.size()][0], 0x7e); // nothing written past the names

    // Fewer slots than volumes: the first ones are copied, the count is the total.
    char three[4][33];
    std::memset(three, 0x7e, sizeof three);
    n = 3;
    ASSERT_EQ(call(DMNZUB_eXgmListVolumes, conn_, &n, three), 0);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(three[i], expected[static_cast<size_t>(i)].c_str()) << i;
    EXPECT_EQ(three[3][0], 0x7e);
}

TEST(DmnExports, TheProgramExportsTheThirteenRequestsByName)
{
    if (!inqsupport::have_tool("nm"))
        FAIL() << "nm is missing (binutils, which the build itself needs)";
    const std::string syms = inqsupport::oracle_output("nm -D --defined-only '" INQUIRY_PATH "'");
    for (const char *name : {"DMNZUB_eXgmListVolumes", "DMNZUB_eXgmGetVersion", "DMNZUB_eXgmSuspendIO",
                             "DMNZUB_exgmResumeIO", "DMNZUB_eXgmGetListCG", "DMNZUB_eXgmOpenCG", "DMNZUB_eXgmCreateCG",
                             "DMNZUB_eXgmCloseCG", "DMNZUB_eXgmDeleteCG", "DMNZUB_eXgmAddToCG",
                             "DMNZUB_eXgmRemoveFromCG", "DMNZUB_eXgmQueryCG", "DMNZUB_eXgmSetTimeoutCG"})
        EXPECT_NE(syms.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

} // namespace
