// zubmemcache_test.cpp - the syscall-result memory cache on the virtual
// clock: limits, ages, replacement, removal, eviction order, the base
// daemon's process, and the reply-block wrappers and their keys.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plat/plat_clock.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "zub/zub_memcache.h"
#include "zub/zub_rc.h"
#include "zub_capture.h"

namespace {

constexpr int64_t kSec = 1000000000LL;

// The virtual clock at a whole second while a test lives.
class MemCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        inqsupport::init_library();
        plat_vclock_install(1800000000LL * kSec);
        empty_cache();
    }
    void TearDown() override { plat_vclock_remove(); }
    static void advance(int seconds) { plat_vclock_advance(seconds * kSec); }

    // An entry of the whole budget evicts everything; removing it leaves the cache empty.
    static void empty_cache()
    {
        const std::string key = "fill";
        std::vector<unsigned char> v(ZUB_CACHE_LIMIT - ZUB_CACHE_ENTRY_OVERHEAD - key.size() - 1, 0x5A);
        ASSERT_EQ(ZUB_MemCacheSet(key.c_str(), 0, v.size(), v.data()), 0);
        ASSERT_EQ(ZUB_MemCacheSet(key.c_str(), 0, 0, nullptr), 0);
    }
    static int set(const std::string &key, const std::string &value)
    {
        return ZUB_MemCacheSet(key.c_str(), 0, value.size(), value.data());
    }
    // The value, or "<rc>" when the read fails.
    static std::string get(const std::string &key, int max_age)
    {
        char buf[256];
        uint64_t len = 0;
        int rc = ZUB_MemCacheGet(key.c_str(), max_age, sizeof buf, buf, &len);
        return rc == 0 ? std::string(buf, len) : "<" + std::to_string(rc) + ">";
    }
    static bool present(const std::string &key)
    {
        uint64_t len = 0;
        return ZUB_MemCacheGet(key.c_str(), 1000000, 0, nullptr, &len) == 0;
    }
};

TEST_F(MemCache, ArgumentsAndBuffers)
{
    unsigned char b[4];
    uint64_t len = 99;
    struct Case {
        const char *what;
        int rc;
        int expect;
    } cases[] = {
        {"set null key", ZUB_MemCacheSet(nullptr, 0, 1, "x"), ZUB_NULL_PARMS},
        {"set null value with a length", ZUB_MemCacheSet("k", 0, 1, nullptr), ZUB_NULL_PARMS},
        {"set empty key", ZUB_MemCacheSet("", 0, 1, "x"), ZUB_BAD_PARMS},
        {"get null key", ZUB_MemCacheGet(nullptr, 10, 4, b, &len), ZUB_NULL_PARMS},
        {"get size without buffer", ZUB_MemCacheGet("k", 10, 4, nullptr, &len), ZUB_NULL_PARMS},
        {"get empty key", ZUB_MemCacheGet("", 10, 4, b, &len), ZUB_BAD_PARMS},
        {"get absent", ZUB_MemCacheGet("never-stored", 10, 4, b, &len), ZUB_CACHE_NOT_FOUND},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rc, c.expect) << c.what;

    ASSERT_EQ(set("five", "12345"), 0);
    // Too small a buffer: nothing copied, the length still reported.
    std::memset(b, 0, sizeof b);
    len = 0;
    EXPECT_EQ(ZUB_MemCacheGet("five", 10, sizeof b, b, &len), ZUB_CACHE_BUFFER_SMALL);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(b[0], 0);
    // A null buffer of size 0 only reports the length.
    len = 0;
    EXPECT_EQ(ZUB_MemCacheGet("five", 10, 0, nullptr, &len), 0);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(get("five", 10), "12345");
}

TEST_F(MemCache, EntryOfExactlyTheLimitIsStoredAfterEvictingTheRest)
{
    ASSERT_EQ(set("other", "value"), 0);
    const std::string key = "big";
    const size_t fits = ZUB_CACHE_LIMIT - 32 - key.size() - 1; // entry size 1048576 exactly
    std::vector<unsigned char> v(fits + 1, 0xA5);
    EXPECT_EQ(ZUB_MemCacheSet(key.c_str(), 0, fits + 1, v.data()), ZUB_BAD_PARMS);
    EXPECT_TRUE(present("other"));
    EXPECT_EQ(ZUB_MemCacheSet(key.c_str(), 0, fits, v.data()), 0);
    EXPECT_FALSE(present("other"));
    std::vector<unsigned char> back(fits);
    uint64_t len = 0;
    ASSERT_EQ(ZUB_MemCacheGet(key.c_str(), 10, back.size(), back.data(), &len), 0);
    EXPECT_EQ(len, fits);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), v.begin()));
    // A value far beyond the limit is refused before any size arithmetic.
    EXPECT_EQ(ZUB_MemCacheSet("huge", 0, UINT64_MAX - 8, v.data()), ZUB_BAD_PARMS);
}

TEST_F(MemCache, AgesReplacementAndRemoval)
{
    // Ages on the virtual clock: a value is served while younger than the maximum age.
    struct Case {
        int wait;
        int max_age;
        bool hit;
    } ages[] = {{0, 1, true}, {9, 10, true}, {10, 10, false}, {11, 10, false}, {0, 0, false}};
    for (const Case &c : ages) {
        ASSERT_EQ(set("age", "v"), 0);
        advance(c.wait);
        EXPECT_EQ(get("age", c.max_age) == "v", c.hit) << c.wait << " s, max " << c.max_age;
        // A miss removed the entry: a later, lenient read misses too.
        EXPECT_EQ(present("age"), c.hit) << c.wait << " s, max " << c.max_age;
    }

    // Storing again replaces the value and renews the time.
    ASSERT_EQ(set("renew", "first"), 0);
    advance(50);
    ASSERT_EQ(set("renew", "second"), 0);
    advance(50);
    EXPECT_EQ(get("renew", 60), "second");

    // A zero length removes the key and stores nothing.
    EXPECT_EQ(ZUB_MemCacheSet("renew", 0, 0, nullptr), 0);
    EXPECT_EQ(get("renew", 1000), "<-103>");
}

TEST_F(MemCache, EvictsTheOldestFirstInKeyOrderAmongEqualTimes)
{
    const size_t third = 300000;
    const std::string v(third, 'x');
    ASSERT_EQ(set("b1", v), 0);
    ASSERT_EQ(set("a1", v), 0); // same second as b1, first in key order
    advance(1);
    ASSERT_EQ(set("c0", v), 0); // newer, first in key order of all
    advance(1);
    // Each further entry makes room by evicting exactly one: a1, then b1, then c0.
    const struct {
        const char *key;
        std::vector<const char *> gone, kept;
    } steps[] = {
        {"z1", {"a1"}, {"b1", "c0"}},
        {"z2", {"a1", "b1"}, {"c0", "z1"}},
        {"z3", {"a1", "b1", "c0"}, {"z1", "z2"}},
    };
    for (const auto &s : steps) {
        ASSERT_EQ(set(s.key, v), 0);
        for (const char *k : s.gone)
            EXPECT_FALSE(present(k)) << s.key << ": " << k;
        for (const char *k : s.kept)
            EXPECT_TRUE(present(k)) << s.key << ": " << k;
        EXPECT_TRUE(present(s.key));
        advance(1);
    }
}

zub_syscall_parms request(uint16_t id, const char *zelid)
{
    zub_syscall_parms p{};
    p.syscall_id = id;
    std::snprintf(p.zelid, sizeof p.zelid, "%s", zelid);
    p.sys_f6_sub_command = 0x01;
    p.sys_f6_sub_format = 0x2c;
    return p;
}

TEST_F(MemCache, ReplyBlocksUnderTheirKeys)
{
    zub_syscall_parms p = request(0x9250, "000187900123");
    auto r = std::make_unique<zub_syscall_results>();
    std::memset(r.get(), 0, sizeof *r);
    r->format = 6;
    r->data_length = 3;
    r->data[0] = 0xDE;
    r->order17_return_code = 0x84;
    ASSERT_EQ(ZUB_MemCacheSyscallResultsSet(&p, r.get()), 0);

    // The key is "SC_<serial>_<code %.4x>_<sub-command %.2x>_<sub-format %.2x>".
    uint64_t len = 0;
    EXPECT_EQ(ZUB_MemCacheGet("SC_000187900123_9250_01_2c", 100, 0, nullptr, &len), 0);
    EXPECT_EQ(len, sizeof(zub_syscall_results));

    // Read back into a block that has an external buffer of its own: it stays.
    auto back = std::make_unique<zub_syscall_results>();
    std::memset(back.get(), 0, sizeof *back);
    unsigned char mine[8];
    back->ext_data_buffer = mine;
    back->ext_data_buffer_size = sizeof mine;
    ASSERT_EQ(ZUB_MemCacheSyscallResultsGet(0, 100, &p, back.get()), 0);
    EXPECT_EQ(back->format, 6);
    EXPECT_EQ(back->data_length, 3);
    EXPECT_EQ(back->data[0], 0xDE);
    EXPECT_EQ(back->order17_return_code, 0x84);
    EXPECT_EQ(back->ext_data_buffer, mine);
    EXPECT_EQ(back->ext_data_buffer_size, sizeof mine);

    // A code given to the read names the key instead of the request's id.
    zub_syscall_parms other = request(0x0181, "000187900123");
    EXPECT_EQ(ZUB_MemCacheSyscallResultsGet(0x9250, 100, &other, back.get()), 0);
    EXPECT_EQ(ZUB_MemCacheSyscallResultsGet(0, 100, &other, back.get()), ZUB_CACHE_NOT_FOUND);

    // Requests that build no key are never cached.
    zub_syscall_parms ext = p;
    ext.use_ext_data_buff_f = 1;
    struct Case {
        const char *what;
        zub_syscall_parms p;
    } refused[] = {{"external buffer", ext}, {"empty serial", request(0x9250, "")}, {"code 0", request(0, "000187900123")}};
    for (const Case &c : refused) {
        EXPECT_EQ(ZUB_MemCacheSyscallResultsSet(&c.p, r.get()), ZUB_BAD_PARMS) << c.what;
        EXPECT_EQ(ZUB_MemCacheSyscallResultsGet(0, 100, &c.p, back.get()), ZUB_BAD_PARMS) << c.what;
    }
    EXPECT_EQ(ZUB_MemCacheSyscallResultsSet(nullptr, r.get()), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_MemCacheSyscallResultsGet(0, 100, &p, nullptr), ZUB_NULL_PARMS);
}

TEST(MemCacheKey, TimeOffsetKeyOfTheArraySerial)
{
    inqsupport::init_library();
    T_ZUB_DEVICE d{};
    QEM_STRING s;
    qemStrInit(&s);
    EXPECT_EQ(get_cache_timeoffset_key(&d, &s), nullptr); // no serial
    EXPECT_EQ(get_cache_timeoffset_key(nullptr, &s), nullptr);
    std::snprintf(d.zelm_serial_, sizeof d.zelm_serial_, "%s", "000187900123");
    const char *k = get_cache_timeoffset_key(&d, &s);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k, "TIMEOFFSET_000187900123");
    qemStrFree(&s);
}

// The cache's set-up happens once per process, so the daemon's registry
// name must be there before it: the checks run in a fresh process of this
// program, which the test starts for itself.
TEST(MemCacheDaemon, InsideTheBaseDaemonNothingIsStored)
{
    if (std::getenv("ZUBSOCK_FRESH") == nullptr) {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("ZUBSOCK_FRESH", "1", 1);
            ::execl("/proc/self/exe", "zub_sock_tests",
                    "--gtest_filter=MemCacheDaemon.InsideTheBaseDaemonNothingIsStored", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        return;
    }
    inqsupport::init_library();
    ASSERT_EQ(qemMemRegistrySet("BASE_DAEMON_NAME_ENV_VAR", 0, "basedmn"), 0);
    EXPECT_EQ(ZUB_MemCacheSet("k", 0, 1, "x"), 0);
    char b[4];
    uint64_t len = 0;
    EXPECT_EQ(ZUB_MemCacheGet("k", 100, sizeof b, b, &len), ZUB_CACHE_NOT_FOUND);
}

} // namespace
