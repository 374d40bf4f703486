// sim_gatekeeper.h - a gatekeeper of the maker's array served in process:
// the simulated device attached to the platform layer at a path, opened
// and decoded as the tool opens it, closed and detached when it goes.
#ifndef SIM_GATEKEEPER_H
#define SIM_GATEKEEPER_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "simcore/sim_array.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace cmdtest {

inline simcore::ZelmArray zelm_array(const char *serial, uint16_t level, uint32_t date)
{
    simcore::ZelmArray za;
    za.serial = serial;
    za.ucode_level = level;
    za.ucode_date = date;
    return za;
}

inline simcore::ZelmDevice zelm_device(uint32_t devnum, uint64_t blocks, uint8_t director)
{
    simcore::ZelmDevice zd;
    zd.devnum = devnum;
    zd.blocks = blocks;
    zd.director = director;
    return zd;
}

// The array with these devices' records loaded, for a gatekeeper's constructor.
inline const std::shared_ptr<simcore::SimArray> &loaded(const std::shared_ptr<simcore::SimArray> &array,
                                                         const std::vector<simcore::ArrayDevice> &devices,
                                                         bool older = false)
{
    simcore::load_device_records(*array, devices, older);
    return array;
}

struct SimGatekeeper {
    SimGatekeeper(const char *at, const std::shared_ptr<simcore::SimArray> &array, const simcore::ZelmArray &za,
                  const simcore::ZelmDevice &zd)
        : path(at)
    {
        init_library();
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        unit = std::make_shared<simcore::SimDevice>(std::move(data), array);
        if (plat_attach_device(at, simcore::SimDevice::plat_fn, unit.get()) != 0)
            ADD_FAILURE() << "attach " << at;
        dev = new_device(at, 0);
        EXPECT_EQ(ZUB_open_device(dev.get(), nullptr), 0);
        EXPECT_EQ(ZUB_decode_vendor_data(dev.get(), nullptr), 0);
    }
    ~SimGatekeeper()
    {
        ZUB_close_device(dev.get(), nullptr);
        plat_detach_device(path.c_str());
    }
    SimGatekeeper(const SimGatekeeper &) = delete;
    SimGatekeeper &operator=(const SimGatekeeper &) = delete;

    std::string path;
    std::shared_ptr<simcore::SimDevice> unit;
    DevicePtr dev;
};

// A fresh in-process array behind one gatekeeper of a level-0x5874 array,
// and what the array received of one command code.
struct SimArrayGatekeeper {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    SimGatekeeper gk{"/dev/rdsk/c7t0d0s2", array, zelm_array("000187900812", 0x5874, 0x20110318),
                     zelm_device(0, 5760, 3)};
    DevicePtr &dev = gk.dev;

    std::vector<simcore::F6Request> sent(uint16_t code) const
    {
        std::vector<simcore::F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == code)
                out.push_back(rq);
        return out;
    }
};

} // namespace cmdtest

#endif
