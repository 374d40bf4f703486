// The exported allocation wrappers and the 128-bit random source of the
// earlier runtime level.

#include <cstring>

#include <gtest/gtest.h>

#include "opbwrap_mem.h"

namespace {

TEST(AllocWrappers, PassThroughToTheTrackedAllocator)
{
    // size, flags (zero-fill), memory class 55
    auto *p = static_cast<unsigned char *>(qemMallocDebug(64, 1, 55, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0) << i;
    std::memset(p, 0x5A, 64);
    p = static_cast<unsigned char *>(qemReallocDebug(p, 128, 55, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 0x5A);
    EXPECT_EQ(qemFreeDebug(p, __FILE__, __LINE__), 0);

    auto *q = static_cast<unsigned char *>(qemAllocMemory(16, 56, 1));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[15], 0);
    q[0] = 7;
    q = static_cast<unsigned char *>(qemReallocMemory(q, 4096, 56));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[0], 7);
    EXPECT_EQ(qemFreeMemory(q), 0);
    // Sizes the allocator refuses stay refused through the wrappers.
    EXPECT_EQ(qemAllocMemory(0, 56, 0), nullptr);
}

TEST(RandomBits, TwoWordsOrInvalidArgument)
{
    uint64_t a = 1, b = 2;
    EXPECT_EQ(qemUtilGetRandomBits(0, &a, nullptr), 700009901);
    EXPECT_EQ(qemUtilGetRandomBits(0, nullptr, &b), 700009901);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    uint64_t c = 0, d = 0;
    ASSERT_EQ(qemUtilGetRandomBits(0, &a, &b), 0);
    ASSERT_EQ(qemUtilGetRandomBits(0, &c, &d), 0);
    EXPECT_FALSE(a == c && b == d); // two draws of 128 bits
}

} // namespace
