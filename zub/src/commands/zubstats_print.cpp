/*
 * zubstats_print.cpp - the statistics report: the collector's record as
 * text on standard output, one field to a line.
 */
#include "zubstats_internal.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 29;
constexpr int kUtilWidth = 34;

/* "name.....: " to the width. */
void label(const char *name, int width)
{
    std::string s(name);
    if (static_cast<int>(s.size()) < width)
        s.append(static_cast<size_t>(width) - s.size(), '.');
    std::fputs(s.c_str(), stdout);
    std::fputs(": ", stdout);
}
void x32(const char *name, uint32_t v, int width = kWidth)
{
    label(name, width);
    std::printf("0x%x\n", v);
}
void x64(const char *name, uint64_t v, int width = kWidth)
{
    label(name, width);
    std::printf("%lx\n", static_cast<unsigned long>(v));
}
void dir_num(uint16_t n, bool util)
{
    const int v = n;
    std::printf(util ? "dir_num...........................: 0x%02x (%2d%c)\n"
                     : "dir_num......................: 0x%02x (%2d%c)\n",
                v, ((v - 1) % 16) + 1, 'A' + ((v - 1) >> 4));
}
void flush() { std::fflush(stdout); }

template <class E>
void io(const E &x)
{
    x64("bytes_read", x.bytes_read);
    x64("bytes_written", x.bytes_written);
    x32("reads", x.reads);
    x32("writes", x.writes);
    x32("read_hits", x.read_hits);
    x32("rewrites", x.rewrites);
    x32("syscalls_count", x.syscalls_count);
    x32("avg_io_service_time_long", x.avg_io_service_time_long);
    x32("avg_io_service_time_short", x.avg_io_service_time_short);
    x32("max_io_service_time", x.max_io_service_time);
    x32("min_io_service_time", x.min_io_service_time);
    x64("accum_io_service_time", x.accum_io_service_time);
    x32("num_of_tasks", x.num_of_tasks);
}

uint32_t estimate(const T_ZUB_STATISTICS_DATA *s)
{
    uint32_t n = sizeof *s;
    if (s->status_block != nullptr)
        n += ZUB_STATS_STATUS_BLOCK_SIZE;
    if (s->zelm_data != nullptr)
        n += sizeof *s->zelm_data;
    if (const T_ZUB_STATISTICS_DIR_DATA *d = s->dir_data) {
        n += sizeof *d;
        if (d->fe_dir_data != nullptr)
            n += sizeof(T_ZUB_STATISTICS_FE_DIR) * d->num_of_fe_dirs;
        if (d->be_dir_data != nullptr)
            n += sizeof(T_ZUB_STATISTICS_BE_DIR) * d->num_of_be_dirs;
        if (d->vql_dir_data != nullptr)
            n += sizeof(T_ZUB_STATISTICS_VQL_DIR) * d->num_of_vql_dirs;
        if (d->util_dir_data != nullptr)
            n += sizeof(T_ZUB_STATISTICS_DIR_UTIL) * d->num_of_dirs;
    }
    if (s->disk_data != nullptr)
        n += sizeof(T_ZUB_STATISTICS_DISK) * s->num_of_disks;
    if (const T_ZUB_STATISTICS_DEVICE_DATA *d = s->device_data) {
        n += sizeof *d;
        if (d->devices != nullptr)
            n += sizeof(T_ZUB_STATISTICS_DEVICE) * d->num_of_devices;
        if (d->mirrors != nullptr)
            n += 4 * sizeof(T_ZUB_STATISTICS_MIRROR) * d->num_of_devices;
    }
    if (const T_ZUB_STATISTICS_VQLR2_DATA *v = s->vqlr2_data) {
        n += sizeof *v;
        if (v->devices != nullptr)
            n += sizeof(T_ZUB_STATISTICS_VQLR2_DEVICE) * v->num_of_devices;
        if (v->groups != nullptr)
            n += sizeof(T_ZUB_STATISTICS_VQLR2_GROUP) * v->num_of_groups;
        if (v->links != nullptr)
            n += sizeof(T_ZUB_STATISTICS_VQLR2_LINK) * v->num_of_links;
        if (v->dirs != nullptr)
            n += sizeof(T_ZUB_STATISTICS_VQLR2_DIR) * v->num_of_dirs;
    }
    return n;
}

void print_zelm(const T_ZUB_STATISTICS_ZELM_DATA *z)
{
    std::puts("\n### ZELMORANT STATISTICS DATA ###");
    if (z == nullptr) {
        std::puts("A Null pointer for zelm_data was provided");
    } else {
        x32("system_max_wp", z->system_max_wp);
        x32("wp_count", z->wp_count);
        x32("pc_slots_allow", z->pc_slots_allow);
        x32("pc_used_slots", z->pc_used_slots);
        x32("pc_free_slots", z->pc_free_slots);
        x32("num_vwp_slots", z->num_vwp_slots);
        x32("da_max_wp", z->da_max_wp);
        x32("dyn_max_wp_count", z->dyn_max_wp_count);
    }
    flush();
}

void print_fe(const T_ZUB_STATISTICS_FE_DIR &x)
{
    dir_num(x.dir_num, false);
    x32("dir_type", x.dir_type);
    x64("dev_wp", x.dev_wp);
    x64("num_writes", x.num_writes);
    x64("total_io", x.total_io);
    x64("io_port0", x.io_port0);
    x64("io_port1", x.io_port1);
    x64("thru_port0", x.thru_port0);
    x64("thru_port1", x.thru_port1);
    x64("num_hits", x.num_hits);
    x64("num_requests", x.num_requests);
    x64("read_misses", x.read_misses);
    x64("sys_wp", x.sys_wp);
    for (int k = 0; k < 24; ++k)
        std::printf("task_totals[%02d]..............: %lx\n", k, static_cast<unsigned long>(x.task_totals[k]));
    for (int k = 0; k < 10; ++k) {
        std::printf("current_task_count[%02d].......: 0x%x\n", k, x.current_task_count[k]);
        std::printf("avg_task_queue_time[%02d]......: 0x%x\n", k, x.avg_task_queue_time[k]);
    }
}

void print_be(const T_ZUB_STATISTICS_BE_DIR &x)
{
    dir_num(x.dir_num, false);
    x32("dir_type", x.dir_type);
    x64("total_io", x.total_io);
    x64("num_requests", x.num_requests);
    x64("num_reads", x.num_reads);
    x64("num_writes", x.num_writes);
    x64("prefetched_tracks", x.prefetched_tracks);
    x64("prefetched_tracks_nused", x.prefetched_tracks_nused);
    x64("prefetched_tracks_used", x.prefetched_tracks_used);
    x64("short_miss", x.short_miss);
    x64("long_miss", x.long_miss);
    x32("restarts", x.restarts);
    x32("prefetch_mismatches", x.prefetch_mismatches);
    x32("total_ssd_requests", x.total_ssd_requests);
    x32("lru_avg_fall_thru_time", x.lru_avg_fall_thru_time);
    x32("lru_last_avg_fall_thru_count", x.lru_last_avg_fall_thru_count);
    x32("lru_last_fall_thru_time", x.lru_last_fall_thru_time);
    x32("queue_depth_sample_count", x.queue_depth_sample_count);
    x32("queue_depth_sum", x.queue_depth_sum);
    x64("port_io_count", x.port_io_count);
    x64("port_kb_count", x.port_kb_count);
    x64("clr_prot_ind_bit", x.clr_prot_ind_bit);
    x64("copy_on_first_access", x.copy_on_first_access);
    x64("bg_copy", x.bg_copy);
    x32("kbytes", x.kbytes);
}

void print_vql_dir(const T_ZUB_STATISTICS_VQL_DIR &x)
{
    dir_num(x.dir_num, false);
    x32("dir_type", x.dir_type);
    x64("total_io", x.total_io);
    x64("link_util_cntr", x.link_util_cntr);
    x64("t1_link_util_cntr", x.t1_link_util_cntr);
    x64("t2_link_util_cntr", x.t2_link_util_cntr);
    x64("kbytes_received", x.kbytes_received);
    x64("kbytes_sent", x.kbytes_sent);
    x64("num_requests", x.num_requests);
    x64("num_writes", x.num_writes);
}

void print_util(const T_ZUB_STATISTICS_DIR_UTIL &x)
{
    dir_num(x.dir_num, true);
    x32("dir_type", x.dir_type, kUtilWidth);
    const struct {
        const char *name;
        uint64_t v;
    } rows[] = {
        {"interval_time", x.interval_time},
        {"idle_time_accum_dir", x.idle_time_accum_dir},
        {"idle_time_accum_all_ports", x.idle_time_accum_all_ports},
        {"idle_time_accum_port_0", x.idle_time_accum_port_0},
        {"idle_time_accum_port_1", x.idle_time_accum_port_1},
        {"queue_depth_count_range_0", x.queue_depth_count_range_0},
        {"queue_depth_accum_range_0", x.queue_depth_accum_range_0},
        {"queue_depth_count_range_5", x.queue_depth_count_range_5},
        {"queue_depth_accum_range_5", x.queue_depth_accum_range_5},
        {"queue_depth_count_range_10", x.queue_depth_count_range_10},
        {"queue_depth_accum_range_10", x.queue_depth_accum_range_10},
        {"queue_depth_count_range_20", x.queue_depth_count_range_20},
        {"queue_depth_accum_range_20", x.queue_depth_accum_range_20},
        {"queue_depth_count_range_40", x.queue_depth_count_range_40},
        {"queue_depth_accum_range_40", x.queue_depth_accum_range_40},
        {"queue_depth_count_range_80", x.queue_depth_count_range_80},
        {"queue_depth_accum_range_80", x.queue_depth_accum_range_80},
        {"queue_depth_count_range_160", x.queue_depth_count_range_160},
        {"queue_depth_accum_range_160", x.queue_depth_accum_range_160},
        {"queue_depth_count_range_320", x.queue_depth_count_range_320},
        {"queue_depth_accum_range_320", x.queue_depth_accum_range_320},
        {"queue_depth_count_range_640", x.queue_depth_count_range_640},
        {"queue_depth_accum_range_640", x.queue_depth_accum_range_640},
        {"queue_depth_count_range_over_640", x.queue_depth_count_range_over_640},
        {"queue_depth_accum_range_over_640", x.queue_depth_accum_range_over_640},
    };
    for (const auto &r : rows)
        x64(r.name, r.v, kUtilWidth);
}

template <class E, class Fn>
void entries(const E *a, uint32_t n, Fn fn)
{
    for (uint32_t i = 0; i < n; ++i) {
        std::putchar('\n');
        fn(a[i]);
        flush();
    }
}

void print_dirs(const T_ZUB_STATISTICS_DIR_DATA *d, unsigned char opt)
{
    std::puts("\n### DIRECTOR STATISTICS DATA ###");
    if (d == nullptr) {
        std::puts("A Null pointer for dir_data was provided");
        flush();
        return;
    }
    if ((opt & ZUB_STATS_DIR_FE_ANY) && d->fe_dir_data != nullptr) {
        std::printf("\nstatistics_data->dir_data->num_of_fe_dirs = %d\n", static_cast<int>(d->num_of_fe_dirs));
        entries(d->fe_dir_data, d->num_of_fe_dirs, print_fe);
    }
    if ((opt & ZUB_STATS_DIR_BE) && d->be_dir_data != nullptr) {
        std::printf("\nstatistics_data->dir_data->num_of_be_dirs = %d\n", static_cast<int>(d->num_of_be_dirs));
        entries(d->be_dir_data, d->num_of_be_dirs, print_be);
    }
    if ((opt & ZUB_STATS_DIR_VQL) && d->vql_dir_data != nullptr) {
        std::printf("\nstatistics_data->dir_data->num_of_vql_dirs = %d\n", static_cast<int>(d->num_of_vql_dirs));
        entries(d->vql_dir_data, d->num_of_vql_dirs, print_vql_dir);
    }
    /* The collector allocates at least num_of_dirs utilisation entries. */
    if ((opt & ZUB_STATS_DIR_UTIL) && d->util_dir_data != nullptr) {
        std::printf("\nstatistics_data->dir_data->num_of_dirs = %d\n", static_cast<int>(d->num_of_dirs));
        entries(d->util_dir_data, d->num_of_dirs, print_util);
    }
    flush();
}

void print_disk(const T_ZUB_STATISTICS_DISK &x)
{
    std::printf("phys_num.....................: %x\n", x.phys_num);
    x32("dir_num", x.dir_num);
    x32("interface_id", x.interface_id);
    x32("device_id", x.device_id);
    const uint64_t v[] = {x.total_commands, x.total_scsi_commands, x.read_commands, x.write_commands,
                          x.blocks_read,    x.blocks_written,      x.num_seeks,     x.seek_distance,
                          x.verifies,       x.skip_masks,          x.xpwrites,      x.xdwrites,
                          x.accum_read_time, x.accum_write_time,   x.accum_idle_time};
    static const char *const names[] = {"total_commands", "total_scsi_commands", "read_commands", "write_commands",
                                        "blocks_read",    "blocks_written",      "num_seeks",     "seek_distance",
                                        "verifies",       "skip_masks",          "xpwrites",      "xdwrites",
                                        "accum_read_time", "accum_write_time",   "accum_idle_time"};
    for (size_t i = 0; i < 15; ++i)
        x64(names[i], v[i]);
    x32("accum_queue_depth", x.accum_queue_depth);
}

void print_device(const T_ZUB_STATISTICS_DEVICE &x)
{
    static const char *const w_names[] = {"dev_num",        "num_rw",   "num_rw_hits",
                                          "max_read_time",  "max_write_time", "wp_count",
                                          "def_max_wp_count", "delay_dfw", "defer_writes"};
    const uint32_t w[] = {x.dev_num,       x.num_rw,   x.num_rw_hits,      x.max_read_time, x.max_write_time,
                          x.wp_count,      x.def_max_wp_count, x.delay_dfw, x.defer_writes};
    for (size_t i = 0; i < 9; ++i)
        x32(w_names[i], w[i]);
    static const char *const q_names[] = {
        "num_reads",      "num_writes",      "seq_reads",        "seq_writes",          "kbytes_read",
        "kbytes_written", "read_hits",       "write_hits",       "seq_read_hits",       "read_time",
        "write_time",     "task_1_time",     "task_2_8_time",    "task_6_time",         "blocks_read",
        "blocks_written", "read_count",      "write_count",      "task_1_count",        "task_2_8_count",
        "task_6_count",   "destage_tracks",  "accum_req_time",   "accum_phys_time",     "accum_task_time",
        "peak_req_time",  "peak_phys_time",  "peak_task_time",   "num_prefetch_tracks", "partial_sector_writes",
        "optimize_writes", "read_eot",       "seq_write_hits"};
    const uint64_t q[] = {x.num_reads,      x.num_writes,      x.seq_reads,        x.seq_writes,
                          x.kbytes_read,    x.kbytes_written,  x.read_hits,        x.write_hits,
                          x.seq_read_hits,  x.read_time,       x.write_time,       x.task_1_time,
                          x.task_2_8_time,  x.task_6_time,     x.blocks_read,      x.blocks_written,
                          x.read_count,     x.write_count,     x.task_1_count,     x.task_2_8_count,
                          x.task_6_count,   x.destage_tracks,  x.accum_req_time,   x.accum_phys_time,
                          x.accum_task_time, x.peak_req_time,  x.peak_phys_time,   x.peak_task_time,
                          x.num_prefetch_tracks, x.partial_sector_writes, x.optimize_writes, x.read_eot,
                          x.seq_write_hits};
    for (size_t i = 0; i < 33; ++i)
        x64(q_names[i], q[i]);
}

void print_mirror(const T_ZUB_STATISTICS_MIRROR &x)
{
    x32("dev_num", x.dev_num);
    x32("mirror_num", x.mirror_num);
    x64("read_requests", x.read_requests);
    x64("write_requests", x.write_requests);
    x64("blocks_read", x.blocks_read);
    x64("blocks_written", x.blocks_written);
    x64("prefetched_tracks", x.prefetched_tracks);
    x64("prefetched_tracks_used", x.prefetched_tracks_used);
}

void print_devices(const T_ZUB_STATISTICS_DEVICE_DATA *d, unsigned char detail)
{
    std::puts("\n### DEVICE STATISTICS DATA ###");
    if (d == nullptr) {
        std::puts("A Null pointer for device_data was provided");
        flush();
        return;
    }
    std::printf("\nstatistics_data->device_data->num_of_devices = %d\n", static_cast<int>(d->num_of_devices));
    if (d->devices != nullptr && d->num_of_devices != 0)
        entries(d->devices, d->num_of_devices, print_device);
    /* The collector allocates at least num_of_devices mirror groups. */
    if ((detail & ZUB_STATS_MIRRORS) && d->mirrors != nullptr && d->num_of_devices != 0) {
        for (uint32_t g = 0; g < d->num_of_devices; ++g) {
            std::putchar('\n');
            for (uint32_t k = 0; k < 4; ++k) {
                print_mirror(d->mirrors[4 * static_cast<size_t>(g) + k]);
                flush();
            }
        }
    }
    flush();
}

void print_vqlr2(const T_ZUB_STATISTICS_VQLR2_DATA *v, unsigned char detail)
{
    std::puts("\n### VQL-R2 STATISTICS DATA ###");
    if (v == nullptr) {
        std::puts("A Null pointer for vqlr2_data was provided");
        flush();
        return;
    }
    if ((detail & ZUB_STATS_VQLR2_DEVICES) && v->devices != nullptr) {
        std::printf("\nstatistics_data->vqlr2_data->num_of_devices = %d\n", static_cast<int>(v->num_of_devices));
        entries(v->devices, v->num_of_devices, [](const T_ZUB_STATISTICS_VQLR2_DEVICE &x) {
            x32("dev_num", x.dev_num);
            x32("vql_group", x.vql_group);
            x32("zvql_mode", x.zvql_mode);
            io(x);
        });
    }
    if ((detail & ZUB_STATS_VQLR2_GROUPS) && v->groups != nullptr) {
        std::printf("\nstatistics_data->vqlr2_data->num_of_groups = %d\n", static_cast<int>(v->num_of_groups));
        entries(v->groups, v->num_of_groups, [](const T_ZUB_STATISTICS_VQLR2_GROUP &x) {
            x32("vql_group", x.vql_group);
            x32("cycle_number", x.cycle_number);
            x32("length_of_queue", x.length_of_queue);
            io(x);
            for (int j = 0; j < 20; ++j) {
                std::printf("snow_write_folding[%d].......: %lx\n", j,
                            static_cast<unsigned long>(x.snow_write_folding[j]));
                std::printf("snow_transmission_time[%d]...: %lx\n", j,
                            static_cast<unsigned long>(x.snow_transmission_time[j]));
                std::printf("snow_restore_time[%d]........: %lx\n", j,
                            static_cast<unsigned long>(x.snow_restore_time[j]));
                std::printf("snow_cycle_size[%d]..........: %lx\n", j,
                            static_cast<unsigned long>(x.snow_cycle_size[j]));
                std::printf("snow_cycle_time[%d]..........: %lx\n", j,
                            static_cast<unsigned long>(x.snow_cycle_time[j]));
            }
        });
    }
    if ((detail & ZUB_STATS_VQLR2_LINKS) && v->links != nullptr) {
        std::printf("\nstatistics_data->vqlr2_data->num_of_links = %d\n", static_cast<int>(v->num_of_links));
        entries(v->links, v->num_of_links, [](const T_ZUB_STATISTICS_VQLR2_LINK &x) {
            x32("link_num", x.link_num);
            x32("dir_num", x.dir_num);
            io(x);
            x32("last_echo_delay", x.last_echo_delay);
            x32("min_echo_delay", x.min_echo_delay);
            x32("max_echo_delay", x.max_echo_delay);
            x32("avg_echo_delay", x.avg_echo_delay);
        });
    }
    if ((detail & ZUB_STATS_VQLR2_DIRS) && v->dirs != nullptr) {
        std::printf("\nstatistics_data->vqlr2_data->num_of_dirs = %d\n", static_cast<int>(v->num_of_dirs));
        entries(v->dirs, v->num_of_dirs, [](const T_ZUB_STATISTICS_VQLR2_DIR &x) {
            x32("dir_num", x.dir_num);
            x32("length_of_queue", x.length_of_queue);
            io(x);
        });
    }
    flush();
}

const char kDashes[] = "----------------------------------------------------------------------------";

} // namespace

extern "C" int ZUB_StatisticsPrint(T_ZUB_STATISTICS_DATA *s, T_ZUB_STATISTICS_OPTIONS *o)
{
    std::putchar('\n');
    std::puts(kDashes);
    std::puts("---------------- Printing T_ZUB_STATISTICS_DATA data struct ----------------");
    std::puts(kDashes);
    flush();
    if (s == nullptr) {
        std::puts("A Null pointer was provided");
        return 1;
    }
    std::printf("Estimated memory use.........: %d bytes\n", static_cast<int>(estimate(s)));
    flush();
    /* Without options nothing selects a section. */
    if (o != nullptr) {
        if (o->data_wanted & ZUB_STATS_WANT_ZELM)
            print_zelm(s->zelm_data);
        if (o->data_wanted & ZUB_STATS_WANT_DIRS)
            print_dirs(s->dir_data, o->dir_options);
        if (o->data_wanted & ZUB_STATS_WANT_DISKS) {
            std::puts("\n### DISK STATISTICS DATA ###");
            if (s->disk_data == nullptr) {
                std::puts("A Null pointer for disk_data was provided");
            } else {
                std::printf("\nstatistics_data->num_of_disks = %d\n", static_cast<int>(s->num_of_disks));
                entries(s->disk_data, s->num_of_disks, print_disk);
            }
            flush();
        }
        if (o->data_wanted & ZUB_STATS_WANT_DEVICES)
            print_devices(s->device_data, o->detail_options);
        if (o->data_wanted & ZUB_STATS_WANT_VQLR2)
            print_vqlr2(s->vqlr2_data, o->detail_options);
    }
    std::puts("done");
    flush();
    return 0;
}
