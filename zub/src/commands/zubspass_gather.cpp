/*
 * zubspass_gather.cpp - the classic RAID-5 and meta-device queries and the
 * gatherers that read their tables in chunks: one call of an inner query on
 * private copies, then, when the array has more than one reply carries,
 * chunks with an advancing start entry appended to the caller's record
 * area until it is full, the table is read, or the start entry reaches the
 * limit of the microcode level.
 */
#include "zub/zub_spass.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_rc.h"
#include "zub/zub_session.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

// N is deduced from the array, so the field count follows the table when a field is added. The
// tables have static lifetime, which the layout needs since it refers to them.
template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint8_t>(N)};
}

constexpr int kCopyFailed = -9;
constexpr uint32_t kAllEntries = 0xFFFF;

/* ---- the inner queries and the meta-device map ---- */

constexpr Field kValid[] = {{0, 4}, {4, 4}};
constexpr Field kR5Info[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}};
constexpr Field kMeta0[] = {{0, 2}, {2, 2}};
constexpr Field kMeta1[] = {{0, 4}, {4, 4}};
constexpr Field kMap1[] = {{0, 4}, {4, 4}, {8, 4}};

Layout valid_layout(const zub_syscall_parms *) { return layout(kValid); }
Layout r5info_layout(const zub_syscall_parms *) { return layout(kR5Info); }
// Sub-command 0 has records of two 2-byte members and sub-command 1 of two 4-byte members; for
// others nothing is converted.
Layout meta_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 0:
        return layout(kMeta0);
    case 1:
        return layout(kMeta1);
    default:
        return kNoFields;
    }
}
Layout metamap_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_format == 1 ? layout(kMap1) : layout(kValid);
}

constexpr uint32_t kInner = kConvertOnMore | kDataAreaOnly;
// This query and PSCraid5info_2 share code 0x0198 and differ by sub-order, 2 here and 1 there,
// which inner_query writes into the request. A sub-order of -1, as in PSCmetainfo_2, leaves the
// caller's sub-command alone.
constexpr Desc k_PSCraid5valid_2{"PSCraid5valid_2", 0x0198, 0x02, -1, Engine::Complex, kInner, valid_layout,
                                 0, kNoFields, 0, -101};
constexpr Desc k_PSCraid5info_2{"PSCraid5info_2", 0x0198, 0x01, -1, Engine::Complex, kInner, r5info_layout,
                                0, kNoFields, 0, -101};
constexpr Desc k_PSCmetainfo_2{"PSCmetainfo_2", 0x0162, -1, -1, Engine::Complex, kInner, meta_layout,
                               0, kNoFields, 0, -101};
constexpr Desc k_PSCmetamap{"PSCmetamap", 0x017A, -1, -1, Engine::Complex,
                            kNeedDevice | kConvertOnMore | kFirstOnly | kDataAreaOnly | kSecondFromArgs,
                            metamap_layout, 0, kNoFields, 0, -101};

// Only ever sets the bit: a later call with verbose 0 does not clear it from the session.
void verbose_bit(int verbose)
{
    if (verbose == 0)
        return;
    T_ZUB_SESSION *s = get_zub_session(0);
    if (s != nullptr)
        s->verbosity |= ZUB_DBG_SYS;
}

/* One call into the reply's data area; the device goes on unchecked (the
 * engine answers a null one), the verbose bit after the test hook. */
int inner_query(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r)
{
    zub::Frame f(d.name, __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (p == nullptr)
        return f.leave(ZUB_NULL_PARMS);
    if (r == nullptr)
        return f.leave(ZUB_MISSING_PARM);
    verbose_bit(static_cast<int>(p->verbose));
    p->syscall_id = d.code;
    if (d.sub_order >= 0)
        p->sys_f6_sub_command = static_cast<unsigned char>(d.sub_order);
    // Changes the request it is given. The gatherers pass a private copy, so the caller's flag
    // survives there, and run still reads it at its end.
    p->use_ext_data_buff_f = 0;
    // The descriptor is recognised by its address, so it has to be passed by reference; a copy of
    // it would not match. An entry count of 0 then becomes 0xFFFF, for this query alone.
    if (&d == &k_PSCmetainfo_2 && p->entry_count == 0)
        p->entry_count = kAllEntries;
    const int rc = call_engine(d, dev, nullptr, p, r, 0, static_cast<int>(p->verbose));
    if (converts_on(d, rc))
        convert_returned(d, p, r);
    return f.leave(rc);
}

/* ---- the gatherers ---- */

using InnerFn = int (*)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);

// Start says where the first chunk begins: at the number in the first record of the opening query,
// read as 2 or 4 bytes, at the count gathered so far, or at 0. Next says how the start moves after
// a chunk, and Back which private blocks are copied over the caller's when the gathering ends
// early.
enum class Start : uint8_t { FirstU16, FirstU32, Gathered, Zero };
enum class Next : uint8_t { FirstRecord, Step, Gathered, Same };
enum class Back : uint8_t { Nothing, Request, Reply, Both };

// One row of this type describes one gatherer; Gather::run is the same code for all of them and
// branches on these members. A change in run therefore has to be checked against each row.
struct Member {
    const char *name;
    uint16_t code;
    InnerFn inner;
    Start start;
    uint32_t chunk;
    bool loop_on_start;  /* loop while start < max (else while gathered < max) */
    Next after_records;
    Next after_empty;
    bool limit_every;    /* the limit tested after every chunk (else after an empty one) */
    Back probe_fails;
    Back chunk_fails;
    Back limit;
    bool order17_trace;
};

int r5dvsinvld_inner(T_ZUB_DEVICE *d, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return PSCr5dvsinvld_2(d, second, p, r, verbose);
}
// The second pointer and the verbose argument are dropped here: inner_query takes verbose from the
// request, and the private copy carries the caller's value.
int raid5valid_inner(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    return PSCraid5valid_2(d, p, r);
}
int raid5info_inner(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    return PSCraid5info_2(d, p, r);
}
int metainfo_inner(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    return PSCmetainfo_2(d, p, r);
}

// Entry numbers may have gaps, so the loop runs until the start reaches the maximum rather than
// until enough records are counted. After records the reply names the next start; after an empty
// chunk the start steps over 0x2AA entries.
constexpr Member kGatherR5Invld{"PSCr5dvsinvld", 0x0107, r5dvsinvld_inner, Start::FirstU16, 0x2AA, true,
                          Next::FirstRecord, Next::Step, false, Back::Reply, Back::Both, Back::Both, false};
constexpr Member kGatherR5Valid{"PSCraid5valid", 0x0198, raid5valid_inner, Start::FirstU32, 0x1000, true,
                          Next::FirstRecord, Next::Step, false, Back::Reply, Back::Both, Back::Both, true};
constexpr Member kGatherR5Info{"PSCraid5info", 0x0198, raid5info_inner, Start::FirstU16, 0x400, false,
                         Next::Step, Next::Step, false, Back::Reply, Back::Both, Back::Request, false};
// The start is the number of records placed so far, so an empty chunk leaves it where it was and
// the same query is sent again. kMetaEmptyChunksMax bounds that repetition.
constexpr Member kGatherMeta0{"PSCmetainfo", 0x0162, metainfo_inner, Start::Gathered, 0x1000, false,
                        Next::Gathered, Next::Same, true, Back::Nothing, Back::Request, Back::Request, false};
constexpr Member kGatherMeta1{"PSCmetainfo", 0x0162, metainfo_inner, Start::Zero, 0x800, false,
                        Next::Step, Next::Step, true, Back::Nothing, Back::Request, Back::Request, false};
constexpr Member kGatherMetaOther{"PSCmetainfo", 0x0162, metainfo_inner, Start::Zero, 0x800, false,
                            Next::Same, Next::Same, true, Back::Nothing, Back::Request, Back::Request, false};

/* Chunks of the meta-device table that may come back empty in a row
 * before the gathering gives up: its start entry need not move, so
 * nothing else would end the loop. */
constexpr unsigned kMetaEmptyChunksMax = 16;

// Level 0x5670 gives 0x2000, levels 0x5671 to 0x5770 give 0x4000, and 0x5771 and above give
// 0x10000.
uint32_t start_limit(uint16_t level)
{
    if (level < 0x5671)
        return 0x2000;
    if (level <= 0x5770)
        return 0x4000;
    return 0x10000;
}

// Declared apart from its definition because GCC does not accept a trailing attribute on a
// definition. The attribute makes the compiler check the arguments against the format.
void trace_text(uint32_t mask, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void trace_text(uint32_t mask, const char *fmt, ...)
{
    if (getVerbosity() == 0)
        return;
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    sdebugCall(mask, text, __FILE__, __LINE__);
}

// Frees both blocks on every way out of run, including the one where only the first allocation
// succeeded. It must not be copied, since two owners would free the same blocks.
struct Copies {
    zub_syscall_parms *p = nullptr;
    zub_syscall_results *r = nullptr;
    ~Copies()
    {
        if (r != nullptr)
            qemFreeF(r, __FILE__, __LINE__);
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    }
};

// State of one gathering. area and room are the caller's destination and its size, used counts the
// bytes filled and records the records placed there; cut tells that a chunk did not fit
// completely.
struct Gather {
    const Member &m;
    T_ZUB_DEVICE *dev;
    void *second;
    zub_syscall_parms *p;
    zub_syscall_results *r;
    int verbose;
    Copies c;
    unsigned char *area = nullptr;
    uint64_t room = 0, used = 0;
    bool cut = false;
    uint32_t records = 0;
    GatheredRecords placed{};

    /* The reply copy over the caller's reply, the caller's own buffer kept;
     * records gathered into the data area stay, with the counts that
     * describe them. */
    void reply_back(bool keep_gathered)
    {
        unsigned char *ext = r->ext_data_buffer;
        const uint32_t size = r->ext_data_buffer_size;
        // Records already gathered into the caller's data area must outlive the copy. In that case
        // the reply is copied in two pieces, up to the data area and from behind it; otherwise it
        // goes over in one piece.
        const bool in_data = keep_gathered && area == r->data;
        std::memcpy(r, c.r, in_data ? offsetof(zub_syscall_results, data) : sizeof *r);
        if (in_data) {
            std::memcpy(reinterpret_cast<unsigned char *>(r) + offsetof(zub_syscall_results, data) + sizeof r->data,
                        reinterpret_cast<unsigned char *>(c.r) + offsetof(zub_syscall_results, data) + sizeof r->data,
                        sizeof *r - offsetof(zub_syscall_results, data) - sizeof r->data);
        }
        r->ext_data_buffer = ext;
        r->ext_data_buffer_size = size;
        // Set after the copy, which has just overwritten these members with the figures of the
        // last chunk.
        if (keep_gathered) {
            if (area == r->data)
                r->data_length = static_cast<uint16_t>(used);
            else
                r->ext_data_length = static_cast<uint32_t>(used);
            r->number_of_records = records;
        }
    }
    void copy_back(Back b, bool keep_gathered)
    {
        // The whole private request goes back, so the caller sees the last start entry and the
        // chunk's entry count instead of its own values.
        if (b == Back::Request || b == Back::Both)
            std::memcpy(p, c.p, sizeof *p);
        if (b == Back::Reply || b == Back::Both)
            reply_back(keep_gathered);
    }
    void order17()
    {
        if (m.order17_trace)
            trace_text(ZUB_TRACE_ERROR_SYS, "%s Order 17: 0x%x", m.name, c.r->order17_return_code);
    }
    /* Appends the whole records of the reply copy; a chunk cut by the room
     * fills the area. */
    int append()
    {
        /* The caller walks number_of_records x bytes_per_record: records of
         * another length cannot join those placed. */
        if (!placed.joins(c.r->number_of_records, c.r->bytes_per_record)) {
            // The lengths and counts are written before leaving, so the records placed so far
            // remain readable with the stride they were stored with.
            stride_change_trace(m.name, c.r->bytes_per_record, placed.stride);
            if (area == r->data)
                r->data_length = static_cast<uint16_t>(used);
            else
                r->ext_data_length = static_cast<uint32_t>(used);
            r->number_of_records = records;
            r->bytes_per_record = static_cast<uint32_t>(placed.stride);
            return ZUB_INTERNAL_ERROR;
        }
        uint32_t copied = 0;
        const int rc = append_records(area, room, &used, c.r, &copied);
        records += copied;
        placed.add(copied, c.r->bytes_per_record);
        // A chunk that did not fit is no failure for the caller of append, which returns on any
        // nonzero code. It is remembered in cut instead; full then ends the loop and makes run
        // answer ZUB_MORE_DATA.
        if (rc == ZUB_MORE_DATA)
            cut = true;
        return rc == ZUB_MORE_DATA ? 0 : rc;
    }
    bool full() const { return cut || used >= room; }

    int run(uint64_t ctx)
    {
        p->syscall_id = m.code;
        int daemon_rc = 0;
        // An answer of 1 ends the run with the code delivered in daemon_rc, before any private
        // copy is made. The code is set in the caller's request first because this call already
        // receives it.
        if (chunked_to_daemon(ctx, dev, p, r, verbose, &daemon_rc) == 1)
            return daemon_rc;

        c.p = static_cast<zub_syscall_parms *>(
            qemMallocF(sizeof *c.p, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (c.p != nullptr)
            c.r = static_cast<zub_syscall_results *>(
                qemMallocF(sizeof *c.r, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (c.p == nullptr || c.r == nullptr) {
            trace_text(ZUB_TRACE_ERROR_SYS, "calloc failed");
            return kCopyFailed;
        }
        // Chunking rewrites the start entry and the entry count, and each chunk overwrites the
        // reply. Working on copies keeps both from the caller until copy_back or the closing
        // assignments.
        std::memcpy(c.p, p, sizeof *c.p);
        std::memcpy(c.r, r, sizeof *c.r);

        // A remote request is bounded by the level it names for the remote side, not by that of
        // the local device.
        const uint16_t level =
            p->remote_syscall_f == 1 ? p->remote_ucode_version : static_cast<uint16_t>(dev->ucode_level);
        const uint32_t limit = start_limit(level);
        if (p->use_ext_data_buff_f == 1) {
            area = r->ext_data_buffer;
            room = r->ext_data_buffer_size;
            trace_text(ZUB_TRACE_DEBUG_SYS, "%s is using ext_data", m.name);
        } else {
            area = r->data;
            room = sizeof r->data;
            trace_text(ZUB_TRACE_DEBUG_SYS, "%s is not using ext_data", m.name);
        }

        if (c.p->entry_count == 0)
            c.p->entry_count = kAllEntries;
        c.p->cache_override |= 0x04;

        // This first query asks for as much as the caller wanted. If it returns 0, its records are
        // the whole result. If it returns ZUB_MORE_DATA, only its maximum and perhaps its first
        // entry number are used; the records are dropped and read again in chunks.
        int rc = m.inner(dev, second, c.p, c.r, verbose);
        if (rc != 0 && rc != ZUB_MORE_DATA) {
            trace_text(ZUB_TRACE_ERROR_SYS, "%s failed getting max records", m.name);
            copy_back(m.probe_fails, false);
            order17();
            return rc;
        }
        // Saved now because each chunk overwrites the reply. This value bounds the loop and is
        // also the one reported at the end.
        const uint32_t max = c.r->max_record_number;
        if (rc == 0) {
            const int arc = append();
            if (arc != 0)
                return arc;
        } else {
            uint32_t start = 0;
            // Starting at the first record's own number skips the unused entries before it: a
            // first record numbered 0x120 makes the first chunk start there instead of at 0.
            if (m.start == Start::FirstU16) {
                uint16_t v;
                std::memcpy(&v, c.r->data, sizeof v);
                start = v;
            } else if (m.start == Start::FirstU32) {
                std::memcpy(&start, c.r->data, sizeof start);
            }
            c.p->entry_count = m.chunk;
            unsigned empty_run = 0;
            // The room is tested first, so an external area of size 0 sends no chunk and ends in
            // ZUB_MORE_DATA.
            while (!full() && (m.loop_on_start ? start < max : records < max)) {
                if (m.start == Start::Gathered)
                    start = records;
                c.p->start_entry = start;
                trace_text(ZUB_TRACE_DEBUG_SYS,
                           " totalrecordsTransferred=%d max_record=%d start_entry=%d entry_count=%d",
                           static_cast<int>(records), static_cast<int>(max), static_cast<int>(start),
                           static_cast<int>(c.p->entry_count));
                rc = m.inner(dev, second, c.p, c.r, verbose);
                if (rc != 0 && rc != ZUB_MORE_DATA) {
                    copy_back(m.chunk_fails, false);
                    order17();
                    return rc;
                }
                // Both members must be nonzero for the chunk to count as holding records;
                // otherwise append is skipped and the start moves by after_empty.
                const bool has = c.r->data_length != 0 && c.r->number_of_records != 0;
                if (has) {
                    empty_run = 0;
                    const int arc = append();
                    if (arc != 0)
                        return arc;
                }
                // For PSCraid5valid an empty chunk at 0x20 moves the start by 0x1000 to 0x1020,
                // while a chunk with records continues at the first_record_number of its reply.
                switch (has ? m.after_records : m.after_empty) {
                case Next::FirstRecord:
                    start = c.r->first_record_number;
                    break;
                case Next::Step:
                    start += m.chunk;
                    break;
                case Next::Gathered:
                    start = records;
                    break;
                case Next::Same:
                    break;
                }
                // With level 0x5700 the limit is 0x4000: an empty PSCraid5info chunk at 0x3C00
                // steps to 0x4000 and stops here, although fewer records than the maximum were
                // found. Rows without limit_every go on past the limit as long as chunks bring
                // records.
                if ((m.limit_every || !has) && start >= limit) {
                    trace_text(ZUB_TRACE_DEBUG_SYS, " max_record=%d start_entry=%d entry_count=%d, but transfer not done",
                               static_cast<int>(max), static_cast<int>(start), static_cast<int>(c.p->entry_count));
                    copy_back(m.limit, true);
                    return rc;
                }
                // Only empty chunks in a row count, since one with records resets the run. The
                // sixteenth gives up with ZUB_TIME_LIMIT.
                if (!has && m.limit_every && ++empty_run >= kMetaEmptyChunksMax) {
                    copy_back(m.limit, true);
                    return ZUB_TIME_LIMIT;
                }
            }
        }

        // The caller's request is read here, not the private one, whose flag inner_query clears.
        if (p->use_ext_data_buff_f == 1)
            r->ext_data_length = static_cast<uint32_t>(used);
        else
            r->data_length = static_cast<uint16_t>(used);
        r->bytes_per_record = placed.reported_stride(c.r->bytes_per_record);
        r->format = c.r->format;
        r->iterations = c.r->iterations;
#if !ZUB_EARLIER_LEVEL
        r->syscall_elapsed_time = c.r->syscall_elapsed_time; /* the earlier reply block has no such member */
#endif
        r->number_of_records = records;
        r->max_record_number = max;
        // An area filled to its last byte is reported like a cut one, even when the last query
        // returned 0.
        return full() ? ZUB_MORE_DATA : rc;
    }
};

/* Entry of a gatherer after its first argument check: the verbose bit,
 * trigger, entry trace and test hook, the remaining checks, the run. */
int gather(const Member &m, T_ZUB_DEVICE *dev, void *second, zub_syscall_parms *p, zub_syscall_results *r,
           int verbose, uint64_t ctx)
{
    verbose_bit(verbose);
    zub::Frame f(m.name, __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (dev == nullptr || p == nullptr || r == nullptr)
        return f.leave(ZUB_MISSING_PARM);
    /* An external area named without its buffer has nowhere to take records. */
    if (p->use_ext_data_buff_f == 1 && r->ext_data_buffer == nullptr)
        return f.leave(ZUB_MISSING_PARM);
    // The private copies live in g and are freed when it goes out of scope, after run has written
    // its results to the caller's blocks.
    Gather g{m, dev, second, p, r, verbose, {}};
    return f.leave(g.run(ctx));
}

} // namespace

extern "C" {

int PSCraid5valid_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return inner_query(k_PSCraid5valid_2, device, p, r);
}

int PSCraid5info_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return inner_query(k_PSCraid5info_2, device, p, r);
}

int PSCmetainfo_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return inner_query(k_PSCmetainfo_2, device, p, r);
}

int PSCmetamap(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCmetamap, Args{device, p, r, 0, 0, true, -1, nullptr});
}

int PSCr5dvsinvld(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    // The context is read from the device for the call below, so a null device has to be answered
    // here and not in gather.
    if (device == nullptr)
        return ZUB_MISSING_PARM; /* before any trace */
    return gather(kGatherR5Invld, device, second, p, r, verbose, device->broker_context);
}

int PSCraid5valid(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    // The request's verbose member is read before gather can check the pointer, so null is
    // answered here, with a code of its own.
    if (p == nullptr)
        return ZUB_NULL_PARMS; /* before any trace */
    const uint64_t ctx = device != nullptr ? device->broker_context : broker_context;
    return gather(kGatherR5Valid, device, nullptr, p, r, static_cast<int>(p->verbose), ctx);
}

int PSCraid5info(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    const uint64_t ctx = device != nullptr ? device->broker_context : broker_context;
    // A null request passes with verbose 0 and is refused in gather with ZUB_MISSING_PARM, unlike
    // in PSCraid5valid.
    return gather(kGatherR5Info, device, nullptr, p, r, p != nullptr ? static_cast<int>(p->verbose) : 0, ctx);
}

int PSCmetainfo(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    const uint64_t ctx = device != nullptr ? device->broker_context : 0;
    const int verbose = p != nullptr ? static_cast<int>(p->verbose) : 0;
    const int sub = p != nullptr ? p->sys_f6_sub_command : 0;
    // The row follows the caller's sub-command. A null request counts as sub-command 0, which
    // gives gather a name for its frame before it refuses the call.
    const Member &m = sub == 0 ? kGatherMeta0 : sub == 1 ? kGatherMeta1 : kGatherMetaOther;
    return gather(m, device, nullptr, p, r, verbose, ctx);
}

} // extern "C"
