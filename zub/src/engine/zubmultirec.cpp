// zubmultirec.cpp - multi-record queries on top of the engine: the
// repeated-call retrieval of older microcode, the external-buffer
// continuation, and the multi-transfer queries of the 0x92xx families with
// their batches of device ranges.

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub_internal.h"
#include "zubf6_internal.h"

namespace {

constexpr uint64_t kSysDebug = ZUB_TRACE_DEBUG_SYS;
constexpr uint64_t kSysError = ZUB_TRACE_ERROR_SYS;
constexpr int kSmallIo = -23;            // the array's small-I/O problem: fetch in smaller batches
constexpr int kMoreTransfers = 167;      // a multi-transfer query with more to come
constexpr unsigned kOlderFamilyMax = 0x66;
constexpr uint32_t kSmallIoBytes = 0x7F00;

std::unique_ptr<zub_syscall_results> new_results()
{
    std::unique_ptr<zub_syscall_results> r(new (std::nothrow) zub_syscall_results);
    if (r)
        std::memset(r.get(), 0, sizeof *r);
    return r;
}

bool trace_sys()
{
    const T_ZUB_SESSION *s = zub::session();
    return s != nullptr && (zub_trace_mask_get(s) & ZUB_DBG_SYS) != 0;
}

// One call of the older retrieval into the temporary block, with the
// request's external buffer switched off: the temporary block has none.
int older_call(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *tmp, int trace)
{
    const int8_t ext = p->use_ext_data_buff_f;
    p->use_ext_data_buff_f = 0;
    int rc = zelmSysCall(dev, nullptr, p, tmp, trace);
    p->use_ext_data_buff_f = ext;
    return rc;
}

struct OldHeader {
    uint32_t n = 0, bpr = 0, first = 0, max = 0;
    uint32_t payload = 0; // bytes behind the 16-byte header
};

OldHeader old_header(const zub_syscall_results *tmp)
{
    OldHeader h;
    if (tmp->data_length < ZUB_F6_OLD_HDR_LEN)
        return h;
    h.n = get_be16(tmp->data);
    h.bpr = get_be16(tmp->data + 2);
    h.first = get_be16(tmp->data + 4);
    h.max = get_be16(tmp->data + 6);
    h.payload = tmp->data_length - ZUB_F6_OLD_HDR_LEN;
    return h;
}

} // namespace

extern "C" {

int ZUB_zelmComplexSysCall(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    ZUB_FRAME("ZUB_zelmComplexSysCall");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (trace != 0)
        zub::f6_trace_on();
    const unsigned family = static_cast<uint32_t>(dev->ucode_level) & 0xFFu;
    if (p == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    if ((p->format4 == 0 || dev->connection_type == ZUB_CONN_SP_SOCKET) && family > kOlderFamilyMax) {
        int rc = zelmSysCall(dev, nullptr, p, r, trace);
        if (rc != 0)
            zub::tracef(kSysError, __FILE__, __LINE__, "Format 6 system call 0x%x, failed with return code: %d",
                        p->syscall_id, rc);
        ZUB_LEAVE(rc);
    }
    if (r == nullptr) {
        zub::tracef(kSysError, __FILE__, __LINE__, "null value for syscall_results_p");
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    }
    r->data_length = 0;
    r->ext_data_length = 0;
    r->format = 0;
    r->number_of_records = 0;
    auto tmp = new_results();
    if (!tmp) {
        zub::tracef(kSysError, __FILE__, __LINE__, "calloc of tmp syscall buffer failed with errno = %d", ENOMEM);
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    const bool ext = p->use_ext_data_buff_f != 0;
    if (ext && r->ext_data_buffer == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);

    int rc = older_call(dev, p, tmp.get(), trace);
    r->order17_return_code = tmp->order17_return_code;
    if (rc != 0 && rc != ZUB_SYSCALL_MORE_DATA && rc != kSmallIo) {
        zub::tracef(kSysError, __FILE__, __LINE__, "System call 0x%x, failed with return code: %d", p->syscall_id,
                    rc);
        ZUB_LEAVE(rc);
    }
    const int first_rc = rc;
    OldHeader oh = old_header(tmp.get());
    if (static_cast<uint64_t>(oh.n) * oh.bpr > oh.payload) {
        zub::tracef(kSysError, __FILE__, __LINE__, "reply announces %u records of %u bytes in %u bytes", oh.n,
                    oh.bpr, oh.payload);
        ZUB_LEAVE(ZUB_F6_MALFORMED_REPLY);
    }
    r->format = tmp->format;
    uint32_t payload = oh.payload;
    uint32_t first_n = oh.n;
    if (ext) {
        if (payload > r->ext_data_buffer_size) {
            zub::tracef(kSysError, __FILE__, __LINE__, "user gave ext_data_buffer with length < SYSCALL_MAX_DATA_LEN ?");
            payload = r->ext_data_buffer_size;
            rc = ZUB_SYSCALL_MORE_DATA;
            // The count describes what the buffer holds: its whole records.
            const uint32_t fit = oh.bpr != 0 ? payload / oh.bpr : 0;
            first_n = fit < oh.n ? fit : oh.n;
        }
        r->ext_data_length = payload;
    } else {
        r->data_length = static_cast<uint16_t>(payload);
    }
    r->number_of_records = first_n;
    r->bytes_per_record = oh.bpr;
    r->first_record_number = oh.first;
    r->max_record_number = oh.max;
    unsigned char *dest = ext ? r->ext_data_buffer : r->data;
    if (oh.n != 0 && payload > 0)
        std::memcpy(dest, tmp->data + ZUB_F6_OLD_HDR_LEN, payload);

    if ((first_rc == ZUB_SYSCALL_MORE_DATA && ext) || first_rc == kSmallIo) {
        const uint32_t s0 = p->start_entry;
        const uint32_t c0 = p->entry_count;
        uint32_t got = 0, place = 0, space = 0, batch = 0;
        const bool small = first_rc == kSmallIo;
        if (!small) {
            got = first_n;
            place = r->ext_data_length;
            space = r->ext_data_buffer_size - r->ext_data_length;
            zub::tracef(kSysDebug, __FILE__, __LINE__, "Using ext data space");
            batch = c0;
        } else {
            zub::tracef(kSysDebug, __FILE__, __LINE__, "Handling small io prob");
            r->number_of_records = 0;
            r->data_length = 0;
            r->ext_data_length = 0;
            const uint32_t per = oh.bpr != 0 ? kSmallIoBytes / oh.bpr : 0;
            batch = (per >= 1 && per <= 32803) ? per : 1;
            space = ext ? r->ext_data_buffer_size : ZUB_SYSCALL_DATA_LEN;
        }
        if (small)
            rc = 0;
        OldHeader last;
        while (got < c0 && space > 0) {
            p->start_entry = s0 + got;
            zub::tracef(kSysDebug, __FILE__, __LINE__,
                        "last_dir=%d, start_entry=%d, last_record_offset=%d, total_records_retrieved=%d", 0,
                        static_cast<int>(s0 + got), 0, static_cast<int>(got));
            const uint32_t left = c0 - got;
            p->entry_count = batch < left ? batch : left;
            zub::tracef(kSysDebug, __FILE__, __LINE__, "System call 0x%x, attempting second try, entry_count=0x%x",
                        p->syscall_id, p->entry_count);
            int rc2 = older_call(dev, p, tmp.get(), trace);
            if (rc2 != 0 && rc2 != ZUB_SYSCALL_MORE_DATA && rc2 != kSmallIo) {
                rc = rc2;
                r->order17_return_code = tmp->order17_return_code;
                break;
            }
            bool final_call = small ? rc2 != 0 : rc2 != ZUB_SYSCALL_MORE_DATA;
            rc = rc2;
            last = old_header(tmp.get());
            if (static_cast<uint64_t>(last.n) * last.bpr > last.payload) {
                rc = ZUB_F6_MALFORMED_REPLY;
                break;
            }
            got += last.n;
            zub::tracef(kSysDebug, __FILE__, __LINE__, "trr=0x%x #R=0x%x B/R=0x%x 1stR=0x%x maxR=0x%x", got, last.n,
                        last.bpr, last.first, last.max);
            if (got >= c0 || last.max <= last.n + last.first)
                final_call = true;
            uint32_t len = last.payload;
            uint32_t n = last.n;
            if (len > space) {
                tmp->order17_return_code = SYSCR_DATA_OVERRUN;
                len = space;
                n = last.bpr != 0 ? len / last.bpr : 0;
                rc = ZUB_SYSCALL_MORE_DATA;
            }
            if (ext)
                r->ext_data_length += len;
            else
                r->data_length = static_cast<uint16_t>(r->data_length + len);
            r->number_of_records += n;
            r->order17_return_code = tmp->order17_return_code;
            if (n == 0) {
                zub::tracef(kSysDebug, __FILE__, __LINE__, "num_recs == 0");
                break;
            }
            // Records without bytes fill no space: asked again, such an array would be
            // asked once for every record of the entry count.
            if (len == 0)
                break;
            std::memcpy(dest + place, tmp->data + ZUB_F6_OLD_HDR_LEN, len);
            space -= len;
            place += len;
            if (final_call)
                break;
        }
        if (small && rc == 0 && got < c0 && last.max > last.n + last.first)
            rc = ZUB_SYSCALL_MORE_DATA;
        p->start_entry = s0;
        p->entry_count = c0;
    }
    if (trace_sys())
        zub::tracef(kSysDebug, __FILE__, __LINE__, "syscall_results_p->format=%d SYSC_SUPPORTED_FORMAT_LEVEL=%d",
                    r->format, 5);
    ZUB_LEAVE(rc);
}

int zelmComplexSysCall(T_ZUB_DEVICE *dev, void *reserved, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    (void)reserved;
    ZUB_FRAME("zelmComplexSysCall");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc;
    if (DMNZUB_IsDmnDevice(dev))
        rc = DMNZUB_zelmComplexSysCall(dev->broker_context, dev, p, r, trace);
    else
        rc = ZUB_zelmComplexSysCall(dev, p, r, trace);
    if (rc != 0 && r != nullptr)
        zub::f6_trace_record_fields(r);
    ZUB_LEAVE(rc);
}

int syscall_memcpy(zub_syscall_parms *p, zub_syscall_results *r, zub_syscall_results *tmp, uint32_t *bytes_out,
                   uint32_t *space_left, uint32_t *placed)
{
    ZUB_FRAME("syscall_memcpy");
    if (p == nullptr || r == nullptr || tmp == nullptr || space_left == nullptr || placed == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    unsigned char *dest = p->use_ext_data_buff_f == 1 ? r->ext_data_buffer : r->data;
    if (dest == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    const bool variable = (tmp->flags & ZUB_SYSR_VARIABLE_LEN) != 0;
    const uint32_t bpr = tmp->bytes_per_record;
    uint64_t bytes = variable ? static_cast<uint64_t>(tmp->number_of_records) * bpr : tmp->data_length;
    zub::tracef(kSysDebug, __FILE__, __LINE__,
                "  bytesThisTransfer = %d  spaceLeftInDataBuffer = %d  byteCountIntoDataBuffer = %d",
                static_cast<int>(bytes), static_cast<int>(*space_left), static_cast<int>(*placed));
    int rc = 0;
    if (bytes > *space_left) {
        bytes = *space_left;
        tmp->number_of_records = bpr != 0 ? *space_left / bpr : 0;
        rc = ZUB_SYSCALL_MORE_DATA;
    }
    if (variable) {
        // Records of 4-byte header (BE16 length at 2) and data, spread into
        // slots of bytes_per_record rounded up to 8; a record longer than
        // its slot keeps what the slot holds, and a record table beyond
        // the transferred data ends the placing.
        const uint32_t slot = (bpr + 7u) & ~7u;
        size_t src = 0;
        const size_t have = tmp->data_length;
        uint32_t placed_n = 0;
        for (uint32_t i = 0; i < tmp->number_of_records && slot != 0; ++i) {
            if (*space_left < slot) {
                rc = ZUB_SYSCALL_MORE_DATA;
                break;
            }
            if (src + 4 > have) {
                rc = ZUB_F6_MALFORMED_REPLY;
                break;
            }
            const size_t n = get_be16(tmp->data + src + 2);
            if (src + 4 + n > have) {
                rc = ZUB_F6_MALFORMED_REPLY;
                break;
            }
            std::memset(dest + *placed, 0, slot);
            std::memcpy(dest + *placed, tmp->data + src + 4, n < slot ? n : slot);
            src += 4 + n;
            *placed += slot;
            *space_left -= slot;
            ++placed_n;
        }
        tmp->number_of_records = placed_n;
        bytes = static_cast<uint64_t>(placed_n) * slot;
    } else if (bytes > 0) {
        std::memcpy(dest + *placed, tmp->data, static_cast<size_t>(bytes));
        *placed += static_cast<uint32_t>(bytes);
        *space_left -= static_cast<uint32_t>(bytes);
    }
    if (bytes_out != nullptr)
        *bytes_out = static_cast<uint32_t>(bytes);
    ZUB_LEAVE(rc);
}

int execute_9200_tm(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    (void)ctx;
    ZUB_FRAME("execute_9200_tm");
    if (dev == nullptr || p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    const bool ext = p->use_ext_data_buff_f == 1;
    if (ext && r->ext_data_buffer == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    std::unique_ptr<zub_syscall_parms> wp(new (std::nothrow) zub_syscall_parms);
    auto tmp = new_results();
    if (!wp || !tmp) {
        zub::tracef(kSysError, __FILE__, __LINE__, "calloc failed");
        ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
    }
    *wp = *p;
    std::vector<unsigned char> ranges;
    if ((p->syscall_flags & ZUB_SYSC_RANGE_HEADER) && p->use_multi_ranges_f == 0) {
        // The caller's extra parameters are its 32 range entries (host order).
        if (p->extra_parms_p == nullptr || p->extra_parms_length < ZUB_F6_RANGE_SLOTS * sizeof(zub_dev_multi_ranges))
            ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
        ranges.assign(p->extra_parms_p, p->extra_parms_p + p->extra_parms_length);
        for (int i = 0; i < ZUB_F6_RANGE_SLOTS; ++i) {
            zub_dev_multi_ranges e;
            std::memcpy(&e, p->extra_parms_p + i * sizeof e, sizeof e);
            put_be32(&ranges[8 * i], e.start);
            put_be32(&ranges[8 * i + 4], e.count);
        }
        wp->extra_parms_p = ranges.data();
    }
    const uint32_t a = p->entry_count;
    const bool keep_count = a > 0xFFFE || (p->syscall_flags & ZUB_SYSC_RANGE_HEADER) != 0;
    wp->use_ext_data_buff_f = 0;
    wp->cache_override |= 0x04;
    *tmp = *r;
    uint32_t space = ext ? r->ext_data_buffer_size : ZUB_SYSCALL_DATA_LEN;
    uint32_t place = 0;
    unsigned char *const buf = r->ext_data_buffer;
    const uint32_t size = r->ext_data_buffer_size;
    const bool verbose = p->verbose != 0;

    auto fail = [&](int rc, uint32_t total, uint32_t maxr, uint16_t transfers, bool mid) {
        *r = *tmp;
        r->ext_data_buffer = buf;
        r->ext_data_buffer_size = size;
        if (mid) {
            zub::tracef(kSysError, __FILE__, __LINE__, "%X_%X: Return [%d] records obtained prior to this failure",
                        p->syscall_id, p->sys_f6_sub_command, static_cast<int>(total));
            r->ext_data_length = place;
            r->number_of_records = total;
            r->max_record_number = maxr;
            r->iterations = transfers;
        }
        return rc;
    };

    int rc = zelmComplexSysCall(dev, nullptr, wp.get(), tmp.get(), verbose);
    if (rc != 0 && rc != ZUB_SYSCALL_MORE_DATA && rc != kMoreTransfers) {
        zub::tracef(kSysError, __FILE__, __LINE__, "execute_9200_tm failed getting max records");
        ZUB_LEAVE(fail(rc, 0, 0, 0, false));
    }
    uint16_t transfers = 1;
    bool done = rc == 0;
    int result = rc;
    uint32_t maxr = tmp->max_record_number;
    uint32_t bytes = 0;
    int mrc = syscall_memcpy(p, r, tmp.get(), &bytes, &space, &place);
    if (mrc == ZUB_SYSCALL_NO_MEMORY || mrc == ZUB_F6_MALFORMED_REPLY || mrc == ZUB_SYSCALL_MISSING_BLOCK)
        ZUB_LEAVE(mrc);
    if (mrc == ZUB_SYSCALL_MORE_DATA) {
        result = ZUB_SYSCALL_MORE_DATA;
        done = true;
    }
    uint32_t total = tmp->number_of_records;
    if (rc != 0) {
        wp->start_entry = tmp->first_record_number;
        wp->entry_count = keep_count ? a : (a > total ? a - total : 0);
    }
    while (ext && !done && space > 0) {
        zub::tracef(kSysDebug, __FILE__, __LINE__,
                    " totalrecordsTransferred=%d max_record=%d start_entry=%d entry_count=%d", static_cast<int>(total),
                    static_cast<int>(maxr), static_cast<int>(wp->start_entry), static_cast<int>(wp->entry_count));
        rc = zelmComplexSysCall(dev, nullptr, wp.get(), tmp.get(), verbose);
        if (rc != 0 && rc != ZUB_SYSCALL_MORE_DATA && rc != kMoreTransfers)
            ZUB_LEAVE(fail(rc, total, maxr, transfers, true));
        ++transfers;
        result = rc;
        if (rc == 0)
            done = true;
        maxr = tmp->max_record_number;
        mrc = syscall_memcpy(p, r, tmp.get(), &bytes, &space, &place);
        if (mrc == ZUB_SYSCALL_NO_MEMORY || mrc == ZUB_F6_MALFORMED_REPLY || mrc == ZUB_SYSCALL_MISSING_BLOCK)
            ZUB_LEAVE(fail(mrc, total, maxr, transfers, true));
        if (mrc == ZUB_SYSCALL_MORE_DATA) {
            result = ZUB_SYSCALL_MORE_DATA;
            done = true;
        }
        total += tmp->number_of_records;
        // An array that announces more but delivers nothing (no records, or records
        // without bytes, which fill no space) would be asked forever.
        if (!done && (tmp->number_of_records == 0 || bytes == 0))
            break;
        wp->start_entry = tmp->first_record_number;
        wp->entry_count = keep_count ? a : (a > total ? a - total : 0);
    }
    r->ext_data_buffer = buf;
    r->ext_data_buffer_size = size;
    if (ext)
        r->ext_data_length = place;
    else
        r->data_length = static_cast<uint16_t>(place);
    r->number_of_records = total;
    r->max_record_number = maxr;
    r->bytes_per_record = tmp->bytes_per_record;
    r->first_record_number = tmp->first_record_number;
    r->format = tmp->format;
    r->flags = tmp->flags;
    r->order17_return_code = tmp->order17_return_code;
    r->syscall_return_code = tmp->syscall_return_code;
    r->sub_header1 = tmp->sub_header1;
    r->sub_header2 = tmp->sub_header2;
#if !ZUB_EARLIER_LEVEL
    r->syscall_elapsed_time = tmp->syscall_elapsed_time;
#endif
    r->iterations = transfers;
    p->sys_f6_sub_format = wp->sys_f6_sub_format;
    ZUB_LEAVE(result);
}

int sentChunkedPSC_toDaemon(uint64_t ctx, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int trace,
                            int *result)
{
    ZUB_FRAME("sentChunkedPSC_toDaemon");
    int rc = DMNZUB_zelmComplexSysCallPSC(ctx, dev, p, r, trace);
    if (rc == ZUB_DMN_NOT_RUNNING)
        ZUB_LEAVE(0);
    if (result != nullptr)
        *result = rc;
    ZUB_LEAVE(1);
}

int syscall_9200_tm(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    ZUB_FRAME("syscall_9200_tm");
    if (dev == nullptr || p == nullptr || r == nullptr || (p->use_ext_data_buff_f == 1 && r->ext_data_buffer == nullptr))
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    if (p->verbose != 0)
        zub::f6_trace_on();
    if (p->syscall_id != 0x9261 && DMNZUB_IsDmnDevice(dev)) {
        int res = 0;
        if (sentChunkedPSC_toDaemon(ctx, dev, p, r, static_cast<int>(p->verbose), &res) == 1) {
            p->quintad_flags &= static_cast<uint16_t>(~ZUB_SYSC_DMN_CHECKED);
            ZUB_LEAVE(res);
        }
    }
    p->quintad_flags &= static_cast<uint16_t>(~ZUB_SYSC_DMN_CHECKED);
    const bool ext = p->use_ext_data_buff_f == 1;
    if (ext)
        zub::tracef(kSysDebug, __FILE__, __LINE__,
                    "syscall_9200_tm is using ext_data:  ext_data_buffer_size = %d  ext_data_buffer = %p",
                    static_cast<int>(r->ext_data_buffer_size), static_cast<void *>(r->ext_data_buffer));
    else
        zub::tracef(kSysDebug, __FILE__, __LINE__, "syscall_9200_tm is not using ext_data");
    if (p->use_multi_ranges_f == 0 || (p->syscall_flags & ZUB_SYSC_RANGE_HEADER))
        ZUB_LEAVE(execute_9200_tm(dev, p, r, ctx));
    if (p->range_count > 0 && p->range_parms_p == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);
    if (p->extra_parms_length > 0 && p->extra_parms_p == nullptr)
        ZUB_LEAVE(ZUB_SYSCALL_MISSING_BLOCK);

    unsigned char *const buf = r->ext_data_buffer;
    const uint32_t size = r->ext_data_buffer_size;
    const uint32_t extra_len = p->extra_parms_length;
    unsigned char *const extra = p->extra_parms_p;
    uint32_t sum_ext = 0, sum_n = 0, sum_it = 0, last_n = 0;
    uint32_t next = 0;
    int rc = 0;
    bool last = false;
    do {
        const uint32_t remaining = p->range_count - next;
        const uint32_t batch = remaining > ZUB_F6_RANGE_SLOTS ? ZUB_F6_RANGE_SLOTS : remaining;
        last = remaining <= ZUB_F6_RANGE_SLOTS;
        std::vector<unsigned char> block;
        try {
            block.assign(ZUB_F6_RANGE_HDR_LEN + static_cast<size_t>(extra_len), 0);
        } catch (const std::bad_alloc &) {
            zub::tracef(kSysError, __FILE__, __LINE__, "calloc of extra_parms_p failed");
            ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
        }
        for (uint32_t i = 0; i < batch; ++i) {
            put_be32(&block[8 * i], p->range_parms_p[next + i].start);
            put_be32(&block[8 * i + 4], p->range_parms_p[next + i].count);
        }
        next += batch;
        if (extra_len > 0)
            std::memcpy(&block[ZUB_F6_RANGE_HDR_LEN], extra, extra_len);
        p->syscall_flags |= ZUB_SYSC_RANGE_HEADER;
        p->extra_parms_length = extra_len + ZUB_F6_RANGE_HDR_LEN;
        p->extra_parms_p = block.data();
        p->entry_count = 0;
        if (ext) {
            r->ext_data_buffer = buf + sum_ext;
            r->ext_data_buffer_size = size - sum_ext;
            // A batch that fails before its first transfer gives the block
            // back as it came: what it adds has to start from nothing.
            r->ext_data_length = 0;
            r->number_of_records = 0;
        }
        r->iterations = 0;
        rc = execute_9200_tm(dev, p, r, ctx);
        if (ext)
            sum_ext += r->ext_data_length;
        sum_n += r->number_of_records;
        last_n = r->number_of_records;
        sum_it += r->iterations;
        p->extra_parms_length = extra_len;
        p->extra_parms_p = extra;
    } while (!last && rc == 0);
    // Without an external buffer each batch replaces the previous one's
    // records in data: the record count describes the records that are
    // there, the last batch's.
    r->number_of_records = ext ? sum_n : last_n;
    r->iterations = static_cast<uint16_t>(sum_it);
    if (ext) {
        r->ext_data_length = sum_ext;
        r->ext_data_buffer = buf;
        r->ext_data_buffer_size = size;
    }
    ZUB_LEAVE(rc);
}

} // extern "C"
