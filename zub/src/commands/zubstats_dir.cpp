/*
 * zubstats_dir.cpp - the collector's director step (classic record types
 * 2-7 and 11, or the 0x920B director queries, then utilisation) and its
 * replication-target step (devices, groups, links, directors).
 */
#include "zubstats_internal.h"

#include <algorithm>

#include "qem/qem_mem.h"
#include "zub/zub_rc.h"

namespace zub {
namespace stats {

namespace {

constexpr int kNoDiscovery = -100;
constexpr int kNoPart = -1;
constexpr int kNoEntries = -101;
constexpr int kTooEarly = -2;
constexpr size_t kClassicStride = 256;

using FE = T_ZUB_STATISTICS_FE_DIR;
using BE = T_ZUB_STATISTICS_BE_DIR;
using VD = T_ZUB_STATISTICS_VQL_DIR;
using UT = T_ZUB_STATISTICS_DIR_UTIL;

/* Field lists in entry order. */
constexpr uint64_t FE::*kFeCounters[] = {&FE::dev_wp,     &FE::num_writes, &FE::total_io,     &FE::io_port0,
                                         &FE::io_port1,   &FE::thru_port0, &FE::thru_port1,   &FE::num_hits,
                                         &FE::num_requests, &FE::read_misses, &FE::sys_wp};
constexpr uint64_t BE::*kBeCounters[] = {&BE::total_io,          &BE::num_requests, &BE::num_reads,
                                         &BE::num_writes,        &BE::prefetched_tracks,
                                         &BE::prefetched_tracks_nused, &BE::prefetched_tracks_used,
                                         &BE::short_miss,        &BE::long_miss};
constexpr uint32_t BE::*kBeWords[] = {&BE::restarts,
                                      &BE::prefetch_mismatches,
                                      &BE::total_ssd_requests,
                                      &BE::lru_avg_fall_thru_time,
                                      &BE::lru_last_avg_fall_thru_count,
                                      &BE::lru_last_fall_thru_time,
                                      &BE::queue_depth_sample_count,
                                      &BE::queue_depth_sum};
constexpr uint64_t VD::*kVqlCounters[] = {&VD::total_io,        &VD::link_util_cntr, &VD::t1_link_util_cntr,
                                          &VD::t2_link_util_cntr, &VD::kbytes_received, &VD::kbytes_sent,
                                          &VD::num_requests,    &VD::num_writes};
constexpr uint64_t UT::*kUtilIdle[] = {&UT::interval_time, &UT::idle_time_accum_dir, &UT::idle_time_accum_all_ports,
                                       &UT::idle_time_accum_port_0, &UT::idle_time_accum_port_1};
constexpr uint64_t UT::*kUtilDepth[] = {
    &UT::queue_depth_count_range_0,   &UT::queue_depth_accum_range_0,   &UT::queue_depth_count_range_5,
    &UT::queue_depth_accum_range_5,   &UT::queue_depth_count_range_10,  &UT::queue_depth_accum_range_10,
    &UT::queue_depth_count_range_20,  &UT::queue_depth_accum_range_20,  &UT::queue_depth_count_range_40,
    &UT::queue_depth_accum_range_40,  &UT::queue_depth_count_range_80,  &UT::queue_depth_accum_range_80,
    &UT::queue_depth_count_range_160, &UT::queue_depth_accum_range_160, &UT::queue_depth_count_range_320,
    &UT::queue_depth_accum_range_320, &UT::queue_depth_count_range_640, &UT::queue_depth_accum_range_640,
    &UT::queue_depth_count_range_over_640, &UT::queue_depth_accum_range_over_640};

bool above_175(const Levels &l) { return l.major > level::k920BSecond || (l.major == level::k920BSecond && l.minor > level::kMinor175); }

template <class E>
void number_and_type(E &x, const Rec &r, bool classic)
{
    if (classic) {
        x.dir_num = r.u8(0x00);
        x.dir_type = static_cast<uint32_t>(convert_dir_type(r.u8(0x01)));
    } else {
        x.dir_num = r.u16(0x00);
        x.dir_type = static_cast<uint32_t>(convert_dir_type(r.u8(0x02)));
    }
}

/* A list query whose records become `count` entries of E, allocated at
 * `at_least` entries or more (zero-filled), each filled by `fill`. */
template <class E, class Fill>
int read_list(ListQuery &q, int rc, size_t stride, size_t extent, E **out, uint32_t *count, int no_entries,
              size_t at_least, Fill fill)
{
    if (rc != 0)
        return rc;
    const size_t n = walk_count(q.r(), q.size, stride, extent);
    *count = static_cast<uint32_t>(n);
    if (n == 0)
        return 0;
    auto *e = static_cast<E *>(alloc_zero(std::max(n, at_least) * sizeof(E)));
    if (e == nullptr)
        return no_entries;
    for (size_t i = 0; i < n; ++i)
        fill(e[i], Rec{q.records() + i * stride});
    *out = e;
    return 0;
}

/* ---- classic front end, back end and remote-replication directors ---- */

struct FeType {
    unsigned char bit;
    uint8_t type;
    uint16_t dev_wp;
};

void fill_fe_classic(FE &x, const Rec &r, const FeType &t)
{
    number_and_type(x, r, true);
    x.dev_wp = r.u32(t.dev_wp);
    if (t.type == 2) {
        x.num_writes = r.u32(0x04);
        x.total_io = r.u32(0x08);
        x.io_port0 = r.u32(0x20);
        x.io_port1 = r.u32(0x24);
        x.thru_port0 = r.u64(0x28);
        x.thru_port1 = r.u64(0x30);
        x.num_hits = r.u32(0x0C);
        x.num_requests = r.u32(0x10);
        x.read_misses = r.u32(0x14);
        x.sys_wp = r.u32(0x18);
    } else if (t.type == 5) {
        x.num_writes = r.u32(0x04);
        x.total_io = r.u32(0x08);
        x.num_hits = r.u32(0x0C);
        x.num_requests = r.u32(0x10);
        x.read_misses = r.u32(0x14);
        x.sys_wp = r.u32(0x18);
    } else {
        for (size_t k = 0; k < 10; ++k)
            x.*kFeCounters[k + 1] = r.u32(0x04 + 4 * k);
    }
}

int classic_fe(T_ZUB_STATISTICS_DIR_DATA *dd, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o, const FeType &t)
{
    int sf = 0;
    if (t.type == 2)
        sf = lv.major < level::kFeNewFormat ? 1 : 2;
    else if (t.type == 4)
        sf = 1;
    else if (t.type == 5)
        sf = lv.major >= level::kVqlr2From ? 2 : 0;
    ListQuery q;
    if (!q.open(o, 0x0187, t.type, sf, kListBuffer))
        return kNoPart;
    const int rc = call_classic_all(o, q);
    if (rc != 0)
        return rc;
    const size_t n = walk_count(q.r(), q.size, kClassicStride, kClassicStride);
    if (n == 0) {
        if (dd->fe_dir_data == nullptr)
            dd->num_of_fe_dirs = 0;
        return 0;
    }
    const size_t first = dd->fe_dir_data != nullptr ? dd->num_of_fe_dirs : 0;
    const size_t total = first + n;
    FE *e;
    if (dd->fe_dir_data != nullptr) {
        e = static_cast<FE *>(qemReallocF(dd->fe_dir_data, total * sizeof(FE), QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__));
        if (e == nullptr)
            return kNoEntries; /* the old array and count stay */
        std::memset(static_cast<void *>(e + first), 0, n * sizeof(FE));
    } else {
        e = static_cast<FE *>(alloc_zero(total * sizeof(FE)));
        if (e == nullptr)
            return kNoEntries;
    }
    dd->fe_dir_data = e;
    dd->num_of_fe_dirs = static_cast<uint32_t>(total);
    for (size_t i = 0; i < n; ++i)
        fill_fe_classic(e[first + i], Rec{q.records() + i * kClassicStride}, t);
    return 0;
}

int classic_be(T_ZUB_STATISTICS_DIR_DATA *dd, const T_ZUB_STATISTICS_OPTIONS *o)
{
    ListQuery q;
    if (!q.open(o, 0x0187, 6, 5, kListBuffer))
        return kNoPart;
    const int rc = call_classic_all(o, q);
    return read_list(q, rc, kClassicStride, kClassicStride, &dd->be_dir_data, &dd->num_of_be_dirs, kNoEntries, 0,
                     [](BE &x, const Rec &r) {
                         number_and_type(x, r, true);
                         for (size_t k = 0; k < 9; ++k)
                             x.*kBeCounters[k] = r.u32(0x04 + 4 * k);
                         for (size_t k = 0; k < 8; ++k)
                             x.*kBeWords[k] = r.u32(0x28 + 4 * k);
                         x.port_io_count = r.u64(0x48);
                         x.port_kb_count = r.u64(0x50);
                         x.clr_prot_ind_bit = r.u32(0x5C);
                         x.copy_on_first_access = r.u32(0x60);
                         x.bg_copy = r.u32(0x64);
                         x.kbytes = r.u32(0x58);
                     });
}

int classic_vql(T_ZUB_STATISTICS_DIR_DATA *dd, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    ListQuery q;
    if (!q.open(o, 0x0187, 7, lv.major < level::kUtilAbove ? 1 : 2, kListBuffer))
        return kNoPart;
    const int rc = call_classic_all(o, q);
    return read_list(q, rc, kClassicStride, kClassicStride, &dd->vql_dir_data, &dd->num_of_vql_dirs, kNoEntries, 0,
                     [](VD &x, const Rec &r) {
                         number_and_type(x, r, true);
                         x.total_io = r.u32(0x04);
                         x.link_util_cntr = r.u32(0x08);
                         x.t1_link_util_cntr = r.u32(0x0C);
                         x.t2_link_util_cntr = r.u32(0x10);
                         x.kbytes_received = r.u64(0x18);
                         x.kbytes_sent = r.u64(0x20);
                         x.num_requests = r.u32(0x28);
                         x.num_writes = r.u32(0x2C);
                     });
}

/* ---- 0x920B directors ---- */

int be_920b(T_ZUB_STATISTICS_DIR_DATA *dd, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    int sf = 0;
    if (lv.major > level::k920BThird || (lv.major == level::k920BThird && lv.minor > level::kMinor157))
        sf = 6;
    else if (lv.major == level::k920BThird)
        sf = lv.feature != 0 ? 5 : 4;
    else if (lv.major == level::k920BSecond && lv.minor > level::kMinor175)
        sf = 3;
    ListQuery q;
    if (!q.open(o, 0x920B, 0x40, sf != 0 ? sf : -1, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCdirstats_920B_40, o, q);
    const bool by_reply = sf >= 4;
    const size_t stride = by_reply ? q.r()->bytes_per_record : 240;
    const size_t extent = sf == 0 ? 0x9C : sf == 3 ? 0xC4 : 0xF4;
    return read_list(q, rc, stride, extent, &dd->be_dir_data, &dd->num_of_be_dirs, kNoEntries, 0,
                     [sf](BE &x, const Rec &r) {
                         number_and_type(x, r, false);
                         for (size_t k = 0; k < 9; ++k)
                             x.*kBeCounters[k] = r.u64(0x08 + 8 * k);
                         for (size_t k = 0; k < 8; ++k)
                             x.*kBeWords[k] = r.u32(0x50 + 4 * k);
                         if (sf == 0) {
                             x.port_io_count = r.u64(0x70);
                             x.port_kb_count = r.u64(0x78);
                             x.clr_prot_ind_bit = r.u64(0x80);
                             x.copy_on_first_access = r.u64(0x88);
                             x.bg_copy = r.u64(0x90);
                             x.kbytes = r.u32(0x98);
                         } else if (sf == 3) {
                             x.port_io_count = r.u64(0x70);
                             x.port_kb_count = r.u64(0x78);
                             x.copy_on_first_access = r.u64(0x80);
                             x.kbytes = r.u32(0x88);
                             for (size_t k = 0; k < 3; ++k)
                                 x.be_ext32[k] = r.u32(0xB8 + 4 * k);
                         } else {
                             x.copy_on_first_access = r.u64(0xB0);
                             x.kbytes = r.u32(0xB8);
                             for (size_t k = 0; k < 3; ++k)
                                 x.be_ext32[k] = r.u32(0xE8 + 4 * k);
                             static constexpr uint16_t kExt64[8] = {0x70, 0x78, 0x80, 0x88, 0xA0, 0xA8, 0x90, 0x98};
                             for (size_t k = 0; k < 8; ++k)
                                 x.be_ext64[k] = r.u64(kExt64[k]);
                         }
                     });
}

int fe_920b(T_ZUB_STATISTICS_DIR_DATA *dd, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    const int sf = above_175(lv) ? 4 : lv.major == level::k920BSecond ? 3 : 2;
    const bool wide = lv.major > level::k920BFirst;
    const size_t stride = wide ? 432 : 368;
    ListQuery q;
    if (!q.open(o, 0x920B, 0x41, sf, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCdirstats_920B_41, o, q);
    return read_list(q, rc, stride, wide ? 0x198 : 0x170, &dd->fe_dir_data, &dd->num_of_fe_dirs, kNoEntries, 0,
                     [wide](FE &x, const Rec &r) {
                         number_and_type(x, r, false);
                         for (size_t k = 0; k < 11; ++k)
                             x.*kFeCounters[k] = r.u64(0x08 + 8 * k);
                         for (size_t k = 0; k < 24; ++k)
                             x.task_totals[k] = r.u64(0x60 + 8 * k);
                         for (size_t k = 0; k < 10; ++k) {
                             x.current_task_count[k] = r.u32(0x120 + 4 * k);
                             x.avg_task_queue_time[k] = r.u32(0x148 + 4 * k);
                         }
                         if (wide) {
                             for (size_t k = 0; k < 4; ++k)
                                 x.fe_ext64[k] = r.u64(0x170 + 8 * k);
                             x.fe_ext32[0] = r.u32(0x190);
                             x.fe_ext32[1] = r.u32(0x194);
                         }
                     });
}

int vql_920b(T_ZUB_STATISTICS_DIR_DATA *dd, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    ListQuery q;
    if (!q.open(o, 0x920B, 0x42, above_175(lv) ? 1 : -1, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCdirstats_920B_42, o, q);
    return read_list(q, rc, 256, 256, &dd->vql_dir_data, &dd->num_of_vql_dirs, kNoEntries, 0,
                     [](VD &x, const Rec &r) {
                         number_and_type(x, r, false);
                         for (size_t k = 0; k < 8; ++k)
                             x.*kVqlCounters[k] = r.u64(0x08 + 8 * k);
                         x.vql_dir_ext32 = r.u32(0x04);
                     });
}

int utilisation(T_ZUB_STATISTICS_DIR_DATA *dd, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    int sf = 0;
    size_t stride = 256;
    if (lv.major > level::k920BSecond || (lv.major == level::k920BSecond && lv.minor > level::kMinor265)) {
        sf = 4;
        stride = 576;
    } else if (lv.major == level::k920BSecond && lv.minor > level::kMinor175) {
        sf = 3;
        stride = 544;
    } else if (lv.major == level::k920BSecond || (lv.major == level::k920BFirst && lv.minor > level::kMinor238)) {
        sf = 2;
        stride = 544;
    }
    ListQuery q;
    if (!q.open(o, 0x920B, 0x22, sf != 0 ? sf : -1, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCdirutilizationstats_920B_22, o, q);
    uint32_t records = 0;
    /* The report walks num_of_dirs entries: never fewer of them. */
    return read_list(q, rc, stride, stride, &dd->util_dir_data, &records, kNoEntries, dd->num_of_dirs,
                     [sf](UT &x, const Rec &r) {
                         number_and_type(x, r, false);
                         for (size_t k = 0; k < 5; ++k)
                             x.*kUtilIdle[k] = r.u64(0x08 + 8 * k);
                         for (size_t k = 0; k < 20; ++k)
                             x.*kUtilDepth[k] = r.u64(0x50 + 8 * k);
                         if (sf < 2)
                             return;
                         x.util_ext32 = r.u32(0x04);
                         uint64_t(*series[4])[8] = {&x.util_series_1, &x.util_series_2, &x.util_series_3,
                                                    &x.util_series_4};
                         uint64_t *sums[4] = {&x.util_series_1_sum, &x.util_series_2_sum, &x.util_series_3_sum,
                                              &x.util_series_4_sum};
                         for (size_t s = 0; s < 4; ++s) {
                             uint64_t sum = 0;
                             for (size_t j = 0; j < 8; ++j) {
                                 (*series[s])[j] = r.u64(0x100 + 0x40 * s + 8 * j);
                                 sum += (*series[s])[j];
                             }
                             *sums[s] = sum;
                         }
                         if (sf == 4)
                             for (size_t k = 0; k < 4; ++k)
                                 x.util_ext64[k] = r.u64(0x220 + 8 * k);
                     });
}

/* ---- replication target ---- */

template <class E>
void io_counters(E &x, const Rec &r, uint16_t bytes_read, uint16_t bytes_written, uint16_t reads, uint16_t writes,
                 uint16_t read_hits, uint16_t rewrites, uint16_t syscalls)
{
    x.bytes_read = r.u64(bytes_read);
    x.bytes_written = r.u64(bytes_written);
    x.reads = r.u32(reads);
    x.writes = r.u32(writes);
    x.read_hits = r.u32(read_hits);
    x.rewrites = r.u32(rewrites);
    if (syscalls != 0)
        x.syscalls_count = r.u32(syscalls);
}
/* avg_io_service_time_long .. min_io_service_time from `from`. */
template <class E>
void service_times(E &x, const Rec &r, uint16_t from)
{
    x.avg_io_service_time_long = r.u32(from);
    x.avg_io_service_time_short = r.u32(from + 4);
    x.max_io_service_time = r.u32(from + 8);
    x.min_io_service_time = r.u32(from + 12);
}

int vqlr2_devices(T_ZUB_STATISTICS_VQLR2_DATA *v, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    const bool old = lv.major < level::k920BFirst;
    ListQuery q;
    if (!q.open(o, 0x920B, 0x10, old ? -1 : 1, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCvqldevstats_920B_10, o, q);
    const size_t stride = old ? 64 : 48;
    return read_list(q, rc, stride, stride, &v->devices, &v->num_of_devices, kNoPart, 0,
                     [old](T_ZUB_STATISTICS_VQLR2_DEVICE &x, const Rec &r) {
                         x.dev_num = r.u32(0x00);
                         x.vql_group = r.u8(0x04);
                         x.zvql_mode = r.u8(0x05);
                         if (old) {
                             io_counters(x, r, 0x08, 0x18, 0x10, 0x20, 0x14, 0x24, 0x28);
                             service_times(x, r, 0x2C);
                             x.num_of_tasks = r.u32(0x3C);
                         } else {
                             io_counters(x, r, 0x10, 0x18, 0x20, 0x28, 0x24, 0x2C, 0);
                             x.accum_io_service_time = r.u64(0x08);
                         }
                     });
}

int vqlr2_groups(T_ZUB_STATISTICS_VQLR2_DATA *v, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    const bool old = lv.major < level::k920BFirst;
    ListQuery q;
    if (!q.open(o, 0x920B, 0x11, old ? 1 : 2, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCvqlgrpstats_920B_11, o, q);
    return read_list(q, rc, 464, 464, &v->groups, &v->num_of_groups, kNoPart, 0,
                     [old](T_ZUB_STATISTICS_VQLR2_GROUP &x, const Rec &r) {
                         x.vql_group = r.u8(0x00);
                         x.length_of_queue = r.u32(0x04);
                         for (size_t j = 0; j < 20; ++j) {
                             x.snow_write_folding[j] = r.u32(0x08 + 4 * j);
                             x.snow_transmission_time[j] = r.u32(0x58 + 4 * j);
                             x.snow_restore_time[j] = r.u32(0xA8 + 4 * j);
                             x.snow_cycle_size[j] = r.u32(0xF8 + 4 * j);
                             x.snow_cycle_time[j] = r.u32(0x148 + 4 * j);
                         }
                         if (old) {
                             x.cycle_number = r.u8(0x01);
                             io_counters(x, r, 0x198, 0x1A8, 0x1A0, 0x1B0, 0x1A4, 0x1B4, 0x1B8);
                             service_times(x, r, 0x1BC);
                             x.num_of_tasks = r.u32(0x1CC);
                         } else {
                             x.cycle_number = static_cast<unsigned char>(r.u16(0x02) & 0xFF);
                             io_counters(x, r, 0x1A0, 0x1B0, 0x1A8, 0x1B8, 0x1AC, 0x1BC, 0x1C0);
                             x.accum_io_service_time = r.u64(0x198);
                             x.num_of_tasks = r.u32(0x1C4);
                         }
                     });
}

int vqlr2_links(T_ZUB_STATISTICS_VQLR2_DATA *v, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    const bool old = lv.major < level::k920BFirst;
    ListQuery q;
    if (!q.open(o, 0x920B, 0x12, old ? 1 : 2, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCvqllnkstats_920B_12, o, q);
    return read_list(q, rc, 80, 80, &v->links, &v->num_of_links, kNoPart, 0,
                     [old](T_ZUB_STATISTICS_VQLR2_LINK &x, const Rec &r) {
                         x.link_num = r.u8(0x00);
                         x.dir_num = r.u16(0x02);
                         x.last_echo_delay = r.u32(0x04);
                         x.min_echo_delay = r.u32(0x08);
                         x.max_echo_delay = r.u32(0x0C);
                         x.avg_echo_delay = r.u32(0x10);
                         if (old) {
                             io_counters(x, r, 0x18, 0x28, 0x20, 0x30, 0x24, 0x34, 0x38);
                             service_times(x, r, 0x3C);
                             x.accum_io_service_time = r.u32(0x14);
                             x.num_of_tasks = r.u32(0x4C);
                         } else {
                             io_counters(x, r, 0x20, 0x30, 0x28, 0x38, 0x2C, 0x3C, 0x14);
                             x.accum_io_service_time = r.u64(0x18);
                             x.num_of_tasks = r.u32(0x40);
                         }
                     });
}

int vqlr2_dirs(T_ZUB_STATISTICS_VQLR2_DATA *v, const Levels &lv, const T_ZUB_STATISTICS_OPTIONS *o)
{
    int sf = 0;
    if (above_175(lv))
        sf = 3;
    else if (!lv.classic())
        sf = 1;
    const size_t stride = sf == 3 ? 80 : 64;
    ListQuery q;
    if (!q.open(o, 0x920B, 0x13, sf != 0 ? sf : -1, kListBuffer))
        return kNoPart;
    const int rc = call_list(PSCvqldirstats_920B_13, o, q);
    return read_list(q, rc, stride, stride, &v->dirs, &v->num_of_dirs, kNoPart, 0,
                     [sf](T_ZUB_STATISTICS_VQLR2_DIR &x, const Rec &r) {
                         x.dir_num = r.u16(0x00);
                         x.length_of_queue = r.u32(0x04);
                         if (sf == 0) {
                             io_counters(x, r, 0x08, 0x18, 0x10, 0x20, 0x14, 0x24, 0x28);
                             service_times(x, r, 0x2C);
                             x.num_of_tasks = r.u32(0x3C);
                         } else {
                             io_counters(x, r, 0x10, 0x20, 0x18, 0x28, 0x1C, 0x2C, 0x30);
                             x.accum_io_service_time = r.u64(0x08);
                             x.num_of_tasks = r.u32(0x34);
                             if (sf == 3)
                                 x.vqlr2_dir_ext32 = r.u32(0x48);
                         }
                     });
}

} // namespace

int get_dir_data(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o)
{
    s->dir_data = static_cast<T_ZUB_STATISTICS_DIR_DATA *>(alloc_zero(sizeof(T_ZUB_STATISTICS_DIR_DATA)));
    if (s->dir_data == nullptr)
        return kNoPart;
    if (d->zelm_data == nullptr)
        return kNoDiscovery;
    T_ZUB_STATISTICS_DIR_DATA *dd = s->dir_data;
    const Levels lv = levels_of(d);
    const unsigned char opt = o->dir_options;
    int rc = 0;
    if (lv.classic()) {
        static constexpr FeType kFe[] = {
            {ZUB_STATS_DIR_FE_2, 2, 0x1C},
            {ZUB_STATS_DIR_FE_3, 3, 0x2C},
            {ZUB_STATS_DIR_FE_4, 4, 0x2C},
            {ZUB_STATS_DIR_FE_5, 5, 0x1C},
        };
        for (const FeType &t : kFe)
            if ((opt & t.bit) && (rc = classic_fe(dd, lv, o, t)) != 0)
                return rc;
        if ((opt & ZUB_STATS_DIR_BE) && (rc = classic_be(dd, o)) != 0)
            return rc;
        if ((opt & ZUB_STATS_DIR_VQL) && (rc = classic_vql(dd, lv, o)) != 0)
            return rc;
        static constexpr FeType kFe11{ZUB_STATS_DIR_FE_11, 11, 0x2C};
        if ((opt & kFe11.bit) && (rc = classic_fe(dd, lv, o, kFe11)) != 0)
            return rc;
    } else {
        if ((opt & ZUB_STATS_DIR_BE) && (rc = be_920b(dd, lv, o)) != 0)
            return rc;
        if ((opt & ZUB_STATS_DIR_FE_ANY) && (rc = fe_920b(dd, lv, o)) != 0)
            return rc;
        if ((opt & ZUB_STATS_DIR_VQL) && (rc = vql_920b(dd, lv, o)) != 0)
            return rc;
    }
    dd->num_of_dirs = dd->num_of_be_dirs + dd->num_of_fe_dirs + dd->num_of_vql_dirs;
    if (lv.major > level::kUtilAbove && (opt & ZUB_STATS_DIR_UTIL))
        return utilisation(dd, lv, o);
    return 0;
}

int get_vqlr2_data(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o)
{
    if (d->zelm_data == nullptr)
        return kNoDiscovery;
    const Levels lv = levels_of(d);
    if (lv.major <= level::kUtilAbove)
        return kTooEarly;
    s->vqlr2_data = static_cast<T_ZUB_STATISTICS_VQLR2_DATA *>(alloc_zero(sizeof(T_ZUB_STATISTICS_VQLR2_DATA)));
    if (s->vqlr2_data == nullptr)
        return kNoPart;
    using Part = int (*)(T_ZUB_STATISTICS_VQLR2_DATA *, const Levels &, const T_ZUB_STATISTICS_OPTIONS *);
    static constexpr struct {
        unsigned char bit;
        Part part;
    } kParts[] = {{ZUB_STATS_VQLR2_DEVICES, vqlr2_devices},
                  {ZUB_STATS_VQLR2_GROUPS, vqlr2_groups},
                  {ZUB_STATS_VQLR2_LINKS, vqlr2_links},
                  {ZUB_STATS_VQLR2_DIRS, vqlr2_dirs}};
    for (const auto &p : kParts) {
        if (!(o->detail_options & p.bit))
            continue;
        const int rc = p.part(s->vqlr2_data, lv, o);
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace stats
} // namespace zub
