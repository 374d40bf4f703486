// The copy-session list through the real engine to the simulated array, in
// process on the virtual clock: PSCferlin_1 pages by the start entry the
// last record of each page names, over several transfers a page, into an
// external buffer.
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array.h"
#include "zub/zub_spass.h"
#include "zub/zub_syscall.h"

namespace {

using namespace cmdtest;

constexpr uint32_t kRow = 1392;
constexpr uint32_t kEpoch700 = 1072915200; // array model 0x700

struct Array {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    SimGatekeeper gk{"/dev/rdsk/c7t0d0s2", array, zelm_array("000187900812", 0x5874, 0x20110318),
                     zelm_device(0, 5760, 3)};
    DevicePtr &dev = gk.dev;

    // A request for the list. The earlier reply's data area (32804 bytes)
    // cannot take this array's large transfers of 46 rows: there the request
    // keeps to the transfers of 33024 bytes (23 rows a page).
    static zub_syscall_parms list_request()
    {
        zub_syscall_parms p{};
        p.use_ext_data_buff_f = 1;
        if (ZUB_EARLIER_LEVEL)
            p.syscall_flags = ZUB_SYSC_NEVER_LARGE;
        return p;
    }

    std::vector<simcore::F6Request> sent(uint16_t code) const
    {
        std::vector<simcore::F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == code)
                out.push_back(rq);
        return out;
    }
};

TEST(SessionListOnTheArray, PagesGatheredIntoAnExternalBuffer)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        const uint32_t sessions = 200;
        simcore::load_copy_sessions(*a.array, sessions);
        a.dev->zelm_model = 0x700;
        std::vector<uint8_t> ext(sessions * kRow + 5000, 0xEE);
        auto r = new_results();
        zub_syscall_parms p = Array::list_request();
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        ASSERT_EQ(PSCferlin_1(a.dev.get(), &p, r.get()), 0);
        EXPECT_EQ(r->number_of_records, sessions);
        EXPECT_EQ(r->ext_data_length, sessions * kRow);
        EXPECT_EQ(r->bytes_per_record, kRow);
        EXPECT_EQ(p.start_entry, 0u);
        for (uint32_t i = 0; i < sessions; ++i) {
            SCOPED_TRACE(i);
            const uint8_t *row = ext.data() + static_cast<size_t>(i) * kRow;
            ASSERT_EQ(h16(row + 6), i);
            ASSERT_EQ(h32(row + 8), i + 1);
            ASSERT_EQ(h32(row + 56), kEpoch700 + i);
            ASSERT_EQ(h64(row + 64), i);
        }
        EXPECT_EQ(ext[sessions * kRow], 0xEE);
        // Pages of at most one transfer (46 rows, 23 at the earlier level),
        // each begun at the entry after the last row of the one before.
        const auto rq = a.sent(0x019C);
        ASSERT_GE(rq.size(), 5u);
        std::vector<uint32_t> starts;
        for (const auto &q : rq)
            if (starts.empty() || q.start_entry != starts.back())
                starts.push_back(q.start_entry);
        EXPECT_EQ(starts.front(), 0u);
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_GT(starts[i], starts[i - 1]);
        EXPECT_GE(starts.size(), 5u); // 200 rows cannot come in fewer pages of 46
        for (const auto &q : rq)
            EXPECT_EQ(q.sub_command, 1);
    });
}

TEST(SessionListOnTheArray, BufferFullCutsThePageAndAnswersMore)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        simcore::load_copy_sessions(*a.array, 120);
        std::vector<uint8_t> ext(100000, 0);
        auto r = new_results();
        zub_syscall_parms p = Array::list_request();
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = 100000;
        EXPECT_EQ(PSCferlin_1(a.dev.get(), &p, r.get()), -8);
        EXPECT_EQ(r->ext_data_length, 100000u);
        // Row 71 is the last whole one: 72 * 1392 = 100224 passes the buffer.
        EXPECT_EQ(h32(ext.data() + 70 * kRow + 8), 71u);
        // Only the rows copied whole are counted.
        EXPECT_EQ(r->number_of_records, 100000u / kRow);
    });
}

} // namespace
