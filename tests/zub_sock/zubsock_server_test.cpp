// zubsock_server_test.cpp - our server in a forked child against the
// scripted python client: the function ids, refused requests and peers
// (the server goes on), the shutdown; and the peer list itself.
#include <arpa/inet.h>

#include "sock_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_dmnopt.h"
#include "zub/zub_rc.h"

namespace {

using namespace socktest;

using Lines = std::vector<std::string>;

TEST(SockServer, FunctionIds)
{
    REQUIRE_PYTHON();
    ServerChild server;
    ASSERT_NE(server.port(), 0);
    const Lines got = peer_client(server.port(), {
                                                     "fn:1", "fn:1:16", // service processor: refused, kept
                                                     "fn:2", "fn:9",    // refused, then closed by the server
                                                     "new", "fn:9:5", "fn:77", // unknown: -1, kept
                                                     "new", "fn:3",     // no-op: closed without a reply
                                                     "fn:9",            // the server goes on
                                                     "fn:4",            // shutdown: no reply
                                                 });
    const Lines want = {"reply -1 0", "reply -1 0", "reply -1 0", "closed", "reply -1 0",
                        "reply -1 0", "closed",     "reply -1 0", "closed"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(server.wait(), 0); // the loop ended with 0 and the exit flag set
}

TEST(SockServer, RefusedRequestsAndTheServerGoesOn)
{
    REQUIRE_PYTHON();
    ServerChild server;
    ASSERT_NE(server.port(), 0);
    const Lines got = peer_client(server.port(), {
                                                     "badeye",     // wrong eye catcher: closed, nothing done
                                                     "badversion", // wrong version: likewise
                                                     "announce:4294967295", // a 4 GB parameter image
                                                     "announce:35933", // one byte above the image: closed at once
                                                     "extrapast",  // extra parameters beyond the bytes received
                                                     "fn:9",
                                                     "fn:4",
                                                 });
    const Lines want = {"closed", "closed", "closed", "closed", "reply -112 0", "reply -1 0", "closed"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(server.wait(), 0);
}

TEST(SockServer, PeersNotOnTheListAreClosedUnanswered)
{
    REQUIRE_PYTHON();
    ServerChild server([] { ASSERT_EQ(qemDaemonOverrideOption("global", "socket_server_allow", "127.0.0.2"), 0); });
    ASSERT_NE(server.port(), 0);
    const Lines got = peer_client(server.port(), {"fn:9", "fn:4", "from:127.0.0.2", "fn:9", "fn:4"});
    // From 127.0.0.1 not even the shutdown request is taken.
    const Lines want = {"closed", "closed", "reply -1 0", "closed"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(server.wait(), 0);
}

// Announcements of more data than any function takes are refused at once,
// before anything is read or kept, for every function id.
TEST(SockServer, OversizedAnnouncementsAreClosedAtOnce)
{
    REQUIRE_PYTHON();
    ServerChild server;
    ASSERT_NE(server.port(), 0);
    const Lines got = peer_client(server.port(), {
                                                     "announce:268435456:1",
                                                     "announce:268435456:2",
                                                     "announce:268435456:9",
                                                     "announce:268435456:3",
                                                     "announce:35933:1",
                                                     "fn:1:35932", // the largest request still served
                                                     "fn:9:35932",
                                                     "fn:4",
                                                 });
    const Lines want = {"closed", "closed", "closed", "closed", "closed", "reply -1 0", "reply -1 0", "closed"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(server.wait(), 0);
}

// A connected socket to our server on 127.0.0.1 (-1 on failure).
int connect_to(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(s);
        s = -1;
    }
    return s;
}

std::vector<unsigned char> header_of(int fn, uint32_t length)
{
    std::vector<unsigned char> h(140, 0);
    std::memcpy(h.data(), "QRV ZUB\0", 8);
    const unsigned char version[4] = {0x04, 0x01, 0x14, 0xFF};
    std::memcpy(h.data() + 8, version, 4);
    for (int i = 0; i < 4; ++i)
        h[16 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    h[28] = static_cast<unsigned char>(fn);
    return h;
}

// true when the server has closed s (nothing more to read), without waiting.
bool closed_now(int s)
{
    char c;
    return ::recv(s, &c, 1, MSG_DONTWAIT) == 0;
}

// Stalling peers hold nobody up: one that sent 3 bytes of a header, one that
// stopped inside its data and one that sends a byte every 300 ms. A fourth
// client is served while all three are still connected, and each of them is
// closed once its header or data did not arrive within the time-out (2 s
// here), the trickling one long before its header could be complete.
TEST(SockServer, StallingPeersAreClosedAndHoldNobodyUp)
{
    REQUIRE_PYTHON();
    ServerChild server([] { ASSERT_EQ(qemDaemonOverrideOption("global", "socket_server_timeout", "2"), 0); });
    ASSERT_NE(server.port(), 0);
    const int three = connect_to(server.port());
    const int in_data = connect_to(server.port());
    const int trickle = connect_to(server.port());
    ASSERT_TRUE(three >= 0 && in_data >= 0 && trickle >= 0);
    const std::vector<unsigned char> h = header_of(1, 16);
    ASSERT_EQ(::send(three, h.data(), 3, MSG_NOSIGNAL), 3);
    ASSERT_EQ(::send(in_data, h.data(), h.size(), MSG_NOSIGNAL), static_cast<ssize_t>(h.size()));
    ASSERT_EQ(::send(in_data, "12345", 5, MSG_NOSIGNAL), 5);
    ASSERT_EQ(::send(trickle, h.data(), 1, MSG_NOSIGNAL), 1);

    EXPECT_EQ(peer_client(server.port(), {"fn:9", "fn:1:16"}), (Lines{"reply -1 0", "reply -1 0"}));
    EXPECT_FALSE(closed_now(three));
    EXPECT_FALSE(closed_now(in_data));
    EXPECT_FALSE(closed_now(trickle));

    size_t sent = 1;
    bool closed[3] = {false, false, false};
    for (int round = 0; round < 100 && !(closed[0] && closed[1] && closed[2]); ++round) {
        ::usleep(300000);
        if (!closed[2] && ::send(trickle, h.data() + sent, 1, MSG_NOSIGNAL) == 1)
            ++sent;
        closed[0] = closed[0] || closed_now(three);
        closed[1] = closed[1] || closed_now(in_data);
        closed[2] = closed[2] || closed_now(trickle);
    }
    EXPECT_TRUE(closed[0]);
    EXPECT_TRUE(closed[1]);
    EXPECT_TRUE(closed[2]);
    EXPECT_LT(sent, 60u); // closed after about 2 s, not when its 140 bytes were in
    for (int s : {three, in_data, trickle})
        ::close(s);
    EXPECT_EQ(peer_client(server.port(), {"fn:9", "fn:4"}), (Lines{"reply -1 0", "closed"}));
    EXPECT_EQ(server.wait(), 0);
}

sockaddr_storage address(const char *text)
{
    sockaddr_storage s{};
    if (std::strchr(text, ':') != nullptr) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&s);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, text, &a->sin6_addr);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&s);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &a->sin_addr);
    }
    return s;
}

TEST(SockServer, PeerList)
{
    inqsupport::init_library();
    struct Case {
        const char *list; // null: the option, absent here
        const char *peer;
        bool served;
    } cases[] = {
        {nullptr, "127.0.0.1", true},
        {nullptr, "::1", true},
        {nullptr, "::ffff:127.0.0.1", true}, // an IPv4 peer on an IPv6 socket
        {nullptr, "127.0.0.2", false},
        {nullptr, "::2", false},
        {"", "127.0.0.1", true},             // empty: the default
        {" 127.0.0.3 , junk,::ffff:127.0.0.4", "127.0.0.3", true},
        {" 127.0.0.3 , junk,::ffff:127.0.0.4", "127.0.0.4", true},
        {" 127.0.0.3 , junk,::ffff:127.0.0.4", "127.0.0.1", false},
        {"fe80::1", "fe80::1", true},
        {"fe80::1", "fe80::2", false},
    };
    for (const Case &c : cases) {
        sockaddr_storage s = address(c.peer);
        EXPECT_EQ(zub::sock_peer_allowed(reinterpret_cast<sockaddr *>(&s), sizeof s, c.list), c.served)
            << (c.list ? c.list : "(option)") << " / " << c.peer;
    }
    EXPECT_FALSE(zub::sock_peer_allowed(nullptr, 0, nullptr));
}

} // namespace

namespace {

// A request header of function id fn with no data.
std::vector<unsigned char> request(int fn)
{
    std::vector<unsigned char> h(140, 0);
    std::memcpy(h.data(), "QRV ZUB\0", 8);
    const unsigned char version[4] = {0x04, 0x01, 0x14, 0xFF};
    std::memcpy(h.data() + 8, version, 4);
    h[28] = static_cast<unsigned char>(fn);
    return h;
}

TEST(SockServerHandler, DebugSleepBeforeServingOnTheVirtualClock)
{
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::vector<unsigned char> noop = request(3);
    ASSERT_EQ(::write(sv[1], noop.data(), noop.size()), static_cast<ssize_t>(noop.size()));
    ::setenv("SDEBUG_GKP_SLEEP", "1", 1);
    plat_vclock_install(0);
    const int64_t t0 = plat_clock_monotonic_ns();
    std::string trace;
    int rc;
    {
        inqsupport::Capture cap(ZUB_DBG_ALL);
        rc = eXhandleSocketRequest(sv[0], 0);
        trace = cap.text();
    }
    const int64_t slept = plat_clock_monotonic_ns() - t0;
    plat_vclock_remove();
    ::unsetenv("SDEBUG_GKP_SLEEP");
    EXPECT_EQ(rc, -999999); // no-op: closed without a reply
    EXPECT_GE(slept, 11LL * 1000000000LL);
    EXPECT_LT(slept, 12LL * 1000000000LL);
    const size_t a = trace.find("sleeping 10"), b = trace.find("awakening"), c = trace.find("NO-OP received");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    EXPECT_NE(c, std::string::npos);
    EXPECT_TRUE(a < b && b < c) << trace;
    char byte;
    EXPECT_EQ(::read(sv[1], &byte, 1), 0); // nothing came back, the connection is closed
    ::close(sv[1]);
}

// The handler of one connection gives the header, and then the data, the
// time-out of the setting: a peer that stops answers -1 in the header and -2
// in the data once it has passed.
TEST(SockServerHandler, StalledHeaderOrDataEndsTheConnectionAtTheTimeOut)
{
    inqsupport::init_library();
    ASSERT_EQ(qemDaemonOverrideOption("global", "socket_server_timeout", "1"), 0);
    const struct {
        size_t header_bytes, data_bytes;
        int rc;
    } cases[] = {{0, 0, -1}, {3, 0, -1}, {140, 0, -2}, {140, 10, -2}};
    for (const auto &c : cases) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        const std::vector<unsigned char> h = header_of(1, 16);
        ASSERT_EQ(::write(sv[1], h.data(), c.header_bytes), static_cast<ssize_t>(c.header_bytes));
        const std::vector<unsigned char> data(c.data_bytes, 0x5A);
        ASSERT_EQ(::write(sv[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
        EXPECT_EQ(eXhandleSocketRequest(sv[0], 0), c.rc) << c.header_bytes << "/" << c.data_bytes;
        char byte;
        EXPECT_EQ(::read(sv[1], &byte, 1), 0); // closed without a reply
        ::close(sv[1]);
    }
    ASSERT_EQ(qemDaemonOverrideOption("global", "socket_server_timeout", nullptr), 0);
}

TEST(SockServerHandler, ServerSideOfOneCommandBeforeItRuns)
{
    inqsupport::init_library();
    std::vector<unsigned char> image(35932, 0);
    std::vector<unsigned char> result(35924, 0xEE);
    uint32_t len = 99;
    // The device does not open: -3, nothing to send back.
    std::string trace;
    {
        inqsupport::Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(zelmSyscallViaIpSockets_ServerSide("/dev/rdsk/no-such-node", image.data(), 35932, result.data(),
                                                     35924, &len),
                  -3);
        trace = cap.text();
    }
    EXPECT_EQ(len, 0u);
    EXPECT_NE(trace.find("failed opening the raw device"), std::string::npos);
    struct Case {
        const char *what;
        uint32_t image_length, result_size;
        uint16_t extra;
        int rc;
    } cases[] = {
        {"image shorter than its fixed fields", 91, 35924, 0, ZUB_BAD_PARMS},
        {"result image too small", 35932, 35923, 0, ZUB_BAD_PARMS},
        {"extra parameters beyond the bytes received", 92 + 99, 35924, 100, ZUB_BAD_PARMS},
    };
    for (const Case &c : cases) {
        image[90] = static_cast<unsigned char>(c.extra >> 8);
        image[91] = static_cast<unsigned char>(c.extra);
        len = 99;
        EXPECT_EQ(zelmSyscallViaIpSockets_ServerSide("/dev/rdsk/c0t0d0s2", image.data(), c.image_length,
                                                     result.data(), c.result_size, &len),
                  c.rc)
            << c.what;
        EXPECT_EQ(len, 0u) << c.what;
    }
    EXPECT_EQ(zelmSyscallViaIpSockets_ServerSide(nullptr, image.data(), 35932, result.data(), 35924, &len),
              ZUB_NULL_PARMS);
}

} // namespace
