// zubsock_loopback_test.cpp - the client against our own server in a forked
// child on an ephemeral loopback port, in front of a simulated gatekeeper of
// a high-end array: the socket road answers what the direct road answers,
// partial records included, and fills an external buffer.
#include <sched.h>

#include "own_namespace.h"
#include "plat/plat.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_vql.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "sock_test_util.h"
#include "zub/zub_engine.h"
#include "zub/zub_vendor.h"
#include "zub/zub_vql.h"

namespace {

using namespace socktest;

constexpr const char *kGatekeeper = "/dev/rdsk/c7t0d0s2";

// Runs body in a forked child with its own System V IPC namespace, so that
// the host-wide gatekeeper semaphores touch nobody else's.
int in_ipc_child(const std::function<void()> &body)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
            ::_exit(rc);
        int rc = 0;
        try {
            body();
            rc = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            rc = 250;
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
}

#define RUN_IN_IPC_NAMESPACE(...)                                                 \
    do {                                                                          \
        int rc_ = in_ipc_child(__VA_ARGS__);                                      \
        if (rc_ == inqsupport::kNsUnavailableExit)                                \
            GTEST_SKIP() << inqsupport::probe_private_namespaces(CLONE_NEWIPC);   \
        EXPECT_EQ(rc_, 0);                                                        \
    } while (0)

// One array replicating to another, its gatekeeper attached in process; the
// server child forked after the attach serves the same unit.
struct Host {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::SimDevice> unit;
    DevicePtr direct;

    Host()
    {
        inqsupport::init_library();
        simcore::VqlSetup s;
        s.arrays = {{"000187900123", 0x5874}, {"000190102345", 0x5874}};
        for (uint32_t i = 0; i < 6; ++i)
            s.pairs.push_back({0, 0x40 + i, 1, 0x80 + i, static_cast<uint8_t>(1 + i % 3), 1});
        simcore::load_vql(*array, s, 0);
        simcore::ZelmArray za;
        za.serial = s.arrays[0].serial;
        simcore::ZelmDevice zd;
        zd.devnum = 0x40;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        unit = std::make_shared<simcore::SimDevice>(std::move(data), array);
        if (plat_attach_device(kGatekeeper, simcore::SimDevice::plat_fn, unit.get()) != 0)
            ADD_FAILURE() << "attach";
        direct = socket_device(kGatekeeper);
        direct->connection_type = ZUB_CONN_HOST;
        EXPECT_EQ(ZUB_open_device(direct.get(), nullptr), 0);
        EXPECT_EQ(ZUB_decode_vendor_data(direct.get(), nullptr), 0);
    }
    ~Host() { plat_detach_device(kGatekeeper); }

    // A socket record of the gatekeeper with the direct record's array facts.
    DevicePtr remote(int port)
    {
        DevicePtr d = socket_device(at(port, kGatekeeper));
        std::memcpy(d.get(), direct.get(), offsetof(T_ZUB_DEVICE, client_sd));
        d->fid = -1;
        d->socket_sd = 0;
        d->connection_type = ZUB_CONN_SOCKET;
        return d;
    }
};

void expect_same(const zub_syscall_results &a, const zub_syscall_results &b, const char *what)
{
    EXPECT_EQ(a.data_length, b.data_length) << what;
    EXPECT_EQ(a.number_of_records, b.number_of_records) << what;
    EXPECT_EQ(a.bytes_per_record, b.bytes_per_record) << what;
    EXPECT_EQ(a.first_record_number, b.first_record_number) << what;
    EXPECT_EQ(a.order17_return_code, b.order17_return_code) << what;
    EXPECT_EQ(a.format, b.format) << what;
    EXPECT_EQ(std::memcmp(a.data, b.data, a.data_length), 0) << what;
}

void shut_down(T_ZUB_DEVICE *d, ServerChild &server)
{
    // No reply to a shutdown request: the server just closes.
    EXPECT_EQ(ZUB_send_socket_IO(d, nullptr, 0, nullptr, 0, 4), ZUB_SOCK_CLOSED);
    EXPECT_EQ(server.wait(), 0);
}

TEST(SockLoopback, ReplicationQueryAsOnTheDirectRoad)
{
    RUN_IN_IPC_NAMESPACE([] {
        Host host;
        ServerChild server;
        ASSERT_NE(server.port(), 0);
        DevicePtr sock = host.remote(server.port());
        for (uint16_t order : {1, 2}) {
            zub_syscall_parms p1{}, p2{};
            auto r1 = new_results(), r2 = new_results();
            uint16_t s1 = order, s2 = order;
            ASSERT_EQ(PSCsysvqltb(host.direct.get(), &p1, &s1, r1.get()), 0) << order;
            ASSERT_EQ(PSCsysvqltb(sock.get(), &p2, &s2, r2.get()), 0) << order;
            EXPECT_GT(r1->data_length, 0) << order;
            expect_same(*r1, *r2, order == 1 ? "remote arrays" : "groups");
        }
        EXPECT_EQ(sock->socket_sd, 0);
        shut_down(sock.get(), server);
    });
}

TEST(SockLoopback, PartialRecordsAndTheStatusByteReachTheClient)
{
    RUN_IN_IPC_NAMESPACE([] {
        Host host;
        // The array answers the next command with 0x84 and the records of the
        // transfer: -8 on either road (the server's array is its own copy).
        simcore::Injection overrun;
        overrun.kind = simcore::InjectKind::Overrun;
        ServerChild server([&] { host.array->inject(overrun); });
        ASSERT_NE(server.port(), 0);
        DevicePtr sock = host.remote(server.port());
        zub_syscall_parms p1{}, p2{};
        auto r1 = new_results(), r2 = new_results();
        uint16_t s1 = 1, s2 = 1;
        host.array->inject(overrun);
        EXPECT_EQ(PSCsysvqltb(host.direct.get(), &p1, &s1, r1.get()), -8);
        EXPECT_EQ(PSCsysvqltb(sock.get(), &p2, &s2, r2.get()), -8);
        EXPECT_GT(r2->data_length, 0);
        EXPECT_EQ(r2->order17_return_code, 0x84);
        expect_same(*r1, *r2, "partial records");
        shut_down(sock.get(), server);
    });
}

TEST(SockLoopback, ExternalBufferMode)
{
    RUN_IN_IPC_NAMESPACE([] {
        Host host;
        ServerChild server;
        ASSERT_NE(server.port(), 0);
        DevicePtr sock = host.remote(server.port());
        std::vector<unsigned char> b1(4096, 0), b2(4096, 0xEE);
        auto run = [](T_ZUB_DEVICE *d, std::vector<unsigned char> &buf, zub_syscall_results *r) {
            zub_syscall_parms p{};
            p.syscall_id = 0x0181;
            p.sys_f6_sub_command = 1;
            p.sys_parm_byte6 = 1;
            p.use_ext_data_buff_f = 1;
            r->ext_data_buffer = buf.data();
            r->ext_data_buffer_size = static_cast<uint32_t>(buf.size());
            return zelmSysCall(d, nullptr, &p, r, 0);
        };
        auto r1 = new_results(), r2 = new_results();
        ASSERT_EQ(run(host.direct.get(), b1, r1.get()), 0);
        ASSERT_EQ(run(sock.get(), b2, r2.get()), 0);
        EXPECT_GT(r1->ext_data_length, 0u);
        EXPECT_EQ(r2->ext_data_length, r1->ext_data_length);
        EXPECT_EQ(r2->data_length, 0);
        EXPECT_EQ(r2->number_of_records, r1->number_of_records);
        EXPECT_EQ(std::memcmp(b1.data(), b2.data(), r1->ext_data_length), 0);
        shut_down(sock.get(), server);
    });
}

} // namespace
