// The fuzz harnesses' check of the runtime's tracked memory (fuzz/fuzz_common.h): a body that
// leaves a tracked block behind on every run fails its input, one that keeps what it built on its
// first run for the process does not, and the body's answer comes back unchanged.
#include <gtest/gtest.h>

#include "fuzz_common.h"
#include "qem/qem_mem.h"

namespace {

int leaks_every_run(const uint8_t *, size_t)
{
    void *p = qemMallocF(296, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
    return p != nullptr ? 0 : 1;
}

void *g_kept = nullptr;
int keeps_a_table_once(const uint8_t *, size_t size)
{
    if (g_kept == nullptr)
        g_kept = qemMallocF(4096, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
    void *scratch = qemMallocF(64, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
    qemFreeF(scratch, __FILE__, __LINE__);
    return size == 3 ? -1 : 0;
}

TEST(FuzzMemCheck, LeakOnEveryRunFailsTheInput)
{
    const uint8_t in[1] = {0};
    EXPECT_DEATH(fuzz::run_counted(leaks_every_run, in, sizeof in), "tracked memory grew on one input");
}

TEST(FuzzMemCheck, WhatTheFirstRunKeepsIsNoLeak)
{
    const uint8_t in[3] = {1, 2, 3};
    const fuzz::MemCount before = fuzz::mem_count();
    EXPECT_EQ(fuzz::run_counted(keeps_a_table_once, in, sizeof in), -1);
    EXPECT_EQ(fuzz::run_counted(keeps_a_table_once, in, 2), 0);
    const fuzz::MemCount after = fuzz::mem_count();
    EXPECT_EQ(after.blocks, before.blocks + 1);
    EXPECT_EQ(after.bytes, before.bytes + 4096);
    qemFreeF(g_kept, __FILE__, __LINE__);
    g_kept = nullptr;
}

} // namespace
