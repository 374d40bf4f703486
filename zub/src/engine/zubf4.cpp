// zubf4.cpp - the format-4 ("order 17") gatekeeper transport of the earlier
// library level: request header, WRITE BUFFER / READ BUFFER pair under the
// device's host-wide lock, busy and reservation-conflict retries, and the
// 8-bit sum over the reply data.

#include "zub/zub_f4.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub/zub_gklock.h"
#include "zub/zub_inline.h"
#include "zub/zub_scsi.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubf6_internal.h"

#if ZUB_EARLIER_LEVEL

namespace {

// Carries one command to the array as a write of the request and a read of the reply, tied
// together by a chain code that goes out in both CDBs and must come back in the reply.
// zelmOsSysCall drives this with two nested loops: the inner one gives a failed pair a second
// attempt, the outer one starts over when the array answers busy. Helpers check lengths, lay out
// the request and size the reply, while Buffer and HostLock clean up when their scope ends. The
// reply is judged in order: header, status, length, sum, format, and then the data are copied.
constexpr uint64_t kDebug = ZUB_TRACE_DEBUG_SYS;
constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
// The one command whose reply may go to the caller's external buffer, and whose id is not compared
// with the reply header.
constexpr uint16_t kExtReadCmd = 0x014B;
constexpr unsigned char kBusy = 0x95;
constexpr unsigned char kOverrun = 0x84;
constexpr unsigned char kTooLongForOs = 0x85;
constexpr int kLockFlags = 0x4;
constexpr unsigned kDefaultReservationTimeout = 10;
// As reservation_timeout this value turns the limit off: a conflict is retried until the write
// succeeds or fails for another reason.
constexpr unsigned kNoReservationLimit = 0xFFFF;

// A zero-filled library buffer, released on every way out.
struct Buffer {
    unsigned char *p = nullptr;
    explicit Buffer(size_t n)
        : p(static_cast<unsigned char *>(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)))
    {
    }
    ~Buffer() { reset(); }
    // May be called early and more than once: the pointer is cleared after the free, so the
    // destructor then finds nothing to do.
    void reset()
    {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
        p = nullptr;
    }
    // A copy would free the same block twice.
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
};

// The device's host lock, released only when this exchange took it: a
// release after a failed take would hand another process's count away.
struct HostLock {
    T_ZUB_DEVICE *dev;
    bool held = false;
    // A failed take is only traced: held stays false and the exchange goes on without the lock.
    HostLock(T_ZUB_DEVICE *d, bool enabled) : dev(d)
    {
        if (!enabled)
            return;
        const int rc = zelmAquireDeviceLockX(dev, kLockFlags);
        if (rc == 0)
            held = true;
        else
            zub::tracef(kError, __FILE__, __LINE__,
                        "ZUB WARNING - Acquire device lock failed with result: %d, errno: %d", rc, errno);
    }
    ~HostLock() { release(); }
    // held is cleared before the release calls, so a second call, such as the destructor's after
    // an explicit release, does nothing. A release that fails is tried once more and then traced.
    void release()
    {
        if (!held)
            return;
        held = false;
        int rc = zelmReleaseDeviceLockX(dev, kLockFlags);
        if (rc != 0)
            rc = zelmReleaseDeviceLockX(dev, kLockFlags);
        if (rc != 0)
            zub::tracef(kError, __FILE__, __LINE__,
                        "ZUB WARNING - release device lock failed with result: %d, errno: %d", rc, errno);
    }
    HostLock(const HostLock &) = delete;
    HostLock &operator=(const HostLock &) = delete;
};

// Builds the 10-byte CDB shared by WRITE BUFFER (0x3B) and READ BUFFER (0x3C). Bytes 3 to 5, the
// buffer offset field of these commands, carry 0x04 and the chain code; bytes 6 to 8 hold a 24-bit
// length, so 0x1234 goes out as 00 12 34.
void buffer_cdb(unsigned char *cdb, unsigned char op, unsigned char id, uint16_t chain, uint32_t len)
{
    std::memset(cdb, 0, 10);
    cdb[0] = op;
    cdb[1] = 0x01;
    cdb[2] = id;
    cdb[3] = 0x04;
    put_be16(cdb + 4, chain);
    put_be24(cdb + 6, len);
}

// Returns 0 for an acceptable length. Local memory commands take an even length up to 20, so 18
// passes while 19 and 22 fail. Other commands with an id below 0x8000 need a multiple of 8; ids
// from 0x8000 up are not checked here.
int extra_length_check(const zub_syscall_parms *p)
{
    const unsigned e = p->extra_parms_length;
    if (e == 0)
        return 0;
    if (p->use_local_memory_f != 0) {
        if (e > 20 || (e & 1u) != 0) {
            zub::tracef(kError, __FILE__, __LINE__, "local syscall extra parameter length of 0x%x is invalid ", e);
            return ZUB_F4_LOCAL_EXTRA_BAD;
        }
    } else if (p->syscall_id < 0x8000 && e % 8 != 0) {
        zub::tracef(kError, __FILE__, __LINE__,
                    "syscall extra parameter length of 0x%x is not a multiple of %d bytes ", e, 8);
        return ZUB_F4_EXTRA_NOT_ALIGNED;
    }
    return 0;
}

// q must be zero-filled and total bytes long. The parts follow each other without gaps: fixed
// head, aux bytes, extra parameters.
void fill_request(unsigned char *q, uint16_t chain, uint32_t total, const zub_syscall_parms *p,
                  const unsigned char *aux, uint32_t aux_len)
{
    std::memcpy(q, "QRV", 3);
    q[3] = 0x04;
    put_be16(q + 4, chain);
    // The length leaves out the first 8 bytes, so a total of 64 is sent as 56.
    put_be16(q + 6, static_cast<uint16_t>(total - 8));
    q[8] = 0x17;
    q[9] = 0xCE;
    q[10] = 0x03;
    q[11] = 0x04;
    put_be16(q + 12, p->syscall_id);
    q[14] = p->sys_parm_byte6;
    q[15] = p->sys_parm_byte7;
    unsigned char flags = 0x01;
    if (p->remote_syscall_f != 0)
        flags |= 0x04;
    if (p->extra_parms_length != 0)
        flags |= 0x08;
    if (p->socket_syscall_f != 0)
        flags |= 0x20;
    if (p->use_local_memory_f != 0)
        flags |= 0x40;
    if (aux_len != 0)
        flags |= 0x80;
    q[16] = flags;
    // Byte 17 has two uses, chosen by remote_syscall_f, so a remote command cannot also pass
    // syscall_specific_parm1.
    q[17] = p->remote_syscall_f != 0 ? p->vql_group_number : p->syscall_specific_parm1;
    put_be16(q + 18, static_cast<uint16_t>(p->start_entry));
    put_be16(q + 20, static_cast<uint16_t>(p->entry_count));
    // This field is shared too: when there are extra parameters it holds their length, and
    // syscall_specific is not sent.
    put_be16(q + 22, p->extra_parms_length != 0 ? p->extra_parms_length : p->syscall_specific);
    if (aux_len != 0)
        std::memcpy(q + ZUB_F4_RQ_HEAD_LEN, aux, aux_len);
    // The offset moves with aux_len. With a null pointer the zeros of the fresh buffer go out in
    // place of the parameters.
    if (p->extra_parms_length != 0 && p->extra_parms_p != nullptr)
        std::memcpy(q + ZUB_F4_RQ_HEAD_LEN + aux_len, p->extra_parms_p, p->extra_parms_length);
}

// The reply's allocation length L.
uint32_t reply_alloc_len(const zub_syscall_parms *p, const zub_syscall_results *r)
{
    // An external buffer size outside this range falls back to the normal length. The final copy
    // is bounded by the buffer's own size, so a smaller buffer receives only the start of the
    // data.
    if (p->syscall_id == kExtReadCmd && p->use_ext_data_buff_f != 0 &&
        r->ext_data_buffer_size >= SYSCALL_MAX_XFER_LEN && r->ext_data_buffer_size <= ZUB_F4_EXT_MAX)
        return r->ext_data_buffer_size;
    return SYSCALL_MAX_XFER_LEN;
}

// Several bits can be set at once and each gets its own line: 0x06 reports both the feature byte
// and the chain code.
void trace_mask_decode(unsigned mask)
{
    zub::tracef(kError, __FILE__, __LINE__, "Order 17 header validation failed, error byte mask = 0x%x", mask);
    zub::tracef(kError, __FILE__, __LINE__, "Error byte mask decode:");
    if (mask & 0x02)
        zub::tracef(kError, __FILE__, __LINE__, " Bad feature in byte 3 of order 17 header");
    if (mask & 0x04)
        zub::tracef(kError, __FILE__, __LINE__, " Bad chain code in bytes 4-5 of order 17 header");
    if (mask & 0x01)
        zub::tracef(kError, __FILE__, __LINE__, " Syscall ID mismatch");
    if (mask & 0x10)
        zub::tracef(kError, __FILE__, __LINE__, " Bad order(not 0x17) in byte 8 of order 17 header");
}

enum class Step { kDone, kRetryAttempt, kBusyCycle };

} // namespace

extern "C" {

// A nonzero result does not always mean empty results: ZUB_SYSCALL_ARRAY_STATUS and
// ZUB_SYSCALL_MORE_DATA are returned with order17_return_code filled in and with the data that
// came.
int zelmOsSysCall(T_ZUB_DEVICE *device, const char *path, zub_syscall_parms *p, zub_syscall_results *r,
                  int verbose)
{
    if (verbose != 0)
        zub::f6_trace_on();
    ZUB_FRAME("zelmOsSysCall");
    if (device == nullptr || p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);

    // The external buffer's size and pointer are input from the caller inside the result
    // structure, so they are carried across the memset. reply_alloc_len reads the size afterwards.
    const uint32_t keep_size = r->ext_data_buffer_size;
    unsigned char *const keep_buf = r->ext_data_buffer;
    std::memset(r, 0, sizeof *r);
    r->ext_data_buffer_size = keep_size;
    r->ext_data_buffer = keep_buf;

    // Zero in p selects the defaults: a pause of 1 second, 180 busy repeats and 10 seconds of
    // reservation waiting.
    const unsigned busy_sleep = p->system_busy_sleep_seconds != 0 ? p->system_busy_sleep_seconds : 1;
    const unsigned busy_limit = p->system_busy_max_retries != 0 ? p->system_busy_max_retries : 180;
    const unsigned reservation_limit =
        p->reservation_timeout != 0 ? p->reservation_timeout : kDefaultReservationTimeout;
    const uint32_t L = reply_alloc_len(p, r);
    const uint32_t reply_size = L + ZUB_F4_REPLY_SLACK;
    unsigned busy_count = 0;

    for (;;) { // busy cycle
        // A failed write or read on attempt 1 comes back here. The scopes of the buffers and the
        // lock close first, so attempt 2 starts with a new chain code, a new request and a new
        // take of the lock. A failure on attempt 2 ends the call.
        for (int attempt = 1;; ++attempt) {
            if (attempt == 2)
                zub::tracef(kDebug, __FILE__, __LINE__, "syscall 3b/3c SCSI cmd pair retry begins");
            uint16_t chain = 0;
            if (eXzelmGetChainCode(&chain, 0, 0, 0) != 0) {
                zub::tracef(kError, __FILE__, __LINE__, "chain code generation error");
                ZUB_LEAVE(ZUB_F4_NO_CHAIN_CODE);
            }
            unsigned char aux[ZUB_F4_AUX_AREA_LEN] = {};
            // A negative result is an error code; otherwise it is the number of aux bytes to send.
            const int aux_rc = zelmProcessAuxParms(device, p, aux, sizeof aux);
            if (aux_rc < 0)
                ZUB_LEAVE(aux_rc);
            const uint32_t aux_len = static_cast<uint32_t>(aux_rc);
            const uint32_t total = ZUB_F4_RQ_HEAD_LEN + aux_len + p->extra_parms_length;
            Buffer request(total);
            if (request.p == nullptr) {
                zub::tracef(kError, __FILE__, __LINE__, "syscall calloc failed, errno = %d", errno);
                ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
            }
            const int len_rc = extra_length_check(p);
            if (len_rc != 0)
                ZUB_LEAVE(len_rc);
            fill_request(request.p, chain, total, p, aux, aux_len);

            // Held from before the write until the read is done, so that the pair stays together
            // among users of the same lock. The reservation pauses below also pass with the lock
            // held.
            HostLock lock(device, p->disable_host_dev_lock_f == 0);
            unsigned char cdb[10];
            buffer_cdb(cdb, 0x3B, ZUB_F4_BUFFER_ID_WRITE, chain, total);
            unsigned pause = 1;
            unsigned waited = 0;
            bool conflict_seen = false;
            int wrc;
            // Only a reservation conflict repeats the write. The pauses are 1, 2, 4 and 8 seconds,
            // then stay at 8. With the default limit of 10 the waits add up to 1, 3, 7 and 15, so
            // the call gives up after the fourth refused write.
            for (;;) {
                T_CDB_ERROR err;
                T_ZUB_CDB_SETTINGS settings;
                // Cleared before every send, so that the status tested below cannot stem from the
                // send before.
                std::memset(&err, 0, sizeof err);
                std::memset(&settings, 0, sizeof settings);
                wrc = TxCDB(cdb, ZUB_DIR_TO_DEVICE, &err, &settings, request.p, device, path, verbose);
                if (wrc == 0 || (err.status & T_CDB_RESERVATION_CONFLICT) == 0)
                    break;
                if (!conflict_seen) {
                    conflict_seen = true;
                    zub::tracef(kDebug, __FILE__, __LINE__,
                                "reservation conflict detected during Zelm syscall, sleep and retry loop begins");
                }
                SleepUsec(static_cast<unsigned long>(pause) * 1000000ul);
                waited += pause;
                if (reservation_limit != kNoReservationLimit && waited > reservation_limit) {
                    request.reset();
                    lock.release();
                    zub::tracef(kError, __FILE__, __LINE__,
                                "timed out trying to resolve reservation conflict during Zelm syscall");
                    ZUB_LEAVE(ZUB_F4_RESERVED_TIMEOUT);
                }
                if (pause <= 4)
                    pause *= 2;
            }
            if (wrc != 0) {
                zub::tracef(kError, __FILE__, __LINE__, "syscall send ioctl failed.");
                request.reset();
                lock.release();
                if (attempt == 1)
                    continue;
                ZUB_LEAVE(ZUB_F4_WRITE_FAILED);
            }
            zub::tracef(kDebug, __FILE__, __LINE__, "ZUB write buffer cmd sent, next: read buffer cmd");
            Buffer in(reply_size);
            if (in.p == nullptr) {
                request.reset();
                zub::tracef(kError, __FILE__, __LINE__, "calloc of syscall buffer failed");
                lock.release();
                ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
            }
            // The same chain code as in the write asks for the reply to that request.
            buffer_cdb(cdb, 0x3C, ZUB_F4_BUFFER_ID_READ, chain, L);
            T_CDB_ERROR err;
            T_ZUB_CDB_SETTINGS settings;
            std::memset(&err, 0, sizeof err);
            std::memset(&settings, 0, sizeof settings);
            const int rrc = TxCDB(cdb, ZUB_DIR_FROM_DEVICE, &err, &settings, in.p, device, path, verbose);
            // The pair is complete, so the lock is dropped before the reply is examined and before
            // a busy pause.
            lock.release();
            if (rrc != 0) {
                zub::tracef(kError, __FILE__, __LINE__, "syscall recv ioctl failed");
                // A missing device ends the call even on attempt 1, since a second pair would meet
                // the same missing node.
                if (rrc == UNIX_TX_CDB_NO_DEVICE)
                    ZUB_LEAVE(ZUB_F4_NODE_GONE);
                if (attempt == 1)
                    continue;
                ZUB_LEAVE(ZUB_F4_READ_FAILED);
            }

            // Header check.
            const unsigned char *b = in.p;
            // Mismatches are collected as bits instead of returning at the first, so that the
            // trace can name them together.
            unsigned mask = 0;
            if (b[3] != 0x04)
                mask |= 0x02;
            if (get_be16(b + 4) != chain)
                mask |= 0x04;
            if (b[8] != 0x17)
                mask |= 0x10;
            if (p->syscall_id != kExtReadCmd && get_be16(b + 10) != p->syscall_id)
                mask |= 0x01;
            const uint32_t xport_len = get_be16(b + 6);
            const uint32_t stated = get_be16(b + 14);
            // The transport length counts what follows the first 8 bytes: 8 more header bytes, the
            // data and 4 trailing bytes that end in the sum. A value of 268 thus means 256 data
            // bytes. Local memory commands use the length at byte 14, and so does a value below
            // 12, which would wrap if reduced.
            uint32_t n = (p->use_local_memory_f == 0 && xport_len >= 12) ? xport_len - 12 : stated;
            if (n > L) {
                zub::tracef(kError, __FILE__, __LINE__, "data_length (0x%x) is greater then bytes requested (0x%x)",
                            n, L);
                // Cut back below the requested length, so that the sum and the copy stay inside
                // the reply buffer.
                n = L - 4;
            }
            if (mask != 0) {
                trace_mask_decode(mask);
                ZUB_LEAVE(ZUB_F4_HEADER_MISMATCH);
            }

            const unsigned char status = b[9];
            if (status == kBusy) {
                zub::tracef(kDebug, __FILE__, __LINE__, "System call failed due to system busy, retries begin...");
                SleepUsec(static_cast<unsigned long>(busy_sleep) * 1000000ul);
                ++busy_count;
                // With a limit of 3, the first three busy answers each start a new cycle. The
                // fourth, after its pause, falls through and is handled like another nonzero
                // status.
                if (busy_count <= busy_limit)
                    break; // a new busy cycle: fresh chain code, both attempts
                zub::tracef(kError, __FILE__, __LINE__, "System call retries exhausted for system busy condition");
            }

            int rc = 0;
            if (status != 0) {
                zub::tracef(kError, __FILE__, __LINE__,
                            "System call failed with non-zero order17 return code: 0x%x", status);
                rc = ZUB_SYSCALL_ARRAY_STATUS;
            }
            // Stored before the return for empty replies, so the caller sees the array's status
            // there too.
            r->order17_return_code = status;
            zub::tracef(kDebug, __FILE__, __LINE__,
                        " readBufDataLength = 0x%04x  SYSCALL_MAX_XFER_LEN = 0x%04x  data_length = 0x%04x\n", n,
                        static_cast<unsigned>(SYSCALL_MAX_XFER_LEN), stated);
            if (n == 0)
                ZUB_LEAVE(rc);

            // These cases replace the general array status with a more exact code. Neither returns
            // here: the data that did arrive still go to the caller.
            if (stated != n && b[0] == kTooLongForOs) {
                zub::tracef(kError, __FILE__, __LINE__,
                            "system call data length exceeds the max io size allowed by OS on SCSI bus");
                rc = ZUB_F4_TOO_LONG_FOR_OS;
            } else if (status == kOverrun) {
                zub::tracef(kError, __FILE__, __LINE__,
                            "system call data length exceeds the max system call xfer buffer size");
                rc = ZUB_SYSCALL_MORE_DATA;
            }
            // n <= L, so the data and the sum at 16 + n + 3 lie inside the L + 4132 bytes.
            const bool check_sum = rc != ZUB_F4_TOO_LONG_FOR_OS && p->disable_checksum_validation_f != 1 &&
                                   !(status >= 0x80 && status != kOverrun);
            // Replies with a status of 0x80 or above are not summed, apart from overrun (0x84).
            if (check_sum) {
                // The sum wraps at 8 bits: 0xFF and 0x02 give 0x01. Its counterpart is the last of
                // the four bytes after the data, for 256 data bytes the one at 16 + 256 + 3 = 275.
                unsigned char sum = 0;
                for (uint32_t i = 0; i < n; ++i)
                    sum = static_cast<unsigned char>(sum + b[ZUB_F4_REPLY_DATA_OFF + i]);
                const unsigned char got = b[ZUB_F4_REPLY_DATA_OFF + n + 3];
                if (got != sum) {
                    zub::tracef(kError, __FILE__, __LINE__,
                                "System call checksum error. zelm checksum: 0x%x, my checksum: 0x%x", got, sum);
                    ZUB_LEAVE(ZUB_SYSCALL_CRC_ERROR);
                }
            }
            r->format = b[12];
            // The low four bits must be 0 to 5. r->format is already set, so the caller can see
            // the rejected value.
            if ((b[12] & 0x0Fu) > 5)
                ZUB_LEAVE(ZUB_SYSCALL_REPLY_MISMATCH);
            r->data_length = static_cast<uint16_t>(n);
            // Data of 1 to 3 bytes are right-aligned in the first four bytes of the data area: one
            // byte is taken from offset 19, two from 18. From 4 bytes on the data start at 16.
            const unsigned char *data = b + ZUB_F4_REPLY_DATA_OFF + (n <= 3 ? 4 - n : 0);
            if (p->syscall_id == kExtReadCmd && p->use_ext_data_buff_f != 0) {
                // Reports the full n even when the copy is cut to the buffer's size, so a caller
                // can detect a short buffer. data_length is 0 because r->data stays unused on this
                // road.
                r->ext_data_length = n;
                r->data_length = 0;
                if (r->ext_data_buffer != nullptr)
                    std::memcpy(r->ext_data_buffer, data, std::min(n, r->ext_data_buffer_size));
            } else {
                std::memcpy(r->data, data, std::min<size_t>(n, sizeof r->data));
            }
            ZUB_LEAVE(rc);
        }
    }
}

} // extern "C"

#endif // ZUB_EARLIER_LEVEL
