// zubcache.cpp - cache-hinted reads and writes and the cache controls of
// a block range (see zub_cache.h).
#include "zub/zub_cache.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubdata_geom.h"

namespace {

constexpr uint8_t kPermaRefusedStatus = 7;

struct Form {
    bool write;
    unsigned char byte1;
    unsigned char control;
    bool only10;        // the minimal-cache calls
};

constexpr Form kRead{false, 0x00, 0x00, false}, kReadSeqNoCut{false, 0x00, 0x80, false},
    kReadSeqWithCut{false, 0x10, 0x80, false}, kReadMinCache{false, 0x10, 0x00, true}, kWrite{true, 0x00, 0x00, false},
    kWriteFast{true, 0x00, 0x40, false}, kWriteMinCache{true, 0x10, 0x00, true};

void put_be(unsigned char *p, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = static_cast<unsigned char>(v);
}

void lock_warning()
{
    char text[256];
    std::snprintf(text, sizeof text, "ZUB WARNING - Acquire lock for 3B3C failed");
    zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "%s", text);
}

int io(const Form &f, T_ZUB_DEVICE *dev, uint64_t lba, uint32_t count, void *buf, T_ZUB_CACHE_IO_ERROR *err)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    const bool form16 = !f.only10 && (dev->ucode_level & 0xFF) > 0x68;
    const char *cmd = f.write ? "WRITE" : "READ";
    if (!form16) {
        if (lba > 0xFFFFFFFFu) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "%s(16) not supported on < '69 and lba too big for %s(10)", cmd, cmd);
            return ZUB_BAD_PARMS;
        }
        // The minimal-cache calls are checked too: a cut count would move nothing and succeed.
        if (count > 0xFFFFu) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "%s(16) not supported on < '69 and lbc too big for %s(10)", cmd, cmd);
            return ZUB_BAD_PARMS;
        }
    }
    unsigned char cdb[16] = {};
    cdb[1] = f.byte1;
    if (form16) {
        cdb[0] = f.write ? 0x8A : 0x88;
        put_be(&cdb[2], lba, 8);
        put_be(&cdb[10], count, 4);
        cdb[15] = f.control;
    } else {
        cdb[0] = f.write ? 0x2A : 0x28;
        put_be(&cdb[2], lba, 4);
        put_be(&cdb[7], count, 2);
        cdb[9] = f.control;
    }
    const bool held = zubReadLock(&dev->cmd_pair_lock, dev->broker_context) == 0;
    if (!held)
        lock_warning();
    T_CDB_ERROR e;
    std::memset(&e, 0, sizeof e);
    T_ZUB_CDB_SETTINGS settings{};
    const int rc = TxCDB(cdb, f.write ? ZUB_DIR_TO_DEVICE : ZUB_DIR_FROM_DEVICE, &e, &settings, buf, dev, nullptr, 0);
    if (held && zubReadUnlock(dev->cmd_pair_lock, dev->broker_context) != 0)
        lock_warning();
    if (rc < 0) {
        if (err != nullptr) {
            std::memset(err, 0, sizeof *err);
            err->result = ZUBC_RC_IO_FAILED;
            err->cdb_error = e;
        }
        return ZUBC_RC_IO_FAILED;
    }
    return rc;
}

// Cylinder and head (BE16 each) of the range's first block at `at`, of the
// block after it at `at` + 4.
bool put_range(unsigned char *block, size_t at, const T_ZUB_DEVICE *dev, uint64_t lba, uint64_t count)
{
    const int lt = zub::data::large_track(dev) ? 1 : 0;
    T_ZUB_CCHH first{}, end{};
    if (eXzubLBA2CCHH(lba, &first, dev->broker_context, lt) != 0 ||
        eXzubLBA2CCHH(lba + count, &end, dev->broker_context, lt) != 0)
        return false;
    put_be(&block[at], first.cylinder, 2);
    put_be(&block[at + 2], first.head, 2);
    put_be(&block[at + 4], end.cylinder, 2);
    put_be(&block[at + 6], end.head, 2);
    return true;
}

} // namespace

extern "C" {

#define ZUBC_IO(fn, form, lbatype)                                                                                \
    int fn(T_ZUB_DEVICE *dev, void *unused, lbatype lba, uint32_t count, void *buf, T_ZUB_CACHE_IO_ERROR *err)    \
    {                                                                                                             \
        ZUB_FRAME(#fn);                                                                                           \
        (void)unused;                                                                                             \
        ZUB_LEAVE(io(form, dev, lba, count, buf, err));                                                           \
    }

ZUBC_IO(zubcRead, kRead, uint64_t)
ZUBC_IO(zubcReadSeqNoCut, kReadSeqNoCut, uint64_t)
ZUBC_IO(zubcReadSeqWithCut, kReadSeqWithCut, uint64_t)
ZUBC_IO(zubcWrite, kWrite, uint64_t)
ZUBC_IO(zubcWriteFast, kWriteFast, uint64_t)
ZUBC_IO(zubcReadMinCache, kReadMinCache, uint32_t)
ZUBC_IO(zubcWriteMinCache, kWriteMinCache, uint32_t)

int zubcPermaCacheOp(T_ZUB_DEVICE *dev, void *path, int op, uint64_t lba, uint64_t count, T_ZUB_CACHE_IO_ERROR *err,
                     zub_syscall_parms *p)
{
    ZUB_FRAME("zubcPermaCacheOp");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char block[16] = {};
    block[0] = static_cast<unsigned char>(op);
    if (!put_range(block, 2, dev, lba, count))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    unsigned char status = 0;
    int rc = ASCqrvperma(dev, path, p, block, &status, 0);
    if (rc >= 0 || err == nullptr)
        ZUB_LEAVE(rc);
    std::memset(err, 0, sizeof *err);
    err->result = rc;
    err->status = status;
    if (rc != ZUB_SYSCALL_ARRAY_STATUS || status == 0)
        ZUB_LEAVE(rc);
    if (status == kPermaRefusedStatus) {
        rc = ZUBC_RC_PERMA_REFUSED;
        err->result = rc;
    }
    if (p != nullptr) {
        // The caller's request is reused for the query (kept that way).
        unsigned char id[sizeof p->access_id];
        std::memcpy(id, p->access_id, sizeof id);
        const uint32_t tag = p->access_tag;
        std::memset(p, 0, sizeof *p);
        std::memcpy(p->access_id, id, sizeof id);
        p->access_tag = tag;
    }
    auto *reply = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (reply != nullptr) {
        if (PSCpcacinfo(dev, path, p, reply, 0) == 0) {
            err->pinning_info_present = 1;
            std::memcpy(err->pinning_info, reply->data, sizeof err->pinning_info);
        }
        qemFreeF(reply, __FILE__, __LINE__);
    }
    ZUB_LEAVE(rc);
}

int zubcPermaCacheLock(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, T_ZUB_CACHE_IO_ERROR *err,
                       zub_syscall_parms *p)
{
    ZUB_FRAME("zubcPermaCacheLock");
    ZUB_LEAVE(zubcPermaCacheOp(dev, path, 0, lba, count, err, p));
}

int zubcPermaCacheUnlock(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, T_ZUB_CACHE_IO_ERROR *err,
                         zub_syscall_parms *p)
{
    ZUB_FRAME("zubcPermaCacheUnlock");
    ZUB_LEAVE(zubcPermaCacheOp(dev, path, 1, lba, count, err, p));
}

namespace {

int prefetch(T_ZUB_DEVICE *dev, void *path, uint16_t devnum, uint64_t lba, uint64_t count, zub_syscall_parms *p)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    if (dev->inquiry_status != 1 || dev->inquiry_data == nullptr)
        return ZUBC_RC_NO_INQUIRY;
    if (std::memcmp(dev->inquiry_data->data + 8, "QRV", 3) != 0)
        return ZUBC_RC_NOT_QRV;
    unsigned char block[16] = {};
    put_be(&block[2], devnum, 2);
    if (!put_range(block, 4, dev, lba, count))
        return ZUB_BAD_PARMS;
    unsigned char status = 0;
    return ASCqrvprfch(dev, path, p, block, &status, 0);
}

} // namespace

int zubcPrefetchOnly(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, void *unused,
                     zub_syscall_parms *p)
{
    ZUB_FRAME("zubcPrefetchOnly");
    (void)unused;
    ZUB_LEAVE(prefetch(dev, path, dev != nullptr ? static_cast<uint16_t>(dev->zelm_dev_num) : 0, lba, count, p));
}

int zubcPrefetchOnly_meta(T_ZUB_DEVICE *dev, void *path, uint16_t devnum, uint64_t lba, uint64_t count)
{
    ZUB_FRAME("zubcPrefetchOnly_meta");
    zub_syscall_parms own;
    std::memset(&own, 0, sizeof own);
    own.disable_host_dev_lock_f = 1;
    ZUB_LEAVE(prefetch(dev, path, devnum, lba, count, &own));
}

int zubcWriteFastOp(T_ZUB_DEVICE *dev, void *path, int op, uint64_t lba, uint64_t count, zub_syscall_parms *p,
                    T_ZUB_CACHE_IO_ERROR *err)
{
    ZUB_FRAME("zubcWriteFastOp");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char block[16] = {};
    block[0] = op == 16 ? 0x10 : 0x11;
    if (!put_range(block, 4, dev, lba, count))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    const int rc = ASCosfwcntl(dev, path, p, block, 0);
    if (rc < 0 && err != nullptr) {
        std::memset(err, 0, sizeof *err);
        err->result = rc;
    }
    ZUB_LEAVE(rc);
}

int zubcWriteFastCommit(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, zub_syscall_parms *p,
                        T_ZUB_CACHE_IO_ERROR *err)
{
    ZUB_FRAME("zubcWriteFastCommit");
    ZUB_LEAVE(zubcWriteFastOp(dev, path, 16, lba, count, p, err));
}

int zubcWriteFastDiscard(T_ZUB_DEVICE *dev, void *path, uint64_t lba, uint64_t count, zub_syscall_parms *p,
                         T_ZUB_CACHE_IO_ERROR *err)
{
    ZUB_FRAME("zubcWriteFastDiscard");
    ZUB_LEAVE(zubcWriteFastOp(dev, path, 17, lba, count, p, err));
}

} // extern "C"
