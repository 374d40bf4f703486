// opbthrd_run.cpp - named threads, condition variables, read-write locks and
// the thread pool of named jobs. Locks and conditions are POSIX objects in
// caller storage; time-outs run on the monotonic clock.

#include <errno.h>
#include <stdio.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <memory>
#include <vector>

#include "plat/plat_clock.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem_int.h"
#include "qem/qem_thrd.h"

// Records the code with a detail text as the thread's error and traces it.
#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_THRD, __FILE__, __LINE__, __func__, (code), (detail))

static_assert(sizeof(QEM_RWLOCK) == 64, "the read-write lock is a 64-byte object");
static_assert(sizeof(pthread_rwlock_t) + 8 <= 64, "pthread_rwlock_t fits the 64-byte object");

namespace {


struct ThreadStart {
  QEM_THRD_FUNC pfn;
  void *pArg;
  char achName[16];  // the system keeps 15 characters
};

#if ZUB_EARLIER_LEVEL
// The earlier level keeps the name in a per-thread key as well (opbwrap_hooks.cpp).
extern "C" int iqemThrdKeepName(const char *name);
#endif

void *threadMain(void *p) {
  ThreadStart start = *static_cast<ThreadStart *>(p);
  delete static_cast<ThreadStart *>(p);
  if (start.achName[0] != '\0') pthread_setname_np(pthread_self(), start.achName);
#if ZUB_EARLIER_LEVEL
  if (start.achName[0] != '\0') iqemThrdKeepName(start.achName);
#endif
  int rc = start.pfn(start.pArg);
  return reinterpret_cast<void *>(static_cast<intptr_t>(rc));
}

// Under the platform's virtual clock a timed wait lasts a short real slice
// and then moves the virtual clock on by the whole time-out, as a sleep does.
constexpr int k_virtualSliceMs = 2;
// A run-limit wait lets a started job this much real time to end before the
// virtual clock is moved to its limit.
constexpr int k_virtualRunSliceMs = 20;

int realWaitMs(int nTimeoutMs) {
  return plat_vclock_active() && nTimeoutMs > k_virtualSliceMs ? k_virtualSliceMs : nTimeoutMs;
}

void virtualTimeout(int nTimeoutMs) {
  if (plat_vclock_active()) plat_vclock_advance(static_cast<int64_t>(nTimeoutMs) * 1000000LL);
}

// Absolute monotonic deadline timeoutMs from now.
timespec deadline(int nTimeoutMs) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += nTimeoutMs / 1000;
  ts.tv_nsec += static_cast<long>(nTimeoutMs % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

bool validMutex(const QEM_MUTEX *m) { return m != nullptr && m->eye == QEM_EYE_MUTEX; }
bool validCond(const QEM_COND *c) { return c != nullptr && c->eye == QEM_EYE_COND; }

// A zero-filled lock is usable as it is: glibc's static initialiser of a
// read-write lock is all zero bytes (checked by the tests).
pthread_rwlock_t *rwOf(QEM_RWLOCK *l) {
  if (l == nullptr) return nullptr;
  if (l->s.eye != 0 && l->s.eye != QEM_EYE_RWLOCK) return nullptr;
  return &l->s.rw;
}

}  // namespace

// ---- thread pool -------------------------------------------------------------
//
// A job's handle is valid from qemThrdPoolAddJob until a wait collects it or the
// caller gives it up. A worker whose job was given up while it ran is detached
// and ends with that job; a fresh worker takes its place, so a hung job never
// holds the queue. The pool object lives until its owner and every such
// detached worker have let go of it.

// A record to a cache line of its own: neighbouring jobs run on different
// workers, which would otherwise write the same lines as they start and end.
struct alignas(64) QEM_THRD_JOB {
  uint32_t nEye;
  char achName[32];  // for diagnostics; cut, so that queueing a job allocates nothing
  QEM_THRD_JOB_FUNC pfn;
  void *pArg;
  bool bLive;       // handed out and not yet released (records are reused)
  bool bStarted;
  std::atomic<bool> bDone;  // read without the lock by a waiter that spins
  std::atomic<bool> bInFn;  // inside its function: a job that has returned and
                            // whose worker waits for the lock holds nothing
  bool bDetached;   // no handle was handed out: released when done
  bool bAbandoned;  // given up while it ran: its worker releases it
  bool bWaited;     // a caller waits for its start or end: tell it
  QEM_THRD_JOB_FUNC pfnCleanup;
  pthread_t worker;
  int64_t nStartNs;  // platform monotonic clock, when a worker took it up
  int64_t nEndNs;
  int64_t nQueuedRealNs;  // real monotonic clock, when it was queued
  int64_t nRunRealNs;     // and when a worker took it up
  int nResult;
  int *pnBatchLeft;  // a qemThrdPoolWaitJobsRun waiter's count of its jobs not yet ended
  QEM_THRD_JOB *pNextFree;
};

// Job records live in slabs owned by the pool and are reused through a free
// list: a list build queues thousands of jobs, and a stale handle still points
// into the pool's memory, where its record reads as not live.
struct JobSlab {
  std::unique_ptr<QEM_THRD_JOB[]> recs;
  size_t n;
};

struct QEM_THRD_POOL {
  uint32_t nEye;
  std::string name;
  std::mutex mtx;
  std::condition_variable work;     // a job was queued, or the pool stops
  std::condition_variable changed;  // a job started or ended
  std::deque<QEM_THRD_JOB *> queue;
  std::vector<JobSlab> slabs;
  QEM_THRD_JOB *pFree;
  std::vector<QEM_THRD_ID> workers;        // workers serving the pool (the given up ones excepted)
  int nMaxWorkers;                         // workers start as queued jobs need them, up to this
  int nRunning;                            // of those, the ones inside a job
  int nRefs;                               // the owner and each detached worker
  bool bLeftIdle;                          // destroyed with only idle workers: each holds a reference
  int nSpawned;
  int64_t nLastSpawnRealNs;
  std::vector<QEM_THRD_JOB *> running;  // jobs inside a serving worker
  int64_t nMeanRunRealNs;  // a typical job's real run time, 0 before the first has ended
  int nStarting;     // workers started that have not yet looked at the queue
  int nWatchStarts;  // callers that wait for any job to start
  int nSpinning;     // workers without a job that look at the queue before they sleep
  int nSleeping;     // workers asleep on work
  std::atomic<size_t> nQueued;  // queue.size(), for the spinning workers
  std::atomic<bool> bStopping;
};

namespace {

int workerMain(void *p);

// Workers of a destroyed pool wait here for the next pool instead of ending:
// starting and ending a thread costs far more than a short job (its stack is
// mapped, and given back with a TLB shoot-down on every CPU of the process).
struct Parked {
  std::condition_variable cv;
  QEM_THRD_POOL *pool = nullptr;  // set by the pool that takes the thread up
  char achName[16] = {0};
  pthread_t self;
};
struct ParkLot {
  std::mutex mtx;
  std::vector<Parked *> idle;
};
constexpr size_t k_maxParked = 16;
ParkLot &parkLot() {
  static ParkLot *lot = new ParkLot();  // never destroyed: parked threads outlive static destruction
  return *lot;
}

// Starts one more worker, a parked one when there is one; the pool's lock is held.
int spawnWorker(QEM_THRD_POOL *pool) {
  std::string threadName = pool->name.substr(0, 11) + "_" + std::to_string(pool->nSpawned++);
  pool->workers.reserve(pool->workers.size() + 1);
  pool->running.reserve(pool->workers.size() + pool->nRefs + 1);  // push_back in a worker never throws
  {
    ParkLot &lot = parkLot();
    std::lock_guard<std::mutex> lk(lot.mtx);
    if (!lot.idle.empty()) {
      Parked *w = lot.idle.back();
      lot.idle.pop_back();
      size_t n = threadName.size() < sizeof w->achName - 1 ? threadName.size() : sizeof w->achName - 1;
      memcpy(w->achName, threadName.data(), n);
      w->achName[n] = '\0';
      w->pool = pool;
      pool->workers.push_back(w->self);
      ++pool->nStarting;
      w->cv.notify_one();
      return 0;
    }
  }
  QEM_THRD_ID id;
  int rc = qemThrdCreate(&id, workerMain, threadName.c_str(), pool, 0);
  if (rc == 0) {
    pthread_detach(id);  // it may outlive the pool, parked
    pool->workers.push_back(id);
    ++pool->nStarting;
  }
  return rc;
}

// Drops one reference; the last one frees the pool. The lock is held on entry and released.
void dropPool(QEM_THRD_POOL *pool, std::unique_lock<std::mutex> &lk) {
  bool last = --pool->nRefs == 0;
  lk.unlock();
  if (last) delete pool;
}

// A worker out of jobs looks at the queue again for this long before it sleeps:
// jobs queued microseconds apart then cost no sleep and wake-up each. A few
// spinners take up whatever arrives; the rest sleep at once.
constexpr int64_t k_spinNs = 20000;
constexpr int k_maxSpinners = 2;
// A waiter whose job has started looks at it this long before it sleeps: a
// short job then costs its waiter no sleep and its worker no wake-up.
constexpr int64_t k_waitSpinNs = 20000;
// Workers beyond the first start one at a time, each once the oldest queued job
// has waited this long since the last one started: short jobs then run on the
// few workers that keep up with them, long ones soon have every worker.
// While jobs are shorter than k_shortJobNs, the pool has no more than
// k_shortJobWorkers (beyond that the threads cost more in hand-overs than they
// save), but for one more worker per running job that has held its worker
// for k_stuckNs. A backlog of longer jobs that pays for another worker
// (k_workerPaysNs) gets it at once, ramp or not.
constexpr int64_t k_rampNs = 50000;
constexpr int64_t k_shortJobNs = 20000;
constexpr size_t k_shortJobWorkers = 2;
constexpr int64_t k_stuckNs = 1000000;
// What one more worker must save to pay for itself: its wake-up (up to 150 us
// where idle CPUs sleep deep, as under a hypervisor) and the hand-overs it adds
// to every later job. A backlog of known jobs that would hold the present w
// workers for D gets its drain shortened by D / (w + 1) by one more: worth it
// once that is longer, whatever the ramp and the short-job width say.
constexpr int64_t k_workerPaysNs = 300000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

int64_t realNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Starts a worker when the queue holds more jobs than idle workers and the
// pool may grow; on the real clock only once the oldest queued job has waited
// (see k_rampNs). Under the virtual clock every queued job gets a worker at
// once, so that no job starts late in virtual time. The lock is held; nonzero
// when a worker was wanted and none could be started.
bool mayGrow(const QEM_THRD_POOL *pool) {
  const size_t idle = static_cast<size_t>(pool->nSpinning + pool->nSleeping + pool->nStarting);
  return static_cast<int>(pool->workers.size()) < pool->nMaxWorkers && pool->queue.size() > idle;
}

bool backlogPaysForWorker(const QEM_THRD_POOL *pool) {
  const int64_t mean = pool->nMeanRunRealNs;
  const auto w = static_cast<int64_t>(pool->workers.size());
  // Short jobs on more workers than the short-job width cost each other more
  // in the pool's lock, the allocator and cache lines than the backlog saves.
  if (mean < k_shortJobNs && static_cast<size_t>(w) >= k_shortJobWorkers) return false;
  return mean > 0 && static_cast<int64_t>(pool->queue.size()) * mean > k_workerPaysNs * w * (w + 1);
}

int growPool(QEM_THRD_POOL *pool) {
  if (!mayGrow(pool)) return 0;
  const int64_t now = realNowNs();
  if (!pool->workers.empty() && !plat_vclock_active() && !backlogPaysForWorker(pool)) {
    if (now - pool->queue.front()->nQueuedRealNs < k_rampNs || now - pool->nLastSpawnRealNs < k_rampNs) return 0;
    if (pool->workers.size() >= k_shortJobWorkers) {
      // Before any job has ended, a job running for the ramp time says jobs are long.
      const int64_t mean = pool->nMeanRunRealNs;
      const int64_t longNs = mean == 0 ? k_rampNs : mean < k_shortJobNs ? k_stuckNs : 0;
      if (longNs != 0) {
        // Each job that holds its worker that long is worth one worker more,
        // no more: a job preempted for a while on a loaded machine must not
        // widen the pool at every ramp it stays held.
        size_t held = 0;
        for (const QEM_THRD_JOB *j : pool->running)
          if (j->bInFn.load(std::memory_order_relaxed) && now - j->nRunRealNs >= longNs) ++held;
        if (pool->workers.size() >= k_shortJobWorkers + held) return 0;
      }
    }
  }
  pool->nLastSpawnRealNs = now;
  return spawnWorker(pool);
}

// How long a waiter may sleep before it looks at the pool's growth again. A
// pool held at its short-job width grows only once a running job has held its
// worker for k_stuckNs, and its workers look at the backlog themselves after
// each job: a waiter that polled at the ramp time would only pay wake-ups.
// The lock is held.
int64_t growCheckNs(const QEM_THRD_POOL *pool) {
  const int64_t mean = pool->nMeanRunRealNs;
  if (pool->workers.size() < k_shortJobWorkers || mean == 0 || mean >= k_shortJobNs || pool->running.empty())
    return k_rampNs;
  const int64_t now = realNowNs();
  int64_t next = k_stuckNs;
  for (const QEM_THRD_JOB *j : pool->running) next = std::min(next, j->nRunRealNs + k_stuckNs - now);
  return std::max(next, k_rampNs);
}

template <class Pred>
bool spinFor(Pred ready, int64_t spinNs) {
  const int64_t until = realNowNs() + spinNs;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    if ((i & 63) == 63 && realNowNs() >= until) return false;
    cpuRelax();
  }
}

// The pool's lock is held for a few instructions at a time: a thread that
// finds it taken looks again for a moment before it sleeps in the kernel.
void lockPool(std::unique_lock<std::mutex> &lk) {
  for (int i = 0; i < 256; ++i) {
    if (lk.try_lock()) return;
    cpuRelax();
  }
  lk.lock();
}

// A fresh record from the pool's slabs; the lock is held. Null when out of memory.
QEM_THRD_JOB *takeRecord(QEM_THRD_POOL *pool) {
  if (pool->pFree == nullptr) {
    size_t n = pool->slabs.empty() ? 64 : pool->slabs.back().n * 2;
    if (n > 4096) n = 4096;
    std::unique_ptr<QEM_THRD_JOB[]> recs(new (std::nothrow) QEM_THRD_JOB[n]);
    if (!recs) return nullptr;
    pool->slabs.reserve(pool->slabs.size() + 1);  // may throw: before the records are linked
    for (size_t i = n; i-- > 0;) {
      recs[i].nEye = 0;
      recs[i].bLive = false;
      recs[i].pNextFree = pool->pFree;
      pool->pFree = &recs[i];
    }
    pool->slabs.push_back(JobSlab{std::move(recs), n});
  }
  QEM_THRD_JOB *j = pool->pFree;
  pool->pFree = j->pNextFree;
  j->nEye = QEM_EYE_JOB;
  j->achName[0] = '\0';
  j->pfn = nullptr;
  j->pArg = nullptr;
  j->bLive = true;
  j->bStarted = false;
  j->bDone.store(false, std::memory_order_relaxed);
  j->bInFn.store(false, std::memory_order_relaxed);
  j->bDetached = false;
  j->bAbandoned = false;
  j->bWaited = false;
  j->pfnCleanup = nullptr;
  j->worker = pthread_t();
  j->nStartNs = j->nEndNs = j->nQueuedRealNs = j->nRunRealNs = 0;
  j->nResult = 0;
  j->pnBatchLeft = nullptr;
  j->pNextFree = nullptr;
  return j;
}

// Returns a record to the free list; the lock is held.
void releaseJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job) {
  job->nEye = 0;
  job->bLive = false;
  job->pNextFree = pool->pFree;
  pool->pFree = job;
}

bool ownsRecord(const QEM_THRD_POOL *pool, const QEM_THRD_JOB *job) {
  const auto at = reinterpret_cast<uintptr_t>(job);
  for (const JobSlab &s : pool->slabs) {
    const auto lo = reinterpret_cast<uintptr_t>(s.recs.get());
    const uintptr_t hi = lo + s.n * sizeof(QEM_THRD_JOB);
    if (at >= lo && at < hi) return (at - lo) % sizeof(QEM_THRD_JOB) == 0;
  }
  return false;
}

// Serves the pool until it stops (true) or until the job it ran was given up (false).
bool poolWorker(QEM_THRD_POOL *pool) {
  std::unique_lock<std::mutex> lk(pool->mtx, std::defer_lock);
  lockPool(lk);
  --pool->nStarting;
  bool firstJob = true;
  auto ready = [pool] { return pool->bStopping || !pool->queue.empty(); };
  for (;;) {
    if (!ready()) {
      if (pool->nSpinning < k_maxSpinners) {
        ++pool->nSpinning;
        lk.unlock();
        spinFor([pool] { return pool->bStopping.load() || pool->nQueued.load(std::memory_order_relaxed) != 0; },
                k_spinNs);
        lockPool(lk);
        --pool->nSpinning;
      }
      if (!ready()) {
        ++pool->nSleeping;
        pool->work.wait(lk, ready);
        --pool->nSleeping;
      }
    }
    if (pool->queue.empty()) {  // stopping and nothing left: leave it
      for (auto it = pool->workers.begin(); it != pool->workers.end(); ++it)
        if (pthread_equal(*it, pthread_self())) {
          pool->workers.erase(it);
          break;
        }
      if (pool->workers.empty()) pool->changed.notify_all();
      if (pool->bLeftIdle) dropPool(pool, lk);
      return true;  // the unlock is the last touch of the pool
    }
    QEM_THRD_JOB *job = pool->queue.front();
    pool->queue.pop_front();
    pool->nQueued.store(pool->queue.size(), std::memory_order_relaxed);
    job->bStarted = true;
    job->worker = pthread_self();
    job->nStartNs = plat_clock_monotonic_ns();
    ++pool->nRunning;
    // Off the virtual clock the platform's clock is the real one: one read serves both.
    const bool startVirtual = plat_vclock_active();
    const int64_t runFromNs = startVirtual ? realNowNs() : job->nStartNs;
    job->nRunRealNs = runFromNs;
    pool->running.push_back(job);  // reserved for every worker at its start
    if (job->bWaited || pool->nWatchStarts > 0) pool->changed.notify_all();
    job->bInFn.store(true, std::memory_order_relaxed);
    lk.unlock();
    int rc = job->pfn(job->pArg);
    job->bInFn.store(false, std::memory_order_relaxed);
    int64_t endNs = plat_clock_monotonic_ns();
    const int64_t ranNs = (startVirtual || plat_vclock_active() ? realNowNs() : endNs) - runFromNs;
    lockPool(lk);
    pool->running.erase(std::find(pool->running.begin(), pool->running.end(), job));
    if (job->bAbandoned) {
      // This thread was detached and replaced when the job was given up.
      QEM_THRD_JOB_FUNC cleanup = job->pfnCleanup;
      void *arg = job->pArg;
      releaseJob(pool, job);
      lk.unlock();
      if (cleanup != nullptr) cleanup(arg);
      lk.lock();
      dropPool(pool, lk);
      return false;
    }
    --pool->nRunning;
    // Falls fast and rises slowly: a preempted job says little, and a worker's
    // first job, run cold, counts only when it was short all the same.
    if (!firstJob || ranNs < k_shortJobNs) {
      const int64_t mean = pool->nMeanRunRealNs;
      pool->nMeanRunRealNs = mean == 0 ? ranNs + 1 : ranNs < mean  ? mean - (mean - ranNs) / 2
                                                     : mean + std::min(ranNs - mean, mean) / 16;
    }
    firstJob = false;
    job->nResult = rc;
    job->nEndNs = endNs;
    job->bDone.store(true, std::memory_order_release);
    bool tell = job->bWaited || pool->nWatchStarts > 0;
    if (job->pnBatchLeft != nullptr && --*job->pnBatchLeft == 0) tell = true;
    job->pnBatchLeft = nullptr;
    if (job->bDetached) releaseJob(pool, job);
    (void)growPool(pool);  // a backlog the workers do not keep up with
    if (tell) pool->changed.notify_all();
  }
}

// A parked worker's wait for its next pool; null when the lot is full.
QEM_THRD_POOL *park(Parked *&me) {
  ParkLot &lot = parkLot();
  std::unique_lock<std::mutex> lk(lot.mtx);
  if (lot.idle.size() >= k_maxParked) return nullptr;
  if (me == nullptr) {
    me = new (std::nothrow) Parked();
    if (me == nullptr) return nullptr;
    me->self = pthread_self();
  }
  me->pool = nullptr;
  lot.idle.push_back(me);
  me->cv.wait(lk, [me] { return me->pool != nullptr; });
  pthread_setname_np(pthread_self(), me->achName);
  return me->pool;
}

int workerMain(void *p) {
  auto *pool = static_cast<QEM_THRD_POOL *>(p);
  Parked *me = nullptr;
  while (pool != nullptr && poolWorker(pool)) pool = park(me);
  delete me;
  return 0;
}

bool validPool(const QEM_THRD_POOL *p) { return p != nullptr && p->nEye == QEM_EYE_POOL; }

// The handle's job, or null when it is not a live handle of the pool. The lock is held.
QEM_THRD_JOB *findJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job) {
  if (job == nullptr || !ownsRecord(pool, job) || !job->bLive || job->bDetached) return nullptr;
  return job;
}

void collect(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, int *jobResult) {
  if (jobResult != nullptr) *jobResult = job->nResult;
  releaseJob(pool, job);
}

// Looks at a started job without the lock for a short while before the caller
// sleeps on it; the lock is held on entry and on return. False when the handle
// was released meanwhile (by another waiter).
bool spinOnJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, std::unique_lock<std::mutex> &lk) {
  if (plat_vclock_active() || !job->bStarted || job->bDone.load(std::memory_order_relaxed) ||
      pool->nMeanRunRealNs > k_waitSpinNs)
    return true;
  lk.unlock();
  spinFor([job] { return job->bDone.load(std::memory_order_acquire); }, k_waitSpinNs);
  lockPool(lk);
  return findJob(pool, job) != nullptr;
}

// Every queued job has a worker, or every worker is busy: under the virtual
// clock time may move on only then, or a job not yet taken up would start late.
bool settled(const QEM_THRD_POOL *pool) {
  return pool->queue.empty() || pool->nRunning >= static_cast<int>(pool->workers.size());
}

// Queues the jobs under one hold of the lock: all of them, or none.
int addJobs(QEM_THRD_POOL *pool, const char *const *names, QEM_THRD_JOB_FUNC fn, void *const *args, size_t n,
            QEM_THRD_JOB **jobs, const char *what) {
  const char *why = "";
  int code = 0;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lk(pool->mtx, std::defer_lock);
    lockPool(lk);
    size_t added = 0;
    auto undo = [&] {
      for (; added > 0; --added) {
        QEM_THRD_JOB *j = pool->queue.back();
        pool->queue.pop_back();
        releaseJob(pool, j);
      }
      pool->nQueued.store(pool->queue.size(), std::memory_order_relaxed);
    };
    if (pool->bStopping) {
      code = QEM_RC_THRD_POOL_STOPPED;
      why = ": pool is stopping";
    } else {
      const int64_t now = realNowNs();
      for (; added < n; ++added) {
        QEM_THRD_JOB *j = nullptr;
        try {
          j = takeRecord(pool);
          if (j != nullptr) pool->queue.push_back(j);
        } catch (...) {
          if (j != nullptr) releaseJob(pool, j);
          j = nullptr;
        }
        if (j == nullptr) {
          code = QEM_RC_THRD_NOMEM;
          why = ": no memory";
          undo();
          break;
        }
        j->pfn = fn;
        j->pArg = args[added];
        j->bDetached = jobs == nullptr;
        if (const char *name = names != nullptr ? names[added] : nullptr) {
          size_t len = strnlen(name, sizeof j->achName - 1);
          memcpy(j->achName, name, len);
          j->achName[len] = '\0';
        }
        j->nQueuedRealNs = now;
      }
      if (code == 0) {
        // Workers start as the queue needs them: jobs nobody idle can take up get one.
        // (Under the virtual clock that is a worker for each of them.)
        int grown = 0;
        try {
          for (size_t had = pool->workers.size();; had = pool->workers.size())
            if ((grown = growPool(pool)) != 0 || pool->workers.size() == had) break;
        } catch (...) {
          grown = QEM_RC_THRD_NOMEM;
        }
        if (grown != 0 && pool->workers.empty()) {
          code = QEM_RC_THRD_CREATE;
          why = ": no worker could be started";
          undo();
        }
      }
      if (code == 0) {
        pool->nQueued.store(pool->queue.size(), std::memory_order_relaxed);
        if (jobs != nullptr) {
          auto it = pool->queue.end() - static_cast<std::ptrdiff_t>(n);
          for (size_t i = 0; i < n; ++i, ++it) jobs[i] = *it;
        }
        // A spinning worker takes a job up; wake sleepers only for what the spinners leave.
        wake = pool->nSleeping > 0 && pool->queue.size() > static_cast<size_t>(pool->nSpinning + pool->nStarting);
      }
    }
  }
  if (code != 0) {
    char detail[96];
    snprintf(detail, sizeof detail, "%s%s", what, why);
    return QEM_FAIL(code, detail);
  }
  if (wake) {
    if (n > 1)
      pool->work.notify_all();
    else
      pool->work.notify_one();
  }
  return 0;
}

}  // namespace

extern "C" {

int qemThrdCreate(QEM_THRD_ID *id, QEM_THRD_FUNC fn, const char *name, void *arg, int flags) {
  (void)flags;
  if (id == nullptr || fn == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdCreate: null argument");
  auto *start = new (std::nothrow) ThreadStart{fn, arg, {0}};
  if (start == nullptr) return QEM_FAIL(QEM_RC_THRD_NOMEM, "qemThrdCreate: no memory");
  if (name != nullptr) {
    size_t n = strnlen(name, sizeof start->achName - 1);
    memcpy(start->achName, name, n);
    start->achName[n] = '\0';
  }
  int rc = pthread_create(id, nullptr, threadMain, start);
  if (rc != 0) {
    delete start;
    return QEM_FAIL(QEM_RC_THRD_CREATE, "qemThrdCreate: pthread_create failed");
  }
  return 0;
}

void qemThrdExit(int exitValue) { pthread_exit(reinterpret_cast<void *>(static_cast<intptr_t>(exitValue))); }

int qemThrdJoin(QEM_THRD_ID id, int *exitValue) {
  void *pValue = nullptr;
  if (pthread_join(id, &pValue) != 0) return QEM_FAIL(QEM_RC_THRD_JOIN, "qemThrdJoin: pthread_join failed");
  if (exitValue != nullptr) *exitValue = static_cast<int>(reinterpret_cast<intptr_t>(pValue));
  return 0;
}

int qemCondInitF(QEM_COND *cond, int flags, const char *file, int line) {
  (void)flags;
  if (cond == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemCondInitF: null condition");
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int rc = pthread_cond_init(&cond->cond, &attr);
  pthread_condattr_destroy(&attr);
  if (rc != 0) return QEM_FAIL(QEM_RC_THRD_LOCK, "qemCondInitF: pthread_cond_init failed");
  cond->eye = QEM_EYE_COND;
  cond->file = file;
  cond->line = line;
  return 0;
}

int qemCondWait(QEM_COND *cond, QEM_MUTEX *mutex, int timeoutMs) {
  if (!validCond(cond) || !validMutex(mutex)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemCondWait: invalid object");
  if (!iqemMutexHeldByCaller(mutex)) return QEM_FAIL(QEM_RC_THRD_NOT_OWNER, "qemCondWait: mutex not held by the caller");
  int rc;
  if (timeoutMs < 0) {
    rc = pthread_cond_wait(&cond->cond, &mutex->mtx);
  } else {
    timespec ts = deadline(realWaitMs(timeoutMs));
    rc = pthread_cond_timedwait(&cond->cond, &mutex->mtx, &ts);
  }
  if (rc == 0) return 0;
  if (rc == ETIMEDOUT) {
    virtualTimeout(timeoutMs);
    return QEM_RC_THRD_TIMEOUT;
  }
  return QEM_FAIL(QEM_RC_THRD_LOCK, "qemCondWait: wait failed");
}

int qemCondSignal(QEM_COND *cond, int all) {
  if (!validCond(cond)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemCondSignal: invalid condition");
  int rc = all ? pthread_cond_broadcast(&cond->cond) : pthread_cond_signal(&cond->cond);
  return rc == 0 ? 0 : QEM_FAIL(QEM_RC_THRD_LOCK, "qemCondSignal: signal failed");
}

int qemCondDestroy(QEM_COND *cond) {
  if (!validCond(cond)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemCondDestroy: invalid condition");
  if (pthread_cond_destroy(&cond->cond) != 0) return QEM_FAIL(QEM_RC_THRD_BUSY, "qemCondDestroy: in use");
  cond->eye = 0;
  return 0;
}

int qemRWlockInitF(QEM_RWLOCK *lock, const char *file, int line) {
  (void)file;
  (void)line;
  if (lock == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemRWlockInitF: null lock");
  memset(lock, 0, sizeof *lock);
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  // Writers are not starved by a stream of readers.
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  int rc = pthread_rwlock_init(&lock->s.rw, &attr);
  pthread_rwlockattr_destroy(&attr);
  if (rc != 0) return QEM_FAIL(QEM_RC_THRD_LOCK, "qemRWlockInitF: pthread_rwlock_init failed");
  lock->s.eye = QEM_EYE_RWLOCK;
  return 0;
}

int qemRWlockRLock(QEM_RWLOCK *lock) {
  pthread_rwlock_t *rw = rwOf(lock);
  if (rw == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemRWlockRLock: invalid lock");
  return pthread_rwlock_rdlock(rw) == 0 ? 0 : QEM_FAIL(QEM_RC_THRD_LOCK, "qemRWlockRLock: lock failed");
}

int qemRWlockWLock(QEM_RWLOCK *lock) {
  pthread_rwlock_t *rw = rwOf(lock);
  if (rw == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemRWlockWLock: invalid lock");
  return pthread_rwlock_wrlock(rw) == 0 ? 0 : QEM_FAIL(QEM_RC_THRD_LOCK, "qemRWlockWLock: lock failed");
}

int qemRWlockUnlock(QEM_RWLOCK *lock) {
  pthread_rwlock_t *rw = rwOf(lock);
  if (rw == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemRWlockUnlock: invalid lock");
  return pthread_rwlock_unlock(rw) == 0 ? 0 : QEM_FAIL(QEM_RC_THRD_LOCK, "qemRWlockUnlock: unlock failed");
}

int qemRWlockDestroy(QEM_RWLOCK *lock) {
  pthread_rwlock_t *rw = rwOf(lock);
  if (rw == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemRWlockDestroy: invalid lock");
  if (pthread_rwlock_destroy(rw) != 0) return QEM_FAIL(QEM_RC_THRD_BUSY, "qemRWlockDestroy: lock in use");
  memset(lock, 0, sizeof *lock);
  return 0;
}

int qemThrdPoolCreate(const char *name, int nThreads, int flags, QEM_THRD_POOL **pool) {
  (void)flags;
  if (pool == nullptr || nThreads < 1 || nThreads > 64)
    return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolCreate: invalid argument");
  *pool = nullptr;
  QEM_THRD_POOL *p = new (std::nothrow) QEM_THRD_POOL();
  if (p == nullptr) return QEM_FAIL(QEM_RC_THRD_NOMEM, "qemThrdPoolCreate: no memory");
  p->nEye = QEM_EYE_POOL;
  p->pFree = nullptr;
  p->nMaxWorkers = nThreads;
  p->nRunning = 0;
  p->nRefs = 1;
  p->bLeftIdle = false;
  p->nSpawned = 0;
  p->nLastSpawnRealNs = 0;
  p->nMeanRunRealNs = 0;
  p->nStarting = 0;
  p->nWatchStarts = 0;
  p->nSpinning = 0;
  p->nSleeping = 0;
  p->nQueued = 0;
  p->bStopping = false;
  try {
    p->name = name != nullptr ? name : "QEM_POOL";
  } catch (...) {
    QEM_THRD_POOL *pp = p;
    qemThrdPoolDestroy(&pp);
    return QEM_FAIL(QEM_RC_THRD_NOMEM, "qemThrdPoolCreate: no memory");
  }
  *pool = p;
  return 0;
}

int qemThrdPoolAddJob(QEM_THRD_POOL *pool, const char *jobName, QEM_THRD_JOB_FUNC fn, void *arg,
                      QEM_THRD_JOB **job) {
  if (job != nullptr) *job = nullptr;
  if (!validPool(pool) || fn == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolAddJob: invalid argument");
  return addJobs(pool, &jobName, fn, &arg, 1, job == nullptr ? nullptr : job, "qemThrdPoolAddJob");
}

int qemThrdPoolAddJobs(QEM_THRD_POOL *pool, const char *const *jobNames, QEM_THRD_JOB_FUNC fn, void *const *args,
                       int nJobs, QEM_THRD_JOB **jobs) {
  if (jobs != nullptr)
    for (int i = 0; i < nJobs; ++i) jobs[i] = nullptr;
  if (!validPool(pool) || fn == nullptr || args == nullptr || nJobs < 0)
    return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolAddJobs: invalid argument");
  return nJobs == 0 ? 0 : addJobs(pool, jobNames, fn, args, static_cast<size_t>(nJobs), jobs, "qemThrdPoolAddJobs");
}

int qemThrdPoolWaitJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, int timeoutMs, int *jobResult) {
  if (!validPool(pool)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolWaitJob: invalid pool");
  std::unique_lock<std::mutex> lk(pool->mtx, std::defer_lock);
  lockPool(lk);
  if (findJob(pool, job) == nullptr || (timeoutMs != 0 && !spinOnJob(pool, job, lk)))
    return QEM_FAIL(QEM_RC_THRD_NO_JOB, "qemThrdPoolWaitJob: job not found");
  job->bWaited = true;
  auto ready = [job] { return job->bDone.load(); };
  // While the pool may still grow the wait runs in slices, each a chance to start a worker.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realWaitMs(timeoutMs));
  while (!ready() && mayGrow(pool)) {
    auto slice = std::chrono::steady_clock::now() + std::chrono::nanoseconds(growCheckNs(pool));
    if (timeoutMs >= 0 && slice > until) slice = until;
    pool->changed.wait_until(lk, slice, ready);
    (void)growPool(pool);
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= until) break;
  }
  if (timeoutMs < 0) {
    pool->changed.wait(lk, ready);
  } else if (!pool->changed.wait_until(lk, until, ready)) {
    virtualTimeout(timeoutMs);
    return QEM_RC_THRD_TIMEOUT;
  }
  collect(pool, job, jobResult);
  return 0;
}

int qemThrdPoolWaitJobRun(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, int limitMs, int *jobResult) {
  if (!validPool(pool) || limitMs < 0) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolWaitJobRun: invalid argument");
  std::unique_lock<std::mutex> lk(pool->mtx, std::defer_lock);
  lockPool(lk);
  if (findJob(pool, job) == nullptr || !spinOnJob(pool, job, lk))
    return QEM_FAIL(QEM_RC_THRD_NO_JOB, "qemThrdPoolWaitJobRun: job not found");
  job->bWaited = true;
  const int64_t limitNs = static_cast<int64_t>(limitMs) * 1000000LL;
  for (;;) {
    if (job->bDone) {
      if (job->nEndNs - job->nStartNs > limitNs) return QEM_RC_THRD_TIMEOUT;
      collect(pool, job, jobResult);
      return 0;
    }
    if (!job->bStarted) {
      if (pool->workers.empty()) return QEM_RC_THRD_TIMEOUT;  // nothing left to take it up
      if (mayGrow(pool)) {
        pool->changed.wait_for(lk, std::chrono::nanoseconds(growCheckNs(pool)));
        (void)growPool(pool);
      } else {
        pool->changed.wait(lk);
      }
      continue;
    }
    const int64_t deadlineNs = job->nStartNs + limitNs;
    int64_t nowNs = plat_clock_monotonic_ns();
    if (nowNs >= deadlineNs) return QEM_RC_THRD_TIMEOUT;
    if (!plat_vclock_active()) {
      const int64_t checkNs = mayGrow(pool) ? growCheckNs(pool) : 0;
      if (checkNs != 0 && deadlineNs - nowNs > checkNs) {
        pool->changed.wait_for(lk, std::chrono::nanoseconds(checkNs));
        (void)growPool(pool);
      } else {
        pool->changed.wait_for(lk, std::chrono::nanoseconds(deadlineNs - nowNs));
      }
      continue;
    }
    if (!settled(pool)) {
      ++pool->nWatchStarts;
      pool->changed.wait_for(lk, std::chrono::milliseconds(k_virtualSliceMs));
      --pool->nWatchStarts;
      continue;
    }
    if (pool->changed.wait_for(lk, std::chrono::milliseconds(k_virtualRunSliceMs), [job] { return job->bDone.load(); }))
      continue;
    nowNs = plat_clock_monotonic_ns();
    if (nowNs < deadlineNs) plat_vclock_advance(deadlineNs - nowNs);
  }
}

int qemThrdPoolWaitJobsRun(QEM_THRD_POOL *pool, QEM_THRD_JOB *const *jobs, int nJobs, int limitMs, int *jobResults,
                           int *pnDone) {
  if (pnDone != nullptr) *pnDone = 0;
  if (!validPool(pool) || jobs == nullptr || nJobs < 0 || limitMs < 0 || pnDone == nullptr)
    return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolWaitJobsRun: invalid argument");
  if (plat_vclock_active()) {
    // Virtual time moves on only as each job's own wait lets it.
    for (int i = 0; i < nJobs; ++i, ++*pnDone)
      if (int rc = qemThrdPoolWaitJobRun(pool, jobs[i], limitMs, jobResults != nullptr ? &jobResults[i] : nullptr))
        return rc;
    return 0;
  }
  const int64_t limitNs = static_cast<int64_t>(limitMs) * 1000000LL;
  std::unique_lock<std::mutex> lk(pool->mtx, std::defer_lock);
  lockPool(lk);
  int left = 0;  // the jobs from *pnDone on not yet ended; the workers count it down and tell at zero
  auto unmark = [&] {  // no worker may count down left once this call has returned
    for (int k = *pnDone; k < nJobs; ++k)
      if (jobs[k] != nullptr && ownsRecord(pool, jobs[k]) && jobs[k]->pnBatchLeft == &left)
        jobs[k]->pnBatchLeft = nullptr;
  };
  for (;;) {
    for (; *pnDone < nJobs; ++*pnDone) {
      QEM_THRD_JOB *job = findJob(pool, jobs[*pnDone]);
      if (job == nullptr) {
        unmark();
        return QEM_FAIL(QEM_RC_THRD_NO_JOB, "qemThrdPoolWaitJobsRun: job not found");
      }
      if (!job->bDone) break;
      if (job->nEndNs - job->nStartNs > limitNs) {
        unmark();
        return QEM_RC_THRD_TIMEOUT;
      }
      job->pnBatchLeft = nullptr;
      collect(pool, job, jobResults != nullptr ? &jobResults[*pnDone] : nullptr);
    }
    if (*pnDone == nJobs) return 0;
    // Sleep until the rest have ended, the earliest limit of a started one
    // passes, or the pool may want another worker. A job that starts later
    // has its limit after now + limitMs.
    const int64_t nowNs = plat_clock_monotonic_ns();
    int64_t wakeNs = nowNs + limitNs;
    left = 0;
    for (int k = *pnDone; k < nJobs; ++k) {
      QEM_THRD_JOB *job = findJob(pool, jobs[k]);
      if (job == nullptr || job->bDone) continue;
      if (job->bStarted) {
        if (job->nStartNs + limitNs <= nowNs) {
          if (k == *pnDone) {
            unmark();
            return QEM_RC_THRD_TIMEOUT;
          }
          continue;  // reported once the jobs before it are collected
        }
        wakeNs = std::min(wakeNs, job->nStartNs + limitNs);
      } else if (pool->workers.empty()) {
        if (k == *pnDone) {
          unmark();
          return QEM_RC_THRD_TIMEOUT;  // nothing left to take it up
        }
      }
      job->pnBatchLeft = &left;
      ++left;
    }
    if (left == 0) continue;  // the rest ended, or overran, meanwhile
    // While the pool may grow the wait runs in slices, each a chance to start a worker.
    if (mayGrow(pool)) wakeNs = std::min(wakeNs, nowNs + growCheckNs(pool));
    pool->changed.wait_for(lk, std::chrono::nanoseconds(std::max<int64_t>(wakeNs - nowNs, 0)),
                           [&left] { return left == 0; });
    (void)growPool(pool);
  }
}

int qemThrdPoolAbandonJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, QEM_THRD_JOB_FUNC cleanup) {
  if (!validPool(pool)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolAbandonJob: invalid pool");
  std::unique_lock<std::mutex> lk(pool->mtx);
  if (findJob(pool, job) == nullptr) return QEM_FAIL(QEM_RC_THRD_NO_JOB, "qemThrdPoolAbandonJob: job not found");
  void *arg = job->pArg;
  if (job->pnBatchLeft != nullptr) {
    // Given up under a waiter's count: it counts as ended there.
    if (--*job->pnBatchLeft == 0) pool->changed.notify_all();
    job->pnBatchLeft = nullptr;
  }
  if (job->bStarted && !job->bDone) {
    // Its worker goes with it and ends; the queue gets a fresh one.
    job->bLive = false;  // the handle is gone; the record stays with its worker
    job->bAbandoned = true;
    job->pfnCleanup = cleanup;
    for (auto it = pool->workers.begin(); it != pool->workers.end(); ++it)
      if (pthread_equal(*it, job->worker)) {
        pool->workers.erase(it);
        break;
      }
    --pool->nRunning;
    ++pool->nRefs;
    bool replaced = false;
    try {
      replaced = spawnWorker(pool) == 0;
    } catch (...) {
    }
    pool->changed.notify_all();
    return replaced ? 0 : QEM_FAIL(QEM_RC_THRD_CREATE, "qemThrdPoolAbandonJob: no worker took its place");
  }
  if (!job->bStarted)
    for (auto it = pool->queue.begin(); it != pool->queue.end(); ++it)
      if (*it == job) {
        pool->queue.erase(it);
        pool->nQueued.store(pool->queue.size(), std::memory_order_relaxed);
        break;
      }
  releaseJob(pool, job);
  lk.unlock();
  if (cleanup != nullptr) cleanup(arg);
  return 0;
}

int qemThrdPoolDestroy(QEM_THRD_POOL **pool) {
  if (pool == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolDestroy: null slot");
  QEM_THRD_POOL *p = *pool;
  if (p == nullptr) return 0;
  if (!validPool(p)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolDestroy: invalid pool");
  std::unique_lock<std::mutex> lk(p->mtx);
  p->bStopping = true;
  p->work.notify_all();
  if (p->queue.empty() && p->nRunning == 0 && !p->workers.empty()) {
    // Every job has ended: the idle workers leave on their own and the last
    // one out frees the pool, so the owner waits for no thread's wake-up.
    p->bLeftIdle = true;
    p->nRefs += static_cast<int>(p->workers.size());
    p->nEye = 0;
    *pool = nullptr;
    dropPool(p, lk);
    return 0;
  }
  // Each worker finishes the queue with the others and leaves; workers of jobs
  // given up keep their records and hold the pool until they end.
  p->changed.wait(lk, [p] { return p->workers.empty(); });
  p->nEye = 0;
  *pool = nullptr;
  dropPool(p, lk);
  return 0;
}

}  // extern "C"
