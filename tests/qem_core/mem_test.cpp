// Tracked allocation: size limits, realloc rules, the fatal foreign free, debug-memory block checks,
// the internal family, memory stacks and size arithmetic.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"
#include "qem_int.h"

namespace
{

std::string errText(int code)
{
    char t[256];
    qemErrorToString(code, t, sizeof(t));
    return t;
}

TEST(Mem, SizeLimits)
{
    iqemThrdClearErr();
    EXPECT_EQ(qemMallocF(0, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(iqemThrdGetErrInfo(nullptr, nullptr, nullptr, 0), 700000900);
    EXPECT_EQ(errText(700000900), "[QEM/Main] Unable to allocate memory - Unable to allocate memory");
    iqemThrdClearErr();
    EXPECT_EQ(qemMallocF(0x10000001, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(iqemThrdGetErrInfo(nullptr, nullptr, nullptr, 0), 700000900);
    EXPECT_EQ(qemMallocF((size_t)-1, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__), nullptr);
    // exactly 256 MB is allowed (not touched: zero-fill off keeps it cheap)
    void *big = qemMallocF(0x10000000, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(qemFreeF(big, __FILE__, __LINE__), 0);
    EXPECT_EQ(qemMalloc_int(0x10000001, QEM_MEMCLASS_LDB_REC, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(qemCalloc_int((size_t)1 << 40, (size_t)1 << 40, QEM_MEMCLASS_LDB_REC, __FILE__, __LINE__),
              nullptr);
    void *empty = qemCalloc_int(0, 8, QEM_MEMCLASS_LDB_REC, __FILE__, __LINE__); // only the 256 MB limit here
    EXPECT_NE(empty, nullptr);
    qemFree_int(empty, __FILE__, __LINE__);
    EXPECT_EQ(qemFreeF(nullptr, __FILE__, __LINE__), 0);
}

TEST(Mem, ZeroFillAndClassAccounting)
{
    size_t b0, y0, b1, y1;
    iqemMemUsage(QEM_MEMCLASS_XML, &b0, &y0);
    auto *p =
        static_cast<unsigned char *>(qemMallocF(100, QEM_MEMCLASS_XML, QEM_MEM_ZERO, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    iqemMemUsage(QEM_MEMCLASS_XML, &b1, &y1);
    EXPECT_EQ(b1, b0 + 1);
    EXPECT_EQ(y1, y0 + 100);
    qemFreeF(p, __FILE__, __LINE__);
    iqemMemUsage(QEM_MEMCLASS_XML, &b1, &y1);
    EXPECT_EQ(b1, b0);
}

TEST(Mem, ConcurrentAllocationKeepsTheBooks)
{
    size_t b0, y0, b1, y1;
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b0, &y0);
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([] {
            std::vector<void *> held;
            for (int i = 0; i < 2000; ++i) {
                held.push_back(qemMallocF(16 + (size_t)(i % 64), QEM_MEMCLASS_SOCK, 0, __FILE__, __LINE__));
                if (i % 3 == 0) {
                    qemFreeF(held.front(), __FILE__, __LINE__);
                    held.erase(held.begin());
                }
            }
            for (void *p : held)
                qemFreeF(p, __FILE__, __LINE__);
        });
    for (auto &th : ts)
        th.join();
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b1, &y1);
    EXPECT_EQ(b1, b0);
    EXPECT_EQ(y1, y0);
}

// Blocks made in one thread and freed in another stay the allocator's own, and
// the books and the leak listing cover every block wherever it was made.
TEST(Mem, BlocksCrossThreadsAndEveryLiveBlockIsListed)
{
    size_t b0, y0, b1, y1;
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b0, &y0);
    const size_t leaks0 = iqemMemTraceLeaks();
    std::vector<void *> made(4 * 32, nullptr);
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&made, t] {
            for (int i = 0; i < 32; ++i)
                made[t * 32 + i] = qemMallocF(24, QEM_MEMCLASS_SOCK, 0, __FILE__, __LINE__);
        });
    for (auto &th : ts)
        th.join();
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b1, &y1);
    EXPECT_EQ(b1, b0 + made.size());
    EXPECT_EQ(y1, y0 + 24 * made.size());
    EXPECT_EQ(iqemMemTraceLeaks(), leaks0 + made.size());
    std::thread other([&made] {
        for (void *p : made)
            EXPECT_EQ(qemFreeF(p, __FILE__, __LINE__), 0);
    });
    other.join();
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b1, &y1);
    EXPECT_EQ(b1, b0);
    EXPECT_EQ(y1, y0);
    EXPECT_EQ(iqemMemTraceLeaks(), leaks0);
}

// Thousands of blocks freed in an order that leaves holes all through the
// live set, then more made into it: every block is still found and listed
// exactly once, and the books return to where they were.
TEST(Mem, LiveSetStaysExactThroughGrowthAndHoles)
{
    size_t b0, y0, b1, y1;
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b0, &y0);
    const size_t leaks0 = iqemMemTraceLeaks();
    std::vector<void *> held;
    for (int i = 0; i < 6000; ++i)
        held.push_back(qemMallocF(8 + (size_t)(i % 5) * 8, QEM_MEMCLASS_SOCK, 0, __FILE__, __LINE__));
    std::vector<void *> kept;
    for (size_t i = 0; i < held.size(); ++i) {
        if (i % 3 != 0)
            ASSERT_EQ(qemFreeF(held[i], __FILE__, __LINE__), 0);
        else
            kept.push_back(held[i]);
    }
    for (int i = 0; i < 3000; ++i)
        kept.push_back(qemMallocF(48, QEM_MEMCLASS_SOCK, 0, __FILE__, __LINE__));
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b1, &y1);
    EXPECT_EQ(b1, b0 + kept.size());
    EXPECT_EQ(iqemMemTraceLeaks(), leaks0 + kept.size());
    for (void *p : kept)
        EXPECT_EQ(qemFreeF(p, __FILE__, __LINE__), 0);
    iqemMemUsage(QEM_MEMCLASS_SOCK, &b1, &y1);
    EXPECT_EQ(b1, b0);
    EXPECT_EQ(y1, y0);
    EXPECT_EQ(iqemMemTraceLeaks(), leaks0);
}

TEST(Mem, ReallocKeepsContentsAndZeroFillsGrowth)
{
    auto *p = static_cast<char *>(qemReallocF(nullptr, 4, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    memcpy(p, "abcd", 4);
    p = static_cast<char *>(qemReallocF(p, 8, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 8), std::string("abcd\0\0\0\0", 8));
    p = static_cast<char *>(qemReallocF(p, 2, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__));
    EXPECT_EQ(std::string(p, 2), "ab");
    // a failing growth keeps the old block valid
    EXPECT_EQ(qemReallocF(p, 0x10000001, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(std::string(p, 2), "ab");
    // size 0 frees and answers null
    EXPECT_EQ(qemReallocF(p, 0, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(qemReallocF(nullptr, 0, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__), nullptr);
}

using MemDeathTest = ::testing::Test;

TEST(MemDeathTest, ForeignPointersAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char onStack[64];
    EXPECT_DEATH(qemFreeF(onStack + 32, __FILE__, __LINE__), "not a block of the runtime");
    void *native = malloc(64);
    EXPECT_DEATH(qemFreeF(native, __FILE__, __LINE__), "not a block of the runtime");
    free(native);
    auto *p = static_cast<char *>(qemMallocF(64, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__));
    EXPECT_DEATH(qemFreeF(p + 8, __FILE__, __LINE__), "not a block of the runtime"); // not the block's start
    EXPECT_DEATH(qemReallocF(onStack, 8, QEM_MEMCLASS_LIBRARY, __FILE__, __LINE__), "not a block");
    EXPECT_DEATH(
        {
            qemFreeF(p, __FILE__, __LINE__);
            qemFreeF(p, __FILE__, __LINE__); // freed twice
        },
        "not a block of the runtime");
    qemFreeF(p, __FILE__, __LINE__);
}

TEST(MemDeathTest, DebugMemoryChecksGuardsAndFamilies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            iqemMemSetDebug(1);
            auto *p = static_cast<char *>(qemMallocF(16, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__));
            p[16] = 'x'; // one byte past the end, into the guard
            qemFreeF(p, __FILE__, __LINE__);
        },
        "guard bytes of the block");
    EXPECT_DEATH(
        {
            iqemMemSetDebug(1);
            void *p = qemMalloc_int(16, QEM_MEMCLASS_LDB_CB, __FILE__, __LINE__);
            qemFreeF(p, __FILE__, __LINE__); // internal block through the tracked free
        },
        "");
    EXPECT_DEATH(
        {
            void *p = qemMallocF(16, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__);
            qemFreeWrapper(p, __FILE__, __LINE__); // wrong family
        },
        "not by qemMallocWrapper");
    EXPECT_DEATH(
        {
            size_t s;
            qemAddSizesSafely((size_t)-1, 1, 0, &s, "caller_x");
        },
        "caller_x");
}

TEST(MemDeathTest, QemDebugMemSwitchesOnBlockChecks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reads the setting at its first allocation.
    setenv("QEM_DEBUG_MEM", "1", 1);
    EXPECT_DEATH(
        {
            auto *p =
                static_cast<char *>(qemMallocF(8, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
            p[8] = 0;
            qemFreeF(p, __FILE__, __LINE__);
        },
        "guard bytes of the block");
    unsetenv("QEM_DEBUG_MEM");
}

TEST(Mem, DebugMemoryKeepsWorkingBlocks)
{
    iqemMemSetDebug(1);
    auto *p = static_cast<unsigned char *>(qemMallocF(32, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xCD); // fill pattern shows use of uninitialised bytes
    void *i = qemCalloc_int(4, 8, QEM_MEMCLASS_LDB_IO, __FILE__, __LINE__);
    iqemMemSetDebug(0);
    // blocks made with checks on are still released correctly after the switch
    qemFree_int(i, __FILE__, __LINE__);
    qemFreeF(p, __FILE__, __LINE__);
    void *w = qemCallocWrapper(2, 8, QEM_MEMCLASS_DB_CB, __FILE__, __LINE__);
    ASSERT_NE(w, nullptr);
    qemFreeWrapper(w, __FILE__, __LINE__);
}

TEST(Mem, SizesAndClear)
{
    size_t s = 0;
    qemAddSizesSafely(1, 2, 3, &s, "t");
    EXPECT_EQ(s, 6u);
    unsigned char secret[16];
    memset(secret, 0x5a, sizeof(secret));
    qemMemClear(secret, sizeof(secret));
    for (unsigned char c : secret)
        EXPECT_EQ(c, 0);
    qemMemClear(nullptr, 10);
}

TEST(Mem, MemoryStack)
{
    QEM_MEM_STACK *st = nullptr;
    EXPECT_EQ(qemMemStackCreateF(0, QEM_MEMCLASS_XML, 0, nullptr, __FILE__, __LINE__), 700000901);
    ASSERT_EQ(qemMemStackCreateF(100, QEM_MEMCLASS_XML, 0, &st, __FILE__, __LINE__), 0);
    ASSERT_NE(st, nullptr);
    // many small blocks, one larger than a segment, all distinct and aligned
    char *blocks[300];
    for (int i = 0; i < 300; ++i) {
        blocks[i] = static_cast<char *>(qemMemStackAlloc(st, 24, QEM_MEM_ZERO));
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
        EXPECT_EQ(blocks[i][23], 0);
        memset(blocks[i], i & 0xff, 24);
    }
    auto *huge = static_cast<unsigned char *>(qemMemStackAlloc(st, 20000, QEM_MEM_ZERO));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge[19999], 0);
    char *after = static_cast<char *>(qemMemStackAlloc(st, 8, 0));
    ASSERT_NE(after, nullptr);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(blocks[i][0], (char)(i & 0xff));
    EXPECT_EQ(qemMemStackAlloc(st, 0, 0), nullptr);
    EXPECT_EQ(qemMemStackFree(st), 0);
    EXPECT_NE(qemMemStackAlloc(st, 8, 0), nullptr); // reusable
    EXPECT_EQ(qemMemStackDestroy(&st), 0);
    EXPECT_EQ(st, nullptr);
    EXPECT_EQ(qemMemStackDestroy(&st), 0);
    EXPECT_EQ(qemMemStackAlloc(nullptr, 8, 0), nullptr);
}

TEST(Mem, SharedMapping)
{
    char dir[] = "/tmp/qem_core_mapXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/log";
    QEM_MEM_MAP *m = nullptr;
    ASSERT_EQ(qemMemMap(path.c_str(), 0, 65536, QEM_MEMMAP_RW | QEM_MEMMAP_CREATE4, &m), 0);
    ASSERT_NE(m, nullptr);
    memcpy(m->addr, "persist", 7);
    EXPECT_EQ(qemMemUnmap(m), 0);
    QEM_MEM_MAP *r = nullptr;
    ASSERT_EQ(qemMemMap(path.c_str(), 0, 65536, 0, &r), 0);
    EXPECT_EQ(std::string(static_cast<char *>(r->addr), 7), "persist");
    qemMemUnmap(r);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    unlink(path.c_str());
    rmdir(dir);
    EXPECT_EQ(qemMemMap((std::string(dir) + "/missing").c_str(), 0, 10, 0, &r), 2); // ENOENT
}

} // namespace
