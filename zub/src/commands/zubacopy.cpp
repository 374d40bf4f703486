// zubacopy.cpp - device-to-device block copy through the array's internal
// copy command, piece by piece within one cylinder, with write-pending
// retries, the host fallback and the dd-like entry (see zub_acopy.h).
#include "zub/zub_acopy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_syscall.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub/zub_vendor.h"
#include "zub_internal.h"
#include "zubdata_geom.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kHeads = 15;
constexpr uint32_t kMaxPerPair = 0xFFFF;     // READ(10)/WRITE(10) length field
constexpr int kDefaultRetries = 3;

using zub::data::kLargeTrackModel;
using zub::data::large_track;

const unsigned char *inquiry(const T_ZUB_DEVICE *dev)
{
    return dev->inquiry_data != nullptr ? dev->inquiry_data->data : nullptr;
}

uint32_t piece_limit(const T_ZUB_DEVICE *dev) { return dev->zelm_model < kLargeTrackModel ? 960 : 1920; }

uint32_t blocks_per_cylinder(const T_ZUB_DEVICE *dev) { return (large_track(dev) ? 128u : 64u) * kHeads; }

bool write_pending(unsigned char status) { return status >= 0x10 && status <= 0x12; }

// Standard INQUIRY into the device record; the vendor data are decoded
// again so the model word and device number follow what arrived.
int refresh_inquiry(T_ZUB_DEVICE *dev)
{
    if (dev->inquiry_data == nullptr) {
        dev->inquiry_data = static_cast<ZEL_INQ_PAGE0 *>(
            qemMallocF(sizeof(ZEL_INQ_PAGE0), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (dev->inquiry_data == nullptr)
            return ZUB_CALLOC_FAILURE;
    }
    unsigned char *buf = dev->inquiry_data->data;
    std::memset(buf, 0, ZUB_INQUIRY_BUFFER_SIZE);
    dev->inquiry_status = 0;
    uint32_t got = 0;
    T_CDB_ERROR e;
    if (ZUB_scsi_inquiry(dev, 0, 0, buf, ZUB_INQUIRY_BUFFER_SIZE, &got, &e) < 0 || got < 36) {
        std::memset(buf, 0, ZUB_INQUIRY_BUFFER_SIZE);
        return -2;
    }
    dev->inquiry_status = 1;
    (void)ZUB_decode_vendor_data(dev, nullptr);
    return 0;
}

int ebcdic_hex_digit(unsigned char c)
{
    if (c >= 0xF0 && c <= 0xF9)
        return c - 0xF0;
    if (c >= 0xC1 && c <= 0xC6)
        return c - 0xC1 + 10;
    if (c >= 0x81 && c <= 0x86)
        return c - 0x81 + 10;
    return -1;
}

void trace_code(int code, const char *file, int line)
{
    char text[64];
    zub_perr_zub_copy(code, text);
    text[std::strcspn(text, "\n")] = '\0';
    zub::tracef(ZUB_TRACE_ERROR_SYS, file, line, "%s", text);
}

int map_status(unsigned char status)
{
    switch (status) {
    case 0x01: return ZUBC_RC_INVALID_EXTENT;
    case 0x02: return ZUBC_RC_DA_INVALID_EXTENT;
    case 0x07: return ZUBC_RC_ACTIVE_CCOPY;
    case 0x08: return ZUBC_RC_BAD_DEST_DEVICE;
    case 0x09: return ZUBC_RC_VQL_DEVICE;
    case 0x10: return ZUBC_RC_POLL_LATER;
    case 0x11: return ZUBC_RC_HA_MAX_WRITE_PENDING;
    case 0x12: return ZUBC_RC_DA_MAX_WRITE_PENDING;
    default: return ZUBC_RC_UNKOWN_ORDER17_RC;
    }
}

void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// READ(10) or WRITE(10) of count blocks (1..65535) at lba.
int rw10(T_ZUB_DEVICE *dev, bool write, uint32_t lba, uint32_t count, void *buf, T_CDB_ERROR *err)
{
    unsigned char cdb[10] = {static_cast<unsigned char>(write ? 0x2A : 0x28), 0};
    put_be32(&cdb[2], lba);
    cdb[7] = static_cast<unsigned char>(count >> 8);
    cdb[8] = static_cast<unsigned char>(count);
    T_ZUB_CDB_SETTINGS settings{};
    return TxCDB(cdb, write ? ZUB_DIR_TO_DEVICE : ZUB_DIR_FROM_DEVICE, err, &settings, buf, dev, nullptr, 0);
}

} // namespace

extern "C" {

int inq_zubcopy_allowed(const T_ZUB_COPY_PARMS *parms, T_ZUB_DEVICE *dev, uint16_t dst_dev)
{
    ZUB_FRAME("inq_zubcopy_allowed");
    (void)parms;
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const int rc = refresh_inquiry(dev);
    if (rc < 0)
        ZUB_LEAVE(rc == ZUB_CALLOC_FAILURE ? -2 : rc);
    const unsigned char *inq = inquiry(dev);
    if (std::memcmp(inq + 8, "QRV", 3) != 0)
        ZUB_LEAVE(-3);
    if ((inq[ZUBC_INQ_COPY_FLAG_BYTE] & ZUBC_INQ_COPY_FLAG) == 0)
        ZUB_LEAVE(-4);
    int own = 0;
    for (int i = 0; i < 3; ++i) {
        const int d = ebcdic_hex_digit(inq[ZUBC_INQ_DEVNUM_AT + i]);
        if (d < 0)
            ZUB_LEAVE(0); // no readable number: it cannot be the target
        own = own * 16 + d;
    }
    ZUB_LEAVE(own == dst_dev ? 1 : 0);
}

int eXzubicopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result, uint64_t ctx)
{
    ZUB_FRAME("eXzubicopy");
    if (parms == nullptr || result == nullptr || parms->src_dev == nullptr)
        ZUB_LEAVE(ZUBC_RC_NULL_PARMS);
    T_ZUB_DEVICE *dev = parms->src_dev;
    if (parms->lbc < 1 || parms->lbc > piece_limit(dev)) {
        trace_code(ZUBC_RC_INVALID_LBC, __FILE__, __LINE__);
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "invalid logical block count parm detected");
        ZUB_LEAVE(ZUBC_RC_INVALID_LBC);
    }
    auto *p = static_cast<zub_syscall_parms *>(
        qemMallocF(sizeof(zub_syscall_parms), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    std::memset(result, 0, sizeof *result);

    const int lt = large_track(dev) ? 1 : 0;
    T_ZUB_CCHH first{}, last{}, target{};
    const uint64_t end = uint64_t{parms->src_lba} + parms->lbc - 1;
    if (eXzubLBA2CCHH(parms->src_lba, &first, ctx, lt) != 0 || eXzubLBA2CCHH(end, &last, ctx, lt) != 0 ||
        eXzubLBA2CCHH(parms->dst_lba, &target, ctx, lt) != 0) {
        qemFreeF(p, __FILE__, __LINE__);
        ZUB_LEAVE(ZUBC_RC_INVALID_EXTENT);
    }
    // Host order; the builder sends the 16-bit fields big-endian.
    unsigned char block[16] = {};
    auto put16 = [&block](size_t at, uint16_t v) { std::memcpy(&block[at], &v, 2); };
    put16(0, parms->dst_zelm_dev);
    put16(2, first.cylinder);
    block[4] = first.block;
    block[5] = static_cast<unsigned char>(first.head);
    put16(6, last.cylinder);
    block[8] = last.block;
    block[9] = static_cast<unsigned char>(last.head);
    put16(10, target.cylinder);
    block[12] = target.block;
    block[13] = static_cast<unsigned char>(target.head);

    p->use_local_memory_f = 1;
    if (parms->access_parms != nullptr) {
        const auto *ap = static_cast<const zub_syscall_parms *>(parms->access_parms);
        std::memcpy(p->access_id, ap->access_id, sizeof p->access_id);
        p->access_tag = ap->access_tag;
    }
    unsigned char status = 0;
    const int rc = ASCqrvcopyc(dev, nullptr, p, block, &status, 0);
    qemFreeF(p, __FILE__, __LINE__);
    if (rc < 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "internal copy failed with result %d, status 0x%02x",
                    rc, status);
        result->rc = rc;
        result->status = status;
    }
    ZUB_LEAVE(rc);
}

int zubicopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result) { return eXzubicopy(parms, result, 0); }

int eXzubcopyHostFallback(T_ZUB_COPY_PARMS *parms, uint64_t ctx)
{
    ZUB_FRAME("eXzubcopyHostFallback");
    (void)ctx;
    if (parms == nullptr || parms->src_dev == nullptr || parms->dst_dev == nullptr)
        ZUB_LEAVE(ZUBC_RC_NULL_PARMS);
    if (parms->lbc == 0)
        ZUB_LEAVE(0);
    // One pair moves at most 65535 blocks; the buffer holds one pair.
    const uint64_t pair_blocks = std::min<uint64_t>(parms->lbc, kMaxPerPair);
    void *buf = qemMallocF(static_cast<size_t>(pair_blocks * kBlock), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__,
                           __LINE__);
    if (buf == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "fallback xfer buff calloc failed");
        ZUB_LEAVE(ZUBC_RC_FALLBACK_CALLOC_ERR);
    }
    auto *err = static_cast<T_CDB_ERROR *>(
        qemMallocF(sizeof(T_CDB_ERROR), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (err == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "fallback cdb_error calloc failed");
        qemFreeF(buf, __FILE__, __LINE__);
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    int rc = 0;
    for (uint64_t done = 0; done < parms->lbc;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(parms->lbc - done, kMaxPerPair));
        const auto src = static_cast<uint32_t>(parms->src_lba + done);
        const auto dst = static_cast<uint32_t>(parms->dst_lba + done);
        if (rw10(parms->src_dev, false, src, n, buf, err) < 0) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "fallback read failed");
            rc = ZUBC_RC_FALLBACK_IO_ERR;
            break;
        }
        rc = rw10(parms->dst_dev, true, dst, n, buf, err);
        if (rc < 0) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "fallback write failed");
            rc = ZUBC_RC_FALLBACK_IO_ERR;
            break;
        }
        done += n;
    }
    qemFreeF(err, __FILE__, __LINE__);
    qemFreeF(buf, __FILE__, __LINE__);
    ZUB_LEAVE(rc);
}

int zubcopyHostFallback(T_ZUB_COPY_PARMS *parms) { return eXzubcopyHostFallback(parms, 0); }

int eXzubcopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result, uint64_t ctx)
{
    ZUB_FRAME("eXzubcopy");
    if (parms == nullptr || result == nullptr || parms->src_dev == nullptr)
        ZUB_LEAVE(ZUBC_RC_NULL_PARMS);
    std::memset(result, 0, sizeof *result);
    const int allowed = inq_zubcopy_allowed(parms, parms->src_dev, parms->dst_zelm_dev);
    if (allowed < 0) {
        const int code = allowed - 40;
        trace_code(code, __FILE__, __LINE__);
        ZUB_LEAVE(code);
    }
    if (allowed == 1 && parms->lbc > 0) {
        const uint64_t s = parms->src_lba, d = parms->dst_lba, n = parms->lbc;
        if ((d >= s && d < s + n) || (s >= d && s < d + n)) {
            trace_code(ZUBC_RC_OVERLAPPING_EXTENTS, __FILE__, __LINE__);
            ZUB_LEAVE(ZUBC_RC_OVERLAPPING_EXTENTS);
        }
    }
    if (parms->retries == 0)
        parms->retries = kDefaultRetries;
    if (parms->lbc == 0)
        ZUB_LEAVE(allowed);

    T_ZUB_DEVICE *dev = parms->src_dev;
    const uint32_t limit = piece_limit(dev);
    const uint32_t per_cyl = blocks_per_cylinder(dev);
    T_ZUB_COPY_PARMS work = *parms;
    T_ZUB_COPY_RESULT wres{};
    uint32_t done = 0;
    int rc = 0;
    while (done < parms->lbc) {
        uint32_t piece = std::min(parms->lbc - done, limit);
        const uint32_t cyl_end = (work.src_lba / per_cyl + 1) * per_cyl; // first block of the next cylinder
        if (uint64_t{work.src_lba} + piece > cyl_end)
            piece = cyl_end - work.src_lba;
        work.lbc = piece;
        rc = eXzubicopy(&work, &wres, ctx);
        if (rc < 0 && write_pending(wres.status)) {
            zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "max write pending threshold reached...");
            for (uint32_t i = 1; i <= parms->retries; ++i) {
                ZUB_sleep(1);
                rc = eXzubicopy(&work, &wres, ctx);
                zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "internal copy retry %u ends with result %d...",
                            i, rc);
                if (rc == 0 || (rc < 0 && !write_pending(wres.status)))
                    break;
            }
            if (rc < 0 && write_pending(wres.status) && parms->allow_host_fallback != 0) {
                if (parms->dst_dev == nullptr) {
                    trace_code(ZUBC_RC_NULL_PARMS, __FILE__, __LINE__);
                    ZUB_LEAVE(ZUBC_RC_NULL_PARMS);
                }
                ZUB_LEAVE(eXzubcopyHostFallback(parms, ctx));
            }
        }
        if (rc != 0)
            break;
        work.src_lba += piece;
        work.dst_lba += piece;
        done += piece;
    }
    if (rc == 0)
        ZUB_LEAVE(0);
    *result = wres;
    result->partial = 0;
    int code = rc;
    if (rc == ZUB_SYSCALL_ARRAY_STATUS)
        code = map_status(wres.status);
    trace_code(code, __FILE__, __LINE__);
    ZUB_LEAVE(code);
}

int zubcopy(T_ZUB_COPY_PARMS *parms, T_ZUB_COPY_RESULT *result) { return eXzubcopy(parms, result, 0); }

int eXzubdd(T_ZUB_DD_PARMS *parms, uint64_t ctx)
{
    ZUB_FRAME("eXzubdd");
    if (parms == nullptr)
        ZUB_LEAVE(ZUBC_RC_NULL_PARMS);
    T_ZUB_DEVICE *src = eXopenRawDevice(parms->src_dev_name, 0, nullptr, ctx);
    if (src == nullptr)
        ZUB_LEAVE(ZUBC_SDDERR_OPEN_FAILED);
    T_ZUB_DEVICE *dst = eXopenRawDevice(parms->dst_dev_name, 0, nullptr, ctx);
    if (dst == nullptr) {
        closeRawDevice(src, parms->src_dev_name, 0);
        ZUB_LEAVE(ZUBC_SDDERR_OPEN_FAILED);
    }
    int rc;
    // Sizes are signed: a non-positive size or an overflowing product would
    // pass a plain multiple-of-512 test.
    const int64_t bytes = int64_t{parms->block_size} * parms->block_count;
    if (refresh_inquiry(dst) < 0 || dst->inquiry_status != 1) {
        rc = ZUBC_SDDERR_INQ_FAILED;
    } else if (parms->block_size <= 0 || parms->block_count <= 0 || bytes % kBlock != 0 ||
               bytes > int64_t{INT32_MAX}) {
        rc = ZUBC_SDDERR_BAD_BSXCOUNT;
    } else {
        T_ZUB_COPY_PARMS cp{};
        std::snprintf(cp.src_dev_name, sizeof cp.src_dev_name, "%s", parms->src_dev_name);
        std::snprintf(cp.dst_dev_name, sizeof cp.dst_dev_name, "%s", parms->dst_dev_name);
        cp.src_dev = src;
        cp.dst_dev = dst;
        cp.dst_zelm_dev = static_cast<uint16_t>(dst->zelm_dev_num);
        cp.src_lba = parms->src_lba;
        cp.dst_lba = parms->dst_lba;
        cp.lbc = static_cast<uint32_t>(bytes / kBlock);
        cp.retries = 0;
        cp.allow_host_fallback = 1;
        T_ZUB_COPY_RESULT res{};
        rc = eXzubcopy(&cp, &res, ctx);
    }
    closeRawDevice(dst, parms->dst_dev_name, 0);
    closeRawDevice(src, parms->src_dev_name, 0);
    ZUB_LEAVE(rc);
}

int zubdd(T_ZUB_DD_PARMS *parms) { return eXzubdd(parms, 0); }

int zub_perr_zub_copy(int code, char *text)
{
    struct Name {
        int code;
        const char *name;
    };
    static const Name names[] = {
        {-41, "ZUBC_RC_UCODE_DONT_SUPPORT"}, {-42, "ZUBC_RC_INQ_IOCTL_FAILED"},
        {-43, "ZUBC_RC_NOT_QRV_DEVICE"},     {-44, "ZUBC_RC_NOT_ZELM4_OR_LATER"},
        {-45, "ZUBC_RC_NULL_PARMS"},         {-46, "ZUBC_RC_INVALID_ZELM_DEV"},
        {-47, "ZUBC_RC_INVALID_EXTENT"},     {-48, "ZUBC_RC_BAD_DEST_DEVICE"},
        {-49, "ZUBC_RC_POLL_LATER"},         {-50, "ZUBC_RC_HA_MAX_WRITE_PENDING"},
        {-51, "ZUBC_RC_UNKOWN_ORDER17_RC"},  {-52, "ZUBC_RC_OVERLAPPING_EXTENTS"},
        {-53, "ZUBC_RC_FALLBACK_CALLOC_ERR"}, {-54, "ZUBC_RC_FALLBACK_IO_ERR"},
        {-55, "ZUBC_RC_DA_MAX_WRITE_PENDING"}, {-56, "ZUBC_RC_INVALID_LBC"},
        {-57, "ZUBC_RC_DA_INVALID_EXTENT"},  {-58, "ZUBC_RC_ACTIVE_CCOPY"},
        {-59, "ZUBC_RC_VQL_DEVICE"},         {-61, "ZUBC_SDDERR_BAD_PARMS"},
        {-62, "ZUBC_SDDERR_OPEN_FAILED"},    {-63, "ZUBC_SDDERR_INQ_FAILED"},
        {-64, "ZUBC_SDDERR_BAD_BSXCOUNT"},
    };
    if (text == nullptr)
        return 0;
    const char *name = "ZUBC_ xxx error code not in string lookup table";
    for (const Name &n : names)
        if (n.code == code)
            name = n.name;
    std::snprintf(text, 49, "%s\n", name);
    return 0;
}

} // extern "C"
