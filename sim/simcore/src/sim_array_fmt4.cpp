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

bool is_format4(const uint8_t *d, size_t len)
{
    return d != nullptr && len >= 24 && d[8] == 0x17 && d[9] == 0xCE && d[10] == 0x03 && d[11] == 0x04;
}

// The format-6 request (from its header on, as SimArray::respond takes
// it) that asks the same as format-4 request rq: the command, its
// sub-order (request byte 14), start entry and entry count, the
// parameter words the library fills from the same request fields, and
// the extra-parameter block as the body.
std::vector<uint8_t> as_format6(const F4Request &rq)
{
    constexpr size_t kHead = 104, kXport = 8, kF4Head = 24;
    const std::vector<uint8_t> &w = rq.raw;
    const bool remote = (rq.flags & 0x04) != 0;
    const bool extra = (rq.flags & 0x08) != 0;
    // The extra parameters close the request; an auxiliary block ahead of
    // them is not the array model's concern.
    size_t body_at = w.size(), body_len = 0;
    if (extra && rq.length <= w.size() - kF4Head) {
        body_len = rq.length;
        body_at = w.size() - body_len;
    }
    std::vector<uint8_t> q(kHead + body_len, 0);
    q[0] = 0x17;
    q[1] = 0xCE;
    q[2] = 0x03;
    q[3] = 0x06;
    put_be16(&q[4], rq.syscall_id);
    put_be16(&q[6], static_cast<uint16_t>(q.size() - kXport));
    q[16] = rq.byte6;
    if (remote) {
        q[57] = 1;      // one hop: the link group
        q[64] = rq.parm;
    }
    put_be32(&q[72], rq.start);
    put_be32(&q[76], rq.count);
    put_be32(&q[80], remote ? 0 : rq.parm);
    put_be32(&q[84], extra ? 0 : rq.length);
    put_be32(&q[88], rq.byte6);
    put_be32(&q[92], rq.byte7);
    if (body_len != 0)
        std::memcpy(&q[kHead], &w[body_at], body_len);
    put_be32(&q[8], f6_crc(0, &q[12], q.size() - 12));
    return q;
}

// The format-4 answer carrying a format-6 reply (from its header on): the
// status byte, the records or payload behind the reply's own headers, and
// the format byte unless it is the format-6 one.
F4Reply from_format6(const std::vector<uint8_t> &r)
{
    F4Reply rp;
    if (r.size() < 24) {
        rp.status = 0x81;
        return rp;
    }
    rp.status = r[1];
    if (r[3] != 0x06)
        rp.format = r[3];
    const size_t end = std::min(r.size(), size_t{8} + get_be16(&r[6]));
    const uint32_t flags = get_be32(&r[20]);
    const size_t rec = 24 + ((flags & 0x2) ? 16 : 0);
    const size_t at = rec + ((flags & 0x1) ? 16 : 0);
    if (at < end)
        rp.data.assign(r.begin() + static_cast<std::ptrdiff_t>(at), r.begin() + static_cast<std::ptrdiff_t>(end));
    // The host reads 32804 bytes: the head, the data and the sum word. A
    // longer answer goes as the whole records that fit, reported as overrun.
    constexpr size_t kDataMax = 32804 - 20;
    if (rp.data.size() > kDataMax) {
        size_t keep = kDataMax;
        const uint32_t bpr = (flags & 0x1) && !(flags & 0x8) && rec + 8 <= r.size() ? get_be32(&r[rec + 4]) : 0;
        if (bpr != 0 && bpr <= kDataMax)
            keep -= keep % bpr;
        rp.data.resize(keep);
        if (rp.status == 0)
            rp.status = 0x84;
    }
    return rp;
}

ArrayReply illegal()
{
    ArrayReply a;
    a.status = ST_CHECK_CONDITION;
    a.sense = {0x05, 0x24, 0x00};
    return a;
}

} // namespace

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
    std::vector<uint8_t> b(16 + n + 4 + 4, 0);
    b[3] = 0x04;
    put_be16(&b[4], rq.chain);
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
    if (conflict_until_ >= 0 && now >= conflict_until_)
        conflict_until_ = -1;
    if (conflict_until_ < 0 && take(F4Inject::ReservationConflict, &inj))
        conflict_until_ = now + inj.value;
    if (conflict_until_ >= 0) {
        a.status = ST_RESERVATION_CONFLICT;
        return a;
    }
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
    if (take(F4Inject::Busy, &inj)) {
        rp.status = 0x95;
    } else {
        auto h = handlers_.find(rq.syscall_id);
        if (h != handlers_.end())
            rp = h->second(rq);
        else if (model_) {
            const std::vector<uint8_t> q = as_format6(rq);
            rp = from_format6(model_->respond(q.data(), q.size()));
        } else
            rp.status = 0x81;
        if (take(F4Inject::Overrun, &inj))
            rp.status = 0x84;
        if (take(F4Inject::BadFormat, &inj))
            rp.format = static_cast<uint8_t>(inj.value);
    }
    std::vector<uint8_t> b = encode(rq, rp);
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
    if (take(F4Inject::BadChain, &inj))
        put_be16(&b[4], static_cast<uint16_t>(rq.chain + 1));
    const bool fail_read = take(F4Inject::ReadFail, &inj);
    pending_[rq.chain] = {std::move(b), fail_read};
    return a;
}

ArrayReply Fmt4Array::read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len)
{
    std::unique_lock<std::mutex> g(mu_);
    const uint16_t chain = cdblen >= 6 ? get_be16(cdb + 4) : 0;
    auto it = pending_.find(chain);
    if (cdblen < 10 || cdb[2] != 0x1C || it == pending_.end()) {
        g.unlock();
        if (passes_on())
            return f6_->read_buffer(cdb, cdblen, data, len);
        return illegal();
    }
    auto reply = std::move(it->second);
    pending_.erase(it);
    const uint32_t alloc = get_be24(cdb + 6);
    for (auto r = log_.rbegin(); r != log_.rend(); ++r)
        if (r->chain == chain) {
            r->read_alloc = alloc;
            break;
        }
    ArrayReply a;
    if (reply.second) {
        a.status = ST_CHECK_CONDITION;
        a.sense = {0x0B, 0x47, 0x00};
        return a;
    }
    const size_t n = std::min({reply.first.size(), len, static_cast<size_t>(alloc)});
    if (data != nullptr && n > 0)
        std::memcpy(data, reply.first.data(), n);
    a.count = n;
    return a;
}

} // namespace simcore
