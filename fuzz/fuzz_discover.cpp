// Configuration and extended discovery against an array that answers anything: the system
// record and the queries after it (codes, fixes, quick configuration, model data), the director,
// disk, hyper and device tables, their counts checked against the detailed data and against the
// bytes that arrived. A scripted engine lays the input's replies into the reply block or the
// external buffer, in bounds, with the counts, strides and data lengths the input claims (a
// data length no more than the block holds, as the engine's). No base daemon serves the device.
// Whatever the array says, a discovery must answer, and its tree must be released whole.
//
// Input: road (0 ZUB_Discover, 1-5 the extended getters: array part, directors, disks, hypers,
// devices; bit 3 a second getter on the same tree), data wanted (32), array options (32),
// director options (32), device options (32), reply count, then per reply: result index, status
// byte, second status byte, record count (32), stride (16), data length (16), max record (32),
// bytes (16-bit length + bytes). The last reply answers every further call.
#include <cstdio>
#include <cstring>

#include "commands/zubdiscover_internal.h"
#include "fuzz_common.h"
#include "fuzz_scripted_engine.h"
#include "zub/zub.h"
#include "zub/zub_discover.h"

namespace {

int no_daemon(uint64_t, T_ZUB_DEVICE *, T_ZUB_DISCOVER_DATA **, zub_discover_options *) { return -576; }

using Getter = int (*)(T_ZUB_XDISCOVER_DATA **, T_ZUB_XDISCOVER_OPTIONS *);
const Getter kGetters[] = {ZUB_GetZelmData, ZUB_GetDirData, ZUB_GetDiskData, ZUB_GetHyperData, ZUB_GetDeviceData};

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::install_scripted_engine(true, true, 4000);
    static const bool once = [] {
        zub::disc::set_daemon_discover(no_daemon);
        return true;
    }();
    (void)once;
    fuzz::Input in(data, size);
    const uint8_t road = in.u8();
    const uint32_t wanted = in.u32(), zelm_options = in.u32(), dir_options = in.u32(), device_options = in.u32();
    const uint8_t nreplies = in.u8();
    static const int kResults[] = {0, -8, -16, -5, 1, -576};
    fuzz::read_answers(in, nreplies, kResults);

    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c9t0d0s2");
    const int which = road & 7;
    if (which % 6 == 0) {
        zub_discover_options o{};
        o.zelm.device = &dev;
        o.data_wanted = wanted;
        o.zelm_options = zelm_options;
        o.dir_options = dir_options;
        o.device_options = device_options;
        o.clean_up_on_failure = road >> 7;
        T_ZUB_DISCOVER_DATA *tree = nullptr;
        (void)ZUB_Discover(&tree, &o);
        if (tree != nullptr)
            FUZZ_CHECK(ZUB_DiscoverFree(&tree) == 0);
        FUZZ_CHECK(tree == nullptr);
        return 0;
    }
    T_ZUB_XDISCOVER_OPTIONS o{};
    o.zelm.device = &dev;
    o.zelm_options = zelm_options;
    o.dir_options = dir_options;
    o.device_options = device_options;
    o.clean_up_on_failure = road >> 7;
    T_ZUB_XDISCOVER_DATA *tree = nullptr;
    (void)kGetters[(which - 1) % 5](&tree, &o);
    if (road & 8) {
        // The system getter always starts a tree of its own: the caller releases the one it has.
        const int second = (road >> 4) % 5;
        if (second == 0 && tree != nullptr)
            FUZZ_CHECK(ZUB_XDiscoverFree(&tree) == 0);
        (void)kGetters[second](&tree, &o);
    }
    if (tree != nullptr)
        FUZZ_CHECK(ZUB_XDiscoverFree(&tree) == 0);
    FUZZ_CHECK(tree == nullptr);
    return 0;
}
