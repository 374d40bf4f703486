// svcproc.cpp - service-processor sessions and configuration queries,
// discovery, service-processor data, the array file system and file
// transfers, application registration, as the test daemon answers them from
// the host description.
//
// A file transfer names paths on this host: they are recorded, never opened.
#include <cstring>
#include <sstream>
#include <vector>

#include "host_desc.h"
#include "qem/qem_mem.h"
#include "services.h"
#include "zub/dmnzub_client.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_syscall.h"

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

std::string hex(const void *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        out += d[b[i] >> 4];
        out += d[b[i] & 15];
    }
    return out;
}

std::string text_of(const char *p, size_t n) { return std::string(p, strnlen(p, n)); }

const hostsim::HostArray *array_by_serial(const hostsim::HostDesc *h, const std::string &serial)
{
    if (h != nullptr)
        for (const auto &a : h->arrays)
            if (a.serial == serial)
                return &a;
    return nullptr;
}

} // namespace

int Services::service_processor(const QEM_IPC_MSG &m, Reply &out, int raw)
{
    std::ostringstream l;
    switch (m.funcId) {
    case 16:
    case 17: {
        if (m.numSegs < 3)
            return -560;
        Parsed gk, cl, pm;
        if (!parse_seg(m.segs[0], 4, &gk.rec) || !parse_seg(m.segs[1], 20, &cl.rec) ||
            !parse_seg(m.segs[2], 55, &pm.rec))
            return -580;
        tarvik_client c = *static_cast<const tarvik_client *>(cl.rec);
        const auto *g = static_cast<const gatekeeper_use_open_gk_request *>(gk.rec);
        l << (m.funcId == 16 ? "sp client create" : "sp client remove") << " dev=" << (g->dev_name ? g->dev_name : "")
          << " array=" << (g->array_id ? g->array_id : "") << " client=" << text_of(c.client_name, sizeof c.client_name)
          << " syscall_id=0x" << std::hex << static_cast<const zub_syscall_parms *>(pm.rec)->syscall_id << std::dec
          << " extra=" << (m.numSegs > 3 ? m.segs[3].nRecvLen : 0);
        if (m.funcId == 16) {
            c.client_id = static_cast<uint32_t>(next_client_++);
            c.tv_status = 1;
            c.client_sd = 7000 + c.client_id;
        } else {
            c.tv_status = 0;
        }
        std::string seg;
        if (!xml_seg(20, &c, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 23: {
        if (m.numSegs < 3)
            return -560;
        Parsed gk, pm;
        if (!parse_seg(m.segs[0], 4, &gk.rec) || !parse_seg(m.segs[1], 55, &pm.rec))
            return -580;
        uint32_t *hdr = nullptr;
        tarvik_client *c = nullptr;
        void *data = nullptr;
        int len = 0;
        const int rc = DMNZUB_unmarshall_tvConfigQuery(0, &hdr, &c, &data, &len, m.segs[2].pData, m.segs[2].nRecvLen);
        if (rc == 0)
            l << "config query type=" << hdr[1] << " client=" << text_of(c->client_name, sizeof c->client_name)
              << " sd=" << c->client_sd << " data_len=" << len << " answer_size=" << m.user1
              << " extra=" << (m.numSegs > 3 ? m.segs[3].nRecvLen : 0)
              << " block=" << hex(m.segs[2].pData, static_cast<size_t>(m.segs[2].nRecvLen));
        qemFreeF(hdr, __FILE__, __LINE__);
        qemFreeF(c, __FILE__, __LINE__);
        qemFreeF(data, __FILE__, __LINE__);
        if (rc != 0)
            return rc;
        std::string answer(static_cast<size_t>(raw >= 0 ? raw : 24), '\0');
        for (size_t i = 0; i < answer.size(); ++i)
            answer[i] = static_cast<char>('a' + i % 26);
        out.segs.push_back(answer);
        out.user2 = 0x55;
        break;
    }
    case 26:
        if (m.numSegs < 3)
            return -560;
        l << "app registration name=" << seg_text(m.segs[0]) << " record=" << m.segs[1].nRecvLen
          << " word_bytes=" << m.segs[2].nRecvLen;
        if (m.segs[2].nRecvLen == 4) {
            uint32_t w;
            std::memcpy(&w, m.segs[2].pData, 4);
            l << " word=" << w;
        }
        break;
    case 40: {
        Parsed rq;
        if (m.numSegs < 1 || !parse_seg(m.segs[0], 44, &rq.rec))
            return m.numSegs < 1 ? -560 : -580;
        sfs_service_request r = *static_cast<const sfs_service_request *>(rq.rec);
        const std::string zelid = r.zelid ? r.zelid : "", path = r.path ? r.path : "";
        l << "sfs service id=" << r.service_id << " zelid=" << zelid << " path=" << path << " flags=" << r.flags
          << " data=" << (m.numSegs > 1 ? m.segs[1].nRecvLen : 0);
        if (r.service_id == 1) {
            // A read from the array's file system of the description.
            std::string data;
            uint32_t mtime = 0;
            if (const hostsim::HostArray *a = array_by_serial(host, zelid))
                for (const auto &f : a->sfs.files)
                    if (f.path == path && !f.dir) {
                        data.assign(f.data.begin(), f.data.end());
                        mtime = f.mtime;
                    }
            if (raw >= 0)
                data.resize(static_cast<size_t>(raw), 'x');
            r.utimes.mod_time_secs = mtime;
            r.utimes.mod_time_nsecs = 0;
            r.daemon_info.polling_interval = 30;
            r.daemon_info.caching_interval = 60;
            r.daemon_info.from_cache = 1;
            std::string seg;
            if (!xml_seg(44, &r, &seg))
                return -580;
            out.segs.push_back(seg);
            out.segs.push_back(data);
        }
        break;
    }
    case 45: {
        Parsed rq;
        if (m.numSegs < 1 || !parse_seg(m.segs[0], 47, &rq.rec))
            return m.numSegs < 1 ? -560 : -580;
        const auto *x = static_cast<const sfs_xfr_parms *>(rq.rec);
        l << "file transfer zelid=" << (x->zelid ? x->zelid : "") << " src=" << (x->src_filepath ? x->src_filepath : "")
          << " nfs=" << (x->nfs_filename ? x->nfs_filename : "") << " size=" << x->file_sz << " (not opened)";
        break;
    }
    case 46: {
        if (m.numSegs < 3)
            return -560;
        Parsed gk, opts;
        if (!parse_seg(m.segs[1], 4, &gk.rec) || !parse_seg(m.segs[2], 53, &opts.rec))
            return -580;
        const std::string serial = seg_text(m.segs[0]);
        const hostsim::HostArray *a = array_by_serial(host, serial);
        l << "discover serial=" << serial << " data_wanted=" << static_cast<const zub_discover_options *>(opts.rec)->data_wanted
          << " known=" << (a != nullptr ? 1 : 0);
        if (a == nullptr)
            return -15001;
        zub_discover_data d;
        std::memset(&d, 0, sizeof d);
        std::vector<dmn_dir_data> dirs;
        if (a->has_system)
            for (const auto &dr : a->system.directors) {
                dmn_dir_data x;
                std::memset(&x, 0, sizeof x);
                x.director_number = static_cast<unsigned char>(dr.number);
                x.director_type = dr.type;
                dirs.push_back(x);
            }
        d.number_of_dirs = static_cast<uint32_t>(dirs.size());
        d.dir_data = dirs.empty() ? nullptr : dirs.data();
        std::string seg;
        if (!xml_seg(50, &d, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 47: {
        if (m.numSegs < 4)
            return -560;
        Parsed gk, cd, dd, op;
        if (!parse_seg(m.segs[0], 4, &gk.rec) || !parse_seg(m.segs[1], 52, &cd.rec) ||
            !parse_seg(m.segs[2], 50, &dd.rec) || !parse_seg(m.segs[3], 54, &op.rec))
            return -580;
        const auto *c = static_cast<const zelm_connection_data *>(cd.rec);
        const std::string serial = text_of(c->target_zelm_serial_number, sizeof c->target_zelm_serial_number);
        l << "tarvik data serial=" << serial << " skip_disk=" << int(static_cast<const zub_tarvik_options *>(op.rec)->skip_disk_data);
        zub_tarvik_data t;
        std::memset(&t, 0, sizeof t);
        t.impl_crc = 0x1234abcd;
        t.max_hyper_splits = 255;
        if (raw == 0)
            break; // an empty segment 0
        std::string seg;
        if (!xml_seg(51, &t, &seg))
            return -580;
        out.segs.push_back(seg);
        break;
    }
    case 21: {
        get_topology_state_response t = {3};
        std::string seg;
        if (!xml_seg(5, &t, &seg))
            return -580;
        out.segs.push_back(seg);
        l << "topology state flags=3";
        break;
    }
    case 43: {
        // The token is the client's to send back; the entries are the host's arrays.
        uint64_t sent = 0;
        if (m.numSegs > 0 && m.segs[0].nRecvLen == 8)
            std::memcpy(&sent, m.segs[0].pData, 8);
        l << "topology service token=" << sent << " text=" << (m.numSegs > 1 ? seg_text(m.segs[1]) : "")
          << " word=" << m.user1;
        topology_token_ += 0x100;
        out.segs.emplace_back(reinterpret_cast<const char *>(&topology_token_), 8);
        std::string entries;
        int n = 0;
        for (size_t i = 0; host != nullptr && i < host->arrays.size(); ++i) {
            const hostsim::HostArray &a = host->arrays[i];
            const uint64_t v1 = i + 1, v2 = 0xabcdef00u + i;
            const uint32_t v3 = 7;
            const uint32_t lens[3] = {static_cast<uint32_t>(a.serial.size()), static_cast<uint32_t>(a.name.size()),
                                      static_cast<uint32_t>(a.remote.size())};
            entries.append(reinterpret_cast<const char *>(&v1), 8);
            entries.append(reinterpret_cast<const char *>(&v2), 8);
            entries.append(reinterpret_cast<const char *>(&v3), 4);
            entries.append(reinterpret_cast<const char *>(lens), 12);
            entries += a.serial + a.name + a.remote;
            ++n;
        }
        if (entries.empty())
            entries.assign(8, '\0'); // the segment must be there
        out.segs.push_back(entries);
        out.user1 = m.user1 == 0 ? 0 : n;
        break;
    }
    default:
        return -562;
    }
    log(l.str());
    if (m.funcId == 47 && raw == 0)
        out.segs.push_back(std::string());
    return 0;
}

} // namespace testdmn
