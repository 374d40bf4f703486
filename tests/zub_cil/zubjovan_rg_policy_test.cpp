// The hot-spare policy list: its reader over answers in memory, and the
// command, polling and close rule through the fake CLI.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjovan_pool_internal.h"

namespace {

using zub::cil::RunOut;

using ciltest::text_answer;

class PolicyReader : public ciltest::ReaderTest {
protected:
    // Wraps the text as the output of a finished run and hands it straight to the reader, so no
    // process starts. The reader's code, count and array come back unchanged for the test to
    // judge.
    int policies(const std::string &text, int32_t *count, T_ZUB_CIL_HOTSPARE_POLICY **out)
    {
        RunOut run = text_answer(text);
        return zub::cil::read_hot_spare_policies(&c, &run, count, out);
    }
};

// One complete policy block. The reader tests parse it from memory and PolicyRuns has the fake CLI
// print it, so a change here moves the expected numbers of both.
const char kPolicy[] = "Policy ID:  1\n"
                       "Disk Type:  SAS\n"
                       "Raw Capacity (MBs):  268401\n"
                       "Number of Disks:  10\n"
                       "Unused disks for hot spares:  1\n"
                       "Recommended Ratio of Keep Unused:  1/30\n"
                       "Ratio of Keep Unused:  1/30\n"
                       "Number to Keep Unused:  1\n"
                       "Recommended:  Yes\n";

TEST_F(PolicyReader, OnePolicy)
{
    int32_t n = -1;
    T_ZUB_CIL_HOTSPARE_POLICY *p = nullptr;
    ASSERT_EQ(0, policies(kPolicy, &n, &p));
    ASSERT_EQ(1, n);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1u, p[0].policy_id);
    EXPECT_EQ(16u, p[0].disk_type);
    EXPECT_EQ(268401u, p[0].raw_capacity_mb);
    EXPECT_EQ(10u, p[0].number_of_disks);
    EXPECT_EQ(1u, p[0].unused_disks);
    // A ratio is kept as the number after the slash: "1/30" is stored as 30.
    EXPECT_EQ(30u, p[0].recommended_ratio);
    EXPECT_EQ(30u, p[0].keep_unused_ratio);
    EXPECT_EQ(1u, p[0].keep_unused_count);
    EXPECT_EQ(1u, p[0].recommended);
    // The array is released with plain free(), and that is the caller's job after a successful
    // read.
    std::free(p);
}

TEST_F(PolicyReader, SeveralPoliciesAndOddValues)
{
    const std::string text = "Number of Disks:  99\n" // before any policy: ignored
                             + std::string(kPolicy) +
                             "Policy ID:  2\n"
                             "Disk Type:  NL SAS\n"
                             "Recommended Ratio of Keep Unused:  1/4\n"
                             "Number to Keep Unused:  two\n"
                             "Recommended:  No\n"
                             "Policy ID:  3\n"
                             "Ratio of Keep Unused:  30\n"
                             "Recommended:  yes\n";
    int32_t n = 0;
    T_ZUB_CIL_HOTSPARE_POLICY *p = nullptr;
    ASSERT_EQ(0, policies(text, &n, &p));
    ASSERT_EQ(3, n);
    // Still 10 and not 99: a field line counts only once a "Policy ID:" line has opened a record.
    EXPECT_EQ(10u, p[0].number_of_disks);
    EXPECT_EQ(2u, p[1].policy_id);
    // "NL SAS" has its own value, 512, and is not taken for the 16 of "SAS".
    EXPECT_EQ(512u, p[1].disk_type);
    EXPECT_EQ(4u, p[1].recommended_ratio);
    EXPECT_EQ(0u, p[1].keep_unused_ratio);
    // The word "two" reads as 0 without failing the list, whereas a raw capacity that is no number
    // fails the whole read, as the failure table below shows.
    EXPECT_EQ(0u, p[1].keep_unused_count);
    EXPECT_EQ(2u, p[1].recommended);
    // Policy 2 has no capacity line. The field is 0 and does not carry over the 268401 of policy
    // 1.
    EXPECT_EQ(0u, p[1].raw_capacity_mb);
    EXPECT_EQ(3u, p[2].policy_id);
    // "30" without the leading "1/" is not accepted as a ratio and gives 0.
    EXPECT_EQ(0u, p[2].keep_unused_ratio);
    EXPECT_EQ(2u, p[2].recommended); // exactly "Yes"
    std::free(p);
}

TEST_F(PolicyReader, FailuresHandOutNothing)
{
    // Two rows put the failing line after a complete policy, which shows that records already read
    // are dropped when the answer turns out to be a failure.
    struct Case {
        const char *what;
        std::string text;
        int rc;
    } cases[] = {
        {"not supported", std::string(kPolicy) + "This command is not supported\n", -16895},
        {"no feature software", "Feature software is not installed\n", -16895},
        {"unsupported subsystem", std::string(kPolicy) + "Unsupported subsystem\n", -16000},
        {"a capacity that is no number", "Policy ID:  1\nRaw Capacity (MBs):  lots\n", -16000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        int32_t n = 7;
        // The count of 7 and the pointer value 1 are markers. They must be overwritten even on
        // failure, so a caller never sees a stale count or frees a bad pointer.
        T_ZUB_CIL_HOTSPARE_POLICY *p = reinterpret_cast<T_ZUB_CIL_HOTSPARE_POLICY *>(1);
        EXPECT_EQ(k.rc, policies(k.text, &n, &p));
        EXPECT_EQ(0, n);
        EXPECT_EQ(nullptr, p);
    }
    int32_t n = 7;
    T_ZUB_CIL_HOTSPARE_POLICY *p = reinterpret_cast<T_ZUB_CIL_HOTSPARE_POLICY *>(1);
    // Text without any policy is not an error: the result is 0 with an empty count and a null
    // array.
    EXPECT_EQ(0, policies("Some banner\n", &n, &p));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, p);
}

#ifdef FAKECLI_PATH

using nlohmann::json;
using Words = std::vector<std::string>;

class PolicyRuns : public ciltest::FakeCliOps {
protected:
    PolicyRuns() : FakeCliOps(0x072100) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        // Must follow the base SetUp. It links the context to the fixture's array, which the test
        // reads afterwards.
        c.polled = polled;
    }
};

TEST_F(PolicyRuns, ListPollsLikeAChange)
{
    fake.set_rules(json::array({{{"has", {"hotsparepolicy", "-list"}}, {"stdout", kPolicy}}}));
    // The second round proves that one poll does not spare the next listing its own.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        int32_t n = 0;
        void *p = nullptr;
        ASSERT_EQ(0, ZUB_CilHotSparePolicyInfo_na(&c, &n, &p));
        // Starts as true so that the false expected below has to come from the logged run.
        bool no_poll = true;
        EXPECT_EQ((Words{"hotsparepolicy", "-list"}), last(&no_poll));
        EXPECT_FALSE(no_poll); // every run polls
        ASSERT_EQ(1, n);
        EXPECT_EQ(30u, static_cast<T_ZUB_CIL_HOTSPARE_POLICY *>(p)[0].recommended_ratio);
        std::free(p);
    }
    EXPECT_EQ(0u, polled[0]);
    // The CLI prints a whole policy and then dies by a signal. The good text must not count: the
    // call returns -16052 and hands out nothing.
    fake.set_rules(json::array({{{"stdout", kPolicy}, {"signal", "SEGV"}}}));
    int32_t n = 5;
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(-16052, ZUB_CilHotSparePolicyInfo_na(&c, &n, &p));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, p);
}

#endif

} // namespace
