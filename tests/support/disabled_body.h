// disabled_body.h - runs DISABLED_ test bodies again in a fresh run of this
// test program and checks from its JSON report that they ran to the end.
//
// The exit status alone cannot tell a body that passed from a filter that
// matched nothing, a body that skipped, or a program that stopped before its
// tests: every one of them exits 0.
#ifndef INQ_TEST_SUPPORT_DISABLED_BODY_H
#define INQ_TEST_SUPPORT_DISABLED_BODY_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "read_file.h"

namespace inqsupport {

namespace bodydetail {

inline size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The number after the first "key": in a JSON report (the whole run's figure:
// the run's own members come before its suites'); -1 when there is none.
inline long top_number(const std::string &text, const std::string &key)
{
    const std::string k = "\"" + key + "\": ";
    const size_t at = text.find(k);
    if (at == std::string::npos)
        return -1;
    return std::strtol(text.c_str() + at + k.size(), nullptr, 10);
}

} // namespace bodydetail

// Runs "/proc/self/exe --gtest_filter=<filter> --gtest_also_run_disabled_tests"
// in a forked child (before_exec runs in the child first: the environment of
// that run) and succeeds when the child exits 0 and its report shows exactly
// `tests` tests that ran and completed, none failed and none skipped.
inline ::testing::AssertionResult run_disabled_bodies(const std::string &filter, int tests,
                                                      const std::function<void()> &before_exec = {})
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/inq_body_XXXXXX";
    const int fd = ::mkstemp(&tmpl[0]);
    if (fd < 0)
        return ::testing::AssertionFailure() << "no report file in " << tmpl;
    ::close(fd);
    const std::string report = tmpl;
    const int rc = in_child([&] {
        if (before_exec)
            before_exec();
        const std::string f = "--gtest_filter=" + filter;
        const std::string out = "--gtest_output=json:" + report;
        ::execl("/proc/self/exe", "disabled_body", f.c_str(), "--gtest_also_run_disabled_tests", out.c_str(),
                static_cast<char *>(nullptr));
        return 127;
    });
    const std::string json = read_file(report);
    ::unlink(report.c_str());
    if (rc != 0)
        return ::testing::AssertionFailure() << filter << ": the run exited with " << rc;
    if (json.empty())
        return ::testing::AssertionFailure() << filter << ": the run wrote no report";
    const long total = bodydetail::top_number(json, "tests");
    const long failures = bodydetail::top_number(json, "failures");
    const size_t completed = bodydetail::count_of(json, "\"result\": \"COMPLETED\"");
    const size_t ran = bodydetail::count_of(json, "\"status\": \"RUN\"");
    if (total != tests || failures != 0 || ran != static_cast<size_t>(tests) ||
        completed != static_cast<size_t>(tests))
        return ::testing::AssertionFailure() << filter << ": " << tests << " tests should have run and completed; "
                                             << "the report says " << total << " tests, " << ran << " run, "
                                             << completed << " completed, " << failures << " failed";
    return ::testing::AssertionSuccess();
}

} // namespace inqsupport

#endif
