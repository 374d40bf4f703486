// An older-microcode array (family 0x66: the repeated-call retrieval)
// answering a device query into an external buffer shorter than its first
// transfer: the buffer gets exactly its size, -8, and the record count
// says how many whole records it holds.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_f4.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

// Forty devices on an array of the older family, served in the older record layout.
struct OlderHost {
    OlderHost()
    {
        EXPECT_EQ(dev->ucode_level & 0xFF, 0x66);
    }
    static std::vector<simcore::ArrayDevice> forty()
    {
        std::vector<simcore::ArrayDevice> v;
        for (uint32_t i = 0; i < 40; ++i) {
            simcore::ArrayDevice d;
            d.number = i;
            d.director = static_cast<uint16_t>(1 + i % 16);
            d.blocks = 5760u * (1 + i);
            v.push_back(d);
        }
        return v;
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::vector<simcore::ArrayDevice> devices = forty();
    SimGatekeeper gk{"/dev/rdsk/c5t0d0s2", loaded(array, devices, true), zelm_array("000187900777", 0x5566, 0x20040318),
                     zelm_device(0, devices[0].blocks, 1)};
    DevicePtr &dev = gk.dev;
};

TEST(OlderArrayShortExternalBuffer, WholeRecordsThatFitAreCounted)
{
    IN_CHILD([] {
        OlderHost h;
#if ZUB_EARLIER_LEVEL
        // At the earlier level this family's commands travel by format 4,
        // which the simulated format-6 array does not speak: its answer fails
        // the format-4 header check, and the buffer stays as it was.
        std::vector<uint8_t> buf(216, 0xEE);
        auto r = new_results();
        r->ext_data_buffer = buf.data();
        r->ext_data_buffer_size = 200;
        zub_syscall_parms p{};
        p.entry_count = 40;
        p.use_ext_data_buff_f = 1;
        EXPECT_EQ(PSCdvscnfig(h.dev.get(), nullptr, &p, r.get(), 0), ZUB_F4_HEADER_MISMATCH);
        const auto rq = h.array->requests();
        ASSERT_EQ(rq.size(), 1u);
        ASSERT_GE(rq[0].raw.size(), 12u);
        EXPECT_EQ(simcore::get_be32(rq[0].raw.data() + 8), 0x17CE0304u);
        EXPECT_EQ(buf, std::vector<uint8_t>(216, 0xEE));
        return;
#endif
        // 40 configuration records of 62 bytes come in one transfer of 2480 bytes.
        struct Row {
            uint32_t size;
            uint32_t want_records;
        } rows[] = {{200, 3}, {186, 3}, {61, 0}, {2479, 39}};
        for (const Row &row : rows) {
            SCOPED_TRACE(row.size);
            std::vector<uint8_t> buf(row.size + 16, 0xEE);
            auto r = new_results();
            r->ext_data_buffer = buf.data();
            r->ext_data_buffer_size = row.size;
            zub_syscall_parms p{};
            p.start_entry = 0;
            p.entry_count = 40;
            p.use_ext_data_buff_f = 1;
            EXPECT_EQ(PSCdvscnfig(h.dev.get(), nullptr, &p, r.get(), 0), -8);
            EXPECT_EQ(r->ext_data_length, row.size);
            EXPECT_EQ(r->number_of_records, row.want_records);
            EXPECT_EQ(r->bytes_per_record, simcore::kCnfigSize);
            for (uint32_t k = 0; k < row.want_records; ++k)
                EXPECT_EQ(h16(buf.data() + k * simcore::kCnfigSize + simcore::kCnfigNumber), k);
            for (size_t i = row.size; i < buf.size(); ++i)
                ASSERT_EQ(buf[i], 0xEE) << i;
        }
    });
}

} // namespace
