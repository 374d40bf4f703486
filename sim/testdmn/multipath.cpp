// multipath.cpp - the multipath driver's consistency groups as the test
// daemon keeps them: groups with their volumes and metavolumes, suspend and
// resume of I/O, the driver's version.
#include <algorithm>
#include <cstring>
#include <array>
#include <sstream>

#include "host_desc.h"
#include "services.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"

namespace testdmn {

namespace {

constexpr int kNoGroup = -561;
constexpr int kGroupExists = -566;
constexpr const char *kVersion = "Glimmark 7.3.0.1 (testdmn)";

dmn_cg_handle handle_of(const std::string &name, int index)
{
    dmn_cg_handle h;
    std::memset(&h, 0, sizeof h);
    h.cgh_magic = 0x43474831;
    h.cgh_index = index;
    h.cgh_fd = 100 + index;
    h.cgh_semid = 200 + index;
    std::snprintf(h.cgh_name, sizeof h.cgh_name, "%s", name.c_str());
    return h;
}

std::string name_of(const dmn_cg_handle &h) { return std::string(h.cgh_name, strnlen(h.cgh_name, sizeof h.cgh_name)); }

struct Parsed {
    void *rec = nullptr;
    ~Parsed()
    {
        if (rec != nullptr)
            DMNZUB_free(&rec);
    }
};

} // namespace

int Services::multipath(const QEM_IPC_MSG &m, Reply &out, int raw)
{
    std::ostringstream l;
    Parsed p;
    const unsigned request_key[] = {26, 0, 28, 30, 31, 0, 0, 37, 38, 39, 40, 41, 43};
    const unsigned key = request_key[m.funcId - 27];
    if (key != 0 && (m.numSegs < 1 || !parse_seg(m.segs[0], key, &p.rec)))
        return m.numSegs < 1 ? -560 : -580;
    switch (m.funcId) {
    case 27: { // list volumes: every device of the host
        std::vector<std::array<char, 33>> names;
        if (host != nullptr)
            for (const auto &d : host->devices) {
                std::array<char, 33> n{};
                std::snprintf(n.data(), n.size(), "%s", d.name.c_str());
                names.push_back(n);
            }
        gm_list_volumes_reply r;
        std::memset(&r, 0, sizeof r);
        r.count = static_cast<int32_t>(names.size());
        r.pNames = names.empty() ? nullptr : reinterpret_cast<char (*)[33]>(names.data());
        std::string seg;
        if (!xml_seg(27, &r, &seg))
            return -580;
        out.segs.push_back(seg);
        out.user1 = r.count;
        l << "gm list volumes count=" << static_cast<const gm_list_volumes_request *>(p.rec)->count
          << " total=" << r.count;
        break;
    }
    case 28: // the version text; a script's raw=N makes it N bytes without a NUL
        if (raw >= 0)
            out.segs.push_back(std::string(static_cast<size_t>(raw), 'v'));
        else
            out.segs.push_back(std::string(kVersion) + '\0');
        l << "gm version";
        break;
    case 29: {
        const auto *r = static_cast<const gm_suspend_rqst *>(p.rec);
        l << "gm suspend sr_type=" << r->sr_type << " drain=" << r->drain_timeout << " resume=" << r->resume_timeout
          << " devices=" << r->num_devices;
        for (uint32_t i = 0; r->device_list != nullptr && i < r->num_devices; ++i)
            l << (i ? "," : " ") << (r->device_list[i] ? r->device_list[i] : "");
        if (r->sr_type == 256) {
            gm_suspend_resp resp = {next_handle_++};
            std::string seg;
            if (!xml_seg(29, &resp, &seg))
                return -580;
            out.segs.push_back(seg);
            l << " handle=" << resp.handle;
        }
        break;
    }
    case 30: {
        const auto *r = static_cast<const gm_resume_rqst *>(p.rec);
        l << "gm resume sr_type=" << r->sr_type << " handle=" << r->handle << " files=" << r->num_files;
        break;
    }
    case 31: {
        std::vector<std::array<char, 65>> names;
        for (const auto &g : groups_) {
            std::array<char, 65> n{};
            std::snprintf(n.data(), n.size(), "%s", g.first.c_str());
            names.push_back(n);
        }
        gm_list_cg_reply r;
        std::memset(&r, 0, sizeof r);
        r.cg_size = static_cast<int32_t>(names.size());
        r.cg_names = names.empty() ? nullptr : reinterpret_cast<char (*)[65]>(names.data());
        std::string seg;
        if (!xml_seg(32, &r, &seg))
            return -580;
        out.segs.push_back(seg);
        out.user1 = r.cg_size;
        l << "gm list cg cg_size=" << static_cast<const gm_list_cg_request *>(p.rec)->cg_size
          << " total=" << r.cg_size;
        break;
    }
    case 32:
    case 33: {
        if (m.numSegs < 1)
            return -560;
        const std::string name = seg_text(m.segs[0]);
        auto it = groups_.find(name);
        l << (m.funcId == 32 ? "gm open cg name=" : "gm create cg name=") << name;
        if (m.funcId == 32 && it == groups_.end())
            return kNoGroup;
        if (m.funcId == 33) {
            if (it != groups_.end())
                return kGroupExists;
            Group g;
            g.index = next_group_++;
            it = groups_.emplace(name, g).first;
        }
        const dmn_cg_handle h = handle_of(name, it->second.index);
        std::string seg;
        if (!xml_seg(m.funcId == 32 ? 34 : 36, &h, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 34:
        l << "gm close cg name=" << name_of(static_cast<const gm_close_cg_request *>(p.rec)->cg_handle);
        break;
    case 35: {
        const auto *r = static_cast<const gm_delete_cg_request *>(p.rec);
        l << "gm delete cg name=" << name_of(r->cg_handle) << " flags=" << r->cg_flags;
        if (groups_.erase(name_of(r->cg_handle)) == 0)
            return kNoGroup;
        break;
    }
    case 36: {
        const auto *r = static_cast<const gm_add_to_cg_request *>(p.rec);
        auto it = groups_.find(name_of(r->cg_handle));
        l << "gm add to cg name=" << name_of(r->cg_handle) << " volume=" << (r->cg_volume ? r->cg_volume : "")
          << " zelm=" << (r->cg_zelm_id ? r->cg_zelm_id : "") << " dev=" << r->cg_zelm_dev
          << " ra_group=" << r->cg_ra_group << " gate=" << r->cg_gate_dev << " flags=" << r->cg_flags;
        if (it == groups_.end())
            return kNoGroup;
        if (r->cg_volume != nullptr)
            it->second.volumes.push_back(r->cg_volume);
        if (r->cg_zelm_id != nullptr && *r->cg_zelm_id != '\0')
            it->second.metas.emplace_back(r->cg_zelm_id, r->cg_zelm_dev);
        break;
    }
    case 37: {
        const auto *r = static_cast<const gm_remove_from_cg_request *>(p.rec);
        auto it = groups_.find(name_of(r->cg_handle));
        l << "gm remove from cg func_type=" << r->func_type << " name=" << name_of(r->cg_handle)
          << " volume=" << (r->cg_volume ? r->cg_volume : "") << " dev=" << r->cg_zelm_dev;
        if (it == groups_.end())
            return kNoGroup;
        auto &v = it->second.volumes;
        for (auto vi = v.begin(); vi != v.end(); ++vi)
            if (r->cg_volume != nullptr && *vi == r->cg_volume) {
                v.erase(vi);
                break;
            }
        break;
    }
    case 38: {
        const auto *r = static_cast<const gm_query_cg_request *>(p.rec);
        const std::string name = r->cg_name ? r->cg_name : "";
        l << "gm query cg func_type=" << r->func_type << " name=" << name << " cg_size=" << r->cg_size
          << " cg_meta_size=" << r->cg_meta_size;
        auto it = groups_.find(name);
        if (it == groups_.end())
            return kNoGroup;
        const Group &g = it->second;
        // The full group whatever the caller has room for: it bounds its copies.
        std::vector<std::array<char, 33>> vols;
        for (const std::string &v : g.volumes) {
            std::array<char, 33> n{};
            std::snprintf(n.data(), n.size(), "%s", v.c_str());
            vols.push_back(n);
        }
        std::vector<dmn_cg_meta_volumes> metas;
        for (const auto &mv : g.metas) {
            dmn_cg_meta_volumes x;
            std::memset(&x, 0, sizeof x);
            // an array serial fills the member whole, without a terminator
            std::memcpy(x.mv_zelmId, mv.first.data(), std::min(mv.first.size(), sizeof x.mv_zelmId));
            x.mv_zelmDev = mv.second;
            metas.push_back(x);
        }
        gm_query_cg_reply q;
        std::memset(&q, 0, sizeof q);
        q.func_type = r->func_type;
        std::string qname = name;
        q.cg_name = &qname[0];
        q.cg_size = static_cast<int32_t>(vols.size());
        q.cg_volumes = vols.empty() ? nullptr : reinterpret_cast<char (*)[33]>(vols.data());
        q.cg_meta_size = r->func_type == 513 ? static_cast<int32_t>(metas.size()) : 0;
        q.cg_meta_volumes = q.cg_meta_size == 0 ? nullptr : metas.data();
        q.cg_status.cgs_state = 1 + g.action;
        std::string seg;
        if (!xml_seg(42, &q, &seg))
            return -580;
        out.segs.push_back(seg);
        out.user1 = q.cg_size;
        out.user2 = q.cg_meta_size;
        break;
    }
    case 39: {
        const auto *r = static_cast<const gm_set_timeout_request *>(p.rec);
        const std::string name = r->cg_name ? r->cg_name : "";
        l << "gm set timeout name=" << name << " timeout=" << r->cg_timeout << " action=" << r->cg_action;
        auto it = groups_.find(name);
        if (it == groups_.end())
            return kNoGroup;
        it->second.timeout = r->cg_timeout;
        it->second.action = r->cg_action;
        break;
    }
    default:
        return -562;
    }
    log(l.str());
    return 0;
}

} // namespace testdmn
