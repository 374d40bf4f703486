// tv_core.cpp - the simulated service processor's sessions and services.
#include "tarvik/tv_core.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "simcore/sim_bytes.h"

namespace tarvik {

namespace {

using simcore::get_be32;
using simcore::put_be32;

constexpr uint32_t kRev3DoServ = 0xFF000001u;
constexpr uint32_t kRev3Status = 0xFF000003u;
constexpr uint32_t kUserInfo = 0xFF000005u;
constexpr size_t kUserInfoLen = 1184;
constexpr size_t kPatternMax = 16u << 20;

// Status values of this simulator (its own choices).
constexpr uint32_t kStBadLength = 0x0A;
constexpr uint32_t kStUnknownClient = 0x0B;
constexpr uint32_t kStBadCrc = 0x0C;
constexpr uint32_t kStBadCall = 0x0D;
constexpr uint32_t kStUnknownHandle = 0x0E;
constexpr uint32_t kStNoArray = 0x04;
constexpr uint32_t kSpecNoArray = 0x40000352u;

std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

uint32_t number(const nlohmann::json &v, const std::string &field)
{
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0))
        return static_cast<uint32_t>(v.get<uint64_t>());
    if (v.is_string())
        return static_cast<uint32_t>(std::stoul(v.get<std::string>(), nullptr, 0));
    throw std::runtime_error(field + ": expected a number");
}

std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

simcore::TvJobKnobs parse_jobs(const nlohmann::json &j)
{
    simcore::TvJobKnobs k;
    if (!j.is_object())
        throw std::runtime_error("sp.jobs: expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string &key = it.key();
        if (key == "running_polls")
            k.running_polls = number(it.value(), "sp.jobs.running_polls");
        else if (key == "first_token")
            k.first_token = number(it.value(), "sp.jobs.first_token");
        else if (key == "faults") {
            if (!it.value().is_array())
                throw std::runtime_error("sp.jobs.faults: expected an array");
            for (size_t i = 0; i < it.value().size(); ++i) {
                const nlohmann::json &f = it.value()[i];
                const std::string at = "sp.jobs.faults[" + std::to_string(i) + "]";
                if (!f.is_object())
                    throw std::runtime_error(at + ": expected an object");
                simcore::TvJobFault x;
                for (auto fi = f.begin(); fi != f.end(); ++fi) {
                    const std::string &fk = fi.key();
                    if (fk == "job") {
                        static const char *const jobs[] = {"", "create", "remove", "doserv",
                                                           "status", "doserv3", "status3"};
                        x.job = fi.value().is_string() ? fi.value().get<std::string>() : "?";
                        bool known = false;
                        for (const char *name : jobs)
                            known = known || x.job == name;
                        if (!known)
                            throw std::runtime_error(at + ".job: unknown job");
                    } else if (fk == "code") {
                        const uint32_t c = number(fi.value(), at + ".code");
                        if (c == 0 || c > 0xFF)
                            throw std::runtime_error(at + ".code: expected 1..255");
                        x.code = static_cast<uint8_t>(c);
                    } else if (fk == "format6" || fk == "submit") {
                        if (!fi.value().is_boolean())
                            throw std::runtime_error(at + "." + fk + ": expected true or false");
                        (fk == "format6" ? x.format6 : x.submit) = fi.value().get<bool>();
                    } else if (fk == "count")
                        x.count = fi.value().get<int>();
                    else if (fk == "skip")
                        x.skip = fi.value().get<int>();
                    else
                        throw std::runtime_error(at + "." + fk + ": unknown field");
                }
                k.faults.push_back(x);
            }
        } else
            throw std::runtime_error("sp.jobs." + key + ": unknown field");
    }
    return k;
}

} // namespace

uint32_t crc32_plain(const uint8_t *p, size_t n)
{
    uint32_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
}

Knobs parse_knobs(const nlohmann::json &sp)
{
    Knobs k;
    if (sp.is_null())
        return k;
    if (!sp.is_object())
        throw std::runtime_error("sp: expected an object");
    for (auto it = sp.begin(); it != sp.end(); ++it) {
        const std::string &key = it.key();
        if (!key.empty() && key[0] == '_')
            continue;
        if (key == "srvr_ver")
            k.srvr_ver = number(it.value(), "sp.srvr_ver");
        else if (key == "user_info") {
            if (!it.value().is_string())
                throw std::runtime_error("sp.user_info: expected a text");
            k.user_info = it.value().get<std::string>();
        } else if (key == "faults") {
            if (!it.value().is_array())
                throw std::runtime_error("sp.faults: expected an array");
            static const char *const kinds[] = {"create_status", "zero_client_id", "remove_status", "doserv_status",
                                                "service_status", "long_result", "short_result", "bad_index",
                                                "overlong_piece", "short_piece", "result_format", "close", "silent",
                                                "error_result", "empty_reply"};
            for (size_t i = 0; i < it.value().size(); ++i) {
                const nlohmann::json &f = it.value()[i];
                const std::string at = "sp.faults[" + std::to_string(i) + "]";
                if (!f.is_object() || !f.contains("kind") || !f.at("kind").is_string())
                    throw std::runtime_error(at + ": expected an object with a kind");
                Fault x;
                x.kind = f.at("kind").get<std::string>();
                bool known = false;
                for (const char *kd : kinds)
                    known = known || x.kind == kd;
                if (!known)
                    throw std::runtime_error(at + ".kind: unknown kind \"" + x.kind + "\"");
                if (f.contains("count"))
                    x.count = f.at("count").get<int>();
                if (f.contains("value"))
                    x.value = number(f.at("value"), at + ".value");
                if (f.contains("specific"))
                    x.specific = number(f.at("specific"), at + ".specific");
                if (f.contains("skip"))
                    x.skip = f.at("skip").get<int>();
                if (f.contains("service"))
                    x.service = static_cast<int>(number(f.at("service"), at + ".service"));
                k.faults.push_back(x);
            }
        } else if (key == "jobs")
            k.jobs = parse_jobs(it.value());
        else if (parse_service_knob(key, it.value(), k))
            continue;
        else
            throw std::runtime_error("sp." + key + ": unknown field");
    }
    return k;
}

Core::Core(Knobs knobs, std::shared_ptr<simcore::SimArray> array) : knobs_(std::move(knobs)), array_(std::move(array))
{
}

void Core::set_log(std::function<void(const std::string &)> log)
{
    std::lock_guard<std::mutex> g(mu_);
    log_ = std::move(log);
}

void Core::log(const std::string &line)
{
    if (log_)
        log_(line);
}

bool Core::take(const std::string &kind, uint32_t service, Fault *out)
{
    for (auto it = knobs_.faults.begin(); it != knobs_.faults.end(); ++it) {
        if (it->kind != kind || (it->service >= 0 && static_cast<uint32_t>(it->service) != service))
            continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        if (out)
            *out = *it;
        if (it->count > 0 && --it->count == 0)
            knobs_.faults.erase(it);
        return true;
    }
    return false;
}

Answer Core::handle(const uint8_t *d, size_t n, int fn)
{
    std::lock_guard<std::mutex> g(mu_);
    return handle_locked(d, n, fn);
}

Answer Core::handle_job(const uint8_t *d, size_t n)
{
    std::lock_guard<std::mutex> g(mu_);
    in_job_ = true;
    Answer a = handle_locked(d, n, 0);
    in_job_ = false;
    return a;
}

Answer Core::handle_locked(const uint8_t *d, size_t n, int fn)
{
    log("rx fn=" + std::to_string(fn) + " len=" + std::to_string(n) + " hex=" + hex(d, n));
    Answer a;
    Fault f;
    if (take("close", 0xFFFFFFFFu, nullptr) || take("close", n >= 12 ? get_be32(d + 8) : 0, nullptr)) {
        a.kind = Answer::Close;
        log("tx close");
        return a;
    }
    if (take("silent", 0xFFFFFFFFu, nullptr)) {
        a.kind = Answer::Silent;
        log("tx silent");
        return a;
    }
    if (take("error_result", 0xFFFFFFFFu, &f)) {
        a.result = static_cast<int32_t>(f.value ? f.value : 0xFFFFFFFFu);
        log("tx result=" + std::to_string(a.result) + " len=0");
        return a;
    }
    if (take("empty_reply", 0xFFFFFFFFu, nullptr)) {
        log("tx result=0 len=0");
        return a;
    }
    const uint32_t w0 = n >= 4 ? get_be32(d) : 0;
    const uint32_t w1 = n >= 8 ? get_be32(d + 4) : 0;
    if ((w0 == 1 || w0 == 6 || w0 == 11) && n == 228)
        a = create(d, n);
    else if (w0 == 2 && n == 228)
        a = remove(d, n);
    else if (w0 == 3 && n >= 136)
        a = doserv(d, n);
    else if (w0 == 4 && n == 116)
        a = status(d, n);
    else if (w0 == kRev3DoServ && w1 == 7 && n >= 52)
        a = doserv3(d, n);
    else if (w0 == kRev3Status && w1 == 8 && n == 48)
        a = status3(d, n);
    else if (w0 == kUserInfo && w1 == 9 && n == 16)
        a = user_info(d, n);
    else {
        log("refused: not a message of this protocol");
        a.result = -1;
    }
    log("tx result=" + std::to_string(a.result) + " len=" + std::to_string(a.data.size()));
    return a;
}

Answer Core::create(const uint8_t *d, size_t)
{
    Answer a;
    a.data = zeros(120);
    if (d[132] != 0)
        log("check: create byte 132 is " + std::to_string(d[132]));
    Fault f;
    if (take("create_status", 0xFFFFFFFFu, &f)) {
        put_be32(a.data.data(), f.value ? f.value : 1);
        return a;
    }
    uint32_t id = next_client_++;
    if (take("zero_client_id", 0xFFFFFFFFu, nullptr))
        id = 0;
    else
        sessions_[id] = Session{};
    put_be32(a.data.data() + 8, id);
    put_be32(a.data.data() + 16, knobs_.srvr_ver);
    log("session " + std::to_string(id) + " level=" + std::to_string(get_be32(d)) +
        " offered=" + std::to_string(get_be32(d + 128)));
    return a;
}

Answer Core::remove(const uint8_t *d, size_t)
{
    Answer a;
    a.data = zeros(120);
    const uint32_t id = get_be32(d + 124);
    Fault f;
    uint32_t st = 0;
    if (take("remove_status", 0xFFFFFFFFu, &f))
        st = f.value ? f.value : 1;
    else if (sessions_.erase(id) == 0)
        st = kStUnknownClient;
    put_be32(a.data.data(), st);
    return a;
}

void Core::run(Service &s, const uint8_t *p, size_t n)
{
    s.tv_status = 0;
    s.specific = 0;
    s.format = 0;
    s.result.clear();
    s.length_extra = 0;
    if (s.id == 24) {
        if (!array_ || in_job_ || n < 16 || get_be32(p + 4) != 0xFE18) {
            log(!array_ || in_job_ ? "service 24: no array model" : "service 24: not a binary syscall block");
            s.tv_status = kStNoArray;
            s.specific = kSpecNoArray;
        } else {
            log("service 24: director word " + std::to_string(get_be32(p)));
            s.result = array_->respond(p + 16, n - 16);
        }
    } else if (s.id == 27) {
        for (auto it = sessions_.begin(); it != sessions_.end();)
            it = it->first == s.client ? std::next(it) : sessions_.erase(it);
    } else if (run_inventory(s, p, n) || run_query(s, p, n)) {
    } else if (s.id == 9) {
        size_t len = n >= 4 ? get_be32(p) : 0;
        if (len > kPatternMax)
            len = kPatternMax;
        s.format = n >= 8 ? get_be32(p + 4) : 0;
        s.result.resize(len);
        for (size_t i = 0; i < len; ++i)
            s.result[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    }
    Fault f;
    if (take("service_status", s.id, &f)) {
        s.tv_status = f.value ? f.value : 1;
        s.specific = f.specific;
    }
    if (take("result_format", s.id, &f))
        s.format = f.value;
}

Answer Core::doserv(const uint8_t *d, size_t n)
{
    Answer a;
    a.data = zeros(112);
    const uint32_t client = get_be32(d + 4), id = get_be32(d + 8), plen = get_be32(d + 12);
    uint32_t st = 0;
    Fault f;
    if (plen != n - 136) {
        log("check: parameter length " + std::to_string(plen) + " against " + std::to_string(n - 136));
        st = kStBadLength;
    } else if (!sessions_.count(client)) {
        log("check: unknown client " + std::to_string(client));
        st = kStUnknownClient;
    } else if (take("doserv_status", id, &f))
        st = f.value ? f.value : 1;
    if (st == 0) {
        const uint32_t handle = next_handle_++;
        Service &s = services_[handle];
        s.client = client;
        s.id = id;
        s.flags = get_be32(d + 20);
        run(s, d + 132, plen);
        put_be32(a.data.data(), handle);
    }
    put_be32(a.data.data() + 4, st);
    return a;
}

Answer Core::status(const uint8_t *d, size_t)
{
    Answer a;
    const uint32_t handle = get_be32(d + 8), asked = get_be32(d + 12);
    auto it = services_.find(handle);
    std::vector<uint8_t> h = zeros(120);
    if (it == services_.end() || it->second.client != get_be32(d + 4)) {
        put_be32(h.data(), kStUnknownHandle);
        a.data = h;
        return a;
    }
    const Service &s = it->second;
    size_t announced = s.result.size();
    size_t sent = std::min<size_t>(announced, asked);
    Fault f;
    if (take("long_result", s.id, &f)) {
        announced = static_cast<size_t>(asked) + (f.value ? f.value : 1);
        sent = std::min<size_t>(s.result.size(), asked);
    } else if (take("short_result", s.id, &f)) {
        announced = sent;
        const size_t cut = f.value ? f.value : 1;
        sent = sent > cut ? sent - cut : 0;
    }
    put_be32(h.data(), s.tv_status);
    put_be32(h.data() + 4, s.specific);
    put_be32(h.data() + 8, static_cast<uint32_t>(announced));
    put_be32(h.data() + 16, s.format);
    a.data = h;
    a.data.insert(a.data.end(), s.result.begin(), s.result.begin() + static_cast<long>(std::min(sent, s.result.size())));
    a.data.resize(120 + sent, 0);
    return a;
}

Answer Core::rev3_reply(uint32_t handle, const Service &s, size_t offset, size_t max, bool)
{
    Answer a;
    a.data = zeros(160);
    uint8_t *h = a.data.data();
    put_be32(h + 4, handle);
    put_be32(h + 8, s.tv_status);
    put_be32(h + 12, s.specific);
    put_be32(h + 16, static_cast<uint32_t>(s.result.size() + s.length_extra));
    put_be32(h + 20, s.format);
    size_t sent = offset < s.result.size() ? std::min(max, s.result.size() - offset) : 0;
    Fault f;
    if (take("short_piece", s.id, &f))
        sent = std::min<size_t>(sent, f.value);
    uint32_t index = 0, length = static_cast<uint32_t>(sent);
    if (take("bad_index", s.id, &f))
        index = f.value ? f.value : 16;
    if (take("overlong_piece", s.id, &f))
        length += f.value ? f.value : 1;
    put_be32(h + 144, index);
    put_be32(h + 148, length);
    const size_t from = std::min(offset, s.result.size());
    a.data.insert(a.data.end(), s.result.begin() + static_cast<long>(from),
                  s.result.begin() + static_cast<long>(from + sent));
    return a;
}

Answer Core::doserv3(const uint8_t *d, size_t n)
{
    const uint32_t client = get_be32(d + 8), id = get_be32(d + 12), plen = get_be32(d + 24);
    const uint32_t crc = get_be32(d + 28), immediate = get_be32(d + 32), call = get_be32(d + 36);
    Service s;
    s.client = client;
    s.id = id;
    uint32_t st = 0;
    Fault f;
    auto ses = sessions_.find(client);
    if (plen != n - 52) {
        log("check: rev3 parameter length " + std::to_string(plen) + " against " + std::to_string(n - 52));
        st = kStBadLength;
    } else if (ses == sessions_.end()) {
        log("check: unknown client " + std::to_string(client));
        st = kStUnknownClient;
    } else {
        const uint32_t want = plen ? crc32_plain(d + 48, plen) : 0;
        const uint32_t want_call = ses->second.calls + 1;
        ses->second.calls += 1;
        log("check: crc " + std::string(crc == want ? "ok" : "bad") + " call " + std::to_string(call) + "/" +
            std::to_string(want_call));
        if (crc != want)
            st = kStBadCrc;
        else if (call != want_call)
            st = kStBadCall;
        else if (take("doserv_status", id, &f))
            st = f.value ? f.value : 1;
    }
    if (st != 0) {
        Answer a;
        a.data = zeros(160);
        put_be32(a.data.data() + 8, st);
        return a;
    }
    const uint32_t handle = next_handle_++;
    Service &kept = services_[handle];
    kept = s;
    run(kept, d + 48, plen);
    return rev3_reply(handle, kept, 0, immediate, false);
}

Answer Core::status3(const uint8_t *d, size_t)
{
    const uint32_t client = get_be32(d + 8), handle = get_be32(d + 12);
    const uint32_t offset = get_be32(d + 20), piece = get_be32(d + 24), call = get_be32(d + 32);
    auto ses = sessions_.find(client);
    auto it = services_.find(handle);
    if (ses == sessions_.end() || it == services_.end() || it->second.client != client) {
        Answer a;
        a.data = zeros(160);
        put_be32(a.data.data() + 8, ses == sessions_.end() ? kStUnknownClient : kStUnknownHandle);
        return a;
    }
    // Every piece of one fetch carries the number of its first piece.
    Session &se = ses->second;
    const bool first = call == se.calls + 1;
    const bool continued = se.fetch_call != 0 && call == se.fetch_call && offset != 0;
    se.calls += 1;
    if (first)
        se.fetch_call = call;
    log("check: call " + std::to_string(call) + (first || continued ? " ok" : " bad") + " offset " +
        std::to_string(offset) + " piece " + std::to_string(piece));
    if (!first && !continued) {
        Answer a;
        a.data = zeros(160);
        put_be32(a.data.data() + 8, kStBadCall);
        return a;
    }
    return rev3_reply(handle, it->second, offset, piece, false);
}

Answer Core::user_info(const uint8_t *, size_t)
{
    Answer a;
    a.data = zeros(kUserInfoLen);
    std::copy(knobs_.user_info.begin(), knobs_.user_info.begin() +
                                            static_cast<long>(std::min(knobs_.user_info.size(), kUserInfoLen)),
              a.data.begin());
    return a;
}

} // namespace tarvik
