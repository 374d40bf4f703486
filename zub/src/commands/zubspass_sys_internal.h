/*
 * zubspass_sys_internal.h - what the system-query files share: the field
 * set builder of their layouts, the shapes' frame flags, and the
 * descriptors of the queries written by hand.
 */
#ifndef ZUBSPASS_SYS_INTERNAL_H
#define ZUBSPASS_SYS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zubcmdframe_internal.h"

namespace zub {
namespace sys {

using namespace zub::cmd;

/* A layout built at compile time from single fields and runs; overflowing
 * N fails the build. */
template <size_t N>
struct FieldSet {
    Field f[N]{};
    uint16_t n = 0;
    constexpr FieldSet &at(unsigned offset, unsigned width)
    {
        f[n] = Field{static_cast<uint16_t>(offset), static_cast<uint8_t>(width)};
        ++n;
        return *this;
    }
    constexpr FieldSet &run(unsigned from, unsigned count, unsigned width, unsigned step)
    {
        for (unsigned i = 0; i < count; ++i)
            at(from + i * step, width);
        return *this;
    }
};
template <size_t N>
constexpr Layout lay(const FieldSet<N> &s)
{
    return Layout{s.f, s.n};
}
template <size_t N>
constexpr Layout lay(const Field (&f)[N])
{
    return Layout{f, static_cast<uint16_t>(N)};
}

/* Row bits read only by the functions generated here (above the frame's). */
constexpr uint32_t kNoContext = 0x40000000u;       /* C5: the context is not handed to the engine */
constexpr uint32_t kDeviceUnchecked = 0x80000000u; /* C3: a null device is left to the engine */

/* The shapes' frame flags. Failures are not traced unless a row names its
 * text; every walk is bounded. */
constexpr uint32_t kQ4 = kNeedDevice | kBoundedWalk | kQuietFailure;
constexpr uint32_t kC5 = kVerboseArg | kSecondFromArgs | kNeedDevice | kBoundedWalk | kQuietFailure;
constexpr uint32_t kC3 = kSecondFromArgs | kNeedDevice | kBoundedWalk | kQuietFailure;

constexpr uint32_t device_rule(uint32_t flags)
{
    return (flags & kDeviceUnchecked) ? (flags & ~kNeedDevice) : flags;
}

inline Args c5_args(const Desc &d, T_ZUB_DEVICE *dev, void *context, zub_syscall_parms *p, zub_syscall_results *r,
                    int trace)
{
    Args a{dev, p, r, 0, trace};
    a.second = (d.flags & kNoContext) ? nullptr : context;
    return a;
}

/* Layouts the hand-written queries share with the rows. */
Layout sysinfo_layout(const zub_syscall_parms *p);
Layout syscodes_layout(const zub_syscall_parms *p);
Layout syscodes_2_layout(const zub_syscall_parms *p);
Layout syscindx_layout(const zub_syscall_parms *p);
Layout fcnamesv_layout(const zub_syscall_parms *p);
Layout zelerrors_layout(const zub_syscall_parms *p);
Layout nlruquery_layout(const zub_syscall_parms *p);

#define ZUB_SYS_OWN(name, code, sub_order, sub_format, engine, flags, records) extern const Desc k_##name;
#include "zubspass.def"

} // namespace sys
} // namespace zub

#endif
