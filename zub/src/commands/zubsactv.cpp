/*
 * zubsactv.cpp - array-side locks: the external lock 0x8123, the device-run
 * lock 0x813E and its query 0x0167, the 0x9220 lock family; the
 * descriptors of every state-changing family (zubsactv.def) and the
 * helpers their bodies share.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint8_t>(N)};
}

/* 0x0167: lock number, device, holder, half-seconds since locked. */
constexpr Field kMdelStatus[] = {{0, 2}, {2, 2}, {8, 4}, {12, 4}};
Layout mdel_status_layout(const zub_syscall_parms *) { return layout(kMdelStatus); }

#if !ZUB_EARLIER_LEVEL
constexpr Field kAcquire80[] = {{0, 4}};
constexpr Field kAcquire81[] = {{0, 4}, {4, 4}};
constexpr Field kQuery21Fmt0[] = {{0, 2}, {2, 2}, {8, 4}, {12, 4}};
constexpr Field kQuery21Fmt1[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}};
constexpr Field kQuery22[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}};
constexpr Field kQuery33[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}};
Layout acquire_80_layout(const zub_syscall_parms *) { return layout(kAcquire80); }
Layout acquire_81_layout(const zub_syscall_parms *) { return layout(kAcquire81); }
Layout querylock_21_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return layout(kQuery21Fmt0);
    case 1:
        return layout(kQuery21Fmt1);
    default:
        return kNoFields;
    }
}
Layout querylock_22_layout(const zub_syscall_parms *) { return layout(kQuery22); }
Layout querylock_33_layout(const zub_syscall_parms *) { return layout(kQuery33); }
#endif

/* 0x815D by sub-order. */
constexpr Field kAdios1[] = {{0x02, 2}, {0x08, 4}, {0x0C, 4}, {0x10, 4}, {0x14, 2}, {0x1C, 4}, {0x20, 4}};
constexpr Field kAdios2[] = {{0x04, 4}, {0x08, 4}, {0x0C, 4}, {0x10, 4}, {0x14, 4}, {0x18, 4},
                             {0x1C, 4}, {0x20, 4}, {0x24, 4}, {0x28, 4}, {0x2C, 4}, {0x30, 4},
                             {0x34, 4}, {0x38, 4}, {0x3C, 4}, {0x40, 4}, {0x44, 4}, {0x48, 4}};
constexpr Field kAdios3[] = {{0x00, 2}, {0x04, 4}, {0x08, 4}, {0x0C, 4}, {0x10, 4}};
Layout adiostest_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
        return layout(kAdios1);
    case 2:
        return layout(kAdios2);
    case 3:
        return layout(kAdios3);
    default:
        return kNoFields;
    }
}

} // namespace

namespace zub {
namespace sactv {

#define ZUB_SACTV_92XX(name, kind, code, sub_order, flags, records)                                       \
    const Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, flags, records, 0, kNoFields, 0, -101};
#define ZUB_SACTV_DESC(name, label, code, sub_order, sub_format, engine, flags, records)                  \
    const Desc k_##name{label, code, sub_order, sub_format, Engine::engine, flags, records, 0, kNoFields, 0, -101};
#include "zubsactv.def"

void line(uint64_t kind, const char *text) noexcept
{
    if (getVerbosity() != 0)
        sdebugCall(kind, text, __FILE__, __LINE__);
}

void failure_lines(const char *fmt, int rc, const zub_syscall_results *r) noexcept
{
    if (getVerbosity() == 0)
        return;
    char text[100];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, fmt, rc);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "order17 rc = %x", r != nullptr ? r->order17_return_code : 0);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

void errno_line(const char *fmt, int err) noexcept
{
    if (getVerbosity() == 0)
        return;
    char text[100];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, fmt, err);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

void store16(unsigned char *p, uint16_t v) noexcept { std::memcpy(p, &v, 2); }
void store32(unsigned char *p, uint32_t v) noexcept { std::memcpy(p, &v, 4); }
void swap16(unsigned char *p) noexcept { std::reverse(p, p + 2); }
void swap32(unsigned char *p) noexcept { std::reverse(p, p + 4); }

} // namespace sactv
} // namespace zub

using namespace zub::sactv;

namespace {

constexpr uint32_t kRangesPerCall = 512;         /* range lock: ranges a command */
constexpr uint32_t kRangeBlock = 8 + 8 * kRangesPerCall;
constexpr uint32_t kDevicesPerChunk = 512;       /* device lock query: devices a chunk */
constexpr uint32_t kAllDevices = 0xFFFF;
constexpr uint32_t kFirstBound = 32;             /* records asked for before the array names its count */
/* An array that keeps answering "more" without records would be asked for
 * ever: the gathering gives up after this many such answers in a row. */
constexpr unsigned kMaxEmptyMore = 100;
constexpr uint64_t kInfo = ZUB_DBG_SYS | ZUB_DBG1;

const char kTmpReplyFailed[] = "calloc of tmp syscall buffer failed with errno = %d";

/* The lock header as the array takes it: bytes 0 and 1, u16 at 2, u32 at 4. */
void put_header(unsigned char *w, uint8_t fn, uint8_t b1, uint16_t half2, uint32_t word4)
{
    w[0] = fn;
    w[1] = b1;
    put_be16(w + 2, half2);
    put_be32(w + 4, word4);
}

/* ---- external lock ---- */

struct LockArgs {
    unsigned char *blk;
    unsigned char *status;
    bool one; /* the 32-byte form */
};

void fill_status(unsigned char *s, const zub_syscall_results *r)
{
    const unsigned char *d = r->data;
    store16(s + 0, get_be16(d + 0));
    s[2] = d[2];
    s[3] = d[3];
    store32(s + 4, get_be32(d + 4));
    store32(s + 8, get_be32(d + 8));
    store16(s + 12, get_be16(d + 12));
    store16(s + 14, get_be16(d + 14));
    s[16] = r->order17_return_code;
}

void fill_status_1(unsigned char *s, const zub_syscall_results *r)
{
    const unsigned char *d = r->data;
    store32(s + 0, get_be32(d + 0));
    store32(s + 4, get_be32(d + 4));
    store32(s + 8, get_be32(d + 8));
    store16(s + 12, get_be16(d + 12));
    store16(s + 14, get_be16(d + 14));
    s[16] = d[16];
    s[17] = d[17];
}

thread_local LockArgs *t_lock = nullptr;

int qrvelock_body(const Desc &d, Args &a)
{
    const LockArgs &l = *t_lock;
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    std::memset(l.status, 0, l.one ? ZUB_LOCK_STATUS1_LEN : ZUB_LOCK_STATUS_LEN);
    TempReply own;
    if (!l.one) {
        if (own.r == nullptr) {
            errno_line(kTmpReplyFailed, errno);
            return ZUB_SYSCALL_NO_MEMORY;
        }
        a.r = own.r;
    }
    swap16(l.blk + 2);
    swap32(l.blk + 4);
    a.p->extra_parms_length = ZUB_LOCK_BLOCK_LEN;
    a.p->extra_parms_p = l.blk;
    const int rc = send(d, a);
    if (l.one)
        fill_status_1(l.status, a.r);
    else
        fill_status(l.status, a.r);
    return rc;
}

/* ---- device-run lock ---- */

thread_local T_ZUB_MDEL_REQUEST *t_mdel = nullptr;

int mdvlckar_body(const Desc &d, Args &a)
{
    const T_ZUB_MDEL_REQUEST &m = *t_mdel;
    const uint64_t runs = m.pair_count;
    /* The runtime refuses a block of 0 bytes: no runs fail as the copy. */
    unsigned char *copy = runs == 0 ? nullptr
                                    : static_cast<unsigned char *>(qemMallocF(runs * 4, QEM_MEMCLASS_LIBRARY,
                                                                              QEM_MEM_ZERO, __FILE__, __LINE__));
    if (copy == nullptr) {
        errno_line(kTmpReplyFailed, runs == 0 ? EINVAL : errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    for (uint64_t i = 0; i < runs; ++i) {
        put_be16(copy + 4 * i, m.pairs[2 * i]);
        put_be16(copy + 4 * i + 2, m.pairs[2 * i + 1]);
    }
    const uint64_t area = 4 * runs + ((runs & 1) ? 4 : 0);
    auto *wire = static_cast<unsigned char *>(
        qemMallocF(8 + area, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (wire == nullptr) {
        qemFreeF(copy, __FILE__, __LINE__);
        return ZUB_CALLOC_FAILURE;
    }
    put_header(wire, m.lock_function, m.lock_byte1, m.lock_half2, m.lock_word4);
    std::memcpy(wire + 8, copy, 4 * runs);
    a.p->start_entry = 1;
    a.p->entry_count = static_cast<uint32_t>(runs);
    a.p->extra_parms_length = static_cast<uint32_t>(8 + area);
    a.p->extra_parms_p = wire;
    const int rc = send(d, a);
    a.p->extra_parms_p = nullptr;
    qemFreeF(wire, __FILE__, __LINE__);
    qemFreeF(copy, __FILE__, __LINE__);
    return rc;
}

/* ---- device lock query ---- */

int mdvlckqr_body(const Desc &d, Args &a)
{
    a.p->use_ext_data_buff_f = 0;
    return send_and_convert(d, a);
}

/* One chunk of the gathering: its pairs (none: all devices). */
using Pair = std::pair<uint16_t, uint16_t>;
using Chunk = std::vector<Pair>;

/* Whole runs packed while their devices stay within 512; a longer run that
 * opens a chunk goes alone, 512 devices at a time. */
std::vector<Chunk> cut_runs(const uint16_t *runs, uint32_t n)
{
    std::vector<Chunk> chunks;
    Chunk cur;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t first = runs[2 * i];
        const uint32_t count = runs[2 * i + 1];
        if (!cur.empty() && sum + count > kDevicesPerChunk) {
            chunks.push_back(std::move(cur));
            cur.clear();
            sum = 0;
        }
        if (cur.empty() && count > kDevicesPerChunk) {
            for (uint32_t done = 0; done < count; done += kDevicesPerChunk) {
                const uint32_t part = std::min(kDevicesPerChunk, count - done);
                chunks.push_back(Chunk{{static_cast<uint16_t>(first + done), static_cast<uint16_t>(part)}});
            }
            continue;
        }
        cur.push_back({first, static_cast<uint16_t>(count)});
        sum += count;
    }
    if (!cur.empty() || chunks.empty())
        chunks.push_back(std::move(cur));
    return chunks;
}

/* Frees on every way out and leaves the caller's parameter pointer null. */
struct Gathering {
    zub_syscall_parms *caller;
    void *runs = nullptr, *req = nullptr, *rep = nullptr, *wire = nullptr;
    ~Gathering()
    {
        for (void *b : {runs, req, rep, wire})
            if (b != nullptr)
                qemFreeF(b, __FILE__, __LINE__);
        caller->extra_parms_p = nullptr;
    }
};

thread_local T_ZUB_MDEL_QUERY *t_query = nullptr;

int mdvlckqr_all_body(const Desc &, Args &a)
{
    const T_ZUB_MDEL_QUERY &q = *t_query;
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    Gathering g{p};
    p->syscall_id = 0x0167;
    p->entry_count = q.run_count;
    if (q.run_count != 0) {
        g.runs = qemMallocF(4u * q.run_count, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
        if (g.runs == nullptr) {
            errno_line("calloc of local_lock_dev_runs failed with errno = %d", errno);
            return ZUB_SYSCALL_NO_MEMORY;
        }
        std::memcpy(g.runs, q.runs, 4u * q.run_count);
    }
    g.req = qemMallocF(sizeof(zub_syscall_parms), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
    g.rep = g.req == nullptr ? nullptr
                             : qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO,
                                          __FILE__, __LINE__);
    g.wire = g.rep == nullptr ? nullptr
                              : qemMallocF(8 + 4 * kDevicesPerChunk, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO,
                                           __FILE__, __LINE__);
    if (g.wire == nullptr) {
        line(ZUB_TRACE_ERROR_SYS, "calloc failed");
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *wp = static_cast<zub_syscall_parms *>(g.req);
    auto *wr = static_cast<zub_syscall_results *>(g.rep);
    auto *wire = static_cast<unsigned char *>(g.wire);

    const bool ext = p->use_ext_data_buff_f == 1;
    line(kInfo, ext ? "PSCmdvlckqr_all is using ext_data" : "PSCmdvlckqr_all is not using ext_data");
    unsigned char *dest = ext ? r->ext_data_buffer : r->data;
    uint64_t room = ext ? (r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : 0) : sizeof r->data;
    uint64_t used = 0;
    GatheredRecords placed;
    int rc = 0;
    char text[120];

    for (const Chunk &c : cut_runs(static_cast<const uint16_t *>(g.runs), q.run_count)) {
        std::memcpy(wp, p, sizeof *wp);
        std::memcpy(wr, r, sizeof *wr);
        wp->start_entry = 0;
        wp->entry_count = c.empty() ? kAllDevices : static_cast<uint32_t>(c.size());
        if (q.send_header != 0) {
            std::memset(wire, 0, 8 + 4 * kDevicesPerChunk);
            put_header(wire, q.lock_function, q.lock_byte1, q.lock_half2, q.lock_word4);
            for (size_t i = 0; i < c.size(); ++i) {
                put_be16(wire + 8 + 4 * i, c[i].first);
                put_be16(wire + 10 + 4 * i, c[i].second);
            }
            wp->extra_parms_p = wire;
            wp->extra_parms_length = round8(static_cast<uint32_t>(8 + 4 * c.size()));
        }
        r->bytes_per_record = 0;
        uint32_t transferred = 0, bound = kFirstBound;
        unsigned empty_more = 0;
        bool final_answer = false;
        while (room > used && !final_answer && transferred < bound) {
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                          " totalrecordsTransferred=%d max_record=%d start_entry=%d entry_count=%d",
                          static_cast<int>(transferred), static_cast<int>(bound), static_cast<int>(wp->start_entry),
                          static_cast<int>(wp->entry_count));
            line(kInfo, text);
            rc = PSCmdvlckqr(a.dev, wp, t_query, wr);
            if (rc != 0 && rc != ZUB_MORE_DATA)
                return rc;
            const uint32_t n = wr->number_of_records;
            if (wr->data_length != 0 && n != 0 && !placed.joins(n, wr->bytes_per_record)) {
                stride_change_trace("PSCmdvlckqr_all", wr->bytes_per_record, placed.stride);
                rc = ZUB_INTERNAL_ERROR;
                break;
            }
            if (wr->data_length != 0 && n != 0) {
                /* data_length is the array's word: never past the data area it names. */
                const uint64_t take = std::min<uint64_t>({wr->data_length, sizeof wr->data, room - used});
                std::memcpy(dest + used, wr->data, take);
                used += take;
                const uint32_t stride = wr->bytes_per_record;
                placed.add(stride != 0 ? std::min<uint64_t>(n, take / stride) : n, stride);
                transferred += n;
                bound = wr->max_record_number;
                wp->start_entry = transferred;
                if (r->bytes_per_record == 0)
                    r->bytes_per_record = stride;
                final_answer = rc == 0;
                empty_more = 0;
            } else if (rc == 0) {
                break;
            } else {
                if (++empty_more > kMaxEmptyMore) {
                    line(ZUB_TRACE_ERROR_SYS, "PSCmdvlckqr_all gives up: the array keeps answering more without records");
                    return ZUB_TIME_LIMIT;
                }
                qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                              "PSCmdvlckqr_all retry: totalrecordsTransferred so far %d", static_cast<int>(transferred));
                line(kInfo, text);
            }
        }
        if (room <= used || rc == ZUB_INTERNAL_ERROR)
            break;
    }
    if (ext)
        r->ext_data_length = static_cast<uint32_t>(used);
    else
        r->data_length = static_cast<uint16_t>(used);
    r->number_of_records = static_cast<uint32_t>(placed.records);
    r->bytes_per_record = placed.reported_stride(r->bytes_per_record);
    r->format = wr->format;
#if !ZUB_EARLIER_LEVEL
    r->syscall_elapsed_time = wr->syscall_elapsed_time; /* the earlier level's reply has no such member */
#endif
    if (rc == ZUB_INTERNAL_ERROR)
        return rc;
    return room <= used ? ZUB_MORE_DATA : rc;
}

#if !ZUB_EARLIER_LEVEL

/* ---- the 0x9220 lock family ---- */

int acquire_entries_body(const Desc &d, Args &a)
{
    constexpr uint32_t kEntry = 16;
    if (a.p->entry_count != 0 && (a.p->extra_parms_p == nullptr || check_entries(a.p, kEntry, 0) != 0))
        return ZUB_BAD_PARMS;
    for (uint32_t i = 0; i < a.p->entry_count; ++i) {
        unsigned char *e = a.p->extra_parms_p + static_cast<uint64_t>(i) * kEntry;
        swap32(e + 0);
        swap32(e + 4);
        swap32(e + 8);
    }
    return send_and_convert(d, a);
}

thread_local T_ZUB_MDEL_REQUEST *t_range = nullptr;

int range_lock_body(const Desc &d, Args &a)
{
    const T_ZUB_MDEL_REQUEST &m = *t_range;
    auto *copy = static_cast<zub_syscall_parms *>(
        qemMallocF(sizeof(zub_syscall_parms), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (copy == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    std::memcpy(copy, a.p, sizeof *copy);
    copy->syscall_id = d.code;
    copy->sys_f6_sub_command = static_cast<unsigned char>(d.sub_order);
    uint32_t left = a.p->extra_parms_length / 8;
    copy->entry_count = left;
    auto *block = static_cast<unsigned char *>(
        qemMallocF(kRangeBlock, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (block == nullptr) {
        qemFreeF(copy, __FILE__, __LINE__);
        return ZUB_CALLOC_FAILURE;
    }
    put_header(block, m.lock_function, m.lock_byte1, m.lock_half2, m.lock_word4);
    unsigned char *ranges = a.p->extra_parms_p;
    for (uint32_t i = 0; i < left; ++i) {
        swap32(ranges + 8 * static_cast<uint64_t>(i));
        swap32(ranges + 8 * static_cast<uint64_t>(i) + 4);
    }
    Args step = a;
    step.p = copy;
    int rc = 0;
    uint64_t sent = 0;
    while (left > 0 && rc == 0) {
        const uint32_t n = std::min(left, kRangesPerCall);
        std::memcpy(block + 8, ranges + 8 * sent, 8u * n);
        copy->entry_count = n;
        copy->extra_parms_length = 8 + 8 * n;
        copy->extra_parms_p = block;
        rc = call_engine(d, step.dev, copy, step.r, step.ctx, static_cast<int>(copy->verbose));
        if (rc < 0) {
            if (getVerbosity() != 0) {
                char text[100];
                qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                              "ASCacquirelock_9220_90 call to syscall_9200_tm failed with rc = %d", rc);
                sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
            }
            break;
        }
        left -= n;
        sent += n;
    }
    qemFreeF(block, __FILE__, __LINE__);
    qemFreeF(copy, __FILE__, __LINE__);
    return rc;
}

#endif

/* Sets a thread's family argument for the body for the length of a call. */
template <class T>
class Bound {
public:
    Bound(T *&slot, T *value) : slot_(slot), old_(slot) { slot_ = value; }
    ~Bound() { slot_ = old_; }
    Bound(const Bound &) = delete;
    Bound &operator=(const Bound &) = delete;

private:
    T *&slot_;
    T *old_;
};

} // namespace

extern "C" {

#define ZUB_SACTV_92XX(name, kind, code, sub_order, flags, records)                                        \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return kind(k_##name, Args{device, p, r, broker_context});                                         \
    }
#include "zubsactv.def"

int ASCqrvelock(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, unsigned char *lock_blk,
                unsigned char *status, int verbose)
{
    LockArgs l{lock_blk, status, false};
    Bound<LockArgs> b(t_lock, &l);
    Args a{device, p, nullptr, 0, verbose, lock_blk != nullptr && status != nullptr};
    a.second = const_cast<char *>(name);
    return custom(k_ASCqrvelock, a, qrvelock_body);
}

int ASCmdvlckar(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_REQUEST *blk, zub_syscall_results *r)
{
    Bound<T_ZUB_MDEL_REQUEST> b(t_mdel, blk);
    const bool ok = blk != nullptr && (blk->pair_count == 0 || blk->pairs != nullptr);
    return custom(k_ASCmdvlckar, Args{device, p, r, 0, 0, ok}, mdvlckar_body);
}

int PSCmdvlckqr(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_QUERY *blk, zub_syscall_results *r)
{
    return custom(k_PSCmdvlckqr, Args{device, p, r, 0, 0, blk != nullptr}, mdvlckqr_body);
}

int PSCmdvlckqr_all(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_QUERY *blk, zub_syscall_results *r)
{
    Bound<T_ZUB_MDEL_QUERY> b(t_query, blk);
    const bool ok = blk != nullptr && (blk->run_count == 0 || blk->runs != nullptr);
    return custom(k_PSCmdvlckqr_all, Args{device, p, r, 0, 0, ok}, mdvlckqr_all_body);
}

#if !ZUB_EARLIER_LEVEL

int ASCqrvelock_1(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, unsigned char *lock_blk,
                  unsigned char *status, zub_syscall_results *r, int verbose)
{
    LockArgs l{lock_blk, status, true};
    int rc;
    {
        Bound<LockArgs> b(t_lock, &l);
        Args a{device, p, r, 0, verbose, lock_blk != nullptr && status != nullptr};
        a.second = const_cast<char *>(name);
        rc = custom(k_ASCqrvelock_1, a, qrvelock_body);
    }
    /* The reply was handed over with the call: released on every way out. */
    qemFreeF(r, __FILE__, __LINE__);
    return rc;
}

int ASCacquirelock_9220_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context)
{
    return custom(k_ASCacquirelock_9220_81, Args{device, p, r, broker_context}, acquire_entries_body);
}

int ASCacquirelock_9220_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           uint64_t broker_context)
{
    return custom(k_ASCacquirelock_9220_82, Args{device, p, r, broker_context}, acquire_entries_body);
}

int ASCacquirelock_9220_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_MDEL_REQUEST *blk,
                           zub_syscall_results *r, uint64_t broker_context)
{
    Bound<T_ZUB_MDEL_REQUEST> b(t_range, blk);
    const bool ok = blk != nullptr && p != nullptr && p->extra_parms_p != nullptr && p->extra_parms_length != 0;
    return custom(k_ASCacquirelock_9220_90, Args{device, p, r, broker_context, 0, ok}, range_lock_body);
}

#endif

} // extern "C"
