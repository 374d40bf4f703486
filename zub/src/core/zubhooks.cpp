// zubhooks.cpp - hooks of library start and stop (declared in zub_internal.h):
// the host IPC set-up and clean-up of the gatekeeper semaphores and chain
// code, and the array-lock parameters.

#include "zub/zub_elock.h"
#include "zub/zub_gklock.h"
#include "zub_internal.h"

extern "C" {

int zub_hook_host_ipc_init(uint64_t ctx) { return eXzelmIPCInit(ctx); }

int zub_hook_array_lock_init(void) { return eXzelmLockInit(); }

int zub_hook_host_ipc_cleanup(uint64_t ctx) { return eXzelmIPCCleanup(ctx); }

} // extern "C"
