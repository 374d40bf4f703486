/*
 * zubsactv_eca.cpp - eca commands: the builders of 0x814E (4- and 8-byte
 * entries behind a 24-byte head), the classic query 0x018D and the 0x9266
 * queries.
 */
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zelm_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::at;
using zub::sactv::FieldSetOf;
using zub::sactv::Mem;
using zub::sactv::of;

namespace {

constexpr uint16_t kEca = 0x814E, kEcaQuery = 0x018D, kEca9266 = 0x9266;
constexpr uint32_t kHead = sizeof(t_zub_eca_head);
constexpr unsigned kSubOrders = 5;
/* The descriptor's length travels in 16 bits. */
constexpr uint32_t kMaxEntries4 = (0xFFFFu - kHead) / 4, kMaxEntries8 = (0xFFFFu - kHead) / 8;
static_assert(kMaxEntries4 == 16377 && kMaxEntries8 == 8188, "eca entry bounds");
constexpr unsigned char kDefaults[4] = {60, 11, 68, 30};
/* Status bytes with which the array accepts the command. */
constexpr unsigned char kAccepted[] = {0x10, 0x15, 0x16, 0x20, 0x24, 0x25, 0x26, 0x40, 0x44, 0x56};

const Field kEntry4_f[] = {{0, 2}, {2, 2}};
const Field kEntry8_f[] = {{0, 4}, {4, 4}};
const Field kHeadWords_f[] = {{8, 2}, {10, 2}, {0, 2}}; /* the count last, once the entries are done */
const Layout kEntry4{kEntry4_f, 2}, kEntry8{kEntry8_f, 2}, kHeadWords{kHeadWords_f, 3};

constexpr Desc eca_desc(const char *name)
{
    return Desc{name, kEca, -1, -1, Engine::Complex, kNeedDevice | kCodeInBody, nullptr, 0, kNoFields, 0, -101};
}
const Desc k_ASCeca = eca_desc("ASCeca");
#if !ZUB_EARLIER_LEVEL
const Desc k_ASCeca_02 = eca_desc("ASCeca_02");
#endif

bool accepted(unsigned char status)
{
    for (unsigned char s : kAccepted)
        if (s == status)
            return true;
    return false;
}

struct EcaArgs {
    const t_zub_eca_head *head;
    uint32_t width;
};

int eca_body(const Desc &d, Args &a)
{
    if (a.p->sys_f6_sub_command >= kSubOrders)
        return kOutOfRange;
    const auto &ea = *static_cast<const EcaArgs *>(a.family);
    const uint32_t count = ea.head->entry_count;
    if (count > (ea.width == 4 ? kMaxEntries4 : kMaxEntries8))
        return ZUB_BAD_PARMS;
    const uint32_t length = kHead + ea.width * count;
    Mem block(length + 8);
    if (block.ptr == nullptr)
        return d.alloc_rc;
    std::memcpy(block.ptr, ea.head, length);
    if (a.p->sys_f6_sub_command == 0 || a.p->sys_f6_sub_command == 2)
        for (unsigned i = 0; i < 4; ++i)
            if (block.ptr[2 + i] == 0)
                block.ptr[2 + i] = kDefaults[i];
    for (uint32_t i = 0; i < count; ++i)
        convert_record(block.ptr + kHead + i * ea.width, ea.width == 4 ? kEntry4 : kEntry8, kTextSent);
    convert_record(block.ptr, kHeadWords, kTextSent);

    write_code(d, a);
    a.p->extra_parms_length = round8(length);
    a.p->extra_parms_p = block.ptr; /* left behind once the block is freed, as callers know */
    /* Only a status byte this call received from the array may accept it. */
    a.r->order17_return_code = 0;
    int rc = send(d, a);
    const bool from_array = rc == 0 || rc == ZUB_SYSCALL_ARRAY_STATUS;
    if (from_array && accepted(a.r->order17_return_code)) {
        a.r->order17_return_code = 0;
        rc = 0;
    }
    return rc;
}

int eca(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
        const t_zub_eca_head *head, uint32_t width)
{
    EcaArgs ea{head, width};
    Args a{device, p, r};
    a.family_ok = head != nullptr;
    a.family = &ea;
    return custom(d, a, eca_body);
}

/* ---- queries ---- */

constexpr auto k5_1 = at(at(FieldSetOf<2>{}, 0, 2), 2, 2);
constexpr auto k5_23 = at(at(FieldSetOf<2>{}, 0, 4), 4, 2);
constexpr auto kLow_1 = at(at(at(at(FieldSetOf<4>{}, 0, 2), 8, 4), 12, 2), 14, 2);
constexpr auto kLow_23 = at(at(at(at(FieldSetOf<4>{}, 0, 4), 4, 4), 14, 2), 16, 2);
constexpr auto k1_0 = at(at(at(FieldSetOf<3>{}, 0, 2), 8, 4), 12, 2);
constexpr auto k9266 = at(at(at(at(FieldSetOf<4>{}, 0, 4), 10, 2), 12, 2), 16, 4);

Layout ecaquery_layout(const zub_syscall_parms *p)
{
    const unsigned sub = p->sys_f6_sub_command, sf = p->sys_f6_sub_format;
#if ZUB_EARLIER_LEVEL
    /* This level knows the first layouts only, whatever the sub-format. */
    if (sub == 5)
        return of(k5_1);
    if ((sub >= 2 && sub <= 4) || (sub == 1 && sf == 1))
        return of(kLow_1);
    return sub == 1 && sf == 0 ? of(k1_0) : kNoFields;
#else
    if (sub == 5)
        return sf == 1 ? of(k5_1) : (sf == 2 || sf == 3) ? of(k5_23) : kNoFields;
    if (sub >= 1 && sub <= 4) {
        if (sf == 1)
            return of(kLow_1);
        if (sf == 2 || sf == 3)
            return of(kLow_23);
        if (sub == 1 && sf == 0)
            return of(k1_0);
    }
    return kNoFields;
#endif
}
[[maybe_unused]] Layout eca9266_layout(const zub_syscall_parms *) { return of(k9266); }

constexpr uint32_t kQueryFlags = kNeedDevice | kConvertOnMore;
constexpr Desc k_PSCecaquery{"PSCecaquery", kEcaQuery, -1, -1, Engine::Complex, kQueryFlags, ecaquery_layout,
                             0, kNoFields, 0, -101, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::None};
#if !ZUB_EARLIER_LEVEL
constexpr Desc eca9266_desc(const char *name, int16_t sub)
{
    return Desc{name, kEca9266, sub, -1, Engine::Tm9200, kQueryFlags | kCallerContext, eca9266_layout, 0,
                kNoFields, 0, -101, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::None};
}
constexpr Desc k_PSCecaquery_9266_01 = eca9266_desc("PSCecaquery_9266_01", 0x01);
constexpr Desc k_PSCecaquery_9266_02 = eca9266_desc("PSCecaquery_9266_02", 0x02);
constexpr Desc k_PSCecaquery_9266_03 = eca9266_desc("PSCecaquery_9266_03", 0x03);
#endif

/* Older microcode knows only the first sub-order's first layout. */
constexpr unsigned kOldMicrocode = 0x67;

int ecaquery_body(const Desc &d, Args &a)
{
    if ((static_cast<uint32_t>(a.dev->ucode_level) & 0xFFu) <= kOldMicrocode) {
        a.p->sys_f6_sub_command = 1;
        a.p->sys_f6_sub_format = 0;
    }
    return send_and_convert(d, a);
}

} // namespace

extern "C" {

int ASCeca(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const t_zub_eca_head *descriptor)
{
    return eca(k_ASCeca, device, p, r, descriptor, 4);
}

#if !ZUB_EARLIER_LEVEL
int ASCeca_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const t_zub_eca_head *descriptor)
{
    return eca(k_ASCeca_02, device, p, r, descriptor, 8);
}
#endif

int PSCecaquery(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCecaquery, Args{device, p, r}, ecaquery_body);
}

#if !ZUB_EARLIER_LEVEL
int PSCecaquery_9266_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return query(k_PSCecaquery_9266_01, Args{device, p, r, broker_context});
}
int PSCecaquery_9266_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return query(k_PSCecaquery_9266_02, Args{device, p, r, broker_context});
}
int PSCecaquery_9266_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return query(k_PSCecaquery_9266_03, Args{device, p, r, broker_context});
}
#endif

} // extern "C"
