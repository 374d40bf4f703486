// zubsock_client_test.cpp - the client of the socket transport against the
// scripted python peer: kept and closed connections, short and long
// replies, the images of an array command, refused and silent servers, and
// a host whose first address refuses.
#include <arpa/inet.h>
#include <netdb.h>

#include <fstream>
#include <sstream>

#include "opbsock_int.h"
#include "plat/plat_clock.h"
#include "sock_test_util.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "emu_root.h"

namespace {

using namespace socktest;

TEST(SockClient, NonzeroResultWithoutDataKeepsTheConnection)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    PeerServer peer("keep");
    ASSERT_NE(peer.port(), 0);
    DevicePtr d = socket_device(at(peer.port()));
    char reply[64] = {};
    EXPECT_EQ(ZUB_send_socket_IO(d.get(), "abc", 3, reply, sizeof reply, 1), -16);
    const int sd = d->socket_sd;
    EXPECT_GT(sd, 0);
    // The second request travels on the same connection (the peer counts them).
    EXPECT_EQ(ZUB_send_socket_IO(d.get(), "abc", 3, reply, sizeof reply, 1), 0);
    EXPECT_STREQ(reply, "second-on-same-connection");
    EXPECT_EQ(d->socket_sd, sd);

    // Function 2 closes the connection after the reply: the next one starts over.
    EXPECT_EQ(ZUB_send_socket_IO(d.get(), "abc", 3, reply, sizeof reply, 2), 0);
    EXPECT_EQ(d->socket_sd, 0);
    EXPECT_EQ(ZUB_send_socket_IO(d.get(), "abc", 3, reply, sizeof reply, 1), -16);

    // Without a port in the name, the device record's port. (The peer serves
    // one connection at a time: the kept one goes first.)
    ZUB_socket_close(d->socket_sd);
    d->socket_sd = 0;
    DevicePtr np = socket_device("127.0.0.1==/dev/rdsk/c1t0d0s2");
    np->socket_port = peer.port();
    EXPECT_EQ(ZUB_send_socket_IO(np.get(), nullptr, 0, reply, sizeof reply, 1), -16);
}

TEST(SockClient, RepliesThatEndTheConnection)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    struct Case {
        const char *scenario;
        int rc;
    } cases[] = {
        {"zero", ZUB_SOCK_BAD_REPLY},   // result 0 with length 0
        {"badeye", ZUB_SOCK_BAD_REPLY}, // not this protocol's reply
        {"close", ZUB_SOCK_CLOSED},     // the peer closed without a reply
    };
    for (const Case &c : cases) {
        PeerServer peer(c.scenario);
        ASSERT_NE(peer.port(), 0);
        DevicePtr d = socket_device(at(peer.port()));
        char reply[64];
        EXPECT_EQ(ZUB_send_socket_IO(d.get(), "abc", 3, reply, sizeof reply, 1), c.rc) << c.scenario;
        EXPECT_EQ(d->socket_sd, 0) << c.scenario;
        // An array command whose exchange fails: -106.
        zub_syscall_parms p{};
        p.syscall_id = 0x0181;
        auto r = new_results();
        EXPECT_EQ(zelmSysCallViaIpSockets(d.get(), &p, r.get(), 0), ZUB_SYSCALL_SOCKET_FAILED) << c.scenario;
    }
}

TEST(SockClient, BytesBeyondTheBufferAreDroppedAndTheStreamStaysInStep)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    PeerServer peer("long"); // 40000 bytes, then "in-step"
    ASSERT_NE(peer.port(), 0);
    DevicePtr d = socket_device(at(peer.port()));
    std::vector<unsigned char> buf(35924 + 16, 0xEE);
    ASSERT_EQ(ZUB_send_socket_IO(d.get(), nullptr, 0, buf.data(), 35924, 1), 0);
    size_t bad = 0;
    for (size_t i = 0; i < 35924; ++i)
        bad += buf[i] != pattern(i);
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(buf[35924], 0xEE); // nothing beyond the buffer's size
    char reply[16] = {};
    ASSERT_EQ(ZUB_send_socket_IO(d.get(), nullptr, 0, reply, sizeof reply, 1), 0);
    EXPECT_STREQ(reply, "in-step");
}

TEST(SockClient, ResultImageIsClampedToItsAreaAndToWhatArrived)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    {
        // The image announces 36000 data bytes and carries result -8.
        PeerServer peer("image");
        ASSERT_NE(peer.port(), 0);
        DevicePtr d = socket_device(at(peer.port()));
        zub_syscall_parms p{};
        p.syscall_id = 0x0181;
        auto r = new_results();
        r->data[35840] = 0xEE;
        EXPECT_EQ(zelmSysCallViaIpSockets(d.get(), &p, r.get(), 0), -8);
        EXPECT_EQ(r->data_length, 35840);
        EXPECT_EQ(r->ext_data_length, 0u);
        EXPECT_EQ(r->format, 6);
        EXPECT_EQ(r->number_of_records, 0x2345u);
        EXPECT_EQ(r->bytes_per_record, 48u);
        EXPECT_EQ(r->first_record_number, 7u);
        EXPECT_EQ(r->max_record_number, 0x1234u);
        EXPECT_EQ(r->order17_return_code, 0x84);
        EXPECT_EQ(r->data[0], pattern(0));
        EXPECT_EQ(r->data[35839], pattern(35839));
        EXPECT_EQ(r->data[35840], 0xEE);
        EXPECT_EQ(d->socket_sd, 0); // function 0: closed after the reply

        // External-buffer mode: as much as the caller's buffer holds.
        std::vector<unsigned char> ext(1000, 0);
        p.use_ext_data_buff_f = 1;
        auto e = new_results();
        e->ext_data_buffer = ext.data();
        e->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        EXPECT_EQ(zelmSysCallViaIpSockets(d.get(), &p, e.get(), 0), -8);
        EXPECT_EQ(e->ext_data_length, 1000u);
        EXPECT_EQ(e->data_length, 0);
        EXPECT_EQ(ext[999], pattern(999));
    }
    {
        // 35840 announced, 100 sent.
        PeerServer peer("short_image");
        ASSERT_NE(peer.port(), 0);
        DevicePtr d = socket_device(at(peer.port()));
        zub_syscall_parms p{};
        p.syscall_id = 0x0181;
        auto r = new_results();
        EXPECT_EQ(zelmSysCallViaIpSockets(d.get(), &p, r.get(), 0), 0);
        EXPECT_EQ(r->data_length, 100);
        EXPECT_EQ(r->data[99], pattern(99));
    }
}

TEST(SockClient, RequestHeaderAndParameterImage)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    inqsupport::TempDir dir("zubsock_rec");
    const std::string file = dir / "request";
    PeerServer peer("record", file);
    ASSERT_NE(peer.port(), 0);
    DevicePtr d = socket_device(at(peer.port(), "/dev/rdsk/c5t0d0s2"));
    zub_syscall_parms p{};
    p.syscall_id = 0x9250;
    p.start_entry = 0x01020304;
    p.entry_count = 0x05060708;
    p.syscall_specific = 0x0A0B;
    p.remote_syscall_f = 0x11;
    p.vql_group_number = 0x12;
    p.socket_syscall_f = 0x13;
    p.use_local_memory_f = 0x14;
    p.syscall_specific_parm1 = 0x15;
    p.disable_host_dev_lock_f = 0x16;
    p.use_ext_data_buff_f = 0;
    p.disable_checksum_validation_f = 0x18;
    p.use_inlines_method_f = 0x19;
    p.director = 0x0C0D;
    p.sys_parm_byte6 = 0x66;
    p.sys_parm_byte7 = 0x77;
    p.sys_f6_sub_command = 0x03;
    p.sys_f6_sub_format = 0x02;
    p.sys_parm1 = 0xA1A2A3A4;
    p.sys_parm6 = 0xF1F2F3F4;
    p.timeout = 300;
    p.access_tag = 0xCAFE0001;
    unsigned char extra[5] = {1, 2, 3, 4, 5};
    p.extra_parms_p = extra;
    p.extra_parms_length = sizeof extra;
    auto r = new_results();
    const std::string log = dir / "socklog";
    ::setenv("ZELAPI_ZUBSOCK_FILENAME", log.c_str(), 1);
    const int rc = zelmSysCallViaIpSockets(d.get(), &p, r.get(), 0);
    ::unsetenv("ZELAPI_ZUBSOCK_FILENAME");
    ASSERT_EQ(rc, 0);
    const std::string logged = inqsupport::read_file(log);
    for (const char *entry : {"Client Open New Socket sd=", " sts=0 sent header\n",
                              " sts=0 sent data bytes2send=35932\n", " sts=0 receiving header\n",
                              " sts=0 receiving data\n", " sendlngth=140\n", " retbyts="})
        EXPECT_NE(logged.find(entry), std::string::npos) << entry << "\n" << logged;
    EXPECT_EQ(r->data_length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data), 3), "ok!");

    std::string got = inqsupport::read_file(file);
    ASSERT_EQ(got.size(), 140u + 35932u);
    const auto *h = reinterpret_cast<const unsigned char *>(got.data());
    EXPECT_EQ(std::string(got.data(), 8), std::string("QRV ZUB\0", 8));
    EXPECT_EQ(get_be32(h + 8), 0x040114FFu);
    EXPECT_EQ(get_be32(h + 16), 35932u);
    EXPECT_EQ(h[28], 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(h + 40), "/dev/rdsk/c5t0d0s2");
    const unsigned char *img = h + 140;
    const struct {
        int offset, width;
        uint32_t value;
    } fields[] = {
        {0, 2, 0x9250},      {2, 2, 0},         {4, 4, 0x01020304}, {8, 4, 0x05060708}, {12, 2, 0x0A0B},
        {14, 1, 0x11},       {15, 1, 0x12},     {16, 1, 0x13},      {17, 1, 0x14},      {18, 1, 0x15},
        {19, 1, 0x16},       {20, 1, 0},        {21, 1, 0x18},      {22, 1, 0x19},      {23, 1, 0},
        {24, 2, 0x0C0D},     {26, 1, 0x66},     {27, 1, 0x77},      {28, 1, 0x03},      {29, 1, 0x02},
        {32, 4, 0xA1A2A3A4}, {52, 4, 0xF1F2F3F4}, {56, 4, 300},     {72, 4, 0xCAFE0001}, {90, 2, 5},
        {92, 1, 1},          {96, 1, 5},        {97, 1, 0},
    };
    for (const auto &f : fields) {
        uint32_t v = f.width == 1 ? img[f.offset] : f.width == 2 ? get_be16(img + f.offset) : get_be32(img + f.offset);
        EXPECT_EQ(v, f.value) << "offset " << f.offset;
    }

    // Extra parameters beyond 33024 bytes do not travel, and the caller learns it.
    std::vector<unsigned char> big(40000, 0x42);
    p.extra_parms_p = big.data();
    p.extra_parms_length = static_cast<uint32_t>(big.size());
    ASSERT_EQ(zelmSysCallViaIpSockets(d.get(), &p, r.get(), 0), 0);
    EXPECT_EQ(p.extra_parms_length, 0u);
    got = inqsupport::read_file(file);
    ASSERT_EQ(got.size(), 140u + 35932u);
    img = reinterpret_cast<const unsigned char *>(got.data()) + 140;
    EXPECT_EQ(get_be16(img + 90), 0);
    EXPECT_EQ(img[92], 0);
}

TEST(SockClient, NamesRefusedAndSilentServers)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    char reply[16];
    EXPECT_EQ(ZUB_send_socket_IO(nullptr, nullptr, 0, reply, sizeof reply, 1), ZUB_NULL_PARMS);
    DevicePtr plain = socket_device("/dev/rdsk/c1t0d0s2");
    EXPECT_EQ(ZUB_send_socket_IO(plain.get(), nullptr, 0, reply, sizeof reply, 1), ZUB_SOCK_NO_SEPARATOR);

    // A port nobody listens on.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len), 0);
    ::close(s);
    DevicePtr refused = socket_device(at(ntohs(a.sin_port)));
    EXPECT_EQ(ZUB_send_socket_IO(refused.get(), nullptr, 0, reply, sizeof reply, 1), ZUB_SOCK_REFUSED);
    EXPECT_EQ(refused->socket_sd, 0);

    // A server that never answers: ZUB_SOCK_TIMEOUT_SECS 25 is two rounds of 10 s.
    PeerServer peer("silent");
    ASSERT_NE(peer.port(), 0);
    DevicePtr d = socket_device(at(peer.port()));
    ::setenv("ZUB_SOCK_TIMEOUT_SECS", "25", 1);
    plat_vclock_install(0);
    const int64_t t0 = plat_clock_monotonic_ns();
    std::string trace;
    int rc;
    {
        inqsupport::Capture cap(ZUB_DBG_ALL);
        rc = ZUB_send_socket_IO(d.get(), "abc", 3, reply, sizeof reply, 1);
        trace = cap.text();
    }
    const int64_t waited = plat_clock_monotonic_ns() - t0;
    plat_vclock_remove();
    ::unsetenv("ZUB_SOCK_TIMEOUT_SECS");
    EXPECT_EQ(rc, ZUB_SOCK_TIMEOUT);
    EXPECT_EQ(d->socket_sd, 0);
    EXPECT_GE(waited, 20LL * 1000000000LL);
    EXPECT_LT(waited, 21LL * 1000000000LL);
    for (const char *line : {"ZUB_SOCK_TIMEOUT_SECS set, timeout value is now 25",
                             "No data arrived on socket in past 10 seconds, __FILE__, __LINE__,  will keep trying for "
                             "15 more seconds.",
                             "No data arrived on socket in past 20 seconds, __FILE__, __LINE__,  will keep trying for "
                             "5 more seconds."})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    EXPECT_EQ(trace.find("past 30 seconds"), std::string::npos);
}

// A resolver that answers "twoaddrs" with 127.0.0.2 first, then 127.0.0.1.
int (*g_real_getaddrinfo)(const char *, const char *, const struct addrinfo *, struct addrinfo **) = nullptr;
int two_addresses(const char *host, const char *port, const struct addrinfo *hints, struct addrinfo **res)
{
    if (host == nullptr || std::strcmp(host, "twoaddrs") != 0)
        return g_real_getaddrinfo(host, port, hints, res);
    struct addrinfo h{};
    h.ai_family = AF_INET;
    h.ai_socktype = SOCK_STREAM;
    h.ai_flags = AI_NUMERICHOST;
    struct addrinfo *first = nullptr, *second = nullptr;
    if (g_real_getaddrinfo("127.0.0.2", port, &h, &first) != 0)
        return EAI_FAIL;
    if (g_real_getaddrinfo("127.0.0.1", port, &h, &second) != 0) {
        ::freeaddrinfo(first);
        return EAI_FAIL;
    }
    struct addrinfo *tail = first;
    while (tail->ai_next != nullptr)
        tail = tail->ai_next;
    tail->ai_next = second;
    *res = first;
    return 0;
}

TEST(SockClient, FirstOfTwoAddressesRefusing)
{
    REQUIRE_PYTHON();
    inqsupport::init_library();
    PeerServer peer("keep"); // listens on 127.0.0.1 only
    ASSERT_NE(peer.port(), 0);
    g_real_getaddrinfo = p_getaddrinfo;
    p_getaddrinfo = two_addresses;
    std::string trace;
    int rc, sd = 0, io;
    {
        inqsupport::Capture cap(ZUB_DBG_ALL);
        rc = ZUB_socket_client_init("twoaddrs", peer.port(), &sd);
        if (sd > 0)
            ZUB_socket_close(sd); // the peer serves one connection at a time
        DevicePtr d = socket_device("twoaddrs:" + std::to_string(peer.port()) + "==/dev/rdsk/c1t0d0s2");
        char reply[16];
        io = ZUB_send_socket_IO(d.get(), nullptr, 0, reply, sizeof reply, 1);
        trace = cap.text();
    }
    p_getaddrinfo = g_real_getaddrinfo;
    EXPECT_EQ(rc, 0);
    EXPECT_GT(sd, 0);
    EXPECT_EQ(io, -16);
    EXPECT_NE(trace.find("connect failed error -1 ; WSAGetLastError 111 ; errno 111"), std::string::npos) << trace;
}

} // namespace
