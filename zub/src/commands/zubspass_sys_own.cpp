/*
 * zubspass_sys_own.cpp - the system queries with their own steps: fix-ups,
 * director maximums, the fix table, quick configuration, the policy
 * record, counted statistics, the environment trace, ping polling, error
 * records, the follow-up and paged reads. Each runs on the shared frame and
 * converter, and every count the array sends is bounded by the buffer that
 * holds the records.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubspass_sys_internal.h"

namespace zub {
namespace sys {
namespace {

constexpr int kTooManyDirectors = -201;
constexpr uint64_t kTraceErrorSys40 = 0x00c00040u; /* error of the array-command category, level bits clear */

void reverse(unsigned char *p, size_t n) { std::reverse(p, p + n); }

uint32_t host32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }

/* Visits the family's records with a capturing callable. */
template <typename F>
uint32_t each_record(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r, uint32_t extent, F f)
{
    return walk_records(
        d, p, r, extent, [](unsigned char *rec, uint64_t avail, void *c) { (*static_cast<F *>(c))(rec, avail); },
        &f);
}

void error_text(uint64_t mask, size_t size, const char *fmt, unsigned a, unsigned b)
{
    if (getVerbosity() == 0)
        return;
    char text[256];
    qemSprintf_cf(text, std::min(size, sizeof text), __FILE__, __LINE__, fmt, a, b);
    sdebugCall(mask, text, __FILE__, __LINE__);
}

/* ---- system and code records ---- */

void fix_1969(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r)
{
    uint64_t room = 0;
    unsigned char *rec = record_area(d, p, r, &room);
    if (rec != nullptr && room >= 244 && rec[243] != 0 && std::memcmp(rec + 7, "1969", 4) == 0)
        rec[243] = 0;
}

int sysinfo_body(const Desc &d, Args &a)
{
    int rc = send(d, a);
    if (converts_on(d, rc)) {
        const Layout l = sysinfo_layout(a.p);
        rc = convert_bounded(d, l, a.p, a.r, rc);
        each_record(d, a.p, a.r, l.extent(), [](unsigned char *rec, uint64_t) {
            for (unsigned off : {36u, 68u, 84u, 92u})
                std::memset(rec + off, 0, 4);
        });
    }
    fix_1969(d, a.p, a.r);
    return rc;
}

int sysinfo_2_body(const Desc &, Args &a)
{
    return PSCsysinfo(a.dev, nullptr, a.p, a.r, static_cast<int>(a.p->verbose));
}

int codes_with_max(const Desc &d, Args &a, unsigned max)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    const unsigned count = a.r->number_of_records & 0xFFFFu;
    if (count > max) {
        error_text(kTraceErrorSys40, 200, "Syscall returned record count (0x%x) greater than Max directors (0x%x)",
                   count, max);
        return kTooManyDirectors;
    }
    return convert_bounded(d, d.records(a.p), a.p, a.r, rc);
}

int syscodes_body(const Desc &d, Args &a) { return codes_with_max(d, a, 128); }

int syscodes_2_body(const Desc &d, Args &a)
{
#if ZUB_EARLIER_LEVEL
    const unsigned max = 64;
#else
    const unsigned max = (static_cast<uint32_t>(a.dev->ucode_level) & 0xFFFFu) < 0x5874u ? 64 : 128;
#endif
    return codes_with_max(d, a, max);
}

constexpr Field kIndexOnly[] = {{0, 2}};

int syscindx_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    /* The index is turned in every case, failures included. */
    const Layout l = converts_on(Desc{d.name, 0, 0, 0, d.engine, kConvertOnMore, nullptr, 0, kNoFields, 0, 0}, rc)
                         ? syscindx_layout(a.p)
                         : lay(kIndexOnly);
    const int bounded = convert_bounded(d, l, a.p, a.r, rc);
    return (rc == 0 || rc == ZUB_MORE_DATA) ? bounded : rc;
}

constexpr auto kMemdbHead = [] {
    FieldSet<7> s{};
    s.run(4, 7, 4, 4);
    return s;
}();
constexpr auto kMemdb1 = [] {
    FieldSet<8> s{};
    s.at(2, 2).run(4, 7, 4, 4);
    return s;
}();
constexpr auto kMemdb2 = [] {
    FieldSet<13> s{};
    s.at(2, 2).at(6, 2).at(10, 2).run(16, 10, 4, 4);
    return s;
}();

int sysmemdb_body(const Desc &d, Args &a)
{
    if (a.p->entry_count == 0)
        a.p->entry_count = 0xFFFF;
    int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    Desc first = d;
    first.flags |= kFirstOnly;
    switch (a.p->sys_f6_sub_command) {
    case 0: {
        rc = convert_bounded(first, lay(kMemdbHead), a.p, a.r, rc);
        bool cut = false;
        each_record(first, a.p, a.r, lay(kMemdbHead).extent(), [&cut](unsigned char *rec, uint64_t avail) {
            const unsigned n = rec[0];
            for (unsigned i = 0; i < n; ++i) {
                if (38u + 32u * i + 2u > avail) {
                    cut = true;
                    break;
                }
                reverse(rec + 38 + 32 * i, 2);
            }
        });
        return cut ? ZUB_INTERNAL_ERROR : rc;
    }
    case 1:
        return convert_bounded(first, lay(kMemdb1), a.p, a.r, rc);
    case 2:
        return convert_bounded(d, lay(kMemdb2), a.p, a.r, rc);
    default:
        return rc;
    }
}

int syrentble_body(const Desc &d, Args &a)
{
    auto *table = static_cast<syren_table *>(a.family);
    TempReply tmp;
    if (tmp.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    if (a.p->use_ext_data_buff_f == 1)
        return kOutOfRange;
    a.r = tmp.r;
    const int rc = send(d, a);
    zub_syscall_results *r = tmp.r;
    table->status = r->order17_return_code;
    if (!converts_on(d, rc))
        return rc;
    const unsigned char *src = r->data;
    if (r->format <= 5) {
        table->num_recs = get_be16(r->data + 0);
        table->rec_len = get_be16(r->data + 2);
        table->first_rec = get_be16(r->data + 4);
        table->max_rec = get_be16(r->data + 6);
        table->hdr_word1 = get_be16(r->data + 8);
        table->hdr_word2 = get_be16(r->data + 10);
        table->hdr_word3 = get_be32(r->data + 12);
        src += 16;
    } else {
        table->num_recs = static_cast<uint16_t>(r->number_of_records);
        table->rec_len = static_cast<uint16_t>(r->bytes_per_record);
        table->first_rec = static_cast<uint16_t>(r->first_record_number);
        table->max_rec = static_cast<uint16_t>(r->max_record_number);
        table->hdr_word1 = static_cast<uint16_t>(r->sub_header1 >> 16);
        table->hdr_word2 = static_cast<uint16_t>(r->sub_header1);
        table->hdr_word3 = r->sub_header2;
    }
    if (table->num_recs > ZUB_SYREN_MAX_ENTRIES) {
        table->num_recs = ZUB_SYREN_MAX_ENTRIES;
        if (getVerbosity() != 0)
            sdebugCall(kTraceErrorSys40, "syren_table_p->num_recs is ridiculously big, probable error", __FILE__,
                       __LINE__);
    }
    /* An entry slot holds 8 bytes whatever rec_len says, and the source
     * entries must lie inside the reply's data area. */
    const size_t len = std::min<size_t>(table->rec_len, ZUB_SYREN_ENTRY_SIZE);
    const unsigned char *end = r->data + sizeof r->data;
    for (unsigned i = 0; i < table->num_recs; ++i) {
        const unsigned char *from = src + static_cast<size_t>(i) * ZUB_SYREN_ENTRY_SIZE;
        if (from + len > end)
            return ZUB_INTERNAL_ERROR;
        std::memcpy(table->entries[i], from, len);
    }
    return rc;
}

/* The fix table as the array sends it, engine trace flag 0. */
int syrentble2_body(const Desc &d, Args &a)
{
    const int rc = call_engine(d, a.dev, nullptr, a.p, a.r, 0, 0);
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}

/* ---- directors and ports ---- */

int saportcfg_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    each_record(d, a.p, a.r, 9, [](unsigned char *rec, uint64_t) {
        if (rec[0] >= 1 && rec[0] <= 64)
            rec[8] |= 0x0F;
    });
    if (converts_on(Desc{d.name, 0, 0, 0, d.engine, kConvertOnMore, nullptr, 0, kNoFields, 0, 0}, rc) &&
        claims_past_area(d, a.p, a.r, 9))
        return ZUB_INTERNAL_ERROR;
    return rc;
}

int fcnamesv_body(const Desc &d, Args &a)
{
    const unsigned sub = a.p->sys_f6_sub_command;
    if ((sub == 0 || sub == 2) && a.p->entry_count == 0)
        a.p->entry_count = 0xFFFF;
    if (sub == 1)
        a.p->specified_director = 1;
    return send_and_convert(d, a);
}

/* ---- configuration records ---- */

int quickcnfg_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (rc != 0)
        return rc;
    uint64_t room = 0;
    unsigned char *area = record_area(d, a.p, a.r, &room);
    const bool ext = area != a.r->data;
    if (area == nullptr || (ext && a.r->ext_data_buffer_size < ZUB_QUICKCNFG_HOST_SIZE))
        return ZUB_BAD_PARMS;
    unsigned char host[ZUB_QUICKCNFG_HOST_SIZE];
    PSCquickcnfg_endianize(a.r, area, static_cast<uint32_t>(room), host);
    std::memcpy(area, host, sizeof host);
    convert_sub_headers(a.r);
    const uint64_t claimed = std::min<uint64_t>(a.r->number_of_records, ZUB_QUICKCNFG_MAX_ENTRIES);
    return claimed * a.r->bytes_per_record > room ? ZUB_INTERNAL_ERROR : rc;
}

/* ---- network and IP security ---- */

constexpr unsigned kPolicyRuleCount = 108;
constexpr unsigned kPolicyRules = 704;
constexpr unsigned kPolicyRuleSize = 48;
constexpr unsigned kPolicyItemSize = 32;

struct Selection {
    unsigned char *block;
    uint32_t size;
    bool turn; /* the first two words go big-endian in place */
};

int selection_body(const Desc &d, Args &a)
{
    auto *s = static_cast<Selection *>(a.family);
    if (s->turn) {
        reverse(s->block, 4);
        reverse(s->block + 4, 4);
    }
    a.p->extra_parms_p = s->block;
    a.p->extra_parms_length = s->size;
    return send_and_convert(d, a);
}

int policy_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc) || static_cast<int32_t>(a.r->number_of_records) <= 0)
        return rc;
    uint64_t room = 0;
    unsigned char *rec = record_area(d, a.p, a.r, &room);
    if (rec == nullptr)
        return rc;
    const int prc = qrvZubEndianize_9235_policy(
        rec, 0, static_cast<uint32_t>(std::min<uint64_t>(room, ZUB_IPSEC_POLICY_SIZE)));
    return prc != 0 ? ZUB_INTERNAL_ERROR : rc;
}

constexpr auto kGigeHead = [] {
    FieldSet<24> s{};
    s.run(0, 24, 4, 4);
    return s;
}();
constexpr auto kGigeEntry = [] {
    FieldSet<14> s{};
    s.run(0, 14, 4, 4);
    return s;
}();

int gigedirstats_body(const Desc &d, Args &a)
{
    int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    rc = convert_bounded(d, lay(kGigeHead), a.p, a.r, rc);
    bool cut = false;
    const uint64_t stride = a.r->bytes_per_record;
    each_record(d, a.p, a.r, lay(kGigeHead).extent(), [&cut, stride](unsigned char *rec, uint64_t avail) {
        const uint64_t n = host32(rec + 92);
        const uint64_t limit = std::min(stride, avail);
        const uint64_t fit = limit >= 128 ? (limit - 128) / 80 : 0;
        if (n > fit)
            cut = true;
        for (uint64_t j = 0; j < std::min(n, fit); ++j)
            convert_record(rec + 128 + 80 * j, lay(kGigeEntry));
    });
    return cut ? ZUB_INTERNAL_ERROR : rc;
}

constexpr unsigned kGigeConfigSize = 1360;

int gigeconfig_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc) || static_cast<int32_t>(a.r->number_of_records) <= 0)
        return rc;
    uint64_t room = 0;
    if (record_area(d, a.p, a.r, &room) == nullptr || room < kGigeConfigSize ||
        a.r->bytes_per_record < kGigeConfigSize)
        return ZUB_INTERNAL_ERROR;
    return convert_bounded(d, d.records(a.p), a.p, a.r, rc);
}

/* ---- cache partitions ---- */

constexpr auto kGeneralShort = [] {
    FieldSet<6> s{};
    s.run(0, 6, 4, 4);
    return s;
}();
constexpr auto kGeneralLong = [] {
    FieldSet<13> s{};
    s.run(0, 6, 4, 4).run(416, 7, 4, 4);
    return s;
}();

int generalconfig_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (rc != 0)
        return rc;
    const bool brief = a.r->data_length == 416 || a.r->ext_data_length == 416;
    return convert_bounded(d, brief ? lay(kGeneralShort) : lay(kGeneralLong), a.p, a.r, rc);
}

/* ---- array environment trace ---- */

int envtrace_body(const Desc &d, Args &a)
{
    auto *rec = static_cast<T_ZUB_ENVTRACE_REC *>(a.family);
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    TempReply tmp;
    if (tmp.r == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    a.r = tmp.r;
    const int rc = send(d, a);
    zub_syscall_results *r = tmp.r;
    convert_sub_headers(r);
    if (!converts_on(d, rc))
        return rc;
    const unsigned char *src = r->data;
    if ((static_cast<uint32_t>(a.dev->ucode_level) & 0xFFu) > 0x66u) {
        rec->count = static_cast<uint16_t>(r->number_of_records);
        rec->record_length = static_cast<uint16_t>(r->bytes_per_record);
        rec->first_record = static_cast<uint16_t>(r->first_record_number);
        rec->max_record = static_cast<uint16_t>(r->max_record_number);
        rec->header1 = r->sub_header1;
        rec->header2 = r->sub_header2;
    } else {
        rec->count = get_be16(r->data + 0);
        rec->record_length = get_be16(r->data + 2);
        rec->first_record = get_be16(r->data + 4);
        rec->max_record = get_be16(r->data + 6);
        rec->header1 = get_be32(r->data + 8);
        rec->header2 = get_be32(r->data + 12);
        src += 16;
    }
    const size_t arrived = static_cast<size_t>(r->data + sizeof r->data - src);
    if (rec->count > std::min<size_t>(arrived, ZUB_ENVTRACE_MAX_DATA)) {
        rec->count = 0;
        return ZUB_BAD_PARMS;
    }
    std::memcpy(rec->data, src, rec->count);
    return rc;
}

/* ---- ping and diagnostic records ---- */

int pingpoll_body(const Desc &d, Args &a)
{
    const auto *poll = static_cast<const unsigned char *>(a.family);
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    unsigned char local[8];
    std::memcpy(local, poll, sizeof local);
    reverse(local, 4);
    reverse(local + 6, 2);
    /* The local block lives only for the call: the caller's parameter
     * pointer is put back afterwards. */
    unsigned char *saved_p = a.p->extra_parms_p;
    const uint32_t saved_len = a.p->extra_parms_length;
    a.p->extra_parms_p = local;
    a.p->extra_parms_length = sizeof local;
    const int rc = send(d, a);
    a.p->extra_parms_p = saved_p;
    a.p->extra_parms_length = saved_len;
    return rc;
}

int zelerrors_body(const Desc &d, Args &a);

constexpr Desc k_zelerrors_tm{"PSCzelerrors", 0x018A, 1, -1, Engine::Tm9200,
                              kQ4 | kCallerContext | kConvertOnMore, zelerrors_layout, 0, kNoFields, 0, -101};

int zelerrors_body(const Desc &d, Args &a)
{
    int rc;
    if (a.p->sys_f6_sub_command == 0x0B) {
        a.p->sys_f6_sub_command = 1;
        rc = call_engine(k_zelerrors_tm, a.dev, a.p, a.r, a.ctx, 0);
    } else {
        rc = call_engine(d, a.dev, nullptr, a.p, a.r, 0, static_cast<int>(a.p->verbose));
    }
    if (!converts_on(d, rc))
        return rc;
    return convert_bounded(d, zelerrors_layout(a.p), a.p, a.r, rc);
}

constexpr Desc k_saitinfo_2nd{"PSCsaitinfo", 0x0144, -1, -1, Engine::Complex, kC5, nullptr, 0, kNoFields,
                              0, -101, 0, 0, 0, "PSCsaitinfo 2nd call to zelmComplexSysCall failed with"};

int saitinfo_body(const Desc &d, Args &a)
{
    const bool follow = a.p->use_ext_data_buff_f == 1 && a.p->start_entry == 0;
    a.p->entry_count = 15;
    int rc = call_engine(d, a.dev, nullptr, a.p, a.r, 0, a.verbose);
    if (rc != 0 && rc != ZUB_MORE_DATA) {
        failure_trace(d, rc, a.r);
        return rc;
    }
    zub_syscall_results *r = a.r;
    if (!follow || r->number_of_records == 0)
        return rc;
    const uint64_t stride = r->bytes_per_record;
    if (stride == 0)
        return ZUB_GENERIC_FAILURE;
    if (r->ext_data_buffer == nullptr || r->ext_data_length > r->ext_data_buffer_size ||
        static_cast<uint64_t>(r->number_of_records) * stride > r->ext_data_length)
        return ZUB_INTERNAL_ERROR;
    const unsigned last = r->ext_data_buffer[(r->number_of_records - 1) * stride];
    const uint32_t unused = r->ext_data_buffer_size - r->ext_data_length;
    if (last == r->max_record_number || unused < stride)
        return rc;
    TempReply second;
    if (second.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    a.p->start_entry = last + 1;
    second.r->ext_data_buffer = r->ext_data_buffer + r->ext_data_length;
    second.r->ext_data_buffer_size = unused;
    rc = call_engine(d, a.dev, a.second, a.p, second.r, 0, a.verbose);
    if (rc != 0 && rc != ZUB_MORE_DATA) {
        failure_trace(k_saitinfo_2nd, rc, second.r);
        return rc;
    }
    /* The caller walks number_of_records x bytes_per_record: the second
     * call's records count when they are of the same length and lie whole
     * in the room they were given. */
    if (second.r->number_of_records != 0 && second.r->bytes_per_record != stride) {
        stride_change_trace(d.name, second.r->bytes_per_record, stride);
        return ZUB_INTERNAL_ERROR;
    }
    const uint32_t added = std::min(second.r->ext_data_length, unused);
    r->number_of_records += static_cast<uint32_t>(std::min<uint64_t>(second.r->number_of_records, added / stride));
    r->ext_data_length += added;
    return rc;
}

constexpr unsigned kIdlePagesMax = 64;

int nlru_paged(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    const uint32_t page = a.dev->ucode_level == 0x5267 ? 128 : 256;
    const uint32_t start0 = p->start_entry, count0 = p->entry_count;
    const Layout l = nlruquery_layout(p);
    std::vector<unsigned char> sum;
    uint64_t sum_records = 0, stride = 0;
    uint32_t remaining = count0, idle = 0;
    bool claimed_past = false;
    int rc = 0;
    for (unsigned k = 0; remaining > 0; ++k) {
        p->entry_count = std::min(page, remaining);
        if (k > 0)
            p->start_entry += page;
        rc = call_engine(d, a.dev, nullptr, p, r, 0, static_cast<int>(p->verbose));
        if (rc != 0 && rc != ZUB_MORE_DATA)
            break; /* a failed page would be asked for again and again */
        remaining -= p->entry_count;
        uint64_t room = 0;
        unsigned char *area = record_area(d, p, r, &room);
        const uint64_t s = r->bytes_per_record;
        const uint64_t n = static_cast<int32_t>(r->number_of_records) > 0 ? r->number_of_records : 0;
        const uint64_t whole = (area == nullptr || s < l.extent()) ? 0 : std::min<uint64_t>(n, room / s);
        claimed_past = claimed_past || (s != 0 && n * s > room);
        idle = whole == 0 ? idle + 1 : 0;
        if (idle >= kIdlePagesMax) {
            rc = ZUB_TIME_LIMIT;
            break;
        }
        if (k == 0 || sum.empty()) {
            if (whole == 0)
                continue;
            stride = s;
            sum_records = whole;
            sum.assign(area, area + whole * s);
            for (uint64_t i = 0; i < whole; ++i)
                convert_record(sum.data() + i * s, l);
            continue;
        }
        /* Later pages add into the first page's records, never past them. */
        for (uint64_t i = 0; i < std::min(whole, sum_records); ++i) {
            unsigned char *acc = sum.data() + i * stride;
            const unsigned char *rec = area + i * s;
            for (unsigned f = 0; f < 15; ++f)
                store32(acc + 12 + 4 * f, host32(acc + 12 + 4 * f) + get_be32(rec + 12 + 4 * f));
        }
    }
    if ((rc == 0 || rc == ZUB_MORE_DATA) && !sum.empty()) {
        uint64_t room = 0;
        unsigned char *area = record_area(d, p, r, &room);
        if (area != nullptr)
            std::memcpy(area, sum.data(), std::min<uint64_t>(sum.size(), room));
        if (claimed_past)
            rc = ZUB_INTERNAL_ERROR;
    }
    p->start_entry = start0;
    p->entry_count = count0;
    return rc;
}

int nlruquery_body(const Desc &d, Args &a)
{
    if (a.p->sys_f6_sub_command != 2)
        return send_and_convert(d, a);
    if (a.p->specified_director != 1)
        return kOutOfRange;
    if (a.p->entry_count == 0)
        return 0;
    try {
        return nlru_paged(d, a);
    } catch (...) {
        return ZUB_CALLOC_FAILURE;
    }
}

int sadvrecd_body(const Desc &d, Args &a)
{
    a.p->entry_count = 0xFFFF;
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    uint64_t room = 0;
    unsigned char *area = record_area(d, a.p, a.r, &room);
    const uint32_t count = a.r->number_of_records & 0xFFFFu;
    const uint32_t entries = (a.r->bytes_per_record & 0xFFFFu) / 8;
    if (area == nullptr || entries == 0 || count == 0)
        return rc;
    const uint64_t step = entries * 8ull;
    const uint64_t n = std::min<uint64_t>(count, room / step);
    for (uint64_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < entries; ++k)
            reverse(area + i * step + 8 * k + 4, 2);
    return n < count ? ZUB_INTERNAL_ERROR : rc;
}

constexpr Desc k_pingpoll{"PSCpingpoll", 0x013C, -1, -1, Engine::Complex, kC5, nullptr, 0, kNoFields,
                          0, -101, 0, 0, 0, "PSCpingpoll call to zelmSysCall failed with"};
constexpr Desc k_saitinfo{"PSCsaitinfo", 0x0144, -1, -1, Engine::Complex, kC5, nullptr, 0, kNoFields,
                          0, -101, 0, 0, 0, "PSCsaitinfo call to zelmSysCall failed with"};

int selection(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, unsigned char *block, uint32_t size,
              zub_syscall_results *r, uint64_t ctx, bool turn)
{
    Selection s{block, size, turn};
    Args a{dev, p, r, ctx};
    a.family_ok = block != nullptr;
    a.family = &s;
    return custom(d, a, selection_body);
}

Args c5_family(const Desc &d, T_ZUB_DEVICE *dev, void *context, zub_syscall_parms *p, zub_syscall_results *r,
               int trace, void *family)
{
    Args a = c5_args(d, dev, context, p, r, trace);
    a.family = family;
    a.family_ok = family != nullptr;
    return a;
}

} // namespace
} // namespace sys
} // namespace zub

using namespace zub::sys;

extern "C" {

int PSCsysinfo(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_PSCsysinfo, c5_args(k_PSCsysinfo, device, context, p, r, trace), sysinfo_body);
}

int PSCsysinfo_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCsysinfo_2, Args{device, p, r}, sysinfo_2_body);
}

int PSCsyscodes(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_PSCsyscodes, c5_args(k_PSCsyscodes, device, context, p, r, trace), syscodes_body);
}

int PSCsyscodes_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t)
{
    return custom(k_PSCsyscodes_2, Args{device, p, r}, syscodes_2_body);
}

int PSCsyscindx(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_PSCsyscindx, c5_args(k_PSCsyscindx, device, context, p, r, trace), syscindx_body);
}

int PSCsysmemdb(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCsysmemdb, Args{device, p, r}, sysmemdb_body);
}

int PSCsyrentble(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, syren_table *table, int trace)
{
    return custom(k_PSCsyrentble, c5_family(k_PSCsyrentble, device, context, p, nullptr, trace, table),
                  syrentble_body);
}

int PSCsyrentble2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCsyrentble2, Args{device, p, r}, syrentble2_body);
}

int PSCsaportcfg(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_PSCsaportcfg, c5_args(k_PSCsaportcfg, device, context, p, r, trace), saportcfg_body);
}

int PSCfcnamesv(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCfcnamesv, Args{device, p, r}, fcnamesv_body);
}

int PSCquickcnfg(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCquickcnfg, Args{device, p, r}, quickcnfg_body);
}

int PSCquickcnfg_endianize(const zub_syscall_results *reply, const unsigned char *source, uint32_t source_size,
                           unsigned char *host)
{
    std::memset(host, 0, ZUB_QUICKCNFG_HOST_SIZE);
    const uint64_t stride = reply->bytes_per_record;
    const uint64_t count = std::min<uint64_t>(reply->number_of_records, ZUB_QUICKCNFG_MAX_ENTRIES);
    for (uint64_t i = 0; i < count && stride >= 16; ++i) {
        if (i * stride + 16 > source_size)
            break;
        const unsigned char *src = source + i * stride;
        unsigned char *e = host + 16 + 16 * i;
        std::memcpy(e, src, 16);
        reverse(e + 8, 4);
        reverse(e + 12, 4);
    }
    const uint32_t words[4] = {reply->sub_header1, reply->sub_header2, reply->sub_header_reserved1,
                               reply->sub_header_reserved2};
    for (unsigned w = 0; w < 4; ++w)
        store32(host + 4 * w, zub_endianize_int32(words[w]));
    return 0;
}

int qrvZubEndianize_9235_policy(unsigned char *pol, int direction, uint32_t size)
{
    if (pol == nullptr)
        return ZUB_MISSING_PARM;
    size = std::min<uint32_t>(size, ZUB_IPSEC_POLICY_SIZE);
    static constexpr Field kFixed[] = {{0, 4},   {4, 4},   {48, 2},  {96, 2},  {144, 2}, {146, 2}, {148, 4},
                                       {152, 4}, {156, 4}, {416, 2}, {418, 2}, {420, 4}, {424, 4}, {428, 4}};
    if (size < Layout{kFixed, 14}.extent())
        return ZUB_INTERNAL_ERROR;
    convert_record(pol, Layout{kFixed, 14});
    /* Rules are 48 bytes apart but their items 32: counts are cut so that
     * every field touched lies inside the record. */
    const uint32_t rules_fit = size >= kPolicyRules + 8 ? (size - kPolicyRules - 8) / kPolicyRuleSize + 1 : 0;
    auto items_fit = [size](uint32_t i) -> uint32_t {
        const uint32_t base = kPolicyRules + kPolicyRuleSize * i + 20;
        return size >= base + 12 ? (size - base - 12) / kPolicyItemSize + 1 : 0;
    };
    auto count_at = [pol](uint32_t off) { return static_cast<int32_t>(host32(pol + off)); };
    bool cut = false;
    auto items = [&](uint32_t i, int32_t m) {
        if (m <= 0)
            return;
        const uint32_t fit = items_fit(i);
        cut = cut || static_cast<uint32_t>(m) > fit;
        for (uint32_t j = 0; j < std::min<uint32_t>(static_cast<uint32_t>(m), fit); ++j)
            for (unsigned f = 0; f < 3; ++f)
                reverse(pol + kPolicyRules + 20 + 4 * f + kPolicyRuleSize * i + kPolicyItemSize * j, 4);
    };
    const uint32_t item_count = kPolicyRules + 4;
    if (direction == 0) {
        reverse(pol + kPolicyRuleCount, 4);
        const int32_t n = count_at(kPolicyRuleCount);
        if (n <= 0)
            return 0;
        const uint32_t rules = std::min<uint32_t>(static_cast<uint32_t>(n), rules_fit);
        cut = static_cast<uint32_t>(n) > rules_fit;
        for (uint32_t i = 0; i < rules; ++i)
            reverse(pol + item_count + kPolicyRuleSize * i, 4);
        for (uint32_t i = 0; i < rules; ++i)
            items(i, count_at(item_count + kPolicyRuleSize * i));
    } else {
        const int32_t n = count_at(kPolicyRuleCount);
        const uint32_t rules = n > 0 ? std::min<uint32_t>(static_cast<uint32_t>(n), rules_fit) : 0;
        cut = n > 0 && static_cast<uint32_t>(n) > rules_fit;
        for (uint32_t i = 0; i < rules; ++i)
            items(i, count_at(item_count + kPolicyRuleSize * i));
        for (uint32_t i = 0; i < rules; ++i)
            reverse(pol + item_count + kPolicyRuleSize * i, 4);
        reverse(pol + kPolicyRuleCount, 4);
    }
    return cut ? ZUB_INTERNAL_ERROR : 0;
}

int PSCipsecurity_9235_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCipsecurity_9235_02, Args{device, p, r, ctx}, policy_body);
}

#define ZUB_SELECTION(name, size)                                                                                \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r,          \
             uint64_t ctx)                                                                                       \
    {                                                                                                            \
        return selection(k_##name, device, p, block, size, r, ctx, true);                                        \
    }
ZUB_SELECTION(PSCipsecurity_9235_03, 32)
ZUB_SELECTION(PSCipsecurity_9235_04, 32)
ZUB_SELECTION(PSCipsecurity_9235_05, 32)
ZUB_SELECTION(PSCipsecurity_9235_08, 32)
ZUB_SELECTION(PSCipsecurity_9235_09, 16)
ZUB_SELECTION(PSCipsecurity_9235_0A, 16)
#undef ZUB_SELECTION

int PSCgigedirstats_9235_21(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCgigedirstats_9235_21, Args{device, p, r, ctx}, gigedirstats_body);
}

int PSCnetcompressioninfo_9235_24(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                  unsigned char *block, uint64_t ctx)
{
    return selection(k_PSCnetcompressioninfo_9235_24, device, p, block, 16, r, ctx, false);
}

int PSCgigeconfig_9235_26(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCgigeconfig_9235_26, Args{device, p, r, ctx}, gigeconfig_body);
}

int PSCcpgeneralconfig_9238_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCcpgeneralconfig_9238_05, Args{device, p, r, ctx}, generalconfig_body);
}

int PSCenvtrace(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, T_ZUB_ENVTRACE_REC *rec, int trace)
{
    return custom(k_PSCenvtrace, c5_family(k_PSCenvtrace, device, context, p, nullptr, trace, rec), envtrace_body);
}

int PSCpingpoll(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, const unsigned char *poll,
                zub_syscall_results *r, int trace)
{
    Args a = c5_family(k_pingpoll, device, context, p, r, trace, const_cast<unsigned char *>(poll));
    return custom(k_pingpoll, a, pingpoll_body);
}

int PSCzelerrors(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCzelerrors, Args{device, p, r, ctx}, zelerrors_body);
}

int PSCsaitinfo(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_saitinfo, c5_args(k_saitinfo, device, context, p, r, trace), saitinfo_body);
}

int PSCnlruquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCnlruquery, Args{device, p, r}, nlruquery_body);
}

int PSCsadvrecd(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    Args a = c5_args(k_PSCsadvrecd, device, context, p, r, trace);
    a.second = nullptr; /* no context is handed on */
    return custom(k_PSCsadvrecd, a, sadvrecd_body);
}

} // extern "C"
