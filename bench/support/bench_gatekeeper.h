// bench_gatekeeper.h - a gatekeeper of the in-process simulated array,
// attached to the platform layer and opened through the real engine, that
// counts the commands reaching it.
#ifndef INQ_BENCH_SUPPORT_BENCH_GATEKEEPER_H
#define INQ_BENCH_SUPPORT_BENCH_GATEKEEPER_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "plat/plat.h"
#include "plat/plat_uscsi.h"
#include "simcore/sim_array.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace benchsupport {

class SimGatekeeper {
public:
    SimGatekeeper(std::shared_ptr<simcore::SimArray> array, const char *serial, uint32_t ucode_date, const char *path)
        : unit_(device_data(serial, ucode_date), std::move(array)), path_(path)
    {
        if (plat_attach_device(path, fn, this) != 0) {
            error_ = "attach";
            return;
        }
        attached_ = true;
        std::memset(&dev, 0, sizeof dev);
        std::snprintf(dev.dev_name, sizeof dev.dev_name, "%s", path);
        if (ZUB_open_device(&dev, nullptr) != 0 || ZUB_decode_vendor_data(&dev, nullptr) != 0) {
            error_ = "open";
            return;
        }
        open_ = true;
    }
    ~SimGatekeeper()
    {
        if (open_)
            ZUB_close_device(&dev, nullptr);
        if (attached_)
            plat_detach_device(path_.c_str());
    }
    SimGatekeeper(const SimGatekeeper &) = delete;
    SimGatekeeper &operator=(const SimGatekeeper &) = delete;

    // What failed ("attach", "open"); nullptr once the device is open.
    const char *error() const { return error_; }

    T_ZUB_DEVICE dev;
    uint64_t commands = 0;

private:
    static simcore::DeviceData device_data(const char *serial, uint32_t ucode_date)
    {
        simcore::ZelmArray za;
        za.serial = serial;
        za.ucode_level = 0x5876;
        za.ucode_date = ucode_date;
        simcore::ZelmDevice zd;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        return data;
    }
    static int fn(void *ctx, struct plat_uscsi_cmd *cmd)
    {
        auto *g = static_cast<SimGatekeeper *>(ctx);
        ++g->commands;
        return simcore::SimDevice::plat_fn(&g->unit_, cmd);
    }

    simcore::SimDevice unit_;
    std::string path_;
    const char *error_ = nullptr;
    bool attached_ = false;
    bool open_ = false;
};

} // namespace benchsupport

#endif
