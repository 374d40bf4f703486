// zubengine_hooks.cpp - the roads of the array command engine that other
// components serve: the service processor and the base daemon. (The
// format-6 gatekeeper and the socket transport have their own components.)
//
// Each body here answers as the absent interface does, so that the engine's
// dispatch is complete: the component that serves a road moves its entry
// into its own source file and deletes it here.

#include "zub/zub_engine.h"

#include "zub_internal.h"

namespace {
constexpr int32_t kDaemonKindFirst = 101;   // daemon service kinds of served devices
constexpr int32_t kDaemonKindLast = 103;
} // namespace

extern "C" {

int eXhandleTarvikSocketRequest(const unsigned char *, unsigned char **, uint32_t *, uint64_t)
{
    ZUB_FRAME("eXhandleTarvikSocketRequest");
    ZUB_LEAVE(ZUB_SYSCALL_FAILURE);
}

int DMNZUB_IsDmnDevice(const T_ZUB_DEVICE *device)
{
    ZUB_FRAME("DMNZUB_IsDmnDevice");
    if (device == nullptr)
        ZUB_LEAVE(0);
    ZUB_LEAVE(device->daemon_kind >= kDaemonKindFirst && device->daemon_kind <= kDaemonKindLast ? 1 : 0);
}

} // extern "C"
