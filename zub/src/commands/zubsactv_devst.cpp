/*
 * zubsactv_devst.cpp - device-state builders (0x9204, 0x9205, 0x9206), the
 * pair list of 0x814D and the external-track write and read (0x9234).
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>

#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

const Field kTarget_f[] = {{4, 2}, {6, 2}};
const Field kTargetNr_f[] = {{2, 2}};
const Field kSpinUp_f[] = {{0, 4}};
const Field kReady_f[] = {{0, 4}, {4, 4}};
const Field kWrProt_f[] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}};

Layout target(const zub_syscall_parms *) { return Layout{kTarget_f, 2}; }
Layout target_nr(const zub_syscall_parms *) { return Layout{kTargetNr_f, 1}; }
Layout spin_up(const zub_syscall_parms *) { return Layout{kSpinUp_f, 1}; }
Layout ready(const zub_syscall_parms *) { return Layout{kReady_f, 2}; }

constexpr uint32_t kWrProtRecord = 16;
constexpr uint32_t kExtTrackBytes = 32768;

#define DESC(var, name, code, sub, engine, flags, records, style)                                          \
    const Desc var{name, code, sub, -1, engine, flags, records, 0, kNoFields, 0, -101, 0, 0, 0, nullptr,  \
                   ParamMode::Copy, style};
DESC(k90, "ASCspintarget_9204_90", 0x9204, 0x90, Engine::Tm9200, kFirstOnly, target, FailStyle::None)
DESC(k91, "ASCspintarget_9204_91", 0x9204, 0x91, Engine::Tm9200, kFirstOnly, target, FailStyle::None)
DESC(k92, "ASCspintarget_9204_92", 0x9204, 0x92, Engine::Tm9200, kFirstOnly, target, FailStyle::None)
DESC(k93, "ASCinittarget_9204_93", 0x9204, 0x93, Engine::Tm9200, kFirstOnly, target, FailStyle::None)
DESC(k94, "ASCtargetnr_9204_94", 0x9204, 0x94, Engine::Tm9200, kFirstOnly, target_nr, FailStyle::None)
DESC(k95, "ASCtargetvtoc_9204_95", 0x9204, 0x95, Engine::Tm9200, kFirstOnly, target, FailStyle::None)
DESC(kSpinUp, "ASCspinupdev_9205_81", 0x9205, 0x81, Engine::Tm9200, kCallerContext | kDataAreaOnly, spin_up,
     FailStyle::Frame)
DESC(kWrProt, "ASCsawrprot_9206_81", 0x9206, 0x81, Engine::Tm9200, 0, nullptr, FailStyle::Frame)
DESC(kReady, "ASCdvsready_9206_82", 0x9206, 0x82, Engine::Tm9200, kFirstOnly, ready, FailStyle::Frame)
DESC(kClrResv, "ASCclrdevresv_9206_91", 0x9206, 0x91, Engine::Tm9200, 0, nullptr, FailStyle::Frame)
DESC(kRadiant, "ASCradiantbit", 0x814D, -1, Engine::Complex, kNeedDevice | kCodeInBody, nullptr, FailStyle::Frame)
DESC(kWrExt, "ASCwrexttrack_9234_81", 0x9234, 0x81, Engine::SysCall, 0, nullptr, FailStyle::None)
DESC(kRdExt, "PSCrdexttrack_9234_01", 0x9234, 0x01, Engine::Tm9200, kNeedDevice, nullptr, FailStyle::None)
#undef DESC

/* The failure trace first, then the array's records of the failure. */
int convert_on_failure(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (rc < 0)
        convert_with(d, d.records(a.p), a.p, a.r);
    return rc;
}

int wrprot_body(const Desc &d, Args &a)
{
    const auto *w = static_cast<const zub_sawrprot_parms *>(a.family);
    if (w->records == nullptr && w->record_count != 0)
        return ZUB_MISSING_PARM;
    a.p->start_entry = w->record_count;
    a.p->extra_parms_length = w->record_count * kWrProtRecord;
    a.p->extra_parms_p = w->records;
    for (uint32_t i = 0; i < w->record_count; ++i)
        convert_record(w->records + i * kWrProtRecord, Layout{kWrProt_f, 5}, kTextSent, kWrProtRecord);
    return send(d, a);
}

/* The block sent stays attached to the caller's request: the caller frees it. */
int radiant_body(const Desc &d, Args &a)
{
    const auto *rb = static_cast<const zub_radiantbit_parms *>(a.family);
    zub_syscall_parms *p = a.p;
    p->syscall_id = 0x814D;
    p->start_entry = 0;
    p->entry_count = rb->pair_count;
    p->sys_f6_sub_command = static_cast<uint8_t>(rb->sub_order);
    const uint32_t bytes = static_cast<uint32_t>(rb->pair_count) * 4;
    if (rb->pairs == nullptr && bytes != 0)
        return ZUB_MISSING_PARM;
    Mem work(bytes);
    if (work.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(work.ptr, rb->pairs, bytes);
    for (uint32_t i = 0; i < bytes; i += 2)
        std::swap(work.ptr[i], work.ptr[i + 1]);
    p->extra_parms_length = bytes;
    if (bytes % 8 != 0) {
        p->entry_count += 1; /* one zero pair fills the block */
        p->extra_parms_length = round8(bytes);
    }
    auto *block = static_cast<unsigned char *>(
        qemMallocF(p->extra_parms_length, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    p->extra_parms_p = block;
    if (block == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(block, work.ptr, bytes);
    return send(d, a);
}

int wrext_body(const Desc &d, Args &a)
{
    a.p->extra_parms_length = kExtTrackBytes;
    a.p->extra_parms_p = static_cast<unsigned char *>(a.family);
    return send(d, a);
}

int with_family(const Desc &d, Args a, const void *family, Body body)
{
    a.family = const_cast<void *>(family);
    a.family_ok = family != nullptr;
    return custom(d, a, body);
}

} // namespace

extern "C" {

#define ZUB_DEVST_PLAIN(fn, desc)                                                                          \
    int fn(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)   \
    {                                                                                                      \
        return build(desc, Args{device, p, r, broker_context});                                            \
    }
ZUB_DEVST_PLAIN(ASCspintarget_9204_90, k90)
ZUB_DEVST_PLAIN(ASCspintarget_9204_91, k91)
ZUB_DEVST_PLAIN(ASCspintarget_9204_92, k92)
ZUB_DEVST_PLAIN(ASCinittarget_9204_93, k93)
ZUB_DEVST_PLAIN(ASCtargetnr_9204_94, k94)
ZUB_DEVST_PLAIN(ASCtargetvtoc_9204_95, k95)
ZUB_DEVST_PLAIN(ASCclrdevresv_9206_91, kClrResv)
ZUB_DEVST_PLAIN(PSCrdexttrack_9234_01, kRdExt)
#undef ZUB_DEVST_PLAIN

int ASCspinupdev_9205_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(kSpinUp, Args{device, p, r, broker_context}, convert_on_failure);
}

int ASCdvsready_9206_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(kReady, Args{device, p, r, broker_context}, convert_on_failure);
}

int ASCsawrprot_9206_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_sawrprot_parms *parms, zub_syscall_results *r,
                        uint64_t broker_context)
{
    return with_family(kWrProt, Args{device, p, r, broker_context}, parms, wrprot_body);
}

int ASCradiantbit(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, zub_radiantbit_parms *parms)
{
    return with_family(kRadiant, Args{device, p, r, 0}, parms, radiant_body);
}

int ASCwrexttrack_9234_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *data, zub_syscall_results *r)
{
    return with_family(kWrExt, Args{device, p, r, 0}, data, wrext_body);
}

} // extern "C"
