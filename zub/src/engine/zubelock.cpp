// zubelock.cpp - the array's external locks (0x8123) for host
// applications: one lock function, its acquire/release/status/holder
// forms, the walk over the held locks and the host-wide summary.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "zub/zelm_rc.h"
#include "zub/zub_elock.h"
#include "zub/zub_endian.h"
#include "zub/zub_gklock.h"
#include "zub/zub_sactv.h"
#include "zub/zub_scsi.h"
#include "zub/zub_spass.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

// Sends external lock commands to the array and turns its status block into a T_ZUB_LOCK_STATUS or
// a result code. Every lock operation ends in perform(), and the helpers above it differ in how
// they translate the array's code. The exported functions come mostly in pairs: the X form uses
// the caller's request block, the plain form builds one from defaults kept for the whole process.
// Those defaults are set by zelmLockSetExtendedParms and cleared by eXzelmLockInit, so they must
// be set after the init call to have effect. Walking the held locks repeats status queries with
// the status block as its cursor.
constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint16_t kHeldMarker = 0x4C4B; // "LK"
// Both are negative, so 0 can mean a held lock was found, and they differ so that show_locks can
// tell the end of the walk from a failed query.
constexpr int kNextNone = -1, kNextQueryFailed = -2;

// The request fields the plain forms carry; cleared at library start.
struct ExtendedParms {
    unsigned char remote_syscall_f;
    unsigned char vql_group_number;
    unsigned char socket_syscall_f;
    unsigned char disable_host_dev_lock_f;
};
// Shared by all plain forms in the process. A change reaches the requests built after it, not
// those already built.
ExtendedParms zix_static_extended_parms{};

// Zero leaves the trace mask alone, and so does a missing session.
void raise_trace(int trace)
{
    if (trace == 0)
        return;
    if (T_ZUB_SESSION *s = zub::session())
        zub_trace_mask_raise(s, ZUB_DBG_SYS);
}

zub_syscall_parms plain_request()
{
    zub_syscall_parms p{};
    p.remote_syscall_f = zix_static_extended_parms.remote_syscall_f;
    p.vql_group_number = zix_static_extended_parms.vql_group_number;
    p.socket_syscall_f = zix_static_extended_parms.socket_syscall_f;
    p.disable_host_dev_lock_f = zix_static_extended_parms.disable_host_dev_lock_f;
    // Local memory and remote execution exclude each other: a remote request gets 0 here, any
    // other gets 1.
    p.use_local_memory_f = p.remote_syscall_f == 0 ? 1 : 0;
    return p;
}

// The failure line of one lock operation: the array code, or N/A when the
// command did not complete.
void failure(const char *what, int rc, unsigned char code)
{
    // perform() fills the status with 0xFF before the command goes out, so this value means that
    // no array code was stored.
    if (code == 0xFF)
        tracef(kError, __FILE__, __LINE__, "%s failed with Unix return code: %d, Zelm return code: N/A\n", what, rc);
    else
        tracef(kError, __FILE__, __LINE__, "%s failed with Unix return code: %d, Zelm return code: %d\n", what, rc,
               code);
}

struct CodeMap {
    unsigned char code;
    int result;
};
// The same array code can mean different results for the two operations: 1 becomes -6 for an
// acquire and -8 for a release. Code 4 is known only to the acquire table and code 5 only to the
// release table.
constexpr CodeMap kAcquire[] = {{0, 0}, {1, -6}, {2, -9}, {3, -10}, {4, -11}};
constexpr CodeMap kRelease[] = {{0, 0}, {1, -8}, {2, -9}, {3, -10}, {5, -7}};

template <size_t N>
int mapped(const CodeMap (&map)[N], unsigned char code)
{
    for (const CodeMap &m : map)
        if (m.code == code)
            return m.result;
    // Codes outside the table share one general failure, so a new array code still ends as an
    // error and not as success.
    return -20;
}

// Builds the command block, sends it and unpacks the status. A return of 0 says that the array
// answered, not that it granted the request; the array's verdict is in status->return_code, which
// the callers translate.
int perform(T_ZUB_DEVICE *device, const char *name, int function, int lock_number, uint32_t appl_id,
            T_ZUB_LOCK_STATUS *status, int trace, zub_syscall_parms *p)
{
    raise_trace(trace);
    // Must come before the command: on an early return the callers still read return_code, and
    // 0xFF there tells them that the array gave none.
    std::memset(status, 0xFF, sizeof *status);
    // Host order: the lock command turns both fields big-endian in place.
    unsigned char blk[ZUB_LOCK_BLOCK_LEN] = {};
    // The block holds the function at byte 0, the lock number at bytes 2-3 and the application id
    // at bytes 4-7; the other bytes stay zero.
    blk[0] = static_cast<unsigned char>(function);
    const uint16_t lock = static_cast<uint16_t>(lock_number);
    std::memcpy(blk + 2, &lock, 2);
    std::memcpy(blk + 4, &appl_id, 4);
    // Worked out again because an X form's request comes from the caller, whose flag may not agree
    // with its remote setting.
    p->use_local_memory_f = p->remote_syscall_f == 0 ? 1 : 0;
    unsigned char st[ZUB_LOCK_STATUS_LEN] = {};
    const int rc = ASCqrvelock(device, name, p, blk, st, trace);
    // ZUB_SYSCALL_ARRAY_STATUS is let through although it is negative: the array did answer, and
    // the reason for its refusal is read from the status block below.
    if (rc < 0 && rc != ZUB_SYSCALL_ARRAY_STATUS) {
        tracef(kError, __FILE__, __LINE__, "zelmPerformLockFunctionX failed active syscallin ASCqrvelock\n");
        return rc;
    }
    uint16_t w0, marker;
    // The block is a plain byte array, so wider fields are copied out, not read through cast
    // pointers. Bytes 0-1 are the status word, 2 the status byte, 3 the director, 4-7 the holder,
    // 8-11 the time, 12-13 the held marker and 16 the return code.
    std::memcpy(&w0, st + 0, 2);
    std::memcpy(&marker, st + 12, 2);
    std::memcpy(&status->lock_holder, st + 4, 4);
    std::memcpy(&status->lock_time, st + 8, 4);
    status->return_code = st[16];
    status->locked = marker == kHeldMarker ? 1 : 0;
    // The status block carries no lock number, so the requested one is stored. next_lock depends
    // on this to know where to go on.
    status->lock_number = lock;
    status->status_word = w0;
    status->status_byte = st[2];
    status->lock_director = st[3];
    return 0;
}

int acquire(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace,
            zub_syscall_parms *p)
{
    T_ZUB_LOCK_STATUS s;
    // The local status needs no initial value, since perform() fills it before anything can fail.
    int rc = perform(device, name, ZIX_LOCK_ACQUIRE, lock_number, appl_id, &s, trace, p);
    // The array's code is translated only when the command completed; otherwise the transport
    // error is the result.
    if (rc == 0)
        rc = mapped(kAcquire, s.return_code);
    if (rc != 0)
        failure("Zelm Lock", rc, s.return_code);
    return rc;
}

// Runs the same steps as acquire() but translates with kRelease, so a result has to be read
// according to the operation that gave it.
int release(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace,
            zub_syscall_parms *p)
{
    T_ZUB_LOCK_STATUS s;
    int rc = perform(device, name, ZIX_LOCK_RELEASE, lock_number, appl_id, &s, trace, p);
    if (rc == 0)
        rc = mapped(kRelease, s.return_code);
    if (rc != 0)
        failure("Zelm UnLock", rc, s.return_code);
    return rc;
}

int lock_status(T_ZUB_DEVICE *device, const char *name, int lock_number, T_ZUB_LOCK_STATUS *status, int trace,
                zub_syscall_parms *p)
{
    // A status query is made for no particular application, so the id is 0.
    int rc = perform(device, name, ZIX_LOCK_STATUS, lock_number, 0, status, trace, p);
    // Any array refusal becomes -12; the exact code remains in status->return_code for the caller.
    if (rc == 0 && status->return_code != 0)
        rc = -12;
    if (rc != 0)
        failure("Zelm Lock Query", rc, status->return_code);
    return rc;
}

int holder(T_ZUB_DEVICE *device, const char *name, uint32_t *out, int trace, zub_syscall_parms *p)
{
    T_ZUB_LOCK_STATUS s;
    // The holder query is not tied to one lock, so it sends 0 as the lock number. The output is
    // written even on failure and is then 0xFFFFFFFF if the command did not complete, so check the
    // return code first.
    int rc = perform(device, name, ZIX_LOCK_HOLDER, 0, 0, &s, trace, p);
    *out = s.lock_holder;
    // Code 2 gives -9, as it does in the acquire and release tables; other nonzero codes give -20.
    if (rc == 0 && s.return_code != 0)
        rc = s.return_code == 2 ? -9 : -20;
    if (rc != 0)
        failure("Zelm Get Lock Holder", rc, s.return_code);
    return rc;
}

// Packs two ids side by side: the low 16 bits of the current holder and the low byte of value.
// Holder 0x00012345 and value 0x1234 give 0x2345 and 0x34. Both words are written on failure too.
int holder_id(T_ZUB_DEVICE *device, const char *name, uint32_t value, uint16_t *words, zub_syscall_parms *p)
{
    uint32_t h = 0;
    const int rc = holder(device, name, &h, 0, p);
    words[0] = static_cast<uint16_t>(h);
    words[1] = static_cast<uint16_t>(value & 0xFFu);
    return rc;
}

// Finds the next held lock after the one in status, which is both the starting point and the
// result. Each free lock on the way costs one query to the array.
int next_lock(T_ZUB_DEVICE *device, const char *name, T_ZUB_LOCK_STATUS *status, zub_syscall_parms *p)
{
    // A number of 256 or more starts a new walk at lock 0, which is why callers fill the block
    // with 0xFF first. After lock 5 the search goes on at 6.
    const int from = status->lock_number >= 256 ? 0 : status->lock_number + 1;
    for (int lock = from; lock <= ZIX_LAST_LOCK; ++lock) {
        const int rc = lock_status(device, name, lock, status, 0, p);
        if (rc != 0) {
            tracef(kError, __FILE__, __LINE__, "Failed to get Zelmorant lock status. Result: %d\n", rc);
            // The walk should not be continued with this block: a command that did not complete
            // leaves 0xFF in it, and the next call would begin again at lock 0.
            return kNextQueryFailed;
        }
        if (status->locked != 0)
            return 0;
    }
    // The block now describes the last lock queried, which is free, and not a held one.
    return kNextNone;
}

void dump(const T_ZUB_LOCK_STATUS *s, uint64_t ctx)
{
    // The lock time counts half seconds, so an hour is 7200. A value of 9000 gives 1 hour, and
    // 4500 % 3600 leaves 900 seconds, printed as 01:15:00.
    const unsigned half = s->lock_time;
    const unsigned secs = (half / 2) % 3600;
    char director[16];
    // Directors are numbered from 0 and shown in two banks of sixteen: 0 is 1A, 15 is 16A, 16 is
    // 1B and 20 is 5B.
    if (s->lock_director < 16)
        std::snprintf(director, sizeof director, "%dA", s->lock_director + 1);
    else
        std::snprintf(director, sizeof director, "%dB", s->lock_director - 15);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "\n   Zelm Lock status: \n");
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "   lock_status_p->lock_number         :0x%02x\n",
               s->lock_number);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "   Lock Status                        :%s\n",
               s->locked != 0 ? "LOCKED" : "UNLOCKED");
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "   Return Code                        :%1d\n",
               s->return_code);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "   Lock Holder                        :0x%04x\n",
               s->lock_holder);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "   Time elapsed since locked          :%02d:%02d:%02d\n",
               static_cast<int>(half / 7200), static_cast<int>(secs / 60), static_cast<int>(secs % 60));
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "   Director number                    : %s\n", director);
}

// Prints the held locks of each array found on this host. Returns 0, -1 when the search or a lock
// query failed, or 1 when a gatekeeper could not be opened.
int show_locks(zub_syscall_parms *p, uint64_t ctx)
{
    std::printf("\n");
    std::printf("Zelmorant Interface Layer(ZUB) Zelmorant External Locking (ZIX) Summary\n");
    std::printf("%s\n", std::string(71, '-').c_str());
    std::fflush(stdout);
    int count = 0;
    T_ZUB_ZELM_SEARCH_ENTRY found[ZUB_ZELM_SEARCH_MAX];
    std::memset(found, 0, sizeof found);
    if (eXZUB_search_for_zelms(&count, found, ctx) != 0) {
        std::printf("search failed\n");
        return -1;
    }
    int result = 0;
    // The count is also held to the table size, so the loop stays inside found.
    for (int i = 0; i < count && i < ZUB_ZELM_SEARCH_MAX; ++i) {
        const time_t now = std::time(nullptr);
        char when[ZUB_CTIME_SIZE];
        ZUB_ctime(&now, when);
        char line[256];
        std::snprintf(line, sizeof line, "Zelmorant ID#%s %s GK=%s", found[i].zelid, when, found[i].gatekeeper);
        // Line breaks in the assembled text, such as the one that ends a ctime string, become
        // blanks so that the heading stays on one line.
        for (char *c = line; *c != '\0'; ++c)
            if (*c == '\n')
                *c = ' ';
        std::printf("\n%s\n", line);
        T_ZUB_DEVICE *dev = eXopenRawDevice(found[i].gatekeeper, 0, nullptr, ctx);
        if (dev == nullptr) {
            std::printf("failed opening the raw device\n");
            // A gatekeeper that does not open ends the whole summary, so later arrays are not
            // listed. A failed lock query only marks the result, and the loop moves on to the next
            // array.
            return 1;
        }
        T_ZUB_LOCK_STATUS s;
        // Sets the lock number above 255, which makes next_lock begin at lock 0 for every array.
        std::memset(&s, 0xFF, sizeof s);
        int rc;
        // The same block goes back in on each pass, because its lock number is the position in the
        // walk.
        while ((rc = next_lock(dev, found[i].gatekeeper, &s, p)) == 0)
            dump(&s, ctx);
        if (rc == kNextQueryFailed)
            result = -1;
        // Reached after a failed query too, so each device that was opened is closed before the
        // next one.
        closeRawDevice(dev, found[i].gatekeeper, 0);
    }
    std::printf("\n\n\n");
    std::fflush(stdout);
    return result;
}

} // namespace

extern "C" {

// Gives the raw outcome: 0 means that the command completed, and the caller must still look at
// status->return_code. The function also rewrites use_local_memory_f in the caller's request.
int zelmPerformLockFunctionX(T_ZUB_DEVICE *device, const char *name, int function, int lock_number,
                             uint32_t appl_id, T_ZUB_LOCK_STATUS *status, int trace, zub_syscall_parms *p)
{
    ZUB_FRAME("zelmPerformLockFunctionX");
    if (status == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(perform(device, name, function, lock_number, appl_id, status, trace, p));
}

int zelmPerformLockFunction(T_ZUB_DEVICE *device, const char *name, int function, int lock_number,
                            uint32_t appl_id, T_ZUB_LOCK_STATUS *status, int trace)
{
    ZUB_FRAME("zelmPerformLockFunction");
    if (status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // The defaults are copied for each call, so the lock command works on this local block and
    // leaves the stored defaults as they were.
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(perform(device, name, function, lock_number, appl_id, status, trace, &p));
}

// Unlike zelmPerformLockFunctionX, this returns the translated result, so 0 means that the array
// accepted the lock request.
int zelmAquireLockX(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace,
                    zub_syscall_parms *p)
{
    ZUB_FRAME("zelmAquireLockX");
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(acquire(device, name, lock_number, appl_id, trace, p));
}

int zelmAquireLock(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace)
{
    ZUB_FRAME("zelmAquireLock");
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(acquire(device, name, lock_number, appl_id, trace, &p));
}

int zelmReleaseLockX(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace,
                     zub_syscall_parms *p)
{
    ZUB_FRAME("zelmReleaseLockX");
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(release(device, name, lock_number, appl_id, trace, p));
}

int zelmReleaseLock(T_ZUB_DEVICE *device, const char *name, int lock_number, uint32_t appl_id, int trace)
{
    ZUB_FRAME("zelmReleaseLock");
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(release(device, name, lock_number, appl_id, trace, &p));
}

int zelmGetLockStatusX(T_ZUB_DEVICE *device, const char *name, int lock_number, T_ZUB_LOCK_STATUS *status,
                       int trace, zub_syscall_parms *p)
{
    ZUB_FRAME("zelmGetLockStatusX");
    if (status == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(lock_status(device, name, lock_number, status, trace, p));
}

int zelmGetLockStatus(T_ZUB_DEVICE *device, const char *name, int lock_number, T_ZUB_LOCK_STATUS *status, int trace)
{
    ZUB_FRAME("zelmGetLockStatus");
    if (status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(lock_status(device, name, lock_number, status, trace, &p));
}

int zelmGetLockHolderX(T_ZUB_DEVICE *device, const char *name, uint32_t *out, int trace, zub_syscall_parms *p)
{
    ZUB_FRAME("zelmGetLockHolderX");
    if (out == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(holder(device, name, out, trace, p));
}

int zelmGetLockHolder(T_ZUB_DEVICE *device, const char *name, uint32_t *out, int trace)
{
    ZUB_FRAME("zelmGetLockHolder");
    if (out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(holder(device, name, out, trace, &p));
}

int zelmGetLockHolderIDX(T_ZUB_DEVICE *device, const char *name, uint32_t value, uint16_t *words,
                         zub_syscall_parms *p)
{
    ZUB_FRAME("zelmGetLockHolderIDX");
    if (words == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(holder_id(device, name, value, words, p));
}

int zelmGetLockHolderID(T_ZUB_DEVICE *device, const char *name, uint32_t value, uint16_t *words)
{
    ZUB_FRAME("zelmGetLockHolderID");
    if (words == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(holder_id(device, name, value, words, &p));
}

// To list all held locks, set lock_number to 256 or more, then call again with the same block
// while the result is 0. A result of -1 is the normal end and -2 a failed query.
int ZUB_ZIX_get_next_lockX(T_ZUB_DEVICE *device, const char *name, T_ZUB_LOCK_STATUS *status,
                           zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_ZIX_get_next_lockX");
    if (status == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(next_lock(device, name, status, p));
}

int ZUB_ZIX_get_next_lock(T_ZUB_DEVICE *device, const char *name, T_ZUB_LOCK_STATUS *status)
{
    ZUB_FRAME("ZUB_ZIX_get_next_lock");
    if (status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(next_lock(device, name, status, &p));
}

// One request block serves every array in the summary, so its settings apply to all of them.
int eXZUB_ZIX_show_locksX(zub_syscall_parms *p, uint64_t ctx)
{
    ZUB_FRAME("eXZUB_ZIX_show_locksX");
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(show_locks(p, ctx));
}

int eXZUB_ZIX_show_locks(uint64_t ctx)
{
    ZUB_FRAME("eXZUB_ZIX_show_locks");
    zub_syscall_parms p = plain_request();
    ZUB_LEAVE(show_locks(&p, ctx));
}

int ZUB_ZIX_show_locksX(zub_syscall_parms *p) { return eXZUB_ZIX_show_locksX(p, 0); }
int ZUB_ZIX_show_locks(void) { return eXZUB_ZIX_show_locks(0); }

int eXzelmDumpLockStatus(const T_ZUB_LOCK_STATUS *status, uint64_t ctx)
{
    ZUB_FRAME("eXzelmDumpLockStatus");
    if (status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    dump(status, ctx);
    ZUB_LEAVE(0);
}

int zelmDumpLockStatus(const T_ZUB_LOCK_STATUS *status) { return eXzelmDumpLockStatus(status, 0); }

void zelmLockSetExtendedParms(unsigned char remote_syscall_f, unsigned char vql_group_number,
                              unsigned char socket_syscall_f, unsigned char disable_host_dev_lock_f)
{
    zub::Frame f("zelmLockSetExtendedParms", __FILE__, __LINE__);
    // A disabled function leaves the stored defaults untouched. The values in the braces follow
    // the member order of ExtendedParms; since all four have the same type, a swap would compile
    // without notice.
    if (!f.disabled())
        zix_static_extended_parms = {remote_syscall_f, vql_group_number, socket_syscall_f, disable_host_dev_lock_f};
    f.leave_void();
}

int eXzelmLockInit(void)
{
    ZUB_FRAME("eXzelmLockInit");
    // Drops any settings made earlier with zelmLockSetExtendedParms; the plain forms then send
    // local requests with the other three fields zero.
    zix_static_extended_parms = {};
    ZUB_LEAVE(0);
}

int zelmLockInit(void) { return eXzelmLockInit(); }

int eXzelmGetApplID(uint32_t value)
{
    ZUB_FRAME("eXzelmGetApplID");
    // Keeps the low byte only, so 0x1234 gives 0x34, the same reduction that holder_id applies to
    // its second word.
    ZUB_LEAVE(static_cast<int>(value & 0xFFu));
}

int zelmGetApplID(uint32_t value) { return eXzelmGetApplID(value); }

// The result is that of the IPC cleanup. The stored request defaults are not reset here;
// eXzelmLockInit does that.
int eXzelmLockCleanup(void)
{
    ZUB_FRAME("eXzelmLockCleanup");
    ZUB_LEAVE(eXzelmIPCCleanup(0));
}

int zelmLockCleanup(void) { return eXzelmLockCleanup(); }

} // extern "C"
