// opbthrd (basic part): mutexes, call-once, numeric thread ids, thread keys, atomic add, and the
// Thrd module's texts.  Named threads, condition variables, read-write locks and pools are in
// opbthrd_run.cpp.
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "plat/plat_clock.h"
#include "qem_int.h"

namespace
{

// Wraps POSIX mutexes, thread keys and once-flags so that each failure becomes a module code and a
// message on the calling thread. An eye value marks an initialised mutex: it is set last by
// qemMutexInitF, tested by lock, unlock and destroy, and cleared by destroy. Mutex misuse goes
// through mutexFail, which can also trace where the mutex was created. Ownership is judged by
// comparing the kernel thread id in the mutex with a per-thread cached id, which a fork handler
// clears in the child.
std::atomic<int> g_debugMutex{-1};

// A thread's kernel id goes with every message it sends: asked for once per
// thread, and again in the child of a fork, whose one thread has an id of its own.
thread_local int t_thread_id = 0;

// Runs in the child of a fork, where the surviving thread would otherwise keep the parent's id and
// iqemMutexHeldByCaller would compare against the wrong thread.
void forget_thread_id() { t_thread_id = 0; }

// Its one static object registers the fork handler while the program's static objects are
// constructed.
struct ThreadIdReset {
    ThreadIdReset() { pthread_atfork(nullptr, nullptr, forget_thread_id); }
} g_thread_id_reset;

// Reads the environment once and keeps the answer: -1 is not yet asked, 0 off, 1 on. An unset or
// empty variable and "0" mean off. Threads that race here each do the lookup and store their
// result, so no lock is needed.
bool debugMutex()
{
    int d = g_debugMutex.load(std::memory_order_relaxed);
    if (d < 0) {
        const char *v = getenv("QEM_DEBUG_MUTEX");
        d = (v && *v && strcmp(v, "0") != 0) ? 1 : 0;
        g_debugMutex.store(d);
    }
    return d == 1;
}

// Records the error, traces it when asked to, and hands the code back for the caller to return.
// File and line are read only from a mutex with a valid eye; callers pass null when the mutex
// failed that test.
int mutexFail(const QEM_MUTEX *m, const char *func, int code, const char *what)
{
    iqemThrdSetErrMsg(code, what);
    if (debugMutex() || (qemGetTraceMask(QEM_MOD_THRD) & QEM_TRC_ERROR))
        qemDsTrace_e(m && m->eye == QEM_EYE_MUTEX ? m->file : nullptr,
                     m && m->eye == QEM_EYE_MUTEX ? m->line : 0, func, "%s (mutex %p created here), rc=%d",
                     what, (const void *)m, code);
    return code;
}

// Through the platform clock, so that a virtual clock lets waiters pass at once.
void sleep100ms()
{
    plat_sleep_ms(100);
}

// The shared once-protocol on the caller's word: 0 -> 1 by the runner, 2 when done.
template <typename Run> int callOnce(int *flag, Run run)
{
    // This acquire pairs with the release store of QEM_ONCE_DONE, so whoever sees the flag done
    // also sees everything run() wrote.
    if (__atomic_load_n(flag, __ATOMIC_ACQUIRE) == QEM_ONCE_DONE)
        return 0;
    int expected = QEM_ONCE_NEW;
    // Exactly one caller moves the flag from new to running. The others poll below, so run must
    // return normally and must not come back here with the same flag.
    if (__atomic_compare_exchange_n(flag, &expected, QEM_ONCE_RUNNING, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        run();
        __atomic_store_n(flag, QEM_ONCE_DONE, __ATOMIC_RELEASE);
        return 0;
    }
    while (__atomic_load_n(flag, __ATOMIC_ACQUIRE) != QEM_ONCE_DONE)
        sleep100ms();
    return 0;
}

} // namespace

extern "C" {

const char *qemThrdErrorToStr(int n)
{
    // The index is the error code, so a new text belongs at the position of its code. Code 0 and
    // codes beyond the table give null.
    static const char *const kTexts[] = {
        nullptr,
        "Mutex is already held by the calling thread", // 1
        "Mutex is not held by the calling thread",     // 2
        "Wait timed out",                              // 3
        "Thread could not be created",                 // 4
        "Thread could not be joined",                  // 5
        "Lock operation failed",                       // 6
        "Thread key operation failed",                 // 7
        "Object is in use",                            // 8
        "Thread pool is stopping",                     // 9
        "Job not found",                               // 10
    };
    if (n < 1 || n >= (int)(sizeof(kTexts) / sizeof(kTexts[0])))
        return nullptr;
    return kTexts[n];
}

int qemMutexInitF(QEM_MUTEX *mutex, const char *file, int line)
{
    if (mutex == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_THRD_INVALID, "null mutex");
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The error-checking type is what makes a relock return EDEADLK and an unlock by another
    // thread EPERM; the lock and unlock functions below rely on both.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    int e = pthread_mutex_init(&mutex->mtx, &attr);
    pthread_mutexattr_destroy(&attr);
    if (e != 0) {
        mutex->eye = 0;
        return mutexFail(nullptr, "qemMutexInitF", QEM_RC_THRD_LOCK, "mutex could not be created");
    }
    // Only the pointer is kept, so the file name must live as long as the mutex.
    mutex->file = file;
    mutex->line = line;
    mutex->eye = QEM_EYE_MUTEX;
    return 0;
}

int qemMutexLock(QEM_MUTEX *mutex)
{
    if (mutex == nullptr || mutex->eye != QEM_EYE_MUTEX)
        return mutexFail(nullptr, "qemMutexLock", QEM_RC_THRD_INVALID, "lock of an uninitialised mutex");
    int e = pthread_mutex_lock(&mutex->mtx);
    if (e == 0)
        return 0;
    if (e == EDEADLK)
        return mutexFail(mutex, "qemMutexLock", QEM_RC_THRD_RELOCK, "mutex already held by this thread");
    return mutexFail(mutex, "qemMutexLock", QEM_RC_THRD_LOCK, "mutex lock failed");
}

int qemMutexTryLock(QEM_MUTEX *mutex)
{
    if (mutex == nullptr || mutex->eye != QEM_EYE_MUTEX)
        return mutexFail(nullptr, "qemMutexTryLock", QEM_RC_THRD_INVALID, "lock of an uninitialised mutex");
    int e = pthread_mutex_trylock(&mutex->mtx);
    if (e == 0)
        return 0;
    if (e == EBUSY) {
        // EBUSY does not say who holds the mutex. A relock by the holder is reported as an error
        // of use, while contention with another thread is an ordinary outcome and is not traced.
        if (iqemMutexHeldByCaller(mutex))
            return mutexFail(mutex, "qemMutexTryLock", QEM_RC_THRD_RELOCK,
                             "mutex already held by this thread");
        return iqemThrdSetErrMsg(QEM_RC_THRD_BUSY, "mutex held by another thread");
    }
    return mutexFail(mutex, "qemMutexTryLock", QEM_RC_THRD_LOCK, "mutex lock failed");
}

// Reads glibc's own owner field. The answer is stable for the caller, since only the calling
// thread can make itself the owner or stop being it. The pointer is not checked.
int iqemMutexHeldByCaller(const QEM_MUTEX *mutex)
{
    return mutex->mtx.__data.__owner == qemThrdGetNumID() ? 1 : 0;
}

// After a fork the owner field still names the parent's thread, and the error-checking unlock
// would refuse with EPERM. The new id is written first, taken straight from the kernel so that it
// does not matter whether the cached one has been reset yet.
void iqemMutexReleaseInChild(QEM_MUTEX *mutex)
{
    mutex->mtx.__data.__owner = (int)syscall(SYS_gettid);
    pthread_mutex_unlock(&mutex->mtx);
}

int qemMutexUnlock(QEM_MUTEX *mutex)
{
    if (mutex == nullptr || mutex->eye != QEM_EYE_MUTEX)
        return mutexFail(nullptr, "qemMutexUnlock", QEM_RC_THRD_INVALID, "unlock of an uninitialised mutex");
    int e = pthread_mutex_unlock(&mutex->mtx);
    if (e == 0)
        return 0;
    if (e == EPERM)
        return mutexFail(mutex, "qemMutexUnlock", QEM_RC_THRD_NOT_OWNER, "mutex not held by this thread");
    return mutexFail(mutex, "qemMutexUnlock", QEM_RC_THRD_LOCK, "mutex unlock failed");
}

int qemMutexDestroy(QEM_MUTEX *mutex)
{
    if (mutex == nullptr || mutex->eye != QEM_EYE_MUTEX)
        return mutexFail(nullptr, "qemMutexDestroy", QEM_RC_THRD_INVALID,
                         "destroy of an uninitialised mutex");
    int e = pthread_mutex_destroy(&mutex->mtx);
    // A held mutex keeps its eye and stays usable. In every other case the eye is cleared, so
    // later calls refuse the object.
    if (e == EBUSY)
        return mutexFail(mutex, "qemMutexDestroy", QEM_RC_THRD_BUSY, "mutex is held");
    mutex->eye = 0;
    return e == 0 ? 0 : mutexFail(nullptr, "qemMutexDestroy", QEM_RC_THRD_LOCK, "mutex destroy failed");
}

// Returns 0 both to the caller that ran fn and to those that waited, and by then fn has finished.
int qemThrdCallOnce(int *flag, QEM_ONCE_FUNC fn)
{
    if (flag == nullptr || fn == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_THRD_INVALID, "qemThrdCallOnce: null argument");
    return callOnce(flag, [fn] { fn(); });
}

int qemThrdCallOnceArg(int *flag, QEM_ONCE_FUNC_ARG fn, void *arg)
{
    if (flag == nullptr || fn == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_THRD_INVALID, "qemThrdCallOnceArg: null argument");
    return callOnce(flag, [fn, arg] { fn(arg); });
}

// Zero marks an id not yet fetched, as no thread has kernel id 0; later calls cost no system call.
int qemThrdGetNumID(void)
{
    int id = t_thread_id;
    if (id == 0) {
        id = (int)syscall(SYS_gettid);
        t_thread_id = id;
    }
    return id;
}

int qemThrdKeyCreate(QEM_THRD_KEY *key, QEM_THRD_KEY_DTOR dtor)
{
    if (key == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_THRD_INVALID, "qemThrdKeyCreate: null key");
    int e = pthread_key_create(key, dtor);
    return e == 0 ? 0 : iqemThrdSetErrMsg(QEM_RC_THRD_KEY, strerror(e));
}

int qemThrdKeyDelete(QEM_THRD_KEY key)
{
    int e = pthread_key_delete(key);
    return e == 0 ? 0 : iqemThrdSetErrMsg(QEM_RC_THRD_KEY, strerror(e));
}

// Returns null where the calling thread has set no value, and records no error.
void *qemThrdGetSpecific(QEM_THRD_KEY key)
{
    return pthread_getspecific(key);
}

int qemThrdSetSpecific(QEM_THRD_KEY key, const void *value)
{
    int e = pthread_setspecific(key, value);
    return e == 0 ? 0 : iqemThrdSetErrMsg(QEM_RC_THRD_KEY, strerror(e));
}

// Returns the value before the addition: a counter at 5 with addend 3 becomes 8 and the call gives
// 5. A null counter gives 0, which looks the same as a counter that stood at 0.
int qemAtomicAddInt(volatile int32_t *counter, int32_t addend)
{
    if (counter == nullptr)
        return 0;
    return __atomic_fetch_add(counter, addend, __ATOMIC_SEQ_CST);
}

} // extern "C"
