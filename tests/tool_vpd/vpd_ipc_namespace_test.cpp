// The library sets up host-wide System V objects with fixed keys when it is
// initialised; this test program keeps them in an IPC namespace of its own
// (the inquiry processes it starts inherit it) so that it never meets those
// of the host or of other test programs. Without the right to do so it runs
// in the host's namespace.
#include <sched.h>

#include <gtest/gtest.h>

namespace {

class OwnIpcNamespace : public ::testing::Environment {
public:
    void SetUp() override { (void)::unshare(CLONE_NEWIPC); }
};

::testing::Environment *const kOwnIpc = ::testing::AddGlobalTestEnvironment(new OwnIpcNamespace);

} // namespace
