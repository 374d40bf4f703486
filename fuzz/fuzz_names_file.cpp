// The names file of "-jova_file": the input is the file. Two names lead to disk models in process;
// every other name leads nowhere, since the platform layer serves an empty emulated host whose
// only devices are those models. A refused file comes back as ZUB_BAD_PARMS (or ZUB_CALLOC_FAILURE)
// with an empty list, and must leave nothing allocated. The reader still leaves the process when
// the file cannot be opened; that exit is caught and ends the input, and only the blocks the
// reader held at that moment are excused from leak checking (they would have gone with the process).
#include <setjmp.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "inquiry.h"
#include "plat/plat.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_devlist.h"

extern "C" void __real_exit(int code);

namespace {

// The blocks allocated and not yet freed while the reader runs: an open-addressing table that
// never allocates itself (the hooks run inside the allocator).
constexpr size_t kSlots = 1u << 16;
const void *g_live[kSlots];
size_t g_live_count = 0;
bool g_tracking = false;
bool g_overflow = false;

size_t slot_of(const void *p) { return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 48; }

void on_malloc(const volatile void *p, size_t)
{
    if (!g_tracking || p == nullptr)
        return;
    if (g_live_count + 1 >= kSlots / 2) {
        g_overflow = true;
        return;
    }
    size_t i = slot_of(const_cast<const void *>(p));
    while (g_live[i] != nullptr)
        i = (i + 1) & (kSlots - 1);
    g_live[i] = const_cast<const void *>(p);
    g_live_count++;
}

void on_free(const volatile void *p)
{
    if (!g_tracking || p == nullptr)
        return;
    size_t i = slot_of(const_cast<const void *>(p));
    while (g_live[i] != nullptr && g_live[i] != p)
        i = (i + 1) & (kSlots - 1);
    if (g_live[i] == nullptr)
        return;   // allocated before the reader started
    // remove and re-place the rest of the run
    g_live[i] = nullptr;
    g_live_count--;
    for (size_t j = (i + 1) & (kSlots - 1); g_live[j] != nullptr; j = (j + 1) & (kSlots - 1)) {
        const void *q = g_live[j];
        g_live[j] = nullptr;
        size_t k = slot_of(q);
        while (g_live[k] != nullptr)
            k = (k + 1) & (kSlots - 1);
        g_live[k] = q;
    }
}

void stop_tracking(bool excuse)
{
    g_tracking = false;
    for (size_t i = 0; i < kSlots; i++) {
        if (g_live[i] != nullptr && excuse)
            __lsan_ignore_object(g_live[i]);
        g_live[i] = nullptr;
    }
    g_live_count = 0;
}

sigjmp_buf g_refused;
bool g_catch_exit = false;
int g_file = -1;
char g_path[40];

std::unique_ptr<simcore::SimDevice> g_disks[2];

simcore::SimDevice *disk(int i, const char *serial)
{
    simcore::DiskFields f;
    f.vendor = "VENDOR";
    f.product = "PRODUCT";
    f.revision = "0001";
    f.serial = serial;
    f.blocks = 4096;
    g_disks[i].reset(new simcore::SimDevice(simcore::make_disk(f)));
    return g_disks[i].get();
}

} // namespace

extern "C" void __wrap_exit(int code)
{
    if (g_catch_exit) {
        g_catch_exit = false;
        siglongjmp(g_refused, 1);
    }
    __real_exit(code);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = fuzz::make_host_root();
    fuzz::write_commands(root, "{\"commands\": []}");
    fuzz::use_host(root);
    fuzz::start_zub();
    plat_attach_device("/dev/rdsk/c1t0d0s2", simcore::SimDevice::plat_fn, disk(0, "SERIAL01"));
    plat_attach_device("/dev/rdsk/c2t0d0s2", simcore::SimDevice::plat_fn, disk(1, "SERIAL02"));
    FUZZ_CHECK(__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) > 0);
    g_file = memfd_create("names", 0);
    FUZZ_CHECK(g_file >= 0);
    std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_file);
    return 0;
}

FUZZ_TARGET(data, size)
{
    FUZZ_CHECK(ftruncate(g_file, 0) == 0);
    FUZZ_CHECK(pwrite(g_file, data, size, 0) == (ssize_t)size);

    T_INQUIRY_OPTIONS opts;
    std::memset(&opts, 0, sizeof opts);
    opts.names_file = 1;
    std::snprintf(opts.names_file_name, sizeof opts.names_file_name, "%s", g_path);
    t_zub_devicelist_options dlo;
    std::memset(&dlo, 0, sizeof dlo);
    dlo.skip_read = (size & 1) != 0;
    T_ZUB_ARRAY_LIST list;
    std::memset(&list, 0, sizeof list);

    std::fflush(stdout);
    if (sigsetjmp(g_refused, 0) != 0) {
        FUZZ_CHECK(!g_overflow);
        stop_tracking(true);
        return 0;   // refused: the tool would have ended here
    }
    g_overflow = false;
    g_tracking = true;
    g_catch_exit = true;
    const int rc = ZUB_CreateDeviceList_from_file(&list, &dlo, &opts);
    g_catch_exit = false;
    stop_tracking(false);

    if (rc == ZUB_BAD_PARMS || rc == ZUB_CALLOC_FAILURE) {
        FUZZ_CHECK(list.count == 0 && list.records == nullptr);
        return 0;   // refused: the tool's driver ends the run with its usage error
    }
    FUZZ_CHECK(rc == 0);
    FUZZ_CHECK(list.count >= 0 && list.count <= 1000);
    FUZZ_CHECK(list.count == 0 || list.records != nullptr);
    for (int i = 0; i < list.count; i++) {
        const T_ZUB_DEVICE *dev = static_cast<const T_ZUB_DEVICE *>(list.records[i]);
        FUZZ_CHECK(dev != nullptr);
        FUZZ_CHECK(strnlen(dev->dev_name, sizeof dev->dev_name) < sizeof dev->dev_name);
    }
    if (list.records != nullptr)
        FUZZ_CHECK(ZUB_DestroyDeviceList(&list, nullptr) == 0);
    return 0;
}
