// zubdevlist.cpp - building and destroying the device list.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_thrd.h"
#include "zub/zub_devlist.h"
#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zub/zub_session.h"
#include "zub/zub_vendor.h"
#include "zub_internal.h"
#include "zubdevlist_internal.h"

namespace zub {
namespace devlist {
int g_pool_job_ms = ZUB_DEV_POOL_JOB_MS;
} // namespace devlist
} // namespace zub

namespace {

using zub::devlist::PathEntry;
using zub::devlist::PseudoDevice;
using zub::devlist::Source;

// READ BUFFER mode 0x03: the buffer descriptor (4 bytes), harmless on every device.
constexpr int kGkTestMode = 0x03;
constexpr uint32_t kGkTestLen = 4;
constexpr unsigned char kPageFormat = 0x03;
constexpr unsigned char kPageGeometry = 0x04;

struct BuildContext {
    t_zub_open_options open{};
    bool open_devices = true;
    bool gk_test = false;     // multipath I/O is on
    bool geometry = false;
    uint64_t broker = 0;
};

bool wants_pool(const t_zub_devicelist_options *o) { return o->use_dev_pool != 0; }

T_ZUB_DEVICE *new_device(const std::string &path, uint64_t broker)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (d == nullptr)
        return nullptr;
    std::memcpy(d->dev_name, path.data(), path.size() < ZUB_DEV_NAME_LEN ? path.size() : ZUB_DEV_NAME_LEN - 1);
    d->fid = -1;
    d->broker_context = broker;
    return d;
}

// One MODE SENSE(6) page with block descriptors disabled; the page's bytes or nullptr.
const unsigned char *mode_page(T_ZUB_DEVICE *dev, unsigned char code, unsigned char *buf, size_t cap)
{
    std::memset(buf, 0, cap);
    unsigned char cdb[ZUB_CDB6_LEN] = {ZUB_SCSI_MODE_SENSE6, 0x08, code, 0, static_cast<unsigned char>(cap), 0};
    T_CDB_ERROR err;
    if (TxCDB(cdb, ZUB_DIR_FROM_DEVICE, &err, nullptr, buf, dev, nullptr, 0) < 0)
        return nullptr;
    size_t got = err.bytes_transferred < cap ? err.bytes_transferred : cap;
    size_t at = 4 + buf[3]; // header, then any block descriptors
    if (at + 12 > got || (buf[at] & 0x3F) != code)
        return nullptr;
    return buf + at;
}

void read_geometry(T_ZUB_DEVICE *dev)
{
    unsigned char buf[64];
    if (const unsigned char *p = mode_page(dev, kPageGeometry, buf, sizeof buf)) {
        dev->cylinders = static_cast<int32_t>(get_be24(p + 2));
        dev->heads = p[5];
    }
    if (const unsigned char *p = mode_page(dev, kPageFormat, buf, sizeof buf))
        dev->sectors_per_track = get_be16(p + 10);
}

// Open, inquire, decode, test and close one device.
int build_one(T_ZUB_DEVICE *dev, const BuildContext &c)
{
    if (!c.open_devices)
        return 0;
    t_zub_open_options o = c.open;
    if (ZUB_open_device(dev, &o) < 0 || dev->isOpen != 1) {
        dev->open_failed = 1;
        return 0;
    }
    if (c.gk_test && dev->is_QRV_device) {
        unsigned char desc[kGkTestLen] = {};
        T_CDB_ERROR err{};
        // A device that refuses buffer commands cannot carry array commands:
        // marked, so that nothing sends it one again.
        if (ZUB_scsi_read_buffer(dev, kGkTestMode, 0, 0, desc, kGkTestLen, &err) != 0 &&
            (err.status & T_CDB_CHECK_CONDITION) != 0 && err.sense_valid != 0 &&
            err.sense_key == ZUB_SK_ILLEGAL_REQUEST)
            dev->not_gatekeeper = 1;
    }
    if (c.geometry)
        read_geometry(dev);
    (void)ZUB_close_device(dev, &o);
    return 0;
}

// The pooled devices' jobs, in one block that the build and each job given up
// past its time hold: such a job finishes on its own, frees its record and
// lets go of the block.
struct JobBlock;
struct PoolJob {
    T_ZUB_DEVICE *dev;
    JobBlock *block;
};
struct JobBlock {
    std::atomic<size_t> refs{1};
    BuildContext ctx;
    std::vector<PoolJob> jobs;
};

void drop_block(JobBlock *b)
{
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete b;
}

int pool_job(void *arg)
{
    auto *j = static_cast<PoolJob *>(arg);
    return build_one(j->dev, j->block->ctx);
}

int release_job(void *arg)
{
    auto *j = static_cast<PoolJob *>(arg);
    ZUB_free_device(j->dev);
    drop_block(j->block);
    return 0;
}

void dot(bool on)
{
    if (on) {
        std::fputc('.', stderr);
        std::fflush(stderr);
    }
}

// The devices built through the pool as their records are made: the jobs go
// out in lots while the caller makes the rest, so the workers are awake and
// busy by the time the last record exists. Each job has its time from its own
// start; a device whose job outlives it is given up and keeps only its path.
class PooledBuild {
public:
    PooledBuild() = default;
    PooledBuild(const PooledBuild &) = delete;
    PooledBuild &operator=(const PooledBuild &) = delete;
    ~PooledBuild()
    {
        if (pool_ != nullptr)
            qemThrdPoolDestroy(&pool_);
        if (block_ != nullptr)
            drop_block(block_);
    }

    // Room for up to most devices; false when the pool cannot be had (the
    // devices are then built here, one after another).
    bool start(size_t most, const BuildContext &c)
    {
        if (qemThrdPoolCreate(ZUB_DEV_POOL_NAME, ZUB_DEV_POOL_THREADS, 0, &pool_) != 0)
            return false;
        block_ = new (std::nothrow) JobBlock;
        if (block_ == nullptr)
            return false;
        block_->ctx = c;
        try {
            // Sized once: each queued job points into jobs.
            block_->jobs.resize(most);
            handles_.resize(most, nullptr);
            names_.resize(most);
            args_.resize(most);
            devs_.reserve(most);
        } catch (...) {
            return false;
        }
        return true;
    }

    void add(T_ZUB_DEVICE *d)
    {
        const size_t i = devs_.size();
        devs_.push_back(d); // reserved
        block_->jobs[i] = PoolJob{d, block_};
        names_[i] = d->dev_name;
        args_[i] = &block_->jobs[i];
        if (devs_.size() - queued_ >= k_lot)
            queue_rest();
    }

    // Waits for every device; devs becomes the list, a given-up device a
    // fresh record with only its path. False when fewer than two devices came
    // and none was queued: the caller builds them.
    bool finish(std::vector<T_ZUB_DEVICE *> &devs, bool dots)
    {
        if (queued_ == 0 && devs_.size() < 2) {
            devs.swap(devs_);
            return false;
        }
        queue_rest();
        const BuildContext &c = block_->ctx;
        // Collected in chunks, one wait each: the dots keep pace, the waiter
        // does not wake per device. Without dots one wait takes them all.
        const size_t chunk = dots ? 64 : devs_.size();
        for (size_t i = 0; i < devs_.size();) {
            const int n = static_cast<int>(std::min(chunk, devs_.size() - i));
            int done = 0;
            const int rc =
                qemThrdPoolWaitJobsRun(pool_, &handles_[i], n, zub::devlist::g_pool_job_ms, nullptr, &done);
            for (int k = 0; k < done; ++k)
                dot(dots);
            i += static_cast<size_t>(done);
            if (rc == 0)
                continue;
            if (handles_[i] == nullptr) {
                (void)build_one(devs_[i], c); // the pool refused the job: do it here
            } else {
                zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s took longer than %d ms", devs_[i]->dev_name,
                            zub::devlist::g_pool_job_ms);
                // From here the job owns the record it may still be writing; the list gets a fresh one.
                T_ZUB_DEVICE *fresh = new_device(devs_[i]->dev_name, devs_[i]->broker_context);
                block_->refs.fetch_add(1, std::memory_order_relaxed);
                (void)qemThrdPoolAbandonJob(pool_, handles_[i], release_job);
                devs_[i] = fresh;
                if (fresh != nullptr)
                    fresh->open_failed = 1;
            }
            dot(dots);
            ++i;
        }
        qemThrdPoolDestroy(&pool_);
        devs_.erase(std::remove(devs_.begin(), devs_.end(), nullptr), devs_.end());
        devs.swap(devs_);
        return true;
    }

private:
    // Records made before the first lot goes out: enough to wake a worker for.
    static constexpr size_t k_lot = 16;

    // The devices not yet queued, as one lot. A lot the pool refuses keeps
    // null handles: the wait builds those devices here.
    void queue_rest()
    {
        const size_t n = devs_.size() - queued_;
        if (n == 0)
            return;
        if (qemThrdPoolAddJobs(pool_, &names_[queued_], pool_job, &args_[queued_], static_cast<int>(n),
                               &handles_[queued_]) != 0)
            std::fill(handles_.begin() + static_cast<std::ptrdiff_t>(queued_),
                      handles_.begin() + static_cast<std::ptrdiff_t>(queued_ + n), nullptr);
        queued_ += n;
    }

    QEM_THRD_POOL *pool_ = nullptr;
    JobBlock *block_ = nullptr;
    std::vector<T_ZUB_DEVICE *> devs_;
    std::vector<QEM_THRD_JOB *> handles_;
    std::vector<const char *> names_;
    std::vector<void *> args_;
    size_t queued_ = 0;
};

// Which paths came earlier in the list already: sorted by path, then by
// place, every entry after the first of a run of equal paths. Nothing is
// allocated per path.
std::vector<bool> repeated_paths(const std::vector<PathEntry> &paths)
{
    std::vector<uint32_t> order(paths.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&paths](uint32_t a, uint32_t b) {
        const int c = paths[a].path.compare(paths[b].path);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<bool> repeated(paths.size(), false);
    for (size_t k = 1; k < order.size(); ++k)
        if (paths[order[k]].path == paths[order[k - 1]].path)
            repeated[order[k]] = true;
    return repeated;
}

void release_all(std::vector<T_ZUB_DEVICE *> &devs)
{
    for (T_ZUB_DEVICE *d : devs)
        ZUB_free_device(d);
    devs.clear();
}

void zero_header(T_ZUB_ARRAY_LIST *list)
{
    list->records = nullptr;
    list->count = 0;
    list->rsv_12 = 0;
    list->rsv_16[0] = list->rsv_16[1] = nullptr;
}

int create_list(T_ZUB_ARRAY_LIST *list, const t_zub_devicelist_options *o, uint64_t broker, bool narrow)
{
    // Paths, each once, in source order.
    std::vector<PathEntry> paths;
    std::vector<PseudoDevice> pseudo;
    const bool any = o->query_scan_dir || o->query_glim_mark || o->query_os_db;
    if (!any || o->query_scan_dir)
        zub::devlist::scan_directories(paths);
    if (!any || o->query_glim_mark) {
        zub::devlist::glim_pseudo_devices(pseudo);
        for (const PseudoDevice &p : pseudo)
            if (p.pseudo.size() < ZUB_DEV_NAME_LEN)
                paths.push_back({p.pseudo, Source::Pseudo});
    }
    if (o->query_os_db)
        zub::devlist::scan_os_database(paths);

    BuildContext c;
    c.open.skip_inquiry = o->skip_inq;
    c.open.skip_readcap = o->skip_read;
    c.open.get_extdata = 1;
    c.open.read_dovanti = o->dovanti;
    c.open.get_dev_ident = o->dev_ident_type;
    c.open.use_backend_inquiry_data = o->use_backend_inquiry_data;
    c.open.get_spoofed_inquiry_data = o->get_spoofed_inquiry_data;
    c.open_devices = !o->query_only && !o->dont_open;
    T_ZUB_SESSION *s = get_zub_session(0);
    c.gk_test = s != nullptr && s->multipath_io == 1;
    c.geometry = o->gather_geometry != 0;
    c.broker = broker;
    const bool dots = o->printf_dots_f != 0;

    size_t most = paths.size();
    if (o->max_devices > 0 && static_cast<size_t>(o->max_devices) < most)
        most = static_cast<size_t>(o->max_devices);
    PooledBuild pooled;
    const bool pool = wants_pool(o) && c.open_devices && most > 1 && pooled.start(most, c);
    std::vector<T_ZUB_DEVICE *> devs;
    const std::vector<bool> repeated = repeated_paths(paths);
    size_t made = 0;
    for (size_t at = 0; at < paths.size(); ++at) {
        const PathEntry &e = paths[at];
        if (made == most) // max_devices, or every path
            break;
        if (repeated[at])
            continue;
        T_ZUB_DEVICE *d = new_device(e.path, broker);
        if (d == nullptr) {
            if (pool)
                (void)pooled.finish(devs, false); // the queued jobs hold their records
            release_all(devs);
            return ZUB_CALLOC_FAILURE;
        }
        ++made;
        if (pool)
            pooled.add(d);
        else
            devs.push_back(d);
    }

    if (!pool || !pooled.finish(devs, dots))
        for (T_ZUB_DEVICE *d : devs) {
            build_one(d, c);
            dot(dots);
        }
    if (dots && !devs.empty())
        std::fputc('\n', stderr);

    zub::devlist::relate(devs, pseudo, c.gk_test);
    for (T_ZUB_DEVICE *d : devs) {
        zub::devlist::set_btl(d);
        if (o->dev_ident_type != 0) {
            std::string text = zub::devlist::identifier_text(d, o->dev_ident_type, pseudo);
            if (!text.empty()) {
                d->identifier = static_cast<char *>(
                    qemMallocF(text.size() + 1, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
                if (d->identifier != nullptr)
                    std::memcpy(d->identifier, text.c_str(), text.size() + 1);
            }
        }
    }
    if (narrow) {
        std::vector<T_ZUB_DEVICE *> kept;
        for (T_ZUB_DEVICE *d : devs) {
            if (d->is_QRV_device)
                kept.push_back(d);
            else
                ZUB_free_device(d);
        }
        devs.swap(kept);
    }
    zub::devlist::sort_devices(devs, o->sort);

    if (devs.empty())
        return 0;
    auto **array = static_cast<void **>(
        qemMallocF(devs.size() * sizeof(void *), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (array == nullptr) {
        release_all(devs);
        return ZUB_CALLOC_FAILURE;
    }
    for (size_t i = 0; i < devs.size(); ++i)
        array[i] = devs[i];
    list->records = array;
    list->count = static_cast<int32_t>(devs.size());
    return 0;
}

int destroy_list(T_ZUB_ARRAY_LIST *list)
{
    if (list->records == nullptr) {
        zero_header(list);
        return ZUB_GENERIC_FAILURE;
    }
    for (int32_t i = 0; i < list->count; ++i)
        if (list->records[i] != nullptr)
            ZUB_free_device(static_cast<T_ZUB_DEVICE *>(list->records[i]));
    qemFreeF(list->records, __FILE__, __LINE__);
    zero_header(list);
    return 0;
}

} // namespace

extern "C" {

int ZUB_CreateDeviceList(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *options)
{
    return zub::framed("ZUB_CreateDeviceList", __FILE__, __LINE__, [&]() -> int {
        if (list == nullptr || options == nullptr)
            return ZUB_NULL_PARMS;
        zero_header(list);
        return create_list(list, options, 0, false);
    });
}

int eXZUB_CreateDeviceList(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *options, uint64_t broker_context)
{
    return zub::framed("eXZUB_CreateDeviceList", __FILE__, __LINE__, [&]() -> int {
        if (list == nullptr || options == nullptr)
            return ZUB_NULL_PARMS;
        zero_header(list);
        return create_list(list, options, broker_context, options->qrv_devices_only != 0);
    });
}

int ZUB_DestroyDeviceList(T_ZUB_ARRAY_LIST *list, void *broker_context)
{
    (void)broker_context;
    ZUB_FRAME("ZUB_DestroyDeviceList");
    if (list == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(destroy_list(list));
}

int eXZUB_DestroyDeviceList(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *options, uint64_t broker_context)
{
    (void)options;
    (void)broker_context;
    ZUB_FRAME("eXZUB_DestroyDeviceList");
    if (list == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(destroy_list(list));
}

int eXGetDriveInquiryData(void *buffer, int *count, t_zub_devicelist_options *options, uint64_t broker_context)
{
    return zub::framed("eXGetDriveInquiryData", __FILE__, __LINE__, [&]() -> int {
        if (buffer == nullptr || count == nullptr)
            return ZUB_NULL_PARMS;
        *count = 0;
        t_zub_devicelist_options none{};
        T_ZUB_ARRAY_LIST list{};
        int rc = create_list(&list, options != nullptr ? options : &none, broker_context,
                             options != nullptr && options->qrv_devices_only != 0);
        if (rc != 0)
            return rc;
        auto *out = static_cast<unsigned char *>(buffer);
        int n = 0;
        for (int32_t i = 0; i < list.count && n < ZUB_DRIVE_INQ_MAX_RECORDS; ++i, ++n) {
            unsigned char *rec = out + static_cast<size_t>(n) * ZUB_DRIVE_INQ_RECORD_LEN;
            std::memset(rec, 0, ZUB_DRIVE_INQ_RECORD_LEN);
            const T_ZUB_DEVICE *d = static_cast<const T_ZUB_DEVICE *>(list.records[i]);
            std::memcpy(rec, d->dev_name, strnlen(d->dev_name, ZUB_DEV_NAME_LEN - 1));
        }
        *count = n;
        if (list.records != nullptr)
            destroy_list(&list);
        return 0;
    });
}

} // extern "C"
