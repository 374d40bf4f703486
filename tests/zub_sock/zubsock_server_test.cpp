// zubsock_server_test.cpp - our server in a forked child against the
// scripted python client: the function ids, refused requests and peers
// (the server goes on), the shutdown; and the peer list itself.
#include <arpa/inet.h>

#include "sock_test_util.h"
#include "zub/zub_dmnopt.h"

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
