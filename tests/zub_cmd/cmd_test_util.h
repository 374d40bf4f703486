// cmd_test_util.h - fixtures of the array-command tests: library session,
// a device record, reply blocks, the test hook armed for a scope, and the
// allocator's n-th-allocation failure.
#ifndef CMD_TEST_UTIL_H
#define CMD_TEST_UTIL_H

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "qem/qem_mem.h"
#include "qem_int.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_vendor.h"
#include "zub_capture.h"

namespace cmdtest {

// Runs body in a forked child so that each case starts the library afresh.
// The suite's process already holds a System V IPC namespace of its own
// (tests/support/own_ipc_namespace.cpp), which the child inherits, so the
// host-wide gatekeeper semaphores it takes are its own. Returns the child's
// exit status (0 when its expectations held), 1000 + signal, or -1.
inline int in_child(const std::function<void()> &body)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
}

#define IN_CHILD(...) EXPECT_EQ(::cmdtest::in_child(__VA_ARGS__), 0)

using namespace fakeengine;
using inqsupport::Capture;
using inqsupport::init_library;

// Every function but those listed answers -114 while alive.
class HookArmed {
public:
    explicit HookArmed(const char **allowed)
    {
        function_list = allowed;
        current_function = allowed;
        disable_all_functions = 1;
    }
    ~HookArmed()
    {
        disable_all_functions = 0;
        function_list = nullptr;
        current_function = nullptr;
    }
};

// The n-th allocation from now on fails while alive.
class AllocFailsAt {
public:
    explicit AllocFailsAt(long n) { iqemMemFailNth(n); }
    ~AllocFailsAt() { iqemMemFailNth(0); }
};

struct DevFree {
    void operator()(T_ZUB_DEVICE *d) const { std::free(d); }
};
using DevicePtr = std::unique_ptr<T_ZUB_DEVICE, DevFree>;

inline DevicePtr new_device(const char *path, int32_t ucode = 0x5874, uint64_t ctx = 0x1111)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", path);
    d->ucode_level = ucode;
    d->broker_context = ctx;
    return DevicePtr(d);
}

// A gatekeeper of the emulated host opened and its vendor data decoded, as
// the callers of the array commands hold it; a failure is reported, not fatal.
inline DevicePtr open_gatekeeper(const std::string &path)
{
    DevicePtr d = new_device(path.c_str(), 0);
    EXPECT_EQ(ZUB_open_device(d.get(), nullptr), 0) << path;
    EXPECT_EQ(ZUB_decode_vendor_data(d.get(), nullptr), 0) << path;
    return d;
}

inline std::unique_ptr<zub_syscall_results> new_results()
{
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

// Base fixture: a device, a zeroed request and reply, the trace word restored.
class CmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_library();
        dev_ = new_device("/dev/rdsk/c2t0d0s2");
        std::memset(&p_, 0, sizeof p_);
        r_ = new_results();
        saved_mask_ = get_zub_session(0)->verbosity;
    }
    void TearDown() override { get_zub_session(0)->verbosity = saved_mask_; }
    DevicePtr dev_;
    zub_syscall_parms p_;
    std::unique_ptr<zub_syscall_results> r_;
    uint64_t saved_mask_ = 0;
};

// Records with every byte different, and what they read after the
// listed fields were turned to host order.
using Fields = std::vector<std::pair<int, int>>; // offset, width

// A record whose every byte differs, as the array would send it.
inline bytes pattern(size_t size, uint8_t seed = 1)
{
    bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// The record as it must read after conversion of exactly these fields.
inline bytes converted(bytes b, const Fields &f)
{
    for (auto [off, w] : f)
        std::reverse(b.begin() + off, b.begin() + off + w);
    return b;
}

inline Fields run(int from, int count, int width)
{
    Fields f;
    for (int i = 0; i < count; ++i)
        f.push_back({from + i * width, width});
    return f;
}
inline Fields operator+(Fields a, const Fields &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// An expectation that differs by library level: the current one, and the
// one of the earlier level.
template <class T> T by_level(T current, T earlier) { return ZUB_EARLIER_LEVEL ? earlier : current; }

} // namespace cmdtest

#endif
