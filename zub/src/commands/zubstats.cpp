/*
 * zubstats.cpp - the statistics collector: the record, request
 * preparation, the array, disk and device steps and the release. The
 * director and replication-target steps are in zubstats_dir.cpp, the
 * report in zubstats_print.cpp.
 */
#include "zubstats_internal.h"

#include <algorithm>
#include <limits>

#include "qem/qem_mem.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"

namespace zub {
namespace stats {

static_assert(sizeof(T_ZUB_STATISTICS_DATA) == 56, "record");
static_assert(sizeof(T_ZUB_STATISTICS_ZELM_DATA) == 36, "array part");
static_assert(sizeof(T_ZUB_STATISTICS_DIR_DATA) == 64, "director part");
static_assert(sizeof(T_ZUB_STATISTICS_FE_DIR) == 408, "front-end entry");
static_assert(sizeof(T_ZUB_STATISTICS_BE_DIR) == 232, "back-end entry");
static_assert(sizeof(T_ZUB_STATISTICS_VQL_DIR) == 80, "remote-replication director entry");
static_assert(sizeof(T_ZUB_STATISTICS_DIR_UTIL) == 536, "utilisation entry");
static_assert(sizeof(T_ZUB_STATISTICS_DISK) == 136, "disk entry");
static_assert(sizeof(T_ZUB_STATISTICS_DEVICE_DATA) == 24, "device part");
static_assert(sizeof(T_ZUB_STATISTICS_DEVICE) == 304, "device entry");
static_assert(sizeof(T_ZUB_STATISTICS_MIRROR) == 56, "mirror entry");
static_assert(sizeof(T_ZUB_STATISTICS_VQLR2_DATA) == 64, "replication-target part");
static_assert(sizeof(T_ZUB_STATISTICS_VQLR2_DEVICE) == 80, "replication-target device");
static_assert(sizeof(T_ZUB_STATISTICS_VQLR2_GROUP) == 480, "replication-target group");
static_assert(sizeof(T_ZUB_STATISTICS_VQLR2_LINK) == 96, "replication-target link");
static_assert(sizeof(T_ZUB_STATISTICS_VQLR2_DIR) == 80, "replication-target director");
static_assert(sizeof(zelm_connection_data) == 80, "route");
static_assert(offsetof(T_ZUB_STATISTICS_OPTIONS, data_wanted) == 80, "options");
static_assert(offsetof(T_ZUB_STATISTICS_DEVICE, num_reads) == 0x28, "device entry in the 0x920B record's layout");

void *alloc_zero(size_t n)
{
    return n != 0 ? qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__) : nullptr;
}
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}
Block::Block(size_t n) : ptr(alloc_zero(n)) {}
Block::~Block() { stats::release(ptr); }
void Block::reset(size_t n)
{
    stats::release(ptr);
    ptr = alloc_zero(n);
}

Levels levels_of(const T_ZUB_DISCOVER_DATA *d)
{
    Levels l;
    if (d == nullptr || d->zelm_data == nullptr)
        return l;
    l.major = static_cast<uint16_t>(d->zelm_data->ucode_major_level);
    if (d->zelm_data->model_data != nullptr)
        l.minor = static_cast<uint16_t>(d->zelm_data->model_data->ucode_minor_level);
    if (d->zelm_data->detailed_data != nullptr)
        l.feature = d->zelm_data->detailed_data->feature_sub_level;
    return l;
}

int convert_dir_type(unsigned char t)
{
    switch (t) {
    case 2: return 3;
    case 3: return 1;
    case 4: return 5;
    case 5: return 6;
    case 7: return 7;
    case 8: return 9;
    case 9: return 8;
    case 10: return 5;
    case 11: return 4;
    case 14: return 2;
    case 17: return 10;
    default: return 0;
    }
}

int setup_basic_syscall_parms(const T_ZUB_STATISTICS_OPTIONS *o, zub_syscall_parms *p)
{
    std::memset(p, 0, sizeof *p);
    const zelm_connection_data &c = o->route;
    std::memcpy(p->access_id, c.access_id, sizeof p->access_id);
    p->access_tag = c.access_tag;
    p->disable_host_dev_lock_f = c.use_syscall_device_locking == 0 ? 1 : 0;
    p->sysc_qc_status_bits = c.sysc_qc_status_bits;
    p->sysc_qc_status_value = c.sysc_qc_status_value;
    if (c.remote != 0) {
        p->remote_syscall_f = 1;
        p->vql_group_number = c.vql_group_number;
    }
    if (c.hop_count >= 1 && c.hop_count <= 7) {
        p->remote_syscall_f = 1;
        p->vql_hop_list_length = c.hop_count;
#if !ZUB_EARLIER_LEVEL
        /* The hop list travels in the request's own buffer. */
        p->vql_hop_list_p = p->vql_buff;
        std::memcpy(p->vql_buff, c.hop_list, c.hop_count);
#else
        /* The earlier request block has no buffer of its own: the route's
         * list, which outlives the collection, is sent in place. */
        p->vql_hop_list_p = const_cast<unsigned char *>(c.hop_list);
#endif
    }
    return 0;
}

bool ListQuery::open(const T_ZUB_STATISTICS_OPTIONS *o, uint16_t code, uint8_t sub, int sub_format,
                     size_t buffer_size, uint32_t entry_count)
{
    if (buffer_size > std::numeric_limits<uint32_t>::max())
        return false;
    reply.reset(sizeof(zub_syscall_results));
    buffer.reset(buffer_size);
    if (reply.ptr == nullptr || buffer.ptr == nullptr)
        return false;
    size = buffer_size;
    setup_basic_syscall_parms(o, &p);
    p.syscall_id = code;
    p.sys_f6_sub_command = sub;
    if (sub_format >= 0)
        p.sys_f6_sub_format = static_cast<unsigned char>(sub_format);
    p.start_entry = 0;
    p.entry_count = entry_count;
    p.use_ext_data_buff_f = 1;
    r()->ext_data_buffer_size = static_cast<uint32_t>(buffer_size);
    r()->ext_data_buffer = static_cast<unsigned char *>(buffer.ptr);
    return true;
}

bool ListQuery::regrow(size_t n)
{
    if (n > std::numeric_limits<uint32_t>::max())
        return false;
    buffer.reset(n);
    if (buffer.ptr == nullptr)
        return false;
    size = n;
    std::memset(reply.ptr, 0, sizeof(zub_syscall_results));
    r()->ext_data_buffer_size = static_cast<uint32_t>(n);
    r()->ext_data_buffer = static_cast<unsigned char *>(buffer.ptr);
    return true;
}

size_t walk_count(const zub_syscall_results *r, size_t buffer, size_t stride, size_t extent)
{
    extent = std::max(extent, stride);
    const size_t bytes = std::min<size_t>(r->ext_data_length, buffer);
    if (stride == 0 || bytes < extent)
        return 0;
    return std::min<size_t>(r->number_of_records, (bytes - extent) / stride + 1);
}

int call_list(T920B fn, const T_ZUB_STATISTICS_OPTIONS *o, ListQuery &q)
{
    return fn(o->route.device, &q.p, q.r(), o->route.broker_context);
}
int call_classic_all(const T_ZUB_STATISTICS_OPTIONS *o, ListQuery &q)
{
    return PSCzelmstats_all(o->route.device, &q.p, q.r(), o->route.broker_context);
}

namespace {

using Z = T_ZUB_STATISTICS_ZELM_DATA;
constexpr uint32_t Z::*kZelmWords[] = {&Z::system_max_wp, &Z::wp_count,      &Z::pc_slots_allow,
                                       &Z::pc_used_slots, &Z::pc_free_slots, &Z::num_vwp_slots,
                                       &Z::da_max_wp,     &Z::dyn_max_wp_count};
using DK = T_ZUB_STATISTICS_DISK;
constexpr uint64_t DK::*kDiskCounters[] = {&DK::total_commands, &DK::total_scsi_commands, &DK::read_commands,
                                           &DK::write_commands, &DK::blocks_read,         &DK::blocks_written,
                                           &DK::num_seeks,      &DK::seek_distance,       &DK::verifies,
                                           &DK::skip_masks,     &DK::xpwrites,            &DK::xdwrites};
using DV = T_ZUB_STATISTICS_DEVICE;
constexpr uint64_t DV::*kDevTimes[] = {&DV::read_time,   &DV::write_time,  &DV::task_1_time,   &DV::task_2_8_time,
                                       &DV::task_6_time, &DV::blocks_read, &DV::blocks_written};
constexpr uint64_t DV::*kDevCounts[] = {&DV::read_count, &DV::write_count, &DV::task_1_count, &DV::task_2_8_count,
                                        &DV::task_6_count};
constexpr uint64_t DV::*kDevPeaks[] = {&DV::peak_req_time,       &DV::peak_phys_time,        &DV::peak_task_time,
                                       &DV::num_prefetch_tracks, &DV::partial_sector_writes, &DV::optimize_writes,
                                       &DV::read_eot,            &DV::seq_write_hits};
using MI = T_ZUB_STATISTICS_MIRROR;
constexpr uint64_t MI::*kMirrorCounters[] = {&MI::read_requests,  &MI::write_requests,    &MI::blocks_read,
                                             &MI::blocks_written, &MI::prefetched_tracks, &MI::prefetched_tracks_used};

constexpr int kNoDiscovery = -100;
constexpr int kNoPart = -1;
constexpr int kNoRecord = -101;

int array_step(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o)
{
    if (d->zelm_data == nullptr)
        return kNoDiscovery;
    s->zelm_data = static_cast<T_ZUB_STATISTICS_ZELM_DATA *>(alloc_zero(sizeof *s->zelm_data));
    if (s->zelm_data == nullptr)
        return kNoPart;
    Block reply(sizeof(zub_syscall_results));
    if (reply.ptr == nullptr)
        return kNoPart;
    auto *r = static_cast<zub_syscall_results *>(reply.ptr);
    zub_syscall_parms p;
    setup_basic_syscall_parms(o, &p);
    T_ZUB_STATISTICS_ZELM_DATA *z = s->zelm_data;
    const Rec rec{r->data};
    if (!levels_of(d).classic()) {
        p.syscall_id = 0x920B;
        p.sys_f6_sub_command = 0x30;
        p.sys_f6_sub_format = 1;
        const int rc = PSCzelmstats_920B_30(o->route.device, &p, r, o->route.broker_context);
        if (rc != 0)
            return rc;
        z->reply_sub_header = r->sub_header1;
        for (size_t i = 0; i < 8; ++i)
            z->*kZelmWords[i] = rec.u32(4 * i);
        return 0;
    }
    p.syscall_id = 0x0187;
    p.sys_f6_sub_command = 1;
    p.sys_f6_sub_format = 2;
    const int rc = PSCzelmstats(o->route.device, &p, r);
    if (rc != 0)
        return rc;
    /* Kept as the array sent it: the classic query does not convert the
     * sub-header. */
    z->reply_sub_header = r->sub_header1;
    for (size_t i = 0; i < 6; ++i)
        z->*kZelmWords[i] = rec.u32(4 * i);
    return 0;
}

constexpr size_t kDisk920BStride = 144, kDiskClassicStride = 128;

int disk_step(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o)
{
    if (d->zelm_data == nullptr)
        return kNoDiscovery;
    const bool classic = levels_of(d).classic();
    ListQuery q;
    if (!(classic ? q.open(o, 0x0187, 9, 3, kListBuffer) : q.open(o, 0x920B, 0x04, -1, kListBuffer)))
        return kNoPart;
    const int rc = classic ? call_classic_all(o, q) : call_list(PSCphysbackendstats_920B_04, o, q);
    if (rc != 0)
        return rc;
    const size_t stride = classic ? kDiskClassicStride : kDisk920BStride;
    const size_t n = walk_count(q.r(), q.size, stride, stride);
    s->num_of_disks = static_cast<uint32_t>(n);
    if (n == 0)
        return 0;
    auto *e = static_cast<T_ZUB_STATISTICS_DISK *>(alloc_zero(n * sizeof(T_ZUB_STATISTICS_DISK)));
    if (e == nullptr)
        return kNoPart;
    for (size_t i = 0; i < n; ++i) {
        const Rec r{q.records() + i * stride};
        T_ZUB_STATISTICS_DISK &x = e[i];
        x.phys_num = r.u16(0x00);
        if (!classic) {
            x.dir_num = r.u16(0x02);
            x.interface_id = r.u8(0x04);
            x.device_id = r.u8(0x05);
            for (size_t k = 0; k < 12; ++k)
                x.*kDiskCounters[k] = r.u64(0x08 + 8 * k);
            x.accum_read_time = r.u64(0x68);
            x.accum_write_time = r.u64(0x70);
            x.accum_idle_time = r.u64(0x78);
            x.accum_queue_depth = r.u32(0x80);
        } else {
            x.dir_num = r.u8(0x02);
            x.interface_id = r.u8(0x03);
            x.device_id = r.u8(0x04);
            for (size_t k = 0; k < 12; ++k)
                x.*kDiskCounters[k] = r.u32(0x08 + 4 * k);
            x.accum_read_time = r.u64(0x40);
            x.accum_write_time = r.u64(0x48);
            x.accum_idle_time = r.u32(0x54);
            x.accum_queue_depth = r.u32(0x50);
        }
    }
    s->disk_data = e;
    return 0;
}

void fill_device_920b(T_ZUB_STATISTICS_DEVICE &x, const Rec &r)
{
    /* The entry has the record's own layout: nine u32, then 33 u64 from 0x28. */
    std::memcpy(reinterpret_cast<unsigned char *>(&x), r.b, sizeof x);
}

void fill_device_classic(T_ZUB_STATISTICS_DEVICE &x, const Rec &r)
{
    x.dev_num = r.u16(0x00);
    x.num_rw = r.u32(0x0C);
    x.num_rw_hits = r.u32(0x28);
    x.max_read_time = r.u32(0x8C);
    x.max_write_time = r.u32(0x90);
    x.wp_count = r.u32(0x38);
    x.def_max_wp_count = r.u32(0x3C);
    x.delay_dfw = r.u32(0x98);
    x.defer_writes = r.u32(0x9C);
    x.num_reads = r.u32(0x04);
    x.num_writes = r.u32(0x08);
    x.seq_reads = r.u32(0x10);
    x.seq_writes = r.u32(0x14);
    x.kbytes_read = r.u64(0x18);
    x.kbytes_written = r.u64(0x20);
    x.read_hits = r.u32(0x2C);
    x.write_hits = r.u32(0x30);
    x.seq_read_hits = r.u32(0x34);
    for (size_t k = 0; k < 7; ++k)
        x.*kDevTimes[k] = r.u64(0x40 + 8 * k);
    for (size_t k = 0; k < 5; ++k)
        x.*kDevCounts[k] = r.u32(0x78 + 4 * k);
    x.destage_tracks = r.u32(0x94);
    x.accum_req_time = r.u64(0xA8);
    x.accum_phys_time = r.u64(0xB0);
    x.accum_task_time = r.u64(0xB8);
    for (size_t k = 0; k < 8; ++k)
        x.*kDevPeaks[k] = r.u32(0xC0 + 4 * k);
}

/* A list query sent once more into a buffer twice as large when the first
 * answer is "more records than fit". */
int with_one_retry(ListQuery &q, const T_ZUB_STATISTICS_OPTIONS *o, T920B fn)
{
    int rc = fn != nullptr ? call_list(fn, o, q) : call_classic_all(o, q);
    if (rc != ZUB_MORE_DATA)
        return rc;
    if (!q.regrow(2 * q.size))
        return kNoPart;
    return fn != nullptr ? call_list(fn, o, q) : call_classic_all(o, q);
}

constexpr size_t kDevice920BStride = 304, kDeviceClassicStride = 256;
constexpr size_t kMirror920BStride = 224, kMirrorClassicStride = 128;
constexpr size_t kSpareRecords = 100;
constexpr uint32_t kAllDevices = 0xFFFFFF;

int mirror_step(T_ZUB_STATISTICS_DEVICE_DATA *dd, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o)
{
    const bool classic = levels_of(d).classic();
    const size_t ndev = d->zelm_data->detailed_data->number_of_devices;
    ListQuery q;
    int rc;
    if (classic) {
        if (!q.open(o, 0x0187, 0x0A, -1, (ndev + kSpareRecords) * kMirrorClassicStride))
            return kNoPart;
        rc = with_one_retry(q, o, nullptr);
    } else {
        if (!q.open(o, 0x920B, 0x50, -1, kListBuffer))
            return kNoPart;
        rc = call_list(PSCdevmirrstats_920B_50, o, q);
    }
    if (rc != 0)
        return rc;
    const size_t stride = classic ? kMirrorClassicStride : kMirror920BStride;
    const size_t n = walk_count(q.r(), q.size, stride, stride);
    if (n == 0)
        return 0;
    /* The report walks num_of_devices groups: never fewer of them. */
    const size_t groups = std::max<size_t>(n, dd->num_of_devices);
    auto *m = static_cast<T_ZUB_STATISTICS_MIRROR *>(alloc_zero(groups * 4 * sizeof(T_ZUB_STATISTICS_MIRROR)));
    if (m == nullptr)
        return kNoPart;
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 4; ++k) {
            T_ZUB_STATISTICS_MIRROR &x = m[4 * i + k];
            if (!classic) {
                const Rec r{q.records() + i * stride + k * 56};
                x.dev_num = r.u32(0x00);
                x.mirror_num = r.u8(0x04);
                for (size_t j = 0; j < 6; ++j)
                    x.*kMirrorCounters[j] = r.u64(0x08 + 8 * j);
            } else {
                const Rec r{q.records() + i * stride + k * 32};
                x.dev_num = r.u16(0x00);
                x.mirror_num = r.u8(0x02);
                for (size_t j = 0; j < 6; ++j)
                    x.*kMirrorCounters[j] = r.u32(0x04 + 4 * j);
            }
        }
    }
    dd->mirrors = m;
    return 0;
}

} // namespace

int get_device_data(T_ZUB_STATISTICS_DATA *s, const T_ZUB_DISCOVER_DATA *d, const T_ZUB_STATISTICS_OPTIONS *o)
{
    if (d->zelm_data == nullptr)
        return kNoDiscovery;
    s->device_data = static_cast<T_ZUB_STATISTICS_DEVICE_DATA *>(alloc_zero(sizeof(T_ZUB_STATISTICS_DEVICE_DATA)));
    if (s->device_data == nullptr)
        return kNoPart;
    if (d->zelm_data->detailed_data == nullptr)
        return kNoDiscovery;
    const Levels lv = levels_of(d);
    const bool classic = lv.classic();
    const size_t len = (static_cast<size_t>(d->zelm_data->detailed_data->number_of_devices) + kSpareRecords) *
                       kDeviceClassicStride;
    {
        ListQuery q;
        const bool opened = classic
                                ? q.open(o, 0x0187, 8, lv.major < level::kFeNewFormat ? 3 : 4, len)
                                : q.open(o, 0x920B, 0x03, 1, len, kAllDevices);
        if (!opened)
            return kNoPart;
        const int rc = with_one_retry(q, o, classic ? nullptr : PSCdevbackendstats_920B_03);
        if (rc != 0)
            return rc;
        const size_t stride = classic ? kDeviceClassicStride : kDevice920BStride;
        const size_t n = walk_count(q.r(), q.size, stride, stride);
        s->device_data->num_of_devices = static_cast<uint32_t>(n);
        if (n != 0) {
            auto *e = static_cast<T_ZUB_STATISTICS_DEVICE *>(alloc_zero(n * sizeof(T_ZUB_STATISTICS_DEVICE)));
            if (e == nullptr)
                return kNoPart;
            for (size_t i = 0; i < n; ++i) {
                const Rec r{q.records() + i * stride};
                if (classic)
                    fill_device_classic(e[i], r);
                else
                    fill_device_920b(e[i], r);
            }
            s->device_data->devices = e;
        }
    }
    if (!(o->detail_options & ZUB_STATS_MIRRORS))
        return 0;
    return mirror_step(s->device_data, d, o);
}

} // namespace stats
} // namespace zub

using namespace zub::stats;

extern "C" {

int ZUB_StatisticsCollector(T_ZUB_STATISTICS_DATA **out, T_ZUB_DISCOVER_DATA *discovery,
                            T_ZUB_STATISTICS_OPTIONS *options)
{
    if (options == nullptr)
        return ZUB_NULL_PARMS;
    zub::Frame f("ZUB_StatisticsCollector", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (out == nullptr || discovery == nullptr)
        return f.leave(-100);
    *out = static_cast<T_ZUB_STATISTICS_DATA *>(alloc_zero(sizeof(T_ZUB_STATISTICS_DATA)));
    if (*out == nullptr)
        return f.leave(-101);
    T_ZUB_STATISTICS_DATA *s = *out;
    s->status_block = static_cast<unsigned char *>(alloc_zero(ZUB_STATS_STATUS_BLOCK_SIZE));
    if (s->status_block == nullptr)
        return f.leave(-101);
    using Step = int (*)(T_ZUB_STATISTICS_DATA *, const T_ZUB_DISCOVER_DATA *, const T_ZUB_STATISTICS_OPTIONS *);
    static constexpr struct {
        unsigned char bit;
        Step step;
    } kSteps[] = {
        {ZUB_STATS_WANT_ZELM, array_step},       {ZUB_STATS_WANT_DIRS, get_dir_data},
        {ZUB_STATS_WANT_DISKS, disk_step},       {ZUB_STATS_WANT_DEVICES, get_device_data},
        {ZUB_STATS_WANT_VQLR2, get_vqlr2_data},
    };
    for (const auto &st : kSteps) {
        if (!(options->data_wanted & st.bit))
            continue;
        const int rc = st.step(s, discovery, options);
        if (rc != 0)
            return f.leave(rc);
    }
    return f.leave(0);
}

int ZUB_StatisticsFree(T_ZUB_STATISTICS_DATA **data)
{
    zub::Frame f("ZUB_StatisticsFree", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (data == nullptr || *data == nullptr)
        return f.leave(0);
    T_ZUB_STATISTICS_DATA *s = *data;
    release(s->status_block);
    release(s->zelm_data);
    if (s->device_data != nullptr) {
        release(s->device_data->devices);
        release(s->device_data->mirrors);
        release(s->device_data);
    }
    release(s->disk_data);
    if (s->dir_data != nullptr) {
        release(s->dir_data->fe_dir_data);
        release(s->dir_data->be_dir_data);
        release(s->dir_data->vql_dir_data);
        release(s->dir_data->util_dir_data);
        release(s->dir_data);
    }
    if (s->vqlr2_data != nullptr) {
        release(s->vqlr2_data->devices);
        release(s->vqlr2_data->groups);
        release(s->vqlr2_data->links);
        release(s->vqlr2_data->dirs);
        release(s->vqlr2_data);
    }
    release(s);
    *data = nullptr;
    return f.leave(0);
}

} // extern "C"
