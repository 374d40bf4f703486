// tv_inventory.cpp - the simulated service processor's inventory: the
// configuration values, disk groups and disks of the configuration query
// (service 13, types 5, 6 and 7) and the environment modules of service 26.
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "simcore/sim_bytes.h"
#include "tarvik/tv_core.h"

namespace tarvik {

namespace {

using simcore::get_be16;
using simcore::get_be32;
using simcore::put_be16;
using simcore::put_be32;

constexpr uint32_t kFmtCounts = 5;
constexpr uint32_t kFmtFields = 21;
constexpr uint32_t kFmtDisks = 24;
constexpr uint32_t kFmtEnv = 28;
constexpr size_t kEntry = 48;

const char *const kFieldNames[4] = {"max_splits", "raid_mode", "fba_flag2.ff2_vcm_dv_restricted",
                                    "user_flags.uf_raid7"};

uint32_t num(const nlohmann::json &v, const std::string &at)
{
    if (v.is_number_integer() && v.get<int64_t>() >= 0)
        return static_cast<uint32_t>(v.get<uint64_t>());
    if (v.is_string())
        return static_cast<uint32_t>(std::stoul(v.get<std::string>(), nullptr, 0));
    throw std::runtime_error(at + ": expected a number");
}

int64_t num_or_true(const nlohmann::json &v, const std::string &at) { return static_cast<int64_t>(num(v, at)); }

const nlohmann::json &array_at(const nlohmann::json &v, const std::string &at)
{
    if (!v.is_array())
        throw std::runtime_error(at + ": expected an array");
    return v;
}

InvDisk disk_at(const Inventory &inv, uint32_t k)
{
    if (k < inv.disks.size())
        return inv.disks[k];
    const uint32_t groups = inv.groups.empty() ? 1 : static_cast<uint32_t>(inv.groups.size());
    InvDisk d;
    d.dir = static_cast<uint16_t>(k % 16);
    d.port = static_cast<uint16_t>((k / 16) % 2);
    d.target = static_cast<uint16_t>(k & 0xFFFF);
    d.disk_group = static_cast<uint16_t>(k % groups);
    d.index = static_cast<uint16_t>(k % groups);
    d.hypers = static_cast<uint16_t>(k % 8);
    d.used = k * 16;
    return d;
}

InvModule module_at(const Inventory &inv, uint32_t k)
{
    if (k < inv.modules.size())
        return inv.modules[k];
    InvModule m;
    m.name = "Module " + std::to_string(k);
    m.status = 1u << (k % 32);
    return m;
}

} // namespace

void parse_inventory(const nlohmann::json &v, Inventory &inv)
{
    if (!v.is_object())
        throw std::runtime_error("sp.inventory: expected an object");
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string &key = it.key();
        const std::string at = "sp.inventory." + key;
        const nlohmann::json &x = it.value();
        if (key == "config") {
            const nlohmann::json &a = array_at(x, at);
            for (size_t i = 0; i < 4 && i < a.size(); ++i)
                inv.config[i] = num(a[i], at + "[]");
        } else if (key == "groups") {
            inv.groups.clear();
            for (const auto &g : array_at(x, at)) {
                InvGroup e;
                if (g.contains("word32"))
                    e.word32 = num(g.at("word32"), at + "[].word32");
                if (g.contains("capacity"))
                    e.capacity = num(g.at("capacity"), at + "[].capacity");
                if (g.contains("llf520"))
                    e.llf520 = static_cast<uint16_t>(num(g.at("llf520"), at + "[].llf520"));
                inv.groups.push_back(e);
            }
        } else if (key == "disks") {
            for (const auto &d : array_at(x, at)) {
                InvDisk e;
                auto half = [&](const char *name, uint16_t &f) {
                    if (d.contains(name))
                        f = static_cast<uint16_t>(num(d.at(name), at + "[]." + name));
                };
                half("dir", e.dir);
                half("port", e.port);
                half("target", e.target);
                half("disk_group", e.disk_group);
                half("index", e.index);
                half("hypers", e.hypers);
                if (d.contains("flags"))
                    e.flags = num(d.at("flags"), at + "[].flags");
                if (d.contains("used"))
                    e.used = num(d.at("used"), at + "[].used");
                inv.disks.push_back(e);
            }
        } else if (key == "disk_count")
            inv.disk_count = num(x, at);
        else if (key == "modules") {
            for (const auto &m : array_at(x, at)) {
                InvModule e;
                if (m.contains("name"))
                    e.name = m.at("name").get<std::string>();
                if (m.contains("status"))
                    e.status = num(m.at("status"), at + "[].status");
                inv.modules.push_back(e);
            }
        } else if (key == "module_count")
            inv.module_count = num(x, at);
        else if (key == "env_stamp")
            inv.env_stamp = num_or_true(x, at);
        else if (key == "env_extra")
            inv.env_extra = num(x, at);
        else if (key == "answer_groups")
            inv.answer_groups = num_or_true(x, at);
        else if (key == "answer_disks")
            inv.answer_disks = num_or_true(x, at);
        else if (key == "page_groups")
            inv.page_groups = num_or_true(x, at);
        else if (key == "page_disks")
            inv.page_disks = num_or_true(x, at);
        else if (key == "page_limit")
            inv.page_limit = num(x, at);
        else if (key == "module_word")
            inv.module_word = num_or_true(x, at);
        else if (key == "env_length_extra")
            inv.env_length_extra = num(x, at);
        else
            throw std::runtime_error(at + ": unknown field");
    }
}

bool Core::run_inventory(Service &s, const uint8_t *p, size_t n)
{
    const Inventory &inv = knobs_.inventory;
    const uint32_t disks = static_cast<uint32_t>(inv.disks.size()) + inv.disk_count;
    const uint32_t groups = static_cast<uint32_t>(inv.groups.size());
    if (s.id == 26) {
        const uint32_t count = static_cast<uint32_t>(inv.modules.size()) + inv.module_count;
        s.result.assign(16 + inv.env_extra + 32 * size_t(count), 0);
        uint8_t *r = s.result.data();
        put_be32(r, inv.module_word >= 0 ? static_cast<uint32_t>(inv.module_word) : count);
        put_be32(r + 4, inv.env_extra);
        const int64_t stamp = inv.env_stamp >= 0 ? inv.env_stamp : static_cast<int64_t>(std::time(nullptr)) - 30;
        put_be32(r + 8, static_cast<uint32_t>(stamp));
        for (uint32_t k = 0; k < count; ++k) {
            const InvModule m = module_at(inv, k);
            uint8_t *e = r + 16 + inv.env_extra + 32 * size_t(k);
            std::memcpy(e, m.name.data(), m.name.size() < 28 ? m.name.size() : 28);
            put_be32(e + 28, m.status);
        }
        s.format = kFmtEnv;
        s.length_extra = inv.env_length_extra;
        log("service 26: " + std::to_string(count) + " modules, " + std::to_string(s.result.size()) + " bytes");
        return true;
    }
    if (s.id != 13 || n < 16)
        return false;
    const uint32_t type = get_be32(p + 4);
    if (type == 5) {
        // One 72-byte entry per field asked for: value words at 0 and 4, the name at 8.
        const uint32_t asked = n >= 18 ? get_be16(p + 16) : 0;
        const uint32_t fit = n >= 24 ? static_cast<uint32_t>((n - 24) / 68) : 0;
        const uint32_t count = asked < fit ? asked : fit;
        s.result.assign(8 + 72 * size_t(count), 0);
        put_be16(s.result.data(), static_cast<uint16_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            const char *name = reinterpret_cast<const char *>(p + 24 + 68 * i);
            const std::string field(name, strnlen(name, 64));
            uint32_t value = 0;
            for (int f = 0; f < 4; ++f)
                value = field == kFieldNames[f] ? inv.config[f] : value;
            uint8_t *e = s.result.data() + 8 + 72 * i;
            put_be32(e, value);
            std::memcpy(e + 8, field.data(), field.size() < 63 ? field.size() : 63);
        }
        s.format = kFmtFields;
        log("service 13: type 5, " + std::to_string(count) + " fields");
        return true;
    }
    if (type == 6) {
        s.result.assign(16, 0);
        put_be16(s.result.data(), static_cast<uint16_t>(inv.answer_groups >= 0 ? inv.answer_groups : groups));
        put_be16(s.result.data() + 2, static_cast<uint16_t>(inv.answer_disks >= 0 ? inv.answer_disks : disks));
        s.format = kFmtCounts;
        log("service 13: type 6, " + std::to_string(groups) + " groups " + std::to_string(disks) + " disks");
        return true;
    }
    if (type == 7) {
        const uint32_t first = n >= 24 ? get_be32(p + 16) : 0;
        uint32_t want = n >= 24 ? get_be32(p + 20) : 512;
        if (inv.page_limit != 0)
            want = inv.page_limit;
        const uint32_t sent = first < disks ? (disks - first < want ? disks - first : want) : 0;
        s.result.assign(16 + kEntry * (size_t(groups) + sent), 0);
        uint8_t *r = s.result.data();
        put_be32(r, inv.page_groups >= 0 ? static_cast<uint32_t>(inv.page_groups) : groups);
        put_be32(r + 8, inv.page_disks >= 0 ? static_cast<uint32_t>(inv.page_disks) : sent);
        for (uint32_t g = 0; g < groups; ++g) {
            uint8_t *e = r + 16 + kEntry * g;
            put_be32(e + 32, inv.groups[g].word32);
            put_be32(e + 36, inv.groups[g].capacity);
            put_be16(e + 40, inv.groups[g].llf520);
        }
        for (uint32_t k = 0; k < sent; ++k) {
            const InvDisk d = disk_at(inv, first + k);
            uint8_t *e = r + 16 + kEntry * (size_t(groups) + k);
            put_be16(e, d.dir);
            put_be16(e + 2, d.port);
            put_be16(e + 4, d.target);
            put_be16(e + 6, d.disk_group);
            put_be16(e + 8, d.index);
            put_be16(e + 10, d.hypers);
            put_be32(e + 12, d.flags);
            put_be32(e + 36, d.used);
        }
        s.format = kFmtDisks;
        log("service 13: type 7, first " + std::to_string(first) + " sent " + std::to_string(sent));
        return true;
    }
    return false;
}

} // namespace tarvik
