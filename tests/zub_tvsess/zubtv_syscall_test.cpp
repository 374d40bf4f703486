// zubtv_syscall_test.cpp - array commands of a service-processor device,
// carried in service 24 to tarviksim's array model: the records match what
// a gatekeeper of the same simulated array (hostsim) gives, Tarvik's
// failures map to their codes, the poll loop stops at its 100th pass and
// hands the poll data back, and a result the carrier cannot use is refused.
#include <gtest/gtest.h>
#include <sched.h>

#include <functional>

#include "child.h"
#include "hostsim_run.h"
#include "own_namespace.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "tv_sim.h"
#include "zub/zub_engine.h"
#include "zub/zub_vendor.h"
#include "zub/zub_vql.h"

namespace {

using namespace tvtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c2t5006048452A5B8CDd0s2";

// Two arrays replicating to each other; A has a gatekeeper on the host and
// a service processor with the given knobs.
std::string vql_host(const std::string &sp, const std::string &injections = "[]")
{
    return std::string(R"({"host": {"nodename": "tvhost"},
  "arrays": [
    {"name": "A", "serial": "000187900123", "ucode_level": "5874", "ucode_date": "20110318", "model": "700",
     "remote": "B", "sp": )") +
           sp + R"(, "injections": )" + injections + R"(,
     "tables": {"devices": ["1A", "1B", "1C"],
                "groups": [{"remote": 0}],
                "pairs": [{"device": "1A", "mirrors": [{"side": "R1", "remote_device": "2A", "group": 0, "mirror": 1}]},
                          {"device": "1B", "mirrors": [{"side": "R1", "remote_device": "2B", "group": 0, "mirror": 2}]}]}},
    {"name": "B", "serial": "000190102345", "ucode_level": "5773", "model": "600"}],
  "devices": [
    {"name": "A-gk0", "type": "zelm", "array": "A", "devnum": "0F0", "gatekeeper": true, "director": 7, "port": 0,
     "blocks": 5760, "paths": [")" +
           kGatekeeper + R"("]}]})";
}

// body's checks in a forked child with an IPC namespace of its own.
int in_ipc_child(const std::function<void()> &body)
{
    return inqsupport::in_child([&] {
        if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
            return rc;
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

std::unique_ptr<zub_syscall_results> new_results()
{
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

// The 9250 call with block as its request, as the poll cases send it.
template <size_t N> zub_syscall_parms poll_call(unsigned char (&block)[N])
{
    zub_syscall_parms p{};
    p.syscall_id = 0x9250;
    p.sys_f6_sub_command = 0x01;
    p.extra_parms_p = block;
    p.extra_parms_length = N;
    return p;
}

// A service-processor device with a session of its own.
struct SpDevice {
    DevicePtr dev;
    tarvik_client c = client_named("API_SP");
    explicit SpDevice(const TarvikRun &sim) : dev(sim.device())
    {
        dev->ucode_level = 0x5874;
        if (zelmCreateClient(dev.get(), nullptr, &c) == 0 && c.client_id != 0)
            dev->sp_client_id = static_cast<int32_t>(c.client_id);
    }
    bool ok() const { return dev->sp_client_id != 0; }
};

void expect_same(const zub_syscall_results &a, const zub_syscall_results &b, const std::string &what)
{
    EXPECT_EQ(a.data_length, b.data_length) << what;
    EXPECT_EQ(a.number_of_records, b.number_of_records) << what;
    EXPECT_EQ(a.bytes_per_record, b.bytes_per_record) << what;
    EXPECT_EQ(a.first_record_number, b.first_record_number) << what;
    EXPECT_EQ(a.order17_return_code, b.order17_return_code) << what;
    EXPECT_EQ(a.format, b.format) << what;
    EXPECT_EQ(std::memcmp(a.data, b.data, a.data_length), 0) << what;
}

TEST(TvSyscall, ReplicationQueriesMatchTheGatekeeper)
{
    const std::string text = vql_host("{}");
    TarvikRun sim;
    ASSERT_TRUE(sim.start(text));
    support::HostsimRun hs("tvsess-hs-");
    const std::string host = hs.write("host.json", text);
    ASSERT_TRUE(hs.start(HOSTSIM_PATH, {host})) << "hostsim did not start";
    const int rc = in_ipc_child([&] {
        hs.point();
        plat_reinit();
        inqsupport::init_library();
        DevicePtr gk = sp_device(0);
        std::snprintf(gk->dev_name, sizeof gk->dev_name, "%s", kGatekeeper);
        gk->connection_type = ZUB_CONN_HOST;
        ASSERT_EQ(ZUB_open_device(gk.get(), nullptr), 0);
        ASSERT_EQ(ZUB_decode_vendor_data(gk.get(), nullptr), 0);
        SpDevice sp(sim);
        ASSERT_TRUE(sp.ok());
        int compared = 0;
        for (uint16_t order : {1, 2, 3}) {
            zub_syscall_parms p1{}, p2{};
            auto r1 = new_results(), r2 = new_results();
            uint16_t s1 = order, s2 = order;
            const int a = PSCsysvqltb(gk.get(), &p1, &s1, r1.get());
            const int b = PSCsysvqltb(sp.dev.get(), &p2, &s2, r2.get());
            EXPECT_EQ(a, b) << "sub-order " << order;
            expect_same(*r1, *r2, "PSCsysvqltb " + std::to_string(order));
            compared += r1->number_of_records > 0;
        }
        zub_syscall_parms p1{}, p2{};
        auto r1 = new_results(), r2 = new_results();
        const int a = PSCvqlstatetbl_9250_01(gk.get(), &p1, r1.get(), 0);
        const int b = PSCvqlstatetbl_9250_01(sp.dev.get(), &p2, r2.get(), 0);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(a, b);
        expect_same(*r1, *r2, "PSCvqlstatetbl_9250_01");
        EXPECT_GT(r1->number_of_records, 0u);
        EXPECT_GT(compared, 0);
        ZUB_close_device(gk.get(), nullptr);
        hs.unpoint();
    });
    if (rc == inqsupport::kNsUnavailableExit)
        GTEST_SKIP() << inqsupport::probe_private_namespaces(CLONE_NEWIPC);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(sim.lines_with("service 24: director word"), 0u);
}

TEST(TvSyscall, TarvikFailuresByTheirSpecificStatus)
{
    const struct {
        uint32_t specific;
        int rc;
    } cases[] = {
        {0x40000353u, ZUB_TV_SPECIFIC_0353},
        {0x40000356u, ZUB_TV_SPECIFIC_0356},
        {0x40000351u, ZUB_TV_SPECIFIC_0351},
        {0x40000352u, ZUB_TV_SERVICE_FAILED},
        {0, ZUB_TV_SERVICE_FAILED},
    };
    for (const auto &k : cases) {
        TarvikRun sim;
        ASSERT_TRUE(sim.start(vql_host(R"({"faults": [{"kind": "service_status", "value": 4, "specific": )" +
                                       std::to_string(k.specific) + R"(, "service": 24}]})")));
        SpDevice sp(sim);
        ASSERT_TRUE(sp.ok());
        zub_syscall_parms p{};
        auto r = new_results();
        uint16_t order = 1;
        EXPECT_EQ(PSCsysvqltb(sp.dev.get(), &p, &order, r.get()), k.rc) << std::hex << k.specific;
    }
}

// Every pass is answered with a poll request carrying 8 bytes of poll data
// (its sleep word 0, then the tag "POLL").
TEST(TvSyscall, PollAgainStopsAtTheHundredthPassWithThePollData)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}", R"([{"kind": "poll", "count": -1, "value": 0, "syscall_id": "9250"}])")));
    SpDevice sp(sim);
    ASSERT_TRUE(sp.ok());
    unsigned char block[16];
    std::memset(block, 0xEE, sizeof block);
    zub_syscall_parms p = poll_call(block);
    p.timeout = 100;
    auto r = new_results();
    EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), ZUB_TIME_LIMIT);
    EXPECT_EQ(r->iterations, 100);
    EXPECT_EQ(p.extra_parms_length, 8u) << "the poll data length handed back";
    const unsigned char poll_data[8] = {0, 0, 0, 0, 'P', 'O', 'L', 'L'};
    EXPECT_EQ(std::memcmp(block, poll_data, 8), 0);
    EXPECT_EQ(block[8], 0xEE);
    EXPECT_EQ(sim.lines_with("service 24: director word"), 100u);
}

TEST(TvSyscall, PollDataLongerThanTheCallersBlockIsNotCopied)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}", R"([{"kind": "poll", "count": -1, "value": 0, "syscall_id": "9250"}])")));
    SpDevice sp(sim);
    ASSERT_TRUE(sp.ok());
    unsigned char block[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    zub_syscall_parms p = poll_call(block);
    p.do_not_poll_f = 1; // stop at the first poll request
    auto r = new_results();
    EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), ZUB_TIME_LIMIT);
    EXPECT_EQ(r->iterations, 1);
    EXPECT_EQ(p.extra_parms_length, 4u);
    EXPECT_EQ(block[0], 0xEE);
}

// A poll request of one second against a budget of one: the budget is
// spent on the first pass and the second stops, handing the poll data back.
// The sleeps run on the virtual clock; the socket's waits then take no
// real time per round, so their round count is set high.
TEST(TvSyscall, SpentTimeBudgetStopsOnTheSecondPass)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}", R"([{"kind": "poll", "count": -1, "value": 10, "syscall_id": "9250"}])")));
    SpDevice sp(sim);
    ASSERT_TRUE(sp.ok());
    EnvVar rounds("ZUB_SOCK_TIMEOUT_SECS", "1000000000");
    unsigned char block[8];
    std::memset(block, 0xEE, sizeof block);
    zub_syscall_parms p = poll_call(block);
    p.timeout = 1;
    auto r = new_results();
    plat_vclock_install(0);
    const int rc = zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get());
    plat_vclock_remove();
    EXPECT_EQ(rc, ZUB_TIME_LIMIT);
    EXPECT_EQ(r->iterations, 2);
    EXPECT_EQ(p.extra_parms_length, 8u);
    const unsigned char poll_data[8] = {0, 0, 0, 10, 'P', 'O', 'L', 'L'};
    EXPECT_EQ(std::memcmp(block, poll_data, 8), 0);
}

// A poll request of no sleep goes on only while the call has time left:
// a timeout of 0 travels as 100, so three polls and then the records.
TEST(TvSyscall, TimeoutZeroTravelsAsOneHundred)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}", R"([{"kind": "poll", "count": 3, "value": 0, "syscall_id": "9250"}])")));
    SpDevice sp(sim);
    ASSERT_TRUE(sp.ok());
    zub_syscall_parms p{};
    p.syscall_id = 0x9250;
    p.sys_f6_sub_command = 0x01;
    p.timeout = 0;
    auto r = new_results();
    EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), 0);
    EXPECT_EQ(r->iterations, 4);
    EXPECT_EQ(p.timeout, 0u) << "the caller's record is not changed";
    EXPECT_GT(r->number_of_records, 0u);
}

TEST(TvSyscall, ExplicitDirectorTravelsAsNumberLessOne)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}")));
    SpDevice sp(sim);
    ASSERT_TRUE(sp.ok());
    zub_syscall_parms p{};
    p.syscall_id = 0x9250;
    p.sys_f6_sub_command = 0x01;
    p.specified_director = 1;
    p.director_num = 3;
    const zub_syscall_parms before = p;
    auto r = new_results();
    EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), 0);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    EXPECT_EQ(sim.lines_with("service 24: director word 2"), 1u);
    const std::vector<uint8_t> m = sim.received().back().size() == 116 ? sim.received()[sim.received().size() - 2]
                                                                       : sim.received().back();
    // The service block: director word, 0xFE18, 8 zero bytes, then the
    // format-6 request with no director addressing.
    ASSERT_GE(m.size(), 132u + 16u + 104u);
    EXPECT_EQ(be32(m, 132), 2u);
    EXPECT_EQ(be32(m, 136), 0xFE18u);
    EXPECT_EQ(be32(m, 140), 0u);
    EXPECT_EQ(be32(m, 144), 0u);
    EXPECT_EQ(m[148], 0x17);
    EXPECT_EQ(m[148 + 18], 0) << "director addressing cleared";
    EXPECT_EQ(m[148 + 19], 0);

    p.director_num = 0;
    EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), ZUB_SYSCALL_BAD_DIRECTOR);
}

TEST(TvSyscall, UnusableResultsAreRefused)
{
    // A result in a listed format that cannot convert it, and a result the
    // carrier never asked for: neither reaches the reply processing.
    const char *faults[] = {
        R"({"faults": [{"kind": "result_format", "value": 19, "service": 24}]})",
        R"({"faults": [{"kind": "long_result", "value": 70000, "service": 24}]})",
    };
    for (const char *f : faults) {
        TarvikRun sim;
        ASSERT_TRUE(sim.start(vql_host(f)));
        SpDevice sp(sim);
        ASSERT_TRUE(sp.ok());
        zub_syscall_parms p{};
        p.syscall_id = 0x0199; // unknown to the array: a short reply
        auto r = new_results();
        EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), ZUB_TV_BAD_REPLY) << f;
    }
    // A format-6 reply that claims more bytes than the result holds.
    {
        TarvikRun sim;
        ASSERT_TRUE(sim.start(vql_host("{}", R"([{"kind": "length_overflow", "value": 64}])")));
        SpDevice sp(sim);
        ASSERT_TRUE(sp.ok());
        zub_syscall_parms p{};
        p.syscall_id = 0x0199; // unknown to the array: a short reply
        auto r = new_results();
        EXPECT_EQ(zubtv_BinaryOsSysCall(sp.dev.get(), &p, r.get()), ZUB_TV_BAD_REPLY);
        EXPECT_EQ(r->data_length, 0);
    }
}

TEST(TvSyscall, MissingArgumentsAndNoSession)
{
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}")));
    DevicePtr dev = sim.device();
    zub_syscall_parms p{};
    auto r = new_results();
    EXPECT_EQ(zubtv_BinaryOsSysCall(nullptr, &p, r.get()), ZUB_NULL_PARMS);
    EXPECT_EQ(zubtv_BinaryOsSysCall(dev.get(), nullptr, r.get()), ZUB_NULL_PARMS);
    EXPECT_EQ(zubtv_BinaryOsSysCall(dev.get(), &p, nullptr), ZUB_NULL_PARMS);
    EXPECT_EQ(zubtv_BinaryOsSysCall(dev.get(), &p, r.get()), ZUB_TV_NO_CLIENT_ID);
}

} // namespace

namespace {

// The older carrier: a 44-byte classic header and the extra parameters as
// service 10 (classic ids 0x01xx) or 11 (0x81xx).
TEST(TvLegacySyscall, HeaderServiceAndStatusByte)
{
    const struct {
        uint32_t specific;
        int rc;
    } statuses[] = {{0, 0}, {0x84, -8}, {0x81, ZUB_SYSCALL_ARRAY_STATUS}, {0x40000100u, 0}};
    for (const auto &k : statuses) {
        TarvikRun sim;
        const std::string fault = R"({"faults": [{"kind": "service_status", "value": 1, "specific": )" +
                                  std::to_string(k.specific) + "}]}";
        ASSERT_TRUE(sim.start(vql_host(k.specific ? fault : "{}")));
        SpDevice sp(sim);
        ASSERT_TRUE(sp.ok());
        unsigned char extra[6] = {1, 2, 3, 4, 5, 6};
        zub_syscall_parms p{};
        p.syscall_id = 0x8145;
        p.director = 0x22;
        p.start_entry = 7;
        p.entry_count = 9;
        p.remote_syscall_f = 1;
        p.vql_group_number = 0x0A;
        p.sys_parm_byte6 = 0xFF;
        p.sys_parm_byte7 = 0x05;
        p.extra_parms_p = extra;
        p.extra_parms_length = sizeof extra;
        auto r = new_results();
        EXPECT_EQ(zubtv_zelmOsSysCall(sp.dev.get(), &p, r.get(), nullptr), k.rc) << std::hex << k.specific;
        EXPECT_EQ(r->format, 4);
        EXPECT_EQ(r->order17_return_code, k.specific & 0xFF);
        auto rx = sim.received();
        ASSERT_GE(rx.size(), 2u);
        const std::vector<uint8_t> &m = rx[rx.size() - 2];
        ASSERT_EQ(m.size(), 136u + 44u + sizeof extra);
        EXPECT_EQ(be32(m, 8), 11u) << "an 0x81xx id runs as the active service";
        EXPECT_EQ(be32(m, 4), static_cast<uint32_t>(sp.dev->sp_client_id));
        const std::vector<uint8_t> header(m.begin() + 132, m.begin() + 132 + 44);
        const std::vector<uint8_t> golden = {0, 0, 0x81, 0x45, 0, 0, 0, 0x22, 0, 0, 0xFE, 0, 0, 0, 0, 0x0C,
                                             0, 0, 0, 7,    0, 0, 0, 9,    0, 0x0A, 0, 6, 0xFF, 0xFF, 0, 5,
                                             0, 0, 0, 6,    0, 0, 0, 0,    0, 0, 0, 0};
        EXPECT_EQ(header, golden);
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + 176, m.begin() + 182), std::vector<uint8_t>(extra, extra + 6));
    }
    TarvikRun sim;
    ASSERT_TRUE(sim.start(vql_host("{}")));
    SpDevice sp(sim);
    zub_syscall_parms p{};
    p.syscall_id = 0x9250;
    auto r = new_results();
    EXPECT_EQ(zubtv_zelmOsSysCall(sp.dev.get(), &p, r.get(), nullptr), -1) << "no carrier for other ids";
    p.syscall_id = 0x0145;
    EXPECT_EQ(zubtv_zelmOsSysCall(sp.dev.get(), &p, r.get(), nullptr), 0);
    auto rx = sim.received();
    const std::vector<uint8_t> &m = rx[rx.size() - 2];
    EXPECT_EQ(be32(m, 8), 10u);
    EXPECT_EQ(be32(m, 132 + 4), 0xFFFFu) << "0x0145 goes to director 0xFFFF";
    EXPECT_EQ(be32(m, 132 + 12), 0u);
}

} // namespace
