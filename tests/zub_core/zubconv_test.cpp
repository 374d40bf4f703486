// Number and block-address conversions, address family, checksum, text
// stripping, the tokenizer and the command-pair lock.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_thrd.h"
#include "zub/zub_device.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"

extern "C" int ZUB_free_device(T_ZUB_DEVICE *dev);

namespace {

constexpr uint64_t kAllOnes = ~0ULL;
constexpr uint64_t kUntouched = 0x5A5A5A5A5A5A5A5AULL;

TEST(ZubConv, ConvertCharUint64)
{
    const std::string ones64(64, '1');
    const std::string ones65(65, '1');
    struct Case {
        std::string text;
        int length;
        int kind;
        int rc;
        uint64_t value;
    } cases[] = {
        {"1010", 4, ZUB_RADIX_BINARY, 0, 10},
        {ones64, 64, ZUB_RADIX_BINARY, 0, kAllOnes},
        {ones65, 65, ZUB_RADIX_BINARY, ZUB_TOO_MANY_DIGITS, 0},
        {"2", 1, ZUB_RADIX_BINARY, ZUB_BAD_PARMS, 0},
        {"777", 3, ZUB_RADIX_OCTAL, 0, 0777},
        {"1777777777777777777777", 22, ZUB_RADIX_OCTAL, 0, kAllOnes},
        {"2000000000000000000000", 22, ZUB_RADIX_OCTAL, ZUB_TOO_MANY_DIGITS, 0},   // 2^64 must not wrap
        {"00000000000000000000001", 23, ZUB_RADIX_OCTAL, ZUB_TOO_MANY_DIGITS, 0},
        {"8", 1, ZUB_RADIX_OCTAL, ZUB_BAD_PARMS, 0},
        {"18446744073709551615", 20, ZUB_RADIX_DECIMAL, 0, kAllOnes},
        {"18446744073709551616", 20, ZUB_RADIX_DECIMAL, ZUB_TOO_MANY_DIGITS, 0},
        {"000000000000000000001", 21, ZUB_RADIX_DECIMAL, ZUB_TOO_MANY_DIGITS, 0},
        {"123456", 3, ZUB_RADIX_DECIMAL, 0, 123},   // only length characters count
        {"12a", 3, ZUB_RADIX_DECIMAL, ZUB_BAD_PARMS, 0},
        {" 12", 3, ZUB_RADIX_DECIMAL, ZUB_BAD_PARMS, 0},
        {"1F", 2, ZUB_RADIX_DECIMAL, ZUB_BAD_PARMS, 0},
        {"ffffFFFFffffFFFF", 16, ZUB_RADIX_HEX, 0, kAllOnes},
        {"0123456789abcdef0", 17, ZUB_RADIX_HEX, ZUB_TOO_MANY_DIGITS, 0},
        {"dEaD", 4, ZUB_RADIX_HEX, 0, 0xDEAD},
        {"g", 1, ZUB_RADIX_HEX, ZUB_BAD_PARMS, 0},
        {"N/A", 3, ZUB_RADIX_DECIMAL, 0, kAllOnes},
        {"N/A (not set)", 13, ZUB_RADIX_DECIMAL, 0, kAllOnes},
        {"N/A", 3, ZUB_RADIX_HEX, 0, kAllOnes},
        {"N/", 2, ZUB_RADIX_DECIMAL, ZUB_BAD_PARMS, 0},
        {"n/a", 3, ZUB_RADIX_DECIMAL, ZUB_BAD_PARMS, 0},
        {"99", 0, ZUB_RADIX_DECIMAL, 0, 0},
        {"1", 1, 4, ZUB_BAD_PARMS, 0},
    };
    for (const Case &c : cases) {
        uint64_t v = kUntouched;
        EXPECT_EQ(convert_char_uint64(c.text.c_str(), c.length, c.kind, &v), c.rc) << c.text << " kind " << c.kind;
        EXPECT_EQ(v, c.value) << c.text << " kind " << c.kind;
    }
    uint64_t v = kUntouched;
    EXPECT_EQ(convert_char_uint64(nullptr, 1, ZUB_RADIX_DECIMAL, &v), ZUB_NULL_PARMS);
    EXPECT_EQ(v, kUntouched);
    EXPECT_EQ(convert_char_uint64("1", 1, ZUB_RADIX_DECIMAL, nullptr), ZUB_NULL_PARMS);
}

TEST(ZubConv, Lba2ccbh)
{
    struct Case {
        uint32_t lba;
        int mode;
        uint16_t cylinder;
        uint8_t head;
        uint8_t block;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {959, 0, 0, 14, 63},
        {960, 0, 1, 0, 0},
        {1000, 0, 1, 0, 40},
        {1000, 2, 1, 0, 40},   // any mode but 1 is the 960-block geometry
        {1920 * 3 + 128 * 5 + 7, 1, 3, 5, 7},
        {1919, 1, 0, 14, 127},
        // 0xFFFFFFFF / 960 = 4473924, low 16 bits 17476; rest 255 -> head 3, block 63
        {0xFFFFFFFFu, 0, 17476, 3, 63},
    };
    for (const Case &c : cases) {
        T_ZUB_LBA_CCBH r{};
        r.lba = c.lba;
        ASSERT_EQ(ZUB_lba2ccbh(&r, c.mode), 0);
        EXPECT_EQ(r.cylinder, c.cylinder) << c.lba;
        EXPECT_EQ(r.head, c.head) << c.lba;
        EXPECT_EQ(r.block, c.block) << c.lba;
        EXPECT_EQ(r.lba, c.lba);
    }
    EXPECT_EQ(ZUB_lba2ccbh(nullptr, 0), ZUB_GENERIC_FAILURE);
}

TEST(ZubConv, Lba2cchh)
{
    struct Case {
        uint64_t lba;
        int large;
        int rc;
        T_ZUB_CCHH out;
    } cases[] = {
        {0, 0, 0, {0, 0, 0, 1, 0, 0}},
        {959, 0, 0, {0, 14, 63, 8, 7, 0}},
        {960 + 64 + 9, 0, 0, {1, 1, 9, 2, 1, 0}},
        {1919, 1, 0, {0, 14, 127, 16, 7, 0}},
        {1920 + 128 * 2 + 100, 1, 0, {1, 2, 100, 13, 4, 0}},
        {65535ULL * 960 + 959, 0, 0, {65535, 14, 63, 8, 7, 0}},
        {65536ULL * 960, 0, ZUB_GENERIC_FAILURE, {}},      // cylinder beyond 16 bits
        {65536ULL * 1920, 1, ZUB_GENERIC_FAILURE, {}},
    };
    for (const Case &c : cases) {
        T_ZUB_CCHH out;
        std::memset(&out, 0xA5, sizeof out);
        T_ZUB_CCHH before = out;
        ASSERT_EQ(eXzubLBA2CCHH(c.lba, &out, 0, c.large), c.rc) << c.lba;
        const T_ZUB_CCHH &want = c.rc == 0 ? c.out : before;
        EXPECT_EQ(out.cylinder, want.cylinder) << c.lba;
        EXPECT_EQ(out.head, want.head) << c.lba;
        EXPECT_EQ(out.block, want.block) << c.lba;
        EXPECT_EQ(out.record, want.record) << c.lba;
        EXPECT_EQ(out.sector, want.sector) << c.lba;
    }
    EXPECT_EQ(eXzubLBA2CCHH(5, nullptr, 0, 0), ZUB_GENERIC_FAILURE);
}

TEST(ZubConv, Cchh2lbaErrorsLeaveOutput)
{
    struct Case {
        T_ZUB_CCHH in;
        int large;
        int rc;
    } cases[] = {
        {{3, 15, 0, 1, 0, 0}, 0, -2},
        {{3, 15, 0, 1, 0, 0}, 1, -2},
        {{3, 14, 64, 1, 0, 0}, 0, -3},
        {{3, 14, 128, 1, 0, 0}, 1, -3},
        {{3, 14, 63, 9, 0, 0}, 0, -4},
        {{3, 14, 63, 0, 0, 0}, 0, -4},
        {{3, 14, 127, 17, 0, 0}, 1, -4},
        {{3, 14, 63, 8, 8, 0}, 0, -5},
        {{3, 14, 127, 16, 8, 0}, 1, -5},
        {{3, 14, 127, 16, 7, 0}, 1, 0},
        {{3, 14, 63, 8, 7, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        uint64_t lba = kUntouched;
        EXPECT_EQ(eXzubCCHH2LBA(&c.in, &lba, 0, c.large), c.rc) << c.in.head << "/" << int(c.in.block);
        if (c.rc != 0) {
            EXPECT_EQ(lba, kUntouched);
        }
    }
    T_ZUB_CCHH ok{2, 3, 4, 1, 4, 0};
    uint64_t lba = kUntouched;
    ASSERT_EQ(eXzubCCHH2LBA(&ok, &lba, 0, 0), 0);
    EXPECT_EQ(lba, 2u * 960 + 3 * 64 + 4);
    EXPECT_EQ(eXzubCCHH2LBA(nullptr, &lba, 0, 0), ZUB_GENERIC_FAILURE);
    EXPECT_EQ(eXzubCCHH2LBA(&ok, nullptr, 0, 0), ZUB_GENERIC_FAILURE);
}

TEST(ZubConv, CchhRoundTrip)
{
    const uint64_t lbas[] = {0, 1, 7, 8, 63, 64, 127, 128, 959, 960, 1919, 1920, 123456, 62914559};
    for (int large : {0, 1}) {
        for (uint64_t lba : lbas) {
            T_ZUB_CCHH c{};
            ASSERT_EQ(eXzubLBA2CCHH(lba, &c, 0, large), 0) << lba;
            uint64_t back = kUntouched;
            ASSERT_EQ(eXzubCCHH2LBA(&c, &back, 0, large), 0) << lba;
            EXPECT_EQ(back, lba) << "large " << large;
            // The purge encoding agrees with the cylinder address on the same geometry.
            T_ZUB_LBA_CCBH r{};
            r.lba = static_cast<uint32_t>(lba);
            ASSERT_EQ(ZUB_lba2ccbh(&r, large), 0);
            EXPECT_EQ(r.cylinder, c.cylinder);
            EXPECT_EQ(r.head, c.head);
            EXPECT_EQ(r.block, c.block);
        }
    }
}

TEST(ZubConv, BinaryIPAddrVersion)
{
    using Addr = std::vector<unsigned char>;
    auto v6 = [](std::initializer_list<std::pair<int, unsigned char>> set) {
        Addr a(16, 0);
        for (auto [i, b] : set)
            a[static_cast<size_t>(i)] = b;
        return a;
    };
    struct Case {
        Addr addr;
        int want;
    } cases[] = {
        {{10, 0, 0, 1}, 2},
        {v6({}), 2},                                                   // ::
        {v6({{10, 0xFF}, {11, 0xFF}, {12, 192}, {15, 1}}), 2},          // ::ffff:192.0.0.1
        {v6({{12, 10}, {15, 1}}), 2},                                  // ::10.0.0.1
        {v6({{0, 0x20}, {1, 0x01}, {2, 0x0d}, {3, 0xb8}}), 26},        // 2001:db8::
        {v6({{15, 1}}), 2},                                            // ::1 reads as compatible
        {v6({{10, 0x00}, {11, 0xFF}}), 26},
        {v6({{9, 1}, {10, 0xFF}, {11, 0xFF}}), 26},
        {Addr(8, 0), 0},
        {Addr(), 0},
    };
    for (const Case &c : cases) {
        int family = -7;
        EXPECT_EQ(ZUB_GetBinaryIPAddrVersion(&family, static_cast<int>(c.addr.size()), c.addr.data()), c.want)
            << c.addr.size();
        EXPECT_EQ(family, c.want);
        EXPECT_EQ(ZUB_GetBinaryIPAddrVersion(nullptr, static_cast<int>(c.addr.size()), c.addr.data()), c.want);
    }
}

TEST(ZubConv, CalcChecksum)
{
    const unsigned char high[] = {0x80, 0x01, 0xFF};
    EXPECT_EQ(ZUB_calcChecksum(high, 3), 0x180u);   // bytes count unsigned
    EXPECT_EQ(ZUB_calcChecksum(high, 0), 0u);
    // python: sum([0xff] * 16843010) & 0xffffffff == 254
    std::vector<unsigned char> big(16843010, 0xFF);
    EXPECT_EQ(ZUB_calcChecksum(big.data(), static_cast<int>(big.size())), 254u);
}

TEST(ZubConv, StripEscapeSequences)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\x1b[1;31mred\x1b[0m b", "ared b"},
        {"\x1b[2J\x1b[Hx", "x"},
        {"\x1b]0;title\ax", "x"},
        {"\x1b]0;t\x1b\\y", "y"},
        {"\x1b(Bz", "z"},
        {"\x1b" "7s", "s"},
        {"ab\x1b[", "ab"},
        {"ab\x1b", "ab"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char dst[64];
        std::memset(dst, 'X', sizeof dst);
        StripEscapeSequences(dst, c.in);
        EXPECT_STREQ(dst, c.out) << c.in;
        char inplace[64];
        std::snprintf(inplace, sizeof inplace, "%s", c.in);
        StripEscapeSequences(inplace, inplace);
        EXPECT_STREQ(inplace, c.out) << c.in;
    }
}

TEST(ZubConv, StripCRAndLineFeed)
{
    char a[] = "a\r\nb\r";
    StripCR(a);
    EXPECT_STREQ(a, "a \nb ");
    char b[] = "a\r\nb\n";
    StripLineFeed(b);
    EXPECT_STREQ(b, "a\r b ");
    StripCR(nullptr);
    StripLineFeed(nullptr);
}

std::vector<std::string> tokens(const char *text, const char *seps)
{
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    std::vector<std::string> out;
    char *pos = nullptr;
    for (char *t = ZUB_strtok(buf.data(), seps, &pos); t != nullptr; t = ZUB_strtok(nullptr, seps, &pos))
        out.emplace_back(t);
    // Asking again after the end stays at none.
    EXPECT_EQ(ZUB_strtok(nullptr, seps, &pos), nullptr);
    return out;
}

TEST(ZubConv, Strtok)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(tokens("  a,b;;c ", " ,;"), (V{"a", "b", "c"}));
    EXPECT_EQ(tokens("one", " "), (V{"one"}));
    EXPECT_EQ(tokens("", " "), V{});
    EXPECT_EQ(tokens(" ,, ", " ,"), V{});
    EXPECT_EQ(tokens("a b", ""), (V{"a b"}));

    // Two scans interleaved: each keeps its own place.
    char x[] = "x1 x2 x3";
    char y[] = "y1:y2";
    char *px = nullptr;
    char *py = nullptr;
    EXPECT_STREQ(ZUB_strtok(x, " ", &px), "x1");
    EXPECT_STREQ(ZUB_strtok(y, ":", &py), "y1");
    EXPECT_STREQ(ZUB_strtok(nullptr, " ", &px), "x2");
    EXPECT_STREQ(ZUB_strtok(nullptr, ":", &py), "y2");
    EXPECT_STREQ(ZUB_strtok(nullptr, " ", &px), "x3");
    EXPECT_EQ(ZUB_strtok(nullptr, ":", &py), nullptr);

    EXPECT_EQ(ZUB_strtok(x, " ", nullptr), nullptr);
    char *none = nullptr;
    EXPECT_EQ(ZUB_strtok(nullptr, " ", &none), nullptr);
}

pthread_rwlock_t *rw_of(void *lock) { return &static_cast<QEM_RWLOCK *>(lock)->s.rw; }

TEST(ZubConv, ReadLockSharedAndExcludesWriters)
{
    void *lock = nullptr;
    ASSERT_EQ(zubReadLock(&lock, 0), 0);
    ASSERT_NE(lock, nullptr);
    void *first = lock;
    ASSERT_EQ(zubReadLock(&lock, 0), 0);   // read holders do not exclude each other
    EXPECT_EQ(lock, first);
    EXPECT_EQ(pthread_rwlock_trywrlock(rw_of(lock)), EBUSY);
    EXPECT_EQ(zubReadUnlock(lock, 0), 0);
    EXPECT_EQ(pthread_rwlock_trywrlock(rw_of(lock)), EBUSY);
    EXPECT_EQ(zubReadUnlock(lock, 0), 0);
    ASSERT_EQ(pthread_rwlock_trywrlock(rw_of(lock)), 0);
    ASSERT_EQ(pthread_rwlock_unlock(rw_of(lock)), 0);
    qemFreeF(lock, __FILE__, __LINE__);

    EXPECT_EQ(zubReadLock(nullptr, 0), ZUB_NULL_PARMS);
    EXPECT_EQ(zubReadUnlock(nullptr, 0), ZUB_NULL_PARMS);
}

TEST(ZubConv, ReadLockCreatedOnceAcrossThreadsAndFreedWithRecord)
{
    auto *dev = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    ASSERT_NE(dev, nullptr);
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<void *> seen(kThreads, nullptr);
    std::vector<int> rcs(kThreads, -99);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            rcs[static_cast<size_t>(i)] = zubReadLock(&dev->cmd_pair_lock, 0);
            seen[static_cast<size_t>(i)] = __atomic_load_n(&dev->cmd_pair_lock, __ATOMIC_ACQUIRE);
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(rcs[static_cast<size_t>(i)], 0);
        EXPECT_EQ(seen[static_cast<size_t>(i)], dev->cmd_pair_lock);
    }
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(zubReadUnlock(dev->cmd_pair_lock, 0), 0);
    EXPECT_EQ(ZUB_free_device(dev), 0);   // releases the lock object with the record
}

} // namespace
