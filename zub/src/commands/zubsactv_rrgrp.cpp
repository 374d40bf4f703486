/*
 * zubsactv_rrgrp.cpp - remote-replication group, consistency, state-table
 * and scan builders: the classic dynamic-group command 0x8155 (sent again
 * while the array answers status 0x1D), 0x9251 consistency groups (the
 * caller's block converted in place and restored), 0x9250 state tables and
 * 0x9254 scans and discovery.
 */
#include "zub/zub_sactv.h"

#include <cstring>

#include "qem/qem_base.h"
#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

constexpr uint16_t kDynGroup = 0x8155;
constexpr uint32_t kDynRecord = 112;
constexpr uint8_t kDynBusy = 0x1D;   /* the array asks for the command again */
constexpr unsigned kDynMaxCalls = 11;

constexpr Desc dyn(const char *name, int16_t sub_order, int16_t sub_format)
{
    return Desc{name, kDynGroup, sub_order, sub_format, Engine::SysCall, 0, nullptr, 0, kNoFields, 0, -101};
}
const Desc k_ASCvqldyngrp = dyn("ASCvqldyngrp", 2, 0);
#if !ZUB_EARLIER_LEVEL
const Desc k_ASCvqldyngrp_02_01 = dyn("ASCvqldyngrp_02_01", 2, 1);
const Desc k_ASCvqldyngrp_02_02 = dyn("ASCvqldyngrp_02_02", 2, 2);
const Desc k_ASCvqldyngrp_03_01 = dyn("ASCvqldyngrp_03_01", 3, 1);
const Desc k_ASCvqldyngrp_03_02 = dyn("ASCvqldyngrp_03_02", 3, 2);

const Field kConsGroup_f[] = {{0, 4}, {4, 4}};
const Field kStateTable_f[] = {{0, 2}};
const Field kScan_f[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}};
const Field kScanReply_f[] = {{0, 4}};
const Layout kScanReply{kScanReply_f, 1};
Layout scan_reply_layout(const zub_syscall_parms *) { return kScanReply; }

const Desc k_ASCvqlconsgrpquery_9251_81{"ASCvqlconsgrpquery_9251_81", 0x9251, 0x81, -1, Engine::Tm9200,
                                        kChunked | kTrace250, nullptr, 48, Layout{kConsGroup_f, 2}, 0, -101,
                                        0, 0, 0, nullptr, ParamMode::InPlaceRestored};
const Desc k_ASCvqlconsgrpquery_9251_82{"ASCvqlconsgrpquery_9251_82", 0x9251, 0x82, -1, Engine::Tm9200,
                                        kChunked | kTrace250, nullptr, 48, Layout{kConsGroup_f, 2}, 0, -101,
                                        0, 0, 0, nullptr, ParamMode::InPlaceRestored};
const Desc k_ASCvqlstatetbl_9250_82{"ASCvqlstatetbl_9250_82", 0x9250, 0x82, -1, Engine::Tm9200, kNeedDevice,
                                    nullptr, 0, kNoFields, 0, -101};
/* The count must lie inside the block: it names the records converted. */
const Desc k_ASCvqlstatetbl_9250_84{"ASCvqlstatetbl_9250_84", 0x9250, 0x84, -1, Engine::Tm9200,
                                    kZeroBlockFails | kCheckEntries, nullptr, 8, Layout{kStateTable_f, 1}, 0, -9};
const Desc k_ASCrdcscans_9254_82{"ASCrdcscans_9254_82", 0x9254, 0x82, -1, Engine::Tm9200,
                                 kNeedDevice | kChunked | kZeroBlockFails, scan_reply_layout, 32,
                                 Layout{kScan_f, 8}, 0, -9, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::Frame, 0,
                                 nullptr, RecordCount::WholeInLength};
const Desc k_ASCdvqldiscover_9254_90{"ASCdvqldiscover_9254_90", 0x9254, 0x90, -1, Engine::Tm9200, kNeedDevice,
                                     nullptr, 0, kNoFields, 0, -101};
#endif

struct DynArgs {
    const void *record;
    unsigned char *out;
};

int dyngrp_body(const Desc &d, Args &a)
{
    const auto *da = static_cast<const DynArgs *>(a.family);
    Mem copy(kDynRecord);
    if (copy.ptr == nullptr)
        return d.alloc_rc;
    std::memcpy(copy.ptr, da->record, kDynRecord);
    unsigned char *const saved_p = a.p->extra_parms_p;
    const uint32_t saved_length = a.p->extra_parms_length;
    a.p->extra_parms_p = copy.ptr;
    a.p->extra_parms_length = kDynRecord;
    int rc = 0;
    for (unsigned call = 0; call < kDynMaxCalls; ++call) {
        /* Only a status byte this call received asks for another. */
        a.r->order17_return_code = 0;
        rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, a.p, a.r, 0,
                         static_cast<int>(a.p->verbose));
        if (a.r->order17_return_code != kDynBusy)
            break;
    }
    a.p->extra_parms_p = saved_p;
    a.p->extra_parms_length = saved_length;
    if (rc < 0)
        failure_trace(d, rc, a.r);
    uint64_t room = 0;
    const unsigned char *records = record_area(d, a.p, a.r, &room);
    if (records != nullptr && room >= 2)
        std::memcpy(da->out, records, 2);
    else
        std::memset(da->out, 0, 2); /* no record area to read it from */
    return rc;
}

int dyngrp(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *record, zub_syscall_results *r,
           void *out)
{
    DynArgs da{record, static_cast<unsigned char *>(out)};
    Args a{device, p, r};
    a.family = &da;
    a.family_ok = record != nullptr && out != nullptr;
    return custom(d, a, dyngrp_body);
}

} // namespace

extern "C" {

int ASCvqldyngrp(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record, zub_syscall_results *r,
                 void *output)
{
    return dyngrp(k_ASCvqldyngrp, device, p, group_record, r, output);
}

#if !ZUB_EARLIER_LEVEL
#define ZUB_DYNGRP(name)                                                                                      \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *group_record, zub_syscall_results *r,   \
             void *output)                                                                                    \
    {                                                                                                         \
        return dyngrp(k_##name, device, p, group_record, r, output);                                          \
    }
ZUB_DYNGRP(ASCvqldyngrp_02_01)
ZUB_DYNGRP(ASCvqldyngrp_02_02)
ZUB_DYNGRP(ASCvqldyngrp_03_01)
ZUB_DYNGRP(ASCvqldyngrp_03_02)
#undef ZUB_DYNGRP

#define ZUB_RRGRP_BUILD(name)                                                                             \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                     \
        return build(k_##name, Args{device, p, r, broker_context});                                       \
    }
ZUB_RRGRP_BUILD(ASCvqlconsgrpquery_9251_81)
ZUB_RRGRP_BUILD(ASCvqlconsgrpquery_9251_82)
ZUB_RRGRP_BUILD(ASCvqlstatetbl_9250_82)
ZUB_RRGRP_BUILD(ASCvqlstatetbl_9250_84)
ZUB_RRGRP_BUILD(ASCrdcscans_9254_82)
ZUB_RRGRP_BUILD(ASCdvqldiscover_9254_90)
#undef ZUB_RRGRP_BUILD
#endif

} // extern "C"
