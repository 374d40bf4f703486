// sim_device.cpp - the command answers of a simulated logical unit.
#include "simcore/sim_device.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "simcore/sim_bytes.h"
#include "simcore/sim_scsi.h"

namespace simcore {

namespace {

constexpr uint8_t ASC_MEDIUM_NOT_PRESENT = 0x3A;
constexpr uint8_t ASC_SAVING_NOT_SUPPORTED = 0x39;
// Full page length with its 2-byte header; the length byte in the page therefore says 22.
constexpr size_t MODE_PAGE_LEN = 24;
constexpr uint8_t kReadBufferDescriptor = 0x03;  /* READ BUFFER mode: buffer descriptor */
constexpr uint32_t kGatekeeperBufferCapacity = 0x10000; /* what a gatekeeper says it buffers */

/* CDB length that the opcode's group code fixes; 0 when the group has none. */
size_t cdb_len_for(uint8_t op)
{
    // The top three bits are the group: 0x12 is group 0 (6 bytes), 0x28 group 1 (10 bytes), 0x9E
    // group 4 (16 bytes).
    switch (op >> 5) {
    case 0: return 6;
    case 1: case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 0;
    }
}

} // namespace

// out must have room for SENSE_FIXED_LEN bytes. Fields not set below are zero.
void make_fixed_sense(const Sense &s, uint8_t *out)
{
    memset(out, 0, SENSE_FIXED_LEN);
    out[0] = SENSE_FIXED_CURRENT;
    out[SENSE_KEY_OFF] = s.key & 0x0F;
    // Additional length counts the bytes after byte 7, hence the total minus 8.
    out[SENSE_ADDLEN_OFF] = SENSE_FIXED_LEN - 8;
    out[SENSE_ASC_OFF] = s.asc;
    out[SENSE_ASCQ_OFF] = s.ascq;
}

// Refuses the command without looking at it. SimDevice falls back to this model when it is given
// none.
ArrayReply UnsupportedArrayModel::write_buffer(const uint8_t *, size_t, const uint8_t *, size_t)
{
    ArrayReply r;
    r.status = ST_CHECK_CONDITION;
    r.sense = {SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB, 0};
    return r;
}

ArrayReply UnsupportedArrayModel::read_buffer(const uint8_t *, size_t, uint8_t *, size_t)
{
    ArrayReply r;
    r.status = ST_CHECK_CONDITION;
    r.sense = {SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB, 0};
    return r;
}

/* One answer in the making: a status, sense for CHECK CONDITION, data-in bytes. */
struct SimDevice::Reply {
    uint8_t status = ST_GOOD;
    Sense sense{};
    std::vector<uint8_t> data; /* data-in, already cut to the allocation length */
    // Tells answer() to copy data out; set by in() and withdrawn by check().
    bool data_in = false;
    size_t out_consumed = 0;   /* data-out bytes taken (WRITE BUFFER) */
    bool moved = false;        /* the handler transferred the data itself */
    size_t moved_count = 0;

    // Drops data already prepared, so a failed command returns none. It leaves moved and
    // out_consumed alone; cmd_buffer() sets their counts to zero itself.
    void check(uint8_t key, uint8_t asc, uint8_t ascq = 0)
    {
        status = ST_CHECK_CONDITION;
        sense = {key, asc, ascq};
        data.clear();
        data_in = false;
    }
    // Cutting to the allocation length is not an error: the command still ends GOOD, and an
    // allocation length of 0 yields no bytes.
    void in(std::vector<uint8_t> bytes, size_t alloc)
    {
        if (bytes.size() > alloc)
            bytes.resize(alloc);
        data = std::move(bytes);
        data_in = true;
    }
};

SimDevice::SimDevice(DeviceData data, std::shared_ptr<ArrayModel> array)
    : data_(std::move(data)), array_(std::move(array))
{
    if (data_.inquiry.size() > MAX_STD_INQUIRY)
        data_.inquiry.resize(MAX_STD_INQUIRY);
    // array_ is never null from here on, which lets cmd_buffer() call it without a check.
    if (!array_)
        array_ = std::make_shared<UnsupportedArrayModel>();
}

// Faults are tried in the order they were added, and the first that matches a command wins.
void SimDevice::add_fault(const Fault &f)
{
    std::lock_guard<std::mutex> g(mu_);
    faults_.push_back(f);
}

void SimDevice::clear_faults()
{
    std::lock_guard<std::mutex> g(mu_);
    faults_.clear();
}

// Passing null brings back the refusing model. The lock keeps the swap from happening in the
// middle of a command.
void SimDevice::set_array_model(std::shared_ptr<ArrayModel> array)
{
    std::lock_guard<std::mutex> g(mu_);
    array_ = array ? std::move(array) : std::make_shared<UnsupportedArrayModel>();
}

// Callback form of execute(), with ctx the SimDevice. Returns 0 for any delivered status, so
// callers must still look at cmd->status; -1 means no answer, with the reason in cmd->err.
int SimDevice::plat_fn(void *ctx, struct plat_uscsi_cmd *cmd)
{
    if (ctx == nullptr || cmd == nullptr) {
        if (cmd)
            cmd->err = ENXIO;
        return -1;
    }
    try {
        Outcome o = static_cast<SimDevice *>(ctx)->execute(cmd);
        // No exception may leave through the callback; whatever is thrown becomes ENOMEM.
        return o == Outcome::Delivered ? 0 : -1;
    } catch (...) {
        cmd->err = ENOMEM;
        return -1;
    }
}

// Runs a command in fixed order: reset the result fields, check the CDB length, apply at most one
// fault, dispatch, then answer(). mu_ is held throughout, so the handlers use data_, array_ and
// the pending sense without locking and must not call a method that takes mu_.
Outcome SimDevice::execute(struct plat_uscsi_cmd *cmd)
{
    std::lock_guard<std::mutex> g(mu_);
    cmd->status = ST_GOOD;
    // These defaults stand when a fault returns without answer(): nothing transferred, and
    // rqstatus 0xFF because no sense was written.
    cmd->resid = cmd->buflen;
    cmd->rqstatus = 0xFF;
    cmd->rqresid = cmd->rqlen;
    cmd->err = 0;

    Reply r;
    // Must come before cdb[0] is read. A command refused here uses up no fault.
    if (cmd->cdblen == 0 || cmd->cdblen > PLAT_USCSI_MAX_CDB) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        answer(cmd, r);
        return Outcome::Delivered;
    }
    const uint8_t op = cmd->cdb[0];

    size_t short_by = 0;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // A negative opcode matches every command. A negative count never runs out, and an entry
        // with count 0 is passed over.
        if (it->count == 0 || (it->opcode >= 0 && it->opcode != op))
            continue;
        // Copied because erase() below destroys the entry. A count of 2 fires twice: 2 becomes 1,
        // then 1 becomes 0 and the entry goes.
        Fault f = *it;
        if (it->count > 0 && --it->count == 0)
            faults_.erase(it);
        switch (f.kind) {
        case FaultKind::Timeout:
            cmd->err = ETIMEDOUT;
            return Outcome::TimedOut;
        case FaultKind::NoAnswer:
            cmd->err = EIO;
            return Outcome::NoAnswer;
        case FaultKind::Vanished:
            cmd->err = ENODEV;
            return Outcome::NoAnswer;
        case FaultKind::Busy:
            r.status = ST_BUSY;
            answer(cmd, r);
            return Outcome::Delivered;
        case FaultKind::ReservationConflict:
            r.status = ST_RESERVATION_CONFLICT;
            answer(cmd, r);
            return Outcome::Delivered;
        case FaultKind::CheckCondition:
            // Goes through answer() like a real failure, so this sense too is kept for REQUEST
            // SENSE when the caller did not take it.
            r.check(f.sense.key, f.sense.asc, f.sense.ascq);
            answer(cmd, r);
            return Outcome::Delivered;
        case FaultKind::ShortTransfer:
            // The one fault that lets the command run; its result is shortened after the dispatch.
            short_by = f.short_by;
            break;
        }
        break;
    }

    const size_t need = cdb_len_for(op);
    // Lets the handlers index the CDB up to the length of its group. A 10-byte opcode sent with 6
    // bytes ends here.
    if (need != 0 && cmd->cdblen < need) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    } else {
        switch (op) {
        case OP_TEST_UNIT_READY:
            break;
        case OP_REQUEST_SENSE:
            cmd_request_sense(cmd, r);
            break;
        case OP_INQUIRY:
            cmd_inquiry(cmd, r);
            break;
        case OP_READ_CAPACITY10:
            cmd_read_capacity10(r);
            break;
        case OP_SERVICE_ACTION_IN16:
            cmd_read_capacity16(cmd, r);
            break;
        case OP_MODE_SENSE6:
        case OP_MODE_SENSE10:
            cmd_mode_sense(cmd, r);
            break;
        case OP_WRITE_BUFFER:
        case OP_READ_BUFFER:
            cmd_buffer(cmd, r);
            break;
        default:
            r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_OPCODE);
            break;
        }
    }
    // Old sense lasts until the next command that gets this far. This must precede answer(), which
    // may store new sense for the current command.
    if (op != OP_REQUEST_SENSE)
        sense_pending_ = false;
    // Bounded so that the size cannot wrap: 96 bytes shortened by 100 become 0.
    if (short_by > 0 && r.data_in)
        r.data.resize(r.data.size() - std::min(short_by, r.data.size()));
    // READ BUFFER data is already in the caller's buffer, so only the reported count shrinks.
    if (short_by > 0 && r.moved)
        r.moved_count -= std::min(short_by, r.moved_count);
    answer(cmd, r);
    return Outcome::Delivered;
}

/* Moves the reply into the caller's record, never past buflen or rqlen. */
void SimDevice::answer(struct plat_uscsi_cmd *cmd, Reply &r)
{
    // Picks one of three transfers: data the handler already moved, data-in copied here, or
    // data-out taken. The rest of the buffer is the residual: 96 INQUIRY bytes in a 255-byte
    // buffer leave resid 159.
    cmd->status = r.status;
    size_t moved = 0;
    if (r.moved) {
        // Tested first, so that data the handler has placed is not copied a second time.
        moved = std::min(r.moved_count, cmd->buflen);
    } else if (r.data_in && (cmd->flags & PLAT_USCSI_READ) && cmd->bufaddr != nullptr) {
        moved = std::min(r.data.size(), cmd->buflen);
        if (moved > 0)
            memcpy(cmd->bufaddr, r.data.data(), moved);
    } else if (r.out_consumed > 0) {
        moved = std::min(r.out_consumed, cmd->buflen);
    }
    cmd->resid = cmd->buflen - moved;

    if (r.status != ST_CHECK_CONDITION)
        return;
    uint8_t sense[SENSE_FIXED_LEN];
    make_fixed_sense(r.sense, sense);
    // Sense is either handed over with the command or kept for a later REQUEST SENSE, not both. A
    // short request buffer gets the leading bytes.
    if ((cmd->flags & PLAT_USCSI_RQENABLE) && cmd->rqbuf != nullptr && cmd->rqlen > 0) {
        size_t n = std::min<size_t>(SENSE_FIXED_LEN, cmd->rqlen);
        memcpy(cmd->rqbuf, sense, n);
        cmd->rqstatus = ST_GOOD;
        cmd->rqresid = static_cast<uint8_t>(cmd->rqlen - n);
        sense_pending_ = false;
    } else {
        sense_pending_ = true;
        pending_ = r.sense;
    }
}

// Builds the list of supported pages from data_.vpd. With pages 0x80 and 0x83 stored, the codes
// are 00 80 83, the length field is 3 and the page has 7 bytes.
std::vector<uint8_t> SimDevice::page0() const
{
    std::vector<uint8_t> codes;
    codes.push_back(VPD_SUPPORTED);
    for (const auto &p : data_.vpd)
        if (p.first != VPD_SUPPORTED)
            codes.push_back(p.first);
    std::vector<uint8_t> page(4 + codes.size(), 0);
    page[0] = data_.inquiry.empty() ? 0 : data_.inquiry[0];
    page[1] = VPD_SUPPORTED;
    put_be16(&page[2], static_cast<uint16_t>(codes.size()));
    std::copy(codes.begin(), codes.end(), page.begin() + 4);
    return page;
}

void SimDevice::cmd_inquiry(const struct plat_uscsi_cmd *cmd, Reply &r) const
{
    const uint8_t *cdb = cmd->cdb;
    const bool evpd = cdb[1] & 0x01;
    const uint8_t page = cdb[2];
    const size_t alloc = get_be16(cdb + 3);
    // Refuses the obsolete command-support bit, and a page code sent without EVPD.
    if ((cdb[1] & 0x02) || (!evpd && page != 0)) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        return;
    }
    if (!evpd) {
        r.in(data_.inquiry, alloc);
        return;
    }
    // With auto_page0 off, page 0 is looked up like any other page, so a stored copy is returned
    // byte for byte.
    if (page == VPD_SUPPORTED && data_.auto_page0) {
        r.in(page0(), alloc);
        return;
    }
    auto it = data_.vpd.find(page);
    if (it == data_.vpd.end()) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        return;
    }
    r.in(it->second, alloc);
}

void SimDevice::cmd_read_capacity10(Reply &r) const
{
    // Zero blocks stands for no medium. Returning here also keeps blocks - 1 from wrapping.
    if (data_.blocks == 0) {
        r.check(SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
        return;
    }
    std::vector<uint8_t> d(8, 0);
    const uint64_t last = data_.blocks - 1;
    // The field holds the last LBA, not the count: 1000 blocks give 999. A last LBA that does not
    // fit gives all ones, which tells the host to use READ CAPACITY(16).
    put_be32(&d[0], last >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(last));
    put_be32(&d[4], data_.block_size);
    // This CDB has no allocation length, so the limit is the full 8 bytes.
    r.in(std::move(d), 8);
}

void SimDevice::cmd_read_capacity16(const struct plat_uscsi_cmd *cmd, Reply &r) const
{
    // The opcode is shared by several service actions, named in the low five bits of byte 1; one
    // is answered here.
    if ((cmd->cdb[1] & 0x1F) != SA_READ_CAPACITY16) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        return;
    }
    if (data_.blocks == 0) {
        r.check(SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
        return;
    }
    std::vector<uint8_t> d(32, 0);
    put_be64(&d[0], data_.blocks - 1);
    put_be32(&d[8], data_.block_size);
    r.in(std::move(d), get_be32(cmd->cdb + 10));
}

// Fills in whatever the device data leaves at zero, on a copy, so data_ stays as configured.
Geometry SimDevice::geometry() const
{
    Geometry g = data_.geometry;
    // Heads and sectors need their defaults before the cylinders are worked out, as their product
    // is the divisor.
    if (g.heads == 0)
        g.heads = 16;
    if (g.sectors_per_track == 0)
        g.sectors_per_track = 128;
    if (g.cylinders == 0) {
        const uint64_t per_cyl = uint64_t{g.heads} * g.sectors_per_track;
        // Rounds up so that a partly filled cylinder counts: 1000000 blocks at 16 * 128 = 2048 per
        // cylinder give 489. The cap below is the largest value the 24-bit page field can hold.
        uint64_t c = (data_.blocks + per_cyl - 1) / per_cyl;
        g.cylinders = static_cast<uint32_t>(std::min<uint64_t>(c, 0xFFFFFF));
    }
    return g;
}

// Serves both CDB sizes: header, optional block descriptor, then the pages, cut to the allocation
// length at the end.
void SimDevice::cmd_mode_sense(const struct plat_uscsi_cmd *cmd, Reply &r) const
{
    const uint8_t *cdb = cmd->cdb;
    const bool ten = cdb[0] == OP_MODE_SENSE10;
    const bool dbd = cdb[1] & 0x08;
    const uint8_t pc = cdb[2] >> 6;
    const uint8_t code = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    const size_t alloc = ten ? get_be16(cdb + 7) : cdb[4];
    // Page control 3 asks for saved values, which this unit does not keep. Current (0) and default
    // (2) get the same answer.
    if (pc == 3) {
        r.check(SK_ILLEGAL_REQUEST, ASC_SAVING_NOT_SUPPORTED);
        return;
    }
    // Subpage 0xFF is accepted only together with the all-pages code; otherwise the subpage must
    // be 0.
    if ((code != MODEPAGE_FORMAT && code != MODEPAGE_GEOMETRY && code != MODEPAGE_ALL) ||
        (subpage != 0 && !(code == MODEPAGE_ALL && subpage == 0xFF))) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        return;
    }
    const Geometry g = geometry();
    // For changeable values the page bodies stay zero, which tells the host that no field can be
    // modified.
    const bool changeable = pc == 1;
    std::vector<uint8_t> pages;
    if (code == MODEPAGE_FORMAT || code == MODEPAGE_ALL) {
        uint8_t p[MODE_PAGE_LEN] = {};
        p[0] = MODEPAGE_FORMAT;
        p[1] = MODE_PAGE_LEN - 2;
        if (!changeable) {
            put_be16(p + 2, 1);                    /* tracks per zone */
            put_be16(p + 10, g.sectors_per_track);
            put_be16(p + 12, static_cast<uint16_t>(data_.block_size));
            put_be16(p + 14, 1);                   /* interleave */
            p[20] = 0x40;                          /* HSEC: hard sectored */
        }
        pages.insert(pages.end(), p, p + MODE_PAGE_LEN);
    }
    if (code == MODEPAGE_GEOMETRY || code == MODEPAGE_ALL) {
        uint8_t p[MODE_PAGE_LEN] = {};
        p[0] = MODEPAGE_GEOMETRY;
        p[1] = MODE_PAGE_LEN - 2;
        if (!changeable) {
            put_be24(p + 2, g.cylinders);
            p[5] = g.heads;
            put_be24(p + 14, g.cylinders);         /* landing zone */
            put_be16(p + 20, g.rpm);
        }
        pages.insert(pages.end(), p, p + MODE_PAGE_LEN);
    }
    std::vector<uint8_t> bd;
    if (!dbd) {
        bd.assign(8, 0);
        // This field is a block count, not a last LBA, so 0xFFFFFFFF still fits and only larger
        // counts are capped.
        put_be32(&bd[0], data_.blocks > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(data_.blocks));
        put_be24(&bd[5], data_.block_size);
    }
    const size_t hdr = ten ? 8 : 4;
    std::vector<uint8_t> d(hdr, 0);
    // The full length goes into the header even if the allocation length cuts the reply, so a host
    // can ask again with enough room. The length field does not count itself: both pages and a
    // descriptor give 4 + 8 + 48 = 60, stored as 59, or 8 + 8 + 48 = 64, stored as 62.
    const size_t total = hdr + bd.size() + pages.size();
    if (ten) {
        put_be16(&d[0], static_cast<uint16_t>(total - 2));
        put_be16(&d[6], static_cast<uint16_t>(bd.size()));
    } else {
        d[0] = static_cast<uint8_t>(total - 1);
        d[3] = static_cast<uint8_t>(bd.size());
    }
    d.insert(d.end(), bd.begin(), bd.end());
    d.insert(d.end(), pages.begin(), pages.end());
    r.in(std::move(d), alloc);
}

// Returns the saved sense as ordinary data with GOOD status, or a default Sense when none is
// waiting.
void SimDevice::cmd_request_sense(const struct plat_uscsi_cmd *cmd, Reply &r)
{
    std::vector<uint8_t> d(SENSE_FIXED_LEN);
    make_fixed_sense(sense_pending_ ? pending_ : Sense{}, d.data());
    // Sense is reported once. It is cleared here because execute() leaves it alone for this
    // opcode.
    sense_pending_ = false;
    r.in(std::move(d), cmd->cdb[4]);
}

// Passes WRITE BUFFER and READ BUFFER to the array model and turns its reply into r. Units that
// are not gatekeepers refuse both as unknown opcodes.
void SimDevice::cmd_buffer(struct plat_uscsi_cmd *cmd, Reply &r)
{
    if (!data_.gatekeeper) {
        r.check(SK_ILLEGAL_REQUEST, ASC_INVALID_OPCODE);
        return;
    }
    const size_t len = get_be24(cmd->cdb + 6);
    const bool to_host = (cmd->flags & PLAT_USCSI_READ) != 0;
    uint8_t *buf = static_cast<uint8_t *>(cmd->bufaddr);
    // With a null buffer no bytes are available, so n below is 0 and buf is not touched.
    const size_t avail = buf ? cmd->buflen : 0;
    if (cmd->cdb[0] == OP_READ_BUFFER && (cmd->cdb[1] & 0x1F) == kReadBufferDescriptor) {
        // The device itself describes its buffer: offset boundary, then a 24-bit capacity.
        std::vector<uint8_t> d(4, 0);
        // The capacity fills the three bytes after the boundary: 0x10000 gives 00 01 00 00.
        put_be24(d.data() + 1, kGatekeeperBufferCapacity);
        r.in(std::move(d), len);
        return;
    }
    ArrayReply a;
    if (cmd->cdb[0] == OP_WRITE_BUFFER) {
        // A transfer flag that contradicts the opcode leaves nothing to move, yet the model still
        // sees the CDB.
        const size_t n = to_host ? 0 : std::min(len, avail);
        a = array_->write_buffer(cmd->cdb, cmd->cdblen, buf, n);
        r.out_consumed = a.status == ST_GOOD ? n : 0;
    } else {
        const size_t n = to_host ? std::min(len, avail) : 0;
        // The model writes here instead of into the caller's buffer, so bytes beyond its count
        // leave that buffer unchanged.
        std::vector<uint8_t> scratch(n, 0);
        a = array_->read_buffer(cmd->cdb, cmd->cdblen, scratch.data(), n);
        // The model's count is not relied on to stay within n; it must be bounded before the copy.
        const size_t got = std::min(a.count, n);
        if (got > 0)
            memcpy(buf, scratch.data(), got);
        r.moved = true;
        // Anything but GOOD reports no bytes moved, so the residual is the whole buffer.
        r.moved_count = a.status == ST_GOOD ? got : 0;
    }
    // Only CHECK CONDITION carries the model's sense; other statuses pass through unchanged.
    if (a.status == ST_CHECK_CONDITION)
        r.check(a.sense.key, a.sense.asc, a.sense.ascq);
    else
        r.status = a.status;
}

} // namespace simcore
