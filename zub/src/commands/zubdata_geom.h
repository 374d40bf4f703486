// zubdata_geom.h - the track geometry of a device of the high-end array
// as the block copy and the cache controls address it.
#ifndef ZUBDATA_GEOM_H
#define ZUBDATA_GEOM_H

#include <stdint.h>

#include "zub/zub_device.h"

namespace zub::data {

constexpr uint16_t kLargeTrackModel = 0x700;

// Large-track mode: model 0x700 on, unless inquiry byte 108 has bit 0x02.
inline bool large_track(const T_ZUB_DEVICE *dev)
{
    const unsigned char *inq = dev->inquiry_data != nullptr ? dev->inquiry_data->data : nullptr;
    return dev->zelm_model >= kLargeTrackModel && (inq == nullptr || (inq[108] & 0x02) == 0);
}

} // namespace zub::data

#endif
