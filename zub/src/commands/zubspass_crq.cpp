/*
 * zubspass_crq.cpp - other classic replication queries through
 * zelmComplexSysCall: 0x0147, 0x014A, 0x018C, 0x018E and 0x0190, records
 * converted by fixed layouts chosen by the caller's sub-order and
 * sub-format.
 */
#include "zub/zub_spass.h"

#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::at;
using zub::sactv::FieldSetOf;
using zub::sactv::of;

namespace {

/* A u32 count n at 0, a u16 at 4, then n u16 (only those inside the record). */
const Field kCuccsess_f[] = {{0, 4}, {4, 2}, count_run16(6, 0)};
const Layout kCuccsess{kCuccsess_f, 3};

constexpr auto kRsb0 = at(at(FieldSetOf<2>{}, 26, 2), 32, 4);
constexpr auto kRsb5 = at(at(at(at(at(at(at(FieldSetOf<7>{}, 2, 2), 16, 2), 26, 2), 4, 4), 8, 4), 12, 4), 36, 4);
constexpr auto kPurg = at(at(FieldSetOf<2>{}, 0, 4), 4, 4);
constexpr auto kCcme1 = at(at(at(FieldSetOf<3>{}, 0, 4), 4, 2), 6, 2);
constexpr FieldSetOf<9> ccme2(bool sf1)
{
    FieldSetOf<9> s = at(at(at(FieldSetOf<9>{}, 4, 2), 26, 2), 36, 2);
    s = at(at(at(at(at(s, 8, 4), 12, 4), 16, 4), 28, 4), 32, 4);
    return sf1 ? at(s, 60, 4) : s;
}
constexpr auto kCcme2Sf1 = ccme2(true), kCcme2 = ccme2(false);

Layout cuccsess_layout(const zub_syscall_parms *) { return kCuccsess; }
Layout rsbstrct_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return of(kRsb0);
    case 5:
        return of(kRsb5);
    default:
        return kNoFields;
    }
}
Layout purg_layout(const zub_syscall_parms *) { return of(kPurg); }
Layout ccme_layout(const zub_syscall_parms *p)
{
    if (p->sys_f6_sub_command == 1)
        return of(kCcme1);
    if (p->sys_f6_sub_command == 2)
        return p->sys_f6_sub_format == 1 ? of(kCcme2Sf1) : of(kCcme2);
    return kNoFields;
}

constexpr uint32_t kFlags = kNeedDevice | kConvertOnMore;
constexpr Desc classic(const char *name, uint16_t code, uint32_t flags, LayoutFn records)
{
    return Desc{name, code, -1, -1, Engine::Complex, kFlags | flags, records, 0, kNoFields, 0, -101};
}
constexpr Desc k_PSCcuccsess = classic("PSCcuccsess", 0x0147, kDataAreaOnly, cuccsess_layout);
constexpr Desc k_PSCrsbstrct = classic("PSCrsbstrct", 0x014A, kVerboseArg | kCount16 | kSecondFromArgs,
                                       rsbstrct_layout);
constexpr Desc k_PSCgettflock = classic("PSCgettflock", 0x018C, 0, nullptr);
constexpr Desc k_PSCpurgquery = classic("PSCpurgquery", 0x018E, 0, purg_layout);
constexpr Desc k_PSCccmecmquery = classic("PSCccmecmquery", 0x0190, 0, ccme_layout);

} // namespace

extern "C" {

int PSCcuccsess(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCcuccsess, Args{device, p, r});
}

int PSCrsbstrct(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    Args a{device, p, r, 0, verbose};
    a.second = passthru;
    return query(k_PSCrsbstrct, a);
}

int PSCgettflock(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCgettflock, Args{device, p, r});
}

int PSCpurgquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCpurgquery, Args{device, p, r});
}

int PSCccmecmquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCccmecmquery, Args{device, p, r});
}

} // extern "C"
