// tv_services.cpp - the simulated service processor's query services:
// revision and site records, configuration queries, inline commands, the
// change history, the submit buffer and the list of all changes, and the
// resource locks.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "simcore/sim_bytes.h"
#include "tarvik/tv_core.h"

namespace tarvik {

namespace {

using simcore::get_be16;
using simcore::get_be32;
using simcore::put_be32;

constexpr uint32_t kStLockHeld = 7;
constexpr uint32_t kStMore = 4;
constexpr uint32_t kSpecMore = 0x40000341;
constexpr uint32_t kStBadParms = 0x20;
constexpr uint32_t kFormatChanges = 14;

std::string text_of(const nlohmann::json &v, const std::string &at)
{
    if (!v.is_string())
        throw std::runtime_error(at + ": expected a text");
    return v.get<std::string>();
}

uint32_t number_of(const nlohmann::json &v, const std::string &at)
{
    if (v.is_number_unsigned())
        return v.get<uint32_t>();
    if (v.is_string())
        return static_cast<uint32_t>(std::stoul(v.get<std::string>(), nullptr, 0));
    throw std::runtime_error(at + ": expected a number");
}

void put_text(std::vector<uint8_t> &r, size_t at, const std::string &t, size_t max)
{
    for (size_t i = 0; i < t.size() && i < max; ++i)
        r[at + i] = static_cast<uint8_t>(t[i]);
}

} // namespace

bool parse_service_knob(const std::string &key, const nlohmann::json &v, Knobs &k)
{
    const std::string at = "sp." + key;
    if (key == "site_serial")
        k.site_serial = text_of(v, at);
    else if (key == "product")
        k.product = text_of(v, at);
    else if (key == "rev_ucode")
        k.rev_ucode = text_of(v, at);
    else if (key == "rev_protocol")
        k.rev_protocol = text_of(v, at);
    else if (key == "inline_reply")
        k.inline_reply = text_of(v, at);
    else if (key == "inline_status")
        k.inline_status = number_of(v, at);
    else if (key == "history")
        k.history = text_of(v, at);
    else if (key == "held_locks") {
        if (!v.is_array())
            throw std::runtime_error(at + ": expected an array");
        for (const auto &w : v)
            k.held_locks.push_back(number_of(w, at + "[]"));
    } else if (key == "inventory")
        parse_inventory(v, k.inventory);
    else
        return false;
    return true;
}

bool Core::run_query(Service &s, const uint8_t *p, size_t n)
{
    switch (s.id) {
    case 3:
        changes_.assign(p, p + n);
        log("service 3: kept " + std::to_string(n) + " bytes");
        return true;
    case 8: {
        s.result.assign(272, 0);
        put_text(s.result, 32, knobs_.product, 47);
        put_text(s.result, 80, knobs_.rev_ucode, 79);
        put_text(s.result, 160, knobs_.rev_protocol, 111);
        return true;
    }
    case 15:
        s.result.assign(784, 0);
        put_text(s.result, 32, knobs_.site_serial, 16);
        return true;
    case 13:
        // The parameter block comes back as the result: the client sees what it sent.
        s.result.assign(p, p + n);
        log("service 13: query type " + std::to_string(n >= 8 ? get_be32(p + 4) : 0) + " block " +
            std::to_string(n));
        return true;
    case 21: {
        if (n < 264) {
            s.tv_status = kStBadParms;
            return true;
        }
        const uint32_t director = get_be32(p), room = get_be32(p + 4);
        std::string text(reinterpret_cast<const char *>(p + 8), strnlen(reinterpret_cast<const char *>(p + 8), 256));
        char dir[16];
        std::snprintf(dir, sizeof dir, "%X", director);
        log("service 21: director " + std::string(dir) + " text \"" + text + "\"");
        std::string reply = knobs_.inline_reply.empty() ? "OK " + std::string(dir) + " " + text : knobs_.inline_reply;
        if (reply.size() > room)
            reply.resize(room);
        s.result.assign(reply.begin(), reply.end());
        s.tv_status = knobs_.inline_status;
        return true;
    }
    case 23:
        if (changes_.size() > s.flags) {
            s.tv_status = kStMore;
            s.specific = kSpecMore;
            s.result.assign(4, 0);
            put_be32(s.result.data(), static_cast<uint32_t>(changes_.size()));
            log("service 23: needs " + std::to_string(changes_.size()) + ", room " + std::to_string(s.flags));
        } else {
            s.result = changes_;
            s.format = kFormatChanges;
        }
        return true;
    case 25: {
        const uint32_t room = n >= 4 ? get_be32(p) : 0;
        s.result.assign(knobs_.history.begin(), knobs_.history.end());
        if (s.result.size() > room)
            s.result.resize(room);
        return true;
    }
    case 30: {
        if (n < 20) {
            s.tv_status = kStBadParms;
            return true;
        }
        const uint32_t kind = get_be16(p + 8), word = get_be32(p + 12);
        bool elsewhere = false;
        for (uint32_t h : knobs_.held_locks)
            elsewhere = elsewhere || h == word;
        auto it = locks_.find(word);
        if (it != locks_.end() && it->second != s.client)
            elsewhere = true;
        if (kind == 2) {
            if (it != locks_.end() && it->second == s.client)
                locks_.erase(it);
            log("service 30: release " + std::to_string(word) + " by " + std::to_string(s.client));
        } else if (kind <= 1) {
            if (elsewhere)
                s.tv_status = kStLockHeld;
            else
                locks_[word] = s.client;
            log("service 30: lock " + std::to_string(word) + " kind " + std::to_string(kind) + " by " +
                std::to_string(s.client) + (elsewhere ? " held elsewhere" : " granted"));
        } else {
            s.tv_status = kStBadParms;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace tarvik
