// sim_array_mbx.cpp - mailbox queries, faults and the watch flag of the
// simulated high-end array (see sim_array_mbx.h).
#include "simcore/sim_array_mbx.h"

#include <algorithm>
#include <cstring>

#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

// Answers mailbox queries from the bytes that ArrayLocks stores, so checksums and used sizes
// follow earlier writes. read and write pass through to that store and can fail or spoil a chosen
// call, while the listing methods build fixed-size records that one helper frames in either of two
// layouts. WatchTap stands in front of the inline responder and shows each write to the model,
// which keeps the watch flag from it. mu_ guards the faults and the flag and is not held during
// calls into ArrayLocks, which has its own lock.
constexpr uint8_t kWatchCode = 0xFB;
constexpr uint32_t kDisable = 0x4453424C; /* 'DSBL' packed as the host's exchange sends it */
constexpr uint32_t kEnable = 0x454E424C;  /* 'ENBL' */
constexpr size_t kInlineRequest = 80;

// The older layout puts a 16-byte head with count and stride into the payload; the newer one
// carries them in reply fields. Two 16-byte records give 48 payload bytes or 32. Records are
// expected to be stride bytes long, which is not checked.
F6Reply records(uint32_t stride, const std::vector<std::vector<uint8_t>> &recs, bool older)
{
    F6Reply rp;
    if (older) {
        rp.payload.assign(16, 0);
        put_be16(&rp.payload[0], static_cast<uint16_t>(recs.size()));
        put_be16(&rp.payload[2], static_cast<uint16_t>(stride));
        put_be16(&rp.payload[6], static_cast<uint16_t>(recs.size()));
        for (const auto &r : recs)
            rp.payload.insert(rp.payload.end(), r.begin(), r.end());
        return rp;
    }
    rp.flags = 0x1;
    rp.nrec = static_cast<uint32_t>(recs.size());
    rp.bpr = stride;
    rp.max = static_cast<uint32_t>(recs.size());
    for (const auto &r : recs)
        rp.payload.insert(rp.payload.end(), r.begin(), r.end());
    return rp;
}

// Passes every inline request on after the mailbox model has seen it.
class WatchTap : public BufferResponder {
public:
    WatchTap(std::shared_ptr<ArrayMailbox> m, std::shared_ptr<BufferResponder> next)
        : m_(std::move(m)), next_(std::move(next))
    {
    }
    ArrayReply write(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) override
    {
        // Done before passing the request on, so the flag follows it even if the next responder
        // refuses it.
        m_->saw_inline(data, len);
        return next_->write(cdb, cdblen, data, len);
    }
    ArrayReply read(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len, bool *answered) override
    {
        return next_->read(cdb, cdblen, data, len, answered);
    }

private:
    std::shared_ptr<ArrayMailbox> m_;
    std::shared_ptr<BufferResponder> next_;
};

} // namespace

// The caller holds mu_. Set to 3, a fault lets two calls pass, fires on the third and then stays
// at 0, which means off.
bool ArrayMailbox::due(Fault &f)
{
    if (f.nth == 0)
        return false;
    return --f.nth == 0;
}

// Counts from the next read and replaces a read failure that has not fired yet.
void ArrayMailbox::fail_read(int nth, uint8_t status)
{
    std::lock_guard<std::mutex> g(mu_);
    read_status_ = Fault{nth, status, 0};
}

void ArrayMailbox::corrupt_read(int nth, uint32_t offset)
{
    std::lock_guard<std::mutex> g(mu_);
    read_corrupt_ = Fault{nth, 0, offset};
}

void ArrayMailbox::corrupt_write(int nth, uint32_t offset)
{
    std::lock_guard<std::mutex> g(mu_);
    write_corrupt_ = Fault{nth, 0, offset};
}

void ArrayMailbox::fail_checksum(uint8_t status, int count)
{
    std::lock_guard<std::mutex> g(mu_);
    checksum_status_ = status;
    checksum_fails_ = count;
}

bool ArrayMailbox::watching() const
{
    std::lock_guard<std::mutex> g(mu_);
    return watching_;
}

F6Reply ArrayMailbox::read(const F6Request &rq)
{
    bool fail = false, corrupt = false;
    uint8_t status = 0;
    uint32_t offset = 0;
    {
        std::lock_guard<std::mutex> g(mu_);
        // Both countdowns step on each read, so a corruption due on the same call as a failure is
        // used up unseen.
        fail = due(read_status_);
        status = read_status_.status;
        corrupt = due(read_corrupt_);
        offset = read_corrupt_.offset;
    }
    if (fail) {
        F6Reply rp;
        rp.status = status;
        return rp;
    }
    F6Reply rp = locks->mbox_read(rq);
    // XOR with a nonzero value is sure to change the byte: 0x00 becomes 0x5A. Just the reply
    // changes, so a second read returns the stored byte. An offset past the payload does nothing.
    if (corrupt && offset < rp.payload.size())
        rp.payload[offset] ^= 0x5A;
    return rp;
}

F6Reply ArrayMailbox::write(const F6Request &rq)
{
    bool corrupt = false;
    uint32_t offset = 0;
    {
        std::lock_guard<std::mutex> g(mu_);
        corrupt = due(write_corrupt_);
        offset = write_corrupt_.offset;
    }
    F6Reply rp = locks->mbox_write(rq);
    // The whole write is stored first, then one byte is overwritten with a changed value. The host
    // still gets the success of the first write and can find the damage only by reading back or by
    // checksum.
    if (rp.status == 0 && corrupt && offset < rq.body.size()) {
        F6Request one = rq;
        // The offset is added to the joined address, which is then split again, so a carry reaches
        // the upper half: start 0, count 0xFFFF and offset 1 give start 1, count 0.
        const uint32_t at = (((rq.start_entry & 0xFFFF) << 16) | (rq.entry_count & 0xFFFF)) + offset;
        one.start_entry = at >> 16;
        one.entry_count = at & 0xFFFF;
        one.body.assign(1, static_cast<uint8_t>(rq.body[offset] ^ 0x5A));
        locks->mbox_write(one);
    }
    return rp;
}

F6Reply ArrayMailbox::checksum(const F6Request &rq) const
{
    {
        std::lock_guard<std::mutex> g(mu_);
        if (checksum_fails_ > 0) {
            --checksum_fails_;
            F6Reply rp;
            rp.status = checksum_status_;
            return rp;
        }
    }
    // Two bytes of parm[1] extend the 16-bit fields to 24 bits. With parm[1] 0x0102, start 0x0010
    // and count 0x0020, the address is 0x10010 and the count 0x20020.
    const uint32_t address = ((rq.parm[1] >> 8) & 0xFF) << 16 | (rq.start_entry & 0xFFFF);
    const uint32_t count = (rq.parm[1] & 0xFF) << 16 | (rq.entry_count & 0xFFFF);
    // Cannot overflow: 0xFFFFFF bytes of 255 add up to 4278189825, which fits in 32 bits.
    // Unwritten bytes add zero.
    uint32_t sum = 0;
    for (uint8_t b : locks->mailbox(static_cast<uint8_t>(rq.parm[0]), address, count))
        sum += b;
    std::vector<uint8_t> rec(8, 0);
    put_be32(&rec[0], sum);
    return records(8, {rec}, older);
}

// Finds the used size from the content by dropping trailing zeros: 41 00 42 00 00 gives 3. Zeros
// written at the end therefore do not count, and an id not in boxes gives 0.
uint32_t ArrayMailbox::in_use(uint8_t id) const
{
    uint32_t size = 0;
    for (const MailboxInfo &b : boxes)
        if (b.id == id)
            size = b.size;
    const std::vector<uint8_t> m = locks->mailbox(id, 0, size);
    uint32_t used = size;
    while (used > 0 && m[used - 1] == 0)
        --used;
    return used;
}

F6Reply ArrayMailbox::list(const F6Request &) const
{
    std::vector<std::vector<uint8_t>> recs;
    for (const MailboxInfo &b : boxes) {
        std::vector<uint8_t> r(16, 0);
        r[0] = b.id;
        put_be32(&r[4], b.start);
        // Worked out afresh for each request, so the listing reflects the latest writes.
        put_be32(&r[8], in_use(b.id));
        recs.push_back(std::move(r));
    }
    return records(16, recs, older);
}

F6Reply ArrayMailbox::headers(const F6Request &) const
{
    std::vector<std::vector<uint8_t>> recs;
    for (const MailboxInfo &b : boxes) {
        std::vector<uint8_t> r(104, 0);
        r[0] = b.id;
        put_be32(&r[8], b.id);
        put_be32(&r[12], b.size);
        put_be32(&r[16], in_use(b.id));
        recs.push_back(std::move(r));
    }
    return records(104, recs, older);
}

F6Reply ArrayMailbox::all_headers(const F6Request &) const
{
    std::vector<std::vector<uint8_t>> recs;
    for (const MailboxInfo &b : boxes) {
        std::vector<uint8_t> r(40, 0);
        r[0] = b.id;
        r[1] = 1;
        put_be32(&r[12], b.id);
        put_be32(&r[16], b.size);
        put_be32(&r[20], in_use(b.id));
        recs.push_back(std::move(r));
    }
    return records(40, recs, older);
}

F6Reply ArrayMailbox::control_store(const F6Request &rq) const
{
    const uint32_t address =
        rq.entry_count > 0xFFFF ? rq.entry_count : ((rq.start_entry & 0xFFFF) << 16 | rq.entry_count);
    const uint32_t length = std::min<uint32_t>(rq.parm[1] & 0xFFFF, 65024);
    F6Reply rp;
    rp.flags = 0x1;
    rp.nrec = 1;
    rp.bpr = length;
    rp.max = 1;
    for (uint32_t i = 0; i < length; ++i) {
        // Each byte depends on its address alone, so split or repeated reads agree: 0x1234 gives
        // 0x34 ^ 0x12 = 0x26.
        const uint32_t a = address + i;
        rp.payload.push_back(static_cast<uint8_t>((a ^ (a >> 8)) & 0xFF));
    }
    return rp;
}

F6Reply ArrayMailbox::service_area(const F6Request &) const
{
    std::vector<uint8_t> r(112, 0);
    // States the full number of mailboxes, although the record lists the ids of the first eight at
    // most.
    put_be32(&r[0], static_cast<uint32_t>(boxes.size()));
    for (size_t i = 0; i < boxes.size() && i < 8; ++i)
        put_be32(&r[4 + 4 * i], boxes[i].id);
    return records(112, {r}, older);
}

void ArrayMailbox::saw_inline(const uint8_t *d, size_t len)
{
    // The length test guards the fixed offsets read here and below. Other traffic returns without
    // touching the flag.
    if (d == nullptr || len < kInlineRequest || d[8] != 0x17 || d[9] != 0xCE || d[10] != 0x07)
        return;
    if ((get_be32(d + 24) & 0xFF) != kWatchCode)
        return;
    const uint32_t item = get_be32(d + 28);
    std::lock_guard<std::mutex> g(mu_);
    // An item that is neither value leaves the flag as it was.
    if (item == kDisable)
        watching_ = false;
    else if (item == kEnable)
        watching_ = true;
}

std::shared_ptr<ArrayMailbox> load_mailbox_model(SimArray &a, std::shared_ptr<ArrayLocks> locks,
                                                 std::vector<MailboxInfo> boxes,
                                                 std::shared_ptr<BufferResponder> inline_responder)
{
    // The handlers and the tap share this object, so settings changed through the returned pointer
    // affect later requests. locks must not be null, since the mailbox handlers use it unchecked.
    auto m = std::make_shared<ArrayMailbox>();
    m->locks = std::move(locks);
    m->boxes = std::move(boxes);
    a.on(0x0121, -1, [m](const F6Request &rq) { return m->read(rq); });
    a.on(0x8114, -1, [m](const F6Request &rq) { return m->write(rq); });
    a.on(0x0123, -1, [m](const F6Request &rq) { return m->checksum(rq); });
    a.on(0x0103, -1, [m](const F6Request &rq) { return m->list(rq); });
    a.on(0x0127, -1, [m](const F6Request &rq) { return m->headers(rq); });
    a.on(0x013D, -1, [m](const F6Request &rq) { return m->all_headers(rq); });
    a.on(0x012D, -1, [m](const F6Request &rq) { return m->control_store(rq); });
    a.on(0x011F, -1, [m](const F6Request &rq) { return m->service_area(rq); });
    // Without a responder no tap is installed, because WatchTap calls next_ unchecked; the array's
    // own responder then stays and the watch flag sees no writes.
    if (inline_responder != nullptr)
        a.set_inline_responder(std::make_shared<WatchTap>(m, std::move(inline_responder)));
    return m;
}

} // namespace simcore
