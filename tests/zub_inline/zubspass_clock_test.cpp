// The array clock in host terms (epochs against date(1), the offset learnt
// once and cached), installed fixes, serial numbers from the system
// record and from the inquiry, and the gatekeeper comparison.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

#include <gtest/gtest.h>

#include "inline_test_util.h"
#include "oracle.h"
#include "simcore/sim_array_system.h"
#include "zub/zub_memcache.h"
#include "zub/zub_spass.h"
#include "zub_capture.h"

namespace {

using namespace inltest;

constexpr uint64_t kAllTraces = 0x0FFFFFFFu;

zub_syscall_parms local_request()
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    return p;
}

TEST(ArrayClock, EpochsOfTheModelsAgainstDate)
{
    if (!inqsupport::have_tool("date"))
        FAIL() << "date(1) is missing (coreutils)";
    IN_CHILD([] {
        setenv("TZ", "UTC", 1);
        tzset();
        init_library();
        // Epoch and time stamp: the host seconds are epoch + half-seconds / 2.
        const struct {
            uint16_t model;
            int64_t epoch;
        } models[] = {{0x300, 725864400},  {0x400, 820472400},   {0x480, 820472400}, {0x500, 915166800},
                      {0x600, 1009861200}, {0x700, 1072915200},  {0x800, 1167609600}};
        for (const auto &m : models) {
            for (uint32_t half : {0u, 1u, 7u, 600000001u}) {
                DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
                dev->zelm_model = m.model;
                zub_syscall_parms p = local_request();
                const int64_t n = m.epoch + half / 2;
                EXPECT_EQ(ZUB_zelmtime_to_hosttime(dev.get(), &p, half), n);
                char text[64] = {};
                ASSERT_NE(ZUB_zelm_ctime(dev.get(), &p, &half, text), nullptr);
                const std::string want =
                    inqsupport::oracle_output("date -u -d @" + std::to_string(n) + " '+%a %b %e %H:%M:%S %Y'");
                EXPECT_EQ(std::string(text), want) << std::hex << m.model << " " << half;
            }
        }
    });
}

TEST(ArrayClock, RemoteLevelsAndUnknownModels)
{
    IN_CHILD([] {
        inqsupport::Capture cap(kAllTraces);
        const struct {
            uint16_t model;
            uint16_t remote; // 0: a local request
            int64_t epoch;
            bool unknown;
        } cases[] = {
            {0x500, 0, 915166800, false},       {0x900, 0, 1167609600, true},
            {0x500, 0x5874, 1167609600, false}, {0x500, 0x5900, 1167609600, true},
            {0x800, 0x53FF, 725864400, false},  {0x800, 0x5400, 820472400, false},
            {0x800, 0x5671, 1009861200, false}, {0x300, 0x5773, 1072915200, false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.model << " " << c.remote);
            DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
            dev->zelm_model = c.model;
            zub_syscall_parms p = local_request();
            if (c.remote != 0) {
                p.remote_syscall_f = 1;
                p.remote_ucode_version = c.remote;
            }
            const size_t before = cap.text().size();
            EXPECT_EQ(ZUB_zelmtime_to_hosttime(dev.get(), &p, 0), c.epoch);
            char want[64];
            std::snprintf(want, sizeof want, "Unknown Zelm Model 0x%04x, assuming Zelm 8", c.model);
            EXPECT_EQ(cap.text().find(want, before) != std::string::npos, c.unknown);
        }
        zub_syscall_parms p = local_request();
        EXPECT_EQ(ZUB_zelmtime_to_hosttime(nullptr, &p, 0), ZUB_NULL_PARMS);
        EXPECT_NE(cap.text().find("rur_device == NULL"), std::string::npos);
    });
}

// A gatekeeper whose array keeps its clock an hour ahead, with three directors.
struct ClockHost {
    explicit ClockHost(const char *path = "/dev/rdsk/c6t0d0s2") : h(0x5874, path)
    {
        simcore::ArraySystem s;
        s.serial = "SYSREC000777";
        s.model = 0x700;
        s.clock_skew = 3600;
        for (uint16_t d = 1; d <= 3; ++d) {
            simcore::ArraySystem::Director dir;
            dir.number = d;
            s.directors.push_back(dir);
        }
        simcore::load_system(*h.array, s);
    }
    size_t clock_queries() const
    {
        size_t n = 0;
        for (const auto &r : h.array->requests())
            n += r.syscall_id == 0x0131;
        return n;
    }
    InlineHost h;
};

TEST(ArrayClock, OffsetLearntOnceAndCached)
{
    IN_CHILD([] {
        VirtualClock clock;
        ClockHost c;
        // The model of the array's devices decides the epoch of its timer.
        c.h.dev()->zelm_model = 0x700;
        time_t t = 0;
        // Three records do not fit the 32-byte buffer: the first gave the offset all the same.
        ASSERT_EQ(ZUB_getZelmTime(c.h.dev(), nullptr, &t, nullptr), 0);
        EXPECT_EQ(c.h.dev()->time_offset, 3600);
        EXPECT_EQ(t, plat_time() + 3600);
        EXPECT_EQ(c.clock_queries(), 1u);
        // Known offset: no command.
        ASSERT_EQ(ZUB_getZelmTime(c.h.dev(), nullptr, &t, nullptr), 0);
        EXPECT_EQ(c.clock_queries(), 1u);
        int32_t cached = 0;
        const std::string key = std::string("TIMEOFFSET_") + c.h.dev()->zelm_serial_;
        ASSERT_EQ(ZUB_MemCacheGet(key.c_str(), 300, sizeof cached, &cached, nullptr), 0);
        EXPECT_EQ(cached, 3600);
        // Another record of the same array finds it in the cache ...
        c.h.dev()->time_offset = 0;
        ASSERT_EQ(ZUB_getZelmTime(c.h.dev(), nullptr, &t, nullptr), 0);
        EXPECT_EQ(c.h.dev()->time_offset, 3600);
        EXPECT_EQ(c.clock_queries(), 1u);
        // ... for 300 s.
        plat_vclock_advance(301LL * 1000000000LL);
        c.h.dev()->time_offset = 0;
        ASSERT_EQ(ZUB_getZelmTime(c.h.dev(), nullptr, &t, nullptr), 0);
        EXPECT_EQ(c.clock_queries(), 2u);
        EXPECT_EQ(ZUB_getZelmTime(nullptr, nullptr, &t, nullptr), ZUB_NULL_PARMS);
    });
}

TEST(ArrayClock, FailedQueryLeavesTheHostTime)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(0x5874); // an array that does not know 0x0131
        time_t t = 0;
        const int rc = ZUB_getZelmTime(h.dev(), nullptr, &t, nullptr);
        EXPECT_LT(rc, 0);
        EXPECT_EQ(t, plat_time());
        EXPECT_EQ(h.dev()->time_offset, 0);
    });
}

// Installed-fix tables through the frame's engine seam.
TEST(InstalledFixes, TwoReadsAndTheGrownBuffer)
{
    const struct {
        uint32_t fixes;
        int asked;
        int rc;
        int32_t state;
        uint32_t second_count;
    } cases[] = {
        {3, 0x123, 0, 0x43, 3},
        {3, 0x999, -1, -5, 3},
        {5000, 4567, 0, 0x43, 5000}, // above 4100 fixes the buffer grows to 8 bytes each
        {5000, 64, 0, 0x40, 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        IN_CHILD([&] {
            init_library();
            DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
            fakeengine::EngineProbe probe;
            std::vector<fakeengine::bytes> recs;
            for (uint32_t i = 0; i < c.fixes; ++i) {
                const uint32_t number = c.fixes == 3 ? 0x121 + i : i + 1;
                fakeengine::bytes b(8, 0);
                b[0] = static_cast<uint8_t>(number >> 16);
                b[1] = static_cast<uint8_t>(number >> 8);
                b[2] = static_cast<uint8_t>(number);
                b[3] = number == 64 ? 0x40 : 0x40 + (number & 3);
                recs.push_back(b);
            }
            probe.answer = [&](int call, zub_syscall_parms *p, zub_syscall_results *r) {
                fakeengine::Reply a;
                a.to_ext = true;
                a.sub_headers[1] = c.fixes;
                if (call > 0)
                    a.recs = recs;
                return fakeengine::EngineProbe::apply(a, p, r);
            };
            int32_t state = -5;
            EXPECT_EQ(ZUB_is_fix_installed(c.asked, &state, dev.get(), nullptr), c.rc);
            EXPECT_EQ(state, c.state);
            ASSERT_EQ(probe.calls.size(), 2u);
            for (const auto &call : probe.calls) {
                EXPECT_EQ(call.p.syscall_id, 0x0151);
                EXPECT_EQ(call.p.use_ext_data_buff_f, 1);
                EXPECT_EQ(call.p.reservation_timeout, 120);
                EXPECT_EQ(call.p.disable_host_dev_lock_f, c.asked == 64 ? 1 : 0);
            }
            EXPECT_EQ(probe.calls[0].p.entry_count, 0u);
            EXPECT_EQ(probe.calls[1].p.entry_count, c.second_count);
        });
    }
}

TEST(InstalledFixes, QueryFailure)
{
    IN_CHILD([] {
        init_library();
        DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2");
        fakeengine::EngineProbe probe;
        probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -16; };
        int32_t state = 0;
        EXPECT_EQ(ZUB_is_fix_installed(1, &state, dev.get(), nullptr), -2);
        EXPECT_EQ(probe.calls.size(), 1u);
    });
}

TEST(SerialNumbers, FromTheSystemRecordAndFromTheInquiry)
{
    IN_CHILD([] {
        VirtualClock clock;
        ClockHost c("/dev/rdsk/c7t0d0s2");
        char serial[17];
        ASSERT_EQ(ZUB_getZelmSerialNumber("/dev/rdsk/c7t0d0s2", serial), 0);
        EXPECT_STREQ(serial, "SYSREC000777    "); // bytes 12-15 of the output were cleared: blanks
        ASSERT_EQ(xZUB_getZelmSerialNumber("/dev/rdsk/c7t0d0s2", serial, 0), 0);
        EXPECT_STREQ(serial, "000187900555    ");
        std::memset(serial, 'x', sizeof serial);
        EXPECT_EQ(ZUB_getZelmSerialNumber("/dev/rdsk/c7t9d9s2", serial), -2);
        EXPECT_EQ(std::string(serial, 16), std::string(16, '\0')); // cleared, nothing read
    });
}

// Device records for the comparison.
struct Gk {
    DevicePtr d = new_device("/dev/rdsk/c1t0d0s2");
    ZEL_INQ_PAGE0 inq{};
    Gk(uint8_t flags108, uint16_t mp, int32_t cap, int32_t bs, uint8_t io)
    {
        inq.data[ZEL_INQ_DEVFLAGS_OFF] = flags108;
        d->inquiry_data = &inq;
        d->mp_relation = mp;
        d->capacity_kb = cap;
        d->block_size = bs;
        d->io_flag = io;
    }
    ~Gk() { d->inquiry_data = nullptr; }
};

TEST(BetterGatekeeper, CriteriaInTheirOrder)
{
    cmdtest::init_library();
    constexpr uint8_t BCV = 0x08, CKD = 0x02;
    constexpr uint16_t PARENT = ZUB_REL_PARENT;
    const struct {
        uint8_t f1;
        uint16_t m1;
        int32_t c1, b1;
        uint8_t i1;
        uint8_t f2;
        uint16_t m2;
        int32_t c2, b2;
        uint8_t i2;
        int want;
        const char *why;
    } cases[] = {
        {0, 0, 100, 512, 0, 0, 0, 100, 512, 0, 0, "equal"},
        {BCV, 0, 100, 512, 0, 0, 0, 100, 512, 0, 1, "first is a BCV"},
        {0, 0, 100, 512, 0, BCV, 0, 100, 512, 0, -1, "second is a BCV"},
        {BCV, 0, 10, 512, 1, 0, 0, 100, 512, 0, 1, "BCV decides before size and I/O"},
        {0, 0, 100, 512, 0, 0, PARENT, 100, 512, 0, 1, "second is the multipath parent"},
        {0, PARENT, 100, 512, 0, 0, 0, 100, 512, 0, -1, "first is the multipath parent"},
        {CKD, 0, 100, 512, 0, 0, 0, 100, 512, 0, 1, "first is CKD"},
        {0, 0, 100, 512, 0, CKD, 0, 100, 512, 0, -1, "second is CKD"},
        {0, 0, 0, 512, 0, 0, 0, 100, 512, 0, 1, "first has no capacity"},
        {0, 0, 100, 0, 0, 0, 0, 100, 512, 0, 1, "first has no block size"},
        {0, 0, 0, 512, 0, 0, 0, 100, 0, 0, -1, "second's zero block size wins over the first's zero capacity"},
        {0, 0, 100, 512, 0, 0, 0, 100, 512, 1, 1, "second has the I/O flag"},
        {0, 0, 100, 512, 1, 0, 0, 100, 512, 0, -1, "first has the I/O flag"},
        {0, 0, 200, 512, 0, 0, 0, 100, 512, 0, 1, "the smaller is better"},
        {0, 0, 100, 512, 0, 0, 0, 200, 512, 0, -1, "the smaller is better"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Gk x(c.f1, c.m1, c.c1, c.b1, c.i1), y(c.f2, c.m2, c.c2, c.b2, c.i2);
        EXPECT_EQ(ZUB_find_better_gate_keeper(x.d.get(), y.d.get(), nullptr), c.want);
    }
}

} // namespace
