/*
 * zubsactv_rlgrp.cpp - remote-link group commands through zelmSysCall:
 * 0x8132 (consistency enable, oldest, 64- and 250-group forms) and 0x8133
 * (suspend and resume, oldest form in one call, the others 512 records per
 * call with the header rebuilt for each).
 */
#include "zub/zub_sactv.h"

#include <cerrno>
#include <cstring>

#include "qem/qem_base.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

constexpr uint16_t kEnable = 0x8132, kSuspend = 0x8133;
constexpr uint32_t kEnableHeader = 8; /* u16 count at 0, six zero bytes */
constexpr uint32_t kMaskSize = 32;
constexpr uint32_t kLimitValues = 256; /* the oldest forms' limit value lies below it */
constexpr uint32_t kOldestOps = 4, kGroupOpLow = 5, kGroupOpHigh = 6;
constexpr uint32_t kPerCall = 512;
constexpr uint32_t kOldestBlock = 8200, kBlock64 = 8216;
constexpr uint32_t kSuspendHeader = 8, kHeader64 = 24, kHeader250 = 48;
constexpr uint32_t kCaller250Header = 48, kCaller250_3Header = 52;
constexpr char kRasusresCalloc[] = "calloc of rasusres block syscall buffer failed with errno = %d";

/* An empty list: the earlier level answers it as a failed allocation. */
#if ZUB_EARLIER_LEVEL
constexpr int kEmptyList = -101;
#else
constexpr int kEmptyList = -112;
#endif

const Field kTwo16_f[] = {{0, 2}, {2, 2}};
const Field kFour16_f[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}};
const Field kTwo32_f[] = {{0, 4}, {4, 4}};
const Layout kTwo16{kTwo16_f, 2}, kFour16{kFour16_f, 4}, kTwo32{kTwo32_f, 2};

constexpr Desc desc(const char *name, uint16_t code, int16_t sub_format, uint32_t flags, int16_t alloc_rc)
{
    return Desc{name, code, -1, sub_format, Engine::SysCall, flags, nullptr, 0, kNoFields, 0, alloc_rc};
}

const Desc k_ASCraenbcgr = desc("ASCraenbcgr", kEnable, 0, kVerboseArg | kOwnRequest | kCodeInBody, -101);
const Desc k_ASCraenbcgr_2 = desc("ASCraenbcgr_2", kEnable, -1, 0, -101);
const Desc k_ASCraenbcgr64 = desc("ASCraenbcgr64", kEnable, 1, 0, -101);
const Desc k_ASCrasusres = desc("ASCrasusres", kSuspend, -1, kVerboseArg, -9);
const Desc k_ASCrasusres64 = desc("ASCrasusres64", kSuspend, 1, 0, -9);
#if !ZUB_EARLIER_LEVEL
const Desc k_ASCraenbcgr250 = desc("ASCraenbcgr250", kEnable, 2, 0, -101);
const Desc k_ASCraenbcgr250_3 = desc("ASCraenbcgr250_3", kEnable, 3, 0, -101);
const Desc k_ASCrasusres250 = desc("ASCrasusres250", kSuspend, 2, 0, -9);
const Desc k_ASCrasusres250_3 = desc("ASCrasusres250_3", kSuspend, 3, 0, -9);
const Desc k_ASCrasusres250_4 = desc("ASCrasusres250_4", kSuspend, 4, 0, -9);
#endif

uint16_t load16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t load32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

/* Copies n records of `size` bytes to dest and turns the layout's fields
 * big-endian there. */
void copy_converted(unsigned char *dest, const unsigned char *src, uint32_t n, uint32_t size, const Layout &l)
{
    std::memcpy(dest, src, size_t{n} * size);
    for (uint32_t i = 0; i < n; ++i)
        convert_record(dest + size_t{i} * size, l, kTextSent);
}

/* ---- 0x8132 ---- */

struct EnableArgs {
    const zub_raenbcgr_parms *oldest = nullptr;
    const zub_raenbcgr_group_parms *group = nullptr;
    void *out = nullptr;
    bool own = false;          /* ASCraenbcgr: its own request and reply */
    uint32_t record_size = 0;  /* group forms */
    Layout record = kNoFields; /* group forms */
    bool mask = false;         /* 250-group forms */
    int out_kind = 0;          /* 0: status + u16, 1: status + u64, 2: status + 32 bytes */
};

void fill_output(const EnableArgs &ea, const zub_syscall_results *r)
{
    switch (ea.out_kind) {
    case 0: {
        auto *o = static_cast<zub_raenbcgr_output *>(ea.out);
        o->status = r->order17_return_code;
        o->value = get_be16(r->data);
        break;
    }
    case 1: {
        auto *o = static_cast<zub_raenbcgr64_output *>(ea.out);
        o->status = r->order17_return_code;
        o->value = get_be64(r->data);
        break;
    }
    default: {
        auto *o = static_cast<zub_raenbcgr250_output *>(ea.out);
        o->status = r->order17_return_code;
        std::memcpy(o->bytes, r->data, sizeof o->bytes);
        break;
    }
    }
}

int enable_oldest_body(const Desc &d, Args &a)
{
    const auto &ea = *static_cast<const EnableArgs *>(a.family);
    const zub_raenbcgr_parms &pr = *ea.oldest;
    if (pr.operation > kOldestOps || pr.limit_value >= kLimitValues)
        return kOutOfRange;
    const bool operand_op = pr.operation == 1 || pr.operation == 2;
    const bool list_op = pr.operation == 3 || pr.operation == 4;
    if (operand_op && pr.operand == 0)
        return kOutOfRange;
    /* The count travels as 16 bits; the block holds what the caller listed. */
    const uint64_t entry_bytes = uint64_t{pr.entry_count} * 4;
    if (list_op && entry_bytes == 0)
        return kEmptyList;
    if (list_op && pr.entries == nullptr)
        return ZUB_MISSING_PARM;
    if (list_op && entry_bytes > 0xFFFFFFF0u - kEnableHeader)
        return kEmptyList;

    Mem own_p(ea.own ? sizeof(zub_syscall_parms) : 0);
    TempReply own_r;
    if (ea.own) {
        if (own_p.ptr == nullptr || own_r.r == nullptr)
            return d.alloc_rc;
        a.p = reinterpret_cast<zub_syscall_parms *>(own_p.ptr);
        a.r = own_r.r;
        write_code(d, a);
        a.p->remote_syscall_f = pr.remote_syscall_f;
        a.p->socket_syscall_f = pr.socket_syscall_f;
        a.p->vql_group_number = pr.vql_group_number;
        a.p->disable_host_dev_lock_f = pr.disable_host_dev_lock_f;
        a.p->start_entry = 0;
        a.p->entry_count = 0;
    }
    a.p->sys_parm_byte7 = static_cast<unsigned char>(pr.operation);
    a.p->syscall_specific = operand_op ? static_cast<uint16_t>(pr.operand) : 0;
    a.p->syscall_specific_parm1 = 0;

    const uint32_t length = list_op ? round8(kEnableHeader + static_cast<uint32_t>(entry_bytes)) : 0;
    Mem block(length);
    if (length != 0) {
        if (block.ptr == nullptr)
            return d.alloc_rc;
        put_be16(block.ptr, static_cast<uint16_t>(pr.entry_count));
        copy_converted(block.ptr + kEnableHeader, static_cast<const unsigned char *>(pr.entries), pr.entry_count, 4,
                       kTwo16);
    }
    const int rc = send_attached(d, a, block.ptr, length);
    fill_output(ea, a.r);
    return rc;
}

int enable_group_body(const Desc &d, Args &a)
{
    const auto &ea = *static_cast<const EnableArgs *>(a.family);
    const zub_raenbcgr_group_parms &pr = *ea.group;
    if (pr.operation != kGroupOpLow && pr.operation != kGroupOpHigh)
        return kOutOfRange;
    if (pr.record_count == 0)
        return kEmptyList;
    if (pr.records == nullptr)
        return ZUB_MISSING_PARM;
    const uint32_t head = kEnableHeader + (ea.mask ? kMaskSize : 0);
    const uint64_t bytes = head + uint64_t{pr.record_count} * ea.record_size;
    if (bytes > 0xFFFFFFF0u)
        return kOutOfRange;
    const uint32_t length = round8(static_cast<uint32_t>(bytes));
    Mem block(length);
    if (block.ptr == nullptr)
        return d.alloc_rc;
    put_be16(block.ptr, static_cast<uint16_t>(pr.record_count));
    if (ea.mask)
        std::memcpy(block.ptr + kEnableHeader, pr.group_mask, kMaskSize);
    copy_converted(block.ptr + head, static_cast<const unsigned char *>(pr.records), pr.record_count,
                   ea.record_size, ea.record);
    a.p->sys_parm4 = pr.operation;
    const int rc = send_attached(d, a, block.ptr, length);
    fill_output(ea, a.r);
    return rc;
}

/* ---- 0x8133 ---- */

int alloc_failed(const Desc &d)
{
    zub::sactv::errno_line(kRasusresCalloc, errno);
    return d.alloc_rc;
}

/* Type 0: one or two values packed into the word at 8, the first in its
 * low byte; the mask gets a bit for each value up to 15. */
int pack_values(unsigned char *blk, uint16_t count, uint32_t *length)
{
    if (count > 2)
        return -112;
    uint16_t mask = load16(blk + 4);
    uint16_t word = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t v = load16(blk + kSuspendHeader + 2 * i);
        word = static_cast<uint16_t>(word | ((v & 0xFFu) << (8 * i)));
        if (v <= 15)
            mask = static_cast<uint16_t>(mask | (1u << v));
    }
    std::memset(blk + kSuspendHeader, 0, 4);
    if (count != 0)
        put_be16(blk + kSuspendHeader, word);
    std::memcpy(blk + 4, &mask, 2);
    *length = kSuspendHeader + (count != 0 ? 4 : 0);
    return 0;
}

int rasusres_body(const Desc &d, Args &a)
{
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    Mem blk(kOldestBlock);
    if (blk.ptr == nullptr)
        return alloc_failed(d);
    std::memcpy(blk.ptr, a.family, kOldestBlock);
    const unsigned char type = blk.ptr[0];
    const uint16_t count = load16(blk.ptr + 2);
    uint32_t length = 0;
    if (type == 3) {
        length = kSuspendHeader + 8u * count;
        if (length > kOldestBlock)
            return -112;
        for (uint32_t i = 0; i < count; ++i)
            convert_record(blk.ptr + kSuspendHeader + 8 * i, kFour16, kTextSent);
    } else if (type == 1) {
        length = kSuspendHeader + 4u * count + ((count & 1u) ? 4 : 0);
        if (length > kOldestBlock)
            return -112;
        for (uint32_t i = 0; i < count; ++i)
            convert_record(blk.ptr + kSuspendHeader + 4 * i, kTwo16, kTextSent);
    } else {
        const int rc = pack_values(blk.ptr, count, &length);
        if (rc != 0)
            return rc;
    }
    zub::sactv::swap16(blk.ptr + 2);
    zub::sactv::swap16(blk.ptr + 4);
    zub::sactv::swap16(blk.ptr + 6);
    a.p->start_entry = 0;
    a.p->entry_count = 0;
    return send_attached(d, a, blk.ptr, length);
}

/* How a chunked 0x8133 form reads the caller's block and lays out what it sends. */
struct SuspendForm {
    uint32_t caller_header; /* where the caller's records start */
    uint32_t sent_header;   /* header bytes sent */
    bool wide;              /* count u32 at 4, mask at 12, value u32 at 44 (250_3, 250_4) */
    uint32_t record_size;   /* 0: by type (16 for type 3, else 4) */
    Layout record;          /* 0 record_size: the type-3 layout; type 1 uses kTwo16 */
    bool refuse_empty;
    uint32_t caller_room;   /* bytes of records the caller's block holds (0: not known) */
};

const SuspendForm kForm64{kHeader64, kHeader64, false, 0, kTwo16, false, kBlock64 - kHeader64};
#if !ZUB_EARLIER_LEVEL
const SuspendForm kForm250{kCaller250Header, kHeader250, false, 40, kTwo16, false, 0};
const SuspendForm kForm250_3{kCaller250_3Header, kHeader250, true, 40, kTwo32, false, 0};
const SuspendForm kForm250_4{kCaller250_3Header, kHeader250, true, 8, kTwo32, true, 0};
#endif

void build_header(const SuspendForm &f, const unsigned char *caller, unsigned char *sent, uint32_t n)
{
    std::memset(sent, 0, f.sent_header);
    if (f.wide) {
        sent[0] = caller[0];
        sent[1] = caller[1];
        put_be16(sent + 2, static_cast<uint16_t>(n));
        std::memcpy(sent + 8, caller + 12, kMaskSize);
        put_be16(sent + 40, static_cast<uint16_t>(load32(caller + 44)));
        return;
    }
    std::memcpy(sent, caller, f.sent_header);
    put_be16(sent + 2, static_cast<uint16_t>(n));
    const uint32_t value_at = f.sent_header == kHeader64 ? 16 : 40;
    put_be16(sent + value_at, load16(caller + value_at));
}

int suspend_chunked(const Desc &d, Args &a, const SuspendForm &f)
{
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    const auto *caller = static_cast<const unsigned char *>(a.family);
    const uint32_t count = f.wide ? load32(caller + 4) : load16(caller + 2);
    if (f.refuse_empty && count == 0)
        return kOutOfRange;
    const bool type3 = caller[0] == 3;
    const uint32_t size = f.record_size != 0 ? f.record_size : (type3 ? 16 : 4);
    const Layout &layout = f.record_size != 0 || type3 ? f.record : kTwo16;
    const bool pad_odd = f.record_size == 0 && !type3;
    if (f.caller_room != 0 && uint64_t{count} * size > f.caller_room)
        return -112;
    const uint32_t work = f.record_size == 0 ? kBlock64 : f.sent_header + size * (count < kPerCall ? count : kPerCall);
    Mem blk(work);
    if (blk.ptr == nullptr)
        return alloc_failed(d);
    a.p->start_entry = 0;
    a.p->entry_count = 0;
    uint32_t done = 0;
    int rc = 0;
    do {
        const uint32_t n = count - done < kPerCall ? count - done : kPerCall;
        build_header(f, caller, blk.ptr, n);
        copy_converted(blk.ptr + f.sent_header, caller + f.caller_header + size_t{done} * size, n, size, layout);
        uint32_t length = f.sent_header + n * size;
        if (pad_odd && (n & 1u)) {
            std::memset(blk.ptr + length, 0, 4);
            length += 4;
        }
        rc = send_attached(d, a, blk.ptr, length);
        done += n;
    } while (rc >= 0 && done < count);
    return rc;
}

int rasusres64_body(const Desc &d, Args &a) { return suspend_chunked(d, a, kForm64); }
#if !ZUB_EARLIER_LEVEL
int rasusres250_body(const Desc &d, Args &a) { return suspend_chunked(d, a, kForm250); }
int rasusres250_3_body(const Desc &d, Args &a) { return suspend_chunked(d, a, kForm250_3); }
int rasusres250_4_body(const Desc &d, Args &a) { return suspend_chunked(d, a, kForm250_4); }
#endif

int enable(const Desc &d, Args a, EnableArgs &ea, Body body)
{
    a.family = &ea;
    a.family_ok = (ea.oldest != nullptr || ea.group != nullptr) && ea.out != nullptr;
    return custom(d, a, body);
}

int enable_group(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                 zub_syscall_results *r, void *out, uint32_t size, Layout record, bool mask, int out_kind)
{
    EnableArgs ea;
    ea.group = parms;
    ea.out = out;
    ea.record_size = size;
    ea.record = record;
    ea.mask = mask;
    ea.out_kind = out_kind;
    return enable(d, Args{device, p, r}, ea, enable_group_body);
}

int suspend(const Desc &d, T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r,
            Body body, int verbose = 0)
{
    Args a{device, p, r, 0, verbose};
    a.family = const_cast<void *>(block);
    a.family_ok = block != nullptr;
    return custom(d, a, body);
}

} // namespace

extern "C" {

int ASCraenbcgr(T_ZUB_DEVICE *device, const zub_raenbcgr_parms *parms, zub_raenbcgr_output *out, int verbose)
{
    EnableArgs ea;
    ea.oldest = parms;
    ea.out = out;
    ea.own = true;
    Args a{device, nullptr, nullptr, 0, verbose};
    return enable(k_ASCraenbcgr, a, ea, enable_oldest_body);
}

int ASCraenbcgr_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_parms *parms,
                  zub_syscall_results *r, zub_raenbcgr_output *out)
{
    EnableArgs ea;
    ea.oldest = parms;
    ea.out = out;
    return enable(k_ASCraenbcgr_2, Args{device, p, r}, ea, enable_oldest_body);
}

int ASCraenbcgr64(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                  zub_syscall_results *r, zub_raenbcgr64_output *out)
{
    return enable_group(k_ASCraenbcgr64, device, p, parms, r, out, 16, kTwo16, false, 1);
}

int ASCrasusres(T_ZUB_DEVICE *device, const char *, zub_syscall_parms *p, const void *block, zub_syscall_results *r,
                int verbose)
{
    return suspend(k_ASCrasusres, device, p, block, r, rasusres_body, verbose);
}

int ASCrasusres64(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r)
{
    return suspend(k_ASCrasusres64, device, p, block, r, rasusres64_body);
}

#if !ZUB_EARLIER_LEVEL
int ASCraenbcgr250(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                   zub_syscall_results *r, zub_raenbcgr250_output *out)
{
    return enable_group(k_ASCraenbcgr250, device, p, parms, r, out, 40, kTwo16, true, 2);
}

int ASCraenbcgr250_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, const zub_raenbcgr_group_parms *parms,
                     zub_syscall_results *r, zub_raenbcgr250_output *out)
{
    return enable_group(k_ASCraenbcgr250_3, device, p, parms, r, out, 40, kTwo32, true, 2);
}

int ASCrasusres250(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r)
{
    return suspend(k_ASCrasusres250, device, p, block, r, rasusres250_body);
}

int ASCrasusres250_3(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r)
{
    return suspend(k_ASCrasusres250_3, device, p, block, r, rasusres250_3_body);
}

int ASCrasusres250_4(T_ZUB_DEVICE *device, zub_syscall_parms *p, const void *block, zub_syscall_results *r)
{
    return suspend(k_ASCrasusres250_4, device, p, block, r, rasusres250_4_body);
}
#endif

} // extern "C"
