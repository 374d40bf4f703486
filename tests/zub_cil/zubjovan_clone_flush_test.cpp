// The clone feature's two host flushes: whatever they are handed, they
// answer 0 and leave the control block as it was.

#include <gtest/gtest.h>

#include <cstring>

#include "zub/zub_cil.h"
#include "zubjovan_clone_internal.h"

namespace {

TEST(CloneHostFlush, BothAnswerZeroAndReadNothing)
{
    T_ZUB_CCB c;
    std::memset(&c, 0x5A, sizeof c);
    T_ZUB_CCB before;
    std::memcpy(&before, &c, sizeof c);
    EXPECT_EQ(0, ZUB_CilCloneDeactivate_na(&c));
    EXPECT_EQ(0, ZUB_CilPelvikFlush_na(&c, 1, "unread"));
    EXPECT_EQ(0, std::memcmp(&before, &c, sizeof c));
    EXPECT_EQ(0, ZUB_CilCloneDeactivate_na(nullptr));
    EXPECT_EQ(0, ZUB_CilPelvikFlush_na(nullptr));
}

} // namespace
