// gksel_test.cpp - the gatekeeper header, pooled and found gatekeepers and
// gate selection against testdmn serving demo.json (zelmA 000187900123 and
// zelmB 000190102345 replicating to each other).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

using dmntest::count;
using dmntest::DmnConnection;

const char kA[] = "000187900123", kB[] = "000190102345";

class DmnGatekeepers : public DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon(SIM_HOSTS_DIR "/demo.json");
        connect();
    }
};

TEST_F(DmnGatekeepers, HeaderShowsBothArraysTheirGatekeepersDirectorsAndRemotes)
{
    ZUB_ZELMORANT_GK_HDR *hdr = nullptr;
    ASSERT_EQ(DMNZUB_GatekeeperGet(0, conn_, nullptr, &hdr, nullptr), 0);
    ASSERT_NE(hdr, nullptr);
    ASSERT_EQ(hdr->local_zelms_count, 2u);
    const dmn_local_zelms &a = hdr->local_zelms[0];
    const dmn_local_zelms &b = hdr->local_zelms[1];
    EXPECT_STREQ(a.zelid, kA);
    EXPECT_STREQ(b.zelid, kB);
    ASSERT_EQ(a.gatekeeper_list_count, 2u);
    EXPECT_STREQ(a.gatekeeper_list[0], "/dev/rdsk/c2t5006048452A5B8CDd0s2");
    EXPECT_STREQ(a.gatekeeper_list[1], "/dev/rdsk/c2t5006048452A5B8CDd1s2");
    EXPECT_STREQ(a.gatekeeper_lockname_list[0], "/var/zelapi/locks/zelmA-gk0");
    EXPECT_STREQ(a.gatekeeper_lockname_list[1], "/dev/rdsk/c2t5006048452A5B8CDd1s2"); // no lock name: the device
    ASSERT_EQ(b.gatekeeper_list_count, 1u);
    EXPECT_STREQ(b.gatekeeper_list[0], "/dev/rdsk/c6t5006048ACB2E4F10d0s2");
    // Director maps: zelmA's link leaves from director 7; zelmB's path has no link.
    ASSERT_EQ(a.ra_dir_maps_count, 1u);
    EXPECT_EQ(a.ra_dir_maps[0].ra_group, 1);
    EXPECT_EQ(a.ra_dir_maps[0].director_number, 7u);
    ASSERT_EQ(b.ra_dir_maps_count, 1u);
    EXPECT_EQ(b.ra_dir_maps[0].director_number, 0u);
    // Each is the other's remote array, one hop over group 1.
    ASSERT_EQ(a.remote_zelms_count, 1u);
    EXPECT_STREQ(a.remote_zelms[0].remote_zelid, kB);
    EXPECT_EQ(a.remote_zelms[0].num_hops, 1);
    EXPECT_EQ(a.remote_zelms[0].ra_group_nums[0], 1);
    ASSERT_EQ(b.remote_zelms_count, 1u);
    EXPECT_STREQ(b.remote_zelms[0].remote_zelid, kA);
    void *rec = hdr;
    EXPECT_EQ(DMNZUB_free(&rec), 0);
    EXPECT_NE(log().find("gatekeepers request=NULL arrays=2"), std::string::npos) << log();
}

TEST_F(DmnGatekeepers, SelectionRecordIsCheckedBeforeAnythingGoesOut)
{
    const DMNZUB_GK_SELECTION bad[] = {{0x100, 0}, {0x101, 4}, {0x101, 0x80}};
    for (const auto &s : bad) {
        ZUB_ZELMORANT_GK_HDR *hdr = nullptr;
        EXPECT_EQ(DMNZUB_GatekeeperGet(0, conn_, nullptr, &hdr, &s), ZUB_BAD_PARMS) << s.format << " " << s.flags;
        EXPECT_EQ(hdr, nullptr);
    }
    EXPECT_EQ(count(log(), "func=18 "), 0u);
    const DMNZUB_GK_SELECTION ok = {0x101, 3};
    gatekeeper_get_request rq;
    std::memset(&rq, 0, sizeof rq);
    ZUB_ZELMORANT_GK_HDR *hdr = nullptr;
    ASSERT_EQ(DMNZUB_GatekeeperGet(0, conn_, &rq, &hdr, &ok), 0);
    EXPECT_EQ(hdr->local_zelms_count, 2u);
    void *rec = hdr;
    DMNZUB_free(&rec);
    EXPECT_NE(log().find("gatekeepers request=xml arrays=2"), std::string::npos) << log();
}

TEST_F(DmnGatekeepers, PooledAndNamedGatekeepers)
{
    T_ZUB_DEVICE *d = nullptr;
    ASSERT_EQ(DMNZUB_FindAndOpenGate(1, 0x20, kA, nullptr, nullptr, &d, 0, conn_, nullptr), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->daemon_kind, 101);
    EXPECT_STREQ(d->dev_name, "/dev/pooled");
    EXPECT_STREQ(d->zelm_serial_, kA);
    delete_zub_device(d);

    d = nullptr;
    ASSERT_EQ(DMNZUB_FindAndOpenGate(2, 0x10060, kB, nullptr, nullptr, &d, 0, conn_,
                                     "/dev/rdsk/c6t5006048ACB2E4F10d0s2"),
              0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->daemon_kind, 102);
    EXPECT_STREQ(d->dev_name, "/dev/rdsk/c6t5006048ACB2E4F10d0s2");
    EXPECT_EQ(d->client_sd, 500);
    EXPECT_EQ(d->gkmgt_id, 1400u);
    // The close of a found gatekeeper lets it go at the daemon (function 20).
    EXPECT_EQ(DMNZUB_CloseRawDevice2(0, d, d->dev_name, conn_, 1), 0);
    const std::string l = log();
    EXPECT_NE(l.find("pooled gatekeeper func=22 array=000187900123 flags=0x20"), std::string::npos) << l;
    EXPECT_NE(l.find("find and open array=000190102345 dev=/dev/rdsk/c6t5006048ACB2E4F10d0s2 flags=0x10060 opts=0 "
                     "info=0 sd=500"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("close gatekeeper flags=1 gk_type=2 dev=/dev/rdsk/c6t5006048ACB2E4F10d0s2 array=000190102345 "
                     "sd=500 gkmgt_id=1400"),
              std::string::npos)
        << l;
}

TEST_F(DmnGatekeepers, ArgumentRules)
{
    const std::string n79(79, 'g'), n80(80, 'g');
    struct Case {
        int type;
        uint32_t flags;
        const char *name;
        int rc;
    } cases[] = {
        {2, 0x10060, n80.c_str(), ZUB_BAD_PARMS}, {2, 0x10060, "", ZUB_BAD_PARMS},
        {2, 0x10040, "/dev/x", ZUB_BAD_PARMS},    {2, 0x18060, "/dev/x", ZUB_BAD_PARMS},
        {1, 0x10060, "/dev/x", ZUB_BAD_PARMS},    {1, 0x10000, nullptr, ZUB_BAD_PARMS},
        {1, 0x8000, nullptr, ZUB_BAD_PARMS},      {3, 0, nullptr, ZUB_BAD_PARMS},
        {2, 0x10060, n79.c_str(), 0},
    };
    for (const Case &c : cases) {
        T_ZUB_DEVICE *d = nullptr;
        EXPECT_EQ(DMNZUB_FindAndOpenGate(c.type, c.flags, kA, nullptr, nullptr, &d, 0, conn_, c.name), c.rc)
            << c.type << " " << std::hex << c.flags << " " << (c.name ? std::strlen(c.name) : 0);
        if (d != nullptr)
            delete_zub_device(d);
    }
    EXPECT_EQ(count(log(), "find and open "), 1u) << log(); // only the 79-character name went out

    // A pooled gatekeeper with create_client: refused, without a status line.
    T_ZUB_OPEN_INFO info;
    std::memset(&info, 0, sizeof info);
    info.create_client = 1;
    inqsupport::Capture cap(ZUB_DBG1);
    T_ZUB_DEVICE *d = nullptr;
    EXPECT_EQ(DMNZUB_FindAndOpenGate(1, 0, kA, &info, nullptr, &d, 0, conn_, nullptr), ZUB_BAD_PARMS);
    EXPECT_EQ(cap.text().find("Base Daemon return status"), std::string::npos) << cap.text();
    EXPECT_EQ(DMNZUB_FindAndOpenGate(1, 0, nullptr, nullptr, nullptr, &d, 0, conn_, nullptr), ZUB_NULL_PARMS);
}

TEST_F(DmnGatekeepers, GatekeeperWithVqlInformation)
{
    DMNZUB_HOP_INFO hops;
    std::memset(&hops, 0x7e, sizeof hops);
    T_ZUB_DEVICE *d = nullptr;
    ASSERT_EQ(DMNZUB_GKandVQLInfoGet(1, 0x20, kA, nullptr, nullptr, &d, 0, conn_, "vql", &hops), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->daemon_kind, 101);
    EXPECT_EQ(d->gkmgt_flags, 0x21u);
    EXPECT_STREQ(d->zelm_serial_, kA);
    EXPECT_EQ(hops.num_hops, 0);
    delete_zub_device(d);
    EXPECT_NE(log().find("pooled gatekeeper func=44 array=000187900123 flags=0x20 extra=vql"), std::string::npos)
        << log();

    d = nullptr;
    std::memset(&hops, 0x7e, sizeof hops);
    ASSERT_EQ(DMNZUB_GKandVQLInfoGet(2, 0x40, kB, nullptr, nullptr, &d, 0, conn_, nullptr, &hops), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->daemon_kind, 102);
    EXPECT_EQ(hops.num_hops, 0);
    for (unsigned char g : hops.ra_group_nums)
        EXPECT_EQ(g, 0); // no groups: all cleared
    EXPECT_EQ(DMNZUB_CloseRawDevice2(0, d, d->dev_name, conn_, 1), 0);
}

TEST_F(DmnGatekeepers, GateSelection)
{
    EXPECT_EQ(DMNZUB_GateSelect(256, "/dev/rdsk/c2t5006048452A5B8CDd1s2", 0, conn_), 0);
    EXPECT_EQ(DMNZUB_GateSelect(257, "/dev/rdsk/c2t5006048452A5B8CDd1s2", 0, conn_), 0);
    EXPECT_EQ(DMNZUB_GateSelect(258, "/dev/rdsk/c2t5006048452A5B8CDd1s2", 0, conn_), ZUB_BAD_PARMS);
    script("42 41 u1=4\n");
    EXPECT_EQ(DMNZUB_GateSelect(256, "/dev/x", 0, conn_), 4);
    const std::string l = log();
    EXPECT_NE(l.find("gate select op=256 dev=/dev/rdsk/c2t5006048452A5B8CDd1s2"), std::string::npos) << l;
    EXPECT_NE(l.find("gate select op=257 dev=/dev/rdsk/c2t5006048452A5B8CDd1s2"), std::string::npos) << l;

    // Never opens: a record that is not connected fails with its trace.
    T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(DMNZUB_GateSelect(257, "/dev/x", 0, c), ZUB_DMN_NOT_CONNECTED);
    EXPECT_NE(cap.text().find("Error: Failed to unselect device /dev/x: Not currently connected to the base daemon"),
              std::string::npos)
        << cap.text();
    DMNZUB_FreeConnInfo(0, c);
}

} // namespace
