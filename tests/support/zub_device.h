// zub_device.h - a zero-filled device record in runtime memory, as the tool
// allocates it, closed and freed with ZUB_free_device when it goes.
#ifndef INQ_TEST_SUPPORT_ZUB_DEVICE_H
#define INQ_TEST_SUPPORT_ZUB_DEVICE_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub/zub.h"

namespace inqsupport {

struct DevFree {
    void operator()(T_ZUB_DEVICE *d) const
    {
        if (d != nullptr) {
            ZUB_close_device(d, nullptr);
            ZUB_free_device(d);
        }
    }
};
using DevicePtr = std::unique_ptr<T_ZUB_DEVICE, DevFree>;

// A record named path (dev_name), nothing else set.
inline DevicePtr new_device(const std::string &path)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (d == nullptr)
        std::abort();
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", path.c_str());
    return DevicePtr(d);
}

} // namespace inqsupport

#endif
