// opbthrd_run.cpp - named threads, condition variables, read-write locks and
// the thread pool of named jobs. Locks and conditions are POSIX objects in
// caller storage; time-outs run on the monotonic clock.

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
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

void *threadMain(void *p) {
  ThreadStart start = *static_cast<ThreadStart *>(p);
  delete static_cast<ThreadStart *>(p);
  if (start.achName[0] != '\0') pthread_setname_np(pthread_self(), start.achName);
  int rc = start.pfn(start.pArg);
  return reinterpret_cast<void *>(static_cast<intptr_t>(rc));
}

// Under the platform's virtual clock a timed wait lasts a short real slice
// and then moves the virtual clock on by the whole time-out, as a sleep does.
constexpr int k_virtualSliceMs = 2;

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

struct QEM_THRD_JOB {
  uint32_t nEye;
  std::string name;
  QEM_THRD_JOB_FUNC pfn;
  void *pArg;
  bool bDone;
  bool bDetached;  // no handle was handed out: released when done
  int nResult;
};

struct QEM_THRD_POOL {
  uint32_t nEye;
  std::string name;
  std::mutex mtx;
  std::condition_variable work;  // a job was queued, or the pool stops
  std::condition_variable done;  // a job ended
  std::deque<QEM_THRD_JOB *> queue;
  std::vector<QEM_THRD_JOB *> jobs;  // every job whose handle is not released
  std::vector<QEM_THRD_ID> workers;
  bool bStopping;
};

namespace {

int poolWorker(void *p) {
  auto *pool = static_cast<QEM_THRD_POOL *>(p);
  std::unique_lock<std::mutex> lk(pool->mtx);
  for (;;) {
    pool->work.wait(lk, [pool] { return pool->bStopping || !pool->queue.empty(); });
    if (pool->queue.empty()) return 0;  // stopping and nothing left
    QEM_THRD_JOB *job = pool->queue.front();
    pool->queue.pop_front();
    lk.unlock();
    int rc = job->pfn(job->pArg);
    lk.lock();
    job->nResult = rc;
    job->bDone = true;
    if (job->bDetached) {
      for (auto it = pool->jobs.begin(); it != pool->jobs.end(); ++it)
        if (*it == job) {
          pool->jobs.erase(it);
          break;
        }
      job->nEye = 0;
      delete job;
    }
    pool->done.notify_all();
  }
}

bool validPool(const QEM_THRD_POOL *p) { return p != nullptr && p->nEye == QEM_EYE_POOL; }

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
  if (rc == EPERM) return QEM_FAIL(QEM_RC_THRD_NOT_OWNER, "qemCondWait: mutex not held by the caller");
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
  p->bStopping = false;
  try {
    p->name = name != nullptr ? name : "QEM_POOL";
    for (int i = 0; i < nThreads; ++i) {
      std::string threadName = p->name.substr(0, 11) + "_" + std::to_string(i);
      QEM_THRD_ID id;
      int rc = qemThrdCreate(&id, poolWorker, threadName.c_str(), p, 0);
      if (rc != 0) {
        QEM_THRD_POOL *pp = p;
        qemThrdPoolDestroy(&pp);
        return rc;
      }
      p->workers.push_back(id);
    }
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
  try {
    std::lock_guard<std::mutex> lk(pool->mtx);
    if (pool->bStopping) return QEM_FAIL(QEM_RC_THRD_POOL_STOPPED, "qemThrdPoolAddJob: pool is stopping");
    auto *j = new QEM_THRD_JOB{QEM_EYE_JOB, jobName != nullptr ? jobName : "", fn, arg, false, job == nullptr, 0};
    pool->jobs.push_back(j);
    pool->queue.push_back(j);
    if (job != nullptr) *job = j;
  } catch (...) {
    return QEM_FAIL(QEM_RC_THRD_NOMEM, "qemThrdPoolAddJob: no memory");
  }
  pool->work.notify_one();
  return 0;
}

int qemThrdPoolWaitJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, int timeoutMs, int *jobResult) {
  if (!validPool(pool)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolWaitJob: invalid pool");
  std::unique_lock<std::mutex> lk(pool->mtx);
  auto it = pool->jobs.begin();
  for (; it != pool->jobs.end(); ++it)
    if (*it == job) break;
  if (job == nullptr || it == pool->jobs.end() || job->bDetached)
    return QEM_FAIL(QEM_RC_THRD_NO_JOB, "qemThrdPoolWaitJob: job not found");
  auto ready = [job] { return job->bDone; };
  if (timeoutMs < 0) {
    pool->done.wait(lk, ready);
  } else if (!pool->done.wait_for(lk, std::chrono::milliseconds(realWaitMs(timeoutMs)), ready)) {
    virtualTimeout(timeoutMs);
    return QEM_RC_THRD_TIMEOUT;
  }
  if (jobResult != nullptr) *jobResult = job->nResult;
  for (it = pool->jobs.begin(); it != pool->jobs.end(); ++it)
    if (*it == job) {
      pool->jobs.erase(it);
      break;
    }
  job->nEye = 0;
  delete job;
  return 0;
}

int qemThrdPoolDestroy(QEM_THRD_POOL **pool) {
  if (pool == nullptr) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolDestroy: null slot");
  QEM_THRD_POOL *p = *pool;
  if (p == nullptr) return 0;
  if (!validPool(p)) return QEM_FAIL(QEM_RC_THRD_INVALID, "qemThrdPoolDestroy: invalid pool");
  {
    std::lock_guard<std::mutex> lk(p->mtx);
    p->bStopping = true;
  }
  p->work.notify_all();
  for (QEM_THRD_ID id : p->workers) qemThrdJoin(id, nullptr);
  for (QEM_THRD_JOB *j : p->jobs) {
    j->nEye = 0;
    delete j;
  }
  p->nEye = 0;
  delete p;
  *pool = nullptr;
  return 0;
}

}  // extern "C"
