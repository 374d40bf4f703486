// own_ipc_namespace.cpp - linked into every suite whose tests take the
// library's host-wide System V objects (the gatekeeper semaphores and chain
// code, fixed keys, set up when the library is initialised): the test program
// keeps them in an IPC namespace of its own (the programs it starts inherit
// it) so that it never meets those of the host or of other test programs. Running in the host's namespace
// instead would let parallel suites meet each other's objects, so a refused
// namespace fails every test here (or skips them where the kernel has no
// user namespaces to give one).
#include <sched.h>

#include <gtest/gtest.h>

#include "own_ipc_environment.h"

namespace {

::testing::Environment *const kOwnIpc = ::testing::AddGlobalTestEnvironment(new inqsupport::OwnIpcNamespace);

} // namespace
