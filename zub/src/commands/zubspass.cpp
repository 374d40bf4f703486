/*
 * zubspass.cpp - the array-command queries: descriptors from zubspass.def
 * on the shared frame, with the record layouts they convert.
 */
#include "zub/zub_vql.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint8_t>(N)};
}

/* 0x0181 by sub-order. */
constexpr Field kRemoteArrays[] = {{12, 4}, {16, 2}, {18, 2}};
constexpr Field kSysvql3Fmt0[] = {{16, 2}};
constexpr Field kSysvql3Fmt1[] = {{40, 2}};
constexpr Field kSysvql5[] = {{16, 2}};
constexpr Field kSysvql6[] = {{12, 4}, {22, 2}, {24, 4}};

Layout sysvqltb_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
        return layout(kRemoteArrays);
    case 3:
#if ZUB_EARLIER_LEVEL
        return layout(kSysvql3Fmt0); /* this level knows one layout of sub-order 3 */
#else
        return p->sys_f6_sub_format == 0 ? layout(kSysvql3Fmt0) : layout(kSysvql3Fmt1);
#endif
    case 5:
        return layout(kSysvql5);
    case 6:
        return layout(kSysvql6);
    default:
        return kNoFields; /* 2 (groups), 4 and the rest travel as sent */
    }
}

/* 0x0116 sub-order 1: local device and the four mirror entries' remote devices. */
constexpr Field kDeviceState[] = {{0, 2}, {16, 2}, {24, 2}, {32, 2}, {40, 2}};

Layout rdvqlstt_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_command == 1 ? layout(kDeviceState) : kNoFields;
}

/* 0x9250 sub-order 0x01 by sub-format: 12-byte mirror entries at 24 and 36
 * (0, 1), 20-byte entries at 16 and 36 (2 to 5). */
constexpr Field kPairState01[] = {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}, {36, 4}, {40, 4}};
constexpr Field kPairState25[] = {{0, 4}, {4, 4}, {8, 4}, {16, 4}, {20, 4}, {28, 4}, {36, 4}, {40, 4}, {48, 4}};

Layout vqlstatetbl_01_layout(const zub_syscall_parms *p)
{
#if ZUB_EARLIER_LEVEL
    (void)p;
    return layout(kPairState01); /* this level knows the first layout only */
#endif
    if (p->sys_f6_sub_format <= 1)
        return layout(kPairState01);
    if (p->sys_f6_sub_format <= 5)
        return layout(kPairState25);
    return kNoFields;
}

#if !ZUB_EARLIER_LEVEL
constexpr Field kPairState02[] = {{16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4},
                                  {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}, {72, 4}, {76, 4}};
constexpr Field kPairState03[] = {{0, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}};

Layout vqlstatetbl_02_layout(const zub_syscall_parms *) { return layout(kPairState02); }
Layout vqlstatetbl_03_layout(const zub_syscall_parms *) { return layout(kPairState03); }
#endif

#define ZUB_PSC_92XX(name, code, sub_order, flags, records)                                               \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, flags, records, 0, kNoFields, 0, -101};
#define ZUB_PSC_CLASSIC(name, code, sub_order, engine, flags, records)                                    \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::engine, flags, records, 0, kNoFields, 0, -101};
#include "zubspass.def"

/* ---- PSCsysvqltb_2: the paged link information (4) and statistics (5) ---- */

constexpr Field kLinkInfo[] = {{0, 8}, {8, 8}};
constexpr Field kLinkStats[] = {{0, 8}, {8, 8}, {16, 2}};
#if !ZUB_EARLIER_LEVEL
constexpr Desc k_PSCsysvqltb_2_link_info{"PSCsysvqltb_2_link_info", 0x0181, 4, -1, Engine::Complex,
                                         kNeedDevice, nullptr, 0, kNoFields, 0, -101};
constexpr Desc k_PSCsysvqltb_2_link_stats{"PSCsysvqltb_2_link_stats", 0x0181, 5, -1, Engine::Complex,
                                          kNeedDevice, nullptr, 0, kNoFields, 0, -101};

/* One paging step: transfers into a temporary reply, the records kept
 * placed one after the other in the caller's external buffer (never past
 * its size), or the first transfer as the caller's reply without one. */
int page_links(const Desc &d, Args &a)
{
    const bool info = a.p->sys_f6_sub_command == 4;
    TempReply tmp;
    if (tmp.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_syscall_parms copy = *a.p;
    copy.use_ext_data_buff_f = 0;
    std::memcpy(tmp.r, a.r, sizeof *tmp.r);
    tmp.r->ext_data_buffer = nullptr;
    tmp.r->ext_data_buffer_size = 0;
    int rc = call_engine(d, a.dev, &copy, tmp.r, a.ctx, static_cast<int>(a.p->verbose));
    if (rc != 0 && rc != ZUB_MORE_DATA)
        return rc;

    const bool to_ext = a.p->use_ext_data_buff_f == 1 && a.r->ext_data_buffer != nullptr;
    a.r->number_of_records = 0;
    a.r->ext_data_length = 0;
    unsigned char *dest = to_ext ? a.r->ext_data_buffer : a.r->data;
    uint32_t room = a.r->ext_data_buffer_size;
    a.p->sys_f6_sub_format = copy.sys_f6_sub_format;
    uint32_t last_group = 0;
    for (;;) {
        const uint8_t fmt = copy.sys_f6_sub_format;
        const uint32_t stride = tmp.r->bytes_per_record;
        const uint32_t n =
            stride == 0 ? 0 : std::min<uint32_t>(tmp.r->number_of_records, sizeof tmp.r->data / stride);
        uint32_t kept = 0, kept_len = 0;
        bool finished = !info && fmt == 0;
        const Layout l = info ? (fmt <= 1 ? layout(kLinkInfo) : kNoFields) : layout(kLinkStats);
        if (stride >= l.extent()) {
            for (uint32_t k = 1; k <= n; ++k) {
                unsigned char *rec = tmp.r->data + static_cast<size_t>(k - 1) * stride;
                if (info) {
                    const uint32_t group = fmt <= 1 ? (stride > 17 ? rec[17] : 0) : (stride > 1 ? rec[1] : 0);
                    if (group != last_group) {
                        kept = k;
                        kept_len = k * stride;
                        last_group = group;
                    }
                }
                convert_record(rec, l);
            }
        }
        if (rc == 0) {
            kept = n;
            kept_len = n * stride;
            finished = true;
        }
        if (!to_ext) {
            /* One transfer, converted, becomes the caller's reply; the
             * caller's own buffer pointer and size stay. */
            unsigned char *ext = a.r->ext_data_buffer;
            const uint32_t size = a.r->ext_data_buffer_size;
            std::memcpy(a.r, tmp.r, sizeof *a.r);
            a.r->ext_data_buffer = ext;
            a.r->ext_data_buffer_size = size;
            return rc;
        }
        if (kept_len > room) {
            kept = stride != 0 ? room / stride : 0;
            kept_len = room;
            finished = true;
        }
        /* The caller walks number_of_records x bytes_per_record: records of
         * another length cannot join those placed. */
        if (kept != 0 && a.r->number_of_records != 0 && stride != a.r->bytes_per_record) {
            stride_change_trace(d.name, stride, a.r->bytes_per_record);
            return ZUB_INTERNAL_ERROR;
        }
        std::memcpy(dest, tmp.r->data, kept_len);
        if (kept != 0 || a.r->number_of_records == 0)
            a.r->bytes_per_record = stride;
        a.r->number_of_records += kept;
        a.r->ext_data_length += kept_len;
        room -= kept_len;
        dest += kept_len;
        if (rc != ZUB_MORE_DATA || finished || room == 0)
            return rc;
        /* A transfer that keeps nothing would be asked for again unchanged:
         * the step ends there with the records gathered so far. */
        if (kept_len == 0)
            return rc;
        copy.start_entry = info ? last_group : a.r->first_record_number;
        rc = call_engine(d, a.dev, &copy, tmp.r, a.ctx, static_cast<int>(copy.verbose));
        if (rc != 0 && rc != ZUB_MORE_DATA)
            return rc;
    }
}

#endif

constexpr Desc k_PSCsysvqltb_2{"PSCsysvqltb_2", 0x0181, -1, -1, Engine::Complex,
                               kNeedDevice | kConvertOnMore | kDataAreaOnly, sysvqltb_layout, 0, kNoFields, 0, -101};

#if ZUB_EARLIER_LEVEL
/* This level sends every sub-order in one call; 4 and 5 convert their
 * 64-bit fields (and 5 the 16 bits at 16) in place. */
Layout sysvqltb_2_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 4:
        return layout(kLinkInfo);
    case 5:
        return layout(kLinkStats);
    default:
        return sysvqltb_layout(p);
    }
}
constexpr Desc k_PSCsysvqltb_2_earlier{"PSCsysvqltb_2", 0x0181, -1, -1, Engine::Complex,
                                       kNeedDevice | kConvertOnMore | kDataAreaOnly, sysvqltb_2_layout, 0,
                                       kNoFields, 0, -101};
#endif

int sysvqltb_2(const Desc &d, Args &a)
{
    a.p->sys_parm_byte6 = a.p->sys_f6_sub_command;
    const int sub = a.p->sys_f6_sub_command;
#if ZUB_EARLIER_LEVEL
    (void)sub;
    const Desc &one = k_PSCsysvqltb_2_earlier;
    (void)d;
#else
    const Desc &one = d;
    if (sub == 4 || sub == 5) {
        Args step = a;
        step.sub_order = sub;
        return custom(sub == 4 ? k_PSCsysvqltb_2_link_info : k_PSCsysvqltb_2_link_stats, step, page_links);
    }
#endif
    const int rc = call_engine(one, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
    if (rc < 0)
        failure_trace(one, rc, a.r);
    if (rc == 0 || rc == ZUB_MORE_DATA)
        convert_returned(one, a.p, a.r);
    return rc;
}

} // namespace

extern "C" {

#define ZUB_PSC_92XX(name, code, sub_order, flags, records)                                               \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                     \
        return query(k_##name, Args{device, p, r, broker_context});                                       \
    }
#include "zubspass.def"

int PSCsysvqltb(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint16_t *sub_order, zub_syscall_results *r)
{
    return query(k_PSCsysvqltb, Args{device, p, r, 0, 0, sub_order != nullptr,
                                     sub_order != nullptr ? (*sub_order & 0xFF) : -1});
}

int PSCsysvqltb_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCsysvqltb_2, Args{device, p, r}, sysvqltb_2);
}

int PSCrdvqlstt(T_ZUB_DEVICE *device, const char *, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return query(k_PSCrdvqlstt, Args{device, p, r, 0, verbose});
}

} // extern "C"
