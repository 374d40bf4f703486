/*
 * zubrwmbx.cpp - checked transfers between a host buffer and a mailbox of
 * the high-end array, and the microcode's mailbox watch switch.
 */
#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_inline.h"
#include "zub/zub_mbx.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

namespace zub {
namespace mbx {
namespace {

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint64_t kDebug = ZUB_TRACE_DEBUG_SYS;
constexpr int kWatchTimeout = 120;
constexpr size_t kWatchCommand = 50;

template <class T>
T *zeroed(const char *what)
{
    auto *p = static_cast<T *>(qemMallocF(sizeof(T), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (p == nullptr)
        tracef(kError, __FILE__, __LINE__, "calloc of %s failed with errno = %d", what, errno);
    return p;
}

/* Frees what it holds on every way out. */
struct Held {
    void *p;
    explicit Held(void *q) : p(q) {}
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held()
    {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    }
};

uint32_t byte_sum(const unsigned char *data, uint32_t count)
{
    constexpr uint32_t kSlice = 0x40000000u; /* within ZUB_calcChecksum's int count */
    uint32_t sum = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < kSlice ? count - done : kSlice;
        sum += ZUB_calcChecksum(data + done, static_cast<int>(n));
        done += n;
    }
    return sum;
}

/* The host sum, the array's checksum, and the comparison of the two. */
int compare(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p, int mismatch)
{
    io->host_checksum = byte_sum(io->data, io->byte_count);
    (void)ZUB_mbox_checksum(device, io, p);
    tracef(kDebug, __FILE__, __LINE__, "CHECKSUMS ARE 0x%08x 0x%08x", io->host_checksum, io->array_checksum);
    if (io->host_checksum == io->array_checksum)
        return 0;
    tracef(kError, __FILE__, __LINE__, " error read to zelm mailbox, it appears data did not get there !\n");
    tracef(kError, __FILE__, __LINE__, " expected checksum = 0x%08x zelm reported = 0x%08x\n", io->host_checksum,
           io->array_checksum);
    return mismatch;
}

int watch(T_ZUB_DEVICE *device, const char *doing, const char *text, const char *failed)
{
    tracef(kDebug, __FILE__, __LINE__, "%s", doing);
    char command[kWatchCommand] = {};
    std::strncpy(command, text, sizeof command - 1);
    auto *reply = static_cast<char *>(
        qemMallocF(ZUB_INLINE_REPLY_SIZE, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (reply == nullptr)
        return ZUB_CALLOC_FAILURE;
    Held hold(reply);
    const int rc = zub_inlinef(device, nullptr, command, reply, kWatchTimeout, 0, 0, nullptr, 0);
    if (rc < 0) {
        tracef(kError, __FILE__, __LINE__, "%s", failed);
        return rc;
    }
    return 0;
}

} // namespace
} // namespace mbx
} // namespace zub

using namespace zub::mbx;
using zub::tracef;

extern "C" {

int ZUB_mbox_checksum(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_mbox_checksum");
    auto *c = zeroed<T_ZUB_MBOX_CHKS_REQ>("mbox_chks_req");
    if (c == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    Held hold(c);
    c->mbox_id = static_cast<uint8_t>(io->mbox_id);
    c->address = io->address;
    c->byte_count = io->byte_count;
    const int rc = PSCmboxchks(device, nullptr, p, c, 0);
    io->array_checksum = c->checksum;
    ZUB_LEAVE(rc);
}

int ZUB_mbox_read(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_mbox_read");
    auto *m = zeroed<T_ZUB_MBOX_REQ>("mbox_req");
    if (m == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    Held hold(m);
    m->mbox_id = static_cast<uint8_t>(io->mbox_id);
    uint32_t remaining = io->byte_count, done = 0;
    while (remaining != 0) {
        tracef(kDebug, __FILE__, __LINE__, "bytes_to_read= %7d 0x%08x", static_cast<int>(remaining), remaining);
        m->byte_count = static_cast<uint16_t>(remaining < ZUB_MBOX_PIECE ? remaining : ZUB_MBOX_PIECE);
        m->address = io->address + done;
        m->data = io->data + done;
        if (PSCmboxread(device, nullptr, p, m, 0) != 0)
            ZUB_LEAVE(ZUB_MBOX_RC_READ_FAILED);
        if (remaining < m->byte_count) {
            tracef(kError, __FILE__, __LINE__, "bytes_to_read < mbox_req->byte_count");
            ZUB_LEAVE(ZUB_MBOX_RC_READ_OVERRUN);
        }
        remaining -= m->byte_count;
        done += m->byte_count;
    }
    ZUB_LEAVE(compare(device, io, p, ZUB_MBOX_RC_READ_CHECKSUM));
}

int ZUB_mbox_write(T_ZUB_DEVICE *device, T_ZUB_MBOX_IO *io, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_mbox_write");
    auto *m = zeroed<T_ZUB_MBOX_REQ>("mbox_req");
    if (m == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    Held hold_req(m);
    auto *ack = zeroed<T_ZUB_MBOX_ACK>("mbox_ack");
    if (ack == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    Held hold_ack(ack);
    m->mbox_id = static_cast<uint8_t>(io->mbox_id);
    /* A piece goes as its length rounded up to 8. Where the rounding
     * reaches past the caller's buffer, the piece goes from a zero-padded
     * copy instead: the same bytes for the range, never a read past it. */
    unsigned char *padded = nullptr;
    unsigned char *const caller_parms = p != nullptr ? p->extra_parms_p : nullptr;
    const uint32_t caller_length = p != nullptr ? p->extra_parms_length : 0;
    uint32_t remaining = io->byte_count, done = 0;
    while (remaining != 0) {
        tracef(kDebug, __FILE__, __LINE__, "bytes_to_write= %7d 0x%08x ", static_cast<int>(remaining), remaining);
        const uint32_t length = remaining < ZUB_MBOX_PIECE ? remaining : ZUB_MBOX_PIECE;
        const uint32_t rounded = (length + 7u) & ~7u;
        m->byte_count = static_cast<uint16_t>(rounded);
        m->address = io->address + done;
        m->data = io->data + done;
        if (rounded > remaining) {
            padded = static_cast<unsigned char *>(
                qemMallocF(rounded, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
            if (padded == nullptr) {
                tracef(kError, __FILE__, __LINE__, "calloc of mbox data failed with errno = %d", errno);
                ZUB_LEAVE(ZUB_CALLOC_FAILURE);
            }
            std::memcpy(padded, io->data + done, length);
            m->data = padded;
        }
        const int rc = ASCmboxwrte(device, nullptr, p, m, &ack->status, 0);
        /* The builder leaves the request pointing at the piece; the next
         * command of the transfer must not send it again (or send it from
         * a freed copy). */
        if (p != nullptr) {
            p->extra_parms_p = caller_parms;
            p->extra_parms_length = caller_length;
        }
        if (padded != nullptr) {
            qemFreeF(padded, __FILE__, __LINE__);
            padded = nullptr;
        }
        if (rc != 0)
            ZUB_LEAVE(ZUB_MBOX_RC_WRITE_FAILED);
        m->byte_count = static_cast<uint16_t>(length);
        if (static_cast<uint64_t>(remaining) + 7 < m->byte_count) {
            tracef(kError, __FILE__, __LINE__, "bytes_to_write < mbox_req->byte_count");
            ZUB_LEAVE(ZUB_MBOX_RC_WRITE_OVERRUN);
        }
        remaining -= length;
        done += length;
    }
    ZUB_LEAVE(compare(device, io, p, ZUB_MBOX_RC_WRITE_CHECKSUM));
}

int ZUB_ucodeMboxWatch_disable(T_ZUB_DEVICE *device)
{
    ZUB_FRAME("ZUB_ucodeMboxWatch_disable");
    ZUB_LEAVE(watch(device, "Disabling the mailbox watch routine", "$FB,'DSBL'\n",
                    "Mailbox watch failed to be disabled"));
}

int ZUB_ucodeMboxWatch_enable(T_ZUB_DEVICE *device)
{
    ZUB_FRAME("ZUB_ucodeMboxWatch_enable");
    ZUB_LEAVE(watch(device, "Enabling the mailbox watch routine", "$FB,'ENBL'\n",
                    "Mailbox watch failed to be re-enabled"));
}

} // extern "C"
