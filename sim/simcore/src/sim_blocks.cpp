// sim_blocks.cpp - units with block images and the array's internal copy
// engine (see sim_blocks.h).
#include "simcore/sim_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "simcore/sim_bytes.h"
#include "simcore/sim_scsi.h"
#include "simcore/sim_models.h"

namespace simcore {

namespace {

// Image size, memory offsets and transfer lengths all count in 512-byte blocks, whatever
// block_size the DeviceData carries.
constexpr uint32_t kBlock = 512;
constexpr uint8_t kGood = 0x00, kCheck = 0x02;
constexpr uint8_t kHeads = 15;

// READ(10), WRITE(10), READ(16) and WRITE(16) are served from the image. Other opcodes go to
// unit_.
bool is_rw(uint8_t op) { return op == 0x28 || op == 0x2A || op == 0x88 || op == 0x8A; }

// Expects one hex digit, 0 to 15: 7 gives 0xF7 and 10 gives 0xC1, the EBCDIC "A".
uint8_t hex_ebcdic(unsigned v) { return static_cast<uint8_t>(v < 10 ? 0xF0 + v : 0xC1 + (v - 10)); }

} // namespace

// Edits the INQUIRY bytes in place, so call it before the DeviceData is moved into a unit. Only
// the low three hex digits of devnum are written: 0x1A2 gives F1 C1 F2 in bytes 138 to 140, and so
// does 0x31A2.
void set_copy_identity(DeviceData &d, bool copy_capable, uint16_t devnum)
{
    // Shorter data is extended with zeros so that bytes 137 to 140 exist; longer data keeps its
    // length.
    if (d.inquiry.size() < 141)
        d.inquiry.resize(141, 0);
    if (copy_capable)
        d.inquiry[137] |= 0x01;
    else
        d.inquiry[137] &= static_cast<uint8_t>(~0x01);
    d.inquiry[138] = hex_ebcdic((devnum >> 8) & 0xF);
    d.inquiry[139] = hex_ebcdic((devnum >> 4) & 0xF);
    d.inquiry[140] = hex_ebcdic(devnum & 0xF);
}

// An empty image name keeps the blocks in zeroed memory; otherwise they live in the named file. A
// failure to open or size the file is not reported here but shows up as failed reads and writes.
BlockDevice::BlockDevice(DeviceData data, std::shared_ptr<ArrayModel> array, uint64_t blocks,
                         const std::string &image)
    : unit_(std::move(data), std::move(array)), blocks_(blocks), image_(image)
{
    if (image_.empty()) {
        mem_.assign(static_cast<size_t>(blocks_ * kBlock), 0);
    } else {
        fd_ = ::open(image_.c_str(), O_RDWR | O_CREAT, 0600);
        // Sizes the file to exactly blocks_ blocks: a shorter file grows with zeros, a longer one
        // is cut, and contents within the size survive.
        if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(blocks_ * kBlock)) != 0) {
            ::close(fd_);
            // Keeps the destructor from closing the descriptor again and makes read() and write()
            // fail.
            fd_ = -1;
        }
    }
}

BlockDevice::~BlockDevice()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The caller's buffer must hold count * 512 bytes. The lock covers one whole transfer, so a reader
// does not see half of a write made through this object.
bool BlockDevice::read(uint64_t lba, uint64_t count, uint8_t *out) const
{
    // Written without lba + count, which could wrap. With 100 blocks, lba 98 and count 3 fails
    // because 3 > 2; lba 100 with count 0 passes.
    if (lba > blocks_ || count > blocks_ - lba)
        return false;
    std::lock_guard<std::mutex> g(mu_);
    const size_t n = static_cast<size_t>(count * kBlock);
    if (fd_ < 0) {
        // A named image without a descriptor has no memory behind it, as mem_ is filled only when
        // the name is empty.
        if (!image_.empty())
            return false;
        std::memcpy(out, mem_.data() + lba * kBlock, n);
        return true;
    }
    // A short transfer counts as failure, just like an error return.
    return ::pread(fd_, out, n, static_cast<off_t>(lba * kBlock)) == static_cast<ssize_t>(n);
}

bool BlockDevice::write(uint64_t lba, uint64_t count, const uint8_t *in)
{
    if (lba > blocks_ || count > blocks_ - lba)
        return false;
    std::lock_guard<std::mutex> g(mu_);
    const size_t n = static_cast<size_t>(count * kBlock);
    if (fd_ < 0) {
        if (!image_.empty())
            return false;
        std::memcpy(mem_.data() + lba * kBlock, in, n);
        return true;
    }
    return ::pwrite(fd_, in, n, static_cast<off_t>(lba * kBlock)) == static_cast<ssize_t>(n);
}

std::vector<BlockDevice::Hint> BlockDevice::hints() const
{
    std::lock_guard<std::mutex> g(mu_);
    return hints_;
}

int BlockDevice::plat_fn(void *ctx, struct plat_uscsi_cmd *cmd)
{
    return static_cast<BlockDevice *>(ctx)->execute(cmd);
}

// Reads and writes are handled here and never reach unit_, so faults queued there do not affect
// them. Returns 0 when a status was delivered, CHECK CONDITION included, and -1 when the unit gave
// no answer.
int BlockDevice::execute(struct plat_uscsi_cmd *cmd)
{
    const uint8_t op = cmd->cdb[0];
    if (!is_rw(op)) {
        const Outcome o = unit_.execute(cmd);
        if (o == Outcome::Delivered)
            return 0;
        // Replaces the err that the unit set: whatever is not a timeout ends as EIO.
        cmd->err = o == Outcome::TimedOut ? ETIMEDOUT : EIO;
        return -1;
    }
    Hint h;
    h.opcode = op;
    h.byte1 = cmd->cdb[1];
    h.cdb.assign(cmd->cdb, cmd->cdb + cmd->cdblen);
    // The 10-byte forms hold a 32-bit LBA at byte 2 and a 16-bit count at byte 7; the 16-byte
    // forms hold a 64-bit LBA at byte 2 and a 32-bit count at byte 10.
    if (op == 0x28 || op == 0x2A) {
        h.lba = get_be32(&cmd->cdb[2]);
        h.count = get_be16(&cmd->cdb[7]);
        h.control = cmd->cdb[9];
    } else {
        h.lba = get_be64(&cmd->cdb[2]);
        h.count = get_be32(&cmd->cdb[10]);
        h.control = cmd->cdb[15];
    }
    {
        std::lock_guard<std::mutex> g(mu_);
        // Logged before the checks, so rejected commands appear in hints() too.
        hints_.push_back(h);
    }
    const bool to_host = op == 0x28 || op == 0x88;
    // Widened first, because 0x800000 blocks * 512 is 2^32 and would wrap to 0 in 32 bits.
    const uint64_t bytes = uint64_t{h.count} * kBlock;
    bool ok = cmd->bufaddr != nullptr || bytes == 0;
    // A larger buffer is accepted and the excess reported as resid: 3 blocks into 4096 bytes leave
    // 2560.
    ok = ok && bytes <= cmd->buflen;
    if (ok && bytes > 0)
        ok = to_host ? read(h.lba, h.count, static_cast<uint8_t *>(cmd->bufaddr))
                     : write(h.lba, h.count, static_cast<const uint8_t *>(cmd->bufaddr));
    cmd->err = 0;
    if (ok) {
        cmd->status = kGood;
        cmd->resid = cmd->buflen - static_cast<size_t>(bytes);
        return 0;
    }
    cmd->status = kCheck;
    cmd->resid = cmd->buflen;
    uint8_t sense[SENSE_FIXED_LEN];
    // Each failure above, be it range, buffer or file I/O, gives the same sense: ILLEGAL REQUEST,
    // logical block address out of range.
    make_fixed_sense(Sense{0x05, 0x21, 0x00}, sense);
    if (cmd->rqbuf != nullptr && cmd->rqlen > 0) {
        const size_t n = std::min<size_t>(SENSE_FIXED_LEN, cmd->rqlen);
        std::memcpy(cmd->rqbuf, sense, n);
        cmd->rqstatus = kGood;
        cmd->rqresid = static_cast<uint8_t>(cmd->rqlen - n);
    }
    return 0;
}

CopyEngine::CopyEngine(std::shared_ptr<BlockDevice> source, bool large_track)
    : source_(std::move(source)), large_track_(large_track)
{
}

// Adding a devnum again replaces its earlier unit.
void CopyEngine::add_target(uint16_t devnum, std::shared_ptr<BlockDevice> unit)
{
    std::lock_guard<std::mutex> g(mu_);
    targets_[devnum] = std::move(unit);
}

// Replaces what is left of an earlier script. Each status answers one later copy().
void CopyEngine::script(std::vector<uint8_t> statuses)
{
    std::lock_guard<std::mutex> g(mu_);
    script_.assign(statuses.begin(), statuses.end());
}

std::vector<CopyEngine::Copy> CopyEngine::copies() const
{
    std::lock_guard<std::mutex> g(mu_);
    return copies_;
}

// Carries out one copy within the call, from source_ to the unit registered under the target
// number in the request, and logs it in copies_ only if both transfers succeed.
F6Reply CopyEngine::copy(const F6Request &rq)
{
    F6Reply rp;
    std::lock_guard<std::mutex> g(mu_);
    // A scripted status answers before the request is even parsed: no data moves and no copy is
    // logged, whatever the status is.
    if (!script_.empty()) {
        rp.status = script_.front();
        script_.pop_front();
        return rp;
    }
    if (rq.body.size() < 16) {
        rp.status = 0x01;
        return rp;
    }
    const uint64_t per_track = large_track_ ? 128 : 64;
    // Turns a 4-byte address (16-bit cylinder, sector, head) into a block number. Cylinder 1, head
    // 2, sector 3 with 64 blocks per track gives (1 * 15 + 2) * 64 + 3 = 1091.
    auto lba = [&](size_t at) {
        const uint8_t *b = rq.body.data() + at;
        return (uint64_t{get_be16(b)} * kHeads + b[3]) * per_track + b[2];
    };
    Copy c;
    c.target = get_be16(rq.body.data());
    c.src_first = lba(2);
    c.src_last = lba(6);
    c.dst_first = lba(10);
    auto t = targets_.find(c.target);
    if (t == targets_.end()) {
        rp.status = 0x08;
        return rp;
    }
    // Both ends are inclusive, so equal ends mean one block. A reversed range must stop here or
    // the unsigned n below would wrap.
    if (c.src_last < c.src_first) {
        rp.status = 0x01;
        return rp;
    }
    const uint64_t n = c.src_last - c.src_first + 1;
    std::vector<uint8_t> buf(static_cast<size_t>(n * kBlock));
    // The whole range is buffered before the write, so overlapping ranges on one unit copy
    // correctly. read() has released its lock by the time write() takes one, so source and target
    // may be the same unit.
    if (!source_->read(c.src_first, n, buf.data()) || !t->second->write(c.dst_first, n, buf.data())) {
        rp.status = 0x01;
        return rp;
    }
    copies_.push_back(c);
    return rp;
}

void CacheRecorder::script(uint16_t code, std::vector<uint8_t> statuses)
{
    std::lock_guard<std::mutex> g(mu_);
    script_[code].assign(statuses.begin(), statuses.end());
}

// Logs the request first, so requests answered with a scripted failure are in commands() as well.
// With no status queued for the code, the reply keeps its default status.
F6Reply CacheRecorder::command(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    Command c;
    c.code = rq.syscall_id;
    c.block = rq.body;
    c.access_id = rq.access_id;
    c.access_tag = rq.access_tag;
    log_.push_back(c);
    F6Reply rp;
    auto &q = script_[rq.syscall_id];
    if (!q.empty()) {
        rp.status = q.front();
        q.pop_front();
    }
    return rp;
}

std::vector<CacheRecorder::Command> CacheRecorder::commands() const
{
    std::lock_guard<std::mutex> g(mu_);
    return log_;
}

std::shared_ptr<CacheRecorder> load_cache_recorder(SimArray &a, std::array<uint32_t, 3> pinning)
{
    auto r = std::make_shared<CacheRecorder>();
    // Each handler holds its own shared_ptr, so the recorder lives as long as the array keeps the
    // handlers.
    for (uint16_t code : {uint16_t{0x8122}, uint16_t{0x8121}, uint16_t{0x811A}})
        a.on(code, -1, [r](const F6Request &rq) { return r->command(rq); });
    RecordTable t;
    t.bytes_per_record = 12;
    RecordTable::Record rec;
    rec.data.assign(12, 0);
    // The record is three big-endian 32-bit words at offsets 0, 4 and 8.
    for (size_t i = 0; i < 3; ++i)
        put_be32(&rec.data[4 * i], pinning[i]);
    t.records.push_back(rec);
    a.add_table(0x0132, -1, t);
    return r;
}

// The handler and the caller share one engine, so targets and scripts added through the returned
// pointer take effect on later requests.
std::shared_ptr<CopyEngine> load_copy_engine(SimArray &a, std::shared_ptr<BlockDevice> source, bool large_track)
{
    auto e = std::make_shared<CopyEngine>(std::move(source), large_track);
    a.on(0x8120, -1, [e](const F6Request &rq) { return e->copy(rq); });
    return e;
}

} // namespace simcore
