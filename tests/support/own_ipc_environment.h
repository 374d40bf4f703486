// own_ipc_environment.h - a GoogleTest environment that moves the whole test
// process into a System V IPC namespace of its own before any test runs.
//
// Suites whose tests take the library's host-wide gatekeeper semaphores and
// chain code (fixed keys) include this once: otherwise suites that ctest runs
// side by side meet each other's holds, and waits that the virtual clock
// counts come out longer than the test's own.
#ifndef INQ_TEST_SUPPORT_OWN_IPC_ENVIRONMENT_H
#define INQ_TEST_SUPPORT_OWN_IPC_ENVIRONMENT_H

#include <sched.h>

#include <gtest/gtest.h>

#include "own_namespace.h"

namespace inqsupport {

class OwnIpcNamespace : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Before any test starts a thread: a user namespace is only given
        // to a process with one thread.
        NsOutcome o = enter_private_namespaces(CLONE_NEWIPC);
        if (o.result == NsResult::kUnavailable)
            GTEST_SKIP() << o.reason;
        ASSERT_EQ(o.result, NsResult::kEntered) << o.reason;
    }
};

} // namespace inqsupport

#endif
