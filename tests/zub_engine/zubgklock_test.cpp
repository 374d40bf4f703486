// zubgklock_test.cpp - gatekeeper semaphores, the chain code and the IPC
// maintenance entries. Every case that touches System V objects runs in a
// child with its own IPC namespace, and every case that reads the
// once-per-process options runs in a child of its own.
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_gklock.h"
#include "zub/zub_trace.h"
#include "zubdmnopt_internal.h"
#include "zubgklock_internal.h"

namespace {

std::unique_ptr<T_ZUB_DEVICE> make_dev(const char *serial, int dev_num, const char *path)
{
    std::unique_ptr<T_ZUB_DEVICE> d(new T_ZUB_DEVICE());
    std::snprintf(d->zelm_serial_, sizeof d->zelm_serial_, "%s", serial);
    d->zelm_dev_num = dev_num;
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", path);
    return d;
}

// The runtime's key of a name with the gatekeeper prefix: the project id in
// the top byte, the low 24 bits of the h = h * 33 ^ c hash (h = 5381) of the
// rest of the name below it.
int32_t prefixed_key(int proj_id, const std::string &rest)
{
    uint32_t h = 5381;
    for (unsigned char c : rest)
        h = (h * 33) ^ c;
    return static_cast<int32_t>((static_cast<uint32_t>(proj_id) << 24) | (h & 0xFFFFFF));
}

int sem_value(int32_t key)
{
    int id = ::semget(key, 0, 0);
    return id < 0 ? -1 : ::semctl(id, 0, GETVAL);
}

// Options of the "global" section for the next once-per-process read.
void write_global_options(const std::string &lines)
{
    std::string var = std::getenv("ENGINE_TEST_VAR_ROOT");
    ::mkdir(var.c_str(), 0755);
    ::mkdir((var + "/config").c_str(), 0755);
    enginetest::write_file(var + "/config/daemon_options", lines);
    zub::dmnopt_reset_cache();
}

void remove_options()
{
    ::unlink((std::string(std::getenv("ENGINE_TEST_VAR_ROOT")) + "/config/daemon_options").c_str());
    zub::dmnopt_reset_cache();
}

std::string run(const char *cmd)
{
    std::string out;
    FILE *p = ::popen(cmd, "r");
    if (p == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// A worker process of a test: runs fn and writes its int answer to fd.
pid_t worker(int fd, const std::function<int()> &fn)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = fn();
        if (::write(fd, &rc, sizeof rc) != sizeof rc)
            ::_exit(2);
        ::_exit(0);
    }
    return pid;
}

// Reads one int from fd within timeout_ms; false when nothing came.
bool read_answer(int fd, int *rc, int timeout_ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1)
        return false;
    return ::read(fd, rc, sizeof *rc) == sizeof *rc;
}

TEST(GkLockNames, DefaultDeviceNames)
{
    RUN_IN_CHILD([] {
        remove_options();
        char out[81];
        EXPECT_STREQ(ZUB_GetDeviceLockName("S", 0x1A3, "/dev/rdsk/c1t0d0s2", out, sizeof out), "QRV_GK:S_000001a3");
        EXPECT_STREQ(ZUB_GetDeviceLockName("000190300123", -1, nullptr, out, sizeof out),
                     "QRV_GK:000190300123_ffffffff");
        // "QRV_GK:S_000001a3" is 17 characters: 18 bytes fit, 17 do not.
        EXPECT_NE(ZUB_GetDeviceLockName("S", 0x1A3, nullptr, out, 18), nullptr);
        std::strcpy(out, "junk");
        EXPECT_EQ(ZUB_GetDeviceLockName("S", 0x1A3, nullptr, out, 17), nullptr);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(ZUB_GetDeviceLockName(nullptr, 1, "/dev/x", out, sizeof out), nullptr);
        EXPECT_EQ(ZUB_GetDeviceLockName("S", 1, "/dev/x", nullptr, 81), nullptr);
        char big[200];
        std::string serial(64, 'A');   // 7 + 64 + 1 + 8 = 80 characters: the limit
        EXPECT_NE(ZUB_GetDeviceLockName(serial.c_str(), 1, nullptr, big, sizeof big), nullptr);
        serial += "A";
        EXPECT_EQ(ZUB_GetDeviceLockName(serial.c_str(), 1, nullptr, big, sizeof big), nullptr);
        EXPECT_EQ(zub::gk_proj_id(), 0x45);
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("S", 0x1A3, "/dev/x");
        EXPECT_EQ(ZUB_GetLockDevNum(d.get()), 0x1A3);
        EXPECT_EQ(ZUB_GetLockDevNum(nullptr), ZUB_NULL_PARMS);
    });
}

TEST(GkLockNames, PathNamesFromTheOption)
{
    RUN_IN_CHILD([] {
        write_global_options("global:gk_lock_name_type = PATH\n");
        char out[81];
        EXPECT_STREQ(ZUB_GetDeviceLockName("S", 0x1A3, "/dev/rdsk/c1t0d0s2", out, sizeof out), "/dev/rdsk/c1t0d0s2");
        EXPECT_EQ(ZUB_GetDeviceLockName("S", 0x1A3, nullptr, out, sizeof out), nullptr);
        std::string longpath = "/dev/" + std::string(76, 'p');   // 81 characters
        EXPECT_EQ(ZUB_GetDeviceLockName("S", 1, longpath.c_str(), out, sizeof out), nullptr);
        remove_options();
    });
}

TEST(GkLockNames, PrefixAndProjectIdOptions)
{
    std::string p32 = std::string(31, 'P') + ":";
    // A 32-character prefix and the project id "A"; the runtime's key
    // hashing strips the same prefix.
    RUN_IN_IPC_NAMESPACE([&] {
        write_global_options("global:qrv_gk_prefix = " + p32 + "\nuse_alternate_gk_semid = A\n");
        char out[81];
        EXPECT_STREQ(ZUB_GetDeviceLockName("S", 0x1A3, nullptr, out, sizeof out), (p32 + "S_000001a3").c_str());
        EXPECT_EQ(zub::gk_proj_id(), 65);
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("S", 0x1A3, "/dev/x");
        EXPECT_EQ(zelmAquireDeviceLockX(d.get(), 0x200), 0);
        EXPECT_EQ(sem_value(prefixed_key(65, "S_000001a3")), 1);
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0x200), 0);
        remove_options();
    });
    // 33 characters are refused in favour of the default; "255" keeps 0x45.
    RUN_IN_CHILD([&] {
        write_global_options("global:qrv_gk_prefix = X" + p32 + "\nglobal:use_alternate_gk_semid = 255\n");
        char out[81];
        EXPECT_STREQ(ZUB_GetDeviceLockName("S", 0x1A3, nullptr, out, sizeof out), "QRV_GK:S_000001a3");
        EXPECT_EQ(zub::gk_proj_id(), 0x45);
        remove_options();
    });
    struct {
        const char *text;
        int id;
    } ids[] = {
        {"A", 65},     {"5", 53},      {"200", 200}, {"00", 0},      {"254", 254},   {"255", 0x45},
        {"12x", 0x45}, {"0x10", 16},   {"0XFE", 254}, {"0xFF", 0x45}, {"0x", 0x45}, {"", 0x45},
        {"x12", 0x45}, {"1000", 0x45}, {" 12", 0x45},
    };
    for (const auto &c : ids)
        EXPECT_EQ(zub::gk_parse_proj_id(c.text), c.id) << '"' << c.text << '"';
}

TEST(GkLockKeys, DeviceAndLegacyKeys)
{
    EXPECT_EQ(zub::gk_legacy_key("000190300123", 0xA3), 0x333000A3);
    EXPECT_EQ(zub::gk_legacy_key("000190300123", 0x1A3), 0x333000A3);   // low 8 bits of the number
    RUN_IN_IPC_NAMESPACE([] {
        remove_options();
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("S", 0x1A3, "/dev/rdsk/c1t0d0s2");
        int32_t key = prefixed_key(0x45, "S_000001a3");
        EXPECT_EQ(sem_value(key), -1);
        EXPECT_EQ(zelmAquireDeviceLockX(d.get(), 0x4), 0);
        EXPECT_EQ(sem_value(key), 1);
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0x4), 0);
        EXPECT_EQ(sem_value(key), 0);
        // The same lock by name.
        EXPECT_EQ(zelmAquireDeviceLock("QRV_GK:S_000001a3", 0x200), 0);
        EXPECT_EQ(sem_value(key), 1);
        EXPECT_EQ(eXzelmReleaseDeviceLock("QRV_GK:S_000001a3", 0x200, 0), 0);

        ::setenv("VUREZ_MPATH_SEM", "", 1);   // set, whatever its value
        std::unique_ptr<T_ZUB_DEVICE> l = make_dev("000190300123", 0xA3, "/dev/rdsk/c2t0d0s2");
        EXPECT_EQ(zelmAquireDeviceLockX(l.get(), 0x200), 0);
        EXPECT_EQ(sem_value(0x333000A3), 1);
        EXPECT_NE(run("ipcs -s").find("0x333000a3"), std::string::npos);
        EXPECT_EQ(zelmReleaseDeviceLockX(l.get(), 0x200), 0);
        ::unsetenv("VUREZ_MPATH_SEM");
    });
}

TEST(GkLockKeys, FailuresByFlags)
{
    RUN_IN_IPC_NAMESPACE([] {
        remove_options();
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("S", 7, "/dev/x");
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0x200), ZUB_GKUNLOCK_NO_SET);
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0), ZUB_GKLOCK_NOT_TAKEN);
        ASSERT_EQ(zelmAquireDeviceLockX(d.get(), 0), 0);
        ASSERT_EQ(zelmReleaseDeviceLockX(d.get(), 0), 0);
        // Not held: the release does not take the count below zero.
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0x200), ZUB_GKUNLOCK_SEMOP);
        EXPECT_EQ(sem_value(prefixed_key(0x45, "S_00000007")), 0);
        EXPECT_EQ(zelmAquireDeviceLock(nullptr, 0x200), ZUB_GKLOCK_NO_KEY);
        EXPECT_EQ(zelmAquireDeviceLock(nullptr, 0), ZUB_GKLOCK_NOT_TAKEN);
        EXPECT_EQ(zelmReleaseDeviceLock(nullptr, 0x200), ZUB_GKUNLOCK_NO_KEY);
        EXPECT_EQ(zelmAquireDeviceLockX(nullptr, 0), ZUB_NULL_PARMS);
        // A legacy key of 0 would be IPC_PRIVATE: no key.
        ::setenv("VUREZ_MPATH_SEM", "1", 1);
        std::unique_ptr<T_ZUB_DEVICE> zero = make_dev("", 0x100, "/dev/x");
        EXPECT_EQ(zelmAquireDeviceLockX(zero.get(), 0x200), ZUB_GKLOCK_NO_KEY);
        EXPECT_EQ(zelmReleaseDeviceLockX(zero.get(), 0x200), ZUB_GKUNLOCK_NO_KEY);
        ::unsetenv("VUREZ_MPATH_SEM");
        // Text fields filled to their last byte (no terminator) are read
        // within their sizes.
        std::unique_ptr<T_ZUB_DEVICE> full = make_dev("", 0, "");
        std::memset(full->zelm_serial_, 'A', sizeof full->zelm_serial_);
        std::memset(full->rsv_153, 'B', sizeof full->rsv_153);   // what follows the serial field
        EXPECT_EQ(zelmAquireDeviceLockX(full.get(), 0x200), 0);
        EXPECT_EQ(sem_value(prefixed_key(0x45, std::string(13, 'A') + "_00000000")), 1);
        EXPECT_EQ(zelmReleaseDeviceLockX(full.get(), 0x200), 0);
    });
}

TEST(GkLockExclusion, SecondTakerWaitsOrIsRefused)
{
    RUN_IN_IPC_NAMESPACE([] {
        remove_options();
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("000190300123", 0x40, "/dev/rdsk/c1t0d0s2");
        int32_t key = prefixed_key(0x45, "000190300123_00000040");
        int ready[2], go[2], out[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(out), 0);
        pid_t holder = worker(ready[1], [&] {
            int rc = zelmAquireDeviceLockX(d.get(), 0);
            if (::write(ready[1], &rc, sizeof rc) != sizeof rc)
                return 2;
            char c;
            if (::read(go[0], &c, 1) != 1)
                return 3;
            return zelmReleaseDeviceLockX(d.get(), 0x200);
        });
        int rc = -99;
        ASSERT_TRUE(read_answer(ready[0], &rc, 10000));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(sem_value(key), 1);

        // "Do not wait": refused at once, with or without 0x200.
        for (int flags : {0x100, 0x300}) {
            pid_t b = worker(out[1], [&] { return zelmAquireDeviceLockX(d.get(), flags); });
            ASSERT_TRUE(read_answer(out[0], &rc, 10000));
            EXPECT_EQ(rc, ZUB_GKLOCK_BUSY) << flags;
            ::waitpid(b, nullptr, 0);
        }
        // A taker that may wait blocks until the holder lets go.
        pid_t waiter = worker(out[1], [&] {
            int r = zelmAquireDeviceLockX(d.get(), 0x200);
            zelmReleaseDeviceLockX(d.get(), 0x200);
            return r;
        });
        EXPECT_FALSE(read_answer(out[0], &rc, 300));
        int semid = ::semget(key, 0, 0);
        for (int i = 0; i < 100 && ::semctl(semid, 0, GETZCNT) != 1; ++i)
            ::usleep(10000);
        EXPECT_EQ(::semctl(semid, 0, GETZCNT), 1);
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ASSERT_TRUE(read_answer(ready[0], &rc, 10000));
        EXPECT_EQ(rc, 0);   // the holder's release
        ASSERT_TRUE(read_answer(out[0], &rc, 10000));
        EXPECT_EQ(rc, 0);   // the waiter's take
        ::waitpid(holder, nullptr, 0);
        ::waitpid(waiter, nullptr, 0);
        EXPECT_EQ(sem_value(key), 0);
    });
}

TEST(GkLockExclusion, KernelReleasesADeadHoldersLock)
{
    RUN_IN_IPC_NAMESPACE([] {
        remove_options();
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("S", 9, "/dev/x");
        int32_t key = prefixed_key(0x45, "S_00000009");
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_t holder = worker(out[1], [&] {
            int rc = zelmAquireDeviceLockX(d.get(), 0);
            if (::write(out[1], &rc, sizeof rc) != sizeof rc)
                return 2;
            ::raise(SIGKILL);   // dies holding the lock
            return 0;
        });
        int rc = -99;
        ASSERT_TRUE(read_answer(out[0], &rc, 10000));
        EXPECT_EQ(rc, 0);
        int status = 0;
        ::waitpid(holder, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(sem_value(key), 0);
        EXPECT_EQ(zelmAquireDeviceLockX(d.get(), 0x100), 0);
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0), 0);
    });
}

// Another local user sets the host-wide semaphore to "held" (its mode lets
// any user do so): a take that may wait ends after the wait limit with the
// failure of a lock that cannot be had, instead of waiting for ever.
TEST(GkLockExclusion, ASemaphoreSetByAnotherUserEndsTheWait)
{
    RUN_IN_IPC_NAMESPACE([] {
        remove_options();
        std::unique_ptr<T_ZUB_DEVICE> d = make_dev("S", 0x21, "/dev/x");
        const int32_t key = prefixed_key(0x45, "S_00000021");
        ASSERT_EQ(zelmAquireDeviceLockX(d.get(), 0x200), 0);
        ASSERT_EQ(zelmReleaseDeviceLockX(d.get(), 0x200), 0);
        // The other user: an unprivileged child where this runs as root.
        std::fflush(nullptr);
        pid_t other = ::fork();
        if (other == 0) {
            if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(3);
            int id = ::semget(key, 1, 0);
            ::_exit(id >= 0 && ::semctl(id, 0, SETVAL, 1) == 0 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(sem_value(key), 1);

        zub::gk_set_wait_limit(1);
        const struct {
            int flags;
            int rc;
        } cases[] = {{0x200, ZUB_GKLOCK_SEMOP}, {0x4, ZUB_GKLOCK_NOT_TAKEN}};
        for (const auto &c : cases) {
            const int64_t t0 = plat_clock_monotonic_ns();
            EXPECT_EQ(zelmAquireDeviceLockX(d.get(), c.flags), c.rc) << c.flags;
            const int64_t ms = (plat_clock_monotonic_ns() - t0) / 1000000;
            EXPECT_GE(ms, 900) << c.flags;
            EXPECT_LT(ms, 10000) << c.flags;
        }
        // A caller's own limit applies in the same way.
        EXPECT_EQ(zub::gk_take_device_within(d.get(), 0x200, 1), ZUB_GKLOCK_SEMOP);
        EXPECT_EQ(zelmAquireDeviceLock("QRV_GK:S_00000021", 0x200), ZUB_GKLOCK_SEMOP);
        zub::gk_set_wait_limit(0);
        EXPECT_EQ(sem_value(key), 1);   // nothing was added by the failed takes
        int id = ::semget(key, 1, 0);
        ASSERT_EQ(::semctl(id, 0, SETVAL, 0), 0);
        EXPECT_EQ(zelmAquireDeviceLockX(d.get(), 0x200), 0);
        EXPECT_EQ(zelmReleaseDeviceLockX(d.get(), 0x200), 0);
    });
}

uint16_t *attach_chain_segment()
{
    int id = ::shmget(ZUB_CHAIN_CODE_KEY, 2, 0);
    void *p = id < 0 ? reinterpret_cast<void *>(-1) : ::shmat(id, nullptr, 0);
    return p == reinterpret_cast<void *>(-1) ? nullptr : static_cast<uint16_t *>(p);
}

TEST(GkChainCode, UniqueFromSeveralProcesses)
{
    RUN_IN_IPC_NAMESPACE([] {
        enginetest::init_library();
        constexpr int kWorkers = 4, kCodes = 100;
        constexpr int kPrivate = 0x10000;   // marks a draw from a worker's private counter
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        std::vector<pid_t> pids;
        for (int w = 0; w < kWorkers; ++w)
            pids.push_back(worker(out[1], [&] {
                for (int i = 0; i < kCodes; ++i) {
                    // Draws at the pace of busy programs, not in a tight
                    // loop that would keep the chain semaphore held nearly
                    // all the time.
                    ::usleep(5000);
                    uint16_t code = 0;
                    int rc = eXzelmGetChainCode(&code, 0, 0, 0);
                    int word = rc == 0 ? code : rc == 1 ? kPrivate + code : -1000 - rc;
                    if (::write(out[1], &word, sizeof word) != sizeof word)
                        return 2;
                }
                return 0;
            }));
        std::vector<int> codes;
        int word;
        while (codes.size() < static_cast<size_t>(kWorkers * kCodes + kWorkers) && read_answer(out[0], &word, 20000))
            codes.push_back(word);
        for (pid_t p : pids)
            ::waitpid(p, nullptr, 0);
        ASSERT_EQ(codes.size(), static_cast<size_t>(kWorkers * kCodes + kWorkers));
        // Each worker's last word is its own result (0). A worker that met
        // the chain semaphore busy three times (a holder descheduled on a
        // loaded machine) goes on with its private counter; that is the
        // library's documented fallback, not a repeat. The shared draws of
        // all workers together must be the fresh counter's 1, 2, ... S.
        std::vector<int> shared;
        size_t results = 0, privates = 0;
        for (int c : codes) {
            ASSERT_GE(c, 0) << "a draw failed";
            if (c == 0)
                ++results;
            else if (c > kPrivate)
                ++privates;
            else
                shared.push_back(c);
        }
        EXPECT_EQ(results, static_cast<size_t>(kWorkers));
        ASSERT_EQ(shared.size() + privates, static_cast<size_t>(kWorkers * kCodes));
        // Most draws meet a free semaphore even on a loaded machine; the
        // bound only makes sure the processes did share the counter.
        ASSERT_GE(shared.size(), static_cast<size_t>(kCodes));
        std::sort(shared.begin(), shared.end());
        for (size_t i = 0; i < shared.size(); ++i)
            ASSERT_EQ(shared[i], static_cast<int>(i) + 1);   // without repeats or gaps
    });
}

TEST(GkChainCode, CounterCycle)
{
    RUN_IN_IPC_NAMESPACE([] {
        enginetest::init_library();
        uint16_t code = 0;
        ASSERT_EQ(zelmGetChainCode(&code, 0, 0), 0);
        EXPECT_EQ(code, 1);
        uint16_t *seg = attach_chain_segment();
        ASSERT_NE(seg, nullptr);
        struct {
            uint16_t stored, next;
        } cases[] = {{0x3FFE, 0x3FFF}, {0x3FFF, 1}, {0, 1}, {0x4000, 1}, {0xFFFF, 1}, {1, 2}, {0x1233, 0x1234}};
        for (const auto &c : cases) {
            *seg = c.stored;
            ASSERT_EQ(eXzelmGetChainCode(&code, 0, 0, 0), 0);
            EXPECT_EQ(code, c.next) << c.stored;
            EXPECT_EQ(*seg, c.next);
        }
        ::shmdt(seg);
        // The chain semaphore is free again after every draw.
        EXPECT_EQ(sem_value(ZUB_CHAIN_CODE_KEY), 0);
        EXPECT_EQ(eXzelmGetChainCode(nullptr, 0, 0, 0), ZUB_NULL_PARMS);
    });
}

// Consecutive private codes, each with result 1, in 1..0x3FFF.
void expect_private_run(int count)
{
    uint16_t prev = 0;
    for (int i = 0; i < count; ++i) {
        uint16_t code = 0;
        ASSERT_EQ(eXzelmGetChainCode(&code, 0, 0, 0), 1);
        EXPECT_GE(code, 1);
        EXPECT_LE(code, ZUB_CHAIN_CODE_MAX);
        if (i > 0) {
            EXPECT_EQ(code, prev == ZUB_CHAIN_CODE_MAX ? 1 : prev + 1);
        }
        prev = code;
    }
}

TEST(GkChainCode, PrivateCounterWhenTheSegmentCannotBeMade)
{
    RUN_IN_IPC_NAMESPACE([] {
        enginetest::init_library();
        // A segment of one byte under the key: the 2-byte segment cannot be had.
        int blocker = ::shmget(ZUB_CHAIN_CODE_KEY, 1, IPC_CREAT | 0600);
        ASSERT_GE(blocker, 0);
        expect_private_run(5);
        ::shmctl(blocker, IPC_RMID, nullptr);
        expect_private_run(3);   // never tries the shared counter again
        EXPECT_LT(::shmget(ZUB_CHAIN_CODE_KEY, 0, 0), 0);
    });
}

TEST(GkChainCode, PrivateCounterWhenTheChainSemaphoreStaysHeld)
{
    RUN_IN_IPC_NAMESPACE([] {
        enginetest::init_library();
        int semid = ::semget(ZUB_CHAIN_CODE_KEY, 1, IPC_CREAT | 0600);
        ASSERT_GE(semid, 0);
        ASSERT_EQ(::semctl(semid, 0, SETVAL, 1), 0);   // held by someone else
        plat_vclock_install(0);
        int64_t t0 = plat_clock_monotonic_ns();
        uint16_t code = 0;
        EXPECT_EQ(eXzelmGetChainCode(&code, 0, 0, 0), 1);
        int64_t waited_ms = (plat_clock_monotonic_ns() - t0) / 1000000;
        plat_vclock_remove();
        EXPECT_GE(waited_ms, 200);   // three attempts 100 ms apart
        EXPECT_LT(waited_ms, 400);
        EXPECT_EQ(::semctl(semid, 0, GETVAL), 1);   // the other holder's count is left alone
        ::semctl(semid, 0, SETVAL, 0);
        expect_private_run(3);
    });
}

TEST(GkIpcInit, SessionRequired)
{
    RUN_IN_IPC_NAMESPACE([] {
        // No library session in this process.
        EXPECT_EQ(eXzelmIPCInit(0), ZUB_NOT_INITIALIZED);
        EXPECT_EQ(zelmIPCCleanup(), ZUB_NOT_INITIALIZED);
        uint16_t code = 0;
        EXPECT_EQ(zelmGetChainCode(&code, 0, 0), 1);   // private without a session
        EXPECT_EQ(eXzelmIpcLockInit(), 0);
        EXPECT_EQ(kzub_ioctl(), ZUB_NOT_SUPPORTED);

        enginetest::init_library();   // runs the host IPC set-up
        EXPECT_EQ(get_zub_session(0)->ipc_initialized, 1);
        std::string trace;
        {
            enginetest::Capture cap(ZUB_DBG_IPC | ZUB_DBG1);
            EXPECT_EQ(zelmIPCInit(), 0);
            trace = cap.text();
        }
        EXPECT_NE(trace.find("zelmIPCInit, is being called twice"), std::string::npos) << trace;
        EXPECT_EQ(zelmIPCCleanup(), 0);
    });
}

// The device list of the summary and the removal: two raw devices.
std::string g_dev1, g_dev2;
int fake_drive_list(void *records, int *count, void *, uint64_t)
{
    char *r = static_cast<char *>(records);
    std::snprintf(r, zub::kDriveRecordSize, "%s", g_dev1.c_str());
    std::snprintf(r + zub::kDriveRecordSize, zub::kDriveRecordSize, "%s", g_dev2.c_str());
    *count = 2;
    return 0;
}

TEST(GkMaintenance, SummaryAndRemovalTexts)
{
    RUN_IN_IPC_NAMESPACE([] {
        remove_options();
        enginetest::init_library();
        enginetest::TempDir dir;
        g_dev1 = dir / "c1t0d0s2";
        g_dev2 = dir / "c1t1d0s2";
        enginetest::write_file(g_dev1, "");
        enginetest::write_file(g_dev2, "");
        zub::gk_set_drive_lister(fake_drive_list);

        // Nothing there yet.
        {
            enginetest::Capture cap(ZUB_DBG_SYS);
            EXPECT_EQ(ZUB_ipcrm(1, 0), 1);
            std::string t = cap.text();
            EXPECT_NE(t.find("ZUB shared memory segment not found."), std::string::npos) << t;
            EXPECT_NE(t.find("ZUB shared memory semaphore not found."), std::string::npos) << t;
            EXPECT_NE(t.find("ZUB Semaphores not found."), std::string::npos) << t;
        }

        uint16_t code = 0;
        ASSERT_EQ(zelmGetChainCode(&code, 0, 0), 0);   // segment and semaphore 0xCACE
        int sem_cacf = ::semget(ZUB_IPCS_SEM_KEY, 1, IPC_CREAT | 0600);
        ASSERT_GE(sem_cacf, 0);
        key_t dev_key = ::ftok(g_dev1.c_str(), 0x45);   // a path-type lock name's key
        int dev_sem = ::semget(dev_key, 1, IPC_CREAT | 0600);
        ASSERT_GE(dev_sem, 0);
        ASSERT_EQ(::semctl(dev_sem, 0, SETVAL, 1), 0);

        std::string t, out;
        {
            enginetest::StdoutCapture so;
            enginetest::Capture cap(ZUB_DBG_SYS);
            EXPECT_EQ(zelmipcs(), 0);
            t = cap.text();
            out = so.text();
        }
        EXPECT_NE(out.find("Shared Memory CHAIN CODE            :  0x"), std::string::npos) << out;
        char buf[128];
        const std::vector<std::string> expected = {
            "(in the host)                                  ",
            "Zelmorant Interface Layer(ZUB) Inter Process Communication(IPC) Summary",
            std::string(71, '-'),
            "0001",
            "Shared Memory Semaphore state       :  NOT LOCKED",
            "No. of processes waiting (semzcnt)  :  0",
            "Semaphore KEY                       :  0xcacf",
            (std::snprintf(buf, sizeof buf, "Semaphore ID                        :  %d", sem_cacf), buf),
            "Number of semaphores in the set     :  1",
            "Last semaphore operation time       :  ",
            "Raw device name                     :  " + g_dev1,
            "Semaphore state                     :  LOCKED",
            (std::snprintf(buf, sizeof buf, "Semaphore KEY                       :  0x%x", static_cast<unsigned>(dev_key)),
             buf),
        };
        size_t at = 0;
        for (const std::string &e : expected) {
            size_t f = t.find(e, at);
            EXPECT_NE(f, std::string::npos) << "missing in order: " << e << "\n" << t;
            if (f != std::string::npos)
                at = f + e.size();
        }
        EXPECT_EQ(t.find(g_dev2), std::string::npos);   // no semaphore for that device
        ::semctl(sem_cacf, 0, SETVAL, 2);
        {
            enginetest::StdoutCapture so;
            enginetest::Capture cap(ZUB_DBG_SYS);
            EXPECT_EQ(zelmipcs(), 0);
            EXPECT_NE(cap.text().find("Shared Memory Semaphore state       :  UNKNOWN"), std::string::npos);
        }

        // Removal: segment 0xCACE, semaphore 0xCACF (one above the chain
        // code's key) and the path-keyed device semaphore.
        {
            enginetest::Capture cap(ZUB_DBG_SYS);
            EXPECT_EQ(ZUB_ipcrm(1, 0), 0);
            t = cap.text();
        }
        EXPECT_NE(t.find("ZUB shared memory segment removed."), std::string::npos) << t;
        EXPECT_NE(t.find("ZUB shared memory semaphore removed."), std::string::npos) << t;
        std::snprintf(buf, sizeof buf, "ZUB Semaphore id %08d removed for raw device %s", dev_sem, g_dev1.c_str());
        EXPECT_NE(t.find(buf), std::string::npos) << t;
        EXPECT_EQ(t.find("ZUB Semaphores not found."), std::string::npos) << t;
        EXPECT_LT(::shmget(ZUB_CHAIN_CODE_KEY, 0, 0), 0);
        EXPECT_LT(::semget(ZUB_IPCS_SEM_KEY, 0, 0), 0);
        EXPECT_LT(::semget(dev_key, 0, 0), 0);
        // The chain code's own semaphore 0xCACE stays: the removal looks at 0xCACF.
        EXPECT_GE(::semget(ZUB_CHAIN_CODE_KEY, 0, 0), 0);
        std::string sems = run("ipcs -s"), segs = run("ipcs -m");
        EXPECT_NE(sems.find("0x0000cace"), std::string::npos) << sems;
        EXPECT_EQ(sems.find("0x0000cacf"), std::string::npos) << sems;
        EXPECT_EQ(segs.find("0x0000cace"), std::string::npos) << segs;

        // Without the print switch nothing is traced.
        {
            enginetest::Capture cap(ZUB_DBG_SYS);
            EXPECT_EQ(ZUB_ipcrm(0, 0), 1);
            EXPECT_EQ(cap.text().find("ZUB "), std::string::npos);
        }
        zub::gk_set_drive_lister(nullptr);
    });
}

} // namespace
