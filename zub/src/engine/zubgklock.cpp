// zubgklock.cpp - host-wide gatekeeper semaphores and the host-wide chain
// code in System V IPC, the host IPC start and stop of the library, and the
// maintenance entries that print and remove these objects.
//
// The objects are shared with the maker's other programs on the host (its
// daemons and other applications of the library, under other users), which
// is why they are created with mode 0666 and keyed exactly as they are.

#include "zub/zub_gklock.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "qem/qem_file.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "zub/zelm_rc.h"
#include "zub/zub_dmnopt.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubgklock_internal.h"

// The older device-list API (library core); absent in a build without it.
extern "C" int eXGetDriveInquiryData(void *records, int *count, void *list_options, uint64_t ctx)
    __attribute__((weak));

namespace {

// The umask does not apply to System V objects, so a set or segment gets exactly these bits when
// it is created. On an object that already exists the mode bits are checked against its
// permissions, not applied.
constexpr int kSemMode = 0666;
constexpr int kSemopAttempts = 5;        // EINTR repeats of one semaphore operation
constexpr int kChainBusyAttempts = 3;    // EAGAIN attempts on the chain semaphore
constexpr unsigned long kChainBusySleepUs = 100000;
// A configured prefix longer than this is ignored as a whole and the default stays. It is not cut,
// because a cut prefix would give another lock name than the one configured.
constexpr size_t kMaxPrefix = 32;
constexpr uint64_t kTraceIpc = ZUB_DBG_DEBUG | ZUB_DBG_IPC | ZUB_DBG1;
constexpr uint64_t kTraceIpcError = ZUB_TRACE_ERROR | ZUB_DBG_IPC;

// ---- options, read once per process ----------------------------------------------------

struct GkOptions {
    bool path_names = false;                 // gk_lock_name_type "path"
    int proj_id = ZUB_GK_PROJ_ID_DEFAULT;    // use_alternate_gk_semid
    std::string prefix = ZUB_GK_PREFIX_DEFAULT;
};

// A function-local static, so it exists before the first use whatever the order of static
// construction. Readers go through gk_options(); reading it here directly could yield the defaults
// before the options are loaded.
GkOptions &options()
{
    static GkOptions s_options;
    return s_options;
}

// Reads one option of the "global" section. The text is copied into v before the QEM_STRING is
// freed, and *ok tells whether the lookup answered 0, so callers can keep their own default on
// failure.
std::string global_option(const char *name, int flags, const char *dflt, bool *ok)
{
    QEM_STRING s;
    qemStrInit(&s);
    int rc = qemDaemonGetOption("global", name, flags, nullptr, &s, dflt);
    std::string v = qemStrText(&s);
    qemStrFree(&s);
    *ok = rc == 0;
    return v;
}

// Only the exact value "path" selects path names; a failed read or any other value leaves locks
// named by serial and device number. The project id is left at its default when the read fails.
void do_semaphore_init()
{
    bool ok;
    std::string type = global_option("gk_lock_name_type", QEM_DMNOPT_LOWER | QEM_DMNOPT_NO_LOG, "device", &ok);
    options().path_names = ok && type == "path";
    std::string id = global_option("use_alternate_gk_semid", QEM_DMNOPT_NO_LOG, "", &ok);
    if (ok)
        options().proj_id = zub::gk_parse_proj_id(id.c_str());
}

void do_qrv_gk_prefix_init()
{
    bool ok;
    std::string p = global_option("qrv_gk_prefix", QEM_DMNOPT_NO_LOG, ZUB_GK_PREFIX_DEFAULT, &ok);
    // An empty prefix is taken as none set, as the runtime's key hashing does.
    if (ok && !p.empty() && p.size() <= kMaxPrefix)
        options().prefix = p;
}

std::once_flag g_semaphore_once;
std::once_flag g_prefix_once;

// Loads both option groups once and then hands out the same object without further locking, as
// nothing writes it afterwards. A changed option therefore takes effect only in a new process.
// Name type, prefix and project id all feed the lock key, so programs that differ in one of them
// can end up on different semaphores for the same device.
const GkOptions &gk_options()
{
    std::call_once(g_semaphore_once, do_semaphore_init);
    std::call_once(g_prefix_once, do_qrv_gk_prefix_init);
    return options();
}

int get_proj_id() { return gk_options().proj_id; }

// ---- semaphore primitives --------------------------------------------------------------

// semop repeated on EINTR, kSemopAttempts in all; answers 0 or -1 (errno).
int semop_retry(int semid, struct sembuf *ops, size_t n)
{
    for (int attempt = 0; attempt < kSemopAttempts; ++attempt) {
        if (::semop(semid, ops, n) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
    return -1;
}

// Lowers the semaphore from 1 to 0. IPC_NOWAIT makes the release of a free lock fail with EAGAIN,
// where it would otherwise block until somebody took it. SEM_UNDO cancels the adjustment that the
// take recorded for this process; without it, the kernel would subtract again at process exit and
// could free a lock that another process holds by then.
int release_one(int semid)
{
    struct sembuf op = {0, -1, static_cast<short>(IPC_NOWAIT | SEM_UNDO)};
    return semop_retry(semid, &op, 1);
}

// Shapes a result for the public calls. Success and ZUB_GKLOCK_BUSY pass unchanged; other codes
// reach the caller only with ZUB_GKLOCK_RETURN_CODES and are otherwise folded into
// ZUB_GKLOCK_NOT_TAKEN, for releases as well as takes.
int answer(int code, int flags)
{
    if (code == 0 || code == ZUB_GKLOCK_BUSY)
        return code;
    return (flags & ZUB_GKLOCK_RETURN_CODES) ? code : ZUB_GKLOCK_NOT_TAKEN;
}

// A key of 0 would be IPC_PRIVATE: a new set at every call, shared with
// nobody, so it is no key of a host-wide lock.
bool usable_key(int32_t key) { return key != -1 && key != IPC_PRIVATE; }

// How long a take may wait for a held lock. Any local user may set the
// host-wide semaphore (its mode is what the other programs need), so a
// waiting take ends after this many seconds with the lock not taken.
std::atomic<int> g_wait_limit{ZUB_SYSCALL_DEFAULT_TIMEOUT};

// The operation pair under a time limit: EINTR repeats, kSemopAttempts in
// all, each with the time that is left. 0, or -1 with errno (EAGAIN: the
// limit passed).
int semop_within(int semid, struct sembuf *ops, size_t n, int seconds)
{
    // semtimedop takes a relative timeout, so the end is fixed once here and the remainder is
    // worked out before each attempt. Otherwise every interrupting signal would start the full
    // wait again. The monotonic clock keeps a change of the system time from stretching or
    // shortening the wait.
    struct timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += seconds;
    for (int attempt = 0; attempt < kSemopAttempts; ++attempt) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        struct timespec left;
        left.tv_sec = deadline.tv_sec - now.tv_sec;
        left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
        // Borrows a second when the nanoseconds go negative. With a deadline of 10.2 s and a
        // present time of 9.7 s the difference is 1 s and -500000000 ns, which becomes 0 s and
        // 500000000 ns.
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        // The time ran out between two attempts. EAGAIN is also what semtimedop reports at its own
        // timeout, so the caller sees one errno for both cases.
        if (left.tv_sec < 0) {
            errno = EAGAIN;
            return -1;
        }
        if (::semtimedop(semid, ops, n, &left) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
    return -1;
}

// Takes the lock behind a key, creating its set at first use. The semaphore is 0 when free and 1
// when held. It records no owner, so a second take by the holder waits like anybody else's.
// seconds matters only without ZUB_GKLOCK_NOWAIT, and a value of 0 or less selects the
// process-wide limit.
int take_key(int32_t key, const char *name, int flags, int seconds)
{
    if (!usable_key(key))
        return ZUB_GKLOCK_NO_KEY;
    int semid = ::semget(static_cast<key_t>(key), 1, IPC_CREAT | kSemMode);
    if (semid < 0) {
        zub::tracef(kTraceIpcError, __FILE__, __LINE__, "semget of key 0x%x for %s failed, errno %d", key, name,
                    errno);
        return ZUB_GKLOCK_NO_SET;
    }
    bool nowait = (flags & ZUB_GKLOCK_NOWAIT) != 0;
    if (!nowait)
        zub::tracef(kTraceIpc, __FILE__, __LINE__, "Blocking dev semop to semid %d = %s by PID %d begins", semid,
                    name, static_cast<int>(::getpid()));
    // The kernel applies both operations as one step: wait until the value is 0, then add 1. As
    // two calls, two processes could both see 0 and both believe they hold the lock. SEM_UNDO on
    // the add makes the kernel give the lock back if the holder dies. Only the first operation can
    // wait, so only it carries IPC_NOWAIT.
    struct sembuf ops[2] = {{0, 0, static_cast<short>(nowait ? IPC_NOWAIT : 0)},
                            {0, 1, static_cast<short>(SEM_UNDO)}};
    if (seconds <= 0)
        seconds = g_wait_limit.load();
    if ((nowait ? semop_retry(semid, ops, 2) : semop_within(semid, ops, 2, seconds)) == 0)
        return 0;
    // BUSY is reported only to callers who asked not to wait. A waiting take that runs into its
    // limit also sees EAGAIN, but ends below as ZUB_GKLOCK_SEMOP with a trace.
    if (nowait && errno == EAGAIN)
        return ZUB_GKLOCK_BUSY;
    if (errno == EAGAIN) {
        zub::tracef(kTraceIpcError, __FILE__, __LINE__, "semop on semid %d for %s not done within %d seconds",
                    semid, name, seconds);
        return ZUB_GKLOCK_SEMOP;
    }
    zub::tracef(kTraceIpcError, __FILE__, __LINE__, "semop on semid %d for %s failed, errno %d", semid, name, errno);
    return ZUB_GKLOCK_SEMOP;
}

// Opens the set without IPC_CREAT, so releasing a lock that was never taken on this host reports
// ZUB_GKUNLOCK_NO_SET and leaves no new set behind. Nothing checks that the caller is the one who
// took the lock.
int release_key(int32_t key, const char *name)
{
    if (!usable_key(key))
        return ZUB_GKUNLOCK_NO_KEY;
    int semid = ::semget(static_cast<key_t>(key), 1, 0);
    if (semid < 0)
        return ZUB_GKUNLOCK_NO_SET;
    if (release_one(semid) != 0) {
        zub::tracef(kTraceIpcError, __FILE__, __LINE__, "release semop on semid %d for %s failed, errno %d", semid,
                    name, errno);
        return ZUB_GKUNLOCK_SEMOP;
    }
    return 0;
}

// Turns a lock name into a semaphore key with the configured project id. A null or empty name
// gives -1, which usable_key() rejects. Only the first ZUB_GK_LOCK_NAME_MAX characters count, so
// longer names that agree up to there share one key.
int32_t name_key(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    std::string copy(name, ::strnlen(name, ZUB_GK_LOCK_NAME_MAX));
    return qemFileFtok(copy.c_str(), get_proj_id(), 0);
}

// Key and name of a device's lock (the legacy key with VUREZ_MPATH_SEM).
int32_t device_key(const T_ZUB_DEVICE *dev, std::string *name)
{
    // The record's text fields are read within their sizes: a field filled
    // to the last byte has no terminator.
    std::string serial(dev->zelm_serial_, ::strnlen(dev->zelm_serial_, sizeof dev->zelm_serial_));
    std::string path(dev->dev_name, ::strnlen(dev->dev_name, sizeof dev->dev_name));
    char buf[ZUB_GK_LOCK_NAME_MAX + 1];
    // The name is built even when the legacy key is used below, because the takes and releases
    // print it in their traces. When no name can be formed it is empty, and without the legacy
    // variable the key is -1, so the take ends with ZUB_GKLOCK_NO_KEY.
    const char *n = ZUB_GetDeviceLockName(serial.c_str(), dev->zelm_dev_num, path.c_str(), buf, sizeof buf);
    *name = n ? n : "";
    if (std::getenv("VUREZ_MPATH_SEM") != nullptr)
        return zub::gk_legacy_key(serial.c_str(), dev->zelm_dev_num);
    return n ? name_key(n) : -1;
}

// ---- chain code ------------------------------------------------------------------------

std::mutex g_chain_mutex;        // guards the private-counter flag and counter
// Once set it stays set for the life of the process, so the process does not move back and forth
// between the shared counter and its own.
bool g_chain_private = false;
uint16_t g_chain_counter = 0;

// Steps a chain code within 1..ZUB_CHAIN_CODE_MAX and skips 0. From 0x3FFE comes 0x3FFF, and from
// 0x3FFF comes 1. A value out of range also gives 1, which covers both a new segment, which the
// kernel fills with zeros, and one with a stray value.
uint16_t next_code(unsigned v) { return static_cast<uint16_t>(v >= 1 && v <= ZUB_CHAIN_CODE_MAX - 1 ? v + 1 : 1); }

void trace_not_initialised()
{
    zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "error, please initialize ZUB by calling ZUB_init()");
    zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "it is required only once, before any ZUB calls are made.");
}

// Takes the chain semaphore without blocking: true when taken.
bool take_chain_semaphore(int semid)
{
    // The same wait-for-zero and add pair as for device locks, but never blocking. A held
    // semaphore is tried three times with a sleep after the first two failures; interruptions are
    // counted apart from that, and the fifth one ends the attempt.
    struct sembuf ops[2] = {{0, 0, static_cast<short>(IPC_NOWAIT)}, {0, 1, static_cast<short>(SEM_UNDO)}};
    int busy = 0, interrupted = 0;
    for (;;) {
        if (::semop(semid, ops, 2) == 0)
            return true;
        int e = errno;
        if (e == EAGAIN) {
            ++busy;
            zub::tracef(kTraceIpc, __FILE__, __LINE__,
                        "zelm_aquire_shm_semaphore chain lock semaphore is currently locked on attempt # %d", busy);
            if (busy >= kChainBusyAttempts)
                break;
            SleepUsec(kChainBusySleepUs);
            continue;
        }
        if (e == EINTR && ++interrupted < kSemopAttempts)
            continue;
        errno = e;
        break;
    }
    zub::tracef(kTraceIpcError, __FILE__, __LINE__, "zelm_aquire_shm_semaphore failed running semop with rc %d, errno %d",
                -1, errno);
    return false;
}

// The host-wide counter: true with *code when the shared objects served.
bool shared_chain_code(uint16_t *code)
{
    int shmid = ::shmget(ZUB_CHAIN_CODE_KEY, sizeof(uint16_t), IPC_CREAT | kSemMode);
    if (shmid < 0) {
        zub::tracef(kTraceIpcError, __FILE__, __LINE__, "zelmGetChainCode failed running shmget with rc %d, errno %d",
                    shmid, errno);
        return false;
    }
    if (zub::session() == nullptr) {
        trace_not_initialised();
        return false;
    }
    // The semaphore orders processes; threads of this one take turns on a
    // mutex first, so that they neither spin on each other's hold of the
    // semaphore nor touch the counter unordered.
    static std::mutex threads;
    std::lock_guard<std::mutex> turn(threads);
    int semid = ::semget(ZUB_CHAIN_CODE_KEY, 1, IPC_CREAT | kSemMode);
    if (semid < 0 || !take_chain_semaphore(semid))
        return false;
    struct shmid_ds ds;
    // shmat reports failure as (void *)-1, not null, so the variable starts out as that value. The
    // size is checked before attaching because the segment may have been made by another program.
    void *at = reinterpret_cast<void *>(-1);
    if (::shmctl(shmid, IPC_STAT, &ds) != 0 || ds.shm_segsz < sizeof(uint16_t) ||
        (at = ::shmat(shmid, nullptr, 0)) == reinterpret_cast<void *>(-1)) {
        // From here on the semaphore is held, so every way out has to release it. Leaving it at 1
        // would make the other programs on the host fail their attempts until this process ends.
        release_one(semid);
        return false;
    }
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    v = next_code(v);
    std::memcpy(at, &v, sizeof v);
    *code = v;
    // A failed detach is only traced: the new code is already stored and handed over. The segment
    // is detached before the semaphore is released, so no access to the counter can follow the
    // release.
    if (::shmdt(at) != 0)
        zub::tracef(kTraceIpcError, __FILE__, __LINE__, "zelmGetChainCode shmdt failed, errno %d", errno);
    release_one(semid);
    return true;
}

// Gives codes from a counter of this process alone, which are not coordinated with other
// processes. The first call picks a starting value and sets the flag, later ones step it. If two
// threads arrive together, the mutex lets one choose the start and the other continue from it.
uint16_t private_chain_code()
{
    zub::tracef(kTraceIpc, __FILE__, __LINE__, "zelmGetChainCode WARNING - shmxx failures, resorting to static method");
    std::lock_guard<std::mutex> lk(g_chain_mutex);
    if (!g_chain_private) {
        unsigned pid = static_cast<unsigned>(::getpid());
        std::srand(pid * pid);
        int32_t r = qemRand(nullptr);
        // The counter is the 16-bit chain-code word: r + 1 in 16 bits lies
        // in 2..0x3FFF whenever the low 16 bits of r - 1 are below 0x3FFE.
        g_chain_counter = (static_cast<uint32_t>(r - 1) & 0xFFFFu) < ZUB_CHAIN_CODE_MAX - 1
                              ? static_cast<uint16_t>(r + 1)
                              : 1;
        g_chain_private = true;
    } else {
        g_chain_counter = next_code(g_chain_counter);
    }
    return g_chain_counter;
}

// ---- summary and removal ---------------------------------------------------------------

zub::DriveLister g_drive_lister = nullptr;

// A lister set through gk_set_drive_lister() goes before the library's own function, and setting
// null brings that one back. The result can be null, since the library function is a weak symbol.
zub::DriveLister drive_lister()
{
    if (g_drive_lister != nullptr)
        return g_drive_lister;
    return eXGetDriveInquiryData;  // null when the build has no device-list API
}

// The raw devices' path names (at most 80 characters each); false when the
// record buffer cannot be had.
bool raw_device_paths(uint64_t ctx, std::vector<std::string> *paths)
{
    zub::DriveLister lister = drive_lister();
    // No device-list API counts as success with an empty list. Callers then simply find no device
    // semaphores, whereas false makes them answer ZUB_CALLOC_FAILURE.
    if (lister == nullptr)
        return true;
    size_t size = static_cast<size_t>(zub::kDriveRecordSize) * zub::kDriveRecordCount;
    unsigned char *records = static_cast<unsigned char *>(QEM_MALLOC(size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO));
    if (records == nullptr) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "calloc of inq results buffer failed with errno = %d\n",
                   errno);
        return false;
    }
    int count = 0;
    lister(records, &count, nullptr, ctx);
    // The buffer holds kDriveRecordCount records, so a larger count would send the loop below past
    // its end. A count of 0 or less adds no paths.
    if (count > zub::kDriveRecordCount)
        count = zub::kDriveRecordCount;
    for (int i = 0; i < count; ++i) {
        const char *p = reinterpret_cast<const char *>(records + static_cast<size_t>(i) * zub::kDriveRecordSize);
        paths->emplace_back(p, ::strnlen(p, ZUB_GK_LOCK_NAME_MAX));
    }
    QEM_FREE(records);
    return true;
}

std::string ctime_text(time_t t)
{
    char buf[128];
    ZUB_ctime(&t, buf);
    return buf;
}

// The texts carry their own newline, so the caller's format has none. A failed GETVAL gives -1 and
// shows as UNKNOWN, as does a value above 1.
const char *state_text(int value)
{
    return value == 0 ? "NOT LOCKED\n" : value == 1 ? "LOCKED\n" : "UNKNOWN\n";
}

// The state, waiters, key, id, set size and last-operation lines of a set.
void print_semaphore(uint64_t ctx, int semid, const char *state_label, const char *key_format, int32_t key)
{
    struct semid_ds ds;
    // Cleared first so that a failed IPC_STAT prints zeros instead of whatever was on the stack.
    std::memset(&ds, 0, sizeof ds);
    ::semctl(semid, 0, IPC_STAT, &ds);
    int value = ::semctl(semid, 0, GETVAL);
    // GETZCNT counts the processes waiting for the value to become 0, which is what a blocked take
    // waits for.
    int waiting = ::semctl(semid, 0, GETZCNT);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "%s%s", state_label, state_text(value));
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "No. of processes waiting (semzcnt)  :  %d\n", waiting);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, key_format, static_cast<unsigned>(key));
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "Semaphore ID                        :  %d\n", semid);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "Number of semaphores in the set     :  %d\n",
               static_cast<int>(ds.sem_nsems));
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "Last semaphore operation time       :  %s\n\n",
               ctime_text(ds.sem_otime).c_str());
}

} // namespace

namespace zub {

void gk_set_drive_lister(DriveLister fn) noexcept { g_drive_lister = fn; }

// A value of 0 or less restores the default. Takes already waiting keep their limit, since
// take_key() reads it once before it starts.
void gk_set_wait_limit(int seconds) noexcept
{
    g_wait_limit.store(seconds > 0 ? seconds : ZUB_SYSCALL_DEFAULT_TIMEOUT);
}

// Like zelmAquireDeviceLockX() but with a time limit for this one take. A null device answers
// ZUB_NULL_PARMS whatever the flags, as it does not pass through answer().
int gk_take_device_within(T_ZUB_DEVICE *device, int flags, int seconds) noexcept
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    std::string name;
    const int32_t key = device_key(device, &name);
    return answer(take_key(key, name.c_str(), flags, seconds), flags);
}

int gk_proj_id() noexcept { return get_proj_id(); }

// Reads the project id from option text. A single character stands for its own code, so "7" gives
// 55, while "07" is read as a number and gives 7. "0x1F" gives 31. Empty text, a bare "0x", a
// foreign character or a number above 254 gives the default.
int gk_parse_proj_id(const char *text) noexcept
{
    if (text == nullptr || text[0] == '\0')
        return ZUB_GK_PROJ_ID_DEFAULT;
    if (text[1] == '\0')
        return static_cast<unsigned char>(text[0]);
    if (text[0] < '0' || text[0] > '9')
        return ZUB_GK_PROJ_ID_DEFAULT;
    int base = 10;
    const char *digits = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
        if (digits[0] == '\0')
            return ZUB_GK_PROJ_ID_DEFAULT;
    }
    unsigned long v = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return ZUB_GK_PROJ_ID_DEFAULT;
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
        // Checked after each digit, so v never exceeds 254 before the next multiplication and a
        // long digit string cannot overflow it.
        if (v > 254)
            return ZUB_GK_PROJ_ID_DEFAULT;
    }
    return static_cast<int>(v);
}

// Builds a key from serial characters 8 to 11 and the low byte of the device number. A shorter
// serial leaves its missing places 0.
int32_t gk_legacy_key(const char *serial, int dev_num) noexcept
{
    uint32_t s[12] = {0};
    if (serial != nullptr)
        for (int i = 0; i < 12 && serial[i] != '\0'; ++i)
            s[i] = static_cast<unsigned char>(serial[i]);
    uint32_t d = static_cast<uint32_t>(dev_num) & 0xFFu;
    // The character codes are used, not digit values, so the shifted parts overlap and the top
    // bits drop out. For serial "000000000001" and device 5, each pair gives 0x330, hi is 0x33330,
    // and the key is 0x33300005. Changing this arithmetic would give other keys than programs
    // still using the old form.
    uint32_t hi = (((s[11] << 4) | s[10]) << 8) | ((s[9] << 4) | s[8]);
    return static_cast<int32_t>(d | (hi << 16));
}

} // namespace zub

extern "C" {

// Writes the lock name to output and returns output, or null when there is no name. Apart from a
// disabled call or an unusable buffer, output is an empty string after a failure.
char *ZUB_GetDeviceLockName(const char *serial, int dev_num, const char *path, char *output, int output_size)
{
    zub::Frame f("ZUB_GetDeviceLockName", __FILE__, __LINE__);
    if (f.disabled()) {
        f.leave(ZUB_FUNCTION_DISABLED);
        return nullptr;
    }
    if (output == nullptr || output_size <= 0)
        return f.leave_ptr<char>(nullptr);
    output[0] = '\0';
    const GkOptions &o = gk_options();
    std::string name;
    if (o.path_names) {
        if (path == nullptr || path[0] == '\0')
            return f.leave_ptr<char>(nullptr);
        name = path;
    } else {
        if (serial == nullptr)
            return f.leave_ptr<char>(nullptr);
        char buf[ZUB_GK_LOCK_NAME_MAX + 64];
        // The device number is always printed as eight hex digits: serial 000123 and device 26
        // give the prefix followed by 000123_0000001a. The width is part of the name, so a change
        // would move the lock to another key.
        int n = std::snprintf(buf, sizeof buf, "%s%s_%.*x", o.prefix.c_str(), serial, 8,
                              static_cast<unsigned>(dev_num));
        if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
            return f.leave_ptr<char>(nullptr);
        name = buf;
    }
    // A name that does not fit with its terminator is refused instead of shortened, since a
    // shortened name would stand for a different lock.
    if (name.size() > ZUB_GK_LOCK_NAME_MAX || name.size() >= static_cast<size_t>(output_size))
        return f.leave_ptr<char>(nullptr);
    std::memcpy(output, name.c_str(), name.size() + 1);
    return f.leave_ptr(output);
}

int ZUB_GetLockDevNum(const T_ZUB_DEVICE *device)
{
    ZUB_FRAME("ZUB_GetLockDevNum");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(device->zelm_dev_num);
}

int zelmAquireDeviceLockX(T_ZUB_DEVICE *device, int flags)
{
    ZUB_FRAME("zelmAquireDeviceLockX");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::string name;
    int32_t key = device_key(device, &name);
    ZUB_LEAVE(answer(take_key(key, name.c_str(), flags, 0), flags));
}

// Works out the key anew from the record. The release therefore reaches the right semaphore only
// if the fields behind the key, and the presence of VUREZ_MPATH_SEM, are the same as at the take.
int zelmReleaseDeviceLockX(T_ZUB_DEVICE *device, int flags)
{
    ZUB_FRAME("zelmReleaseDeviceLockX");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::string name;
    int32_t key = device_key(device, &name);
    ZUB_LEAVE(answer(release_key(key, name.c_str()), flags));
}

int eXzelmAquireDeviceLock(const char *lock_name, int flags, uint64_t ctx)
{
    (void)ctx;
    ZUB_FRAME("eXzelmAquireDeviceLock");
    ZUB_LEAVE(answer(take_key(name_key(lock_name), lock_name ? lock_name : "", flags, 0), flags));
}

int eXzelmReleaseDeviceLock(const char *lock_name, int flags, uint64_t ctx)
{
    (void)ctx;
    ZUB_FRAME("eXzelmReleaseDeviceLock");
    ZUB_LEAVE(answer(release_key(name_key(lock_name), lock_name ? lock_name : ""), flags));
}

int zelmAquireDeviceLock(const char *lock_name, int flags)
{
    ZUB_FRAME("zelmAquireDeviceLock");
    ZUB_LEAVE(eXzelmAquireDeviceLock(lock_name, flags, 0));
}

int zelmReleaseDeviceLock(const char *lock_name, int flags)
{
    ZUB_FRAME("zelmReleaseDeviceLock");
    ZUB_LEAVE(eXzelmReleaseDeviceLock(lock_name, flags, 0));
}

// Answers 0 with a code from the host-wide counter and 1 with a code from the private one, so a
// caller can tell whether the code is coordinated across the host.
int eXzelmGetChainCode(uint16_t *chain_code, int reserved1, int reserved2, uint64_t ctx)
{
    (void)reserved1;
    (void)reserved2;
    (void)ctx;
    ZUB_FRAME("eXzelmGetChainCode");
    if (chain_code == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    bool use_private;
    {
        // The lock covers only the reading of the flag. Holding it further would deadlock, because
        // private_chain_code() takes the same mutex.
        std::lock_guard<std::mutex> lk(g_chain_mutex);
        use_private = g_chain_private;
    }
    if (!use_private && shared_chain_code(chain_code))
        ZUB_LEAVE(0);
    *chain_code = private_chain_code();
    ZUB_LEAVE(1);
}

int zelmGetChainCode(uint16_t *chain_code, int reserved1, int reserved2)
{
    ZUB_FRAME("zelmGetChainCode");
    ZUB_LEAVE(eXzelmGetChainCode(chain_code, reserved1, reserved2, 0));
}

// Marks the session as having IPC started and creates no objects; those come into being at the
// first take or chain code. A repeated call is traced but still answers 0.
int eXzelmIPCInit(uint64_t ctx)
{
    ZUB_FRAME("eXzelmIPCInit");
    T_ZUB_SESSION *s = get_zub_session(ctx);
    if (s == nullptr) {
        trace_not_initialised();
        ZUB_LEAVE(ZUB_NOT_INITIALIZED);
    }
    if (s->ipc_initialized)
        zub::tracef(kTraceIpc, __FILE__, __LINE__, "zelmIPCInit, is being called twice");
    s->ipc_initialized = 1;
    ZUB_LEAVE(0);
}

int zelmIPCInit(void)
{
    ZUB_FRAME("zelmIPCInit");
    ZUB_LEAVE(eXzelmIPCInit(0));
}

// Only checks that there is a session. The host-wide objects are left in place because other
// programs may be using them; eXZUB_ipcrm() is what removes them.
int eXzelmIPCCleanup(uint64_t ctx)
{
    ZUB_FRAME("eXzelmIPCCleanup");
    if (get_zub_session(ctx) == nullptr) {
        trace_not_initialised();
        ZUB_LEAVE(ZUB_NOT_INITIALIZED);
    }
    ZUB_LEAVE(0);
}

int zelmIPCCleanup(void)
{
    ZUB_FRAME("zelmIPCCleanup");
    ZUB_LEAVE(eXzelmIPCCleanup(0));
}

int eXzelmIpcLockInit(void)
{
    ZUB_FRAME("eXzelmIpcLockInit");
    ZUB_LEAVE(0);
}

int kzub_ioctl(void)
{
    ZUB_FRAME("kzub_ioctl");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

int eXzelmipcs(uint64_t ctx)
{
    ZUB_FRAME("eXzelmipcs");
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "\n(in the host)                                  %s",
               ctime_text(std::time(nullptr)).c_str());
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr,
               "Zelmorant Interface Layer(ZUB) Inter Process Communication(IPC) Summary\n");
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "%s\n", std::string(71, '-').c_str());

    // Size 0 and no IPC_CREAT find an existing segment of whatever size without making one, so
    // printing the summary changes nothing. The size is checked before the counter is read.
    int shmid = ::shmget(ZUB_CHAIN_CODE_KEY, 0, 0);
    struct shmid_ds ds;
    if (shmid >= 0 && ::shmctl(shmid, IPC_STAT, &ds) == 0 && ds.shm_segsz >= sizeof(uint16_t)) {
        void *at = ::shmat(shmid, nullptr, SHM_RDONLY);
        if (at != reinterpret_cast<void *>(-1)) {
            uint16_t v;
            std::memcpy(&v, at, sizeof v);
            ::shmdt(at);
            std::fputs("Shared Memory CHAIN CODE            :  0x", stdout);
            // The label goes through stdio directly, so it is flushed before dbg_printf writes the
            // value that belongs behind it.
            std::fflush(stdout);
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "%04X", v);
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "\n\n");
        }
    }
    int semid = ::semget(ZUB_IPCS_SEM_KEY, 0, 0);
    if (semid >= 0)
        print_semaphore(ctx, semid, "Shared Memory Semaphore state       :  ",
                        "Semaphore KEY                       :  0x%04x\n", ZUB_IPCS_SEM_KEY);

    std::vector<std::string> paths;
    if (!raw_device_paths(ctx, &paths))
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    for (const std::string &p : paths) {
        int32_t key = qemFileFtok(p.c_str(), get_proj_id(), 0);
        int id = usable_key(key) ? ::semget(static_cast<key_t>(key), 0, 0) : -1;
        if (id < 0)
            continue;
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "Raw device name                     :  %s\n", p.c_str());
        print_semaphore(ctx, id, "Semaphore state                     :  ",
                        "Semaphore KEY                       :  0x%x\n", key);
    }
    ZUB_LEAVE(0);
}

int zelmipcs(void)
{
    ZUB_FRAME("zelmipcs");
    ZUB_LEAVE(eXzelmipcs(0));
}

// Removes the objects whether or not a lock is held; processes blocked on a removed set wake with
// EIDRM. The answer is 1 when no device semaphore was removed, even if the chain objects were;
// otherwise it is the result of removing the chain semaphore, or 0 if there was none.
int eXZUB_ipcrm(int print_switch, int reserved, uint64_t ctx)
{
    (void)reserved;
    ZUB_FRAME("eXZUB_ipcrm");
    auto say = [&](const char *text) {
        if (print_switch)
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "%s", text);
    };
    int shmid = ::shmget(ZUB_CHAIN_CODE_KEY, 0, 0);
    // IPC_RMID only marks the segment: processes still attached keep their mapping, and the memory
    // goes when the last one detaches.
    if (shmid >= 0 && ::shmctl(shmid, IPC_RMID, nullptr) == 0)
        say("ZUB shared memory segment removed.\n");
    else
        say("ZUB shared memory segment not found.\n");

    // The summary and the removal look one above the chain code's key; the
    // maker's other programs share this key, so it is kept as it stands.
    int rc = 0;
    int semid = ::semget(ZUB_IPCS_SEM_KEY, 0, 0);
    if (semid >= 0) {
        rc = ::semctl(semid, 0, IPC_RMID);
        say("ZUB shared memory semaphore removed.\n");
    } else {
        say("ZUB shared memory semaphore not found.\n");
    }

    std::vector<std::string> paths;
    // When this fails the chain objects are already gone, so ZUB_CALLOC_FAILURE does not mean that
    // nothing was removed.
    if (!raw_device_paths(ctx, &paths))
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    int removed = 0;
    for (const std::string &p : paths) {
        int32_t key = qemFileFtok(p.c_str(), get_proj_id(), 0);
        int id = usable_key(key) ? ::semget(static_cast<key_t>(key), 0, 0) : -1;
        // A path without a usable key, without a set, or whose set this user may not remove is
        // passed over silently and does not count as removed.
        if (id < 0 || ::semctl(id, 0, IPC_RMID) != 0)
            continue;
        ++removed;
        if (print_switch)
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, "ZUB Semaphore id %08d removed for raw device %s\n",
                       id, p.c_str());
    }
    if (removed > 0)
        ZUB_LEAVE(rc);
    say("ZUB Semaphores not found.\n");
    ZUB_LEAVE(1);
}

int ZUB_ipcrm(int print_switch, int reserved)
{
    ZUB_FRAME("ZUB_ipcrm");
    ZUB_LEAVE(eXZUB_ipcrm(print_switch, reserved, 0));
}

int eXzelmipcrm(uint64_t ctx)
{
    ZUB_FRAME("eXzelmipcrm");
    ZUB_LEAVE(eXZUB_ipcrm(1, 0, ctx));
}

int zelmipcrm(void)
{
    ZUB_FRAME("zelmipcrm");
    ZUB_LEAVE(eXzelmipcrm(0));
}

} // extern "C"
