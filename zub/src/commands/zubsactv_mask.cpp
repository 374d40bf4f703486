/*
 * zubsactv_mask.cpp - writes of the device-masking (vcm) database: images
 * copied and converted, blocks sized by sub-order, bare sends, the
 * resumable write, the record writes and the refresh. Every 0x8195 send but
 * the lock's is repeated while the array answers busy (status 0x0B).
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

constexpr uint16_t kVcmCode = 0x8195;
constexpr uint8_t kBusy = 0x0B;
constexpr unsigned kBusyResends = 5;
constexpr unsigned long kBusySleepUsec = 1000000;
/* Replies of the resumable write before it gives up on an array that never
 * says the write is complete. */
constexpr unsigned kResumeCap = 4096;

/* count consecutive big-endian fields of width bytes from off. */
struct Span {
    uint16_t off;
    uint8_t count;
    uint8_t width;
};
struct Spans {
    const Span *s;
    size_t n;
};
const Span sFmt3334[] = {{1792, 2, 2}};
const Span sTwoRuns[] = {{48, 4, 4}, {64, 4, 4}};
const Span s19[] = {{256, 2, 2}, {304, 1, 8}};
const Span s20[] = {{280, 4, 2}, {824, 4, 2}, {1368, 4, 2}};
const Span sFmt35[] = {{2816, 2, 2}};
const Span sFmt36[] = {{1280, 2, 2}};
const Span s9[] = {{768, 2, 2}};
template <size_t N> constexpr Spans spans(const Span (&s)[N]) { return Spans{s, N}; }
const Spans kFmt3334 = spans(sFmt3334), kTwoRuns = spans(sTwoRuns), k19 = spans(s19), k20 = spans(s20),
            kFmt35 = spans(sFmt35), kFmt36 = spans(sFmt36), k9 = spans(s9), kNone{nullptr, 0};

struct Image {
    int sub_order;
    uint32_t size;
    Spans fields;
};
struct ByOrder {
    uint8_t small_order, large_order;
};

/* One send and, while it fails with a status byte reading busy, up to the
 * resends left in *budget, one second apart. */
int busy_send(const Desc &d, Args &a, unsigned *budget, unsigned *made)
{
    int rc = call_engine(d, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
    while (rc != 0 && (a.r->order17_return_code == kBusy || a.r->syscall_return_code == kBusy) && *budget > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "syscall 8195 retry #: 0x%x", *made);
        zub::sactv::line(0x41, text);
        SleepUsec(kBusySleepUsec);
        --*budget;
        ++*made;
        rc = call_engine(d, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
    }
    return rc;
}

int send_retried(const Desc &d, Args &a)
{
    unsigned budget = kBusyResends, made = 0;
    const int rc = busy_send(d, a, &budget, &made);
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}

/* The copy is released on return while extra_parms_p still points at it:
 * the caller sets the parameter members again before reusing the request. */
int send_copy(const Desc &d, Args &a, const unsigned char *src, uint32_t size, const Spans &f, int sub_order)
{
    Mem copy(size);
    if (copy.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(copy.ptr, src, size);
    for (size_t i = 0; i < f.n; ++i)
        for (unsigned k = 0; k < f.s[i].count; ++k) {
            unsigned char *v = copy.ptr + f.s[i].off + k * f.s[i].width;
            std::reverse(v, v + f.s[i].width);
        }
    a.p->syscall_id = kVcmCode;
    if (sub_order >= 0)
        a.p->sys_f6_sub_command = static_cast<uint8_t>(sub_order);
    a.p->extra_parms_length = size;
    a.p->extra_parms_p = copy.ptr;
    return send_retried(d, a);
}

struct ImageArgs {
    const Image *image;
    const unsigned char *src;
};

int image_body(const Desc &d, Args &a)
{
    const auto &ia = *static_cast<const ImageArgs *>(a.family);
    return send_copy(d, a, ia.src, ia.image->size, ia.image->fields, ia.image->sub_order);
}

struct OrderArgs {
    const ByOrder *order;
    const unsigned char *src;
};

int by_order_body(const Desc &d, Args &a)
{
    const auto &oa = *static_cast<const OrderArgs *>(a.family);
    const uint8_t sub = a.p->sys_f6_sub_command;
    if (sub != oa.order->small_order && sub != oa.order->large_order)
        return ZUB_MISSING_PARM;
    return send_copy(d, a, oa.src, sub == oa.order->small_order ? 8 : 256, kNone, -1);
}

int bare_body(const Desc &d, Args &a)
{
    a.p->syscall_id = kVcmCode;
    if (a.family == nullptr)
        return send(d, a); /* the lock: one send, no retry */
    return send_retried(d, a);
}

int resume_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    if (p->sys_parm1 != 0 || p->sys_parm2 != 0 || p->sys_parm3 != 0)
        return ZUB_BAD_PARMS;
    /* The resume record is read from the external buffer: it must hold one. */
    const bool ext = p->use_ext_data_buff_f == 1;
    if (ext && (a.r->ext_data_buffer == nullptr || a.r->ext_data_buffer_size < 7))
        return ZUB_MISSING_PARM;
    p->syscall_id = kVcmCode;
    p->sys_f6_sub_command = 18;
    unsigned budget = kBusyResends, made = 0;
    for (unsigned replies = 0; replies < kResumeCap; ++replies) {
        const int rc = busy_send(d, a, &budget, &made);
        if (rc != 0)
            return rc;
        const unsigned char *rec = ext ? a.r->ext_data_buffer : a.r->data;
        if (rec[6] == 1)
            return 0;
        p->sys_parm1 = static_cast<uint32_t>(rec[0] << 8 | rec[1]);
        p->sys_parm2 = static_cast<uint32_t>(rec[2] << 8 | rec[3]);
        p->sys_parm3 = static_cast<uint32_t>(rec[4] << 8 | rec[5]);
    }
    return ZUB_TIME_LIMIT;
}

int record_body(const Desc &d, Args &a)
{
    const auto *size = static_cast<const uint32_t *>(a.family);
    a.p->syscall_id = 0x811E;
    a.p->extra_parms_p = static_cast<unsigned char *>(a.second);
    a.p->extra_parms_length = *size;
    return send(d, a);
}

int refresh_body(const Desc &d, Args &a)
{
    const auto director = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(a.family));
    a.p->syscall_id = 0x811F;
    a.p->use_inlines_method_f = 0;
    if (director != 0) {
        a.p->director = director;
        a.p->use_inlines_method_f = 1;
    }
    return call_engine(d, a.dev, a.p, a.r, a.ctx, a.verbose);
}

#define ZUB_VCM_DESC(name, engine, flags, style)                                                            \
    const Desc k_##name{#name, kVcmCode, -1, -1, engine, kCodeInBody | (flags), nullptr, 0, kNoFields, 0,  \
                        -101,  0,        0,  0,  nullptr, ParamMode::Copy, style};
#define ZUB_VCM_IMAGE(name, sub_order, size, fields)                                                        \
    ZUB_VCM_DESC(name, Engine::SysCall, 0, FailStyle::Frame)                                               \
    const Image k_##name##_image{sub_order, size, fields};
#define ZUB_VCM_BY_ORDER(name, order_small, order_large)                                                    \
    ZUB_VCM_DESC(name, Engine::SysCall, 0, FailStyle::Frame)                                               \
    const ByOrder k_##name##_order{order_small, order_large};
#define ZUB_VCM_BARE(name, retry) ZUB_VCM_DESC(name, Engine::SysCall, 0, FailStyle::Frame)
#define ZUB_VCM_RECORD(name, size)                                                                          \
    ZUB_VCM_DESC(name, Engine::SysCall, 0, FailStyle::Frame)                                               \
    const uint32_t k_##name##_size = size;
#include "zubsactv_mask.def"
ZUB_VCM_DESC(ASCvcmwrite_18, Engine::SysCall, 0, FailStyle::None)
ZUB_VCM_DESC(ASCvcmrfrsh, Engine::Complex, kVerboseArg, FailStyle::None)
#undef ZUB_VCM_DESC

const int kRetries = 1;

int run(const Desc &d, Args a, const void *family, Body body, bool buffer_ok = true)
{
    a.family = const_cast<void *>(family);
    a.family_ok = buffer_ok;
    return custom(d, a, body);
}

} // namespace

extern "C" {

#define ZUB_VCM_IMAGE(name, sub_order, size, fields)                                                         \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *image, zub_syscall_results *r) \
    {                                                                                                        \
        const ImageArgs ia{&k_##name##_image, image};                                                        \
        return run(k_##name, Args{device, p, r, 0}, &ia, image_body, image != nullptr);                     \
    }
#define ZUB_VCM_BY_ORDER(name, order_small, order_large)                                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r) \
    {                                                                                                        \
        const OrderArgs oa{&k_##name##_order, block};                                                        \
        return run(k_##name, Args{device, p, r, 0}, &oa, by_order_body, block != nullptr);                  \
    }
#define ZUB_VCM_BARE(name, retry)                                                                           \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)                            \
    {                                                                                                       \
        return run(k_##name, Args{device, p, r, 0}, (retry) ? &kRetries : nullptr, bare_body);             \
    }
#define ZUB_VCM_RECORD(name, size)                                                                          \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *record, zub_syscall_results *r)     \
    {                                                                                                       \
        Args a{device, p, r, 0};                                                                            \
        a.second = record;                                                                                  \
        return run(k_##name, a, &k_##name##_size, record_body, record != nullptr);                         \
    }
#include "zubsactv_mask.def"

int ASCvcmwrite_18(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return run(k_ASCvcmwrite_18, Args{device, p, r, 0}, nullptr, resume_body);
}

int ASCvcmrfrsh(T_ZUB_DEVICE *device, void *unused, zub_syscall_parms *p, zub_syscall_results *r, uint16_t director,
                int verbose)
{
    (void)unused;
    Args a{device, p, r, 0};
    a.verbose = verbose;
    return run(k_ASCvcmrfrsh, a, reinterpret_cast<const void *>(static_cast<uintptr_t>(director)), refresh_body);
}

} // extern "C"
