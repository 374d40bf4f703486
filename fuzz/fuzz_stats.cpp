// The statistics collector, which copies what the array answers into its
// record at fixed strides: every list query of both command generations
// (classic 0x0187 records and the 0x920B queries) answered by the input.
// The engine calls go to the scripted engine; an answer's data length
// stands for the bytes the engine placed in the external buffer (never
// more than the buffer). Whatever the array claims, the collector reads
// nothing outside the buffers it allocated (ASan), keeps no more entries
// than the bytes delivered hold, and its record is released whole.
//
// Input: level index, data_wanted, dir_options, detail_options, device
// count (16), reply count, then the replies as fuzz_scripted_engine.h reads
// them. The last reply answers every further call.
#include <cstring>

#include "fuzz_common.h"
#include "fuzz_scripted_engine.h"
#include "zub/zub.h"
#include "zub/zub_stats.h"

namespace {

void place(const zub_syscall_parms *p, zub_syscall_results *r)
{
    if (p->use_ext_data_buff_f == 1 && r->ext_data_buffer != nullptr)
        r->ext_data_length = std::min<uint32_t>(r->data_length, r->ext_data_buffer_size);
}
int placed_tm(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t)
{
    const int rc = fuzz::scripted_answer(p, r);
    place(p, r);
    return rc;
}
int placed_cplx(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    const int rc = fuzz::scripted_answer(p, r);
    place(p, r);
    return rc;
}
int no_daemon(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *) { return 0; }

} // namespace

FUZZ_TARGET(data, size)
{
    // A classic list gathers chunk after chunk: the call limit ends it.
    fuzz::install_scripted_engine(true, true, 64);
    static const zub::cmd::EngineTable kTable{&placed_tm, &placed_cplx, &placed_cplx, &no_daemon};
    zub::cmd::set_engine_table(&kTable);
    fuzz::Input in(data, size);
    static const uint16_t kLevels[][3] = {{0x5771, 0, 0},     {0x5873, 0, 0},     {0x5874, 0x239, 0},
                                          {0x5875, 0x176, 0}, {0x5876, 0x157, 1}, {0x5876, 0x158, 0}};
    const auto &lv = kLevels[in.u8() % 6];
    T_ZUB_STATISTICS_OPTIONS o{};
    o.data_wanted = in.u8();
    o.dir_options = in.u8();
    o.detail_options = in.u8();
    const uint16_t devices = in.u16();
    const uint8_t nreplies = in.u8();
    static const int kResults[] = {0, -8, -5, 1};
    fuzz::read_answers(in, nreplies, kResults);

    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c9t0d0s2");
    o.route.device = &dev;
    dmn_model_data model{};
    model.ucode_minor_level = static_cast<int16_t>(lv[1]);
    dmn_detailed_data detailed{};
    detailed.number_of_devices = devices;
    detailed.feature_sub_level = static_cast<unsigned char>(lv[2]);
    dmn_zelm_data zelm{};
    zelm.model_data = &model;
    zelm.detailed_data = &detailed;
    zelm.ucode_major_level = static_cast<int16_t>(lv[0]);
    zub_discover_data d{};
    d.zelm_data = &zelm;

    T_ZUB_STATISTICS_DATA *s = nullptr;
    ZUB_StatisticsCollector(&s, &d, &o);
    FUZZ_CHECK(s != nullptr);
    // No list keeps more entries than its buffer holds records.
    FUZZ_CHECK(s->num_of_disks <= 0xA0400 / 128);
    if (s->device_data != nullptr)
        FUZZ_CHECK(s->device_data->num_of_devices <= 2 * (devices + 100u));
    if (s->dir_data != nullptr)
        FUZZ_CHECK(s->dir_data->num_of_be_dirs <= 0xA0400);
    ZUB_StatisticsFree(&s);
    FUZZ_CHECK(s == nullptr);
    return 0;
}
