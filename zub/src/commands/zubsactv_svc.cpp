/*
 * zubsactv_svc.cpp - mailbox writes, heartbeats and service-area commands,
 * and the cache and host-trace controls, on the frame's pieces.
 */
#include "zub/zub_sactv.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using namespace zub::sactv;

namespace {

const char kTmpReplyFailed[] = "calloc of tmp syscall buffer failed with errno = %d";
constexpr uint32_t kSpPiece = 0x7C00;      /* a service-processor device takes this much a command */
constexpr uint32_t kGatekeeperPiece = 0x8000;
constexpr unsigned kHostraceRetries = 10;
constexpr uint8_t kHostraceBusy = 0x11;
constexpr unsigned long kRetrySleepUsec = 1000000;
constexpr uint32_t kHostraceLongBlock = 0xBC; /* the fields of a trace block of a non-zero sub-order */
constexpr uint32_t kHostraceShortBlock = 8;

/* The family's argument for the body, for the length of a call. */
thread_local void *t_arg = nullptr;
thread_local unsigned char *t_status = nullptr;

struct Use {
    Use(void *arg, unsigned char *status) : old_arg(t_arg), old_status(t_status)
    {
        t_arg = arg;
        t_status = status;
    }
    ~Use()
    {
        t_arg = old_arg;
        t_status = old_status;
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    void *old_arg;
    unsigned char *old_status;
};

/* The family's own reply in place of the caller's; false, with the error
 * line, when it could not be had. */
bool use_own_reply(Args &a, TempReply &own)
{
    if (own.r == nullptr) {
        errno_line(kTmpReplyFailed, errno);
        return false;
    }
    a.r = own.r;
    return true;
}

/* ---- mailbox ---- */

int mboxwrte_body(const Desc &d, Args &a)
{
    const T_ZUB_MBOX_REQ &m = *static_cast<T_ZUB_MBOX_REQ *>(t_arg);
    unsigned char *status = t_status;
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    std::memset(status, 0, ZUB_SA_STATUS_LEN);
    TempReply own;
    if (!use_own_reply(a, own))
        return ZUB_SYSCALL_NO_MEMORY;
    a.p->syscall_specific_parm1 = m.mbox_id;
    const bool sp = a.dev->connection_type == ZUB_CONN_SP_SOCKET;
    const uint32_t most = sp ? kSpPiece : kGatekeeperPiece;
    int rc = 0;
    for (uint32_t off = 0; off < m.byte_count;) {
        const uint32_t addr = m.address + off;
        uint32_t piece = m.byte_count - off;
        if (piece > most) {
            piece = most;
            line(ZUB_TRACE_ERROR_SYS, sp ? "Chunking write data to MAX_SP_WRITE"
                                         : "Chunking write data to MAX_SYSCALL_IO_SIZE-SYSCALL_XFER_HDRS_LEN");
        }
        a.p->start_entry = addr >> 16;
        a.p->entry_count = addr & 0xFFFFu;
        a.p->extra_parms_p = m.data + off;
        a.p->extra_parms_length = piece;
        rc = send(d, a);
        if (rc < 0)
            break;
        off += piece;
    }
    status[0] = own.r->order17_return_code;
    return rc;
}

/* ---- heartbeat ---- */

int beat_body(const Desc &d, Args &a, size_t size)
{
    auto *copy = static_cast<unsigned char *>(qemMallocF(size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (copy == nullptr) {
        errno_line("calloc of beat_blk syscall buffer failed with errno = %d", errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    std::memcpy(copy, t_arg, size);
    swap32(copy);
    a.p->start_entry = 0;
    a.p->entry_count = 0;
    a.p->extra_parms_length = static_cast<uint32_t>(size);
    a.p->extra_parms_p = copy;
    const int rc = send(d, a);
    /* The copy goes with the call: the request must not keep pointing at it. */
    a.p->extra_parms_p = nullptr;
    qemFreeF(copy, __FILE__, __LINE__);
    return rc;
}

int pingbeat_body(const Desc &d, Args &a)
{
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    return beat_body(d, a, ZUB_BEAT_BLOCK_LEN);
}

int pingbeat1_body(const Desc &d, Args &a) { return beat_body(d, a, ZUB_BEAT_RECORD_LEN); }

/* ---- service area ---- */

int sawrruns_body(const Desc &d, Args &a)
{
    const T_ZUB_SA_RUNS &s = *static_cast<T_ZUB_SA_RUNS *>(t_arg);
    unsigned char *status = t_status;
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    std::memset(status, 0, ZUB_SA_STATUS_LEN);
    TempReply own;
    if (!use_own_reply(a, own))
        return ZUB_SYSCALL_NO_MEMORY;
    a.p->start_entry = s.first | ((static_cast<uint32_t>(s.second - 1) & 0xFFu) << 8);
    a.p->extra_parms_length = s.length;
    a.p->extra_parms_p = s.data;
    const int rc = call_engine(d, a.dev, a.second, a.p, a.r, a.ctx, a.verbose);
    if (rc < 0)
        failure_lines("ASCsawrruns call to zelmSysCall failed with rc = %d", rc, a.r);
    status[0] = own.r->order17_return_code;
    return rc;
}

int sawrprop_body(const Desc &d, Args &a)
{
    const T_ZUB_SA_PROP &s = *static_cast<T_ZUB_SA_PROP *>(t_arg);
    unsigned char *status = t_status;
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    TempReply own;
    if (!use_own_reply(a, own))
        return ZUB_SYSCALL_NO_MEMORY;
    std::memset(status, 0, ZUB_SA_STATUS_LEN);
    a.p->start_entry = s.count;
#if ZUB_EARLIER_LEVEL
    const bool in_place = false;
    constexpr size_t kFrom = 8;
    constexpr int kFields[] = {0, 2, 4, 6};
#else
    const bool in_place = a.p->sys_f6_sub_format == 1;
    constexpr size_t kFrom = 24;
    constexpr int kFields[] = {0, 4, 6, 8};
#endif
    const size_t wire_size = in_place ? 24 : 8;
    /* The work block (the packed copy, or the scratch area of the in-place
     * form) has count entries: none is an allocation of 0 bytes, refused. */
    void *work = s.count == 0 ? nullptr
                              : qemMallocF(static_cast<size_t>(s.count) * wire_size, QEM_MEMCLASS_LIBRARY,
                                           QEM_MEM_ZERO, __FILE__, __LINE__);
    if (work == nullptr) {
        errno_line(kTmpReplyFailed, s.count == 0 ? EINVAL : errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    if (in_place) {
        for (uint32_t i = 0; i < s.count; ++i)
            for (int off : {0, 2, 4, 6, 8})
                swap16(s.entries + 24 * static_cast<size_t>(i) + off);
        a.p->extra_parms_p = s.entries;
    } else {
        auto *w = static_cast<unsigned char *>(work);
        for (uint32_t i = 0; i < s.count; ++i)
            for (int k = 0; k < 4; ++k) {
                uint16_t v;
                std::memcpy(&v, s.entries + kFrom * i + kFields[k], 2);
                put_be16(w + 8 * static_cast<size_t>(i) + 2 * k, v);
            }
        a.p->extra_parms_p = w;
    }
    a.p->extra_parms_length = static_cast<uint32_t>(s.count * wire_size);
    const int rc = call_engine(d, a.dev, a.second, a.p, a.r, a.ctx, a.verbose);
    if (rc < 0)
        failure_lines("ASCsawrprop call to zelmSysCall failed with rc = %d ", rc, a.r);
    status[0] = own.r->order17_return_code;
    qemFreeF(work, __FILE__, __LINE__);
    a.p->extra_parms_p = nullptr;
    return rc;
}

int zelmrels_body(const Desc &d, Args &a)
{
    const int *v = static_cast<const int *>(t_arg); /* device number, type */
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    TempReply own;
    if (!use_own_reply(a, own))
        return ZUB_SYSCALL_NO_MEMORY;
    a.p->syscall_specific_parm1 = 0;
    a.p->start_entry = static_cast<uint32_t>(v[0]) & 0xFFFFu;
    a.p->entry_count = 0;
    a.p->syscall_specific = v[1] == 1 ? 0xCECE : v[1] == 2 ? 0x00CE : 0;
    a.p->extra_parms_length = 0;
    a.p->extra_parms_p = nullptr;
    return send(d, a);
}

/* ---- cache controls ---- */

enum class Cache { WithStatus, Prefetch, WriteControl };

int cache_body(const Desc &d, Args &a, Cache kind)
{
    if (kind == Cache::WriteControl)
        a.p->use_ext_data_buff_f = 0;
    else if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    TempReply own;
    if (own.r == nullptr) {
        if (getVerbosity() != 0)
            sdebugCall(kind == Cache::WithStatus ? ZUB_TRACE_ERROR_SYS : (ZUB_TRACE_ERROR_SYS & ~0x1ull),
                       "calloc of syscall buffer failed", __FILE__, __LINE__);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    a.r = own.r;
    a.p->extra_parms_length = ZUB_CACHE_BLOCK_LEN;
    a.p->extra_parms_p = static_cast<unsigned char *>(t_arg);
    if (kind == Cache::WriteControl)
        a.p->use_local_memory_f = 0;
    const int rc = send(d, a);
    if (kind != Cache::WriteControl)
        *t_status = own.r->order17_return_code;
    return rc;
}

int perma_body(const Desc &d, Args &a) { return cache_body(d, a, Cache::WithStatus); }
int prfch_body(const Desc &d, Args &a) { return cache_body(d, a, Cache::Prefetch); }
int osfwcntl_body(const Desc &d, Args &a) { return cache_body(d, a, Cache::WriteControl); }

/* ---- host configuration write, vendor test, host trace ---- */

int hcscwrte_body(const Desc &d, Args &a)
{
    const T_ZUB_HCSC_DESC &h = *static_cast<T_ZUB_HCSC_DESC *>(t_arg);
    if (a.p->use_ext_data_buff_f != 0 || (h.sub_order == 1 && h.length != 16))
        return kOutOfRange;
    const uint32_t family = static_cast<uint32_t>(a.dev->ucode_level) & 0xFFu;
    if (family > 0x66 || h.count <= 0xFFFF) {
        a.p->entry_count = h.count;
    } else {
        a.p->entry_count = h.count & 0xFFFFu;
        a.p->start_entry = h.count >> 16;
    }
    a.p->extra_parms_length = h.length;
    a.p->extra_parms_p = h.block;
    a.p->sys_f6_sub_command = h.sub_order;
    const int rc = call_engine(d, a.dev, a.dev->dev_name, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
    if (rc < 0)
        failure_lines("ASChcscwrte call to zelmSysCall failed with rc = %d", rc, a.r);
    a.p->extra_parms_p = nullptr;
    return rc;
}

int adiostest_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    /* Whatever the result: the walk keeps to whole records inside the area. */
    convert_returned(d, a.p, a.r);
    return rc;
}

int hostrace_body(const Desc &d, Args &a)
{
    const T_ZUB_HOSTRACE_DESC &h = *static_cast<T_ZUB_HOSTRACE_DESC *>(t_arg);
    const bool short_form = a.p->sys_f6_sub_command == 0;
    if (h.length < (short_form ? kHostraceShortBlock : kHostraceLongBlock))
        return ZUB_BAD_PARMS;
    a.p->extra_parms_p = h.block;
    a.p->extra_parms_length = h.length;
    a.p->system_busy_max_retries = kHostraceRetries;
    if (short_form) {
        swap16(h.block + 0x00);
        swap32(h.block + 0x04);
    } else {
        swap32(h.block + 0xB0);
        swap32(h.block + 0xB4);
#if ZUB_EARLIER_LEVEL
        swap32(h.block + 0xB8);
#else
        swap16(h.block + 0xB8);
        swap16(h.block + 0xBA);
#endif
    }
    const int verbose = static_cast<int>(a.p->verbose);
    int rc = call_engine(d, a.dev, a.dev->dev_name, a.p, a.r, a.ctx, verbose);
    for (unsigned retry = 0; rc != 0 && retry < kHostraceRetries &&
                             (a.r->order17_return_code == kHostraceBusy || a.r->syscall_return_code == kHostraceBusy);
         ++retry) {
        if (getVerbosity() != 0) {
            char text[64];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "syscall 8103 retry #: 0x%x", retry);
            sdebugCall(ZUB_DBG_SYS | ZUB_DBG1, text, __FILE__, __LINE__);
        }
        SleepUsec(kRetrySleepUsec);
        rc = call_engine(d, a.dev, nullptr, a.p, a.r, a.ctx, verbose);
    }
    if (rc < 0)
        failure_trace(d, rc, a.r);
    return rc;
}

Args with_name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const void *second, int verbose,
               bool ok)
{
    Args a{device, p, r, 0, verbose, ok};
    a.second = const_cast<void *>(second);
    return a;
}

} // namespace

extern "C" {

int ASCmboxwrte(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, T_ZUB_MBOX_REQ *mbox,
                unsigned char *status, int verbose)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    Use u(mbox, status);
    const bool ok = mbox != nullptr && status != nullptr && (mbox->byte_count == 0 || mbox->data != nullptr);
    return custom(k_ASCmboxwrte, with_name(device, p, nullptr, name, verbose, ok), mboxwrte_body);
}

int ASCpingbeat(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, unsigned char *beat,
                zub_syscall_results *r, int verbose)
{
    Use u(beat, nullptr);
    return custom(k_ASCpingbeat, with_name(device, p, r, name, verbose, beat != nullptr), pingbeat_body);
}

int ASCpingbeat1(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, unsigned char *beat)
{
    Use u(beat, nullptr);
    return custom(k_ASCpingbeat1, Args{device, p, r, 0, 0, beat != nullptr}, pingbeat1_body);
}

int ASCsawrrunsV2(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, T_ZUB_SA_RUNS *runs,
                  unsigned char *status, int verbose)
{
    Use u(runs, status);
    return custom(k_ASCsawrrunsV2, with_name(device, p, nullptr, name, verbose, runs != nullptr && status != nullptr),
                  sawrruns_body);
}

int ASCsawrprop(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, T_ZUB_SA_PROP *prop,
                unsigned char *status, int verbose)
{
    Use u(prop, status);
    const bool ok = prop != nullptr && status != nullptr && (prop->count == 0 || prop->entries != nullptr);
    return custom(k_ASCsawrprop, with_name(device, p, nullptr, name, verbose, ok), sawrprop_body);
}

int ASCzelmrels(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, int device_number, int type,
                int verbose)
{
    int v[2] = {device_number, type};
    Use u(v, nullptr);
    return custom(k_ASCzelmrels, with_name(device, p, nullptr, name, verbose, device_number >= 0 && type != 0),
                  zelmrels_body);
}

int ASCsaerrinj(T_ZUB_DEVICE *device, const char *name, zub_syscall_parms *p, zub_syscall_results *r,
                int verbose)
{
    /* The verbose flag raises the trace only once the test hook has let the call on. */
    zub::Frame f(k_ASCsaerrinj.name, __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (verbose != 0) {
        T_ZUB_SESSION *s = get_zub_session(0);
        if (s != nullptr)
            zub_trace_mask_raise(s, ZUB_DBG_SYS);
    }
    if (p == nullptr || r == nullptr)
        return f.leave(ZUB_MISSING_PARM);
    if (p->use_ext_data_buff_f != 0)
        return f.leave(kOutOfRange);
    Args a = with_name(device, p, r, name, verbose, true);
    write_code(k_ASCsaerrinj, a);
    std::memset(r, 0, sizeof *r);
    p->extra_parms_length = 0;
    p->extra_parms_p = nullptr;
    const int rc = call_engine(k_ASCsaerrinj, device, a.second, p, r, 0, verbose);
    if (rc < 0)
        failure_lines("ASCsaerrinj call to zelmSysCall failed with rc = %d ", rc, r);
    return f.leave(rc);
}

#if !ZUB_EARLIER_LEVEL
int ASCmboxwrpa(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return build(k_ASCmboxwrpa, Args{device, p, r});
}

int ASCqrvperma_1(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk,
                  unsigned char *status, int verbose)
{
    Use u(blk, status);
    return custom(k_ASCqrvperma_1, with_name(device, p, nullptr, second, verbose, blk != nullptr && status != nullptr),
                  perma_body);
}
#endif

int ASCqrvperma(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk,
                unsigned char *status, int verbose)
{
    Use u(blk, status);
    return custom(k_ASCqrvperma, with_name(device, p, nullptr, second, verbose, blk != nullptr && status != nullptr),
                  perma_body);
}

int ASCqrvprfch(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk,
                unsigned char *status, int verbose)
{
    Use u(blk, status);
    return custom(k_ASCqrvprfch, with_name(device, p, nullptr, second, verbose, blk != nullptr && status != nullptr),
                  prfch_body);
}

int ASCosfwcntl(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *blk, int verbose)
{
    Use u(blk, nullptr);
    return custom(k_ASCosfwcntl, with_name(device, p, nullptr, second, verbose, blk != nullptr), osfwcntl_body);
}

int ASChcscwrte(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_HCSC_DESC *desc, zub_syscall_results *r)
{
    Use u(desc, nullptr);
    return custom(k_ASChcscwrte, Args{device, p, r, 0, 0, desc != nullptr}, hcscwrte_body);
}

int ASCadiostest(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCadiostest, Args{device, p, r}, adiostest_body);
}

int ASChostrace(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_HOSTRACE_DESC *desc, zub_syscall_results *r)
{
    Use u(desc, nullptr);
    return custom(k_ASChostrace, Args{device, p, r, 0, 0, desc != nullptr && desc->block != nullptr},
                  hostrace_body);
}

} // extern "C"
