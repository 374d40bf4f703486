// The system queries through the real engine and the format-6 transport
// against the simulated array's system state, on an in-process gatekeeper
// and the virtual clock. Dates and epochs are typed by hand (the clock's
// second checked against python3's datetime).
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_system.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

constexpr int64_t kNow = 1798366830; // 2026-12-27 10:20:30 UTC

struct SysHost {
    SysHost(uint16_t level, const simcore::ArraySystem &sys) : array(std::make_shared<simcore::SimArray>())
    {
        init_library();
        simcore::load_system(*array, sys);
        simcore::ZelmArray za;
        za.serial = sys.serial;
        za.ucode_level = level;
        za.ucode_date = 0x20110318;
        simcore::ZelmDevice zd;
        zd.devnum = 0xF0;
        zd.blocks = 5760;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        unit = std::make_shared<simcore::SimDevice>(std::move(data), array);
        if (plat_attach_device(path, simcore::SimDevice::plat_fn, unit.get()) != 0)
            ADD_FAILURE() << "attach";
        dev = new_device(path, 0);
        EXPECT_EQ(ZUB_open_device(dev.get(), nullptr), 0);
        EXPECT_EQ(ZUB_decode_vendor_data(dev.get(), nullptr), 0);
    }
    ~SysHost()
    {
        ZUB_close_device(dev.get(), nullptr);
        plat_detach_device(path);
    }
    const char *path = "/dev/rdsk/c9t0d0s2";
    std::shared_ptr<simcore::SimArray> array;
    std::shared_ptr<simcore::SimDevice> unit;
    DevicePtr dev;
};

simcore::ArraySystem system_of(size_t directors)
{
    simcore::ArraySystem s;
    s.serial = "000187900777";
    s.model = 0x700;
    for (size_t i = 0; i < directors; ++i) {
        simcore::ArraySystem::Director d;
        d.number = static_cast<uint16_t>(i + 1);
        d.code_level = 0x5874;
        s.directors.push_back(d);
    }
    return s;
}

TEST(SystemQueriesOnTheArray, DirectorMaximumAtTheLevelGate)
{
    struct Case {
        uint16_t level;
        size_t directors;
        int rc;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // This level allows 64 directors at every microcode level.
        {0x5873, 64, 0}, {0x5873, 65, -201}, {0x5874, 64, 0}, {0x5874, 65, -201}};
#else
        {0x5873, 64, 0}, {0x5873, 65, -201}, {0x5874, 128, 0}, {0x5874, 129, -201}};
#endif
    for (const auto &c : cases) {
        IN_CHILD([&c] {
            SysHost h(c.level, system_of(c.directors));
            zub_syscall_parms p{};
            auto r = new_results();
            EXPECT_EQ(PSCsyscodes_2(h.dev.get(), &p, r.get(), 0), c.rc) << c.level << "/" << c.directors;
            if (c.rc == 0) {
                EXPECT_EQ(r->number_of_records, c.directors);
                const size_t last = c.directors - 1;
                EXPECT_EQ(h16(r->data + 200 * last + 2), c.directors);
                EXPECT_EQ(h32(r->data + 200 * last + 4), 0x5874u);
            }
        });
    }
}

TEST(SystemQueriesOnTheArray, ArrayClockAndDateOnTheVirtualClock)
{
    IN_CHILD([] {
        plat_vclock_install(kNow * 1000000000LL);
        simcore::ArraySystem s = system_of(3);
        s.clock_skew = 90; // the array reads 2026-12-27 10:22:00
        SysHost h(0x5874, s);
        h.dev->zelm_model = 0x700;
        h.dev->time_offset = 0;
        unsigned char buffer[96];
        T_ZUB_DIRMODE_BUF buf{sizeof buffer, buffer, 0, 0};
        T_ZUB_DIRMODE_ANSWER answer{};
        EXPECT_EQ(PSCldirmode(h.dev.get(), &buf, &answer, nullptr), 0);
        EXPECT_EQ(ZUB_dirmode_answer_u32(&answer, ZUB_DIRMODE_ANS_COUNT), 3u);
        const unsigned char date[6] = {0x26, 0x12, 0x27, 0x10, 0x22, 0x00};
        EXPECT_EQ(std::memcmp(buffer + 9, date, 6), 0);
        EXPECT_EQ(h32(buffer + 16), static_cast<uint32_t>((kNow + 90 - 1072915200) * 2));
        EXPECT_EQ(h.dev->time_offset, 90);

        // A remote route estimates the model from that date and the timer:
        // m = 684, d = 20814 + 27, e = 1800699720 - 725451720 + 31549824 =
        // 1106797824, model 0x700 again whatever the device record says.
        h.dev->time_offset = 0;
        h.dev->zelm_model = 0x300;
        T_ZUB_ROUTE_INFO route{};
        route.b[ZUB_ROUTE_GROUP] = 1;
        EXPECT_EQ(PSCldirmode(h.dev.get(), &buf, &answer, &route), 0);
        EXPECT_EQ(h.dev->time_offset, 90);

        // A buffer above the data area receives the records as an external buffer.
        std::vector<unsigned char> large(65025, 0);
        T_ZUB_DIRMODE_BUF big{65025, large.data(), 0, 0};
        EXPECT_EQ(PSCldirmode(h.dev.get(), &big, &answer, nullptr), 0);
        EXPECT_EQ(ZUB_dirmode_answer_u32(&answer, ZUB_DIRMODE_ANS_COUNT), 3u);
        EXPECT_EQ(large[64], 3); // director 3's record
        EXPECT_EQ(h32(large.data() + 64 + 16), static_cast<uint32_t>((kNow + 90 - 1072915200) * 2));
        plat_vclock_remove();
    });
}

TEST(SystemQueriesOnTheArray, QuickConfigurationAndFixTableOverTheWire)
{
    IN_CHILD([] {
        simcore::ArraySystem s = system_of(1);
        for (uint32_t i = 0; i < 200; ++i)
            s.quick.push_back({static_cast<uint8_t>(i), i * 3, i * 5});
        // The earlier reply block takes no table of 4100 entries in one
        // transfer: there the array holds fewer fixes than the cap.
        const uint32_t fixes = by_level(5000u, 4000u), want = by_level(4100u, 4000u);
        for (uint32_t i = 0; i < fixes; ++i)
            s.fixes.push_back({0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 1, 2, 3, 4});
        SysHost h(0x5874, s);
        zub_syscall_parms p{};
        auto r = new_results();
        EXPECT_EQ(PSCquickcnfg(h.dev.get(), &p, r.get()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data), 12), "000187900777");
        EXPECT_EQ(r->data[16 + 16 * 128], 128);
        EXPECT_EQ(h32(r->data + 16 + 16 * 128 + 8), 384u);
        EXPECT_EQ(h32(r->data + 16 + 16 * 128 + 12), 640u);
        for (size_t off = 16 + 16 * 129; off < ZUB_QUICKCNFG_HOST_SIZE; ++off)
            ASSERT_EQ(r->data[off], 0) << off;

        std::memset(&p, 0, sizeof p);
        auto table = std::make_unique<syren_table>();
        const int rc = PSCsyrentble(h.dev.get(), nullptr, &p, table.get(), 0);
        EXPECT_TRUE(rc == 0 || rc == -8) << rc;
        EXPECT_EQ(table->num_recs, want);
        EXPECT_EQ(table->rec_len, 8);
        EXPECT_EQ(table->entries[want - 1][2], (want - 1) >> 8);
        EXPECT_EQ(table->entries[want - 1][3], (want - 1) & 0xFF);
        EXPECT_EQ(table->hdr_word1, 1);
        EXPECT_EQ(table->hdr_word2, 8);
    });
}

} // namespace
