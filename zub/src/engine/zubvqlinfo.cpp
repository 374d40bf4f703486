/*
 * zubvqlinfo.cpp - the remote-replication gatherer: per high-end array of a
 * device list, the host's devices, the remote arrays with their groups, and
 * the mirrors of each remote-replication device, read through one
 * gatekeeper per array under its host-wide semaphore.
 */
#include "zub/zub_vql.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_gklock.h"
#include "zub/zub_host.h"
#include "zub/zub_rc.h"
#include "zub/zub_scsi.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

namespace {

constexpr int kSerialLen = 13;              /* 12 characters and NUL, compared whole */
constexpr unsigned char kValid = 0x56;      /* 'V': the table entry is in use */
constexpr int32_t kPairQueryLevel = 0x5874; /* from here on the 0x9250 pair-state query */
constexpr int32_t kThinCheckLevel = 0x5875; /* thin devices are no gatekeepers up to here */
constexpr uint32_t kRemoteRecord = 32;
constexpr uint32_t kGroupRecord = 8;
constexpr uint32_t kDeviceRecordRoom = 80;  /* external buffer bytes per device number */
constexpr uint32_t kClassicExtent = 48;     /* bytes a classic pair-state record must have */
constexpr uint32_t kPairExtent = 48;        /* and a 0x9250 one */
constexpr int kNoSummary = -2;              /* ZUB_FreeVQLInfo: nothing to free */

/* Outcome of one array's step. */
enum class Next { Array, Device };

template <class T>
T *alloc_zeroed(size_t count)
{
    return static_cast<T *>(qemMallocF(count * sizeof(T), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
}

void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

const unsigned char *inq(const T_ZUB_DEVICE *d)
{
    return d->inquiry_data != nullptr ? d->inquiry_data->data : nullptr;
}

bool has_flag(const T_ZUB_DEVICE *d, int offset, unsigned char bit)
{
    const unsigned char *q = inq(d);
    return q != nullptr && (q[offset] & bit) != 0;
}

bool vql_flag(const T_ZUB_DEVICE *d) { return has_flag(d, ZEL_INQ_PROTECTION_OFF, 0x04); }
bool is_bcv(const T_ZUB_DEVICE *d) { return has_flag(d, ZEL_INQ_DEVFLAGS_OFF, 0x08); }

bool same_serial(const char *a, const char *b) { return std::memcmp(a, b, kSerialLen) == 0; }

T_ZUB_DEVICE *at(T_ZUB_ARRAY_LIST *list, int i) { return static_cast<T_ZUB_DEVICE *>(list->records[i]); }

/* Wipes the identity when it goes out of scope. */
struct Identity {
    unsigned char id[12] = {};
    ~Identity() { explicit_bzero(id, sizeof id); }
};

/* The nine gatekeeper tests but the semaphore. */
bool usable_gatekeeper(const T_ZUB_DEVICE *d, const char *zelid)
{
    if (!same_serial(d->zelm_serial_, zelid) || !d->is_QRV_device)
        return false;
    if (d->vm_relation == ZUB_REL_PARENT || d->mp_relation == ZUB_REL_PARENT)
        return false;
    const unsigned char *q = inq(d);
    if (q == nullptr || std::memcmp(q + ZEL_INQ_PRODUCT_ID_OFF, "ZELMORANT", 9) != 0)
        return false;
    if (d->ucode_level <= kThinCheckLevel && (q[ZEL_INQ_DEVFLAGS3_OFF] & 0x10))
        return false;
    if (q[ZEL_INQ_DEVFLAGS2_OFF] & 0x40)
        return false;
    const char *path = d->dev_name;
    if (std::strstr(path, "/dev/global") != nullptr || std::strncmp(path, "/dev/dm-", 8) == 0 ||
        std::strstr(path, "mpath") != nullptr)
        return false;
    if (d->exclude_flag != 0 || d->not_gatekeeper != 0)
        return false;
    return !(q[ZEL_INQ_DEVFLAGS_OFF] & 0x08);
}

/* A cleared request of the step: every query of one array carries these. */
void prepare(zub_syscall_parms *p, const T_ZUB_VQL_ZELM_INFO &z)
{
    std::memset(p, 0, sizeof *p);
    p->entry_count = 0xFFFF;
    p->disable_host_dev_lock_f = 1; /* the step holds the semaphore already */
    std::memcpy(p->access_id, z.access_id, sizeof p->access_id);
}

struct Reply {
    zub_syscall_results *r = alloc_zeroed<zub_syscall_results>(1);
    unsigned char *ext = nullptr;
    ~Reply()
    {
        release(ext);
        release(r);
    }
};

uint16_t host16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t host32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void set_mirror(T_ZUB_VQL_MIRROR &m, unsigned char flags, uint32_t r_dev, unsigned char group)
{
    if (flags & 0x01)
        m.side = ZUB_VQL_SIDE_SOURCE;
    else if (flags & 0x02)
        m.side = ZUB_VQL_SIDE_TARGET;
    m.r_dev = static_cast<int32_t>(r_dev);
    m.group = group;
}

/* The pair-state records (already in host order) into the devices' mirror slots. */
void take_pair_states(T_ZUB_VQL_ZELM_INFO &z, const zub_syscall_results &r, bool classic)
{
    const uint32_t stride = r.bytes_per_record;
    if (stride < (classic ? kClassicExtent : kPairExtent) || r.ext_data_buffer == nullptr)
        return;
    const uint64_t n = std::min<uint64_t>(r.number_of_records, r.ext_data_buffer_size / stride);
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned char *rec = r.ext_data_buffer + i * stride;
        const uint32_t local = classic ? host16(rec) : host32(rec);
        for (int k = 0; k < z.vql_device_count; ++k) {
            T_ZUB_VQL_DEVICE &dv = z.vql_devices[k];
            if (static_cast<uint32_t>(dv.dev) != local)
                continue;
            if (classic) {
                for (int m = 0; m < 4; ++m) {
                    const unsigned char *slot = rec + 16 + 8 * m;
                    if (slot[7] == kValid)
                        set_mirror(dv.mirrors[m], rec[4 + m], host16(slot), slot[2]);
                }
            } else {
                for (int s = 0; s < 2; ++s) {
                    const unsigned char *slot = rec + 24 + 12 * s;
                    const int mirror = slot[8];
                    if (slot[11] != kValid || mirror < 1 || mirror > 4)
                        continue;
                    set_mirror(dv.mirrors[mirror - 1], rec[14 + mirror - 1], host32(slot), slot[9]);
                }
            }
        }
    }
}

/* One array's step through its open gatekeeper, traced under its own name. */
Next one_zelm(T_ZUB_VQL_ZELM_INFO &z, T_ZUB_DEVICE *dev)
{
    zub::Frame f("ZUB_GetVQLInfoOneZelm", __FILE__, __LINE__);
    if (f.disabled()) {
        f.leave(ZUB_FUNCTION_DISABLED);
        return Next::Array;
    }
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "######## Getting VQL info for Zelm SN# <%s>", z.zelid);

    zub_syscall_parms p;
    /* Remote-array table. */
    {
        Reply rp;
        if (rp.r == nullptr) {
            f.leave(ZUB_CALLOC_FAILURE);
            return Next::Device;
        }
        prepare(&p, z);
        uint16_t area[4] = {1, 0, 0, 0};
        const int rc = PSCsysvqltb(dev, &p, area, rp.r);
        if (rc < 0) {
            f.leave(rc);
            return rc == -32 ? Next::Array : Next::Device;
        }
        const uint32_t n = std::min<uint32_t>(rp.r->number_of_records, sizeof rp.r->data / kRemoteRecord);
        if (n > 0) {
            z.remote_zelms = alloc_zeroed<T_ZUB_VQL_REMOTE_ZELM>(n);
            if (z.remote_zelms == nullptr) {
                f.leave(ZUB_CALLOC_FAILURE);
                return Next::Device;
            }
            for (uint32_t k = 0; k < n; ++k) {
                const unsigned char *rec = rp.r->data + k * kRemoteRecord;
                if (rec[31] != kValid)
                    continue;
                T_ZUB_VQL_REMOTE_ZELM &rz = z.remote_zelms[z.remote_zelm_count++];
                std::memcpy(rz.remote_zelid, rec, 12);
                rz.remote_index = static_cast<int32_t>(k);
                rz.microcode_version = host16(rec + 16);
            }
        }
    }
    /* Group table. */
    {
        Reply rp;
        if (rp.r == nullptr) {
            f.leave(ZUB_CALLOC_FAILURE);
            return Next::Array;
        }
        prepare(&p, z);
        p.sys_f6_sub_format = 1;
        uint16_t area[4] = {2, 0, 0, 0};
        const int rc = PSCsysvqltb(dev, &p, area, rp.r);
        if (rc < 0) {
            f.leave(rc);
            return Next::Array;
        }
        const uint32_t n = std::min<uint32_t>(rp.r->number_of_records, sizeof rp.r->data / kGroupRecord);
        for (uint32_t k = 0; k < n; ++k) {
            const unsigned char *rec = rp.r->data + k * kGroupRecord;
            if (rec[7] != kValid)
                continue;
            for (int e = 0; e < z.remote_zelm_count; ++e) {
                T_ZUB_VQL_REMOTE_ZELM &rz = z.remote_zelms[e];
                if (rz.remote_index == rec[0] && rz.vql_group_count < ZUB_VQL_MAX_GROUPS)
                    rz.vql_groups[rz.vql_group_count++] = static_cast<unsigned char>(k);
            }
        }
    }
    /* Device pair states. */
    if (z.vql_device_count > 0) {
        uint32_t max_dev = 0;
        for (int k = 0; k < z.vql_device_count; ++k)
            max_dev = std::max(max_dev, static_cast<uint32_t>(z.vql_devices[k].dev));
        Reply rp;
        /* 64-bit: a device number read unsigned must not wrap the size;
         * the allocator refuses anything beyond its limit. */
        const uint64_t size = (static_cast<uint64_t>(max_dev) + 10) * kDeviceRecordRoom;
        if (rp.r == nullptr || size > 0xFFFFFFFFu ||
            (rp.ext = static_cast<unsigned char *>(
                 qemMallocF(size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__))) == nullptr) {
            f.leave(ZUB_CALLOC_FAILURE);
            return Next::Array;
        }
        prepare(&p, z);
        rp.r->ext_data_buffer = rp.ext;
        rp.r->ext_data_buffer_size = static_cast<uint32_t>(size);
        p.use_ext_data_buff_f = 1;
        p.sys_f6_sub_command = 1;
        p.entry_count = max_dev + 1;
        const bool classic = dev->ucode_level < kPairQueryLevel;
        const int rc = classic ? PSCrdvqlstt(dev, nullptr, &p, rp.r, 0) : PSCvqlstatetbl_9250_01(dev, &p, rp.r, 0);
        if (rc < 0) {
            f.leave(rc);
            return Next::Array;
        }
        take_pair_states(z, *rp.r, classic);
    }
    z.microcode_version = static_cast<uint16_t>(dev->ucode_level & 0xFFFF);
    z.microcode_date = dev->ucode_date;
    qemStrncpy_cf(z.gatekeeper, sizeof z.gatekeeper, dev->dev_name, sizeof dev->dev_name, __FILE__, __LINE__, 0);
    f.leave(0);
    return Next::Array;
}

/* Steps 1 to 7: entries, counts and device numbers. */
int summarise(T_ZUB_ARRAY_LIST *list, T_ZUB_VQL_INFO *info)
{
    const int count = list->records != nullptr ? list->count : 0;
    int distinct = 0;
    if (count >= 2) {
        const int rc = eXZUB_qsort(list->records, static_cast<size_t>(count), sizeof(void *),
                                   ZUB_GetVQLInfoCompareZelms, 0);
        if (rc != 0)
            return rc == ZUB_CALLOC_FAILURE ? ZUB_CALLOC_FAILURE : ZUB_GENERIC_FAILURE;
        char last[kSerialLen] = {};
        for (int i = 0; i < count; ++i) {
            const T_ZUB_DEVICE *d = at(list, i);
            if (d == nullptr || !d->is_QRV_device || same_serial(d->zelm_serial_, last))
                continue;
            std::memcpy(last, d->zelm_serial_, kSerialLen);
            ++distinct;
        }
    }
    if (distinct == 0)
        distinct = 1;
    info->zelms = alloc_zeroed<T_ZUB_VQL_ZELM_INFO>(static_cast<size_t>(distinct));
    if (info->zelms == nullptr)
        return ZUB_CALLOC_FAILURE;

    Identity raw, mashed, id;
    ZUB_sys_unique_host_id(raw.id, 0, 0);
    ZUB_mash1(raw.id, mashed.id, 12);
    ZUB_mash3(mashed.id, id.id, 12);

    for (int i = 0; i < count; ++i) {
        const T_ZUB_DEVICE *d = at(list, i);
        if (d == nullptr || !d->is_QRV_device)
            continue;
        T_ZUB_VQL_ZELM_INFO *z = nullptr;
        for (int e = 0; e < info->zelm_count && z == nullptr; ++e)
            if (same_serial(info->zelms[e].zelid, d->zelm_serial_))
                z = &info->zelms[e];
        if (z == nullptr) {
            if (info->zelm_count >= distinct || info->zelm_count >= ZUB_VQL_MAX_ZELMS)
                continue;
            z = &info->zelms[info->zelm_count++];
            std::memcpy(z->zelid, d->zelm_serial_, kSerialLen);
            z->zelid[kSerialLen - 1] = '\0';
        }
        ++z->mapped_device_count;
        if (vql_flag(d))
            ++z->mapped_vql_device_count;
    }

    for (int e = 0; e < info->zelm_count; ++e) {
        T_ZUB_VQL_ZELM_INFO &z = info->zelms[e];
        std::memcpy(z.access_id, id.id, sizeof z.access_id);
        if (z.mapped_vql_device_count == 0)
            continue;
        z.vql_devices = alloc_zeroed<T_ZUB_VQL_DEVICE>(static_cast<size_t>(z.mapped_vql_device_count) + 10);
        if (z.vql_devices == nullptr)
            return ZUB_CALLOC_FAILURE;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const T_ZUB_DEVICE *d = at(list, i);
            if (d == nullptr || !vql_flag(d) || !same_serial(d->zelm_serial_, z.zelid))
                continue;
            bool seen = false;
            for (int k = 0; k < n && !seen; ++k)
                seen = z.vql_devices[k].dev == d->zelm_dev_num;
            if (seen)
                continue;
            if (n >= z.mapped_vql_device_count)
                return ZUB_GENERIC_FAILURE;
            z.vql_devices[n++].dev = d->zelm_dev_num;
        }
        z.vql_device_count = n;
    }
    return 0;
}

/* Step 8: one gatekeeper per array. A candidate whose semaphore is busy or
 * cannot be taken, or that does not open, is passed over; the walk goes on
 * with the array's other devices and then with the other arrays. */
void read_arrays(T_ZUB_ARRAY_LIST *list, T_ZUB_VQL_INFO *info)
{
    const int count = list->records != nullptr ? list->count : 0;
    for (int e = 0; e < info->zelm_count; ++e) {
        T_ZUB_VQL_ZELM_INFO &z = info->zelms[e];
        for (int i = 0; i < count; ++i) {
            T_ZUB_DEVICE *d = at(list, i);
            if (d == nullptr || !usable_gatekeeper(d, z.zelid))
                continue;
            /* Only 0 means this process holds the semaphore now. */
            if (zelmAquireDeviceLockX(d, ZUB_GKLOCK_NOWAIT) != 0)
                continue;
            if (ZUB_open_device(d, nullptr) != 0) {
                zelmReleaseDeviceLockX(d, ZUB_GKLOCK_NOWAIT);
                continue;
            }
            const Next next = one_zelm(z, d);
            ZUB_close_device(d, nullptr);
            zelmReleaseDeviceLockX(d, ZUB_GKLOCK_NOWAIT);
            if (next == Next::Array)
                break;
        }
    }
}

} // namespace

extern "C" {

int ZUB_GetVQLInfoCompareZelms(const void *a, const void *b)
{
    const auto *x = *static_cast<const T_ZUB_DEVICE *const *>(a);
    const auto *y = *static_cast<const T_ZUB_DEVICE *const *>(b);
    if (x == nullptr || y == nullptr)
        return (x == nullptr) - (y == nullptr);
    const int s = std::strncmp(x->zelm_serial_, y->zelm_serial_, kSerialLen);
    if (s != 0)
        return s;
    if (inq(x) != nullptr && inq(y) != nullptr && is_bcv(x) != is_bcv(y))
        return is_bcv(x) ? -1 : 1;
    const auto cx = static_cast<uint32_t>(x->capacity_kb), cy = static_cast<uint32_t>(y->capacity_kb);
    return cx > cy ? -1 : cx < cy ? 1 : 0;
}

int ZUB_GetVQLInfo(T_ZUB_ARRAY_LIST *list, T_ZUB_VQL_INFO **info)
{
    ZUB_FRAME("ZUB_GetVQLInfo");
    if (list == nullptr || info == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *info = alloc_zeroed<T_ZUB_VQL_INFO>(1);
    if (*info == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    const int rc = summarise(list, *info);
    if (rc != 0)
        ZUB_LEAVE(rc);
    read_arrays(list, *info);
    ZUB_LEAVE(0);
}

int ZUB_FreeVQLInfo(T_ZUB_VQL_INFO **info)
{
    ZUB_FRAME("ZUB_FreeVQLInfo");
    if (info == nullptr)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    T_ZUB_VQL_INFO *v = *info;
    *info = nullptr;
    if (v == nullptr)
        ZUB_LEAVE(kNoSummary);
    if (v->zelms != nullptr) {
        for (int e = 0; e < v->zelm_count; ++e) {
            release(v->zelms[e].vql_devices);
            release(v->zelms[e].remote_zelms);
        }
        release(v->zelms);
    }
    release(v);
    ZUB_LEAVE(0);
}

} // extern "C"
