// zubtv_sess_test.cpp - client sessions against tarviksim on a loopback
// port: the create and remove requests byte for byte, the socket the
// session owns, the purge and the user information, and the transport
// faults the simulator can inject.
#include <gtest/gtest.h>

#include "plat/plat_clock.h"
#include "tv_sim.h"

namespace {

using namespace tvtest;

// The 228-byte create request as its layout gives it: words big-endian,
// every byte not named zero.
std::vector<uint8_t> golden_create(uint32_t level, const tarvik_client &c)
{
    std::vector<uint8_t> g(228, 0);
    auto put = [&](size_t off, uint32_t v) {
        g[off] = uint8_t(v >> 24);
        g[off + 1] = uint8_t(v >> 16);
        g[off + 2] = uint8_t(v >> 8);
        g[off + 3] = uint8_t(v);
    };
    put(0, level);
    std::memcpy(&g[4], c.client_name, 64);
    std::memcpy(&g[68], c.user_name, 32);
    std::memcpy(&g[100], c.activity_id, 16);
    put(116, c.tarvik_flags);
    put(120, c.api_client_flags);
    put(128, c.srvr_ver);
    return g;
}

struct LevelCase {
    const char *user;
    int32_t device_ucode;
    unsigned char remote;
    uint16_t remote_ucode;
    uint32_t level;
};

TEST(TvSession, CreateRequestsAreGoldenForEachInterfaceLevel)
{
    const LevelCase cases[] = {
        {"", 0x5900, 0, 0, 1},           // no user: level 1 whatever the microcode
        {"admin", 0x5771, 0, 0, 1},
        {"admin", 0x5772, 0, 0, 6},
        {"admin", 0x5874, 0, 0, 6},
        {"admin", 0x5875, 0, 0, 11},
        {"admin", 0x5700, 1, 0x5875, 11}, // the remote array's level counts
        {"admin", 0x5900, 2, 0x5900, 1},  // any other remote flag: level 1
    };
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json("{}")));
    size_t seen = 0;
    for (const LevelCase &k : cases) {
        DevicePtr dev = sim.device();
        dev->ucode_level = k.device_ucode;
        zub_syscall_parms p{};
        p.remote_syscall_f = k.remote;
        p.remote_ucode_version = k.remote_ucode;
        tarvik_client c = client_named("API_SP", k.user);
        std::snprintf(c.activity_id, sizeof c.activity_id, "act-%u", k.level);
        c.srvr_ver = 0x211;
        c.tarvik_flags = 0x01020304;
        c.api_client_flags = 0xA0B0C0D0;
        c.client_flags = ZUB_TV_CLIENT_SHORT_POLL; // never on the socket
        ASSERT_EQ(zelmCreateClient(dev.get(), &p, &c), 0) << k.user << " " << std::hex << k.device_ucode;
        EXPECT_NE(c.client_id, 0u);
        EXPECT_EQ(c.tv_status, 0u);
        EXPECT_EQ(c.srvr_ver, 0x600u); // the simulator's version replaces the offer
        EXPECT_EQ(c.client_sd, static_cast<uint32_t>(dev->socket_sd));
        EXPECT_GT(dev->socket_sd, 0);
        auto rx = sim.received();
        ASSERT_EQ(rx.size(), seen + 1);
        tarvik_client offered = c;
        offered.srvr_ver = 0x211;
        EXPECT_EQ(rx.back(), golden_create(k.level, offered)) << "level " << k.level;
        seen = rx.size();

        c.close_sd = 1;
        ASSERT_EQ(zelmRemoveClient(dev.get(), &p, &c), 0);
        EXPECT_EQ(c.tv_status, 0u);
        rx = sim.received();
        ASSERT_EQ(rx.size(), seen + 1);
        std::vector<uint8_t> remove(228, 0);
        remove[3] = 2;
        remove[124] = uint8_t(c.client_id >> 24);
        remove[125] = uint8_t(c.client_id >> 16);
        remove[126] = uint8_t(c.client_id >> 8);
        remove[127] = uint8_t(c.client_id);
        EXPECT_EQ(rx.back(), remove);
        seen = rx.size();
        // close_sd 1: the exchange closed the connection and nobody keeps it.
        EXPECT_EQ(dev->socket_sd, 0);
        EXPECT_EQ(c.client_sd, 0u);
    }
    EXPECT_EQ(sim.lines_with("check: create byte 132"), 0u);
}

TEST(TvSession, RemoveWithoutCloseKeepsTheConnectionForTheNextSession)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json("{}")));
    DevicePtr dev = sim.device();
    zub_syscall_parms p{};
    tarvik_client c = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(dev.get(), &p, &c), 0);
    const int sd = dev->socket_sd;
    c.close_sd = 0;
    ASSERT_EQ(zelmRemoveClient(dev.get(), &p, &c), 0);
    EXPECT_EQ(dev->socket_sd, sd);
    tarvik_client next = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(dev.get(), &p, &next), 0);
    EXPECT_EQ(dev->socket_sd, sd) << "the second session rides the same connection";
    EXPECT_NE(next.client_id, c.client_id);
}

TEST(TvSession, SessionSocketIsLentToADeviceWithoutOne)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json("{}")));
    DevicePtr dev = sim.device();
    zub_syscall_parms p{};
    tarvik_client c = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(dev.get(), &p, &c), 0);
    const int sd = dev->socket_sd;
    dev->socket_sd = 0; // the device lets go; the session still owns the socket
    unsigned char parms[8] = {0, 0, 0, 16, 0, 0, 0, 0};
    uint32_t handle = 0, st = 99;
    T_TV_DOSERV_PARMS ds{9, sizeof parms, parms, 100, 0, &handle, &st};
    ASSERT_EQ(zubtv_DoTarvikService(dev.get(), &ds, nullptr, &c), 0);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(dev->socket_sd, 0) << "the lent socket goes back";
    EXPECT_EQ(c.client_sd, static_cast<uint32_t>(sd));
    c.close_sd = 1;
    ASSERT_EQ(zelmRemoveClient(dev.get(), &p, &c), 0);
    EXPECT_EQ(c.client_sd, 0u) << "a socket closed by the remove is never lent again";
    EXPECT_EQ(dev->socket_sd, 0);
}

TEST(TvSession, RemoveSocketOnlySendsNothing)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json("{}")));
    for (bool with_id : {true, false}) {
        DevicePtr dev = sim.device();
        zub_syscall_parms p{};
        tarvik_client c = client_named("API_SP");
        ASSERT_EQ(zelmCreateClient(dev.get(), &p, &c), 0);
        if (!with_id)
            c.client_id = 0;
        const size_t before = sim.received().size();
        c.remove_flags = ZUB_TV_REMOVE_SOCKET_ONLY;
        EXPECT_EQ(zelmRemoveClient(dev.get(), &p, &c), 0);
        EXPECT_EQ(c.client_sd, 0u);
        EXPECT_EQ(dev->socket_sd, 0);
        EXPECT_EQ(sim.received().size(), before);
    }
}

TEST(TvSession, RefusedCreateClosesTheSessionSocket)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json(R"({"faults": [{"kind": "create_status", "value": 15}]})")));
    DevicePtr dev = sim.device();
    zub_syscall_parms p{};
    tarvik_client c = client_named("API_SP");
    EXPECT_EQ(zelmCreateClient(dev.get(), &p, &c), ZUB_TV_CREATE_REFUSED);
    EXPECT_EQ(c.tv_status, 15u);
    EXPECT_EQ(c.client_sd, 0u);
    EXPECT_EQ(dev->socket_sd, 0);
    // The next create opens a new connection and is accepted.
    tarvik_client again = client_named("API_SP");
    EXPECT_EQ(zelmCreateClient(dev.get(), &p, &again), 0);
}

TEST(TvSession, RefusedRemoveLeavesItsStatus)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json(R"({"faults": [{"kind": "remove_status", "value": 9}]})")));
    DevicePtr dev = sim.device();
    tarvik_client c = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(dev.get(), nullptr, &c), 0);
    const uint32_t id = c.client_id;
    EXPECT_EQ(zelmRemoveClient(dev.get(), nullptr, &c), 0) << "Tarvik's status is the caller's to judge";
    EXPECT_EQ(c.tv_status, 9u);
    EXPECT_EQ(c.client_id, id);
}

TEST(TvSession, NoSessionWithoutClientId)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json(R"({"faults": [{"kind": "zero_client_id"}]})")));
    DevicePtr dev = sim.device();
    tarvik_client c = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(dev.get(), nullptr, &c), 0);
    EXPECT_EQ(c.client_id, 0u);
    uint32_t handle = 0, st = 0;
    T_TV_DOSERV_PARMS ds{9, 0, nullptr, 100, 0, &handle, &st};
    EXPECT_EQ(zubtv_DoTarvikService(dev.get(), &ds, nullptr, &c), ZUB_TV_NO_CLIENT_ID);
    T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, 0, 0, nullptr};
    T_TV_SERVSTATUS_REV3 s3{};
    T_TV_SYSCALL_ROUTE route{};
    EXPECT_EQ(zubtv_DoTarvikServiceRev3(dev.get(), &d3, &s3, &c, route), ZUB_TV_NO_CLIENT_ID);
}

TEST(TvSession, PurgeDropsTheOtherSessions)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json("{}")));
    DevicePtr other = sim.device();
    tarvik_client victim = client_named("API_SP");
    ASSERT_EQ(zelmCreateClient(other.get(), nullptr, &victim), 0);

    DevicePtr dev = sim.device();
    zub_syscall_parms p{};
    EXPECT_EQ(zubtv_PurgeClients(dev.get(), &p, "a-user-name-longer-than-thirty-one-characters", "activity-1234567"), 0);
    // The purge's own create carried its fixed name, version and cut texts.
    auto rx = sim.received();
    std::vector<uint8_t> create;
    for (auto &m : rx)
        if (m.size() == 228 && m[3] != 2 && std::memcmp(&m[4], "Client_purge", 12) == 0)
            create = m;
    ASSERT_EQ(create.size(), 228u);
    EXPECT_EQ(be32(create, 128), 42u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&create[68])), std::string("a-user-name-longer-than-thirty-"));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&create[100]), 15), std::string("activity-123456"));
    EXPECT_EQ(create[115], 0);

    uint32_t handle = 0, st = 0;
    T_TV_DOSERV_PARMS ds{9, 0, nullptr, 100, 0, &handle, &st};
    ASSERT_EQ(zubtv_DoTarvikService(other.get(), &ds, nullptr, &victim), 0);
    EXPECT_NE(st, 0u) << "the purged session is unknown to Tarvik";
    EXPECT_EQ(zubtv_PurgeClients(nullptr, &p, "", ""), ZUB_MISSING_PARM);
    EXPECT_EQ(zubtv_PurgeClients(dev.get(), nullptr, "", ""), ZUB_MISSING_PARM);
}

TEST(TvSession, PurgeStepsReportTheirOwnCodes)
{
    struct Case {
        const char *faults;
        int rc;
    } cases[] = {
        {R"([{"kind": "create_status", "value": 3}])", -1},
        {R"([{"kind": "doserv_status", "value": 6, "service": 27}])", -4},
        {R"([{"kind": "service_status", "value": 2, "service": 27}])", -4},
        {R"([{"kind": "close", "service": 27}])", -2},
    };
    for (const Case &k : cases) {
        TarvikRun sim;
        ASSERT_TRUE(sim.start(host_json(std::string(R"({"faults": )") + k.faults + "}")));
        DevicePtr dev = sim.device();
        zub_syscall_parms p{};
        EXPECT_EQ(zubtv_PurgeClients(dev.get(), &p, "u", "a"), k.rc) << k.faults;
    }
}

TEST(TvSession, UserInformationOnlyFromAServiceProcessor)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json(R"({"user_info": "operator on duty"})")));
    DevicePtr dev = sim.device();
    void *buffer = nullptr;
    ASSERT_EQ(zubtv_GetServiceProcessorUserInfo(dev.get(), 0x11, 0x22, &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(static_cast<char *>(buffer), "operator on duty");
    qemFreeF(buffer, __FILE__, __LINE__);
    auto rx = sim.received();
    ASSERT_FALSE(rx.empty());
    EXPECT_EQ(rx.back(), (std::vector<uint8_t>{0xFF, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 0x11, 0, 0, 0, 0x22}));
    EXPECT_EQ(dev->socket_sd, 0) << "function id 2 closes the connection";

    DevicePtr gk = sim.device();
    gk->connection_type = ZUB_CONN_HOST;
    buffer = reinterpret_cast<void *>(1);
    EXPECT_EQ(zubtv_GetServiceProcessorUserInfo(gk.get(), 0, 0, &buffer), ZUB_NOT_SUPPORTED);
    EXPECT_EQ(buffer, nullptr);
}

TEST(TvSession, TransportFaultsGiveTheirCodes)
{
    struct Case {
        const char *fault;
        int rc;
        bool socket_kept;
    } cases[] = {
        {R"({"kind": "close"})", ZUB_SOCK_CLOSED, false},
        {R"({"kind": "error_result", "value": 77})", 77, true},
        {R"({"kind": "empty_reply"})", ZUB_SOCK_BAD_REPLY, false},
    };
    EnvVar timeout("ZUB_SOCK_TIMEOUT_SECS", "30");
    for (const Case &k : cases) {
        TarvikRun sim;
        ASSERT_TRUE(sim.start(host_json(std::string(R"({"faults": [)") + k.fault + "]}")));
        DevicePtr dev = sim.device();
        tarvik_client c = client_named("API_SP");
        EXPECT_EQ(zelmCreateClient(dev.get(), nullptr, &c), k.rc) << k.fault;
        EXPECT_EQ(c.client_id, 0u);
        EXPECT_EQ(dev->socket_sd != 0, k.socket_kept) << k.fault;
    }
}

TEST(TvSession, SilentPeerTimesOutOnTheVirtualClock)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json(R"({"faults": [{"kind": "silent"}]})")));
    EnvVar timeout("ZUB_SOCK_TIMEOUT_SECS", "30");
    DevicePtr dev = sim.device();
    tarvik_client c = client_named("API_SP");
    plat_vclock_install(0);
    const int64_t start = plat_clock_monotonic_ns();
    const int rc = zelmCreateClient(dev.get(), nullptr, &c);
    const int64_t waited = plat_clock_monotonic_ns() - start;
    plat_vclock_remove();
    EXPECT_EQ(rc, ZUB_SOCK_TIMEOUT);
    EXPECT_EQ(waited, 30LL * 1000000000LL);
    EXPECT_EQ(dev->socket_sd, 0);
}

TEST(TvSession, SimulatorEndsOnSigterm)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(host_json("{}")));
    sim.stop();
    EXPECT_TRUE(WIFEXITED(sim.exit_status()));
    EXPECT_EQ(WEXITSTATUS(sim.exit_status()), 0);
    DevicePtr dev = sim.device();
    tarvik_client c = client_named("API_SP");
    EXPECT_EQ(zelmCreateClient(dev.get(), nullptr, &c), ZUB_SOCK_REFUSED);
}

} // namespace
