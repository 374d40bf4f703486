// engine_env_test.cpp - the environment of the whole test program: the
// install's variable directory (daemon options and users) lives in a
// temporary directory, so that no test reads or creates /var/zelapi.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_test_util.h"
#include "qem/qem_file.h"

namespace {

class SandboxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = new enginetest::TempDir;
        iqemFileSetInstallRoots((*dir_ / "usr").c_str(), (*dir_ / "var").c_str());
        ::setenv("ENGINE_TEST_VAR_ROOT", (*dir_ / "var").c_str(), 1);
    }
    void TearDown() override
    {
        iqemFileSetInstallRoots(nullptr, nullptr);
        delete dir_;
    }

private:
    enginetest::TempDir *dir_ = nullptr;
};

const ::testing::Environment *const g_sandbox = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment);

} // namespace
