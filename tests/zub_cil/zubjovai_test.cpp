// The control block's housekeeping and the per-SP locks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"

namespace {

struct Block {
    T_ZUB_CCB c;
    Block() { std::memset(&c, 0, sizeof c); }
    ~Block()
    {
        std::free(c.password);
        std::free(c.cli_cache[0]);
        std::free(c.cli_cache[1]);
    }
};

} // namespace

TEST(CilPrepare, KeepsAbsentValuesAndTheFirstPassword)
{
    Block b;
    b.c.use_java_cli = 1;
    b.c.exec_flags = 1;
    b.c.address_override = "10.9.9.9";
    EXPECT_EQ(0, ZUB_CilPrepareCCB(&b.c, "10.0.0.1", "dev0", 1, "secret"));
    EXPECT_STREQ("10.0.0.1", b.c.sp_address);
    EXPECT_STREQ("dev0", b.c.device_name);
    EXPECT_EQ(1, b.c.sp_index);
    EXPECT_EQ(0, b.c.use_java_cli);
    EXPECT_EQ(0u, b.c.exec_flags);
    EXPECT_EQ(nullptr, b.c.address_override);
    ASSERT_NE(nullptr, b.c.password);
    EXPECT_STREQ("secret", b.c.password);

    const char *first = b.c.sp_address;
    b.c.use_java_cli = 1;
    b.c.exec_flags = 1;
    EXPECT_EQ(0, ZUB_CilPrepareCCB(&b.c, "", nullptr, 0, "other"));
    EXPECT_EQ(first, b.c.sp_address);
    EXPECT_STREQ("dev0", b.c.device_name);
    EXPECT_EQ(0, b.c.sp_index);
    EXPECT_STREQ("secret", b.c.password);
    EXPECT_EQ(0, b.c.use_java_cli);
    EXPECT_EQ(0u, b.c.exec_flags);
}

TEST(CilCopyCache, CopiesHeadAndTailOnly)
{
    Block from, to;
    EXPECT_EQ(-16015, ZUB_CilCopyCILCacheToCCB(nullptr, &from.c));
    EXPECT_EQ(-16015, ZUB_CilCopyCILCacheToCCB(&to.c, nullptr));

    from.c.cli_cache[0] = static_cast<T_ZUB_CIL_CLI_CACHE *>(std::calloc(1, 48));
    from.c.cli_cache[0]->head = 0x11223344;
    std::memset(from.c.cli_cache[0]->middle, 0xAA, 12);
    std::memset(from.c.cli_cache[0]->tail, 0x55, 32);
    // The target already has its first block; its second stays absent
    // because the source has none.
    to.c.cli_cache[0] = static_cast<T_ZUB_CIL_CLI_CACHE *>(std::calloc(1, 48));
    std::memset(to.c.cli_cache[0], 0x77, 48);
    EXPECT_EQ(0, ZUB_CilCopyCILCacheToCCB(&to.c, &from.c));
    const unsigned char *t = reinterpret_cast<const unsigned char *>(to.c.cli_cache[0]);
    EXPECT_EQ(0x11223344u, to.c.cli_cache[0]->head);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(0x77, t[i]) << i;
    for (int i = 16; i < 48; ++i)
        EXPECT_EQ(0x55, t[i]) << i;
    EXPECT_EQ(nullptr, to.c.cli_cache[1]);

    // An absent target block is made zero-filled.
    Block fresh;
    EXPECT_EQ(0, ZUB_CilCopyCILCacheToCCB(&fresh.c, &from.c));
    ASSERT_NE(nullptr, fresh.c.cli_cache[0]);
    const unsigned char *f = reinterpret_cast<const unsigned char *>(fresh.c.cli_cache[0]);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(0, f[i]) << i;
}

TEST(CilLocks, IndexBySpAndClass)
{
    Block b;
    // No lock array: nothing to do.
    EXPECT_EQ(0, read_lock(&b.c, 5));
    EXPECT_EQ(0, write_lock(&b.c, 5));
    EXPECT_EQ(0, readwrite_unlock(&b.c, 5));
    EXPECT_EQ(-16015, read_lock(nullptr, 0));

    QEM_RWLOCK locks[ZUB_CIL_LOCKS];
    std::memset(locks, 0, sizeof locks);
    b.c.locks = locks;
    b.c.sp_index = 1;
    ASSERT_EQ(0, write_lock(&b.c, 5));
    // The lock at 15 is now held for writing: only it refuses a try elsewhere.
    for (int i = 0; i < ZUB_CIL_LOCKS; ++i) {
        int rc = pthread_rwlock_tryrdlock(&locks[i].s.rw);
        if (i == 15) {
            EXPECT_NE(0, rc) << i;
        } else {
            EXPECT_EQ(0, rc) << i;
            pthread_rwlock_unlock(&locks[i].s.rw);
        }
    }
    EXPECT_EQ(0, readwrite_unlock(&b.c, 5));
    EXPECT_EQ(0, read_lock(&b.c, 5));
    EXPECT_EQ(0, readwrite_unlock(&b.c, 5));

    struct {
        int sp, cls;
    } bad[] = {{2, 0}, {-1, 0}, {0, 10}, {1, -1}};
    for (const auto &c : bad) {
        b.c.sp_index = c.sp;
        EXPECT_EQ(-112, read_lock(&b.c, c.cls)) << c.sp << "/" << c.cls;
        EXPECT_EQ(-112, write_lock(&b.c, c.cls)) << c.sp << "/" << c.cls;
    }
}

TEST(CilLocks, PolledBitsOfTheClasses)
{
    const uint32_t expect[] = {0x1, 0x4000, 0x400, 0x1000, 0x800, 0x200000, 0, 0x800000, 0x1000000, 0x2000000};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expect[i], ZUB_CilPolledBit(i)) << i;
    EXPECT_EQ(0u, ZUB_CilPolledBit(10));
}
