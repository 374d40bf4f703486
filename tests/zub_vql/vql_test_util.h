// vql_test_util.h - fixtures of the remote-replication tests: the library
// session, trace capture, the engine seam that records what the frame
// sends, and simulated arrays behind gatekeepers attached in process.
#ifndef VQL_TEST_UTIL_H
#define VQL_TEST_UTIL_H

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plat/plat.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_vql.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"
#include "zub/zub_vql.h"
#include "zubcmdframe_internal.h"
#include "fake_engine.h"
#include "zub_capture.h"

namespace vqltest {

using bytes = std::vector<uint8_t>;

using inqsupport::Capture;
using inqsupport::init_library;

// The engine seam that records what the frame sends (shared fake engine).
using fakeengine::EngineProbe;
using fakeengine::SentCall;

// The function-disabling test hook armed for one scope: every function
// but those listed answers -114.
class HookArmed {
public:
    explicit HookArmed(const char **allowed) : allowed_(allowed)
    {
        function_list = allowed_;
        disable_all_functions = 1;
    }
    ~HookArmed()
    {
        disable_all_functions = 0;
        function_list = nullptr;
    }

private:
    const char **allowed_;
};

struct DevFree {
    void operator()(T_ZUB_DEVICE *d) const
    {
        if (d != nullptr)
            ZUB_free_device(d);
    }
};
using DevicePtr = std::unique_ptr<T_ZUB_DEVICE, DevFree>;

inline DevicePtr new_device(const std::string &path)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (d == nullptr)
        std::abort();
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", path.c_str());
    d->fid = -1;
    return DevicePtr(d);
}

inline std::unique_ptr<zub_syscall_results> new_results()
{
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

} // namespace vqltest

#endif
