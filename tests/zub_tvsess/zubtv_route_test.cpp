// zubtv_route_test.cpp - the route each request takes (daemon, direct
// socket, job commands) through the route seam, with recording fakes in
// place of the transport, the job commands and the daemon; the job status
// a failed job leaves in its reply; and the director word of service 24.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tv_sim.h"
#include "zub/zub_endian.h"
#include "zubtv_seam.h"

namespace {

using namespace tvtest;
using zub::tv::tv_seam;

// What the fakes saw, and what they answer.
struct Record {
    std::vector<std::string> calls;
    std::vector<uint8_t> request;
    T_TV_SYSCALL_ROUTE route{};
    int op = -1;
    unsigned char job_status = 0;
    int dmn = 0;
};
Record g;

void note(const char *what, const void *req, size_t n, T_TV_SYSCALL_ROUTE *route)
{
    g.calls.push_back(what);
    if (req)
        g.request.assign(static_cast<const uint8_t *>(req), static_cast<const uint8_t *>(req) + n);
    if (route)
        g.route = *route;
}

int fake_socket(T_ZUB_DEVICE *, const void *data, int length, void *reply, int size, int fn, int *received)
{
    note(fn == 2 ? "socket-close" : "socket", data, static_cast<size_t>(length), nullptr);
    std::memset(reply, 0, static_cast<size_t>(size));
    if (size >= 12)
        put_be32(static_cast<unsigned char *>(reply) + 8, 0x1234); // client id of a create
    *received = size;
    return 0;
}

int fake_mkcli(T_ZUB_DEVICE *, const void *req, void *reply, T_TV_SYSCALL_ROUTE *r)
{
    note("mkcli", req, 228, r);
    auto *p = static_cast<unsigned char *>(reply);
    std::memset(p, 0, 120);
    if (g.job_status) {
        p[12] = g.job_status;
        return 0;
    }
    put_be32(p + 8, 0x4321);
    put_be32(p + 16, 0x700);
    return 0;
}
int fake_rmcli(T_ZUB_DEVICE *, const void *req, void *reply, T_TV_SYSCALL_ROUTE *r)
{
    note("rmcli", req, 228, r);
    std::memset(reply, 0, 120);
    static_cast<unsigned char *>(reply)[12] = g.job_status;
    return 0;
}
int fake_doserv(T_ZUB_DEVICE *, const void *req, void *reply, T_TV_SYSCALL_ROUTE *r)
{
    note("doserv", req, 136 + get_be32(static_cast<const unsigned char *>(req) + 12), r);
    auto *p = static_cast<unsigned char *>(reply);
    std::memset(p, 0, 112);
    p[8] = g.job_status;
    if (!g.job_status)
        put_be32(p, 0x77);
    return 0;
}
int fake_status(T_ZUB_DEVICE *, const void *req, T_TV_JOB_STATUS *st, T_TV_SYSCALL_ROUTE *r)
{
    note("status", req, 116, r);
    st->job_status = g.job_status;
    return 0;
}
int fake_doserv3(T_ZUB_DEVICE *, const void *req, T_TV_JOB_REV3_REPLY *rep, T_TV_SYSCALL_ROUTE *r)
{
    note("doserv3", req, 48, r);
    rep->job_status = g.job_status;
    return 0;
}
int fake_status3(T_ZUB_DEVICE *, const void *req, T_TV_JOB_REV3_REPLY *rep, T_TV_SYSCALL_ROUTE *r)
{
    note("status3", req, 48, r);
    rep->job_status = g.job_status;
    return 0;
}
int fake_is_dmn(const T_ZUB_DEVICE *) { return g.dmn; }
int fake_dmn(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, tarvik_client *c, int op)
{
    g.calls.push_back("daemon");
    g.op = op;
    c->client_id = 0x99;
    return 0;
}

class TvRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        inqsupport::init_library();
        g = Record{};
        zub::tv::Seam &s = tv_seam();
        s.socket_io = fake_socket;
        s.mkcli = fake_mkcli;
        s.rmcli = fake_rmcli;
        s.doserv = fake_doserv;
        s.status = fake_status;
        s.doserv3 = fake_doserv3;
        s.status3 = fake_status3;
        s.is_dmn = fake_is_dmn;
        s.dmn_client = fake_dmn;
        dev = sp_device(1);
    }
    void TearDown() override { zub::tv::tv_seam_reset(); }
    DevicePtr dev;
    unsigned char hops[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(TvRoute, RouteChoiceOfEachRequest)
{
    struct Case {
        int conn;
        bool hop_list;
        bool parms;
        uint32_t service;
        const char *rev1;
        const char *rev3;
    } cases[] = {
        {ZUB_CONN_SP_SOCKET, false, true, 9, "socket", "socket"},
        {ZUB_CONN_SP_SOCKET, false, false, 9, "socket", "socket"},
        {ZUB_CONN_SP_SOCKET, true, true, 9, "doserv", "doserv3"},
        {ZUB_CONN_SP_SOCKET, true, true, 24, "socket", "doserv3"}, // service 24 keeps the socket
        {ZUB_CONN_HOST, false, true, 9, "doserv", "doserv3"},
        {ZUB_CONN_HOST, false, true, 24, "doserv", "doserv3"},
    };
    for (const Case &k : cases) {
        dev->connection_type = k.conn;
        zub_syscall_parms p{};
        if (k.hop_list)
            p.vql_hop_list_p = hops;
        tarvik_client c = client_named("x");
        c.client_id = 5;
        uint32_t handle = 0, st = 0;
        T_TV_DOSERV_PARMS ds{k.service, 0, nullptr, 100, 0, &handle, &st};
        g.calls.clear();
        ASSERT_EQ(zubtv_DoTarvikService(dev.get(), &ds, k.parms ? &p : nullptr, &c), 0);
        ASSERT_EQ(g.calls.size(), 1u);
        EXPECT_EQ(g.calls[0], k.rev1) << k.conn << k.hop_list << k.service;

        T_TV_DOSERV_REV3_PARMS d3{k.service, 0, 0, 0, 0, nullptr};
        T_TV_SERVSTATUS_REV3 s3{};
        T_TV_SYSCALL_ROUTE route{};
        if (k.hop_list)
            route.vql_hop_list_p = hops;
        g.calls.clear();
        ASSERT_EQ(zubtv_DoTarvikServiceRev3(dev.get(), &d3, &s3, &c, route), 0);
        ASSERT_EQ(g.calls.size(), 1u);
        EXPECT_EQ(g.calls[0], k.rev3) << k.conn << k.hop_list << k.service;
    }
}

TEST_F(TvRoute, CreateAsAJobCarriesClientFlagsAndTheRouteRecord)
{
    zub_syscall_parms p{};
    p.vql_hop_list_p = hops;
    p.vql_hop_list_length = 3;
    p.disable_host_dev_lock_f = 1;
    p.remote_syscall_f = 1;
    p.remote_ucode_version = 0x5875;
    p.okay_for_170_abort = 1;
    std::memcpy(p.access_id, "ACCESS-ID-12", 12);
    p.access_tag = 0xABCD;
    std::memcpy(p.zelid, "ZELID-ABCDEFG", 13); // no terminator
    tarvik_client c = client_named("API_SP", "admin");
    c.client_flags = ZUB_TV_CLIENT_SHORT_POLL;
    ASSERT_EQ(zelmCreateClient(dev.get(), &p, &c), 0);
    ASSERT_EQ(g.calls, std::vector<std::string>{"mkcli"});
    EXPECT_EQ(g.request[132], 1) << "client_flags ride at 132 on the job route";
    EXPECT_EQ(get_be32(g.request.data()), 11u);
    EXPECT_EQ(c.client_id, 0x4321u);
    EXPECT_EQ(c.srvr_ver, 0x700u);
    const T_TV_SYSCALL_ROUTE &r = g.route;
    EXPECT_EQ(r.broker_context, 0u);
    EXPECT_EQ(r.disable_host_dev_lock_f, 1);
    EXPECT_EQ(r.remote_syscall_f, 1);
    EXPECT_EQ(r.vql_hop_list_length, 3);
    EXPECT_EQ(r.vql_hop_list_p, hops);
    EXPECT_EQ(std::memcmp(r.access_id, "ACCESS-ID-12", 12), 0);
    EXPECT_EQ(r.access_tag, 0xABCDu);
    EXPECT_EQ(r.okay_for_170_abort, 1);
    EXPECT_EQ(r.short_poll_f, 1) << "forced by client_flags bit 0";
    EXPECT_STREQ(r.zelid, "ZELID-ABCDEF") << "first 12 characters";
    EXPECT_EQ(r.max_polls, 0u);

    // Without the flag the short poll comes from discover_short_timeout.
    c.client_flags = 0;
    p.discover_short_timeout = 0;
    ASSERT_EQ(zelmRemoveClient(dev.get(), &p, &c), 0);
    EXPECT_EQ(g.calls.back(), "rmcli");
    EXPECT_EQ(g.route.short_poll_f, 0);
    EXPECT_EQ(get_be32(g.request.data()), 2u);
    EXPECT_EQ(get_be32(g.request.data() + 124), 0x4321u);
}

TEST_F(TvRoute, FailedJobsAnswerTheirStatus)
{
    dev->connection_type = ZUB_CONN_HOST;
    g.job_status = 0x84;
    tarvik_client c = client_named("API_SP");
    EXPECT_EQ(zelmCreateClient(dev.get(), nullptr, &c), ZUB_SYSCALL_ARRAY_STATUS);
    EXPECT_EQ(c.client_id, 0u);
    c.client_id = 7;
    EXPECT_EQ(zelmRemoveClient(dev.get(), nullptr, &c), ZUB_SYSCALL_ARRAY_STATUS);
    uint32_t handle = 0, st = 0;
    T_TV_DOSERV_PARMS ds{9, 0, nullptr, 100, 0, &handle, &st};
    EXPECT_EQ(zubtv_DoTarvikService(dev.get(), &ds, nullptr, &c), ZUB_SYSCALL_ARRAY_STATUS);
    EXPECT_EQ(handle, 0u);
    unsigned char buf[16];
    uint32_t specific = 0, len = 0;
    T_TV_DATA_FORMAT fmt = 0;
    T_TV_SERVSTATUS ss{1, &specific, sizeof buf, buf, &len, &st, &fmt, 9};
    EXPECT_EQ(zubtv_GetTarvikServiceStatus(dev.get(), &ss, nullptr, &c), ZUB_SYSCALL_ARRAY_STATUS);
    T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, 0, 0, nullptr};
    T_TV_SERVSTATUS_REV3 s3{};
    T_TV_SYSCALL_ROUTE route{};
    EXPECT_EQ(zubtv_DoTarvikServiceRev3(dev.get(), &d3, &s3, &c, route), ZUB_SYSCALL_ARRAY_STATUS);
    T_TV_SERVSTATUS_REV3_PARMS sp{1, 0, 0, 16, 0};
    s3.result_buff_p = buf;
    EXPECT_EQ(zubtv_GetTarvikServiceSttsRev3(dev.get(), &sp, &s3, &c, route), ZUB_SYSCALL_ARRAY_STATUS);

    g.job_status = 0;
    ASSERT_EQ(zubtv_DoTarvikService(dev.get(), &ds, nullptr, &c), 0);
    EXPECT_EQ(handle, 0x77u);
}

TEST_F(TvRoute, DaemonServedDevicesHandTheSessionOver)
{
    g.dmn = 1;
    tarvik_client c = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(dev.get(), nullptr, &c), 0);
    EXPECT_EQ(g.calls, std::vector<std::string>{"daemon"});
    EXPECT_EQ(g.op, 0);
    EXPECT_EQ(c.client_id, 0x99u);
    ASSERT_EQ(zelmRemoveClient(dev.get(), nullptr, &c), 0);
    EXPECT_EQ(g.op, 1);
    EXPECT_EQ(g.calls.size(), 2u) << "nothing goes over the socket";
}

TEST_F(TvRoute, UnservedRoutesAnswerTheirCodes)
{
    zub::tv::tv_seam_reset();
    dev->connection_type = ZUB_CONN_HOST;
    tarvik_client c = client_named("API_SP");
    EXPECT_EQ(DMNZUB_handleTarvikClient(0, dev.get(), nullptr, &c, 0), ZUB_DMN_NOT_RUNNING);
    // The job commands are served; without a routing block they send nothing.
    unsigned char req[228] = {}, reply[120] = {};
    T_TV_JOB_STATUS js{};
    T_TV_JOB_REV3_REPLY j3{};
    EXPECT_EQ(ASCswmkcli(dev.get(), req, reply, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswrmcli(dev.get(), req, reply, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswdoserv(dev.get(), req, reply, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswstatus(dev.get(), req, &js, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswdoserv_920C_B0(dev.get(), req, &j3, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswstatus_920C_B0(dev.get(), req, &j3, nullptr), ZUB_MISSING_PARM);
}

TEST(TvDirector, WordOfEachRequest)
{
    struct Case {
        uint16_t id;
        unsigned char remote;
        uint16_t hops;
        unsigned char kind;
        uint32_t num;
        unsigned char sub_command, sub_format;
        int word;
    } cases[] = {
        {0x0102, 1, 0, 0, 0, 0, 0, 0xFFFD},
        {0x0102, 0, 2, 0, 0, 0, 0, 0xFFFD},
        {0x815E, 0, 0, 0, 0, 0, 0, 0xFFFD},
        {0x815E, 0, 0, 2, 0x58, 0, 0, 0xFFFD}, // the remote row comes first
        {0x0102, 0, 0, 2, 0x58, 0, 0, 0xEEEE},
        {0x0102, 0, 0, 2, 0x4C, 0, 0, 0xDDDD},
        {0x0102, 0, 0, 2, 0x52, 0, 0, 0xFFFD},
        {0x0102, 0, 0, 2, 0xDA, 0, 0, 0xFFFE},
        {0x0102, 0, 0, 2, 0xDE, 0, 0, 0xFFF8},
        {0x0102, 0, 0, 2, 0x4F, 0, 0, 0xFFFF},
        {0x0102, 0, 0, 2, 0x4D, 0, 0, 0xFFFC},
        {0x0102, 0, 0, 2, 0xD1, 0, 0, 0xFFFE},
        {0x0102, 0, 0, 2, 0x10, 0, 0, 0},
        {0x0102, 0, 0, 8, 0, 0, 0, 0xEE00},
        {0x0102, 0, 0, 8, 1, 0, 0, 0xEE07},
        {0x0102, 0, 0, 8, 2, 0, 0, ZUB_SYSCALL_BAD_DIRECTOR},
        {0x0102, 0, 0, 9, 0x23, 0, 0, 0xDD23},
        {0x9261, 0, 0, 0, 0, 0x03, 1, 0xFFFE},
        {0x9261, 0, 0, 0, 0, 0x83, 1, 0xFFFE},
        {0x9261, 0, 0, 0, 0, 0x03, 0, 0xFFFF},
        {0x9261, 0, 0, 0, 0, 0x04, 1, 0xFFFF},
        {0x010D, 0, 0, 0, 0, 0, 0, 0xFFFF},
        {0x0147, 0, 0, 0, 0, 0, 0, 0xFFFF},
        {0x812B, 0, 0, 0, 0, 0, 0, 0xFFFF},
        {0x9262, 0, 0, 0, 0, 0, 0, 0xFFFF},
        {0x0149, 0, 0, 0, 0, 0, 0, 0xFFFE},
        {0x8128, 0, 0, 0, 0, 0, 0, 0xFFFE},
        {0x9250, 0, 0, 0, 0, 0, 0, 0xFFFE},
    };
    for (const Case &k : cases) {
        zub_syscall_parms p{};
        p.syscall_id = k.id;
        p.remote_syscall_f = k.remote;
        p.vql_hop_list_length = k.hops;
        p.specified_director = k.kind;
        p.director_num = k.num;
        p.sys_f6_sub_command = k.sub_command;
        p.sys_f6_sub_format = k.sub_format;
        EXPECT_EQ(zubtv_getTVDirType(&p), k.word) << std::hex << k.id << " kind " << int(k.kind) << " num " << k.num;
    }
}

} // namespace
