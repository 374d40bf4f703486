// sweep_test_util.h - the loops the command sweeps share: one command run
// with the whole trace captured, and the hooked sweep of a table of them.
#ifndef TESTS_ZUB_CMD_SWEEP_TEST_UTIL_H
#define TESTS_ZUB_CMD_SWEEP_TEST_UTIL_H

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "cmd_test_util.h"

namespace cmdtest {

// fn() run with the whole trace captured and, given hooked, the hook armed
// on that list; answers its return code, the trace in *text.
template <class Fn> int run_traced(Fn fn, std::string *text, const char **hooked = nullptr)
{
    Capture cap(ZUB_DBG_ALL);
    std::unique_ptr<HookArmed> hook(hooked ? new HookArmed(hooked) : nullptr);
    const int rc = fn();
    *text = cap.text();
    return rc;
}

// Each row's command, call(row, dev, p, r), with the hook armed on a list
// that names none of them: -114 with nothing sent, entered and left under
// the row's label.
template <class Rows, class Call> void expect_hooked_sweep(const Rows &rows, const char **hooked, Call call)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        zub_syscall_parms p{};
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return call(row, dev.get(), &p, r.get()); }, &text, hooked);
        EXPECT_EQ(rc, -114);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.label + "\n")) << text;
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: -114\n")) << text;
    }
}

// Each row's command, call(row, dev, p, r), on a cleared request: 0 through
// exactly one engine call, which check(row, call) looks into, entered and
// left under the row's label.
template <class Rows, class Call, class Check> void expect_sent_sweep(const Rows &rows, Call call, Check check)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        zub_syscall_parms p{};
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return call(row, dev.get(), &p, r.get()); }, &text);
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(e.calls.size(), 1u);
        check(row, e.calls[0]);
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.label + "\n")) << text;
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.label + ", Return Value: 0\n")) << text;
    }
}

// Which argument a null-argument sweep leaves out.
enum NullArg { kNullRequest, kNullReply };

// Each row's command, call(row, dev, p, r), once with a null request and
// once with a null reply (skip(row, which) passes a case over): -12 with
// nothing sent.
template <class Rows, class Call, class Skip> void expect_null_args_sweep(const Rows &rows, Call call, Skip skip)
{
    init_library();
    auto dev = new_device("/dev/rdsk/c3t0d0s2");
    auto r = new_results();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        EngineProbe e;
        if (!skip(row, kNullRequest)) {
            EXPECT_EQ(call(row, dev.get(), nullptr, r.get()), -12);
        }
        if (!skip(row, kNullReply)) {
            zub_syscall_parms p{};
            EXPECT_EQ(call(row, dev.get(), &p, nullptr), -12);
        }
        EXPECT_TRUE(e.calls.empty());
    }
}

template <class Rows, class Call> void expect_null_args_sweep(const Rows &rows, Call call)
{
    expect_null_args_sweep(rows, call, [](const auto &, NullArg) { return false; });
}

// A command whose nth allocation fails: it answers rc with nothing sent.
struct AllocCase {
    const char *name;
    long nth;
    int rc;
    std::function<int()> call;
};

// Each case run on a cleared request p with its allocation failing.
template <class Cases> void expect_alloc_failures(const Cases &cases, zub_syscall_parms &p)
{
    for (const AllocCase &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p, 0, sizeof p);
        EngineProbe probe;
        int rc = 0;
        {
            AllocFailsAt fail(k.nth);
            rc = k.call();
        }
        EXPECT_EQ(rc, k.rc);
        EXPECT_TRUE(probe.calls.empty());
    }
}

} // namespace cmdtest

#endif
