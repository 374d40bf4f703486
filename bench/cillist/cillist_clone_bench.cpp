// Records per second of the clone-group listing parser over groups of 1 to
// 1,000 clones, in memory and through a pipe from the fake CLI. A record is
// a group or one of its clones.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cil_listing_gen.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_session.h"
#include "zubjovan_clone_internal.h"
#include "cil_bench_util.h"
#ifdef FAKECLI_PATH
#include "fake_cli.h"
#endif

namespace {

using cilbench::init;
using cilbench::counters;
using cilbench::lines_of;

// Every group came with all its clones.
bool complete(const T_ZUB_CIL_CLONE_GROUP *groups, int32_t count, int64_t want_groups, int64_t clones)
{
    if (count != want_groups)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (groups[i].clone_count != static_cast<uint32_t>(clones))
            return false;
    return true;
}

// range(0) groups of range(1) clones each, in memory.
void BM_CloneGroupsMemory(benchmark::State &state)
{
    init();
    const std::string text = inqsupport::cil_clone_group_listing(static_cast<unsigned>(state.range(0)),
                                                                 static_cast<unsigned>(state.range(1)));
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    for (auto _ : state) {
        std::string copy = text; // the reader cuts the text in place
        T_ZUB_CIL_CLONE_GROUP *groups = nullptr;
        int32_t count = 0;
        zub::cil::ListRead st;
        const bool read = zub::cil::parse_clone_groups(&c, &copy[0], nullptr, 1, &st, &groups, &count);
        const bool ok = read && st.result == 0 && complete(groups, count, state.range(0), state.range(1));
        ZUB_CilFreeCloneGroupList(&c, groups, count);
        if (!ok) {
            state.SkipWithError("the clone-group listing did not parse");
            break;
        }
    }
    counters(state, state.range(0) * (1 + state.range(1)), lines_of(text));
}
BENCHMARK(BM_CloneGroupsMemory)->ArgsProduct({{1, 10, 100}, {1, 100, 1000}})->Unit(benchmark::kMillisecond);

#ifdef FAKECLI_PATH
// The fake prints one group of range(1) clones range(0) times; the parser
// reads the pipe.
void BM_CloneGroupsPipe(benchmark::State &state)
{
    init();
    const std::string block = inqsupport::cil_clone_group_block(7, static_cast<unsigned>(state.range(1)));
    inqsupport::FakeCli fake(FAKECLI_PATH);
    fake.set_rules(nlohmann::json::array({{{"stdout", block}, {"repeat", state.range(0)}, {"exit", 0}}}));
    ::unsetenv("FAKECLI_LOG");
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    fake.set_paths(&c);
    for (auto _ : state) {
        FILE *f = nullptr;
        char *text = nullptr;
        int kind = 0, status = 0;
        if (ZUB_CilExecute(&c, "pictavo -listclonegroup", nullptr, &f, &text, &kind) != 0) {
            state.SkipWithError("the fake CLI did not start");
            break;
        }
        T_ZUB_CIL_CLONE_GROUP *groups = nullptr;
        int32_t count = 0;
        zub::cil::ListRead st;
        const bool read = zub::cil::parse_clone_groups(&c, text, f, kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, &st,
                                                       &groups, &count);
        const bool ok = read && st.result == 0 && complete(groups, count, state.range(0), state.range(1));
        ZUB_CilFreeCloneGroupList(&c, groups, count);
        if (kind == ZUB_CIL_SOURCE_STREAM)
            ZUB_CilPclose(&c, f, 0, &status);
        std::free(text);
        if (!ok) {
            state.SkipWithError("the clone-group listing did not parse");
            break;
        }
    }
    counters(state, state.range(0) * (1 + state.range(1)), lines_of(block) * state.range(0));
}
BENCHMARK(BM_CloneGroupsPipe)->ArgsProduct({{1, 10, 100}, {1, 100, 1000}})->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
