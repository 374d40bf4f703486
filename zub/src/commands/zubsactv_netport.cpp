/*
 * zubsactv_netport.cpp - network-port builders (0x9235): policy records
 * sent as converted private copies, plain sends, the ping and
 * segment-counter lists, the compression-ratio block; and the gige
 * configuration record (0x8159), read and written from a private request
 * and reply so that the caller's request stays as it was.
 */
#include "zub/zub_sactv.h"

#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

const Field kPing_f[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}};
const Field kSpeed_f[] = {{0, 2}};
const Field kCompRatio_f[] = {{16, 8}, {24, 8}, {32, 8}, {40, 8}};
const Field kGige_f[] = {{264, 4}, {268, 2}};
const Layout kGige{kGige_f, 2};

Layout ping_results(const zub_syscall_parms *) { return Layout{kPing_f, 6}; }
Layout speed_limit(const zub_syscall_parms *) { return Layout{kSpeed_f, 1}; }
Layout comp_ratio(const zub_syscall_parms *) { return Layout{kCompRatio_f, 4}; }

constexpr uint16_t kNetPort = 0x9235;
constexpr uint16_t kGigeCode = 0x8159;

int policy_body(const Desc &d, Args &a)
{
    Mem copy(ZUB_IPSEC_POLICY_SIZE);
    if (copy.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(copy.ptr, a.family, ZUB_IPSEC_POLICY_SIZE);
    /* The walk stays inside the record; a count cut short still sends
     * what the record holds. */
    (void)qrvZubEndianize_9235_policy(copy.ptr, 1, ZUB_IPSEC_POLICY_SIZE);
    a.p->extra_parms_length = ZUB_IPSEC_POLICY_SIZE;
    a.p->extra_parms_p = copy.ptr;
    return send(d, a);
}

int value_body(const Desc &d, Args &a)
{
    a.p->sys_parm2 = *static_cast<const uint32_t *>(a.family);
    a.p->extra_parms_length = 0;
    a.p->extra_parms_p = nullptr;
    return send(d, a);
}

/* The count is checked before anything is written into the request. */
int ping_body(const Desc &d, Args &a)
{
    const auto *l = static_cast<const t_zub_ping_list *>(a.family);
    if (l->entry_count > ZUB_NETPORT_PING_MAX)
        return kOutOfRange;
    if (l->entries == nullptr && l->entry_count != 0)
        return ZUB_MISSING_PARM;
    write_code(d, a);
    a.p->entry_count = l->entry_count;
    a.p->extra_parms_length = l->entry_count * ZUB_NETPORT_ENTRY_SIZE;
    a.p->extra_parms_p = l->entries;
    a.p->sys_parm1 = l->sys_parm1;
    a.p->sys_parm2 = l->sys_parm2;
    return send_and_convert(d, a);
}

int segments_body(const Desc &d, Args &a)
{
    const auto *l = static_cast<const t_zub_segment_list *>(a.family);
    if (l->entries == nullptr && l->entry_count != 0)
        return ZUB_MISSING_PARM;
    a.p->entry_count = l->entry_count;
    a.p->extra_parms_length = l->entry_count * ZUB_NETPORT_ENTRY_SIZE;
    if (l->entry_count != 0)
        a.p->extra_parms_p = l->entries;
    return send(d, a);
}

int compratio_body(const Desc &d, Args &a)
{
    a.p->extra_parms_length = ZUB_NETCOMPRATIO_BLOCK_SIZE;
    a.p->extra_parms_p = static_cast<unsigned char *>(a.family);
    return send_and_convert(d, a);
}

/* a.family: the caller's record to write (sub-order 2), or null (read). */
int gige_body(const Desc &d, Args &a)
{
    const auto *record = static_cast<const unsigned char *>(a.family);
    Mem reply(sizeof(zub_syscall_results));
    if (reply.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    auto *own = reinterpret_cast<zub_syscall_results *>(reply.ptr);
    std::memcpy(own, a.r, sizeof *own);
    zub_syscall_parms req = *a.p;

    const bool ext = a.p->use_ext_data_buff_f == 1;
    const uint32_t ext_size = ext ? a.r->ext_data_buffer_size : 0;
    Mem ext_buf(ext_size);
    if (ext) {
        if (ext_buf.ptr == nullptr)
            return ZUB_CALLOC_FAILURE;
        own->ext_data_buffer = ext_buf.ptr;
    }
    Mem block(record != nullptr ? ZUB_GIGECFG_RECORD_SIZE : 0);
    if (record != nullptr) {
        if (block.ptr == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::memcpy(block.ptr, record, ZUB_GIGECFG_RECORD_SIZE);
        convert_record(block.ptr, kGige);
        req.extra_parms_length = ZUB_GIGECFG_RECORD_SIZE;
        req.extra_parms_p = block.ptr;
    }

    Args b = a;
    b.p = &req;
    b.r = own;
    write_code(d, b);
    const int rc = send(d, b);
    if (rc < 0)
        a.r->order17_return_code = own->order17_return_code;
    if (rc != 0 && rc != ZUB_MORE_DATA)
        return rc;
    if (record == nullptr) {
        /* Only a buffer that holds the whole record is touched. */
        unsigned char *area = ext ? ext_buf.ptr : own->data;
        const uint64_t room = ext ? ext_size : sizeof own->data;
        if (room >= ZUB_GIGECFG_RECORD_SIZE)
            convert_record(area, kGige);
    }
    unsigned char *const callers_ext = a.r->ext_data_buffer;
    std::memcpy(a.r, own, sizeof *own);
    a.r->ext_data_buffer = callers_ext;
    if (ext && callers_ext != nullptr)
        std::memcpy(callers_ext, ext_buf.ptr, ext_size);
    return rc;
}

#define ZUB_NETPORT_ROW(name, code, sub_order, sub_format, engine, flags, records)                          \
    const Desc k_##name{#name, code, sub_order, sub_format, engine, flags, records, 0, kNoFields, 0, -101, \
                        0,     0,    0,         nullptr,    ParamMode::Copy, FailStyle::Frame};
#define ZUB_NETPORT_POLICY(name, sub_order) \
    ZUB_NETPORT_ROW(name, kNetPort, sub_order, -1, Engine::Tm9200, 0, nullptr)
#define ZUB_NETPORT_VALUE(name, sub_order, sub_format) \
    ZUB_NETPORT_ROW(name, kNetPort, sub_order, sub_format, Engine::Tm9200, 0, nullptr)
#define ZUB_NETPORT_PLAIN(name, sub_order, sub_format, flags, reply) \
    ZUB_NETPORT_ROW(name, kNetPort, sub_order, sub_format, Engine::Tm9200, flags, reply)
#define ZUB_NETPORT_PING(name, sub_order)                                                            \
    ZUB_NETPORT_ROW(name, kNetPort, sub_order, -1, Engine::Tm9200, kNeedDevice | kCodeInBody, \
                    ping_results)
#define ZUB_NETPORT_SEGMENTS(name, sub_order) \
    ZUB_NETPORT_ROW(name, kNetPort, sub_order, -1, Engine::Tm9200, kNeedDevice, nullptr)
#define ZUB_NETPORT_COMPRATIO(name, sub_order, reply) \
    ZUB_NETPORT_ROW(name, kNetPort, sub_order, -1, Engine::Tm9200, kNeedDevice | kFirstOnly, reply)
#define ZUB_NETPORT_GIGE(name, sub_order) \
    ZUB_NETPORT_ROW(name, kGigeCode, sub_order, -1, Engine::SysCall, kCodeInBody, nullptr)
#include "zubsactv_netport.def"
#undef ZUB_NETPORT_ROW

int with_family(const Desc &d, Args a, const void *family, Body body)
{
    a.family = const_cast<void *>(family);
    a.family_ok = family != nullptr;
    return custom(d, a, body);
}

} // namespace

extern "C" {

#define ZUB_NETPORT_PLAIN(name, sub_order, sub_format, flags, reply)                                       \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return build(k_##name, Args{device, p, r, broker_context});                                        \
    }
#define ZUB_NETPORT_POLICY(name, sub_order)                                                                \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *policy, zub_syscall_results *r, \
             uint64_t broker_context)                                                                      \
    {                                                                                                      \
        return with_family(k_##name, Args{device, p, r, broker_context}, policy, policy_body);             \
    }
#include "zubsactv_netport.def"

int ASCipsecurity_9235_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint32_t value, zub_syscall_results *r,
                          uint64_t broker_context)
{
    return with_family(k_ASCipsecurity_9235_83, Args{device, p, r, broker_context}, &value, value_body);
}

int ASCpingrequest_9235_23(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                           t_zub_ping_list *list, uint64_t broker_context)
{
    return with_family(k_ASCpingrequest_9235_23, Args{device, p, r, broker_context}, list, ping_body);
}

int ASCclearsegmentcounters_9235_A0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                    t_zub_segment_list *list, uint64_t broker_context)
{
    return with_family(k_ASCclearsegmentcounters_9235_A0, Args{device, p, r, broker_context}, list,
                       segments_body);
}

int ASCresetnetcompratio_9235_A3(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r,
                                 unsigned char *block, uint64_t broker_context)
{
    return with_family(k_ASCresetnetcompratio_9235_A3, Args{device, p, r, broker_context}, block, compratio_body);
}

int ASCgigecfg_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCgigecfg_1, Args{device, p, r, 0}, gige_body);
}

int ASCgigecfg_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *record, zub_syscall_results *r)
{
    return with_family(k_ASCgigecfg_2, Args{device, p, r, 0}, record, gige_body);
}

} // extern "C"
