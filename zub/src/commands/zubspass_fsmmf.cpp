/*
 * zubspass_fsmmf.cpp - the fsmmf record query (0x017F): one query with its
 * records converted by layout, and the public entry that works on a private
 * request and a reply copy and, for the two layouts whose records carry a
 * resume key, gathers every record across as many queries as it takes.
 */
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

constexpr int kMemClass = 55;
constexpr uint16_t kCode = 0x017F;
constexpr uint8_t kKeyedOrder = 10, kNumberedOrder = 1, kNumberedFormat = 0x10;
/* The reply's data area as a gathering destination. */
constexpr uint64_t kDataAreaRoom = ZUB_SYSCALL_DATA_LEN; /* the smaller area at the earlier level */

// Builds a layout's field set at compile time from the offsets of its two-byte and four-byte
// members. The set has twelve places and k1_8, with six offsets in each list, already takes them
// all, so a longer layout needs a larger set.
constexpr auto L(std::initializer_list<uint16_t> u16, std::initializer_list<uint16_t> u32)
{
    zub::sactv::FieldSetOf<12> s{};
    for (uint16_t o : u16)
        s = zub::sactv::at(s, o, 2);
    for (uint16_t o : u32)
        s = zub::sactv::at(s, o, 4);
    return s;
}
constexpr auto k1_1 = L({0, 2, 12, 28}, {16, 20, 24});
constexpr auto k1_2 = L({0, 2, 12, 28}, {16, 20, 24, 32, 36});
constexpr auto k1_3 = L({0, 2, 4, 12, 28, 30}, {16, 20, 24, 32, 36});
constexpr auto k1_8 = L({0, 2, 4, 12, 28, 30}, {16, 20, 24, 32, 36, 40});
constexpr auto k2 = L({0, 2}, {});
constexpr auto k3 = L({0, 2, 4}, {8});
constexpr auto k4 = L({0, 2}, {4, 8});
constexpr auto k7 = L({0, 18}, {});
constexpr auto k8 = L({}, {0});
// The four-byte member at offset 0 is the resume key that key_at reads, so it has to stay in this
// layout for the key to serve as a start entry.
constexpr auto k10 = L({4}, {0, 8});

// The sub-command decides first; for commands 1, 4 and 5 the sub-format decides as well. A pair
// without a case gets kNoFields, so a new format needs its own case here.
Layout fsmmf_layout(const zub_syscall_parms *p)
{
    const uint8_t sf = p->sys_f6_sub_format;
    switch (p->sys_f6_sub_command) {
    case 1:
        switch (sf) {
        case 1:
            return zub::sactv::of(k1_1);
        case 2:
            return zub::sactv::of(k1_2);
        case 3:
        case 4:
        case 5:
        case 0x10:
            return zub::sactv::of(k1_3);
        case 8:
            return zub::sactv::of(k1_8);
        }
        return kNoFields;
    case 2:
        return zub::sactv::of(k2);
    case 3:
        return zub::sactv::of(k3);
    case 4:
        return sf == 1 || sf == 2 ? zub::sactv::of(k4) : kNoFields;
    case 5:
        return sf == 1 ? zub::sactv::of(k4) : kNoFields;
    case 7:
        return zub::sactv::of(k7);
    case 8:
        return zub::sactv::of(k8);
    case 10:
        return zub::sactv::of(k10);
    }
    return kNoFields;
}

// Only this descriptor names fsmmf_layout. k_query has a null layout because its records come
// through PSCfsmmfquery_int and are converted there; a layout in both would convert them twice.
const Desc k_int{"PSCfsmmfquery_int", kCode, -1, -1, Engine::Complex, kNeedDevice | kVerboseArg | kConvertOnMore,
                 fsmmf_layout, 0, kNoFields, 0, ZUB_SYSCALL_NO_MEMORY};
const Desc k_query{"PSCfsmmfquery", kCode, -1, -1, Engine::Complex, kNeedDevice | kVerboseArg | kCodeInBody,
                   nullptr, 0, kNoFields, 0, ZUB_SYSCALL_NO_MEMORY};

void *alloc(size_t n) { return qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

/* The private request: the caller's named members only, so that its
 * timeout, verbose, parameter block and flags never travel. */
void private_request(zub_syscall_parms *q, const zub_syscall_parms *p)
{
    // The block must arrive zeroed, as query_body allocates it: members not assigned here are left
    // as they are.
    q->syscall_id = kCode;
    q->sys_f6_sub_command = p->sys_f6_sub_command;
    q->sys_f6_sub_format = p->sys_f6_sub_format;
    q->start_entry = p->start_entry;
    q->entry_count = p->entry_count;
    q->sys_parm_byte6 = p->sys_parm_byte6;
    q->sys_parm_byte7 = p->sys_parm_byte7;
    q->sys_parm1 = p->sys_parm1;
    q->sys_parm2 = p->sys_parm2;
    // Bytes 6 and 7 travel twice, once as they stand and once widened with their sign into
    // parameters 3 and 4: 0x05 becomes 0x00000005 and 0xFF becomes 0xFFFFFFFF.
    q->sys_parm3 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p->sys_parm_byte6)));
    q->sys_parm4 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p->sys_parm_byte7)));
    q->disable_host_dev_lock_f = p->disable_host_dev_lock_f;
    q->socket_syscall_f = p->socket_syscall_f;
    q->remote_syscall_f = p->remote_syscall_f;
    q->vql_group_number = p->vql_group_number;
    q->use_ext_data_buff_f = p->use_ext_data_buff_f;
    q->vql_hop_list_length = p->vql_hop_list_length;
    q->vql_hop_list_p = p->vql_hop_list_p;
    q->cache_override = p->cache_override;
    q->access_tag = p->access_tag;
    std::memcpy(q->access_id, p->access_id, sizeof q->access_id);
    q->specified_director = p->specified_director;
    q->director_types = p->director_types;
    q->director_num = p->director_num;
    // The copy stops at the terminator or at the end of the field. The terminator itself is not
    // copied; for a shorter string it comes from the zeroed block.
    std::memcpy(q->zelid, p->zelid, strnlen(p->zelid, sizeof q->zelid));
}

bool gathers(const zub_syscall_parms *q)
{
    return q->sys_f6_sub_command == kKeyedOrder ||
           (q->sys_f6_sub_command == kNumberedOrder && q->sys_f6_sub_format == kNumberedFormat);
}

/* The reply copy over the caller's reply, the caller's external buffer kept. */
void hand_back(zub_syscall_results *r, const zub_syscall_results *copy)
{
    // The assignment below replaces the whole reply, pointer and size included, and gather clears
    // both in the copy. Without saving them first the caller would lose its own buffer.
    unsigned char *const ext = r->ext_data_buffer;
    const uint32_t size = r->ext_data_buffer_size;
    *r = *copy;
    r->ext_data_buffer = ext;
    r->ext_data_buffer_size = size;
}

/* Bytes of the transfer's records, or -1 when its count and stride pass
 * the data area. */
int64_t record_bytes(const zub_syscall_results *c)
{
    // Both factors are widened before the product, so it cannot wrap: 0x10000 records of 0x10000
    // bytes give 0x100000000 and so -1, where 32 bits would give 0 and pass. No records give 0,
    // which is not an error.
    const uint64_t n = c->number_of_records, stride = c->bytes_per_record;
    if (n * stride > sizeof c->data)
        return -1;
    return static_cast<int64_t>(n * stride);
}

uint32_t key_at(const unsigned char *rec)
{
    // Copied bytewise because a record may start at an address that is not aligned for a 32-bit
    // read.
    uint32_t k;
    std::memcpy(&k, rec, 4);
    return k;
}

// Owns nothing: query_body allocates q and copy and releases them after gather has returned.
struct Gather {
    T_ZUB_DEVICE *dev;
    zub_syscall_parms *p;      /* the caller's */
    zub_syscall_results *r;    /* the caller's */
    zub_syscall_parms *q;      /* private */
    zub_syscall_results *copy; /* reply copy */
    int verbose;
};

void progress_line(uint32_t records, uint32_t max, const zub_syscall_parms *q)
{
    if (getVerbosity() == 0)
        return;
    char text[200];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__,
                  " totalrecordsTransferred=%d max_record=%d start_entry=%d entry_count=%d", static_cast<int>(records),
                  static_cast<int>(max), static_cast<int>(q->start_entry), static_cast<int>(q->entry_count));
    sdebugCall(ZUB_TRACE_DEBUG_SYS, text, __FILE__, __LINE__);
}

/* The gathering loop, entered on a first answer of -8 with the caller's
 * request asking for its external buffer. */
int gather(Gather &g, int rc)
{
    zub_syscall_results *const c = g.copy;
    const bool external = g.p->use_ext_data_buff_f == 1;
    unsigned char *dest = external ? g.r->ext_data_buffer : g.r->data;
    // A null external buffer gives no room, so the loop is never entered and the answer is
    // ZUB_MORE_DATA with nothing stored.
    uint64_t room = external ? (dest != nullptr ? g.r->ext_data_buffer_size : 0) : kDataAreaRoom;
    zub::sactv::line(ZUB_TRACE_DEBUG_SYS,
                     external ? "PSCfsmmfquery is using ext_data" : "PSCfsmmfquery is not using ext_data");
    c->ext_data_buffer = nullptr;
    c->ext_data_buffer_size = 0;
    const bool keyed = g.q->sys_f6_sub_command == kKeyedOrder;
    uint64_t used = 0;
    uint32_t records = 0, max = c->max_record_number, rounds = 1;
    GatheredRecords gathered;
    bool finished = false, full = false;
    // Each pass digests the reply already in the copy and fetches the next one at its end. The
    // first pass therefore works on the answer query_body has obtained.
    while (!finished && room > used) {
        // A later query has failed. The caller gets the private request, whose start entry and
        // count are those of the failing query, and that query's reply instead of the totals
        // gathered so far.
        if (rc != 0 && rc != ZUB_MORE_DATA) {
            *g.p = *g.q;
            hand_back(g.r, c);
            return rc;
        }
        if (c->data_length == 0 || c->number_of_records == 0)
            break;
        const int64_t bytes = record_bytes(c);
        // The stride is a divisor further down, so it must not be 0, and a keyed record has to
        // hold at least its four-byte key.
        if (bytes < 0 || c->bytes_per_record < (keyed ? 4u : 1u)) {
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        const uint32_t stride = c->bytes_per_record;
        if (!gathered.joins(c->number_of_records, stride)) {
            stride_change_trace("PSCfsmmfquery", stride, gathered.stride);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        uint32_t kept = c->number_of_records;
        uint32_t next = g.q->start_entry;
        if (rc == 0) {
            finished = true;
        } else if (keyed) {
            /* The run of the last key goes again with the next query, which
             * starts at that key. */
            next = key_at(c->data + size_t{kept - 1} * stride);
            // With keys 5, 7, 9, 9 the next start is 9 and kept drops from 4 to 2: only 5 and 7
            // are stored, and the next query brings every 9 again. Storing the 9s now would
            // duplicate them, and starting past 9 could miss others that did not fit this reply.
            while (kept > 0 && key_at(c->data + size_t{kept - 1} * stride) == next)
                --kept;
            if (kept == 0) {
                /* One key fills the chunk: the next query would start where
                 * this one did. */
                full = true;
                break;
            }
        } else {
            // Numbered records have no key to repeat, so all of them are kept and the reply itself
            // names where to go on.
            next = c->first_record_number;
        }
        /* Whole records only. */
        const uint64_t fit = std::min<uint64_t>(kept, (room - used) / stride);
        if (fit > 0)
            std::memcpy(dest + used, c->data, fit * stride);
        /* Only the records placed whole are there for the caller. */
        gathered.add(fit, stride);
        // Counts the records kept, even those that did not fit, and serves the progress trace
        // only. The caller's count comes from gathered.
        records += kept;
        g.q->start_entry = next;
        // Held at 0, because an unsigned subtraction past it would ask for a huge number of
        // entries.
        g.q->entry_count = g.q->entry_count > kept ? g.q->entry_count - kept : 0;
        max = c->max_record_number;
        used += fit * stride;
        if (fit < kept) {
            full = true;
            break;
        }
        if (rc == ZUB_MORE_DATA) {
            progress_line(records, max, g.q);
            // rounds starts at 1 for the query made before the loop, so ZUB_FSMMF_MAX_ROUNDS
            // bounds the total number of queries, that first one included.
            if (rounds++ >= ZUB_FSMMF_MAX_ROUNDS) {
                rc = ZUB_TIME_LIMIT;
                break;
            }
            rc = PSCfsmmfquery_int(g.dev, g.q, c, g.verbose);
        }
    }
    // The totals are set one by one. hand_back would copy the last reply's data area over records
    // gathered into the caller's.
    if (external)
        g.r->ext_data_length = static_cast<uint32_t>(used);
    else
        g.r->data_length = static_cast<uint16_t>(used);
    g.r->number_of_records = static_cast<uint32_t>(gathered.records);
    g.r->max_record_number = max;
    g.r->bytes_per_record = gathered.reported_stride(c->bytes_per_record);
    g.r->format = c->format;
    g.r->iterations = c->iterations;
#if !ZUB_EARLIER_LEVEL
    g.r->syscall_elapsed_time = c->syscall_elapsed_time;
#endif
    // These two codes win over a full area, so the caller learns why the gathering stopped; the
    // totals above describe what was placed until then.
    if (rc == ZUB_INTERNAL_ERROR || rc == ZUB_TIME_LIMIT)
        return rc;
    return full || used >= room ? ZUB_MORE_DATA : rc;
}

int query_body(const Desc &, Args &a)
{
    const auto *o = static_cast<const t_zub_query_options *>(a.family);
    a.p->syscall_id = kCode;
    auto *q = static_cast<zub_syscall_parms *>(alloc(sizeof(zub_syscall_parms)));
    if (q == nullptr)
        return ZUB_CALLOC_FAILURE;
    private_request(q, a.p);
    // Options replace what private_request took from the caller's request.
    if (o != nullptr) {
        q->disable_host_dev_lock_f = o->disable_host_dev_lock_f;
        q->socket_syscall_f = o->socket_syscall_f;
        q->remote_syscall_f = o->remote_syscall_f;
        q->vql_group_number = o->vql_group_number;
        // Pointer and size go into the caller's reply before that is copied, so the private copy
        // starts with them and hand_back leaves them in place. A buffer without a size, or the
        // reverse, is ignored.
        if (o->ext_data_buffer != nullptr && o->ext_data_buffer_size != 0) {
            q->use_ext_data_buff_f = 1;
            a.r->ext_data_buffer = o->ext_data_buffer;
            a.r->ext_data_buffer_size = o->ext_data_buffer_size;
        }
    }
    auto *c = static_cast<zub_syscall_results *>(alloc(sizeof(zub_syscall_results)));
    if (c == nullptr) {
        zub::sactv::line(ZUB_TRACE_ERROR_SYS, "calloc failed");
        release(q);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    *c = *a.r;
    Gather g{a.dev, a.p, a.r, q, c, a.verbose};
    int rc;
    if (!gathers(q)) {
        rc = PSCfsmmfquery_int(a.dev, q, c, a.verbose);
        hand_back(a.r, c);
    } else {
        // The records must land in the copy's data area, where record_bytes and key_at look for
        // them. The caller's own wish stays readable in a.p.
        q->use_ext_data_buff_f = 0;
        rc = PSCfsmmfquery_int(a.dev, q, c, a.verbose);
        if (rc != ZUB_MORE_DATA || a.p->use_ext_data_buff_f == 0) {
            hand_back(a.r, c);
            if (a.p->use_ext_data_buff_f != 0) {
                /* One query's records, as far as the external buffer holds them. */
                const int64_t bytes = record_bytes(c);
                const uint64_t size = a.r->ext_data_buffer != nullptr ? a.r->ext_data_buffer_size : 0;
                if (bytes < 0) {
                    rc = ZUB_INTERNAL_ERROR;
                } else {
                    // With 300 bytes of records and a buffer of 256, 256 are copied and reported,
                    // and a return code of 0 becomes ZUB_MORE_DATA. A code that is already nonzero
                    // stays.
                    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(bytes), size);
                    if (n > 0)
                        std::memcpy(a.r->ext_data_buffer, c->data, n);
                    a.r->ext_data_length = static_cast<uint32_t>(n);
                    if (n < static_cast<uint64_t>(bytes) && rc == 0)
                        rc = ZUB_MORE_DATA;
                }
            }
        } else {
            rc = gather(g, rc);
        }
    }
    release(c);
    release(q);
    return rc;
}

} // namespace

extern "C" {

int PSCfsmmfquery_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    Args a{device, p, r};
    a.verbose = verbose;
    return custom(k_int, a, send_and_convert);
}

int PSCfsmmfquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                  const t_zub_query_options *options)
{
    Args a{device, p, r};
    a.verbose = options != nullptr ? static_cast<int>(options->verbose) : 0;
    // The cast only fits the pointer into Args; query_body turns it back into a const pointer and
    // just reads from it.
    a.family = const_cast<t_zub_query_options *>(options);
    return custom(k_query, a, query_body);
}

} // extern "C"
