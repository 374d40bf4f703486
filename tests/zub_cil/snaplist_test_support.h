// snaplist_test_support.h - what the snapshot listing tests share: a parse
// over a text held in memory and over a stream of the same text, a fake-CLI
// fixture whose runs are read back as words, and the spy lock array.
#ifndef SNAPLIST_TEST_SUPPORT_H
#define SNAPLIST_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjovan_snaplist_internal.h"

namespace snaptest {

// f(text, stream, mode) once with the text in memory (mode 1) and once
// through fmemopen (mode 0); each run gets its own copy of the text.
template <class F> void both_ways(const std::string &text, F f)
{
    {
        SCOPED_TRACE("in memory");
        std::string t = text;
        f(&t[0], static_cast<FILE *>(nullptr), 1);
    }
    {
        SCOPED_TRACE("through a stream");
        std::string t = text;
        FILE *s = fmemopen(&t[0], t.size(), "r");
        ASSERT_NE(nullptr, s);
        f(static_cast<char *>(nullptr), s, 0);
        std::fclose(s);
    }
}

// A block whose CLI version and array revision the case sets.
struct Block {
    T_ZUB_CCB c;
    char version[16];
    Block(const char *cli, uint32_t revision)
    {
        std::memset(&c, 0, sizeof c);
        std::snprintf(version, sizeof version, "%s", cli);
        c.cli_version = version;
        c.array_revision = revision;
    }
};

enum LockKind { rd, wr, un, lock_kinds };
struct Spy {
    std::array<std::array<int, ZUB_CIL_LOCKS>, lock_kinds> calls{};
};
inline Spy &spy_state()
{
    static Spy s;
    return s;
}
template <LockKind K> int spy(T_ZUB_CCB *ccb, int lock_class)
{
    const int i = lock_class + 10 * ccb->sp_index;
    if (i < 0 || i >= ZUB_CIL_LOCKS)
        return -9999;
    ++spy_state().calls[K][static_cast<size_t>(i)];
    return 0;
}
inline const zub::cil::LockOps *spy_ops()
{
    static const zub::cil::LockOps ops = {spy<rd>, spy<wr>, spy<un>};
    return &ops;
}
// Calls of one kind on a group of SP A, and all calls on every other group.
inline int spy_calls(LockKind k, int group) { return spy_state().calls[k][static_cast<size_t>(group)]; }
inline int spy_other(int group)
{
    int n = 0;
    for (int k = 0; k < lock_kinds; ++k)
        for (int i = 0; i < ZUB_CIL_LOCKS; ++i)
            if (i != group)
                n += spy_state().calls[static_cast<size_t>(k)][static_cast<size_t>(i)];
    return n;
}

#ifdef FAKECLI_PATH
class CliFixture : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_CCB c;
    char version[16] = "7.29.0";
    const char *address = "10.0.0.1";
    uint32_t polled[2] = {0, 0};

    void SetUp() override
    {
        std::memset(&c, 0, sizeof c);
        fake.set_paths(&c);
        c.cli_version = version;
        c.sp_address = address;
        c.array_revision = 0x072100;
        c.model = 5;
        c.polled = polled;
        ::unsetenv("TAMB_TIMEOUT");
        inqsupport::init_library();
        spy_state() = Spy();
        zub::cil::set_lock_ops(spy_ops());
    }
    void TearDown() override
    {
        zub::cil::set_lock_ops(nullptr);
        zub::cil::set_listing_growth_failure(-1);
        for (const auto &r : fake.log())
            EXPECT_NE(-1, r.value("rule", -1)) << "a run matched no rule: " << r.dump();
    }
    void rules(const nlohmann::json &r) { fake.set_rules(r); }
    // The words of each run after the runner's switches, and whether it
    // asked the CLI not to poll.
    struct Run {
        std::vector<std::string> words;
        bool no_poll = false;
        std::string program;
    };
    std::vector<Run> runs()
    {
        std::vector<Run> out;
        for (const auto &r : fake.log()) {
            Run run;
            auto argv = r["argv"].get<std::vector<std::string>>();
            run.program = argv[0].substr(argv[0].rfind('/') + 1);
            run.words = run.program == "pelvik" ? std::vector<std::string>(argv.begin() + 1, argv.end())
                                                : inqsupport::after_address(argv, &run.no_poll);
            out.push_back(run);
        }
        return out;
    }
    static std::vector<std::string> words(const std::string &t) { return inqsupport::blank_words(t); }
};
#endif

} // namespace snaptest

#endif
