// The library sets up host-wide System V objects with fixed keys when it is
// initialised; this test program keeps them in an IPC namespace of its own
// (the inquiry processes it starts inherit it) so that it never meets those
// of the host or of other test programs. Running in the host's namespace
// instead would let parallel suites meet each other's objects, so a refused
// namespace fails every test here (or skips them where the kernel has no
// user namespaces to give one).
#include <sched.h>

#include <gtest/gtest.h>

#include "own_namespace.h"

namespace {

class OwnIpcNamespace : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Before any test starts a thread: a user namespace is only given
        // to a process with one thread.
        inqsupport::NsOutcome o = inqsupport::enter_private_namespaces(CLONE_NEWIPC);
        if (o.result == inqsupport::NsResult::kUnavailable)
            GTEST_SKIP() << o.reason;
        ASSERT_EQ(o.result, inqsupport::NsResult::kEntered) << o.reason;
    }
};

::testing::Environment *const kOwnIpc = ::testing::AddGlobalTestEnvironment(new OwnIpcNamespace);

} // namespace
