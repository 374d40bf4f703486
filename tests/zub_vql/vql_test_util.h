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
#include "zub_capture.h"

namespace vqltest {

using bytes = std::vector<uint8_t>;

using inqsupport::Capture;
using inqsupport::init_library;

// What one engine call received: the request as it stood and the
// parameter bytes it pointed at.
struct SentCall {
    int engine = 0; // 1 syscall_9200_tm, 2 zelmSysCall, 3 zelmComplexSysCall
    zub_syscall_parms p{};
    bytes params;
    const zub_syscall_parms *where = nullptr;
    uint64_t ctx = 0;
    int verbose = 0;
};

// Replaces the frame's engine entries while alive: each call is recorded
// and answered by `answer` (default 0), which may fill the reply.
class EngineProbe {
public:
    using Answer = std::function<int(int call, zub_syscall_parms *, zub_syscall_results *)>;
    EngineProbe()
    {
        self_ = this;
        zub::cmd::EngineTable t{&tm, &sys, &cplx};
        old_ = zub::cmd::set_engine_table(&t);
    }
    ~EngineProbe()
    {
        zub::cmd::set_engine_table(&old_);
        self_ = nullptr;
    }
    Answer answer;
    std::vector<SentCall> calls;

private:
    static int record(int engine, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx, int verbose)
    {
        SentCall c;
        c.engine = engine;
        c.p = *p;
        c.where = p;
        c.ctx = ctx;
        c.verbose = verbose;
        if (p->extra_parms_p != nullptr)
            c.params.assign(p->extra_parms_p, p->extra_parms_p + p->extra_parms_length);
        self_->calls.push_back(c);
        return self_->answer ? self_->answer(static_cast<int>(self_->calls.size()) - 1, p, r) : 0;
    }
    static int tm(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
    {
        return record(1, p, r, ctx, 0);
    }
    static int sys(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int v)
    {
        return record(2, p, r, 0, v);
    }
    static int cplx(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int v)
    {
        return record(3, p, r, 0, v);
    }
    static inline EngineProbe *self_ = nullptr;
    zub::cmd::EngineTable old_{};
};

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
