// Configuration discovery against an in-process array (the frame's engine
// table) of a newer level: system record, subsystem ids, quick
// configuration, directors, disks and the device-slice and device tables
// at the array's size, and the extended walk of the same array (device
// tables past the first buffer double it). Reports commands per discovery
// and peak memory; wall and CPU time come from the benchmark itself.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "zub/zub.h"
#include "zub/zub_discover.h"
#include "zub_capture.h"
#include "zubcmdframe_internal.h"

namespace {

// Times ZUB_Discover and the step-by-step extended walk against a simulated array. Each benchmark
// stores the array's size in these globals, installs an engine table that leads commands to
// serve(), and puts the old table back at the end. serve() builds its replies from the globals and
// counts the commands, from which the counters are worked out. As this state is shared, two of
// these benchmarks must not run at the same time.
uint32_t g_devices = 0;
uint32_t g_disks = 0;
long g_commands = 0;

// High byte first whatever the host's byte order: 0x5876 is stored as 58 76.
void be16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void be32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Describes a reply already placed in the inline data. The length field has 16 bits, so n times
// size must stay below 65536; the largest reply here is 1024 bytes.
void records(zub_syscall_results *r, uint32_t n, uint32_t size)
{
    r->number_of_records = n;
    r->bytes_per_record = size;
    r->data_length = static_cast<uint16_t>(n * size);
}

// n records into the external buffer; more than it holds answers -8, as the array does.
int ext_records(zub_syscall_results *r, uint32_t n, uint32_t size)
{
    // Widened before multiplying, so a large table cannot wrap around in 32 bits and slip past the
    // size check.
    const size_t bytes = static_cast<size_t>(n) * size;
    if (r->ext_data_buffer == nullptr || bytes > r->ext_data_buffer_size)
        return -8;
    std::memset(r->ext_data_buffer, 0, bytes);
    // Each record begins with its own index and is otherwise zero, which keeps the records
    // distinct.
    for (uint32_t i = 0; i < n; ++i)
        be32(r->ext_data_buffer + static_cast<size_t>(i) * size, i);
    r->number_of_records = n;
    r->bytes_per_record = size;
    r->ext_data_length = static_cast<uint32_t>(bytes);
    return 0;
}

int serve(zub_syscall_parms *p, zub_syscall_results *r)
{
    // Counted before the switch, so commands answered with -8 and unknown ids are included in the
    // figure.
    ++g_commands;
    switch (p->syscall_id) {
    case 0x0101: {
        unsigned char *s = r->data;
        // Only a few offsets are filled below, so the rest must not keep bytes from an earlier
        // reply.
        std::memset(s, 0, 1024);
        // Twelve characters without a terminator, in bytes 4 to 15.
        std::memcpy(s + 4, "000190100123", 12);
        s[18] = 16;
        be32(s + 28, g_devices);
        be16(s + 208, 0x5876);
        be32(s + 656, 1000);
        // The same doubling as in the reply to 0x9204, so the two agree.
        be32(s + 676, g_devices * 2);
        be16(s + 680, static_cast<uint16_t>(g_disks));
        records(r, 1, 1024);
        return 0;
    }
    case 0x9201:
        for (uint32_t i = 0; i < 16; ++i)
            be16(r->data + 2 * i, static_cast<uint16_t>(0x100 + i));
        records(r, 16, 2);
        return 0;
    case 0x0191:
        r->data[16] = 0x22;
        records(r, 1, 16);
        return 0;
    case 0x9202:
        for (uint32_t i = 0; i < 16; ++i)
            be16(r->data + 64 * i, static_cast<uint16_t>(i + 1));
        records(r, 16, 64);
        return 0;
    case 0x9204: {
        // Two slices a device, 24-byte records.
        const uint32_t n = g_devices * 2;
        return ext_records(r, n, 24);
    }
    // Subcommand 1 gives one 112-byte record per device; any other gives one 32-byte record per
    // eight devices, so 128 for 1024 devices.
    case 0x9205:
        if (p->sys_f6_sub_command == 1)
            return ext_records(r, g_devices, 112);
        return ext_records(r, g_devices / 8, 32);
    case 0x9250:
        return ext_records(r, g_devices / 4, 48);
    case 0x9203:
        std::memset(r->ext_data_buffer, 0, static_cast<size_t>(g_disks) * 144);
        for (uint32_t i = 0; i < g_disks; ++i)
            be16(r->ext_data_buffer + 144 * static_cast<size_t>(i), static_cast<uint16_t>(i));
        r->number_of_records = g_disks;
        r->bytes_per_record = 144;
        r->ext_data_length = g_disks * 144;
        return 0;
    // Unknown ids succeed with zero records, so they do not make a discovery fail.
    default:
        records(r, 0, 0);
        return 0;
    }
}
int tm(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t) { return serve(p, r); }
int sys(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int) { return serve(p, r); }
// Reports 0 without touching the results or the command count.
int no_daemon(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *) { return 0; }

void Discover(benchmark::State &state)
{
    inqsupport::init_library();
    g_devices = static_cast<uint32_t>(state.range(0));
    g_disks = static_cast<uint32_t>(state.range(1));
    zub::cmd::EngineTable t{&tm, &sys, &sys, &no_daemon};
    // Kept so that the end of the function can put it back; otherwise later commands in the
    // process would still reach serve().
    const zub::cmd::EngineTable old = zub::cmd::set_engine_table(&t);
    auto *dev = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    // Matches the level that the system record reports at offset 208.
    dev->ucode_level = 0x5876;
    zub_discover_options o;
    g_commands = 0;
    long runs = 0;
    for (auto _ : state) {
        // Cleared in each pass, so nothing written to the options by the previous discovery
        // carries over.
        std::memset(&o, 0, sizeof o);
        o.zelm.device = dev;
        o.zelm.use_syscall_device_locking = 1;
        o.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_IMPL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        o.data_wanted = ZUB_DISC_WANT_DIRS | ZUB_DISC_WANT_DISKS | ZUB_DISC_WANT_HYPERS | ZUB_DISC_WANT_DEVICES;
        T_ZUB_DISCOVER_DATA *tree = nullptr;
        const int rc = ZUB_Discover(&tree, &o);
        if (rc != 0)
            state.SkipWithError("discovery failed");
        benchmark::DoNotOptimize(tree);
        // The release is inside the timed loop, so the figures cover building and freeing the
        // tree.
        ZUB_DiscoverFree(&tree);
        ++runs;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["commands_per_discovery"] = runs != 0 ? static_cast<double>(g_commands) / runs : 0;
    // This is the high-water mark of the whole process and never falls, so a row also shows any
    // higher peak reached by rows before it.
    state.counters["peak_rss_kib"] = static_cast<double>(ru.ru_maxrss);
    std::free(dev);
    zub::cmd::set_engine_table(&old);
}
BENCHMARK(Discover)->Args({64, 2000})->Args({1024, 2000})->Args({16384, 2000});

// The extended walk: the array part, then directors, disks, device slices
// and the device-information, meta and remote-replication-state tables.
void XDiscover(benchmark::State &state)
{
    inqsupport::init_library();
    g_devices = static_cast<uint32_t>(state.range(0));
    g_disks = static_cast<uint32_t>(state.range(1));
    zub::cmd::EngineTable t{&tm, &sys, &sys, &no_daemon};
    const zub::cmd::EngineTable old = zub::cmd::set_engine_table(&t);
    auto *dev = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    dev->ucode_level = 0x5876;
    T_ZUB_XDISCOVER_OPTIONS o;
    g_commands = 0;
    long runs = 0;
    for (auto _ : state) {
        std::memset(&o, 0, sizeof o);
        o.zelm.device = dev;
        o.zelm.use_syscall_device_locking = 1;
        o.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        o.device_options = ZUB_XDISC_DEV_INFO | ZUB_XDISC_DEV_META | ZUB_XDISC_DEV_VQL_STATES;
        T_ZUB_XDISCOVER_DATA *tree = nullptr;
        // The five calls fill one tree in turn. Each later step runs only while rc is 0, so rc
        // keeps the first failure.
        int rc = ZUB_GetZelmData(&tree, &o);
        if (rc == 0)
            rc = ZUB_GetDirData(&tree, &o);
        if (rc == 0)
            rc = ZUB_GetDiskData(&tree, &o);
        if (rc == 0)
            rc = ZUB_GetHyperData(&tree, &o);
        if (rc == 0)
            rc = ZUB_GetDeviceData(&tree, &o);
        if (rc != 0)
            state.SkipWithError("extended discovery failed");
        benchmark::DoNotOptimize(tree);
        // Also reached after a failed step, to release what the earlier steps had built.
        ZUB_XDiscoverFree(&tree);
        ++runs;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["commands_per_discovery"] = runs != 0 ? static_cast<double>(g_commands) / runs : 0;
    state.counters["peak_rss_kib"] = static_cast<double>(ru.ru_maxrss);
    std::free(dev);
    zub::cmd::set_engine_table(&old);
}
BENCHMARK(XDiscover)->Args({64, 2000})->Args({1024, 2000})->Args({16384, 2000});

} // namespace

BENCHMARK_MAIN();
