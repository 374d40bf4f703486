// data_rig.h - units of the maker's array with block images behind them,
// attached to the platform layer and opened as the tool opens them, with
// the array's copy engine between them.
#ifndef DATA_RIG_H
#define DATA_RIG_H

#include <memory>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_blocks.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"

namespace datatest {

using cmdtest::DevicePtr;

struct UnitShape {
    uint16_t devnum = 0x010;
    uint64_t blocks = 8000;
    bool copy_capable = true;
    bool ckd = false;
    std::string image;     // empty: blocks in memory
};

struct Unit {
    Unit(const char *at, const std::shared_ptr<simcore::SimArray> &array, uint16_t model, const UnitShape &s)
        : path(at)
    {
        simcore::ZelmArray za;
        za.serial = "000187900812";
        za.model = model;
        simcore::ZelmDevice zd;
        zd.devnum = s.devnum;
        zd.blocks = s.blocks;
        zd.ckd = s.ckd;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        simcore::set_copy_identity(data, s.copy_capable, s.devnum);
        blocks = std::make_shared<simcore::BlockDevice>(std::move(data), array, s.blocks, s.image);
        if (plat_attach_device(at, simcore::BlockDevice::plat_fn, blocks.get()) != 0)
            ADD_FAILURE() << "attach " << at;
        dev = cmdtest::new_device(at, 0);
        EXPECT_EQ(ZUB_open_device(dev.get(), nullptr), 0);
        EXPECT_EQ(ZUB_decode_vendor_data(dev.get(), nullptr), 0);
    }
    ~Unit()
    {
        ZUB_close_device(dev.get(), nullptr);
        plat_detach_device(path.c_str());
    }
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    // Every block of the unit holds a pattern naming the block.
    void fill()
    {
        std::vector<uint8_t> b(512);
        for (uint64_t lba = 0; lba < blocks->blocks(); ++lba) {
            for (size_t i = 0; i < b.size(); ++i)
                b[i] = static_cast<uint8_t>(lba * 7 + i + (lba >> 8));
            blocks->write(lba, 1, b.data());
        }
    }
    std::vector<uint8_t> read(uint64_t lba, uint64_t count) const
    {
        std::vector<uint8_t> b(count * 512);
        EXPECT_TRUE(blocks->read(lba, count, b.data()));
        return b;
    }

    std::string path;
    std::shared_ptr<simcore::BlockDevice> blocks;
    DevicePtr dev;
};

// A source and a target unit on one array of the given model; the copy
// engine serves 0x8120 with the source's geometry.
struct CopyRig {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();

    CopyRig(uint16_t model, UnitShape s = {}, UnitShape t = target_shape())
        : src("/dev/rdsk/c7t0d0s2", array, model, s), dst("/dev/rdsk/c7t1d0s2", array, model, t)
    {
        const bool large = model >= 0x700 && !s.ckd;
        engine = simcore::load_copy_engine(*array, src.blocks, large);
        engine->add_target(s.devnum, src.blocks);
        engine->add_target(t.devnum, dst.blocks);
        src.fill();
    }
    static UnitShape target_shape()
    {
        UnitShape t;
        t.devnum = 0x020;
        return t;
    }

    Unit src, dst;
    std::shared_ptr<simcore::CopyEngine> engine;
};

} // namespace datatest

#endif
