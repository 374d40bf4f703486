/*
 * zubdevll.cpp - locks on sets of devices of the high-end array: the
 * device-run lock 0x813E and the range lock 0x9220, the status byte turned
 * into the library's codes, one lock's printout and the lock summary of
 * every array the host can reach.
 */
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "qem/qem_mem.h"
#include "zub/zub_devll.h"
#include "zub/zub_rc.h"
#include "zub/zub_scsi.h"
#include "zub/zub_session.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub/zub_vendor.h"
#include "zub_internal.h"

static_assert(sizeof(T_ZUB_MDEL_STATUS) == ZUB_MDEL_STATUS_LEN, "lock record");
static_assert(offsetof(T_ZUB_MDEL_STATUS, device_number) == 2, "lock record");
static_assert(offsetof(T_ZUB_MDEL_STATUS, director) == 5, "lock record");
static_assert(offsetof(T_ZUB_MDEL_STATUS, lock_kind) == 6, "lock record");
static_assert(offsetof(T_ZUB_MDEL_STATUS, lock_holder) == 8, "lock record");
static_assert(offsetof(T_ZUB_MDEL_STATUS, locked_time) == 12, "lock record");

namespace {

constexpr int kMasked = 0x40;
constexpr uint16_t kRunLock = 0x813E;
constexpr uint16_t kRangeLock = 0x9220;
constexpr int32_t kListLevel = 0x5265; /* the device-lock listing needs a level above */

#define PRINT(...) dbg_printf(__FILE__, __LINE__, ctx, nullptr, nullptr, __VA_ARGS__)

/* The reply's status byte against the result; order does not matter. */
struct StatusRow {
    uint8_t status;
    int rc;
};
constexpr StatusRow kStatusMap[] = {
    {2, ZUB_MDEL_RC_BAD_FUNCTION}, {3, ZUB_MDEL_RC_STATUS3}, {4, ZUB_MDEL_RC_STATUS4},
    {5, ZUB_MDEL_RC_STATUS5},      {6, ZUB_MDEL_RC_STATUS6}, {15, ZUB_MDEL_RC_STATUS15},
    {0x97, ZUB_MDEL_RC_STATUS97},
};

int map_status(uint8_t status, int function, int builder_rc)
{
    if (status == 0)
        return builder_rc;
    if (status == 1)
        return function == ZUB_MDEL_FN_RELEASE ? ZUB_MDEL_RC_NOT_HELD : ZUB_MDEL_RC_HELD;
    for (const StatusRow &row : kStatusMap)
        if (row.status == status)
            return row.rc;
    return ZUB_MDEL_RC_UNKNOWN;
}

bool tracing() { return getVerbosity() != 0; }

void trace_on_request(const zub_syscall_parms *p)
{
    T_ZUB_SESSION *s = get_zub_session(0);
    if (p != nullptr && p->verbose != 0 && s != nullptr)
        s->verbosity |= ZUB_DBG_SYS;
}

struct QemFree {
    void operator()(void *b) const { qemFreeF(b, __FILE__, __LINE__); }
};
template <class T>
using Owned = std::unique_ptr<T, QemFree>;

template <class T>
Owned<T> alloc_zeroed()
{
    return Owned<T>(static_cast<T *>(qemMallocF(sizeof(T), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)));
}

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, T_ZUB_MDEL_REQUEST *, zub_syscall_results *);

int run_builder_813e(T_ZUB_DEVICE *d, zub_syscall_parms *p, T_ZUB_MDEL_REQUEST *m, zub_syscall_results *r)
{
    return ASCmdvlckar(d, p, m, r);
}

#if !ZUB_EARLIER_LEVEL
int run_builder_9220(T_ZUB_DEVICE *d, zub_syscall_parms *p, T_ZUB_MDEL_REQUEST *m, zub_syscall_results *r)
{
    return ASCacquirelock_9220_90(d, p, m, r, d != nullptr ? d->broker_context : 0);
}
#endif

/* One lock call; the function code is written into the request first
 * unless it is 0 (the range lock keeps the caller's header). */
int lock_call(T_ZUB_DEVICE *device, int function, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p, Builder build,
              const char *fail_text)
{
    const uint64_t ctx = 0;
    Owned<zub_syscall_results> r = alloc_zeroed<zub_syscall_results>();
    if (!r)
        return ZUB_CALLOC_FAILURE;
    if (function != 0) {
        p->use_local_memory_f = 0;
        req->lock_function = static_cast<uint8_t>(function);
    }
    const int built = build(device, p, req, r.get());
    const uint8_t status = r->order17_return_code;
    const int rc = map_status(status, req->lock_function, built);
    if ((status != 0 || (built < 0 && built != -16)) && tracing())
        PRINT(fail_text, status);
    return rc;
}

void print_lock(const T_ZUB_MDEL_STATUS &s, uint64_t ctx)
{
    PRINT("\n   Device Lock status: \n");
    PRINT(s.lock_kind == 1 ? "   This is a Host Zelm Lock\n" : "   This is a Host Device Lock\n");
    PRINT("   Lock number                        :0x%02x\n", s.lock_number);
    PRINT("   Lock Holder                        :0x%04x\n", s.lock_holder);
    PRINT("   Lock Device Number                 :%d\n", s.device_number);
    const uint32_t t = s.locked_time;
    PRINT("   Time elapsed since locked          :%02d:%02d:%02d\n", static_cast<int>(t / 7200),
          static_cast<int>((t / 2 % 3600) / 60), static_cast<int>((t / 2 % 3600) % 60));
    char director[16];
    if (s.director <= 15)
        std::snprintf(director, sizeof director, "%dA", s.director + 1);
    else
        std::snprintf(director, sizeof director, "%dB", s.director - 15);
    PRINT("   Director number                    :%s\n", director);
}

/* The array id of a search entry: its serial without control characters,
 * at most 12 characters. */
std::string array_id(const T_ZUB_ZELM_SEARCH_ENTRY &e)
{
    std::string id;
    for (size_t i = 0; i < sizeof e.zelid && id.size() < 12; ++i) {
        const unsigned char c = static_cast<unsigned char>(e.zelid[i]);
        if (c == 0)
            break;
        if (c < 0x20 || c == 0x7F)
            continue;
        id += static_cast<char>(c);
    }
    return id;
}

/* Closes the gatekeeper the summary holds open, whatever way it leaves. */
struct OpenGatekeeper {
    T_ZUB_DEVICE *dev = nullptr;
    bool open = false;
    void close()
    {
        if (open)
            ZUB_close_device(dev, nullptr);
        open = false;
    }
    ~OpenGatekeeper() { close(); }
};

struct DeviceFree {
    void operator()(T_ZUB_DEVICE *d) const { ZUB_free_device(d); }
};

int show_locks(zub_syscall_parms *p, uint64_t ctx)
{
    std::unique_ptr<T_ZUB_DEVICE, DeviceFree> dev(
        static_cast<T_ZUB_DEVICE *>(qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)));
    if (!dev) {
        PRINT("calloc of zub_device failed with errno = %d\n", errno);
        return ZUB_CALLOC_FAILURE;
    }
    Owned<zub_syscall_results> r = alloc_zeroed<zub_syscall_results>();
    if (!r)
        return ZUB_CALLOC_FAILURE;
    PRINT("\n");
    PRINT("Zelmorant Interface Layer(ZUB) Multiple Device External Locking (MDEL) Summary\n");
    PRINT("%s\n", std::string(78, '-').c_str());
    T_ZUB_SESSION *s = get_zub_session(0);
    if (s != nullptr && s->output_stream != nullptr)
        std::fflush(s->output_stream);

    T_ZUB_ZELM_SEARCH_ENTRY found[ZUB_ZELM_SEARCH_MAX];
    int count = 0;
    if (eXZUB_search_for_zelms(&count, found, ctx) != 0) {
        PRINT("search failed\n");
        return -1;
    }
    OpenGatekeeper gk;
    gk.dev = dev.get();
    int rc = 0;
    for (int i = 0; i < count && i < ZUB_ZELM_SEARCH_MAX; ++i) {
        const time_t now = GetTimeSec();
        char when[ZUB_CTIME_SIZE];
        ZUB_ctime(&now, when);
        std::string head = "\nZelmorant ID#" + array_id(found[i]) + " " + when + " GK=" +
                           std::string(found[i].gatekeeper, strnlen(found[i].gatekeeper, sizeof found[i].gatekeeper)) +
                           "\n";
        for (char &c : head)
            if (c == '\n')
                c = ' ';
        PRINT("\n%s\n", head.c_str());
        gk.close();
        std::snprintf(dev->dev_name, sizeof dev->dev_name, "%.*s", static_cast<int>(sizeof found[i].gatekeeper),
                      found[i].gatekeeper);
        rc = ZUB_open_device(dev.get(), nullptr);
        if (rc != 0) {
            PRINT("failed opening the raw device\n");
            return -1;
        }
        gk.open = true;
        /* The level decides whether the array lists its device locks. */
        (void)ZUB_decode_vendor_data(dev.get(), nullptr);
        p->start_entry = 0;
        p->sys_parm_byte6 = 1;
        if (dev->ucode_level <= kListLevel)
            continue;
        T_ZUB_MDEL_QUERY q{};
        rc = PSCmdvlckqr_all(dev.get(), p, &q, r.get());
        if (rc < 0) {
            PRINT("PSCmdvlckqr syscall failed\n");
            return -1;
        }
        const size_t fit = sizeof r->data / ZUB_MDEL_STATUS_LEN;
        const size_t n = r->number_of_records < fit ? r->number_of_records : fit;
        for (size_t k = 0; k < n; ++k) {
            T_ZUB_MDEL_STATUS one;
            std::memcpy(&one, r->data + k * ZUB_MDEL_STATUS_LEN, sizeof one);
            print_lock(one, ctx);
        }
    }
    PRINT("\n\n\n");
    return rc;
}

} // namespace

extern "C" {

int multidevPerformLockFunction(T_ZUB_DEVICE *device, int function, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p)
{
    ZUB_FRAME("multidevPerformLockFunction");
    if (req == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    trace_on_request(p);
    ZUB_LEAVE(lock_call(device, function, req, p, run_builder_813e,
                        "multidevPerformLockFunction failed active syscall with rc: %d\n"));
}

#if !ZUB_EARLIER_LEVEL
int ZUB_MultiDeviceLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_MultiDeviceLock");
    if (req == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    trace_on_request(p);
    ZUB_LEAVE(lock_call(device, 0, req, p, run_builder_9220, "ZUB_MultiDeviceLock failed active syscall with rc: %d\n"));
}
#endif

int multideviceAquireLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p)
{
    ZUB_FRAME("multideviceAquireLock");
    trace_on_request(p);
    const int rc = multidevPerformLockFunction(device, ZUB_MDEL_FN_ACQUIRE, req, p);
    if (rc < 0 && tracing())
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Multi-Device Acquire Lock failed\n");
    ZUB_LEAVE(rc);
}

int multideviceReleaseLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p)
{
    ZUB_FRAME("multideviceReleaseLock");
    if (req == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    trace_on_request(p);
    const int function = req->lock_function;
    if (function != ZUB_MDEL_FN_RELEASE && function != ZUB_MDEL_FN_RELEASE5)
        ZUB_LEAVE(ZUB_MDEL_RC_BAD_FUNCTION);
    const int rc = multidevPerformLockFunction(device, function, req, p);
    if (rc < 0 && tracing())
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Multi-Device Release Lock failed\n");
    ZUB_LEAVE(rc);
}

static int dispatch(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p, bool acquire)
{
    if (p == nullptr || req == nullptr)
        return ZUB_NULL_PARMS;
    trace_on_request(p);
    int rc;
    if (p->syscall_id == kRunLock)
        rc = acquire ? multideviceAquireLock(device, req, p) : multideviceReleaseLock(device, req, p);
#if !ZUB_EARLIER_LEVEL
    else if (p->syscall_id == kRangeLock)
        rc = ZUB_MultiDeviceLock(device, req, p);
#endif
    else
        rc = ZUB_BAD_PARMS;
    if (rc != 0 && tracing())
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "%s",
                    acquire ? "ZUB_MultiDeviceAcquireLock failed\n" : "ZUB_MultiDeviceReleaseLock failed\n");
    return rc;
}

int ZUB_MultiDeviceAcquireLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_MultiDeviceAcquireLock");
    ZUB_LEAVE(dispatch(device, req, p, true));
}

int ZUB_MultiDeviceReleaseLock(T_ZUB_DEVICE *device, T_ZUB_MDEL_REQUEST *req, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_MultiDeviceReleaseLock");
    ZUB_LEAVE(dispatch(device, req, p, false));
}

int eXmultidevDumpLockStatus(const T_ZUB_MDEL_STATUS *status, uint64_t ctx)
{
    ZUB_FRAME("eXmultidevDumpLockStatus");
    if (status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    print_lock(*status, ctx);
    ZUB_LEAVE(0);
}

int multidevDumpLockStatus(const T_ZUB_MDEL_STATUS *status) { return eXmultidevDumpLockStatus(status, 0); }

int eXZUB_MDEL_show_locks(zub_syscall_parms *p, uint64_t ctx)
{
    return zub::framed("eXZUB_MDEL_show_locks", __FILE__, __LINE__, [&]() -> int {
        if (p == nullptr)
            return ZUB_NULL_PARMS;
        trace_on_request(p);
        return show_locks(p, ctx);
    });
}

int ZUB_MDEL_show_locks(zub_syscall_parms *p) { return eXZUB_MDEL_show_locks(p, 0); }

} // extern "C"
