// sim_array_fmt4.cpp - the older format-4 gatekeeper exchange of the
// simulated array, with the faults the host side must survive.

#include "simcore/sim_array_fmt4.h"

#include <algorithm>
#include <cstring>

#include "plat/plat_clock.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_scsi.h"

namespace simcore {
namespace {

// Answers format-4 requests in two steps: write_buffer decodes the request, builds the finished
// reply and parks it under the chain number, and read_buffer with that chain takes it out, cuts it
// to the allocation length and copies it. Reply data comes from a registered handler, else from
// the wrapped SimArray, else the status is 0x81. Buffers in another format go to the wrapped
// array, or are refused in format-4-only mode. mu_ guards the shared state and is released before
// the wrapped array's buffer calls, but handlers run with it held and must not call back in.
bool is_format4(const uint8_t *d, size_t len)
{
    return d != nullptr && len >= 24 && d[8] == 0x17 && d[9] == 0xCE && d[10] == 0x03 && d[11] == 0x04;
}

ArrayReply illegal()
{
    ArrayReply a;
    a.status = ST_CHECK_CONDITION;
    a.sense = {0x05, 0x24, 0x00};
    return a;
}

} // namespace

// model_ is cast from f6_, not from the moved-from parameter, so the class must declare f6_ before
// model_. The cast gives null when the array is not a SimArray.
Fmt4Array::Fmt4Array(uint8_t family, std::shared_ptr<ArrayModel> f6)
    : f6_(std::move(f6)), model_(std::dynamic_pointer_cast<SimArray>(f6_)),
      format4_only_(family <= 0x66)
{
}

void Fmt4Array::set_format4_only(bool only)
{
    std::lock_guard<std::mutex> g(mu_);
    format4_only_ = only;
}

// Takes mu_ itself, so a caller that holds it must unlock first, as read_buffer does.
bool Fmt4Array::passes_on() const
{
    std::lock_guard<std::mutex> g(mu_);
    return !format4_only_ && f6_ != nullptr;
}

void Fmt4Array::on(uint16_t syscall_id, Handler h)
{
    std::lock_guard<std::mutex> g(mu_);
    handlers_[syscall_id] = std::move(h);
}

void Fmt4Array::inject(const F4Injection &i)
{
    std::lock_guard<std::mutex> g(mu_);
    injections_.push_back(i);
}

// The caller holds mu_. The oldest live entry of the kind wins; a positive count is used up and
// its entry erased at zero, while a negative count fires without end.
bool Fmt4Array::take(F4Inject k, F4Injection *out)
{
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (it->kind != k || it->count == 0)
            continue;
        *out = *it;
        if (it->count > 0 && --it->count == 0)
            injections_.erase(it);
        return true;
    }
    return false;
}

std::vector<F4Request> Fmt4Array::requests() const
{
    std::lock_guard<std::mutex> g(mu_);
    return log_;
}
size_t Fmt4Array::writes() const
{
    std::lock_guard<std::mutex> g(mu_);
    return writes_;
}
size_t Fmt4Array::f6_writes() const
{
    std::lock_guard<std::mutex> g(mu_);
    return f6_writes_;
}
size_t Fmt4Array::refused() const
{
    std::lock_guard<std::mutex> g(mu_);
    return refused_;
}

std::vector<uint8_t> Fmt4Array::encode(const F4Request &rq, const F4Reply &rp)
{
    const size_t n = rp.data.size();
    // Room for the 16-byte head, the data, the padding or sum bytes, and four spare bytes; with n
    // = 2 the data lie at 18 and 19 and the sum at 21.
    std::vector<uint8_t> b(16 + n + 4 + 4, 0);
    b[3] = 0x04;
    put_be16(&b[4], rq.chain);
    // Counts what follows offset 8: the other 8 head bytes, the data and the 4-byte sum word.
    put_be16(&b[6], static_cast<uint16_t>(n + 12));
    b[8] = 0x17;
    b[9] = rp.status;
    put_be16(&b[10], rq.syscall_id);
    b[12] = rp.format;
    put_be16(&b[14], static_cast<uint16_t>(n));
    // Up to three bytes sit right-aligned in one 4-byte word; the sum is
    // taken over the n bytes from offset 16 all the same, as the host reads it.
    const size_t at = n <= 3 ? 16 + (4 - n) : 16;
    if (n != 0)
        std::memcpy(&b[at], rp.data.data(), n);
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = static_cast<uint8_t>(sum + b[16 + i]);
    b[16 + n + 3] = sum;
    return b;
}

std::vector<uint8_t> Fmt4Array::fit(const std::vector<uint8_t> &b, size_t alloc, uint32_t stride)
{
    constexpr size_t kFrame = 20; // the head and the word that ends in the sum
    if (b.size() < 16 || alloc < kFrame)
        return b;
    // Taken from the reply's own length field, so an injected false length steers the test below;
    // one that points past the buffer leaves the reply uncut.
    const size_t n = get_be16(&b[14]);
    const size_t at = n <= 3 ? 16 + (4 - n) : 16; // short data sit right-aligned in one word
    if (16 + n + 4 <= alloc || at + n > b.size())
        return b;
    // Cuts to whole records: 100 bytes of data, an allocation of 84 and a stride of 24 keep 64,
    // then 48.
    size_t keep = std::min(n, alloc - kFrame);
    if (stride != 0 && stride <= keep)
        keep -= keep % stride;
    F4Request rq;
    rq.chain = get_be16(&b[4]);
    rq.syscall_id = get_be16(&b[10]);
    F4Reply rp;
    // A good status turns into 0x84 to show that data were cut; an earlier error status stays.
    // Encoding again renews the length fields and the sum.
    rp.status = b[9] == 0 ? 0x84 : b[9];
    rp.format = b[12];
    rp.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + keep));
    std::vector<uint8_t> out = encode(rq, rp);
    out[0] = b[0];
    return out;
}

ArrayReply Fmt4Array::write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len)
{
    if (!is_format4(data, len)) {
        if (passes_on()) {
            {
                std::lock_guard<std::mutex> g(mu_);
                ++f6_writes_;
            }
            return f6_->write_buffer(cdb, cdblen, data, len);
        }
        std::lock_guard<std::mutex> g(mu_);
        ++refused_;
        return illegal();
    }
    std::lock_guard<std::mutex> g(mu_);
    ++writes_;
    if (cdblen < 10 || cdb[0] != 0x3B || cdb[1] != 0x01 || cdb[2] != 0x5D || cdb[3] != 0x04)
        return illegal();
    ArrayReply a;
    F4Injection inj;
    const int64_t now = static_cast<int64_t>(plat_time());
    // An expired window closes before a new conflict is looked for. A value of 5 taken at time 100
    // refuses writes from 100 to 104 and lets one at 105 through.
    if (conflict_until_ >= 0 && now >= conflict_until_)
        conflict_until_ = -1;
    if (conflict_until_ < 0 && take(F4Inject::ReservationConflict, &inj))
        conflict_until_ = now + inj.value;
    if (conflict_until_ >= 0) {
        a.status = ST_RESERVATION_CONFLICT;
        return a;
    }
    // Comes before the log and the parked reply, so a failed write leaves no trace in either.
    if (take(F4Inject::WriteFail, &inj)) {
        a.status = ST_CHECK_CONDITION;
        a.sense = {0x0B, 0x47, 0x00};
        return a;
    }
    F4Request rq;
    rq.raw.assign(data, data + len);
    rq.chain = get_be16(data + 4);
    rq.length_field = get_be16(data + 6);
    rq.syscall_id = get_be16(data + 12);
    rq.byte6 = data[14];
    rq.byte7 = data[15];
    rq.flags = data[16];
    rq.parm = data[17];
    rq.start = get_be16(data + 18);
    rq.count = get_be16(data + 20);
    rq.length = get_be16(data + 22);
    log_.push_back(rq);

    F4Reply rp;
    // A busy reply bypasses the handler and leaves Overrun and BadFormat injections queued for a
    // later request.
    if (take(F4Inject::Busy, &inj)) {
        rp.status = 0x95;
    } else {
        auto h = handlers_.find(rq.syscall_id);
        if (h != handlers_.end())
            rp = h->second(rq);
        else if (model_)
            rp = model_->respond_format4(data, len);
        else
            rp.status = 0x81;
        if (take(F4Inject::Overrun, &inj))
            rp.status = 0x84;
        if (take(F4Inject::BadFormat, &inj))
            rp.format = static_cast<uint8_t>(inj.value);
    }
    std::vector<uint8_t> b = encode(rq, rp);
    // The true data size, kept because the faults below may overwrite the length fields while
    // BadSum must still find the sum byte.
    const size_t n = rp.data.size();
    if (take(F4Inject::TooLongForOs, &inj)) {
        b[0] = 0x85;
        put_be16(&b[14], static_cast<uint16_t>(inj.value));
    }
    if (take(F4Inject::StatedLength, &inj)) {
        put_be16(&b[6], static_cast<uint16_t>(inj.value + 12));
        put_be16(&b[14], static_cast<uint16_t>(inj.value));
    }
    if (take(F4Inject::BadSum, &inj))
        b[16 + n + 3] = static_cast<uint8_t>(b[16 + n + 3] + 1);
    // Alters just the bytes sent; the reply is still parked under the chain the host asked with.
    if (take(F4Inject::BadChain, &inj))
        put_be16(&b[4], static_cast<uint16_t>(rq.chain + 1));
    const bool fail_read = take(F4Inject::ReadFail, &inj);
    pending_[rq.chain] = {std::move(b), fail_read, rp.stride};
    return a;
}

ArrayReply Fmt4Array::read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len)
{
    std::unique_lock<std::mutex> g(mu_);
    const uint16_t chain = cdblen >= 6 ? get_be16(cdb + 4) : 0;
    auto it = pending_.find(chain);
    if (cdblen < 10 || cdb[2] != 0x1C || it == pending_.end()) {
        // passes_on locks mu_ again, and std::mutex is not recursive.
        g.unlock();
        if (passes_on())
            return f6_->read_buffer(cdb, cdblen, data, len);
        return illegal();
    }
    auto reply = std::move(it->second);
    // Removed before the fault test, so a failed read uses up the reply too.
    pending_.erase(it);
    const uint32_t alloc = get_be24(cdb + 6);
    // Searched from the newest entry, because a chain number can recur in the log.
    for (auto r = log_.rbegin(); r != log_.rend(); ++r)
        if (r->chain == chain) {
            r->read_alloc = alloc;
            break;
        }
    ArrayReply a;
    if (reply.fail_read) {
        a.status = ST_CHECK_CONDITION;
        a.sense = {0x0B, 0x47, 0x00};
        return a;
    }
    const std::vector<uint8_t> b = fit(reply.reply, alloc, reply.stride);
    const size_t n = std::min({b.size(), len, static_cast<size_t>(alloc)});
    if (data != nullptr && n > 0)
        std::memcpy(data, b.data(), n);
    a.count = n;
    return a;
}

} // namespace simcore
