/*
 * sim_array_mbx.h - the queries of the simulated high-end array's mailbox
 * memory, over the mailbox bytes that ArrayLocks keeps (0x8114 writes,
 * 0x0121 reads), with scripted faults and the microcode's watch flag.
 *
 * Mailboxes are given by id, size and start address in global memory
 * (default: mailbox 72 of 0x20000 bytes at 0x100000). Numbers big-endian; an older array's records go in the older
 * layout (flags 0, a 16-byte header of BE16 count, stride, first and max
 * before them).
 *   0x0123 checksum: the range is start_entry (low 16 bits of the address)
 *     and entry_count (low 16 bits of the count), with bits 16-23 of both
 *     in the second parameter word (address byte x 256 + count byte). One
 *     8-byte record: the wrapping 32-bit sum of the range's bytes, then 0.
 *   0x0103 list: one 16-byte record per mailbox: id at 0, start address
 *     at 4, bytes in use (up to the last non-zero byte) at 8.
 *   0x0127 headers: one 104-byte record per mailbox: id at 0; header entry
 *     0 at 8: id, size, in use, then three zero words.
 *   0x013D all headers: one 40-byte record per mailbox: id at 0, header
 *     count 1 at 1, one entry of six words at 12 as in 0x0127.
 *   0x012D control-store read: the second parameter word's low 16 bits of
 *     bytes at entry_count (when above 0xFFFF) or start_entry << 16 |
 *     entry_count; byte a reads (a ^ a >> 8) & 0xFF.
 *   0x011F: one 112-byte record: the mailbox count at 0, the first eight
 *     ids at 4 to 32.
 * Faults, counted in commands of the code from the call on (1: the next):
 * a status for the n-th 0x0121 piece; one byte of the n-th 0x0121 reply
 * turned (the memory stays right); one byte of the n-th 0x8114 piece
 * stored turned; a status for the next checksum queries.
 * Watch flag: the synchronous inline texts "$FB,'DSBL'" and "$FB,'ENBL'"
 * switch it off and on (initially on); every inline request goes on to
 * the array's inline responder unchanged.
 */
#ifndef SIMCORE_SIM_ARRAY_MBX_H
#define SIMCORE_SIM_ARRAY_MBX_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "simcore/sim_array.h"
#include "simcore/sim_array_locks.h"

namespace simcore {

struct MailboxInfo {
    uint8_t id = 72;
    uint32_t size = 0x20000;
    uint32_t start = 0x100000; /* global memory address of the mailbox's byte 0 */
};

class ArrayMailbox {
public:
    void fail_read(int nth, uint8_t status);
    void corrupt_read(int nth, uint32_t offset);
    void corrupt_write(int nth, uint32_t offset);
    void fail_checksum(uint8_t status, int count = 1);
    bool watching() const;

    F6Reply read(const F6Request &rq);
    F6Reply write(const F6Request &rq);
    F6Reply checksum(const F6Request &rq) const;
    F6Reply list(const F6Request &rq) const;
    F6Reply headers(const F6Request &rq) const;
    F6Reply all_headers(const F6Request &rq) const;
    F6Reply control_store(const F6Request &rq) const;
    F6Reply service_area(const F6Request &rq) const;
    /* An inline request as the exchange carries it: the watch texts. */
    void saw_inline(const uint8_t *data, size_t len);

    std::shared_ptr<ArrayLocks> locks;
    std::vector<MailboxInfo> boxes;
    bool older = false; /* records in the older layout (code families up to 0x66) */

private:
    struct Fault {
        int nth = 0;       /* 0: none */
        uint8_t status = 0;
        uint32_t offset = 0;
    };
    static bool due(Fault &f);
    uint32_t in_use(uint8_t id) const;

    mutable std::mutex mu_;
    Fault read_status_, read_corrupt_, write_corrupt_;
    uint8_t checksum_status_ = 0;
    mutable int checksum_fails_ = 0;
    bool watching_ = true;
};

/* Serves the commands above on the array over the lock model's mailbox
 * memory; inline: the array's inline responder, which the watch texts
 * pass through (null: the watch flag is not served). */
std::shared_ptr<ArrayMailbox> load_mailbox_model(SimArray &a, std::shared_ptr<ArrayLocks> locks,
                                                 std::vector<MailboxInfo> boxes = {MailboxInfo{}},
                                                 std::shared_ptr<BufferResponder> inline_responder = nullptr);

} // namespace simcore

#endif
