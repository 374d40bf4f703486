/*
 * qem_thrd.h - threads and synchronisation of the portable runtime (module opbthrd, number 2).
 *
 * Basic half (opbthrd.cpp): QEM_MUTEX, call-once, numeric thread ids, thread keys, atomic add.
 * Running half (opbthrd_run.cpp): named threads, condition variables, the 64-byte read-write lock, the thread
 * pool of named jobs.
 * Every call answers 0 or a runtime code: the Thrd codes below, or the general ones 700002900 (no
 * memory) and 700002901 (invalid argument: null or uninitialised object).  Objects live in caller
 * storage (except pools and jobs) and begin with an eye catcher that every call checks.
 */
#ifndef QEM_THRD_H
#define QEM_THRD_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "qem/qem_base.h"

#if defined(__GNUC__)
#define QEM_THRD_NORETURN_ __attribute__((noreturn))
#else
#define QEM_THRD_NORETURN_
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Thrd module codes (700002000 + n) ---------------------------------------------------------- */
#define QEM_RC_THRD_RELOCK QEM_RC(QEM_MOD_THRD, 1)       /* "Mutex is already held by the calling thread" */
#define QEM_RC_THRD_NOT_OWNER QEM_RC(QEM_MOD_THRD, 2)    /* "Mutex is not held by the calling thread" */
#define QEM_RC_THRD_TIMEOUT QEM_RC(QEM_MOD_THRD, 3)      /* "Wait timed out" */
#define QEM_RC_THRD_CREATE QEM_RC(QEM_MOD_THRD, 4)       /* "Thread could not be created" */
#define QEM_RC_THRD_JOIN QEM_RC(QEM_MOD_THRD, 5)         /* "Thread could not be joined" */
#define QEM_RC_THRD_LOCK QEM_RC(QEM_MOD_THRD, 6)         /* "Lock operation failed" */
#define QEM_RC_THRD_KEY QEM_RC(QEM_MOD_THRD, 7)          /* "Thread key operation failed" */
#define QEM_RC_THRD_BUSY QEM_RC(QEM_MOD_THRD, 8)         /* "Object is in use" (destroy of a held lock) */
#define QEM_RC_THRD_POOL_STOPPED QEM_RC(QEM_MOD_THRD, 9) /* "Thread pool is stopping" */
#define QEM_RC_THRD_NO_JOB QEM_RC(QEM_MOD_THRD, 10)      /* "Job not found" */
#define QEM_RC_THRD_NOMEM QEM_RC(QEM_MOD_THRD, QEM_GEN_NOMEM)         /* 700002900 */
#define QEM_RC_THRD_INVALID QEM_RC(QEM_MOD_THRD, QEM_GEN_INVALID_ARG) /* 700002901 */

/* =============================== basic half: implemented in opbthrd.cpp =============================== */

/* ---- mutex --------------------------------------------------------------------------------------- */
/* A process-wide mutex in caller storage.  It is always error-checking: locking a mutex the calling
 * thread already holds answers 700002001 at once (no wait); unlocking one it does not hold 700002002.
 * With QEM_DEBUG_MUTEX set, every failing lock call is also traced with the mutex's creation site. */
typedef struct QEM_MUTEX {
    uint32_t eye; /* QEM_EYE_MUTEX */
    int32_t line; /* creation site, for diagnostics */
    const char *file;
    pthread_mutex_t mtx;
} QEM_MUTEX;

int qemMutexInitF(QEM_MUTEX *mutex, const char *file, int line);
int qemMutexLock(QEM_MUTEX *mutex);
/* 0 when locked; 700002008 when another thread holds it; 700002001 when the caller holds it. */
int qemMutexTryLock(QEM_MUTEX *mutex);
int qemMutexUnlock(QEM_MUTEX *mutex);
/* 700002008 while held; the eye catcher is cleared. */
int qemMutexDestroy(QEM_MUTEX *mutex);
#define QEM_MUTEX_INIT(m) qemMutexInitF((m), __FILE__, __LINE__)

/* ---- call-once ------------------------------------------------------------------------------------- */
/* Runs fn exactly once per flag word: 0 not yet run, 1 running, 2 done.  A caller that finds the word
 * at 1 waits, testing every 100 ms, until it reads 2.  Answers 0 (700002901 for a null argument).
 * Callers may skip the call when the word already reads 2.  The flag word must start at 0. */
#define QEM_ONCE_NEW 0
#define QEM_ONCE_RUNNING 1
#define QEM_ONCE_DONE 2
typedef void (*QEM_ONCE_FUNC)(void);
typedef void (*QEM_ONCE_FUNC_ARG)(void *arg);
int qemThrdCallOnce(int *flag, QEM_ONCE_FUNC fn);
int qemThrdCallOnceArg(int *flag, QEM_ONCE_FUNC_ARG fn, void *arg);

/* ---- thread ids, keys, atomics ---------------------------------------------------------------------- */
/* The runtime's numeric id of the calling thread: stable for the thread's life, distinct between live
 * threads (the kernel thread id).  No failure. */
int qemThrdGetNumID(void);

typedef pthread_key_t QEM_THRD_KEY;
typedef void (*QEM_THRD_KEY_DTOR)(void *value);
/* A thread-local slot; dtor (may be null) runs with a thread's non-null value when the thread ends. */
int qemThrdKeyCreate(QEM_THRD_KEY *key, QEM_THRD_KEY_DTOR dtor);
int qemThrdKeyDelete(QEM_THRD_KEY key);
/* The calling thread's value (null when unset). */
void *qemThrdGetSpecific(QEM_THRD_KEY key);
int qemThrdSetSpecific(QEM_THRD_KEY key, const void *value);

/* Adds addend atomically; answers the value before the addition. */
int qemAtomicAddInt(volatile int32_t *counter, int32_t addend);

/* ========================== running half: implemented in opbthrd_run.cpp ================================ */

/* ---- named threads ---------------------------------------------------------------------------------- */
typedef pthread_t QEM_THRD_ID;
/* The start function's answer is the thread's exit value (as for qemThrdExit). */
typedef int (*QEM_THRD_FUNC)(void *arg);
/* Starts a thread running fn(arg), named name (cut to the system's 15 characters; may be null).
 * flags: 0 = joinable.  -> 0, 700002004, 700002901. */
int qemThrdCreate(QEM_THRD_ID *id, QEM_THRD_FUNC fn, const char *name, void *arg, int flags);
/* Ends the calling thread (created by qemThrdCreate) with exitValue. */
void qemThrdExit(int exitValue) QEM_THRD_NORETURN_;
/* Waits for the thread and delivers its exit value (exitValue may be null). -> 0 or 700002005. */
int qemThrdJoin(QEM_THRD_ID id, int *exitValue);

/* ---- condition variables ---------------------------------------------------------------------------- */
typedef struct QEM_COND {
    uint32_t eye; /* QEM_EYE_COND */
    int32_t line;
    const char *file;
    pthread_cond_t cond; /* on the monotonic clock */
} QEM_COND;
/* flags reserved (0). */
int qemCondInitF(QEM_COND *cond, int flags, const char *file, int line);
/* Waits with mutex (held by the caller) released; returns with it held after a signal (0) or after
 * timeoutMs milliseconds (700002003).  timeoutMs < 0 waits without limit.  Spurious wake-ups may answer
 * 0: callers re-test their condition. */
int qemCondWait(QEM_COND *cond, QEM_MUTEX *mutex, int timeoutMs);
/* all = 1 wakes every waiting thread, 0 one of them. */
int qemCondSignal(QEM_COND *cond, int all);
int qemCondDestroy(QEM_COND *cond);
#define QEM_COND_INIT(c) qemCondInitF((c), 0, __FILE__, __LINE__)

/* ---- read-write lock: a 64-byte object in caller storage --------------------------------------------- */
/* A zero-filled object is a valid unlocked lock (callers hold arrays of them in zeroed control blocks);
 * qemRWlockInitF may be used as well.  Each call answers 0 or 700002006 (700002901 for null or a damaged
 * object). */
typedef union QEM_RWLOCK {
    struct {
        uint32_t eye; /* 0 (zero-filled) or QEM_EYE_RWLOCK */
        uint32_t pad;
        pthread_rwlock_t rw;
    } s;
    unsigned char raw[64];
    uint64_t align_;
} QEM_RWLOCK;
int qemRWlockInitF(QEM_RWLOCK *lock, const char *file, int line);
int qemRWlockRLock(QEM_RWLOCK *lock);
int qemRWlockWLock(QEM_RWLOCK *lock);
int qemRWlockUnlock(QEM_RWLOCK *lock);
int qemRWlockDestroy(QEM_RWLOCK *lock);

/* ---- thread pool: named jobs, wait with time-out ------------------------------------------------------ */
typedef struct QEM_THRD_POOL QEM_THRD_POOL; /* opaque, QEM_EYE_POOL */
typedef struct QEM_THRD_JOB QEM_THRD_JOB;   /* opaque, QEM_EYE_JOB */
typedef int (*QEM_THRD_JOB_FUNC)(void *arg);
/* A pool named name (e.g. "DEV_POOL") of up to nThreads worker threads (1..64), named name_0, name_1, ...
 * flags reserved.  Workers start as queued jobs need them: the first with the first job; further ones,
 * one at a time, once the oldest queued job has waited 50 us, checked as jobs are queued or end and
 * while a caller waits on the pool.  Jobs that take less than 20 us on average get two workers unless
 * one of them has run for 1 ms; under the platform's virtual clock every queued job gets a worker at
 * once.  Workers of a destroyed pool are kept for the next pool. */
int qemThrdPoolCreate(const char *name, int nThreads, int flags, QEM_THRD_POOL **pool);
/* Queues fn(arg) as the job jobName; *job receives its handle for qemThrdPoolWaitJob. */
int qemThrdPoolAddJob(QEM_THRD_POOL *pool, const char *jobName, QEM_THRD_JOB_FUNC fn, void *arg,
                      QEM_THRD_JOB **job);
/* Queues fn(args[i]) as the job jobNames[i] (jobNames may be null) for i < nJobs, all at once: every job or,
 * on failure, none.  jobs (may be null: the jobs are then released as they end) receives the handles. */
int qemThrdPoolAddJobs(QEM_THRD_POOL *pool, const char *const *jobNames, QEM_THRD_JOB_FUNC fn, void *const *args,
                       int nJobs, QEM_THRD_JOB **jobs);
/* Waits up to timeoutMs (< 0: no limit) for the job: 0 and *jobResult (fn's answer) when it ended - the
 * job handle is then released; 700002003 on time-out (the handle stays valid; wait again later). */
int qemThrdPoolWaitJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, int timeoutMs, int *jobResult);
/* Waits for the job as long as it runs within limitMs (>= 0) of the moment a worker took it up; a queued
 * job's time has not begun.  0 and *jobResult when it ended in time (the handle is released); 700002003
 * when it has run, or ran, longer, or when no worker is left to take it up (the handle stays valid). */
int qemThrdPoolWaitJobRun(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, int limitMs, int *jobResult);
/* qemThrdPoolWaitJobRun for nJobs jobs in order, with one sleep for the lot rather than one per job: returns
 * once every job has ended within limitMs of its start (0), or when jobs[*pnDone] has run or ran longer
 * (700002003) or is no live handle (700002010, also for a null one).  The *pnDone jobs before it are
 * collected, their answers in jobResults (may be null); that job's and the later ones' handles stay valid. */
int qemThrdPoolWaitJobsRun(QEM_THRD_POOL *pool, QEM_THRD_JOB *const *jobs, int nJobs, int limitMs, int *jobResults,
                           int *pnDone);
/* Gives a job up: its handle is released and its result never collected.  A queued job is taken off the
 * queue; cleanup(arg) (may be null) runs at once when the job is not running, else in its worker after fn
 * returns, and the worker then ends: a fresh worker takes its place at once, so a job that never returns
 * holds neither the queue nor qemThrdPoolDestroy.  -> 0; 700002004 when no worker could take its place. */
int qemThrdPoolAbandonJob(QEM_THRD_POOL *pool, QEM_THRD_JOB *job, QEM_THRD_JOB_FUNC cleanup);
/* Stops taking jobs, lets queued and running jobs finish (given-up jobs excepted), waits until every
 * worker has left the pool (to end, or to wait for the next pool), releases unclaimed job handles and
 * the pool, and sets *pool to null. */
int qemThrdPoolDestroy(QEM_THRD_POOL **pool);

#ifdef __cplusplus
}
#endif
#endif /* QEM_THRD_H */
