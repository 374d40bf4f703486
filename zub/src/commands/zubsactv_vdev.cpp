/*
 * zubsactv_vdev.cpp - virtual-device and device-pair commands (0x9242) and
 * the mmf queries (0x9240) on the shared frame.
 *
 * The two 0x9242 builders send the caller's 8-byte records converted where
 * they lie (left big-endian), sliced in the caller's own request; a slice
 * refused with status byte 0x0F does not stop the list.
 */
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstdio>

#include "qem/qem_base.h"
#include "qem/qem_str.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::at;
using zub::sactv::FieldSetOf;
using zub::sactv::of;
using zub::sactv::run;

namespace {

constexpr uint64_t kTraceErrorSys40 = 0x00c00040u; /* error of the array-command category, level bits clear */

#if !ZUB_EARLIER_LEVEL
constexpr uint16_t kVdevCode = 0x9242;
constexpr uint32_t kVdevRecord = 8;
constexpr uint8_t kVdevGoesOn = 0x0F; /* a slice refused with this status does not stop the list */

const Field kVdevRecord_f[] = {{0, 4}, {4, 4}};
constexpr Layout kVdevLayout{kVdevRecord_f, 2};

struct SubRange {
    unsigned lo, hi;
};
constexpr SubRange kMultiDevVirt{0xA1, 0xA7};
constexpr SubRange kTfDevPair{0x81, 0x88};

constexpr Desc vdev_builder(const char *name)
{
    return Desc{name, kVdevCode, -1, -1, Engine::Tm9200, kNeedDevice | kCodeInBody, nullptr, 0, kNoFields, 0,
                -101};
}
const Desc k_ASCmultidevvirt_9242 = vdev_builder("ASCmultidevvirt_9242");
const Desc k_ASCtfdevpairops_9242 = vdev_builder("ASCtfdevpairops_9242");

int vdev_list_body(const Desc &d, Args &a)
{
    const auto *range = static_cast<const SubRange *>(a.family);
    zub_syscall_parms *p = a.p;
    const unsigned sub = p->sys_f6_sub_command;
    if (sub < range->lo || sub > range->hi)
        return kOutOfRange;
    unsigned char *const start = p->extra_parms_p;
    const uint32_t count = p->entry_count;
    if (count != 0 && start == nullptr)
        return ZUB_MISSING_PARM;
    write_code(d, a);
    const uint32_t per_call = records_per_call(p, kVdevRecord, 0);
    for (uint64_t i = 0; i < count; ++i)
        convert_record(start + i * kVdevRecord, kVdevLayout, kTextSent, kVdevRecord);

    const int verbose = static_cast<int>(p->verbose);
    uint32_t remaining = count, sent = 0;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, per_call);
        p->entry_count = n;
        p->extra_parms_length = n * kVdevRecord;
        p->extra_parms_p = start != nullptr ? start + static_cast<uint64_t>(sent) * kVdevRecord : nullptr;
        /* Only a status byte this slice received lets the list go on. */
        a.r->order17_return_code = 0;
        rc = call_engine(d, a.dev, p, a.r, a.ctx, verbose);
        if (rc < 0) {
            convert_record(a.r->data, kVdevLayout, kTextReceived, sizeof a.r->data);
            failure_trace(d, rc, a.r);
        }
        remaining -= n;
        sent += n;
    } while (remaining > 0 && (rc == 0 || a.r->order17_return_code == kVdevGoesOn));
    p->extra_parms_p = start;
    p->entry_count = count;
    return rc;
}

int vdev_list(const Desc &d, const SubRange &range, T_ZUB_DEVICE *device, zub_syscall_parms *p,
              zub_syscall_results *r, uint64_t ctx)
{
    Args a{device, p, r, ctx};
    a.family = const_cast<SubRange *>(&range);
    return custom(d, a, vdev_list_body);
}
#endif

/* Returned records by sub-format; a sub-format not listed converts nothing. */
#if !ZUB_EARLIER_LEVEL
constexpr auto snap_01(bool wide)
{
    FieldSetOf<12> s = run(FieldSetOf<12>{}, 0, 2, 4);
    s = at(s, 8, 2);
    s = at(s, 16, 2);
    s = run(s, 20, 5, 4);
    if (wide)
        return run(s, 40, 3, 4);
    s = run(s, 40, 2, 2);
    return at(s, 44, 4);
}
constexpr auto kSnap01Sf1 = snap_01(false), kSnap01Sf2 = snap_01(true);
constexpr auto kSession02Sf1 = run(run(FieldSetOf<4>{}, 4, 2, 4), 12, 2, 2);
constexpr auto kMmf01Sf3 = at(run(at(run(FieldSetOf<9>{}, 0, 3, 4), 12, 2), 16, 4, 4), 32, 2);
constexpr auto kMmf02Sf3 = at(run(FieldSetOf<9>{}, 0, 8, 4), 32, 2);
#else
/* This level knows one layout of each query, whatever the sub-format. */
constexpr auto kSnap01Old = run(run(at(at(run(FieldSetOf<11>{}, 0, 2, 4), 8, 2), 16, 2), 20, 5, 4), 40, 2, 2);
#endif
constexpr auto kSession02Sf0 = at(run(at(FieldSetOf<4>{}, 4, 4), 8, 2, 2), 14, 2);
constexpr auto kMmf01Sf0 = at(run(run(at(run(FieldSetOf<9>{}, 0, 3, 4), 16, 2), 20, 2, 4), 28, 2, 2), 36, 4);
constexpr auto kMmf02Sf0 = at(run(run(run(FieldSetOf<8>{}, 0, 2, 4), 16, 3, 4), 28, 2, 2), 36, 4);

Layout snap_01_layout(const zub_syscall_parms *p)
{
#if ZUB_EARLIER_LEVEL
    (void)p;
    return of(kSnap01Old);
#else
    switch (p->sys_f6_sub_format) {
    case 1:
        return of(kSnap01Sf1);
    case 2:
        return of(kSnap01Sf2);
    default:
        return kNoFields;
    }
#endif
}
Layout session_02_layout(const zub_syscall_parms *p)
{
#if ZUB_EARLIER_LEVEL
    (void)p;
    return of(kSession02Sf0);
#else
    switch (p->sys_f6_sub_format) {
    case 0:
        return of(kSession02Sf0);
    case 1:
        return of(kSession02Sf1);
    default:
        return kNoFields;
    }
#endif
}
Layout mmf_01_layout(const zub_syscall_parms *p)
{
    const unsigned sf = p->sys_f6_sub_format;
    if (sf <= 2)
        return of(kMmf01Sf0);
#if !ZUB_EARLIER_LEVEL
    if (sf == 3)
        return of(kMmf01Sf3);
#endif
    return kNoFields;
}
Layout mmf_02_layout(const zub_syscall_parms *p)
{
    const unsigned sf = p->sys_f6_sub_format;
    if (sf <= 2)
        return of(kMmf02Sf0);
#if !ZUB_EARLIER_LEVEL
    if (sf == 3)
        return of(kMmf02Sf3);
#endif
    return kNoFields;
}

#if ZUB_EARLIER_LEVEL
constexpr uint32_t kQueryFlags = kNeedDevice | kConvertOnOk;
#else
constexpr uint32_t kQueryFlags = kNeedDevice | kConvertOnMore;
#endif
constexpr Desc vdev_query(const char *name, uint16_t code, int16_t sub, LayoutFn records)
{
    return Desc{name, code, sub, -1, Engine::Tm9200, kQueryFlags, records, 0, kNoFields, 0, -101, 0, 0, 0,
                nullptr, ParamMode::Copy, FailStyle::Frame, 200};
}
const Desc k_PSCsnapquery_9242_01 = vdev_query("PSCsnapquery_9242_01", 0x9242, 0x01, snap_01_layout);
const Desc k_PSCsnapsessionquery_9242_02 =
    vdev_query("PSCsnapsessionquery_9242_02", 0x9242, 0x02, session_02_layout);
const Desc k_PSCmmfquery_9240_01 = vdev_query("PSCmmfquery_9240_01", 0x9240, 0x01, mmf_01_layout);
const Desc k_PSCmmfquery_9240_02 = vdev_query("PSCmmfquery_9240_02", 0x9240, 0x02, mmf_02_layout);

#if !ZUB_EARLIER_LEVEL
/* The query, then a count line whenever the records were converted. */
int mmf_01_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    convert_returned(d, a.p, a.r);
    if (getVerbosity() != 0) {
        char text[200];
        qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "Syscall returned %d records",
                      static_cast<int>(a.r->number_of_records));
        sdebugCall(kTraceErrorSys40, text, __FILE__, __LINE__);
    }
    return rc;
}
#endif

} // namespace

extern "C" {

#if !ZUB_EARLIER_LEVEL
int ASCmultidevvirt_9242(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return vdev_list(k_ASCmultidevvirt_9242, kMultiDevVirt, device, p, r, broker_context);
}

int ASCtfdevpairops_9242(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return vdev_list(k_ASCtfdevpairops_9242, kTfDevPair, device, p, r, broker_context);
}
#endif

int PSCsnapquery_9242_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return query(k_PSCsnapquery_9242_01, Args{device, p, r, broker_context});
}

int PSCsnapsessionquery_9242_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                uint64_t broker_context)
{
    return query(k_PSCsnapsessionquery_9242_02, Args{device, p, r, broker_context});
}

int PSCmmfquery_9240_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
#if ZUB_EARLIER_LEVEL
    return query(k_PSCmmfquery_9240_01, Args{device, p, r, broker_context});
#else
    return custom(k_PSCmmfquery_9240_01, Args{device, p, r, broker_context}, mmf_01_body);
#endif
}

int PSCmmfquery_9240_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return query(k_PSCmmfquery_9240_02, Args{device, p, r, broker_context});
}

} // extern "C"
