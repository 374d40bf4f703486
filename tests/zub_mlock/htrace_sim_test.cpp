// Host trace entries through the real engine against the simulated array
// in process, on the virtual clock: entries written to the audit log come
// back with the host times they were written at, although the array clock
// runs ahead, and the log's status names the oldest and the newest.
#include <cstdlib>
#include <string>
#include <vector>

#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array_audit.h"
#include "simcore/sim_array_system.h"
#include "zub/zub_htrace.h"

namespace {

using namespace cmdtest;

constexpr int64_t kStart = 1700000000; // 2023-11-14 22:13:20 UTC
constexpr int64_t kSkew = 50;          // the array clock is ahead of the host

TEST(HostTraceSim, AuditEntriesComeBackWithTheirHostTimes)
{
    IN_CHILD([] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        plat_vclock_install(kStart * 1000000000LL);
        auto array = std::make_shared<simcore::SimArray>();
        simcore::ArraySystem sys;
        sys.serial = "000187900853";
        sys.model = 0x700;
        sys.clock_skew = kSkew;
        sys.directors = {simcore::ArraySystem::Director{1, 0x5874, 0, 0, {}}};
        simcore::load_system(*array, sys);
        auto log = simcore::load_audit_log(*array, 0x700, kSkew);
        {
            SimGatekeeper gk("/dev/rdsk/c9t0d0s2", array, zelm_array("000187900853", 0x5874, 0x20110318),
                             zelm_device(0, 5760, 1));
            T_ZUB_DEVICE *dev = gk.dev.get();
            ASSERT_EQ(dev->zelm_model, 0x700);
            for (int i = 0; i < 3; ++i) {
                T_ZUB_HOST_TRACE_ENTRY e{};
                std::memcpy(e.id_d, "APP     ", 8); // the text field at 32
                std::snprintf(e.text, sizeof e.text, "entry %d", i);
                zub_syscall_parms p{};
                EXPECT_EQ(ZUB_HostTraceEntry2(dev, &e, nullptr, &p), 0) << i;
                plat_vclock_advance(10LL * 1000000000LL);
            }
            ASSERT_EQ(log->entries().size(), 3u);
            // The writer stamped the array clock's date and time.
            const auto first = log->entries()[0];
            EXPECT_EQ(std::string(first.begin() + 136, first.begin() + 152), "11/14/2322:14:10");

            T_ZUB_HOST_TRACE_OPTS opts{};
            opts.op_code = 2;
            opts.flags = ZUB_HTRACE_F_AUDIT;
            opts.entry_count = 3;
            opts.first_index = 1;
            std::vector<unsigned char> out(3 * 512, 0);
            uint32_t count = 0;
            zub_syscall_parms p{};
            ASSERT_EQ(ZUB_RdHostTraceEntry(dev, out.data(), &opts, &p, &count), 0);
            ASSERT_EQ(count, 3u);
            const char *when[3] = {"11/14/2322:13:20", "11/14/2322:13:30", "11/14/2322:13:40"};
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                const unsigned char *x = out.data() + 512 * i;
                EXPECT_EQ(h32(x + 4), static_cast<uint32_t>(kStart + 10 * i));
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(x + 136), 16), when[i]);
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(x + 32), 4), std::string("APP\0", 4));
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(x + 44)), "entry " + std::to_string(i));
            }

            opts.op_code = 1;
            T_ZUB_HOST_TRACE_STATUS st{};
            std::vector<unsigned char> sbuf(512, 0);
            ASSERT_EQ(ZUB_RdHostTraceEntry(dev, sbuf.data(), &opts, &p, &count), 0);
            std::memcpy(&st, sbuf.data(), sizeof st);
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(st.entries, 3u);
            EXPECT_EQ(st.oldest_index, 1u);
            EXPECT_EQ(st.newest_index, 3u);
            EXPECT_EQ(st.oldest_time, static_cast<uint32_t>(kStart));
            EXPECT_EQ(st.newest_time, static_cast<uint32_t>(kStart + 20));

            // A first read the array refuses with status 0x83.
            simcore::Injection inj;
            inj.kind = simcore::InjectKind::Status;
            inj.value = 0x83;
            inj.syscall_id = 0x922A;
            array->inject(inj);
            opts.op_code = 2;
            EXPECT_EQ(ZUB_RdHostTraceEntry(dev, out.data(), &opts, &p, &count), 450);
        }
        plat_vclock_remove();
    });
}

} // namespace
