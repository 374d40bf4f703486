// Tiering, QoS and quota commands through hostsim: the simulated array's
// record rows come back in host order, and the array's tiering-lock
// refusals are retried by the engine every half second on the virtual
// clock until they stop or the polling time limit is passed.
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_sactv.h"
#include "zub/zub_vendor.h"

#if !ZUB_EARLIER_LEVEL // The tiering commands exist at the current level only.

namespace {

using namespace cmdtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c2t0d0s2"; // device 000 of array A
constexpr int64_t kSecond = 1000000000LL;

class TierHost : public ::testing::Test {
protected:
    // Serves arraycmd.json with these injections added to array A.
    void serve(const nlohmann::json &injections)
    {
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        (void)injections;
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        std::ifstream in(ARRAYCMD_HOST);
        nlohmann::json host = nlohmann::json::parse(in);
        if (!injections.empty())
            host["arrays"][0]["injections"] = injections;
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {hs_.write("host.json", host.dump())})) << "hostsim did not start";
        init_library();
        dev_ = open_gatekeeper(kGatekeeper);
        ASSERT_FALSE(HasFailure());
        opened_ = true;
        std::memset(&p_, 0, sizeof p_);
        p_.disable_host_dev_lock_f = 1;
        r_ = new_results();
        plat_vclock_install(0);
#endif
    }
    void TearDown() override
    {
        plat_vclock_remove();
        if (opened_)
            ZUB_close_device(dev_.get(), nullptr);
        hs_.stop();
    }
    static size_t count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    support::HostsimRun hs_{"zubtier-hs-"};
    DevicePtr dev_;
    bool opened_ = false;
    zub_syscall_parms p_{};
    std::unique_ptr<zub_syscall_results> r_;
};

TEST_F(TierHost, ArrayRecordRowsArriveInHostOrder)
{
    serve(nlohmann::json::array());
    if (IsSkipped())
        return;
    // The rows of arraycmd.json, read through the reply's record layout.
    EXPECT_EQ(PSCzelkirn_9263_20(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(fakeengine::h16(r_->data + 0), 0x0001);
    EXPECT_EQ(fakeengine::h16(r_->data + 2), 0x0002);
    EXPECT_EQ(r_->data[4], 0x03);
    EXPECT_EQ(fakeengine::h16(r_->data + 8), 0x0111);
    EXPECT_EQ(fakeengine::h16(r_->data + 10), 0x0112);

    std::memset(&p_, 0, sizeof p_);
    p_.disable_host_dev_lock_f = 1;
    EXPECT_EQ(PSCzelkirn_9263_48(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(fakeengine::h16(r_->data + 4), 0x0023);

    std::memset(&p_, 0, sizeof p_);
    p_.disable_host_dev_lock_f = 1;
    EXPECT_EQ(PSCqosdevprior_9230_02(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(fakeengine::h32(r_->data + 8), 0x0Bu);
    EXPECT_EQ(fakeengine::h16(r_->data + 12), 0x0003);
    EXPECT_EQ(fakeengine::h16(r_->data + 14), 0x0004);

    std::memset(&p_, 0, sizeof p_);
    p_.disable_host_dev_lock_f = 1;
    EXPECT_EQ(PSCperfquota_9272_01(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(fakeengine::h32(r_->data + 0), 1u);
    EXPECT_EQ(fakeengine::h32(r_->data + 4), 2u);

    std::memset(&p_, 0, sizeof p_);
    p_.disable_host_dev_lock_f = 1;
    EXPECT_EQ(ASCcpsetctrls_9238_81(dev_.get(), &p_, r_.get()), 0);
}

TEST_F(TierHost, LockRefusalsAreSentAgainEveryHalfSecondUntilTheyStop)
{
    serve(R"([{"kind": "status", "value": 6, "count": 4, "syscall_id": "9263"}])"_json);
    if (IsSkipped())
        return;
    const int64_t t0 = plat_clock_monotonic_ns();
    std::string text;
    int rc;
    {
        Capture cap(ZUB_DBG_ALL);
        rc = PSCzelkirn_9263_20(dev_.get(), &p_, r_.get(), 0);
        text = cap.text();
    }
    const int64_t spent = plat_clock_monotonic_ns() - t0;
    EXPECT_EQ(rc, 0) << text;
    // Four refusals: five sends, at 0, 0.5, 1.0, 1.5 and 2.0 s.
    EXPECT_EQ(count(text, "Retry 9263_20 on order17 rc = SYSCR_9263_KIRN_LOCK_FAILED (0x6)"), 4u) << text;
    EXPECT_GE(spent, 2 * kSecond);
    EXPECT_LT(spent, 2 * kSecond + kSecond / 2);
    ASSERT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(fakeengine::h16(r_->data + 2), 0x0002);
}

TEST_F(TierHost, RefusalsPastThePollingLimitEndWithItsTraceAndTheArraysStatus)
{
    serve(R"([{"kind": "status", "value": 6, "count": -1, "syscall_id": "9263"}])"_json);
    if (IsSkipped())
        return;
    bytes block(8, 0);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 8;
    // A limit of 60 s: the engine's cap of 250 exchanges (125 s of half
    // seconds) would end a run against the 180 s default first.
    p_.system_busy_max_retries = 60;
    const int64_t t0 = plat_clock_monotonic_ns();
    std::string text;
    int rc;
    {
        Capture cap(ZUB_DBG_ALL);
        rc = ASCzelkirn_9263_A1(dev_.get(), &p_, r_.get(), 0);
        text = cap.text();
    }
    const int64_t spent = plat_clock_monotonic_ns() - t0;
    EXPECT_LT(rc, 0);
    EXPECT_TRUE(has(text, "Reached polling time limit for SYSCR_9263_KIRN_LOCK_FAILED (60 secs)")) << text;
    EXPECT_TRUE(has(text, "ASCzelkirn_9263_A1 call to syscall_9200_tm failed with rc = ")) << text;
    EXPECT_EQ(r_->order17_return_code, 0x06);
    EXPECT_GT(spent, 60 * kSecond);
    EXPECT_LE(spent, 61 * kSecond);
}

TEST_F(TierHost, HeaderLockRefusalsOfC3AreRetriedToo)
{
    serve(R"([{"kind": "status", "value": 147, "detail": 6, "count": 2, "syscall_id": "9263"}])"_json);
    if (IsSkipped())
        return;
    bytes block(832, 0);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 832;
    p_.entry_count = 1;
    const int64_t t0 = plat_clock_monotonic_ns();
    std::string text;
    int rc;
    {
        Capture cap(ZUB_DBG_ALL);
        rc = ASCzelkirn_9263_C3(dev_.get(), &p_, r_.get(), 0);
        text = cap.text();
    }
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(count(text, "Retry 9263_C3 on order17 rc=0x93 and SYSCR_9263_C3_HDR_LOCK_FAILED (0x6)"), 2u) << text;
    EXPECT_GE(plat_clock_monotonic_ns() - t0, kSecond);
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
