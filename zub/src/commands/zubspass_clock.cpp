/*
 * zubspass_clock.cpp - questions other parts ask often: the array clock in
 * host terms, whether a fix is installed, an array's serial number, the
 * arrays the host sees with the best gatekeeper of each, and which of two
 * devices makes the better gatekeeper.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qem/qem_str.h"
#include "zub/zub_device.h"
#include "zub/zub_devlist.h"
#include "zub/zub_endian.h"
#include "zub/zub_memcache.h"
#include "zub/zub_scsi.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub/zub_vendor.h"
#include "zub_internal.h"

namespace zub {
namespace clk {
namespace {

constexpr uint64_t kDebug = ZUB_TRACE_DEBUG_SYS;
constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr int kCacheAge = 300;
constexpr int kDirmodeBuffer = 32;

// ---- array clock ----------------------------------------------------------------------------

std::string offset_key(const T_ZUB_DEVICE *dev, const T_ZUB_ROUTE_INFO *target)
{
    char serial[14] = {};
    if (target != nullptr)
        std::memcpy(serial, target->b + ZUB_ROUTE_ZELID, 13);
    // Without a target the array is the device's own.
    if (serial[0] == '\0')
        std::memcpy(serial, dev->zelm_serial_, 13);
    serial[13] = '\0';
    return std::string("TIMEOFFSET_") + serial;
}

void trace_offset(int32_t offset)
{
    if (getVerbosity() == 0)
        return;
    long rest = std::labs(static_cast<long>(offset));
    const long years = rest / 31536000;
    rest %= 31536000;
    const long days = rest / 86400;
    rest %= 86400;
    const long hours = rest / 3600;
    rest %= 3600;
    const long mins = rest / 60;
    const long secs = rest % 60;
    tracef(kDebug, __FILE__, __LINE__, "time offset= years=%d days=%d hours=%d mins=%d secs=%d  offset=%d (0x%x)",
           static_cast<int>(years), static_cast<int>(days), static_cast<int>(hours), static_cast<int>(mins),
           static_cast<int>(secs), static_cast<int>(offset), static_cast<unsigned>(offset));
    if (years >= 1 || days >= 8)
        tracef(kDebug, __FILE__, __LINE__, "zelm time seems drastically different than host time");
}

int zelm_time(T_ZUB_DEVICE *dev, T_ZUB_ROUTE_INFO *target, time_t *out)
{
    const time_t now = GetTimeSec();
    if (out != nullptr)
        *out = now;
    if (dev->time_offset == 0) {
        const std::string key = offset_key(dev, target);
        int32_t cached = 0;
        if (ZUB_MemCacheGet(key.c_str(), kCacheAge, sizeof cached, &cached, nullptr) == 0 && cached != 0) {
            dev->time_offset = cached;
        } else {
            unsigned char records[kDirmodeBuffer] = {};
            T_ZUB_DIRMODE_BUF buf{kDirmodeBuffer, records, 0, 0};
            T_ZUB_DIRMODE_ANSWER answer;
            std::memset(&answer, 0, sizeof answer);
            const int rc = PSCldirmode(dev, &buf, &answer, target);
            // The offset comes from the first record; the buffer holds one,
            // so more records than fit (-8) still gave it.
            const bool got = rc == 0 || (rc == ZUB_MORE_DATA && dev->time_offset != 0);
            if (!got)
                return rc;
            const int32_t off = dev->time_offset;
            (void)ZUB_MemCacheSet(key.c_str(), 0, sizeof off, &off);
        }
    }
    trace_offset(dev->time_offset);
    if (out != nullptr)
        *out = now + dev->time_offset;
    return 0;
}

// ---- installed fixes ------------------------------------------------------------------------

constexpr uint32_t kFixBuffer = 32800;
constexpr uint32_t kFixRecord = 8;
constexpr uint32_t kFixesInBuffer = 4100;

int fix_installed(int fix, int32_t *state, T_ZUB_DEVICE *dev)
{
    std::vector<unsigned char> ext(kFixBuffer, 0);
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = 0x0151;
    p.use_ext_data_buff_f = 1;
    p.reservation_timeout = 120;
    // Fix 64 is asked for with the host lock disabled in the request, so this
    // exchange runs without the host semaphore.
    if (fix == 64)
        p.disable_host_dev_lock_f = 1;
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    std::memset(r.get(), 0, sizeof *r);
    r->ext_data_buffer = ext.data();
    r->ext_data_buffer_size = kFixBuffer;
    int rc = PSCsyrentble2(dev, &p, r.get());
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "PSCsyrentble2 failed with return code: %d\n", rc);
        return -2;
    }
    const uint32_t fixes = r->sub_header2;
    p.entry_count = fixes;
    if (fixes > kFixesInBuffer) {
        const uint32_t size = kFixRecord * fixes;
        tracef(kDebug, __FILE__, __LINE__, "Adjusting buffer size from %d to %d\n", static_cast<int>(kFixBuffer),
               static_cast<int>(size));
        try {
            ext.assign(size, 0);
        } catch (const std::bad_alloc &) {
            tracef(kError, __FILE__, __LINE__, "REALLOC of buffer failed");
            return -2;
        }
    }
    std::memset(r.get(), 0, sizeof *r);
    r->ext_data_buffer = ext.data();
    r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    rc = PSCsyrentble2(dev, &p, r.get());
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "PSCsyrentble2 failed with return code: %d\n", rc);
        return -2;
    }
    const size_t held = std::min<size_t>(r->ext_data_length, ext.size()) / kFixRecord;
    for (size_t i = 0; i < held; ++i) {
        const unsigned char *rec = ext.data() + kFixRecord * i;
        if (get_be24(rec) == static_cast<uint32_t>(fix)) {
            if (state != nullptr)
                *state = rec[3];
            return 0;
        }
    }
    return -1;
}

// ---- serial numbers -------------------------------------------------------------------------

int serial_number(const char *path, char *out, int source, uint64_t ctx)
{
    std::memset(out, 0, 16);
    T_ZUB_DEVICE *d = eXopenRawDevice(path, 0, nullptr, ctx);
    if (d == nullptr) {
        tracef(kError, __FILE__, __LINE__, "\nZUB_getZelmSerialNumber ERROR: failed opening raw device: %s.\n\n", path);
        return -2;
    }
    // The array commands and the inquiry's serial both need the device's
    // inquiry and vendor data.
    ZUB_close_device(d, nullptr);
    (void)ZUB_open_device(d, nullptr);
    (void)ZUB_decode_vendor_data(d, nullptr);
    int rc = 0;
    if (source == 0x101) {
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
        std::memset(r.get(), 0, sizeof *r);
        rc = PSCsysinfo(d, nullptr, &p, r.get(), 0);
        if (rc != 0)
            tracef(kError, __FILE__, __LINE__, "system call 0x%x failed with return code: %d", 0x101, rc);
        else
            std::memcpy(out, r->data + 4, 12);
    } else if (d->inquiry_status != 1) {
        tracef(kError, __FILE__, __LINE__, "inquiry to device %s failed with return code: %d", path, ZUB_NO_INQUIRY_DATA);
        rc = ZUB_NO_INQUIRY_DATA;
    } else {
        std::memcpy(out, d->zelm_serial_, 12);
    }
    closeRawDevice(d, path, 0);
    for (int i = 0; i < 16; ++i)
        if (std::iscntrl(static_cast<unsigned char>(out[i])))
            out[i] = ' ';
    out[16] = '\0';
    tracef(kDebug, __FILE__, __LINE__, "raw device  <%s> => zelm serial number <%s>, result=%d", path, out, rc);
    return rc;
}

// ---- gatekeeper comparison ------------------------------------------------------------------

unsigned char inq(const T_ZUB_DEVICE *d, unsigned at)
{
    return d->inquiry_data != nullptr ? d->inquiry_data->data[at] : 0;
}

int criterion(bool one, bool two) { return one ? 1 : two ? 2 : 0; }

int better_gatekeeper(const T_ZUB_DEVICE *x, const T_ZUB_DEVICE *y)
{
    const bool xb = (inq(x, ZEL_INQ_DEVFLAGS_OFF) & 0x08) != 0, yb = (inq(y, ZEL_INQ_DEVFLAGS_OFF) & 0x08) != 0;
    const bool xp = x->mp_relation == ZUB_REL_PARENT, yp = y->mp_relation == ZUB_REL_PARENT;
    const bool xc = (inq(x, ZEL_INQ_DEVFLAGS_OFF) & 0x02) != 0, yc = (inq(y, ZEL_INQ_DEVFLAGS_OFF) & 0x02) != 0;
    const bool xz = x->capacity_kb == 0, yz = y->capacity_kb == 0;
    const bool xs = x->block_size == 0, ys = y->block_size == 0;
    const int bcv = criterion(xb && !yb, yb && !xb);
    const int gm = criterion(!xp && yp, xp && !yp);
    const int ckd = criterion(xc && !yc, yc && !xc);
    const bool zero_two = (yz && !xz) || (ys && !xs);
    const int zsize = zero_two ? 2 : ((xz && !yz) || (xs && !ys)) ? 1 : 0;
    const int io = criterion(y->io_flag != 0 && x->io_flag == 0, x->io_flag != 0 && y->io_flag == 0);
    const int size = criterion(x->capacity_kb > y->capacity_kb, y->capacity_kb > x->capacity_kb);
    tracef(kDebug, __FILE__, __LINE__,
           "ZUB_find_better_gate_keeper: nio=%d bcv=%d GM=%d ckd=%d 0size=%d IO=%d size=%d dev1cap=%d dev2cap=%d", 0, bcv,
           gm, ckd, zsize, io, size, x->capacity_kb, y->capacity_kb);
    for (int v : {bcv, gm, ckd, zsize, io, size})
        if (v != 0)
            return v == 1 ? 1 : -1;
    return 0;
}

// ---- array search ---------------------------------------------------------------------------

constexpr int kRows = ZUB_ZELM_SEARCH_MAX;
constexpr int kRanked = 5;

/* Places device i in the row, ranked; entries behind it move down, the fifth falls off. */
void modify_backup_list(int *row, int i, T_ZUB_DEVICE **devs)
{
    int place = -1;
    if (better_gatekeeper(devs[row[0]], devs[i]) >= 0) {
        place = 0;
    } else {
        for (int k = 1; k < kRanked && place < 0; ++k)
            if (row[k] < 0 || better_gatekeeper(devs[row[k]], devs[i]) >= 0)
                place = k;
    }
    if (place < 0) {
        tracef(kDebug, __FILE__, __LINE__, "We did not find a spot for the device");
        return;
    }
    tracef(kDebug, __FILE__, __LINE__, "Inserting device into %d\n", place);
    for (int k = kRanked - 1; k > place; --k)
        row[k] = row[k - 1];
    row[place] = i;
}

int search(int *count, T_ZUB_ZELM_SEARCH_ENTRY *out, uint64_t ctx)
{
    std::memset(out, 0, sizeof(T_ZUB_ZELM_SEARCH_ENTRY) * kRows);
    *count = 0;
    t_zub_devicelist_options opts;
    std::memset(&opts, 0, sizeof opts);
    opts.qrv_devices_only = 1;
    T_ZUB_ARRAY_LIST list;
    std::memset(&list, 0, sizeof list);
    (void)eXZUB_CreateDeviceList(&list, &opts, ctx);
    T_ZUB_DEVICE **devs = reinterpret_cast<T_ZUB_DEVICE **>(list.records);
    int rows[kRows][kRanked];
    for (auto &r : rows)
        for (int &e : r)
            e = -1;
    int used = 0;
    for (int i = 0; i < list.count && devs != nullptr; ++i) {
        T_ZUB_DEVICE *d = devs[i];
        if (d == nullptr || d->inquiry_status != 1 || d->is_QRV_device == 0 || (inq(d, ZEL_INQ_DEVFLAGS2_OFF) & 0x08) != 0)
            continue;
        tracef(kDebug, __FILE__, __LINE__, "device %2d  %s\n", i, d->dev_name);
        int row = -1;
        for (int k = 0; k < used && row < 0; ++k)
            if (std::memcmp(devs[rows[k][0]]->zelm_serial_, d->zelm_serial_, 13) == 0)
                row = k;
        if (row >= 0) {
            modify_backup_list(rows[row], i, devs);
            continue;
        }
        if (used == kRows)
            break;
        rows[used++][0] = i;
    }
    tracef(kDebug, __FILE__, __LINE__, "\n\nThe number of unique zelmorant found was %d \n", used);
    for (int k = 0; k < used; ++k) {
        char serial[17];
        T_ZUB_DEVICE *chosen = devs[rows[k][0]];
        int rc = serial_number(chosen->dev_name, serial, 0x101, ctx);
        tracef(kDebug, __FILE__, __LINE__, "Before  Dev=<%s>  Zelm=<%s>", chosen->dev_name, chosen->zelm_serial_);
        if (rc != 0) {
            tracef(kDebug, __FILE__, __LINE__, "Invoking backup list for syscall 101");
            for (int e = 0; e < kRanked; ++e) {
                if (rows[k][e] < 0) {
                    tracef(kDebug, __FILE__, __LINE__, "Can not find a good device");
                    break;
                }
                chosen = devs[rows[k][e]];
                rc = serial_number(chosen->dev_name, serial, 0x101, ctx);
                if (rc == 0) {
                    tracef(kDebug, __FILE__, __LINE__, "Found a working deives for xZUB_getZelmSerialNumber");
                    break;
                }
            }
        }
        if (rc == 0) {
            std::memcpy(chosen->zelm_serial_, serial, 12);
            chosen->zelm_serial_[12] = '\0';
        }
        const size_t n = strnlen(chosen->dev_name, sizeof out[k].gatekeeper - 1);
        std::memcpy(out[k].gatekeeper, chosen->dev_name, n);
        std::memcpy(out[k].zelid, chosen->zelm_serial_, 12);
        tracef(kDebug, __FILE__, __LINE__, "After   Dev=<%s>  Zelm=<%s>", out[k].gatekeeper, out[k].zelid);
    }
    *count = used;
    (void)eXZUB_DestroyDeviceList(&list, &opts, ctx);
    return 0;
}

} // namespace
} // namespace clk
} // namespace zub

using namespace zub::clk;

extern "C" {

char *ZUB_zelm_ctime(T_ZUB_DEVICE *device, zub_syscall_parms *p, const uint32_t *zelm_time, char *text)
{
    zub::Frame f("ZUB_zelm_ctime", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave_ptr<char>(nullptr);
    if (device == nullptr || p == nullptr || zelm_time == nullptr || text == nullptr) {
        sdebugCall(ZUB_TRACE_ERROR_SYS, "Null arguments passed\n", __FILE__, __LINE__);
        return f.leave_ptr<char>(nullptr);
    }
    const time_t t = ZUB_zelmtime_to_hosttime(device, p, *zelm_time);
    if (t < 0)
        return f.leave_ptr<char>(nullptr);
    return f.leave_ptr(ZUB_ctime(&t, text));
}

int ZUB_getZelmTime(T_ZUB_DEVICE *device, T_ZUB_ROUTE_INFO *target, time_t *host_time, void *)
{
    return zub::framed("ZUB_getZelmTime", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr)
            return ZUB_NULL_PARMS;
        return zelm_time(device, target, host_time);
    });
}

int ZUB_getZelmTime2(T_ZUB_DEVICE *device, T_ZUB_ROUTE_INFO *target, T_ZUB_DIRMODE_BUF *parm)
{
    ZUB_FRAME("ZUB_getZelmTime2");
    T_ZUB_DIRMODE_ANSWER answer;
    std::memset(&answer, 0, sizeof answer);
    const int rc = PSCldirmode(device, parm, &answer, target);
    if ((rc == 0 || rc == ZUB_MORE_DATA) && parm->buffer != nullptr && parm->length >= 20 &&
        ZUB_dirmode_answer_u32(&answer, ZUB_DIRMODE_ANS_COUNT) > 0) {
        const unsigned char *r = parm->buffer;
        uint32_t timer;
        std::memcpy(&timer, r + 16, 4);
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
               "yr 0x%x mon 0x%x day 0x%x hr 0x%x min 0x%x sec 0x%x system_base_timer 0x%x", r[9], r[10], r[11],
               r[12], r[13], r[14], timer);
    }
    ZUB_LEAVE(rc);
}

int ZUB_is_fix_installed(int fix, int32_t *state, T_ZUB_DEVICE *device, void *)
{
    return zub::framed("ZUB_is_fix_installed", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr)
            return -2;
        return fix_installed(fix, state, device);
    });
}

int eXxZUB_getZelmSerialNumber(const char *path, char *serial, int source, uint64_t ctx)
{
    return zub::framed("eXxZUB_getZelmSerialNumber", __FILE__, __LINE__, [&]() -> int {
        if (path == nullptr || serial == nullptr)
            return ZUB_NULL_PARMS;
        return serial_number(path, serial, source, ctx);
    });
}

int xZUB_getZelmSerialNumber(const char *path, char *serial, int source)
{
    return eXxZUB_getZelmSerialNumber(path, serial, source, 0);
}

int eXZUB_getZelmSerialNumber(const char *path, char *serial, uint64_t ctx)
{
    return eXxZUB_getZelmSerialNumber(path, serial, 0x101, ctx);
}

int ZUB_getZelmSerialNumber(const char *path, char *serial) { return eXxZUB_getZelmSerialNumber(path, serial, 0x101, 0); }

int eXZUB_search_for_zelms(int *count, T_ZUB_ZELM_SEARCH_ENTRY *zelms, uint64_t ctx)
{
    return zub::framed("eXZUB_search_for_zelms", __FILE__, __LINE__, [&]() -> int {
        if (count == nullptr || zelms == nullptr)
            return ZUB_NULL_PARMS;
        return search(count, zelms, ctx);
    });
}

int ZUB_search_for_zelms(int *count, T_ZUB_ZELM_SEARCH_ENTRY *zelms) { return eXZUB_search_for_zelms(count, zelms, 0); }

int eXZUB_find_better_gate_keeper(T_ZUB_DEVICE *first, T_ZUB_DEVICE *second, void *, uint64_t)
{
    ZUB_FRAME("eXZUB_find_better_gate_keeper");
    if (first == nullptr || second == nullptr)
        ZUB_LEAVE(0);
    ZUB_LEAVE(better_gatekeeper(first, second));
}

int ZUB_find_better_gate_keeper(T_ZUB_DEVICE *first, T_ZUB_DEVICE *second, void *reserved)
{
    return eXZUB_find_better_gate_keeper(first, second, reserved, 0);
}

} // extern "C"
