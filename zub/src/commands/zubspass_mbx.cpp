/*
 * zubspass_mbx.cpp - the mailbox queries of the high-end array: the list,
 * the headers, piecewise reads, the array's checksum of a range, and the
 * two single-call reads. Rows of zubspass_mbx.def on the shared frame; the
 * irregular ones written out on the same converter.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubspass_sys_internal.h"

namespace zub {
namespace sys {
namespace {

constexpr uint64_t kCallocTrace = 0xc00040u;
constexpr uint32_t kSpReadPiece = 0x7000;       /* most bytes per read through the service processor */
constexpr uint32_t k24Bits = 0xFFFFFFu;         /* the checksum request carries 24-bit values */
constexpr uint32_t kSasaStride = 112, kSasaMax = 32;

constexpr Field kSysmailbx[] = {{4, 4}, {8, 4}};
Layout sysmailbx_layout(const zub_syscall_parms *) { return lay(kSysmailbx); }

constexpr auto kMbxheadr = [] {
    FieldSet<24> s{};
    s.run(8, 24, 4, 4);
    return s;
}();
Layout mbxheadr_layout(const zub_syscall_parms *) { return lay(kMbxheadr); }

constexpr auto kSasaexst = [] {
    FieldSet<9> s{};
    s.run(0, 9, 4, 4);
    return s;
}();

} // namespace

#define ZUB_MBX_ROW(name, code, engine, flags, records)                                                          \
    constexpr Desc k_##name{#name, code, -1, -1, Engine::engine, kC5 | (flags), records, 0, kNoFields, 0, -101};
#define ZUB_MBX_OWN(name, code, engine, flags, fail_text)                                                        \
    constexpr Desc k_##name{#name, code, -1, -1, Engine::engine, flags, nullptr, 0, kNoFields, 0, -101, 0, 0, 0, \
                            fail_text};
#include "zubspass_mbx.def"

namespace {

zub_syscall_results *calloc_reply()
{
    auto *r = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (r == nullptr)
        tracef(kCallocTrace, __FILE__, __LINE__, "calloc of syscall buffer failed");
    return r;
}

struct ReplyBlock {
    zub_syscall_results *r = calloc_reply();
    ReplyBlock() = default;
    ReplyBlock(const ReplyBlock &) = delete;
    ReplyBlock &operator=(const ReplyBlock &) = delete;
    ~ReplyBlock()
    {
        if (r != nullptr)
            qemFreeF(r, __FILE__, __LINE__);
    }
};

/* Reverse one big-endian 32-bit field in place. */
void to_host32(unsigned char *at)
{
    const uint32_t v = get_be32(at);
    std::memcpy(at, &v, 4);
}

/* The headers of one record whose six words lie inside it. */
void allheadr_record(unsigned char *rec, uint64_t avail, void *ctx)
{
    const uint64_t room = std::min<uint64_t>(avail, *static_cast<const uint32_t *>(ctx));
    const unsigned headers = rec[1];
    for (unsigned j = 0; j < headers; ++j) {
        const uint64_t at = 12 + 28ull * j;
        if (at + 24 > room)
            break;
        for (unsigned f = 0; f < 6; ++f)
            to_host32(rec + at + 4 * f);
    }
}

int allheadr_body(const Desc &d, Args &a)
{
    int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    uint32_t stride = a.r->bytes_per_record & 0xFFFFu;
    walk_records(d, a.p, a.r, 2, allheadr_record, &stride);
    return claims_past_area(d, a.p, a.r, 2) ? ZUB_INTERNAL_ERROR : rc;
}

int mboxread_body(const Desc &d, Args &a)
{
    T_ZUB_MBOX_REQ &m = *static_cast<T_ZUB_MBOX_REQ *>(a.family);
    ReplyBlock own;
    if (own.r == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    a.r = own.r;
    a.p->syscall_specific_parm1 = m.mbox_id;
    if (m.byte_count == 0)
        return 0;
    const bool sp = a.dev->connection_type == ZUB_CONN_SP_SOCKET;
    /* A reply's data area holds 65024 bytes: a longer piece would be asked
     * for and then copied from past it. */
    const uint32_t most = sp ? kSpReadPiece : ZUB_SYSCALL_DATA_LEN;
    int rc = 0;
    uint32_t done = 0;
    do {
        const uint32_t at = m.address + done;
        const uint32_t piece = std::min<uint32_t>(m.byte_count - done, most);
        a.p->start_entry = at >> 16;
        a.p->entry_count = at & 0xFFFFu;
        a.p->syscall_specific = static_cast<uint16_t>(piece);
        rc = send(d, a);
        if (rc != 0 && rc != ZUB_MORE_DATA)
            return rc;
        std::memcpy(m.data + done, own.r->data, std::min<uint32_t>(piece, own.r->data_length));
        done += piece;
    } while (done < m.byte_count);
    return rc;
}

int mboxchks_body(const Desc &d, Args &a)
{
    T_ZUB_MBOX_CHKS_REQ &c = *static_cast<T_ZUB_MBOX_CHKS_REQ *>(a.family);
    ReplyBlock own;
    if (own.r == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    /* Only 24 bits of each travel: a wider range would be summed over
     * another one. */
    if (c.address > k24Bits || c.byte_count > k24Bits)
        return ZUB_BAD_PARMS;
    a.r = own.r;
    a.second = nullptr;
    a.p->use_ext_data_buff_f = 0;
    a.p->syscall_specific_parm1 = c.mbox_id;
    a.p->start_entry = c.address & 0xFFFFu;
    a.p->entry_count = c.byte_count & 0xFFFFu;
    a.p->syscall_specific = static_cast<uint16_t>(((c.address >> 16) & 0xFFu) << 8 | ((c.byte_count >> 16) & 0xFFu));
    const int rc = send(d, a);
    if (converts_on(d, rc)) {
        c.checksum = get_be32(own.r->data);
        c.checksum2 = get_be32(own.r->data + 4);
    }
    return rc;
}

int hcscread_body(const Desc &d, Args &a)
{
    const auto &rd = *static_cast<const T_ZUB_HCSC_READ *>(a.family);
    if ((static_cast<uint32_t>(a.dev->ucode_level) & 0xFFu) <= 0x66u && rd.address > 0xFFFFu) {
        a.p->start_entry = rd.address >> 16;
        a.p->entry_count = rd.address & 0xFFFFu;
    } else {
        a.p->entry_count = rd.address;
    }
    a.p->syscall_specific = static_cast<uint16_t>(rd.length);
    return send(d, a);
}

int sasaexst_body(const Desc &d, Args &a)
{
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    zub_syscall_results *r = a.r;
    r->number_of_records = 1;
    r->bytes_per_record = kSasaStride;
    r->first_record_number = a.p->start_entry;
    r->max_record_number = kSasaMax;
    convert_record(r->data, lay(kSasaexst));
    return rc;
}

Args classic(const Desc &d, T_ZUB_DEVICE *dev, void *context, zub_syscall_parms *p, zub_syscall_results *r,
             int trace, void *family, bool family_ok)
{
    Args a = c5_args(d, dev, context, p, r, trace);
    a.family = family;
    a.family_ok = family_ok;
    return a;
}

} // namespace
} // namespace sys
} // namespace zub

using namespace zub::sys;

extern "C" {

#define ZUB_MBX_ROW(name, code, engine, flags, records)                                                          \
    int name(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)      \
    {                                                                                                            \
        return query(k_##name, c5_args(k_##name, device, context, p, r, trace));                                 \
    }
#include "zubspass_mbx.def"

int PSCallheadr(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_PSCallheadr, c5_args(k_PSCallheadr, device, context, p, r, trace), allheadr_body);
}

int PSCmboxread(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, T_ZUB_MBOX_REQ *mbox, int trace)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    const bool ok = mbox != nullptr && mbox->data != nullptr;
    return custom(k_PSCmboxread, classic(k_PSCmboxread, device, context, p, nullptr, trace, mbox, ok),
                  mboxread_body);
}

int PSCmboxchks(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, T_ZUB_MBOX_CHKS_REQ *chks, int trace)
{
    return custom(k_PSCmboxchks, classic(k_PSCmboxchks, device, context, p, nullptr, trace, chks, chks != nullptr),
                  mboxchks_body);
}

int PSChcscread(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ZUB_HCSC_READ *desc, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family = const_cast<T_ZUB_HCSC_READ *>(desc);
    a.family_ok = desc != nullptr;
    return custom(k_PSChcscread, a, hcscread_body);
}

int PSCsasaexst(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return custom(k_PSCsasaexst, c5_args(k_PSCsasaexst, device, context, p, r, trace), sasaexst_body);
}

} // extern "C"
