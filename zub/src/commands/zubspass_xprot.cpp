/*
 * zubspass_xprot.cpp - the extent-protection session queries on the
 * command frame (rows of zubspass_xprot.def): extent records, the session
 * vector, a session's entries, the protection state, and the 0x014C
 * records, one chunk or all of them gathered into the caller's external
 * buffer.
 */
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

constexpr int kMemClass = 55;
constexpr uint32_t kDeviceBlock = 8, kDeviceBlock1 = 16;
constexpr uint32_t kChunkEntries = 1024;
constexpr unsigned char kSelectorSent = 0x02;
constexpr unsigned char kCacheOverride = 0x04;

const Field kU32At0_f[] = {{0, 4}};
const Field kCpndt2_f[] = {{0, 2}, {4, 4}};
const Field kDevice_f[] = {{0, 2}, {4, 2}};
const Field kDevice1_f[] = {{0, 2}, {8, 2}};
const Layout kU32At0{kU32At0_f, 1}, kCpndt2{kCpndt2_f, 2}, kDevice{kDevice_f, 2}, kDevice1{kDevice1_f, 2};
constexpr auto kVector_s = zub::sactv::run(zub::sactv::FieldSetOf<16>{}, 0, 16, 2);
const Layout kVector{kVector_s.f, kVector_s.n};

Layout cpndt_layout(const zub_syscall_parms *p) { return p->sys_f6_sub_command == 2 ? kCpndt2 : kU32At0; }

#define ZUB_XQ(name, code, sub_order, sub_format, engine, flags)                                              \
    const Desc k_##name{#name, code, sub_order, sub_format, Engine::engine, (flags), nullptr, 0, kNoFields, 0,   \
                        ZUB_SYSCALL_NO_MEMORY};
#include "zubspass_xprot.def"

/* 0x014C records lie 8 bytes apart whatever bytes_per_record says. */
const Desc k_cpndt_records{"PSCfsmcpndt", 0x014C, -1, -1, Engine::SysCall, 0, cpndt_layout, 0, kNoFields, 0,
                           ZUB_SYSCALL_NO_MEMORY, 8};
const Desc k_getext_records{"PSCfsmgetext", 0x0148, -1, -1, Engine::Complex, kDataAreaOnly, nullptr, 0, kNoFields, 0,
                            ZUB_SYSCALL_NO_MEMORY};

void *alloc(size_t n) { return qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

int getext_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    convert_with(k_getext_records, kU32At0, a.p, a.r);
    return rc;
}

int gccvec_body(const Desc &d, Args &a)
{
    auto *selector = static_cast<unsigned char *>(a.family);
    if (selector[0] & kSelectorSent) {
        a.p->extra_parms_length = kDeviceBlock;
        a.p->extra_parms_p = selector;
    }
    const int rc = send(d, a);
    convert_record(a.r->data, kVector);
    return rc;
}

int rdssndvs_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (rc != 0)
        return rc;
    unsigned char *data = a.r->data;
    if (a.p->sys_f6_sub_command == 1) {
        zub::sactv::swap32(data);
        return rc;
    }
    zub::sactv::swap16(data);
    zub::sactv::swap32(data + 4);
    uint16_t n;
    std::memcpy(&n, data, 2);
    /* The count comes from the array: only values inside the data area. */
    const size_t fit = std::min<size_t>(n, (sizeof a.r->data - 8) / 2);
    for (size_t i = 0; i < fit; ++i)
        zub::sactv::swap16(data + 8 + 2 * i);
    return rc;
}

int cprtct_body(const Desc &d, Args &a)
{
    const bool form1 = d.sub_format == 1;
    const uint32_t size = form1 ? kDeviceBlock1 : kDeviceBlock;
    auto *own = static_cast<unsigned char *>(alloc(size));
    if (own == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(own, a.family, size);
    if (form1)
        own[2] = own[3] = 0;
    convert_record(own, form1 ? kDevice1 : kDevice, kTextSent);
    a.p->syscall_specific = 8;
    a.p->extra_parms_length = size;
    a.p->extra_parms_p = own;
    const int rc = send(d, a);
    release(own);
    return rc;
}

/* One chunk: a private copy of the request, with the converted device
 * block for sub-orders 1 and 2. */
int cpndt_once(const Desc &d, Args &a, const unsigned char *block)
{
    a.p->syscall_id = d.code;
    auto *copy = static_cast<zub_syscall_parms *>(alloc(sizeof(zub_syscall_parms)));
    if (copy == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    *copy = *a.p;
    unsigned char own[kDeviceBlock];
    const uint8_t sub = copy->sys_f6_sub_command;
    if (block != nullptr && (sub == 1 || sub == 2)) {
        std::memcpy(own, block, kDeviceBlock);
        convert_record(own, kDevice, kTextSent);
        copy->extra_parms_p = own;
        copy->extra_parms_length = kDeviceBlock;
    }
    Args w = a;
    w.p = copy;
    const int rc = send(d, w);
    if (rc == 0)
        convert_returned(k_cpndt_records, copy, a.r);
    release(copy);
    return rc;
}

int cpndt_body(const Desc &d, Args &a) { return cpndt_once(d, a, static_cast<const unsigned char *>(a.family)); }

int cpndt_all_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    zub_syscall_results *r = a.r;
    const auto *block = static_cast<const unsigned char *>(a.family);
    if (p->use_ext_data_buff_f != 1 || r->ext_data_buffer == nullptr)
        return kOutOfRange;
    p->syscall_id = d.code;
    const uint32_t end = p->entry_count;
    unsigned char *own = nullptr;
    if (block != nullptr && p->sys_f6_sub_command == 2) {
        own = static_cast<unsigned char *>(alloc(kDeviceBlock));
        if (own == nullptr)
            return ZUB_SYSCALL_NO_MEMORY;
        std::memcpy(own, block, kDeviceBlock);
        convert_record(own, kDevice, kTextSent);
        p->extra_parms_p = own;
        p->extra_parms_length = kDeviceBlock;
    }
    int daemon_rc = 0;
    if (chunked_to_daemon(a.ctx, a.dev, p, r, static_cast<int>(p->verbose), &daemon_rc) == 1) {
        release(own);
        return daemon_rc;
    }
    p->entry_count = kChunkEntries;
    auto *q = static_cast<zub_syscall_parms *>(alloc(sizeof(zub_syscall_parms)));
    auto *cr = q != nullptr ? static_cast<zub_syscall_results *>(alloc(sizeof(zub_syscall_results))) : nullptr;
    if (cr == nullptr) {
        zub::sactv::line(ZUB_TRACE_ERROR_SYS, "calloc failed");
        release(q);
        release(own);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    *q = *p;
    *cr = *r;
    q->sys_f6_sub_command = 2;
    q->cache_override |= kCacheOverride;
    q->use_ext_data_buff_f = 0;
    cr->ext_data_buffer = nullptr;
    cr->ext_data_buffer_size = 0;
    const uint64_t room = r->ext_data_buffer_size;
    uint64_t used = 0;
    GatheredRecords gathered;
    bool full = false;
    int rc = 0;
    Args w = a;
    w.p = q;
    w.r = cr;
    while (q->start_entry < end) {
        rc = cpndt_once(d, w, block);
        uint32_t copied = 0;
        if (rc == 0 && !gathered.joins(cr->number_of_records, cr->bytes_per_record)) {
            stride_change_trace("PSCfsmcpndt_all", cr->bytes_per_record, gathered.stride);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        if (rc == 0) {
            /* Whole records only; a chunk claiming more than arrived ends the gathering. */
            rc = append_records(r->ext_data_buffer, room, &used, cr, &copied);
            if (rc == ZUB_MORE_DATA) {
                full = true;
                rc = 0;
            }
        }
        if (rc != 0) {
            zub::sactv::line(ZUB_TRACE_ERROR_SYS, "PSCfsmcpndt_all failed getting max records");
            unsigned char *const ext = r->ext_data_buffer;
            const uint32_t ext_size = r->ext_data_buffer_size;
            *r = *cr;
            r->ext_data_buffer = ext;
            r->ext_data_buffer_size = ext_size;
            release(cr);
            release(q);
            release(own);
            return rc;
        }
        /* Only the records stored whole are there for the caller. */
        gathered.add(copied, cr->bytes_per_record);
        q->start_entry += kChunkEntries;
        q->entry_count = kChunkEntries;
    }
    r->ext_data_length = static_cast<uint32_t>(used);
    r->number_of_records = static_cast<uint32_t>(gathered.records);
    r->bytes_per_record = gathered.reported_stride(cr->bytes_per_record);
    r->max_record_number = cr->max_record_number;
    r->format = cr->format;
    r->iterations = cr->iterations;
#if !ZUB_EARLIER_LEVEL
    r->syscall_elapsed_time = cr->syscall_elapsed_time;
#endif
    release(cr);
    release(q);
    release(own);
    if (rc == ZUB_INTERNAL_ERROR)
        return rc;
    return full || (room != 0 && used >= room) ? ZUB_MORE_DATA : rc;
}

} // namespace

extern "C" {

int PSCfsmgetext(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCfsmgetext, Args{device, p, r}, getext_body);
}

int PSCfsmgccvec(T_ZUB_DEVICE *device, unsigned char *selector, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = selector;
    a.family_ok = selector != nullptr;
    return custom(k_PSCfsmgccvec, a, gccvec_body);
}

int PSCrdssndvs(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    Args a{device, p, r};
    a.verbose = verbose;
    return custom(k_PSCrdssndvs, a, rdssndvs_body);
}

int PSCfsmcprtct(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = const_cast<unsigned char *>(block);
    a.family_ok = block != nullptr;
    return custom(k_PSCfsmcprtct, a, cprtct_body);
}

int PSCfsmcprtct_1(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = const_cast<unsigned char *>(block);
    a.family_ok = block != nullptr;
    return custom(k_PSCfsmcprtct_1, a, cprtct_body);
}

int PSCfsmcpndt(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = const_cast<unsigned char *>(block);
    return custom(k_PSCfsmcpndt, a, cpndt_body);
}

int PSCfsmcpndt_all(T_ZUB_DEVICE *device, const unsigned char *block, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = const_cast<unsigned char *>(block);
    return custom(k_PSCfsmcpndt_all, a, cpndt_all_body);
}

} // extern "C"
