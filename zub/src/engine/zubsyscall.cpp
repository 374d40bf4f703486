// zubsyscall.cpp - the array command engine: the single entry of every array
// command, the large-transfer rule and the choice of transport.

#include "zub/zub_engine.h"

#include <cstdint>

#include "zub/zub_f4.h"
#include "zub/zub_inline.h"
#include "zub_internal.h"

namespace {

// The application's transport of connection type 5. Written without a lock:
// registration belongs before any concurrent use, and the slot is never
// emptied again.
ZUB_USER_SYSCALL_FN g_user_syscall_fn = nullptr;
bool g_user_syscall_fn_set = false;

// Settles bit 0x80 of syscall_flags: from level 0x5772 on the reply may use
// the 65520-byte transfer, unless the session option (the value of
// ZELAPI_ENABLE_65K_BUFFER_SIZE) says otherwise or the request refuses it.
void settle_large_transfer(const T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    int64_t level = device->ucode_level;
    if (p->vql_hop_list_length != 0 || p->remote_syscall_f != 0) {
        int64_t remote = p->remote_ucode_version;
        if (remote < level)
            level = remote;
    }
    uint32_t low = static_cast<uint32_t>(level) & 0xFFFFu;
    const T_ZUB_SESSION *s = zub::session();
    unsigned option = s ? s->enable_65k_buffer : 0;

    bool large;
    if (low > ZUB_SYSCALL_LARGE_XFER_LEVEL)
        large = option != 2;
    else if (low == ZUB_SYSCALL_LARGE_XFER_LEVEL)
        large = option == 1;
    else
        large = false;
    if (p->syscall_flags & ZUB_SYSC_NEVER_LARGE)
        large = false;

    if (large)
        p->syscall_flags |= ZUB_SYSC_LARGE_XFER;
    else
        p->syscall_flags &= ~static_cast<uint32_t>(ZUB_SYSC_LARGE_XFER);
}

} // namespace

extern "C" {

int zelmSysCall(T_ZUB_DEVICE *device, void *reserved, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace)
{
    (void)reserved;
    ZUB_FRAME("zelmSysCall");
    if (device == nullptr || syscall_parms_p == nullptr || syscall_results_p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc;
    if (DMNZUB_IsDmnDevice(device))
        rc = DMNZUB_zelmSysCall(device->broker_context, device, syscall_parms_p, syscall_results_p, trace);
    else
        rc = ZUB_zelmSysCall(device, syscall_parms_p, syscall_results_p, trace);
    syscall_parms_p->quintad_flags &= static_cast<uint16_t>(~ZUB_SYSC_DMN_CHECKED);
    ZUB_LEAVE(rc);
}

#if ZUB_EARLIER_LEVEL
// The earlier level keeps the format-4 transport for older code families
// (0x66 and below) and for requests that ask for it.
int ZUB_zelmSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                    zub_syscall_results *syscall_results_p, int trace)
{
    ZUB_FRAME("ZUB_zelmSysCall");
    if (device == nullptr || syscall_parms_p == nullptr || syscall_results_p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    settle_large_transfer(device, syscall_parms_p);
    const bool inlines = syscall_parms_p->use_inlines_method_f != 0;
    if (device->connection_type == ZUB_CONN_SOCKET)
        ZUB_LEAVE(zelmSysCallViaIpSockets(device, syscall_parms_p, syscall_results_p, trace));
    if (device->connection_type == ZUB_CONN_USER)
        ZUB_LEAVE(zelmSysCallViaUserFunct(device, syscall_parms_p, syscall_results_p, trace));
    if (device->connection_type == ZUB_CONN_SP_SOCKET && !inlines) {
        if (device->sp_flag != 0)
            ZUB_LEAVE(zelmOsSysCall_format6_SPCM());
        ZUB_LEAVE(zubtv_BinaryOsSysCall(device, syscall_parms_p, syscall_results_p));
    }
    const unsigned family = static_cast<uint32_t>(device->ucode_level) & 0xFFu;
    if (syscall_parms_p->format4 == 0 && !inlines && family > ZUB_F4_LAST_FAMILY)
        ZUB_LEAVE(zelmOsSysCall_format6(device, syscall_parms_p, syscall_results_p, trace));
    if (!inlines)
        ZUB_LEAVE(zelmOsSysCall(device, device->dev_name, syscall_parms_p, syscall_results_p, trace));
    ZUB_LEAVE(zelmSysCallViaInlines(device, nullptr, syscall_parms_p, syscall_results_p, 0));
}
#else
int ZUB_zelmSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                    zub_syscall_results *syscall_results_p, int trace)
{
    ZUB_FRAME("ZUB_zelmSysCall");
    if (device == nullptr || syscall_parms_p == nullptr || syscall_results_p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    settle_large_transfer(device, syscall_parms_p);

    int rc;
    switch (device->connection_type) {
    case ZUB_CONN_SOCKET:
        rc = zelmSysCallViaIpSockets(device, syscall_parms_p, syscall_results_p, trace);
        break;
    case ZUB_CONN_USER:
        rc = zelmSysCallViaUserFunct(device, syscall_parms_p, syscall_results_p, trace);
        break;
    case ZUB_CONN_SP_SOCKET:
        if (syscall_parms_p->use_inlines_method_f == 0) {
            if (device->sp_flag != 0)
                rc = zelmOsSysCall_format6_SPCM();
            else
                rc = zubtv_BinaryOsSysCall(device, syscall_parms_p, syscall_results_p);
            break;
        }
        // A service-processor device asked for the gatekeeper path.
        rc = zelmOsSysCall_format6(device, syscall_parms_p, syscall_results_p, trace);
        break;
    default:
        rc = zelmOsSysCall_format6(device, syscall_parms_p, syscall_results_p, trace);
        break;
    }
    ZUB_LEAVE(rc);
}
#endif

int regUserDefdSyscallFn(ZUB_USER_SYSCALL_FN fn)
{
    ZUB_FRAME("regUserDefdSyscallFn");
    if (fn == nullptr)
        ZUB_LEAVE(ZUB_USERFN_NULL);
    if (g_user_syscall_fn_set)
        ZUB_LEAVE(ZUB_USERFN_ALREADY_SET);
    g_user_syscall_fn = fn;
    g_user_syscall_fn_set = true;
    ZUB_LEAVE(0);
}

int zelmSysCallViaUserFunct(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, int trace)
{
    ZUB_FRAME("zelmSysCallViaUserFunct");
    if (!g_user_syscall_fn_set || g_user_syscall_fn == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_FAILURE);
    ZUB_LEAVE(g_user_syscall_fn(device, syscall_parms_p, syscall_results_p, trace));
}

int zelmOsSysCall_format6_SPCM(void)
{
    ZUB_FRAME("zelmOsSysCall_format6_SPCM");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

} // extern "C"
