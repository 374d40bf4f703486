// Configuration discovery against an in-process array (the frame's engine
// table) of a newer level: system record, subsystem ids, quick
// configuration, directors, disks and the device-slice and device tables
// at the array's size. Reports commands per discovery and peak memory; wall
// and CPU time come from the benchmark itself.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "zub/zub.h"
#include "zub/zub_discover.h"
#include "zub_capture.h"
#include "zubcmdframe_internal.h"

namespace {

uint32_t g_devices = 0;
uint32_t g_disks = 0;
long g_commands = 0;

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

void records(zub_syscall_results *r, uint32_t n, uint32_t size)
{
    r->number_of_records = n;
    r->bytes_per_record = size;
    r->data_length = static_cast<uint16_t>(n * size);
}

int serve(zub_syscall_parms *p, zub_syscall_results *r)
{
    ++g_commands;
    switch (p->syscall_id) {
    case 0x0101: {
        unsigned char *s = r->data;
        std::memset(s, 0, 1024);
        std::memcpy(s + 4, "000190100123", 12);
        s[18] = 16;
        be32(s + 28, g_devices);
        be16(s + 208, 0x5876);
        be32(s + 656, 1000);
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
    case 0x9203:
        std::memset(r->ext_data_buffer, 0, static_cast<size_t>(g_disks) * 144);
        for (uint32_t i = 0; i < g_disks; ++i)
            be16(r->ext_data_buffer + 144 * static_cast<size_t>(i), static_cast<uint16_t>(i));
        r->number_of_records = g_disks;
        r->bytes_per_record = 144;
        r->ext_data_length = g_disks * 144;
        return 0;
    default:
        records(r, 0, 0);
        return 0;
    }
}
int tm(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t) { return serve(p, r); }
int sys(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int) { return serve(p, r); }
int no_daemon(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *) { return 0; }

void Discover(benchmark::State &state)
{
    inqsupport::init_library();
    g_devices = static_cast<uint32_t>(state.range(0));
    g_disks = static_cast<uint32_t>(state.range(1));
    zub::cmd::EngineTable t{&tm, &sys, &sys, &no_daemon};
    const zub::cmd::EngineTable old = zub::cmd::set_engine_table(&t);
    auto *dev = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    dev->ucode_level = 0x5876;
    zub_discover_options o;
    g_commands = 0;
    long runs = 0;
    for (auto _ : state) {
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
        ZUB_DiscoverFree(&tree);
        ++runs;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["commands_per_discovery"] = runs != 0 ? static_cast<double>(g_commands) / runs : 0;
    state.counters["peak_rss_kib"] = static_cast<double>(ru.ru_maxrss);
    std::free(dev);
    zub::cmd::set_engine_table(&old);
}
BENCHMARK(Discover)->Args({64, 2000})->Args({1024, 2000})->Args({16384, 2000});

} // namespace

BENCHMARK_MAIN();
