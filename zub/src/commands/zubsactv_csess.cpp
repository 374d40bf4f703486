/*
 * zubsactv_csess.cpp - copy-session commands: the builders of 0x819C,
 * which send a copy of the caller's request (the caller's is never
 * written), and the queries of 0x019C, whose array time stamps become host
 * seconds. PSCferlin_1 gathers the session list page by page through a
 * private request and reply.
 */
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_base.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::at;
using zub::sactv::FieldSetOf;
using zub::sactv::Mem;
using zub::sactv::of;
using zub::sactv::run;

static_assert(sizeof(t_zub_ferlin_session) == 25048, "the session descriptor travels as 25048 bytes");
static_assert(offsetof(t_zub_ferlin_session, entries) == 88 && offsetof(t_zub_ferlin_session, groups) == 4312,
              "descriptor layout");

namespace {

constexpr uint16_t kSessionBuild = 0x819C;
constexpr uint16_t kSessionQuery = 0x019C;

/* ---- builders ---- */

constexpr auto session_descriptor()
{
    FieldSetOf<1050> s = at(at(at(FieldSetOf<1050>{}, 0, 2), 8, 2), 14, 2);
    s = run(s, 16, 4, 4);
    s = run(s, 64, 3, 8);
    for (uint16_t k = 0; k < 16; ++k)
        s = at(s, static_cast<uint16_t>(88 + 264 * k), 2);
    for (uint16_t j = 0; j < 32; ++j)
        for (uint16_t i = 0; i < 16; ++i)
            s = run(s, static_cast<uint16_t>(4312 + 648 * j + 8 + 40 * i), 2, 8);
    return s;
}
constexpr auto kDescriptor = session_descriptor();
constexpr auto kFirstValue = at(FieldSetOf<1>{}, 0, 4);
constexpr auto kThreeValues = run(FieldSetOf<3>{}, 0, 3, 8);

/* What a builder sends of its own: bytes, and the fields converted. */
struct OwnBlock {
    const void *src;
    uint32_t length; /* 0: the caller's extra block goes as it is */
    Layout fields;
};

// The earlier level sends the copy commands again while the copy engine is busy.
#if ZUB_EARLIER_LEVEL
constexpr Engine kSessionEngine = Engine::FerlinSysCall;
constexpr Engine kQueryEngine = Engine::FerlinComplex;
#else
constexpr Engine kSessionEngine = Engine::SysCall;
constexpr Engine kQueryEngine = Engine::Complex;
#endif

constexpr Desc session_builder(const char *name, int16_t sub)
{
    return Desc{name, kSessionBuild, sub, -1, kSessionEngine, kCodeInBody, nullptr, 0, kNoFields, 0, -101};
}

int session_build_body(const Desc &d, Args &a)
{
    const auto *own = static_cast<const OwnBlock *>(a.family);
    Mem copy(sizeof(zub_syscall_parms));
    if (copy.ptr == nullptr)
        return d.alloc_rc;
    auto *q = reinterpret_cast<zub_syscall_parms *>(copy.ptr);
    std::memcpy(q, a.p, sizeof *q);
    Mem block(own->length);
    if (own->length != 0) {
        if (block.ptr == nullptr)
            return d.alloc_rc;
        std::memcpy(block.ptr, own->src, own->length);
        convert_record(block.ptr, own->fields, kTextSent, own->length);
        q->extra_parms_length = own->length;
        q->extra_parms_p = block.ptr;
    }
    q->syscall_id = d.code;
    q->sys_f6_sub_command = static_cast<unsigned char>(d.sub_order);
    const int rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, q, a.r, 0,
                               static_cast<int>(q->verbose));
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}

int session_build(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                  const OwnBlock &own)
{
    Args a{device, p, r};
    a.family = const_cast<OwnBlock *>(&own);
    a.family_ok = own.length == 0 || own.src != nullptr;
    return custom(d, a, session_build_body);
}

#define ZUB_CSESS_DESC(name, sub) const Desc k_##name = session_builder(#name, sub);
ZUB_CSESS_DESC(ASCferlin_1, 0x01)
ZUB_CSESS_DESC(ASCferlin_2, 0x02)
ZUB_CSESS_DESC(ASCferlin_3, 0x03)
ZUB_CSESS_DESC(ASCferlin_4, 0x04)
ZUB_CSESS_DESC(ASCferlin_5, 0x03) /* the sub-order of ASCferlin_3: the array knows it so */
ZUB_CSESS_DESC(ASCferlin_6, 0x06)
ZUB_CSESS_DESC(ASCferlin_7, 0x07)
ZUB_CSESS_DESC(ASCferlin_8, 0x08)
ZUB_CSESS_DESC(ASCferlin_9, 0x09)
ZUB_CSESS_DESC(ASCferlin_A, 0x0A)
ZUB_CSESS_DESC(ASCferlin_B, 0x0B)
ZUB_CSESS_DESC(ASCferlin_C, 0x0C)
ZUB_CSESS_DESC(ASCferlin_D, 0x0D)
ZUB_CSESS_DESC(ASCferlin_E, 0x0E)
#undef ZUB_CSESS_DESC

/* ---- queries ---- */

/* Time stamps of a record: 32-bit array times, turned to host order and
 * then to host seconds. */
struct Stamps {
    uint16_t first;
    uint16_t count;
    uint16_t step;
    bool keep_zero; /* a zero stamp means none and stays 0 */
};

constexpr auto session_list()
{
    FieldSetOf<24> s = at(at(FieldSetOf<24>{}, 6, 2), 8, 4);
    s = run(s, 12, 2, 2);
    s = at(s, 48, 4);
    s = run(s, 52, 2, 2);
    s = at(s, 56, 4); /* time stamp */
    s = run(s, 60, 2, 2);
    s = at(s, 64, 8);
    s = run(s, 72, 3, 4);
    s = at(s, 84, 2);
    s = run(s, 88, 3, 8);
    s = at(s, 1328, 8);
    s = at(s, 1336, 2);
    return run(s, 1368, 3, 8);
}
constexpr auto session_detail()
{
    FieldSetOf<98> s = run(FieldSetOf<98>{}, 256, 2, 2);
    for (uint16_t k = 0; k < 32; ++k) {
        s = at(s, static_cast<uint16_t>(276 + 80 * k), 4);
        s = at(s, static_cast<uint16_t>(280 + 80 * k), 8);
        s = at(s, static_cast<uint16_t>(344 + 80 * k), 4); /* time stamp */
    }
    return s;
}
constexpr auto session_04()
{
    FieldSetOf<14> s = at(FieldSetOf<14>{}, 4, 4); /* time stamp */
    s = run(s, 10, 2, 2);
    s = at(s, 16, 4);
    s = run(s, 52, 2, 4);
    s = run(s, 60, 2, 2);
    s = run(s, 72, 3, 8);
    s = at(s, 1312, 8);
    return run(s, 1320, 2, 2);
}
constexpr auto session_06(bool wide)
{
    FieldSetOf<34> s = run(at(at(FieldSetOf<34>{}, 0, 4), 4, 2), 8, 16, 2);
    return wide ? run(s, 40, 16, 4) : s;
}
constexpr auto session_07(bool sf1)
{
    FieldSetOf<26> s = run(FieldSetOf<26>{}, 0, 2, 2);
    s = at(s, 4, 4);
    s = run(s, 40, 2, 4);
    s = at(s, 48, 2);
    s = run(s, 64, 3, 8);
    s = run(s, 4248, 16, 2);
    return sf1 ? at(s, 50, 2) : s;
}
constexpr auto kList = session_list();
constexpr auto kDetail = session_detail();
constexpr auto kSession03 = at(FieldSetOf<1>{}, 0, 4);
constexpr auto kSession04 = session_04();
constexpr auto kSession06 = session_06(false), kSession06Wide = session_06(true);
constexpr auto kSession07 = session_07(false), kSession07Sf1 = session_07(true);

constexpr Stamps kListStamps{56, 1, 0, false};
constexpr Stamps kDetailStamps{344, 32, 80, true};
constexpr Stamps k04Stamps{4, 1, 0, false};

Layout list_layout(const zub_syscall_parms *) { return of(kList); }
Layout detail_layout(const zub_syscall_parms *) { return of(kDetail); }
Layout session_03_layout(const zub_syscall_parms *) { return of(kSession03); }
Layout session_04_layout(const zub_syscall_parms *) { return of(kSession04); }
Layout session_07_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_format == 1 ? of(kSession07Sf1) : of(kSession07);
}

constexpr uint32_t kQueryFlags = kNeedDevice | kConvertOnMore;
constexpr Desc session_query(const char *name, int16_t sub, uint32_t flags, LayoutFn records)
{
    return Desc{name, kSessionQuery, sub, -1, kQueryEngine, flags, records, 0, kNoFields, 0, -101, 0, 0, 0,
                nullptr, ParamMode::Copy, FailStyle::None};
}
const Desc k_PSCferlin_1 = session_query("PSCferlin_1", 0x01, kNeedDevice, list_layout);
const Desc k_PSCferlin_2 = session_query("PSCferlin_2", 0x02, kQueryFlags, detail_layout);
const Desc k_PSCferlin_3 = session_query("PSCferlin_3", 0x03, kNeedDevice | kConvertOnOk, session_03_layout);
const Desc k_PSCferlin_4 = session_query("PSCferlin_4", 0x04, kQueryFlags, session_04_layout);
const Desc k_PSCferlin_5 = session_query("PSCferlin_5", 0x02, kQueryFlags, detail_layout); /* PSCferlin_2's */
const Desc k_PSCferlin_6 = session_query("PSCferlin_6", 0x06, kQueryFlags, nullptr);
const Desc k_PSCferlin_7 = session_query("PSCferlin_7", 0x07, kQueryFlags, session_07_layout);

struct StampWalk {
    T_ZUB_DEVICE *dev;
    zub_syscall_parms *p;
    const Stamps *s;
};

void host_stamps(unsigned char *rec, uint64_t, void *c)
{
    const auto &w = *static_cast<const StampWalk *>(c);
    for (uint16_t k = 0; k < w.s->count; ++k) {
        unsigned char *at = rec + w.s->first + static_cast<size_t>(w.s->step) * k;
        uint32_t v;
        std::memcpy(&v, at, 4); /* already in host order */
        if (v == 0 && w.s->keep_zero)
            continue;
        const uint32_t host = static_cast<uint32_t>(ZUB_zelmtime_to_hosttime(w.dev, w.p, v));
        std::memcpy(at, &host, 4);
    }
}

/* Time stamps of the records the layout converted. */
void convert_stamps(const Desc &d, const Stamps &s, T_ZUB_DEVICE *dev, zub_syscall_parms *p,
                    zub_syscall_results *r, uint32_t extent)
{
    StampWalk w{dev, p, &s};
    walk_records(d, p, r, extent, host_stamps, &w);
}

int stamped_body(const Desc &d, Args &a, const Stamps &s)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    const Layout l = d.records(a.p);
    convert_with(d, l, a.p, a.r);
    convert_stamps(d, s, a.dev, a.p, a.r, l.extent());
    return rc;
}
int detail_body(const Desc &d, Args &a) { return stamped_body(d, a, kDetailStamps); }
int session_04_body(const Desc &d, Args &a) { return stamped_body(d, a, k04Stamps); }

/* Sub-order 0x06: the wide layout needs sub-format 1 and 104-byte records. */
int session_06_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    const bool wide = a.p->sys_f6_sub_format == 1 && a.r->bytes_per_record == 104;
    convert_with(d, wide ? of(kSession06Wide) : of(kSession06), a.p, a.r);
    return rc;
}

/* the data area of a reply (the earlier level's block is shorter) */
constexpr uint32_t kDataRoom = ZUB_EARLIER_LEVEL ? ZUB_SYSCALL_DATA_LEN : 0xFE00;
constexpr uint32_t kNextEntryAt = 8;   /* in the last record of a page: the next page's start entry */

/* The session list, page by page, into the caller's data or external buffer. */
int session_list_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    const bool ext = p->use_ext_data_buff_f == 1;
    if (ext && r->ext_data_buffer == nullptr)
        return ZUB_MISSING_PARM;
    Mem req(sizeof(zub_syscall_parms));
    Mem reply(sizeof(zub_syscall_results));
    if (req.ptr == nullptr || reply.ptr == nullptr) {
        zub::sactv::line(ZUB_TRACE_ERROR_SYS, "calloc failed");
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *q = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    auto *page = reinterpret_cast<zub_syscall_results *>(reply.ptr);
    std::memcpy(q, p, sizeof *q);
    q->use_ext_data_buff_f = 0;
    unsigned char *const dest = ext ? r->ext_data_buffer : r->data;
    const uint64_t room = ext ? r->ext_data_buffer_size : kDataRoom;
    zub::sactv::line(ZUB_TRACE_DEBUG_SYS, ext ? "PSCferlin_1 is using ext_data" : "PSCferlin_1 is not using ext_data");

    const Layout l = list_layout(q);
    uint64_t used = 0;
    GatheredRecords gathered;
    int rc = 0;
    for (unsigned pages = 0;; ++pages) {
        /* A list that never comes to its last page is not followed for ever. */
        if (pages == ZUB_FERLIN_MAX_PAGES) {
            rc = ZUB_TIME_LIMIT;
            break;
        }
        page->number_of_records = 0;
        page->bytes_per_record = 0;
        rc = call_engine(d, a.dev, a.dev->dev_name, q, page, 0, static_cast<int>(p->verbose));
        if (rc != 0 && rc != ZUB_MORE_DATA) {
            unsigned char *const keep_buffer = r->ext_data_buffer;
            const uint32_t keep_size = r->ext_data_buffer_size;
            std::memcpy(r, page, sizeof *r);
            r->ext_data_buffer = keep_buffer;
            r->ext_data_buffer_size = keep_size;
            return rc;
        }
        bool last = rc == 0;
        const uint64_t count = page->number_of_records, stride = page->bytes_per_record;
        /* The array's count and stride must describe what arrived. */
        if (count * stride > sizeof page->data) {
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        /* More said to follow, but nothing came: the start entry cannot move. */
        if (rc == ZUB_MORE_DATA && count == 0)
            break;
        /* The caller walks number_of_records x bytes_per_record: a page of
         * another record length cannot join the records gathered. */
        if (!gathered.joins(count, stride)) {
            stride_change_trace("PSCferlin_1", stride, gathered.stride);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        convert_with(d, l, q, page);
        convert_stamps(d, kListStamps, a.dev, q, page, l.extent());
        if (count > 0 && (count - 1) * stride + kNextEntryAt + 4 <= sizeof page->data)
            std::memcpy(&q->start_entry, page->data + (count - 1) * stride + kNextEntryAt, 4);
        uint64_t bytes = count * stride;
        const uint64_t left = room - used;
        if (bytes > left) {
            bytes = left;
            rc = ZUB_MORE_DATA;
            last = true;
        }
        if (bytes > 0)
            std::memcpy(dest + used, page->data, bytes);
        used += bytes;
        /* Of a cut page only the records copied whole are there. */
        gathered.add(stride != 0 ? std::min(count, bytes / stride) : count, stride);
        if (!ext || last || used >= room)
            break;
    }
    if (ext)
        r->ext_data_length = static_cast<uint32_t>(used);
    else
        r->data_length = static_cast<uint16_t>(used);
    r->bytes_per_record = gathered.reported_stride(page->bytes_per_record);
    r->max_record_number = page->max_record_number;
    r->number_of_records = static_cast<uint32_t>(gathered.records);
#if !ZUB_EARLIER_LEVEL
    r->syscall_elapsed_time = page->syscall_elapsed_time;
#endif
    return rc;
}

} // namespace

extern "C" {

int ASCferlin_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_ferlin_session *session,
                zub_syscall_results *r)
{
    return session_build(k_ASCferlin_1, device, p, r, OwnBlock{session, sizeof *session, of(kDescriptor)});
}

#define ZUB_CSESS_PLAIN(name)                                                    \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r) \
    {                                                                            \
        return session_build(k_##name, device, p, r, OwnBlock{nullptr, 0, kNoFields}); \
    }
ZUB_CSESS_PLAIN(ASCferlin_2)
ZUB_CSESS_PLAIN(ASCferlin_3)
ZUB_CSESS_PLAIN(ASCferlin_7)
ZUB_CSESS_PLAIN(ASCferlin_8)
ZUB_CSESS_PLAIN(ASCferlin_9)
ZUB_CSESS_PLAIN(ASCferlin_A)
ZUB_CSESS_PLAIN(ASCferlin_B)
ZUB_CSESS_PLAIN(ASCferlin_C)
#undef ZUB_CSESS_PLAIN

#define ZUB_CSESS_8(name)                                                                            \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block8, zub_syscall_results *r) \
    {                                                                                                \
        return session_build(k_##name, device, p, r, OwnBlock{block8, 8, of(kFirstValue)});          \
    }
ZUB_CSESS_8(ASCferlin_4)
ZUB_CSESS_8(ASCferlin_5)
ZUB_CSESS_8(ASCferlin_6)
#undef ZUB_CSESS_8

int ASCferlin_D(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block32, zub_syscall_results *r)
{
    return session_build(k_ASCferlin_D, device, p, r, OwnBlock{block32, 32, kNoFields});
}

int ASCferlin_E(T_ZUB_DEVICE *device, zub_syscall_parms *p, const uint64_t *values3, zub_syscall_results *r)
{
    return session_build(k_ASCferlin_E, device, p, r, OwnBlock{values3, 24, of(kThreeValues)});
}

int PSCferlin_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCferlin_1, Args{device, p, r}, session_list_body);
}
int PSCferlin_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCferlin_2, Args{device, p, r}, detail_body);
}
int PSCferlin_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCferlin_3, Args{device, p, r});
}
int PSCferlin_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCferlin_4, Args{device, p, r}, session_04_body);
}
int PSCferlin_5(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCferlin_5, Args{device, p, r}, detail_body);
}
int PSCferlin_6(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCferlin_6, Args{device, p, r}, session_06_body);
}
int PSCferlin_7(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCferlin_7, Args{device, p, r});
}

} // extern "C"
