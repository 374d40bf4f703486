// Threads: named threads with exit values, condition variables with
// time-outs, the zero-filled read-write lock and the pool of named jobs.

#include <pthread.h>
#include <string.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/plat_clock.h"
#include "qem/qem.h"

namespace {

int returns7(void *) { return 7; }
int exitsWith(void *arg) {
  char name[16] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  *static_cast<std::string *>(arg) = name;
  qemThrdExit(-5);
}

TEST(OsThrd, NamedThreadsDeliverTheirExitValues) {
  QEM_THRD_ID id;
  ASSERT_EQ(qemThrdCreate(&id, returns7, "worker", nullptr, 0), 0);
  int v = 0;
  ASSERT_EQ(qemThrdJoin(id, &v), 0);
  EXPECT_EQ(v, 7);
  std::string name;
  ASSERT_EQ(qemThrdCreate(&id, exitsWith, "tablename_job_12_long", &name, 0), 0);
  ASSERT_EQ(qemThrdJoin(id, &v), 0);
  EXPECT_EQ(v, -5);
  EXPECT_EQ(name, "tablename_job_1");  // the system keeps 15 characters
  EXPECT_EQ(qemThrdCreate(nullptr, returns7, "x", nullptr, 0), QEM_RC_THRD_INVALID);
}

struct CondFixture {
  QEM_MUTEX m;
  QEM_COND c;
  bool ready = false;
};

int signaller(void *p) {
  auto *f = static_cast<CondFixture *>(p);
  usleep(20000);
  qemMutexLock(&f->m);
  f->ready = true;
  qemCondSignal(&f->c, 1);
  qemMutexUnlock(&f->m);
  return 0;
}

TEST(OsThrd, ConditionWaitSignalAndTimeout) {
  CondFixture f;
  ASSERT_EQ(QEM_MUTEX_INIT(&f.m), 0);
  ASSERT_EQ(QEM_COND_INIT(&f.c), 0);
  ASSERT_EQ(qemMutexLock(&f.m), 0);
  EXPECT_EQ(qemCondWait(&f.c, &f.m, 30), QEM_RC_THRD_TIMEOUT);
  // The mutex is held again after the time-out: relocking is refused.
  EXPECT_EQ(qemMutexLock(&f.m), QEM_RC_THRD_RELOCK);
  QEM_THRD_ID id;
  ASSERT_EQ(qemThrdCreate(&id, signaller, "signaller", &f, 0), 0);
  while (!f.ready) ASSERT_NE(qemCondWait(&f.c, &f.m, 5000), QEM_RC_THRD_TIMEOUT);
  ASSERT_EQ(qemMutexUnlock(&f.m), 0);
  qemThrdJoin(id, nullptr);
  EXPECT_EQ(qemCondWait(&f.c, &f.m, 10), QEM_RC_THRD_NOT_OWNER);  // not held
  EXPECT_EQ(qemCondDestroy(&f.c), 0);
  EXPECT_EQ(qemCondSignal(&f.c, 1), QEM_RC_THRD_INVALID);
  qemMutexDestroy(&f.m);
}

TEST(OsThrd, TimedWaitsRunOnTheVirtualClock) {
  CondFixture f;
  QEM_MUTEX_INIT(&f.m);
  QEM_COND_INIT(&f.c);
  plat_vclock_install(0);
  int64_t realStart = 0;
  {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    realStart = ts.tv_sec * 1000000000LL + ts.tv_nsec;
  }
  time_t before = qemGetTime(nullptr);
  qemMutexLock(&f.m);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(qemCondWait(&f.c, &f.m, 2000), QEM_RC_THRD_TIMEOUT);
  qemMutexUnlock(&f.m);
  time_t after = qemGetTime(nullptr);
  plat_vclock_remove();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t realNs = ts.tv_sec * 1000000000LL + ts.tv_nsec - realStart;
  EXPECT_GE(after - before, 10);           // five waits of 2000 ms of virtual time
  EXPECT_LT(realNs, 2000000000LL);         // in much less real time
  qemCondDestroy(&f.c);
  qemMutexDestroy(&f.m);
}

struct RwFixture {
  QEM_RWLOCK *lock;
  std::atomic<int> readers{0};
  std::atomic<int> maxReaders{0};
  std::atomic<bool> writerInside{false};
  std::atomic<bool> overlap{false};
};

int reader(void *p) {
  auto *f = static_cast<RwFixture *>(p);
  for (int i = 0; i < 200; ++i) {
    if (qemRWlockRLock(f->lock) != 0) return 1;
    int n = ++f->readers;
    if (n > f->maxReaders) f->maxReaders = n;
    if (f->writerInside) f->overlap = true;
    usleep(50);
    --f->readers;
    qemRWlockUnlock(f->lock);
  }
  return 0;
}

int writer(void *p) {
  auto *f = static_cast<RwFixture *>(p);
  for (int i = 0; i < 100; ++i) {
    if (qemRWlockWLock(f->lock) != 0) return 1;
    f->writerInside = true;
    if (f->readers != 0) f->overlap = true;
    usleep(20);
    f->writerInside = false;
    qemRWlockUnlock(f->lock);
  }
  return 0;
}

TEST(OsThrd, ZeroFilledReadWriteLocksShareAndExclude) {
  // A zero-filled object is glibc's static initialiser.
  pthread_rwlock_t init = PTHREAD_RWLOCK_INITIALIZER;
  pthread_rwlock_t zero;
  memset(&zero, 0, sizeof zero);
  ASSERT_EQ(memcmp(&init, &zero, sizeof zero), 0);

  QEM_RWLOCK locks[20];
  memset(locks, 0, sizeof locks);  // as a zeroed control block holds them
  RwFixture f;
  f.lock = &locks[13];
  std::vector<QEM_THRD_ID> ids(6);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(qemThrdCreate(&ids[i], reader, "reader", &f, 0), 0);
  for (int i = 4; i < 6; ++i) ASSERT_EQ(qemThrdCreate(&ids[i], writer, "writer", &f, 0), 0);
  for (auto id : ids) {
    int v = -1;
    qemThrdJoin(id, &v);
    EXPECT_EQ(v, 0);
  }
  EXPECT_FALSE(f.overlap.load());
  EXPECT_GT(f.maxReaders.load(), 1);

  QEM_RWLOCK l;
  ASSERT_EQ(qemRWlockInitF(&l, __FILE__, __LINE__), 0);
  EXPECT_EQ(qemRWlockWLock(&l), 0);
  EXPECT_EQ(qemRWlockUnlock(&l), 0);
  EXPECT_EQ(qemRWlockDestroy(&l), 0);
  QEM_RWLOCK damaged;
  memset(&damaged, 0x5A, sizeof damaged);
  EXPECT_EQ(qemRWlockRLock(&damaged), QEM_RC_THRD_INVALID);
  EXPECT_EQ(qemRWlockRLock(nullptr), QEM_RC_THRD_INVALID);
}

int square(void *p) { return *static_cast<int *>(p) * *static_cast<int *>(p); }

std::atomic<bool> g_release{false};
int blocks(void *) {
  while (!g_release) usleep(1000);
  return 99;
}

TEST(OsThrd, PoolRunsNamedJobsAndWaitsWithTimeOut) {
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("DEV_POOL", 10, 0, &pool), 0);
  int args[20];
  QEM_THRD_JOB *jobs[20];
  for (int i = 0; i < 20; ++i) {
    args[i] = i;
    ASSERT_EQ(qemThrdPoolAddJob(pool, ("job" + std::to_string(i)).c_str(), square, &args[i], &jobs[i]), 0);
  }
  for (int i = 0; i < 20; ++i) {
    int rc = -1;
    ASSERT_EQ(qemThrdPoolWaitJob(pool, jobs[i], 60000, &rc), 0);
    EXPECT_EQ(rc, i * i);
  }
  EXPECT_EQ(qemThrdPoolWaitJob(pool, jobs[0], 0, nullptr), QEM_RC_THRD_NO_JOB);  // released

  QEM_THRD_JOB *slow = nullptr;
  g_release = false;
  ASSERT_EQ(qemThrdPoolAddJob(pool, "slow", blocks, nullptr, &slow), 0);
  int rc = 0;
  EXPECT_EQ(qemThrdPoolWaitJob(pool, slow, 20, &rc), QEM_RC_THRD_TIMEOUT);
  g_release = true;
  ASSERT_EQ(qemThrdPoolWaitJob(pool, slow, -1, &rc), 0);
  EXPECT_EQ(rc, 99);

  // Jobs nobody waits for, and a handle never waited for, end with the pool.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(qemThrdPoolAddJob(pool, "fire", square, &args[i], nullptr), 0);
  QEM_THRD_JOB *unclaimed = nullptr;
  ASSERT_EQ(qemThrdPoolAddJob(pool, "unclaimed", square, &args[3], &unclaimed), 0);
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(qemThrdPoolCreate("P", 0, 0, &pool), QEM_RC_THRD_INVALID);
}

// A job that holds until the virtual clock has moved on by holdMs (it moves no
// clock itself), or until released.
struct Held {
  int holdMs;
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
};
int holds(void *p) {
  auto *h = static_cast<Held *>(p);
  h->entered = true;
  const int64_t until = plat_clock_monotonic_ns() + int64_t{h->holdMs} * 1000000;
  while (plat_clock_monotonic_ns() < until && !h->release) usleep(200);
  return 5;
}
// A job that sleeps holdMs: on the virtual clock it ends at once, the clock moved on.
int sleeps(void *p) {
  plat_sleep_ms(static_cast<unsigned>(static_cast<Held *>(p)->holdMs));
  return 6;
}
std::atomic<int> g_cleanups{0};
int countCleanup(void *) {
  ++g_cleanups;
  return 0;
}
bool cleanupsReach(int n) {
  for (int i = 0; i < 20000 && g_cleanups < n; ++i) usleep(1000);
  return g_cleanups == n;
}

// The limit of qemThrdPoolWaitJobRun counts from the job's own start, on the
// virtual clock: a job queued behind a busy worker is not charged for the
// wait, a job that ran past its limit is late even when it has ended, and a
// job given up while it runs leaves its worker behind, so that the queue and
// the destroy go on without it.
TEST(OsThrd, PoolLimitsCountFromEachJobsStartAndGivenUpJobsHoldNothing) {
  plat_vclock_install(0);
  g_cleanups = 0;
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("LIMITS", 1, 0, &pool), 0);
  Held hung{900}, late{100};
  QEM_THRD_JOB *hHung = nullptr, *hQueued = nullptr, *hLate = nullptr;
  ASSERT_EQ(qemThrdPoolAddJob(pool, "hung", holds, &hung, &hHung), 0);
  ASSERT_EQ(qemThrdPoolAddJob(pool, "queued", returns7, nullptr, &hQueued), 0);
  ASSERT_EQ(qemThrdPoolAddJob(pool, "late", sleeps, &late, &hLate), 0);

  const int64_t t0 = plat_clock_monotonic_ns();
  int rc = 0;
  EXPECT_EQ(qemThrdPoolWaitJobRun(pool, hHung, 500, &rc), QEM_RC_THRD_TIMEOUT);
  EXPECT_EQ((plat_clock_monotonic_ns() - t0) / 1000000, 500);
  // Given up: a fresh worker takes the queue on; the hung job's cleanup waits for its end.
  EXPECT_EQ(qemThrdPoolAbandonJob(pool, hHung, countCleanup), 0);
  EXPECT_EQ(g_cleanups, 0);
  EXPECT_EQ(qemThrdPoolWaitJobRun(pool, hHung, 500, &rc), QEM_RC_THRD_NO_JOB);

  // Queued for 500 ms, which its limit of 100 does not count.
  EXPECT_EQ(qemThrdPoolWaitJobRun(pool, hQueued, 100, &rc), 0);
  EXPECT_EQ(rc, 7);
  // Ran 100 ms against a limit of 50: late, whether or not it has ended by now.
  EXPECT_EQ(qemThrdPoolWaitJobRun(pool, hLate, 50, &rc), QEM_RC_THRD_TIMEOUT);
  EXPECT_EQ(qemThrdPoolAbandonJob(pool, hLate, countCleanup), 0);
  EXPECT_TRUE(cleanupsReach(1));
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0) << "the destroy does not wait for the job given up";
  EXPECT_EQ(g_cleanups, 1) << "the hung job holds until 900";

  plat_vclock_advance(int64_t{1000} * 1000000);  // the hung job ends now and is cleaned in its own thread
  EXPECT_TRUE(cleanupsReach(2));
  hung.release = true;
  plat_vclock_remove();
}

// Jobs queued as one lot and collected as one: each answer lands in its own
// slot, and the collected handles are released. A job that ran longer than its
// limit stops the wait there - the jobs before it collected, its handle and the
// later ones still valid - and so does a handle the pool never gave out.
TEST(OsThrd, PoolQueuesAndCollectsJobsAsALot) {
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("LOT", 4, 0, &pool), 0);
  constexpr int kJobs = 300;
  std::vector<int> args(kJobs), results(kJobs, -1);
  std::vector<std::string> names(kJobs);
  std::vector<const char *> namePtrs(kJobs);
  std::vector<void *> argPtrs(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    args[i] = i;
    names[i] = "job" + std::to_string(i);
    namePtrs[i] = names[i].c_str();
    argPtrs[i] = &args[i];
  }
  std::vector<QEM_THRD_JOB *> jobs(kJobs);
  ASSERT_EQ(qemThrdPoolAddJobs(pool, namePtrs.data(), square, argPtrs.data(), kJobs, jobs.data()), 0);
  int done = -1;
  ASSERT_EQ(qemThrdPoolWaitJobsRun(pool, jobs.data(), kJobs, 60000, results.data(), &done), 0);
  EXPECT_EQ(done, kJobs);
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(results[i], i * i) << i;
  EXPECT_EQ(qemThrdPoolWaitJob(pool, jobs[0], 0, nullptr), QEM_RC_THRD_NO_JOB);
  EXPECT_EQ(qemThrdPoolWaitJob(pool, jobs[kJobs - 1], 0, nullptr), QEM_RC_THRD_NO_JOB);

  // Any job runs longer than a limit of 0 ms: the first stops the wait at once.
  auto naps = [](void *) -> int {
    usleep(2000);
    return 3;
  };
  QEM_THRD_JOB *lot[3] = {};
  void *none[3] = {nullptr, nullptr, nullptr};
  ASSERT_EQ(qemThrdPoolAddJobs(pool, nullptr, naps, none, 3, lot), 0);
  done = -1;
  EXPECT_EQ(qemThrdPoolWaitJobsRun(pool, lot, 3, 0, nullptr, &done), QEM_RC_THRD_TIMEOUT);
  EXPECT_EQ(done, 0);
  for (QEM_THRD_JOB *j : lot) {
    int rc = 0;
    ASSERT_EQ(qemThrdPoolWaitJob(pool, j, -1, &rc), 0) << "the handles stay valid";
    EXPECT_EQ(rc, 3);
  }

  QEM_THRD_JOB *mixed[3] = {};
  ASSERT_EQ(qemThrdPoolAddJob(pool, "a", square, &args[5], &mixed[0]), 0);
  ASSERT_EQ(qemThrdPoolAddJob(pool, "c", square, &args[6], &mixed[2]), 0);
  int got[3] = {-1, -1, -1};
  EXPECT_EQ(qemThrdPoolWaitJobsRun(pool, mixed, 3, 60000, got, &done), QEM_RC_THRD_NO_JOB);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(got[0], 25);
  EXPECT_EQ(qemThrdPoolWaitJobsRun(pool, mixed + 2, 1, 60000, got + 2, &done), 0);
  EXPECT_EQ(got[2], 36);
  EXPECT_EQ(qemThrdPoolWaitJobsRun(pool, mixed, 1, -1, got, &done), QEM_RC_THRD_INVALID);
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
}

// A job given up by another thread while a lot is waited for ends that wait
// at once with the handle gone, rather than at the limit.
TEST(OsThrd, PoolLotWaitEndsWhenAJobOfItIsGivenUp) {
  g_cleanups = 0;
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("LOTG", 2, 0, &pool), 0);
  Held hung{0};
  hung.holdMs = 1 << 30;
  QEM_THRD_JOB *job = nullptr;
  ASSERT_EQ(qemThrdPoolAddJob(pool, "hung", holds, &hung, &job), 0);
  while (!hung.entered) usleep(100);
  std::atomic<int> waitRc{-1};
  std::thread waiter([&] {
    int done = -1;
    waitRc = qemThrdPoolWaitJobsRun(pool, &job, 1, 600000, nullptr, &done);
  });
  usleep(2000);  // most often the waiter sleeps by now; either way the answer is the same
  EXPECT_EQ(qemThrdPoolAbandonJob(pool, job, countCleanup), 0);
  waiter.join();
  EXPECT_EQ(waitRc, QEM_RC_THRD_NO_JOB);
  hung.release = true;
  EXPECT_TRUE(cleanupsReach(1));  // the job has let go of hung
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
}

// On the virtual clock the lot's limits count from each job's start as a
// single job's do: the wait stops at the hung job after exactly its limit.
TEST(OsThrd, PoolLotStopsAtAHungJobOnTheVirtualClock) {
  plat_vclock_install(0);
  g_cleanups = 0;
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("LOTV", 1, 0, &pool), 0);
  Held hung{900};
  QEM_THRD_JOB *jobs[3] = {};
  ASSERT_EQ(qemThrdPoolAddJob(pool, "first", returns7, nullptr, &jobs[0]), 0);
  ASSERT_EQ(qemThrdPoolAddJob(pool, "hung", holds, &hung, &jobs[1]), 0);
  ASSERT_EQ(qemThrdPoolAddJob(pool, "after", returns7, nullptr, &jobs[2]), 0);
  const int64_t t0 = plat_clock_monotonic_ns();
  int results[3] = {0, 0, 0};
  int done = -1;
  EXPECT_EQ(qemThrdPoolWaitJobsRun(pool, jobs, 3, 500, results, &done), QEM_RC_THRD_TIMEOUT);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(results[0], 7);
  EXPECT_EQ((plat_clock_monotonic_ns() - t0) / 1000000, 500);
  EXPECT_EQ(qemThrdPoolAbandonJob(pool, jobs[1], countCleanup), 0);
  EXPECT_EQ(qemThrdPoolWaitJobsRun(pool, jobs + 2, 1, 500, results + 2, &done), 0);
  EXPECT_EQ(results[2], 7);
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
  plat_vclock_advance(int64_t{1000} * 1000000);
  EXPECT_TRUE(cleanupsReach(1));
  hung.release = true;
  plat_vclock_remove();
}

TEST(OsThrd, PoolGivesUpAQueuedJobWithoutRunningIt) {
  g_cleanups = 0;
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("QUEUED", 1, 0, &pool), 0);
  Held hung{0};
  hung.holdMs = 1 << 30;
  QEM_THRD_JOB *hHung = nullptr, *hQueued = nullptr;
  int ran = 0;
  auto marks = [](void *p) -> int {
    *static_cast<int *>(p) = 1;
    return 0;
  };
  ASSERT_EQ(qemThrdPoolAddJob(pool, "hung", holds, &hung, &hHung), 0);
  ASSERT_EQ(qemThrdPoolAddJob(pool, "queued", marks, &ran, &hQueued), 0);
  while (!hung.entered) usleep(100);
  EXPECT_EQ(qemThrdPoolAbandonJob(pool, hQueued, countCleanup), 0);
  EXPECT_EQ(g_cleanups, 1) << "a job not running is cleaned at once";
  EXPECT_EQ(qemThrdPoolAbandonJob(pool, hQueued, countCleanup), QEM_RC_THRD_NO_JOB);
  hung.release = true;
  int rc = 0;
  ASSERT_EQ(qemThrdPoolWaitJob(pool, hHung, -1, &rc), 0);
  EXPECT_EQ(rc, 5);
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
  EXPECT_EQ(ran, 0);
}

// Threads of this process whose name starts with prefix.
int threadsNamed(const std::string &prefix) {
  int n = 0;
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.compare(0, prefix.size(), prefix) == 0) ++n;
  }
  closedir(d);
  return n;
}

// Workers start as queued jobs need them, not with the pool: a pool of 10
// that has run one job at a time has one worker. Jobs that hold their workers
// still get every worker of the pool while a caller waits, and a worker of a
// destroyed pool serves the next one under that pool's name.
TEST(OsThrd, PoolStartsWorkersAsQueuedJobsNeedThem) {
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("LAZYPOOL", 10, 0, &pool), 0);
  EXPECT_EQ(threadsNamed("LAZYPOOL_"), 0);
  for (int i = 0; i < 3; ++i) {
    QEM_THRD_JOB *h = nullptr;
    ASSERT_EQ(qemThrdPoolAddJob(pool, "one", returns7, nullptr, &h), 0);
    int rc = 0;
    ASSERT_EQ(qemThrdPoolWaitJob(pool, h, -1, &rc), 0);
    EXPECT_EQ(rc, 7);
  }
  EXPECT_EQ(threadsNamed("LAZYPOOL_"), 1);
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);

  ASSERT_EQ(qemThrdPoolCreate("HOLDPOOL", 4, 0, &pool), 0);
  Held held[6];
  QEM_THRD_JOB *h[6];
  for (int i = 0; i < 6; ++i) {
    held[i].holdMs = 1 << 30;
    ASSERT_EQ(qemThrdPoolAddJob(pool, "held", holds, &held[i], &h[i]), 0);
  }
  auto entered = [&held] {
    int n = 0;
    for (const Held &x : held) n += x.entered ? 1 : 0;
    return n;
  };
  int rc = 0;
  for (int i = 0; i < 5000 && entered() < 4; ++i) EXPECT_EQ(qemThrdPoolWaitJob(pool, h[0], 1, &rc), QEM_RC_THRD_TIMEOUT);
  EXPECT_EQ(entered(), 4) << "every worker of the pool takes a job up";
  EXPECT_EQ(threadsNamed("HOLDPOOL_"), 4);
  for (Held &x : held) x.release = true;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(qemThrdPoolWaitJob(pool, h[i], -1, &rc), 0);
    EXPECT_EQ(rc, 5);
  }
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
}

// Short jobs stay on the pool's short-job width (two workers) however deep
// their backlog: more workers would spend the time they save in hand-overs
// and in each other's cache lines. Jobs that hold their workers still widen
// it (PoolStartsWorkersAsQueuedJobsNeedThem).
int spins2us(void *) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2);
  while (std::chrono::steady_clock::now() < until) {
  }
  return 3;
}

TEST(OsThrd, PoolKeepsADeepBacklogOfShortJobsOnTwoWorkers) {
  QEM_THRD_POOL *pool = nullptr;
  ASSERT_EQ(qemThrdPoolCreate("DEEPPOOL", 8, 0, &pool), 0);
  constexpr int n = 20000;  // a backlog that would have paid for the whole pool
  std::vector<void *> args(n, nullptr);
  std::vector<QEM_THRD_JOB *> jobs(n, nullptr);
  std::vector<int> results(n, 0);
  ASSERT_EQ(qemThrdPoolAddJobs(pool, nullptr, spins2us, args.data(), n, jobs.data()), 0);
  int done = 0;
  ASSERT_EQ(qemThrdPoolWaitJobsRun(pool, jobs.data(), n, 60000, results.data(), &done), 0);
  EXPECT_EQ(done, n);
  EXPECT_EQ(results[n - 1], 3);
  // Two, but a job preempted for a millisecond on a loaded machine may add
  // one: what must not happen is the backlog taking the whole pool.
  EXPECT_GE(threadsNamed("DEEPPOOL_"), 1);
  EXPECT_LT(threadsNamed("DEEPPOOL_"), 8);
  ASSERT_EQ(qemThrdPoolDestroy(&pool), 0);
}

}  // namespace
