// Mutexes, call-once under racing threads, numeric thread ids, keys and the atomic add.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace
{

// Drives the threading calls from several real threads and checks return codes, counts and final
// values. Threads are held at atomic gates where a test depends on them overlapping, and they are
// joined before the main thread reads what they left. The two atomics here link the slow
// initialiser to the first call-once test: one counts its runs, the other tells whether a run has
// finished. The remaining tests cover mutex ownership, thread numbers, per-thread values and
// atomic addition.
std::atomic<int> g_runs{0};
std::atomic<bool> g_done{false};

void slowInit()
{
    // Counted on entry, before the sleep, so a second thread that got in would be seen even while
    // the first is still asleep.
    g_runs.fetch_add(1);
    struct timespec ts = {0, 250 * 1000 * 1000}; // long enough for the others to find the word at 1
    nanosleep(&ts, nullptr);
    g_done.store(true);
}

TEST(ThrdOnce, RunsExactlyOnceUnderRacingThreads)
{
    // Zero means not yet run. The variable is static, so it keeps its finished state for the later
    // calls.
    static int flag = 0;
    std::atomic<int> go{0};
    std::atomic<int> sawUndone{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] {
            // The threads spin until the main thread opens the gate, so that they reach the call
            // nearly together.
            while (go.load() == 0) {
            }
            EXPECT_EQ(qemThrdCallOnce(&flag, slowInit), 0);
            if (!g_done.load())
                sawUndone.fetch_add(1); // every caller returns only after the run ended
        });
    go.store(1);
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(sawUndone.load(), 0);
    EXPECT_EQ(flag, QEM_ONCE_DONE);
    // Once the flag is done, a further call succeeds without running the function again.
    EXPECT_EQ(qemThrdCallOnce(&flag, slowInit), 0);
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(qemThrdCallOnce(nullptr, slowInit), 700002901);
}

TEST(ThrdOnce, WithArgument)
{
    static int flag = 0;
    std::atomic<int> count{0};
    // The lambda captures nothing, so it converts to a plain function pointer. The counter arrives
    // through the argument and outlives the threads because they are joined below.
    auto fn = [](void *a) { static_cast<std::atomic<int> *>(a)->fetch_add(1); };
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] { qemThrdCallOnceArg(&flag, fn, &count); });
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(count.load(), 1);
}

TEST(ThrdMutex, ErrorCheckingRules)
{
    QEM_MUTEX m;
    ASSERT_EQ(QEM_MUTEX_INIT(&m), 0);
    EXPECT_EQ(m.eye, QEM_EYE_MUTEX);
    EXPECT_EQ(qemMutexLock(&m), 0);
    EXPECT_EQ(qemMutexLock(&m), 700002001); // held by the caller: reported, not waited for
    // For the owner, a try reports the same code as a second lock. Another thread gets the busy
    // code instead.
    EXPECT_EQ(qemMutexTryLock(&m), 700002001);
    int otherUnlock = 0, otherTry = 0;
    // The results are plain ints, which is fine because the join comes before they are read. The
    // failed unlock must leave the mutex held, as the try after it shows.
    std::thread t([&] {
        otherUnlock = qemMutexUnlock(&m);
        otherTry = qemMutexTryLock(&m);
    });
    t.join();
    EXPECT_EQ(otherUnlock, 700002002);
    EXPECT_EQ(otherTry, 700002008);
    EXPECT_EQ(qemMutexDestroy(&m), 700002008); // still held
    // The refused destroy left the mutex intact, so its owner can still unlock it.
    EXPECT_EQ(qemMutexUnlock(&m), 0);
    EXPECT_EQ(qemMutexUnlock(&m), 700002002);
    EXPECT_EQ(qemMutexDestroy(&m), 0);
    EXPECT_EQ(qemMutexLock(&m), 700002901); // destroyed
    // A zeroed mutex that was never initialised is refused with the same code as a destroyed one
    // or a null pointer.
    QEM_MUTEX zero{};
    EXPECT_EQ(qemMutexLock(&zero), 700002901);
    EXPECT_EQ(qemMutexLock(nullptr), 700002901);
}

TEST(ThrdMutex, ProtectsACounter)
{
    QEM_MUTEX m;
    ASSERT_EQ(QEM_MUTEX_INIT(&m), 0);
    // A plain long on purpose: without mutual exclusion, increments could be lost and the sum
    // would fall short of 8 * 10000.
    long counter = 0;
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                ASSERT_EQ(qemMutexLock(&m), 0);
                ++counter;
                ASSERT_EQ(qemMutexUnlock(&m), 0);
            }
        });
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(counter, 80000);
    qemMutexDestroy(&m);
}

TEST(ThrdIds, DistinctBetweenLiveThreadsAndStable)
{
    const int n = 8;
    // Sized up front, so each thread writes its own element and the storage does not move.
    std::vector<int> ids(n);
    std::atomic<int> ready{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < n; ++i)
        ts.emplace_back([&, i] {
            ids[i] = qemThrdGetNumID();
            ready.fetch_add(1);
            // Every thread stays alive until all have taken a number. If one ended early its
            // number might be reused, and the distinctness check would prove nothing.
            while (ready.load() < n) {
            }
            EXPECT_EQ(qemThrdGetNumID(), ids[i]);
        });
    for (auto &t : ts)
        t.join();
    std::set<int> uniq(ids.begin(), ids.end());
    // The main thread's number joins the set, hence n + 1 = 9 distinct values.
    uniq.insert(qemThrdGetNumID());
    EXPECT_EQ(uniq.size(), (size_t)n + 1);
    EXPECT_GT(qemThrdGetNumID(), 0);
}

std::atomic<int> g_dtorCalls{0};
void countDtor(void *v)
{
    if (v)
        g_dtorCalls.fetch_add(1);
}

TEST(ThrdKeys, PerThreadValuesAndDestructor)
{
    QEM_THRD_KEY key;
    ASSERT_EQ(qemThrdKeyCreate(&key, countDtor), 0);
    EXPECT_EQ(qemThrdGetSpecific(key), nullptr);
    int mine = 1, theirs = 2;
    EXPECT_EQ(qemThrdSetSpecific(key, &mine), 0);
    // Starts non-null, so the null checked later must have come from the new thread's own read.
    void *seenBefore = &mine;
    std::thread t([&] {
        seenBefore = qemThrdGetSpecific(key);
        qemThrdSetSpecific(key, &theirs);
    });
    t.join();
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(qemThrdGetSpecific(key), &mine);
    // The thread's exit ran the destructor for its value alone. The main thread's value is still
    // set, so the count is 1 and not 2.
    EXPECT_EQ(g_dtorCalls.load(), 1);
    qemThrdSetSpecific(key, nullptr);
    EXPECT_EQ(qemThrdKeyDelete(key), 0);
    EXPECT_EQ(qemThrdKeyCreate(nullptr, nullptr), 700002901);
}

TEST(ThrdAtomic, AddAnswersThePreviousValue)
{
    volatile int32_t c = 10;
    // The answer is the value before the addition: 10 goes to 15, then the call with -3 answers 15
    // and leaves 12.
    EXPECT_EQ(qemAtomicAddInt(&c, 5), 10);
    EXPECT_EQ(qemAtomicAddInt(&c, -3), 15);
    EXPECT_EQ(c, 12);
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < 10000; ++k)
                qemAtomicAddInt(&c, 1);
        });
    for (auto &t : ts)
        t.join();
    // 12 plus 8 * 10000 additions. volatile does not make an increment atomic, so the total
    // depends on the call itself.
    EXPECT_EQ(c, 80012);
}

} // namespace
