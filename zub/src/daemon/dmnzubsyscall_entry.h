/*
 * dmnzubsyscall_entry.h - what the daemon array-command bodies of both
 * library levels share: the function codes, the checks before a command
 * goes to the daemon, and the framed, traced entry over a level's call.
 */
#ifndef DMNZUBSYSCALL_ENTRY_H
#define DMNZUBSYSCALL_ENTRY_H

#include <cstdint>

#include "dmnzub_client_internal.h"
#include "zub/zelm_rc.h"
#include "zub/zub_device.h"
#include "zub/zub_rc.h"
#include "zub/zub_syscall.h"
#include "zub_internal.h"

namespace dmnsyscall {

// The function codes of the array commands, and the open-gatekeeper
// request's message in the XML schema.
enum : int { kFuncComplex = 12, kFuncSingle = 13, kFuncWholeQuery = 24 };
constexpr unsigned kXmlOpenGk = 4;
constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;

// The connection an array command goes out on, or why it does not: records
// missing, or a device no daemon serves (the caller then runs it itself).
// The trace names the caller's file.
inline int command_conn(const char *file, int line, const T_ZUB_DEVICE *device, const zub_syscall_parms *parms,
                        const zub_syscall_results *results, T_DMNZUB_CONN_INFO **conn)
{
    if (parms == nullptr || results == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, file, line, "NULL parameter syscall_parms_p || syscall_results_p");
        return ZUB_MISSING_PARM;
    }
    *conn = device != nullptr ? static_cast<T_DMNZUB_CONN_INFO *>(device->dmn_conn) : nullptr;
    return *conn == nullptr ? ZUB_DMN_NOT_RUNNING : 0;
}

using SysCallFn = int (*)(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms,
                          zub_syscall_results *results, int verbose, int func);

// An entry point: its frame (named, at the caller's place) and trace line,
// then the level's call with the entry's function code.
inline int framed_call(const char *name, const char *file, int line, SysCallFn call, int func, uint64_t ctx,
                       T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results, int verbose)
{
    zub::Frame frame(name, file, line);
    if (frame.disabled())
        return frame.leave(ZUB_FUNCTION_DISABLED);
    zub::tracef(kTraceLog, file, line, "%s called on device %s", name,
                device != nullptr ? device->dev_name : "(null)");
    return frame.leave(call(ctx, device, parms, results, verbose, func));
}

} // namespace dmnsyscall

// One array-command entry point over a level's call (a SysCallFn); its frame
// and trace name the level's file.
#define DMNZUB_SYSCALL_ENTRY(name, trace_name, func, call)                                                      \
    int name(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results,        \
             int verbose)                                                                                       \
    {                                                                                                           \
        return ::dmnsyscall::framed_call(trace_name, __FILE__, __LINE__, call, ::dmnsyscall::func, ctx, device, \
                                         parms, results, verbose);                                              \
    }

// The three array-command entry points of a level.
#define DMNZUB_SYSCALL_ENTRY_POINTS(call)                                                                     \
    DMNZUB_SYSCALL_ENTRY(DMNZUB_zelmSysCall, "DMNZUB_SysCall", kFuncSingle, call)                             \
    DMNZUB_SYSCALL_ENTRY(DMNZUB_zelmComplexSysCall, "DMNZUB_zelmComplexSysCall", kFuncComplex, call)          \
    DMNZUB_SYSCALL_ENTRY(DMNZUB_zelmComplexSysCallPSC, "DMNZUB_zelmComplexSysCallPSC", kFuncWholeQuery, call)

#endif
