/*
 * zubsactv_ldp.cpp - log device pool commands (0x8161): one builder per
 * sub-order, each sending the caller's whole list of fixed-size records as
 * one converted copy through zelmSysCall.
 */
#include "zub/zub_sactv.h"

#include <cstring>

#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

constexpr uint16_t kLogPool = 0x8161;

const Field kPool1_f[] = {{14, 2}, text_field(0, 12)};
const Field kU16_f[] = {{0, 2}};
const Field kU32U16_f[] = {{0, 4}, {4, 2}};
const Layout kPool1{kPool1_f, 2}, kU16{kU16_f, 1}, kU32U16{kU32U16_f, 2};

constexpr Desc pool_desc(const char *name, int16_t sub, uint16_t size, Layout fields)
{
    return Desc{name, kLogPool, sub, -1, Engine::SysCall, kCodeInBody, nullptr, size, fields, 0, -101};
}
const Desc k_ASClogdvpool_1 = pool_desc("ASClogdvpool_1", 1, 16, kPool1);
const Desc k_ASClogdvpool_2 = pool_desc("ASClogdvpool_2", 2, 8, kU16);
const Desc k_ASClogdvpool_3 = pool_desc("ASClogdvpool_3", 3, 8, kU32U16);
const Desc k_ASClogdvpool_4 = pool_desc("ASClogdvpool_4", 4, 8, kU32U16);
const Desc k_ASClogdvpool_5 = pool_desc("ASClogdvpool_5", 5, 8, kU32U16);
const Desc k_ASClogdvpool_6 = pool_desc("ASClogdvpool_6", 6, 8, kU16);
#if !ZUB_EARLIER_LEVEL
const Desc k_ASClogdvpool_8 = pool_desc("ASClogdvpool_8", 8, 8, kU16);
const Desc k_ASClogdvpool_9{"ASClogdvpool_9", kLogPool, 9, -1, Engine::SysCall, 0, nullptr, 0, kNoFields, 0, -101};
#endif

int pool_body(const Desc &d, Args &a)
{
    const uint32_t count = a.p->entry_count;
    if (count == 0)
        return ZUB_MISSING_PARM;
    const uint64_t length = uint64_t{count} * d.param_size;
    if (length > UINT32_MAX)
        return ZUB_BAD_PARMS; /* past what the request's length can say */
    write_code(d, a);
    a.p->extra_parms_p = static_cast<unsigned char *>(a.family);
    a.p->extra_parms_length = static_cast<uint32_t>(length);
    Mem copy(static_cast<size_t>(length));
    if (copy.ptr == nullptr)
        return d.alloc_rc;
    std::memcpy(copy.ptr, a.family, static_cast<size_t>(length));
    for (uint32_t i = 0; i < count; ++i)
        convert_record(copy.ptr + size_t{i} * d.param_size, d.params, kTextSent);
    /* The whole list goes in one call; the request keeps the copy's
     * address after it is freed, as callers of this family know. */
    a.p->extra_parms_p = copy.ptr;
    return send(d, a);
}

int pool(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family_ok = records != nullptr;
    a.family = const_cast<void *>(records);
    return custom(d, a, pool_body);
}

} // namespace

extern "C" {

#define ZUB_LOGDVPOOL(n)                                                                                     \
    int ASClogdvpool_##n(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *records, zub_syscall_results *r) \
    {                                                                                                        \
        return pool(k_ASClogdvpool_##n, device, p, records, r);                                              \
    }
ZUB_LOGDVPOOL(1)
ZUB_LOGDVPOOL(2)
ZUB_LOGDVPOOL(3)
ZUB_LOGDVPOOL(4)
ZUB_LOGDVPOOL(5)
ZUB_LOGDVPOOL(6)
#if !ZUB_EARLIER_LEVEL
ZUB_LOGDVPOOL(8)

int ASClogdvpool_9(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return build(k_ASClogdvpool_9, Args{device, p, r});
}
#endif
#undef ZUB_LOGDVPOOL

} // extern "C"
