// The device-masking image write through the real engine to the simulated
// array, in process on the virtual clock: busy answers (status 0x0B) are
// sent again one second apart until the array accepts.
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array.h"
#include "zub/zub_sactv.h"
#include "zub/zub_syscall.h"

namespace {

using namespace cmdtest;
using simcore::F6Reply;
using simcore::F6Request;

struct Array {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    SimGatekeeper gk{"/dev/rdsk/c8t0d0s2", array, zelm_array("000187900813", 0x5874, 0x20110318),
                     zelm_device(0, 5760, 3)};
    DevicePtr &dev = gk.dev;

    std::vector<F6Request> sent(uint16_t code) const
    {
        std::vector<F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == code)
                out.push_back(rq);
        return out;
    }
};

// The array answers busy `busy` times, then accepts.
void answer_busy(Array &a, int busy)
{
    auto left = std::make_shared<int>(busy);
    a.array->on(0x8195, 1, [left](const F6Request &) {
        F6Reply rp;
        if (*left != 0) {
            --*left;
            rp.status = 0x0B;
        }
        return rp;
    });
}

std::vector<uint8_t> image_2048()
{
    std::vector<uint8_t> img(2048);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint8_t>(i * 3 + 1);
    const uint16_t a = 0x1234, b = 0xABCD;
    std::memcpy(img.data() + 1792, &a, 2);
    std::memcpy(img.data() + 1794, &b, 2);
    return img;
}

TEST(VcmOnTheArray, BusyTwiceThenAcceptedTakesThreeSendsTwoSecondsApart)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        answer_busy(a, 2);
        const std::vector<uint8_t> img = image_2048();
        auto r = new_results();
        zub_syscall_parms p{};
        const int64_t t0 = plat_clock_monotonic_ns();
        EXPECT_EQ(ASCvcmwrite_1(a.dev.get(), &p, img.data(), r.get()), 0);
        EXPECT_EQ((plat_clock_monotonic_ns() - t0) / 1000000000, 2);
        const auto rq = a.sent(0x8195);
        ASSERT_EQ(rq.size(), 3u);
        for (const auto &q : rq) {
            EXPECT_EQ(q.sub_command, 1);
            ASSERT_EQ(q.body.size(), 2048u);
            EXPECT_EQ(q.body[1792], 0x12);
            EXPECT_EQ(q.body[1793], 0x34);
            EXPECT_EQ(q.body[1794], 0xAB);
            EXPECT_EQ(q.body[1795], 0xCD);
            EXPECT_EQ(q.body[0], img[0]);
            EXPECT_EQ(q.body[2047], img[2047]);
        }
        plat_vclock_remove();
    });
}

TEST(VcmOnTheArray, AnArrayBusyThroughoutGetsFiveResendsAndTheStatusIsReported)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        answer_busy(a, 100);
        const std::vector<uint8_t> img = image_2048();
        auto r = new_results();
        zub_syscall_parms p{};
        const int64_t t0 = plat_clock_monotonic_ns();
        EXPECT_LT(ASCvcmwrite_1(a.dev.get(), &p, img.data(), r.get()), 0);
        EXPECT_EQ(r->order17_return_code, 0x0B);
        EXPECT_EQ((plat_clock_monotonic_ns() - t0) / 1000000000, 5);
        EXPECT_EQ(a.sent(0x8195).size(), 6u);
        plat_vclock_remove();
    });
}

} // namespace
