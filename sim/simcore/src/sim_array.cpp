// sim_array.cpp - the high-end array's side of the format-6 exchange.
#include "simcore/sim_array.h"

#include <string.h>

#include <algorithm>

#include "simcore/sim_array_fmt4.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint8_t ST_GOOD = 0x00;
constexpr uint8_t ST_CHECK = 0x02;
constexpr size_t XPORT = 8;
constexpr size_t BODY = 112;
constexpr size_t DATA_AREA = 65024;
constexpr size_t F4_HEAD = 24;        /* format-4 request header */
constexpr size_t F4_FRAME = 20;       /* reply header and the word that ends in the sum */
constexpr size_t F4_ALLOC = 32804;    /* the format-4 READ BUFFER's allocation */
constexpr size_t F4_MAX_DATA = 0xFFFF - 12; /* the transport length (n + 12) has 16 bits */

struct Table256 {
    uint32_t t[256];
    Table256()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
    }
};

bool is_answer(InjectKind k)
{
    switch (k) {
    case InjectKind::Status:
    case InjectKind::Busy:
    case InjectKind::Poll:
    case InjectKind::Overrun:
    case InjectKind::Timeout:
    case InjectKind::Ndu:
    case InjectKind::Blocked:
    case InjectKind::Detail:
    case InjectKind::SubFormat:
        return true;
    default:
        return false;
    }
}

bool is_corruption(InjectKind k)
{
    switch (k) {
    case InjectKind::BadCrc:
    case InjectKind::BadEcho:
    case InjectKind::WrongSubCommand:
    case InjectKind::WrongFormat:
    case InjectKind::BadParamHeader:
    case InjectKind::LengthOverflow:
        return true;
    default:
        return false;
    }
}

// The format-6 request from its header on (n bytes: header and body).
void parse_f6(const uint8_t *h, size_t n, F6Request &rq)
{
    if (n < BODY - XPORT || h[0] != 0x17 || h[1] != 0xCE || h[2] != 0x03 || h[3] != 0x06)
        return;
    rq.syscall_id = get_be16(h + 4);
    rq.length = get_be16(h + 6);
    if (rq.length != n - XPORT)
        return;
    rq.crc = get_be32(h + 8);
    rq.sub_command = h[16];
    rq.sub_format = h[17];
    rq.dir_addressing = h[18];
    rq.dir_num = h[19];
    rq.flags = get_be32(h + 20);
    rq.qc_bits = get_be32(h + 24);
    rq.qc_value = get_be32(h + 28);
    memcpy(rq.access_id.data(), h + 40, 12);
    rq.access_tag = get_be32(h + 52);
    rq.hop_count = h[57];
    rq.going = get_be16(h + 60);
    rq.coming = get_be16(h + 62);
    memcpy(rq.hops.data(), h + 64, 8);
    rq.start_entry = get_be32(h + 72);
    rq.entry_count = get_be32(h + 76);
    for (int i = 0; i < 6; ++i)
        rq.parm[i] = get_be32(h + 80 + 4 * i);
    rq.body.assign(h + (BODY - XPORT), h + n);
    rq.well_formed = true;
    rq.crc_ok = f6_crc(0, h + 12, rq.length - 4u) == rq.crc;
}

F6Request parse(const uint8_t *cdb, const uint8_t *d, size_t len)
{
    F6Request rq;
    rq.chain = get_be16(cdb + 4);
    rq.write_len = get_be24(cdb + 6);
    rq.raw.assign(d, d + len);
    if (len < BODY || len != rq.write_len || memcmp(d, "QRV", 3) != 0 || d[3] != 0x04 ||
        get_be16(d + 4) != rq.chain || get_be16(d + 6) != len - XPORT)
        return rq;
    parse_f6(d + XPORT, len - XPORT, rq);
    return rq;
}

bool is_format4(const uint8_t *d, size_t len)
{
    return d != nullptr && len >= F4_HEAD && d[8] == 0x17 && d[9] == 0xCE && d[10] == 0x03 && d[11] == 0x04;
}

// The format-4 request in the fields of the format-6 request the library
// fills from the same request members: the sub-order from byte 14 (where
// the classic families carry it), start entry and entry count (16 bits
// each), byte 17 as the first parameter word unless it names the link
// group of a forwarded command (then the one hop), the length slot as the
// second unless it counts extra parameters, bytes 14 and 15 as the third
// and fourth, and the extra parameters (the block's last E bytes, behind
// any auxiliary block) as the body.
F6Request parse_f4(uint16_t chain, uint32_t write_len, const uint8_t *d, size_t len)
{
    F6Request rq;
    rq.format4 = true;
    rq.chain = chain;
    rq.write_len = write_len;
    rq.raw.assign(d, d + len);
    if (len < F4_HEAD || len != rq.write_len || memcmp(d, "QRV", 3) != 0 || d[3] != 0x04 ||
        get_be16(d + 4) != rq.chain || get_be16(d + 6) != ((len - XPORT) & 0xFFFF))
        return rq;
    rq.syscall_id = get_be16(d + 12);
    const uint8_t flags = d[16];
    const bool remote = (flags & 0x04) != 0, extra_f = (flags & 0x08) != 0;
    const uint16_t slot = get_be16(d + 22);
    rq.sub_command = d[14];
    if (remote) {
        rq.hop_count = 1;
        rq.hops[0] = d[17];
    } else {
        rq.parm[0] = d[17];
    }
    rq.parm[1] = extra_f ? 0 : slot;
    rq.parm[2] = d[14];
    rq.parm[3] = d[15];
    rq.start_entry = get_be16(d + 18);
    rq.entry_count = get_be16(d + 20);
    const size_t extra = extra_f ? slot : 0;
    if (F4_HEAD + extra > len || (!(flags & 0x80) && F4_HEAD + extra != len))
        return rq;
    rq.body.assign(d + len - extra, d + len);
    rq.well_formed = true;
    rq.crc_ok = true;
    return rq;
}

} // namespace

uint32_t f6_crc(uint32_t seed, const uint8_t *p, size_t n)
{
    static const Table256 table;
    uint32_t c = seed;
    for (size_t i = 0; i < n; ++i)
        c = (c >> 8) ^ table.t[(c ^ p[i]) & 0xFFu];
    return c;
}

SimArray::SimArray() = default;

void SimArray::on(uint16_t id, int sub, Handler h)
{
    std::lock_guard<std::mutex> g(mu_);
    handlers_[{id, sub}] = std::move(h);
}

void SimArray::add_table(uint16_t id, int sub, RecordTable t)
{
    std::lock_guard<std::mutex> g(mu_);
    tables_[{id, sub}] = std::move(t);
}

void SimArray::inject(const Injection &i)
{
    std::lock_guard<std::mutex> g(mu_);
    injections_.push_back(i);
}

void SimArray::clear_injections()
{
    std::lock_guard<std::mutex> g(mu_);
    injections_.clear();
}

std::vector<F6Request> SimArray::requests() const
{
    std::lock_guard<std::mutex> g(mu_);
    return log_;
}

size_t SimArray::write_count() const
{
    std::lock_guard<std::mutex> g(mu_);
    return writes_;
}

size_t SimArray::read_count() const
{
    std::lock_guard<std::mutex> g(mu_);
    return reads_;
}

void SimArray::clear_log()
{
    std::lock_guard<std::mutex> g(mu_);
    log_.clear();
    writes_ = reads_ = 0;
}

void SimArray::set_unknown_status(uint8_t s)
{
    std::lock_guard<std::mutex> g(mu_);
    unknown_status_ = s;
}

bool SimArray::take_injection(InjectKind k, const F6Request &rq, Injection *out)
{
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (it->kind != k || (it->syscall_id >= 0 && it->syscall_id != rq.syscall_id))
            continue;
        *out = *it;
        if (it->count > 0 && --it->count == 0)
            injections_.erase(it);
        return true;
    }
    return false;
}

std::vector<Injection> SimArray::take_all(const F6Request &rq)
{
    std::vector<Injection> out;
    bool answer_taken = false;
    std::vector<InjectKind> taken;
    for (auto it = injections_.begin(); it != injections_.end();) {
        const bool match = it->syscall_id < 0 || it->syscall_id == rq.syscall_id;
        bool take = false;
        if (match && is_answer(it->kind) && !answer_taken) {
            take = true;
            answer_taken = true;
        } else if (match && (is_corruption(it->kind) || it->kind == InjectKind::ReadFail) &&
                   std::find(taken.begin(), taken.end(), it->kind) == taken.end()) {
            take = true;
        }
        if (take) {
            out.push_back(*it);
            taken.push_back(it->kind);
            if (it->count > 0 && --it->count == 0) {
                it = injections_.erase(it);
                continue;
            }
        }
        ++it;
    }
    return out;
}

void SimArray::set_inline_responder(std::shared_ptr<BufferResponder> r)
{
    std::lock_guard<std::mutex> g(mu_);
    inline_ = std::move(r);
}

void SimArray::take_format4(bool on)
{
    std::lock_guard<std::mutex> g(mu_);
    format4_ = on;
}

void SimArray::set_task_lookup(TaskLookup f)
{
    std::lock_guard<std::mutex> g(mu_);
    tasks_ = std::move(f);
}

bool SimArray::task_state(uint16_t tag, TaskState *state) const
{
    return tasks_ && tasks_(tag, state);
}

ArrayReply SimArray::write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len)
{
    std::shared_ptr<BufferResponder> other;
    {
        std::lock_guard<std::mutex> g(mu_);
        other = inline_;
    }
    if (other && data != nullptr && len > 10 && data[10] == 0x07)
        return other->write(cdb, cdblen, data, len);
    std::lock_guard<std::mutex> g(mu_);
    ArrayReply a;
    ++writes_;
    if (cdblen < 10 || cdb[1] != 0x01 || cdb[2] != 0x5D || cdb[3] != 0x04 || data == nullptr) {
        a.status = ST_CHECK;
        a.sense = {0x05, 0x24, 0x00};
        return a;
    }
    const bool f4 = format4_ && is_format4(data, len);
    F6Request rq = f4 ? parse_f4(get_be16(cdb + 4), get_be24(cdb + 6), data, len) : parse(cdb, data, len);
    Injection wf;
    if (take_injection(InjectKind::WriteFail, rq, &wf)) {
        a.status = ST_CHECK;
        a.sense = wf.sense;
        return a;
    }
    Pending pend;
    pend.format4 = f4;
    pend.reply = respond_locked(rq, &pend);
    pending_[rq.chain] = std::move(pend);
    return a;
}

std::vector<uint8_t> SimArray::respond_locked(const F6Request &rq, Pending *pend)
{
    log_.push_back(rq);
    if (!rq.well_formed || !rq.crc_ok) {
        // A request the array cannot read is answered with the refused-header pattern.
        std::vector<uint8_t> refused(32, 0);
        refused[0] = 0x01;
        return refused;
    }
    std::vector<Injection> applied = take_all(rq);
    for (const Injection &i : applied)
        if (i.kind == InjectKind::ReadFail && pend != nullptr) {
            pend->fail_read = true;
            pend->sense = i.sense;
        }
    F6Reply rp = answer(rq, applied);
    if (rq.format4) {
        F4Request h;
        h.chain = rq.chain;
        h.syscall_id = rq.syscall_id;
        const F4Reply f = to_format4(rp);
        if (pend != nullptr)
            pend->stride = f.stride;
        // The transport length (n + 12) has 16 bits; the READ BUFFER cuts further.
        return Fmt4Array::fit(Fmt4Array::encode(h, f), F4_FRAME + F4_MAX_DATA, f.stride);
    }
    return encode(rq, rp, applied);
}

// The format-4 answer of a format-6 reply: its status, its payload (the
// records, or the older layout's header and records) as the data, and its
// format byte unless it is the format-6 one.
F4Reply SimArray::to_format4(const F6Reply &rp)
{
    F4Reply f;
    f.status = rp.status;
    f.data = rp.payload;
    if (rp.format != 6)
        f.format = rp.format;
    if ((rp.flags & 0x1) && !(rp.flags & 0x8))
        f.stride = rp.bpr;
    return f;
}

F4Reply SimArray::respond_format4(const uint8_t *request, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    const F6Request rq = request != nullptr && len >= XPORT
                             ? parse_f4(get_be16(request + 4), static_cast<uint32_t>(len), request, len)
                             : F6Request{};
    log_.push_back(rq);
    if (!rq.well_formed) {
        F4Reply f;
        f.status = unknown_status_;
        return f;
    }
    std::vector<Injection> applied = take_all(rq);
    return to_format4(answer(rq, applied));
}

std::vector<uint8_t> SimArray::respond(const uint8_t *request, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Request rq;
    if (request != nullptr) {
        rq.raw.assign(request, request + len);
        parse_f6(request, len, rq);
    }
    std::vector<uint8_t> b = respond_locked(rq, nullptr);
    return std::vector<uint8_t>(b.begin() + XPORT, b.end());
}

ArrayReply SimArray::read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    ArrayReply a;
    ++reads_;
    if (cdblen < 10 || cdb[1] != 0x01 || cdb[2] != 0x1C || cdb[3] != 0x04) {
        a.status = ST_CHECK;
        a.sense = {0x05, 0x24, 0x00};
        return a;
    }
    const uint16_t chain = get_be16(cdb + 4);
    auto it = pending_.find(chain);
    if (it == pending_.end() && inline_) {
        bool answered = false;
        ArrayReply o = inline_->read(cdb, cdblen, data, len, &answered);
        if (answered)
            return o;
    }
    if (it == pending_.end()) {
        a.status = ST_CHECK;
        a.sense = {0x05, 0x24, 0x00};
        return a;
    }
    Pending p = std::move(it->second);
    pending_.erase(it);
    if (!log_.empty() && log_.back().chain == chain)
        log_.back().read_alloc = get_be16(cdb + 7);
    if (p.fail_read) {
        a.status = ST_CHECK;
        a.sense = p.sense;
        return a;
    }
    // Format 4 sends a 24-bit allocation at byte 6, format 6 a 16-bit one at byte 7.
    const size_t asked = p.format4 ? get_be24(cdb + 6) : get_be16(cdb + 7);
    if (p.format4)
        p.reply = Fmt4Array::fit(p.reply, asked, p.stride);
    const size_t alloc = std::min<size_t>(asked, len);
    const size_t n = std::min(alloc, p.reply.size());
    if (n > 0 && data != nullptr)
        memcpy(data, p.reply.data(), n);
    a.status = ST_GOOD;
    a.count = n;
    return a;
}

F6Reply SimArray::answer(const F6Request &rq, std::vector<Injection> &applied)
{
    const Injection *ans = nullptr;
    for (const Injection &i : applied)
        if (is_answer(i.kind))
            ans = &i;
    F6Reply rp;
    if (ans != nullptr) {
        switch (ans->kind) {
        case InjectKind::Status:
            rp.status = static_cast<uint8_t>(ans->value);
            rp.detail = ans->detail;
            return rp;
        case InjectKind::Busy:
            rp.status = 0x95;
            return rp;
        case InjectKind::Ndu:
            rp.status = 0xB0;
            return rp;
        case InjectKind::Blocked:
            rp.status = 0x97;
            return rp;
        case InjectKind::Poll:
            rp.status = 0xA0;
            rp.payload = std::vector<uint8_t>(8, 0);
            put_be32(rp.payload.data(), ans->value);
            put_be32(rp.payload.data() + 4, 0x504F4C4Cu); /* "POLL": the array's poll tag */
            return rp;
        default:
            break;
        }
    }
    TaskState task;
    if (rq.syscall_id == 0x0161 && task_state(static_cast<uint16_t>(rq.start_entry), &task)) {
        // The tag-status record of a background task, by sub-command and sub-format.
        rp.flags = 0x1;
        rp.nrec = 1;
        rp.bpr = 24;
        rp.payload.assign(24, 0);
        put_be16(rp.payload.data(), static_cast<uint16_t>(rq.start_entry));
        if (rq.sub_command == 3) {
            rp.payload[10] = task.status;
            put_be32(rp.payload.data() + 12, task.running ? 1 : 0);
        } else {
            const size_t at = rq.sub_format == 1 ? 18 : 16;
            rp.payload[at] = task.running ? 1 : 0;
            rp.payload[at + 1] = task.status;
        }
        return rp;
    }
    auto h = handlers_.find({rq.syscall_id, rq.sub_command});
    if (h == handlers_.end())
        h = handlers_.find({rq.syscall_id, -1});
    auto t = tables_.find({rq.syscall_id, rq.sub_command});
    if (t == tables_.end())
        t = tables_.find({rq.syscall_id, -1});
    if (h != handlers_.end())
        rp = h->second(rq);
    else if (t != tables_.end())
        rp = serve_table(t->second, rq);
    else
        rp.status = unknown_status_;
    if (ans != nullptr) {
        if (ans->kind == InjectKind::Overrun)
            rp.status = 0x84;
        else if (ans->kind == InjectKind::Timeout)
            rp.status = 0xA7;
        else if (ans->kind == InjectKind::Detail) {
            rp.status = 0;
            rp.detail = ans->detail;
        } else if (ans->kind == InjectKind::SubFormat)
            rp.sub_format = static_cast<int>(ans->value & 0xFF);
    }
    return rp;
}

F6Reply SimArray::serve_table(const RecordTable &t, const F6Request &rq)
{
    // The records this request addresses.
    std::vector<const RecordTable::Record *> list;
    const bool ranged = (rq.flags & 0x20) && !(rq.flags & 0x08) && rq.body.size() >= 256;
    for (const auto &r : t.records) {
        if (ranged) {
            bool in = false;
            for (int s = 0; s < 32 && !in; ++s) {
                const uint32_t start = get_be32(&rq.body[8 * s]);
                const uint32_t count = get_be32(&rq.body[8 * s + 4]);
                in = count != 0 && r.key >= start && r.key - start < count;
            }
            if (!in)
                continue;
        }
        list.push_back(&r);
    }
    const uint32_t total = static_cast<uint32_t>(list.size());
    uint32_t start = std::min(rq.start_entry, total);
    if (t.keyed_start) {
        start = 0;
        while (start < total && list[start]->key < rq.start_entry)
            ++start;
    }
    uint32_t want = total - start;
    if (rq.entry_count != 0 && rq.entry_count < 0xFFFF)
        want = std::min(want, rq.entry_count);

    const size_t alloc = (rq.flags & 0x80) ? 65520 : 33024;
    // Reply = 32 header bytes + record header (+ sub-header words) + records;
    // the older layout carries its 16-byte header in the payload instead.
    const size_t hdr = 16 + (!t.older_format && t.sub_headers ? 16 : 0);
    size_t cap = std::min(alloc - 32 - hdr, DATA_AREA - (t.older_format ? 16 : 0));
    if (rq.format4) // whole records within the format-4 reply's data
        cap = F4_ALLOC - F4_FRAME - (t.older_format ? 16 : 0);
    F6Reply rp;
    rp.sub_format = t.sub_format;
    uint32_t n = 0;
    std::vector<uint8_t> recs;
    for (uint32_t i = 0; i < want; ++i) {
        const auto &d = list[start + i]->data;
        size_t add = t.variable ? 4 + d.size() : t.bytes_per_record;
        if (recs.size() + add > cap || (t.max_per_transfer && n >= t.max_per_transfer))
            break;
        if (t.variable) {
            uint8_t vh[4] = {0, 0, 0, 0};
            put_be16(vh + 2, static_cast<uint16_t>(d.size()));
            recs.insert(recs.end(), vh, vh + 4);
            recs.insert(recs.end(), d.begin(), d.end());
        } else {
            std::vector<uint8_t> one(t.bytes_per_record, 0);
            memcpy(one.data(), d.data(), std::min<size_t>(d.size(), one.size()));
            recs.insert(recs.end(), one.begin(), one.end());
        }
        ++n;
    }
    const bool more = n < want;
    rp.status = more ? 0x84 : 0x00;
    const bool family92 = (rq.syscall_id & 0xFF00) == 0x9200;
    if (t.older_format) {
        rp.flags = 0;
        rp.payload = std::vector<uint8_t>(16, 0);
        put_be16(&rp.payload[0], static_cast<uint16_t>(n));
        put_be16(&rp.payload[2], static_cast<uint16_t>(t.bytes_per_record));
        put_be16(&rp.payload[4], static_cast<uint16_t>(start));
        put_be16(&rp.payload[6], static_cast<uint16_t>(total));
        rp.payload.insert(rp.payload.end(), recs.begin(), recs.end());
        return rp;
    }
    rp.flags = 0x1 | (t.variable ? 0x8 : 0) | (t.sub_headers ? 0x2 : 0);
    rp.sub_header = t.sub_header;
    rp.nrec = n;
    rp.bpr = t.bytes_per_record;
    rp.first = family92 || t.first_is_next ? start + n : start;
    rp.max = total;
    rp.payload = std::move(recs);
    return rp;
}

std::vector<uint8_t> SimArray::encode(const F6Request &rq, const F6Reply &rp,
                                      const std::vector<Injection> &applied) const
{
    auto has = [&](InjectKind k, uint32_t *value) {
        for (const Injection &i : applied)
            if (i.kind == k) {
                if (value)
                    *value = i.value;
                return true;
            }
        return false;
    };
    size_t body = rp.payload.size() + ((rp.flags & 0x2) ? 16 : 0) + ((rp.flags & 0x1) ? 16 : 0);
    const size_t L = 16 + body;
    std::vector<uint8_t> b(16 + L, 0);
    memcpy(b.data(), "QRV", 3);
    b[3] = 0x04;
    put_be16(&b[4], rq.chain);
    put_be16(&b[6], static_cast<uint16_t>(b.size() - XPORT));
    uint8_t *h = &b[XPORT];
    h[1] = rp.status;
    h[2] = rp.detail;
    h[3] = rp.format;
    put_be16(h + 6, static_cast<uint16_t>(L));
    put_be32(h + 8, rq.crc);
    h[16] = rq.sub_command;
    h[17] = static_cast<uint8_t>(rp.sub_format >= 0 ? rp.sub_format : rq.sub_format);
    put_be32(h + 20, rp.flags);
    size_t off = 24;
    if (rp.flags & 0x2) {
        for (int i = 0; i < 4; ++i)
            put_be32(h + off + 4 * i, rp.sub_header[i]);
        off += 16;
    }
    if (rp.flags & 0x1) {
        put_be32(h + off, rp.nrec);
        put_be32(h + off + 4, rp.bpr);
        put_be32(h + off + 8, rp.first);
        put_be32(h + off + 12, rp.max);
        off += 16;
    }
    if (!rp.payload.empty())
        memcpy(h + off, rp.payload.data(), rp.payload.size());
    uint32_t v = 0;
    if (has(InjectKind::WrongSubCommand, nullptr))
        h[16] = static_cast<uint8_t>(rq.sub_command + 1);
    if (has(InjectKind::BadEcho, nullptr) || rp.bad_echo)
        put_be32(h + 8, rq.crc ^ 0x1u);
    put_be32(h + 12, f6_crc(0, h + 16, L - 8));
    if (has(InjectKind::BadCrc, nullptr))
        put_be32(h + 12, get_be32(h + 12) ^ 0x80000000u);
    if (has(InjectKind::WrongFormat, nullptr))
        h[3] = 0x05;
    if (has(InjectKind::LengthOverflow, &v))
        put_be16(h + 6, static_cast<uint16_t>(L + v));
    if (has(InjectKind::BadParamHeader, nullptr)) {
        memset(b.data(), 0, XPORT);
        b[0] = 0x01;
        h[3] = 0x00;
    }
    return b;
}

void SimArray::load_tables(const ArrayTables &t)
{
    for (const ArrayTables::Raw &raw : t.raw)
        add_table(raw.syscall_id, raw.sub_command, raw.table);
    RecordTable remotes;
    remotes.bytes_per_record = 32;
    for (size_t i = 0; i < t.remotes.size(); ++i) {
        RecordTable::Record r;
        r.key = static_cast<uint32_t>(i);
        r.data = std::vector<uint8_t>(32, 0);
        memcpy(r.data.data(), t.remotes[i].serial.data(), std::min<size_t>(12, t.remotes[i].serial.size()));
        put_be16(&r.data[16], t.remotes[i].ucode_level);
        r.data[31] = 0x56;
        remotes.records.push_back(r);
    }
    add_table(0x0181, 1, remotes);

    RecordTable groups;
    groups.bytes_per_record = 8;
    for (size_t i = 0; i < t.groups.size(); ++i) {
        RecordTable::Record r;
        r.key = static_cast<uint32_t>(i);
        r.data = std::vector<uint8_t>(8, 0);
        r.data[0] = t.groups[i].remote;
        r.data[7] = 0x56;
        groups.records.push_back(r);
    }
    add_table(0x0181, 2, groups);

    // Classic records are 80 bytes: the newer hosts read per-mirror sides at
    // 4..7, the earlier ones the device's side flags at 2 (0x80 R1, 0x40 R2).
    RecordTable newer, classic;
    newer.bytes_per_record = 48;
    classic.bytes_per_record = 80;
    for (const auto &p : t.pairs) {
        RecordTable::Record n, c;
        n.key = c.key = p.device;
        n.data = std::vector<uint8_t>(48, 0);
        c.data = std::vector<uint8_t>(80, 0);
        put_be32(&n.data[0], p.device);
        put_be16(&c.data[0], static_cast<uint16_t>(p.device));
        for (size_t m = 0; m < p.mirrors.size(); ++m) {
            const auto &mi = p.mirrors[m];
            const uint8_t idx = static_cast<uint8_t>(mi.mirror >= 1 && mi.mirror <= 4 ? mi.mirror - 1 : 0);
            const uint8_t side = mi.side == 2 ? 0x02 : 0x01;
            n.data[14 + idx] = side;
            c.data[4 + idx] = side;
            c.data[2] |= mi.side == 2 ? 0x40 : 0x80;
            if (m < 2) {
                uint8_t *s = &n.data[24 + 12 * m];
                put_be32(s, mi.remote_device);
                s[8] = mi.mirror;
                s[9] = mi.group;
                s[11] = 0x56;
            }
            uint8_t *cs = &c.data[16 + 8 * idx];
            put_be16(cs, static_cast<uint16_t>(mi.remote_device));
            cs[2] = mi.group;
            cs[7] = 0x56;
        }
        newer.records.push_back(n);
        classic.records.push_back(c);
    }
    add_table(0x9250, 1, newer);
    add_table(0x0116, 1, classic);

    RecordTable devs;
    devs.bytes_per_record = 16;
    for (uint32_t d : t.devices) {
        RecordTable::Record r;
        r.key = d;
        r.data = std::vector<uint8_t>(16, 0);
        put_be16(&r.data[0], static_cast<uint16_t>(d));
        devs.records.push_back(r);
    }
    add_table(0x0125, -1, devs);
}

namespace {

RecordTable device_table(bool older, const std::vector<ArrayDevice> &devs, size_t size,
                         const std::function<void(uint8_t *, const ArrayDevice &)> &fill)
{
    RecordTable t;
    t.bytes_per_record = static_cast<uint32_t>(size);
    t.keyed_start = true;
    t.older_format = older;
    std::vector<ArrayDevice> sorted = devs;
    std::sort(sorted.begin(), sorted.end(), [](const ArrayDevice &a, const ArrayDevice &b) { return a.number < b.number; });
    for (const ArrayDevice &d : sorted) {
        RecordTable::Record r;
        r.key = d.number;
        r.data.assign(size, 0);
        fill(r.data.data(), d);
        t.records.push_back(std::move(r));
    }
    return t;
}

} // namespace

void load_device_records(SimArray &a, const std::vector<ArrayDevice> &devices, bool older)
{
    a.add_table(0x9205, 0x01, device_table(older, devices, kIdevSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be32(r + kIdevNumber, d.number);
        put_be32(r + kIdevBlocks, static_cast<uint32_t>(d.blocks));
        put_be16(r + kIdevDirector, d.director);
        put_be16(r + kIdevPort, d.port);
        put_be16(r + kIdevFlags, d.flags);
    }));
    a.add_table(0x0105, -1, device_table(older, devices, kCnfigSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be16(r + kCnfigNumber, static_cast<uint16_t>(d.number));
        put_be32(r + kCnfigBlocks, static_cast<uint32_t>(d.blocks));
        put_be16(r + kCnfigDirector, d.director);
        put_be16(r + kCnfigPort, d.port);
        put_be16(r + kCnfigFlags, d.flags);
    }));
    a.add_table(0x0106, -1, device_table(older, devices, kStateSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be16(r + kStateNumber, static_cast<uint16_t>(d.number));
        put_be16(r + kStateFlags, d.flags);
        put_be32(r + kStateBlocks, static_cast<uint32_t>(d.blocks));
    }));
    a.add_table(0x0119, 0, device_table(older, devices, kHoSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be16(r + kHoDirector, d.director);
        put_be16(r + kHoNumber, static_cast<uint16_t>(d.number));
        r[kHoPort] = static_cast<uint8_t>(d.port | 0x01);
    }));
    a.add_table(0x011B, -1, device_table(older, devices, kWhoamiSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be16(r + kWhoamiNumber, static_cast<uint16_t>(d.number));
        put_be16(r + kWhoamiDirector, d.director);
    }));
    a.add_table(0x0161, 0, device_table(older, devices, kTagSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be16(r + kTagNumber, static_cast<uint16_t>(d.number));
        r[kTagRunning] = 0;
        r[kTagStatus] = 0;
    }));
    a.add_table(0x0125, 0, device_table(older, devices, kPathSize, [](uint8_t *r, const ArrayDevice &d) {
        put_be16(r + kPathNumber, static_cast<uint16_t>(d.number));
        r[kPathReserve] = static_cast<uint8_t>(d.flags & 0xFF);
        put_be32(r + kPathGroup, d.group);
        r[kPathByte] = 0;
    }));
    std::map<uint32_t, ArrayDevice> by_number;
    for (const ArrayDevice &d : devices)
        by_number[d.number] = d;
    a.on(0x9206, 0x05, [by_number, older, &a](const F6Request &rq) {
        F6Reply rp;
        rp.flags = older ? 0 : 0x1;
        const size_t n = std::min<size_t>(rq.entry_count, rq.body.size() / 8);
        for (size_t i = 0; i < n; ++i) {
            uint8_t rec[kD0Size] = {};
            const uint16_t number = get_be16(&rq.body[8 * i]);
            auto it = by_number.find(number);
            TaskState task;
            if (a.task_state(number, &task)) {
                put_be32(rec + kD0Number, number);
                rec[kD0Status] = task.status;
                rec[kD0Valid] = 0x56;
                put_be32(rec + kD0Running, task.running ? 1 : 0);
                put_be32(rec + kD0Director, get_be16(&rq.body[8 * i + 2]));
            } else if (it != by_number.end()) {
                put_be32(rec + kD0Number, number);
                put_be32(rec + kD0Blocks, static_cast<uint32_t>(it->second.blocks));
                rec[kD0Status] = 0;
                rec[kD0Valid] = 0x56;
                put_be32(rec + kD0Running, 0);
                put_be32(rec + kD0Director, it->second.director);
            }
            rp.payload.insert(rp.payload.end(), rec, rec + kD0Size);
        }
        rp.nrec = static_cast<uint32_t>(n);
        rp.bpr = kD0Size;
        if (older) { /* the record header travels as BE16 words ahead of the records */
            std::vector<uint8_t> head(16, 0);
            put_be16(&head[0], static_cast<uint16_t>(n));
            put_be16(&head[2], static_cast<uint16_t>(kD0Size));
            put_be16(&head[6], static_cast<uint16_t>(n));
            rp.payload.insert(rp.payload.begin(), head.begin(), head.end());
        }
        return rp;
    });
}

void load_copy_sessions(SimArray &a, uint32_t count)
{
    RecordTable t;
    t.bytes_per_record = 1392;
    t.records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        RecordTable::Record r;
        r.key = i;
        r.data.assign(t.bytes_per_record, 0);
        put_be16(&r.data[6], static_cast<uint16_t>(i));
        put_be32(&r.data[8], i + 1);
        put_be32(&r.data[56], 2 * i);
        put_be64(&r.data[64], i);
        t.records.push_back(std::move(r));
    }
    a.add_table(0x019C, 0x01, std::move(t));
}

} // namespace simcore
