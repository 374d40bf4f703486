// zubhooks.cpp - hooks of library start and stop (declared in zub_internal.h).
// The array command engine gives them their bodies; until it is linked in
// there is nothing to set up.

#include "zub_internal.h"

extern "C" {

int zub_hook_host_ipc_init(uint64_t) { return 0; }

int zub_hook_array_lock_init(void) { return 0; }

int zub_hook_host_ipc_cleanup(uint64_t) { return 0; }

} // extern "C"
