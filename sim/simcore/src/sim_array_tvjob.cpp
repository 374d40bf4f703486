// sim_array_tvjob.cpp - the service processor's requests as jobs on the
// array: submit, poll by token, abort and call-home event.
#include "simcore/sim_array_tvjob.h"

#include <cstdio>
#include <cstring>

#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint16_t kSubmit = 0x8140, kPoll = 0x0170, kRev3 = 0x920C, kEvent = 0x8111;
constexpr uint8_t kRev3Submit = 0xB0, kRev3Poll = 0x50;
constexpr uint16_t kPollTag = 0xCACE, kAbortTag = 0xABAB;
constexpr uint8_t kRunning = 2;
// Failure codes of this simulator: the service processor gave no answer,
// and a poll or abort naming no job.
constexpr uint8_t kNoAnswer = 0xE0, kUnknownJob = 0xE1;
// Socket message lengths of the service processor's protocol.
// What one reply carries after its 16-byte header.
constexpr size_t kMaxPayload = 65024 - 16;
constexpr size_t kClientMsg = 228, kStatusMsg = 116, kDoServData = 132, kDoServTail = 4, kRev3Hdr = 48,
                 kRev3Tail = 4, kStatusHdr = 120;

std::string hex32(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

uint32_t word(const std::vector<uint8_t> &v, size_t off) { return off + 4 <= v.size() ? get_be32(&v[off]) : 0; }

void copy(std::vector<uint8_t> &to, size_t to_off, const uint8_t *from, size_t n)
{
    std::memcpy(&to[to_off], from, n);
}

} // namespace

TvJobs::TvJobs(TvJobKnobs knobs, TvExchange exchange)
    : knobs_(std::move(knobs)), exchange_(std::move(exchange)), next_token_(knobs_.first_token)
{
}

void TvJobs::set_log(std::function<void(const std::string &)> log)
{
    std::lock_guard<std::mutex> g(mu_);
    log_ = std::move(log);
}

void TvJobs::log(const std::string &line)
{
    if (log_)
        log_(line);
}

bool TvJobs::take(const std::string &kind, TvJobFault *out)
{
    for (auto it = knobs_.faults.begin(); it != knobs_.faults.end(); ++it) {
        if (!it->job.empty() && it->job != kind)
            continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *out = *it;
        if (it->count > 0 && --it->count == 0)
            knobs_.faults.erase(it);
        return true;
    }
    return false;
}

std::string TvJobs::kind_of(bool rev3, const uint8_t *b, size_t n)
{
    if (n < 8)
        return "";
    const uint32_t w0 = get_be32(b), w1 = get_be32(b + 4);
    if (rev3) {
        if (n < kRev3Hdr)
            return "";
        if (w0 == 0xFF000001u && w1 == 7)
            return "doserv3";
        if (w0 == 0xFF000003u && w1 == 8 && n == kRev3Hdr)
            return "status3";
        return "";
    }
    if (w0 == 0xFF000008u && w1 == 11 && n == 176)
        return "create";
    if (w0 == 2 && n == 8)
        return "remove";
    if (w0 == 3 && n >= 28)
        return "doserv";
    if (w0 == 4 && n == 16)
        return "status";
    if (n == 128 || n == 80)
        return "create";
    return "";
}

std::vector<uint8_t> TvJobs::message_of(const std::string &kind, const uint8_t *b, size_t n)
{
    std::vector<uint8_t> m;
    if (kind == "create") {
        m.assign(kClientMsg, 0);
        if (n == 176) {
            copy(m, 0, b + 8, 4);
            copy(m, 4, b + 16, 64);
            copy(m, 68, b + 80, 32);
            copy(m, 100, b + 112, 16);
            copy(m, 116, b + 160, 8);
            copy(m, 128, b + 168, 4);
        } else if (n == 128) {
            copy(m, 0, b, 116);
            copy(m, 116, b + 116, 8);
            copy(m, 128, b + 124, 4);
        } else {
            copy(m, 0, b, 68);
            copy(m, 116, b + 68, 8);
            copy(m, 128, b + 76, 4);
        }
    } else if (kind == "remove") {
        m.assign(kClientMsg, 0);
        copy(m, 0, b, 4);
        copy(m, 124, b + 4, 4);
    } else if (kind == "doserv") {
        const uint32_t len = get_be32(b + 24);
        if (28 + static_cast<uint64_t>(len) > n)
            return {};
        m.assign(kDoServData + len + kDoServTail, 0);
        copy(m, 0, b, 12);
        copy(m, 12, b + 24, 4);
        copy(m, 16, b + 12, 8);
        copy(m, 28, b + 20, 4);
        copy(m, kDoServData, b + 28, len);
    } else if (kind == "status") {
        m.assign(kStatusMsg, 0);
        copy(m, 0, b, 16);
    } else if (kind == "doserv3") {
        const uint32_t len = get_be32(b + 24);
        if (kRev3Hdr + static_cast<uint64_t>(len) > n)
            return {};
        m.assign(kRev3Hdr + len + kRev3Tail, 0);
        copy(m, 0, b, kRev3Hdr + len);
    } else if (kind == "status3") {
        m.assign(b, b + kRev3Hdr);
    }
    return m;
}

std::vector<uint8_t> TvJobs::payload_of(const std::string &kind, const uint8_t *b, size_t n,
                                        const std::vector<uint8_t> &r)
{
    std::vector<uint8_t> p;
    if (kind == "create") {
        // Status, client id, the word at 4 and the server version; the
        // 176-byte form puts them one word further on.
        const size_t at = n == 176 ? 4 : 0;
        p.assign(at + 16, 0);
        put_be32(&p[at], word(r, 0));
        put_be32(&p[at + 4], word(r, 8));
        put_be32(&p[at + 8], word(r, 4));
        put_be32(&p[at + 12], word(r, 16));
    } else if (kind == "remove") {
        p.assign(8, 0);
        put_be32(&p[0], word(r, 0));
    } else if (kind == "doserv") {
        p.assign(8, 0);
        put_be32(&p[0], word(r, 4));
        put_be32(&p[4], word(r, 0));
    } else if (kind == "status") {
        p.assign(16, 0);
        put_be32(&p[0], word(r, 0));
        put_be32(&p[4], word(r, 4));
        put_be32(&p[8], word(r, 8));
        put_be32(&p[12], word(r, 16));
        if (r.size() > kStatusHdr)
            p.insert(p.end(), r.begin() + kStatusHdr, r.end());
    } else {
        p = r;
    }
    (void)b;
    // A result longer than a reply holds arrives cut; its length word still
    // says the whole.
    if (p.size() > kMaxPayload)
        p.resize(kMaxPayload);
    return p;
}

void TvJobs::install(SimArray &array)
{
    auto submit = [this](const F6Request &rq) {
        std::lock_guard<std::mutex> g(mu_);
        F6Reply rp;
        const bool rev3 = rq.syscall_id == kRev3;
        const std::string kind = kind_of(rev3, rq.body.data(), rq.body.size());
        if (kind.empty()) {
            log("job submit refused: block of " + std::to_string(rq.body.size()) + " bytes");
            rp.status = 0x81;
            return rp;
        }
        TvJobFault f;
        const bool failing = take(kind, &f);
        if (failing && f.submit) {
            log("job submit " + kind + " answered with status " + std::to_string(f.code));
            rp.status = f.code;
            return rp;
        }
        const uint32_t token = next_token_++;
        Job &job = jobs_[token];
        job.kind = kind;
        job.running = knobs_.running_polls;
        std::string line = "job submit " + kind + " token=" + hex32(token) + " len=" + std::to_string(rq.body.size());
        if (kind == "create" && rq.body.size() == 176)
            line += " stamp=" + std::string(reinterpret_cast<const char *>(&rq.body[128]),
                                            strnlen(reinterpret_cast<const char *>(&rq.body[128]), 32));
        log(line);
        if (failing) {
            job.code = f.code;
            job.format6 = f.format6;
        } else {
            const std::vector<uint8_t> m = message_of(kind, rq.body.data(), rq.body.size());
            std::vector<uint8_t> reply;
            if (m.empty() || !exchange_(m, &reply))
                job.code = kNoAnswer;
            else
                job.payload = payload_of(kind, rq.body.data(), rq.body.size(), reply);
        }
        rp.payload.assign(4, 0);
        put_be32(rp.payload.data(), token);
        return rp;
    };
    auto poll = [this](const F6Request &rq) {
        std::lock_guard<std::mutex> g(mu_);
        F6Reply rp;
        const uint16_t tag = static_cast<uint16_t>(rq.parm[1]);
        const uint32_t token = (rq.start_entry & 0xFFFFu) << 16 | (rq.entry_count & 0xFFFFu);
        auto it = jobs_.find(token);
        const std::string head = " start=" + hex32(rq.start_entry) + " count=" + hex32(rq.entry_count);
        if (rq.syscall_id == kPoll && tag == kAbortTag) {
            log("job abort" + head + (it == jobs_.end() ? " unknown" : " " + it->second.kind));
            if (it != jobs_.end())
                jobs_.erase(it);
            return rp;
        }
        if (tag != kPollTag || it == jobs_.end()) {
            log("job poll" + head + " unknown");
            rp.detail = kUnknownJob;
            return rp;
        }
        Job &job = it->second;
        if (job.running > 0) {
            --job.running;
            log("job poll" + head + " running");
            rp.detail = kRunning;
            return rp;
        }
        if (job.code != 0) {
            log("job poll" + head + " failed code=" + std::to_string(job.code) + (job.format6 ? "" : " other-format"));
            if (job.format6)
                rp.detail = job.code;
            else {
                rp.status = job.code;
                rp.format = 0;
            }
            return rp;
        }
        log("job poll" + head + " done " + job.kind);
        rp.payload = job.payload;
        jobs_.erase(it);
        return rp;
    };
    auto event = [this](const F6Request &rq) {
        std::lock_guard<std::mutex> g(mu_);
        log("job event specific=" + hex32(rq.parm[1] & 0xFFFFu) + " sub=" + std::to_string(rq.sub_command) +
            " len=" + std::to_string(rq.body.size()));
        return F6Reply{};
    };
    array.on(kSubmit, -1, submit);
    array.on(kRev3, kRev3Submit, submit);
    array.on(kPoll, -1, poll);
    array.on(kRev3, kRev3Poll, poll);
    array.on(kEvent, -1, event);
}

} // namespace simcore
