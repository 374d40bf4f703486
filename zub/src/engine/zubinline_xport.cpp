/*
 * zubinline_xport.cpp - an array command disguised as an inline command
 * (one line of text to a director, the reply framed by "<<__" and "__<<"),
 * and the auxiliary parameter block of the older transports.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zub/zub_endian.h"
#include "zub/zub_inline.h"
#include "zub/zub_sactv.h"
#include "zub_internal.h"
#include "zubinline_internal.h"

namespace zub {
namespace inl {
namespace {

constexpr size_t kReplySize = ZUB_VIA_INLINES_REPLY_SIZE;
constexpr size_t kMarkerSearch = 32800;
constexpr uint32_t kMaxData = 32804;
constexpr unsigned char kStart[4] = {0x3C, 0x3C, 0x5F, 0x5F}; /* "<<__" */
constexpr unsigned char kEnd[4] = {0x5F, 0x5F, 0x3C, 0x3C};   /* "__<<" */
constexpr int kStatusFailure = -16;
constexpr int kBadDirector = -22;
constexpr int kNoStatus = -25;
constexpr int kCorrupt = -26;
constexpr int kAllocFailure = -9;

long find(const unsigned char *b, size_t n, const unsigned char *what)
{
    for (size_t i = 0; i + 4 <= n; ++i)
        if (std::memcmp(b + i, what, 4) == 0)
            return static_cast<long>(i);
    return -1;
}

bool sub_one_rule(const zub_syscall_parms *p)
{
    return (p->syscall_id == 0x014E || p->syscall_id == 0x0150) && p->sys_f6_sub_command == 0x01;
}

int via_inlines(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    const unsigned family = code_family(dev);
    if (p->director == 0xDA && family > 0x66) {
        tracef(kInlDebug, __FILE__, __LINE__, "Sending inlines call to first available da 0x%x", p->director);
    } else if ((p->director < 1 || p->director > 32) && dev->connection_type != ZUB_CONN_SP_SOCKET) {
        tracef(kInlError, __FILE__, __LINE__, "Bad director value %d (0x%x), must be between 1 and %d (0x%x)",
               p->director, p->director, 32, 32);
        return kBadDirector;
    }
    // The inline road writes up to a whole inline reply; only the first
    // 32836 bytes are ever read as the command's reply.
    Buf reply(ZUB_INLINE_REPLY_SIZE + 1);
    if (!reply) {
        tracef(kInlError, __FILE__, __LINE__, "calloc of inlines syscall buffer failed");
        return kAllocFailure;
    }
    unsigned char *b = reply.get();
    unsigned byte6 = p->sys_parm_byte6;
    if (sub_one_rule(p)) {
        byte6 = 1;
        p->sys_parm_byte6 = 0;
    }
    const uint32_t w = p->syscall_specific + p->sys_parm_byte7 * 0x10000u + byte6 * 0x1000000u;
    char text[100];
    std::snprintf(text, sizeof text, "R%x,%x,,,53595343,%x,0,%x,%x,%x,%x\n", p->director,
                  (p->syscall_id & 0x8000) != 0 ? 0x8C : 0x8D, p->syscall_id, p->start_entry, p->entry_count, w,
                  p->syscall_specific_parm1);
    tracef(kInlDebug, __FILE__, __LINE__, "sync inlines syscall string: %s", text);

    int rc;
    size_t len = 0;
    if (family > 0x66 && (p->remote_syscall_f != 0 || p->syscall_id == 0x014E || p->syscall_id == 0x0150)) {
        const uint16_t id = p->syscall_id;
        const int8_t inl = p->use_inlines_method_f;
        p->use_inlines_method_f = 0;
        rc = ASCInlines_syscall(dev, p, r, text, ctx);
        if (rc == 0) {
            const bool ext = p->use_ext_data_buff_f != 0 && r->ext_data_buffer != nullptr;
            const unsigned char *src = ext ? r->ext_data_buffer : r->data;
            size_t n = ext ? std::min<size_t>(r->ext_data_length, r->ext_data_buffer_size) : r->data_length;
            n = std::min({n, kReplySize, ext ? n : static_cast<size_t>(ZUB_SYSCALL_DATA_LEN)});
            std::memcpy(b, src, n);
            len = n >= 2 ? n - 2 : 0;
        }
        p->syscall_id = id;
        p->use_inlines_method_f = inl;
    } else {
        rc = zub_inlinef(dev, nullptr, text, reinterpret_cast<char *>(b), 10,
                         p->disable_host_dev_lock_f != 0 ? ZUB_INL_LOCK_HELD : 0, ZUB_INL_DIGITS_ASK, nullptr, ctx);
        len = rc > 0 ? static_cast<size_t>(rc) : 0;
    }
    len = std::min(len, kReplySize);
    if (rc < 0) {
        const long i = find(b, kMarkerSearch, kEnd);
        const unsigned char status = i > 5 ? b[i - 5] : 0;
        tracef(kInlError, __FILE__, __LINE__, "sync inlines syscall failed with return code: %d Syscall order17=0x%02x ",
               rc, status);
        r->order17_return_code = status;
        return status != 0 ? kStatusFailure : kNoStatus;
    }
    return unpack_inline_reply(family, p, r, b, len);
}

int aux_parms(const T_ZUB_DEVICE *dev, const zub_syscall_parms *p, unsigned char *out, int out_size)
{
    const size_t hops = p->vql_hop_list_p != nullptr ? p->vql_hop_list_length : 0;
    const size_t padded = (hops + 7) / 8 * 8;
    unsigned flags = 0;
    if (hops > 0)
        flags |= 0x4;
    if (p->other_dir_via_aux_f != 0)
        flags |= 0x2;
    const size_t sub = hops > 0 ? padded + 8 : 0;
    size_t head = 0;
    if (flags != 0) {
        if (dev->ucode_level <= 0x5265) {
            tracef(kInlError, __FILE__, __LINE__, "Aux parms are supported only on 66 code");
            return -1;
        }
        if (sub != 0)
            flags |= 0x1;
        head = 16 + sub;
    }
    const size_t debug = p->debug_aux_parms_length > 0 && p->debug_aux_parms_p != nullptr
                             ? static_cast<size_t>(p->debug_aux_parms_length)
                             : 0;
    const size_t total = head + debug;
    if (out == nullptr || out_size < 0 || static_cast<size_t>(out_size) < total)
        return ZUB_NULL_PARMS;
    if (head != 0) {
        std::memset(out, 0, head);
        out[0] = 0x01;
        put_be16(out + 2, static_cast<uint16_t>(flags));
        if ((flags & 0x2) != 0)
            put_be32(out + 4, p->director);
        put_be16(out + 14, static_cast<uint16_t>(sub));
        if (sub != 0) {
            put_be16(out + 16, static_cast<uint16_t>(padded));
            put_be32(out + 20, 1);
            std::memset(out + 24, 0xFF, padded);
            std::memcpy(out + 24, p->vql_hop_list_p, hops);
        }
    }
    // The debugging bytes follow the header and sub-block, so neither is overwritten.
    if (debug != 0)
        std::memcpy(out + head, p->debug_aux_parms_p, debug);
    return static_cast<int>(total);
}

} // namespace

/* The framed reply of an inline array command: start marker, header, data
 * and tail, all read inside the first len bytes of b (at most the 32836 of
 * the reply buffer). */
int unpack_inline_reply(unsigned family, const zub_syscall_parms *p, zub_syscall_results *r, const unsigned char *b,
                        size_t len)
{
    len = std::min(len, kReplySize);
    const long m = find(b, len, kStart);
    if (m < 0 || static_cast<size_t>(m) + 16 > len) {
        tracef(kInlError, __FILE__, __LINE__, "sync inlines syscall error parsing results");
        return kCorrupt;
    }
    const unsigned char *h = b + m;
    uint32_t dl = get_be16(h + 6);
    r->number_of_records = get_be16(h + 8);
    r->bytes_per_record = get_be16(h + 10);
    r->first_record_number = get_be16(h + 12);
    r->max_record_number = get_be16(h + 14);
    if (dl > kMaxData || (family > 0x66 && dl < 16)) {
        tracef(kInlError, __FILE__, __LINE__, "data_length invalid, data appears corrupt");
        return kCorrupt;
    }
    size_t data = static_cast<size_t>(m) + 16;
    if (family > 0x66) {
        dl -= 16;
        data = static_cast<size_t>(m) + 24;
    }
    if (data + dl > len) {
        tracef(kInlError, __FILE__, __LINE__, "data_length invalid, data appears corrupt");
        return kCorrupt;
    }
    size_t tail = data + dl;
    auto tail_ok = [&](size_t t) { return t + 16 <= len && std::memcmp(b + t + 12, kEnd, 4) == 0; };
    if (p->syscall_id == 0x014E && !tail_ok(tail)) {
        tracef(kInlDebug, __FILE__, __LINE__, "compensating for syscall 14E bug");
        tail += 64;
    }
    std::memcpy(r->data, b + data, dl);
    r->data_length = static_cast<uint16_t>(dl);
    if (tail + 8 <= len)
        r->order17_return_code = b[tail + 7];
    r->format = h[4];
    if (tail_ok(tail) && get_be16(b + tail + 2) == p->syscall_id)
        return r->order17_return_code != 0 ? kStatusFailure : 0;
    const unsigned char st = h[15];
    r->order17_return_code = st;
    if (st >= 0x80 && st <= 0xBA) {
        tracef(kInlError, __FILE__, __LINE__, "order 17 return code detected");
        return kStatusFailure;
    }
    tracef(kInlError, __FILE__, __LINE__, "system call data appears corrupt, (bad tail)");
    return kCorrupt;
}

} // namespace inl
} // namespace zub

using namespace zub::inl;

extern "C" {

int zelmSysCallViaInlines(T_ZUB_DEVICE *device, void *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return zub::framed("zelmSysCallViaInlines", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || p == nullptr || r == nullptr)
            return ZUB_NULL_PARMS;
        return via_inlines(device, p, r, ctx);
    });
}

int zelmProcessAuxParms(T_ZUB_DEVICE *device, const zub_syscall_parms *p, unsigned char *output, int output_size)
{
    ZUB_FRAME("zelmProcessAuxParms");
    if (device == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(aux_parms(device, p, output, output_size));
}

} // extern "C"
