// gatekeepers.cpp - the daemon's topology built from the host description
// (its arrays, their gatekeepers with lock names, directors, remote arrays
// and VQL groups), pooled and found gatekeepers, gate selection.
#include <cstring>
#include <deque>
#include <sstream>
#include <vector>

#include "host_desc.h"
#include "services.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"

namespace testdmn {

namespace {

struct Parsed {
    void *rec = nullptr;
    ~Parsed()
    {
        if (rec != nullptr)
            DMNZUB_free(&rec);
    }
};

// Storage behind one topology_reply.
struct Topology {
    topology_reply reply{};
    std::vector<dmn_zelms> zelms;
    std::deque<dmn_pdev_info> infos;
    std::deque<std::vector<dmn_pdevs>> pdevs;
    std::deque<std::vector<int32_t>> gks;
    std::deque<std::vector<dmn_topo_remote_zelms>> remotes;
    std::deque<std::vector<dmn_paths>> paths;
    std::deque<std::vector<dmn_links>> links;
    std::deque<std::vector<dmn_directors>> dirs;
    std::deque<std::string> texts;

    char *text(const std::string &t)
    {
        texts.push_back(t);
        return &texts.back()[0];
    }
};

const hostsim::HostArray *by_name(const hostsim::HostDesc &h, const std::string &n)
{
    for (const auto &a : h.arrays)
        if (a.name == n)
            return &a;
    return nullptr;
}

// Gatekeepers are the array's devices named "<array>-gk<N>"; every second one has no lock name.
void build(const hostsim::HostDesc &h, Topology &t)
{
    t.zelms.assign(h.arrays.size(), dmn_zelms{});
    for (size_t i = 0; i < h.arrays.size(); ++i) {
        const hostsim::HostArray &a = h.arrays[i];
        dmn_zelms &z = t.zelms[i];
        std::memset(&z, 0, sizeof z);
        std::snprintf(z.zelm_id, sizeof z.zelm_id, "%s", a.serial.c_str());
        z.flags = 1;
        z.ucode_level = 5874;
        z.ucode_date = 0x20110318;
        z.zelm_model = static_cast<uint16_t>(700 + i);
        z.checksum = 0x5a5a0000u + static_cast<uint32_t>(i);
        t.pdevs.emplace_back();
        t.gks.emplace_back();
        for (const auto &d : h.devices)
            if (d.array == a.name && d.name.find("-gk") != std::string::npos && !d.paths.empty()) {
                dmn_pdevs p;
                std::memset(&p, 0, sizeof p);
                p.dev_name = t.text(d.paths[0].path);
                p.lock_name = t.pdevs.back().size() % 2 == 0 ? t.text("/var/zelapi/locks/" + d.name) : nullptr;
                p.priority = static_cast<int32_t>(t.pdevs.back().size());
                t.gks.back().push_back(static_cast<int32_t>(t.pdevs.back().size()));
                t.pdevs.back().push_back(p);
            }
        t.infos.emplace_back();
        dmn_pdev_info &pi = t.infos.back();
        std::memset(&pi, 0, sizeof pi);
        pi.pdevs_count = static_cast<uint32_t>(t.pdevs.back().size());
        pi.pdevs = t.pdevs.back().empty() ? nullptr : t.pdevs.back().data();
        pi.gatekeepers_count = static_cast<uint32_t>(t.gks.back().size());
        pi.gatekeepers = t.gks.back().empty() ? nullptr : t.gks.back().data();
        z.pdev_info = &pi;
        // Remote arrays: the replication tables' remotes, or the array named as its remote.
        std::vector<std::string> rs;
        for (const auto &r : a.tables.remotes)
            rs.push_back(r.serial);
        if (rs.empty() && !a.remote.empty())
            if (const hostsim::HostArray *o = by_name(h, a.remote))
                rs.push_back(o->serial);
        t.remotes.emplace_back();
        for (size_t r = 0; r < rs.size(); ++r) {
            dmn_topo_remote_zelms rz;
            std::memset(&rz, 0, sizeof rz);
            std::snprintf(rz.zelm_id, sizeof rz.zelm_id, "%s", rs[r].c_str());
            t.paths.emplace_back();
            for (size_t g = 0; g < a.tables.groups.size(); ++g) {
                if (a.tables.groups[g].remote != r && !(a.tables.remotes.empty() && r == 0))
                    continue;
                dmn_paths p;
                std::memset(&p, 0, sizeof p);
                p.ra_group = static_cast<unsigned char>(g + 1);
                p.remote_ra_group = static_cast<unsigned char>(g + 1);
                t.links.emplace_back();
                if (a.has_system && !a.system.directors.empty())
                    t.links.back().push_back({a.system.directors[0].number, 0x31});
                p.links_count = static_cast<uint32_t>(t.links.back().size());
                p.links = t.links.back().empty() ? nullptr : t.links.back().data();
                t.paths.back().push_back(p);
            }
            rz.paths_count = static_cast<uint32_t>(t.paths.back().size());
            rz.paths = t.paths.back().empty() ? nullptr : t.paths.back().data();
            t.remotes.back().push_back(rz);
        }
        z.remote_zelms_count = static_cast<uint32_t>(t.remotes.back().size());
        z.remote_zelms = t.remotes.back().empty() ? nullptr : t.remotes.back().data();
        t.dirs.emplace_back();
        if (a.has_system)
            for (const auto &d : a.system.directors)
                t.dirs.back().push_back({d.number, d.type});
        z.directors_count = static_cast<uint32_t>(t.dirs.back().size());
        z.directors = t.dirs.back().empty() ? nullptr : t.dirs.back().data();
    }
    std::memset(&t.reply, 0, sizeof t.reply);
    t.reply.topology_id = 0x70;
    t.reply.zelms_count = static_cast<uint32_t>(t.zelms.size());
    t.reply.zelms = t.zelms.empty() ? nullptr : t.zelms.data();
}

} // namespace

int Services::gatekeepers(const QEM_IPC_MSG &m, Reply &out)
{
    static const hostsim::HostDesc kNone;
    const hostsim::HostDesc &h = host != nullptr ? *host : kNone;
    Topology t;
    build(h, t);
    std::ostringstream l;
    if (m.numSegs < 1)
        return -560;
    switch (m.funcId) {
    case 18: {
        l << "gatekeepers request=" << (seg_text(m.segs[0]) == "NULL" ? "NULL" : "xml")
          << " arrays=" << t.reply.zelms_count;
        std::string seg;
        if (!xml_seg(46, &t.reply, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 22:
    case 44: {
        Parsed p;
        if (!parse_seg(m.segs[0], 6, &p.rec))
            return -580;
        const auto *r = static_cast<const get_array_info_request *>(p.rec);
        const std::string id = r->array_id ? r->array_id : "";
        l << "pooled gatekeeper func=" << m.funcId << " array=" << id << " flags=0x" << std::hex << r->flags << std::dec
          << " extra=" << (m.numSegs > 1 ? seg_text(m.segs[1]) : "");
        dmn_array_info ai;
        std::memset(&ai, 0, sizeof ai);
        ai.ucode_level = 5874;
        ai.zelm_model = 700;
        std::string zid = id;
        unsigned char groups[2] = {0, 0};
        // An array that is only remote is reached through the first array that replicates to it.
        bool local = false;
        for (const auto &z : t.zelms)
            local = local || id == z.zelm_id;
        if (!local)
            return -15001;
        ai.gk_zelid = &zid[0];
        ai.num_hops = 0;
        ai.ra_group_nums = groups;
        std::string seg;
        if (!xml_seg(7, &ai, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 19: {
        Parsed p;
        if (!parse_seg(m.segs[0], 2, &p.rec))
            return -580;
        const auto *r = static_cast<const gatekeeper_find_and_open_request *>(p.rec);
        const std::string id = r->array_id ? r->array_id : "";
        std::string dev = r->dev_name ? r->dev_name : "";
        for (size_t i = 0; dev.empty() && i < t.zelms.size(); ++i)
            if (id == t.zelms[i].zelm_id && t.zelms[i].pdev_info->pdevs_count > 0)
                dev = t.zelms[i].pdev_info->pdevs[0].dev_name;
        l << "find and open array=" << id << " dev=" << dev << " flags=0x" << std::hex << r->flags << std::dec
          << " opts=" << (r->opts ? 1 : 0) << " info=" << (r->dev_info ? 1 : 0);
        if (dev.empty())
            return -15011;
        gatekeeper_find_and_open_response resp;
        std::memset(&resp, 0, sizeof resp);
        resp.dev_name = &dev[0];
        resp.client_sd = static_cast<uint32_t>(next_sd_++);
        std::string zid = id;
        resp.array_info.gk_zelid = &zid[0];
        resp.array_info.ucode_level = 5874;
        resp.gkmgt_id = 900 + resp.client_sd;
        resp.zelm_director = 7;
        resp.zelm_port = 1;
        l << " sd=" << resp.client_sd;
        std::string seg;
        if (!xml_seg(3, &resp, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 41:
        l << "gate select op=" << m.user1 << " dev=" << seg_text(m.segs[0]);
        out.user1 = 0;
        break;
    default:
        return -562;
    }
    log(l.str());
    return 0;
}

} // namespace testdmn
