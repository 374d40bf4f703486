/*
 * zubsactv_snow.cpp - snow commands (0x815E) through zelmSysCall: the
 * request as the caller filled it, fixed-size blocks of the caller's sent
 * as they are, the padded block of sub-order 0x1E and the own request of
 * sub-order 0x20.
 */
#include "zub/zub_sactv.h"

#include <cstring>

#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::FieldSetOf;
using zub::sactv::Mem;
using zub::sactv::of;
using zub::sactv::run;

namespace {

constexpr uint16_t kSnow = 0x815E;

constexpr Desc snow_desc(const char *name, int16_t sub, uint16_t block, uint32_t flags = 0)
{
    return Desc{name, kSnow, sub, -1, Engine::SysCall, flags, nullptr, block, kNoFields, 0, -101};
}
const Desc k_ASCsnowactive = snow_desc("ASCsnowactive", -1, 0);
const Desc k_ASCsnowactive_0B = snow_desc("ASCsnowactive_0B", 0x0B, 24);
const Desc k_ASCsnowactive_0C = snow_desc("ASCsnowactive_0C", 0x0C, 8);
const Desc k_ASCsnowactive_0D = snow_desc("ASCsnowactive_0D", 0x0D, 8);
const Desc k_ASCsnowactive_0E = snow_desc("ASCsnowactive_0E", 0x0E, 8);
const Desc k_ASCsnowactive_0F = snow_desc("ASCsnowactive_0F", 0x0F, 16);
const Desc k_ASCsnowactive_10 = snow_desc("ASCsnowactive_10", 0x10, 8);
const Desc k_ASCsnowactive_11 = snow_desc("ASCsnowactive_11", 0x11, 8);
const Desc k_ASCsnowactive_12 = snow_desc("ASCsnowactive_12", 0x12, 32);
const Desc k_ASCsnowactive_13 = snow_desc("ASCsnowactive_13", 0x13, 32);
const Desc k_ASCsnowactive_14 = snow_desc("ASCsnowactive_14", 0x14, 0);

/* The caller's block goes unconverted; the request keeps pointing at it. */
int block_body(const Desc &d, Args &a)
{
    a.p->extra_parms_p = static_cast<unsigned char *>(a.family);
    a.p->extra_parms_length = d.param_size;
    return send(d, a);
}

int with_block(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block,
               zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family_ok = block != nullptr;
    a.family = block;
    return custom(d, a, block_body);
}

#if !ZUB_EARLIER_LEVEL
const Desc k_ASCsnowactive_1E{"ASCsnowactive_1E", kSnow, 0x1E, -1, Engine::SysCall, 0, nullptr, 0, kNoFields, 0,
                              -101};
const Desc k_ASCsnowactive_20{"ASCsnowactive_20", kSnow, 0x20, -1, Engine::SysCall, kCodeInBody, nullptr, 0,
                              kNoFields, 0, -9, 0, 0, 0,
                              "815e_20, ASCsnowactive_20 call to zelmSysCall failed with rc = %d (order17=%02x-%02x)",
                              ParamMode::Copy, FailStyle::OwnLine, 150};

constexpr auto k1E = run(FieldSetOf<3>{}, 0, 3, 4);
/* The array's detail code with which it still returns records. */
constexpr unsigned char kRecordsDespiteFailure = 0x61;
/* Lengths the request's 16-bit arithmetic of this command can round. */
constexpr uint32_t kMaxBlock = 0xFFFF;

int snow_1e_body(const Desc &d, Args &a)
{
    unsigned char *const saved_p = a.p->extra_parms_p;
    const uint32_t length = a.p->extra_parms_length;
    if (length > kMaxBlock)
        return ZUB_BAD_PARMS;
    const bool pad = length % 8 != 0;
    if (pad && saved_p == nullptr)
        return ZUB_MISSING_PARM;
    Mem padded(pad ? round8(length) : 0);
    if (pad) {
        if (padded.ptr == nullptr)
            return d.alloc_rc;
        std::memcpy(padded.ptr, saved_p, length);
        a.p->extra_parms_p = padded.ptr;
        a.p->extra_parms_length = round8(length);
    }
    /* Only a detail code this call received lets the records through. */
    a.r->syscall_return_code = 0;
    const int rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, a.p, a.r, 0,
                               static_cast<int>(a.p->verbose));
    if (rc >= 0 || a.r->syscall_return_code == kRecordsDespiteFailure)
        convert_with(d, of(k1E), a.p, a.r);
    else
        failure_trace(d, rc, a.r);
    a.p->extra_parms_p = saved_p;
    a.p->extra_parms_length = length;
    return rc;
}

struct Values {
    uint32_t first, second;
};

int snow_20_body(const Desc &d, Args &a)
{
    const zub_syscall_parms &c = *a.p;
    if (c.vql_hop_list_length != 0 && c.vql_hop_list_p == nullptr)
        return kOutOfRange;
    Mem own(sizeof(zub_syscall_parms));
    if (own.ptr == nullptr)
        return d.alloc_rc;
    auto *q = reinterpret_cast<zub_syscall_parms *>(own.ptr);
    const auto *v = static_cast<const Values *>(a.family);
    q->syscall_id = d.code;
    q->sys_f6_sub_command = static_cast<unsigned char>(d.sub_order);
    q->sys_f6_sub_format = c.sys_f6_sub_format;
    std::memcpy(q->access_id, c.access_id, sizeof q->access_id);
    q->access_tag = c.access_tag;
    q->sys_parm1 = v->first;
    q->sys_parm2 = v->second;
    if (c.vql_hop_list_length != 0) {
        /* The hop list travels inside the request itself. */
        q->vql_hop_list_length = c.vql_hop_list_length;
        q->vql_hop_list_p = q->vql_buff;
        std::memcpy(q->vql_buff, c.vql_hop_list_p, sizeof q->vql_buff);
    }
    std::memset(a.r, 0, sizeof *a.r);
    const int rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, q, a.r, 0,
                               static_cast<int>(c.verbose));
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}
#endif

} // namespace

extern "C" {

int ASCsnowactive(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return build(k_ASCsnowactive, Args{device, p, r});
}

#define ZUB_SNOW_BLOCK(sub)                                                                                    \
    int ASCsnowactive_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *block, zub_syscall_results *r) \
    {                                                                                                          \
        return with_block(k_ASCsnowactive_##sub, device, p, block, r);                                         \
    }
ZUB_SNOW_BLOCK(0B)
ZUB_SNOW_BLOCK(0C)
ZUB_SNOW_BLOCK(0D)
ZUB_SNOW_BLOCK(0E)
ZUB_SNOW_BLOCK(0F)
ZUB_SNOW_BLOCK(10)
ZUB_SNOW_BLOCK(11)
ZUB_SNOW_BLOCK(12)
ZUB_SNOW_BLOCK(13)
#undef ZUB_SNOW_BLOCK

int ASCsnowactive_14(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return build(k_ASCsnowactive_14, Args{device, p, r});
}

#if !ZUB_EARLIER_LEVEL
int ASCsnowactive_1E(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCsnowactive_1E, Args{device, p, r}, snow_1e_body);
}

int ASCsnowactive_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t,
                     uint32_t value1, uint32_t value2)
{
    Values v{value1, value2};
    Args a{device, p, r};
    a.family = &v;
    return custom(k_ASCsnowactive_20, a, snow_20_body);
}
#endif

} // extern "C"
