/*
 * sim_array_accdb.cpp - the simulated array's access-control database
 * (sim_array_accdb.h).
 */
#include "simcore/sim_array_accdb.h"

#include <algorithm>
#include <cstring>

#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint16_t kRead = 0x0175, kWrite = 0x8144, kCheck = 0x0182, kFixes = 0x0151;
constexpr uint32_t kAccessFix = 63703;
constexpr uint8_t kNoRecords = 0x83, kBadBlock = 0x82, kBadBlockDetail = 0x31, kNoDatabase = 0x17;

// A text field: the bytes up to the first NUL, at most width.
std::string text(const uint8_t *p, size_t width)
{
    const char *c = reinterpret_cast<const char *>(p);
    return std::string(c, strnlen(c, width));
}

void put_text(std::vector<uint8_t> &out, const std::string &s, size_t width)
{
    const size_t at = out.size();
    out.resize(at + width, 0);
    std::memcpy(&out[at], s.data(), std::min(s.size(), width));
}

void put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

F6Reply status(uint8_t s, uint8_t detail = 0)
{
    F6Reply rp;
    rp.status = s;
    rp.detail = detail;
    return rp;
}

// The entries as one record of their total length.
F6Reply records(const std::vector<uint8_t> &entries)
{
    if (entries.empty())
        return status(kNoRecords);
    F6Reply rp;
    rp.flags = 0x1;
    rp.nrec = 1;
    rp.bpr = static_cast<uint32_t>(entries.size());
    rp.first = 0;
    rp.max = 1;
    rp.payload = entries;
    return rp;
}

// An entry head: the name, the item count and the two words.
void head(std::vector<uint8_t> &out, bool wide, const std::string &name, size_t count, uint16_t word1 = 0,
          uint16_t word2 = 0)
{
    put_text(out, name, wide ? 32 : 8);
    put16(out, static_cast<uint16_t>(count));
    put16(out, word1);
    put16(out, word2);
    put16(out, 0);
}

void list_item(std::vector<uint8_t> &out, bool wide, const AccessDb::ListItem &i)
{
    const size_t w = wide ? 32 : 8;
    put_text(out, i.text, w);
    put_text(out, i.type, 8);
    put_text(out, i.text2, w);
    out.push_back(i.flag);
}

void pool_item(std::vector<uint8_t> &out, const std::array<uint16_t, 2> &i)
{
    put16(out, i[0]);
    put16(out, i[1]);
}

template <class T>
bool wanted(const T &entry, const std::string &key)
{
    return key.empty() || entry.name == key;
}

// What a write block holds once its header is read.
struct Block {
    std::string name;
    uint8_t attr = 0, attr2 = 0;
    uint16_t count = 0;
    const uint8_t *entries = nullptr;
    size_t room = 0; // bytes from the entries on
};

bool header(const std::vector<uint8_t> &b, bool wide, Block *out)
{
    const size_t head = wide ? 42 : 18;
    if (b.size() < head)
        return false;
    out->name = text(b.data(), wide ? 32 : 8);
    out->attr = b[wide ? 32 : 8];
    out->attr2 = b[wide ? 33 : 9];
    out->count = get_be16(&b[wide ? 40 : 16]);
    out->entries = b.data() + head;
    out->room = b.size() - head;
    return true;
}

template <class V>
void replace(V &v, typename V::value_type entry)
{
    auto it = std::find_if(v.begin(), v.end(), [&](const auto &e) { return e.name == entry.name; });
    if (it != v.end())
        *it = std::move(entry);
    else
        v.push_back(std::move(entry));
}

template <class V>
void erase(V &v, const std::string &name)
{
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto &e) { return e.name == name; }), v.end());
}

} // namespace

F6Reply AccessDb::read(const F6Request &rq)
{
    std::lock_guard<std::mutex> lock(mu);
    const size_t w = wide ? 32 : 8;
    const std::string key = rq.body.empty() ? std::string() : text(rq.body.data(), std::min(rq.body.size(), w));
    std::vector<uint8_t> out;
    switch (rq.sub_command) {
    case 0x11:
        for (const Pool &p : pools)
            if (wanted(p, key)) {
                head(out, wide, p.name, p.items.size());
                for (const auto &i : p.items)
                    pool_item(out, i);
            }
        break;
    case 0x21:
        for (const Group &g : groups)
            if (wanted(g, key)) {
                head(out, wide, g.name, g.items.size(), 0, 20);
                for (const auto &i : g.items)
                    out.insert(out.end(), i.begin(), i.end());
            }
        break;
    case 0x31: {
        const std::string type = rq.body.empty() ? std::string() : text(rq.body.data(), std::min<size_t>(rq.body.size(), 8));
        for (const AccessType &t : types)
            if (type.empty() || t.type == type) {
                head(out, false, t.type, t.items.size(), t.word1, t.word2);
                for (const auto &i : t.items)
                    out.insert(out.end(), i.begin(), i.end());
            }
        break;
    }
    case 0x41:
        for (const AccessList &l : lists) {
            head(out, wide, l.name, l.items.size(), l.attr, l.attr2);
            for (const auto &i : l.items)
                list_item(out, wide, i);
        }
        break;
    case 0x51:
        for (const PortGroup &g : port_groups)
            if (wanted(g, key)) {
                head(out, wide, g.name, g.ports.size());
                for (const auto &p : g.ports)
                    out.insert(out.end(), p.begin(), p.end());
            }
        break;
    case 0x61:
    case 0x71:
        for (const PairList &l : rq.sub_command == 0x61 ? upc : pac) {
            head(out, wide, l.name, l.items.size());
            for (const Pair &p : l.items) {
                put_text(out, p.first, w);
                put_text(out, p.second, rq.sub_command == 0x61 ? w : 8);
            }
        }
        break;
    case 0x81:
        out.assign(8, 0);
        for (size_t i = 0; i < 5; ++i)
            put32(out, stats[i]);
        put32(out, 0);
        put32(out, stats[5]);
        break;
    default:
        return status(0x81);
    }
    return records(out);
}

F6Reply AccessDb::write(const F6Request &rq)
{
    std::lock_guard<std::mutex> lock(mu);
    const std::vector<uint8_t> &b = rq.body;
    const size_t w = wide ? 32 : 8;
    const uint8_t op = rq.sub_command;
    switch (op) {
    case 0x01:
        if (b.size() < session.size())
            return status(kBadBlock, kBadBlockDetail);
        std::copy(b.begin(), b.begin() + session.size(), session.begin());
        session_open = true;
        session_ops.clear();
        return F6Reply{};
    case 0x02:
    case 0x03:
    case 0x05:
    case 0x08:
    case 0x0A:
        session_ops.push_back(op);
        return F6Reply{};
    case 0x06:
    case 0x07:
    case 0x09:
        if (b.size() < flags.size())
            return status(kBadBlock, kBadBlockDetail);
        if (op == 0x09)
            std::copy(b.begin(), b.begin() + flags.size(), flags.begin());
        else
            enabled = op == 0x06;
        return F6Reply{};
    case 0x83:
    case 0x93:
    case 0xB3:
    case 0xC3: {
        if (b.size() < w)
            return status(kBadBlock, kBadBlockDetail);
        const std::string name = text(b.data(), w);
        if (op == 0x83)
            erase(pools, name);
        else if (op == 0x93)
            erase(groups, name);
        else if (op == 0xB3)
            erase(lists, name);
        else
            erase(port_groups, name);
        return F6Reply{};
    }
    default:
        break;
    }

    Block k;
    if (!header(b, wide, &k))
        return status(kBadBlock, kBadBlockDetail);
    size_t item = 0;
    switch (op) {
    case 0x81: case 0x82: item = 4; break;
    case 0x91: case 0x92: item = 20; break;
    case 0xB1: case 0xB2: item = wide ? 40 : 16; break;
    case 0xC1: case 0xC2: item = 2; break;
    case 0xD1: item = wide ? 64 : 16; break;
    case 0xE1: item = wide ? 40 : 16; break;
    default: return status(0x81);
    }
    if (static_cast<size_t>(k.count) * item > k.room)
        return status(kBadBlock, kBadBlockDetail);
    auto at = [&](size_t i) { return k.entries + i * item; };
    switch (op) {
    case 0x81:
    case 0x82: {
        Pool p{k.name, {}};
        for (size_t i = 0; i < k.count; ++i)
            p.items.push_back({get_be16(at(i)), get_be16(at(i) + 2)});
        replace(pools, std::move(p));
        break;
    }
    case 0x91:
    case 0x92: {
        Group g{k.name, {}};
        for (size_t i = 0; i < k.count; ++i) {
            std::array<uint8_t, 20> e{};
            std::memcpy(e.data(), at(i), 20);
            g.items.push_back(e);
        }
        replace(groups, std::move(g));
        break;
    }
    case 0xB1:
    case 0xB2: {
        AccessList l{k.name, k.attr, k.attr2, {}};
        for (size_t i = 0; i < k.count; ++i) {
            ListItem li;
            li.type = text(at(i), 8);
            li.text = text(at(i) + 8, wide ? 32 : 8);
            l.items.push_back(li);
        }
        replace(lists, std::move(l));
        break;
    }
    case 0xC1:
    case 0xC2: {
        PortGroup g{k.name, {}};
        for (size_t i = 0; i < k.count; ++i)
            g.ports.push_back({at(i)[0], at(i)[1]});
        replace(port_groups, std::move(g));
        break;
    }
    case 0xD1:
    case 0xE1: {
        PairList l{k.name, {}};
        for (size_t i = 0; i < k.count; ++i)
            l.items.push_back({text(at(i), w), text(at(i) + w, op == 0xD1 ? w : 8)});
        replace(op == 0xD1 ? upc : pac, std::move(l));
        break;
    }
    }
    return F6Reply{};
}

F6Reply AccessDb::check(const F6Request &rq)
{
    std::lock_guard<std::mutex> lock(mu);
    const std::vector<uint8_t> &b = rq.body;
    const uint8_t kind = rq.sub_command;
    if (kind >= 3 && kind <= 5) {
        AccessId id{};
        std::memcpy(id.data(), b.data(), std::min(b.size(), id.size()));
        const auto it = permissions.find(id);
        std::vector<uint8_t> out;
        if (it != permissions.end()) {
            const Permissions &p = it->second;
            if (kind == 3) {
                head(out, wide, "", p.lists.size());
                for (const auto &i : p.lists)
                    list_item(out, wide, i);
            } else if (kind == 4) {
                head(out, wide, "", p.pools.size());
                for (const auto &i : p.pools)
                    pool_item(out, i);
            } else {
                head(out, wide, "", p.groups.size());
                for (const auto &i : p.groups)
                    out.insert(out.end(), i.begin(), i.end());
            }
        }
        return records(out);
    }
    if (no_database)
        return status(kNoDatabase);
    if ((kind != 1 && kind != 2) || b.size() < 16)
        return status(kBadBlock, kBadBlockDetail);
    AccessId id;
    std::memcpy(id.data(), b.data(), id.size());
    const size_t devices = get_be16(&b[12]), refs = get_be16(&b[14]);
    if (b.size() < 16 + 8 * (devices + refs))
        return status(kBadBlock, kBadBlockDetail);
    const uint8_t *items = b.data() + 16, *first = items + 8 * devices;
    const Grant *grant = nullptr;
    for (const Grant &g : grants) {
        if (g.id != id || refs == 0)
            continue;
        if (kind == 1 ? g.type != text(first, 8) : (!g.type.empty() || g.device != get_be16(first + 4)))
            continue;
        bool on_device = g.item == 0;
        for (size_t d = 0; d < devices && !on_device; ++d)
            on_device = get_be32(items + 8 * d) == g.item;
        if (on_device) {
            grant = &g;
            break;
        }
    }
    std::vector<uint8_t> out(8, 0);
    if (grant != nullptr) {
        out[0] = grant->verdict;
        put_be32(&out[4], grant->auth_value);
    }
    F6Reply rp = records(out);
    return rp;
}

std::shared_ptr<AccessDb> load_access_db(SimArray &a, uint16_t ucode_level, int fix_state)
{
    auto db = std::make_shared<AccessDb>();
    db->wide = (ucode_level & 0xFF) > 0x71;
    db->fix_state = fix_state;
    a.on(kRead, -1, [db](const F6Request &rq) { return db->read(rq); });
    a.on(kWrite, -1, [db](const F6Request &rq) { return db->write(rq); });
    a.on(kCheck, -1, [db](const F6Request &rq) { return db->check(rq); });
    if (fix_state > 0)
        a.on(kFixes, -1, [db](const F6Request &) {
            std::lock_guard<std::mutex> lock(db->mu);
            F6Reply rp;
            rp.flags = 0x1 | 0x2;
            std::vector<uint8_t> e(8, 0);
            put_be24(e.data(), db->fix_state > 0 ? kAccessFix : kAccessFix - 1);
            e[3] = static_cast<uint8_t>(db->fix_state > 0 ? db->fix_state : 1);
            rp.sub_header = {0x00010008u, 1, 0, 0};
            rp.nrec = 1;
            rp.bpr = 8;
            rp.max = 1;
            rp.payload = e;
            return rp;
        });
    return db;
}

} // namespace simcore
