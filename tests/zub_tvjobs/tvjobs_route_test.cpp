// tvjobs_route_test.cpp - service-processor sessions and services run as
// jobs through a gatekeeper of the simulated array, on the virtual clock:
// one tarviksim serves both the emulated host (its gatekeepers carry the
// jobs) and the TCP socket, so what a job does is seen over TCP. Covers
// the client create in its three block sizes, a first-revision service
// with its status and result, the third-revision pair, the client remove,
// and a failing job: the listed code's event, the abort by token, the
// failed create.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "ready_child.h"
#include "tv_sim.h"
#include "zub/zub_vendor.h"

namespace {

using namespace tvtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c3t5006048452A5B8CDd0s2";

std::string host_text(const std::string &jobs, const std::string &ucode = "5874")
{
    return R"({"host": {"nodename": "tvjobhost"},
  "arrays": [{"name": "A", "serial": "000187900123", "ucode_level": ")" +
           ucode + R"(", "ucode_date": "20110318", "model": "700",
              "tables": {"devices": ["1A"]},
              "sp": {"srvr_ver": "0x720", "jobs": )" +
           jobs + R"(}}],
  "devices": [{"name": "A-gk0", "type": "zelm", "array": "A", "devnum": "0F0", "gatekeeper": true,
               "director": 7, "port": 0, "blocks": 5760, "paths": [")" +
           kGatekeeper + R"("]}]})";
}

// tarviksim serving array A over TCP and, under <dir>/root, the host's
// gatekeepers; the platform layer pointed at that root while it lives.
class Peer {
public:
    explicit Peer(const std::string &text) : dir_("tvjobs")
    {
        inqsupport::init_library();
        const std::string host = dir_.path() + "/host.json";
        std::ofstream(host) << text;
        log_ = dir_.path() + "/tv.log";
        std::string line;
        pid_ = support::start_until_ready(TARVIKSIM_PATH,
                                          {"--host", host, "--array", "A", "--log", log_, "--root", dir_.path() + "/root"},
                                          "tarviksim: ready pid=", &line);
        const std::string ready = "tarviksim: ready pid=" + std::to_string(pid_) + " port=";
        if (pid_ > 0 && line.compare(0, ready.size(), ready) == 0)
            port_ = std::atoi(line.c_str() + ready.size());
        if (port_ > 0)
            root_.reset(new inqsupport::HostRoot(dir_.path() + "/root"));
    }
    ~Peer()
    {
        root_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return port_ > 0; }
    int port() const { return port_; }

    std::vector<std::string> lines_with(const std::string &text) const
    {
        std::vector<std::string> out;
        std::istringstream in(inqsupport::read_file(log_));
        for (std::string l; std::getline(in, l);)
            if (l.find(text) != std::string::npos)
                out.push_back(l);
        return out;
    }

private:
    inqsupport::TempDir dir_;
    std::unique_ptr<inqsupport::HostRoot> root_;
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The gatekeeper opened and its array's identity read.
struct Gatekeeper {
    DevicePtr dev = sp_device(0);
    int rc = -1;
    Gatekeeper()
    {
        std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", kGatekeeper);
        dev->connection_type = ZUB_CONN_HOST;
        rc = ZUB_open_device(dev.get(), nullptr);
        if (rc == 0)
            rc = ZUB_decode_vendor_data(dev.get(), nullptr);
    }
    ~Gatekeeper()
    {
        if (rc == 0)
            ZUB_close_device(dev.get(), nullptr);
    }
};

class TvJobRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat_vclock_install(0);
        ::unsetenv("ZELAPI_ERR_ON_FAILURE_CODES");
    }
    void TearDown() override
    {
        ::unsetenv("ZELAPI_ERR_ON_FAILURE_CODES");
        plat_vclock_remove();
    }
    static int64_t now_ms() { return plat_clock_monotonic_ns() / 1000000; }
};

unsigned char pattern(size_t i) { return static_cast<unsigned char>((i * 7 + 3) & 0xFF); }

std::vector<unsigned char> pattern_request(uint32_t n)
{
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0, 0, 0};
}

// A first-revision service 9 over the device; Tarvik's status, or ~0 when
// the call failed.
uint32_t submit9(T_ZUB_DEVICE *dev, tarvik_client *c, uint32_t n, uint32_t *handle)
{
    std::vector<unsigned char> parms = pattern_request(n);
    uint32_t st = ~0u;
    T_TV_DOSERV_PARMS ds{9, static_cast<uint32_t>(parms.size()), parms.data(), 100, 0, handle, &st};
    return zubtv_DoTarvikService(dev, &ds, nullptr, c) == 0 ? st : ~0u;
}

TEST_F(TvJobRoute, ClientCreateInEachBlockSize)
{
    // The request word follows the array's level when the client has a user
    // name: 11 (176-byte block) above 5874, 6 (128) above 5771 (5874 itself), else 1 (80).
    struct Case {
        const char *ucode;
        const char *user;
        const char *len;
        // The earlier level sends the 80-byte block whatever the level.
    } cases[] = {{"5876", "admin", ZUB_EARLIER_LEVEL ? "len=80" : "len=176"},
                 {"5874", "admin", ZUB_EARLIER_LEVEL ? "len=80" : "len=128"},
                 {"5876", "", "len=80"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.ucode) + " " + k.len);
        Peer peer(host_text(R"({"running_polls": 2})", k.ucode));
        ASSERT_TRUE(peer.ok()) << "tarviksim did not start";
        Gatekeeper gk;
        ASSERT_EQ(gk.rc, 0);
        tarvik_client c = client_named("API_JOB", k.user);
        const int64_t t0 = now_ms();
        ASSERT_EQ(zelmCreateClient(gk.dev.get(), nullptr, &c), 0);
        // Two running polls: two 50 ms waits (at the earlier level 350 ms
        // before the first poll and two waits of 250 ms).
        EXPECT_EQ(now_ms() - t0, ZUB_EARLIER_LEVEL ? 850 : 100);
        EXPECT_NE(c.client_id, 0u);
        EXPECT_EQ(c.tv_status, 0u);
        EXPECT_EQ(c.srvr_ver, 0x720u);
        const auto submits = peer.lines_with("job submit create");
        ASSERT_EQ(submits.size(), 1u);
        EXPECT_NE(submits[0].find(k.len), std::string::npos) << submits[0];
        EXPECT_EQ(peer.lines_with(" running").size(), 2u);
        EXPECT_EQ(peer.lines_with("session " + std::to_string(c.client_id) + " ").size(), 1u);
    }
}

TEST_F(TvJobRoute, FirstRevisionFlowSeenOverTcp)
{
    Peer peer(host_text(R"({"running_polls": 1})"));
    ASSERT_TRUE(peer.ok()) << "tarviksim did not start";
    Gatekeeper gk;
    ASSERT_EQ(gk.rc, 0);
    tarvik_client c = client_named("API_JOB");
    ASSERT_EQ(zelmCreateClient(gk.dev.get(), nullptr, &c), 0);
    ASSERT_NE(c.client_id, 0u);

    // The session the job made answers on the socket too.
    DevicePtr sp = sp_device(peer.port());
    uint32_t tcp_handle = 0;
    EXPECT_EQ(submit9(sp.get(), &c, 8, &tcp_handle), 0u);
    EXPECT_NE(tcp_handle, 0u);

    uint32_t handle = 0;
    ASSERT_EQ(submit9(gk.dev.get(), &c, 300, &handle), 0u);
    ASSERT_NE(handle, 0u);
    EXPECT_NE(handle, tcp_handle);

    std::vector<unsigned char> buf(512, 0xEE);
    uint32_t specific = 9, len = 0, st = 9;
    T_TV_DATA_FORMAT fmt = 9;
    T_TV_SERVSTATUS ss{handle, &specific, static_cast<uint32_t>(buf.size()), buf.data(), &len, &st, &fmt, 9};
    const int64_t t0 = now_ms();
    ASSERT_EQ(zubtv_GetTarvikServiceStatus(gk.dev.get(), &ss, nullptr, &c), 0);
    // 350 ms before the first poll, one running poll, one 250 ms wait.
    EXPECT_EQ(now_ms() - t0, 600);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(specific, 0u);
    EXPECT_EQ(len, 300u);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(buf[i], pattern(i)) << i;
    EXPECT_EQ(buf[300], 0xEE);

    // A status result one byte longer than the buffer is not copied.
    std::vector<unsigned char> small(299, 0xEE);
    T_TV_SERVSTATUS s2{handle, &specific, static_cast<uint32_t>(small.size()), small.data(), &len, &st, &fmt, 9};
    zubtv_GetTarvikServiceStatus(gk.dev.get(), &s2, nullptr, &c);
    EXPECT_EQ(small[0], 0xEE);

    ASSERT_EQ(zelmRemoveClient(gk.dev.get(), nullptr, &c), 0);
    EXPECT_EQ(peer.lines_with("job submit remove").size(), 1u);
    // Removed by the job, the session is gone from the socket's view too.
    tarvik_client gone = c;
    uint32_t h2 = 0;
    EXPECT_NE(submit9(sp.get(), &gone, 8, &h2), 0u);
    EXPECT_TRUE(peer.lines_with("job abort").empty());
}

TEST_F(TvJobRoute, ThirdRevisionPair)
{
    Peer peer(host_text(R"({"running_polls": 3})"));
    ASSERT_TRUE(peer.ok()) << "tarviksim did not start";
    Gatekeeper gk;
    ASSERT_EQ(gk.rc, 0);
    tarvik_client c = client_named("API_JOB");
    ASSERT_EQ(zelmCreateClient(gk.dev.get(), nullptr, &c), 0);

    const std::vector<unsigned char> parms = pattern_request(40000);
    std::vector<unsigned char> immediate(64, 0xEE);
    T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, static_cast<uint32_t>(parms.size()), 64,
                              const_cast<unsigned char *>(parms.data())};
    T_TV_SERVSTATUS_REV3 s3{};
    s3.result_buff_p = immediate.data();
    T_TV_SYSCALL_ROUTE route{};
    ASSERT_EQ(zubtv_DoTarvikServiceRev3(gk.dev.get(), &d3, &s3, &c, route), 0);
    EXPECT_EQ(s3.data_length, 64u);
    EXPECT_EQ(s3.optional_status[0].length, 40000u);
    for (size_t i = 0; i < immediate.size(); ++i)
        ASSERT_EQ(immediate[i], pattern(i)) << i;

    std::vector<unsigned char> out(40000, 0);
    T_TV_SERVSTATUS_REV3_PARMS sp{s3.word1, 0, 0, 40000, 0};
    T_TV_SERVSTATUS_REV3 st{};
    st.result_buff_p = out.data();
    ASSERT_EQ(zubtv_GetTarvikServiceSttsRev3(gk.dev.get(), &sp, &st, &c, route), 0);
    EXPECT_EQ(st.data_length, 40000u);
    EXPECT_EQ(st.word3, s3.word1);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], pattern(i)) << i;
    EXPECT_EQ(peer.lines_with("job submit doserv3").size(), 1u);
    EXPECT_EQ(peer.lines_with("job submit status3").size(), 2u) << "two pieces";
    EXPECT_EQ(peer.lines_with(" done status3").size(), 2u);
}

TEST_F(TvJobRoute, FailedCreateJob)
{
    // The token has bit 31 set: the polls carry the upper half widened with
    // its sign, the abort without.
    struct Case {
        const char *fault;
        bool event;
    } cases[] = {
        {R"({"job": "create", "code": "0x40"})", true},
        {R"({"job": "create", "code": "0x41"})", true},
        {R"({"job": "create", "code": "0x42"})", false},
        {R"({"job": "create", "code": "0x40", "format6": false})", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.fault);
        Peer peer(host_text(std::string(R"({"running_polls": 1, "first_token": "0x80020003", "faults": [)") +
                            k.fault + "]}"));
        ASSERT_TRUE(peer.ok()) << "tarviksim did not start";
        Gatekeeper gk;
        ASSERT_EQ(gk.rc, 0);
        EnvVar codes("ZELAPI_ERR_ON_FAILURE_CODES", "40, 0x41");
        zub_syscall_parms p{};
        p.okay_for_170_abort = 1;
        tarvik_client c = client_named("API_JOB");
        EXPECT_NE(zelmCreateClient(gk.dev.get(), &p, &c), 0);
        EXPECT_EQ(c.client_id, 0u);
        EXPECT_TRUE(peer.lines_with("session ").empty()) << "a failed job makes no session";
        const auto polls = peer.lines_with("job poll start=0xffff8002 count=0x00000003");
        EXPECT_EQ(polls.size(), 2u);
        const auto events = peer.lines_with("job event specific=0x0000f012");
        EXPECT_EQ(events.size(), k.event ? 1u : 0u);
        const auto aborts = peer.lines_with("job abort start=0x00008002 count=0x00000003 create");
        EXPECT_EQ(aborts.size(), 1u);
    }
}

TEST_F(TvJobRoute, AbortOnlyWhenPermittedAndRefusedSubmit)
{
    struct Case {
        const char *fault;
        unsigned char okay;
        size_t polls, aborts;
    } cases[] = {
        {R"({"job": "create", "code": "0x40"})", 0, 2, 0},
        {R"({"job": "create", "code": "0x8C", "submit": true})", 1, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.fault);
        Peer peer(host_text(std::string(R"({"running_polls": 1, "faults": [)") + k.fault + "]}"));
        ASSERT_TRUE(peer.ok()) << "tarviksim did not start";
        Gatekeeper gk;
        ASSERT_EQ(gk.rc, 0);
        zub_syscall_parms p{};
        p.okay_for_170_abort = k.okay;
        tarvik_client c = client_named("API_JOB");
        EXPECT_NE(zelmCreateClient(gk.dev.get(), &p, &c), 0);
        EXPECT_EQ(c.client_id, 0u);
        EXPECT_EQ(peer.lines_with("job poll").size(), k.polls);
        EXPECT_EQ(peer.lines_with("job abort").size(), k.aborts);
        EXPECT_TRUE(peer.lines_with("job event").empty());
    }
}

} // namespace

namespace {

TEST_F(TvJobRoute, FailedServiceJobFailsTheCall)
{
    // The second job (the first after the create) fails in each kind.
    for (const char *job : {"doserv", "status", "doserv3"}) {
        SCOPED_TRACE(job);
        Peer peer(host_text(std::string(R"({"running_polls": 0, "faults": [{"job": ")") + job +
                            R"(", "code": "0x40"}]})"));
        ASSERT_TRUE(peer.ok()) << "tarviksim did not start";
        Gatekeeper gk;
        ASSERT_EQ(gk.rc, 0);
        tarvik_client c = client_named("API_JOB");
        ASSERT_EQ(zelmCreateClient(gk.dev.get(), nullptr, &c), 0);
        const std::vector<unsigned char> parms = pattern_request(16);
        if (std::string(job) == "doserv3") {
            T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, static_cast<uint32_t>(parms.size()), 0,
                                      const_cast<unsigned char *>(parms.data())};
            T_TV_SERVSTATUS_REV3 s3{};
            EXPECT_NE(zubtv_DoTarvikServiceRev3(gk.dev.get(), &d3, &s3, &c, T_TV_SYSCALL_ROUTE{}), 0);
            continue;
        }
        uint32_t handle = 0;
        const uint32_t st = submit9(gk.dev.get(), &c, 16, &handle);
        if (std::string(job) == "doserv") {
            EXPECT_EQ(st, ~0u) << "the call fails";
            continue;
        }
        ASSERT_EQ(st, 0u);
        std::vector<unsigned char> buf(64, 0xEE);
        uint32_t specific = 0, len = 0, tv = 0;
        T_TV_DATA_FORMAT fmt = 0;
        T_TV_SERVSTATUS ss{handle, &specific, static_cast<uint32_t>(buf.size()), buf.data(), &len, &tv, &fmt, 9};
        EXPECT_NE(zubtv_GetTarvikServiceStatus(gk.dev.get(), &ss, nullptr, &c), 0);
        EXPECT_EQ(buf[0], 0xEE);
    }
}

} // namespace
