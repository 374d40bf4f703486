// zubfsmmf_query.cpp - the extent-session queries that need no track: a
// session's devices, and whether a device is protected or indirect (see
// zub_fsmmf.h). Each works on a private copy of the caller's request.
#include "zub/zub_fsmmf.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"

namespace {

/* Up to this code-level byte the protection query carries sys_parm_byte6. */
constexpr unsigned kLastByte6Level = 0x6F;
constexpr uint8_t kIndirectByDevice = 1;

bool good_id(uint16_t id) { return id != 0 && ((id >> 8) & 0xF) == 5; }

struct Reply {
    zub_syscall_results *r = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    Reply() = default;
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    ~Reply()
    {
        if (r != nullptr)
            qemFreeF(r, __FILE__, __LINE__);
    }
};

/* The caller's request without its parameter block. */
zub_syscall_parms private_copy(const zub_syscall_parms *p)
{
    zub_syscall_parms q{};
    if (p != nullptr)
        q = *p;
    q.extra_parms_p = nullptr;
    q.extra_parms_length = 0;
    return q;
}

/* The device block in host order; the builders send its two 16-bit fields
 * big-endian. */
void device_block(unsigned char block[8], uint32_t value, uint16_t second)
{
    std::memset(block, 0, 8);
    const uint16_t low = static_cast<uint16_t>(value & 0xFFFFu);
    std::memcpy(block, &low, 2);
    block[2] = static_cast<unsigned char>((value >> 16) & 0xFFu);
    block[3] = static_cast<unsigned char>((value >> 24) & 0xFFu);
    std::memcpy(block + 4, &second, 2);
}

uint16_t get16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

extern "C" {

int ZUB_fsmmfQueryBySession(T_ZUB_DEVICE *dev, uint16_t, uint16_t id, int, zub_syscall_parms *p,
                            T_ZUB_XTRK_SESSION *out)
{
    ZUB_FRAME("ZUB_fsmmfQueryBySession");
    if (out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (!good_id(id))
        ZUB_LEAVE(ZUB_XTRK_BAD_ID);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    zub_syscall_parms q = private_copy(p);
    q.start_entry = id;
    const int rc = PSCrdssndvs(dev, &q, reply.r, 0);
    if (rc != 0)
        ZUB_LEAVE(rc);
    const unsigned char *d = reply.r->data;
    out->count = get16(d);
    uint32_t value;
    std::memcpy(&value, d + 4, 4);
    out->value = value;
    // Only device numbers inside the reply's data area, and as many as the
    // caller has room for.
    const size_t fit = std::min<size_t>({out->count, (sizeof reply.r->data - 8) / 2,
                                         out->devices != nullptr ? out->capacity : 0u});
    for (size_t i = 0; i < fit; ++i)
        out->devices[i] = get16(d + 8 + 2 * i);
    out->stored = static_cast<uint16_t>(fit);
    ZUB_LEAVE(0);
}

int ZUB_fsmmfIsProtected(T_ZUB_DEVICE *dev, uint16_t devnum, uint32_t value, uint16_t second, int flags,
                         zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_fsmmfIsProtected");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    zub_syscall_parms q = private_copy(p);
    unsigned char block[8];
    device_block(block, value, second);
    if ((flags & 2) != 0 && (static_cast<unsigned>(dev->ucode_level) & 0xFFu) <= kLastByte6Level)
        q.sys_parm_byte6 = 1;
    q.start_entry = devnum;
    const int rc = PSCfsmcprtct(dev, block, &q, reply.r);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "ERROR: PSCfsmcprtct failed");
        ZUB_LEAVE(rc);
    }
    ZUB_LEAVE(reply.r->data[0] != 0 ? ZUB_XTRK_PROTECTED : 0);
}

int ZUB_fsmmfIsIndirect(T_ZUB_DEVICE *dev, uint16_t devnum, uint32_t value, uint16_t second, int flags,
                        zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_fsmmfIsIndirect");
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    zub_syscall_parms q = private_copy(p);
    unsigned char block[8];
    const unsigned char *sent = nullptr;
    if ((flags & 2) != 0) {
        device_block(block, value, second);
        sent = block;
        q.sys_f6_sub_command = kIndirectByDevice;
        q.start_entry = devnum;
    } else {
        q.start_entry = value & 0xFFFFu;
        q.entry_count = (value >> 24) & 0xFFu;
        q.syscall_specific = second;
    }
    const int rc = PSCfsmcpndt(dev, sent, &q, reply.r);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "ERROR: PSCfsmcpndt failed");
        ZUB_LEAVE(rc);
    }
    uint32_t word;
    std::memcpy(&word, reply.r->data, 4);
    ZUB_LEAVE(word != 0 ? ZUB_XTRK_INDIRECT : 0);
}

} // extern "C"
